#pragma once

// The daily K chart page (F5): the chart with its option buttons at the top-right, the
// size stepper and the two sub-pane switches at the bottom-left; older bars are asked
// for when the chart scrolls past its first bar. Its history file is written on a
// stock change and at close while saving online, and read in offline viewing.

#include "funcwin/ui/ChartPage.h"

#include <memory>

class C_K_CHART;
class QMenu;
class QToolButton;

class DayPage : public ChartPage {
public:
    explicit DayPage(PageHost& host);
    ~DayPage() override;
    void dataSavingChanged() override;

    C_K_CHART& chart() const { return *m_chart; }
    // A button of the page by name (the option column, the stepper, the switches).
    QToolButton* button(const QString& name) const;

    std::vector<funcwin::Receiver> receivers() const override;
    void take(funcwin::Receiver receiver, const QByteArray& payload) override;
    void stockRequested() override;
    void activated() override;
    bool hostEvent(QObject* watched, bool onTabRow, QEvent* event) override;
    std::optional<bool> pageKey(int key, Qt::KeyboardModifiers modifiers, bool directoryLoaded) override;
    void animationStep(qint64 ms) override;
    bool showsChartButtons() const override { return true; }
    void applyDisplayOptions() override;
    void applyColours() override;
    void saveFiles() override;

protected:
    void refreshChart() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildButtons(QWidget* dayView);
    void placeButtons();
    void syncButtons();
    void sizeStepperMoved(int position);

    std::unique_ptr<C_K_CHART> m_chart;
    QWidget* m_column = nullptr;
    QWidget* m_stepperPanel = nullptr;
    QWidget* m_energyAvgPanel = nullptr;
    QWidget* m_barTrendPanel = nullptr;
    int m_stepperPosition = 100;
    QMenu* m_energyAvgMenu = nullptr;
    QMenu* m_barTrendMenu = nullptr;
};
