/*
 * Paints a chart's image and turns widget events into chart calls. Payload-driven paints are
 * coalesced: the chart's paint-deferral callback requests m_paintStep, and the queued step runs
 * paintPayloads, which repaints only when flushPaint reports a change. Each input handler flushes
 * a pending step first so the chart acts on the current picture. paintEvent cancels the step and
 * flushes the chart itself. An optional 33 ms timer feeds animationTick with the milliseconds
 * since construction.
 */
#include "charts/ui/ChartView.h"

#include "charts/ChartSurface.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

ChartView::ChartView(ChartSurface* chart, QWidget* parent)
    : QWidget(parent), m_chart(chart)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // 33 ms gives about 30 animation ticks per second.
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, &ChartView::tick);
    m_clock.start();
    // A burst of server payloads paints the chart once, after the pass over them.
    // (The chart may outlive the view: the request then does nothing.)
    if (m_chart)
        m_chart->setPaintDeferral([view = QPointer<ChartView>(this)] {
            if (view)
                view->m_paintStep.request();
        });
}

void ChartView::paintPayloads()
{
    // A repaint is scheduled only when flushPaint reports that the image changed.
    if (m_chart && m_chart->flushPaint())
        update();
}

void ChartView::setAnimated(bool on)
{
    if (on)
        m_timer.start();
    else
        m_timer.stop();
}

void ChartView::redrawChart()
{
    if (m_chart)
        m_chart->redraw();
    update();
}

void ChartView::tick()
{
    if (m_chart && m_chart->animationTick(m_clock.elapsed()))
        update();
}

void ChartView::paintEvent(QPaintEvent*)
{
    // The picture shown is always the data's: what waits is painted first.
    m_paintStep.cancel();
    // Cancelling first keeps a queued step from painting again after this paint.
    if (m_chart)
        m_chart->flushPaint();
    QPainter p(this);
    // With no chart or no image, the whole widget is filled with the window colour.
    if (!m_chart || m_chart->image().isNull()) {
        p.fillRect(rect(), palette().window());
        return;
    }
    p.drawImage(0, 0, m_chart->image());
    const QSize s = m_chart->image().size();
    // WA_OpaquePaintEvent stops Qt from clearing the widget, so the strips that the image leaves
    // uncovered are filled here.
    if (s.width() < width())
        p.fillRect(s.width(), 0, width() - s.width(), height(), palette().window());
    if (s.height() < height())
        p.fillRect(0, s.height(), s.width(), height() - s.height(), palette().window());
}

void ChartView::resizeEvent(QResizeEvent*)
{
    if (!m_chart)
        return;
    // The chart is resized before the redraw so that the image matches the new widget size.
    m_chart->resize(size());
    m_chart->redraw();
    update();
}

void ChartView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_chart)
        return;
    m_paintStep.flush();
    const QPoint p = event->position().toPoint();
    m_chart->mouseMove(p.x(), p.y());
    update();
}

void ChartView::mousePressEvent(QMouseEvent* event)
{
    // Only the left button reaches the chart.
    if (!m_chart || event->button() != Qt::LeftButton)
        return;
    m_paintStep.flush();
    setFocus(Qt::MouseFocusReason);
    m_chart->click();
    update();
}

void ChartView::wheelEvent(QWheelEvent* event)
{
    if (!m_chart)
        return;
    m_paintStep.flush();
    const int delta = event->angleDelta().y();
    // A scroll with no vertical delta changes nothing.
    if (delta == 0)
        return;
    // Ctrl gives a size step of +1 or -1; otherwise the wheel acts as the Up or Down key.
    if (event->modifiers() & Qt::ControlModifier)
        m_chart->sizeStep(delta > 0 ? 1 : -1);
    else
        m_chart->keyDown(delta > 0 ? Qt::Key_Up : Qt::Key_Down);
    update();
    event->accept();
}

void ChartView::keyPressEvent(QKeyEvent* event)
{
    if (!m_chart)
        return;
    m_paintStep.flush();
    const ChartSurface::KeyResult r = m_chart->keyDown(event->key());
    // Keys the chart does not handle go to QWidget's default handling.
    if (!r.handled) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The chart may ask to move the pointer to a position in view coordinates.
    if (r.movePointer && !r.pointerPos.isNull())
        QCursor::setPos(mapToGlobal(r.pointerPos));
    // Asks for older history only when the chart supplies request text.
    if (r.needOlder && !r.olderRequest.isEmpty())
        emit olderHistoryWanted(r.olderRequest);
    update();
}
