// Routing of forwarded server data to the pages of a function window, the page table,
// and the requests a window sends for its active page.

#include "funcwin/PageRequests.h"
#include "funcwin/PageRouting.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace funcwin;

namespace {

// One row of the routing table: the channel and kind of a forwarded delivery, its payload, the
// page active when it arrives, and the receiver the router must pick for it.
struct RouteCase {
    WindowData channel;
    int kind;
    QByteArray payload;
    Page page;
    Receiver expected;
};

// Prints a case as channel/kind, page and expected receiver, so a failing instance names its row
// in the output; the payload is left out because the sub() payloads start with a raw control byte.
std::ostream& operator<<(std::ostream& os, const RouteCase& c)
{
    return os << int(c.channel) << "/" << c.kind << " on page " << int(c.page) << " -> " << receiverName(c.expected);
}

// Each RouteCase in the table below becomes its own test instance of this suite.
class Routing : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Routing, PayloadReachesTheObjectOfTheActivePageOnly)
{
    const RouteCase& c = GetParam();
    // The last argument is this window's number, 2; the kind 9 rows depend on it, since their
    // payloads must lead with the matching number. Receivers are compared by name so a failure
    // prints readable names rather than enum values.
    const Receiver r = routePayload(c.channel, c.kind, c.payload, c.page, 2);
    EXPECT_EQ(receiverName(r), std::string(receiverName(c.expected)));
}

// Text payload shared by the rows whose receiver depends only on the kind and the active page.
const QByteArray kText = "600000;1,2,3;";
// Builds a payload whose first byte is the sub-kind s, e.g. sub(10) is the byte 10 followed by
// "payload"; the kind 10, 12 and 14 rows route on that byte, and their empty-payload rows, lacking
// it, are dropped.
QByteArray sub(int s) { return QByteArray(1, char(s)) + "payload"; }

