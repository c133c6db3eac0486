/*
 * Runs the parser's message handlers over data files from the work directory as if each payload
 * had just arrived decompressed from the server. Replayer binds the parser, the file store and the
 * mode flag. Its read resolves a file name and yields bytes only for a non-empty name whose file
 * has a positive size, and replay hands those bytes to dispatchDecompressed under a message type.
 * runOfflineReplay switches the parser offline before any dispatch, then loads the directory ahead
 * of the state and list messages, whose parsers look stocks up in it.
 */
#include "link/OfflineReplay.h"

#include "foundation/Protocol.h"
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
    namespace msg = proto::msg;
    parser.setOnline(false);
    const bool china = parser.chinaMode();
    const Replayer r{parser, files, china};

    emit parser.events()->statusCell(QString::fromUtf8(china ? "离线模式." : "離線模式."));

    // Each settings section from LoginMemo through Editions inclusive has its own numbered file.
    for (int section = proto::settings::LoginMemo; section <= proto::settings::Editions; ++section)
        r.replay(msg::ServerSettings, DataFile::LoginMsgURL, section);

    if (const auto groups = r.read(DataFile::UserStock))
        parser.applyUserGroupSection(*groups);

    {
        const QString name = DataFiles::fileName(DataFile::SNameNew, china);
        const qint64 size = files.fileSize(name);
        // The directory is taken raw, so only a whole number of records is accepted: a file with a
        // trailing partial record is skipped entirely, not cut.
        if (size > 0 && size % qint64(sizeof(STOCK_NAME)) == 0) {
            if (const auto records = files.read(name, size))
                parser.applyRawDirectory(*records);
        }
    }

    r.replay(msg::StockStates, DataFile::StockState);
    r.replay(msg::BuySellLists, DataFile::BuySellStock);
    r.replay(msg::GainByAmount, DataFile::GainMoney);
    r.replay(msg::GainByPercent, DataFile::GainPercent);
    r.replay(msg::EnergyDaily, DataFile::EnergyDay);
    r.replay(msg::EnergyIntraday, DataFile::EnergyReal);
    r.replay(msg::DailyScreening, DataFile::SelectStockEnd);
    r.replay(msg::DailyScreening, DataFile::SelectStockReal);
    r.replay(msg::PickLists, DataFile::PickStockFromBS);
    // User pick lists 0 to 19 each have a numbered file; missing ones fall through read silently.
    for (int n = 0; n < 20; ++n)
        r.replay(msg::UserPickList, DataFile::PickStockFromUser, n);
    r.replay(msg::ScreeningResult, DataFile::SerchStock);
    r.replay(msg::Scrolling, DataFile::RollWeightMessage);
    r.replay(msg::Scrolling, DataFile::RollMessage);

    // Futures data exists only outside China mode, for the same four contracts as the series and
    // their histories.
    if (!china) {
        r.replay(msg::FuturesSynthesis, DataFile::FuturesSynthesis);
        for (const char* contract : {"A001", "A004", "A007", "B001"})
            r.replay(msg::FuturesContract, DataFile::FuturesEach, 0, contract);
        for (const char* contract : {"A001", "A004", "A007", "B001"})
            r.replay(msg::FuturesHistory, DataFile::FuturesEachHis, 0, contract);
    }
}
