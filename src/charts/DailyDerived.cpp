#include "charts/DailyDerived.h"

#include <algorithm>
#include <cmath>

void DailyDerived::deriveBars(std::span<DayBar> bars, const DailyDeriveInputs& in, std::uint32_t seed)
{
    m_walk.resize(bars.size());
    marks::deriveMarksFrom(bars, 0, marks::MarkWalk{}, in.chinaMode, m_walk);
    m_base.resize(bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i)
        m_base[i] = BaseMark{bars[i].mark, bars[i].sensorLevel};
    marks::setSeededPhases(bars, seed);
    ++m_dataVersion;
    deriveView(bars, in);
}

bool DailyDerived::deriveTail(std::span<DayBar> bars, const DailyDeriveInputs& in, std::uint32_t seed, int from)
{
    const std::size_t total = bars.size();
    if (total == 0 || m_base.size() != total || m_walk.size() != total || !(in == m_inputs) || from < m_tailStart
        || from < 0 || std::size_t(from) > total)
        return false;
    // Marks of the letters resume at the first changed bar; the phases follow the dates.
    if (std::size_t(from) < total)
        marks::deriveMarksFrom(bars, std::size_t(from), m_walk[std::size_t(from)], in.chinaMode, m_walk);
    for (std::size_t i = std::size_t(from); i < total; ++i) {
        m_base[i] = BaseMark{bars[i].mark, bars[i].sensorLevel};
        bars[i].setAnimationPhase(marks::seededPhase(seed, bars[i].date));
    }
    ++m_dataVersion;
    ++m_viewVersion;
    // The visible walk resumes at the tail start, the bars there back as the letters gave them.
    for (std::size_t i = std::size_t(m_tailStart); i < total; ++i) {
        bars[i].mark = m_base[i].mark;
        bars[i].sensorLevel = m_base[i].sensorLevel;
        bars[i].setStrengthCode(0);
    }
    walkVisible(bars, std::size_t(m_tailStart - m_inputs.first));
    return true;
}

bool DailyDerived::deriveShifted(std::span<DayBar> bars, const DailyDeriveInputs& in, std::uint32_t seed, int from)
{
    const std::size_t total = bars.size();
    if (total < 4 || m_base.size() != total || m_walk.size() != total || in.chinaMode != m_inputs.chinaMode || from < 3
        || std::size_t(from) > total)
        return false;
    // What the bars had, one place to the left with them.
    std::move(m_base.begin() + 1, m_base.end(), m_base.begin());
    std::move(m_walk.begin() + 1, m_walk.end(), m_walk.begin());
    // From the first bar until the walk reaches the state the old one had before the
    // same bar (a sensor mark needs the same index rule on both sides: from bar 3).
    marks::MarkWalk state{};
    std::size_t i = 0;
    for (; i < std::size_t(from); ++i) {
        if (i >= 3 && state == m_walk[i])
            break;
        m_walk[i] = state;
        state = marks::deriveMarksFrom(bars.first(i + 1), i, state, in.chinaMode);
        m_base[i] = BaseMark{bars[i].mark, bars[i].sensorLevel};
    }
    if (i == std::size_t(from) && i < total)
        m_walk[i] = state;
    if (std::size_t(from) < total)
        marks::deriveMarksFrom(bars, std::size_t(from), m_walk[std::size_t(from)], in.chinaMode, m_walk);
    for (std::size_t k = std::size_t(from); k < total; ++k) {
        m_base[k] = BaseMark{bars[k].mark, bars[k].sensorLevel};
        bars[k].setAnimationPhase(marks::seededPhase(seed, bars[k].date));
    }
    ++m_dataVersion;
    deriveView(bars, in);
    return true;
}

void DailyDerived::drawPhases(std::span<DayBar> bars, std::uint32_t seed)
{
    marks::setSeededPhases(bars, seed);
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
    m_tailStart = std::max(first, int(total) - kTailBars);
    m_tailRun = 0;
    m_tailLeading.fill(SeriesRange{});
    m_tailSummary = VisibleSummary{};
    m_tailHighest = m_tailLowest = 0;
    m_leading.fill(SeriesRange{});
    m_summary = VisibleSummary{};
    if (n == 0)
        return;
    walkVisible(bars, 0);
}

void DailyDerived::walkVisible(std::span<DayBar> bars, std::size_t kFrom)
{
    const std::size_t total = bars.size();
    const int first = m_inputs.first;
    const std::size_t n = total - std::size_t(first);
    const DailyDeriveInputs& in = m_inputs;
    const std::size_t kTail = std::size_t(m_tailStart - first);

    double* const trend = m_series.data();
    double* const retail = trend + n;
    double* const middle = retail + n;
    double* const large = middle + n;
    double* const mainForce = large + n;
    double* const direction = mainForce + n;
    double* const storage = direction + n;
    double* const average = storage + n;
    const int trendMode = ((in.barTrendMode % 2) + 2) % 2;
    // Gathered in locals and stored once after the loop; a resumed walk starts from what
    // the full one had gathered before the tail.
    std::array<SeriesRange, kSeriesCount> leading{};
    VisibleSummary sum;
    double highest = 0, lowest = 0;
    int run = 0;
    if (kFrom > 0) {
        leading = m_tailLeading;
        sum = m_tailSummary;
        highest = m_tailHighest;
        lowest = m_tailLowest;
        run = m_tailRun;
    }

    marks::MarkStrengthener strengthen(bars, first + int(kFrom), in.marks, run);
    for (std::size_t k = kFrom; k < n; ++k) {
        const std::size_t i = std::size_t(first) + k;
        DayBar& b = bars[i];
        if (k == kTail && kFrom == 0) {
            m_tailLeading = leading;
            m_tailSummary = sum;
            m_tailHighest = highest;
            m_tailLowest = lowest;
            m_tailRun = strengthen.run();
        }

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
