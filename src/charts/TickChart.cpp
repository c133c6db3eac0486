/*
 * Draws the intraday tick chart of a function window in one of two modes. TickPage shows one stock
 * with price and average lines, volume columns, a read-out column and a cursor moved by mouse and
 * keys; UpDown stacks two stocks, m_up over m_down, each under a title. Payloads go through the
 * intake functions into these series, and changes mark DeferredWrite objects that are flushed or
 * discarded before the stock, the saving state or the object changes. redraw fills m_geom with
 * each half's rectangles and price scale, which tickX, priceY, the cursor and the input handlers
 * then use. The cursor line is XOR-drawn, so drawing it again at m_cursorLineX erases it without a
 * full redraw.
 */
#include "charts/TickChart.h"

#include "charts/ChartFrame.h"
#include "charts/DailyReadout.h"
#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include <QDate>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

using chartframe::fillRect;

namespace {

inline int iround(double v)
{
    return chartframe::roundPixel(v);
}

// A dotted horizontal line: two pixels on, two off.
void dottedRow(const chartframe::Canvas& c, int x1, int x2, int y, unsigned colour)
{
    for (int x = x1; x <= x2; x += 4)
        fillRect(c, x, y, std::min(2, x2 - x + 1), 1, colour);
}

// The title as the daily read-out writes it, built from the directory entry in the current
// read-out mode.
QString stockTitleOf(const STOCK_NAME& entry, bool chinaMode)
{
    DayChartStock s;
    setDayChartStock(s, entry, chinaMode);
    return readout::stockTitle(s, readout::ReadoutMode::current());
}

}  // namespace

// The image is made at once, so a chart with a non-empty size can be drawn before any later
// resize.
C_TICK_CHART::C_TICK_CHART(Mode mode, QSize size, bool chinaMode) : m_mode(mode), m_chinaMode(chinaMode)
{
    resize(size);
}

// Writes still pending are saved when saving is on and dropped otherwise.
C_TICK_CHART::~C_TICK_CHART()
{
    flushSaves();
}

void C_TICK_CHART::setStock(const STOCK_NAME& stock)
{
    // Pending saves are settled first so they still write the previous stock's series.
    flushSaves();
    m_up.setStock(stock);
    m_down = TickSeries{};
    m_cursor = -1;
}

bool C_TICK_CHART::sameStock(const STOCK_NAME& stock) const
{
    // Same kind, code and key; an upper series that is not set never matches.
    return m_up.isSet() && m_up.quote.stock.kind == stock.kind &&
           fixedFieldView(m_up.quote.stock.code) == fixedFieldView(stock.code) && m_up.key() == fixedField(stock.key);
}

void C_TICK_CHART::clear()
{
    flushSaves();
    // The stock is copied before m_up is set again from it, so the upper series restarts empty for
    // the same stock.
    const STOCK_NAME stock = m_up.quote.stock;
    m_up.setStock(stock);
    m_down = TickSeries{};
    m_cursor = -1;
}

TickIntakeContext C_TICK_CHART::context() const
{
    TickIntakeContext c;
    c.chinaMode = m_chinaMode;
    c.store = m_store;
    c.serverVersion = m_serverVersion;
    c.windowNumber = m_windowNumber;
    return c;
}

void C_TICK_CHART::setDataSaving(bool on, const QString& workDir)
{
    // While saving was on, pending writes go to the old directory before saving stops or the
    // directory changes.
    if (savePending() && (!on || workDir != m_workDir))
        flushSaves();
    if (on && !m_saving) {
        // Turning saving on restarts both deferred writes.
        m_upSave.restart();
        m_downSave.restart();
    }
    m_saving = on;
    m_workDir = workDir;
}

void C_TICK_CHART::flushSaves()
{
    // Uses the saving state in force when called: on writes, off drops.
    for (DeferredWrite* w : {&m_upSave, &m_downSave}) {
        if (m_saving)
            w->flush();
        else
            w->discard();
    }
}

