// A function window against the demo server on 127.0.0.1: the link session logs in
// and loads the directory, the window shows a list on its quote page, asks for its
// visible rows, and the server's full rows and updates fill the table: values move
// with the market and changed cells flash. With VQ_SHOTS_DIR set the window is saved
// as a picture in both modes.

#include "funcwin_fixtures.h"

#include "demo_server_process.h"

#include "funcwin/QuoteTable.h"
#include "funcwin/ui/ClientAP.h"
#include "funcwin/ui/QuoteGrid.h"

#include "backtest/Trading.h"
#include "charts/DailyChart.h"
#include "charts/MinuteChart.h"
#include "charts/TickChart.h"


#include "foundation/Register.h"
#include "link/LinkSession.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <memory>

namespace {

#ifdef VQ_DEMO_SERVER_EXE

constexpr int kWaitMs = 60000;

class DemoServer : public DemoServerProcess {
public:
    bool start(const QStringList& extra)
    {
        const QStringList args{"--date", "2024-06-12", "--history-days", "30", "--seed", "11", "--alert-every", "0",
                               "--clock", "10:00", "--speed", "30", "--tick-ms", "200"};
        return DemoServerProcess::start(QStringLiteral(VQ_DEMO_SERVER_EXE), args + extra);
    }
};

// The frame's side of the window over a real link session.
class SessionHost : public FunctionWindowHost {
public:
    SessionHost(LinkSession& session, MarketStore& store, QString workDir)
        : m_session(session), m_store(store), m_workDir(std::move(workDir))
    {
    }
    MarketStore& store() override { return m_store; }
    bool isOffline() const override { return false; }
    void addFunctionWindow(FunctionWindowSink* sink) override { m_session.parser().addFunctionWindow(sink); }
    void removeFunctionWindow(FunctionWindowSink* sink) override { m_session.parser().removeFunctionWindow(sink); }
    bool requestForStock(const STOCK_NAME& stock, int kind, int tag) override
    {
        return m_session.commands().requestForStock(stock, kind, tag);
    }
    bool requestWithText(const QByteArray& text, int kind, int pageTag, int tag) override
    {
        ++textRequests;
        return m_session.commands().requestWithText(text, kind, pageTag, tag);
    }
    bool sendClearContent(int tag) override { return m_session.commands().sendClearContent(tag); }
    bool saveDataOn() const override { return false; }
    QString workDir() const override { return m_workDir; }

    int textRequests = 0;

private:
    LinkSession& m_session;
    MarketStore& m_store;
    QString m_workDir;
};

class EndToEnd : public fixtures::FuncwinTest {
protected:
    // The server in the mode, a logged-in session with the directory, and window 0.
    void openWindow(bool china, const QStringList& serverOptions)
    {
        fixtures::setMode(china);
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(server.start(serverOptions + (china ? QStringList{} : QStringList{"--mode", "taiwan"})));
        store = std::make_unique<MarketStore>();
        store->setChinaMode(china);
        session = std::make_unique<LinkSession>(*store);
        session->setChinaMode(china);
        session->setRegistryKey(QString::fromLatin1(kAppKey));
        session->loadSettings();
        ASSERT_TRUE(session->setCommandLineAddress(server.address()));
        ASSERT_TRUE(session->setCredentials("alice", "pw12"));
        session->connectToServer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return store->directoryLoaded(); }, kWaitMs));
        host = std::make_unique<SessionHost>(*session, *store, work.path());
        window = std::make_unique<TFormClient>(*host, 0);
        QSignalSpy started(window.get(), &TFormClient::pageActivated);
        window->loadSettings(false);
        window->resize(1100, 680);
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 5000));
    }

    void TearDown() override
    {
        window.reset();
        host.reset();
        session.reset();
        store.reset();
        server.stop();
        FuncwinTest::TearDown();
    }

    QTemporaryDir work;
    DemoServer server;
    std::unique_ptr<MarketStore> store;
    std::unique_ptr<LinkSession> session;
    std::unique_ptr<SessionHost> host;
    std::unique_ptr<TFormClient> window;
};

