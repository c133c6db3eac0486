/*
 * Derives each bar's display mark from the server's signal letters, upgrades marks to strong ones,
 * and works out what is drawn for them. deriveMarksFrom walks the bars in order, carrying a
 * position and a count of bars since the last switch. It rewrites mark, sensorLevel and the
 * strength code, and it can resume from a saved MarkWalk. MarkStrengthener then walks from a first
 * index, turning marks into 'A' or 'P' from a five-bar main-force sum and runs of confirming bars.
 * animatedMark and markGeometry read the result for drawing, and the remaining helpers give a
 * reference price per mark and the sub-pane series.
 */
#include "charts/DecisionMarks.h"

#include "market/MarketStore.h"

#include <QRandomGenerator>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace marks {

// Rounds to 15 significant digits through a decimal text round trip, so binary noise does not tip
// a threshold comparison. Example: 0.30000000000000004 becomes 0.3. Zero, NaN and infinities come
// back as they are.
double round15(double v)
{
    if (!std::isfinite(v) || v == 0)
        return v;
    char buf[64];
    const auto w = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    if (w.ec != std::errc())
        return v;
    double out = v;
    // If parsing fails, out keeps v.
    std::from_chars(buf, w.ptr, out, std::chars_format::general);
    return out;
}

namespace {

// Unset lasts until the first letter that implies a side.
enum class Position { Unset, Long, Short };

bool isOneOf(char c, const char* set)
{
    for (; *set; ++set)
        if (c == *set)
            return true;
    return false;
}

struct SensorStep {
    double factor;       // level = previous extreme + factor x its change
    double first;        // threshold on hp (U) or lp (D)
    double second;       // threshold on lp (U) or hp (D)
};

// The steps are tried in order. `first` and `second` are the minimum relative changes of the two
// previous bars' highs and lows for that step to apply.
constexpr SensorStep kChinaSteps[] = {{1.2, 0.015, 0.01}, {1.0, 0.025, 0.02}, {0.8, 0.03, 0.025}};
constexpr SensorStep kTaiwanSteps[] = {{1.2, 0.025, 0.025}, {1.0, 0.035, 0.035}};

// Needs i >= 2 and positive high and low on bar i - 2, because the changes divide by them;
// deriveMarksFrom checks both.
void sensorMarks(std::span<DayBar> bars, std::size_t i, bool chinaMode)
{
    DayBar& b = bars[i];
    const DayBar& p1 = bars[i - 1];
    const DayBar& p2 = bars[i - 2];
    const double h1 = p1.high, l1 = p1.low, h2 = p2.high, l2 = p2.low;
    // Example: h2 = 10 and h1 = 10.2 give hp = 0.02 and dh = 0.2. With lp >= 0.01, the first China
    // step gives a level of 10.2 + 1.2 * 0.2 = 10.44, and a high of 10.44 or more marks 'U'.
    const double hp = round15((h1 - h2) / h2);
    const double lp = round15((l1 - l2) / l2);
    const double dh = round15(h1 - h2);
    const double dl = round15(l1 - l2);
    const bool topFlat = b.open == b.close && b.close == b.high;
    const bool bottomFlat = b.open == b.close && b.close == b.low;
    const double gate = chinaMode ? 0.1 : 0.07;
    const std::span<const SensorStep> steps = chinaMode ? std::span<const SensorStep>(kChinaSteps)
                                                        : std::span<const SensorStep>(kTaiwanSteps);

    // The rise check is skipped when both changes reach the gate (0.1 in China mode, 0.07
    // otherwise) or when the bar closes flat at its high.
    if ((hp < gate || lp < gate) && !topFlat) {
        for (const SensorStep& s : steps) {
            // The first step that marks 'U' sets sensorLevel, and later steps are skipped.
            if (b.mark == 'U')
                break;
            if (hp < s.first || lp < s.second)
                continue;  // the level is only worth working out when the step applies
            const double level = round15(h1 + s.factor * dh);
            if (b.high >= level) {
                b.mark = 'U';
                b.sensorLevel = level;
            }
        }
    }
    // The fall check runs after the rise check and does not stop at 'U', so a bar that meets both
    // ends as 'D' with the fall level.
    if ((hp > -gate || lp > -gate) && !bottomFlat) {
        for (const SensorStep& s : steps) {
            if (b.mark == 'D')
                break;
            if (lp > -s.first || hp > -s.second)
                continue;
            const double level = round15(l1 + s.factor * dl);
            if (b.low <= level) {
                b.mark = 'D';
                b.sensorLevel = level;
            }
        }
    }
}

}  // namespace

