// The main frame with a link that has the real parser and store but no network: the
// start-up sequence and its dialogs, the status cells, the function windows and their
// tags, the layout kept across runs, the window messages.

#include "mainframe_fixtures.h"

#include "auxwin/ui/AP_Browser.h"
#include "mainframe/AgreementDlg.h"
#include "funcwin/ui/ClientAP.h"
#include "mainframe/MainAP.h"
#include "mainframe/PasswordDlg.h"
#include "mainframe/PopupMessages.h"
#include "mainframe/StatusCells.h"

#include "foundation/Protocol.h"
#include "link/LinkProtocol.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>

using fixtures::FakeKeyring;
using fixtures::FakeLink;

namespace {

QByteArray directoryPayload(int count)
{
    QByteArray records;
    for (int i = 0; i < count; ++i)
        records += "1,0,0,2,60000" + QByteArray::number(i) + ",Stock" + QByteArray::number(i) + '\x01';
    return QByteArray::number(count) + ",1,0," + records;
}

class FrameTest : public fixtures::SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_TRUE(work.isValid());
    }
    void TearDown() override
    {
        if (frame) {
            frame->close();
            frame.reset();
        }
        link.reset();
        SettingsTest::TearDown();
    }

    TFormMainAP& start(TFormMainAP::Options options = {}, bool acceptedBefore = true)
    {
        if (acceptedBefore)
            setAppValue("AgreementAccepted", "1");
        link = std::make_unique<FakeLink>(work.path());
        frame = std::make_unique<TFormMainAP>(link.get(), &keyring, options);
        frame->showAndStart();
        return *frame;
    }

    bool waitForLoginDialog() { return QTest::qWaitFor([&] { return frame->passwordDlg()->isVisible(); }, 3000); }

    void login(const QString& name, const QString& password)
    {
        ASSERT_TRUE(waitForLoginDialog());
        TPasswordDlg* dlg = frame->passwordDlg();
        dlg->EditName->setText(name);
        dlg->Password->setText(password);
        QTest::mouseClick(dlg->BitBtnOK, Qt::LeftButton);
    }

    void loadDirectory(int count = 3)
    {
        ASSERT_TRUE(link->parser().dispatchDecompressed(237, directoryPayload(count)));
        QTest::qWait(10);
    }

    QStringList windowTitles() const
    {
        QStringList out;
        for (QMdiSubWindow* s : frame->mdiArea()->subWindowList())
            out << s->windowTitle();
        out.sort();
        return out;
    }

    QTemporaryDir work;
    FakeKeyring keyring;
    std::unique_ptr<FakeLink> link;
    std::unique_ptr<TFormMainAP> frame;
};

TEST_F(FrameTest, FirstStartShowsTheAgreementOnceThenTheLogin)
{
    start({}, false);
    TAgreementDlg* agreement = frame->agreementDlg();
    ASSERT_TRUE(QTest::qWaitFor([&] { return agreement->isVisible(); }, 3000));
    EXPECT_FALSE(frame->passwordDlg()->isVisible());
    EXPECT_FALSE(agreement->text()->toPlainText().isEmpty());
    QTest::mouseClick(agreement->okButton(), Qt::LeftButton);
    EXPECT_EQ(appValue("AgreementAccepted"), "1");

    QSignalSpy started(frame.get(), &TFormMainAP::sessionStarted);
    login("demo", "pw");
    ASSERT_EQ(started.size(), 1);
    EXPECT_FALSE(started.first().first().toBool());
    ASSERT_EQ(link->logins.size(), 1);
    EXPECT_EQ(link->logins.first().user, "demo");
    EXPECT_EQ(link->logins.first().password, "pw");
    EXPECT_EQ(link->connects, 1);
    EXPECT_FALSE(link->offline);
    // The start message waits for the directory.
    EXPECT_TRUE(frame->startMessage()->isVisible());
    EXPECT_EQ(frame->startMessage()->text(), QString::fromUtf8("初始信息载入中,请稍后..."));
    EXPECT_EQ(frame->startMessage()->font().pointSize(), TFormMainAP::kStartMessagePointSize);
    loadDirectory();
    EXPECT_FALSE(frame->startMessage()->isVisible());
}

