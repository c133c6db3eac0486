/*
 * Computes CRC-16 with a 256-entry table built at compile time, so each input byte costs one
 * lookup; appendCrc16 stores the result low byte first.
 */
#include "foundation/Crc16.h"

#include <array>

namespace {

constexpr std::array<std::uint16_t, 256> makeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        unsigned c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
        table[n] = std::uint16_t(c);
    }
    return table;
}

constexpr auto kTable = makeTable();

}  // namespace

std::uint16_t crc16(const void* bytes, std::size_t count, std::uint16_t crc)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    unsigned c = crc;
    for (std::size_t i = 0; i < count; ++i)
        c = (c >> 8) ^ kTable[(c ^ p[i]) & 0xFF];
    return std::uint16_t(c);
}

void appendCrc16(QByteArray& frame)
{
    const std::uint16_t c = crc16(frame);
    frame.append(char(c & 0xFF));
    frame.append(char(c >> 8));
}
