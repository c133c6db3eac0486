/*
 * Computes the chart geometry that every chart shares and writes pixels into 32-bit images. layout
 * fills the frame record from the image size and the text metrics. focusAround and layoutSlots
 * then give each visible bar a slot and widen the magnified ones, and makeScale maps prices onto
 * the price pane. The format, colour and font helpers supply the text. Canvas, fillRect, drawLine
 * and the row copies write pixels directly, and only xorLine uses a painter.
 */
#include "charts/ChartFrame.h"

#include "foundation/CodePage.h"
#include "market/MarketStore.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace chartframe {

QFont chartFont(int imageHeight)
{
    const ProgramFont pf = CodePage::programFont();
    QFont font;
    // Latin digits and symbols from a complete monospaced face (some CJK faces carry
    // empty glyphs for signs such as U+223C), Chinese from the program font's faces.
    QStringList families = pf.families;
    // The monospaced face goes second, after the program's first family, or first when the program
    // font names none.
    families.insert(families.isEmpty() ? 0 : 1, QStringLiteral("DejaVu Sans Mono"));
    font.setFamilies(families);
    font.setFixedPitch(pf.fixedPitch);
    font.setStyleHint(QFont::TypeWriter);
    // Height 400 gives 400 / 40 + 2 = 12 pixels, bold; height 300 gives 9, not bold; a negative
    // height gives 2.
    const int size = std::max(imageHeight, 0) / 40 + 2;
    font.setPixelSize(size);
    font.setBold(size >= 10);
    return font;
}

QFont labelFont(int pointSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Comic Sans MS"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setStyleHint(QFont::SansSerif);
    // 9 points become 12 pixels and 7 points become 9; any size that rounds below 1 is raised to
    // 1.
    font.setPixelSize(std::max(1, pointSize * 4 / 3));
    font.setBold(bold);
    return font;
}

TextMetrics measure(const QFont& font)
{
    const QFontMetrics fm(font);
    TextMetrics m;
    m.oneWidth = fm.horizontalAdvance(QStringLiteral("1"));
    m.oneHeight = fm.height();
    m.labelExtent = QSize(fm.horizontalAdvance(QStringLiteral("00000.00")), fm.height());
    return m;
}

int subPaneUnits(const K_CHAR_FRAME_INFO& f)
{
    // The weights 1, 2 and 4 make every combination a distinct sum from 0 to 7.
    return (f.showBarTrend ? 1 : 0) + (f.showStorageMark ? 2 : 0) + (f.showEnergy ? 4 : 0);
}

bool layout(K_CHAR_FRAME_INFO& f, int imageWidth, int imageHeight, const TextMetrics& m)
{
    if (imageWidth <= 0 || imageHeight <= 0)
        return false;
    // Works on a copy, so a false return leaves the caller's frame untouched.
    K_CHAR_FRAME_INFO g = f;
    g.left = 0;
    g.top = m.oneHeight + 2;
    g.width = imageWidth;
    g.height = imageHeight - g.top;
    g.labelSize = QSize(m.labelExtent.width() + 3, m.labelExtent.height());
    g.infoWidth = m.oneWidth * 23;
    g.rowHeight = m.oneHeight + 5;
    g.plotLeft = g.left;
    g.plotWidth = g.width - g.infoWidth;
    g.plotRight = g.plotLeft + g.plotWidth;
    g.pricePaneTop = g.top;

    const int units = subPaneUnits(g);
    if (units == 0) {
        g.pricePaneHeight = g.height;
        g.unitHeight = 0;
        g.subPaneHeight = 0;
    } else {
        // Example: height 400 with only the bar trend (1 unit) gives a first price pane of 220, a
        // rest of 180, one spare unit, so unitHeight is 90 and the price pane grows to 310. With
        // all 7 units there is no spare, unitHeight is 25, the sub-panes take 175 and the price
        // pane 225. The price pane absorbs the rounding remainder.
        g.pricePaneHeight = int(std::lround(g.height * 0.55));
        const int rest = g.height - g.pricePaneHeight;
        const int spare = units <= 3 ? 1 : 0;
        g.unitHeight = std::max(rest, 0) / (units + spare);
        g.subPaneHeight = g.unitHeight * units;
        g.pricePaneHeight = g.height - g.subPaneHeight;
    }
    g.subPaneTop = g.top + g.pricePaneHeight;
    if (g.plotWidth <= 0 || g.pricePaneHeight <= 0)
        return false;

    if (g.showVolume) {
        // The volume band is the bottom 30% of the price pane, inside it rather than below it.
        g.bandHeight = int(std::lround(g.pricePaneHeight * 0.3));
        g.bandTop = g.pricePaneTop + g.pricePaneHeight - g.bandHeight;
    } else {
        g.bandHeight = 0;
        g.bandTop = 0;
    }
    f = g;
    return true;
}