// For kind 9, "22;1;" and "0000000002;" are dropped although one starts with 2 and the other
// equals 2 as a number, so neither a prefix match nor a numeric comparison would pass these rows;
// ";2;" shows the number must be the first field. Kind 10 accepts different sub-kinds on the day
// and trading pages, while kind 12 sub-kind 2 and kind 14 reach their receivers whatever the page.
// The side-channel rows all use kind 0, so there the channel and the page alone pick the receiver.
INSTANTIATE_TEST_SUITE_P(
    Table, Routing,
    ::testing::Values(
        // kinds 0 and 6: trading page first, else the day page
        RouteCase{WindowData::Page, 0, kText, Page::Trading, Receiver::TradingHistory},
        RouteCase{WindowData::Page, 0, kText, Page::Day, Receiver::DayHistory},
        RouteCase{WindowData::Page, 0, kText, Page::Quote, Receiver::Dropped},
        RouteCase{WindowData::Page, 6, kText, Page::Trading, Receiver::TradingUpdate},
        RouteCase{WindowData::Page, 6, kText, Page::Day, Receiver::DayUpdate},
        RouteCase{WindowData::Page, 6, kText, Page::Tick, Receiver::Dropped},
        // one page each
        RouteCase{WindowData::Page, 1, kText, Page::Minute1, Receiver::Minute1History},
        RouteCase{WindowData::Page, 1, kText, Page::Minute2, Receiver::Dropped},
        RouteCase{WindowData::Page, 2, kText, Page::Minute2, Receiver::Minute2History},
        RouteCase{WindowData::Page, 7, kText, Page::Minute1, Receiver::Minute1Update},
        RouteCase{WindowData::Page, 8, kText, Page::Minute2, Receiver::Minute2Update},
        RouteCase{WindowData::Page, 8, kText, Page::Minute1, Receiver::Dropped},
        RouteCase{WindowData::Page, 3, kText, Page::Message, Receiver::MessagePanel},
        RouteCase{WindowData::Page, 3, kText, Page::Day, Receiver::Dropped},
        RouteCase{WindowData::Page, 4, kText, Page::Tick, Receiver::TickChart},
        RouteCase{WindowData::Page, 4, kText, Page::Quote, Receiver::Dropped},
        RouteCase{WindowData::Page, 5, kText, Page::Quote, Receiver::QuoteFullRows},
        RouteCase{WindowData::Page, 5, kText, Page::Tick, Receiver::Dropped},
        // kind 9: only the window whose number leads the payload (this one is 2)
        RouteCase{WindowData::Page, 9, "2;1;600000;", Page::Quote, Receiver::SmallTrend},
        RouteCase{WindowData::Page, 9, "2;1;600000;", Page::Announcement, Receiver::SmallTrend},
        RouteCase{WindowData::Page, 9, "3;1;600000;", Page::Tick, Receiver::Dropped},
        RouteCase{WindowData::Page, 9, "22;1;", Page::Tick, Receiver::Dropped},
        RouteCase{WindowData::Page, 9, "0000000002;", Page::Tick, Receiver::Dropped},
        RouteCase{WindowData::Page, 9, ";2;", Page::Tick, Receiver::Dropped},
        RouteCase{WindowData::Page, 9, "", Page::Tick, Receiver::Dropped},
        // kind 10: the sub-kind byte on the day and trading pages
        RouteCase{WindowData::Page, 10, sub(1), Page::Day, Receiver::DayPrepend},
        RouteCase{WindowData::Page, 10, sub(10), Page::Day, Receiver::DayReplace},
        RouteCase{WindowData::Page, 10, sub(11), Page::Day, Receiver::DayPrependOlder},
        RouteCase{WindowData::Page, 10, sub(12), Page::Day, Receiver::DayUpdateLast},
        RouteCase{WindowData::Page, 10, sub(20), Page::Day, Receiver::DayDecisionValues},
        RouteCase{WindowData::Page, 10, sub(2), Page::Day, Receiver::Dropped},
        RouteCase{WindowData::Page, 10, sub(10), Page::Trading, Receiver::TradingHistoryDecision},
        RouteCase{WindowData::Page, 10, sub(20), Page::Trading, Receiver::TradingDecisionValues},
        RouteCase{WindowData::Page, 10, sub(1), Page::Trading, Receiver::Dropped},
        RouteCase{WindowData::Page, 10, sub(12), Page::Trading, Receiver::Dropped},
        RouteCase{WindowData::Page, 10, sub(10), Page::Quote, Receiver::Dropped},
        RouteCase{WindowData::Page, 10, "", Page::Day, Receiver::Dropped},
        // kind 12: quote updates on the quote page, name-list prices anywhere
        RouteCase{WindowData::Page, 12, sub(1), Page::Quote, Receiver::QuoteUpdates},
        RouteCase{WindowData::Page, 12, sub(1), Page::Day, Receiver::Dropped},
        RouteCase{WindowData::Page, 12, sub(2), Page::Day, Receiver::NameListPrices},
        RouteCase{WindowData::Page, 12, sub(2), Page::Quote, Receiver::NameListPrices},
        RouteCase{WindowData::Page, 12, sub(3), Page::Quote, Receiver::Dropped},
        RouteCase{WindowData::Page, 12, "", Page::Quote, Receiver::Dropped},
        // kind 14 on any page; unknown kinds nowhere
        RouteCase{WindowData::Page, 14, sub(1), Page::Message, Receiver::LightningChart},
        RouteCase{WindowData::Page, 14, "", Page::Message, Receiver::Dropped},
        RouteCase{WindowData::Page, 11, kText, Page::Day, Receiver::Dropped},
        RouteCase{WindowData::Page, 13, kText, Page::Quote, Receiver::Dropped},
        RouteCase{WindowData::Page, -1, kText, Page::Quote, Receiver::Dropped},
        // the side deliveries
        RouteCase{WindowData::BackTest, 0, kText, Page::Trading, Receiver::TradingExtra1},
        RouteCase{WindowData::BackTest, 0, kText, Page::Day, Receiver::DayExtra1},
        RouteCase{WindowData::Indicators, 0, kText, Page::Day, Receiver::DayExtra2},
        RouteCase{WindowData::Indicators, 0, kText, Page::Quote, Receiver::Dropped},
        RouteCase{WindowData::MinuteStrength1, 0, kText, Page::Quote, Receiver::Minute1Extra},
        RouteCase{WindowData::MinuteStrength2, 0, kText, Page::Tick, Receiver::Minute2Extra}));

