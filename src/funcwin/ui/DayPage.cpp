/*
 * Runs the daily K chart page: the constructor builds a C_K_CHART tied to the frame's market
 * store, wraps it in a ChartView with hover hints, and lays an option column, a size stepper and
 * two sub-pane switch panels over the view. Server payloads come in through take(), routed by the
 * receivers that receivers() lists, and each handled one ends in a repaint. stockRequested() and
 * saveFiles() write the chart's bars to its file only while savingOnline() holds, and
 * dataSavingChanged() keeps the chart's saving flag in step. Button clicks go to the host
 * (displayOptionCommand, setEnergyMode, setBarTrendMode, pageControlKey), not to the chart. The
 * host's settings come back through applyDisplayOptions(), which fills the chart frame and calls
 * syncButtons() to re-mirror the buttons.
 */
#include "funcwin/ui/DayPage.h"

#include "frame/FunctionWindowHost.h"
#include "funcwin/PageRequests.h"
#include "funcwin/ui/FuncToolBar.h"

#include "charts/ChartColours.h"
#include "charts/DailyChart.h"
#include "charts/ui/ChartHint.h"
#include "charts/ui/ChartView.h"

#include "foundation/CodePage.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

using funcwin::Page;
using funcwin::Receiver;

// m_widget must exist before the ChartView that setUp receives, because the view is made on it.
// The hint, the buttons and the event filter all work on m_view, so they come after setUp.
DayPage::DayPage(PageHost& host) : ChartPage(host, Page::Day)
{
    m_widget = newChartPageWidget();
    // QSize() gives the chart no initial size. The view sets its real size later.
    m_chart = std::make_unique<C_K_CHART>(QSize(), CodePage::isChinaMode());
    m_chart->setMarketStore(&m_host.frame().store());
    setUp(new ChartView(m_chart.get(), m_widget), QStringLiteral("DayChart"));
    new ChartHint(m_view);   // the hover hints, unless the user switched them off
    buildButtons(m_view);
    // A new history starts the size stepper at 50 again.
    m_chart->setViewResetHandler([this] { m_stepperPosition = 50; });
    // Scrolling past the first bar asks the server for older ones.
    connect(m_view, &ChartView::olderHistoryWanted, this, [this](const QByteArray& text) {
        // The request goes out only when the view supplies a non-empty text and the stock
        // directory is loaded. Otherwise the scroll asks for nothing.
        if (!text.isEmpty() && directoryLoaded())
            m_host.frame().requestWithText(text, funcwin::request::OlderDaily, 0, m_host.windowNumber());
    });
    // Through this filter eventFilter sees each resize of the view and moves the overlay buttons
    // to the new corners.
    m_view->installEventFilter(this);
}

DayPage::~DayPage() = default;

std::vector<Receiver> DayPage::receivers() const
{
    // Nine receivers in all. take() handles exactly these; any other falls to its default and
    // returns without a repaint.
    return {Receiver::DayHistory,      Receiver::DayUpdate,         Receiver::DayPrepend,
            Receiver::DayReplace,      Receiver::DayPrependOlder,   Receiver::DayUpdateLast,
            Receiver::DayDecisionValues, Receiver::DayExtra1,       Receiver::DayExtra2};
}

void DayPage::take(Receiver receiver, const QByteArray& payload)
{
    C_K_CHART& chart = *m_chart;
    switch (receiver) {
    // A full history replaces the chart's data, while the update receiver carries only today's and
    // tomorrow's bars.
    case Receiver::DayHistory: chart.takeFullHistory(payload); break;
    case Receiver::DayUpdate: chart.takeTodayTomorrow(payload); break;
    case Receiver::DayPrepend:
    case Receiver::DayReplace:
    case Receiver::DayPrependOlder:
    case Receiver::DayUpdateLast:
    // Five receivers share takeKind10, which is handed only the payload. The receiver kind itself
    // is not passed on to the chart.
    case Receiver::DayDecisionValues: chart.takeKind10(payload); break;
    case Receiver::DayExtra1: chart.takeBackTestText(payload); break;
    case Receiver::DayExtra2: chart.takeIndicators(payload); break;
    // An unknown receiver returns here, before m_view->update(), so nothing is repainted.
    default: return;
    }
    m_view->update();
}

