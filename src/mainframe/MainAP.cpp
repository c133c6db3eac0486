#include "mainframe/MainAP.h"

#include "auxwin/ui/AP_Browser.h"
#include "auxwin/ui/RunExternalApp.h"
#include "auxwin/ui/WebPane.h"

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
#include "screening/ui/AP_SerchStock.h"
#include "screening/ui/ListWindows.h"
#include "userstocks/ui/ChoiceStock.h"
#include "userstocks/ui/CommonStockList.h"
#include "userstocks/ui/StockPicker.h"
#include "userstocks/ui/UserSetup.h"
#include "userstocks/ui/UserStockManager.h"
#include "userstocks/UserSettings.h"
#include "charts/ChartColours.h"
#include "link/ClientCommands.h"
#include "foundation/FixedField.h"
#include "frame/QueuedStep.h"
#include "link/LinkProtocol.h"
#include "link/OfflineReplay.h"
#include "link/ServerParser.h"
#include "market/DataFiles.h"
#include "market/MarketStore.h"

#include "foundation/CodePage.h"
#include "foundation/Register.h"

#include <QApplication>
#include <algorithm>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDate>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Alt alone does not open the menu.
class NoAltMenuStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

QString mt(const char* big5, const char* gb)
{
    return CodePage::text(big5, gb);
}

}  // namespace

// ---- news bar slot ------------------------------------------------------------------

NewsBarSlot::NewsBarSlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NewsBar"));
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
    if (address != m_address)
        m_url.clear();
    m_address = address;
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
    const QString url = QString::fromLatin1(m_address) + QStringLiteral("&Width=%1").arg(width());
    if (url == m_url)
        return;
    m_url = url;
    m_pane->navigate(m_url.toLatin1());
}

void NewsBarSlot::stop()
{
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

    m_mdi = new QMdiArea;
    m_mdi->setObjectName(QStringLiteral("MdiArea"));
    m_mdi->setBackground(QColor(0x20, 0x24, 0x2b));
    m_trend = new TrendPanel(CodePage::isChinaMode());
    m_trendSlot = m_trend;
    m_split = new QSplitter(Qt::Vertical);
    m_split->addWidget(m_mdi);
    m_split->addWidget(m_trendSlot);
    m_split->setStretchFactor(0, 1);
    m_split->setCollapsible(0, false);
    m_newsBar = new NewsBarSlot;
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
    m_startTimer.setInterval(C_READ_DATA::kTickMs);
    connect(&m_startTimer, &QTimer::timeout, this, &TFormMainAP::animateStartMessage);

    buildMenu();
    // 7. caption.
    setWindowTitle(versionCaption());

    // 9. "Version" and the work directory.
    m_workDir = ensureVersionAndWorkDir(CodePage::isChinaMode(), QByteArray(proto::kClientVersion));

    // 10. layout of the last run.
    m_layout = FrameLayout::load();
    m_trendClosed = m_layout.trendPanelClosed;
    resize(m_layout.width > 0 ? m_layout.width : width(), m_layout.height > 0 ? m_layout.height : height());
    m_reopenCount = m_layout.activeWindows;

    // The forms created at start, in order.
    m_login = new TPasswordDlg(m_keyring, this);
    m_agreement = new TAgreementDlg(this);
    m_popup = new PopupMessageWindow(this);
    m_question = new PopupMessageWindow(this);
    m_question->setObjectName(QStringLiteral("QuestionDlg"));
    connect(m_login, &QDialog::finished, this, &TFormMainAP::loginDialogFinished);
    m_actSaveData->setChecked(m_login->saveDataChecked());
    connect(m_popup, &PopupMessageWindow::messageClosed, this, [this] { later([this] { startPopups(); }); });
    // Stock alerts offer a jump to the stock; shown messages may be spoken or sounded.
    m_popup->setStockLookup([this](const QByteArray& key) -> std::optional<STOCK_NAME> {
        if (const STOCK_NAME* s = m_link->store().findExactKey(key.constData()))
            return *s;
        return std::nullopt;
    });
    m_voice = new PopupVoice([this](const QByteArray& name) { return m_link->parser().settings().address(name); },
                             CodePage::isChinaMode(), this);
    m_popup->setVoice(m_voice);
    connect(m_popup, &PopupMessageWindow::jumpRequested, this, [this](const STOCK_NAME& s) { showStockInForemostWindow(s); });
    connect(m_popup, &PopupMessageWindow::pageOpenRequested, this, [this](const QUrl& url) {
        if (m_openUrl)
            m_openUrl(url);
    });
    // The stock picker, the group dialogs and the settings dialog.
    m_picker = new TDlgUserSelectStock(this);
    m_manager = new TUserStockManager(m_link->store(), m_picker, this);
    m_choice = new TOKBottomDlgChoiceStock(m_link->store(), this);
    m_setup = new TUserSetup(m_link->store(), m_picker, this);
    userstocks::UserSettings::instance().load();
    m_link->quoteDisplay().setColumns(userstocks::UserSettings::instance().columns);
    applyUserSwitches();
    connect(m_setup, &TUserSetup::settingsApplied, this, [this] {
        applyUserSwitches();
        m_link->quoteDisplay().setColumns(userstocks::UserSettings::instance().columns);
        forEachWindowLater([](TFormClient* w) { w->applySettings(); });
    });
    connect(m_setup, &TUserSetup::alertTableConfirmed, this, [this](const userstocks::AlertTable& table) {
        m_alerts = table;
        m_link->sendUserBlock(table.text());
    });
    connect(m_link, &FrameLink::groupsChanged, this,
            [this] { forEachWindowLater([](TFormClient* w) { w->userGroupsChanged(); }); });
    // The trend panel: its file, then the server's points.
    m_trend->data().Load(m_link->workDir());
    m_link->parser().setTrendPanel(m_trend);
    // The ranking and list windows and the common stock lists (shown by their commands).
    m_lists = new lists::ListWindowSet(m_link->store(), *this, this);
    m_link->parser().addListSink(m_lists);
    if (QScreen* s = QGuiApplication::primaryScreen())
        m_lists->placeWindows(s->availableGeometry());
    // The five futures synthesis windows, filled by the series messages (live and
    // offline) whether shown or not; their history alerts go to the pop-up window.
    m_futures = new futures::FuturesWindowSet(m_link->store(), CodePage::isChinaMode(), CodePage::isGbDisplay(), this);
    m_link->parser().setFuturesSink(m_futures);
    connect(m_futures, &futures::FuturesWindowSet::alertRaised, this, [this](const QString& text) {
        AlertBeep::instance().setPending(true);
        if (!m_link->parser().popupsClosed())
            showPopupText(text);
    });
    if (QScreen* s = QGuiApplication::primaryScreen())
        m_futures->placeWindows(s->availableGeometry());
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
    m_serchStock = new screening::TFormSerchStock(*m_screening, *this, this);
    connect(m_screening, &screening::ScreeningState::resultReceived, this, &TFormMainAP::screeningResultArrived);
    m_commonList = new TFormCommonStockList(m_link->store(), this);
    connect(m_commonList, &TFormCommonStockList::listChosen, this, [this](const std::vector<STOCK_NAME>& stocks) {
        TFormClient* w = foremostWindow();
        if (!w && !stocks.empty())
            w = newFunctionWindow();
        if (w && !stocks.empty())
            QMetaObject::invokeMethod(w, [w, stocks] { w->setStockList(stocks); }, Qt::QueuedConnection);
    });
    m_openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // The two browser windows and the external-programs form.
    m_chat = new TCommonBrowser(TCommonBrowser::chatStyle(), this, this);
    m_chat->setWindowTitle(mt("線上客服洽談", "在线客服洽谈"));
    m_notice = new TCommonBrowser(TCommonBrowser::noticeStyle(), this, this);
    m_notice->setWindowTitle(mt("公告", "公告"));
    m_externalApps = new TFormExternalApp(this);
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setInterval(1000);
    connect(m_noticeTimer, &QTimer::timeout, this, &TFormMainAP::noticeDuty);
    m_noticeTimer->start();
    m_trendClosed = m_layout.trendPanelClosed;
    m_actTrendClose->setChecked(m_trendClosed);

    m_popupTimer.setSingleShot(true);
    m_popupTimer.setInterval(kPopupTimerMs);
    connect(&m_popupTimer, &QTimer::timeout, this, &TFormMainAP::popupTimerFired);

    m_link->setServerAddress(m_options.serverAddress);
    connectLink();
    layoutFrame();
}

