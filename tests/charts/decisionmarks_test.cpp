// Mark derivation, strengthening, animated marks, mark geometry, reference prices and
// the sub-pane series, each over the smallest bar series that shows the rule.

#include "charts/DecisionMarks.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QRandomGenerator>

#include <string>
#include <vector>

using marks::MarkKind;

namespace {

struct BarCase {
    char letter = ' ';
    double open = 10, high = 10.5, low = 9.5, close = 10;
    double decision = 0, navigation = 0;
    int mainForce = 0;
};

DayBar makeBar(const BarCase& s)
{
    DayBar b;
    b.date = 86400 * 19000;
    b.signalText[0] = s.letter;
    b.open = s.open;
    b.high = s.high;
    b.low = s.low;
    b.close = s.close;
    b.decision = s.decision;
    b.navigation = s.navigation;
    b.mainForce = s.mainForce;
    return b;
}

std::vector<DayBar> lettersOnly(const std::string& letters)
{
    std::vector<DayBar> bars;
    for (char c : letters)
        bars.push_back(makeBar({c}));
    return bars;
}

std::string marksOf(const std::vector<DayBar>& bars)
{
    std::string s;
    for (const DayBar& b : bars)
        s += b.mark;
    return s;
}

}  // namespace

TEST(DecisionMarks, ServerLettersBecomeMarksAlongThePosition)
{
    struct Case {
        const char* letters;
        const char* marks;
    } cases[] = {
        {"A", "A"}, {"P", "P"}, {"H", "H"}, {"F", "F"}, {"b", "b"}, {"s", "s"}, {" x", "  "},
        {"B", " "},          // the first B only sets the position: nothing drawn
        {"S", " "},
        {"DB", " B"},        // D starts short, so the buy is drawn
        {"US", " S"},
        {"SSB", "  B"},      // a sell while short gives nothing, the next buy gives B
        {"BBSS", "  S "},
        {"DBAPB", " BAPB"},
    };
    for (const Case& c : cases) {
        std::vector<DayBar> bars = lettersOnly(c.letters);
        marks::deriveMarks(bars, true);
        EXPECT_EQ(marksOf(bars), c.marks) << c.letters;
    }
}

TEST(DecisionMarks, AddBuyAndAddSellWithinTwoBarsOfASignal)
{
    // A buy, then a strong close above the decision price on the next bars.
    const BarCase up{'B', 10.0, 10.25, 9.9, 10.2, 10, 10};
    const BarCase flat{'B', 10.0, 10.25, 9.9, 10.15, 10, 10};   // exactly 1.5 %: not above
    const BarCase down{'S', 10.0, 10.1, 9.75, 9.8, 10, 10};
    struct Case {
        std::vector<BarCase> bars;
        const char* marks;
    } cases[] = {
        {{{'D'}, {'B'}, up}, " Bb"},
        {{{'D'}, {'B'}, {' '}, up}, " B b"},
        {{{'D'}, {'B'}, {' '}, {' '}, up}, " B   "},     // three bars after: too late
        {{{'D'}, {'B'}, flat}, " B "},
        {{{'D'}, {'B'}, BarCase{'H', 10.0, 10.25, 9.9, 10.2, 10, 10}}, " Bb"},
        {{{'D'}, {'B'}, BarCase{'B', 10.0, 10.25, 9.9, 10.2, 0, 10}}, " B "},   // no decision price
        {{{'U'}, {'S'}, down}, " Ss"},
        {{{'U'}, {'S'}, BarCase{'F', 10.0, 10.1, 9.75, 9.8, 10, 10}}, " Ss"},
        {{{'U'}, {'S'}, BarCase{'S', 10.0, 10.1, 9.75, 9.8, 10, 9.7}}, " S "},   // close above navigation
    };
    for (const Case& c : cases) {
        std::vector<DayBar> bars;
        for (const BarCase& s : c.bars)
            bars.push_back(makeBar(s));
        marks::deriveMarks(bars, true);
        EXPECT_EQ(marksOf(bars), c.marks);
    }
}

