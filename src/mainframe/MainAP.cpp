/*
 * Builds the main window and ties the link's parser and events to the frame's helper objects. The
 * window holds an MDI area of function windows split with a trend panel, plus a news web bar and
 * two status rows. The constructor creates the helpers in dependency order: the window arrangement
 * before the start-up sequence, the dialogs before the flows, and the start-up sequence and
 * commands before the menu table that calls them. showAndStart shows the window and begins the
 * start-up sequence. From then on, link events open function windows and feed the status cells and
 * pop-ups. Deferred work goes through later() with the shared m_closing flag. closeEvent sets that
 * flag, stops everything and stores the layout. The destructor detaches what was handed to the
 * link.
 */
#include "mainframe/MainAP.h"

#include "auxwin/ui/WebPane.h"
#include "charts/ui/ChartHint.h"

#include "mainframe/AgreementDlg.h"
#include "mainframe/FrameLink.h"
#include "mainframe/PasswordDlg.h"
#include "mainframe/PopupMessages.h"
#include "mainframe/PopupVoice.h"
#include "mainframe/TrendPanel.h"
#include "mainframe/StatusCells.h"
#include "mainframe/WebAddress.h"

#include "funcwin/ListCommands.h"
#include "funcwin/ui/ClientAP.h"
#include "futures/ui/FuturesSynthesis.h"
#include "screening/ScreeningState.h"
#include "screening/ui/DlgListStock.h"
#include "screening/ui/ListWindows.h"
#include "userstocks/ui/CommonStockList.h"
#include "userstocks/ui/UserSetup.h"
#include "userstocks/UserSettings.h"
#include "frame/QueuedStep.h"
#include "link/LinkProtocol.h"
#include "link/ServerParser.h"
#include "market/MarketStore.h"

#include "foundation/CodePage.h"
#include "foundation/Register.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shorthand for CodePage::text, taking the two written forms of the same text.
QString mt(const char* big5, const char* gb)
{
    return CodePage::text(big5, gb);
}

}  // namespace

// ---- news bar slot ------------------------------------------------------------------

NewsBarSlot::NewsBarSlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NewsBar"));
    // Hidden until setAddress receives an address longer than 10 bytes.
    setFixedHeight(30);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_pane = new WebPane(this);
    m_pane->setObjectName(QStringLiteral("NewsPane"));
    m_pane->setAccessibleName(CodePage::displayText("新聞", "新闻"));
    m_pane->setProgressVisible(false);
    l->addWidget(m_pane);
    hide();
}

void NewsBarSlot::setAddress(const QByteArray& address)
{
    // A new address forgets the last URL, so navigate loads it even when the width is unchanged.
    if (address != m_address)
        m_url.clear();
    m_address = address;
    // An address of 10 bytes or fewer counts as none: the page is blanked and the bar hidden.
    if (m_address.size() > 10) {
        show();
        navigate();
    } else {
        stop();
        hide();
    }
}

void NewsBarSlot::navigate()
{
    if (m_address.size() <= 10)
        return;
    // The current width is appended, e.g. "...?a=1&Width=800". A resize to a new width therefore
    // gives a new URL and a reload, while an unchanged URL is not loaded again.
    const QString url = QString::fromLatin1(m_address) + QStringLiteral("&Width=%1").arg(width());
    if (url == m_url)
        return;
    m_url = url;
    m_pane->navigate(m_url.toLatin1());
}

void NewsBarSlot::stop()
{
    // Setting m_url to a blank page makes the next navigate differ from it and load again.
    m_url = QStringLiteral("about:blank");
    m_pane->blank();
}

// ---- frame ----------------------------------------------------------------------------

