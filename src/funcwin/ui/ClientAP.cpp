#include "funcwin/ui/ClientAP.h"

#include "frame/FunctionWindowHost.h"
#include "frame/QueuedStep.h"
#include "funcwin/ListCommands.h"
#include "charts/ChartColours.h"
#include "funcwin/PageRequests.h"
#include "funcwin/QuoteTable.h"
#include "funcwin/ui/FuncToolBar.h"
#include "funcwin/ui/QuoteGrid.h"

#include "backtest/Trading.h"
#include "backtest/ui/TradingPage.h"

#include "charts/DailyChart.h"
#include "charts/MinuteChart.h"
#include "charts/TickChart.h"
#include "charts/ui/ChartView.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "foundation/Protocol.h"
#include "foundation/Register.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

using funcwin::Page;
using funcwin::Receiver;

namespace {

constexpr int kNameListWidth = 190;
constexpr int kToolBarHeight = 26;
constexpr int kSmallTrendHeight = 186;

QFont programQFont(int pointSize)
{
    const ProgramFont pf = CodePage::programFont();
    QFont f;
    f.setFamilies(pf.families);
    f.setPointSize(std::max(1, pointSize));
    f.setFixedPitch(pf.fixedPitch);
    return f;
}

// Page captions are the GB ones in China mode as well.
bool gbCaptions()
{
    return CodePage::isGbDisplay() || CodePage::isChinaMode();
}

// A stock name (server bytes) for display.
QString displayName(const QByteArray& bytes)
{
    if (CodePage::isChinaMode())
        return CodePage::isGbDisplay() ? CodePage::decodeGb(bytes)
                                       : CodePage::decodeBig5(CodePage::convert(bytes, CodePage::kGbToBig5));
    return CodePage::decodeBig5ForDisplay(bytes);
}

// The page control with its own tab bar.
class PageControl : public QTabWidget {
public:
    PageControl(PageTabBar* bar, QWidget* parent) : QTabWidget(parent) { setTabBar(bar); }
};

// Where the daily K chart will draw; until then a black page.
class ChartSlot : public QWidget {
public:
    explicit ChartSlot(QWidget* parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
    }
};

}  // namespace

// ---- page tabs ------------------------------------------------------------------------

PageTabBar::PageTabBar(QWidget* parent) : QTabBar(parent)
{
    setObjectName(QStringLiteral("PageTabBar"));
    setFont(programQFont(CodePage::programFont().pointSize));
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(true);
}

void PageTabBar::setCollapsed(bool on)
{
    if (m_collapsed == on)
        return;
    m_collapsed = on;
    // The tab widget asks for the new size hints.
    setUsesScrollButtons(!on);
    updateGeometry();
    if (parentWidget())
        parentWidget()->updateGeometry();
    update();
    for (int i = 0; i < count(); ++i)
        setTabText(i, tabText(i));   // makes the bar recompute its tab sizes
}

QSize PageTabBar::tabSizeHint(int index) const
{
    const QFontMetrics fm(font());
    const QSize text(fm.horizontalAdvance(tabText(index)) + 16, fm.height() + 8);
    return m_collapsed ? QSize(text.width(), 1) : text;
}

QSize PageTabBar::minimumTabSizeHint(int index) const
{
    return tabSizeHint(index);
}

