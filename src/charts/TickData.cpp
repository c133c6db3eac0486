/*
 * Turns tick payloads into TickSeries, works out the symmetric price scale and grids from a
 * series, and reads and writes tick files. intakeTicks and intakeSmallTicks check the leading
 * fields and the key, then hand the rest to readBody, which resolves the stock, applies the quote
 * part and stores either a full tick list or one tick. For drawing, summarize feeds tickScale,
 * whose result feeds tickGrid. A tick file is an 8-byte version, a 16-byte down key in ".up" files
 * only, the raw QuoteRow and the raw TickPoint records; loadSmallFiles reads an ".up" file and
 * then the ".dn" file it names.
 */
#include "charts/TickData.h"

#include "charts/ChartFrame.h"
#include "charts/DayDataFile.h"
#include "charts/PayloadReader.h"
#include "foundation/FixedField.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstring>

using chartwire::parseDouble;
using chartwire::parseInt;
using chartwire::Reader;
using chartwire::splitView;

namespace {

// Quote-row columns of the quote part, in the order they come after the decimals.
constexpr int kQuoteOrder[] = {8, 7, 5, 6, 1, 4, 3, 11, 9, 12, 13, 14, 15, 16, 17, 18, 19,
                               20, 10, 21, 22, 23, 24, 25, 26, 27, 28, 29, 34, 35, 30, 31, 32, 33};

// Keeps 5 decimals (12.3456789 becomes 12.34568); NaN, infinity or an overflowing product become
// 0.
double round5(double v)
{
    const double r = std::round(v * 1e5) / 1e5;
    return std::isfinite(r) ? r : 0.0;
}

// One 20-byte wire tick: int32 time, f32 price, f32 average, int32 volume and 4 padding bytes;
// reserved and cache bytes stay zero. *t is written only when every read succeeds.
bool readTick(Reader& in, TickPoint* t)
{
    TickPoint p;
    std::int32_t pad = 0;
    if (!in.raw(&p.time) || !in.f32(&p.price) || !in.f32(&p.average) || !in.raw(&p.volume) || !in.raw(&pad))
        return false;
    p.price = round5(p.price);
    p.average = round5(p.average);
    *t = p;
    return true;
}

// The first field is the decimal count, taken only within 0..10. Field k maps to column
// kQuoteOrder[k - 1]; fields past the table and unparsable fields are skipped. Each changed value
// restarts its flash.
void applyQuote(TickSeries& s, QByteArrayView part)
{
    const QList<QByteArrayView> f = splitView(part, ',');
    if (f.isEmpty())
        return;
    bool ok = false;
    const qint64 dec = parseInt(f[0], &ok);
    if (ok && dec >= 0 && dec <= 10) {
        s.decimals = int(dec);
        s.quote.decimals = std::int32_t(dec);
    }
    for (qsizetype k = 1; k < f.size() && k <= qsizetype(std::size(kQuoteOrder)); ++k) {
        const double v = parseDouble(f[k], &ok);
        if (!ok)
            continue;
        const int column = kQuoteOrder[k - 1];
        if (s.quote.value(column) != v) {
            s.quote.setValue(column, v);
            s.quote.flash[column] = kQuoteFlashStart;
        }
    }
    const double last = s.quote.value(quotecol::Price);
    const double prev = s.quote.value(quotecol::PreviousClose);
    // Change is recomputed on every quote: last 10.5, previous close 10 gives 0.5; 0 when either
    // is not positive.
    s.quote.setValue(quotecol::Change, last > 0 && prev > 0 ? last - prev : 0.0);
}

// The parts after the key: quote, n, c and the ticks.
TickIntakeResult readBody(TickSeries& s, Reader& in, const QByteArray& key, const TickIntakeContext& ctx)
{
    // Every return before applyQuote leaves accepted false.
    TickIntakeResult r;
    QByteArrayView quote, nText, cText;
    if (!in.field(';', &quote) || !in.field(';', &nText) || !in.field(';', &cText))
        return r;   // ends before the tick part
    bool okN = false, okC = false;
    const qint64 n = parseInt(nText, &okN);
    const qint64 c = parseInt(cText, &okC);
    if (!okN || !okC)
        return r;

    // The stock: looked up by key; another stock than the one shown starts a clean row.
    STOCK_NAME entry{};
    // Preference: the directory entry, then the stock as set when the key matches, then an entry
    // holding only the key.
    const STOCK_NAME* found = ctx.store ? ctx.store->findExactKey(key.constData()) : nullptr;
    if (found)
        entry = *found;
    else if (s.isSet() && key == s.key())
        entry = s.quote.stock;   // not in the directory: the stock as it was set
    else
        market::copyField(entry.key, key);
    // Only a different key or kind goes through setStock and empties the ticks; the same stock
    // just refreshes its entry, so its slots survive.
    if (!s.isSet() || std::memcmp(s.quote.stock.key, entry.key, sizeof entry.key) != 0 || s.quote.stock.kind != entry.kind)
        s.setStock(entry);
    else
        s.quote.stock = entry;
    applyQuote(s, quote);
    r.accepted = true;

    // From here on, accepted stays true even when the ticks are rejected, since the quote is
    // already applied; saveFile stays false then.
    if (n > 1) {
        // A full list: the day's slot count, then c ticks from slot 0.
        if (n > kMaxTickSlots || c < 0 || c > n || qint64(in.left()) < c * kWireTickBytes)
            return r;
        std::vector<TickPoint> ticks{};
        ticks.resize(std::size_t(n));
        for (qint64 i = 0; i < c; ++i)
            readTick(in, &ticks[std::size_t(i)]);
        s.ticks = std::move(ticks);
        s.lastCount = int(c);
        s.loaded = true;
        r.fullList = true;
        r.newest = int(c) - 1;
    } else {
        // An update: the tick goes to slot c - 1; an index outside the slots is dropped.
        TickPoint t;
        // Before any full list the slot count is 0, so every update is dropped until one arrives.
        if (c < 1 || c > s.slotCount() || !readTick(in, &t))
            return r;
        s.ticks[std::size_t(c - 1)] = t;
        s.lastCount = 1;
        r.newest = int(c) - 1;
    }
    r.saveFile = true;
    return r;
}

// Both intake paths convert the wire key the same way before comparing it with a series key.
QByteArray incomingKey(QByteArrayView key, const TickIntakeContext& ctx)
{
    return incomingFuturesKey(QByteArray(key.data(), key.size()), ctx.chinaMode, ctx.serverVersion);
}

}  // namespace

