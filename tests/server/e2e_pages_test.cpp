// The chart pages end to end: the real server on a free port, each page request
// answered for the tag that asked, pushes for what the tags subscribed until they
// change page or clear, and the next trading day reaching every page.

#include "foundation/Protocol.h"
#include "page_readers.h"
#include "server_harness.h"

#include <gtest/gtest.h>

#include <QDateTime>

using harness::Frame;
using harness::ServerProcess;
using harness::WireClient;

namespace {

bool loginAndDirectory(WireClient& c)
{
    c.login("pages");
    if (!c.waitForType(proto::msg::Providers))
        return false;
    c.requestDirectoryAndLists();
    return c.waitFor([&] { return c.count(proto::msg::DailyScreening) >= 2 && c.count(proto::msg::Notice) >= 1; });
}

QStringList fast(QStringList more = {})
{
    return QStringList{QStringLiteral("--speed"), QStringLiteral("300"), QStringLiteral("--tick-ms"), QStringLiteral("50"),
                       QStringLiteral("--trade-rate"), QStringLiteral("300"), QStringLiteral("--alert-every"), QStringLiteral("0"),
                       QStringLiteral("--quiet")} +
           more;
}

int countWhere(const WireClient& c, int type, const std::function<bool(const QByteArray&)>& keep)
{
    int n = 0;
    for (const Frame& f : c.decoder.frames)
        n += f.type == type && keep(f.plain);
    return n;
}

// Messages of `type` whose first byte is `subKind`.
int countSubKind(const WireClient& c, int type, int subKind)
{
    return countWhere(c, type, [subKind](const QByteArray& p) { return !p.isEmpty() && std::uint8_t(p[0]) == subKind; });
}

// After a keep-alive round trip every command before it has been handled.
bool roundTrip(WireClient& c)
{
    const int before = c.count(proto::msg::KeepAliveAnswer);
    c.keepAlive();
    return c.waitFor([&] { return c.count(proto::msg::KeepAliveAnswer) > before; });
}

TEST(ServerPages, DailyAnswersPushesAndOlderBars)
{
    ServerProcess server;
    ASSERT_TRUE(server.start(fast()));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    ASSERT_TRUE(loginAndDirectory(c));
    // Sent at login: the reference conditions; after the directory: the trend so far.
    ASSERT_EQ(c.count(proto::msg::ReferenceConditions), 1);
    EXPECT_GE(c.count(proto::msg::MarketTrend), 1);

    c.sendText(proto::cmd::DailyBars, "1,600000;2;");
    ASSERT_TRUE(c.waitFor([&] { return countSubKind(c, proto::msg::DailyRecords, proto::daily::BackTestValues) == 1; }));
    // In order: the lettered history, today and tomorrow, the back-test values.
    QList<int> order;
    for (const Frame& f : c.decoder.frames)
        if (f.type == proto::msg::DailyUpdate || f.type == proto::msg::DailyRecords)
            order.append(f.type == proto::msg::DailyUpdate ? -1 : std::uint8_t(f.plain[0]));
    ASSERT_GE(order.size(), 3);  // sub-kinds of the daily records, -1 for the daily update
    EXPECT_EQ(order.mid(0, 3), (QList<int>{proto::daily::Lettered, -1, proto::daily::BackTestValues}));
    const auto history = readers::readLetteredHistory(c.all(proto::msg::DailyRecords).first().plain);
    ASSERT_TRUE(history.has_value());
    EXPECT_EQ(history->code, "600000");
    EXPECT_GE(history->bars.size(), 60 + 1);   // the history, today once traded, the prediction
    EXPECT_EQ(history->bars.last().date, 0);

    // Pushes: 105 and 109/12 while the stock trades.
    ASSERT_TRUE(c.waitFor([&] { return c.count(proto::msg::DailyUpdate) >= 3 && countSubKind(c, proto::msg::DailyRecords, proto::daily::LetteredUpdate) >= 2; }));
    for (const Frame& f : c.all(proto::msg::DailyUpdate))
        EXPECT_EQ(f.plain.size(), 8 + 224);
    // Older bars before the first one held: 109/11.
    const std::int32_t firstDate = history->bars.first().date;
    c.sendText(proto::cmd::OlderDailyBars, "1,600000," + QByteArray::number(history->bars[10].date) + ";2;");
    c.sendText(proto::cmd::OlderDailyBars, "1,600000," + QByteArray::number(firstDate) + ";2;");  // none older: no answer
    ASSERT_TRUE(c.waitFor([&] { return countSubKind(c, proto::msg::DailyRecords, proto::daily::LetteredOlder) == 1; }));
    for (const Frame& f : c.all(proto::msg::DailyRecords))
        if (f.plain.startsWith(char(proto::daily::LetteredOlder))) {
            const auto older = readers::readLetteredHistory(f.plain);
            ASSERT_TRUE(older.has_value());
            EXPECT_EQ(older->bars.size(), 10);
            EXPECT_EQ(older->bars.first().date, firstDate);
        }

    // ClearContent for the tag ends the pushes.
    c.sendText(proto::cmd::ClearContent, "ClearContent;2;");
    ASSERT_TRUE(roundTrip(c));
    const int pushed = c.count(proto::msg::DailyUpdate);
    QTest::qWait(500);
    c.pump();
    EXPECT_EQ(c.count(proto::msg::DailyUpdate), pushed);
    EXPECT_EQ(countSubKind(c, proto::msg::DailyRecords, proto::daily::LetteredOlder), 1);
}

TEST(ServerPages, ColumnFormsForTheDailyPages)
{
    ServerProcess server;
    ASSERT_TRUE(server.start(fast({QStringLiteral("--daily-form"), QStringLiteral("columns")})));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    ASSERT_TRUE(loginAndDirectory(c));
    c.sendText(proto::cmd::DailyBars, "Q000001;4;");
    ASSERT_TRUE(c.waitForType(proto::msg::BackTest));
    QList<int> order;
    for (const Frame& f : c.decoder.frames)
        if (f.type == proto::msg::DailyHistory || f.type == proto::msg::BackTest2 || f.type == proto::msg::DailyUpdate || f.type == proto::msg::BackTest)
            order.append(f.type);
    using namespace proto::msg;
    EXPECT_EQ(order.mid(0, 4), (QList<int>{DailyHistory, BackTest2, DailyUpdate, BackTest}));
    const auto h = readers::readHistory(c.first(proto::msg::DailyHistory)->plain);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->key, "Q000001");
    const QByteArray fourteen = c.first(proto::msg::BackTest2)->plain;
    EXPECT_EQ(fourteen.count(';'), 1 + h->bars.size());
    EXPECT_TRUE(c.first(proto::msg::BackTest)->plain.startsWith("Q000001,"));
    EXPECT_TRUE(c.first(proto::msg::BackTest)->plain.endsWith(';'));
    c.sendText(proto::cmd::OlderDailyBars, "2,000001," + QByteArray::number(h->bars[5].date) + ";4;");
    ASSERT_TRUE(c.waitFor([&] { return countSubKind(c, proto::msg::DailyRecords, proto::daily::Columns) == 1; }));
    for (const Frame& f : c.all(proto::msg::DailyRecords))
        if (f.plain.startsWith(char(proto::daily::Columns)))
            EXPECT_TRUE(f.plain.sliced(1).startsWith("2,000001,5;"));
    EXPECT_EQ(countSubKind(c, proto::msg::DailyRecords, proto::daily::Lettered), 0);
}

