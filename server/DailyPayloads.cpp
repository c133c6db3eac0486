// Daily bars and their decision values: types 2, 14, 105, 9 and the sub-kinds of 109.

#include "server/Bytes.h"
#include "server/PagePayloads.h"

#include <algorithm>
#include <cmath>

namespace demo::payload {
namespace {

using namespace demo::bytes;

// Decimal text of a signed 64-bit value, for example -42 gives "-42"; used for counts, volumes,
// flows and the market kind.
QByteArray num(std::int64_t v) { return QByteArray::number(qlonglong(v)); }

QByteArray signalText(const DailyDecision& d)
{
    // A blank signal ' ' becomes an empty array, so callers that append it add nothing; any other
    // letter becomes one byte.
    return d.signal == ' ' ? QByteArray() : QByteArray(1, d.signal);
}

// Start of the newest run of chunks whose total stays within `budget`.
int newestThatFit(const std::vector<QByteArray>& chunks, int from, int to, int budget)
{
    int start = to;
    qsizetype total = 0;
    // Walks back from the newest chunk and stops at the first one that would push the total past
    // the budget, so the run is contiguous and ends at `to`. Example: sizes 40, 30, 50 with budget
    // 90 take 50 and then 30 (80); adding 40 would give 120, so it returns 1. If the newest chunk
    // alone is too big, it returns `to` and the run is empty.
    while (start > from && total + chunks[std::size_t(start - 1)].size() <= budget) {
        total += chunks[std::size_t(start - 1)].size();
        --start;
    }
    return start;
}

// Binary date, four f64 prices and a u32 volume, then three text fields each closed by ';'
// (traded, decision, navigation), the signal letter or nothing, and a final ';'.
QByteArray historyBar(const DemoStock& s, const DailyBar& b, const DailyDecision& d)
{
    QByteArray out;
    out.reserve(kDailyBarBytes + 40);
    putI32(out, b.date);
    putPrices(out, s, {b.open, b.high, b.low, b.close});
    // Volume is saturated into u32: a negative value is sent as 0 and anything above 4294967295 as
    // that maximum.
    putU32(out, std::uint32_t(std::clamp<std::int64_t>(b.volume, 0, 0xFFFFFFFFll)));
    // A traded value of 0 (no trade) leaves its field empty but keeps its ';', because
    // putPriceTexts writes only positive prices.
    putPriceTexts(out, s, {d.traded, d.decision, d.navigation});
    out += signalText(d);
    out += ';';
    return out;
}

QByteArray letteredBar(const DailyBar& b, const DailyDecision& d)
{
    QByteArray out;
    out.reserve(120);
    putI32(out, b.date);
    // Every lettered price is sent as the close minus that price. Example: close 1050, open 1000
    // gives ",O50", and high 1080 gives ",H-30".
    const std::int64_t n = b.close;
    auto rel = [&](char letter, std::int64_t value) {
        out += ',';
        out += letter;
        out += num(n - value);
    };
    out += 'N' + num(n);
    rel('O', b.open);
    rel('H', b.high);
    rel('L', b.low);
    rel('D', d.decision);
    rel('A', d.navigation);
    rel('B', d.direction);
    rel('E', d.invEnergy);
    rel('F', d.invAverage);
    rel('G', d.invDirection);
    // T is written only for a bar with a trade; otherwise the field would carry the close itself
    // (close minus 0).
    if (d.traded > 0)
        rel('T', d.traded);
    out += ",P" + fixed2(d.energyPercent);
    if (d.signal != ' ')
        out += ",S" + signalText(d);
    out += ",V" + num(b.volume);
    out += ",W" + num(d.retail);
    out += ",X" + num(d.middle);
    out += ",Y" + num(d.large);
    out += ",Z" + num(d.main);
    out += ';';
    return out;
}

QByteArray columnBar(const DemoStock& s, const DailyBar& b, const DailyDecision& d)
{
    QByteArray out;
    out.reserve(140);
    putI32(out, b.date);
    const int dec = s.decimals;
    // Text prices use the stock's decimals. Unlike historyBar, a zero traded price is still passed
    // to priceText here, so the field is never left out.
    out += priceText(b.open, dec) + ',' + priceText(b.high, dec) + ',' + priceText(b.low, dec) + ',' + priceText(b.close, dec) + ',';
    out += num(b.volume) + ',';
    out += priceText(d.traded, dec) + ',' + priceText(d.decision, dec) + ',' + priceText(d.navigation, dec) + ',';
    // The signal field must not be empty (a bar needs all 17 values): a blank is no signal.
    out += (d.signal == ' ' ? QByteArray(" ") : signalText(d)) + ',';
    out += num(d.retail) + ',' + num(d.middle) + ',' + num(d.large) + ',' + num(d.main) + ',';
    out += priceText(d.invEnergy, dec) + ',' + priceText(d.invAverage, dec) + ',' + priceText(d.invDirection, dec) + ',';
    out += fixed2(d.energyPercent) + ';';
    return out;
}

// Sub-kind byte, then market kind, code, decimals and bar count, closed by ';'. Callers must pass
// the number of bars that actually follow.
QByteArray letteredHead(const DemoStock& s, proto::daily::Kind subKind, int count)
{
    return QByteArray(1, char(subKind)) + num(s.kind) + ',' + s.code + ',' + num(s.decimals) + ',' + num(count) + ';';
}

}  // namespace

double price(const DemoStock& s, std::int64_t units)
{
    // Integer price units divided by 10^decimals. Example: 12345 with 2 decimals gives 123.45.
    return double(units) / double(scaleOfDecimals(s.decimals));
}

void putPrices(QByteArray& out, const DemoStock& s, std::initializer_list<std::int64_t> units)
{
    for (std::int64_t u : units)
        putF64(out, price(s, u));
}

void putPriceTexts(QByteArray& out, const DemoStock& s, std::initializer_list<std::int64_t> units)
{
    for (std::int64_t u : units) {
        // Zero or negative values give an empty field, but the ';' is always written, so the field
        // count always equals the number of values passed.
        if (u > 0)
            out += priceText(u, s.decimals);
        out += ';';
    }
}

DailyBar predictionBar(const DemoStock& s, const DailyBar& last)
{
    // The next close is the last close grown by e^drift, rounded and kept at 1 or more. Example:
    // close 1000, drift 0.01 gives llround(1010.05) = 1010, so high 1010, low 1000 and open 1000.
    const std::int64_t next = std::max<std::int64_t>(1, std::llround(double(last.close) * std::exp(s.drift)));
    // Date 0 passes isPredictionDate, which makes DailyModel and backTest treat the bar as a
    // prediction; volume is 0.
    return {0, last.close, std::max(last.close, next), std::min(last.close, next), next, 0};
}

DailySeries dailySeries(const Market& m, int index)
{
    DailySeries d;
    const DemoStock& s = m.stock(index);
    // Order matters: history, then today's bar if the market has one, then a prediction built from
    // whichever bar ended up last. Decisions are computed over all of them, so the prediction bar
    // is the final entry.
    d.bars = m.dailyHistory(index);
    DailyBar today;
    if (m.todayBar(index, &today))
        d.bars.push_back(today);
    d.bars.push_back(predictionBar(s, d.bars.back()));
    d.decisions = decideDaily(s, d.bars);
    return d;
}

QByteArray dailyHistory(const DemoStock& s, const DailySeries& d, int* firstBar)
{
    const QByteArray head = s.key + ';' + num(s.decimals) + ';';
    std::vector<QByteArray> chunks(std::size_t(d.size()));
    for (int i = 0; i < d.size(); ++i)
        chunks[std::size_t(i)] = historyBar(s, d.bars[std::size_t(i)], d.decisions[std::size_t(i)]);
    // The count goes out as a u16, so at most the newest 65535 bars are considered; the budget
    // also subtracts the head and the two count bytes. Example: 70000 bars start the search at
    // 4465.
    const int from = newestThatFit(chunks, std::max(0, d.size() - 65535), d.size(), kMaxPartBytes - int(head.size()) - 2);
    if (firstBar)
        *firstBar = from;
    QByteArray out = head;
    putU16(out, std::uint16_t(d.size() - from));
    for (int i = from; i < d.size(); ++i)
        out += chunks[std::size_t(i)];
    return out;
}

QByteArray dailyHistory(const Market& m, int index)
{
    // Builds a fresh series on every call and does not report the first bar sent.
    return dailyHistory(m.stock(index), dailySeries(m, index));
}

QByteArray dailyIndicators(const DemoStock& s, const DailySeries& d, int firstBar)
{
    QByteArray out = s.key + ';';
    // A negative firstBar counts from 0. Each bar gets seven comma-separated values, closed by
    // ';'.
    for (int i = std::max(0, firstBar); i < d.size(); ++i) {
        const DailyDecision& x = d.decisions[std::size_t(i)];
        out += num(x.retail) + ',' + num(x.middle) + ',' + num(x.large) + ',' + num(x.main) + ',';
        out += priceText(x.invEnergy, s.decimals) + ',' + priceText(x.invAverage, s.decimals) + ',' + priceText(x.invDirection, s.decimals) + ',';
        out += fixed2(x.energyPercent) + ';';
    }
    return out;
}

QByteArray dailyUpdate(const DemoStock& s, const DailySeries& d)
{
    QByteArray out = s.key + ';';
    // Only the last two entries are sent; in a series from dailySeries these are the newest real
    // bar and the prediction bar. With one entry, only that one is sent.
    for (int i = std::max(0, d.size() - 2); i < d.size(); ++i) {
        const DailyBar& b = d.bars[std::size_t(i)];
        const DailyDecision& x = d.decisions[std::size_t(i)];
        putI32(out, b.date);
        putI32(out, x.retail);
        putI32(out, x.middle);
        putI32(out, x.large);
        putI32(out, x.main);
        // Ten f64 values in a fixed order: four bar prices, then traded, decision, navigation and
        // the three inventory values.
        putPrices(out, s, {b.open, b.high, b.low, b.close, x.traded, x.decision, x.navigation, x.invEnergy, x.invAverage, x.invDirection});
        putText(out, signalText(x), 8);
        putU32(out, std::uint32_t(std::clamp<std::int64_t>(b.volume, 0, 0xFFFFFFFFll)));
    }
    return out;
}

QByteArray letteredBars(const DemoStock& s, const DailySeries& d, proto::daily::Kind subKind, int from, int to)
{
    // Clamping makes an out-of-range or reversed span an empty body with count 0, never an
    // out-of-bounds read.
    from = std::clamp(from, 0, d.size());
    to = std::clamp(to, from, d.size());
    QByteArray out = letteredHead(s, subKind, to - from);
    for (int i = from; i < to; ++i)
        out += letteredBar(d.bars[std::size_t(i)], d.decisions[std::size_t(i)]);
    return out;
}

QByteArray letteredHistory(const DemoStock& s, const DailySeries& d)
{
    std::vector<QByteArray> chunks(std::size_t(d.size()));
    for (int i = 0; i < d.size(); ++i)
        chunks[std::size_t(i)] = letteredBar(d.bars[std::size_t(i)], d.decisions[std::size_t(i)]);
    // This head uses the full count only to size the budget. The real count is never larger, so
    // its head is never longer and the measured budget still holds.
    const QByteArray head = letteredHead(s, proto::daily::Lettered, d.size());
    const int from = newestThatFit(chunks, 0, d.size(), kMaxPartBytes - int(head.size()));
    QByteArray out = letteredHead(s, proto::daily::Lettered, d.size() - from);
    for (int i = from; i < d.size(); ++i)
        out += chunks[std::size_t(i)];
    return out;
}

QByteArray letteredUpdate(const DemoStock& s, const DailySeries& d)
{
    // With fewer than two bars, from clamps to 0 and all bars are sent.
    return letteredBars(s, d, proto::daily::LetteredUpdate, d.size() - 2, d.size());
}

QByteArray columnBars(const DemoStock& s, const DailySeries& d, int from, int to)
{
    from = std::clamp(from, 0, d.size());
    to = std::clamp(to, from, d.size());
    // The leading number is free for the server: the market kind, as in the other heads.
    QByteArray out = QByteArray(1, char(proto::daily::Columns)) + num(s.kind) + ',' + s.code + ',' + num(to - from) + ';';
    for (int i = from; i < to; ++i)
        out += columnBar(s, d.bars[std::size_t(i)], d.decisions[std::size_t(i)]);
    return out;
}

QByteArray olderBars(const DemoStock& s, const DailySeries& d, std::int32_t before, bool columns)
{
    // Real bars dated before `before` (the prediction bar never qualifies).
    int to = 0;
    // Scans from the oldest bar and stops at the first prediction bar or the first date not before
    // `before`, so it relies on dates rising through the series.
    while (to < d.size() && !isPredictionDate(d.bars[std::size_t(to)].date) && d.bars[std::size_t(to)].date < before)
        ++to;
    if (to == 0)
        return {};
    std::vector<QByteArray> chunks(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i)
        chunks[std::size_t(i)] = columns ? columnBar(s, d.bars[std::size_t(i)], d.decisions[std::size_t(i)])
                                         : letteredBar(d.bars[std::size_t(i)], d.decisions[std::size_t(i)]);
    // A fixed 64 bytes is set aside for the head instead of measuring it.
    const int from = newestThatFit(chunks, 0, to, kMaxPartBytes - 64);
    return columns ? columnBars(s, d, from, to) : letteredBars(s, d, proto::daily::LetteredOlder, from, to);
}

QByteArray backTestText(const DemoStock& s, const DailySeries& d)
{
    const BackTest t = backTest(s, d.bars, d.decisions);
    // Key, amount and rate, comma-separated and closed by ';'.
    return s.key + ',' + num(t.amount) + ',' + num(t.rate) + ';';
}

QByteArray backTestRecord(const DemoStock& s, const DailySeries& d)
{
    const BackTest t = backTest(s, d.bars, d.decisions);
    // Kind and code, then the amount after "A" and the rate after "B", with no closing ';'.
    return QByteArray(1, char(proto::daily::BackTestValues)) + num(s.kind) + ',' + s.code + ",A" + num(t.amount) + ",B" + num(t.rate);
}

}  // namespace demo::payload
