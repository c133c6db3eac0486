// The function window with a host that records what it asks of the frame: the quote
// page's requests, the page change from the quote page, quote rows that open the tick
// page, the stock picker, routing of server data in the window, window messages and
// closing.

#include "funcwin_fixtures.h"
#include "page_payloads.h"
#include "user_input.h"

#include "funcwin/QuoteTable.h"
#include "funcwin/WindowSettings.h"
#include "funcwin/ui/ClientAP.h"
#include "funcwin/ui/QuoteGrid.h"

#include "backtest/Trading.h"
#include "backtest/TradingFile.h"
#include "backtest/ui/TradingPage.h"
#include "charts/DailyChart.h"
#include "charts/DayDataFile.h"
#include "charts/MinuteChart.h"
#include "charts/TickChart.h"
#include "charts/ui/ChartView.h"
#include "funcwin/ui/ClientLightning.h"
#include "trades/ui/LightningPanel.h"
#include "trades/ui/AP_DecisionSetup.h"


#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QTabWidget>
#include <QToolBar>

#include <memory>

using funcwin::Page;
using fixtures::FakeHost;
using payloads::dailyHistory;
using payloads::minuteHistory;
using payloads::tickList;
using payloads::tradeList;

namespace {

class ClientTest : public fixtures::FuncwinTest {
protected:
    void SetUp() override
    {
        FuncwinTest::SetUp();
        ASSERT_TRUE(work.isValid());
        host = std::make_unique<FakeHost>(work.path());
        fixtures::loadSmallDirectory(host->store_);
        ASSERT_TRUE(host->store_.directoryLoaded());
    }
    void TearDown() override
    {
        window.reset();
        host.reset();
        FuncwinTest::TearDown();
    }

    // A window as the frame opens it, shown and through its first-show steps.
    TFormClient& open(int number = 2)
    {
        window = std::make_unique<TFormClient>(*host, number);
        QSignalSpy started(window.get(), &TFormClient::pageActivated);
        window->loadSettings(false);
        window->resize(900, 600);
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 3000));
        QTest::qWait(20);
        return *window;
    }

    QByteArray rowKey(int row) const { return QByteArray(window->quoteTable().row(row)->stock.key); }

    const FakeHost::Sent* lastOfKind(int kind) const
    {
        for (auto it = host->sent.crbegin(); it != host->sent.crend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }

    QTemporaryDir work;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<TFormClient> window;
};

TEST_F(ClientTest, QuotePageAsksForItsVisibleRowsThenF5ShowsTheSelectedRowsDailyChart)
{
    TFormClient& w = open();
    ASSERT_EQ(w.activePage(), Page::Quote);
    ASSERT_EQ(w.stockList().size(), 40u);
    // The quote request carries exactly the rows the grid shows, with the window's tag.
    const FakeHost::Sent* quotes = lastOfKind(5);
    ASSERT_NE(quotes, nullptr);
    EXPECT_FALSE(quotes->forStock);
    EXPECT_EQ(quotes->tag, 2);
    EXPECT_EQ(quotes->text, w.quoteTable().visibleCodeList());
    EXPECT_TRUE(quotes->text.startsWith(rowKey(0) + ';'));
    EXPECT_TRUE(w.requestPending());

    w.quoteGrid()->setCurrentRow(3);
    host->sent.clear();
    QTest::keyClick(w.quoteGrid(), Qt::Key_F5);
    EXPECT_EQ(w.activePage(), Page::Day);
    EXPECT_EQ(QByteArray(w.currentStock().key), rowKey(3));
    // The day's trades for the lightning panel, the daily bars, then the small trend chart of the new stock.
    ASSERT_EQ(host->sentKinds(), (QList<int>{15, 0, 9}));
    EXPECT_TRUE(host->sent[1].forStock);
    EXPECT_EQ(host->sent[1].text, rowKey(3));
    EXPECT_TRUE(w.windowTitle().contains(QString::fromLatin1(w.currentStock().code)));
    EXPECT_TRUE(w.windowTitle().endsWith(QString::fromUtf8("(股市有风险,下单要慎重)")));

    // Esc goes back to the quote page; F8 has no page index and keeps the stock.
    QTest::keyClick(w.pageControl(), Qt::Key_Escape);
    EXPECT_EQ(w.activePage(), Page::Quote);
    host->sent.clear();
    QTest::keyClick(w.quoteGrid(), Qt::Key_F8);
    EXPECT_EQ(w.activePage(), Page::Trading);
    EXPECT_EQ(host->sentKinds(), QList<int>{0});
}


