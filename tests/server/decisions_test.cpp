// Decision values and signals over demo histories, read back from the payloads and
// turned into marks by the client's derivation rules (a test-side oracle): every mark
// the charts draw must occur, every signal the server sends must be one the client
// draws, and the same market must give the same bytes.

#include "foundation/Protocol.h"
#include "page_readers.h"

#include "server/PagePayloads.h"

#include <gtest/gtest.h>

#include <QSet>

#include <map>

using demo::Market;
namespace payload = demo::payload;

namespace {

Market makeMarket(demo::MarketMode mode, std::uint64_t seed, int days, double second)
{
    Market::Config c;
    c.mode = mode;
    c.seed = seed;
    c.sessionDate = QDate(2024, 6, 12);
    c.historyDays = days;
    c.tradesPerSecond = 40;
    Market m(c);
    m.advanceTo(second);
    return m;
}

const Market& china()
{
    static const Market m = makeMarket(demo::MarketMode::China, 5, 250, 9000);
    return m;
}

const Market& taiwan()
{
    static const Market m = makeMarket(demo::MarketMode::Taiwan, 5, 250, 9000);
    return m;
}

// Shares with trades today, spread over the directory.
QList<int> sampleShares(const Market& m, int wanted)
{
    QList<int> out;
    const int step = std::max(1, m.count() / (wanted * 3));
    for (int i = 0; i < m.count() && out.size() < wanted; i += step) {
        const demo::DemoStock& s = m.stock(i);
        if (!s.isIndex && s.kind != 4 && s.kind != 5 && m.trades(i).size() > 20)
            out.append(i);
    }
    return out;
}

// The whole daily series of a stock as the day chart reads it from a lettered history.
QList<readers::DayBar> letteredSeries(const Market& m, int i)
{
    const payload::DailySeries d = payload::dailySeries(m, i);
    const auto h = readers::readLetteredHistory(payload::letteredBars(m.stock(i), d, proto::daily::Lettered, 0, d.size()));
    EXPECT_TRUE(h.has_value());
    return h ? h->bars : QList<readers::DayBar>();
}

TEST(DailyDecisions, EveryDailyMarkOccursAndEverySignalIsDrawn)
{
    for (const Market* m : {&china(), &taiwan()}) {
        SCOPED_TRACE(m->chinaMode() ? "china" : "taiwan");
        std::map<char, int> marks, drawn;
        int smallTriangles = 0, largeTriangles = 0, runAdds = 0, strongFromPlain = 0, plainLeft = 0;
        for (int i : sampleShares(*m, 40)) {
            const QList<readers::DayBar> bars = letteredSeries(*m, i);
            ASSERT_GT(bars.size(), 200);
            // The first bar starts the position short, the last is the prediction bar.
            EXPECT_EQ(bars.first().letter(), 'D');
            EXPECT_LE(bars.last().date, 86399);
            EXPECT_EQ(bars.last().letter(), ' ');
            const readers::DerivedMarks d = readers::deriveDailyMarks(bars, m->chinaMode());
            for (int k = 0; k < bars.size(); ++k) {
                const readers::DayBar& b = bars[k];
                ASSERT_GT(b.decision, 0) << k;
                ASSERT_GT(b.navigation, 0) << k;
                ASSERT_GT(b.direction, 0) << k;
                const char L = b.letter();
                // A buy or sell letter is never one the client would ignore.
                if (L == 'B' || L == 'A')
                    ASSERT_TRUE(d.mark[k] == L) << "bar " << k << " letter " << L << " gave '" << d.mark[k] << "'";
                if (L == 'S' || L == 'P')
                    ASSERT_TRUE(d.mark[k] == L) << "bar " << k << " letter " << L << " gave '" << d.mark[k] << "'";
                if (L != ' ' && L != 'D' && k + 1 < bars.size() && L != 'H' && L != 'F') {
                    // The trade happened inside the bar.
                    ASSERT_GE(b.traded, b.low - 1e-9) << k;
                    ASSERT_LE(b.traded, b.high + 1e-9) << k;
                }
                ++marks[d.mark[k]];
                ++drawn[d.drawn[k]];
                if (d.drawn[k] == 'b' || d.drawn[k] == 's')
                    (d.largeTriangle[k] ? largeTriangles : smallTriangles) += 1;
                if (d.mark[k] == 'B' && d.drawn[k] == 'A')
                    ++strongFromPlain;
                if (d.drawn[k] == 'B' || d.drawn[k] == 'S')
                    ++plainLeft;
            }
            runAdds += d.runAdds;
        }
        for (char c : QByteArray("BSAPHFbsUD"))
            EXPECT_GT(marks[c], 0) << "no '" << c << "' mark";
        // Strong arrows from plain letters, plain arrows left plain, the add-arrow of a
        // held buy or sell, and both sizes of add triangles.
        EXPECT_GT(strongFromPlain, 0);
        EXPECT_GT(plainLeft, 0);
        EXPECT_GT(runAdds, 0);
        EXPECT_GT(smallTriangles, 0);
        EXPECT_GT(largeTriangles, 0);
    }
}

TEST(DailyDecisions, TradingPageLettersAlternateBuyAndSell)
{
    // The trading page trades on B, b, S, s: between two buys there is a sell, and adds
    // are on the side of the position (short from the first bar's D).
    for (int i : sampleShares(china(), 10)) {
        char last = 'S';
        int adds = 0;
        for (const readers::DayBar& b : letteredSeries(china(), i)) {
            const char L = b.letter();
            if (L == 'B' || L == 'A' || L == 'S' || L == 'P') {
                const bool buy = L == 'B' || L == 'A';
                ASSERT_NE(buy, last == 'B') << "two buys or two sells in a row";
                last = buy ? 'B' : 'S';
            }
            if (L == 'b' || L == 's') {
                ASSERT_EQ(last, L == 'b' ? 'B' : 'S') << "an add on the other side";
                ++adds;
            }
        }
        EXPECT_GT(adds, 0);
    }
}

TEST(MinuteDecisions, EveryTradeCodeOccursAndIsAccepted)
{
    std::map<QByteArray, int> codes;
    int rises = 0, falls = 0, bars = 0;
    QSet<int> phrases;
    for (const Market* m : {&china(), &taiwan()}) {
        for (int i : sampleShares(*m, 15)) {
            for (int period : {1, 5, 15}) {
                const payload::MinuteView v = payload::minuteView(*m, i, period);
                int first = 0;
                const auto h = readers::readMinutes(payload::minuteHistory(*m, v, &first));
                ASSERT_TRUE(h.has_value());
                ASSERT_EQ(h->period, period);
                ASSERT_GT(h->bars.size(), 60);
                EXPECT_EQ(h->bars.last().time, -1);
                EXPECT_TRUE(h->bars.last().code.isEmpty());
                EXPECT_TRUE(h->bars.first().code.isEmpty() || first > 0);
                const readers::CodeReplay r = readers::replayTradeCodes(h->bars);
                EXPECT_TRUE(r.refused.isEmpty()) << "refused " << r.refused.join(' ').constData();
                for (const auto& [code, n] : r.accepted)
                    codes[code] += n;
                if (m->chinaMode()) {
                    const QByteArray s = readers::minuteSensors(h->bars);
                    rises += int(s.count('U'));
                    falls += int(s.count('D'));
                }
                bars += int(h->bars.size());
                for (int k = first; k < int(v.decisions.size()); ++k)
                    phrases.insert(v.decisions[std::size_t(k)].mainStrength);
            }
        }
    }
    for (const char* c : {"B", "S", "PSS", "LSS", "PBB", "LBB", "LS", "PS", "LB", "PB"})
        EXPECT_GT(codes[c], 0) << "no " << c << " over " << bars << " bars";
    EXPECT_GT(rises, 0);
    EXPECT_GT(falls, 0);
    // Every strength phrase of the main force turns up.
    for (int p = 1; p <= 5; ++p)
        EXPECT_TRUE(phrases.contains(p)) << "no strength phrase " << p;
}

TEST(Decisions, SameMarketSameBytesOtherSeedOtherBytes)
{
    const Market again = makeMarket(demo::MarketMode::China, 5, 250, 9000);
    const Market other = makeMarket(demo::MarketMode::China, 6, 250, 9000);
    const QList<int> sample = sampleShares(china(), 6);
    int differ = 0;
    for (int i : sample) {
        const auto build = [i](const Market& m) {
            const payload::DailySeries d = payload::dailySeries(m, i);
            const payload::MinuteView v = payload::minuteView(m, i, 5);
            int first = 0;
            return payload::letteredHistory(m.stock(i), d) + payload::dailyHistory(m.stock(i), d) + payload::minuteHistory(m, v, &first) +
                   payload::tickData(m, i, demo::tickSlots(m, i)) + payload::transactions(m, i, proto::trades::Full, 0, 200) + payload::stockMessage(m, i);
        };
        EXPECT_EQ(build(again), build(china()));
        differ += build(other) != build(china());
    }
    EXPECT_EQ(differ, sample.size());
}

}  // namespace
