/*
 * Shows a chart's hover text in a tooltip-style label. An event filter on the view records the
 * pointer position and starts the poll timer on movement. Leaving or hiding the view stops the
 * timer, hides the label and forgets the text. Each poll asks the chart for the text under the
 * pointer and shows, keeps or hides the label. showHint sizes and places the label and stamps the
 * time that later polls compare with kShowMs.
 */
#include "charts/ui/ChartHint.h"

#include "charts/ChartSurface.h"
#include "charts/ui/ChartView.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <atomic>

namespace {

// Shared by every ChartHint; only polls read it, so a change reaches each view at its next poll.
std::atomic<bool> g_switchedOff{false};

}  // namespace

ChartHint::ChartHint(ChartView* view) : QObject(view), m_view(view)
{
    setObjectName(QStringLiteral("ChartHint"));
    // A window of its own beside the pointer, parented to the view so it goes with it.
    m_label = new QLabel(view, Qt::ToolTip);
    m_label->setObjectName(QStringLiteral("ChartHintLabel"));
    m_label->setAccessibleName(tr("Chart hint"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setMaximumWidth(kMaxWidth);
    m_label->setMargin(2);
    m_label->setFrameShape(QFrame::Box);
    m_label->setAutoFillBackground(true);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 128));
    pal.setColor(QPalette::WindowText, Qt::black);
    m_label->setPalette(pal);
    m_label->hide();
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &ChartHint::poll);
    // now() measures from construction unless setClock supplies another clock.
    m_elapsed.start();
    view->installEventFilter(this);
}

ChartHint::~ChartHint() = default;

void ChartHint::setSwitchedOff(bool off)
{
    g_switchedOff = off;
}

bool ChartHint::switchedOff()
{
    return g_switchedOff;
}

qint64 ChartHint::now() const
{
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

bool ChartHint::isShowing() const
{
    return m_label->isVisible();
}

QString ChartHint::text() const
{
    return isShowing() ? m_label->text() : QString();
}

bool ChartHint::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        switch (event->type()) {
        case QEvent::MouseMove:
            // The timer starts on the first move and keeps running while the pointer stays inside;
            // later moves only update the position.
            m_pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            m_inside = true;
            if (!m_timer.isActive())
                m_timer.start();
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            m_inside = false;
            m_timer.stop();
            hideHint();
            // Forgetting the text lets the same hint show again when the pointer comes back.
            m_text.clear();
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ChartHint::poll()
{
    // Also stops polling when the view was hidden without a Leave or Hide reaching the filter.
    if (!m_inside || !m_view->isVisible()) {
        m_timer.stop();
        hideHint();
        return;
    }
    // The timer keeps running here, so turning the switch back on or getting a chart shows a hint
    // at the next poll.
    if (switchedOff() || !m_view->chart()) {
        hideHint();
        m_text.clear();
        return;
    }
    const QString text = m_view->chart()->hintAt(m_pos.x(), m_pos.y());
    if (text.isEmpty()) {
        hideHint();
        m_text.clear();
        return;
    }
    if (text == m_text) {
        // The same hint: it stays for its time and then goes until the text changes.
        if (isShowing() && now() - m_shownAt >= kShowMs)
            hideHint();
        return;
    }
    // New text is shown at once and restarts the display time.
    m_text = text;
    showHint(text);
}

void ChartHint::showHint(const QString& text)
{
    m_label->setText(text);
    // As wide as the longest line (at most kMaxWidth; longer lines wrap), as high as the
    // wrapped text.
    const QFontMetrics fm(m_label->font());
    // E.g. with a frame width of 1, a longest line of 100 pixels gives a width of 100 + 2*(2+1) +
    // 4 = 110.
    int textWidth = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        textWidth = std::max(textWidth, fm.horizontalAdvance(line));
    const int w = std::min(kMaxWidth, textWidth + 2 * (m_label->margin() + m_label->frameWidth()) + 4);
    // A non-positive heightForWidth falls back to the size hint's height.
    const int h = m_label->heightForWidth(w);
    m_label->resize(w, h > 0 ? h : m_label->sizeHint().height());
    // Below and right of the pointer, kept on the view's screen.
    QPoint at = m_view->mapToGlobal(m_pos + QPoint(12, 18));
    if (const QScreen* screen = m_view->screen()) {
        const QRect area = screen->availableGeometry();
        // The max keeps the bounds ordered, so a label wider or taller than the screen sits at its
        // left or top edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - m_label->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - m_label->height())));
    }
    m_label->move(at);
    m_label->show();
    m_label->raise();
    m_shownAt = now();
}

void ChartHint::hideHint()
{
    if (m_label->isVisible())
        m_label->hide();
}
