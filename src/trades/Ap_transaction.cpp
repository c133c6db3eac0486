/*
 * Keeps the day's trade list of one stock. It parses the server's trade payloads into display
 * records and parallel arrays of prices and times, runs the trading engine over them, and encodes
 * the loaded run back into the same wire form. intake is the entry point: a full list replaces
 * everything and runs the engine when it starts at slot 0, new trades are appended and passed one
 * at a time to runIncremental, and older trades fill earlier slots and rerun the engine once slot
 * 0 arrives. ListSink writes the engine's steps into the records. encodeFullList reuses records it
 * encoded before, cached in m_encoded, until intake rewrites earlier slots.
 */
#include "trades/Ap_transaction.h"

#include "charts/PayloadReader.h"
#include "foundation/FixedField.h"
#include "foundation/Protocol.h"

#include <QDateTime>
#include <QList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace trades {

namespace {

// The largest price in units of the last decimal: far above any quoted price, far
// enough below the 64-bit range that a difference from the wire cannot overflow it.
constexpr std::int64_t kMaxPriceUnits = 1'000'000'000'000LL;

// Parses trimmed decimal text and refuses values beyond ±4e18, so the sum of two accepted values
// stays inside 64 bits; on failure *out is left unchanged.
bool toI64(QByteArrayView v, std::int64_t* out)
{
    bool ok = false;
    const qint64 n = QByteArray(v.data(), v.size()).trimmed().toLongLong(&ok);
    if (!ok || n > 4'000'000'000'000'000LL || n < -4'000'000'000'000'000LL)
        return false;
    *out = n;
    return true;
}

// printf into a 32-byte text field (cut, always terminated).
void fmt(char (&field)[32], const char* format, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf cuts the text at 31 characters and always terminates it.
void fmt(char (&field)[32], const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(field, sizeof field, format, ap);
    va_end(ap);
}

// Clears the whole field before copying at most 31 bytes, so the field ends in zero and nothing of
// an older, longer text remains.
void put(char (&field)[32], const QByteArray& text)
{
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.constData(), std::size_t(std::min<qsizetype>(text.size(), 31)));
}

// Engine eligibility: the index, futures and spot markets, and plain stocks (sub-kind 0).
bool engineMarket(const STOCK_NAME& s)
{
    switch (s.kind) {
    case 3: case 4: case 5: case 160: case 168: case 176: return true;
    default: return s.subKind == 0;
    }
}

// Collects what a full or incremental run did into the records and the trades list.
class ListSink : public StepSink {
public:
    // notice may be null or hold an empty function; step checks both before calling it.
    ListSink(C_TRANSACTION_LIST& list, std::vector<TradeRecord>& trades, std::vector<TradeAction>& actions, std::int64_t scale,
             int decimals, bool china, std::function<void(const QString&)>* notice)
        : m_trades(trades), m_actions(actions), m_scale(scale), m_decimals(decimals), m_china(china), m_notice(notice)
    {
        Q_UNUSED(list);
    }

