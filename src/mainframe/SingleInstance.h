#pragma once

// One running copy per settings store: a lock file says who runs, a local socket
// server lets a second start ask the running copy to come to the front.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Name of the lock and the local server: "KrmVnqQV" and the user, plus a digest of
    // the settings folder when one is given (a portable copy is a program of its own).
    static QString nameFor(const QString& settingsDir);

    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first one: it holds the lock and listens.
    bool acquire();
    bool isPrimary() const { return m_server != nullptr; }

    // Second start: asks the running copy to raise itself. Asynchronous; delivered()
    // follows with whether the request reached it (at the latest after timeoutMs).
    void notifyPrimary(int timeoutMs = 3000);

    const QString& name() const { return m_name; }
    QString lockFilePath() const;

signals:
    // The primary copy: another start asked it to come to the front.
    void activationRequested();
    void delivered(bool ok);

private:
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
