/*
 * Percent-encodes bytes after an optional XOR-and-add scramble, reserving three output bytes per
 * input byte, the most any byte can take.
 */
#include "foundation/PercentEncode.h"

namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' || c == '.';
}

}  // namespace

std::optional<QByteArray> percentEncode(const QByteArray& text, std::uint8_t xorByte, std::uint8_t addByte)
{
    if (text.size() >= kPercentEncodeLimit)
        return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // The XOR comes before the addition, which wraps modulo 256; for example, 'A' (0x41) with
        // xorByte 0x01 and addByte 0x10 gives 0x50, written as 'P'.
        const auto c = static_cast<unsigned char>((static_cast<unsigned char>(ch) ^ xorByte) + addByte);
        if (isUnreserved(c)) {
            out.append(char(c));
        } else {
            out.append('%');
            out.append(kHex[c >> 4]);
            out.append(kHex[c & 0x0F]);
        }
    }
    return out;
}
