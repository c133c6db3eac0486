// Futures synthesis: the series and history parsers on malformed input (tables), the
// history alert, the coefficient line's pixels at their computed positions, an unnamed
// contract drawn at the next paint, and the five windows filled with the demo server's
// Taiwan series.

#include "futures/ui/FuturesSynthesis.h"

#include "foundation/CodePage.h"
#include "foundation/Protocol.h"
#include "market/MarketStore.h"
#include "server/Market.h"
#include "server/PagePayloads.h"
#include "server/Payloads.h"

#include "widget_application.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace futures;

namespace {

QByteArray gb(const char* utf8) { return CodePage::encodeGb(QString::fromUtf8(utf8)); }
QByteArray big5(const char* utf8) { return CodePage::encodeBig5(QString::fromUtf8(utf8)); }

// Whole double-byte characters only: no lead byte without its trail byte.
bool wholeCharacters(const QByteArray& t)
{
    for (qsizetype i = 0; i < t.size(); ++i)
        if (uint8_t(t[i]) >= 0x80 && ++i >= t.size())
            return false;
    return true;
}

struct SeriesCase {
    const char* name;
    int type;
    QByteArray payload;
    int records;  // -1: the message is ignored
    std::function<void(const SeriesMessage&)> check;
};

}  // namespace