bool C_TICK_CHART::writeUpper() const
{
    if (m_workDir.isEmpty())
        return false;
    // In TickPage the upper series goes to a page file; in UpDown to an up file that also carries
    // the key of the lower stock.
    if (m_mode == TickPage)
        return tickdata::saveTickFile(m_workDir, m_up, tickdata::FileKind::Page);
    return tickdata::saveTickFile(m_workDir, m_up, tickdata::FileKind::Up, savedDownKey());
}

bool C_TICK_CHART::writeLower()
{
    if (m_workDir.isEmpty() || !tickdata::saveTickFile(m_workDir, m_down, tickdata::FileKind::Down))
        return false;
    // The key is remembered only after a successful write, in the slot of the upper stock's
    // market.
    m_savedDown[downKeySlot()] = m_down.key();
    return true;
}

void C_TICK_CHART::save(const TickIntakeResult& r)
{
    if (!m_saving || !r.saveFile || m_workDir.isEmpty())
        return;
    // Any change on a tick page, and side 1 of an up/down payload, marks the upper file; side 0
    // marks the lower; any other side marks nothing.
    if (m_mode == TickPage || r.side == 1)
        m_upSave.changed();
    else if (r.side == 0)
        m_downSave.changed();
}

int C_TICK_CHART::downKeySlot() const
{
    // Two remembered lower keys: China mode with upper kind 2 uses slot 1, every other case slot
    // 0.
    return m_chinaMode && m_up.quote.stock.kind == 2 ? 1 : 0;
}

QByteArray C_TICK_CHART::savedDownKey() const
{
    // Nothing saved yet for this market: the lower stock shown, if any.
    const QByteArray& saved = m_savedDown[downKeySlot()];
    return saved.isEmpty() ? m_down.key() : saved;
}

bool C_TICK_CHART::takeTicks(QByteArrayView payload)
{
    if (m_mode != TickPage)
        return false;
    const TickIntakeResult r = intakeTicks(m_up, payload, context());
    // A rejected payload changes and draws nothing. Once accepted, the cursor follows the newest
    // tick: at 41 with newest 42 it moves to 42, while a cursor left at 20 stays.
    if (!r.accepted)
        return false;
    // A full list puts the cursor on its newest tick; an update moves it along when it
    // was there.
    if (r.newest >= 0 && (r.fullList || m_cursor < 0 || m_cursor == r.newest - 1))
        m_cursor = r.newest;
    save(r);
    paintForPayload(2);
    return true;
}

bool C_TICK_CHART::takeSmallTicks(QByteArrayView payload)
{
    if (m_mode != UpDown)
        return false;
    const TickIntakeResult r = intakeSmallTicks(m_up, m_down, payload, context());
    if (!r.accepted)
        return false;
    // The up file names the lower stock: written again when that one changes.
    save(r);
    // A new full lower list also marks the up file, since that file names the lower stock, but
    // only once the upper series is loaded.
    if (r.side == 0 && r.fullList && m_up.loaded) {
        TickIntakeResult upSaved = r;
        upSaved.side = 1;
        save(upSaved);
    }
    paintForPayload(2);
    return true;
}

bool C_TICK_CHART::loadFile(const STOCK_NAME& stock)
{
    // setStock settles pending writes and empties both series before the file is read.
    setStock(stock);
    bool ok = false;
    if (!m_workDir.isEmpty()) {
        if (m_mode == TickPage)
            ok = tickdata::loadTickFile(m_workDir, fixedField(stock.key), tickdata::FileKind::Page, m_up);
        else
            ok = tickdata::loadSmallFiles(m_workDir, fixedField(stock.key), m_store, m_up, m_down).up;
    }
    // After a failed read the upper series is reset again, so whatever the read left in it is
    // dropped.
    if (!ok)
        m_up.setStock(stock);
    // The cursor on the newest tick of the file.
    m_cursor = -1;
    // Scanning back from the last slot, the cursor lands on the newest tick with a price; with
    // none it stays -1, which redraw then replaces.
    for (int i = m_up.slotCount() - 1; i >= 0 && m_cursor < 0; --i)
        if (m_up.ticks[std::size_t(i)].price > 0)
            m_cursor = i;
    redraw();
    return ok;
}

