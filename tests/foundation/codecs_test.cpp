/*
 * Tests the foundation codecs: Base64 with and without CR LF line breaks, CRC-16/ARC, MD5 as hex
 * text, percent encoding with optional byte scrambling, zlib and LZO1X. Round trips are checked
 * against the original bytes or against Qt's own toBase64, and bad input is checked for the exact
 * error code each codec reports. GuardedBuffer gives every decompressor exactly its stated limit
 * followed by canary bytes, so a write past the limit shows up. mixedData builds the same mixed
 * input on every run, so the compressors meet both matches and literals. Each test builds its own
 * data, so their order does not matter.
 */
#include "foundation/Base64.h"
#include "foundation/Crc16.h"
#include "foundation/Lzo1xCompressor.h"
#include "foundation/Md5Text.h"
#include "foundation/PercentEncode.h"
#include "foundation/ZlibCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Local copies of zlib's return codes Z_OK, Z_DATA_ERROR and Z_BUF_ERROR. They are compared with
// ZlibInflateResult::code and with the code written through the pointer of the QByteArray
// overload.
constexpr int Z_OK_ = 0;
constexpr int Z_DATA_ERROR_ = -3;
constexpr int Z_BUF_ERROR_ = -5;

// Output buffer of `limit` bytes followed by a canary tail. A write just past the
// limit lands in the tail and shows in tailIntact(); ASan reports anything further.
class GuardedBuffer {
public:
    // The vector holds limit + kGuard bytes, all set to the canary. Only the first limit bytes are
    // offered as room to the code under test.
    explicit GuardedBuffer(std::size_t limit) : m_limit(limit), m_bytes(limit + kGuard, kCanary) {}
    unsigned char* data() { return m_bytes.data(); }
    std::size_t limit() const { return m_limit; }
    bool tailIntact() const
    {
        // The check runs from index m_limit to the end, so with a limit of 0 the whole vector
        // counts as tail.
        return std::all_of(m_bytes.begin() + std::ptrdiff_t(m_limit), m_bytes.end(),
                           [](unsigned char b) { return b == kCanary; });
    }
    // Copies the first n bytes whatever the limit is. Callers pass either the decoded length or
    // the packed size.
    QByteArray head(std::size_t n) const { return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), qsizetype(n)); }

private:
    // Only the first 64 bytes past the limit are watched here; a write further out is left for
    // AddressSanitizer to report.
    static constexpr std::size_t kGuard = 64;
    static constexpr unsigned char kCanary = 0xA5;
    std::size_t m_limit;
    std::vector<unsigned char> m_bytes;
};

// Text runs, zero runs and noise, so both codecs meet matches and literals.
QByteArray mixedData(std::size_t size)
{
    // A fixed seed makes the bytes identical on every run and in every test, so a failure can be
    // reproduced and the 140000-byte inputs of different tests are the same.
    std::mt19937 rng(20240611);
    QByteArray out;
    out.reserve(qsizetype(size));
    const QByteArray text = "2330 TSMC 1024.50 +5.00 vol 28731; 2317 HonHai 152.00 -0.50 vol 40211\n";
    while (std::size_t(out.size()) < size) {
        // Each pass appends one of three pieces: the text line, 0 to 299 zero bytes, or 0 to 399
        // random bytes.
        switch (rng() % 3) {
        case 0: out += text; break;
        case 1: out += QByteArray(int(rng() % 300), '\0'); break;
        default:
            for (int i = int(rng() % 400); i > 0; --i)
                out += char(rng());
        }
    }
    // The last piece usually overshoots the target, so the result is cut to exactly size. For size
    // 0 the loop never runs and an empty array is returned.
    out.truncate(qsizetype(size));
    return out;
}

// Takes the data by value and returns a copy with one byte xored with 0x5A. Because 0x5A is not
// zero, the byte always changes. at must lie inside the data.
QByteArray flipped(QByteArray data, qsizetype at)
{
    data[at] = char(data[at] ^ 0x5A);
    return data;
}

