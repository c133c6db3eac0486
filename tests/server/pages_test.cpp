// Page payloads against their byte layouts, written out here by hand: offsets, record
// sizes, field counts, separators, terminators and the values the fields must carry.

#include "foundation/Protocol.h"
#include "page_readers.h"

#include "server/PagePayloads.h"
#include "server/Screening.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cstring>

using demo::Market;
namespace payload = demo::payload;
using readers::f32;
using readers::f64;
using readers::i16;
using readers::i32;
using readers::u16;
using readers::u32;

namespace {

// Builds a market with a fixed seed and session day, a given history length and mode, and advances
// it to `second`. The tests read `second` as seconds after the open: the China market's 3600 gives
// a last minute bar ending at 10:30, 61 tick slots and twelve five-minute futures records.
Market makeMarket(demo::MarketMode mode, int days, double second)
{
    Market::Config c;
    c.mode = mode;
    c.seed = 3;
    c.sessionDate = QDate(2024, 6, 12);
    c.historyDays = days;
    c.tradesPerSecond = 30;
    Market m(c);
    // Trades are simulated up to this point, so the quote, the trades and today's bars reflect
    // only what happened before `second`; with 0 nothing has traded.
    m.advanceTo(second);
    return m;
}

// China: 40 days of history, an hour traded. Taiwan: a long history, nothing traded.
const Market& china()
{
    // The function-local static is built on the first call and then shared by every test that
    // calls china(). Because it is handed out as a const reference, no test can change the market
    // under another.
    static const Market m = makeMarket(demo::MarketMode::China, 40, 3600);
    return m;
}
const Market& longTaiwan()
{
    // Nothing traded, so the daily series is the 900 history days plus the prediction bar, with no
    // today bar: 901 in all, as the long-history test asserts.
    static const Market m = makeMarket(demo::MarketMode::Taiwan, 900, 0);
    return m;
}

// Returns the index of the (skip + 1)-th stock with kind 1, sub-kind 1 and more than ten trades,
// or -1 if there are not that many. `skip-- == 0` is evaluated only when the other conditions
// hold, so only matching stocks use up the skip. With skip = 1, the first match turns skip into 0
// and fails, and the second match is returned.
int tradedShare(const Market& m, int skip = 0)
{
    for (int i = 0; i < m.count(); ++i)
        if (m.stock(i).kind == 1 && m.stock(i).subKind == 1 && m.stock(i).quote.trades > 10 && skip-- == 0)
            return i;
    return -1;
}

// Splits a terminator-ended text: "a;b;" gives {a, b}, not {a, b, ""}. Only one trailing empty
// item is dropped, so "a;;" gives {a, ""}. An empty text splits to {""} and comes back as an empty
// list.
QList<QByteArray> fields(const QByteArray& text, char sep)
{
    QList<QByteArray> f = text.split(sep);
    if (!f.isEmpty() && f.last().isEmpty())
        f.removeLast();
    return f;
}

// Midnight UTC of the session day, in seconds. The tests add a time of day to it, such as 9 * 3600
// + 30 * 60 for the open. Stamps in the payloads are compared as UTC seconds, so `% 86400` gives
// their time of day.
const std::int32_t kSessionDay = std::int32_t(QDateTime(QDate(2024, 6, 12), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());

// ---- daily --------------------------------------------------------------------------------

TEST(PageDaily, HistoryBarsCarryTheDecisionTexts)
{
    const Market& m = china();
    const int i = tradedShare(m);
    ASSERT_GE(i, 0);
    const demo::DemoStock& s = m.stock(i);
    const QByteArray p = payload::dailyHistory(m, i);
    // The header is the key followed by two decimals, in the "K;dec;" form that readHistory reads.
    // The u16 bar count follows it immediately.
    const QByteArray head = s.key + ";2;";
    ASSERT_TRUE(p.startsWith(head));
    const int count = u16(p.constData() + head.size());
    ASSERT_EQ(count, 40 + 2);  // the history, today, the prediction bar

    // Walk the bars: 40 binary bytes, then four ';'-terminated texts.
    qsizetype at = head.size() + 2;
    QList<QList<QByteArray>> texts;
    QList<const char*> bins;
    // Each bar has 40 binary bytes, followed by the traded, decision, navigation and signal texts.
    // The 40 bytes are an i32 date at offset 0, four f64 prices at 4, 12, 20 and 28, and a u32
    // volume at 36.
    for (int k = 0; k < count; ++k) {
        bins.append(p.constData() + at);
        at += 40;
        QList<QByteArray> t;
        for (int f = 0; f < 4; ++f) {
            const qsizetype end = p.indexOf(';', at);
            // ASSERT_GE returns from the whole test, so a missing terminator stops the walk before
            // it reads past the payload.
            ASSERT_GE(end, 0);
            t.append(p.mid(at, end - at));
            at = end + 1;
        }
        texts.append(t);
    }
    // The walk must end exactly at the payload's last byte; trailing bytes would mean a wrong bar
    // count or record size.
    EXPECT_EQ(at, p.size());
    const auto history = m.dailyHistory(i);
    EXPECT_EQ(i32(bins[0]), Market::dayStamp(m.tradingDays().front()));
    // History prices are integers in price units, and two decimals means dividing by 100: an open
    // of 1234 must arrive as 12.34.
    EXPECT_DOUBLE_EQ(f64(bins[0] + 4), double(history[0].open) / 100);
    EXPECT_DOUBLE_EQ(f64(bins[0] + 12), double(history[0].high) / 100);
    EXPECT_DOUBLE_EQ(f64(bins[0] + 20), double(history[0].low) / 100);
    EXPECT_DOUBLE_EQ(f64(bins[0] + 28), double(history[0].close) / 100);
    EXPECT_EQ(u32(bins[0] + 36), std::uint32_t(history[0].volume));
    EXPECT_EQ(texts[0][3], QByteArray("D"));           // the first bar starts the position
    // The next-to-last bar is today. Its date is the session day, and its close is the live last
    // price rather than a history close.
    EXPECT_EQ(i32(bins[count - 2]), kSessionDay);      // today
    EXPECT_DOUBLE_EQ(f64(bins[count - 2] + 28), double(s.quote.last) / 100);
    EXPECT_EQ(i32(bins[count - 1]), 0);                // the prediction bar
    EXPECT_EQ(texts[count - 1][0], QByteArray());      // no trade
    EXPECT_EQ(texts[count - 1][3], QByteArray());      // no signal
    int signalCount = 0;
    for (int k = 0; k < count; ++k) {
        // Decision and navigation are prices with two decimals; a traded price only
        // with a trading letter.
        for (int f : {1, 2}) {
            // The text must contain a '.' and be exactly two characters longer after it. For
            // "12.34", the size is 5 and the '.' is at 2, so 5 - 2 = 3.
            ASSERT_TRUE(texts[k][f].contains('.')) << k;
            EXPECT_EQ(texts[k][f].size() - texts[k][f].indexOf('.'), 3) << texts[k][f].constData();
            EXPECT_GT(texts[k][f].toDouble(), 0);
        }
        EXPECT_LE(texts[k][3].size(), 1);
        // Only the letters B, S, A, P, b and s count as trades. Each bar carrying one must also
        // have a traded price in its first text.
        if (!texts[k][3].isEmpty() && QByteArray("BSAPbs").contains(texts[k][3][0])) {
            ++signalCount;
            EXPECT_FALSE(texts[k][0].isEmpty()) << k;
        }
    }
    // Requiring at least one trading letter makes sure the traded-price check above ran on some
    // bar at all.
    EXPECT_GT(signalCount, 0);

    // The same values reach the day chart through the lettered form.
    const payload::DailySeries d = payload::dailySeries(m, i);
    // The lettered reader divides integers by 100. A bar "N1234,D34" gives decision (1234 - 34) /
    // 100 = 12.00, which must print as the same "12.00" the history sent.
    const auto lettered = readers::readLetteredHistory(payload::letteredHistory(s, d));
    ASSERT_TRUE(lettered.has_value());
    ASSERT_EQ(lettered->bars.size(), count);
    for (int k = 0; k < count; ++k) {
        EXPECT_EQ(QByteArray::number(lettered->bars[k].decision, 'f', 2), texts[k][1]);
        EXPECT_EQ(QByteArray::number(lettered->bars[k].navigation, 'f', 2), texts[k][2]);
        EXPECT_EQ(lettered->bars[k].signal, texts[k][3]);
    }
}

TEST(PageDaily, IndicatorLinesFollowTheHistoryBars)
{
    const Market& m = china();
    const int i = tradedShare(m);
    const demo::DemoStock& s = m.stock(i);
    const payload::DailySeries d = payload::dailySeries(m, i);
    int first = -1;
    // `first` is the index of the oldest bar dailyHistory sends. A 42-bar history fits whole, so
    // it must stay 0, and dailyIndicators is asked for lines from that same bar.
    payload::dailyHistory(s, d, &first);
    EXPECT_EQ(first, 0);
    const QByteArray p = payload::dailyIndicators(s, d, first);
    ASSERT_TRUE(p.startsWith(s.key + ';'));
    // After the key comes one ';'-terminated line per series bar. Because `first` is 0, line k
    // lines up with lettered bar k.
    const QList<QByteArray> lines = fields(p.mid(s.key.size() + 1), ';');
    ASSERT_EQ(lines.size(), d.size());
    const auto lettered = readers::readLetteredHistory(payload::letteredHistory(s, d));
    ASSERT_TRUE(lettered.has_value());
    for (int k = 0; k < lines.size(); ++k) {
        // retail, middle, large, main, inventory energy, average, direction, energy ratio
        const QList<QByteArray> f = lines[k].split(',');
        ASSERT_EQ(f.size(), 8) << lines[k].constData();
        const readers::DayBar& b = lettered->bars[k];
        EXPECT_EQ(f[0].toLongLong(), b.retail);
        EXPECT_EQ(f[1].toLongLong(), b.middle);
        EXPECT_EQ(f[2].toLongLong(), b.large);
        EXPECT_EQ(f[3].toLongLong(), b.main);
        EXPECT_NEAR(f[4].toDouble(), b.invEnergy, 1e-9);
        EXPECT_NEAR(f[5].toDouble(), b.invAverage, 1e-9);
        EXPECT_NEAR(f[6].toDouble(), b.invDirection, 1e-9);
        EXPECT_NEAR(f[7].toDouble(), b.energyPercent, 1e-9);
        // The energy ratio is read as a percentage and must stay within -100 to 100.
        EXPECT_LE(std::fabs(b.energyPercent), 100.0);
        // The four classes balance.
        EXPECT_EQ(b.retail + b.middle + b.large + b.main, 0);
    }
    // The flows follow the move: main force buys on days that rise from open to close.
    int agree = 0, moves = 0;
    // Starts at 1 because each day needs the previous close. Stops before the last bar, the
    // prediction, which has no traded move.
    for (int k = 1; k + 1 < lettered->bars.size(); ++k) {
        const readers::DayBar& b = lettered->bars[k];
        const double prev = lettered->bars[k - 1].close;
        // The open-to-close move plus half the gap from the previous close, both relative to that
        // close. With previous 10.00, open 10.00 and close 10.10, this is 0.01 + 0.005 = 0.015, so
        // the day counts and main must be positive. A main of 0 on such a day counts as
        // disagreeing.
        const double move = (b.close - b.open) / prev + 0.5 * (b.close - prev) / prev;
        if (std::fabs(move) > 0.005) {
            ++moves;
            agree += (move > 0) == (b.main > 0);
        }
    }
    // Every day that moved more than half a percent must agree; a single contrary day fails the
    // test.
    EXPECT_EQ(agree, moves);
}

TEST(PageDaily, TodayAndTomorrowRecords)
{
    const Market& m = china();
    const int i = tradedShare(m);
    const demo::DemoStock& s = m.stock(i);
    const payload::DailySeries d = payload::dailySeries(m, i);
    const QByteArray p = payload::dailyUpdate(s, d);
    // The two records start right after the key and its ';'.
    const qsizetype at = s.key.size() + 1;
    ASSERT_EQ(p.left(at), s.key + ';');
    ASSERT_EQ(p.size() - at, 2 * 112);   // two long records: 224 >= 218 bytes after the key
    const auto lettered = readers::readLetteredHistory(payload::letteredHistory(s, d));
    ASSERT_TRUE(lettered.has_value());
    for (int r = 0; r < 2; ++r) {
        // Each record is 112 bytes: five i32 (the date and four flows) at 0 to 19, ten f64 at 20
        // to 99, an 8-byte signal at 100 and a u32 volume at 108.
        const char* rec = p.constData() + at + 112 * r;
        // The records are today and the prediction, the last two bars of the lettered series in
        // that order.
        const readers::DayBar& b = lettered->bars[lettered->bars.size() - 2 + r];
        EXPECT_EQ(i32(rec + 0), r == 0 ? kSessionDay : 0);
        EXPECT_EQ(i32(rec + 4), b.retail);
        EXPECT_EQ(i32(rec + 8), b.middle);
        EXPECT_EQ(i32(rec + 12), b.large);
        EXPECT_EQ(i32(rec + 16), b.main);
        EXPECT_DOUBLE_EQ(f64(rec + 20), b.open);
        EXPECT_DOUBLE_EQ(f64(rec + 28), b.high);
        EXPECT_DOUBLE_EQ(f64(rec + 36), b.low);
        EXPECT_DOUBLE_EQ(f64(rec + 44), b.close);
        EXPECT_DOUBLE_EQ(f64(rec + 52), b.traded);
        EXPECT_NEAR(f64(rec + 60), b.decision, 1e-9);
        EXPECT_NEAR(f64(rec + 68), b.navigation, 1e-9);
        EXPECT_NEAR(f64(rec + 76), b.invEnergy, 1e-9);
        EXPECT_NEAR(f64(rec + 84), b.invAverage, 1e-9);
        EXPECT_NEAR(f64(rec + 92), b.invDirection, 1e-9);
        // QByteArray(rec + 100) reads up to the first NUL. The signal can hold at most seven
        // characters, and byte 107 must be NUL so the read stops inside the field.
        EXPECT_EQ(QByteArray(rec + 100), b.signal.left(7));   // NUL-terminated in 8 bytes
        EXPECT_EQ(rec[107], '\0');
        EXPECT_EQ(u32(rec + 108), std::uint32_t(b.volume));
    }
    EXPECT_EQ(u32(p.constData() + at + 112 + 108), 0u);      // the prediction has no volume
}

TEST(PageDaily, LetteredSubKindsAndBackTest)
{
    const Market& m = china();
    const int i = tradedShare(m);
    const demo::DemoStock& s = m.stock(i);
    const payload::DailySeries d = payload::dailySeries(m, i);

    // 109/10: sub-kind byte 10, "kind,code,dec,count;", then i32 date + list per bar.
    const QByteArray full = payload::letteredHistory(s, d);
    // The first byte is the sub-kind. The text header follows, and then the binary date of bar 0.
    ASSERT_EQ(full[0], char(proto::daily::Lettered));
    // Kind 1, the stock's code, two decimals and 42 bars: the 40 history days, today and the
    // prediction.
    const QByteArray head = "1," + s.code + ",2,42;";
    ASSERT_EQ(full.mid(1, head.size()), head);
    const char* bar0 = full.constData() + 1 + head.size();
    EXPECT_EQ(i32(bar0), Market::dayStamp(m.tradingDays().front()));
    // The list is the text between the 4-byte date and the next ';'.
    const QByteArray list0 = QByteArray(bar0 + 4).left(QByteArray(bar0 + 4).indexOf(';'));
    const auto h0 = m.dailyHistory(i)[0];
    // N first (the close in price units), then the relative letters, each N - value.
    const QList<QByteArray> items = list0.split(',');
    // The letters come in a fixed order: N, O, H, L, D, A, B. A close of 1234 and an open of 1200
    // give "N1234" and "O34", because each relative letter holds N minus its own value.
    EXPECT_EQ(items[0], "N" + QByteArray::number(qlonglong(h0.close)));
    EXPECT_EQ(items[1], "O" + QByteArray::number(qlonglong(h0.close - h0.open)));
    EXPECT_EQ(items[2], "H" + QByteArray::number(qlonglong(h0.close - h0.high)));
    EXPECT_EQ(items[3], "L" + QByteArray::number(qlonglong(h0.close - h0.low)));
    // The first bar's lines are its open: D, A and B are N - open.
    for (int k : {4, 5, 6})
        EXPECT_EQ(items[k].mid(1), QByteArray::number(qlonglong(h0.close - h0.open))) << items[k].constData();
    EXPECT_EQ(items[4][0], 'D');
    EXPECT_EQ(items[5][0], 'A');
    EXPECT_EQ(items[6][0], 'B');
    // The signal item "SD" sits between commas, matching the "D" signal the first history bar
    // starts with. V carries the raw volume, not a difference from N.
    EXPECT_TRUE(list0.contains(",SD,"));
    EXPECT_TRUE(list0.contains(",V" + QByteArray::number(qlonglong(h0.volume)) + ','));

    // 109/12: the last two bars, today then the prediction.
    const auto update = readers::readLetteredHistory(payload::letteredUpdate(s, d));
    ASSERT_TRUE(update.has_value());
    EXPECT_EQ(update->subKind, 12);
    ASSERT_EQ(update->bars.size(), 2);
    EXPECT_EQ(update->bars[0].date, kSessionDay);
    EXPECT_EQ(update->bars[1].date, 0);

    // 109/11: the bars before a date, newest last, none of them the prediction bar.
    const std::int32_t cut = d.bars[20].date;
    const auto older = readers::readLetteredHistory(payload::olderBars(s, d, cut, false));
    ASSERT_TRUE(older.has_value());
    EXPECT_EQ(older->subKind, 11);
    ASSERT_EQ(older->bars.size(), 20);
    EXPECT_EQ(older->bars.last().date, d.bars[19].date);
    // When nothing is older than the cut, the payload is empty rather than a header with a count
    // of 0.
    EXPECT_TRUE(payload::olderBars(s, d, d.bars[0].date, false).isEmpty());

    // 109/1: byte 1, "kind,code,count;", then i32 date + 17 values; every value present.
    const QByteArray columns = payload::olderBars(s, d, cut, true);
    ASSERT_EQ(columns[0], char(proto::daily::Columns));
    const QByteArray chead = "1," + s.code + ",20;";
    ASSERT_EQ(columns.mid(1, chead.size()), chead);
    qsizetype at = 1 + chead.size();
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(i32(columns.constData() + at), d.bars[std::size_t(k)].date);
        // The search for ';' starts after the 4 date bytes, so a ';' byte inside the binary date
        // cannot end the record early.
        const qsizetype end = columns.indexOf(';', at + 4);
        const QList<QByteArray> v = columns.mid(at + 4, end - at - 4).split(',');
        ASSERT_EQ(v.size(), 17);
        for (const QByteArray& x : v)
            EXPECT_FALSE(x.isEmpty());
        // The fourth value is the close as a two-decimal price text. The ninth is a single
        // character, either a signal letter or a blank.
        EXPECT_EQ(v[3], payload::priceText(d.bars[std::size_t(k)].close, 2));   // close
        EXPECT_EQ(v[8].size(), 1);                                               // signal letter or blank
        at = end + 1;
    }
    EXPECT_EQ(at, columns.size());

    // Back-test: type 9 "K,amount,rate;" and 109/20 "\x14kind,code,A..,B.." without a terminator.
    const QList<QByteArray> nine = fields(payload::backTestText(s, d), ';');
    ASSERT_EQ(nine.size(), 1);
    const QList<QByteArray> v9 = nine[0].split(',');
    ASSERT_EQ(v9.size(), 3);
    EXPECT_EQ(v9[0], s.key);
    const QByteArray twenty = payload::backTestRecord(s, d);
    // Record 20 starts with the sub-kind byte. It repeats the amount and rate texts from type 9
    // under the letters A and B, with no terminator.
    EXPECT_EQ(twenty, QByteArray("\x14") + "1," + s.code + ",A" + v9[1] + ",B" + v9[2]);
}

TEST(PageDaily, LongHistoriesKeepTheNewestBarsInOneFrame)
{
    const Market& m = longTaiwan();
    // Looks up the kind-96 stock that shares stock 40's code; that is the stock this test reads.
    const int i = m.indexOfKindCode(96, m.stock(40).code);
    const demo::DemoStock& s = m.stock(i);
    const payload::DailySeries d = payload::dailySeries(m, i);
    ASSERT_EQ(d.size(), 901);   // not traded: the history and the prediction bar
    int first = -1;
    const QByteArray two = payload::dailyHistory(s, d, &first);
    // 901 bars do not fit in one part. The history keeps within kMaxPartBytes by starting at
    // `first` > 0, which drops the oldest bars.
    EXPECT_LE(two.size(), payload::kMaxPartBytes);
    EXPECT_GT(first, 0);
    const auto h = readers::readHistory(two);
    ASSERT_TRUE(h.has_value());
    // What is sent is the tail of the series, bars first to the end, so it still closes with the
    // prediction bar (date 0).
    EXPECT_EQ(h->bars.size(), d.size() - first);
    EXPECT_EQ(h->bars.last().date, 0);
    EXPECT_EQ(h->bars.first().date, d.bars[std::size_t(first)].date);
    const QByteArray letters = payload::letteredHistory(s, d);
    EXPECT_LE(letters.size(), payload::kMaxPartBytes);
    const auto l = readers::readLetteredHistory(letters);
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->bars.last().date, 0);
    // The older bars come in pieces that fit too, each ending just before the cut.
    const QByteArray older = payload::olderBars(s, d, l->bars.first().date, false);
    EXPECT_LE(older.size(), payload::kMaxPartBytes);
    const auto o = readers::readLetteredHistory(older);
    ASSERT_TRUE(o.has_value());
    EXPECT_LT(o->bars.last().date, l->bars.first().date);
    // With 901 bars and a lettered window of 300, the window covers indexes 601 to 900. The older
    // piece must then end at index 901 - 1 - 300 = 600.
    EXPECT_EQ(o->bars.last().date, d.bars[std::size_t(d.size() - 1 - l->bars.size())].date);
}

