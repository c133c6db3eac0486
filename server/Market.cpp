/*
 * Builds the demo market from its Config and runs it: the constructor fixes the trading days,
 * fills the directory for the mode, then `finishStocks` indexes each stock and gives it a seeded
 * price model. Daily bars are never stored. `walk` redraws them from the stock's seed on every
 * call, and bars from rolled sessions are appended after them. `startDay` fixes each stock's
 * reference price, limits and target move for the session. `advanceTo` then runs numbered trades,
 * each from its own seeded stream, which move the quote and the five-level book. `rollToNextDay`
 * closes the day and starts the next one.
 */
#include "server/Market.h"

#include "server/DemoRandom.h"

#include "foundation/CodePage.h"

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace demo {
namespace {

// Prefix byte the client puts before the code of a China-mode key (kinds 1..5, 176).
int chinaPrefixByte(int kind, int sub)
{
    // Example: kind 2, sub-kind 1 gives 81.
    switch (kind) {
    case 1: return 48 + sub;
    case 2: return 80 + sub;
    case 3: return 112 + sub;
    case 4: return 144 + sub;
    case 5: return 148 + sub;
    case 176: return 176 + sub;
    default: return -1;
    }
}

// 10^decimals: 2 gives 100, and 0 or a negative count gives 1.
std::int64_t pow10(int decimals)
{
    std::int64_t s = 1;
    for (int i = 0; i < decimals; ++i)
        s *= 10;
    return s;
}

// Process-wide source of stock revisions.
std::uint64_t nextRevision()
{
    // Starts at 0 and is pre-incremented, so the first revision handed out is 1. The default 0 of
    // DemoStock::revision is never issued.
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// China: two two-hour halves, 14,400 trading seconds.
constexpr int kChinaSession = 4 * 3600;
// Taiwan: 09:00 to 13:30, 16,200 trading seconds.
constexpr int kTaiwanSession = 4 * 3600 + 1800;

}  // namespace

Market::Market(const Config& config)
    : m_config(config)
{
    // At least 30 bars, so computeState (which needs 21) and the 30 recent bars always have data.
    if (m_config.historyDays < 30)
        m_config.historyDays = 30;
    // The negated test also catches 0, negatives and NaN. trade() divides by this rate.
    if (!(m_config.tradesPerSecond > 0))
        m_config.tradesPerSecond = 1;
    m_sessionDate = m_config.sessionDate.isValid() ? m_config.sessionDate : QDate::currentDate();
    // A session falls on a weekday: a weekend start takes the Friday before.
    while (m_sessionDate.dayOfWeek() > 5)
        m_sessionDate = m_sessionDate.addDays(-1);
    buildTradingDays();
    // Fixed before any stock is prepared, because walk draws exactly this many bars. m_days later
    // grows by one for each rolled session.
    m_walkDays = int(m_days.size());
    if (chinaMode())
        buildChina();
    else
        buildTaiwan();
    // Needs the whole directory added first: it builds the lookups and the activity table over
    // every stock.
    finishStocks();
}

QByteArray Market::encode(QStringView text) const
{
    return chinaMode() ? CodePage::encodeGb(text) : CodePage::encodeBig5(text);
}

QByteArray Market::encode(const char* big5Form, const char* gbForm) const
{
    return chinaMode() ? CodePage::encodeGb(QString::fromUtf8(gbForm)) : CodePage::encodeBig5(QString::fromUtf8(big5Form));
}

void Market::buildTradingDays()
{
    // Collects historyDays weekdays counting back from the day before the session. No holidays are
    // skipped.
    m_days.clear();
    QDate d = m_sessionDate.addDays(-1);
    while (int(m_days.size()) < m_config.historyDays) {
        if (d.dayOfWeek() <= 5)
            m_days.push_back(d);
        d = d.addDays(-1);
    }
    // Reversed so that m_days runs oldest first, the same order as the walk's bars.
    std::reverse(m_days.begin(), m_days.end());
}

void Market::addStock(int kind, int sub, int group, int decimals, const QByteArray& code, const QString& name)
{
    DemoStock s;
    s.kind = kind;
    s.subKind = sub;
    s.group = group;
    s.decimals = decimals;
    s.code = code;
    QByteArray bytes = encode(name);
    // Names travel in a 32-byte field: cut whole characters.
    while (bytes.size() > 31) {
        // If the second-to-last byte is 0x80 or above, the last two bytes are treated as one
        // double-byte character and dropped together. Example: 33 bytes ending in such a pair
        // become 31.
        const int lead = std::uint8_t(bytes[bytes.size() - 2]) >= 0x80 ? 2 : 1;
        bytes.chop(lead);
    }
    s.name = bytes;
    if (chinaMode()) {
        const int prefix = chinaPrefixByte(kind, sub);
        // China keys are the prefix byte followed by the code. Taiwan keys are the code alone.
        s.key = QByteArray(1, char(prefix)) + code;
    } else {
        s.key = code;
    }
    m_stocks.push_back(s);
}

void Market::finishStocks()
{
    // One trade list and one rolled-bar list per stock, in directory order.
    m_trades.assign(m_stocks.size(), {});
    m_sessionBars.assign(m_stocks.size(), {});
    double total = 0;
    m_activityCdf.clear();
    for (int i = 0; i < count(); ++i) {
        DemoStock& s = m_stocks[std::size_t(i)];
        // QHash::insert replaces an existing key, so for a duplicate key or kind/code the later
        // stock wins.
        m_byKey.insert(s.key, i);
        m_byKindCode.insert(QByteArray::number(s.kind) + ',' + s.code, i);
        // Must run before the running total below, since it sets s.activity.
        prepareStock(s, i);
        // Running sum of activities. Example: 1, 3, 2 gives 1, 4, 6, which pickStock searches.
        m_activityCdf.push_back(total += s.activity);
    }
    // Clamped to [0, 0.5], which keeps 1 - share at 0.5 or more.
    const double share = std::clamp(m_config.busyFutureShare, 0.0, 0.5);
    if (share > 0) {
        // The first index future takes `share` of all trades.
        for (DemoStock& s : m_stocks) {
            if (s.kind != 4)
                continue;
            // Here total minus the future's own activity is the sum of all other stocks. Example:
            // share 0.12 and others 100 give 0.12/0.88 × 100 ≈ 13.64, and 13.64 / 113.64 = 0.12.
            // Only the first kind-4 stock is changed.
            s.activity = share / (1 - share) * (total - s.activity);
            // The table is rebuilt because the changed activity shifts every later cumulative
            // value.
            total = 0;
            m_activityCdf.clear();
            for (const DemoStock& t : m_stocks)
                m_activityCdf.push_back(total += t.activity);
            break;
        }
    }
}

// ---- lookups ------------------------------------------------------------------------

int Market::indexOfKey(QByteArrayView key) const
{
    // The view's bytes stand in for a key without a copy.
    return m_byKey.value(QByteArray::fromRawData(key.data(), key.size()), -1);
}

int Market::indexOfKindCode(int kind, QByteArrayView code) const
{
    // Builds the same "kind,code" text that finishStocks stored, e.g. "3,000300".
    return m_byKindCode.value(QByteArray::number(kind) + ',' + code.toByteArray(), -1);
}

int Market::resolve(QByteArrayView text) const
{
    // Text that is empty or longer than 24 bytes matches nothing.
    if (text.isEmpty() || text.size() > 24)
        return -1;
    const qsizetype comma = text.indexOf(',');
    // A comma at position 0 does not count, so ",x" is looked up as a key. A non-numeric kind
    // before a comma gives -1 and never falls back to the key lookup.
    if (comma > 0) {
        bool ok = false;
        const int kind = text.first(comma).toByteArray().toInt(&ok);
        if (ok)
            return indexOfKindCode(kind, text.sliced(comma + 1));
        return -1;
    }
    return indexOfKey(text);
}

// ---- price rules ------------------------------------------------------------------------

std::int64_t Market::taiwanTick(std::int64_t p)
{
    // Bands in P-units at two decimals.
    if (p >= 100000) return 500;
    // Example: 12.35 is 1235 P-units, which falls in the 1000 band with a tick of 5 (0.05).
    if (p >= 50000) return 100;
    if (p >= 10000) return 50;
    if (p >= 5000) return 10;
    if (p >= 1000) return 5;
    return 1;
}

std::int64_t Market::tickAt(const DemoStock& s, std::int64_t price) const
{
    // Taiwan shares, including kind 4, which is never an index, take the band ticks. The tick of 2
    // below therefore applies only in China mode.
    if (!chinaMode() && !s.isIndex)
        return taiwanTick(price);
    if (s.kind == 4)
        return 2;  // index futures: 0.2 at one decimal
    return 1;
}

std::int64_t Market::floorToTick(const DemoStock& s, std::int64_t price) const
{
    // Non-positive prices become 0.
    if (price <= 0)
        return 0;
    const std::int64_t t = tickAt(s, price);
    // The tick is taken at the price itself. Example (Taiwan): 1237 with tick 5 gives 1235, and
    // 1002 gives 1000.
    return price - price % t;
}

std::int64_t Market::ceilToTick(const DemoStock& s, std::int64_t price) const
{
    if (price <= 0)
        return 0;
    const std::int64_t t = tickAt(s, price);
    const std::int64_t r = price % t;
    // Example: 1237 has remainder 2, so 1237 - 2 + 5 = 1240.
    return r == 0 ? price : price - r + t;
}

std::int64_t Market::nearestTick(const DemoStock& s, std::int64_t price) const
{
    const std::int64_t down = floorToTick(s, price);
    const std::int64_t up = ceilToTick(s, price);
    // Ties go up. Example, tick 2 at price 5: down is 4, up is 6, so the result is 6.
    return (price - down) < (up - price) ? down : up;
}

void Market::limitsFor(const DemoStock& s, std::int64_t reference, std::int64_t* up, std::int64_t* down) const
{
    *up = 0;
    *down = 0;
    // No limit, or no reference, leaves both limits at 0, which callers read as "none".
    if (s.limitPercent <= 0 || reference <= 0)
        return;
    const std::int64_t pct = s.limitPercent;
    // Example: reference 1234 at 10% gives up (135740 + 50)/100 = 1357 and down (111060 + 50)/100
    // = 1111.
    if (chinaMode() && s.kind != 4) {
        // Rounded half up at the stock's decimals.
        *up = (reference * (100 + pct) + 50) / 100;
        *down = (reference * (100 - pct) + 50) / 100;
    } else {
        // Inside the band: the up limit rounds down to a tick, the down limit up.
        *up = floorToTick(s, reference * (100 + pct) / 100);
        *down = ceilToTick(s, (reference * (100 - pct) + 99) / 100);
    }
    // The down limit is never below one tick, so prices stay positive.
    if (*down < tickAt(s, 1))
        *down = tickAt(s, 1);
}

// ---- daily history ----------------------------------------------------------------------

std::int32_t Market::dayStamp(const QDate& date)
{
    // Midnight of the date in UTC seconds, truncated to 32 bits.
    return std::int32_t(QDateTime(date, QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
}

void Market::prepareStock(DemoStock& s, int index)
{
    // Seeded by the stock's directory position, so reordering the directory changes every model.
    // Every later draw depends on the order of the draws below.
    Rng rng(mixSeed(m_config.seed, std::uint64_t(index) + 1, 0x5EED));
    // The first draw becomes the stock's own seed, which walk and startDay reuse.
    s.seed = rng.next();
    double price = 10;     // in currency units
    s.volatility = rng.uniform(0.014, 0.032);
    s.drift = 0.0002 + 0.0005 * rng.normal();
    s.activity = std::exp(0.8 * rng.normal());
    s.limitPercent = 10;
    // Log-uniform between 300,000 and 30,000,000.
    double volume = std::exp(rng.uniform(std::log(3e5), std::log(3e7)));

    const bool china = chinaMode();
    // Kinds 3, 160 and 168 are indexes: no limit, fixed activity 3, and volumes in the hundreds of
    // millions.
    if (s.kind == 3 || s.kind == 160 || s.kind == 168) {
        s.isIndex = true;
        s.limitPercent = 0;
        s.volatility = rng.uniform(0.009, 0.016);
        s.drift = 0.0002 + 0.0002 * rng.normal();
        s.activity = 3.0;
        volume = 5e8 * rng.uniform(0.2, 1.0);
        if (china)
            price = s.code.startsWith("399") ? rng.uniform(6000, 12000) : rng.uniform(1800, 4200);
        else
            price = s.code == "IX0043" ? rng.uniform(120, 220) : rng.uniform(6000, 17000);
        // Applied after the range chosen above, so this code always uses this range.
        if (s.code == "000300")
            price = rng.uniform(2500, 4500);
    } else if (s.kind == 4) {
        price = rng.uniform(2500, 4500);
        s.volatility = rng.uniform(0.012, 0.02);
        s.activity = 4.0;
        volume = rng.uniform(2e4, 2e5);
    } else if (s.kind == 5) {
        s.limitPercent = 0;
        price = s.code.startsWith("AG") ? rng.uniform(3000, 6000) : s.code.startsWith("PT") ? rng.uniform(200, 400) : rng.uniform(260, 480);
        s.volatility = rng.uniform(0.006, 0.012);
        s.activity = 0.8;
        volume = rng.uniform(1e3, 5e4);
    } else if (china) {
        if (s.subKind == 2)
            price = s.kind == 1 ? std::exp(rng.uniform(std::log(0.25), std::log(2.5))) : std::exp(rng.uniform(std::log(1.0), std::log(15.0)));
        else if (s.subKind == 3)
            price = rng.uniform(0.7, 2.8), s.volatility *= 0.6;
        else
            price = std::clamp(std::exp(std::log(9.0) + 0.6 * rng.normal()), 2.0, 160.0);
        // The name is already encoded. The test matches its leading ASCII bytes and halves the
        // limit to 5%.
        if (s.name.startsWith("ST") || s.name.startsWith("*ST"))
            s.limitPercent = 5;
        if (s.subKind == 2 || s.subKind == 3)
            s.activity *= 0.3;
    } else {
        // Lognormal around 35, clamped to 6..1500. Volume is converted to lots.
        price = std::clamp(std::exp(std::log(35.0) + 0.85 * rng.normal()), 6.0, 1500.0);
        volume /= 1000;  // lots of 1,000 shares
    }

    const std::int64_t scale = pow10(s.decimals);
    // Start well back in time: the walk drifts from here over the history.
    s.startPrice = std::max<std::int64_t>(tickAt(s, 1), nearestTick(s, std::int64_t(std::llround(price * scale))));
    s.baseVolume = std::max<std::int64_t>(100, std::int64_t(volume));

    // No session has been rolled yet, so the walk is the whole history.
    startDay(s, walk(s));
}

void Market::startDay(DemoStock& s, const std::vector<DailyBar>& bars)
{
    s.quote = Quote();
    // The bars must be non-empty. historyDays ≥ 30 guarantees this.
    s.prevClose = bars.back().close;
    // Keeps the last kRecentBars bars, or every bar if there are fewer.
    s.recent.assign(bars.end() - std::min<std::ptrdiff_t>(kRecentBars, std::ptrdiff_t(bars.size())), bars.end());
    limitsFor(s, s.prevClose, &s.limitUp, &s.limitDown);
    s.state = computeState(bars);

    // The day's move: a part common to the whole market, a part of the stock's own.
    Rng market(mixSeed(m_config.seed, std::uint64_t(m_sessionDate.toJulianDay()), 0x3A7));
    // Drawn from the config seed and the date only, so every stock shares it for the day.
    const double common = market.normal();
    Rng today(mixSeed(s.seed, std::uint64_t(m_sessionDate.toJulianDay())));
    // 0.6² + 0.8² = 1, so the shock keeps unit variance, and any two stocks' shocks correlate at
    // 0.36.
    s.todayReturn = s.drift + s.volatility * (0.6 * common + 0.8 * today.normal());
    if (s.limitPercent > 0)
        s.todayReturn = std::clamp(s.todayReturn, -0.095 * s.limitPercent / 10.0, 0.095 * s.limitPercent / 10.0);
    s.todayGap = 0.3 * s.volatility * today.normal();
    s.revision = nextRevision();
}

bool Market::todayBar(int index, DailyBar* bar) const
{
    const Quote& q = m_stocks[std::size_t(index)].quote;
    // A last price of 0 or less means no trade yet today.
    if (q.last <= 0)
        return false;
    *bar = {dayStamp(m_sessionDate), q.open, q.high, q.low, q.last, q.volume};
    return true;
}

void Market::rollToNextDay()
{
    const std::int32_t today = dayStamp(m_sessionDate);
    for (int i = 0; i < count(); ++i) {
        DemoStock& s = m_stocks[std::size_t(i)];
        DailyBar bar;
        // A stock without trades gets a flat bar at its reference price with volume 0.
        if (!todayBar(i, &bar))
            bar = {today, s.prevClose, s.prevClose, s.prevClose, s.prevClose, 0};
        m_sessionBars[std::size_t(i)].push_back(bar);
    }
    // Keeps tradingDays in step with dailyHistory. walk still draws only m_walkDays bars.
    m_days.push_back(m_sessionDate);
    // Skips weekends: a Friday session rolls to Monday.
    do
        m_sessionDate = m_sessionDate.addDays(1);
    while (m_sessionDate.dayOfWeek() > 5);
    // Changes tradeSeed, so the new day's trades differ from the first day's.
    ++m_dayNumber;
    for (int i = 0; i < count(); ++i) {
        m_trades[std::size_t(i)].clear();
        // Runs after the date moves, because startDay seeds from it. The bar just pushed makes
        // today's last price the new reference.
        startDay(m_stocks[std::size_t(i)], dailyHistory(i));
    }
    m_tradingSecond = 0;
    m_tradesDone = 0;
}

std::uint64_t Market::tradeSeed() const
{
    // The first day keeps the plain seed, so a market that never rolls trades as before.
    return m_dayNumber == 0 ? m_config.seed : mixSeed(m_config.seed, std::uint64_t(m_dayNumber), 0xDA7);
}

std::vector<DailyBar> Market::walk(const DemoStock& s) const
{
    // Seeded only by the stock's seed, so each call returns the same bars.
    Rng rng(s.seed);
    std::vector<DailyBar> bars;
    bars.reserve(m_days.size());
    const std::size_t drawn = std::size_t(m_walkDays);
    // Log of the start price. The target line rises by drift each day, and 2% of the gap to it is
    // pulled back daily.
    const double anchor = std::log(double(s.startPrice));
    std::int64_t close = s.startPrice;
    // China shares trade in lots of 100. Indexes and kinds 4 and 5 use 1.
    const double lotSize = chinaMode() && !s.isIndex && s.kind != 4 && s.kind != 5 ? 100 : 1;

    for (std::size_t d = 0; d < drawn; ++d) {
        std::int64_t up = 0, down = 0;
        // Limits come from the previous close, so each day's bar stays inside its own band.
        limitsFor(s, close, &up, &down);
        auto clampPrice = [&](std::int64_t p) {
            if (up > 0)
                p = std::min(p, up);
            if (down > 0)
                p = std::max(p, down);
            return std::max(p, tickAt(s, 1));
        };
        const double x = std::log(double(close));
        const double target = anchor + s.drift * double(d + 1);
        // All six draws happen every day in a fixed order. Changing that order changes every later
        // bar.
        double shock = rng.normal();
        if (rng.chance(0.03))
            shock *= 2.5;  // the odd big day
        const double r = s.drift + 0.02 * (target - x) + s.volatility * shock;
        const double gap = 0.3 * s.volatility * rng.normal();
        const double wickUp = std::abs(rng.normal()) * s.volatility * 0.45;
        const double wickDown = std::abs(rng.normal()) * s.volatility * 0.45;
        const double volumeNoise = rng.normal();

        DailyBar b;
        b.date = dayStamp(m_days[d]);
        b.close = clampPrice(nearestTick(s, std::llround(double(close) * std::exp(r))));
        b.open = clampPrice(nearestTick(s, std::llround(double(close) * std::exp(gap))));
        const std::int64_t top = std::max(b.open, b.close);
        const std::int64_t bottom = std::min(b.open, b.close);
        // The wick is floored to a tick. The high is never below the body's top.
        b.high = std::max(top, clampPrice(floorToTick(s, std::llround(double(top) * std::exp(wickUp)))));
        b.low = std::min(bottom, clampPrice(ceilToTick(s, std::llround(double(bottom) * std::exp(-wickDown)))));
        // Volume grows with the size of the move. Example: a 5% move multiplies it by 1.4.
        const double v = double(s.baseVolume) * std::exp(0.35 * volumeNoise) * (1.0 + 8.0 * std::abs(r));
        // Rounded down to whole lots, at least one lot. Example: 12,345 with lots of 100 gives
        // 12,300.
        b.volume = std::max<std::int64_t>(std::int64_t(lotSize), std::int64_t(v / lotSize) * std::int64_t(lotSize));
        bars.push_back(b);
        close = b.close;
    }
    return bars;
}

std::vector<DailyBar> Market::dailyHistory(int index) const
{
    // An out-of-range index gives no bars.
    if (index < 0 || index >= count())
        return {};
    std::vector<DailyBar> bars = walk(m_stocks[std::size_t(index)]);
    const auto& rolled = m_sessionBars[std::size_t(index)];
    bars.insert(bars.end(), rolled.begin(), rolled.end());
    return bars;
}

int Market::computeState(const std::vector<DailyBar>& bars) const
{
    const int n = int(bars.size());
    // Needs the 20-bar range plus one earlier close. The rules below are checked in order, and the
    // first match wins.
    if (n < 21)
        return 0;
    auto ma = [&](int len, int back) {
        double sum = 0;
        for (int i = 0; i < len; ++i)
            sum += double(bars[std::size_t(n - 1 - back - i)].close);
        return sum / len;
    };
    const double c = double(bars[std::size_t(n - 1)].close);
    const double c1 = double(bars[std::size_t(n - 2)].close);
    const double c5 = double(bars[std::size_t(n - 6)].close);
    const double r1 = c / c1 - 1;
    const double r5 = c / c5 - 1;
    double hi20 = 0, lo20 = 1e300;
    for (int i = n - 20; i < n; ++i) {
        hi20 = std::max(hi20, double(bars[std::size_t(i)].high));
        lo20 = std::min(lo20, double(bars[std::size_t(i)].low));
    }
    const double ma5 = ma(5, 0), ma10 = ma(10, 0), ma20 = ma(20, 0);
    const double ma5y = ma(5, 1), ma10y = ma(10, 1);

    // Example: a one-day rise of 8% returns 5 even if the averages crossed the same day.
    if (r1 > 0.07) return 5;                              // may have risen too far
    if (r1 < -0.07) return 6;                             // may have fallen too far
    if (c >= hi20 * 0.98 && r5 > 0.06) return 3;          // near a top
    if (c <= lo20 * 1.02 && r5 < -0.06) return 4;         // near a bottom
    if (ma5y <= ma10y && ma5 > ma10) return 1;            // short average crossed up
    if (ma5y >= ma10y && ma5 < ma10) return 2;            // crossed down
    if (c > ma5 && ma5 > ma20) return 7;
    if (c < ma5 && ma5 < ma20) return 8;
    if (ma5 > ma10 && ma10 < ma20) return 9;              // medium trend short, short trend long
    return 0;
}

// ---- intraday session ---------------------------------------------------------------------

int Market::sessionLength() const
{
    return chinaMode() ? kChinaSession : kTaiwanSession;
}

int Market::slotsPerDay() const
{
    // Both ends counted: China 14,400/60 + 1 = 241 slots, Taiwan 271.
    return sessionLength() / 60 + 1;
}

std::int32_t Market::stampOfTradingSecond(int second) const
{
    return stampOn(m_sessionDate, second);
}

int Market::tradingSecondOfStamp(std::int32_t stamp) const
{
    return tradingSecondOfTimeOfDay(int(stamp - dayStamp(m_sessionDate)));
}

std::int32_t Market::stampOn(const QDate& date, int second) const
{
    // Seconds outside the session are clamped to its ends.
    second = std::clamp(second, 0, sessionLength());
    int timeOfDay;
    if (chinaMode())
        timeOfDay = second <= 7200 ? 9 * 3600 + 1800 + second : 13 * 3600 + (second - 7200);
    else
        timeOfDay = 9 * 3600 + second;
    return dayStamp(date) + timeOfDay;
}

int Market::tradingSecondOfTimeOfDay(int t) const
{
    if (chinaMode()) {
        // The inverse of stampOn: before 09:30 gives 0, the break gives 7200, and the afternoon is
        // capped at the session end. Example: 13:15 gives 7200 + 900 = 8100.
        if (t <= 9 * 3600 + 1800)
            return 0;
        if (t <= 11 * 3600 + 1800)
            return t - (9 * 3600 + 1800);
        if (t <= 13 * 3600)
            return 7200;
        return std::min(kChinaSession, 7200 + t - 13 * 3600);
    }
    return std::clamp(t - 9 * 3600, 0, kTaiwanSession);
}

std::int64_t Market::lastPrice(int index) const
{
    const DemoStock& s = m_stocks[std::size_t(index)];
    return s.quote.last > 0 ? s.quote.last : s.prevClose;
}

double Market::changePercent(int index) const
{
    const DemoStock& s = m_stocks[std::size_t(index)];
    if (s.quote.last <= 0 || s.prevClose <= 0)
        return 0;
    return 100.0 * double(s.quote.last - s.prevClose) / double(s.prevClose);
}

int Market::pickStock(double u) const
{
    // u in [0, 1) scaled by the total. Example: the table 1, 4, 6 with u = 0.5 gives target 3, and
    // upper_bound finds index 1.
    const double target = u * m_activityCdf.back();
    const auto it = std::upper_bound(m_activityCdf.begin(), m_activityCdf.end(), target);
    // Guards the case where the target reaches the total, when upper_bound returns the end.
    return std::min(int(it - m_activityCdf.begin()), count() - 1);
}

QList<int> Market::advanceTo(double second)
{
    QList<int> changed;
    second = std::min(second, double(sessionLength()));
    // A time that does not move forward, including NaN, runs nothing.
    if (!(second > m_tradingSecond))
        return changed;
    m_tradingSecond = second;
    // Example: 2.5 s at 50 trades per second gives 125 trades, numbered 0 to 124.
    const std::int64_t due = std::int64_t(std::floor(second * m_config.tradesPerSecond));
    std::vector<char> seen(m_stocks.size(), 0);
    // Each changed stock is listed once, in the order of its first trade.
    for (; m_tradesDone < due; ++m_tradesDone) {
        const int i = trade(m_tradesDone);
        if (!seen[std::size_t(i)]) {
            seen[std::size_t(i)] = 1;
            changed.append(i);
        }
    }
    return changed;
}

int Market::trade(std::int64_t number)
{
    // Each trade draws from its own stream: trade n is the same whatever the steps
    // the session was advanced in.
    Rng rng(mixSeed(tradeSeed(), std::uint64_t(number), 0x7EAD));
    const int index = pickStock(rng.uniform());
    DemoStock& s = m_stocks[std::size_t(index)];
    Quote& q = s.quote;
    // Trade time follows from its number. Example: trade 125 at 50/s is second 2.5, stamped at
    // second 2.
    const double second = double(number) / m_config.tradesPerSecond;
    const std::int32_t stamp = stampOfTradingSecond(int(second));

    auto clampPrice = [&](std::int64_t p) {
        if (s.limitUp > 0)
            p = std::min(p, s.limitUp);
        if (s.limitDown > 0)
            p = std::max(p, s.limitDown);
        return std::max(p, tickAt(s, 1));
    };

    std::int64_t price;
    if (q.last <= 0) {
        // The first trade opens at the reference price times the day's gap.
        price = clampPrice(nearestTick(s, std::llround(double(s.prevClose) * std::exp(s.todayGap))));
    } else {
        // Drift towards the day's path with noise sized so that the stock's expected
        // number of trades spreads about a day's volatility.
        const double progress = second / double(sessionLength());
        const double share = s.activity / m_activityCdf.back();
        // At least 20, to bound the noise. Example: share 0.001 at 50/s in China gives 720 trades,
        // each with noise 0.8σ/√720.
        const double expected = std::max(20.0, share * m_config.tradesPerSecond * sessionLength());
        const double target = std::log(double(s.prevClose)) + s.todayReturn * progress;
        const double x = std::log(double(q.last));
        const double step = 0.08 * (target - x) + 0.8 * s.volatility / std::sqrt(expected) * rng.normal();
        price = clampPrice(nearestTick(s, std::llround(double(q.last) * std::exp(step))));
        // When rounding leaves the price unchanged, 35% of such trades step one tick toward the
        // target, never below one tick.
        if (price == q.last && rng.chance(0.35)) {
            const std::int64_t t = tickAt(s, price);
            price = clampPrice(target > x ? price + t : std::max(t, price - t));
        }
    }
    // The first trade compares with the reference price.
    const bool upTick = q.last <= 0 ? price >= s.prevClose : price >= q.last;

    int volume;
    if (s.isIndex)
        volume = int(std::min(2e9, 1e4 * std::exp(1.0 + rng.normal())));
    else if (!chinaMode())
        volume = 1 + int(std::min(5e4, std::exp(0.8 + 1.1 * rng.normal())));
    else if (s.kind == 4 || s.kind == 5)
        volume = 1 + int(std::min(5e3, std::exp(0.8 + rng.normal())));
    else
        volume = 100 * (1 + int(std::min(1e5, std::exp(1.5 + 1.1 * rng.normal()))));

    // The first trade of the day sets open, high and low. A future's open interest starts at its
    // base volume.
    if (q.open <= 0) {
        q.open = q.high = q.low = price;
        if (s.kind == 4)
            q.openInterest = s.baseVolume;
    }
    q.high = std::max(q.high, price);
    q.low = std::min(q.low, price);
    q.last = price;
    q.lastVolume = volume;
    q.volume += volume;
    const double unitShares = chinaMode() ? 1.0 : 1000.0;
    // Price in currency × volume × shares per unit. Example, Taiwan 1235 at 2 decimals for 3 lots:
    // 12.35 × 3 × 1000 = 37,050.
    q.amount += std::int64_t(double(price) / double(pow10(s.decimals)) * volume * unitShares);
    q.trades += 1;
    q.lastTime = stamp;
    s.revision = nextRevision();
    if (s.kind == 4)
        q.openInterest = std::max<std::int64_t>(0, q.openInterest + (rng.chance(0.5) ? volume / 2 : -volume / 2));
    // Indexes get no book. Their levels stay at the zeros Quote() resets them to each day.
    if (!s.isIndex)
        setBook(s, price, upTick, rng.next());

    // The quote is recorded after setBook, so the trade stores the best bid and ask that follow
    // it.
    m_trades[std::size_t(index)].push_back(Trade{stamp, volume, price, q.bid[0], q.ask[0]});
    return index;
}

void Market::setBook(DemoStock& s, std::int64_t price, bool upTick, std::uint64_t hash)
{
    Quote& q = s.quote;
    const std::int64_t t = tickAt(s, price);
    // An up-tick is taken as a trade at the ask. Example (Taiwan): 1235 up gives bid 1230 and ask
    // 1235.
    const std::int64_t bestBid = upTick ? price - t : price;
    const std::int64_t bestAsk = upTick ? price : price + t;
    std::int64_t b = bestBid, a = bestAsk;
    for (int i = 0; i < 5; ++i) {
        // Levels beyond a limit, or at a zero bid, get price 0 and volume 0.
        const bool bidOk = b > 0 && (s.limitDown <= 0 || b >= s.limitDown);
        const bool askOk = s.limitUp <= 0 || a <= s.limitUp;
        q.bid[i] = bidOk ? b : 0;
        q.ask[i] = askOk ? a : 0;
        const int lot = chinaMode() && s.kind != 4 && s.kind != 5 ? 100 : 1;
        // Each level takes 6 bits of the hash, bids from bit 0 and asks from bit 30, giving 1 to
        // 97 lots.
        q.bidVolume[i] = bidOk ? lot * int(1 + (hash >> (i * 6)) % 97) : 0;
        q.askVolume[i] = askOk ? lot * int(1 + (hash >> (i * 6 + 30)) % 97) : 0;
        // The tick is taken just below b, so crossing a band edge uses the lower band's tick.
        // Example: 1000 steps to 999. Once b reaches 0 it stays 0.
        b = b > 0 ? b - tickAt(s, b - 1) : 0;
        a += tickAt(s, a);
    }
}

}  // namespace demo
