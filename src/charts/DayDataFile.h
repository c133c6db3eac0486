#pragma once

// The day data file of a daily chart: a 20-byte head (f64 version 1.08, i32 decimals,
// i32 profit amount, i32 profit rate) followed by the bars as raw DayBar records. One
// file per stock in the folder "DAY" of the work directory, named from the stock key.
//
// The trading record keeps the same layout under its own version and file name; the
// bar-file functions below take the version and the path for it.

#include "charts/DailyData.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace daydata {

inline constexpr double kDayFileVersion = 1.08;
inline constexpr int kDayFileHeadBytes = 20;
inline constexpr const char kDayFolder[] = "DAY";
// Largest file accepted: the head and kMaxDayBars bars.
inline constexpr qint64 kMaxDayFileBytes = kDayFileHeadBytes + qint64(kMaxDayBars) * qint64(sizeof(DayBar));

// File name for a key: [A-Za-z0-9_-] kept, every other byte as "%XX" (upper-case hex),
// so no key can name a path or a hidden file. Empty for an empty key.
QString dayFileName(const QByteArray& key);
// workDir/DAY/<name>; empty when the key is empty.
QString dayFilePath(const QString& workDir, const QByteArray& key);

// ---- any file of this layout -----------------------------------------------------------

// The file's bytes for the data (decimals from the stock) under `version`.
QByteArray encodeBarFile(const DayChartData& data, double version);
// Takes the bars, decimals and the two head values from file bytes when the version is
// exactly `version`, the size is sane and (size - 20) is a multiple of 280; the bars'
// text fields are terminated again. False leaves `data` as it was.
bool decodeBarFile(const QByteArray& bytes, DayChartData& data, double version);
// Writes the file at `path` (QSaveFile; its folder is created). False on failure or an
// empty path.
bool saveBarFile(const QString& path, const DayChartData& data, double version);
// Reads the file at `path` into data. False when missing or rejected; `data` is then
// unchanged.
bool loadBarFile(const QString& path, DayChartData& data, double version);

// ---- any chart file -------------------------------------------------------------------

// Writes a chart file atomically (QSaveFile), creating its folder first. False on any
// failure or an empty path.
bool writeChartFile(const QString& folder, const QString& path, const QByteArray& bytes);
// Reads a chart file whose size lies in minBytes..maxBytes; nothing when it is missing,
// of another size or unreadable.
std::optional<QByteArray> readChartFile(const QString& path, qint64 minBytes, qint64 maxBytes);

// ---- the day data file ----------------------------------------------------------------

// The file's bytes for the data (decimals from the stock).
QByteArray encodeDayFile(const DayChartData& data);
// Takes the bars, decimals and back-test result from file bytes when the version is
// exactly 1.08, the size is sane and (size - 20) is a multiple of 280; the bars' text
// fields are terminated again. False leaves `data` as it was.
bool decodeDayFile(const QByteArray& bytes, DayChartData& data);

// Writes the file of data's stock (QSaveFile; the folder is created). False on failure
// or when no stock is set.
bool saveDayFile(const QString& workDir, const DayChartData& data);
// Reads the file of data's stock into data (stock must be set). False when missing
// or rejected; `data` is then unchanged.
bool loadDayFile(const QString& workDir, DayChartData& data);

}  // namespace daydata
