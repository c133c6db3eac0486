#pragma once

// A daily chart's bar records byte for byte and everything it derived from them (mark
// shapes, animated marks, reference prices, series, ranges, the visible summary), to
// compare two charts, or one chart before and after a step.

#include "charts/DailyChart.h"
#include "charts/DailyDerived.h"
#include "charts/DecisionMarks.h"

#include <QByteArray>

#include <array>
#include <vector>

struct DerivedSnapshot {
    QByteArray bars;
    std::vector<int> shapes;
    std::vector<std::array<int, 4>> animated;   // kind, drawn, phase, strengthening code
    std::vector<std::array<double, 4>> references;
    std::vector<double> series, ranges;
    std::array<double, 7> summary{};
    bool operator==(const DerivedSnapshot&) const = default;
};

inline DerivedSnapshot derivedOf(const C_K_CHART& chart)
{
    DerivedSnapshot s;
    const auto& bars = chart.data().bars;
    s.bars = QByteArray(reinterpret_cast<const char*>(bars.data()), qsizetype(bars.size() * sizeof(DayBar)));
    const DailyDerived& d = chart.derived();
    for (marks::MarkKind k : d.staticMarks())
        s.shapes.push_back(int(k));
    for (const marks::AnimatedMark& a : d.animated())
        s.animated.push_back({int(a.kind), int(a.drawn), a.markPhase, a.strengthCode});
    for (const marks::ReferencePrice& r : d.references())
        s.references.push_back({double(r.available), double(r.buySide), r.reference, r.extreme});
    for (int k = 0; k < DailyDerived::kSeriesCount; ++k) {
        const auto which = DailyDerived::Series(k);
        s.series.insert(s.series.end(), d.series(which).begin(), d.series(which).end());
        s.ranges.push_back(d.leadingRange(which).largest);
        s.ranges.push_back(d.leadingRange(which).smallest);
    }
    const DailyDerived::VisibleSummary& v = d.summary();
    s.summary = {v.range.max, v.range.min, v.maxVolume, v.maxNavigationGap, v.maxDirectionGap,
                 double(v.highestBar), double(v.lowestBar)};
    return s;
}
