// The trading page's object: the demo server's daily payloads fill its rows and record
// (rendered and saved as PNG when VQ_SHOTS_DIR is set), payloads of other stocks are
// dropped, the method setting, and the trading file: its round trip and its life beside
// the daily chart's file of the same stock.

#include "backtest/Trading.h"
#include "backtest/TradingFile.h"
#include "backtest/ui/TradingPage.h"

#include "charts/DailyChart.h"
#include "charts/DayDataFile.h"
#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "foundation/Register.h"
#include "market/MarketStore.h"
#include "server/Market.h"
#include "server/PagePayloads.h"

#include "demo_stocks.h"
#include "widget_application.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

namespace {

void setMode(bool china)
{
    CodePage::init(china ? QStringList{} : QStringList{QStringLiteral("TAIWAN")},
                   QLocale(QLocale::Chinese, china ? QLocale::SimplifiedHanScript : QLocale::TraditionalHanScript,
                           china ? QLocale::China : QLocale::Taiwan));
}

double stampOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = f.read(8);
    double v = 0;
    if (head.size() == 8)
        std::memcpy(&v, head.constData(), 8);
    return v;
}

class TradingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureWidgetApplication("backtest_trading_test");
        ASSERT_TRUE(settings.isValid());
        ASSERT_TRUE(work.isValid());
        C_REGISTER::setStoreDir(settings.path());
    }
    void TearDown() override { setMode(true); }

    // The demo market of a mode, its chosen stock in a directory of its own.
    void openMarket(bool china)
    {
        setMode(china);
        market = std::make_unique<demo::Market>(demostocks::chartMarket(china ? demo::MarketMode::China : demo::MarketMode::Taiwan));
        index = demostocks::tradedShare(*market, china);
        ASSERT_GE(index, 0);
        entry = demostocks::entryOf(market->stock(index));
        store.setChinaMode(china);
        ASSERT_TRUE(store.loadDirectoryRaw(QByteArray(reinterpret_cast<const char*>(&entry), sizeof entry)));
        series = demo::payload::dailySeries(*market, index);
    }
    const demo::DemoStock& demoStock() const { return market->stock(index); }

    // What the server sends for the day or trading page (the column forms).
    void feed(C_K_TRADING& t)
    {
        int first = 0;
        ASSERT_TRUE(t.takeFullHistory(demo::payload::dailyHistory(demoStock(), series, &first)));
        EXPECT_FALSE(t.dataReady());
        ASSERT_TRUE(t.takeEnergyDetails(demo::payload::dailyIndicators(demoStock(), series, first)));
        ASSERT_TRUE(t.takeTodayTomorrow(demo::payload::dailyUpdate(demoStock(), series)));
        EXPECT_TRUE(t.dataReady());
        ASSERT_TRUE(t.takeDecisionValuesByKey(demo::payload::backTestText(demoStock(), series)));
    }

    QTemporaryDir settings;
    QTemporaryDir work;
    MarketStore store;
    std::unique_ptr<demo::Market> market;
    int index = -1;
    STOCK_NAME entry{};
    demo::payload::DailySeries series;
};

