// The animation ticker: idle until it knows the page, the page's step per tick (the day
// and minute pages share the chart step), the name list at least every 500 ms, and the
// pause after a tick.

#include "funcwin/CircleShow.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(CircleShow, TicksRunTheActivePagesStep)
{
    qint64 now = 1000;
    QStringList calls;
    C_CIRCLE_SHOW ticker;
    ticker.setClock([&] { return now; });
    C_CIRCLE_SHOW::Steps steps;
    steps.dayStep = [&] { calls << "day"; };
    steps.tickStep = [&] { calls << "tick"; now += 30; };   // a tick that takes 30 ms
    steps.nameListRepaint = [&] { calls << "names"; };
    ticker.setSteps(steps);

    // Nothing until the page is known.
    EXPECT_EQ(ticker.runTick(), C_CIRCLE_SHOW::kMinPauseMs);
    EXPECT_TRUE(calls.isEmpty());

    ticker.setActivePage(funcwin::Page::Day);
    ticker.runTick();
    EXPECT_EQ(calls, (QStringList{"day", "names"}));
    calls.clear();
    now += 499;
    ticker.runTick();
    EXPECT_EQ(calls, QStringList{"day"});   // the name list waits for 500 ms
    calls.clear();
    now += 1;
    ticker.runTick();
    EXPECT_EQ(calls, (QStringList{"day", "names"}));

    // The next tick follows after as long as the tick took.
    calls.clear();
    ticker.setActivePage(funcwin::Page::Tick);
    EXPECT_EQ(ticker.runTick(), 30);
    ticker.setActivePage(funcwin::Page::Day);
    ticker.runTick();
    // The minute pages run the same chart step (their cursor price line).
    ticker.setActivePage(funcwin::Page::Minute1);
    ticker.runTick();
    ticker.setActivePage(funcwin::Page::Minute2);
    ticker.runTick();
    ticker.setActivePage(funcwin::Page::Message);
    ticker.runTick();
    EXPECT_EQ(calls, (QStringList{"tick", "day", "day", "day"}));

    // A page without an animation sleeps until the name list is due.
    calls.clear();
    now += 600;
    EXPECT_EQ(ticker.runTick(), C_CIRCLE_SHOW::kNameListMs);
    EXPECT_EQ(calls, QStringList{"names"});
    now += 200;
    EXPECT_EQ(ticker.runTick(), C_CIRCLE_SHOW::kNameListMs - 200);
}

TEST(CircleShow, PauseIsClampedAndTerminateStopsForGood)
{
    EXPECT_EQ(C_CIRCLE_SHOW::pauseAfter(0), 10);
    EXPECT_EQ(C_CIRCLE_SHOW::pauseAfter(250), 250);
    EXPECT_EQ(C_CIRCLE_SHOW::pauseAfter(5000), 1000);

    static int argc = 1;
    static char name[] = "circleshow_test";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    int ticks = 0;
    C_CIRCLE_SHOW ticker;
    C_CIRCLE_SHOW::Steps steps;
    steps.dayStep = [&] { ++ticks; };
    ticker.setSteps(steps);
    ticker.setActivePage(funcwin::Page::Day);
    ticker.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 3000));
    ticker.suspend();
    const int suspendedAt = ticks;
    QTest::qWait(60);
    EXPECT_EQ(ticks, suspendedAt);
    ticker.resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > suspendedAt; }, 3000));
    ticker.terminate();
    ticker.resume();
    ticker.start();
    const int stoppedAt = ticks;
    QTest::qWait(60);
    EXPECT_EQ(ticks, stoppedAt);
    EXPECT_FALSE(ticker.isRunning());
}

}  // namespace
