// Feeds arbitrary bytes to the quote table's three readers of outside bytes: full
// rows (server message kind 5), lettered updates (kind 12, sub-kind 1) and the
// window list file. The first byte picks the reader (low two bits), the China mode
// (bit 2), the percent display (bit 3) and the first visible row (upper bits); the
// rest is the payload. Every run also steps the flash, scrolls, and reads every role
// of every cell and header through the item model, as the grid does when it paints.
#include "funcwin/QuoteModel.h"
#include "funcwin/QuoteTable.h"

#include "market/MarketStore.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

STOCK_NAME entry(int kind, const char* code, const char* key)
{
    STOCK_NAME s{};
    std::strncpy(s.key, key, sizeof s.key - 1);
    std::strncpy(s.code, code, sizeof s.code - 1);
    std::strncpy(s.name, "N", sizeof s.name - 1);
    s.kind = int16_t(kind);
    s.decimals = 2;
    s.priceScale = 100;
    return s;
}

const std::vector<STOCK_NAME>& rows()
{
    static const std::vector<STOCK_NAME> list = {
        entry(1, "1", "K1"), entry(1, "2", "K2"), entry(2, "1", "K3"),
        entry(4, "A001", "A001"), entry(96, "2330", "TW2330"), entry(1, "600000", "SH600000"),
    };
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static int argc = 1;
    static char name[] = "fuzz_quote";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);   // the model's flash timer needs one
    static MarketStore store;
    const uint8_t control = data[0];
    const QByteArrayView payload(data + 1, qsizetype(size - 1));

    QuoteDisplayOptions options;
    options.setPercentDisplay((control & 8) != 0);
    C_QUOTE table(store, (control & 4) != 0, &options);
    QuoteModel model(table);
    table.setServerVersion(1.0);   // key conversion on (outside China mode)
    table.setList(rows().data(), int(rows().size()));
    table.setRowsThatFit(3);
    table.topChanged(control >> 6);

    switch (control & 3) {
    case 0:
        table.applyFullRows(payload);
        break;
    case 1:
        table.applyUpdates(payload);
        break;
    default:
        table.loadWindowListBytes(payload);
        break;
    }
    model.flashStep();
    table.topChanged(0);
    table.select(1);
    STOCK_NAME out;
    table.selectedStock(&out);
    static const int kRoles[] = {Qt::DisplayRole, Qt::ForegroundRole, Qt::BackgroundRole, Qt::AccessibleTextRole,
                                 QuoteModel::FlashRole, QuoteModel::CurrentRowRole, QuoteModel::ValueRole};
    for (int r = 0; r < model.rowCount(); ++r) {
        for (int c = 0; c < model.columnCount(); ++c) {
            for (int role : kRoles)
                (void)model.index(r, c).data(role);
        }
        (void)model.headerData(r, Qt::Vertical, Qt::AccessibleTextRole);
    }
    for (int c = 0; c < model.columnCount(); ++c)
        (void)model.headerData(c, Qt::Horizontal);
    return 0;
}
