#pragma once

// An embedded web page with its progress bar: the pane of the function window's web
// pages, of the chat and notice windows and of the news bar. Every pane browses
// off the record (no cache, no cookies kept, no local files), navigates only to http
// and https addresses (and "about:blank"), opens no new windows and exposes nothing to
// page scripts. The web engine starts with the first navigation; where it cannot run
// (its helper process is missing or ends), the pane shows a message saying so.

#include <QByteArray>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPrinter;
class QProgressBar;
class QWebEngineView;
class QWebEngineProfile;

class WebPane : public QWidget {
    Q_OBJECT
public:
    explicit WebPane(QWidget* parent = nullptr);
    ~WebPane() override;

    // Before any pane navigates: runs the engine without its sandbox when the program
    // runs as root (Chromium refuses to start there otherwise). Idempotent.
    static void prepareEngine();
    // Whether the engine's helper process is installed; a reason when it is not.
    static bool engineAvailable(QString* reason = nullptr);
    // The profile of every pane: off the record, no HTTP cache, no persistent cookies.
    static QWebEngineProfile* sharedProfile();

    // An http or https address (after trimming), else an invalid URL.
    static QUrl pageUrl(const QByteArray& address);

    // Navigates; false (and nothing loads) for an address that is not http or https.
    bool navigate(const QByteArray& address);
    // Back to "about:blank" and stop.
    void blank();
    void stop();
    // The error page of a failed load is not shown (the pane stays as it was).
    void setHideErrorPages(bool on);
    void setProgressVisible(bool on);

    // Prints the page on `printer` without a dialog; done() tells the outcome.
    void print(QPrinter* printer);

    QUrl url() const;
    QWebEngineView* view() const { return m_view; }
    // The message shown instead of a page ("" while pages show).
    QString unavailableMessage() const;
    int progress() const;

signals:
    void loadFinished(bool ok);
    // The page asked to close its window (window.close()).
    void closeRequested();
    void printFinished(bool ok);

private:
    bool ensureView();
    void showUnavailable(const QString& reason);

    QWebEngineView* m_view = nullptr;
    QLabel* m_message = nullptr;
    QProgressBar* m_progress = nullptr;
    bool m_hideErrors = false;
    QUrl m_lastGood;
};
