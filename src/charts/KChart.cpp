/*
 * Holds the part of the daily and minute K charts that does not depend on their data. The
 * constructor and resize() set up the visible image that the frame points at. redraw() runs the
 * chart's drawChart() under the m_drawing guard with the slots cleared, and the chart then calls
 * settleCursor() and finishRedraw(). Mouse moves and keys reach the XOR cursor only through
 * placeCursor(), which does nothing until a redraw has laid out the slots. Payloads and stock
 * changes pass through the m_pendingSave deferred write. The painting helpers serve the title row,
 * the read-out column, the sub-pane read-outs and the inventory plots.
 */
#include "charts/KChart.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

using kchart::iround;

KChartBase::KChartBase(QSize size, bool chinaMode)
    : m_chinaMode(chinaMode)
{
    m_frame.showDecision = 1;
    m_frame.showNavigation = 1;
    m_frame.showEnergy = 1;
    m_frame.showBarTrend = 1;
    // The colours must be read before resize(), which fills a new image with the background
    // colour.
    m_colours = ChartColours::current();
    resize(size);
}

void KChartBase::setStock(const STOCK_NAME& stock, bool chinaMode)
{
    // The waiting save is written before chartStock() is replaced, so it still holds the old
    // stock's data.
    flushSave();
    // The mode is compared before it is overwritten so that stockSet() can tell whether it
    // changed.
    const bool modeChanged = chinaMode != m_chinaMode;
    m_chinaMode = chinaMode;
    setDayChartStock(chartStock(), stock, chinaMode);
    stockSet(modeChanged);
}

void KChartBase::setDataSaving(bool on, const QString& workDir)
{
    // A waiting save is flushed while m_saving and m_workDir still hold their old values. It
    // therefore goes to the old folder, and flushSave() writes rather than discards it.
    if (m_pendingSave.pending() && (!on || workDir != m_workDir))
        flushSave();
    if (on && !m_saving)
        m_pendingSave.restart();
    m_saving = on;
    m_workDir = workDir;
}

void KChartBase::flushSave()
{
    // With saving off, a waiting save is dropped instead of written.
    if (m_saving)
        m_pendingSave.flush();
    else
        m_pendingSave.discard();
}

void KChartBase::afterIntake(bool saveNow, bool redrawNow)
{
    // Bars are derived before the save is marked and before the redraw, so both see the derived
    // marks.
    deriveBars();
    if (saveNow && m_saving)
        m_pendingSave.changed();
    if (redrawNow)
        redraw();
}

bool KChartBase::showLoaded(bool loaded)
{
    // The next settleCursor() then puts the cursor back on the bar second from the end.
    m_recentre = true;
    deriveBars();
    redraw();
    return loaded;
}

void KChartBase::resetView()
{
    m_first = 0;
    m_frame.cursorFromEnd = 0;
    m_frame.cursorIndex = 0;
    m_slots.clear();
    m_laidOut = false;
}

// ---- layout --------------------------------------------------------------------------------

void KChartBase::resize(QSize size)
{
    // Negative sizes become an empty size, which leaves a null image. measureFont() then fails.
    if (size.width() < 0 || size.height() < 0)
        size = QSize();
    // The image is reallocated only when the size really changes, so an equal size keeps its
    // pixels.
    if (size != m_visible.size()) {
        m_visible = size.isEmpty() ? QImage() : QImage(size, QImage::Format_RGB32);
        if (!m_visible.isNull())
            m_visible.fill(m_colours.back);
    }
    m_frame.chartCanvas = &m_visible;
    m_frame.staticCanvas = &m_layerB;
    // Cursor moves wait for the next redraw, because the old slots no longer match the image.
    m_laidOut = false;
}

bool KChartBase::measureFont()
{
    if (m_visible.isNull() || m_visible.width() <= 0 || m_visible.height() <= 0)
        return false;
    // The font is chosen by the image height, so it has to be measured again after every resize.
    m_font = chartframe::chartFont(m_visible.height());
    m_metrics = chartframe::measure(m_font);
    return true;
}

void KChartBase::fitLayer(QImage& layer) const
{
    const QSize pane(m_frame.plotWidth, m_frame.pricePaneHeight);
    // A layer is reallocated only when the pane size changed. A new QImage holds uninitialised
    // pixels until it is drawn.
    if (layer.size() != pane)
        layer = QImage(pane, QImage::Format_RGB32);
}

