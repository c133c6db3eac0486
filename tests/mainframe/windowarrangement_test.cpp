// Where the function windows go, without the frame: the tags and the foremost window,
// tiling one above the other and side by side (every window restored first, the
// remainder of a division kept inside the area), cascading, and the multi-monitor
// switch.

#include "mainframe_fixtures.h"

#include "mainframe/WindowArrangement.h"

#include "funcwin/ui/ClientAP.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

using fixtures::FakeLink;

namespace {

class WindowArrangementTest : public fixtures::SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_TRUE(work.isValid());
        link = std::make_unique<FakeLink>(work.path());
        frame = std::make_unique<QWidget>();
        area = new QMdiArea(frame.get());
        (new QVBoxLayout(frame.get()))->addWidget(area);
        frame->resize(901, 603);   // an area that four do not divide evenly
        frame->show();
        windows = new WindowArrangement(frame.get(), area, closing);
    }
    void TearDown() override
    {
        closing = true;
        area->closeAllSubWindows();
        frame.reset();
        link.reset();
        SettingsTest::TearDown();
    }
    TFormClient* open(int tag)
    {
        auto* w = new TFormClient(*link, tag);
        windows->place(w, tag);
        return w;
    }
    QList<QRect> geometries() const
    {
        QList<QRect> out;
        for (QMdiSubWindow* s : area->subWindowList())
            out << s->geometry();
        return out;
    }

    QTemporaryDir work;
    std::unique_ptr<FakeLink> link;
    std::unique_ptr<QWidget> frame;
    QMdiArea* area = nullptr;
    WindowArrangement* windows = nullptr;
    bool closing = false;
};

TEST_F(WindowArrangementTest, TagsAndTheForemostWindow)
{
    EXPECT_EQ(windows->foremostWindow(), nullptr);
    EXPECT_EQ(windows->count(), 0);
    TFormClient* a = open(3);
    TFormClient* b = open(0);
    EXPECT_EQ(windows->openTags(), (QList<int>{0, 3}));
    EXPECT_EQ(windows->count(), 2);
    EXPECT_EQ(windows->functionWindows(), (QList<TFormClient*>{a, b}));
    EXPECT_TRUE(windows->extraWindows().isEmpty());
    area->setActiveSubWindow(area->subWindowList().first());
    EXPECT_EQ(windows->foremostWindow(), a);
    // The caption is the window's own (tag + 1).
    EXPECT_EQ(area->subWindowList().first()->windowTitle(), "4");

    // Every window gets the call, after the current event.
    QList<int> called;
    windows->forEachWindowLater([&called](TFormClient* w) { called << w->tag(); });
    EXPECT_TRUE(called.isEmpty());
    QTest::qWait(10);
    std::sort(called.begin(), called.end());
    EXPECT_EQ(called, (QList<int>{0, 3}));

    area->subWindowList().first()->close();
    QTest::qWait(10);
    EXPECT_EQ(windows->openTags(), QList<int>{0});
}

TEST_F(WindowArrangementTest, TilingRestoresEveryWindowAndSharesTheArea)
{
    for (int tag = 0; tag < 4; ++tag)
        open(tag);
    const QRect r = area->viewport()->rect();
    const int w = r.width();
    const int h = r.height();

    // A maximised and a minimised window are restored first and take part: each
    // window starts where the one before ends, the last one reaching the edge.
    struct Case { Qt::Orientation orientation; int maximised; int minimised; };
    for (const Case& c : {Case{Qt::Vertical, 1, 3}, Case{Qt::Horizontal, 2, 0}}) {
        SCOPED_TRACE(c.orientation == Qt::Vertical ? "one above the other" : "side by side");
        area->subWindowList()[c.maximised]->showMaximized();
        area->subWindowList()[c.minimised]->showMinimized();
        windows->tile(c.orientation);
        int edge = 0;
        for (QMdiSubWindow* s : area->subWindowList()) {
            EXPECT_FALSE(s->isMaximized() || s->isMinimized());
            const QRect g = s->geometry();
            if (c.orientation == Qt::Vertical) {
                EXPECT_EQ(QRect(g.left(), g.top(), g.width(), 0), QRect(0, edge, w, 0));
                edge = g.top() + g.height();
            } else {
                EXPECT_EQ(QRect(g.left(), g.top(), 0, g.height()), QRect(edge, 0, 0, h));
                edge = g.left() + g.width();
            }
        }
        EXPECT_EQ(edge, c.orientation == Qt::Vertical ? h : w);
    }

    // Cascading restores a maximised window; the standard command maximises the current one.
    area->setActiveSubWindow(area->subWindowList()[2]);
    windows->maximizeCurrent();
    EXPECT_TRUE(area->subWindowList()[2]->isMaximized());
    windows->cascade();
    EXPECT_FALSE(area->subWindowList()[2]->isMaximized());
    EXPECT_LT(area->subWindowList()[0]->y(), area->subWindowList()[1]->y());
}

TEST_F(WindowArrangementTest, TilingWithNothingOpenChangesNothing)
{
    windows->tile(Qt::Vertical);
    windows->cascade();
    windows->focusLast();
    EXPECT_TRUE(area->subWindowList().isEmpty());
}

TEST_F(WindowArrangementTest, MultiMonitorSwitchIsStoredAndItsModeReadBack)
{
    EXPECT_FALSE(windows->multiMonitor());
    windows->switchMultiMonitor(true);
    EXPECT_TRUE(windows->multiMonitor());
    EXPECT_EQ(appValue("UseMultiMonitor"), "1");
    // With one screen every window stays in the frame.
    for (int tag = 0; tag < 3; ++tag)
        open(tag);
    EXPECT_EQ(windows->functionWindows().size(), 3);
    EXPECT_TRUE(windows->extraWindows().isEmpty());
    windows->switchMultiMonitor(false);
    EXPECT_EQ(appValue("UseMultiMonitor"), "0");
    EXPECT_EQ(windows->functionWindows().size(), 3);
    // The start-up sequence sets the mode without storing it.
    windows->setMultiMonitorMode(true);
    EXPECT_TRUE(windows->multiMonitor());
    EXPECT_EQ(appValue("UseMultiMonitor"), "0");
}

}  // namespace
