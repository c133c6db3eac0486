/*
 * Drives one of two minute K chart pages. m_which picks the Minute1 or Minute2 receivers and the
 * firstMinute or secondMinute setting, which is the chart's bar period. Payloads from the three
 * receivers go to the chart's history, update and strength inputs, and each is followed by a
 * repaint. stockRequested() rebuilds the chart only when the stock or the period differs, and
 * while saving online it writes the old bars first. The shortcut bar and the right-button menu,
 * which is built on first use, both call setMinutes(). That method stores the count and asks the
 * host to switch to this page again.
 */
#include "funcwin/ui/MinutePage.h"

#include "frame/FunctionWindowHost.h"

#include "charts/ChartColours.h"
#include "charts/MinuteChart.h"
#include "charts/ui/ChartHint.h"
#include "charts/ui/ChartView.h"

#include "foundation/CodePage.h"

#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstring>

using funcwin::Page;
using funcwin::Receiver;

// Any `which` other than 0 is taken as the second page, so m_which is always 0 or 1.
MinutePage::MinutePage(PageHost& host, int which)
    : ChartPage(host, which == 0 ? Page::Minute1 : Page::Minute2), m_which(which == 0 ? 0 : 1)
{
    m_widget = newChartPageWidget();
    m_chart = std::make_unique<C_K_CHART_MIN>(QSize(), CodePage::isChinaMode());
    m_chart->setMarketStore(&m_host.frame().store());
    auto* view = new ChartView(m_chart.get(), m_widget);
    view->setAccessibleName(funcwin::pageCaption(m_key, gbPageCaptions()));
    setUp(view, m_which == 0 ? QStringLiteral("MinuteChart1") : QStringLiteral("MinuteChart2"));
    new ChartHint(view);   // the hover hints, unless the user switched them off
    buildShortcutBar();
}

MinutePage::~MinutePage() = default;

int MinutePage::minutes() const
{
    return m_which == 0 ? m_host.pageSettings().firstMinute : m_host.pageSettings().secondMinute;
}

QString MinutePage::caption(bool gb) const
{
    return funcwin::pageCaption(m_key, gb, minutes());
}

std::vector<Receiver> MinutePage::receivers() const
{
    if (m_which == 0)
        return {Receiver::Minute1History, Receiver::Minute1Update, Receiver::Minute1Extra};
    return {Receiver::Minute2History, Receiver::Minute2Update, Receiver::Minute2Extra};
}

void MinutePage::take(Receiver receiver, const QByteArray& payload)
{
    C_K_CHART_MIN& chart = *m_chart;
    switch (receiver) {
    case Receiver::Minute1History:
    case Receiver::Minute2History: chart.takeHistory(payload); break;
    case Receiver::Minute1Update:
    case Receiver::Minute2Update: chart.takeUpdate(payload); break;
    case Receiver::Minute1Extra:
    case Receiver::Minute2Extra: chart.takeStrength(payload); break;
    // Receivers that belong to the other page are ignored, with no repaint.
    default: return;
    }
    m_view->update();
}

void MinutePage::activated()
{
    // Activation empties the chart before the repaint. The loop below checks only the shortcut
    // whose data equals the page's count, so a count chosen from the menu that is not on the bar,
    // such as 2, leaves every shortcut unchecked.
    m_chart->reset();
    m_view->update();
    // The shortcut bar's button of the page's count is pressed.
    for (QAction* a : m_bar->findChild<QToolBar*>()->actions())
        a->setChecked(a->data().toInt() == minutes());
}

