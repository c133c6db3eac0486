/*
 * Turns a daily chart's bars and head values into file bytes and back, and moves those bytes to
 * and from disk. Encoding writes a 20-byte head (version, decimals, profit amount, profit rate)
 * and then copies the DayBar records raw. Decoding checks size, version and decimals before it
 * touches the caller's data, then clears non-finite or huge doubles. Saving runs encode and then
 * writeChartFile; loading runs readChartFile with the size limits and then decode. The day-file
 * wrappers fix the version and build the path from the stock key.
 */
#include "charts/DayDataFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <cstring>

namespace daydata {

QString dayFileName(const QByteArray& key)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString name;
    // Each byte becomes at most three characters.
    name.reserve(key.size() * 3);
    for (const char ch : key) {
        const uchar c = uchar(ch);
        // Only these bytes pass through unchanged; anything else, including '.', '/' and bytes
        // above 127, is escaped. Example: the key "600000.SH" gives "600000%2ESH".
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (keep) {
            name += QChar(c);
        } else {
            name += QLatin1Char('%');
            name += QLatin1Char(kHex[c >> 4]);
            name += QLatin1Char(kHex[c & 0x0F]);
        }
    }
    return name;
}

QString dayFilePath(const QString& workDir, const QByteArray& key)
{
    const QString name = dayFileName(key);
    // An empty result is rejected later by the save and read functions, so an unset stock or work
    // directory never reaches the disk.
    if (name.isEmpty() || workDir.isEmpty())
        return {};
    return QDir(QDir(workDir).filePath(QLatin1String(kDayFolder))).filePath(name);
}

QByteArray encodeBarFile(const DayChartData& data, double version)
{
    QByteArray out(kDayFileHeadBytes, '\0');
    const std::int32_t head[3] = {data.stock.decimals, data.profitAmount, data.profitRate};
    // The version is stored as its 8 raw bytes, and decodeBarFile compares it with exact equality,
    // so both sides must pass the same constant.
    std::memcpy(out.data(), &version, 8);
    std::memcpy(out.data() + 8, head, 12);
    // Records are copied byte for byte, including the reserved and drawing-cache fields.
    out.append(reinterpret_cast<const char*>(data.bars.data()), qsizetype(data.bars.size() * sizeof(DayBar)));
    return out;
}

bool decodeBarFile(const QByteArray& bytes, DayChartData& data, double version)
{
    const qint64 size = bytes.size();
    // The whole file must be the head plus whole 280-byte records, up to kMaxDayBars records.
    // Example: 20 + 2 * 280 = 580 bytes is accepted, and 581 is rejected.
    if (size < kDayFileHeadBytes || size > kMaxDayFileBytes || (size - kDayFileHeadBytes) % qint64(sizeof(DayBar)) != 0)
        return false;
    double stamp = 0;
    std::int32_t head[3] = {};
    std::memcpy(&stamp, bytes.constData(), 8);
    std::memcpy(head, bytes.constData() + 8, 12);
    // Decimals outside 0..10 reject the file.
    if (stamp != version || head[0] < 0 || head[0] > 10)
        return false;

    const std::size_t n = std::size_t((size - kDayFileHeadBytes) / qint64(sizeof(DayBar)));
    // Bars are decoded into a local vector and moved in only after every check has passed, so a
    // rejected file leaves `data` as it was.
    std::vector<DayBar> bars(n);
    // The guard avoids handing memcpy the data pointer of an empty vector.
    if (n)
        std::memcpy(static_cast<void*>(bars.data()), bytes.constData() + kDayFileHeadBytes, n * sizeof(DayBar));
    for (DayBar& b : bars) {
        // Fields from the file are terminated again and the drawing state starts clean.
        b.dateText[sizeof b.dateText - 1] = '\0';
        b.signalText[sizeof b.signalText - 1] = '\0';
        for (double* v : {&b.open, &b.high, &b.low, &b.close, &b.decision, &b.navigation, &b.direction, &b.storageEnergy,
                          &b.storageAverage, &b.storageTrend, &b.decisionGap, &b.sensorLevel, &b.energyPercent, &b.tradedPrice,
                          &b.cacheLeft, &b.cacheRight, &b.cacheLeftAgain, &b.cacheHighY, &b.cacheLowY, &b.cacheOpenY,
                          &b.cacheCloseY, &b.cacheWidth, &b.cacheCentre, &b.cacheRawWidth}) {
            // NaN, infinities and magnitudes above 1e15 are read as 0.
            if (!std::isfinite(*v) || std::fabs(*v) > 1e15)
                *v = 0;
        }
    }
    data.bars = std::move(bars);
    setDayChartDecimals(data.stock, head[0]);
    data.profitAmount = head[1];
    data.profitRate = head[2];
    return true;
}

bool writeChartFile(const QString& folder, const QString& path, const QByteArray& bytes)
{
    // mkpath also succeeds when the folder already exists.
    if (path.isEmpty() || folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write cancels, so any file already at `path` stays as it was; only commit replaces
    // it.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QByteArray> readChartFile(const QString& path, qint64 minBytes, qint64 maxBytes)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    // The size is checked before reading, so an oversized file is never read into memory.
    if (size < minBytes || size > maxBytes)
        return std::nullopt;
    QByteArray bytes = file.read(size);
    // A short read, for example when the file shrank after the size check, is rejected.
    if (bytes.size() != size)
        return std::nullopt;
    return bytes;
}

bool saveBarFile(const QString& path, const DayChartData& data, double version)
{
    if (path.isEmpty())
        return false;
    return writeChartFile(QFileInfo(path).absolutePath(), path, encodeBarFile(data, version));
}

bool loadBarFile(const QString& path, DayChartData& data, double version)
{
    const std::optional<QByteArray> bytes = readChartFile(path, kDayFileHeadBytes, kMaxDayFileBytes);
    // Decoding runs only when the read succeeded.
    return bytes && decodeBarFile(*bytes, data, version);
}

QByteArray encodeDayFile(const DayChartData& data)
{
    return encodeBarFile(data, kDayFileVersion);
}

bool decodeDayFile(const QByteArray& bytes, DayChartData& data)
{
    return decodeBarFile(bytes, data, kDayFileVersion);
}

bool saveDayFile(const QString& workDir, const DayChartData& data)
{
    return saveBarFile(dayFilePath(workDir, data.stock.keyBytes()), data, kDayFileVersion);
}

bool loadDayFile(const QString& workDir, DayChartData& data)
{
    return loadBarFile(dayFilePath(workDir, data.stock.keyBytes()), data, kDayFileVersion);
}

}  // namespace daydata
