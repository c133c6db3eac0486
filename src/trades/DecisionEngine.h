#pragma once

// The trade-by-trade decision engine. It walks the trades of the day, oldest first,
// keeps a long energy L and a short energy H (single precision), and opens, closes and
// reverses a simulated position when |L - H| reaches the module, on stop-profit and
// stop-loss hits, and at the end of the day.
//
// Prices are handled in whole price units (price x 10^decimals), so every difference
// is exact and "rounded to the decimals" costs nothing. The same kernel serves the
// transaction list (which records positions and actions) and the batch runs (which
// only want the profit and the trade count).

#include "trades/DecisionSetup.h"
#include "trades/TradeRecord.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

namespace trades {

// The set-up, unpacked and with its texts parsed, for one price scale.
struct EngineSetup {
    bool swing = false;
    bool autoOrder = false;
    int module = 20;
    int sampling = 0;
    float swingRatio = 0.1f;
    bool stopLoss = false;
    bool lossRatioOn = false;
    bool reverse = false;
    bool hasMaxLoss = false;
    std::int64_t maxLossUnits = 0;      // |maximum loss| in price units, rounded up
    float lossRatio = 0.1f;
    bool stopProfit = false;
    bool profitRatioOn = false;
    bool hasMaxProfit = false;
    std::int64_t maxProfitUnits = 0;
    float profitRatio = 0.1f;
};
EngineSetup engineSetup(const DECITION_SETUP& s, std::int64_t scale);

// The trades the engine reads: one entry per slot of the day.
struct EngineTape {
    std::vector<std::int32_t> time;     // 0 = slot not loaded
    std::vector<std::int64_t> price;    // price units
    std::int64_t reference = 0;         // previous close, price units
    std::int64_t scale = 100;
    int decimals = 2;
    int closeTime = 0;                  // seconds of day, 0 = none
    bool eligible = true;               // the stock's market trades by the engine

    int size() const { return int(time.size()); }
    struct View view() const;
};

// The engine's read-only view of trades (the list's own arrays or a tape's).
struct View {
    const std::int32_t* time = nullptr;
    const std::int64_t* price = nullptr;
    int size = 0;
    std::int64_t reference = 0;
    int closeTime = 0;
    bool eligible = true;
};
inline View EngineTape::view() const
{
    return View{time.data(), price.data(), size(), reference, closeTime, eligible};
}

struct EngineState {
    bool run = false;
    bool endOfDayClosed = false;
    int upCount = 0;
    int downCount = 0;
    int tradeCount = 0;
    std::int32_t lastSampleTime = 0;
    float longEnergy = 0;               // L
    float shortEnergy = 0;              // H
    std::int64_t profit = 0;            // realised, price units
    std::int64_t highest = 0;
    std::int64_t lowest = 0;
    std::int64_t sumRises = 0;
    std::int64_t sumFalls = 0;
    double averageRise = 0;
    double averageFall = 0;
    std::int64_t sampleStart = 0;
    // The trade before the next one.
    bool havePrevious = false;
    std::int64_t previousPrice = 0;
    std::int64_t previousChange = 0;
    std::int32_t position = 0;          // Position
    std::int64_t entry = 0;             // entry price units, 0 when flat
    std::int64_t lastPrice = 0;

    // Result of the open position at the last trade processed.
    std::int64_t openResult() const;
};

// What happened at one trade.
enum class Action : std::uint8_t { None, OpenLong, OpenShort, CloseLong, CloseShort, EndOfDay };

struct TradeStep {
    int index = 0;
    std::int64_t change = 0;
    std::int32_t position = 0;
    std::int64_t entry = 0;
    // When the engine acted at this trade:
    bool acted = false;
    Action close = Action::None;        // CloseLong / CloseShort / EndOfDay
    std::int32_t closedPosition = 0;    // the position that was closed
    std::int64_t closeProfit = 0;
    Action open = Action::None;         // OpenLong / OpenShort
};

// Runs trades from..to-1 (slots without a time or price are skipped) and continues
// `state`. `onStep` (may be null) sees every processed trade.
class StepSink {
public:
    virtual ~StepSink() = default;
    virtual void step(const TradeStep& s) = 0;
};
void runEngine(const View& tape, const EngineSetup& setup, EngineState& state, int from, int to, StepSink* sink);

// A full run from a cleared state; the state's `run` flag is set.
EngineState runAll(const View& tape, const EngineSetup& setup, StepSink* sink = nullptr);

struct RunResult {
    int module = 0;
    double profit = 0;       // realised + open, in price
    int trades = 0;
    bool operator==(const RunResult&) const = default;
};
// A quiet full run: profit and trade count only.
RunResult runQuiet(const EngineTape& tape, const DECITION_SETUP& setup);

// "n%d,A%+.<decimals>f,N%d".
QByteArray resultText(const RunResult& r, int decimals);
// Items of a result text: "n" module, "A" profit, "N" trades; other letters ignored.
RunResult parseResultText(const QByteArray& text);

}  // namespace trades
