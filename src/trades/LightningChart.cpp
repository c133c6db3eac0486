// The lightning chart: the view half of C_TRANSACTION_LIST (layout, range, drawing,
// read-out, cursor, keys and mouse).

#include "trades/Ap_transaction.h"

#include "charts/ChartFrame.h"
#include "foundation/CodePage.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace trades {

namespace {

const QColor kBackground(20, 0, 20);
const QColor kLime(0, 255, 0);
const QColor kSilver(192, 192, 192);
const QColor kGray(128, 128, 128);

// lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundi(double v)
{
    return int(std::lround(v));
}

// A rectangle from its edges (right and bottom inclusive, as drawn).
QRect edges(int l, int t, int r, int b)
{
    // setCoords makes right and bottom inclusive. The max calls turn a reversed edge into a
    // rectangle one pixel wide or tall instead of a negative one.
    QRect q;
    q.setCoords(l, t, std::max(l, r), std::max(t, b));
    return q;
}

}  // namespace

// The limit prices are tested first, and only when they are positive. A price exactly at the
// reference is gray.
QColor C_TRANSACTION_LIST::priceColour(double price) const
{
    if (m_limitUp > 0 && price >= m_limitUp)
        return Qt::yellow;
    if (m_limitDown > 0 && price <= m_limitDown)
        return kLime;
    if (price > m_reference)
        return Qt::red;
    if (price < m_reference)
        return kLime;
    return kGray;
}

// The image is kept at least 1x1 and reallocated only when its size changes. The redraw does not
// keep the range, so it is placed again around the cursor.
void C_TRANSACTION_LIST::resize(QSize size)
{
    const QSize s(std::max(1, size.width()), std::max(1, size.height()));
    if (m_image.size() != s)
        m_image = QImage(s, QImage::Format_RGB32);
    layout();
    redraw(false);
}

void C_TRANSACTION_LIST::setShowMode(int mode)
{
    // Wraps negative modes as well: -1 becomes 3.
    m_showMode = ((mode % 4) + 4) % 4;
    layout();
    redraw(true);
}

void C_TRANSACTION_LIST::setDensityHundredths(int d)
{
    // The value stays within 1..500.
    m_densityD = std::clamp(d, 1, 500);
}

// Derives the fonts, the row height and the split of the width between the chart and the two grids
// from the image size and show mode. It then blanks the image, so a redraw has to follow.
void C_TRANSACTION_LIST::layout()
{
    const int W = m_image.width(), H = m_image.height();
    const ProgramFont pf = CodePage::programFont(m_china);
    QStringList families = pf.families;
    families.insert(families.isEmpty() ? 0 : 1, QStringLiteral("DejaVu Sans Mono"));
    m_font = QFont();
    m_font.setFamilies(families);
    // The point size grows with the height: a height of 600 gives 13 points.
    m_font.setPointSize(H / 120 + 8);
    m_rowHeight = QFontMetrics(m_font).boundingRect(QLatin1Char('A')).height() + 1;
    m_rowHeight = std::max(m_rowHeight, QFontMetrics(m_font).height() + 1);
    m_labelFont = chartframe::labelFont(7, false);
    double c = 0.4, g = 0.2;
    // The modes split the width between the chart and the trades grid as 40/20, 70/30, 60/0 and
    // 100/0 percent; the transaction grid takes what is left. Example: width 1000 in mode 0 gives
    // a chart 400 wide, the trades grid at x 403 width 200, and the transaction grid at x 603
    // width 397.
    switch (m_showMode) {
    case 1: c = 0.7, g = 0.3; break;
    case 2: c = 0.6, g = 0.0; break;
    case 3: c = 1.0, g = 0.0; break;
    default: break;
    }
    const int h = m_rowHeight;
    const int chartW = roundi(W * c);
    m_chartRect = QRect(0, 2 * h, chartW, std::max(0, H - 2 * h));
    const int gw = roundi(W * g);
    m_tradesGridRect = QRect(chartW + 3, 0, gw, H);
    if (m_showMode == 2)
        m_transGridRect = QRect(chartW + 3, 0, std::min(roundi(W * 0.4), std::max(0, W - chartW - 3)), H);
    else
        m_transGridRect = QRect(chartW + 3 + gw, 0, std::max(0, W - chartW - gw - 3), H);
    // One entry per chart pixel column, -1 meaning no trade there. redraw fills it for hit tests.
    m_xTable.assign(std::size_t(std::max(0, chartW)), -1);
    m_image.fill(kBackground);
    // The price pane's width gives the fitting count before anything is drawn.
    const QFontMetrics lm(m_labelFont);
    // An estimate of the fitting count before m_r2 exists: the chart width less its border, one
    // price label width and two pixels.
    const int lw = lm.horizontalAdvance(QStringLiteral("0000.00"));
    const int r1w = std::max(0, (chartW - 2) - lw - 1 - 1);
    m_fit = std::max(1, roundi(r1w / density()));
}