TEST_F(ClientTest, DayPageDrawsTheHistoryOfItsStockAndAsksForOlderBarsAtTheStart)
{
    TFormClient& w = open();
    w.quoteGrid()->setCurrentRow(3);
    QTest::keyClick(w.quoteGrid(), Qt::Key_F5);
    ASSERT_EQ(w.activePage(), Page::Day);
    const QByteArray key = rowKey(3);

    // Another stock's history is not this chart's; the page's own is drawn.
    const QByteArray other = dailyHistory(rowKey(4), 30);
    w.onServerData(WindowData::Page, 0, other);
    EXPECT_TRUE(w.dayChart().data().bars.empty());
    const QByteArray own = dailyHistory(key, 30);
    w.onServerData(WindowData::Page, 0, own);
    ASSERT_EQ(w.dayChart().data().bars.size(), 30u);
    QTest::qWait(50);
    const QImage& image = w.dayChart().image();
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 100);
    // Every bar has its slot on the chart.
    EXPECT_EQ(w.dayChart().barSlots().size(), 30u);

    // Home puts the cursor on the first bar; Left there asks for the bars before it.
    host->sent.clear();
    QTest::keyClick(w.dayChartSlot(), Qt::Key_Home);
    QTest::keyClick(w.dayChartSlot(), Qt::Key_Left);
    const FakeHost::Sent* older = lastOfKind(11);
    ASSERT_NE(older, nullptr);
    EXPECT_FALSE(older->forStock);
    EXPECT_EQ(older->tag, 2);
    EXPECT_EQ(older->text, "1," + QByteArray(w.currentStock().code) + ",1704067200");

    // Back on the quote page, day payloads are dropped.
    QTest::keyClick(w.pageControl(), Qt::Key_Escape);
    const QByteArray again = dailyHistory(key, 12);
    w.onServerData(WindowData::Page, 0, again);
    EXPECT_EQ(w.dayChart().data().bars.size(), 30u);
}



TEST_F(ClientTest, MinuteAndTickPagesAskForTheirStockAndDrawItsData)
{
    TFormClient& w = open();
    w.quoteGrid()->setCurrentRow(3);
    host->sent.clear();
    QTest::keyClick(w.quoteGrid(), Qt::Key_F3);
    ASSERT_EQ(w.activePage(), Page::Minute1);
    const QByteArray key = rowKey(3);
    const int period = w.settings().firstMinute;
    // The minute bars with the page's period, then the small trend chart of the stock.
    ASSERT_EQ(host->sentKinds(), (QList<int>{15, 1, 9}));
    EXPECT_EQ(host->sent[1].text, key);
    EXPECT_EQ(host->sent[1].pageTag, period);
    EXPECT_EQ(w.minuteChart(0).period(), period);

    // Another period or stock is not this chart's; its own history and strength are.
    w.onServerData(WindowData::Page, 1, minuteHistory(key, period + 1, 30));
    w.onServerData(WindowData::Page, 1, minuteHistory(rowKey(4), period, 30));
    EXPECT_TRUE(w.minuteChart(0).data().bars.empty());
    w.onServerData(WindowData::Page, 1, minuteHistory(key, period, 70));
    ASSERT_EQ(w.minuteChart(0).data().count(), 70);
    EXPECT_EQ(w.minuteChart(0).first(), 9);
    EXPECT_TRUE(w.minuteChart(1).data().bars.empty());   // kind 1 is the first page's
    QByteArray strength = key + ';' + QByteArray::number(period) + ';';
    const std::uint16_t n = 2;
    strength.append(reinterpret_cast<const char*>(&n), 2);
    strength += "a,1,2,3,b,4,5,6;";
    w.onServerData(WindowData::MinuteStrength1, 0, strength);
    EXPECT_DOUBLE_EQ(w.minuteChart(0).data().bars[1].storageDirection, 6);
    QTest::qWait(30);
    EXPECT_EQ(w.minuteChart(0).barSlots().size(), 61u);

    // F7: the tick page asks for the stock; no new small trend request for the same stock.
    host->sent.clear();
    QTest::keyClick(w.pageControl(), Qt::Key_F7);
    ASSERT_EQ(w.activePage(), Page::Tick);
    ASSERT_EQ(host->sentKinds(), QList<int>{4});
    w.onServerData(WindowData::Page, 4, tickList(key, 30));
    EXPECT_EQ(w.tickChart().series().slotCount(), 241);
    // Drawn once the pass over the server's messages is done.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.tickChart().scaleOf().valid; }, 2000));
    // Minute data while the tick page is active is dropped.
    w.onServerData(WindowData::Page, 1, minuteHistory(key, period, 20));
    EXPECT_EQ(w.minuteChart(0).data().count(), 70);
}

