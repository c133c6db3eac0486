/*
 * Drives the start-up steps as a chain of callbacks. begin may first ask the reopen question; run
 * then closes any active connection and, unless a question or the login dialog is already up, goes
 * through the multi-monitor question and the agreement to the login dialog. Each step receives the
 * next one as a function and calls it when its dialog finishes, so no step blocks. m_busy is true
 * from the first question until the chain ends, which keeps run from starting a second chain.
 * loginDialogFinished checks the account and then starts the offline replay or the connection; a
 * refusal shows an error box and runs the chain again, and a declined agreement or login closes
 * the frame.
 */
#include "mainframe/StartupSequence.h"

#include "mainframe/AgreementDlg.h"
#include "mainframe/FrameLink.h"
#include "mainframe/FrameSettings.h"
#include "mainframe/PasswordDlg.h"
#include "mainframe/PopupMessages.h"
#include "mainframe/WindowArrangement.h"

#include "foundation/CodePage.h"
#include "foundation/Register.h"
#include "frame/QueuedStep.h"
#include "link/OfflineReplay.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace {

QString mt(const char* big5, const char* gb)
{
    return CodePage::text(big5, gb);
}

}  // namespace

// The three dialogs get the frame as their Qt parent, so the frame deletes them. Only the login
// dialog's finished signal is connected for good; the agreement and the question window are
// connected each time they are used.
StartupSequence::StartupSequence(QWidget* frame, FrameLink& link, PasswordKeyring* keyring, WindowArrangement& windows,
                                 const Options& options, int reopenCount, const bool& closing)
    : QObject(frame), m_frame(frame), m_link(link), m_windows(windows), m_options(options), m_closing(closing),
      m_reopenCount(reopenCount)
{
    m_login = new TPasswordDlg(keyring, frame);
    m_agreement = new TAgreementDlg(frame);
    m_question = new PopupMessageWindow(frame);
    m_question->setObjectName(QStringLiteral("QuestionDlg"));
    connect(m_login, &QDialog::finished, this, &StartupSequence::loginDialogFinished);
}

// Every return into run goes through here, so queueStep receives the frame and its closing flag
// along with the step.
void StartupSequence::later(std::function<void()> step)
{
    queueStep(m_frame, m_closing, std::move(step));
}

void StartupSequence::begin()
{
    // The reopen question comes only when the last run left more than one window and no automatic
    // login is set. Example: with reopenCount 3 and a click on No, the count becomes 1, so
    // windowsToReopen reports 1, and run is queued.
    if (m_reopenCount > 1 && !m_options.autoLogin) {
        m_busy = true;  // the sequence waits for the answer
        auto* box = new QMessageBox(QMessageBox::Question, mt("詢問", "询问"),
                                    mt("是否還原上次離開時，視窗開啟數量", "是否还原上次离开时，视窗开启数量"),
                                    QMessageBox::Yes | QMessageBox::No, m_frame);
        box->setObjectName(QStringLiteral("ReopenQuestion"));
        box->setTextFormat(Qt::PlainText);
        // The box deletes itself when it closes; the finished slot reads clickedButton before that
        // happens, so the captured pointer is still valid there.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
        connect(box, &QMessageBox::finished, this, [this, box] {
            // Only a click on Yes keeps the count; any other way of closing the box counts as No.
            if (box->clickedButton() != box->button(QMessageBox::Yes))
                m_reopenCount = 1;
            m_busy = false;
            later([this] { run(); });
        });
        // open() shows the box window-modal and returns at once, which is why the rest of the
        // chain continues in the finished slot.
        box->open();
        return;
    }
    later([this] { run(); });
}

void StartupSequence::run()
{
    // 1. an active connection is closed first.
    if (m_link.isConnectionActive())
        m_link.closeConnection();
    // 3. the login dialog (or a question before it) is already up.
    if (m_busy || m_login->isVisible())
        return;
    // It is set before the first question, so a run queued in the meantime returns at the check
    // above. It is cleared when the login dialog finishes, when the agreement is declined, or when
    // an error box closes.
    m_busy = true;
    // 2. multi-monitor question; 4. the agreement; 5. the login dialog.
    askMultiMonitorQuestion([this] { showAgreement([this] { showLoginDialog(); }); });
}