// ---- drawing ------------------------------------------------------------------------------

void C_TICK_CHART::resize(QSize size)
{
    // Negative sizes count as empty, which drops the image.
    if (size.width() < 0 || size.height() < 0)
        size = QSize();
    // The image is rebuilt only when the size changes, so an unchanged size keeps what was drawn.
    if (size != m_visible.size()) {
        m_visible = size.isEmpty() ? QImage() : QImage(size, QImage::Format_RGB32);
        if (!m_visible.isNull())
            m_visible.fill(kBackground);
    }
}

int C_TICK_CHART::tickX(int half, int index) const
{
    const TickSeries& s = half == 0 ? m_up : m_down;
    const QRect& r = m_geom[half].price;
    const int slotTotal = s.slotCount();
    if (slotTotal <= 0 || r.width() <= 0)
        return r.left();
    // Slots spread evenly over the price rectangle, the product taken in 64 bits: 270 slots over
    // 300 pixels put slot 135 at left + 150. No slots or no width give the left edge.
    return r.left() + int(qint64(index) * r.width() / slotTotal);
}

int C_TICK_CHART::priceY(int half, double price) const
{
    const Half& h = m_geom[half];
    // Higher prices get smaller y; a price equal to the scale's top lands on the rectangle's top
    // row.
    return h.price.top() + iround((h.scale.top - price) * h.scale.pixelsPerPrice);
}