TFormMainAP::TFormMainAP(FrameLink* link, PasswordKeyring* keyring, const Options& options, QWidget* parent)
    : QMainWindow(parent), m_link(link), m_keyring(keyring), m_options(options)
{
    setObjectName(QStringLiteral("FormMainAP"));
    setAttribute(Qt::WA_QuitOnClose);
    // 1. minimum size; the menu items waiting for addresses stay out for now.
    setMinimumSize(kFrameMinWidth, kFrameMinHeight);
    resize(1024, 700);

    // The MDI area sits at index 0 of the vertical splitter with stretch 1 and cannot be
    // collapsed; the trend panel sits below it.
    m_mdi = new QMdiArea;
    m_mdi->setObjectName(QStringLiteral("MdiArea"));
    m_mdi->setBackground(QColor(0x20, 0x24, 0x2b));
    m_trend = new TrendPanel(CodePage::isChinaMode());
    // m_trendSlot is the widget that placeTrendPanel moves and layoutFrame shows or hides.
    m_trendSlot = m_trend;
    m_split = new QSplitter(Qt::Vertical);
    m_split->addWidget(m_mdi);
    m_split->addWidget(m_trendSlot);
    m_split->setStretchFactor(0, 1);
    m_split->setCollapsible(0, false);
    m_newsBar = new NewsBarSlot;
    // Must run before the column layout, which adds the two rows it creates.
    buildStatusBars();
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_split, 1);
    column->addWidget(m_newsBar);
    column->addWidget(m_scrollBar);
    column->addWidget(m_messageBar);
    setCentralWidget(central);

    // A child of the MDI area, so showStartMessage can centre it over that area.
    m_startMessage = new QLabel(m_mdi);
    m_startMessage->setObjectName(QStringLiteral("StartMessage"));
    m_startMessage->setAutoFillBackground(true);
    m_startMessage->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_startMessage->setLineWidth(2);
    QFont startFont = m_startMessage->font();
    startFont.setPointSize(kStartMessagePointSize);
    m_startMessage->setFont(startFont);
    QPalette sp = m_startMessage->palette();
    sp.setColor(QPalette::Window, QColor(0xff, 0xff, 0xe8));
    sp.setColor(QPalette::WindowText, QColor(0x10, 0x30, 0x80));
    m_startMessage->setPalette(sp);
    // 5. the start message of the mode.
    m_startMessage->setText(mt("初始信息載入中,請稍後...", "初始信息载入中,请稍后..."));
    m_startMessage->hide();
    // Each tick advances animateStartMessage by one step.
    m_startTimer.setInterval(C_READ_DATA::kTickMs);
    connect(&m_startTimer, &QTimer::timeout, this, &TFormMainAP::animateStartMessage);

    // 7. caption.
    setWindowTitle(versionCaption());

    // 9. "Version" and the work directory.
    m_workDir = ensureVersionAndWorkDir(CodePage::isChinaMode(), QByteArray(proto::kClientVersion));

    // 10. layout of the last run.
    m_layout = FrameLayout::load();
    // Restored before the menu table, which reads it for the close item's checked state, and
    // before layoutFrame uses it.
    m_trendClosed = m_layout.trendPanelClosed;
    // A stored size of 0 or less keeps the current size for that dimension.
    resize(m_layout.width > 0 ? m_layout.width : width(), m_layout.height > 0 ? m_layout.height : height());

    // Where the function windows go, and the start-up sequence with its dialogs (login,
    // agreement, the multi-monitor question).
    m_windows = new WindowArrangement(this, m_mdi, m_closing);
    StartupSequence::Options startup;
    startup.autoLogin = m_options.autoLogin;
    startup.loginName = m_options.loginName;
    startup.loginPassword = m_options.loginPassword;
    startup.autoOffline = m_options.autoOffline;
    m_startup = new StartupSequence(this, *m_link, m_keyring, *m_windows, startup, m_layout.activeWindows, m_closing);
    connect(m_startup, &StartupSequence::loginConfirmed, this, [this](bool saveData) {
        m_actSaveData->setChecked(saveData);
        setStatusText(QString());
    });
    // Two handlers listen to sessionStarted: this start-message check, then the sessionStarted
    // slot connected next.
    connect(m_startup, &StartupSequence::sessionStarted, this, [this](bool offline) {
        // 9. the start message while nothing is open.
        if (m_windows->count() == 0 && !offline)
            showStartMessage(true);
    });
    connect(m_startup, &StartupSequence::sessionStarted, this, &TFormMainAP::sessionStarted);

    m_popup = new PopupMessageWindow(this);
    // Starting the next message is queued, so it runs after the closing message's handling has
    // returned.
    connect(m_popup, &PopupMessageWindow::messageClosed, this, [this] { later([this] { startPopups(); }); });
    // Stock alerts offer a jump to the stock; shown messages may be spoken or sounded.
    m_popup->setStockLookup([this](const QByteArray& key) -> std::optional<STOCK_NAME> {
        // Only an exact key match offers a jump; any other key gives no stock.
        if (const STOCK_NAME* s = m_link->store().findExactKey(key.constData()))
            return *s;
        return std::nullopt;
    });
    // The voice resolves names through the server settings' address table.
    m_voice = new PopupVoice([this](const QByteArray& name) { return m_link->parser().settings().address(name); },
                             CodePage::isChinaMode(), this);
    m_popup->setVoice(m_voice);
    connect(m_popup, &PopupMessageWindow::jumpRequested, this, [this](const STOCK_NAME& s) { showStockInForemostWindow(s); });
    connect(m_popup, &PopupMessageWindow::pageOpenRequested, this, [this](const QUrl& url) { m_commands->openUrl(url); });
    // User settings are loaded before the columns and switches are applied. applyUserSwitches
    // needs m_popup, which already exists here.
    userstocks::UserSettings::instance().load();
    m_link->quoteDisplay().setColumns(userstocks::UserSettings::instance().columns);
    applyUserSwitches();
    connect(m_link, &FrameLink::groupsChanged, this,
            [this] { m_windows->forEachWindowLater([](TFormClient* w) { w->userGroupsChanged(); }); });
    // The trend panel: its file, then the server's points.
    m_trend->data().Load(m_link->workDir());
    m_link->parser().setTrendPanel(m_trend);
    // The ranking and list windows and the common stock lists (shown by their commands).
    m_lists = new lists::ListWindowSet(m_link->store(), *this, this);
    m_link->parser().addListSink(m_lists);
    // Without a primary screen the windows keep their own placement.
    if (QScreen* s = QGuiApplication::primaryScreen())
        m_lists->placeWindows(s->availableGeometry());
    // The five futures synthesis windows, filled by the series messages (live and
    // offline) whether shown or not; their history alerts go to the pop-up window.
    m_futures = new futures::FuturesWindowSet(m_link->store(), CodePage::isChinaMode(), CodePage::isGbDisplay(), this);
    m_link->parser().setFuturesSink(m_futures);
    connect(m_futures, &futures::FuturesWindowSet::alertRaised, this, [this](const QString& text) {
        // The beep is flagged pending even while pop-ups are switched off; only the text is
        // suppressed.
        AlertBeep::instance().setPending(true);
        if (!m_link->parser().popupsClosed())
            showPopupText(text);
    });
    if (QScreen* s = QGuiApplication::primaryScreen())
        m_futures->placeWindows(s->availableGeometry());
    m_windows->setToolWindows(m_lists, m_futures);
    // The list commands of the function windows read the lists of these windows.
    m_link->setWindowLists([this](funcwin::ListSource source) -> const std::vector<STOCK_NAME>* {
        using Kind = funcwin::ListSource::Kind;
        if (source.kind == Kind::RankingPlus || source.kind == Kind::RankingMinus) {
            lists::TOKBottomDlgEnergy* w = lists::isRankingWindow(source.index) ? m_lists->ranking(source.index) : nullptr;
            if (!w)
                return nullptr;
            return source.kind == Kind::RankingPlus ? &w->data().plusList() : &w->data().minusList();
        }
        if (source.kind == Kind::WindowList && lists::isBsInfoWindow(source.index))
            if (lists::TOKBottomDlgBSInfo* w = m_lists->bsInfo(source.index))
                return &w->data().list();
        return nullptr;
    });
    m_link->setPopupText([this](const QString& text) { showPopupText(text); });
    // Condition screening: the slots of the user block, the reference conditions and
    // the results (whose rows L4 has taken first).
    m_screening = new screening::ScreeningState(m_userBlock, this);
    m_link->parser().setScreeningSink(m_screening);

    // The dialogs the frame owns: stock picker, group dialogs, settings, screening,
    // common stock lists, the browsers and the external programs.
    m_dialogs = new FrameDialogs(this, *m_link, *this, *m_screening, m_closing);
    // Applying the setup re-runs the switches and columns, then each function window applies the
    // settings in a queued step.
    connect(m_dialogs->userSetup(), &TUserSetup::settingsApplied, this, [this] {
        applyUserSwitches();
        m_link->quoteDisplay().setColumns(userstocks::UserSettings::instance().columns);
        m_windows->forEachWindowLater([](TFormClient* w) { w->applySettings(); });
    });
    // A new data folder takes effect at once: the link's files and the open windows'.
    connect(m_dialogs->userSetup(), &TUserSetup::workDirChanged, this, [this](const QString& dir) {
        m_link->setWorkDir(dir);
        m_windows->forEachWindowLater([](TFormClient* w) { w->workDirChanged(); });
    });
    // The flows that end in a function window.
    m_flows = new WindowFlows(this, *m_link, *m_dialogs, *m_windows, *m_lists, [this] { return newFunctionWindow(); },
                              m_closing);
    connect(m_screening, &screening::ScreeningState::resultReceived, m_flows, &WindowFlows::screeningResultArrived);
    connect(m_dialogs->commonStockList(), &TFormCommonStockList::listChosen, this,
            [this](const std::vector<STOCK_NAME>& stocks) { m_flows->showList(stocks); });
    // The industry ranking lists a chosen group and follows new reference lists; a list
    // window's row goes to the quick add, and the window hides once it is stored.
    connect(m_dialogs->industryRanking(), &screening::TDlgListStock::classChosen, m_flows, &WindowFlows::showClass);
    // Only the buy/sell lists message refreshes the industry ranking's reference lists.
    connect(m_lists, &lists::ListWindowSet::listMessageApplied, this, [this](int type) {
        if (type == proto::msg::BuySellLists)
            m_dialogs->industryRanking()->referenceListsChanged();
    });
    connect(m_lists, &lists::ListWindowSet::quickAddWanted, this, [this](const STOCK_NAME& stock, int windowId) {
        // The window is looked up by id again when the add finishes, so a window that no longer
        // exists is skipped.
        m_flows->quickAdd(stock, -1, [this, windowId] {
            if (QWidget* w = m_lists->window(windowId))
                w->hide();
        });
    });
    m_commands = new MenuCommands(this, *m_link, *m_windows, *m_lists, m_closing);
    m_commands->setUrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });

    // The menu bar, from its table.
    m_menu = new MainMenu(menuBar(), menuEntries(), this);
    // Actions are found by the object names given in menuEntries. The later methods rely on these
    // pointers.
    m_actSaveData = m_menu->action(QStringLiteral("ActionSaveInfo"));
    m_actMultiMonitor = m_menu->action(QStringLiteral("ActionMultiMonitor"));
    m_actHideTools = m_menu->action(QStringLiteral("ActionHideTools"));
    m_actHideFunc = m_menu->action(QStringLiteral("ActionHideFunc"));
    m_actTrendClose = m_menu->action(QStringLiteral("ActionTrendClose"));
    m_helpMenu = m_menu->menu("help");
    m_startup->setMultiMonitorAction(m_actMultiMonitor);
    m_commands->setSaveDataAction(m_actSaveData);
    m_menu->listWindowsIn(m_menu->menu("windows"), m_mdi);
    // Each time the help menu opens, the manual and about items are enabled only if their product
    // pages are available.
    connect(m_helpMenu, &QMenu::aboutToShow, this, [this] {
        menuAction(QStringLiteral("ActionUserHelp"))->setEnabled(m_commands->productPageAvailable("_OPERATION_MANUAL", 10));
        menuAction(QStringLiteral("ActionAbout"))->setEnabled(m_commands->productPageAvailable("_ABOUT", 5));
    });

    // Single-shot: each timeout handles one pop-up step.
    m_popupTimer.setSingleShot(true);
    m_popupTimer.setInterval(kPopupTimerMs);
    connect(&m_popupTimer, &QTimer::timeout, this, &TFormMainAP::popupTimerFired);

    // layoutFrame comes last so the trend panel's visibility matches the restored size and closed
    // state.
    m_link->setServerAddress(m_options.serverAddress);
    connectLink();
    layoutFrame();
}

