#include "foundation/ZlibCodec.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <limits>

static_assert(sizeof(uLong) >= sizeof(std::size_t));

std::optional<QByteArray> zlibCompress(const void* data, std::size_t length)
{
    static const Bytef empty = 0;
    if (data == nullptr) {
        if (length != 0)
            return std::nullopt;
        data = &empty;
    }
    const uLong bound = compressBound(uLong(length));
    if (bound < length || bound > uLong(std::numeric_limits<qsizetype>::max()))
        return std::nullopt;
    QByteArray out;
    out.resize(qsizetype(bound));
    uLongf produced = bound;
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &produced, static_cast<const Bytef*>(data), uLong(length),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return std::nullopt;
    out.truncate(qsizetype(produced));
    return out;
}

namespace {

// Decodes one whole stream into at most maxSize bytes. The output starts as
// `base` with `capacity` bytes; while more is needed and capacity < maxSize,
// grow(newCapacity) must provide a buffer of that size holding the bytes so far.
template <class Grow>
int inflateWhole(const Bytef* in, std::size_t inLeft, Bytef* base, std::size_t capacity, std::size_t maxSize,
                 Grow grow, std::size_t* produced)
{
    *produced = 0;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return Z_MEM_ERROR;
    // Once maxSize bytes are out, the decoder gets one spare byte: it lands there only
    // when the stream holds more than maxSize bytes, and otherwise the decoder can
    // still finish, or show that its input ran out.
    Bytef spare = 0;
    int err = Z_OK;
    for (;;) {
        if (zs.avail_in == 0 && inLeft > 0) {
            const auto chunk = uInt(std::min<std::size_t>(inLeft, UINT_MAX));
            zs.next_in = const_cast<Bytef*>(in);
            zs.avail_in = chunk;
            in += chunk;
            inLeft -= chunk;
        }
        if (zs.avail_out == 0) {
            if (zs.total_out == capacity && capacity < maxSize) {
                capacity = std::min(maxSize, std::max<std::size_t>(capacity * 2, 1024));
                base = grow(capacity);
            }
            if (zs.total_out < capacity) {
                zs.next_out = base + zs.total_out;
                zs.avail_out = uInt(std::min<std::size_t>(capacity - zs.total_out, UINT_MAX));
            } else {
                zs.next_out = &spare;
                zs.avail_out = 1;
            }
        }
        err = inflate(&zs, Z_NO_FLUSH);
        if (zs.total_out > maxSize) {
            err = Z_BUF_ERROR;
            break;
        }
        if (err != Z_OK)
            break;
    }
    // With output room on offer, Z_BUF_ERROR means the input ended mid-stream.
    if (err == Z_BUF_ERROR && zs.total_out <= maxSize)
        err = Z_DATA_ERROR;
    *produced = std::min<std::size_t>(zs.total_out, maxSize);
    const bool inputLeft = zs.avail_in > 0 || inLeft > 0;
    inflateEnd(&zs);

    if (err == Z_STREAM_END)
        return inputLeft ? Z_DATA_ERROR : Z_OK;
    if (err == Z_NEED_DICT)
        return Z_DATA_ERROR;
    return err;
}

}  // namespace

ZlibInflateResult zlibDecompress(const void* data, std::size_t length, void* output, std::size_t limit)
{
    if ((data == nullptr && length != 0) || (output == nullptr && limit != 0))
        return {Z_STREAM_ERROR, 0};
    static const Bytef empty = 0;
    auto noGrowth = [](std::size_t) -> Bytef* { return nullptr; };  // capacity starts at the limit
    ZlibInflateResult result;
    result.code = inflateWhole(data ? static_cast<const Bytef*>(data) : &empty, length, static_cast<Bytef*>(output),
                               limit, limit, noGrowth, &result.produced);
    return result;
}

std::optional<QByteArray> zlibDecompress(const QByteArray& data, std::size_t maxSize, int* code)
{
    maxSize = std::min<std::size_t>(maxSize, std::size_t(std::numeric_limits<qsizetype>::max()));
    QByteArray out;
    auto grow = [&out](std::size_t capacity) {
        out.resize(qsizetype(capacity));
        return reinterpret_cast<Bytef*>(out.data());
    };
    std::size_t produced = 0;
    const int err = inflateWhole(reinterpret_cast<const Bytef*>(data.constData()), std::size_t(data.size()), nullptr,
                                 0, maxSize, grow, &produced);
    if (code)
        *code = err;
    if (err != Z_OK)
        return std::nullopt;
    out.truncate(qsizetype(produced));
    return out;
}