TEST(DecisionMarks, OverRiseAndOverFallLevels)
{
    // Bars 1 and 2 rise by 2 % in the high and 1.1 % in the low: U1 projects 10.44.
    auto series = [](double open, double high, double low, double close) {
        std::vector<DayBar> bars = {makeBar({' ', 10, 10, 9, 10}), makeBar({' ', 10, 10, 9, 10}),
                                    makeBar({' ', 10, 10.2, 9.1, 10}), makeBar({' ', open, high, low, close})};
        return bars;
    };
    struct Case {
        bool china;
        double open, high, low, close;
        char mark;
        double level;
    } cases[] = {
        {true, 10.3, 10.44, 10.2, 10.35, 'U', 10.44},   // exactly at the level
        {true, 10.3, 10.43, 10.2, 10.35, ' ', 0},
        {true, 10.44, 10.44, 10.2, 10.44, ' ', 0},      // open = close = high: never U
        {false, 10.3, 10.6, 10.2, 10.35, ' ', 0},       // Taiwan thresholds are higher
    };
    for (const Case& c : cases) {
        std::vector<DayBar> bars = series(c.open, c.high, c.low, c.close);
        marks::deriveMarks(bars, c.china);
        EXPECT_EQ(bars[3].mark, c.mark) << c.high;
        EXPECT_DOUBLE_EQ(bars[3].sensorLevel, c.level);
    }

    // Falling: D1 projects 8.85 + 1.2 x (-0.15) = 8.67.
    auto falling = [](double open, double low, double close) {
        return std::vector<DayBar>{makeBar({' ', 10, 10, 9, 10}), makeBar({' ', 10, 10, 9, 10}),
                                   makeBar({' ', 9.5, 9.89, 8.85, 9.5}), makeBar({' ', open, 9.2, low, close})};
    };
    std::vector<DayBar> d = falling(9.0, 8.67, 8.8);
    marks::deriveMarks(d, true);
    EXPECT_EQ(d[3].mark, 'D');
    EXPECT_DOUBLE_EQ(d[3].sensorLevel, 8.67);
    d = falling(8.67, 8.67, 8.67);   // open = close = low: never D
    marks::deriveMarks(d, true);
    EXPECT_EQ(d[3].mark, ' ');

    // Not before index 3, and not on a trade mark.
    std::vector<DayBar> early = {makeBar({' ', 10, 10, 9, 10}), makeBar({' ', 10, 10.2, 9.1, 10}), makeBar({' ', 10.3, 10.5, 10.2, 10.35})};
    marks::deriveMarks(early, true);
    EXPECT_EQ(marksOf(early), "   ");
    std::vector<DayBar> traded = series(10.3, 10.5, 10.2, 10.35);
    traded[3].signalText[0] = 'A';
    marks::deriveMarks(traded, true);
    EXPECT_EQ(traded[3].mark, 'A');
}

TEST(DecisionMarks, StrengtheningWhileDrawing)
{
    marks::MarkOptions bs{true, false, false};
    marks::MarkOptions aux{false, true, false};
    marks::MarkOptions head{false, false, true};

    auto run = [](std::vector<BarCase> cases, const marks::MarkOptions& o, int first = 0) {
        std::vector<DayBar> bars;
        for (const BarCase& s : cases)
            bars.push_back(makeBar(s));
        marks::deriveMarks(bars, true);
        auto kinds = marks::strengthenMarks(bars, first, o);
        return std::make_pair(bars, kinds);
    };

    // A buy with main force behind it is strengthened to A.
    auto [b1, k1] = run({{'D'}, {'B', 10, 10.5, 9.5, 10, 0, 0, 5}}, bs);
    EXPECT_EQ(k1[1], MarkKind::StrongBuyArrow);
    EXPECT_EQ(b1[1].mark, 'A');
    EXPECT_EQ(b1[1].strengthCode(), marks::kStrongBuy);
    // Plain arrows only with the auxiliary option.
    auto [b2, k2] = run({{'D'}, {'B'}}, aux);
    EXPECT_EQ(k2[1], MarkKind::BuyArrow);
    EXPECT_EQ(b2[1].mark, 'B');
    // A sell with main force against it: strong with the main option, nothing without either.
    auto [b3, k3] = run({{'U'}, {'S', 10, 10.5, 9.5, 10, 0, 0, -5}}, bs);
    EXPECT_EQ(k3[1], MarkKind::StrongSellArrow);
    EXPECT_EQ(run({{'U'}, {'S'}}, head).second[1], MarkKind::None);
    // A buy against the main force holds two more bars above navigation: A on the second.
    auto [b4, k4] = run({{'D'}, {'B', 10, 10.5, 9.5, 10, 0, 0, -5}, {' ', 10, 10.5, 9.5, 10, 0, 9}, {' ', 10, 10.5, 9.5, 10, 0, 9}}, bs);
    EXPECT_EQ(k4[1], MarkKind::None);
    EXPECT_EQ(b4[1].mark, 'B');
    EXPECT_EQ(k4[2], MarkKind::None);
    EXPECT_EQ(k4[3], MarkKind::StrongBuyArrow);
    EXPECT_EQ(b4[3].mark, 'A');
    // Dots with the sensor option only.
    EXPECT_EQ(run({{'H'}, {'F'}}, head).second, (std::vector<MarkKind>{MarkKind::HeadDot, MarkKind::BottomDot}));
    EXPECT_EQ(run({{'H'}, {'F'}}, bs).second, (std::vector<MarkKind>{MarkKind::None, MarkKind::None}));
    // The returned kinds start at the first visible bar; a first outside gives nothing.
    EXPECT_EQ(run({{'H'}, {'F'}}, head, 1).second, std::vector<MarkKind>{MarkKind::BottomDot});
    EXPECT_TRUE(run({{'H'}}, head, 1).second.empty());
    EXPECT_TRUE(run({{'H'}}, head, -1).second.empty());
}

