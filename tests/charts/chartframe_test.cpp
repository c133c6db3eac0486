// Chart frame: layout of the panes, bar slots and the magnifier, the price scale, the
// cursor hit-test, number formats, colours and their settings, the XOR cursor.

#include "charts/ChartColours.h"
#include "charts/ChartFrame.h"
#include "charts/DailyChart.h"
#include "foundation/Register.h"
#include "market/MarketStore.h"

#include "chart_environment.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

using namespace chartframe;

namespace {

// Fixed text extents, so the layout arithmetic does not depend on the installed fonts.
TextMetrics metrics()
{
    // PanesAndUnits expects these extents to give a label size of 67 by 14, a row height of 19 and
    // an information column of 23 character widths.
    TextMetrics m;
    m.oneWidth = 8;
    m.oneHeight = 14;
    m.labelExtent = QSize(64, 14);
    return m;
}

// One row of the layout table: which sub-panes and the volume band are switched on, and how many
// height units the sub-panes should take.
struct LayoutCase {
    const char* name;
    bool barTrend, storage, energy, volume;
    int expectUnits;
    int expectDivisor;   // units + spare
};

}  // namespace

TEST(ChartFrameLayout, PanesAndUnits)
{
    // Read from the rows: the bar trend takes one unit, inventory two and energy four. The divisor
    // adds one spare unit unless energy is shown.
    const LayoutCase cases[] = {
        {"no sub-pane", false, false, false, false, 0, 0},
        {"bar trend only: one unit of two", true, false, false, false, 1, 2},
        {"inventory only: two units of three", false, true, false, true, 2, 3},
        {"trend + inventory: three of four", true, true, false, false, 3, 4},
        {"energy only: no spare", false, false, true, true, 4, 4},
        {"all three", true, true, true, true, 7, 7},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        K_CHAR_FRAME_INFO f;
        f.showBarTrend = c.barTrend;
        f.showStorageMark = c.storage;
        f.showEnergy = c.energy;
        f.showVolume = c.volume;
        // An 800 by 614 image gives a 16 px title row, a 598 px drawing height, a 184 px
        // information column and a 616 px plot.
        ASSERT_TRUE(layout(f, 800, 614, metrics()));
        EXPECT_EQ(f.top, 16);
        EXPECT_EQ(f.height, 598);
        EXPECT_EQ(f.infoWidth, 8 * 23);
        EXPECT_EQ(f.plotWidth, 800 - 184);
        EXPECT_EQ(f.plotRight, f.plotLeft + f.plotWidth);
        EXPECT_EQ(f.labelSize, QSize(67, 14));
        EXPECT_EQ(f.rowHeight, 19);
        EXPECT_EQ(subPaneUnits(f), c.expectUnits);
        if (c.expectUnits == 0) {
            EXPECT_EQ(f.pricePaneHeight, f.height);
            EXPECT_EQ(f.subPaneHeight, 0);
        } else {
            // The sub-panes share what the 55 % price share leaves: lround(328.9) is 329, so 269
            // px remain. With divisor 4 a unit is 67 px, three units take 201 and the price pane
            // keeps 397.
            const int rest = 598 - int(std::lround(598 * 0.55));
            EXPECT_EQ(f.unitHeight, rest / c.expectDivisor);
            EXPECT_EQ(f.subPaneHeight, f.unitHeight * c.expectUnits);
            EXPECT_EQ(f.pricePaneHeight, f.height - f.subPaneHeight);
        }
        EXPECT_EQ(f.subPaneTop, f.top + f.pricePaneHeight);
        if (c.volume) {
            // The volume band is 30 % of the price pane and sits flush with its bottom edge.
            EXPECT_EQ(f.bandHeight, int(std::lround(f.pricePaneHeight * 0.3)));
            EXPECT_EQ(f.bandTop + f.bandHeight, f.pricePaneTop + f.pricePaneHeight);
        } else {
            EXPECT_EQ(f.bandHeight, 0);
        }
    }
}

