#include "funcwin/ui/ClientAP.h"

#include "frame/FunctionWindowHost.h"
#include "frame/QueuedStep.h"
#include "funcwin/ListCommands.h"
#include "funcwin/WebPages.h"
#include "charts/ChartColours.h"
#include "funcwin/PageRequests.h"
#include "funcwin/QuoteTable.h"
#include "funcwin/ui/FuncToolBar.h"
#include "funcwin/ui/QuoteGrid.h"

#include "backtest/Trading.h"
#include "backtest/ui/TradingPage.h"

#include "charts/DailyChart.h"
#include "charts/MinuteChart.h"
#include "charts/StockMsg.h"
#include "charts/TickChart.h"
#include "funcwin/ui/ClientLightning.h"
#include "trades/ui/LightningPanel.h"
#include "charts/ui/ChartView.h"

#include "auxwin/ui/WebPane.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "foundation/Protocol.h"
#include "foundation/Register.h"

#include <QApplication>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRandomGenerator>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMetaMethod>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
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

// A small button of the chart pages.
QToolButton* smallButton(QWidget* parent, const char* name, const QString& text, bool checkable)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setCheckable(checkable);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(false);
    b->setFixedSize(22, 18);
    QFont f = b->font();
    f.setPixelSize(11);
    b->setFont(f);
    return b;
}

