/*
 * Keeps one replaceable beep sound in a function-local static; windowBeep plays it, or the desktop
 * beep while it is empty.
 */
#include "funcwin/ui/WindowBeep.h"

#include <QApplication>

#include <utility>

namespace funcwin {

namespace {
WindowBeepSound& sound()
{
    static WindowBeepSound s;
    return s;
}
}  // namespace

void windowBeep()
{
    if (sound())
        sound()();
    else
        QApplication::beep();
}

WindowBeepSound setWindowBeepSound(WindowBeepSound next)
{
    return std::exchange(sound(), std::move(next));
}

}  // namespace funcwin
