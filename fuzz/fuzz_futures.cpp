// Futures series (23, 24) and history (25) payloads. The first byte picks the type
// (low 2 bits: 23, 24, 25; bit 2: China mode); the rest is the payload. Every parsed
// record must keep its texts within their fields and on character boundaries, and the
// history grid within the counts it announced.
#include "futures/FuturesSeries.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool whole(const QByteArray& t, int field)
{
    if (t.size() > field - 1)
        return false;
    for (qsizetype i = 0; i < t.size(); ++i)
        if (uint8_t(t[i]) >= 0x80 && ++i >= t.size())
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int type = 23 + (data[0] & 3) % 3;
    const bool china = data[0] & 4;
    const QByteArrayView payload(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (type == 25) {
        const std::optional<futures::HistoryMessage> h = futures::parseHistoryMessage(payload);
        if (!h)
            return 0;
        check(h->columns >= 0 && h->columns <= futures::kMaxHistoryColumns);
        check(h->rows >= 0 && h->rows <= futures::kMaxHistoryRows);
        check(int(h->cells.size()) <= h->rows);
        for (const auto& row : h->cells)
            check(int(row.size()) <= h->columns);
        futures::HistoryAlertState state;
        for (int pass = 0; pass < 2; ++pass) {
            const int raised = futures::applyHistoryAlerts(state, *h, china);
            check(raised >= 0 && raised <= 4);
        }
        return 0;
    }
    const std::optional<futures::SeriesMessage> m = futures::parseSeriesMessage(type, payload);
    if (!m)
        return 0;
    check(m->series >= 0 && m->series < futures::kSeriesCount);
    check(type == 24 || m->series == 0);
    for (const futures::SynthesisRecord& r : m->records) {
        check(whole(r.price1, futures::kPriceField) && whole(r.price2, futures::kPriceField));
        check(whole(r.volume, futures::kVolumeField) && whole(r.reading, futures::kReadingField));
        check(whole(r.signal, futures::kSignalField));
        check(type == 24 || r.signal.isEmpty());
    }
    return 0;
}