TFormMainAP::~TFormMainAP()
{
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
    return programTitle() + QStringLiteral("  ") + CodePage::displayText("版號:", "版号:") +
           QString::fromLatin1(proto::kClientVersion);
}

QAction* TFormMainAP::addItem(QMenu* menu, const char* name, const char* big5, const char* gb, std::function<void()> run)
{
    QAction* a = menu->addAction(CodePage::displayText(big5, gb));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return a;
}

QAction* TFormMainAP::addCheck(QMenu* menu, const char* name, const char* big5, const char* gb, std::function<void(bool)> run)
{
    QAction* a = menu->addAction(CodePage::displayText(big5, gb));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [run = std::move(run)](bool on) { run(on); });
    return a;
}

QAction* TFormMainAP::menuAction(const QString& objectName) const
{
    return menuBar()->findChild<QAction*>(objectName);
}

void TFormMainAP::buildMenu()
{
    menuBar()->setStyle(new NoAltMenuStyle(QApplication::style()->name()));
    menuBar()->style()->setParent(menuBar());
    auto listItem = [this](QMenu* menu, const char* name, int windowId) {
        const lists::ListWindowSetup& s = lists::windowSetup(windowId);
        return addItem(menu, name, s.menuBig5, s.menuGb, [this, windowId] { openListWindow(windowId); });
    };
    auto storedOn = [](const char* name) { return settingNumber(readAppValue(QString::fromLatin1(name))) == 1; };
    auto storeSwitch = [this](const char* name, bool on) {
        writeAppValue(QString::fromLatin1(name), on ? "1" : "0");
        forEachWindowLater([](TFormClient* w) { w->applyLayoutOptions(); });
    };

    // ---- main ----
    QMenu* main = menuBar()->addMenu(CodePage::displayText("主功能 &MainMenu", "主功能 &MainMenu"));
    m_actNew = addItem(main, "ActionNew", "新建功能視窗 &New", "新建功能视窗 &New", [this] { newFunctionWindow(); });
    addItem(main, "ActionRestorePosition", "股票表列視窗位置還原 Restore&Position", "股票表列视窗位置还原 Restore&Position",
            [this] { restorePositions(); });
    main->addSeparator();
    m_actSaveData = addCheck(main, "ActionSaveInfo", "開啟離線查看功能 &SaveInfo", "开启离线查看功能 &SaveInfo",
                             [this](bool on) { toggleSaveData(on); });
    m_actMultiMonitor = addCheck(main, "ActionMultiMonitor", "開啟多屏幕操作功能 &MultiMonitor", "开启多屏幕操作功能 &MultiMonitor",
                                 [this](bool on) { setMultiMonitor(on, true); });
    main->addSeparator();
    addItem(main, "ActionPrint", "列印目前視窗 Print S&creen", "打印目前视窗 Print S&creen", [this] { askPrint(); });
    m_actRelink = addItem(main, "ActionRelink", "重新連線 &Relink", "重新连线 &Relink", [this] { relink(); });
    addItem(main, "ActionUpdate", "程式更新換版 &Update", "软件更新换版 &Update", [this] { askUpdate(); });
    main->addSeparator();
    m_actQuit = addItem(main, "ActionQuit", "離開 &Quit", "离开 &Quit", [this] { close(); });

    // ---- energy, picks, state lists, gains ----
    QMenu* energy = menuBar()->addMenu(CodePage::displayText("力道能量 &Energy", "力道能量 &Energy"));
    listItem(energy, "ActionDayEnergy", ListR0);
    listItem(energy, "ActionRealEnergy", ListR1);
    QMenu* pick = menuBar()->addMenu(CodePage::displayText("選股 &Pick", "选股 &Pick"));
    listItem(pick, "ActionEndPickStock", ListR2);
    listItem(pick, "ActionRealPickStock", ListR3);
    listItem(pick, "ActionBSPickStock", ListR4);
    listItem(pick, "ActionMainEnergy", ListR10);
    listItem(pick, "ActionUserPickStock", ListL4);
    QMenu* states = menuBar()->addMenu(CodePage::displayText("狀態表列 &List", "状态表列 &List"));
    listItem(states, "ActionBuyList", ListL0);
    listItem(states, "ActionSellList", ListL1);
    states->addSeparator();
    listItem(states, "ActionHeadFundus", ListR5);
    listItem(states, "ActionOverUpDown", ListR6);
    listItem(states, "ActionLastedBuySell", ListR9);
    states->addSeparator();
    listItem(states, "Action3DaysRatio", ListR7);
    listItem(states, "Action6DaysRatio", ListR8);
    QMenu* gains = menuBar()->addMenu(CodePage::displayText("獲利排名 &GainList", "获利排名 &GainList"));
    listItem(gains, "ActionMoneyList", ListL2);
    listItem(gains, "ActionPercentList", ListL3);

    // ---- setup ----
    QMenu* setup = menuBar()->addMenu(CodePage::displayText("設置 &Setup", "设置 &Setup"));
    addItem(setup, "ActionUserStock", "自選股管理 &UserStock", "自选股管理 &UserStock", [this] { openUserStockManager(); });
    struct SetupPage { const char* name; const char* big5; const char* gb; TUserSetup::Page page; };
    static const SetupPage kSetupPages[] = {
        {"ActionWarningStock", "決策警示 &WarningStock", "决策警铃 &WarningStock", TUserSetup::AlertPage},
        {"ActionGraphics", "圖形設置 &Graphics ", "图形设置 &Graphics ", TUserSetup::ColourPage},
        {"ActionQuoteSetup", "報價項目設置 &Quote", "报价项目设置 &Quote", TUserSetup::QuotePage},
        {"ActionOtherSetup", "其他設置 &Other", "其他设置 &Other", TUserSetup::OtherPage},
    };
    for (const SetupPage& d : kSetupPages)
        addItem(setup, d.name, d.big5, d.gb, [this, page = d.page] { openUserSetup(page); });
    setup->addSeparator();
    addItem(setup, "ActionSerchStock", "智能選股設置 S&erchStock", "智能选股设置 S&erchStock", [this] { openScreeningDialog(-1); });
    addItem(setup, "ActionExternalRun", "外部程式設定(下單) &External Run", "外部程序设定(下单) &External Run",
            [this] { showExternalApps(true); });
    setup->addSeparator();
    addCheck(setup, "ActionStockNameRight", "股名表右邊顯示 StockName &Right", "股名表右边显示 StockName &Right",
             [storeSwitch](bool on) { storeSwitch("StockNameRight", on); })
        ->setChecked(storedOn("StockNameRight"));
    m_actHideTools = addCheck(setup, "ActionHideTools", "隱藏工具列 Hide &Tools Bar", "隐藏工具列 Hide &Tools Bar", [this](bool on) {
        forEachWindowLater([on](TFormClient* w) { w->setToolBarVisible(!on); });
    });
    m_actHideFunc = addCheck(setup, "ActionHideFunc", "隱藏功能列 Hide &Func Bar", "隐藏功能列 Hide &Func Bar", [this](bool on) {
        forEachWindowLater([on](TFormClient* w) { w->setTabsVisible(!on); });
    });
    addCheck(setup, "ActionSingleClick", "啟動單擊模式 Use &Single Click", "启动单击模式 Use &Single Click",
             [storeSwitch](bool on) { storeSwitch("SingleClick", on); })
        ->setChecked(storedOn("SingleClick"));
    addCheck(setup, "ActionStockNameQuote", "股名表顯示簡易報價 StockName &Quote", "股名表显示简易报价 StockName &Quote",
             [storeSwitch](bool on) { storeSwitch("CommonStockListShowQuote", on); })
        ->setChecked(storedOn("CommonStockListShowQuote"));

    // ---- windows ----
    m_windowsMenu = menuBar()->addMenu(CodePage::displayText("視窗 &Windows", "视窗 &Windows"));
    addItem(m_windowsMenu, "ActionStandard", "標準 &Standard", "标准 &Standard", [this] {
        if (QMdiSubWindow* s = m_mdi->currentSubWindow())
            s->showMaximized();
    });
    addItem(m_windowsMenu, "ActionHoriz", "水平並列 &Horiz", "水平并列 &Horiz", [this] {
        tileFunctionWindows(Qt::Vertical);
        later([this] { focusLastWindow(); });
    });
    addItem(m_windowsMenu, "ActionVertical", "垂直並列 &Vertical", "垂直并列 &Vertical",
            [this] { tileFunctionWindows(Qt::Horizontal); });
    addItem(m_windowsMenu, "ActionCascade", "疊層 &Cascade", "叠层 &Cascade", [this] {
        restoreAllWindows();
        m_mdi->cascadeSubWindows();
    });
    m_windowsMenu->addSeparator();
    addItem(m_windowsMenu, "ActionFutures", "期指綜合係數圖表 &Futures synthesis", "期指综合系数图表 &Futures synthesis", [this] {
        m_link->sendListRequest(7);
        m_futures->showWindow({});
    });
    m_actTrendTop = addCheck(m_windowsMenu, "ActionTrendTop", "大盤多空趨勢圖上層顯示 Weight Index &Top",
                             "大盘多空趋势图上层显示 Weight Index &Top", [this](bool on) { placeTrendPanel(on); });
    m_actTrendClose = addCheck(m_windowsMenu, "ActionTrendClose", "關閉大盤多空趨勢圖 Close &Weight Index",
                               "关闭大盘多空趋势图 Close &Weight Index", [this](bool on) {
                                   m_trendClosed = on;
                                   writeAppValue(QStringLiteral("WeightIndexClose"), on ? "1" : "0");
                                   layoutFrame();
                               });
    m_windowsMenu->addSeparator();
    connect(m_windowsMenu, &QMenu::aboutToShow, this, &TFormMainAP::fillWindowsMenu);

    // ---- help ----
    m_helpMenu = menuBar()->addMenu(CodePage::displayText("說明 &Help", "帮助 &Help"));
    QAction* contract = addItem(m_helpMenu, "ActionContract", "同意書 &Contract", "同意书 &Contract", [this] {
        m_agreement->setCancelVisible(false);
        m_agreement->open();
    });
    contract->setVisible(false);
    m_actUserHelp = addItem(m_helpMenu, "ActionUserHelp", "操作說明 &UserHelp", "操作说明 &UserHelp", [this] {
        const QByteArray address = m_link->parser().settings().address(QByteArray(proto::kProductTag) + "_OPERATION_MANUAL");
        if (address.size() >= 10)
            openWebAddress(address, false);
    });
    m_actAbout = addItem(m_helpMenu, "ActionAbout", "關於... &About...", "关於... &About...", [this] {
        const QByteArray address = m_link->parser().settings().address(QByteArray(proto::kProductTag) + "_ABOUT");
        if (address.size() >= 5)
            openWebAddress(address, false);
    });
    connect(m_helpMenu, &QMenu::aboutToShow, this, [this] {
        const ServerSettings& s = m_link->parser().settings();
        m_actUserHelp->setEnabled(s.address(QByteArray(proto::kProductTag) + "_OPERATION_MANUAL").size() >= 10);
        m_actAbout->setEnabled(s.address(QByteArray(proto::kProductTag) + "_ABOUT").size() >= 5);
    });
}