class QuoteEndToEnd : public EndToEnd, public ::testing::WithParamInterface<bool> {};

// The largest value of one data column over the visible rows, and the flashing cells.
struct Snapshot {
    QList<double> prices;
    QList<double> volumes;
    int flashing = 0;
};

Snapshot snapshot(const C_QUOTE& t)
{
    Snapshot s;
    for (int i = t.top(); i < t.top() + t.visibleCount() && i < t.rowCount(); ++i) {
        const QuoteRow* r = t.row(i);
        s.prices.append(r->value(quotecol::Price));
        s.volumes.append(r->value(quotecol::TotalVolume));
        for (int k = 0; k < kQuoteDataColumns; ++k)
            s.flashing += r->flash[k] > 0 ? 1 : 0;
    }
    return s;
}

TEST_P(QuoteEndToEnd, RowsArriveMoveAndFlash)
{
    const bool china = GetParam();
    openWindow(china, {});
    if (HasFatalFailure())
        return;
    // The window's list: 60 shares of the directory.
    std::vector<STOCK_NAME> records;
    for (int i = 0; i < store->count() && records.size() < 60; ++i) {
        const STOCK_NAME& s = store->entries()[i];
        if (s.kind == 1 || s.kind == 2 || s.kind == 96 || s.kind == 128)
            records.push_back(s);
    }
    const int shares = int(records.size());
    ASSERT_GT(shares, 20);
    window->setStockList(records);
    const C_QUOTE& table = window->quoteTable();
    ASSERT_EQ(table.rowCount(), shares);
    ASSERT_GT(table.visibleCount(), 10);
    ASSERT_GE(host->textRequests, 1);

    // Kind 5: whole rows for the visible stocks.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const Snapshot s = snapshot(table);
            return std::count_if(s.prices.begin(), s.prices.end(), [](double p) { return p > 0; }) >= 5;
        },
        kWaitMs));
    const Snapshot first = snapshot(table);
    // Kind 12: the market moves on, and what changed flashes.
    bool moved = false;
    int flashingSeen = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const Snapshot now = snapshot(table);
            moved = moved || now.prices != first.prices || now.volumes != first.volumes;
            flashingSeen = std::max(flashingSeen, now.flashing);
            return moved && flashingSeen > 0;
        },
        kWaitMs))
        << "moved " << moved << " flashing " << flashingSeen;

    // Scrolling asks for the new visible rows.
    const int before = host->textRequests;
    window->quoteGrid()->setFocus();
    QTest::keyClick(window->quoteGrid(), Qt::Key_End);
    EXPECT_GT(host->textRequests, before);
    QTest::keyClick(window->quoteGrid(), Qt::Key_Home);
    ASSERT_TRUE(QTest::qWaitFor([&] { return snapshot(table).prices.value(0) > 0; }, kWaitMs));
    QTest::qWait(400);

    // The picture: dark rows with coloured prices.
    const QImage shot = window->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    int dark = 0;
    int coloured = 0;
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2) {
            const QColor c = shot.pixelColor(x, y);
            if (c == QColor(40, 0, 40) || c == QColor(20, 0, 20))
                ++dark;
            if (c == QColor(255, 63, 63) || c == QColor(0, 255, 0) || c == QColor(255, 255, 0))
                ++coloured;
        }
    }
    EXPECT_GT(dark, 1000);
    EXPECT_GT(coloured, 20);
    const QByteArray shots = qgetenv("VQ_SHOTS_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(shots));
        shot.save(QDir(QString::fromLocal8Bit(shots)).filePath(china ? "funcwin-china.png" : "funcwin-taiwan.png"));
    }
    window->close();
}

