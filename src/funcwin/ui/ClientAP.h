#pragma once

// A function window: one child window of the main frame that shows one stock (the
// current stock) or one stock list on its pages. It is the host of its pages (see
// WindowPage.h): the quote table, two minute K charts, the daily K chart, the stock
// messages, the tick chart, the trading record and three web pages each live in a
// class of their own. The window keeps what the pages share: the tab row, the name list
// and its prices, the tool bar, the small trend chart, the key routine, the list
// commands and the current stock. It does no networking: it asks the frame
// (FunctionWindowHost) to request data and receives the server's answers as a
// registered sink, handing each payload to the page that registered its receiver.
// Pages switch with F2..F11 (Esc: the quote page) or the tabs at the bottom.
//
// The frame talks to it through FunctionWindowControl; steps the window schedules for
// itself run queued on the main thread, after the event that caused them.

#include "funcwin/CircleShow.h"
#include "funcwin/NameList.h"
#include "funcwin/PageRouting.h"
#include "funcwin/WindowSettings.h"
#include "funcwin/ui/PageTabBar.h"
#include "funcwin/ui/WindowPage.h"

#include "frame/FunctionWindowControl.h"

#include "link/ServerParser.h"
#include "market/MarketStore.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QElapsedTimer>
#include <QRect>
#include <QTabBar>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class C_K_CHART;
class C_STOCK_MSG;
class WebPane;
class QPushButton;
class C_K_TRADING;
class C_K_CHART_MIN;
class C_TICK_CHART;
class C_QUOTE;
class ClientLightning;
class ChartView;
class FuncToolBar;
class QAction;
class QMessageBox;
class FunctionWindowHost;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QToolButton;
class QTabWidget;
class QToolBar;
class QuoteGrid;
class TradingPage;
class DayPage;
class MinutePage;
class QuotePage;
class ServicePane;
class SmallTrendPanel;
class WebPage;

class TFormClient : public QWidget, public FunctionWindowSink, public FunctionWindowControl, public PageHost {
    Q_OBJECT
public:
    TFormClient(FunctionWindowHost& host, int number, QWidget* parent = nullptr);
    ~TFormClient() override;

    int tag() const { return m_number; }

    // ---- settings (the main frame loads them after creating the window) ----
    // Reads "W<n>"; `withBounds` for child windows of the frame: the bounds are applied
    // to the window's container and saved again at close.
    void loadSettings(bool withBounds);
    // Writes "W<n>" (done by the close).
    void saveSettings() const;
    const funcwin::WindowSettings& settings() const { return m_settings; }

    // ---- state ----
    funcwin::Page activePage() const override { return m_activePage; }
    const STOCK_NAME& currentStock() const override { return m_current; }
    bool hasCurrentStock() const override { return m_current.key[0] != 0; }
    const std::vector<STOCK_NAME>& stockList() const { return m_list; }
    bool requestPending() const override { return m_requestPending; }
    const QByteArray& lastRequestText() const { return m_lastRequestText; }
    const QString& lastRequestPage() const { return m_lastRequestPage; }
    bool isClosing() const override { return m_closing; }
    int formFontSize() const { return m_formFontSize; }

    // ---- parts ----
    // The page of `page` (nullptr for a page the window does not have).
    WindowPage* page(funcwin::Page page) const;
    C_QUOTE& quoteTable() const;
    QuoteGrid* quoteGrid() const;
    QTabWidget* pageControl() const { return m_tabs; }
    PageTabBar* tabBar() const { return m_tabBar; }
    QToolBar* toolBar() const;
    FuncToolBar* funcToolBar() const { return m_toolBar; }
    // The source of the window's list and the tool button that marks it.
    funcwin::ListSource listSource() const { return m_listSource; }
    const QString& listSourceMark() const { return m_listMark; }
    // The text of the last message box a command showed (empty: none yet).
    const QString& lastMessage() const { return m_lastMessage; }
    QListWidget* nameList() const { return m_nameList; }
    // The name list's price mode (the global option "CommonStockListShowQuote", taken
    // at the next repaint tick) and the price record of each list entry.
    bool nameListPriceMode() const { return m_priceMode; }
    const std::vector<funcwin::NameListPrice>& nameListPriceRecords() const { return m_prices; }
    // The repaint tick of the name list (the ticker runs it every 500 ms): takes the
    // global price mode, and with `force` or a changed mode lays out and redraws all rows.
    void repaintNameList(bool force);
    // The day page's buttons and size stepper by name; the shortcut bar and the minute
    // menu of the active minute page (the first minute page's when none is active; the
    // menu is built on first use, nullptr before).
    QToolButton* dayButton(const QString& name) const;
    QWidget* minuteShortcutBar() const;
    QMenu* minuteMenu() const;
    QLabel* nameListHeader() const { return m_nameHeader; }
    QWidget* pageWidget(funcwin::Page page) const;
    QWidget* dayChartSlot() const;
    C_K_CHART& dayChart() const;
    C_K_TRADING& tradingRecord() const;
    TradingPage* tradingPage() const;
    // The first (0) or second (1) minute chart, the tick page's chart and the small
    // trend chart under the name list.
    C_K_CHART_MIN& minuteChart(int which) const;
    C_TICK_CHART& tickChart() const;
    C_TICK_CHART& smallTrendChart() const { return *m_smallTrend; }
    ChartView* smallTrendView() const { return m_smallTrendView; }
    // The panel of the small trend chart with its stop button (below the name list).
    SmallTrendPanel* smallTrendPanel() const { return m_smallPanel; }
    // The service pane between the name list and the small trend panel.
    ServicePane* servicePane() const { return m_servicePane; }
    C_CIRCLE_SHOW& ticker() { return m_ticker; }
    C_STOCK_MSG& stockMessage() const;
    ChartView* stockMessageView() const;
    // The pane of a web page (announcement, basic data, virtual trading), else nullptr.
    WebPane* webPane(funcwin::Page page) const;
    QPushButton* printButton() const;
    // The address the page was last sent to ("" none yet).
    QByteArray lastWebAddress(funcwin::Page page) const;

