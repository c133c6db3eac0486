/*
 * Parses screening conditions such as "(C0>n12.5)&(B1)" into clauses and tests them against each
 * stock's recent daily history. ConditionScreen builds each stock's cache lazily: it replays the
 * stock's whole daily history through a model and keeps the last kKeep bars with their decisions.
 * prepare spreads that work over calls, and invalidate drops it. days() adds today's bar by
 * pushing it through a copy of the cached model and returns the days newest first. evaluate parses
 * once, then runs holds for every stock.
 */
#include "server/Screening.h"

#include <algorithm>
#include <cmath>

namespace demo {
namespace {

// Even with today's bar added, the oldest of the kDays days returned still has two earlier bars,
// so sensorOf can run for it.
constexpr int kKeep = ConditionScreen::kDays + 3;   // days kept, with the bars the sensors look back on

bool isValueItem(char c)
{
    // A zero item is what the parser stores when the text ends early, so it is rejected
    // explicitly.
    return c != 0 && QByteArrayView("OHLCVdrGMEWXYZFIPQR").contains(c);
}

bool isEventItem(char c)
{
    return c != 0 && QByteArrayView("BShfUDcpbs").contains(c);
}

// Rounds to 15 significant digits, so a ratio that should land on a step threshold is not pushed
// past it by binary error. For 123.456, floor(log10) is 2, so the scale is 1e12 and 15 significant
// digits survive.
double round15(double v)
{
    if (v == 0 || !std::isfinite(v))
        return v;
    const double magnitude = std::pow(10.0, 14 - int(std::floor(std::log10(std::fabs(v)))));
    return std::round(v * magnitude) / magnitude;
}

}  // namespace

// Grammar: '(' item dayDigit [compare ('n' number | item dayDigit)] ')', with clauses joined by
// '&' or '|'. Value items need a comparison and event items take none. On failure only `error` is
// set, with byte offsets in the message.
ConditionParse parseCondition(QByteArrayView text)
{
    ConditionParse r;
    ParsedCondition out;
    auto fail = [&](const QString& why) {
        r.error = why;
        return r;
    };
    qsizetype i = 0;
    const qsizetype n = text.size();
    // The day is one digit, 0 to 9; 0 is the newest day because days() orders newest first.
    auto digit = [&](int* day) {
        if (i >= n || text[i] < '0' || text[i] > '9')
            return false;
        *day = text[i++] - '0';
        return true;
    };
    auto numberByte = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; };
    while (true) {
        if (i >= n || text[i] != '(')
            return fail(QStringLiteral("clause must start with '(' at %1").arg(i));
        ++i;
        ConditionClause c;
        c.item = i < n ? text[i++] : 0;
        if (!isValueItem(c.item) && !isEventItem(c.item))
            return fail(QStringLiteral("unknown item at %1").arg(i - 1));
        if (!digit(&c.day))
            return fail(QStringLiteral("day digit missing at %1").arg(i));
        if (isValueItem(c.item)) {
            c.compare = i < n ? text[i++] : 0;
            if (c.compare != '>' && c.compare != '<' && c.compare != '=')
                return fail(QStringLiteral("comparison missing at %1").arg(i - 1));
            c.rightItem = i < n ? text[i++] : 0;
            if (c.rightItem == 'n') {
                // The number runs up to the next ')'. An empty or over-long number is refused.
                // Setting i to close lets the shared ')' check below consume it.
                const qsizetype close = text.indexOf(')', i);
                if (close < 0 || close == i || close - i > kMaxConditionNumber)
                    return fail(QStringLiteral("bad number at %1").arg(i));
                c.numberText = text.sliced(i, close - i).toByteArray();
                bool ok = std::all_of(c.numberText.begin(), c.numberText.end(), numberByte);
                if (ok)
                    c.number = c.numberText.toDouble(&ok);
                if (!ok || !std::isfinite(c.number))
                    return fail(QStringLiteral("bad number at %1").arg(i));
                i = close;
            } else if (!isValueItem(c.rightItem) || !digit(&c.rightDay)) {
                return fail(QStringLiteral("bad right operand at %1").arg(i - 1));
            }
        }
        if (i >= n || text[i] != ')')
            return fail(QStringLiteral("')' missing at %1").arg(i));
        ++i;
        // Checked after the clause is fully parsed, so the eleventh well-formed clause is what
        // fails.
        if (out.clauses.size() >= kMaxConditionClauses)
            return fail(QStringLiteral("more than ten clauses"));
        out.clauses.append(c);
        if (i == n) {
            r.condition = std::move(out);
            return r;
        }
        if (text[i] != '&' && text[i] != '|')
            return fail(QStringLiteral("'&' or '|' expected at %1").arg(i));
        // joins ends up one shorter than clauses; joins[k-1] links clause k to the result so far.
        out.joins += text[i++];
    }
}

