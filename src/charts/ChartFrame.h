#pragma once

// The chart frame shared by the K charts: the geometry record, the layout of the chart
// area (title row, price pane, volume band, indicator sub-panes, information column),
// bar slots with the magnifier, the price scale and its inverse, the cursor hit-test,
// number formats, comparison colours and the fonts. Nothing here knows a bar record:
// slots and scales are plain values, so every chart (daily, minute) shares them.

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class QImage;
class QPainter;
struct STOCK_NAME;

// Geometry, scale, cursor and display options of one chart. Never persisted, so it is a
// plain struct; the canvases are the chart's images, not owned here.
struct K_CHAR_FRAME_INFO {
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    QImage* staticCanvas = nullptr;  // off-screen image B
    double pricePerPixel = 0;        // price units per pixel of the price pane
    double topPrice = 0;             // price at the top edge of the price pane
    double barWidth = 0;             // width of an ordinary slot
    double focusWidth = 0;           // total width of the magnified slots
    double focusBarWidth = 0;        // width of one magnified slot
    QSize labelSize;                 // extent of "00000.00", width + 3
    std::uint8_t cursorFresh = 0;    // 1 right after a full redraw: no XOR line on screen
    std::uint8_t redrawn = 0;        // set by every full redraw

    // Display options (1 = on).
    std::uint8_t showDecision = 0;
    std::uint8_t showBSInfo = 0;
    std::uint8_t showAuxBSInfo = 0;
    std::uint8_t showHeadFundus = 0;
    std::uint8_t showNavigation = 0;
    std::uint8_t showDirection = 0;
    std::uint8_t showEnergy = 0;
    std::uint8_t showStorageMark = 0;
    std::uint8_t showBarTrend = 0;
    std::uint8_t showCursorPrice = 0;
    std::uint8_t showVolume = 0;
    std::uint8_t showEnergyPercent = 0;

    std::int32_t energyMode = 0;     // used modulo 5
    std::int32_t barTrendMode = 0;   // used modulo 2

    std::int32_t left = 0;
    std::int32_t top = 0;            // height of the title row
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t plotLeft = 0;
    std::int32_t pricePaneTop = 0;
    std::int32_t plotWidth = 0;
    std::int32_t pricePaneHeight = 0;
    std::int32_t cursorFromEnd = 0;
    std::int32_t cursorIndex = 0;
    std::int32_t bandTop = 0;
    std::int32_t bandHeight = 0;
    std::int32_t plotRight = 0;
    std::int32_t subPaneTop = 0;
    std::int32_t subPaneHeight = 0;
    std::int32_t unitHeight = 0;
    std::int32_t savedCursorY = 0;
    std::int32_t cursorX = 0;
    std::int32_t cursorY = 0;
    std::int32_t infoWidth = 0;
    std::int32_t rowHeight = 0;
    std::int32_t markPhase = 0;
    QImage* chartCanvas = nullptr;   // the visible image
};

