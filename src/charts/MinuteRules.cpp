/*
 * Derives per-bar trading state and builds the read-out texts for the minute chart, from the bars
 * alone. replayTrades runs each bar's trade code through applyTradeCode, with one TradeState
 * carried on from bar 0. deriveSensorMarks and deriveBandColours write marks, sensor levels and
 * band colours into the bars from a given index on, reading the bars before it. The text functions
 * turn a bar, its replayed trade step and the mode into the title row and the information column;
 * infoColumn calls energyVerdict only for bars whose code set a position. Nothing here draws or
 * reads the wire.
 */
#include "charts/MinuteRules.h"
#include "charts/ChartFrame.h"
#include "charts/DecisionMarks.h"
#include "charts/ReadoutFormat.h"

#include "foundation/FixedField.h"

#include <QByteArray>

#include <cmath>
#include <cstdio>

namespace minuterules {

namespace {

const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 160, 0);
const QColor kBlue(0, 0, 255);

using readout::fmt;
using readout::form;
using readout::pattern;

bool flat(const MinuteBar& b)
{
    // A bar whose four prices are all equal; sensor marks skip it as a reference bar.
    return b.open == b.high && b.high == b.low && b.low == b.close;
}

// A ratio to 15 significant digits, so that a rise of exactly the threshold counts
// (the text "%.15g" gives, read back).
double ratio15(double num, double den)
{
    const double r = num / den;
    // A zero denominator, or any other non-finite result, counts as a ratio of 0.
    if (!std::isfinite(r))
        return 0;
    return marks::round15(r);
}

}  // namespace

TradeStep applyTradeCode(QByteArrayView code, TradeState& st)
{
    TradeStep step;
    // An entry is blocked only while already in that same position, so from Unset or from the
    // opposite side it enters directly, reversing in a single step.
    const bool entryShortOk = st.position != Position::Short;
    const bool entryLongOk = st.position != Position::Long;
    // Records the shapes drawn at the high and the low. Only a plain S or B entry re-allows an
    // exit; the compound codes leave exitAllowed as it was.
    auto enter = [&](Position p, Shape high, Shape low, bool plain) {
        step.accepted = true;
        step.atHigh = high;
        step.atLow = low;
        step.setPosition = true;
        st.position = p;
        if (plain)
            st.exitAllowed = true;
    };
    auto exit = [&](Shape high, Shape low) {
        // Only exitAllowed gates an exit, not the current position. After an exit a second exit is
        // ignored until a plain code arrives: B, PS, PS enters long, exits, then does nothing.
        if (!st.exitAllowed)
            return;
        step.accepted = true;
        step.atHigh = high;
        step.atLow = low;
        st.position = Position::Unset;
        st.exitAllowed = false;
    };
    if (code == "S" || code == "B") {
        // A plain code allows an exit again, taken or not.
        st.exitAllowed = true;
        // B while already long is not accepted, yet it still re-allows an exit through the line
        // above.
        if (code == "S" && entryShortOk)
            enter(Position::Short, Shape::Arrow, Shape::None, true);
        else if (code == "B" && entryLongOk)
            enter(Position::Long, Shape::None, Shape::Arrow, true);
    } else if (code == "PSS") {
        if (entryShortOk)
            enter(Position::Short, Shape::Arrow, Shape::Dot, false);
    } else if (code == "LSS") {
        if (entryShortOk)
            enter(Position::Short, Shape::Arrow, Shape::Ring, false);
    } else if (code == "PBB") {
        if (entryLongOk)
            enter(Position::Long, Shape::Dot, Shape::Arrow, false);
    } else if (code == "LBB") {
        if (entryLongOk)
            enter(Position::Long, Shape::Ring, Shape::Arrow, false);
    } else if (code == "LS") {
        exit(Shape::Ring, Shape::None);
    } else if (code == "PS") {
        exit(Shape::Dot, Shape::None);
    } else if (code == "LB") {
        exit(Shape::None, Shape::Ring);
    } else if (code == "PB") {
        exit(Shape::None, Shape::Dot);
    }
    return step;
}

std::vector<BarTrade> replayTrades(std::span<const MinuteBar> bars)
{
    // One entry per bar. `after` holds the position once the bar's code has been applied, so each
    // result depends on every code before it.
    std::vector<BarTrade> out(bars.size());
    TradeState st;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        out[i].step = applyTradeCode(fixedFieldView(bars[i].tradeCode), st);
        out[i].after = st.position;
    }
    return out;
}

