/*
 * Routes requests from dialogs, lists and function windows to a target function window or one of
 * the frame's dialogs. The target is WindowArrangement's foremost window, or a window opened
 * through m_openWindow when none is open. Work is delivered to a window as a queued invocation
 * with that window as context, so it runs after the current event. Follow-ups to a message box
 * answer go through later(), which queueStep drops once the frame's closing flag is set.
 */
#include "mainframe/WindowFlows.h"

#include "mainframe/FrameDialogs.h"
#include "mainframe/FrameLink.h"
#include "mainframe/FrameMessageBox.h"
#include "mainframe/WindowArrangement.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "frame/QueuedStep.h"
#include "funcwin/ListCommands.h"
#include "funcwin/ui/ClientAP.h"
#include "screening/ui/ListWindows.h"
#include "userstocks/ui/ChoiceStock.h"
#include "userstocks/ui/StockPicker.h"
#include "userstocks/ui/UserSetup.h"

#include <QVariant>

WindowFlows::WindowFlows(QWidget* frame, FrameLink& link, FrameDialogs& dialogs, WindowArrangement& windows,
                         lists::ListWindowSet& lists, std::function<TFormClient*()> openWindow, const bool& closing)
    : QObject(frame), m_frame(frame), m_link(link), m_dialogs(dialogs), m_windows(windows), m_lists(lists),
      m_openWindow(std::move(openWindow)), m_closing(closing)
{
}

void WindowFlows::later(std::function<void()> step)
{
    // queueStep skips the step when m_closing has become true by the time it would run.
    queueStep(m_frame, m_closing, std::move(step));
}

TFormClient* WindowFlows::foremostOrNewWindow()
{
    TFormClient* w = m_windows.foremostWindow();
    if (!w)
        w = m_openWindow();
    // This can still be nullptr when m_openWindow could not open a window; every caller checks.
    return w;
}

void WindowFlows::showStock(const STOCK_NAME& stock)
{
    // Without a function window, one is opened for the stock.
    if (TFormClient* w = foremostOrNewWindow())
        QMetaObject::invokeMethod(w, [w, stock] { w->showStock(stock); }, Qt::QueuedConnection);
}

void WindowFlows::showList(const std::vector<STOCK_NAME>& stocks)
{
    TFormClient* w = m_windows.foremostWindow();
    // An empty list neither opens a window nor changes the foremost one. The vector is copied into
    // the queued lambda, so the caller's list may go away.
    if (!w && !stocks.empty())
        w = m_openWindow();
    if (w && !stocks.empty())
        QMetaObject::invokeMethod(w, [w, stocks] { w->showCommonList(stocks); }, Qt::QueuedConnection);
}

void WindowFlows::showClass(int classTag)
{
    if (TFormClient* w = foremostOrNewWindow())
        QMetaObject::invokeMethod(
            w, [w, classTag] { w->loadList(funcwin::ListSource::of(funcwin::ListSource::Kind::ClassTag, classTag)); },
            Qt::QueuedConnection);
}

void WindowFlows::pickStockFor(TFormClient* window, const QString& first)
{
    TDlgUserSelectStock* picker = m_dialogs.stockPicker();
    // An already visible picker is left to its current window rather than retargeted.
    if (!window || picker->isVisible())
        return;
    // The window may close while the picker is open, so the guard is checked when the choice
    // arrives and again when the queued call runs.
    QPointer<TFormClient> w = window;
    picker->openFor(window, m_link.store(), [w](const STOCK_NAME& s) {
        if (w)
            QMetaObject::invokeMethod(w, [w, s] { if (w) w->showStock(s); }, Qt::QueuedConnection);
    });
    picker->setSearchText(QString());
    picker->showPicker(first);
}

