// What the user-stock side takes from the server and from files: the trend message
// (13) and the trend file, the alert table of a user block (28), and the picker's
// search over names the server sent. The first byte picks the reader; the rest is the
// input. The trend array never grows past its capacity, every alert field stays
// terminated, and the search never lists more than the directory and its special
// entries.
#include "charts/WeightIndex.h"
#include "userstocks/AlertTable.h"
#include "userstocks/StockSearch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0: {
        C_WEIGHT_INDEX w(true);
        const qsizetype half = input.size() / 2;
        w.Feed(input.first(half));
        w.Feed(input.sliced(half));
        check(w.count() <= w.capacity());
        check(w.shownPoints() <= w.capacity());
        w.Zoom(data[0] & 4);
        check(w.shownPoints() <= w.capacity() && w.shownPoints() >= 0);
        break;
    }
    case 1: {
        C_WEIGHT_INDEX w(false);
        if (w.loadBytes(input))
            check(w.count() <= w.capacity());
        break;
    }
    case 2: {
        userstocks::AlertTable t;
        t.readUserBlock(input);
        for (int r = 0; r < userstocks::kAlertRecords; ++r) {
            check(std::memchr(t.at(r).key, 0, sizeof t.at(r).key) != nullptr);
            check(std::memchr(t.at(r).upper, 0, sizeof t.at(r).upper) != nullptr);
            check(std::memchr(t.at(r).lower, 0, sizeof t.at(r).lower) != nullptr);
        }
        t.compact();
        (void)t.text();
        break;
    }
    default: {
        // Directory records straight from the input, then a typed text from its end.
        const int n = int(input.size() / qsizetype(sizeof(STOCK_NAME)));
        std::vector<STOCK_NAME> dir(static_cast<std::size_t>(n));
        if (n > 0)
            std::memcpy(dir.data(), input.data(), size_t(n) * sizeof(STOCK_NAME));
        const QByteArrayView typed = input.sliced(qsizetype(n) * qsizetype(sizeof(STOCK_NAME))).first(
            std::min<qsizetype>(16, input.size() - qsizetype(n) * qsizetype(sizeof(STOCK_NAME))));
        const auto hits = userstocks::searchStocks(typed, dir.data(), n, data[0] & 4, true);
        check(hits.size() <= dir.size() + userstocks::specialEntries().size());
        break;
    }
    }
    return 0;
}
