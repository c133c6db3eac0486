// Daily chart data: payload intake (against the demo server's builders and against
// hand-made byte layouts), malformed payloads, the day data file and the read-out texts.

#include "charts/DailyData.h"
#include "charts/DailyReadout.h"
#include "charts/DayDataFile.h"

#include "foundation/CodePage.h"
#include "server/Market.h"
#include "server/PagePayloads.h"

#include "demo_stocks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

using demo::Market;
namespace payload = demo::payload;

namespace {

// ---- fixtures -------------------------------------------------------------------------

const Market& demoMarket(bool china)
{
    // Every field that shapes the generated data is fixed (seed, session date, days of history,
    // trade rate), so each run builds the same stocks and series; the market is advanced to 6000
    // before it is returned, and tests compare against values read from it.
    auto make = [](demo::MarketMode mode) {
        Market::Config c;
        c.mode = mode;
        c.seed = 11;
        c.sessionDate = QDate(2024, 6, 12);
        c.historyDays = 160;
        c.tradesPerSecond = 40;
        Market m(c);
        m.advanceTo(6000);
        return m;
    };
    // Function-local statics: each market is built once, on the first call, and the same instance
    // is shared by every later test; C++ makes this first-call initialisation thread-safe, and the
    // const reference keeps tests from changing what others read.
    static const Market chinaMarket = make(demo::MarketMode::China);
    static const Market taiwanMarket = make(demo::MarketMode::Taiwan);
    return china ? chinaMarket : taiwanMarket;
}

// A stock of the market that has traded today (so the series holds today and the prediction).
int tradedStock(const Market& m, int kind)
{
    // Scans stocks in index order and returns the first of the asked kind for which todayBar
    // succeeds; with none the result is -1, which each caller stops on with ASSERT_GE before
    // indexing the market.
    for (int i = 0; i < m.count(); ++i) {
        demo::DailyBar today;
        if (m.stock(i).kind == kind && m.todayBar(i, &today))
            return i;
    }
    return -1;
}

// A chart data with an empty bar list whose stock is set from the demo stock; the intake functions
// check the stock named in each payload against this one, so a chart built for another stock would
// refuse the payloads.
DayChartData chartFor(const demo::DemoStock& s, bool china)
{
    DayChartData d;
    setDayChartStock(d.stock, demostocks::entryOf(s), china);
    return d;
}

// Only the mode is set; every other context field keeps its default, so the intake sees the
// plainest context for the chosen mode.
DayIntakeContext ctxFor(bool china)
{
    DayIntakeContext c;
    c.chinaMode = china;
    return c;
}

// Turns a value stored in the stock's smallest units into a price: with decimals 2, a stored 1050
// gives 1050 / 10^2 = 10.5.
double units(const demo::DemoStock& s, std::int64_t v) { return double(v) / std::pow(10.0, s.decimals); }

// The server's blank signal maps to '\0', the letter a bar reports when its signal field is empty,
// so the two can be compared directly.
char letterOf(const demo::DailyDecision& x) { return x.signal == ' ' ? '\0' : x.signal; }

// Checks that bars [0, n) of `got` are series bars [from, from + n).
void expectSeries(const DayChartData& got, const demo::DemoStock& s, const payload::DailySeries& d, int from, bool energies,
                  bool blankSignal = false)
{
    // Precondition: every bar received must exist in the series from `from` on, otherwise the
    // indexing below would run past the series.
    ASSERT_LE(from + got.count(), d.size());
    for (int i = 0; i < got.count(); ++i) {
        SCOPED_TRACE(i);
        const DayBar& b = got.bars[std::size_t(i)];
        const demo::DailyBar& e = d.bars[std::size_t(from + i)];
        const demo::DailyDecision& x = d.decisions[std::size_t(from + i)];
        EXPECT_EQ(b.date, e.date);
        EXPECT_DOUBLE_EQ(b.open, units(s, e.open));
        EXPECT_DOUBLE_EQ(b.high, units(s, e.high));
        EXPECT_DOUBLE_EQ(b.low, units(s, e.low));
        EXPECT_DOUBLE_EQ(b.close, units(s, e.close));
        EXPECT_DOUBLE_EQ(b.decision, units(s, x.decision));
        EXPECT_DOUBLE_EQ(b.navigation, units(s, x.navigation));
        EXPECT_DOUBLE_EQ(b.tradedPrice, units(s, x.traded));
        // The gap is derived on intake from the close and the decision price, not sent, so it is
        // checked against those two rather than against the series.
        EXPECT_NEAR(b.decisionGap, b.close - b.decision, 1e-9);
        EXPECT_EQ(b.volume, std::uint32_t(e.volume));
        // No signal: an empty field, or the blank the column form sends.
        if (x.signal == ' ')
            EXPECT_TRUE(b.signalLetter() == '\0' || (blankSignal && b.signalLetter() == ' '));
        else
            EXPECT_EQ(b.signalLetter(), letterOf(x));
        // Every received bar, the prediction included, must get a formatted date label.
        EXPECT_NE(b.dateText[0], '\0');
        // Only the lettered and column forms carry the energy and inventory values; the full
        // history leaves them for the indicator payload, so callers pass false there.
        if (energies) {
            EXPECT_EQ(b.retail, x.retail);
            EXPECT_EQ(b.middle, x.middle);
            EXPECT_EQ(b.large, x.large);
            EXPECT_EQ(b.mainForce, x.main);
            EXPECT_DOUBLE_EQ(b.storageEnergy, units(s, x.invEnergy));
            EXPECT_DOUBLE_EQ(b.storageAverage, units(s, x.invAverage));
            EXPECT_DOUBLE_EQ(b.storageTrend, units(s, x.invDirection));
            EXPECT_NEAR(b.energyPercent, x.energyPercent, 0.005);
        }
    }
}

// The series without today's bar: history, then the prediction.
payload::DailySeries withoutToday(const payload::DailySeries& d)
{
    // The series ends with yesterday, today and the prediction; erasing the second-to-last bar and
    // decision leaves history followed directly by the prediction, as the chart holds it before
    // the new day opens.
    payload::DailySeries out = d;
    out.bars.erase(out.bars.end() - 2);
    out.decisions.erase(out.decisions.end() - 2);
    return out;
}

// memcpy reads the four bytes at any offset without an unaligned access and in host byte order,
// the same order put writes and the day file stores.
std::int32_t i32At(const QByteArray& b, int at)
{
    std::int32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

// Appends the raw bytes of v, sizeof v of them in host byte order, so hand-made payloads get exact
// field widths: int32 is 4 bytes, double 8, uint16 2.
template <class T>
void put(QByteArray& out, T v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

// ---- round trips with the demo server ------------------------------------------------------

class ServerRoundTrip : public ::testing::TestWithParam<bool> {};

// Runs once per mode; each section below builds its own chart data from the same series, so a
// failure in one does not disturb the next.
TEST_P(ServerRoundTrip, HistoriesUpdatesAndResultsReproduceTheServerValues)
{
    const bool china = GetParam();
    const Market& m = demoMarket(china);
    // The demo market's kind values differ per mode; this picks a traded stock of kind 1 in China
    // mode and 96 in Taiwan mode.
    const int index = tradedStock(m, china ? 1 : 96);
    ASSERT_GE(index, 0);
    const demo::DemoStock& s = m.stock(index);
    const payload::DailySeries d = payload::dailySeries(m, index);
    const DayIntakeContext ctx = ctxFor(china);

    // Full history.
    DayChartData full = chartFor(s, china);
    // dailyHistory reports through this pointer the series index of the first bar it put into the
    // payload, so the chart's bar 0 is series bar firstBar.
    int firstBar = -1;
    const QByteArray history = payload::dailyHistory(s, d, &firstBar);
    // A full history replaces what was stored, so the result asks both for a redraw and for the
    // view to start over.
    const DayIntakeResult r1 = intakeFullHistory(full, history, ctx);
    EXPECT_TRUE(r1.accepted && r1.redraw && r1.resetView);
    // The payload runs from firstBar to the end of the series, the prediction included, so that is
    // the count the chart must hold.
    EXPECT_EQ(full.count(), d.size() - firstBar);
    expectSeries(full, s, d, firstBar, false);
    EXPECT_TRUE(full.bars.back().isPrediction());

    // Indicators complete the history's bars.
    const QByteArray ind = payload::dailyIndicators(s, d, firstBar);
    // The indicators start at the same series index as the history so they line up bar for bar;
    // they only complete values and ask for no redraw.
    const DayIntakeResult r2 = intakeIndicators(full, ind, ctx);
    EXPECT_TRUE(r2.accepted);
    EXPECT_FALSE(r2.redraw);
    for (int i = 0; i < full.count(); ++i) {
        const demo::DailyDecision& x = d.decisions[std::size_t(firstBar + i)];
        ASSERT_EQ(full.bars[std::size_t(i)].mainForce, x.main) << i;
        ASSERT_DOUBLE_EQ(full.bars[std::size_t(i)].storageTrend, units(s, x.invDirection)) << i;
    }

    // Lettered history carries everything.
    DayChartData lettered = chartFor(s, china);
    const QByteArray lh = payload::letteredHistory(s, d);
    // A lettered history also replaces the whole chart, hence the view reset; its first bar is
    // found from the end, as the last count bars of the series.
    EXPECT_TRUE(intakeKind10(lettered, lh, ctx).resetView);
    ASSERT_GT(lettered.count(), 10);
    expectSeries(lettered, s, d, d.size() - lettered.count(), true);
    for (int i = 0; i < lettered.count(); ++i)
        ASSERT_DOUBLE_EQ(lettered.bars[std::size_t(i)].direction, units(s, d.decisions[std::size_t(d.size() - lettered.count() + i)].direction));

    // Older bars: the request text names the first stored bar; both answer forms prepend.
    for (bool columns : {false, true}) {
        // false sends the older bars in the lettered form, true in the column form; the column
        // form may keep a blank signal, hence the last argument to expectSeries.
        SCOPED_TRACE(columns);
        DayChartData part = chartFor(s, china);
        // The chart starts with only the last 40 bars, leaving older ones in the series for the
        // request to fetch.
        const int from = d.size() - 40;
        const QByteArray tail = payload::letteredBars(s, d, proto::daily::Lettered, from, d.size());
        ASSERT_TRUE(intakeKind10(part, tail, ctx).accepted);
        // The request is "kind,code,date", the date being that of the first stored bar; its third
        // field is what the server side uses to pick the bars before it.
        const QByteArray request = olderHistoryRequestText(part);
        EXPECT_EQ(request, QByteArray::number(s.kind) + ',' + s.code + ',' + QByteArray::number(d.bars[std::size_t(from)].date));
        const QList<QByteArray> f = request.split(',');
        const QByteArray older = payload::olderBars(s, d, f[2].toInt(), columns);
        ASSERT_FALSE(older.isEmpty());
        const DayIntakeResult r = intakeKind10(part, older, ctx);
        EXPECT_TRUE(r.accepted && r.redraw);
        EXPECT_FALSE(r.resetView);
        EXPECT_GT(r.prepended, 0);
        // Prepended bars go in front, so the stored bars now start r.prepended bars earlier in the
        // series and the check starts there too.
        EXPECT_EQ(part.count(), 40 + r.prepended);
        expectSeries(part, s, d, from - r.prepended, true, columns);
        // The same answer again is not older than what is stored.
        EXPECT_FALSE(intakeKind10(part, older, ctx).accepted);
    }

    // Today and tomorrow (type 105) and the lettered update (109/12) open the new day.
    const payload::DailySeries before = withoutToday(d);
    // Form 0 sends today and the prediction as binary records (intakeTodayTomorrow); form 1 sends
    // the lettered update through intakeKind10.
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form);
        DayChartData day = chartFor(s, china);
        const QByteArray h = payload::letteredHistory(s, before);
        ASSERT_TRUE(intakeKind10(day, h, ctx).accepted);
        const int n = day.count();
        // The new day pushes the oldest bar out, so the bar now second becomes the first, which is
        // why its date is kept for the check.
        const std::int32_t oldest = day.bars[1].date;
        const QByteArray u = form == 0 ? payload::dailyUpdate(s, d) : payload::letteredUpdate(s, d);
        const DayIntakeResult r = form == 0 ? intakeTodayTomorrow(day, u, ctx)
                                            : intakeKind10(day, u, ctx);
        EXPECT_TRUE(r.accepted && r.redraw);
        // The count stays the same: one bar leaves the front while today takes the slot before the
        // prediction, at n-2.
        ASSERT_EQ(day.count(), n);
        EXPECT_EQ(day.bars[0].date, oldest);   // the oldest bar went
        const DayBar& today = day.bars[std::size_t(n - 2)];
        const demo::DailyBar& t = d.bars[std::size_t(d.size() - 2)];
        EXPECT_EQ(today.date, t.date);
        EXPECT_DOUBLE_EQ(today.close, units(s, t.close));
        EXPECT_EQ(today.volume, std::uint32_t(t.volume));
        EXPECT_EQ(today.mainForce, d.decisions[std::size_t(d.size() - 2)].main);
        EXPECT_EQ(QByteArray(today.dateText), dayDateLabel(t.date, day.stock, china));
        EXPECT_TRUE(day.bars.back().isPrediction());
        EXPECT_DOUBLE_EQ(day.bars.back().close, units(s, d.bars.back().close));
        // The same update again changes the day in place.
        const std::vector<DayBar> once = day.bars;
        form == 0 ? intakeTodayTomorrow(day, u, ctx) : intakeKind10(day, u, ctx);
        EXPECT_EQ(day.bars[0].date, once[0].date);
        EXPECT_EQ(day.bars[std::size_t(n - 3)].date, once[std::size_t(n - 3)].date);
    }

    // Back-test result, both forms.
    const demo::BackTest t = demo::backTest(s, d.bars, d.decisions);
    // Both answers must give the same profit figures; the code routes a payload starting with byte
    // 0x14 to the kind-10 intake and any other to the text intake.
    for (const QByteArray& p : {payload::backTestText(s, d), payload::backTestRecord(s, d)}) {
        DayChartData bt = chartFor(s, china);
        const DayIntakeResult r = p.startsWith('\x14') ? intakeKind10(bt, p, ctx)
                                                       : intakeBackTestText(bt, p, ctx);
        // A back-test result moves the cursor back and asks for the data file to be saved, besides
        // the redraw.
        EXPECT_TRUE(r.accepted && r.recentre && r.saveFile && r.redraw) << p.constData();
        EXPECT_EQ(bt.profitAmount, t.amount);
        EXPECT_EQ(bt.profitRate, t.rate);
    }
}

// The name generator gives readable test names, China and Taiwan, instead of parameter indexes.
INSTANTIATE_TEST_SUITE_P(BothModes, ServerRoundTrip, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "China" : "Taiwan"; });

