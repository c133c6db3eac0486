#pragma once

// Small trade days for the transaction-list tests: payloads in the server's type-111
// form built from plain (time, price units, bid, ask, volume) rows.

#include "trades/Ap_transaction.h"

#include "foundation/Protocol.h"

#include <QByteArray>

#include <cstring>
#include <vector>

namespace tradefix {

// 2026-12-11 00:00 UTC; times of day are added to it.
inline constexpr std::int32_t kDay = 1796947200;
inline constexpr int kOpen = 9 * 3600 + 30 * 60;
inline constexpr int kClose = 15 * 3600;

struct Row {
    int timeOfDay = kOpen;
    std::int64_t price = 1000;   // units (2 decimals)
    std::int64_t bid = 999;
    std::int64_t ask = 1001;
    int volume = 1;
};

inline STOCK_NAME stock(int kind = 1, const char* code = "600000", int subKind = 0)
{
    STOCK_NAME s{};
    std::strncpy(s.key, code, sizeof s.key - 1);
    std::strncpy(s.code, code, sizeof s.code - 1);
    s.kind = std::int16_t(kind);
    s.subKind = std::uint8_t(subKind);
    s.decimals = 2;
    s.priceScale = 100;
    return s;
}

inline QByteArray payload(int subKind, const std::vector<Row>& rows, int first, std::int64_t reference = 1000, int closeTime = kClose,
                          int kind = 1, const char* code = "600000")
{
    QByteArray out(1, char(subKind));
    const std::int32_t base = kDay + (rows.empty() ? kOpen : rows.front().timeOfDay);
    out += QByteArray::number(kind) + ',' + code + ",2," + QByteArray::number(reference) + ',' + QByteArray::number(first) + ',' +
           QByteArray::number(qsizetype(rows.size())) + ',' + QByteArray::number(base) + ",0," + QByteArray::number(closeTime) + ';';
    std::int64_t prev = reference;
    std::int32_t prevTime = base;
    for (const Row& r : rows) {
        const std::int32_t t = kDay + r.timeOfDay;
        out += 'T' + QByteArray::number(t - prevTime) + ",P" + QByteArray::number(r.price - prev) + ",B" + QByteArray::number(r.bid - prev) +
               ",A" + QByteArray::number(r.ask - prev) + ",V" + QByteArray::number(r.volume) + ';';
        prev = r.price;
        prevTime = t;
    }
    return out;
}

// Prices one per second from 09:30, bid and ask one tick around.
inline std::vector<Row> walk(const std::vector<std::int64_t>& prices, int startTod = kOpen)
{
    std::vector<Row> rows;
    int t = startTod;
    for (std::int64_t p : prices)
        rows.push_back({t++, p, p - 1, p + 1, 1});
    return rows;
}

// A reproducible random walk of `n` trades of one-tick steps, one every second or two.
inline std::vector<Row> randomDay(int n, std::uint64_t seed = 7)
{
    std::vector<Row> rows;
    std::int64_t p = 1000;
    int t = kOpen;
    std::uint64_t z = seed;
    for (int i = 0; i < n; ++i) {
        z = z * 6364136223846793005ull + 1442695040888963407ull;
        const int r = int((z >> 33) % 100);
        p += r < 46 ? 1 : r < 92 ? -1 : 0;
        p = std::max<std::int64_t>(p, 500);
        t += 1 + int((z >> 20) % 2);
        rows.push_back({std::min(t, 86399), p, p - 1, p + 1, 1 + int((z >> 40) % 50)});
    }
    return rows;
}

}  // namespace tradefix
