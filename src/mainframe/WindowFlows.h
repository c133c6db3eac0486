#pragma once

// The flows that start in a dialog, a list or a function window and end in a
// function window or one of the frame's dialogs: a stock for the foremost window, a
// chosen common stock list, an industry group chosen in the industry ranking, the
// stock picker, the question after a screening result, the quick add of a stock to a
// group and the alert set-up. A flow that needs a function window while none is open
// opens one.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class FrameDialogs;
class FrameLink;
class QMessageBox;
class QWidget;
class TFormClient;
class WindowArrangement;
struct STOCK_NAME;
namespace lists { class ListWindowSet; }

class WindowFlows : public QObject {
    Q_OBJECT
public:
    // `openWindow` opens a new function window (nullptr when none could be opened);
    // `frame` parents the questions; `closing` is its closing flag.
    WindowFlows(QWidget* frame, FrameLink& link, FrameDialogs& dialogs, WindowArrangement& windows,
                lists::ListWindowSet& lists, std::function<TFormClient*()> openWindow, const bool& closing);

    // The foremost function window (one is opened when none is) shows `stock`, queued.
    void showStock(const STOCK_NAME& stock);
    // A list chosen in the common stock lists: the foremost window's stock list.
    void showList(const std::vector<STOCK_NAME>& stocks);
    // An industry class chosen by its class tag: the foremost window lists its stocks.
    void showClass(int classTag);
    // The stock picker for `window`, starting with the key text `first`; the chosen
    // stock becomes the window's current stock.
    void pickStockFor(TFormClient* window, const QString& first);
    // A screening result arrived (online only): a notice when no stock matched, else
    // the question whether to see it now; yes lists it in the foremost window.
    void screeningResultArrived();
    // The question (or notice) after the last screening result, while it is open.
    QMessageBox* screeningAnswerBox() const { return m_screeningBox; }
    // The quick add of a stock: the prepare step, then the dialog on `targetGroup`, or on
    // the group chosen last time when it is -1. `added` runs when OK stored the stock.
    void quickAdd(const STOCK_NAME& stock, int targetGroup, std::function<void()> added = {});
    // The quick add from a function window's add button: the dialog opens on the group
    // chosen last time, unless a different user group has been listed in `window`
    // since its last quick add (that group then is the target).
    void quickAddFrom(TFormClient* window, const STOCK_NAME& stock);
    // The function window's alert button: with a stock, the question whether to add it,
    // then the alert page; without one, the alert page at once.
    void alertSetupFor(const STOCK_NAME& stock);

private:
    void later(std::function<void()> step);
    TFormClient* foremostOrNewWindow();

    QWidget* m_frame;
    FrameLink& m_link;
    FrameDialogs& m_dialogs;
    WindowArrangement& m_windows;
    lists::ListWindowSet& m_lists;
    std::function<TFormClient*()> m_openWindow;
    const bool& m_closing;
    QPointer<QMessageBox> m_screeningBox;   // the answer to the last screening result
};