TEST(FuturesParse, SeriesMessagesTable)
{
    const QByteArray longText = QByteArray(40, 'x');
    const QByteArray wide = gb("期指综合系数期指综合系数期指综合系数期指综合系数期指综合系数期指综合系数期指");  // 74 bytes
    const QByteArray hugeSignal = QByteArray("\xd7") + gb("做多").repeated(100);  // odd start: lead byte first
    const std::vector<SeriesCase> cases = {
        {"synthesis, two whole records", 23,
         "2;36000,10,-5,33,-7,p1,p2,1.5,-2.25,3,4,vol,read;-1,11,-6,34,-8,a,b,5,6,7,-8,v,r;", 2,
         [](const SeriesMessage& m) {
             EXPECT_EQ(m.series, 0);
             const SynthesisRecord& r = m.records[0];
             EXPECT_EQ(r.time, 36000);
             EXPECT_EQ(r.firstWeight, 10);
             EXPECT_EQ(r.secondWeight, -5);
             EXPECT_EQ(r.composite, 33);
             EXPECT_EQ(r.overRise, -7);
             EXPECT_EQ(r.price1, "p1");
             EXPECT_EQ(r.price2, "p2");
             EXPECT_DOUBLE_EQ(r.energy[1], -2.25);
             EXPECT_EQ(r.volume, "vol");
             EXPECT_EQ(r.reading, "read");
             EXPECT_TRUE(r.signal.isEmpty());  // the synthesis has no signal field
             EXPECT_TRUE(m.records[1].isPrediction());
             EXPECT_DOUBLE_EQ(m.records[1].energy[3], -8);
         }},
        {"contract with its signal", 24, "A004;1;60,1,2,3,4,a,b,1,2,3,4,v,r,sig;", 1,
         [](const SeriesMessage& m) {
             EXPECT_EQ(m.series, 2);
             EXPECT_EQ(m.records[0].signal, "sig");
         }},
        {"unknown contract name", 24, "A002;1;60,1,2,3,4,a,b,1,2,3,4,v,r,s;", -1, nullptr},
        {"name that only starts like a known one", 24, "A0011;1;60,1;", -1, nullptr},
        {"a path as contract name", 24, "../x;1;60,1;", -1, nullptr},
        {"empty contract payload", 24, "", -1, nullptr},
        {"wrong type", 25, "1;1,2,3;", -1, nullptr},
        {"count above the records present", 23, "5;1,2,3,4,5,a,b,1,2,3,4,v,r;", 1, nullptr},
        {"count below the records present", 23, "1;1,2,3,4,5;6,7,8,9,10;", 1,
         [](const SeriesMessage& m) { EXPECT_EQ(m.records[0].overRise, 5); }},
        {"short record keeps zeros, the next one is whole", 23, "2;7,8,9;1,2,3,4,5,a,b,1,2,3,4,v,r;", 2,
         [](const SeriesMessage& m) {
             EXPECT_EQ(m.records[0].secondWeight, 9);
             EXPECT_EQ(m.records[0].composite, 0);
             EXPECT_TRUE(m.records[0].price1.isEmpty());
             EXPECT_EQ(m.records[1].reading, "r");
         }},
        {"empty record", 23, "2;;1,2,3,4,5;", 2,
         [](const SeriesMessage& m) {
             EXPECT_EQ(m.records[0].time, 0);
             EXPECT_EQ(m.records[1].overRise, 5);
         }},
        {"negative count", 23, "-3;1,2,3,4,5;", 0, nullptr},
        {"count that is no number", 23, "x;1,2,3,4,5;", 0, nullptr},
        {"empty synthesis payload", 23, "", 0, nullptr},
        {"text ends at the first NUL", 23, QByteArray("2;1,2,3,4,5;\0" "6,7,8,9,10;", 24), 1, nullptr},
        {"numbers out of range", 23, "1;99999999999,-99999999999,abc,1e300,12.7,a,b,nan,1e400,inf,-0,v,r;", 1,
         [](const SeriesMessage& m) {
             const SynthesisRecord& r = m.records[0];
             EXPECT_EQ(r.time, INT32_MAX);
             EXPECT_EQ(r.firstWeight, INT32_MIN);
             EXPECT_EQ(r.secondWeight, 0);
             EXPECT_EQ(r.composite, 0);
             EXPECT_EQ(r.overRise, 12);
             for (double e : r.energy)
                 EXPECT_EQ(e, 0.0);
         }},
        {"texts cut to their fields at character boundaries", 24,
         "B001;1;1,2,3,4,5," + longText + "," + wide + ",1,2,3,4," + wide + "," + wide + wide + "," + hugeSignal + ";", 1,
         [&](const SeriesMessage& m) {
             const SynthesisRecord& r = m.records[0];
             EXPECT_EQ(m.series, 4);
             EXPECT_EQ(r.price1, longText.left(31));
             EXPECT_EQ(r.price2, wide.left(30));
             EXPECT_EQ(r.volume, wide.left(30));
             EXPECT_EQ(r.reading, wide.left(46));
             EXPECT_LE(r.signal.size(), 127);
             EXPECT_GE(r.signal.size(), 126);
             for (const QByteArray* t : {&r.price1, &r.price2, &r.volume, &r.reading, &r.signal})
                 EXPECT_TRUE(wholeCharacters(*t)) << t->toHex().constData();
         }},
    };
    for (const SeriesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SeriesMessage> m = parseSeriesMessage(c.type, c.payload);
        if (c.records < 0) {
            EXPECT_FALSE(m.has_value());
            continue;
        }
        ASSERT_TRUE(m.has_value());
        ASSERT_EQ(int(m->records.size()), c.records);
        if (c.check)
            c.check(*m);
    }
}

TEST(FuturesParse, HistoryMessagesTable)
{
    struct Case {
        const char* name;
        QByteArray payload;
        int columns, rows;          // -1: ignored
        std::vector<int> rowCells;  // cells kept per row
    };
    const std::vector<Case> cases = {
        {"whole grid", "A001;3;2;t1,t2,t3;a,b,c;", 3, 2, {3, 3}},
        {"cells and rows beyond the counts are dropped", "A007;2;2;a,b,c;d,e,f;g,h;", 2, 2, {2, 2}},
        {"fewer rows than announced", "B001;2;9;a,b;", 2, 9, {2}},
        {"short row", "A004;4;2;a,b,c,d;x;", 4, 2, {4, 1}},
        {"announced counts are bounded", "A001;999999;99999999;a;", kMaxHistoryColumns, kMaxHistoryRows, {1}},
        {"negative counts", "A001;-1;-5;a,b;", 0, 0, {}},
        {"unknown name", "ZZZZ;1;1;a;", -1, -1, {}},
        {"synthesis name is a series too", "0000;1;1;a;", 1, 1, {1}},
        {"nothing after the name", "A001", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<HistoryMessage> h = parseHistoryMessage(c.payload);
        if (c.columns < 0) {
            EXPECT_FALSE(h.has_value());
            continue;
        }
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->columns, c.columns);
        EXPECT_EQ(h->rows, c.rows);
        ASSERT_EQ(h->cells.size(), c.rowCells.size());
        for (std::size_t r = 0; r < c.rowCells.size(); ++r)
            EXPECT_EQ(int(h->cells[r].size()), c.rowCells[r]);
    }
}