    // ---- web pages ----
    // The server's addresses changed: the web pages show or hide by them.
    void updateWebPages();
    // Loads the page's address when the user is logged in and the page is enabled and
    // active.
    void loadWebPage(funcwin::Page page);
    // A page-service entry: the announcement page shows its address.
    void openPageService(const QByteArray& address);
    // Asks, then prints the basic-data page without a dialog.
    void printBasicPage();
    // The lightning panel with the transaction list and the decision set-up.
    ClientLightning* lightning() const { return m_lightning; }

    // ---- what the frame asks of the window ----
    void setStockList(const std::vector<STOCK_NAME>& stocks) override;
    // A list chosen in the common stock list window: a beep, then the entries that
    // are stocks (first byte not 0) become the window's list.
    void showCommonList(const std::vector<STOCK_NAME>& stocks);
    // The list command of `source` (the frame's calls, the picker codes, the tool bar).
    void loadList(funcwin::ListSource source) override;
    // A stock chosen in the stock picker or a list; a record whose key is empty
    // carries a list command code and is left to the list commands.
    void showStock(const STOCK_NAME& stock) override;
    void selectPage(funcwin::Page page) override;
    void refresh() override { refreshActivePage(); }
    void requestActivePageAgain() override;
    void applyLayoutOptions() override;
    void setToolBarVisible(bool visible) override;
    void setTabsVisible(bool visible) override;
    void statesChanged() override { fillNameList(); }
    void dataSavingChanged() override;
    void commonListsChanged() override;
    // The user groups changed: the group captions, and the list when it shows a group.
    void userGroupsChanged();
    // The settings dialog changed colours or columns: the charts take the colours and
    // the active page redraws.
    void applySettings();
    // The user group the window's group button points at (the quick-add target).
    int checkedUserGroup() const;

    // ---- actions of the window's own keys and clicks ----
    // Makes `page` active and runs the page change (also when it is active already and
    // `force` is set).
    void switchToPage(funcwin::Page page, bool force = false) override;
    // Makes `stock` current and requests the data of the active page.
    void chooseStock(const STOCK_NAME& stock) override;
    // Relayout and redraw.
    void refreshActivePage();
    // The list command: `item` is the button or menu item that ran it (nullptr: the
    // item of the source, when it has one).
    void runListCommand(funcwin::ListSource source, QAction* item);
    // The key command routine: every key of the window (Qt key code and modifiers; the
    // number pad carries the keypad modifier). `from` is the widget that had the key.
    // True when the key was a command of the window.
    bool keyCommand(int key, Qt::KeyboardModifiers modifiers, QObject* from);
    // The minute count of the active minute page (1..60), then the page change.
    void setActiveMinuteCount(int minutes);
    // A display-option command by control name (tool bar toggles, the day page's
    // buttons); `on` is the control's new state.
    void displayOptionCommand(const QString& name, bool on) override;
    // Energy-average mode 0..4 and bar-trend mode 0..1 on all charts.
    void setEnergyMode(int mode) override;
    void setBarTrendMode(int mode) override;
    // PageUp / PageDown: the previous / next stock of the name list.
    void stepThroughList(int delta);

    // Server data for the pages.
    void onServerData(WindowData channel, int kind, QByteArrayView payload) override;