// ---- the byte layouts themselves ------------------------------------------------------------

struct LayoutFixture : ::testing::Test {
    // Shared by the layout tests: a China-mode stock with key "0600001" and 2 decimals; every
    // hand-made payload below names this key.
    DayChartData data;
    DayIntakeContext ctx = ctxFor(true);
    void SetUp() override
    {
        STOCK_NAME e{};
        std::strcpy(e.key, "0600001");
        std::strcpy(e.code, "600001");
        e.kind = 1;
        e.subKind = 1;
        e.decimals = 2;
        setDayChartStock(data.stock, e, true);
    }
    // One binary history bar: int32 date, four doubles (open, high, low, close) and a uint32
    // volume, 4 + 32 + 4 = 40 bytes, followed by the text fields traded, decision, navigation and
    // signal, each ending in ';'.
    static QByteArray historyBar(std::int32_t date, double o, double h, double l, double c, std::uint32_t v, const char* texts)
    {
        QByteArray b;
        put(b, date);
        put(b, o);
        put(b, h);
        put(b, l);
        put(b, c);
        put(b, v);
        return b + texts;
    }
    // The header is the key and the decimals as text, each ending in ';', then a uint16 bar count:
    // 10 + 2 = 12 bytes before the first bar.
    QByteArray history(std::uint16_t count, const QByteArray& bars) const
    {
        QByteArray p = "0600001;2;";
        put(p, count);
        return p + bars;
    }
    QByteArray twoBarHistory() const
    {
        // The second bar has date 0, which marks the prediction; its traded text is empty and
        // reads back as 0.
        return history(2, historyBar(1718150400, 10, 11, 9, 10.5, 1234, "10.3;10.2;10.1;B;")
                              + historyBar(0, 10.5, 10.8, 10.4, 10.6, 0, ";10.6;;;"));
    }
};