Magnifier focusAround(int cursor, int first, int count)
{
    Magnifier m;
    // The window is clamped at the ends, not shifted. With cursor 5, first 0 and count 100 it
    // covers 0..14; with cursor 98 it covers 88..99.
    if (count <= 0 || first >= count)
        return m;
    first = std::max(first, 0);
    m.lo = std::clamp(cursor - 10, first, count - 1);
    m.hi = std::clamp(cursor + 9, first, count - 1);
    return m;
}

std::vector<Slot> layoutSlots(K_CHAR_FRAME_INFO& f, int count, int first, const Magnifier& focus, int level)
{
    std::vector<Slot> slotList;
    layoutSlots(f, count, first, focus, level, slotList);
    return slotList;
}

namespace {

// std::round (halves away from zero) without the library call for the positive
// coordinates of a plot; anything else goes to std::round.
inline double roundAway(double v)
{
    if (v > 0 && v < 4503599627370496.0) {   // 2^52: below it the fraction is exact
        const double t = double(std::int64_t(v));
        return v - t >= 0.5 ? t + 1 : t;
    }
    return std::round(v);
}

}  // namespace

void layoutSlots(K_CHAR_FRAME_INFO& f, int count, int first, const Magnifier& focus, int level, std::vector<Slot>& slotList,
                 SlotPixels* pixels)
{
    // Both outputs are emptied first, so every early return leaves an empty list and empty pixel
    // columns.
    slotList.clear();
    if (pixels)
        pixels->assign(slotList);
    if (count <= 0 || first < 0 || first >= count || f.plotWidth <= 0)
        return;
    const int visible = count - first;
    // When first lies within the last five bars, the width is divided by the whole count, so a few
    // bars are not stretched over the plot. With count 100 and first 97, three slots each get
    // plotWidth / 100.
    const int divisor = first >= count - 5 ? count : visible;
    double ordinary = double(f.plotWidth) / divisor;

    level = std::clamp(level, 0, 10);
    const int lo = std::max(focus.lo, first);
    const int hi = std::min(focus.hi, count - 1);
    const int focusCount = hi >= lo ? hi - lo + 1 : 0;
    // focusWidth is stored even when no magnifying happens; level 0 gives a magnified width of 0,
    // so it never magnifies.
    f.focusBarWidth = 2.0 * level;
    f.focusWidth = focusCount * f.focusBarWidth;
    // Example: plotWidth 600 with 300 visible bars gives ordinary 2; at level 3 the magnified
    // width is 6, so 20 focused bars take 120 and the other 280 share 480, about 1.71 each.
    const bool magnify = focusCount > 0 && ordinary < f.focusBarWidth;
    if (magnify) {
        const int rest = visible - focusCount;
        // When every visible bar is magnified, no ordinary slot remains and barWidth just records
        // the leftover width. It goes negative when the magnified slots are wider than the plot.
        ordinary = rest < 1 ? f.plotWidth - f.focusWidth : (f.plotWidth - f.focusWidth) / rest;
        if (ordinary < 0)
            ordinary = 0;
    }
    f.barWidth = ordinary;

    slotList.resize(std::size_t(visible));
    int* leftPx = nullptr;
    int* centrePx = nullptr;
    std::uint8_t* densePx = nullptr;
    if (pixels) {
        pixels->left.resize(std::size_t(visible));
        pixels->centre.resize(std::size_t(visible));
        pixels->dense.resize(std::size_t(visible));
        leftPx = pixels->left.data();
        centrePx = pixels->centre.data();
        densePx = pixels->dense.data();
    }
    double x = f.plotLeft;
    for (int i = 0; i < visible; ++i) {
        const int index = first + i;
        const double w = (magnify && index >= lo && index <= hi) ? f.focusBarWidth : ordinary;
        Slot& s = slotList[std::size_t(i)];
        s.left = x;
        s.right = x + w;
        s.rawWidth = w;
        // Slots 4 or more wide lose one pixel, which leaves a gap between neighbouring bars.
        s.width = w >= 4 ? w - 1 : w;
        // The centre is taken from the rounded left edge, so bars of equal width share the same
        // offset within their pixel column.
        s.centre = roundAway(s.left) + s.width / 2;
        if (pixels) {
            leftPx[i] = roundPixel(s.left);
            centrePx[i] = roundPixel(s.centre);
            densePx[i] = s.rawWidth < 1 ? 1 : 0;
        }
        // Slots are contiguous, and the last one ends at plotLeft plus the sum of all widths.
        x += w;
    }
}