QByteArray TickSeries::key() const
{
    return fixedField(quote.stock.key);
}

// The last byte of key, code and name is forced to a terminator; decimals above 10 fall back to 2.
void TickSeries::setStock(const STOCK_NAME& stock)
{
    quote = QuoteRow{};
    quote.stock = stock;
    quote.stock.key[sizeof quote.stock.key - 1] = '\0';
    quote.stock.code[sizeof quote.stock.code - 1] = '\0';
    quote.stock.name[sizeof quote.stock.name - 1] = '\0';
    decimals = stock.decimals <= 10 ? stock.decimals : 2;
    quote.decimals = decimals;
    // With no slots, later single-tick updates are dropped until a full list or file arrives.
    ticks.clear();
    lastCount = 0;
    loaded = false;
}

TickIntakeResult intakeTicks(TickSeries& series, QByteArrayView payload, const TickIntakeContext& ctx)
{
    Reader in(payload);
    QByteArrayView keyText;
    // An unset series takes nothing; the stock must be chosen first.
    if (!series.isSet() || !in.field(';', &keyText))
        return {};
    const QByteArray key = incomingKey(keyText, ctx);
    if (key.isEmpty() || key != series.key())
        return {};
    return readBody(series, in, key, ctx);
}

TickIntakeResult intakeSmallTicks(TickSeries& up, TickSeries& down, QByteArrayView payload, const TickIntakeContext& ctx)
{
    Reader in(payload);
    QByteArrayView number, sideText, keyText;
    if (!in.field(';', &number) || !in.field(';', &sideText) || !in.field(';', &keyText))
        return {};
    bool ok = false;
    // Rejects a message for another window number or an unparsable number.
    if (parseInt(number, &ok) != ctx.windowNumber || !ok)
        return {};
    const qint64 side = parseInt(sideText, &ok);
    if (!ok || (side != 0 && side != 1))
        return {};
    const QByteArray key = incomingKey(keyText, ctx);
    // Keys of 16 bytes or more are refused, so the key fits the 16-byte field of an ".up" file
    // with its terminator.
    if (key.isEmpty() || key.size() >= 16)
        return {};
    TickIntakeResult r;
    if (side == 1) {
        if (!up.isSet() || key != up.key())
            return {};
        r = readBody(up, in, key, ctx);
    } else {
        // The lower stock is the server's choice; it must be a stock of the directory.
        if (ctx.store && !ctx.store->findExactKey(key.constData()))
            return {};
        r = readBody(down, in, key, ctx);
    }
    // side is set even when readBody rejected the body.
    r.side = int(side);
    return r;
}

