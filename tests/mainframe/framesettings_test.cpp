// The frame's and the login dialog's values in the settings store, the proxy choice
// and the account checks: the rules, without windows.

#include "mainframe_fixtures.h"

#include "mainframe/FrameSettings.h"
#include "mainframe/LoginSettings.h"

#include <QFileInfo>

using fixtures::SettingsTest;

namespace {

// Adds nothing to SettingsTest; the tests below use its setAppValue, appValue and dir to put text
// straight into the store and read back exactly what was written.
class FrameSettingsTest : public SettingsTest {};

TEST_F(FrameSettingsTest, LayoutValuesFollowTheirRules)
{
    // Nothing stored: designed size, normal, one window, trend panel closed.
    FrameLayout d = FrameLayout::load();
    EXPECT_EQ(d.width, 0);
    EXPECT_EQ(d.height, 0);
    EXPECT_FALSE(d.maximized);
    EXPECT_EQ(d.activeWindows, 1);
    EXPECT_TRUE(d.trendPanelClosed);
    EXPECT_EQ(d.serverCount, 0);

    // Every row sets all six keys, so no value from an earlier row carries into the next. Width
    // and height are dropped together: a height of "0x400" reads as 0, and the width of 99999
    // comes back as 0 with it. Only the exact text wsMaximized maximises, so "wsMaximized " with
    // its trailing space leaves the window normal.
    struct Case {
        const char* width; const char* height; const char* state; const char* windows; const char* trend; const char* count;
        int wantW, wantH; bool wantMax; int wantWindows; bool wantClosed; int wantCount;
    } cases[] = {
        {"500", "300", "wsNormal", "3", "0", "6", 0, 0, false, 3, false, 2},        // below the minimum: ignored
        {"601", "391", "wsMaximized", "0", "1", "3", 601, 391, true, 1, true, 3},   // 0 windows counts as 1
        {"600", "390", "wsMinimized", "-4", "x", "x", 0, 0, false, 1, true, 0},     // the minimum itself is not larger
        {"1280", "900abc", "", "9", "2", "-7", 1280, 900, false, 5, true, 0},       // at most five windows
        {"99999", "0x400", "wsMaximized ", "2", " 0 ", "", 0, 0, false, 2, false, 0},
    };
    for (const Case& c : cases) {
        setAppValue("Width", c.width);
        setAppValue("Height", c.height);
        setAppValue("WindowState", c.state);
        setAppValue("ActiveWindows", c.windows);
        // The trend panel opens only when the value reads as 0. " 0 " opens it, while "x", "1" and
        // "2" all leave it closed.
        setAppValue("WeightIndexClose", c.trend);
        // Expected counts are what load must yield: "3" stays 3, "6" gives 2, and "-7", "x" or
        // empty text give 0.
        setAppValue("ServerCount", c.count);
        const FrameLayout l = FrameLayout::load();
        // Each row has a different width text, so the trace names the row that failed.
        SCOPED_TRACE(c.width);
        EXPECT_EQ(l.width, c.wantW);
        EXPECT_EQ(l.height, c.wantH);
        EXPECT_EQ(l.maximized, c.wantMax);
        EXPECT_EQ(l.activeWindows, c.wantWindows);
        EXPECT_EQ(l.trendPanelClosed, c.wantClosed);
        EXPECT_EQ(l.serverCount, c.wantCount);
    }
}

TEST_F(FrameSettingsTest, LayoutStoredAtExit)
{
    // A normal window writes all four values, so the next call has something to keep.
    FrameLayout::store(QSize(800, 600), false, 3);
    EXPECT_EQ(appValue("WindowState"), "wsNormal");
    EXPECT_EQ(appValue("Width"), "800");
    EXPECT_EQ(appValue("Height"), "600");
    EXPECT_EQ(appValue("ActiveWindows"), "3");

    // Maximised: the size stays what it was; a negative count is not written.
    FrameLayout::store(QSize(1900, 1000), true, -1);
    EXPECT_EQ(appValue("WindowState"), "wsMaximized");
    EXPECT_EQ(appValue("Width"), "800");
    EXPECT_EQ(appValue("ActiveWindows"), "3");
    // After the maximised store, load gives back the 800 written by the first call together with
    // the maximised state.
    const FrameLayout l = FrameLayout::load();
    EXPECT_TRUE(l.maximized);
    EXPECT_EQ(l.width, 800);
    EXPECT_EQ(l.activeWindows, 3);
}

TEST_F(FrameSettingsTest, VersionWrittenWhenMissingTheWorkDirectoryOnlyWhenChosen)
{
    // With nothing stored, the call writes Version but not NewWorkDir, and returns the default
    // folder of the mode it was given.
    const QString workDir = ensureVersionAndWorkDir(true, "2.209");
    EXPECT_EQ(appValue("Version"), "2.209");
    EXPECT_TRUE(appValue("NewWorkDir").isNull());
    EXPECT_EQ(workDir, DataFiles::defaultWorkDir(true));

    // Present values stay; an empty work directory means the default.
    setAppValue("Version", "1.00");
    const QString mine = dir.filePath(QStringLiteral("work"));
    setAppValue("NewWorkDir", mine.toUtf8());
    EXPECT_EQ(ensureVersionAndWorkDir(false, "2.209"), mine);
    EXPECT_EQ(appValue("Version"), "1.00");
    // A value of only spaces counts as empty, so the call falls back to the default folder of the
    // false mode.
    setAppValue("NewWorkDir", "  ");
    EXPECT_EQ(ensureVersionAndWorkDir(false, "2.209"), DataFiles::defaultWorkDir(false));
}

TEST_F(FrameSettingsTest, AMachineWideWorkDirectorySetLaterReachesAnOrdinaryUser)
{
    const QString machine = dir.filePath(QStringLiteral("machine"));
    const QString user = dir.filePath(QStringLiteral("user"));
    // There are two store roots. The first call runs with no writable check, so it creates the
    // settings file under the machine root.
    C_REGISTER::setStoreRoots(machine, user);
    ensureVersionAndWorkDir(true, "2.209");   // the installation, by the administrator
    const QFileInfo machineFile(machine + QStringLiteral("/KRM/Velonquist_QV.ini"));
    ASSERT_TRUE(machineFile.isFile());
    // The predicate is false only for the machine file. While it is set, that file cannot be
    // written and writes go to the user root; passing {} removes the check.
    auto ordinaryUser = [machineFile](const QString& path) { return QFileInfo(path) != machineFile; };
    // The user's first start.
    C_REGISTER::setWritableCheck(ordinaryUser);
    EXPECT_EQ(ensureVersionAndWorkDir(true, "2.209"), DataFiles::defaultWorkDir(true));
    // Later the administrator sets a work directory for the machine: the user gets it.
    C_REGISTER::setWritableCheck({});
    // The folder name has non-Latin characters; it must come back from the store unchanged.
    const QString shared = dir.filePath(QStringLiteral("shared/数据"));
    // This write runs with no check set, so it lands in the machine file, where the ordinary user
    // then reads it.
    ASSERT_TRUE(C_REGISTER(QString::fromLatin1(kAppKey)).writeText(QStringLiteral("NewWorkDir"), shared));
    C_REGISTER::setWritableCheck(ordinaryUser);
    EXPECT_EQ(ensureVersionAndWorkDir(true, "2.209"), shared);
    // A folder the user chooses is theirs alone, and wins.
    const QString own = dir.filePath(QStringLiteral("own"));
    // With the check set, this write goes to the user's own store. configuredWorkDir prefers that
    // value, and once the check is cleared it reads the machine file's value again.
    ASSERT_TRUE(C_REGISTER(QString::fromLatin1(kAppKey)).writeText(QStringLiteral("NewWorkDir"), own));
    EXPECT_EQ(DataFiles::configuredWorkDir(true), own);
    C_REGISTER::setWritableCheck({});
    EXPECT_EQ(DataFiles::configuredWorkDir(true), shared);
}

TEST(FrameSettings, NumbersAndTags)
{
    // settingNumber trims spaces and reads a sign and leading digits, ignoring what follows ("7x"
    // gives 7). It returns the fallback when no digit leads ("x7", "", "-"), and caps an
    // overflowing number at 1000000000.
    struct { QByteArray text; int fallback; int want; } numbers[] = {
        {"1", 0, 1}, {" 42 ", 0, 42}, {"-3", 0, -3}, {"7x", 0, 7}, {"x7", 9, 9}, {"", 5, 5}, {"-", 2, 2},
        {"99999999999999999999", 0, 1000000000},
    };
    for (const auto& n : numbers)
        EXPECT_EQ(settingNumber(n.text, n.fallback), n.want) << n.text.constData();

    // lowestFreeTag gives the smallest tag from 0 up that the list lacks, whatever the list's
    // order. With 0 to 4 all taken it gives -1.
    EXPECT_EQ(lowestFreeTag({}), 0);
    EXPECT_EQ(lowestFreeTag({0, 1, 3}), 2);
    EXPECT_EQ(lowestFreeTag({4, 3, 2, 1}), 0);
    EXPECT_EQ(lowestFreeTag({0, 1, 2, 3, 4}), -1);
}

class LoginSettingsTest : public SettingsTest {};

TEST_F(LoginSettingsTest, RememberedEntriesRoundTripPerMode)
{
    LoginValues v;
    v.rememberEntries = true;
    v.userName = "trader_01";
    v.proxyUser = "puser";
    v.useProxy = true;
    v.proxyKind = ProxyKind::Socks5;
    v.proxyAddress = "10.1.2.3";
    v.proxyPort = "3128";
    v.saveData = true;
    // In China mode the name goes under ChinaUserID and never under UserID. Socks5 is written as
    // ProxyMode 1, and SaveInfo goes to both the common and the app store.
    v.store(true);
    EXPECT_EQ(commonValue("SaveInfo"), "1");
    EXPECT_EQ(commonValue("ChinaUserID"), "trader_01");
    EXPECT_TRUE(commonValue("UserID").isNull());
    EXPECT_EQ(commonValue("ProxyMode"), "1");
    EXPECT_EQ(appValue("SaveInfo"), "1");

    const LoginValues china = LoginValues::load(true);
    EXPECT_TRUE(china.rememberEntries);
    EXPECT_EQ(china.userName, "trader_01");
    EXPECT_EQ(china.proxyUser, "puser");
    EXPECT_TRUE(china.useProxy);
    EXPECT_EQ(china.proxyKind, ProxyKind::Socks5);
    EXPECT_EQ(china.proxyAddress, "10.1.2.3");
    EXPECT_EQ(china.proxyPort, "3128");
    EXPECT_TRUE(china.saveData);
    // Taiwan mode keeps its own account name.
    EXPECT_TRUE(LoginValues::load(false).userName.isEmpty());
}

TEST_F(LoginSettingsTest, NotRememberedWritesOnlyTheFlagAndTheProxy)
{
    LoginValues v;
    v.rememberEntries = false;
    v.userName = "someone";
    v.proxyUser = "puser";
    v.proxyAddress = "";
    v.proxyPort = "";
    // With rememberEntries off, only SaveInfo 0, UseProxyServer 0 and ProxyMode 2 (for the kind
    // left at its default) are written. The proxy user stays absent even though it was set.
    v.store(false);
    EXPECT_EQ(commonValue("SaveInfo"), "0");
    EXPECT_EQ(commonValue("UseProxyServer"), "0");
    EXPECT_EQ(commonValue("ProxyMode"), "2");
    for (const char* absent : {"UserID", "ChinaUserID", "ProxyUserID", "ProxyServerIP", "ProxyServerPort"})
        EXPECT_TRUE(commonValue(absent).isNull()) << absent;

    // A stored name is not restored while the box is unticked.
    setCommonValue("UserID", "old");
    // While SaveInfo is 0, load ignores the stored UserID, and a port that was never stored reads
    // as 1080.
    EXPECT_TRUE(LoginValues::load(false).userName.isEmpty());
    EXPECT_EQ(LoginValues::load(false).proxyPort, "1080");
}

TEST_F(LoginSettingsTest, StoredValuesAreReadDefensively)
{
    // UseProxyServer counts "7" as on but "-1" as off. ProxyMode 9 is out of range and falls back
    // to Http, while 0 gives Socks4.
    setCommonValue("UseProxyServer", "7");
    setCommonValue("ProxyMode", "9");
    EXPECT_TRUE(LoginValues::load(true).useProxy);
    EXPECT_EQ(LoginValues::load(true).proxyKind, ProxyKind::Http);
    setCommonValue("ProxyMode", "0");
    EXPECT_EQ(LoginValues::load(true).proxyKind, ProxyKind::Socks4);
    setCommonValue("UseProxyServer", "-1");
    EXPECT_FALSE(LoginValues::load(true).useProxy);
}

TEST(LoginSettings, ProxyChoiceDefaults)
{
    fixtures::setMode(true);
    struct { const char* address; const char* port; const char* wantAddress; int wantPort; } cases[] = {
        {"", "", "192.168.0.1", 1080},
        {" proxy.lan ", "8080", "proxy.lan", 8080},
        {"10.0.0.1", "0", "10.0.0.1", 1080},
        {"10.0.0.1", "70000", "10.0.0.1", 1080},
        {"10.0.0.1", "80x", "10.0.0.1", 1080},
        {"10.0.0.1", "65535", "10.0.0.1", 65535},
    };
    for (const auto& c : cases) {
        LoginValues v;
        v.proxyAddress = c.address;
        v.proxyPort = c.port;
        const ProxyChoice p = ProxyChoice::from(v, "pw");
        EXPECT_EQ(p.address, c.wantAddress);
        EXPECT_EQ(p.port, c.wantPort) << c.port;
        EXPECT_EQ(p.password, "pw");
    }
}

TEST(LoginSettings, AccountChecks)
{
    fixtures::setMode(true);
    // Fifteen characters each is accepted and sixteen is TooLong. The password limit counts
    // encoded bytes rather than characters, since eight Chinese characters already fail.
    struct { QString name; QString password; AccountProblem want; } cases[] = {
        {"demo", "secret", AccountProblem::None},
        {"A_b-9", "x", AccountProblem::None},
        {"", "", AccountProblem::None},                       // the server refuses an empty name
        {"a.b", "pw", AccountProblem::BadCharacter},           // a full stop
        {"a b", "pw", AccountProblem::BadCharacter},
        {QString::fromUtf8("用户"), "pw", AccountProblem::BadCharacter},
        {"abcdefghijklmno", "123456789012345", AccountProblem::None},  // 15 each
        {"abcdefghijklmnop", "pw", AccountProblem::TooLong},
        {"demo", "1234567890123456", AccountProblem::TooLong},
        {"a.b", QString::fromUtf8("密码密码密码密码"), AccountProblem::TooLong},  // 16 bytes in GB; length first
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkAccount(c.name, c.password), c.want) << qPrintable(c.name);

    // The problem text and the caption follow the mode. The last call sets China mode again, so
    // tests after this one start where setMode(true) leaves them.
    EXPECT_EQ(accountProblemText(AccountProblem::BadCharacter),
              QString::fromUtf8("*** 账号名称必须是介於 a~z , A~Z , 0~9 ,或 '_' '-' 等字符,请重新输入 ***"));
    EXPECT_EQ(errorCaption(), QString::fromUtf8("错误"));
    fixtures::setMode(false);
    EXPECT_EQ(accountProblemText(AccountProblem::TooLong), QString::fromUtf8("*** 帳號名稱或密碼必須少於15個字 ***"));
    EXPECT_EQ(errorCaption(), QString::fromUtf8("錯誤"));
    fixtures::setMode(true);
}

}  // namespace