    void step(const TradeStep& s) override
    {
        // s.index indexes m_trades, which is kept the same size as the arrays that view() gives
        // the engine. Engine values are in price units, and dividing by the scale gives prices: a
        // change of 25 at scale 100 is 0.25.
        TradeRecord& r = m_trades[std::size_t(s.index)];
        const double sc = double(m_scale);
        r.change = double(s.change) / sc;
        r.position = s.position;
        r.entryPrice = double(s.entry) / sc;
        // The change column shows the change without its sign, right-justified to kChangeWidth.
        const QByteArray abs = QByteArray::number(std::fabs(r.change), 'f', m_decimals);
        put(r.changeText, abs.rightJustified(kChangeWidth, ' '));
        // A step without an action updates only the change, position and entry price.
        if (!s.acted)
            return;
        const QString price = QString::number(r.price, 'f', m_decimals);
        QString line;
        QString action;
        // A close builds "(多平 +1.50)" from a profit of 150 at scale 100 and 2 decimals. An
        // end-of-day close leaves out the space, puts 清倉 and a space in front, and uses 清倉 as the
        // action.
        if (s.close != Action::None) {
            const bool wasLong = s.closedPosition == Long;
            const QString name = wasLong ? text("多平", "多平") : text("空平", "空平");
            const QString amount = QString::asprintf("%+.*f", m_decimals, double(s.closeProfit) / sc);
            if (s.close == Action::EndOfDay) {
                line = QLatin1Char('(') + name + amount + QLatin1Char(')');
                action = text("清倉", "清仓");
                line = action + QLatin1Char(' ') + line;
            } else {
                line = QLatin1Char('(') + name + QLatin1Char(' ') + amount + QLatin1Char(')');
                action = name;
            }
        }
        // An open appends its action and the price and replaces the action text; without an open
        // the price is appended alone. A close followed by a long open at 101 gives "(空平 +1.50)多開
        // 101.00".
        if (s.open != Action::None) {
            action = s.open == Action::OpenLong ? text("多開", "多开") : text("空開", "空开");
            line += action + QLatin1Char(' ') + price;
        } else {
            line += QLatin1Char(' ') + price;
        }
        put(r.actionText, action.toUtf8());
        // Each action line is prefixed with the record's time text.
        m_actions.push_back({s.index, -1, QString::fromUtf8(r.timeText) + QLatin1Char(' ') + line});
        // The notice goes out only when the caller has switched it on, which runIncremental does
        // from the setup's autoOrder; runFull leaves it off.
        if (m_noticeOn && m_notice && *m_notice)
            (*m_notice)(text("自動下單，", "自动下单，") + line);
    }

    bool m_noticeOn = false;

private:
    QString text(const char* big5, const char* gb) const { return QString::fromUtf8(m_china ? gb : big5); }

    std::vector<TradeRecord>& m_trades;
    std::vector<TradeAction>& m_actions;
    std::int64_t m_scale;
    int m_decimals;
    bool m_china;
    std::function<void(const QString&)>* m_notice;
};

}  // namespace

// Kind and code compared as fixed fields; the key and the name are not compared.
bool sameStockCode(const STOCK_NAME& a, const STOCK_NAME& b)
{
    return a.kind == b.kind && fixedFieldView(a.code) == fixedFieldView(b.code);
}

// Request fields are each ended by ';': a leading 1, the kind, the code, the first slot and the
// count.
QByteArray tradesRequestText(const STOCK_NAME& stock, int first, int count)
{
    return "1;" + QByteArray::number(stock.kind) + ';' + fixedField(stock.code) + ';' + QByteArray::number(first) + ';' +
           QByteArray::number(count) + ';';
}

C_TRANSACTION_LIST::C_TRANSACTION_LIST(bool chinaMode)
    : m_china(chinaMode), m_setup(defaultSetup())
{
    m_font.setStyleHint(QFont::SansSerif);
    m_labelFont.setStyleHint(QFont::SansSerif);
    m_labelFont.setPixelSize(10);
}

QString C_TRANSACTION_LIST::displayText(const char* big5, const char* gb) const
{
    return QString::fromUtf8(m_china ? gb : big5);
}

QString C_TRANSACTION_LIST::columnTitle(int column, bool chinaMode)
{
    static const char* const big5[kColumns] = {"  時間  ", " BS ", "   逐筆價", "  漲/跌", "  買價", "  賣價", "  單量", "    累計量"};
    static const char* const gb[kColumns] = {"  时间  ", " BS ", "   逐笔价", "  涨/跌", "  买价", "  卖价", "  单量", "    累计量"};
    if (column < 0 || column >= kColumns)
        return {};
    return QString::fromUtf8(chinaMode ? gb[column] : big5[column]);
}

