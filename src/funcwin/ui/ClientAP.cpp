#include "funcwin/ui/ClientAP.h"

#include "frame/FunctionWindowHost.h"
#include "frame/QueuedStep.h"
#include "funcwin/ListCommands.h"
#include "funcwin/WebPages.h"
#include "funcwin/PageRequests.h"
#include "funcwin/QuoteTable.h"
#include "funcwin/ui/FuncToolBar.h"
#include "funcwin/ui/QuoteGrid.h"
#include "funcwin/ui/ClientLightning.h"
#include "funcwin/ui/DayPage.h"
#include "funcwin/ui/MessagePage.h"
#include "funcwin/ui/MinutePage.h"
#include "funcwin/ui/QuotePage.h"
#include "funcwin/ui/ServicePane.h"
#include "funcwin/ui/SmallTrendPanel.h"
#include "funcwin/ui/TickPage.h"
#include "funcwin/ui/TradingRecordPage.h"
#include "funcwin/ui/WebPage.h"
#include "funcwin/ui/WindowBeep.h"

#include "backtest/ui/TradingPage.h"

#include "charts/TickChart.h"
#include "trades/ui/LightningPanel.h"
#include "charts/ui/ChartView.h"

#include "auxwin/ui/WebPane.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "foundation/Protocol.h"
#include "foundation/Register.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMetaMethod>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <utility>

using funcwin::Page;
using funcwin::Receiver;

namespace {

constexpr int kToolBarHeight = 26;
// The service pane takes this much of the name list's height.
constexpr int kServicePaneHeight = 100;

QFont programQFont(int pointSize)
{
    const ProgramFont pf = CodePage::programFont();
    QFont f;
    f.setFamilies(pf.families);
    f.setPointSize(std::max(1, pointSize));
    f.setFixedPitch(pf.fixedPitch);
    return f;
}

// A stock name (server bytes) for display.
QString displayName(const QByteArray& bytes)
{
    return funcwin::displayStockName(bytes, CodePage::isChinaMode());
}

// The name list's rows, painted from the window's row data.
class NameListDelegate : public QStyledItemDelegate {
public:
    NameListDelegate(std::function<funcwin::NameListRow(int)> row, std::function<int()> height, QObject* parent)
        : QStyledItemDelegate(parent), m_row(std::move(row)), m_height(std::move(height))
    {
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setFont(option.font);
        funcwin::paintNameListRow(*p, option.rect, m_row(index.row()));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), m_height());
    }

private:
    std::function<funcwin::NameListRow(int)> m_row;
    std::function<int()> m_height;
};

// The page control with its own tab bar.
class PageControl : public QTabWidget {
public:
    PageControl(PageTabBar* bar, QWidget* parent) : QTabWidget(parent) { setTabBar(bar); }
};

}  // namespace

// ---- the window -------------------------------------------------------------------------

TFormClient::TFormClient(FunctionWindowHost& host, int number, QWidget* parent)
    : QWidget(parent), m_host(host), m_number(number)
{
    // 1. the form: no current stock, the program font, the quote page active.
    setObjectName(QStringLiteral("FunctionWindow%1").arg(number));
    setWindowTitle(QString::number(number + 1));
    setMinimumSize(200, 120);
    resize(funcwin::WindowSettings::kDefaultWidth, funcwin::WindowSettings::kDefaultHeight);
    setFont(programQFont(CodePage::programFont().pointSize));
    m_formFontSize = (width() + height()) / 200 + 6;

    // 5. the pages.
    buildPages();
    m_activePage = Page::Quote;

    // 7. the ticker: runs from now on, idle until it knows the active page.
    m_clock.start();
    tickerSteps();
    m_ticker.start();

    // Server data for this window.
    m_host.addFunctionWindow(this);
    m_registered = true;
}

TFormClient::~TFormClient()
{
    m_ticker.terminate();
    if (m_registered)
        m_host.removeFunctionWindow(this);
    m_registered = false;
}