// ---- scale ----------------------------------------------------------------------------

TickSummary summarize(const TickSeries& s)
{
    // maxVolume spans all slots, empty ones included; highest and lowest come only from positive
    // prices, so empty slots with price 0 never pull the low down.
    TickSummary sum;
    for (const TickPoint& t : s.ticks) {
        if (t.volume > sum.maxVolume)
            sum.maxVolume = t.volume;
        if (!(t.price > 0))
            continue;
        if (sum.priced == 0 || t.price > sum.highest)
            sum.highest = t.price;
        if (sum.priced == 0 || t.price < sum.lowest)
            sum.lowest = t.price;
        ++sum.priced;
    }
    return sum;
}

namespace {

// Taiwan mode with a code whose first byte sorts below 'A', such as a digit; an empty code never
// counts.
bool tickRounded(const TickSeries& s, bool chinaMode)
{
    return !chinaMode && static_cast<unsigned char>(s.quote.stock.code[0]) < 'A' && s.quote.stock.code[0] != '\0';
}

}  // namespace

// Example r 100, lowest 98, highest 101: G = 1.5 x 2 = 3, top 103, bottom 97, and 300 pixels give
// 100 pixels per price unit.
TickScale tickScale(const TickSeries& s, const TickSummary& sum, int height, bool chinaMode)
{
    TickScale sc;
    const double r = s.reference();
    if (sum.priced == 0 || !(r > 0) || height < 1)
        return sc;
    double g = 1.5 * std::max(r - sum.lowest, sum.highest - r);
    if (g > 0 && tickRounded(s, chinaMode)) {
        const double tick = market::tickSize(r, chartframe::tickVariant(s.quote.stock));
        if (tick > 0) {
            const double whole = std::ceil(g / tick) * tick;
            // When rounding up to whole ticks would leave both the high and the low within one
            // tick of the edges, G is doubled first.
            if (r + whole - sum.highest < tick && sum.lowest - (r - whole) < tick)
                g *= 2;
            g = std::ceil(g / tick) * tick;
        }
    }
    // All prices equal to r give G 0, so the fallback is used: r 50 gives G 5.
    if (!(g > 0) || !std::isfinite(g))
        g = 0.1 * r;
    sc.reference = r;
    sc.half = g;
    sc.top = r + g;
    sc.bottom = r - g;
    sc.pixelsPerPrice = height / (2 * g);
    sc.valid = std::isfinite(sc.pixelsPerPrice) && sc.pixelsPerPrice > 0;
    return sc;
}

TickGrid tickGrid(const TickSeries& s, const TickScale& sc, int halfHeight, int textHeight, bool chinaMode)
{
    TickGrid grid;
    if (!sc.valid || textHeight < 1 || halfHeight < 1)
        return grid;
    // Example half height 100, text height 12: (100 - 6) / 12 = 7.8, so 7 lines of step G / 7; at
    // most 200.
    grid.lines = std::clamp(int((halfHeight - textHeight / 2.0) / textHeight), 0, 200);
    if (grid.lines <= 0)
        return grid;
    grid.step = sc.half / grid.lines;
    if (tickRounded(s, chinaMode)) {
        const double tick = market::tickSize(sc.reference, chartframe::tickVariant(s.quote.stock));
        if (tick > 0)
            grid.step = std::max(tick, std::round(grid.step / tick) * tick);
    }
    return grid;
}

// Integer division, then rounded down: max 1234 over 4 gives 308, then 300; max 237 over 4 gives
// 59, then 55; below 100 unrounded.
int volumeStep(std::int32_t maxVolume, int steps)
{
    if (maxVolume <= 0 || steps <= 0)
        return 0;
    int step = maxVolume / steps;
    if (maxVolume >= 500)
        step -= step % 10;
    else if (maxVolume >= 100)
        step -= step % 5;
    return step;
}

// ---- tick data files ----------------------------------------------------------------

