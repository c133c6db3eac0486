/*
 * Computes the decision values for daily and minute bars. DailyModel takes daily bars oldest
 * first, one push per bar. Each push judges the new bar from rings of earlier bars and inventory
 * flows, plus a kept position, and only then stores it. decideDaily runs a fresh model over a
 * series, and backTest replays its signals. MinuteModel does the same for minute bars with an EMA
 * decision line and a hold state that gives trade codes; decideMinutes answers time -1 bars with
 * predict(), which changes no state. Both split a bar's flows through flowsOf, whose generator is
 * seeded by the stock seed and the bar's date or time, so the same bars give the same results.
 */
#include "server/Decisions.h"

#include "server/DemoRandom.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace demo {
namespace {

std::int32_t clampInt32(double v)
{
    // NaN and infinities become 0; other values are rounded and then saturated. Example: 3e9
    // becomes 2147483647.
    if (!std::isfinite(v))
        return 0;
    return std::int32_t(std::clamp(std::llround(v), static_cast<long long>(INT32_MIN), static_cast<long long>(INT32_MAX)));
}

double round2(double v)
{
    // Example: 1.234 becomes 1.23; a non-finite value becomes 0.
    return std::isfinite(v) ? std::round(v * 100.0) / 100.0 : 0.0;
}

// Flows split by a generator seeded per bar; `moneyUnit` is the currency per flow unit.
Flows splitFlows(const DemoStock& s, double money, double move, std::uint64_t salt)
{
    Flows f;
    // The draws happen in the order main, large, middle, so changing that order changes every
    // split.
    Rng rng(mixSeed(s.seed, salt));
    const double flow = money * move;
    f.main = std::llround(flow * rng.uniform(0.25, 0.45));
    f.large = std::llround(flow * rng.uniform(0.12, 0.3));
    f.middle = std::llround(flow * rng.uniform(-0.1, 0.2));
    // Retail takes the opposite of the other three, so the four flows always sum to zero. Example:
    // flow 1000 with draws 0.3, 0.2 and 0.1 gives main 300, large 200, middle 100 and retail -600.
    f.retail = -(f.main + f.large + f.middle);
    return f;
}

double moveOf(std::int64_t open, std::int64_t close, std::int64_t reference)
{
    // The open-to-close move, plus half the move from the reference, both relative to the
    // reference. Example: open 100, close 110, reference 100 gives 0.1 + 0.05 = 0.15.
    return double(close - open) / double(reference) + 0.5 * double(close - reference) / double(reference);
}

}  // namespace

std::int64_t scaleOfDecimals(int decimals)
{
    std::int64_t s = 1;
    // Decimals of 0 or below give 1.
    for (int i = 0; i < decimals; ++i)
        s *= 10;
    return s;
}

double sharesPerVolumeUnit(const DemoStock& s)
{
    return s.kind == 96 || s.kind == 128 ? 1000.0 : 1.0;
}

double moneyOf(const DemoStock& s, std::int64_t volume, std::int64_t price)
{
    // Example: 50 lots of a kind-96 stock at 12345 with 2 decimals gives 50 × 1000 × 123.45 / 1e4
    // = 617.25.
    return double(volume) * sharesPerVolumeUnit(s) * double(price) / double(scaleOfDecimals(s.decimals)) / 1e4;
}

Flows flowsOf(const DemoStock& s, std::int64_t open, std::int64_t close, std::int64_t reference, std::int64_t volume, std::uint64_t salt)
{
    // A reference of 0 or below would make moveOf divide by it, so the bar gets zero flows
    // instead.
    if (reference <= 0)
        return {};
    return splitFlows(s, moneyOf(s, volume, close), moveOf(open, close, reference), salt);
}

// ---- daily ----------------------------------------------------------------------------

DailyModel::DailyModel(const DemoStock& stock)
    : m_stock(&stock)
    , m_scale(scaleOfDecimals(stock.decimals))
{
}

const DailyBar& DailyModel::barAgo(int k) const
{
    // k = 1 is the newest stored bar. This needs 1 ≤ k ≤ min(m_seen, kWindow), so the index is not
    // negative and the slot has not been overwritten. Example: m_seen 32, k 1 reads slot 1, where
    // push stored bar 31.
    return m_bars[std::size_t((m_seen - k) % kWindow)];
}