TFormMainAP::~TFormMainAP()
{
    // Every sink and callback the constructor gave the link and parser is withdrawn, so none of
    // them points into this frame after it is gone.
    m_link->parser().removeListSink(m_lists);
    m_link->parser().setFuturesSink(nullptr);
    m_link->parser().setScreeningSink(nullptr);
    m_link->setWindowLists({});
    m_link->setPopupText({});
    m_link->parser().setTrendPanel(nullptr);
}

QString TFormMainAP::programTitle()
{
    return CodePage::displayText("Velonquist 智能決策系統", "Velonquist 智能决策系统");
}

QString TFormMainAP::versionCaption()
{
    // Title, two blanks, the version label and the client version.
    return programTitle() + QStringLiteral("  ") + CodePage::displayText("版號:", "版号:") +
           QString::fromLatin1(proto::kClientVersion);
}

// ---- the menu bar's table ------------------------------------------------------------------

std::vector<MenuEntry> TFormMainAP::menuEntries()
{
    using E = MenuEntry;
    // Label texts come from the list window's setup table; the command opens that window.
    auto list = [this](const char* name, int windowId) {
        const lists::ListWindowSetup& s = lists::windowSetup(windowId);
        return E::command(name, s.menuBig5, s.menuGb, [this, windowId] { openListWindow(windowId); });
    };
    // Only a stored 1 counts as on, unlike the "above 0" reading used for other switches.
    auto storedOn = [](const char* name) { return settingNumber(readAppValue(QString::fromLatin1(name))) == 1; };
    // A layout switch of the function windows, kept in the settings store.
    auto stored = [this, storedOn](const char* name, const char* big5, const char* gb, const char* value) {
        // Switching writes "1" or "0", then every function window re-applies its layout options in
        // a queued step.
        return E::toggle(name, big5, gb, storedOn(value), [this, value](bool on) {
            writeAppValue(QString::fromLatin1(value), on ? "1" : "0");
            m_windows->forEachWindowLater([](TFormClient* w) { w->applyLayoutOptions(); });
        });
    };
    auto setupPage = [this](const char* name, const char* big5, const char* gb, TUserSetup::Page page) {
        return E::command(name, big5, gb, [this, page] { openUserSetup(page); });
    };
    auto productPage = [this](const char* name, const char* big5, const char* gb, const char* suffix, int minLength) {
        return E::command(name, big5, gb, [this, suffix, minLength] { m_commands->openProductPage(suffix, minLength); });
    };

    // Each E::menu names a menu that later code finds by that name, such as "windows" and "help".
    return {
        E::menu("main", "主功能 &MainMenu", "主功能 &MainMenu"),
        E::command("ActionNew", "新建功能視窗 &New", "新建功能视窗 &New", [this] { newFunctionWindow(); }),
        E::command("ActionRestorePosition", "股票表列視窗位置還原 Restore&Position", "股票表列视窗位置还原 Restore&Position",
                   [this] { restorePositions(); }),
        E::separator(),
        E::toggle("ActionSaveInfo", "開啟離線查看功能 &SaveInfo", "开启离线查看功能 &SaveInfo",
                  m_startup->passwordDlg()->saveDataChecked(), [this](bool on) { m_commands->toggleSaveData(on); }),
        E::toggle("ActionMultiMonitor", "開啟多屏幕操作功能 &MultiMonitor", "开启多屏幕操作功能 &MultiMonitor", false,
                  [this](bool on) { setMultiMonitor(on); }),
        E::separator(),
        E::command("ActionPrint", "列印目前視窗 Print S&creen", "打印目前视窗 Print S&creen", [this] { m_commands->askPrint(); }),
        E::command("ActionRelink", "重新連線 &Relink", "重新连线 &Relink", [this] { relink(); }),
        E::command("ActionUpdate", "程式更新換版 &Update", "软件更新换版 &Update", [this] { m_commands->askUpdate(); }),
        E::separator(),
        E::command("ActionQuit", "離開 &Quit", "离开 &Quit", [this] { close(); }),

        E::menu("energy", "力道能量 &Energy", "力道能量 &Energy"),
        list("ActionDayEnergy", ListR0),
        list("ActionRealEnergy", ListR1),
        E::menu("pick", "選股 &Pick", "选股 &Pick"),
        list("ActionEndPickStock", ListR2),
        list("ActionRealPickStock", ListR3),
        list("ActionBSPickStock", ListR4),
        list("ActionMainEnergy", ListR10),
        list("ActionUserPickStock", ListL4),
        E::menu("states", "狀態表列 &List", "状态表列 &List"),
        list("ActionBuyList", ListL0),
        list("ActionSellList", ListL1),
        E::command("ActionIndustryRanking", "行業別排名 &Industry Ranking", "行业别排名 &Industry Ranking",
                   [this] { openIndustryRanking(); }),
        E::separator(),
        list("ActionHeadFundus", ListR5),
        list("ActionOverUpDown", ListR6),
        list("ActionLastedBuySell", ListR9),
        E::separator(),
        list("Action3DaysRatio", ListR7),
        list("Action6DaysRatio", ListR8),
        E::menu("gains", "獲利排名 &GainList", "获利排名 &GainList"),
        list("ActionMoneyList", ListL2),
        list("ActionPercentList", ListL3),

        E::menu("setup", "設置 &Setup", "设置 &Setup"),
        E::command("ActionUserStock", "自選股管理 &UserStock", "自选股管理 &UserStock", [this] { openUserStockManager(); }),
        setupPage("ActionWarningStock", "決策警示 &WarningStock", "决策警铃 &WarningStock", TUserSetup::AlertPage),
        setupPage("ActionGraphics", "圖形設置 &Graphics ", "图形设置 &Graphics ", TUserSetup::ColourPage),
        setupPage("ActionQuoteSetup", "報價項目設置 &Quote", "报价项目设置 &Quote", TUserSetup::QuotePage),
        setupPage("ActionOtherSetup", "其他設置 &Other", "其他设置 &Other", TUserSetup::OtherPage),
        E::separator(),
        E::command("ActionSerchStock", "智能選股設置 S&erchStock", "智能选股设置 S&erchStock", [this] { openScreeningDialog(-1); }),
        E::command("ActionExternalRun", "外部程式設定(下單) &External Run", "外部程序设定(下单) &External Run",
                   [this] { showExternalApps(true); }),
        E::separator(),
        stored("ActionStockNameRight", "股名表右邊顯示 StockName &Right", "股名表右边显示 StockName &Right", "StockNameRight"),
        E::toggle("ActionHideTools", "隱藏工具列 Hide &Tools Bar", "隐藏工具列 Hide &Tools Bar", false, [this](bool on) {
            // The item reads "hide", so a checked item makes the tool bars invisible.
            m_windows->forEachWindowLater([on](TFormClient* w) { w->setToolBarVisible(!on); });
        }),
        E::toggle("ActionHideFunc", "隱藏功能列 Hide &Func Bar", "隐藏功能列 Hide &Func Bar", false, [this](bool on) {
            m_windows->forEachWindowLater([on](TFormClient* w) { w->setTabsVisible(!on); });
        }),
        stored("ActionSingleClick", "啟動單擊模式 Use &Single Click", "启动单击模式 Use &Single Click", "SingleClick"),
        stored("ActionStockNameQuote", "股名表顯示簡易報價 StockName &Quote", "股名表显示简易报价 StockName &Quote",
               "CommonStockListShowQuote"),

        E::menu("windows", "視窗 &Windows", "视窗 &Windows"),
        E::command("ActionStandard", "標準 &Standard", "标准 &Standard", [this] { m_windows->maximizeCurrent(); }),
        E::command("ActionHoriz", "水平並列 &Horiz", "水平并列 &Horiz", [this] {
            m_windows->tile(Qt::Vertical);
            // Focus moves to the last window only after the tiling has been handled.
            later([this] { m_windows->focusLast(); });
        }),
        E::command("ActionVertical", "垂直並列 &Vertical", "垂直并列 &Vertical", [this] { m_windows->tile(Qt::Horizontal); }),
        E::command("ActionCascade", "疊層 &Cascade", "叠层 &Cascade", [this] { m_windows->cascade(); }),
        E::separator(),
        E::command("ActionFutures", "期指綜合係數圖表 &Futures synthesis", "期指综合系数图表 &Futures synthesis", [this] {
            // The list is requested before the window is shown.
            m_link->sendListRequest(7);
            m_futures->showWindow({});
        }),
        E::toggle("ActionTrendTop", "大盤多空趨勢圖上層顯示 Weight Index &Top", "大盘多空趋势图上层显示 Weight Index &Top", false,
                  [this](bool on) { placeTrendPanel(on); }),
        E::toggle("ActionTrendClose", "關閉大盤多空趨勢圖 Close &Weight Index", "关闭大盘多空趋势图 Close &Weight Index",
                  m_trendClosed, [this](bool on) { closeTrendPanel(on); }),
        E::separator(),

        E::menu("help", "說明 &Help", "帮助 &Help"),
        E::command("ActionContract", "同意書 &Contract", "同意书 &Contract", [this] {
            // Opened from the menu, the agreement cannot be cancelled. The item stays hidden in
            // the menu.
            m_startup->agreementDlg()->setCancelVisible(false);
            m_startup->agreementDlg()->open();
        }).hidden(),
        productPage("ActionUserHelp", "操作說明 &UserHelp", "操作说明 &UserHelp", "_OPERATION_MANUAL", 10),
        productPage("ActionAbout", "關於... &About...", "关於... &About...", "_ABOUT", 5),
    };
}

