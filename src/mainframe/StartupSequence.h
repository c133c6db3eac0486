#pragma once

// The start-up sequence, step by step, each continuing when its question or dialog
// finishes (no nested event loops): the question whether to reopen as many windows as
// the last run left open, the multi-monitor question, the usage agreement, the login
// dialog, the account checks, then the connection or the offline replay. A refused
// login or the relink command runs it again from the login dialog. It owns the login
// dialog, the agreement and the question window.

#include <QObject>
#include <QString>

#include <functional>

class FrameLink;
class PasswordKeyring;
class PopupMessageWindow;
class QAction;
class QWidget;
class TAgreementDlg;
class TPasswordDlg;
class WindowArrangement;

class StartupSequence : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Demo and test runs: the login dialog is confirmed once by itself, and no
        // question blocks (the agreement counts as accepted for this run only).
        bool autoLogin = false;
        QString loginName;
        QString loginPassword;
        bool autoOffline = false;
    };

    // `frame` parents the dialogs and is closed when the user declines; `closing` is its
    // closing flag; `reopenCount` the window count of the last run.
    StartupSequence(QWidget* frame, FrameLink& link, PasswordKeyring* keyring, WindowArrangement& windows,
                    const Options& options, int reopenCount, const bool& closing);

    // The multi-monitor menu switch: enabled with two screens or more, checked with the
    // mode when the login dialog opens.
    void setMultiMonitorAction(QAction* action) { m_multiMonitorAction = action; }

    TPasswordDlg* passwordDlg() const { return m_login; }
    TAgreementDlg* agreementDlg() const { return m_agreement; }
    PopupMessageWindow* questionWindow() const { return m_question; }
    int windowsToReopen() const { return m_reopenCount; }
    bool running() const { return m_busy; }

    // The first run: the reopen question (more than one window last time and no
    // automatic login), then the sequence.
    void begin();
    // The sequence: an active connection closes first; nothing while a question or the
    // login dialog is up.
    void run();

signals:
    // The login dialog was confirmed: before the account checks, with the stored
    // save-data choice.
    void loginConfirmed(bool saveData);
    // The connection (or the replay) started.
    void sessionStarted(bool offline);

private:
    void later(std::function<void()> step);
    void askMultiMonitorQuestion(std::function<void()> next);
    void showAgreement(std::function<void()> next);
    void showLoginDialog();
    void loginDialogFinished(int result);
    void accountRefused(const QString& text);
    void closeProgram();

    QWidget* m_frame;
    FrameLink& m_link;
    WindowArrangement& m_windows;
    Options m_options;
    const bool& m_closing;
    TPasswordDlg* m_login = nullptr;
    TAgreementDlg* m_agreement = nullptr;
    PopupMessageWindow* m_question = nullptr;
    QAction* m_multiMonitorAction = nullptr;
    int m_reopenCount = 1;
    bool m_busy = false;
    bool m_multiMonitorAsked = false;
    bool m_agreementThisRun = false;
    bool m_autoConfirmUsed = false;
};