std::int64_t DailyModel::closeAgo(int k) const
{
    return barAgo(k).close;
}

double DailyModel::averageClose(int length) const
{
    // The average covers at most the bars seen and the window. Example: after 3 bars,
    // averageClose(5) averages 3 closes; with none seen it returns 0.
    const int n = std::min({length, m_seen, kWindow});
    double sum = 0;
    for (int k = 1; k <= n; ++k)
        sum += double(closeAgo(k));
    return n > 0 ? sum / n : 0;
}

DailyDecision DailyModel::push(const DailyBar& bar)
{
    DailyDecision d;
    if (m_seen == 0) {
        d.decision = d.navigation = d.direction = bar.open;
    } else {
        const DailyBar& p = barAgo(1);
        const double typical = double(p.high + p.low + 2 * p.close) / 4.0;
        // The decision is half the previous bar's typical price and half the 5-close average.
        // Example: high 110, low 90, close 100 give typical 100; with an average of 104 the
        // decision is 102.
        d.decision = std::llround(0.5 * typical + 0.5 * averageClose(5));
        d.navigation = std::llround(averageClose(10));
        d.direction = std::llround(averageClose(30));
    }
    // Returns before anything is stored, so m_seen, the rings and the position stay as they were.
    // Flows, traded and energyPercent stay 0, and the signal stays ' '.
    if (isPredictionDate(bar.date)) {
        d.invEnergy = m_last.invEnergy;
        d.invAverage = m_last.invAverage;
        d.invDirection = m_last.invDirection;
        d.position = m_position;
        return d;
    }

    const std::int64_t prevClose = m_seen > 0 ? closeAgo(1) : bar.open;
    // The date's bits are read as unsigned 32-bit, so each date seeds its own split, the same on
    // every run.
    const Flows f = flowsOf(*m_stock, bar.open, bar.close, prevClose, bar.volume, std::uint64_t(std::uint32_t(bar.date)));
    d.retail = clampInt32(double(f.retail));
    d.middle = clampInt32(double(f.middle));
    d.large = clampInt32(double(f.large));
    d.main = clampInt32(double(f.main));
    const double money = moneyOf(*m_stock, bar.volume, bar.close);
    // Main and money are both in ten-thousands. Example: main 300 over money 1000 gives 30.00; the
    // result is clamped to ±100.
    d.energyPercent = money > 0 ? round2(std::clamp(100.0 * double(d.main) / money, -100.0, 100.0)) : 0.0;

    // Inventory: main force and large holders' share of the money over ten bars, its
    // five-bar average, and how far it stands from that average.
    const std::size_t slot = std::size_t(m_seen % 10);
    m_invFlow[slot] = double(d.main) + double(d.large);
    m_invMoney[slot] = money;
    double flowSum = 0, moneySum = 0;
    // Before ten bars are seen, only the filled slots are summed.
    for (int k = 0; k < std::min(m_seen + 1, 10); ++k) {
        flowSum += m_invFlow[k];
        moneySum += m_invMoney[k];
    }
    const double energy = moneySum > 0 ? 100.0 * flowSum / moneySum : 0.0;
    m_invEnergies[m_seen % 5] = energy;
    double avg = 0;
    const int avgCount = std::min(m_seen + 1, 5);
    for (int k = 0; k < avgCount; ++k)
        avg += m_invEnergies[k];
    avg /= avgCount;
    // Scaled to P-units. Example: energy 12.345 with 2 decimals gives llround(1234.5) = 1235.
    d.invEnergy = std::llround(energy * double(m_scale));
    d.invAverage = std::llround(avg * double(m_scale));
    // Taken from the two rounded values, so it equals exactly the difference the client receives.
    d.invDirection = d.invEnergy - d.invAverage;

    // Signal letter, keeping the position the way the client derives it.
    if (m_seen == 0) {
        // The first real bar always starts short, so the first bullish bar afterwards gives B or
        // A.
        d.signal = 'D';
        m_position = Position::Short;
        m_sinceSignal = 0;
    } else {
        const std::int64_t o = bar.open, h = bar.high, l = bar.low, c = bar.close;
        const double change = prevClose > 0 ? double(c - prevClose) / double(prevClose) : 0.0;
        const bool bull = c > d.decision && c > d.navigation;
        const bool bear = c < d.decision && c < d.navigation;
        // Trades at the decision price when the bar's range reaches it, otherwise at the open.
        // Example: decision 102 with low 98 and high 105 gives 102; with low 103 it gives the
        // open.
        auto tradedAtDecision = [&] { return (l <= d.decision && d.decision <= h) ? d.decision : o; };
        if (m_position == Position::Short && bull) {
            d.signal = change >= 0.04 ? 'A' : 'B';
            d.traded = tradedAtDecision();
            m_position = Position::Long;
            m_sinceSignal = 0;
        } else if (m_position == Position::Long && bear) {
            d.signal = change <= -0.04 ? 'P' : 'S';
            d.traded = tradedAtDecision();
            m_position = Position::Short;
            m_sinceSignal = 0;
        } else {
            const int lookback = std::min(m_seen, 10);
            std::int64_t high10 = 0, low10 = INT64_MAX;
            for (int k = 1; k <= lookback; ++k) {
                high10 = std::max(high10, barAgo(k).high);
                low10 = std::min(low10, barAgo(k).low);
            }
            const std::int64_t range = h - l;
            const DailyBar& p = barAgo(1);
            if (m_position == Position::Long) {
                // An upper shadow of at least 40 % of the range, on a new high over up to ten
                // earlier bars. Example: h 110, l 100, o 101, c 104 gives 6 × 10 = 60 ≥ 40 × 1, so
                // H.
                if (m_seen >= 3 && h > high10 && range > 0 && (h - std::max(o, c)) * 10 >= range * 4) {
                    d.signal = 'H';
                } else if (m_sinceSignal >= 2 && m_sinceAdd >= 3 && c > p.high && c > d.navigation && d.main > 0) {
                    d.signal = 'b';
                    d.traded = c;
                    m_sinceAdd = 0;
                }
            } else {
                if (m_seen >= 3 && l < low10 && range > 0 && (std::min(o, c) - l) * 10 >= range * 4) {
                    d.signal = 'F';
                } else if (m_sinceSignal >= 2 && m_sinceAdd >= 3 && c < p.low && c < d.navigation && d.main < 0) {
                    d.signal = 's';
                    d.traded = c;
                    m_sinceAdd = 0;
                }
            }
        }
    }
    d.position = m_position;
    // Both counters also step on signal bars. After a turn, m_sinceSignal reaches 2 only on the
    // second bar after it, which is the earliest bar that can get b or s.
    ++m_sinceSignal;
    ++m_sinceAdd;

    // The bar is stored only after it is judged, so every barAgo in this call saw earlier bars
    // only.
    m_bars[std::size_t(m_seen % kWindow)] = bar;
    ++m_seen;
    // Prediction bars copy their inventory values from here.
    m_last = d;
    return d;
}

