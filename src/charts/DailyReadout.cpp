/*
 * Turns a daily chart's bars, stock record and display mode into lists of text and colour items
 * that the chart paints in order. Each text comes in a Big5 and a GB form, picked by form with the
 * mode, and pattern builds printf patterns from the stock's decimal count before fmt fills them.
 * infoColumn assembles the cursor column from stockTitle, statusTexts, the reference trade price
 * and either the back-test rows or the options hint. titleRow and decisionTitleItem do the same
 * for the title row. No state is kept between calls beyond the constant colours.
 */
#include "charts/DailyReadout.h"
#include "charts/ReadoutFormat.h"

#include "foundation/FixedField.h"

#include "foundation/CodePage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace readout {

namespace {

// Red marks a value above its reference or the buy side, green below or the sell side, and black
// is for neutral rows on the white column.
const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);


// The field is a fixed-size byte array, so fixedField gets its size before the bytes are decoded
// in the mode's code page.
QString fieldText(const char* field, std::size_t size, const ReadoutMode& mode)
{
    return decodeName(fixedField(field, size), mode);
}

// 0 for a zero reference and for any non-finite result. For example, value 105 against reference
// 100 gives 5.
double percentOf(double value, double reference)
{
    if (reference == 0)
        return 0;
    const double p = (value - reference) * 100 / reference;
    return std::isfinite(p) ? p : 0.0;
}

// Clamping to ±2e9 first keeps llround within range, and the second clamp fits the int range. NaN
// and infinities give 0, and 3e9 gives 2000000000.
int roundToInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(std::llround(std::clamp(v, -2e9, 2e9)), -2147483647ll, 2147483647ll));
}

// Only these two exact codes count.
bool isTaiwanOptionsCode(const DayChartStock& stock)
{
    const QByteArray code = stock.codeBytes();
    return code == "A001" || code == "A002";
}

// Back-test rows of the column.
void backTestRows(std::vector<ReadoutItem>& rows, const DayChartData& data, int first, const ReadoutMode& mode)
{
    // Both rows share the colour of the rate's sign. A zero rate counts as red.
    const QColor rateColour = data.profitRate >= 0 ? kRed : kGreen;
    QString rate = fmt(QByteArray(form(mode, "獲利率:%d%%", "获利率:%d%%")), int(data.profitRate));
    // The buy-and-hold rate is appended only when a profit amount exists.
    if (data.profitAmount != 0)
        rate += fmt(QByteArray(form(mode, " 原獲率:%d%%", " 原获率:%d%%")), buyAndHoldRate(data, first, mode));
    rows.push_back({rate, rateColour});
    rows.push_back({fmt(QByteArray(form(mode, "獲利額:%d", "获利额:%d")), int(data.profitAmount)), rateColour});
}

// The options hint shown for A001 / A002 in place of the back-test rows.
void optionsRows(std::vector<ReadoutItem>& rows, const DayBar& bar, const marks::ReferencePrice& ref)
{
    // The header row is always pushed. A and P share the B and S sides, and any other mark leaves
    // the header alone.
    rows.push_back({QStringLiteral(u"選擇權:"), kBlack});
    const bool buy = bar.mark == 'B' || bar.mark == 'A';
    const bool sell = bar.mark == 'S' || bar.mark == 'P';
    if (!buy && !sell)
        return;
    // Option strikes are whole hundreds: the reference to the nearest hundred.
    const int strike = roundToInt(std::round(ref.reference / 100) * 100);
    // The strike is the reference to the nearest hundred. A reference of 17349 gives 173.49, which
    // rounds to 173 and so to 17300. A reference of 17350 rounds half away from zero to 17400.
    if (buy) {
        rows.push_back({QStringLiteral(u"賣出買權(平倉)"), kRed});
        rows.push_back({QString::asprintf("並買進賣權%d", strike), kRed});
    } else {
        rows.push_back({QStringLiteral(u"賣出賣權(平倉)"), kGreen});
        rows.push_back({QString::asprintf("並買進買權%d", strike), kGreen});
    }
}

}  // namespace

// The flags are read on every call, not cached.
ReadoutMode ReadoutMode::current()
{
    return {CodePage::isChinaMode(), CodePage::isGbDisplay()};
}

// Strict comparisons are used, so NaN on either side falls through to `equal`.
QColor compareColour(double value, double reference, const QColor& equal)
{
    if (value > reference)
        return kRed;
    if (value < reference)
        return kGreen;
    return equal;
}

