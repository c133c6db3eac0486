/*
 * Draws numeric series into one sub-pane of a chart image, as bars from a base line or as a line
 * through the slot centres. plotSeries checks that the pane fits the frame, takes the per-slot
 * pixel positions (given or computed), paints the ground, finds one scale for all series from a
 * given range or the visible values, and hands each series to plotBars or plotLine. Those merge
 * slots that fall in one pixel column into a single painted column. They keep the colour, the
 * previous value and the line's end in a SeriesCarry, so a later call with `from` can go on from
 * where an earlier one stopped.
 */
#include "charts/SeriesPlot.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

using chartframe::fillColumn;
using chartframe::fillRect;

namespace {

inline int roundi(double v)
{
    return chartframe::roundPixel(v);
}

// The pane's rows and value-to-pixel scale, shared by the bar and line painters. base is bottom
// when bottomBase is set, else middle; largest is read only by bottom lines, which put the largest
// value at the top row.
struct PlotGeometry {
    int top = 0;
    int height = 0;
    int middle = 0;
    int bottom = 0;
    int base = 0;
    bool bottomBase = false;
    bool bottomLines = false;
    double scale = 0;
    double largest = 0;
};

// The gathered bars of one pixel column: the largest value of each sign.
[[gnu::noinline]] void paintBarColumn(const chartframe::Canvas& canvas, const PlotGeometry& g, int column, double pos,
                                      double neg, unsigned posC, unsigned negC, bool signChange)
{
    const int base = g.base;
    if (pos > 0)
        fillColumn(canvas, column, base, base - roundi(pos * g.scale), posC);
    if (neg < 0)
        fillColumn(canvas, column, base, base - roundi(neg * g.scale), negC);
    // A sign change inside the gathered column gets a black mark three pixels wide, centred on the
    // column, over the lowest fifth of the pane; only with a bottom base.
    if (signChange && g.bottomBase)
        fillRect(canvas, column - 1, g.bottom - g.height / 5, 3, g.height / 5 + 1, 0x000000u);
}

// Colour of a value: by sign, or with colour by change against the previous value
// (an equal value keeps the colour in use; the first one goes by its sign).
template <bool ByChange>
inline unsigned valueColour(bool any, double v, double prev, unsigned current, unsigned posColour, unsigned othColour)
{
    // By change, with prev 3: v 5 gives posColour, v 1 gives othColour, v 3 keeps current.
    if (ByChange && any)
        return v > prev ? posColour : v < prev ? othColour : current;
    return v > 0 ? posColour : othColour;
}

// One series as bars from the base line. Bars that share one pixel column (slots under
// a pixel wide) are drawn as one: the largest value of each sign, in the colour of the
// bar that had it, so the plot keeps its envelope whatever the number of bars.
template <bool ByChange>
void plotBars(const chartframe::Canvas& canvas, const PlotGeometry& g, const double* values, int from, int n,
              const chartframe::SlotPixels& px, const std::vector<chartframe::Slot>& slotList, unsigned posColour,
              unsigned othColour, SeriesCarry& carry)
{
    const int* const leftPx = px.left.data();
    const std::uint8_t* const densePx = px.dense.data();
    const int base = g.base;
    const double scale = g.scale;
    const bool bottomBase = g.bottomBase;
    const int markTop = g.bottom - g.height / 5;
    const int markHeight = g.height / 5 + 1;

    // The column being gathered, kept in locals; the painting takes them by value.
    int column = -1;
    double pos = 0, neg = 0;
    unsigned posC = 0, negC = 0;
    bool signChange = false;
    auto flush = [&]() {
        if (column < 0)
            return;
        paintBarColumn(canvas, g, column, pos, neg, posC, negC, signChange);
        column = -1;
        pos = neg = 0;
        posC = negC = 0;
        signChange = false;
    };

    // With from > 0 the carry restores colour, previous value and `any`, so colouring by change
    // and sign-change marks go on as in one pass; from 0 starts with the other colour.
    unsigned colour = from > 0 ? carry.colour : othColour;
    double prev = from > 0 ? carry.prev : 0;
    bool any = from > 0 && carry.any;
    for (int k = from; k < n; ++k) {
        // Non-finite values are drawn as 0.
        const double v = std::isfinite(values[k]) ? values[k] : 0.0;
        colour = valueColour<ByChange>(any, v, prev, colour, posColour, othColour);
        // A change needs a previous value; 0 counts as not positive, so 2 followed by 0 is a
        // change.
        const bool changed = any && ((v > 0) != (prev > 0));
        prev = v;
        any = true;

        const int x = leftPx[k];
        // A slot with its own pixels is painted at once, slot width plus one; the gathered column
        // is flushed first so columns still paint left to right.
        if (!densePx[k]) {
            flush();
            const int w = std::max(1, roundi(slotList[std::size_t(k)].width + 1));
            // A bottom base draws the magnitude upward. Scale 2 and v -3 give h -6 centred (a
            // 7-row rect from base downward) but h 6 from a bottom base.
            const int h = roundi((bottomBase ? std::fabs(v) : v) * scale);
            if (h >= 0)
                fillRect(canvas, x, base - h, w, h + 1, colour);
            else
                fillRect(canvas, x, base, w, -h + 1, colour);
            if (changed && bottomBase)
                fillRect(canvas, x - 1, markTop, 3, markHeight, 0x000000u);
            continue;
        }
        if (x != column)
            flush();
        column = x;
        signChange = signChange || changed;
        if (bottomBase) {
            const double mag = std::fabs(v);
            // With a bottom base one envelope is kept, the largest magnitude; on a tie the later
            // bar's colour wins.
            if (mag >= pos) {
                pos = mag;
                posC = colour;
            }
            if (mag == 0 && pos == 0)
                posC = colour;
        } else if (v > 0) {
            if (v >= pos) {
                pos = v;
                posC = colour;
            }
        } else if (v < 0) {
            if (v <= neg) {
                neg = v;
                negC = colour;
            }
        }
    }
    flush();
    // The carry is stored after the last bar so the next call continues from here.
    carry.any = any;
    carry.prev = prev;
    carry.colour = colour;
}

// The line into one pixel column and the extent it covers there.
[[gnu::noinline]] void paintLineColumn(const chartframe::Canvas& canvas, bool joined, int fromX, int fromY, int column,
                                       int firstY, int minY, int maxY, unsigned colour)
{
    if (joined)
        chartframe::drawLine(canvas, fromX, fromY, column, firstY, colour);
    fillColumn(canvas, column, minY, maxY, colour);
}

// One series as a line through the slot centres. Points squeezed into one column keep
// the vertical extent they cover and where the line enters and leaves the column.
template <bool ByChange>
void plotLine(const chartframe::Canvas& canvas, const PlotGeometry& g, const double* values, int from, int n,
              const chartframe::SlotPixels& px, unsigned posColour, unsigned othColour, SeriesCarry& carry)
{
    const int* const centrePx = px.centre.data();
    const double scale = g.scale;
    const double top = g.top;
    const double middle = g.middle;
    const double largest = g.largest;
    const bool bottomLines = g.bottomLines;
    // The line's entry points are clamped to the pane's rows.
    const int lo = g.top, hi = g.top + g.height - 1;

    int column = -1, firstY = 0, lastY = 0, minY = 0, maxY = 0;
    unsigned columnColour = 0;
    // started tells whether a segment joins the previous column; when continuing, it and the last
    // point come from the carry.
    bool started = from > 0 && carry.joined;
    int fromX = from > 0 ? carry.fromX : 0, fromY = from > 0 ? carry.fromY : 0;
    auto flush = [&]() {
        if (column < 0)
            return;
        // The segment runs from the previous column's exit point to this column's first point,
        // then the column's vertical extent is filled; the exit point becomes this column's last
        // y.
        paintLineColumn(canvas, started, fromX, std::clamp(fromY, lo, hi), column, std::clamp(firstY, lo, hi), minY,
                        maxY, columnColour);
        started = true;
        fromX = column;
        fromY = lastY;
        column = -1;
        firstY = lastY = minY = maxY = 0;
        columnColour = 0;
    };

    unsigned colour = from > 0 ? carry.colour : othColour;
    double prev = from > 0 ? carry.prev : 0;
    bool any = from > 0 && carry.any;
    for (int k = from; k < n; ++k) {
        const double v = std::isfinite(values[k]) ? values[k] : 0.0;
        colour = valueColour<ByChange>(any, v, prev, colour, posColour, othColour);
        prev = v;
        any = true;

        const int x = centrePx[k];
        // Bottom lines put largest at the top: top 100, largest 10, scale 4, v 6 give row 116.
        // Otherwise values go up from middle.
        const int y = bottomLines ? roundi(top + (largest - v) * scale) : roundi(middle - v * scale);
        if (x != column) {
            flush();
            column = x;
            firstY = lastY = minY = maxY = y;
        } else {
            lastY = y;
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        // A column takes the colour of its last point.
        columnColour = colour;
    }
    flush();
    carry.any = any;
    carry.prev = prev;
    carry.colour = colour;
    carry.joined = started;
    carry.fromX = fromX;
    carry.fromY = fromY;
}

}  // namespace

bool plotSeries(QImage& image, const K_CHAR_FRAME_INFO& f, const std::vector<chartframe::Slot>& slotList,
                const SeriesPlotArgs& a)
{
    // Needs at least 2 values, a first index inside the count and a positive height.
    if (image.isNull() || a.count < 2 || a.first < 0 || a.first >= a.count || a.height <= 0)
        return false;
    const int top = f.subPaneTop + a.unitIndex * a.unitHeight;
    // The pane must lie inside the frame.
    if (top + a.height > f.top + f.height || top < 0)
        return false;
    // Visible bars run from first and are capped by the number of slots.
    const int visible = std::min(a.count - a.first, int(slotList.size()));
    if (visible <= 0)
        return false;
    chartframe::SlotPixels own;
    const chartframe::SlotPixels* px = a.pixels;
    // Given pixels are used only when they match the slot list in size; otherwise they are
    // computed here.
    if (!px || px->left.size() != slotList.size()) {
        own.assign(slotList);
        px = &own;
    }
    const int* const leftPx = px->left.data();
    const int* const centrePx = px->centre.data();
    const std::uint8_t* const densePx = px->dense.data();
    const int plotLeft = f.plotLeft;
    const int plotRight = f.plotLeft + f.width - f.infoWidth;

    // The ground is painted only on a full redraw that does not draw over, grey by unit parity; a
    // centred pane also gets a black zero line.
    if (!a.drawOver && a.from <= 0) {
        const unsigned ground = (a.unitIndex % 2 == 0) ? 0xC0C0C0u : 0x808080u;
        fillRect(image, plotLeft, top, plotRight - plotLeft, a.height, ground);
        if (!a.bottomBase)
            fillRect(image, plotLeft, top + a.height / 2, plotRight - plotLeft, 1, 0x000000u);
    }

    // Scale over all series and the visible bars.
    double largest = 0, smallest = 0;
    bool any = false;
    // A given range replaces the scan below; when it holds no values, nothing is drawn and the
    // call still returns true.
    if (a.range && a.range->any()) {
        largest = a.range->largest;
        smallest = a.range->smallest;
        any = true;
    }
    for (const auto& s : a.series) {
        if (a.range)
            break;
        const int n = std::clamp(int(s.size()) - a.first, 0, visible);
        if (n == 0)
            continue;
        const double* const values = s.data() + a.first;
        int k = 0;
        // The first finite value seeds both extremes, so an all-positive series does not scale
        // from 0.
        for (; !any && k < n; ++k) {
            if (std::isfinite(values[k])) {
                largest = smallest = values[k];
                any = true;
            }
        }
        for (; k < n; ++k) {
            const double v = values[k];
            if (!std::isfinite(v))
                continue;
            largest = std::max(largest, v);
            smallest = std::min(smallest, v);
        }
    }
    // No finite value: nothing to draw, still a success.
    if (!any)
        return true;
    const bool bottomLines = a.bottomBase && !a.bars;
    // Bottom lines scale over the span largest minus smallest; otherwise over the largest
    // magnitude so zero sits at the base. Largest 8, smallest -4, centred, height 50: m 8, scale
    // 48/16 = 3, so 8 draws 24 rows above middle.
    const double m = bottomLines ? largest - smallest : std::max(std::fabs(largest), std::fabs(smallest));
    if (m == 0)
        return true;
    // Height minus 2 leaves a pixel to spare at the extremes.
    const double scale = a.bottomBase ? (a.height - 2) / m : (a.height - 2) / (2 * m);
    const int middle = top + a.height / 2;
    const int bottom = top + a.height - 1;
    const int base = a.bottomBase ? bottom : middle;

    PlotGeometry g;
    g.top = top;
    g.height = a.height;
    g.middle = middle;
    g.bottom = bottom;
    g.base = base;
    g.bottomBase = a.bottomBase;
    g.bottomLines = bottomLines;
    g.scale = scale;
    g.largest = largest;
    const chartframe::Canvas canvas(image);
    // The carry list grows to one entry per series; existing entries stay.
    if (a.carry && a.carry->size() < a.series.size())
        a.carry->resize(a.series.size());
    const int from = std::max(0, a.from);
    for (std::size_t si = 0; si < a.series.size(); ++si) {
        const auto& s = a.series[si];
        // Series without a given colour use red for positive and green for other.
        const unsigned posColour = si < a.positive.size() ? a.positive[si].rgb() : 0xFF0000u;
        const unsigned othColour = si < a.other.size() ? a.other[si].rgb() : 0x00FF00u;
        int n = std::clamp(int(s.size()) - a.first, 0, visible);
        // A non-negative `to` caps how many bars are drawn.
        if (a.to >= 0)
            n = std::min(n, a.to);
        // Without a carry list each series uses a local carry that is dropped.
        SeriesCarry none;
        SeriesCarry& carry = a.carry ? (*a.carry)[si] : none;
        // Nothing new when the series ends at or before `from`.
        if (n <= from)
            continue;
        const double* const values = s.data() + a.first;
        if (a.bars) {
            if (a.colourByChange)
                plotBars<true>(canvas, g, values, from, n, *px, slotList, posColour, othColour, carry);
            else
                plotBars<false>(canvas, g, values, from, n, *px, slotList, posColour, othColour, carry);
        } else {
            if (a.colourByChange)
                plotLine<true>(canvas, g, values, from, n, *px, posColour, othColour, carry);
            else
                plotLine<false>(canvas, g, values, from, n, *px, posColour, othColour, carry);
        }
    }
    return true;
}

// Two range lists match only when they have the same size and each pair has exactly equal
// extremes, in order.
bool sameRanges(const std::vector<SeriesRange>& a, const std::vector<SeriesRange>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].largest != b[k].largest || a[k].smallest != b[k].smallest)
            return false;
    }
    return true;
}