void deriveMarks(std::span<DayBar> bars, bool chinaMode)
{
    deriveMarksFrom(bars, 0, MarkWalk{}, chinaMode);
}

MarkWalk deriveMarksFrom(std::span<DayBar> bars, std::size_t from, MarkWalk state, bool chinaMode,
                         std::span<MarkWalk> before)
{
    Position position = state.position > 0 ? Position::Long : state.position < 0 ? Position::Short : Position::Unset;
    int sinceSignal = state.sinceSignal;
    auto now = [&] {
        return MarkWalk{static_cast<signed char>(position == Position::Long ? 1 : position == Position::Short ? -1 : 0),
                        sinceSignal};
    };
    for (std::size_t i = from; i < bars.size(); ++i) {
        // before[i] records the state on entry to bar i, so a later call can resume at i by
        // passing before[i] as the state.
        if (i < before.size())
            before[i] = now();
        DayBar& b = bars[i];
        const char letter = b.signalLetter();
        // All derived fields are reset first, so running again from any index gives the same
        // result as a full walk.
        b.mark = ' ';
        b.sensorLevel = 0;
        b.setStrengthCode(0);
        if (isOneOf(letter, "HFbs"))
            b.mark = letter;

        // The first letter that implies a side only sets the starting position. Example: a first
        // 'S' while Unset turns the position Short, so the 'S' branch below, which needs Long,
        // gives no arrow.
        if (position == Position::Unset && isOneOf(letter, "SFDs"))
            position = Position::Short;
        if (position == Position::Unset && isOneOf(letter, "BHUb"))
            position = Position::Long;

        // 'A' and 'P' always switch the position and restart the count; 'S' and 'B' do so only
        // when they reverse the current position.
        if (letter == 'A') {
            b.mark = 'A';
            position = Position::Long;
            sinceSignal = 0;
        } else if (letter == 'P') {
            b.mark = 'P';
            position = Position::Short;
            sinceSignal = 0;
        } else if (letter == 'S' && position == Position::Long) {
            b.mark = 'S';
            position = Position::Short;
            sinceSignal = 0;
        } else if (letter == 'B' && position == Position::Short) {
            b.mark = 'B';
            position = Position::Long;
            sinceSignal = 0;
        } else if ((letter == 'S' || letter == 'F') && b.decision > 0) {
            const double pct = round15((b.close - b.decision) * 100 / b.decision);
            if (sinceSignal < 3 && b.close <= b.navigation && pct < -1.5 && b.close <= b.open
                && (b.close - b.low) <= (b.high - b.low) / 3)
                b.mark = 's';
        } else if ((letter == 'B' || letter == 'H') && b.decision > 0) {
            const double pct = round15((b.close - b.decision) * 100 / b.decision);
            if (sinceSignal < 3 && b.navigation <= b.close && pct > 1.5 && b.open <= b.close
                && (b.high - b.close) <= (b.high - b.low) / 3)
                b.mark = 'b';
        }

        // Sensor marks never replace an arrow; the positive high and low of bar i - 2 keep the
        // divisions in sensorMarks defined.
        if (i >= 3 && !isOneOf(b.mark, "BSAP") && bars[i - 2].high > 0 && bars[i - 2].low > 0)
            sensorMarks(bars, i, chinaMode);
        // The cap keeps the counter bounded over long histories.
        if (sinceSignal < 1000)
            ++sinceSignal;
    }
    return now();
}

bool isSellSide(MarkKind kind)
{
    switch (kind) {
    case MarkKind::SellArrow:
    case MarkKind::StrongSellArrow:
    case MarkKind::HeadDot:
    case MarkKind::SmallSellTriangle:
    case MarkKind::LargeSellTriangle:
    case MarkKind::OverRiseRing:
        return true;
    default:
        return false;
    }
}

