#pragma once

// The main frame: an MDI frame with up to five function windows, two status bars with
// painted cells, the trend panel and news bar slots and the start message. It runs
// the start-up sequence (agreement, login dialog, account checks, connection or
// offline replay), answers what its windows ask of it (FrameCommands), manages the
// function windows and their tags, and keeps its layout in the settings store.
//
// Dialogs are modal without nested event loops (QDialog::open); each step of the
// start-up sequence continues when its dialog finishes.

#include "mainframe/FrameSettings.h"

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
namespace screening { class ScreeningState; class TFormSerchStock; }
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
    void openListWindow(int windowId);
    // Centres the frame and lays the list windows out again, then says so.
    void restorePositions();
    // Opens a web address of the server in the desktop's browser: only a valid http or
    // https address; anything else is reported to the user. False when nothing opened.
    bool openWebAddress(const QByteArray& address, bool addScheme);
    // Prints `widget` scaled to fit the printer's page, centred; false when nothing printed.
    static bool printWidget(QWidget* widget, QPrinter& printer);
    // The desktop's browser (tests put a recorder in its place).
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_openUrl = std::move(opener); }

    // ---- state, for the windows and for tests ----
    QMdiArea* mdiArea() const { return m_mdi; }
    TPasswordDlg* passwordDlg() const { return m_login; }
    TAgreementDlg* agreementDlg() const { return m_agreement; }
    PopupMessageWindow* popupWindow() const { return m_popup; }
    PopupMessageWindow* questionWindow() const { return m_question; }
    TextCell* stateCell() const { return m_stateCell; }
    ProgressCell* progressCell() const { return m_progressCell; }
    MovingTextCell* statusTextCell() const { return m_statusCell; }
    MovingTextCell* scrollCell(int section) const { return section == 0 ? m_scroll0 : m_scroll1; }
    StatusBarRow* messageBar() const { return m_messageBar; }
    StatusBarRow* scrollBar() const { return m_scrollBar; }
    QLabel* startMessage() const { return m_startMessage; }
    QWidget* trendPanelSlot() const { return m_trendSlot; }
    TrendPanel* trendPanel() const { return m_trend; }
    TDlgUserSelectStock* stockPicker() const { return m_picker; }
    TUserStockManager* userStockManager() const { return m_manager; }
    TOKBottomDlgChoiceStock* quickAddDialog() const { return m_choice; }
    TUserSetup* userSetup() const { return m_setup; }
    const userstocks::AlertTable& alertTable() const { return m_alerts; }
    // The settings dialog on one of its pages (0 colours .. 3 alerts).
    void openUserSetup(int page);
    void openUserStockManager();
    // A group edited in a dialog: compacted, kept and sent; the windows are told.
    void storeUserGroup(int index, const USER_GROUP& group);
    // The quick add of a stock (prepare step, then the dialog).
    void quickAdd(const STOCK_NAME& stock, int targetGroup);
    // The function window's alert button: the question, then the alert page.
    void alertSetupFor(const STOCK_NAME& stock);
    // The switches of the settings onto the link, the beep and the pop-up window.
    void applyUserSwitches();
    NewsBarSlot* newsBar() const { return m_newsBar; }
    QAction* saveDataAction() const { return m_actSaveData; }
    lists::ListWindowSet* listWindows() const { return m_lists; }
    TFormCommonStockList* commonStockList() const { return m_commonList; }
    futures::FuturesWindowSet* futuresWindows() const { return m_futures; }
    // The user block the server keeps for the account (condition slots, alert table).
    UserBlock& userBlock() { return m_userBlock; }
    screening::ScreeningState* screeningState() const { return m_screening; }
    screening::TFormSerchStock* serchStockDialog() const { return m_serchStock; }
    // The question (or notice) after the last screening result, while it is open.
    QMessageBox* screeningAnswerBox() const { return m_screeningBox; }
    // Opens the screening dialog; with `slot` 0..9 that condition is selected.
    void openScreeningDialog(int slot);
    // The sales-chat and notice browser windows, the external-programs form.
    TCommonBrowser* chatBrowser() const { return m_chat; }
    TCommonBrowser* noticeBrowser() const { return m_notice; }
    TFormExternalApp* externalApps() const { return m_externalApps; }
    // Shows the chat window when the server supplied its address.
    void showSalesChat();
    // The external-programs form: set-up mode from the menu, run mode from F12.
    void showExternalApps(bool setupMode);
    // The notice pop-up's periodic duty: shows it when its interval has passed.
    void noticeDuty();
    QMenu* helpMenu() const { return m_helpMenu; }
    // A menu command by its object name ("ActionDayEnergy", ...).
    QAction* menuAction(const QString& objectName) const;
    QAction* multiMonitorAction() const { return m_actMultiMonitor; }

    // Function windows in the frame (MDI children) and the extra top-level ones.
    QList<TFormClient*> functionWindows() const;
    QList<TFormClient*> extraWindows() const;
    QList<int> openTags() const;
    int windowsToReopen() const { return m_reopenCount; }
    bool multiMonitorMode() const { return m_multiMonitor; }
    bool sequenceRunning() const { return m_sequenceBusy; }
    // The foremost function window: the active MDI child, else the first extra window.
    TFormClient* foremostWindow() const;

