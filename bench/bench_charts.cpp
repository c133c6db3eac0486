// Daily chart drawing at 1920x1080 with every mark and pane on: a full redraw, one
// animation tick and one cursor move, for 500, 5,000 and 50,000 bars, and the data step
// that runs when bars arrive (marks, phases and the visible bars' derived values). A live
// update of the last bar (window kind 6, the same day): message to painted picture, and
// the message with its data step alone (a chart without an image); a new day (the bars
// shift by one). The minute chart of one-minute bars over 4 hours x 5 days (all visible)
// and the tick chart of a full day: a full redraw, a mouse move and a live update each.
// Each figure is reported beside the cost of filling the same image once (counter
// "fills": how many whole-image fills the operation costs), measured in the same run.

#include "bench_app.h"
#include "charts/DailyChart.h"
#include "charts/MinuteChart.h"
#include "charts/TickChart.h"
#include "foundation/Register.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QDateTime>

#include <algorithm>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

namespace {

// A live update must have been shown by repainting its tail: the figures of a fallback
// to the full redraw would be the wrong ones.
#define LIVE_CHECK(cond)                                                        \
    do {                                                                        \
        if (!(cond))                                                            \
            state.SkipWithError("the update was not shown as a tail repaint");  \
    } while (0)

const QSize kSize(1920, 1080);

void ensureApp()
{
    bench::ensureGuiApp("bench_charts");
}

double threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// CPU nanoseconds of one fill of a 1920x1080 image: the floor every figure is set against.
double fillNs()
{
    static const double ns = [] {
        QImage img(kSize, QImage::Format_RGB32);
        const int rounds = 300;
        const double t0 = threadCpuNs();
        for (int i = 0; i < rounds; ++i) {
            img.fill(QColor(i & 0xFF, 255, 255));
            benchmark::DoNotOptimize(img.constBits());
        }
        return (threadCpuNs() - t0) / rounds;
    }();
    return ns;
}

// A random walk with decision values, trends, energies, inventory values and a signal
// letter on about one bar in six.
std::unique_ptr<C_K_CHART> makeChart(int bars)
{
    ensureApp();
    auto chart = std::make_unique<C_K_CHART>(kSize, true);
    STOCK_NAME s{};
    std::strcpy(s.key, "SH600000");
    std::strcpy(s.code, "600000");
    std::strcpy(s.name, "BENCH");
    s.kind = 1;
    s.decimals = 2;
    chart->setStock(s, true);
    std::mt19937 rng(42);
    std::normal_distribution<double> step(0, 0.02);
    std::uniform_int_distribution<int> pick(0, 59);
    const char letters[] = "BSAPHFbsUD";
    chart->editData([&](DayChartData& data) {
        auto& v = data.bars;
        v.assign(std::size_t(bars), DayBar{});
        double price = 20;
        for (int i = 0; i < bars; ++i) {
            DayBar& b = v[std::size_t(i)];
            // One day apart; past 2038 the seconds wrap round as the 32-bit field would.
            b.date = i == bars - 1 ? 0 : std::int32_t(100000u + std::uint32_t(i) * 86400u);
            b.open = price;
            price = std::max(1.0, price * std::exp(step(rng)));
            b.close = price;
            b.high = std::max(b.open, b.close) * 1.01;
            b.low = std::min(b.open, b.close) * 0.99;
            b.decision = (b.open + b.close) / 2 * 1.002;
            b.navigation = b.close * 0.98;
            b.direction = b.close * 0.95;
            b.storageEnergy = std::sin(i / 20.0);
            b.storageAverage = std::cos(i / 25.0);
            b.storageTrend = std::sin(i / 7.0);
            b.energyPercent = 80 * std::sin(i / 11.0);
            b.volume = std::uint32_t(100000 + (i * 7919) % 900000);
            b.retail = (i * 37) % 200 - 100;
            b.middle = (i * 53) % 200 - 100;
            b.large = (i * 71) % 200 - 100;
            b.mainForce = (i * 89) % 200 - 100;
            const int r = pick(rng);
            if (r < 10)
                b.signalText[0] = letters[r];
        }
    });
    K_CHAR_FRAME_INFO& f = chart->frame();
    f.showDecision = f.showBSInfo = f.showAuxBSInfo = f.showHeadFundus = 1;
    f.showNavigation = f.showDirection = 1;
    f.showEnergy = f.showStorageMark = f.showBarTrend = 1;
    f.showCursorPrice = f.showVolume = f.showEnergyPercent = 1;
    f.energyMode = 4;
    chart->applyOptions();
    chart->redraw();
    return chart;
}

// fill_us: CPU time of one image fill; fills: CPU time of one operation in image fills.
void report(benchmark::State& state, double loopCpuNs)
{
    state.counters["fill_us"] = fillNs() / 1000;
    if (state.iterations() > 0)
        state.counters["fills"] = loopCpuNs / double(state.iterations()) / fillNs();
}

// Redraws of a whole chart, and cursor moves between two x positions, timed in the
// thread's processor time.
template <class Chart>
void timeRedraws(benchmark::State& state, Chart& chart)
{
    const double t0 = threadCpuNs();
    for (auto _ : state)
        benchmark::DoNotOptimize(chart.redraw());
    report(state, threadCpuNs() - t0);
}

template <class Chart>
void timeCursorMoves(benchmark::State& state, Chart& chart, int a, int b)
{
    bool flip = false;
    const double t0 = threadCpuNs();
    for (auto _ : state) {
        flip = !flip;
        chart.mouseMove(flip ? a : b, 300);
    }
    report(state, threadCpuNs() - t0);
}


void BM_FillFloor(benchmark::State& state)
{
    QImage img(kSize, QImage::Format_RGB32);
    int i = 0;
    const double t0 = threadCpuNs();
    for (auto _ : state) {
        img.fill(QColor(++i & 0xFF, 255, 255));
        benchmark::DoNotOptimize(img.constBits());
    }
    report(state, threadCpuNs() - t0);
}
BENCHMARK(BM_FillFloor)->Unit(benchmark::kMicrosecond);

void BM_FullRedraw(benchmark::State& state)
{
    auto chart = makeChart(int(state.range(0)));
    const double t0 = threadCpuNs();
    for (auto _ : state)
        benchmark::DoNotOptimize(chart->redraw());
    report(state, threadCpuNs() - t0);
}
BENCHMARK(BM_FullRedraw)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_DataStep(benchmark::State& state)
{
    auto chart = makeChart(int(state.range(0)));
    const double t0 = threadCpuNs();
    for (auto _ : state)
        chart->editData(nullptr);
    report(state, threadCpuNs() - t0);
}
BENCHMARK(BM_DataStep)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// A chart of `bars` bars whose dates carry their labels, as the server's histories give
// them (a live message compares its day with the label of today's bar).
std::unique_ptr<C_K_CHART> makeLiveChart(int bars)
{
    auto chart = makeChart(bars);
    chart->editData([](DayChartData& data) {
        for (DayBar& b : data.bars)
            setDayDateLabel(b, data.stock, true);
    });
    chart->redraw();
    return chart;
}

template <class T>
void put(QByteArray& out, T v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Window kind 6, long form: today (bar count - 2, moved by `days` days) with its close
// `lift` from its open (kept inside the high and low), and tomorrow as stored.
QByteArray todayTomorrow(const C_K_CHART& chart, double lift, int days)
{
    const auto& bars = chart.data().bars;
    QByteArray p = "SH600000;";
    for (std::size_t k = bars.size() - 2; k < bars.size(); ++k) {
        const DayBar& b = bars[k];
        const bool today = k == bars.size() - 2;
        put(p, std::int32_t(today ? b.date + days * 86400 : b.date));
        for (std::int32_t e : {b.retail, b.middle, b.large, b.mainForce})
            put(p, e);
        // The navigation follows the close as the chart's data has it.
        const double close = today ? std::clamp(b.open + lift, b.low, b.high) : b.close;
        const double navigation = today ? close * 0.98 : b.navigation;
        for (double v : {b.open, b.high, b.low, close, b.tradedPrice, b.decision, navigation, b.storageEnergy,
                         b.storageAverage, b.storageTrend})
            put(p, v);
        p.append(b.signalText, 8);
        put(p, b.volume);
    }
    return p;
}

// The last bar's close moved up and down by turns, one message an iteration.
void alternateToday(benchmark::State& state, C_K_CHART& chart)
{
    const QByteArray up = todayTomorrow(chart, 0.002, 0), down = todayTomorrow(chart, -0.002, 0);
    bool flip = false;
    const double t0 = threadCpuNs();
    for (auto _ : state) {
        flip = !flip;
        benchmark::DoNotOptimize(chart.takeTodayTomorrow(flip ? up : down));
    }
    report(state, threadCpuNs() - t0);
}

void BM_LiveUpdate(benchmark::State& state)
{
    auto chart = makeLiveChart(int(state.range(0)));
    alternateToday(state, *chart);
    LIVE_CHECK(chart->lastPaint() == 1 && chart->lastDerive() == 1);
}
BENCHMARK(BM_LiveUpdate)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_LiveDataStep(benchmark::State& state)
{
    auto chart = makeLiveChart(int(state.range(0)));
    chart->resize(QSize());   // no image: the message and its data step only
    alternateToday(state, *chart);
}
BENCHMARK(BM_LiveDataStep)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// A new day: the oldest bar goes and every bar moves (the full step and redraw).
void BM_LiveNewDay(benchmark::State& state)
{
    auto chart = makeLiveChart(int(state.range(0)));
    const double t0 = threadCpuNs();
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray p = todayTomorrow(*chart, 0.05, 1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(chart->takeTodayTomorrow(p));
    }
    report(state, threadCpuNs() - t0);
}
BENCHMARK(BM_LiveNewDay)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_AnimationTick(benchmark::State& state)
{
    auto chart = makeChart(int(state.range(0)));
    qint64 now = 0;
    const double t0 = threadCpuNs();
    for (auto _ : state) {
        now += 40;
        benchmark::DoNotOptimize(chart->animationTick(now));
    }
    report(state, threadCpuNs() - t0);
}
BENCHMARK(BM_AnimationTick)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_CursorMove(benchmark::State& state)
{
    auto chart = makeChart(int(state.range(0)));
    const auto& s = chart->barSlots();
    timeCursorMoves(state, *chart, int(s[s.size() / 3].centre), int(s[s.size() * 2 / 3].centre));
}
BENCHMARK(BM_CursorMove)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// One-minute bars of 4 hours x 5 days, every pane and mark on, all bars visible.
std::unique_ptr<C_K_CHART_MIN> makeMinuteChart()
{
    ensureApp();
    auto chart = std::make_unique<C_K_CHART_MIN>(kSize, true);
    STOCK_NAME s{};
    std::strcpy(s.key, "SH600000");
    std::strcpy(s.code, "600000");
    std::strcpy(s.name, "BENCH");
    s.kind = 1;
    s.decimals = 2;
    chart->setStock(s, true);
    chart->setPeriod(1);
    const int n = 4 * 60 * 5;
    std::mt19937 rng(42);
    std::normal_distribution<double> step(0, 0.002);
    static const char* const kCodes[] = {"B", "S", "PSS", "LBB", "LS", "PB"};
    std::vector<MinuteBar> bars;
    bars.resize(std::size_t(n));
    double price = 20;
    for (int i = 0; i < n; ++i) {
        MinuteBar& b = bars[std::size_t(i)];
        b.open = price;
        price = std::max(1.0, price * std::exp(step(rng)));
        b.close = price;
        b.high = std::max(b.open, b.close) * 1.001;
        b.low = std::min(b.open, b.close) * 0.999;
        b.decision = (b.open + b.close) / 2;
        b.navigation = b.close * (0.996 + 0.003 * std::sin(i / 10.0));
        for (int g = 0; g < 4; ++g)
            b.flows[g] = (i * (37 + 16 * g)) % 200 - 100;
        b.storageDirection = std::sin(i / 9.0);
        b.storageTrend = std::cos(i / 13.0);
        if (i % 23 == 0)
            std::strcpy(b.tradeCode, kCodes[(i / 23) % 6]);
        std::snprintf(b.timeText, sizeof b.timeText, "2024/06/%02d %02d:%02d", 10 + i / 240, 9 + i % 240 / 60, i % 60);
    }
    chart->setBars(std::move(bars));
    chart->setFirst(0);
    chart->redraw();
    return chart;
}

void BM_MinuteRedraw(benchmark::State& state)
{
    auto chart = makeMinuteChart();
    timeRedraws(state, *chart);
}
BENCHMARK(BM_MinuteRedraw)->Unit(benchmark::kMillisecond);

void BM_MinuteCursorMove(benchmark::State& state)
{
    auto chart = makeMinuteChart();
    const auto& s = chart->barSlots();
    timeCursorMoves(state, *chart, int(s[s.size() / 3].centre), int(s[s.size() * 2 / 3].centre));
}
BENCHMARK(BM_MinuteCursorMove)->Unit(benchmark::kMicrosecond);

// Window kind 7: the last real bar (its close `lift` from its open) and the prediction
// bar, as stored otherwise.
QByteArray minuteUpdate(const C_K_CHART_MIN& chart, double lift)
{
    const auto& bars = chart.data().bars;
    const std::size_t n = bars.size();
    QByteArray p = "SH600000;";
    for (std::size_t k = n - 2; k < n; ++k) {
        const MinuteBar& b = bars[k];
        const bool today = k == n - 2;
        QDateTime t = QDateTime::fromString(QString::fromLatin1(b.timeText), QStringLiteral("yyyy/MM/dd HH:mm"));
        t.setTimeSpec(Qt::UTC);   // the labels are of UTC times
        put(p, std::int32_t(today ? t.toSecsSinceEpoch() : -1));
        for (std::int32_t v : b.flows)
            put(p, v);
        for (std::int32_t v : b.holdings)
            put(p, v);
        // The navigation keeps its distance from the close in percent, as in the chart's data.
        const double close = today ? std::clamp(b.open + lift, b.low, b.high) : b.close;
        const double navigation = b.navigation * close / b.close;
        for (double v : {b.open, b.high, b.low, close, 0.0})
            put(p, v);
        put(p, std::int32_t(std::lround(b.decision * 100)));
        put(p, std::int32_t(std::lround(navigation * 100)));
        for (double v : {b.extra, b.storageTrend, b.storageDirection})
            put(p, v);
        char text[8 + 48] = {};
        std::memcpy(text, b.tradeCode, sizeof b.tradeCode);
        p.append(text, sizeof text);
    }
    return p;
}

// A live update of the last minute bar: message to painted picture.
void BM_MinuteLiveUpdate(benchmark::State& state)
{
    auto chart = makeMinuteChart();
    chart->setServerVersion(1.18);   // no period field
    const QByteArray up = minuteUpdate(*chart, 0.001), down = minuteUpdate(*chart, -0.001);
    chart->takeUpdate(up);
    bool flip = false;
    const double t0 = threadCpuNs();
    for (auto _ : state) {
        flip = !flip;
        benchmark::DoNotOptimize(chart->takeUpdate(flip ? down : up));
    }
    report(state, threadCpuNs() - t0);
    LIVE_CHECK(chart->lastPaint() == 1);
}
BENCHMARK(BM_MinuteLiveUpdate)->Unit(benchmark::kMillisecond);

// A full trading day of one-minute ticks (271 slots), all with a price and a volume.
std::unique_ptr<C_TICK_CHART> makeTickChart()
{
    ensureApp();
    auto chart = std::make_unique<C_TICK_CHART>(C_TICK_CHART::TickPage, kSize, true);
    STOCK_NAME s{};
    std::strcpy(s.key, "SH600000");
    std::strcpy(s.code, "600000");
    std::strcpy(s.name, "BENCH");
    s.kind = 1;
    s.decimals = 2;
    chart->setStock(s);
    TickSeries& t = chart->editSeries();
    t.quote.setValue(quotecol::PreviousClose, 20);
    t.quote.setValue(quotecol::Price, 20.3);
    t.ticks.resize(271);
    for (int i = 0; i < 271; ++i) {
        TickPoint& p = t.ticks[std::size_t(i)];
        p.time = 1718182800 + 60 * i;
        p.price = 20 + std::sin(i / 17.0);
        p.average = 20 + 0.3 * std::sin(i / 40.0);
        p.volume = 100 + (i * 7919) % 5000;
    }
    t.lastCount = 271;
    t.loaded = true;
    chart->redraw();
    return chart;
}

void BM_TickRedraw(benchmark::State& state)
{
    auto chart = makeTickChart();
    timeRedraws(state, *chart);
}
BENCHMARK(BM_TickRedraw)->Unit(benchmark::kMillisecond);

void BM_TickCursorMove(benchmark::State& state)
{
    auto chart = makeTickChart();
    timeCursorMoves(state, *chart, chart->tickX(0, 90) + 1, chart->tickX(0, 180) + 1);
}
BENCHMARK(BM_TickCursorMove)->Unit(benchmark::kMicrosecond);

// A live tick (window kind 4, n = 1) for the newest slot: message to painted picture.
void BM_TickLiveUpdate(benchmark::State& state)
{
    auto chart = makeTickChart();
    auto payload = [](float price) {
        QByteArray p = "SH600000;2,20;1;271;";
        put(p, std::int32_t(1718182800 + 60 * 270));
        put(p, price);
        put(p, 20.1f);
        put(p, std::int32_t(300));
        put(p, std::int32_t(0));
        return p;
    };
    const QByteArray up = payload(20.2f), down = payload(20.1f);
    bool flip = false;
    const double t0 = threadCpuNs();
    for (auto _ : state) {
        flip = !flip;
        benchmark::DoNotOptimize(chart->takeTicks(flip ? up : down));
    }
    report(state, threadCpuNs() - t0);
}
BENCHMARK(BM_TickLiveUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