// ---- minute -------------------------------------------------------------------------------

TEST(PageMinute, HistoryStrengthAndUpdateRecords)
{
    const Market& m = china();
    const int i = tradedShare(m);
    const demo::DemoStock& s = m.stock(i);
    // The minute view uses a 5-minute period, which shows up in the headers as ";5;".
    const payload::MinuteView v = payload::minuteView(m, i, 5);
    int first = -1;
    const QByteArray p = payload::minuteHistory(m, v, &first);
    // Key, period 5 and two decimals, in the "K;period;dec;" form that readMinutes reads.
    const QByteArray head = s.key + ";5;2;";
    ASSERT_TRUE(p.startsWith(head));
    const int count = u16(p.constData() + head.size());
    // The bars from `first` to the end of the series, plus one prediction bar that is not in the
    // series.
    ASSERT_EQ(count, int(v.series.bars.size()) - first + 1);
    // An hour of the session at five minutes: 12 bars today; 48 a day before.
    EXPECT_EQ(int(v.series.bars.size()) - v.series.todayFirst, 12);
    EXPECT_EQ(v.series.todayFirst % 48, 0);
    qsizetype at = head.size() + 2;
    const char* firstBar = p.constData() + at;
    const char* lastBar = nullptr;
    // Each record has 68 binary bytes: an i32 time, four f64 prices and eight i32 flows and
    // holdings (4 + 32 + 32). After them come the traded, decision, navigation and code texts.
    for (int k = 0; k < count; ++k) {
        lastBar = p.constData() + at;
        at += 68;
        for (int t = 0; t < 4; ++t) {
            const qsizetype end = p.indexOf(';', at);
            ASSERT_GE(end, 0);
            at = end + 1;
        }
    }
    EXPECT_EQ(at, p.size());
    // Bars end at their stamp: the first five minutes of a day end at 09:35.
    if (first % 48 == 0)
        EXPECT_EQ(i32(firstBar) % 86400, 9 * 3600 + 35 * 60);
    // The minute prediction bar is stamped -1, not 0 as in the daily history.
    EXPECT_EQ(i32(lastBar), -1);   // the prediction bar
    const demo::MinuteBar& last = v.series.bars.back();
    EXPECT_EQ(last.time, kSessionDay + 10 * 3600 + 30 * 60);   // the bar in progress ends at 10:30
    EXPECT_DOUBLE_EQ(f64(lastBar + 4), double(last.close) / 100);
    // The eight i32 at offsets 36 to 67 are the four flows and four holdings, all zero in the
    // prediction.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(i32(lastBar + 36 + 4 * k), 0);  // no flows or holdings in the prediction

    // 18: "K;period;" u16 count, one ';'-terminated list of four items per bar.
    const QByteArray strength = payload::minuteStrength(m, v, first);
    const QByteArray shead = s.key + ";5;";
    ASSERT_TRUE(strength.startsWith(shead));
    EXPECT_EQ(u16(strength.constData() + shead.size()), count);
    const QByteArray list = strength.mid(shead.size() + 2);
    ASSERT_TRUE(list.endsWith(';'));
    EXPECT_EQ(list.count(';'), 1);
    EXPECT_EQ(list.chopped(1).split(',').size(), 4 * count);

    // 106: "K;period;" then 164-byte records.
    const int n = v.lastBar();
    // Asks for the last bar followed by the -1 entry, which produces the prediction record at
    // offset 164.
    const QByteArray two = payload::minuteUpdate(m, v, {n, -1});
    ASSERT_EQ(two.size(), shead.size() + 2 * 164);
    // Each 164-byte record is laid out as follows: time at 0, flows at 4, holdings at 20, OHLC f64
    // at 36 to 67, traded at 68, i32 decision and navigation at 76 and 80, three f64 at 84 to 107,
    // an 8-byte code at 108 and a 48-byte strength text at 116.
    const char* r = two.constData() + shead.size();
    const demo::MinuteDecision& dn = v.decisions[std::size_t(n)];
    EXPECT_EQ(i32(r + 0), last.time);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(i32(r + 4 + 4 * k), dn.flow[k]);
        EXPECT_EQ(i32(r + 20 + 4 * k), dn.holding[k]);
    }
    EXPECT_DOUBLE_EQ(f64(r + 36), double(last.open) / 100);
    EXPECT_DOUBLE_EQ(f64(r + 44), double(last.high) / 100);
    EXPECT_DOUBLE_EQ(f64(r + 52), double(last.low) / 100);
    EXPECT_DOUBLE_EQ(f64(r + 60), double(last.close) / 100);
    EXPECT_DOUBLE_EQ(f64(r + 68), double(dn.traded) / 100);
    EXPECT_EQ(i32(r + 76), dn.decision);      // price units
    EXPECT_EQ(i32(r + 80), dn.navigation);
    EXPECT_DOUBLE_EQ(f64(r + 84), dn.extra);
    EXPECT_DOUBLE_EQ(f64(r + 92), dn.invTrend);
    EXPECT_DOUBLE_EQ(f64(r + 100), dn.invDirection);
    // Both text fields are NUL-terminated in place. Bytes 115 and 163 must be NUL, so each read
    // ends inside its field.
    EXPECT_EQ(QByteArray(r + 108), QByteArray(dn.code));
    EXPECT_EQ(r[115], '\0');
    EXPECT_EQ(QByteArray(r + 116), payload::strengthText(m, dn));
    EXPECT_EQ(r[163], '\0');
    EXPECT_EQ(i32(r + 164), -1);              // the prediction record
    // The history's decision text is the update's price-unit integer.
    const QByteArray three = payload::minuteUpdate(m, v, {n - 2, n - 1, n});
    // Three requested indexes give three records after the header: 3 * 164 = 492 record bytes.
    EXPECT_EQ(three.size(), shead.size() + 3 * 164);
    EXPECT_GE(three.size(), 501);             // three records need 501 bytes or more
}

