// Minute and tick chart data: payloads built by the demo server read back into the
// charts' records (history, two- and three-record updates, strength blocks, tick lists
// and updates for both charts), payloads cut or with counts beyond their bytes, the
// trade code rule, the sensor marks, and the data files.
#include "charts/MinuteData.h"
#include "charts/MinuteRules.h"
#include "charts/TickData.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "server/Intraday.h"
#include "server/Market.h"
#include "server/PagePayloads.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

using demo::Market;
namespace payload = demo::payload;
using minuterules::Position;
using minuterules::Shape;

namespace {

// Checks the minute and tick chart intake functions against payloads from the demo server's
// Market, then against payloads built by hand, then checks the pure minute rules and the file
// codecs. The helpers at the top build a seeded Market moved forward to a given second, copy one
// demo stock into a STOCK_NAME entry, and prepare chart data for it. The round-trip tests run once
// in China mode and once in Taiwan mode through a bool parameter. MinuteFixture writes integers
// and doubles in host byte order, which mirrors how the charts read them. makeMarket fixes the
// seed, the session and the rates, so two calls that differ only in the second give the same
// market at two moments, and the update test depends on that.
Market makeMarket(bool china, double second)
{
    Market::Config c;
    c.mode = china ? demo::MarketMode::China : demo::MarketMode::Taiwan;
    c.seed = 11;
    c.sessionDate = QDate(2024, 6, 12);
    c.historyDays = 40;
    c.tradesPerSecond = 40;
    Market m(c);
    m.advanceTo(second);
    return m;
}

// Copies key, code and name with copyField and narrows decimals, kind and subKind to the entry's
// field widths; the braces zero every field that is not set here.
STOCK_NAME entryOf(const demo::DemoStock& s)
{
    STOCK_NAME e{};
    market::copyField(e.key, s.key);
    market::copyField(e.code, s.code);
    market::copyField(e.name, s.name);
    e.decimals = std::uint8_t(s.decimals);
    e.kind = std::int16_t(s.kind);
    e.subKind = std::uint8_t(s.subKind);
    return e;
}

// Index indexes are skipped because they have no trades of their own to chart; the result is -1
// when no stock qualifies.
int firstTraded(const Market& m)
{
    for (int i = 0; i < m.count(); ++i)
        if (!m.stock(i).isIndex && !m.trades(i).empty())
            return i;
    return -1;
}

// Only chinaMode is set; every other intake option keeps its default.
MinuteIntakeContext minuteCtx(bool china)
{
    MinuteIntakeContext c;
    c.chinaMode = china;
    return c;
}

// The stock is set through setDayChartStock with the same china flag, so its text and rules match
// the mode the payloads are built in.
MinuteChartData minuteChart(const demo::DemoStock& s, int period, bool china)
{
    MinuteChartData d;
    setDayChartStock(d.stock, entryOf(s), china);
    d.period = period;
    return d;
}

// Time texts are compared as QByteArray read from the fixed-size field, not as the raw char array.
QByteArray label(const MinuteBar& b) { return fixedField(b.timeText); }

// ---- server round trips ---------------------------------------------------------------

class MinuteRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(MinuteRoundTrip, HistoryStrengthAndBothUpdateFormsFollowTheServer)
{
    const bool china = GetParam();
    const Market early = makeMarket(china, 3000);
    const Market later = makeMarket(china, 3000 + 60 * 31);
    const int index = firstTraded(early);
    ASSERT_GE(index, 0);
    const demo::DemoStock& s = early.stock(index);
    const int period = 5;
    const double scale = std::pow(10.0, s.decimals);

    MinuteChartData d = minuteChart(s, period, china);
    const payload::MinuteView v = payload::minuteView(early, index, period);
    int first = 0;
    // minuteHistory reports in first the series index of its first bar. The chart holds bars
    // first..end plus one prediction bar, which is why the count is bars - first + 1.
    MinuteIntakeResult r = intakeMinuteHistory(d, payload::minuteHistory(early, v, &first), minuteCtx(china));
    ASSERT_TRUE(r.accepted && r.resetView);
    const int bars = int(v.series.bars.size());
    ASSERT_EQ(d.count(), bars - first + 1);
    // The loop stops before the last bar: that is the prediction, and it carries
    // minutePredictionLabel instead of a time.
    for (int i = 0; i + 1 < d.count(); ++i) {
        const demo::MinuteBar& e = v.series.bars[std::size_t(first + i)];
        // Series prices are integers scaled by 10^decimals; with decimals 2, a close of 1234 reads
        // back as 12.34.
        EXPECT_DOUBLE_EQ(d.bars[std::size_t(i)].close, double(e.close) / scale) << i;
        EXPECT_EQ(label(d.bars[std::size_t(i)]), minuteTimeLabel(e.time, china));
        EXPECT_STREQ(d.bars[std::size_t(i)].tradeCode, v.decisions[std::size_t(first + i)].code);
    }
    EXPECT_EQ(label(d.bars.back()), minutePredictionLabel(china));

    // The strength payload uses the same first offset, so its items line up with the stored bars.
    r = intakeMinuteStrength(d, payload::minuteStrength(early, v, first), minuteCtx(china));
    ASSERT_TRUE(r.accepted && r.saveFile);
    const MinuteBar& mid = d.bars[std::size_t(d.count() / 2)];
    // The strength value is compared within 0.006, not exactly.
    EXPECT_NEAR(mid.storageDirection, v.decisions[std::size_t(first + d.count() / 2)].invDirection, 0.006);

