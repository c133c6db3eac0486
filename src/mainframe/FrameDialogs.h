#pragma once

// The dialogs and side windows the frame owns, created once with the frame as their
// parent: the stock picker, the user-stock manager and quick add, the settings dialog
// (with the alert table it edits), the screening dialog, the industry ranking, the
// common stock lists, the chat and notice browsers and the external-programs form. It
// opens them as the menu and the function windows ask, stores the groups the dialogs
// edit, shows the notice browser when its interval has passed, and hides them all when
// the frame closes.

#include "userstocks/AlertTable.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

class FrameCommands;
class FrameLink;
class QRect;
class QTimer;
class QWidget;
class TCommonBrowser;
class TDlgUserSelectStock;
class TFormCommonStockList;
class TFormExternalApp;
class TOKBottomDlgChoiceStock;
class TUserSetup;
class TUserStockManager;
struct USER_GROUP;
namespace screening { class ScreeningState; class TDlgListStock; class TFormSerchStock; }

class FrameDialogs : public QObject {
    Q_OBJECT
public:
    // `frame` parents every dialog; `commands` is what the screening dialog asks of the
    // frame; `closing` is the frame's closing flag.
    FrameDialogs(QWidget* frame, FrameLink& link, FrameCommands& commands, screening::ScreeningState& screening,
                 const bool& closing);

    TDlgUserSelectStock* stockPicker() const { return m_picker; }
    TUserStockManager* userStockManager() const { return m_manager; }
    TOKBottomDlgChoiceStock* quickAddDialog() const { return m_choice; }
    TUserSetup* userSetup() const { return m_setup; }
    screening::TFormSerchStock* serchStockDialog() const { return m_serchStock; }
    screening::TDlgListStock* industryRanking() const { return m_listStock; }
    TFormCommonStockList* commonStockList() const { return m_commonList; }
    TCommonBrowser* chatBrowser() const { return m_chat; }
    TCommonBrowser* noticeBrowser() const { return m_notice; }
    TFormExternalApp* externalApps() const { return m_externalApps; }

    // The alert table: read from the server's user block; the settings dialog's alert
    // page edits it, and a confirmed table is kept and uploaded.
    const userstocks::AlertTable& alertTable() const { return m_alerts; }
    void readUserBlock(const QByteArray& block) { m_alerts.readUserBlock(block); }

    // The settings dialog on one of its pages (0 colours .. 3 alerts).
    void openUserSetup(int page);
    void openUserStockManager();
    // A group edited in a dialog: compacted, kept and sent; the windows are told.
    void storeUserGroup(int index, const USER_GROUP& group);
    // The screening dialog; with `slot` 0..9 that condition is selected.
    void openScreeningDialog(int slot);
    // The external-programs form: set-up mode from the menu, run mode from F12.
    void showExternalApps(bool setupMode);
    // The chat window, when the server supplied its address.
    void showSalesChat();
    void showCommonStockList();

    // The server's chat and notice pages, and the notice interval (ms).
    void setChatPage(const QByteArray& address);
    void setNoticePage(int displayTime, const QByteArray& address);
    void setNoticeInterval(int ms) { m_noticeInterval = ms; }
    // The notice pop-up's periodic duty: shows it when its interval has passed.
    void noticeDuty();
    // The browser windows stand at their corners of `client` (global coordinates).
    void setBrowserReference(const QRect& client);

    // Closing, in two steps: the notice timer stops, the browsers close and the
    // external-programs form is rejected; later every dialog still visible hides.
    void closeBrowsers();
    void hideDialogs();

private:
    QWidget* m_frame;
    FrameLink& m_link;
    const bool& m_closing;
    userstocks::AlertTable m_alerts;
    TDlgUserSelectStock* m_picker = nullptr;
    TUserStockManager* m_manager = nullptr;
    TOKBottomDlgChoiceStock* m_choice = nullptr;
    TUserSetup* m_setup = nullptr;
    screening::TFormSerchStock* m_serchStock = nullptr;
    screening::TDlgListStock* m_listStock = nullptr;
    TFormCommonStockList* m_commonList = nullptr;
    TCommonBrowser* m_chat = nullptr;
    TCommonBrowser* m_notice = nullptr;
    TFormExternalApp* m_externalApps = nullptr;
    QTimer* m_noticeTimer = nullptr;
    QElapsedTimer m_noticeShown;
    int m_noticeInterval = 10000;
    QByteArray m_noticeAddress;
};