TEST(ServerPages, MinuteTickMessageAndSmallChartFollowThePage)
{
    ServerProcess server;
    // 100 trading seconds a step: often two one-minute bars end in one step. A loaded
    // machine may run the test past the close: the next day opens at once then, so the
    // pushes go on.
    ASSERT_TRUE(server.start(fast({QStringLiteral("--speed"), QStringLiteral("1000"), QStringLiteral("--tick-ms"),
                                   QStringLiteral("100"), QStringLiteral("--roll-after"), QStringLiteral("0")})));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    ASSERT_TRUE(loginAndDirectory(c));

    // Minute page of tag 1, one-minute bars: history, strength block, then updates.
    c.sendText(proto::cmd::MinuteBars, "1600000;1;1;");
    ASSERT_TRUE(c.waitForType(proto::msg::MinutePanes));
    const auto minutes = readers::readMinutes(c.first(proto::msg::MinuteBars)->plain);
    ASSERT_TRUE(minutes.has_value());
    EXPECT_EQ(minutes->period, 1);
    EXPECT_EQ(minutes->bars.last().time, -1);
    const QByteArray strength = c.first(proto::msg::MinutePanes)->plain;
    EXPECT_EQ(readers::u16(strength.constData() + 10), minutes->bars.size());
    ASSERT_TRUE(c.waitFor([&] { return c.count(proto::msg::MinuteUpdate) >= 6; }));
    int threes = 0;
    for (const Frame& f : c.all(proto::msg::MinuteUpdate)) {
        ASSERT_TRUE(f.plain.startsWith("1600000;1;"));
        const int body = int(f.plain.size()) - 10;
        ASSERT_TRUE(body == 2 * 164 || body == 3 * 164) << body;
        if (body == 3 * 164) {
            ++threes;
            EXPECT_GE(f.plain.size(), 501);
        } else {
            EXPECT_LT(f.plain.size(), 501);
            EXPECT_EQ(readers::i32(f.plain.constData() + 10 + 164), -1);   // the prediction last
        }
    }
    EXPECT_GT(threes, 0) << "several bars a step roll in three at a time";

    // The second page's period (20 by default) gets the second page's forms.
    c.sendText(proto::cmd::MinuteBars, "1600000;1;20;");
    ASSERT_TRUE(c.waitForType(proto::msg::MinutePaneSecond));
    ASSERT_NE(c.first(proto::msg::MinuteBarsSecond), nullptr);
    ASSERT_TRUE(c.waitFor([&] { return c.count(proto::msg::MinuteUpdateSecond) >= 1; }));
    EXPECT_TRUE(c.first(proto::msg::MinuteUpdateSecond)->plain.startsWith("1600000;20;"));

    // The same tag turns to its tick page: the minute pushes stop, the ticks come.
    c.sendText(proto::cmd::Ticks, "1,600000;1;");
    ASSERT_TRUE(c.waitForType(proto::msg::Ticks));
    ASSERT_TRUE(roundTrip(c));
    const int minutePushes = c.count(proto::msg::MinuteUpdate);
    ASSERT_TRUE(c.waitFor([&] { return c.count(proto::msg::Ticks) >= 4; }));
    EXPECT_EQ(c.count(proto::msg::MinuteUpdate), minutePushes);
    const QList<Frame> ticks = c.all(proto::msg::Ticks);
    // The first is the full list (n = 241 slots), the rest updates of one tick.
    readers::Cursor full(ticks[0].plain, 8);
    full.until(';');
    EXPECT_EQ(full.until(';'), "241");
    for (int k = 1; k < ticks.size(); ++k) {
        readers::Cursor u(ticks[k].plain, 8);
        u.until(';');
        const QByteArray n = u.until(';');
        if (n == "241")
            continue;   // a full list again after a long step
        EXPECT_EQ(n, "1");
        u.until(';');
        EXPECT_EQ(ticks[k].plain.size() - u.at, 20);
    }

    // The message page, and the small trend chart of tag 3: two stocks, then updates.
    c.sendText(proto::cmd::StockMessages, "1600000;1;");
    c.sendText(proto::cmd::SmallTickChart, "3;1,600000;");
    ASSERT_TRUE(c.waitForType(proto::msg::StockMessage));
    QList<QByteArray> fields = c.first(proto::msg::StockMessage)->plain.split(';');
    EXPECT_EQ(fields.size(), 2 + 15 + 1);
    ASSERT_TRUE(c.waitFor([&] { return c.count(proto::msg::SmallTicks) >= 3; }));
    EXPECT_TRUE(c.all(proto::msg::SmallTicks)[0].plain.startsWith("3;1;1600000;"));
    EXPECT_TRUE(c.all(proto::msg::SmallTicks)[1].plain.startsWith("3;0;p000001;"));
    ASSERT_TRUE(roundTrip(c));
    const int tickPushes = c.count(proto::msg::Ticks);
    QTest::qWait(300);
    c.pump();
    EXPECT_EQ(c.count(proto::msg::Ticks), tickPushes) << "the message page ended the tick pushes";
    EXPECT_GT(c.count(proto::msg::SmallTicks), 2);
}