void TFormMainAP::buildHelpMenu()
{
    // The server's entries come first, before the program's own items.
    for (QAction* a : std::as_const(m_helpActions)) {
        m_helpMenu->removeAction(a);
        a->deleteLater();
    }
    m_helpActions.clear();
    QAction* before = m_helpMenu->actions().value(0);
    const QList<HelpMenuEntry> entries = m_link->parser().settings().helpEntries;
    for (int i = 0; i < entries.size() && i < ServerSettings::kMaxHelpEntries; ++i) {
        // Server text, plain: an ampersand is a character, not a mnemonic.
        auto* a = new QAction(QString(entries[i].caption).replace(QLatin1Char('&'), QStringLiteral("&&")), m_helpMenu);
        a->setObjectName(QStringLiteral("ActionHelp%1").arg(i));
        const QByteArray url = entries[i].url;
        connect(a, &QAction::triggered, this, [this, url] { openWebAddress(url, true); });
        m_helpMenu->insertAction(before, a);
        m_helpActions.append(a);
    }
    if (!m_helpActions.isEmpty()) {
        QAction* separator = m_helpMenu->insertSeparator(before);
        m_helpActions.append(separator);
    }
}

void TFormMainAP::fillWindowsMenu()
{
    for (QAction* a : std::as_const(m_windowActions)) {
        m_windowsMenu->removeAction(a);
        a->deleteLater();
    }
    m_windowActions.clear();
    QMdiSubWindow* current = m_mdi->currentSubWindow();
    int n = 0;
    for (QMdiSubWindow* s : m_mdi->subWindowList()) {
        auto* a = new QAction(QStringLiteral("&%1 %2").arg(++n).arg(s->windowTitle().replace(QLatin1Char('&'), QStringLiteral("&&"))),
                              m_windowsMenu);
        a->setCheckable(true);
        a->setChecked(s == current);
        connect(a, &QAction::triggered, this, [this, sub = QPointer<QMdiSubWindow>(s)] {
            if (sub)
                m_mdi->setActiveSubWindow(sub);
        });
        m_windowsMenu->addAction(a);
        m_windowActions.append(a);
    }
}