    // The server's push: three-record updates while two or more bars are new, then
    // two-record ones; afterwards the chart ends like the later history.
    const payload::MinuteView w = payload::minuteView(later, index, period);
    // k is the server's index of the last bar the chart already holds; each update starts from it.
    int k = v.lastBar();
    const int n = w.lastBar();
    ASSERT_GE(n - k, 4);
    bool sawThree = false;
    // A three-record update carries bars k, k+1 and k+2, and k moves on by 2, so the next update
    // starts again on the last bar just sent.
    while (n - k >= 2) {
        const QByteArray p = payload::minuteUpdate(later, w, {k, k + 1, k + 2});
        if (p.size() < kMinuteThreeRecordPayload)
            break;   // a short key cannot make the three-record form: the server sends two
        sawThree = true;
        ASSERT_TRUE(intakeMinuteUpdate(d, p, minuteCtx(china)).accepted);
        k += 2;
    }
    // The rest go one at a time as two-record updates; the loop runs up to k == n so the last real
    // bar is sent too.
    for (; k <= n; ++k)
        ASSERT_TRUE(intakeMinuteUpdate(d, payload::minuteUpdate(later, w, {k, -1}), minuteCtx(china)).accepted);
    // Only China mode reaches the three-record size; in Taiwan every update is the two-record
    // form.
    EXPECT_EQ(sawThree, china);
    ASSERT_EQ(d.count(), bars - first + 1);   // rolled, never grown
    // Checks the last six real bars. d.count() - 1 - back skips the prediction, so back = 1 pairs
    // server bar n with chart bar count - 2.
    for (int back = 1; back <= 6; ++back) {
        const demo::MinuteBar& e = w.series.bars[std::size_t(n + 1 - back)];
        const MinuteBar& got = d.bars[std::size_t(d.count() - 1 - back)];
        EXPECT_EQ(label(got), minuteTimeLabel(e.time, china)) << back;
        EXPECT_DOUBLE_EQ(got.close, double(e.close) / scale) << back;
        EXPECT_NEAR(got.decision, double(w.decisions[std::size_t(n + 1 - back)].decision) / scale, 1e-9);
        // decisionGap is derived on intake as close minus decision.
        EXPECT_DOUBLE_EQ(got.decisionGap, got.close - got.decision);
    }
    EXPECT_EQ(label(d.bars.back()), minutePredictionLabel(china));
}

TEST_P(MinuteRoundTrip, TickListsUpdatesAndTheSmallChartFollowTheServer)
{
    const bool china = GetParam();
    const Market m = makeMarket(china, 3000);
    const int index = firstTraded(m);
    // tickSlots gives only the slots traded so far at second 3000, which is fewer than a whole
    // day.
    const std::vector<demo::TickSlot> daySlots = demo::tickSlots(m, index);
    ASSERT_GT(daySlots.size(), 10u);

    TickSeries t;
    t.setStock(entryOf(m.stock(index)));
    TickIntakeContext ctx;
    ctx.chinaMode = china;
    // Window 2 is this window; the small-chart payloads addressed to window 3 further down must be
    // refused.
    ctx.windowNumber = 2;
    // An update before any full list finds no room.
    EXPECT_FALSE(intakeTicks(t, payload::tickData(m, index, daySlots, 3), ctx).saveFile);
    EXPECT_EQ(t.slotCount(), 0);

    TickIntakeResult r = intakeTicks(t, payload::tickData(m, index, daySlots), ctx);
    ASSERT_TRUE(r.fullList);
    // A full list sizes the series to the whole day, not just to the slots sent.
    ASSERT_EQ(t.slotCount(), m.slotsPerDay());
    const double scale = std::pow(10.0, m.stock(index).decimals);
    // The reference is the previous close, unscaled by 10^decimals.
    EXPECT_DOUBLE_EQ(t.reference(), double(m.stock(index).prevClose) / scale);
    const demo::TickSlot& e = daySlots[5];
    EXPECT_EQ(t.ticks[5].time, e.time);
    EXPECT_NEAR(t.ticks[5].price, e.price, 1e-4);
    EXPECT_EQ(t.ticks[5].volume, e.volume);
    // The first slot after those sent keeps a zero time.
    EXPECT_EQ(t.ticks[daySlots.size()].time, 0);

    TickPoint before = t.ticks[7];
    // Slot 7 is cleared first, so the check below proves the update rewrote it rather than only
    // being accepted.
    t.ticks[7] = TickPoint{};
    ASSERT_TRUE(intakeTicks(t, payload::tickData(m, index, daySlots, 7), ctx).saveFile);
    EXPECT_EQ(t.ticks[7].time, before.time);

    // The small chart: the window's stock above, the server's choice below; another
    // window's number is ignored.
    const int downIndex = payload::downStockOf(m, index);
    TickSeries up, down;
    up.setStock(entryOf(m.stock(index)));
    const QByteArray upPayload = payload::tickData(m, index, daySlots);
    const QByteArray downPayload = payload::tickData(m, downIndex, demo::tickSlots(m, downIndex));
    EXPECT_FALSE(intakeSmallTicks(up, down, payload::smallTickData(3, proto::smallticks::Stock, upPayload), ctx).accepted);
    // side 1 means the payload went to the upper series and 0 to the lower one.
    EXPECT_EQ(intakeSmallTicks(up, down, payload::smallTickData(2, proto::smallticks::Stock, upPayload), ctx).side, 1);
    EXPECT_EQ(intakeSmallTicks(up, down, payload::smallTickData(2, proto::smallticks::LowerStock, downPayload), ctx).side, 0);
    EXPECT_EQ(up.slotCount(), m.slotsPerDay());
    // down was never given a stock, so its key and loaded flag can only come from the lower
    // payload.
    EXPECT_EQ(down.key(), m.stock(downIndex).key);
    EXPECT_TRUE(down.loaded);
}

// Names the instances China and Taiwan after the bool parameter.
INSTANTIATE_TEST_SUITE_P(BothModes, MinuteRoundTrip, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "China" : "Taiwan"; });

