/*
 * Creates a tick chart bound to the market store and window number and shows it in a ChartView. It
 * follows the frame's percent-display option. take() hands every payload to the chart and repaints
 * the view only when takeTicks() reports a change. stockRequested() switches the chart's stock
 * only when it differs and redraws in either case.
 */
#include "funcwin/ui/TickPage.h"

#include "frame/FunctionWindowHost.h"

#include "charts/TickChart.h"
#include "charts/ui/ChartView.h"

#include "foundation/CodePage.h"

using funcwin::Page;
using funcwin::Receiver;

TickPage::TickPage(PageHost& host) : ChartPage(host, Page::Tick)
{
    m_widget = newChartPageWidget();
    m_chart = std::make_unique<C_TICK_CHART>(C_TICK_CHART::TickPage, QSize(), CodePage::isChinaMode());
    m_chart->setMarketStore(&m_host.frame().store());
    m_chart->setWindowNumber(m_host.windowNumber());
    auto* view = new ChartView(m_chart.get(), m_widget);
    view->setAccessibleName(funcwin::pageCaption(m_key, gbPageCaptions()));
    setUp(view, QStringLiteral("TickChart"));
    // The read-out shows the change as the quote tables do: Space in any window switches
    // between price units and percent.
    QuoteDisplayOptions& display = m_host.frame().quoteDisplay();
    m_chart->setPercentDisplay(display.percentDisplay());
    // Each toggle of the shared option reaches this chart at once and repaints its view.
    connect(&display, &QuoteDisplayOptions::percentDisplayChanged, this, [this](bool on) {
        m_chart->setPercentDisplay(on);
        m_view->update();
    });
}

TickPage::~TickPage() = default;

void TickPage::take(Receiver receiver, const QByteArray& payload)
{
    Q_UNUSED(receiver);
    if (m_chart->takeTicks(payload))
        m_view->update();
}

void TickPage::activated()
{
    // On activation, a series already loaded is cleared; an unloaded chart is left as it is.
    if (m_chart->series().loaded)
        m_chart->clear();
}

void TickPage::stockRequested()
{
    if (!m_host.hasCurrentStock())
        return;
    // Saving is set again on every request, with the online-saving flag and the work folder.
    m_chart->setDataSaving(savingOnline(), m_host.frame().workDir());
    // setStock() runs only for a different stock, but the redraw below happens in both cases.
    if (!m_chart->sameStock(m_host.currentStock()))
        m_chart->setStock(m_host.currentStock());
    m_view->redrawChart();
}

void TickPage::refreshChart()
{
    refreshFromFile(*m_chart);
}

void TickPage::dataSavingChanged()
{
    // Follows a change of the saving setting without touching the loaded stock.
    m_chart->setDataSaving(savingOnline(), m_host.frame().workDir());
}
