// List message payloads against a small directory. The first byte picks the type
// (low 3 bits, or the screening result 27 with bit 6) and the mode flags (bits 3..5);
// the rest is the payload.
#include "foundation/Protocol.h"
#include "link/ListMessages.h"
#include "market/MarketStore.h"

#include <cstdint>
#include <cstdlib>

namespace {

const MarketStore& store()
{
    static MarketStore* s = [] {
        auto* m = new MarketStore;
        const QByteArray directory =
            "4,1,0,"
            "1,1,0,2,600000,PFYH\x01"
            "1,1,0,2,600036,ZSYH\x01"
            "2,1,0,2,000001,PAYH\x01"
            "3,0,0,2,000300,HS300\x01";
        if (m->loadDirectoryPart(proto::msg::Directory, directory) != MarketStore::DirectoryResult::Completed)
            std::abort();
        return m;
    }();
    return *s;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const int kTypes[8] = {4, 7, 8, 10, 11, 15, 22, 26};
    const int type = (data[0] & 0x40) ? 27 : kTypes[data[0] & 7];
    const bool china = data[0] & 0x08;
    const bool gbDisplay = data[0] & 0x10;
    const bool traditional = data[0] & 0x20;
    const QByteArray payload(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const ListMessageResult r = parseListMessage(type, payload, store(), china, gbDisplay, traditional);
    check(r.type == type);
    check(!r.windows.isEmpty());
    for (const ListWindowUpdate& w : r.windows) {
        check(w.clear);
        check(w.columns >= 0 && w.columns <= kListMaxCells);
        check(w.columnTitles.size() == w.columnTitleBytes.size());
        for (const ListRow& row : w.rows) {
            check(!row.cells.isEmpty() && !row.cells[0].isEmpty());
            check(row.cells.size() <= kListMaxCells);
            for (const QByteArray& cell : row.cells)
                check(cell.size() <= kListMaxCellBytes);
        }
    }
    // Accepted buy / sell rows never outnumber the directory's entries.
    check(r.buyKeys.size() <= store().count() && r.sellKeys.size() <= store().count());
    return 0;
}