TEST(ServerPages, TaiwanMinuteUpdatesKeepToTwoRecordsUnderANineByteHead)
{
    ServerProcess server;
    ASSERT_TRUE(server.start(fast({QStringLiteral("--mode"), QStringLiteral("taiwan"), QStringLiteral("--speed"), QStringLiteral("2000")})));
    WireClient c(false);
    ASSERT_TRUE(c.connectTo(server.port()));
    ASSERT_TRUE(loginAndDirectory(c));
    // A four-digit key and a one-digit period: "2330;1;" is 7 bytes, three records
    // would read as two.
    QByteArray key;
    for (int i = 0; i < c.core.store.count() && key.isEmpty(); ++i)
        if (c.core.store.entries()[i].kind == 96)
            key = c.core.store.entries()[i].key;
    ASSERT_EQ(key.size(), 4);
    c.sendText(proto::cmd::MinuteBars, key + ";0;1;");
    ASSERT_TRUE(c.waitForType(proto::msg::MinuteBars));
    ASSERT_TRUE(c.waitFor([&] { return c.count(proto::msg::MinuteUpdate) >= 8; }));
    for (const Frame& f : c.all(proto::msg::MinuteUpdate))
        ASSERT_EQ(f.plain.size(), 7 + 2 * 164);
}

