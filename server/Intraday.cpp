/*
 * Reconstructs intraday data for one stock. Past days get a minute path generated from each daily
 * bar and seeded by stock and date, so repeated calls give the same minutes. Today's bars come
 * from the market's recorded trades up to the current trading second. Minute bars are grouped into
 * longer periods, and one-minute tick slots carry the last price and the running average price.
 * Trend points count shares above and below their previous close and average the change of the
 * larger and smaller halves by size. Small helpers map trading seconds to bar and slot numbers
 * used here and by the payload builders.
 */
#include "server/Intraday.h"

#include "server/DemoRandom.h"

#include <algorithm>
#include <cmath>

namespace demo {
namespace {

bool isMarketShare(const DemoStock& s)
{
    // Indexes and kinds 4 and 5 never count. Otherwise kinds 96 and 128 or sub-kinds 1 and 2 do.
    if (s.isIndex || s.kind == 4 || s.kind == 5)
        return false;
    return s.kind == 96 || s.kind == 128 || s.subKind == 1 || s.subKind == 2;
}

// Bars of `period` minutes from a day's one-minute bars.
void aggregate(const Market& m, const std::vector<MinuteBar>& minutes, const QDate& date, int period, std::vector<MinuteBar>* out)
{
    // Groups of `period` minutes, with a possibly shorter last group. Each group is stamped at the
    // end of its last minute: 270 minutes at period 60 end at minutes 60, 120, 180, 240 and 270.
    const int total = int(minutes.size());
    for (int from = 0; from < total; from += period) {
        const int to = std::min(total, from + period);
        MinuteBar b = minutes[std::size_t(from)];
        for (int k = from + 1; k < to; ++k) {
            const MinuteBar& x = minutes[std::size_t(k)];
            b.high = std::max(b.high, x.high);
            b.low = std::min(b.low, x.low);
            b.close = x.close;
            b.volume += x.volume;
            b.amount += x.amount;
        }
        b.time = m.stampOn(date, to * 60);
        out->push_back(b);
    }
}

}  // namespace

int sessionMinutes(const Market& m)
{
    // Integer division drops any part minute.
    return m.sessionLength() / 60;
}

int barsPerDay(const Market& m, int period)
{
    period = std::max(1, period);
    // Rounded up, so a 270-minute session at period 60 has 5 bars.
    return (sessionMinutes(m) + period - 1) / period;
}

int barOfSecond(int second, int period)
{
    const int length = std::max(1, period) * 60;
    // A bar includes its end second. At period 5, seconds 1 to 300 give bar 0 and second 301 gives
    // bar 1; seconds at or below 0 give bar 0.
    return second <= 0 ? 0 : (second + length - 1) / length - 1;
}

int currentBar(const Market& m, int period)
{
    // After the close this stays on the day's last bar.
    return std::min(barOfSecond(int(m.tradingSecond()), period), barsPerDay(m, period) - 1);
}

std::vector<MinuteBar> dayPath(const Market& m, int index, const DailyBar& day, const QDate& date)
{
    const DemoStock& s = m.stock(index);
    const int minutes = sessionMinutes(m);
    // Seeded by the stock and the date's Julian day, so a given day always gets the same path.
    Rng rng(mixSeed(s.seed, std::uint64_t(date.toJulianDay()), 0x9A7));

    // A bridge from the open to the close, its excursions stretched to the high and low.
    std::vector<double> walk(std::size_t(minutes) + 1, 0.0);
    for (int k = 1; k <= minutes; ++k)
        walk[std::size_t(k)] = walk[std::size_t(k - 1)] + rng.normal();
    const double open = double(day.open), close = double(day.close);
    const double sigma = std::max(1.0, double(day.high - day.low)) / (2.0 * std::sqrt(double(minutes)));
    std::vector<double> path(walk.size());
    for (int k = 0; k <= minutes; ++k) {
        // Subtracting t times the walk's end pins the random part to zero at both ends. The path
        // therefore starts exactly at the open and ends at the close. Sigma uses a range of at
        // least 1.
        const double t = double(k) / minutes;
        path[std::size_t(k)] = open + (close - open) * t + (walk[std::size_t(k)] - t * walk.back()) * sigma;
    }
    const double top = std::max(open, close), bottom = std::min(open, close);
    // Only interior minutes 1 to minutes−1 are searched; the endpoints are the open and close.
    int argMax = 1, argMin = 1;
    for (int k = 1; k < minutes; ++k) {
        if (path[std::size_t(k)] > path[std::size_t(argMax)])
            argMax = k;
        if (path[std::size_t(k)] < path[std::size_t(argMin)])
            argMin = k;
    }
    const double rawMax = path[std::size_t(argMax)], rawMin = path[std::size_t(argMin)];
    // Points above the higher of open and close are stretched linearly so the highest reaches the
    // day's high, and points below the lower one likewise reach the low. With top 100, high 104
    // and raw maximum 102, a point at 101 becomes 102.
    for (int k = 1; k < minutes; ++k) {
        double& x = path[std::size_t(k)];
        if (x > top)
            x = rawMax > top ? top + (x - top) * (double(day.high) - top) / (rawMax - top) : top;
        else if (x < bottom)
            x = rawMin < bottom ? bottom - (bottom - x) * (bottom - double(day.low)) / (bottom - rawMin) : bottom;
    }
    // The extremes are then set to exactly the high and low when there are interior minutes and
    // the two extremes differ.
    if (minutes >= 3 && argMax != argMin) {
        path[std::size_t(argMax)] = double(day.high);
        path[std::size_t(argMin)] = double(day.low);
    }
    std::vector<std::int64_t> price(path.size());
    for (std::size_t k = 0; k < path.size(); ++k)
        price[k] = std::clamp(m.nearestTick(s, std::llround(path[k])), day.low, day.high);
    price.front() = day.open;
    price.back() = day.close;

    // Volume: more at the open and the close.
    std::vector<double> weight(static_cast<std::size_t>(minutes));
    double sum = 0;
    for (int j = 0; j < minutes; ++j) {
        // x runs from about −1 at the open to +1 at the close. The base weight is therefore near
        // 2.5 at the ends and 1 in the middle, times log-normal noise.
        const double x = (double(j) + 0.5 - minutes / 2.0) / (minutes / 2.0);
        weight[std::size_t(j)] = (1.0 + 1.5 * x * x) * std::exp(0.4 * rng.normal());
        sum += weight[std::size_t(j)];
    }
    std::vector<MinuteBar> out(static_cast<std::size_t>(minutes));
    std::int64_t given = 0;
    for (int j = 0; j < minutes; ++j) {
        MinuteBar& b = out[std::size_t(j)];
        b.open = price[std::size_t(j)];
        b.close = price[std::size_t(j) + 1];
        b.high = std::max(b.open, b.close);
        b.low = std::min(b.open, b.close);
        // Shares are truncated, and the last minute takes the remainder, so the minutes add up to
        // the day's volume.
        b.volume = j + 1 < minutes ? std::int64_t(double(day.volume) * weight[std::size_t(j)] / sum) : std::max<std::int64_t>(0, day.volume - given);
        given += b.volume;
        b.amount = double(b.close) * double(b.volume);
        b.time = m.stampOn(date, (j + 1) * 60);
    }
    return out;
}

int pastDaysFor(const Market& m, int period, int bars)
{
    const int perDay = barsPerDay(m, period);
    // Days needed to hold the asked bars, between 1 and the number of trading days. For example,
    // 100 bars at 54 bars per day need 2 days.
    const int days = (std::max(1, bars) + perDay - 1) / perDay;
    return std::clamp(days, 1, std::max(1, int(m.tradingDays().size())));
}

MinuteSeries minuteSeries(const Market& m, int index, int period, int pastDays)
{
    MinuteSeries series;
    // Periods are limited to 1–60 minutes.
    period = std::clamp(period, 1, 60);
    series.period = period;
    const std::vector<DailyBar> history = m.dailyHistory(index);
    const auto& days = m.tradingDays();
    const int n = int(std::min(history.size(), days.size()));
    const int first = std::max(0, n - std::max(0, pastDays));
    for (int d = first; d < n; ++d)
        aggregate(m, dayPath(m, index, history[std::size_t(d)], days[std::size_t(d)]), days[std::size_t(d)], period, &series.bars);
    // Marks where today's bars start, after the aggregated past days.
    series.todayFirst = int(series.bars.size());

    // Today from the trades; bars without a trade stay at the last price.
    const DemoStock& s = m.stock(index);
    const int perDay = barsPerDay(m, period);
    const int current = currentBar(m, period);
    std::vector<MinuteBar> today(std::size_t(current) + 1);
    std::vector<char> traded(today.size(), 0);
    for (const Trade& t : m.trades(index)) {
        // Trades after the close fall into the last bar; trades outside 0..current are skipped.
        const int b = std::min(barOfSecond(m.tradingSecondOfStamp(t.time), period), perDay - 1);
        if (b < 0 || b > current)
            continue;
        MinuteBar& bar = today[std::size_t(b)];
        // A bar's first trade sets its open, high and low.
        if (!traded[std::size_t(b)]) {
            traded[std::size_t(b)] = 1;
            bar.open = bar.high = bar.low = t.price;
        }
        bar.high = std::max(bar.high, t.price);
        bar.low = std::min(bar.low, t.price);
        bar.close = t.price;
        bar.volume += t.volume;
        bar.amount += double(t.price) * double(t.volume);
    }
    std::int64_t last = s.prevClose;
    // A bar with no trade is flat at the last price, starting from the previous close.
    for (int b = 0; b <= current; ++b) {
        MinuteBar& bar = today[std::size_t(b)];
        if (!traded[std::size_t(b)])
            bar.open = bar.high = bar.low = bar.close = last;
        last = bar.close;
        // Each bar is stamped at its end, capped at the session end.
        bar.time = m.stampOfTradingSecond(std::min((b + 1) * period * 60, m.sessionLength()));
        series.bars.push_back(bar);
    }
    return series;
}

// ---- tick slots -----------------------------------------------------------------------

int slotOfSecond(int second)
{
    // Slot k covers seconds (k−1)·60+1 to k·60, and second 0 or less is slot 0. Second 60 is slot
    // 1 while barOfSecond gives bar 0, so slots run one ahead of one-minute bars.
    return second <= 0 ? 0 : (second + 59) / 60;
}

int currentSlot(const Market& m)
{
    return std::min(slotOfSecond(int(m.tradingSecond())), m.slotsPerDay() - 1);
}

int completedSlot(const Market& m)
{
    // Floors the second, so slot k counts as complete once second k·60 is reached; second 119.5
    // gives 1.
    return std::clamp(int(std::floor(m.tradingSecond() / 60.0)), 0, m.slotsPerDay() - 1);
}

std::vector<TickSlot> tickSlots(const Market& m, int index)
{
    const DemoStock& s = m.stock(index);
    const double scale = double(scaleOfDecimals(s.decimals));
    const int current = currentSlot(m);
    std::vector<TickSlot> slotList(static_cast<std::size_t>(current) + 1);
    std::vector<std::int64_t> lastPrice(slotList.size(), 0);
    std::vector<double> amount(slotList.size(), 0.0), volume(slotList.size(), 0.0);
    for (const Trade& t : m.trades(index)) {
        // Later trades in the list overwrite lastPrice, so each slot keeps the price of its last
        // trade in list order.
        const int k = std::min(slotOfSecond(m.tradingSecondOfStamp(t.time)), m.slotsPerDay() - 1);
        if (k < 0 || k > current)
            continue;
        lastPrice[std::size_t(k)] = t.price;
        slotList[std::size_t(k)].volume += t.volume;
        amount[std::size_t(k)] += double(t.price) * double(t.volume);
        volume[std::size_t(k)] += double(t.volume);
    }
    std::int64_t price = 0;
    double cumAmount = 0, cumVolume = 0;
    for (int k = 0; k <= current; ++k) {
        TickSlot& slot = slotList[std::size_t(k)];
        // Prices carry forward across empty slots and stay 0 before the first trade. The average
        // is 0 until some volume exists.
        if (lastPrice[std::size_t(k)] > 0)
            price = lastPrice[std::size_t(k)];
        cumAmount += amount[std::size_t(k)];
        cumVolume += volume[std::size_t(k)];
        slot.time = m.stampOfTradingSecond(k * 60);
        // The scale turns integer price units into a real price by the stock's decimals.
        slot.price = double(price) / scale;
        slot.average = cumVolume > 0 ? cumAmount / cumVolume / scale : 0.0;
    }
    return slotList;
}

// ---- market trend ---------------------------------------------------------------------

std::vector<TrendPoint> trendPoints(const Market& m, int first, int last)
{
    first = std::max(0, first);
    last = std::min(last, m.slotsPerDay() - 1);
    // The range is clamped to the day's slots, and an empty or reversed range gives no points.
    if (last < first)
        return {};
    // Counts start at slot 0 even when `first` is later, because each stock's price is carried
    // forward from its earliest trades.
    const int slotCount = last + 1;
    std::vector<int> advancing(static_cast<std::size_t>(slotCount), 0), declining(static_cast<std::size_t>(slotCount), 0);
    std::vector<double> bigSum(static_cast<std::size_t>(slotCount), 0.0), smallSum(static_cast<std::size_t>(slotCount), 0.0);

    std::vector<int> shares;
    std::vector<double> size;
    for (int i = 0; i < m.count(); ++i) {
        if (isMarketShare(m.stock(i)) && m.stock(i).prevClose > 0) {
            shares.push_back(i);
            size.push_back(double(m.stock(i).prevClose) * double(m.stock(i).baseVolume));
        }
    }
    if (shares.empty())
        return {};
    std::vector<double> sorted = size;
    // The upper middle value serves as the median, and shares at or above it are big. For example,
    // sizes 1, 2, 3 and 4 give median 3, so 3 and 4 are big.
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    int bigCount = 0, smallCount = 0;

    for (std::size_t n = 0; n < shares.size(); ++n) {
        const int i = shares[n];
        const bool big = size[n] >= median;
        (big ? bigCount : smallCount) += 1;
        const DemoStock& s = m.stock(i);
        const auto& trades = m.trades(i);
        std::size_t t = 0;
        std::int64_t price = 0;
        for (int k = 0; k < slotCount; ++k) {
            // The trades are walked once per stock in list order, moving the price up to slot k.
            while (t < trades.size() && slotOfSecond(m.tradingSecondOfStamp(trades[t].time)) <= k)
                price = trades[t++].price;
            // A stock without a trade yet adds nothing to that slot's counts or sums.
            if (price <= 0)
                continue;
            const double change = double(price - s.prevClose) / double(s.prevClose);
            if (price > s.prevClose)
                ++advancing[std::size_t(k)];
            else if (price < s.prevClose)
                ++declining[std::size_t(k)];
            (big ? bigSum : smallSum)[std::size_t(k)] += change;
        }
    }
    std::vector<TrendPoint> out;
    out.reserve(static_cast<std::size_t>(slotCount - first));
    const double total = double(shares.size());
    for (int k = first; k < slotCount; ++k) {
        TrendPoint p;
        p.time = m.stampOfTradingSecond(k * 60);
        // 600 advancing and 300 declining out of 1000 shares give 300.
        p.trend = std::int16_t(std::lround(1000.0 * (advancing[std::size_t(k)] - declining[std::size_t(k)]) / total));
        // The mean change of the big group in hundredths of a percent, clamped to fit int16. For
        // example, a sum of 5.0 over 250 big shares gives 200.
        p.dragon = std::int16_t(std::clamp(std::lround(10000.0 * bigSum[std::size_t(k)] / std::max(1, bigCount)), -30000L, 30000L));
        p.phoenix = std::int16_t(std::clamp(std::lround(10000.0 * smallSum[std::size_t(k)] / std::max(1, smallCount)), -30000L, 30000L));
        out.push_back(p);
    }
    return out;
}

}  // namespace demo