void StartupSequence::askMultiMonitorQuestion(std::function<void()> next)
{
    // The switch's enabled state is set again on every run, so it follows the number of screens at
    // the time of each relink.
    const int screens = int(QGuiApplication::screens().size());
    if (m_multiMonitorAction)
        m_multiMonitorAction->setEnabled(screens >= 2);
    // The question is asked at most once per program run. In every case apply then sets the
    // arrangement's mode from the stored UseMultiMonitor value.
    const bool ask = screens >= 2 && !m_multiMonitorAsked && !m_options.autoLogin &&
                     settingNumber(readAppValue(QStringLiteral("UnShowMultiMonitorQuestion"))) == 0;
    auto apply = [this, next] {
        m_windows.setMultiMonitorMode(settingNumber(readAppValue(QStringLiteral("UseMultiMonitor"))) == 1);
        next();
    };
    if (!ask) {
        apply();
        return;
    }
    m_multiMonitorAsked = true;
    const QString text = mt("目前發現有 %1 個顯屏可供使用\n請以下列步驟操作:\n1.選擇'運行',即可使用多屏幕功能\n"
                            "2.選擇左上角選單'主功能'\n3.選擇'新建功能視窗',即可將新視窗放入多屏幕上",
                            "目前发现有 %1 个显屏可供使用\n请以下列步骤操作:\n1.选择'运行',即可使用多屏幕功能\n"
                            "2.选择左上角菜单'主功能'\n3.选择'新建功能视窗',即可将新视窗放入多屏幕上")
                             .arg(screens);
    // The answer is written before apply reads UseMultiMonitor back, so the mode follows this
    // answer. doNotAsk sets the flag that suppresses the question on later starts.
    m_question->askQuestion(text, [apply](bool run, bool doNotAsk) {
        writeAppValue(QStringLiteral("UseMultiMonitor"), run ? "1" : "0");
        if (doNotAsk)
            writeAppValue(QStringLiteral("UnShowMultiMonitorQuestion"), "1");
        apply();
    });
}

void StartupSequence::showAgreement(std::function<void()> next)
{
    // Once the agreement is accepted or auto-accepted in this run, relinks skip it.
    if (m_agreementThisRun || agreementAccepted()) {
        next();
        return;
    }
    if (m_options.autoLogin) {
        // Demo runs accept for this run only; the stored acceptance stays the user's.
        m_agreementThisRun = true;
        next();
        return;
    }
    // The connection is held in a shared pointer so that the slot can disconnect itself. Without
    // this, each later showing would add another slot, and one finished signal would start several
    // chains.
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(m_agreement, &QDialog::finished, this, [this, next, conn](int result) {
        disconnect(*conn);
        // Declining clears m_busy and closes the frame, so nothing else in the chain runs.
        if (result != QDialog::Accepted) {
            m_busy = false;
            closeProgram();
            return;
        }
        m_agreementThisRun = true;
        storeAgreementAccepted();
        next();
    });
    m_agreement->setCancelVisible(true);
    m_agreement->open();
}

void StartupSequence::showLoginDialog()
{
    if (m_multiMonitorAction)
        m_multiMonitorAction->setChecked(m_windows.multiMonitor());
    m_login->open();
    // The automatic confirm happens only on the first showing. It is posted with zero delay, so it
    // runs after open has returned; because the dialog is the timer's context, it is dropped if
    // the dialog is destroyed first.
    if (m_options.autoLogin && !m_autoConfirmUsed) {
        // Confirmed once; a refused login brings the dialog back for the user.
        m_autoConfirmUsed = true;
        QTimer::singleShot(0, m_login, [this] {
            m_login->confirmAutomatically(m_options.loginName, m_options.loginPassword, m_options.autoOffline);
        });
    }
}

void StartupSequence::loginDialogFinished(int result)
{
    m_busy = false;
    // m_busy is cleared first. If the frame is already closing, a dialog finished by that close
    // does nothing more.
    if (m_closing)
        return;
    if (result != QDialog::Accepted) {
        closeProgram();
        return;
    }
    // 6. the save-data item and saving; the status text is cleared.
    const bool saveData = settingNumber(readAppValue(QStringLiteral("SaveInfo"))) > 0;
    emit loginConfirmed(saveData);

    // 7. account checks.
    const LoginEntries entries = m_login->entries();
    const AccountProblem problem =
        checkAccount(m_login->EditName->text(), m_login->Password->text());
    if (problem != AccountProblem::None) {
        accountRefused(accountProblemText(problem));
        return;
    }

    // 8. offline replay or the connection.
    const bool offline = m_login->offlineChosen();
    QString refused;
    // setLogin is called only for an online login. Its refusal text goes to the same error box as
    // the account problems.
    if (!offline && !m_link.setLogin(entries, &refused)) {
        accountRefused(refused);
        return;
    }
    m_link.setOffline(offline);
    if (offline) {
        // Offline runs never save data, whatever SaveInfo says.
        m_link.setSaveData(false);
        // After the dialog has gone: the replay runs on the main thread.
        QTimer::singleShot(0, m_frame, [this] {
            if (!m_closing)
                runOfflineReplay(m_link.parser(), m_link.files());
        });
    } else {
        m_link.setSaveData(saveData);
        m_link.connectToServer();
    }
    // This is emitted in both branches. In the offline case the replay has only been posted at
    // this point, so the signal comes before the replay starts.
    emit sessionStarted(offline);
}

// m_busy stays true while the box is up, so a relink cannot open the login dialog behind it. When
// the box closes, run is queued again; the multi-monitor question has already been asked and the
// agreement has already been passed, so the chain goes straight to the login dialog.
void StartupSequence::accountRefused(const QString& text)
{
    // An error box, then the login dialog again.
    m_busy = true;
    auto* box = new QMessageBox(QMessageBox::Critical, errorCaption(), text, QMessageBox::Ok, m_frame);
    box->setObjectName(QStringLiteral("AccountError"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this] {
        m_busy = false;
        later([this] { run(); });
    });
    box->open();
}

void StartupSequence::closeProgram()
{
    // The close is posted with zero delay, so it happens after the current dialog's finished
    // handler has returned.
    QTimer::singleShot(0, m_frame, &QWidget::close);
}
