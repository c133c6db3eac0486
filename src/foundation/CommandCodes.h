#pragma once

// Commands of the client to the decision server: the code byte after the text or
// binary marker of a packet. The client's command builders and the demo server's
// packet reader both take them from here.

#include <cstdint>

namespace wirecmd {

enum Code : std::uint8_t {
    Login = 24,
    GroupUpload = 25,
    DailyBars = 26,
    AllStock = 27,
    KeepAlive = 29,
    MinuteBars = 30,
    RealtimeEnergy = 31,
    BuySellOrSynthesis = 32,
    FuturesIndex = 33,
    GainMoney = 34,
    GainPercent = 35,
    SelectStock = 36,
    StockMessages = 37,
    Ticks = 38,
    Quotes = 39,
    SmallTickChart = 40,
    Transactions = 41,
    OlderDailyBars = 129,
    ConditionSave = 254,
    ClearContent = 255,
};

// Codes of the binary packets.
enum BinaryCode : std::uint8_t { UserBlockUpload = 1, VisibleRows = 2 };

// First byte of a text packet and of a binary packet.
inline constexpr std::uint8_t kTextMarker = 0x07;
inline constexpr std::uint8_t kBinaryMarker = 0x06;

}  // namespace wirecmd