void setTip(QWidget* w, const QString& tip)
{
    w->setToolTip(tip);
    w->setAccessibleName(tip);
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
    // Its switch at the panel's bottom-left: the chart slides away and back.
    auto* smallSwitch = smallButton(m_nameArea, "SpeedButtonSmallTickStop", QStringLiteral("▾"), false);
    setTip(smallSwitch, CodePage::displayText("關閉-小型走勢圖", "关闭-小型走势图"));
    nameLayout->addWidget(smallSwitch, 0, Qt::AlignLeft);
    connect(smallSwitch, &QToolButton::clicked, this, [this, smallSwitch] {
        const bool open = m_smallTrendView->isHidden();
        auto* slide = new QPropertyAnimation(m_smallTrendView, "maximumHeight", this);
        slide->setDuration(200);
        slide->setStartValue(open ? 0 : kSmallTrendHeight);
        slide->setEndValue(open ? kSmallTrendHeight : 0);
        if (open) {
            m_smallTrendView->setMinimumHeight(0);
            m_smallTrendView->setMaximumHeight(0);
            m_smallTrendView->show();
        }
        connect(slide, &QPropertyAnimation::finished, this, [this, open, smallSwitch] {
            if (open)
                m_smallTrendView->setFixedHeight(kSmallTrendHeight);
            else
                m_smallTrendView->hide();
            smallSwitch->setText(open ? QStringLiteral("▾") : QStringLiteral("▴"));
            setTip(smallSwitch, open ? CodePage::displayText("關閉-小型走勢圖", "关闭-小型走势图")
                                     : CodePage::displayText("開啟-小型走勢圖", "开启-小型走势图"));
            // More or fewer rows show: their prices are asked for again.
            layOut();
            requestNameListPrices(true);
        });
        if (!open)
            m_smallTrendView->setMinimumHeight(0);
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    });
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
            buildDayButtons(m_dayView);
            // A new history starts the size stepper at 50 again.
            m_dayChart->setViewResetHandler([this] { m_stepperPosition = 50; });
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
        } else if (page == Page::Message) {
            w = new QWidget;
            auto* l = new QVBoxLayout(w);
            l->setContentsMargins(0, 0, 0, 0);
            m_stockMsg = std::make_unique<C_STOCK_MSG>(&m_host.store(), CodePage::isChinaMode());
            m_msgView = new ChartView(m_stockMsg.get(), w);
            m_msgView->setObjectName(QStringLiteral("StockMessage"));
            m_msgView->setAccessibleName(funcwin::pageCaption(page, gbCaptions()));
            l->addWidget(m_msgView);
        } else if (page == Page::Announcement || page == Page::Basic || page == Page::Virtual) {
            w = buildWebPage(page);
        } else {
            w = new ChartSlot;
        }
        w->setObjectName(QString::fromLatin1(funcwin::pageInfo(page).objectName));
        m_pages[size_t(i)] = w;
        m_tabs->addTab(w, QString());
    }
    updateTabCaptions();
    connect(m_tabs, &QTabWidget::currentChanged, this, &TFormClient::onTabChanged);
    buildMinuteBar();
    // The tab row's switch in the page control's corner.
    auto* tabSwitch = smallButton(m_tabs, "SpeedButtonSwitchFuncBar", QStringLiteral("▾"), true);
    setTip(tabSwitch, CodePage::displayText("打開(關閉)，功能列", "打开(关闭)，功能列"));
    m_tabs->setCornerWidget(tabSwitch, Qt::BottomRightCorner);
    connect(tabSwitch, &QToolButton::toggled, this, [this](bool down) { setTabsVisible(!down); });
    // The lightning panel moves onto the day, minute and tick pages below their charts.
    m_lightning = new ClientLightning(m_host, m_number, m_settings, this);
    for (Page p : {Page::Day, Page::Minute1, Page::Minute2, Page::Tick})
        m_lightning->attachPage(p, m_pages[size_t(p)]);
    connect(m_lightning, &ClientLightning::wizardRequested, this, &TFormClient::openDecisionSetup);

    body->addWidget(m_nameArea);
    body->addWidget(m_tabs, 1);

    // Page keys reach the window from every part that can hold the focus.
    for (QObject* o : {static_cast<QObject*>(m_tabs), static_cast<QObject*>(m_tabBar), static_cast<QObject*>(m_grid),
                       static_cast<QObject*>(m_nameList), static_cast<QObject*>(m_dayView),
                       static_cast<QObject*>(m_tradingPage->grid()), static_cast<QObject*>(m_tradingPage->methodBox()),
                       static_cast<QObject*>(m_minuteViews[0]), static_cast<QObject*>(m_minuteViews[1]),
                       static_cast<QObject*>(m_tickView), static_cast<QObject*>(m_msgView)})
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
    applyChartOptions();
    m_toolBar->setDisplayOptions(m_settings);
    syncDayButtons();
    m_settingsLoaded = true;
    m_quote->setWindowNumber(m_number);
    if (m_host.isOffline())
        m_quote->loadWindowList(m_host.workDir());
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
    case QEvent::MouseButtonRelease: {
        // The right button on the page control or a minute image: the minute menu.
        const auto* m = static_cast<QMouseEvent*>(event);
        const bool minutePage = m_activePage == Page::Minute1 || m_activePage == Page::Minute2;
        if (m->button() == Qt::RightButton && minutePage &&
            (watched == m_tabs || watched == m_tabBar || watched == m_minuteViews[0] || watched == m_minuteViews[1])) {
            popUpMinuteMenu(m->globalPosition().toPoint());
            return true;
        }
        break;
    }
    case QEvent::Wheel:
        // On the day page the wheel over the tabs zooms the daily chart (the tab bar
        // would otherwise turn the pages).
        if ((watched == m_tabs || watched == m_tabBar) && m_activePage == Page::Day && !m_forwardingKey) {
            m_forwardingKey = true;
            QCoreApplication::sendEvent(m_dayView, event);
            m_forwardingKey = false;
            return true;
        }
        break;
    case QEvent::Resize:
        if (watched == m_dayView)
            placeDayButtons();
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
    m_dayChart->setColours(ChartColours::current());
    for (auto& chart : m_minuteCharts)
        chart->setColours(ChartColours::current());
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
    const bool chartPage = m_activePage == Page::Day || m_activePage == Page::Minute1 ||
                           m_activePage == Page::Minute2 || m_activePage == Page::Tick;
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
        m_quote->keyPressed(Qt::Key_Space);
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
    case Qt::Key_PageDown: {
        // Through the name list on the chart, trading, message and basic-data pages.
        const bool listPage = chartPage || m_activePage == Page::Trading || m_activePage == Page::Message ||
                              m_activePage == Page::Basic;
        if (!listPage)
            return false;
        stepThroughList(key == Qt::Key_PageUp ? -1 : 1);
        return true;
    }
    case Qt::Key_Comma:
    case Qt::Key_Period:
        if (keypad || m_activePage != Page::Day)
            break;
        // The daily chart zooms as by one wheel turn up / down.
        if (loaded) {
            m_dayChart->keyDown(key == Qt::Key_Comma ? Qt::Key_Up : Qt::Key_Down);
            m_dayView->update();
        }
        return true;
    default: break;
    }

    // Digits (the number pad's too), letters, the number pad's "*" and "/": the stock
    // picker, except on the announcement and virtual-trading pages.
    const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9;
    const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
    const bool pickerKey = digit || letter || (key == Qt::Key_Asterisk && keypad) || (key == Qt::Key_Slash && !keypad);
    const bool plain = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (pickerKey && plain && isSignalConnected(QMetaMethod::fromSignal(&TFormClient::stockPickerWanted))) {
        if (loaded && m_activePage != Page::Announcement && m_activePage != Page::Virtual)
            emit stockPickerWanted(letter ? QString(QChar(key)) : key == Qt::Key_Asterisk ? QStringLiteral("*")
                                                            : key == Qt::Key_Slash       ? QStringLiteral("/")
                                                                                         : QString(QChar(key)));
        return true;
    }
    return false;
}