TEST_F(LayoutFixture, FullHistoryFieldsAtTheirOffsets)
{
    const QByteArray p = twoBarHistory();
    ASSERT_TRUE(intakeFullHistory(data, p, ctx).accepted);
    ASSERT_EQ(data.count(), 2);
    const DayBar& b = data.bars[0];
    EXPECT_EQ(b.date, 1718150400);
    EXPECT_EQ(b.open, 10);
    EXPECT_EQ(b.high, 11);
    EXPECT_EQ(b.low, 9);
    EXPECT_EQ(b.close, 10.5);
    EXPECT_EQ(b.volume, 1234u);
    EXPECT_EQ(b.tradedPrice, 10.3);
    EXPECT_EQ(b.decision, 10.2);
    EXPECT_EQ(b.navigation, 10.1);
    EXPECT_STREQ(b.signalText, "B");
    // 10.5 close minus 10.2 decision gives the 0.3 gap.
    EXPECT_NEAR(b.decisionGap, 0.3, 1e-12);
    EXPECT_EQ(CodePage::decodeGb(b.dateText), QStringLiteral(u"2024/06/12(三)"));
    EXPECT_EQ(data.bars[1].tradedPrice, 0);
    EXPECT_EQ(CodePage::decodeGb(data.bars[1].dateText), QStringLiteral(u"今日/明日 "));
}