std::vector<DailyDecision> decideDaily(const DemoStock& stock, const std::vector<DailyBar>& bars)
{
    DailyModel model(stock);
    std::vector<DailyDecision> out;
    out.reserve(bars.size());
    // A fresh model for each call, giving one decision per bar in the same order.
    for (const DailyBar& b : bars)
        out.push_back(model.push(b));
    return out;
}

BackTest backTest(const DemoStock& stock, const std::vector<DailyBar>& bars, const std::vector<DailyDecision>& decisions)
{
    const double scale = double(scaleOfDecimals(stock.decimals));
    double amount = 0, rate = 0;
    std::int64_t bought = 0;
    std::int64_t lastClose = 0;
    // Prediction bars are skipped, so an open position is valued at the last real close.
    for (std::size_t i = 0; i < bars.size() && i < decisions.size(); ++i) {
        if (isPredictionDate(bars[i].date))
            continue;
        lastClose = bars[i].close;
        const char sig = decisions[i].signal;
        const std::int64_t price = decisions[i].traded > 0 ? decisions[i].traded : bars[i].close;
        // A bought price of 0 means flat: a buy counts only when flat and a sell only when
        // holding, so repeated letters are ignored.
        if ((sig == 'B' || sig == 'A') && bought == 0) {
            bought = price;
        } else if ((sig == 'S' || sig == 'P') && bought > 0) {
            // Profit on 1000 shares in currency units. Example: buy 10000 and sell 10500 with 2
            // decimals gives 500 × 1000 / 100 = 5000, rate 5. Rates of trades are added, not
            // compounded.
            amount += double(price - bought) * 1000.0 / scale;
            rate += 100.0 * double(price - bought) / double(bought);
            bought = 0;
        }
    }
    if (bought > 0 && lastClose > 0) {
        amount += double(lastClose - bought) * 1000.0 / scale;
        rate += 100.0 * double(lastClose - bought) / double(bought);
    }
    return {clampInt32(amount), clampInt32(rate)};
}

