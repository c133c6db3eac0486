#pragma once

// A step a window schedules for itself: it runs on the window's thread after the
// current event (as a posted message would), and not at all when the window is gone
// or `stopped` (the window's closing flag) is set by then.

#include <QMetaObject>
#include <QObject>

#include <functional>

inline void queueStep(QObject* window, const bool& stopped, std::function<void()> step)
{
    QMetaObject::invokeMethod(
        window,
        [&stopped, step = std::move(step)] {
            if (!stopped)
                step();
        },
        Qt::QueuedConnection);
}
