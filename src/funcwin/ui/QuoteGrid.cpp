#include "funcwin/ui/QuoteGrid.h"

#include "funcwin/QuoteTable.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace {
constexpr int kWheelRows = 3;       // rows per wheel notch
constexpr int kDirtyPollMs = 30;    // how often the grid looks for changed cells
}  // namespace

QuoteGrid::QuoteGrid(C_QUOTE& table, QWidget* parent)
    : QWidget(parent), m_table(table), m_vbar(new QScrollBar(Qt::Vertical, this)),
      m_hbar(new QScrollBar(Qt::Horizontal, this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    connect(m_vbar, &QScrollBar::valueChanged, this, &QuoteGrid::onVerticalBar);
    connect(m_hbar, &QScrollBar::valueChanged, this, &QuoteGrid::onHorizontalBar);
    // Cells rewritten by the table's periodic refresh (flashing, new values) are
    // repainted without the window having to ask.
    auto* poll = new QTimer(this);
    poll->setInterval(kDirtyPollMs);
    connect(poll, &QTimer::timeout, this, [this] {
        if (isVisible() && m_table.takeDirty()) {
            syncBars();
            update();
        }
    });
    poll->start();
}

QSize QuoteGrid::sizeHint() const
{
    return QSize(640, 20 * std::max(1, m_table.rowPitch()));
}

QSize QuoteGrid::tableArea() const
{
    const int w = width() - (m_vbar->isVisibleTo(this) ? m_vbar->sizeHint().width() : 0);
    const int h = height() - (m_hbar->isVisibleTo(this) ? m_hbar->sizeHint().height() : 0);
    return QSize(std::max(0, w), std::max(0, h));
}

void QuoteGrid::relayout()
{
    const int vw = m_vbar->sizeHint().width();
    const int hh = m_hbar->sizeHint().height();
    m_vbar->setGeometry(width() - vw, 0, vw, std::max(0, height() - hh));
    m_hbar->setGeometry(0, height() - hh, std::max(0, width() - vw), hh);
    m_table.layout(tableArea());
    syncBars();
    update();
    emit laidOut();
}

void QuoteGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Rows that are shown whole (the last visible row may be cut by the bottom edge).
static int wholeRows(const C_QUOTE& t, int areaHeight)
{
    const int pitch = std::max(1, t.rowPitch());
    return std::clamp((areaHeight - pitch) / pitch, 1, std::max(1, t.visibleCount()));
}

void QuoteGrid::syncBars()
{
    m_syncing = true;
    const QSize area = tableArea();
    const int whole = wholeRows(m_table, area.height());
    m_vbar->setRange(0, std::max(0, m_table.rowCount() - whole));
    m_vbar->setPageStep(whole);
    m_vbar->setSingleStep(1);
    m_vbar->setValue(m_table.top());

    // Last left column that still fills the width with the columns after it.
    int maxLeft = kQuoteFixedColumns;
    int room = area.width() - m_table.columnWidth(0) - C_QUOTE::kGridLineWidth;
    int used = 0;
    for (int c = kQuoteDisplayColumns - 1; c >= kQuoteFixedColumns; --c) {
        used += m_table.columnWidth(c) + C_QUOTE::kGridLineWidth;
        if (used > room) {
            maxLeft = std::min(kQuoteDisplayColumns - 1, c + 1);
            break;
        }
    }
    m_hbar->setRange(kQuoteFixedColumns, maxLeft);
    m_hbar->setPageStep(4);
    m_hbar->setValue(m_table.leftColumn());
    m_syncing = false;
}

void QuoteGrid::refresh()
{
    syncBars();
    update();
}

void QuoteGrid::onVerticalBar(int value)
{
    if (!m_syncing)
        scrollToTop(value);
}

void QuoteGrid::onHorizontalBar(int value)
{
    if (m_syncing)
        return;
    m_table.setLeftColumn(value);
    update();
}

void QuoteGrid::scrollToTop(int top)
{
    const int whole = wholeRows(m_table, tableArea().height());
    top = std::clamp(top, 0, std::max(0, m_table.rowCount() - whole));
    if (m_table.topChanged(top)) {
        syncBars();
        update();
        emit topRowChanged(m_table.top());
    }
}

void QuoteGrid::setCurrentRow(int row)
{
    if (m_table.rowCount() <= 0)
        return;
    row = std::clamp(row, 0, m_table.rowCount() - 1);
    const int whole = wholeRows(m_table, tableArea().height());
    if (row < m_table.top())
        scrollToTop(row);
    else if (row >= m_table.top() + whole)
        scrollToTop(row - whole + 1);
    const bool changed = row != m_table.currentRow();
    m_table.select(row);
    update();
    if (changed)
        emit currentRowChanged(row);
}

void QuoteGrid::paintEvent(QPaintEvent*)
{
    m_table.paintAll();
    QPainter p(this);
    const QImage& image = m_table.image();
    if (!image.isNull())
        p.drawImage(0, 0, image);
    // The corner between the two scroll bars and any strip the image does not cover.
    const QRect covered(QPoint(0, 0), image.size());
    const QRegion rest = QRegion(rect()) - QRegion(covered);
    for (const QRect& r : rest)
        p.fillRect(r, palette().window());
}

void QuoteGrid::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    int column = 0, row = -1;
    if (event->button() == Qt::LeftButton && m_table.cellAt(event->position().toPoint(), &column, &row) && row >= 0 &&
        row < m_table.rowCount())
        setCurrentRow(row);
    event->accept();
}

void QuoteGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    int column = 0, row = -1;
    if (event->button() == Qt::LeftButton && m_table.cellAt(event->position().toPoint(), &column, &row) && row >= 0 &&
        row < m_table.rowCount()) {
        setCurrentRow(row);
        emit rowActivated(row);
    }
    event->accept();
}

void QuoteGrid::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    const int dx = event->angleDelta().x();
    if (dy != 0) {
        const int notches = dy / 120 != 0 ? dy / 120 : (dy > 0 ? 1 : -1);
        scrollToTop(m_table.top() - notches * kWheelRows);
    } else if (dx != 0) {
        m_hbar->setValue(m_hbar->value() + (dx > 0 ? -1 : 1));
    }
    event->accept();
}

void QuoteGrid::keyPressEvent(QKeyEvent* event)
{
    const int whole = wholeRows(m_table, tableArea().height());
    const int current = m_table.currentRow();
    switch (event->key()) {
    case Qt::Key_Up: setCurrentRow(current - 1); break;
    case Qt::Key_Down: setCurrentRow(current + 1); break;
    case Qt::Key_PageUp: setCurrentRow(current - whole); break;
    case Qt::Key_PageDown: setCurrentRow(current + whole); break;
    case Qt::Key_Home: setCurrentRow(0); break;
    case Qt::Key_End: setCurrentRow(m_table.rowCount() - 1); break;
    case Qt::Key_Left: m_hbar->setValue(m_hbar->value() - 1); break;
    case Qt::Key_Right: m_hbar->setValue(m_hbar->value() + 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_table.rowCount() > 0)
            emit rowActivated(current);
        break;
    default:
        // Space and the page keys belong to the function window.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool QuoteGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (m_table.hint().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), m_table.hint(), this);
        return true;
    }
    return QWidget::event(event);
}