// ---- commands of the frame ---------------------------------------------------------------

void TFormMainAP::openIndustryRanking()
{
    // The ranking counts the stocks of the reference lists: asked for when none is here.
    const MarketStore& store = m_link->store();
    // A request is sent only online and only when both reference lists are empty.
    if (store.buyList().empty() && store.sellList().empty() && !m_link->isOffline())
        m_link->sendListRequest(lists::windowSetup(ListL0).listRequest);
    m_dialogs->industryRanking()->showDialog();
}

void TFormMainAP::placeTrendPanel(bool top)
{
    // Reopened if closed; at the top or the bottom of the client area.
    m_trendClosed = false;
    m_actTrendClose->setChecked(false);
    writeAppValue(QStringLiteral("WeightIndexClose"), "0");
    // insertWidget moves the panel that is already there. For top, the trend sits at index 0 with
    // stretch 0, and the MDI area moves to index 1 with stretch 1.
    m_split->insertWidget(top ? 0 : 1, m_trendSlot);
    m_split->setStretchFactor(top ? 1 : 0, 1);
    m_split->setStretchFactor(top ? 0 : 1, 0);
    layoutFrame();
}

void TFormMainAP::closeTrendPanel(bool closed)
{
    m_trendClosed = closed;
    // Kept in the settings store so the next run restores the choice through FrameLayout.
    writeAppValue(QStringLiteral("WeightIndexClose"), closed ? "1" : "0");
    layoutFrame();
}

