// The daily chart rendered: pixels sampled where the bar slots and the price scale say
// the candles, marks, decision line and volume columns must be; cursor moves and
// animation ticks never touch the static layer; keys scroll, zoom and ask for older bars; and a
// chart fed from the demo server's payloads in both modes (saved as PNG when
// VQ_SHOTS_DIR is set).

#include "charts/ChartFrame.h"
#include "charts/DailyChart.h"
#include "charts/DecisionMarks.h"
#include "foundation/CodePage.h"
#include "foundation/Register.h"
#include "server/Market.h"
#include "server/PagePayloads.h"

#include "demo_stocks.h"

#include "chart_environment.h"
#include "derived_snapshot.h"
#include "synthetic_share.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

void setMode(bool china)
{
    CodePage::init(china ? QStringList{} : QStringList{QStringLiteral("TAIWAN")},
                   QLocale(QLocale::Chinese, china ? QLocale::SimplifiedHanScript : QLocale::TraditionalHanScript,
                           china ? QLocale::China : QLocale::Taiwan));
}

int iround(double v) { return int(std::lround(v)); }

QColor at(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

ChartColours testColours()
{
    ChartColours c;
    c.decision = QColor(0, 0, 200);   // distinct from every other colour on the chart
    return c;
}

// 80 bars on a slow wave between about 15 and 25, alternately up and down, decision
// prices well above the bars, a sell then a buy signal, growing volumes.
void fillSynthetic(C_K_CHART& chart, int n = 80)
{
    chart.setStock(syntheticShare("TEST"), true);
    chart.editData([n](DayChartData& data) {
        auto& bars = data.bars;
        bars.assign(std::size_t(n), DayBar{});
        for (int i = 0; i < n; ++i) {
            DayBar& b = bars[std::size_t(i)];
            b.date = i == n - 1 ? 0 : 1700000000 + i * 86400;
            const double mid = 20 + 4 * std::sin(i / 9.0);
            const bool up = i % 2 == 0;
            b.open = up ? mid - 0.6 : mid + 0.6;
            b.close = up ? mid + 0.6 : mid - 0.6;
            b.high = mid + 1.0;
            b.low = mid - 1.0;
            b.decision = mid + 2.5;
            b.navigation = mid - 0.2;
            b.volume = std::uint32_t(1000 + i * 100);
            b.mainForce = 10;
        }
        std::strcpy(bars[30].signalText, "S");
        std::strcpy(bars[40].signalText, "B");
    });
}

struct SyntheticChart : ::testing::Test {
    void SetUp() override
    {
        setMode(true);
        chart.setColours(testColours());
        fillSynthetic(chart);
        K_CHAR_FRAME_INFO& f = chart.frame();
        f.showDecision = 0;
        f.showVolume = 0;
        f.showNavigation = 0;
        f.showDirection = 0;
        f.showAuxBSInfo = 1;
        f.showBSInfo = 0;
        f.showHeadFundus = 0;
        f.showEnergy = 1;
        f.showBarTrend = 1;
        f.showStorageMark = 0;
        chart.applyOptions();
    }
    const DayBar& bar(int i) const { return chart.data().bars[std::size_t(i)]; }
    // Where the last redraw put bar i: its slot and the y of its prices.
    struct Placed {
        double left, rawWidth, width, centre, highY, lowY, openY, closeY;
    };
    Placed placed(int i) const
    {
        const chartframe::Slot& s = chart.barSlots()[std::size_t(i - chart.first())];
        const chartframe::PriceScale& y = chart.scale();
        const DayBar& b = bar(i);
        return {s.left, s.rawWidth, s.width, s.centre, y.y(b.high), y.y(b.low), y.y(b.open), y.y(b.close)};
    }
    C_K_CHART chart{QSize(900, 600), true};
};

}  // namespace

