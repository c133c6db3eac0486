// Minute bars (16-19, 106, 107), tick data (20, 108), the transaction list (111) and
// the market trend (13).

#include "server/Bytes.h"
#include "server/PagePayloads.h"

#include <algorithm>
#include <cmath>

namespace demo::payload {
namespace {

using namespace demo::bytes;

// Formats an integer as decimal text through qlonglong, so 64-bit values keep all their digits.
QByteArray num(std::int64_t v) { return QByteArray::number(qlonglong(v)); }

// Fixed-point text with `places` decimals. Non-finite input becomes 0, and a negative zero loses
// its sign: -0.001 at 2 places formats as "-0.00" and is returned as "0.00".
QByteArray decimal(double v, int places)
{
    if (!std::isfinite(v))
        v = 0;
    QByteArray t = QByteArray::number(v, 'f', places);
    // The zero test keeps true negatives such as "-0.50", which also start with "-0".
    if (t.startsWith("-0") && t.toDouble() == 0.0)
        t.remove(0, 1);
    return t;
}

// Saturates instead of wrapping: 3000000000 becomes INT32_MAX and -3000000000 becomes INT32_MIN.
std::int32_t int32Of(std::int64_t v)
{
    return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The bar of a minute view at `k`; the prediction bar (k = -1 or past the end) repeats
// the last close.
MinuteBar barAt(const MinuteView& v, int k)
{
    if (k >= 0 && k < int(v.series.bars.size()))
        return v.series.bars[std::size_t(k)];
    // The prediction bar is stamped -1. Its open, high, low and close all equal the last close, or
    // 0 when the series is empty.
    MinuteBar p;
    p.time = -1;
    const std::int64_t last = v.series.bars.empty() ? 0 : v.series.bars.back().close;
    p.open = p.high = p.low = p.close = last;
    return p;
}

// Any k outside 0..n-1, including -1, maps to the last decision. minuteView always appends the
// prediction there.
const MinuteDecision& decisionAt(const MinuteView& v, int k)
{
    const int n = int(v.decisions.size());
    return v.decisions[std::size_t(k >= 0 && k < n ? k : n - 1)];
}

// One variable-length bar record: time, four prices, four flow and four holding values, three
// price texts, then the code and a ';' terminator.
QByteArray minuteBarBytes(const DemoStock& s, const MinuteBar& b, const MinuteDecision& d)
{
    QByteArray out;
    out.reserve(kMinuteBarBytes + 40);
    putI32(out, b.time);
    putPrices(out, s, {b.open, b.high, b.low, b.close});
    for (int k = 0; k < 4; ++k)
        putI32(out, d.flow[k]);
    for (int k = 0; k < 4; ++k)
        putI32(out, d.holding[k]);
    putPriceTexts(out, s, {d.traded, d.decision, d.navigation});
    out += d.code;
    out += ';';
    return out;
}

}  // namespace

// ---- minute -----------------------------------------------------------------------------

MinuteView minuteView(const Market& m, int index, int period)
{
    // Bars go through a single MinuteModel oldest first, so each decision depends on every earlier
    // bar. predict() is called last, which leaves decisions one entry longer than bars, with the
    // prediction at index bars.size().
    MinuteView v;
    v.index = index;
    // pastDaysFor picks enough earlier days to put at least kMinutePastBars bars before today.
    v.series = minuteSeries(m, index, period, pastDaysFor(m, period, kMinutePastBars));
    MinuteModel model(m.stock(index), v.series.period, sessionMinutes(m));
    v.decisions.reserve(v.series.bars.size() + 1);
    for (const MinuteBar& b : v.series.bars)
        v.decisions.push_back(model.push(b));
    v.decisions.push_back(model.predict());
    return v;
}

// Walks back from the newest bar and keeps whole records while the part stays within
// kMaxPartBytes. *firstBar receives the oldest index sent, which minuteStrength needs in order to
// send matching entries.
QByteArray minuteHistory(const Market& m, const MinuteView& v, int* firstBar)
{
    const DemoStock& s = m.stock(v.index);
    const QByteArray head = s.key + ';' + num(v.series.period) + ';' + num(s.decimals) + ';';
    const int bars = int(v.series.bars.size());
    const QByteArray prediction = minuteBarBytes(s, barAt(v, -1), decisionAt(v, -1));
    // The head, the count and the prediction bar, then the newest bars that fit.
    qsizetype total = head.size() + 2 + prediction.size();
    int from = bars;
    std::vector<QByteArray> chunks;
    // The 65000-bar cap keeps the count, which includes the prediction, within 16 bits.
    while (from > 0 && from > bars - 65000) {
        QByteArray c = minuteBarBytes(s, v.series.bars[std::size_t(from - 1)], v.decisions[std::size_t(from - 1)]);
        if (total + c.size() > kMaxPartBytes)
            break;
        total += c.size();
        chunks.push_back(std::move(c));
        --from;
    }
    if (firstBar)
        *firstBar = from;
    QByteArray out = head;
    out.reserve(total);
    // The count includes the prediction bar. For example, 10 bars that all fit give from = 0 and a
    // count of 11.
    putU16(out, std::uint16_t(bars - from + 1));
    // Chunks were collected newest first, so reverse iteration writes them oldest first, just
    // before the prediction.
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it)
        out += *it;
    out += prediction;
    return out;
}

// Each strength is clamped to 0..5, and 0 selects an empty phrase. m.encode receives both
// spellings of a phrase. The space is added only when both parts are non-empty, so one empty side
// leaves no stray separator.
QByteArray strengthText(const Market& m, const MinuteDecision& d)
{
    struct Phrase { const char* big5; const char* gb; };
    static const Phrase mainPhrases[] = {
        {"", ""}, {"主力放空回補", "主力放空回补"}, {"主力放空", "主力放空"}, {"主力出貨", "主力出货"}, {"主力進貨", "主力进货"}, {"主力調節", "主力调节"},
    };
    static const Phrase largePhrases[] = {
        {"", ""}, {"大戶放空回補", "大户放空回补"}, {"大戶放空", "大户放空"}, {"大戶出貨", "大户出货"}, {"大戶進貨", "大户进货"}, {"大戶調節", "大户调节"},
    };
    const Phrase& a = mainPhrases[std::clamp(d.mainStrength, 0, 5)];
    const Phrase& b = largePhrases[std::clamp(d.largeStrength, 0, 5)];
    QByteArray text = m.encode(a.big5, a.gb);
    const QByteArray second = m.encode(b.big5, b.gb);
    if (!text.isEmpty() && !second.isEmpty())
        text += ' ';
    return text + second;
}

QByteArray minuteStrength(const Market& m, const MinuteView& v, int firstBar)
{
    const DemoStock& s = m.stock(v.index);
    const int bars = int(v.series.bars.size());
    // The loop runs from firstBar through k == bars, and k == bars maps to the prediction
    // decision. The count therefore matches minuteHistory's count for the same firstBar.
    firstBar = std::clamp(firstBar, 0, bars);
    QByteArray out = s.key + ';' + num(v.series.period) + ';';
    putU16(out, std::uint16_t(bars - firstBar + 1));
    for (int k = firstBar; k <= bars; ++k) {
        const MinuteDecision& d = decisionAt(v, k < bars ? k : -1);
        if (k > firstBar)
            out += ',';
        // Each entry has four comma-separated fields, and entries are also joined by commas. extra
        // gets two more decimals than the stock's prices.
        out += strengthText(m, d) + ',' + decimal(d.extra, s.decimals + 2) + ',' + decimal(d.invTrend, 2) + ',' + decimal(d.invDirection, 2);
    }
    out += ';';
    return out;
}

// Fixed-layout binary records, one per requested index, with no count. An out-of-range index
// yields the prediction bar and decision. Flows and holdings come before prices here, unlike
// minuteBarBytes, and decision and navigation are saturated to int32.
QByteArray minuteUpdate(const Market& m, const MinuteView& v, const QList<int>& bars)
{
    const DemoStock& s = m.stock(v.index);
    QByteArray out = s.key + ';' + num(v.series.period) + ';';
    for (int k : bars) {
        const MinuteBar b = barAt(v, k);
        const MinuteDecision& d = decisionAt(v, k);
        putI32(out, b.time);
        for (int c = 0; c < 4; ++c)
            putI32(out, d.flow[c]);
        for (int c = 0; c < 4; ++c)
            putI32(out, d.holding[c]);
        putPrices(out, s, {b.open, b.high, b.low, b.close});
        putF64(out, price(s, d.traded));
        putI32(out, int32Of(d.decision));
        putI32(out, int32Of(d.navigation));
        putF64(out, d.extra);
        putF64(out, d.invTrend);
        putF64(out, d.invDirection);
        putText(out, d.code, 8);
        putText(out, strengthText(m, d), 48);
    }
    return out;
}

// ---- ticks --------------------------------------------------------------------------------

QByteArray tickQuote(const Market& m, int index)
{
    // Comma-separated text starting with the decimals, then fields in the order tagged on each
    // line. Before the first trade q.last is 0, so the previous close is sent instead.
    const DemoStock& s = m.stock(index);
    const Quote& q = s.quote;
    const int d = s.decimals;
    QByteArray r = num(d);
    auto p = [&](std::int64_t v) { r += ',' + priceText(v, d); };
    auto n = [&](std::int64_t v) { r += ',' + num(v); };
    p(s.prevClose);                              // c8
    p(q.open);                                   // c7
    p(q.high);                                   // c5
    p(q.low);                                    // c6
    p(q.last > 0 ? q.last : s.prevClose);        // c1
    n(q.volume);                                 // c4
    n(q.lastVolume);                             // c3
    n(q.amount);                                 // c11
    p(q.bid[0]);                                 // c9
    n(q.bidVolume[0]);                           // c12
    for (int l = 1; l < 5; ++l) {                // c13..c20
        p(q.bid[l]);
        n(q.bidVolume[l]);
    }
    p(q.ask[0]);                                 // c10
    n(q.askVolume[0]);                           // c21
    for (int l = 1; l < 5; ++l) {                // c22..c29
        p(q.ask[l]);
        n(q.askVolume[l]);
    }
    p(s.limitUp);                                // c34
    p(s.limitDown);                              // c35
    n(q.openInterest);                           // c30
    // c31 average price of the day, c32 / c33 volumes waiting at the five levels.
    const double shares = double(q.volume) * sharesPerVolumeUnit(s);
    const std::int64_t average = shares > 0 ? std::llround(double(q.amount) / shares * double(scaleOfDecimals(d))) : 0;
    p(average);
    // Totals of the volumes waiting at all five bid levels and all five ask levels.
    std::int64_t bids = 0, asks = 0;
    for (int l = 0; l < 5; ++l) {
        bids += q.bidVolume[l];
        asks += q.askVolume[l];
    }
    n(bids);
    n(asks);
    r += ';';
    return r;
}

QByteArray tickData(const Market& m, int index, const std::vector<TickSlot>& slotList, int updateSlot)
{
    const DemoStock& s = m.stock(index);
    QByteArray out = s.key + ';' + tickQuote(m, index);
    // Each slot record is its time, the price and average narrowed to float, its volume, and a
    // zero int32.
    auto tick = [&](const TickSlot& t) {
        putI32(out, t.time);
        putF32(out, float(t.price));
        putF32(out, float(t.average));
        putI32(out, t.volume);
        putI32(out, 0);
    };
    // A negative updateSlot sends the whole day: slotsPerDay, the slot count, then every slot.
    // Otherwise "1;" is followed by the slot number plus one and that single slot.
    if (updateSlot < 0) {
        out += num(m.slotsPerDay()) + ';' + num(qsizetype(slotList.size())) + ';';
        for (const TickSlot& t : slotList)
            tick(t);
    } else {
        // Clamped to the last slot. An empty list gives -1, so the count reads 0 and no record
        // follows.
        updateSlot = std::min(updateSlot, int(slotList.size()) - 1);
        out += "1;" + num(updateSlot + 1) + ';';
        if (updateSlot >= 0)
            tick(slotList[std::size_t(updateSlot)]);
    }
    return out;
}

QByteArray smallTickData(int tag, proto::smallticks::Side side, const QByteArray& tickPayload)
{
    return num(tag) + ';' + num(side) + ';' + tickPayload;
}

// Tries two fixed candidates whose order depends on the mode and the stock's kind. It takes the
// first candidate that exists (a negative index means not found) and is not the stock itself.
// Failing that, it takes the first other index stock, and finally the stock itself.
int downStockOf(const Market& m, int index)
{
    const DemoStock& s = m.stock(index);
    QList<int> candidates;
    if (m.chinaMode()) {
        const int sh = m.indexOfKindCode(3, "000001");
        const int sz = m.indexOfKindCode(3, "399001");
        candidates = s.kind == 2 ? QList<int>{sz, sh} : QList<int>{sh, sz};
    } else {
        const int listed = m.indexOfKindCode(160, "IX0001");
        const int otc = m.indexOfKindCode(160, "IX0043");
        candidates = s.kind == 128 ? QList<int>{otc, listed} : QList<int>{listed, otc};
    }
    for (int c : candidates)
        if (c >= 0 && c != index)
            return c;
    for (int i = 0; i < m.count(); ++i)
        if (m.stock(i).isIndex && i != index)
            return i;
    return index;
}

// ---- transactions -------------------------------------------------------------------------

int closeTimeOfDay(const Market& m)
{
    // Close time as an offset within the day: the stamp at the end of the session minus the
    // session date's day stamp.
    return int(m.stampOfTradingSecond(m.sessionLength()) - Market::dayStamp(m.sessionDate()));
}

QByteArray transactions(const Market& m, int index, proto::trades::Kind subKind, int first, int count, int* sent)
{
    const DemoStock& s = m.stock(index);
    const auto& trades = m.trades(index);
    const int total = int(trades.size());
    // first is clamped to 0..total and count to the trades remaining after it, so out-of-range
    // requests send fewer records or none.
    first = std::clamp(first, 0, total);
    count = std::clamp(count, 0, total - first);
    const std::int32_t baseTime = m.stampOfTradingSecond(0);
    std::int64_t baseVolume = 0;
    // The volume before the slice lets the receiver continue its cumulative volume from the right
    // base.
    for (int k = 0; k < first; ++k)
        baseVolume += trades[std::size_t(k)].volume;

    QByteArray records;
    std::int64_t prevPrice = s.prevClose;
    std::int32_t prevTime = baseTime;
    int done = 0;
    for (; done < count; ++done) {
        const Trade& t = trades[std::size_t(first + done)];
        // Records are deltas. Time is measured from the previous record, with the first against
        // the session start. Price, bid and ask are measured from the previous record's price,
        // with the first against prevClose even when first > 0. For example, prevClose 1000 and a
        // trade at 1005 three seconds in give "T3,P5".
        QByteArray r = 'T' + num(t.time - prevTime) + ",P" + num(t.price - prevPrice) + ",B" + num(t.bid - prevPrice) + ",A" + num(t.ask - prevPrice);
        // Limit prices go only in the first record, and only when limitUp is positive.
        if (done == 0 && s.limitUp > 0)
            r += ",U" + num(s.limitUp - prevPrice) + ",D" + num(s.limitDown - prevPrice);
        r += ",V" + num(t.volume) + ';';
        // The 128-byte margin leaves room for the header. A record that would overflow ends the
        // part, and *sent reports how many records fit.
        if (records.size() + r.size() > kMaxPartBytes - 128)
            break;
        records += r;
        prevPrice = t.price;
        prevTime = t.time;
    }
    if (sent)
        *sent = done;
    QByteArray out(1, char(subKind));
    out += num(s.kind) + ',' + s.code + ',' + num(s.decimals) + ',' + num(s.prevClose) + ',' + num(first) + ',' + num(done) + ',' + num(baseTime) + ',' +
           num(baseVolume) + ',' + num(closeTimeOfDay(m)) + ';';
    return out + records;
}

// ---- market trend -------------------------------------------------------------------------

QByteArray trend(const std::vector<TrendPoint>& points)
{
    // Only the newest 3000 points are sent, which keeps the count within its int16 field. Each
    // point takes 10 bytes.
    const int n = int(std::min<std::size_t>(points.size(), 3000));
    QByteArray out(1, char(proto::trend::WithLines));
    putI16(out, std::int16_t(n));
    for (int k = int(points.size()) - n; k < int(points.size()); ++k) {
        const TrendPoint& p = points[std::size_t(k)];
        putI32(out, p.time);
        putI16(out, p.trend);
        putI16(out, p.dragon);
        putI16(out, p.phoenix);
    }
    return out;
}

}  // namespace demo::payload
