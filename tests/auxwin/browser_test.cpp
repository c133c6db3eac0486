// The browser windows: which address loads and when, the corner placement, the
// notice pop-up's fade, stay and slide.

#include "auxwin/BrowserRules.h"
#include "auxwin/ui/AP_Browser.h"
#include "auxwin/ui/WebPane.h"

#include "widget_application.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(BrowserAddress, LoadsOncePerShowingAndAgainAfterClosing)
{
    BrowserAddress a;
    a.setUserName("a b");
    a.set("http://127.0.0.1/chat", true);
    EXPECT_EQ(a.takePending(), "http://127.0.0.1/chat?Name=a%20b");
    EXPECT_EQ(a.takePending(), "");                 // shown again: no reload
    a.set("http://127.0.0.1/chat", true);           // the same address again: no reload
    EXPECT_EQ(a.takePending(), "");
    a.closed();                                     // closed: the next showing reloads
    EXPECT_EQ(a.takePending(), "http://127.0.0.1/chat?Name=a%20b");
    a.set("http://h/x?y=1", true);
    EXPECT_EQ(a.takePending(), "http://h/x?y=1&Name=a%20b");
    a.set("http://h/", false);                      // shorter than 10: never loaded
    EXPECT_EQ(a.takePending(), "");
    // A login under another account: the same server address carries the new name.
    a.set("http://127.0.0.1/chat", true);
    EXPECT_EQ(a.takePending(), "http://127.0.0.1/chat?Name=a%20b");
    a.setUserName("trader2");
    a.set("http://127.0.0.1/chat", true);
    EXPECT_EQ(a.takePending(), "http://127.0.0.1/chat?Name=trader2");
}

TEST(BrowserPlacement, CornersOfTheReference)
{
    const QRect ref(100, 50, 800, 600);   // client area; frame 820 wide: margin 10
    const QSize s(200, 100);
    struct Case {
        Corner corner;
        QPoint at;
    };
    const Case cases[] = {
        {Corner::TopLeft, {110, 60}},
        {Corner::BottomLeft, {110, 650 - 100 - 10 - 40}},
        {Corner::TopRight, {900 - 200 - 10, 60}},
        {Corner::BottomRight, {900 - 200 - 10, 650 - 100 - 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cornerPosition(c.corner, ref, 820, s), c.at) << int(c.corner);
}

TEST(NoticeFade, FadesInStaysThenSlidesAwayAndCloses)
{
    NoticeFade f{0, 500, 300, false};
    for (int t = 0; t < 1000; t += NoticeFade::kTickMs)
        f.step(t, 1000);
    EXPECT_EQ(f.opacity, 255);   // 100 ticks x 3, capped
    EXPECT_EQ(f.top, 500);
    int ticks = 0;
    while (!f.closed && ticks < 1000) {
        f.step(1000 + ++ticks * 10, 1000);
        EXPECT_LE(f.opacity, 255);
    }
    EXPECT_TRUE(f.closed);
    EXPECT_EQ(ticks, 16);        // 255 - 16 x 15 = 15: the opacity ends it first
    EXPECT_EQ(f.top, 500 + 16 * 5);
}

TEST(BrowserWindow, NoticeShowsAtItsCornerAndTheEngineMessageInsteadOfAPage)
{
    ensureWidgetApplication("auxwin_test");
    qputenv("VQ_NO_WEB_ENGINE", "1");
    QWidget frame;
    frame.resize(1000, 700);
    frame.show();
    TCommonBrowser notice(TCommonBrowser::noticeStyle(), &frame);
    notice.setReferenceRect(QRect(0, 0, 1000, 700));
    notice.setDisplayTime(50);
    notice.setAddress("http://127.0.0.1:9/notice");
    notice.showBrowser();
    EXPECT_TRUE(notice.isVisible());
    EXPECT_EQ(notice.pos(), cornerPosition(Corner::BottomRight, QRect(0, 0, 1000, 700), frame.frameGeometry().width(),
                                           notice.size()));
    EXPECT_FALSE(notice.pane()->unavailableMessage().isEmpty());
    if (!qEnvironmentVariableIsEmpty("VQ_SHOT_DIR"))
        notice.grab().save(QDir(qEnvironmentVariable("VQ_SHOT_DIR")).filePath(QStringLiteral("notice.png")));
    // After its display time it slides away and closes by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice.isVisible(); }, 5000));
    EXPECT_TRUE(notice.address().pending());   // the next showing loads again

    TCommonBrowser chat(TCommonBrowser::chatStyle(), &frame);
    chat.setUserName("demo");
    chat.setAddress("http://127.0.0.1:9/chat");
    chat.showBrowser();
    EXPECT_GE(chat.width(), 460);
    EXPECT_GE(chat.height(), 350);
    EXPECT_FALSE(chat.findChild<QWidget*>(QStringLiteral("BrowserCloseButton"))->isVisible());
    chat.close();
}

}  // namespace
