// The client against the demo server on 127.0.0.1: the main frame with the real link
// session logs in, loads the directory, fills the status cells and opens its windows;
// a refused login and the relink command bring the dialog back without reconnecting;
// an offline run replays the files an online run wrote. Then the program itself: the
// headless demo run and the single-instance check.

#include "mainframe_fixtures.h"

#include "demo_server_process.h"

#include "mainframe/MainAP.h"
#include "mainframe/PasswordDlg.h"
#include "mainframe/PopupMessages.h"
#include "mainframe/ScreenShot.h"
#include "mainframe/SessionLink.h"
#include "mainframe/SingleInstance.h"
#include "mainframe/StatusCells.h"
#include "mainframe/TrendPanel.h"
#include "funcwin/ui/ClientAP.h"
#include "charts/ui/ChartHint.h"
#include "screening/ScreeningState.h"
#include "screening/serchstock_fakes.h"
#include "screening/ui/AP_SerchStock.h"
#include "screening/ui/ListWindows.h"
#include "userstocks/ui/ChoiceStock.h"
#include "screening/ui/DlgListStock.h"
#include "userstocks/ui/StockPicker.h"
#include "funcwin/ui/FuncToolBar.h"
#include "funcwin/ui/ServicePane.h"
#include "userstocks/ui/UserSetup.h"
#include "userstocks/ui/UserStockManager.h"
#include "link/AlertBeep.h"
#include "foundation/FixedField.h"

#include "foundation/Protocol.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLocalSocket>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QProcess>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <algorithm>

using fixtures::FakeKeyring;

namespace {

#ifdef VQ_DEMO_SERVER_EXE
// Default bound for waitFor and for the child-process waits in the Program tests; a whole minute
// leaves room for the server to start and for the first directory download.
constexpr int kWaitMs = 60000;

// Every EndToEnd and Program test starts the server with the same fixed arguments, so each run
// serves the same data; a test adds only the flags it needs.
class DemoServer : public DemoServerProcess {
public:
    bool start(const QStringList& extra)
    {
        // The reconnect test repeats this exact list when it restarts the server on a known port,
        // so a change here has to be made there as well.
        const QStringList args{"--date", "2024-06-12", "--history-days", "60", "--seed", "11"};
        // Extra flags follow the fixed ones: start({"--mode", "taiwan"}) runs the executable with
        // the six fixed arguments and then those two.
        return DemoServerProcess::start(QStringLiteral(VQ_DEMO_SERVER_EXE), args + extra);
    }
};

// Runs the whole client in this process: startClient builds store, link and frame; closeClient and
// TearDown take them down in reverse order. A test may close and start the client again to stand
// for a second run, and the work folder survives in between so that run finds the first run's
// files.
class EndToEnd : public fixtures::SettingsTest {
protected:
    void SetUp() override
    {
        // The base fixture's setup runs before any application value is written here.
        SettingsTest::SetUp();
        ASSERT_TRUE(work.isValid());
        // The agreement is marked as accepted, and the client's work directory is the temporary
        // folder, so each file a run writes lands where link->files() and a later run read it.
        setAppValue("AgreementAccepted", "1");
        setAppValue("NewWorkDir", work.path().toUtf8());
    }
    void TearDown() override
    {
        // The client goes down while the server is still running, then the server, then the base
        // fixture.
        closeClient();
        server.stop();
        SettingsTest::TearDown();
    }