std::vector<MarkKind> strengthenMarks(std::span<DayBar> bars, int first, const MarkOptions& o)
{
    std::vector<MarkKind> out;
    // A first index out of range gives an empty vector; otherwise out[k] belongs to bar first + k.
    if (first < 0 || std::size_t(first) >= bars.size())
        return out;
    out.reserve(bars.size() - std::size_t(first));
    MarkStrengthener walk(bars, first, o);
    for (std::size_t i = std::size_t(first); i < bars.size(); ++i)
        out.push_back(walk.step(i));
    return out;
}

MarkStrengthener::MarkStrengthener(std::span<DayBar> bars, int first, const MarkOptions& options, int run)
    : m_bars(bars), m_options(options), m_run(run)
{
    // Sum of main force over the bar and the 4 before it, kept as a running window.
    for (int k = std::max(0, first - 4); k < first && std::size_t(k) < bars.size(); ++k)
        m_mainSum5 += bars[std::size_t(k)].mainForce;
}

MarkKind MarkStrengthener::step(std::size_t i)
{
    const MarkOptions& o = m_options;
    DayBar& b = m_bars[i];
    // The sum covers bars i-4..i, which holds only when step is called for consecutive indices
    // after construction at `first`.
    m_mainSum5 += b.mainForce;
    if (i >= 5)
        m_mainSum5 -= m_bars[i - 5].mainForce;
    const long long mainSum5 = m_mainSum5;
    int& run = m_run;

    MarkKind kind = MarkKind::None;
    const char m = b.mark;
    // With showBSInfo, 'P' stays strong, and 'S' becomes a strong 'P' when the five-bar main-force
    // sum is below 1. Otherwise only showAuxBSInfo shows it, as a plain arrow.
    if (m == 'S' || m == 'P') {
        if (o.showBSInfo || o.showAuxBSInfo) {
            if (o.showBSInfo && (m == 'P' || (i > 0 && mainSum5 < 1))) {
                b.mark = 'P';
                b.setStrengthCode(kStrongSell);
                run = 0;
                kind = MarkKind::StrongSellArrow;
            } else if (o.showAuxBSInfo) {
                kind = MarkKind::SellArrow;
            }
        }
    } else if (m == 'B' || m == 'A') {
        if (o.showBSInfo || o.showAuxBSInfo) {
            // The buy side uses a sum of zero or more, so a zero sum strengthens a buy as well as
            // a sell.
            if (o.showBSInfo && (m == 'A' || (i > 0 && mainSum5 >= 0))) {
                b.mark = 'A';
                b.setStrengthCode(kStrongBuy);
                run = 0;
                kind = MarkKind::StrongBuyArrow;
            } else if (o.showAuxBSInfo) {
                kind = MarkKind::BuyArrow;
            }
        }
    } else if (m == 'H' && o.showHeadFundus) {
        kind = MarkKind::HeadDot;
    } else if (m == 'F' && o.showHeadFundus) {
        kind = MarkKind::BottomDot;
    }

    // run counts confirming bars after a plain 'B' (upward from 1) or 'S' (downward from -1).
    // Quiet marks extend it while main force or close against navigation agrees, and any other
    // mark, including a strengthened one, resets it.
    const char now = b.mark;
    if (now == 'B') {
        run = 1;
    } else if (now == 'S') {
        run = -1;
    } else if (isOneOf(now, " HFUD")) {
        if (run > 0 && (b.mainForce > 0 || b.close >= b.navigation))
            ++run;
        else if (run < 0 && (b.mainForce < 0 || b.close <= b.navigation))
            --run;
    } else {
        run = 0;
    }

    // Example: 'B' at bar i sets run to 1, two confirming quiet bars bring it to 3, and bar i + 2
    // turns into 'A' when its close is at or above navigation.
    if (o.showBSInfo) {
        if (run > 2 && b.close >= b.navigation) {
            b.mark = 'A';
            b.setStrengthCode(kStrongBuy);
            kind = MarkKind::StrongBuyArrow;
            run = 0;
        } else if (run < -2 && b.close <= b.navigation) {
            b.mark = 'P';
            b.setStrengthCode(kStrongSell);
            kind = MarkKind::StrongSellArrow;
            run = 0;
        }
    }
    return kind;
}

void setAnimationPhases(std::span<DayBar> bars, const std::function<unsigned()>& random)
{
    for (DayBar& b : bars)
        b.setAnimationPhase(int((random ? random() : 0u) % 100u % 16u));
}

