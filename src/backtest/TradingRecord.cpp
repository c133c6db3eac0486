/*
 * Works out per-stock trading rules from a STOCK_NAME and replays derived decision marks bar by
 * bar to build a simulated trading record. stockRules gathers derivative status, tick variant, lot
 * multiplier, per-lot cost and fee rule once. simulate feeds each real bar to a Simulation, which
 * keeps the long and short lot counts and their money and writes opens, adds and closes into that
 * bar's BarTrades. tradePrice and tradeMoney price every trade, so opens, adds and closes get the
 * same rounding and fees.
 */
#include "backtest/TradingRecord.h"

#include "charts/DecisionMarks.h"

#include <algorithm>
#include <cmath>

namespace trading {

// ---- the stock ------------------------------------------------------------------------

bool isDerivative(const STOCK_NAME& stock, bool chinaMode)
{
    // In China mode the kind decides; otherwise the first key byte does, read unsigned so bytes
    // above 127 also count as above 64.
    if (chinaMode)
        return stock.kind != 1 && stock.kind != 2;
    return static_cast<unsigned char>(stock.key[0]) > 64;
}

bool isFundType(const STOCK_NAME& stock, bool chinaMode)
{
    return !chinaMode && stock.key[0] == '0' && stock.key[1] != '0';
}

int prefixSubKind(const STOCK_NAME& stock)
{
    const int base = market::prefixBase(stock.kind);
    // Offset of the key's first byte from its kind's prefix base; for example, a base b and a
    // first byte b + 3 give sub-kind 3.
    const int offset = static_cast<unsigned char>(stock.key[0]) - base;
    // A negative base means the kind has no prefix byte; an offset outside 0..15 also falls back
    // to the entry's own sub-kind.
    if (base >= 0 && offset >= 0 && offset < 16)
        return offset;
    return stock.subKind;
}

int keyNumber(const STOCK_NAME& stock)
{
    int n = 0;
    int digits = 0;
    // At most 9 digits: no key number is that long, and the sum stays in range.
    for (std::size_t i = 1; i < sizeof stock.key && digits < 9; ++i, ++digits) {
        const char c = stock.key[i];
        if (c < '0' || c > '9')
            break;
        n = n * 10 + (c - '0');
    }
    return digits > 0 ? n : -1;
}

namespace {

// Value by the key number n of a Taiwan "A" key: bands of three numbers and the pair 100, 101.
double byFuturesNumber(int n, const double (&bands)[5], double pair, double otherwise)
{
    // n / 3 picks the band: 0..2 give bands[0], 3..5 give bands[1], and so on up to 12..14, which
    // give bands[4].
    if (n >= 0 && n <= 14)
        return bands[n / 3];
    if (n == 100 || n == 101)
        return pair;
    return otherwise;
}

}  // namespace

double lotMultiplier(const STOCK_NAME& stock, bool chinaMode)
{
    const bool derivative = isDerivative(stock, chinaMode);
    const int sub = prefixSubKind(stock);
    // Kind 176 derivatives take their multiplier from the prefix sub-kind before any mode rule;
    // other sub-kinds fall through to the rules below.
    if (derivative && stock.kind == 176) {
        if (sub == 0)
            return 10;
        if (sub == 1)
            return 10000;
        if (sub == 2)
            return 1000;
    }
    if (chinaMode) {
        if (stock.kind == 1 || stock.kind == 2)
            return sub >= 1 && sub <= 7 ? 100 : 1;
        return 1;
    }
    if (!derivative)
        return 1000;
    if (stock.key[0] == 'A') {
        static const double kBands[5] = {200, 4000, 1000, 50, 500};
        // For example, key "A4" gives keyNumber 4 and band 4 / 3 = 1, so 4000 units per lot;
        // "A100" gives 50000 and "A20" gives 100.
        return byFuturesNumber(keyNumber(stock), kBands, 50000, 100);
    }
    return 100;
}

double perLotCost(const STOCK_NAME& stock, bool chinaMode)
{
    // Only Taiwan-mode derivatives carry a per-lot cost.
    if (chinaMode || !isDerivative(stock, chinaMode))
        return 0;
    const int n = keyNumber(stock);
    if (stock.key[0] == 'A') {
        static const double kBands[5] = {1600, 2800, 2500, 750, 1500};
        return byFuturesNumber(n, kBands, 2500, 0);
    }
    if (stock.key[0] == 'B')
        return n >= 0 && n <= 2 ? 40 : 0;
    return 50;
}

StockRules stockRules(const STOCK_NAME& stock, bool chinaMode)
{
    StockRules r;
    r.chinaMode = chinaMode;
    r.derivative = isDerivative(stock, chinaMode);
    r.tickVariant = isFundType(stock, chinaMode) ? 1 : 0;
    r.multiplier = lotMultiplier(stock, chinaMode);
    r.perLotCost = perLotCost(stock, chinaMode);
    // Derivatives carry no fee in either mode; China-mode stocks pay a fee only when their prefix
    // sub-kind is not 0.
    if (r.derivative)
        r.fees = FeeRule::None;
    else if (!chinaMode)
        r.fees = FeeRule::Taiwan;
    else
        r.fees = prefixSubKind(stock) != 0 ? FeeRule::China : FeeRule::None;
    return r;
}

int initialLots(int lotRule)
{
    switch (lotRule) {
    case 0: return 7;
    case 1: return 8;
    default: return kLotLimit;
    }
}

// ---- one trade ----------------------------------------------------------------------------

double tradePrice(const DayBar& bar, int priceRule, bool atClose, const StockRules& rules)
{
    if (atClose)
        return bar.close;
    double price = 0;
    if (priceRule == 0) {
        // The negated test also sends a NaN decision price to the open, and the open is returned
        // without tick rounding.
        if (!(bar.low <= bar.decision && bar.decision <= bar.high))
            return bar.open;
        price = bar.decision;
    } else {
        price = (bar.high + bar.low) / 2;
    }
    // Only Taiwan non-derivatives are rounded to the tick; the close and the open fallback never
    // are.
    if (!rules.chinaMode && !rules.derivative)
        price = market::roundToTick(price, rules.tickVariant, false);
    return price;
}

namespace {

// Products of money and rates are taken at 15 significant digits before they are cut,
// so 0.4 % of 25000 is 100 and not 99.99999999999999.
double truncated(double v)
{
    return std::trunc(marks::round15(v));
}

double halfUp(double v)
{
    return std::trunc(marks::round15(v) + 0.5);
}

}  // namespace

double tradeMoney(double price, int lots, Side side, const StockRules& rules)
{
    // The gross amount is taken at 15 significant digits first, so the fee is worked out from the
    // same value that is returned.
    const double amount = marks::round15(price * rules.multiplier * lots);
    const bool buy = side == Side::Buy;
    switch (rules.fees) {
    case FeeRule::China: {
        // For example, 25000 gives a fee of 100, so a buy costs 25100 and a sale brings 24900.
        const double fee = truncated(amount * 0.004);
        return buy ? amount + fee : amount - fee;
    }
    case FeeRule::Taiwan: {
        // For example, 25 at 1000 units gives an amount of 25000 and a fee of halfUp(35.5) = 36,
        // so a buy costs 25036 and a sale brings 25000 - 36 - 75 = 24889.
        const double fee = halfUp(amount * 0.00142);
        return buy ? amount + fee : amount - fee - halfUp(amount * 0.003);
    }
    case FeeRule::None: break;
    }
    return amount;
}

// ---- the record ----------------------------------------------------------------------------

namespace {

// Keeps the long and short lot counts with their money. m_longCost and m_shortProceeds also hold
// the buy-side and sell-side money of the trade being closed, and m_total sums the profit of every
// close.
class Simulation {
public:
    Simulation(int method, const StockRules& rules)
        : m_rules(rules), m_priceRule(priceRuleOf(method)), m_lotRule(lotRuleOf(method)), m_initial(initialLots(m_lotRule))
    {
    }

