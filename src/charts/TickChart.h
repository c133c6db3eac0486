#pragma once

// The intraday trend of a stock: price and average-price lines over the trading day,
// the volume histogram, the reference-price line with its symmetric scale and grid, and
// the read-out of the tick under the cursor. Mode 0 is the tick page; mode 1 is the
// small trend chart of the function window, with the window's stock in the upper half
// and the server's chosen stock (its market index) in the lower half.
//
// The data (TickData) is separate from the drawing: a redraw reads the series and the
// scale worked out from them; the cursor is an XOR line and moves without a redraw.

#include "charts/ChartSurface.h"
#include "charts/TickData.h"
#include "market/DeferredWrite.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

class MarketStore;

class C_TICK_CHART : public ChartSurface {
public:
    enum Mode { TickPage = 0, UpDown = 1 };
    explicit C_TICK_CHART(Mode mode, QSize size = QSize(), bool chinaMode = true);
    ~C_TICK_CHART() override;
    C_TICK_CHART(const C_TICK_CHART&) = delete;
    C_TICK_CHART& operator=(const C_TICK_CHART&) = delete;

    Mode mode() const { return m_mode; }
    // The stock shown (mode 1: in the upper half). A new stock empties the chart.
    void setStock(const STOCK_NAME& stock);
    bool sameStock(const STOCK_NAME& stock) const;
    void setChinaMode(bool on) { m_chinaMode = on; }
    void setWindowNumber(int number) { m_windowNumber = number; }
    void setMarketStore(const MarketStore* store) { m_store = store; }
    void setServerVersion(double version) { m_serverVersion = version; }
    // Empties both halves (the stock stays).
    void clear();

    // Tick payloads; true when taken (the chart redraws itself then).
    bool takeTicks(QByteArrayView payload);        // mode 0, window kind 4
    bool takeSmallTicks(QByteArrayView payload);   // mode 1, window kind 9

    // The series: mode 0 and the upper half use series(), the lower half lower().
    const TickSeries& series() const { return m_up; }
    const TickSeries& lower() const { return m_down; }
    TickSeries& editSeries() { return m_up; }
    TickSeries& editLower() { return m_down; }

    // The percent display of the quote tables (Space toggles it): the read-out shows the
    // last price's change in percent instead of in price units. Repaints the read-out.
    void setPercentDisplay(bool on);
    bool percentDisplay() const { return m_percent; }
    // The price row of the read-out under the stock title: the last price and its change
    // from the reference price (in percent with the percent display); empty without a
    // price or a reference.
    QString readoutPriceText() const;

    // Saving: a tick file is written after the payloads that ask for it, at most once
    // every few seconds while they keep coming; a new stock, clear(), switching saving
    // off and the chart's end write what waits.
    void setDataSaving(bool on, const QString& workDir);
    void flushSaves();
    bool savePending() const { return m_upSave.pending() || m_downSave.pending(); }
    // Offline: reads the files of the stock (mode 1: its ".up" file and the ".dn" file of
    // the stock that one names) and redraws. True when the stock's file was read.
    bool loadFile(const STOCK_NAME& stock);

    // ---- drawing ----
    void resize(QSize size) override;
    bool redraw() override;
    const QImage& image() const override { return m_visible; }
    void mouseMove(int x, int y) override;
    KeyResult keyDown(int key) override;
    bool animationTick(qint64 nowMs) override;

    // Geometry of the last redraw (half 0: mode 0 or the upper half; 1: the lower half).
    QRect priceRect(int half = 0) const { return m_geom[half].price; }
    QRect volumeRect(int half = 0) const { return m_geom[half].volume; }
    const TickScale& scaleOf(int half = 0) const { return m_geom[half].scale; }
    int tickX(int half, int index) const;
    int priceY(int half, double price) const;
    int cursorTick() const { return m_cursor; }

    // Colours of the drawing.
    static constexpr unsigned kBackground = 0x140014;    // R 20, G 0, B 20
    static constexpr unsigned kAverage = 0xDC7800;       // R 220, G 120, B 0
    static constexpr unsigned kPrice = 0xFFFFFF;
    static constexpr unsigned kVolume = 0xFFFF00;
    static constexpr unsigned kReference = 0xFF0000;

private:
    struct Half {
        QRect area;     // the half (mode 0: the plot with its labels)
        QRect price;    // price plot
        QRect volume;   // volume plot
        TickScale scale;
        TickSummary summary;
        bool drawn = false;
    };
    void drawHalf(int half, const TickSeries& s);
    void drawTitle(int half, const TickSeries& s);
    void drawReadout();
    void xorCursor(int x);
    TickIntakeContext context() const;
    void save(const TickIntakeResult& r);
    // The lower stock last saved, kept apart (China mode) for a Shenzhen stock (market
    // kind 2) and for the others, so that a stock's ".up" file names its own market's
    // lower stock even before that one arrives again.
    int downKeySlot() const;
    QByteArray savedDownKey() const;
    bool writeUpper() const;
    bool writeLower();

    Mode m_mode;
    bool m_chinaMode = true;
    int m_windowNumber = 0;
    const MarketStore* m_store = nullptr;
    double m_serverVersion = kDailyProtocolVersion;
    TickSeries m_up;     // mode 0: the stock
    TickSeries m_down;
    QImage m_visible;
    QFont m_font;
    int m_textHeight = 0;
    QRect m_info;        // read-out column (mode 0)
    Half m_geom[2];
    int m_cursor = -1;
    int m_cursorLineX = -1;
    bool m_drawing = false;
    bool m_saving = false;
    QString m_workDir;
    bool m_percent = false;
    QByteArray m_savedDown[2];   // by downKeySlot()
    DeferredWrite m_upSave{[this] { return writeUpper(); }};     // mode 0: the page file
    DeferredWrite m_downSave{[this] { return writeLower(); }};
};