bool TFormClient::forwardToActivePage(QKeyEvent* event)
{
    QWidget* target = nullptr;
    switch (m_activePage) {
    case Page::Quote: target = m_grid; break;
    case Page::Day: target = m_dayView; break;
    case Page::Minute1: target = m_minuteViews[0]; break;
    case Page::Minute2: target = m_minuteViews[1]; break;
    case Page::Tick: target = m_tickView; break;
    default: return false;   // other pages have no key command
    }
    if (!target || m_forwardingKey)
        return false;
    m_forwardingKey = true;
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
    QCoreApplication::sendEvent(target, &copy);
    m_forwardingKey = false;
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
    // The web pages by the server's addresses.
    updateWebPages();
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
    m_stockMsg->setFontSize(m_formFontSize);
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
    // The name list's width: nine (China mode) or seven full-width digits, and room for
    // the price part in price mode.
    const QFontMetrics fm(m_nameList->font());
    int width = fm.horizontalAdvance(CodePage::isChinaMode() ? QStringLiteral("１２３４５６７８９") : QStringLiteral("１２３４５６７")) + 2;
    // The text starts one "1" in; the room for it keeps four-character names whole.
    width += fm.horizontalAdvance(QStringLiteral("12"));
    if (m_priceMode) {
        QFont bold = m_nameList->font();
        bold.setBold(true);
        width += QFontMetrics(bold).horizontalAdvance(QStringLiteral("12345678"));
    }
    width += 2 * m_nameList->frameWidth() + m_nameList->verticalScrollBar()->sizeHint().width();
    m_nameArea->setFixedWidth(width);
    // More rows may show now.
    requestNameListPrices(false);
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
    else if (m_activePage == Page::Message) {
        m_stockMsg->clear();
        m_msgView->update();
    } else if (m_activePage == Page::Announcement || m_activePage == Page::Virtual)
        later([this, page = m_activePage] { loadWebPage(page); });
    // 4. the size change of the page control: layout, focus, the ticker's page.
    later([this] { refreshActivePage(); });
    later([this] { focusActivePage(); });
    // The chart display buttons on the chart pages, the minute bar on a minute page.
    m_toolBar->setChartButtonsVisible(m_activePage == Page::Day || m_activePage == Page::Minute1 ||
                                      m_activePage == Page::Minute2);
    placeMinuteBar();
    m_ticker.setActivePage(m_activePage);
    m_lightning->pageActivated(m_activePage);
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
    } else if (m_activePage == Page::Message) {
        if (m_host.isOffline() && hasCurrentStock()) {
            m_stockMsg->setDataSaving(false, m_host.workDir());
            m_stockMsg->clear();
            m_stockMsg->load(fixedField(m_current.key));
            m_msgView->update();
        } else {
            m_msgView->redrawChart();
        }
    } else if (QWidget* w = m_pages[size_t(m_activePage)]) {
        w->update();
    }
    // The lightning panel of the chart pages (offline: the stock's trade file).
    if (m_activePage == Page::Day || m_activePage == Page::Minute1 || m_activePage == Page::Minute2 || m_activePage == Page::Tick) {
        if (m_host.isOffline() && hasCurrentStock() && !m_lightning->list().dataLoaded()) {
            m_lightning->showStock(m_current, lightningTitle());
            m_lightning->loadFile(m_current);
        }
        m_lightning->pageActivated(m_activePage);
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
    // 1. the data of the active page; the basic-data page loads its address.
    if (m_activePage == Page::Basic)
        later([this] { loadWebPage(Page::Basic); });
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
    s.hasLightning = true;
    s.lightningStock = m_lightning->list().stock();
    const funcwin::RequestPlan plan = funcwin::planActivePageRequests(s);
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
    // The prices of the rows in view, even when the same rows show again.
    requestNameListPrices(true);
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
    case Receiver::MessagePanel:
        m_stockMsg->setDataSaving(m_host.saveDataOn() && !m_host.isOffline(), m_host.workDir());
        if (m_stockMsg->takeMessage(copy, fixedField(m_current.key)))
            m_msgView->update();
        break;
    case Receiver::SmallTrend:
        if (m_smallTrend->takeSmallTicks(copy))
            m_smallTrendView->update();
        break;
    case Receiver::LightningChart: m_lightning->take(copy); break;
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
    f.showVolume = s.showVolume;
    f.showEnergyPercent = s.showEnergyPercent;
    m_dayChart->applyOptions();
    // The minute charts take the same overlays; they have no volume band. Their buy/sell
    // marks show with either kind of the daily chart's marks.
    for (auto& chart : m_minuteCharts) {
        K_CHAR_FRAME_INFO& mf = chart->frame();
        mf.showCursorPrice = f.showCursorPrice;
        mf.showBSInfo = f.showBSInfo || f.showAuxBSInfo;
        mf.showHeadFundus = f.showHeadFundus;
        mf.showDecision = f.showDecision;
        // The minute charts' trend line follows the trend button: down for any trend mode.
        mf.showNavigation = s.showTrend != funcwin::WindowSettings::TrendOff;
        mf.showStorageMark = f.showStorageMark;
        mf.showEnergy = f.showEnergy;
        mf.showBarTrend = f.showBarTrend;
        mf.energyMode = f.energyMode;
        mf.barTrendMode = f.barTrendMode;
        chart->applyOptions();
    }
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

// ---- day-page buttons and the size stepper ---------------------------------------------

void TFormClient::buildDayButtons(QWidget* dayView)
{
    auto option = [this](QToolButton* b) {
        connect(b, &QToolButton::clicked, this, [this, b](bool on) { displayOptionCommand(b->objectName(), on); });
    };
    // The column at the top-right: the volume band, the energy ratio, the three combinations.
    m_dayColumn = new QWidget(dayView);
    m_dayColumn->setObjectName(QStringLiteral("DayOptionButtons"));
    auto* column = new QVBoxLayout(m_dayColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    QToolButton* vol = smallButton(m_dayColumn, "SpeedButtonShowVol", CodePage::displayText("量", "量"), true);
    QToolButton* ratio = smallButton(m_dayColumn, "SpeedButtonShowEnergyPercent", CodePage::displayText("比", "比"), true);
    option(vol);
    option(ratio);
    column->addWidget(vol);
    column->addWidget(ratio);
    auto* combine = new QButtonGroup(m_dayColumn);
    combine->setObjectName(QStringLiteral("CombineGroup"));
    const std::pair<const char*, std::pair<const char*, const char*>> combines[] = {
        {"SpeedButtonCombine_1", {"開啟力道圖", "开启力道图"}},
        {"SpeedButtonCombine_2", {"開啟力道+頭底動向圖", "开启力道+头底动向图"}},
        {"SpeedButtonCombine_3", {"開啟所有線圖", "开启所有线图"}},
    };
    int n = 1;
    for (const auto& [name, tip] : combines) {
        QToolButton* b = smallButton(m_dayColumn, name, QString::number(n++), true);
        setTip(b, CodePage::displayText(tip.first, tip.second));
        combine->addButton(b);
        option(b);
        column->addWidget(b);
    }
    m_dayColumn->adjustSize();

    // Bottom-left: the size stepper and the two sub-pane switches.
    m_stepperPanel = new QWidget(dayView);
    m_stepperPanel->setObjectName(QStringLiteral("UpDownKchartSize"));
    setTip(m_stepperPanel, CodePage::displayText("K線大小", "K线大小"));
    auto* stepper = new QHBoxLayout(m_stepperPanel);
    stepper->setContentsMargins(0, 0, 0, 0);
    stepper->setSpacing(0);
    QToolButton* less = smallButton(m_stepperPanel, "UpDownKchartSizeDown", QStringLiteral("◀"), false);
    QToolButton* more = smallButton(m_stepperPanel, "UpDownKchartSizeUp", QStringLiteral("▶"), false);
    setTip(less, CodePage::displayText("K線大小", "K线大小"));
    setTip(more, CodePage::displayText("K線大小", "K线大小"));
    connect(less, &QToolButton::clicked, this, [this] { sizeStepperMoved(m_stepperPosition - 1); });
    connect(more, &QToolButton::clicked, this, [this] { sizeStepperMoved(m_stepperPosition + 1); });
    stepper->addWidget(less);
    stepper->addWidget(more);
    m_stepperPanel->adjustSize();

    auto switchPanel = [&](QWidget*& panel, const char* panelName, const char* name, const QString& text,
                           const QString& tip) {
        panel = new QWidget(dayView);
        panel->setObjectName(QString::fromLatin1(panelName));
        auto* l = new QHBoxLayout(panel);
        l->setContentsMargins(0, 0, 0, 0);
        QToolButton* b = smallButton(panel, name, text, false);
        b->setFixedWidth(30);
        setTip(b, tip);
        l->addWidget(b);
        panel->adjustSize();
        return b;
    };
    QToolButton* energyAvg = switchPanel(m_energyAvgPanel, "PanelEnergyAvg", "SpeedButtonEnergyAvg",
                                         CodePage::displayText("庫▾", "库▾"), CodePage::displayText("庫存顯示變換", "库存显示变换"));
    QToolButton* barTrend = switchPanel(m_barTrendPanel, "PanelBarTrend", "SpeedButtonTrend",
                                        CodePage::displayText("勢▾", "势▾"), CodePage::displayText("趨勢顯示變換", "趋势显示变换"));

    // The two mode menus, the current mode marked.
    auto modeMenu = [this](const char* objectName, std::initializer_list<const char*> captions,
                           std::function<void(int)> choose) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(objectName));
        auto* group = new QActionGroup(menu);
        int k = 0;
        for (const char* caption : captions) {
            QAction* a = menu->addAction(FuncToolBar::menuCaption(caption));
            a->setCheckable(true);
            a->setData(k);
            group->addAction(a);
            const int mode = k++;
            connect(a, &QAction::triggered, this, [choose, mode] { choose(mode); });
        }
        return menu;
    };
    m_energyAvgMenu = modeMenu("MenuEnergyAverage",
                               {"庫存動向(柱狀)", "庫存動向(線)", "庫存動向(柱狀+線)", "庫存趨勢", "庫存動向+庫存趨勢"},
                               [this](int mode) { setEnergyMode(mode); });
    m_barTrendMenu = modeMenu("MenuBarTrend", {"頭底動向 Direct head or fundus ", "多空趨勢 Direct rise or fall"},
                              [this](int mode) { setBarTrendMode(mode); });
    auto popUp = [](QMenu* menu, QToolButton* under, int current) {
        for (QAction* a : menu->actions())
            a->setChecked(a->data().toInt() == current);
        menu->popup(under->mapToGlobal(QPoint(0, under->height())));
    };
    connect(energyAvg, &QToolButton::clicked, this,
            [this, popUp, energyAvg] { popUp(m_energyAvgMenu, energyAvg, m_settings.stockEnergyCount % 5); });
    connect(barTrend, &QToolButton::clicked, this,
            [this, popUp, barTrend] { popUp(m_barTrendMenu, barTrend, m_settings.stockBarTrendCount % 2); });
    syncDayButtons();
}

