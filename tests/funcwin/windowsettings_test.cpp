// The per-window values under W<n>: defaults, the checks on stored values, the write
// order of the display values, the active stock in both modes.

#include "funcwin_fixtures.h"

#include "funcwin/WindowSettings.h"

#include "funcwin/ui/ClientAP.h"

#include "foundation/Register.h"

#include <QTabWidget>

#include <memory>

using funcwin::WindowSettings;

namespace {

// Writes test values straight into a window's W<n> key and reads back the raw stored text, so each
// test can seed what WindowSettings::load will see and check exactly what save wrote.
class WindowSettingsTest : public fixtures::FuncwinTest {
protected:
    // The text goes in unparsed, so the tests can store damaged or out-of-range values that save
    // itself would never write.
    static void put(int window, const char* name, const QByteArray& text)
    {
        C_REGISTER reg(WindowSettings::keyPath(window));
        reg.writeString(QString::fromLatin1(name), text);
    }
    // Returns the raw bytes, so a test can tell a value written as "0" from one that was left out.
    static QByteArray get(int window, const char* name)
    {
        C_REGISTER reg(WindowSettings::keyPath(window), C_REGISTER::Root::LocalMachine, true);
        return reg.readStringBytes(QString::fromLatin1(name));
    }
};

TEST_F(WindowSettingsTest, MissingValuesGiveTheDefaults)
{
    // Nothing is put under W3 before this load, so every field shown comes from the defaults.
    const WindowSettings s = WindowSettings::load(3, true);
    EXPECT_FALSE(s.showCursorPrice || s.showBSInfo || s.showHeadFundus || s.showStorageMark);
    EXPECT_TRUE(s.showAuxBSInfo && s.showDecision && s.showEnergy && s.showBarTrend);
    EXPECT_EQ(s.showTrend, WindowSettings::TrendNavigation);
    EXPECT_EQ(s.firstMinute, 10);
    EXPECT_EQ(s.secondMinute, 20);
    EXPECT_EQ(s.width, 600);
    EXPECT_EQ(s.height, 400);
    EXPECT_EQ(s.left, 0);
    EXPECT_TRUE(s.maximized);
    EXPECT_EQ(s.activeFuncKey, 5);
    EXPECT_EQ(s.transactionHeightPercent, 30);
    EXPECT_TRUE(s.activeStockId.isEmpty());
}

// Each row stores one value and checks the field it lands in: "61" minutes gives the default 10
// while "60" is kept, Width "150" comes back as 200, Height "99999999999" as 16384, and ShowBSInfo
// "2" or ShowDecision "yes" read as off.
TEST_F(WindowSettingsTest, StoredValuesAreCheckedOnTheWayIn)
{
    struct Case {
        const char* name;
        QByteArray stored;
        // Fields of different types are read through this one int getter, so a single expected
        // number covers both ints and bools.
        std::function<int(const WindowSettings&)> field;
        int expected;
    };
    const Case cases[] = {
        {"FirstMinute", "0", [](auto& s) { return s.firstMinute; }, 10},
        {"FirstMinute", "61", [](auto& s) { return s.firstMinute; }, 10},
        {"FirstMinute", "60", [](auto& s) { return s.firstMinute; }, 60},
        {"SecondMinute", "x", [](auto& s) { return s.secondMinute; }, 20},
        {"SecondMinute", "1", [](auto& s) { return s.secondMinute; }, 1},
        {"Width", "150", [](auto& s) { return s.width; }, 200},
        {"Width", "200", [](auto& s) { return s.width; }, 200},
        {"Width", "201", [](auto& s) { return s.width; }, 201},
        {"Height", "-5", [](auto& s) { return s.height; }, 200},
        {"Height", "99999999999", [](auto& s) { return s.height; }, 16384},
        {"ShowTrend", "2", [](auto& s) { return s.showTrend; }, 2},
        {"ShowTrend", "3", [](auto& s) { return s.showTrend; }, 3},
        {"ShowTrend", "4", [](auto& s) { return s.showTrend; }, 0},
        {"ShowTrend", "0", [](auto& s) { return s.showTrend; }, 0},
        {"ShowDecision", "0", [](auto& s) { return int(s.showDecision); }, 0},
        {"ShowDecision", "yes", [](auto& s) { return int(s.showDecision); }, 0},
        {"ShowBSInfo", "1", [](auto& s) { return int(s.showBSInfo); }, 1},
        {"ShowBSInfo", "2", [](auto& s) { return int(s.showBSInfo); }, 0},
        {"StockBarTrendCount", "7", [](auto& s) { return s.stockBarTrendCount; }, 2},
        {"StockEnergyCount", "-3", [](auto& s) { return s.stockEnergyCount; }, 2},
        {"WindowState", "wsNormal", [](auto& s) { return int(s.maximized); }, 0},
        {"WindowState", "wsMaximized", [](auto& s) { return int(s.maximized); }, 1},
        {"ActiveFuncKey", "3", [](auto& s) { return s.activeFuncKey; }, 3},
        {"ActiveFuncKey", "9", [](auto& s) { return s.activeFuncKey; }, 5},
        {"TransactionHeightPercent", "0", [](auto& s) { return s.transactionHeightPercent; }, 30},
        {"TransactionGraphDensityWidth", "250", [](auto& s) { return s.transactionDensity; }, 250},
        {"TransactionGraphDensityWidth", "501", [](auto& s) { return s.transactionDensity; }, 0},
    };
    int window = 0;
    for (const Case& c : cases) {
        // Windows cycle 1, 2, 3, 4, 0, so neighbouring rows use different keys.
        window = (window + 1) % 5;
        put(window, c.name, c.stored);
        const WindowSettings s = WindowSettings::load(window, true);
        // On failure the message names the value and its stored text, because several rows share a
        // name.
        EXPECT_EQ(c.field(s), c.expected) << c.name << "=" << c.stored.constData();
        // Clean for the next case of the same window.
        C_REGISTER(QString::fromLatin1(kAppKey)).deleteSubKey(QStringLiteral("W%1").arg(window));
    }
}

TEST_F(WindowSettingsTest, WrittenAndReadBack)
{
    WindowSettings s;
    s.showCursorPrice = true;
    s.showAuxBSInfo = false;
    s.showTrend = WindowSettings::TrendBoth;
    s.showEnergy = false;
    s.stockBarTrendCount = 3;   // saved modulo 2
    s.stockEnergyCount = 4;
    s.firstMinute = 5;
    s.secondMinute = 60;
    s.left = 12;
    s.top = 34;
    s.width = 640;
    s.height = 480;
    s.maximized = false;
    s.activeFuncKey = 3;
    s.transactionHeightPercent = 45;
    s.transactionDensity = 120;
    s.transactionShowMode = 2;
    // With the third argument true the bounds are written; the second save below passes false and
    // leaves Width at 640.
    ASSERT_TRUE(s.save(1, true, true));

    const WindowSettings r = WindowSettings::load(1, true);
    EXPECT_TRUE(r.showCursorPrice);
    EXPECT_FALSE(r.showAuxBSInfo);
    EXPECT_FALSE(r.showEnergy);
    // showDecision was never set, so its default of true survives the round trip.
    EXPECT_TRUE(r.showDecision);
    EXPECT_EQ(r.showTrend, WindowSettings::TrendBoth);
    // The count of 3 comes back as 1.
    EXPECT_EQ(r.stockBarTrendCount, 1);
    EXPECT_EQ(r.stockEnergyCount, 4);
    EXPECT_EQ(r.firstMinute, 5);
    EXPECT_EQ(r.secondMinute, 60);
    EXPECT_EQ(QRect(r.left, r.top, r.width, r.height), QRect(12, 34, 640, 480));
    EXPECT_FALSE(r.maximized);
    EXPECT_EQ(r.activeFuncKey, 3);
    EXPECT_EQ(r.transactionHeightPercent, 45);
    EXPECT_EQ(r.transactionDensity, 120);
    EXPECT_EQ(r.transactionShowMode, 2);
    // Off values are written as "0", not left out.
    EXPECT_EQ(get(1, "ShowAuxBSInfo"), "0");
    // TrendBoth is stored as the text "3".
    EXPECT_EQ(get(1, "ShowTrend"), "3");

    // A window on another monitor keeps no bounds; a page without an index writes none.
    WindowSettings t;
    t.width = 900;
    // An index of -1 writes no ActiveFuncKey, so the 3 from the first save remains.
    t.activeFuncKey = -1;
    ASSERT_TRUE(t.save(1, true, false));
    EXPECT_EQ(get(1, "Width"), "640");
    EXPECT_EQ(get(1, "ActiveFuncKey"), "3");
}

TEST_F(WindowSettingsTest, ActiveStockByModeLooksUpTheDirectory)
{
    MarketStore store;
    fixtures::loadSmallDirectory(store);
    // The second directory entry is used, so a lookup that always returns the first entry would
    // fail.
    const STOCK_NAME& second = store.entries()[1];

    WindowSettings china;
    china.activeStockId = WindowSettings::activeStockText(second, true);
    EXPECT_EQ(china.activeStockId, QByteArray::number(second.kind) + "," + QByteArray(second.code));
    ASSERT_TRUE(china.save(0, true, false));
    // Zero-initialised so that the key compared below can only come from a successful lookup.
    STOCK_NAME found{};
    // The China-mode text "kind,code" is saved, reloaded and resolved back to the same entry.
    ASSERT_TRUE(WindowSettings::load(0, true).resolveActiveStock(store, true, &found));
    EXPECT_STREQ(found.key, second.key);

    // A China-mode value without a comma is a key.
    WindowSettings byKey;
    byKey.activeStockId = QByteArray(second.key);
    EXPECT_TRUE(byKey.resolveActiveStock(store, true, &found));
    // Taiwan mode keeps the key under its own name.
    WindowSettings taiwan;
    taiwan.activeStockId = WindowSettings::activeStockText(second, false);
    EXPECT_EQ(taiwan.activeStockId, QByteArray(second.key));
    // The Taiwan-mode text is the bare key, and get below sees it unchanged under ActiveStockID.
    ASSERT_TRUE(taiwan.save(0, false, false));
    EXPECT_EQ(get(0, "ActiveStockID"), QByteArray(second.key));
    // Unknown or damaged values find nothing.
    for (const QByteArray& bad : {QByteArray("9,600000"), QByteArray(",,,"), QByteArray("x,"), QByteArray(300, 'A')}) {
        WindowSettings b;
        b.activeStockId = bad;
        // Each bad value must fail the lookup; the message prints it, because the loop gives no
        // case names.
        EXPECT_FALSE(b.resolveActiveStock(store, true, &found)) << bad.constData();
    }
}

// The window reads its values when the frame opens it and writes them when it closes.
TEST_F(WindowSettingsTest, AWindowReopensOnThePageItClosedOnWithItsMinutes)
{
    // The host works in a temporary directory that is removed when the test ends.
    QTemporaryDir work;
    fixtures::FakeHost host(work.path());
    fixtures::loadSmallDirectory(host.store_);
    // Both stored minutes are out of range, so the window falls back to 10 and 20, which the F3
    // and F4 requests carry as pageTag below.
    put(1, "FirstMinute", "61");
    put(1, "SecondMinute", "0");
    // Each open builds a fresh window for W1 and waits up to 3000 ms for its first page to start.
    auto open = [&] {
        auto w = std::make_unique<TFormClient>(host, 1);
        // The spy is attached before show, so a pageActivated emitted during show is not missed.
        QSignalSpy started(w.get(), &TFormClient::pageActivated);
        w->loadSettings(true);
        w->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 3000));
        return w;
    };

    auto w = open();
    // With no ActiveFuncKey stored yet, the first open starts on the quote page.
    EXPECT_EQ(w->activePage(), funcwin::Page::Quote);
    // Cleared so that only the requests from the key presses below are counted.
    host.sent.clear();
    QTest::keyClick(w->pageControl(), Qt::Key_F3);
    // The day's trades, the minute bars, then the small trend chart of the stock (once).
    ASSERT_EQ(host.sentKinds(), (QList<int>{15, 1, 9}));
    // The minute-bar request uses 10, the default, because the stored 61 was rejected.
    EXPECT_EQ(host.sent[1].pageTag, 10);
    QTest::keyClick(w->pageControl(), Qt::Key_F4);
    ASSERT_EQ(host.sentKinds(), (QList<int>{15, 1, 9, 2}));
    // The second minute's request uses 20, the default, in place of the stored 0.
    EXPECT_EQ(host.sent[3].pageTag, 20);
    // The key is copied before the window is destroyed, for the comparison after reopening.
    const QByteArray stock(w->currentStock().key);
    QTest::keyClick(w->pageControl(), Qt::Key_F6);
    ASSERT_EQ(w->activePage(), funcwin::Page::Message);
    w->close();
    // Destroying the window after close must leave its settings in the store for the next open.
    w.reset();
    // The message page is stored as ActiveFuncKey "3".
    EXPECT_EQ(get(1, "ActiveFuncKey"), "3");

    host.sent.clear();
    w = open();
    EXPECT_EQ(w->activePage(), funcwin::Page::Message);
    EXPECT_EQ(QByteArray(w->currentStock().key), stock);
    // The message page asks for the stock the window was closed on (and the small trend
    // chart for it).
    const QList<int> kinds = host.sentKinds();
    // Guards the mid and the index below when fewer than two requests were sent.
    ASSERT_GE(kinds.size(), 2);
    EXPECT_EQ(kinds.mid(kinds.size() - 2), (QList<int>{3, 9}));
    // The request before the last one is the message page's, and it names the stock the window
    // closed on.
    EXPECT_EQ(host.sent[kinds.size() - 2].text, stock);
}

}  // namespace