TEST(DecisionMarks, AnimatedSensorMarks)
{
    std::vector<DayBar> bars = lettersOnly("   ");
    for (DayBar& b : bars)
        b.mark = ' ';
    bars[2].mark = 's';
    bars[2].large = 0;
    bars[2].setAnimationPhase(5);
    const marks::MarkOptions bs{true, false, false};
    const marks::MarkOptions head{false, false, true};
    const std::vector<DayBar> before = bars;

    marks::AnimatedMark a = marks::animatedMark(bars, 2, bs);
    EXPECT_EQ(a.kind, MarkKind::LargeSellTriangle);
    EXPECT_TRUE(a.drawn);
    EXPECT_EQ(a.markPhase, 5);
    EXPECT_EQ(a.strengthCode, marks::kLargeAddSell);
    EXPECT_EQ(std::memcmp(bars.data(), before.data(), bars.size() * sizeof(DayBar)), 0);   // reads only

    bars[1].mark = 's';   // following another add-sell: small, drawn only with the sensor option
    a = marks::animatedMark(bars, 2, bs);
    EXPECT_EQ(a.kind, MarkKind::SmallSellTriangle);
    EXPECT_FALSE(a.drawn);
    EXPECT_EQ(a.strengthCode, 0);
    EXPECT_TRUE(marks::animatedMark(bars, 2, head).drawn);

    bars[1].mark = ' ';
    bars[2].mark = 'b';
    bars[2].large = -1;
    bars[2].mainForce = -1;   // both against the buy: small
    EXPECT_EQ(marks::animatedMark(bars, 2, bs).kind, MarkKind::SmallBuyTriangle);
    bars[2].mainForce = 0;
    EXPECT_EQ(marks::animatedMark(bars, 2, bs).kind, MarkKind::LargeBuyTriangle);
    EXPECT_EQ(marks::animatedMark(bars, 2, bs).strengthCode, marks::kLargeAddBuy);
    EXPECT_EQ(marks::animatedMark(bars, 1, bs).kind, MarkKind::None);   // no sensor mark there
    EXPECT_EQ(marks::animatedMark(bars, 0, head).kind, MarkKind::None);
    EXPECT_EQ(marks::animatedMark(bars, 9, head).kind, MarkKind::None);

    bars[0].mark = 'U';
    a = marks::animatedMark(bars, 0, bs);
    EXPECT_EQ(a.kind, MarkKind::OverRiseRing);
    EXPECT_FALSE(a.drawn);
    EXPECT_EQ(a.strengthCode, -1);

    // Each tick steps the phase down by one, modulo 16.
    struct Step {
        int phase;
        std::uint64_t ticks;
        int after;
    };
    for (const Step& c : {Step{5, 0, 5}, Step{5, 1, 4}, Step{0, 1, 15}, Step{3, 16, 3}, Step{3, 21, 14}})
        EXPECT_EQ(marks::phaseAfterTicks(c.phase, c.ticks), c.after) << c.phase << " " << c.ticks;

    // Phases are random 0..99 taken modulo 16; the generator variant maps each number as
    // bounded(100) does.
    marks::setAnimationPhases(bars, [] { return 99u; });
    for (const DayBar& b : bars)
        EXPECT_EQ(b.animationPhase(), 3);
    QRandomGenerator gen(7), same(7);
    marks::setAnimationPhases(bars, gen);
    for (const DayBar& b : bars)
        EXPECT_EQ(b.animationPhase(), int(same.bounded(100) % 16));
}

