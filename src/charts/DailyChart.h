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

#include "charts/ChartColours.h"
#include "charts/ChartFrame.h"
#include "charts/ChartSurface.h"
#include "charts/DailyData.h"
#include "charts/DailyDerived.h"
#include "charts/DecisionMarks.h"
#include "charts/SeriesPlot.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRandomGenerator>
#include <QSize>
#include <QString>

#include <climits>
#include <functional>
#include <span>
#include <vector>

class MarketStore;

class C_K_CHART : public ChartSurface {
public:
    explicit C_K_CHART(QSize size = QSize(), bool chinaMode = true);
    ~C_K_CHART() override;
    C_K_CHART(const C_K_CHART&) = delete;
    C_K_CHART& operator=(const C_K_CHART&) = delete;

    // ---- stock and data ----
    void setStock(const STOCK_NAME& stock, bool chinaMode);
    void setChinaMode(bool chinaMode);
    bool chinaMode() const { return m_chinaMode; }
    const DayChartData& data() const { return m_data; }
    // Changes the data in place (tools and tests); the bars are derived anew after it.
    // Does not redraw.
    void editData(const std::function<void(DayChartData&)>& edit);
    // What the chart derived from its bars and options.
    const DailyDerived& derived() const { return m_derived; }
    void setMarketStore(const MarketStore* store) { m_store = store; }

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

    // Data saving (the day data file is written after a back-test result and by saveFile).
    void setDataSaving(bool on, const QString& workDir);
    bool saveFile() const;
    // Sets the stock and reads its file; a missing or rejected file leaves no bars.
    // Redraws either way. True when bars were loaded.
    bool loadFile(const STOCK_NAME& stock);

    // ---- options, colours ----
    K_CHAR_FRAME_INFO& frame() { return m_frame; }
    const K_CHAR_FRAME_INFO& frame() const { return m_frame; }
    // Call after changing display options in frame(): derives anew what the options
    // decide (the strengthening and the marks it shows, the bar trend series). Does not
    // redraw.
    void applyOptions();
    void setColours(const ChartColours& colours) { m_colours = colours; }
    const ChartColours& colours() const { return m_colours; }

    // ---- drawing and interaction ----
    void resize(QSize size) override;
    const QImage& image() const override { return m_visible; }
    const QImage& staticLayer() const { return m_layerB; }
    const QImage& animatedLayer() const { return m_layerA; }

    // Full redraw. False when nothing could be drawn (no image area, fewer than 2 bars,
    // no room for the plot).
    bool redraw() override;
    void setRecentre() { m_recentre = true; }

    // Cursor to the bar under x (ignored unless the cursor follows the mouse).
    void mouseMove(int x, int y) override;
    // Toggles following the mouse; when it was on, refocuses the magnifier and redraws.
    void click() override;
    bool followMouse() const { return m_followMouse; }

    using KeyResult = ChartSurface::KeyResult;
    // Qt key codes; the keypad plus/minus and the main keyboard's =/+ and - keys move the
    // cursor price line.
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
    int first() const { return m_first; }
    void setFirst(int first);
    int cursorIndex() const { return m_frame.cursorIndex; }
    // Cursor onto a bar (index clamped into the visible bars); repaints the read-out.
    void setCursor(int index, bool fromMouse = false);
    const std::vector<chartframe::Slot>& barSlots() const { return m_slots; }
    const chartframe::PriceScale& scale() const { return m_scale; }
    chartframe::Magnifier magnifier() const { return m_focus; }
    // Shapes of the static marks, one per visible bar.
    std::span<const marks::MarkKind> staticMarks() const { return m_derived.staticMarks(); }
    // Seeds the generator of the animation phases and draws every bar's phase from it.
    void setRandomSeed(quint32 seed);

private:
    // Data steps: the bars changed (or the mode or the stock did), or only the options
    // or the visible range did.
    void deriveBars();
    void deriveView();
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

    bool layoutFrame(bool clearAnimated = true);
    void refocus();
    void applyIntake(const DayIntakeResult& r);
    // Drawing: reads the bars, the derived data and the layout; writes only the image it
    // is given (and the measuring pass its per-bar arrays).
    void measureBars(QImage& b, VisibleBars& v, std::vector<int>& animatedBars) const;
    void drawTrendLabels(QImage& b) const;
    void drawCandles(QImage& b) const;
    void drawStaticMarks(QImage& b) const;
    void drawExtremeLabels(QImage& b) const;
    void drawDecisionLine(QImage& b) const;
    void drawVolumeBand(QImage& b) const;
    void drawTitleRow(QImage& visible) const;
    void drawSubPanes(QImage& visible) const;
    void drawInfoColumn(QImage& visible) const;
    void drawSubPaneReadouts(QImage& visible, int index) const;
    // The animated marks at the current tick; returns the phase of the last one (0 none).
    int drawAnimated(QImage& a) const;
    void drawCursorPriceLine(QImage& a) const;
    void showInfoColumn();
    void xorCursor(int x);
    void placeCursor(int index, bool fromMouse, bool drawReadout);
    QPoint barPoint(int index) const;
    int latestRealBar() const;

    bool m_chinaMode = true;
    const MarketStore* m_store = nullptr;
    DayChartData m_data;
    DailyDerived m_derived;
    K_CHAR_FRAME_INFO m_frame;
    ChartColours m_colours;
    QImage m_visible;   // what the widget shows
    QImage m_layerB;    // static layer: the price pane of the last redraw
    QImage m_layerA;    // animated layer: B plus the moving marks and the price line
    QFont m_font;
    chartframe::TextMetrics m_metrics;

    int m_first = 0;
    int m_level = 0;
    chartframe::Magnifier m_focus;
    bool m_followMouse = true;
    bool m_recentre = false;
    bool m_drawing = false;
    bool m_laidOut = false;       // the last redraw drew the bars
    int m_cursorLineX = -1;       // x of the XOR cursor line on screen, -1 none

    // Drawing state of the last redraw.
    std::vector<chartframe::Slot> m_slots;
    chartframe::SlotPixels m_pixels;   // rounded columns of m_slots
    chartframe::PriceScale m_scale;
    std::vector<int> m_animatedBars;   // bars with s, b, U or D marks, one per pixel column
    VisibleBars m_vis;

    // Animation ticks since the phases were drawn: each steps every phase down by one.
    std::uint64_t m_ticks = 0;
    qint64 m_lastTick = -1;
    qint64 m_lastPageChange = -1;
    int m_pageCounter = 0;
    int m_pageDrawn = 0;

    bool m_saving = false;
    QString m_workDir;
    std::function<void()> m_onViewReset;
    QRandomGenerator m_random{20240612u};
};
