/*
 * Builds the hint lines for a day bar or a minute bar. Depending on what is shown, a hint can hold
 * status or trade text, two sensor lines for a minute bar marked 'U' or 'D', and a decision-price
 * line. All wording comes from readout::form for the mode.
 */
#include "charts/ChartHints.h"

#include "charts/ReadoutFormat.h"
#include "foundation/FixedField.h"

namespace charthint {

using readout::fmt;
using readout::form;
using readout::pattern;

namespace {

QString decisionLine(double decision, int decimals, const readout::ReadoutMode& mode)
{
    // pattern puts the decimals into the template, giving the format that fmt applies to the
    // decision price.
    return fmt(pattern(form(mode, "決策價:%%.%df", "决策价:%%.%df"), decimals), decision);
}

}  // namespace

QStringList dayBarHint(const DayBar& bar, const DayChartStock& stock, const BarShown& shown, const readout::ReadoutMode& mode)
{
    QStringList lines;
    if (shown.mark)
        lines << readout::statusTexts(bar, stock, mode);
    if (shown.onDecision && bar.decision > 0)
        lines << decisionLine(bar.decision, stock.decimals, mode);
    return lines;
}

QStringList minuteBarHint(const MinuteChartData& data, std::span<const minuterules::BarTrade> trades, int index,
                          const BarShown& shown, const readout::ReadoutMode& mode)
{
    QStringList lines;
    // An index outside the bars gives an empty hint.
    if (index < 0 || index >= data.count())
        return lines;
    const MinuteBar& b = data.bars[std::size_t(index)];
    const int dec = data.stock.decimals;
    // Trade text appears only when the trade list reaches this bar and its step was accepted;
    // empty text adds no line.
    if (shown.mark && std::size_t(index) < trades.size() && trades[std::size_t(index)].step.accepted) {
        const QString text = minuterules::tradeStatusText(fixedFieldView(b.tradeCode), minuterules::marginWording(data.stock.entry), mode);
        if (!text.isEmpty())
            lines << text;
    }
    // Each sensor mark adds a warning line and a line with the sensor level at the stock's
    // decimals.
    if (shown.sensor && b.mark == 'U') {
        lines << QString::fromUtf8(form(mode, "超漲，小心頭部", "超涨，关注小心头部"))
              << fmt(pattern(form(mode, "突破%%.%df可能回檔", "突破%%.%df可能回档"), dec), b.sensorLevel);
    } else if (shown.sensor && b.mark == 'D') {
        lines << QString::fromUtf8(form(mode, "超跌，可能底部", "超跌，关注可能底部"))
              << fmt(pattern(form(mode, "跌破%%.%df可能反彈", "跌破%%.%df可能反弹"), dec), b.sensorLevel);
    }
    // A decision of zero or less means there is none to show.
    if (shown.onDecision && b.decision > 0)
        lines << decisionLine(b.decision, dec, mode);
    return lines;
}

}  // namespace charthint
