#pragma once

// The main menu's commands that belong to no other part of the frame: the list
// windows, the save-data switch with its question, printing the foremost window, the
// update page, and the web addresses of the help menu. Web addresses open in the
// desktop's browser only as http or https; anything else is reported to the user.

#include <QObject>

#include <functional>

class FrameLink;
class QAction;
class QByteArray;
class QPrinter;
class QUrl;
class QWidget;
class WindowArrangement;
namespace lists { class ListWindowSet; }

class MenuCommands : public QObject {
    Q_OBJECT
public:
    // `frame` parents the questions and is printed when no function window is open;
    // `closing` is its closing flag.
    MenuCommands(QWidget* frame, FrameLink& link, WindowArrangement& windows, lists::ListWindowSet& lists,
                 const bool& closing);

    // The save-data switch of the menu (checked only once the user agrees).
    void setSaveDataAction(QAction* action) { m_saveData = action; }
    // The desktop's browser (tests put a recorder in its place).
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_openUrl = std::move(opener); }
    // Hands `url` to the browser; false when there is none or it refused.
    bool openUrl(const QUrl& url) const { return m_openUrl && m_openUrl(url); }

    // Sends the window's list request, if it has one, and shows the list window.
    void openListWindow(int windowId);
    // Switched on: the question where the files go, checked on yes. Switched off:
    // saving stops and a notice says so.
    void toggleSaveData(bool on);
    // The question, then the print dialog for the foremost window (or the frame).
    void askPrint();
    // The server's update address opens in the browser after a question; nothing is
    // downloaded or run here.
    void askUpdate();
    // Opens a web address of the server: only a valid http or https address; anything
    // else is reported. False when nothing opened.
    bool openWebAddress(const QByteArray& address, bool addScheme);
    // The product page named by `suffix` ("_ABOUT"): usable when its address has at
    // least `minLength` characters; then opened.
    bool productPageAvailable(const char* suffix, int minLength) const;
    void openProductPage(const char* suffix, int minLength);
    // Prints `widget` scaled to fit the printer's page, centred; false when nothing printed.
    static bool printWidget(QWidget* widget, QPrinter& printer);

private:
    void later(std::function<void()> step);
    void printTarget();

    QWidget* m_frame;
    FrameLink& m_link;
    WindowArrangement& m_windows;
    lists::ListWindowSet& m_lists;
    const bool& m_closing;
    QAction* m_saveData = nullptr;
    std::function<bool(const QUrl&)> m_openUrl;
};
