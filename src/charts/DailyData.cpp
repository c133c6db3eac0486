/*
 * Parses the server's daily chart payloads into a DayChartData: its stock, its bar vector and its
 * back-test numbers. Each intake function first checks that the payload names the chart's stock by
 * key, code or kind. It then reads records through the wire Reader and builds DayBar values,
 * labelling each through dayDateLabel. Finally it replaces, prepends or patches the stored bars
 * and reports what changed in a DayIntakeResult for the caller's redraw. setDayChartStock must run
 * before any intake, because isSet() gates every stock match.
 */
#include "charts/DailyData.h"

#include "charts/PayloadReader.h"
#include "foundation/FixedField.h"

#include "foundation/CodePage.h"

#include <QByteArrayView>
#include <QDate>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// A payload taken: the chart redraws.
DayIntakeResult redrawn(DayIntakeResult r)
{
    // Both flags are set together. Callers start from a default result and only call this once the
    // data has actually been changed.
    r.accepted = true;
    r.redraw = true;
    return r;
}

using chartwire::headFields;
using chartwire::parseDouble;
using chartwire::parseInt;
using chartwire::Reader;
using chartwire::sane;
using chartwire::splitView;
using chartwire::toI32;
using chartwire::toU32;

// N is taken from the destination array's own size, so a text field can never be written past its
// declared length.
template <std::size_t N>
void copyText(char (&dst)[N], QByteArrayView src)
{
    market::copyField(dst, N, src.data(), std::size_t(src.size()));
}

// Divisor that turns an integer wire price into a real price. Decimals are clamped to 0..10, so 2
// gives 100 and 15 gives 1e10.
double scaleOf(int decimals)
{
    return std::pow(10.0, std::clamp(decimals, 0, 10));
}

bool sameStockKey(const DayChartData& data, QByteArrayView incoming, const DayIntakeContext& ctx)
{
    if (!data.stock.isSet())
        return false;
    // The incoming key goes through the old futures-key conversion first, so a pre-1.18 key such
    // as "7000A" can still match a stored "A001". An empty result never matches.
    const QByteArray key = incomingFuturesKey(QByteArray(incoming.data(), incoming.size()), ctx.chinaMode, ctx.serverVersion);
    return !key.isEmpty() && key == data.stock.keyBytes();
}

bool sameStockCode(const DayChartData& data, QByteArrayView incoming, const DayIntakeContext& ctx)
{
    if (!data.stock.isSet())
        return false;
    // Unlike sameStockKey, this trims whitespace before converting and compares with the exchange
    // code rather than the directory key.
    const QByteArray code = incomingFuturesKey(QByteArray(incoming.data(), incoming.size()).trimmed(), ctx.chinaMode,
                                               ctx.serverVersion);
    return !code.isEmpty() && code == data.stock.codeBytes();
}

// A kind field that does not parse as an integer never matches, even when the stored kind is 0.
bool sameKind(const DayChartData& data, QByteArrayView text)
{
    bool ok = false;
    const qint64 kind = parseInt(text, &ok);
    return ok && kind == data.stock.kind();
}

void finishBar(DayBar& bar, const DayChartStock& stock, bool chinaMode, bool gapGiven = false)
{
    // Recomputes the gap from close - decision unless the lettered 'D' item already gave it
    // directly.
    if (!gapGiven)
        bar.decisionGap = bar.close - bar.decision;
    setDayDateLabel(bar, stock, chinaMode);
}

void shiftLeft(std::vector<DayBar>& bars)
{
    chartwire::shiftBarsLeft(bars);
}

// ---- lettered bars -------------------------------------------------------------------