void TFormClient::buildPages()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_toolBar = new FuncToolBar(m_host.store(), this);
    m_toolBar->setFixedHeight(kToolBarHeight);
    root->addWidget(m_toolBar);
    connect(m_toolBar, &FuncToolBar::listCommand, this, &TFormClient::runListCommand);
    connect(m_toolBar, &FuncToolBar::nameListToggled, this, &TFormClient::setNameListShown);
    connect(m_toolBar, &FuncToolBar::displayOptionToggled, this, &TFormClient::displayOptionCommand);
    connect(m_toolBar, &FuncToolBar::trendModeChosen, this, [this](int mode) {
        m_settings.showTrend = mode;
        afterDisplayOption();
    });
    connect(m_toolBar, &FuncToolBar::commonStockListWanted, this, &TFormClient::commonStockListWanted);
    connect(m_toolBar, &FuncToolBar::screeningSlotWanted, this, &TFormClient::screeningSlotWanted);
    connect(m_toolBar, &FuncToolBar::salesChatWanted, this, &TFormClient::salesChatWanted);
    connect(m_toolBar, &FuncToolBar::pageServiceChosen, this, &TFormClient::openPageService);
    // The button opens the first entry unless the announcement page is open already.
    connect(m_toolBar, &FuncToolBar::pageServiceButton, this, [this](const QByteArray& address) {
        if (m_activePage != Page::Announcement)
            openPageService(address);
    });
    connect(m_toolBar, &FuncToolBar::addUserStockWanted, this, [this] {
        funcwin::windowBeep();
        if (m_current.code[0] == 0 && m_current.key[0] == 0) {
            showMessage(CodePage::displayText("您尚未選擇可用股名,請在股名表列內選擇", "您尚未选择可用股名,请在股名表列内选择"));
            return;
        }
        emit quickAddWanted(m_current);
    });
    connect(m_toolBar, &FuncToolBar::warningSetupWanted, this, [this] { emit alertSetupWanted(m_current); });

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(2);
    root->addLayout(body, 1);

    // The name list with its header label.
    m_nameArea = new QWidget(this);
    m_nameArea->setObjectName(QStringLiteral("NameArea"));
    auto* nameLayout = new QVBoxLayout(m_nameArea);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->setSpacing(0);
    m_nameHeader = new QLabel(m_nameArea);
    m_nameHeader->setObjectName(QStringLiteral("NameListHeader"));
    m_nameHeader->setTextFormat(Qt::PlainText);
    m_nameHeader->setAutoFillBackground(true);
    m_nameList = new QListWidget(m_nameArea);
    m_nameList->setObjectName(QStringLiteral("NameList"));
    m_nameList->setUniformItemSizes(true);
    m_nameList->setFocusPolicy(Qt::ClickFocus);
    m_nameList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_nameList->setAccessibleName(CodePage::displayText("股名表", "股名表"));
    QPalette listPalette = m_nameList->palette();
    listPalette.setColor(QPalette::Base, QColor(230, 230, 230));
    listPalette.setColor(QPalette::Text, Qt::black);
    m_nameList->setPalette(listPalette);
    m_nameList->setItemDelegate(new NameListDelegate([this](int row) { return nameListRowAt(row); },
                                                     [this] { return nameListRowHeight(); }, m_nameList));
    // Scrolling shows other rows: their prices are asked for.
    connect(m_nameList->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { requestNameListPrices(false); });
    // The percent display changes the price part of every row.
    connect(&m_host.quoteDisplay(), &QuoteDisplayOptions::percentDisplayChanged, this, [this] {
        if (m_priceMode)
            repaintNameList(true);
    });
    nameLayout->addWidget(m_nameHeader);
    nameLayout->addWidget(m_nameList, 1);
    // The service pane below the name list, shown while the server supplies its address.
    m_servicePane = new ServicePane(m_nameArea);
    m_servicePane->hide();
    nameLayout->addWidget(m_servicePane, 1);
    // The small trend chart: the current stock above, its market index below.
    m_smallTrend = std::make_unique<C_TICK_CHART>(C_TICK_CHART::UpDown, QSize(), CodePage::isChinaMode());
    m_smallTrend->setMarketStore(&m_host.store());
    m_smallTrend->setWindowNumber(m_number);
    m_smallTrendView = new ChartView(m_smallTrend.get(), m_nameArea);
    m_smallTrendView->setObjectName(QStringLiteral("SmallTrendChart"));
    m_smallTrendView->setAccessibleName(CodePage::displayText("小型走勢圖", "小型走势图"));
    m_smallTrendView->setToolTip(CodePage::displayText("小型走勢圖", "小型走势图"));
    m_smallTrendView->setFocusPolicy(Qt::NoFocus);
    // Its panel: the stop button slides the chart away sideways and back.
    m_smallPanel = new SmallTrendPanel(m_smallTrendView, m_nameArea);
    nameLayout->addWidget(m_smallPanel);
    connect(m_smallPanel, &SmallTrendPanel::slid, this, [this] {
        // More or fewer rows show: their prices are asked for again.
        layOut();
        requestNameListPrices(true);
    });
    // Enter chooses a row; the mouse chooses with a double-click, or with a click under
    // the single-click option (then the double-click that follows is no second choice).
    // The view's own activation by the mouse comes right after its click or double-click
    // signal and is left out, so every gesture chooses once.
    auto singleClick = [] {
        return QByteArray(readRegisterValue(QString::fromLatin1(kAppKey), QStringLiteral("SingleClick"))) == "1";
    };
    connect(m_nameList, &QListWidget::itemDoubleClicked, this, [this, singleClick](QListWidgetItem* item) {
        m_mouseActivation = true;
        if (!singleClick())
            nameListClicked(item);
    });
    connect(m_nameList, &QListWidget::itemClicked, this, [this, singleClick](QListWidgetItem* item) {
        m_mouseActivation = m_nameList->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, m_nameList) != 0;
        if (singleClick())
            nameListClicked(item);
    });
    connect(m_nameList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (std::exchange(m_mouseActivation, false))
            return;
        nameListClicked(item);
    });

    // The page control, tabs at the bottom.
    m_tabBar = new PageTabBar(this);
    m_tabs = new PageControl(m_tabBar, this);
    m_tabs->setObjectName(QStringLiteral("PageControl"));
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setDocumentMode(true);
    // The pages, in tab order.
    addPage(std::make_unique<QuotePage>(*this));
    addPage(std::make_unique<MinutePage>(*this, 0));
    addPage(std::make_unique<MinutePage>(*this, 1));
    addPage(std::make_unique<DayPage>(*this));
    addPage(std::make_unique<MessagePage>(*this));
    addPage(std::make_unique<TickPage>(*this));
    addPage(std::make_unique<TradingRecordPage>(*this));
    addPage(std::make_unique<WebPage>(*this, Page::Announcement));
    addPage(std::make_unique<WebPage>(*this, Page::Basic));
    addPage(std::make_unique<WebPage>(*this, Page::Virtual));
    // The window's own receivers: the name list's prices, the small trend chart and the
    // lightning panel's trades.
    route(Receiver::NameListPrices, [this](Receiver, const QByteArray& payload) { nameListPrices(payload); });
    route(Receiver::SmallTrend, [this](Receiver, const QByteArray& payload) {
        if (m_smallTrend->takeSmallTicks(payload))
            m_smallTrendView->update();
    });
    route(Receiver::LightningChart, [this](Receiver, const QByteArray& payload) { m_lightning->take(payload); });
    updateTabCaptions();
    connect(m_tabs, &QTabWidget::currentChanged, this, &TFormClient::onTabChanged);
    // The tab row's switch in the page control's corner.
    m_tabSwitch = pageSmallButton(m_tabs, "SpeedButtonSwitchFuncBar", QStringLiteral("▾"), true);
    setPageTip(m_tabSwitch, CodePage::displayText("打開(關閉)，功能列", "打开(关闭)，功能列"));
    m_tabs->setCornerWidget(m_tabSwitch, Qt::BottomRightCorner);
    connect(m_tabSwitch, &QToolButton::toggled, this, [this](bool down) { setTabsVisible(!down); });
    // The lightning panel the chart pages show below their charts.
    m_lightning = new ClientLightning(m_host, m_number, m_settings, this);
    for (const auto& p : m_pageObjects)
        p->windowReady();
    connect(m_lightning, &ClientLightning::wizardRequested, this, &TFormClient::openDecisionSetup);

    body->addWidget(m_nameArea);
    body->addWidget(m_tabs, 1);

    // Page keys reach the window from every part that can hold the focus.
    for (QObject* o : {static_cast<QObject*>(m_tabs), static_cast<QObject*>(m_tabBar), static_cast<QObject*>(m_nameList)})
        o->installEventFilter(this);
    for (const auto& p : m_pageObjects)
        for (QObject* o : p->keySources())
            o->installEventFilter(this);
    layOut();
}

void TFormClient::addPage(std::unique_ptr<WindowPage> page)
{
    Q_ASSERT(int(page->key()) == int(m_pageObjects.size()));
    QWidget* w = page->widget();
    w->setObjectName(QString::fromLatin1(funcwin::pageInfo(page->key()).objectName));
    m_tabs->addTab(w, QString());
    WindowPage* p = page.get();
    for (Receiver r : p->receivers())
        route(r, [p](Receiver receiver, const QByteArray& payload) { p->take(receiver, payload); });
    m_pageObjects.push_back(std::move(page));
}

void TFormClient::route(Receiver receiver, std::function<void(Receiver, const QByteArray&)> take)
{
    m_routes[receiver] = std::move(take);
}

WindowPage* TFormClient::page(Page key) const
{
    const int i = int(key);
    return i >= 0 && i < int(m_pageObjects.size()) ? m_pageObjects[size_t(i)].get() : nullptr;
}

template <class T>
T* TFormClient::pageAs(Page key) const
{
    return dynamic_cast<T*>(page(key));
}

QuotePage& TFormClient::quotePage() const
{
    return *pageAs<QuotePage>(Page::Quote);
}

C_QUOTE& TFormClient::quoteTable() const
{
    return quotePage().table();
}

QuoteGrid* TFormClient::quoteGrid() const
{
    return quotePage().grid();
}

QWidget* TFormClient::pageWidget(Page key) const
{
    WindowPage* p = page(key);
    return p ? p->widget() : nullptr;
}