TEST(PageMinute, StrengthTextsAreShortPhrasesWithoutSeparators)
{
    const Market& m = china();
    demo::MinuteDecision d;
    d.mainStrength = 1;
    d.largeStrength = 5;
    // "主力放空回补 大户调节" in GB2312.
    EXPECT_EQ(payload::strengthText(m, d), QByteArray::fromHex("d6f7c1a6b7c5bfd5bbd8b2b9" "20" "b4f3bba7b5f7bdda"));
    // Every pair of strengths from 0 to 5 is tried. A text must fit the 48-byte field with its
    // NUL, so at most 47 bytes. It must also contain no ',' or ';', which would break the
    // four-item strength list and the record texts.
    for (int a = 0; a <= 5; ++a)
        for (int b = 0; b <= 5; ++b) {
            d.mainStrength = a;
            d.largeStrength = b;
            const QByteArray t = payload::strengthText(m, d);
            EXPECT_LE(t.size(), 47);
            EXPECT_FALSE(t.contains(',') || t.contains(';'));
        }
}

// ---- ticks ----------------------------------------------------------------------------------

TEST(PageTicks, FullListUpdateAndSmallChart)
{
    const Market& m = china();
    const int i = tradedShare(m);
    const demo::DemoStock& s = m.stock(i);
    const std::vector<demo::TickSlot> ticks = demo::tickSlots(m, i);
    // The payload starts with the key, then a ';'-terminated quote list whose first item is the
    // decimals.
    ASSERT_EQ(ticks.size(), 61u);   // the open and 60 minutes
    const QByteArray p = payload::tickData(m, i, ticks);
    ASSERT_TRUE(p.startsWith(s.key + ';'));
    readers::Cursor c(p, s.key.size() + 1);
    const QList<QByteArray> q = c.until(';').split(',');
    ASSERT_EQ(q.size(), 35);   // decimals and 34 quote columns
    EXPECT_EQ(q[0], "2");
    EXPECT_EQ(q[1], payload::priceText(s.prevClose, 2));      // c8
    EXPECT_EQ(q[2], payload::priceText(s.quote.open, 2));     // c7
    EXPECT_EQ(q[3], payload::priceText(s.quote.high, 2));     // c5
    EXPECT_EQ(q[4], payload::priceText(s.quote.low, 2));      // c6
    EXPECT_EQ(q[5], payload::priceText(s.quote.last, 2));     // c1
    EXPECT_EQ(q[6].toLongLong(), s.quote.volume);             // c4
    EXPECT_EQ(q[9], payload::priceText(s.quote.bid[0], 2));   // c9
    EXPECT_EQ(q[19], payload::priceText(s.quote.ask[0], 2));  // c10
    EXPECT_EQ(q[29], payload::priceText(s.limitUp, 2));       // c34
    EXPECT_EQ(q[30], payload::priceText(s.limitDown, 2));     // c35
    // The average price may sit up to one cent outside the day's low to high range, to allow for
    // rounding.
    const double average = q[32].toDouble();                  // c31
    EXPECT_GE(average, double(s.quote.low) / 100 - 0.01);
    EXPECT_LE(average, double(s.quote.high) / 100 + 0.01);
    EXPECT_EQ(c.until(';'), "241");
    EXPECT_EQ(c.until(';'), "61");
    // After the counts come 20-byte ticks: an i32 time at 0, an f32 price at 4, an i32 volume at
    // 12 and an i32 at 16 that must be zero.
    ASSERT_EQ(p.size() - c.at, 61 * 20);
    std::int64_t volume = 0;
    for (int k = 0; k < 61; ++k) {
        const char* t = p.constData() + c.at + 20 * k;
        // Tick k is stamped k minutes after 09:30. The tick volumes must add up to the quote's
        // total volume.
        EXPECT_EQ(i32(t), kSessionDay + 9 * 3600 + 30 * 60 + 60 * k);
        volume += i32(t + 12);
        EXPECT_EQ(i32(t + 16), 0);
    }
    EXPECT_EQ(volume, s.quote.volume);
    const char* lastTick = p.constData() + c.at + 20 * 60;
    EXPECT_FLOAT_EQ(f32(lastTick + 4), float(double(s.quote.last) / 100));

    // An update: n = 1 and c = slot + 1, one tick.
    const QByteArray u = payload::tickData(m, i, ticks, 60);
    readers::Cursor cu(u, s.key.size() + 1);
    cu.until(';');
    EXPECT_EQ(cu.until(';'), "1");
    EXPECT_EQ(cu.until(';'), "61");
    ASSERT_EQ(u.size() - cu.at, 20);
    EXPECT_EQ(u.mid(cu.at), p.mid(c.at + 20 * 60, 20));

    // 108: "tag;side;" then the same payload; the stock below a Shanghai share is the
    // Shanghai composite.
    EXPECT_EQ(payload::smallTickData(3, proto::smallticks::Stock, p), "3;1;" + p);
    const int down = payload::downStockOf(m, i);
    EXPECT_EQ(m.stock(down).code, "000001");
    EXPECT_EQ(m.stock(down).kind, 3);
    // Asking for the stock below the composite itself must not return the composite again.
    EXPECT_NE(payload::downStockOf(m, down), down);
}