// Works out n, the number of trades that fit the width of m_r2 at the current density, and sets
// m_first and m_last around the cursor. The cursor is the selected row or, without one, the last
// trade received.
void C_TRANSACTION_LIST::placeRange(bool keepRange)
{
    const int n = std::max(1, roundi(m_r2.width() / density()));
    const int previousLast = m_last;
    m_fit = n;
    const int cursor = m_selected >= 0 ? m_selected : std::max(0, m_lastReceived);
    if (!keepRange) {
        // While the previous window ended before slot n, the cursor goes to the right edge.
        // Otherwise it keeps its fraction of the window: with n = 200, a ratio of 0.5 and the
        // cursor at 1000, the window starts at 900.
        if (previousLast + 1 < n)
            m_first = cursor - n + 1;
        else
            m_first = cursor - roundi(n * m_cursorRatio);
    }
    m_first = std::max(0, m_first);
    m_last = std::min(m_first + n - 1, slotCount() - 1);
    // Stored after clamping, so the next placement keeps the cursor at the fraction it really has
    // now.
    m_cursorRatio = double(cursor - m_first) / n;
}

// Repaints the whole chart area in numbered steps: panes, range, grids, time axis, price line with
// volume bars, extreme labels, position marks, and finally the read-out and cursor.
void C_TRANSACTION_LIST::redraw(bool keepRange)
{
    if (m_image.isNull())
        return;
    if (!m_loaded) {
        QPainter p(&m_image);
        p.fillRect(m_image.rect(), kBackground);
        return;
    }
    QPainter p(&m_image);
    p.fillRect(m_image.rect(), kBackground);
    const QFontMetrics lm(m_labelFont);
    p.setFont(m_labelFont);
    const int th = lm.height();
    QString limitText = QString::number(m_limitUp > 0 ? m_limitUp : m_reference, 'f', m_decimals);
    const int lw = std::max(lm.horizontalAdvance(QStringLiteral("0000.00")), lm.horizontalAdvance(limitText));
    const QRect& A = m_chartRect;
    // A chart too small to draw also clears the x table, so mouse lookups then find no trade.
    if (A.width() < 8 || A.height() < 3 * th) {
        std::fill(m_xTable.begin(), m_xTable.end(), -1);
        return;
    }
    p.fillRect(A, QColor(10, 10, 10));
    p.setPen(QColor(80, 80, 80));
    p.drawRect(A.adjusted(0, 0, -1, -1));
    // m_r1 is the plot inside the border, leaving the price labels on the right and the time row
    // below. m_r2 is the price pane, starting half a label height down and leaving the lower 40%
    // of m_r1. m_r3 is the volume pane, one label height below m_r2.
    m_r1 = edges(A.left() + 1, A.top() + 1, A.right() - lw - 1, A.bottom() - th - 1);
    p.fillRect(m_r1, QColor(20, 20, 20));
    m_r2 = edges(m_r1.left(), m_r1.top() + th / 2, m_r1.right(), m_r1.bottom() - roundi(0.4 * m_r1.height()));
    m_r3 = edges(m_r1.left(), m_r2.bottom() + th, m_r1.right(), m_r1.bottom());
    p.fillRect(QRect(A.width() + 1, 0, 3, m_image.height()), QColor(200, 200, 200));

    // Must run after m_r2 is set, because the fitting count comes from its width.
    placeRange(keepRange);
    std::fill(m_xTable.begin(), m_xTable.end(), -1);
    for (TradeAction& a : m_actions)
        a.markX = -1;
    // The repaint has wiped the XOR cursor line, so no old line is left to erase.
    m_cursor = -1;

    // 4. extremes of the shown trades.
    std::int64_t hi = 0, lo = 0;
    double maxVol = 0;
    for (int i = m_first; i <= m_last; ++i) {
        if (!isLoadedSlot(i))
            continue;
        const std::int64_t u = m_units[std::size_t(i)];
        // Only positive prices set the extremes, while volume counts for every loaded slot.
        if (u > 0) {
            hi = hi == 0 ? u : std::max(hi, u);
            lo = lo == 0 ? u : std::min(lo, u);
        }
        maxVol = std::max(maxVol, m_trades[std::size_t(i)].volume);
    }
    m_hiUnits = hi;
    m_loUnits = lo;
    // With no positive price in range, drawing stops after the panes, and drawReadout would also
    // return because m_hiUnits is 0.
    if (hi == 0 || lo == 0)
        return;
    const double sc = double(m_scale);
    // With hi == lo the scale is 0, and every price sits on the top line of m_r2.
    m_pxPerUnit = hi > lo ? double(m_r2.height()) / double(hi - lo) : 0.0;
    const double volPerPx = m_r3.height() > 0 ? maxVol / m_r3.height() : 0.0;
    auto yOf = [&](std::int64_t u) { return m_r2.top() + roundi(double(hi - u) * m_pxPerUnit); };
    const double dens = density();

    // 5. price grid.
    {
        QPen dotted(QColor(60, 60, 60));
        dotted.setStyle(Qt::DotLine);
        int lastLabelY = INT_MIN;
        QString lastText;
        const double unitsPerPx = m_pxPerUnit > 0 ? 1.0 / m_pxPerUnit : 0.0;
        // The loop subtracts skip and then one more each step, so the labels come about one label
        // height apart. Example: a 12 px label at 0.5 px per unit gives 24 units per label and a
        // skip of 23. With a zero scale the skip is 0, and all prices share one y.
        const std::int64_t skip = std::max<std::int64_t>(0, std::llround(th * unitsPerPx) - 1);
        for (std::int64_t u = hi; u >= lo; --u) {
            const int y = yOf(u);
            if (lastLabelY != INT_MIN && y - lastLabelY < th)
                continue;
            const QString text = QString::number(double(u) / sc, 'f', m_decimals);
            // When consecutive units print alike at the shown decimals, only the first of them is
            // labelled.
            if (text != lastText) {
                // No dotted line at the reference, since step 6 draws its own line there.
                if (u != m_referenceUnits) {
                    p.setPen(dotted);
                    p.drawLine(m_r2.left(), y, m_r2.right(), y);
                }
                p.setPen(kSilver);
                p.drawText(m_r2.right() + 2, y - th / 2 + lm.ascent(), text);
                lastText = text;
                lastLabelY = y;
            }
            u -= skip;
        }
    }
    // 6. reference line.
    if (m_referenceUnits >= lo && m_referenceUnits <= hi) {
        QPen pen(QColor(120, 120, 120));
        pen.setStyle(Qt::DashDotDotLine);
        p.setPen(pen);
        const int y = yOf(m_referenceUnits);
        p.drawLine(m_r2.left(), y, m_r2.right(), y);
    }
    // 7. volume grid.
    if (volPerPx > 0) {
        QPen dotted(QColor(60, 60, 60));
        dotted.setStyle(Qt::DotLine);
        int lastY = INT_MIN;
        QString lastText;
        for (int row = 0; row <= m_r3.height(); ++row) {
            // Above 1000 the volume label is rounded down to hundreds: 12345 shows as 12300.
            double v = std::round(maxVol - row * volPerPx);
            if (v > 1000)
                v = std::floor(v / 100) * 100;
            const QString text = QString::asprintf("%.0f", v);
            const int y = m_r3.top() + row;
            if (text == lastText || (lastY != INT_MIN && y - lastY < th - 3))
                continue;
            p.setPen(dotted);
            p.drawLine(m_r3.left(), y, m_r3.right(), y);
            p.setPen(kGray);
            p.drawText(m_r3.right() + 2, y - th / 2 + lm.ascent(), text);
            lastText = text;
            lastY = y;
        }
    }
    // 8. time axis.
    {
        int nextLabelX = INT_MIN;
        int lastHour = -1, lastMinute = -1;
        bool silver = false;
        const int labelW = lm.horizontalAdvance(QStringLiteral("00:00.00")) + 5;
        for (int i = m_first; i <= m_last; ++i) {
            if (!isLoadedSlot(i))
                continue;
            const int x = m_r2.left() + int((i - m_first) * dens);
            // Time labels are kept at least one label width apart. The first slot shown always
            // gets one.
            if (i != m_first && x < nextLabelX)
                continue;
            // The hour is dropped while it stays the same, and the minute too while both stay the
            // same. Example: 09:30:05 shows "09:30.05", 09:30:40 shows ".40", and 09:31:02 shows
            // "31.02".
            const int sec = int(((std::int64_t(m_trades[std::size_t(i)].time) % 86400) + 86400) % 86400);
            const int hh = sec / 3600, mm = sec / 60 % 60, ss = sec % 60;
            QString label;
            if (hh != lastHour)
                label += QString::asprintf("%02d:", hh);
            if (mm != lastMinute || hh != lastHour)
                label += QString::asprintf("%02d", mm);
            label += QString::asprintf(".%02d", ss);
            lastHour = hh;
            lastMinute = mm;
            p.setPen(QColor(60, 60, 60));
            p.drawLine(x, m_r1.top(), x, m_r1.bottom() + 2);
            p.setPen(silver ? kSilver : kGray);
            silver = !silver;
            p.drawText(x + 1, m_r1.bottom() + lm.ascent(), label);
            nextLabelX = x + labelW;
        }
    }
    // 9. price line and volume bars, one column per x.
    {
        // Trades that land on the same x make one column: a vertical line from their lowest to
        // their highest y, joined from the last y of the previous column to the first y of this
        // one. The pen colour comes from the column's last trade and the bar from its largest
        // volume.
        int colX = INT_MIN, colMin = 0, colMax = 0, colFirstY = 0, colLastY = 0;
        double colVol = 0;
        QColor colPen;
        int prevX = INT_MIN, prevY = 0;
        auto flush = [&] {
            if (colX == INT_MIN)
                return;
            p.setPen(colPen);
            // The first column has no previous column, so it gets no joining line.
            if (prevX != INT_MIN)
                p.drawLine(prevX, prevY, colX, colFirstY);
            if (colMax != colMin)
                p.drawLine(colX, colMin, colX, colMax);
            else
                p.drawPoint(colX, colMin);
            if (volPerPx > 0 && colVol > 0) {
                p.setPen(Qt::yellow);
                p.drawLine(colX, m_r3.bottom(), colX, m_r3.top() + roundi((maxVol - colVol) / volPerPx));
            }
            prevX = colX;
            prevY = colLastY;
        };
        for (int i = m_first; i <= m_last; ++i) {
            if (!isLoadedSlot(i) || m_units[std::size_t(i)] <= 0)
                continue;
            const TradeRecord& r = m_trades[std::size_t(i)];
            const int x = m_r2.left() + int((i - m_first) * dens);
            const int y = yOf(m_units[std::size_t(i)]);
            if (x != colX) {
                flush();
                colX = x;
                colMin = colMax = colFirstY = y;
                colVol = 0;
                // Only the first trade of each column goes into the x table, indexed from the
                // chart's left edge.
                const int tx = x - m_chartRect.left();
                if (tx >= 0 && tx < int(m_xTable.size()))
                    m_xTable[std::size_t(tx)] = i;
            }
            colMin = std::min(colMin, y);
            colMax = std::max(colMax, y);
            colLastY = y;
            colVol = std::max(colVol, r.volume);
            colPen = m_units[std::size_t(i)] > m_referenceUnits ? Qt::red : m_units[std::size_t(i)] < m_referenceUnits ? kLime : kGray;
        }
        flush();
    }
    // 10. highest and lowest labels.
    {
        // The loop keeps the last slot at each extreme, so with repeats the label sits at the
        // latest one.
        int hiAt = -1, loAt = -1;
        for (int i = m_first; i <= m_last; ++i) {
            if (!isLoadedSlot(i))
                continue;
            if (m_units[std::size_t(i)] == hi)
                hiAt = i;
            if (m_units[std::size_t(i)] == lo)
                loAt = i;
        }
        p.setPen(Qt::white);
        auto label = [&](int i, int yOff) {
            if (i < 0)
                return;
            const QString t = QString::number(double(m_units[std::size_t(i)]) / sc, 'f', m_decimals);
            int x = m_r2.left() + int((i - m_first) * dens);
            // Moved left so the text ends inside m_r2.
            x = std::min(x, m_r2.right() - lm.horizontalAdvance(t));
            p.drawText(x, yOf(m_units[std::size_t(i)]) + yOff + lm.ascent(), t);
        };
        // Puts the high label above its price point and the low label just below its own.
        label(hiAt, -roundi(0.7 * th) - lm.ascent() + lm.ascent() / 2);
        label(loAt, 0);
    }
    // 11. position marks.
    {
        p.setRenderHint(QPainter::Antialiasing, false);
        // Starts from the slot before the window, so a position carried into view gets no mark at
        // the left edge.
        int prevPos = m_first > 0 && isLoadedSlot(m_first - 1) ? m_trades[std::size_t(m_first - 1)].position : 0;
        // Needs m_actions sorted by tradeIndex for lower_bound. It returns the last action row of
        // the trade, or -1 when there is none.
        auto actionRowOf = [&](int trade) {
            auto it = std::lower_bound(m_actions.begin(), m_actions.end(), trade,
                                       [](const TradeAction& a, int t) { return a.tradeIndex < t; });
            int row = -1;
            for (; it != m_actions.end() && it->tradeIndex == trade; ++it)
                row = int(it - m_actions.begin());
            return row;
        };
        for (int i = m_first; i <= m_last; ++i) {
            if (!isLoadedSlot(i))
                continue;
            const int pos = m_trades[std::size_t(i)].position;
            if (pos == prevPos)
                continue;
            prevPos = pos;
            const int x = m_r2.left() + int((i - m_first) * dens);
            const int y = yOf(m_units[std::size_t(i)]);
            // A long mark is an upward triangle 10 to 21 px below the price. A short mark is a
            // downward triangle above the price, pushed down to stay inside m_r2. Flat is a circle
            // below the price.
            if (pos == Long) {
                p.setPen(QColor(128, 0, 128));
                p.setBrush(QColor(255, 0, 255));
                p.drawPolygon(QPolygon({QPoint(x, y + 10), QPoint(x - 5, y + 21), QPoint(x + 5, y + 21)}));
            } else if (pos == Short) {
                int apex = y - 10;
                if (apex - 11 < m_r2.top())
                    apex = m_r2.top() + 11;
                p.setPen(QColor(0, 128, 128));
                p.setBrush(QColor(0, 255, 255));
                p.drawPolygon(QPolygon({QPoint(x, apex), QPoint(x - 5, apex - 11), QPoint(x + 5, apex - 11)}));
            } else {
                p.setPen(Qt::white);
                p.setBrush(kGray);
                p.drawEllipse(QRect(x - 5, y + 10 - 5, 11, 11));
            }
            p.setBrush(Qt::NoBrush);
            const int row = actionRowOf(i);
            // mouse uses the stored x to find the action under the pointer.
            if (row >= 0)
                m_actions[std::size_t(row)].markX = x;
        }
    }
    // The painter is ended here because drawReadout opens its own on the same image.
    p.end();
    // 12. read-out and cursor.
    drawReadout();
}