// Layout must refuse a zero area, a plot with no width and a title row that does not fit.
TEST(ChartFrameLayout, NoAreaOrNoRoomFails)
{
    K_CHAR_FRAME_INFO f;
    f.showEnergy = 1;
    EXPECT_FALSE(layout(f, 0, 0, metrics()));
    EXPECT_FALSE(layout(f, 800, 0, metrics()));
    // 184 px is exactly 23 widths of 8 px, so nothing is left for the plot.
    EXPECT_FALSE(layout(f, 184, 400, metrics()));   // the information column takes it all
    EXPECT_FALSE(layout(f, 800, 10, metrics()));    // title row taller than the image
    EXPECT_EQ(f.plotWidth, 0);                      // a failed layout leaves the frame alone

    // A chart with a zero-sized image cannot redraw even when it has bars, and its image stays
    // null.
    C_K_CHART chart(QSize(0, 0));
    chart.editData([](DayChartData& d) { d.bars.resize(10); });
    EXPECT_FALSE(chart.redraw());
    EXPECT_TRUE(chart.image().isNull());
}

TEST(ChartFrameLayout, FontFollowsImageHeight)
{
    // Below the threshold the font is 9 px and regular; at 320 px of height it is 10 px and bold.
    EXPECT_EQ(chartFont(280).pixelSize(), 9);
    EXPECT_FALSE(chartFont(280).bold());
    EXPECT_EQ(chartFont(320).pixelSize(), 10);
    EXPECT_TRUE(chartFont(320).bold());
}

TEST(ChartFrameSlots, OrdinaryWidthAndDivisor)
{
    K_CHAR_FRAME_INFO f;
    f.plotLeft = 0;
    f.plotWidth = 600;
    // 100 bars from 40: 60 visible, 10 px each, laid edge to edge.
    auto s = layoutSlots(f, 100, 40, focusAround(70, 40, 100), 0);
    // Bars 40 to 99 are visible, so there are 60 slots of 600 / 60 = 10 px each.
    ASSERT_EQ(s.size(), 60u);
    EXPECT_DOUBLE_EQ(f.barWidth, 10);
    EXPECT_DOUBLE_EQ(s[0].left, 0);
    EXPECT_DOUBLE_EQ(s[0].rawWidth, 10);
    EXPECT_DOUBLE_EQ(s[0].width, 9);            // reduced by one from 4 on
    // The centre lies half the reduced width from the left edge: 0 + 9 / 2.
    EXPECT_DOUBLE_EQ(s[0].centre, 4.5);
    EXPECT_DOUBLE_EQ(s[59].right, 600);
    // Few visible bars: the width is taken over all bars.
    s = layoutSlots(f, 100, 96, focusAround(98, 96, 100), 0);
    // Only 4 bars are visible from 96, but the width is 600 / 100 = 6 px.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_DOUBLE_EQ(s[0].rawWidth, 6);
    // Narrow slots keep their width.
    s = layoutSlots(f, 300, 0, focusAround(0, 0, 300), 0);
    // 300 bars in 600 px give 2 px slots, which are not narrowed by one.
    EXPECT_DOUBLE_EQ(s[0].rawWidth, 2);
    EXPECT_DOUBLE_EQ(s[0].width, 2);
}

TEST(ChartFrameSlots, MagnifierLevels)
{
    K_CHAR_FRAME_INFO f;
    f.plotWidth = 1000;
    // Level 0: every slot has the ordinary width.
    auto s = layoutSlots(f, 200, 0, focusAround(100, 0, 200), 0);
    for (const Slot& slot : s)
        ASSERT_DOUBLE_EQ(slot.rawWidth, 5);
    EXPECT_DOUBLE_EQ(f.focusWidth, 0);

    // Level 10: 20 slots of 20 px around the cursor, the rest share what is left.
    s = layoutSlots(f, 200, 0, focusAround(100, 0, 200), 10);
    EXPECT_DOUBLE_EQ(f.focusBarWidth, 20);
    EXPECT_DOUBLE_EQ(f.focusWidth, 400);
    for (int i = 0; i < 200; ++i) {
        // The window around bar 100 runs from 90 to 109, ten slots on each side. The 180 slots
        // outside it share the remaining 600 px.
        const bool inFocus = i >= 90 && i <= 109;
        ASSERT_DOUBLE_EQ(s[std::size_t(i)].rawWidth, inFocus ? 20 : 600.0 / 180) << i;
    }
    EXPECT_NEAR(s.back().right, 1000, 1e-9);

    // Near the start the window is clamped: 12 slots magnified.
    const Magnifier m = focusAround(2, 0, 200);
    // The window cannot start before bar 0, so it spans 0 to 11. Its 240 px leave 760 px for the
    // other 188 slots.
    EXPECT_EQ(m.lo, 0);
    EXPECT_EQ(m.hi, 11);
    s = layoutSlots(f, 200, 0, m, 10);
    EXPECT_DOUBLE_EQ(f.focusWidth, 240);
    EXPECT_DOUBLE_EQ(s[11].rawWidth, 20);
    EXPECT_DOUBLE_EQ(s[12].rawWidth, 760.0 / 188);

    // Wide ordinary slots: the magnifier changes nothing.
    s = layoutSlots(f, 20, 0, focusAround(10, 0, 20), 10);
    for (const Slot& slot : s)
        ASSERT_DOUBLE_EQ(slot.rawWidth, 50);
}