void deriveSensorMarks(std::span<MinuteBar> bars, bool chinaMode, std::size_t from)
{
    // The band and the least rise depend on the mode: 0.1 and 0.002 in China mode, 0.07 and 0.001
    // otherwise.
    const double band = chinaMode ? 0.1 : 0.07;
    const double least = chinaMode ? 0.002 : 0.001;
    for (std::size_t i = from; i < bars.size(); ++i) {
        MinuteBar& b = bars[i];
        // The mark is cleared from `from` on, but sensorLevel is overwritten only when a mark is
        // set.
        b.mark = ' ';
        // The first three bars are never marked.
        if (i < 3)
            continue;
        const MinuteBar& p1 = bars[i - 1];
        const MinuteBar& p2 = bars[i - 2];
        // Either reference bar being flat, or a zero high or low on bar i - 2, skips the bar,
        // since those values are divisors.
        if (flat(p1) || flat(p2) || !(p2.high != 0) || !(p2.low != 0))
            continue;
        const double h1 = p1.high, l1 = p1.low, h2 = p2.high, l2 = p2.low;
        const double hp = ratio15(h1 - h2, h2);
        const double lp = ratio15(l1 - l2, l2);
        // The levels at 15 significant digits, as the ratios: a high exactly at the
        // level counts, whatever binary rounding the sums picked up (10.05 + 0.05).
        const double up = marks::round15(h1 + (h1 - h2));
        const double down = marks::round15(l1 + (l1 - l2));
        const bool upShape = !(b.open == b.close && b.close == b.high);
        const bool downShape = !(b.open == b.close && b.close == b.low);
        // Example in China mode: h2 10.00 and h1 10.05 give hp 0.005; l2 9.90 and l1 9.95 give lp
        // about 0.00505. Both are at least 0.002 and below 0.1, and up is 10.10, so a bar with
        // high 10.12 and not open = close = high gets 'U' at 10.10.
        if (upShape && (hp < band || lp < band) && hp >= least && lp >= least && b.high >= up) {
            b.mark = 'U';
            b.sensorLevel = up;
        } else if (downShape && (hp > -band || lp > -band) && lp <= -least && hp <= -least && b.low <= down) {
            b.mark = 'D';
            b.sensorLevel = down;
        }
    }
}

void deriveBandColours(std::span<MinuteBar> bars, std::int32_t upColour, std::int32_t downColour, std::size_t from)
{
    // The colour the bars before `from` left.
    std::int32_t previous = downColour;
    // The starting colour is that of the last bar before `from` with a navigation value, or
    // downColour when there is none.
    for (std::size_t i = std::min(from, bars.size()); i-- > 0;) {
        if (bars[i].navigation != 0) {
            previous = bars[i].bandColour;
            break;
        }
    }
    for (MinuteBar& b : bars.subspan(std::min(from, bars.size()))) {
        // A bar without navigation keeps its old colour and does not pass a colour on.
        if (b.navigation == 0)
            continue;
        // Example: with the previous colour up, close equal to navigation stays up; close 9.9
        // under navigation 10 turns down.
        const bool up = b.navigation < b.close || (b.close == b.navigation && previous == upColour);
        b.bandColour = up ? upColour : downColour;
        previous = b.bandColour;
    }
}

// ---- texts --------------------------------------------------------------------------

bool marginWording(const STOCK_NAME& stock)
{
    // Margin wording applies only to stock kinds 1 and 2 with sub-kind 1.
    return (stock.kind == 1 || stock.kind == 2) && stock.subKind == 1;
}

QString tradeStatusText(QByteArrayView code, bool margin, const ReadoutMode& mode)
{
    struct Row {
        const char* code;
        const char* marginBig5;
        const char* marginGb;
        const char* otherBig5;
        const char* otherGb;
    };
    static const Row kRows[] = {
        {"B", "參考買入或融資", "参考买入或融资", "參考買進", "参考买进"},
        {"S", "參考賣出或融券", "参考卖出或融券", "參考賣出或放空", "参考卖出或放空"},
        {"LSS", "融資賣出（停損）並融券", "融资卖出（停损）并融券", "多單賣出（停損）並放空", "多单卖出（停损）并放空"},
        {"PSS", "融資賣出（停利）並融券", "融资卖出（停利）并融券", "多單賣出（停利）並放空", "多单卖出（停利）并放空"},
        {"LBB", "融券回補（停損）並融資", "融券回补（停损）并融资", "空單回補（停損）並參考買進", "空单回补（停损）并参考买进"},
        {"PBB", "融券回補（停利）並融資", "融券回补（停利）并融资", "空單回補（停利）並參考買進", "空单回补（停利）并参考买进"},
        {"LS", "融資賣出（停損）", "融资卖出（停损）", "多單賣出（停損）", "多单卖出（停损）"},
        {"PS", "融資賣出（停利）", "融资卖出（停利）", "多單賣出（停利）", "多单卖出（停利）"},
        {"LB", "融券回補（停損）", "融券回补（停损）", "空單回補（停損）", "空单回补（停损）"},
        {"PB", "融券回補（停利）", "融券回补（停利）", "空單回補（停利）", "空单回补（停利）"},
    };
    // A code needs an exact match; an unknown or empty code gives an empty string.
    for (const Row& r : kRows) {
        if (code == r.code)
            return QString::fromUtf8(margin ? form(mode, r.marginBig5, r.marginGb) : form(mode, r.otherBig5, r.otherGb));
    }
    return {};
}