// ---- menu commands -----------------------------------------------------------------------

QMessageBox* TFormMainAP::messageBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                     QMessageBox::StandardButtons buttons, const char* name)
{
    auto* box = new QMessageBox(icon, caption, text, buttons, this);
    box->setObjectName(QString::fromLatin1(name));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

void TFormMainAP::openListWindow(int windowId)
{
    const lists::ListWindowSetup& s = lists::windowSetup(windowId);
    if (s.listRequest >= 0)
        m_link->sendListRequest(s.listRequest);
    m_lists->showWindow(windowId);
}

void TFormMainAP::restorePositions()
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    if (!isMaximized() && !isFullScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(area.center());
        move(r.topLeft());
    }
    m_lists->placeWindows(area);
    m_futures->placeWindows(area);
    QMessageBox* box = messageBox(QMessageBox::Information, CodePage::displayText("說明", "说明"),
                                  CodePage::displayText("所有功能畫面已還原到螢幕中心", "所有功能画面已还原到萤幕中心"),
                                  QMessageBox::Ok, "RestoredBox");
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->open();
}

void TFormMainAP::toggleSaveData(bool on)
{
    if (!on) {
        writeAppValue(QStringLiteral("SaveInfo"), "0");
        m_link->setSaveData(false);
        messageBox(QMessageBox::Information, CodePage::displayText("說明", "说明"),
                   CodePage::displayText("您已關閉了資料檔儲存的功能，如要開啟請再選此功能一次。",
                                         "您已关闭了资料档储存的功能，如要开启请再选此功能一次。"),
                   QMessageBox::Ok, "SaveInfoOffBox")
            ->open();
        return;
    }
    // Checked only when the user agrees to the files.
    m_actSaveData->setChecked(false);
    QMessageBox* box = messageBox(QMessageBox::Question, CodePage::displayText("詢問", "询问"),
                                  CodePage::displayText("注意，開啟此功能會產生文件在( %1 )", "注意，开启此功能会产生文件在( %1 )")
                                      .arg(QDir::toNativeSeparators(m_link->workDir())),
                                  QMessageBox::Yes | QMessageBox::No, "SaveInfoQuestion");
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() != box->button(QMessageBox::Yes))
            return;
        m_actSaveData->setChecked(true);
        writeAppValue(QStringLiteral("SaveInfo"), "1");
        m_link->setSaveData(!m_link->isOffline());
    });
    box->open();
}

void TFormMainAP::askPrint()
{
    QMessageBox* box = messageBox(QMessageBox::Question, QStringLiteral("Question"),
                                  CodePage::displayText("是否要列印目前視窗內容。", "是否要打印目前视窗内容。"),
                                  QMessageBox::Yes | QMessageBox::No, "PrintQuestion");
    box->setDefaultButton(QMessageBox::No);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            later([this] { printTarget(); });
    });
    box->open();
}

void TFormMainAP::printTarget()
{
    // The foremost function window, or the frame when none is open.
    QPointer<QWidget> target = foremostWindow() ? static_cast<QWidget*>(foremostWindow()) : static_cast<QWidget*>(this);
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    auto* dialog = new QPrintDialog(printer.get(), this);
    dialog->setObjectName(QStringLiteral("PrintDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [target, printer] {
        if (target)
            printWidget(target, *printer);
    });
    dialog->open();
}

bool TFormMainAP::printWidget(QWidget* widget, QPrinter& printer)
{
    if (!widget)
        return false;
    const QPixmap shot = widget->grab();
    if (shot.isNull())
        return false;
    QPainter p;
    if (!p.begin(&printer))
        return false;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution()).translated(
        -printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    const QSizeF size = QSizeF(shot.size()).scaled(page.size(), Qt::KeepAspectRatio);
    const QRectF target(page.left() + (page.width() - size.width()) / 2, page.top() + (page.height() - size.height()) / 2,
                        size.width(), size.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, shot, QRectF(shot.rect()));
    return p.end();
}

bool TFormMainAP::openWebAddress(const QByteArray& address, bool addScheme)
{
    const QUrl url = webAddressUrl(address, addScheme);
    if (!url.isValid()) {
        messageBox(QMessageBox::Warning, errorCaption(),
                   CodePage::displayText("這不是可開啟的網址:\n%1", "这不是可打开的网址:\n%1")
                       .arg(QString::fromLatin1(address.left(200))),
                   QMessageBox::Ok, "AddressRefusedBox")
            ->open();
        return false;
    }
    return m_openUrl && m_openUrl(url);
}

void TFormMainAP::askUpdate()
{
    // The download page opens in the browser; nothing is downloaded or run here, and
    // the program keeps running.
    const QByteArray address = m_link->parser().settings().address(QByteArray(proto::kProductTag) + "_UPDATE");
    const QUrl url = webAddressUrl(address, false);
    const QString caption = CodePage::displayText("程式更新", "软件更新");
    if (!url.isValid()) {
        messageBox(QMessageBox::Information, caption,
                   CodePage::displayText("伺服器沒有提供可用的更新網址。", "服务器没有提供可用的更新网址。"),
                   QMessageBox::Ok, "UpdateUnavailableBox")
            ->open();
        return;
    }
    QMessageBox* box = messageBox(QMessageBox::Question, caption,
                                  CodePage::displayText("選擇 '是' 將在瀏覽器中開啟下載網頁 ( %1 )",
                                                        "选择 '是' 将在浏览器中打开下载网页 ( %1 )")
                                      .arg(url.host()),
                                  QMessageBox::Yes | QMessageBox::No, "UpdateQuestion");
    box->setDefaultButton(QMessageBox::No);
    connect(box, &QMessageBox::finished, this, [this, box, url] {
        if (box->clickedButton() == box->button(QMessageBox::Yes) && m_openUrl)
            m_openUrl(url);
    });
    box->open();
}

void TFormMainAP::tileFunctionWindows(Qt::Orientation orientation)
{
    // Qt::Vertical: one above the other (each as wide as the area); Qt::Horizontal:
    // side by side.
    restoreAllWindows();
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* s : m_mdi->subWindowList())
        if (!s->isMinimized())
            subs.append(s);
    if (subs.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    const int n = int(subs.size());
    for (int i = 0; i < n; ++i) {
        QRect r;
        if (orientation == Qt::Vertical)
            r = QRect(0, area.height() * i / n, area.width(), area.height() * (i + 1) / n - area.height() * i / n);
        else
            r = QRect(area.width() * i / n, 0, area.width() * (i + 1) / n - area.width() * i / n, area.height());
        subs[i]->setGeometry(r);
    }
}

