// Stock messages (1), reference conditions (252), screening results (27) and the
// futures series (23, 24, 25).

#include "server/PagePayloads.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace demo::payload {
namespace {

// Decimal text of a signed 64-bit value.
QByteArray num(std::int64_t v) { return QByteArray::number(qlonglong(v)); }

// Replaces only the first "%s" and returns the text unchanged when there is none. Nested calls
// therefore fill placeholders in order: arg(arg("a%sb%s", "1"), "2") gives "a1b2".
QByteArray arg(QByteArray text, const QByteArray& value)
{
    const qsizetype at = text.indexOf("%s");
    if (at >= 0)
        text.replace(at, 2, value);
    return text;
}

}  // namespace

// ---- stock message ------------------------------------------------------------------------

QByteArray stockMessage(const Market& m, int index)
{
    const DemoStock& s = m.stock(index);
    const DailySeries d = dailySeries(m, index);
    // The final decision entry is the prediction for the next day, so the last real bar sits one
    // place earlier. The series needs at least two entries.
    const int last = d.size() - 2;       // the latest real bar
    const DailyBar& bar = d.bars[std::size_t(last)];
    const DailyDecision& x = d.decisions[std::size_t(last)];
    const DailyDecision& next = d.decisions[std::size_t(d.size() - 1)];
    // Chooses between the two given texts through the market's encode, by the market mode.
    auto two = [&](const char* big5, const char* gb) { return m.encode(big5, gb); };
    auto p = [&](std::int64_t units) { return priceText(units, s.decimals); };

    QList<QByteArray> f(15);
    // The letter of the latest decision picks the advice text. 'B'/'A' and 'S'/'P' carry the
    // traded price, as do the additional 'b'/'s'. Without a signal, the text depends on whether
    // the position is long.
    switch (x.signal) {
    case 'B':
    case 'A': f[0] = two("參考買進 ", "参考买进 ") + p(x.traded); break;
    case 'S':
    case 'P': f[0] = two("參考賣出 ", "参考卖出 ") + p(x.traded); break;
    case 'b': f[0] = two("參考追加買進 ", "参考追加买进 ") + p(x.traded); break;
    case 's': f[0] = two("參考追加賣出 ", "参考追加卖出 ") + p(x.traded); break;
    case 'H': f[0] = two("小心頭部", "小心头部"); break;
    case 'F': f[0] = two("可能底部", "可能底部"); break;
    default:
        f[0] = x.position == Position::Long ? two("多方持股續抱", "多方持股续抱") : two("空手觀望為宜", "空手观望为宜");
        break;
    }
    // At or above the navigation line counts as the long side, and the line's price is appended in
    // parentheses.
    auto longShort = [&](std::int64_t close, std::int64_t navigation) {
        return (close >= navigation ? two("多方(導航 ", "多方(导航 ") : two("空方(導航 ", "空方(导航 ")) + p(navigation) + ')';
    };
    auto strength = [&](std::int64_t close, std::int64_t decision) {
        return (close >= decision ? two("強勢(決策 ", "强势(决策 ") : two("弱勢(決策 ", "弱势(决策 ")) + p(decision) + ')';
    };
    // Support is the lower of the two lines and resistance the higher. For example, decision 105,
    // navigation 100 and reference 107 is above resistance, so the first text is filled with 105,
    // then 100.
    auto risk = [&](std::int64_t reference, std::int64_t decision, std::int64_t navigation) {
        const std::int64_t support = std::min(decision, navigation);
        const std::int64_t resistance = std::max(decision, navigation);
        if (reference >= resistance)
            return arg(arg(two("開盤站穩%s之上可偏多操作,跌破%s宜減碼", "开盘站稳%s之上可偏多操作,跌破%s宜减码"), p(resistance)), p(support));
        if (reference <= support)
            return arg(arg(two("開盤在%s之下宜保守,站回%s再行買進", "开盘在%s之下宜保守,站回%s再行买进"), p(support)), p(resistance));
        return arg(arg(two("開盤在%s與%s之間盤整,宜觀望", "开盘在%s与%s之间盘整,宜观望"), p(support)), p(resistance));
    };
    // Fields 1 to 6 judge today's close and open against today's lines. Fields 8 to 13 judge
    // today's close against the prediction entry's lines.
    f[1] = longShort(bar.close, x.navigation);
    f[2] = strength(bar.close, x.decision);
    f[3] = p(s.prevClose);
    f[4] = p(x.navigation);
    f[5] = p(x.decision);
    f[6] = risk(bar.open, x.decision, x.navigation);
    // Tomorrow, from today's close and the prediction bar's lines.
    if (bar.close >= next.decision && bar.close >= next.navigation)
        f[7] = two("收盤站上決策價,明日參考買進", "收盘站上决策价,明日参考买进");
    else if (bar.close < next.decision && bar.close < next.navigation)
        f[7] = two("收盤跌破決策價,明日參考賣出", "收盘跌破决策价,明日参考卖出");
    else
        f[7] = two("多空交錯,明日觀望", "多空交错,明日观望");
    f[8] = longShort(bar.close, next.navigation);
    f[9] = strength(bar.close, next.decision);
    f[10] = p(bar.close);
    f[11] = p(next.navigation);
    f[12] = p(next.decision);
    f[13] = risk(bar.close, next.decision, next.navigation);
    const int second = int(m.tradingSecond());
    // The current trading second, truncated to whole seconds, is formatted in UTC as date and
    // minute.
    f[14] = QDateTime::fromSecsSinceEpoch(m.stampOfTradingSecond(second), Qt::UTC).toString(QStringLiteral("yyyy/MM/dd hh:mm")).toLatin1();

    // Semicolons separate fields, so any inside a field become commas. Each field is also cut to
    // 199 bytes.
    QByteArray out = s.key + ';' + s.name + ';';
    for (QByteArray& field : f) {
        field.replace(';', ',');
        out += field.left(199) + ';';
    }
    return out;
}

