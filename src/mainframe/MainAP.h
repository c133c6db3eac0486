#pragma once

// The main frame: an MDI frame with up to five function windows, two status bars with
// painted cells, the trend panel and news bar slots and the start message. It wires
// its parts, each in its own file: the menu bar built from one table (MainMenu), the
// window arrangement (WindowArrangement), the dialogs it owns (FrameDialogs), the
// start-up sequence (StartupSequence), the flows that end in a function window
// (WindowFlows) and the menu's own commands (MenuCommands). It answers what its
// windows ask of it (FrameCommands) and keeps its layout in the settings store.
//
// Dialogs are modal without nested event loops (QDialog::open); each step of the
// start-up sequence continues when its dialog finishes.

#include "mainframe/FrameDialogs.h"
#include "mainframe/FrameSettings.h"
#include "mainframe/MainMenu.h"
#include "mainframe/MenuCommands.h"
#include "mainframe/StartupSequence.h"
#include "mainframe/WindowArrangement.h"
#include "mainframe/WindowFlows.h"

#include "frame/FrameCommands.h"
#include "market/UserBlock.h"
#include "userstocks/AlertTable.h"
#include "market/MarketStore.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <functional>

class FrameLink;
class QMenu;
class QPrinter;
class TFormClient;
class TFormCommonStockList;
namespace futures { class FuturesWindowSet; }
namespace lists { class ListWindowSet; }
namespace screening { class ScreeningState; class TDlgListStock; class TFormSerchStock; }
class MovingTextCell;
class PasswordKeyring;
class PopupMessageWindow;
class PopupVoice;
class TDlgUserSelectStock;
class TOKBottomDlgChoiceStock;
class TrendPanel;
class TUserSetup;
class TUserStockManager;
class ProgressCell;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QSplitter;
class StatusBarRow;
class TAgreementDlg;
class TPasswordDlg;
class TextCell;

class TCommonBrowser;
class TFormExternalApp;
class WebPane;

// The news bar: a web page under the function windows, hidden unless the server
// supplies an address.
class NewsBarSlot : public QWidget {
    Q_OBJECT
public:
    explicit NewsBarSlot(QWidget* parent = nullptr);
    // The address of the news page (longer than 10 characters shows the bar).
    void setAddress(const QByteArray& address);
    const QByteArray& address() const { return m_address; }
    // The address the bar is at: the news address with "&Width=" and the bar's width.
    const QString& currentUrl() const { return m_url; }
    // Loads the page for the bar's width (again only when the width changed).
    void navigate();
    void stop();
    WebPane* pane() const { return m_pane; }

private:
    QByteArray m_address;
    QString m_url;
    WebPane* m_pane = nullptr;
};

class TFormMainAP : public QMainWindow, public FrameCommands {
    Q_OBJECT
public:
    struct Options {
        QString serverAddress;   // "IP:"
        int animationSeconds = 5;
        // Demo and test runs: the login dialog is confirmed once by itself, and no
        // question blocks (the agreement counts as accepted for this run only).
        bool autoLogin = false;
        QString loginName;
        QString loginPassword;
        bool autoOffline = false;
    };

    static constexpr int kStartMessagePointSize = 13;
    static constexpr int kPopupTimerMs = 100;
    static constexpr int kTrendPanelMinFrameHeight = 500;

    TFormMainAP(FrameLink* link, PasswordKeyring* keyring, const Options& options, QWidget* parent = nullptr);
    ~TFormMainAP() override;

    // The program title (GB on a system that is not Traditional).
    static QString programTitle();
    // Title, two blanks, the version label and the client version.
    static QString versionCaption();
    // Alignment of the start message after `ticks` poll ticks.
    static Qt::Alignment startMessageAlignment(int ticks);

    // Shows the frame in the stored window state and starts the start-up sequence
    // (after the question whether to reopen the windows of the last run).
    void showAndStart();

    // ---- what the windows ask of the frame ----
    void showStockInForemostWindow(const STOCK_NAME& stock) override;
    void refreshForemostWindow() override;
    void showPopupText(const QString& text) override;
    void sendConditionSlot(const QByteArray& condition, int slot) override;
    void sendUserBlock(const QByteArray& block) override;
    void requestRelink() override { relink(); }

