// Coalesced rewrites of a data file, on a clock the test moves: the first change after a
// quiet spell is written at once, a burst of changes once more when the interval is up,
// a flush writes what waits (and nothing when nothing waits), and the file written is
// always the owner's newest data.

#include "market/DeferredWrite.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <string>
#include <vector>

namespace {

struct Interval {
    explicit Interval(int ms) { DeferredWrite::setInterval(ms); }
    ~Interval() { DeferredWrite::setInterval(DeferredWrite::kDefaultIntervalMs); }
};

// Steps: "c" a change (the data's version goes up), "p" the timer's poll, "f" a flush,
// "d" a discard, "r" a restart, "+N" the clock moves N ms. Expected: the data versions written, in order.
struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::vector<int> written;
    bool pendingAfter;
};

TEST(DeferredWrite, CoalescesOnTheClock)
{
    const Interval interval(3000);
    const Case cases[] = {
        {"first change written at once", {"c"}, {1}, false},
        {"a burst: the first at once, the rest once when due", {"c", "+10", "c", "c", "c", "+2000", "p", "+1000", "p"}, {1, 4}, false},
        {"the poll before time writes nothing", {"c", "c", "+2999", "p"}, {1}, true},
        {"a change after a quiet spell is written at once", {"c", "+5000", "c"}, {1, 2}, false},
        {"a change due by the clock is written by the change itself", {"c", "c", "+3000", "c"}, {1, 3}, false},
        {"flush writes what waits, at once", {"c", "c", "c", "f"}, {1, 3}, false},
        {"flush with nothing waiting writes nothing", {"c", "f", "+100", "f"}, {1}, false},
        {"after a flush the next change waits its interval", {"c", "c", "f", "c", "+2999", "p", "+1", "p"}, {1, 2, 3}, false},
        {"discard forgets the waiting change", {"c", "c", "d", "+4000", "p", "f"}, {1}, false},
        {"after a restart the next change is written at once", {"c", "c", "r", "c"}, {1, 3}, false},
        {"poll with nothing waiting writes nothing", {"p", "+5000", "p"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 clock = 100000;
        int version = 0;
        std::vector<int> written;
        DeferredWrite w([&] {
            written.push_back(version);
            return true;
        }, [&] { return clock; });
        for (const std::string& s : c.steps) {
            if (s == "c") {
                ++version;
                w.changed();
            } else if (s == "p") {
                w.poll();
            } else if (s == "f") {
                w.flush();
            } else if (s == "d") {
                w.discard();
            } else if (s == "r") {
                w.restart();
            } else {
                clock += std::stoi(s.substr(1));
            }
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(w.pending(), c.pendingAfter);
        EXPECT_EQ(w.writes(), int(written.size()));
    }
}

TEST(DeferredWrite, IntervalZeroWritesEveryChangeAndTheDestructorWritesNothing)
{
    int writes = 0;
    {
        const Interval interval(0);
        qint64 clock = 0;
        DeferredWrite w([&] { return ++writes > 0; }, [&] { return clock; });
        for (int i = 0; i < 5; ++i)
            w.changed();
        EXPECT_EQ(writes, 5);
        DeferredWrite::setInterval(3000);
        clock += 5000;
        w.changed();
        w.changed();   // waits ...
        EXPECT_TRUE(w.pending());
    }
    EXPECT_EQ(writes, 6);   // ... and the owner did not flush
}

// On the real clock, the timer writes the waiting change once it falls due.
TEST(DeferredWrite, TheTimerWritesWhenDue)
{
    int argc = 1;
    char name[] = "deferredwrite_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const Interval interval(40);
    int writes = 0;
    DeferredWrite w([&] { return ++writes > 0; });
    w.changed();
    w.changed();
    w.changed();
    EXPECT_EQ(writes, 1);
    QElapsedTimer t;
    t.start();
    while (writes < 2 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(writes, 2);
    EXPECT_GE(t.elapsed(), 20);
    EXPECT_FALSE(w.pending());
}

}  // namespace
