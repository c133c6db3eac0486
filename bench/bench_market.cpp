// Directory load and lookups of the market store, each beside a plain reference measured
// in the same run: splitting the same payloads into records, and a bare strcmp scan.
#include "foundation/Protocol.h"
#include "market/MarketStore.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kEntries = 10000;
constexpr int kParts = 3;

// 10,000 entries in three type-237 parts of under 140000 bytes each, China mode keys.
const QList<QByteArray>& parts() {
    // The lambda runs once, on the first call, so every benchmark reads the same payloads and
    // building them is never timed.
    static const QList<QByteArray> all = [] {
        QList<QByteArray> out;
        // Ceiling division, so the last part takes what is left over: with 10000 entries and 3
        // parts, per is 3334, and the parts hold 3334, 3334 and 3332 records.
        const int per = (kEntries + kParts - 1) / kParts;
        for (int p = 0; p < kParts; ++p) {
            QByteArray body;
            for (int i = p * per; i < std::min(kEntries, (p + 1) * per); ++i) {
                // kind cycles through 1 to 5 and the second field through 0 to 3, so entry 7 gets
                // kind 3 and field 3; the code 600000 + i differs for each entry.
                const int kind = 1 + i % 5;
                body += QByteArray::number(kind) + ',' + QByteArray::number(i % 4) + ",0,2," +
                        QByteArray::number(600000 + i) + ",\xc6\xd6\xb7\xa2\xd2\xf8\xd0\xd0" +
                        QByteArray::number(i) + '\x01';
            }
            // Each part is prefixed with the total entry count, the part count and the part's own
            // index, followed by its records.
            out.append(QByteArray::number(kEntries) + ',' + QByteArray::number(kParts) + ',' + QByteArray::number(p) +
                       ',' + body);
        }
        return out;
    }();
    return all;
}

MarketStore& loadedStore() {
    // The store is allocated once and never deleted, so it lasts the whole run; it is loaded with
    // all parts before any lookup benchmark starts timing.
    static MarketStore* s = [] {
        auto* store = new MarketStore;
        store->setChinaMode(true);
        for (const QByteArray& p : parts())
            store->loadDirectoryPart(proto::msg::Directory, p);
        return store;
    }();
    return *s;
}

void BM_DirectoryLoad(benchmark::State& state) {
    MarketStore s;
    s.setChinaMode(true);
    qint64 bytes = 0;
    for (const QByteArray& p : parts())
        bytes += p.size();
    // Every iteration loads the same three parts into the same store again, so the count check
    // after the loop tests the store as the last pass left it.
    for (auto _ : state) {
        for (const QByteArray& p : parts())
            benchmark::DoNotOptimize(s.loadDirectoryPart(proto::msg::Directory, p));
    }
    if (s.count() != kEntries)
        state.SkipWithError("directory incomplete");
    // Items and bytes are multiplied by iterations, so the reported rates are records and payload
    // bytes per second.
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_DirectoryLoad)->Unit(benchmark::kMillisecond);

// Reference: only cutting the same payloads into records.
void BM_DirectorySplitOnly(benchmark::State& state) {
    qint64 bytes = 0;
    for (const QByteArray& p : parts())
        bytes += p.size();
    for (auto _ : state) {
        int records = 0;
        for (const QByteArray& p : parts()) {
            const char* c = p.constData();
            const char* end = c + p.size();
            // memchr jumps straight to the next 0x01 separator, and stepping c past it starts the
            // next search after that byte; the loop ends when memchr returns null, giving 10000
            // records over all parts.
            while ((c = static_cast<const char*>(std::memchr(c, '\x01', std::size_t(end - c))))) {
                ++records;
                ++c;
            }
        }
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_DirectorySplitOnly)->Unit(benchmark::kMillisecond);

std::vector<int> lookupOrder() {
    // 1024 slots let the loops wrap with n & 1023 instead of a modulo, and seed 42 gives every
    // lookup benchmark the same index sequence in every run.
    std::vector<int> idx(1024);
    std::mt19937 rng(42);
    for (int& i : idx)
        i = int(rng() % kEntries);
    return idx;
}

void BM_FindByKey(benchmark::State& state) {
    const MarketStore& s = loadedStore();
    const std::vector<int> order = lookupOrder();
    std::vector<QByteArray> keys;
    // The keys are copied before timing starts, so each lookup passes a stable pointer and no
    // copying is measured.
    for (int i : order)
        keys.emplace_back(s.entries()[i].key);
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.findByKey(keys[n++ & 1023].constData()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindByKey);

void BM_FindByKindCode(benchmark::State& state) {
    const MarketStore& s = loadedStore();
    const std::vector<int> order = lookupOrder();
    std::vector<std::pair<int, QByteArray>> keys;
    // The code is copied up to its terminating null and kept beside the entry's kind.
    for (int i : order)
        keys.emplace_back(s.entries()[i].kind, QByteArray(s.entries()[i].code));
    std::size_t n = 0;
    for (auto _ : state) {
        const auto& k = keys[n++ & 1023];
        benchmark::DoNotOptimize(s.findByKindCode(k.first, k.second.constData()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindByKindCode);

// Reference: a bare strcmp scan over the same entries for the same keys.
void BM_StrcmpScan(benchmark::State& state) {
    const MarketStore& s = loadedStore();
    const std::vector<int> order = lookupOrder();
    std::vector<QByteArray> keys;
    for (int i : order)
        keys.emplace_back(s.entries()[i].key);
    std::size_t n = 0;
    for (auto _ : state) {
        const char* k = keys[n++ & 1023].constData();
        const STOCK_NAME* hit = nullptr;
        // A plain linear scan that stops at the first match, so one lookup can compare up to
        // count() keys.
        for (int i = 0; i < s.count(); ++i)
            if (std::strcmp(s.entries()[i].key, k) == 0) {
                hit = &s.entries()[i];
                break;
            }
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrcmpScan);

}  // namespace
