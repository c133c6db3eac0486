// Feeds arbitrary payloads to every intake operation of the daily chart data, and to the
// day data file reader. The first byte picks the operation (low three bits) and the
// starting state (bit 3: Taiwan mode, bit 4: start with a few stored bars, bit 5: an old
// server version, so incoming futures keys are converted); the rest is the payload.
// After each operation the marks, the strengthening walk, one animation tick, the
// sub-pane series and the read-out texts run over the result.
#include "charts/DailyData.h"
#include "charts/DailyDerived.h"
#include "charts/DailyReadout.h"
#include "charts/DayDataFile.h"
#include "charts/DecisionMarks.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

void prepare(DayChartData& d, bool china, bool withBars)
{
    STOCK_NAME e{};
    std::strcpy(e.key, china ? "0600001" : "A001");
    std::strcpy(e.code, china ? "600001" : "A001");
    std::strcpy(e.name, "name");
    e.kind = china ? 1 : 4;
    e.decimals = 2;
    setDayChartStock(d.stock, e, china);
    if (!withBars)
        return;
    const char letters[] = "DBSHFbsU";
    for (int i = 0; i < 8; ++i) {
        DayBar b;
        b.date = i == 7 ? 0 : 86400 * (19000 + i);
        b.open = 10 + i;
        b.high = 11 + i;
        b.low = 9 + i;
        b.close = 10.5 + i;
        b.decision = 10;
        b.navigation = 10 + i % 3;
        b.mainForce = i % 2 ? 3 : -3;
        b.signalText[0] = letters[i];
        setDayDateLabel(b, d.stock, china);
        d.bars.push_back(b);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    const QByteArrayView payload(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const bool china = !(flags & 0x08);

    DayChartData d;
    prepare(d, china, flags & 0x10);
    DayIntakeContext ctx;
    ctx.chinaMode = china;
    ctx.serverVersion = (flags & 0x20) ? 1.0 : kDailyProtocolVersion;

    DayIntakeResult r;
    switch (flags & 0x07) {
    case 0: r = intakeFullHistory(d, payload, ctx); break;
    case 1: r = intakeKind10(d, payload, ctx); break;
    case 2: r = intakeTodayTomorrow(d, payload, ctx); break;
    case 3: r = intakeBackTestText(d, payload, ctx); break;
    case 4: r = intakeIndicators(d, payload, ctx); break;
    case 5: r = intakeLetteredHistory(d, payload, ctx); break;
    case 6: r = intakeColumnHistory(d, payload, ctx); break;
    default: daydata::decodeDayFile(payload.toByteArray(), d); break;
    }
    int first = d.count() / 3;
    int fromEnd = 1;
    adjustAfterPrepend(r.prepended, first, fromEnd, d.count());
    if (first < 0 || (d.count() > 0 && first >= d.count()))
        __builtin_trap();

    marks::deriveMarks(d.span(), china);
    const marks::MarkOptions options{true, bool(flags & 0x40), true};
    const auto kinds = marks::strengthenMarks(d.span(), first, options);
    marks::setAnimationPhases(d.span(), [] { return 7u; });
    for (int i = 0; i < d.count(); ++i) {
        const marks::AnimatedMark a = marks::animatedMark(d.span(), i, options);
        marks::markGeometry(a.kind, 100, 100, int(std::fmod(std::fabs(d.bars[std::size_t(i)].high), 50.0)),
                            marks::phaseAfterTicks(a.markPhase, std::uint64_t(i)));
    }
    for (marks::MarkKind k : kinds)
        marks::markGeometry(k, 10, 10, 8, 0);

    // The chart's data step over the same bars, from the letters again.
    DailyDerived derived;
    DailyDeriveInputs in;
    in.chinaMode = china;
    in.marks = options;
    in.barTrendMode = flags >> 7;
    in.first = first;
    derived.deriveBars(d.span(), in, flags);
    // The live path over the last two bars must accept what the full step just derived.
    if (d.count() >= 2)
        derived.deriveTail(d.span(), in, flags, d.count() - 2);
    if (derived.visibleCount() != std::size_t(d.count() - derived.first()) && d.count() > 0)
        __builtin_trap();
    marks::barTrendSeries(d.span(), flags >> 7);
    marks::inventorySeries(d.span(), flags);

    const readout::ReadoutMode mode{china, bool(flags & 0x80)};
    readout::titleRow(d, mode);
    readout::InfoColumnOptions o;
    o.showVolume = o.showEnergyPercent = true;
    o.first = first;
    o.pageCounter = flags >> 6;
    if (d.count() > 0) {
        readout::infoColumn(d, d.count() - 1, o, mode);
        readout::infoColumn(d, first, o, mode);
        readout::energyReadout(d.bars.front(), mode);
        readout::inventoryReadout(d.bars.front(), mode);
    }
    olderHistoryRequestText(d);
    daydata::encodeDayFile(d);
    return 0;
}
