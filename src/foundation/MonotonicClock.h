#pragma once

// Milliseconds of one monotonic clock shared by the whole process, counted from its first
// use: for the timing rules that must not jump with the wall clock.

#include <QElapsedTimer>

inline qint64 monotonicMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}
