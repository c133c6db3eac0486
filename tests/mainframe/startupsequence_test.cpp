// The start-up sequence without the frame: what it tells the frame and in which order
// (the confirmed login before the account checks, then the started session), the
// reopen question, the multi-monitor switch it enables, and a repeated request while
// the login dialog is up.

#include "mainframe_fixtures.h"

#include "mainframe/PasswordDlg.h"
#include "mainframe/StartupSequence.h"
#include "mainframe/WindowArrangement.h"

#include <QAction>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>

using fixtures::FakeKeyring;
using fixtures::FakeLink;

namespace {

// Stands a bare QWidget with an MDI area and a WindowArrangement in for the main frame. `told`
// records the sequence's signals as text in arrival order, and `closing` is handed to both the
// arrangement and the sequence.
class StartupSequenceTest : public fixtures::SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_TRUE(work.isValid());
        setAppValue("AgreementAccepted", "1");
        link = std::make_unique<FakeLink>(work.path());
        frame = std::make_unique<QWidget>();
        area = new QMdiArea(frame.get());
        // Parented to the frame, so it is destroyed when the frame is reset.
        windows = new WindowArrangement(frame.get(), area, closing);
        multiMonitor = std::make_unique<QAction>();
        frame->show();
    }
    void TearDown() override
    {
        // Set before the frame and its children go away.
        closing = true;
        frame.reset();
        multiMonitor.reset();
        link.reset();
        SettingsTest::TearDown();
    }
    // The sequence is parented to the frame. The two lambdas turn each signal into a line in
    // `told`, so a test can compare both content and order.
    void create(const StartupSequence::Options& options = {}, int reopenCount = 1)
    {
        startup = new StartupSequence(frame.get(), *link, &keyring, *windows, options, reopenCount, closing);
        startup->setMultiMonitorAction(multiMonitor.get());
        QObject::connect(startup, &StartupSequence::loginConfirmed, [this](bool saveData) {
            told << QStringLiteral("login save=%1").arg(saveData);
        });
        QObject::connect(startup, &StartupSequence::sessionStarted, [this](bool offline) {
            told << QStringLiteral("session offline=%1").arg(offline);
        });
    }
    bool loginShown() { return QTest::qWaitFor([&] { return startup->passwordDlg()->isVisible(); }, 3000); }

    QTemporaryDir work;
    FakeKeyring keyring;
    std::unique_ptr<FakeLink> link;
    std::unique_ptr<QWidget> frame;
    QMdiArea* area = nullptr;
    WindowArrangement* windows = nullptr;
    StartupSequence* startup = nullptr;
    std::unique_ptr<QAction> multiMonitor;
    QStringList told;
    bool closing = false;
};

TEST_F(StartupSequenceTest, TellsOfTheLoginBeforeTheChecksAndThenOfTheSession)
{
    // SaveInfo = 1 shows up as `save=1` in every confirmed login.
    setAppValue("SaveInfo", "1");
    setAppValue("UseMultiMonitor", "1");
    multiMonitor->setCheckable(true);
    create();
    startup->begin();
    // begin() reports nothing before the user confirms a login.
    EXPECT_TRUE(told.isEmpty());
    ASSERT_TRUE(loginShown());
    EXPECT_TRUE(startup->running());
    // One screen: the switch is disabled; the stored mode is read and shown.
    EXPECT_FALSE(multiMonitor->isEnabled());
    EXPECT_TRUE(windows->multiMonitor());
    EXPECT_TRUE(multiMonitor->isChecked());

    // A refused account: the login was confirmed, no session started; the dialog again.
    startup->passwordDlg()->confirmAutomatically(QStringLiteral("a.b"), QStringLiteral("pw"), false);
    QMessageBox* error = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (error = frame->findChild<QMessageBox*>("AccountError")) != nullptr; }, 3000));
    // The refused account still produced one login confirmation but no session.
    EXPECT_EQ(told, QStringList{"login save=1"});
    error->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(loginShown());

    startup->passwordDlg()->confirmAutomatically(QStringLiteral("demo"), QStringLiteral("pw"), false);
    // The second confirmation adds another login and then a single online session. `connects`
    // stays at 1 because only the accepted account connected.
    EXPECT_EQ(told, (QStringList{"login save=1", "login save=1", "session offline=0"}));
    EXPECT_EQ(link->connects, 1);
    EXPECT_TRUE(link->saveData);
    EXPECT_FALSE(startup->running());
}

TEST_F(StartupSequenceTest, ARequestWhileTheDialogIsUpOnlyClosesTheConnection)
{
    create();
    startup->run();
    ASSERT_TRUE(loginShown());
    // Marking the link active makes the second run() close it once, without touching the dialog or
    // signalling the frame.
    link->active = true;
    startup->run();
    EXPECT_EQ(link->closes, 1);
    EXPECT_TRUE(startup->passwordDlg()->isVisible());
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(StartupSequenceTest, ReopenQuestionDecidesTheWindowCount)
{
    // With three windows to reopen: answering No keeps 1, Yes keeps 3, and an automatic login asks
    // no question and keeps all 3.
    struct Case { bool autoLogin; QMessageBox::StandardButton answer; int windows; };
    for (const Case& c : {Case{false, QMessageBox::No, 1}, Case{false, QMessageBox::Yes, 3}, Case{true, QMessageBox::NoButton, 3}}) {
        SCOPED_TRACE(c.windows);
        StartupSequence::Options o;
        o.autoLogin = c.autoLogin;
        o.loginName = QStringLiteral("demo");
        o.loginPassword = QStringLiteral("pw");
        create(o, 3);
        startup->begin();
        QMessageBox* question = frame->findChild<QMessageBox*>("ReopenQuestion");
        if (c.autoLogin) {
            EXPECT_EQ(question, nullptr);
        } else {
            ASSERT_NE(question, nullptr);
            // The question comes first, and the login dialog stays hidden until it is answered.
            EXPECT_TRUE(startup->running());   // the login waits for the answer
            QTest::qWait(10);
            EXPECT_FALSE(startup->passwordDlg()->isVisible());
            question->button(c.answer)->click();
        }
        EXPECT_EQ(startup->windowsToReopen(), c.windows);
        if (c.autoLogin) {
            // Confirmed by itself: no question is in the way.
            ASSERT_TRUE(QTest::qWaitFor([&] { return told.contains("session offline=0"); }, 3000));
        } else {
            ASSERT_TRUE(loginShown());
            // The dialog is hidden before the sequence is deleted, so each case starts with a new
            // sequence from create().
            startup->passwordDlg()->hide();
        }
        delete startup;
        QTest::qWait(10);
    }
}

}  // namespace