// ---- screening ----------------------------------------------------------------------------

QByteArray referenceConditions(const Market& m)
{
    // Each entry is written as its condition expression, a space and the encoded description,
    // ended by a semicolon.
    struct Entry { const char* condition; const char* big5; const char* gb; };
    static const Entry entries[] = {
        {"(C0>d0)&(B0)", "收盤站上決策價且出現買進訊號", "收盘站上决策价且出现买进信号"},
        {"(S0)|(P0<n0)", "出現賣出訊號或庫存能量轉負", "出现卖出信号或库存能量转负"},
        {"(Y0>n3)&(V0>V1)", "今日漲幅超過３％且量增", "今日涨幅超过３％且量增"},
        {"(C0>r0)&(r0>r1)", "站上導航價且導航價上揚", "站上导航价且导航价上扬"},
        {"(h0)|(U0)", "出現頭部或超漲訊號", "出现头部或超涨信号"},
        {"(f0)|(D0)", "出現底部或超跌訊號", "出现底部或超跌信号"},
        {"(b0)|(b1)", "近兩日出現追加買進", "近两日出现追加买进"},
        {"(M0>n0)&(M1>n0)&(M2>n0)", "主力連續三日買超", "主力连续三日买超"},
        {"(W0>n0)&(X0>n0)&(F0>n0)", "收盤在決策導航導向之上", "收盘在决策导航导向之上"},
        {"(c0)&(I0>I1)", "持續多方且多空趨勢轉強", "持续多方且多空趋势转强"},
        {"(p0)&(E0<n-10)", "持續空方且量能比偏低", "持续空方且量能比偏低"},
        {"(L0<L1)&(C0>O0)&(Z0>n0)", "破前低後收紅", "破前低后收红"},
    };
    QByteArray out;
    for (const Entry& e : entries)
        out += QByteArray(e.condition) + ' ' + m.encode(e.big5, e.gb) + ';';
    return out;
}

QByteArray screeningResult(const Market& m, const QList<int>& matches)
{
    QByteArray out;
    int n = 0;
    // Out-of-range indices are skipped without counting. n counts valid keys, so at most
    // kMaxScreeningKeys keys are written, and an empty result becomes "-;".
    for (int i : matches) {
        if (i < 0 || i >= m.count())
            continue;
        if (++n > kMaxScreeningKeys)
            break;
        out += m.stock(i).key + ';';
    }
    return out.isEmpty() ? QByteArray("-;") : out;
}

// ---- futures ------------------------------------------------------------------------------

QByteArray futuresName(int series)
{
    static const char* const names[kFuturesSeries] = {"0000", "A001", "A004", "A007", "B001"};
    // An out-of-range series gives an empty name.
    return series >= 0 && series < kFuturesSeries ? QByteArray(names[series]) : QByteArray();
}

int futuresUnderlying(const Market& m, int series)
{
    int i = -1;
    // In China mode, series 0 uses kind 3 code "000300". Series k uses the k-th stock of kind 4,
    // counting from 1. Both fall back to kind 3 code "000001".
    if (m.chinaMode()) {
        if (series == 0) {
            i = m.indexOfKindCode(3, "000300");
        } else {
            int seen = 0;
            for (int k = 0; k < m.count() && i < 0; ++k)
                if (m.stock(k).kind == 4 && ++seen == series)
                    i = k;
        }
        if (i < 0)
            i = m.indexOfKindCode(3, "000001");
    } else {
        static const char* const codes[kFuturesSeries] = {"IX0001", "IX0001", "IX0025", "IX0029", "IX0043"};
        // In the other mode, the series is clamped into range and looked up under kind 160.
        i = m.indexOfKindCode(160, codes[std::clamp(series, 0, kFuturesSeries - 1)]);
    }
    // Last fallback is the first stock flagged as an index, else index 0.
    for (int k = 0; i < 0 && k < m.count(); ++k)
        if (m.stock(k).isIndex)
            i = k;
    return std::max(0, i);
}

