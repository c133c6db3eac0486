#pragma once

#include "foundation/Protocol.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

// Server-to-client message frame (proto::kSync ...), shared by the client's parser
// and the demo server.
namespace wireframe {

// The framed message, or an empty array when the payload length is outside
// 1..kMaxFrameLength or the type outside 0..255. Not scrambled.
inline QByteArray frame(int type, QByteArrayView payload)
{
    if (type < 0 || type > 255 || payload.size() < 1 || payload.size() > proto::kMaxFrameLength)
        return {};
    QByteArray out;
    out.reserve(proto::kFrameHeadSize + payload.size());
    out.append(char(proto::kSync));
    out.append(char(std::uint8_t(type + proto::kTypeOffset)));
    out.append(char(payload.size() & 0xFF));
    out.append(char((payload.size() >> 8) & 0xFF));
    out.append(payload.data(), payload.size());
    return out;
}

}  // namespace wireframe
