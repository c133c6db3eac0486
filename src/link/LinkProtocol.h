#pragma once

// Frame helpers of the client's receive path and parser and their tests. The protocol's
// numbers live in foundation/Protocol.h, the byte scramblers in foundation/Scramblers.h.

#include "foundation/Protocol.h"
#include "foundation/WireFrame.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>

namespace wire {


// Frame of one server message, unscrambled: empty when the payload length is
// outside 1..proto::kMaxFrameLength or the type outside 0..255.
QByteArray frameServerMessage(int type, QByteArrayView payload);
// The same frame scrambled as the server sends it.
QByteArray scrambledServerMessage(int type, QByteArrayView payload);

// Milliseconds on a monotonic clock. Tests inject their own.
using Clock = std::function<qint64()>;
Clock systemClock();

}  // namespace wire