TEST_F(FrameTest, CancellingTheAgreementOrTheLoginClosesTheProgram)
{
    start({}, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->agreementDlg()->isVisible(); }, 3000));
    QTest::mouseClick(frame->agreementDlg()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->isVisible(); }, 3000));
    EXPECT_EQ(link->shutdowns, 1);
    EXPECT_TRUE(appValue("AgreementAccepted").isNull());
    EXPECT_EQ(link->connects, 0);

    frame.reset();
    start();
    ASSERT_TRUE(waitForLoginDialog());
    QTest::mouseClick(frame->passwordDlg()->BitBtnCancel, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->isVisible(); }, 3000));
    EXPECT_EQ(link->connects, 0);
}

TEST_F(FrameTest, AccountChecksRefuseAndAskAgain)
{
    struct Case { QString name; QString password; QString refusal; const char* message; } cases[] = {
        {"a.b", "pw", {}, "*** 账号名称必须是介於 a~z , A~Z , 0~9 ,或 '_' '-' 等字符,请重新输入 ***"},
        // Eight characters fit the edit but take 16 bytes in GB.
        {"demo", QString::fromUtf8("密码密码密码密码"), {}, "*** 账号名称或密码必须少於15个字 ***"},
        {"demo", "pw", "the login text cannot carry these", "the login text cannot carry these"},
    };
    start();
    for (const Case& c : cases) {
        link->refuseLoginText = c.refusal;
        ASSERT_TRUE(waitForLoginDialog());
        frame->passwordDlg()->confirmAutomatically(c.name, c.password, false);
        QMessageBox* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = frame->findChild<QMessageBox*>("AccountError")) != nullptr; }, 3000));
        EXPECT_EQ(box->text(), QString::fromUtf8(c.message));
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8("错误"));
        EXPECT_FALSE(frame->passwordDlg()->isVisible());
        box->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(waitForLoginDialog()) << c.message;
    }
    EXPECT_EQ(link->connects, 0);
    link->refuseLoginText.clear();
    login("demo", "pw");
    EXPECT_EQ(link->connects, 1);
}

TEST_F(FrameTest, StatusCellsShowWhatTheLinkSays)
{
    start();
    login("demo", "pw");
    // A login reply through the real parser: status text and the first cell.
    const QByteArray reply = CodePage::encodeGb(u"使用中 欢迎") + ";9.9;0,Group,;";
    link->parser().dispatchDecompressed(0, reply);
    QTest::qWait(10);
    EXPECT_EQ(frame->stateCell()->text(), QString::fromUtf8("权限检查完成"));
    EXPECT_TRUE(frame->statusTextCell()->plainText().startsWith(QString::fromUtf8("使用中 欢迎")));
    // The status text is blue.
    EXPECT_TRUE(frame->statusTextCell()->effect()->text().startsWith("</CFF0000/>"));

    emit link->statusCell(QString::fromUtf8("连网中..."));
    EXPECT_EQ(frame->stateCell()->text(), QString::fromUtf8("连网中..."));
    emit link->statusText(QString::fromUtf8("目前使用代理服务器连结中(Use proxy connecting)..."));
    EXPECT_TRUE(frame->statusTextCell()->plainText().startsWith(QString::fromUtf8("目前使用代理服务器")));

    // Progress: a blue bar of (received + 1) / expected, white when complete.
    LinkEvents* ev = link->parser().events();
    emit ev->progress(1, 1000);
    EXPECT_EQ(frame->progressCell()->barWidth(), 1);
    emit ev->progress(500, 1000);
    EXPECT_EQ(frame->progressCell()->barWidth(), frame->progressCell()->inner().width() / 2);
    emit ev->progress(1000, 1000);
    EXPECT_TRUE(frame->progressCell()->complete());
    EXPECT_EQ(frame->progressCell()->barWidth(), 0);
    EXPECT_EQ(frame->progressCell()->width(), 50);
    EXPECT_EQ(frame->stateCell()->width(), 120);
    EXPECT_EQ(frame->scrollCell(0)->width(), 300);

    // Scrolling messages (type 104): section 0 and 1, colour tags kept.
    link->parser().dispatchDecompressed(104, "0;</C0000FF/>" + CodePage::encodeGb(u"大盘") + ";");
    link->parser().dispatchDecompressed(104, "1;second message;");
    EXPECT_TRUE(frame->scrollCell(0)->plainText().startsWith(QString::fromUtf8("大盘")));
    EXPECT_TRUE(frame->scrollCell(1)->plainText().startsWith("second message"));

    // The mouse over the message bar pauses its moving text.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(frame->messageBar(), &enter);
    EXPECT_TRUE(frame->statusTextCell()->effect()->isPaused());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(frame->messageBar(), &leave);
    EXPECT_FALSE(frame->statusTextCell()->effect()->isPaused());

    // Caption: title, version, and the server's suffix.
    EXPECT_EQ(frame->windowTitle(), QString::fromUtf8("Velonquist 智能决策系统  版号:2.209"));
    emit ev->captionChanged(QString::fromUtf8("版号:2.209  专业版"));
    EXPECT_EQ(frame->windowTitle(), QString::fromUtf8("Velonquist 智能决策系统  版号:2.209  专业版"));
}

