#pragma once

// A page of a function window and what it needs of the window that hosts it.
//
// The window (TFormClient) keeps what all pages share: the tab row, the name list and
// its prices, the tool bar, the small trend chart, the key routine, the list commands
// and the current stock. Each page is one WindowPage: its key and caption, its widget,
// what it shows for the current stock once the window has asked the server for it, the
// receivers of server data it takes, its display options, the files it saves while
// online and reads in offline viewing. The window registers every page in tab order and
// routes a payload to the page that registered its receiver, through a table.
//
// A page reaches its window only through PageHost, so it can be built and tested with
// a fake host.

#include "frame/FunctionPage.h"
#include "funcwin/PageRouting.h"
#include "funcwin/WindowSettings.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class ClientLightning;
class FunctionWindowHost;
class QEvent;
class QWidget;
struct STOCK_NAME;

class PageHost {
public:
    virtual ~PageHost() = default;

    // The main frame: the market store, the request operations, the data files and the
    // server's web addresses.
    virtual FunctionWindowHost& frame() const = 0;
    virtual int windowNumber() const = 0;
    virtual funcwin::WindowSettings& pageSettings() = 0;
    virtual const STOCK_NAME& currentStock() const = 0;
    virtual bool hasCurrentStock() const = 0;
    virtual funcwin::Page activePage() const = 0;
    virtual bool isClosing() const = 0;
    // The widget the page's message boxes and menus belong to.
    virtual QWidget* hostWidget() = 0;
    // Runs `step` after the current event, unless the window is closing by then.
    virtual void runLater(std::function<void()> step) = 0;
    // A message box of the window with `text`.
    virtual void showMessage(const QString& text) = 0;

    // ---- the tab row ----
    virtual void focusPageControl() = 0;
    // The page's tab shows and can be chosen.
    virtual bool isPageEnabled(funcwin::Page page) const = 0;
    virtual void setPageShown(funcwin::Page page, bool shown) = 0;
    // A page's caption changed (a minute page's count).
    virtual void pageCaptionsChanged() = 0;
    // Makes `page` active and runs the page change (also when it is active already and
    // `force` is set).
    virtual void switchToPage(funcwin::Page page, bool force = false) = 0;

    // ---- the window's own routines ----
    // The page control takes the focus and `key`, as the window's key routine gets it.
    virtual void pageControlKey(int key) = 0;
    // Sends `event` to a widget of the page as a key the window passes on (the window's
    // key routine leaves it alone).
    virtual void forwardEvent(QWidget* target, QEvent* event) = 0;
    // A display-option command by control name; the energy-average and bar-trend modes.
    virtual void displayOptionCommand(const QString& name, bool on) = 0;
    virtual void setEnergyMode(int mode) = 0;
    virtual void setBarTrendMode(int mode) = 0;
    // Makes `stock` current and asks for the active page's data.
    virtual void chooseStock(const STOCK_NAME& stock) = 0;
    // The current stock, without a request.
    virtual void setCurrentStock(const STOCK_NAME& stock) = 0;
    // The active page's requests for `text` (the current stock's key or the visible
    // quote rows), and whether an answer is awaited.
    virtual void requestForActivePage(const QByteArray& text, bool force) = 0;
    virtual bool requestPending() const = 0;

    // ---- the lightning panel of the chart pages ----
    // The one panel the chart pages share (one transaction list, moved onto the active
    // chart page), and its title for the current stock.
    virtual ClientLightning& chartLightning() = 0;
    virtual QString lightningTitle() const = 0;
};

class WindowPage : public QObject {
public:
    WindowPage(PageHost& host, funcwin::Page key);
    ~WindowPage() override;

    funcwin::Page key() const { return m_key; }
    // The tab caption (GB form when `gb`).
    virtual QString caption(bool gb) const;
    virtual QWidget* widget() const = 0;

