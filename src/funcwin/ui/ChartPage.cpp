/*
 * Shared base of the chart pages. setUp places the chart view in the page widget's layout, so the
 * subclass must give m_widget a layout first. windowReady hands the page to the host's lightning
 * panel under its key. Focus and keys all go to the view.
 */
#include "funcwin/ui/ChartPage.h"

#include "frame/FunctionWindowHost.h"
#include "funcwin/ui/ClientLightning.h"

#include "charts/ui/ChartView.h"

#include <QLayout>

QWidget* ChartPage::focusTarget() const
{
    return m_view;
}

QWidget* ChartPage::keyTarget() const
{
    return m_view;
}

QList<QObject*> ChartPage::keySources() const
{
    return {m_view};
}

void ChartPage::setUp(ChartView* view, const QString& objectName)
{
    m_view = view;
    m_view->setObjectName(objectName);
    m_widget->layout()->addWidget(m_view);
}

void ChartPage::windowReady()
{
    m_host.chartLightning().attachPage(m_key, m_widget);
}

void ChartPage::refresh()
{
    refreshChart();
    ClientLightning& lightning = m_host.chartLightning();
    // Offline, the panel loads the stock's file only when it holds no data yet.
    if (offlineWithStock() && !lightning.list().dataLoaded()) {
        lightning.showStock(m_host.currentStock(), m_host.lightningTitle());
        lightning.loadFile(m_host.currentStock());
    }
    lightning.pageActivated(m_key);
}