TEST_F(ClientTest, TheSmallTrendChartFollowsTheCurrentStock)
{
    TFormClient& w = open();
    w.quoteGrid()->setCurrentRow(3);
    QTest::keyClick(w.quoteGrid(), Qt::Key_F7);
    ASSERT_EQ(w.activePage(), Page::Tick);
    EXPECT_EQ(w.smallTrendChart().series().key(), rowKey(3));
    // Its data: this window's number only; the stock above, the index below.
    const QByteArray up = "2;1;" + tickList(rowKey(3), 40);
    w.onServerData(WindowData::Page, 9, "3;1;" + tickList(rowKey(3), 40));
    EXPECT_EQ(w.smallTrendChart().series().slotCount(), 0);
    w.onServerData(WindowData::Page, 9, up);
    EXPECT_EQ(w.smallTrendChart().series().slotCount(), 241);
    w.onServerData(WindowData::Page, 9, "2;0;" + tickList(rowKey(0), 40));
    EXPECT_EQ(w.smallTrendChart().lower().key(), rowKey(0));
    QTest::qWait(30);
    EXPECT_TRUE(w.smallTrendChart().scaleOf(0).valid);
    EXPECT_TRUE(w.smallTrendChart().scaleOf(1).valid);

    // Another stock: the chart empties, shows it and asks for it once.
    host->sent.clear();
    w.chooseStock(w.stockList()[6]);
    EXPECT_EQ(w.smallTrendChart().series().key(), rowKey(6));
    EXPECT_EQ(w.smallTrendChart().series().slotCount(), 0);
    EXPECT_EQ(host->sentKinds(), (QList<int>{15, 4, 9}));
    host->sent.clear();
    w.chooseStock(w.stockList()[6]);
    EXPECT_EQ(host->sentKinds(), QList<int>{4});
}