TEST_F(SyntheticChart, CandleBodiesInTheirColours)
{
    ASSERT_TRUE(chart.redraw());
    const QImage& img = chart.image();
    const ChartColours c = testColours();
    int checkedUp = 0, checkedDown = 0;
    for (int i = 10; i < 70; ++i) {
        const DayBar& b = bar(i);
        const Placed g = placed(i);
        ASSERT_GT(g.width, 4) << "slots too narrow for the sampling";
        const int x0 = iround(g.left);
        const int yMid = iround((g.openY + g.closeY) / 2);
        if (b.close > b.open) {
            EXPECT_EQ(at(img, x0, yMid), c.up) << i;                      // outline
            EXPECT_EQ(at(img, x0 + 2, yMid), QColor(255, 200, 200)) << i; // fill
            ++checkedUp;
        } else {
            EXPECT_EQ(at(img, x0 + 2, yMid), c.down) << i;
            ++checkedDown;
        }
        // The wick above the body, at the centre.
        const int cx = iround(g.centre);
        EXPECT_EQ(at(img, cx, iround(g.highY) + 1), b.close > b.open ? c.up : c.down) << i;
        // Background left of the slot's body gap (slots of 4 px and more leave one).
        EXPECT_EQ(at(img, iround(g.left + g.rawWidth) - 1, yMid), c.back) << i;
    }
    EXPECT_GT(checkedUp, 10);
    EXPECT_GT(checkedDown, 10);
}

TEST_F(SyntheticChart, BuyArrowBelowTheLow)
{
    ASSERT_TRUE(chart.redraw());
    const auto& shapes = chart.staticMarks();
    ASSERT_EQ(int(shapes.size()), chart.data().count() - chart.first());
    // The sell at 30 only sets the position; the buy at 40 draws an arrow.
    EXPECT_EQ(shapes[30], marks::MarkKind::None);
    ASSERT_EQ(shapes[40], marks::MarkKind::BuyArrow);
    const Placed b = placed(40);
    const int x = iround(b.centre);
    const int low = iround(b.lowY);
    const QColor buy = testColours().buyArrow;
    EXPECT_EQ(at(chart.image(), x, low + 12), buy);       // inside the head
    EXPECT_EQ(at(chart.image(), x, low + 17), buy);       // the shaft
    EXPECT_NE(at(chart.image(), x, low - 12), buy);       // nothing above the bar
    EXPECT_EQ(at(chart.staticLayer(), x, low + 12 - chart.frame().pricePaneTop), buy);

    // With the main marks on, the buy is strengthened into the strong arrow.
    chart.frame().showBSInfo = 1;
    chart.applyOptions();
    ASSERT_TRUE(chart.redraw());
    EXPECT_EQ(chart.staticMarks()[40], marks::MarkKind::StrongBuyArrow);
    EXPECT_EQ(at(chart.image(), x, low + 25), buy);
}

// The hover hint names what the bar under the pointer shows: the status of a drawn mark,
// the decision price on its line; nothing for a mark that draws nothing, off the lines or
// outside the price pane.
TEST_F(SyntheticChart, HoverHintExplainsTheDrawnMarkAndTheDecisionLine)
{
    chart.frame().showDecision = 1;
    ASSERT_TRUE(chart.redraw());
    const int x40 = iround(placed(40).centre), x30 = iround(placed(30).centre);
    const int onArrow = iround(placed(40).lowY) + 12;
    EXPECT_EQ(chart.hintAt(x40, onArrow), QStringLiteral(u"参考买进"));
    EXPECT_EQ(chart.hintAt(x30, iround(placed(30).lowY) + 12), QString());   // the sell draws nothing
    const int y30 = iround(chart.scale().y(bar(30).decision));
    EXPECT_EQ(chart.hintAt(x30, y30 - 2), QStringLiteral(u"决策价:%1").arg(bar(30).decision, 0, 'f', 2));
    const int y40 = iround(chart.scale().y(bar(40).decision));
    EXPECT_EQ(chart.hintAt(x40, y40), QStringLiteral(u"参考买进\n决策价:%1").arg(bar(40).decision, 0, 'f', 2));
    EXPECT_EQ(chart.hintAt(x40, chart.frame().subPaneTop + 3), QString());
    // The line hidden, or the arrows off: nothing left to explain.
    chart.frame().showDecision = 0;
    chart.frame().showAuxBSInfo = 0;
    chart.applyOptions();
    ASSERT_TRUE(chart.redraw());
    EXPECT_EQ(chart.hintAt(x40, onArrow), QString());
    EXPECT_EQ(chart.hintAt(x30, y30), QString());
}