TEST_F(FrameTest, FunctionWindowsUpToFiveWithTheLowestFreeTag)
{
    start();
    login("demo", "pw");
    frame->newFunctionWindow();
    EXPECT_TRUE(frame->functionWindows().isEmpty());  // no directory yet

    loadDirectory();
    // The directory reopens the windows of the last run: one by default.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->functionWindows().size() == 1; }, 3000));
    for (int i = 0; i < 4; ++i)
        frame->newFunctionWindow();
    EXPECT_EQ(frame->openTags(), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(windowTitles(), (QStringList{"1", "2", "3", "4", "5"}));

    // The sixth is refused with the message in the pop-up window.
    frame->newFunctionWindow();
    EXPECT_EQ(frame->functionWindows().size(), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->popupWindow()->isVisible(); }, 3000));
    EXPECT_EQ(frame->popupWindow()->shownText(), QString::fromUtf8("抱歉您最多只能开启 5 个功能视窗."));
    frame->popupWindow()->okButton()->click();

    // Closing tags 1 and 3 frees them; the next windows take 1, then 3.
    for (QMdiSubWindow* s : frame->mdiArea()->subWindowList())
        if (s->windowTitle() == "2" || s->windowTitle() == "4")
            s->close();
    QTest::qWait(10);
    EXPECT_EQ(frame->openTags(), (QList<int>{0, 2, 4}));
    frame->newFunctionWindow();
    EXPECT_EQ(frame->openTags(), (QList<int>{0, 1, 2, 4}));
    frame->newFunctionWindow();
    EXPECT_EQ(frame->openTags(), (QList<int>{0, 1, 2, 3, 4}));

    // The stock states of the parser reach every window's name list, queued (state 7:
    // the mark letter "B").
    const auto marked = [](TFormClient* w) {
        for (int i = 0; i < w->nameList()->count(); ++i)
            if (w->nameList()->item(i)->data(Qt::UserRole).toChar() == QLatin1Char('B'))
                return true;
        return false;
    };
    QTest::qWait(20);   // the new windows' first-show steps
    link->parser().dispatchDecompressed(254, "7" + QByteArray(link->store().entries()[1].key) + ";");
    for (TFormClient* w : frame->functionWindows())
        EXPECT_FALSE(marked(w)) << w->tag();
    QTest::qWait(10);
    for (TFormClient* w : frame->functionWindows())
        EXPECT_TRUE(marked(w)) << w->tag();
}

TEST_F(FrameTest, WindowsInTheFrameKeepTheirBoundsAndAskThroughTheLink)
{
    const QString w0 = QString::fromLatin1(kAppKey) + QStringLiteral("\\W0");
    {
        C_REGISTER reg(w0);
        reg.writeString(QStringLiteral("WindowState"), "wsNormal");
        reg.writeString(QStringLiteral("Left"), "10");
        reg.writeString(QStringLiteral("Top"), "20");
        reg.writeString(QStringLiteral("Width"), "640");
        reg.writeString(QStringLiteral("Height"), "150");
    }
    start();
    login("demo", "pw");
    loadDirectory(12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->functionWindows().size() == 1; }, 3000));
    QMdiSubWindow* sub = frame->mdiArea()->subWindowList().first();
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_EQ(sub->geometry(), QRect(10, 20, 640, 200));   // 200 at the least
    // The window's quote page asks for its rows through the link, with its tag.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->requests.isEmpty(); }, 3000));
    EXPECT_TRUE(link->requests.first().startsWith("5:")) << link->requests.first().toStdString();
    EXPECT_TRUE(link->requests.first().endsWith(":0:0"));

    sub->setGeometry(30, 40, 500, 300);
    sub->close();
    QTest::qWait(10);
    EXPECT_EQ(link->clearContents, QList<int>{0});
    EXPECT_EQ(value(w0, QStringLiteral("Width")), "500");
    EXPECT_EQ(value(w0, QStringLiteral("Top")), "40");
    EXPECT_EQ(value(w0, QStringLiteral("WindowState")), "wsNormal");
    EXPECT_EQ(link->parser().functionWindowCount(), 0);
}

