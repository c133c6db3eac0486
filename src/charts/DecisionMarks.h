#pragma once

// Decision marks and indicator series of the K charts, free of drawing: the server's
// signal letters turned into marks, the client's own sensor marks, the strengthening
// over the visible bars, the animated sensor marks, the geometry of every mark
// shape, the reference trade price of a signal bar and the sub-pane series. The chart
// paints what these functions return.

#include "charts/DayBar.h"

#include <QPoint>

#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class QRandomGenerator;

namespace marks {

// Strengthening codes kept in DayBar::markState bits 4..11.
inline constexpr int kStrongSell = 0x50;     // 'P'
inline constexpr int kStrongBuy = 0x41;      // 'A'
inline constexpr int kLargeAddSell = 0x70;
inline constexpr int kLargeAddBuy = 0x61;

// A value rounded to 15 significant digits (so 1.5000000000000002 compares as 1.5).
double round15(double v);

// Derives mark and sensorLevel of every bar, oldest first, from the server letters
// (positions, add-buy/add-sell, over-rise U / over-fall D with the China or Taiwan
// thresholds). Run when the bars change.
void deriveMarks(std::span<DayBar> bars, bool chinaMode);
// The running state of that derivation before a bar: the position the letters set and
// the bars since the last signal.
struct MarkWalk {
    signed char position = 0;   // 0 unset, 1 long, -1 short
    int sinceSignal = 3;
    bool operator==(const MarkWalk&) const = default;
};
// The same derivation from bar `from` on, starting from `state` (what it was before that
// bar); bars before `from` are left alone. With `before` (one per bar), the state before
// each derived bar is written there. Returns the state after the last bar.
MarkWalk deriveMarksFrom(std::span<DayBar> bars, std::size_t from, MarkWalk state, bool chinaMode,
                         std::span<MarkWalk> before = {});

struct MarkOptions {
    bool showBSInfo = false;       // main buy/sell marks and their strengthening
    bool showAuxBSInfo = false;    // plain buy/sell arrows
    bool showHeadFundus = false;   // head/bottom dots, rings, add-buy/add-sell triangles
    bool operator==(const MarkOptions&) const = default;
};

// Every shape a mark is drawn as.
enum class MarkKind {
    None,
    SellArrow, StrongSellArrow, BuyArrow, StrongBuyArrow,
    HeadDot, BottomDot,
    SmallSellTriangle, LargeSellTriangle, SmallBuyTriangle, LargeBuyTriangle,
    OverRiseRing, OverFallRing,
};
// Sell-side kinds sit above the high in "SellArrowColor", the others below the low in
// "BuyArrowColor".
bool isSellSide(MarkKind kind);

// The strengthening walk over the visible bars first..count-1: may turn
// marks into A / P (setting the strengthening codes 0x41 / 0x50) and returns, for each
// visible bar in order (element 0 is bar `first`), the static shape to draw
// (None, the four arrows, HeadDot or BottomDot). Empty when first is outside the bars.
std::vector<MarkKind> strengthenMarks(std::span<DayBar> bars, int first, const MarkOptions& options);
// The same walk a bar at a time, for a caller that visits the bars anyway: made for
// `first` (inside the bars), then step(first), step(first + 1), ... in order.
class MarkStrengthener {
public:
    // `run` resumes a walk at `first` that an earlier walk reached with that counter.
    MarkStrengthener(std::span<DayBar> bars, int first, const MarkOptions& options, int run = 0);
    MarkKind step(std::size_t i);
    // The run counter before the next step.
    int run() const { return m_run; }

private:
    std::span<DayBar> m_bars;
    MarkOptions m_options;
    long long m_mainSum5 = 0;   // main force of the bar and the 4 before it
    int m_run = 0;
};

// Sets the animation phase of every bar to random(0..99) % 16. `random` returns any
// non-negative integer; it is taken modulo 100 first. The generator variant draws one
// number per bar, oldest first, mapped to 0..99 as QRandomGenerator::bounded(100) does.
void setAnimationPhases(std::span<DayBar> bars, const std::function<unsigned()>& random);
void setAnimationPhases(std::span<DayBar> bars, QRandomGenerator& generator);
// A bar's phase as a seeded hash of its date, 0..99 taken modulo 16: a bar keeps its
// phase when other bars change or the array shifts, so a live update leaves the
// bouncing of the unchanged marks alone.
int seededPhase(std::uint32_t seed, std::int32_t date);
void setSeededPhases(std::span<DayBar> bars, std::uint32_t seed);

// The animated sensor mark of bar `index` (marks s, b, U and D; kind None for any other
// mark or index). s and b are large or small by the bar and the two before it; U and D
// are rings. `drawn` tells whether the options show it, markPhase is the bar's phase.
// Reads only: the strengthening code an add mark takes is in strengthCode.
struct AnimatedMark {
    MarkKind kind = MarkKind::None;   // a triangle or a ring, or None
    bool drawn = false;
    int markPhase = 0;
    int strengthCode = -1;            // s, b: 0x70 / 0x61 when large, else 0; -1: none given
};
AnimatedMark animatedMark(std::span<const DayBar> bars, int index, const MarkOptions& options);
// The phase of an animated mark `ticks` animation ticks after it stood at `phase`: each
// tick steps it down by one, modulo 16.
inline int phaseAfterTicks(int phase, std::uint64_t ticks)
{
    return int((unsigned(phase) + 16u - unsigned(ticks % 16u)) % 16u);
}

// ---- geometry ---------------------------------------------------------------------------

// A box as the chart's canvas takes it for an ellipse: left/top inclusive,
// right/bottom exclusive (width = right - left).
struct MarkBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// What to paint for one mark, in the coordinates given (the price pane's).
struct MarkGeometry {
    MarkKind kind = MarkKind::None;
    bool sellSide = false;        // colour: "SellArrowColor", else "BuyArrowColor"
    bool hasTriangle = false;     // filled triangle, pen width 1
    QPoint triangle[3];
    bool hasShaft = false;        // line from shaftFrom to shaftTo
    QPoint shaftFrom, shaftTo;
    int shaftWidth = 0;           // 3 plain, 5 strong
    bool hasEllipse = false;
    bool ellipseFilled = false;   // dots filled, rings hollow
    MarkBox ellipse;
};
// x = slot centre, y = y(high) for sell-side kinds and y(low) for buy-side kinds,
// w = slot width rounded to the nearest integer, markPhase = animation offset (above 2
// counts as 2; ignored by arrows and dots).
MarkGeometry markGeometry(MarkKind kind, int x, int y, int w, int markPhase);

// ---- reference price --------------------------------------------------------------------

// Reference trade price of a trade mark: B, A, b on the buy side, S, P, s on the sell side.
struct ReferencePrice {
    bool available = false;   // the bar's mark is a trade mark
    bool buySide = false;
    double reference = 0;
    double extreme = 0;       // the high for buy marks, the low for sell marks
};
// The traded price when above 0, else the ladder on open against decision with the
// low/high adjustment; in Taiwan mode for numeric codes the reference and the extreme
// are rounded to the exchange tick; a ladder reference outside [low, high] becomes the
// mid price. The tick variant is 1 for fund-type codes ('0' then not '0'), as the
// cursor price line uses.
ReferencePrice referencePrice(const DayBar& bar, bool chinaMode, bool numericCode, int tickVariant = 0);
// The ladders alone (before the tick rounding and the mid-price fallback).
double buyLadder(double open, double low, double decision);
double sellLadder(double open, double high, double decision);

// ---- sub-pane series --------------------------------------------------------------------

// Bar trend: mode 0 (close - navigation) * 100 / navigation (0 unless both > 0);
// mode 1 (close - decision) / close * 100 + (invEnergy - invAverage) + invDirection
// (0 unless close > 0). One value per bar.
std::vector<double> barTrendSeries(std::span<const DayBar> bars, int barTrendMode);
// One value of it (mode already 0 or 1).
inline double barTrendValue(const DayBar& b, int mode)
{
    double v = 0;
    if (mode == 0) {
        if (b.close > 0 && b.navigation > 0)
            v = (b.close - b.navigation) * 100 / b.navigation;
    } else if (b.close > 0) {
        v = (b.close - b.decision) / b.close * 100 + (b.storageEnergy - b.storageAverage) + b.storageTrend;
    }
    return std::isfinite(v) ? v : 0.0;
}
// Energy: retail, middle, large, main force; one value per bar each.
struct EnergySeries {
    std::vector<double> retail, middle, large, mainForce;
};
EnergySeries energySeries(std::span<const DayBar> bars);
// Inventory pane by energyMode (taken mod 5): which plots it holds and their series.
// Every series has `plotCount` values: the bars, less the last when the last value of
// the plotted series (direction; average in modes 3 and 4) is 0.
struct InventorySeries {
    bool directionBars = false;      // modes 0, 2, 4
    bool directionLine = false;      // modes 1, 2 (coloured by change)
    bool energyLines = false;        // modes 3, 4: energy and average scaled together
    std::vector<double> direction;
    std::vector<double> energy;
    std::vector<double> average;
    int plotCount = 0;
};
InventorySeries inventorySeries(std::span<const DayBar> bars, int energyMode);

}  // namespace marks