void PageTabBar::paintEvent(QPaintEvent*)
{
    if (m_collapsed)
        return;
    QPainter p(this);
    p.setFont(font());
    for (int i = 0; i < count(); ++i) {
        if (!isTabVisible(i))
            continue;
        const QRect r = tabRect(i).adjusted(0, 0, -1, -1);
        if (!r.isValid())
            continue;
        const bool current = i == currentIndex();
        // The current tab joins the page above it: light, and one pixel taller.
        p.fillRect(r, current ? QColor(255, 255, 255) : QColor(212, 208, 200));
        p.setPen(QColor(64, 64, 64));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.setPen(QColor(255, 255, 255));
        p.drawLine(r.topLeft(), r.bottomLeft());
        if (!current) {
            p.setPen(QColor(128, 128, 128));
            p.drawLine(r.topLeft(), r.topRight());
        }
        p.setPen(current ? QColor(0, 0, 128) : QColor(0, 0, 0));
        p.drawText(r, Qt::AlignCenter, tabText(i));
    }
}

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

    // 5. the page objects.
    m_quote = std::make_unique<C_QUOTE>(host.store(), CodePage::isChinaMode(), &host.quoteDisplay());
    m_quote->setWindowNumber(number);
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
    connect(m_toolBar, &FuncToolBar::displayOptionToggled, this, &TFormClient::displayOptionToggled);
    connect(m_toolBar, &FuncToolBar::trendModeChosen, this, [this](int mode) {
        m_settings.showTrend = mode;
        applyChartOptions();
        refreshActivePage();
    });
    connect(m_toolBar, &FuncToolBar::commonStockListWanted, this, &TFormClient::commonStockListWanted);
    connect(m_toolBar, &FuncToolBar::addUserStockWanted, this, [this] {
        QApplication::beep();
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
    m_nameArea->setFixedWidth(kNameListWidth);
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
    QPalette listPalette = m_nameList->palette();
    listPalette.setColor(QPalette::Base, Qt::black);
    listPalette.setColor(QPalette::Text, QColor(255, 255, 0));
    m_nameList->setPalette(listPalette);
    nameLayout->addWidget(m_nameHeader);
    nameLayout->addWidget(m_nameList, 1);
    // The small trend chart: the current stock above, its market index below.
    m_smallTrend = std::make_unique<C_TICK_CHART>(C_TICK_CHART::UpDown, QSize(), CodePage::isChinaMode());
    m_smallTrend->setMarketStore(&m_host.store());
    m_smallTrend->setWindowNumber(m_number);
    m_smallTrendView = new ChartView(m_smallTrend.get(), m_nameArea);
    m_smallTrendView->setObjectName(QStringLiteral("SmallTrendChart"));
    m_smallTrendView->setAccessibleName(CodePage::displayText("小型走勢圖", "小型走势图"));
    m_smallTrendView->setToolTip(CodePage::displayText("小型走勢圖", "小型走势图"));
    m_smallTrendView->setFocusPolicy(Qt::NoFocus);
    m_smallTrendView->setFixedHeight(kSmallTrendHeight);
    nameLayout->addWidget(m_smallTrendView);
    // A double-click or Enter chooses a row; a single click too with the single-click option.
    connect(m_nameList, &QListWidget::itemActivated, this, &TFormClient::nameListClicked);
    connect(m_nameList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (QByteArray(readRegisterValue(QString::fromLatin1(kAppKey), QStringLiteral("SingleClick"))) == "1")
            nameListClicked(item);
    });

    // The page control, tabs at the bottom.
    m_tabBar = new PageTabBar(this);
    m_tabs = new PageControl(m_tabBar, this);
    m_tabs->setObjectName(QStringLiteral("PageControl"));
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setDocumentMode(true);
    for (int i = 0; i < funcwin::kPageCount; ++i) {
        const Page page = Page(i);
        QWidget* w = nullptr;
        if (page == Page::Quote) {
            w = new QWidget;
            auto* l = new QVBoxLayout(w);
            l->setContentsMargins(0, 0, 0, 0);
            m_grid = new QuoteGrid(*m_quote, w);
            m_grid->setObjectName(QStringLiteral("QuoteGrid"));
            l->addWidget(m_grid);
        } else if (page == Page::Day) {
            w = new QWidget;
            auto* l = new QVBoxLayout(w);
            l->setContentsMargins(0, 0, 0, 0);
            m_dayChart = std::make_unique<C_K_CHART>(QSize(), CodePage::isChinaMode());
            m_dayChart->setMarketStore(&m_host.store());
            m_dayView = new ChartView(m_dayChart.get(), w);
            m_dayView->setObjectName(QStringLiteral("DayChart"));
            m_dayChartSlot = m_dayView;
            l->addWidget(m_dayView);
            // Scrolling past the first bar asks the server for older ones.
            connect(m_dayView, &ChartView::olderHistoryWanted, this, [this](const QByteArray& text) {
                if (!text.isEmpty() && directoryLoaded())
                    m_host.requestWithText(text, funcwin::request::OlderDaily, 0, m_number);
            });
        } else if (page == Page::Trading) {
            m_trading = std::make_unique<C_K_TRADING>(&m_host.store(), CodePage::isChinaMode());
            m_tradingPage = new TradingPage(*m_trading);
            w = m_tradingPage;
        } else if (page == Page::Minute1 || page == Page::Minute2) {
            const int which = page == Page::Minute1 ? 0 : 1;
            w = new QWidget;
            auto* l = new QVBoxLayout(w);
            l->setContentsMargins(0, 0, 0, 0);
            m_minuteCharts[size_t(which)] = std::make_unique<C_K_CHART_MIN>(QSize(), CodePage::isChinaMode());
            m_minuteCharts[size_t(which)]->setMarketStore(&m_host.store());
            ChartView* view = new ChartView(m_minuteCharts[size_t(which)].get(), w);
            view->setObjectName(which == 0 ? QStringLiteral("MinuteChart1") : QStringLiteral("MinuteChart2"));
            view->setAccessibleName(funcwin::pageCaption(page, gbCaptions()));
            m_minuteViews[size_t(which)] = view;
            l->addWidget(view);
        } else if (page == Page::Tick) {
            w = new QWidget;
            auto* l = new QVBoxLayout(w);
            l->setContentsMargins(0, 0, 0, 0);
            m_tickChart = std::make_unique<C_TICK_CHART>(C_TICK_CHART::TickPage, QSize(), CodePage::isChinaMode());
            m_tickChart->setMarketStore(&m_host.store());
            m_tickChart->setWindowNumber(m_number);
            m_tickView = new ChartView(m_tickChart.get(), w);
            m_tickView->setObjectName(QStringLiteral("TickChart"));
            m_tickView->setAccessibleName(funcwin::pageCaption(page, gbCaptions()));
            l->addWidget(m_tickView);
        } else {
            w = new ChartSlot;
        }
        w->setObjectName(QString::fromLatin1(funcwin::pageInfo(page).objectName));
        m_pages[size_t(i)] = w;
        m_tabs->addTab(w, QString());
    }
    updateTabCaptions();
    connect(m_tabs, &QTabWidget::currentChanged, this, &TFormClient::onTabChanged);

    body->addWidget(m_nameArea);
    body->addWidget(m_tabs, 1);

    // Page keys reach the window from every part that can hold the focus.
    for (QObject* o : {static_cast<QObject*>(m_tabs), static_cast<QObject*>(m_tabBar), static_cast<QObject*>(m_grid),
                       static_cast<QObject*>(m_nameList), static_cast<QObject*>(m_dayView),
                       static_cast<QObject*>(m_tradingPage->grid()), static_cast<QObject*>(m_tradingPage->methodBox()),
                       static_cast<QObject*>(m_minuteViews[0]), static_cast<QObject*>(m_minuteViews[1]),
                       static_cast<QObject*>(m_tickView)})
        o->installEventFilter(this);

    connect(m_grid, &QuoteGrid::topRowChanged, this, [this](int) { quoteTopChanged(); });
    connect(m_grid, &QuoteGrid::rowActivated, this, &TFormClient::quoteRowActivated);
    // A resize, maximise or tile that shows more rows asks for them.
    connect(m_grid, &QuoteGrid::laidOut, this, [this] {
        if (m_activePage == Page::Quote && !m_closing)
            requestQuotesIfGrew();
    });
    connect(m_grid, &QuoteGrid::currentRowChanged, this, [this](int) { m_grid->setToolTip(m_quote->hint()); });
    layOut();
}