void DayPage::activated()
{
    // No old data until the fresh answer is there.
    m_chart->reset();
    m_view->update();
}

void DayPage::stockRequested()
{
    // With no current stock the chart keeps what it shows and nothing is redrawn.
    if (!m_host.hasCurrentStock())
        return;
    const STOCK_NAME& current = m_host.currentStock();
    C_K_CHART& chart = *m_chart;
    // The saving flag and work directory are set on every request, before the save below, so
    // saveFile always uses the current setting.
    const bool saving = savingOnline();
    chart.setDataSaving(saving, m_host.frame().workDir());
    // The stock is the same only when the kind matches and the whole code field matches byte for
    // byte. A match keeps the loaded bars, and the chart is only recentred and redrawn.
    const bool sameStock = chart.data().stock.entry.kind == current.kind &&
                           std::memcmp(chart.data().stock.entry.code, current.code, sizeof current.code) == 0;
    if (!sameStock) {
        // The old stock's file first, then an empty chart for the new one.
        if (saving && !chart.data().bars.empty())
            chart.saveFile();
        chart.reset();
        chart.setStock(current, CodePage::isChinaMode());
    }
    // Recentring and the redraw run both for a new stock and for a repeated request of the same
    // one.
    chart.setRecentre();
    m_view->redrawChart();
}

void DayPage::refreshChart()
{
    // The file refresh is shared with the other chart pages in ChartPage; this page only supplies
    // its chart.
    refreshFromFile(*m_chart);
}

bool DayPage::hostEvent(QObject* watched, bool onTabRow, QEvent* event)
{
    Q_UNUSED(watched);
    // The wheel over the tabs zooms the daily chart (the tab bar would otherwise turn
    // the pages).
    if (event->type() == QEvent::Wheel && onTabRow) {
        // Returning true marks the wheel event as handled, so the tab row does not turn the page
        // as well.
        m_host.forwardEvent(m_view, event);
        return true;
    }
    return false;
}

std::optional<bool> DayPage::pageKey(int key, Qt::KeyboardModifiers modifiers, bool loaded)
{
    // Only plain comma and period belong to this page. Keypad versions and every other key return
    // nullopt, which leaves them to the host.
    if ((key != Qt::Key_Comma && key != Qt::Key_Period) || (modifiers & Qt::KeypadModifier))
        return std::nullopt;
    // The daily chart zooms as by one wheel turn up / down.
    if (loaded) {
        // Comma maps to Key_Up and period to Key_Down, as if the wheel had turned up or down.
        m_chart->keyDown(key == Qt::Key_Comma ? Qt::Key_Up : Qt::Key_Down);
        m_view->update();
    }
    // true is returned even when nothing is loaded, so the key is used up without any zoom.
    return true;
}

void DayPage::animationStep(qint64 ms)
{
    // The view repaints only on ticks for which the chart reports a change.
    if (m_chart->animationTick(ms))
        m_view->update();
}

void DayPage::applyDisplayOptions()
{
    K_CHAR_FRAME_INFO& f = m_chart->frame();
    const funcwin::WindowSettings& s = m_host.pageSettings();
    // Every frame flag is copied from the host's page settings before applyOptions, so the chart
    // applies them all as one set.
    f.showCursorPrice = s.showCursorPrice;
    f.showBSInfo = s.showBSInfo;
    f.showAuxBSInfo = s.showAuxBSInfo;
    f.showHeadFundus = s.showHeadFundus;
    f.showDecision = s.showDecision;
    // showTrend selects the trend lines: TrendBoth turns on navigation and direction,
    // TrendNavigation or TrendOrientation only its own line, any other value neither.
    f.showNavigation = s.showTrend == funcwin::WindowSettings::TrendNavigation || s.showTrend == funcwin::WindowSettings::TrendBoth;
    f.showDirection = s.showTrend == funcwin::WindowSettings::TrendOrientation || s.showTrend == funcwin::WindowSettings::TrendBoth;
    f.showStorageMark = s.showStorageMark;
    f.showEnergy = s.showEnergy;
    f.showBarTrend = s.showBarTrend;
    f.energyMode = s.stockEnergyCount;
    f.barTrendMode = s.stockBarTrendCount;
    f.showVolume = s.showVolume;
    f.showEnergyPercent = s.showEnergyPercent;
    // The options take effect after all the fields are set. syncButtons then brings the page's own
    // buttons and switch panels in line with the same settings.
    m_chart->applyOptions();
    syncButtons();
}