TEST(ChartFrameSlots, HitTest)
{
    K_CHAR_FRAME_INFO f;
    f.plotWidth = 100;
    auto s = layoutSlots(f, 10, 0, focusAround(5, 0, 10), 0);
    // Each slot holds x from its left edge up to, but not including, its right edge. So x = 10
    // belongs to slot 1, and x = 100 lies past the last slot.
    EXPECT_EQ(hitTest(s, 0), 0);
    EXPECT_EQ(hitTest(s, 9.99), 0);
    EXPECT_EQ(hitTest(s, 10), 1);
    EXPECT_EQ(hitTest(s, 99), 9);
    EXPECT_EQ(hitTest(s, 100), -1);
    EXPECT_EQ(hitTest(s, -1), -1);
    // A slot whose left and right are both 0 is skipped.
    std::vector<Slot> zero(2);
    // zero[0] keeps left and right at 0, so x = 0 falls through to slot 1.
    zero[1].left = 0;
    zero[1].right = 5;
    EXPECT_EQ(hitTest(zero, 0), 1);
}

TEST(ChartFrameScale, RangeAndInverse)
{
    K_CHAR_FRAME_INFO f;
    f.pricePaneTop = 20;
    f.pricePaneHeight = 400;
    // The 120 px band leaves 280 px of price area, so the lowest value sits at 20 + 280 - 40 =
    // 260.
    f.bandHeight = 120;
    PriceRange r;
    r.add(12, 10, 0, 11);      // a zero decision is no minimum
    r.add(13, 10.5, 9.5, 0);
    PriceScale s = makeScale(f, r);
    // The maximum 13 comes from the second call's first argument and the minimum 9.5 from its
    // third; the first call's zero third argument is ignored.
    EXPECT_DOUBLE_EQ(s.max, 13);
    EXPECT_DOUBLE_EQ(s.min, 9.5);
    // 40 pixels stay free above the highest and below the lowest value.
    EXPECT_DOUBLE_EQ(s.y(13), 20 + 40);
    EXPECT_DOUBLE_EQ(s.y(9.5), 20 + 280 - 40);
    EXPECT_DOUBLE_EQ(f.topPrice, s.topPrice);
    // The pane top maps to topPrice, which lies above 13 because of the 40 px margin.
    EXPECT_DOUBLE_EQ(s.price(20), s.topPrice);
    for (double p : {9.5, 10.0, 11.25, 13.0})
        EXPECT_NEAR(s.price(s.y(p)), p, 1e-9);

    // A zero low counts only while no minimum is set.
    PriceRange z;
    // The first zero low sets the minimum while none exists, and a later 4 does not raise it. In
    // z2 the minimum 4 is already set, so the later zero is ignored.
    z.add(5, 0, 0, 0);
    z.add(6, 4, 0, 0);
    EXPECT_DOUBLE_EQ(z.min, 0);
    PriceRange z2;
    z2.add(6, 4, 0, 0);
    z2.add(5, 0, 0, 0);
    EXPECT_DOUBLE_EQ(z2.min, 4);
}

