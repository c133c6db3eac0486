/*
 * Creates and owns the frame's secondary windows: the stock and group dialogs, the settings
 * dialog, two browser windows and the external-programs form. All of them are parented to the
 * frame, and they reach the data store through FrameLink. Alert tables confirmed in the settings
 * dialog are kept here and sent as a partial user-block edit. A one-second timer runs noticeDuty,
 * which shows the notice browser once its conditions hold. closeBrowsers stops that timer, and
 * hideDialogs hides the dialogs that are open.
 */
#include "mainframe/FrameDialogs.h"

#include "mainframe/FrameLink.h"

#include "auxwin/ui/AP_Browser.h"
#include "auxwin/ui/RunExternalApp.h"
#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "link/ClientCommands.h"
#include "screening/ui/AP_SerchStock.h"
#include "screening/ui/DlgListStock.h"
#include "userstocks/ui/ChoiceStock.h"
#include "userstocks/ui/CommonStockList.h"
#include "userstocks/ui/StockPicker.h"
#include "userstocks/ui/UserSetup.h"
#include "userstocks/ui/UserStockManager.h"

#include <QTimer>
#include <QWidget>

// m_closing refers to the caller's flag, so noticeDuty sees it change without any call. Parenting
// to the frame deletes this object together with it.
FrameDialogs::FrameDialogs(QWidget* frame, FrameLink& link, FrameCommands& commands, screening::ScreeningState& screening,
                           const bool& closing)
    : QObject(frame), m_frame(frame), m_link(link), m_closing(closing)
{
    // The stock picker, the group dialogs and the settings dialog.
    m_picker = new TDlgUserSelectStock(frame);
    m_manager = new TUserStockManager(m_link.store(), m_picker, frame);
    m_choice = new TOKBottomDlgChoiceStock(m_link.store(), frame);
    m_setup = new TUserSetup(m_link.store(), m_picker, frame);
    m_setup->setWorkDirSource([this] { return m_link.workDir(); });
    connect(m_setup, &TUserSetup::alertTableConfirmed, this, [this](const userstocks::AlertTable& table) {
        // The copy kept here is what openUserSetup hands back, so the settings dialog reopens on
        // the table last confirmed.
        m_alerts = table;
        QByteArray block;
        table.writeUserBlock(&block);
        // Only the bytes from kAlertTableOffset onward are sent, together with that offset.
        m_link.sendUserBlockEdit(table.text(), block.mid(userstocks::kAlertTableOffset), userstocks::kAlertTableOffset);
    });
    m_serchStock = new screening::TFormSerchStock(screening, commands, frame);
    m_listStock = new screening::TDlgListStock(m_link.store(), frame);
    m_commonList = new TFormCommonStockList(m_link.store(), frame);
    // The two browser windows and the external-programs form.
    m_chat = new TCommonBrowser(TCommonBrowser::chatStyle(), frame, frame);
    m_chat->setWindowTitle(CodePage::text("線上客服洽談", "在线客服洽谈"));
    m_notice = new TCommonBrowser(TCommonBrowser::noticeStyle(), frame, frame);
    m_notice->setWindowTitle(CodePage::text("公告", "公告"));
    m_externalApps = new TFormExternalApp(frame);
    m_noticeTimer = new QTimer(this);
    // Ticks every second from construction until closeBrowsers stops the timer.
    m_noticeTimer->setInterval(1000);
    connect(m_noticeTimer, &QTimer::timeout, this, &FrameDialogs::noticeDuty);
    m_noticeTimer->start();
}

void FrameDialogs::openUserSetup(int page)
{
    // The picker is hidden first because the settings dialog was built with the same picker.
    m_picker->hide();
    // The page is clamped to 0..3, so 7 opens page 3 and -1 opens page 0.
    m_setup->openOn(TUserSetup::Page(qBound(0, page, 3)), m_alerts);
}

void FrameDialogs::openUserStockManager()
{
    // The manager gets copies of all kUserGroupCount groups from the store; each group it hands
    // back goes through storeUserGroup.
    TUserStockManager::Groups groups{};
    for (int g = 0; g < kUserGroupCount; ++g)
        groups[size_t(g)] = m_link.store().userGroup(g);
    m_manager->openWith(groups, [this](int index, const USER_GROUP& group) { storeUserGroup(index, group); });
}