TEST_F(LayoutFixture, TruncationAtEveryByteKeepsTheWholeBarsBeforeIt)
{
    const QByteArray p = twoBarHistory();
    const qsizetype headEnd = 12;   // "0600001;2;" + u16
    // The first bar ends at 12 + 40 + 17 = 69 bytes, the 17 being the length of its text fields.
    const qsizetype firstEnd = headEnd + 40 + int(std::strlen("10.3;10.2;10.1;B;"));
    // Every prefix from empty to whole: below 12 bytes the header is cut and the payload is
    // refused; from 12 to 68 it is accepted with no bars, from 69 with one, and only the full
    // length adds the second.
    for (qsizetype len = 0; len <= p.size(); ++len) {
        DayChartData d = data;
        const QByteArray cut = p.left(len);
        const DayIntakeResult r = intakeFullHistory(d, cut, ctx);
        EXPECT_EQ(r.accepted, len >= headEnd) << len;
        if (r.accepted)
            EXPECT_EQ(d.count(), len == p.size() ? 2 : len >= firstEnd ? 1 : 0) << len;
    }
}

TEST_F(LayoutFixture, CountsBeyondTheBytesAreClampedAndOtherStocksIgnored)
{
    QByteArray p = twoBarHistory();
    // Bytes 10 and 11 are the uint16 count, here set to 0xFFFF; the parser stops at the two bars
    // actually present.
    p[10] = char(0xFF);
    p[11] = char(0xFF);   // 65535 announced
    ASSERT_TRUE(intakeFullHistory(data, p, ctx).accepted);
    EXPECT_EQ(data.count(), 2);

    // The first 8 bytes "0600001;" are replaced by another key, a key one character short, an
    // empty key and the key without its ';'; each is refused and the stored bars stay.
    for (const char* key : {"0600002;", "060000;", ";", "0600001"}) {
        DayChartData d = data;
        QByteArray q = twoBarHistory();
        q.replace(0, 8, key);
        EXPECT_FALSE(intakeFullHistory(d, q, ctx).accepted) << key;
        EXPECT_EQ(d.count(), 2);
    }
    // A chart without a stock accepts nothing, and neither does any chart for an empty payload.
    DayChartData none;
    EXPECT_FALSE(intakeFullHistory(none, p, ctx).accepted);
    EXPECT_FALSE(intakeFullHistory(data, QByteArrayView(), ctx).accepted);
}

TEST_F(LayoutFixture, TodayTomorrowRecordsOfBothSizes)
{
    QByteArray hist = twoBarHistory();
    // Each record is 108 bytes: int32 date, four int32 energies, ten doubles and an 8-byte signal;
    // the long form adds a uint32 volume, making 112.
    for (int longForm = 0; longForm < 2; ++longForm) {
        SCOPED_TRACE(longForm);
        DayChartData d = data;
        ASSERT_TRUE(intakeFullHistory(d, hist, ctx).accepted);
        QByteArray p = "0600001;";
        for (int k = 0; k < 2; ++k) {
            const qsizetype start = p.size();
            put(p, std::int32_t(k == 0 ? 1718150400 : 0));
            // The second record's energies are doubled and its doubles raised by one, so the
            // prediction's values can be told from today's.
            for (std::int32_t e : {1, -2, 3, -4})
                put(p, e * (k + 1));
            for (double v : {20.0, 22.0, 19.0, 21.0, 20.5, 20.2, 20.1, 5.0, 6.0, 7.0})
                put(p, v + k);
            p.append("Sxxxxxxx", 8);   // an 8-byte signal field without terminator
            if (longForm)
                put(p, std::uint32_t(777 + k));
            ASSERT_EQ(p.size() - start, longForm ? 112 : 108);
        }
        // The first record's date equals the stored bar 0's date, so both records are written in
        // place without a shift; with the short form the volumes stay as stored, 1234 and 0.
        ASSERT_TRUE(intakeTodayTomorrow(d, p, ctx).accepted);
        const DayBar& t = d.bars[0];
        EXPECT_EQ(t.retail, 1);
        EXPECT_EQ(t.mainForce, -4);
        EXPECT_EQ(t.open, 20);
        EXPECT_EQ(t.close, 21);
        EXPECT_EQ(t.tradedPrice, 20.5);
        EXPECT_EQ(t.decision, 20.2);
        EXPECT_EQ(t.navigation, 20.1);
        EXPECT_EQ(t.storageTrend, 7);
        EXPECT_STREQ(t.signalText, "Sxxxxxx");   // cut to the field with its terminator
        EXPECT_EQ(t.volume, longForm ? 777u : 1234u);
        // 21 close minus 20.2 decision gives 0.8.
        EXPECT_NEAR(t.decisionGap, 0.8, 1e-12);
        EXPECT_EQ(d.bars[1].mainForce, -8);
        EXPECT_EQ(d.bars[1].date, 0);
        EXPECT_EQ(d.bars[1].volume, longForm ? 778u : 0u);
    }
    // One stored bar is not enough.
    DayChartData one = data;
    // With one stored bar there is no count-2 slot to write; 224 zero bytes would be two long
    // records.
    one.bars.resize(1);
    const QByteArray p = QByteArray("0600001;") + QByteArray(224, '\0');
    EXPECT_FALSE(intakeTodayTomorrow(one, p, ctx).accepted);
}

