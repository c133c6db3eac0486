#include "charts/DailyDerived.h"

#include <algorithm>
#include <cmath>

void DailyDerived::deriveBars(std::span<DayBar> bars, const DailyDeriveInputs& in, QRandomGenerator& random)
{
    marks::deriveMarks(bars, in.chinaMode);
    m_base.resize(bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i)
        m_base[i] = BaseMark{bars[i].mark, bars[i].sensorLevel};
    // Oldest first, one generated number per bar.
    marks::setAnimationPhases(bars, random);
    ++m_dataVersion;
    deriveView(bars, in);
}

void DailyDerived::drawPhases(std::span<DayBar> bars, QRandomGenerator& random)
{
    marks::setAnimationPhases(bars, random);
    ++m_dataVersion;
    deriveView(bars, m_inputs);
}

void DailyDerived::deriveView(std::span<DayBar> bars, const DailyDeriveInputs& in)
{
    ++m_viewVersion;
    m_inputs = in;
    const std::size_t total = bars.size();
    // The marks as the letters gave them: the strengthening walk and the add marks below
    // rewrite them for the visible bars. The phases stay.
    if (m_base.size() == total) {
        for (std::size_t i = 0; i < total; ++i) {
            DayBar& b = bars[i];
            b.mark = m_base[i].mark;
            b.sensorLevel = m_base[i].sensorLevel;
            b.setStrengthCode(0);
        }
    }
    const int first = total == 0 ? 0 : std::clamp(in.first, 0, int(total) - 1);
    m_inputs.first = first;
    const std::size_t n = total - std::size_t(first);
    m_staticMarks.resize(n);
    m_animated.resize(n);
    m_references.resize(n);
    m_series.resize(std::size_t(kSeriesCount) * n);
    m_leading.fill(SeriesRange{});
    m_summary = VisibleSummary{};
    if (n == 0)
        return;

    double* const trend = m_series.data();
    double* const retail = trend + n;
    double* const middle = retail + n;
    double* const large = middle + n;
    double* const mainForce = large + n;
    double* const direction = mainForce + n;
    double* const storage = direction + n;
    double* const average = storage + n;
    const int trendMode = ((in.barTrendMode % 2) + 2) % 2;
    // Gathered in locals and stored once after the loop.
    std::array<SeriesRange, kSeriesCount> leading{};
    VisibleSummary sum;
    double highest = 0, lowest = 0;

    marks::MarkStrengthener strengthen(bars, first, in.marks);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = std::size_t(first) + k;
        DayBar& b = bars[i];

        sum.range.add(b.high, b.low, b.decision, b.navigation);
        sum.maxVolume = std::max(sum.maxVolume, double(b.volume));
        if (b.navigation != 0)
            sum.maxNavigationGap = std::max(sum.maxNavigationGap, std::fabs(b.close - b.navigation));
        if (b.direction != 0)
            sum.maxDirectionGap = std::max(sum.maxDirectionGap, std::fabs(b.close - b.direction));
        if (sum.highestBar < 0 || b.high > highest) {
            sum.highestBar = int(i);
            highest = b.high;
        }
        if (sum.lowestBar < 0 || b.low < lowest) {
            sum.lowestBar = int(i);
            lowest = b.low;
        }

        // The walk turns this bar's mark into A / P where it strengthens; the bars before
        // it are final by then, as the add marks read them.
        m_staticMarks[k] = strengthen.step(i);
        const marks::AnimatedMark am = marks::animatedMark(bars, int(i), in.marks);
        if (am.strengthCode >= 0)
            b.setStrengthCode(am.strengthCode);
        m_animated[k] = am;
        m_references[k] = marks::referencePrice(b, in.chinaMode, in.numericCode, in.tickVariant);

        trend[k] = marks::barTrendValue(b, trendMode);
        retail[k] = b.retail;
        middle[k] = b.middle;
        large[k] = b.large;
        mainForce[k] = b.mainForce;
        direction[k] = b.storageTrend;
        storage[k] = b.storageEnergy;
        average[k] = b.storageAverage;
        if (k + 1 < n) {
            for (int s = 0; s < kSeriesCount; ++s)
                leading[std::size_t(s)].add(m_series[std::size_t(s) * n + k]);
        }
    }
    m_leading = leading;
    m_summary = sum;
}
