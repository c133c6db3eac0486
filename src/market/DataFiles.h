#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Data files of the work directory: payloads of list-type messages as the parser holds
// them, passed through the file byte scrambler, written atomically.
enum class DataFile {
    StockName, SNameNew, StockState, UserStock, EnergyDay, EnergyReal, BuySellStock,
    GainMoney, GainPercent, SelectStockEnd, SelectStockReal, PickStockFromBS, PickStockFromUser,
    SerchStock, FuturesSynthesis, FuturesEach, FuturesEachHis, RollWeightMessage, RollMessage, LoginMsgURL
};

class DataFiles {
public:
    // The folder is created when missing.
    explicit DataFiles(const QString& workDir);

    const QString& workDir() const { return m_dir; }
    bool isUsable() const { return m_usable; }

    // Work directory: the "NewWorkDir" settings value when set, else defaultWorkDir.
    static QString configuredWorkDir(bool chinaMode);
    // "KRMDC_CN" / "KRMDC_TW" under the user's data location.
    static QString defaultWorkDir(bool chinaMode);

    // File name in the mode. number = list number (PickStockFromUser, 0..19) or
    // settings section (LoginMsgURL, 0..9); contract for FuturesEach / FuturesEachHis.
    // Empty when the name would not be safe (number out of range, contract not one of
    // "0000", "A001", "A004", "A007", "B001").
    static QString fileName(DataFile file, bool chinaMode, int number = 0, const QByteArray& contract = {});
    static bool isKnownContract(const QByteArray& contract);

    // Scrambled, through QSaveFile. False on any failure or an unsafe name.
    bool write(const QString& name, QByteArrayView payload);
    // Size in bytes, 0 when absent or the name is unsafe.
    qint64 fileSize(const QString& name) const;
    // Unscrambled content; when expectedSize >= 0 the file's size must equal it.
    std::optional<QByteArray> read(const QString& name, qint64 expectedSize = -1) const;

    // Largest file read (bytes); bigger files are refused.
    static constexpr qint64 kMaxFileSize = 64ll * 1024 * 1024;

private:
    QString path(const QString& name) const;   // empty when name is not a plain file name
    QString m_dir;
    bool m_usable = false;
};
