// The chart pages of the function window on a fake window: the day page (its data, its
// buttons and keys, its file on a stock change), the two minute pages (their counts,
// shortcut bar and menu, their files, the hover hint) and the tick page (its read-out in
// the percent display), and the lightning panel that shows below their charts.

#include "fake_page_host.h"
#include "page_payloads.h"

#include "funcwin/ui/DayPage.h"
#include "funcwin/ui/MinutePage.h"
#include "funcwin/ui/TickPage.h"

#include "charts/DailyChart.h"
#include "charts/MinuteChart.h"
#include "charts/TickChart.h"
#include "charts/MinuteRules.h"
#include "charts/ui/ChartHint.h"
#include "charts/ui/ChartView.h"
#include "trades/ui/LightningPanel.h"
#include "user_input.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <memory>

using funcwin::Page;
using funcwin::Receiver;
using fixtures::FakeHost;
using fixtures::FakePageHost;

namespace {

class ChartPageTest : public fixtures::PageTest {
protected:
    QStringList filesIn(const QString& dir) const
    {
        QStringList out;
        for (QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            out << it.next();
        return out;
    }
    // The minute page's strength block for `k` at `period`, the message that writes its file.
    static QByteArray strengthBlock(const QByteArray& k, int period)
    {
        QByteArray strength = k + ';' + QByteArray::number(period) + ';';
        const std::uint16_t n = 1;
        strength.append(reinterpret_cast<const char*>(&n), 2);
        strength += "a,1,2,3;";
        return strength;
    }
    // The minute page's 30 bars and strength block and the tick page's list of 30 for
    // `k`, each page asking for its stock first: the messages that write both files.
    void takeMinuteAndTicks(MinutePage& minute, TickPage& tick, const QByteArray& k)
    {
        minute.stockRequested();
        tick.stockRequested();
        const int period = host->settings.firstMinute;
        minute.take(Receiver::Minute1History, payloads::minuteHistory(k, period, 30));
        minute.take(Receiver::Minute1Extra, strengthBlock(k, period));
        tick.take(Receiver::TickChart, payloads::tickList(k, 30));
    }
};

TEST_F(ChartPageTest, DayPageShowsTheRequestedStockAndTakesOnlyItsData)
{
    auto page = host->make<DayPage>();
    host->show(*page);
    EXPECT_EQ(page->key(), Page::Day);
    EXPECT_TRUE(page->isChartPage());
    EXPECT_TRUE(page->showsChartButtons());
    host->setStock(stock(3));
    page->stockRequested();
    page->take(Receiver::DayHistory, payloads::dailyHistory(key(4), 30));   // another stock's
    EXPECT_TRUE(page->chart().data().bars.empty());
    page->take(Receiver::DayHistory, payloads::dailyHistory(key(3), 30));
    EXPECT_EQ(page->chart().data().bars.size(), 30u);
    // Becoming active again drops the old bars until the fresh answer.
    page->activated();
    EXPECT_TRUE(page->chart().data().bars.empty());
}

TEST_F(ChartPageTest, DayPageWritesItsFileOnAStockChangeOnlyWhileSavingOnline)
{
    struct Case { const char* name; bool saveData; bool offline; bool written; };
    const Case cases[] = {
        {"saving off", false, false, false},
        {"saving on, offline viewing", true, true, false},
        {"saving on, online", true, false, true},
    };
    for (const Case& c : cases) {
        frame->saveData = c.saveData;
        frame->offline = c.offline;
        auto page = host->make<DayPage>();
        host->setStock(stock(3));
        page->stockRequested();
        page->take(Receiver::DayHistory, payloads::dailyHistory(key(3), 30));
        ASSERT_EQ(page->chart().data().bars.size(), 30u) << c.name;
        const QStringList before = filesIn(work.path());
        host->setStock(stock(9));
        page->stockRequested();
        const QStringList after = filesIn(work.path());
        EXPECT_EQ(after.size() > before.size(), c.written) << c.name << ": " << after.join(' ').toStdString();
        EXPECT_TRUE(page->chart().data().bars.empty()) << c.name;
        page.reset();
        QDir(work.path()).removeRecursively();
        QDir().mkpath(work.path());
    }
}

TEST_F(ChartPageTest, DayPageButtonsKeysAndWheelGoThroughTheWindow)
{
    auto page = host->make<DayPage>();
    host->show(*page);
    host->setStock(stock(3));
    page->stockRequested();
    page->take(Receiver::DayHistory, payloads::dailyHistory(key(3), 60));
    QTest::qWait(20);
    // The option buttons are the window's display-option commands.
    userinput::clickAt(page->button(QStringLiteral("SpeedButtonShowVol")));
    userinput::clickAt(page->button(QStringLiteral("SpeedButtonCombine_2")));
    ASSERT_EQ(host->options.size(), 2);
    EXPECT_EQ(host->options[0].name, QStringLiteral("SpeedButtonShowVol"));
    EXPECT_EQ(host->options[1].name, QStringLiteral("SpeedButtonCombine_2"));
    EXPECT_TRUE(host->options[1].on);
    // The options come back as the buttons' state and the switches of the sub-panes.
    host->settings.showStorageMark = true;
    host->settings.showEnergy = true;
    host->settings.showBarTrend = true;
    page->applyDisplayOptions();
    EXPECT_TRUE(page->button(QStringLiteral("SpeedButtonCombine_3"))->isChecked());
    EXPECT_FALSE(page->button(QStringLiteral("SpeedButtonCombine_2"))->isChecked());
    EXPECT_TRUE(page->button(QStringLiteral("SpeedButtonEnergyAvg"))->isVisibleTo(&host->widget));
    EXPECT_TRUE(page->chart().frame().showStorageMark);
    // The size stepper is the page control's Down (below 50) or Up.
    userinput::clickAt(page->button(QStringLiteral("UpDownKchartSizeDown")));
    QTest::qWait(5);
    userinput::clickAt(page->button(QStringLiteral("UpDownKchartSizeUp")));
    EXPECT_EQ(host->keys, (QList<int>{Qt::Key_Down, Qt::Key_Up}));
    // ',' and '.' zoom the chart; the number pad's do not, nor other keys.
    const int first = page->chart().first();
    EXPECT_EQ(page->pageKey(Qt::Key_Comma, {}, true), std::optional<bool>(true));
    EXPECT_GT(page->chart().first(), first);
    EXPECT_EQ(page->pageKey(Qt::Key_Period, {}, true), std::optional<bool>(true));
    EXPECT_EQ(page->chart().first(), first);
    EXPECT_EQ(page->pageKey(Qt::Key_Comma, {}, false), std::optional<bool>(true));
    EXPECT_EQ(page->chart().first(), first);
    EXPECT_FALSE(page->pageKey(Qt::Key_Comma, Qt::KeypadModifier, true).has_value());
    EXPECT_FALSE(page->pageKey(Qt::Key_A, {}, true).has_value());
    // The wheel over the tab row goes to the chart; elsewhere it is not the page's.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    EXPECT_FALSE(page->hostEvent(page->view(), false, &wheel));
    EXPECT_TRUE(page->hostEvent(&host->widget, true, &wheel));
    EXPECT_EQ(host->forwarded, 1);
    EXPECT_GT(page->chart().first(), first);
}

TEST_F(ChartPageTest, MinutePagesKeepTheirOwnCountsReceiversAndShortcutBars)
{
    auto first = host->make<MinutePage>(0);
    auto second = host->make<MinutePage>(1);
    EXPECT_EQ(first->key(), Page::Minute1);
    EXPECT_EQ(second->key(), Page::Minute2);
    EXPECT_EQ(first->receivers(), (std::vector<Receiver>{Receiver::Minute1History, Receiver::Minute1Update, Receiver::Minute1Extra}));
    EXPECT_EQ(second->receivers(), (std::vector<Receiver>{Receiver::Minute2History, Receiver::Minute2Update, Receiver::Minute2Extra}));
    EXPECT_EQ(first->caption(true), QString::fromUtf8("决策10-F3"));
    EXPECT_EQ(second->caption(false), QString::fromUtf8("決策20-F4"));

    host->show(*second);
    second->activated();
    auto* bar = second->shortcutBar()->findChild<QToolBar*>(QStringLiteral("ToolBarMinShortCut"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->findChild<QAction*>(QStringLiteral("MinuteShortcut20"))->isChecked());
    // A count from the bar: the settings, the captions, and the page change again.
    bar->findChild<QAction*>(QStringLiteral("MinuteShortcut30"))->trigger();
    EXPECT_EQ(host->settings.secondMinute, 30);
    EXPECT_EQ(host->settings.firstMinute, 10);
    EXPECT_EQ(host->captionChanges, 1);
    ASSERT_EQ(host->switches.size(), 1);
    EXPECT_EQ(host->switches[0].page, Page::Minute2);
    EXPECT_TRUE(host->switches[0].force);
    EXPECT_EQ(second->caption(true), QString::fromUtf8("决策30-F4"));
    // Counts outside 1..60 are not taken.
    for (int bad : {0, 61, -5})
        second->setMinutes(bad);
    EXPECT_EQ(host->settings.secondMinute, 30);
    EXPECT_EQ(host->switches.size(), 1);
    // The right button on the tab row or the chart: the menu of 60 counts.
    EXPECT_EQ(second->menu(), nullptr);
    QMouseEvent left(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_FALSE(second->hostEvent(second->view(), false, &left));
    QMouseEvent right(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_FALSE(second->hostEvent(first->view(), false, &right));
    EXPECT_TRUE(second->hostEvent(&host->widget, true, &right));
    ASSERT_NE(second->menu(), nullptr);
    second->menu()->close();
    QAction* m45 = second->menu()->findChild<QAction*>(QStringLiteral("Minute45"));
    ASSERT_NE(m45, nullptr);
    m45->trigger();
    EXPECT_EQ(host->settings.secondMinute, 45);

    // The chart takes the page's count for the stock.
    host->setStock(stock(2));
    second->stockRequested();
    EXPECT_EQ(second->chart().period(), 45);
    second->take(Receiver::Minute2History, payloads::minuteHistory(key(2), 45, 30));
    EXPECT_EQ(second->chart().data().count(), 30);
}

TEST_F(ChartPageTest, OfflineTheMinuteAndTickPagesShowTheFilesWrittenOnline)
{
    // Online with data saving: the minute file after the strength block, the tick file
    // with every list.
    frame->saveData = true;
    host->setStock(stock(3));
    const QByteArray k = key(3);
    {
        auto minute = host->make<MinutePage>(0);
        auto tick = host->make<TickPage>();
        takeMinuteAndTicks(*minute, *tick, k);
    }
    EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("TICK/") + QString::fromLatin1(k))));
    frame->saveData = false;
    frame->offline = true;
    auto minute = host->make<MinutePage>(0);
    auto tick = host->make<TickPage>();
    host->show(*minute);
    minute->refresh();
    EXPECT_EQ(minute->chart().data().count(), 30);
    host->show(*tick);
    tick->refresh();
    QTest::qWait(30);
    EXPECT_EQ(tick->chart().series().slotCount(), 241);
    EXPECT_TRUE(tick->chart().scaleOf().valid);
}

TEST_F(ChartPageTest, SavingSwitchedOffDuringASessionStopsThePagesFilesAtOnce)
{
    // The minute page writes its file with the strength block, the tick page with every
    // list. Switched off while they show a stock, the next messages write nothing.
    frame->saveData = true;
    host->setStock(stock(3));
    const QByteArray k = key(3);
    auto minute = host->make<MinutePage>(0);
    auto tick = host->make<TickPage>();
    const int period = host->settings.firstMinute;
    const QByteArray strength = strengthBlock(k, period);
    takeMinuteAndTicks(*minute, *tick, k);
    ASSERT_EQ(filesIn(work.path()).size(), 2) << filesIn(work.path()).join(' ').toStdString();
    QDir(work.path()).removeRecursively();
    QDir().mkpath(work.path());

    frame->saveData = false;
    minute->dataSavingChanged();
    tick->dataSavingChanged();
    minute->take(Receiver::Minute1History, payloads::minuteHistory(k, period, 31));
    minute->take(Receiver::Minute1Extra, strength);
    tick->take(Receiver::TickChart, payloads::tickList(k, 31));
    minute->saveFiles();
    tick->saveFiles();
    EXPECT_TRUE(filesIn(work.path()).isEmpty()) << filesIn(work.path()).join(' ').toStdString();
    // Switched on again: written again.
    frame->saveData = true;
    minute->dataSavingChanged();
    tick->dataSavingChanged();
    tick->take(Receiver::TickChart, payloads::tickList(k, 32));
    EXPECT_EQ(filesIn(work.path()).size(), 1);
}

// Resting the pointer on the marked bar of a minute chart shows the hint beside it for
// ten seconds; a plain bar or leaving the chart hides it; the settings' chart-hint switch
// turns it off and on again at once.
TEST_F(ChartPageTest, MinuteChartHintFollowsThePointerAndTheSettingsSwitch)
{
    auto page = host->make<MinutePage>(0);
    host->show(*page);
    host->setStock(stock(2));
    page->stockRequested();
    page->take(Receiver::Minute1History, payloads::minuteHistory(key(2), host->settings.firstMinute, 30));
    QTest::qWait(20);
    ChartView* view = page->view();
    auto* hint = view->findChild<ChartHint*>();
    ASSERT_NE(hint, nullptr);
    qint64 now = 0;
    hint->setClock([&now] { return now; });
    const C_K_CHART_MIN& chart = page->chart();
    ASSERT_EQ(chart.data().count(), 30);
    ASSERT_TRUE(chart.data().bars[4].tradeMarked);
    int plain = -1;
    for (int i = 6; i < 29 && plain < 0; ++i)
        if (!chart.data().bars[std::size_t(i)].tradeMarked && chart.data().bars[std::size_t(i)].mark != 'U' &&
            chart.data().bars[std::size_t(i)].mark != 'D')
            plain = i;
    ASSERT_GE(plain, 0);
    const auto at = [&](int i) {
        return QPoint(int(std::lround(chart.barSlots()[std::size_t(i - chart.first())].centre)), chart.frame().pricePaneTop + 2);
    };
    const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 50 && !done(); ++i)
            QTest::qWait(20);
        return done();
    };
    const auto showing = [&] { return hint->isShowing(); };
    const auto hidden = [&] { return !hint->isShowing(); };

