#pragma once

// The hover hint of a chart view (the day and minute pictures): while the pointer rests
// over the view, a 100 ms timer asks the chart what lies under it (ChartSurface::hintAt)
// and shows that text in a small yellow window beside the pointer, at most 160 pixels
// wide, for 10 s; another text replaces it, no text hides it. The user's chart-hint
// switch ("HintMinK") turns every hint off at once and on again.

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <functional>

class ChartView;
class QLabel;

class ChartHint : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 100;
    static constexpr int kShowMs = 10000;
    static constexpr int kMaxWidth = 160;

    // Watches `view` (and is owned by it).
    explicit ChartHint(ChartView* view);
    ~ChartHint() override;

    // The process-wide switch of the settings dialog: off hides the hints of every view
    // at their next poll.
    static void setSwitchedOff(bool off);
    static bool switchedOff();

    // Milliseconds of a monotonic clock (tests give their own).
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // One poll of the timer: shows, keeps or hides the hint for the pointer's place.
    void poll();
    bool isShowing() const;
    QString text() const;
    // The hint window.
    QLabel* label() const { return m_label; }
    bool polling() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hideHint();
    void showHint(const QString& text);
    qint64 now() const;

    ChartView* m_view;
    QLabel* m_label;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    Clock m_clock;
    QPoint m_pos;              // the pointer in the view
    bool m_inside = false;
    QString m_text;            // the text last asked for; shown until kShowMs passed
    qint64 m_shownAt = -1;
};
