/*
 * Keeps a time-ordered array of trend points with a fixed slot capacity and draws it into one of
 * two images. Feed parses a server payload and passes each point to Append, which drops the oldest
 * points when the array is full. create sets the capacity and the shown-slot count that Zoom
 * changes. firstVisible and xOf turn point indices into x positions, and Redraw uses them for the
 * hour lines and the polylines. fileBytes and loadBytes carry the array to and from a file: a
 * version double followed by every capacity slot, each slot scrambled byte by byte.
 */
#include "charts/WeightIndex.h"

#include "charts/ChartFrame.h"
#include "charts/DayDataFile.h"
#include "charts/PayloadReader.h"

#include "foundation/CodePage.h"
#include "foundation/Scramblers.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Bounds create's clamp and the slot count loadBytes accepts. Load reads at most this many 16-byte
// slots plus the 8-byte version.
constexpr int kMaxCapacity = 100000;   // far above a day of minutes

// Uses the current mode's program font family list at a fixed pixel size, so the first installed
// family in the list is used.
QFont legendFont()
{
    const ProgramFont pf = CodePage::programFont();
    QFont f;
    f.setFamilies(pf.families);
    f.setPixelSize(12);   // size 9
    return f;
}

}  // namespace

// m_china picks the data file name and makes the legend use the simplified texts whatever the
// display setting is.
C_WEIGHT_INDEX::C_WEIGHT_INDEX(bool chinaMode) : m_china(chinaMode) {}

// Clamps the capacity to 0..kMaxCapacity and empties the array. A shown count of 0 (after
// construction, or loadBytes' reset) becomes the whole capacity; otherwise the earlier zoom is
// kept but cut to fit, e.g. shown 90 and create(60) give 60.
void C_WEIGHT_INDEX::create(int capacity)
{
    m_capacity = std::clamp(capacity, 0, kMaxCapacity);
    m_points.clear();
    m_points.reserve(size_t(m_capacity));
    if (m_shown == 0)
        m_shown = m_capacity;
    m_shown = std::min(m_shown, m_capacity);
}

void C_WEIGHT_INDEX::Feed(QByteArrayView payload)
{
    // The form byte and the 16-bit count must both be present before any record is read.
    if (payload.size() < 3)
        return;
    const int form = uint8_t(payload[0]);
    const int n = qFromLittleEndian<int16_t>(payload.data() + 1);
    // A non-positive count or an unknown form drops the whole payload.
    if (n <= 0 || (form != 0 && form != 1))
        return;
    // create also empties the array, so a larger count starts afresh; e.g. capacity 240 and count
    // 300 give an empty 300-slot array that then takes the 300 points.
    if (n > m_capacity)
        create(n);
    // Form 0 record: int32 time and int16 trend (6 bytes); form 1 adds int16 dragon and phoenix
    // (10 bytes).
    const int recordSize = form == 0 ? 6 : 10;
    // A message that starts at a time the array already holds replaces the points from
    // there on (a server that sends the day so far again adds nothing twice).
    if (payload.size() >= 3 + recordSize) {
        const int32_t firstTime = qFromLittleEndian<int32_t>(payload.data() + 3);
        // Relies on the held points being in time order. E.g. held times 100, 160, 220 and a first
        // new time of 160 keep only the point at 100.
        const auto from = std::find_if(m_points.begin(), m_points.end(), [firstTime](const TrendPoint& p) { return p.time >= firstTime; });
        m_points.erase(from, m_points.end());
    }
    qsizetype at = 3;
    // Stops at the count or at the last whole record, whichever comes first; bytes after n records
    // are ignored.
    for (int i = 0; i < n && at + recordSize <= payload.size(); ++i, at += recordSize) {
        TrendPoint p;
        p.time = qFromLittleEndian<int32_t>(payload.data() + at);
        // The int16 wire values are sign-extended into the int32 fields; form 0 leaves dragon and
        // phoenix at 0.
        p.trend = qFromLittleEndian<int16_t>(payload.data() + at + 4);
        if (form == 1) {
            p.dragon = qFromLittleEndian<int16_t>(payload.data() + at + 6);
            p.phoenix = qFromLittleEndian<int16_t>(payload.data() + at + 8);
        }
        Append(p);
    }
}

