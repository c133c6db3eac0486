#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

// Server-to-client message frame, shared by the client's parser and the demo server:
// a sync byte, the type code (type + 24, modulo 256), a 16-bit little-endian length
// whose high byte the reader takes as signed, then the payload.
namespace wireframe {

inline constexpr std::uint8_t kSync = 0x08;
inline constexpr std::uint8_t kTypeOffset = 24;
inline constexpr int kMaxFrameLength = 32767;
inline constexpr int kFrameHeadSize = 4;

// The framed message, or an empty array when the payload length is outside
// 1..kMaxFrameLength or the type outside 0..255. Not scrambled.
inline QByteArray frame(int type, QByteArrayView payload)
{
    if (type < 0 || type > 255 || payload.size() < 1 || payload.size() > kMaxFrameLength)
        return {};
    QByteArray out;
    out.reserve(kFrameHeadSize + payload.size());
    out.append(char(kSync));
    out.append(char(std::uint8_t(type + kTypeOffset)));
    out.append(char(payload.size() & 0xFF));
    out.append(char((payload.size() >> 8) & 0xFF));
    out.append(payload.data(), payload.size());
    return out;
}

}  // namespace wireframe
