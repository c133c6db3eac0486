#pragma once

// What the daily and the minute K chart share: the frame defaults and colours, the
// visible image and the static layer of the price pane, the bar slots and the price
// scale of the last redraw, the data saving switch and folder, the XOR cursor over the
// sub-panes with its mouse and keys, the title row and the read-out column beside the
// panes, and the helpers of their sub-pane plots.
//
// A chart supplies its bars and its drawing through the hooks below; a full redraw runs
// drawChart() under the redraw guard, and the keys move the cursor and the visible bars
// through showFrom() and refocus().

#include "charts/ChartColours.h"
#include "charts/ChartFrame.h"
#include "charts/ChartSurface.h"
#include "charts/DailyData.h"
#include "charts/DailyReadout.h"
#include "charts/SeriesPlot.h"
#include "market/DeferredWrite.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <array>
#include <span>
#include <vector>

class MarketStore;
class QPainter;

namespace kchart {

// 0xRRGGBB of a colour, as the canvas fills take it.
inline unsigned rgb(const QColor& c)
{
    return c.rgb() & 0xFFFFFFu;
}

inline int iround(double v)
{
    return chartframe::roundPixel(v);
}

// The read-out of one sub-pane beside it: `units` units high in alternating grounds, its
// rows one per unit or one per row height.
struct ReadoutPane {
    int units = 1;
    std::vector<QString> rows;
    bool rowPerUnit = true;
};

// The inventory pane in its mode (0..4): direction bars (0, 2, 4), the direction line
// over them (1, 2), the energy lines (3, 4).
struct InventoryPlot {
    int mode = 0;
    SeriesPlotArgs base;                        // height, unit, count and first of the pane
    std::span<const double> direction;
    const SeriesRange* directionRange = nullptr;
    std::vector<std::span<const double>> lines;
    std::vector<QColor> lineColours;            // one per line
    const SeriesRange* linesRange = nullptr;
    // State of the direction bars, the direction line and the lines, for plots in runs
    // of bars (see SeriesPlotArgs::carry).
    std::array<std::vector<SeriesCarry>*, 3> carries{};
};

}  // namespace kchart

class KChartBase : public ChartSurface {
public:
    ~KChartBase() override = default;
    KChartBase(const KChartBase&) = delete;
    KChartBase& operator=(const KChartBase&) = delete;

    // The stock from its directory entry, and the mode; derives anew, does not redraw.
    void setStock(const STOCK_NAME& stock, bool chinaMode);
    bool chinaMode() const { return m_chinaMode; }
    void setMarketStore(const MarketStore* store) { m_store = store; }

    // Data saving: the chart's data file is written after the payloads that ask for it
    // (at most once every few seconds while they keep coming), by saveFile and when the
    // chart goes away. Switching saving off, or to another folder, writes what waits.
    void setDataSaving(bool on, const QString& workDir);
    virtual bool saveFile() const = 0;
    // Writes a waiting save now (a new stock, a reset and the pages' exits do).
    void flushSave();
    bool savePending() const { return m_pendingSave.pending(); }

    K_CHAR_FRAME_INFO& frame() { return m_frame; }
    const K_CHAR_FRAME_INFO& frame() const { return m_frame; }
    const ChartColours& colours() const { return m_colours; }

    void resize(QSize size) override;
    const QImage& image() const override { return m_visible; }
    const QImage& staticLayer() const { return m_layerB; }
    // Full redraw. False when nothing could be drawn (no image area, fewer than 2 bars,
    // no room for the plot).
    bool redraw() override;
    void setRecentre() { m_recentre = true; }

    // Cursor to the bar under x (ignored unless the cursor follows the mouse).
    void mouseMove(int x, int y) override;
    // Toggles following the mouse.
    void click() override;
    bool followMouse() const { return m_followMouse; }
    // Qt key codes: Left and Right step the cursor (Left at the first visible bar shows
    // older bars), Up and Down show fewer or more bars, Home and End go to the first
    // visible and the latest real bar; with the cursor price line, the keypad plus/minus
    // and the main keyboard's =/+ and - keys move it.
    KeyResult keyDown(int key) override;

    int first() const { return m_first; }
    int cursorIndex() const { return m_frame.cursorIndex; }
    const std::vector<chartframe::Slot>& barSlots() const { return m_slots; }
    const chartframe::PriceScale& scale() const { return m_scale; }
    // The price text the cursor price line shows at the cursor y, written with the
    // decimals the chart's data came with (a history's decimals can differ from the
    // directory entry's); empty before a redraw laid the chart out.
    QString cursorPriceLabel() const;

protected:
    // The common frame defaults (decision, navigation, energy and bar trend panes on), the
    // current colours and an image of `size`. The chart adds its own defaults and derives.
    KChartBase(QSize size, bool chinaMode);

