#pragma once

// The directory entry of the synthetic share the chart tests draw: SH600000, two
// decimals, prices in hundredths, under the name the test gives it.

#include "market/MarketStore.h"

#include <cstring>

inline STOCK_NAME syntheticShare(const char* name)
{
    STOCK_NAME s{};
    std::strcpy(s.key, "SH600000");
    std::strcpy(s.code, "600000");
    std::strncpy(s.name, name, sizeof s.name - 1);
    s.kind = 1;
    s.decimals = 2;
    s.priceScale = 100;
    return s;
}