TEST_F(SyntheticChart, DecisionLineOnItsPath)
{
    chart.frame().showDecision = 1;
    ASSERT_TRUE(chart.redraw());
    const QColor colour = testColours().decision;
    for (int i = 5; i < 79; i += 7) {
        const DayBar& b = bar(i);
        const int x = iround(placed(i).left);
        const int y = iround(chart.scale().y(b.decision));
        EXPECT_EQ(at(chart.image(), x, y), colour) << i;
    }
    // A bar without a decision price breaks the line rather than dropping it to zero.
    chart.editData([](DayChartData& d) { d.bars[50].decision = 0; });
    ASSERT_TRUE(chart.redraw());
    const int bottom = chart.frame().pricePaneTop + chart.frame().pricePaneHeight - 1;
    const int x50 = iround(placed(50).left);
    for (int y = iround(chart.scale().y(bar(49).decision)) + 3; y <= bottom; ++y)
        ASSERT_NE(at(chart.image(), x50, y), colour) << y;
}

TEST_F(SyntheticChart, VolumeBandColumns)
{
    chart.frame().showVolume = 1;
    ASSERT_TRUE(chart.redraw());
    const K_CHAR_FRAME_INFO& f = chart.frame();
    ASSERT_GT(f.bandHeight, 40);
    const int bandBottom = f.bandTop + f.bandHeight - 1;
    const double maxVolume = bar(79).volume;
    for (int i = 50; i < 78; i += 3) {
        const DayBar& b = bar(i);
        const int x = iround(placed(i).left) + 1;
        const int h = iround(b.volume * f.bandHeight / maxVolume);
        const QColor colour = b.close > b.open ? testColours().up : testColours().down;
        EXPECT_EQ(at(chart.image(), x, bandBottom - h + 2), colour) << i;
        EXPECT_EQ(at(chart.image(), x, bandBottom), colour) << i;
        EXPECT_NE(at(chart.image(), x, bandBottom - h - 2), colour) << i;
    }
    // The band takes the bottom of the price pane: the bars are scaled above it.
    EXPECT_LT(chart.scale().y(chart.scale().min), f.bandTop);
}

TEST_F(SyntheticChart, CursorAndTicksLeaveTheStaticLayer)
{
    chart.frame().showCursorPrice = 1;
    chart.frame().showHeadFundus = 1;
    chart.applyOptions();
    chart.editData([](DayChartData& d) { d.bars[60].signalText[0] = 'b'; });   // an animated mark
    ASSERT_TRUE(chart.redraw());
    const QImage staticBefore = chart.staticLayer().copy();
    const QImage shownBefore = chart.image().copy();
    const auto& s = chart.barSlots();

    chart.mouseMove(iround(s[20].centre), 100);
    EXPECT_EQ(chart.cursorIndex(), 20);
    EXPECT_NE(chart.image(), shownBefore);   // information column and cursor line moved
    chart.mouseMove(iround(s[21].centre), 120);
    chart.keyDown(Qt::Key_Right);
    chart.keyDown(Qt::Key_Plus);
    EXPECT_TRUE(chart.animationTick(1000));
    EXPECT_FALSE(chart.animationTick(1010));  // under 33 ms since the last tick
    EXPECT_TRUE(chart.animationTick(1040));
    EXPECT_EQ(chart.staticLayer(), staticBefore);

    // The price line went onto layer A, not onto B.
    const int yLine = chart.frame().cursorY - chart.frame().pricePaneTop;
    EXPECT_NE(chart.animatedLayer().pixelColor(5, yLine), chart.staticLayer().pixelColor(5, yLine));

    // The XOR cursor in the sub-panes: moving back restores the pixels it covered.
    const QImage withCursor = chart.image().copy();
    const int subTop = chart.frame().subPaneTop;
    const int cx = iround(s[chart.cursorIndex()].centre);
    EXPECT_NE(withCursor.pixelColor(cx, subTop + 2), shownBefore.pixelColor(cx, subTop + 2));
}

