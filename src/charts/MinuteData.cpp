/*
 * Takes the server's minute payloads into a MinuteChartData and reads and writes the minute data
 * file. Each intake first passes readHead, which checks the key and, from protocol 1.19 on, the
 * period. Counts are then clamped to the bytes left before any record is read. A history replaces
 * every bar and asks for a view reset; an update rewrites the last two or three bars and may roll
 * them; a strength block fills text and inventory fields from bar 0. The MinuteIntakeResult tells
 * the chart whether to redraw, reset or save, and the first bar whose derived data must be
 * rebuilt.
 */
#include "charts/MinuteData.h"

#include "charts/DayDataFile.h"
#include "charts/PayloadReader.h"
#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using chartwire::parseDouble;
using chartwire::parseInt;
using chartwire::Reader;
using chartwire::splitView;

namespace {


// Base result of an accepted payload: taken and redrawn; the intakes add resetView, saveFile or
// changedFrom to it.
MinuteIntakeResult redrawn()
{
    MinuteIntakeResult r;
    r.accepted = true;
    r.redraw = true;
    return r;
}

// Reads "key;[period;]" and checks both against the chart.
bool readHead(Reader& in, const MinuteChartData& data, const MinuteIntakeContext& ctx)
{
    QByteArrayView key;
    // An unset stock rejects every payload, so nothing is parsed before a stock is chosen.
    if (!data.stock.isSet() || !in.field(';', &key))
        return false;
    // The wire key is converted with the mode and server version before the comparison, so an
    // empty conversion also rejects the payload.
    const QByteArray k = incomingFuturesKey(QByteArray(key.data(), key.size()), ctx.chinaMode, ctx.serverVersion);
    if (k.isEmpty() || k != data.stock.keyBytes())
        return false;
    if (ctx.serverVersion >= kMinutePeriodVersion) {
        QByteArrayView period;
        bool ok = false;
        // A period that is not a number fails through !ok even when its parsed value happens to
        // equal the chart's period.
        if (!in.field(';', &period) || parseInt(period, &ok) != data.period || !ok)
            return false;
    }
    return true;
}

// Spot goods: the large group is folded into the main force.
void foldLarge(MinuteBar& b, bool spotGoods)
{
    if (!spotGoods)
        return;
    // The sum is formed in 64 bits before toI32 brings it back to 32 bits; the large group is then
    // zeroed so its amount is counted only once.
    b.flows[MinuteBar::MainForce] = chartwire::toI32(qint64(b.flows[MinuteBar::MainForce]) + b.flows[MinuteBar::Large]);
    b.holdings[MinuteBar::MainForce] = chartwire::toI32(qint64(b.holdings[MinuteBar::MainForce]) + b.holdings[MinuteBar::Large]);
    b.flows[MinuteBar::Large] = 0;
    b.holdings[MinuteBar::Large] = 0;
}

void setLabel(MinuteBar& b, const QByteArray& label)
{
    market::copyField(b.timeText, sizeof b.timeText, label.constData(), std::size_t(label.size()));
}

void shiftLeft(std::vector<MinuteBar>& bars)
{
    chartwire::shiftBarsLeft(bars);
}

// One update record: its raw time and the values for a bar. The label is built later, because the
// bar it lands on depends on the roll.
struct UpdateRecord {
    std::int32_t time = 0;
    MinuteBar values;
};

// Writes a record's values (not its label) into a bar.
void writeValues(MinuteBar& dst, const MinuteBar& src)
{
    // The label and the sensor mark are not part of a wire record, so they are saved before the
    // whole-bar copy and put back after it; the gap is derived again from the new close and
    // decision.
    const char mark = dst.mark;
    char label[sizeof dst.timeText];
    std::memcpy(label, dst.timeText, sizeof label);
    dst = src;
    std::memcpy(dst.timeText, label, sizeof label);
    dst.mark = mark;
    dst.decisionGap = dst.close - dst.decision;
}

}  // namespace

QByteArray minutePredictionLabel(bool chinaMode)
{
    return chinaMode ? CodePage::encodeGb(QStringLiteral(u"  ----预测----  ")) : CodePage::encodeBig5(QStringLiteral(u"  ----預測----  "));
}

