#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// CRC-16/ARC: reflected polynomial 0xA001 (0x8005), initial value 0, no final XOR.
// Pass a previous result as `crc` to continue over data that arrives in pieces.
std::uint16_t crc16(const void* bytes, std::size_t count, std::uint16_t crc = 0);
inline std::uint16_t crc16(const QByteArray& bytes) { return crc16(bytes.constData(), std::size_t(bytes.size())); }

// Appends the CRC of the current contents of `frame`, low byte first. The CRC of
// the extended frame is then 0.
void appendCrc16(QByteArray& frame);