TEST(ChartFrameScale, FlatPricesSitMidPane)
{
    K_CHAR_FRAME_INFO f;
    f.pricePaneTop = 16;
    f.pricePaneHeight = 300;
    PriceRange r;
    for (int i = 0; i < 5; ++i)
        r.add(8.8, 8.8, 8.8, 8.8);
    const PriceScale s = makeScale(f, r);
    // Equal prices are widened by 0.01 each way, so 8.8 lands mid-pane at 16 + 300 / 2.
    EXPECT_NEAR(s.max, 8.81, 1e-12);
    EXPECT_NEAR(s.min, 8.79, 1e-12);
    EXPECT_NEAR(s.y(8.8), 16 + 150, 1e-9);

    // Near zero the minimum stays at 0.01 and the scale stays positive.
    PriceRange tiny;
    // A range whose values are all below 0.01 is lifted to a 0.01 minimum with a larger maximum,
    // so the scale factor stays positive.
    tiny.add(0.005, 0.005, 0, 0);
    const PriceScale t = makeScale(f, tiny);
    EXPECT_DOUBLE_EQ(t.min, 0.01);
    EXPECT_GT(t.max, t.min);
    EXPECT_GT(t.pixelsPerPrice, 0);

    // A pane shorter than its margins still maps upward.
    f.pricePaneHeight = 50;
    PriceRange r2;
    r2.add(2, 1, 0, 0);
    EXPECT_LT(makeScale(f, r2).y(2), makeScale(f, r2).y(1));
}

TEST(ChartFrameFormats, PricesChangesColours)
{
    EXPECT_EQ(priceFormat(2), QByteArray("%.2f"));
    EXPECT_EQ(formatPrice(12.345, 0), QStringLiteral("12"));
    EXPECT_EQ(formatPrice(12.5, 3), QStringLiteral("12.500"));
    EXPECT_EQ(formatChange(0.5, 2), QStringLiteral("+0.50"));
    EXPECT_EQ(formatChange(-0.5, 1), QStringLiteral("-0.5"));
    EXPECT_EQ(formatPercent(1.234), QStringLiteral("+1.23%"));

    // The first value above the second gives red, below it green, and equal white. The dim variant
    // uses 128 in place of 255.
    EXPECT_EQ(compareColour(2, 1), QColor(255, 0, 0));
    EXPECT_EQ(compareColour(1, 2), QColor(0, 255, 0));
    EXPECT_EQ(compareColour(1, 1), QColor(255, 255, 255));
    EXPECT_EQ(compareColour(2, 1, true), QColor(128, 0, 0));
    EXPECT_EQ(compareColour(1, 2, true), QColor(0, 128, 0));

    struct Case { const char* code; bool china; int decimals; double price; const char* text; };
    const Case cases[] = {
        {"600000", true, 3, 7.777, "7.777"},    // China: the stock's decimals, no rounding
        {"2330", false, 2, 7.777, "7.77"},      // Taiwan stock: tick 0.01 below 5..10 band
        {"2330", false, 2, 123.46, "123.00"},   // tick 0.5
        {"0612", false, 2, 7.777, "7.75"},      // fund code: the other tick table (0.05)
        {"0050", false, 2, 7.777, "7.77"},      // "00": not a fund code
        {"A001", false, 0, 7.777, "8"},         // futures code: decimals only
    };
    for (const Case& c : cases) {
        // Zero-initialising the record leaves the bytes after the copied code zero.
        STOCK_NAME s{};
        std::strcpy(s.code, c.code);
        s.decimals = std::uint8_t(c.decimals);
        EXPECT_EQ(cursorPriceText(c.price, s, c.china), QString::fromLatin1(c.text)) << c.code << " " << c.price;
    }
}