// Rebuilds the condition from its clauses. numberText is written as typed, so "(C0>n1.50)" comes
// back unchanged instead of going through double formatting.
QByteArray ParsedCondition::text() const
{
    QByteArray out;
    for (int k = 0; k < clauses.size(); ++k) {
        if (k > 0)
            out += joins.at(k - 1);
        const ConditionClause& c = clauses[k];
        out += '(';
        out += c.item;
        out += char('0' + c.day);
        if (c.compare) {
            out += c.compare;
            if (c.rightItem == 'n') {
                out += 'n' + c.numberText;
            } else {
                out += c.rightItem;
                out += char('0' + c.rightDay);
            }
        }
        out += ')';
    }
    return out;
}

ConditionScreen::ConditionScreen(const Market& market)
    : m_market(market)
{
}

void ConditionScreen::invalidate()
{
    m_cache.clear();
    m_prepared = 0;
}

// Budgeted warm-up: it builds at most `stocks` cache entries per call. m_prepared keeps the
// progress, and the call returns true once every stock is built.
bool ConditionScreen::prepare(int stocks)
{
    for (; m_prepared < m_market.count() && stocks > 0; ++m_prepared, --stocks)
        cached(m_prepared);
    return m_prepared >= m_market.count();
}

const ConditionScreen::Cached& ConditionScreen::cached(int index)
{
    // A change in the stock count rebuilds the whole cache, not just the new slots.
    if (m_cache.size() != std::size_t(m_market.count()))
        m_cache.assign(std::size_t(m_market.count()), {});
    Cached& c = m_cache[std::size_t(index)];
    // The model's state depends on every earlier bar, so all bars are pushed, but only the last
    // kKeep are stored. With 100 bars, storing starts at bar 100 - kKeep.
    if (!c.model) {
        const std::vector<DailyBar> bars = m_market.dailyHistory(index);
        c.model.emplace(m_market.stock(index));
        const std::size_t keepFrom = bars.size() > std::size_t(kKeep) ? bars.size() - kKeep : 0;
        for (std::size_t k = 0; k < bars.size(); ++k) {
            const DailyDecision d = c.model->push(bars[k]);
            if (k >= keepFrom) {
                c.bars.push_back(bars[k]);
                c.decisions.push_back(d);
            }
        }
    }
    return c;
}

char ConditionScreen::sensorOf(bool china, const DailyBar& bar, const DailyBar& previous, const DailyBar& twoBack, char signal)
{
    if (signal == 'B' || signal == 'S' || signal == 'A' || signal == 'P')
        return ' ';
    // Guards the divisions by twoBack's high and low.
    if (twoBack.high <= 0 || twoBack.low <= 0)
        return ' ';
    const double h1 = double(previous.high), l1 = double(previous.low), h2 = double(twoBack.high), l2 = double(twoBack.low);
    const double hp = round15((h1 - h2) / h2), lp = round15((l1 - l2) / l2);
    const double dh = round15(h1 - h2), dl = round15(l1 - l2);
    const bool topFlat = bar.open == bar.close && bar.close == bar.high;
    const bool bottomFlat = bar.open == bar.close && bar.close == bar.low;
    // When hp and lp both reach the gate, the rise test is skipped; the fall test mirrors this.
    const double gate = china ? 0.1 : 0.07;
    struct Step { double factor, hp, lp; };
    static const Step chinaSteps[] = {{1.2, 0.015, 0.01}, {1.0, 0.025, 0.02}, {0.8, 0.03, 0.025}};
    static const Step taiwanSteps[] = {{1.2, 0.025, 0.025}, {1.0, 0.035, 0.035}};
    const Step* steps = china ? chinaSteps : taiwanSteps;
    const int stepCount = china ? 3 : 2;
    char mark = ' ';
    if ((hp < gate || lp < gate) && !topFlat)
        for (int k = 0; k < stepCount && mark != 'U'; ++k)
            if (hp >= steps[k].hp && lp >= steps[k].lp && double(bar.high) >= h1 + steps[k].factor * dh)
                mark = 'U';
    // The fall test runs after the rise test, so 'D' overrides an earlier 'U'.
    if ((hp > -gate || lp > -gate) && !bottomFlat) {
        bool d = false;
        for (int k = 0; k < stepCount && !d; ++k)
            // The fall steps mirror the rise steps: lp leads with the larger threshold.
            if (lp <= -steps[k].hp && hp <= -steps[k].lp && double(bar.low) <= l1 + steps[k].factor * dl)
                d = true;
        if (d)
            mark = 'D';
    }
    return mark;
}

// The cached vectors and the model are copied, so pushing today's bar, which can change during the
// day, never alters the cache.
std::vector<ConditionScreen::Day> ConditionScreen::days(int index)
{
    const Cached& c = cached(index);
    std::vector<DailyBar> bars = c.bars;
    std::vector<DailyDecision> decisions = c.decisions;
    DailyBar today;
    if (m_market.todayBar(index, &today)) {
        DailyModel model = *c.model;
        bars.push_back(today);
        decisions.push_back(model.push(today));
    }
    std::vector<Day> out;
    const int n = int(bars.size());
    for (int k = n - 1; k >= 0 && int(out.size()) < kDays; --k) {
        Day d;
        d.bar = bars[std::size_t(k)];
        d.decision = decisions[std::size_t(k)];
        // The oldest stored bar has no earlier close, so its own open is used.
        d.prevClose = k > 0 ? bars[std::size_t(k - 1)].close : d.bar.open;
        if (k >= 2)
            d.sensor = sensorOf(m_market.chinaMode(), d.bar, bars[std::size_t(k - 1)], bars[std::size_t(k - 2)], d.decision.signal);
        out.push_back(d);
    }
    return out;
}

