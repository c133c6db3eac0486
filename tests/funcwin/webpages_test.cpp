// The function window's web pages: the addresses built for stocks, users and modes
// (checked against the web service's own unscrambling and digest), the settings that
// replace the built-in protection, when the pages show and load, and pages loading
// from the demo server's web site in a real web view.

#include "funcwin_fixtures.h"

#include "funcwin/WebPages.h"
#include "funcwin/ui/ClientAP.h"

#include "auxwin/ui/WebPane.h"
#include "foundation/FixedField.h"
#include "foundation/Md5Text.h"
#include "foundation/WebProtection.h"
#include "server/Market.h"
#include "server/WebSite.h"

#include <QDate>
#include <QTabWidget>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The web engine deletes some of its own objects through a base of another size.
extern "C" const char* __asan_default_options()
{
    // Returning this string sets the sanitizer's options for the whole test binary, turning off
    // its new/delete size mismatch report so the web engine's deletions do not end the run.
    return "new_delete_type_mismatch=0";
}
#endif
#endif

using funcwin::Page;
using fixtures::FakeHost;
namespace fw = funcwin::web;

namespace {

STOCK_NAME stock(const char* key, const char* code, const char* name)
{
    // Zero-initialised so each strncpy, limited to size - 1, leaves a terminating zero even for a
    // field-length name.
    STOCK_NAME s{};
    std::strncpy(s.key, key, sizeof s.key - 1);
    std::strncpy(s.code, code, sizeof s.code - 1);
    std::strncpy(s.name, name, sizeof s.name - 1);
    return s;
}

// The query after "?" as name -> value, values percent-decoded.
QMap<QByteArray, QByteArray> items(const QByteArray& query)
{
    QMap<QByteArray, QByteArray> out;
    for (const QByteArray& part : query.split('&')) {
        const qsizetype eq = part.indexOf('=');
        // A part is split at its first '=' only, so "NA=A%3DC" gives NA -> "A=C"; parts with no
        // '=' or an empty name, such as "=x", are skipped.
        if (eq > 0)
            out.insert(part.left(eq), QByteArray::fromPercentEncoding(part.mid(eq + 1)));
    }
    return out;
}

// Shanghai A share (prefix byte 49 = '1') and Shenzhen A share (81 = 'Q').
const STOCK_NAME kShanghai = stock("1600000", "600000", "\xD6\xD0 Bank");
// This name holds both query separators, so the cases using it check that the name item is
// percent-encoded.
const STOCK_NAME kShenzhen = stock("Q000001", "000001", "A&B=C");

// For each stock and login, the basic address must start with newBasic, carry the letter-prefixed
// code, name, login and two-digit day as separate items, and end with M, a digest the test
// rebuilds from the same parts and the protection's salt.
TEST(WebAddresses, DigestFormCarriesLetterCodeNameUserAndAVerifiableDigest)
{
    struct Case {
        const char* name;
        STOCK_NAME stock;
        QByteArray login;
        char letter;
    };
    const Case cases[] = {
        {"Shanghai", kShanghai, "demo", 'S'},
        {"Shenzhen, name with & and =", kShenzhen, "demo", 'Z'},
        {"user name with blank and &", kShanghai, "a b&ID=x", 'S'},
    };
    fw::WebAddresses a;
    a.newBasic = "http://127.0.0.1:1/basic?stock=";
    const ::web::AddressProtection p;
    for (const Case& c : cases) {
        fw::BasicInput in;
        in.stock = c.stock;
        in.loginName = c.login;
        in.dayOfMonth = 7;
        const std::optional<QByteArray> url = fw::basicAddress(a, in, p);
        ASSERT_TRUE(url) << c.name;
        ASSERT_TRUE(url->startsWith(a.newBasic)) << c.name;
        // newBasic ends in "stock=", so the text after it is the stock item's value; putting the
        // name back in front lets items() parse the whole tail.
        const auto q = items("stock=" + url->mid(a.newBasic.size()));
        EXPECT_EQ(q.value("stock"), QByteArray(1, c.letter) + fixedField(c.stock.code)) << c.name;
        EXPECT_EQ(q.value("NA"), fixedField(c.stock.name)) << c.name;
        EXPECT_EQ(q.value("ID"), c.login) << c.name;   // one ID item: the user's text is encoded
        EXPECT_EQ(q.value("T"), "07") << c.name;
        // The digest input is "ID", the stock item's value, the salt, "T" with the two-digit day,
        // "C" and the raw login; for Shanghai and demo that is "IDS600000" + salt + "T07Cdemo".
        const QByteArray check = "ID" + QByteArray(1, c.letter) + fixedField(c.stock.code) + p.salt + "T07C" + c.login;
        EXPECT_EQ(q.value("M"), md5Text(check)) << c.name;
    }
    // Another day, another digest.
    fw::BasicInput in;
    in.stock = kShanghai;
    in.loginName = "demo";
    in.dayOfMonth = 7;
    const QByteArray day7 = *fw::basicAddress(a, in, p);
    in.dayOfMonth = 8;
    // The day enters the digest as "T07" or "T08", so the two M values differ; the first address
    // is parsed after its '?', the second by splitting on '?'.
    EXPECT_NE(items(day7.mid(day7.indexOf('?') + 1)).value("M"), items(fw::basicAddress(a, in, p)->split('?')[1]).value("M"));
}

// Candidates are tried in the order newProBasic, newBasic, baseBasic; "http" and "abcd" are both
// refused, so an address of four characters or fewer is skipped. In Taiwan mode the stock key, not
// the letter and code, is added, as a code item or, for the partner host, appended directly to the
// path.
TEST(WebAddresses, ChoiceOfTheBasicDataAddress)
{
    struct Case {
        const char* name;
        fw::WebAddresses a;
        bool china;
        QByteArray expectStart;   // empty: nothing loads
    };
    // Fills only the three basic-data addresses; the other addresses stay default.
    auto with = [](QByteArray pro, QByteArray nw, QByteArray base) {
        fw::WebAddresses a;
        a.newProBasic = pro;
        a.newBasic = nw;
        a.baseBasic = base;
        return a;
    };
    const Case cases[] = {
        {"NEWPROBASIC of 4 falls to NEWBASIC", with("http", "http://n/?x=", "http://b/?"), true, "http://n/?x=S600000&NA="},
        {"NEWPROBASIC first", with("http://p/?x=", "http://n/?x=", ""), true, "http://p/?x=S600000"},
        {"without ? unchanged", with("", "http://n/page", ""), true, "http://n/page"},
        {"nothing usable", with("abc", "abcd", "abcd"), true, ""},
        {"Taiwan: code appended with ?", with("", "", "http://tw/basic"), false, "http://tw/basic?code=1600000"},
        {"Taiwan: code appended with &", with("", "", "http://tw/basic?m=1"), false, "http://tw/basic?m=1&code=1600000"},
        {"Taiwan partner takes the key", with("", "", "http://partner.velonquist.example/s/"), false,
         "http://partner.velonquist.example/s/1600000"},
    };
    for (const Case& c : cases) {
        fw::BasicInput in;
        in.stock = kShanghai;
        in.loginName = "demo";
        in.chinaMode = c.china;
        const std::optional<QByteArray> url = fw::basicAddress(c.a, in, {});
        // An empty expectStart marks the cases where no address may be built at all.
        if (c.expectStart.isEmpty()) {
            EXPECT_FALSE(url) << c.name;
            continue;
        }
        ASSERT_TRUE(url) << c.name;
        EXPECT_TRUE(url->startsWith(c.expectStart)) << c.name << ": " << url->constData();
    }
}

TEST(WebAddresses, ScrambledQueriesUnscrambleToTheQuery)
{
    const ::web::AddressProtection p;
    for (int i = 0; i < 10; ++i) {
        // BASEBASIC: base "?", "SID=i&", then the tail and the stock's query scrambled.
        fw::WebAddresses a;
        a.baseBasic = "http://b/base?m=cn&";
        fw::BasicInput in;
        in.stock = kShenzhen;
        in.loginName = "u&v";
        in.scrambleIndex = i;
        const QByteArray url = *fw::basicAddress(a, in, p);
        // The base's own query "m=cn&" is not kept in the clear: it moves into the scrambled part,
        // which reads m=cn&, the bare stock item Z000001, then NA and ID, each percent-encoded.
        const QByteArray head = "http://b/base?SID=" + QByteArray::number(i) + '&';
        ASSERT_TRUE(url.startsWith(head)) << url.constData();
        QByteArray plain;
        // Unscrambling needs the same index as the one written after SID= and the protection's
        // key.
        ASSERT_TRUE(::web::unscrambleQuery(url.mid(head.size()), i, p.key, &plain));
        EXPECT_EQ(plain, "m=cn&Z000001&NA=A%26B%3DC&ID=u%26v") << i;

        // Virtual trading: exactly one "?SID=" and a digit, then the scrambled query.
        a.virtualTrade = "http://v/virtual";
        const QByteArray v = *fw::virtualAddress(a, "demo", i, p);
        EXPECT_EQ(v.count("?SID="), 1);
        EXPECT_EQ(v.mid(v.indexOf("?SID=") + 5, 1), QByteArray::number(i));
        ASSERT_TRUE(::web::unscrambleQuery(v.mid(QByteArray("http://v/virtual?SID=0").size()), i, p.key, &plain));
        EXPECT_EQ(plain, "&R=NORMAL&ID=demo");
    }
    // An address with "?" already is extended with "&SID=".
    fw::WebAddresses a;
    a.virtualTrade = "http://v/virtual?lang=cn";
    // An address that already has a query gets "&SID=" appended instead of "?SID=".
    EXPECT_TRUE(fw::virtualAddress(a, "demo", 3, p)->startsWith("http://v/virtual?lang=cn&SID=3"));
    a.virtualTrade = "short";
    // "short" is too short to be used, so no address is built.
    EXPECT_FALSE(fw::virtualAddress(a, "demo", 3, p));
}

// Five characters hide a page and six show it; Basic shows once newBasic reaches six even though
// baseBasic is still five.
TEST(WebAddresses, PageVisibilityByAddressLength)
{
    fw::WebAddresses a;
    a.announcement = "abcde";
    a.baseBasic = "abcde";
    a.virtualTrade = "abcde";
    fw::PageVisibility v = fw::pageVisibility(a);
    EXPECT_FALSE(v.announcement);
    EXPECT_FALSE(v.basic);
    EXPECT_FALSE(v.virtualTrade);
    a.announcement = "abcdef";
    a.newBasic = "abcdef";
    a.virtualTrade = "abcdef";
    v = fw::pageVisibility(a);
    EXPECT_TRUE(v.announcement);
    EXPECT_TRUE(v.basic);
    EXPECT_TRUE(v.virtualTrade);
}

// Each test gets a fake host rooted in its own temporary directory and loaded with the small stock
// directory.
class WebPagesTest : public fixtures::FuncwinTest {
protected:
    void SetUp() override
    {
        FuncwinTest::SetUp();
        ASSERT_TRUE(work.isValid());
        host = std::make_unique<FakeHost>(work.path());
        fixtures::loadSmallDirectory(host->store_);
    }
    void TearDown() override
    {
        window.reset();
        host.reset();
        // Restores the variable the real-view tests unset, after the window and host are gone, so
        // the next test runs with the web engine off again.
        qputenv("VQ_NO_WEB_ENGINE", "1");
        FuncwinTest::TearDown();
    }
    TFormClient& open()
    {
        window = std::make_unique<TFormClient>(*host, 1);
        // The spy is attached before show so the first pageActivated cannot be missed; open then
        // waits up to 3 s for it and 20 ms more for queued events.
        QSignalSpy started(window.get(), &TFormClient::pageActivated);
        window->loadSettings(false);
        window->resize(900, 600);
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 3000));
        QTest::qWait(20);
        return *window;
    }
    void pointAt(const QByteArray& base)
    {
        // Points the announcement, basic-data and virtual-trading addresses at one base, e.g. the
        // demo site's.
        host->addresses.insert("QV_ANNOUNCEMENT", base + "/announce?ID=");
        host->addresses.insert("NEWBASIC", base + "/basic?stock=");
        host->addresses.insert("VIRTUALTRADE", base + "/virtual");
    }

    QTemporaryDir work;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<TFormClient> window;
};

