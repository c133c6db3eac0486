#pragma once

// The animation ticker of a function window. It runs one tick on the main thread,
// measures how long the tick took and waits that long again (at least 10 ms, at most
// 1000 ms) before the next one: a single-shot timer, no thread of its own. A tick does
// nothing until the window has told the ticker its active page; then the day and the
// minute pages run their chart's animation step, the tick page the tick chart's, and at least every
// 500 ms the name list is repainted. (The quote table needs no tick: its changes arrive
// as signals.)

#include "funcwin/PageRouting.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class C_CIRCLE_SHOW : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinPauseMs = 10;
    static constexpr int kMaxPauseMs = 1000;
    static constexpr int kNameListMs = 500;

    // Work of one tick, set by the window; unset steps are skipped.
    struct Steps {
        std::function<void()> dayStep;             // daily / minute chart animation step
        std::function<void()> tickStep;            // tick chart animation step
        std::function<void()> nameListRepaint;     // name list with its blinking marks
    };
    using Clock = std::function<qint64()>;

    explicit C_CIRCLE_SHOW(QObject* parent = nullptr);
    ~C_CIRCLE_SHOW() override;

    void setSteps(Steps steps) { m_steps = std::move(steps); }
    // Milliseconds of a monotonic clock (tests give their own).
    void setClock(Clock clock);

    // The window's active page; the ticker is paused while it changes.
    void setActivePage(funcwin::Page page);
    std::optional<funcwin::Page> activePage() const { return m_page; }

    void start();
    void suspend();
    void resume();
    // Stops for good: no tick runs afterwards.
    void terminate();
    bool isRunning() const { return m_timer.isActive(); }
    bool isTerminated() const { return m_terminated; }

    // One tick now; returns the pause before the next one (on a page without an
    // animation step: until the name list is due).
    int runTick();
    // Pause after a tick that took `tickMs`.
    static int pauseAfter(qint64 tickMs);

private:
    void onTimer();

    Steps m_steps;
    Clock m_clock;
    QTimer m_timer;
    std::optional<funcwin::Page> m_page;
    qint64 m_lastNameList = -1;
    bool m_suspended = false;
    bool m_terminated = false;
};