TEST_F(LayoutFixture, LetteredItemsRelativeToTheClose)
{
    // Lettered layout: a sub-kind byte (10 here), then "kind,code,decimals,count;" as text, then
    // for each bar an int32 date and comma-separated letter items ending in ';'.
    QByteArray p = QByteArray(1, '\x0a') + "1,600001,2,2;";
    put(p, std::int32_t(1718150400));
    // With decimals 2, items other than N, P, S, V and W to Z are hundredths below the close:
    // N1050 sets the close to 10.50, D30 gives 10.50 - 0.30 = 10.20 and H-30 gives 10.50 + 0.30 =
    // 10.80.
    p += "O5,N1050,O20,H-30,L70,D30,A40,B50,E1000,F900,G-10,T25,P-12.5,SBx,V99,W1,X-2,Y3,Z-4,Q7,;";
    // The prediction bar, date 0, carries only its close.
    put(p, std::int32_t(0));
    p += "N1060;";
    ASSERT_TRUE(intakeKind10(data, p, ctx).accepted);
    ASSERT_EQ(data.count(), 2);
    const DayBar& b = data.bars[0];
    EXPECT_DOUBLE_EQ(b.close, 10.5);
    EXPECT_DOUBLE_EQ(b.open, 10.3);     // the O before N is ignored
    EXPECT_DOUBLE_EQ(b.high, 10.8);
    EXPECT_DOUBLE_EQ(b.low, 9.8);
    EXPECT_DOUBLE_EQ(b.decision, 10.2);
    EXPECT_DOUBLE_EQ(b.decisionGap, 0.3);
    EXPECT_DOUBLE_EQ(b.navigation, 10.1);
    EXPECT_DOUBLE_EQ(b.direction, 10.0);
    EXPECT_DOUBLE_EQ(b.storageEnergy, 0.5);
    EXPECT_DOUBLE_EQ(b.storageAverage, 1.5);
    EXPECT_DOUBLE_EQ(b.storageTrend, 10.6);
    EXPECT_DOUBLE_EQ(b.tradedPrice, 10.25);
    EXPECT_DOUBLE_EQ(b.energyPercent, -12.5);
    EXPECT_STREQ(b.signalText, "Bx");
    EXPECT_EQ(b.volume, 99u);
    EXPECT_EQ(b.retail, 1);
    EXPECT_EQ(b.middle, -2);
    EXPECT_EQ(b.large, 3);
    EXPECT_EQ(b.mainForce, -4);

    // Wrong kind or code, bad decimals: ignored.
    for (const char* head : {"2,600001,2,2;", "1,600002,2,2;", "1,600001,x,2;", "1,600001,11,2;", "1,600001,2;"}) {
        DayChartData d = data;
        QByteArray q = QByteArray(1, '\x0a') + head;
        put(q, std::int32_t(1718150400));
        q += "N1;";
        EXPECT_FALSE(intakeKind10(d, q, ctx).accepted) << head;
        EXPECT_EQ(d.count(), 2);
    }
}

TEST_F(LayoutFixture, UpdateOfTheLastTwoNeverWritesPastTheEnd)
{
    // Builds a lettered payload of the given sub-kind and announced count; each date gets one N
    // item, the closes rising 1000, 1001, ... so bars can be told apart.
    auto lettered = [](int sub, std::initializer_list<std::int32_t> dates, int announced) {
        QByteArray p = QByteArray(1, char(sub)) + "1,600001,2," + QByteArray::number(announced) + ';';
        int close = 1000;
        for (std::int32_t d : dates) {
            put(p, d);
            p += "N" + QByteArray::number(close++) + ";";
        }
        return p;
    };
    // Day 19000 after the epoch in seconds, keeping every date a whole day.
    const std::int32_t day = 86400 * 19000;
    QByteArray h = lettered(10, {day, day + 86400, 0}, 3);
    ASSERT_TRUE(intakeKind10(data, h, ctx).accepted);

    // Three bars and a huge count: only count-2 and count-1 are written.
    QByteArray u = lettered(12, {day + 86400, 0, day + 5 * 86400}, 1000000);
    ASSERT_TRUE(intakeKind10(data, u, ctx).accepted);
    ASSERT_EQ(data.count(), 3);
    EXPECT_EQ(data.bars[0].date, day);
    EXPECT_EQ(data.bars[1].close, 10.0);
    EXPECT_EQ(data.bars[2].close, 10.01);

    // A later day shifts: the oldest bar goes.
    u = lettered(12, {day + 2 * 86400, 0}, 2);
    ASSERT_TRUE(intakeKind10(data, u, ctx).accepted);
    EXPECT_EQ(data.bars[0].date, day + 86400);
    EXPECT_EQ(data.bars[1].date, day + 2 * 86400);
    EXPECT_TRUE(data.bars[2].isPrediction());

    // Too few stored bars: nothing written.
    DayChartData small = data;
    small.bars.resize(1);
    EXPECT_FALSE(intakeKind10(small, u, ctx).accepted);

    // Prepends: earlier first date only; later bars in the answer are left out.
    QByteArray older = lettered(11, {day - 86400, day + 86400}, 2);
    const DayIntakeResult r = intakeKind10(data, older, ctx);
    EXPECT_EQ(r.prepended, 1);
    EXPECT_EQ(data.bars[0].date, day - 86400);
    older = lettered(11, {day - 86400}, 1);
    EXPECT_FALSE(intakeKind10(data, older, ctx).accepted);
}

TEST_F(LayoutFixture, ColumnBarsNeedAllSeventeenValues)
{
    // A one-bar chart at day 19100, later than the three column bars, so they can be prepended.
    QByteArray h = QByteArray(1, '\x0a') + "1,600001,2,1;";
    put(h, std::int32_t(86400 * 19100));
    h += "N1000;";
    ASSERT_TRUE(intakeKind10(data, h, ctx).accepted);

    // Column form: a 0x01 byte, a text head ending in ';', then per bar an int32 date and 17
    // comma-separated values; from the asserts, value 2 is the high, 5 the volume, 7 the decision,
    // 9 the signal, 13 the main force, 16 the storage trend and 17 the energy percent.
    QByteArray p = QByteArray(1, '\x01') + "7,600001,3;";
    put(p, std::int32_t(86400 * 19000));
    p += "1,2,0.5,1.5,100,0,1.2,1.1, ,1,2,3,4,5,6,7,8.5;";
    put(p, std::int32_t(86400 * 19001));
    p += "1,2,0.5,1.5,100,0,1.2,1.1,,1,2,3,4,5,6,7,8.5;";   // empty signal: left out
    put(p, std::int32_t(86400 * 19002));
    p += "1,2,0.5,1.5,100,0,1.2,1.1,B,1,2,3,4,5,6,7;";      // 16 values: left out
    const DayIntakeResult r = intakeKind10(data, p, ctx);
    // Of three bars only the first is whole, so exactly one is prepended, and it keeps its blank
    // signal.
    ASSERT_EQ(r.prepended, 1);
    const DayBar& b = data.bars[0];
    EXPECT_EQ(b.high, 2);
    EXPECT_EQ(b.volume, 100u);
    EXPECT_EQ(b.decision, 1.2);
    EXPECT_EQ(b.mainForce, 4);
    EXPECT_EQ(b.storageTrend, 7);
    EXPECT_EQ(b.energyPercent, 8.5);
    EXPECT_STREQ(b.signalText, " ");
}

