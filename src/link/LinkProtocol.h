#pragma once

// Wire constants and frame helpers shared by the client's receive path and parser,
// the command sender and the demo server. The byte scramblers live in
// foundation/Scramblers.h.

#include "foundation/WireFrame.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>

namespace wire {

// Client protocol version: sent in every keep-alive, compared as a decimal number.
inline constexpr const char kClientVersion[] = "2.209";
// Product tag of this build ("%s_ABOUT" keys, the login command, notices).
inline constexpr const char kProductTag[] = "QV";
// Type-240 notices are shown only with this prefix.
inline constexpr const char kNoticeTag[] = "QVDecision";

// Receive ring and payload buffer size (bytes).
inline constexpr int kRingSize = 140000;
inline constexpr int kPayloadCapacity = 140000;
// Framing: a sync byte, a type code (type + 24), a 16-bit length whose high byte is
// signed, then the payload. Valid lengths are 1..kMaxFrameLength.
inline constexpr std::uint8_t kSync = wireframe::kSync;
inline constexpr std::uint8_t kTypeOffset = wireframe::kTypeOffset;
inline constexpr int kMaxFrameLength = wireframe::kMaxFrameLength;
inline constexpr int kFrameHeadSize = wireframe::kFrameHeadSize;

// Frame of one server message, unscrambled: empty when the payload length is
// outside 1..kMaxFrameLength or the type outside 0..255.
QByteArray frameServerMessage(int type, QByteArrayView payload);
// The same frame scrambled as the server sends it.
QByteArray scrambledServerMessage(int type, QByteArrayView payload);

// Milliseconds on a monotonic clock. Tests inject their own.
using Clock = std::function<qint64()>;
Clock systemClock();

}  // namespace wire