QColor compareColourDark(double value, double reference)
{
    if (value > reference)
        return QColor(128, 0, 0);
    if (value < reference)
        return QColor(0, 128, 0);
    return QColor(255, 255, 255);
}

// China mode takes precedence; gbDisplay only matters outside it.
QString decodeName(const QByteArray& bytes, const ReadoutMode& mode)
{
    if (mode.chinaMode)
        return CodePage::decodeGb(bytes);
    if (mode.gbDisplay)
        return CodePage::decodeBig5Simplified(bytes);
    return CodePage::decodeBig5(bytes);
}

// In China mode the label comes from the first key byte, with none when that byte is zero, and
// there is no space between label and code. Otherwise the prefix comes from kind and subKind, and
// a negative value or a blank label drops the label.
QString stockTitle(const DayChartStock& stock, const ReadoutMode& mode)
{
    const QString code = QString::fromLatin1(stock.codeBytes());
    const QString name = decodeName(stock.nameBytes(), mode);
    if (mode.chinaMode) {
        const QString label = stock.key[0] ? market::prefixLabel(uchar(stock.key[0]), true) : QString();
        return label + code + QLatin1Char(' ') + name;
    }
    const int prefix = market::prefixByteFor(stock.kind(), stock.entry.subKind);
    const QString label = prefix >= 0 ? market::prefixLabel(uchar(prefix), false) : QString();
    if (label.trimmed().isEmpty())
        return code + QLatin1Char(' ') + name;
    return label + QLatin1Char(' ') + code + QLatin1Char(' ') + name;
}

std::vector<ReadoutItem> titleRow(const DayChartData& data, const ReadoutMode& mode)
{
    std::vector<ReadoutItem> items;
    // The last bar is not a real one, so the title describes bar n - 2. With exactly two bars
    // there is no earlier close, and the change is measured from that bar's own open.
    const int n = data.count();
    if (n < 2)
        return items;
    const DayBar& b = data.bars[std::size_t(n - 2)];
    const double prev = n >= 3 ? data.bars[std::size_t(n - 3)].close : b.open;
    const int dec = data.stock.decimals;
    items.push_back({fmt(pattern(form(mode, "開%%.%df", "开%%.%df"), dec), b.open), compareColourDark(b.open, prev)});
    items.push_back({fmt(pattern("高%%.%df", dec), b.high), compareColourDark(b.high, prev)});
    items.push_back({fmt(pattern("低%%.%df", dec), b.low), compareColourDark(b.low, prev)});
    items.push_back({fmt(pattern(form(mode, "現%%.%df(%%+.%df)", "现%%.%df(%%+.%df)"), dec, dec), b.close, b.close - prev),
                     compareColourDark(b.close, prev)});
    if (const std::optional<ReadoutItem> decision = decisionTitleItem(b.close, b.decision, dec, mode))
        items.push_back(*decision);
    return items;
}

std::optional<ReadoutItem> decisionTitleItem(double close, double decision, int decimals, const ReadoutMode& mode)
{
    // The colour follows the percent's sign. Zero, including a non-finite percent reset by
    // percentOf, gives white.
    if (decision == 0)
        return std::nullopt;
    const double pct = percentOf(close, decision);
    return ReadoutItem{fmt(pattern(form(mode, "決策%%.%df(%%+.%df%%%%)", "决策%%.%df(%%+.%df%%%%)"), decimals), decision, pct),
                       compareColourDark(pct, 0)};
}

QStringList statusTexts(const DayBar& bar, const DayChartStock& stock, const ReadoutMode& mode)
{
    const int dec = stock.decimals;
    // The strengthened marks A and P read as B and S. The stock is used only for its decimals,
    // when U and D print the sensor level.
    switch (bar.mark) {
    case 'B': case 'A': return {QString::fromUtf8(form(mode, "參考買進", "参考买进"))};
    case 'S': case 'P': return {QString::fromUtf8(form(mode, "參考賣出", "参考卖出"))};
    case 'b': return {QString::fromUtf8(form(mode, "參考追加買進", "参考酌情买进"))};
    case 's': return {QString::fromUtf8(form(mode, "參考追加賣出", "参考酌情卖出"))};
    case 'H': return {QString::fromUtf8(form(mode, "小心頭部", "关注小心头部"))};
    case 'F': return {QString::fromUtf8(form(mode, "可能底部", "关注可能底部"))};
    case 'U':
        return {QString::fromUtf8(form(mode, "超漲,小心頭部", "超涨,关注小心头部")),
                fmt(pattern(form(mode, "突破%%.%df可能回檔", "突破%%.%df可能回档"), dec), bar.sensorLevel)};
    case 'D':
        return {QString::fromUtf8(form(mode, "超跌,可能底部", "超跌,关注可能底部")),
                fmt(pattern(form(mode, "跌破%%.%df可能反彈", "跌破%%.%df可能反弹"), dec), bar.sensorLevel)};
    default: return {};
    }
}