// ---- transactions ---------------------------------------------------------------------------

TEST(PageTransactions, RecordsRebuildTheTrades)
{
    const Market& m = china();
    const int i = tradedShare(m);
    const demo::DemoStock& s = m.stock(i);
    const auto& trades = m.trades(i);
    ASSERT_GT(trades.size(), 10u);
    for (proto::trades::Kind sub : {proto::trades::Full, proto::trades::NewTrades, proto::trades::OlderTrades}) {
        // The full list starts at trade 0, and the newer and older requests start at trade 4, six
        // trades each.
        const int first = sub == proto::trades::Full ? 0 : 4;
        int sent = 0;
        const QByteArray p = payload::transactions(m, i, sub, first, 6, &sent);
        ASSERT_EQ(sent, 6);
        ASSERT_EQ(p[0], char(sub));
        readers::Cursor c(p, 1);
        const QList<QByteArray> h = c.until(';').split(',');
        ASSERT_EQ(h.size(), 9);
        EXPECT_EQ(h[0], "1");
        EXPECT_EQ(h[1], s.code);
        EXPECT_EQ(h[2], "2");
        EXPECT_EQ(h[3].toLongLong(), s.prevClose);                  // reference price, price units
        EXPECT_EQ(h[4].toInt(), first);
        EXPECT_EQ(h[5].toInt(), 6);
        EXPECT_EQ(h[6].toInt(), kSessionDay + 9 * 3600 + 30 * 60);   // base time: the open
        // The header's base cumulative volume is the sum of the volumes of all trades before
        // `first`.
        std::int64_t before = 0;
        for (int k = 0; k < first; ++k)
            before += trades[std::size_t(k)].volume;
        EXPECT_EQ(h[7].toLongLong(), before);                        // base cumulative volume
        EXPECT_EQ(h[8], "54000");                                    // 15:00
        // Decode: T from the previous time, P/B/A/U/D from the previous price, V adds up.
        std::int64_t price = h[3].toLongLong(), time = h[6].toLongLong(), cumulative = before;
        for (int k = 0; k < 6; ++k) {
            const demo::Trade& t = trades[std::size_t(first + k)];
            std::int64_t bid = -1, ask = -1, up = -1, volume = -1, next = price;
            for (const QByteArray& item : c.until(';').split(',')) {
                const std::int64_t x = item.mid(1).toLongLong();
                switch (item[0]) {
                case 'T': time += x; break;
                case 'P': next = price + x; break;
                case 'B': bid = price + x; break;
                case 'A': ask = price + x; break;
                case 'U': up = price + x; break;
                // D is accepted but its value is not checked.
                case 'D': break;
                case 'V': volume = x; break;
                default: ADD_FAILURE() << item.constData();
                }
            }
            price = next;
            cumulative += volume;
            EXPECT_EQ(time, t.time);
            EXPECT_EQ(price, t.price);
            EXPECT_EQ(bid, t.bid);
            EXPECT_EQ(ask, t.ask);
            EXPECT_EQ(volume, t.volume);
            // The U item appears only on the first record of each message. Every later record must
            // leave `up` at -1.
            if (k == 0)
                EXPECT_EQ(up, s.limitUp);   // the limits once per message
            else
                EXPECT_EQ(up, -1);
        }
        std::int64_t expected = before;
        for (int k = 0; k < 6; ++k)
            expected += trades[std::size_t(first + k)].volume;
        EXPECT_EQ(cumulative, expected);
        // After the sixth record, nothing may be left in the payload.
        EXPECT_TRUE(c.atEnd());
    }
    // A range past the end is cut to the trades there are.
    int sent = -1;
    // Starting two before the end and asking for 100 sends only the 2 trades that exist. After the
    // sub-kind byte, that is a header and two records: 3 fields.
    const QByteArray tail = payload::transactions(m, i, proto::trades::OlderTrades, int(trades.size()) - 2, 100, &sent);
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(fields(tail.mid(1), ';').size(), 3);
}

