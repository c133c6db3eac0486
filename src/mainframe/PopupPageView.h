#pragma once

// The server's page of the day inside the pop-up message window: a web view made on first
// use (the web engine is heavy, and most showings are texts), as large as the pop-up's page
// size allows on the screen, that never takes the keyboard by loading.

#include <QSize>
#include <QUrl>
#include <QWidget>

class WebPane;

class PopupPageView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kPageSize{825, 615};

    explicit PopupPageView(QWidget* parent = nullptr);

    // Shows the page and starts loading it, no larger than `room`; false (and hidden)
    // where the web engine cannot run or the address cannot be loaded.
    bool open(const QUrl& url, QSize room);
    // Stops the page, blanks and hides it.
    void dismiss();
    // The web view once made (nullptr before the first page).
    WebPane* pane() const { return m_pane; }

signals:
    // The page did not load while it shows: the desktop's browser may do better.
    void loadFailed();

private:
    WebPane* m_pane = nullptr;
};
