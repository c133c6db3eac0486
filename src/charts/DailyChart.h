#pragma once

// The daily candlestick chart of one stock: the bars with the server's decision values,
// the trend bands, buy/sell and sensor marks, the volume band, the indicator sub-panes,
// the title row and the information column for the bar under the cursor.
//
// Data steps and drawing are apart. Whatever the bars and the options decide (marks,
// strengthening, animation phases, reference prices, sub-pane series, the ranges of
// the visible bars) is derived when bars arrive, an option changes or the visible bars
// move (DailyDerived); a redraw and an animation tick only read it.
//
// It draws into its own visible image. A full redraw paints the price pane into the
// static layer B and everything else straight into the visible image; the animation
// tick copies B onto layer A, paints the bouncing marks and the cursor price line there
// and copies A into the price pane of the visible image. Cursor moves only flip the XOR
// cursor line and repaint the information column.
//
// The frame, the cursor with its mouse and keys, the title row and the read-out column
// come from KChartBase, shared with the minute chart.

#include "charts/DailyData.h"
#include "charts/DailyDerived.h"
#include "charts/DecisionMarks.h"
#include "charts/KChart.h"

#include <QByteArrayView>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <climits>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class C_K_CHART : public KChartBase {
public:
    explicit C_K_CHART(QSize size = QSize(), bool chinaMode = true);
    ~C_K_CHART() override;

    // ---- stock and data ----
    void setChinaMode(bool chinaMode);
    const DayChartData& data() const { return m_data; }
    // Changes the data in place (tools and tests); the bars are derived anew after it.
    // Does not redraw.
    void editData(const std::function<void(DayChartData&)>& edit);
    // What the chart derived from its bars and options.
    const DailyDerived& derived() const { return m_derived; }

    // Server payloads (the function window routes them here). Each returns whether the
    // payload was taken; the chart redraws itself when the data asks for it.
    bool takeFullHistory(QByteArrayView payload);    // kind 0
    bool takeKind10(QByteArrayView payload);         // kind 10, first byte kept
    bool takeTodayTomorrow(QByteArrayView payload);  // kind 6
    bool takeBackTestText(QByteArrayView payload);   // message 1028
    bool takeIndicators(QByteArrayView payload);     // message 1029

    // Called when a history replaced all bars (the function window resets its size
    // control to 50 then).
    void setViewResetHandler(std::function<void()> handler) { m_onViewReset = std::move(handler); }

    // The day data file (written after a back-test result and by saveFile).
    bool saveFile() const override;
    // Sets the stock and reads its file; a missing or rejected file leaves no bars.
    // Redraws either way. True when bars were loaded.
    bool loadFile(const STOCK_NAME& stock);

    // ---- options, colours ----
    // Call after changing display options in frame(): derives anew what the options
    // decide (the strengthening and the marks it shows, the bar trend series). Does not
    // redraw.
    void applyOptions();
    void setColours(const ChartColours& colours)
    {
        m_colours = colours;
        m_live.valid = false;
    }

    // ---- drawing and interaction ----
    const QImage& animatedLayer() const { return m_layerA; }

    // Clicking stops or starts following the mouse; when it stops, the magnifier
    // refocuses on the cursor and the chart redraws. The keys (see KChartBase) also move
    // the cursor price line.
    using KeyResult = ChartSurface::KeyResult;
    KeyResult keyDown(int key) override;
    // Magnifier level one step up (+1) or down (-1), clamped to 0..10, then redraw.
    void sizeStep(int direction) override;
    int magnifierLevel() const { return m_level; }
    void setMagnifierLevel(int level);

    // One animation tick at time nowMs (any monotonic clock). Does nothing while a
    // redraw runs or before 33 ms have passed since the last tick. True when it drew.
    bool animationTick(qint64 nowMs) override;
    int pageCounter() const { return m_pageCounter; }
    void restartPageTimer();

    // Empties the bars and lays out the empty chart.
    void reset();

    // ---- view state ----
    void setFirst(int first);
    // Cursor onto a bar (index clamped into the visible bars); repaints the read-out.
    void setCursor(int index, bool fromMouse = false) { moveCursor(index, fromMouse); }
    chartframe::Magnifier magnifier() const { return m_focus; }
    // Shapes of the static marks, one per visible bar.
    std::span<const marks::MarkKind> staticMarks() const { return m_derived.staticMarks(); }
    // Seeds the animation phases (each bar's phase is a hash of the seed and its date).
    void setRandomSeed(quint32 seed);
    // How the last payload was shown: 1 a tail repaint, 2 a full redraw, 0 none; and
    // its data step: 1 the tail, 2 a new day's shift, 0 everything.
    int lastPaint() const { return m_lastPaint; }
    int lastDerive() const { return m_lastDerive; }

    // Hover hint: the status of the mark drawn on the bar under (x, y) in the price pane
    // and, on the decision line, the decision price.
    QString hintAt(int x, int y) const override;