TEST_F(SyntheticChart, DrawingNeverWritesTheBarsOrWhatWasDerived)
{
    K_CHAR_FRAME_INFO& f = chart.frame();
    f.showBSInfo = f.showHeadFundus = f.showCursorPrice = 1;
    f.showDecision = f.showVolume = f.showEnergyPercent = f.showStorageMark = 1;
    f.showNavigation = f.showDirection = 1;
    chart.applyOptions();
    // Animated marks of every kind: add-buy, add-sell, over-rise and over-fall.
    chart.editData([](DayChartData& d) {
        d.bars[20].signalText[0] = 'b';
        d.bars[25].signalText[0] = 's';
        d.bars[50].signalText[0] = 'U';
        d.bars[55].signalText[0] = 'D';
        for (int i = 0; i < d.count(); ++i)
            d.bars[std::size_t(i)].energyPercent = 30 * std::sin(i / 5.0);
    });
    const DerivedSnapshot before = derivedOf(chart);
    // Nor does it count as a change of the data or the view.
    const auto versions = [&] { return std::array{chart.derived().dataVersion(), chart.derived().viewVersion()}; };
    const auto versionsBefore = versions();
    ASSERT_FALSE(before.animated.empty());
    ASSERT_TRUE(std::any_of(before.animated.begin(), before.animated.end(),
                            [](const auto& a) { return a[0] != int(marks::MarkKind::None); }));

    ASSERT_TRUE(chart.redraw());
    const QImage firstStatic = chart.staticLayer().copy();
    qint64 now = 1000;
    for (int round = 0; round < 3; ++round) {
        for (int tick = 0; tick < 5; ++tick)
            EXPECT_TRUE(chart.animationTick(now += 40));
        chart.mouseMove(iround(chart.barSlots()[std::size_t(10 + round)].centre), 150);
        chart.keyDown(Qt::Key_Right);
        chart.sizeStep(+1);   // a redraw with the magnifier
        ASSERT_TRUE(chart.redraw());
        EXPECT_TRUE(derivedOf(chart) == before) << "round " << round;
        EXPECT_EQ(versions(), versionsBefore) << "round " << round;
    }
    chart.setMagnifierLevel(0);
    ASSERT_TRUE(chart.redraw());
    EXPECT_EQ(chart.staticLayer(), firstStatic);   // the same data draws the same picture
    EXPECT_TRUE(derivedOf(chart) == before);
    EXPECT_EQ(versions(), versionsBefore);
}

TEST_F(SyntheticChart, OptionAndRangeChangesDeriveAnew)
{
    const std::uint64_t data = chart.derived().dataVersion();
    const std::uint64_t view = chart.derived().viewVersion();
    ASSERT_EQ(chart.staticMarks()[40], marks::MarkKind::BuyArrow);
    EXPECT_EQ(bar(40).mark, 'B');
    const std::vector<double> trend(chart.derived().series(DailyDerived::BarTrend).begin(),
                                    chart.derived().series(DailyDerived::BarTrend).end());

    // The main marks strengthen the buy at once, before any redraw.
    chart.frame().showBSInfo = 1;
    chart.applyOptions();
    EXPECT_EQ(chart.staticMarks()[40], marks::MarkKind::StrongBuyArrow);
    EXPECT_EQ(bar(40).mark, 'A');
    EXPECT_EQ(bar(40).strengthCode(), marks::kStrongBuy);
    EXPECT_GT(chart.derived().viewVersion(), view);
    EXPECT_EQ(chart.derived().dataVersion(), data);   // the bars themselves are unchanged

    // The bar trend mode picks the other series.
    chart.frame().barTrendMode = 1;
    chart.applyOptions();
    const auto other = chart.derived().series(DailyDerived::BarTrend);
    ASSERT_EQ(other.size(), trend.size());
    EXPECT_FALSE(std::equal(other.begin(), other.end(), trend.begin()));
    EXPECT_DOUBLE_EQ(other[5], marks::barTrendValue(bar(5), 1));

    // Off again: the letters' mark comes back.
    chart.frame().showBSInfo = 0;
    chart.applyOptions();
    EXPECT_EQ(bar(40).mark, 'B');
    EXPECT_EQ(bar(40).strengthCode(), 0);

    // Scrolling derives the visible bars from the new first bar.
    chart.setFirst(35);
    EXPECT_EQ(chart.derived().first(), 35);
    EXPECT_EQ(chart.staticMarks().size(), std::size_t(chart.data().count() - 35));
    EXPECT_EQ(chart.staticMarks()[5], marks::MarkKind::BuyArrow);
    EXPECT_EQ(chart.derived().summary().highestBar >= 35, true);

    // New bars: marks from the letters again, a new data version.
    chart.editData([](DayChartData& d) { std::strcpy(d.bars[40].signalText, " "); });
    EXPECT_GT(chart.derived().dataVersion(), data);
    EXPECT_EQ(bar(40).mark, ' ');
    EXPECT_EQ(chart.staticMarks()[5], marks::MarkKind::None);
}

