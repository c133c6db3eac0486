// The lightning chart and its panel, rendered offscreen, and the decision set-up dialog.

#include "trade_fixtures.h"

#include "trades/ui/AP_DecisionSetup.h"
#include "trades/TradeModels.h"
#include "trades/ui/LightningPanel.h"

#include "foundation/Register.h"
#include "widget_application.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tradefix;

namespace {

struct App {
    App()
    {
        ensureWidgetApplication("lightning_test");
        static QTemporaryDir dir;
        C_REGISTER::setStoreDir(dir.path());
    }
};

void feed(C_TRANSACTION_LIST& l, const std::vector<Row>& rows)
{
    l.setStock(stock());
    l.intake(payload(proto::trades::Full, rows, 0));
}

int countColour(const QImage& img, const QRect& r, QRgb c)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
    return n;
}

}  // namespace

TEST(LightningChart, DrawsPriceVolumeMarksAndLayout)
{
    App app;
    C_TRANSACTION_LIST l(true);
    feed(l, randomDay(2000, 5));
    l.setDensityHundredths(10);   // all 2000 trades in the 380 pixels
    l.resize(QSize(1000, 300));
    const QImage img = l.image();
    const QRect chart = l.chartRect();
    EXPECT_EQ(chart.width(), 400);   // mode 0: 0.4 of the width
    EXPECT_EQ(l.tradesGridRect().left(), 403);
    EXPECT_EQ(l.tradesGridRect().width(), 200);
    EXPECT_EQ(l.transactionGridRect().left(), 603);
    EXPECT_EQ(QColor(img.pixel(401, 150)), QColor(200, 200, 200));   // the separator
    // Price line, volume bars and the engine's marks in their panes.
    EXPECT_GT(countColour(img, l.pricePane(), qRgb(255, 0, 0)) + countColour(img, l.pricePane(), qRgb(0, 255, 0)), 100);
    EXPECT_GT(countColour(img, l.volumePane(), qRgb(255, 255, 0)), 50);
    EXPECT_GT(countColour(img, l.pricePane(), qRgb(255, 0, 255)) + countColour(img, l.pricePane(), qRgb(0, 255, 255)), 10);
    bool marked = false;
    for (const auto& a : l.actions())
        marked = marked || a.markX >= 0;
    EXPECT_TRUE(marked);
    // Mode 3: the chart alone.
    l.setShowMode(3);
    EXPECT_EQ(l.chartRect().width(), 1000);
    EXPECT_FALSE(l.tradesGridVisible());
    EXPECT_FALSE(l.transactionGridVisible());
    l.setShowMode(6);   // modulo 4
    EXPECT_EQ(l.showMode(), 2);
    EXPECT_EQ(l.transactionGridRect().width(), 397);   // 0.4 of the width, within the image
}

TEST(LightningChart, DensityStepsAndRange)
{
    App app;
    C_TRANSACTION_LIST l(true);
    feed(l, randomDay(3000, 9));
    l.resize(QSize(1000, 300));
    struct Step {
        int from;
        int key;
        int to;
    };
    for (const Step& s : std::vector<Step>{{100, Qt::Key_Up, 200}, {499, Qt::Key_Up, 500}, {500, Qt::Key_Up, 500}, {95, Qt::Key_Up, 100},
                                           {9, Qt::Key_Up, 10}, {101, Qt::Key_Down, 1}, {100, Qt::Key_Down, 95}, {10, Qt::Key_Down, 9},
                                           {1, Qt::Key_Down, 1}, {300, Qt::Key_Comma, 1}, {3, Qt::Key_Period, 500}}) {
        l.setDensityHundredths(s.from);
        l.keyDown(s.key);
        EXPECT_EQ(l.densityHundredths(), s.to) << s.from << ' ' << s.key;
    }
    // 0.01: a hundred trades to one pixel column, drawn as one segment and one bar.
    l.setDensityHundredths(1);
    l.redraw(false);
    EXPECT_EQ(l.firstShown(), 0);
    EXPECT_EQ(l.lastShown(), 2999);
    EXPECT_EQ(l.tradeAtX(l.pricePane().left() - l.chartRect().left() + 0), 0);
    EXPECT_EQ(l.tradeAtX(l.pricePane().left() + 1), 100);
    // A column holds the hundred trades from its first on: 100..199 share one, 200
    // starts the next.
    EXPECT_EQ(l.xOfTrade(199), l.xOfTrade(100));
    EXPECT_EQ(l.xOfTrade(200), l.xOfTrade(100) + 1);
    EXPECT_EQ(l.tradeAtX(l.pricePane().left() + 2), 200);
    // While all trades fit, the range starts at 0.
    EXPECT_EQ(l.firstShown(), 0);
    // 1.0: a selected trade left of the range comes back a tenth of the width in.
    l.setDensityHundredths(100);
    l.selectRow(2999);
    l.redraw(false);
    const int n = l.fittingCount();
    ASSERT_GT(l.firstShown(), 100);
    l.selectRow(100);
    EXPECT_EQ(l.firstShown(), int(std::lround(100 - 0.1 * n + 1)));
    // Right / Left move the selection; End goes to the newest trade.
    l.keyDown(Qt::Key_Right);
    EXPECT_EQ(l.selectedRow(), 101);
    l.keyDown(Qt::Key_End);
    EXPECT_EQ(l.selectedRow(), 2999);
    EXPECT_GE(l.lastShown(), 2999);
}

