// Feeds arbitrary bytes to both zlib decompress forms with a bounded output and a
// canary tail, and round-trips them through compress/decompress.
#include "foundation/ZlibCodec.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kLimit = 16384;
constexpr std::size_t kGuard = 64;
constexpr unsigned char kCanary = 0xA5;

void checkTail(const std::vector<unsigned char>& buffer, std::size_t limit)
{
    for (std::size_t i = limit; i < buffer.size(); ++i) {
        if (buffer[i] != kCanary)
            std::abort();
    }
}

// The codec library is built without coverage instrumentation, so the outcome of
// each call is turned into branches here: the result code, and the output size by
// bit width (the loop's trip count). That lets the fuzzer keep inputs that decode
// differently instead of only inputs that take new paths in this file.
void noteOutcome(int code, std::size_t produced)
{
    static volatile int sink;
    switch (code) {
    case Z_OK: sink = 1; break;
    case Z_STREAM_ERROR: sink = 2; break;
    case Z_DATA_ERROR: sink = 3; break;
    case Z_MEM_ERROR: sink = 4; break;
    case Z_BUF_ERROR: sink = 5; break;
    default: sink = 99; break;
    }
    for (; produced > 0; produced >>= 1)
        sink = sink + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The last byte picks a smaller limit now and then, so overruns get exercised.
    const std::size_t limit = (size > 0 && (data[size - 1] & 1)) ? data[size - 1] * 4u : kLimit;
    std::vector<unsigned char> out(limit + kGuard, kCanary);
    const ZlibInflateResult r = zlibDecompress(data, size, out.data(), limit);
    noteOutcome(r.code, r.produced);
    if (r.produced > limit)
        std::abort();
    checkTail(out, limit);

    // Both forms must agree on the verdict and the bytes.
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    int code = 1;
    const auto grown = zlibDecompress(input, limit, &code);
    if (code != r.code || grown.has_value() != r.ok())
        std::abort();
    if (grown && (std::size_t(grown->size()) != r.produced || std::memcmp(grown->constData(), out.data(), r.produced) != 0))
        std::abort();

    const auto packed = zlibCompress(data, size);
    if (!packed)
        std::abort();
    std::vector<unsigned char> back(size + kGuard, kCanary);
    const ZlibInflateResult rt = zlibDecompress(packed->constData(), std::size_t(packed->size()), back.data(), size);
    if (!rt.ok() || rt.produced != size || (size > 0 && std::memcmp(back.data(), data, size) != 0))
        std::abort();
    checkTail(back, size);
    const auto again = zlibDecompress(*packed, size);
    if (!again || *again != input)
        std::abort();
    return 0;
}