// ---- Base64 -------------------------------------------------------------------

TEST(Base64, Rfc4648Vectors)
{
    // Below 57 input bytes no line is ever filled, so the broken and the unbroken forms must agree
    // on every one of these vectors.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [in, expected] : cases) {
        EXPECT_EQ(CBase64Utils::encode(QByteArray(in)), QByteArray(expected)) << in;
        EXPECT_EQ(CBase64Utils::encodeNoBreaks(QByteArray(in)), QByteArray(expected)) << in;
    }
}

TEST(Base64, LineBreakAfterEvery76Characters)
{
    const QByteArray input = mixedData(200);

    // 57 bytes make 19 groups of three, which is exactly 76 characters: one full line and its CR
    // LF, 78 in all.
    const QByteArray full = CBase64Utils::encode(input.left(57));
    ASSERT_EQ(full.size(), 78);
    EXPECT_EQ(full.left(76), input.left(57).toBase64());
    EXPECT_EQ(full.mid(76), "\r\n");

    // 58 bytes: the full line, then one more padded group of 4 characters, giving 76 + 2 + 4 = 82.
    const QByteArray spill = CBase64Utils::encode(input.left(58));
    ASSERT_EQ(spill.size(), 82);
    EXPECT_EQ(spill.left(78), full);
    EXPECT_TRUE(spill.endsWith("=="));
    EXPECT_EQ(spill.mid(78), input.left(58).toBase64().mid(76));

    // 56 bytes: 18 whole groups and a padded one make 76 characters but no line.
    EXPECT_FALSE(CBase64Utils::encode(input.left(56)).contains('\r'));

    // Two full lines, then the rest.
    const QByteArray two = CBase64Utils::encode(input.left(120));
    // 120 bytes encode to 160 characters, which is 76 + 76 + 8. CR LF follows each full line only,
    // never the short tail.
    const QByteArray oracle = input.left(120).toBase64();
    EXPECT_EQ(two, oracle.left(76) + "\r\n" + oracle.mid(76, 76) + "\r\n" + oracle.mid(152));
}

TEST(Base64, NoBreakFormMatchesQt)
{
    const QByteArray input = mixedData(5000);
    const QByteArray encoded = CBase64Utils::encodeNoBreaks(input);
    EXPECT_FALSE(encoded.contains('\r'));
    EXPECT_FALSE(encoded.contains('\n'));
    // Qt's QByteArray::toBase64 serves as the reference for 5000 bytes of mixed data.
    EXPECT_EQ(encoded, input.toBase64());
    // The broken form is the same text with CR LF removed.
    EXPECT_EQ(CBase64Utils::encode(input).replace("\r\n", ""), encoded);
}

// ---- CRC-16/ARC ---------------------------------------------------------------

TEST(Crc16, PublishedCheckValues)
{
    // With length 0 the result is the starting value 0, and a null pointer is accepted as long as
    // the length is 0.
    EXPECT_EQ(crc16("123456789", 9), 0xBB3D);
    EXPECT_EQ(crc16("A", 1), 0x30C0);
    EXPECT_EQ(crc16(nullptr, 0), 0);
}

TEST(Crc16, ContinuesAcrossPiecesAndAppendsLowByteFirst)
{
    // The third argument carries the running CRC, so "1234" followed by "56789" gives the same
    // value as the whole string at once.
    EXPECT_EQ(crc16("56789", 5, crc16("1234", 4)), 0xBB3D);

    QByteArray frame("123456789");
    // For "123456789" the CRC is 0xBB3D, so 0x3D is appended and then 0xBB.
    appendCrc16(frame);
    EXPECT_EQ(frame, QByteArray("123456789\x3D\xBB"));
    EXPECT_EQ(crc16(frame), 0);  // a frame with its CRC checks to zero
}

// ---- MD5 ----------------------------------------------------------------------