// One bar of the lettered list: "N<close>,O<x>,...". Relative letters before N are
// skipped, as are unknown letters and malformed numbers.
DayBar letteredBar(std::int32_t date, QByteArrayView list, int decimals, bool* gapGiven)
{
    *gapGiven = false;
    // Fields that no letter sets keep DayBar's defaults.
    DayBar bar;
    bar.date = date;
    const double scale = scaleOf(decimals);
    bool haveN = false;
    double n = 0;
    // Items are taken in order, and a later duplicate letter overwrites an earlier one. Example
    // with decimals 2: "N12345,O45,D100" gives close 123.45, open (12345-45)/100 = 123.00,
    // decision 122.45 and gap 1.00.
    for (QByteArrayView item : splitView(list, ',')) {
        if (item.isEmpty())
            continue;
        const char letter = item[0];
        const QByteArrayView rest = item.sliced(1);
        bool ok = false;
        switch (letter) {
        case 'N': {
            const qint64 v = parseInt(rest, &ok);
            if (ok) {
                n = double(v);
                haveN = true;
                bar.close = sane(n / scale);
            }
            break;
        }
        case 'O': case 'H': case 'L': case 'D': case 'A': case 'B': case 'E': case 'F': case 'G': case 'T': {
            if (!haveN)
                break;
            // The relative letters are offsets below N, so each value is (N - x) / scale.
            const double x = double(parseInt(rest, &ok));
            if (!ok)
                break;
            const double value = sane((n - x) / scale);
            switch (letter) {
            case 'O': bar.open = value; break;
            case 'H': bar.high = value; break;
            case 'L': bar.low = value; break;
            case 'D':
                bar.decision = value;
                // The gap is x / scale taken straight from the offset. That equals close -
                // decision without a second subtraction.
                bar.decisionGap = sane(x / scale);
                *gapGiven = true;
                break;
            case 'A': bar.navigation = value; break;
            case 'B': bar.direction = value; break;
            case 'E': bar.storageEnergy = value; break;
            case 'F': bar.storageAverage = value; break;
            case 'G': bar.storageTrend = value; break;
            case 'T': bar.tradedPrice = value; break;
            default: break;
            }
            break;
        }
        case 'P': {
            const double v = parseDouble(rest, &ok);
            if (ok)
                bar.energyPercent = v;
            break;
        }
        case 'S':
            copyText(bar.signalText, rest);
            break;
        case 'V': case 'W': case 'X': case 'Y': case 'Z': {
            const qint64 v = parseInt(rest, &ok);
            if (!ok)
                break;
            switch (letter) {
            case 'V': bar.volume = toU32(v); break;
            case 'W': bar.retail = toI32(v); break;
            case 'X': bar.middle = toI32(v); break;
            case 'Y': bar.large = toI32(v); break;
            default: bar.mainForce = toI32(v); break;
            }
            break;
        }
        default:
            break;   // a letter without a meaning
        }
    }
    return bar;
}

// Prepends `older` (oldest first) when its first date is before the first stored bar.
// Bars not earlier than the stored first one are left out, as is anything beyond
// kMaxDayBars (the oldest go).
DayIntakeResult prependOlder(DayChartData& data, std::vector<DayBar>& older)
{
    DayIntakeResult r;
    // Nothing is done when there are no stored bars, no incoming bars, or the incoming run does
    // not begin before the stored first date.
    if (data.bars.empty() || older.empty() || older.front().date >= data.bars.front().date)
        return r;
    const std::int32_t firstStored = data.bars.front().date;
    std::size_t keep = 0;
    // Keeps only the leading run that is earlier than the stored first bar. The first bar dated at
    // or after it ends the run, together with everything after it.
    while (keep < older.size() && older[keep].date < firstStored)
        ++keep;
    older.resize(keep);
    // Room left under kMaxDayBars. Example: with 99,998 bars stored and 5 older bars, room is 2,
    // so the 3 oldest incoming bars are dropped.
    const std::size_t room = data.bars.size() >= std::size_t(kMaxDayBars) ? 0 : std::size_t(kMaxDayBars) - data.bars.size();
    if (older.size() > room)
        older.erase(older.begin(), older.begin() + std::ptrdiff_t(older.size() - room));
    if (older.empty())
        return r;
    data.bars.insert(data.bars.begin(), older.begin(), older.end());
    r = redrawn(r);
    // Reported so the caller can move its view with adjustAfterPrepend.
    r.prepended = int(older.size());
    return r;
}

void replaceAll(DayChartData& data, std::vector<DayBar>&& bars)
{
    // Keeps the newest kMaxDayBars by dropping from the front. The bars arrive oldest first.
    if (bars.size() > std::size_t(kMaxDayBars))
        bars.erase(bars.begin(), bars.begin() + std::ptrdiff_t(bars.size() - std::size_t(kMaxDayBars)));
    data.bars = std::move(bars);
    // A new full history invalidates the back-test figures.
    data.profitAmount = 0;
    data.profitRate = 0;
}

}  // namespace

