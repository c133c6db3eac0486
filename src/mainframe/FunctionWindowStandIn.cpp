/*
 * A placeholder function window: it is named and titled by its tag, records each window message
 * event it receives, paints a grid with its number, and reports its tag as it closes.
 */
#include "mainframe/FunctionWindowStandIn.h"

#include "mainframe/WindowMessage.h"

#include "foundation/CodePage.h"

#include <QCloseEvent>
#include <QPainter>

FunctionWindowStandIn::FunctionWindowStandIn(int tag, QWidget* parent) : QWidget(parent), m_tag(tag)
{
    setObjectName(QStringLiteral("FunctionWindow%1").arg(tag));
    // Tags start at 0, but the title counts from 1.
    setWindowTitle(QString::number(tag + 1));
    setMinimumSize(200, 120);
    resize(480, 320);
}

bool FunctionWindowStandIn::event(QEvent* event)
{
    if (event->type() == WindowMessageEvent::eventType()) {
        m_received.append(static_cast<WindowMessageEvent*>(event)->message());
        // Returning true keeps the message away from QWidget's own handling.
        return true;
    }
    return QWidget::event(event);
}

void FunctionWindowStandIn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setPen(QColor(0x30, 0x30, 0x30));
    for (int x = 40; x < width(); x += 40)
        p.drawLine(x, 0, x, height());
    for (int y = 40; y < height(); y += 40)
        p.drawLine(0, y, width(), y);
    QFont f = font();
    f.setPointSize(16);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0xe0, 0xc0, 0x40));
    p.drawText(rect(), Qt::AlignCenter,
               CodePage::displayText("功能視窗 %1", "功能视窗 %1").arg(m_tag + 1));
}

void FunctionWindowStandIn::closeEvent(QCloseEvent* event)
{
    // Emitted before the base close runs, so the frame can free the tag while the window still
    // exists.
    emit closing(m_tag);
    QWidget::closeEvent(event);
}