void FrameDialogs::storeUserGroup(int index, const USER_GROUP& group)
{
    // Filled slots to the front, the rest empty; then kept, sent and announced.
    QList<STOCK_NAME> entries;
    for (const STOCK_NAME& s : group.stocks)
        entries.append(s);
    const std::optional<USER_GROUP> rebuilt = ClientCommands::rebuildGroup(fixedField(group.name), entries);
    // When rebuildGroup yields nothing, nothing is sent.
    if (rebuilt)
        m_link.sendUserGroup(index, *rebuilt);
}

void FrameDialogs::openScreeningDialog(int slot)
{
    m_serchStock->openForSlot(slot);
}

void FrameDialogs::showExternalApps(bool setupMode)
{
    // An open form is left as it is, so its mode does not change while it is shown.
    if (m_externalApps->isVisible())
        return;
    m_externalApps->showForMode(setupMode);
}

void FrameDialogs::showSalesChat()
{
    // chatAvailable holds only when the chat address sent in section 3 is longer than
    // kLongAddress.
    if (m_chat && m_link.parser().settings().chatAvailable)
        m_chat->showBrowser();
}

void FrameDialogs::showCommonStockList()
{
    // Refreshed before it is shown, so it lists what the store holds now.
    m_commonList->refreshFromStore();
    m_commonList->show();
    m_commonList->raise();
    m_commonList->activateWindow();
}

void FrameDialogs::setChatPage(const QByteArray& address)
{
    m_chat->setUserName(m_link.loginName());
    m_chat->setAddress(address);
}

void FrameDialogs::setNoticePage(int displayTime, const QByteArray& address)
{
    m_noticeAddress = address;
    // A time of 0 or less keeps the browser's earlier display time; the address is stored for
    // noticeDuty.
    if (displayTime > 0)
        m_notice->setDisplayTime(displayTime);
    m_notice->setUserName(m_link.loginName());
    m_notice->setAddress(address);
}

void FrameDialogs::noticeDuty()
{
    // A notice address no longer than kLongAddress never triggers the browser.
    if (m_closing || !m_notice || m_noticeAddress.size() <= ServerSettings::kLongAddress)
        return;
    // m_noticeShown is invalid until the first showing, so the first notice is not held back by
    // the interval.
    if (m_noticeShown.isValid() && m_noticeShown.elapsed() < m_noticeInterval)
        return;
    if (m_frame->isMinimized()) {
        // Tried again in 3 s.
        QTimer::singleShot(3000, this, [this] { noticeDuty(); });
        return;
    }
    // The notice is shown only when the user is logged in, the directory is loaded, the connection
    // is active and the browser is idle.
    if (!m_link.isLoggedIn() || !m_link.store().directoryLoaded() || !m_link.isConnectionActive() || !m_notice->isIdle())
        return;
    m_notice->showBrowser();
    // The clock restarts only on a real showing, so the interval counts from the last time the
    // notice appeared.
    m_noticeShown.start();
}

void FrameDialogs::setBrowserReference(const QRect& client)
{
    m_chat->setReferenceRect(client);
    m_notice->setReferenceRect(client);
}

// The timer stops first so that noticeDuty cannot reopen the notice during closing.
void FrameDialogs::closeBrowsers()
{
    m_noticeTimer->stop();
    m_chat->close();
    m_notice->close();
    if (m_externalApps->isVisible())
        m_externalApps->reject();
}

void FrameDialogs::hideDialogs()
{
    // These six dialogs are only hidden, not destroyed; the browsers and the external-programs
    // form are not in this list.
    for (QDialog* d : {static_cast<QDialog*>(m_commonList), static_cast<QDialog*>(m_listStock), static_cast<QDialog*>(m_picker),
                       static_cast<QDialog*>(m_manager), static_cast<QDialog*>(m_choice), static_cast<QDialog*>(m_setup)})
        if (d->isVisible())
            d->hide();
}