// The three text fields are forced to end in zero, so later fixed-field reads stop inside them;
// the list of any previous stock is dropped.
void C_TRANSACTION_LIST::setStock(const STOCK_NAME& stock)
{
    m_stock = stock;
    m_stock.key[sizeof m_stock.key - 1] = 0;
    m_stock.code[sizeof m_stock.code - 1] = 0;
    m_stock.name[sizeof m_stock.name - 1] = 0;
    clear();
}

// Resets the data and the view state but keeps the setup, decimals, scale and notice; an image
// that already exists is painted the dark background colour.
void C_TRANSACTION_LIST::clear()
{
    m_encoded = EncodedRecords{};
    m_trades.clear();
    m_units.clear();
    m_times.clear();
    m_actions.clear();
    m_state = EngineState{};
    m_lastReceived = -1;
    m_loaded = false;
    m_olderRequested = false;
    m_totalText.clear();
    m_recentText.clear();
    m_resultText.clear();
    m_reference = 0;
    m_referenceUnits = 0;
    m_limitUp = m_limitDown = 0;
    m_closeTime = 0;
    m_first = 0;
    m_last = -1;
    m_selected = -1;
    m_cursor = -1;
    m_cursorRatio = 1.0;
    m_tape.reset();
    if (!m_image.isNull())
        m_image.fill(QColor(20, 0, 20));
}

// Highest slot whose time is not 0; slots not received keep time 0 from the default record.
// Returns -1 when there is none.
int C_TRANSACTION_LIST::lastFilledSlot() const
{
    for (int i = slotCount() - 1; i >= 0; --i)
        if (m_trades[std::size_t(i)].time != 0)
            return i;
    return -1;
}

void C_TRANSACTION_LIST::formatTexts(TradeRecord& r, double previousPrice) const
{
    // Time is seconds since 1970; the double modulo keeps sec within 0..86399. For example,
    // 86400*19000+34200 formats as 09:30:00.
    const std::int64_t day = std::int64_t(r.time) / 86400;
    const int sec = int(((std::int64_t(r.time) % 86400) + 86400) % 86400);
    fmt(r.timeText, "%02d:%02d:%02d", sec / 3600, sec / 60 % 60, sec % 60);
    const QDate date = QDate(1970, 1, 1).addDays(day);
    fmt(r.dateTimeText, " %02d%c%02d %02d%c%02d%c%02d", date.month(), '/', date.day(), sec / 3600, ':', sec / 60 % 60, ':', sec % 60);
    const int d = m_decimals;
    fmt(r.priceText, "%*.*f", kPriceWidth, d, r.price);
    // The change is rounded to the last decimal to remove floating-point error, so 10.15 minus
    // 10.05 at scale 100 comes out as exactly 0.10.
    r.change = std::round((r.price - previousPrice) * double(m_scale)) / double(m_scale);
    fmt(r.changeText, "%*.*f", kChangeWidth, d, std::fabs(r.change));
    fmt(r.bidText, "%*.*f", kBidWidth, d, r.bid);
    fmt(r.askText, "%*.*f", kAskWidth, d, r.ask);
    fmt(r.volumeText, "%*.0f", kVolumeWidth, r.volume);
    fmt(r.cumulativeText, "%*.0f", kCumulativeWidth, r.cumulative);
}