void C_WEIGHT_INDEX::Append(const TrendPoint& point)
{
    // A zero-capacity array (before create, or after a failed load) takes nothing.
    if (m_capacity <= 0)
        return;
    if (int(m_points.size()) >= m_capacity) {
        // At least one point goes, or a one-point array could never take another.
        const int drop = std::max(1, m_capacity <= 40 ? m_capacity / 2 : 20);
        m_points.erase(m_points.begin(), m_points.begin() + std::min<int>(drop, int(m_points.size())));
    }
    m_points.push_back(point);
}

void C_WEIGHT_INDEX::Zoom(bool more)
{
    // E.g. capacity 240: more from 240 stays at 240, and fewer from 30 falls to 0 and is raised
    // back to 30; with capacity 20 the floor is 20.
    m_shown += more ? kZoomStep : -kZoomStep;
    m_shown = std::min(m_shown, m_capacity);
    if (m_shown < kMinShown)
        m_shown = std::min(kMinShown, m_capacity);
}

int C_WEIGHT_INDEX::firstVisible() const
{
    // The window is the last m_shown slots of the capacity, not of the held points. E.g. capacity
    // 240 and shown 120 give 120; with only 100 points held, Redraw finds first > last and returns
    // a blank image.
    return std::max(0, m_capacity - m_shown);
}

int C_WEIGHT_INDEX::xOf(int index, int plotWidth) const
{
    if (m_shown <= 0)
        return 0;
    // Scales by slots shown, so a partly filled array is drawn from the left. E.g. index 180,
    // first 120, width 600, shown 120 gives 300. The qint64 keeps index times width from
    // overflowing.
    return int(qint64(index - firstVisible()) * plotWidth / m_shown);
}