int futuresRecordCount(const Market& m)
{
    // Five-minute records so far, counting the one still forming.
    return currentBar(m, 5) + 1;
}

namespace {

struct FuturesRecord {
    std::int32_t time = 0;
    int w1 = 0, w2 = 0, composite = 0, overRise = 0;
    QByteArray price1, price2;
    double retail = 0, real = 0, big = 0, main = 0;
    QByteArray volume, reading, signal;
    std::int64_t price = 0;
    bool opens = false, closes = false;
};

// Builds one record per five-minute bar of today up to the current bar. Each record gets
// moving-average scores, flow shares, volume and reading texts, and a position signal from a small
// flat/long/short state machine that carries over from record to record.
std::vector<FuturesRecord> futuresRecords(const Market& m, int series)
{
    const int index = futuresUnderlying(m, series);
    const DemoStock& s = m.stock(index);
    auto two = [&](const char* big5, const char* gb) { return m.encode(big5, gb); };
    const int count = futuresRecordCount(m);
    // pastDays 0 gives only today's bars.
    const MinuteSeries bars = minuteSeries(m, index, 5, 0);
    std::vector<TrendPoint> breadth;
    // Market breadth is computed only for series 0, the only one that fills w1, w2 and price2.
    if (series == 0)
        breadth = trendPoints(m, 0, currentSlot(m));

    std::vector<FuturesRecord> out;
    std::vector<std::int64_t> prices;
    std::int64_t volumeSum = 0;
    enum { Flat, Long, Short } hold = Flat;
    // At least 1, so the ratio below never divides by zero.
    const double ref = double(std::max<std::int64_t>(1, s.prevClose));
    for (int k = 0; k < count && k < int(bars.bars.size()); ++k) {
        const MinuteBar& b = bars.bars[std::size_t(k)];
        FuturesRecord r;
        r.time = b.time;
        r.price = b.close;
        prices.push_back(b.close);
        // Mean of the last n closes including the current one, or of all closes so far when fewer
        // exist. On the third record, average(6) covers 3 prices.
        auto average = [&](int n) {
            const int from = std::max(0, int(prices.size()) - n);
            double sum = 0;
            for (int j = from; j < int(prices.size()); ++j)
                sum += double(prices[std::size_t(j)]);
            return sum / double(int(prices.size()) - from);
        };
        const double ma6 = average(6), ma12 = average(12);
        // Close 101, six-bar average 100 and previous close 100 give 200 + 80 = 280. Results are
        // clamped to ±999.
        r.composite = int(std::clamp(std::lround(20000.0 * (double(b.close) / ma6 - 1.0) + 8000.0 * (double(b.close) / ref - 1.0)), -999L, 999L));
        // A close 1% above the twelve-bar average gives 300.
        r.overRise = int(std::clamp(std::lround(30000.0 * (double(b.close) / ma12 - 1.0)), -999L, 999L));
        if (series == 0 && !breadth.empty()) {
            // Takes the breadth point at the minute where the record ends, (k+1)·5, capped by the
            // day's slots and the points available. Record 0 reads slot 5.
            const TrendPoint& t = breadth[std::size_t(std::min<int>(int(breadth.size()) - 1, std::min(m.slotsPerDay() - 1, (k + 1) * 5)))];
            r.w1 = t.trend / 2;
            r.w2 = (t.dragon - t.phoenix) / 2;
            r.price2 = t.trend >= 0 ? two("上漲家數居多", "上涨家数居多") : two("下跌家數居多", "下跌家数居多");
        }
        r.price1 = double(b.close) >= ma6 ? two("價格站上均線", "价格站上均线") : two("價格跌破均線", "价格跌破均线");
        // The salt k + 0xF0 gives each record its own flow split. The parts are divided by 100 for
        // the two-decimal text.
        const Flows f = flowsOf(s, b.open, b.close, s.prevClose, b.volume, std::uint64_t(k) + 0xF0);
        r.retail = double(f.retail) / 100.0;
        r.real = double(f.middle) / 100.0;
        r.big = double(f.large) / 100.0;
        r.main = double(f.main) / 100.0;
        // volumeSum still holds only earlier records here. The first record compares with itself
        // and so reads as flat.
        const double avgVolume = k > 0 ? double(volumeSum) / k : double(b.volume);
        r.volume = double(b.volume) > 1.2 * avgVolume ? two("量增", "量增") : double(b.volume) < 0.8 * avgVolume ? two("量縮", "量缩") : two("量平", "量平");
        volumeSum += b.volume;
        // Above 40 reads as long, below −40 as short, otherwise as consolidation.
        r.reading = r.composite > 40 ? two("多方格局", "多方格局") : r.composite < -40 ? two("空方格局", "空方格局") : two("盤整格局", "盘整格局");
        // Signals: a strong composite opens, a composite back past zero closes.
        const char* big5 = " ";
        const char* gb = " ";
        // Opening needs beyond ±60. A long position reverses below −60 before the plain close
        // below 0 is tested, and short mirrors this. For example, long with composite −70 becomes
        // short with both opens and closes set.
        if (hold == Flat && r.composite > 60) {
            big5 = "做多", gb = "做多", hold = Long, r.opens = true;
        } else if (hold == Flat && r.composite < -60) {
            big5 = "做空", gb = "做空", hold = Short, r.opens = true;
        } else if (hold == Long && r.composite < -60) {
            big5 = "平多做空", gb = "平多做空", hold = Short, r.opens = r.closes = true;
        } else if (hold == Long && r.composite < 0) {
            big5 = "平多", gb = "平多", hold = Flat, r.closes = true;
        } else if (hold == Short && r.composite > 60) {
            big5 = "平空做多", gb = "平空做多", hold = Long, r.opens = r.closes = true;
        } else if (hold == Short && r.composite > 0) {
            big5 = "平空", gb = "平空", hold = Flat, r.closes = true;
        }
        r.signal = m.encode(big5, gb);
        out.push_back(r);
    }
    return out;
}

QByteArray decimal2(double v)
{
    return fixed2(v);
}

}  // namespace