// Uses the same rounding as the inline path of layoutSlots, so both ways give identical columns.
void SlotPixels::assign(const std::vector<Slot>& slotList)
{
    const std::size_t n = slotList.size();
    left.resize(n);
    centre.resize(n);
    dense.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Slot& s = slotList[i];
        left[i] = roundPixel(s.left);
        centre[i] = roundPixel(s.centre);
        dense[i] = s.rawWidth < 1 ? 1 : 0;
    }
}

int hitTest(const std::vector<Slot>& slotList, double x)
{
    for (std::size_t i = 0; i < slotList.size(); ++i) {
        const Slot& s = slotList[i];
        // Default slots (both edges 0) never match; any slot of zero width also never matches,
        // because left <= x < right is empty.
        if (s.left == 0 && s.right == 0)
            continue;
        if (s.left <= x && x < s.right)
            return int(i);
    }
    return -1;
}

PriceScale makeScale(K_CHAR_FRAME_INFO& f, PriceRange range)
{
    // With no values the range becomes 0, which the widening below turns into 0.01..0.03.
    if (!range.valid()) {
        range.max = range.min = 0;
    }
    // A non-finite or inverted range collapses onto its finite min, or onto 0.
    if (!std::isfinite(range.max) || !std::isfinite(range.min) || range.max < range.min)
        range.max = range.min = std::isfinite(range.min) ? range.min : 0;
    // Equal ends at 10 become 9.99..10.01.
    if (range.max == range.min) {
        range.max += 0.01;
        range.min -= 0.01;
        if (range.min <= 0)
            range.min = 0.01;
        if (range.max <= range.min)
            range.max = range.min + 0.02;
    }
    PriceScale s;
    s.min = range.min;
    s.max = range.max;
    s.paneTop = f.pricePaneTop;
    const int usable = f.pricePaneHeight - f.bandHeight;
    // A pane shorter than its two 40-pixel margins still gets a positive scale.
    const double span = std::max(usable - 80, 1);
    // Example: pane 300, band 90: usable 210 and span 130. A range of 10..20 gives 13 pixels per
    // unit, bottomY at paneTop + 170 and topPrice 20 + 40/13, about 23.08, so y(20) is paneTop +
    // 40 and price(paneTop) is topPrice.
    s.pixelsPerPrice = span / (s.max - s.min);
    s.bottomY = f.pricePaneTop + usable - 40;
    s.pricePerPixel = 1.0 / s.pixelsPerPrice;
    s.topPrice = s.max + 40 * s.pricePerPixel;
    f.pricePerPixel = s.pricePerPixel;
    f.topPrice = s.topPrice;
    return s;
}

QByteArray priceFormat(int decimals)
{
    // The clamp keeps the decimal count to one digit, 0 to 9.
    return QByteArray("%.") + QByteArray::number(std::clamp(decimals, 0, 9)) + "f";
}

QString formatPrice(double price, int decimals)
{
    return QString::asprintf(priceFormat(decimals).constData(), price);
}

QString formatChange(double change, int decimals)
{
    return QString::asprintf((QByteArray("%+.") + QByteArray::number(std::clamp(decimals, 0, 9)) + "f").constData(), change);
}

QString formatPercent(double percent)
{
    // The doubled percent prints one literal percent sign after the signed value.
    return QString::asprintf("%+.2f%%", percent);
}

int tickVariant(const STOCK_NAME& stock)
{
    // Reads only the first two characters of the code.
    return (stock.code[0] == '0' && stock.code[1] != '0') ? 1 : 0;
}

QString cursorPriceText(double price, const STOCK_NAME& stock, bool chinaMode)
{
    const unsigned char c0 = static_cast<unsigned char>(stock.code[0]);
    // Outside China mode, a code whose first byte sorts below 'A' is rounded with
    // market::roundToTick for its tick variant and always shown with two decimals; any other code
    // uses the stock's own decimals.
    if (!chinaMode && c0 < 'A')
        return QString::asprintf("%.2f", market::roundToTick(price, tickVariant(stock), false));
    return formatPrice(price, stock.decimals);
}

QColor compareColour(double value, double reference, bool dark)
{
    // NaN fails both comparisons and so comes out white.
    if (value > reference)
        return dark ? QColor(128, 0, 0) : QColor(255, 0, 0);
    if (value < reference)
        return dark ? QColor(0, 128, 0) : QColor(0, 255, 0);
    return QColor(255, 255, 255);
}