// With nothing stored the default salt is used. The key text is read as hex pairs, so its tenth
// pair "99" gives key[9] = 0x99; a salt containing ';' and a four-digit key are both refused and
// fall back to the defaults.
TEST_F(WebPagesTest, ProtectionFromSettingsWithDefaultsForBadValues)
{
    const QString key = QString::fromLatin1(kAppKey) + QStringLiteral("\\Setup");
    EXPECT_EQ(::web::AddressProtection::fromSettings().salt, QByteArray(::web::kDefaultSalt));
    writeRegisterValue(key, QStringLiteral("WebSalt"), "pepper");
    writeRegisterValue(key, QStringLiteral("WebKey"), "00112233445566778899");
    ::web::AddressProtection p = ::web::AddressProtection::fromSettings();
    EXPECT_EQ(p.salt, "pepper");
    EXPECT_EQ(p.key[9], 0x99);
    writeRegisterValue(key, QStringLiteral("WebSalt"), "a;b");
    writeRegisterValue(key, QStringLiteral("WebKey"), "0011");
    p = ::web::AddressProtection::fromSettings();
    EXPECT_EQ(p.salt, QByteArray(::web::kDefaultSalt));
    EXPECT_EQ(p.key, ::web::kDefaultKey);
}

TEST_F(WebPagesTest, PagesShowByAddressAndLoadOnlyWhenLoggedInAndActive)
{
    // Only the virtual-trading address is set, so of the three web pages only Virtual's tab shows.
    host->addresses.insert("VIRTUALTRADE", "http://127.0.0.1:9/virtual");
    TFormClient& w = open();
    QTabWidget* tabs = w.pageControl();
    EXPECT_FALSE(tabs->isTabVisible(int(Page::Announcement)));
    EXPECT_FALSE(tabs->isTabVisible(int(Page::Basic)));
    EXPECT_TRUE(tabs->isTabVisible(int(Page::Virtual)));
    // F10 on a hidden page does nothing.
    QTest::keyClick(&w, Qt::Key_F10);
    EXPECT_NE(w.activePage(), Page::Basic);

    // Not logged in: the page opens but loads nothing.
    QTest::keyClick(&w, Qt::Key_F11);
    EXPECT_EQ(w.activePage(), Page::Virtual);
    QTest::qWait(20);
    EXPECT_TRUE(w.lastWebAddress(Page::Virtual).isEmpty());
    // Logged in: the address is built.
    host->loggedIn = true;
    // The page was already opened while logged out, so its load is asked for again directly after
    // logging in.
    w.loadWebPage(Page::Virtual);
    EXPECT_TRUE(w.lastWebAddress(Page::Virtual).startsWith("http://127.0.0.1:9/virtual?SID="));
    // A page that is not active loads nothing.
    host->addresses.insert("NEWBASIC", "http://127.0.0.1:9/basic?stock=");
    // updateWebPages re-reads the addresses so Basic gets one, but Basic is not the active page,
    // so loading it records no address.
    w.updateWebPages();
    w.loadWebPage(Page::Basic);
    EXPECT_TRUE(w.lastWebAddress(Page::Basic).isEmpty());
    // The engine is off in this test: the pane says so instead of showing a page.
    EXPECT_FALSE(w.webPane(Page::Virtual)->unavailableMessage().isEmpty());
}

