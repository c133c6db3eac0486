#pragma once

// The picture of one futures series: the coefficient line chart with its signal
// markers, the energy bands, the axes and the time labels, drawn into an off-screen
// image in the data step; the cursor and its read-out panel are an overlay painted
// on top of the image by the window's paint event. Qt Gui only.

#include "futures/FuturesSeries.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;

namespace futures {

// Colours of energy 0..3 for a positive (or zero) and a negative value.
QColor energyColour(int energy, bool positive);

// The program font at size `size` (taken as points at 96 dpi).
QFont programFontAt(int size);

struct FuturesLayout {
    int fontSize = 0;  // S
    int left = 5;      // L
    int top = 0;       // T
    int plotWidth = 0;   // W
    int plotHeight = 0;  // H
    QRect lineChart() const { return {left, top, plotWidth, plotHeight / 2}; }
    QRect energyBands() const { return {left, top + plotHeight / 2 + 2, plotWidth, plotHeight / 2}; }
    int gridFontSize() const { return std::max(9, fontSize - 2); }
};

FuturesLayout computeLayout(QSize client);

// The scale values of the last drawing.
struct FuturesScale {
    bool valid = false;   // the line chart was scaled (enough records and room)
    qint64 maximum = 0, minimum = 0;
    double unitsPerPixel = 0;
    double step = 0;      // x step
    double energyMax = 0, energyMin = 0, energyUnits = 0;
    int gridTop = 0;
    int yOf(double v, const FuturesLayout& l) const { return int(l.top + (double(maximum) - v) / unitsPerPixel); }
    int xOf(int i, const FuturesLayout& l) const { return int(l.left + i * step); }
};

class FuturesChart {
public:
    explicit FuturesChart(int series, bool chinaMode = true, bool gbDisplay = true);

    int series() const { return m_series; }
    bool contract() const { return m_series > 0; }
    void setRecords(std::vector<SynthesisRecord> records) { m_records = std::move(records); }
    const std::vector<SynthesisRecord>& records() const { return m_records; }
    const std::vector<SynthesisRecord>& drawnRecords() const { return m_drawn; }
    void setDisplayName(const QString& name) { m_displayName = name; }
    const QString& displayName() const { return m_displayName; }

    // The data step: draws the picture for a client area of `client`. With fewer than
    // two records nothing is drawn and the previous picture stays; false then.
    bool render(QSize client);
    const QImage& image() const { return m_image; }
    const FuturesLayout& layout() const { return m_layout; }
    const FuturesScale& scale() const { return m_scale; }
    // The title as drawn, for the caption.
    QString title() const;

    // ---- cursor ----
    int cursor() const { return m_cursor; }
    bool frozen() const { return m_frozen; }
    void toggleFrozen() { m_frozen = !m_frozen; }
    // Arrow keys: moves by delta, freezes, clamps. False when there is nothing drawn.
    bool stepCursor(int delta);
    // Mouse move: when not frozen and inside the plot, the record under x. True when
    // the index changed.
    bool followMouse(QPoint pos);
    // The overlay: cursor line and read-out panel for the cursor's record.
    void paintOverlay(QPainter& p) const;

private:
    void drawLines(QPainter& p);
    void drawMarkers(QPainter& p);
    void drawEnergy(QPainter& p);
    void drawAxes(QPainter& p);
    void drawTimes(QPainter& p);

    int m_series;
    bool m_china;
    bool m_gbDisplay;
    std::vector<SynthesisRecord> m_records;
    QString m_displayName;
    QImage m_image;
    FuturesLayout m_layout;
    FuturesScale m_scale;
    std::vector<SynthesisRecord> m_drawn;  // records of the drawn picture
    int m_cursor = -1;
    bool m_frozen = false;
};

}  // namespace futures