// Clears the two text rows above the chart and rewrites them. Row 0 holds the title, the last
// received trade (or, without one, the last filled slot), its change from the reference and the
// total text. Row 1 gets the recent text below the total, then the selected trade from the left
// edge, with its change from the slot before it.
void C_TRANSACTION_LIST::drawReadout()
{
    if (m_image.isNull() || !m_loaded || m_hiUnits == 0)
        return;
    QPainter p(&m_image);
    p.setFont(m_font);
    const QFontMetrics fm(m_font);
    const int h = m_rowHeight;
    p.fillRect(QRect(0, 0, m_chartRect.width(), 2 * h), kBackground);
    int x = 2;
    auto put = [&](const QString& t, const QColor& c, int row) {
        p.setPen(c);
        p.drawText(x, row * h + fm.ascent(), t);
        x += fm.horizontalAdvance(t);
    };
    put(displayText("閃電圖", "闪电图"), Qt::yellow, 0);
    x += fm.horizontalAdvance(QLatin1Char('A'));
    const int last = m_lastReceived >= 0 && isLoadedSlot(m_lastReceived) ? m_lastReceived : lastFilledSlot();
    if (last >= 0) {
        const TradeRecord& r = m_trades[std::size_t(last)];
        put(QString::fromUtf8(r.timeText), Qt::white, 0);
        x += fm.horizontalAdvance(QLatin1Char(' '));
        put(QString::number(r.price, 'f', m_decimals), priceColour(r.price), 0);
        // Rounding to whole units removes floating leftovers, so an unchanged price gives exactly
        // 0 and shows no arrow.
        const double ch = std::round((r.price - m_reference) * double(m_scale)) / double(m_scale);
        if (ch != 0)
            put((ch > 0 ? QStringLiteral("▲") : QStringLiteral("▼")) + QString::number(std::fabs(ch), 'f', m_decimals), priceColour(r.price), 0);
        x += fm.horizontalAdvance(QLatin1Char(' '));
        put(QString::asprintf("%.0f", r.volume), Qt::yellow, 0);
        x += fm.horizontalAdvance(QLatin1Char(' '));
        put(QString::asprintf("%.0f", r.cumulative), Qt::yellow, 0);
        x += fm.horizontalAdvance(QStringLiteral("  "));
        const int rx = x;
        put(m_totalText, Qt::white, 0);
        x = rx;
        put(m_recentText, Qt::white, 1);
    }
    if (isLoadedSlot(m_selected)) {
        const TradeRecord& r = m_trades[std::size_t(m_selected)];
        x = 2;
        put(QString::fromUtf8(r.dateTimeText), Qt::white, 1);
        x += fm.horizontalAdvance(QLatin1Char(' '));
        put(QString::number(r.price, 'f', m_decimals), priceColour(r.price), 1);
        const double prev = m_selected > 0 && isLoadedSlot(m_selected - 1) ? m_trades[std::size_t(m_selected - 1)].price : m_reference;
        const double ch = std::round((r.price - prev) * double(m_scale)) / double(m_scale);
        x += fm.horizontalAdvance(QLatin1Char(' '));
        put(QString::asprintf("%+.*f", m_decimals, ch), priceColour(r.price), 1);
        x += fm.horizontalAdvance(QLatin1Char(' '));
        put(QString::asprintf("%.0f", r.volume), Qt::yellow, 1);
    }
    p.end();
    // drawReadout leaves the plot untouched, so the old cursor line is still there for drawCursor
    // to erase.
    drawCursor(m_selected);
}

