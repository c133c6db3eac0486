// Live updates of the daily and the minute chart: a message that changes the last bars
// derives and repaints only the tail, and every sequence of such messages ends in the
// same bars, the same derived data and the same pictures, pixel for pixel, as the full
// data step and the full redraw. Two charts take the same messages; the second is forced
// through the full step and the full redraw after each one. Painted a pass at a time
// (several messages, one paint), the pictures are the same again.

#include "charts/DailyChart.h"
#include "charts/DecisionMarks.h"
#include "charts/MinuteChart.h"
#include "charts/MinuteData.h"
#include "foundation/CodePage.h"

#include "chart_environment.h"
#include "derived_snapshot.h"
#include "synthetic_share.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

template <class T>
void put(QByteArray& out, T v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

STOCK_NAME stockEntry()
{
    return syntheticShare("LIVE");
}

// 150 bars on a wave between about 15 and 25 with signal letters of every kind, labelled
// dates, energies and inventory values; every pane and mark on.
void fill(C_K_CHART& chart)
{
    chart.setStock(stockEntry(), true);
    chart.editData([](DayChartData& data) {
        const int n = 150;
        auto& bars = data.bars;
        bars.assign(std::size_t(n), DayBar{});
        const char letters[] = "BSAPHFbsUD";
        for (int i = 0; i < n; ++i) {
            DayBar& b = bars[std::size_t(i)];
            b.date = i == n - 1 ? 0 : 1700000000 + i * 86400;
            const double mid = 20 + 4 * std::sin(i / 9.0);
            const bool up = i % 3 != 0;
            b.open = up ? mid - 0.5 : mid + 0.5;
            b.close = up ? mid + 0.5 : mid - 0.5;
            b.high = mid + 0.9 + 0.1 * (i % 4);
            b.low = mid - 0.9 - 0.1 * (i % 5);
            b.decision = mid + 0.3 * std::sin(i / 3.0);
            b.navigation = mid - 0.4;
            b.direction = mid - 1.2;
            b.volume = std::uint32_t(1000 + (i * 7919) % 5000);
            b.retail = (i * 37) % 200 - 100;
            b.middle = (i * 53) % 200 - 100;
            b.large = (i * 71) % 200 - 100;
            b.mainForce = (i * 89) % 200 - 100;
            b.storageEnergy = std::sin(i / 20.0);
            b.storageAverage = std::cos(i / 25.0);
            b.storageTrend = std::sin(i / 7.0);
            b.energyPercent = 60 * std::sin(i / 11.0);
            if (i % 7 == 3)
                b.signalText[0] = letters[(i / 7) % 10];
            setDayDateLabel(b, data.stock, true);
        }
    });
    K_CHAR_FRAME_INFO& f = chart.frame();
    f.showDecision = f.showBSInfo = f.showAuxBSInfo = f.showHeadFundus = 1;
    f.showNavigation = f.showDirection = 1;
    f.showEnergy = f.showStorageMark = f.showBarTrend = 1;
    f.showCursorPrice = f.showVolume = f.showEnergyPercent = 1;
    f.energyMode = 4;
    chart.applyOptions();
}

// Values of one today/tomorrow record.
struct Rec {
    std::int32_t date = 0;
    double open = 0, high = 0, low = 0, close = 0, decision = 0, navigation = 0;
    std::int32_t retail = 0, middle = 0, large = 0, mainForce = 0;
    double storageEnergy = 0, storageAverage = 0, storageTrend = 0;
    char signal = ' ';
    std::uint32_t volume = 0;
};

Rec recordOf(const DayBar& b)
{
    Rec r;
    r.date = b.date;
    r.open = b.open;
    r.high = b.high;
    r.low = b.low;
    r.close = b.close;
    r.decision = b.decision;
    r.navigation = b.navigation;
    r.retail = b.retail;
    r.middle = b.middle;
    r.large = b.large;
    r.mainForce = b.mainForce;
    r.storageEnergy = b.storageEnergy;
    r.storageAverage = b.storageAverage;
    r.storageTrend = b.storageTrend;
    r.signal = b.signalText[0] ? b.signalText[0] : ' ';
    r.volume = b.volume;
    return r;
}

// Window kind 6 in the long form.
QByteArray todayTomorrow(const Rec& today, const Rec& tomorrow)
{
    QByteArray p = "SH600000;";
    for (const Rec& r : {today, tomorrow}) {
        put(p, r.date);
        for (std::int32_t e : {r.retail, r.middle, r.large, r.mainForce})
            put(p, e);
        for (double v : {r.open, r.high, r.low, r.close, 0.0, r.decision, r.navigation, r.storageEnergy,
                         r.storageAverage, r.storageTrend})
            put(p, v);
        char signal[8] = {r.signal, 0, 0, 0, 0, 0, 0, 0};
        p.append(signal, 8);
        put(p, r.volume);
    }
    return p;
}

// Kind 10, first byte 12: today and tomorrow as lettered bars relative to the close.
QByteArray letteredUpdate(const Rec& today, const Rec& tomorrow)
{
    QByteArray p = QByteArray(1, '\x0c') + "1,600000,2,2;";
    for (const Rec& r : {today, tomorrow}) {
        put(p, r.date);
        const long long n = std::llround(r.close * 100);
        auto rel = [&](double v) { return QByteArray::number(n - std::llround(v * 100)); };
        p += "N" + QByteArray::number(n) + ",O" + rel(r.open) + ",H" + rel(r.high) + ",L" + rel(r.low) + ",D"
             + rel(r.decision) + ",A" + rel(r.navigation) + ",V" + QByteArray::number(r.volume) + ",Z"
             + QByteArray::number(r.mainForce) + (r.signal != ' ' ? ",S" + QByteArray(1, r.signal) : QByteArray())
             + ";";
    }
    return p;
}

// One message (or user step) of a sequence and how the live chart must have shown it.
enum Paint { None = 0, Tail = 1, Full = 2 };
enum Derive { All = 0, TailBars = 1, Shift = 2 };
struct Step {
    const char* what;
    std::function<bool(C_K_CHART&)> apply;
    Derive derive;
    Paint paint;
};

// Today's bar (count - 2) and the prediction bar changed by `edit`; the date of today
// moved by `dayOffset` days (a later day opens a new bar).
std::function<bool(C_K_CHART&)> today(std::function<void(Rec&, Rec&)> edit, bool lettered = false, int dayOffset = 0)
{
    return [=](C_K_CHART& c) {
        const auto& b = c.data().bars;
        Rec t = recordOf(b[b.size() - 2]), m = recordOf(b[b.size() - 1]);
        t.date += dayOffset * 86400;
        edit(t, m);
        return lettered ? c.takeKind10(letteredUpdate(t, m)) : c.takeTodayTomorrow(todayTomorrow(t, m));
    };
}

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

struct Live : ::testing::Test {
    void SetUp() override
    {
        CodePage::init(QStringList{}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    }
};

}  // namespace

TEST_F(Live, UpdateSequencesEqualTheFullStepAndRedraw)
{
    // Today's close `d` from its open: inside the bar, the price scale and the trend
    // distances of the other bars.
    const auto close = [](double d) { return [d](Rec& t, Rec&) { t.close = t.open + d; }; };
    const std::vector<Sequence> table = {
        {"last bar changes in place",
         {{"close up", today(close(0.3)), TailBars, Tail},
          {"close down", today(close(0.05)), TailBars, Tail},
          {"main force and a volume", today([](Rec& t, Rec& m) { t.mainForce = -90; m.mainForce = 40; t.volume -= 1; }),
           TailBars, Tail}}},
        {"signal letters in the tail",
         {{"sell today", today([](Rec& t, Rec&) { t.signal = 'S'; }), TailBars, Tail},
          {"buy tomorrow", today([](Rec&, Rec& m) { m.signal = 'B'; }), TailBars, Tail},
          {"add-buy and over-rise", today([](Rec& t, Rec& m) { t.signal = 'b'; m.signal = 'U'; }), TailBars, Tail},
          {"letters gone", today([](Rec& t, Rec& m) { t.signal = m.signal = ' '; }), TailBars, Tail}}},
        {"kind-10 values",
         {{"lettered update", today(close(0.2), true), TailBars, Tail},
          {"lettered update, head mark", today([](Rec& t, Rec&) { t.signal = 'H'; }, true), TailBars, Tail}}},
        {"a bar that moves the scale",
         {{"new high", today([](Rec& t, Rec&) { t.high = 40; t.close = 39; }), TailBars, Full},
          {"back inside that scale", today([](Rec& t, Rec&) { t.high = 40; t.close = 39; t.mainForce = -50; }), TailBars, Tail},
          {"volume above the largest", today([](Rec& t, Rec&) { t.volume = 90000; }), TailBars, Full}}},
        {"back-test text and record",
         {{"back-test text", [](C_K_CHART& c) { return c.takeBackTestText("SH600000,1234,56;"); }, TailBars, Tail},
          {"back-test record", [](C_K_CHART& c) { return c.takeKind10(QByteArray(1, '\x14') + "1,600000,A-50,B-7"); },
           TailBars, Tail},
          {"then a live bar", today(close(0.1)), TailBars, Tail}}},
        {"a new day appends a bar",
         {{"new day", today(close(0.25), false, 1), Shift, Full},
          {"its close moves", today(close(0.35)), TailBars, Tail},
          {"lettered new day", today(close(0.15), true, 1), Shift, Full},
          {"and changes", today(close(0.05), true), TailBars, Tail}}},
        {"new days in a row, the oldest signals dropped",
         {{"day 1", today(close(0.1), false, 1), Shift, Full},
          {"day 2 with a sell", today([](Rec& t, Rec&) { t.close = t.open + 0.2; t.signal = 'S'; }, false, 1), Shift, Full},
          {"day 3", today(close(0.3), true, 1), Shift, Full},
          {"day 4", today(close(0.2), false, 1), Shift, Full},
          {"and a live bar", today(close(0.25)), TailBars, Tail}}},
        {"stock set again and options changed in between",
         {{"update", today(close(0.3)), TailBars, Tail},
          {"stock set again", [](C_K_CHART& c) { c.setStock(stockEntry(), true); return c.redraw(); }, All, None},
          {"update after it", today(close(0.4)), TailBars, Tail},
          {"options",
           [](C_K_CHART& c) {
               c.frame().showDirection = 0;
               c.frame().energyMode = 2;
               c.applyOptions();
               return c.redraw();
           },
           All, None},
          {"update after the options", today(close(0.1)), TailBars, Tail},
          {"and one more", today(close(0.12)), TailBars, Tail}}},
        {"scrolled and magnified",
         {{"scroll", [](C_K_CHART& c) { c.setFirst(60); return c.redraw(); }, All, None},
          {"update", today(close(0.3)), TailBars, Tail},
          {"magnifier moved to the first bar",
           [](C_K_CHART& c) {
               c.sizeStep(+1);
               c.sizeStep(+1);
               c.keyDown(Qt::Key_Home);
               return true;
           },
           All, None},
          {"update with the magnifier elsewhere", today(close(0.35)), TailBars, Tail},
          {"back-test recentres the magnifier", [](C_K_CHART& c) { return c.takeBackTestText("SH600000,1,2;"); },
           TailBars, Full}}},
    };

    for (const Sequence& seq : table) {
        SCOPED_TRACE(seq.name);
        // A third chart paints as a window does under a fast market: the payloads of two
        // steps at a time wait and are painted in one go.
        C_K_CHART live(QSize(900, 600), true), full(QSize(900, 600), true), batched(QSize(900, 600), true);
        int requests = 0;
        batched.setPaintDeferral([&requests] { ++requests; });
        for (C_K_CHART* c : {&live, &full, &batched}) {
            fill(*c);
            ASSERT_TRUE(c->redraw());
        }
        qint64 now = 1000;
        int stepIndex = 0;
        for (const Step& step : seq.steps) {
            SCOPED_TRACE(step.what);
            ASSERT_TRUE(step.apply(live));
            ASSERT_TRUE(step.apply(full));
            ASSERT_TRUE(step.apply(batched));
            if (step.paint != None)
                EXPECT_TRUE(batched.paintPending());
            if (step.paint != None) {
                EXPECT_EQ(live.lastDerive(), int(step.derive));
                EXPECT_EQ(live.lastPaint(), int(step.paint));
            }
            // The other chart through the full data step and the full redraw.
            full.editData(nullptr);
            ASSERT_TRUE(full.redraw());
            EXPECT_TRUE(derivedOf(live) == derivedOf(full));
            EXPECT_EQ(live.cursorIndex(), full.cursorIndex());
            EXPECT_TRUE(live.staticLayer() == full.staticLayer());
            EXPECT_TRUE(live.image() == full.image());
            // The bouncing marks and the cursor price line on the animated layer.
            now += 40;
            EXPECT_TRUE(live.animationTick(now));
            EXPECT_TRUE(full.animationTick(now));
            EXPECT_TRUE(live.animatedLayer() == full.animatedLayer());
            EXPECT_TRUE(live.image() == full.image());
            if (++stepIndex % 2 == 0 || stepIndex == int(seq.steps.size())) {
                batched.flushPaint();
                EXPECT_FALSE(batched.paintPending());
                EXPECT_TRUE(derivedOf(batched) == derivedOf(full));
                EXPECT_TRUE(batched.staticLayer() == full.staticLayer());
                batched.animationTick(now);
                EXPECT_TRUE(batched.image() == full.image());
            }
        }
        EXPECT_GT(requests, 0);
    }
}

// The tail derivation falls back whenever the change does not start in the tail, and
// the phases of the unchanged bars stay where they were.
TEST_F(Live, TailDerivationOnlyForTheTail)
{
    C_K_CHART chart(QSize(900, 600), true);
    fill(chart);
    DailyDerived d = chart.derived();
    std::vector<DayBar> bars = chart.data().bars;
    const int n = int(bars.size());
    ASSERT_EQ(d.tailStart(), n - DailyDerived::kTailBars);
    DailyDeriveInputs in = d.inputs();
    EXPECT_FALSE(d.deriveTail(bars, in, 1, n - 3));   // before the tail
    in.first = 5;
    EXPECT_FALSE(d.deriveTail(bars, in, 1, n - 1));   // another view
    in.first = d.inputs().first;
    std::vector<DayBar> shorter(bars.begin(), bars.end() - 1);
    EXPECT_FALSE(d.deriveTail(shorter, in, 1, n - 2));   // another count

    const std::vector<DayBar> before = bars;
    bars[std::size_t(n - 1)].close += 0.5;
    ASSERT_TRUE(d.deriveTail(bars, in, 20240612u, n - 1));
    for (int i = 0; i < n - 1; ++i)
        EXPECT_EQ(bars[std::size_t(i)].animationPhase(), before[std::size_t(i)].animationPhase()) << i;
    EXPECT_EQ(bars[std::size_t(n - 1)].animationPhase(), marks::seededPhase(20240612u, bars[std::size_t(n - 1)].date));
}

// ---- minute chart ------------------------------------------------------------------------

namespace {

// 300 one-minute bars with trade codes and sensor-worthy swings, every pane on.
void fillMinute(C_K_CHART_MIN& chart)
{
    chart.setStock(stockEntry(), true);
    chart.setPeriod(1);
    chart.setServerVersion(1.18);   // no period field in the payloads
    const int n = 300;
    static const char* const kCodes[] = {"B", "S", "PSS", "LBB", "LS", "PB"};
    std::vector<MinuteBar> bars(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        MinuteBar& b = bars[std::size_t(i)];
        const double mid = 20 + 2 * std::sin(i / 15.0);
        b.open = mid - 0.1 * ((i % 3) - 1);
        b.close = mid + 0.1 * ((i % 3) - 1);
        b.high = mid + 0.3 + 0.05 * (i % 4);
        b.low = mid - 0.3 - 0.05 * (i % 5);
        b.decision = mid + 0.05;
        b.navigation = mid - 0.02 * (i % 7);
        for (int g = 0; g < 4; ++g) {
            b.flows[g] = (i * (37 + 16 * g)) % 200 - 100;
            b.holdings[g] = (i * (11 + 7 * g)) % 50 - 25;
        }
        b.storageDirection = std::sin(i / 9.0);
        b.storageTrend = std::cos(i / 13.0);
        if (i % 17 == 0)
            std::strcpy(b.tradeCode, kCodes[(i / 17) % 6]);
        const QByteArray label = minuteTimeLabel(i == n - 1 ? -1 : 1718182800 + 60 * i, true);
        std::memcpy(b.timeText, label.constData(), std::size_t(std::min<qsizetype>(label.size(), sizeof b.timeText - 1)));
    }
    chart.setBars(std::move(bars));
    chart.setFirst(0);
    K_CHAR_FRAME_INFO& f = chart.frame();
    f.showDecision = f.showBSInfo = f.showHeadFundus = f.showNavigation = 1;
    f.showEnergy = f.showStorageMark = f.showBarTrend = 1;
    chart.applyOptions();
}

// Window kind 7: the last real bar (moved by `minutes`) and the prediction bar, the
// first with its close `d` from the open.
QByteArray minuteUpdate(const C_K_CHART_MIN& chart, double d, int minutes, const char* code = "")
{
    const auto& bars = chart.data().bars;
    const int n = int(bars.size());
    QByteArray p = "SH600000;";
    for (int k = n - 2; k < n; ++k) {
        const MinuteBar& b = bars[std::size_t(k)];
        const bool today = k == n - 2;
        put(p, std::int32_t(today ? 1718182800 + 60 * (n - 2 + minutes) : -1));
        for (int g = 0; g < 4; ++g)
            put(p, b.flows[g]);
        for (int g = 0; g < 4; ++g)
            put(p, b.holdings[g]);
        for (double v : {b.open, b.high, b.low, today ? b.open + d : b.close, 0.0})
            put(p, v);
        put(p, std::int32_t(std::llround(b.decision * 100)));
        put(p, std::int32_t(std::llround(b.navigation * 100)));
        for (double v : {b.extra, b.storageTrend, b.storageDirection})
            put(p, v);
        char text[8 + 48] = {};
        std::strncpy(text, today ? code : b.tradeCode, 7);
        p.append(text, sizeof text);
    }
    return p;
}

}  // namespace

TEST_F(Live, MinuteUpdatesEqualTheFullRedraw)
{
    struct MinuteStep {
        const char* what;
        std::function<bool(C_K_CHART_MIN&)> apply;
        Paint paint;
    };
    const std::vector<MinuteStep> steps = {
        {"close moves", [](C_K_CHART_MIN& c) { return c.takeUpdate(minuteUpdate(c, 0.05, 0)); }, Tail},
        {"and again with a trade code", [](C_K_CHART_MIN& c) { return c.takeUpdate(minuteUpdate(c, -0.05, 0, "S")); }, Tail},
        {"a close above the scale", [](C_K_CHART_MIN& c) { return c.takeUpdate(minuteUpdate(c, 9.0, 0)); }, Full},
        {"back inside", [](C_K_CHART_MIN& c) { return c.takeUpdate(minuteUpdate(c, 0.02, 0)); }, Full},
        {"inside again", [](C_K_CHART_MIN& c) { return c.takeUpdate(minuteUpdate(c, 0.03, 0)); }, Tail},
        {"a new minute", [](C_K_CHART_MIN& c) { return c.takeUpdate(minuteUpdate(c, 0.04, 1)); }, Full},
        {"its close", [](C_K_CHART_MIN& c) { return c.takeUpdate(minuteUpdate(c, 0.01, 0)); }, Tail},
        {"options", [](C_K_CHART_MIN& c) { c.frame().energyMode = 3; c.applyOptions(); return c.redraw(); }, None},
        {"update after the options", [](C_K_CHART_MIN& c) { return c.takeUpdate(minuteUpdate(c, 0.02, 0, "B")); }, Tail},
    };
    // The third chart paints two steps at a time, as a window under a fast market.
    C_K_CHART_MIN live(QSize(900, 600), true), full(QSize(900, 600), true), batched(QSize(900, 600), true);
    batched.setPaintDeferral([] {});
    for (C_K_CHART_MIN* c : {&live, &full, &batched}) {
        fillMinute(*c);
        ASSERT_TRUE(c->redraw());
    }
    int stepIndex = 0;
    for (const MinuteStep& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.apply(live));
        ASSERT_TRUE(step.apply(full));
        ASSERT_TRUE(step.apply(batched));
        if (step.paint != None)
            EXPECT_EQ(live.lastPaint(), int(step.paint));
        full.applyOptions();   // the full data step
        ASSERT_TRUE(full.redraw());
        const auto& a = live.data().bars;
        const auto& b = full.data().bars;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(a.data()), qsizetype(a.size() * sizeof(MinuteBar))),
                  QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size() * sizeof(MinuteBar))));
        EXPECT_EQ(live.cursorIndex(), full.cursorIndex());
        EXPECT_TRUE(live.staticLayer() == full.staticLayer());
        EXPECT_TRUE(live.image() == full.image());
        if (++stepIndex % 2 == 0 || stepIndex == int(steps.size())) {
            batched.flushPaint();
            EXPECT_TRUE(batched.staticLayer() == full.staticLayer());
            EXPECT_TRUE(batched.image() == full.image());
        }
    }
}