// ---- minute --------------------------------------------------------------------------

int strengthOf(std::int64_t flow, std::int64_t holding)
{
    if (flow > 0)
        return holding < 1 ? 1 : 4;
    if (flow < 0)
        return holding < 0 ? 2 : holding == 0 ? 3 : 5;
    return 0;
}

MinuteModel::MinuteModel(const DemoStock& stock, int period, int sessionMinutes)
    : m_stock(&stock)
{
    // Volatility is scaled by the square root of the bar's share of the session (capped at 1),
    // with a floor of 0.0015. Example: 0.02 with 5 of 270 minutes gives about 0.00272.
    const double share = double(std::max(1, period)) / double(std::max(1, sessionMinutes));
    m_barVolatility = std::max(0.0015, stock.volatility * std::sqrt(std::min(1.0, share)));
}

MinuteDecision MinuteModel::predict() const
{
    MinuteDecision d;
    // The lines come from bars already pushed only. Flows, holdings and the code stay at their
    // defaults.
    d.decision = std::llround(m_ema);
    const int n = std::min(m_seen, kNavigation);
    double sum = 0;
    for (int k = 0; k < n; ++k)
        sum += double(m_closes[k]);
    d.navigation = n > 0 ? std::llround(sum / n) : 0;
    // Extra here is the previous close in price units, rounded to two decimals.
    d.extra = round2(double(m_prevClose) / double(scaleOfDecimals(m_stock->decimals)));
    d.invTrend = round2(m_invTrend);
    d.invDirection = round2(m_invTrend - m_invEma);
    return d;
}