    // ---- what each chart supplies ----
    virtual int barCount() const = 0;
    virtual DayChartStock& chartStock() = 0;
    virtual const DayChartStock& shownStock() const = 0;
    // The data step after the stock was set (and the mode changed or not).
    virtual void stockSet(bool modeChanged) = 0;
    // The data step after the bars changed.
    virtual void deriveBars() = 0;
    // Lays out and draws everything; runs inside redraw() with the slots cleared.
    virtual bool drawChart() = 0;
    // Repaints the read-out column for the cursor (and the sub-pane read-outs).
    virtual void showReadout() = 0;
    // Makes `first` the first visible bar (a key scrolled or zoomed).
    virtual void showFrom(int first) = 0;
    // The magnifier follows the cursor (charts with one).
    virtual void refocus() {}
    // The mouse stopped following: the cursor stays where it is.
    virtual void followStopped() {}
    virtual void spaceKey() {}
    // Left at bar 0: what to ask the server for.
    virtual void olderBarsWanted(KeyResult& r) { (void)r; }
    // After a key moved the cursor (not a zoom): where the mouse pointer goes.
    virtual void cursorKeyDone(KeyResult& r) = 0;

    // ---- helpers ----
    // Hover hints: the bar under (x, y) when the point lies in the price pane over a bar
    // slot of the last redraw, else -1; whether y lies on the line of `price` (3 pixels
    // either side).
    int hintBar(int x, int y) const;
    bool onPriceLine(int y, double price) const;
    // Data file of the chart through its save and load functions; false without a folder
    // (and, saving, without a stock or bars).
    template <class Data>
    bool saveData(const Data& data, bool (*save)(const QString&, const Data&)) const
    {
        if (m_workDir.isEmpty() || !data.stock.isSet() || data.bars.empty())
            return false;
        return save(m_workDir, data);
    }
    template <class Data>
    bool readData(Data& data, bool (*load)(const QString&, Data&)) const
    {
        return !m_workDir.isEmpty() && load(m_workDir, data);
    }
    // After a payload was taken: derive, save when asked and saving (coalesced), redraw
    // when asked.
    void afterIntake(bool saveNow, bool redrawNow);
    // After the data file was read (or not): cursor back on the latest bar, derive,
    // redraw. Returns `loaded`.
    bool showLoaded(bool loaded);
    // Cursor and view back to the start, no slots; the data stays.
    void resetView();

    // Layout: the chart font and its measures for the image; false without an image.
    bool measureFont();
    // `layer` at the size of the price pane.
    void fitLayer(QImage& layer) const;
    // The cursor price line's y back into the price pane above the band when it is out.
    void keepCursorYInPane();
    // The cursor after a redraw laid out the slots: back on the bar it was on counted
    // from the end (the latest real bar after setRecentre). Returns its index.
    int settleCursor(int count);
    // The end of a redraw that drew the bars: cursor line and read-out.
    void finishRedraw(int cursor, bool fromMouse);

    // Cursor onto a bar (clamped into the visible bars); repaints the read-out when the
    // bar changed, after a redraw, or for a move not made by the mouse.
    void moveCursor(int index, bool fromMouse);
    void placeCursor(int index, bool fromMouse, bool drawReadout);
    void xorCursor(int x);

    // Drawing helpers: paint only through the painter they are given (on the visible
    // image), which they leave with their font, pen and clip.
    // The title row from y = top down to the price pane: its ground and the items.
    void paintTitleRow(QPainter& p, int top, std::span<const readout::ReadoutItem> items) const;
    // The read-out column beside the price pane: ground, separator and rows (long rows
    // wrap onto the next rows, else they are cut); clipped to the column.
    void paintInfoColumn(QPainter& p, std::span<const readout::ReadoutItem> rows, bool wrap) const;
    // The sub-pane read-outs from the top of the sub-panes; with `separator` a line in
    // the text colour at their left.
    void paintPaneReadouts(QPainter& p, std::span<const kchart::ReadoutPane> panes, bool separator) const;
    // Plot arguments of a sub-pane `height` high at unit `unit`.
    SeriesPlotArgs plotArgs(int height, int unit, int count, int first) const;
    void plotInventory(QImage& visible, const kchart::InventoryPlot& in) const;
    // The cursor price line on the price pane layer `a`: the cursor's column, the row at
    // the cursor y and the price there in a box (cursorPriceLabel()).
    void drawCursorPriceLine(QImage& a) const;

    bool m_chinaMode = true;
    const MarketStore* m_store = nullptr;
    K_CHAR_FRAME_INFO m_frame;
    ChartColours m_colours;
    QImage m_visible;   // what the widget shows
    QImage m_layerB;    // static layer: the price pane of the last redraw
    QFont m_font;
    chartframe::TextMetrics m_metrics;

    int m_first = 0;
    bool m_followMouse = true;
    bool m_recentre = false;
    bool m_drawing = false;
    bool m_laidOut = false;       // the last redraw drew the bars
    int m_cursorLineX = -1;       // x of the XOR cursor line on screen, -1 none
    bool m_priceLineKeys = false; // the plus and minus keys move the cursor price line

    // Drawing state of the last redraw.
    std::vector<chartframe::Slot> m_slots;
    chartframe::SlotPixels m_pixels;   // rounded columns of m_slots
    chartframe::PriceScale m_scale;

    bool m_saving = false;
    QString m_workDir;
    DeferredWrite m_pendingSave{[this] { return saveFile(); }};
};