TEST(Md5Text, Rfc1321Suite)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases) {
        char out[40];
        // The 40-byte buffer is prefilled with 'x' and offered as 33 bytes, which is 32 hex digits
        // plus the terminator. Bytes past that must stay 'x'.
        std::memset(out, 'x', sizeof out);
        ASSERT_TRUE(md5Text(text, out, 33)) << text;
        EXPECT_STREQ(out, digest);
        EXPECT_EQ(out[34], 'x');  // nothing beyond the terminator
        EXPECT_EQ(md5Text(QByteArray(text)), QByteArray(digest));
    }
}

TEST(Md5Text, RefusesEmptyTextAndShortOutput)
{
    char out[40];
    std::memset(out, 'x', sizeof out);
    // Each refusal must leave the buffer untouched, as the all_of check below confirms. A capacity
    // of 32 is one short of the 33 needed.
    EXPECT_FALSE(md5Text("", out, sizeof out));
    EXPECT_FALSE(md5Text(nullptr, out, sizeof out));
    EXPECT_FALSE(md5Text("abc", out, 32));
    EXPECT_FALSE(md5Text("abc", nullptr, 33));
    EXPECT_TRUE(std::all_of(out, out + sizeof out, [](char c) { return c == 'x'; }));
    // For empty input the QByteArray overload returns an empty array, not a digest.
    EXPECT_TRUE(md5Text(QByteArray()).isEmpty());
}

// ---- Percent encoding ---------------------------------------------------------

TEST(PercentEncode, PlainEncoding)
{
    // Letters, digits, '-', '_' and '.' pass through unchanged. Every other byte becomes %XX in
    // uppercase hex, including '~', NUL and 0xFF.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", ""},
        {" ", "%20"},
        {"/", "%2F"},
        {"AZaz09-_.", "AZaz09-_."},
        {"a b/c?d=e&f~", "a%20b%2Fc%3Fd%3De%26f%7E"},
        {QByteArray("\x00\xAB\xFF", 3), "%00%AB%FF"},
    };
    // The result is a std::optional, so the comparison checks both that a value is present and
    // what it is. On failure the input is printed as hex because it may hold NUL.
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(percentEncode(in), std::optional<QByteArray>(expected)) << in.toHex().constData();
}

TEST(PercentEncode, ScramblesBeforeEncoding)
{
    // xor 0x20, add 0x01:
    //   'A' 0x41 ^ 0x20 = 0x61, + 1 = 0x62 'b'   -> "b"
    //   '/' 0x2F ^ 0x20 = 0x0F, + 1 = 0x10       -> "%10"
    //   'z' 0x7A ^ 0x20 = 0x5A, + 1 = 0x5B '['   -> "%5B"
    //   0xFF ^ 0x20 = 0xDF, + 1 = 0xE0           -> "%E0"
    EXPECT_EQ(percentEncode(QByteArray("A/z\xFF"), 0x20, 0x01), std::optional<QByteArray>("b%10%5B%E0"));
    // The addition wraps: 0xC1 + 0x80 = 0x141 -> 0x41 'A'; '0' 0x30 + 0x80 = 0xB0 -> "%B0".
    EXPECT_EQ(percentEncode(QByteArray("\xC1" "0"), 0x00, 0x80), std::optional<QByteArray>("A%B0"));
}

TEST(PercentEncode, LengthLimit)
{
    // 2047 input bytes are still accepted, and each space grows to three characters, giving 6141.
    // 2048 bytes are refused even when no byte needs escaping, so the limit is on the input
    // length.
    const auto below = percentEncode(QByteArray(2047, ' '));
    ASSERT_TRUE(below.has_value());
    EXPECT_EQ(below->size(), 2047 * 3);
    EXPECT_FALSE(percentEncode(QByteArray(2048, 'a')).has_value());
}

// ---- zlib ---------------------------------------------------------------------

