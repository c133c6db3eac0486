#pragma once

// The hover hints of the daily and minute K charts, as texts: what the bar under the
// pointer shows, explained. The status of the mark the chart draws on the bar (the daily
// marks, the minute trade and sensor marks) and, with the pointer on the decision line,
// the decision price. Nothing here draws or decides where the pointer is.

#include "charts/DailyData.h"
#include "charts/DailyReadout.h"
#include "charts/MinuteData.h"
#include "charts/MinuteRules.h"

#include <QStringList>

#include <span>

namespace charthint {

// What a chart draws at the bar under the pointer.
struct BarShown {
    bool mark = false;          // a mark (daily) or a trade mark (minute)
    bool sensor = false;        // minute: the over-rise / over-fall triangles
    bool onDecision = false;    // the pointer lies on the decision line
};

// Hint lines of a daily bar: the status of its mark, then the decision price.
QStringList dayBarHint(const DayBar& bar, const DayChartStock& stock, const BarShown& shown, const readout::ReadoutMode& mode);

// Hint lines of minute bar `index`: the trade status of its code, the sensor status with
// its level, then the decision price. Empty for a bad index.
QStringList minuteBarHint(const MinuteChartData& data, std::span<const minuterules::BarTrade> trades, int index,
                          const BarShown& shown, const readout::ReadoutMode& mode);

}  // namespace charthint