QToolButton* TFormClient::dayButton(const QString& name) const
{
    return m_dayView ? m_dayView->findChild<QToolButton*>(name) : nullptr;
}

void TFormClient::placeDayButtons()
{
    if (!m_dayView || !m_dayColumn)
        return;
    const QSize area = m_dayView->size();
    m_dayColumn->move(std::max(0, area.width() - m_dayColumn->width() - 2), 2);
    int x = 2;
    const int y = std::max(0, area.height() - m_stepperPanel->height() - 2);
    m_stepperPanel->move(x, y);
    x += m_stepperPanel->width() + 2;
    for (QWidget* panel : {m_energyAvgPanel, m_barTrendPanel}) {
        panel->move(x, std::max(0, area.height() - panel->height() - 2));
        if (!panel->isHidden())
            x += panel->width() + 2;
    }
}

void TFormClient::syncDayButtons()
{
    const funcwin::WindowSettings& s = m_settings;
    auto set = [this](const char* name, bool on) {
        if (QToolButton* b = dayButton(QString::fromLatin1(name))) {
            const QSignalBlocker block(b);
            b->setChecked(on);
        }
    };
    set("SpeedButtonShowVol", s.showVolume);
    set("SpeedButtonShowEnergyPercent", s.showEnergyPercent);
    setTip(dayButton(QStringLiteral("SpeedButtonShowVol")),
           s.showVolume ? CodePage::displayText("關閉成交量線", "关闭成交量线") : CodePage::displayText("打開成交量線", "打开成交量线"));
    setTip(dayButton(QStringLiteral("SpeedButtonShowEnergyPercent")),
           s.showEnergyPercent ? CodePage::displayText("關閉主力量能比", "关闭主力量能比")
                               : CodePage::displayText("打開主力量能比", "打开主力量能比"));
    // The combination that the three sub-pane options make, if any.
    const int combination = !s.showStorageMark && s.showEnergy ? (s.showBarTrend ? 2 : 1)
                            : s.showStorageMark && s.showEnergy && s.showBarTrend ? 3
                                                                                 : 0;
    if (auto* group = m_dayColumn->findChild<QButtonGroup*>(QStringLiteral("CombineGroup"))) {
        group->setExclusive(false);
        for (int i = 1; i <= 3; ++i)
            set(QStringLiteral("SpeedButtonCombine_%1").arg(i).toLatin1().constData(), combination == i);
        group->setExclusive(true);
    }
    // Each switch shows only while its sub-pane is on.
    m_energyAvgPanel->setVisible(s.showStorageMark);
    m_barTrendPanel->setVisible(s.showBarTrend);
    placeDayButtons();
}