void DayPage::applyColours()
{
    m_chart->setColours(ChartColours::current());
}

void DayPage::saveFiles()
{
    // Nothing is written unless the page is saving online. Then the saving flag is set again
    // before the write, and an empty chart is skipped.
    if (!savingOnline())
        return;
    m_chart->setDataSaving(true, m_host.frame().workDir());
    if (!m_chart->data().bars.empty())
        m_chart->saveFile();
}

bool DayPage::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the view move the buttons. Every event still goes on to ChartPage's filter.
    if (watched == m_view && event->type() == QEvent::Resize)
        placeButtons();
    return ChartPage::eventFilter(watched, event);
}

// ---- the buttons and the size stepper --------------------------------------------------

void DayPage::buildButtons(QWidget* dayView)
{
    // An option button sends its object name and new checked state to the host. The host changes
    // the settings, and the state comes back to the page through syncButtons.
    auto option = [this](QToolButton* b) {
        connect(b, &QToolButton::clicked, this, [this, b](bool on) { m_host.displayOptionCommand(b->objectName(), on); });
    };
    // The column at the top-right: the volume band, the energy ratio, the three combinations.
    m_column = new QWidget(dayView);
    m_column->setObjectName(QStringLiteral("DayOptionButtons"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    QToolButton* vol = pageSmallButton(m_column, "SpeedButtonShowVol", CodePage::displayText("量", "量"), true);
    QToolButton* ratio = pageSmallButton(m_column, "SpeedButtonShowEnergyPercent", CodePage::displayText("比", "比"), true);
    option(vol);
    option(ratio);
    column->addWidget(vol);
    column->addWidget(ratio);
    auto* combine = new QButtonGroup(m_column);
    combine->setObjectName(QStringLiteral("CombineGroup"));
    const std::pair<const char*, std::pair<const char*, const char*>> combines[] = {
        {"SpeedButtonCombine_1", {"開啟力道圖", "开启力道图"}},
        {"SpeedButtonCombine_2", {"開啟力道+頭底動向圖", "开启力道+头底动向图"}},
        {"SpeedButtonCombine_3", {"開啟所有線圖", "开启所有线图"}},
    };
    // The combination buttons are numbered 1 to 3 and named SpeedButtonCombine_1 to _3.
    // syncButtons finds them again by these names.
    int n = 1;
    for (const auto& [name, tip] : combines) {
        QToolButton* b = pageSmallButton(m_column, name, QString::number(n++), true);
        setPageTip(b, CodePage::displayText(tip.first, tip.second));
        // A QButtonGroup is exclusive by default, so pressing one combination releases the other
        // two.
        combine->addButton(b);
        option(b);
        column->addWidget(b);
    }
    m_column->adjustSize();

    // Bottom-left: the size stepper and the two sub-pane switches.
    m_stepperPanel = new QWidget(dayView);
    m_stepperPanel->setObjectName(QStringLiteral("UpDownKchartSize"));
    setPageTip(m_stepperPanel, CodePage::displayText("K線大小", "K线大小"));
    auto* stepper = new QHBoxLayout(m_stepperPanel);
    stepper->setContentsMargins(0, 0, 0, 0);
    stepper->setSpacing(0);
    QToolButton* less = pageSmallButton(m_stepperPanel, "UpDownKchartSizeDown", QStringLiteral("◀"), false);
    QToolButton* more = pageSmallButton(m_stepperPanel, "UpDownKchartSizeUp", QStringLiteral("▶"), false);
    setPageTip(less, CodePage::displayText("K線大小", "K线大小"));
    setPageTip(more, CodePage::displayText("K線大小", "K线大小"));
    // Each arrow moves the stepper one step from its current position. From 50, the left arrow
    // gives 49, which sizeStepperMoved turns into key Down; the right arrow gives 51, which
    // becomes key Up.
    connect(less, &QToolButton::clicked, this, [this] { sizeStepperMoved(m_stepperPosition - 1); });
    connect(more, &QToolButton::clicked, this, [this] { sizeStepperMoved(m_stepperPosition + 1); });
    stepper->addWidget(less);
    stepper->addWidget(more);
    m_stepperPanel->adjustSize();

    auto switchPanel = [&](QWidget*& panel, const char* panelName, const char* name, const QString& text,
                           const QString& tip) {
        // The panel is made on the view and stored through the reference. Only its single 30-pixel
        // button is returned, for the caller to connect.
        panel = new QWidget(dayView);
        panel->setObjectName(QString::fromLatin1(panelName));
        auto* l = new QHBoxLayout(panel);
        l->setContentsMargins(0, 0, 0, 0);
        QToolButton* b = pageSmallButton(panel, name, text, false);
        b->setFixedWidth(30);
        setPageTip(b, tip);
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
        // The menus are parented to the host widget rather than the view. Each action stores its
        // index as data, which popUp compares with the current mode.
        auto* menu = new QMenu(m_host.hostWidget());
        menu->setObjectName(QString::fromLatin1(objectName));
        auto* group = new QActionGroup(menu);
        int k = 0;
        for (const char* caption : captions) {
            QAction* a = menu->addAction(FuncToolBar::menuCaption(caption));
            a->setCheckable(true);
            a->setData(k);
            group->addAction(a);
            const int mode = k++;
            // mode is copied from k before the increment, so each action passes its own index to
            // choose.
            connect(a, &QAction::triggered, this, [choose, mode] { choose(mode); });
        }
        return menu;
    };
    m_energyAvgMenu = modeMenu("MenuEnergyAverage",
                               {"庫存動向(柱狀)", "庫存動向(線)", "庫存動向(柱狀+線)", "庫存趨勢", "庫存動向+庫存趨勢"},
                               [this](int mode) { m_host.setEnergyMode(mode); });
    m_barTrendMenu = modeMenu("MenuBarTrend", {"頭底動向 Direct head or fundus ", "多空趨勢 Direct rise or fall"},
                              [this](int mode) { m_host.setBarTrendMode(mode); });
    auto popUp = [](QMenu* menu, QToolButton* under, int current) {
        // Only the action whose data equals current is checked. The menu then opens just below the
        // button.
        for (QAction* a : menu->actions())
            a->setChecked(a->data().toInt() == current);
        menu->popup(under->mapToGlobal(QPoint(0, under->height())));
    };
    // The settings' counts are taken modulo the number of modes: 5 for the storage menu, 2 for the
    // trend menu. For example, a stockEnergyCount of 7 marks the action with index 2.
    connect(energyAvg, &QToolButton::clicked, this,
            [this, popUp, energyAvg] { popUp(m_energyAvgMenu, energyAvg, m_host.pageSettings().stockEnergyCount % 5); });
    connect(barTrend, &QToolButton::clicked, this,
            [this, popUp, barTrend] { popUp(m_barTrendMenu, barTrend, m_host.pageSettings().stockBarTrendCount % 2); });
    // The starting checked states and switch visibility come from the settings as they stand at
    // build time.
    syncButtons();
}

QToolButton* DayPage::button(const QString& name) const
{
    // Buttons are looked up by object name among the view's children, so each name given above
    // must be unique on the view.
    return m_view ? m_view->findChild<QToolButton*>(name) : nullptr;
}

void DayPage::placeButtons()
{
    // Resizes can arrive before buildButtons has made the column. Until then there is nothing to
    // place.
    if (!m_view || !m_column)
        return;
    const QSize area = m_view->size();
    // The column sits 2 pixels in from the top-right corner, clamped at 0 on a narrow view. For
    // example, a 300-pixel view and a 20-pixel column put it at x 278.
    m_column->move(std::max(0, area.width() - m_column->width() - 2), 2);
    int x = 2;
    // The bottom row holds the stepper and then each switch panel, all 2 pixels above the bottom
    // edge and 2 pixels apart.
    const int y = std::max(0, area.height() - m_stepperPanel->height() - 2);
    m_stepperPanel->move(x, y);
    x += m_stepperPanel->width() + 2;
    for (QWidget* panel : {m_energyAvgPanel, m_barTrendPanel}) {
        panel->move(x, std::max(0, area.height() - panel->height() - 2));
        // A hidden panel is still moved but takes no room, so the next panel moves left into its
        // place.
        if (!panel->isHidden())
            x += panel->width() + 2;
    }
}

void DayPage::syncButtons()
{
    const funcwin::WindowSettings& s = m_host.pageSettings();
    auto set = [this](const char* name, bool on) {
        if (QToolButton* b = button(QString::fromLatin1(name))) {
            // The signals are blocked so that mirroring the settings does not fire toggled on the
            // button.
            const QSignalBlocker block(b);
            b->setChecked(on);
        }
    };
    set("SpeedButtonShowVol", s.showVolume);
    set("SpeedButtonShowEnergyPercent", s.showEnergyPercent);
    setPageTip(button(QStringLiteral("SpeedButtonShowVol")),
               s.showVolume ? CodePage::displayText("關閉成交量線", "关闭成交量线") : CodePage::displayText("打開成交量線", "打开成交量线"));
    setPageTip(button(QStringLiteral("SpeedButtonShowEnergyPercent")),
               s.showEnergyPercent ? CodePage::displayText("關閉主力量能比", "关闭主力量能比")
                                   : CodePage::displayText("打開主力量能比", "打开主力量能比"));
    // The combination that the three sub-pane options make, if any.
    const int combination = !s.showStorageMark && s.showEnergy ? (s.showBarTrend ? 2 : 1)
                            : s.showStorageMark && s.showEnergy && s.showBarTrend ? 3
                                                                                 : 0;
    if (auto* group = m_column->findChild<QButtonGroup*>(QStringLiteral("CombineGroup"))) {
        // An exclusive group will not uncheck its checked button. Exclusivity is lifted while
        // checking, so that combination 0 can leave all three buttons released.
        group->setExclusive(false);
        for (int i = 1; i <= 3; ++i)
            set(QStringLiteral("SpeedButtonCombine_%1").arg(i).toLatin1().constData(), combination == i);
        group->setExclusive(true);
    }
    // Each switch shows only while its sub-pane is on.
    m_energyAvgPanel->setVisible(s.showStorageMark);
    m_barTrendPanel->setVisible(s.showBarTrend);
    // The switches' visibility may have changed above, so the bottom row is laid out again.
    placeButtons();
}

void DayPage::sizeStepperMoved(int position)
{
    // The page control takes the focus; one half is the key Down, the other Up; then the
    // stepper goes back to 50.
    m_stepperPosition = position;
    // Positions below 50 send Down, and 50 or more send Up. The host handles the key on the page
    // control.
    m_host.pageControlKey(position < 50 ? Qt::Key_Down : Qt::Key_Up);
    // The reset to 50 runs later through the host, so a click made before it runs still steps from
    // the moved position.
    m_host.runLater([this] { m_stepperPosition = 50; });
}

void DayPage::dataSavingChanged()
{
    // Only the chart's flag and work directory change here. Nothing is written.
    m_chart->setDataSaving(savingOnline(), m_host.frame().workDir());
}