void MinutePage::stockRequested()
{
    // Captions are renewed before the stock check, so they change even when there is no current
    // stock.
    m_host.pageCaptionsChanged();
    if (!m_host.hasCurrentStock())
        return;
    const STOCK_NAME& current = m_host.currentStock();
    C_K_CHART_MIN& chart = *m_chart;
    const bool saving = savingOnline();
    chart.setDataSaving(saving, m_host.frame().workDir());
    const int period = minutes();
    // The stock counts as the same only when the kind and every byte of the code match the chart's
    // loaded entry.
    const bool sameStock = chart.data().stock.entry.kind == current.kind &&
                           std::memcmp(chart.data().stock.entry.code, current.code, sizeof current.code) == 0;
    // A different stock or period discards the chart's data, and while saving online any bars it
    // holds are written first. For example, changing the count from 5 to 15 on the same stock
    // saves the 5-minute bars, then resets the chart with period 15.
    if (!sameStock || chart.period() != period) {
        if (saving && !chart.data().bars.empty())
            chart.saveFile();
        chart.reset();
        chart.setPeriod(period);
        chart.setStock(current, CodePage::isChinaMode());
    }
    // Recentring and the redraw happen on every request, including when the same stock and period
    // keep their data.
    chart.setRecentre();
    m_view->redrawChart();
}

void MinutePage::refreshChart()
{
    // Offline, the file of this page's period.
    if (offlineWithStock())
        m_chart->setPeriod(minutes());
    refreshFromFile(*m_chart);
}

bool MinutePage::hostEvent(QObject* watched, bool onTabRow, QEvent* event)
{
    // The right button on the page control or the minute image: the minute menu.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* m = static_cast<QMouseEvent*>(event);
    // A right-button release over the tab row or over this page's own view opens the menu and
    // consumes the event; other buttons and other widgets are passed on.
    if (m->button() == Qt::RightButton && (onTabRow || watched == m_view)) {
        popUpMenu(m->globalPosition().toPoint());
        return true;
    }
    return false;
}

void MinutePage::animationStep(qint64 ms)
{
    // The view repaints only on ticks where the chart reports a change.
    if (m_chart->animationTick(ms))
        m_view->update();
}

void MinutePage::applyDisplayOptions()
{
    // The overlays of the daily chart; no volume band. The buy/sell marks show with
    // either kind of the daily chart's marks.
    const funcwin::WindowSettings& s = m_host.pageSettings();
    K_CHAR_FRAME_INFO& mf = m_chart->frame();
    mf.showCursorPrice = s.showCursorPrice;
    // Either the main or the auxiliary buy/sell option turns the marks on.
    mf.showBSInfo = s.showBSInfo || s.showAuxBSInfo;
    mf.showHeadFundus = s.showHeadFundus;
    mf.showDecision = s.showDecision;
    // The trend line follows the trend button: down for any trend mode.
    mf.showNavigation = s.showTrend != funcwin::WindowSettings::TrendOff;
    mf.showStorageMark = s.showStorageMark;
    mf.showEnergy = s.showEnergy;
    mf.showBarTrend = s.showBarTrend;
    mf.energyMode = s.stockEnergyCount;
    mf.barTrendMode = s.stockBarTrendCount;
    // applyOptions() is called only after every flag has been copied into the frame.
    m_chart->applyOptions();
}

void MinutePage::applyColours()
{
    m_chart->setColours(ChartColours::current());
}

void MinutePage::saveFiles()
{
    // Nothing is written unless saving online. The chart is then pointed at the work directory,
    // and an empty series writes no file.
    if (!savingOnline())
        return;
    m_chart->setDataSaving(true, m_host.frame().workDir());
    if (!m_chart->data().bars.empty())
        m_chart->saveFile();
}

void MinutePage::setMinutes(int count)
{
    // Counts outside 1..60 are ignored, so neither the settings nor the captions change; 60 is
    // also the largest entry on the bar and in the menu.
    if (count < 1 || count > 60)
        return;
    if (m_which == 0)
        m_host.pageSettings().firstMinute = count;
    else
        m_host.pageSettings().secondMinute = count;
    m_host.pageCaptionsChanged();
    // The count is already in the shared window settings when the switch runs, because minutes()
    // reads it from there.
    m_host.switchToPage(m_key, true);
}

// ---- the shortcut bar and the menu -----------------------------------------------------