TEST_F(FrameTest, LayoutIsKeptAcrossRuns)
{
    setAppValue("WeightIndexClose", "0");
    start();
    login("demo", "pw");
    loadDirectory();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->functionWindows().size() == 1; }, 3000));
    frame->newFunctionWindow();
    frame->newFunctionWindow();
    frame->resize(500, 300);
    EXPECT_EQ(frame->size(), QSize(600, 390));  // the minimum holds
    frame->resize(900, 650);
    EXPECT_TRUE(frame->trendPanelSlot()->isVisible());
    frame->resize(900, 480);
    EXPECT_FALSE(frame->trendPanelSlot()->isVisible());  // under 500 pixels
    frame->resize(900, 650);
    frame->close();
    EXPECT_EQ(appValue("Width"), "900");
    EXPECT_EQ(appValue("Height"), "650");
    EXPECT_EQ(appValue("WindowState"), "wsNormal");
    EXPECT_EQ(appValue("ActiveWindows"), "3");
    frame.reset();

    // Next run: the size comes back and the question is asked; No opens one window.
    for (bool yes : {false, true}) {
        start();
        EXPECT_EQ(frame->size(), QSize(900, 650));
        QMessageBox* question = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (question = frame->findChild<QMessageBox*>("ReopenQuestion")) != nullptr; }, 3000));
        EXPECT_EQ(question->text(), QString::fromUtf8("是否还原上次离开时，视窗开启数量"));
        EXPECT_EQ(question->windowTitle(), QString::fromUtf8("询问"));
        EXPECT_FALSE(frame->passwordDlg()->isVisible());  // the login waits for the answer
        question->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        EXPECT_EQ(frame->windowsToReopen(), yes ? 3 : 1);
        login("demo", "pw");
        loadDirectory();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->functionWindows().size() == (yes ? 3 : 1); }, 3000));
        frame->close();
        frame.reset();
        if (!yes)
            setAppValue("ActiveWindows", "3");
    }

    // A run without a directory keeps the stored count; a maximised frame keeps its normal size.
    start();
    QMessageBox* question = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (question = frame->findChild<QMessageBox*>("ReopenQuestion")) != nullptr; }, 3000));
    question->button(QMessageBox::Yes)->click();
    frame->showMaximized();
    QTest::qWait(10);
    frame->close();
    EXPECT_EQ(appValue("ActiveWindows"), "3");
    EXPECT_EQ(appValue("WindowState"), "wsMaximized");
    EXPECT_EQ(appValue("Width"), "900");
}

TEST_F(FrameTest, TheBrowserWindowsFollowTheFrameWhenItMoves)
{
    start();
    login("demo", "pw");
    frame->resize(900, 650);
    frame->move(40, 30);
    QCoreApplication::processEvents();
    const QPoint before = frame->chatBrowser()->referenceRect().topLeft();
    // Moved, not resized: the chat and notice windows open at the new place.
    frame->move(240, 130);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->pos() == QPoint(240, 130); }, 3000));
    QCoreApplication::processEvents();
    const QRect chat = frame->chatBrowser()->referenceRect();
    EXPECT_EQ(chat.topLeft() - before, QPoint(200, 100));
    EXPECT_EQ(frame->noticeBrowser()->referenceRect(), chat);
}