    double total() const { return m_total; }

    void bar(const DayBar& b, BarTrades& t, bool lastReal)
    {
        const char mark = b.mark;
        switch (mark) {
        case 'B':
            // On a derivative, an open short is bought back first, and its profit is booked on
            // this bar.
            if (m_rules.derivative && m_short > 0)
                close(b, t, m_short, Side::Buy, false);
            // A long position still open is dropped: a new buy starts afresh.
            m_long = 0;
            m_longCost = 0;
            m_firstAddDone = false;
            open(b, t, m_initial, Side::Buy);
            break;
        case 'b':
            add(b, t, Side::Buy);
            break;
        case 'S':
            if (m_long > 0)
                close(b, t, m_long, Side::Sell, false);
            // Clearing the short's money and lots leaves a zero start for a new derivative short,
            // or a flat state for a stock.
            m_shortProceeds = 0;
            m_short = 0;
            if (m_rules.derivative) {
                m_firstAddDone = false;
                open(b, t, m_initial, Side::Sell);
            }
            break;
        case 's':
            if (m_rules.derivative)
                add(b, t, Side::Sell);
            break;
        default:
            break;
        }
        // The last real bar closes what is still open, at its close.
        if (lastReal && mark != 'S' && mark != 'B') {
            if (m_long > 0)
                close(b, t, m_long, Side::Sell, true);
            else if (m_short > 0)
                close(b, t, m_short, Side::Buy, true);
        }
    }

private:
    double price(const DayBar& b, bool atClose) const { return tradePrice(b, m_priceRule, atClose, m_rules); }