TEST(LightningChart, EqualPricesLieAlongTheTopOfThePricePane)
{
    App app;
    C_TRANSACTION_LIST l(true);
    std::vector<std::int64_t> flat(50, 1005);
    feed(l, walk(flat));
    l.resize(QSize(800, 240));
    EXPECT_EQ(l.yOfPrice(10.05), l.pricePane().top());
    // A red line (above the reference 10.00) along that row.
    const QImage img = l.image();
    const int y = l.pricePane().top();
    EXPECT_GT(countColour(img, QRect(l.pricePane().left(), y, 45, 1), qRgb(255, 0, 0)), 40);
}

TEST(LightningPanel, RendersAndFollowsKeysAndGrids)
{
    App app;
    C_TRANSACTION_LIST l(true);
    l.setStock(stock());
    LightningPanel panel(l, true);
    panel.resize(1200, 320);
    panel.show();
    l.setSetup(trades::defaultSetup());
    panel.dataTaken(l.intake(payload(proto::trades::Full, randomDay(20000, 4), 0)));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.transactionGrid()->model()->rowCount(), 20000);
    EXPECT_GT(panel.tradesGrid()->model()->rowCount(), 10);
    EXPECT_EQ(panel.transactionGrid()->currentIndex().row(), 19999);
    // Density buttons and keys.
    panel.keyCommand(Qt::Key_Down);
    EXPECT_EQ(l.densityHundredths(), 95);
    QTest::keyClick(panel.transactionGrid(), Qt::Key_Left);
    EXPECT_EQ(panel.transactionGrid()->currentIndex().row(), 19998);
    // A double-click on an action selects its trade.
    const int trade = panel.tradesGrid()->model()->index(3, 0).data(trades::TradeIndexRole).toInt();
    emit panel.tradesGrid()->doubleClicked(panel.tradesGrid()->model()->index(3, 0));
    EXPECT_EQ(panel.transactionGrid()->currentIndex().row(), trade);
    EXPECT_EQ(l.selectedRow(), trade);
    const QString out = qEnvironmentVariable("VQ_SHOT_DIR");
    if (!out.isEmpty())
        panel.grab().save(out + QStringLiteral("/lightning-panel.png"));
    // The wheel over the chart is the density keys.
    l.setPointerOver(true);
    QWheelEvent wheel(QPointF(50, 50), panel.view()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(panel.view(), &wheel);
    EXPECT_EQ(l.densityHundredths(), 100);
}

// ---- the decision set-up dialog ------------------------------------------------------------

namespace {

class FakeWindow : public DecisionSetupHost {
public:
    explicit FakeWindow(C_TRANSACTION_LIST& l) : list(l), record(trades::defaultSetup()) {}
    DECITION_SETUP& decisionRecord() override { return record; }
    QByteArray runDecision(int module) override
    {
        record.module = module;
        ++runs;
        return list.Run(record);
    }
    std::shared_ptr<const trades::EngineTape> decisionTape() override { return list.tape(); }
    bool saveDecisionSetup() override { return ++saves; }
    void reloadDecisionSetup() override { ++reloads; }

    C_TRANSACTION_LIST& list;
    DECITION_SETUP record;
    int runs = 0;
    int saves = 0;
    int reloads = 0;
};

}  // namespace

