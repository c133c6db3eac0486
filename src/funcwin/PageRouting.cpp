/*
 * Holds the table of a function window's pages and routes forwarded data to the part of the window
 * that takes it. Each page row carries its object name, Big5 and GB captions, function key and
 * page index, and can be looked up by page, by index or by key. route decides from the channel,
 * the data kind, the payload's first byte and the active page. Most kinds reach their receiver
 * only while the matching page is active, and otherwise go to Dropped. routePayload fills the
 * route input from a raw payload, and leadingNumber reads the window number that small-tick data
 * starts with.
 */
#include "funcwin/PageRouting.h"

#include <array>

namespace funcwin {

namespace {

// The rows must stay in Page order, because pageInfo indexes this array by the page's value. The
// fifth column is the function key and the sixth the page index; pages with kNoPageIndex have no
// index.
const std::array<PageInfo, kPageCount> kPages = {{
    {Page::Quote, "TabSheetQuote", "報價-F2", "报价-F2", 2, 5},
    {Page::Minute1, "TabSheet1MinK", "決策10分-F3", "决策10分-F3", 3, 1},
    {Page::Minute2, "TabSheet2MinK", "決策20分-F4", "决策20分-F4", 4, 2},
    {Page::Day, "TabSheetDayK", "決策日-F5", "决策日-F5", 5, 0},
    {Page::Message, "TabSheetMsg", "信息-F6", "信息-F6", 6, 3},
    {Page::Tick, "TabSheetTick", "走勢-F7", "走势-F7", 7, 4},
    {Page::Trading, "TabSheetTrading", "記錄-F8", "记录-F8", 8, kNoPageIndex},
    {Page::Announcement, "TabSheetAnnouncement", "通告-F9", "资讯-F9", 9, kNoPageIndex},
    {Page::Basic, "TabSheetBasic", "基本面-F10", "基本面-F10", 10, kNoPageIndex},
    {Page::Virtual, "TabSheetVirtual", "虛擬股城-F11", "虚拟股城-F11", 11, kNoPageIndex},
}};

}  // namespace

const PageInfo& pageInfo(Page page)
{
    const int i = int(page);
    // An out-of-range page falls back to the first row.
    return kPages[size_t(i >= 0 && i < kPageCount ? i : 0)];
}

std::optional<Page> pageForIndex(int pageIndex)
{
    // Rows without a page index never match, even when kNoPageIndex itself is passed.
    for (const PageInfo& p : kPages)
        if (p.pageIndex != kNoPageIndex && p.pageIndex == pageIndex)
            return p.page;
    return std::nullopt;
}

std::optional<Page> pageForFunctionKey(int n)
{
    // Function key 5 gives Page::Day.
    for (const PageInfo& p : kPages)
        if (p.functionKey == n)
            return p.page;
    return std::nullopt;
}

QString pageCaption(Page page, bool gb, int minutes)
{
    if (page == Page::Minute1 || page == Page::Minute2) {
        // A minutes value of 0 or below uses the page's default of 10 or 20. The number is padded
        // to two places, so 5 gives " 5".
        const int m = minutes > 0 ? minutes : (page == Page::Minute1 ? 10 : 20);
        const char* format = gb ? (page == Page::Minute1 ? "决策%2d-F3" : "决策%2d-F4")
                                : (page == Page::Minute1 ? "決策%2d-F3" : "決策%2d-F4");
        return QString::asprintf(format, m);
    }
    const PageInfo& p = pageInfo(page);
    // Every other page takes its fixed caption from the table.
    return QString::fromUtf8(gb ? p.gbCaption : p.big5Caption);
}

const char* receiverName(Receiver r)
{
    switch (r) {
    case Receiver::Dropped: return "Dropped";
    case Receiver::TradingHistory: return "TradingHistory";
    case Receiver::TradingUpdate: return "TradingUpdate";
    case Receiver::TradingHistoryDecision: return "TradingHistoryDecision";
    case Receiver::TradingDecisionValues: return "TradingDecisionValues";
    case Receiver::TradingExtra1: return "TradingExtra1";
    case Receiver::TradingExtra2: return "TradingExtra2";
    case Receiver::DayHistory: return "DayHistory";
    case Receiver::DayUpdate: return "DayUpdate";
    case Receiver::DayPrepend: return "DayPrepend";
    case Receiver::DayReplace: return "DayReplace";
    case Receiver::DayPrependOlder: return "DayPrependOlder";
    case Receiver::DayUpdateLast: return "DayUpdateLast";
    case Receiver::DayDecisionValues: return "DayDecisionValues";
    case Receiver::DayExtra1: return "DayExtra1";
    case Receiver::DayExtra2: return "DayExtra2";
    case Receiver::Minute1History: return "Minute1History";
    case Receiver::Minute2History: return "Minute2History";
    case Receiver::Minute1Update: return "Minute1Update";
    case Receiver::Minute2Update: return "Minute2Update";
    case Receiver::Minute1Extra: return "Minute1Extra";
    case Receiver::Minute2Extra: return "Minute2Extra";
    case Receiver::MessagePanel: return "MessagePanel";
    case Receiver::TickChart: return "TickChart";
    case Receiver::QuoteFullRows: return "QuoteFullRows";
    case Receiver::QuoteUpdates: return "QuoteUpdates";
    case Receiver::NameListPrices: return "NameListPrices";
    case Receiver::SmallTrend: return "SmallTrend";
    case Receiver::LightningChart: return "LightningChart";
    }
    // This is reached only for a value outside the enumeration.
    return "?";
}

namespace {

Receiver onPage(Page active, Page wanted, Receiver r)
{
    return active == wanted ? r : Receiver::Dropped;
}

Receiver routeKind(const RouteInput& in)
{
    const Page p = in.activePage;
    using namespace proto::forward;
    switch (in.kind) {
    case DailyHistory:
        // Daily history goes to the trading records while that page is active; otherwise it goes
        // to the day chart, and only while the day page is active.
        return p == Page::Trading ? Receiver::TradingHistory : onPage(p, Page::Day, Receiver::DayHistory);
    case Minute1: return onPage(p, Page::Minute1, Receiver::Minute1History);
    case Minute2: return onPage(p, Page::Minute2, Receiver::Minute2History);
    case StockMessage: return onPage(p, Page::Message, Receiver::MessagePanel);
    case Ticks: return onPage(p, Page::Tick, Receiver::TickChart);
    case Quotes: return onPage(p, Page::Quote, Receiver::QuoteFullRows);
    case DailyUpdate:
        return p == Page::Trading ? Receiver::TradingUpdate : onPage(p, Page::Day, Receiver::DayUpdate);
    case Minute1Update: return onPage(p, Page::Minute1, Receiver::Minute1Update);
    case Minute2Update: return onPage(p, Page::Minute2, Receiver::Minute2Update);
    case SmallTicks:
        // Small ticks are not tied to a page: they go to the small trend only when the payload's
        // leading number is this window's number.
        return in.leadingNumber && *in.leadingNumber == in.windowNumber ? Receiver::SmallTrend : Receiver::Dropped;
    case DailyRecords:
        // Daily records are told apart by their first byte. The trading page takes only two of the
        // five forms that the day page takes.
        if (p == Page::Day) {
            switch (in.firstByte) {
            case proto::daily::Columns: return Receiver::DayPrepend;
            case proto::daily::Lettered: return Receiver::DayReplace;
            case proto::daily::LetteredOlder: return Receiver::DayPrependOlder;
            case proto::daily::LetteredUpdate: return Receiver::DayUpdateLast;
            case proto::daily::BackTestValues: return Receiver::DayDecisionValues;
            default: return Receiver::Dropped;
            }
        }
        if (p == Page::Trading) {
            switch (in.firstByte) {
            case proto::daily::Lettered: return Receiver::TradingHistoryDecision;
            case proto::daily::BackTestValues: return Receiver::TradingDecisionValues;
            default: return Receiver::Dropped;
            }
        }
        return Receiver::Dropped;
    case PageData:
        if (in.firstByte == proto::pagedata::QuoteUpdates)
            return onPage(p, Page::Quote, Receiver::QuoteUpdates);
        // List prices go to the name list whatever page is active.
        if (in.firstByte == proto::pagedata::ListPrices)
            return Receiver::NameListPrices;
        return Receiver::Dropped;
    case TransactionList:
        // firstByte is -1 only for an empty payload, so every non-empty transaction list goes to
        // the lightning chart.
        return in.firstByte >= 0 ? Receiver::LightningChart : Receiver::Dropped;
    default:
        return Receiver::Dropped;
    }
}

}  // namespace

Receiver route(const RouteInput& in)
{
    const Page p = in.activePage;
    switch (in.channel) {
    case WindowData::Page: return routeKind(in);
    case WindowData::BackTest:
        // Back-test and indicator data follow the daily-history rule: the trading page first, and
        // otherwise the day page only.
        return p == Page::Trading ? Receiver::TradingExtra1 : onPage(p, Page::Day, Receiver::DayExtra1);
    case WindowData::Indicators:
        return p == Page::Trading ? Receiver::TradingExtra2 : onPage(p, Page::Day, Receiver::DayExtra2);
    // The minute-strength channels are passed on whatever page is active.
    case WindowData::MinuteStrength1: return Receiver::Minute1Extra;
    case WindowData::MinuteStrength2: return Receiver::Minute2Extra;
    }
    return Receiver::Dropped;
}

std::optional<int> leadingNumber(QByteArrayView payload)
{
    const qsizetype length = payload.size();
    if (length <= 0)
        return std::nullopt;
    int value = 0;
    int digits = 0;
    // At most nine digits are read, so the value fits in an int; a payload of "12;..." gives 12.
    while (digits < length && digits < 9 && payload[digits] >= '0' && payload[digits] <= '9') {
        value = value * 10 + (payload[digits] - '0');
        ++digits;
    }
    // A payload that does not start with a digit has no number.
    if (digits == 0)
        return std::nullopt;
    // A tenth digit would make another number altogether: not this window's.
    if (digits < length && payload[digits] >= '0' && payload[digits] <= '9')
        return std::nullopt;
    return value;
}

Receiver routePayload(WindowData channel, int kind, QByteArrayView payload, Page activePage, int windowNumber)
{
    RouteInput in;
    in.channel = channel;
    in.kind = kind;
    // The byte is read unsigned, so routes compare values in 0..255, and an empty payload gives
    // -1.
    in.firstByte = payload.isEmpty() ? -1 : int(static_cast<unsigned char>(payload[0]));
    in.activePage = activePage;
    in.windowNumber = windowNumber;
    // The leading number is parsed only for small ticks, and every other kind leaves it empty.
    if (channel == WindowData::Page && kind == proto::forward::SmallTicks)
        in.leadingNumber = leadingNumber(payload);
    return route(in);
}

}  // namespace funcwin