    void open(const DayBar& b, BarTrades& t, int lots, Side side)
    {
        // The side's lots and money are replaced outright, so earlier money on that side is
        // discarded.
        const double p = price(b, false);
        if (side == Side::Buy) {
            m_long = lots;
            m_longCost = tradeMoney(p, lots, side, m_rules);
        } else {
            m_short = lots;
            m_shortProceeds = tradeMoney(p, lots, side, m_rules);
        }
        t.openLots = lots;
        t.openPrice = p;
    }

    void add(const DayBar& b, BarTrades& t, Side side)
    {
        int& held = side == Side::Buy ? m_long : m_short;
        int q = 0;
        // Lot rule 1 adds 2 while under the limit; rule 0 adds 2 the first time, then 1; rule 2
        // never adds. For example, rule 0 from 7 goes to 9, then 10, then stops.
        if (m_lotRule == 1 && held < kLotLimit) {
            q = 2;
        } else if (m_lotRule == 0) {
            if (!m_firstAddDone) {
                m_firstAddDone = true;
                q = 2;
            } else if (held < kLotLimit) {
                q = 1;
            }
        }
        // The add is capped at the room left under 10 lots.
        q = std::min(q, kLotLimit - held);
        if (q <= 0)
            return;
        // The money is added to the side's running total, so the close sees the cost or proceeds
        // of all lots held.
        const double p = price(b, false);
        (side == Side::Buy ? m_longCost : m_shortProceeds) += tradeMoney(p, q, side, m_rules);
        held += q;
        t.openLots = q;
        t.openPrice = p;
    }

    // Closes `lots` of the long position (a sale) or of the short one (a buy).
    void close(const DayBar& b, BarTrades& t, int lots, Side side, bool atClose)
    {
        // The closing trade overwrites the opposite side's money. For a long close, P becomes the
        // sale and C keeps the buy cost; for a short close, C becomes the buy-back and P keeps the
        // short proceeds.
        const double p = price(b, atClose);
        if (side == Side::Sell)
            m_shortProceeds = tradeMoney(p, lots, side, m_rules);
        else
            m_longCost = tradeMoney(p, lots, side, m_rules);
        // The per-lot cost counts only the closing lots; for example, closing 10 lots of key "B1"
        // deducts 400.
        const double cost = m_rules.derivative ? lots * m_rules.perLotCost : 0.0;
        const double profit = m_shortProceeds - m_longCost - cost;
        t.closed = true;
        t.profit = profit;
        t.closeLots = lots;
        t.closePrice = p;
        m_total += profit;
        (side == Side::Sell ? m_long : m_short) = 0;
        // Flat again: the next add starts a position of its own, not one on the old money.
        m_longCost = 0;
        m_shortProceeds = 0;
    }

    const StockRules m_rules;
    const int m_priceRule;
    const int m_lotRule;
    const int m_initial;
    int m_long = 0;
    int m_short = 0;
    double m_longCost = 0;        // C: what the long position cost
    double m_shortProceeds = 0;   // P: what the short sale brought (or the long sale)
    double m_total = 0;
    bool m_firstAddDone = false;
};

}  // namespace

Record simulate(std::span<const DayBar> bars, int method, const StockRules& rules)
{
    Record rec;
    rec.bars.resize(bars.size());
    // Every bar gets an empty BarTrades even when nothing is simulated, so the record has one
    // entry per bar.
    if (bars.size() < 2 || method < 0 || method >= kMethodCount)
        return rec;
    Simulation sim(method, rules);
    // The last bar is the prediction bar and is never replayed; with 2 bars only bars[0] is
    // replayed, and it is also the last real bar.
    const std::size_t lastReal = bars.size() - 2;
    for (std::size_t i = 0; i <= lastReal; ++i)
        sim.bar(bars[i], rec.bars[i], i == lastReal);
    rec.total = sim.total();
    rec.simulated = true;
    return rec;
}

}  // namespace trading
