#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>

// One-call zlib (RFC 1950) helpers. Result codes are zlib's own: Z_OK 0,
// Z_DATA_ERROR -3, Z_MEM_ERROR -4, Z_BUF_ERROR -5.

// Compresses at the default level into a buffer of compressBound() bytes, which
// always suffices. Nothing on failure.
std::optional<QByteArray> zlibCompress(const void* data, std::size_t length);
inline std::optional<QByteArray> zlibCompress(const QByteArray& data)
{
    return zlibCompress(data.constData(), std::size_t(data.size()));
}

struct ZlibInflateResult {
    int code = 0;               // Z_OK on success
    std::size_t produced = 0;   // bytes written to the output
    bool ok() const { return code == 0; }
};

// Decompresses one whole stream into `output`, writing at most `limit` bytes
// (`output` may be null when `limit` is 0).
// Output that would not fit is Z_BUF_ERROR; truncated or corrupt input, and bytes
// after the end of the stream, are Z_DATA_ERROR.
ZlibInflateResult zlibDecompress(const void* data, std::size_t length, void* output, std::size_t limit);

// The same into a QByteArray of at most maxSize bytes, grown as the data needs.
// Nothing on failure; *code (when given) receives the zlib code either way.
std::optional<QByteArray> zlibDecompress(const QByteArray& data, std::size_t maxSize, int* code = nullptr);