void KChartBase::keepCursorYInPane()
{
    K_CHAR_FRAME_INFO& f = m_frame;
    // An out-of-pane y goes to the middle of the pane above the band. For example, with top 20,
    // height 300 and band 40, y = 20 + 130 = 150.
    if (f.cursorY < f.pricePaneTop || f.cursorY >= f.pricePaneTop + f.pricePaneHeight)
        f.cursorY = f.pricePaneTop + (f.pricePaneHeight - f.bandHeight) / 2;
}

// ---- redraw --------------------------------------------------------------------------------

bool KChartBase::redraw()
{
    // This guard stops a hook inside drawChart() from starting a nested redraw.
    if (m_drawing)
        return false;
    paintNoLongerPending();
    m_drawing = true;
    m_laidOut = false;
    // The freshly drawn image has no cursor line, so no old x may be XORed away.
    m_cursorLineX = -1;
    m_slots.clear();
    const bool drawn = drawChart();
    m_drawing = false;
    return drawn;
}

int KChartBase::settleCursor(int count)
{
    // After setRecentre() or showLoaded(), the cursor goes to the bar second from the end. count
    // must be at least 2, or the clamp bounds below cross.
    if (m_recentre) {
        m_recentre = false;
        m_frame.cursorFromEnd = 2;
        m_frame.cursorIndex = count - 2;
        refocus();
    }
    m_frame.cursorFromEnd = std::clamp(m_frame.cursorFromEnd, 2, count);
    // The cursor keeps its distance from the end but is held within the visible bars. For example,
    // with count 100, m_first 60 and cursorFromEnd 50, the cursor becomes clamp(50, 60, 99) = 60.
    const int cursor = std::clamp(count - m_frame.cursorFromEnd, m_first, count - 1);
    m_frame.cursorIndex = cursor;
    return cursor;
}

void KChartBase::finishRedraw(int cursor, bool fromMouse)
{
    // redrawn forces the read-out to repaint even for a mouse move on the same bar. cursorFresh
    // stops placeCursor() from XORing a line that the new image does not have.
    m_frame.redrawn = 1;
    m_frame.cursorFresh = 1;
    // placeCursor() returns early unless m_laidOut is set, so the flag is set first.
    m_laidOut = true;
    placeCursor(cursor, fromMouse, true);
}

// ---- cursor and keys -------------------------------------------------------------------------

void KChartBase::xorCursor(int x)
{
    if (m_frame.subPaneHeight <= 0)
        return;
    // XOR lets a second draw at the same x erase the line. The line spans only the sub-panes, and
    // nothing is drawn when there are none.
    chartframe::xorLine(m_visible, x, m_frame.subPaneTop, x, m_frame.subPaneTop + m_frame.subPaneHeight - 1);
}

void KChartBase::placeCursor(int index, bool fromMouse, bool drawReadout)
{
    const int count = barCount();
    // Nothing happens before a layout, or for a bar outside the visible slots.
    if (!m_laidOut || index < m_first || index >= count || index - m_first >= int(m_slots.size()))
        return;
    const int x = m_pixels.centre[std::size_t(index - m_first)];
    // The previous line is erased by XORing it again, unless the image was just redrawn.
    if (!m_frame.cursorFresh && m_cursorLineX >= 0)
        xorCursor(m_cursorLineX);
    xorCursor(x);
    m_cursorLineX = x;
    const bool changed = index != m_frame.cursorIndex;
    m_frame.cursorIndex = index;
    m_frame.cursorFromEnd = count - index;
    m_frame.cursorFresh = 0;
    // The read-out is repainted for a new bar, a key move, or the first placement after a redraw,
    // not for each mouse pixel on the same bar.
    if (drawReadout && (changed || !fromMouse || m_frame.redrawn))
        showReadout();
    m_frame.redrawn = 0;
}

void KChartBase::moveCursor(int index, bool fromMouse)
{
    if (m_drawing)
        return;
    // std::max keeps the upper bound at least m_first, so the clamp stays defined when m_first is
    // at or past the last bar.
    placeCursor(std::clamp(index, m_first, std::max(m_first, barCount() - 1)), fromMouse, true);
}

void KChartBase::mouseMove(int x, int y)
{
    if (!m_followMouse || m_drawing || !m_laidOut)
        return;
    const int k = chartframe::hitTest(m_slots, x);
    // hitTest() gives -1 outside every slot, and the cursor then stays put.
    if (k < 0)
        return;
    placeCursor(m_first + k, true, true);
    if (x >= m_frame.plotLeft && x < m_frame.plotRight)
        m_frame.cursorX = x;
    const int bandLimit = m_frame.bandHeight > 0 ? m_frame.bandTop : m_frame.pricePaneTop + m_frame.pricePaneHeight;
    // The cursor price line's y follows the mouse only inside the price pane above the band.
    // savedCursorY keeps the same value.
    if (y >= m_frame.pricePaneTop && y < bandLimit) {
        m_frame.cursorY = y;
        m_frame.savedCursorY = y;
    }
}