TEST_F(TradingTest, DemoStockFillsTheRecordAndThePageShowsIt)
{
    for (const bool china : {true, false}) {
        SCOPED_TRACE(china ? "China mode" : "Taiwan mode");
        openMarket(china);
        C_K_TRADING t(&store, china);
        QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::Warning);
        t.setDataSaving(true, work.path());
        t.setStock(entry);
        feed(t);

        const int n = t.data().count();
        ASSERT_GT(n, 100);
        ASSERT_EQ(t.rowCount(), n);
        // The decision values of the server, kept (not shown).
        const QList<QByteArray> values = demo::payload::backTestText(demoStock(), series).chopped(1).split(',');
        EXPECT_EQ(t.valueA(), values[1].toInt());
        EXPECT_EQ(t.valueB(), values[2].toInt());

        // Row 1 is the prediction bar and carries the total; the oldest bar is the last row.
        const trading::Record& rec = t.record();
        ASSERT_TRUE(rec.simulated);
        EXPECT_EQ(t.cell(0, C_K_TRADING::Profit).text, rec.total != 0 ? QString::asprintf("%8.0f", rec.total) : QString());
        EXPECT_EQ(t.cell(n - 1, C_K_TRADING::Date).text.left(10),
                  CodePage::toDisplay(fixedFieldView(t.data().bars.front().dateText)).left(10));
        EXPECT_EQ(QColor(t.data(t.index(0, 0), Qt::BackgroundRole).value<QColor>()), QColor(98, 98, 98));

        // Every derived buy and sell is in the record; the arrows mark them.
        int buys = 0, closes = 0;
        double sum = 0;
        for (int i = 0; i + 1 < n; ++i) {
            const DayBar& b = t.data().bars[std::size_t(i)];
            const int row = n - 1 - i;
            const trading::BarTrades& tr = rec.bars[std::size_t(i)];
            if (b.mark == 'B') {
                ++buys;
                EXPECT_TRUE(t.cell(row, C_K_TRADING::Date).text.endsWith(QString::fromUtf8("↑")));
                EXPECT_EQ(t.cell(row, C_K_TRADING::Date).colour, QColor(255, 0, 0));
                EXPECT_EQ(tr.openLots, 10) << "bar " << i;   // method 3: all 10 lots
                EXPECT_EQ(t.cell(row, C_K_TRADING::BuyLots).text, QStringLiteral("  10"));
            }
            if (tr.closed) {
                ++closes;
                sum += tr.profit;
                EXPECT_EQ(t.cell(row, C_K_TRADING::Profit).text, tr.profit != 0 ? QString::asprintf("%8.1f", tr.profit) : QString());
            }
            EXPECT_EQ(t.cell(row, C_K_TRADING::State).text.size(), 4);
        }
        EXPECT_GT(buys, 0);
        EXPECT_GT(closes, 0);
        EXPECT_NEAR(sum, rec.total, 1e-6);
        // The values message saved the trading file, and the method was recorded.
        EXPECT_TRUE(QFile::exists(trading::tradingFilePath(work.path(), entry.key)));
        EXPECT_STREQ(readRegisterValue(QString::fromLatin1(kAppKey), QStringLiteral("GainCalcMode")), "2");

        // The page: method box and labels in the mode's texts, the grid as the model has it.
        TradingPage page(t);
        page.resize(1100, 520);
        page.show();
        QApplication::processEvents();
        EXPECT_EQ(page.methodBox()->count(), 6);
        EXPECT_EQ(page.methodBox()->currentIndex(), 2);
        EXPECT_TRUE(page.methodBox()->currentText().startsWith(china ? QString::fromUtf8("3.以决策或开盘价买卖10手")
                                                                     : QString::fromUtf8("3.以決策或開盤價買賣10張")));
        EXPECT_TRUE(page.stockLabel()->text().contains(QString::fromLatin1(entry.code)));
        EXPECT_FALSE(page.grid()->accessibleName().isEmpty());
        const QImage shot = page.grab().toImage();
        // The first row's dark grey ground, just right of its date text.
        const QRect first = page.grid()->visualRect(t.index(0, C_K_TRADING::State));
        const QPoint p = page.grid()->viewport()->mapTo(&page, first.bottomRight() - QPoint(2, 1));
        EXPECT_EQ(shot.pixelColor(p), QColor(98, 98, 98));
        const QByteArray dir = qgetenv("VQ_SHOTS_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            EXPECT_TRUE(shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(china ? "trading-china.png" : "trading-taiwan.png")));
        }

        // Another method: the record is worked out again at once and the choice stored.
        page.methodBox()->setCurrentIndex(0);
        EXPECT_EQ(t.method(), 0);
        EXPECT_STREQ(readRegisterValue(QString::fromLatin1(kAppKey), QStringLiteral("GainCalcMode")), "0");
        for (int i = 0; i + 1 < n; ++i)
            if (t.data().bars[std::size_t(i)].mark == 'B')
                EXPECT_EQ(t.record().bars[std::size_t(i)].openLots, 7) << "bar " << i;
        page.methodBox()->setCurrentIndex(2);

        // A push of the last day changes rows in place: the row the user is on stays.
        page.grid()->selectRow(40);
        QSignalSpy resets(&t, &QAbstractItemModel::modelReset);
        ASSERT_TRUE(t.takeTodayTomorrow(demo::payload::dailyUpdate(demoStock(), series)));
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(page.grid()->currentIndex().row(), 40);
    }
}