// The announcement address is the configured one followed by the login; opening a page-service
// entry replaces it, and the entry's address stays after leaving the page and coming back.
TEST_F(WebPagesTest, PageServiceEntryReplacesTheAnnouncementAddress)
{
    host->loggedIn = true;
    host->addresses.insert("QV_ANNOUNCEMENT", "http://127.0.0.1:9/announce?ID=");
    host->services = {{"One", "http://127.0.0.1:9/one"}, {"Two", "http://127.0.0.1:9/two"}};
    TFormClient& w = open();
    QTest::keyClick(&w, Qt::Key_F9);
    // QTRY_COMPARE keeps polling because the page loads only after the F9 event has been handled.
    QTRY_COMPARE(w.lastWebAddress(Page::Announcement), QByteArray("http://127.0.0.1:9/announce?ID=demo"));
    w.openPageService("http://127.0.0.1:9/two");
    EXPECT_EQ(w.lastWebAddress(Page::Announcement), QByteArray("http://127.0.0.1:9/two"));
    // Away and back: still the entry's page.
    QTest::keyClick(&w, Qt::Key_Escape);
    QTest::keyClick(&w, Qt::Key_F9);
    QTest::qWait(20);
    EXPECT_EQ(w.lastWebAddress(Page::Announcement), QByteArray("http://127.0.0.1:9/two"));
}

