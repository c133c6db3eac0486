// CRC-16/ARC throughput beside memcpy of the same bytes.
#include "foundation/Crc16.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Seed 42 gives the same bytes on every run; only the low byte of each draw is kept.
std::vector<unsigned char> sampleBytes(std::size_t size)
{
    std::vector<unsigned char> bytes(size);
    std::mt19937 rng(42);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(rng());
    return bytes;
}

void BM_Crc16(benchmark::State& state)
{
    const auto bytes = sampleBytes(std::size_t(state.range(0)));
    for (auto _ : state) {
        // DoNotOptimize on the result keeps the checksum from being optimized away.
        std::uint16_t crc = crc16(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void BM_Memcpy(benchmark::State& state)
{
    const auto bytes = sampleBytes(std::size_t(state.range(0)));
    std::vector<unsigned char> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        // ClobberMemory makes the copied bytes count as used, so the copy stays.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

}  // namespace

// Sizes of 64 KiB and 1 MiB.
BENCHMARK(BM_Crc16)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_Memcpy)->Arg(64 << 10)->Arg(1 << 20);