TEST_F(LayoutFixture, IndicatorLinesStopAtTheBarsAndKeepMissingValues)
{
    const QByteArray hist = twoBarHistory();
    ASSERT_TRUE(intakeFullHistory(data, hist, ctx).accepted);
    data.bars[1].storageEnergy = 42;
    // One ';'-separated line per stored bar; the second line holds only two values, and the third
    // and fourth lines have no bar to go to.
    const QByteArray p = "0600001;1,2,3,4,5,6,7,8.5;9,10;11,12,13,14;99,99";
    ASSERT_TRUE(intakeIndicators(data, p, ctx).accepted);
    EXPECT_EQ(data.bars[0].retail, 1);
    EXPECT_EQ(data.bars[0].energyPercent, 8.5);
    EXPECT_EQ(data.bars[1].retail, 9);
    EXPECT_EQ(data.bars[1].large, 0);
    // A value the line leaves out keeps what the bar already held, here the 42 set before intake.
    EXPECT_EQ(data.bars[1].storageEnergy, 42);
}

TEST(DailyData, AdjustAfterPrepend)
{
    // From the cases: a view at 0 moves back to max(0, added - 5), otherwise first moves by added,
    // never past count - 1; the cursor's distance from the end is kept between 2 and count.
    struct Case {
        int added, first, fromEnd, count;
        int wantFirst, wantFromEnd;
    } cases[] = {
        {10, 0, 1, 50, 5, 2},     // first was 0: back by 5; cursor at least 2 from the end
        {3, 0, 5, 50, 0, 5},      // never below 0
        {10, 20, 60, 50, 30, 50}, // cursor at most count from the end
        {100, 80, 3, 100, 99, 3}, // never past the last bar
    };
    for (const Case& c : cases) {
        int first = c.first, fromEnd = c.fromEnd;
        adjustAfterPrepend(c.added, first, fromEnd, c.count);
        EXPECT_EQ(first, c.wantFirst) << c.added << ' ' << c.first;
        EXPECT_EQ(fromEnd, c.wantFromEnd) << c.added << ' ' << c.first;
    }
}

TEST(DailyData, IncomingFuturesKeys)
{
    // Keys are rewritten only outside China mode and with protocol 1.17; in China mode or at
    // kDailyProtocolVersion each input comes back as it is, and unlisted codes such as "7004" pass
    // through in every case.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"7000", "A000"}, {"7000 ", "A000"}, {"7000A", "A001"}, {"7000b", "A002"}, {"7001 ", "A003"},
                 {"7002A", "A007"}, {"7003B", "A011"}, {"7004", "7004"}, {"7000C", "7000C"}, {"2330", "2330"}, {"", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(incomingFuturesKey(c.in, false, 1.17), QByteArray(c.out)) << c.in;
        EXPECT_EQ(incomingFuturesKey(c.in, true, 1.17), QByteArray(c.in)) << c.in;
        EXPECT_EQ(incomingFuturesKey(c.in, false, kDailyProtocolVersion), QByteArray(c.in)) << c.in;
    }
}

TEST(DailyData, DateLabelsWithSettlementDays)
{
    // Builds a chart stock from code, kind and a Big5 name; setDayChartStock derives the flags
    // checked below from these fields and the mode.
    auto stock = [](const char* code, int kind, const char* big5Name, bool china) {
        STOCK_NAME e{};
        std::strcpy(e.key, code);
        std::strcpy(e.code, code);
        std::strcpy(e.name, big5Name);
        e.kind = std::int16_t(kind);
        e.decimals = 2;
        DayChartStock s;
        setDayChartStock(s, e, china);
        return s;
    };
    // Seconds from the epoch to midnight of the given date, the form the bars' dates use.
    const auto stamp = [](int y, int m, int d) { return std::int32_t(QDate(1970, 1, 1).daysTo(QDate(y, m, d)) * 86400); };
    const DayChartStock index = stock("000300", 3, "", true);
    const DayChartStock share = stock("600000", 1, "", true);
    const DayChartStock future = stock("A001", 4, "", false);
    const DayChartStock bond = stock("A013", 4, "\xA4\xAD\xA6\x7E\xB6\xC5", false);   // Big5 name holding the bond word
    const DayChartStock listed = stock("2330", 96, "", false);
    EXPECT_TRUE(bond.bondFutures);
    EXPECT_FALSE(future.bondFutures);
    EXPECT_TRUE(listed.numericCode);
    // From these two cases, a code starting "0" is treated as ETF-like, but "0050" is not.
    EXPECT_TRUE(stock("0123", 96, "", false).etfLike);
    EXPECT_FALSE(stock("0050", 96, "", false).etfLike);
    EXPECT_FALSE(stock("A001", 4, "", true).futuresCode);   // no code flags in China mode

    struct Case {
        const DayChartStock* s;
        bool china;
        std::int32_t date;
        QString label;
    } cases[] = {
        {&share, true, 0, QStringLiteral(u"今日/明日 ")},
        {&listed, false, 86399, QStringLiteral(u"今日/明日 ")},
        {&share, true, stamp(2024, 6, 16), QStringLiteral(u"2024/06/16(日)")},
        {&index, true, stamp(2024, 6, 21), QStringLiteral(u"2024/06/21(五)结算")},
        {&share, true, stamp(2024, 6, 21), QStringLiteral(u"2024/06/21(五)")},
        {&future, false, stamp(2008, 10, 15), QStringLiteral(u"2008/10/15(三)結算")},
        {&future, false, stamp(2008, 10, 8), QStringLiteral(u"2008/10/08(三)")},
        {&bond, false, stamp(2008, 12, 10), QStringLiteral(u"2008/12/10(三)結算")},
        {&bond, false, stamp(2008, 10, 8), QStringLiteral(u"2008/10/08(三)")},   // not a quarter month
        {&bond, false, stamp(2008, 12, 17), QStringLiteral(u"2008/12/17(三)")},
        {&listed, false, stamp(2008, 10, 15), QStringLiteral(u"2008/10/15(三)")},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = dayDateLabel(c.date, *c.s, c.china);
        // Under 32 bytes, so the label fits the 32-byte date text field with its terminator.
        EXPECT_LT(bytes.size(), 32);
        EXPECT_EQ(c.china ? CodePage::decodeGb(bytes) : CodePage::decodeBig5(bytes), c.label) << c.date;
    }
}

