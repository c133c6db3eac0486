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
