/*
 * Wraps the LZO1X library behind a level-selected codec. create() looks the level up in a static
 * table, initialises the library once and allocates that level's work memory. compress() sizes its
 * output for the worst case and truncates it to what was produced. decompress() runs the
 * bounds-checked decoder, and decompressInPlace() decodes into a reusable member buffer before
 * copying back. Failures go through fail(), which records the code in m_lastError; the
 * static_asserts let library results be stored there unchanged.
 */
#include "foundation/Lzo1xCompressor.h"

#include <lzo/lzo1x.h>

#include <cstring>
#include <new>

// Library return codes are stored directly in m_lastError and compared with this enum, so each
// value must match; lengths pass to the library without conversion, hence the size check.
static_assert(W_LZO1X_Compressor::Ok == LZO_E_OK);
static_assert(W_LZO1X_Compressor::GeneralError == LZO_E_ERROR);
static_assert(W_LZO1X_Compressor::OutOfMemory == LZO_E_OUT_OF_MEMORY);
static_assert(W_LZO1X_Compressor::InputOverrun == LZO_E_INPUT_OVERRUN);
static_assert(W_LZO1X_Compressor::OutputOverrun == LZO_E_OUTPUT_OVERRUN);
static_assert(W_LZO1X_Compressor::LookbehindOverrun == LZO_E_LOOKBEHIND_OVERRUN);
static_assert(W_LZO1X_Compressor::EofNotFound == LZO_E_EOF_NOT_FOUND);
static_assert(W_LZO1X_Compressor::InputNotConsumed == LZO_E_INPUT_NOT_CONSUMED);
static_assert(W_LZO1X_Compressor::InvalidArgument == LZO_E_INVALID_ARGUMENT);
static_assert(sizeof(lzo_uint) == sizeof(std::size_t));

struct W_LZO1X_Compressor::Codec {
    int level;
    lzo_compress_t compress;
    lzo_decompress_t decompress;
    std::size_t workMemorySize;
};

namespace {

bool libraryReady()
{
    // Runs once per process; concurrent first callers wait for it.
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

const W_LZO1X_Compressor::Codec kCodecs[] = {
    {1, lzo1x_1_compress, lzo1x_decompress_safe, LZO1X_1_MEM_COMPRESS},
    {999, lzo1x_999_compress, lzo1x_decompress_safe, LZO1X_999_MEM_COMPRESS},
};

const W_LZO1X_Compressor::Codec* findCodec(int level)
{
    for (const auto& codec : kCodecs) {
        if (codec.level == level)
            return &codec;
    }
    return nullptr;
}

}  // namespace

W_LZO1X_Compressor::W_LZO1X_Compressor() = default;

W_LZO1X_Compressor::W_LZO1X_Compressor(int level)
{
    create(level);
}

W_LZO1X_Compressor::~W_LZO1X_Compressor() = default;

bool W_LZO1X_Compressor::create(int level)
{
    // The old codec and work memory are dropped first, so any failure below leaves the object
    // invalid rather than still holding the previous level.
    m_codec = nullptr;
    m_workMemory.reset();
    const Codec* codec = findCodec(level);
    if (codec == nullptr)
        return fail(InvalidArgument);
    if (!libraryReady())
        return fail(GeneralError);
    m_workMemory.reset(new (std::nothrow) unsigned char[codec->workMemorySize]);
    if (!m_workMemory)
        return fail(OutOfMemory);
    m_codec = codec;
    m_lastError = Ok;
    return true;
}

int W_LZO1X_Compressor::level() const
{
    return m_codec ? m_codec->level : 0;
}

bool W_LZO1X_Compressor::fail(int error)
{
    m_lastError = error;
    return false;
}

bool W_LZO1X_Compressor::decompress(const void* data, std::size_t length, void* output, std::size_t* outputLength)
{
    if (outputLength == nullptr)
        return fail(InvalidArgument);
    if (m_codec == nullptr || data == nullptr || output == nullptr) {
        *outputLength = 0;
        // Without a codec, create() has not succeeded, which is reported as GeneralError; with
        // one, a null buffer is an invalid argument.
        return fail(m_codec ? InvalidArgument : GeneralError);
    }
    lzo_uint produced = *outputLength;  // the safe decoder reads the room from here
    m_lastError = m_codec->decompress(static_cast<const lzo_bytep>(data), length, static_cast<lzo_bytep>(output),
                                      &produced, nullptr);
    *outputLength = produced;
    return m_lastError == LZO_E_OK;
}

bool W_LZO1X_Compressor::decompressInPlace(void* buffer, std::size_t length, std::size_t capacity,
                                           std::size_t* outputLength)
{
    if (outputLength == nullptr)
        return fail(InvalidArgument);
    *outputLength = 0;
    if (buffer == nullptr || length > capacity)
        return fail(InvalidArgument);
    // The staging buffer only grows, so repeated calls reuse it; a failed grow returns before the
    // caller's buffer is touched.
    if (m_buffer.size() < capacity) {
        try {
            m_buffer.resize(capacity);
        } catch (const std::bad_alloc&) {
            return fail(OutOfMemory);
        }
    }
    std::size_t produced = capacity;
    // m_buffer.data() may be null when capacity is 0; decode into a dummy byte then.
    unsigned char dummy = 0;
    if (!decompress(buffer, length, capacity ? m_buffer.data() : &dummy, &produced))
        return false;
    if (produced > 0)
        std::memcpy(buffer, m_buffer.data(), produced);
    *outputLength = produced;
    return true;
}

QByteArray W_LZO1X_Compressor::compress(const void* data, std::size_t length)
{
    if (m_codec == nullptr) {
        fail(GeneralError);
        return {};
    }
    // The cap keeps the worst-case size arithmetic and the QByteArray size in range.
    if ((data == nullptr && length != 0) || length > (std::size_t(1) << 40)) {
        fail(InvalidArgument);
        return {};
    }
    static const unsigned char empty = 0;
    QByteArray out;
    // Sized for the worst case so the compressor never runs out of room; for example, 1600 input
    // bytes reserve 1600 + 100 + 67 = 1767 bytes.
    out.resize(qsizetype(maxCompressedSize(length)));
    lzo_uint produced = 0;
    // Null data reaches here only with length 0, and then points at a static byte so the library
    // never receives a null input.
    m_lastError = m_codec->compress(static_cast<const lzo_bytep>(data ? data : &empty), length,
                                    reinterpret_cast<lzo_bytep>(out.data()), &produced, m_workMemory.get());
    if (m_lastError != LZO_E_OK)
        return {};
    out.truncate(qsizetype(produced));
    return out;
}
