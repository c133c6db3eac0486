#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// Texts this long or longer are refused.
inline constexpr qsizetype kPercentEncodeLimit = 2048;

// Scrambles each byte (XOR with xorByte, then addByte added modulo 256) and writes
// the result as itself when it is a digit, a letter, '-', '_' or '.', otherwise as
// '%' and two upper-case hex digits. With both bytes 0 this is plain URL encoding.
// Returns nothing for texts of kPercentEncodeLimit bytes or more.
std::optional<QByteArray> percentEncode(const QByteArray& text, std::uint8_t xorByte = 0, std::uint8_t addByte = 0);