TEST_F(ClientTest, TradingPageAndDayPageBothSurviveAnOfflineReplayOfOneStock)
{
    host->saveData = true;
    TFormClient& w = open();
    w.quoteGrid()->setCurrentRow(3);
    const QByteArray key = rowKey(3);
    const QByteArray values = key + ",1234,56;";

    // F8: the history waits for its fill; the decision values fill and save.
    QTest::keyClick(w.quoteGrid(), Qt::Key_F8);
    ASSERT_EQ(w.activePage(), Page::Trading);
    const C_K_TRADING& t = w.tradingRecord();
    w.onServerData(WindowData::Page, 0, dailyHistory(rowKey(4), 30));   // another stock's
    w.onServerData(WindowData::Page, 0, dailyHistory(key, 30));
    EXPECT_EQ(t.data().count(), 30);
    EXPECT_FALSE(t.dataReady());
    w.onServerData(WindowData::BackTest, 0, values);
    ASSERT_TRUE(t.dataReady());
    EXPECT_EQ(t.rowCount(), 30);
    EXPECT_EQ(t.valueA(), 1234);
    EXPECT_TRUE(t.record().simulated);
    EXPECT_TRUE(w.tradingPage()->stockLabel()->text().contains(QString::fromLatin1(w.currentStock().code)));
    // Newest first: bar 5 (close 10.50, decision 10.40) is row 24, priced with 2 decimals.
    EXPECT_EQ(t.cell(30 - 1 - 5, C_K_TRADING::Decision).text, QStringLiteral("   10.40"));
    // Another stock: its own (still empty) page at once, and its bars are asked for.
    const STOCK_NAME shown = w.currentStock();
    host->sent.clear();
    w.chooseStock(host->store_.entries()[9]);
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_TRUE(w.tradingPage()->stockLabel()->text().contains(QString::fromLatin1(host->store_.entries()[9].code)));
    ASSERT_EQ(host->sentKinds(), (QList<int>{0, 9}));   // and the small trend chart
    EXPECT_EQ(host->sent[0].text, QByteArray(host->store_.entries()[9].key));
    w.chooseStock(shown);

    // F5 on the same stock: the day chart saves its own file.
    QTest::keyClick(w.pageControl(), Qt::Key_F5);
    ASSERT_EQ(w.activePage(), Page::Day);
    w.onServerData(WindowData::Page, 0, dailyHistory(key, 24));
    w.onServerData(WindowData::BackTest, 0, values);
    ASSERT_EQ(w.dayChart().data().bars.size(), 24u);
    const QString dayPath = daydata::dayFilePath(work.path(), key);
    const QString tradingPath = trading::tradingFilePath(work.path(), key);
    EXPECT_TRUE(QFile::exists(dayPath));
    EXPECT_TRUE(QFile::exists(tradingPath));
    window.reset();

    // Offline: each page reads its own file of the stock.
    host->offline = true;
    TFormClient& off = open();
    off.quoteGrid()->setCurrentRow(3);
    QTest::keyClick(off.quoteGrid(), Qt::Key_F8);
    ASSERT_EQ(off.activePage(), Page::Trading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return off.tradingRecord().rowCount() == 30; }, 3000));
    EXPECT_EQ(off.tradingRecord().valueA(), 1234);
    EXPECT_TRUE(off.tradingRecord().record().simulated);
    QTest::keyClick(off.pageControl(), Qt::Key_F5);
    ASSERT_EQ(off.activePage(), Page::Day);
    ASSERT_TRUE(QTest::qWaitFor([&] { return off.dayChart().data().bars.size() == 24u; }, 3000));
    QTest::keyClick(off.pageControl(), Qt::Key_F8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return off.tradingRecord().rowCount() == 30; }, 3000));
    // A stock chosen in the name list (double-click) or stepped to (PageDown / PageUp on
    // the page control) shows its own file, or nothing when it has none.
    QTest::keyClick(off.pageControl(), Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return off.dayChart().data().bars.size() == 24u; }, 3000));
    QListWidget* names = off.nameList();
    ASSERT_TRUE(names->isVisible());
    const auto doubleClickRow = [&](int row) {
        const QPoint at = names->visualItemRect(names->item(row)).center();
        QTest::mouseClick(names->viewport(), Qt::LeftButton, {}, at);   // a double-click's first press
        QTest::mouseDClick(names->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClickRow(4);
    ASSERT_EQ(QByteArray(off.currentStock().key), rowKey(4));
    EXPECT_TRUE(off.dayChart().data().bars.empty());
    doubleClickRow(3);
    ASSERT_EQ(QByteArray(off.currentStock().key), key);
    EXPECT_EQ(off.dayChart().data().bars.size(), 24u);
    // PageDown and PageUp, pressed where the keyboard is after F5 (the page tabs).
    QApplication::setActiveWindow(&off);
    ASSERT_TRUE(userinput::typeKey(Qt::Key_F5));
    QTest::qWait(20);
    ASSERT_TRUE(userinput::typeKey(Qt::Key_PageDown));
    ASSERT_EQ(QByteArray(off.currentStock().key), rowKey(4));
    EXPECT_TRUE(off.dayChart().data().bars.empty());
    ASSERT_TRUE(userinput::typeKey(Qt::Key_PageUp));
    ASSERT_EQ(QByteArray(off.currentStock().key), key);
    EXPECT_EQ(off.dayChart().data().bars.size(), 24u);
    // Offline viewing writes nothing.
    EXPECT_EQ(QFileInfo(tradingPath).size(), 20 + 30 * 280);
    EXPECT_EQ(QFileInfo(dayPath).size(), 20 + 24 * 280);
}

TEST_F(ClientTest, RowsThatBecomeVisibleAfterAResizeAreAskedFor)
{
    TFormClient& w = open();
    std::vector<STOCK_NAME> list(host->store_.entries(), host->store_.entries() + 40);
    w.resize(900, 220);
    QTest::qWait(20);
    w.setStockList(list);
    QTest::qWait(20);
    ASSERT_NE(lastOfKind(5), nullptr);
    const int before = int(lastOfKind(5)->text.count(';'));
    host->sent.clear();
    w.resize(900, 700);
    QTest::qWait(50);
    const FakeHost::Sent* grown = lastOfKind(5);
    ASSERT_NE(grown, nullptr) << "no request after the window grew";
    EXPECT_GT(int(grown->text.count(';')), before);
}

TEST_F(ClientTest, SpaceTogglesThePercentDisplayForEveryWindow)
{
    TFormClient& w = open();
    ASSERT_FALSE(host->quoteDisplay().percentDisplay());
    QTest::keyClick(w.quoteGrid(), Qt::Key_Space);
    EXPECT_TRUE(host->quoteDisplay().percentDisplay());
    QTest::keyClick(w.pageControl(), Qt::Key_Space);
    EXPECT_FALSE(host->quoteDisplay().percentDisplay());
}

TEST_F(ClientTest, DoubleClickOnAQuoteRowOpensTheTickPageForIt)
{
    TFormClient& w = open();
    const QRect cell = w.quoteGrid()->cellRect(1, 2);
    ASSERT_TRUE(cell.isValid());
    host->sent.clear();
    QTest::mouseDClick(w.quoteGrid(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(w.activePage(), Page::Tick);
    EXPECT_EQ(QByteArray(w.currentStock().key), rowKey(2));
    const FakeHost::Sent* ticks = lastOfKind(4);
    ASSERT_NE(ticks, nullptr);
    EXPECT_TRUE(ticks->forStock);
    EXPECT_EQ(ticks->text, rowKey(2));
}

TEST_F(ClientTest, StockPickerOnTheQuotePageKeepsThePickedStock)
{
    TFormClient& w = open();
    w.quoteGrid()->setCurrentRow(1);
    const STOCK_NAME picked = host->store_.entries()[7];
    host->sent.clear();
    w.showStock(picked);
    EXPECT_EQ(w.activePage(), Page::Tick);
    EXPECT_STREQ(w.currentStock().key, picked.key);
    ASSERT_NE(lastOfKind(4), nullptr);
    EXPECT_EQ(lastOfKind(4)->text, QByteArray(picked.key));

    // A record whose first byte is 0 is a list command, not a stock.
    STOCK_NAME command{};
    std::strcpy(command.code, "12");
    w.showStock(command);
    EXPECT_STREQ(w.currentStock().key, picked.key);
}

TEST_F(ClientTest, ServerDataReachesTheQuoteTableOnlyOnTheQuotePage)
{
    TFormClient& w = open();
    ASSERT_EQ(host->sinks.size(), 1);
    // key, decimals, open, high, low, price: the rest missing keeps what was there.
    const QByteArray row1 = rowKey(1) + ",2,10.00,10.50,9.80,10.20;";
    host->deliver(WindowData::Page, 5, row1);
    EXPECT_FALSE(w.requestPending());
    EXPECT_DOUBLE_EQ(w.quoteTable().row(1)->value(quotecol::Price), 10.20);

    QTest::keyClick(w.quoteGrid(), Qt::Key_F6);
    ASSERT_EQ(w.activePage(), Page::Message);
    host->deliver(WindowData::Page, 5, rowKey(1) + ",2,10.00,10.50,9.80,11.00;");
    EXPECT_DOUBLE_EQ(w.quoteTable().row(1)->value(quotecol::Price), 10.20);
    // Payloads of no page, empty and odd ones are dropped without harm.
    host->deliver(WindowData::Page, 12, QByteArray(1, '\x01') + "E1,A600001,B2,N1100");
    host->deliver(WindowData::Page, 12, QByteArray());
    host->deliver(WindowData::Page, 10, QByteArray(1, '\x0a'));
    host->deliver(WindowData::MinuteStrength2, 0, "x");
    EXPECT_DOUBLE_EQ(w.quoteTable().row(1)->value(quotecol::Price), 10.20);

    // Back on the quote page the rows whose data was dropped are asked for again, once.
    host->sent.clear();
    QTest::keyClick(w.pageControl(), Qt::Key_Escape);
    ASSERT_EQ(w.activePage(), Page::Quote);
    QTest::qWait(20);
    EXPECT_EQ(host->sentKinds(), QList<int>{5});
    ASSERT_NE(lastOfKind(5), nullptr);
    EXPECT_EQ(lastOfKind(5)->text, w.quoteTable().visibleCodeList());
    host->deliver(WindowData::Page, 5, rowKey(1) + ",2,10.00,10.50,9.80,11.00;");
    EXPECT_DOUBLE_EQ(w.quoteTable().row(1)->value(quotecol::Price), 11.00);
    // Nothing was missed this time: another round trip asks for nothing.
    QTest::keyClick(w.quoteGrid(), Qt::Key_F6);
    host->sent.clear();
    QTest::keyClick(w.pageControl(), Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_TRUE(host->sentKinds().isEmpty()) << host->sentKinds().size();
}

// A window that reopens on the day page asks for its quote rows first (its list comes
// before the page); the answer is dropped on the day page, so the quote page asks again
// when the user brings it up.
TEST_F(ClientTest, AWindowReopenedOnTheDayPageAsksForItsQuoteRowsWhenTheQuotePageShows)
{
    funcwin::WindowSettings saved;
    saved.activeFuncKey = funcwin::pageInfo(Page::Day).pageIndex;
    saved.activeStockId = funcwin::WindowSettings::activeStockText(host->store_.entries()[2], true);
    ASSERT_TRUE(saved.save(2, true, false));
    TFormClient& w = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.activePage() == Page::Day; }, 3000));
    const FakeHost::Sent* first = lastOfKind(5);
    ASSERT_NE(first, nullptr);
    const QByteArray asked = first->text;
    host->deliver(WindowData::Page, 5, rowKey(0) + ",2,10.00,10.50,9.80,10.20;");
    EXPECT_EQ(w.quoteTable().row(0)->value(quotecol::Price), 0.0);
    host->sent.clear();
    // F2, as a user presses it on the day page (the window active, its focus where it is).
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(userinput::typeKey(Qt::Key_F2));
    ASSERT_EQ(w.activePage(), Page::Quote);
    QTest::qWait(20);
    ASSERT_EQ(host->sentKinds(), QList<int>{5});
    EXPECT_EQ(host->sent[0].text, asked);
    host->deliver(WindowData::Page, 5, rowKey(0) + ",2,10.00,10.50,9.80,10.20;");
    EXPECT_DOUBLE_EQ(w.quoteTable().row(0)->value(quotecol::Price), 10.20);

    // A new login while the day page shows: the new server knows none of the quote rows,
    // so the quote page asks for them again when it shows.
    ASSERT_TRUE(userinput::typeKey(Qt::Key_F5));
    ASSERT_EQ(w.activePage(), Page::Day);
    w.requestActivePageAgain();
    host->sent.clear();
    ASSERT_TRUE(userinput::typeKey(Qt::Key_F2));
    QTest::qWait(20);
    EXPECT_EQ(host->sentKinds(), QList<int>{5});
}

TEST_F(ClientTest, FrameCallsForBarsListsAndPages)
{
    TFormClient& w = open();
    // Tool bar hidden, tab row down to one pixel; then both back.
    w.setToolBarVisible(false);
    w.setTabsVisible(false);
    QTest::qWait(20);
    EXPECT_FALSE(w.toolBar()->isVisible());
    EXPECT_LE(w.tabBar()->height(), 1);
    w.setToolBarVisible(true);
    w.setTabsVisible(true);
    QTest::qWait(20);
    EXPECT_TRUE(w.toolBar()->isVisible());
    EXPECT_GT(w.tabBar()->height(), 10);

    // A new list; the quote page asks for its rows at once.
    std::vector<STOCK_NAME> list(host->store_.entries() + 30, host->store_.entries() + 35);
    host->sent.clear();
    w.setStockList(list);
    EXPECT_EQ(w.stockList().size(), 5u);
    EXPECT_EQ(w.quoteTable().rowCount(), 5);
    ASSERT_NE(lastOfKind(5), nullptr);
    EXPECT_TRUE(lastOfKind(5)->text.startsWith(QByteArray(list[0].key) + ';'));

    // A page the window does not offer falls back to the quote page.
    w.selectPage(Page::Tick);
    EXPECT_EQ(w.activePage(), Page::Tick);
    w.pageControl()->setTabVisible(int(Page::Virtual), false);
    w.selectPage(Page::Virtual);
    EXPECT_EQ(w.activePage(), Page::Quote);
    w.selectPage(Page(77));
    EXPECT_EQ(w.activePage(), Page::Quote);
    // An empty list keeps the one there is.
    w.setStockList({});
    EXPECT_EQ(w.stockList().size(), 5u);
}

TEST_F(ClientTest, OnlyTheFirstCloseQueryClosesAndTheServerIsTold)
{
    host->saveData = true;
    TFormClient& w = open(3);
    QSignalSpy closing(&w, &TFormClient::closing);
    QCloseEvent first;
    QCoreApplication::sendEvent(&w, &first);
    EXPECT_TRUE(first.isAccepted());
    EXPECT_TRUE(w.isClosing());
    QCloseEvent second;
    QCoreApplication::sendEvent(&w, &second);
    EXPECT_EQ(closing.count(), 1);
    EXPECT_EQ(host->clearContents, QList<int>{3});
    EXPECT_TRUE(host->sinks.isEmpty());
    // Data saving on: the quote window list file is written.
    EXPECT_TRUE(QFile::exists(w.quoteTable().windowListPath(work.path())));
}

TEST_F(ClientTest, KeysAndRequestsWaitForTheDirectory)
{
    host->store_.clearDirectory();
    TFormClient& w = open();
    QTest::keyClick(w.pageControl(), Qt::Key_F5);
    EXPECT_EQ(w.activePage(), Page::Quote);
    EXPECT_TRUE(host->sent.isEmpty());
}

}  // namespace