MinuteDecision MinuteModel::push(const MinuteBar& bar)
{
    // The first bar has no earlier lines, so both lines start at its open.
    MinuteDecision d = m_seen > 0 ? predict() : MinuteDecision();
    if (m_seen == 0)
        d.decision = d.navigation = bar.open;
    const double scale = double(scaleOfDecimals(m_stock->decimals));
    const std::int64_t o = bar.open, h = bar.high, l = bar.low, c = bar.close;
    const std::int64_t prevClose = m_seen > 0 ? m_prevClose : o;

    // Flows in hundreds of the currency (a minute moves the price little).
    const Flows f = prevClose > 0 ? [&] {
        Flows g = flowsOf(*m_stock, o, c, prevClose, bar.volume, std::uint64_t(std::uint32_t(bar.time)) * 61 + 7);
        // The flows are rounded before this scaling, so every minute flow is a multiple of 100.
        g.retail *= 100, g.middle *= 100, g.large *= 100, g.main *= 100;
        return g;
    }() : Flows();
    const std::int64_t flow[4] = {f.retail, f.middle, f.large, f.main};
    // A ring of the last kHoldWindow bars' flows; holdings sum only the filled slots.
    const std::size_t slot = std::size_t(m_seen % kHoldWindow);
    for (int k = 0; k < 4; ++k)
        m_flows[slot][k] = flow[k];
    const int window = std::min(m_seen + 1, kHoldWindow);
    for (int k = 0; k < 4; ++k) {
        std::int64_t sum = 0, total = 0;
        for (int b = 0; b < window; ++b) {
            sum += m_flows[b][k];
            total += std::abs(m_flows[b][k]);
        }
        // A holding that is small beside the flows of the window counts as none.
        d.holding[k] = std::abs(sum) * 10 < total ? 0 : clampInt32(double(sum));
        d.flow[k] = clampInt32(double(flow[k]));
    }
    d.mainStrength = strengthOf(d.flow[3], d.holding[3]);
    d.largeStrength = strengthOf(d.flow[2], d.holding[2]);
    // Average price rounded to four decimals; a bar without volume uses its close.
    d.extra = bar.volume > 0 ? std::round(bar.amount / double(bar.volume) / scale * 10000.0) / 10000.0 : double(c) / scale;
    m_invTrend += double(f.main + f.large) / 1000.0;
    // A running sum of main plus large flows, with an EMA at weight 2/11; their difference is the
    // direction.
    m_invEma += (m_invTrend - m_invEma) * 2.0 / 11.0;
    d.invTrend = round2(m_invTrend);
    d.invDirection = round2(m_invTrend - m_invEma);

    // Trade codes: a close crossing the decision line opens or turns the position;
    // a deep loss at the crossing only closes it, and a run past the profit target
    // that turns back takes the profit.
    if (m_seen >= 2 && bar.volume > 0) {
        // Both crossings compare this close with this bar's decision and the previous close with
        // the previous decision.
        const bool crossUp = c > d.decision && m_prevClose <= m_prevDecision;
        const bool crossDown = c < d.decision && m_prevClose >= m_prevDecision;
        const std::int64_t at = (l <= d.decision && d.decision <= h) ? d.decision : c;
        // Stop and take are fractions of the entry price. Example: bar volatility 0.004 gives a 1
        // % stop and a 1.2 % take.
        const double stop = 2.5 * m_barVolatility;
        const double take = 3.0 * m_barVolatility;
        switch (m_hold) {
        case Hold::Flat:
            if (crossUp) {
                d.code = "B";
                m_hold = Hold::Long;
            } else if (crossDown) {
                d.code = "S";
                m_hold = Hold::Short;
            }
            // A non-empty code means a position was opened at `at`.
            if (*d.code) {
                d.traded = at;
                m_entry = at;
            }
            break;
        case Hold::Long:
            if (crossDown) {
                // A crossing beyond the stop only closes the position, at the close, instead of
                // reversing it.
                if (double(c) <= double(m_entry) * (1.0 - stop)) {
                    d.code = "LS";
                    d.traded = c;
                    m_hold = Hold::Flat;
                } else {
                    // PSS when the reversal price beats the entry, LSS otherwise; the new short
                    // then enters at that price.
                    d.code = at > m_entry ? "PSS" : "LSS";
                    d.traded = at;
                    m_entry = at;
                    m_hold = Hold::Short;
                }
            } else if (double(c) >= double(m_entry) * (1.0 + take) && c < m_prevClose) {
                d.code = "PS";
                d.traded = c;
                m_hold = Hold::Flat;
            }
            break;
        case Hold::Short:
            if (crossUp) {
                if (double(c) >= double(m_entry) * (1.0 + stop)) {
                    d.code = "LB";
                    d.traded = c;
                    m_hold = Hold::Flat;
                } else {
                    d.code = at < m_entry ? "PBB" : "LBB";
                    d.traded = at;
                    m_entry = at;
                    m_hold = Hold::Long;
                }
            } else if (double(c) <= double(m_entry) * (1.0 - take) && c > m_prevClose) {
                d.code = "PB";
                d.traded = c;
                m_hold = Hold::Flat;
            }
            break;
        }
    }

    const double typical = double(h + l + 2 * c) / 4.0;
    // The EMA (weight 2/9) is updated after the bar is judged, so this bar's decision came from
    // earlier bars only.
    m_ema = m_seen == 0 ? typical : m_ema + (typical - m_ema) * 2.0 / 9.0;
    m_closes[m_seen % kNavigation] = c;
    m_prevClose = c;
    m_prevDecision = d.decision;
    ++m_seen;
    return d;
}

std::vector<MinuteDecision> decideMinutes(const DemoStock& stock, int period, int sessionMinutes, const std::vector<MinuteBar>& bars)
{
    MinuteModel model(stock, period, sessionMinutes);
    std::vector<MinuteDecision> out;
    out.reserve(bars.size());
    for (const MinuteBar& b : bars)
        out.push_back(b.time == -1 ? model.predict() : model.push(b));
    return out;
}

}  // namespace demo
