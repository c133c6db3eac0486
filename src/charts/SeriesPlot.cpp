#include "charts/SeriesPlot.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

using chartframe::fillColumn;
using chartframe::fillRect;

namespace {

// Nearest integer, halves away from zero, without a library call.
inline int roundi(double v)
{
    if (!(v > -1e8))
        return v < 0 ? -100000000 : 0;
    if (v > 1e8)
        return 100000000;
    return int(v < 0 ? v - 0.5 : v + 0.5);
}

// Bars that share one pixel column (slots under a pixel wide) are drawn as one: the
// largest value of each sign, in the colour of the bar that had it, so the plot keeps
// its envelope whatever the number of bars.
struct ColumnBars {
    int column = -1;
    double pos = 0;
    double neg = 0;
    unsigned posColour = 0;
    unsigned negColour = 0;
    bool signChange = false;
};

// Lines squeezed into one column: the vertical extent they cover and where they enter
// and leave it.
struct ColumnLine {
    int column = -1;
    int firstY = 0;
    int lastY = 0;
    int minY = 0;
    int maxY = 0;
    unsigned colour = 0;
};

}  // namespace

bool plotSeries(QImage& image, const K_CHAR_FRAME_INFO& f, const std::vector<chartframe::Slot>& slotList,
                const SeriesPlotArgs& a)
{
    if (image.isNull() || a.count < 2 || a.first < 0 || a.first >= a.count || a.height <= 0)
        return false;
    const int top = f.subPaneTop + a.unitIndex * a.unitHeight;
    if (top + a.height > f.top + f.height || top < 0)
        return false;
    const int visible = std::min(a.count - a.first, int(slotList.size()));
    if (visible <= 0)
        return false;
    const int plotLeft = f.plotLeft;
    const int plotRight = f.plotLeft + f.width - f.infoWidth;

    if (!a.drawOver) {
        const unsigned ground = (a.unitIndex % 2 == 0) ? 0xC0C0C0u : 0x808080u;
        fillRect(image, plotLeft, top, plotRight - plotLeft, a.height, ground);
        if (!a.bottomBase)
            fillRect(image, plotLeft, top + a.height / 2, plotRight - plotLeft, 1, 0x000000u);
    }

    // Scale over all series and the visible bars.
    double largest = 0, smallest = 0;
    bool any = false;
    for (const auto& s : a.series) {
        for (int i = a.first; i < a.first + visible; ++i) {
            if (i >= int(s.size()))
                break;
            const double v = s[std::size_t(i)];
            if (!std::isfinite(v))
                continue;
            largest = any ? std::max(largest, v) : v;
            smallest = any ? std::min(smallest, v) : v;
            any = true;
        }
    }
    if (!any)
        return true;
    const bool bottomLines = a.bottomBase && !a.bars;
    const double m = bottomLines ? largest - smallest : std::max(std::fabs(largest), std::fabs(smallest));
    if (m == 0)
        return true;
    const double scale = a.bottomBase ? (a.height - 2) / m : (a.height - 2) / (2 * m);
    const int middle = top + a.height / 2;
    const int bottom = top + a.height - 1;
    const int base = a.bottomBase ? bottom : middle;

    const chartframe::Canvas canvas(image);
    for (std::size_t si = 0; si < a.series.size(); ++si) {
        const auto& s = a.series[si];
        const unsigned posColour = si < a.positive.size() ? a.positive[si].rgb() : 0xFF0000u;
        const unsigned othColour = si < a.other.size() ? a.other[si].rgb() : 0x00FF00u;
        unsigned colour = othColour;
        double prev = 0;
        bool havePrev = false;

        ColumnBars cb;
        ColumnLine cl;
        bool lineStarted = false;
        int lastX = 0, lastY = 0;

        auto flushBars = [&]() {
            if (cb.column < 0)
                return;
            if (cb.pos > 0)
                fillColumn(canvas, cb.column, base, base - (roundi(cb.pos * scale)), cb.posColour);
            if (cb.neg < 0)
                fillColumn(canvas, cb.column, base, base - (roundi(cb.neg * scale)), cb.negColour);
            if (cb.signChange && a.bottomBase)
                fillRect(canvas, cb.column - 1, bottom - a.height / 5, 3, a.height / 5 + 1, 0x000000u);
            cb = ColumnBars{};
        };
        auto yOf = [&](double v) {
            return bottomLines ? (roundi(top + (largest - v) * scale)) : (roundi(middle - v * scale));
        };
        auto drawSegment = [&](int x1, int y1, int x2, int y2, unsigned c) {
            const int lo = top, hi = top + a.height - 1;
            chartframe::drawLine(canvas, x1, std::clamp(y1, lo, hi), x2, std::clamp(y2, lo, hi), c);
        };
        auto flushLine = [&]() {
            if (cl.column < 0)
                return;
            if (lineStarted)
                drawSegment(lastX, lastY, cl.column, cl.firstY, cl.colour);
            fillColumn(canvas, cl.column, cl.minY, cl.maxY, cl.colour);
            lineStarted = true;
            lastX = cl.column;
            lastY = cl.lastY;
            cl = ColumnLine{};
        };

        double prevSignValue = 0;
        bool haveSign = false;
        for (int k = 0; k < visible; ++k) {
            const int i = a.first + k;
            if (i >= int(s.size()))
                break;
            double v = s[std::size_t(i)];
            if (!std::isfinite(v))
                v = 0;
            if (a.colourByChange) {
                if (havePrev && v > prev)
                    colour = posColour;
                else if (havePrev && v < prev)
                    colour = othColour;
                else if (!havePrev)
                    colour = v > 0 ? posColour : othColour;
            } else {
                colour = v > 0 ? posColour : othColour;
            }
            prev = v;
            havePrev = true;

            const chartframe::Slot& slot = slotList[std::size_t(k)];
            if (a.bars) {
                const bool changed = haveSign && ((v > 0) != (prevSignValue > 0));
                prevSignValue = v;
                haveSign = true;
                const int x = (roundi(slot.left));
                if (slot.rawWidth >= 1) {
                    flushBars();
                    const int w = std::max(1, (roundi(slot.width + 1)));
                    const int h = (roundi((a.bottomBase ? std::fabs(v) : v) * scale));
                    if (h >= 0)
                        fillRect(canvas, x, base - h, w, h + 1, colour);
                    else
                        fillRect(canvas, x, base, w, -h + 1, colour);
                    if (changed && a.bottomBase)
                        fillRect(canvas, x - 1, bottom - a.height / 5, 3, a.height / 5 + 1, 0x000000u);
                } else {
                    if (x != cb.column)
                        flushBars();
                    cb.column = x;
                    cb.signChange = cb.signChange || changed;
                    const double mag = a.bottomBase ? std::fabs(v) : v;
                    if (a.bottomBase) {
                        if (mag >= cb.pos) { cb.pos = mag; cb.posColour = colour; }
                        if (mag == 0 && cb.pos == 0) cb.posColour = colour;
                    } else if (v > 0) {
                        if (v >= cb.pos) { cb.pos = v; cb.posColour = colour; }
                    } else if (v < 0) {
                        if (v <= cb.neg) { cb.neg = v; cb.negColour = colour; }
                    }
                }
            } else {
                const int x = (roundi(slot.centre));
                const int y = yOf(v);
                if (x != cl.column) {
                    flushLine();
                    cl.column = x;
                    cl.firstY = cl.lastY = cl.minY = cl.maxY = y;
                } else {
                    cl.lastY = y;
                    cl.minY = std::min(cl.minY, y);
                    cl.maxY = std::max(cl.maxY, y);
                }
                cl.colour = colour;
            }
        }
        if (a.bars)
            flushBars();
        else
            flushLine();
    }
    return true;
}