void C_TRANSACTION_LIST::drawCursor(int row)
{
    QPainter p(&m_image);
    // XOR drawing restores the pixels when the same line is drawn twice. m_cursor must therefore
    // always name the line actually on the image.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(kSilver);
    auto line = [&](int i) {
        const int x = m_r1.left() + int((i - m_first) * density());
        if (x >= m_r1.left() && x <= m_r1.right())
            p.drawLine(x, m_r1.top(), x, m_r1.bottom());
    };
    if (m_cursor >= 0)
        line(m_cursor);
    m_cursor = -1;
    // Only a loaded row inside the shown range gets a line. Otherwise m_cursor stays -1.
    if (isLoadedSlot(row) && row >= m_first && row <= m_last) {
        line(row);
        m_cursor = row;
    }
}

void C_TRANSACTION_LIST::followCursor(int row)
{
    const int n = std::max(1, m_fit);
    bool moved = false;
    // Scrolls so the row sits about 10% of the window from the edge it crossed. Left example: n =
    // 200 and row 50 give first 31. Right example: first 0 and row 250 give last 269 and first 70.
    if (row < m_first) {
        m_first = std::max(0, roundi(row - 0.1 * n + 1));
        moved = true;
    } else if (row > m_last && row - m_first + 1 > n) {
        m_last = std::min(slotCount() - 1, roundi(row + 0.1 * n - 1));
        m_first = std::max(0, m_last - n + 1);
        moved = true;
    }
    if (moved)
        redraw(true);
}