signals:
    // The login dialog was confirmed and the connection (or the replay) started.
    void sessionStarted(bool offline);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenu();
    QAction* addItem(QMenu* menu, const char* name, const char* big5, const char* gb, std::function<void()> run);
    QAction* addCheck(QMenu* menu, const char* name, const char* big5, const char* gb, std::function<void(bool)> run);
    void buildHelpMenu();
    void fillWindowsMenu();
    void toggleSaveData(bool on);
    void askPrint();
    void printTarget();
    void askUpdate();
    void tileFunctionWindows(Qt::Orientation orientation);
    void placeTrendPanel(bool top);
    void showCommonStockList();
    // A screening result arrived: the question whether to see it now.
    void screeningResultArrived();
    // Plain-text message box, not modal for the event loop, deleted when closed.
    QMessageBox* messageBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
                            QMessageBox::StandardButtons buttons, const char* name);
    void buildStatusBars();
    void connectLink();
    // Runs `step` after the current event, unless the frame is closing by then.
    void later(std::function<void()> step);
    // Every open function window, queued.
    void forEachWindowLater(std::function<void(TFormClient*)> call);

    // start-up sequence, step by step
    void startupSequence();
    void askMultiMonitorQuestion(std::function<void()> next);
    void showAgreement(std::function<void()> next);
    void showLoginDialog();
    void loginDialogFinished(int result);
    void accountRefused(const QString& text);
    void closeProgram();

    void setStatusText(const QString& text);
    void layoutFrame();
    // The pop-up window shows its next message soon.
    void startPopups() { m_popupTimer.start(); }
    void showNewVersion();
    void restoreAllWindows();
    void focusLastWindow();
    void openFunctionWindows(int count);
    void popupTimerFired();
    void showStartMessage(bool show);
    void animateStartMessage();
    void forgetExtraWindow(int tag);
    QScreen* freeScreenForExtraWindow() const;
    void setMultiMonitor(bool on, bool store);

    FrameLink* m_link;
    PasswordKeyring* m_keyring;
    Options m_options;

    QMdiArea* m_mdi = nullptr;
    QSplitter* m_split = nullptr;
    QWidget* m_trendSlot = nullptr;
    TrendPanel* m_trend = nullptr;
    TDlgUserSelectStock* m_picker = nullptr;
    TUserStockManager* m_manager = nullptr;
    TOKBottomDlgChoiceStock* m_choice = nullptr;
    TUserSetup* m_setup = nullptr;
    PopupVoice* m_voice = nullptr;
    userstocks::AlertTable m_alerts;
    NewsBarSlot* m_newsBar = nullptr;
    TCommonBrowser* m_chat = nullptr;
    TCommonBrowser* m_notice = nullptr;
    TFormExternalApp* m_externalApps = nullptr;
    QTimer* m_noticeTimer = nullptr;
    QElapsedTimer m_noticeShown;
    int m_noticeInterval = 10000;
    QByteArray m_noticeAddress;
    QLabel* m_startMessage = nullptr;
    StatusBarRow* m_messageBar = nullptr;
    StatusBarRow* m_scrollBar = nullptr;
    TextCell* m_stateCell = nullptr;
    ProgressCell* m_progressCell = nullptr;
    MovingTextCell* m_statusCell = nullptr;
    MovingTextCell* m_scroll0 = nullptr;
    MovingTextCell* m_scroll1 = nullptr;

    TPasswordDlg* m_login = nullptr;
    TAgreementDlg* m_agreement = nullptr;
    PopupMessageWindow* m_popup = nullptr;
    PopupMessageWindow* m_question = nullptr;

    QAction* m_actNew = nullptr;
    QAction* m_actSaveData = nullptr;
    QAction* m_actMultiMonitor = nullptr;
    QAction* m_actRelink = nullptr;
    QAction* m_actQuit = nullptr;
    QAction* m_actHideTools = nullptr;
    QAction* m_actHideFunc = nullptr;
    QAction* m_actTrendTop = nullptr;
    QAction* m_actTrendClose = nullptr;
    QMenu* m_windowsMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_actUserHelp = nullptr;
    QAction* m_actAbout = nullptr;
    QList<QAction*> m_windowActions;
    QList<QAction*> m_helpActions;

    lists::ListWindowSet* m_lists = nullptr;
    TFormCommonStockList* m_commonList = nullptr;
    futures::FuturesWindowSet* m_futures = nullptr;
    UserBlock m_userBlock;
    screening::ScreeningState* m_screening = nullptr;
    screening::TFormSerchStock* m_serchStock = nullptr;
    QPointer<QMessageBox> m_screeningBox;   // the answer to the last screening result
    std::function<bool(const QUrl&)> m_openUrl;

    QTimer m_popupTimer;
    QTimer m_startTimer;
    int m_ticks = 0;
    int m_alignPhase = -1;

    FrameLayout m_layout;
    QString m_workDir;
    QString m_newVersion;
    int m_reopenCount = 1;
    bool m_sequenceBusy = false;
    bool m_multiMonitorAsked = false;
    bool m_multiMonitor = false;
    bool m_agreementThisRun = false;
    bool m_autoConfirmUsed = false;
    bool m_directoryLoadedThisRun = false;
    bool m_trendClosed = true;
    bool m_closing = false;
    std::array<QPointer<TFormClient>, kMaxFunctionWindows> m_extra{};
};