void TFormMainAP::placeTrendPanel(bool top)
{
    // Reopened if closed; at the top or the bottom of the client area.
    m_trendClosed = false;
    m_actTrendClose->setChecked(false);
    writeAppValue(QStringLiteral("WeightIndexClose"), "0");
    m_split->insertWidget(top ? 0 : 1, m_trendSlot);
    m_split->setStretchFactor(top ? 1 : 0, 1);
    m_split->setStretchFactor(top ? 0 : 1, 0);
    layoutFrame();
}

void TFormMainAP::showCommonStockList()
{
    m_commonList->refreshFromStore();
    m_commonList->show();
    m_commonList->raise();
    m_commonList->activateWindow();
}

void TFormMainAP::buildStatusBars()
{
    m_messageBar = new StatusBarRow;
    m_messageBar->setObjectName(QStringLiteral("MessageBar"));
    m_stateCell = new TextCell(120);
    m_progressCell = new ProgressCell(50);
    m_statusCell = new MovingTextCell(0);
    m_messageBar->addCell(m_stateCell);
    m_messageBar->addCell(m_progressCell);
    m_messageBar->addCell(m_statusCell);
    connect(m_messageBar, &StatusBarRow::hovered, this, [this](bool inside) { m_statusCell->effect()->setPaused(inside); });

    m_scrollBar = new StatusBarRow;
    m_scrollBar->setObjectName(QStringLiteral("ScrollBar"));
    m_scroll0 = new MovingTextCell(300);
    m_scroll1 = new MovingTextCell(0);
    m_scrollBar->addCell(m_scroll0);
    m_scrollBar->addCell(m_scroll1);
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
    connect(m_link, &FrameLink::startupSequenceRequested, this, [this] { later([this] { startupSequence(); }); });

    LinkEvents* ev = m_link->parser().events();
    connect(ev, &LinkEvents::statusCell, this, [this](const QString& text) { m_stateCell->setText(text); });
    connect(ev, &LinkEvents::statusText, this, [this](const QByteArray& text) { setStatusText(CodePage::toDisplay(text)); });
    connect(ev, &LinkEvents::progress, this, [this](int value, int expected) { m_progressCell->setProgress(value, expected); });
    connect(ev, &LinkEvents::scrollingText, this, [this](int section, const QByteArray& text) {
        if (MovingTextCell* cell = scrollCell(section); cell && (section == 0 || section == 1))
            cell->setColouredText(CodePage::toDisplay(text) + QStringLiteral("    "));
    });
    connect(ev, &LinkEvents::captionChanged, this,
            [this](const QString& suffix) { setWindowTitle(programTitle() + QStringLiteral("  ") + suffix); });
    connect(ev, &LinkEvents::newVersionAvailable, this, [this](const QByteArray& version) {
        m_newVersion = QString::fromLatin1(version);
        later([this] { showNewVersion(); });
    });
    connect(ev, &LinkEvents::popupText, this, [this](const QByteArray& text) { m_popup->queueMessage(CodePage::toDisplay(text)); });
    // Each new connection: the first history message alerts only for waiting rows.
    connect(ev, &LinkEvents::loginSucceeded, this, [this] { m_futures->resetHistoryLoads(); });
    connect(ev, &LinkEvents::popupStart, this, [this] { later([this] { startPopups(); }); });
    connect(ev, &LinkEvents::userBlockReceived, this, [this](const QByteArray& block) { m_alerts.readUserBlock(block); });
    connect(ev, &LinkEvents::openFunctionWindows, this, [this](bool) {
        m_directoryLoadedThisRun = true;
        showStartMessage(false);
        later([this, count = m_reopenCount] { openFunctionWindows(count); });
    });
    connect(ev, &LinkEvents::directoryLoaded, this, [this] {
        m_directoryLoadedThisRun = true;
        // A directory after a new login: the server has forgotten what the open
        // windows asked for, so each asks again.
        forEachWindowLater([](TFormClient* w) { w->requestActivePageAgain(); });
    });
    connect(ev, &LinkEvents::statesChanged, this, [this] { forEachWindowLater([](TFormClient* w) { w->statesChanged(); }); });
    connect(ev, &LinkEvents::helpMenuChanged, this, &TFormMainAP::buildHelpMenu);
    connect(ev, &LinkEvents::commonListsChanged, this, [this] { m_commonList->refreshFromStore(); });
    connect(ev, &LinkEvents::serverSettingsApplied, this, [this](int section) {
        if (section != 3)
            return;
        m_newsBar->setAddress(m_link->parser().settings().address(QByteArrayLiteral("QV_ROLLNEWS")));
        m_noticeInterval = m_link->parser().settings().noticeInterval;
        // Every function window shows or hides its web pages by the new addresses.
        forEachWindowLater([](TFormClient* w) { w->updateWebPages(); });
    });
    connect(ev, &LinkEvents::chatPageReady, this, [this](const QByteArray& address) {
        m_chat->setUserName(m_link->loginName());
        m_chat->setAddress(address);
    });
    connect(ev, &LinkEvents::noticePageReady, this, [this](int displayTime, const QByteArray& address) {
        m_noticeAddress = address;
        if (displayTime > 0)
            m_notice->setDisplayTime(displayTime);
        m_notice->setUserName(m_link->loginName());
        m_notice->setAddress(address);
    });
}

// ---- queued steps and what the windows ask ---------------------------------------------

void TFormMainAP::later(std::function<void()> step)
{
    queueStep(this, m_closing, std::move(step));
}

void TFormMainAP::forEachWindowLater(std::function<void(TFormClient*)> call)
{
    QList<TFormClient*> windows = functionWindows() + extraWindows();
    for (TFormClient* w : windows)
        QMetaObject::invokeMethod(w, [w, call] { call(w); }, Qt::QueuedConnection);
}

void TFormMainAP::showStockInForemostWindow(const STOCK_NAME& stock)
{
    // Without a function window, one is opened for the stock.
    TFormClient* w = foremostWindow();
    if (!w)
        w = newFunctionWindow();
    if (w)
        QMetaObject::invokeMethod(w, [w, stock] { w->showStock(stock); }, Qt::QueuedConnection);
}

void TFormMainAP::refreshForemostWindow()
{
    if (TFormClient* w = foremostWindow())
        QMetaObject::invokeMethod(w, [w] { w->refresh(); }, Qt::QueuedConnection);
}

void TFormMainAP::showPopupText(const QString& text)
{
    m_popup->queueMessage(text);
    startPopups();
}

void TFormMainAP::sendConditionSlot(const QByteArray& condition, int slot)
{
    m_link->sendConditionSlot(condition, slot);
}

void TFormMainAP::openScreeningDialog(int slot)
{
    m_serchStock->openForSlot(slot);
}

