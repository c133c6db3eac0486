#pragma once

#include <QByteArray>
#include <QVariant>
#include <QString>

#include <functional>
#include <memory>

class QSettings;

// Hierarchical settings store with registry-style key paths.
//
// A key path such as "Software\KRM\Velonquist_QV\Common" names one INI file per
// application ("Software\<vendor>\<application>" -> <root>/<vendor>/<application>.ini)
// and a group inside it ("Common"; deeper subkeys nest as "W0/DecisionSetup"). Value
// names are kept exactly as given: characters that QSettings would treat as group
// separators are escaped on the way in and restored on the way out.
//
// Two roots exist: the machine-wide store and the per-user store. A writable key is
// created under the requested root and, when that fails, under the per-user root.
// Every write reaches the disk before the call returns (QSettings writes the file
// through a temporary and renames it, so a crash leaves the old or the new file).
class C_REGISTER {
public:
    enum class Root { LocalMachine, CurrentUser };

    C_REGISTER(const QString& keyPath, Root root = Root::LocalMachine, bool readOnly = false);
    ~C_REGISTER();
    C_REGISTER(const C_REGISTER&) = delete;
    C_REGISTER& operator=(const C_REGISTER&) = delete;

    bool isOpened() const { return m_opened; }
    bool isReadOnly() const { return m_readOnly; }
    // Root the key was actually opened under (after any fallback).
    Root openedRoot() const { return m_openedRoot; }

    // Stored size in bytes (strings count their terminating zero); 0 when unopened or absent.
    int valueSize(const QString& name) const;

    // The string value, or nullptr when unopened or absent. The text lives in this
    // object's buffer and stays valid until the next readString on the same object.
    const char* readString(const QString& name);
    // The string value as bytes, or a null QByteArray when unopened or absent.
    QByteArray readStringBytes(const QString& name) const;

    // Copies a binary value into buffer when *length is large enough and returns true.
    // A too-small buffer returns false with *length unchanged; a failure (unopened,
    // absent) returns false with *length set to 0.
    bool readBytes(const QString& name, void* buffer, int* length) const;
    QByteArray readBytes(const QString& name) const;

    bool writeString(const QString& name, const QByteArray& text);
    bool writeString(const QString& name, const char* text);
    // Text that is no code-page text (folders, program paths): kept as the characters
    // themselves, whatever the mode. readText also reads what writeString stored, and
    // the UTF-8 bytes that earlier versions stored that way. A null QString when absent.
    bool writeText(const QString& name, const QString& text);
    QString readText(const QString& name) const;
    bool writeBytes(const QString& name, const void* data, int length);
    bool writeBytes(const QString& name, const QByteArray& data) { return writeBytes(name, data.constData(), int(data.size())); }
    bool deleteSubKey(const QString& name);

    // ---- process-wide configuration ----------------------------------------------
    // Folders of the two roots. Defaults: QSettings' system and user INI locations.
    static void setStoreRoots(const QString& machineDir, const QString& userDir);
    // Points both roots at one folder (tests, portable use).
    static void setStoreDir(const QString& dir);
    static QString machineDir();
    static QString userDir();
    // Called once for every construction that could open its key under neither root.
    // The window layer installs a message box here; the default logs a warning.
    static void setErrorReporter(std::function<void(const QString&)> reporter);
    static const char* openErrorText() { return "Register Open ERROR !!!"; }
    // Whether this user may write an existing settings file (default: the file's
    // permissions). Tests stand in for a file an ordinary user cannot write, which
    // no file is for root.
    static void setWritableCheck(std::function<bool(const QString&)> check);

private:
    bool tryOpen(const QString& dir, bool create);
    QString fullName(const QString& name) const;
    // A value: from the per-user overlay when it holds it, else from the open file.
    QVariant lookup(const QString& name) const;
    bool commit();

    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<QSettings> m_userSettings;  // per-user values over a read-only machine-wide file
    QString m_group;  // group path inside the file, "" for the application key itself
    bool m_readOnly = false;
    bool m_opened = false;
    Root m_openedRoot = Root::CurrentUser;
    QByteArray m_buffer;  // last string read
};

// Application key of this program.
inline constexpr const char* kAppKey = "Software\\KRM\\Velonquist_QV";

// One-call helpers. readRegisterValue returns the text in one process-wide buffer,
// valid until the next call, or nullptr.
bool writeRegisterValue(const QString& keyPath, const QString& name, const QByteArray& text);
const char* readRegisterValue(const QString& keyPath, const QString& name);

// A stored number read the way the settings are read everywhere: the leading
// decimal integer of the text (optional sign, C locale, capped at 10^9), or
// fallback when there is none.
int settingNumber(const QByteArray& text, int fallback = 0);
