#include "link/OfflineReplay.h"

#include "link/ServerParser.h"
#include "market/DataFiles.h"
#include "market/MarketStore.h"

namespace {

struct Replayer {
    ServerParser& parser;
    const DataFiles& files;
    bool china;

    std::optional<QByteArray> read(DataFile file, int number = 0, const QByteArray& contract = {}) const
    {
        const QString name = DataFiles::fileName(file, china, number, contract);
        if (name.isEmpty() || files.fileSize(name) <= 0)
            return std::nullopt;
        return files.read(name);
    }

    void replay(int type, DataFile file, int number = 0, const QByteArray& contract = {}) const
    {
        if (const auto data = read(file, number, contract))
            parser.dispatchDecompressed(type, *data);
    }
};

}  // namespace

void runOfflineReplay(ServerParser& parser, const DataFiles& files)
{
    parser.setOnline(false);
    const bool china = parser.chinaMode();
    const Replayer r{parser, files, china};

    emit parser.events()->statusCell(QString::fromUtf8(china ? "离线模式." : "離線模式."));

    for (int section = 0; section <= 2; ++section)
        r.replay(253, DataFile::LoginMsgURL, section);

    if (const auto groups = r.read(DataFile::UserStock))
        parser.applyUserGroupSection(groups->constData(), int(groups->size()));

    {
        const QString name = DataFiles::fileName(DataFile::SNameNew, china);
        const qint64 size = files.fileSize(name);
        if (size > 0 && size % qint64(sizeof(STOCK_NAME)) == 0) {
            if (const auto records = files.read(name, size))
                parser.applyRawDirectory(*records);
        }
    }

    r.replay(254, DataFile::StockState);
    r.replay(8, DataFile::BuySellStock);
    r.replay(10, DataFile::GainMoney);
    r.replay(11, DataFile::GainPercent);
    r.replay(4, DataFile::EnergyDay);
    r.replay(7, DataFile::EnergyReal);
    r.replay(15, DataFile::SelectStockEnd);
    r.replay(15, DataFile::SelectStockReal);
    r.replay(22, DataFile::PickStockFromBS);
    for (int n = 0; n < 20; ++n)
        r.replay(26, DataFile::PickStockFromUser, n);
    r.replay(27, DataFile::SerchStock);
    r.replay(104, DataFile::RollWeightMessage);
    r.replay(104, DataFile::RollMessage);

    if (!china) {
        r.replay(23, DataFile::FuturesSynthesis);
        for (const char* contract : {"A001", "A004", "A007", "B001"})
            r.replay(24, DataFile::FuturesEach, 0, contract);
        for (const char* contract : {"A001", "A004", "A007", "B001"})
            r.replay(25, DataFile::FuturesEachHis, 0, contract);
    }
}