void TFormMainAP::screeningResultArrived()
{
    if (m_link->isOffline())
        return;
    lists::TOKBottomDlgBSInfo* result = m_lists->bsInfo(ListL4);
    const int rows = result ? int(result->data().list().size()) : 0;
    const QString caption = CodePage::text("智能選股", "智能选股");
    // One answer box at a time: a newer result replaces an unanswered question. The
    // box does not block the frame, so the windows stay usable while it waits.
    if (m_screeningBox)
        m_screeningBox->close();
    if (rows == 0) {
        m_screeningBox = messageBox(QMessageBox::Information, caption,
                                    CodePage::text("抱歉，沒有任何股符合您設定的智能選股。", "抱歉，没有任何股符合您设定的智能选股。"),
                                    QMessageBox::Ok, "ScreeningNoMatch");
        m_screeningBox->setWindowModality(Qt::NonModal);
        m_screeningBox->show();
        return;
    }
    QMessageBox* box = messageBox(QMessageBox::Question, caption,
                                  CodePage::text("已接收到智能選股，是否要立即查看？", "已接收到智能选股，是否要立即查看？"),
                                  QMessageBox::Yes | QMessageBox::No, "ScreeningViewNow");
    m_screeningBox = box;
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() != box->button(QMessageBox::Yes))
            return;
        later([this] {
            TFormClient* w = foremostWindow();
            if (!w)
                w = newFunctionWindow();
            if (w)
                QMetaObject::invokeMethod(w, [w] { w->loadList(funcwin::ListSource::of(funcwin::ListSource::Kind::WindowList, ListL4)); },
                                          Qt::QueuedConnection);
        });
    });
    box->setWindowModality(Qt::NonModal);
    box->show();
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

void TFormMainAP::restoreAllWindows()
{
    for (QMdiSubWindow* s : m_mdi->subWindowList())
        s->showNormal();
}

void TFormMainAP::focusLastWindow()
{
    const QList<QMdiSubWindow*> subs = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    if (!subs.isEmpty())
        m_mdi->setActiveSubWindow(subs.last());
}

void TFormMainAP::openFunctionWindows(int count)
{
    for (int i = 0; i < qBound(0, count, kMaxFunctionWindows); ++i)
        newFunctionWindow();
}

// ---- start-up ---------------------------------------------------------------------------

void TFormMainAP::showAndStart()
{
    if (m_layout.maximized)
        showMaximized();
    else
        show();
    // Ranking, list, browser and futures windows are created here as they are built.
    if (m_reopenCount > 1 && !m_options.autoLogin) {
        m_sequenceBusy = true;  // the sequence waits for the answer
        auto* box = new QMessageBox(QMessageBox::Question, mt("詢問", "询问"),
                                    mt("是否還原上次離開時，視窗開啟數量", "是否还原上次离开时，视窗开启数量"),
                                    QMessageBox::Yes | QMessageBox::No, this);
        box->setObjectName(QStringLiteral("ReopenQuestion"));
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
        connect(box, &QMessageBox::finished, this, [this, box] {
            if (box->clickedButton() != box->button(QMessageBox::Yes))
                m_reopenCount = 1;
            m_sequenceBusy = false;
            later([this] { startupSequence(); });
        });
        box->open();
        return;
    }
    later([this] { startupSequence(); });
}

void TFormMainAP::startupSequence()
{
    // 1. an active connection is closed first.
    if (m_link->isConnectionActive())
        m_link->closeConnection();
    // 3. the login dialog (or a question before it) is already up.
    if (m_sequenceBusy || m_login->isVisible())
        return;
    m_sequenceBusy = true;
    // 2. multi-monitor question; 4. the agreement; 5. the login dialog.
    askMultiMonitorQuestion([this] { showAgreement([this] { showLoginDialog(); }); });
}

void TFormMainAP::askMultiMonitorQuestion(std::function<void()> next)
{
    const int screens = int(QGuiApplication::screens().size());
    m_actMultiMonitor->setEnabled(screens >= 2);
    const bool ask = screens >= 2 && !m_multiMonitorAsked && !m_options.autoLogin &&
                     settingNumber(readAppValue(QStringLiteral("UnShowMultiMonitorQuestion"))) == 0;
    auto apply = [this, next] {
        m_multiMonitor = settingNumber(readAppValue(QStringLiteral("UseMultiMonitor"))) == 1;
        next();
    };
    if (!ask) {
        apply();
        return;
    }
    m_multiMonitorAsked = true;
    const QString text = mt("目前發現有 %1 個顯屏可供使用\n請以下列步驟操作:\n1.選擇'運行',即可使用多屏幕功能\n"
                            "2.選擇左上角選單'主功能'\n3.選擇'新建功能視窗',即可將新視窗放入多屏幕上",
                            "目前发现有 %1 个显屏可供使用\n请以下列步骤操作:\n1.选择'运行',即可使用多屏幕功能\n"
                            "2.选择左上角菜单'主功能'\n3.选择'新建功能视窗',即可将新视窗放入多屏幕上")
                             .arg(screens);
    m_question->askQuestion(text, [apply](bool run, bool doNotAsk) {
        writeAppValue(QStringLiteral("UseMultiMonitor"), run ? "1" : "0");
        if (doNotAsk)
            writeAppValue(QStringLiteral("UnShowMultiMonitorQuestion"), "1");
        apply();
    });
}

void TFormMainAP::showAgreement(std::function<void()> next)
{
    if (m_agreementThisRun || agreementAccepted()) {
        next();
        return;
    }
    if (m_options.autoLogin) {
        // Demo runs accept for this run only; the stored acceptance stays the user's.
        m_agreementThisRun = true;
        next();
        return;
    }
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(m_agreement, &QDialog::finished, this, [this, next, conn](int result) {
        disconnect(*conn);
        if (result != QDialog::Accepted) {
            m_sequenceBusy = false;
            closeProgram();
            return;
        }
        m_agreementThisRun = true;
        storeAgreementAccepted();
        next();
    });
    m_agreement->setCancelVisible(true);
    m_agreement->open();
}

void TFormMainAP::showLoginDialog()
{
    m_actMultiMonitor->setChecked(m_multiMonitor);
    m_login->open();
    if (m_options.autoLogin && !m_autoConfirmUsed) {
        // Confirmed once; a refused login brings the dialog back for the user.
        m_autoConfirmUsed = true;
        QTimer::singleShot(0, m_login, [this] {
            m_login->confirmAutomatically(m_options.loginName, m_options.loginPassword, m_options.autoOffline);
        });
    }
}

void TFormMainAP::loginDialogFinished(int result)
{
    m_sequenceBusy = false;
    if (m_closing)
        return;
    if (result != QDialog::Accepted) {
        closeProgram();
        return;
    }
    // 6. the save-data item and saving; the status text is cleared.
    const bool saveData = settingNumber(readAppValue(QStringLiteral("SaveInfo"))) > 0;
    m_actSaveData->setChecked(saveData);
    setStatusText(QString());

    // 7. account checks.
    const LoginEntries entries = m_login->entries();
    const AccountProblem problem =
        checkAccount(m_login->EditName->text(), m_login->Password->text());
    if (problem != AccountProblem::None) {
        accountRefused(accountProblemText(problem));
        return;
    }

    // 8. offline replay or the connection.
    const bool offline = m_login->offlineChosen();
    QString refused;
    if (!offline && !m_link->setLogin(entries, &refused)) {
        accountRefused(refused);
        return;
    }
    m_link->setOffline(offline);
    if (offline) {
        m_link->setSaveData(false);
        // After the dialog has gone: the replay runs on the main thread.
        QTimer::singleShot(0, this, [this] {
            if (!m_closing)
                runOfflineReplay(m_link->parser(), m_link->files());
        });
    } else {
        m_link->setSaveData(saveData);
        m_link->connectToServer();
    }
    // 9. the start message while nothing is open.
    if (functionWindows().isEmpty() && extraWindows().isEmpty() && !offline)
        showStartMessage(true);
    emit sessionStarted(offline);
}