void setAnimationPhases(std::span<DayBar> bars, QRandomGenerator& generator)
{
    // One block of generated numbers, each mapped as bounded(100) maps it.
    std::vector<quint32> numbers(bars.size());
    generator.fillRange(numbers.data(), qsizetype(numbers.size()));
    for (std::size_t i = 0; i < bars.size(); ++i)
        bars[i].setAnimationPhase(int(unsigned((quint64(numbers[i]) * 100u) >> 32) % 16u));
}

int seededPhase(std::uint32_t seed, std::int32_t date)
{
    // splitmix64 of the seed and the date.
    std::uint64_t z = (std::uint64_t(seed) << 32 | std::uint32_t(date)) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return int(unsigned((z >> 32) * 100u >> 32) % 16u);
}

void setSeededPhases(std::span<DayBar> bars, std::uint32_t seed)
{
    for (DayBar& b : bars)
        b.setAnimationPhase(seededPhase(seed, b.date));
}

AnimatedMark animatedMark(std::span<const DayBar> bars, int index, const MarkOptions& o)
{
    AnimatedMark a;
    if (index < 0 || std::size_t(index) >= bars.size())
        return a;
    const DayBar& b = bars[std::size_t(index)];
    const char m = b.mark;
    // Only 's', 'b', 'U' and 'D' get an animated mark; other marks return the default.
    if (!isOneOf(m, "sbUD"))
        return a;
    a.markPhase = b.animationPhase();

    // Rings carry no strength code and are drawn only with showHeadFundus.
    if (m == 'U' || m == 'D') {
        a.kind = m == 'U' ? MarkKind::OverRiseRing : MarkKind::OverFallRing;
        a.drawn = o.showHeadFundus;
        return a;
    }
    bool large = false;
    if (index >= 2) {
        const DayBar& p1 = bars[std::size_t(index - 1)];
        const DayBar& p2 = bars[std::size_t(index - 2)];
        // This bar's large value, plus the previous bar's large value and half of its main force
        // (integer division).
        const long long sum = (long long)b.large + p1.large + p1.mainForce / 2;
        // The first two bars never get a large triangle. A large one also needs the previous bar
        // not to repeat the same triangle and neither of the two previous bars to carry the strong
        // arrow of that side.
        if (m == 's')
            large = (b.large < 1 || b.mainForce < 1) && p1.mark != 's' && p1.mark != 'P' && p2.mark != 'P'
                    && (sum < 1 || p1.close < p1.navigation || b.close < b.navigation);
        else
            large = (b.large >= 0 || b.mainForce >= 0) && p1.mark != 'b' && p1.mark != 'A' && p2.mark != 'A'
                    && (sum >= 0 || p1.close > p1.navigation || b.close > b.navigation);
    }
    if (m == 's') {
        a.kind = large ? MarkKind::LargeSellTriangle : MarkKind::SmallSellTriangle;
        a.strengthCode = large ? kLargeAddSell : 0;
    } else {
        a.kind = large ? MarkKind::LargeBuyTriangle : MarkKind::SmallBuyTriangle;
        a.strengthCode = large ? kLargeAddBuy : 0;
    }
    // Large triangles also appear with showBSInfo alone.
    a.drawn = o.showHeadFundus || (large && o.showBSInfo);
    return a;
}