bool C_TICK_CHART::redraw()
{
    // A redraw started while one is running is refused.
    if (m_drawing)
        return false;
    paintNoLongerPending();
    m_drawing = true;
    m_cursorLineX = -1;
    // Geometry is reset first, so mouse and key handlers see nothing drawn until drawHalf marks a
    // half drawn.
    m_geom[0] = Half{};
    m_geom[1] = Half{};
    if (m_visible.isNull() || m_visible.width() <= 0 || m_visible.height() <= 0) {
        m_drawing = false;
        return false;
    }
    m_visible.fill(kBackground);
    const int h = m_visible.height();
    // The font follows the image height; UpDown sizes it as if at least 320 pixels high, and its
    // text height is 90 percent of the line height.
    QFont font = chartframe::chartFont(m_mode == TickPage ? h : std::max(h, 320));
    m_font = font;
    const QFontMetrics fm(m_font);
    m_textHeight = std::max(1, m_mode == TickPage ? fm.height() : iround(fm.height() * 0.9));
    // Label columns fit eight digits of price on the left and "10.00%" on the right.
    const int labelW = fm.horizontalAdvance(QStringLiteral("00000000"));
    const int percentW = fm.horizontalAdvance(QStringLiteral("10.00%"));
    bool drawn = false;
    if (m_mode == TickPage) {
        // The read-out column on the right is 24 digits wide.
        const int infoW = fm.horizontalAdvance(QStringLiteral("012345678901234567890123"));
        m_info = QRect(m_visible.width() - infoW, 0, infoW, h);
        Half& g = m_geom[0];
        g.area = QRect(0, 0, m_visible.width() - infoW, h);
        const int left = labelW + 4, right = g.area.right() - percentW - 4;
        const int top = m_textHeight, bottom = h - m_textHeight / 2 - 1;
        // Height 395 with a 16-pixel text height gives top 16, bottom 386, a 259-pixel price area
        // and, after one text row's gap, a volume area from 291 to 386.
        const int priceH = iround((bottom - top) * 0.7);
        g.price = QRect(left, top, right - left + 1, priceH);
        g.volume = QRect(left, top + priceH + m_textHeight, right - left + 1, bottom - (top + priceH + m_textHeight) + 1);
        drawHalf(0, m_up);
        drawn = m_geom[0].drawn;
        // The read-out column, separated by a white line.
        fillRect(m_visible, m_info.left(), 0, 1, h, 0xFFFFFFu);
        // An out-of-range cursor moves to the newest of the lastCount ticks, or to -1 when there
        // are no slots.
        if (m_cursor < 0 || m_cursor >= m_up.slotCount())
            m_cursor = m_up.slotCount() > 0 ? std::max(0, std::min(m_up.lastCount, m_up.slotCount()) - 1) : -1;
        // The line's x is kept so the next move or key can XOR it away.
        if (drawn && m_cursor >= 0) {
            const int x = tickX(0, m_cursor);
            xorCursor(x);
            m_cursorLineX = x;
        }
        drawReadout();
    } else {
        // An odd height gives the extra row to the lower half.
        const int halfH = h / 2;
        for (int k = 0; k < 2; ++k) {
            Half& g = m_geom[k];
            g.area = QRect(0, k * halfH, m_visible.width(), k == 0 ? halfH : h - halfH);
            const int top = g.area.top() + m_textHeight + 2 + m_textHeight / 2;
            const int bottom = g.area.bottom() - 3;
            // Label columns are three quarters as wide as in TickPage, and the price area takes 72
            // percent of the height between top and bottom.
            const int left = labelW * 3 / 4, right = g.area.right() - percentW * 3 / 4;
            const int priceH = std::max(0, iround((bottom - top) * 0.72));
            g.price = QRect(left, top, right - left + 1, priceH);
            g.volume = QRect(left, top + priceH + 2, right - left + 1, std::max(0, bottom - (top + priceH + 2) + 1));
            drawHalf(k, k == 0 ? m_up : m_down);
            drawTitle(k, k == 0 ? m_up : m_down);
            // True when either half drew.
            drawn = drawn || g.drawn;
        }
        // The split between the halves.
        fillRect(m_visible, 0, halfH - 1, m_visible.width(), 2, 0xFFFFFFu);
    }
    m_drawing = false;
    return drawn;
}

