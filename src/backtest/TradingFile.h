#pragma once

// The data file of the trading record: the day-file layout (20-byte head of f64 stamp,
// i32 decimals, i32 value A, i32 value B, then the bars as raw DayBar records) with the
// stamp 1.06. It lives beside the daily chart's file in the folder "DAY" but under a
// name of its own, "<key>.trd", so saving either page never overwrites the other's data
// (the key part is escaped as for the day file, so no key can name the other file).

#include "charts/DailyData.h"

#include <QByteArray>
#include <QString>

namespace trading {

inline constexpr double kTradingFileStamp = 1.06;
inline constexpr char kTradingFileSuffix[] = ".trd";

// workDir/DAY/<escaped key>.trd; empty when the key or the folder is empty.
QString tradingFilePath(const QString& workDir, const QByteArray& key);

QByteArray encodeTradingFile(const DayChartData& data);
// Accepted only with the stamp 1.06 and a length of 20 plus a multiple of 280.
bool decodeTradingFile(const QByteArray& bytes, DayChartData& data);
bool saveTradingFile(const QString& workDir, const DayChartData& data);
bool loadTradingFile(const QString& workDir, DayChartData& data);

}  // namespace trading
