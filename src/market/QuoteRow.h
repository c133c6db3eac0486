#pragma once

// The quote row of one stock: the record of the quote table's rows and window list
// file and of the tick chart's data files, so its layout is binding (little-endian).

#include "market/MarketStore.h"

#include <cstddef>
#include <cstdint>

inline constexpr int kQuoteFlashStart = 100;     // flash counter of a cell that just changed

// Data columns with a meaning of their own.
namespace quotecol {
inline constexpr int Name = 0, Price = 1, Change = 2, CurrentVolume = 3, TotalVolume = 4,
                     High = 5, Low = 6, Open = 7, PreviousClose = 8, Bid1 = 9, Ask1 = 10,
                     Amount = 11, Bid1Volume = 12, OpenInterest = 30, Average = 31,
                     TotalBid = 32, TotalAsk = 33, LimitUp = 34, LimitDown = 35, Code = 36;
// Bid / ask price and volume columns of levels 1..5 (index 0..4).
inline constexpr int BidPrice[5] = {9, 13, 15, 17, 19};
inline constexpr int BidVolume[5] = {12, 14, 16, 18, 20};
inline constexpr int AskPrice[5] = {10, 22, 24, 26, 28};
inline constexpr int AskVolume[5] = {21, 23, 25, 27, 29};
}  // namespace quotecol

#pragma pack(push, 1)
// One stock's quotes; also the unit of the window list file, so the layout is
// binding (little-endian).
struct QuoteRow {
    STOCK_NAME stock;          // 0: key, code, name, kind, ...
    char reserved1[12];        // 76
    double values[35];         // 88: data columns 1..35 (column k at values[k - 1])
    char reserved2[8];         // 368
    int32_t decimals;          // 376
    int32_t flash[37];         // 380: flash counter per data column, 0 = none
    char reserved3[296];       // 528

    double value(int column) const { return column >= 1 && column <= 35 ? values[column - 1] : 0.0; }
    void setValue(int column, double v) { if (column >= 1 && column <= 35) values[column - 1] = v; }
};
#pragma pack(pop)
static_assert(sizeof(QuoteRow) == 824);
static_assert(offsetof(QuoteRow, stock) == 0);
static_assert(offsetof(QuoteRow, reserved1) == 76);
static_assert(offsetof(QuoteRow, values) == 88);
static_assert(offsetof(QuoteRow, reserved2) == 368);
static_assert(offsetof(QuoteRow, decimals) == 376);
static_assert(offsetof(QuoteRow, flash) == 380);
static_assert(offsetof(QuoteRow, reserved3) == 528);