    // ---- commands ----
    // Opens a function window; null when none could be opened.
    TFormClient* newFunctionWindow();
    void relink();
    // Sends the window's list request, if it has one, and shows the list window.
    void openListWindow(int windowId) { m_commands->openListWindow(windowId); }
    // Centres the frame and lays the list windows out again, then says so.
    void restorePositions() { m_windows->restorePositions(); }
    // Opens a web address of the server in the desktop's browser: only a valid http or
    // https address; anything else is reported to the user. False when nothing opened.
    bool openWebAddress(const QByteArray& address, bool addScheme) { return m_commands->openWebAddress(address, addScheme); }
    // Prints `widget` scaled to fit the printer's page, centred; false when nothing printed.
    static bool printWidget(QWidget* widget, QPrinter& printer) { return MenuCommands::printWidget(widget, printer); }
    // The desktop's browser (tests put a recorder in its place).
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_commands->setUrlOpener(std::move(opener)); }

    // ---- state, for the windows and for tests ----
    QMdiArea* mdiArea() const { return m_mdi; }
    TPasswordDlg* passwordDlg() const { return m_startup->passwordDlg(); }
    TAgreementDlg* agreementDlg() const { return m_startup->agreementDlg(); }
    PopupMessageWindow* popupWindow() const { return m_popup; }
    PopupMessageWindow* questionWindow() const { return m_startup->questionWindow(); }
    TextCell* stateCell() const { return m_stateCell; }
    ProgressCell* progressCell() const { return m_progressCell; }
    MovingTextCell* statusTextCell() const { return m_statusCell; }
    MovingTextCell* scrollCell(int section) const { return section == 0 ? m_scroll0 : m_scroll1; }
    StatusBarRow* messageBar() const { return m_messageBar; }
    StatusBarRow* scrollBar() const { return m_scrollBar; }
    QLabel* startMessage() const { return m_startMessage; }
    QWidget* trendPanelSlot() const { return m_trendSlot; }
    TrendPanel* trendPanel() const { return m_trend; }
    TDlgUserSelectStock* stockPicker() const { return m_dialogs->stockPicker(); }
    TUserStockManager* userStockManager() const { return m_dialogs->userStockManager(); }
    TOKBottomDlgChoiceStock* quickAddDialog() const { return m_dialogs->quickAddDialog(); }
    TUserSetup* userSetup() const { return m_dialogs->userSetup(); }
    const userstocks::AlertTable& alertTable() const { return m_dialogs->alertTable(); }
    // The settings dialog on one of its pages (0 colours .. 3 alerts).
    void openUserSetup(int page) { m_dialogs->openUserSetup(page); }
    void openUserStockManager() { m_dialogs->openUserStockManager(); }
    // The industry ranking dialog; the reference lists are asked for first when the
    // store holds neither.
    void openIndustryRanking();
    screening::TDlgListStock* industryRanking() const { return m_dialogs->industryRanking(); }
    // A group edited in a dialog: compacted, kept and sent; the windows are told.
    void storeUserGroup(int index, const USER_GROUP& group) { m_dialogs->storeUserGroup(index, group); }
    // The quick add of a stock (prepare step, then the dialog).
    void quickAdd(const STOCK_NAME& stock, int targetGroup) { m_flows->quickAdd(stock, targetGroup); }
    // The function window's alert button: the question, then the alert page.
    void alertSetupFor(const STOCK_NAME& stock) { m_flows->alertSetupFor(stock); }
    // The switches of the settings onto the link, the beep and the pop-up window.
    void applyUserSwitches();
    NewsBarSlot* newsBar() const { return m_newsBar; }
    QAction* saveDataAction() const { return m_actSaveData; }
    lists::ListWindowSet* listWindows() const { return m_lists; }
    TFormCommonStockList* commonStockList() const { return m_dialogs->commonStockList(); }
    futures::FuturesWindowSet* futuresWindows() const { return m_futures; }
    // The user block the server keeps for the account (condition slots, alert table).
    UserBlock& userBlock() { return m_userBlock; }
    screening::ScreeningState* screeningState() const { return m_screening; }
    screening::TFormSerchStock* serchStockDialog() const { return m_dialogs->serchStockDialog(); }
    // The question (or notice) after the last screening result, while it is open.
    QMessageBox* screeningAnswerBox() const { return m_flows->screeningAnswerBox(); }
    // Opens the screening dialog; with `slot` 0..9 that condition is selected.
    void openScreeningDialog(int slot) { m_dialogs->openScreeningDialog(slot); }
    // The sales-chat and notice browser windows, the external-programs form.
    TCommonBrowser* chatBrowser() const { return m_dialogs->chatBrowser(); }
    TCommonBrowser* noticeBrowser() const { return m_dialogs->noticeBrowser(); }
    TFormExternalApp* externalApps() const { return m_dialogs->externalApps(); }
    // Shows the chat window when the server supplied its address.
    void showSalesChat() { m_dialogs->showSalesChat(); }
    // The external-programs form: set-up mode from the menu, run mode from F12.
    void showExternalApps(bool setupMode) { m_dialogs->showExternalApps(setupMode); }
    // The notice pop-up's periodic duty: shows it when its interval has passed.
    void noticeDuty() { m_dialogs->noticeDuty(); }
    QMenu* helpMenu() const { return m_helpMenu; }
    // A menu command by its object name ("ActionDayEnergy", ...).
    QAction* menuAction(const QString& objectName) const { return m_menu->action(objectName); }
    QAction* multiMonitorAction() const { return m_actMultiMonitor; }

    // Function windows in the frame (MDI children) and the extra top-level ones.
    QList<TFormClient*> functionWindows() const { return m_windows->functionWindows(); }
    QList<TFormClient*> extraWindows() const { return m_windows->extraWindows(); }
    QList<int> openTags() const { return m_windows->openTags(); }
    int windowsToReopen() const { return m_startup->windowsToReopen(); }
    bool multiMonitorMode() const { return m_windows->multiMonitor(); }
    bool sequenceRunning() const { return m_startup->running(); }
    // The foremost function window: the active MDI child, else the first extra window.
    TFormClient* foremostWindow() const { return m_windows->foremostWindow(); }

