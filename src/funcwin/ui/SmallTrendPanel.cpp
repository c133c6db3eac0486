/*
 * Slides a child chart sideways on a timer, with a button kept raised at the panel's bottom-left
 * corner. toggle() sets the direction and starts the timer. step() advances m_offset until the
 * chart is fully out or flush, then stops, updates the tip and emits slid(). place() applies
 * m_offset and the current height.
 */
#include "funcwin/ui/SmallTrendPanel.h"

#include "funcwin/ui/WindowPage.h"

#include "foundation/CodePage.h"

#include <QToolButton>

#include <algorithm>

SmallTrendPanel::SmallTrendPanel(QWidget* chart, QWidget* parent) : QWidget(parent), m_chart(chart)
{
    setObjectName(QStringLiteral("PanelSmallTick"));
    m_chart->setParent(this);
    m_button = pageSmallButton(this, "SpeedButtonSmallTickStop", QString(), false);
    connect(m_button, &QToolButton::clicked, this, &SmallTrendPanel::toggle);
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, &SmallTrendPanel::step);
    setFixedHeight(kOpenHeight);
    updateTip();
    place();
}

void SmallTrendPanel::toggle()
{
    // A press during a slide is ignored; m_distance restarts at 0 for each slide.
    if (m_timer.isActive())
        return;
    m_distance = 0;
    if (m_open) {
        m_open = false;
    } else {
        // Full height again, the chart just outside the edge.
        m_open = true;
        setFixedHeight(kOpenHeight);
        // Opening restores the full height and starts the chart one panel width beyond the edge it
        // slid out to.
        m_offset = m_edgeRight ? width() : -width();
        m_chart->show();
        place();
    }
    m_timer.start();
}

void SmallTrendPanel::step()
{
    const int w = std::max(1, width());
    // The step grows with the distance: 0→1→2…→20→22 (20/20+1 added), and from 40 the next value
    // is 43.
    m_distance += m_distance / 20 + 1;
    const int sign = m_edgeRight ? 1 : -1;
    if (!m_open) {
        // When closing, the offset moves toward the edge and is capped at the width, so the last
        // step lands exactly at w.
        m_offset = sign * std::min(m_distance, w);
        place();
        if (m_distance < w)
            return;
        // Out: the image goes, the panel keeps the button only.
        m_timer.stop();
        m_chart->hide();
        m_offset = 0;
        // The panel shrinks to the button's height; the place() below then moves the button to the
        // new bottom.
        setFixedHeight(m_button->height());
    } else {
        // In, ending flush with the edge.
        m_offset = sign * std::max(0, w - m_distance);
        place();
        if (m_offset != 0)
            return;
        m_timer.stop();
    }
    updateTip();
    place();
    emit slid(m_open);
}

void SmallTrendPanel::place()
{
    // The chart always keeps kOpenHeight and the panel's width, whatever the panel's current
    // height.
    m_chart->setGeometry(m_offset, 0, width(), kOpenHeight);
    m_button->move(0, height() - m_button->height());
    m_button->raise();
}

void SmallTrendPanel::updateTip()
{
    m_button->setText(m_open ? QStringLiteral("▾") : QStringLiteral("▴"));
    setPageTip(m_button, m_open ? CodePage::displayText("關閉-小型走勢圖", "关闭-小型走势图")
                                : CodePage::displayText("開啟-小型走勢圖", "开启-小型走势图"));
}

void SmallTrendPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}