// A parse error leaves `matches` untouched. `error` may be null.
bool ConditionScreen::evaluate(const QByteArray& condition, QList<int>* matches, QString* error)
{
    const ConditionParse p = parseCondition(condition);
    if (!p.condition) {
        if (error)
            *error = p.error;
        return false;
    }
    matches->clear();
    for (int i = 0; i < m_market.count(); ++i)
        if (holds(*p.condition, days(i), m_market.stock(i).decimals))
            matches->append(i);
    return true;
}

// Prices and model levels are divided by scaleOfDecimals(decimals); volume, G and M are used raw.
// A day beyond the history or an unknown item makes the clause false.
bool ConditionScreen::holds(const ParsedCondition& condition, const std::vector<Day>& d, int decimals)
{
    const double scale = double(scaleOfDecimals(decimals));
    auto value = [&](char item, int day, bool* ok) -> double {
        if (day >= int(d.size())) {
            *ok = false;
            return 0;
        }
        const Day& x = d[std::size_t(day)];
        const double c = double(x.bar.close) / scale;
        const double dec = double(x.decision.decision) / scale;
        const double nav = double(x.decision.navigation) / scale;
        const double dir = double(x.decision.direction) / scale;
        const double prev = double(x.prevClose) / scale;
        // A base of zero or below yields 0 rather than dividing.
        auto percent = [&](double base) { return base > 0 ? (c - base) * 100.0 / base : 0.0; };
        switch (item) {
        case 'O': return double(x.bar.open) / scale;
        case 'H': return double(x.bar.high) / scale;
        case 'L': return double(x.bar.low) / scale;
        case 'C': return c;
        case 'V': return double(x.bar.volume);
        case 'd': return dec;
        case 'r': return nav;
        case 'G': return double(x.decision.large);
        case 'M': return double(x.decision.main);
        case 'E': return x.decision.energyPercent;
        case 'W': return percent(dec);
        case 'X': return percent(nav);
        case 'F': return percent(dir);
        case 'Y': return percent(prev);
        case 'Z': return c - prev;
        case 'I': return double(x.decision.invEnergy - x.decision.invAverage + x.decision.invDirection) / scale + (c > 0 ? (c - dec) / c * 100.0 : 0.0);
        case 'P': return double(x.decision.invEnergy) / scale;
        case 'Q': return double(x.decision.invAverage) / scale;
        case 'R': return double(x.decision.invDirection) / scale;
        default: *ok = false; return 0;
        }
    };
    auto event = [&](char item, int day) {
        if (day >= int(d.size()))
            return false;
        const Day& x = d[std::size_t(day)];
        const char sig = x.decision.signal;
        switch (item) {
        // 'B' also matches an 'A' signal, and 'S' also matches 'P'.
        case 'B': return sig == 'B' || sig == 'A';
        case 'S': return sig == 'S' || sig == 'P';
        case 'h': return sig == 'H';
        case 'f': return sig == 'F';
        case 'U': return x.sensor == 'U';
        case 'D': return x.sensor == 'D';
        // 'c' and 'p' hold on quiet days (no signal) while the model is long or short.
        case 'c': return sig == ' ' && x.decision.position == Position::Long;
        case 'p': return sig == ' ' && x.decision.position == Position::Short;
        case 'b': return sig == 'b';
        case 's': return sig == 's';
        default: return false;
        }
    };
    bool result = false;
    for (int k = 0; k < condition.clauses.size(); ++k) {
        const ConditionClause& c = condition.clauses[k];
        bool met;
        if (!c.compare) {
            met = event(c.item, c.day);
        } else {
            bool ok = true;
            const double left = value(c.item, c.day, &ok);
            const double right = c.rightItem == 'n' ? c.number : value(c.rightItem, c.rightDay, &ok);
            // Equality allows a relative tolerance of 1e-9 times max(1, |right|), so 2.0 equals
            // the parsed "n2.00".
            met = ok && (c.compare == '>' ? left > right : c.compare == '<' ? left < right : std::fabs(left - right) <= 1e-9 * std::max(1.0, std::fabs(right)));
        }
        // Clauses combine strictly left to right, with no precedence: "(B0)|(S0)&(U0)" means
        // ((B0)|(S0))&(U0).
        if (k == 0)
            result = met;
        else if (condition.joins[k - 1] == '&')
            result = result && met;
        else
            result = result || met;
    }
    return result;
}

}  // namespace demo