TEST_F(TradingTest, PayloadsOfOtherStocksAndKeysOutsideTheDirectoryAreDropped)
{
    openMarket(true);
    const demo::DemoStock& s = demoStock();
    const QByteArray history = demo::payload::dailyHistory(s, series);
    const QByteArray lettered = demo::payload::letteredHistory(s, series);
    const QByteArray update = demo::payload::dailyUpdate(s, series);
    const QByteArray values = demo::payload::backTestRecord(s, series);

    // The window's stock is another one: nothing of this stock is taken.
    STOCK_NAME other = entry;
    other.code[5] = other.code[5] == '9' ? '8' : '9';
    other.key[6] = other.code[5];
    C_K_TRADING t(&store, true);
    t.setDataSaving(true, work.path());
    t.setStock(other);
    EXPECT_FALSE(t.takeFullHistory(history));   // and its key is not in the directory
    EXPECT_FALSE(t.takeLetteredHistory(lettered));
    EXPECT_FALSE(t.takeTodayTomorrow(update));
    EXPECT_FALSE(t.takeDecisionValues(values));
    EXPECT_EQ(t.data().count(), 1);
    EXPECT_FALSE(QDir(work.path()).exists(QStringLiteral("DAY")));

    // A history for a key the directory does not hold is dropped even when it is the
    // window's stock; without a directory to ask, the key alone decides.
    C_K_TRADING unknown(&store, true);
    unknown.setStock(other);
    QByteArray foreign = history;
    foreign.replace(0, 7, QByteArray(other.key, 7));
    EXPECT_FALSE(unknown.takeFullHistory(foreign));
    C_K_TRADING loose(nullptr, true);
    loose.setStock(other);
    EXPECT_TRUE(loose.takeFullHistory(foreign));

    // Its own stock: the lettered history, then the update fills, the values save.
    t.setStock(entry);
    EXPECT_TRUE(t.takeLetteredHistory(lettered));
    EXPECT_FALSE(t.dataReady());
    EXPECT_TRUE(t.takeTodayTomorrow(update));
    EXPECT_TRUE(t.dataReady());
    EXPECT_TRUE(t.takeDecisionValues(values));
    EXPECT_TRUE(QFile::exists(trading::tradingFilePath(work.path(), entry.key)));
    // A new history clears the values and waits for the next fill.
    EXPECT_TRUE(t.takeFullHistory(history));
    EXPECT_EQ(t.valueA(), 0);
    EXPECT_EQ(t.valueB(), 0);
    EXPECT_FALSE(t.dataReady());
    // Only sub-kind 10 replaces the bars here; 11 and 12 belong to the daily chart.
    QByteArray older = lettered;
    older[0] = char(proto::daily::LetteredOlder);
    EXPECT_FALSE(t.takeLetteredHistory(older));
    // Emptied, the page keeps one bar; a fill then shows no total.
    t.empty();
    t.fill();
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_FALSE(t.record().simulated);
    EXPECT_TRUE(t.cell(0, C_K_TRADING::Profit).text.isEmpty());
}