IntakeResult C_TRANSACTION_LIST::intake(QByteArrayView payload, int visibleRows)
{
    IntakeResult res;
    // Payload layout: one sub-kind byte, then a comma-separated header ended by ';', then records,
    // each ended by ';'.
    if (payload.size() < 2)
        return res;
    const int sub = std::uint8_t(payload[0]);
    if (sub != proto::trades::Full && sub != proto::trades::NewTrades && sub != proto::trades::OlderTrades)
        return res;
    QByteArrayView rest = payload.sliced(1);
    const qsizetype semi = rest.indexOf(';');
    if (semi < 0)
        return res;
    // Header fields are kind, code, decimals, reference, first slot, count, base time, base
    // cumulative volume and close time; fewer than nine rejects the payload.
    const QList<QByteArrayView> h = chartwire::splitView(rest.first(semi), ',');
    rest = rest.sliced(semi + 1);
    if (h.size() < 9)
        return res;
    std::int64_t kind = 0, decimals = 0, reference = 0, first = 0, count = 0, baseTime = 0, closeTime = 0;
    if (!toI64(h[0], &kind) || kind != m_stock.kind || QByteArray(h[1].data(), h[1].size()).trimmed() != fixedFieldView(m_stock.code))
        return res;   // another stock's list
    if (!toI64(h[2], &decimals) || !toI64(h[3], &reference) || !toI64(h[4], &first) || !toI64(h[5], &count) || !toI64(h[6], &baseTime))
        return res;
    // A bad cumulative volume or close time falls back to 0 instead of rejecting the payload.
    bool cumOk = false;
    double baseCumulative = QByteArray(h[7].data(), h[7].size()).trimmed().toDouble(&cumOk);
    if (!cumOk || !std::isfinite(baseCumulative) || std::fabs(baseCumulative) > 1e15)
        baseCumulative = 0;
    if (!toI64(h[8], &closeTime) || closeTime < 0 || closeTime > 86400)
        closeTime = 0;
    // Decimals from 0 to 6 keep the scale at 10^6 or less.
    if (decimals < 0 || decimals > 6 || std::llabs(reference) > kMaxPriceUnits)
        return res;
    // The first index and the count are capped before anything is sized: no slot past
    // kMaxTradeSlots, and no more records than the payload could hold (one byte each).
    if (first < 0 || first >= kMaxTradeSlots)
        return res;
    // For example, first 1000 and count 500 with only 300 bytes left clamps the count to 300.
    count = std::clamp<std::int64_t>(count, 0, std::min<std::int64_t>(kMaxTradeSlots - first, rest.size()));
    const int firstIndex = int(first);
    const int n = int(count);

    m_decimals = int(decimals);
    m_scale = 1;
    for (int k = 0; k < m_decimals; ++k)
        m_scale *= 10;
    const double scale = double(m_scale);
    m_closeTime = int(closeTime);
    // Slots from firstIndex on are written: records encoded for the file past it are stale.
    if (sub == proto::trades::Full || firstIndex < m_encoded.end)
        m_encoded = EncodedRecords{};
    // A full list replaces everything with exactly firstIndex+n slots and takes the header's
    // reference; when it starts past 0, the earlier slots stay empty.
    if (sub == proto::trades::Full) {
        m_trades.assign(std::size_t(firstIndex + n), TradeRecord{});
        m_units.assign(std::size_t(firstIndex + n), 0);
        m_times.assign(std::size_t(firstIndex + n), 0);
        m_actions.clear();
        m_state = EngineState{};
        m_referenceUnits = reference;
        m_reference = double(reference) / scale;
        m_loaded = false;
        m_totalText.clear();
        m_recentText.clear();
    } else if (slotCount() < firstIndex + n) {
        // Grows to hold the new records plus one screen of rows less one, capped at
        // kMaxTradeSlots: first 500, n 10 and 30 visible rows give 539 slots. Lists that are not
        // full never shrink here.
        const int grown = int(std::min<std::int64_t>(kMaxTradeSlots, std::int64_t(firstIndex) + n + std::max(1, visibleRows) - 1));
        // A busy day's list would be copied whole at each doubling (tens of megabytes, a
        // visible stall): past kReserveFrom slots the room for the whole day is taken at
        // once. The pages of that room stay untouched, and so unbacked, until filled.
        if (std::size_t(grown) > m_trades.capacity() && grown > kReserveFrom) {
            m_trades.reserve(std::size_t(kMaxTradeSlots));
            m_units.reserve(std::size_t(kMaxTradeSlots));
            m_times.reserve(std::size_t(kMaxTradeSlots));
        }
        m_trades.resize(std::size_t(grown), TradeRecord{});
        m_units.resize(std::size_t(grown), 0);
        m_times.resize(std::size_t(grown), 0);
    }
    // The cached tape is a copy of the arrays, so every intake drops it; tape() rebuilds it on the
    // next call.
    m_tape.reset();

    // Each record's numbers are differences from the previous stored record's price and time; the
    // first record's are differences from the header's reference and base time.
    std::int64_t prevPrice = reference;
    std::int64_t prevTime = baseTime;
    double prevCumulative = baseCumulative;
    int stored = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype end = rest.indexOf(';');
        if (end < 0)
            break;   // a list that ends early keeps what was read
        const QByteArrayView rec = rest.first(end);
        rest = rest.sliced(end + 1);
        // Items that are missing keep the previous price and time; bid and ask start at -1, which
        // becomes 0 below.
        std::int64_t price = prevPrice, bid = -1, ask = -1, time = prevTime;
        std::optional<std::int64_t> limitUp, limitDown;
        double volume = 0;
        bool hasVolume = false;
        bool priceOutOfRange = false;
        // A price is the running price plus the item's difference; one that leaves the
        // range of prices makes the whole record bad.
        auto offPrevious = [&](std::int64_t v) {
            const std::int64_t p = prevPrice + v;   // both well inside 64 bits (toI64, kMaxPriceUnits)
            if (p > kMaxPriceUnits || p < -kMaxPriceUnits)
                priceOutOfRange = true;
            return p;
        };
        for (const QByteArrayView item : chartwire::splitView(rec, ',')) {
            if (item.isEmpty())
                continue;
            std::int64_t v = 0;
            // Each item is a one-letter tag and a number; an item with an unknown tag or a number
            // that does not parse is ignored.
            if (!toI64(item.sliced(1), &v))
                continue;
            switch (item[0]) {
            case 'T': time = prevTime + v; break;
            case 'P': price = offPrevious(v); break;
            case 'B': bid = offPrevious(v); break;
            case 'A': ask = offPrevious(v); break;
            case 'U': limitUp = offPrevious(v); break;
            case 'D': limitDown = offPrevious(v); break;
            case 'V': volume = double(v); hasVolume = true; break;
            default: break;
            }
        }
        // A bad record is skipped: it takes no slot and the running price stays.
        if (priceOutOfRange)
            continue;
        // Limits are applied as soon as they are read, even when the slot check below then ends
        // the loop.
        if (limitUp)
            m_limitUp = double(*limitUp) / scale;
        if (limitDown)
            m_limitDown = double(*limitDown) / scale;
        const int index = firstIndex + stored;
        // A record past the slots, or with a time outside 1..2^31-1, ends the loop; the records
        // before it are kept.
        if (index >= slotCount() || time <= 0 || time > 0x7fffffff)
            break;
        TradeRecord& r = m_trades[std::size_t(index)];
        r = TradeRecord{};
        r.time = std::int32_t(time);
        r.price = double(price) / scale;
        r.bid = bid > 0 ? double(bid) / scale : 0;
        r.ask = ask > 0 ? double(ask) / scale : 0;
        r.volume = hasVolume ? volume : 0;
        r.cumulative = hasVolume ? prevCumulative + volume : prevCumulative;
        // Side is 2 above the bid/ask midpoint, 1 below it, and 0 at it or when either quote is
        // missing; bid 10.00, ask 10.10 and price 10.10 give 2.
        if (r.bid == 0 || r.ask == 0)
            r.side = 0;
        else {
            const double mid = (r.bid + r.ask) / 2;
            r.side = r.price > mid ? 2 : r.price < mid ? 1 : 0;
        }
        // A new trade takes the previous slot's open position and entry price.
        if (index > 0 && m_trades[std::size_t(index - 1)].position != Flat && sub == proto::trades::NewTrades) {
            r.position = m_trades[std::size_t(index - 1)].position;
            r.entryPrice = m_trades[std::size_t(index - 1)].entryPrice;
        }
        m_units[std::size_t(index)] = price;
        m_times[std::size_t(index)] = r.time;
        formatTexts(r, double(prevPrice) / scale);
        prevPrice = price;
        prevTime = time;
        prevCumulative = r.cumulative;
        ++stored;
        // New trades go through the engine one at a time, in order, right after each is stored.
        if (sub == proto::trades::NewTrades)
            runIncremental(index);
    }
    res.accepted = true;
    res.subKind = sub;
    res.first = firstIndex;
    res.count = stored;
    const int lastIndex = firstIndex + stored - 1;
    // A full list moves the view to its last m_fit rows (at least one) and stops following; last
    // 999 with fit 30 gives first 970. The engine runs only when the list starts at slot 0.
    if (sub == proto::trades::Full) {
        m_cursorRatio = 1.0;
        m_last = lastIndex;
        m_first = std::max(0, m_last - std::max(1, m_fit) + 1);
        m_lastReceived = lastIndex;
        if (firstIndex == 0) {
            runFull();
            res.ran = true;
        }
        m_loaded = true;
        m_follow = false;
    } else if (sub == proto::trades::NewTrades) {
        if (stored > 0)
            m_lastReceived = std::max(m_lastReceived, lastIndex);
    } else {
        // Older trades clear the pending flag, so olderRequests can ask again, and rerun the
        // engine once slot 0 has arrived.
        m_olderRequested = false;
        if (firstIndex == 0) {
            runFull();
            res.ran = true;
        }
    }
    return res;
}