void KChartBase::click()
{
    const bool wasOn = m_followMouse;
    m_followMouse = !m_followMouse;
    // followStopped() runs only when following is switched off, not when it is switched on.
    if (wasOn)
        followStopped();
}

ChartSurface::KeyResult KChartBase::keyDown(int key)
{
    KeyResult r;
    const int count = barCount();
    // Any key stops mouse following, even a key that is not handled.
    m_followMouse = false;
    if (count < 2 || !m_laidOut)
        return r;
    const bool priceLineKey = key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus || key == Qt::Key_Underscore;
    if (priceLineKey && !m_priceLineKeys)
        return r;
    r.handled = true;
    const int cursor = std::clamp(m_frame.cursorIndex, m_first, count - 1);
    bool zoom = false;
    switch (key) {
    case Qt::Key_Space:
        spaceKey();
        break;
    case Qt::Key_Left:
        if (cursor > m_first) {
            moveCursor(cursor - 1, false);
        } else if (m_first > 0) {
            // At the first visible bar, the view scrolls back 10 bars and the cursor moves one bar
            // older. For example, m_first 25 gives showFrom(15) and cursor 24.
            showFrom(std::max(0, m_first - 10));
            m_frame.cursorIndex = std::max(0, cursor - 1);
            m_frame.cursorFromEnd = count - m_frame.cursorIndex;
            refocus();
            redraw();
        } else {
            // Already at bar 0, the chart may ask the server for older bars.
            olderBarsWanted(r);
        }
        break;
    case Qt::Key_Right:
        moveCursor(std::min(cursor + 1, count - 1), false);
        break;
    case Qt::Key_Up:
        zoom = true;
        // Up shows fewer bars by moving the first bar 10 later, always keeping at least 15
        // visible. For example, count 100 and m_first 80 give min(90, 85) = 85.
        if (m_first < count - 15) {
            showFrom(std::min(m_first + 10, count - 15));
            if (m_frame.cursorIndex < m_first) {
                // A cursor left before the new first bar moves onto it, but never past the bar
                // second from the end.
                m_frame.cursorIndex = std::min(m_first, count - 2);
                m_frame.cursorFromEnd = count - m_frame.cursorIndex;
            }
        }
        refocus();
        redraw();
        break;
    case Qt::Key_Down:
        zoom = true;
        showFrom(std::max(0, m_first - 10));
        refocus();
        redraw();
        break;
    case Qt::Key_Home:
        moveCursor(m_first, false);
        break;
    case Qt::Key_End:
        // End goes to the bar second from the end, the same bar that recentring chooses.
        moveCursor(std::max(0, count - 2), false);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // The cursor price line moves one pixel up, never above the pane top.
        m_frame.cursorY = std::max(m_frame.pricePaneTop, m_frame.cursorY - 1);
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: {
        // It moves one pixel down, never below the band top, or below the pane bottom when there
        // is no band.
        const int limit = (m_frame.bandHeight > 0 ? m_frame.bandTop : m_frame.pricePaneTop + m_frame.pricePaneHeight) - 1;
        m_frame.cursorY = std::min(limit, m_frame.cursorY + 1);
        break;
    }
    default:
        r.handled = false;
        // An unhandled key returns before cursorKeyDone().
        return r;
    }
    // Zoom keys already redrew, so they skip moving the mouse pointer.
    if (!zoom)
        cursorKeyDone(r);
    return r;
}

// ---- drawing helpers -------------------------------------------------------------------------

void KChartBase::paintTitleRow(QPainter& p, int top, std::span<const readout::ReadoutItem> items) const
{
    // The ground spans the whole width from `top` to the price pane's top. Items are separated by
    // the width of two spaces.
    p.fillRect(0, top, p.device()->width(), m_frame.top - top, m_colours.titleBack);
    p.setFont(m_font);
    const QFontMetrics fm(m_font);
    const int gap = fm.horizontalAdvance(QStringLiteral("  "));
    int x = 2;
    for (const readout::ReadoutItem& item : items) {
        p.setPen(item.colour);
        p.drawText(x, top + 1 + fm.ascent(), item.text);
        x += fm.horizontalAdvance(item.text) + gap;
    }
}