TEST_F(FrameTest, RefusedLoginAndRelinkBringTheDialogBack)
{
    start();
    login("demo", "pw");
    ASSERT_EQ(link->connects, 1);
    // The link asks for the start-up sequence (a refused login): the dialog comes back,
    // the frame does not connect by itself.
    emit link->startupSequenceRequested();
    ASSERT_TRUE(waitForLoginDialog());
    EXPECT_EQ(link->connects, 1);
    // A second request while the dialog is up changes nothing.
    emit link->startupSequenceRequested();
    QTest::qWait(20);
    EXPECT_TRUE(frame->passwordDlg()->isVisible());
    login("demo", "pw");
    EXPECT_EQ(link->connects, 2);

    frame->relink();
    EXPECT_EQ(link->relinks, 1);
    ASSERT_TRUE(waitForLoginDialog());
    EXPECT_EQ(link->connects, 2);
    login("demo", "pw");
    EXPECT_EQ(link->connects, 3);
}

TEST_F(FrameTest, OfflineChoiceReplaysWithoutConnecting)
{
    // A directory file as an earlier online run leaves it.
    {
        MarketStore s;
        s.setChinaMode(true);
        const QByteArray payload = directoryPayload(4);
        ASSERT_EQ(s.loadDirectoryPart(237, payload), MarketStore::DirectoryResult::Completed);
        DataFiles files(work.path());
        ASSERT_TRUE(files.write(DataFiles::fileName(DataFile::SNameNew, true), s.rawDirectory()));
    }
    setAppValue("SaveInfo", "1");
    TFormMainAP::Options o;
    o.autoLogin = true;
    o.autoOffline = true;
    start(o);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->functionWindows().size() == 1; }, 3000));
    EXPECT_EQ(link->connects, 0);
    EXPECT_TRUE(link->logins.isEmpty());
    EXPECT_TRUE(link->offline);
    EXPECT_FALSE(link->saveData);  // saving is off while offline
    EXPECT_TRUE(frame->saveDataAction()->isChecked());
    EXPECT_EQ(link->store().count(), 4);
    EXPECT_EQ(frame->stateCell()->text(), QString::fromUtf8("离线模式."));
    EXPECT_FALSE(frame->startMessage()->isVisible());
}

TEST_F(FrameTest, AutomaticLoginNeedsNoAnswers)
{
    setAppValue("ActiveWindows", "4");
    TFormMainAP::Options o;
    o.autoLogin = true;
    o.loginName = "demo";
    o.loginPassword = "pw";
    o.serverAddress = "127.0.0.1:1";
    start(o, false);  // no agreement accepted before, and a layout question pending
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->connects == 1; }, 3000));
    EXPECT_EQ(link->serverAddress, "127.0.0.1:1");
    EXPECT_EQ(link->logins.first().user, "demo");
    EXPECT_EQ(frame->windowsToReopen(), 4);
    EXPECT_TRUE(appValue("AgreementAccepted").isNull());  // accepted for this run only
    EXPECT_EQ(frame->findChild<QMessageBox*>("ReopenQuestion"), nullptr);

    // Confirmed once: a refused login waits for the user.
    emit link->startupSequenceRequested();
    ASSERT_TRUE(waitForLoginDialog());
    QTest::qWait(30);
    EXPECT_TRUE(frame->passwordDlg()->isVisible());
    EXPECT_EQ(link->connects, 1);
}