void TFormClient::sizeStepperMoved(int position)
{
    // The page control takes the focus; one half is the key Down, the other Up; then the
    // stepper goes back to 50.
    m_tabs->setFocus();
    m_stepperPosition = position;
    const int key = position < 50 ? Qt::Key_Down : Qt::Key_Up;
    keyCommand(key, Qt::NoModifier, m_tabs);
    later([this] { m_stepperPosition = 50; });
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
        QApplication::beep();
    applyChartOptions();
    m_toolBar->setDisplayOptions(m_settings);
    syncDayButtons();
    refreshActivePage();
}

// ---- minute counts ------------------------------------------------------------------------

void TFormClient::buildMinuteBar()
{
    m_minuteBar = new QWidget(this);
    m_minuteBar->setObjectName(QStringLiteral("MinuteShortcutPanel"));
    m_minuteBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(m_minuteBar);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(2);
    auto* label = new QLabel(QStringLiteral("Minute"), m_minuteBar);
    label->setObjectName(QStringLiteral("LabelShowMinute"));
    row->addStretch(1);
    row->addWidget(label);
    auto* bar = new QToolBar(m_minuteBar);
    bar->setObjectName(QStringLiteral("ToolBarMinShortCut"));
    bar->setAccessibleName(CodePage::displayText("分線", "分线"));
    bar->setIconSize(QSize(12, 12));
    auto* group = new QActionGroup(bar);
    for (int minutes : {1, 3, 5, 7, 10, 15, 20, 30, 40, 50, 60}) {
        QAction* a = bar->addAction(QString::number(minutes));
        a->setObjectName(QStringLiteral("MinuteShortcut%1").arg(minutes));
        a->setCheckable(true);
        a->setData(minutes);
        a->setToolTip(CodePage::displayText("%1 分線", "%1 分线").arg(minutes));
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, minutes] {
            setActiveMinuteCount(minutes);
            QApplication::beep();
        });
    }
    row->addWidget(bar);
    m_minuteBar->setFixedHeight(bar->sizeHint().height());
    m_minuteBar->hide();
}