// The day page of a share: the history with its decision values and marks arrives, and
// scrolling left past the first bar brings older bars in front of it.
TEST_F(EndToEnd, DayPageShowsTheHistoryAndLoadsOlderBars)
{
    openWindow(true, {"--history-days", "900"});
    if (HasFatalFailure())
        return;
    const STOCK_NAME* share = nullptr;
    for (int i = 0; i < store->count() && !share; ++i)
        if (store->entries()[i].kind == 1)
            share = &store->entries()[i];
    ASSERT_NE(share, nullptr);
    window->chooseStock(*share);
    window->selectPage(funcwin::Page::Day);
    const C_K_CHART& chart = window->dayChart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart.data().bars.size() > 20; }, kWaitMs));
    const std::vector<DayBar>& bars = chart.data().bars;
    EXPECT_TRUE(bars.back().isPrediction());
    EXPECT_GT(bars.back().decision, 0);
    EXPECT_TRUE(std::any_of(bars.begin(), bars.end(), [](const DayBar& b) { return b.mark != ' ' && b.mark != 0; }));
    const std::size_t loaded = bars.size();
    const std::int32_t firstDate = bars.front().date;

    window->dayChartSlot()->setFocus();
    QTest::keyClick(window->dayChartSlot(), Qt::Key_Home);
    QTest::keyClick(window->dayChartSlot(), Qt::Key_Left);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart.data().bars.size() > loaded; }, kWaitMs))
        << "no older bars after " << loaded;
    EXPECT_LT(chart.data().bars.front().date, firstDate);
    EXPECT_TRUE(chart.data().bars.back().isPrediction());
    window->close();
}

// The trading page of a share: the history, the day update and the decision values
// arrive, and the page shows the record of the derived signals with its total.
TEST_P(QuoteEndToEnd, TradingPageShowsTheRecordOfTheStock)
{
    const bool china = GetParam();
    openWindow(china, {"--history-days", "200"});
    if (HasFatalFailure())
        return;
    const STOCK_NAME* share = nullptr;
    for (int i = 0; i < store->count() && !share; ++i) {
        const STOCK_NAME& s = store->entries()[i];
        if (s.kind == (china ? 1 : 96) && !(s.code[0] == '0' && !china))
            share = &s;
    }
    ASSERT_NE(share, nullptr);
    window->chooseStock(*share);
    window->selectPage(funcwin::Page::Trading);
    const C_K_TRADING& t = window->tradingRecord();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.dataReady() && t.rowCount() > 100 && t.valueA() != 0; }, kWaitMs));
    EXPECT_TRUE(t.record().simulated);
    EXPECT_EQ(QByteArray(t.data().stock.key), QByteArray(share->key));
    EXPECT_TRUE(t.data().bars.back().isPrediction());
    const bool traded = std::any_of(t.record().bars.begin(), t.record().bars.end(),
                                    [](const trading::BarTrades& b) { return b.openLots > 0; });
    EXPECT_TRUE(traded);
    const QByteArray shots = qgetenv("VQ_SHOTS_DIR");
    if (!shots.isEmpty()) {
        QTest::qWait(100);
        QDir().mkpath(QString::fromLocal8Bit(shots));
        window->grab().toImage().save(
            QDir(QString::fromLocal8Bit(shots)).filePath(china ? "funcwin-trading-china.png" : "funcwin-trading-taiwan.png"));
    }
    window->close();
}

