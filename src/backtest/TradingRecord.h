#pragma once

// The simulated trading record of the daily decision signals: at every derived buy or
// sell mark it buys, adds to or sells a position of at most 10 lots under one of six
// calculation methods, books the profit of every closed trade after fees and sums it.
// Pure data: the bars come with their marks derived (marks::deriveMarks), the stock
// with the rules worked out once (stockRules); the table around it formats the result.

#include "charts/DayBar.h"
#include "market/MarketStore.h"

#include <span>
#include <vector>

namespace trading {

// ---- the stock ------------------------------------------------------------------------

enum class FeeRule {
    None,      // derivatives, China-mode sub-kind 0: no fee in the value
    China,     // 0.4 % each way, truncated
    Taiwan,    // 0.142 % each way, half up; selling also 0.3 % tax, half up
};

// What the simulation needs of the stock, worked out once when the stock is set.
struct StockRules {
    bool chinaMode = true;
    bool derivative = false;   // trades in contracts and may be sold short
    int tickVariant = 0;       // 1 for Taiwan fund-type keys ('0' then not '0')
    double multiplier = 1;     // units per lot
    double perLotCost = 0;     // charged per lot on every closed trade (Taiwan derivatives)
    FeeRule fees = FeeRule::None;
};

// China mode: every kind but 1 and 2; otherwise a key whose first character is a letter
// (code above 64).
bool isDerivative(const STOCK_NAME& stock, bool chinaMode);
// Taiwan keys beginning with "0" whose second character is not "0".
bool isFundType(const STOCK_NAME& stock, bool chinaMode);
// The sub-kind of the key's market-prefix byte (the entry's own sub-kind when the key
// has no prefix byte of its kind).
int prefixSubKind(const STOCK_NAME& stock);
// The number after the first character of the key, -1 when none follows.
int keyNumber(const STOCK_NAME& stock);
double lotMultiplier(const STOCK_NAME& stock, bool chinaMode);
double perLotCost(const STOCK_NAME& stock, bool chinaMode);
StockRules stockRules(const STOCK_NAME& stock, bool chinaMode);

// ---- methods ----------------------------------------------------------------------------

inline constexpr int kMethodCount = 6;
inline constexpr int kDefaultMethod = 2;
inline constexpr int kLotLimit = 10;

// Price rule: 0 decision or open, 1 middle. Lot rule: 0 = 7, 2, 1; 1 = 8, 2; 2 = all 10.
inline int priceRuleOf(int method) { return method / 3; }
inline int lotRuleOf(int method) { return method % 3; }
int initialLots(int lotRule);
// A stored method: 0..5, anything else the default.
inline int validMethod(int method) { return method >= 0 && method < kMethodCount ? method : kDefaultMethod; }

// ---- one trade ----------------------------------------------------------------------------

enum class Side { Buy, Sell };

// Price of a trade on a bar: the close at the final close-out; otherwise rule 0 the
// decision price when it lies within low..high, else the open; rule 1 (high + low) / 2.
// In Taiwan mode a decision or middle price of a non-derivative is rounded down to the
// price tick.
double tradePrice(const DayBar& bar, int priceRule, bool atClose, const StockRules& rules);
// Money of `lots` lots at `price`, fees included: what a buy costs or a sale brings.
double tradeMoney(double price, int lots, Side side, const StockRules& rules);

// ---- the record ----------------------------------------------------------------------------

// The trades of one bar: the grid's columns 1 to 5.
struct BarTrades {
    bool closed = false;     // a position was closed on this bar
    double profit = 0;       // its profit after fees and costs
    int openLots = 0;        // lots bought (or sold short) to open or add; 0 none
    double openPrice = 0;
    int closeLots = 0;       // lots of the closing trade; 0 none
    double closePrice = 0;
};

struct Record {
    std::vector<BarTrades> bars;   // one per bar; the prediction bar stays empty
    double total = 0;
    bool simulated = false;        // false: fewer than 2 bars or no valid method
};

// Replays the marks of bars[0 .. size - 2] (the last bar is the prediction bar): "B"
// buy, "b" add buy, "S" sell, "s" add sell (derivatives only); a position still open
// on the last real bar is closed at its close.
Record simulate(std::span<const DayBar> bars, int method, const StockRules& rules);

}  // namespace trading