void KChartBase::paintInfoColumn(QPainter& p, std::span<const readout::ReadoutItem> rows, bool wrap) const
{
    const K_CHAR_FRAME_INFO& f = m_frame;
    // The column lies right of the plot and is as tall as the price pane.
    const QRect column(f.plotRight, f.top, p.device()->width() - f.plotRight, f.pricePaneHeight);
    p.fillRect(column, m_colours.textBack);
    p.setPen(m_colours.infoSeparator);
    p.drawLine(column.left(), column.top(), column.left(), column.bottom());
    p.setFont(m_font);
    const QFontMetrics fm(m_font);
    // The clip stays set on the painter after the call returns.
    p.setClipRect(column);
    int y = f.top + 2;
    for (const readout::ReadoutItem& row : rows) {
        p.setPen(row.colour);
        if (!wrap) {
            // Without wrapping, rows stop at the first row that would cross the column bottom.
            if (y + f.rowHeight > column.bottom() + 1)
                break;
            p.drawText(column.left() + 3, y + fm.ascent(), row.text);
            y += f.rowHeight;
            continue;
        }
        // Long texts wrap onto the next rows of the column.
        QString text = row.text;
        while (!text.isEmpty() && y + f.rowHeight <= column.bottom() + 1) {
            int fit = text.size();
            // The text is shortened one character at a time until it fits the column less 5
            // pixels. At least one character is always drawn, so the loop always advances.
            while (fit > 1 && fm.horizontalAdvance(text.left(fit)) > column.width() - 5)
                --fit;
            p.drawText(column.left() + 3, y + fm.ascent(), text.left(fit));
            text = text.mid(fit);
            y += f.rowHeight;
        }
    }
}

void KChartBase::paintPaneReadouts(QPainter& p, std::span<const kchart::ReadoutPane> panes, bool separator) const
{
    const K_CHAR_FRAME_INFO& f = m_frame;
    p.setFont(m_font);
    const QFontMetrics fm(m_font);
    const int x = f.plotRight;
    const int w = p.device()->width() - x;
    int unit = 0;
    for (const kchart::ReadoutPane& pane : panes) {
        // Units are counted across the panes so the alternating grounds continue. For example,
        // after a 2-unit pane, the next pane starts on an even ground.
        const int top = f.subPaneTop + unit * f.unitHeight;
        for (int u = 0; u < pane.units; ++u)
            p.fillRect(x, top + u * f.unitHeight, w, f.unitHeight,
                       ((unit + u) % 2 == 0) ? m_colours.readoutGroundEven : m_colours.readoutGroundOdd);
        p.setPen(m_colours.readoutText);
        if (separator)
            p.drawLine(x, top, x, top + pane.units * f.unitHeight - 1);
        for (std::size_t r = 0; r < pane.rows.size(); ++r) {
            // With rowPerUnit, row r sits in unit r and must fit that unit. Otherwise rows stack
            // by row height down to the pane bottom.
            const int y = pane.rowPerUnit ? top + int(r) * f.unitHeight : top + int(r) * f.rowHeight;
            const int limit = pane.rowPerUnit ? top + (int(r) + 1) * f.unitHeight : top + pane.units * f.unitHeight;
            if (y + fm.height() > limit)
                break;
            p.drawText(x + 3, y + 1 + fm.ascent(), pane.rows[r]);
        }
        unit += pane.units;
    }
}

SeriesPlotArgs KChartBase::plotArgs(int height, int unit, int count, int first) const
{
    SeriesPlotArgs a;
    a.height = height;
    a.unitHeight = m_frame.unitHeight;
    a.unitIndex = unit;
    a.count = count;
    a.first = first;
    // The pointer refers to a member, so the arguments stay valid only while the chart lives.
    a.pixels = &m_pixels;
    return a;
}