    QTest::mouseMove(view, at(4));
    ASSERT_TRUE(waitFor(showing));
    const QString status = minuterules::tradeStatusText("B", minuterules::marginWording(chart.data().stock.entry),
                                                        readout::ReadoutMode::current());
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(hint->text().split(QLatin1Char('\n')).value(0), status);
    EXPECT_LE(hint->label()->width(), ChartHint::kMaxWidth);
    EXPECT_EQ(hint->label()->palette().color(QPalette::Window), QColor(255, 255, 128));
    EXPECT_GT(hint->label()->pos().x(), view->mapToGlobal(at(4)).x());
    if (const QString dir = qEnvironmentVariable("VQ_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        view->grab().save(QDir(dir).filePath(QStringLiteral("minute_page_hint_chart.png")));
        hint->label()->grab().save(QDir(dir).filePath(QStringLiteral("minute_page_hint.png")));
    }
    // Ten seconds later it goes, and stays away while the pointer rests there.
    now += ChartHint::kShowMs;
    EXPECT_TRUE(waitFor(hidden));
    QTest::qWait(250);
    EXPECT_FALSE(hint->isShowing());
    // A plain bar has nothing to explain; back on the mark the hint comes again.
    QTest::mouseMove(view, at(plain));
    QTest::qWait(250);
    EXPECT_FALSE(hint->isShowing());
    QTest::mouseMove(view, at(4));
    ASSERT_TRUE(waitFor(showing));
    // The settings' switch: off hides it at the next poll, on brings it back.
    ChartHint::setSwitchedOff(true);
    EXPECT_TRUE(waitFor(hidden));
    ChartHint::setSwitchedOff(false);
    EXPECT_TRUE(waitFor(showing));
    // Leaving the chart hides it and stops the polling.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view, &leave);
    EXPECT_FALSE(hint->isShowing());
    EXPECT_FALSE(hint->polling());
}

// The percent display of the quote tables (Space) reaches the tick page's read-out, also
// in a page made while it was on.
TEST_F(ChartPageTest, TickReadoutFollowsThePercentDisplay)
{
    auto tick = host->make<TickPage>();
    host->show(*tick);
    host->setStock(stock(3));
    tick->stockRequested();
    tick->take(Receiver::TickChart, payloads::tickList(key(3), 30));
    EXPECT_EQ(tick->chart().readoutPriceText(), QStringLiteral("10.20(+0.20)"));
    frame->quoteDisplay().setPercentDisplay(true);
    EXPECT_EQ(tick->chart().readoutPriceText(), QStringLiteral("10.20(+2.00%)"));
    auto later = host->make<TickPage>();
    EXPECT_TRUE(later->chart().percentDisplay());
    frame->quoteDisplay().setPercentDisplay(false);
    EXPECT_FALSE(tick->chart().percentDisplay());
    EXPECT_FALSE(later->chart().percentDisplay());
}

TEST_F(ChartPageTest, TheLightningPanelShowsBelowTheActiveChartPage)
{
    auto day = host->make<DayPage>();
    auto tick = host->make<TickPage>();
    QSplitter* daySplit = host->lightning.splitter(Page::Day);
    QSplitter* tickSplit = host->lightning.splitter(Page::Tick);
    ASSERT_NE(daySplit, nullptr);
    ASSERT_NE(tickSplit, nullptr);
    EXPECT_TRUE(day->widget()->isAncestorOf(daySplit));
    EXPECT_EQ(daySplit->widget(0), day->view());
    host->show(*tick);
    tick->refresh();
    EXPECT_EQ(host->lightning.panel()->parentWidget(), tickSplit);
    host->show(*day);
    day->refresh();
    EXPECT_EQ(host->lightning.panel()->parentWidget(), daySplit);
}

}  // namespace