// ---- payload layouts ------------------------------------------------------------------

struct MinuteFixture : ::testing::Test {
    // A China-mode chart for key 0600001 with decimals 2, kind 1 and period 10, set up again for
    // each test.
    MinuteChartData d;
    void SetUp() override
    {
        STOCK_NAME e{};
        std::strcpy(e.key, "0600001");
        std::strcpy(e.code, "600001");
        e.kind = 1;
        e.decimals = 2;
        setDayChartStock(d.stock, e, true);
        d.period = 10;
    }
    // Appends the value's raw bytes in host order; putF64 does the same for doubles.
    static void putI32(QByteArray& out, std::int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
    static void putF64(QByteArray& out, double v) { out.append(reinterpret_cast<const char*>(&v), 8); }
    // Builds a history payload: the text head key;period;decimals; and a uint16 count, then per
    // bar an int32 time (600 s apart, the last -1 for the prediction), four doubles, eight int32
    // flows and four ';'-ended texts. The announced count is separate from count so the tests can
    // claim more bars than are present. Flow slot 2 holds 7 and slot 3 holds 5; bar 1 alone has
    // trade code B.
    QByteArray history(int count, int announced, int firstTime = 1718182800)
    {
        QByteArray p = "0600001;10;2;";
        const std::uint16_t n = std::uint16_t(announced);
        p.append(reinterpret_cast<const char*>(&n), 2);
        for (int i = 0; i < count; ++i) {
            putI32(p, i + 1 == count ? -1 : firstTime + 600 * i);
            for (double v : {10.0 + i, 11.0 + i, 9.0 + i, 10.5 + i})
                putF64(p, v);
            for (int k = 0; k < 8; ++k)
                putI32(p, k == 2 ? 7 : k == 3 ? 5 : 0);
            // The texts are the price text, the decision price 10.2, a navigation of 9 + i and the
            // trade code.
            p += "10.50;10.2;" + QByteArray::number(9 + i) + ";" + (i == 1 ? "B" : "") + ";";
        }
        return p;
    }
    // Builds one update record: time, eight int32, open/high/low/close around close, close again,
    // decision and navigation as int32 cents (1000, 950), three doubles, an 8-byte NUL-padded code
    // and 48 filler bytes.
    QByteArray record(std::int32_t time, double close, const char* code = "")
    {
        QByteArray r;
        putI32(r, time);
        for (int k = 0; k < 8; ++k)
            putI32(r, k);
        for (double v : {close - 0.5, close + 1, close - 1, close})
            putF64(r, v);
        putF64(r, close);
        putI32(r, 1000);   // 10.00
        putI32(r, 950);
        for (double v : {1.0, 2.0, 3.0})
            putF64(r, v);
        char c[8] = {};
        // At most 7 characters are copied, so the 8-byte field always keeps a terminator.
        std::strncpy(c, code, 7);
        r.append(c, 8);
        r.append(QByteArray(48, 'x'));
        return r;
    }
};

TEST_F(MinuteFixture, HistoryFieldsCutsAndCountsBeyondTheBytes)
{
    const QByteArray p = history(5, 5);
    ASSERT_TRUE(intakeMinuteHistory(d, p, minuteCtx(true)).accepted);
    ASSERT_EQ(d.count(), 5);
    // The label is the default firstTime shown in China mode.
    EXPECT_EQ(label(d.bars[0]), "2024/06/12 09:00");
    EXPECT_DOUBLE_EQ(d.bars[2].high, 13.0);
    // navigation 11 is the third text, 9 + 2, for bar 2.
    EXPECT_DOUBLE_EQ(d.bars[2].navigation, 11.0);
    EXPECT_STREQ(d.bars[1].tradeCode, "B");
    EXPECT_STREQ(d.bars[0].priceText, "10.50");
    // Flow slot 2, which holds 7 in every bar, is the Large group.
    EXPECT_EQ(d.bars[0].flows[MinuteBar::Large], 7);

    // Cut at every byte: only whole bars, never a read past the end.
    for (qsizetype cut = 0; cut < p.size(); ++cut) {
        // Each cut starts from a copy of the five-bar chart, so a partial read cannot carry over
        // to the next cut.
        MinuteChartData c = d;
        intakeMinuteHistory(c, p.first(cut), minuteCtx(true));
        EXPECT_LE(c.count(), 5);
    }
    // A count far beyond the bytes reads the bars present.
    EXPECT_TRUE(intakeMinuteHistory(d, history(3, 60000), minuteCtx(true)).accepted);
    // Only three bars are present, so three are stored despite the announced 60000.
    EXPECT_EQ(d.count(), 3);
    // Another key or period is ignored.
    QByteArray other = history(4, 4);
    // Bytes 0..6 are the key; replacing them names another stock.
    other.replace(0, 7, "0600002");
    EXPECT_FALSE(intakeMinuteHistory(d, other, minuteCtx(true)).accepted);
    other = history(4, 4);
    // Bytes 8 and 9 are the period 10; 20 no longer matches the chart.
    other.replace(8, 2, "20");
    EXPECT_FALSE(intakeMinuteHistory(d, other, minuteCtx(true)).accepted);
    // The refused payloads left the earlier three bars untouched.
    EXPECT_EQ(d.count(), 3);
}

TEST_F(MinuteFixture, SpotGoodsFoldTheLargeGroupIntoTheMainForce)
{
    // With kind 5 the flows in slots 2 and 3 (7 and 5) are summed into MainForce, 12, and Large
    // reads 0.
    d.stock.entry.kind = 5;
    ASSERT_TRUE(intakeMinuteHistory(d, history(3, 3), minuteCtx(true)).accepted);
    EXPECT_EQ(d.bars[0].flows[MinuteBar::Large], 0);
    EXPECT_EQ(d.bars[0].flows[MinuteBar::MainForce], 12);
}

TEST_F(MinuteFixture, TitleRowEndsWithTheDecisionPriceAndTheCloseDistance)
{
    ASSERT_TRUE(intakeMinuteHistory(d, history(3, 3), minuteCtx(true)).accepted);
    // Bar 1 is the latest real bar: close 11.50 against the decision price 10.20.
    const auto title = minuterules::titleRow(d, {true, true});
    ASSERT_EQ(title.size(), 6u);
    EXPECT_EQ(title[5].text, QStringLiteral(u"决策10.20(+12.75%)"));
    EXPECT_EQ(title[5].colour, QColor(128, 0, 0));
    // Mode {false, false} selects the other character set for the same cell.
    EXPECT_EQ(minuterules::titleRow(d, {false, false})[5].text, QStringLiteral(u"決策10.20(+12.75%)"));
    d.bars[1].close = 9.18;
    // (9.18 - 10.20) / 10.20 = -10.00 %.
    EXPECT_EQ(minuterules::titleRow(d, {true, true})[5].text, QStringLiteral(u"决策10.20(-10.00%)"));
    EXPECT_EQ(minuterules::titleRow(d, {true, true})[5].colour, QColor(0, 128, 0));
    // Without a decision price the row ends with the close.
    d.bars[1].decision = 0;
    EXPECT_EQ(minuterules::titleRow(d, {true, true}).size(), 5u);
}

TEST_F(MinuteFixture, UpdatePlacementOfTwoAndThreeRecords)
{
    const std::int32_t t0 = 1718182800;
    ASSERT_TRUE(intakeMinuteHistory(d, history(5, 5, t0), minuteCtx(true)).accepted);   // bars at t0 .. t0+1800, prediction
    const QByteArray head = "0600001;10;";
    // Fewer than 3 bars: ignored.
    MinuteChartData small = d;
    // With only two bars the chart holds fewer than the three the update needs.
    small.bars.resize(2);
    EXPECT_FALSE(intakeMinuteUpdate(small, head + record(t0, 1) + record(-1, 2), minuteCtx(true)).accepted);

    // Two records, same label: bar n-2 in place, the prediction at n-1.
    const int n = d.count();
    // t0 + 1800 is the label of bar 3, which is n - 2 for five bars, so the bar is rewritten in
    // place and nothing rolls.
    ASSERT_TRUE(intakeMinuteUpdate(d, head + record(t0 + 1800, 20) + record(-1, 21), minuteCtx(true)).accepted);
    EXPECT_DOUBLE_EQ(d.bars[std::size_t(n - 2)].close, 20);
    EXPECT_DOUBLE_EQ(d.bars[std::size_t(n - 1)].close, 21);
    // Decision and navigation come from the int32 cents 1000 and 950, divided by 10^2.
    EXPECT_DOUBLE_EQ(d.bars[std::size_t(n - 2)].decision, 10.0);
    EXPECT_DOUBLE_EQ(d.bars[std::size_t(n - 2)].navigation, 9.5);
    // The price text is formatted from the close with the stock's two decimals.
    EXPECT_STREQ(d.bars[std::size_t(n - 2)].priceText, "20.00");
    EXPECT_EQ(label(d.bars[std::size_t(n - 1)]), minutePredictionLabel(true));

    // Two records with a later label: one roll, the oldest bar gone.
    const QByteArray oldSecond = label(d.bars[1]);
    // t0 + 2400 is later than bar n - 2, so the bars shift by one and the new bar takes n - 2.
    ASSERT_TRUE(intakeMinuteUpdate(d, head + record(t0 + 2400, 30) + record(-1, 31), minuteCtx(true)).accepted);
    EXPECT_EQ(d.count(), n);
    EXPECT_EQ(label(d.bars[0]), oldSecond);
    EXPECT_EQ(label(d.bars[std::size_t(n - 2)]), "2024/06/12 09:40");
    // The bar closed at 20 moved from n - 2 to n - 3 with the roll.
    EXPECT_DOUBLE_EQ(d.bars[std::size_t(n - 3)].close, 20);

    // Three records starting with the label of n-2: two rolls.
    QByteArray three = head + record(t0 + 2400, 40) + record(t0 + 3000, 41) + record(t0 + 3600, 42);
    ASSERT_GE(three.size(), kMinuteThreeRecordPayload);
    ASSERT_TRUE(intakeMinuteUpdate(d, three, minuteCtx(true)).accepted);
    EXPECT_DOUBLE_EQ(d.bars[std::size_t(n - 4)].close, 40);
    EXPECT_DOUBLE_EQ(d.bars[std::size_t(n - 3)].close, 41);
    EXPECT_DOUBLE_EQ(d.bars[std::size_t(n - 2)].close, 42);
    EXPECT_EQ(label(d.bars[std::size_t(n - 2)]), "2024/06/12 10:00");

    // Three records whose first label differs: n-3 with its label, n-2 after a roll, n-1.
    three = head + record(t0 + 3300, 50) + record(t0 + 4200, 51) + record(-1, 52);
    ASSERT_TRUE(intakeMinuteUpdate(d, three, minuteCtx(true)).accepted);
    // The first record goes to n - 3, then the roll moves it to n - 4 and brings the former n - 2
    // bar, close 42, to n - 3.
    EXPECT_DOUBLE_EQ(d.bars[std::size_t(n - 3)].close, 42);   // shifted by the roll
    EXPECT_DOUBLE_EQ(d.bars[std::size_t(n - 2)].close, 51);
    EXPECT_DOUBLE_EQ(d.bars[std::size_t(n - 1)].close, 52);

    // A record cut short: only whole records are read.
    const MinuteChartData keep = d;
    // The record is cut to 100 bytes, so not even one whole record is present. memcmp over the raw
    // bars shows that nothing was written.
    EXPECT_FALSE(intakeMinuteUpdate(d, head + record(t0, 1).first(100), minuteCtx(true)).accepted);
    EXPECT_EQ(std::memcmp(d.bars.data(), keep.bars.data(), d.bars.size() * sizeof(MinuteBar)), 0);
}

TEST_F(MinuteFixture, StrengthBlockCountsAreCheckedAgainstTheStoredBars)
{
    ASSERT_TRUE(intakeMinuteHistory(d, history(4, 4), minuteCtx(true)).accepted);
    // Builds a strength block: key;period; then a uint16 bar count, a comma list and a closing
    // ';'.
    auto block = [](std::uint16_t n, const QByteArray& list) {
        QByteArray p = "0600001;10;";
        p.append(reinterpret_cast<const char*>(&n), 2);
        return p + list + ';';
    };
    // The count 5 does not match the four stored bars, so the block is refused.
    EXPECT_FALSE(intakeMinuteStrength(d, block(5, "a,1,2,3"), minuteCtx(true)).accepted);
    // Items group four per bar: bar 1 takes "b" as its text and the fourth item, 6, as
    // storageDirection.
    ASSERT_TRUE(intakeMinuteStrength(d, block(4, "a,1,2,3,b,4,5,6,c,7"), minuteCtx(true)).accepted);
    EXPECT_STREQ(d.bars[1].strengthText, "b");
    EXPECT_DOUBLE_EQ(d.bars[1].storageDirection, 6);
    EXPECT_DOUBLE_EQ(d.bars[2].extra, 0);   // three items only: left alone
}

// ---- rules ---------------------------------------------------------------------------

TEST(MinuteRules, TradeCodesFollowThePositionRule)
{
    // Codes are applied in order to one TradeState; only the step for the last code and the final
    // position are checked.
    struct Case {
        std::vector<const char*> codes;
        // expected for the last code
        bool accepted;
        Shape high, low;
        Position after;
    };
    const Case cases[] = {
        {{"S"}, true, Shape::Arrow, Shape::None, Position::Short},
        {{"PSS"}, true, Shape::Arrow, Shape::Dot, Position::Short},
        {{"LSS"}, true, Shape::Arrow, Shape::Ring, Position::Short},
        {{"B"}, true, Shape::None, Shape::Arrow, Position::Long},
        {{"PBB"}, true, Shape::Dot, Shape::Arrow, Position::Long},
        {{"LBB"}, true, Shape::Ring, Shape::Arrow, Position::Long},
        {{"LS"}, true, Shape::Ring, Shape::None, Position::Unset},
        {{"PS"}, true, Shape::Dot, Shape::None, Position::Unset},
        {{"LB"}, true, Shape::None, Shape::Ring, Position::Unset},
        {{"PB"}, true, Shape::None, Shape::Dot, Position::Unset},
        {{"S", "S"}, false, Shape::None, Shape::None, Position::Short},      // already short
        {{"B", "PBB"}, false, Shape::None, Shape::None, Position::Long},
        {{"S", "B"}, true, Shape::None, Shape::Arrow, Position::Long},
        {{"B", "LS"}, true, Shape::Ring, Shape::None, Position::Unset},
        {{"B", "LS", "PS"}, false, Shape::None, Shape::None, Position::Unset},   // second exit in a row
        {{"B", "LS", "S", "PB"}, true, Shape::None, Shape::Dot, Position::Unset},
        {{"LSS", "PB", "PB"}, false, Shape::None, Shape::None, Position::Unset},
        {{"X"}, false, Shape::None, Shape::None, Position::Unset},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh state, so positions never leak between cases.
        minuterules::TradeState st;
        minuterules::TradeStep step;
        for (const char* code : c.codes)
            step = minuterules::applyTradeCode(QByteArrayView(code), st);
        // The joined codes name the case in failure messages.
        std::string name;
        for (const char* code : c.codes)
            name += std::string(code) + ' ';
        EXPECT_EQ(step.accepted, c.accepted) << name;
        EXPECT_EQ(step.atHigh, c.high) << name;
        EXPECT_EQ(step.atLow, c.low) << name;
        EXPECT_EQ(st.position, c.after) << name;
    }
}

// Only the four prices are set; every other field keeps MinuteBar's defaults.
MinuteBar bar(double o, double h, double l, double c)
{
    MinuteBar b;
    b.open = o;
    b.high = h;
    b.low = l;
    b.close = c;
    return b;
}

TEST(MinuteRules, SensorMarksByMode)
{
    struct Case {
        const char* name;
        bool china;
        MinuteBar p2, p1, cur;
        char mark;
        double level;
    };
    const Case cases[] = {
        // h1 = 10.1, h2 = 10: hp = 0.01; level 10.2.
        {"rise reaching the level", true, bar(9.9, 10, 9.8, 9.95), bar(9.95, 10.1, 9.9, 10), bar(10, 10.2, 10, 10.1), 'U', 10.2},
        {"rise short of the level", true, bar(9.9, 10, 9.8, 9.95), bar(9.95, 10.1, 9.9, 10), bar(10, 10.19, 10, 10.1), ' ', 0},
        {"close at the high", true, bar(9.9, 10, 9.8, 9.95), bar(9.95, 10.1, 9.9, 10), bar(10.2, 10.2, 10, 10.2), ' ', 0},
        {"rise of 0.15% in China", true, bar(9.9, 10, 9.8, 9.95), bar(9.95, 10.015, 9.815, 10), bar(10, 10.05, 10, 10.01), ' ', 0},
        {"rise of 0.15% in Taiwan", false, bar(9.9, 10, 9.8, 9.95), bar(9.95, 10.015, 9.815, 10), bar(10, 10.05, 10, 10.01), 'U', 10.03},
        {"flat bar before", true, bar(10, 10, 10, 10), bar(9.95, 10.1, 9.9, 10), bar(10, 10.2, 10, 10.1), ' ', 0},
        {"fall reaching the level", true, bar(10, 10.2, 10, 10.1), bar(10, 10.1, 9.9, 9.95), bar(9.9, 9.95, 9.8, 9.85), 'D', 9.8},
        {"close at the low", true, bar(10, 10.2, 10, 10.1), bar(10, 10.1, 9.9, 9.95), bar(9.8, 9.95, 9.8, 9.8), ' ', 0},
        {"too steep in China", true, bar(9.9, 10, 9.8, 9.95), bar(11.5, 11.5, 11.0, 11.2), bar(11, 13.5, 11, 12), ' ', 0},
    };
    for (const Case& c : cases) {
        std::vector<MinuteBar> bars = {bar(1, 2, 1, 1.5), c.p2, c.p1, c.cur};
        minuterules::deriveSensorMarks(bars, c.china);
        EXPECT_EQ(bars[3].mark, c.mark) << c.name;
        // The level is checked only where a mark is expected.
        if (c.mark != ' ')
            EXPECT_NEAR(bars[3].sensorLevel, c.level, 1e-9) << c.name;
        EXPECT_EQ(bars[0].mark, ' ');
    }
}

TEST(MinuteRules, SensorLevelsReachedExactlyCountAtTwoDecimals)
{
    // Equal steps of two-decimal prices: the third high (or low) lies exactly on the
    // level; binary sums like 10.05 + 0.05 must not miss it. Steps are kept clear of
    // the ratio thresholds (0.2 % and 10 %), which are not what this checks.
    auto clearOfThresholds = [](double r) { return std::fabs(r) > 0.0025 && std::fabs(r) < 0.09; };
    // Prices go through two-decimal text, so each one is the double nearest its cent value, just
    // as a parsed price would be.
    auto price = [](int cents) { return QByteArray::number(cents / 100.0, 'f', 2).toDouble(); };
    int checked = 0;
    // Starting prices run from 2.00 to 99.99 in steps of 0.37, and each is combined with every
    // step size.
    for (int from = 200; from < 10000; from += 37) {
        for (int step : {1, 2, 3, 5, 7, 10, 13, 25}) {
            const double a = price(from), b = price(from + step), c = price(from + 2 * step);
            // Rising highs a, b, c (lows 0.5 below).
            if (clearOfThresholds((b - a) / a) && clearOfThresholds(((b - 0.5) - (a - 0.5)) / (a - 0.5))) {
                ++checked;
                std::vector<MinuteBar> up = {bar(1, 2, 1, 1.5), bar(a, a, a - 0.5, a - 0.2), bar(b, b, b - 0.5, b - 0.2),
                                             bar(b, c, b - 0.4, b)};
                minuterules::deriveSensorMarks(up, true);
                ASSERT_EQ(up[3].mark, 'U') << a << ' ' << b << ' ' << c;
            }
            // Falling lows c, b, a (highs 0.5 above).
            if (clearOfThresholds((b - c) / c) && clearOfThresholds(((b + 0.5) - (c + 0.5)) / (c + 0.5))) {
                ++checked;
                std::vector<MinuteBar> down = {bar(1, 2, 1, 1.5), bar(c + 0.2, c + 0.5, c, c), bar(b + 0.2, b + 0.5, b, b),
                                               bar(b, b + 0.4, a, b)};
                minuterules::deriveSensorMarks(down, true);
                ASSERT_EQ(down[3].mark, 'D') << c << ' ' << b << ' ' << a;
            }
        }
    }
    // The threshold filter must still leave more than 1000 checked cases, so this test cannot pass
    // by skipping almost all of them.
    EXPECT_GT(checked, 1000);
}

TEST(MinuteRules, StatusStrengthAndVerdictTexts)
{
    const readout::ReadoutMode big5{false, false};
    // The second argument switches between two wordings of the same code.
    EXPECT_EQ(minuterules::tradeStatusText("LBB", true, big5), QStringLiteral(u"融券回補（停損）並融資"));
    EXPECT_EQ(minuterules::tradeStatusText("LBB", false, big5), QStringLiteral(u"空單回補（停損）並參考買進"));
    EXPECT_EQ(minuterules::tradeStatusText("PB", false, {true, true}), QStringLiteral(u"空单回补（停利）"));
    MinuteBar b;
    b.flows[MinuteBar::MainForce] = 5;
    b.holdings[MinuteBar::MainForce] = 0;
    b.flows[MinuteBar::Large] = -2;
    b.holdings[MinuteBar::Large] = 3;
    // Each group with a non-zero flow adds its own phrase to the status text.
    EXPECT_EQ(minuterules::strengthStatus(b, big5), QStringLiteral(u"力道狀態:主力放空回補.大戶調節."));

    // A long entry with the main force buying on three bars: the strong verdict.
    std::vector<MinuteBar> bars(5);
    for (MinuteBar& x : bars)
        x.flows[MinuteBar::MainForce] = 4;
    bars[3].holdings[MinuteBar::Retail] = -1;
    bars[3].holdings[MinuteBar::MainForce] = 2;
    EXPECT_EQ(minuterules::energyVerdict(bars, 3, Position::Long, big5), QStringLiteral(u"目前多方能量強,可能漲勢強(參考買進)."));
    // The same bars under a short position give the weak short verdict.
    EXPECT_EQ(minuterules::energyVerdict(bars, 3, Position::Short, big5), QStringLiteral(u"目前空方能量不足,可能不跌(觀望)."));
    EXPECT_TRUE(minuterules::energyVerdict(bars, 4, Position::Long, big5).isEmpty());   // the last bar
}

// ---- files ---------------------------------------------------------------------------

TEST_F(MinuteFixture, MinuteFileRoundTripAndRejections)
{
    QTemporaryDir dir;
    ASSERT_TRUE(intakeMinuteHistory(d, history(4, 4), minuteCtx(true)).accepted);
    // The file is named after the period and key, MIN10/0600001 under the directory.
    ASSERT_TRUE(minutedata::saveMinuteFile(dir.path(), d));
    const QString path = minutedata::minuteFilePath(dir.path(), 10, "0600001");
    EXPECT_TRUE(path.endsWith(QStringLiteral("MIN10/0600001")));
    MinuteChartData back = d;
    back.bars.clear();
    ASSERT_TRUE(minutedata::loadMinuteFile(dir.path(), back));
    ASSERT_EQ(back.count(), 4);
    // A raw byte compare shows that save and load keep every bar byte for byte.
    EXPECT_EQ(std::memcmp(back.bars.data(), d.bars.data(), 4 * sizeof(MinuteBar)), 0);

    QByteArray bytes = minutedata::encodeMinuteFile(d);
    // A prefix that ends partway through the bars is refused.
    EXPECT_FALSE(minutedata::decodeMinuteFile(bytes.first(12 + 279), back));
    // Flipping one bit of the first byte makes the file be refused.
    bytes[0] = char(bytes[0] ^ 1);
    EXPECT_FALSE(minutedata::decodeMinuteFile(bytes, back));
    // Unterminated texts come back terminated.
    bytes = minutedata::encodeMinuteFile(d);
    // The encoding places the first bar's raw bytes after a 12-byte head. Filling all 24 bytes of
    // its time text leaves it without a terminator.
    std::memset(bytes.data() + 12 + offsetof(MinuteBar, timeText), 'x', 24);
    ASSERT_TRUE(minutedata::decodeMinuteFile(bytes, back));
    // Decoding cuts the text to 23 characters, so a terminator fits in the field.
    EXPECT_EQ(std::strlen(back.bars[0].timeText), 23u);
}

TEST(TickData, CountsIndexesAndScale)
{
    STOCK_NAME e{};
    std::strcpy(e.key, "0600001");
    e.kind = 1;
    e.decimals = 2;
    TickSeries t;
    t.setStock(e);
    TickIntakeContext ctx;
    // Each tick record is 20 bytes: int32 time, the float price twice, int32 volume and four zero
    // bytes.
    auto tick = [](std::int32_t time, float price, std::int32_t volume) {
        QByteArray r;
        r.append(reinterpret_cast<const char*>(&time), 4);
        r.append(reinterpret_cast<const char*>(&price), 4);
        r.append(reinterpret_cast<const char*>(&price), 4);
        r.append(reinterpret_cast<const char*>(&volume), 4);
        return r + QByteArray(4, '\0');
    };
    // The head is the key, then a comma list of quote values; the slot count and the record count
    // follow.
    const QByteArray head = "0600001;2,10.00,10,10.5,9.5,10.2;";
    // A count beyond the bytes stores nothing.
    EXPECT_EQ(intakeTicks(t, head + "241;3;" + tick(1, 10, 5) + tick(2, 10, 5), ctx).fullList, false);
    EXPECT_EQ(t.slotCount(), 0);
    ASSERT_TRUE(intakeTicks(t, head + "241;2;" + tick(1, 10, 5) + tick(2, 10, 0), ctx).fullList);
    // The slot count 241 sizes the series even though only two slots carry data.
    EXPECT_EQ(t.slotCount(), 241);
    EXPECT_NEAR(t.quote.value(quotecol::Change), 0.2, 1e-9);
    EXPECT_EQ(t.quote.flash[quotecol::Price], kQuoteFlashStart);
    // Update indexes: 0, negative and beyond the daySlots are dropped, never written at -1.
    for (const char* c : {"0", "-1", "242", "99999999999"}) {
        const TickSeries keep = t;
        EXPECT_FALSE(intakeTicks(t, head + "1;" + c + ";" + tick(9, 11, 1), ctx).saveFile) << c;
        EXPECT_EQ(std::memcmp(t.ticks.data(), keep.ticks.data(), t.ticks.size() * sizeof(TickPoint)), 0) << c;
    }
    ASSERT_TRUE(intakeTicks(t, head + "1;241;" + tick(9, 11, 1), ctx).saveFile);
    // Slot 241 is 1-based, so it lands in ticks[240].
    EXPECT_EQ(t.ticks[240].time, 9);

    // All at the reference price: G = 0.1 x r, the price on the reference line.
    TickSeries flat = t;
    for (TickPoint& p : flat.ticks)
        p.price = p.price > 0 ? 10.0 : 0.0;
    // The height 200 spread over the span 2 × half = 2 gives 100 pixels per price unit.
    const TickScale sc = tickScale(flat, summarize(flat), 200, true);
    ASSERT_TRUE(sc.valid);
    EXPECT_DOUBLE_EQ(sc.half, 1.0);
    EXPECT_DOUBLE_EQ(sc.pixelsPerPrice, 100.0);
    // No reference or no height: nothing to draw.
    TickSeries noRef = t;
    // With no previous close there is no reference line, so the scale is invalid.
    noRef.quote.setValue(quotecol::PreviousClose, 0);
    EXPECT_FALSE(tickScale(noRef, summarize(noRef), 200, true).valid);
    EXPECT_FALSE(tickScale(t, summarize(t), 0, true).valid);
    // The step comes from the peak volume and the number of divisions; a zero peak gives a zero
    // step.
    EXPECT_EQ(volumeStep(1234, 4), 300);
    EXPECT_EQ(volumeStep(333, 4), 80);
    EXPECT_EQ(volumeStep(0, 4), 0);
}

TEST(TickData, FilesAndTheDownKeyOfUpFiles)
{
    QTemporaryDir dir;
    STOCK_NAME e{};
    std::strcpy(e.key, "0600001");
    e.kind = 1;
    TickSeries up, down;
    up.setStock(e);
    // Three slots in the up file; only slot 1 has a price.
    up.ticks.resize(3);
    up.ticks[1].price = 10.5;
    STOCK_NAME idx{};
    std::strcpy(idx.key, "3000001");
    idx.kind = 3;
    down.setStock(idx);
    down.ticks.resize(2);
    // An up file also stores the down key, 3000001, which the small chart loads as its lower
    // series.
    ASSERT_TRUE(tickdata::saveTickFile(dir.path(), up, tickdata::FileKind::Up, "3000001"));
    ASSERT_TRUE(tickdata::saveTickFile(dir.path(), down, tickdata::FileKind::Down));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("TICK/0600001.up"))));
    // The expected size grows by 40 bytes for each stored tick.
    EXPECT_EQ(QFile(dir.filePath(QStringLiteral("TICK/0600001.up"))).size(), 848 + 3 * 40);

    MarketStore store;
    // The store's directory is the raw bytes of the two STOCK_NAME records. loadSmallFiles checks
    // the stored down key against it.
    QByteArray raw(reinterpret_cast<const char*>(&e), sizeof e);
    raw.append(reinterpret_cast<const char*>(&idx), sizeof idx);
    ASSERT_TRUE(store.loadDirectoryRaw(raw));
    TickSeries u2, d2;
    tickdata::SmallLoad got = tickdata::loadSmallFiles(dir.path(), "0600001", &store, u2, d2);
    EXPECT_TRUE(got.up && got.down);
    EXPECT_DOUBLE_EQ(u2.ticks[1].price, 10.5);
    // The lower series takes its key from the down file.
    EXPECT_EQ(d2.key(), "3000001");

    // A down key that is no stock of the directory names no file.
    ASSERT_TRUE(tickdata::saveTickFile(dir.path(), up, tickdata::FileKind::Up, "../../etc"));
    got = tickdata::loadSmallFiles(dir.path(), "0600001", &store, u2, d2);
    EXPECT_TRUE(got.up);
    EXPECT_FALSE(got.down);
    // Other versions and lengths are refused.
    QByteArray bytes = tickdata::encodeTickFile(up, tickdata::FileKind::Page);
    TickSeries x;
    EXPECT_TRUE(tickdata::decodeTickFile(bytes, tickdata::FileKind::Page, x));
    // One byte short is refused, and so is decoding a Page encoding as an Up file.
    EXPECT_FALSE(tickdata::decodeTickFile(bytes.first(bytes.size() - 1), tickdata::FileKind::Page, x));
    EXPECT_FALSE(tickdata::decodeTickFile(bytes, tickdata::FileKind::Up, x));
}

}  // namespace
