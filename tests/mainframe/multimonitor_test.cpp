// Two monitors (the offscreen platform configured with two screens): the question asked
// once, and the third function window opening maximised on the second monitor.

#include "mainframe_fixtures.h"

#include "funcwin/ui/ClientAP.h"
#include "mainframe/MainAP.h"
#include "mainframe/PasswordDlg.h"
#include "mainframe/PopupMessages.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QScreen>

using fixtures::FakeKeyring;
using fixtures::FakeLink;

namespace {

// Fixture that starts the main frame on an offscreen platform with two configured screens, with
// the agreement already marked accepted, and gives each test a way to log in through the password
// dialog.
class MultiMonitorTest : public fixtures::SettingsTest {
protected:
    // Runs once for the suite and must run before the application object exists, because the
    // platform plugin and its screen layout are read when the application is created; the screens
    // are "left" at x 0 and "right" at x 1280, side by side.
    static void SetUpTestSuite()
    {
        // Static so the directory and the JSON file in it outlive this function and are still
        // there whenever the platform reads them.
        static QTemporaryDir configDir;
        const QString config = configDir.filePath(QStringLiteral("screens.json"));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"screens":[{"name":"left","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96},)"
                R"({"name":"right","x":1280,"y":0,"width":1024,"height":768,"logicalDpi":96}]})");
        f.close();
        // The configfile option points the offscreen plugin at the JSON just written.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
        fixtures::ensureApplication();
    }

    void SetUp() override
    {
        SettingsTest::SetUp();
        // Guards the premise of every test here: if the application had been created with one
        // screen, nothing below would mean anything.
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        setAppValue("AgreementAccepted", "1");
        link = std::make_unique<FakeLink>(work.path());
    }
    // Closes the frame, then destroys it before the link, because the frame was handed the raw
    // link pointer.
    void TearDown() override
    {
        if (frame)
            frame->close();
        frame.reset();
        link.reset();
        SettingsTest::TearDown();
    }

    void startFrame()
    {
        // The frame keeps raw pointers to the link and the keyring, so both must outlive it, which
        // TearDown's order keeps.
        frame = std::make_unique<TFormMainAP>(link.get(), &keyring, TFormMainAP::Options{});
        // Puts the frame on the first screen, leaving the second one free for extra windows.
        frame->move(QGuiApplication::screens().first()->geometry().topLeft());
        frame->showAndStart();
    }

    void loginAndLoadDirectory()
    {
        // Waits up to 3000 ms for the login dialog, then accepts it with fixed credentials and no
        // offline choice.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->passwordDlg()->isVisible(); }, 3000));
        frame->passwordDlg()->confirmAutomatically("demo", "pw", false);
        // Feeds a message through the link's parser as if it came from the server; once it is
        // handled the frame has its first function window.
        ASSERT_TRUE(link->parser().dispatchDecompressed(237, "1,1,0,1,0,0,2,600000,A\x01"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->functionWindows().size() == 1; }, 3000));
    }

