// Trade by trade over a day of 20,000 trades: one decision-engine run, a whole
// Optimization (451 runs) on the worker pool and one after another, the transaction
// list's own full run (positions, actions and texts), and the lightning chart's redraw
// with all 20,000 trades shown and at the default density. Each figure stands beside a
// plain pass over the same trades (counter "passes": how many plain passes it costs),
// or, for the drawing, beside one fill of the same image ("fills").

#include "bench_app.h"
#include "trades/Ap_transaction.h"
#include "trades/DecisionBatch.h"

#include "foundation/Protocol.h"
#include "foundation/Register.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace {

constexpr int kTrades = 20000;

void ensureApp()
{
    bench::ensureGuiApp("bench_trades");
}

// A day of one-tick steps from 09:30, one trade every 0.7 s on average.
QByteArray dayPayload()
{
    QByteArray out(1, char(proto::trades::Full));
    // Adding 9 * 3600 + 1800 seconds to the base gives 09:30. This start time goes into the header
    // and is the point from which every T delta below counts.
    const std::int32_t base = 1796947200 + 9 * 3600 + 1800;
    out += "4,IF2412,2,380000,0," + QByteArray::number(kTrades) + ',' + QByteArray::number(base) + ",0,54000;";
    std::uint64_t z = 5;
    std::int64_t prev = 380000, p = 380000;
    std::int32_t t = base, prevT = base;
    for (int i = 0; i < kTrades; ++i) {
        // A 64-bit linear congruential step seeded with 5, so every run builds the same day of
        // trades. Separate bit ranges of z feed the price move, the time step and the volume.
        z = z * 6364136223846793005ull + 1442695040888963407ull;
        const int r = int((z >> 33) % 100);
        // With r in 0..99, 46 values raise the price by 20, 46 lower it by 20, and 92..99 leave it
        // unchanged.
        p += r < 46 ? 20 : r < 92 ? -20 : 0;
        // Time moves forward by one second only when (z >> 20) % 3 is 0. Every other trade repeats
        // the previous trade's second.
        t += int((z >> 20) % 3 == 0);
        // Each record holds deltas from the previous trade; the bid is price - 20 and the ask is
        // price + 20. For example, going from 380000 to 380020 gives P20, B0 and A40. The volume V
        // is always 1..30.
        out += 'T' + QByteArray::number(t - prevT) + ",P" + QByteArray::number(p - prev) + ",B" + QByteArray::number(p - 20 - prev) + ",A" +
               QByteArray::number(p + 20 - prev) + ",V" + QByteArray::number(1 + int((z >> 40) % 30)) + ';';
        prev = p;
        prevT = t;
    }
    return out;
}

// Builds the list once and never deletes it. Every benchmark shares it, so building the payload
// and taking it in stays out of their timings. The settings that redraw changes (show mode, size,
// density) stay on this list for later benchmarks.
C_TRANSACTION_LIST& dayList()
{
    static C_TRANSACTION_LIST* list = [] {
        ensureApp();
        auto* l = new C_TRANSACTION_LIST(true);
        STOCK_NAME s{};
        std::strcpy(s.key, "IF2412");
        std::strcpy(s.code, "IF2412");
        s.kind = 4;
        s.decimals = 2;
        l->setStock(s);
        l->intake(dayPayload());
        return l;
    }();
    return *list;
}

// Seconds of one plain pass over the trades' times and prices.
double plainPassSeconds(const trades::EngineTape& t)
{
    QElapsedTimer clock;
    clock.start();
    std::int64_t sum = 0;
    // Averages 200 repeats to get a steadier figure for one pass. DoNotOptimize keeps the sum
    // alive so the loop cannot be dropped.
    for (int rep = 0; rep < 200; ++rep) {
        for (int i = 0; i < t.size(); ++i)
            sum += t.price[std::size_t(i)] + t.time[std::size_t(i)];
        benchmark::DoNotOptimize(sum);
    }
    // Nanoseconds over 200 repeats, divided down to seconds for a single pass.
    return double(clock.nsecsElapsed()) / 200 / 1e9;
}

void reportPasses(benchmark::State& state, double passSeconds, double perIteration)
{
    // Cost of one iteration counted in plain passes. For example, 2 ms per run against a 20 µs
    // pass gives 100.
    state.counters["passes"] = perIteration / passSeconds;
    state.counters["plain_pass_us"] = passSeconds * 1e6;
}

