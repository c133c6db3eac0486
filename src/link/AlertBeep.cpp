/*
 * Maps an operating-system version to an alert sound kind, holds the one process-wide AlertBeep,
 * and clears its pending flag on key or mouse-button input while passing every event on.
 */
#include "link/AlertBeep.h"

#include <QEvent>
#include <QMouseEvent>

BeepKind beepKindForVersion(int major, int minor)
{
    // v = major + minor / 10, compared in tenths so 6.2 is exact.
    const int tenths = major * 10 + minor;
    if (tenths < 60)
        return BeepKind::Asterisk;
    // Tenths make 6.2 an exact 62; for example 5.1 gives 51 (asterisk) and 6.1 gives 61 (plain
    // beep).
    if (tenths == 62)
        return BeepKind::Hand;
    return BeepKind::Default;
}

AlertBeep& AlertBeep::instance()
{
    static AlertBeep beep;
    return beep;
}

bool BeepInputFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        m_beep->setPending(false);
    } else if (event->type() == QEvent::MouseButtonPress) {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton)
            m_beep->setPending(false);
    }
    return QObject::eventFilter(watched, event);
}
