// The chart pages end to end: the real server on a free port, each page request
// answered for the tag that asked, pushes for what the tags subscribed until they
// change page or clear, and the next trading day reaching every page.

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
    if (!c.waitForType(239))
        return false;
    c.requestDirectoryAndLists();
    return c.waitFor([&] { return c.count(15) >= 2 && c.count(240) >= 1; });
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

// After a keep-alive round trip every command before it has been handled.
bool roundTrip(WireClient& c)
{
    const int before = c.count(5);
    c.keepAlive();
    return c.waitFor([&] { return c.count(5) > before; });
}

TEST(ServerPages, DailyAnswersPushesAndOlderBars)
{
    ServerProcess server;
    ASSERT_TRUE(server.start(fast()));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    ASSERT_TRUE(loginAndDirectory(c));
    // Sent at login: the reference conditions; after the directory: the trend so far.
    ASSERT_EQ(c.count(252), 1);
    EXPECT_GE(c.count(13), 1);

    c.sendText(26, "1,600000;2;");
    ASSERT_TRUE(c.waitFor([&] { return countWhere(c, 109, [](const QByteArray& p) { return p.startsWith('\x14'); }) == 1; }));
    // In order: the lettered history, today and tomorrow, the back-test values.
    QList<int> order;
    for (const Frame& f : c.decoder.frames)
        if (f.type == 105 || f.type == 109)
            order.append(f.type == 105 ? 105 : 1090 + std::uint8_t(f.plain[0]));
    ASSERT_GE(order.size(), 3);
    EXPECT_EQ(order.mid(0, 3), (QList<int>{1100, 105, 1110}));
    const auto history = readers::readLetteredHistory(c.all(109).first().plain);
    ASSERT_TRUE(history.has_value());
    EXPECT_EQ(history->code, "600000");
    EXPECT_GE(history->bars.size(), 60 + 1);   // the history, today once traded, the prediction
    EXPECT_EQ(history->bars.last().date, 0);

    // Pushes: 105 and 109/12 while the stock trades.
    ASSERT_TRUE(c.waitFor([&] { return c.count(105) >= 3 && countWhere(c, 109, [](const QByteArray& p) { return p.startsWith('\x0c'); }) >= 2; }));
    for (const Frame& f : c.all(105))
        EXPECT_EQ(f.plain.size(), 8 + 224);
    // Older bars before the first one held: 109/11.
    const std::int32_t firstDate = history->bars.first().date;
    c.sendText(129, "1,600000," + QByteArray::number(history->bars[10].date) + ";2;");
    c.sendText(129, "1,600000," + QByteArray::number(firstDate) + ";2;");  // none older: no answer
    ASSERT_TRUE(c.waitFor([&] { return countWhere(c, 109, [](const QByteArray& p) { return p.startsWith('\x0b'); }) == 1; }));
    for (const Frame& f : c.all(109))
        if (f.plain.startsWith('\x0b')) {
            const auto older = readers::readLetteredHistory(f.plain);
            ASSERT_TRUE(older.has_value());
            EXPECT_EQ(older->bars.size(), 10);
            EXPECT_EQ(older->bars.first().date, firstDate);
        }

    // ClearContent for the tag ends the pushes.
    c.sendText(255, "ClearContent;2;");
    ASSERT_TRUE(roundTrip(c));
    const int pushed = c.count(105);
    QTest::qWait(500);
    c.pump();
    EXPECT_EQ(c.count(105), pushed);
    EXPECT_EQ(countWhere(c, 109, [](const QByteArray& p) { return p.startsWith('\x0b'); }), 1);
}

