#pragma once

// The rules of the minute K chart, as data: the trade codes with their position rule and
// stop-loss / take-profit marks, the sensor marks (U over-rise, D over-fall), the
// navigation band colours, and the texts of the read-out (trade status, sensor status,
// strength status, energy verdict). Nothing here draws.

#include "charts/DailyReadout.h"
#include "charts/MinuteData.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace minuterules {

enum class Position : std::uint8_t { Unset, Long, Short };
enum class Shape : std::uint8_t { None, Arrow, Dot, Ring };

// Position and exit permission while the codes are read oldest first.
struct TradeState {
    Position position = Position::Unset;
    bool exitAllowed = true;
};

// What one code did: accepted, the marks at the high (sell side) and at the low (buy
// side), and whether it set a position (entry codes).
struct TradeStep {
    bool accepted = false;
    Shape atHigh = Shape::None;
    Shape atLow = Shape::None;
    bool setPosition = false;
};

// Applies a server trade code to the state: S, PSS, LSS (unset or long -> short); B, PBB,
// LBB (unset or short -> long); LS, PS, LB, PB (when an exit is allowed -> unset, and no
// further exit until the next plain S or B). Other codes do nothing.
TradeStep applyTradeCode(QByteArrayView code, TradeState& state);

// The trade step of every bar, codes replayed oldest first; with the position after it.
struct BarTrade {
    TradeStep step;
    Position after = Position::Unset;
};
std::vector<BarTrade> replayTrades(std::span<const MinuteBar> bars);

// Sensor marks of every bar from index 3 (mark ' ' first), with sensorLevel for U and D;
// from bar `from` on (a mark reads its bar and the two before it).
void deriveSensorMarks(std::span<MinuteBar> bars, bool chinaMode, std::size_t from = 0);
// Navigation band colour of every bar with a navigation value (bandColour): up when
// navigation < close, or when equal and the previous bar's colour was up; else down.
// From bar `from` on, going on from the colour the bars before it left.
void deriveBandColours(std::span<MinuteBar> bars, std::int32_t upColour, std::int32_t downColour, std::size_t from = 0);

// ---- read-out texts ----------------------------------------------------------------

using readout::ReadoutItem;
using readout::ReadoutMode;

// Margin wording: market kind 1 or 2 with sub-kind 1.
bool marginWording(const STOCK_NAME& stock);
// Status text of an accepted code (without the prefix); empty for another code.
QString tradeStatusText(QByteArrayView code, bool margin, const ReadoutMode& mode);
// "力道狀態:" with the main force's and the large group's phrases.
QString strengthStatus(const MinuteBar& bar, const ReadoutMode& mode);
// Energy verdict at bar `index` after a code that set the position; empty when none.
QString energyVerdict(std::span<const MinuteBar> bars, int index, Position position, const ReadoutMode& mode);

// The title row: the stock with the period, then the latest real bar's open, high, low
// and close with its change and, when its decision price is not 0, the decision price
// with the close's distance from it in percent; empty with fewer than 2 bars or no stock.
std::vector<ReadoutItem> titleRow(const MinuteChartData& data, const ReadoutMode& mode);
// The rows of the information column for bar `index` (empty for a bad index).
std::vector<ReadoutItem> infoColumn(const MinuteChartData& data, std::span<const BarTrade> trades, int index,
                                    const ReadoutMode& mode);
// Sub-pane read-outs of a bar: bar trend, the flows, inventory direction and trend.
QString minuteBarTrendReadout(const MinuteBar& bar, const ReadoutMode& mode);
std::vector<QString> minuteEnergyReadout(const MinuteBar& bar, bool spotGoods, const ReadoutMode& mode);
QString inventoryDirectionReadout(const MinuteBar& bar, const ReadoutMode& mode);
QString inventoryTrendReadout(const MinuteBar& bar, const ReadoutMode& mode);

}  // namespace minuterules