void TFormMainAP::accountRefused(const QString& text)
{
    // An error box, then the login dialog again.
    m_sequenceBusy = true;
    auto* box = new QMessageBox(QMessageBox::Critical, errorCaption(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("AccountError"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this] {
        m_sequenceBusy = false;
        later([this] { startupSequence(); });
    });
    box->open();
}

void TFormMainAP::closeProgram()
{
    QTimer::singleShot(0, this, &QWidget::close);
}

void TFormMainAP::relink()
{
    // The link asks for the start-up sequence when it has let go.
    m_link->relink();
}

// ---- function windows ---------------------------------------------------------------------

QList<TFormClient*> TFormMainAP::functionWindows() const
{
    QList<TFormClient*> out;
    for (QMdiSubWindow* s : m_mdi->subWindowList())
        if (auto* w = qobject_cast<TFormClient*>(s->widget()); w && !w->isClosing())
            out.append(w);
    return out;
}

QList<TFormClient*> TFormMainAP::extraWindows() const
{
    QList<TFormClient*> out;
    for (const auto& w : m_extra)
        if (w && !w->isClosing())
            out.append(w.data());
    return out;
}

QList<int> TFormMainAP::openTags() const
{
    QList<int> tags;
    for (TFormClient* w : functionWindows())
        tags.append(w->tag());
    for (TFormClient* w : extraWindows())
        tags.append(w->tag());
    std::sort(tags.begin(), tags.end());
    return tags;
}

TFormClient* TFormMainAP::foremostWindow() const
{
    // The current child stays current while another window (a list window) is active.
    if (QMdiSubWindow* active = m_mdi->currentSubWindow())
        if (auto* w = qobject_cast<TFormClient*>(active->widget()); w && !w->isClosing())
            return w;
    const QList<TFormClient*> extras = extraWindows();
    return extras.isEmpty() ? nullptr : extras.first();
}

QScreen* TFormMainAP::freeScreenForExtraWindow() const
{
    const QScreen* own = screen();
    for (QScreen* s : QGuiApplication::screens()) {
        if (s == own)
            continue;
        bool taken = false;
        for (TFormClient* w : extraWindows())
            taken = taken || w->screen() == s;
        if (!taken)
            return s;
    }
    return nullptr;
}

TFormClient* TFormMainAP::newFunctionWindow()
{
    if (!m_link->store().directoryLoaded())
        return nullptr;
    // 1.
    showStartMessage(false);
    // 2. the limit.
    const QList<TFormClient*> inFrame = functionWindows();
    const QList<TFormClient*> extras = extraWindows();
    if (inFrame.size() + extras.size() >= kMaxFunctionWindows) {
        showPopupText(mt("抱歉您最多只能開啟 %1 個功能視窗.", "抱歉您最多只能开启 %1 个功能视窗.")
                          .arg(kMaxFunctionWindows));
        return nullptr;
    }
    // 3. the smallest free tag.
    const int tag = lowestFreeTag(openTags());
    if (tag < 0)
        return nullptr;
    // 4. in the frame, or on a monitor of its own.
    auto* window = new TFormClient(*m_link, tag);
    connect(window, &TFormClient::commonStockListWanted, this, &TFormMainAP::showCommonStockList);
    connect(window, &TFormClient::screeningSlotWanted, this, &TFormMainAP::openScreeningDialog);
    connect(window, &TFormClient::salesChatWanted, this, &TFormMainAP::showSalesChat);
    connect(window, &TFormClient::externalApplicationsWanted, this, [this] { showExternalApps(false); });
    connect(window, &TFormClient::stockPickerWanted, this, [this, w = QPointer<TFormClient>(window)](const QString& first) {
        if (!w || m_picker->isVisible())
            return;
        m_picker->openFor(w, m_link->store(), [w](const STOCK_NAME& s) {
                           if (w)
                               QMetaObject::invokeMethod(w, [w, s] { if (w) w->showStock(s); }, Qt::QueuedConnection);
                       });
        m_picker->setSearchText(QString());
        m_picker->showPicker(first);
    });
    connect(window, &TFormClient::quickAddWanted, this, [this, w = QPointer<TFormClient>(window)](const STOCK_NAME& s) {
        quickAdd(s, w ? w->checkedUserGroup() : 0);
    });
    connect(window, &TFormClient::alertSetupWanted, this, &TFormMainAP::alertSetupFor);
    // The tool bar and page tabs follow the frame's switches.
    if (m_actHideTools->isChecked())
        window->setToolBarVisible(false);
    if (m_actHideFunc->isChecked())
        window->setTabsVisible(false);
    const int screens = int(QGuiApplication::screens().size());
    QScreen* target = nullptr;
    if (m_multiMonitor && extras.size() < screens - 1 && inFrame.size() >= 2)
        target = freeScreenForExtraWindow();
    // 5. caption tag + 1 (the window's own), its settings; the directory is there.
    if (target) {
        window->setParent(nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowFlag(Qt::Window);
        m_extra[size_t(tag)] = window;
        connect(window, &TFormClient::closing, this,
                [this](int closedTag) { later([this, closedTag] { forgetExtraWindow(closedTag); }); });
        window->loadSettings(false);
        window->setScreen(target);
        window->move(target->availableGeometry().topLeft());
        window->showMaximized();
    } else {
        QMdiSubWindow* sub = m_mdi->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowTitle(window->windowTitle());
        // Child windows keep their bounds in the window settings.
        window->loadSettings(true);
        if (window->settings().maximized)
            sub->showMaximized();
        else
            sub->show();
    }
    return window;
}

void TFormMainAP::forgetExtraWindow(int tag)
{
    if (tag >= 0 && tag < kMaxFunctionWindows)
        m_extra[size_t(tag)] = nullptr;
}

void TFormMainAP::setMultiMonitor(bool on, bool store)
{
    m_multiMonitor = on;
    m_actMultiMonitor->setChecked(on);
    if (store)
        writeAppValue(QStringLiteral("UseMultiMonitor"), on ? "1" : "0");
    if (!on)
        for (TFormClient* w : extraWindows())
            w->close();
}

// ---- layout, start message, pop-ups ------------------------------------------------------

void TFormMainAP::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutFrame();
    m_newsBar->navigate();
    // The browser windows stand at their corners of the client area.
    const QRect client(m_mdi->mapToGlobal(QPoint(0, 0)), m_mdi->size());
    m_chat->setReferenceRect(client);
    m_notice->setReferenceRect(client);
}

void TFormMainAP::layoutFrame()
{
    // The trend panel only when the frame is tall enough and the user has not closed it.
    m_trendSlot->setVisible(!m_trendClosed && height() >= kTrendPanelMinFrameHeight);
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
    const int w = qMin(m_mdi->width() - 20, fm.horizontalAdvance(m_startMessage->text()) * 2 + 40);
    const int h = fm.height() * 3;
    m_startMessage->setGeometry((m_mdi->width() - w) / 2, (m_mdi->height() - h) / 2, qMax(w, 40), h);
    m_startMessage->show();
    m_startMessage->raise();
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
    m_ticks = (m_ticks + 1) % 1000;
    const int phase = t / 250;
    if (phase == m_alignPhase)
        return;  // changed only when the expected alignment moves on
    m_alignPhase = phase;
    m_startMessage->setAlignment(startMessageAlignment(t) | Qt::AlignVCenter);
}

void TFormMainAP::popupTimerFired()
{
    if (m_closing || m_popup->isVisible())
        return;
    if (m_popup->hasMessages()) {
        m_popup->showNext();
        return;
    }
    // The server's pop-up page, once a day.
    const QByteArray address = m_link->parser().settings().address(QByteArray(proto::kProductTag) + "_BROWSERPOPUP");
    if (address.size() <= 10)
        return;
    const QByteArray today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")).toLatin1();
    if (readAppValue(QStringLiteral("PopupMsgDate")) == today)
        return;
    const QUrl url = webAddressUrl(address, false);
    if (!url.isValid())
        return;
    writeAppValue(QStringLiteral("PopupMsgDate"), today);
    m_popup->showPage(url);
}

// ---- closing -----------------------------------------------------------------------------

void TFormMainAP::closeEvent(QCloseEvent* event)
{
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
    m_noticeTimer->stop();
    m_chat->close();
    m_notice->close();
    if (m_externalApps->isVisible())
        m_externalApps->reject();
    const int openWindows = int(functionWindows().size() + extraWindows().size());
    m_link->shutdown();
    for (TFormClient* w : extraWindows())
        w->close();
    m_mdi->closeAllSubWindows();
    for (QDialog* d : {static_cast<QDialog*>(m_login), static_cast<QDialog*>(m_agreement),
                       static_cast<QDialog*>(m_popup), static_cast<QDialog*>(m_question),
                       static_cast<QDialog*>(m_commonList), static_cast<QDialog*>(m_picker),
                       static_cast<QDialog*>(m_manager), static_cast<QDialog*>(m_choice), static_cast<QDialog*>(m_setup)})
        if (d->isVisible())
            d->hide();
    for (int id : lists::allWindowIds())
        m_lists->window(id)->hide();
    m_futures->hideAll();

    // 2. the layout. The window count is kept as it was when no window could be
    // opened during this run (the directory never arrived).
    const bool maximized = isMaximized();
    const QSize normal = maximized ? normalGeometry().size() : size();
    FrameLayout::store(normal, maximized, m_directoryLoadedThisRun ? openWindows : -1);
    if (m_link->saveDataOn())
        m_trend->data().Save(m_link->workDir());
    writeAppValue(QStringLiteral("SaveInfo"), m_actSaveData->isChecked() ? "1" : "0");
    event->accept();
}

// ---- browser windows and external programs -------------------------------------------------

void TFormMainAP::showSalesChat()
{
    if (m_chat && m_link->parser().settings().chatAvailable)
        m_chat->showBrowser();
}

void TFormMainAP::showExternalApps(bool setupMode)
{
    if (m_externalApps->isVisible())
        return;
    m_externalApps->showForMode(setupMode);
}

void TFormMainAP::noticeDuty()
{
    if (m_closing || !m_notice || m_noticeAddress.size() <= ServerSettings::kLongAddress)
        return;
    if (m_noticeShown.isValid() && m_noticeShown.elapsed() < m_noticeInterval)
        return;
    if (isMinimized()) {
        // Tried again in 3 s.
        QTimer::singleShot(3000, this, [this] { noticeDuty(); });
        return;
    }
    if (!m_link->isLoggedIn() || !m_link->store().directoryLoaded() || !m_link->isConnectionActive() || !m_notice->isIdle())
        return;
    m_notice->showBrowser();
    m_noticeShown.start();
}

// ---- user groups, alerts and settings --------------------------------------------------------

void TFormMainAP::applyUserSwitches()
{
    const userstocks::UserSwitches& s = userstocks::UserSettings::instance().switches;
    m_link->parser().setPopupsClosed(s.popupOff);
    AlertBeep::instance().setMuted(s.soundOff);
    m_popup->setSpeechOff(s.speechOff);
}

void TFormMainAP::openUserSetup(int page)
{
    m_picker->hide();
    m_setup->openOn(TUserSetup::Page(qBound(0, page, 3)), m_alerts);
}

void TFormMainAP::openUserStockManager()
{
    TUserStockManager::Groups groups{};
    for (int g = 0; g < kUserGroupCount; ++g)
        groups[size_t(g)] = m_link->store().userGroup(g);
    m_manager->openWith(groups, [this](int index, const USER_GROUP& group) { storeUserGroup(index, group); });
}

void TFormMainAP::storeUserGroup(int index, const USER_GROUP& group)
{
    // Filled slots to the front, the rest empty; then kept, sent and announced.
    QList<STOCK_NAME> entries;
    for (const STOCK_NAME& s : group.stocks)
        entries.append(s);
    const std::optional<USER_GROUP> rebuilt = ClientCommands::rebuildGroup(fixedField(group.name), entries);
    if (rebuilt)
        m_link->sendUserGroup(index, *rebuilt);
}

void TFormMainAP::quickAdd(const STOCK_NAME& stock, int targetGroup)
{
    const STOCK_NAME copy = stock;
    m_choice->prepare(fixedField(copy.key), [this, targetGroup](bool ok) {
        if (!ok)
            return;
        TOKBottomDlgChoiceStock::Groups groups{};
        for (int g = 0; g < kUserGroupCount; ++g)
            groups[size_t(g)] = m_link->store().userGroup(g);
        if (targetGroup >= 0)
            m_choice->setTargetGroup(targetGroup);
        m_choice->openWith(groups, [this](int index, const USER_GROUP& group) { storeUserGroup(index, group); });
    });
}

void TFormMainAP::alertSetupFor(const STOCK_NAME& stock)
{
    m_picker->hide();
    if (stock.key[0] == 0) {
        m_setup->openOn(TUserSetup::AlertPage, m_alerts);
        return;
    }
    const STOCK_NAME copy = stock;
    const QByteArray key = fixedField(copy.key);
    const QString code = QString::fromLatin1(CodePage::isChinaMode() ? key.mid(1) : key);
    QMessageBox* box = messageBox(QMessageBox::Question, CodePage::displayText("--- 訊息 ---", "--- 讯息 ---"),
                                  CodePage::displayText("是否要將 %1 %2 加入至警示股表列？", "是否要将 %1 %2 加入至警示股表列？")
                                      .arg(code, CodePage::toDisplay(fixedFieldView(copy.name))),
                                  QMessageBox::Yes | QMessageBox::No, "AlertAddQuestion");
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    connect(box, &QMessageBox::finished, this, [this, box, copy] {
        const bool yes = box->clickedButton() == box->button(QMessageBox::Yes);
        later([this, yes, copy] {
            m_setup->openOn(TUserSetup::AlertPage, m_alerts, yes ? std::optional<STOCK_NAME>(copy) : std::nullopt);
        });
    });
    box->open();
}