int buyAndHoldRate(const DayChartData& data, int first, const ReadoutMode& mode)
{
    // The rate runs to the close of bar n - 2, the last real bar. !(x > 0) also turns away NaN
    // prices. For example, an open of 50 and a close of 55 give 10.
    const int n = data.count();
    if (n < 2 || first < 0 || first >= n)
        return 0;
    // Taiwan futures give a rate only for this fixed list of codes; other futures return 0.
    if (!mode.chinaMode && data.stock.futuresCode) {
        static const char* const kCodes[] = {"A001", "A002", "A004", "A005", "A007", "A008",
                                             "A010", "A011", "A013", "A014", "B001", "B002"};
        const QByteArray code = data.stock.codeBytes();
        if (std::none_of(std::begin(kCodes), std::end(kCodes), [&](const char* c) { return code == c; }))
            return 0;
    }
    const double firstOpen = data.bars[std::size_t(first)].open;
    const double lastClose = data.bars[std::size_t(n - 2)].close;
    if (!(firstOpen > 0) || !(lastClose > 0))
        return 0;
    return roundToInt((lastClose - firstOpen) * 100 / firstOpen);
}

std::vector<ReadoutItem> infoColumn(const DayChartData& data, int index, const InfoColumnOptions& options,
                                    const ReadoutMode& mode)
{
    std::vector<ReadoutItem> rows;
    if (index < 0 || index >= data.count())
        return rows;
    const DayChartStock& stock = data.stock;
    const DayBar& b = data.bars[std::size_t(index)];
    // The first bar has no earlier close, so its own open serves as the previous price.
    const double prev = index > 0 ? data.bars[std::size_t(index - 1)].close : b.open;
    const int dec = stock.decimals;
    const QByteArray price = stock.priceFormat;

    // 1. Stock title.
    rows.push_back({stockTitle(stock, mode), kBlack});

    // 2. Date label.
    rows.push_back({fieldText(b.dateText, sizeof b.dateText, mode), kBlack});

    // 3. Decision, navigation, direction.
    struct Line {
        double value;
        const char* big5;
        const char* gb;
    };
    const Line lines[] = {
        {b.decision, "決策%%.%df(%%+.%df%%%%)", "决策%%.%df(%%+.%df%%%%)"},
        {b.navigation, "導航%%.%df(%%+.%df%%%%)", "导航%%.%df(%%+.%df%%%%)"},
        {b.direction, "導向%%.%df(%%+.%df%%%%)", "导向%%.%df(%%+.%df%%%%)"},
    };
    // Lines with a zero value are skipped. A close at or above the line shows red.
    for (const Line& l : lines) {
        if (l.value == 0)
            continue;
        rows.push_back({fmt(pattern(form(mode, l.big5, l.gb), dec), l.value, percentOf(b.close, l.value)),
                        b.close >= l.value ? kRed : kGreen});
    }

    // 4. Volume.
    if (options.showVolume) {
        // The volume is printed as an unsigned integer.
        QString v = QString::asprintf("量:%u", unsigned(b.volume));
        if (options.showEnergyPercent)
            v += QString::asprintf("(%.0f%%)", b.energyPercent);
        rows.push_back({v, kBlack});
    }

    // 5. Open, high, low, close. An unchanged price shows in black on the white column.
    rows.push_back({fmt(pattern(form(mode, "開:%%.%df", "开:%%.%df"), dec), b.open), compareColour(b.open, prev, kBlack)});
    rows.push_back({fmt(pattern("高:%%.%df", dec), b.high), compareColour(b.high, prev, kBlack)});
    rows.push_back({fmt(pattern("低:%%.%df", dec), b.low), compareColour(b.low, prev, kBlack)});
    {
        const double change = b.close - prev;
        // The change and percent are printed as magnitudes, with direction carried by the arrow
        // and the colour. Two spaces keep the width when the price is unchanged.
        const char* sign = change > 0 ? "▲" : change < 0 ? "▼" : "  ";
        char f[64];
        // The pattern gets `dec` decimals for close and change and 2 for the percent. With dec = 2
        // it becomes "%s:%.2f%s%.2f(%.2f%%)".
        std::snprintf(f, sizeof f, "%%s:%%.%df%%s%%.%df(%%.%df%%%%)", dec, dec, 2);
        rows.push_back({fmt(QByteArray(f), "收", b.close, sign, std::fabs(change), std::fabs(percentOf(b.close, prev))),
                        compareColour(b.close, prev, kBlack)});
    }

    // 6. Status and the reference range of a trade mark.
    const QStringList status = statusTexts(b, stock, mode);
    // The bare label row keeps the column's row layout when the mark has no status.
    if (status.isEmpty()) {
        rows.push_back({QString::fromUtf8(form(mode, "狀態: ", "状态: ")), kBlack});
    } else {
        rows.push_back({fmt(QByteArray(form(mode, "狀態:%s", "状态:%s")), status.front().toUtf8().constData()), kBlack});
        for (qsizetype i = 1; i < status.size(); ++i)
            rows.push_back({status[i], kBlack});
    }
    // A derived reference passed in is preferred. Otherwise it is worked out from the bar, with
    // ETF-like stocks using tick variant 1.
    const marks::ReferencePrice ref = options.reference
                                          ? *options.reference
                                          : marks::referencePrice(b, mode.chinaMode, stock.numericCode, stock.etfLike ? 1 : 0);
    if (ref.available) {
        // The range separator character differs between the two modes.
        const QByteArray f = price + (mode.chinaMode ? "～" : "∼") + price;
        rows.push_back({fmt(f, ref.reference, ref.extreme), ref.buySide ? kRed : kGreen});
    }

    // 7, 8. Back-test block, alternating with the options hint for A001 / A002.
    if (!mode.chinaMode && isTaiwanOptionsCode(stock) && (options.pageCounter & 1))
        optionsRows(rows, b, ref);
    else
        backTestRows(rows, data, options.first, mode);
    return rows;
}

