// The trading record simulation: the stock rules (derivatives, lot multipliers, per-lot
// costs, fees), the trade price of each price rule, and small signal series per
// calculation method with the profits after fees worked out by hand.

#include "backtest/TradingRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace trading;

namespace {

STOCK_NAME stock(const char* key, int kind, int subKind = 0, const char* code = nullptr)
{
    STOCK_NAME s{};
    std::strncpy(s.key, key, sizeof s.key - 1);
    std::strncpy(s.code, code ? code : key, sizeof s.code - 1);
    s.kind = std::int16_t(kind);
    s.subKind = std::uint8_t(subKind);
    s.decimals = 2;
    return s;
}

// China-mode key: the market-prefix byte, then the code.
STOCK_NAME chinaStock(int prefixByte, const char* code, int kind, int subKind)
{
    const std::string key = std::string(1, char(prefixByte)) + code;
    return stock(key.c_str(), kind, subKind, code);
}

DayBar bar(char mark, double open, double high, double low, double close, double decision)
{
    DayBar b;
    b.date = 1704067200;
    b.open = open;
    b.high = high;
    b.low = low;
    b.close = close;
    b.decision = decision;
    b.mark = mark;
    return b;
}

// A bar whose decision price lies inside low..high, so rule 0 trades at it.
DayBar at(char mark, double decision, double close = 0)
{
    return bar(mark, decision, decision + 0.5, decision - 0.5, close > 0 ? close : decision, decision);
}

DayBar prediction()
{
    DayBar b = at(' ', 10.0);
    b.date = 0;
    return b;
}

}  // namespace

TEST(TradingRules, StocksTheirLotsCostsAndFees)
{
    struct Case {
        const char* name;
        STOCK_NAME s;
        bool china;
        bool derivative;
        double multiplier;
        double perLot;
        FeeRule fees;
        int tickVariant;
    };
    const Case cases[] = {
        {"China index (Shanghai sub-kind 0)", chinaStock(48, "000001", 1, 0), true, false, 1, 0, FeeRule::None, 0},
        {"China A share", chinaStock(49, "600000", 1, 1), true, false, 100, 0, FeeRule::China, 0},
        {"China Shenzhen sub-kind 7", chinaStock(87, "300001", 2, 7), true, false, 100, 0, FeeRule::China, 0},
        {"China futures: a derivative, one unit, no cost", chinaStock(144, "IF01", 4, 0), true, true, 1, 0, FeeRule::None, 0},
        {"kind 176 sub-kind 1", chinaStock(177, "GC", 176, 1), true, true, 10000, 0, FeeRule::None, 0},
        {"kind 176 sub-kind 2", chinaStock(178, "SI", 176, 2), true, true, 1000, 0, FeeRule::None, 0},
        {"Taiwan listed share", stock("2330", 96), false, false, 1000, 0, FeeRule::Taiwan, 0},
        {"Taiwan fund-type key", stock("0615", 96), false, false, 1000, 0, FeeRule::Taiwan, 1},
        {"Taiwan 00-key is no fund", stock("0050", 96), false, false, 1000, 0, FeeRule::Taiwan, 0},
        {"A001", stock("A001", 128), false, true, 200, 1600, FeeRule::None, 0},
        {"A005", stock("A005", 128), false, true, 4000, 2800, FeeRule::None, 0},
        {"A008", stock("A008", 128), false, true, 1000, 2500, FeeRule::None, 0},
        {"A010", stock("A010", 128), false, true, 50, 750, FeeRule::None, 0},
        {"A014", stock("A014", 128), false, true, 500, 1500, FeeRule::None, 0},
        {"A101", stock("A101", 128), false, true, 50000, 2500, FeeRule::None, 0},
        {"A050: other numbers", stock("A050", 128), false, true, 100, 0, FeeRule::None, 0},
        {"A without a number", stock("AX", 128), false, true, 100, 0, FeeRule::None, 0},
        {"B002", stock("B002", 128), false, true, 100, 40, FeeRule::None, 0},
        {"B003", stock("B003", 128), false, true, 100, 0, FeeRule::None, 0},
        {"other letter keys", stock("C123", 128), false, true, 100, 50, FeeRule::None, 0},
    };
    for (const Case& c : cases) {
        const StockRules r = stockRules(c.s, c.china);
        EXPECT_EQ(r.derivative, c.derivative) << c.name;
        EXPECT_EQ(r.multiplier, c.multiplier) << c.name;
        EXPECT_EQ(r.perLotCost, c.perLot) << c.name;
        EXPECT_EQ(r.fees, c.fees) << c.name;
        EXPECT_EQ(r.tickVariant, c.tickVariant) << c.name;
    }
}

