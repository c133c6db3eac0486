#include "funcwin/CircleShow.h"

#include "foundation/MonotonicClock.h"


#include <algorithm>

C_CIRCLE_SHOW::C_CIRCLE_SHOW(QObject* parent) : QObject(parent), m_clock(monotonicMs)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &C_CIRCLE_SHOW::onTimer);
}

C_CIRCLE_SHOW::~C_CIRCLE_SHOW()
{
    terminate();
}

void C_CIRCLE_SHOW::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(monotonicMs);
}

void C_CIRCLE_SHOW::setActivePage(funcwin::Page page)
{
    const bool wasSuspended = m_suspended;
    suspend();
    m_page = page;
    if (!wasSuspended)
        resume();
}

void C_CIRCLE_SHOW::start()
{
    if (m_terminated)
        return;
    m_suspended = false;
    m_timer.start(kMinPauseMs);
}

void C_CIRCLE_SHOW::suspend()
{
    m_suspended = true;
    m_timer.stop();
}

void C_CIRCLE_SHOW::resume()
{
    if (m_terminated || !m_suspended)
        return;
    m_suspended = false;
    m_timer.start(kMinPauseMs);
}

void C_CIRCLE_SHOW::terminate()
{
    m_terminated = true;
    m_timer.stop();
    m_steps = {};
}

int C_CIRCLE_SHOW::pauseAfter(qint64 tickMs)
{
    return int(std::clamp<qint64>(tickMs, kMinPauseMs, kMaxPauseMs));
}

int C_CIRCLE_SHOW::runTick()
{
    const qint64 start = m_clock();
    bool animated = false;
    if (m_page && !m_terminated) {
        switch (*m_page) {
        case funcwin::Page::Day:
        case funcwin::Page::Minute1:
        case funcwin::Page::Minute2:
            // The K charts' step: the daily chart's marks and the cursor price line.
            animated = bool(m_steps.dayStep);
            if (animated)
                m_steps.dayStep();
            break;
        case funcwin::Page::Tick:
            animated = bool(m_steps.tickStep);
            if (animated)
                m_steps.tickStep();
            break;
        default: break;
        }
        const qint64 now = m_clock();
        if (m_lastNameList < 0 || now - m_lastNameList >= kNameListMs) {
            m_lastNameList = now;
            if (m_steps.nameListRepaint)
                m_steps.nameListRepaint();
        }
    }
    const qint64 end = m_clock();
    const int pause = pauseAfter(end - start);
    // A page without an animation has nothing to do before the name list is due:
    // the ticker sleeps until then instead of waking a hundred times a second.
    if (m_page && !animated && !m_terminated)
        return std::max(pause, int(std::clamp<qint64>(m_lastNameList + kNameListMs - end, 0, kNameListMs)));
    return pause;
}

void C_CIRCLE_SHOW::onTimer()
{
    if (m_terminated || m_suspended)
        return;
    const int pause = runTick();
    // A step may have suspended or stopped the ticker.
    if (!m_terminated && !m_suspended)
        m_timer.start(pause);
}