    // Window caption for a stock: "(%s)%s %s (股市有风险,下单要慎重)" in China mode,
    // "%s %s" otherwise.
    static QString stockCaption(const STOCK_NAME& stock);

signals:
    // The window has closed: the frame releases its number.
    void closing(int tag);
    // A page change has run (the page's data was asked for, the ticker follows it).
    void pageActivated(funcwin::Page page);
    // The tool button of the common stock lists was pressed.
    void commonStockListWanted();
    // An item of the screening-conditions menu: the screening dialog with slot 0..9.
    void screeningSlotWanted(int slot);
    // F12: the external-application dialog.
    void externalApplicationsWanted();
    // A digit, letter, numeric "*" or "/" for the stock picker (the key's text).
    void stockPickerWanted(const QString& keyText);
    // The sales-chat button was pressed.
    void salesChatWanted();
    // The add-to-group and alert set-up buttons, with the current stock.
    void quickAddWanted(const STOCK_NAME& stock);
    void alertSetupWanted(const STOCK_NAME& stock);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // ---- PageHost ----
    FunctionWindowHost& frame() const override { return m_host; }
    int windowNumber() const override { return m_number; }
    funcwin::WindowSettings& pageSettings() override { return m_settings; }
    QWidget* hostWidget() override { return this; }
    void runLater(std::function<void()> step) override { later(std::move(step)); }
    void showMessage(const QString& text) override;
    void focusPageControl() override;
    bool isPageEnabled(funcwin::Page page) const override;
    void setPageShown(funcwin::Page page, bool shown) override;
    void pageCaptionsChanged() override { updateTabCaptions(); }
    void pageControlKey(int key) override;
    void forwardEvent(QWidget* target, QEvent* event) override;
    void setCurrentStock(const STOCK_NAME& stock) override { m_current = stock; }
    void requestForActivePage(const QByteArray& text, bool force) override;
    ClientLightning& chartLightning() override { return *m_lightning; }
    QString lightningTitle() const override;

    // Adds `page` as the next tab and routes its receivers to it.
    void addPage(std::unique_ptr<WindowPage> page);
    // Routes `receiver` to `take`.
    void route(funcwin::Receiver receiver, std::function<void(funcwin::Receiver, const QByteArray&)> take);
    WindowPage& active() const { return *m_pageObjects[size_t(m_activePage)]; }
    // The page of `key` as its class (nullptr when it is another class).
    template <class T>
    T* pageAs(funcwin::Page key) const;
    QuotePage& quotePage() const;

    void buildPages();
    bool forwardToActivePage(QKeyEvent* event);
    void requestNameListPrices(bool force);
    funcwin::NameListRow nameListRowAt(int row) const;
    int nameListRowHeight() const;
    void onTabChanged(int index);
    void afterPageChange();
    void selectCurrentStock();
    // Runs `step` after the current event, unless the window is closing by then.
    void later(std::function<void()> step);
    void focusActivePage();
    void firstShown();
    void layOut();
    void fillNameList();
    void nameListClicked(QListWidgetItem* item);
    void tickerSteps();
    void updateTabCaptions();
    void trackContainer();
    QWidget* container() const;
    bool directoryLoaded() const;
    void setNameListShown(bool shown);
    // The service address of the server settings into the service pane.
    void updateServicePane();
    // The name list's height with the service pane shown, by whole rows.
    void placeNameListRows();
    void placeTabSwitch();
    void afterDisplayOption();
    void applyDisplayOptions();
    void nameListPrices(const QByteArray& payload);
    void openDecisionSetup();

    FunctionWindowHost& m_host;
    int m_number;
    funcwin::WindowSettings m_settings;
    bool m_keepBounds = false;

    STOCK_NAME m_current{};
    std::vector<STOCK_NAME> m_list;
    QRect m_normalBounds;
    funcwin::Page m_activePage = funcwin::Page::Quote;
    bool m_requestPending = false;
    // The quote rows in view have no answer: a new list or quote data came while another
    // page showed (its data is dropped there). The quote page asks when it shows again.
    bool m_quoteRowsUnanswered = false;
    QByteArray m_lastRequestText;
    QString m_lastRequestPage;
    bool m_closing = false;
    bool m_registered = false;
    bool m_changingPage = false;
    int m_formFontSize = 9;

    // The pages in tab order, and the page (or the window itself) that takes each
    // receiver of server data.
    std::vector<std::unique_ptr<WindowPage>> m_pageObjects;
    std::unordered_map<funcwin::Receiver, std::function<void(funcwin::Receiver, const QByteArray&)>> m_routes;
    C_CIRCLE_SHOW m_ticker;
    FuncToolBar* m_toolBar = nullptr;
    funcwin::ListSource m_listSource = funcwin::ListSource::userGroup(0);
    QString m_listMark;
    QString m_lastMessage;
    QPointer<QMessageBox> m_messageBox;
    QWidget* m_nameArea = nullptr;
    QLabel* m_nameHeader = nullptr;
    QListWidget* m_nameList = nullptr;
    QTabWidget* m_tabs = nullptr;
    PageTabBar* m_tabBar = nullptr;
    QToolButton* m_tabSwitch = nullptr;
    std::unique_ptr<C_TICK_CHART> m_smallTrend;
    ChartView* m_smallTrendView = nullptr;
    SmallTrendPanel* m_smallPanel = nullptr;
    ServicePane* m_servicePane = nullptr;
    ClientLightning* m_lightning = nullptr;
    QElapsedTimer m_clock;
    // Name-list prices.
    bool m_priceMode = false;
    int m_pulse = 0;
    std::vector<funcwin::NameListPrice> m_prices;
    std::vector<STOCK_NAME> m_viewCache;
    bool m_settingsLoaded = false;
    bool m_forwardingKey = false;
    // The name list's next activation comes from the mouse gesture that chose already.
    bool m_mouseActivation = false;
    QPointer<QWidget> m_trackedContainer;
};