// ---- day data file ----------------------------------------------------------------------------

TEST_F(LayoutFixture, DayFileRoundTripAndRejections)
{
    const QByteArray hist = twoBarHistory();
    ASSERT_TRUE(intakeFullHistory(data, hist, ctx).accepted);
    data.profitAmount = -1234;
    data.profitRate = 17;
    QTemporaryDir dir;
    ASSERT_TRUE(daydata::saveDayFile(dir.path(), data));
    const QString path = daydata::dayFilePath(dir.path(), "0600001");
    EXPECT_TRUE(path.startsWith(QDir(dir.path()).filePath("DAY/")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // A 20-byte header, then 280 bytes per bar: the two bars give 580.
    ASSERT_EQ(bytes.size(), 20 + 2 * 280);
    double version = 0;
    // The header is a double version at offset 0, then int32 decimals at 8, profit amount at 12
    // and profit rate at 16.
    std::memcpy(&version, bytes.constData(), 8);
    EXPECT_EQ(version, 1.08);
    EXPECT_EQ(i32At(bytes, 8), 2);
    EXPECT_EQ(i32At(bytes, 12), -1234);
    EXPECT_EQ(i32At(bytes, 16), 17);
    EXPECT_EQ(i32At(bytes, 20 + 280), 0);   // second bar's date

    DayChartData back;
    back.stock = data.stock;
    ASSERT_TRUE(daydata::loadDayFile(dir.path(), back));
    ASSERT_EQ(back.count(), 2);
    // The bars read back byte for byte equal to those written, padding included.
    EXPECT_EQ(std::memcmp(back.bars.data(), data.bars.data(), 2 * sizeof(DayBar)), 0);
    EXPECT_EQ(back.profitAmount, -1234);
    EXPECT_EQ(back.profitRate, 17);

    // Rejected: another version, a length that is not whole bars, a bad decimals field.
    QByteArray v107 = bytes;
    const double other = 1.07;
    std::memcpy(v107.data(), &other, 8);
    QByteArray badDecimals = bytes;
    badDecimals[8] = char(99);
    // Each rejected decode must leave the target untouched: still two bars and the profit rate set
    // just before.
    for (const QByteArray& b : {v107, bytes.left(20 + 279), bytes.left(19), badDecimals}) {
        DayChartData d = back;
        d.profitRate = 5;
        EXPECT_FALSE(daydata::decodeDayFile(b, d)) << b.size();
        EXPECT_EQ(d.count(), 2);
        EXPECT_EQ(d.profitRate, 5);
    }
    // Unterminated text fields in a file come back terminated.
    QByteArray raw = bytes;
    // Inside a bar record, offset 120 holds the 32-byte date text and offset 160 the 8-byte
    // signal; both are filled with no terminator.
    std::memset(raw.data() + 20 + 120, 'x', 32);
    std::memset(raw.data() + 20 + 160, 'y', 8);
    ASSERT_TRUE(daydata::decodeDayFile(raw, back));
    // Decoding cuts each to its field size minus one: 31 and 7 characters.
    EXPECT_EQ(std::strlen(back.bars[0].dateText), 31u);
    EXPECT_EQ(std::strlen(back.bars[0].signalText), 7u);
}

TEST(DayDataFile, HostileKeysNeverNameAPath)
{
    // From these cases, '.', '/', '\\' and bytes of 0x80 and above are percent-encoded while
    // letters, digits, '_' and '-' stay, so a key cannot leave the DAY folder; an empty key gives
    // no path at all.
    EXPECT_EQ(daydata::dayFileName("0600001"), QStringLiteral("0600001"));
    EXPECT_EQ(daydata::dayFileName("../../x"), QStringLiteral("%2E%2E%2F%2E%2E%2Fx"));
    EXPECT_EQ(daydata::dayFileName(".hidden\\a"), QStringLiteral("%2Ehidden%5Ca"));
    EXPECT_EQ(daydata::dayFileName(QByteArray("\x90" "A_-", 4)), QStringLiteral("%90A_-"));
    EXPECT_TRUE(daydata::dayFilePath("/tmp", "").isEmpty());

    QTemporaryDir dir;
    DayChartData d;
    STOCK_NAME e{};
    std::strcpy(e.key, "../evil");
    std::strcpy(e.code, "x");
    setDayChartStock(d.stock, e, true);
    d.bars.resize(2);
    // The key "../evil" is saved under its encoded name inside DAY, with nothing written in the
    // folder above.
    ASSERT_TRUE(daydata::saveDayFile(dir.path(), d));
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("DAY/%2E%2E%2Fevil")));
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("evil")));
}

// ---- read-out texts -------------------------------------------------------------------------

