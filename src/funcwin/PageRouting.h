#pragma once

// The pages of a function window and the routing of forwarded server data to them.
// The window asks route() which of its objects a payload belongs to; everything for
// a page that is not active is dropped (the page asks again when it becomes active).

#include "frame/FunctionPage.h"
#include "link/ServerParser.h"
#include "foundation/Protocol.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace funcwin {


// Index stored as "ActiveFuncKey" and carried by the select-page message.
inline constexpr int kNoPageIndex = -1;
inline constexpr int kQuotePageIndex = 5;

struct PageInfo {
    Page page;
    const char* objectName;   // TabSheetQuote, ...
    const char* big5Caption;  // UTF-8 source form of the Big5 caption
    const char* gbCaption;
    int functionKey;          // 2..11 for F2..F11
    int pageIndex;            // kNoPageIndex when the page has none
};

const PageInfo& pageInfo(Page page);
// The page of a page index (0..5), or nothing.
std::optional<Page> pageForIndex(int pageIndex);
// The page of function key n (2..11 for F2..F11), or nothing.
std::optional<Page> pageForFunctionKey(int n);
// Tab caption: the GB form when `gb` (GB display or China mode), else the Big5 form.
// The minute pages carry their minute count: "決策%2d-F3" and so on.
QString pageCaption(Page page, bool gb, int minutes = 0);

// ---- routing -------------------------------------------------------------------------

enum class Receiver {
    Dropped,
    // trading performance
    TradingHistory,          // kind 0
    TradingUpdate,           // kind 6
    TradingHistoryDecision,  // kind 10 sub-kind 10
    TradingDecisionValues,   // kind 10 sub-kind 20
    TradingExtra1,           // back-test text
    TradingExtra2,           // indicator rows
    // daily K chart
    DayHistory,              // kind 0 (size stepper reset first)
    DayUpdate,               // kind 6
    DayPrepend,              // kind 10 sub-kind 1
    DayReplace,              // kind 10 sub-kind 10 (size stepper reset first)
    DayPrependOlder,         // kind 10 sub-kind 11
    DayUpdateLast,           // kind 10 sub-kind 12
    DayDecisionValues,       // kind 10 sub-kind 20
    DayExtra1,               // back-test text
    DayExtra2,               // indicator rows
    // minute K charts
    Minute1History,          // kind 1
    Minute2History,          // kind 2
    Minute1Update,           // kind 7
    Minute2Update,           // kind 8
    Minute1Extra,            // strength block of the first minute page, whatever page is active
    Minute2Extra,            // of the second
    // others
    MessagePanel,            // kind 3
    TickChart,               // kind 4
    QuoteFullRows,           // kind 5
    QuoteUpdates,            // kind 12 sub-kind 1 (payload after the sub-kind byte)
    NameListPrices,          // kind 12 sub-kind 2
    SmallTrend,              // kind 9, this window's number only
    LightningChart,          // kind 14
};

const char* receiverName(Receiver r);

// What decides a payload's receiver.
struct RouteInput {
    WindowData channel = WindowData::Page;
    int kind = 0;             // page data only
    int firstByte = -1;       // first payload byte, -1 when the payload is empty
    Page activePage = Page::Quote;
    std::optional<int> leadingNumber;  // kind 9: the number at the start of the payload
    int windowNumber = 0;
};

Receiver route(const RouteInput& in);

// The decimal number at the start of a payload ("2;1;..." gives 2): digits only, at
// most nine of them; nothing when the payload does not start with a digit.
std::optional<int> leadingNumber(QByteArrayView payload);

// Route a forwarded payload as it arrives.
Receiver routePayload(WindowData channel, int kind, QByteArrayView payload, Page activePage, int windowNumber);

}  // namespace funcwin