TEST_F(ClientTest, TheLightningPanelShowsTheTradesOfTheTickPagesStock)
{
    TFormClient& w = open();
    w.quoteGrid()->setCurrentRow(3);
    host->sent.clear();
    QTest::keyClick(w.quoteGrid(), Qt::Key_F7);
    ASSERT_EQ(w.activePage(), Page::Tick);
    const QByteArray code(w.currentStock().code);
    ASSERT_FALSE(host->sent.isEmpty());
    EXPECT_EQ(host->sent[0].kind, 15);
    EXPECT_EQ(host->sent[0].text, "1;1;" + code + ";-1;500;");
    LightningPanel* panel = w.lightning()->panel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 2000));
    EXPECT_EQ(panel->parentWidget(), w.lightning()->splitter(Page::Tick));
    // Another stock's trades are not this panel's; its own fill both grids.
    host->deliver(WindowData::Page, 14, tradeList("600999", 50));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->transactionGrid()->model()->rowCount(), 0);
    host->deliver(WindowData::Page, 14, tradeList(code, 400));
    // The grids follow once the pass over the server's messages is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->transactionGrid()->model()->rowCount() == 400; }, 2000));
    EXPECT_GT(panel->tradesGrid()->model()->rowCount(), 0);
    EXPECT_EQ(panel->transactionGrid()->currentIndex().row(), 399);
    // The density buttons and the wheel over the chart change the stored density.
    panel->button(QStringLiteral("SpeedButtonZoomInLimit"))->click();
    EXPECT_EQ(w.settings().transactionDensity, 500);
    w.lightning()->list().setPointerOver(true);
    QWheelEvent wheel(QPointF(20, 20), panel->view()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(panel->view(), &wheel);
    EXPECT_EQ(w.settings().transactionDensity, 400);
    // The wizard opens the set-up dialog on the stock's stored set-up; a run from the
    // dialog drives the chart; closing it reloads the stored one.
    panel->button(QStringLiteral("SpeedButtonWizard"))->click();
    TFormDecisionSetup* d = w.lightning()->dialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->isVisible());
    EXPECT_TRUE(d->windowTitle().startsWith(QString::fromLatin1(code)));
    d->moduleBar()->setValue(12);
    EXPECT_EQ(int(w.lightning()->decisionRecord().module), 12);
    EXPECT_TRUE(w.lightning()->list().resultText().startsWith("n12,"));
    d->button(QStringLiteral("ButtonSave"))->click();
    d->moduleBar()->setValue(30);
    d->close();
    EXPECT_EQ(int(w.lightning()->decisionRecord().module), 12);
    EXPECT_TRUE(w.lightning()->list().resultText().startsWith("n12,"));
}