// ---- stock -------------------------------------------------------------------------------

QByteArray DayChartStock::keyBytes() const { return fixedField(key); }
QByteArray DayChartStock::codeBytes() const { return fixedField(entry.code); }
QByteArray DayChartStock::nameBytes() const { return fixedField(entry.name); }

QByteArray priceFormatFor(int decimals)
{
    // Example: decimals 3 gives "%.3f". Out-of-range values are clamped the same way as in
    // scaleOf.
    return "%." + QByteArray::number(std::clamp(decimals, 0, 10)) + 'f';
}

bool setDayChartDecimals(DayChartStock& stock, int decimals)
{
    // Rejects out-of-range values instead of clamping them, so callers can fall back to a default.
    if (decimals < 0 || decimals > 10)
        return false;
    stock.decimals = decimals;
    stock.priceFormat = priceFormatFor(decimals);
    return true;
}

void setDayChartStock(DayChartStock& stock, const STOCK_NAME& entry, bool chinaMode)
{
    // Resets to defaults first, so flags and decimals from the previous stock cannot survive into
    // the new one.
    stock = DayChartStock();
    stock.entry = entry;
    // The copy is ours: its fields end in a terminator whatever the source held.
    stock.entry.key[sizeof stock.entry.key - 1] = '\0';
    stock.entry.code[sizeof stock.entry.code - 1] = '\0';
    stock.entry.name[sizeof stock.entry.name - 1] = '\0';
    market::copyField(stock.key, sizeof stock.key, entry.key, sizeof entry.key);
    market::copyField(stock.name, sizeof stock.name, entry.name, sizeof entry.name);
    // Entry decimals outside 0..10 fall back to 2.
    if (!setDayChartDecimals(stock, entry.decimals))
        setDayChartDecimals(stock, 2);
    // In China mode all Taiwan code flags stay false.
    if (chinaMode)
        return;
    const QByteArray code = stock.codeBytes();
    const char c0 = code.isEmpty() ? '\0' : code[0];
    const char c1 = code.size() > 1 ? code[1] : '\0';
    stock.futuresCode = c0 == 'A';
    stock.numericCode = !code.isEmpty() && c0 < 'A';
    stock.etfLike = c0 == '0' && c1 != '0';
    if (stock.futuresCode) {
        // The Big5 word for bond, found at a character boundary of the name.
        const QByteArray name = stock.nameBytes();
        // Scans the name one character at a time under a double-byte code page.
        for (qsizetype i = 0; i + 1 < name.size(); ++i) {
            if (!(uchar(name[i]) & 0x80))
                continue;
            if (uchar(name[i]) == 0xB6 && uchar(name[i + 1]) == 0xC5) {
                stock.bondFutures = true;
                break;
            }
            // Skips the trail byte of a two-byte character, so a trail byte is never read as the
            // start of a match.
            ++i;
        }
    }
}

// ---- date label --------------------------------------------------------------------------

QByteArray dayDateLabel(std::int32_t date, const DayChartStock& stock, bool chinaMode)
{
    // The output is bytes in the mode's code page, matching the other text stored in DayBar.
    auto encode = [chinaMode](const QString& text) {
        return chinaMode ? CodePage::encodeGb(text) : CodePage::encodeBig5(text);
    };
    // Dates up to kPredictionDateMax are not calendar days. They mark the today/tomorrow
    // prediction slot.
    if (date <= DayBar::kPredictionDateMax)
        return encode(QStringLiteral(u"今日/明日 "));

    // The date is in seconds since 1970-01-01 UTC. Example: 1,700,000,000 / 86400 = day 19675
    // after the epoch.
    const qint64 day = qint64(date) / 86400;   // date > 0 here
    const QDate d = QDate::fromJulianDay(QDate(1970, 1, 1).toJulianDay() + day);
    static const char16_t kWeekdays[] = u"日一二三四五六";
    // QDate numbers Monday as 1 through Sunday as 7. The % 7 maps Sunday to index 0, the first
    // character of the table.
    const QString weekday{QChar(kWeekdays[d.dayOfWeek() % 7])};
    char ymd[32];
    // The zero-padded, fixed-width date makes labels compare bytewise in date order, which
    // intakeTodayTomorrow relies on.
    std::snprintf(ymd, sizeof ymd, "%04d/%02d/%02d(", d.year(), d.month(), d.day());
    QByteArray label = QByteArray(ymd) + encode(weekday) + ')';

    bool settlement = false;
    if (!chinaMode && stock.futuresCode) {
        // Bond futures settle only in months divisible by 3. Other futures codes are checked in
        // every month.
        if (stock.bondFutures)
            settlement = (d.month() % 3 == 0) && market::isThirdWednesday(d, true);
        else
            settlement = market::isThirdWednesday(d, false);
        if (settlement)
            label += encode(QStringLiteral(u"結算"));
    } else if (chinaMode && (stock.kind() == 3 || stock.kind() == 4)) {
        // In China mode only kinds 3 and 4 get a settlement suffix.
        settlement = market::isThirdFriday(d);
        if (settlement)
            label += encode(QStringLiteral(u"结算"));
    }
    return label;
}