TEST(DecisionMarks, ShapeGeometry)
{
    using marks::markGeometry;
    marks::MarkGeometry g = markGeometry(MarkKind::SellArrow, 100, 50, 10, 0);
    EXPECT_TRUE(g.sellSide);
    EXPECT_EQ(g.triangle[0], QPoint(100, 45));
    EXPECT_EQ(g.triangle[1], QPoint(95, 35));
    EXPECT_EQ(g.triangle[2], QPoint(105, 35));
    EXPECT_EQ(g.shaftFrom, QPoint(100, 35));
    EXPECT_EQ(g.shaftTo, QPoint(100, 30));
    EXPECT_EQ(g.shaftWidth, 3);

    g = markGeometry(MarkKind::StrongBuyArrow, 100, 50, 10, 0);   // w 18, f 10
    EXPECT_FALSE(g.sellSide);
    EXPECT_EQ(g.triangle[0], QPoint(100, 60));
    EXPECT_EQ(g.triangle[1], QPoint(91, 80));
    EXPECT_EQ(g.shaftTo, QPoint(100, 90));
    EXPECT_EQ(g.shaftWidth, 5);

    g = markGeometry(MarkKind::HeadDot, 100, 50, 3, 0);   // at least 7 wide
    EXPECT_TRUE(g.hasEllipse && g.ellipseFilled);
    EXPECT_EQ(g.ellipse.left, 98);
    EXPECT_EQ(g.ellipse.right, 103);
    EXPECT_EQ(g.ellipse.top, 39);
    EXPECT_EQ(g.ellipse.bottom, 45);
    g = markGeometry(MarkKind::BottomDot, 100, 50, 3, 0);
    EXPECT_EQ(g.ellipse.top, 55);
    EXPECT_EQ(g.ellipse.bottom, 61);

    g = markGeometry(MarkKind::SmallBuyTriangle, 100, 50, 10, 9);   // phase above 2 counts as 2
    EXPECT_EQ(g.triangle[0], QPoint(100, 65));
    EXPECT_EQ(g.triangle[1], QPoint(96, 70));
    EXPECT_EQ(g.triangle[2], QPoint(104, 70));
    g = markGeometry(MarkKind::LargeSellTriangle, 100, 50, 10, 1);   // w 18, f -10
    EXPECT_EQ(g.triangle[0], QPoint(100, 30));
    EXPECT_EQ(g.triangle[1], QPoint(92, 20));

    g = markGeometry(MarkKind::OverRiseRing, 100, 50, 10, 1);
    EXPECT_TRUE(g.hasEllipse);
    EXPECT_FALSE(g.ellipseFilled);
    EXPECT_EQ(g.ellipse.left, 96);
    EXPECT_EQ(g.ellipse.right, 104);
    EXPECT_EQ(g.ellipse.bottom, 44);
    EXPECT_EQ(g.ellipse.top, 36);
    g = markGeometry(MarkKind::OverFallRing, 100, 50, 0, 2);   // w 7: diameter 3
    EXPECT_EQ(g.ellipse.top, 57);
    EXPECT_EQ(g.ellipse.bottom, 60);
    EXPECT_FALSE(markGeometry(MarkKind::None, 1, 1, 1, 0).hasTriangle);
}