void TFormMainAP::setMultiMonitor(bool on)
{
    // Keeps the menu check in line when the switch comes from outside the menu item.
    m_actMultiMonitor->setChecked(on);
    m_windows->switchMultiMonitor(on);
}

void TFormMainAP::relink()
{
    // The link asks for the start-up sequence when it has let go.
    m_link->relink();
}

void TFormMainAP::showAndStart()
{
    // The window state follows the stored layout of the last run.
    if (m_layout.maximized)
        showMaximized();
    else
        show();
    // Ranking, list, browser and futures windows are created here as they are built.
    m_startup->begin();
}

// ---- status bars and the link's events ------------------------------------------------------

void TFormMainAP::buildStatusBars()
{
    m_messageBar = new StatusBarRow;
    m_messageBar->setObjectName(QStringLiteral("MessageBar"));
    // Widths are given to the cells as created: 120 for the state text and 50 for progress.
    m_stateCell = new TextCell(120);
    m_progressCell = new ProgressCell(50);
    m_statusCell = new MovingTextCell(0);
    m_messageBar->addCell(m_stateCell);
    m_messageBar->addCell(m_progressCell);
    m_messageBar->addCell(m_statusCell);
    // Hovering over the message row pauses its moving text, and leaving resumes it.
    connect(m_messageBar, &StatusBarRow::hovered, this, [this](bool inside) { m_statusCell->effect()->setPaused(inside); });

    m_scrollBar = new StatusBarRow;
    m_scrollBar->setObjectName(QStringLiteral("ScrollBar"));
    m_scroll0 = new MovingTextCell(300);
    m_scroll1 = new MovingTextCell(0);
    m_scrollBar->addCell(m_scroll0);
    m_scrollBar->addCell(m_scroll1);
    // The request is queued to the active function window. Nothing happens when there is no active
    // sub-window or it holds another widget.
    connect(m_scroll1, &MovingTextCell::clicked, this, [this] {
        // The active window lists the intraday strong stocks.
        if (QMdiSubWindow* active = m_mdi->activeSubWindow())
            if (auto* w = qobject_cast<TFormClient*>(active->widget()))
                QMetaObject::invokeMethod(
                    w, [w] { w->loadList(funcwin::kIntradayStrong); }, Qt::QueuedConnection);
    });
    // The index weights roll up line by line, each standing still for the "QD=" seconds.
    m_scroll0->effect()->setMode(C_IMAGE_EFFECT::VerticalWrap);
    for (MovingTextCell* c : {m_statusCell, m_scroll0, m_scroll1}) {
        // Seconds are clamped to 1..3600 and turned into milliseconds: 0 gives 1000 ms, and 5000
        // gives 3,600,000 ms.
        c->effect()->setLinePause(std::clamp(m_options.animationSeconds, 1, 3600) * 1000);
        c->effect()->start();
    }
}