QImage C_WEIGHT_INDEX::Redraw(int which, QSize size) const
{
    // expandedTo keeps the image at least 1x1 even for an empty size.
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    img.fill(Qt::white);
    const int first = firstVisible();
    const int last = int(m_points.size()) - 1;
    if (m_points.empty() || first > last)
        return img;
    QPainter p(&img);
    const QFont font = chartframe::labelFont(8, false);
    p.setFont(font);
    const QFontMetrics fm(font);
    const int textH = std::max(1, fm.height());
    // The plot leaves kLabelWidth pixels on the right for value labels and one text line at the
    // bottom for hour labels.
    const int plotW = std::max(1, img.width() - kLabelWidth);
    const int areaH = std::max(1, img.height() - textH);

    // Range of the visible values.
    qint64 maxV = INT32_MIN, minV = INT32_MAX;
    // Image 1 takes its range over both the dragon and phoenix values, so the two lines share one
    // scale.
    for (int i = first; i <= last; ++i) {
        const TrendPoint& t = m_points[size_t(i)];
        if (which == 0) {
            maxV = std::max<qint64>(maxV, t.trend);
            minV = std::min<qint64>(minV, t.trend);
        } else {
            maxV = std::max<qint64>({maxV, t.dragon, t.phoenix});
            minV = std::min<qint64>({minV, t.dragon, t.phoenix});
        }
    }
    const qint64 span = std::llabs(maxV - minV);
    // maxV maps to y 0 and minV to areaH. Equal values give span 0, which puts everything at the
    // top and skips the grid and lines below.
    auto yOf = [&](qint64 v) { return span == 0 ? 0 : int((maxV - v) * areaH / span); };

    // Hour lines with their labels.
    QFont small = chartframe::labelFont(7, false);
    // A line goes at each point whose hour differs from the point before it; the first visible
    // point never gets one.
    for (int i = first; i <= last; ++i) {
        const int hour = m_points[size_t(i)].time / 3600;
        if (i > first && hour == m_points[size_t(i - 1)].time / 3600)
            continue;
        if (i == first)
            continue;
        const int x = xOf(i, plotW);
        p.setPen(QColor(192, 192, 192));
        p.drawLine(x, 0, x, areaH);
        // Brings the time of day into 0..86399 even for negative times.
        const int day = ((m_points[size_t(i)].time % 86400) + 86400) % 86400;
        // Minutes round down to :00 or :30, e.g. 37860 s is 10:31 and is labelled 10:30.
        const QString label = QString::asprintf(" %02d:%02d", day / 3600, (day % 3600) / 60 >= 30 ? 30 : 0);
        p.setFont(small);
        p.setPen(Qt::black);
        const int w = QFontMetrics(small).horizontalAdvance(label);
        p.drawText(QRect(x - w / 2, areaH, w, textH), Qt::AlignCenter, label);
        p.setFont(font);
    }

    // Value grid.
    if (span != 0) {
        // One grid line per text height, e.g. areaH 200 and textH 16 give 12 lines, each span/12
        // apart.
        const int lines = areaH / textH;
        const double step = double(span) / std::max(1, lines);
        for (int k = 0; k <= lines; ++k) {
            // Each value steps down from maxV by k steps plus a tenth of a step, then truncates
            // toward zero to a multiple of 10. E.g. maxV 500, step 50, k 0 gives 495 and then 490.
            // Zero is skipped here; the solid zero line below is drawn only when the range crosses
            // zero.
            qint64 value = std::llround(double(maxV) - k * step - 0.1 * step);
            value = value / 10 * 10;
            if (value == 0)
                continue;
            const int y = yOf(value);
            p.setPen(QPen(QColor(192, 192, 192), 1, Qt::DotLine));
            p.drawLine(0, y, plotW, y);
            // Positive labels are red and negative ones green.
            p.setPen(value > 0 ? Qt::red : QColor(0, 128, 0));
            p.drawText(plotW + 15, y + fm.ascent() / 2, QString::number(value));
        }
        if (minV < 0 && maxV > 0) {
            const int y = yOf(0);
            p.setPen(QPen(QColor(128, 128, 128), 1, Qt::SolidLine));
            p.drawLine(0, y, plotW, y);
            p.setPen(Qt::black);
            p.drawText(plotW + 15, y + fm.ascent() / 2, QStringLiteral("0"));
        }
        // The lines.
        auto polyline = [&](int32_t TrendPoint::*field, const QColor& colour) {
            QPolygon poly;
            for (int i = first; i <= last; ++i)
                poly << QPoint(xOf(i, plotW), yOf(m_points[size_t(i)].*field));
            p.setPen(QPen(colour, 1));
            p.drawPolyline(poly);
        };
        // The colours match the legend: dark red for the trend, red for dragon and blue for
        // phoenix.
        if (which == 0) {
            polyline(&TrendPoint::trend, QColor(128, 0, 0));
        } else {
            polyline(&TrendPoint::dragon, Qt::red);
            polyline(&TrendPoint::phoenix, Qt::blue);
        }
    }

    // Legend.
    const QFont lf = legendFont();
    p.setFont(lf);
    const QFontMetrics lm(lf);
    // China mode always uses the simplified texts; otherwise the display setting chooses.
    const bool gb = m_china || CodePage::isGbDisplay();
    if (which == 0) {
        p.setPen(QColor(128, 0, 0));
        p.drawText(2, lm.ascent() + 1, gb ? QStringLiteral("多空趋势线") : QStringLiteral("多空趨勢線"));
    } else {
        const QString names[3] = {gb ? QStringLiteral("龙  ") : QStringLiteral("龍  "),
                                  gb ? QStringLiteral("凤  ") : QStringLiteral("鳳  "),
                                  gb ? QStringLiteral("线  ") : QStringLiteral("線  ")};
        const QColor colours[3] = {Qt::red, Qt::blue, Qt::black};
        // Three text rows; only the first two get a thick colour swatch after the name.
        for (int r = 0; r < 3; ++r) {
            const int y = lm.ascent() + 1 + r * lm.height();
            p.setPen(colours[r]);
            p.drawText(2, y, names[r]);
            if (r < 2) {
                const int x = 2 + lm.horizontalAdvance(names[r]);
                p.setPen(QPen(colours[r], 3));
                p.drawLine(x, y - lm.ascent() / 2, x + 16, y - lm.ascent() / 2);
            }
        }
    }
    return img;
}

