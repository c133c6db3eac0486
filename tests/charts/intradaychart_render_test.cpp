// The minute and tick charts rendered: pixels sampled where the slots and the scales say
// the candles, the navigation band, the trade marks, the price, average and volume lines
// must be; nothing drawn for more bars than plot pixels, a zero-volume day, a flat day or
// an image without room; the cursor moves without touching the plot; the minute chart's
// cursor price line and hover hint, the tick read-out in the percent display; and both
// charts fed from the demo server's payloads, with the small chart's ".up" files naming
// their market's lower stock (saved as PNG when VQ_SHOTS_DIR is set).

#include "charts/MinuteChart.h"
#include "charts/TickChart.h"
#include "foundation/CodePage.h"
#include "foundation/Register.h"
#include "server/Intraday.h"
#include "server/Market.h"
#include "server/PagePayloads.h"

#include "chart_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

namespace {

void shot(const QImage& img, const char* name)
{
    const QByteArray dir = qgetenv("VQ_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    EXPECT_TRUE(img.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name))));
}

STOCK_NAME testStock(int kind = 1)
{
    STOCK_NAME e{};
    std::strcpy(e.key, "0600001");
    std::strcpy(e.code, "600001");
    std::strcpy(e.name, "TEST");
    e.kind = std::int16_t(kind);
    e.decimals = 2;
    return e;
}

std::vector<MinuteBar> bars(int n)
{
    std::vector<MinuteBar> out;
    out.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        MinuteBar& b = out[std::size_t(i)];
        const double base = 10 + 2 * std::sin(i / 7.0);
        b.open = base;
        b.close = base + (i % 2 ? 0.3 : -0.3);
        b.high = std::max(b.open, b.close) + 0.2;
        b.low = std::min(b.open, b.close) - 0.2;
        b.decision = base;
        b.navigation = base - 0.5;
        for (int g = 0; g < 4; ++g)
            b.flows[g] = (i % 5) - 2 + g;
        b.storageDirection = std::cos(i / 5.0);
        std::snprintf(b.timeText, sizeof b.timeText, "2024/06/12 %02d:%02d", 9 + i / 60, i % 60);
    }
    return out;
}

ChartColours colours()
{
    ChartColours c;
    c.decision = QColor(0, 0, 200);
    c.sellArrow = QColor(10, 10, 10);
    return c;
}

TEST(MinuteChartRender, CandlesBandAndMarksWhereTheScaleSays)
{
    C_K_CHART_MIN chart(QSize(900, 600));
    chart.setColours(colours());
    chart.setStock(testStock(), true);
    std::vector<MinuteBar> b = bars(40);
    std::strcpy(b[10].tradeCode, "B");
    std::strcpy(b[20].tradeCode, "LS");
    chart.setBars(b);
    ASSERT_TRUE(chart.redraw());
    const QImage& img = chart.image();
    const K_CHAR_FRAME_INFO& f = chart.frame();
    EXPECT_EQ(chart.first(), 0);   // 40 bars: all shown
    ASSERT_EQ(chart.barSlots().size(), 40u);
    const auto& sc = chart.scale();
    // A down candle (even bar) is filled in the down colour at its body's middle.
    const chartframe::Slot& s = chart.barSlots()[4];
    const MinuteBar& d = chart.data().bars[4];
    const int x = int(std::lround(s.centre));
    EXPECT_EQ(img.pixelColor(x, int(std::lround(sc.y((d.open + d.close) / 2)))), chart.colours().down);
    // Navigation below the close: the band in the up colour just below the navigation.
    EXPECT_EQ(img.pixelColor(int(std::lround(s.left)) + 1, int(std::lround(sc.y(d.navigation))) + 3), chart.colours().trendUp);
    // Buy arrow below bar 10's low; stop-loss ring above bar 20's high.
    auto near = [&](int xc, int y0, int y1, const QColor& c) {
        for (int y = y0; y <= y1; ++y)
            for (int dx = -3; dx <= 3; ++dx)
                if (img.pixelColor(xc + dx, y) == c)
                    return true;
        return false;
    };
    const int x10 = int(std::lround(chart.barSlots()[10].centre));
    const int low10 = int(std::lround(sc.y(chart.data().bars[10].low)));
    EXPECT_TRUE(near(x10, low10 + 4, low10 + 16, chart.colours().buyArrow));
    EXPECT_TRUE(chart.data().bars[10].tradeMarked);
    const int x20 = int(std::lround(chart.barSlots()[20].centre));
    const int high20 = int(std::lround(sc.y(chart.data().bars[20].high)));
    EXPECT_TRUE(near(x20, high20 - 16, high20 - 4, chart.colours().sellArrow));
    // Energy sub-pane: four rows plus bar trend and inventory.
    EXPECT_GT(f.unitHeight, 0);
    EXPECT_EQ(f.subPaneHeight, 6 * f.unitHeight);

    // The cursor moves without touching the price pane.
    const QImage before = img.copy(0, f.top, f.plotWidth, f.pricePaneHeight);
    chart.mouseMove(int(chart.barSlots()[30].centre), f.top + 10);
    EXPECT_EQ(chart.cursorIndex(), 30);
    EXPECT_EQ(img.copy(0, f.top, f.plotWidth, f.pricePaneHeight), before);
    shot(img, "minute_synthetic.png");
}

TEST(MinuteChartRender, NothingDrawnWithoutRoomOrRange)
{
    C_K_CHART_MIN chart(QSize(300, 300));
    chart.setStock(testStock(), true);
    chart.setBars(bars(62));
    EXPECT_EQ(chart.first(), 1);   // 62 bars start the view at bar 1
    chart.setBars(bars(400));      // more bars than plot pixels
    EXPECT_FALSE(chart.redraw());
    std::vector<MinuteBar> flat = bars(10);
    for (MinuteBar& b : flat) {
        b.open = b.high = b.low = b.close = 10;
        b.decision = b.navigation = 0;
    }
    chart.setBars(flat);
    EXPECT_FALSE(chart.redraw());
    for (QSize size : {QSize(0, 0), QSize(1, 1), QSize(5, 400), QSize(400, 5)}) {
        chart.setBars(bars(20));
        chart.resize(size);
        chart.redraw();   // never a crash or a hang
        chart.mouseMove(2, 2);
        chart.keyDown(Qt::Key_Left);
    }
}

TEST(MinuteChartRender, SpotGoodsShowThreeEnergyRows)
{
    C_K_CHART_MIN chart(QSize(800, 600));
    chart.setStock(testStock(5), true);
    chart.setBars(bars(30));
    ASSERT_TRUE(chart.redraw());
    EXPECT_EQ(chart.frame().subPaneHeight, 5 * chart.frame().unitHeight);
}

// The minute chart's keys from the latest real bar of 120 (bars 59..119 shown): each step
// from where the one before left the cursor and the view.
TEST(MinuteChartRender, KeysStepScrollAndZoom)
{
    C_K_CHART_MIN chart(QSize(900, 600));
    chart.setStock(testStock(), true);
    chart.setBars(bars(120));
    ASSERT_TRUE(chart.redraw());
    ASSERT_EQ(chart.first(), 59);
    ASSERT_EQ(chart.cursorIndex(), 118);
    struct Step {
        int key;
        bool handled, movePointer;
        int cursor, first;
    };
    const Step steps[] = {
        {Qt::Key_Right, true, true, 119, 59},
        {Qt::Key_End, true, true, 118, 59},    // the latest real bar
        {Qt::Key_Home, true, true, 59, 59},
        {Qt::Key_Left, true, true, 58, 49},    // at the first visible bar: 10 bars back
        {Qt::Key_Up, true, false, 59, 59},     // fewer bars; the cursor stays in view
        {Qt::Key_Down, true, false, 59, 49},
        {Qt::Key_Plus, true, true, 59, 49},    // the cursor price line, not the cursor
        {Qt::Key_Minus, true, true, 59, 49},
        {Qt::Key_Left, true, true, 58, 49},
        {Qt::Key_Down, true, false, 58, 39},
        {Qt::Key_Down, true, false, 58, 29},
        {Qt::Key_Down, true, false, 58, 19},
        {Qt::Key_Down, true, false, 58, 9},
        {Qt::Key_Down, true, false, 58, 0},
        {Qt::Key_Home, true, true, 0, 0},
        {Qt::Key_Left, true, true, 0, 0},      // bar 0: nothing older to show
    };
    for (const Step& st : steps) {
        const ChartSurface::KeyResult r = chart.keyDown(st.key);
        SCOPED_TRACE(st.key);
        EXPECT_EQ(r.handled, st.handled);
        EXPECT_EQ(r.movePointer, st.movePointer);
        EXPECT_FALSE(r.needOlder);
        EXPECT_EQ(chart.cursorIndex(), st.cursor);
        EXPECT_EQ(chart.first(), st.first);
        if (r.movePointer) {
            EXPECT_EQ(r.pointerPos.x(), int(std::lround(chart.barSlots()[std::size_t(st.cursor - st.first)].centre)));
            EXPECT_EQ(r.pointerPos.y(), chart.frame().cursorY);
        }
    }
    // A key stops the cursor following the mouse; a click starts it again.
    const int x = int(std::lround(chart.barSlots()[20].centre));
    chart.mouseMove(x, chart.frame().top + 10);
    EXPECT_EQ(chart.cursorIndex(), 0);
    chart.click();
    chart.mouseMove(x, chart.frame().top + 10);
    EXPECT_EQ(chart.cursorIndex(), 20);
}

// The cursor price line of the minute chart: drawn by the animation tick on layer A over
// the static price pane (B keeps none of it), a pixel up or down per plus / minus key at
// the next tick, its price written with the decimals the history brought even where the
// directory entry says otherwise.
TEST(MinuteChartRender, CursorPriceLineOnTheAnimatedLayerMovedByTheKeys)
{
    C_K_CHART_MIN chart(QSize(900, 600));
    STOCK_NAME e = testStock();
    e.decimals = 0;
    chart.setStock(e, true);
    QByteArray history = "0600001;5;3;";
    const std::vector<MinuteBar> b = bars(40);
    const auto put = [&history](const auto& v) { history.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(std::uint16_t(b.size()));
    for (std::size_t i = 0; i < b.size(); ++i) {
        put(std::int32_t(i + 1 == b.size() ? -1 : 1718182800 + int(i) * 300));
        for (double v : {b[i].open, b[i].high, b[i].low, b[i].close})
            put(v);
        for (int k = 0; k < 8; ++k)
            put(std::int32_t(0));
        history += ";" + QByteArray::number(b[i].decision, 'f', 3) + ";" + QByteArray::number(b[i].navigation, 'f', 3) + ";;";
    }
    chart.setPeriod(5);
    chart.setServerVersion(1.19);
    ASSERT_TRUE(chart.takeHistory(history));
    ASSERT_EQ(chart.data().count(), 40);
    EXPECT_FALSE(chart.animationTick(0));   // the line is off
    chart.frame().showCursorPrice = 1;
    chart.frame().showNavigation = 0;       // no yellow band under the price box
    chart.applyOptions();
    ASSERT_TRUE(chart.redraw());
    const K_CHAR_FRAME_INFO& f = chart.frame();
    const int row = f.cursorY - f.pricePaneTop;
    ASSERT_GT(row, 1);
    // The left third of the pane lies away from the cursor's column and the price box.
    ASSERT_GT(int(std::lround(chart.barSlots()[std::size_t(chart.cursorIndex() - chart.first())].centre)), f.plotWidth / 3);
    const auto lineAt = [&](int r) {
        const QImage& a = chart.animatedLayer();
        const QImage& pane = chart.staticLayer();
        for (int x = 0; x < f.plotWidth / 3; ++x)
            if (a.pixel(x, r) == pane.pixel(x, r) || chart.image().pixel(f.plotLeft + x, f.top + r) != a.pixel(x, r))
                return false;
        return true;
    };
    ASSERT_TRUE(chart.animationTick(100));
    EXPECT_TRUE(lineAt(row));
    EXPECT_FALSE(lineAt(row - 1));
    EXPECT_EQ(chart.cursorPriceLabel(), QString::number(chart.scale().price(f.cursorY), 'f', 3));
    // The price box at the line's right end.
    EXPECT_EQ(chart.animatedLayer().pixelColor(f.plotWidth - 1, row + 2), chart.colours().cursorPriceBack);
    EXPECT_NE(chart.staticLayer().pixelColor(f.plotWidth - 1, row + 2), chart.colours().cursorPriceBack);

    EXPECT_TRUE(chart.keyDown(Qt::Key_Plus).handled);
    EXPECT_EQ(f.cursorY - f.pricePaneTop, row - 1);
    EXPECT_FALSE(chart.animationTick(110));   // 33 ms between ticks
    ASSERT_TRUE(chart.animationTick(140));
    EXPECT_TRUE(lineAt(row - 1));
    EXPECT_FALSE(lineAt(row));
    EXPECT_TRUE(chart.keyDown(Qt::Key_Minus).handled);
    EXPECT_TRUE(chart.keyDown(Qt::Key_Underscore).handled);
    ASSERT_TRUE(chart.animationTick(180));
    EXPECT_TRUE(lineAt(row + 1));
    shot(chart.image(), "minute_price_line.png");
}

// The hover hint of the minute chart: the trade status of a drawn trade mark and the
// sensor status, the decision price on its line; nothing for a plain bar, outside the
// price pane, or for a mark the options hide.
TEST(MinuteChartRender, HoverHintExplainsTheMarksAndTheDecisionLine)
{
    CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    C_K_CHART_MIN chart(QSize(900, 600));
    chart.setStock(testStock(), true);
    std::vector<MinuteBar> b = bars(40);
    std::strcpy(b[10].tradeCode, "B");
    chart.setBars(b);
    ASSERT_TRUE(chart.redraw());
    const K_CHAR_FRAME_INFO& f = chart.frame();
    const auto x = [&](int i) { return int(std::lround(chart.barSlots()[std::size_t(i - chart.first())].centre)); };
    const int top = f.pricePaneTop + 2;   // above every price of the bars
    EXPECT_EQ(chart.hintAt(x(10), top).split(QLatin1Char('\n')).value(0), QStringLiteral(u"参考买进"));
    // A bar without marks: nothing, but on its decision line the decision price.
    int plain = -1;
    for (int i = 12; i < chart.data().count() - 1 && plain < 0; ++i) {
        const MinuteBar& d = chart.data().bars[std::size_t(i)];
        if (!d.tradeMarked && d.mark != 'U' && d.mark != 'D')
            plain = i;
    }
    ASSERT_GE(plain, 0);
    EXPECT_EQ(chart.hintAt(x(plain), top), QString());
    const double decision = chart.data().bars[std::size_t(plain)].decision;
    const int yDecision = int(std::lround(chart.scale().y(decision)));
    EXPECT_EQ(chart.hintAt(x(plain), yDecision + 3), QStringLiteral(u"决策价:%1").arg(decision, 0, 'f', 2));
    EXPECT_EQ(chart.hintAt(x(plain), yDecision + 8), QString());
    EXPECT_EQ(chart.hintAt(x(10), f.subPaneTop + 2), QString());
    EXPECT_EQ(chart.hintAt(f.plotRight + 5, top), QString());
    // A sensor mark: its two lines with the level.
    int sensor = -1;
    for (int i = chart.first(); i < chart.data().count() && sensor < 0; ++i)
        if (chart.data().bars[std::size_t(i)].mark == 'U')
            sensor = i;
    if (sensor >= 0) {
        const QStringList lines = chart.hintAt(x(sensor), top).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines.contains(QStringLiteral(u"超涨，关注小心头部")));
    }
    // Marks switched off: nothing to explain there.
    chart.frame().showBSInfo = 0;
    chart.applyOptions();
    ASSERT_TRUE(chart.redraw());
    EXPECT_FALSE(chart.hintAt(x(10), top).contains(QStringLiteral(u"参考买进")));
}

// The data file: written when saving is on (here as the chart goes away), read back by a
// chart of the same period; a stock without a file leaves no bars.
TEST(MinuteChartRender, DataFileWrittenAndReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<MinuteBar> written = bars(40);
    {
        C_K_CHART_MIN chart(QSize(900, 600));
        chart.setStock(testStock(), true);
        chart.setPeriod(5);
        chart.setBars(written);
        EXPECT_FALSE(chart.saveFile());   // no folder yet
        chart.setDataSaving(true, dir.path());
    }
    C_K_CHART_MIN chart(QSize(900, 600));
    chart.setPeriod(5);
    chart.setDataSaving(false, dir.path());
    ASSERT_TRUE(chart.loadFile(testStock()));
    ASSERT_EQ(chart.data().count(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_NEAR(chart.data().bars[std::size_t(i)].close, written[std::size_t(i)].close, 1e-6) << i;
    EXPECT_EQ(chart.cursorIndex(), 38);   // redrawn on the latest real bar

    STOCK_NAME other = testStock();
    std::strcpy(other.key, "0600002");
    std::strcpy(other.code, "600002");
    EXPECT_FALSE(chart.loadFile(other));
    EXPECT_EQ(chart.data().count(), 0);
}

TickSeries tickDay(int slotCount, int filled, bool zeroVolume = false)
{
    TickSeries s;
    s.setStock(testStock());
    s.quote.setValue(quotecol::PreviousClose, 10);
    s.ticks.resize(std::size_t(slotCount));
    for (int i = 0; i < filled; ++i) {
        TickPoint& t = s.ticks[std::size_t(i)];
        t.time = 1718182800 + 60 * i;
        t.price = 10 + 0.5 * std::sin(i / 20.0);
        t.average = 10 + 0.2 * std::sin(i / 40.0);
        t.volume = zeroVolume ? 0 : 100 + (i * 37) % 400;
    }
    s.lastCount = filled;
    s.loaded = true;
    return s;
}

TEST(TickChartRender, LinesVolumesAndTheReferenceWhereTheScaleSays)
{
    C_TICK_CHART chart(C_TICK_CHART::TickPage, QSize(1000, 600));
    chart.setStock(testStock());
    chart.editSeries() = tickDay(241, 200);
    ASSERT_TRUE(chart.redraw());
    const QImage& img = chart.image();
    const QRect pr = chart.priceRect();
    const QRect vr = chart.volumeRect();
    // The reference line: solid red, three pixels, at y(10) (away from the lines and labels).
    const int refY = chart.priceY(0, 10);
    EXPECT_EQ(img.pixel(pr.right() - 2, refY) & 0xFFFFFF, C_TICK_CHART::kReference);
    // Symmetric: the highest price 10.5 sits at G / 1.5 above the reference.
    EXPECT_NEAR(chart.scaleOf().half, 0.75, 1e-4);
    // A volume column in yellow at tick 50, from the area bottom up.
    const int x50 = chart.tickX(0, 50);
    EXPECT_EQ(img.pixel(x50, vr.bottom()) & 0xFFFFFF, C_TICK_CHART::kVolume);
    // The price line passes tick 31's price (white), the background elsewhere.
    bool white = false;
    const int x31 = chart.tickX(0, 31), y31 = chart.priceY(0, chart.series().ticks[31].price);
    for (int dy = -1; dy <= 1; ++dy)
        white = white || (img.pixel(x31, y31 + dy) & 0xFFFFFF) == C_TICK_CHART::kPrice;
    EXPECT_TRUE(white);
    EXPECT_EQ(img.pixel(pr.right() - 3, pr.top() + 2) & 0xFFFFFF, C_TICK_CHART::kBackground);

    // The cursor follows the mouse without a redraw of the lines.
    const QImage plot = img.copy(pr.left(), pr.top(), 20, pr.height());
    chart.mouseMove(chart.tickX(0, 120) + 1, pr.center().y());
    EXPECT_EQ(chart.cursorTick(), 120);
    EXPECT_EQ(img.copy(pr.left(), pr.top(), 20, pr.height()), plot);
    shot(img, "tick_synthetic.png");
}

TEST(TickChartRender, EmptyDaysAndTinyImagesDrawTheBackgroundOnly)
{
    C_TICK_CHART chart(C_TICK_CHART::TickPage, QSize(600, 400));
    chart.setStock(testStock());
    chart.editSeries() = tickDay(241, 0);
    EXPECT_FALSE(chart.redraw());
    chart.editSeries() = tickDay(241, 100, true);   // zero volume all day
    EXPECT_TRUE(chart.redraw());
    for (QSize size : {QSize(0, 0), QSize(1, 1), QSize(3, 300), QSize(300, 3)}) {
        chart.resize(size);
        chart.redraw();
        chart.mouseMove(1, 1);
    }
    C_TICK_CHART small(C_TICK_CHART::UpDown, QSize(2, 2));
    small.redraw();
}

// The tick read-out's change follows the quote tables' percent display; switching it
// repaints the read-out column and leaves the plot alone.
TEST(TickChartRender, ReadoutChangeFollowsThePercentDisplay)
{
    C_TICK_CHART chart(C_TICK_CHART::TickPage, QSize(1000, 600));
    chart.setStock(testStock());
    chart.editSeries() = tickDay(241, 200);
    chart.editSeries().quote.setValue(quotecol::Price, 10.35);
    ASSERT_TRUE(chart.redraw());
    EXPECT_EQ(chart.readoutPriceText(), QStringLiteral("10.35(+0.35)"));
    const QRect pr = chart.priceRect();
    const QImage plot = chart.image().copy(pr);
    const QImage before = chart.image().copy();
    chart.setPercentDisplay(true);
    EXPECT_EQ(chart.readoutPriceText(), QStringLiteral("10.35(+3.50%)"));
    EXPECT_NE(chart.image(), before);
    EXPECT_EQ(chart.image().copy(pr), plot);
    chart.editSeries().quote.setValue(quotecol::Price, 9.8);
    EXPECT_EQ(chart.readoutPriceText(), QStringLiteral("9.80(-2.00%)"));
    chart.setPercentDisplay(false);
    EXPECT_EQ(chart.readoutPriceText(), QStringLiteral("9.80(-0.20)"));
    chart.editSeries().quote.setValue(quotecol::PreviousClose, 0);
    EXPECT_TRUE(chart.readoutPriceText().isEmpty());
}

// ---- fed from the demo server --------------------------------------------------------------

demo::Market liveMarket(bool china)
{
    demo::Market::Config c;
    c.mode = china ? demo::MarketMode::China : demo::MarketMode::Taiwan;
    c.seed = 5;
    c.sessionDate = QDate(2024, 6, 12);
    c.historyDays = 30;
    c.tradesPerSecond = 40;
    demo::Market m(c);
    m.advanceTo(9000);
    return m;
}

STOCK_NAME entryOf(const demo::DemoStock& s)
{
    STOCK_NAME e{};
    market::copyField(e.key, s.key);
    market::copyField(e.code, s.code);
    market::copyField(e.name, s.name);
    e.decimals = std::uint8_t(s.decimals);
    e.kind = std::int16_t(s.kind);
    e.subKind = std::uint8_t(s.subKind);
    return e;
}

TEST(IntradayChartRender, ServerPayloadsInBothCharts)
{
    CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    const demo::Market m = liveMarket(true);
    int index = -1;
    for (int i = 0; i < m.count() && index < 0; ++i)
        if (!m.stock(i).isIndex && !m.trades(i).empty())
            index = i;
    ASSERT_GE(index, 0);
    const demo::DemoStock& s = m.stock(index);

    C_K_CHART_MIN minute(QSize(1100, 700));
    minute.setStock(entryOf(s), true);
    minute.setPeriod(5);
    const demo::payload::MinuteView v = demo::payload::minuteView(m, index, 5);
    int first = 0;
    ASSERT_TRUE(minute.takeHistory(demo::payload::minuteHistory(m, v, &first)));
    ASSERT_TRUE(minute.takeStrength(demo::payload::minuteStrength(m, v, first)));
    EXPECT_EQ(minute.first(), minute.data().count() - 61);
    int marked = 0;
    for (const MinuteBar& b : minute.data().bars)
        marked += b.tradeMarked;
    EXPECT_GT(marked, 0);
    shot(minute.image(), "minute_server_china.png");

    C_TICK_CHART tick(C_TICK_CHART::TickPage, QSize(1100, 700));
    tick.setStock(entryOf(s));
    ASSERT_TRUE(tick.takeTicks(demo::payload::tickData(m, index, demo::tickSlots(m, index))));
    EXPECT_TRUE(tick.scaleOf().valid);
    shot(tick.image(), "tick_server_china.png");

    // The small chart: the stock above, its market index below.
    C_TICK_CHART small(C_TICK_CHART::UpDown, QSize(190, 186));
    small.setWindowNumber(1);
    small.setStock(entryOf(s));
    const int down = demo::payload::downStockOf(m, index);
    ASSERT_TRUE(small.takeSmallTicks(demo::payload::smallTickData(1, proto::smallticks::Stock,
                                                                  demo::payload::tickData(m, index, demo::tickSlots(m, index)))));
    ASSERT_TRUE(small.takeSmallTicks(demo::payload::smallTickData(1, proto::smallticks::LowerStock,
                                                                  demo::payload::tickData(m, down, demo::tickSlots(m, down)))));
    EXPECT_TRUE(small.scaleOf(0).valid);
    EXPECT_TRUE(small.scaleOf(1).valid);
    EXPECT_LT(small.priceRect(0).bottom(), small.priceRect(1).top());
    shot(small.image(), "small_trend_china.png");
}

// China mode: a stock's ".up" file names the lower stock last saved for the stock's own
// market, Shenzhen (market kind 2) apart from the others, also while that lower stock has
// not come again after the stock was chosen anew.
TEST(IntradayChartRender, UpFilesNameTheLowerStockOfTheirOwnMarket)
{
    CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    const demo::Market m = liveMarket(true);
    int sz = -1, sh = -1;
    for (int i = 0; i < m.count(); ++i) {
        if (m.stock(i).isIndex)
            continue;
        if (m.stock(i).kind == 2 && sz < 0)
            sz = i;
        if (m.stock(i).kind == 1 && sh < 0)
            sh = i;
    }
    ASSERT_GE(sz, 0);
    ASSERT_GE(sh, 0);
    ASSERT_NE(m.stock(demo::payload::downStockOf(m, sz)).key, m.stock(demo::payload::downStockOf(m, sh)).key);
    QTemporaryDir dir;
    C_TICK_CHART small(C_TICK_CHART::UpDown, QSize(190, 186), true);
    small.setWindowNumber(1);
    small.setDataSaving(true, dir.path());
    const auto feed = [&](int index, bool lower) {
        const int who = lower ? demo::payload::downStockOf(m, index) : index;
        return small.takeSmallTicks(demo::payload::smallTickData(1, lower ? proto::smallticks::LowerStock : proto::smallticks::Stock,
                                                                 demo::payload::tickData(m, who, demo::tickSlots(m, who))));
    };
    // The files are written at most once every few seconds while ticks keep coming: what
    // waits is written first, as a stock change or the window's end would.
    const auto namedLower = [&](int index) {
        small.flushSaves();
        TickSeries up;
        QByteArray lower;
        EXPECT_TRUE(tickdata::loadTickFile(dir.path(), m.stock(index).key, tickdata::FileKind::Up, up, &lower));
        return lower;
    };
    for (int index : {sz, sh}) {
        SCOPED_TRACE(index);
        small.setStock(entryOf(m.stock(index)));
        ASSERT_TRUE(feed(index, false));
        ASSERT_TRUE(feed(index, true));
        EXPECT_EQ(namedLower(index), m.stock(demo::payload::downStockOf(m, index)).key);
    }
    // Back to the Shenzhen stock: its own ticks come before its lower stock's.
    small.setStock(entryOf(m.stock(sz)));
    ASSERT_TRUE(feed(sz, false));
    EXPECT_EQ(namedLower(sz), m.stock(demo::payload::downStockOf(m, sz)).key);
    small.setStock(entryOf(m.stock(sh)));
    ASSERT_TRUE(feed(sh, false));
    EXPECT_EQ(namedLower(sh), m.stock(demo::payload::downStockOf(m, sh)).key);
}

}  // namespace
