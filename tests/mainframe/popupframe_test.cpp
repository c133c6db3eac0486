// The pop-up window and the settings dialog in the main frame: the pop-up shows a
// message, the server's page of the day and memo lines without taking the keyboard
// from the function window; a data folder chosen in the settings takes effect at once
// for the link's files and the open windows' files.

#include "mainframe_fixtures.h"

#include "funcwin/ui/ClientAP.h"
#include "mainframe/MainAP.h"
#include "mainframe/PasswordDlg.h"
#include "mainframe/PopupMessages.h"
#include "userstocks/ui/UserSetup.h"

#include "foundation/Protocol.h"
#include "link/LinkProtocol.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

using fixtures::FakeKeyring;
using fixtures::FakeLink;

namespace {

class PopupFrameTest : public fixtures::SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_TRUE(work.isValid());
        setAppValue("AgreementAccepted", "1");
        link = std::make_unique<FakeLink>(work.filePath(QStringLiteral("first")));
        frame = std::make_unique<TFormMainAP>(link.get(), &keyring, TFormMainAP::Options{});
        frame->showAndStart();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->passwordDlg()->isVisible(); }, 3000));
        frame->passwordDlg()->confirmAutomatically("demo", "pw", false);
        ASSERT_TRUE(link->parser().dispatchDecompressed(237, "3,1,0,1,0,0,2,600000,A\x01" "1,0,0,2,600001,B\x01"
                                                             "1,0,0,2,600002,C\x01"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->functionWindows().size() == 1; }, 3000));
        window = frame->functionWindows().first();
        frame->mdiArea()->setActiveSubWindow(frame->mdiArea()->subWindowList().first());
        QTest::qWait(20);
    }
    void TearDown() override
    {
        if (frame)
            frame->close();
        frame.reset();
        link.reset();
        SettingsTest::TearDown();
    }

    QTemporaryDir work;
    FakeKeyring keyring;
    std::unique_ptr<FakeLink> link;
    std::unique_ptr<TFormMainAP> frame;
    TFormClient* window = nullptr;
};

TEST_F(PopupFrameTest, MessagesMemoAndThePageOfTheDayLeaveTheKeyboardWithTheWindow)
{
    QApplication::setActiveWindow(frame.get());
    QTest::qWait(50);
    QWidget* typing = QApplication::focusWidget();
    ASSERT_TRUE(window->isAncestorOf(typing));
    PopupMessageWindow* popup = frame->popupWindow();
    // The server's page of the day, shown once the messages before it are read.
    ASSERT_TRUE(link->parser().dispatchDecompressed(253, "3;QV_BROWSERPOPUP http://127.0.0.1:9/popup?d=1;"));
    popup->addMemoLine(QStringLiteral("memo line"));
    frame->showPopupText(QStringLiteral("a message"));
    struct Step {
        PopupMessageWindow::Mode mode;
        const char* text;
    };
    for (const Step& s : {Step{PopupMessageWindow::Mode::Memo, "memo line"},
                          Step{PopupMessageWindow::Mode::Label, "a message"},
                          Step{PopupMessageWindow::Mode::Page, "http://127.0.0.1:9/popup?d=1"}}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 3000)) << int(s.mode);
        EXPECT_EQ(popup->shownMode(), s.mode);
        EXPECT_TRUE(popup->shownText().contains(QString::fromLatin1(s.text))) << s.text;
        EXPECT_FALSE(popup->isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_TRUE(popup->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        // The offscreen platform activates every window it shows: the window gives the
        // keyboard back at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame.get(); }, 1000)) << s.text;
        EXPECT_EQ(QApplication::focusWidget(), typing) << s.text;
        popup->okButton()->click();
    }
    QTest::qWait(300);   // the pop-up timer: nothing more, the page once a day
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(appValue("PopupMsgDate"), QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")).toLatin1());
}

TEST_F(PopupFrameTest, ANewDataFolderTakesEffectAtOnce)
{
    link->setSaveData(true);
    window->setStockList({link->store().entries()[1]});
    const QString fresh = work.filePath(QStringLiteral("second"));
    // Settings, other page: the folder typed, OK clicked.
    frame->menuAction(QStringLiteral("ActionOtherSetup"))->trigger();
    TUserSetup* setup = frame->userSetup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return setup->isVisible(); }, 3000));
    QLineEdit* field = setup->workDirField();
    EXPECT_EQ(QDir::fromNativeSeparators(field->text()), work.filePath(QStringLiteral("first")));
    QApplication::setActiveWindow(setup);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, fresh);
    QTest::mouseClick(setup->findChild<QPushButton*>(QStringLiteral("OkButton")), Qt::LeftButton);
    ASSERT_FALSE(setup->isVisible());
    EXPECT_EQ(link->workDir(), fresh);
    QTest::qWait(20);   // the windows hear of it

    // The link's next file goes to the new folder.
    ASSERT_TRUE(link->parser().dispatchDecompressed(proto::msg::PickLists, ":1600000,5,3;"));
    EXPECT_TRUE(QFile::exists(QDir(fresh).filePath(QStringLiteral("C_PickStockFromBS.dat"))));
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("first/C_PickStockFromBS.dat"))));
    // The window's own files too: its quote list, written as it closes.
    frame->mdiArea()->subWindowList().first()->close();
    QTest::qWait(20);
    EXPECT_TRUE(QFile::exists(QDir(fresh).filePath(QStringLiteral("QUOTE/C_WIN0"))));
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("first/QUOTE/C_WIN0"))));
}

}  // namespace