View C_TRANSACTION_LIST::view() const
{
    // Pointers into the arrays, valid only until the next intake or clear resizes them.
    return View{m_times.data(), m_units.data(), int(m_units.size()), m_referenceUnits, m_closeTime, engineMarket(m_stock)};
}

std::shared_ptr<const EngineTape> C_TRANSACTION_LIST::tape() const
{
    // Built on first use as a copy and then shared; intake and clear drop it, so a later call
    // rebuilds it.
    if (!m_tape) {
        auto t = std::make_shared<EngineTape>();
        t->time = m_times;
        t->price = m_units;
        t->reference = m_referenceUnits;
        t->scale = m_scale;
        t->decimals = m_decimals;
        t->closeTime = m_closeTime;
        t->eligible = engineMarket(m_stock);
        m_tape = std::move(t);
    }
    return m_tape;
}

void C_TRANSACTION_LIST::runFull()
{
    m_actions.clear();
    m_state = EngineState{};
    m_resultText.clear();
    // No run until the trades reach back to the first one of the day.
    if (!isLoadedSlot(0)) {
        finishRun();
        return;
    }
    // The engine fields of every record are reset before the run rewrites them.
    for (TradeRecord& r : m_trades) {
        r.position = 0;
        r.entryPrice = 0;
        r.actionText[0] = 0;
    }
    ListSink sink(*this, m_trades, m_actions, m_scale, m_decimals, m_china, &m_notice);
    if (engineMarket(m_stock)) {
        m_state = runAll(view(), engineSetup(m_setup, m_scale), &sink);
    } else {
        // Other markets: only the change columns.
        EngineState st;
        // Change from the previous loaded price, starting from the reference; unloaded slots are
        // skipped and do not break the chain.
        std::int64_t prev = m_referenceUnits;
        bool have = false;
        for (int i = 0; i < slotCount(); ++i) {
            if (!isLoadedSlot(i))
                continue;
            TradeRecord& r = m_trades[std::size_t(i)];
            const std::int64_t p = m_units[std::size_t(i)];
            r.change = double(p - prev) / double(m_scale);
            fmt(r.changeText, "%*.*f", kChangeWidth, m_decimals, std::fabs(r.change));
            prev = p;
            have = true;
        }
        Q_UNUSED(have);
        m_state = st;
    }
    finishRun();
}