void C_TRANSACTION_LIST::selectRow(int row)
{
    // Rows outside the slots are ignored, but a row is stored even before any data is loaded.
    if (row < 0 || row >= slotCount())
        return;
    m_selected = row;
    if (!m_loaded)
        return;
    const int before = m_first;
    followCursor(row);
    // A scroll has already redrawn everything through followCursor. Otherwise only the read-out
    // and cursor are refreshed.
    if (before == m_first || m_hiUnits == 0)
        drawReadout();
    // Keeps the cursor's fraction, so a later placement that does not keep the range puts the view
    // back around this row.
    m_cursorRatio = double(row - m_first) / std::max(1, m_fit);
}

bool C_TRANSACTION_LIST::keyDown(int key)
{
    int d = m_densityD;
    switch (key) {
    case Qt::Key_Up:
        // Up steps by 1 below 10, by 5 from 10 to 99 and by 100 from 100, capped at 500. Example:
        // 95 goes to 100, and 450 goes to 500.
        if (d >= 100 && d <= 499)
            d += 100;
        else if (d >= 10 && d <= 99)
            d += 5;
        else if (d >= 1 && d <= 9)
            d += 1;
        if (d == m_densityD)
            return true;
        m_densityD = std::min(d, 500);
        redraw(false);
        return true;
    case Qt::Key_Down:
        // Down subtracts 100 from 101 and above, 5 from 11 to 100, and 1 from 2 to 10; 1 stays 1.
        // Example: 105 goes to 5, and 100 goes to 95.
        if (d >= 101)
            d -= 100;
        else if (d >= 11)
            d -= 5;
        else if (d >= 2)
            d -= 1;
        if (d == m_densityD)
            return true;
        m_densityD = d;
        redraw(false);
        return true;
    case Qt::Key_Comma:
        m_densityD = 1;
        redraw(false);
        return true;
    case Qt::Key_Period: {
        const int shown = m_last - m_first + 1;
        const int oldFit = m_fit;
        m_densityD = 500;
        // When less than half the old fit was shown, the cursor is centred with last = cursor +
        // n/2 - 1. Otherwise placeRange places the new window.
        if (shown < oldFit / 2) {
            const int n = std::max(1, roundi(m_r2.width() / density()));
            m_fit = n;
            const int cursor = m_selected >= 0 ? m_selected : std::max(0, m_lastReceived);
            m_last = std::min(slotCount() - 1, cursor + n / 2 - 1);
            m_first = std::max(0, m_last - n + 1);
            redraw(true);
        } else {
            redraw(false);
        }
        return true;
    }
    case Qt::Key_End:
        // Navigation keys turn off follow mode, so the pointer no longer moves the selection.
        m_follow = false;
        selectRow(m_lastReceived >= 0 && isLoadedSlot(m_lastReceived) ? m_lastReceived : lastFilledSlot());
        return true;
    case Qt::Key_Home:
        m_follow = false;
        selectRow(0);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        m_follow = false;
        if (slotCount() > 0)
            selectRow(std::clamp(m_selected + (key == Qt::Key_Left ? -1 : 1), 0, slotCount() - 1));
        return true;
    default:
        return false;
    }
}