// ---- trend, messages, conditions ------------------------------------------------------------

TEST(PageTrend, PointsEveryMinute)
{
    const Market& m = china();
    const std::vector<demo::TrendPoint> points = demo::trendPoints(m, 0, demo::currentSlot(m));
    // One point per minute from the open up to the current slot: 61 points.
    ASSERT_EQ(points.size(), 61u);
    const QByteArray p = payload::trend(points);
    // One type byte, an i16 count and 10 bytes per point: an i32 time and three i16 values.
    ASSERT_EQ(p.size(), 1 + 2 + 61 * 10);
    EXPECT_EQ(p[0], char(proto::trend::WithLines));
    EXPECT_EQ(i16(p.constData() + 1), 61);
    int moving = 0, dragons = 0, phoenixes = 0;
    for (int k = 0; k < 61; ++k) {
        const char* at = p.constData() + 3 + 10 * k;
        EXPECT_EQ(i32(at), kSessionDay + 9 * 3600 + 30 * 60 + 60 * k);
        EXPECT_LE(std::abs(i16(at + 4)), 1000);
        moving += i16(at + 4) != 0;
        dragons += i16(at + 6) != 0;
        phoenixes += i16(at + 8) != 0;
    }
    // The values may not stay flat: more than 50 of the 61 points must have a nonzero first value,
    // and more than 10 a nonzero second and third.
    EXPECT_GT(moving, 50);
    EXPECT_GT(dragons, 10);
    EXPECT_GT(phoenixes, 10);
}