TEST_F(ClientTest, AutomaticOrderNoticesFollowThePopupSwitch)
{
    // "WarningShow" is "1" when the user switched the pop-up window off.
    EXPECT_TRUE(ClientLightning::popupNoticesOn());   // nothing stored: on
    C_REGISTER setup(QString::fromLatin1(kAppKey) + QStringLiteral("\\Setup"));
    ASSERT_TRUE(setup.writeString(QStringLiteral("WarningShow"), "0"));
    EXPECT_TRUE(ClientLightning::popupNoticesOn());
    ASSERT_TRUE(setup.writeString(QStringLiteral("WarningShow"), "1"));
    EXPECT_FALSE(ClientLightning::popupNoticesOn());
}

TEST_F(ClientTest, OfflineTheLightningPanelReadsTheTradesSavedOnline)
{
    host->saveData = true;
    {
        TFormClient& w = open();
        w.quoteGrid()->setCurrentRow(5);
        QTest::keyClick(w.quoteGrid(), Qt::Key_F7);
        host->deliver(WindowData::Page, 14, tradeList(QByteArray(w.currentStock().code), 120));
        const QString path = ClientLightning::tradeFilePath(work.path(), rowKey(5));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 5000));
        window.reset();
    }
    host->offline = true;
    host->saveData = false;
    TFormClient& w = open();
    w.quoteGrid()->setCurrentRow(5);
    host->sent.clear();
    QTest::keyClick(w.quoteGrid(), Qt::Key_F7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.lightning()->list().slotCount() == 120; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.lightning()->panel()->transactionGrid()->model()->rowCount() == 120; }, 2000));
    EXPECT_TRUE(w.lightning()->list().engineState().run);
}