void MinutePage::buildShortcutBar()
{
    // The bar is parented to the page widget but left out of its layout here; windowReady()
    // inserts it.
    m_bar = new QWidget(m_widget);
    m_bar->setObjectName(QStringLiteral("MinuteShortcutPanel"));
    m_bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(2);
    auto* label = new QLabel(QStringLiteral("Minute"), m_bar);
    label->setObjectName(QStringLiteral("LabelShowMinute"));
    // The stretch pushes the label and the buttons to the right end of the row.
    row->addStretch(1);
    row->addWidget(label);
    auto* bar = new QToolBar(m_bar);
    bar->setObjectName(QStringLiteral("ToolBarMinShortCut"));
    bar->setAccessibleName(CodePage::displayText("分線", "分线"));
    bar->setIconSize(QSize(12, 12));
    auto* group = new QActionGroup(bar);
    // Each action keeps its count in data(), which activated() compares with minutes(). The action
    // group keeps at most one action checked.
    for (int count : {1, 3, 5, 7, 10, 15, 20, 30, 40, 50, 60}) {
        QAction* a = bar->addAction(QString::number(count));
        a->setObjectName(QStringLiteral("MinuteShortcut%1").arg(count));
        a->setCheckable(true);
        a->setData(count);
        a->setToolTip(CodePage::displayText("%1 分線", "%1 分线").arg(count));
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, count] {
            setMinutes(count);
            QApplication::beep();
        });
    }
    row->addWidget(bar);
}

void MinutePage::windowReady()
{
    ChartPage::windowReady();
    // The bar's height in the window's font.
    m_bar->setFixedHeight(m_bar->findChild<QToolBar*>()->sizeHint().height());
    // Index 0 puts the bar above everything already in the page widget's layout, which is cast to
    // QVBoxLayout.
    static_cast<QVBoxLayout*>(m_widget->layout())->insertWidget(0, m_bar);
}

void MinutePage::popUpMenu(const QPoint& globalPos)
{
    // The menu is built once and reused, so its captions keep the display mode that was in force
    // at the first right-click.
    if (!m_menu) {
        // Six ranges of ten minutes, the numbers in full-width digits.
        auto fullWidth = [](const QString& text) {
            QString out;
            for (QChar c : text)
                out += c.isDigit() ? QChar(char16_t(0xFF10 + c.digitValue())) : c == QLatin1Char(' ') ? QChar(u'　') : c;
            return out;
        };
        m_menu = new QMenu(m_host.hostWidget());
        m_menu->setObjectName(QStringLiteral("MenuMinutes"));
        for (int group = 0; group < 6; ++group) {
            const bool gb = CodePage::isGbDisplay();
            // Both numbers are padded to width 2, so group 0 reads " 1～10" before the conversion,
            // and its leading space becomes a full-width space.
            const QString range = QStringLiteral("%1%2%3")
                                      .arg(group * 10 + 1, 2)
                                      .arg(gb ? QStringLiteral("～") : QStringLiteral("∼"))
                                      .arg(group * 10 + 10, 2);
            const QString caption = fullWidth(range) + (gb ? QStringLiteral(" 分线") : QStringLiteral(" 分線"));
            QMenu* sub = m_menu->addMenu(caption);
            sub->setObjectName(QStringLiteral("MenuMinutes%1").arg(group + 1));
            // There are ten items per submenu, 1..10 up to 51..60, and each calls setMinutes()
            // with its own number.
            for (int m = group * 10 + 1; m <= group * 10 + 10; ++m) {
                QAction* a = sub->addAction(fullWidth(QStringLiteral("%1").arg(m, 2)));
                a->setObjectName(QStringLiteral("Minute%1").arg(m));
                connect(a, &QAction::triggered, this, [this, m] { setMinutes(m); });
            }
        }
    }
    m_menu->popup(globalPos);
}

void MinutePage::dataSavingChanged()
{
    m_chart->setDataSaving(savingOnline(), m_host.frame().workDir());
}