void TFormClient::updateTabCaptions()
{
    const bool gb = gbCaptions();
    for (int i = 0; i < funcwin::kPageCount; ++i) {
        const Page page = Page(i);
        const int minutes = page == Page::Minute1 ? m_settings.firstMinute
                            : page == Page::Minute2 ? m_settings.secondMinute
                                                    : 0;
        m_tabs->setTabText(i, funcwin::pageCaption(page, gb, minutes));
    }
}

void TFormClient::tickerSteps()
{
    C_CIRCLE_SHOW::Steps steps;
    // The daily and tick charts bring their animation steps with them.
    steps.dayStep = [this] {
        if (m_dayChart->animationTick(m_clock.elapsed()))
            m_dayView->update();
    };
    steps.nameListRepaint = [this] { m_nameList->viewport()->update(); };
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
    applyChartOptions();
    m_toolBar->setDisplayOptions(m_settings);
    m_quote->setWindowNumber(m_number);
    if (m_host.isOffline())
        m_quote->loadWindowList(m_host.workDir());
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
    if (watched == m_trackedContainer && watched != this &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const auto* c = static_cast<QWidget*>(watched);
        if (!c->isMaximized() && !c->isMinimized())
            m_normalBounds = c->geometry();
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        if (handlePickerKey(static_cast<QKeyEvent*>(event)))
            return true;
        if (handlePageKey(static_cast<QKeyEvent*>(event)->key()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormClient::keyPressEvent(QKeyEvent* event)
{
    if (handlePickerKey(event) || handlePageKey(event->key()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

bool TFormClient::handlePickerKey(const QKeyEvent* event)
{
    // Digits, letters and the pad's "*" and "/" open the stock picker, except on the
    // announcement and virtual-trading pages.
    const int k = event->key();
    const bool typed = (k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z) ||
                       ((event->modifiers() & Qt::KeypadModifier) && (k == Qt::Key_Asterisk || k == Qt::Key_Slash));
    if (!typed || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    if (m_activePage == Page::Announcement || m_activePage == Page::Virtual || !directoryLoaded())
        return false;
    emit stockPickerWanted(event->text().isEmpty() ? QString(QChar(k)) : event->text());
    return true;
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
    m_dayChart->setColours(ChartColours::current());
    for (auto& chart : m_minuteCharts)
        chart->setColours(ChartColours::current());
    refreshActivePage();
}

int TFormClient::checkedUserGroup() const
{
    return m_toolBar->checkedUserGroup();
}

bool TFormClient::handlePageKey(int key)
{
    // Space toggles the percent display of every window's change column.
    if (key == Qt::Key_Space) {
        if (directoryLoaded())
            m_quote->keyPressed(Qt::Key_Space);
        return true;
    }
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        // Through the name list on the chart, trading, message and basic-data pages.
        const bool listPage = m_activePage == Page::Day || m_activePage == Page::Minute1 ||
                              m_activePage == Page::Minute2 || m_activePage == Page::Tick ||
                              m_activePage == Page::Trading || m_activePage == Page::Message ||
                              m_activePage == Page::Basic;
        if (!listPage)
            return false;
        stepThroughList(key == Qt::Key_PageUp ? -1 : 1);
        return true;
    }
    if ((key == Qt::Key_Comma || key == Qt::Key_Period) && m_activePage == Page::Day) {
        // The daily chart zooms as by one wheel turn up / down.
        if (directoryLoaded()) {
            m_dayChart->keyDown(key == Qt::Key_Comma ? Qt::Key_Up : Qt::Key_Down);
            m_dayView->update();
        }
        return true;
    }
    std::optional<Page> page;
    if (key == Qt::Key_Escape)
        page = Page::Quote;
    else if (key >= Qt::Key_F2 && key <= Qt::Key_F11)
        page = funcwin::pageForFunctionKey(key - Qt::Key_F1 + 1);
    if (!page)
        return false;
    // Keys do nothing until the directory is there.
    if (directoryLoaded())
        switchToPage(*page);
    return true;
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
    QApplication::beep();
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
        m_listMark = QString::fromLatin1(funcwin::listSourceMark(r.source));
        setStockList(r.list);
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

void TFormClient::displayOptionToggled(const QString& name, bool on)
{
    funcwin::WindowSettings& s = m_settings;
    const std::pair<const char*, bool*> flags[] = {
        {"ToolButtonPriceLine", &s.showCursorPrice},   {"ToolButtonBuySellMark", &s.showBSInfo},
        {"ToolButtonAuxBuySellMark", &s.showAuxBSInfo}, {"ToolButtonHeadFundusMark", &s.showHeadFundus},
        {"ToolButtonDecision", &s.showDecision},       {"ToolButtonBarTrend", &s.showBarTrend},
        {"ToolButtonEnergyMark", &s.showEnergy},       {"ToolButtonStorageMark", &s.showStorageMark},
    };
    for (const auto& [button, flag] : flags)
        if (name == QLatin1String(button))
            *flag = on;
    applyChartOptions();
    refreshActivePage();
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
    if (m_host.isOffline())
        refreshActivePage();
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
        const QByteArray codes = m_quote->visibleCodeList();
        if (codes.size() >= 5)
            requestForActivePage(codes, true);
    } else if (hasCurrentStock()) {
        requestForActivePage(fixedField(m_current.key), true);
    }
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
}

void TFormClient::focusActivePage()
{
    // The page's own object takes the cursor keys.
    if (m_activePage == Page::Quote)
        m_grid->setFocus();
    else if (m_activePage == Page::Day)
        m_dayView->setFocus();
    else if (m_activePage == Page::Trading)
        m_tradingPage->grid()->setFocus();
    else if (m_activePage == Page::Minute1 || m_activePage == Page::Minute2)
        m_minuteViews[m_activePage == Page::Minute1 ? 0 : 1]->setFocus();
    else if (m_activePage == Page::Tick)
        m_tickView->setFocus();
    else
        m_tabs->setFocus();
}

void TFormClient::firstShown()
{
    // 1. the group captions, the class menus and the first user list.
    m_toolBar->reloadUserGroups();
    m_toolBar->buildClassMenus();
    const QByteArray product(proto::kProductTag);
    m_toolBar->setWebAddresses(m_host.webAddress(product + "_COMPSERVICE"), m_host.webAddress(product + "_HELPCOMMON"));
    later([this] {
        if (directoryLoaded())
            loadList(funcwin::ListSource::userGroup(0));
    });
    // 4. the fixed colour of the quote grid and of the name-list header.
    const QColor fixed(255, 180, 180);
    m_quote->setFixedColor(fixed.rgb());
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
    m_nameHeader->setText(CodePage::displayText("狀態  代號  名稱", "状态  代号  名称"));
    const QFontMetrics fm(m_nameList->font());
    m_nameList->setStyleSheet(QStringLiteral("QListWidget::item { height: %1px; }").arg(fm.height() + 2));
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
        if (m_quote->selectedStock(&s))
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
    if (m_activePage == Page::Quote)
        refreshActivePage();
    else if (hasCurrentStock())
        selectCurrentStock();
    // 3. no old data on the new page.
    if (m_activePage == Page::Quote)
        m_grid->setFocus();
    else if (m_activePage == Page::Day)
        dayChartData(Receiver::Dropped, {});
    else if (m_activePage == Page::Trading)
        tradingData(Receiver::Dropped, {});
    else if (m_activePage == Page::Minute1 || m_activePage == Page::Minute2)
        minuteChartData(m_activePage == Page::Minute1 ? 0 : 1, Receiver::Dropped, {});
    else if (m_activePage == Page::Tick && m_tickChart->series().loaded)
        m_tickChart->clear();
    // 4. the size change of the page control: layout, focus, the ticker's page.
    later([this] { refreshActivePage(); });
    later([this] { focusActivePage(); });
    m_ticker.setActivePage(m_activePage);
    emit pageActivated(m_activePage);
}

void TFormClient::refreshActivePage()
{
    // Offline, the page reloads from its file.
    if (m_activePage == Page::Quote) {
        if (m_host.isOffline())
            m_quote->loadWindowList(m_host.workDir());
        m_grid->relayout();
        requestQuotesIfGrew();
        m_grid->refresh();
    } else if (m_activePage == Page::Day) {
        if (m_host.isOffline() && hasCurrentStock()) {
            m_dayChart->setDataSaving(false, m_host.workDir());
            m_dayChart->loadFile(m_current);
            m_dayView->update();
        } else {
            m_dayView->redrawChart();
        }
    } else if (m_activePage == Page::Trading) {
        if (m_host.isOffline() && hasCurrentStock()) {
            m_trading->setDataSaving(false, m_host.workDir());
            m_trading->load(fixedField(m_current.key));
        } else {
            m_trading->fill();
        }
    } else if (m_activePage == Page::Minute1 || m_activePage == Page::Minute2 || m_activePage == Page::Tick) {
        ChartView* view = m_activePage == Page::Tick ? m_tickView : m_minuteViews[m_activePage == Page::Minute1 ? 0 : 1];
        if (m_host.isOffline() && hasCurrentStock()) {
            loadChartFile(m_activePage);
            view->update();
        } else {
            view->redrawChart();
        }
    } else if (QWidget* w = m_pages[size_t(m_activePage)]) {
        w->update();
    }
    // The small trend chart redraws (offline: reloads).
    if (m_host.isOffline() && hasCurrentStock() && m_activePage != Page::Quote) {
        m_smallTrend->setDataSaving(false, m_host.workDir());
        m_smallTrend->loadFile(m_current);
        m_smallTrendView->update();
    } else {
        m_smallTrendView->redrawChart();
    }
}

void TFormClient::requestQuotesIfGrew()
{
    const QByteArray codes = m_quote->visibleCodeList();
    if (!m_quote->visibleRowsGrew() || codes.size() < 5)
        return;
    requestForActivePage(codes, false);
    if (m_requestPending)
        m_quote->clearGrewFlag();
}

void TFormClient::quoteTopChanged()
{
    const QByteArray codes = m_quote->visibleCodeList();
    if (m_activePage == Page::Quote && codes.size() > 4)
        requestForActivePage(codes, false);
}

void TFormClient::quoteRowActivated(int row)
{
    if (!directoryLoaded())
        return;
    m_quote->select(row);
    STOCK_NAME s{};
    if (!m_quote->selectedStock(&s))
        return;
    m_current = s;
    if (m_activePage == Page::Quote)
        switchToPage(Page::Tick);
    else
        selectCurrentStock();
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
    selectCurrentStock();
}

void TFormClient::selectCurrentStock()
{
    if (!hasCurrentStock())
        return;
    // 1. the data of the active page.
    const QByteArray text = m_activePage == Page::Quote ? m_quote->visibleCodeList()
                                                        : fixedField(m_current.key);
    requestForActivePage(text, false);
    // 2. the caption.
    setWindowTitle(stockCaption(m_current));
    // 3. the focus: the trading grid on the trading page.
    if (m_activePage == Page::Trading)
        m_tradingPage->grid()->setFocus();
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
    const funcwin::RequestPlan plan = funcwin::planActivePageRequests(s);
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
    if (m_activePage == Page::Day)
        showDayStock();
    if (m_activePage == Page::Trading)
        showTradingStock();
    if (m_activePage == Page::Minute1 || m_activePage == Page::Minute2) {
        updateTabCaptions();
        showMinuteStock(m_activePage == Page::Minute1 ? 0 : 1);
    }
    if (m_activePage == Page::Tick)
        showTickStock();
    m_lastRequestPage = plan.lastRequestPage;
    m_lastRequestText = plan.lastRequestText;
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
    m_quote->setList(m_list.data(), int(m_list.size()));
    m_grid->relayout();
    fillNameList();
    m_nameList->setCurrentRow(0);
    m_nameList->scrollToTop();
    // The quote page asks for the rows it shows.
    if (m_activePage == Page::Quote && m_quote->visibleCodeList().size() >= 5) {
        requestForActivePage(m_quote->visibleCodeList(), false);
        if (m_requestPending)
            m_quote->clearGrewFlag();
    }
    m_grid->refresh();
}

void TFormClient::fillNameList()
{
    m_nameList->clear();
    for (const STOCK_NAME& s : m_list) {
        const STOCK_NAME* entry = m_host.store().findByKindCode(s.kind, fixedField(s.code).constData());
        const STOCK_NAME& shown = entry ? *entry : s;
        const QString state = shown.state ? QString::number(shown.state) : QStringLiteral(" ");
        m_nameList->addItem(QStringLiteral("%1  %2  %3")
                                .arg(state, QString::fromLatin1(fixedField(shown.code)).leftJustified(6),
                                     displayName(fixedField(shown.name))));
    }
}

void TFormClient::nameListClicked(QListWidgetItem* item)
{
    const int row = m_nameList->row(item);
    if (row < 0 || row >= int(m_list.size()) || !directoryLoaded())
        return;
    if (m_activePage == Page::Quote) {
        // From the quote page the chosen stock opens on the tick page.
        m_grid->setCurrentRow(row);
        m_current = m_list[size_t(row)];
        m_changingPage = true;
        switchToPage(Page::Tick);
        m_changingPage = false;
        return;
    }
    if (m_host.isOffline())
        refreshActivePage();
    chooseStock(m_list[size_t(row)]);
}

// ---- server data ------------------------------------------------------------------------

void TFormClient::onServerData(WindowData channel, int kind, QByteArrayView payload)
{
    if (m_closing)
        return;
    m_requestPending = false;
    const Receiver r = funcwin::routePayload(channel, kind, payload, m_activePage, m_number);
    if (r == Receiver::Dropped || payload.isEmpty())
        return;
    // One copy: the parser's buffer lives only for this call.
    const QByteArray copy = payload.toByteArray();
    switch (r) {
    case Receiver::QuoteFullRows:
        m_quote->applyFullRows(copy);
        break;
    case Receiver::QuoteUpdates:
        m_quote->applyUpdates(QByteArrayView(copy).sliced(1));
        break;
    case Receiver::NameListPrices: nameListPrices(copy); break;
    case Receiver::DayHistory:
    case Receiver::DayUpdate:
    case Receiver::DayPrepend:
    case Receiver::DayReplace:
    case Receiver::DayPrependOlder:
    case Receiver::DayUpdateLast:
    case Receiver::DayDecisionValues:
    case Receiver::DayExtra1:
    case Receiver::DayExtra2: dayChartData(r, copy); break;
    case Receiver::TradingHistory:
    case Receiver::TradingUpdate:
    case Receiver::TradingHistoryDecision:
    case Receiver::TradingDecisionValues:
    case Receiver::TradingExtra1:
    case Receiver::TradingExtra2: tradingData(r, copy); break;
    case Receiver::Minute1History:
    case Receiver::Minute1Update:
    case Receiver::Minute1Extra: minuteChartData(0, r, copy); break;
    case Receiver::Minute2History:
    case Receiver::Minute2Update:
    case Receiver::Minute2Extra: minuteChartData(1, r, copy); break;
    case Receiver::TickChart:
        if (m_tickChart->takeTicks(copy))
            m_tickView->update();
        break;
    case Receiver::SmallTrend:
        if (m_smallTrend->takeSmallTicks(copy))
            m_smallTrendView->update();
        break;
    default:
        // Minute, tick, message, small trend and lightning charts: their objects take
        // these payloads.
        break;
    }
}

void TFormClient::dayChartData(Receiver receiver, const QByteArray& payload)
{
    C_K_CHART& chart = *m_dayChart;
    switch (receiver) {
    case Receiver::Dropped:
        // The page became active: no old data until the fresh answer is there.
        chart.reset();
        break;
    case Receiver::DayHistory: chart.takeFullHistory(payload); break;
    case Receiver::DayUpdate: chart.takeTodayTomorrow(payload); break;
    case Receiver::DayPrepend:
    case Receiver::DayReplace:
    case Receiver::DayPrependOlder:
    case Receiver::DayUpdateLast:
    case Receiver::DayDecisionValues: chart.takeKind10(payload); break;
    case Receiver::DayExtra1: chart.takeBackTestText(payload); break;
    case Receiver::DayExtra2: chart.takeIndicators(payload); break;
    default: return;
    }
    m_dayView->update();
}

void TFormClient::showDayStock()
{
    if (!hasCurrentStock())
        return;
    C_K_CHART& chart = *m_dayChart;
    const bool saving = m_host.saveDataOn() && !m_host.isOffline();
    chart.setDataSaving(saving, m_host.workDir());
    const bool sameStock = chart.data().stock.entry.kind == m_current.kind &&
                           std::memcmp(chart.data().stock.entry.code, m_current.code, sizeof m_current.code) == 0;
    if (!sameStock) {
        // The old stock's file first, then an empty chart for the new one.
        if (saving && !chart.data().bars.empty())
            chart.saveFile();
        chart.reset();
        chart.setStock(m_current, CodePage::isChinaMode());
    }
    chart.setRecentre();
    m_dayView->redrawChart();
}

void TFormClient::tradingData(Receiver receiver, const QByteArray& payload)
{
    C_K_TRADING& t = *m_trading;
    switch (receiver) {
    case Receiver::Dropped:
        // The page became active: no old rows until the fresh answer is there.
        t.empty();
        t.fill();
        break;
    case Receiver::TradingHistory: t.takeFullHistory(payload); break;
    case Receiver::TradingUpdate: t.takeTodayTomorrow(payload); break;
    case Receiver::TradingHistoryDecision: t.takeLetteredHistory(payload); break;
    case Receiver::TradingDecisionValues: t.takeDecisionValues(payload); break;
    case Receiver::TradingExtra1: t.takeDecisionValuesByKey(payload); break;
    case Receiver::TradingExtra2: t.takeEnergyDetails(payload); break;
    default: break;
    }
}

void TFormClient::showTradingStock()
{
    if (!hasCurrentStock())
        return;
    m_trading->setDataSaving(m_host.saveDataOn() && !m_host.isOffline(), m_host.workDir());
    // Another stock: its empty page at once, not the old stock's rows until the answer.
    if (m_trading->setStock(m_current))
        m_trading->fill();
}

void TFormClient::minuteChartData(int which, Receiver receiver, const QByteArray& payload)
{
    C_K_CHART_MIN& chart = *m_minuteCharts[size_t(which)];
    switch (receiver) {
    case Receiver::Dropped:
        chart.reset();
        break;
    case Receiver::Minute1History:
    case Receiver::Minute2History: chart.takeHistory(payload); break;
    case Receiver::Minute1Update:
    case Receiver::Minute2Update: chart.takeUpdate(payload); break;
    case Receiver::Minute1Extra:
    case Receiver::Minute2Extra: chart.takeStrength(payload); break;
    default: return;
    }
    m_minuteViews[size_t(which)]->update();
}

void TFormClient::showMinuteStock(int which)
{
    if (!hasCurrentStock())
        return;
    C_K_CHART_MIN& chart = *m_minuteCharts[size_t(which)];
    const bool saving = m_host.saveDataOn() && !m_host.isOffline();
    chart.setDataSaving(saving, m_host.workDir());
    const int period = which == 0 ? m_settings.firstMinute : m_settings.secondMinute;
    const bool sameStock = chart.data().stock.entry.kind == m_current.kind &&
                           std::memcmp(chart.data().stock.entry.code, m_current.code, sizeof m_current.code) == 0;
    if (!sameStock || chart.period() != period) {
        if (saving && !chart.data().bars.empty())
            chart.saveFile();
        chart.reset();
        chart.setPeriod(period);
        chart.setStock(m_current, CodePage::isChinaMode());
    }
    chart.setRecentre();
    m_minuteViews[size_t(which)]->redrawChart();
}

void TFormClient::showTickStock()
{
    if (!hasCurrentStock())
        return;
    m_tickChart->setDataSaving(m_host.saveDataOn() && !m_host.isOffline(), m_host.workDir());
    if (!m_tickChart->sameStock(m_current))
        m_tickChart->setStock(m_current);
    m_tickView->redrawChart();
}

void TFormClient::loadChartFile(Page page)
{
    if (page == Page::Minute1 || page == Page::Minute2) {
        const int which = page == Page::Minute1 ? 0 : 1;
        C_K_CHART_MIN& chart = *m_minuteCharts[size_t(which)];
        chart.setDataSaving(false, m_host.workDir());
        chart.setPeriod(which == 0 ? m_settings.firstMinute : m_settings.secondMinute);
        chart.loadFile(m_current);
    } else if (page == Page::Tick) {
        m_tickChart->setDataSaving(false, m_host.workDir());
        m_tickChart->loadFile(m_current);
    }
}

void TFormClient::saveChartFiles()
{
    if (!m_host.saveDataOn() || m_host.isOffline())
        return;
    m_dayChart->setDataSaving(true, m_host.workDir());
    if (!m_dayChart->data().bars.empty())
        m_dayChart->saveFile();
    for (auto& chart : m_minuteCharts) {
        chart->setDataSaving(true, m_host.workDir());
        if (!chart->data().bars.empty())
            chart->saveFile();
    }
}

void TFormClient::applyChartOptions()
{
    K_CHAR_FRAME_INFO& f = m_dayChart->frame();
    const funcwin::WindowSettings& s = m_settings;
    f.showCursorPrice = s.showCursorPrice;
    f.showBSInfo = s.showBSInfo;
    f.showAuxBSInfo = s.showAuxBSInfo;
    f.showHeadFundus = s.showHeadFundus;
    f.showDecision = s.showDecision;
    f.showNavigation = s.showTrend == funcwin::WindowSettings::TrendNavigation || s.showTrend == funcwin::WindowSettings::TrendBoth;
    f.showDirection = s.showTrend == funcwin::WindowSettings::TrendOrientation || s.showTrend == funcwin::WindowSettings::TrendBoth;
    f.showStorageMark = s.showStorageMark;
    f.showEnergy = s.showEnergy;
    f.showBarTrend = s.showBarTrend;
    f.energyMode = s.stockEnergyCount;
    f.barTrendMode = s.stockBarTrendCount;
    // The volume band and the energy ratio have no stored value: on, as the day page's
    // buttons start.
    f.showVolume = 1;
    f.showEnergyPercent = 1;
    m_dayChart->applyOptions();
    // The minute charts take the same overlays; they have no volume band.
    for (auto& chart : m_minuteCharts) {
        K_CHAR_FRAME_INFO& mf = chart->frame();
        mf.showCursorPrice = f.showCursorPrice;
        mf.showBSInfo = f.showBSInfo;
        mf.showHeadFundus = f.showHeadFundus;
        mf.showDecision = f.showDecision;
        mf.showNavigation = f.showNavigation;
        mf.showStorageMark = f.showStorageMark;
        mf.showEnergy = f.showEnergy;
        mf.showBarTrend = f.showBarTrend;
        mf.energyMode = f.energyMode;
        chart->applyOptions();
    }
}

void TFormClient::nameListPrices(const QByteArray& payload)
{
    // The name list with prices takes these rows.
    Q_UNUSED(payload);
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
    // 2. the ticker stops.
    m_ticker.terminate();
    // 4. settings and the quote window list file.
    saveSettings();
    if (m_host.saveDataOn())
        m_quote->saveWindowList(m_host.workDir());
    saveChartFiles();
    // The server stops the pushes for this tag.
    m_host.sendClearContent(m_number);
    event->accept();
}