QString strengthStatus(const MinuteBar& bar, const ReadoutMode& mode)
{
    struct Phrases {
        const char* big5[5];
        const char* gb[5];
    };
    static const Phrases kMain = {{"主力放空回補.", "主力放空.", "主力出貨.", "主力進貨.", "主力調節."},
                                  {"主力放空回补.", "主力放空.", "主力出货.", "主力进货.", "主力调节."}};
    static const Phrases kLarge = {{"大戶放空回補.", "大戶放空.", "大戶出貨.", "大戶進貨.", "大戶調節."},
                                   {"大户放空回补.", "大户放空.", "大户出货.", "大户进货.", "大户调节."}};
    auto phrase = [&](const Phrases& p, std::int32_t f, std::int32_t h) -> QString {
        // The flow sign and the holding sign pick a phrase. A zero flow matches no case and adds
        // nothing. Since h is an integer, h < 1 means h <= 0: flow 5 with holdings 0 gives the
        // first phrase.
        int k = -1;
        if (f > 0 && h < 1)
            k = 0;
        else if (f < 0 && h < 0)
            k = 1;
        else if (f < 0 && h == 0)
            k = 2;
        else if (f > 0 && h > 0)
            k = 3;
        else if (f < 0 && h > 0)
            k = 4;
        return k < 0 ? QString() : QString::fromUtf8(mode.chinaMode ? p.gb[k] : p.big5[k]);
    };
    return QString::fromUtf8(form(mode, "力道狀態:", "力道状态:")) +
           phrase(kMain, bar.flows[MinuteBar::MainForce], bar.holdings[MinuteBar::MainForce]) +
           phrase(kLarge, bar.flows[MinuteBar::Large], bar.holdings[MinuteBar::Large]);
}

