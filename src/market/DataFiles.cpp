// Data files of the work directory.

#include "market/DataFiles.h"

#include "foundation/Register.h"
#include "foundation/Scramblers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Both limits are inclusive: PickStockFromUser takes 0..19 (twenty files) and LoginMsgURL takes
// 0..9.
constexpr int kMaxUserPickList = 19;
constexpr int kMaxSettingsSection = 9;

// Only these exact byte strings are accepted as contracts; any other case or extra bytes gives an
// empty file name.
const char* const kContracts[] = {"0000", "A001", "A004", "A007", "B001"};

// Only ASCII letters, digits, "_", "-" and "." up to 128 characters are allowed, with "." and ".."
// refused. With no separator allowed, path() can only name an entry directly inside the work
// directory.
bool isPlainName(const QString& name) {
    if (name.isEmpty() || name.size() > 128 || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
                        u == '-' || u == '.';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

// An empty workDir, or a folder that still is not a directory after mkpath, leaves m_usable false.
// Every path() is then empty, so every read and write fails.
DataFiles::DataFiles(const QString& workDir) : m_dir(workDir) {
    if (!m_dir.isEmpty()) {
        QDir().mkpath(m_dir);
        m_usable = QFileInfo(m_dir).isDir();
    }
}

QString DataFiles::defaultWorkDir(bool chinaMode) {
    // AppDataLocation is tried first, then GenericDataLocation, then the home folder, so a name
    // under some folder is always returned.
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir(base).filePath(chinaMode ? QStringLiteral("KRMDC_CN") : QStringLiteral("KRMDC_TW"));
}

QString DataFiles::configuredWorkDir(bool chinaMode) {
    C_REGISTER reg(QString::fromLatin1(kAppKey), C_REGISTER::Root::LocalMachine, true);
    if (reg.isOpened()) {
        const QString stored = reg.readText(QStringLiteral("NewWorkDir")).trimmed();
        // Only an absolute folder of this system is taken; anything else (empty, relative,
        // a drive-letter path written on another system) falls back to the default.
        if (!stored.isEmpty() && QDir::isAbsolutePath(stored) && !stored.contains(QLatin1Char('\\')))
            return QDir::cleanPath(stored);
    }
    return defaultWorkDir(chinaMode);
}

bool DataFiles::isKnownContract(const QByteArray& contract) {
    for (const char* c : kContracts)
        if (contract == c)
            return true;
    return false;
}

QString DataFiles::fileName(DataFile file, bool china, int number, const QByteArray& contract) {
    // In China mode "C_" is prepended, so "StockName.dat" becomes "C_StockName.dat". SNameNew and
    // StockState use their own China names instead.
    auto modal = [china](const char* plain) {
        return china ? QStringLiteral("C_") + QLatin1String(plain) : QString::fromLatin1(plain);
    };
    switch (file) {
    case DataFile::StockName: return modal("StockName.dat");
    case DataFile::SNameNew: return china ? QStringLiteral("ChinaSNameNew.dat") : QStringLiteral("SNameNew.dat");
    // One name in China mode for writing and replay alike.
    case DataFile::StockState: return china ? QStringLiteral("ChinaC_StockState.dat") : QStringLiteral("StockState.dat");
    case DataFile::UserStock: return modal("UserStock.dat");
    case DataFile::EnergyDay: return modal("EnergyDay.dat");
    case DataFile::EnergyReal: return modal("EnergyReal.dat");
    case DataFile::BuySellStock: return modal("BuySellStock.dat");
    case DataFile::GainMoney: return modal("GainMoney.dat");
    case DataFile::GainPercent: return modal("GainPercent.dat");
    case DataFile::SelectStockEnd: return modal("SelectStockEnd.dat");
    case DataFile::SelectStockReal: return modal("SelectStockReal.dat");
    case DataFile::PickStockFromBS: return modal("PickStockFromBS.dat");
    case DataFile::PickStockFromUser:
        if (number < 0 || number > kMaxUserPickList)
            return {};
        // Number 7 gives "PickStockFromUser7.dat", the same in both modes.
        return QStringLiteral("PickStockFromUser%1.dat").arg(number);
    case DataFile::SerchStock: return QStringLiteral("SerchStock.dat");
    case DataFile::FuturesSynthesis: return modal("FuturesSynthesis.dat");
    case DataFile::FuturesEach:
    case DataFile::FuturesEachHis:
        if (!isKnownContract(contract))
            return {};
        // The contract becomes the extension: "A001" gives "FuturesEach.A001", or
        // "C_FuturesEach.A001" in China mode.
        return modal(file == DataFile::FuturesEach ? "FuturesEach." : "FuturesEachHis.") + QString::fromLatin1(contract);
    case DataFile::RollWeightMessage: return QStringLiteral("RollWeightMessage.dat");
    case DataFile::RollMessage: return QStringLiteral("RollMessage.dat");
    case DataFile::LoginMsgURL:
        if (number < 0 || number > kMaxSettingsSection)
            return {};
        // Section 3 in China mode gives "C_LoginMsgURL3.dat".
        return modal("LoginMsgURL") + QString::number(number) + QStringLiteral(".dat");
    }
    // This is only reached for a value outside the listed enumerators.
    return {};
}

QString DataFiles::path(const QString& name) const {
    // An empty result stands for both an unusable folder and an unsafe name; each caller treats it
    // as failure.
    if (!m_usable || !isPlainName(name))
        return {};
    return QDir(m_dir).filePath(name);
}

bool DataFiles::write(const QString& name, QByteArrayView payload) {
    const QString p = path(name);
    // Writes are held to the same limit read() applies, so nothing is written that could not be
    // read back.
    if (p.isEmpty() || payload.size() > kMaxFileSize)
        return false;
    // Scrambling works in place on this copy, leaving the caller's payload untouched.
    QByteArray bytes = payload.toByteArray();
    scramble::apply<scramble::scrambleFileByte>(bytes.data(), std::size_t(bytes.size()));
    // QSaveFile writes to a temporary file and replaces the target only on commit(). After a short
    // write, cancelWriting() makes commit() discard the data, so the old file stays intact.
    QSaveFile f(p);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

qint64 DataFiles::fileSize(const QString& name) const {
    const QString p = path(name);
    if (p.isEmpty())
        return 0;
    const QFileInfo info(p);
    // A directory or a missing entry reads as 0, the same as an empty file.
    return info.isFile() ? info.size() : 0;
}

std::optional<QByteArray> DataFiles::read(const QString& name, qint64 expectedSize) const {
    const QString p = path(name);
    if (p.isEmpty())
        return std::nullopt;
    QFile f(p);
    if (!QFileInfo(p).isFile() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = f.size();
    // An expectedSize of -1 skips the size match. With expectedSize 1200 and a 1199-byte file the
    // result is nullopt.
    if (size < 0 || size > kMaxFileSize || (expectedSize >= 0 && size != expectedSize))
        return std::nullopt;
    QByteArray bytes = f.read(size);
    // A short read gives nullopt rather than partial content.
    if (bytes.size() != size)
        return std::nullopt;
    // Unscrambling runs only on a complete read, mirroring the scramble in write().
    scramble::apply<scramble::unscrambleFileByte>(bytes.data(), std::size_t(bytes.size()));
    return bytes;
}
