#pragma once

// The decision values the server sends with its bars: a decision price, navigation
// (short/medium trend) and direction (medium/long trend) lines, money flows per
// investor class, inventory values, and the signal letters and minute trade codes.
//
// The rules are the server's own and deliberately simple: moving averages of the
// bars before the one being judged, volume-weighted flows that follow the price move,
// and a position kept the way the client keeps it, so that every letter the server
// sends turns into the mark it names on the client:
//
//   B / A  buy (A on a day that rises 4 % or more) when the position is short; it turns long
//   S / P  sell (P on a fall of 4 % or more) when the position is long; it turns short
//   H / F  head / bottom: a new 10-bar high (low) with a long upper (lower) shadow
//   b / s  add-buy / add-sell two bars or more into a position, on a close beyond the
//          previous high (low) and the navigation line, main force on the same side
//   D      on the first bar: starts the position short, so the first buy is drawn
//
// Every value depends on the bars alone (and the stock's seed for the split of the
// flows), so the same market always gives the same decisions.

#include "server/Market.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace demo {

// Money flows per investor class, in ten-thousands of the currency. Main force and
// large holders follow the price move, retail takes the other side.
struct Flows {
    std::int64_t retail = 0, middle = 0, large = 0, main = 0;
    std::int64_t energy() const { return main + large; }
};

// Shares in one unit of volume: 1000 for Taiwan listings (volume in lots), else 1.
double sharesPerVolumeUnit(const DemoStock& s);
// Traded value in ten-thousands of the currency.
double moneyOf(const DemoStock& s, std::int64_t volume, std::int64_t price);
// Flows of a bar from open to close against a reference price; `salt` picks the split.
Flows flowsOf(const DemoStock& s, std::int64_t open, std::int64_t close, std::int64_t reference, std::int64_t volume,
              std::uint64_t salt);

std::int64_t scaleOfDecimals(int decimals);

// ---- daily ------------------------------------------------------------------------

enum class Position { Short, Long };

struct DailyDecision {
    std::int64_t decision = 0;      // P-units
    std::int64_t navigation = 0;
    std::int64_t direction = 0;
    std::int64_t traded = 0;        // P-units; 0 when the bar has no trade
    std::int64_t invEnergy = 0;     // inventory values in P-units (value x 10^decimals)
    std::int64_t invAverage = 0;
    std::int64_t invDirection = 0;
    double energyPercent = 0;       // main force share of the money, -100..100, two decimals
    std::int32_t retail = 0, middle = 0, large = 0, main = 0;
    char signal = ' ';              // ' ' none, else B S A P H F b s D
    Position position = Position::Short;  // the position after this bar
};

inline bool isPredictionDate(std::int32_t date) { return date <= 86399; }

// Runs over a stock's daily bars, oldest first. Copyable: a model that has seen the
// history can be copied to judge today's bar as it changes.
class DailyModel {
public:
    explicit DailyModel(const DemoStock& stock);

    // Decision values of the next bar. A prediction bar (date <= 86399) gets its lines
    // and the inventory values of the bar before, no flows and no signal, and leaves
    // the model unchanged.
    DailyDecision push(const DailyBar& bar);
    int barsSeen() const { return m_seen; }

    static constexpr int kWindow = 30;

private:
    double averageClose(int length) const;      // over the last `length` bars seen
    std::int64_t closeAgo(int k) const;         // k = 1: the last bar seen
    const DailyBar& barAgo(int k) const;

    const DemoStock* m_stock;
    std::int64_t m_scale;
    int m_seen = 0;
    DailyBar m_bars[kWindow] = {};              // ring of the bars seen
    double m_invFlow[10] = {};                  // ring: main + large per bar
    double m_invMoney[10] = {};
    double m_invEnergies[5] = {};               // ring of inventory energies
    DailyDecision m_last;
    Position m_position = Position::Short;
    int m_sinceSignal = 0;
    int m_sinceAdd = 100;
};

// Decisions for a whole series (the last bar may be a prediction bar).
std::vector<DailyDecision> decideDaily(const DemoStock& stock, const std::vector<DailyBar>& bars);

// Back-test of the signals over a series: one position of 1000 shares (one lot in
// Taiwan), bought at the traded price of B/A, sold at that of S/P, a position still
// open valued at the last close. Amount in currency units, rate in percent.
struct BackTest {
    std::int32_t amount = 0;
    std::int32_t rate = 0;
};
BackTest backTest(const DemoStock& stock, const std::vector<DailyBar>& bars, const std::vector<DailyDecision>& decisions);

// ---- minute -----------------------------------------------------------------------

struct MinuteBar {
    std::int32_t time = 0;          // stamp of the bar's end; -1 for a prediction bar
    std::int64_t open = 0, high = 0, low = 0, close = 0;
    std::int64_t volume = 0;
    double amount = 0;              // price x volume (P-units x volume units)
};

// Strength of a class from its flow f and holding h (the client's phrase rule):
// 1 short covering (f > 0, h <= 0), 2 shorting (f < 0, h < 0), 3 distributing (f < 0,
// h = 0), 4 accumulating (f > 0, h > 0), 5 trimming (f < 0, h > 0), 0 none (f = 0).
int strengthOf(std::int64_t flow, std::int64_t holding);

struct MinuteDecision {
    std::int32_t flow[4] = {};      // retail, middle, large, main
    std::int32_t holding[4] = {};
    std::int64_t decision = 0;      // P-units
    std::int64_t navigation = 0;
    std::int64_t traded = 0;        // P-units; 0 when the bar has no trade code
    double extra = 0;               // the bar's average price
    double invTrend = 0;
    double invDirection = 0;
    const char* code = "";          // "", "B", "S", "PSS", "LSS", "PBB", "LBB", "LS", "PS", "LB", "PB"
    int mainStrength = 0;           // strengthOf for main force and large holders
    int largeStrength = 0;
};

class MinuteModel {
public:
    // `period` minutes per bar, `sessionMinutes` per trading day.
    MinuteModel(const DemoStock& stock, int period, int sessionMinutes);
    MinuteDecision push(const MinuteBar& bar);
    // The values of a prediction bar after the bars seen (no flows, no code).
    MinuteDecision predict() const;

    static constexpr int kHoldWindow = 12;
    static constexpr int kNavigation = 20;

private:
    enum class Hold { Flat, Long, Short };
    const DemoStock* m_stock;
    int m_seen = 0;
    double m_barVolatility;
    double m_ema = 0;                           // of the typical price
    std::int64_t m_closes[kNavigation] = {};
    std::int64_t m_prevClose = 0;
    std::int64_t m_prevDecision = 0;
    std::int64_t m_flows[kHoldWindow][4] = {};
    double m_invTrend = 0;
    double m_invEma = 0;
    Hold m_hold = Hold::Flat;
    std::int64_t m_entry = 0;
};

std::vector<MinuteDecision> decideMinutes(const DemoStock& stock, int period, int sessionMinutes, const std::vector<MinuteBar>& bars);

}  // namespace demo
