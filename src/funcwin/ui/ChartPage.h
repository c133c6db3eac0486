#pragma once

// The chart pages (daily, the two minute pages, tick): the lightning panel shows below
// their chart, Space and the page keys go to the chart, PageUp / PageDown step through
// the name list.

#include "funcwin/ui/WindowPage.h"

#include "charts/ui/ChartView.h"
#include "frame/FunctionWindowHost.h"

class ChartPage : public WindowPage {
public:
    using WindowPage::WindowPage;

    bool isChartPage() const override { return true; }
    QWidget* widget() const override { return m_widget; }
    QWidget* focusTarget() const override;
    QWidget* keyTarget() const override;
    QList<QObject*> keySources() const override;
    ChartView* view() const { return m_view; }
    // Redraws the chart (offline: reads its file), then the lightning panel: offline,
    // the stock's trade file when the panel has no data yet.
    void refresh() final;
    // The chart and the lightning panel behind a splitter.
    void windowReady() override;

protected:
    // What the chart itself does in a refresh.
    virtual void refreshChart() = 0;
    // The common refresh of a chart: in offline viewing it reads the current stock's file
    // (and writes nothing), online it redraws what it holds.
    template <typename Chart>
    void refreshFromFile(Chart& chart)
    {
        if (offlineWithStock()) {
            chart.setDataSaving(false, m_host.frame().workDir());
            chart.loadFile(m_host.currentStock());
            m_view->update();
        } else {
            m_view->redrawChart();
        }
    }
    // The page widget with `view` filling it, and the lightning panel's splitter below.
    void setUp(ChartView* view, const QString& objectName);

    QWidget* m_widget = nullptr;
    ChartView* m_view = nullptr;
};