    // The program's pieces as main() puts them together.
    void startClient(const TFormMainAP::Options& options, bool china = true)
    {
        // The mode is set globally and on the store before the link and frame are built on top of
        // that store.
        fixtures::setMode(china);
        store = std::make_unique<MarketStore>();
        store->setChinaMode(china);
        // The link keeps a reference to *store, and the frame a raw pointer to the link, so the
        // store must outlive the link and the link must outlive the frame.
        link = std::make_unique<SessionFrameLink>(*store, work.path());
        LinkTimings t;
        // A 300 ms reconnect interval means that the 1000–1500 ms waits in the tests cover several
        // intervals, so any retry that should not happen would show up in the spy.
        t.connection.reconnectMs = 300;
        link->session().setTimings(t);
        // From here on the spy counts connection attempts; tests compare its size before and after
        // a relink or a refusal to show that nothing dialled until the dialog was confirmed.
        attempts = std::make_unique<QSignalSpy>(&link->session().connection(), &ServerConnection::attemptStarted);
        frame = std::make_unique<TFormMainAP>(link.get(), &keyring, options);
        frame->showAndStart();
    }
    // The frame is closed and destroyed before the spy and the link it uses, and the link before
    // the store it was built on. Resetting empty pointers does nothing, so a test may call this
    // and TearDown calls it again.
    void closeClient()
    {
        if (frame)
            frame->close();
        frame.reset();
        attempts.reset();
        link.reset();
        store.reset();
    }
    // Options for an automatic login as the given user, with password "pw", against the running
    // server; the offline runs build their own Options without a user.
    TFormMainAP::Options online(const QString& user) const
    {
        TFormMainAP::Options o;
        o.serverAddress = server.address();
        o.autoLogin = true;
        o.loginName = user;
        o.loginPassword = QStringLiteral("pw");
        return o;
    }
    // Runs the event loop until done returns true or ms pass. It returns false on timeout, so
    // every caller wraps it in ASSERT or EXPECT.
    bool waitFor(const std::function<bool()>& done, int ms = kWaitMs) { return QTest::qWaitFor(done, ms); }
    // A picture of a window for a person to look at, when $VQ_SCREENSHOT_DIR is set.
    static void snap(QWidget* w, const char* name)
    {
        // Returns quietly when the variable is unset or the widget is null, so any test may call
        // snap without checking first.
        const QString dir = qEnvironmentVariable("VQ_SCREENSHOT_DIR");
        if (dir.isEmpty() || !w)
            return;
        QDir().mkpath(dir);
        QString error;
        // A failed save is only an expectation failure, and it carries the error text.
        EXPECT_TRUE(saveWindowScreenshot(w, QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")), &error))
            << qPrintable(error);
    }
    // Compares the state cell with the text that follows a completed login in China mode;
    // TaiwanModeLogsIn checks its own text directly.
    bool loggedIn() { return frame->stateCell()->text() == QString::fromUtf8("权限检查完成"); }

    QTemporaryDir work;
    DemoServer server;
    FakeKeyring keyring;
    // Members are destroyed in reverse order (frame, spy, link, store, then keyring, server,
    // work), which matches the dependencies even when closeClient was never reached.
    std::unique_ptr<MarketStore> store;
    std::unique_ptr<SessionFrameLink> link;
    std::unique_ptr<QSignalSpy> attempts;
    std::unique_ptr<TFormMainAP> frame;
};

// Each test starts from an empty work folder and settings, so the directory, the lists and the
// saved files all come from this one server run.
TEST_F(EndToEnd, LogsInLoadsTheDirectoryAndOpensWindows)
{
    ASSERT_TRUE(server.start({}));
    // Saving must be on for this run, or the fileSize check on the directory file further down
    // would fail.
    setAppValue("SaveInfo", "1");
    startClient(online("demo"));
    // The directory being loaded and exactly one function window open marks a finished start-up;
    // on failure the server's log is printed.
    ASSERT_TRUE(waitFor([&] { return store->directoryLoaded() && frame->functionWindows().size() == 1; }))
        << server.log().constData();
    EXPECT_TRUE(loggedIn()) << qPrintable(frame->stateCell()->text());
    EXPECT_TRUE(frame->statusTextCell()->plainText().startsWith(QString::fromUtf8("使用中")));
    EXPECT_FALSE(frame->startMessage()->isVisible());
    // More than 100 entries shows that a real directory came from the server.
    EXPECT_GT(store->count(), 100);
    // The demo site's service page stands below the window's name list.
    TFormClient* window = frame->functionWindows().first();
    // The service pane gets 10 s to appear, a shorter bound than the default.
    ASSERT_TRUE(waitFor([&] { return window->servicePane()->isVisible(); }, 10000));
    EXPECT_TRUE(window->servicePane()->loadedAddress().endsWith("/service"));
    EXPECT_TRUE(frame->windowTitle().startsWith(QString::fromUtf8("Velonquist 智能决策系统  版号:2.209")));
    ASSERT_TRUE(waitFor([&] { return !frame->scrollCell(0)->plainText().isEmpty(); }));
    EXPECT_EQ(appValue("ServerCount"), "0");
    // Saving was on: the directory file is there for an offline run.
    EXPECT_GT(link->files().fileSize(DataFiles::fileName(DataFile::SNameNew, true)), 0);

    // Five more requests must leave exactly the tags 0 to 4 open, in that order.
    for (int i = 0; i < 5; ++i)
        frame->newFunctionWindow();
    EXPECT_EQ(frame->openTags(), (QList<int>{0, 1, 2, 3, 4}));
    ASSERT_TRUE(waitFor([&] { return frame->popupWindow()->isVisible(); }, 5000));

    // Relink: offline status, the dialog again, no attempt until it is confirmed.
    frame->popupWindow()->reject();
    // Attempts are counted here so that the relink's own attempt can be isolated below.
    const qsizetype before = attempts->size();
    frame->relink();
    ASSERT_TRUE(waitFor([&] { return frame->passwordDlg()->isVisible(); }));
    EXPECT_EQ(frame->stateCell()->text(), QString::fromUtf8("已离线."));
    // A second covers more than three 300 ms reconnect intervals, so an automatic retry would have
    // reached the spy.
    QTest::qWait(1000);
    EXPECT_EQ(attempts->size(), before);
    EXPECT_FALSE(link->isConnectionActive());
    // Confirming with the same credentials must cause exactly one new attempt and a full login
    // again.
    frame->passwordDlg()->confirmAutomatically("demo", "pw", false);
    ASSERT_TRUE(waitFor([&] { return loggedIn() && link->session().isLoggedIn(); }));
    EXPECT_EQ(attempts->size(), before + 1);
}

TEST_F(EndToEnd, RefusedLoginBringsTheDialogBackWithoutReconnecting)
{
    // The server refuses the user named after the flag, and the client logs in as that user.
    ASSERT_TRUE(server.start({"--refuse", "blocked"}));
    startClient(online("blocked"));
    // On failure the state cell's actual text is printed.
    ASSERT_TRUE(waitFor([&] { return frame->stateCell()->text() == QString::fromUtf8("权限检查有误"); }))
        << qPrintable(frame->stateCell()->text());
    ASSERT_TRUE(waitFor([&] { return frame->passwordDlg()->isVisible(); }));
    // The server's own words in the pop-up window.
    ASSERT_TRUE(waitFor([&] { return frame->popupWindow()->isVisible(); }, 5000));
    EXPECT_FALSE(frame->popupWindow()->shownText().isEmpty());
    frame->popupWindow()->reject();
    // Well past the reconnect interval: no new attempt, the dialog waits.
    QTest::qWait(1500);
    // One attempt only, the first one: 1500 ms cover five reconnect intervals without a retry.
    EXPECT_EQ(attempts->size(), 1);
    EXPECT_TRUE(frame->passwordDlg()->isVisible());
    EXPECT_FALSE(store->directoryLoaded());

    // Confirming as a user the server accepts starts the second attempt and the full load.
    frame->passwordDlg()->confirmAutomatically("demo", "pw", false);
    ASSERT_TRUE(waitFor([&] { return store->directoryLoaded() && loggedIn(); }));
    EXPECT_EQ(attempts->size(), 2);
}

TEST_F(EndToEnd, OfflineReplaysWhatAnOnlineRunSaved)
{
    ASSERT_TRUE(server.start({}));
    setAppValue("SaveInfo", "1");
    startClient(online("demo"));
    ASSERT_TRUE(waitFor([&] { return store->directoryLoaded() && frame->functionWindows().size() == 1; }));
    // The online count is kept so the offline run can be checked against it.
    const int onlineCount = store->count();
    // The lists come after the directory; wait for the last of them to be on disk.
    ASSERT_TRUE(waitFor([&] {
        return link->files().fileSize(DataFiles::fileName(DataFile::SelectStockReal, true)) > 0 ||
               link->files().fileSize(DataFiles::fileName(DataFile::SelectStockEnd, true)) > 0;
    }));
    // Both the client and the server are gone before the offline run, so the offline client has
    // nothing to reach.
    closeClient();
    server.stop();

    TFormMainAP::Options o;
    o.autoLogin = true;
    o.autoOffline = true;
    // The address still names the stopped server; no attempt and no active connection prove that
    // offline mode never dials it.
    o.serverAddress = server.address();
    startClient(o);
    ASSERT_TRUE(waitFor([&] { return store->directoryLoaded() && frame->functionWindows().size() == 1; }));
    EXPECT_EQ(store->count(), onlineCount);
    EXPECT_EQ(frame->stateCell()->text(), QString::fromUtf8("离线模式."));
    // 500 ms cover more than one reconnect interval, so a retry would have been counted.
    QTest::qWait(500);
    EXPECT_EQ(attempts->size(), 0);
    EXPECT_FALSE(link->isConnectionActive());
}

// Rows with a stock in a list window (both grids of a ranking window).
int listedRows(lists::ListWindowSet* set, int id)
{
    // A ranking window counts its plus and its minus list, so 3 plus and 2 minus give 5; any other
    // id is read as a bs-info window.
    if (lists::TOKBottomDlgEnergy* r = set->ranking(id))
        return int(r->data().plusList().size() + r->data().minusList().size());
    return int(set->bsInfo(id)->data().list().size());
}

// The menu commands of the sixteen windows, as a user picks them.
const QPair<const char*, int> kListCommands[] = {
    {"ActionDayEnergy", ListR0}, {"ActionRealEnergy", ListR1}, {"ActionEndPickStock", ListR2},
    {"ActionRealPickStock", ListR3}, {"ActionBSPickStock", ListR4}, {"ActionMainEnergy", ListR10},
    {"ActionUserPickStock", ListL4}, {"ActionBuyList", ListL0}, {"ActionSellList", ListL1},
    {"ActionHeadFundus", ListR5}, {"ActionOverUpDown", ListR6}, {"ActionLastedBuySell", ListR9},
    {"Action3DaysRatio", ListR7}, {"Action6DaysRatio", ListR8}, {"ActionMoneyList", ListL2},
    {"ActionPercentList", ListL3},
};

TEST_F(EndToEnd, MenuOpensEveryListWindowWithLiveRowsAndOfflineReplayFillsThemAgain)
{
    // Each pass starts its own server and client and closes both by its end, so the second mode
    // starts clean.
    for (const bool china : {true, false}) {
        SCOPED_TRACE(china ? "China mode" : "Taiwan mode");
        // Taiwan mode is asked of the server with --mode taiwan, and of the client through
        // startClient's china argument.
        ASSERT_TRUE(server.start(china ? QStringList{} : QStringList{"--mode", "taiwan"}));
        setAppValue("SaveInfo", "1");
        startClient(online("demo"), china);
        ASSERT_TRUE(waitFor([&] { return store->directoryLoaded() && frame->functionWindows().size() == 1; }));
        // The condition screening's result list is filled by a saved condition.
        frame->sendConditionSlot("(C0>C1)", 0);
        lists::ListWindowSet* set = frame->listWindows();
        for (const auto& command : kListCommands) {
            const char* name = command.first;
            const int id = command.second;
            SCOPED_TRACE(name);
            // Actions are found by object name; a null here means the menu has no such command.
            QAction* a = frame->menuAction(QString::fromLatin1(name));
            ASSERT_NE(a, nullptr);
            a->trigger();
            // The window must be visible as soon as the action is triggered. Its rows may come
            // later, so that check waits up to 20 s, and as an EXPECT, so one empty window does
            // not stop the rest.
            EXPECT_TRUE(set->window(id)->isVisible());
            EXPECT_TRUE(waitFor([&] { return listedRows(set, id) > 0; }, 20000)) << server.log().constData();
            // Hiding each window before the next command keeps one list window on screen at a
            // time.
            set->window(id)->hide();
        }

        // The industry ranking over the server's group tables and reference lists: the
        // rise ranking, then a real double-click lists the top group in the foremost window.
        frame->menuAction(QStringLiteral("ActionIndustryRanking"))->trigger();
        screening::TDlgListStock* ranking = frame->industryRanking();
        // Clicks are sent only once the dialog is exposed on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ranking));
        QToolButton* rise = ranking->button(screening::IndustryRanking::RiseButton);
        QTest::mouseClick(rise, Qt::LeftButton, {}, rise->rect().center());
        const screening::IndustryRanking& ranked = ranking->ranking();
        // The rise ranking must give at least one general row, and its top row at least one hit;
        // that row's group number is what the double-click should list.
        ASSERT_GT(ranked.rowCount(screening::IndustryRanking::General), 0);
        EXPECT_GT(ranked.row(screening::IndustryRanking::General, 0).hits, 0);
        const int topGroup = ranked.row(screening::IndustryRanking::General, 0).groupNumber;
        snap(ranking, china ? "industry-ranking" : "industry-ranking-taiwan");
        // Only when the render variable is set is the ranking dialog saved as well.
        if (const QString dir = qEnvironmentVariable("VQ_RENDER_DIR"); !dir.isEmpty())
            ranking->grab().save(dir + (china ? "/industry_live_china.png" : "/industry_live_taiwan.png"));
        QTableView* general = ranking->grid(screening::IndustryRanking::General);
        // The click point is the centre of row 0, column 1, in the general grid.
        const QPoint top = general->visualRect(general->model()->index(0, 1)).center();
        // The press, release, double-click and final release are sent in the order a real
        // double-click arrives.
        QTest::mousePress(general->viewport(), Qt::LeftButton, {}, top);
        QTest::mouseRelease(general->viewport(), Qt::LeftButton, {}, top);
        QTest::mouseDClick(general->viewport(), Qt::LeftButton, {}, top);
        QTest::mouseRelease(general->viewport(), Qt::LeftButton, {}, top);
        TFormClient* classWindow = frame->foremostWindow();
        ASSERT_NE(classWindow, nullptr);
        // Every stock in the foremost window must belong to the top group; an empty list does not
        // count as a pass.
        ASSERT_TRUE(waitFor([&] {
            const std::vector<STOCK_NAME>& listed = classWindow->stockList();
            return !listed.empty() && std::all_of(listed.begin(), listed.end(),
                                                  [&](const STOCK_NAME& s) { return s.groupPosition == topGroup; });
        }, 5000));
        ranking->hide();

        // A double-click in a list makes its stock the foremost window's.
        TFormClient* w = frame->foremostWindow();
        ASSERT_NE(w, nullptr);
        lists::TOKBottomDlgBSInfo* gains = set->bsInfo(ListL2);
        set->showWindow(ListL2);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(gains));
        lists::ListGridView* grid = gains->grid();
        // Row 3 of the grid is clicked, and the key is then read from row 3 of the data, so the
        // grid's row 3 has to show data row 3.
        const QRect row3 = grid->visualRect(grid->model()->index(3, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row3.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row3.center());
        const QByteArray key = gains->data().list()[3].key;
        // The foremost window must have a current stock, and its key must be that row's key.
        ASSERT_TRUE(waitFor([&] { return w->hasCurrentStock() && QByteArray(w->currentStock().key) == key; }, 5000));
        const QString png = qEnvironmentVariable("VQ_RENDER_DIR");
        if (!png.isEmpty()) {
            // The R4 window is shown, with a short pause for it to paint, before the frame and the
            // window are saved.
            set->showWindow(ListR4);
            QTest::qWait(300);
            frame->grab().save(png + (china ? "/frame_china.png" : "/frame_taiwan.png"));
            set->window(ListR4)->grab().save(png + (china ? "/r4_live_china.png" : "/r4_live_taiwan.png"));
        }

        // Offline: the saved lists fill the same windows.
        ASSERT_TRUE(waitFor([&] {
            return link->files().fileSize(DataFiles::fileName(DataFile::GainPercent, china)) > 0 &&
                   link->files().fileSize(DataFiles::fileName(DataFile::SerchStock, china)) > 0;
        }));
        closeClient();
        server.stop();
        TFormMainAP::Options o;
        o.autoLogin = true;
        o.autoOffline = true;
        o.serverAddress = server.address();
        startClient(o, china);
        ASSERT_TRUE(waitFor([&] { return store->directoryLoaded() && frame->functionWindows().size() == 1; }));
        // No menu command is triggered here: the saved files alone must have filled every list
        // window by the time start-up ends.
        for (const auto& command : kListCommands) {
            SCOPED_TRACE(command.first);
            const int id = command.second;
            EXPECT_GT(listedRows(frame->listWindows(), id), 0);
        }
        // The server was already stopped above, so only the client is left to close.
        closeClient();
    }
}

TEST_F(EndToEnd, WindowsAskForTheirPagesAgainWhenTheServerComesBack)
{
    ASSERT_TRUE(server.start({}));
    startClient(online("demo"));
    ASSERT_TRUE(waitFor([&] { return store->directoryLoaded() && frame->functionWindows().size() == 1; }));
    // A second window is opened; the first keeps the quote page and the new one becomes the day
    // window.
    frame->newFunctionWindow();
    ASSERT_EQ(frame->functionWindows().size(), 2);
    TFormClient* quotes = frame->functionWindows().first();
    TFormClient* day = frame->functionWindows().last();
    // The new window has shown its first page (it asks for its quote rows) before it
    // is sent to the day page.
    const QByteArray secondQuotes = "command " + QByteArray::number(proto::cmd::Quotes) + " '" +
                                    QByteArray::number(day->tag()) + ';';
    ASSERT_TRUE(waitFor([&] { return server.log().contains(secondQuotes); })) << server.log().constData();
    ASSERT_EQ(quotes->activePage(), funcwin::Page::Quote);
    day->selectPage(funcwin::Page::Day);
    // The second directory entry is the stock chosen, so the day page asks for daily bars.
    day->chooseStock(store->entries()[1]);
    ASSERT_TRUE(waitFor([&] { return server.log().contains("command " + QByteArray::number(proto::cmd::DailyBars)); }))
        << server.log().constData();

    // The server goes away and comes back on the same port; nobody touches the client.
    const quint16 port = server.port();
    server.stop();
    // The client has to notice it is logged out before the restart, so the login that follows is a
    // new one.
    ASSERT_TRUE(waitFor([&] { return !link->session().isLoggedIn(); }));
    // The base start is called with an explicit port, since DemoServer::start takes none; this
    // list must match the fixed arguments in DemoServer::start.
    ASSERT_TRUE(server.DemoServerProcess::start(QStringLiteral(VQ_DEMO_SERVER_EXE),
                                                {"--date", "2024-06-12", "--history-days", "60", "--seed", "11"}, port));
    ASSERT_TRUE(waitFor([&] { return link->session().isLoggedIn() && store->directoryLoaded(); }));
    // Both windows ask the new server for their pages without a click.
    const auto asked = [&](int code) { return server.log().contains("command " + QByteArray::number(code) + " "); };
    ASSERT_TRUE(waitFor([&] { return asked(proto::cmd::Quotes) && asked(proto::cmd::DailyBars); }, 15000))
        << server.log().constData();
    // After the reconnect the day window is still on its day page.
    EXPECT_EQ(day->activePage(), funcwin::Page::Day);
}

TEST_F(EndToEnd, AConditionComposedInTheDialogIsEvaluatedAndItsResultOpened)
{
    ASSERT_TRUE(server.start({}));
    startClient(online("screener"));
    ASSERT_TRUE(waitFor([&] { return store->directoryLoaded() && frame->functionWindows().size() == 1; }));
    // The server's reference conditions arrive with the login.
    ASSERT_TRUE(waitFor([&] { return !frame->screeningState()->references().isEmpty(); }));
    screening::TFormSerchStock* dialog = frame->serchStockDialog();
    Answers answers;
    // The fake prompts answer the dialog's questions from answers, so no real input dialog blocks
    // the test.
    dialog->setPrompts(std::make_unique<FakePrompts>(answers));

    // The function window's drop-down opens the dialog on its slot.
    TFormClient* w = frame->foremostWindow();
    ASSERT_NE(w, nullptr);
    QMenu* conditions = w->funcToolBar()->findChild<QMenu*>(QStringLiteral("MenuScreeningConditions"));
    ASSERT_NE(conditions, nullptr);
    // There are ten condition slots; the third action opens the dialog on slot 2.
    ASSERT_EQ(conditions->actions().size(), 10);
    conditions->actions()[2]->trigger();
    ASSERT_TRUE(waitFor([&] { return dialog->isVisible(); }, 5000));
    EXPECT_EQ(dialog->editor().slot(), 2);

    // Close above the decision price today, composed with the buttons.
    answers.days = {0, 0};
    // Events are processed after each button, so each click has taken effect before the next.
    for (const char code : {'C', '>', 'd'}) {
        QTest::mouseClick(dialog->itemButton(screening::tagOfCode(code)), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(frame->screeningState()->userBlock().condition(2), QByteArray("(C0>d0)"));
    dialog->okButton()->click();
    EXPECT_FALSE(dialog->isVisible());

    // The server keeps the slot, evaluates it and answers; the frame asks whether to
    // look now, and Yes shows the result in the function window.
    ASSERT_TRUE(waitFor([&] { return frame->screeningAnswerBox() != nullptr; })) << server.log().constData();
    QMessageBox* box = frame->screeningAnswerBox();
    // The object name tells the outcome apart: ScreeningViewNow when there are matches,
    // ScreeningNoMatch further down when there are none. On failure the box's text is printed.
    ASSERT_EQ(box->objectName(), QStringLiteral("ScreeningViewNow")) << qPrintable(box->text());
    lists::TOKBottomDlgBSInfo* l4 = frame->listWindows()->bsInfo(ListL4);
    const int rows = int(l4->data().list().size());
    // The result must be neither empty nor the whole directory, so the condition really filtered
    // the stocks.
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, store->count());
    // The caption carries the row count, inserted through %1.
    EXPECT_EQ(l4->data().caption(), QString::fromUtf8("智能选股 [共有 %1 ]").arg(rows));
    box->button(QMessageBox::Yes)->click();
    // The list source mark shows the window is now listing the screening result.
    ASSERT_TRUE(waitFor([&] { return w->listSourceMark() == QStringLiteral("ToolButtonSerchStock"); }, 5000));
    EXPECT_EQ(w->nameList()->count(), rows);
    // The window's first stock must be the list's first, so the order was kept.
    EXPECT_EQ(QByteArray(w->stockList().front().key), QByteArray(l4->data().list().front().key));
    EXPECT_TRUE(server.log().contains("condition matched")) << server.log().constData();
    const QString png = qEnvironmentVariable("VQ_RENDER_DIR");
    if (!png.isEmpty()) {
        frame->listWindows()->showWindow(ListL4);
        QTest::qWait(500);
        frame->grab().save(png + "/frame_screening_result.png");
        l4->grab().save(png + "/l4_screening_result.png");
    }

    // The menu shows the result list again; the slot came back from the server's copy
    // of the user block at the next login.
    frame->menuAction(QStringLiteral("ActionUserPickStock"))->trigger();
    EXPECT_TRUE(l4->isVisible());
    closeClient();
    // The second run with the same user has to get slot 2 back from the server.
    startClient(online("screener"));
    ASSERT_TRUE(waitFor([&] { return frame->screeningState()->userBlock().condition(2) == "(C0>d0)"; }));

    // A malformed condition matches nothing: the frame says so.
    frame->sendConditionSlot("(C0>>d0)", 5);
    ASSERT_TRUE(waitFor([&] { return frame->screeningAnswerBox() != nullptr; }));
    EXPECT_EQ(frame->screeningAnswerBox()->objectName(), QStringLiteral("ScreeningNoMatch"));
    EXPECT_TRUE(server.log().contains("condition not evaluated")) << server.log().constData();
}

TEST_F(EndToEnd, GroupEditsReachTheServerAndComeBackAtTheNextLogin)
{
    ASSERT_TRUE(server.start({}));
    startClient(online("groups"));
    // The window has shown its first list (the server's starter group).
    ASSERT_TRUE(waitFor([&] {
        // A non-empty first list means the server's starter group has been shown, so the window is
        // ready.
        return store->directoryLoaded() && frame->functionWindows().size() == 1 &&
               !frame->functionWindows().first()->stockList().empty();
    })) << server.log().constData();
    // The manager: group 3, a stock typed into the picker, the group renamed.
    frame->openUserStockManager();
    TUserStockManager* manager = frame->userStockManager();
    ASSERT_TRUE(waitFor([&] { return manager->isVisible(); }, 5000));
    // Index 2 is the third group.
    manager->selectGroup(2);
    // A digit key in the manager opens the stock picker.
    QTest::keyClick(manager, Qt::Key_6);
    TDlgUserSelectStock* picker = frame->stockPicker();
    ASSERT_TRUE(waitFor([&] { return picker->isVisible(); }, 5000));
    QTest::keyClicks(picker->editField(), QStringLiteral("00000"));
    ASSERT_GT(picker->listBox()->count(), 0);
    snap(picker, "stock-picker");
    // The first result's key is what the group and the later checks must hold.
    const QByteArray key = fixedField(picker->results().front().stock.key);
    QTest::keyClick(picker->editField(), Qt::Key_Return);
    // The server's starter group holds it already: the question, answered Yes.
    if (auto* question = manager->findChild<QMessageBox*>(QStringLiteral("ManagerQuestion")); question && question->isVisible())
        question->button(QMessageBox::Yes)->click();
    EXPECT_EQ(fixedField(manager->groups()[2].stocks[0].key), key);
    // The new name contains an ASCII comma and semicolon; after the next login they must come back
    // as full-width characters.
    manager->renameGroup(2, QStringLiteral("A,B;C"));
    snap(manager, "group-manager");
    // Accepting the manager stores the group at once, before any round trip to the server.
    manager->accept();
    // Kept at once; a window showing the group lists it.
    EXPECT_EQ(fixedField(store->userGroup(2).stocks[0].key), key);
    TFormClient* w = frame->functionWindows().first();
    w->loadList(funcwin::ListSource::userGroup(2));
    ASSERT_TRUE(waitFor([&] { return !w->stockList().empty(); }, 5000));
    EXPECT_EQ(fixedField(w->stockList().front().key), key);

    // Digits typed in the window open the picker; Enter shows the stock there.
    w->activateWindow();
    // A digit typed in the function window opens the same picker.
    QTest::keyClick(w, Qt::Key_6);
    ASSERT_TRUE(waitFor([&] { return picker->isVisible(); }, 5000));
    QTest::keyClicks(picker->editField(), QStringLiteral("00002"));
    ASSERT_GT(picker->listBox()->count(), 0);
    const QByteArray second = fixedField(picker->results().front().stock.key);
    QTest::keyClick(picker->editField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return fixedField(w->currentStock().key) == second; }, 5000));
    // The add button: the quick add into position 12 of the group stores it second
    // (the group is compacted).
    w->loadList(funcwin::ListSource::userGroup(2));
    QAction* add = w->funcToolBar()->findChild<QAction*>(QStringLiteral("ToolButtonAddUserStock"));
    ASSERT_NE(add, nullptr);
    add->trigger();
    TOKBottomDlgChoiceStock* quick = frame->quickAddDialog();
    // A quick-add question may come before the dialog; each poll answers it Yes until the dialog
    // shows.
    ASSERT_TRUE(waitFor([&] {
        if (auto* q = frame->findChild<QMessageBox*>(QStringLiteral("QuickAddQuestion")); q && q->isVisible())
            q->button(QMessageBox::Yes)->click();
        return quick->isVisible();
    }, 5000));
    quick->groupBox()->setCurrentIndex(2);
    // Row 11 is position 12; since the group is compacted, the stock is stored second, and the
    // slot after it reads "------".
    quick->positions()->setCurrentRow(11);
    snap(quick, "quick-add");
    quick->accept();
    EXPECT_EQ(fixedField(store->userGroup(2).stocks[1].key), second);
    EXPECT_EQ(fixedField(store->userGroup(2).stocks[2].key), "------");
    ASSERT_TRUE(waitFor([&] { return w->stockList().size() == 2; }, 5000));

    // A new run: the server's login reply brings the group back, the separators in the
    // name as full-width characters.
    ASSERT_TRUE(waitFor([&] { return server.log().contains("group 2"); }, 5000)) << server.log().constData();
    closeClient();
    startClient(online("groups"));
    ASSERT_TRUE(waitFor([&] { return store->directoryLoaded() && loggedIn(); })) << server.log().constData();
    // The stored name is GB-encoded, so the expected name is encoded the same way.
    EXPECT_EQ(fixedField(store->userGroup(2).name), CodePage::encodeGb(QString::fromUtf8("A，B；C")));
    EXPECT_EQ(fixedField(store->userGroup(2).stocks[0].key), key);
    EXPECT_EQ(fixedField(store->userGroup(2).stocks[1].key), second);
}

// Counts beeps in place of making a sound, so the test can check that the alert beeped.
class CountingSound : public AlertSound {
public:
    void beep(BeepKind) override { ++beeps; }
    int beeps = 0;
};

TEST_F(EndToEnd, AnAlertSetInTheSettingsFiresAsAPopupWithABeep)
{
    ASSERT_TRUE(server.start({"--alert-every", "0", "--clock", "10:40"}));
    setAppValue("WeightIndexClose", "0");
    startClient(online("alerts"));
    CountingSound sound;
    // The sound can be installed only once startClient has built the link; it lives on this test's
    // stack.
    link->installAlertBeep(&sound);
    // The beep object is one shared instance, so it is unmuted here in case an earlier state kept
    // it muted.
    AlertBeep::instance().setMuted(false);
    ASSERT_TRUE(waitFor([&] {
        return store->directoryLoaded() && frame->functionWindows().size() == 1 &&
               !frame->functionWindows().first()->stockList().empty();
    })) << server.log().constData();
    // Any price at or above 0.01: fires at once.
    frame->openUserSetup(TUserSetup::AlertPage);
    TUserSetup* setup = frame->userSetup();
    ASSERT_TRUE(waitFor([&] { return setup->isVisible(); }, 5000));
    const STOCK_NAME* stock = store->findByKey("1600000");
    ASSERT_NE(stock, nullptr);
    // Row 0 of the alert table: stock, first bit box and price are set both through the setup's
    // calls and in the field itself.
    setup->selectRow(0);
    setup->stockChosen(*stock);
    setup->setBitBox(0, true);
    setup->priceTyped(true, QStringLiteral("0.01"));
    setup->priceField(true)->setText(QStringLiteral("0.01"));
    snap(setup, "setup-alerts");
    // The loop only takes pictures of the three other pages.
    for (int page : {0, 1, 2}) {
        setup->pages()->setCurrentIndex(page);
        snap(setup, page == 0 ? "setup-colours" : page == 1 ? "setup-quote" : "setup-other");
    }
    // The chart-hint switch of the other page reaches the charts at once, before OK.
    auto* hintSwitch = setup->findChild<QCheckBox*>(QStringLiteral("Switch3"));
    ASSERT_NE(hintSwitch, nullptr);
    ASSERT_FALSE(ChartHint::switchedOff());
    // The click at x = 6 and half the height lands on the box at the checkbox's left. The second
    // click turns the hints back on, so this test leaves ChartHint as it found it.
    QTest::mouseClick(hintSwitch, Qt::LeftButton, {}, QPoint(6, hintSwitch->height() / 2));
    EXPECT_TRUE(ChartHint::switchedOff());
    QTest::mouseClick(hintSwitch, Qt::LeftButton, {}, QPoint(6, hintSwitch->height() / 2));
    EXPECT_FALSE(ChartHint::switchedOff());
    setup->accept();
    // One entry, fields separated by commas and ended by ";".
    EXPECT_EQ(frame->alertTable().text(), "1600000,1,0.01,0;");

    // The server's alert: a pop-up offering the stock, and the beep.
    PopupMessageWindow* popup = frame->popupWindow();
    bool seen = false;
    // Other pop-ups are cleared with OK until the one that offers a jump to the alert's stock
    // appears.
    ASSERT_TRUE(waitFor([&] {
        if (!popup->isVisible())
            return false;
        if (popup->jumpOffered() && fixedField(popup->jumpEntry().key) == "1600000") {
            seen = true;
            return true;
        }
        popup->okButton()->click();   // the welcome notice and the like
        return false;
    })) << server.log().constData();
    EXPECT_TRUE(seen);
    // The text has to contain the stock's key without its first character.
    EXPECT_TRUE(popup->shownText().contains(QStringLiteral("600000")));
    snap(popup, "popup-alert");
    snap(frame.get(), "frame-with-trend");
    ASSERT_TRUE(waitFor([&] { return sound.beeps > 0; }, 5000));
    // The jump: the foremost window shows the stock.
    popup->jumpButton()->click();
    TFormClient* w = frame->functionWindows().first();
    ASSERT_TRUE(waitFor([&] { return fixedField(w->currentStock().key) == "1600000"; }, 5000));

    // The next login brings the table back with the user block.
    closeClient();
    startClient(online("alerts"));
    // The table, with its single entry, must come back with the user block at the next login.
    ASSERT_TRUE(waitFor([&] { return loggedIn() && frame->alertTable().usedCount() == 1; }));
    EXPECT_EQ(frame->alertTable().text(), "1600000,1,0.01,0;");
}

TEST_F(EndToEnd, TheTrendPanelFillsLive)
{
    ASSERT_TRUE(server.start({"--clock", "10:30"}));
    startClient(online("trend"));
    // Under the given clock the trend panel must fill from the live feed once the directory is in.
    ASSERT_TRUE(waitFor([&] { return store->directoryLoaded() && frame->trendPanel()->data().count() > 0; }))
        << server.log().constData();
    // The count must equal the capacity: the panel holds as many points as it has room for.
    EXPECT_EQ(frame->trendPanel()->data().capacity(), frame->trendPanel()->data().count());
}

TEST_F(EndToEnd, TaiwanModeLogsIn)
{
    ASSERT_TRUE(server.start({"--mode", "taiwan"}));
    startClient(online("demo"), false);
    ASSERT_TRUE(waitFor([&] { return store->directoryLoaded() && frame->functionWindows().size() == 1; }));
    // The Taiwan state text differs from the one loggedIn checks, so it is compared here directly.
    EXPECT_EQ(frame->stateCell()->text(), QString::fromUtf8("權限檢查完成"));
    EXPECT_TRUE(frame->statusTextCell()->plainText().startsWith(QString::fromUtf8("使用中")));
}

// ---- the program ----

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each Program test writes an ini file under KRM in its own settings folder and passes
        // that folder to the client with --settings.
        fixtures::ensureApplication();
        ASSERT_TRUE(settings.isValid());
        QDir().mkpath(settings.filePath("KRM"));
        QFile ini(settings.filePath("KRM/Velonquist_QV.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The same two values as in EndToEnd's setup, with the work folder inside the temporary
        // directory.
        ini.write("[General]\nAgreementAccepted=1\nNewWorkDir=" + settings.filePath("work").toUtf8() + "\n");
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child runs without a display, takes its password from the environment, and has no
        // session-bus address.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELONQUIST_PASSWORD", "pw");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        return env;
    }
    QTemporaryDir settings;
};

TEST_F(Program, HeadlessDemoRunWritesAScreenshotOfTheLoggedInFrame)
{
    DemoServer server;
    ASSERT_TRUE(server.start({}));
    const QString png = settings.filePath("frame.png");
    QProcess client;
    client.setProcessEnvironment(environment());
    // The address goes in with an "IP:" prefix; the client takes the screenshot after 5000 ms and
    // then exits.
    client.start(QStringLiteral(VQ_CLIENT_EXE), {"--settings", settings.path(), "IP:" + server.address(), "--login", "demo",
                                                 "--screenshot", png, "--after", "5000"});
    // waitForFinished returns false if the child is still running when kWaitMs run out; a zero
    // exit code then shows it finished cleanly.
    ASSERT_TRUE(client.waitForFinished(kWaitMs));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().constData();
    const QImage shot(png);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 600);
    // Closed in order: the layout and the window count are stored.
    QSettings ini(settings.filePath("KRM/Velonquist_QV.ini"), QSettings::IniFormat);
    // Only an orderly close stores these two values.
    EXPECT_EQ(ini.value("ActiveWindows").toString(), "1");
    EXPECT_EQ(ini.value("WindowState").toString(), "wsNormal");
}

TEST_F(Program, AScreenshotAtADisplayScaleOfTwoIsTheWholeWindowAtThatScale)
{
    const QString png = settings.filePath("scaled.png");
    QProcess client;
    QProcessEnvironment env = environment();
    env.insert("QT_SCALE_FACTOR", "2");
    client.setProcessEnvironment(env);
    // No server is needed: the client starts offline.
    client.start(QStringLiteral(VQ_CLIENT_EXE), {"--settings", settings.path(), "--offline", "--screenshot", png, "--after", "2500"});
    ASSERT_TRUE(client.waitForFinished(kWaitMs));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().constData();
    const QImage shot(png);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 1200);   // the frame is at least 600 wide, twice over
    // The window fills the picture: its lower right quarter is the window's own
    // (the status bar, the client area), not the picture's background.
    const QColor background(0x3c, 0x4a, 0x5c);
    int window = 0;
    // Samples every 7 px in the lower-right quarter, staying 4 px from the edge. A 1200×800
    // picture gives 86 columns × 57 rows, about 4900 points, of which more than 100 must differ
    // from the backdrop.
    for (int y = shot.height() / 2; y < shot.height() - 4; y += 7)
        for (int x = shot.width() / 2; x < shot.width() - 4; x += 7)
            window += shot.pixelColor(x, y) != background;
    EXPECT_GT(window, 100);
}

TEST_F(Program, SecondStartLeavesTheFirstRunning)
{
    QProcess first;
    first.setProcessEnvironment(environment());
    first.start(QStringLiteral(VQ_CLIENT_EXE), {"--settings", settings.path(), "--offline"});
    ASSERT_TRUE(first.waitForStarted(20000));
    // The name comes from the settings path, so two runs with the same settings share one name.
    const QString lock = SingleInstance::nameFor(settings.path());
    // Up once its local server listens.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QLocalSocket probe;
        probe.connectToServer(lock);
        return probe.waitForConnected(200);
    }, kWaitMs));

    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QStringLiteral(VQ_CLIENT_EXE), {"--settings", settings.path(), "--offline"});
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    // With the same settings the second run exits with code 0, says on stderr that the program is
    // already running, and leaves the first one running.
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("already running"));
    EXPECT_EQ(first.state(), QProcess::Running);
    // The first instance is asked to end, and killed if it has not finished within 10 s.
    first.terminate();
    if (!first.waitForFinished(10000))
        first.kill();
}

#else
// Without the server the whole suite is this one skipped test.
TEST(EndToEnd, NeedsTheDemoServer)
{
    GTEST_SKIP() << "built without the demo server";
}
#endif

}  // namespace