// The minute and tick pages of a share live: the history, the strength block and the
// updates as the market trades; the tick page and the small trend chart with the share
// above its index.
TEST_P(QuoteEndToEnd, MinuteAndTickPagesFollowTheMarket)
{
    const bool china = GetParam();
    openWindow(china, {});
    if (HasFatalFailure())
        return;
    const STOCK_NAME* share = nullptr;
    for (int i = 0; i < store->count() && !share; ++i)
        if (store->entries()[i].kind == (china ? 1 : 96))
            share = &store->entries()[i];
    ASSERT_NE(share, nullptr);
    window->chooseStock(*share);
    window->selectPage(funcwin::Page::Minute1);
    const C_K_CHART_MIN& minute = window->minuteChart(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return minute.data().count() > 20; }, kWaitMs));
    // The strength block follows the history; the updates roll the bars on.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const MinuteBar& b : minute.data().bars)
            if (b.storageDirection != 0 || b.strengthText[0])
                return true;
        return false;
    }, kWaitMs));
    const QByteArray lastLabel(minute.data().bars[std::size_t(minute.data().count() - 2)].timeText);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return QByteArray(minute.data().bars[std::size_t(minute.data().count() - 2)].timeText) != lastLabel;
    }, kWaitMs)) << "no new minute bar after " << lastLabel.constData();
    QTest::qWait(100);
    const QByteArray shots = qgetenv("VQ_SHOTS_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(shots));
        window->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(china ? "funcwin-minute-china.png" : "funcwin-minute-taiwan.png"));
    }

    window->selectPage(funcwin::Page::Tick);
    const C_TICK_CHART& tick = window->tickChart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tick.scaleOf().valid; }, kWaitMs));
    const C_TICK_CHART& small = window->smallTrendChart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return small.scaleOf(0).valid && small.scaleOf(1).valid; }, kWaitMs));
    EXPECT_EQ(small.series().key(), QByteArray(share->key));
    QTest::qWait(300);
    if (!shots.isEmpty())
        window->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(china ? "funcwin-tick-china.png" : "funcwin-tick-taiwan.png"));
    window->close();
}

// The name list in price mode on the day page: the window asks for the prices of the
// rows in view (binary request 2) and the server's answers and later updates (type 110
// sub-kind 2) fill the rows' records, which follow the market as it trades.
TEST_P(QuoteEndToEnd, NameListPricesFollowTheServer)
{
    const bool china = GetParam();
    ASSERT_TRUE(writeRegisterValue(QString::fromLatin1(kAppKey), QStringLiteral("CommonStockListShowQuote"), "1"));
    openWindow(china, {});
    if (HasFatalFailure())
        return;
    // The whole directory: more rows than the list shows.
    window->loadList(funcwin::ListSource::of(funcwin::ListSource::Kind::StockDirectory));
    ASSERT_GT(window->stockList().size(), 60u);
    window->chooseStock(window->stockList().front());
    window->selectPage(funcwin::Page::Day);
    // The repaint tick takes the price mode; the prices of the rows in view arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->nameListPriceMode(); }, 5000));
    const auto& records = window->nameListPriceRecords();
    ASSERT_EQ(records.size(), window->stockList().size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return records[0].price > 0 && records[1].price > 0; }, kWaitMs));
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(records[size_t(i)].reference, 0);
        EXPECT_NEAR(records[size_t(i)].price / records[size_t(i)].reference, 1.0, 0.2);
    }
    // Rows beyond the view have no price yet.
    EXPECT_EQ(records.back().price, 0);
    // The updates move the prices.
    std::vector<double> first;
    for (const funcwin::NameListPrice& r : records)
        first.push_back(r.price);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (size_t i = 0; i < records.size(); ++i)
            if (first[i] > 0 && records[i].price != first[i])
                return true;
        return false;
    }, kWaitMs)) << "no price update";
    const QByteArray shots = qgetenv("VQ_SHOTS_DIR");
    if (!shots.isEmpty()) {
        QTest::qWait(300);
        QDir().mkpath(QString::fromLocal8Bit(shots));
        window->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(china ? "funcwin-prices-china.png" : "funcwin-prices-taiwan.png"));
    }
    window->close();
}

INSTANTIATE_TEST_SUITE_P(Modes, QuoteEndToEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "China" : "Taiwan"; });

#else
TEST(QuoteEndToEnd, NeedsTheDemoServer)
{
    GTEST_SKIP() << "built without VQ_DEMO_SERVER_EXE";
}
#endif

}  // namespace
