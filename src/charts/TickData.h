#pragma once

// The data of a tick chart: per shown stock its directory entry, quote row and the tick
// slots of the trading day; the intake of the tick payloads (the tick page's and the
// small trend chart's), the symmetric price scale around the reference price, and the
// tick data files. Nothing here draws.
//
// The tick count of a payload is checked against its length before a tick is read; a
// tick index outside 1..slot count is dropped.

#include "charts/DailyData.h"
#include "market/QuoteRow.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct TickPoint {
    std::int32_t time = 0;          // seconds since 1970-01-01 UTC
    std::uint8_t reserved0[4] = {};
    double price = 0;               // rounded to 5 decimals
    double average = 0;             // rounded to 5 decimals
    std::int32_t volume = 0;
    std::uint8_t cache[12] = {};    // drawing cache of the record layout, left as it came
};
static_assert(sizeof(TickPoint) == 40);
static_assert(offsetof(TickPoint, price) == 8);
static_assert(offsetof(TickPoint, average) == 16);
static_assert(offsetof(TickPoint, volume) == 24);

// One stock of a tick chart.
struct TickSeries {
    QuoteRow quote{};                 // the stock's entry is quote.stock
    std::vector<TickPoint> ticks;     // one per slot of the trading day
    int lastCount = 0;                // ticks of the last message
    int decimals = 2;
    bool loaded = false;              // a full list (or a file) arrived

    int slotCount() const { return int(ticks.size()); }
    QByteArray key() const;
    bool isSet() const { return quote.stock.key[0] != '\0'; }
    double reference() const { return quote.value(quotecol::PreviousClose); }
    // A new stock: its entry, an empty quote row and no ticks.
    void setStock(const STOCK_NAME& stock);
};

inline constexpr int kMaxTickSlots = 100000;
inline constexpr int kWireTickBytes = 20;

struct TickIntakeContext {
    bool chinaMode = true;
    const MarketStore* store = nullptr;
    double serverVersion = kDailyProtocolVersion;
    int windowNumber = 0;
};

struct TickIntakeResult {
    bool accepted = false;
    bool fullList = false;   // a full list: the chart is loaded, the read-out redrawn at once
    bool saveFile = false;
    int side = -1;           // small chart: 1 the up (upper) stock, 0 the down (lower) stock
    int newest = -1;         // slot of the last tick stored
};

// Tick page (window kind 4): "key;quote;n;c;" then c ticks of 20 bytes. The key must
// equal `series`' stock.
TickIntakeResult intakeTicks(TickSeries& series, QByteArrayView payload, const TickIntakeContext& ctx);
// Small trend chart (window kind 9): "number;side;key;quote;n;c;" then the ticks. The
// number must be the window's; side 1 goes to `up` (its key must be up's stock), side 0
// to `down` (any stock of the directory; the lower half follows it).
TickIntakeResult intakeSmallTicks(TickSeries& up, TickSeries& down, QByteArrayView payload, const TickIntakeContext& ctx);

// ---- scale --------------------------------------------------------------------------

struct TickSummary {
    double highest = 0;
    double lowest = 0;
    std::int32_t maxVolume = 0;
    int priced = 0;          // ticks with a positive price
};
TickSummary summarize(const TickSeries& series);

struct TickScale {
    double reference = 0;
    double half = 0;         // half-range G
    double top = 0;
    double bottom = 0;
    double pixelsPerPrice = 0;
    bool valid = false;
};
// The symmetric scale around the reference price r for a plot `height` pixels high:
// G = 1.5 x max(r - lowest, highest - r), in Taiwan mode for numeric codes whole ticks;
// 0.1 x r when that is 0. Invalid (draw only the background) without ticks, with r <= 0
// or a height below 1.
TickScale tickScale(const TickSeries& series, const TickSummary& sum, int height, bool chinaMode);
// Grid steps of a scale: M lines each side, step G / M (whole ticks in Taiwan mode for
// numeric codes). 0 lines when the half height holds no label.
struct TickGrid {
    int lines = 0;
    double step = 0;
};
TickGrid tickGrid(const TickSeries& series, const TickScale& scale, int halfHeight, int textHeight, bool chinaMode);
// Step of the volume grid: highest / steps, rounded down to 10 from 500 and to 5 from 100.
int volumeStep(std::int32_t maxVolume, int steps);

// ---- tick data files ----------------------------------------------------------------

namespace tickdata {

inline constexpr double kTickFileVersion = 1.04;
inline constexpr int kTickFileHead = 8 + int(sizeof(QuoteRow));
inline constexpr int kTickFileHeadWithKey = kTickFileHead + 16;
inline constexpr qint64 kMaxTickFileBytes = kTickFileHeadWithKey + qint64(kMaxTickSlots) * qint64(sizeof(TickPoint));

enum class FileKind { Page, Down, Up };
// workDir/TICK/<safe key>[.dn|.up]; empty for an empty key.
QString tickFilePath(const QString& workDir, const QByteArray& key, FileKind kind);
// Bytes of a file; `downKey` is written only into ".up" files.
QByteArray encodeTickFile(const TickSeries& series, FileKind kind, const QByteArray& downKey = {});
// Reads the file bytes when the version is 1.04 and the length less the head is a
// multiple of 40. The stock comes from the quote row (terminated again); the down key of
// an ".up" file is returned terminated. False leaves `series` unchanged.
bool decodeTickFile(const QByteArray& bytes, FileKind kind, TickSeries& series, QByteArray* downKey = nullptr);
bool saveTickFile(const QString& workDir, const TickSeries& series, FileKind kind, const QByteArray& downKey = {});
bool loadTickFile(const QString& workDir, const QByteArray& key, FileKind kind, TickSeries& series, QByteArray* downKey = nullptr);

// Offline small chart: "<key>.up" gives the up stock and names the down stock; that key
// must be a stock of the directory before its ".dn" file is read.
struct SmallLoad {
    bool up = false;
    bool down = false;
};
SmallLoad loadSmallFiles(const QString& workDir, const QByteArray& key, const MarketStore* store, TickSeries& up, TickSeries& down);

}  // namespace tickdata
