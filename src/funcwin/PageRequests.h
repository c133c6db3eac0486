#pragma once

// What a function window asks the main frame for when its active page shows a stock
// or its quote rows: the list of requests to send, worked out from the window state.
// The window sends them in order through the frame's two request operations.

#include "funcwin/PageRouting.h"

#include "foundation/Protocol.h"
#include "market/MarketStore.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace funcwin {

// Request kinds of the two request operations.
namespace request = proto::request;

// One request: for the stock (kind 0, 4, 9) or with a text.
struct PageRequest {
    int kind = 0;
    bool forStock = false;
    STOCK_NAME stock{};
    QByteArray text;
    int minutes = 0;   // the page tag of the minute requests

    bool operator==(const PageRequest& o) const;
};

// The window state the requests depend on.
struct RequestState {
    Page activePage = Page::Quote;
    STOCK_NAME current{};      // empty: first byte 0
    QByteArray text;           // the current stock's key, or the visible-code list
    bool force = false;
    int firstMinutes = 10;
    int secondMinutes = 20;
    // The lightning chart and the small trend chart, when the window has them, and the
    // stocks they show.
    bool hasLightning = false;
    STOCK_NAME lightningStock{};
    bool hasSmallTrend = false;
    STOCK_NAME smallTrendStock{};
};

struct RequestPlan {
    QList<PageRequest> requests;
    bool pending = true;             // request pending after the plan
    bool resetLightning = false;     // empty the lightning chart (and its title, set-up)
    bool resetSmallTrend = false;    // empty the small trend chart
    QString lastRequestPage;         // the page's name
    QByteArray lastRequestText;      // at most kMaxLastRequest bytes
};

inline constexpr int kMaxLastRequest = 999;

// "%d;%d;%s;%d;%d;" from 1, the market kind, the code, -1 and 500.
QByteArray transactionListText(const STOCK_NAME& stock);
// Same market kind and code.
bool sameStock(const STOCK_NAME& a, const STOCK_NAME& b);
// The NUL-terminated key / code of a record as bytes.
QByteArray stockKey(const STOCK_NAME& s);
QByteArray stockCode(const STOCK_NAME& s);

RequestPlan planActivePageRequests(const RequestState& state);

}  // namespace funcwin