void setDayDateLabel(DayBar& bar, const DayChartStock& stock, bool chinaMode)
{
    const QByteArray label = dayDateLabel(bar.date, stock, chinaMode);
    market::copyField(bar.dateText, sizeof bar.dateText, label.constData(), std::size_t(label.size()));
}

// ---- incoming keys -------------------------------------------------------------------

QByteArray incomingFuturesKey(const QByteArray& key, bool chinaMode, double serverVersion)
{
    // The conversion applies only outside China mode and only to server versions below 1.18. A NaN
    // version also leaves the key unchanged.
    if (chinaMode || !(serverVersion < 1.18))
        return key;
    QByteArray k = key.toUpper();
    // A five-character key with a trailing space is treated as the four-character form, so "7000 "
    // behaves like "7000".
    if (k.size() == 5 && k.endsWith(' '))
        k.chop(1);
    if (k.size() < 4 || k.size() > 5 || !k.startsWith("700"))
        return key;
    const char digit = k[3];
    if (digit < '0' || digit > '3')
        return key;
    int suffix = 0;
    if (k.size() == 5) {
        if (k[4] == 'A')
            suffix = 1;
        else if (k[4] == 'B')
            suffix = 2;
        else
            return key;
    }
    // Three codes per digit. Example: "7003B" gives digit 3 and suffix 2, so 3*3+2 = 11 and the
    // result is "A011". "7001A" gives 4, which is "A004".
    const int n = (digit - '0') * 3 + suffix;
    char out[8];
    std::snprintf(out, sizeof out, "A%03d", n);
    return QByteArray(out);
}

// ---- intake --------------------------------------------------------------------------

void recomputeDecisionGaps(std::span<DayBar> bars)
{
    // Used after a bulk change of close or decision values, since every intake path sets the gap
    // bar by bar.
    for (DayBar& b : bars)
        b.decisionGap = b.close - b.decision;
}