void xorLine(QImage& image, int x1, int y1, int x2, int y2)
{
    if (image.isNull())
        return;
    QPainter p(&image);
    // XOR with the destination means a second draw of the same line restores the pixels; the
    // painter ends at scope exit.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(QColor(192, 192, 192), 1));
    p.drawLine(x1, y1, x2, y2);
}

Canvas::Canvas(QImage& image)
{
    // Any image that is not 32-bit leaves bits null, so every fill on this canvas returns at once.
    if (image.depth() != 32 || image.isNull())
        return;
    bits = image.bits();
    stride = image.bytesPerLine();
    width = image.width();
    height = image.height();
}

void fillRect(const Canvas& canvas, int x, int y, int w, int h, unsigned colour)
{
    if (!canvas.bits || w <= 0 || h <= 0)
        return;
    const int x1 = std::max(x, 0);
    const int y1 = std::max(y, 0);
    const int x2 = std::min(x + w, canvas.width);
    const int y2 = std::min(y + h, canvas.height);
    if (x1 >= x2 || y1 >= y2)
        return;
    // The top byte is forced on, so every colour is written fully opaque.
    const QRgb c = colour | 0xFF000000u;
    // The stride is 64-bit, so the row offset y * stride is computed without int overflow.
    const long long stride = canvas.stride;
    uchar* row = canvas.bits + y1 * stride;
    // A one-pixel-wide column skips std::fill and writes one pixel a row.
    if (x2 - x1 == 1) {
        for (int r = y1; r < y2; ++r, row += stride)
            reinterpret_cast<QRgb*>(row)[x1] = c;
        return;
    }
    for (int r = y1; r < y2; ++r, row += stride) {
        QRgb* line = reinterpret_cast<QRgb*>(row);
        std::fill(line + x1, line + x2, c);
    }
}

void fillRect(QImage& image, int x, int y, int w, int h, unsigned colour)
{
    fillRect(Canvas(image), x, y, w, h, colour);
}

void drawLine(const Canvas& canvas, int x1, int y1, int x2, int y2, unsigned colour)
{
    if (!canvas.bits)
        return;
    if (x1 == x2) {
        // Both ends are inclusive, so the run is |y2 - y1| + 1 pixels long.
        fillRect(canvas, x1, std::min(y1, y2), 1, std::abs(y2 - y1) + 1, colour);
        return;
    }
    if (y1 == y2) {
        fillRect(canvas, std::min(x1, x2), y1, std::abs(x2 - x1) + 1, 1, colour);
        return;
    }
    // Lines wholly outside are dropped; long ones are clamped into a sane range first.
    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= canvas.width && x2 >= canvas.width)
        || (y1 >= canvas.height && y2 >= canvas.height))
        return;
    const QRgb c = colour | 0xFF000000u;
    const long long dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    long long err = dx + dy;
    // The step count max(dx, |dy|) + 1 bounds the loop, so it ends without checking for the
    // endpoint.
    long long steps = std::max(dx, -dy) + 1;
    int x = x1, y = y1;
    while (steps-- > 0) {
        // Each pixel is clipped on its own, so a line that crosses the edge draws its inside part.
        if (x >= 0 && y >= 0 && x < canvas.width && y < canvas.height)
            reinterpret_cast<QRgb*>(canvas.bits + y * canvas.stride)[x] = c;
        const long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Rows [top, top + height) of `from`, whole width, into `to`.
void copyRows(const QImage& from, QImage& to, int top, int height)
{
    // Out-of-range requests shrink: from an image of height 100, top 90 and height 30 copy 10
    // rows.
    top = std::clamp(top, 0, from.height());
    height = std::clamp(height, 0, from.height() - top);
    if (height == 0) {
        to = QImage();
        return;
    }
    // Keeps the target's storage when it already has the right size and format.
    if (to.size() != QSize(from.width(), height) || to.format() != from.format())
        to = QImage(from.width(), height, from.format());
    for (int row = 0; row < height; ++row)
        std::memcpy(to.scanLine(row), from.constScanLine(top + row), std::size_t(from.bytesPerLine()));
}

// `rows` back into `to` from row `top` (what copyRows took).
void pasteRows(const QImage& rows, QImage& to, int top)
{
    if (rows.isNull() || rows.width() != to.width() || rows.format() != to.format() || top < 0)
        return;
    // Rows that would fall below the target's bottom are dropped; a top at or past the bottom
    // copies nothing.
    const int height = std::min(rows.height(), to.height() - top);
    for (int row = 0; row < height; ++row)
        std::memcpy(to.scanLine(top + row), rows.constScanLine(row), std::size_t(to.bytesPerLine()));
}

}  // namespace chartframe