// The alert: titles pick the columns, the first message after a connection alerts only
// for waiting rows, later ones for any non-zero volume in rows 1 and 2.
TEST(FuturesHistory, AlertsWhenTheHistoryChanges)
{
    for (bool china : {true, false}) {
        SCOPED_TRACE(china ? "China" : "Taiwan");
        auto t = [china](const char* big5Form, const char* gbForm) { return china ? gb(gbForm) : big5(big5Form); };
        const QByteArray titles = t("時間,狀態,方向,價位,新倉量,平倉量", "时间,状态,方向,价位,新仓量,平仓量");
        const QByteArray waiting = t("等待", "等待");
        const QByteArray done = t("成交", "成交");
        auto message = [&](const QByteArray& rows) {
            return *parseHistoryMessage("A001;6;4;" + titles + ";" + rows);
        };
        HistoryAlertState s;
        // First load: only the waiting row counts (its new and close volumes: two alerts).
        EXPECT_EQ(applyHistoryAlerts(s, message("10:05," + waiting + ",x,1,1,1;10:00," + done + ",x,1,1,0;"), china), 2);
        EXPECT_EQ(s.newColumn, 4);
        EXPECT_EQ(s.closeColumn, 5);
        EXPECT_EQ(applyHistoryAlerts(s, message("10:00," + done + ",x,1,1,0;"), china), 1);
        // Zero volumes, and anything from row 3 on, never alert.
        EXPECT_EQ(applyHistoryAlerts(s, message("a," + done + ",x,1,0,0;b," + done + ",x,1, 0,0;c," + done + ",x,1,7,7;"), china), 0);
        // A text longer than 4 bytes holds its number from the fifth byte; leading blanks go.
        EXPECT_EQ(applyHistoryAlerts(s, message("a," + done + ",x,1,  new:3,vol:0;"), china), 1);
        // A new connection: the first message again alerts only for waiting rows.
        s.loads = 0;
        EXPECT_EQ(applyHistoryAlerts(s, message("a," + done + ",x,1,1,1;"), china), 0);
    }
}