DayIntakeResult intakeFullHistory(DayChartData& data, QByteArrayView payload, const DayIntakeContext& ctx)
{
    DayIntakeResult r;
    Reader in(payload);
    QByteArrayView key, dec;
    // The key must match before anything is read further, so a payload for another stock leaves
    // the data untouched.
    if (!in.field(';', &key) || !in.field(';', &dec) || !sameStockKey(data, key, ctx))
        return r;
    std::uint16_t count = 0;
    if (!in.raw(&count))
        return r;

    // Refreshes the stock from the directory before the decimals are applied. setDayChartStock
    // resets decimals to the entry's own, so the reverse order would lose the payload's value.
    if (ctx.store) {
        const QByteArray k = data.stock.keyBytes();
        if (const STOCK_NAME* e = ctx.store->findExactKey(k.constData()))
            setDayChartStock(data.stock, *e, ctx.chinaMode);
    }
    bool decOk = false;
    const qint64 decimals = parseInt(dec, &decOk);
    if (decOk && decimals >= 0 && decimals <= 10)
        setDayChartDecimals(data.stock, int(decimals));

    // A bar is at least 40 bytes and four terminators.
    constexpr int kMinBar = 44;
    // Example: an announced count of 1000 with only 440 bytes left reads at most 10 bars.
    const int bars = std::min<int>(count, in.left() / kMinBar);
    std::vector<DayBar> out;
    out.reserve(std::size_t(bars));
    for (int i = 0; i < bars; ++i) {
        DayBar b;
        std::uint32_t volume = 0;
        // A truncated record ends the loop, and the bars already read are still stored.
        if (!in.raw(&b.date) || !in.f64(&b.open) || !in.f64(&b.high) || !in.f64(&b.low) || !in.f64(&b.close) || !in.raw(&volume))
            break;
        b.volume = volume;
        QByteArrayView traded, decision, navigation, signal;
        if (!in.field(';', &traded) || !in.field(';', &decision) || !in.field(';', &navigation) || !in.field(';', &signal))
            break;
        // Unparsable text fields are stored as whatever parseDouble returns. They do not reject
        // the bar.
        b.tradedPrice = parseDouble(traded, nullptr);
        b.decision = parseDouble(decision, nullptr);
        b.navigation = parseDouble(navigation, nullptr);
        copyText(b.signalText, signal);
        finishBar(b, data.stock, ctx.chinaMode);
        out.push_back(b);
    }
    // Runs even when zero bars were read, which leaves the chart empty.
    replaceAll(data, std::move(out));
    r = redrawn(r);
    r.resetView = true;
    return r;
}

DayIntakeResult intakeLetteredHistory(DayChartData& data, QByteArrayView payload, const DayIntakeContext& ctx)
{
    DayIntakeResult r;
    if (payload.isEmpty())
        return r;
    // The subtype byte selects the action: 10 replaces, 11 prepends, 12 updates the last two bars.
    const int sub = uchar(payload[0]);
    if (sub != 10 && sub != 11 && sub != 12)
        return r;
    Reader in(payload.sliced(1));
    const QList<QByteArrayView> f = headFields(in);
    // The head fields are kind, code, decimals and count. All four must be present and the kind
    // and code must match.
    if (f.size() < 4 || !sameKind(data, f[0]) || !sameStockCode(data, f[1], ctx))
        return r;
    bool ok = false;
    const qint64 decimals = parseInt(f[2], &ok);
    if (!ok || decimals < 0 || decimals > 10)
        return r;
    const qint64 announced = parseInt(f[3], &ok);
    if (!ok || announced < 0)
        return r;
    // A bar is at least a date and a terminator.
    const int count = int(std::min<qint64>(announced, in.left() / 5));

    std::vector<DayBar> bars;
    bars.reserve(std::size_t(std::min(count, sub == 12 ? 2 : count)));
    for (int i = 0; i < count; ++i) {
        std::int32_t date = 0;
        QByteArrayView list;
        if (!in.raw(&date) || !in.field(';', &list))
            break;
        bool gapGiven = false;
        DayBar b = letteredBar(date, list, int(decimals), &gapGiven);
        finishBar(b, data.stock, ctx.chinaMode, gapGiven);
        bars.push_back(b);
        // Subtype 12 stops after two bars, so any further bars in the payload are not read.
        if (sub == 12 && bars.size() >= 2)
            break;   // only the last two bars are written
    }

    if (sub == 10) {
        // Only the replacing subtype adopts the payload's decimals. Subtypes 11 and 12 use them
        // only to scale prices.
        setDayChartDecimals(data.stock, int(decimals));
        replaceAll(data, std::move(bars));
        r = redrawn(r);
        r.resetView = true;
        return r;
    }
    if (sub == 11)
        return prependOlder(data, bars);

    // 12: today and tomorrow at count - 2 and count - 1; a later date opens a new day.
    const int n = data.count();
    if (n < 2 || bars.empty())
        return r;
    int shifts = 0;
    for (std::size_t j = 0; j < bars.size(); ++j) {
        const int idx = n - 2 + int(j);
        if (idx >= n)
            break;
        // A later date means a new trading day. The stored bars move left by one and the incoming
        // bar is written at n-2.
        if (bars[j].date > data.bars[std::size_t(idx)].date) {
            shiftLeft(data.bars);
            ++shifts;
            data.bars[std::size_t(n - 2)] = bars[j];
        } else {
            data.bars[std::size_t(idx)] = bars[j];
        }
    }
    r = redrawn(r);
    // More than one shift cannot be described by the single shifted flag, so the whole range is
    // reported as changed.
    r.changedFrom = shifts > 1 ? 0 : n - 2;
    r.shifted = shifts == 1;
    return r;
}