QString C_WEIGHT_INDEX::fileName() const
{
    return m_china ? QStringLiteral("CWeight.dat") : QStringLiteral("Weight.dat");
}

QByteArray C_WEIGHT_INDEX::fileBytes() const
{
    // The version is copied in host byte order; the points below are written little-endian.
    QByteArray out(sizeof(double), '\0');
    const double version = kFileVersion;
    std::memcpy(out.data(), &version, sizeof version);
    // The buffer holds every capacity slot, zero past the held points, so the file is 8 + 16 *
    // capacity bytes.
    QByteArray points(qsizetype(m_capacity) * qsizetype(sizeof(TrendPoint)), '\0');
    for (size_t i = 0; i < m_points.size(); ++i) {
        TrendPoint t = m_points[i];
        t.time = qToLittleEndian(t.time);
        t.trend = qToLittleEndian(t.trend);
        t.dragon = qToLittleEndian(t.dragon);
        t.phoenix = qToLittleEndian(t.phoenix);
        // The packed TrendPoint layout puts each slot at i * 16 with no padding.
        std::memcpy(points.data() + i * sizeof t, &t, sizeof t);
    }
    // Only the slots are scrambled, including the zero slots; the version stays plain.
    for (char& c : points)
        c = char(scramble::scrambleFileByte(uint8_t(c)));
    return out + points;
}

bool C_WEIGHT_INDEX::loadBytes(QByteArrayView bytes)
{
    const qsizetype head = sizeof(double);
    // The body must be whole 16-byte slots.
    if (bytes.size() < head || (bytes.size() - head) % qsizetype(sizeof(TrendPoint)) != 0)
        return false;
    double version = 0;
    std::memcpy(&version, bytes.data(), sizeof version);
    // The version must match kFileVersion exactly.
    if (version != kFileVersion)
        return false;
    const qsizetype n = (bytes.size() - head) / qsizetype(sizeof(TrendPoint));
    if (n > kMaxCapacity)
        return false;
    // Zeroing both makes create set the shown count to the full slot count n.
    m_capacity = 0;
    m_shown = 0;
    create(int(n));
    for (qsizetype i = 0; i < n; ++i) {
        uint8_t raw[sizeof(TrendPoint)];
        for (size_t b = 0; b < sizeof raw; ++b)
            raw[b] = scramble::unscrambleFileByte(uint8_t(bytes[head + i * qsizetype(sizeof raw) + qsizetype(b)]));
        TrendPoint t;
        t.time = qFromLittleEndian<int32_t>(raw);
        t.trend = qFromLittleEndian<int32_t>(raw + 4);
        t.dragon = qFromLittleEndian<int32_t>(raw + 8);
        t.phoenix = qFromLittleEndian<int32_t>(raw + 12);
        // Unfilled slots of the saved array are all zero.
        if (t.time == 0 && t.trend == 0 && t.dragon == 0 && t.phoenix == 0)
            continue;
        // The array has capacity n and receives at most n points, so Append never drops any here.
        Append(t);
    }
    return true;
}

bool C_WEIGHT_INDEX::Load(const QString& dir)
{
    // Fails when the file can't be read or when loadBytes rejects its size or version.
    const std::optional<QByteArray> bytes = daydata::readChartFile(QDir(dir).filePath(fileName()), 0, qint64(kMaxCapacity) * 16 + 8);
    return bytes && loadBytes(*bytes);
}

bool C_WEIGHT_INDEX::Save(const QString& dir) const
{
    // An array that was never created is not saved and reports false.
    if (m_capacity <= 0)
        return false;
    return daydata::writeChartFile(dir, QDir(dir).filePath(fileName()), fileBytes());
}
