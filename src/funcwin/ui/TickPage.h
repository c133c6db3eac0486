#pragma once

// The tick page (F7): the day's ticks of the current stock. Its file is written with
// every list while saving online and read in offline viewing.

#include "funcwin/ui/ChartPage.h"

#include <memory>

class C_TICK_CHART;

class TickPage : public ChartPage {
public:
    explicit TickPage(PageHost& host);
    ~TickPage() override;
    void dataSavingChanged() override;

    C_TICK_CHART& chart() const { return *m_chart; }

    std::vector<funcwin::Receiver> receivers() const override { return {funcwin::Receiver::TickChart}; }
    void take(funcwin::Receiver receiver, const QByteArray& payload) override;
    void stockRequested() override;
    void activated() override;

protected:
    void refreshChart() override;

private:
    std::unique_ptr<C_TICK_CHART> m_chart;
};