void TFormClient::placeMinuteBar()
{
    // The bar stands on the active minute page, its button of the page's count pressed.
    const bool minutePage = m_activePage == Page::Minute1 || m_activePage == Page::Minute2;
    if (!minutePage) {
        m_minuteBar->hide();
        return;
    }
    QWidget* page = m_pages[size_t(m_activePage)];
    if (auto* l = qobject_cast<QVBoxLayout*>(page->layout()); l && m_minuteBar->parentWidget() != page) {
        m_minuteBar->setParent(page);
        l->insertWidget(0, m_minuteBar);
    }
    const int count = m_activePage == Page::Minute1 ? m_settings.firstMinute : m_settings.secondMinute;
    for (QAction* a : m_minuteBar->findChild<QToolBar*>()->actions())
        a->setChecked(a->data().toInt() == count);
    m_minuteBar->show();
}

void TFormClient::setActiveMinuteCount(int minutes)
{
    if (minutes < 1 || minutes > 60)
        return;
    if (m_activePage == Page::Minute1)
        m_settings.firstMinute = minutes;
    else if (m_activePage == Page::Minute2)
        m_settings.secondMinute = minutes;
    else
        return;
    updateTabCaptions();
    switchToPage(m_activePage, true);
}

void TFormClient::popUpMinuteMenu(const QPoint& globalPos)
{
    if (!m_minuteMenu) {
        // Six ranges of ten minutes, the numbers in full-width digits.
        auto fullWidth = [](const QString& text) {
            QString out;
            for (QChar c : text)
                out += c.isDigit() ? QChar(char16_t(0xFF10 + c.digitValue())) : c == QLatin1Char(' ') ? QChar(u'　') : c;
            return out;
        };
        m_minuteMenu = new QMenu(this);
        m_minuteMenu->setObjectName(QStringLiteral("MenuMinutes"));
        for (int group = 0; group < 6; ++group) {
            const bool gb = CodePage::isGbDisplay();
            const QString range = QStringLiteral("%1%2%3")
                                      .arg(group * 10 + 1, 2)
                                      .arg(gb ? QStringLiteral("～") : QStringLiteral("∼"))
                                      .arg(group * 10 + 10, 2);
            const QString caption = fullWidth(range) + (gb ? QStringLiteral(" 分线") : QStringLiteral(" 分線"));
            QMenu* sub = m_minuteMenu->addMenu(caption);
            sub->setObjectName(QStringLiteral("MenuMinutes%1").arg(group + 1));
            for (int m = group * 10 + 1; m <= group * 10 + 10; ++m) {
                QAction* a = sub->addAction(fullWidth(QStringLiteral("%1").arg(m, 2)));
                a->setObjectName(QStringLiteral("Minute%1").arg(m));
                connect(a, &QAction::triggered, this, [this, m] { setActiveMinuteCount(m); });
            }
        }
    }
    m_minuteMenu->popup(globalPos);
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
    // 2. the ticker stops; the web pages go blank.
    m_ticker.terminate();
    for (WebPane* pane : m_webPanes)
        if (pane)
            pane->blank();
    // 4. settings and the quote window list file.
    saveSettings();
    if (m_host.saveDataOn())
        m_quote->saveWindowList(m_host.workDir());
    saveChartFiles();
    // The server stops the pushes for this tag.
    m_host.sendClearContent(m_number);
    event->accept();
}