TEST_F(FrameTest, WhatWindowsAskOfTheFrame)
{
    start();
    login("demo", "pw");
    loadDirectory();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->functionWindows().size() == 1; }, 3000));
    TFormClient* w = frame->functionWindows().first();
    frame->mdiArea()->setActiveSubWindow(frame->mdiArea()->subWindowList().first());
    ASSERT_EQ(frame->foremostWindow(), w);
    QTest::qWait(20);   // the window's first-show steps
    FrameCommands& commands = *frame;

    // A stock for the foremost window: shown after the current event, on the tick page.
    const STOCK_NAME stock = link->store().entries()[2];
    commands.showStockInForemostWindow(stock);
    EXPECT_STRNE(w->currentStock().key, stock.key);
    QTest::qWait(10);
    EXPECT_STREQ(w->currentStock().key, stock.key);
    EXPECT_EQ(w->activePage(), funcwin::Page::Tick);

    commands.sendConditionSlot("cond", 3);
    commands.sendUserBlock("blok");
    ASSERT_EQ(link->conditionSlots.size(), 1);
    EXPECT_EQ(link->conditionSlots.first(), qMakePair(3, QByteArray("cond")));
    EXPECT_EQ(link->userBlocks, QList<QByteArray>{"blok"});

    // A new version and a text for the pop-up window, shown one after the other.
    emit link->parser().events()->newVersionAvailable("3.100");
    QTest::qWait(10);
    commands.showPopupText(QStringLiteral("hello"));
    PopupMessageWindow* popup = frame->popupWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 3000));
    EXPECT_EQ(popup->shownText(),
              QString::fromUtf8("目前网页上已有更新版(3.100),请至'主功能'菜单内选择'软件更新换版'"));
    // A message takes neither the keyboard nor the input of the frame's windows: it is
    // not modal and asks the window system to show it without activation. (The offscreen
    // platform activates every window it shows, so which window is active is not
    // asserted here.)
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(popup->isModal());
    EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating));
    popup->okButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 3000));
    EXPECT_EQ(popup->shownText(), "hello");
    // Esc closes it.
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());

    // A click on the scrolling message lists the intraday strong stocks (the plus side
    // of the intraday pick list) in the active window.
    w->setStockList({stock});
    ASSERT_EQ(w->stockList().size(), 1u);
    const QByteArray strong = link->store().entries()[0].key;
    const QByteArray weak = link->store().entries()[1].key;
    ASSERT_TRUE(link->parser().dispatchDecompressed(proto::msg::PickLists, ":" + strong + ",5,3;" + weak + ",-2,-1;"));
    QTest::mouseClick(frame->scrollCell(1), Qt::LeftButton);
    QTest::qWait(10);
    ASSERT_EQ(w->stockList().size(), 1u);
    EXPECT_EQ(QByteArray(w->stockList()[0].key), strong);
    EXPECT_EQ(w->listSourceMark(), "ToolButtonSelRealBSPlus");

    commands.requestRelink();
    EXPECT_EQ(link->relinks, 1);
}

TEST_F(FrameTest, EveryOpenWindowAsksAgainWhenTheDirectoryComesAfterANewLogin)
{
    start();
    login("demo", "pw");
    loadDirectory();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->functionWindows().size() == 1; }, 3000));
    frame->newFunctionWindow();
    ASSERT_EQ(frame->functionWindows().size(), 2);
    TFormClient* day = frame->functionWindows().last();
    // First-show steps: each window has asked once and opened its page.
    QSignalSpy firstPage(day, &TFormClient::pageActivated);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !firstPage.isEmpty(); }, 3000));
    QTest::qWait(30);
    day->selectPage(funcwin::Page::Day);
    day->chooseStock(link->store().entries()[1]);
    QTest::qWait(10);
    ASSERT_EQ(day->activePage(), funcwin::Page::Day);

    // The link dropped and came back: a new login brings the directory again.
    link->requests.clear();
    loadDirectory();
    QTest::qWait(20);
    const QString quoteWindow = QString::number(frame->functionWindows().first()->tag());
    const QString dayWindow = QString::number(day->tag());
    const auto asked = [&](const QString& prefix, const QString& tag) {
        for (const QString& r : link->requests)
            if (r.startsWith(prefix) && r.endsWith(QLatin1Char(':') + tag))
                return true;
        return false;
    };
    EXPECT_TRUE(asked(QStringLiteral("5:"), quoteWindow)) << link->requests.join(' ').toStdString();
    EXPECT_TRUE(asked(QStringLiteral("0:") + QString::fromLatin1(link->store().entries()[1].key), dayWindow))
        << link->requests.join(' ').toStdString();
}

TEST(StartMessage, AlignmentFollowsTheTicks)
{
    struct { int ticks; Qt::Alignment want; } cases[] = {
        {0, Qt::AlignLeft}, {249, Qt::AlignLeft}, {250, Qt::AlignHCenter}, {499, Qt::AlignHCenter},
        {500, Qt::AlignRight}, {749, Qt::AlignRight}, {750, Qt::AlignHCenter}, {999, Qt::AlignHCenter},
        {1000, Qt::AlignLeft}, {1600, Qt::AlignRight},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFormMainAP::startMessageAlignment(c.ticks), c.want) << c.ticks;
}

}  // namespace
