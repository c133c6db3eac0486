#pragma once

// One bar of a minute K chart: prices, the server's decision values, trade code and
// strength block, the four groups' flows and holdings, the derived marks. This exact
// 280-byte layout is also the record of the minute data file, so it never changes.

#include <cstddef>
#include <cstdint>

struct MinuteBar {
    std::uint8_t tradeMarked = 0;     // set when a trade mark was drawn on this bar
    std::uint8_t reserved0[7] = {};
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    double decision = 0;              // decision price
    double navigation = 0;
    double extra = 0;                 // sent with the strength block; not displayed
    double storageTrend = 0;          // inventory trend
    double storageDirection = 0;      // inventory direction
    double decisionGap = 0;           // close - decision
    double sensorLevel = 0;           // projected level of a U or D mark
    char timeText[24] = {};           // "YYYY/MM/DD hh:mm" (UTC) or the prediction label
    char priceText[16] = {};          // traded price as text
    char tradeCode[8] = {};           // server trade code
    std::int32_t flows[4] = {};       // retail, middle, large, main force
    std::int32_t holdings[4] = {};    // the same groups' positions
    // Drawing cache of the record layout; the chart keeps its drawing state apart and
    // leaves these as they came.
    double cache[6] = {};
    std::int32_t bandColour = 0;      // colour number of this bar's navigation band
    char strengthText[48] = {};       // text sent with the strength block
    char mark = ' ';                  // sensor mark: ' ', 'U' or 'D'
    std::uint8_t reserved1[3] = {};

    enum Group { Retail = 0, Middle = 1, Large = 2, MainForce = 3 };
};

static_assert(sizeof(MinuteBar) == 280);
static_assert(offsetof(MinuteBar, open) == 8);
static_assert(offsetof(MinuteBar, navigation) == 48);
static_assert(offsetof(MinuteBar, extra) == 56);
static_assert(offsetof(MinuteBar, storageTrend) == 64);
static_assert(offsetof(MinuteBar, storageDirection) == 72);
static_assert(offsetof(MinuteBar, decisionGap) == 80);
static_assert(offsetof(MinuteBar, sensorLevel) == 88);
static_assert(offsetof(MinuteBar, timeText) == 96);
static_assert(offsetof(MinuteBar, priceText) == 120);
static_assert(offsetof(MinuteBar, tradeCode) == 136);
static_assert(offsetof(MinuteBar, flows) == 144);
static_assert(offsetof(MinuteBar, holdings) == 160);
static_assert(offsetof(MinuteBar, cache) == 176);
static_assert(offsetof(MinuteBar, bandColour) == 224);
static_assert(offsetof(MinuteBar, strengthText) == 228);
static_assert(offsetof(MinuteBar, mark) == 276);