// ---- web pages ----------------------------------------------------------------------------

namespace {

int webIndex(Page page)
{
    switch (page) {
    case Page::Announcement: return 0;
    case Page::Basic: return 1;
    case Page::Virtual: return 2;
    default: return -1;
    }
}

}  // namespace

QWidget* TFormClient::buildWebPage(Page page)
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    if (page == Page::Basic) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(2, 2, 2, 2);
        m_printButton = new QPushButton(CodePage::displayText("列印", "打印"), w);
        m_printButton->setObjectName(QStringLiteral("BitBtnPrinter"));
        m_printButton->setToolTip(QStringLiteral("基本面列印"));
        m_printButton->setAccessibleName(QStringLiteral("基本面列印"));
        m_printButton->setFocusPolicy(Qt::NoFocus);
        connect(m_printButton, &QPushButton::clicked, this, &TFormClient::printBasicPage);
        row->addStretch(1);
        row->addWidget(m_printButton);
        l->addLayout(row);
    }
    auto* pane = new WebPane(w);
    pane->setObjectName(QStringLiteral("WebPane") + QString::fromLatin1(funcwin::pageInfo(page).objectName));
    pane->setAccessibleName(funcwin::pageCaption(page, gbCaptions()));
    // The virtual-trading page shows no error page of its own.
    pane->setHideErrorPages(page == Page::Virtual);
    l->addWidget(pane, 1);
    m_webPanes[size_t(webIndex(page))] = pane;
    return w;
}

WebPane* TFormClient::webPane(Page page) const
{
    const int i = webIndex(page);
    return i < 0 ? nullptr : m_webPanes[size_t(i)];
}

QByteArray TFormClient::lastWebAddress(Page page) const
{
    const int i = webIndex(page);
    return i < 0 ? QByteArray() : m_webAddresses[size_t(i)];
}