TEST(DecisionSetupDialog, ControlsEditTheRecord)
{
    App app;
    C_TRANSACTION_LIST l(true);
    feed(l, randomDay(500, 2));
    FakeWindow w(l);
    w.record.module = 60;
    TFormDecisionSetup d(w, true);
    d.reset();
    EXPECT_EQ(d.moduleBar()->value(), 50);   // clamped
    // A letter in the maximum loss: the message, and the text reverts.
    d.maxLossEdit()->setText(QStringLiteral("1.5"));
    emit d.maxLossEdit()->textEdited(d.maxLossEdit()->text());
    EXPECT_EQ(trades::setupText(w.record.maxLoss), "1.5");
    d.maxLossEdit()->setText(QStringLiteral("1.5x"));
    emit d.maxLossEdit()->textEdited(d.maxLossEdit()->text());
    EXPECT_EQ(d.lastMessage(), QStringLiteral("Input value between the ' 0~9 ' or ' . '"));
    EXPECT_EQ(d.maxLossEdit()->text(), QStringLiteral("1.5"));
    // Eleven digits revert without a message.
    const QString before = d.lastMessage();
    d.maxProfitEdit()->setText(QStringLiteral("12345678901"));
    emit d.maxProfitEdit()->textEdited(d.maxProfitEdit()->text());
    EXPECT_EQ(d.maxProfitEdit()->text(), QString());
    EXPECT_EQ(trades::setupText(w.record.maxProfit), "");
    // The module bar writes the record and runs once.
    const int runs = w.runs;
    d.moduleBar()->setValue(33);
    EXPECT_EQ(int(w.record.module), 33);
    EXPECT_EQ(w.runs, runs + 1);
    EXPECT_TRUE(d.resultLabel()->text().contains(QStringLiteral("模组:33")));
    // Save shows "Saving..." on a timer, never a sleep.
    d.button(QStringLiteral("ButtonSave"))->click();
    EXPECT_EQ(w.saves, 1);
    EXPECT_EQ(d.button(QStringLiteral("ButtonSave"))->text(), QStringLiteral("Saving..."));
    QTRY_COMPARE_WITH_TIMEOUT(d.button(QStringLiteral("ButtonSave"))->text() != QStringLiteral("Saving..."), true, 2000);
}

TEST(DecisionSetupDialog, OptimizationFillsTheGridAndPicksTakeOver)
{
    App app;
    C_TRANSACTION_LIST l(true);
    feed(l, randomDay(5000, 8));
    FakeWindow w(l);
    w.record.swingOn = 0;
    w.record.sampling = 2;
    TFormDecisionSetup d(w, true);
    d.reset();
    d.show();
    QSignalSpy done(&d, &TFormDecisionSetup::batchFinished);
    d.button(QStringLiteral("ButtonOptimization"))->click();
    ASSERT_TRUE(done.wait(60000));
    EXPECT_EQ(d.recordsDone(), 41);
    EXPECT_EQ(d.progress()->value(), 41);
    // Ranked by the user's column, every cell filled.
    const auto& rows = d.results().rows();
    for (std::size_t r = 1; r < rows.size(); ++r)
        EXPECT_GE(rows[r - 1].profit[2], rows[r].profit[2]);
    ASSERT_NE(d.grid()->item(40, 12), nullptr);
    EXPECT_TRUE(d.grid()->item(0, 7)->text().contains(QLatin1Char('(')));
    EXPECT_NE(d.bestLabel()->text(), QStringLiteral("最佳获利总合:--"));
    if (!qEnvironmentVariable("VQ_SHOT_DIR").isEmpty())
        d.grab().save(qEnvironmentVariable("VQ_SHOT_DIR") + QStringLiteral("/decision-setup.png"));
    // The record is the user's again.
    EXPECT_EQ(int(w.record.sampling), 2);
    EXPECT_EQ(int(w.record.swingOn), 0);
    // Column 7 turns swing on with ratio 0.6 and runs the row's module.
    d.pick(4, 7);
    EXPECT_EQ(int(w.record.swingOn), 1);
    EXPECT_NEAR(double(w.record.swingRatio), 0.6, 1e-9);
    EXPECT_EQ(int(w.record.module), rows[4].module);
    // Column 13 restores the user's swing settings.
    d.pick(6, 13);
    EXPECT_EQ(int(w.record.swingOn), 0);
    EXPECT_EQ(int(w.record.module), rows[6].module);
    // A DefineRun with every profit 0 (no trades at all): "--" and 0 %.
    C_TRANSACTION_LIST empty(true);
    empty.setStock(stock(1, "600000", 2));   // a sub-kind the engine leaves alone
    empty.intake(payload(proto::trades::Full, randomDay(300, 1), 0));
    FakeWindow w2(empty);
    TFormDecisionSetup d2(w2, true);
    d2.reset();
    d2.show();
    QSignalSpy done2(&d2, &TFormDecisionSetup::batchFinished);
    d2.button(QStringLiteral("ButtonDefineRun"))->click();
    ASSERT_TRUE(done2.wait(60000));
    EXPECT_EQ(d2.bestLabel()->text(), QStringLiteral("最佳获利总合:--"));
    EXPECT_EQ(d2.gauge()->percent(), 0);
}

TEST(DecisionSetupDialog, ClosingAbandonsTheBatch)
{
    App app;
    C_TRANSACTION_LIST l(true);
    feed(l, randomDay(20000, 8));
    FakeWindow w(l);
    TFormDecisionSetup d(w, true);
    d.reset();
    d.show();
    QSignalSpy done(&d, &TFormDecisionSetup::batchFinished);
    d.startBatch(trades::BatchKind::Optimization);
    d.close();
    EXPECT_FALSE(d.batchRunning());
    EXPECT_EQ(w.reloads, 1);
    QTest::qWait(300);
    EXPECT_EQ(done.count(), 0);
}