QWidget* TFormClient::dayChartSlot() const
{
    return pageAs<DayPage>(Page::Day)->view();
}

C_K_CHART& TFormClient::dayChart() const
{
    return pageAs<DayPage>(Page::Day)->chart();
}

QToolButton* TFormClient::dayButton(const QString& name) const
{
    return pageAs<DayPage>(Page::Day)->button(name);
}

C_K_TRADING& TFormClient::tradingRecord() const
{
    return pageAs<TradingRecordPage>(Page::Trading)->record();
}

TradingPage* TFormClient::tradingPage() const
{
    return pageAs<TradingRecordPage>(Page::Trading)->page();
}

C_K_CHART_MIN& TFormClient::minuteChart(int which) const
{
    return pageAs<MinutePage>(which != 0 ? Page::Minute2 : Page::Minute1)->chart();
}

QWidget* TFormClient::minuteShortcutBar() const
{
    auto* p = pageAs<MinutePage>(m_activePage);
    return (p ? p : pageAs<MinutePage>(Page::Minute1))->shortcutBar();
}

QMenu* TFormClient::minuteMenu() const
{
    auto* p = pageAs<MinutePage>(m_activePage);
    return (p ? p : pageAs<MinutePage>(Page::Minute1))->menu();
}

C_TICK_CHART& TFormClient::tickChart() const
{
    return pageAs<TickPage>(Page::Tick)->chart();
}

C_STOCK_MSG& TFormClient::stockMessage() const
{
    return pageAs<MessagePage>(Page::Message)->message();
}

ChartView* TFormClient::stockMessageView() const
{
    return pageAs<MessagePage>(Page::Message)->view();
}

WebPane* TFormClient::webPane(Page key) const
{
    auto* p = pageAs<WebPage>(key);
    return p ? p->pane() : nullptr;
}

QPushButton* TFormClient::printButton() const
{
    return pageAs<WebPage>(Page::Basic)->printButton();
}

QByteArray TFormClient::lastWebAddress(Page key) const
{
    auto* p = pageAs<WebPage>(key);
    return p ? p->lastAddress() : QByteArray();
}

void TFormClient::updateTabCaptions()
{
    const bool gb = gbPageCaptions();
    for (const auto& p : m_pageObjects)
        m_tabs->setTabText(int(p->key()), p->caption(gb));
}

void TFormClient::tickerSteps()
{
    C_CIRCLE_SHOW::Steps steps;
    // The daily chart brings its animation step with it (the ticker runs it while the
    // day page is active).
    steps.dayStep = [this] { active().animationStep(m_clock.elapsed()); };
    steps.nameListRepaint = [this] { repaintNameList(false); };
    m_ticker.setSteps(std::move(steps));
}

bool TFormClient::directoryLoaded() const
{
    return m_host.store().directoryLoaded();
}

// ---- settings ---------------------------------------------------------------------------

QWidget* TFormClient::container() const
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        return sub;
    return const_cast<TFormClient*>(this);
}

void TFormClient::loadSettings(bool withBounds)
{
    const bool china = CodePage::isChinaMode();
    m_keepBounds = withBounds;
    m_settings = funcwin::WindowSettings::load(m_number, china);
    STOCK_NAME stock{};
    if (m_settings.resolveActiveStock(m_host.store(), china, &stock))
        m_current = stock;
    if (withBounds) {
        m_normalBounds = QRect(m_settings.left, m_settings.top, m_settings.width, m_settings.height);
        container()->setGeometry(m_normalBounds);
        trackContainer();
    }
    updateTabCaptions();
    applyDisplayOptions();
    m_settingsLoaded = true;
    for (const auto& p : m_pageObjects)
        p->settingsLoaded();
    m_lightning->applySettings();
}

void TFormClient::saveSettings() const
{
    const bool china = CodePage::isChinaMode();
    funcwin::WindowSettings s = m_settings;
    s.activeFuncKey = funcwin::pageInfo(m_activePage).pageIndex;
    const QByteArray stock = funcwin::WindowSettings::activeStockText(m_current, china);
    if (!stock.isEmpty())
        s.activeStockId = stock;
    const QWidget* c = container();
    s.maximized = c->isMaximized() || c->isMinimized();
    if (m_keepBounds && m_normalBounds.isValid()) {
        s.left = m_normalBounds.left();
        s.top = m_normalBounds.top();
        s.width = m_normalBounds.width();
        s.height = m_normalBounds.height();
    }
    s.save(m_number, china, m_keepBounds);
}

void TFormClient::trackContainer()
{
    QWidget* c = container();
    if (m_trackedContainer == c)
        return;
    if (m_trackedContainer)
        m_trackedContainer->removeEventFilter(this);
    m_trackedContainer = c;
    if (c != this)
        c->installEventFilter(this);
}

// ---- events -------------------------------------------------------------------------------

bool TFormClient::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange: trackContainer(); break;
    case QEvent::Show: {
        static const char* const kShownOnce = "vqFirstShown";
        if (!property(kShownOnce).toBool()) {
            setProperty(kShownOnce, true);
            trackContainer();
            later([this] { firstShown(); });
        }
        break;
    }
    case QEvent::Move:
    case QEvent::Resize:
        if (container() == this && !isMaximized() && !isMinimized() && isWindow())
            m_normalBounds = geometry();
        break;
    default: break;
    }
    return QWidget::event(event);
}