int C_TRANSACTION_LIST::tradeAtX(int x) const
{
    // Walks left from the pointer's column to the nearest column holding a trade. A pointer right
    // of the table starts at its last column; one left of the chart gives -1.
    int tx = std::min(x - m_chartRect.left(), int(m_xTable.size()) - 1);
    for (; tx >= 0; --tx)
        if (m_xTable[std::size_t(tx)] >= 0)
            return m_xTable[std::size_t(tx)];
    return -1;
}

int C_TRANSACTION_LIST::xOfTrade(int index) const
{
    // The same x formula that redraw uses, valid for the range last drawn.
    return m_r2.left() + int((index - m_first) * density());
}

int C_TRANSACTION_LIST::yOfPrice(double price) const
{
    const std::int64_t u = std::llround(price * double(m_scale));
    // Uses the high and the scale of the last redraw. Before the first full draw, m_hiUnits is 0.
    return m_r2.top() + roundi(double(m_hiUnits - u) * m_pxPerUnit);
}

C_TRANSACTION_LIST::MouseResult C_TRANSACTION_LIST::mouse(int x, int y, bool press)
{
    MouseResult res;
    // Each press toggles follow mode before anything else, so a press while follow is off turns it
    // on and selects at once.
    if (press)
        m_follow = !m_follow;
    if (!m_loaded)
        return res;
    for (std::size_t k = 0; k < m_actions.size(); ++k) {
        const TradeAction& a = m_actions[k];
        // A mark is hit within 4 px horizontally while the pointer is inside the height of the
        // price pane. Marks win over the trade under the pointer.
        if (a.markX >= 0 && std::abs(x - a.markX) <= 4 && y >= m_r2.top() && y <= m_r2.bottom()) {
            res.overMark = true;
            res.actionRow = int(k);
            res.hint = a.text;
            if (m_follow && press) {
                selectRow(a.tradeIndex);
                res.rowChanged = true;
            }
            return res;
        }
    }
    // In follow mode, hovering selects the trade under the pointer, and res reports the change.
    if (m_follow) {
        const int t = tradeAtX(x);
        if (t >= 0 && t != m_selected) {
            selectRow(t);
            res.rowChanged = true;
        }
    }
    return res;
}

void C_TRANSACTION_LIST::chooseAction(int row)
{
    // Rows outside the action list are ignored.
    if (row >= 0 && row < int(m_actions.size()))
        selectRow(m_actions[std::size_t(row)].tradeIndex);
}

}  // namespace trades
