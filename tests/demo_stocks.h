#pragma once

// The demo server's market as the chart and page tests use it: a directory entry of a
// demo stock as the client holds it, a market with a history and a trading session
// under way, and a share of it that has traded.

#include "market/MarketStore.h"
#include "server/Market.h"

#include <QDate>

#include <cmath>
#include <cstdint>

namespace demostocks {

// The directory entry the client builds for a demo stock.
inline STOCK_NAME entryOf(const demo::DemoStock& s)
{
    STOCK_NAME e{};
    market::copyField(e.key, s.key);
    market::copyField(e.code, s.code);
    market::copyField(e.name, s.name);
    e.decimals = std::uint8_t(s.decimals);
    e.priceScale = std::int32_t(std::pow(10, s.decimals));
    e.kind = std::int16_t(s.kind);
    e.subKind = std::uint8_t(s.subKind);
    return e;
}

// 160 days of history and an hour and a half of 2024-06-12's session.
inline demo::Market chartMarket(demo::MarketMode mode)
{
    demo::Market::Config c;
    c.mode = mode;
    c.seed = 7;
    c.sessionDate = QDate(2024, 6, 12);
    c.historyDays = 160;
    c.tradesPerSecond = 30;
    demo::Market m(c);
    m.advanceTo(5400);
    return m;
}

// The first share that has traded today (China: Shanghai; Taiwan: a numeric code not
// beginning with 0), or -1.
inline int tradedShare(const demo::Market& m, bool china)
{
    for (int i = 0; i < m.count(); ++i) {
        const demo::DemoStock& s = m.stock(i);
        if (s.isIndex || s.quote.trades < 10 || (china && s.kind != 1))
            continue;
        if (!china && !(s.code.size() > 0 && s.code[0] >= '1' && s.code[0] <= '9'))
            continue;
        return i;
    }
    return -1;
}

}  // namespace demostocks