DayIntakeResult intakeColumnHistory(DayChartData& data, QByteArrayView payload, const DayIntakeContext& ctx)
{
    DayIntakeResult r;
    // Only subtype 1 is handled here. The subtype byte is skipped before the head fields are read.
    if (payload.isEmpty() || payload[0] != 1)
        return r;
    Reader in(payload.sliced(1));
    const QList<QByteArrayView> f = headFields(in);
    if (f.size() < 3 || !sameStockCode(data, f[1], ctx))
        return r;
    bool ok = false;
    const qint64 announced = parseInt(f[2], &ok);
    if (!ok || announced < 0)
        return r;
    // The count is clamped by the same 5-bytes-per-bar rule as the lettered history.
    const int count = int(std::min<qint64>(announced, in.left() / 5));

    std::vector<DayBar> bars;
    for (int i = 0; i < count; ++i) {
        std::int32_t date = 0;
        QByteArrayView list;
        if (!in.raw(&date) || !in.field(';', &list))
            break;
        const QList<QByteArrayView> v = splitView(list, ',');
        // A short row is skipped rather than ending the parse, so the rows after it can still be
        // stored.
        if (v.size() < 17)
            continue;   // stored only with all 17 values
        DayBar b;
        b.date = date;
        bool all = true;
        // Each helper parses one column and clears `all` on failure. One bad column discards the
        // whole row.
        auto num = [&](int k) {
            bool good = false;
            const double x = parseDouble(v[k], &good);
            all = all && good;
            return x;
        };
        auto whole = [&](int k) {
            bool good = false;
            const qint64 x = parseInt(v[k], &good);
            all = all && good;
            return x;
        };
        b.open = num(0);
        b.high = num(1);
        b.low = num(2);
        b.close = num(3);
        b.volume = toU32(whole(4));
        b.tradedPrice = num(5);
        b.decision = num(6);
        b.navigation = num(7);
        // An empty signal column also discards the row.
        if (v[8].isEmpty())
            all = false;
        else
            copyText(b.signalText, v[8]);
        b.retail = toI32(whole(9));
        b.middle = toI32(whole(10));
        b.large = toI32(whole(11));
        b.mainForce = toI32(whole(12));
        b.storageEnergy = num(13);
        b.storageAverage = num(14);
        b.storageTrend = num(15);
        b.energyPercent = num(16);
        if (!all)
            continue;
        finishBar(b, data.stock, ctx.chinaMode);
        bars.push_back(b);
    }
    // Column history only ever prepends older bars, with the same date and size limits as subtype
    // 11.
    return prependOlder(data, bars);
}

DayIntakeResult intakeBackTestRecord(DayChartData& data, QByteArrayView payload, const DayIntakeContext& ctx)
{
    DayIntakeResult r;
    if (payload.isEmpty() || payload[0] != 20)
        return r;
    // Only the text before the first ';' is read. Anything after it is ignored.
    QByteArrayView text = payload.sliced(1);
    if (const qsizetype semi = text.indexOf(';'); semi >= 0)
        text = text.first(semi);
    const QList<QByteArrayView> f = splitView(text, ',');
    if (f.size() < 3 || !sameKind(data, f[0]) || !sameStockCode(data, f[1], ctx))
        return r;
    bool any = false;
    // Items other than A<int> and B<int> are skipped. If either letter repeats, the last one wins.
    for (qsizetype i = 2; i < f.size(); ++i) {
        const QByteArrayView item = f[i].trimmed();
        if (item.size() < 2 || (item[0] != 'A' && item[0] != 'B'))
            continue;
        bool ok = false;
        const qint64 v = parseInt(item.sliced(1), &ok);
        if (!ok)
            continue;
        (item[0] == 'A' ? data.profitAmount : data.profitRate) = toI32(v);
        any = true;
    }
    if (any) {
        r = redrawn(r);
        r.recentre = true;
        r.saveFile = true;
        // Setting changedFrom to the bar count means no bar record changed, only the back-test
        // figures.
        r.changedFrom = data.count();
    }
    return r;
}

