#pragma once

// The data of a daily K chart: the stock it shows, its bars and the back-test result,
// and the operations that take the server's daily payloads into it. Nothing here
// draws; C_K_CHART calls these and redraws according to the result.
//
// Every operation checks the payload against the bytes present: counts larger than
// the bytes can hold are clamped, a truncated record ends the parse with the bars read
// so far kept, text fields are cut to their record size with a terminator, and a
// payload for another stock is ignored. Numbers are read in the C locale.

#include "foundation/Protocol.h"
#include "charts/DayBar.h"
#include "market/MarketStore.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <span>
#include <vector>

// Protocol version this client speaks; the futures key conversion applies below 1.18.
inline constexpr double kDailyProtocolVersion = proto::kProtocolVersion;

// The stock a daily chart shows: a copy of its directory entry and what the chart
// derives from it once, when the stock is set.
struct DayChartStock {
    STOCK_NAME entry{};         // copy of the directory entry
    char key[16] = {};          // directory key, NUL-terminated
    char name[16] = {};         // first 16 bytes of the name (whole characters), NUL-terminated
    int decimals = 2;           // price decimals
    QByteArray priceFormat = "%.2f";   // "%.Nf" built from the decimals
    // Taiwan code flags (all false in China mode).
    bool futuresCode = false;   // code begins with 'A'
    bool bondFutures = false;   // futures code whose name holds the Big5 word for bond
    bool numericCode = false;   // first character below 'A'
    bool etfLike = false;       // first character '0' and second not '0'

    bool isSet() const { return key[0] != '\0'; }
    QByteArray keyBytes() const;       // key up to its terminator
    QByteArray codeBytes() const;      // exchange code up to its terminator
    QByteArray nameBytes() const;      // whole name field up to its terminator (mode's code page)
    int kind() const { return entry.kind; }
};

// Sets the stock from a directory entry: key, name, decimals (0..10, else 2), the
// price format and, outside China mode, the code flags.
void setDayChartStock(DayChartStock& stock, const STOCK_NAME& entry, bool chinaMode);
// Decimals of the stock changed (a history or a data file carries them): clamped to
// 0..10, price format rebuilt. False (nothing changed) when out of range.
bool setDayChartDecimals(DayChartStock& stock, int decimals);
// "%.Nf" for N decimals.
QByteArray priceFormatFor(int decimals);

struct DayChartData {
    std::vector<DayBar> bars;
    DayChartStock stock;
    std::int32_t profitAmount = 0;   // back-test result as the server sends it
    std::int32_t profitRate = 0;

    int count() const { return int(bars.size()); }
    std::span<DayBar> span() { return {bars.data(), bars.size()}; }
    std::span<const DayBar> span() const { return {bars.data(), bars.size()}; }
};

// Most bars a chart keeps; longer histories keep the newest (prepends stop there).
inline constexpr int kMaxDayBars = 100000;

// ---- date label --------------------------------------------------------------------------

// Label of a bar date, as bytes in the mode's code page (GB in China mode, Big5
// otherwise): "今日/明日 " for a date <= 86399, else "YYYY/MM/DD(w)" with the weekday
// character, plus the settlement suffix (Taiwan futures codes on the third, bond
// futures on the second Wednesday of the quarter months; China-mode index and futures
// kinds on the third Friday). Always shorter than DayBar::dateText.
QByteArray dayDateLabel(std::int32_t date, const DayChartStock& stock, bool chinaMode);
// Writes the label into bar.dateText (terminated).
void setDayDateLabel(DayBar& bar, const DayChartStock& stock, bool chinaMode);

// ---- incoming keys -------------------------------------------------------------------

// Older futures keys to the A-codes ("7000"/"7000 " -> "A000", "7000A" -> "A001", ...
// "7003B" -> "A011", case ignored), applied only outside China mode and only while the
// server's version is below 1.18; any other key comes back unchanged.
QByteArray incomingFuturesKey(const QByteArray& key, bool chinaMode, double serverVersion);

// ---- intake --------------------------------------------------------------------------

struct DayIntakeContext {
    bool chinaMode = true;
    const MarketStore* store = nullptr;         // key lookup of the full history (may be null)
    double serverVersion = kDailyProtocolVersion;
};

struct DayIntakeResult {
    bool accepted = false;    // the payload was for this stock and changed the data
    bool redraw = false;      // the chart must run a full redraw
    bool resetView = false;   // all bars replaced: first = 0, magnifier and size control reset
    int prepended = 0;        // bars added at the front (call adjustAfterPrepend)
    bool recentre = false;    // put the cursor on the latest real bar at the next redraw
    bool saveFile = false;    // save the day data file now when data saving is on
    // First bar whose record changed, the bars before it untouched and none moved:
    // 0 when any bar may have changed or moved, the bar count when none changed.
    int changedFrom = 0;
    // A new day: the bars moved one place to the left (the oldest dropped) and only
    // those from changedFrom on changed besides.
    bool shifted = false;
};

// Full history (window kind 0): "key;dec;" u16 count, then per bar i32 date, 4 f64
// prices, u32 volume and "traded;decision;navigation;signal;". Replaces the bars,
// clears the back-test result; the stock entry is looked up by key in the store.
DayIntakeResult intakeFullHistory(DayChartData& data, QByteArrayView payload, const DayIntakeContext& ctx);

// Kind 10: dispatches on the first byte: 1 column history, 10/11/12 lettered history,
// 20 back-test record. Any other first byte is ignored.
DayIntakeResult intakeKind10(DayChartData& data, QByteArrayView payload, const DayIntakeContext& ctx);
// Lettered history, first byte 10 (replace), 11 (prepend older bars) or 12 (update the
// last two bars, opening a new day when the date is later). The first byte included.
DayIntakeResult intakeLetteredHistory(DayChartData& data, QByteArrayView payload, const DayIntakeContext& ctx);
// Column history, first byte 1 included: always a prepend of older bars.
DayIntakeResult intakeColumnHistory(DayChartData& data, QByteArrayView payload, const DayIntakeContext& ctx);
// Back-test record, first byte 20 included: "kind,code,A<amount>,B<rate>".
DayIntakeResult intakeBackTestRecord(DayChartData& data, QByteArrayView payload, const DayIntakeContext& ctx);

// Today and tomorrow (window kind 6): "key;" then two 108- or 112-byte records.
// Needs at least 2 stored bars.
DayIntakeResult intakeTodayTomorrow(DayChartData& data, QByteArrayView payload, const DayIntakeContext& ctx);

// Back-test text (message 1028): "key,amount,rate;".
DayIntakeResult intakeBackTestText(DayChartData& data, QByteArrayView payload, const DayIntakeContext& ctx);

// Indicator update (message 1029): "key;" then per bar from bar 0 "retail,middle,large,
// main,invEnergy,invAverage,invDirection,energyPercent;". Never asks for a redraw.
DayIntakeResult intakeIndicators(DayChartData& data, QByteArrayView payload, const DayIntakeContext& ctx);

// After `added` bars were put in front of the array (now `count` bars): the cursor
// keeps its distance from the end (cursorFromEnd clamped to 2..count), `first` moves
// right by `added`, and back by 5 when it was 0 before, never below 0 nor past count - 1.
void adjustAfterPrepend(int added, int& first, int& cursorFromEnd, int count);

// Text of the request for the bars before the first stored one: "kind,code,firstDate".
// Empty when no stock is set or no bar is stored.
QByteArray olderHistoryRequestText(const DayChartData& data);

// close - decision for every bar.
void recomputeDecisionGaps(std::span<DayBar> bars);