TEST(ServerPages, ColumnFormsForTheDailyPages)
{
    ServerProcess server;
    ASSERT_TRUE(server.start(fast({QStringLiteral("--daily-form"), QStringLiteral("columns")})));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    ASSERT_TRUE(loginAndDirectory(c));
    c.sendText(26, "Q000001;4;");
    ASSERT_TRUE(c.waitForType(9));
    QList<int> order;
    for (const Frame& f : c.decoder.frames)
        if (f.type == 2 || f.type == 14 || f.type == 105 || f.type == 9)
            order.append(f.type);
    EXPECT_EQ(order.mid(0, 4), (QList<int>{2, 14, 105, 9}));
    const auto h = readers::readHistory(c.first(2)->plain);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->key, "Q000001");
    const QByteArray fourteen = c.first(14)->plain;
    EXPECT_EQ(fourteen.count(';'), 1 + h->bars.size());
    EXPECT_TRUE(c.first(9)->plain.startsWith("Q000001,"));
    EXPECT_TRUE(c.first(9)->plain.endsWith(';'));
    c.sendText(129, "2,000001," + QByteArray::number(h->bars[5].date) + ";4;");
    ASSERT_TRUE(c.waitFor([&] { return countWhere(c, 109, [](const QByteArray& p) { return p.startsWith('\x01'); }) == 1; }));
    for (const Frame& f : c.all(109))
        if (f.plain.startsWith('\x01'))
            EXPECT_TRUE(f.plain.startsWith("\x01" "2,000001,5;"));
    EXPECT_EQ(countWhere(c, 109, [](const QByteArray& p) { return p.startsWith('\x0a'); }), 0);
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
    c.sendText(30, "1600000;1;1;");
    ASSERT_TRUE(c.waitForType(18));
    const auto minutes = readers::readMinutes(c.first(16)->plain);
    ASSERT_TRUE(minutes.has_value());
    EXPECT_EQ(minutes->period, 1);
    EXPECT_EQ(minutes->bars.last().time, -1);
    const QByteArray strength = c.first(18)->plain;
    EXPECT_EQ(readers::u16(strength.constData() + 10), minutes->bars.size());
    ASSERT_TRUE(c.waitFor([&] { return c.count(106) >= 6; }));
    int threes = 0;
    for (const Frame& f : c.all(106)) {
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

    // The same tag turns to its tick page: the minute pushes stop, the ticks come.
    c.sendText(38, "1,600000;1;");
    ASSERT_TRUE(c.waitForType(20));
    ASSERT_TRUE(roundTrip(c));
    const int minutePushes = c.count(106);
    ASSERT_TRUE(c.waitFor([&] { return c.count(20) >= 4; }));
    EXPECT_EQ(c.count(106), minutePushes);
    const QList<Frame> ticks = c.all(20);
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
    c.sendText(37, "1600000;1;");
    c.sendText(40, "3;1,600000;");
    ASSERT_TRUE(c.waitForType(1));
    QList<QByteArray> fields = c.first(1)->plain.split(';');
    EXPECT_EQ(fields.size(), 2 + 15 + 1);
    ASSERT_TRUE(c.waitFor([&] { return c.count(108) >= 3; }));
    EXPECT_TRUE(c.all(108)[0].plain.startsWith("3;1;1600000;"));
    EXPECT_TRUE(c.all(108)[1].plain.startsWith("3;0;p000001;"));
    ASSERT_TRUE(roundTrip(c));
    const int tickPushes = c.count(20);
    QTest::qWait(300);
    c.pump();
    EXPECT_EQ(c.count(20), tickPushes) << "the message page ended the tick pushes";
    EXPECT_GT(c.count(108), 2);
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
    c.sendText(30, key + ";0;1;");
    ASSERT_TRUE(c.waitForType(16));
    ASSERT_TRUE(c.waitFor([&] { return c.count(106) >= 8; }));
    for (const Frame& f : c.all(106))
        ASSERT_EQ(f.plain.size(), 7 + 2 * 164);
}

TEST(ServerPages, TransactionListFullOlderAndNew)
{
    ServerProcess server;
    ASSERT_TRUE(server.start(fast()));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    ASSERT_TRUE(loginAndDirectory(c));
    c.sendText(41, "0;1;3;000001;-1;500;;");
    ASSERT_TRUE(c.waitFor([&] { return c.count(111) >= 3; }));
    const QList<Frame> lists = c.all(111);
    ASSERT_EQ(lists[0].plain[0], '\x01');
    auto header = [](const QByteArray& p) { return p.mid(1, p.indexOf(';') - 1).split(','); };
    const QList<QByteArray> h0 = header(lists[0].plain);
    ASSERT_EQ(h0.size(), 9);
    EXPECT_EQ(h0[0], "3");
    EXPECT_EQ(h0[1], "000001");
    int next = h0[4].toInt() + h0[5].toInt();
    // New trades continue where the list ended.
    for (int k = 1; k < lists.size(); ++k) {
        ASSERT_EQ(lists[k].plain[0], '\x02');
        const QList<QByteArray> h = header(lists[k].plain);
        EXPECT_EQ(h[4].toInt(), next);
        EXPECT_GT(h[5].toInt(), 0);
        EXPECT_EQ(lists[k].plain.count(';'), 1 + h[5].toInt());
        next += h[5].toInt();
    }
    // Older trades on request, without moving the pushes.
    c.sendText(41, "0;1;3;000001;0;3;;");
    ASSERT_TRUE(c.waitFor([&] { return countWhere(c, 111, [](const QByteArray& p) { return p.startsWith('\x03'); }) == 1; }));
    for (const Frame& f : c.all(111))
        if (f.plain.startsWith('\x03')) {
            const QList<QByteArray> h = header(f.plain);
            EXPECT_EQ(h[4], "0");
            EXPECT_EQ(h[5], "3");
            EXPECT_EQ(h[7], "0");
        }
    c.sendText(255, "ClearContent;0;");
    ASSERT_TRUE(roundTrip(c));
    const int pushed = c.count(111);
    QTest::qWait(300);
    c.pump();
    EXPECT_EQ(c.count(111), pushed);
}

