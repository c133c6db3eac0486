// GB2312 <-> Big5 conversion of 1 MB of mixed text: table index against the
// entry-by-entry search.
#include "foundation/CodePage.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// One mebibyte: 1,048,576 bytes.
constexpr int kTextBytes = 1 << 20;

// GB text: runs of Chinese from the tables mixed with ASCII words and digits,
// driven by a fixed linear congruential generator.
QByteArray mixedGbText()
{
    QByteArray text;
    text.reserve(kTextBytes);
    uint32_t state = 20240601u;
    // The top 24 bits of each state are returned; the low bits of such a generator repeat with
    // short periods.
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    static const char* const kWords[] = {"2330 ", "TSMC ", "+1.25% ", "Vol 12000 ", "\r\n", ", "};
    // One pass adds at most 14 bytes (seven two-byte characters) or a 10-byte word, so the 16-byte
    // margin keeps the text within kTextBytes; spaces then pad it to the exact size.
    while (text.size() + 16 < kTextBytes) {
        const uint32_t pick = next();
        if (pick % 4 == 0) {
            // pick / 4 chooses the word, so the choice does not depend on the % 4 test that led
            // here.
            text += kWords[pick / 4 % (sizeof kWords / sizeof kWords[0])];
            continue;
        }
        for (uint32_t n = 2 + pick % 6; n > 0; --n) {
            // Each table code is written high byte first.
            const uint16_t code = kGbCodes[next() % kCodePageEntries];
            text += char(code >> 8);
            text += char(code & 0xFF);
        }
    }
    while (text.size() < kTextBytes)
        text += ' ';
    return text;
}

const QByteArray& gbText()
{
    static const QByteArray text = mixedGbText();
    return text;
}

const QByteArray& big5Text()
{
    // Made from the GB text by the conversion being measured, so both directions work on the same
    // content.
    static const QByteArray text = CodePage::convert(gbText(), CodePage::kGbToBig5);
    return text;
}

// The conversion function is a template argument, so the linear and indexed versions share one
// harness.
template <void (*Convert)(char*, int, int)>
void convertMegabyte(benchmark::State& state)
{
    const int direction = static_cast<int>(state.range(0));
    const QByteArray& source = direction == CodePage::kGbToBig5 ? gbText() : big5Text();
    QByteArray buffer = source;
    for (auto _ : state) {
        state.PauseTiming();
        // The conversion writes in place, so each iteration starts from a fresh copy; detach gives
        // the buffer its own bytes, outside the timed part, instead of sharing the source's.
        buffer = source;
        buffer.detach();
        state.ResumeTiming();
        Convert(buffer.data(), static_cast<int>(buffer.size()), direction);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * source.size());
    state.SetLabel(direction == CodePage::kGbToBig5 ? "GB->Big5" : "Big5->GB");
}

} // namespace

BENCHMARK_TEMPLATE(convertMegabyte, CodePage::convertInPlaceLinear)
    ->Name("Linear")->Arg(CodePage::kGbToBig5)->Arg(CodePage::kBig5ToGb)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(convertMegabyte, CodePage::convertInPlace)
    ->Name("Index")->Arg(CodePage::kGbToBig5)->Arg(CodePage::kBig5ToGb)->Unit(benchmark::kMillisecond);
