#pragma once

// Input as a user gives it. A click lands on whatever the window shows at the point (a
// hidden or covered control does not get it), after the window manager has activated the
// window; keys go to the widget that has the focus.

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

namespace userinput {

// A left click at `pos` of `w` (its centre when not given).
inline void clickAt(QWidget* w, QPoint pos = {}, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* top = w->window();
    QApplication::setActiveWindow(top);
    const QPoint inTop = w->mapTo(top, pos.isNull() ? w->rect().center() : pos);
    QWidget* target = top->childAt(inTop);
    if (!target)
        target = top;
    QTest::mouseClick(target, button, {}, target->mapFrom(top, inTop));
    QApplication::processEvents();
}

// A key pressed and released on the focused widget.
inline bool typeKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(focus, &press);
    QApplication::sendEvent(focus, &release);
    QApplication::processEvents();
    return true;
}

}  // namespace userinput