TEST(ServerPages, TransactionListFullOlderAndNew)
{
    ServerProcess server;
    ASSERT_TRUE(server.start(fast()));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    ASSERT_TRUE(loginAndDirectory(c));
    c.sendText(proto::cmd::Transactions, "0;1;3;000001;-1;500;;");
    ASSERT_TRUE(c.waitFor([&] { return c.count(proto::msg::TransactionList) >= 3; }));
    const QList<Frame> lists = c.all(proto::msg::TransactionList);
    ASSERT_EQ(lists[0].plain[0], char(proto::trades::Full));
    auto header = [](const QByteArray& p) { return p.mid(1, p.indexOf(';') - 1).split(','); };
    const QList<QByteArray> h0 = header(lists[0].plain);
    ASSERT_EQ(h0.size(), 9);
    EXPECT_EQ(h0[0], "3");
    EXPECT_EQ(h0[1], "000001");
    int next = h0[4].toInt() + h0[5].toInt();
    // New trades continue where the list ended.
    for (int k = 1; k < lists.size(); ++k) {
        ASSERT_EQ(lists[k].plain[0], char(proto::trades::NewTrades));
        const QList<QByteArray> h = header(lists[k].plain);
        EXPECT_EQ(h[4].toInt(), next);
        EXPECT_GT(h[5].toInt(), 0);
        EXPECT_EQ(lists[k].plain.count(';'), 1 + h[5].toInt());
        next += h[5].toInt();
    }
    // Older trades on request, without moving the pushes.
    c.sendText(proto::cmd::Transactions, "0;1;3;000001;0;3;;");
    ASSERT_TRUE(c.waitFor([&] { return countSubKind(c, proto::msg::TransactionList, proto::trades::OlderTrades) == 1; }));
    for (const Frame& f : c.all(proto::msg::TransactionList))
        if (f.plain.startsWith(char(proto::trades::OlderTrades))) {
            const QList<QByteArray> h = header(f.plain);
            EXPECT_EQ(h[4], "0");
            EXPECT_EQ(h[5], "3");
            EXPECT_EQ(h[7], "0");
        }
    c.sendText(proto::cmd::ClearContent, "ClearContent;0;");
    ASSERT_TRUE(roundTrip(c));
    const int pushed = c.count(proto::msg::TransactionList);
    QTest::qWait(300);
    c.pump();
    EXPECT_EQ(c.count(proto::msg::TransactionList), pushed);
}