TEST(PageMessages, StockMessageHasFifteenFields)
{
    const Market& m = china();
    const int i = tradedShare(m);
    const demo::DemoStock& s = m.stock(i);
    const QByteArray p = payload::stockMessage(m, i);
    const QList<QByteArray> f = fields(p, ';');
    ASSERT_TRUE(p.endsWith(';'));
    // Key and name, then fifteen fields, every one ended by ';'.
    ASSERT_EQ(f.size(), 2 + 15);
    EXPECT_EQ(f[0], s.key);
    EXPECT_EQ(f[1], s.name);
    for (int k = 2; k < f.size(); ++k) {
        EXPECT_FALSE(f[k].isEmpty()) << k;
        EXPECT_LT(f[k].size(), 200) << k;
    }
    EXPECT_EQ(f[2 + 3], payload::priceText(s.prevClose, 2));    // reference price
    EXPECT_EQ(f[2 + 10], payload::priceText(s.quote.last, 2));  // tomorrow's reference: today's close
    // The stamp is the session day at 10:30, the hour to which the market was advanced.
    EXPECT_EQ(f[2 + 14], "2024/06/12 10:30");
}

TEST(PageScreening, ReferenceConditionsParseAndResultsListKeys)
{
    const Market& m = china();
    demo::ConditionScreen screen(m);
    const QList<QByteArray> records = fields(payload::referenceConditions(m), ';');
    ASSERT_GE(records.size(), 6);
    // Each record is an expression and a description separated by a single blank. The expression
    // must parse and evaluate in ConditionScreen.
    for (const QByteArray& r : records) {
        const QList<QByteArray> words = r.split(' ');
        ASSERT_EQ(words.size(), 2) << r.constData();   // the description has no ASCII blank
        QList<int> matches;
        QString error;
        EXPECT_TRUE(screen.evaluate(words[0], &matches, &error)) << words[0].constData() << ' ' << error.toStdString();
        EXPECT_TRUE(words[0].endsWith(')'));
    }
    EXPECT_EQ(payload::screeningResult(m, {}), "-;");
    // Indexes -1 and 100000 produce nothing in the result. Only the keys of stocks 0 and 5 remain,
    // each ended by ';'.
    const QByteArray some = payload::screeningResult(m, {0, 5, -1, 100000});
    EXPECT_EQ(some, m.stock(0).key + ';' + m.stock(5).key + ';');
}