TEST(Zlib, RoundTrips)
{
    // Covers an empty stream, a single byte and a long input.
    for (std::size_t size : {0u, 1u, 140000u}) {
        SCOPED_TRACE(size);
        const QByteArray original = mixedData(size);
        const auto packed = zlibCompress(original);
        ASSERT_TRUE(packed.has_value());

        // The output room is exactly the original size, so decompression must fit with no spare
        // byte and report produced == size.
        GuardedBuffer out(size);
        const ZlibInflateResult r = zlibDecompress(packed->constData(), std::size_t(packed->size()), out.data(), size);
        EXPECT_EQ(r.code, Z_OK_);
        EXPECT_EQ(r.produced, size);
        EXPECT_EQ(out.head(size), original);
        EXPECT_TRUE(out.tailIntact());

        // This overload takes the expected size as its limit and reports the zlib code through the
        // pointer.
        int code = -1;
        EXPECT_EQ(zlibDecompress(*packed, size, &code), std::optional<QByteArray>(original));
        EXPECT_EQ(code, Z_OK_);
    }
}

TEST(Zlib, IncompressibleInputFits)
{
    QByteArray noise(100000, Qt::Uninitialized);
    std::mt19937 rng(7);
    for (char& c : noise)
        c = char(rng());
    // Random bytes do not compress, so the packed form is longer than the input. zlibCompress must
    // reserve enough room for that growth.
    const auto packed = zlibCompress(noise);
    ASSERT_TRUE(packed.has_value());
    EXPECT_GT(packed->size(), noise.size());  // more than the input: the old len + 12 would not do
    EXPECT_EQ(zlibDecompress(*packed, std::size_t(noise.size())), std::optional<QByteArray>(noise));
}

