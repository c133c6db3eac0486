// Feeds arbitrary bytes to the name list's reader of the server's price answers (kind 12,
// sub-kind 2) over a small list, and formats and draws every row it filled.
#include "funcwin/NameList.h"

#include "market/MarketStore.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The struct is zeroed and at most size - 1 bytes are copied, so key, code and name always end in
// a NUL.
STOCK_NAME entry(int kind, const char* code, std::uint8_t decimals, std::uint8_t state)
{
    STOCK_NAME s{};
    std::strncpy(s.key, code, sizeof s.key - 1);
    std::strncpy(s.code, code, sizeof s.code - 1);
    std::strncpy(s.name, "N", sizeof s.name - 1);
    s.kind = int16_t(kind);
    s.decimals = decimals;
    s.state = state;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_namelist_prices";
    static char* argv[] = {name, nullptr};
    // Created once and kept for every run; drawing text on a QImage needs a QGuiApplication.
    static QGuiApplication app(argc, argv);
    // Decimals run from 0 to 255, and two rows share code 600000.
    static const std::vector<STOCK_NAME> list = {entry(1, "600000", 2, 1), entry(1, "600001", 255, 5),
                                                 entry(96, "2330", 0, 13), entry(1, "600000", 9, 7)};
    // One price record per list row; returned row numbers index both vectors.
    std::vector<funcwin::NameListPrice> records(list.size());
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::vector<int> rows = funcwin::applyNameListPrices(answer, list, records);
    QImage image(160, 18, QImage::Format_RGB32);
    for (int row : rows) {
        // Any row outside the list stops the run.
        if (row < 0 || row >= int(list.size()))
            __builtin_trap();
        funcwin::NameListRow r;
        r.text = funcwin::nameListRowText(list[size_t(row)], true);
        r.name = QStringLiteral("N");
        r.price = &records[size_t(row)];
        // The percent form is chosen by whether the input size is odd.
        r.percent = (size & 1) != 0;
        // A new painter on the same image for each row; it ends with the loop body.
        QPainter p(&image);
        funcwin::paintNameListRow(p, image.rect(), r);
    }
    return 0;
}