// A new day drops the oldest bar: the marks it decided (the first position, a sensor
// mark's index rule) come out as a fresh derivation of the shifted bars gives them.
TEST_F(Live, NewDayMarksAsAFreshDerivation)
{
    std::vector<DayBar> bars(40);
    for (int i = 0; i < 40; ++i) {
        DayBar& b = bars[std::size_t(i)];
        b.date = 1700000000 + i * 86400;
        const double mid = 20 + 3 * std::sin(i / 2.0);
        b.open = mid - 0.2;
        b.close = mid + 0.2 * ((i % 2) ? -1 : 1);
        b.high = mid + 0.6 + 0.3 * (i % 3);
        b.low = mid - 0.6 - 0.3 * (i % 4);
        b.decision = mid;
        b.navigation = mid - 0.1;
        b.mainForce = (i % 5) - 2;
    }
    // The first letter sets a short position, so the buy after it is a mark; without it
    // the buy only sets the position.
    std::strcpy(bars[0].signalText, "S");
    std::strcpy(bars[1].signalText, "B");
    std::strcpy(bars[9].signalText, "S");
    std::strcpy(bars[20].signalText, "B");
    DailyDeriveInputs in;
    in.marks.showBSInfo = in.marks.showAuxBSInfo = in.marks.showHeadFundus = true;
    DailyDerived live;
    live.deriveBars(bars, in, 7u);
    ASSERT_TRUE(bars[1].mark == 'B' || bars[1].mark == 'A');   // the buy against the short position

    std::move(bars.begin() + 1, bars.end(), bars.begin());
    bars.back() = bars[bars.size() - 2];
    bars[bars.size() - 2].close += 0.3;
    ASSERT_TRUE(live.deriveShifted(bars, in, 7u, int(bars.size()) - 2));

    std::vector<DayBar> fresh = bars;
    DailyDerived full;
    full.deriveBars(fresh, in, 7u);
    EXPECT_EQ(bars[0].mark, ' ');   // first now: it only sets the position
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].mark, fresh[i].mark) << i;
        EXPECT_EQ(bars[i].sensorLevel, fresh[i].sensorLevel) << i;
        EXPECT_EQ(bars[i].markState(), fresh[i].markState()) << i;
    }
    const auto a = live.staticMarks(), b = full.staticMarks();
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    // And a live bar after it resumes from the shifted state.
    bars[bars.size() - 2].close -= 0.1;
    fresh = bars;
    ASSERT_TRUE(live.deriveTail(bars, in, 7u, int(bars.size()) - 2));
    full.deriveBars(fresh, in, 7u);
    for (std::size_t i = 0; i < bars.size(); ++i)
        EXPECT_EQ(bars[i].mark, fresh[i].mark) << i;
}