TEST(TradingRules, TradePriceAndMoney)
{
    const StockRules listed = stockRules(stock("2330", 96), false);
    const StockRules fund = stockRules(stock("0615", 96), false);
    const StockRules futures = stockRules(stock("A001", 128), false);
    const StockRules china = stockRules(chinaStock(49, "600000", 1, 1), true);
    const DayBar inside = bar(' ', 10.0, 10.40, 10.0, 10.2, 10.12);
    const DayBar outside = bar(' ', 10.0, 10.33, 10.0, 10.2, 9.0);
    struct Case {
        const char* name;
        const DayBar* b;
        int rule;
        bool atClose;
        const StockRules* r;
        double price;
    };
    const Case cases[] = {
        {"decision inside low..high (China: as it is)", &inside, 0, false, &china, 10.12},
        {"decision inside, Taiwan: down to the 0.05 tick", &inside, 0, false, &listed, 10.10},
        {"decision outside low..high: the open", &outside, 0, false, &listed, 10.0},
        {"middle, Taiwan listed: 10.165 down to 10.15", &outside, 1, false, &listed, 10.15},
        {"middle, Taiwan fund: 10.165 down to the 0.1 tick", &outside, 1, false, &fund, 10.1},
        {"middle, derivative: not rounded", &outside, 1, false, &futures, 10.165},
        {"close-out: the close", &outside, 1, true, &listed, 10.2},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(tradePrice(*c.b, c.rule, c.atClose, *c.r), c.price, 1e-9) << c.name;

    // 10 lots at 10.00, Taiwan: 100000 + 142 fee; selling at 12.00: 120000 - 170 fee - 360 tax.
    EXPECT_EQ(tradeMoney(10.0, 10, Side::Buy, listed), 100142);
    EXPECT_EQ(tradeMoney(12.0, 10, Side::Sell, listed), 119470);
    // China, 100 shares a lot: 2 lots at 12.50 = 2500, fee truncate(10.0) = 10.
    EXPECT_EQ(tradeMoney(12.5, 2, Side::Buy, china), 2510);
    EXPECT_EQ(tradeMoney(125.0, 2, Side::Sell, china), 25000 - 100);
    // A price a hair below 2.50 (as arithmetic on prices leaves it) still makes the fee
    // of 2500, not one less.
    EXPECT_EQ(tradeMoney(std::nextafter(2.5, 0.0), 10, Side::Buy, china), 2510);
    // Derivatives: no fee in the value.
    EXPECT_EQ(tradeMoney(100.0, 3, Side::Sell, futures), 60000);
}

TEST(TradingRecord, SignalSeriesPerMethod)
{
    struct Expected {
        int bar;
        int openLots;
        double openPrice;
        int closeLots;
        double closePrice;
        double profit;   // checked when closeLots > 0
    };
    struct Case {
        const char* name;
        STOCK_NAME s;
        bool china;
        int method;
        std::vector<DayBar> bars;   // the last one is the prediction bar
        std::vector<Expected> trades;
        double total;
    };
    const Case cases[] = {
        // Method 3: buys all 10 lots at 10.00: 100000 + half-up(142) = 100142; "b" adds
        // nothing; sells 10 at 12.00: 120000 - half-up(170.4) - half-up(360) = 119470.
        // Profit 119470 - 100142 = 19328.
        {"method 3, Taiwan listed: B, b, S",
         stock("2330", 96), false, 2,
         {at('B', 10.0), at('b', 11.0), at('S', 12.0), prediction()},
         {{0, 10, 10.0, 0, 0, 0}, {2, 0, 0, 10, 12.0, 19328}},
         19328},
        // Method 1: 7 lots at 10.00 = 70000 + half-up(99.4) = 70099; 2 lots = 20000 + 28
        // = 20028; 1 lot = 10000 + 14 = 10014; cost 100141. The fourth "b" finds 10 lots
        // and adds none. The last real bar closes all 10 at its close 10.50: 105000 -
        // half-up(149.1) - half-up(315) = 104536. Profit 104536 - 100141 = 4395.
        {"method 1, Taiwan listed: B, b, b, b buys 7, 2, 1 and then nothing",
         stock("2330", 96), false, 0,
         {at('B', 10.0), at('b', 10.0), at('b', 10.0), at('b', 10.0, 10.5), prediction()},
         {{0, 7, 10.0, 0, 0, 0}, {1, 2, 10.0, 0, 0, 0}, {2, 1, 10.0, 0, 0, 0}, {3, 0, 0, 10, 10.5, 4395}},
         4395},
        // Method 3, China A share (100 shares a lot): the decision 9.00 lies below the
        // low 9.50, so the buy takes the open 10.00: 10 lots = 10000 + truncate(40) =
        // 10040. The sale at 11.00: 11000 - truncate(44) = 10956. Profit 916.
        {"method 3, China: a decision outside low..high trades at the open",
         chinaStock(49, "600000", 1, 1), true, 2,
         {bar('B', 10.0, 10.5, 9.5, 10.2, 9.0), at('S', 11.0), prediction()},
         {{0, 10, 10.0, 0, 0, 0}, {1, 0, 0, 10, 11.0, 916}},
         916},
        // Method 6 (middle price), China A share: (10.40 + 9.80) / 2 = 10.10, 10 lots =
        // 10100 + truncate(40.4) = 10140. Still long on the last real bar: sold at its
        // close 10.60: 10600 - truncate(42.4) = 10558. Profit 418.
        {"method 6, China: an open long position is sold at the last close",
         chinaStock(49, "600000", 1, 1), true, 5,
         {bar('B', 10.0, 10.4, 9.8, 10.2, 10.0), bar(' ', 10.2, 10.7, 10.1, 10.6, 10.3), prediction()},
         {{0, 10, 10.1, 0, 0, 0}, {1, 0, 0, 10, 10.6, 418}},
         418},
        // Method 4 (middle, 7-2-1), Taiwan listed: (10.33 + 10.00) / 2 = 10.165, down to
        // the 0.05 tick 10.15: 7 lots = 71050 + half-up(100.891) = 71151. Closed at the
        // last close 10.40: 72800 - half-up(103.376) - half-up(218.4) = 72479. Profit 1328.
        {"method 4, Taiwan: the middle price rounded down to the tick",
         stock("2330", 96), false, 3,
         {bar('B', 10.1, 10.33, 10.0, 10.3, 10.2), bar(' ', 10.3, 10.5, 10.2, 10.4, 10.3), prediction()},
         {{0, 7, 10.15, 0, 0, 0}, {1, 0, 0, 7, 10.4, 1328}},
         1328},
        // Method 2 (8, 2), Taiwan listed: an add without a position opens one: 2 lots at
        // 10.00 = 20000 + half-up(28.4) = 20028; sold at 11.00: 22000 - half-up(31.24) -
        // half-up(66) = 21903. Profit 1875. Shares never sell short: "s" does nothing.
        {"method 2, Taiwan: b opens 2 lots, s is ignored for shares",
         stock("2330", 96), false, 1,
         {at('s', 9.0), at('b', 10.0), at('S', 11.0), at('s', 11.0), prediction()},
         {{1, 2, 10.0, 0, 0, 0}, {2, 0, 0, 2, 11.0, 1875}},
         1875},
        // Method 3, Taiwan futures A001 (200 a lot, 1600 per lot closed, no fees): S sells
        // 10 short at 100: 200000. B buys them back at 90: 180000, profit 200000 - 180000 -
        // 16000 = 4000, and buys 10 long at 90 (180000). The last real bar closes them at
        // 95: 190000 - 180000 - 16000 = -6000. Total -2000.
        {"method 3, Taiwan futures: short, reverse, close-out with per-lot costs",
         stock("A001", 128), false, 2,
         {at('S', 100.0), at('B', 90.0), at(' ', 96.0, 95.0), prediction()},
         {{0, 10, 100.0, 0, 0, 0}, {1, 10, 90.0, 10, 90.0, 4000}, {2, 0, 0, 10, 95.0, -6000}},
         -2000},
        // Method 2 (8, 2), China futures (1 unit a lot, no costs): 8 short at 3000 =
        // 24000, add 2 at 2990 = 5980 (P = 29980), the next "s" finds 10 and adds none.
        // Bought back at the last close 2950: 29500. Profit 29980 - 29500 = 480.
        {"method 2, China futures: add-sells up to 10 lots, short closed at the last close",
         chinaStock(144, "IF01", 4, 0), true, 1,
         {at('S', 3000.0), at('s', 2990.0), at('s', 2980.0), at(' ', 2960.0, 2950.0), prediction()},
         {{0, 8, 3000.0, 0, 0, 0}, {1, 2, 2990.0, 0, 0, 0}, {3, 0, 0, 10, 2950.0, 480}},
         480},
        // Method 1, Taiwan listed: 7 at 10.00 = 70099, sold at 12.00: 84000 - 119 - 252 =
        // 83629, profit 13530. The sale leaves no cost behind: the later "b" opens 2 lots
        // at 11.00 = 22031 on their own, closed at 11.50: 23000 - 33 - 69 = 22898, 867.
        {"method 1, Taiwan: an add after a sale starts from no cost",
         stock("2330", 96), false, 0,
         {at('B', 10.0), at('S', 12.0), at('b', 11.0, 11.5), prediction()},
         {{0, 7, 10.0, 0, 0, 0}, {1, 0, 0, 7, 12.0, 13530}, {2, 2, 11.0, 2, 11.5, 867}},
         14397},
        // A sale on the last real bar books it; nothing is left to close.
        {"a closing S on the last real bar is the close-out",
         stock("2330", 96), false, 2,
         {at('B', 10.0), at('S', 12.0), prediction()},
         {{0, 10, 10.0, 0, 0, 0}, {1, 0, 0, 10, 12.0, 19328}},
         19328},
    };
    for (const Case& c : cases) {
        const Record r = simulate(c.bars, c.method, stockRules(c.s, c.china));
        ASSERT_TRUE(r.simulated) << c.name;
        ASSERT_EQ(r.bars.size(), c.bars.size()) << c.name;
        std::vector<BarTrades> want(c.bars.size());
        for (const Expected& e : c.trades) {
            BarTrades& t = want[std::size_t(e.bar)];
            t.openLots = e.openLots;
            t.openPrice = e.openPrice;
            t.closeLots = e.closeLots;
            t.closePrice = e.closePrice;
            t.closed = e.closeLots > 0;
            t.profit = e.profit;
        }
        for (std::size_t i = 0; i < want.size(); ++i) {
            const BarTrades& got = r.bars[i];
            const BarTrades& w = want[i];
            EXPECT_EQ(got.openLots, w.openLots) << c.name << ", bar " << i;
            EXPECT_EQ(got.closeLots, w.closeLots) << c.name << ", bar " << i;
            EXPECT_EQ(got.closed, w.closed) << c.name << ", bar " << i;
            if (w.openLots)
                EXPECT_NEAR(got.openPrice, w.openPrice, 1e-9) << c.name << ", bar " << i;
            if (w.closeLots) {
                EXPECT_NEAR(got.closePrice, w.closePrice, 1e-9) << c.name << ", bar " << i;
                EXPECT_NEAR(got.profit, w.profit, 1e-6) << c.name << ", bar " << i;
            }
        }
        EXPECT_NEAR(r.total, c.total, 1e-6) << c.name;
    }
}

TEST(TradingRecord, NothingToSimulate)
{
    const StockRules rules = stockRules(stock("2330", 96), false);
    // Fewer than 2 bars, or no valid method: nothing simulated, total 0.
    const std::vector<DayBar> one = {at('B', 10.0)};
    const std::vector<DayBar> two = {at('B', 10.0), prediction()};
    EXPECT_FALSE(simulate({}, 2, rules).simulated);
    EXPECT_FALSE(simulate(one, 2, rules).simulated);
    EXPECT_EQ(simulate(one, 2, rules).total, 0);
    EXPECT_FALSE(simulate(two, -1, rules).simulated);
    EXPECT_FALSE(simulate(two, 6, rules).simulated);
    // The prediction bar is never traded, even with a signal on it.
    std::vector<DayBar> signalled = {at(' ', 10.0), at('B', 10.0)};
    const Record r = simulate(signalled, 2, rules);
    EXPECT_TRUE(r.simulated);
    EXPECT_EQ(r.bars[1].openLots, 0);
    EXPECT_EQ(r.total, 0);
    // Stored methods outside 0..5 take the default.
    EXPECT_EQ(validMethod(7), 2);
    EXPECT_EQ(validMethod(-1), 2);
    EXPECT_EQ(validMethod(5), 5);
}
