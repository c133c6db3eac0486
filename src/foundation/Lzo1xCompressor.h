#pragma once

#include <QByteArray>

#include <cstddef>
#include <memory>
#include <vector>

// LZO1X codec: a compressor picked by level number, the safe (bounds-checked)
// LZO1X decompressor and the compressor's work memory.
//
// Levels: 1 = LZO1X-1 (fast; what the quote servers send), 999 = LZO1X-999 (small
// output, slow). Both produce LZO1X streams that the same decompressor reads.
//
// Failures are reported by return value; lastError() keeps the library's code.
// The library is initialised once per process, on the first create(). An object
// serves one thread at a time; objects on different threads are independent.
class W_LZO1X_Compressor {
public:
    // Same values as the library's LZO_E_* codes.
    enum Error : int {
        Ok = 0,
        GeneralError = -1,
        OutOfMemory = -2,
        InputOverrun = -4,
        OutputOverrun = -5,
        LookbehindOverrun = -6,
        EofNotFound = -7,
        InputNotConsumed = -8,
        InvalidArgument = -10,
    };

    W_LZO1X_Compressor();
    explicit W_LZO1X_Compressor(int level);  // see isValid()
    ~W_LZO1X_Compressor();
    W_LZO1X_Compressor(const W_LZO1X_Compressor&) = delete;
    W_LZO1X_Compressor& operator=(const W_LZO1X_Compressor&) = delete;

    // Sets up the codec for `level`, replacing any previous one. Returns false, and
    // leaves the object without a codec, when the level is unknown, the library
    // does not initialise or the work memory cannot be allocated.
    bool create(int level);
    bool isValid() const { return m_codec != nullptr; }
    int level() const;
    int lastError() const { return m_lastError; }

    // Decompresses `length` bytes into `output`. On entry *outputLength is the room
    // in `output`; nothing is written past it. On return it holds the bytes
    // produced (on failure: how far the decoder got). Trailing input after the end
    // marker is an error (InputNotConsumed).
    bool decompress(const void* data, std::size_t length, void* output, std::size_t* outputLength);

    // Decompresses the first `length` bytes of `buffer` back into `buffer`, which
    // holds `capacity` bytes. The data is decoded into this object's own buffer
    // first and copied back only on success, so on failure `buffer` is unchanged.
    // *outputLength receives the decompressed size.
    bool decompressInPlace(void* buffer, std::size_t length, std::size_t capacity, std::size_t* outputLength);

    // Compressed form of `length` bytes, or an empty array on failure (valid output
    // is never empty: even empty input yields the 3-byte end marker).
    QByteArray compress(const void* data, std::size_t length);
    QByteArray compress(const QByteArray& data) { return compress(data.constData(), std::size_t(data.size())); }

    // Worst-case compressed size for `length` input bytes.
    static constexpr std::size_t maxCompressedSize(std::size_t length) { return length + length / 16 + 64 + 3; }

    struct Codec;  // compressor, decompressor and work-memory size of one level

private:
    bool fail(int error);

    const Codec* m_codec = nullptr;
    std::unique_ptr<unsigned char[]> m_workMemory;
    std::vector<unsigned char> m_buffer;  // decompressInPlace target
    int m_lastError = Ok;
};
