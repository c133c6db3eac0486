// Feeds arbitrary payloads to the intake operations the trading page uses and to the
// trading file reader, then derives the marks and runs the trading record under all six
// methods. The first byte picks the operation (low three bits) and the starting state
// (bit 3: Taiwan mode, bit 4: a derivative stock, bit 5: start with a few stored bars);
// the rest is the payload. No position may ever exceed 10 lots, and every total is finite.
#include "backtest/TradingFile.h"
#include "backtest/TradingRecord.h"
#include "charts/DailyData.h"
#include "charts/DecisionMarks.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

STOCK_NAME stockFor(bool china, bool derivative)
{
    STOCK_NAME e{};
    if (china) {
        std::strcpy(e.key, derivative ? "\x90IF01" : "0600001");
        std::strcpy(e.code, derivative ? "IF01" : "600001");
        e.kind = derivative ? 4 : 1;
        e.subKind = derivative ? 0 : 1;
    } else {
        std::strcpy(e.key, derivative ? "A001" : "2330");
        std::strcpy(e.code, e.key);
        e.kind = derivative ? 128 : 96;
    }
    std::strcpy(e.name, "name");
    e.decimals = 2;
    return e;
}

void addBars(DayChartData& d, bool china)
{
    const char letters[] = "DBSbsBsb";
    for (int i = 0; i < 8; ++i) {
        DayBar b;
        b.date = i == 7 ? 0 : 86400 * (19000 + i);
        b.open = 10 + i;
        b.high = 11 + i;
        b.low = 9 + i;
        b.close = 10.5 + i;
        b.decision = 10 + i;
        b.navigation = 10 + i % 3;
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
    const STOCK_NAME entry = stockFor(china, flags & 0x10);

    DayChartData d;
    setDayChartStock(d.stock, entry, china);
    if (flags & 0x20)
        addBars(d, china);
    DayIntakeContext ctx;
    ctx.chinaMode = china;

    switch (flags & 0x07) {
    case 0: intakeFullHistory(d, payload, ctx); break;
    case 1: intakeLetteredHistory(d, payload, ctx); break;
    case 2: intakeTodayTomorrow(d, payload, ctx); break;
    case 3: intakeBackTestText(d, payload, ctx); break;
    case 4: intakeIndicators(d, payload, ctx); break;
    case 5: intakeBackTestRecord(d, payload, ctx); break;
    case 6: intakeKind10(d, payload, ctx); break;
    default: trading::decodeTradingFile(payload.toByteArray(), d); break;
    }

    marks::deriveMarks(d.span(), china);
    const trading::StockRules rules = trading::stockRules(entry, china);
    for (int method = 0; method < trading::kMethodCount; ++method) {
        const trading::Record r = trading::simulate(d.span(), method, rules);
        if (!std::isfinite(r.total) || r.bars.size() != d.bars.size())
            __builtin_trap();
        for (const trading::BarTrades& t : r.bars)
            if (t.openLots < 0 || t.openLots > trading::kLotLimit || t.closeLots < 0 || t.closeLots > trading::kLotLimit)
                __builtin_trap();
    }
    DayChartData back;
    back.stock = d.stock;
    if (!trading::decodeTradingFile(trading::encodeTradingFile(d), back) || back.count() != d.count())
        __builtin_trap();
    return 0;
}