void TFormClient::updateWebPages()
{
    funcwin::web::WebAddresses a;
    a.announcement = m_serviceAddress.isEmpty() ? m_host.webAddress(QByteArray(proto::kProductTag) + "_ANNOUNCEMENT")
                                                : m_serviceAddress;
    a.baseBasic = m_host.webAddress("BASEBASIC");
    a.newProBasic = m_host.webAddress("NEWPROBASIC");
    a.newBasic = m_host.webAddress("NEWBASIC");
    a.virtualTrade = m_host.webAddress("VIRTUALTRADE");
    const funcwin::web::PageVisibility v = funcwin::web::pageVisibility(a);
    const std::pair<Page, bool> shown[] = {{Page::Announcement, v.announcement}, {Page::Basic, v.basic},
                                           {Page::Virtual, v.virtualTrade}};
    for (const auto& [page, on] : shown) {
        m_tabs->setTabVisible(int(page), on);
        m_tabs->setTabEnabled(int(page), on);
    }
    // The page-service button and its menu.
    std::vector<FuncToolBar::PageServiceItem> items;
    for (const FunctionWindowHost::PageServiceEntry& e : m_host.pageServiceEntries())
        items.push_back({CodePage::toDisplay(e.caption), e.address});
    m_toolBar->setPageServices(items);
    const QByteArray chat = m_host.webAddress(QByteArray(proto::kProductTag) + "_CHAT_URL");
    m_toolBar->setSalesChatVisible(chat.size() > 10);
}

void TFormClient::loadWebPage(Page page)
{
    const int i = webIndex(page);
    if (i < 0 || m_closing || !m_host.isLoggedIn() || !m_tabs->isTabEnabled(int(page)) || m_activePage != page)
        return;
    const QByteArray login = m_host.loginName();
    std::optional<QByteArray> address;
    funcwin::web::WebAddresses a;
    if (page == Page::Announcement) {
        address = m_serviceAddress.isEmpty() ? m_host.webAddress(QByteArray(proto::kProductTag) + "_ANNOUNCEMENT")
                                             : m_serviceAddress;
        // The server's address ends with "ID=" when it wants the login name.
        if (m_serviceAddress.isEmpty() && address->contains("ID="))
            *address += funcwin::web::encodeValue(login);
    } else if (page == Page::Basic) {
        if (!hasCurrentStock())
            return;
        m_tabs->setFocus();
        a.baseBasic = m_host.webAddress("BASEBASIC");
        a.newProBasic = m_host.webAddress("NEWPROBASIC");
        a.newBasic = m_host.webAddress("NEWBASIC");
        funcwin::web::BasicInput in;
        in.stock = m_current;
        in.loginName = login;
        in.dayOfMonth = QDate::currentDate().day();
        in.chinaMode = CodePage::isChinaMode();
        in.scrambleIndex = int(QRandomGenerator::global()->bounded(10));
        address = funcwin::web::basicAddress(a, in, ::web::AddressProtection::fromSettings());
    } else {
        m_tabs->setFocus();
        a.virtualTrade = m_host.webAddress("VIRTUALTRADE");
        address = funcwin::web::virtualAddress(a, login, int(QRandomGenerator::global()->bounded(10)),
                                               ::web::AddressProtection::fromSettings());
    }
    if (!address || address->isEmpty())
        return;
    m_webAddresses[size_t(i)] = *address;
    m_webPanes[size_t(i)]->navigate(*address);
}

void TFormClient::openPageService(const QByteArray& address)
{
    if (address.trimmed().isEmpty())
        return;
    m_serviceAddress = address.trimmed();
    updateWebPages();
    if (m_activePage == Page::Announcement)
        loadWebPage(Page::Announcement);
    else if (directoryLoaded())
        switchToPage(Page::Announcement);
}

void TFormClient::printBasicPage()
{
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Question"),
                                CodePage::displayText("是否要列印目前基本面資料？", "是否要打印目前基本面资料？"),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("PrintQuestion"));
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            printConfirmed();
    });
    box->open();
}

void TFormClient::printConfirmed()
{
    WebPane* pane = webPane(Page::Basic);
    if (!pane || pane->url().isEmpty()) {
        showMessage(CodePage::displayText("目前沒有基本面資料可列印。", "目前没有基本面资料可打印。"));
        return;
    }
    // The default printer; without one the page goes to a PDF file in the work folder.
    auto* printer = new QPrinter(QPrinter::HighResolution);
    QString pdf;
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        QDir().mkpath(m_host.workDir());
        pdf = QDir(m_host.workDir()).filePath(QStringLiteral("basic-%1.pdf").arg(QString::fromLatin1(fixedField(m_current.code))));
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
    }
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(pane, &WebPane::printFinished, this, [this, printer, pdf, conn](bool ok) {
        disconnect(*conn);
        delete printer;
        if (!ok)
            showMessage(CodePage::displayText("基本面資料列印失敗。", "基本面资料打印失败。"));
        else if (!pdf.isEmpty())
            showMessage(CodePage::displayText("沒有印表機：基本面資料已存成 %1", "没有打印机：基本面资料已存成 %1")
                            .arg(QDir::toNativeSeparators(pdf)));
    });
    pane->print(printer);
}