// Function key k maps to the page whose value is k - 2, so F2 gives value 0 and F11 gives value 9,
// and keys outside 2..11 give no page. pageForIndex covers only indices 0..5, and pageInfo reports
// the same index back, so the two mappings invert each other; the remaining four pages carry
// kNoPageIndex.
TEST(PageTable, KeysIndexesAndCaptions)
{
    // F2..F11 in tab order; the six pages with an index and the four without.
    for (int k = 2; k <= 11; ++k) {
        ASSERT_TRUE(pageForFunctionKey(k));
        EXPECT_EQ(int(*pageForFunctionKey(k)), k - 2);
    }
    EXPECT_FALSE(pageForFunctionKey(1));
    EXPECT_FALSE(pageForFunctionKey(12));
    const std::pair<int, Page> indexes[] = {{0, Page::Day},     {1, Page::Minute1}, {2, Page::Minute2},
                                            {3, Page::Message}, {4, Page::Tick},    {5, Page::Quote}};
    for (auto [index, page] : indexes) {
        EXPECT_EQ(pageForIndex(index), page);
        EXPECT_EQ(pageInfo(page).pageIndex, index);
    }
    EXPECT_FALSE(pageForIndex(6));
    EXPECT_FALSE(pageForIndex(-1));
    for (Page p : {Page::Trading, Page::Announcement, Page::Basic, Page::Virtual})
        EXPECT_EQ(pageInfo(p).pageIndex, kNoPageIndex);

    // The bool picks the caption set: Announcement's caption word changes with it while the key
    // suffix stays F9.
    EXPECT_EQ(pageCaption(Page::Quote, false), QString::fromUtf8("報價-F2"));
    EXPECT_EQ(pageCaption(Page::Announcement, true), QString::fromUtf8("资讯-F9"));
    EXPECT_EQ(pageCaption(Page::Announcement, false), QString::fromUtf8("通告-F9"));
    // Minute captions carry the count in two places.
    EXPECT_EQ(pageCaption(Page::Minute1, false, 5), QString::fromUtf8("決策 5-F3"));
    EXPECT_EQ(pageCaption(Page::Minute2, true, 20), QString::fromUtf8("决策20-F4"));
}

// ---- requests for the active page -----------------------------------------------------

STOCK_NAME stock(const char* key, const char* code, int kind)
{
    // Zero-initialised so that strncpy, limited to size - 1, always leaves a terminating zero,
    // even for a key or code as long as its field.
    STOCK_NAME s{};
    std::strncpy(s.key, key, sizeof s.key - 1);
    std::strncpy(s.code, code, sizeof s.code - 1);
    s.kind = int16_t(kind);
    return s;
}

// Expected plan for one page: the kinds in the order they are sent, and the minute count the
// minute page's request must carry (0 where no minute request is sent).
struct PlanCase {
    Page page;
    QList<int> kinds;     // kinds sent, in order
    int minutes;          // of the page request, when a minute page
};