TEST(ServerPages, ConditionsFuturesAndTrend)
{
    ServerProcess server;
    ASSERT_TRUE(server.start(fast()));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    ASSERT_TRUE(loginAndDirectory(c));
    // The list requests asked for the synthesis and the contracts.
    ASSERT_TRUE(c.waitFor([&] { return c.count(23) >= 1 && c.count(24) >= 4 && c.count(25) >= 4; }));
    QList<QByteArray> names;
    for (const Frame& f : c.all(24))
        names.append(f.plain.left(4));
    EXPECT_EQ(names.mid(0, 4), (QList<QByteArray>{"A001", "A004", "A007", "B001"}));

    // A saved condition comes back as a screening result; one that does not parse as none.
    c.sendText(254, "0;(C0>C1)&(V0>n0);");
    c.sendText(254, "1;(C0>;");
    ASSERT_TRUE(c.waitForType(27, 2));
    const QByteArray result = c.all(27)[0].plain;
    ASSERT_TRUE(result.endsWith(';'));
    int known = 0;
    for (const QByteArray& key : result.split(';'))
        if (!key.isEmpty())
            known += c.core.store.findExactKey(key.constData()) != nullptr;
    EXPECT_GT(known, 10);
    EXPECT_EQ(known, result.count(';'));
    EXPECT_EQ(c.all(27)[1].plain, "-;");
    // The client's screening hook got both.
    int results = 0;
    for (const auto& got : c.core.screening.got)
        results += got.first == 27;
    EXPECT_EQ(results, 2);

    // Trend points arrive as minutes end, one point per minute.
    const int before = c.count(13);
    ASSERT_TRUE(c.waitFor([&] { return c.count(13) > before + 1; }));
    const QByteArray p = c.all(13).last().plain;
    ASSERT_EQ(p[0], '\x01');
    const int n = readers::i16(p.constData() + 1);
    EXPECT_GE(n, 1);
    EXPECT_EQ(p.size(), 3 + 10 * n);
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
    c.sendText(26, "1,600000;0;");
    c.sendText(38, "1,600000;1;");
    c.sendText(41, "2;1;1;600000;-1;100;;");
    ASSERT_TRUE(c.waitForType(20));
    ASSERT_TRUE(c.waitFor([&] { return c.count(254) >= 2; }, 15000)) << server.log().right(1500).constData();
    EXPECT_TRUE(server.log().contains("new trading day 2024-06-13"));
    ASSERT_TRUE(c.waitFor([&] { return countWhere(c, 111, [](const QByteArray& p) { return p.startsWith('\x01'); }) >= 2; }));
    // After the roll: a full tick list of the new day, an empty transaction list, and a
    // day update whose first record is the day just ended.
    const std::int32_t june12 = std::int32_t(QDateTime(QDate(2024, 6, 12), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    bool newDayTicks = false;
    for (const Frame& f : c.all(20)) {
        readers::Cursor t(f.plain, 8);
        t.until(';');
        if (t.until(';') == "241" && t.until(';') == "1")
            newDayTicks = readers::i32(f.plain.constData() + t.at) == june12 + 86400 + 9 * 3600 + 30 * 60;
    }
    EXPECT_TRUE(newDayTicks);
    const QByteArray emptyList = c.all(111).last().plain;
    EXPECT_TRUE(emptyList.startsWith("\x01" "1,600000,2,")) << emptyList.left(40).constData();
    EXPECT_EQ(emptyList.split(',')[5], "0");
    // The first day update after the second stock-state message.
    int states = 0;
    const Frame* update = nullptr;
    for (const Frame& f : c.decoder.frames) {
        states += f.type == 254;
        if (states == 2 && f.type == 105) {
            update = &f;
            break;
        }
    }
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(readers::i32(update->plain.constData() + 8), june12);
    EXPECT_EQ(readers::i32(update->plain.constData() + 8 + 112), 0);
}

}  // namespace
