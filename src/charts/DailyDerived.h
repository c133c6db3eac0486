#pragma once

// What a daily chart derives from its bars and its options, worked out when bars arrive,
// an option changes or the visible bars move, and never while drawing:
//  - the marks of every bar from the server letters, and a random animation phase per
//    bar; both go into the bar records (mark, sensorLevel, markState), where the
//    read-outs and the day data file find them;
//  - over the visible bars: the strengthening walk (A / P marks) with the static shape of
//    each bar, the animated marks, the reference trade prices, the sub-pane series with
//    their ranges, and the price range, largest volume, trend distances and extreme bars.
// The drawing reads all of it and writes none of it.

#include "charts/ChartFrame.h"
#include "charts/DailyData.h"
#include "charts/DecisionMarks.h"
#include "charts/SeriesPlot.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// What a derivation depends on besides the bars.
struct DailyDeriveInputs {
    bool chinaMode = true;
    bool numericCode = false;      // the stock's numeric-code flag (tick rounding of references)
    int tickVariant = 0;           // 1 for fund-type codes
    marks::MarkOptions marks;
    int barTrendMode = 0;          // used modulo 2
    int first = 0;                 // first visible bar
    bool operator==(const DailyDeriveInputs&) const = default;
};

class DailyDerived {
public:
    // The sub-pane series, in the order the panes show them.
    enum Series { BarTrend, Retail, Middle, Large, MainForce, InventoryDirection, InventoryEnergy, InventoryAverage };
    static constexpr int kSeriesCount = 8;

    // Over the visible bars.
    struct VisibleSummary {
        chartframe::PriceRange range;
        double maxVolume = 0;
        double maxNavigationGap = 0;   // largest |close - navigation| of bars with a navigation
        double maxDirectionGap = 0;    // likewise for the direction
        int highestBar = -1;           // bar of the highest high, -1 none
        int lowestBar = -1;            // bar of the lowest low
    };

    // Bars a live update may change at the end and still be derived as a tail.
    static constexpr int kTailBars = 2;

    // The bars changed (or the mode did): marks derived anew from the server letters for
    // every bar, animation phases seeded by `seed` and each bar's date, then as deriveView.
    void deriveBars(std::span<DayBar> bars, const DailyDeriveInputs& in, std::uint32_t seed);
    // Options or the visible range changed: every bar's mark put back as the letters
    // gave it, then the strengthening walk from in.first and everything over the
    // visible bars. `in.first` must lie inside the bars (or be 0 when there are none).
    void deriveView(std::span<DayBar> bars, const DailyDeriveInputs& in);
    // Only bars from `from` on changed (same count, same inputs, the bars before
    // untouched): derives them and what depends on them, as deriveBars would. False,
    // with nothing done, when that is not a tail change (from before tailStart(), another
    // count or other inputs); the caller then runs deriveBars.
    bool deriveTail(std::span<DayBar> bars, const DailyDeriveInputs& in, std::uint32_t seed, int from);
    // A new day: the bars moved one place to the left (the oldest dropped) and those from
    // `from` on changed. The marks are derived anew from the first bar only until the
    // derivation is back in the state it had at the same bar, then from `from` on; the
    // visible bars as deriveView. False, with nothing done, when the per-bar state does
    // not fit (the caller then runs deriveBars).
    bool deriveShifted(std::span<DayBar> bars, const DailyDeriveInputs& in, std::uint32_t seed, int from);
    // The first bar a tail derivation works out again: the last kTailBars bars, or the
    // first visible one when fewer are visible.
    int tailStart() const { return m_tailStart; }
    // New animation phases for every bar (the seed changed).
    void drawPhases(std::span<DayBar> bars, std::uint32_t seed);

    // Bumped when the bars or their phases were derived anew, and by every derivation.
    std::uint64_t dataVersion() const { return m_dataVersion; }
    std::uint64_t viewVersion() const { return m_viewVersion; }
    const DailyDeriveInputs& inputs() const { return m_inputs; }
    std::size_t barCount() const { return m_base.size(); }
    int first() const { return m_inputs.first; }
    // Visible bars: first .. barCount() - 1.
    std::size_t visibleCount() const { return m_staticMarks.size(); }

    // Per visible bar, element k for bar first() + k.
    std::span<const marks::MarkKind> staticMarks() const { return m_staticMarks; }
    std::span<const marks::AnimatedMark> animated() const { return m_animated; }
    std::span<const marks::ReferencePrice> references() const { return m_references; }
    std::span<const double> series(Series which) const
    {
        return {m_series.data() + std::size_t(which) * visibleCount(), visibleCount()};
    }
    // Value range of a series over all but the last visible bar.
    const SeriesRange& leadingRange(Series which) const { return m_leading[std::size_t(which)]; }
    const VisibleSummary& summary() const { return m_summary; }

private:
    struct BaseMark {
        char mark;
        double sensorLevel;
    };
    // Everything over the visible bars from visible bar k on (resuming at tailStart()).
    void walkVisible(std::span<DayBar> bars, std::size_t k);

    std::vector<BaseMark> m_base;   // marks as the letters gave them, one per bar
    std::vector<marks::MarkWalk> m_walk;   // mark derivation state before each bar
    // The state of the walk over the visible bars before tailStart().
    int m_tailStart = 0;
    int m_tailRun = 0;
    std::array<SeriesRange, kSeriesCount> m_tailLeading{};
    VisibleSummary m_tailSummary;
    double m_tailHighest = 0, m_tailLowest = 0;
    DailyDeriveInputs m_inputs;
    std::uint64_t m_dataVersion = 0;
    std::uint64_t m_viewVersion = 0;
    std::vector<marks::MarkKind> m_staticMarks;
    std::vector<marks::AnimatedMark> m_animated;
    std::vector<marks::ReferencePrice> m_references;
    std::vector<double> m_series;   // kSeriesCount runs of visibleCount() values
    std::array<SeriesRange, kSeriesCount> m_leading{};
    VisibleSummary m_summary;
};