TEST(FuturesHistory, WindowRaisesTheAlertAndFillsTheGrid)
{
    ensureWidgetApplication("futures_test");
    TFormFuturesSynthesis w(1, true, true);
    QAbstractItemModelTester tester(w.historyModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy alerts(&w, &TFormFuturesSynthesis::alertRaised);
    const QByteArray titles = gb("时间,状态,方向,价位,新仓量,平仓量");
    w.applyHistory(*parseHistoryMessage("A001;6;3;" + titles + ";10:05," + gb("等待") + ",x,1,1,0;10:00,a,x,1,0,1;"));
    EXPECT_EQ(alerts.count(), 1);
    EXPECT_EQ(w.alertBuffer(), QString::fromUtf8("＊＊＊　注意，期指短线有讯息　＊＊＊"));
    EXPECT_EQ(w.historyModel()->rowCount(), 3);
    EXPECT_EQ(w.historyModel()->columnCount(), 6);
    const QModelIndex newest = w.historyModel()->index(1, 0);
    EXPECT_EQ(newest.data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(newest.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(w.historyModel()->index(0, 5).data().toString(), QString::fromUtf8("平仓量"));
    w.applyHistory(*parseHistoryMessage("A001;6;3;" + titles + ";10:10,a,x,1,1,0;10:05,a,x,1,0,1;"));
    EXPECT_EQ(alerts.count(), 3);
}

// The composite (red) and over-rise (blue) lines pass through the pixels the scale
// puts them at; with fewer than two records the previous picture stays.
TEST(FuturesChartPixels, CoefficientLinesAtComputedPositions)
{
    ensureWidgetApplication("futures_test");
    std::vector<SynthesisRecord> records;
    const int composite[] = {40, -60, 120, 10, -30, 80};
    for (int i = 0; i < 6; ++i) {
        SynthesisRecord r;
        r.time = 9 * 3600 + i * 300;
        r.composite = composite[i];
        r.overRise = -composite[i] / 2 - 100;
        r.signal = " ";
        records.push_back(r);
    }
    FuturesChart chart(1);
    chart.setRecords(records);
    ASSERT_TRUE(chart.render(QSize(800, 600)));
    const FuturesScale& s = chart.scale();
    const FuturesLayout& l = chart.layout();
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(s.maximum, 140);
    EXPECT_EQ(s.minimum, -180);
    EXPECT_DOUBLE_EQ(s.step, double(l.plotWidth) / 6);
    const QImage& img = chart.image();
    // Within a pixel of the point (grid lines drawn later may cross the point itself).
    auto near = [&](int x, int y, QColor colour) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (img.pixelColor(x + dx, y + dy) == colour)
                    return true;
        return false;
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(near(s.xOf(i, l), s.yOf(composite[i], l), Qt::red));
        EXPECT_TRUE(near(s.xOf(i, l), s.yOf(records[std::size_t(i)].overRise, l), Qt::blue));
        // Far from the point on the same column: not the line.
        EXPECT_FALSE(near(s.xOf(i, l) + 1, s.yOf(composite[i], l) + 12, Qt::red));
    }
    // Half-way between two records the segment lies between their heights.
    const int xm = (s.xOf(2, l) + s.xOf(3, l)) / 2;
    int reds = 0;
    for (int y = s.yOf(120, l); y <= s.yOf(10, l); ++y)
        reds += img.pixelColor(xm, y) == QColor(Qt::red);
    EXPECT_GT(reds, 0);
    // The zero line is black where no series line crosses it.
    EXPECT_EQ(img.pixelColor(l.left + l.plotWidth - 1, s.yOf(0, l)), QColor(Qt::black));
    EXPECT_EQ(chart.cursor(), 4);  // the first drawing: count - 2

    const QImage before = img.copy();
    chart.setRecords({records.front()});
    EXPECT_FALSE(chart.render(QSize(800, 600)));
    EXPECT_EQ(chart.image(), before);
}

// The cursor follows the arrow keys, freezes, and a mouse press releases it.
TEST(FuturesChartPixels, CursorMovesAndFreezes)
{
    ensureWidgetApplication("futures_test");
    std::vector<SynthesisRecord> records(10);
    for (int i = 0; i < 10; ++i)
        records[std::size_t(i)].composite = i * 10;
    TFormFuturesSynthesis w(0, true, true);
    w.resize(800, 600);
    w.show();
    w.setRecords(records, true, {});
    FuturesChart& c = w.chart();
    ASSERT_EQ(c.cursor(), 8);
    QTest::keyClick(&w, Qt::Key_Right);
    QTest::keyClick(&w, Qt::Key_Right);
    EXPECT_EQ(c.cursor(), 9);
    EXPECT_TRUE(c.frozen());
    const FuturesLayout& l = c.layout();
    const QPoint atThree(c.scale().xOf(3, l), l.top + 5);
    EXPECT_FALSE(c.followMouse(atThree));
    QTest::mouseClick(&w, Qt::LeftButton, {}, atThree);
    EXPECT_FALSE(c.frozen());
    EXPECT_TRUE(c.followMouse(atThree));
    EXPECT_EQ(c.cursor(), 3);
    EXPECT_FALSE(c.followMouse(QPoint(l.left + 10, l.top + l.plotHeight + 40)));  // outside the plot
}

// A contract whose name the directory does not hold updates the data without a redraw;
// the next paint of the shown window draws it.
TEST(FuturesWindows, AnUnnamedContractIsDrawnAtTheNextPaint)
{
    ensureWidgetApplication("futures_test");
    MarketStore store;   // no directory: no contract has a name
    QWidget owner;
    FuturesWindowSet set(store, true, true, &owner);
    TFormFuturesSynthesis* w = set.window(1);
    w->resize(800, 600);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    set.onPayload(proto::msg::FuturesContract, "A001;3;1,2,3,4,5;2,3,4,5,6;3,4,5,6,7;");
    EXPECT_TRUE(w->chart().drawnRecords().empty());
    w->repaint();
    ASSERT_EQ(w->chart().drawnRecords().size(), 3u);
    EXPECT_FALSE(w->chart().image().isNull());
    set.onPayload(proto::msg::FuturesContract, "A001;4;1,2,3,4,5;2,3,4,5,6;3,4,5,6,7;4,5,6,7,8;");
    EXPECT_EQ(w->chart().drawnRecords().size(), 3u);
    w->repaint();
    EXPECT_EQ(w->chart().drawnRecords().size(), 4u);
    EXPECT_EQ(w->chart().drawnRecords(), w->chart().records());
    w->hide();
}

// The demo server's Taiwan series reach the five windows: the contract windows carry
// the directory's names and the history grids fill. VQ_FUTURES_SHOTS=<dir> saves PNGs.
TEST(FuturesWindows, DemoServerSeriesFillTheFiveWindows)
{
    ensureWidgetApplication("futures_test");
    CodePage::init({QStringLiteral("TAIWAN")}, QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan));
    demo::Market::Config cfg;
    cfg.mode = demo::MarketMode::Taiwan;
    cfg.seed = 5;
    cfg.sessionDate = QDate(2024, 6, 12);
    cfg.historyDays = 40;
    demo::Market m(cfg);
    m.advanceTo(3 * 3600);
    MarketStore store;
    store.setChinaMode(false);
    for (const QByteArray& part : demo::payload::directoryParts(m))
        store.loadDirectoryPart(proto::msg::Directory, part);
    ASSERT_TRUE(store.directoryLoaded());

    QWidget owner;
    FuturesWindowSet set(store, false, CodePage::isGbDisplay(), &owner);
    QSignalSpy alerts(&set, &FuturesWindowSet::alertRaised);
    set.onPayload(proto::msg::FuturesSynthesis, demo::payload::futuresSeries(m, 0));
    for (int s = 1; s < kSeriesCount; ++s) {
        set.onPayload(proto::msg::FuturesContract, demo::payload::futuresSeries(m, s));
        set.onPayload(proto::msg::FuturesHistory, demo::payload::futuresHistory(m, s));
    }
    const QString shots = qEnvironmentVariable("VQ_FUTURES_SHOTS");
    for (int s = 0; s < kSeriesCount; ++s) {
        SCOPED_TRACE(s);
        TFormFuturesSynthesis* w = set.window(s);
        EXPECT_GE(set.store().records(s).size(), 2u);
        // Hidden windows keep the data and draw when shown.
        EXPECT_TRUE(w->chart().image().isNull());
        w->resize(1000, 660);
        w->show();
        EXPECT_FALSE(w->chart().image().isNull());
        if (s > 0) {
            EXPECT_TRUE(w->windowTitle().contains(QLatin1Char('('))) << w->windowTitle().toStdString();
            EXPECT_GE(w->historyModel()->rowCount(), 1);
            EXPECT_EQ(w->historyModel()->columnCount(), 6);
        }
        if (!shots.isEmpty()) {
            if (s == 1)
                w->toggleHistory();
            QTest::qWait(20);
            w->grab().save(QDir(shots).filePath(QStringLiteral("futures%1.png").arg(s)));
        }
    }
    // A contract window's name comes from the directory; the synthesis has no history button.
    EXPECT_TRUE(set.window(0)->historyButton()->isHidden());
    // Unknown names and other types change nothing.
    set.onPayload(proto::msg::FuturesContract, "ZZZZ;2;1,2,3,4,5;1,2,3,4,5;");
    set.onPayload(proto::msg::FuturesHistory, "ZZZZ;1;1;a;");
    set.onPayload(7, "whatever");
    set.hideAll();
    CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
}
