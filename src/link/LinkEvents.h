#pragma once

// What the parser tells the main frame and the windows. The main frame connects
// these; what it passes on to the function windows it calls queued.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

class LinkEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // ---- login reply ----
    // The status text of the login reply, server bytes (first status cell).
    void statusText(const QByteArray& text);
    // A program text for the first status cell.
    void statusCell(const QString& text);
    // Logged in: the main frame requests the stock directory ("AllStock") and the
    // lists, and restores the window layout.
    void loginSucceeded(bool afterHours, const QDateTime& loginTime);
    // Refused: the start-up sequence shows the login dialog again; no reconnect.
    void loginFailed();
    // A newer client is offered; version as sent.
    void newVersionAvailable(const QByteArray& version);

    // ---- pop-up message window ----
    void popupText(const QByteArray& text);  // queue one text (server bytes)
    void popupStart();                       // show the queued texts
    // The server-kept user block (type 28) as received.
    void userBlockReceived(const QByteArray& block);

    // ---- directory ----
    // The first complete directory with no function window open: hide the
    // start message, reopen the windows of the last run and, when asked, arm the
    // pop-up page timer for 3 s.
    void openFunctionWindows(bool armPopupPageTimer);
    // A directory was loaded: the stock-choice dialog refreshes its list.
    void directoryLoaded();
    // The stock states (type 254) were applied to the directory.
    void statesChanged();

    // ---- connection ----
    void keepAliveAnswer();                                   // type 5: the keep-alive counter goes back to 5
    void redirectRequested(const QString& host, quint16 port); // type 255, validated
    // Type 255 whose target is not host:port (at most its first 64 bytes): the server
    // still asked the client to leave, so the connection closes and the rotation resumes.
    void redirectDropped(const QByteArray& target);
    void slowPayloadClosed();                                 // a message took longer than 15 s; socket closed

    // ---- status bar and settings ----
    void progress(int received, int expected);                // receive progress cell
    void scrollingText(int section, const QByteArray& text);  // type 104, section 0 or 1
    void commonListsChanged();                                // common stock list window
    void providersChanged();                                  // provider list rewritten
    void serverSettingsApplied(int section);                  // 0..4
    void captionChanged(const QString& suffix);               // window caption: title + "  " + suffix
    void helpMenuChanged();                                   // rebuild the help menu's server entries
    // Section 3 ends: the pop-up page (second browser window) and the chat page
    // (first browser window) addresses, each handed over only when usable.
    void noticePageReady(int browserNumber, const QByteArray& address);
    void chatPageReady(const QByteArray& address);
};