void WindowFlows::screeningResultArrived()
{
    if (m_link.isOffline())
        return;
    lists::TOKBottomDlgBSInfo* result = m_lists.bsInfo(ListL4);
    // A missing result window counts as zero rows, which gives the no-match notice.
    const int rows = result ? int(result->data().list().size()) : 0;
    const QString caption = CodePage::text("智能選股", "智能选股");
    // One answer box at a time: a newer result replaces an unanswered question. The
    // box does not block the frame, so the windows stay usable while it waits.
    if (m_screeningBox)
        m_screeningBox->close();
    if (rows == 0) {
        m_screeningBox = frameMessageBox(m_frame, QMessageBox::Information, caption,
                                         CodePage::text("抱歉，沒有任何股符合您設定的智能選股。", "抱歉，没有任何股符合您设定的智能选股。"),
                                         QMessageBox::Ok, "ScreeningNoMatch");
        m_screeningBox->setWindowModality(Qt::NonModal);
        m_screeningBox->show();
        return;
    }
    QMessageBox* box = frameMessageBox(m_frame, QMessageBox::Question, caption,
                                       CodePage::text("已接收到智能選股，是否要立即查看？", "已接收到智能选股，是否要立即查看？"),
                                       QMessageBox::Yes | QMessageBox::No, "ScreeningViewNow");
    m_screeningBox = box;
    // finished also fires for Esc and for a close() caused by a newer result. In those cases
    // clickedButton is not the Yes button, so nothing is listed.
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() != box->button(QMessageBox::Yes))
            return;
        // The window is found or opened only after the box has finished, and a window opened this
        // way gets the list by a further queued call.
        later([this] {
            if (TFormClient* w = foremostOrNewWindow())
                QMetaObject::invokeMethod(w, [w] { w->loadList(funcwin::ListSource::of(funcwin::ListSource::Kind::WindowList, ListL4)); },
                                          Qt::QueuedConnection);
        });
    });
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void WindowFlows::quickAddFrom(TFormClient* window, const STOCK_NAME& stock)
{
    // The window's checked group is its target only when it changed since the window's
    // last quick add; a group the user chose in the dialog stays chosen otherwise.
    int target = -1;
    if (window) {
        static const char* const kSeen = "quickAddSeenGroup";
        const int checked = window->checkedUserGroup();
        const QVariant seen = window->property(kSeen);
        // On the first quick add there is no property yet. Checked group 0 gives -1, so the dialog
        // keeps its own group, and checked 3 gives target 3. Later, with seen 3, checked 3 gives
        // -1 and checked 5 gives 5. The property is then updated either way.
        if (seen.isValid() ? seen.toInt() != checked : checked != 0)
            target = checked;
        window->setProperty(kSeen, checked);
    }
    quickAdd(stock, target);
}

void WindowFlows::quickAdd(const STOCK_NAME& stock, int targetGroup, std::function<void()> added)
{
    const STOCK_NAME copy = stock;
    TOKBottomDlgChoiceStock* choice = m_dialogs.quickAddDialog();
    // The lambda captures choice and targetGroup, not the stock. The groups are read from the
    // store when prepare reports success, not when quickAdd is called. A false result opens
    // nothing.
    choice->prepare(fixedField(copy.key), [this, choice, targetGroup, added](bool ok) {
        if (!ok)
            return;
        TOKBottomDlgChoiceStock::Groups groups{};
        for (int g = 0; g < kUserGroupCount; ++g)
            groups[size_t(g)] = m_link.store().userGroup(g);
        // A negative target leaves the group selection to the dialog.
        if (targetGroup >= 0)
            choice->setTargetGroup(targetGroup);
        choice->openWith(groups, [this, added](int index, const USER_GROUP& group) {
            // The group is stored before `added` runs, so a callback that reads the store sees the
            // new stock.
            m_dialogs.storeUserGroup(index, group);
            if (added)
                added();
        });
    });
}

void WindowFlows::alertSetupFor(const STOCK_NAME& stock)
{
    // The picker is hidden first so it does not sit over the alert page or question.
    m_dialogs.stockPicker()->hide();
    // A key starting with a zero byte counts as no stock: the alert page opens at once, without
    // the question.
    if (stock.key[0] == 0) {
        m_dialogs.userSetup()->openOn(TUserSetup::AlertPage, m_dialogs.alertTable());
        return;
    }
    const STOCK_NAME copy = stock;
    const QByteArray key = fixedField(copy.key);
    // In China mode the displayed code leaves out the key's first byte.
    const QString code = QString::fromLatin1(CodePage::isChinaMode() ? key.mid(1) : key);
    QMessageBox* box = frameMessageBox(m_frame, QMessageBox::Question, CodePage::displayText("--- 訊息 ---", "--- 讯息 ---"),
                                       CodePage::displayText("是否要將 %1 %2 加入至警示股表列？", "是否要将 %1 %2 加入至警示股表列？")
                                           .arg(code, CodePage::toDisplay(fixedFieldView(copy.name))),
                                       QMessageBox::Yes | QMessageBox::No, "AlertAddQuestion");
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // The stock is captured by value. Either answer opens the alert page in a later step, and only
    // Yes passes the stock along to be added.
    connect(box, &QMessageBox::finished, this, [this, box, copy] {
        const bool yes = box->clickedButton() == box->button(QMessageBox::Yes);
        later([this, yes, copy] {
            m_dialogs.userSetup()->openOn(TUserSetup::AlertPage, m_dialogs.alertTable(),
                                          yes ? std::optional<STOCK_NAME>(copy) : std::nullopt);
        });
    });
    box->open();
}
