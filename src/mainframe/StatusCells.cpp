/*
 * Paints the cells of the status bars. StatusCell draws a sunken border around a white inside and
 * hands the inside, clipped, to each subclass's paintInner. TextCell draws one black line of text
 * and ProgressCell draws a blue bar. MovingTextCell lets its C_IMAGE_EFFECT paint and asks for a
 * repaint of the inside only whenever the effect changes. StatusBarRow lays cells out from left to
 * right and reports the mouse entering and leaving it.
 */
#include "mainframe/StatusCells.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace {
constexpr int kBorder = 1;
constexpr int kCellHeightPad = 8;
}

StatusCell::StatusCell(int width, QWidget* parent) : QWidget(parent), m_width(width)
{
    // A width of 0 or less makes the cell expand; addCell gives such cells a stretch of 1.
    if (width > 0)
        setFixedWidth(width);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is the font height plus 8 pixels, which leaves room for the 1-pixel border on
    // each side and some padding.
    setFixedHeight(fontMetrics().height() + kCellHeightPad);
    // paintEvent covers every pixel (border and white inside), so the parent's
    // background and the neighbouring cells are not painted again with each frame of a
    // moving text.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize StatusCell::sizeHint() const
{
    // An expanding cell suggests 100 pixels and may shrink to 20.
    return {m_width > 0 ? m_width : 100, fontMetrics().height() + kCellHeightPad};
}

QSize StatusCell::minimumSizeHint() const
{
    return {m_width > 0 ? m_width : 20, fontMetrics().height() + kCellHeightPad};
}

QRect StatusCell::inner() const
{
    return rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
}

void StatusCell::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // A moving text repaints only the inside; the sunken border is drawn when it is
    // part of the region.
    if (!inner().contains(event->rect()))
        qDrawShadePanel(&p, rect(), palette(), true, kBorder);
    // A full repaint has an event rect equal to rect(), which inner() does not contain, so the
    // border is drawn then. The inside is filled white on every paint, as the opaque attribute
    // requires, and the clip keeps paintInner off the border.
    const QRect r = inner();
    p.fillRect(r, Qt::white);
    p.setClipRect(r);
    paintInner(p, r);
}

void TextCell::setText(const QString& text)
{
    // Setting the same text again returns without scheduling a repaint.
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void TextCell::paintInner(QPainter& p, const QRect& r)
{
    p.setPen(Qt::black);
    // The 3-pixel left and 2-pixel right insets keep the text off the border.
    p.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_text);
}

void ProgressCell::setProgress(int value, int expected)
{
    m_value = value;
    m_expected = expected;
    update();
}

int ProgressCell::barWidth() const
{
    if (complete())
        return 0;
    const int w = inner().width();
    // The bar width is inner width × value ÷ expected, computed in 64 bits, with a negative value
    // counted as 0; complete() has already ruled out an expected value of 0 or less. Example:
    // width 48, value 13, expected 52 gives 12 pixels; value 0 is raised to the 1-pixel minimum.
    const qint64 bar = qint64(w) * qMax(0, m_value) / m_expected;
    return int(qBound<qint64>(1, bar, qint64(w)));
}

void ProgressCell::paintInner(QPainter& p, const QRect& r)
{
    if (complete())
        return;  // white
    p.fillRect(QRect(r.left(), r.top(), barWidth(), r.height()), QColor(0, 0, 255));
}

MovingTextCell::MovingTextCell(int width, QWidget* parent) : StatusCell(width, parent)
{
    m_effect.setFont(font());
    // The effect's target size is set here and again on every resize, so its band always matches
    // the inside.
    m_effect.setTargetSize(inner().size());
    connect(&m_effect, &C_IMAGE_EFFECT::changed, this, [this] { update(inner()); });
}

void MovingTextCell::setColouredText(const QString& text)
{
    if (text == m_effect.text())
        return;
    m_effect.setText(text);
}

void MovingTextCell::setPlainText(const QString& text, const QColor& colour)
{
    // Empty text clears the cell; any other text gets the colour tag in front of it.
    setColouredText(text.isEmpty() ? QString() : colourTag(colour) + text);
}

QString MovingTextCell::plainText() const
{
    QString out;
    for (const ColouredSegment& s : parseColouredText(m_effect.text()))
        out += s.text;
    return out;
}

void MovingTextCell::paintInner(QPainter& p, const QRect& r)
{
    m_effect.paintBand(p, r.topLeft());
}

void MovingTextCell::resizeEvent(QResizeEvent* event)
{
    StatusCell::resizeEvent(event);
    m_effect.setTargetSize(inner().size());
}

void MovingTextCell::mousePressEvent(QMouseEvent* event)
{
    // Only left presses inside the border emit clicked; the base handler runs either way.
    if (event->button() == Qt::LeftButton && inner().contains(event->position().toPoint()))
        emit clicked();
    StatusCell::mousePressEvent(event);
}

void MovingTextCell::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_effect.setFont(font());
    StatusCell::changeEvent(event);
}

StatusBarRow::StatusBarRow(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(2);
}

void StatusBarRow::addCell(StatusCell* cell)
{
    cell->setParent(this);
    // Expanding cells get stretch 1 and fixed cells 0, so the expanding cells share the rest of
    // the bar.
    static_cast<QHBoxLayout*>(layout())->addWidget(cell, cell->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding ? 1 : 0);
}

void StatusBarRow::enterEvent(QEnterEvent* event)
{
    emit hovered(true);
    QWidget::enterEvent(event);
}

void StatusBarRow::leaveEvent(QEvent* event)
{
    emit hovered(false);
    QWidget::leaveEvent(event);
}
