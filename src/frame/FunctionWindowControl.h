#pragma once

// What the main frame (and the windows it owns) ask of a function window. The frame
// calls these queued where the request may arrive while the window is busy with
// something else (a notification of the link, a click in the frame), and directly
// where the caller needs the result at once.

#include "frame/FunctionPage.h"
#include "frame/ListSource.h"

#include <vector>

struct STOCK_NAME;

class FunctionWindowControl {
public:
    virtual ~FunctionWindowControl() = default;

    // The window's stock list (name list and quote table); an empty list keeps the old one.
    virtual void setStockList(const std::vector<STOCK_NAME>& stocks) = 0;
    // Runs the list command of `source`.
    virtual void loadList(funcwin::ListSource source) = 0;
    // A stock chosen elsewhere (stock picker, list windows, pop-ups) becomes current.
    virtual void showStock(const STOCK_NAME& stock) = 0;
    // Makes `page` active and requests its data (also when it is active already); a
    // page the window does not offer falls back to the quote page.
    virtual void selectPage(funcwin::Page page) = 0;
    // Relayout and redraw of the active page.
    virtual void refresh() = 0;
    // Asks the server again for the data of the active page (the visible quote rows,
    // the current stock's chart): after a new login the server knows nothing of the
    // window's pages.
    virtual void requestActivePageAgain() = 0;
    // The layout options of the settings store changed (stock names right, single
    // click, quotes in the name list): lay out and redraw again.
    virtual void applyLayoutOptions() = 0;
    virtual void setToolBarVisible(bool visible) = 0;
    virtual void setTabsVisible(bool visible) = 0;
    // The stock states of the store changed: the name list shows the new marks.
    virtual void statesChanged() = 0;
    // The save-data option or the work directory changed: the window's charts write
    // their files by the new choice from the next message on.
    virtual void dataSavingChanged() {}
    // The work directory changed (the host's workDir() names the new one): the files
    // the window writes from now on go there.
    virtual void workDirChanged() { dataSavingChanged(); }
    // The server's common stock lists came or went: their button shows while any exists.
    virtual void commonListsChanged() {}
};