QString energyVerdict(std::span<const MinuteBar> bars, int index, Position position, const ReadoutMode& mode)
{
    const int n = int(bars.size());
    // The verdict needs two bars before the index and one after it, and a set position.
    if (index <= 1 || index >= n - 1 || position == Position::Unset)
        return {};
    const MinuteBar& c = bars[std::size_t(index)];
    const MinuteBar& p = bars[std::size_t(index - 1)];
    const MinuteBar& q = bars[std::size_t(index - 2)];
    // The short verdicts mirror the long ones: every sign turned.
    const double sg = position == Position::Long ? 1.0 : -1.0;
    auto g = [&](const MinuteBar& b, int group) { return sg * b.flows[group]; };
    enum { Middle = MinuteBar::Middle, Large = MinuteBar::Large, Main = MinuteBar::MainForce };
    // Any of three three-bar patterns (middle, large, main; large three times; main three times)
    // counts as a streak in direction `dir`.
    auto streak = [&](double dir) {
        return (dir * g(q, Middle) > 0 && dir * g(p, Large) > 0 && dir * g(c, Main) > 0) ||
               (dir * g(q, Large) > 0 && dir * g(p, Large) > 0 && dir * g(c, Large) > 0) ||
               (dir * g(q, Main) > 0 && dir * g(p, Main) > 0 && dir * g(c, Main) > 0);
    };
    const bool rising = streak(1);
    const bool falling = streak(-1);
    const double s4 = sg * c.holdings[MinuteBar::Retail];
    const double s6 = sg * c.holdings[MinuteBar::Large];
    const double s7 = sg * c.holdings[MinuteBar::MainForce];
    const bool base = s4 < 0 && s6 >= 0 && s7 > 0 && g(c, Main) > 0;
    // The previous bar's main-force holdings are tested raw, without the sign flip.
    const bool a = base && p.holdings[MinuteBar::MainForce] == 0;
    static const char* const kLongBig5[] = {"目前多方能量強,可能漲勢強(參考買進).", "目前多方能量中等,可能漲(參考買進).",
                                            "目前多方能量還可以,可能小漲(參考酌量買進).", "目前多方能量不足,可能不漲(觀望).",
                                            "目前多方能量弱,可能盤整(觀望)."};
    static const char* const kLongGb[] = {"目前多方能量强,可能涨势强(参考买进).", "目前多方能量中等,可能涨(参考买进).",
                                          "目前多方能量还可以,可能小涨(参考酌量买进).", "目前多方能量不足,可能不涨(观望).",
                                          "目前多方能量弱,可能盘整(观望)."};
    static const char* const kShortBig5[] = {"目前空方能量強,可能跌勢強(參考放空).", "目前空方能量中等,可能跌(參考放空).",
                                             "目前空方能量還可以,可能小跌(參考酌量放空).", "目前空方能量不足,可能不跌(觀望).",
                                             "目前空方能量弱,可能盤整(觀望)."};
    static const char* const kShortGb[] = {"目前空方能量强,可能跌势强(参考放空).", "目前空方能量中等,可能跌(参考放空).",
                                           "目前空方能量还可以,可能小跌(参考酌量放空).", "目前空方能量不足,可能不跌(观望).",
                                           "目前空方能量弱,可能盘整(观望)."};
    // Example, long: retail holdings -3, large 0, main 2, main flow 4 and previous main holdings 0
    // make `a` true; without a rising streak k is 1.
    int k = 4;
    if (a && rising)
        k = 0;
    else if (a || rising)
        k = 1;
    else if (base && !falling)
        k = 2;
    else if ((s4 >= 1 && s6 < 0 && s7 < 0) || falling)
        k = 3;
    const bool isLong = position == Position::Long;
    return QString::fromUtf8(isLong ? form(mode, kLongBig5[k], kLongGb[k]) : form(mode, kShortBig5[k], kShortGb[k]));
}

QString minuteBarTrendReadout(const MinuteBar& bar, const ReadoutMode& mode)
{
    // The percent of close over navigation: close 10.5 with navigation 10 gives 5; a zero
    // navigation gives 0.
    const double v = bar.navigation != 0 ? (bar.close - bar.navigation) * 100 / bar.navigation : 0.0;
    return readout::barTrendReadout(v, 0, mode);
}

std::vector<QString> minuteEnergyReadout(const MinuteBar& bar, bool spotGoods, const ReadoutMode& mode)
{
    DayBar d;
    d.retail = bar.flows[MinuteBar::Retail];
    d.middle = bar.flows[MinuteBar::Middle];
    d.large = bar.flows[MinuteBar::Large];
    d.mainForce = bar.flows[MinuteBar::MainForce];
    std::vector<QString> rows = readout::energyReadout(d, mode);
    // For spot goods, a four-row read-out loses the row at index 2.
    if (spotGoods && rows.size() == 4)
        rows.erase(rows.begin() + 2);
    return rows;
}

QString inventoryDirectionReadout(const MinuteBar& bar, const ReadoutMode& mode)
{
    // Width 10 with two decimals.
    return fmt(QByteArray(form(mode, "庫存動向:%10.2f", "库存动向:%10.2f")), bar.storageDirection);
}

QString inventoryTrendReadout(const MinuteBar& bar, const ReadoutMode& mode)
{
    return fmt(QByteArray(form(mode, "庫存趨勢:%10.2f", "库存趋势:%10.2f")), bar.storageTrend);
}

std::vector<ReadoutItem> titleRow(const MinuteChartData& data, const ReadoutMode& mode)
{
    const int n = data.count();
    if (n < 2 || !data.stock.isSet())
        return {};
    // The title reads bar n - 2, not the last bar. The reference is bar n - 3's close, or this
    // bar's own open when only two bars exist.
    const MinuteBar& b = data.bars[std::size_t(n - 2)];
    const double prev = n >= 3 ? data.bars[std::size_t(n - 3)].close : b.open;
    const int dec = data.stock.decimals;
    std::vector<ReadoutItem> items{
        {readout::stockTitle(data.stock, mode) + QString::asprintf(mode.chinaMode ? " %d分线" : " %d分線", data.period),
         QColor(Qt::black)},
        {QString::fromUtf8(mode.chinaMode ? "开" : "開") + chartframe::formatPrice(b.open, dec),
         readout::compareColourDark(b.open, prev)},
        {QStringLiteral(u"高") + chartframe::formatPrice(b.high, dec), readout::compareColourDark(b.high, prev)},
        {QStringLiteral(u"低") + chartframe::formatPrice(b.low, dec), readout::compareColourDark(b.low, prev)},
        {QString::fromUtf8(mode.chinaMode ? "现" : "現") + chartframe::formatPrice(b.close, dec) + QLatin1Char('(') +
             chartframe::formatChange(b.close - prev, dec) + QLatin1Char(')'),
         readout::compareColourDark(b.close, prev)},
    };
    // The decision item is added only when decisionTitleItem returns one.
    if (const std::optional<ReadoutItem> decision = readout::decisionTitleItem(b.close, b.decision, dec, mode))
        items.push_back(*decision);
    return items;
}