QByteArray futuresSeries(const Market& m, int series)
{
    // Out-of-range series are clamped, not rejected.
    series = std::clamp(series, 0, kFuturesSeries - 1);
    const std::vector<FuturesRecord> records = futuresRecords(m, series);
    QByteArray out = series > 0 ? futuresName(series) + ';' : QByteArray();
    // The count includes one extra record: the last one repeated with time −1 and a blank signal.
    // Only series above 0 carry the name prefix and the signal column.
    out += num(qsizetype(records.size()) + 1) + ';';
    auto record = [&](const FuturesRecord& r, std::int32_t time, const QByteArray& signal) {
        out += num(time) + ',' + num(r.w1) + ',' + num(r.w2) + ',' + num(r.composite) + ',' + num(r.overRise) + ',';
        out += r.price1 + ',' + r.price2 + ',';
        out += decimal2(r.retail) + ',' + decimal2(r.real) + ',' + decimal2(r.big) + ',' + decimal2(r.main) + ',';
        out += r.volume + ',' + r.reading;
        if (series > 0)
            out += ',' + signal;
        out += ';';
    };
    for (const FuturesRecord& r : records)
        record(r, r.time, r.signal);
    if (!records.empty())
        record(records.back(), -1, " ");
    return out;
}

QByteArray futuresHistory(const Market& m, int series)
{
    series = std::clamp(series, 0, kFuturesSeries - 1);
    const std::vector<FuturesRecord> records = futuresRecords(m, series);
    const DemoStock& s = m.stock(futuresUnderlying(m, series));
    QList<QByteArray> rows;
    rows.append(m.encode("時間,狀態,方向,價位,新倉量,平倉量", "时间,状态,方向,价位,新仓量,平仓量"));
    // Walks newest first, keeping only records that open or close. The header counts toward the
    // size test, so at most 20 signal rows follow it.
    for (int k = int(records.size()) - 1; k >= 0 && rows.size() <= 20; --k) {
        const FuturesRecord& r = records[std::size_t(k)];
        if (!r.opens && !r.closes)
            continue;
        const QByteArray time = QDateTime::fromSecsSinceEpoch(r.time, Qt::UTC).toString(QStringLiteral("hh:mm")).toLatin1();
        // The newest record is still forming: its trade waits for the record's end.
        const QByteArray state = k == int(records.size()) - 1 ? m.encode("等待", "等待") : m.encode("成交", "成交");
        rows.append(time + ',' + state + ',' + r.signal + ',' + priceText(r.price, s.decimals) + ',' + (r.opens ? "1" : "0") + ',' + (r.closes ? "1" : "0"));
    }
    // After the name come 6, the number of columns in each row, then the row count including the
    // header.
    QByteArray out = futuresName(series) + ";6;" + num(rows.size()) + ';';
    for (const QByteArray& r : rows)
        out += r + ';';
    return out;
}

}  // namespace demo::payload