void TFormMainAP::setStatusText(const QString& text)
{
    // Blanks between the repetitions of a short text.
    m_statusCell->setPlainText(text.isEmpty() ? text : text + QStringLiteral("    "), QColor(0, 0, 255));
}

void TFormMainAP::connectLink()
{
    connect(m_link, &FrameLink::statusCell, this, [this](const QString& text) { m_stateCell->setText(text); });
    connect(m_link, &FrameLink::statusText, this, &TFormMainAP::setStatusText);
    // A refused login, the relink command: the login dialog again.
    connect(m_link, &FrameLink::startupSequenceRequested, this, [this] { later([this] { m_startup->run(); }); });

    LinkEvents* ev = m_link->parser().events();
    connect(ev, &LinkEvents::statusCell, this, [this](const QString& text) { m_stateCell->setText(text); });
    connect(ev, &LinkEvents::statusText, this, [this](const QByteArray& text) { setStatusText(CodePage::toDisplay(text)); });
    connect(ev, &LinkEvents::progress, this, [this](int value, int expected) { m_progressCell->setProgress(value, expected); });
    connect(ev, &LinkEvents::scrollingText, this, [this](int section, const QByteArray& text) {
        // Only sections 0 and 1 with an existing cell are written; other sections are dropped.
        if (MovingTextCell* cell = scrollCell(section); cell && (section == 0 || section == 1))
            cell->setColouredText(CodePage::toDisplay(text) + QStringLiteral("    "));
    });
    connect(ev, &LinkEvents::captionChanged, this,
            [this](const QString& suffix) { setWindowTitle(programTitle() + QStringLiteral("  ") + suffix); });
    connect(ev, &LinkEvents::newVersionAvailable, this, [this](const QByteArray& version) {
        // Kept for showNewVersion, which runs as a queued step.
        m_newVersion = QString::fromLatin1(version);
        later([this] { showNewVersion(); });
    });
    connect(ev, &LinkEvents::popupText, this, [this](const QByteArray& text) { m_popup->queueMessage(CodePage::toDisplay(text)); });
    // Each new connection: the first history message alerts only for waiting rows.
    connect(ev, &LinkEvents::loginSucceeded, this, [this] { m_futures->resetHistoryLoads(); });
    connect(ev, &LinkEvents::popupStart, this, [this] { later([this] { startPopups(); }); });
    connect(ev, &LinkEvents::userBlockReceived, this, [this](const QByteArray& block) { m_dialogs->readUserBlock(block); });
    // The flag argument is ignored. The count is taken when the event arrives and the windows open
    // in a later step.
    connect(ev, &LinkEvents::openFunctionWindows, this, [this](bool) {
        m_directoryLoadedThisRun = true;
        showStartMessage(false);
        later([this, count = m_startup->windowsToReopen()] { openFunctionWindows(count); });
    });
    connect(ev, &LinkEvents::directoryLoaded, this, [this] {
        m_directoryLoadedThisRun = true;
        // A directory after a new login: the server has forgotten what the open
        // windows asked for, so each asks again.
        m_windows->forEachWindowLater([](TFormClient* w) { w->requestActivePageAgain(); });
    });
    connect(ev, &LinkEvents::statesChanged, this, [this] { m_windows->forEachWindowLater([](TFormClient* w) { w->statesChanged(); }); });
    connect(ev, &LinkEvents::helpMenuChanged, this, [this] {
        m_menu->setServerEntries(m_helpMenu, m_link->parser().settings().helpEntries,
                                 [this](const QByteArray& url) { openWebAddress(url, true); });
    });
    connect(ev, &LinkEvents::commonListsChanged, this, [this] {
        m_dialogs->commonStockList()->refreshFromStore();
        m_windows->forEachWindowLater([](TFormClient* w) { w->commonListsChanged(); });
    });
    connect(ev, &LinkEvents::serverSettingsApplied, this, [this](int section) {
        // Only section 3 carries the news address, the notice interval and the web page addresses.
        if (section != 3)
            return;
        m_newsBar->setAddress(m_link->parser().settings().address(QByteArrayLiteral("QV_ROLLNEWS")));
        m_dialogs->setNoticeInterval(m_link->parser().settings().noticeInterval);
        // Every function window shows or hides its web pages by the new addresses.
        m_windows->forEachWindowLater([](TFormClient* w) { w->updateWebPages(); });
    });
    connect(ev, &LinkEvents::chatPageReady, m_dialogs, &FrameDialogs::setChatPage);
    connect(ev, &LinkEvents::noticePageReady, m_dialogs, &FrameDialogs::setNoticePage);
}

