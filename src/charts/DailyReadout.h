#pragma once

// Texts and colours a daily chart shows, as data: the title row, the information
// column for the cursor bar and the sub-pane read-outs. The chart paints them in
// order; nothing here draws.

#include "charts/DailyData.h"
#include "charts/DecisionMarks.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

#include <vector>

namespace readout {

// Which form of the program's texts to show: the GB form in China mode, the Big5
// form otherwise; gbDisplay decides how Big5 names from the server are shown.
struct ReadoutMode {
    bool chinaMode = true;
    bool gbDisplay = true;
    static ReadoutMode current();   // from the CodePage flags
};

struct ReadoutItem {
    QString text;
    QColor colour;
};

// Comparison colour: above red (255,0,0), below green (0,255,0), equal `equal`.
QColor compareColour(double value, double reference, const QColor& equal);
// Dark variant of the silver title row: dark red, dark green, white.
QColor compareColourDark(double value, double reference);

// Stock name bytes (mode's code page) for display.
QString decodeName(const QByteArray& bytes, const ReadoutMode& mode);

// The stock title of the information column: market label, code and name ("%s%s %s"
// in China mode; "%s %s %s", or "%s %s" without a label, otherwise).
QString stockTitle(const DayChartStock& stock, const ReadoutMode& mode);

// Title row for the latest real bar (count - 2): open, high, low, close with its change
// and, when the decision is not 0, the decision with its percent. Each item is followed
// on screen by the width of two spaces. Empty with fewer than 2 bars.
std::vector<ReadoutItem> titleRow(const DayChartData& data, const ReadoutMode& mode);
// The decision item of a title row: the decision price and how far the close lies from
// it in percent, coloured up when positive, down when negative. Nothing when the
// decision is 0.
std::optional<ReadoutItem> decisionTitleItem(double close, double decision, int decimals, const ReadoutMode& mode);

struct InfoColumnOptions {
    bool showVolume = false;
    bool showEnergyPercent = false;
    int pageCounter = 0;        // advanced every 3 s by the chart
    int first = 0;              // first visible bar (buy-and-hold rate)
    // The bar's reference trade price as the chart derived it; worked out from the bar
    // when null.
    const marks::ReferencePrice* reference = nullptr;
};

// Rows of the information column for bar `index`, top to bottom: stock title, date
// label, decision / navigation / direction rows, volume row, open, high, low, close
// row, status row(s) with the reference range, then the back-test rows (or, for the
// codes A001 / A002 in Taiwan mode on odd page counters, the options hint). Empty for an
// index outside the bars. Row colours are for the white text ground.
std::vector<ReadoutItem> infoColumn(const DayChartData& data, int index, const InfoColumnOptions& options,
                                    const ReadoutMode& mode);

// Status text of a mark (without the "狀態:" prefix); empty when the mark has none.
// U and D give two texts: the status and the projected level.
QStringList statusTexts(const DayBar& bar, const DayChartStock& stock, const ReadoutMode& mode);

// Buy-and-hold rate over the visible bars: (close of the bar before the last - open of
// bar `first`) * 100 / that open, to the nearest integer; 0 when either is not positive,
// and in Taiwan mode 0 for futures codes other than the listed ones.
int buyAndHoldRate(const DayChartData& data, int first, const ReadoutMode& mode);

// Sub-pane read-outs for bar `index` (one row per line; empty for a bad index).
QString barTrendReadout(double value, int barTrendMode, const ReadoutMode& mode);
std::vector<QString> energyReadout(const DayBar& bar, const ReadoutMode& mode);
std::vector<QString> inventoryReadout(const DayBar& bar, const ReadoutMode& mode);

}  // namespace readout