QString barTrendReadout(double value, int barTrendMode, const ReadoutMode& mode)
{
    if (!std::isfinite(value))
        value = 0;
    // The mode is normalised modulo 2 as in the derivation, so a negative odd mode counts as 1.
    // Mode 0 shows head or bottom by sign, with the magnitude right-justified to 10. For example,
    // -1.234 gives "底1.23".
    if (((barTrendMode % 2) + 2) % 2 == 0) {
        const QString inner = value >= 0 ? fmt(QByteArray(form(mode, "頭%.2f", "头%.2f")), value)
                                         : QString::asprintf("底%.2f", std::fabs(value));
        return QString::fromUtf8(form(mode, "頭底動向:", "头底动向:")) + inner.rightJustified(10);
    }
    return fmt(QByteArray(form(mode, "多空趨勢:%10.2f", "多空趋势:%10.2f")), value);
}

std::vector<QString> energyReadout(const DayBar& bar, const ReadoutMode& mode)
{
    // The four rows are retail, middle, large and main force, each as an integer in a width of 10.
    const char* const big5[] = {"    散戶", "    實戶", "    大戶", "    主力"};
    const char* const gb[] = {"    散户", "    中户", "    大户", "    主力"};
    const int values[] = {bar.retail, bar.middle, bar.large, bar.mainForce};
    std::vector<QString> out;
    for (int i = 0; i < 4; ++i)
        out.push_back(QString::asprintf("%s:%10d", form(mode, big5[i], gb[i]), values[i]));
    return out;
}

std::vector<QString> inventoryReadout(const DayBar& bar, const ReadoutMode& mode)
{
    // The rows come in the order energy, average, trend.
    return {fmt(QByteArray(form(mode, "庫存能量:%10.2f", "库存能量:%10.2f")), bar.storageEnergy),
            fmt(QByteArray(form(mode, "庫存平均:%10.2f", "库存平均:%10.2f")), bar.storageAverage),
            fmt(QByteArray(form(mode, "庫存動向:%10.2f", "库存动向:%10.2f")), bar.storageTrend)};
}

}  // namespace readout