DayIntakeResult intakeKind10(DayChartData& data, QByteArrayView payload, const DayIntakeContext& ctx)
{
    if (payload.isEmpty())
        return {};
    // The first byte is passed on with the payload. Each handler checks it again and skips it
    // itself.
    switch (uchar(payload[0])) {
    case 1: return intakeColumnHistory(data, payload, ctx);
    case 10: case 11: case 12: return intakeLetteredHistory(data, payload, ctx);
    case 20: return intakeBackTestRecord(data, payload, ctx);
    default: return {};
    }
}

DayIntakeResult intakeTodayTomorrow(DayChartData& data, QByteArrayView payload, const DayIntakeContext& ctx)
{
    DayIntakeResult r;
    Reader in(payload);
    QByteArrayView key;
    // Needs at least the today and tomorrow slots, so fewer than 2 stored bars rejects the
    // payload.
    if (!in.field(';', &key) || !sameStockKey(data, key, ctx) || data.count() < 2)
        return r;
    const bool longForm = in.left() >= 218;
    // The record size is the sum of the reads below: a 4-byte date, four i32 values, ten f64
    // values and an 8-byte signal make 108, and the long form adds a 4-byte volume for 112.
    const int recordBytes = longForm ? 112 : 108;

    struct Record {
        std::int32_t date = 0;
        DayBar values;
    };
    Record rec[2];
    int got = 0;
    // The reads below are unchecked because the loop only runs while a whole record remains.
    for (; got < 2 && in.left() >= recordBytes; ++got) {
        Record& x = rec[got];
        DayBar& b = x.values;
        in.raw(&x.date);
        in.raw(&b.retail);
        in.raw(&b.middle);
        in.raw(&b.large);
        in.raw(&b.mainForce);
        in.f64(&b.open);
        in.f64(&b.high);
        in.f64(&b.low);
        in.f64(&b.close);
        in.f64(&b.tradedPrice);
        in.f64(&b.decision);
        in.f64(&b.navigation);
        in.f64(&b.storageEnergy);
        in.f64(&b.storageAverage);
        in.f64(&b.storageTrend);
        // The signal is a fixed 8-byte field. copyText shortens it to the stored size and adds a
        // terminator.
        copyText(b.signalText, QByteArrayView(in.here(), 8));
        in.skip(8);
        if (longForm)
            in.raw(&b.volume);
    }
    if (got == 0)
        return r;

    int n = data.count();
    // Only the first record's date is labelled. Tomorrow's slot keeps the label it already had.
    const QByteArray label = dayDateLabel(rec[0].date, data.stock, ctx.chinaMode);
    const QByteArray stored = fixedField(data.bars[std::size_t(n - 2)].dateText);
    // A new day needs a label that sorts after the stored one, and more than two bars so that a
    // real day survives the shift.
    const bool newDay = label > stored && n > 2;
    if (newDay) {
        // A new trading day: the oldest bar goes, the old prediction bar becomes today.
        shiftLeft(data.bars);
        // The new day takes its own date, so later updates and the file see a real day.
        data.bars[std::size_t(n - 2)].date = rec[0].date;
    }
    // Today's label is rewritten on every update, whether or not a new day opened.
    market::copyField(data.bars[std::size_t(n - 2)].dateText, sizeof(DayBar::dateText), label.constData(), std::size_t(label.size()));
    // Fields are copied one by one so each stored bar keeps its own date. Volume is copied only
    // when the long form carried it.
    for (int j = 0; j < got; ++j) {
        DayBar& dst = data.bars[std::size_t(n - 2 + j)];
        const DayBar& src = rec[j].values;
        dst.retail = src.retail;
        dst.middle = src.middle;
        dst.large = src.large;
        dst.mainForce = src.mainForce;
        dst.open = src.open;
        dst.high = src.high;
        dst.low = src.low;
        dst.close = src.close;
        dst.tradedPrice = src.tradedPrice;
        dst.decision = src.decision;
        dst.navigation = src.navigation;
        dst.storageEnergy = src.storageEnergy;
        dst.storageAverage = src.storageAverage;
        dst.storageTrend = src.storageTrend;
        std::memcpy(dst.signalText, src.signalText, sizeof dst.signalText);
        if (longForm)
            dst.volume = src.volume;
        // The gap is recomputed here because the payload carries no gap.
        dst.decisionGap = dst.close - dst.decision;
    }
    r = redrawn(r);
    r.changedFrom = n - 2;
    r.shifted = newDay;
    return r;
}

