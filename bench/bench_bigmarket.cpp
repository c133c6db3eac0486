// A real market's size: a directory of 5,000 shares and indexes (the demo server's
// --stocks 5000, China and Taiwan modes) loaded into the store, then the stock picker's
// search, the list commands over the whole directory and a list window of 5,000 rows
// (a gain ranking of every share: parsed, applied and painted). Goal: each under 100 ms.
#include "bench_app.h"

#include "foundation/CodePage.h"
#include "foundation/Protocol.h"
#include "funcwin/ListCommands.h"
#include "link/ListMessages.h"
#include "market/MarketStore.h"
#include "screening/ListWindowData.h"
#include "screening/ui/ListWindows.h"
#include "server/Market.h"
#include "server/Payloads.h"
#include "userstocks/StockSearch.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLocale>

#include <map>
#include <memory>

namespace {

// Passed as the directory size of the demo market in both modes.
constexpr int kStocks = 5000;

// Creates a QApplication, which the list windows need as widgets, and, unlike bench::ensureGuiApp,
// sets the offscreen platform without checking for one the caller chose.
void ensureWidgets()
{
    if (QApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // argc and argv are static because QApplication keeps using them for its whole life.
    static int argc = 1;
    static char name[] = "bench_bigmarket";
    static char* argv[] = {name, nullptr};
    // Never deleted; the application lives until the process ends.
    new QApplication(argc, argv);
    bench::ensureGuiApp(name);   // the settings folder
}

// Keeps the demo market beside its loaded store, so benchmarks can build more payloads from the
// same shares the store holds.
struct BigMarket {
    std::unique_ptr<demo::Market> market;
    MarketStore store;
};

// Builds one market per mode on first use and caches it in a map keyed by the mode, so later calls
// and benchmarks share it.
BigMarket& bigMarket(bool china)
{
    static std::map<bool, std::unique_ptr<BigMarket>> made;
    auto& slot = made[china];
    if (!slot) {
        ensureWidgets();
        // Taiwan passes the "TAIWAN" entry and a traditional Han locale; China passes an empty
        // list and a simplified one.
        CodePage::init(china ? QStringList{} : QStringList{QStringLiteral("TAIWAN")},
                       QLocale(QLocale::Chinese, china ? QLocale::SimplifiedHanScript : QLocale::TraditionalHanScript,
                               china ? QLocale::China : QLocale::Taiwan));
        slot = std::make_unique<BigMarket>();
        demo::Market::Config c;
        c.mode = china ? demo::MarketMode::China : demo::MarketMode::Taiwan;
        c.seed = 1;
        c.sessionDate = QDate(2024, 6, 12);
        c.historyDays = 30;
        c.directorySize = kStocks;
        slot->market = std::make_unique<demo::Market>(c);
        slot->market->advanceTo(3600);
        slot->store.setChinaMode(china);
        // The directory arrives in parts, each loaded in order as a Directory message, as the
        // server would send it.
        for (const QByteArray& part : demo::payload::directoryParts(*slot->market))
            slot->store.loadDirectoryPart(proto::msg::Directory, part);
    }
    // Set again on every call, so the code page matches the mode asked for even when the other
    // mode was built or used last.
    CodePage::init(china ? QStringList{} : QStringList{QStringLiteral("TAIWAN")},
                   QLocale(QLocale::Chinese, china ? QLocale::SimplifiedHanScript : QLocale::TraditionalHanScript,
                           china ? QLocale::China : QLocale::Taiwan));
    return *slot;
}

void BM_DirectoryLoad(benchmark::State& state)
{
    // Arg(1) runs the China mode and Arg(0) the Taiwan mode.
    const bool china = state.range(0);
    const BigMarket& big = bigMarket(china);
    // The parts are built once, outside the timed loop; each iteration times only loading them
    // into a fresh store.
    const QList<QByteArray> parts = demo::payload::directoryParts(*big.market);
    for (auto _ : state) {
        MarketStore s;
        s.setChinaMode(china);
        for (const QByteArray& p : parts)
            s.loadDirectoryPart(proto::msg::Directory, p);
        benchmark::DoNotOptimize(s.count());
    }
    // Taken from the cached store, which was loaded from the same parts.
    state.counters["entries"] = big.store.count();
}
BENCHMARK(BM_DirectoryLoad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Typing into the picker: every prefix of a code, then of a phonetic text.
void BM_PickerSearch(benchmark::State& state)
{
    const bool china = state.range(0);
    const BigMarket& big = bigMarket(china);
    // Each string is a prefix of the next, like successive keystrokes, so one iteration runs seven
    // searches.
    const QList<QByteArray> typed = china ? QList<QByteArray>{"6", "60", "600", "6000", "Z", "ZG", "ZGY"}
                                          : QList<QByteArray>{"2", "23", "233", "2330", "T", "TX", "TXD"};
    std::size_t hits = 0;
    for (auto _ : state) {
        for (const QByteArray& t : typed)
            hits += userstocks::searchStocks(t, big.store.entries(), big.store.count(), china, china).size();
    }
    benchmark::DoNotOptimize(hits);
    state.counters["keys"] = double(typed.size());
}
BENCHMARK(BM_PickerSearch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The list commands that take the whole directory or a large slice of it.
void BM_ListCommands(benchmark::State& state)
{
    const bool china = state.range(0);
    const BigMarket& big = bigMarket(china);
    using funcwin::ListSource;
    // Three commands: the whole directory, the index list and one kind class with any sub-class,
    // whose number differs by mode.
    const std::vector<ListSource> sources = {
        ListSource::of(ListSource::Kind::StockDirectory),
        ListSource::of(ListSource::Kind::IndexList),
        china ? ListSource::of(ListSource::Kind::KindClass, 1, ListSource::kAnySub)
              : ListSource::of(ListSource::Kind::KindClass, 96, ListSource::kAnySub),
    };
    // Answers null for every source, so no command can take its rows from an open window.
    const FunctionWindowHost::WindowLists none = [](ListSource) -> const std::vector<STOCK_NAME>* { return nullptr; };
    std::size_t rows = 0;
    for (auto _ : state) {
        for (const ListSource& s : sources)
            rows += funcwin::runListCommand(big.store, s, none).list.size();
    }
    benchmark::DoNotOptimize(rows);
    state.counters["commands"] = double(sources.size());
}
BENCHMARK(BM_ListCommands)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Every share's gain, as a gain ranking (type 11) with no cut at 100 rows.
QByteArray fullGainRanking(const demo::Market& m)
{
    QByteArray out;
    int n = 0;
    // Indexes are skipped and n counts shares only; for n = 1234 the row ends ",-116,2.34;" (1234
    // % 300 - 150, then 1234 % 2000 / 100 - 10).
    for (const demo::DemoStock& s : m.stocks()) {
        if (s.isIndex)
            continue;
        out += s.key + ',' + s.name + ',' + QByteArray::number(n % 300 - 150) + ',' + QByteArray::number((n % 2000) / 100.0 - 10.0, 'f', 2) + ';';
        ++n;
    }
    return out;
}

// The list window shown with 5,000 rows: parse, apply (columns fitted), first paint.
void BM_ListWindow5000Rows(benchmark::State& state)
{
    const bool china = state.range(0);
    const BigMarket& big = bigMarket(china);
    const QByteArray payload = fullGainRanking(*big.market);
    int rows = 0;
    for (auto _ : state) {
        const ListMessageResult r = parseListMessage(11, payload, big.store, china, china, false);
        // With no window update there is nothing to apply or paint, so the benchmark stops with an
        // error.
        if (r.windows.isEmpty()) {
            state.SkipWithError("no window update");
            return;
        }
        const ListWindowUpdate& u = r.windows.first();
        rows = int(u.rows.size());
        // Either window class is built, sized 600x700, given the rows and grabbed inside the loop,
        // so construction, the fit of the columns and the first paint are all timed.
        if (lists::isRankingWindow(u.windowId)) {
            lists::TOKBottomDlgEnergy w(u.windowId);
            w.resize(600, 700);
            w.apply(u, big.store.count());
            benchmark::DoNotOptimize(w.grab());
        } else {
            lists::TOKBottomDlgBSInfo w(u.windowId);
            w.resize(600, 700);
            w.apply(u, big.store.count());
            benchmark::DoNotOptimize(w.grab());
        }
    }
    // The row count of the last iteration.
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ListWindow5000Rows)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