void C_TRANSACTION_LIST::runIncremental(int index)
{
    // Runs only after a full run has set m_state.run, steps the single new index, then refreshes
    // the result texts.
    if (!m_state.run || m_trades.empty())
        return;
    ListSink sink(*this, m_trades, m_actions, m_scale, m_decimals, m_china, &m_notice);
    const EngineSetup s = engineSetup(m_setup, m_scale);
    sink.m_noticeOn = s.autoOrder;
    runEngine(view(), s, m_state, index, index + 1, &sink);
    finishRun();
}

void C_TRANSACTION_LIST::finishRun()
{
    // Total is the closed profit plus the open position's result. Profit 250 and open -50 at scale
    // 100 with 2 decimals and 3 trades give 總績效:+2.00(3) and 近績效:-0.50.
    const double sc = double(m_scale);
    const double open = double(m_state.openResult()) / sc;
    const double total = double(m_state.profit) / sc + open;
    m_totalText = displayText("總績效:", "总绩效:") + QString::asprintf("%+.*f(%d)", m_decimals, total, m_state.tradeCount);
    m_recentText = displayText("近績效:", "近绩效:") + QString::asprintf("%+.*f", m_decimals, open);
    RunResult r;
    r.module = m_setup.module;
    r.profit = total;
    r.trades = m_state.tradeCount;
    m_resultText = trades::resultText(r, m_decimals);
}

