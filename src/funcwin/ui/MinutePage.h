#pragma once

// A minute K chart page: the first (F3) and the second (F4) minute page are two of
// these, each with its minute count from the window settings. The shortcut bar at the
// top and the menu of the right button set the count; the history file is written on
// a stock or count change and at close while saving online, and read in offline
// viewing.

#include "funcwin/ui/ChartPage.h"

#include <memory>

class C_K_CHART_MIN;
class QMenu;
class QPoint;

class MinutePage : public ChartPage {
public:
    // `which`: 0 the first minute page, 1 the second.
    MinutePage(PageHost& host, int which);
    ~MinutePage() override;
    void dataSavingChanged() override;

    C_K_CHART_MIN& chart() const { return *m_chart; }
    // The minute count of the page (the window settings' first or second minute).
    int minutes() const;
    // Sets the count (1..60) and runs the page change again.
    void setMinutes(int minutes);
    QWidget* shortcutBar() const { return m_bar; }
    // The menu of the right button (built on first use; nullptr before).
    QMenu* menu() const { return m_menu; }

    QString caption(bool gb) const override;
    std::vector<funcwin::Receiver> receivers() const override;
    void take(funcwin::Receiver receiver, const QByteArray& payload) override;
    void stockRequested() override;
    void activated() override;
    bool hostEvent(QObject* watched, bool onTabRow, QEvent* event) override;
    bool showsChartButtons() const override { return true; }
    // The chart's animation step (the cursor price line).
    void animationStep(qint64 ms) override;
    void applyDisplayOptions() override;
    void applyColours() override;
    void saveFiles() override;
    // The shortcut bar goes above the chart and the lightning panel's splitter.
    void windowReady() override;

protected:
    void refreshChart() override;

private:
    void buildShortcutBar();
    void popUpMenu(const QPoint& globalPos);

    const int m_which;
    std::unique_ptr<C_K_CHART_MIN> m_chart;
    QWidget* m_bar = nullptr;
    QMenu* m_menu = nullptr;
};