private:
    // Data steps: the bars changed (or the mode or the stock did), or only the options
    // or the visible range did.
    void deriveBars() override;
    void deriveView();
    // Only bars from `from` on changed: false when that cannot be derived as a tail.
    bool deriveTail(int from);
    DailyDeriveInputs deriveInputs() const;
    void moveFirst(int first);

    // Per visible bar (element k is bar first + k), worked out in the one measuring pass
    // over the visible bars and read by the drawing passes; kept between redraws for the
    // storage. A pure cache of the drawing.
    struct VisibleBars {
        std::vector<int> high, low, open, close;   // y, layer coordinates
        std::vector<unsigned> colour;               // candle and volume colour
        std::vector<int> decision;                  // y of the decision price, or kNoPoint
        std::vector<int> volume;                    // volume column height, or kNoPoint
        std::vector<int> energy;                    // y of the main-force energy ratio
    };
    static constexpr int kNoPoint = INT_MIN;

    int barCount() const override { return m_data.count(); }
    DayChartStock& chartStock() override { return m_data.stock; }
    const DayChartStock& shownStock() const override { return m_data.stock; }
    void stockSet(bool modeChanged) override;
    bool drawChart() override;
    void showReadout() override;
    void showFrom(int first) override { moveFirst(first); }
    void refocus() override;
    void followStopped() override;
    void spaceKey() override;
    void olderBarsWanted(KeyResult& r) override;
    void cursorKeyDone(KeyResult& r) override;

    // State of the passes over the visible bars, carried from the bars before the tail
    // into the tail.
    struct PassCarry {
        int lastSell = INT_MIN, lastBuy = INT_MIN;   // columns of the last animated marks
        int lastMarkX[2] = {INT_MIN, INT_MIN};       // columns of the last static marks (buy, sell)
    };
    // What the price pane of the bars before the tail was drawn with, and that pane.
    struct LivePicture {
        bool valid = false;
        int split = 0;                // first bar of the tail
        QImage head;                  // static layer with the bars before the tail
        PassCarry carry;              // the passes' state at the tail
        std::size_t animatedHead = 0; // animated bars before the tail
        int count = 0, first = 0, level = 0;
        chartframe::Magnifier focus;
        QSize size;
        chartframe::PriceScale scale;
        double maxVolume = 0, navigationGap = 0, directionGap = 0;
        QByteArray options;           // the frame's display options
        QImage panes;                 // the sub-pane rows with the bars before the tail
        std::vector<SeriesRange> paneRanges;                 // what they were scaled to
        std::vector<std::vector<SeriesCarry>> paneCarries;   // the plots' state at the tail
    };
    QByteArray paintOptions() const;
    // Repaints after a tail change when the picture of the bars before the tail still
    // holds; false (nothing done) when a full redraw is needed.
    bool repaintTail();
    bool paintChange(int kind) override;
    // The price pane passes over visible slots [from, to), then the labels over all.
    void paintBars(QImage& b, int from, int to, PassCarry& carry);
    void drawLabels(QImage& b) const;

    bool layoutFrame(bool clearAnimated = true);
    void applyIntake(const DayIntakeResult& r);
    bool take(const DayIntakeResult& r);
    // Drawing: reads the bars, the derived data and the layout; writes only the image it
    // is given (and the measuring pass its per-bar arrays).
    // The passes take visible slots [from, to).
    void measureBars(QImage& b, VisibleBars& v, std::vector<int>& animatedBars, int from, int to,
                     PassCarry& carry) const;
    void drawTrendLabels(QImage& b) const;
    void drawCandles(QImage& b, int from, int to) const;
    void drawStaticMarks(QImage& b, int from, int to, PassCarry& carry) const;
    void drawExtremeLabels(QImage& b) const;
    void drawDecisionLine(QImage& b, int from, int to) const;
    void drawVolumeBand(QImage& b, int from, int to) const;
    void drawVolumeScale(QImage& b) const;
    void drawTitleRow(QImage& visible) const;
    // The sub-pane plots over visible slots [from, to); with `carries` (one per plot)
    // each plot goes on from and leaves there its state.
    void drawSubPanes(QImage& visible, int from, int to, std::vector<std::vector<SeriesCarry>>* carries) const;
    std::vector<SeriesRange> subPaneRanges() const;
    std::size_t inventoryPlotCount(int inventoryMode) const;
    void drawInfoColumn(QImage& visible) const;
    void drawSubPaneReadouts(QImage& visible, int index) const;
    // The animated marks at the current tick; returns the phase of the last one (0 none).
    int drawAnimated(QImage& a) const;
    QPoint barPoint(int index) const;
    void showInfoColumn();

    DayChartData m_data;
    DailyDerived m_derived;
    QImage m_layerA;    // animated layer: B plus the moving marks and the price line

    int m_level = 0;
    chartframe::Magnifier m_focus;
    chartframe::Magnifier m_focusBeforeKey;   // the magnifier when the last key came

    // Drawing state of the last redraw.
    std::vector<int> m_animatedBars;   // bars with s, b, U or D marks, one per pixel column
    VisibleBars m_vis;

    // Animation ticks since the phases were drawn: each steps every phase down by one.
    std::uint64_t m_ticks = 0;
    qint64 m_lastTick = -1;
    qint64 m_lastPageChange = -1;
    int m_pageCounter = 0;
    int m_pageDrawn = 0;

    LivePicture m_live;
    int m_lastPaint = 0;
    int m_lastDerive = 0;

    std::function<void()> m_onViewReset;
    std::uint32_t m_phaseSeed = 20240612u;
};
