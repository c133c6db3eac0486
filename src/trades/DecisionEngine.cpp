/*
 * Turns a stored set-up into the engine's unpacked form, runs the trade-by-trade kernel over a
 * view of a tape, and writes and reads the compact result text. engineSetup parses the two decimal
 * text fields into whole price units once for the tape's scale, so the kernel compares only
 * integers against them. runEngine picks the recording or the quiet build of the kernel by whether
 * a sink is given; runAll starts it from a fresh state, and runQuiet turns that final state into a
 * RunResult in price. The kernel works on a copy of the state and writes it back at the end, so
 * calling runEngine again with the same state continues the run over a later slice.
 */
#include "trades/DecisionEngine.h"

#include <QByteArray>
#include <QString>
#include <QList>

#include <cmath>

namespace trades {

namespace {

// `*has` reports only whether the text is non-empty: "abc" gives has = true and 0 units, so a stop
// with such a text triggers on any loss or profit. A negative value counts by its magnitude.
// Examples with scale 100: "1.5" gives 150.0 and ceil(150.0 - 1e-7) = 150; "1.501" gives 150.1 and
// 151. The 1e-7 slack stops a product such as 150.00000001, left by binary rounding, from becoming
// 151.
std::int64_t unitsOfText(const QByteArray& text, std::int64_t scale, bool* has)
{
    *has = !text.isEmpty();
    if (!*has)
        return 0;
    bool ok = false;
    double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        v = 0;   // a text that is no number stands for 0, as a plain decimal read gives
    // The 9e15 cap keeps the later conversion to int64 within range, whatever the text holds.
    v = std::min(std::fabs(v) * double(scale), 9e15);
    // pnl >= |v| with pnl a whole number of units: at least the units above v.
    return std::int64_t(std::ceil(v - 1e-7));
}

// A NaN or infinite ratio becomes 0 here, not the 0.1 default that clampSetup would put in its
// place.
float ratioOf(double r)
{
    return std::isfinite(r) ? float(r) : 0.0f;
}

}  // namespace

// Any non-zero flag byte counts as on, and a negative sampling becomes 0. Module and ratios are
// taken as they are, with no clamping.
EngineSetup engineSetup(const DECITION_SETUP& s, std::int64_t scale)
{
    EngineSetup e;
    e.swing = s.swingOn != 0;
    e.autoOrder = s.autoOrderOn != 0;
    e.module = s.module;
    e.sampling = std::max(0, int(s.sampling));
    e.swingRatio = ratioOf(s.swingRatio);
    e.stopLoss = s.stopLossOn != 0;
    e.lossRatioOn = s.lossRatioOn != 0;
    e.reverse = s.reverseAfterLoss != 0;
    e.maxLossUnits = unitsOfText(setupText(s.maxLoss), scale, &e.hasMaxLoss);
    e.lossRatio = ratioOf(s.lossRatio);
    e.stopProfit = s.stopProfitOn != 0;
    e.profitRatioOn = s.profitRatioOn != 0;
    e.maxProfitUnits = unitsOfText(setupText(s.maxProfit), scale, &e.hasMaxProfit);
    e.profitRatio = ratioOf(s.profitRatio);
    return e;
}

// Valued at lastPrice, the price of the last trade processed. Example: long at 1000 units with a
// last price of 1030 gives +30; flat always gives 0.
std::int64_t EngineState::openResult() const
{
    if (position == Long)
        return lastPrice - entry;
    if (position == Short)
        return entry - lastPrice;
    return 0;
}

namespace {

// Record = true fills the rise and fall statistics and hands each step to the sink; Record = false
// skips both and never touches the sink. The decisions are the same in both builds, because the
// statistics never feed the energies or the actions.
template <bool Record>
void kernel(const View& tape, const EngineSetup& s, EngineState& state, int from, int to, StepSink* sink)
{
    EngineState st = state;   // kept in registers while the loop runs
    from = std::max(from, 0);
    to = std::min(to, tape.size);
    // Example: module 20 gives 19.5, so a difference of 19.5 already counts as reaching the
    // module.
    const float moduleThreshold = float(s.module) - 0.5f;   // round(|L - H|) >= module
    // Example: a swing ratio of 0.1 gives 0.55, so a new high scales L by 0.1 and H by 0.55.
    const float swingUp = (1.0f + s.swingRatio) / 2.0f;
    const int closeTime = tape.closeTime;
    float L = st.longEnergy;
    float H = st.shortEnergy;
    // Time of day by the day of the last trade seen (one division per day, not per trade).
    std::int64_t dayStart = 0;
    bool haveDay = false;
    for (int i = from; i < to; ++i) {
        const std::int32_t t = tape.time[i];
        const std::int64_t p = tape.price[i];
        // A skipped slot changes nothing, not even the previous price, so the next real trade's
        // change is measured across the gap.
        if (t == 0 || p <= 0)
            continue;
        std::int64_t sinceDay = std::int64_t(t) - dayStart;
        // The day start is recomputed only when t falls outside the cached day. The double modulo
        // floors correctly for negative times too. Example: t = 90000 gives 90000 % 86400 = 3600,
        // a day start of 86400 and a time of day of 3600.
        if (!haveDay || sinceDay < 0 || sinceDay >= 86400) {
            dayStart = std::int64_t(t) - ((std::int64_t(t) % 86400) + 86400) % 86400;
            haveDay = true;
            sinceDay = std::int64_t(t) - dayStart;
        }
        const int tod = int(sinceDay);
        TradeStep step;
        if constexpr (Record)
            step.index = i;
        // 3. change and the rise / fall statistics.
        const std::int64_t change = st.havePrevious ? p - st.previousPrice : p - tape.reference;
        step.change = change;
        // The rise / fall statistics are kept for the list; they never decide anything.
        if (Record && st.havePrevious) {
            if (change > 0) {
                ++st.upCount;
                st.sumRises += change;
                // A running pairwise average, not a mean: rises of 4, 2 and 6 give 4, then 3, then
                // 4.5.
                st.averageRise = st.upCount == 1 ? double(change) : (st.averageRise + double(change)) / 2;
            } else if (change < 0) {
                ++st.downCount;
                st.sumFalls -= change;
                st.averageFall = st.downCount == 1 ? double(-change) : (st.averageFall - double(change)) / 2;
            }
        }
        // 4. swing: a new high or low moves energy from one side to the other.
        if (st.highest == 0 || p > st.highest) {
            st.highest = p;
            // The swing applies only when no short is held and the move before this trade was not
            // a rise.
            if (s.swing && st.position != Short && st.previousChange <= 0) {
                L = L * s.swingRatio;
                H = H * swingUp;
            }
        }
        if (st.lowest == 0 || p < st.lowest) {
            st.lowest = p;
            if (s.swing && st.position != Long && st.previousChange >= 0) {
                H = H * s.swingRatio;
                L = L * swingUp;
            }
        }
        // Keeps both energies at zero or above, whatever ratio reached the setup.
        if (L < 0)
            L = 0;
        if (H < 0)
            H = 0;
        // 6. sampling (without branches on the direction: it changes at random).
        if (std::int64_t(t) - st.lastSampleTime >= s.sampling) {
            if (st.sampleStart == 0)
                st.sampleStart = p;
            const bool rise = p > st.sampleStart;
            const bool fall = p < st.sampleStart;
            if constexpr (Record) {
                if (rise || fall) {
                    // A sampled move clears the sums and counts but leaves the averages as they
                    // were.
                    st.sumRises = st.sumFalls = 0;
                    st.upCount = st.downCount = 0;
                }
            }
            L += float(rise);
            H += float(fall);
            // A flat sample stores t - 1, which brings the next sample one second closer. Example
            // with sampling 5: after a flat sample at t = 100 the next comes at t >= 104, after a
            // move at t >= 105.
            st.lastSampleTime = (rise || fall) ? t : t - 1;
            st.sampleStart = p;
        }
        // 7. stop profit / stop loss on the open result.
        const std::int64_t pnl = st.position == Long ? p - st.entry : st.position == Short ? st.entry - p : 0;
        // A profit stop needs a strictly positive result of at least maxProfitUnits, so a text of
        // "0" stops on any open profit. The loss stop is the mirror image on -pnl.
        const bool profitHit = s.stopProfit && s.hasMaxProfit && pnl > 0 && pnl >= s.maxProfitUnits;
        const bool lossHit = s.stopLoss && s.hasMaxLoss && pnl < 0 && -pnl >= s.maxLossUnits;
        const bool hit = profitHit || lossHit;
        // 8. act.
        if (hit || (std::fabs(L - H) >= moduleThreshold && (closeTime == 0 || tod < closeTime - 1200))) {
            // A profit stop always ends flat. A loss stop ends flat unless reverse is set; every
            // other action reverses or opens.
            const bool staysFlat = profitHit || (lossHit && !s.reverse);
            const std::int32_t before = st.position;
            // A stop on a short, or a larger long energy while not long, goes long; the next
            // branch mirrors this for short. With L == H and no stop, neither branch runs and the
            // step does not act.
            if ((hit && before == Short) || (H < L && before != Long)) {
                if (before == Short) {
                    step.close = Action::CloseShort;
                    step.closedPosition = Short;
                    step.closeProfit = st.entry - p;
                    st.profit += step.closeProfit;
                }
                if (!staysFlat) {
                    st.position = Long;
                    st.entry = p;
                    step.open = Action::OpenLong;
                } else {
                    st.position = Flat;
                    st.entry = 0;
                }
                step.acted = true;
            } else if ((hit && before == Long) || (L < H && before != Short)) {
                if (before == Long) {
                    step.close = Action::CloseLong;
                    step.closedPosition = Long;
                    step.closeProfit = p - st.entry;
                    st.profit += step.closeProfit;
                }
                if (!staysFlat) {
                    st.position = Short;
                    st.entry = p;
                    step.open = Action::OpenShort;
                } else {
                    st.position = Flat;
                    st.entry = 0;
                }
                step.acted = true;
            }
            // A close followed by a new open counts as one trade, the same as a plain open from
            // flat.
            if (step.acted) {
                ++st.tradeCount;
                const float m = float(s.module);
                // Example: module 20 and profit ratio 0.1 after a long was stopped out give L = 2
                // and H = 20. The difference of 18 stays below the 19.5 threshold until sampling
                // adds more. At slot 0 the ratio is skipped and the final branch clears the
                // energies instead.
                if (profitHit && s.profitRatioOn && i > 0) {
                    if (before == Long)
                        L = m * s.profitRatio, H = m;
                    else
                        H = m * s.profitRatio, L = m;
                } else if (lossHit && s.lossRatioOn) {
                    if (before == Long)
                        L = m * s.lossRatio, H = m;
                    else
                        H = m * s.lossRatio, L = m;
                } else if (!(lossHit && !s.reverse)) {
                    L = H = 0;
                    st.averageRise = st.averageFall = 0;
                }
            }
        }
        // 9. the end of the day closes what is open, once.
        if (!st.endOfDayClosed && closeTime > 0 && tod >= closeTime - 900) {
            st.endOfDayClosed = true;
            if (st.position != Flat) {
                if constexpr (Record) {
                    // The engine acted at this very trade (a stop that reversed, say):
                    // that step is reported before the close of the day replaces it.
                    if (step.acted) {
                        // In recording mode, a trade that already acted is reported first with its
                        // own position. A fresh step for the same index then carries the close of
                        // the day, so the sink sees that index twice.
                        step.position = st.position;
                        step.entry = st.entry;
                        sink->step(step);
                        const TradeStep acted = step;
                        step = TradeStep{};
                        step.index = acted.index;
                        step.change = acted.change;
                    }
                }
                step.closedPosition = st.position;
                step.closeProfit = st.position == Long ? p - st.entry : st.entry - p;
                step.close = Action::EndOfDay;
                step.open = Action::None;
                step.acted = true;
                st.profit += step.closeProfit;
                st.position = Flat;
                st.entry = 0;
                ++st.tradeCount;
            }
        }
        // Updated after acting, so at the next trade previousChange is this trade's change.
        st.havePrevious = true;
        st.previousPrice = p;
        st.previousChange = change;
        st.lastPrice = p;
        if constexpr (Record) {
            step.position = st.position;
            step.entry = st.entry;
            sink->step(step);
        }
    }
    // The energies live in locals during the loop and reach the caller's state only here.
    st.longEnergy = L;
    st.shortEnergy = H;
    state = st;
}

}  // namespace

// An ineligible tape leaves the state exactly as it was given.
void runEngine(const View& tape, const EngineSetup& s, EngineState& st, int from, int to, StepSink* sink)
{
    if (!tape.eligible)
        return;
    if (sink)
        kernel<true>(tape, s, st, from, to, sink);
    else
        kernel<false>(tape, s, st, from, to, nullptr);
}


// The run flag is set even when runEngine returns without running, for an ineligible tape.
EngineState runAll(const View& tape, const EngineSetup& setup, StepSink* sink)
{
    EngineState st;
    st.run = true;
    runEngine(tape, setup, st, 0, tape.size, sink);
    return st;
}

RunResult runQuiet(const EngineTape& tape, const DECITION_SETUP& setup)
{
    const EngineState st = runAll(tape.view(), engineSetup(setup, tape.scale));
    RunResult r;
    r.module = setup.module;
    // Example: 150 realised units and 30 open units at scale 100 give a profit of 1.8.
    r.profit = double(st.profit + st.openResult()) / double(tape.scale);
    r.trades = st.tradeCount;
    return r;
}

// Example: module 20, profit 1.8, 2 decimals and 7 trades give "n20,A+1.80,N7". The '+' flag
// writes a sign on every profit.
QByteArray resultText(const RunResult& r, int decimals)
{
    return QByteArray("n") + QByteArray::number(r.module) + ",A" + QString::asprintf("%+.*f", decimals, r.profit).toLatin1() + ",N" +
           QByteArray::number(r.trades);
}

// Each comma item is trimmed and picked by its first letter. A value that does not parse, or a
// profit that is not finite, leaves that field at its default. A repeated item overwrites the
// earlier one. Empty text gives a default RunResult, and a round trip with resultText returns the
// profit rounded to its decimals.
RunResult parseResultText(const QByteArray& text)
{
    RunResult r;
    for (const QByteArray& item : text.split(',')) {
        const QByteArray t = item.trimmed();
        if (t.isEmpty())
            continue;
        const QByteArray v = t.mid(1);
        bool ok = false;
        if (t[0] == 'n') {
            const int n = v.toInt(&ok);
            if (ok)
                r.module = n;
        } else if (t[0] == 'A') {
            const double a = v.toDouble(&ok);
            if (ok && std::isfinite(a))
                r.profit = a;
        } else if (t[0] == 'N') {
            const int n = v.toInt(&ok);
            if (ok)
                r.trades = n;
        }
    }
    return r;
}

}  // namespace trades