    QTemporaryDir work;
    FakeKeyring keyring;
    std::unique_ptr<FakeLink> link;
    std::unique_ptr<TFormMainAP> frame;
};

TEST_F(MultiMonitorTest, QuestionOnceThenTheThirdWindowGoesToTheSecondMonitor)
{
    startFrame();
    PopupMessageWindow* q = frame->questionWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return q->isVisible(); }, 3000));
    EXPECT_TRUE(q->inQuestionMode());
    EXPECT_TRUE(q->shownText().startsWith(QString::fromUtf8("目前发现有 2 个显屏可供使用\n请以下列步骤操作:")));
    EXPECT_EQ(q->okButton()->text(), QString::fromUtf8("运行"));
    EXPECT_FALSE(frame->passwordDlg()->isVisible());  // the login waits
    q->doNotAskBox()->setChecked(true);
    q->okButton()->click();
    EXPECT_EQ(appValue("UseMultiMonitor"), "1");
    EXPECT_EQ(appValue("UnShowMultiMonitorQuestion"), "1");
    EXPECT_TRUE(frame->multiMonitorMode());
    loginAndLoadDirectory();
    EXPECT_TRUE(frame->multiMonitorAction()->isEnabled());
    EXPECT_TRUE(frame->multiMonitorAction()->isChecked());

    frame->newFunctionWindow();                   // two in the frame
    EXPECT_TRUE(frame->extraWindows().isEmpty());
    // Tags 0 and 1 are in the frame, so this window takes tag 2 and goes to the right screen as a
    // maximised top-level window.
    frame->newFunctionWindow();                   // the third: on the other monitor
    ASSERT_EQ(frame->extraWindows().size(), 1);
    TFormClient* extra = frame->extraWindows().first();
    EXPECT_EQ(extra->tag(), 2);
    EXPECT_TRUE(extra->isWindow());
    EXPECT_EQ(extra->screen()->name(), "right");
    EXPECT_TRUE(extra->isMaximized());
    frame->newFunctionWindow();                   // no free monitor: in the frame
    // The frame now holds tags 0, 1 and 3; the extra window is not counted among the frame's
    // function windows.
    EXPECT_EQ(frame->functionWindows().size(), 3);
    EXPECT_EQ(frame->openTags(), (QList<int>{0, 1, 2, 3}));
    // Tag 4 in the frame, five windows open in all.
    frame->newFunctionWindow();
    frame->newFunctionWindow();                   // three + two would be six: refused
    EXPECT_EQ(frame->openTags(), (QList<int>{0, 1, 2, 3, 4}));

    // Closing the extra window frees its tag (message 1128).
    extra->close();
    // Lets the close be handled before the lists and tags are checked.
    QTest::qWait(20);
    EXPECT_TRUE(frame->extraWindows().isEmpty());
    EXPECT_EQ(frame->openTags(), (QList<int>{0, 1, 3, 4}));
    // A window on another monitor keeps no bounds.
    EXPECT_TRUE(value(QString::fromLatin1(kAppKey) + QStringLiteral("\\W2"), QStringLiteral("Width")).isNull());
    EXPECT_EQ(value(QString::fromLatin1(kAppKey) + QStringLiteral("\\W2"), QStringLiteral("ActiveFuncKey")), "5");

    // Switching the mode off closes the extra windows.
    frame->newFunctionWindow();
    ASSERT_EQ(frame->extraWindows().size(), 1);
    // Triggering the checked action turns the mode off.
    frame->multiMonitorAction()->trigger();
    QTest::qWait(20);
    EXPECT_TRUE(frame->extraWindows().isEmpty());
    EXPECT_EQ(appValue("UseMultiMonitor"), "0");

    // Asked once: the next run goes straight to the login.
    frame->close();
    frame.reset();
    setAppValue("ActiveWindows", "1");  // no reopen question in the way
    startFrame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->passwordDlg()->isVisible(); }, 3000));
    // The stored do-not-ask flag keeps the question hidden on this run.
    EXPECT_FALSE(frame->questionWindow()->isVisible());
}

TEST_F(MultiMonitorTest, DecliningKeepsTheWindowsInTheFrame)
{
    startFrame();
    PopupMessageWindow* q = frame->questionWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return q->isVisible(); }, 3000));
    // Cancel stores the mode as off and leaves the do-not-ask flag unwritten, so the question
    // would come again.
    q->cancelButton()->click();
    EXPECT_EQ(appValue("UseMultiMonitor"), "0");
    EXPECT_TRUE(appValue("UnShowMultiMonitorQuestion").isNull());
    loginAndLoadDirectory();
    for (int i = 0; i < 4; ++i)
        frame->newFunctionWindow();
    // The first window plus four more, all in the frame, none on the second monitor.
    EXPECT_EQ(frame->functionWindows().size(), 5);
    EXPECT_TRUE(frame->extraWindows().isEmpty());
}

}  // namespace