QByteArray C_TRANSACTION_LIST::Run(const DECITION_SETUP& setup)
{
    // Stores the setup, reruns the whole list, redraws only once a full list has been loaded, and
    // returns the result text.
    m_setup = setup;
    runFull();
    if (m_loaded)
        redraw(true);
    return m_resultText;
}

QByteArray C_TRANSACTION_LIST::encodeFullList() const
{
    const int last = lastFilledSlot();
    if (last < 0)
        return {};
    // Encodes only the unbroken run of loaded slots that ends at the last filled slot, for example
    // 40..99 when slot 39 is not loaded.
    int first = last;
    while (first > 0 && isLoadedSlot(first - 1))
        --first;
    const std::int32_t baseTime = m_trades[std::size_t(first)].time;
    // The base cumulative is the first record's cumulative minus its own volume, so intake
    // rebuilds the same cumulative volumes.
    const double baseCum = m_trades[std::size_t(first)].cumulative - m_trades[std::size_t(first)].volume;
    const double sc = double(m_scale);
    auto units = [sc](double v) { return std::int64_t(std::llround(v * sc)); };
    QByteArray out(1, char(proto::trades::Full));
    out += QByteArray::number(m_stock.kind) + ',' + fixedField(m_stock.code) + ',' + QByteArray::number(m_decimals) + ',' +
           QByteArray::number(m_referenceUnits) + ',' + QByteArray::number(first) + ',' + QByteArray::number(last - first + 1) + ',' +
           QByteArray::number(baseTime) + ',' + QByteArray::number(baseCum, 'f', 0) + ',' + QByteArray::number(m_closeTime) + ';';

    // The records encoded last time stand while the run starts at the same slot and the
    // scale, reference and limits (in the first record) are the same; else all afresh.
    EncodedRecords& e = m_encoded;
    if (e.first != first || e.end > last + 1 || e.scale != m_scale || e.reference != m_referenceUnits ||
        e.limitUp != m_limitUp || e.limitDown != m_limitDown) {
        e = EncodedRecords{};
        e.first = first;
        e.end = first;
        e.scale = m_scale;
        e.reference = m_referenceUnits;
        e.limitUp = m_limitUp;
        e.limitDown = m_limitDown;
        // Price and time differences start from the reference and the base time, the same way
        // intake decodes the first record.
        e.lastPrice = m_referenceUnits;
        e.lastTime = baseTime;
    }

    // Numbers written in place into one buffer; a record takes at most kRecordMax
    // characters (seven tagged 64-bit numbers and their separators), so the buffer is
    // grown before a record whenever less than that is left.
    constexpr qsizetype kRecordMax = 7 * 22 + 8;
    QByteArray& bytes = e.bytes;
    qsizetype used = bytes.size();
    // First room: 32 bytes for each record still to encode plus one full record; room() doubles it
    // when needed.
    bytes.resize(used + qsizetype(last + 1 - e.end) * 32 + kRecordMax);
    char* p = bytes.data() + used;
    // Works out how much is used and, when less than one record's worth is left, grows to twice
    // the size plus kRecordMax; p is recomputed because resize can move the data.
    auto room = [&] {
        used = p - bytes.constData();
        if (bytes.size() - used < kRecordMax) {
            bytes.resize(bytes.size() * 2 + kRecordMax);
            p = bytes.data() + used;
        }
    };
    auto put = [&p](char tag, std::int64_t v) {
        *p++ = tag;
        // A 64-bit value takes at most 20 characters with its sign, so a window of 21 is always
        // enough.
        p = std::to_chars(p, p + 21, v).ptr;
    };
    // A volume is a whole number from the server; one out of the 64-bit range (never sent)
    // is written as the double's text, cut to 20 characters.
    auto putVolume = [&p](double v) {
        *p++ = 'V';
        if (std::isfinite(v) && std::fabs(v) < 9.0e18) {
            p = std::to_chars(p, p + 21, std::int64_t(std::llround(v))).ptr;
        } else {
            const QByteArray t = QByteArray::number(v, 'f', 0).left(20);
            std::memcpy(p, t.constData(), std::size_t(t.size()));
            p += t.size();
        }
    };
    // Differences carry on from where the last encoding stopped.
    std::int64_t prev = e.lastPrice;
    std::int32_t prevTime = e.lastTime;
    for (int i = e.end; i <= last; ++i) {
        const TradeRecord& r = m_trades[std::size_t(i)];
        const std::int64_t price = m_units[std::size_t(i)];
        room();
        put('T', std::int64_t(r.time) - prevTime);
        *p++ = ',';
        put('P', price - prev);
        // Bid and ask are written only when present, as differences from the previous price, the
        // way intake reads them.
        if (r.bid > 0) {
            *p++ = ',';
            put('B', units(r.bid) - prev);
        }
        if (r.ask > 0) {
            *p++ = ',';
            put('A', units(r.ask) - prev);
        }
        // Limits go only with the first record of the run, and only when a limit up is known.
        if (i == first && m_limitUp > 0) {
            *p++ = ',';
            put('U', units(m_limitUp) - prev);
            *p++ = ',';
            put('D', units(m_limitDown) - prev);
        }
        *p++ = ',';
        putVolume(r.volume);
        *p++ = ';';
        prev = price;
        prevTime = r.time;
    }
    // The buffer keeps exactly the bytes written, so the next call appends after them.
    bytes.truncate(p - bytes.constData());
    e.end = last + 1;
    e.lastPrice = prev;
    e.lastTime = prevTime;
    out += bytes;
    return out;
}

QList<QByteArray> C_TRANSACTION_LIST::olderRequests(int topRow)
{
    QList<QByteArray> out;
    // Asks only when the top visible row is a slot not yet loaded, no request is pending and a
    // stock is set.
    if (topRow < 0 || topRow >= slotCount() || isLoadedSlot(topRow) || m_olderRequested || !hasStock())
        return out;
    // Asks for 100 from topRow and for the 100 before it, or the rest down to 0: topRow 150 asks
    // for 150..249 and 50..149, and topRow 40 asks for 40..139 and 0..39.
    out.append(tradesRequestText(m_stock, topRow, 100));
    if (topRow - 100 >= 0)
        out.append(tradesRequestText(m_stock, topRow - 100, 100));
    else if (topRow > 0)
        out.append(tradesRequestText(m_stock, 0, topRow));
    m_olderRequested = true;
    return out;
}

}  // namespace trades
