// The charts' data files while the market keeps sending: the first payload is written at
// once, later ones wait (the file on disk stays the last whole version) and are written
// when the interval is up, at a new stock, a reset, saving switched off or the chart's
// end; what lands is then the chart's newest data.

#include "charts/ChartFileWriter.h"
#include "charts/DailyChart.h"
#include "charts/DayDataFile.h"
#include "charts/TickChart.h"
#include "charts/TickData.h"
#include "foundation/CodePage.h"
#include "market/DeferredWrite.h"
#include "server/Intraday.h"
#include "server/PagePayloads.h"

#include "demo_stocks.h"

#include "chart_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

namespace payload = demo::payload;

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Interval {
    explicit Interval(int ms) { DeferredWrite::setInterval(ms); }
    ~Interval() { DeferredWrite::setInterval(DeferredWrite::kDefaultIntervalMs); }
};

class ChartSaving : public ::testing::Test {
protected:
    void SetUp() override
    {
        CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
        ASSERT_TRUE(dir.isValid());
        index = demostocks::tradedShare(m, true);
        ASSERT_GE(index, 0);
    }
    const demo::Market m = demostocks::chartMarket(demo::MarketMode::China);
    int index = -1;
    QTemporaryDir dir;
};

// What makes a waiting save land, and which chart state it must have written.
struct Trigger {
    const char* name;
    std::function<void(C_K_CHART&, const STOCK_NAME& other, const QString& dir)> run;
};

TEST_F(ChartSaving, DailyChartWritesOnceThenTheNewestAtEachFlushPoint)
{
    const Interval interval(60000);
    const demo::DemoStock& stock = m.stock(index);
    const payload::DailySeries series = payload::dailySeries(m, index);
    const STOCK_NAME other = demostocks::entryOf(m.stock(index + 1));
    const Trigger triggers[] = {
        {"reset", [](C_K_CHART& c, const STOCK_NAME&, const QString&) { c.reset(); }},
        {"another stock", [](C_K_CHART& c, const STOCK_NAME& o, const QString&) { c.setStock(o, true); }},
        {"saving off", [](C_K_CHART& c, const STOCK_NAME&, const QString& d) { c.setDataSaving(false, d); }},
        {"flush", [](C_K_CHART& c, const STOCK_NAME&, const QString&) { c.flushSave(); }},
    };
    const QString path = daydata::dayFilePath(dir.path(), stock.key);
    for (const Trigger& t : triggers) {
        SCOPED_TRACE(t.name);
        QFile::remove(path);
        C_K_CHART chart(QSize(800, 500), true);
        chart.setDataSaving(true, dir.path());
        chart.setStock(demostocks::entryOf(stock), true);
        // The back-test values are the payload that saves.
        const QByteArray backTest = payload::backTestText(stock, series);
        ASSERT_TRUE(chart.takeFullHistory(payload::dailyHistory(stock, series)));
        ASSERT_TRUE(chart.takeBackTestText(backTest));
        const QByteArray first = fileBytes(path);
        ASSERT_EQ(first, daydata::encodeDayFile(chart.data()));
        EXPECT_FALSE(chart.savePending());

        // More payloads: the file stays the first whole version.
        ASSERT_TRUE(chart.takeKind10(payload::letteredHistory(stock, series)));
        ASSERT_TRUE(chart.takeBackTestText(backTest));
        const QByteArray newest = daydata::encodeDayFile(chart.data());
        ASSERT_NE(newest, first);
        EXPECT_TRUE(chart.savePending());
        EXPECT_EQ(fileBytes(path), first);

        t.run(chart, other, dir.path());
        EXPECT_FALSE(chart.savePending());
        EXPECT_EQ(fileBytes(path), newest);
        DayChartData back;
        back.stock = chart.data().stock;
        setDayChartStock(back.stock, demostocks::entryOf(stock), true);
        EXPECT_TRUE(daydata::loadDayFile(dir.path(), back));
    }
}

