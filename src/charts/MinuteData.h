#pragma once

// The data of a minute K chart: the stock, the period and the bars, the operations that
// take the server's minute payloads into it (full history, two- and three-record
// updates, strength blocks) and the minute data file. Nothing here draws.
//
// Every count is checked against the bytes present before a record is read: counts the
// bytes cannot hold are clamped, a truncated record ends the parse with the bars read so
// far kept, text fields are cut to their record size with a terminator, and a payload
// for another stock or period is ignored.

#include "charts/DailyData.h"
#include "charts/MinuteBar.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

struct MinuteChartData {
    std::vector<MinuteBar> bars;
    DayChartStock stock;
    int period = 10;   // minutes per bar, 1..60

    int count() const { return int(bars.size()); }
    // Spot goods fold the large group into the main force.
    bool spotGoods() const { return stock.kind() == 5; }
};

// Most bars a minute chart keeps (the u16 count of a history bounds it anyway).
inline constexpr int kMaxMinuteBars = 65535;
// Bars shown at first after a full history: the view starts at count - 61.
inline constexpr int kMinuteFirstView = 61;
// Protocol version from which a period field follows the key.
inline constexpr double kMinutePeriodVersion = 1.19;
// Record sizes on the wire.
inline constexpr int kMinuteHistoryBarMin = 4 + 32 + 32 + 4;   // binary part and four terminators
inline constexpr int kMinuteUpdateRecord = 4 + 32 + 32 + 8 + 4 + 4 + 24 + 8 + 48;
inline constexpr int kMinuteThreeRecordPayload = 501;

// Label of a bar time: "YYYY/MM/DD hh:mm" of the UTC time, or for -1 the prediction
// label "  ----預測----  " (GB "  ----预测----  ") in the mode's code page.
QByteArray minuteTimeLabel(std::int32_t time, bool chinaMode);
// The prediction label in the mode's code page.
QByteArray minutePredictionLabel(bool chinaMode);

struct MinuteIntakeContext {
    bool chinaMode = true;
    const MarketStore* store = nullptr;   // key lookup of the full history (may be null)
    double serverVersion = kDailyProtocolVersion;
};

struct MinuteIntakeResult {
    bool accepted = false;   // the payload was for this chart and changed the data
    bool redraw = false;
    bool resetView = false;  // all bars replaced: first = count - 61 (or 0)
    bool saveFile = false;   // save the minute data file now when data saving is on
    // First bar whose record changed, the bars before it untouched and none moved; 0
    // when any bar may have changed or moved.
    int changedFrom = 0;
};

// Full history (window kind 1 / 2): "key;[period;]dec;" u16 count, then per bar i32
// time, 4 f64 prices, 8 i32 (flows, holdings), "traded;decision;navigation;code;".
MinuteIntakeResult intakeMinuteHistory(MinuteChartData& data, QByteArrayView payload, const MinuteIntakeContext& ctx);
// Update (window kind 7 / 8): "key;[period;]" then 2 records, or 3 when the payload is
// 501 bytes or longer. Needs at least 3 stored bars.
MinuteIntakeResult intakeMinuteUpdate(MinuteChartData& data, QByteArrayView payload, const MinuteIntakeContext& ctx);
// Strength block (messages 1030 / 1031): "key;[period;]" u16 count (at most the stored
// bars), then "text,extra,trend,direction,..." for bar 0 onward, ended by ';'.
MinuteIntakeResult intakeMinuteStrength(MinuteChartData& data, QByteArrayView payload, const MinuteIntakeContext& ctx);

// First visible bar after a full history of `count` bars.
inline int minuteFirstAfterHistory(int count) { return count > kMinuteFirstView ? count - kMinuteFirstView : 0; }

// close - decision of every bar.
void recomputeMinuteGaps(std::span<MinuteBar> bars);

// ---- minute data file --------------------------------------------------------------

namespace minutedata {

inline constexpr double kMinuteFileVersion = 1.03;
inline constexpr int kMinuteFileHeadBytes = 12;
inline constexpr qint64 kMaxMinuteFileBytes = kMinuteFileHeadBytes + qint64(kMaxMinuteBars) * qint64(sizeof(MinuteBar));

// workDir/MIN<period>/<safe name of the key>; empty when the key or folder is empty.
QString minuteFilePath(const QString& workDir, int period, const QByteArray& key);
QByteArray encodeMinuteFile(const MinuteChartData& data);
// Takes the bars and decimals when the version is exactly 1.03 and (size - 12) is a
// multiple of 280; text fields are terminated again, numbers beyond reason read as 0.
// False leaves `data` unchanged.
bool decodeMinuteFile(const QByteArray& bytes, MinuteChartData& data);
bool saveMinuteFile(const QString& workDir, const MinuteChartData& data);
bool loadMinuteFile(const QString& workDir, MinuteChartData& data);

}  // namespace minutedata