TEST(ServerPages, ConditionsFuturesAndTrend)
{
    ServerProcess server;
    ASSERT_TRUE(server.start(fast()));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    ASSERT_TRUE(loginAndDirectory(c));
    // The list requests asked for the synthesis and the contracts.
    ASSERT_TRUE(c.waitFor([&] { return c.count(proto::msg::FuturesSynthesis) >= 1 && c.count(proto::msg::FuturesContract) >= 4 && c.count(proto::msg::FuturesHistory) >= 4; }));
    QList<QByteArray> names;
    for (const Frame& f : c.all(proto::msg::FuturesContract))
        names.append(f.plain.left(4));
    EXPECT_EQ(names.mid(0, 4), (QList<QByteArray>{"A001", "A004", "A007", "B001"}));

    // A saved condition comes back as a screening result; one that does not parse as none.
    c.sendText(proto::cmd::ConditionSave, "0;(C0>C1)&(V0>n0);");
    c.sendText(proto::cmd::ConditionSave, "1;(C0>;");
    ASSERT_TRUE(c.waitForType(proto::msg::ScreeningResult, 2));
    const QByteArray result = c.all(proto::msg::ScreeningResult)[0].plain;
    ASSERT_TRUE(result.endsWith(';'));
    int known = 0;
    for (const QByteArray& key : result.split(';'))
        if (!key.isEmpty())
            known += c.core.store.findExactKey(key.constData()) != nullptr;
    EXPECT_GT(known, 10);
    EXPECT_EQ(known, result.count(';'));
    EXPECT_EQ(c.all(proto::msg::ScreeningResult)[1].plain, "-;");
    // The client's screening hook got both.
    int results = 0;
    for (const auto& got : c.core.screening.got)
        results += got.first == 27;
    EXPECT_EQ(results, 2);

    // Trend points arrive as minutes end, one point per minute.
    const int before = c.count(proto::msg::MarketTrend);
    ASSERT_TRUE(c.waitFor([&] { return c.count(proto::msg::MarketTrend) > before + 1; }));
    const QByteArray p = c.all(proto::msg::MarketTrend).last().plain;
    ASSERT_EQ(p[0], char(proto::trend::WithLines));
    const int n = readers::i16(p.constData() + 1);
    EXPECT_GE(n, 1);
    EXPECT_EQ(p.size(), 3 + 10 * n);
    // The login's message holds the day so far; each later one only the minutes that
    // ended since, so no point is sent twice.
    const auto trends = c.all(proto::msg::MarketTrend);
    for (qsizetype k = 1; k < trends.size(); ++k) {
        const QByteArray& before = trends[k - 1].plain;
        const QByteArray& now = trends[k].plain;
        const int lastBefore = readers::i16(before.constData() + 1) - 1;
        ASSERT_GE(lastBefore, 0);
        ASSERT_GE(now.size(), 13);
        EXPECT_GT(readers::i32(now.constData() + 3), readers::i32(before.constData() + 3 + 10 * lastBefore)) << k;
    }
}

TEST(ServerPages, TheNextTradingDayReachesEveryPage)
{
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--clock"), QStringLiteral("14:59"), QStringLiteral("--speed"), QStringLiteral("60"),
                              QStringLiteral("--tick-ms"), QStringLiteral("50"), QStringLiteral("--roll-after"), QStringLiteral("1"),
                              QStringLiteral("--alert-every"), QStringLiteral("0")}));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    ASSERT_TRUE(loginAndDirectory(c));
    c.sendText(proto::cmd::DailyBars, "1,600000;0;");
    c.sendText(proto::cmd::Ticks, "1,600000;1;");
    c.sendText(proto::cmd::Transactions, "2;1;1;600000;-1;100;;");
    ASSERT_TRUE(c.waitForType(proto::msg::Ticks));
    ASSERT_TRUE(c.waitFor([&] { return c.count(proto::msg::StockStates) >= 2; }, 15000)) << server.log().right(1500).constData();
    EXPECT_TRUE(server.log().contains("new trading day 2024-06-13"));
    ASSERT_TRUE(c.waitFor([&] { return countSubKind(c, proto::msg::TransactionList, proto::trades::Full) >= 2; }));
    // After the roll: a full tick list of the new day, an empty transaction list, and a
    // day update whose first record is the day just ended.
    const std::int32_t june12 = std::int32_t(QDateTime(QDate(2024, 6, 12), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    bool newDayTicks = false;
    for (const Frame& f : c.all(proto::msg::Ticks)) {
        readers::Cursor t(f.plain, 8);
        t.until(';');
        if (t.until(';') == "241" && t.until(';') == "1")
            newDayTicks = readers::i32(f.plain.constData() + t.at) == june12 + 86400 + 9 * 3600 + 30 * 60;
    }
    EXPECT_TRUE(newDayTicks);
    const QByteArray emptyList = c.all(proto::msg::TransactionList).last().plain;
    EXPECT_TRUE(emptyList.startsWith(char(proto::trades::Full) + QByteArray("1,600000,2,"))) << emptyList.left(40).constData();
    EXPECT_EQ(emptyList.split(',')[5], "0");
    // The first day update after the second stock-state message.
    int states = 0;
    const Frame* update = nullptr;
    for (const Frame& f : c.decoder.frames) {
        states += f.type == proto::msg::StockStates;
        if (states == 2 && f.type == proto::msg::DailyUpdate) {
            update = &f;
            break;
        }
    }
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(readers::i32(update->plain.constData() + 8), june12);
    EXPECT_EQ(readers::i32(update->plain.constData() + 8 + 112), 0);
}

}  // namespace