TEST(ChartColoursSettings, TextsAndFallback)
{
    QColor c;
    // Colour texts are decimal numbers with red in the low byte: 255 is red, 16711680 is blue and
    // 32768 is green at 128.
    EXPECT_TRUE(ChartColours::fromText("255", &c));
    EXPECT_EQ(c, QColor(255, 0, 0));
    EXPECT_TRUE(ChartColours::fromText("16711680", &c));
    EXPECT_EQ(c, QColor(0, 0, 255));
    EXPECT_EQ(ChartColours::toNumber(QColor(0, 128, 0)), 32768u);
    // Rejected texts: empty, letters, a sign, anything above 24 bits, trailing characters and a
    // number too large to parse.
    for (const char* bad : {"", "abc", "-1", "16777216", "12x", "99999999999999"})
        EXPECT_FALSE(ChartColours::fromText(bad, &c)) << bad;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The register store is pointed at a temporary directory, and the last line points it back at
    // the test environment's directory.
    C_REGISTER::setStoreDir(dir.path());
    const QString key = ChartColours::defaultKeyPath();
    {
        // The block ends this register object before load opens the same key.
        C_REGISTER reg(key);
        ASSERT_TRUE(reg.isOpened());
        reg.writeString(QStringLiteral("K_BackColor"), QByteArray("0"));
        reg.writeString(QStringLiteral("K_UpColor"), QByteArray("not a colour"));
        reg.writeString(QStringLiteral("DecisionColor"), QByteArray("65280"));
    }
    // A valid entry is used, an unparsable one falls back to the default, and an absent one gets
    // the default.
    const ChartColours loaded = ChartColours::load(key);
    EXPECT_EQ(loaded.back, QColor(0, 0, 0));
    EXPECT_EQ(loaded.up, QColor(255, 0, 0));          // bad value: default
    EXPECT_EQ(loaded.decision, QColor(0, 255, 0));
    EXPECT_EQ(loaded.trendDown, QColor(0, 255, 255)); // missing: default

    ChartColours custom;
    custom.buyArrow = QColor(1, 2, 3);
    // A saved custom colour must survive a fresh load from the same key.
    ASSERT_TRUE(custom.save(key));
    EXPECT_EQ(ChartColours::load(key).buyArrow, QColor(1, 2, 3));
    C_REGISTER::setStoreDir(ChartEnvironment::dir().path());
}

TEST(ChartFrameCursor, XorTwiceRestoresPixels)
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(QColor(255, 255, 255));
    // Row 10 is coloured, so the horizontal line crosses pixels that are not white.
    for (int x = 0; x < 40; ++x)
        img.setPixelColor(x, 10, QColor(200, 10, 60));
    const QImage before = img.copy();
    xorLine(img, 10, 0, 10, 29);
    xorLine(img, 0, 10, 39, 10);
    EXPECT_NE(img, before);
    // A white pixel on the vertical line becomes 255 ^ 192 = 63 in each channel.
    EXPECT_EQ(img.pixelColor(10, 5), QColor(255 ^ 192, 255 ^ 192, 255 ^ 192));
    // XOR undoes itself, so drawing both lines again, in reverse order, brings back every pixel,
    // including the crossing at (10, 10).
    xorLine(img, 0, 10, 39, 10);
    xorLine(img, 10, 0, 10, 29);
    EXPECT_EQ(img, before);
}

TEST(ChartFrameCursor, OutsideTheSlotsLeavesTheCursor)
{
    C_K_CHART chart(QSize(600, 400), true);
    chart.editData([](DayChartData& d) {
        // Forty flat daily bars, each with a 0.4 range, give the chart visible slots.
        d.bars.assign(40, DayBar{});
        for (int i = 0; i < 40; ++i) {
            DayBar& b = d.bars[std::size_t(i)];
            b.date = 86400 * (i + 1000);
            b.open = b.close = 10 + i * 0.1;
            b.high = b.open + 0.2;
            b.low = b.open - 0.2;
        }
    });
    ASSERT_TRUE(chart.redraw());
    const auto& s = chart.barSlots();
    ASSERT_FALSE(s.empty());
    // One pixel inside slot 5 puts the cursor on bar 5.
    chart.mouseMove(int(s[5].left) + 1, 50);
    ASSERT_EQ(chart.cursorIndex(), 5);
    const QImage shown = chart.image().copy();
    // A point 2 px past the last slot and one left of the plot both hit no slot. The cursor index
    // stays at 5 and the image, cursor lines included, stays unchanged.
    chart.mouseMove(int(std::ceil(s.back().right)) + 2, 50);
    chart.mouseMove(-3, 50);
    EXPECT_EQ(chart.cursorIndex(), 5);
    EXPECT_EQ(chart.image(), shown);
}
