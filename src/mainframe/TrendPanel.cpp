/*
 * Shows the two C_WEIGHT_INDEX images side by side under a caption, with a boundary the mouse can
 * drag and a spin box that zooms. Every change goes through redraw: a MarketTrend payload, a zoom,
 * a new split or a resize. redraw asks m_data for both images at their current rectangle sizes and
 * schedules a paint; paintEvent only draws the cached images.
 */
#include "mainframe/TrendPanel.h"

#include "foundation/CodePage.h"
#include "foundation/Protocol.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>

namespace {
constexpr int kCaptionHeight = 18;
constexpr int kControlWidth = 44;
}  // namespace

TrendPanel::TrendPanel(bool chinaMode, QWidget* parent) : QWidget(parent), m_data(chinaMode), m_chinaMode(chinaMode)
{
    setObjectName(QStringLiteral("TrendPanel"));
    setMinimumHeight(100);
    setAccessibleName(CodePage::text("大盤多空趨勢線圖", "大盘多空趋势线图"));
    setMouseTracking(true);
    m_step = new QSpinBox(this);
    m_step->setObjectName(QStringLiteral("TrendStep"));
    m_step->setRange(0, 100);
    m_step->setValue(kStepMiddle);
    m_step->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    m_step->setAccessibleName(CodePage::displayText("顯示點數", "显示点数"));
    m_step->setToolTip(CodePage::displayText("增加或減少顯示的點數", "增加或减少显示的点数"));
    // The spin box only steps the zoom. Any move away from 50 zooms once, passing true for values
    // below 50, and the value is then reset to 50 with signals blocked, so the reset does not come
    // back here.
    connect(m_step, &QSpinBox::valueChanged, this, [this](int v) {
        if (v == kStepMiddle)
            return;
        m_data.Zoom(v < kStepMiddle);
        const QSignalBlocker block(m_step);
        m_step->setValue(kStepMiddle);
        redraw();
    });
}

void TrendPanel::onPayload(int type, QByteArrayView payload)
{
    if (type != proto::msg::MarketTrend)
        return;
    m_data.Feed(payload);
    redraw();
}

void TrendPanel::setSplitRatio(double ratio)
{
    // The ratio is held between 0.1 and 0.9, so neither image can shrink to nothing.
    m_ratio = std::clamp(ratio, 0.1, 0.9);
    redraw();
}

QRect TrendPanel::imageRect(int which) const
{
    // The width leaves out the 44-pixel control column and is at least 2; the height leaves out
    // the 18-pixel caption. Example: a width of 444 with ratio 0.5 gives w 400, the left image at
    // x 0 to 200 and the right at x 200 to 400.
    const int w = std::max(2, width() - kControlWidth);
    const int h = std::max(1, height() - kCaptionHeight);
    const int left = int(w * m_ratio);
    return which == 0 ? QRect(0, kCaptionHeight, left, h) : QRect(left, kCaptionHeight, w - left, h);
}

void TrendPanel::mousePressEvent(QMouseEvent* event)
{
    // A press within 4 pixels of the boundary starts a drag.
    m_dragging = std::abs(event->position().toPoint().x() - imageRect(1).left()) <= 4;
}

void TrendPanel::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    setCursor(m_dragging || std::abs(x - imageRect(1).left()) <= 4 ? Qt::SplitHCursor : Qt::ArrowCursor);
    if (m_dragging)
        setSplitRatio(double(x) / std::max(2, width() - kControlWidth));
}

void TrendPanel::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void TrendPanel::resizeEvent(QResizeEvent*)
{
    // The spin box sits in the control column just below the caption, with a 2-pixel margin.
    m_step->setGeometry(width() - kControlWidth + 2, kCaptionHeight + 2, kControlWidth - 4, 24);
    redraw();
}

void TrendPanel::redraw()
{
    for (int i = 0; i < 2; ++i)
        m_images[i] = m_data.Redraw(i, imageRect(i).size());
    update();
}

void TrendPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().windowText().color());
    p.drawText(QRect(6, 0, width() - 12, kCaptionHeight), Qt::AlignVCenter | Qt::AlignLeft,
               CodePage::text("大盤多空趨勢線圖", "大盘多空趋势线图"));
    for (int i = 0; i < 2; ++i)
        p.drawImage(imageRect(i).topLeft(), m_images[i]);
}