TEST_F(SyntheticChart, TooFewBarsDrawOnlyTheBackground)
{
    chart.editData([](DayChartData& d) { d.bars.resize(1); });
    EXPECT_FALSE(chart.redraw());
    const QImage& img = chart.image();
    ASSERT_FALSE(img.isNull());
    for (int y = 0; y < img.height(); y += 37)
        for (int x = 0; x < img.width(); x += 41)
            ASSERT_EQ(img.pixelColor(x, y), testColours().back) << x << "," << y;
    EXPECT_FALSE(chart.animationTick(5000));
    chart.mouseMove(10, 10);   // no slots: nothing happens
}

TEST_F(SyntheticChart, KeysScrollZoomAndAskForOlderBars)
{
    ASSERT_TRUE(chart.redraw());
    const int count = chart.data().count();
    EXPECT_EQ(chart.cursorIndex(), count - 2);   // the latest real bar

    C_K_CHART::KeyResult r = chart.keyDown(Qt::Key_Up);
    EXPECT_EQ(chart.first(), 10);
    EXPECT_FALSE(r.movePointer);
    EXPECT_FALSE(chart.followMouse());
    chart.keyDown(Qt::Key_Up);
    EXPECT_EQ(chart.first(), 20);

    r = chart.keyDown(Qt::Key_Home);
    EXPECT_EQ(chart.cursorIndex(), 20);
    EXPECT_TRUE(r.movePointer);
    EXPECT_EQ(r.pointerPos.x(), iround(chart.barSlots()[0].centre));

    // Left at the first visible bar scrolls back by 10.
    chart.keyDown(Qt::Key_Left);
    EXPECT_EQ(chart.first(), 10);
    EXPECT_EQ(chart.cursorIndex(), 19);

    chart.keyDown(Qt::Key_Down);
    EXPECT_EQ(chart.first(), 0);
    chart.keyDown(Qt::Key_Home);
    r = chart.keyDown(Qt::Key_Left);
    EXPECT_TRUE(r.needOlder);
    EXPECT_EQ(r.olderRequest, QByteArray("1,600000,1700000000"));
    EXPECT_EQ(chart.first(), 0);

    chart.keyDown(Qt::Key_End);
    EXPECT_EQ(chart.cursorIndex(), count - 2);
    // Zoom never passes count - 15.
    for (int k = 0; k < 10; ++k)
        chart.keyDown(Qt::Key_Up);
    EXPECT_EQ(chart.first(), count - 15);
}

// The day data file: written by saveFile once there is a folder, read back by loadFile
// into a chart redrawn on the latest real bar; a stock without a file leaves no bars.
TEST_F(SyntheticChart, DataFileWrittenAndReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(chart.saveFile());   // no folder yet
    chart.setDataSaving(false, dir.path());
    ASSERT_TRUE(chart.saveFile());

    C_K_CHART other(QSize(900, 600), true);
    other.setDataSaving(false, dir.path());
    STOCK_NAME s = chart.data().stock.entry;
    ASSERT_TRUE(other.loadFile(s));
    ASSERT_EQ(other.data().count(), chart.data().count());
    for (int i = 0; i < chart.data().count(); ++i)
        EXPECT_NEAR(other.data().bars[std::size_t(i)].close, bar(i).close, 1e-6) << i;
    EXPECT_EQ(other.cursorIndex(), other.data().count() - 2);

    std::strcpy(s.key, "SH600001");
    std::strcpy(s.code, "600001");
    EXPECT_FALSE(other.loadFile(s));
    EXPECT_EQ(other.data().count(), 0);
}

TEST_F(SyntheticChart, MagnifierAroundTheCursor)
{
    fillSynthetic(chart, 400);   // slots of about 2 px
    ASSERT_TRUE(chart.redraw());
    const int cursor = chart.cursorIndex();
    for (int k = 0; k < 12; ++k)
        chart.sizeStep(+1);
    EXPECT_EQ(chart.magnifierLevel(), 10);
    const auto& s = chart.barSlots();
    EXPECT_DOUBLE_EQ(s[std::size_t(cursor)].rawWidth, 20);
    EXPECT_LT(s[std::size_t(cursor - 11)].rawWidth, 20);
    // Moving the mouse over a magnified slot picks that bar.
    chart.click();
    chart.click();   // following again
    ASSERT_TRUE(chart.followMouse());
    chart.mouseMove(iround(s[std::size_t(cursor - 5)].left) + 3, 100);
    EXPECT_EQ(chart.cursorIndex(), cursor - 5);
    chart.sizeStep(-1);
    EXPECT_EQ(chart.magnifierLevel(), 9);
}

