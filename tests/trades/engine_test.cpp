// The decision engine through the transaction list: the list is fed the server's
// payloads and runs the engine as it does for a window.

#include "trade_fixtures.h"

#include "trades/DecisionBatch.h"

#include "../charts/chart_environment.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>

using namespace tradefix;
using trades::C_TRANSACTION_LIST;

namespace {

QString action(const C_TRANSACTION_LIST& l, int i)
{
    return QString::fromUtf8(l.trades()[std::size_t(i)].actionText);
}

std::vector<std::int64_t> risesFrom(std::int64_t p, int n)
{
    std::vector<std::int64_t> v{p};
    for (int k = 1; k <= n; ++k)
        v.push_back(p + k);
    return v;
}

struct EngineCase {
    const char* name;
    std::vector<Row> rows;
    DECITION_SETUP setup;
    int closeTime;
    // at trade `at`: position before / after, action text, trade count after the run
    int at;
    int positionBefore;
    int positionAt;
    const char* actionText;
    int tradeCount;
    double profit;   // realised + open at the end
};

DECITION_SETUP setupWith(void (*edit)(DECITION_SETUP&))
{
    DECITION_SETUP s = trades::defaultSetup();
    edit(s);
    return s;
}

std::vector<Row> concat(std::vector<Row> a, const std::vector<Row>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<EngineCase> engineCases()
{
    // Twenty one-tick rises open a long at the twentieth (module 20, every trade sampled).
    const std::vector<Row> up20 = walk(risesFrom(1000, 20));
    std::vector<EngineCase> cases;
    cases.push_back({"long after module net rises", up20, trades::defaultSetup(), kClose, 20, 0, 1, "多开", 1, 0.0});
    // Nineteen rises are not enough.
    cases.push_back({"no action one rise short", walk(risesFrom(1000, 19)), trades::defaultSetup(), kClose, 19, 0, 0, "", 0, 0.0});
    // Then five more rises with stop profit at 0.05: the long closes and stays flat.
    {
        std::vector<std::int64_t> more;
        for (int k = 1; k <= 5; ++k)
            more.push_back(1020 + k);
        const auto rows = concat(up20, walk(more, kOpen + 21));
        cases.push_back({"stop profit without reverse", rows, setupWith([](DECITION_SETUP& s) {
                             s.stopProfitOn = 1;
                             trades::setSetupText(s.maxProfit, "0.05");
                         }),
                         kClose, 25, 1, 0, "多平", 2, 0.05});
    }
    // Five falls with stop loss at 0.05 and reverse: the long closes and a short opens.
    {
        std::vector<std::int64_t> down;
        for (int k = 1; k <= 5; ++k)
            down.push_back(1020 - k);
        const auto rows = concat(up20, walk(down, kOpen + 21));
        cases.push_back({"stop loss with reverse opens a short", rows, setupWith([](DECITION_SETUP& s) {
                             s.stopLossOn = 1;
                             s.reverseAfterLoss = 1;
                             trades::setSetupText(s.maxLoss, "0.05");
                         }),
                         kClose, 25, 1, 2, "空开", 2, -0.05});
        cases.push_back({"stop loss without reverse stays flat", rows, setupWith([](DECITION_SETUP& s) {
                             s.stopLossOn = 1;
                             trades::setSetupText(s.maxLoss, "0.05");
                         }),
                         kClose, 25, 1, 0, "多平", 2, -0.05});
    }
    // The end of the day: a long opened in the morning closes at close time - 900 s.
    {
        auto rows = up20;
        rows.push_back({kClose - 901, 1030, 1029, 1031, 1});
        rows.push_back({kClose - 900, 1032, 1031, 1033, 1});
        rows.push_back({kClose - 800, 1040, 1039, 1041, 1});
        cases.push_back({"end of day close", rows, trades::defaultSetup(), kClose, 22, 1, 0, "清仓", 2, 0.12});
    }
    return cases;
}

}  // namespace

TEST(DecisionEngine, Cases)
{
    for (const EngineCase& c : engineCases()) {
        SCOPED_TRACE(c.name);
        C_TRANSACTION_LIST list(true);
        list.setStock(stock());
        list.setSetup(c.setup);
        const auto res = list.intake(payload(proto::trades::Full, c.rows, 0, 1000, c.closeTime));
        ASSERT_TRUE(res.accepted);
        ASSERT_TRUE(res.ran);
        ASSERT_LT(c.at, list.slotCount());
        EXPECT_EQ(list.trades()[std::size_t(c.at - 1)].position, c.positionBefore);
        EXPECT_EQ(list.trades()[std::size_t(c.at)].position, c.positionAt);
        EXPECT_EQ(action(list, c.at), QString::fromUtf8(c.actionText));
        EXPECT_EQ(list.engineState().tradeCount, c.tradeCount);
        const trades::RunResult r = trades::parseResultText(list.resultText());
        EXPECT_NEAR(r.profit, c.profit, 1e-9);
        EXPECT_EQ(r.trades, c.tradeCount);
    }
}

TEST(DecisionEngine, AReversingStopAtTheDaysLastTradeTimeKeepsBothSteps)
{
    // Long at the twentieth rise; four falls in the morning; the fifth fall comes at
    // close time - 900 s and hits the stop loss (reverse on): the long closes, a short
    // opens, and at the same trade the end of the day closes that short.
    std::vector<Row> rows = concat(walk(risesFrom(1000, 20)), walk({1019, 1018, 1017, 1016}, kOpen + 21));
    rows.push_back({kClose - 900, 1015, 1014, 1016, 1});
    C_TRANSACTION_LIST list(true);
    list.setStock(stock());
    list.setSetup(setupWith([](DECITION_SETUP& s) {
        s.stopLossOn = 1;
        s.reverseAfterLoss = 1;
        trades::setSetupText(s.maxLoss, "0.05");
    }));
    ASSERT_TRUE(list.intake(payload(proto::trades::Full, rows, 0, 1000, kClose)).ran);
    const auto& acts = list.actions();
    ASSERT_EQ(acts.size(), 3u);
    EXPECT_EQ(acts[1].tradeIndex, 25);
    EXPECT_TRUE(acts[1].text.contains(QStringLiteral("多平")) && acts[1].text.contains(QStringLiteral("空开"))) << acts[1].text.toStdString();
    EXPECT_EQ(acts[2].tradeIndex, 25);
    EXPECT_TRUE(acts[2].text.contains(QStringLiteral("清仓")) && acts[2].text.contains(QStringLiteral("空平"))) << acts[2].text.toStdString();
    EXPECT_EQ(list.trades()[25].position, trades::Flat);
    EXPECT_EQ(list.engineState().tradeCount, 3);
    // Quiet runs (the optimisation) count the same trades.
    EXPECT_EQ(trades::parseResultText(list.resultText()).trades, 3);
}

TEST(DecisionEngine, NoRunUntilTheFirstTradeIsLoaded)
{
    const std::vector<Row> rows = walk(risesFrom(1000, 30));
    C_TRANSACTION_LIST list(true);
    list.setStock(stock());
    // The newest 11 trades first: shown, not run.
    const std::vector<Row> newest(rows.begin() + 20, rows.end());
    auto res = list.intake(payload(proto::trades::Full, newest, 20));
    ASSERT_TRUE(res.accepted);
    EXPECT_FALSE(res.ran);
    EXPECT_TRUE(list.dataLoaded());
    EXPECT_EQ(list.slotCount(), 31);
    EXPECT_FALSE(list.engineState().run);
    EXPECT_EQ(list.lastReceived(), 30);
    // New trades do not run the engine either.
    std::vector<Row> next = walk({1031}, kOpen + 31);
    list.intake(payload(proto::trades::NewTrades, next, 31));
    EXPECT_TRUE(list.actions().empty());
    // Scrolling back asks for the missing trades once; older trades from index 0 run it.
    const QList<QByteArray> asks = list.olderRequests(5);
    ASSERT_EQ(asks.size(), 2);
    EXPECT_EQ(asks[0], "1;1;600000;5;100;");
    EXPECT_EQ(asks[1], "1;1;600000;0;5;");
    EXPECT_TRUE(list.olderRequests(5).isEmpty());
    res = list.intake(payload(proto::trades::OlderTrades, std::vector<Row>(rows.begin(), rows.begin() + 20), 0));
    EXPECT_TRUE(res.ran);
    EXPECT_FALSE(list.olderRequested());
    EXPECT_EQ(list.trades()[20].position, trades::Long);
    EXPECT_EQ(list.actions().size(), 1u);
}

TEST(DecisionEngine, IncrementalRunsMatchAFullRunAndRaiseNotices)
{
    const std::vector<Row> day = randomDay(3000, 11);
    DECITION_SETUP s = trades::defaultSetup();
    s.module = 10;
    s.autoOrderOn = 1;
    s.swingOn = 1;
    s.swingRatio = 0.4;
    // All at once.
    C_TRANSACTION_LIST whole(true);
    whole.setStock(stock());
    whole.setSetup(s);
    whole.intake(payload(proto::trades::Full, day, 0));
    // The first 1000, then the rest as new trades in messages of 250.
    C_TRANSACTION_LIST live(true);
    live.setStock(stock());
    live.setSetup(s);
    QStringList notices;
    live.setNoticeHandler([&](const QString& t) { notices << t; });
    live.intake(payload(proto::trades::Full, std::vector<Row>(day.begin(), day.begin() + 1000), 0));
    const std::size_t before = live.actions().size();
    for (int from = 1000; from < int(day.size()); from += 250)
        live.intake(payload(proto::trades::NewTrades, std::vector<Row>(day.begin() + from, day.begin() + from + 250), from));
    ASSERT_GE(live.slotCount(), int(day.size()));
    EXPECT_EQ(live.resultText(), whole.resultText());
    ASSERT_EQ(live.actions().size(), whole.actions().size());
    for (std::size_t k = 0; k < day.size(); ++k)
        ASSERT_EQ(live.trades()[k].position, whole.trades()[k].position) << k;
    ASSERT_GT(live.actions().size(), before);
    ASSERT_EQ(notices.size(), qsizetype(live.actions().size() - before));
    EXPECT_TRUE(notices.first().startsWith(QStringLiteral("自动下单，")));
}

// ---- the feed ------------------------------------------------------------------------

TEST(TradeFeed, RecordsSidesAndTexts)
{
    C_TRANSACTION_LIST list(true);
    list.setStock(stock());
    const std::vector<Row> rows = {
        {kOpen, 1010, 1009, 1011, 300},   // at the middle: side 0
        {kOpen + 2, 1012, 1009, 1011, 5}, // above: 2
        {kOpen + 3, 1008, 1009, 1011, 7}, // below: 1
        {kOpen + 4, 1008, 0, 1011, 1},    // bid 0: side 0
        {kOpen + 5, 1008, 1007, 0, 1},    // ask 0: side 0
    };
    QByteArray p = payload(proto::trades::Full, rows, 0);
    ASSERT_TRUE(list.intake(p).accepted);
    ASSERT_EQ(list.slotCount(), 5);
    const auto& t = list.trades();
    EXPECT_EQ(t[0].side, 0);
    EXPECT_EQ(t[1].side, 2);
    EXPECT_EQ(t[2].side, 1);
    EXPECT_EQ(t[3].side, 0);
    EXPECT_EQ(t[4].side, 0);
    EXPECT_DOUBLE_EQ(t[0].change, 0.10);
    EXPECT_DOUBLE_EQ(t[2].change, -0.04);
    EXPECT_DOUBLE_EQ(t[2].cumulative, 312);
    EXPECT_STREQ(t[1].timeText, "09:30:02");
    EXPECT_STREQ(t[1].priceText, "    10.12");
    EXPECT_STREQ(t[2].changeText, "   0.04");
    EXPECT_STREQ(t[0].volumeText, "   300");
    EXPECT_STREQ(t[2].dateTimeText, " 12/11 09:30:03");
    // Another stock's list is ignored.
    C_TRANSACTION_LIST other(true);
    other.setStock(stock(1, "600001"));
    EXPECT_FALSE(other.intake(p).accepted);
}

TEST(TradeFeed, CountsAndIndicesFromTheServerAreCapped)
{
    struct Case {
        const char* name;
        QByteArray payload;
        bool accepted;
        int slotsAfter;
    };
    const QByteArray recs = "T0,P0,B-1,A1,V1;T1,P1,V2;";
    const std::vector<Case> cases = {
        {"count far beyond the records", QByteArray("\x01" "1,600000,2,1000,0,2000000000,1796981400,0,54000;") + recs, true, int(recs.size())},
        {"first index past the cap", QByteArray("\x01" "1,600000,2,1000,2000000000,2,1796981400,0,54000;") + recs, false, 0},
        {"negative first index", QByteArray("\x01" "1,600000,2,1000,-5,2,1796981400,0,54000;") + recs, false, 0},
        {"negative count", QByteArray("\x01" "1,600000,2,1000,0,-2,1796981400,0,54000;") + recs, true, 0},
        {"header cut short", QByteArray("\x01" "1,600000,2,1000,0;"), false, 0},
        {"no header end", QByteArray("\x01" "1,600000,2,1000,0,2,1796981400,0,54000"), false, 0},
        {"unknown sub-kind", QByteArray("\x07" "1,600000,2,1000,0,2,1796981400,0,54000;") + recs, false, 0},
        {"decimals out of range", QByteArray("\x01" "1,600000,40,1000,0,2,1796981400,0,54000;") + recs, false, 0},
        {"records end early", QByteArray("\x01" "1,600000,2,1000,0,3,1796981400,0,54000;T0,P0;T1,P"), true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C_TRANSACTION_LIST list(true);
        list.setStock(stock());
        EXPECT_EQ(list.intake(c.payload).accepted, c.accepted);
                if (c.accepted)
            EXPECT_EQ(list.slotCount(), c.slotsAfter);
    }
    // New trades far past the array grow it only up to the cap, and every record lands
    // below the size.
    C_TRANSACTION_LIST list(true);
    list.setStock(stock());
    list.intake(payload(proto::trades::Full, walk({1000, 1001}), 0));
    list.intake(payload(proto::trades::NewTrades, walk({1002, 1003}, kOpen + 5), trades::kMaxTradeSlots - 1));
    EXPECT_EQ(list.slotCount(), trades::kMaxTradeSlots);
    EXPECT_TRUE(list.isLoadedSlot(trades::kMaxTradeSlots - 1));
    // A growing array keeps room for the visible rows.
    C_TRANSACTION_LIST grow(true);
    grow.setStock(stock());
    grow.intake(payload(proto::trades::Full, walk({1000}), 0));
    grow.intake(payload(proto::trades::NewTrades, walk({1001, 1002}, kOpen + 1), 1), 20);
    EXPECT_EQ(grow.slotCount(), 1 + 2 + 20 - 1);
}

TEST(TradeFeed, PricesPushedOutOfRangeSkipTheirRecord)
{
    // Each huge difference alone is a number the feed reads; 2,400 of them added up
    // would pass the 64-bit range. The records that leave the price range are skipped,
    // the rest are kept and carry on from the last good price.
    const QByteArray big = "4000000000000000";
    QByteArray recs = "T0,P0;";
    for (int k = 0; k < 2400; ++k)
        recs += "T1,P" + big + ';';
    recs += "T1,B-" + big + ",P5;T1,P7,U3,D-3;";
    const QByteArray header = QByteArray("\x01" "1,600000,2,1000,0,2403,1796981400,0,54000;");
    C_TRANSACTION_LIST list(true);
    list.setStock(stock());
    const auto res = list.intake(header + recs);
    ASSERT_TRUE(res.accepted);
    EXPECT_EQ(res.count, 2);
    const auto& t = list.trades();
    EXPECT_DOUBLE_EQ(t[0].price, 10.00);
    EXPECT_DOUBLE_EQ(t[1].price, 10.07);
    EXPECT_EQ(t[1].time, 1796981401);
    EXPECT_FALSE(list.isLoadedSlot(2));
}

// ---- the set-up record -----------------------------------------------------------------

TEST(DecisionSetupRecord, RoundTripThroughTheSettings)
{
    DECITION_SETUP s = trades::defaultSetup();
    s.swingOn = 1;
    s.module = 37;
    s.sampling = 15;
    s.swingRatio = 0.7;
    s.stopLossOn = 1;
    s.reverseAfterLoss = 1;
    trades::setSetupText(s.maxLoss, "1.25");
    s.lossRatio = 0.3;
    s.stopProfitOn = 1;
    trades::setSetupText(s.maxProfit, "12345678901234567890");   // cut to 15
    // A code with the separators of the store reads back under the same name.
    const STOCK_NAME odd = stock(2, "A/B\\C=D");
    ASSERT_TRUE(trades::saveSetup(3, odd, s));
    const DECITION_SETUP back = trades::loadSetup(3, odd);
    EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
    EXPECT_EQ(trades::setupText(back.maxProfit), "123456789012345");
    // Another stock, another window: the defaults.
    const DECITION_SETUP none = trades::loadSetup(3, stock(2, "A/B"));
    EXPECT_EQ(int(none.module), 20);
    EXPECT_EQ(int(trades::loadSetup(2, odd).module), 20);
    // A value of another length leaves the defaults.
    C_REGISTER reg(trades::setupKeyPath(3));
    ASSERT_TRUE(reg.writeBytes(trades::setupValueName(stock(1, "600000")), QByteArray(71, '\x05')));
    EXPECT_EQ(int(trades::loadSetup(3, stock(1, "600000")).module), 20);
    // A stored record out of the dialog's ranges is brought into them as it is read: a
    // module of 0 or less would make the engine act on every imbalance.
    DECITION_SETUP wild = trades::defaultSetup();
    wild.module = -4;
    wild.sampling = -30;
    wild.swingRatio = std::nan("");
    wild.lossRatio = 7.5;
    wild.profitRatio = -1;
    std::memset(wild.maxLoss, '9', sizeof wild.maxLoss);
    const STOCK_NAME other = stock(1, "600001");
    ASSERT_TRUE(trades::saveSetup(3, other, wild));
    const DECITION_SETUP tame = trades::loadSetup(3, other);
    EXPECT_EQ(int(tame.module), trades::kMinModule);
    EXPECT_EQ(int(tame.sampling), 0);
    EXPECT_DOUBLE_EQ(tame.swingRatio, 0.1);
    EXPECT_DOUBLE_EQ(tame.lossRatio, 1.0);
    EXPECT_DOUBLE_EQ(tame.profitRatio, 0.0);
    EXPECT_EQ(trades::setupText(tame.maxLoss), QByteArray(15, '9'));
    wild.module = 900;
    wild.sampling = 86400;
    const DECITION_SETUP high = trades::clampSetup(wild);
    EXPECT_EQ(int(high.module), trades::kMaxModule);
    EXPECT_EQ(int(high.sampling), trades::kMaxSampling);
}

// ---- batches ---------------------------------------------------------------------------

TEST(DecisionBatches, JobsOfEachBatch)
{
    DECITION_SETUP user = trades::defaultSetup();
    user.sampling = 5;
    user.stopLossOn = 1;
    const auto opt = trades::batchJobs(trades::BatchKind::Optimization, user);
    ASSERT_EQ(opt.size(), 451);
    // Column 7 of a module: swing on, ratio 0.6.
    const trades::BatchJob& c7 = opt[5];
    EXPECT_EQ(c7.column, 7);
    EXPECT_EQ(int(c7.setup.module), 10);
    EXPECT_EQ(int(c7.setup.swingOn), 1);
    EXPECT_NEAR(double(c7.setup.swingRatio), 0.6, 1e-12);
    EXPECT_EQ(int(opt[1].setup.swingOn), 0);
    EXPECT_EQ(int(opt[450].setup.module), 50);
    const auto org = trades::batchJobs(trades::BatchKind::OrgRun, user);
    ASSERT_EQ(org.size(), 41);
    EXPECT_EQ(int(org[0].setup.sampling), 0);
    EXPECT_EQ(int(org[0].setup.stopLossOn), 0);
    const auto def = trades::batchJobs(trades::BatchKind::DefineRun, user);
    EXPECT_EQ(int(def[40].setup.sampling), 5);
    EXPECT_EQ(int(def[40].setup.module), 50);
}

TEST(DecisionBatches, WorkerResultsEqualSequentialRuns)
{
    C_TRANSACTION_LIST list(true);
    list.setStock(stock());
    list.intake(payload(proto::trades::Full, randomDay(4000, 3), 0));
    DECITION_SETUP user = trades::defaultSetup();
    user.stopLossOn = 1;
    trades::setSetupText(user.maxLoss, "0.08");
    user.reverseAfterLoss = 1;
    user.stopProfitOn = 1;
    user.profitRatioOn = 1;
    trades::setSetupText(user.maxProfit, "0.15");
    user.sampling = 3;
    const auto jobs = trades::batchJobs(trades::BatchKind::Optimization, user);

    trades::DecisionBatch batch;
    QList<trades::RunResult> got(jobs.size());
    QList<bool> seen(jobs.size(), false);
    QObject::connect(&batch, &trades::DecisionBatch::resultReady, [&](int k, trades::RunResult r) {
        got[k] = r;
        seen[k] = true;
    });
    QSignalSpy done(&batch, &trades::DecisionBatch::finished);
    batch.start(list.tape(), jobs);
    ASSERT_TRUE(done.wait(60000));
    int trading = 0;
    for (int k = 0; k < jobs.size(); ++k) {
        ASSERT_TRUE(seen[k]) << k;
        // The window's own run of the same set-up, one after another.
        const trades::RunResult one = trades::parseResultText(list.Run(jobs[k].setup));
        EXPECT_EQ(got[k].module, one.module) << k;
        EXPECT_EQ(got[k].trades, one.trades) << k;
        EXPECT_NEAR(got[k].profit, one.profit, 0.005) << k;
        trading += one.trades > 0;
    }
    EXPECT_GT(trading, 400);
}

TEST(DecisionBatches, ResultTableRanksAndBest)
{
    trades::ResultTable t;
    // A DefineRun with every profit 0: no best, gauge 0.
    for (int m = 10; m <= 50; ++m)
        t.store(m, 2, {m, 0.0, 0});
    EXPECT_EQ(t.bestRow(), -1);
    EXPECT_EQ(t.gaugePercent(), 0);
    EXPECT_EQ(t.columnShare(2), -1);
    // Profits rising with the module; swing results on module 12 only.
    for (int m = 10; m <= 50; ++m)
        t.store(m, 2, {m, double(m - 30), 1});
    t.store(12, 5, {12, 100.0, 3});
    t.sortBy(2);
    EXPECT_EQ(t.rows()[0].module, 50);
    EXPECT_EQ(t.gaugePercent(), 20 * 100 / 41);
    ASSERT_TRUE(t.hasSwingResults());
    EXPECT_EQ(t.rows()[std::size_t(t.bestRow())].module, 12);
    const auto best = t.bestList();
    ASSERT_EQ(best.size(), 5);
    EXPECT_EQ(best[0].column, 5);
    EXPECT_DOUBLE_EQ(best[0].profit, 100.0);
    t.sortBy(0);   // the fixed columns sort by column 2
    EXPECT_EQ(t.sortColumn(), 2);
}

// ---- the demo server's busy day ------------------------------------------------------------

#include "demo_stocks.h"
#include "server/PagePayloads.h"

// A whole trading day of the demo market in China mode with a busy index future, and the
// future's index.
struct BusyDay {
    std::unique_ptr<demo::Market> market;
    int future = -1;
};

BusyDay busyFutureDay(std::uint64_t seed)
{
    demo::Market::Config c;
    c.mode = demo::MarketMode::China;
    c.seed = seed;
    c.sessionDate = QDate(2024, 6, 12);
    c.historyDays = 40;
    c.busyFutureShare = 0.12;
    BusyDay day{std::make_unique<demo::Market>(c)};
    day.market->advanceTo(day.market->sessionLength());
    for (int i = 0; i < day.market->count() && day.future < 0; ++i)
        if (day.market->stock(i).kind == 4)
            day.future = i;
    return day;
}

TEST(TradeFeed, TheDemoServersBusyFutureDayRoundTrips)
{
    const BusyDay day = busyFutureDay(3);
    const demo::Market& m = *day.market;
    const int busy = day.future;
    ASSERT_GE(busy, 0);
    const int total = int(m.trades(busy).size());
    ASSERT_GT(total, 20000);
    // The newest 500, then the rest backwards in messages of 100 as the window asks.
    C_TRANSACTION_LIST list(true);
    list.setStock(demostocks::entryOf(m.stock(busy)));
    int sent = 0;
    auto r = list.intake(demo::payload::transactions(m, busy, proto::trades::Full, total - 500, 500, &sent));
    ASSERT_TRUE(r.accepted);
    ASSERT_EQ(list.slotCount(), total);
    EXPECT_FALSE(r.ran);
    for (int first = total - 500; first > 0; first -= 100) {
        const int from = std::max(0, first - 100);
        int got = 0;
        r = list.intake(demo::payload::transactions(m, busy, proto::trades::OlderTrades, from, first - from, &got));
        ASSERT_TRUE(r.accepted);
        ASSERT_EQ(got, first - from);
    }
    EXPECT_TRUE(list.engineState().run);
    const auto& t = m.trades(busy);
    const double scale = std::pow(10.0, m.stock(busy).decimals);
    for (int i = 0; i < total; i += 997)
        ASSERT_DOUBLE_EQ(list.trades()[std::size_t(i)].price, double(t[std::size_t(i)].price) / scale) << i;
    // The file form reads back the same day.
    C_TRANSACTION_LIST again(true);
    again.setStock(demostocks::entryOf(m.stock(busy)));
    ASSERT_TRUE(again.intake(list.encodeFullList()).ran);
    EXPECT_EQ(again.resultText(), list.resultText());
    EXPECT_EQ(again.slotCount(), total);
    EXPECT_EQ(again.limitUp(), list.limitUp());
    EXPECT_EQ(again.limitDown(), list.limitDown());
    for (int i = 0; i < total; ++i) {
        const TradeRecord& a = again.trades()[std::size_t(i)];
        const TradeRecord& b = list.trades()[std::size_t(i)];
        ASSERT_TRUE(a.time == b.time && a.price == b.price && a.bid == b.bid && a.ask == b.ask && a.volume == b.volume &&
                    a.cumulative == b.cumulative)
            << i;
    }
    EXPECT_EQ(again.encodeFullList(), list.encodeFullList());
}

// The file form is kept between writes and only the new records are encoded: after every
// kind of message (new trades, a stretch sent again with other figures, older trades, a
// new full list) it must equal the file form of a list that took the same messages and
// was never encoded before.
TEST(TradeFeed, TheFileFormAfterEachMessageEqualsAFreshEncoding)
{
    const BusyDay day = busyFutureDay(5);
    const demo::Market& m = *day.market;
    const int busy = day.future;
    ASSERT_GE(busy, 0);
    ASSERT_GT(int(m.trades(busy).size()), 6000);
    // The stretch sent again comes from a second market, without the price limits its
    // first record carries (so that nothing but its records differ).
    const BusyDay otherDay = busyFutureDay(6);
    const demo::Market& other = *otherDay.market;
    ASSERT_EQ(otherDay.future, busy);
    ASSERT_STREQ(demostocks::entryOf(other.stock(busy)).code, demostocks::entryOf(m.stock(busy)).code);
    ASSERT_GT(int(other.trades(busy).size()), 5100);
    auto withoutLimits = [](const QByteArray& payload) {
        const std::string text = std::regex_replace(payload.toStdString(), std::regex(",[UD]-?[0-9]+"), "");
        return QByteArray::fromStdString(text);
    };
    struct Message {
        proto::trades::Kind sub;
        int first, count;
        bool again = false;
    };
    const Message messages[] = {
        {proto::trades::Full, 2000, 1000},
        {proto::trades::NewTrades, 3000, 700},
        {proto::trades::NewTrades, 3700, 1},
        {proto::trades::OlderTrades, 1900, 100},   // the run starts earlier
        {proto::trades::NewTrades, 3701, 1299},
        {proto::trades::NewTrades, 4500, 600, true},
        {proto::trades::Full, 0, 1500},            // a new list
        {proto::trades::NewTrades, 1500, 10},
    };
    const STOCK_NAME stock = demostocks::entryOf(m.stock(busy));
    C_TRANSACTION_LIST list(true);
    list.setStock(stock);
    std::vector<QByteArray> sent;
    for (const Message& msg : messages) {
        int got = 0;
        sent.push_back(msg.again ? withoutLimits(demo::payload::transactions(other, busy, msg.sub, msg.first, msg.count, &got))
                                 : demo::payload::transactions(m, busy, msg.sub, msg.first, msg.count, &got));
        ASSERT_TRUE(list.intake(sent.back()).accepted) << msg.first;
        C_TRANSACTION_LIST fresh(true);
        fresh.setStock(stock);
        for (const QByteArray& payload : sent)
            fresh.intake(payload);
        const QByteArray expected = fresh.encodeFullList();
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(list.encodeFullList(), expected) << "after the message at " << msg.first;
        EXPECT_EQ(list.encodeFullList(), expected) << "encoded twice, at " << msg.first;
    }
}