// The page's text once it has loaded.
QString pageText(WebPane* pane)
{
    QString text;
    bool done = false;
    // toPlainText answers through a callback on the event loop, so the wait of up to 10 s is what
    // lets it arrive before the text is returned.
    pane->view()->page()->toPlainText([&](const QString& t) {
        text = t;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    return text;
}

// Runs only where the web engine can start. A demo market with 30 days of history backs a local
// web site, and the window's addresses point at it; the login "u&v" checks that the site receives
// the user name percent-encoded.
TEST_F(WebPagesTest, PagesLoadFromTheDemoServersWebSiteInARealView)
{
    qunsetenv("VQ_NO_WEB_ENGINE");
    QString reason;
    if (!WebPane::engineAvailable(&reason))
        GTEST_SKIP() << reason.toStdString();
    demo::Market::Config c;
    c.historyDays = 30;
    const demo::Market market(c);
    demo::WebSite site(market);
    QString error;
    // base() is read only after start, so the addresses use whatever address the site was started
    // on.
    ASSERT_TRUE(site.start(0, &error)) << error.toStdString();
    pointAt(site.base());
    host->loggedIn = true;
    host->login = "u&v";
    TFormClient& w = open();

    // Virtual trading: the site unscrambles the query it was asked.
    QSignalSpy virtualLoaded(w.webPane(Page::Virtual), &WebPane::loadFinished);
    QTest::keyClick(&w, Qt::Key_F11);
    // wait() returns false if the signal already arrived before it was called, so a non-empty spy
    // also counts as loaded.
    ASSERT_TRUE(virtualLoaded.wait(60000) || !virtualLoaded.isEmpty());
    EXPECT_TRUE(virtualLoaded.first().first().toBool());
    const QString virt = pageText(w.webPane(Page::Virtual));
    EXPECT_TRUE(virt.contains(QStringLiteral("unscrambled query: &R=NORMAL&ID=u%26v"))) << virt.toStdString();

    // Basic data of the current stock: the digest the site checks.
    const STOCK_NAME* s = host->store_.findByKindCode(1, "600000");
    ASSERT_TRUE(s);
    w.showStock(*s);
    QSignalSpy basicLoaded(w.webPane(Page::Basic), &WebPane::loadFinished);
    QTest::keyClick(&w, Qt::Key_F10);
    ASSERT_TRUE(basicLoaded.wait(60000) || !basicLoaded.isEmpty());
    const QString basic = pageText(w.webPane(Page::Basic));
    EXPECT_TRUE(basic.contains(QStringLiteral("digest verified"))) << basic.toStdString();
    EXPECT_TRUE(basic.contains(QStringLiteral("600000")));
    w.grab().save(QDir(work.path()).filePath(QStringLiteral("basic.png")));
}

// pageUrl accepts only http and https addresses with a host and valid syntax; navigate refuses
// anything else before any view is created.
TEST_F(WebPagesTest, OnlyHttpAddressesNavigate)
{
    qunsetenv("VQ_NO_WEB_ENGINE");
    struct Case {
        const char* address;
        bool valid;
    };
    const Case cases[] = {
        {"http://127.0.0.1:9/x", true}, {"https://127.0.0.1/x", true}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false}, {"ftp://127.0.0.1/", false},  {"http:///nohost", false},
        {"http://a b/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebPane::pageUrl(c.address).isValid(), c.valid) << c.address;
    WebPane pane;
    EXPECT_FALSE(pane.navigate("file:///etc/passwd"));
    EXPECT_EQ(pane.view(), nullptr);   // nothing started for it
}

}  // namespace