DayIntakeResult intakeBackTestText(DayChartData& data, QByteArrayView payload, const DayIntakeContext& ctx)
{
    DayIntakeResult r;
    Reader in(payload);
    QByteArrayView text;
    if (!in.field(';', &text))
        return r;
    // The text is key, amount and rate. Both numbers must parse or nothing changes.
    const QList<QByteArrayView> f = splitView(text, ',');
    if (f.size() < 3 || !sameStockKey(data, f[0], ctx))
        return r;
    bool okA = false, okR = false;
    const qint64 amount = parseInt(f[1], &okA);
    const qint64 rate = parseInt(f[2], &okR);
    if (!okA || !okR)
        return r;
    data.profitAmount = toI32(amount);
    data.profitRate = toI32(rate);
    r = redrawn(r);
    r.recentre = true;
    r.saveFile = true;
    // The bar count as changedFrom reports that no bar changed, as in intakeBackTestRecord.
    r.changedFrom = data.count();
    return r;
}

DayIntakeResult intakeIndicators(DayChartData& data, QByteArrayView payload, const DayIntakeContext& ctx)
{
    DayIntakeResult r;
    Reader in(payload);
    QByteArrayView key;
    if (!in.field(';', &key) || !sameStockKey(data, key, ctx))
        return r;
    QByteArrayView line;
    // The i-th ';' field updates bar i, starting from the oldest. When fields run out the
    // remaining bars are left alone, and fields beyond the stored bar count are not read.
    for (std::size_t i = 0; i < data.bars.size() && in.field(';', &line); ++i) {
        DayBar& b = data.bars[i];
        const QList<QByteArrayView> v = splitView(line, ',');
        // Up to 8 values per bar. The first four are integer flows and the last four are doubles.
        for (qsizetype k = 0; k < v.size() && k < 8; ++k) {
            // An empty or blank value keeps the stored figure, so a server can update only some
            // columns.
            if (v[k].trimmed().isEmpty())
                continue;   // left unchanged
            bool ok = false;
            if (k < 4) {
                const qint64 x = parseInt(v[k], &ok);
                if (!ok)
                    continue;
                std::int32_t* target[] = {&b.retail, &b.middle, &b.large, &b.mainForce};
                *target[k] = toI32(x);
            } else {
                const double x = parseDouble(v[k], &ok);
                if (!ok)
                    continue;
                double* target[] = {&b.storageEnergy, &b.storageAverage, &b.storageTrend, &b.energyPercent};
                *target[k - 4] = x;
            }
        }
    }
    // The payload is accepted but no redraw is requested. The caller decides when to show the new
    // values.
    r.accepted = true;
    return r;
}

void adjustAfterPrepend(int added, int& first, int& cursorFromEnd, int count)
{
    // With no bars, both view positions reset to 0.
    if (count <= 0) {
        first = 0;
        cursorFromEnd = 0;
        return;
    }
    // Example: count 130 and cursorFromEnd 1 gives 2. A cursor of 200 is clamped to 130.
    cursorFromEnd = std::clamp(cursorFromEnd, std::min(2, count), count);
    const bool wasZero = first == 0;
    long long f = (long long)first + std::max(0, added);
    // When the view was at the very start, it shows 5 of the new bars. Example: first 0 with 30
    // added gives 25, while first 10 with 30 added gives 40.
    if (wasZero)
        f -= 5;
    first = int(std::clamp<long long>(f, 0, count - 1));
}

QByteArray olderHistoryRequestText(const DayChartData& data)
{
    if (!data.stock.isSet() || data.bars.empty())
        return {};
    // The front bar is the oldest, so its date asks for history before it. The response is handled
    // by subtype 11 or by the column history.
    return QByteArray::number(data.stock.kind()) + ',' + data.stock.codeBytes() + ',' + QByteArray::number(data.bars.front().date);
}