QByteArray minuteTimeLabel(std::int32_t time, bool chinaMode)
{
    // Time -1 marks the prediction bar and gets the fixed prediction label instead of a date.
    if (time == -1)
        return minutePredictionLabel(chinaMode);
    const qint64 t = qint64(time);
    qint64 day = t / 86400;
    qint64 sec = t % 86400;
    // C++ division truncates toward zero, so a negative time is moved to the previous day with a
    // positive second-of-day: time -60 gives day 0 and sec -60, which becomes day -1 and sec
    // 86340, labelled 1969/12/31 23:59.
    if (sec < 0) {
        sec += 86400;
        --day;
    }
    const QDate d = QDate::fromJulianDay(QDate(1970, 1, 1).toJulianDay() + day);
    char buf[40];
    // Example: time 90061 gives day 1 and sec 3661, so the label is "1970/01/02 01:01".
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d", d.year(), d.month(), d.day(), int(sec / 3600), int(sec / 60 % 60));
    return QByteArray(buf);
}

void recomputeMinuteGaps(std::span<MinuteBar> bars)
{
    for (MinuteBar& b : bars)
        b.decisionGap = b.close - b.decision;
}

MinuteIntakeResult intakeMinuteHistory(MinuteChartData& data, QByteArrayView payload, const MinuteIntakeContext& ctx)
{
    Reader in(payload);
    QByteArrayView dec;
    // The decimals field comes before the binary count, so it is read as text first and applied
    // only after the store lookup.
    if (!readHead(in, data, ctx) || !in.field(';', &dec))
        return {};
    std::uint16_t count = 0;
    if (!in.raw(&count))
        return {};
    // With a store, the stock entry is refreshed from the exact key match; no match leaves the
    // stock as it was.
    if (ctx.store) {
        const QByteArray k = data.stock.keyBytes();
        if (const STOCK_NAME* e = ctx.store->findExactKey(k.constData()))
            setDayChartStock(data.stock, *e, ctx.chinaMode);
    }
    bool decOk = false;
    const qint64 decimals = parseInt(dec, &decOk);
    // A non-numeric decimals field, or one outside 0..10, keeps the decimals the stock already
    // had.
    if (decOk && decimals >= 0 && decimals <= 10)
        setDayChartDecimals(data.stock, int(decimals));

    // The count is checked against the bytes before any bar is read.
    const int bars = std::min<int>(count, in.left() / kMinuteHistoryBarMin);
    const bool spot = data.spotGoods();
    std::vector<MinuteBar> out;
    out.reserve(std::size_t(bars));
    for (int i = 0; i < bars; ++i) {
        MinuteBar b;
        std::int32_t time = 0;
        if (!in.raw(&time) || !in.f64(&b.open) || !in.f64(&b.high) || !in.f64(&b.low) || !in.f64(&b.close))
            break;
        // The && chain stops reading at the first failed field, so a truncated block of flows and
        // holdings ends the loop without reading past the data.
        bool whole = true;
        for (std::int32_t& v : b.flows)
            whole = whole && in.raw(&v);
        for (std::int32_t& v : b.holdings)
            whole = whole && in.raw(&v);
        QByteArrayView traded, decision, navigation, code;
        if (!whole || !in.field(';', &traded) || !in.field(';', &decision) || !in.field(';', &navigation) || !in.field(';', &code))
            break;
        market::copyField(b.priceText, traded);
        b.decision = parseDouble(decision, nullptr);
        b.navigation = parseDouble(navigation, nullptr);
        market::copyField(b.tradeCode, code);
        setLabel(b, minuteTimeLabel(time, ctx.chinaMode));
        // Folding comes before the gap and the push, so a stored spot-goods bar never carries a
        // large group.
        foldLarge(b, spot);
        b.decisionGap = b.close - b.decision;
        out.push_back(b);
    }
    // The bars are replaced even when no record parsed; the view reset then starts at 0.
    data.bars = std::move(out);
    MinuteIntakeResult r = redrawn();
    r.resetView = true;
    return r;
}