TEST(Zlib, BadInputFailsWithinLimit)
{
    const QByteArray original = mixedData(140000);
    const QByteArray packed = *zlibCompress(original);
    struct Case {
        const char* name;
        QByteArray input;
        std::size_t limit;
        int code;
    };
    // Too little output room gives Z_BUF_ERROR, and damaged or incomplete streams give
    // Z_DATA_ERROR. "checksum only missing" drops the 4-byte Adler-32 trailer, and "trailing
    // bytes" shows that input left after the stream's end is rejected.
    const Case cases[] = {
        {"output one byte short", packed, 139999, Z_BUF_ERROR_},
        {"tiny output", packed, 16, Z_BUF_ERROR_},
        {"no output room", packed, 0, Z_BUF_ERROR_},
        {"truncated", packed.left(packed.size() / 2), 140000, Z_DATA_ERROR_},
        {"checksum only missing", packed.chopped(4), 140000, Z_DATA_ERROR_},
        {"empty", QByteArray(), 140000, Z_DATA_ERROR_},
        {"bad header", flipped(packed, 0), 140000, Z_DATA_ERROR_},
        {"corrupt checksum", flipped(packed, packed.size() - 1), 140000, Z_DATA_ERROR_},
        {"trailing bytes", packed + "xyz", 140000, Z_DATA_ERROR_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBuffer out(c.limit);
        const ZlibInflateResult r = zlibDecompress(c.input.constData(), std::size_t(c.input.size()), out.data(), c.limit);
        EXPECT_EQ(r.code, c.code);
        // Even on failure, produced never exceeds the limit and the canary tail stays intact.
        EXPECT_LE(r.produced, c.limit);
        EXPECT_TRUE(out.tailIntact());

        int code = 0;
        EXPECT_FALSE(zlibDecompress(c.input, c.limit, &code).has_value());
        EXPECT_EQ(code, c.code);
    }
}

TEST(Zlib, CorruptedBodyNeverOverrunsLimit)
{
    const QByteArray original = mixedData(20000);
    const QByteArray packed = *zlibCompress(original);
    // Starting at offset 2 skips the two-byte zlib header, so only the compressed body and the
    // trailer are damaged, one byte in every 97.
    for (qsizetype at = 2; at < packed.size(); at += 97) {
        GuardedBuffer out(original.size());
        const QByteArray bad = flipped(packed, at);
        const ZlibInflateResult r = zlibDecompress(bad.constData(), std::size_t(bad.size()), out.data(), out.limit());
        EXPECT_NE(r.code, Z_OK_) << at;  // the Adler-32 check catches any change that decodes
        EXPECT_TRUE(out.tailIntact()) << at;
    }
}

// ---- LZO1X --------------------------------------------------------------------

TEST(Lzo1x, CreateByLevel)
{
    W_LZO1X_Compressor codec;
    EXPECT_FALSE(codec.isValid());
    EXPECT_TRUE(codec.compress(QByteArray("abc")).isEmpty());

    // Only levels 1 and 999 are accepted. Each refused level sets lastError to InvalidArgument and
    // leaves no usable codec.
    for (int unknown : {0, 2, 9, -1}) {
        EXPECT_FALSE(codec.create(unknown)) << unknown;
        EXPECT_FALSE(codec.isValid());
        EXPECT_EQ(codec.lastError(), W_LZO1X_Compressor::InvalidArgument);
    }
    // create can be called again on the same object to switch to another level.
    ASSERT_TRUE(codec.create(999));
    EXPECT_EQ(codec.level(), 999);
    ASSERT_TRUE(codec.create(1));
    EXPECT_EQ(codec.level(), 1);
    EXPECT_FALSE(codec.create(5));  // a failed create drops the previous codec
    EXPECT_FALSE(codec.isValid());
}

class Lzo1xLevel : public ::testing::TestWithParam<int> {};

TEST_P(Lzo1xLevel, RoundTrips)
{
    W_LZO1X_Compressor codec(GetParam());
    ASSERT_TRUE(codec.isValid());
    for (std::size_t size : {0u, 1u, 140000u}) {
        SCOPED_TRACE(size);
        const QByteArray original = mixedData(size);
        const QByteArray packed = codec.compress(original);
        ASSERT_FALSE(packed.isEmpty());
        // Every packed size must stay within maxCompressedSize for that input length, the bound
        // callers use to size their buffers.
        EXPECT_LE(std::size_t(packed.size()), W_LZO1X_Compressor::maxCompressedSize(size));

        GuardedBuffer out(size);
        // outLen carries the capacity in and the decoded length out.
        std::size_t outLen = size;
        EXPECT_TRUE(codec.decompress(packed.constData(), std::size_t(packed.size()), out.data(), &outLen));
        EXPECT_EQ(codec.lastError(), W_LZO1X_Compressor::Ok);
        EXPECT_EQ(outLen, size);
        EXPECT_EQ(out.head(size), original);
        EXPECT_TRUE(out.tailIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, Lzo1xLevel, ::testing::Values(1, 999));

TEST(Lzo1x, IncompressibleInputStaysWithinWorstCase)
{
    // 64 KiB of random bytes is close to the worst case, since there are almost no matches to
    // find.
    QByteArray noise(65536, Qt::Uninitialized);
    std::mt19937 rng(3);
    for (char& c : noise)
        c = char(rng());
    W_LZO1X_Compressor codec(1);
    const QByteArray packed = codec.compress(noise);
    ASSERT_FALSE(packed.isEmpty());
    EXPECT_LE(std::size_t(packed.size()), W_LZO1X_Compressor::maxCompressedSize(65536));
    std::vector<char> out(65536);
    std::size_t outLen = out.size();
    ASSERT_TRUE(codec.decompress(packed.constData(), std::size_t(packed.size()), out.data(), &outLen));
    EXPECT_EQ(QByteArray(out.data(), qsizetype(outLen)), noise);
}

TEST(Lzo1x, BadInputFailsWithinLimit)
{
    W_LZO1X_Compressor codec(1);
    const QByteArray original = mixedData(140000);
    const QByteArray packed = codec.compress(original);
    struct Case {
        const char* name;
        QByteArray input;
        std::size_t limit;
        int error;
    };
    // Too little output room gives OutputOverrun. Input that ends early gives InputOverrun. Input
    // left after the end marker gives InputNotConsumed, and a match reaching before the output's
    // start gives LookbehindOverrun.
    const Case cases[] = {
        {"output one byte short", packed, 139999, W_LZO1X_Compressor::OutputOverrun},
        {"tiny output", packed, 16, W_LZO1X_Compressor::OutputOverrun},
        {"truncated", packed.left(packed.size() / 2), 140000, W_LZO1X_Compressor::InputOverrun},
        {"end marker missing", packed.chopped(3), 140000, W_LZO1X_Compressor::InputOverrun},
        {"trailing bytes", packed + "xyz", 140000, W_LZO1X_Compressor::InputNotConsumed},
        {"empty", QByteArray(), 140000, W_LZO1X_Compressor::InputOverrun},
        // One literal 'x', then a match 8 bytes back (0x5C: M2, distance 1 + 7), then the end marker.
        {"match before start", QByteArray("\x12x\x5C\x00\x11\x00\x00", 7), 140000,
         W_LZO1X_Compressor::LookbehindOverrun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBuffer out(c.limit);
        std::size_t outLen = c.limit;
        EXPECT_FALSE(codec.decompress(c.input.constData(), std::size_t(c.input.size()), out.data(), &outLen));
        EXPECT_EQ(codec.lastError(), c.error);
        // outLen is written on failure too, and it must never report more than the limit.
        EXPECT_LE(outLen, c.limit);
        EXPECT_TRUE(out.tailIntact());
    }
}

TEST(Lzo1x, CorruptedBodyNeverOverrunsLimit)
{
    W_LZO1X_Compressor codec(1);
    const QByteArray original = mixedData(20000);
    const QByteArray packed = codec.compress(original);
    int failures = 0;
    for (qsizetype at = 0; at < packed.size(); at += 37) {
        GuardedBuffer out(original.size());
        const QByteArray bad = flipped(packed, at);
        std::size_t outLen = out.limit();
        // A flipped byte may still decode to wrong data. So each offset only checks the bounds,
        // and the failures are counted over the whole loop.
        if (!codec.decompress(bad.constData(), std::size_t(bad.size()), out.data(), &outLen))
            ++failures;
        EXPECT_LE(outLen, out.limit()) << at;
        EXPECT_TRUE(out.tailIntact()) << at;
    }
    EXPECT_GT(failures, 0);  // LZO has no checksum, but the damage must be detected somewhere
}

TEST(Lzo1x, DecompressInPlace)
{
    W_LZO1X_Compressor codec(1);
    const QByteArray original = mixedData(3000);
    const QByteArray packed = codec.compress(original);

    // The buffer holds the compressed bytes at its start and has exactly the original size as
    // room. decompressInPlace writes its output over them.
    GuardedBuffer buffer(original.size());
    std::memcpy(buffer.data(), packed.constData(), std::size_t(packed.size()));
    std::size_t outLen = 0;
    ASSERT_TRUE(codec.decompressInPlace(buffer.data(), std::size_t(packed.size()), buffer.limit(), &outLen));
    EXPECT_EQ(outLen, std::size_t(original.size()));
    EXPECT_EQ(buffer.head(outLen), original);
    EXPECT_TRUE(buffer.tailIntact());

    // Too small a buffer: fails and leaves the compressed bytes as they were.
    GuardedBuffer small(original.size() - 1);
    std::memcpy(small.data(), packed.constData(), std::size_t(packed.size()));
    EXPECT_FALSE(codec.decompressInPlace(small.data(), std::size_t(packed.size()), small.limit(), &outLen));
    EXPECT_EQ(codec.lastError(), W_LZO1X_Compressor::OutputOverrun);
    // On OutputOverrun outLen reads 0, and the first packed.size() bytes still equal the
    // compressed input.
    EXPECT_EQ(outLen, 0u);
    EXPECT_EQ(small.head(std::size_t(packed.size())), packed);
    EXPECT_TRUE(small.tailIntact());

    // Data longer than the stated capacity is refused outright.
    EXPECT_FALSE(codec.decompressInPlace(small.data(), 10, 9, &outLen));
    // A length of 10 against a capacity of 9 is rejected as InvalidArgument without decoding.
    EXPECT_EQ(codec.lastError(), W_LZO1X_Compressor::InvalidArgument);
}

}  // namespace
