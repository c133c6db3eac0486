/*
 * Builds server message frames, plain or scrambled in place as the server sends them, and supplies
 * the default millisecond clock.
 */
#include "link/LinkProtocol.h"

#include "foundation/Scramblers.h"
#include "foundation/WireFrame.h"

#include <QElapsedTimer>

namespace wire {

QByteArray frameServerMessage(int type, QByteArrayView payload)
{
    return wireframe::frame(type, payload);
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
        // One timer is shared by every clock this returns and starts on the first call, so all
        // readings count from then.
        static QElapsedTimer timer = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return timer.elapsed();
    };
}

}  // namespace wire