TEST_F(ChartSaving, DailyChartEndAndTimerWriteTheNewest)
{
    const demo::DemoStock& stock = m.stock(index);
    const payload::DailySeries series = payload::dailySeries(m, index);
    const QString path = daydata::dayFilePath(dir.path(), stock.key);
    // A chart saving `stock` takes its history, the back-test text, the lettered history
    // and the text again: the first write lands at once, the rest waits. Returns the bytes
    // of the newest data.
    auto takeDay = [&](C_K_CHART& chart) {
        chart.setDataSaving(true, dir.path());
        chart.setStock(demostocks::entryOf(stock), true);
        EXPECT_TRUE(chart.takeFullHistory(payload::dailyHistory(stock, series)));
        EXPECT_TRUE(chart.takeBackTestText(payload::backTestText(stock, series)));
        EXPECT_TRUE(chart.takeKind10(payload::letteredHistory(stock, series)));
        EXPECT_TRUE(chart.takeBackTestText(payload::backTestText(stock, series)));
        return daydata::encodeDayFile(chart.data());
    };
    QByteArray newest;
    {
        const Interval interval(60000);
        C_K_CHART chart(QSize(800, 500), true);
        newest = takeDay(chart);
        ASSERT_NE(fileBytes(path), newest);
    }
    EXPECT_EQ(fileBytes(path), newest);   // the chart's end

    QFile::remove(path);
    const Interval interval(50);
    C_K_CHART chart(QSize(800, 500), true);
    newest = takeDay(chart);
    ASSERT_NE(fileBytes(path), newest);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileBytes(path) == newest; }, 5000));
    EXPECT_FALSE(chart.savePending());
}

TEST_F(ChartSaving, TickChartCoalescesTicksAndFlushesAtClearStockAndEnd)
{
    const Interval interval(60000);
    const std::vector<demo::TickSlot> daySlots = demo::tickSlots(m, index);
    ASSERT_GT(daySlots.size(), 20u);
    const QString path = tickdata::tickFilePath(dir.path(), m.stock(index).key, tickdata::FileKind::Page);
    const STOCK_NAME other = demostocks::entryOf(m.stock(index + 1));
    const std::function<void(C_TICK_CHART&)> triggers[] = {
        [](C_TICK_CHART& c) { c.clear(); },
        [&](C_TICK_CHART& c) { c.setStock(other); },
        [&](C_TICK_CHART& c) { c.setDataSaving(false, dir.path()); },
        {},   // the chart's end
    };
    for (const auto& trigger : triggers) {
        QFile::remove(path);
        QByteArray newest;
        {
            auto chart = std::make_unique<C_TICK_CHART>(C_TICK_CHART::TickPage, QSize(600, 400), true);
            chart->setDataSaving(true, dir.path());
            chart->setStock(demostocks::entryOf(m.stock(index)));
            // The day so far but its last ten minutes, then those one by one.
            const std::vector<demo::TickSlot> early(daySlots.begin(), daySlots.end() - 10);
            ASSERT_TRUE(chart->takeTicks(payload::tickData(m, index, early)));
            const QByteArray first = fileBytes(path);
            ASSERT_EQ(first, tickdata::encodeTickFile(chart->series(), tickdata::FileKind::Page));
            for (int slot = int(early.size()); slot < int(daySlots.size()); ++slot)
                ASSERT_TRUE(chart->takeTicks(payload::tickData(m, index, daySlots, slot)));
            newest = tickdata::encodeTickFile(chart->series(), tickdata::FileKind::Page);
            ASSERT_NE(newest, first);
            EXPECT_EQ(fileBytes(path), first);
            if (trigger)
                trigger(*chart);
            else
                chart.reset();
        }
        EXPECT_EQ(fileBytes(path), newest);
    }
}

// Files written off the window thread: a newer write to a path replaces one still waiting,
// every path gets its last bytes, whole; a path that cannot be written is counted, not
// fatal; latest() gives a path's newest bytes without waiting, drain() returns with
// everything on disk.
TEST_F(ChartSaving, BackgroundWritesLandWholeAndInOrder)
{
    ChartFileWriter writer;
    const QString folder = dir.filePath(QStringLiteral("TRANS"));
    QList<QString> paths;
    for (int f = 0; f < 3; ++f)
        paths.append(QDir(folder).filePath(QStringLiteral("f%1.txt").arg(f)));
    // A folder where a file stands: never writable.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = dir.filePath(QStringLiteral("blocked/x.txt"));
    for (int round = 0; round < 50; ++round) {
        for (int f = 0; f < 3; ++f)
            writer.write(folder, paths[f], QByteArray(100000 + round, char('a' + f)) + QByteArray::number(round));
    }
    writer.write(dir.filePath(QStringLiteral("blocked")), bad, "x");
    const std::optional<QByteArray> latest = writer.latest(paths[1]);
    EXPECT_EQ(latest ? *latest : fileBytes(paths[1]), QByteArray(100049, 'b') + "49");
    writer.drain();
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(fileBytes(paths[f]), QByteArray(100049, char('a' + f)) + "49") << f;
    EXPECT_GE(writer.written(), 3);
    EXPECT_LE(writer.written(), 150);
    EXPECT_EQ(writer.failed(), 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);   // no temporary file left
}

}  // namespace
