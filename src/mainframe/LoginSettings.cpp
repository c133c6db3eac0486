/*
 * Moves the login dialog's fields between the settings store and typed values, and checks the
 * account entered at start-up. LoginValues::load and store read and write the "\Common" subkey of
 * the application key, plus the application key's own "SaveInfo" value. ProxyChoice::from turns
 * the stored text into a proxy address, port and code-page bytes, falling back to defaults.
 * checkAccount and accountProblemText produce the start-up error and its text.
 */
#include "mainframe/LoginSettings.h"

#include "mainframe/FrameSettings.h"

#include "foundation/CodePage.h"
#include "foundation/Register.h"

namespace {

// Each mode keeps its own remembered account name, so switching modes does not show the other
// mode's name.
QString userValueName(bool chinaMode)
{
    return chinaMode ? QStringLiteral("ChinaUserID") : QStringLiteral("UserID");
}

}  // namespace

QString loginKeyPath()
{
    return QString::fromLatin1(kAppKey) + QStringLiteral("\\Common");
}

QString accountPasswordKeyName(bool chinaMode)
{
    return chinaMode ? QStringLiteral("ChinaNewPassword") : QStringLiteral("NewPassword");
}

QString proxyPasswordKeyName()
{
    return QStringLiteral("ProxyUserPass");
}

// HTTP, and any value outside the three enumerators, falls through to "2".
QString proxyModeValue(ProxyKind kind)
{
    switch (kind) {
    case ProxyKind::Socks4: return QStringLiteral("0");
    case ProxyKind::Socks5: return QStringLiteral("1");
    case ProxyKind::Http: break;
    }
    return QStringLiteral("2");
}

// Inverse of proxyModeValue. Surrounding blanks are ignored, so " 1 " gives SOCKS5. Text that is
// not a number (including an absent value) gives the fallback, and so does a number outside 0..2,
// such as "3".
ProxyKind proxyKindFromValue(const QByteArray& value, ProxyKind fallback)
{
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    if (!ok)
        return fallback;
    switch (n) {
    case 0: return ProxyKind::Socks4;
    case 1: return ProxyKind::Socks5;
    case 2: return ProxyKind::Http;
    default: return fallback;
    }
}

LoginValues LoginValues::load(bool chinaMode)
{
    LoginValues v;
    // If the key cannot be opened, every field but saveData keeps the default from the struct.
    C_REGISTER reg(loginKeyPath(), C_REGISTER::Root::LocalMachine, true);
    if (reg.isOpened()) {
        // Any number above 0 counts as remembered, not only "1".
        v.rememberEntries = settingNumber(reg.readStringBytes(QStringLiteral("SaveInfo"))) > 0;
        // Without remembering, the account name and proxy user stay empty even though stored
        // values may exist.
        if (v.rememberEntries) {
            // Stored in the mode's code page; an account name is plain ASCII once accepted.
            v.userName = CodePage::toDisplay(reg.readStringBytes(userValueName(chinaMode)));
            v.proxyUser = CodePage::toDisplay(reg.readStringBytes(QStringLiteral("ProxyUserID")));
        }
        v.useProxy = settingNumber(reg.readStringBytes(QStringLiteral("UseProxyServer"))) > 0;
        v.proxyKind = proxyKindFromValue(reg.readStringBytes(QStringLiteral("ProxyMode")), ProxyKind::Http);
        const QByteArray address = reg.readStringBytes(QStringLiteral("ProxyServerIP"));
        // An absent value keeps the default: an empty address, and a port of "1080".
        if (!address.isNull())
            v.proxyAddress = QString::fromUtf8(address).trimmed();
        const QByteArray port = reg.readStringBytes(QStringLiteral("ProxyServerPort"));
        if (!port.isNull())
            v.proxyPort = QString::fromUtf8(port).trimmed();
    }
    // Read from the application key whether or not "\Common" opened.
    v.saveData = settingNumber(readAppValue(QStringLiteral("SaveInfo"))) > 0;
    return v;
}

void LoginValues::store(bool chinaMode) const
{
    {
        // The inner braces end this handle's lifetime before the application key's value is
        // written.
        C_REGISTER reg(loginKeyPath());
        if (rememberEntries) {
            reg.writeString(QStringLiteral("SaveInfo"), "1");
            reg.writeString(userValueName(chinaMode), CodePage::fromInput(userName));
            reg.writeString(QStringLiteral("ProxyUserID"), CodePage::fromInput(proxyUser));
        } else {
            // Forgetting leaves the stored name and proxy user in place; load ignores them while
            // "SaveInfo" is "0".
            reg.writeString(QStringLiteral("SaveInfo"), "0");
        }
        reg.writeString(QStringLiteral("UseProxyServer"), useProxy ? "1" : "0");
        reg.writeString(QStringLiteral("ProxyMode"), proxyModeValue(proxyKind).toLatin1());
        // A blank address or port is not written, so the previously stored value survives.
        if (!proxyAddress.trimmed().isEmpty())
            reg.writeString(QStringLiteral("ProxyServerIP"), proxyAddress.trimmed().toUtf8());
        if (!proxyPort.trimmed().isEmpty())
            reg.writeString(QStringLiteral("ProxyServerPort"), proxyPort.trimmed().toUtf8());
    }
    writeAppValue(QStringLiteral("SaveInfo"), saveData ? "1" : "0");
}

ProxyChoice ProxyChoice::from(const LoginValues& values, const QString& proxyPassword)
{
    ProxyChoice p;
    p.inUse = values.useProxy;
    p.kind = values.proxyKind;
    const QString address = values.proxyAddress.trimmed();
    if (!address.isEmpty())
        p.address = address;
    bool ok = false;
    // Port text " 8080 " gives 8080. "0", "70000" or non-numeric text keep kDefaultPort.
    const uint port = values.proxyPort.trimmed().toUInt(&ok);
    if (ok && port >= 1 && port <= 65535)
        p.port = quint16(port);
    // The user and password are converted to bytes in the mode's code page, ready for the
    // connection.
    p.user = CodePage::fromInput(values.proxyUser);
    p.password = CodePage::fromInput(proxyPassword);
    return p;
}

AccountProblem checkAccount(const QString& name, const QString& password)
{
    // Length is counted in converted bytes, so a character taking two bytes counts twice. The
    // length test runs first, so a 20-byte name with a space reports TooLong. The password's
    // characters are never checked.
    if (CodePage::fromInput(name).size() > kMaxAccountBytes || CodePage::fromInput(password).size() > kMaxAccountBytes)
        return AccountProblem::TooLong;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!ok)
            return AccountProblem::BadCharacter;
    }
    return AccountProblem::None;
}

QString accountProblemText(AccountProblem problem)
{
    switch (problem) {
    case AccountProblem::TooLong:
        return CodePage::text("*** 帳號名稱或密碼必須少於15個字 ***", "*** 账号名称或密码必须少於15个字 ***");
    case AccountProblem::BadCharacter:
        return CodePage::text("*** 帳號名稱必須是介於 a~z , A~Z , 0~9 ,或 '_' '-' 等字符,請重新輸入 ***",
                              "*** 账号名称必须是介於 a~z , A~Z , 0~9 ,或 '_' '-' 等字符,请重新输入 ***");
    case AccountProblem::None: break;
    }
    // AccountProblem::None gives an empty text.
    return {};
}

QString errorCaption()
{
    return CodePage::text("錯誤", "错误");
}
