/*
 * Reads and writes the trading record's bar file through the daydata bar-file codec, always with
 * the trading stamp. Its path is the day file's path plus the trading suffix, taken from the stock
 * key held in the data.
 */
#include "backtest/TradingFile.h"

#include "charts/DayDataFile.h"

namespace trading {

QString tradingFilePath(const QString& workDir, const QByteArray& key)
{
    const QString day = daydata::dayFilePath(workDir, key);
    // An empty day path stays empty rather than becoming a bare suffix.
    return day.isEmpty() ? QString() : day + QLatin1String(kTradingFileSuffix);
}

QByteArray encodeTradingFile(const DayChartData& data)
{
    return daydata::encodeBarFile(data, kTradingFileStamp);
}

bool decodeTradingFile(const QByteArray& bytes, DayChartData& data)
{
    return daydata::decodeBarFile(bytes, data, kTradingFileStamp);
}

bool saveTradingFile(const QString& workDir, const DayChartData& data)
{
    return daydata::saveBarFile(tradingFilePath(workDir, data.stock.keyBytes()), data, kTradingFileStamp);
}

bool loadTradingFile(const QString& workDir, DayChartData& data)
{
    return daydata::loadBarFile(tradingFilePath(workDir, data.stock.keyBytes()), data, kTradingFileStamp);
}

}  // namespace trading
