#pragma once

// The minute candlestick chart of one stock for a period of N minutes: candles, the
// navigation band, the decision line, the trade marks with stop-loss and take-profit
// marks, the sensor marks, the indicator sub-panes (bar trend, the groups' flows,
// inventory), the caption panel, the title row and the information column.
//
// Data steps and drawing are apart: the trade replay, sensor marks, band colours and
// sub-pane series are derived when bars arrive or an option changes; a redraw only reads
// them. The price pane is painted into the static layer B and copied into the visible
// image; the cursor is an XOR line over the sub-panes and moves without a redraw.
//
// The frame, the cursor with its mouse and keys, the title row and the read-out column
// come from KChartBase, shared with the daily chart.
//
// An update that changes only the last bars repaints only them while the scale holds:
// the price pane and the sub-panes of the bars before them are kept from the full
// redraw, which paints those first, then the last bars and the labels.

#include "charts/KChart.h"
#include "charts/MinuteData.h"
#include "charts/MinuteRules.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <vector>

class C_K_CHART_MIN : public KChartBase {
public:
    explicit C_K_CHART_MIN(QSize size = QSize(), bool chinaMode = true);
    ~C_K_CHART_MIN() override;

    // ---- stock, period, data ----
    // The period in minutes (1..60); a change empties the bars.
    void setPeriod(int minutes);
    int period() const { return m_data.period; }
    const MinuteChartData& data() const { return m_data; }
    // Replaces the bars (tools, tests, benchmarks); derived anew, no redraw.
    void setBars(std::vector<MinuteBar> bars);
    void setServerVersion(double version) { m_serverVersion = version; }

    // Server payloads; each returns whether it was taken and redraws when it was.
    bool takeHistory(QByteArrayView payload);    // window kind 1 / 2
    bool takeUpdate(QByteArrayView payload);     // window kind 7 / 8
    bool takeStrength(QByteArrayView payload);   // messages 1030 / 1031

    bool saveFile() const override;
    // Sets the stock and reads its file for the current period; redraws. True when bars
    // were loaded.
    bool loadFile(const STOCK_NAME& stock);

    // ---- options ----
    // Call after changing display options in frame(); does not redraw.
    void applyOptions();
    void setColours(const ChartColours& colours);

    // ---- drawing and interaction ----
    // One animation tick at time nowMs (any monotonic clock): with the cursor price line
    // on, the price pane of the last redraw with the line over it (layer A) goes into the
    // visible image. Nothing while a redraw runs, before one laid the chart out, or before
    // 33 ms have passed since the last tick. True when it drew.
    bool animationTick(qint64 nowMs) override;
    const QImage& animatedLayer() const { return m_layerA; }
    // Hover hint: the trade status and the sensor status of the marks drawn on the bar
    // under (x, y) in the price pane and, on the decision line, the decision price.
    QString hintAt(int x, int y) const override;
    void reset();

    // ---- view state ----
    // First visible bar (clamped into the bars); no redraw.
    void setFirst(int first) { m_first = std::clamp(first, 0, std::max(0, m_data.count() - 1)); }
    void setCursor(int index) { moveCursor(index, true); }
    const std::vector<minuterules::BarTrade>& trades() const { return m_trades; }
    // How the last payload was shown: 1 only its last bars repainted, 2 a full redraw, 0 none.
    int lastPaint() const { return m_lastPaint; }
    int captionHeight() const { return m_captionHeight; }

private:
    void deriveBars() override;
    // The data step for bars from `from` on, the bars before unchanged since the last one.
    void deriveFrom(std::size_t from);
    int barCount() const override { return m_data.count(); }
    DayChartStock& chartStock() override { return m_data.stock; }
    const DayChartStock& shownStock() const override { return m_data.stock; }
    void stockSet(bool) override { deriveBars(); }
    bool drawChart() override;
    void showReadout() override { drawInfoColumn(m_visible); }
    void showFrom(int first) override { m_first = first; }
    void cursorKeyDone(KeyResult& r) override;

    void applyIntake(const MinuteIntakeResult& r);
    bool take(const MinuteIntakeResult& r);
    bool layoutFrame();
    void layoutSlots(int count);
    // The price pane, on the static layer.
    // The passes take visible slots [from, to); the decision line goes on from `line`.
    struct LinePoint {
        bool have = false;
        int x = 0, y = 0;
    };
    void drawBars(QImage& b, int from, int to, LinePoint& line) const;
    void drawBand(QImage& b, int from, int to) const;
    void drawCandles(QImage& b, int from, int to) const;
    void drawDecisionLine(QImage& b, int from, int to, LinePoint& line) const;
    void drawMarks(QImage& b, int from, int to) const;
    void drawExtremeLabels(QImage& b) const;
    chartframe::PriceRange priceRange() const;
    // False when the range gives no scale.
    bool makeScale(const chartframe::PriceRange& range, chartframe::PriceScale& scale) const;
    bool repaintTail();
    bool paintChange(int kind) override;
    QByteArray paintOptions() const;
    std::vector<SeriesRange> subPaneRanges() const;
    void copyLayerToVisible();
    // The rest of the visible image: the caption and title row, the sub-panes (paneUnits:
    // how many units they take) and the read-out column.
    int paneUnits(int* energyUnits) const;
    void drawCaptionAndTitle(QImage& visible) const;
    void drawSubPanes(QImage& visible, int from, int to, std::vector<std::vector<SeriesCarry>>* carries) const;
    void drawInfoColumn(QImage& visible) const;
    MinuteIntakeContext context() const;

    double m_serverVersion = kDailyProtocolVersion;
    MinuteChartData m_data;
    QImage m_layerA;          // animated layer: B with the cursor price line
    qint64 m_lastTick = -1;
    int m_captionHeight = 0;

    // Derived from the bars and options.
    std::vector<minuterules::BarTrade> m_trades;
    std::vector<double> m_barTrend, m_flows[4], m_direction, m_trend;

    // The picture of the bars before the last ones, from the last full redraw.
    static constexpr int kTailBars = 3;   // an update writes at most the last three bars
    struct LivePicture {
        bool valid = false;
        int split = 0;                // first visible slot of the last bars
        QImage head;                  // static layer with the bars before them
        LinePoint line;               // the decision line there
        QImage panes;                 // the sub-pane rows with the bars before them
        std::vector<std::vector<SeriesCarry>> paneCarries;
        std::vector<SeriesRange> paneRanges;
        int count = 0, first = 0;
        QSize size;
        chartframe::PriceScale scale;
        QByteArray options;
    };
    LivePicture m_live;
    int m_lastPaint = 0;
};