TEST_F(LayoutFixture, TitleRowAndInformationColumnInBothForms)
{
    const QByteArray hist = twoBarHistory();
    ASSERT_TRUE(intakeFullHistory(data, hist, ctx).accepted);
    data.bars[0].mark = 'B';
    data.bars[0].direction = 10.0;
    data.profitAmount = 500;
    data.profitRate = -3;
    // The first mode gives simplified texts and the second traditional, as the expected strings
    // show.
    const readout::ReadoutMode gb{true, true};
    const readout::ReadoutMode big5{false, false};

    const auto title = readout::titleRow(data, gb);
    ASSERT_EQ(title.size(), 5u);
    EXPECT_EQ(title[0].text, QStringLiteral(u"开10.00"));
    // The change shown is the close 10.50 against the open 10.00, and a rise is drawn in dark red.
    EXPECT_EQ(title[3].text, QStringLiteral(u"现10.50(+0.50)"));
    EXPECT_EQ(title[3].colour, QColor(128, 0, 0));
    // The decision's percentage is the close against it: (10.50 - 10.20) / 10.20 = 2.94%;
    // navigation gives 0.40 / 10.10 = 3.96% and direction 0.50 / 10.00 = 5.00%.
    EXPECT_EQ(title[4].text, QStringLiteral(u"决策10.20(+2.94%)"));
    EXPECT_EQ(readout::titleRow(data, big5)[4].text, QStringLiteral(u"決策10.20(+2.94%)"));

    readout::InfoColumnOptions o;
    o.showVolume = true;
    o.showEnergyPercent = true;
    const auto rows = readout::infoColumn(data, 0, o, gb);
    QStringList texts;
    for (const auto& r : rows)
        texts << r.text;
    EXPECT_EQ(texts.value(1), QStringLiteral(u"2024/06/12(三)"));
    EXPECT_TRUE(texts.contains(QStringLiteral(u"决策10.20(+2.94%)")));
    EXPECT_TRUE(texts.contains(QStringLiteral(u"导航10.10(+3.96%)")));
    EXPECT_TRUE(texts.contains(QStringLiteral(u"导向10.00(+5.00%)")));
    EXPECT_TRUE(texts.contains(QStringLiteral(u"量:1234(0%)")));
    EXPECT_TRUE(texts.contains(QStringLiteral(u"收:10.50▲0.50(5.00%)")));
    EXPECT_TRUE(texts.contains(QStringLiteral(u"状态:参考买进")));
    EXPECT_TRUE(texts.contains(QStringLiteral(u"10.30～11.00")));   // the traded price and the high
    EXPECT_EQ(texts.back(), QStringLiteral(u"获利额:500"));
    EXPECT_TRUE(texts.contains(QStringLiteral(u"获利率:-3% 原获率:5%")));   // 10 -> 10.5 over the visible bars

    const auto next = readout::infoColumn(data, 1, o, big5);
    QStringList t2;
    for (const auto& r : next)
        t2 << r.text;
    // The second bar's close against the first's: 10.60 - 10.50 = 0.10, and 0.10 / 10.50 = 0.95%.
    EXPECT_TRUE(t2.contains(QStringLiteral(u"收:10.60▲0.10(0.95%)")));
    EXPECT_TRUE(t2.contains(QStringLiteral(u"狀態: ")));
    // An index past the bars or below zero gives no rows at all.
    EXPECT_TRUE(readout::infoColumn(data, 2, o, gb).empty());
    EXPECT_TRUE(readout::infoColumn(data, -1, o, gb).empty());
}

TEST(DailyReadout, StatusTextsSensorLevelsAndOptionsHint)
{
    DayChartData d;
    STOCK_NAME e{};
    std::strcpy(e.key, "A001");
    std::strcpy(e.code, "A001");
    e.kind = 4;
    e.decimals = 0;
    setDayChartStock(d.stock, e, false);
    d.bars.resize(2);
    DayBar& b = d.bars[0];
    // A futures stock with 0 decimals in Taiwan mode, so prices are whole points.
    b.open = 17050;
    b.high = 17300;
    b.low = 17000;
    b.close = 17250;
    b.tradedPrice = 17140;
    b.mark = 'U';
    // The second status text shows this sensor level without decimals, 17280, because the stock
    // has 0 decimals.
    b.sensorLevel = 17280.4;
    const readout::ReadoutMode big5{false, false};
    const readout::ReadoutMode gb{true, true};
    EXPECT_EQ(readout::statusTexts(b, d.stock, big5), QStringList({QStringLiteral(u"超漲,小心頭部"), QStringLiteral(u"突破17280可能回檔")}));
    b.mark = 's';
    EXPECT_EQ(readout::statusTexts(b, d.stock, gb), QStringList({QStringLiteral(u"参考酌情卖出")}));

    b.mark = 'A';
    readout::InfoColumnOptions o;
    QStringList even, odd;
    for (const auto& r : readout::infoColumn(d, 0, o, big5))
        even << r.text;
    // An odd page counter replaces the closing profit rows with the options hint, as the two lists
    // compared below show.
    o.pageCounter = 1;
    for (const auto& r : readout::infoColumn(d, 0, o, big5))
        odd << r.text;
    EXPECT_TRUE(even.back().startsWith(QStringLiteral(u"獲利額")));
    EXPECT_EQ(odd.mid(odd.size() - 3), QStringList({QStringLiteral(u"選擇權:"), QStringLiteral(u"賣出買權(平倉)"), QStringLiteral(u"並買進賣權17100")}));
    EXPECT_TRUE(odd.contains(QStringLiteral(u"17140∼17300")));

    // Buy-and-hold: 0 for futures codes off the list, computed for listed ones.
    d.bars[0].open = 100;
    d.bars[0].close = 110;
    EXPECT_EQ(readout::buyAndHoldRate(d, 0, big5), 10);
    std::strcpy(e.code, "A003");
    setDayChartStock(d.stock, e, false);
    EXPECT_EQ(readout::buyAndHoldRate(d, 0, big5), 0);
    EXPECT_EQ(readout::buyAndHoldRate(d, 0, gb), 10);
}

TEST(DailyReadout, SubPaneTexts)
{
    const readout::ReadoutMode big5{false, false};
    const readout::ReadoutMode gb{true, true};
    // Mode 0 labels the sign (positive as head, negative as bottom) and shows the absolute value;
    // mode 1 shows the signed value under another title.
    EXPECT_EQ(readout::barTrendReadout(1.5, 0, big5), QStringLiteral(u"頭底動向:     頭1.50"));
    EXPECT_EQ(readout::barTrendReadout(-2.25, 0, gb), QStringLiteral(u"头底动向:     底2.25"));
    EXPECT_EQ(readout::barTrendReadout(-2.25, 1, gb), QStringLiteral(u"多空趋势:     -2.25"));
    DayBar b;
    b.middle = -42;
    b.storageTrend = 3.5;
    // The second energy row is the middle value, under a different label in each mode.
    EXPECT_EQ(readout::energyReadout(b, big5)[1], QStringLiteral(u"    實戶:       -42"));
    EXPECT_EQ(readout::energyReadout(b, gb)[1], QStringLiteral(u"    中户:       -42"));
    EXPECT_EQ(readout::inventoryReadout(b, gb)[2], QStringLiteral(u"库存动向:      3.50"));
}
