#pragma once

// Shows a chart's visible image and turns the user's input into chart calls:
// resizing lays the chart out again, the mouse moves the cursor, a click toggles
// following the mouse, the wheel zooms (with Ctrl: the magnifier) and the keys go to
// the chart's key command.

#include "foundation/CoalescedStep.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class ChartSurface;

class ChartView : public QWidget {
    Q_OBJECT
public:
    // The chart is not owned.
    explicit ChartView(ChartSurface* chart, QWidget* parent = nullptr);

    ChartSurface* chart() const { return m_chart; }
    // Runs the chart's animation tick from a timer of this view (off by default: the
    // function window's ticker drives it then).
    void setAnimated(bool on);
    // Full redraw of the chart and a repaint.
    void redrawChart();
    QSize sizeHint() const override { return QSize(640, 400); }

signals:
    // The user scrolled past the first stored bar: ask the server for older bars.
    void olderHistoryWanted(QByteArray text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tick();
    // Paints what the chart's payloads since the last step need (once a pass).
    void paintPayloads();

    ChartSurface* m_chart;
    QTimer m_timer;
    QElapsedTimer m_clock;
    CoalescedStep m_paintStep{this, [this] { paintPayloads(); }};
};