MinuteIntakeResult intakeMinuteUpdate(MinuteChartData& data, QByteArrayView payload, const MinuteIntakeContext& ctx)
{
    Reader in(payload);
    // The writes below reach bar n - 3, so fewer than three stored bars rejects the update.
    if (!readHead(in, data, ctx) || data.count() < 3)
        return {};
    const int wanted = payload.size() >= kMinuteThreeRecordPayload ? 3 : 2;
    // Only whole records are read: the count is checked against the bytes first.
    const int got = std::min(wanted, in.left() / kMinuteUpdateRecord);
    if (got <= 0)
        return {};
    // Decision and navigation arrive as integers scaled by 10^decimals: with 2 decimals, 1234
    // becomes 12.34.
    const double scale = std::pow(10.0, data.stock.decimals);
    const bool spot = data.spotGoods();
    UpdateRecord rec[3];
    for (int j = 0; j < got; ++j) {
        UpdateRecord& x = rec[j];
        MinuteBar& b = x.values;
        // The fields of a record add up to kMinuteUpdateRecord, so these unchecked reads stay
        // inside the bytes counted above.
        in.raw(&x.time);
        for (std::int32_t& v : b.flows)
            in.raw(&v);
        for (std::int32_t& v : b.holdings)
            in.raw(&v);
        in.f64(&b.open);
        in.f64(&b.high);
        in.f64(&b.low);
        in.f64(&b.close);
        double traded = 0;
        in.f64(&traded);
        char text[64];
        // The traded price arrives as a number and is turned into text with the stock's own price
        // format.
        std::snprintf(text, sizeof text, data.stock.priceFormat.constData(), traded);
        market::copyField(b.priceText, QByteArrayView(text));
        std::int32_t decision = 0, navigation = 0;
        in.raw(&decision);
        in.raw(&navigation);
        b.decision = decision / scale;
        b.navigation = navigation / scale;
        in.f64(&b.extra);
        in.f64(&b.storageTrend);
        in.f64(&b.storageDirection);
        QByteArrayView code, strength;
        in.bytes(8, &code);
        in.bytes(48, &strength);
        market::copyField(b.tradeCode, fixedFieldView(code));
        market::copyField(b.strengthText, fixedFieldView(strength));
        foldLarge(b, spot);
    }

    std::vector<MinuteBar>& bars = data.bars;
    const int n = data.count();
    // Roll: a label later than the one of bar n - 2 opens a new bar; the label goes there.
    bool rolled = false;
    auto roll = [&](const QByteArray& label) {
        // Labels compare as bytes. "YYYY/MM/DD hh:mm" sorts in time order, so only a strictly
        // later label rolls; the prediction label starts with spaces and so never compares later.
        if (label > fixedField(bars[std::size_t(n - 2)].timeText)) {
            shiftLeft(bars);
            rolled = true;
        }
        setLabel(bars[std::size_t(n - 2)], label);
    };
    auto labelOf = [&](int j) { return minuteTimeLabel(rec[j].time, ctx.chinaMode); };

    int from = n - 2;
    // Three records whose first matches bar n - 2: each record in turn may roll and then overwrite
    // bar n - 2, which ends up with the last record; bar n - 1 is left as it was.
    if (got == 3 && labelOf(0) == fixedField(bars[std::size_t(n - 2)].timeText)) {
        for (int j = 0; j < 3; ++j) {
            roll(labelOf(j));
            writeValues(bars[std::size_t(n - 2)], rec[j].values);
        }
    } else if (got == 3) {
        // Three records whose first does not match: the first rewrites bar n - 3 with its own
        // label, the second rolls into n - 2, and the third writes n - 1 while keeping that bar's
        // label.
        from = n - 3;
        setLabel(bars[std::size_t(n - 3)], labelOf(0));
        writeValues(bars[std::size_t(n - 3)], rec[0].values);
        roll(labelOf(1));
        writeValues(bars[std::size_t(n - 2)], rec[1].values);
        writeValues(bars[std::size_t(n - 1)], rec[2].values);
    } else {
        // Two records: the first rolls into n - 2, and the second writes the values of n - 1 under
        // that bar's current label.
        roll(labelOf(0));
        writeValues(bars[std::size_t(n - 2)], rec[0].values);
        if (got > 1)
            writeValues(bars[std::size_t(n - 1)], rec[1].values);
    }
    MinuteIntakeResult r = redrawn();
    // A roll moves every bar, so derived data must be rebuilt from bar 0; otherwise it is rebuilt
    // from the first bar written.
    r.changedFrom = rolled ? 0 : from;
    return r;
}

MinuteIntakeResult intakeMinuteStrength(MinuteChartData& data, QByteArrayView payload, const MinuteIntakeContext& ctx)
{
    Reader in(payload);
    if (!readHead(in, data, ctx))
        return {};
    std::uint16_t count = 0;
    QByteArrayView list;
    // A count above the stored bars rejects the whole block, so strength data never lands on bars
    // that do not exist.
    if (!in.raw(&count) || count > data.count() || !in.field(';', &list))
        return {};
    const QList<QByteArrayView> items = splitView(list, ',');
    // Items come in groups of four and a partial group is dropped: a count of 5 with 18 items
    // fills 4 bars.
    const int bars = std::min<int>(count, int(items.size() / 4));
    for (int i = 0; i < bars; ++i) {
        MinuteBar& b = data.bars[std::size_t(i)];
        const qsizetype k = qsizetype(i) * 4;
        market::copyField(b.strengthText, items[k]);
        bool ok = false;
        // The text is always copied, but a number that fails to parse keeps the bar's previous
        // value.
        double v = parseDouble(items[k + 1], &ok);
        if (ok)
            b.extra = v;
        v = parseDouble(items[k + 2], &ok);
        if (ok)
            b.storageTrend = v;
        v = parseDouble(items[k + 3], &ok);
        if (ok)
            b.storageDirection = v;
    }
    MinuteIntakeResult r = redrawn();
    r.saveFile = true;
    return r;
}

