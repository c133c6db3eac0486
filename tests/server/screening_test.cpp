// Condition screening: the grammar of condition strings, and results that agree with
// the values the charts get (closes, signal letters, the client's sensor marks).

#include "foundation/Protocol.h"
#include "page_readers.h"

#include "server/PagePayloads.h"
#include "server/Screening.h"

#include <gtest/gtest.h>

#include <QSet>

using demo::ConditionScreen;
using demo::Market;
namespace payload = demo::payload;

namespace {

Market& market()
{
    static Market m = [] {
        Market::Config c;
        c.mode = demo::MarketMode::China;
        c.seed = 9;
        c.sessionDate = QDate(2024, 6, 14);   // a Friday
        c.historyDays = 60;
        c.tradesPerSecond = 30;
        Market built(c);
        built.advanceTo(5400);
        return built;
    }();
    return m;
}

QSet<int> run(ConditionScreen& screen, const QByteArray& condition)
{
    QList<int> matches;
    QString error;
    EXPECT_TRUE(screen.evaluate(condition, &matches, &error)) << condition.constData() << ": " << error.toStdString();
    return QSet<int>(matches.begin(), matches.end());
}

TEST(Screening, GrammarOfConditionStrings)
{
    ConditionScreen screen(market());
    const char* bad[] = {
        "", "(", "C0>C1", "(C0", "(C0>", "(C0>C)", "(C0>C1", "(C0C1)", "(X0)", "(B0>C0)", "(K0>C0)", "(C0>n)", "(C0>n12345678901)",
        "(C0>nabc)", "(C0>C1)&", "(C0>C1)x(C1<C2)", "(C0>C1))", "(c)", "(n0>C1)", "(C0>C1)&(C1>C2)&(C2>C3)&(C3>C4)&(C4>C5)&(C5>C6)&(C6>C7)&(C7>C8)&(C8>C9)&(V0>V1)&(V1>V2)",
    };
    for (const char* c : bad) {
        QList<int> matches = {1};
        QString error;
        EXPECT_FALSE(screen.evaluate(c, &matches, &error)) << c;
        EXPECT_FALSE(error.isEmpty()) << c;
    }
    const char* good[] = {
        "(C0>C1)&(B0)", "(Y0>n-2.5)", "(h9)", "(C0=C0)", "(V0<n1234567890)",
        "(C0>C1)&(C1>C2)&(C2>C3)&(C3>C4)&(C4>C5)&(C5>C6)&(C6>C7)&(C7>C8)&(C8>C9)&(V0>V1)",
    };
    for (const char* c : good) {
        QList<int> matches;
        EXPECT_TRUE(screen.evaluate(c, &matches)) << c;
        EXPECT_EQ(demo::parseCondition(c).condition->text(), QByteArray(c));
    }
    // Only digits, "." and "-" make a number.
    for (const char* c : {"(C0>n1e5)", "(C0>n 5)", "(C0>nnan)", "(C0>n+5)"})
        EXPECT_FALSE(demo::parseCondition(c).condition.has_value()) << c;
}

// A market of four stocks with three days each (newest first), values in P-units at
// two decimals.
struct FixedStock {
    const char* code;
    std::vector<ConditionScreen::Day> days;
};

ConditionScreen::Day day(std::int64_t open, std::int64_t high, std::int64_t low, std::int64_t close, std::int64_t volume,
                         std::int64_t prevClose, std::int64_t decision, char signal, char sensor = ' ',
                         demo::Position position = demo::Position::Short)
{
    ConditionScreen::Day d;
    d.bar = {0, open, high, low, close, volume};
    d.prevClose = prevClose;
    d.decision.decision = decision;
    d.decision.signal = signal;
    d.decision.position = position;
    d.sensor = sensor;
    return d;
}

const std::vector<FixedStock>& fixedMarket()
{
    using demo::Position;
    static const std::vector<FixedStock> stocks = {
        // Rising, buy today, above its decision price.
        {"A", {day(1000, 1100, 990, 1080, 900, 1000, 1050, 'B'), day(980, 1010, 970, 1000, 500, 990, 990, ' '), day(990, 995, 950, 990, 400, 995, 980, 'S')}},
        // Falling, sell today, over-fall mark.
        {"B", {day(2000, 2010, 1800, 1850, 300, 2000, 1900, 'S', 'D'), day(2050, 2100, 1990, 2000, 800, 2050, 1950, 'A'), day(2000, 2060, 1990, 2050, 700, 2000, 1940, ' ')}},
        // Flat, long continuing without a signal.
        {"C", {day(500, 510, 495, 500, 100, 500, 480, ' ', ' ', Position::Long), day(500, 505, 498, 500, 100, 500, 470, 'b', ' ', Position::Long)}},
        // A single day: clauses on earlier days do not hold.
        {"D", {day(300, 330, 290, 320, 50, 300, 310, 'H', 'U')}},
    };
    return stocks;
}

TEST(Screening, EvaluatorOverAFixedMarket)
{
    struct Case {
        const char* condition;
        const char* codes;
    };
    const Case cases[] = {
        {"(C0>C1)", "A"},
        {"(C0<C1)", "B"},
        {"(C0=C1)", "C"},
        {"(B0)", "A"},
        {"(B1)", "B"},              // 'A' (add-buy arrow) counts as a buy
        {"(S0)|(S2)", "AB"},
        {"(D0)", "B"},
        {"(U0)&(h0)", "D"},
        {"(c0)&(b1)", "C"},         // long continues: no signal and a long position
        {"(Y0>n5)", "AD"},          // +8% and +6.67%
        {"(Y0>n-2.5)", "ACD"},      // B fell 7.5%
        {"(Z0<n-1.0)", "B"},
        {"(V0>V1)", "A"},
        {"(W0>n0)", "ACD"},         // close above the decision price
        {"(H0>n10.5)", "AB"},       // 11.00, 20.10
        {"(d0>C0)", "B"},
        // Left to right: (A or B) and volume above 500.
        {"(B0)|(S0)&(V0>n500)", "A"},
        {"(S0)&(V0>n500)|(B0)", "A"},
        {"(C1>n0)", "ABC"},         // D has no day 1
        {"(C0>C1)&(C1<C2)", ""},
        {"(O0=n10)", "A"},          // 1000 P-units at two decimals
    };
    for (const Case& c : cases) {
        const demo::ConditionParse parsed = demo::parseCondition(c.condition);
        ASSERT_TRUE(parsed.condition.has_value()) << c.condition << ": " << parsed.error.toStdString();
        QByteArray codes;
        for (const FixedStock& s : fixedMarket())
            if (ConditionScreen::holds(*parsed.condition, s.days, 2))
                codes += s.code;
        EXPECT_EQ(codes, QByteArray(c.codes)) << c.condition;
    }
}

TEST(Screening, ResultsAgreeWithTheChartsValues)
{
    Market& m = market();
    ConditionScreen screen(m);
    // Closes and the left-to-right reading of connectives.
    const QSet<int> up = run(screen, "(C0>C1)");
    const QSet<int> down = run(screen, "(C0<C1)");
    EXPECT_FALSE(up.isEmpty());
    EXPECT_FALSE(down.isEmpty());
    EXPECT_FALSE(up.intersects(down));
    EXPECT_TRUE(run(screen, "(C0>C1)&(C0<C1)").isEmpty());
    EXPECT_EQ(run(screen, "(C0=C0)|(C0>C1)&(C0<C1)"), down);
    EXPECT_EQ(run(screen, "(Y0>n0)"), up);
    EXPECT_EQ(run(screen, "(Z0<n0)"), down);
    EXPECT_EQ(run(screen, "(C1<C0)"), up);

    // Per stock: day 0 is today (traded) or the last bar; signals and sensors as the
    // client derives them from the lettered history.
    int checked = 0;
    std::map<char, int> seen;
    for (int i = 0; i < m.count(); i += 37) {
        const std::vector<ConditionScreen::Day> days = screen.days(i);
        ASSERT_EQ(days.size(), std::size_t(ConditionScreen::kDays));
        const payload::DailySeries d = payload::dailySeries(m, i);
        const auto h = readers::readLetteredHistory(payload::letteredBars(m.stock(i), d, proto::daily::Lettered, 0, d.size()));
        ASSERT_TRUE(h.has_value());
        const readers::DerivedMarks marks = readers::deriveDailyMarks(h->bars);
        const int last = int(h->bars.size()) - 2;
        for (int k = 0; k < ConditionScreen::kDays; ++k) {
            const readers::DayBar& b = h->bars[last - k];
            const ConditionScreen::Day& x = days[std::size_t(k)];
            ASSERT_EQ(x.bar.date, b.date);
            ASSERT_EQ(x.decision.signal, b.letter());
            const char mark = marks.mark[last - k];
            ASSERT_EQ(x.sensor == 'U', mark == 'U') << m.stock(i).code.constData() << " day " << k;
            ASSERT_EQ(x.sensor == 'D', mark == 'D') << m.stock(i).code.constData() << " day " << k;
            ++seen[x.sensor];
            ++seen[x.decision.signal];
            ++checked;
        }
    }
    EXPECT_GT(checked, 500);
    EXPECT_GT(seen['U'] + seen['D'], 0);

    // Events select exactly the stocks with that letter on that day.
    QSet<int> buys;
    for (int i = 0; i < m.count(); ++i) {
        const char s = screen.days(i)[1].decision.signal;
        if (s == 'B' || s == 'A')
            buys.insert(i);
    }
    EXPECT_FALSE(buys.isEmpty());
    EXPECT_EQ(run(screen, "(B1)"), buys);
}

TEST(Screening, ANewDayMovesTheDays)
{
    Market::Config c;
    c.mode = demo::MarketMode::Taiwan;
    c.seed = 4;
    c.sessionDate = QDate(2024, 6, 14);
    c.historyDays = 40;
    c.tradesPerSecond = 30;
    Market m(c);
    m.advanceTo(m.sessionLength());
    ConditionScreen screen(m);
    const int i = 60;
    const auto before = screen.days(i);
    m.rollToNextDay();
    screen.invalidate();
    const auto after = screen.days(i);
    // Yesterday's day 0 is today's day 1 (nothing traded yet on the new day).
    EXPECT_EQ(after[0].bar.date, before[0].bar.date);
    EXPECT_EQ(after[0].bar.close, before[0].bar.close);
    EXPECT_EQ(after[1].bar.date, before[1].bar.date);
    m.advanceTo(3600);
    const auto traded = screen.days(i);
    if (m.stock(i).quote.last > 0) {
        EXPECT_EQ(traded[0].bar.date, Market::dayStamp(QDate(2024, 6, 17)));
        EXPECT_EQ(traded[1].bar.close, before[0].bar.close);
    }
}

}  // namespace
