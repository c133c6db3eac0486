// Feeds arbitrary bytes to the LZO1X decoder (plain and in-place forms) with a
// canary tail after the output room, and round-trips them through both levels.
#include "foundation/Lzo1xCompressor.h"

#include <algorithm>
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
    case W_LZO1X_Compressor::Ok: sink = 1; break;
    case W_LZO1X_Compressor::GeneralError: sink = 2; break;
    case W_LZO1X_Compressor::OutOfMemory: sink = 3; break;
    case W_LZO1X_Compressor::InputOverrun: sink = 4; break;
    case W_LZO1X_Compressor::OutputOverrun: sink = 5; break;
    case W_LZO1X_Compressor::LookbehindOverrun: sink = 6; break;
    case W_LZO1X_Compressor::EofNotFound: sink = 7; break;
    case W_LZO1X_Compressor::InputNotConsumed: sink = 8; break;
    case W_LZO1X_Compressor::InvalidArgument: sink = 9; break;
    default: sink = 99; break;
    }
    for (; produced > 0; produced >>= 1)
        sink = sink + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static W_LZO1X_Compressor fast(1);
    static W_LZO1X_Compressor best(999);
    if (!fast.isValid() || !best.isValid())
        std::abort();

    // The first byte picks a smaller limit now and then, so overruns get exercised.
    const std::size_t limit = (size > 0 && (data[0] & 1)) ? data[0] * 4u : kLimit;
    std::vector<unsigned char> out(limit + kGuard, kCanary);
    std::size_t outLen = limit;
    const bool ok = fast.decompress(data, size, out.data(), &outLen);
    noteOutcome(fast.lastError(), outLen);
    if (outLen > limit || (ok && fast.lastError() != W_LZO1X_Compressor::Ok))
        std::abort();
    checkTail(out, limit);

    const std::size_t capacity = std::max(size, limit);
    std::vector<unsigned char> inPlace(capacity + kGuard, kCanary);
    if (size > 0)
        std::memcpy(inPlace.data(), data, size);
    std::size_t inPlaceLen = 0;
    const bool inPlaceOk = fast.decompressInPlace(inPlace.data(), size, capacity, &inPlaceLen);
    checkTail(inPlace, capacity);
    if (capacity == limit && (inPlaceOk != ok || (ok && (inPlaceLen != outLen || std::memcmp(inPlace.data(), out.data(), outLen) != 0))))
        std::abort();
    if (!inPlaceOk && size > 0 && std::memcmp(inPlace.data(), data, size) != 0)
        std::abort();

    W_LZO1X_Compressor& codec = (size > 1 && (data[1] & 1)) ? best : fast;
    const QByteArray packed = codec.compress(data, size);
    if (packed.isEmpty() || std::size_t(packed.size()) > W_LZO1X_Compressor::maxCompressedSize(size))
        std::abort();
    std::vector<unsigned char> back(size + kGuard, kCanary);
    std::size_t backLen = size;
    if (!codec.decompress(packed.constData(), std::size_t(packed.size()), back.data(), &backLen) || backLen != size
        || (size > 0 && std::memcmp(back.data(), data, size) != 0))
        std::abort();
    checkTail(back, size);
    return 0;
}