void BM_PlainPass(benchmark::State& state)
{
    const auto tape = dayList().tape();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (int i = 0; i < tape->size(); ++i)
            sum += tape->price[std::size_t(i)] + tape->time[std::size_t(i)];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMicrosecond);

void BM_EngineRun(benchmark::State& state)
{
    const auto tape = dayList().tape();
    DECITION_SETUP s = trades::defaultSetup();
    s.swingOn = 1;
    s.swingRatio = 0.5;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(trades::runQuiet(*tape, s));
    // The clock spans the whole loop, so the elapsed time is divided by the number of iterations.
    // The plain pass is measured only after the loop, so its cost stays out of the figure.
    reportPasses(state, plainPassSeconds(*tape), double(clock.nsecsElapsed()) / 1e9 / double(state.iterations()));
}
BENCHMARK(BM_EngineRun)->Unit(benchmark::kMicrosecond);

void BM_OptimizationParallel(benchmark::State& state)
{
    const auto tape = dayList().tape();
    // The jobs are built once outside the loop, so only running them is timed. The runs counter
    // reports how many jobs there are.
    const auto jobs = trades::batchJobs(trades::BatchKind::Optimization, trades::defaultSetup());
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(trades::DecisionBatch::runParallel(tape, jobs));
    reportPasses(state, plainPassSeconds(*tape), double(clock.nsecsElapsed()) / 1e9 / double(state.iterations()));
    state.counters["runs"] = double(jobs.size());
}
// Real time is used because the work runs on the pool's threads, and CPU time on this thread alone
// would miss most of it.
BENCHMARK(BM_OptimizationParallel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OptimizationSequential(benchmark::State& state)
{
    const auto tape = dayList().tape();
    const auto jobs = trades::batchJobs(trades::BatchKind::Optimization, trades::defaultSetup());
    for (auto _ : state)
        benchmark::DoNotOptimize(trades::DecisionBatch::runSequential(*tape, jobs));
}
BENCHMARK(BM_OptimizationSequential)->Unit(benchmark::kMillisecond);

void BM_ListRun(benchmark::State& state)
{
    C_TRANSACTION_LIST& l = dayList();
    const DECITION_SETUP s = trades::defaultSetup();
    for (auto _ : state)
        benchmark::DoNotOptimize(l.Run(s));
}
BENCHMARK(BM_ListRun)->Unit(benchmark::kMillisecond);

void redraw(benchmark::State& state, int density)
{
    C_TRANSACTION_LIST& l = dayList();
    l.setShowMode(3);
    l.resize(QSize(1920, 400));
    l.setDensityHundredths(density);
    // One redraw runs before any timing starts, so the first timed iteration does not carry that
    // first call's cost.
    l.redraw(false);
    QImage ref(QSize(1920, 400), QImage::Format_RGB32);
    QElapsedTimer fill;
    fill.start();
    // The colour changes with k, so each of the 50 fills writes different values. The fill time is
    // averaged over all 50.
    for (int k = 0; k < 50; ++k)
        ref.fill(QColor(k, 0, 20));
    const double fillSeconds = double(fill.nsecsElapsed()) / 50 / 1e9;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state)
        l.redraw(true);
    // This is an inclusive count: a first shown index of 0 and a last of 19999 give 20000.
    state.counters["shown"] = double(l.lastShown() - l.firstShown() + 1);
    // Seconds per redraw divided by seconds per fill, giving how many fills of the same image one
    // redraw costs.
    state.counters["fills"] = double(clock.nsecsElapsed()) / 1e9 / double(state.iterations()) / fillSeconds;
}

void BM_LightningRedrawAllTrades(benchmark::State& state)
{
    // Density is given in hundredths: 1 here against 100 for the default density below.
    redraw(state, 1);
}
BENCHMARK(BM_LightningRedrawAllTrades)->Unit(benchmark::kMillisecond);

void BM_LightningRedrawDefaultDensity(benchmark::State& state)
{
    redraw(state, 100);
}
BENCHMARK(BM_LightningRedrawDefaultDensity)->Unit(benchmark::kMillisecond);

}  // namespace
