#pragma once

// The decision set-up of one stock: the parameters with which the decision engine
// simulates trading. Stored whole, as a raw 72-byte value, per stock under the window's
// "W<n>\DecisionSetup" key; the layout is fixed.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

struct STOCK_NAME;

#pragma pack(push, 1)
struct DECITION_SETUP {
    std::uint8_t swingOn;
    std::uint8_t autoOrderOn;
    std::int32_t module;           // sensitivity, 10..50
    std::int32_t sampling;         // seconds, 0 = every trade
    double swingRatio;             // 0.1..0.9
    // stop-loss block
    std::uint8_t stopLossOn;
    std::uint8_t lossRatioOn;
    std::uint8_t reverseAfterLoss;
    char maxLoss[16];              // decimal text
    double lossRatio;
    // stop-profit block (same layout)
    std::uint8_t stopProfitOn;
    std::uint8_t profitRatioOn;
    std::uint8_t spare;
    char maxProfit[16];
    double profitRatio;
};
#pragma pack(pop)
static_assert(sizeof(DECITION_SETUP) == 72);
static_assert(offsetof(DECITION_SETUP, module) == 2);
static_assert(offsetof(DECITION_SETUP, sampling) == 6);
static_assert(offsetof(DECITION_SETUP, swingRatio) == 10);
static_assert(offsetof(DECITION_SETUP, stopLossOn) == 18);
static_assert(offsetof(DECITION_SETUP, maxLoss) == 21);
static_assert(offsetof(DECITION_SETUP, lossRatio) == 37);
static_assert(offsetof(DECITION_SETUP, stopProfitOn) == 45);
static_assert(offsetof(DECITION_SETUP, maxProfit) == 48);
static_assert(offsetof(DECITION_SETUP, profitRatio) == 64);

namespace trades {

inline constexpr int kMinModule = 10;
inline constexpr int kMaxModule = 50;
inline constexpr int kModuleCount = kMaxModule - kMinModule + 1;   // 41
inline constexpr int kMaxSampling = 120;   // seconds: the longest interval of the dialog's list

// Module 20, swing ratio 0.1, ratios 0.1, everything else off or empty.
DECITION_SETUP defaultSetup();

// "Software\KRM\Velonquist_QV\W<n>\DecisionSetup".
QString setupKeyPath(int windowNumber);
// "%d,%s" from the stock's market kind and code.
QString setupValueName(const STOCK_NAME& stock);
// The stored record, or the defaults when the value is missing or not 72 bytes long;
// what is read is brought into the ranges the set-up dialog offers (clampSetup).
DECITION_SETUP loadSetup(int windowNumber, const STOCK_NAME& stock);
// Module 10..50, sampling 0..120 seconds, swing ratio 0.1..0.9, loss and profit ratios
// 0..1 (a ratio that is no number takes its default), text fields terminated.
DECITION_SETUP clampSetup(const DECITION_SETUP& setup);
bool saveSetup(int windowNumber, const STOCK_NAME& stock, const DECITION_SETUP& setup);

// Text fields as bytes (up to the first NUL, never past the field) and back (cut to 15).
QByteArray setupText(const char (&field)[16]);
void setSetupText(char (&field)[16], const QByteArray& text);

}  // namespace trades
