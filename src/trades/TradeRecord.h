#pragma once

// One trade of the day as the transaction list keeps it: the values, their grid texts
// and what the decision engine made of it. Texts are NUL-terminated UTF-8.

#include <cstddef>
#include <cstdint>

struct TradeRecord {
    std::int32_t time;          // seconds since 1970-01-01 UTC; 0 = slot not loaded
    std::uint8_t reserved0[4];
    double price;
    double change;              // price - previous price (first trade: - reference), rounded
    double bid;
    double ask;
    double volume;
    double cumulative;          // cumulative volume
    double entryPrice;          // price of the open simulated position, 0 when flat
    char timeText[32];          // "%02d:%02d:%02d"
    char actionText[32];        // "多開", "空開", "多平", "空平", "清倉" (display form)
    char priceText[32];         // right-aligned to the price column
    char changeText[32];        // absolute change, right-aligned
    char bidText[32];
    char askText[32];
    char volumeText[32];        // whole number, right-aligned
    char cumulativeText[32];
    char dateTimeText[32];      // " MM/DD hh:mm:ss"
    std::int32_t side;          // 0 none, 1 below the bid/ask middle, 2 above it
    std::int32_t position;      // after this trade: 0 flat, 1 long, 2 short
};
static_assert(sizeof(TradeRecord) == 360);
static_assert(offsetof(TradeRecord, price) == 8);
static_assert(offsetof(TradeRecord, entryPrice) == 56);
static_assert(offsetof(TradeRecord, timeText) == 64);
static_assert(offsetof(TradeRecord, actionText) == 96);
static_assert(offsetof(TradeRecord, cumulativeText) == 288);
static_assert(offsetof(TradeRecord, dateTimeText) == 320);
static_assert(offsetof(TradeRecord, side) == 352);
static_assert(offsetof(TradeRecord, position) == 356);

namespace trades {
enum Position : std::int32_t { Flat = 0, Long = 1, Short = 2 };
}  // namespace trades
