#pragma once

// The small trend panel under a function window's name list: the small trend chart
// with its stop button at the bottom-left corner. The button slides the chart out
// sideways toward the window's edge on the name list's side (left, or right when the
// names stand at the right) and shrinks the panel to the button; pressed again, the
// panel takes its full height and the chart slides back in from that edge. Each step
// moves the chart by s / 20 + 1 pixels (s: the distance so far) every 5 ms, on a timer.

#include <QTimer>
#include <QWidget>

class QToolButton;

class SmallTrendPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOpenHeight = 186;
    static constexpr int kStepMs = 5;

    // Takes `chart` (the small trend chart's view) as its child.
    SmallTrendPanel(QWidget* chart, QWidget* parent = nullptr);

    QToolButton* switchButton() const { return m_button; }
    QWidget* chart() const { return m_chart; }
    // The chart is shown or sliding in.
    bool isOpen() const { return m_open; }
    bool isSliding() const { return m_timer.isActive(); }
    // The chart's horizontal offset from its place (negative: toward the left edge).
    int chartOffset() const { return m_offset; }
    // The edge the chart slides to: the right one when the names stand at the right.
    void setEdgeRight(bool right) { m_edgeRight = right; }
    bool edgeRight() const { return m_edgeRight; }
    // The button's command: slide out or in (nothing while a slide runs).
    void toggle();

signals:
    // A slide ended: the chart is shown (true) or hidden (false).
    void slid(bool open);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void step();
    void place();
    void updateTip();

    QWidget* m_chart;
    QToolButton* m_button;
    QTimer m_timer;
    bool m_open = true;
    bool m_edgeRight = false;
    int m_offset = 0;
    int m_distance = 0;
};
