#pragma once

// The login dialog's values in the settings store, the proxy choice they give the
// connection, and the account checks of the start-up sequence. Window-free.
//
// Passwords are not kept here: remembered passwords live in the desktop keyring
// (PasswordKeyring), never in the settings file.

#include "link/ClientRead.h"  // ProxyKind

#include <QByteArray>
#include <QString>

// Settings-store key of the login dialog: the application key followed by "\Common".
QString loginKeyPath();

// Names of the remembered secrets in the keyring (the settings value names they replace).
QString accountPasswordKeyName(bool chinaMode);  // "ChinaNewPassword" / "NewPassword"
QString proxyPasswordKeyName();                  // "ProxyUserPass"

struct LoginValues {
    bool rememberEntries = false;          // "SaveInfo" under \Common
    QString userName;                      // "UserID" ("ChinaUserID" in China mode), when remembered
    QString proxyUser;                     // "ProxyUserID", when remembered
    bool useProxy = false;                 // "UseProxyServer": a number above 0
    ProxyKind proxyKind = ProxyKind::Http; // "ProxyMode": "0" SOCKS4, "1" SOCKS5, "2" HTTP
    QString proxyAddress;                  // "ProxyServerIP" as entered
    QString proxyPort = QStringLiteral("1080"); // "ProxyServerPort" as entered
    bool saveData = false;                 // "SaveInfo" under the application key

    // Reads what the dialog restores at creation: the remembered entries only when
    // "SaveInfo" is "1"; the proxy and offline choices always.
    static LoginValues load(bool chinaMode);
    // What OK writes: "SaveInfo" and, when remembered, the account name and proxy user;
    // the proxy use and kind; address and port only when not empty; the application
    // key's "SaveInfo".
    void store(bool chinaMode) const;
};

// The proxy settings that take effect after OK.
struct ProxyChoice {
    static constexpr const char* kDefaultAddress = "192.168.0.1";
    static constexpr quint16 kDefaultPort = 1080;

    bool inUse = false;
    ProxyKind kind = ProxyKind::Http;
    QString address = QString::fromLatin1(kDefaultAddress);
    quint16 port = kDefaultPort;
    QByteArray user;      // in the mode's code page
    QByteArray password;

    // Address text, or the default when empty; port number, or the default when the
    // text is empty or not a port 1..65535.
    static ProxyChoice from(const LoginValues& values, const QString& proxyPassword);
};

// What the connection needs from the login dialog.
struct LoginEntries {
    QByteArray user;      // account name in the mode's code page
    QByteArray password;
    ProxyChoice proxy;
};

QString proxyModeValue(ProxyKind kind);          // "0", "1", "2"
ProxyKind proxyKindFromValue(const QByteArray& value, ProxyKind fallback = ProxyKind::Http);

// ---- account checks of the start-up sequence ----

enum class AccountProblem { None, TooLong, BadCharacter };

inline constexpr int kMaxAccountBytes = 15;

// Longer than 15 bytes in the mode's code page (name or password) comes first; then
// any character of the name outside a-z, A-Z, 0-9, '_' and '-'.
AccountProblem checkAccount(const QString& name, const QString& password);
// The error box text and caption, in the form of the mode.
QString accountProblemText(AccountProblem problem);
QString errorCaption();
