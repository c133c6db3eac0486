#pragma once

// Remembered passwords (the account password and the proxy password of the login
// dialog) live in the desktop keyring, never in the settings file. The dialog talks
// to this interface; the program uses DesktopKeyring (QtKeychain), tests a fake.

#include <QObject>
#include <QString>

#include <functional>

class PasswordKeyring {
public:
    enum class Status {
        Ok,
        NotFound,     // the keyring works and holds no such entry
        Unavailable,  // no keyring service (the usual case without a desktop session)
        Failed,       // the keyring refused this one operation
    };
    using ReadDone = std::function<void(Status, const QString& secret)>;
    using Done = std::function<void(Status)>;

    virtual ~PasswordKeyring() = default;

    // False when it is known up front that no keyring can answer; nothing is asked then.
    virtual bool mayBeAvailable() const = 0;
    // Asynchronous: `done` runs later on the main thread, and not at all once `context`
    // is destroyed. Never blocks.
    virtual void read(const QString& key, QObject* context, ReadDone done) = 0;
    virtual void write(const QString& key, const QString& secret, QObject* context, Done done) = 0;
    virtual void remove(const QString& key, QObject* context, Done done) = 0;
};

// The desktop keyring through QtKeychain (Secret Service or KWallet over the session
// bus). Without a session bus it reports Unavailable without asking; QtKeychain's
// plain-text fallback stays off.
class DesktopKeyring final : public PasswordKeyring {
public:
    explicit DesktopKeyring(QString service = QStringLiteral("Velonquist_QV"));

    bool mayBeAvailable() const override;
    void read(const QString& key, QObject* context, ReadDone done) override;
    void write(const QString& key, const QString& secret, QObject* context, Done done) override;
    void remove(const QString& key, QObject* context, Done done) override;

private:
    QString m_service;
};