void C_TICK_CHART::drawHalf(int half, const TickSeries& s)
{
    Half& g = m_geom[half];
    // A price area under 2 by 2 leaves the half undrawn, so drawn stays false.
    if (g.price.width() < 2 || g.price.height() < 2)
        return;
    g.summary = summarize(s);
    g.scale = tickScale(s, g.summary, g.price.height(), m_chinaMode);
    if (!g.scale.valid || s.slotCount() <= 0)
        return;   // without ticks or a reference price: the background only
    const chartframe::Canvas canvas(m_visible);
    const QRect& pr = g.price;
    const double r = g.scale.reference;
    const int refY = priceY(half, r);

    // Grid with labels: the price on the left, the change in percent on the right.
    QPainter p(&m_visible);
    QFont font = m_font;
    if (m_mode == UpDown)
        font.setPixelSize(std::max(6, m_textHeight - 2));
    p.setFont(font);
    const QFontMetrics fm(font);
    const TickGrid grid = tickGrid(s, g.scale, pr.height() / 2, m_textHeight, m_chinaMode);
    const QByteArray priceFormat = chartframe::priceFormat(s.decimals);
    auto label = [&](double price, int y, const QColor& colour) {
        p.setPen(colour);
        const QString left = QString::asprintf(priceFormat.constData(), price);
        p.drawText(QRect(g.area.left(), y - fm.height() / 2, pr.left() - g.area.left() - 2, fm.height()), Qt::AlignRight | Qt::AlignVCenter, left);
        // Percent change against the reference, e.g. 105 against 100 gives 5.00%.
        const QString right = QString::asprintf("%.2f%%", (price - r) * 100 / r);
        p.drawText(QRect(pr.right() + 3, y - fm.height() / 2, g.area.right() - pr.right() - 2, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, right);
    };
    // Grid lines sit step apart on both sides of the reference, red above and green below; any
    // falling outside the price area is skipped.
    if (grid.lines > 0 && grid.step > 0) {
        for (int j = 1; j <= grid.lines; ++j) {
            for (int side : {1, -1}) {
                const double price = r + side * j * grid.step;
                const int y = priceY(half, price);
                if (y < pr.top() || y > pr.bottom())
                    continue;
                dottedRow(canvas, pr.left(), pr.right(), y, kReference);
                label(price, y, side > 0 ? QColor(255, 0, 0) : QColor(0, 255, 0));
            }
        }
    }
    label(r, refY, QColor(255, 255, 255));
    p.end();
    // The reference line, three pixels thick and centred on refY, goes over the grid after the
    // painter has ended.
    fillRect(canvas, pr.left(), refY - 1, pr.width(), 3, kReference);

    // Average line first, then the price line, each through the ticks with a value.
    const int slotTotal = s.slotCount();
    const bool thick = m_mode == TickPage;
    // Ticks without a positive value are skipped, so the line runs straight across gaps; a first
    // point is a dot. y is clamped into the price area, and a wide line gets a second copy one
    // pixel lower.
    auto line = [&](double TickPoint::*field, unsigned colour, bool wide) {
        bool have = false;
        int px = 0, py = 0;
        for (int i = 0; i < slotTotal; ++i) {
            const double v = s.ticks[std::size_t(i)].*field;
            if (!(v > 0))
                continue;
            const int x = tickX(half, i);
            const int y = std::clamp(priceY(half, v), pr.top(), pr.bottom());
            if (have) {
                chartframe::drawLine(canvas, px, py, x, y, colour);
                if (wide)
                    chartframe::drawLine(canvas, px, py + 1, x, y + 1, colour);
            } else {
                fillRect(canvas, x, y, 1, wide ? 2 : 1, colour);
            }
            px = x;
            py = y;
            have = true;
        }
    };
    // The average goes first so the price line is drawn over it; only TickPage thickens the
    // average.
    line(&TickPoint::average, kAverage, thick);
    line(&TickPoint::price, kPrice, false);

    // Volume area: grid steps with labels, then a column per tick.
    const QRect& vr = g.volume;
    const std::int32_t maxVolume = g.summary.maxVolume;
    if (vr.height() > 1 && maxVolume > 0) {
        // A 96-pixel area with a largest volume of 4800 gives scale 0.02; a volume of 10 rounds to
        // 0 pixels but is still drawn 1 pixel high.
        const double scale = double(vr.height()) / maxVolume;
        // One grid step per text row, at least one; labels stop at the first step above the area.
        const int steps = std::max(1, vr.height() / m_textHeight);
        const int step = volumeStep(maxVolume, steps);
        if (step > 0) {
            QPainter q(&m_visible);
            q.setFont(font);
            q.setPen(QColor(255, 255, 0));
            for (int j = 1; j <= steps; ++j) {
                const int y = vr.bottom() - iround(double(j) * step * scale);
                if (y < vr.top())
                    break;
                dottedRow(canvas, vr.left(), vr.right(), y, kReference);
                q.drawText(QRect(vr.right() + 3, y - fm.height() / 2, g.area.right() - vr.right() - 2, fm.height()),
                           Qt::AlignLeft | Qt::AlignVCenter, QString::number(j * step));
            }
        }
        for (int i = 0; i < slotTotal; ++i) {
            const std::int32_t v = s.ticks[std::size_t(i)].volume;
            if (v <= 0)
                continue;
            const int hgt = std::max(1, iround(v * scale));
            chartframe::fillColumn(canvas, tickX(half, i), vr.bottom() - hgt + 1, vr.bottom(), kVolume);
        }
    }
    // The base line under the volume area is drawn even when there is no volume.
    fillRect(canvas, vr.left(), vr.bottom() + 1, vr.width(), 1, kReference);
    // Marks this half's geometry as usable by the cursor and the handlers.
    g.drawn = true;
}

void C_TICK_CHART::drawTitle(int half, const TickSeries& s)
{
    if (!s.isSet())
        return;
    const Half& g = m_geom[half];
    QPainter p(&m_visible);
    QFont font = m_font;
    font.setPixelSize(std::max(6, m_textHeight - 1));
    p.setFont(font);
    const QFontMetrics fm(font);
    const double last = s.quote.value(quotecol::Price);
    const double r = s.reference();
    QString text = stockTitleOf(s.quote.stock, m_chinaMode);
    // With a last price, the price and its change follow the title; without a reference the change
    // shows as 0.
    if (last > 0)
        text += QLatin1Char(' ') + chartframe::formatPrice(last, s.decimals) + QLatin1Char('(') +
                chartframe::formatChange(r > 0 ? last - r : 0.0, s.decimals) + QLatin1Char(')');
    // Coloured by last against reference, yellow when either is missing.
    p.setPen(r > 0 && last > 0 ? chartframe::compareColour(last, r) : QColor(255, 255, 0));
    p.drawText(QRect(g.area.left() + 2, g.area.top(), g.area.width() - 4, m_textHeight + 2), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void C_TICK_CHART::drawReadout()
{
    if (m_info.width() <= 0)
        return;
    QPainter p(&m_visible);
    // The fill starts one pixel in, keeping the white separator.
    p.fillRect(m_info.adjusted(1, 0, 0, 0), QColor(20, 0, 20));
    p.setFont(m_font);
    p.setClipRect(m_info);
    const QFontMetrics fm(m_font);
    const int row = fm.height() + 4;
    int y = 4 + fm.ascent();
    const int x = m_info.left() + 5;
    const TickSeries& s = m_up;
    // Without a stock only the empty column is shown.
    if (!s.isSet())
        return;
    const readout::ReadoutMode mode = readout::ReadoutMode::current();
    const double r = s.reference();
    const double last = s.quote.value(quotecol::Price);
    QString title = stockTitleOf(s.quote.stock, m_chinaMode);
    p.setPen(QColor(255, 255, 0));
    p.drawText(x, y, title);
    y += row;
    if (last > 0 && r > 0) {
        p.setPen(chartframe::compareColour(last, r));
        p.drawText(x, y, readoutPriceText());
        y += row;
    }
    if (m_cursor < 0 || m_cursor >= s.slotCount())
        return;
    const TickPoint& t = s.ticks[std::size_t(m_cursor)];
    if (t.time > 0) {
        // t.time counts seconds since 1970: two days plus 34200 seconds reads 1970/01/03 09:30.
        const qint64 day = t.time / 86400, sec = t.time % 86400;
        const QDate d = QDate::fromJulianDay(QDate(1970, 1, 1).toJulianDay() + day);
        p.setPen(Qt::white);
        p.drawText(x, y, QString::asprintf("%04d/%02d/%02d %02d:%02d", d.year(), d.month(), d.day(), int(sec / 3600), int(sec / 60 % 60)));
        y += row;
    }
    if (t.price > 0) {
        const double up = s.quote.value(quotecol::LimitUp), down = s.quote.value(quotecol::LimitDown);
        QColor c = chartframe::compareColour(t.price, r);
        // A tick price at or beyond a limit price is shown white instead of its compare colour.
        if ((up > 0 && t.price >= up) || (down > 0 && t.price <= down))
            c = QColor(255, 255, 255);
        p.setPen(c);
        p.drawText(x, y, QString::fromUtf8(mode.chinaMode ? "价:" : "價:") + chartframe::formatPrice(t.price, s.decimals) +
                             QLatin1Char('(') + chartframe::formatChange(t.price - r, s.decimals) + QLatin1Char(')'));
        y += row;
    }
    p.setPen(QColor(255, 255, 0));
    p.drawText(x, y, QString::asprintf("量:%d", t.volume));
}

void C_TICK_CHART::setPercentDisplay(bool on)
{
    if (on == m_percent)
        return;
    m_percent = on;
    // Only the read-out is repainted, and not during a redraw, which paints it itself.
    if (m_mode == TickPage && !m_drawing && !m_visible.isNull())
        drawReadout();
}

QString C_TICK_CHART::readoutPriceText() const
{
    const TickSeries& s = m_up;
    const double r = s.reference();
    const double last = s.quote.value(quotecol::Price);
    if (!(last > 0) || !(r > 0))
        return {};
    // In percent, 105 against 100 reads "+5.00%"; otherwise the change is written in price form.
    const QString change = m_percent ? QString::asprintf("%+.2f%%", (last - r) * 100 / r) : chartframe::formatChange(last - r, s.decimals);
    return chartframe::formatPrice(last, s.decimals) + QLatin1Char('(') + change + QLatin1Char(')');
}

void C_TICK_CHART::xorCursor(int x)
{
    const QRect& pr = m_geom[0].price;
    const QRect& vr = m_geom[0].volume;
    if (pr.isEmpty())
        return;
    // Runs from the price top to the lower of the two bottoms; XOR, so a second call at the same x
    // restores the pixels.
    chartframe::xorLine(m_visible, x, pr.top(), x, std::max(pr.bottom(), vr.bottom()));
}

void C_TICK_CHART::mouseMove(int x, int y)
{
    (void)y;
    if (m_mode != TickPage || m_drawing || !m_geom[0].drawn)
        return;
    const QRect& pr = m_geom[0].price;
    const int slotTotal = m_up.slotCount();
    if (slotTotal <= 0 || x < pr.left() || x > pr.right())
        return;
    // The inverse of tickX, clamped to valid slots: each slot covers the pixels up to the next
    // slot's column.
    const int index = std::clamp(int(qint64(x - pr.left()) * slotTotal / std::max(1, pr.width())), 0, slotTotal - 1);
    if (index == m_cursor)
        return;
    // The old line is erased before the new one is drawn.
    if (m_cursorLineX >= 0)
        xorCursor(m_cursorLineX);
    m_cursor = index;
    m_cursorLineX = tickX(0, index);
    xorCursor(m_cursorLineX);
    drawReadout();
}

ChartSurface::KeyResult C_TICK_CHART::keyDown(int key)
{
    KeyResult r;
    const int slotTotal = m_up.slotCount();
    if (m_mode != TickPage || slotTotal <= 0 || !m_geom[0].drawn)
        return r;
    int next = m_cursor;
    switch (key) {
    case Qt::Key_Left: next = std::max(0, m_cursor - 1); break;
    case Qt::Key_Right: next = std::min(slotTotal - 1, m_cursor + 1); break;
    case Qt::Key_Home: next = 0; break;
    // End goes to the newest of the lastCount ticks, like the default cursor.
    case Qt::Key_End: next = std::max(0, std::min(m_up.lastCount, slotTotal) - 1); break;
    default: return r;
    }
    // The four keys count as handled even at an edge where the cursor cannot move; other keys
    // return unhandled.
    r.handled = true;
    if (next != m_cursor) {
        if (m_cursorLineX >= 0)
            xorCursor(m_cursorLineX);
        m_cursor = next;
        m_cursorLineX = tickX(0, next);
        xorCursor(m_cursorLineX);
        drawReadout();
    }
    return r;
}

// Nothing here animates, so each tick reports false.
bool C_TICK_CHART::animationTick(qint64 nowMs)
{
    (void)nowMs;
    return false;
}