// ---- the demo server's payloads ----------------------------------------------------------

namespace {

void renderDemo(bool china, const char* shotName)
{
    setMode(china);
    const demo::Market m = demostocks::chartMarket(china ? demo::MarketMode::China : demo::MarketMode::Taiwan);
    const int index = demostocks::tradedShare(m, china);
    ASSERT_GE(index, 0);
    const demo::DemoStock& stock = m.stock(index);
    const demo::payload::DailySeries series = demo::payload::dailySeries(m, index);

    C_K_CHART chart(QSize(1280, 800), china);
    chart.setStock(demostocks::entryOf(stock), china);
    K_CHAR_FRAME_INFO& f = chart.frame();
    f.showDecision = f.showBSInfo = f.showAuxBSInfo = f.showHeadFundus = 1;
    f.showNavigation = f.showDirection = 1;
    f.showEnergy = f.showStorageMark = f.showBarTrend = 1;
    f.showCursorPrice = f.showVolume = f.showEnergyPercent = 1;
    f.energyMode = 4;
    chart.applyOptions();

    int firstBar = 0;
    const QByteArray history = demo::payload::dailyHistory(stock, series, &firstBar);
    ASSERT_TRUE(chart.takeFullHistory(history));
    const QByteArray lettered = demo::payload::letteredHistory(stock, series);
    ASSERT_TRUE(chart.takeKind10(lettered));
    const int count = chart.data().count();
    ASSERT_GT(count, 100);
    const QByteArray indicators = demo::payload::dailyIndicators(stock, series, series.size() - count);
    ASSERT_TRUE(chart.takeIndicators(indicators));
    const QByteArray backTest = demo::payload::backTestText(stock, series);
    ASSERT_TRUE(chart.takeBackTestText(backTest));

    ASSERT_TRUE(chart.redraw());
    EXPECT_EQ(chart.cursorIndex(), count - 2);   // the back-test result recentres
    const auto& s = chart.barSlots();
    chart.mouseMove(iround(s[std::size_t(count * 2 / 3)].centre), chart.frame().pricePaneTop + 120);
    chart.animationTick(100);
    chart.animationTick(200);

    // Every sub-pane got its plot: neither ground colour alone in each unit's rows.
    const QImage& img = chart.image();
    for (int unit = 0; unit < 7; ++unit) {
        const int y0 = f.subPaneTop + unit * f.unitHeight;
        int painted = 0;
        for (int y = y0; y < y0 + f.unitHeight; ++y)
            for (int x = 0; x < f.plotWidth; x += 3) {
                const QColor c = img.pixelColor(x, y);
                if (c != QColor(192, 192, 192) && c != QColor(128, 128, 128))
                    ++painted;
            }
        EXPECT_GT(painted, 20) << "unit " << unit;
    }
    // Marks from the server's signals were drawn.
    int shapes = 0;
    for (marks::MarkKind k : chart.staticMarks())
        shapes += k != marks::MarkKind::None;
    EXPECT_GT(shapes, 0);

    const QByteArray dir = qgetenv("VQ_SHOTS_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        EXPECT_TRUE(img.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(shotName))));
    }

    // Older bars in front: the cursor keeps its distance from the end.
    const int fromEnd = count - chart.cursorIndex();
    const QByteArray older = demo::payload::olderBars(stock, series, chart.data().bars.front().date, false);
    if (!older.isEmpty() && chart.takeKind10(older)) {
        const int added = chart.data().count() - count;
        EXPECT_GT(added, 0);
        EXPECT_EQ(chart.data().count() - chart.cursorIndex(), fromEnd);
        EXPECT_EQ(chart.first(), std::max(0, added - 5));
    }
    setMode(true);
}

}  // namespace

TEST(DailyChartDemo, ChinaRender) { renderDemo(true, "daily-china.png"); }
TEST(DailyChartDemo, TaiwanRender) { renderDemo(false, "daily-taiwan.png"); }