std::vector<ReadoutItem> infoColumn(const MinuteChartData& data, std::span<const BarTrade> trades, int index,
                                    const ReadoutMode& mode)
{
    std::vector<ReadoutItem> rows;
    // An index outside the bars gives an empty column.
    if (index < 0 || index >= data.count())
        return rows;
    const MinuteBar& b = data.bars[std::size_t(index)];
    // Colours compare with the previous close; bar 0 compares with its own open.
    const double prev = index > 0 ? data.bars[std::size_t(index - 1)].close : b.open;
    const int dec = data.stock.decimals;
    // 1. Title with the period.
    rows.push_back({readout::stockTitle(data.stock, mode) + fmt(QByteArray(form(mode, " %d分線", " %d分线")), data.period), kBlack});
    // 2. Time, decision, navigation, prices.
    rows.push_back({readout::decodeName(fixedField(b.timeText), mode), kBlack});
    rows.push_back({fmt(pattern(form(mode, "決策價:%%.%df", "决策价:%%.%df"), dec), b.decision), kBlack});
    rows.push_back({fmt(pattern(form(mode, "導航線:%%.%df", "导航线:%%.%df"), dec), b.navigation), kBlack});
    rows.push_back({fmt(pattern(form(mode, "開:%%.%df", "开:%%.%df"), dec), b.open), readout::compareColour(b.open, prev, kBlack)});
    rows.push_back({fmt(pattern("高:%%.%df", dec), b.high), readout::compareColour(b.high, prev, kBlack)});
    rows.push_back({fmt(pattern("低:%%.%df", dec), b.low), readout::compareColour(b.low, prev, kBlack)});
    rows.push_back({fmt(pattern("收:%%.%df(%%+.%df)", dec, dec), b.close, b.close - prev), readout::compareColour(b.close, prev, kBlack)});
    // 3. Trade status of the cursor bar's code.
    Position position = Position::Unset;
    bool setPosition = false;
    // A trade status is shown only when the replayed step was accepted, so a blocked entry or an
    // exit without permission shows none.
    if (std::size_t(index) < trades.size() && trades[std::size_t(index)].step.accepted) {
        const QString text = tradeStatusText(fixedFieldView(b.tradeCode), marginWording(data.stock.entry), mode);
        if (!text.isEmpty())
            rows.push_back({QString::fromUtf8(form(mode, "狀態：", "状态：")) + text, kBlue});
        setPosition = trades[std::size_t(index)].step.setPosition;
        position = trades[std::size_t(index)].after;
    }
    // 4. Sensor status.
    if (b.mark == 'U') {
        rows.push_back({QString::fromUtf8(form(mode, "超漲，小心頭部", "超涨，关注小心头部")), kRed});
        rows.push_back({fmt(pattern(form(mode, "突破%%.%df可能回檔", "突破%%.%df可能回档"), dec), b.sensorLevel), kRed});
    } else if (b.mark == 'D') {
        rows.push_back({QString::fromUtf8(form(mode, "超跌，可能底部", "超跌，关注可能底部")), kGreen});
        rows.push_back({fmt(pattern(form(mode, "跌破%%.%df可能反彈", "跌破%%.%df可能反弹"), dec), b.sensorLevel), kGreen});
    }
    // 5. Strength status.
    rows.push_back({strengthStatus(b, mode), kBlack});
    // 6. Energy verdict after a code that set the position.
    if (setPosition) {
        // The verdict takes its side from the replayed position after this bar: red rows for long,
        // green for short.
        const QString v = energyVerdict(data.bars, index, position, mode);
        if (!v.isEmpty())
            rows.push_back({v, position == Position::Long ? kRed : kGreen});
    }
    return rows;
}

}  // namespace minuterules