    // ---- server data ----
    // The receivers of server data this page takes.
    virtual std::vector<funcwin::Receiver> receivers() const { return {}; }
    virtual void take(funcwin::Receiver receiver, const QByteArray& payload)
    {
        Q_UNUSED(receiver);
        Q_UNUSED(payload);
    }

    // ---- the current stock ----
    // The text the page asks the server with: the current stock's key.
    virtual QByteArray requestText() const;
    // The current stock was chosen on this page, before its requests go out.
    virtual void stockChosen() {}
    // The requests for the current stock went out: the page shows the stock.
    virtual void stockRequested() {}

    // ---- the page change ----
    // The page became active: no old data until the fresh answer is there.
    virtual void activated() {}
    // Relayout and redraw of the active page; offline, it reads the current stock's file.
    virtual void refresh();
    // The widget that takes the focus on the page; the one that takes the page keys
    // the window passes on (nullptr: the page has no key command); the one that takes
    // the focus after a stock was chosen (nullptr: the page control).
    virtual QWidget* focusTarget() const { return nullptr; }
    virtual QWidget* keyTarget() const { return nullptr; }
    virtual QWidget* stockFocus() const { return nullptr; }
    // The widgets whose keys reach the window's key routine.
    virtual QList<QObject*> keySources() const { return {}; }
    // An event of the tab row (`onTabRow`) or of a key source while the page is active;
    // true when the page took it.
    virtual bool hostEvent(QObject* watched, bool onTabRow, QEvent* event)
    {
        Q_UNUSED(watched);
        Q_UNUSED(onTabRow);
        Q_UNUSED(event);
        return false;
    }
    // A key of the page's own (after the window's keys): nothing when the page has none.
    virtual std::optional<bool> pageKey(int key, Qt::KeyboardModifiers modifiers, bool directoryLoaded)
    {
        Q_UNUSED(key);
        Q_UNUSED(modifiers);
        Q_UNUSED(directoryLoaded);
        return std::nullopt;
    }
    // Ticker step of an animated page (milliseconds of the window's clock).
    virtual void animationStep(qint64 ms) { Q_UNUSED(ms); }

    // ---- what the page is ----
    // A chart page: Space and the page keys go to its chart, PageUp / PageDown step
    // through the name list, the lightning panel shows below the chart.
    virtual bool isChartPage() const { return false; }
    // The tool bar's chart buttons show on the page.
    virtual bool showsChartButtons() const { return false; }
    // PageUp / PageDown step through the name list.
    virtual bool stepsThroughList() const { return isChartPage(); }
    // Digits and letters open the stock picker.
    virtual bool takesPickerKeys() const { return true; }

    // ---- building, options, files, closing ----
    // The window has built its pages and what they share (the lightning panel).
    virtual void windowReady() {}
    // The window has loaded its settings (offline: the page reads its window file).
    virtual void settingsLoaded() {}
    // The window's display options changed (tool bar toggles, the day page's buttons).
    virtual void applyDisplayOptions() {}
    // The settings dialog changed the colours.
    virtual void applyColours() {}
    // The window's size changed its chart font size.
    virtual void layOut(int formFontSize) { Q_UNUSED(formFontSize); }
    // The server's web addresses changed.
    virtual void addressesChanged() {}
    // The window closes: the page's data files while saving online.
    virtual void saveFiles() {}
    // The save-data option (or the work directory) changed: later messages write, or
    // stop writing, the page's files at once.
    virtual void dataSavingChanged() {}
    // The window closes: the page lets go of what it shows.
    virtual void closing() {}

protected:
    // Saving is on and the window is online.
    bool savingOnline() const;
    bool offlineWithStock() const;
    bool directoryLoaded() const;

    PageHost& m_host;
    const funcwin::Page m_key;
};

// A small button of the chart pages and its tip.
class QToolButton;
QToolButton* pageSmallButton(QWidget* parent, const char* name, const QString& text, bool checkable);
void setPageTip(QWidget* w, const QString& tip);
// Page captions are the GB ones in China mode as well.
bool gbPageCaptions();
// A page with its chart view filling it.
QWidget* newChartPageWidget();