TEST_F(TradingTest, StoredMethodOutsideTheSixTakesTheThird)
{
    struct Case { const char* stored; int method; };
    const Case cases[] = {{nullptr, 2}, {"7", 2}, {"-1", 2}, {"x", 2}, {"0", 0}, {"5", 5}};
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(kAppKey);
        if (c.stored)
            ASSERT_TRUE(writeRegisterValue(key, QStringLiteral("GainCalcMode"), c.stored));
        EXPECT_EQ(C_K_TRADING::storedMethod(), c.method) << (c.stored ? c.stored : "missing");
        EXPECT_EQ(C_K_TRADING(nullptr, true).method(), c.method);
    }
}

TEST_F(TradingTest, TradingFileRoundTripBesideTheDayFile)
{
    openMarket(false);
    const demo::DemoStock& s = demoStock();
    C_K_TRADING t(&store, false);
    t.setDataSaving(true, work.path());
    t.setStock(entry);
    feed(t);
    const QString tradingPath = trading::tradingFilePath(work.path(), entry.key);
    ASSERT_TRUE(QFile::exists(tradingPath));

    // The daily chart saves its own file for the same stock; neither replaces the other.
    C_K_CHART day(QSize(800, 500), false);
    day.setMarketStore(&store);
    day.setStock(entry, false);
    day.setDataSaving(true, work.path());
    ASSERT_TRUE(day.takeKind10(demo::payload::letteredHistory(s, series)));
    ASSERT_TRUE(day.takeBackTestText(demo::payload::backTestText(s, series)));
    const QString dayPath = daydata::dayFilePath(work.path(), entry.key);
    ASSERT_TRUE(QFile::exists(dayPath));
    EXPECT_NE(dayPath, tradingPath);
    EXPECT_EQ(QFileInfo(dayPath).dir(), QFileInfo(tradingPath).dir());
    EXPECT_EQ(stampOf(dayPath), 1.08);
    EXPECT_EQ(stampOf(tradingPath), 1.06);
    ASSERT_TRUE(t.save());
    EXPECT_EQ(stampOf(dayPath), 1.08);

    // Each reads back its own: same bars, values and record.
    C_K_TRADING back(&store, false);
    back.setDataSaving(false, work.path());
    ASSERT_TRUE(back.load(entry.key));
    ASSERT_EQ(back.data().count(), t.data().count());
    EXPECT_EQ(back.valueA(), t.valueA());
    EXPECT_EQ(back.valueB(), t.valueB());
    EXPECT_EQ(back.data().stock.decimals, t.data().stock.decimals);
    EXPECT_EQ(std::memcmp(back.data().bars.data(), t.data().bars.data(), sizeof(DayBar) * std::size_t(t.data().count())), 0);
    EXPECT_NEAR(back.record().total, t.record().total, 1e-9);
    EXPECT_TRUE(back.dataReady());
    C_K_CHART dayBack(QSize(800, 500), false);
    dayBack.setDataSaving(false, work.path());
    ASSERT_TRUE(dayBack.loadFile(entry));
    EXPECT_EQ(dayBack.data().count(), day.data().count());

    // Without its own file the page never takes the day file; a key outside the
    // directory loads nothing at all; a cut file is refused.
    QFile::remove(tradingPath);
    C_K_TRADING none(&store, false);
    none.setDataSaving(false, work.path());
    EXPECT_FALSE(none.load(entry.key));
    EXPECT_EQ(none.data().count(), 1);
    EXPECT_FALSE(none.load("9999"));
    QByteArray bytes = trading::encodeTradingFile(t.data());
    {
        QFile cut(tradingPath);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(20 + 279));
    }
    EXPECT_FALSE(none.load(entry.key));
    EXPECT_EQ(none.data().count(), 1);
    DayChartData d;
    EXPECT_FALSE(trading::decodeTradingFile(daydata::encodeDayFile(day.data()), d));
    EXPECT_FALSE(daydata::decodeDayFile(bytes, d));
    EXPECT_TRUE(trading::decodeTradingFile(bytes, d));
}

}  // namespace