// ---- queued steps and what the windows ask ---------------------------------------------

void TFormMainAP::later(std::function<void()> step)
{
    // Every deferred step goes through queueStep with the shared closing flag.
    queueStep(this, m_closing, std::move(step));
}

void TFormMainAP::showStockInForemostWindow(const STOCK_NAME& stock)
{
    m_flows->showStock(stock);
}

void TFormMainAP::refreshForemostWindow()
{
    // With no foremost window nothing is refreshed; otherwise the refresh is queued.
    if (TFormClient* w = foremostWindow())
        QMetaObject::invokeMethod(w, [w] { w->refresh(); }, Qt::QueuedConnection);
}

void TFormMainAP::showPopupText(const QString& text)
{
    // The message is queued first, then startPopups is asked to show what is pending.
    m_popup->queueMessage(text);
    startPopups();
}

void TFormMainAP::sendConditionSlot(const QByteArray& condition, int slot)
{
    m_link->sendConditionSlot(condition, slot);
}

void TFormMainAP::sendUserBlock(const QByteArray& block)
{
    m_link->sendUserBlock(block);
}

void TFormMainAP::showNewVersion()
{
    showPopupText(mt("目前網頁上已有更新版(%1),請至'主功能'選單內選擇'程式更新換版'",
                     "目前网页上已有更新版(%1),请至'主功能'菜单内选择'软件更新换版'")
                      .arg(m_newVersion));
}

void TFormMainAP::applyUserSwitches()
{
    const userstocks::UserSwitches& s = userstocks::UserSettings::instance().switches;
    // Pop-ups, alert sound, chart hints and speech follow the user's switches.
    m_link->parser().setPopupsClosed(s.popupOff);
    AlertBeep::instance().setMuted(s.soundOff);
    ChartHint::setSwitchedOff(s.hintOff);
    m_popup->setSpeechOff(s.speechOff);
}

// ---- function windows ---------------------------------------------------------------------

void TFormMainAP::openFunctionWindows(int count)
{
    // The count is clamped to 0..kMaxFunctionWindows, so a negative count opens none. Each pass
    // may still return nullptr, for example before the directory has loaded.
    for (int i = 0; i < qBound(0, count, kMaxFunctionWindows); ++i)
        newFunctionWindow();
}

TFormClient* TFormMainAP::newFunctionWindow()
{
    // Returns nullptr, without any message, until the store has its directory.
    if (!m_link->store().directoryLoaded())
        return nullptr;
    // 1.
    showStartMessage(false);
    // 2. the limit.
    if (m_windows->count() >= kMaxFunctionWindows) {
        showPopupText(mt("抱歉您最多只能開啟 %1 個功能視窗.", "抱歉您最多只能开启 %1 个功能视窗.")
                          .arg(kMaxFunctionWindows));
        return nullptr;
    }
    // 3. the smallest free tag.
    const int tag = lowestFreeTag(m_windows->openTags());
    if (tag < 0)
        return nullptr;
    // 4. what the window asks of the frame.
    auto* window = new TFormClient(*m_link, tag);
    connect(window, &TFormClient::commonStockListWanted, m_dialogs, &FrameDialogs::showCommonStockList);
    connect(window, &TFormClient::screeningSlotWanted, m_dialogs, &FrameDialogs::openScreeningDialog);
    connect(window, &TFormClient::salesChatWanted, m_dialogs, &FrameDialogs::showSalesChat);
    connect(window, &TFormClient::externalApplicationsWanted, this, [this] { showExternalApps(false); });
    // The QPointer lets the flow notice when the window is deleted before the picker returns.
    connect(window, &TFormClient::stockPickerWanted, this, [this, w = QPointer<TFormClient>(window)](const QString& first) {
        m_flows->pickStockFor(w, first);
    });
    connect(window, &TFormClient::quickAddWanted, this, [this, w = QPointer<TFormClient>(window)](const STOCK_NAME& s) {
        m_flows->quickAddFrom(w, s);
    });
    connect(window, &TFormClient::alertSetupWanted, m_flows, &WindowFlows::alertSetupFor);
    // The tool bar and page tabs follow the frame's switches.
    if (m_actHideTools->isChecked())
        window->setToolBarVisible(false);
    if (m_actHideFunc->isChecked())
        window->setTabsVisible(false);
    // 5. in the frame, or on a monitor of its own.
    m_windows->place(window, tag);
    return window;
}

// ---- layout, start message, pop-ups ------------------------------------------------------

void TFormMainAP::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Layout first, then the news URL with the new width, then the browsers' reference rectangle.
    layoutFrame();
    m_newsBar->navigate();
    updateBrowserReference();
}

void TFormMainAP::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    updateBrowserReference();
}