namespace chartframe {

// ---- fonts ------------------------------------------------------------------------------

// Chart font for an image height: size = height / 40 + 2 (taken as a pixel size), bold
// from 10 on, in the program font's families.
QFont chartFont(int imageHeight);
// The label font of the extreme-price and volume-scale labels ("Comic Sans MS" first,
// then any installed sans), size 9 (labels) or 7 (scale) points, taken as pixels x 4/3.
QFont labelFont(int pointSize, bool bold);

// Text extents the layout needs, measured in the chart font.
struct TextMetrics {
    int oneWidth = 0;       // width of "1"
    int oneHeight = 0;      // height of "1"
    QSize labelExtent;      // extent of "00000.00"
};
TextMetrics measure(const QFont& font);

// ---- layout ------------------------------------------------------------------------------

// Title row, price pane, volume band, sub-pane units and information column for an
// image. Returns false (frame left with its old layout fields) when the image has no
// area or the plot width or price-pane height would not be positive.
bool layout(K_CHAR_FRAME_INFO& f, int imageWidth, int imageHeight, const TextMetrics& m);
// Height units of the shown sub-panes: bar trend 1, inventory 2, energy 4.
int subPaneUnits(const K_CHAR_FRAME_INFO& f);

// ---- slots and the magnifier ----------------------------------------------------------

struct Slot {
    double left = 0;
    double right = 0;
    double width = 0;     // reduced by 1 when 4 or more
    double rawWidth = 0;  // width before the reduction
    double centre = 0;    // left rounded + width / 2
};

// The magnifier window: indices [lo, hi] of the bars it covers.
struct Magnifier {
    int lo = 0;
    int hi = -1;
    int count() const { return hi >= lo ? hi - lo + 1 : 0; }
};
// The 20 indices cursor - 10 .. cursor + 9 clamped into [first, count - 1].
Magnifier focusAround(int cursor, int first, int count);

// Slots of the visible bars first..count-1 (slot i belongs to bar first + i). Writes
// barWidth, focusBarWidth (2 x level) and focusWidth into the frame.
std::vector<Slot> layoutSlots(K_CHAR_FRAME_INFO& f, int count, int first, const Magnifier& focus, int level);

// Nearest integer, halves away from zero (as lround), clamped to +-1e8 (NaN gives 0),
// without a library call: the pixel of a coordinate.
inline int roundPixel(double v)
{
    if (!(v > -1e8))
        return v < 0 ? -100000000 : 0;
    if (v > 1e8)
        return 100000000;
    return int(v < 0 ? v - 0.5 : v + 0.5);
}

// The pixel columns of a slot list, rounded once for all the passes of a redraw.
struct SlotPixels {
    std::vector<int> left;            // left edge
    std::vector<int> centre;          // centre
    std::vector<std::uint8_t> dense;  // 1 when the slot is under a pixel wide
    void assign(const std::vector<Slot>& slotList);
};

// layoutSlots into `out`, keeping its storage from one redraw to the next; with `pixels`,
// their pixel columns too.
void layoutSlots(K_CHAR_FRAME_INFO& f, int count, int first, const Magnifier& focus, int level, std::vector<Slot>& out,
                 SlotPixels* pixels = nullptr);

// Index of the first slot with left <= x < right, skipping slots whose left and right
// are both 0; -1 when none.
int hitTest(const std::vector<Slot>& slotList, double x);

// ---- price scale ---------------------------------------------------------------------------

// Highest and lowest value over the visible bars: max over high, decision and navigation;
// min over low and the positive decision and navigation values (a zero low counts only
// while min is unset).
struct PriceRange {
    double max = 0;
    double min = 0;
    bool hasMax = false;
    bool hasMin = false;
    void add(double high, double low, double decision, double navigation)
    {
        for (double v : {high, decision, navigation}) {
            if (!hasMax || v > max) {
                max = v;
                hasMax = true;
            }
        }
        if (low > 0 || !hasMin) {
            if (!hasMin || low < min) {
                min = low;
                hasMin = true;
            }
        }
        for (double v : {decision, navigation}) {
            if (v > 0 && (!hasMin || v < min)) {
                min = v;
                hasMin = true;
            }
        }
    }
    bool valid() const { return hasMax && hasMin; }
};

struct PriceScale {
    double min = 0;
    double max = 0;
    double pixelsPerPrice = 1;
    double bottomY = 0;        // y of min: 40 pixels above the band or the pane bottom
    double pricePerPixel = 1;
    double topPrice = 0;
    int paneTop = 0;
    double y(double price) const { return bottomY - (price - min) * pixelsPerPrice; }
    double price(double yPos) const { return topPrice - (yPos - paneTop) * pricePerPixel; }
};
// Scale of the price pane for a range; writes pricePerPixel and topPrice into the frame.
// An empty range gives 0 +- 0.01; equal ends are widened by 0.01 each way (min at least 0.01).
PriceScale makeScale(K_CHAR_FRAME_INFO& f, PriceRange range);

// ---- formats ---------------------------------------------------------------------------------

// "%.Nf" for N decimals (N clamped to 0..9).
QByteArray priceFormat(int decimals);
QString formatPrice(double price, int decimals);
QString formatChange(double change, int decimals);   // "%+.Nf"
QString formatPercent(double percent);               // "%+.2f%"

// Text of the cursor price: "%.Nf", except in Taiwan mode for a code that does not begin
// with a letter, where the price is rounded down to the exchange tick and shown "%.2f".
QString cursorPriceText(double price, const STOCK_NAME& stock, bool chinaMode);
// The tick variant of a Taiwan code: 1 for fund codes ('0' then not '0'), else 0.
int tickVariant(const STOCK_NAME& stock);

// ---- colours ---------------------------------------------------------------------------------

// Above the reference red, below green, equal white; dark: dark red, dark green, white.
QColor compareColour(double value, double reference, bool dark = false);

// ---- cursor ------------------------------------------------------------------------------------

// A silver XOR line; drawing it twice leaves the pixels as they were. The image must be
// Format_RGB32 (or ARGB32).
void xorLine(QImage& image, int x1, int y1, int x2, int y2);

// ---- raster helpers ------------------------------------------------------------------------------

// The pixels of a 32-bit image, taken once, for the thousands of thin fills of a redraw.
struct Canvas {
    unsigned char* bits = nullptr;
    long long stride = 0;
    int width = 0;
    int height = 0;
    explicit Canvas(QImage& image);
};
// Fills the rectangle (clipped to the image) with one colour, straight into the pixels of
// a 32-bit image; much cheaper than a painter for the thousands of thin columns of a chart.
void fillRect(const Canvas& canvas, int x, int y, int w, int h, unsigned colour);
void fillRect(QImage& image, int x, int y, int w, int h, unsigned colour);
// A one-pixel solid line (Bresenham), clipped to the canvas: what a pen of width 1 in copy
// mode paints, without the painter's stroking cost.
void drawLine(const Canvas& canvas, int x1, int y1, int x2, int y2, unsigned colour);
// Vertical run of pixels from y1 to y2 inclusive (either order), clipped; the same pixels
// as fillRect(canvas, x, min, 1, |y2 - y1| + 1, colour), without the call.
inline void fillColumn(const Canvas& canvas, int x, int y1, int y2, unsigned colour)
{
    if (y2 < y1) { const int t = y1; y1 = y2; y2 = t; }
    if (!canvas.bits || x < 0 || x >= canvas.width || y2 < 0 || y1 >= canvas.height)
        return;
    if (y1 < 0)
        y1 = 0;
    if (y2 >= canvas.height)
        y2 = canvas.height - 1;
    const unsigned c = colour | 0xFF000000u;
    unsigned char* row = canvas.bits + y1 * canvas.stride + std::ptrdiff_t(x) * 4;
    for (int r = y1; r <= y2; ++r, row += canvas.stride)
        *reinterpret_cast<unsigned*>(row) = c;
}
// Vertical run of pixels from y1 to y2 inclusive (either order), clipped.
inline void fillColumn(QImage& image, int x, int y1, int y2, unsigned colour)
{
    if (y2 < y1) { const int t = y1; y1 = y2; y2 = t; }
    fillRect(image, x, y1, 1, y2 - y1 + 1, colour);
}

// Rows [top, top + height) of `from`, whole width, into `to` (sized to them; null when
// none), and such rows back into `to` from row `top`.
void copyRows(const QImage& from, QImage& to, int top, int height);
void pasteRows(const QImage& rows, QImage& to, int top);

}  // namespace chartframe