namespace tickdata {

QString tickFilePath(const QString& workDir, const QByteArray& key, FileKind kind)
{
    const QString name = daydata::dayFileName(key);
    if (name.isEmpty() || workDir.isEmpty())
        return {};
    // Page files have no suffix.
    const QString suffix = kind == FileKind::Up ? QStringLiteral(".up") : kind == FileKind::Down ? QStringLiteral(".dn") : QString();
    return QDir(QDir(workDir).filePath(QStringLiteral("TICK"))).filePath(name + suffix);
}

// decodeTickFile expects exactly this layout.
QByteArray encodeTickFile(const TickSeries& s, FileKind kind, const QByteArray& downKey)
{
    QByteArray out(8, '\0');
    const double version = kTickFileVersion;
    std::memcpy(out.data(), &version, 8);
    if (kind == FileKind::Up) {
        char key[16] = {};
        market::copyField(key, downKey);
        out.append(key, sizeof key);
    }
    out.append(reinterpret_cast<const char*>(&s.quote), qsizetype(sizeof s.quote));
    out.append(reinterpret_cast<const char*>(s.ticks.data()), qsizetype(s.ticks.size() * sizeof(TickPoint)));
    return out;
}

bool decodeTickFile(const QByteArray& bytes, FileKind kind, TickSeries& s, QByteArray* downKey)
{
    const int head = kind == FileKind::Up ? kTickFileHeadWithKey : kTickFileHead;
    const qint64 size = bytes.size();
    // All size checks come before any copy; the remainder must be whole 40-byte records.
    if (size < head || size > kMaxTickFileBytes || (size - head) % qint64(sizeof(TickPoint)) != 0)
        return false;
    double version = 0;
    std::memcpy(&version, bytes.constData(), 8);
    // The version must match exactly.
    if (version != kTickFileVersion)
        return false;
    int pos = 8;
    QByteArray key;
    if (kind == FileKind::Up) {
        key = fixedField(bytes.constData() + pos, 16);   // terminated at the field's end
        pos += 16;
    }
    QuoteRow quote;
    std::memcpy(static_cast<void*>(&quote), bytes.constData() + pos, sizeof quote);
    pos += int(sizeof quote);
    quote.stock.key[sizeof quote.stock.key - 1] = '\0';
    quote.stock.code[sizeof quote.stock.code - 1] = '\0';
    quote.stock.name[sizeof quote.stock.name - 1] = '\0';
    // Quote values and tick prices are passed through chartwire::sane; decimals outside 0..10
    // become 2.
    for (double& v : quote.values)
        v = chartwire::sane(v);
    if (quote.decimals < 0 || quote.decimals > 10)
        quote.decimals = 2;
    const std::size_t n = std::size_t((size - pos) / qint64(sizeof(TickPoint)));
    std::vector<TickPoint> ticks(n);
    if (n)
        std::memcpy(static_cast<void*>(ticks.data()), bytes.constData() + pos, n * sizeof(TickPoint));
    for (TickPoint& t : ticks) {
        t.price = chartwire::sane(t.price);
        t.average = chartwire::sane(t.average);
    }
    // The series is changed only after every check passed; lastCount is 0 because no message
    // brought these ticks.
    s.quote = quote;
    s.decimals = quote.decimals;
    s.ticks = std::move(ticks);
    s.lastCount = 0;
    s.loaded = true;
    if (downKey)
        *downKey = key;
    return true;
}

bool saveTickFile(const QString& workDir, const TickSeries& s, FileKind kind, const QByteArray& downKey)
{
    const QString path = tickFilePath(workDir, s.key(), kind);
    if (path.isEmpty())
        return false;
    // Writes inside the TICK directory of workDir; false when no path could be formed.
    return daydata::writeChartFile(QDir(workDir).filePath(QStringLiteral("TICK")), path, encodeTickFile(s, kind, downKey));
}

bool loadTickFile(const QString& workDir, const QByteArray& key, FileKind kind, TickSeries& s, QByteArray* downKey)
{
    // The read is bounded by the head size and the largest file.
    const auto bytes = daydata::readChartFile(tickFilePath(workDir, key, kind), kTickFileHead, kMaxTickFileBytes);
    return bytes && decodeTickFile(*bytes, kind, s, downKey);
}

SmallLoad loadSmallFiles(const QString& workDir, const QByteArray& key, const MarketStore* store, TickSeries& up, TickSeries& down)
{
    // down stays false when the ".up" file fails, names no stock, or there is no store.
    SmallLoad done;
    QByteArray downKey;
    done.up = loadTickFile(workDir, key, FileKind::Up, up, &downKey);
    if (!done.up || downKey.isEmpty())
        return done;
    // The key from the file names another file only as a stock of the directory, and
    // then through the safe file name of that stock's own key.
    const STOCK_NAME* entry = store ? store->findExactKey(downKey.constData()) : nullptr;
    if (!entry)
        return done;
    done.down = loadTickFile(workDir, fixedField(entry->key), FileKind::Down, down);
    return done;
}

}  // namespace tickdata