// ---- futures --------------------------------------------------------------------------------

TEST(PageFutures, SeriesRecordsAndHistoryGrid)
{
    const Market& m = china();
    // An hour into the session: twelve five-minute records, then the prediction.
    ASSERT_EQ(payload::futuresRecordCount(m), 12);
    // Series 0, the synthesis, starts with the record count and has 13 fields per record, with no
    // signal.
    const QByteArray synthesis = payload::futuresSeries(m, 0);
    QList<QByteArray> recs = fields(synthesis, ';');
    ASSERT_EQ(recs.takeFirst(), "13");
    ASSERT_EQ(recs.size(), 13);
    for (int k = 0; k < recs.size(); ++k) {
        const QList<QByteArray> f = recs[k].split(',');
        ASSERT_EQ(f.size(), 13) << recs[k].constData();   // no signal in the synthesis
        // Record k is stamped at the end of its five-minute window, 09:30 + 300 * (k + 1): k = 0
        // gives 09:35. The prediction is stamped -1.
        EXPECT_EQ(f[0].toInt(), k < 12 ? kSessionDay + 9 * 3600 + 30 * 60 + 300 * (k + 1) : -1);
        for (int n = 7; n <= 10; ++n)
            EXPECT_TRUE(f[n].contains('.'));
        for (int t : {5, 6, 11, 12})
            EXPECT_LT(f[t].size(), t == 12 ? 48 : 32);
    }
    int signalCount = 0;
    for (int series = 1; series <= 4; ++series) {
        const QByteArray name = payload::futuresName(series);
        const QByteArray p = payload::futuresSeries(m, series);
        ASSERT_TRUE(p.startsWith(name + ";13;")) << p.left(20).constData();
        // The offset skips the name, its ';', "13" and another ';', four characters after the
        // name.
        const QList<QByteArray> r = fields(p.mid(name.size() + 4), ';');
        ASSERT_EQ(r.size(), 13);
        for (const QByteArray& rec : r) {
            const QList<QByteArray> f = rec.split(',');
            ASSERT_EQ(f.size(), 14);
            const QByteArray& signal = f[13];
            ASSERT_FALSE(signal.isEmpty());
            // A blank first character means no signal. Any other signal must contain one of the
            // four known words.
            if (signal[0] != ' ') {
                ++signalCount;
                // 做多 / 做空 / 平多 / 平空 in GB2312
                const bool known = signal.contains(QByteArray::fromHex("d7f6b6e0")) || signal.contains(QByteArray::fromHex("d7f6bfd5")) ||
                                   signal.contains(QByteArray::fromHex("c6bdb6e0")) || signal.contains(QByteArray::fromHex("c6bdbfd5"));
                EXPECT_TRUE(known);
            }
        }
        // The last record, the prediction, always has a blank signal.
        EXPECT_EQ(r.last().split(',')[13], " ");
        // 25: "name;cols;rows;" then rows of six cells, titles first with 平仓量 / 新仓量.
        const QByteArray h = payload::futuresHistory(m, series);
        ASSERT_TRUE(h.startsWith(name + ";6;"));
        // After the name and ";6;" the first field is the row count, followed by exactly that many
        // rows of six cells.
        QList<QByteArray> rows = fields(h.mid(name.size() + 3), ';');
        const int rowCount = rows.takeFirst().toInt();
        ASSERT_EQ(rows.size(), rowCount);
        EXPECT_TRUE(rows[0].contains(QByteArray::fromHex("c6bdb2d6c1bf")));   // 平仓量
        EXPECT_TRUE(rows[0].contains(QByteArray::fromHex("d0c2b2d6c1bf")));   // 新仓量
        for (const QByteArray& row : rows)
            EXPECT_EQ(row.split(',').size(), 6);
    }
    EXPECT_GT(signalCount, 0);
}

}  // namespace