// Both charts are set to stocks other than the current one, so on most pages the plan carries two
// chart requests (15 and 9) besides the page's own kind, e.g. Tick sends 15, 4 and 9; Quote sends
// only 5 and Announcement nothing.
TEST(PageRequests, KindsByPageWithTheChartsThatFollowTheStock)
{
    const STOCK_NAME current = stock("1600000", "600000", 1);
    const PlanCase cases[] = {
        {Page::Quote, {5}, 0},          {Page::Day, {15, 0, 9}, 0},     {Page::Trading, {0, 9}, 0},
        {Page::Minute1, {15, 1, 9}, 7}, {Page::Minute2, {15, 2, 9}, 45}, {Page::Message, {3, 9}, 0},
        {Page::Tick, {15, 4, 9}, 0},    {Page::Basic, {9}, 0},          {Page::Announcement, {}, 0},
    };
    for (const PlanCase& c : cases) {
        RequestState s;
        s.activePage = c.page;
        s.current = current;
        s.text = "1600000";
        s.firstMinutes = 7;
        s.secondMinutes = 45;
        s.hasLightning = true;
        s.hasSmallTrend = true;   // both show another stock
        s.lightningStock = stock("1600001", "600001", 1);
        // Same code as the current stock but kind 2; the Tick plan still sends both chart
        // requests, so the differing kind alone is enough for this chart to count as showing
        // another stock.
        s.smallTrendStock = stock("1600000", "600000", 2);
        const RequestPlan plan = planActivePageRequests(s);
        QList<int> kinds;
        for (const PageRequest& r : plan.requests) {
            kinds.append(r.kind);
            // forStock must be set exactly for kinds 0, 4 and 9 and clear for every other kind,
            // including 15.
            EXPECT_EQ(r.forStock, r.kind == 0 || r.kind == 4 || r.kind == 9) << r.kind;
            if (r.kind == 1 || r.kind == 2)
                EXPECT_EQ(r.minutes, c.minutes);
            if (r.kind == 15)
                EXPECT_EQ(r.text, "1;1;600000;-1;500;");
        }
        EXPECT_EQ(kinds, c.kinds) << pageInfo(c.page).objectName;
        // Basic still sends kind 9 but is not pending, so a sent request alone does not make the
        // plan pending.
        EXPECT_EQ(plan.pending, c.page != Page::Basic && c.page != Page::Announcement) << pageInfo(c.page).objectName;
        // lastRequestPage is set for every page, Announcement included, although it sends nothing.
        EXPECT_EQ(plan.lastRequestPage, QString::fromLatin1(pageInfo(c.page).objectName));
    }
}

// With both charts already on the current stock, Tick sends only its own kind 4 and resets no
// chart; forcing adds both chart requests back and asks for both charts to be reset.
TEST(PageRequests, ChartsShowingTheStockAreAskedAgainOnlyWhenForced)
{
    RequestState s;
    s.activePage = Page::Tick;
    s.current = stock("1600000", "600000", 1);
    s.text = "1600000";
    s.hasLightning = s.hasSmallTrend = true;
    s.lightningStock = s.smallTrendStock = s.current;
    RequestPlan plan = planActivePageRequests(s);
    ASSERT_EQ(plan.requests.size(), 1);
    EXPECT_EQ(plan.requests[0].kind, 4);
    EXPECT_FALSE(plan.resetLightning || plan.resetSmallTrend);

    s.force = true;
    plan = planActivePageRequests(s);
    EXPECT_EQ(plan.requests.size(), 3);
    EXPECT_TRUE(plan.resetLightning && plan.resetSmallTrend);
}

// A default RequestState has no current stock, so every page gets an empty, non-pending plan even
// with both charts present.
TEST(PageRequests, NothingToAskWithoutAStock)
{
    for (Page p : {Page::Day, Page::Tick, Page::Minute1, Page::Message}) {
        RequestState s;
        s.activePage = p;
        s.hasLightning = s.hasSmallTrend = true;
        const RequestPlan plan = planActivePageRequests(s);
        EXPECT_TRUE(plan.requests.isEmpty()) << pageInfo(p).objectName;
        EXPECT_FALSE(plan.pending);
    }
    // The last request remembers at most 999 characters.
    RequestState q;
    q.text = QByteArray(1500, 'K');
    const RequestPlan plan = planActivePageRequests(q);
    EXPECT_EQ(plan.lastRequestText.size(), kMaxLastRequest);
}

}  // namespace
