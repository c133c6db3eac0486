/*
 * Works out the requests a function window sends for its active page, along with the helpers that
 * build their stock keys and texts. planActivePageRequests adds requests in a fixed order. First
 * comes a transaction list for the lightning chart, when that chart's stock differs from the
 * current one or force is set. Next comes the active page's own request, then a small-trend
 * request under the same rule. Each step is skipped without a stock or, for text requests, without
 * a text, and the plan also notes which charts to empty and the page and text last asked for.
 */
#include "funcwin/PageRequests.h"

#include "foundation/FixedField.h"

#include <cstring>

namespace funcwin {

bool PageRequest::operator==(const PageRequest& o) const
{
    // The stock record is compared byte for byte only for stock requests; text requests ignore it.
    return kind == o.kind && forStock == o.forStock && text == o.text && minutes == o.minutes &&
           (!forStock || std::memcmp(&stock, &o.stock, sizeof stock) == 0);
}

QByteArray stockKey(const STOCK_NAME& s)
{
    return fixedField(s.key);
}

QByteArray stockCode(const STOCK_NAME& s)
{
    return fixedField(s.code);
}

bool sameStock(const STOCK_NAME& a, const STOCK_NAME& b)
{
    return a.kind == b.kind && stockCode(a) == stockCode(b);
}

QByteArray transactionListText(const STOCK_NAME& stock)
{
    // Kind 2 and code "1234" give "1;2;1234;-1;500;".
    return "1;" + QByteArray::number(stock.kind) + ';' + stockCode(stock) + ";-1;500;";
}

namespace {

bool showsLightning(Page p)
{
    return p == Page::Day || p == Page::Minute1 || p == Page::Minute2 || p == Page::Tick;
}

bool showsSmallTrend(Page p)
{
    return p == Page::Tick || p == Page::Day || p == Page::Trading || p == Page::Basic || p == Page::Minute1 ||
           p == Page::Minute2 || p == Page::Message;
}

PageRequest forStock(int kind, const STOCK_NAME& s)
{
    PageRequest r;
    r.kind = kind;
    r.forStock = true;
    r.stock = s;
    return r;
}

PageRequest withText(int kind, const QByteArray& text, int minutes = 0)
{
    PageRequest r;
    r.kind = kind;
    r.text = text;
    r.minutes = minutes;
    return r;
}

}  // namespace

RequestPlan planActivePageRequests(const RequestState& s)
{
    RequestPlan plan;
    const Page p = s.activePage;
    // A stock counts as present when its key's first byte is not 0.
    const bool haveStock = s.current.key[0] != 0;

    // The lightning chart follows the stock on the chart pages.
    if (s.hasLightning && haveStock && showsLightning(p) && (s.force || !sameStock(s.lightningStock, s.current))) {
        plan.resetLightning = true;
        plan.requests.append(withText(request::Transactions, transactionListText(s.current)));
    }

    // Nothing to ask for without a stock (or, for the text requests, without a text).
    const bool haveText = !s.text.isEmpty();
    switch (p) {
    case Page::Trading:
    case Page::Day:
        if (haveStock)
            plan.requests.append(forStock(request::Daily, s.current));
        break;
    case Page::Minute1:
        if (haveText)
            plan.requests.append(withText(request::Minute1, s.text, s.firstMinutes));
        break;
    case Page::Minute2:
        if (haveText)
            plan.requests.append(withText(request::Minute2, s.text, s.secondMinutes));
        break;
    case Page::Message:
        if (haveText)
            plan.requests.append(withText(request::Messages, s.text));
        break;
    case Page::Tick:
        if (haveStock)
            plan.requests.append(forStock(request::Ticks, s.current));
        break;
    case Page::Quote:
        if (haveText)
            plan.requests.append(withText(request::Quotes, s.text));
        break;
    default:
        break;
    }
    // This is computed before the small-trend request is added. It is true only when the page's
    // own request was added, and false when the list holds only the transaction list or nothing at
    // all.
    plan.pending = !plan.requests.isEmpty() && plan.requests.last().kind != request::Transactions;

    if (s.hasSmallTrend && haveStock && showsSmallTrend(p) && (s.force || !sameStock(s.smallTrendStock, s.current))) {
        plan.resetSmallTrend = true;
        plan.requests.append(forStock(request::SmallTrend, s.current));
    }

    plan.lastRequestPage = QString::fromLatin1(pageInfo(p).objectName);
    // The text is kept to at most 999 bytes.
    plan.lastRequestText = s.text.left(kMaxLastRequest);
    return plan;
}

}  // namespace funcwin
