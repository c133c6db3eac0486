/*
 * Base64-encodes bytes in one pass. encodeImpl computes the exact output size first, writes four
 * characters per whole 3-byte group, adds CR LF after every 19 whole groups when breaks are on,
 * and ends with a padded group for one or two leftover bytes.
 */
#include "foundation/Base64.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

QByteArray CBase64Utils::encode(const void* bytes, std::size_t count)
{
    return encodeImpl(static_cast<const unsigned char*>(bytes), count, true);
}

QByteArray CBase64Utils::encodeNoBreaks(const void* bytes, std::size_t count)
{
    return encodeImpl(static_cast<const unsigned char*>(bytes), count, false);
}

QByteArray CBase64Utils::encodeImpl(const unsigned char* in, std::size_t count, bool lineBreaks)
{
    QByteArray out;
    if (count == 0 || in == nullptr)
        return out;
    // E.g. 58 bytes: 20 groups give 80 characters, and 19 whole groups give one break, so 82
    // bytes; the padded group comes after that break.
    const std::size_t groups = (count + 2) / 3;
    std::size_t size = groups * 4;
    if (lineBreaks)
        size += (count / 3) / (LineLength / 4) * 2;  // only whole groups complete a line
    out.resize(qsizetype(size));
    char* p = out.data();

    int lineChars = 0;
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        *p++ = kAlphabet[(v >> 18) & 0x3F];
        *p++ = kAlphabet[(v >> 12) & 0x3F];
        *p++ = kAlphabet[(v >> 6) & 0x3F];
        *p++ = kAlphabet[v & 0x3F];
        if (lineBreaks && (lineChars += 4) == LineLength) {
            *p++ = '\r';
            *p++ = '\n';
            lineChars = 0;
        }
    }
    const std::size_t rest = count - i;
    if (rest > 0) {
        // One leftover byte gives two characters and "==", two give three characters and "=".
        const unsigned v = unsigned(in[i]) << 16 | (rest == 2 ? unsigned(in[i + 1]) << 8 : 0u);
        *p++ = kAlphabet[(v >> 18) & 0x3F];
        *p++ = kAlphabet[(v >> 12) & 0x3F];
        *p++ = rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
        *p++ = '=';
    }
    // Checks that the writes filled exactly the size computed up front.
    Q_ASSERT(p == out.data() + out.size());
    return out;
}