MarkGeometry markGeometry(MarkKind kind, int x, int y, int w, int markPhase)
{
    MarkGeometry g;
    g.kind = kind;
    if (kind == MarkKind::None)
        return g;
    g.sellSide = isSellSide(kind);
    const bool strong = kind == MarkKind::StrongSellArrow || kind == MarkKind::StrongBuyArrow
                        || kind == MarkKind::LargeSellTriangle || kind == MarkKind::LargeBuyTriangle;
    // Slot widths come from a layout; keep the shape within a sane size.
    w = std::clamp(w, 0, 4000);
    // f is a 5-pixel step, negative for the sell side. With y growing downward, sell marks sit
    // above y and buy marks below it.
    int f = g.sellSide ? -5 : 5;
    // Strong arrows and large triangles get twice the offset and 8 more pixels of width.
    if (strong) {
        f *= 2;
        w += 8;
    }
    w = std::max(w, 7);
    const int c = w / 2;
    // Only phases 0..2 move the shapes; higher phases act as 2.
    const int phase = std::clamp(markPhase, 0, 2);

    switch (kind) {
    case MarkKind::SellArrow:
    case MarkKind::StrongSellArrow:
    case MarkKind::BuyArrow:
    case MarkKind::StrongBuyArrow:
        // Example: a buy arrow at x = 100, y = 200, w = 9 gives c = 4, a tip at (100, 205), a base
        // at y = 215 from x = 96 to 104, and a shaft from 215 to 220.
        g.hasTriangle = true;
        g.triangle[0] = QPoint(x, y + f);
        g.triangle[1] = QPoint(x - c, y + 3 * f);
        g.triangle[2] = QPoint(x + c, y + 3 * f);
        g.hasShaft = true;
        g.shaftFrom = QPoint(x, y + 3 * f);
        g.shaftTo = QPoint(x, y + 4 * f);
        g.shaftWidth = strong ? 5 : 3;
        break;
    case MarkKind::HeadDot:
    case MarkKind::BottomDot:
        g.hasEllipse = true;
        g.ellipseFilled = true;
        g.ellipse.left = x - c + 1;
        g.ellipse.right = x + c;
        if (g.sellSide) {
            g.ellipse.top = y + f - (w - 1);
            g.ellipse.bottom = y + f;
        } else {
            g.ellipse.top = y + f;
            g.ellipse.bottom = y + f + (w - 1);
        }
        break;
    case MarkKind::SmallSellTriangle:
    case MarkKind::LargeSellTriangle:
    case MarkKind::SmallBuyTriangle:
    case MarkKind::LargeBuyTriangle: {
        // Each phase step moves the triangle one more step away from y.
        const int y2 = y + phase * f;
        g.hasTriangle = true;
        g.triangle[0] = QPoint(x, y2 + f);
        g.triangle[1] = QPoint(x - c + 1, y2 + 2 * f);
        g.triangle[2] = QPoint(x + c - 1, y2 + 2 * f);
        break;
    }
    case MarkKind::OverRiseRing:
    case MarkKind::OverFallRing: {
        // The ring narrows by 2 pixels per phase step and moves 1 pixel further out, and it stays
        // at least 1 pixel wide. Example: w = 9 with phase 2 gives d = 5.
        const int d = std::max(1, w - 2 * phase);
        g.hasEllipse = true;
        g.ellipseFilled = false;
        g.ellipse.left = x - d / 2;
        g.ellipse.right = x + d / 2;
        if (g.sellSide) {
            g.ellipse.bottom = y + f - phase;
            g.ellipse.top = g.ellipse.bottom - d;
        } else {
            g.ellipse.top = y + f + phase;
            g.ellipse.bottom = g.ellipse.top + d;
        }
        break;
    }
    case MarkKind::None:
        break;
    }
    return g;
}

// ---- reference price --------------------------------------------------------------------

double buyLadder(double o, double low, double d)
{
    double ref = 0;
    // The conditions are tested top to bottom, so every open at or below 0.98 * d takes the first
    // of the lower branches. Example: d = 10 and o = 10.12 meet o >= 10.1, so ref is 10.07.
    if (o >= 1.025 * d) ref = 1.015 * d;
    else if (o >= 1.02 * d) ref = 1.01 * d;
    else if (o >= 1.015 * d) ref = 1.009 * d;
    else if (o >= 1.01 * d) ref = 1.007 * d;
    else if (o >= 1.005 * d) ref = 1.005 * d;
    else if (o >= d) ref = 1.002 * d;
    else if (o <= 0.98 * d) ref = 1.005 * d;
    else if (o <= 0.985 * d) ref = 1.006 * d;
    else if (o <= 0.99 * d) ref = 1.007 * d;
    else if (o <= 0.995 * d) ref = 1.006 * d;
    else ref = 1.005 * d;
    // When the low lies above ref, ref is raised in steps. Example: ref 10.07 with low 10.1 falls
    // within 1.005 * ref, so ref becomes about 10.12.
    if (low > ref) {
        if (low <= 1.005 * ref) ref *= 1.005;
        else if (low <= 1.0075 * ref) ref *= 1.0075;
        else ref *= 1.01;
    }
    return ref;
}

