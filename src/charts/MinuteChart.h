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

#include "charts/ChartColours.h"
#include "charts/ChartFrame.h"
#include "charts/ChartSurface.h"
#include "charts/MinuteData.h"
#include "charts/MinuteRules.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <algorithm>
#include <vector>

class MarketStore;

class C_K_CHART_MIN : public ChartSurface {
public:
    explicit C_K_CHART_MIN(QSize size = QSize(), bool chinaMode = true);
    ~C_K_CHART_MIN() override;
    C_K_CHART_MIN(const C_K_CHART_MIN&) = delete;
    C_K_CHART_MIN& operator=(const C_K_CHART_MIN&) = delete;

    // ---- stock, period, data ----
    void setStock(const STOCK_NAME& stock, bool chinaMode);
    // The period in minutes (1..60); a change empties the bars.
    void setPeriod(int minutes);
    int period() const { return m_data.period; }
    const MinuteChartData& data() const { return m_data; }
    // Replaces the bars (tools, tests, benchmarks); derived anew, no redraw.
    void setBars(std::vector<MinuteBar> bars);
    void setMarketStore(const MarketStore* store) { m_store = store; }
    void setServerVersion(double version) { m_serverVersion = version; }

    // Server payloads; each returns whether it was taken and redraws when it was.
    bool takeHistory(QByteArrayView payload);    // window kind 1 / 2
    bool takeUpdate(QByteArrayView payload);     // window kind 7 / 8
    bool takeStrength(QByteArrayView payload);   // messages 1030 / 1031

    void setDataSaving(bool on, const QString& workDir);
    bool saveFile() const;
    // Sets the stock and reads its file for the current period; redraws. True when bars
    // were loaded.
    bool loadFile(const STOCK_NAME& stock);

    // ---- options ----
    K_CHAR_FRAME_INFO& frame() { return m_frame; }
    const K_CHAR_FRAME_INFO& frame() const { return m_frame; }
    // Call after changing display options in frame(); does not redraw.
    void applyOptions();
    void setColours(const ChartColours& colours);
    const ChartColours& colours() const { return m_colours; }

    // ---- drawing and interaction ----
    void resize(QSize size) override;
    bool redraw() override;
    const QImage& image() const override { return m_visible; }
    const QImage& staticLayer() const { return m_layerB; }
    void mouseMove(int x, int y) override;
    void click() override;
    KeyResult keyDown(int key) override;
    bool animationTick(qint64 nowMs) override;
    void reset();
    void setRecentre() { m_recentre = true; }

    // ---- view state ----
    int first() const { return m_first; }
    // First visible bar (clamped into the bars); no redraw.
    void setFirst(int first) { m_first = std::clamp(first, 0, std::max(0, m_data.count() - 1)); }
    int cursorIndex() const { return m_frame.cursorIndex; }
    void setCursor(int index);
    const std::vector<chartframe::Slot>& barSlots() const { return m_slots; }
    const chartframe::PriceScale& scale() const { return m_scale; }
    const std::vector<minuterules::BarTrade>& trades() const { return m_trades; }
    int captionHeight() const { return m_captionHeight; }

private:
    void deriveBars();
    void applyIntake(const MinuteIntakeResult& r);
    bool layoutFrame();
    int paneUnits(int* energyUnits) const;
    void layoutSlots(int count);
    void drawBand(QImage& b) const;
    void drawCandles(QImage& b) const;
    void drawDecisionLine(QImage& b) const;
    void drawMarks(QImage& b) const;
    void drawExtremeLabels(QImage& b) const;
    void drawCaptionAndTitle(QImage& visible) const;
    void drawSubPanes(QImage& visible) const;
    void drawInfoColumn(QImage& visible) const;
    void placeCursor(int index, bool drawReadout);
    void xorCursor(int x);
    MinuteIntakeContext context() const;

    bool m_chinaMode = true;
    const MarketStore* m_store = nullptr;
    double m_serverVersion = kDailyProtocolVersion;
    MinuteChartData m_data;
    K_CHAR_FRAME_INFO m_frame;
    ChartColours m_colours;
    QImage m_visible;
    QImage m_layerB;
    QFont m_font;
    chartframe::TextMetrics m_metrics;
    int m_captionHeight = 0;

    // Derived from the bars and options.
    std::vector<minuterules::BarTrade> m_trades;
    std::vector<double> m_barTrend, m_flows[4], m_direction, m_trend;

    int m_first = 0;
    bool m_followMouse = true;
    bool m_recentre = false;
    bool m_drawing = false;
    bool m_laidOut = false;
    int m_cursorLineX = -1;
    std::vector<chartframe::Slot> m_slots;
    chartframe::SlotPixels m_pixels;
    chartframe::PriceScale m_scale;

    bool m_saving = false;
    QString m_workDir;
};
