#pragma once

// One day of a daily chart: the bar, the server's decision values and signal, the
// energies, a drawing cache and the derived mark. This exact
// 280-byte layout is also the record of the day data file, so it never changes.

#include <cstddef>
#include <cstdint>

struct DayBar {
    std::int32_t date = 0;        // seconds since 1970-01-01 UTC; <= kPredictionDateMax: the prediction bar
    std::uint8_t reserved0[4] = {};
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    double decision = 0;          // decision price
    double navigation = 0;        // short/medium trend
    std::uint8_t reserved1[8] = {};
    double direction = 0;         // medium/long trend
    double storageEnergy = 0;     // inventory energy
    double storageAverage = 0;    // inventory average
    double storageTrend = 0;      // inventory direction
    double decisionGap = 0;       // close - decision
    double sensorLevel = 0;       // projected level of an over-rise / over-fall mark
    double energyPercent = 0;     // main-force energy ratio, percent
    char dateText[32] = {};       // date label, NUL-terminated, in the display code page
    double tradedPrice = 0;       // price the server's signal traded at; <= 0: none
    char signalText[8] = {};      // server signal; first character is the signal letter
    std::uint32_t volume = 0;
    std::int32_t retail = 0;
    std::int32_t middle = 0;
    std::int32_t large = 0;
    std::int32_t mainForce = 0;
    std::uint8_t reserved2[4] = {};
    // Drawing cache of the record layout. The chart keeps its drawing state apart and
    // leaves these as they came (zero, or as a day data file had them).
    double cacheLeft = 0;
    double cacheRight = 0;
    double cacheLeftAgain = 0;
    double cacheHighY = 0;
    double cacheLowY = 0;
    double cacheOpenY = 0;
    double cacheCloseY = 0;
    double cacheWidth = 0;        // slot width, reduced by 1 when 4 or more
    double cacheCentre = 0;
    double cacheRawWidth = 0;     // slot width before the reduction
    char mark = 0;                // display mark derived from the signal letters (data step)
    // Little-endian 16-bit mark state at offset 273 (unaligned, hence bytes): low 4 bits
    // the animation phase, bits 4..11 the strengthening code.
    std::uint8_t markStateBytes[2] = {};
    std::uint8_t reserved3[5] = {};

    static constexpr std::int32_t kPredictionDateMax = 86399;
    bool isPrediction() const { return date <= kPredictionDateMax; }
    char signalLetter() const { return signalText[0]; }

    std::uint16_t markState() const { return std::uint16_t(markStateBytes[0] | (markStateBytes[1] << 8)); }
    void setMarkState(std::uint16_t v)
    {
        markStateBytes[0] = std::uint8_t(v & 0xFF);
        markStateBytes[1] = std::uint8_t(v >> 8);
    }
    int animationPhase() const { return markState() & 0x0F; }
    void setAnimationPhase(int phase) { setMarkState(std::uint16_t((markState() & ~0x0Fu) | (unsigned(phase) & 0x0Fu))); }
    int strengthCode() const { return (markState() >> 4) & 0xFF; }
    void setStrengthCode(int code) { setMarkState(std::uint16_t((markState() & 0x000Fu) | ((unsigned(code) & 0xFFu) << 4))); }
};

static_assert(sizeof(DayBar) == 280);
static_assert(offsetof(DayBar, open) == 8);
static_assert(offsetof(DayBar, navigation) == 48);
static_assert(offsetof(DayBar, direction) == 64);
static_assert(offsetof(DayBar, energyPercent) == 112);
static_assert(offsetof(DayBar, dateText) == 120);
static_assert(offsetof(DayBar, tradedPrice) == 152);
static_assert(offsetof(DayBar, signalText) == 160);
static_assert(offsetof(DayBar, volume) == 168);
static_assert(offsetof(DayBar, mainForce) == 184);
static_assert(offsetof(DayBar, cacheLeft) == 192);
static_assert(offsetof(DayBar, cacheRawWidth) == 264);
static_assert(offsetof(DayBar, mark) == 272);
static_assert(offsetof(DayBar, markStateBytes) == 273);
