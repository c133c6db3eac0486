#include "link/LinkProtocol.h"

#include "foundation/Scramblers.h"

#include <QElapsedTimer>

namespace wire {

QByteArray frameServerMessage(int type, QByteArrayView payload)
{
    if (type < 0 || type > 255 || payload.size() < 1 || payload.size() > kMaxFrameLength)
        return {};
    QByteArray frame;
    frame.reserve(kFrameHeadSize + payload.size());
    frame.append(char(kSync));
    frame.append(char(std::uint8_t(type + kTypeOffset)));
    frame.append(char(payload.size() & 0xFF));
    frame.append(char((payload.size() >> 8) & 0xFF));
    frame.append(payload.data(), payload.size());
    return frame;
}

QByteArray scrambledServerMessage(int type, QByteArrayView payload)
{
    QByteArray frame = frameServerMessage(type, payload);
    scramble::apply<scramble::scrambleToClient>(frame.data(), std::size_t(frame.size()));
    return frame;
}

Clock systemClock()
{
    return [] {
        static QElapsedTimer timer = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return timer.elapsed();
    };
}

}  // namespace wire