bool TFormClient::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tabs && event->type() == QEvent::Resize && m_tabBar->isCollapsed())
        placeTabSwitch();
    if (watched == m_trackedContainer && watched != this &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const auto* c = static_cast<QWidget*>(watched);
        if (!c->isMaximized() && !c->isMinimized())
            m_normalBounds = c->geometry();
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress: {
        // A key the window passes on to a page goes straight to it.
        if (m_forwardingKey)
            return false;
        const auto* k = static_cast<QKeyEvent*>(event);
        if (keyCommand(k->key(), k->modifiers(), watched))
            return true;
        break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
        // The active page's own use of the tab row and its widgets (the minute menu, the
        // daily chart's zoom).
        if (!m_forwardingKey && active().hostEvent(watched, watched == m_tabs || watched == m_tabBar, event))
            return true;
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormClient::keyPressEvent(QKeyEvent* event)
{
    if (keyCommand(event->key(), event->modifiers(), this))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void TFormClient::userGroupsChanged()
{
    m_toolBar->reloadUserGroups();
    if (m_listSource.kind == funcwin::ListSource::Kind::UserGroup && directoryLoaded()) {
        funcwin::ListCommandResult r = funcwin::runListCommand(m_host.store(), m_listSource, m_host.windowLists());
        if (r.outcome == funcwin::ListCommandResult::Outcome::Install)
            setStockList(r.list);
    }
}

void TFormClient::applySettings()
{
    for (const auto& p : m_pageObjects)
        p->applyColours();
    refreshActivePage();
}

int TFormClient::checkedUserGroup() const
{
    return m_toolBar->checkedUserGroup();
}

bool TFormClient::keyCommand(int key, Qt::KeyboardModifiers modifiers, QObject* from)
{
    const bool keypad = modifiers & Qt::KeypadModifier;
    const bool loaded = directoryLoaded();
    auto* fromWidget = qobject_cast<QWidget*>(from);
    // The page control (or a page inside it) has the key.
    const bool inPages = fromWidget && (fromWidget == m_tabs || m_tabs->isAncestorOf(fromWidget));
    const bool chartPage = active().isChartPage();
    auto pageKey = [&](int k, const QString& text) {
        QKeyEvent e(QEvent::KeyPress, k, modifiers, text);
        if (forwardToActivePage(&e))
            return true;
        // Pages without a key command keep their own controls' keys; the tab row does
        // not turn the pages.
        return fromWidget == m_tabs || fromWidget == m_tabBar;
    };
    auto open = [&](Page page) {
        if (loaded)
            switchToPage(page);
        return true;
    };
    auto tabUsable = [&](Page page) {
        const int i = int(page);
        return m_tabs->isTabVisible(i) && m_tabs->isTabEnabled(i);
    };

    switch (key) {
    case Qt::Key_Space:
        // The percent display of every window first, then the page's own command.
        if (!loaded)
            return true;
        quoteTable().keyPressed(Qt::Key_Space);
        if (chartPage) {
            QKeyEvent e(QEvent::KeyPress, key, modifiers, QStringLiteral(" "));
            forwardToActivePage(&e);
        }
        return true;
    case Qt::Key_Escape:
    case Qt::Key_F2:
        return m_activePage == Page::Quote ? true : open(Page::Quote);
    case Qt::Key_F3:
    case Qt::Key_F4: {
        const Page page = key == Qt::Key_F3 ? Page::Minute1 : Page::Minute2;
        return m_tabs->isTabVisible(int(page)) ? open(page) : true;
    }
    case Qt::Key_F5: return open(Page::Day);
    case Qt::Key_F7: return open(Page::Tick);
    case Qt::Key_F6:
    case Qt::Key_F8:
    case Qt::Key_F9:
    case Qt::Key_F10:
    case Qt::Key_F11: {
        const std::optional<Page> page = funcwin::pageForFunctionKey(key - Qt::Key_F1 + 1);
        return page && tabUsable(*page) ? open(*page) : true;
    }
    case Qt::Key_F12:
        if (loaded)
            emit externalApplicationsWanted();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Equal:
    case Qt::Key_Plus:
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        // For the active page's object while the page control has the key; the name
        // list and the other controls move by themselves.
        if (!inPages)
            return false;
        if (!loaded)
            return fromWidget == m_tabs || fromWidget == m_tabBar;
        return pageKey(key, QString());
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Through the name list on the chart, trading, message and basic-data pages,
        // while the page control has the key; elsewhere (the name list) the widget
        // pages by itself.
        if (!active().stepsThroughList() || !inPages)
            return false;
        stepThroughList(key == Qt::Key_PageUp ? -1 : 1);
        return true;
    default:
        // The page's own keys (the day page's zoom).
        if (const std::optional<bool> taken = active().pageKey(key, modifiers, loaded))
            return *taken;
        break;
    }

    // Digits (the number pad's too), letters, the number pad's "*" and "/": the stock
    // picker, except on the announcement and virtual-trading pages.
    const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9;
    const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
    const bool pickerKey = digit || letter || (key == Qt::Key_Asterisk && keypad) || (key == Qt::Key_Slash && !keypad);
    const bool plain = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (pickerKey && plain && isSignalConnected(QMetaMethod::fromSignal(&TFormClient::stockPickerWanted))) {
        if (loaded && active().takesPickerKeys())
            emit stockPickerWanted(letter ? QString(QChar(key)) : key == Qt::Key_Asterisk ? QStringLiteral("*")
                                                            : key == Qt::Key_Slash       ? QStringLiteral("/")
                                                                                         : QString(QChar(key)));
        return true;
    }
    return false;
}

bool TFormClient::forwardToActivePage(QKeyEvent* event)
{
    // Pages without a key target have no key command.
    QWidget* target = active().keyTarget();
    if (!target || m_forwardingKey)
        return false;
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
    forwardEvent(target, &copy);
    return true;
}

void TFormClient::forwardEvent(QWidget* target, QEvent* event)
{
    m_forwardingKey = true;
    QCoreApplication::sendEvent(target, event);
    m_forwardingKey = false;
}

void TFormClient::pageControlKey(int key)
{
    m_tabs->setFocus();
    keyCommand(key, Qt::NoModifier, m_tabs);
}

void TFormClient::focusPageControl()
{
    m_tabs->setFocus();
}

bool TFormClient::isPageEnabled(Page key) const
{
    return m_tabs->isTabEnabled(int(key));
}

void TFormClient::setPageShown(Page key, bool shown)
{
    m_tabs->setTabVisible(int(key), shown);
    m_tabs->setTabEnabled(int(key), shown);
}

void TFormClient::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    later([this] { layOut(); });
}

void TFormClient::later(std::function<void()> step)
{
    queueStep(this, m_closing, std::move(step));
}

// ---- what the frame asks ----------------------------------------------------------------

void TFormClient::loadList(funcwin::ListSource source)
{
    runListCommand(source, nullptr);
}

void TFormClient::runListCommand(funcwin::ListSource source, QAction* item)
{
    using Kind = funcwin::ListSource::Kind;
    using Outcome = funcwin::ListCommandResult::Outcome;
    funcwin::windowBeep();
    if (source.kind == Kind::UserGroup) {
        // The group whose item carries the check, or the group chosen: it gets the check.
        if (source.index < 0 || source.index >= kUserGroupCount)
            source.index = m_toolBar->checkedUserGroup();
        m_toolBar->checkUserGroup(source.index);
        item = m_toolBar->itemFor(source);
    }
    if (!item)
        item = m_toolBar->itemFor(source);
    funcwin::ListCommandResult r = funcwin::runListCommand(m_host.store(), source, m_host.windowLists());
    switch (r.outcome) {
    case Outcome::NotLoaded:
    case Outcome::Empty: showMessage(r.message); break;
    case Outcome::NoMatch: m_host.showPopupText(r.message); break;
    case Outcome::Install:
        if (!(r.source == source))
            item = nullptr;   // an empty user group: the whole directory
        m_listSource = r.source;
        {
            // A selection list widens the name list by one "1".
            const bool wasSelection = m_listMark.startsWith(QLatin1String("ToolButtonSel"));
            m_listMark = QString::fromLatin1(funcwin::listSourceMark(r.source));
            setStockList(r.list);
            if (wasSelection != m_listMark.startsWith(QLatin1String("ToolButtonSel")))
                layOut();
        }
        // Away from the quote page the list shows in the name list.
        if (m_activePage != Page::Quote && !m_nameArea->isVisibleTo(this))
            m_toolBar->setNameListShown(true);
        break;
    }
    m_toolBar->markListSource(m_listMark, r.outcome == Outcome::Install ? item : nullptr);
}

void TFormClient::showMessage(const QString& text)
{
    m_lastMessage = text;
    if (m_messageBox)
        m_messageBox->close();
    auto* box = new QMessageBox(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);   // server texts (a file name, a code) are no markup
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAccessibleName(text);
    m_messageBox = box;
    box->open();
}

void TFormClient::setNameListShown(bool shown)
{
    m_nameArea->setVisible(shown);
    if (shown) {
        if (m_activePage != Page::Quote)
            m_nameList->setFocus();
    } else {
        focusActivePage();
    }
}

void TFormClient::stepThroughList(int delta)
{
    if (m_list.empty() || !directoryLoaded())
        return;
    const int row = m_nameList->currentRow();
    const int next = row < 0 ? 0 : row + delta;
    if (next < 0 || next >= int(m_list.size()) || next == row)
        return;
    m_nameList->setCurrentRow(next);
    chooseStock(m_list[size_t(next)]);
}

void TFormClient::selectPage(Page page)
{
    const int index = int(page);
    if (index < 0 || index >= funcwin::kPageCount || !m_tabs->isTabVisible(index))
        page = Page::Quote;
    switchToPage(page, true);
}

void TFormClient::requestActivePageAgain()
{
    if (m_activePage == Page::Quote) {
        const QByteArray codes = quoteTable().visibleCodeList();
        if (codes.size() >= 5)
            requestForActivePage(codes, true);
        return;
    }
    // The server of a new login knows none of the quote rows either: they are asked for
    // when the quote page shows again.
    m_quoteRowsUnanswered = true;
    if (hasCurrentStock())
        requestForActivePage(fixedField(m_current.key), true);
}

void TFormClient::applyLayoutOptions()
{
    later([this] {
        layOut();
        refreshActivePage();
    });
}

QToolBar* TFormClient::toolBar() const
{
    return m_toolBar;
}

void TFormClient::setToolBarVisible(bool visible)
{
    m_toolBar->setVisible(visible);
}

void TFormClient::setTabsVisible(bool visible)
{
    m_tabBar->setCollapsed(!visible);
    {
        const QSignalBlocker quiet(m_tabSwitch);
        m_tabSwitch->setChecked(!visible);
    }
    placeTabSwitch();
}

void TFormClient::placeTabSwitch()
{
    // The corner of the tab row shrinks with the row; while the row is collapsed the
    // switch stands on its own at the page control's bottom-right corner, full size,
    // so that it can bring the tabs back.
    if (!m_tabBar->isCollapsed()) {
        if (m_tabs->cornerWidget(Qt::BottomRightCorner) != m_tabSwitch)
            m_tabs->setCornerWidget(m_tabSwitch, Qt::BottomRightCorner);
        m_tabSwitch->show();
        return;
    }
    if (m_tabs->cornerWidget(Qt::BottomRightCorner) == m_tabSwitch)
        m_tabs->setCornerWidget(nullptr, Qt::BottomRightCorner);
    const QSize size = m_tabSwitch->sizeHint().expandedTo(QSize(14, 14));
    m_tabSwitch->setGeometry(QRect(QPoint(m_tabs->width() - size.width(), m_tabs->height() - size.height()), size));
    m_tabSwitch->show();
    m_tabSwitch->raise();
}

void TFormClient::focusActivePage()
{
    // The page's own object takes the cursor keys.
    if (QWidget* target = active().focusTarget())
        target->setFocus();
    else
        m_tabs->setFocus();
}

void TFormClient::firstShown()
{
    // 1. the group captions, the class menus and the first user list.
    m_toolBar->reloadUserGroups();
    m_toolBar->buildClassMenus();
    commonListsChanged();
    later([this] {
        if (directoryLoaded())
            loadList(funcwin::ListSource::userGroup(0));
    });
    // The web pages by the server's addresses.
    updateWebPages();
    // 4. the fixed colour of the quote grid and of the name-list header.
    const QColor fixed(255, 180, 180);
    quoteTable().setFixedColor(fixed.rgb());
    QPalette headerPalette = m_nameHeader->palette();
    headerPalette.setColor(QPalette::Window, fixed);
    headerPalette.setColor(QPalette::WindowText, Qt::black);
    m_nameHeader->setPalette(headerPalette);
    // 5. the page the window was closed on.
    later([this] { selectPage(funcwin::pageForIndex(m_settings.activeFuncKey).value_or(Page::Quote)); });
}

void TFormClient::layOut()
{
    const QSize client = size();
    // 1. the chart font size.
    m_formFontSize = std::max(1, (client.width() + client.height()) / 118 + 1);
    for (const auto& p : m_pageObjects)
        p->layOut(m_formFontSize);
    // 2. the name-list hint by the single-click option.
    const bool singleClick = QByteArray(readRegisterValue(QString::fromLatin1(kAppKey), QStringLiteral("SingleClick"))) == "1";
    m_nameList->setToolTip(singleClick ? CodePage::displayText("單擊此列,查看此股", "单击此列,查看此股")
                                       : CodePage::displayText("雙擊此列,查看此股", "双击此列,查看此股"));
    // 4. the name list at the left, or at the right with the stock-names-right option.
    const bool right = QByteArray(readRegisterValue(QString::fromLatin1(kAppKey), QStringLiteral("StockNameRight"))) == "1";
    if (auto* body = qobject_cast<QHBoxLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(1)->layout())) {
        const bool isRight = body->indexOf(m_nameArea) == 1;
        if (right != isRight) {
            body->removeWidget(m_nameArea);
            body->insertWidget(right ? 1 : 0, m_nameArea);
        }
    }
    m_nameHeader->setText(m_priceMode ? CodePage::displayText("名稱     現價     漲跌", "名称     现价     涨跌")
                                      : CodePage::displayText("狀態  代號  名稱", "状态  代号  名称"));
    // The small trend chart slides toward the edge on the name list's side.
    m_smallPanel->setEdgeRight(right);
    // The name list's client width: nine (China mode) or seven full-width digits + 2,
    // one "1" more while it shows one of the six selection lists, and the bold
    // "12345678" more for the price part in price mode.
    const QFontMetrics fm(m_nameList->font());
    int width = fm.horizontalAdvance(CodePage::isChinaMode() ? QStringLiteral("１２３４５６７８９") : QStringLiteral("１２３４５６７")) + 2;
    if (m_listMark.startsWith(QLatin1String("ToolButtonSel")))
        width += fm.horizontalAdvance(QLatin1Char('1'));
    if (m_priceMode) {
        QFont bold = m_nameList->font();
        bold.setBold(true);
        width += QFontMetrics(bold).horizontalAdvance(QStringLiteral("12345678"));
    }
    width += 2 * m_nameList->frameWidth() + m_nameList->verticalScrollBar()->sizeHint().width();
    m_nameArea->setFixedWidth(width);
    placeNameListRows();
    // More rows may show now.
    requestNameListPrices(false);
}

void TFormClient::updateServicePane()
{
    const QByteArray product(proto::kProductTag);
    const bool shown = m_servicePane->setAddress(m_host.webAddress(product + "_SERVICE"));
    if (shown == m_servicePane->isVisibleTo(m_nameArea))
        return;
    m_servicePane->setVisible(shown);
    layOut();
}

void TFormClient::placeNameListRows()
{
    if (!m_servicePane->isVisibleTo(m_nameArea)) {
        // Without the service pane the name list takes the height above the small trend panel.
        m_nameList->setMinimumHeight(0);
        m_nameList->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    // With it the name list is 100 pixels shorter, whole rows only and no taller than
    // its rows; the service pane takes the rest above the small trend panel.
    const int u = std::max(1, nameListRowHeight());
    const int frame = 2 * m_nameList->frameWidth();
    const int header = m_nameHeader->isVisibleTo(m_nameArea) ? m_nameHeader->sizeHint().height() : 0;
    const int available = m_nameArea->height() - header - m_smallPanel->height() - kServicePaneHeight - frame;
    const int rows = std::max<int>(1, int(m_list.size()));
    const int client = std::clamp(available / u, 0, rows) * u;
    m_nameList->setFixedHeight(client + frame);
}

// ---- pages -------------------------------------------------------------------------------

void TFormClient::switchToPage(Page page, bool force)
{
    const int index = int(page);
    if (index < 0 || index >= funcwin::kPageCount)
        return;
    if (m_tabs->currentIndex() == index) {
        if (force)
            afterPageChange();
        return;
    }
    m_tabs->setCurrentIndex(index);   // onTabChanged runs the change
}

void TFormClient::onTabChanged(int index)
{
    if (index < 0 || index >= funcwin::kPageCount)
        return;
    const Page next = Page(index);
    // Leaving the quote page: its selected row becomes the current stock.
    if (m_activePage == Page::Quote && next != Page::Quote && !m_changingPage) {
        STOCK_NAME s{};
        if (quoteTable().selectedStock(&s))
            m_current = s;
    }
    m_activePage = next;
    afterPageChange();
}

void TFormClient::afterPageChange()
{
    // 1. the focus.
    m_tabs->setFocus();
    // 2. the quote page lays out (and asks for quotes when more rows show); another
    // page shows the current stock.
    if (m_activePage == Page::Quote) {
        refreshActivePage();
        // Rows whose answer was lost while another page showed are asked for again.
        if (m_quoteRowsUnanswered && quoteTable().visibleCodeList().size() >= 5)
            requestForActivePage(quoteTable().visibleCodeList(), false);
    } else if (hasCurrentStock()) {
        selectCurrentStock();
    }
    // 3. no old data on the new page.
    active().activated();
    // 4. the size change of the page control: layout, focus, the ticker's page.
    later([this] { refreshActivePage(); });
    later([this] { focusActivePage(); });
    // The chart display buttons on the chart pages that have them.
    m_toolBar->setChartButtonsVisible(active().showsChartButtons());
    m_ticker.setActivePage(m_activePage);
    m_lightning->pageActivated(m_activePage);
    emit pageActivated(m_activePage);
}

void TFormClient::dataSavingChanged()
{
    for (const auto& p : m_pageObjects)
        p->dataSavingChanged();
    if (hasCurrentStock() && !m_host.isOffline())
        m_smallTrend->setDataSaving(m_host.saveDataOn(), m_host.workDir());
}

void TFormClient::refreshActivePage()
{
    // The page redraws; offline, it reloads from its file.
    active().refresh();
    // The small trend chart redraws (offline: reloads).
    if (m_host.isOffline() && hasCurrentStock() && m_activePage != Page::Quote) {
        m_smallTrend->setDataSaving(false, m_host.workDir());
        m_smallTrend->loadFile(m_current);
        m_smallTrendView->update();
    } else {
        m_smallTrendView->redrawChart();
    }
}

void TFormClient::showStock(const STOCK_NAME& stock)
{
    if (stock.key[0] == 0) {
        // The stock picker's command codes run list commands.
        if (const auto source = funcwin::sourceForPickerCode(fixedField(stock.code)))
            loadList(*source);
        return;
    }
    if (!directoryLoaded())
        return;
    STOCK_NAME s = stock;
    s.key[sizeof s.key - 1] = 0;
    s.code[sizeof s.code - 1] = 0;
    s.name[sizeof s.name - 1] = 0;
    m_current = s;
    if (m_activePage == Page::Quote) {
        // The chosen stock stays current: the quote row selected before does not replace it.
        m_changingPage = true;
        switchToPage(Page::Tick);
        m_changingPage = false;
    } else {
        if (m_host.isOffline())
            refreshActivePage();
        selectCurrentStock();
    }
}

void TFormClient::chooseStock(const STOCK_NAME& stock)
{
    m_current = stock;
    // Offline the page reloads from the files of the stock now chosen.
    if (m_host.isOffline())
        refreshActivePage();
    selectCurrentStock();
}

void TFormClient::selectCurrentStock()
{
    if (!hasCurrentStock())
        return;
    // 1. the data of the active page (the quote page: its rows in view).
    WindowPage& page = active();
    page.stockChosen();
    requestForActivePage(page.requestText(), false);
    // 2. the caption.
    setWindowTitle(stockCaption(m_current));
    // 3. the focus: the page's own (the trading grid), else the page control.
    if (QWidget* focus = page.stockFocus())
        focus->setFocus();
    else
        m_tabs->setFocus();
}

void TFormClient::requestForActivePage(const QByteArray& text, bool force)
{
    // Nothing is requested before the directory is there.
    if (!directoryLoaded())
        return;
    funcwin::RequestState s;
    s.activePage = m_activePage;
    s.current = m_current;
    s.text = text;
    s.force = force;
    s.firstMinutes = m_settings.firstMinute;
    s.secondMinutes = m_settings.secondMinute;
    s.hasSmallTrend = true;
    s.smallTrendStock = m_smallTrend->series().quote.stock;
    s.hasLightning = true;
    s.lightningStock = m_lightning->list().stock();
    const funcwin::RequestPlan plan = funcwin::planActivePageRequests(s);
    if (m_activePage == Page::Quote)
        m_quoteRowsUnanswered = false;
    if (plan.resetLightning)
        m_lightning->showStock(m_current, lightningTitle());
    if (plan.resetSmallTrend) {
        // The small chart shows the new stock, empty until its data is there.
        m_smallTrend->setDataSaving(m_host.saveDataOn() && !m_host.isOffline(), m_host.workDir());
        m_smallTrend->setStock(m_current);
        m_smallTrendView->redrawChart();
    }
    for (const funcwin::PageRequest& r : plan.requests) {
        if (r.forStock)
            m_host.requestForStock(r.stock, r.kind, m_number);
        else
            m_host.requestWithText(r.text, r.kind, r.minutes, m_number);
    }
    m_requestPending = plan.pending;
    // The page shows the stock it asked for.
    active().stockRequested();
    m_lastRequestPage = plan.lastRequestPage;
    m_lastRequestText = plan.lastRequestText;
}

QString TFormClient::lightningTitle() const
{
    const bool china = CodePage::isChinaMode();
    const int prefix = market::prefixByteFor(m_current.kind, m_current.subKind);
    const QString label = prefix >= 0 ? market::prefixLabel(uint8_t(prefix), china) : market::kindLabel(m_current.kind, china);
    return label + QString::fromLatin1(fixedField(m_current.code)) + QLatin1Char(' ') + displayName(fixedField(m_current.name));
}

void TFormClient::openDecisionSetup()
{
    if (!hasCurrentStock())
        return;
    m_lightning->openDialog(QString::fromLatin1(fixedField(m_current.code)) + QLatin1Char(' ') + displayName(fixedField(m_current.name)));
}

QString TFormClient::stockCaption(const STOCK_NAME& stock)
{
    const QByteArray key = fixedField(stock.key);
    const QByteArray code = fixedField(stock.code);
    const QByteArray name = fixedField(stock.name);
    if (CodePage::isChinaMode()) {
        const int prefix = market::prefixByteFor(stock.kind, stock.subKind);
        const QString label = prefix >= 0 ? market::prefixLabel(uint8_t(prefix), true) : market::kindLabel(stock.kind, true);
        // Built in GB, converted whole for Big5 display.
        const QByteArray gb = '(' + CodePage::encodeGb(label) + ')' + code + ' ' + name + ' ' +
                              CodePage::encodeGb(QStringLiteral("(股市有风险,下单要慎重)"));
        return CodePage::isGbDisplay() ? CodePage::decodeGb(gb)
                                       : CodePage::decodeBig5(CodePage::convert(gb, CodePage::kGbToBig5));
    }
    return QString::fromLatin1(key) + QLatin1Char(' ') + displayName(name);
}

// ---- the stock list and the name list ---------------------------------------------------

void TFormClient::setStockList(const std::vector<STOCK_NAME>& stocks)
{
    if (stocks.empty())
        return;
    m_list = stocks;
    for (STOCK_NAME& s : m_list) {
        s.key[sizeof s.key - 1] = 0;
        s.code[sizeof s.code - 1] = 0;
        s.name[sizeof s.name - 1] = 0;
    }
    // New price records, all zero.
    m_prices.assign(m_list.size(), funcwin::NameListPrice{});
    C_QUOTE& quote = quoteTable();
    quote.setList(m_list.data(), int(m_list.size()));
    quoteGrid()->relayout();
    // The quote page asks for the rows it shows first: filling a name list of thousands
    // of rows takes a while, and the server's answer can be on its way meanwhile.
    // Elsewhere the rows wait for the quote page to show.
    m_quoteRowsUnanswered = m_activePage != Page::Quote;
    if (m_activePage == Page::Quote && quote.visibleCodeList().size() >= 5) {
        requestForActivePage(quote.visibleCodeList(), false);
        if (m_requestPending)
            quote.clearGrewFlag();
    }
    fillNameList();
    m_nameList->setCurrentRow(0);
    m_nameList->scrollToTop();
    quoteGrid()->refresh();
    // Beside the service pane the name list is no taller than its rows.
    placeNameListRows();
    // The prices of the rows in view, even when the same rows show again.
    requestNameListPrices(true);
}

void TFormClient::showCommonList(const std::vector<STOCK_NAME>& stocks)
{
    funcwin::windowBeep();
    std::vector<STOCK_NAME> list;
    list.reserve(stocks.size());
    for (const STOCK_NAME& s : stocks)
        if (s.key[0] != 0)
            list.push_back(s);
    if (list.empty())
        return;
    setStockList(list);
    layOut();
}

void TFormClient::fillNameList()
{
    // The row texts only: selection, scroll position and prices stay.
    const int rows = std::max<int>(1, int(m_list.size()));
    while (m_nameList->count() > rows)
        delete m_nameList->takeItem(m_nameList->count() - 1);
    while (m_nameList->count() < rows)
        m_nameList->addItem(QString());
    if (m_list.empty()) {
        m_nameList->item(0)->setText(QString());
        return;
    }
    for (int i = 0; i < int(m_list.size()); ++i) {
        const funcwin::NameListRow r = nameListRowAt(i);
        // The accessible text: the row without its mark letter; the letter as the item's data.
        m_nameList->item(i)->setText(r.text.left(r.text.size() - 1).trimmed());
        m_nameList->item(i)->setData(Qt::UserRole, r.text.back());
    }
    m_nameList->viewport()->update();
}

void TFormClient::nameListClicked(QListWidgetItem* item)
{
    const int row = m_nameList->row(item);
    if (row < 0 || row >= int(m_list.size()) || !directoryLoaded())
        return;
    if (m_activePage == Page::Quote) {
        // From the quote page the chosen stock opens on the tick page.
        quoteGrid()->setCurrentRow(row);
        m_current = m_list[size_t(row)];
        m_changingPage = true;
        switchToPage(Page::Tick);
        m_changingPage = false;
        return;
    }
    chooseStock(m_list[size_t(row)]);
}

// ---- server data ------------------------------------------------------------------------

void TFormClient::onServerData(WindowData channel, int kind, QByteArrayView payload)
{
    if (m_closing)
        return;
    m_requestPending = false;
    const Receiver r = funcwin::routePayload(channel, kind, payload, m_activePage, m_number);
    if (r == Receiver::Dropped && m_activePage != Page::Quote && !payload.isEmpty()) {
        const Receiver onQuotePage = funcwin::routePayload(channel, kind, payload, Page::Quote, m_number);
        if (onQuotePage == Receiver::QuoteFullRows || onQuotePage == Receiver::QuoteUpdates)
            m_quoteRowsUnanswered = true;
    }
    if (r == Receiver::Dropped || payload.isEmpty())
        return;
    // One copy (the parser's buffer lives only for this call), to the page (or the window
    // itself) that registered the receiver.
    const auto taker = m_routes.find(r);
    if (taker == m_routes.end())
        return;
    const QByteArray copy = payload.toByteArray();
    taker->second(r, copy);
}

void TFormClient::nameListPrices(const QByteArray& payload)
{
    // Sub-kind byte, then the price records; the rows they name are repainted.
    if (m_prices.empty() || payload.size() < 2)
        return;
    const std::vector<int> rows = funcwin::applyNameListPrices(QByteArrayView(payload).sliced(1), m_list, m_prices);
    if (!m_priceMode)
        return;
    for (int row : rows)
        if (QListWidgetItem* item = m_nameList->item(row))
            m_nameList->viewport()->update(m_nameList->visualItemRect(item));
}

// ---- display options ----------------------------------------------------------------------

void TFormClient::displayOptionCommand(const QString& name, bool on)
{
    funcwin::WindowSettings& s = m_settings;
    const std::pair<const char*, bool*> flags[] = {
        {"ToolButtonPriceLine", &s.showCursorPrice},   {"ToolButtonBuySellMark", &s.showBSInfo},
        {"ToolButtonAuxBuySellMark", &s.showAuxBSInfo}, {"ToolButtonHeadFundusMark", &s.showHeadFundus},
        {"ToolButtonDecision", &s.showDecision},       {"ToolButtonBarTrend", &s.showBarTrend},
        {"ToolButtonEnergyMark", &s.showEnergy},       {"ToolButtonStorageMark", &s.showStorageMark},
        {"SpeedButtonShowVol", &s.showVolume},         {"SpeedButtonShowEnergyPercent", &s.showEnergyPercent},
    };
    for (const auto& [control, flag] : flags)
        if (name == QLatin1String(control))
            *flag = on;
    // The combinations set the three sub-pane options at once.
    if (name == QLatin1String("SpeedButtonCombine_1")) {
        s.showBarTrend = false;
        s.showEnergy = true;
        s.showStorageMark = false;
    } else if (name == QLatin1String("SpeedButtonCombine_2")) {
        s.showBarTrend = true;
        s.showEnergy = true;
        s.showStorageMark = false;
    } else if (name == QLatin1String("SpeedButtonCombine_3")) {
        s.showBarTrend = s.showEnergy = s.showStorageMark = true;
    }
    afterDisplayOption();
}

void TFormClient::setEnergyMode(int mode)
{
    m_settings.stockEnergyCount = std::clamp(mode, 0, 4);
    afterDisplayOption();
}

void TFormClient::setBarTrendMode(int mode)
{
    m_settings.stockBarTrendCount = std::clamp(mode, 0, 1);
    afterDisplayOption();
}

void TFormClient::afterDisplayOption()
{
    // Commands replayed while the settings load are silent.
    if (m_settingsLoaded)
        funcwin::windowBeep();
    applyDisplayOptions();
    refreshActivePage();
}

void TFormClient::applyDisplayOptions()
{
    for (const auto& p : m_pageObjects)
        p->applyDisplayOptions();
    m_toolBar->setDisplayOptions(m_settings);
}

// ---- minute counts ------------------------------------------------------------------------

void TFormClient::setActiveMinuteCount(int minutes)
{
    if (auto* p = pageAs<MinutePage>(m_activePage))
        p->setMinutes(minutes);
}

// ---- name-list prices ---------------------------------------------------------------------

int TFormClient::nameListRowHeight() const
{
    const QFontMetrics fm(m_nameList->font());
    return fm.boundingRect(QStringLiteral("１")).height() + 2;
}

funcwin::NameListRow TFormClient::nameListRowAt(int row) const
{
    funcwin::NameListRow r;
    r.chinaMode = CodePage::isChinaMode();
    r.percent = m_host.quoteDisplay().percentDisplay();
    r.pulse = m_pulse;
    if (row < 0 || row >= int(m_list.size()))
        return r;
    r.selected = row == m_nameList->currentRow();
    const STOCK_NAME& s = m_list[size_t(row)];
    const STOCK_NAME* entry = m_host.store().findByKindCode(s.kind, fixedField(s.code).constData());
    STOCK_NAME shown = s;
    if (entry)
        shown.state = entry->state;   // the state as the server set it last
    r.text = funcwin::nameListRowText(shown, r.chinaMode);
    if (m_priceMode && m_prices.size() == m_list.size()) {
        r.name = displayName(fixedField(s.name));
        r.price = &m_prices[size_t(row)];
    }
    return r;
}

void TFormClient::requestNameListPrices(bool force)
{
    if (m_list.empty() || !directoryLoaded())
        return;
    const int unit = std::max(1, nameListRowHeight());
    const int inView = (unit + m_nameList->viewport()->height() - 1) / unit;
    const QModelIndex topIndex = m_nameList->indexAt(QPoint(1, 1));
    const int top = topIndex.isValid() ? topIndex.row() : 0;
    const int count = std::clamp(int(m_list.size()) - top, 0, std::max(0, inView));
    const std::span<const STOCK_NAME> rows(m_list.data() + top, size_t(count));
    bool changed = m_viewCache.size() < rows.size();
    if (changed)
        m_viewCache.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        if (std::memcmp(&m_viewCache[i], &rows[i], sizeof(STOCK_NAME)) != 0) {
            m_viewCache[i] = rows[i];
            changed = true;
        }
    const QByteArray text = funcwin::nameListPriceRequest(rows);
    if (m_priceMode && !text.isEmpty() && (changed || force))
        m_host.requestWithText(text, funcwin::request::NameListPrices, 0, m_number);
}

void TFormClient::repaintNameList(bool force)
{
    const bool global = QByteArray(readRegisterValue(QString::fromLatin1(kAppKey), QStringLiteral("CommonStockListShowQuote"))) == "1";
    if (global != m_priceMode || force) {
        const bool turnedOn = global && !m_priceMode;
        m_priceMode = global;
        layOut();
        m_nameList->viewport()->update();
        if (turnedOn)
            requestNameListPrices(true);
        return;
    }
    ++m_pulse;
    if (QListWidgetItem* item = m_nameList->currentItem())
        m_nameList->viewport()->update(m_nameList->visualItemRect(item));
}

// ---- closing ----------------------------------------------------------------------------

void TFormClient::closeEvent(QCloseEvent* event)
{
    // Only the first close query closes; later ones do nothing.
    if (m_closing) {
        event->accept();
        return;
    }
    m_closing = true;
    // 1. the frame releases the number; no more server data.
    if (m_registered)
        m_host.removeFunctionWindow(this);
    m_registered = false;
    emit closing(m_number);
    // 2. the ticker stops; the pages let go (the web pages go blank).
    m_ticker.terminate();
    for (const auto& p : m_pageObjects)
        p->closing();
    m_servicePane->pane()->blank();
    // 4. settings and the pages' files (the quote window list, the chart files).
    saveSettings();
    for (const auto& p : m_pageObjects)
        p->saveFiles();
    // The server stops the pushes for this tag.
    m_host.sendClearContent(m_number);
    event->accept();
}

// ---- web pages ----------------------------------------------------------------------------

void TFormClient::updateWebPages()
{
    // The pages show or hide by the server's addresses.
    for (const auto& p : m_pageObjects)
        p->addressesChanged();
    // The page-service button and its menu.
    std::vector<FuncToolBar::PageServiceItem> items;
    for (const FunctionWindowHost::PageServiceEntry& e : m_host.pageServiceEntries())
        items.push_back({CodePage::toDisplay(e.caption), e.address});
    m_toolBar->setPageServices(items);
    const QByteArray product(proto::kProductTag);
    const QByteArray chat = m_host.webAddress(product + "_CHAT_URL");
    m_toolBar->setSalesChatVisible(chat.size() > 10);
    // Customer service and help, by the addresses of the latest settings (a relink may
    // bring others).
    m_toolBar->setWebAddresses(m_host.webAddress(product + "_COMPSERVICE"), m_host.webAddress(product + "_HELPCOMMON"));
    // The service pane below the name list.
    updateServicePane();
}

void TFormClient::commonListsChanged()
{
    m_toolBar->setCommonListsAvailable(m_host.store().commonListCount() > 0);
}

void TFormClient::loadWebPage(Page key)
{
    if (auto* p = pageAs<WebPage>(key))
        p->load();
}

void TFormClient::openPageService(const QByteArray& address)
{
    auto* announcement = pageAs<WebPage>(Page::Announcement);
    if (address.trimmed().isEmpty() || !announcement)
        return;
    announcement->setServiceAddress(address.trimmed());
    updateWebPages();
    if (m_activePage == Page::Announcement)
        announcement->load();
    else if (directoryLoaded())
        switchToPage(Page::Announcement);
}

void TFormClient::printBasicPage()
{
    if (auto* p = pageAs<WebPage>(Page::Basic))
        p->print();
}