// ---- minute data file --------------------------------------------------------------

namespace minutedata {

QString minuteFilePath(const QString& workDir, int period, const QByteArray& key)
{
    const QString name = daydata::dayFileName(key);
    // A period outside 1..60 gives an empty path. Example: period 5 gives workDir/MIN5/<name>.
    if (name.isEmpty() || workDir.isEmpty() || period < 1 || period > 60)
        return {};
    return QDir(QDir(workDir).filePath(QStringLiteral("MIN%1").arg(period))).filePath(name);
}

QByteArray encodeMinuteFile(const MinuteChartData& data)
{
    // Twelve zeroed head bytes take the f64 version at 0 and the i32 decimals at 8; the bars
    // follow as raw MinuteBar memory.
    QByteArray out(kMinuteFileHeadBytes, '\0');
    const double version = kMinuteFileVersion;
    const std::int32_t decimals = data.stock.decimals;
    std::memcpy(out.data(), &version, 8);
    std::memcpy(out.data() + 8, &decimals, 4);
    out.append(reinterpret_cast<const char*>(data.bars.data()), qsizetype(data.bars.size() * sizeof(MinuteBar)));
    return out;
}

bool decodeMinuteFile(const QByteArray& bytes, MinuteChartData& data)
{
    const qint64 size = bytes.size();
    // The size is checked before any copy: the head must be present, the body a whole number of
    // MinuteBar records, and the total no larger than kMaxMinuteBars records.
    if (size < kMinuteFileHeadBytes || size > kMaxMinuteFileBytes || (size - kMinuteFileHeadBytes) % qint64(sizeof(MinuteBar)) != 0)
        return false;
    double version = 0;
    std::int32_t decimals = 0;
    std::memcpy(&version, bytes.constData(), 8);
    std::memcpy(&decimals, bytes.constData() + 8, 4);
    // The version must match exactly, as a double, and decimals must lie in 0..10; otherwise
    // `data` is left untouched.
    if (version != kMinuteFileVersion || decimals < 0 || decimals > 10)
        return false;
    const std::size_t n = std::size_t((size - kMinuteFileHeadBytes) / qint64(sizeof(MinuteBar)));
    std::vector<MinuteBar> bars(n);
    if (n)
        std::memcpy(static_cast<void*>(bars.data()), bytes.constData() + kMinuteFileHeadBytes, n * sizeof(MinuteBar));
    for (MinuteBar& b : bars) {
        // Each text field is terminated again, so a corrupt file cannot leave an unterminated
        // string in a bar.
        b.timeText[sizeof b.timeText - 1] = '\0';
        b.priceText[sizeof b.priceText - 1] = '\0';
        b.tradeCode[sizeof b.tradeCode - 1] = '\0';
        b.strengthText[sizeof b.strengthText - 1] = '\0';
        for (double* v : {&b.open, &b.high, &b.low, &b.close, &b.decision, &b.navigation, &b.extra, &b.storageTrend,
                          &b.storageDirection, &b.decisionGap, &b.sensorLevel})
            *v = chartwire::sane(*v);
        for (double& v : b.cache)
            v = chartwire::sane(v);
    }
    // `data` changes only here, after every check has passed.
    data.bars = std::move(bars);
    setDayChartDecimals(data.stock, decimals);
    return true;
}

bool saveMinuteFile(const QString& workDir, const MinuteChartData& data)
{
    const QString path = minuteFilePath(workDir, data.period, data.stock.keyBytes());
    if (path.isEmpty())
        return false;
    // The MIN<period> folder is passed along with the file path.
    return daydata::writeChartFile(QFileInfo(path).absolutePath(), path, encodeMinuteFile(data));
}

bool loadMinuteFile(const QString& workDir, MinuteChartData& data)
{
    const auto bytes = daydata::readChartFile(minuteFilePath(workDir, data.period, data.stock.keyBytes()), kMinuteFileHeadBytes,
                                              kMaxMinuteFileBytes);
    return bytes && decodeMinuteFile(*bytes, data);
}

}  // namespace minutedata