void TFormMainAP::updateBrowserReference()
{
    // The browser windows stand at their corners of the client area, wherever the
    // frame was moved or resized to.
    const QRect client(m_mdi->mapToGlobal(QPoint(0, 0)), m_mdi->size());
    m_dialogs->setBrowserReference(client);
}

void TFormMainAP::layoutFrame()
{
    // The trend panel only when the frame is tall enough and the user has not closed it.
    m_trendSlot->setVisible(!m_trendClosed && height() >= kTrendPanelMinFrameHeight);
    // A visible start message is re-centred for the new size.
    if (m_startMessage->isVisible())
        showStartMessage(true);
}

void TFormMainAP::showStartMessage(bool show)
{
    if (!show) {
        m_startMessage->hide();
        m_startTimer.stop();
        return;
    }
    const QFontMetrics fm(m_startMessage->font());
    // Twice the text's advance plus 40, capped at the area width less 20, and never under 40. For
    // example, an area 1000 wide with text 200 wide gives w = 440 at x = 280.
    const int w = qMin(m_mdi->width() - 20, fm.horizontalAdvance(m_startMessage->text()) * 2 + 40);
    const int h = fm.height() * 3;
    m_startMessage->setGeometry((m_mdi->width() - w) / 2, (m_mdi->height() - h) / 2, qMax(w, 40), h);
    m_startMessage->show();
    m_startMessage->raise();
    // A running animation is left alone. A new one sets m_alignPhase to -1 so the first step
    // always sets the alignment.
    if (!m_startTimer.isActive()) {
        m_alignPhase = -1;
        animateStartMessage();
        m_startTimer.start();
    }
}

Qt::Alignment TFormMainAP::startMessageAlignment(int ticks)
{
    // Left, centre, right, centre: a quarter of every 1000 ticks each.
    const int t = ((ticks % 1000) + 1000) % 1000;
    return t < 250 ? Qt::AlignLeft : t < 500 ? Qt::AlignHCenter : t < 750 ? Qt::AlignRight : Qt::AlignHCenter;
}

void TFormMainAP::animateStartMessage()
{
    const int t = m_ticks;
    // m_ticks wraps at 1000, so the phase t/250 runs 0..3 and the alignment changes every 250
    // ticks.
    m_ticks = (m_ticks + 1) % 1000;
    const int phase = t / 250;
    if (phase == m_alignPhase)
        return;  // changed only when the expected alignment moves on
    m_alignPhase = phase;
    m_startMessage->setAlignment(startMessageAlignment(t) | Qt::AlignVCenter);
}

void TFormMainAP::popupTimerFired()
{
    // Nothing is shown while closing or while the pop-up is already open.
    if (m_closing || m_popup->isVisible())
        return;
    // Queued messages come before the daily page.
    if (m_popup->hasPending()) {
        m_popup->showNext();
        return;
    }
    // The server's pop-up page, once a day.
    const QByteArray address = m_link->parser().settings().address(QByteArray(proto::kProductTag) + "_BROWSERPOPUP");
    if (address.size() <= 10)
        return;
    // The date is compared as "yyyy/MM/dd" text with the stored "PopupMsgDate".
    const QByteArray today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")).toLatin1();
    if (readAppValue(QStringLiteral("PopupMsgDate")) == today)
        return;
    // An invalid URL leaves the date unwritten, so the page is tried again on a later timeout.
    const QUrl url = webAddressUrl(address, false);
    if (!url.isValid())
        return;
    // The date is written before showing, so the page appears at most once per day.
    writeAppValue(QStringLiteral("PopupMsgDate"), today);
    m_popup->showPage(url);
}

// ---- closing -----------------------------------------------------------------------------

void TFormMainAP::closeEvent(QCloseEvent* event)
{
    // A second close, or one after shutdown started, is accepted at once.
    if (m_closing) {
        event->accept();
        return;
    }
    m_closing = true;
    // 1. timers and effects stop, the news page goes blank, the link stops.
    m_popupTimer.stop();
    m_startTimer.stop();
    for (MovingTextCell* c : {m_statusCell, m_scroll0, m_scroll1})
        c->effect()->stop();
    m_newsBar->stop();
    m_dialogs->closeBrowsers();
    // Counted before the link shuts down and the windows close, since closing empties these lists.
    const int openWindows = int(functionWindows().size() + extraWindows().size());
    m_link->shutdown();
    for (TFormClient* w : extraWindows())
        w->close();
    m_mdi->closeAllSubWindows();
    // Only visible dialogs are hidden.
    for (QDialog* d : {static_cast<QDialog*>(m_startup->passwordDlg()), static_cast<QDialog*>(m_startup->agreementDlg()),
                       static_cast<QDialog*>(m_popup), static_cast<QDialog*>(m_startup->questionWindow())})
        if (d->isVisible())
            d->hide();
    m_dialogs->hideDialogs();
    for (int id : lists::allWindowIds())
        m_lists->window(id)->hide();
    m_futures->hideAll();

    // 2. the layout. The window count is kept as it was when no window could be
    // opened during this run (the directory never arrived).
    const bool maximized = isMaximized();
    // When maximized, the normal geometry's size is stored so the next run restores the
    // unmaximized size.
    const QSize normal = maximized ? normalGeometry().size() : size();
    FrameLayout::store(normal, maximized, m_directoryLoadedThisRun ? openWindows : -1);
    // The trend data is saved to the work directory only when saving data is on.
    if (m_link->saveDataOn())
        m_trend->data().Save(m_link->workDir());
    // The application key's "SaveInfo" follows the menu check at closing.
    writeAppValue(QStringLiteral("SaveInfo"), m_actSaveData->isChecked() ? "1" : "0");
    event->accept();
}

