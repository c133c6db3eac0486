#pragma once

// The market-wide long/short trend (server message type 13): a rolling array of
// trend points and the drawing of its two images, the trend line on the left and
// the dragon / phoenix lines on the right. Renders into QImage; the main frame's
// panel shows the images.

#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

#pragma pack(push, 1)
struct TrendPoint {
    int32_t time = 0;      // seconds; time of day = time mod 86400
    int32_t trend = 0;
    int32_t dragon = 0;
    int32_t phoenix = 0;
};
#pragma pack(pop)
static_assert(sizeof(TrendPoint) == 16);

class C_WEIGHT_INDEX {
public:
    static constexpr int kMinShown = 30;
    static constexpr int kZoomStep = 30;
    static constexpr double kFileVersion = 1.02;
    static constexpr int kLabelWidth = 50;

    explicit C_WEIGHT_INDEX(bool chinaMode);

    // Type 13: byte form (0 trend only, 1 with dragon and phoenix), int16 count, points.
    // A count above the capacity re-creates the array with that capacity; otherwise
    // the points are appended, replacing the held points from the first new point's
    // time on. A payload that ends early gives the points it holds.
    void Feed(QByteArrayView payload);
    // At the end; a full array first drops the oldest half (capacity up to 40) or the
    // oldest 20 points.
    void Append(const TrendPoint& point);
    // 30 points more or fewer, within 30..capacity (all points of a smaller array).
    void Zoom(bool more);

    // Draws image 0 (trend) or 1 (dragon and phoenix) at `size`.
    QImage Redraw(int which, QSize size) const;

    // The data file ("CWeight.dat" in China mode, else "Weight.dat") in `dir`.
    QString fileName() const;
    bool Load(const QString& dir);
    bool Save(const QString& dir) const;
    // File bytes: the version (double) and every slot of the array, scrambled.
    QByteArray fileBytes() const;
    bool loadBytes(QByteArrayView bytes);

    int capacity() const { return m_capacity; }
    int count() const { return int(m_points.size()); }
    int shownPoints() const { return m_shown; }
    const std::vector<TrendPoint>& points() const { return m_points; }
    // First visible index and x of a point in a plot `plotWidth` wide.
    int firstVisible() const;
    int xOf(int index, int plotWidth) const;

private:
    void create(int capacity);

    bool m_china;
    int m_capacity = 0;
    int m_shown = 0;
    std::vector<TrendPoint> m_points;
};
