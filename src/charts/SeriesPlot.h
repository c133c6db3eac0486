#pragma once

// Plot of indicator series into one sub-pane of a chart: bars or lines from the bottom
// or from a middle zero line, coloured by sign or by change, over the same x slots as
// the price pane. Shared by the daily and the minute chart.

#include "charts/ChartFrame.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

class QImage;

// Largest and smallest finite value of a run of values, gathered in order. Empty, it
// holds -inf and +inf, so the first finite value sets both ends.
struct SeriesRange {
    double largest = -HUGE_VAL;
    double smallest = HUGE_VAL;
    bool any() const { return largest >= smallest; }
    void add(double v)
    {
        if (!std::isfinite(v))
            return;
        largest = std::max(largest, v);
        smallest = std::min(smallest, v);
    }
    // Another range gathered after this one.
    void add(const SeriesRange& later)
    {
        largest = std::max(largest, later.largest);
        smallest = std::min(smallest, later.smallest);
    }
};

// Where the plot of one series stopped, for a later run of bars that goes on from there.
struct SeriesCarry {
    bool any = false;         // a bar was plotted before
    double prev = 0;          // its value
    unsigned colour = 0;      // the colour in use
    bool joined = false;      // lines: a column was painted, the next joins on at
    int fromX = 0, fromY = 0; // its last point
};

// The same ends, range by range.
bool sameRanges(const std::vector<SeriesRange>& a, const std::vector<SeriesRange>& b);

struct SeriesPlotArgs {
    int height = 0;                 // plot height in pixels
    bool bottomBase = false;        // else the base is the middle line
    bool drawOver = false;          // no background, no zero line
    bool colourByChange = false;    // else by sign
    std::vector<QColor> positive;   // one per series
    std::vector<QColor> other;      // one per series
    bool bars = true;               // else lines
    int unitHeight = 0;
    int unitIndex = 0;
    std::vector<std::span<const double>> series;  // values by bar index (0..count-1)
    int count = 0;                  // number of bars to plot (may leave out the last)
    int first = 0;                  // first visible bar; slot i is bar first + i
    // The slots' pixel columns when the caller already has them for slotList (several
    // plots of one redraw share them); else they are worked out here.
    const chartframe::SlotPixels* pixels = nullptr;
    // The largest and smallest finite value over the plotted values of all series when
    // the caller already has them; else they are worked out here.
    const SeriesRange* range = nullptr;
    // A plot in runs of bars (the same range given to each): the bars [from, to) of the
    // visible ones (to < 0: up to count). A run from 0 paints the ground, a later one
    // does not and goes on from `carry`; with `carry` (one per series) each run leaves
    // its state there.
    int from = 0;
    int to = -1;
    std::vector<SeriesCarry>* carry = nullptr;
};

// Paints into the visible image. Returns false when nothing was drawn: fewer than 2 bars,
// first outside the bars, the plot would end below the chart area, or no slots.
bool plotSeries(QImage& image, const K_CHAR_FRAME_INFO& f, const std::vector<chartframe::Slot>& slotList,
                const SeriesPlotArgs& a);