TEST(DecisionMarks, ReferenceLadders)
{
    struct Case {
        double open;
        double factor;
    };
    const Case buy[] = {{103, 1.015}, {102.2, 1.01}, {101.7, 1.009}, {101.2, 1.007}, {100.7, 1.005}, {100.1, 1.002},
                        {97, 1.005}, {98.2, 1.006}, {98.7, 1.007}, {99.2, 1.006}, {99.7, 1.005}};
    for (const Case& c : buy)
        EXPECT_DOUBLE_EQ(marks::buyLadder(c.open, 90, 100), c.factor * 100) << c.open;
    const Case sell[] = {{97, 0.98}, {97.7, 0.985}, {98.2, 0.99}, {98.7, 0.993}, {99.2, 0.996}, {99.7, 0.999},
                         {102, 0.999}, {101.2, 0.998}, {100.7, 0.997}, {100.2, 0.996}};
    for (const Case& c : sell)
        EXPECT_DOUBLE_EQ(marks::sellLadder(c.open, 110, 100), c.factor * 100) << c.open;

    // The low above the reference lifts it by a step; the high below lowers it.
    const double r = 1.002 * 100;
    EXPECT_DOUBLE_EQ(marks::buyLadder(100.1, 100.5, 100), r * 1.005);
    EXPECT_DOUBLE_EQ(marks::buyLadder(100.1, 100.8, 100), r * 1.0075);
    EXPECT_DOUBLE_EQ(marks::buyLadder(100.1, 101.5, 100), r * 1.01);
    const double s = 0.996 * 100;
    EXPECT_DOUBLE_EQ(marks::sellLadder(100.2, 99.3, 100), s * 0.995);
    EXPECT_DOUBLE_EQ(marks::sellLadder(100.2, 99.0, 100), s * 0.9925);
    EXPECT_DOUBLE_EQ(marks::sellLadder(100.2, 98.0, 100), s * 0.99);

    DayBar b = makeBar({' ', 100.1, 101.3, 99, 100.5, 100});
    b.mark = 'b';
    marks::ReferencePrice p = marks::referencePrice(b, true, true);
    EXPECT_TRUE(p.available && p.buySide);
    EXPECT_DOUBLE_EQ(p.reference, 100.2);
    EXPECT_DOUBLE_EQ(p.extreme, 101.3);
    p = marks::referencePrice(b, false, true);   // Taiwan numeric code: tick 0.5 from 100
    EXPECT_DOUBLE_EQ(p.reference, 100.0);
    EXPECT_DOUBLE_EQ(p.extreme, 101.0);
    EXPECT_DOUBLE_EQ(marks::referencePrice(b, false, false).reference, 100.2);

    b.mark = 'P';
    b.decision = 0;   // no ladder: the mid price
    p = marks::referencePrice(b, true, false);
    EXPECT_FALSE(p.buySide);
    EXPECT_DOUBLE_EQ(p.reference, (101.3 + 99) / 2);
    EXPECT_DOUBLE_EQ(p.extreme, 99);
    b.tradedPrice = 105;   // a traded price is shown as it is
    EXPECT_DOUBLE_EQ(marks::referencePrice(b, true, false).reference, 105);
    b.mark = 'H';
    EXPECT_FALSE(marks::referencePrice(b, true, false).available);
}

TEST(DecisionMarks, SubPaneSeries)
{
    std::vector<DayBar> bars = {makeBar({' ', 10, 11, 9, 10.5, 10, 10}), makeBar({' ', 10, 11, 9, 0, 10, 10}),
                                makeBar({' ', 10, 11, 9, 9, 10, 0})};
    bars[0].storageEnergy = 3;
    bars[0].storageAverage = 1;
    bars[0].storageTrend = 0.5;
    bars[0].mainForce = -7;
    const auto t0 = marks::barTrendSeries(bars, 0);
    EXPECT_DOUBLE_EQ(t0[0], 5);
    EXPECT_EQ(t0[1], 0);   // close not positive
    EXPECT_EQ(t0[2], 0);   // navigation not positive
    const auto t1 = marks::barTrendSeries(bars, 3);   // mode taken mod 2
    EXPECT_DOUBLE_EQ(t1[0], 0.5 / 10.5 * 100 + 2 + 0.5);
    EXPECT_DOUBLE_EQ(t1[2], -1 / 9.0 * 100);
    EXPECT_EQ(marks::energySeries(bars).mainForce[0], -7);

    // The inventory plots leave out the last bar when its plotted value is 0.
    marks::InventorySeries inv = marks::inventorySeries(bars, 2);
    EXPECT_TRUE(inv.directionBars && inv.directionLine && !inv.energyLines);
    EXPECT_EQ(inv.plotCount, 2);
    EXPECT_EQ(inv.direction.size(), 2u);
    bars[2].storageTrend = 1;
    EXPECT_EQ(marks::inventorySeries(bars, 0).plotCount, 3);
    inv = marks::inventorySeries(bars, 9);   // mode 4: the average decides
    EXPECT_TRUE(inv.directionBars && inv.energyLines);
    EXPECT_EQ(inv.plotCount, 2);
    EXPECT_EQ(marks::inventorySeries({}, 0).plotCount, 0);
}

TEST(DecisionMarks, Round15)
{
    EXPECT_EQ(marks::round15((10.15 - 10) * 100 / 10), 1.5);
    EXPECT_EQ(marks::round15(0), 0);
    EXPECT_EQ(marks::round15(-2.5), -2.5);
}