double sellLadder(double o, double high, double d)
{
    double ref = 0;
    if (o <= 0.975 * d) ref = 0.98 * d;
    else if (o <= 0.98 * d) ref = 0.985 * d;
    else if (o <= 0.985 * d) ref = 0.99 * d;
    else if (o <= 0.99 * d) ref = 0.993 * d;
    else if (o <= 0.995 * d) ref = 0.996 * d;
    else if (o <= d) ref = 0.999 * d;
    else if (o >= 1.015 * d) ref = 0.999 * d;
    else if (o >= 1.01 * d) ref = 0.998 * d;
    else if (o >= 1.005 * d) ref = 0.997 * d;
    else ref = 0.996 * d;
    // The sell ladder mirrors the buy ladder: when the high lies below ref, ref is lowered in
    // steps.
    if (high < ref) {
        if (high >= 0.995 * ref) ref *= 0.995;
        else if (high >= 0.9925 * ref) ref *= 0.9925;
        else ref *= 0.99;
    }
    return ref;
}

ReferencePrice referencePrice(const DayBar& bar, bool chinaMode, bool numericCode, int tickVariant)
{
    ReferencePrice r;
    const char m = bar.mark;
    if (isOneOf(m, "BAb"))
        r.buySide = true;
    else if (!isOneOf(m, "SPs"))
        return r;
    r.available = true;
    r.extreme = r.buySide ? bar.high : bar.low;
    // A traded price is used as it is, without the ladder, tick rounding or range check.
    if (bar.tradedPrice > 0) {
        r.reference = bar.tradedPrice;
        return r;
    }
    r.reference = r.buySide ? buyLadder(bar.open, bar.low, bar.decision) : sellLadder(bar.open, bar.high, bar.decision);
    // Tick rounding applies only outside China mode and for numeric codes.
    if (!chinaMode && numericCode) {
        r.reference = market::roundToTick(r.reference, tickVariant, false);
        r.extreme = market::roundToTick(r.extreme, tickVariant, false);
    }
    // A reference outside the bar's range, or NaN, is replaced by the middle of the range.
    if (!(r.reference >= bar.low && r.reference <= bar.high))
        r.reference = (bar.high + bar.low) / 2;
    return r;
}

// ---- sub-pane series --------------------------------------------------------------------

std::vector<double> barTrendSeries(std::span<const DayBar> bars, int barTrendMode)
{
    // The mode is folded into 0 or 1 even for negative input; for example, -3 gives 1.
    const int mode = ((barTrendMode % 2) + 2) % 2;
    std::vector<double> out;
    out.reserve(bars.size());
    for (const DayBar& b : bars)
        out.push_back(barTrendValue(b, mode));
    return out;
}

EnergySeries energySeries(std::span<const DayBar> bars)
{
    EnergySeries e;
    for (auto* v : {&e.retail, &e.middle, &e.large, &e.mainForce})
        v->reserve(bars.size());
    for (const DayBar& b : bars) {
        e.retail.push_back(b.retail);
        e.middle.push_back(b.middle);
        e.large.push_back(b.large);
        e.mainForce.push_back(b.mainForce);
    }
    return e;
}

InventorySeries inventorySeries(std::span<const DayBar> bars, int energyMode)
{
    InventorySeries s;
    // The mode is folded into 0..4: modes 0, 2 and 4 draw direction bars, 1 and 2 a direction
    // line, and 3 and 4 the energy lines.
    const int mode = ((energyMode % 5) + 5) % 5;
    s.directionBars = mode == 0 || mode == 2 || mode == 4;
    s.directionLine = mode == 1 || mode == 2;
    s.energyLines = mode == 3 || mode == 4;
    for (const DayBar& b : bars) {
        s.direction.push_back(b.storageTrend);
        s.energy.push_back(b.storageEnergy);
        s.average.push_back(b.storageAverage);
    }
    s.plotCount = int(bars.size());
    if (!bars.empty()) {
        const DayBar& last = bars.back();
        // When the last bar's shown value is 0, that bar is left out, and all three series are cut
        // to plotCount.
        const double lastValue = s.energyLines ? last.storageAverage : last.storageTrend;
        if (lastValue == 0)
            --s.plotCount;
    }
    for (auto* v : {&s.direction, &s.energy, &s.average})
        v->resize(std::size_t(s.plotCount));
    return s;
}

}  // namespace marks