void KChartBase::plotInventory(QImage& visible, const kchart::InventoryPlot& in) const
{
    // Modes outside 0..4 draw nothing. Mode 2 draws the line over the bars, and mode 4 draws the
    // energy lines over the bars.
    const bool directionBars = in.mode == 0 || in.mode == 2 || in.mode == 4;
    const bool directionLine = in.mode == 1 || in.mode == 2;
    const bool energyLines = in.mode == 3 || in.mode == 4;
    bool drawn = false;
    if (directionBars) {
        SeriesPlotArgs a = in.base;
        a.positive = {m_colours.inventoryUp};
        a.other = {m_colours.inventoryDown};
        a.series = {in.direction};
        a.range = in.directionRange;
        // The carries are indexed 0, 1 and 2 for the bars, the line and the lines, matching
        // InventoryPlot's order.
        a.carry = in.carries[0];
        plotSeries(visible, m_frame, m_slots, a);
        drawn = true;
    }
    if (directionLine) {
        SeriesPlotArgs a = in.base;
        a.drawOver = drawn;
        a.bars = false;
        a.colourByChange = true;
        a.positive = {m_colours.inventoryLineUp};
        a.other = {m_colours.inventoryLineDown};
        a.series = {in.direction};
        a.range = in.directionRange;
        a.carry = in.carries[1];
        plotSeries(visible, m_frame, m_slots, a);
        drawn = true;
    }
    if (energyLines) {
        SeriesPlotArgs a = in.base;
        a.drawOver = drawn;
        a.bars = false;
        a.bottomBase = true;
        a.positive = in.lineColours;
        a.other = a.positive;
        a.series = in.lines;
        a.range = in.linesRange;
        a.carry = in.carries[2];
        plotSeries(visible, m_frame, m_slots, a);
    }
}

namespace {

// The directory entry of a chart's stock with the decimals of the chart's data.
STOCK_NAME entryWithDecimals(const DayChartStock& stock)
{
    STOCK_NAME e = stock.entry;
    // Decimals are clamped to 0..10 before being narrowed to a byte.
    e.decimals = std::uint8_t(std::clamp(stock.decimals, 0, 10));
    return e;
}

}  // namespace

QString KChartBase::cursorPriceLabel() const
{
    if (!m_laidOut)
        return {};
    // The price is read back from the last redraw's scale at the cursor y.
    return chartframe::cursorPriceText(m_scale.price(m_frame.cursorY), entryWithDecimals(shownStock()), m_chinaMode);
}

void KChartBase::drawCursorPriceLine(QImage& a) const
{
    const K_CHAR_FRAME_INFO& f = m_frame;
    const int k = f.cursorIndex - m_first;
    if (k < 0 || k >= int(m_slots.size()))
        return;
    // Coordinates are shifted to the layer, whose origin is the price pane's top left.
    const int cx = iround(m_slots[std::size_t(k)].centre) - f.plotLeft;
    const int y = f.cursorY - f.pricePaneTop;
    chartframe::xorLine(a, cx, 0, cx, a.height() - 1);
    // The column line is drawn whatever the y. The row and the label are drawn only when y lies
    // inside the layer.
    if (y < 0 || y >= a.height())
        return;
    chartframe::xorLine(a, 0, y, a.width() - 1, y);

    const QString text = cursorPriceLabel();
    QPainter p(&a);
    p.setFont(m_font);
    const QFontMetrics fm(m_font);
    const int w = fm.horizontalAdvance(text) + 4;
    const int h = fm.height();
    int x = a.width();
    // When the layer has the plot width from fitLayer(), this always holds, so the box ends at the
    // layer's right edge.
    if (x + w > f.plotWidth)
        x -= w;
    int top = y;
    const int band = f.bandHeight > 0 ? f.bandTop - f.pricePaneTop : a.height();
    // The box flips above the line when it would cross the band top.
    if (top + h > band)
        top -= h;
    const QRect box(x, top, w, h);
    p.fillRect(box, m_colours.cursorPriceBack);
    p.setPen(m_colours.cursorPriceText);
    p.drawText(box, Qt::AlignCenter, text);
}


int KChartBase::hintBar(int x, int y) const
{
    const K_CHAR_FRAME_INFO& f = m_frame;
    // Returns -1 during a redraw, before a layout, or outside the price pane.
    if (!m_laidOut || m_drawing || x < f.plotLeft || x >= f.plotRight || y < f.pricePaneTop ||
        y >= f.pricePaneTop + f.pricePaneHeight)
        return -1;
    const int k = chartframe::hitTest(m_slots, x);
    const int index = k < 0 ? -1 : m_first + k;
    return index >= 0 && index < barCount() ? index : -1;
}

bool KChartBase::onPriceLine(int y, double price) const
{
    // The negated tests also reject NaN prices and scales.
    if (!(price > 0) || !(m_scale.pixelsPerPrice > 0))
        return false;
    // For example, a price mapping to y 120.4 rounds to 120, so any y from 117 to 123 matches.
    return std::abs(iround(m_scale.y(price)) - y) <= 3;
}