signals:
    // The login dialog was confirmed and the connection (or the replay) started.
    void sessionStarted(bool offline);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // The menu bar's one table: every menu, command and switch with its handler.
    std::vector<MenuEntry> menuEntries();
    void placeTrendPanel(bool top);
    void closeTrendPanel(bool closed);
    void setMultiMonitor(bool on);
    void buildStatusBars();
    void connectLink();
    void updateBrowserReference();
    // Runs `step` after the current event, unless the frame is closing by then.
    void later(std::function<void()> step);

    void setStatusText(const QString& text);
    void layoutFrame();
    // The pop-up window shows its next message soon.
    void startPopups() { m_popupTimer.start(); }
    void showNewVersion();
    void openFunctionWindows(int count);
    void popupTimerFired();
    void showStartMessage(bool show);
    void animateStartMessage();

    FrameLink* m_link;
    PasswordKeyring* m_keyring;
    Options m_options;

    // The parts, children of the frame.
    WindowArrangement* m_windows = nullptr;
    StartupSequence* m_startup = nullptr;
    FrameDialogs* m_dialogs = nullptr;
    WindowFlows* m_flows = nullptr;
    MenuCommands* m_commands = nullptr;
    MainMenu* m_menu = nullptr;

    QMdiArea* m_mdi = nullptr;
    QSplitter* m_split = nullptr;
    QWidget* m_trendSlot = nullptr;
    TrendPanel* m_trend = nullptr;
    PopupVoice* m_voice = nullptr;
    NewsBarSlot* m_newsBar = nullptr;
    QLabel* m_startMessage = nullptr;
    StatusBarRow* m_messageBar = nullptr;
    StatusBarRow* m_scrollBar = nullptr;
    TextCell* m_stateCell = nullptr;
    ProgressCell* m_progressCell = nullptr;
    MovingTextCell* m_statusCell = nullptr;
    MovingTextCell* m_scroll0 = nullptr;
    MovingTextCell* m_scroll1 = nullptr;

    PopupMessageWindow* m_popup = nullptr;

    QAction* m_actSaveData = nullptr;
    QAction* m_actMultiMonitor = nullptr;
    QAction* m_actHideTools = nullptr;
    QAction* m_actHideFunc = nullptr;
    QAction* m_actTrendClose = nullptr;
    QMenu* m_helpMenu = nullptr;

    lists::ListWindowSet* m_lists = nullptr;
    futures::FuturesWindowSet* m_futures = nullptr;
    UserBlock m_userBlock;
    screening::ScreeningState* m_screening = nullptr;

    QTimer m_popupTimer;
    QTimer m_startTimer;
    int m_ticks = 0;
    int m_alignPhase = -1;

    FrameLayout m_layout;
    QString m_workDir;
    QString m_newVersion;
    bool m_directoryLoadedThisRun = false;
    bool m_trendClosed = true;
    bool m_closing = false;
};
