/*
 * Draws the daily K chart: server payloads go through the intake functions into m_data, a data
 * step (the m_derived derive calls) computes what the drawing reads, and a paint turns that into
 * pixels. The static layer m_layerB gets the trend bands, candles, marks, decision line, volume
 * band and labels; each animation tick copies it onto m_layerA, adds the animated marks and the
 * cursor price line, and copies the result into m_visible at the price pane's origin. The
 * sub-panes and the title row are drawn straight onto m_visible. drawChart keeps a LivePicture of
 * the bars before the tail, so repaintTail can restore it and paint only the tail while every
 * scale and option holds; otherwise the chart is drawn anew.
 */
#include "charts/DailyChart.h"

#include "charts/ChartHints.h"
#include "charts/DailyReadout.h"
#include "charts/DayDataFile.h"
#include "charts/SeriesPlot.h"
#include "foundation/CodePage.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

using chartframe::fillColumn;
using chartframe::fillRect;
using kchart::iround;
using kchart::rgb;

namespace {

// Shortest gap between two animation ticks that draw; a tick sooner than this after the last one
// returns false and changes nothing.
constexpr qint64 kTickMinMs = 33;
// Each time this much tick time passes, animationTick advances m_pageCounter, and the info column
// is redrawn for the new page.
constexpr qint64 kPageMs = 3000;

// Vertical spans anchored at a common base (trend bands, volume columns) gathered per
// pixel column when many bars share one: each colour keeps the union of its spans, and
// the colours are painted in the order they were last used, so the last bar's colour
// stays on top as it would when every bar was painted.
class SpanColumns {
public:
    explicit SpanColumns(QImage& image) : m_image(image) {}
    // The canvas is taken once for all spans of one pass.
    ~SpanColumns() { flush(); }
    // Spans are inclusive rows from y1 to y2. A sparse bar (dense false) first paints whatever is
    // gathered and then fills its own rectangle at once, so the painting order of all bars is
    // kept. Dense bars are gathered per column x.
    void add(int x, int w, int y1, int y2, unsigned colour, bool dense)
    {
        // Callers may pass the ends in either order, e.g. a column from the base up to a height.
        if (y2 < y1)
            std::swap(y1, y2);
        if (!dense) {
            flush();
            fillRect(m_image, x, y1, w, y2 - y1 + 1, colour);
            return;
        }
        // A new column paints the spans gathered for the previous column before gathering for this
        // one.
        if (x != m_x)
            flush();
        m_x = x;
        // A colour already gathered in this column grows to the union of both spans and becomes
        // the newest, so it is painted last.
        for (int k = 0; k < m_used; ++k) {
            if (m_spans[k].colour == colour) {
                m_spans[k].top = std::min(m_spans[k].top, y1);
                m_spans[k].bottom = std::max(m_spans[k].bottom, y2);
                m_spans[k].order = ++m_order;
                return;
            }
        }
        // At most kMax different colours are gathered per column.
        if (m_used < kMax) {
            m_spans[m_used++] = Span{y1, y2, colour, ++m_order};
            return;
        }
        // A colour beyond kMax: the gathered spans are painted first, then gathering starts again
        // in the same column, so the earlier colours stay underneath this one.
        flush();
        m_x = x;
        m_spans[m_used++] = Span{y1, y2, colour, ++m_order};
    }
    // Paints the gathered spans of column m_x and empties the gatherer; with nothing gathered it
    // does nothing.
    void flush()
    {
        if (m_used == 0)
            return;
        // Oldest first by the order stamp, so the last entry is the colour used last.
        std::sort(m_spans, m_spans + m_used, [](const Span& a, const Span& b) { return a.order < b.order; });
        // maxTop <= minBottom means some row lies inside every span.
        int maxTop = INT_MIN, minBottom = INT_MAX;
        for (int k = 0; k < m_used; ++k) {
            maxTop = std::max(maxTop, m_spans[k].top);
            minBottom = std::min(minBottom, m_spans[k].bottom);
        }
        // Example: red rows 10..20 (older) and blue rows 15..30 (newer) share rows 15..20; blue
        // fills 15..30, then red only fills 10..14, the same pixels as red painted first and blue
        // over it, with each pixel written once.
        if (maxTop <= minBottom) {
            // All spans hold one common row, so the newer ones cover one run of rows about
            // it: painted newest first, each older span only outside that run.
            int coveredTop = m_spans[m_used - 1].top, coveredBottom = m_spans[m_used - 1].bottom;
            fillColumn(m_image, m_x, coveredTop, coveredBottom, m_spans[m_used - 1].colour);
            for (int k = m_used - 2; k >= 0; --k) {
                const Span& s = m_spans[k];
                if (s.top < coveredTop) {
                    fillColumn(m_image, m_x, s.top, coveredTop - 1, s.colour);
                    coveredTop = s.top;
                }
                if (s.bottom > coveredBottom) {
                    fillColumn(m_image, m_x, coveredBottom + 1, s.bottom, s.colour);
                    coveredBottom = s.bottom;
                }
            }
        } else {
            // Without a common row, the spans are painted oldest to newest and the newer ones
            // overdraw the older ones.
            for (int k = 0; k < m_used; ++k)
                fillColumn(m_image, m_x, m_spans[k].top, m_spans[k].bottom, m_spans[k].colour);
        }
        // m_x goes back to INT_MIN so that no later x matches a column already painted.
        m_used = 0;
        m_x = INT_MIN;
    }

private:
    // One colour's union of rows in the current column, top and bottom inclusive; order is the
    // stamp of its last use.
    struct Span {
        int top, bottom;
        unsigned colour;
        int order;
    };
    // The most colours gathered per column before an early paint.
    static constexpr int kMax = 6;
    chartframe::Canvas m_image;
    Span m_spans[kMax] = {};
    int m_used = 0;
    int m_x = INT_MIN;
    // Running stamp; it only grows, so stamps order the uses within a pass.
    int m_order = 0;
};

// Brightens each channel by `by`, capped at 255; e.g. (250, 10, 0) raised by 32 gives (255, 42,
// 32).
QColor raised(const QColor& c, int by)
{
    return QColor(std::min(c.red() + by, 255), std::min(c.green() + by, 255), std::min(c.blue() + by, 255));
}

// Polyline points reduced per pixel column: a column crossed by many points keeps where
// the line enters it, its lowest and highest point and where it leaves, which paints the
// same pixels as the full line.
class ColumnPolyline {
public:
    // Points in the column being gathered only move its last, lowest and highest values; a point
    // in another column ends that column and starts a new one at y.
    void add(int x, int y)
    {
        if (m_open && x == m_x) {
            m_last = y;
            m_min = std::min(m_min, y);
            m_max = std::max(m_max, y);
            return;
        }
        flush();
        m_open = true;
        m_x = x;
        m_first = m_last = m_min = m_max = y;
    }
    // Ends the current run so that no segment joins it to the next point; a run with no points is
    // not kept.
    void breakLine()
    {
        flush();
        if (m_points.size() > 0)
            m_runs.push_back(m_points);
        m_points.clear();
    }
    // Ends the run in progress, then draws every run: a one-point run as a single pixel, longer
    // runs as segments between consecutive points. The colour's alpha is dropped for the canvas.
    void draw(QImage& image, const QColor& colour)
    {
        breakLine();
        const chartframe::Canvas canvas(image);
        const unsigned c = colour.rgb() & 0xFFFFFFu;
        for (const QPolygon& run : m_runs) {
            if (run.size() == 1)
                chartframe::fillRect(canvas, run.front().x(), run.front().y(), 1, 1, c);
            for (int k = 1; k < run.size(); ++k)
                chartframe::drawLine(canvas, run[k - 1].x(), run[k - 1].y(), run[k].x(), run[k].y(), c);
        }
        // The runs are cleared after drawing, so the same object could gather a new line.
        m_runs.clear();
    }

private:
    // Emits the gathered column: the entering point always; the lowest and highest when they
    // differ; the leaving point when it differs from the entering one or the column has a range.
    // Example: y 10, 3, 12, 7 in column 5 give (5,10), (5,3), (5,12), (5,7).
    void flush()
    {
        if (!m_open)
            return;
        m_points << QPoint(m_x, m_first);
        if (m_min != m_max) {
            m_points << QPoint(m_x, m_min) << QPoint(m_x, m_max);
        }
        if (m_last != m_first || m_min != m_max)
            m_points << QPoint(m_x, m_last);
        m_open = false;
    }
    bool m_open = false;
    int m_x = 0, m_first = 0, m_last = 0, m_min = 0, m_max = 0;
    QPolygon m_points;
    std::vector<QPolygon> m_runs;
};

// With the same size, format and stride the pixels are copied in place into the existing buffer;
// otherwise `to` is replaced by a deep copy of `from`.
void copyImage(const QImage& from, QImage& to)
{
    if (from.size() == to.size() && from.format() == to.format() && from.bytesPerLine() == to.bytesPerLine()) {
        std::memcpy(to.bits(), from.constBits(), std::size_t(from.sizeInBytes()));
    } else {
        to = from.copy();
    }
}

// Copies src into dest with its top-left corner at (x, y), clipped at dest's right and bottom
// edges; e.g. a 100-wide src at x 250 in a 300-wide dest copies 50 columns. A negative x or y
// copies nothing. Four bytes per pixel are assumed.
void copyInto(QImage& dest, const QImage& src, int x, int y)
{
    const int w = std::min(src.width(), dest.width() - x);
    const int h = std::min(src.height(), dest.height() - y);
    if (w <= 0 || h <= 0 || x < 0 || y < 0)
        return;
    for (int row = 0; row < h; ++row)
        std::memcpy(reinterpret_cast<QRgb*>(dest.scanLine(y + row)) + x, src.constScanLine(row), std::size_t(w) * 4);
}

// copyImage(from, to) then copyInto(dest, to, x, y), row by row while the row is still
// in the cache.
void copyLayers(const QImage& from, QImage& to, QImage& dest, int x, int y)
{
    // Layers that differ in geometry, or are not 32-bit, take the two separate copies instead.
    if (from.size() != to.size() || from.format() != to.format() || from.bytesPerLine() != to.bytesPerLine()
        || from.depth() != 32 || dest.depth() != 32) {
        copyImage(from, to);
        copyInto(dest, to, x, y);
        return;
    }
    const int w = std::min(from.width(), dest.width() - x);
    const int h = std::min(from.height(), dest.height() - y);
    // When the destination rectangle is off the image, only the layer copy is made.
    const bool into = w > 0 && h > 0 && x >= 0 && y >= 0;
    const qsizetype stride = from.bytesPerLine();
    const uchar* src = from.constBits();
    uchar* const toBits = to.bits();
    uchar* const destBits = into ? dest.bits() : nullptr;
    const qsizetype destStride = dest.bytesPerLine();
    // Each source row is written to the layer and, while it is still hot, to the visible image;
    // rows below h go only to the layer.
    for (int row = 0; row < from.height(); ++row) {
        const uchar* line = src + row * stride;
        std::memcpy(toBits + row * stride, line, std::size_t(stride));
        if (into && row < h)
            std::memcpy(destBits + (y + row) * destStride + std::size_t(x) * 4, line, std::size_t(w) * 4);
    }
}

// Draws the parts the geometry enables, in the order triangle, shaft, ellipse, all in one colour;
// a mark of kind None draws nothing.
void paintMark(QPainter& p, const marks::MarkGeometry& g, const QColor& colour)
{
    if (g.kind == marks::MarkKind::None)
        return;
    if (g.hasTriangle) {
        p.setPen(QPen(colour, 1));
        p.setBrush(colour);
        p.drawPolygon(g.triangle, 3);
    }
    if (g.hasShaft) {
        // A flat cap keeps the shaft ending exactly at its two points.
        p.setPen(QPen(colour, g.shaftWidth, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(g.shaftFrom, g.shaftTo);
    }
    if (g.hasEllipse) {
        p.setPen(QPen(colour, 1));
        p.setBrush(g.ellipseFilled ? QBrush(colour) : QBrush(Qt::NoBrush));
        // The ellipse box is at least 1 pixel each way; shrinking it by one on the right and
        // bottom keeps the outline inside the geometry's box.
        const QRect r(g.ellipse.left, g.ellipse.top, std::max(1, g.ellipse.right - g.ellipse.left),
                      std::max(1, g.ellipse.bottom - g.ellipse.top));
        p.drawEllipse(r.adjusted(0, 0, -1, -1));
    }
}

}  // namespace

// Starts with 30 default bars, the aux marks and the volume band shown and the price-line keys on,
// then derives, so m_derived matches m_data before the first drawChart asserts it.
C_K_CHART::C_K_CHART(QSize size, bool chinaMode)
    : KChartBase(size, chinaMode)
{
    m_data.bars.resize(30);
    m_frame.showAuxBSInfo = 1;
    m_frame.showVolume = 1;
    m_priceLineKeys = true;
    deriveBars();
}

C_K_CHART::~C_K_CHART()
{
    // A chart that saves writes its data once more as it is destroyed.
    if (m_saving)
        saveFile();
}

// A mode change can change every derived value, so the bars are derived anew; otherwise only the
// view step runs.
void C_K_CHART::stockSet(bool modeChanged)
{
    if (modeChanged)
        deriveBars();
    else
        deriveView();   // the reference prices follow the stock's code
}

void C_K_CHART::setChinaMode(bool chinaMode)
{
    // Setting the same mode again derives nothing.
    if (chinaMode == m_chinaMode)
        return;
    m_chinaMode = chinaMode;
    deriveBars();
}

// The callback may be empty; either way the bars are derived anew afterwards, since any edit may
// touch any bar.
void C_K_CHART::editData(const std::function<void(DayChartData&)>& edit)
{
    if (edit)
        edit(m_data);
    deriveBars();
}

void C_K_CHART::applyOptions()
{
    deriveView();
}

// A new seed only redraws the mark phases; the live picture is dropped and the tick count restarts
// so the animation begins from the new phases.
void C_K_CHART::setRandomSeed(quint32 seed)
{
    m_phaseSeed = seed;
    m_derived.drawPhases(m_data.span(), seed);
    m_live.valid = false;
    m_ticks = 0;
}

// ---- data steps --------------------------------------------------------------------------

DailyDeriveInputs C_K_CHART::deriveInputs() const
{
    DailyDeriveInputs in;
    in.chinaMode = m_chinaMode;
    in.numericCode = m_data.stock.numericCode;
    // The tick variant is 1 for ETF-like stocks, else 0.
    in.tickVariant = m_data.stock.etfLike ? 1 : 0;
    in.marks.showBSInfo = m_frame.showBSInfo;
    in.marks.showAuxBSInfo = m_frame.showAuxBSInfo;
    in.marks.showHeadFundus = m_frame.showHeadFundus;
    in.barTrendMode = m_frame.barTrendMode;
    in.first = m_first;
    return in;
}

void C_K_CHART::deriveBars()
{
    // m_first is kept in 0..count-1, 0 for an empty chart; e.g. 10 bars with m_first 15 give 9.
    m_first = std::clamp(m_first, 0, std::max(0, m_data.count() - 1));
    m_derived.deriveBars(m_data.span(), deriveInputs(), m_phaseSeed);
    // The live picture no longer matches the derived bars, so the next paint cannot be a tail
    // repaint; the tick count restarts the animation.
    m_live.valid = false;
    m_ticks = 0;
}

void C_K_CHART::deriveView()
{
    // As deriveBars, but only the view step runs and the animation tick count is kept.
    m_first = std::clamp(m_first, 0, std::max(0, m_data.count() - 1));
    m_derived.deriveView(m_data.span(), deriveInputs());
    m_live.valid = false;
}

// Refuses when m_first is outside 0..count-1: clamping it would move the view, which a tail derive
// cannot follow. False leaves the caller to derive everything.
bool C_K_CHART::deriveTail(int from)
{
    if (m_first != std::clamp(m_first, 0, std::max(0, m_data.count() - 1)))
        return false;
    if (!m_derived.deriveTail(m_data.span(), deriveInputs(), m_phaseSeed, from))
        return false;
    m_ticks = 0;
    return true;
}

void C_K_CHART::moveFirst(int first)
{
    // The value is clamped inside deriveView.
    m_first = first;
    deriveView();
}

// ---- intake ----------------------------------------------------------------------------

void C_K_CHART::applyIntake(const DayIntakeResult& r)
{
    // A rejected payload changes neither the view, the derived data nor the picture.
    if (!r.accepted)
        return;
    // The view goes back to the first bar with the magnifier off and no focus, and the view-reset
    // callback runs.
    if (r.resetView) {
        m_first = 0;
        m_level = 0;
        m_focus = {};
        m_frame.focusBarWidth = 0;
        m_frame.focusWidth = 0;
        if (m_onViewReset)
            m_onViewReset();
    }
    // Older bars put in front move the indices of everything shown; m_first and the cursor counted
    // from the end are adjusted by that count for the new bar count.
    if (r.prepended > 0)
        adjustAfterPrepend(r.prepended, m_first, m_frame.cursorFromEnd, m_data.count());
    if (r.recentre)
        m_recentre = true;
    // A change of the last bars derives and paints only the tail where it can; a new
    // day derives the marks anew only as far as the shift changed them.
    const bool partial = !r.resetView && r.prepended == 0 && r.changedFrom > 0;
    // Which step ran: 0 none yet, 1 the tail, 2 the shifted marks; 0 after the attempts means a
    // full derive.
    m_lastDerive = 0;
    if (partial && r.shifted) {
        m_first = std::clamp(m_first, 0, std::max(0, m_data.count() - 1));
        // Only after m_first is clamped can the shifted step run; on success the live picture is
        // dropped since the head picture may have changed too.
        if (m_derived.deriveShifted(m_data.span(), deriveInputs(), m_phaseSeed, r.changedFrom)) {
            m_lastDerive = 2;
            m_live.valid = false;
            m_ticks = 0;
        }
    } else if (partial && deriveTail(r.changedFrom)) {
        m_lastDerive = 1;
    }
    if (m_lastDerive == 0)
        deriveBars();
    // A save is only noted here; m_pendingSave decides when it is written.
    if (r.saveFile && m_saving)
        m_pendingSave.changed();
    m_lastPaint = 0;
    // Only a tail derive asks for a tail repaint; a shifted or full derive asks for a full redraw,
    // since it invalidated the live picture.
    if (r.redraw)
        paintForPayload(m_lastDerive == 1 ? 1 : 2);
}

// m_lastPaint records what was painted: 0 nothing, 1 the tail, 2 the whole chart. A tail request
// that repaintTail refuses falls back to a full redraw.
bool C_K_CHART::paintChange(int kind)
{
    // A tail repaint checks that the picture of the bars before the tail still holds
    // (one payload or several since the last paint), else the chart is drawn anew.
    m_lastPaint = 0;
    if (kind == 1 && repaintTail())
        m_lastPaint = 1;
    else if (redraw())
        m_lastPaint = 2;
    return m_lastPaint != 0;
}

// Applies the intake result and reports whether the payload was accepted.
bool C_K_CHART::take(const DayIntakeResult& r)
{
    applyIntake(r);
    return r.accepted;
}

// The intake context carries the chart's mode and its market store.
static DayIntakeContext contextFor(bool chinaMode, const MarketStore* store)
{
    DayIntakeContext c;
    c.chinaMode = chinaMode;
    c.store = store;
    return c;
}

// Each take function hands m_data and the payload to one intake function; the result it returns
// decides the view reset, the derive step and the paint.
bool C_K_CHART::takeFullHistory(QByteArrayView payload)
{
    return take(intakeFullHistory(m_data, payload, contextFor(m_chinaMode, m_store)));
}

bool C_K_CHART::takeKind10(QByteArrayView payload)
{
    return take(intakeKind10(m_data, payload, contextFor(m_chinaMode, m_store)));
}

bool C_K_CHART::takeTodayTomorrow(QByteArrayView payload)
{
    return take(intakeTodayTomorrow(m_data, payload, contextFor(m_chinaMode, m_store)));
}

bool C_K_CHART::takeBackTestText(QByteArrayView payload)
{
    return take(intakeBackTestText(m_data, payload, contextFor(m_chinaMode, m_store)));
}

bool C_K_CHART::takeIndicators(QByteArrayView payload)
{
    return take(intakeIndicators(m_data, payload, contextFor(m_chinaMode, m_store)));
}

// ---- files -------------------------------------------------------------------------------

bool C_K_CHART::saveFile() const
{
    // The save function is passed on to saveData; const since it only reads m_data.
    return saveData(m_data, &daydata::saveDayFile);
}

bool C_K_CHART::loadFile(const STOCK_NAME& stock)
{
    // The stock is set before the read.
    setStock(stock, m_chinaMode);
    const bool ok = readData(m_data, &daydata::loadDayFile);
    // A failed read leaves an empty chart with zero profit amount and rate rather than a partly
    // read one.
    if (!ok) {
        m_data.bars.clear();
        m_data.profitAmount = 0;
        m_data.profitRate = 0;
    }
    // A loaded file is shown from its first bar with no focus.
    m_first = 0;
    m_focus = {};
    return showLoaded(ok);
}

void C_K_CHART::reset()
{
    // A pending save is written before the bars are cleared.
    flushSave();
    m_data.bars.clear();
    resetView();
    m_focus = {};
    m_animatedBars.clear();
    deriveBars();
    layoutFrame();
}

// ---- view state ----------------------------------------------------------------------------

void C_K_CHART::setFirst(int first)
{
    moveFirst(first);
}

void C_K_CHART::setMagnifierLevel(int level)
{
    // The level is kept in 0..10 and each level adds 2 pixels of focus bar width; e.g. level 3
    // gives 6.0.
    m_level = std::clamp(level, 0, 10);
    m_frame.focusBarWidth = 2.0 * m_level;
}

void C_K_CHART::refocus()
{
    // The magnifier range is recentred on the cursor bar within the bars from m_first on.
    m_focus = chartframe::focusAround(m_frame.cursorIndex, m_first, m_data.count());
}

QPoint C_K_CHART::barPoint(int index) const
{
    // k is the slot of bar index; a bar outside the visible slots gives a null point.
    const int k = index - m_first;
    if (k < 0 || k >= int(m_slots.size()))
        return {};
    // The cursor row when one is set, else the middle of the price pane; e.g. pane top 20 and
    // height 200 give y 120.
    const int y = (m_frame.cursorY > 0) ? m_frame.cursorY : m_frame.pricePaneTop + m_frame.pricePaneHeight / 2;
    return QPoint(iround(m_slots[std::size_t(k)].centre), y);
}

void C_K_CHART::restartPageTimer()
{
    // The page clock restarts from the last tick's time, so a full page period passes before the
    // next page change.
    m_lastPageChange = m_lastTick;
}

// ---- layout --------------------------------------------------------------------------------

bool C_K_CHART::layoutFrame(bool clearAnimated)
{
    // False when the font cannot be measured, or when the layout does not fit the image; then the
    // visible image is left as background only.
    if (!measureFont())
        return false;
    if (!chartframe::layout(m_frame, m_visible.width(), m_visible.height(), m_metrics)) {
        m_visible.fill(m_colours.back);
        return false;
    }
    // With clearAnimated the whole visible image is cleared; otherwise four rectangles around the
    // price pane are, namely above, left, right and below it.
    if (clearAnimated) {
        m_visible.fill(m_colours.back);
    } else {
        // The redraw that follows copies the whole price pane onto the visible image at
        // its end, so only the rest of the image needs the background.
        const unsigned back = rgb(m_colours.back);
        const int w = m_visible.width(), h = m_visible.height();
        const int x0 = std::clamp(m_frame.plotLeft, 0, w);
        const int x1 = std::clamp(m_frame.plotLeft + m_frame.plotWidth, x0, w);
        const int y0 = std::clamp(m_frame.top, 0, h);
        const int y1 = std::clamp(m_frame.top + m_frame.pricePaneHeight, y0, h);
        const chartframe::Canvas c(m_visible);
        fillRect(c, 0, 0, w, y0, back);
        fillRect(c, 0, y0, x0, y1 - y0, back);
        fillRect(c, x1, y0, w - x1, y1 - y0, back);
        fillRect(c, 0, y1, w, h - y1, back);
    }
    // Both layers are sized to the price pane; the static layer is always cleared, the animated
    // one only with clearAnimated.
    fitLayer(m_layerB);
    fitLayer(m_layerA);
    m_layerB.fill(m_colours.back);
    if (clearAnimated)
        m_layerA.fill(m_colours.back);
    // The frame is pointed at the canvases the chartframe drawing writes to.
    m_frame.chartCanvas = &m_visible;
    m_frame.staticCanvas = &m_layerB;
    keepCursorYInPane();
    return true;
}

// ---- full redraw ------------------------------------------------------------------------------

bool C_K_CHART::drawChart()
{
    // The animated marks are collected anew by the measuring pass.
    m_animatedBars.clear();
    const int count = m_data.count();
    // A redraw that goes on to draw the bars copies the whole static layer onto the
    // animated one at its end.
    const bool laid = layoutFrame(count < 2);
    if (!laid || count < 2)
        return false;
    // Every change of the bars, the options or the visible range has its data step; the
    // drawing only reads what that derived.
    Q_ASSERT(m_derived.barCount() == std::size_t(count));
    Q_ASSERT(m_derived.inputs() == deriveInputs());

    // Cursor: back on the bar it was on counted from the end, or on the latest real bar.
    const int cursor = settleCursor(count);
    // The magnifier is recentred when it is empty or reaches outside the bars from m_first on.
    if (m_focus.count() == 0 || m_focus.hi >= count || m_focus.lo < m_first)
        refocus();

    // Slots and the scale from the derived price range of the visible bars.
    chartframe::layoutSlots(m_frame, count, m_first, m_focus, m_level, m_slots, &m_pixels);
    m_scale = chartframe::makeScale(m_frame, m_derived.summary().range);

    // The bars before the tail, kept for the live updates of the tail; then the tail and
    // the labels over everything.
    const int n = int(m_slots.size());
    // split is the first visible slot of the tail; e.g. m_first 100, tailStart 495 and 400 slots
    // give 395, clamped into 0..n.
    const int split = std::clamp(m_derived.tailStart() - m_first, 0, n);
    PassCarry carry;
    // The head bars are painted first; carry holds what the tail pass continues from (the last
    // mark columns per side).
    paintBars(m_layerB, 0, split, carry);
    LivePicture& live = m_live;
    live.split = split;
    live.carry = carry;
    live.animatedHead = m_animatedBars.size();
    // The static layer holds only the head bars here, before the tail and the labels, which is
    // what repaintTail restores.
    copyImage(m_layerB, live.head);
    live.count = count;
    live.first = m_first;
    live.level = m_level;
    live.focus = m_focus;
    live.size = m_visible.size();
    // The scale, volume peak, trend gaps and options are kept so repaintTail can tell whether the
    // head picture still holds.
    live.scale = m_scale;
    live.maxVolume = m_derived.summary().maxVolume;
    live.navigationGap = m_derived.summary().maxNavigationGap;
    live.directionGap = m_derived.summary().maxDirectionGap;
    live.options = paintOptions();
    live.valid = true;
    drawTitleRow(m_visible);
    live.paneCarries.clear();
    // The head of each sub-pane plot is drawn and its carries recorded; those pane rows are then
    // kept apart.
    drawSubPanes(m_visible, 0, split, &live.paneCarries);
    live.paneRanges = subPaneRanges();
    chartframe::copyRows(m_visible, live.panes, m_frame.subPaneTop, m_frame.subPaneHeight);

    paintBars(m_layerB, split, n, carry);
    drawLabels(m_layerB);
    // A copy is continued so live.paneCarries stays at the split for later tail repaints.
    std::vector<std::vector<SeriesCarry>> paneCarries = live.paneCarries;
    drawSubPanes(m_visible, split, n, &paneCarries);
    finishRedraw(cursor, false);

    // The animated layer starts as the finished static layer, also copied into the visible image.
    copyLayers(m_layerB, m_layerA, m_visible, m_frame.plotLeft, m_frame.top);
    return true;
}

// Packs every option that changes the picture: eleven show flags as raw bytes, then the energy and
// bar-trend modes, the plot width and the price-pane height. Any difference makes repaintTail
// refuse.
QByteArray C_K_CHART::paintOptions() const
{
    const K_CHAR_FRAME_INFO& f = m_frame;
    const std::uint8_t flags[] = {f.showDecision, f.showBSInfo, f.showAuxBSInfo, f.showHeadFundus,
                                  f.showNavigation, f.showDirection, f.showEnergy, f.showStorageMark,
                                  f.showBarTrend, f.showVolume, f.showEnergyPercent};
    QByteArray out(reinterpret_cast<const char*>(flags), qsizetype(sizeof flags));
    out += QByteArray::number(f.energyMode) + ',' + QByteArray::number(f.barTrendMode) + ','
           + QByteArray::number(m_frame.plotWidth) + ',' + QByteArray::number(m_frame.pricePaneHeight);
    return out;
}

// The measuring pass comes first since the later passes read m_vis; it also paints the trend
// bands, which lie under the candles.
void C_K_CHART::paintBars(QImage& b, int from, int to, PassCarry& carry)
{
    if (from >= to)
        return;
    measureBars(b, m_vis, m_animatedBars, from, to, carry);
    drawCandles(b, from, to);
    drawStaticMarks(b, from, to, carry);
    drawDecisionLine(b, from, to);
    drawVolumeBand(b, from, to);
}

void C_K_CHART::drawLabels(QImage& b) const
{
    drawTrendLabels(b);
    drawExtremeLabels(b);
    drawVolumeScale(b);
}

bool C_K_CHART::repaintTail()
{
    // The tail repaint needs the same bars, view, magnifier level, image size and split as the
    // last full redraw, and one slot per bar from m_first to the end.
    LivePicture& live = m_live;
    const int count = m_data.count();
    if (!live.valid || m_drawing || !m_laidOut || count < 2 || count != live.count || m_first != live.first
        || m_level != live.level || m_visible.size() != live.size || live.head.size() != m_layerB.size()
        || m_derived.tailStart() - m_first != live.split || int(m_slots.size()) != count - m_first)
        return false;
    // The slots hold while the magnifier stays where it was (or is off).
    chartframe::Magnifier focus = m_focus;
    // A pending recentre puts the magnifier about the second-to-last bar.
    if (m_recentre)
        focus = chartframe::focusAround(count - 2, m_first, count);
    if (m_level > 0 && (focus.lo != live.focus.lo || focus.hi != live.focus.hi))
        return false;
    // And the picture of the bars before the tail while every scale holds.
    const DailyDerived::VisibleSummary& sum = m_derived.summary();
    // The scale is made on a copy of the frame, so m_frame takes the new price per pixel and top
    // price only once every check passed.
    K_CHAR_FRAME_INFO probe = m_frame;
    const chartframe::PriceScale scale = chartframe::makeScale(probe, sum.range);
    if (scale.min != live.scale.min || scale.max != live.scale.max || scale.pixelsPerPrice != live.scale.pixelsPerPrice
        || scale.bottomY != live.scale.bottomY || sum.maxVolume != live.maxVolume
        || sum.maxNavigationGap != live.navigationGap || sum.maxDirectionGap != live.directionGap
        || paintOptions() != live.options || !sameRanges(subPaneRanges(), live.paneRanges))
        return false;

    // m_drawing keeps animation ticks out while the layers are rebuilt.
    m_drawing = true;
    m_cursorLineX = -1;
    const int cursor = settleCursor(count);
    m_frame.pricePerPixel = probe.pricePerPixel;
    m_frame.topPrice = probe.topPrice;
    m_scale = scale;
    // The head picture comes back and the animated marks of the tail are dropped before the tail
    // pass adds them again.
    copyImage(live.head, m_layerB);
    m_animatedBars.resize(live.animatedHead);
    // The carry is copied, so the kept one stays at the split for the next tail repaint.
    PassCarry carry = live.carry;
    paintBars(m_layerB, live.split, int(m_slots.size()), carry);
    drawLabels(m_layerB);
    drawTitleRow(m_visible);
    // The sub-panes: the bars before the tail as they were, then the tail.
    chartframe::pasteRows(live.panes, m_visible, m_frame.subPaneTop);
    std::vector<std::vector<SeriesCarry>> paneCarries = live.paneCarries;
    drawSubPanes(m_visible, live.split, int(m_slots.size()), &paneCarries);
    finishRedraw(cursor, false);
    copyLayers(m_layerB, m_layerA, m_visible, m_frame.plotLeft, m_frame.top);
    m_drawing = false;
    return true;
}

// The one pass over the visible bars after the scale is known: the trend bands (the
// first thing painted on the static layer), and the rounded positions and values the
// later passes draw from.
void C_K_CHART::measureBars(QImage& b, VisibleBars& v, std::vector<int>& animatedBars, int from, int to,
                            PassCarry& carry) const
{
    const K_CHAR_FRAME_INFO& f = m_frame;
    const int count = m_data.count();
    const int n = count - m_first;
    const int paneTop = f.pricePaneTop;
    const DayBar* const all = m_data.bars.data();
    const chartframe::Slot* const slotAt = m_slots.data();
    const int* const centrePx = m_pixels.centre.data();
    const std::uint8_t* const densePx = m_pixels.dense.data();
    const chartframe::PriceScale scale = m_scale;
    const DailyDerived::VisibleSummary& summary = m_derived.summary();
    const marks::AnimatedMark* const animated = m_derived.animated().data();

    // The per-bar arrays cover every visible bar even when only from..to is measured, so a tail
    // pass keeps the head values.
    v.high.resize(std::size_t(n));
    v.low.resize(std::size_t(n));
    v.open.resize(std::size_t(n));
    v.close.resize(std::size_t(n));
    v.colour.resize(std::size_t(n));
    const double maxVolume = summary.maxVolume;
    const bool wantDecision = f.showDecision;
    const bool wantVolume = f.showVolume && f.bandHeight > 0 && maxVolume > 0;
    const bool wantEnergy = f.showVolume && f.bandHeight > 0 && f.showEnergyPercent;
    if (wantDecision)
        v.decision.resize(std::size_t(n));
    if (wantVolume)
        v.volume.resize(std::size_t(n));
    if (wantEnergy)
        v.energy.resize(std::size_t(n));
    // In layer coordinates the energy ratio is 0 at the band's middle and ±100 reaches 1 pixel
    // inside its edges; e.g. a 50-pixel band gives 0.24 pixel per unit.
    const double energyMid = (f.bandTop - f.pricePaneTop) + f.bandHeight / 2.0;
    const double energyPerUnit = (f.bandHeight - 2) / 200.0;
    const double bandHeight = f.bandHeight;

    const unsigned upC = rgb(m_colours.up), downC = rgb(m_colours.down), centreC = rgb(m_colours.centre);
    const unsigned predictionC = rgb(m_colours.predictionBar);

    // Trend bands: with both trends on, navigation bars about the middle of the pane and
    // direction bars up from the bottom, each scaled to its largest distance from the
    // close; with one on, a band from the trend price to the top or the bottom.
    const bool bothTrends = f.showNavigation && f.showDirection;
    const bool oneTrend = f.showNavigation != f.showDirection;
    const bool navTrend = f.showNavigation;
    const int usableBottom = f.pricePaneHeight - f.bandHeight - 1;  // layer coordinates
    const unsigned up = rgb(m_colours.trendUp), down = rgb(m_colours.trendDown);
    const unsigned upRaised = rgb(raised(m_colours.trendUp, 32)), downRaised = rgb(raised(m_colours.trendDown, 32));
    // Rows of the scale's top price and bottom, in layer coordinates.
    const double topRef = scale.y(scale.max) - paneTop;
    const double bottomRef = scale.bottomY - paneTop;
    const double middle = (topRef + bottomRef) / 2;
    const double half = (bottomRef - topRef) / 2;
    // With both trends on, the bar of the largest gap reaches half - 20 pixels; e.g. half 150 and
    // a largest gap of 2.5 give 52 pixels per price unit. With no gap the scale is 1.
    const double navScale = summary.maxNavigationGap > 0 ? (half - 20) / summary.maxNavigationGap : 1;
    const double dirScale = summary.maxDirectionGap > 0 ? (half - 20) / summary.maxDirectionGap : 1;
    const int middlePx = iround(middle), bottomPx = iround(bottomRef);
    SpanColumns navCols(b), dirCols(b);

    // The animated marks are kept one per side and pixel column.
    int lastSell = carry.lastSell, lastBuy = carry.lastBuy;

    // Only slots from..to are measured.
    for (int k = std::max(0, from); k < std::min(n, to); ++k) {
        const int i = m_first + k;
        const DayBar& d = all[i];
        const chartframe::Slot& s = slotAt[k];

        if (bothTrends || oneTrend) {
            const bool dense = densePx[k];
            // The band is one pixel wider than the slot; in a dense column it is a single column
            // at the centre pixel.
            const int w = std::max(1, iround(s.width + 1));
            const int x = centrePx[k] - (dense ? 0 : w / 2);
            if (bothTrends) {
                if (d.navigation != 0) {
                    // Navigation bars grow up from the middle row, direction bars up from the
                    // bottom row, each by the distance between close and trend price.
                    const int h = iround(std::fabs(d.close - d.navigation) * navScale);
                    navCols.add(x, w, middlePx - h, middlePx, d.close >= d.navigation ? up : down, dense);
                }
                if (d.direction != 0) {
                    const int h = iround(std::fabs(d.close - d.direction) * dirScale);
                    dirCols.add(x, w, bottomPx - h, bottomPx, d.close >= d.direction ? upRaised : downRaised, dense);
                }
            } else {
                const double value = navTrend ? d.navigation : d.direction;
                if (value != 0) {
                    // The trend price's row is clamped to one row outside the usable pane on
                    // either side.
                    const int y = std::clamp(iround(scale.y(value)) - paneTop, -1, usableBottom + 1);
                    // A close at or above the trend: band from the trend row down to the usable
                    // bottom; below it: band from the top to the trend row.
                    if (d.close >= value)
                        navCols.add(x, w, std::max(y, 0), usableBottom, up, dense);
                    else
                        navCols.add(x, w, 0, std::min(y + 1, usableBottom), down, dense);
                }
            }
        }

        v.high[std::size_t(k)] = iround(scale.y(d.high)) - paneTop;
        v.low[std::size_t(k)] = iround(scale.y(d.low)) - paneTop;
        v.open[std::size_t(k)] = iround(scale.y(d.open)) - paneTop;
        v.close[std::size_t(k)] = iround(scale.y(d.close)) - paneTop;
        // Up and down bars take their colours; a flat bar takes the centre colour, except the last
        // bar, which takes the prediction colour.
        v.colour[std::size_t(k)] = d.close > d.open ? upC
                                 : d.close < d.open ? downC
                                 : (i == count - 1 ? predictionC : centreC);
        if (wantDecision)
            v.decision[std::size_t(k)] = d.decision > 0 ? iround(scale.y(d.decision)) - paneTop : kNoPoint;
        if (wantVolume)
            v.volume[std::size_t(k)] = d.volume == 0 ? kNoPoint : iround(double(d.volume) * bandHeight / maxVolume);
        if (wantEnergy) {
            // A non-finite ratio counts as 0 and any ratio is clamped to -100..100 before it is
            // placed.
            const double e = std::clamp(std::isfinite(d.energyPercent) ? d.energyPercent : 0.0, -100.0, 100.0);
            v.energy[std::size_t(k)] = iround(energyMid - e * energyPerUnit);
        }

        const marks::MarkKind kind = animated[k].kind;
        if (kind != marks::MarkKind::None) {
            const int x = centrePx[k];
            int& last = marks::isSellSide(kind) ? lastSell : lastBuy;
            // An animated mark is kept when its side has none yet, when it is in a new column, and
            // in dense columns only when at least 4 pixels from the last kept one of its side.
            if (last == INT_MIN || (x != last && !(densePx[k] && x - last < 4))) {
                last = x;
                animatedBars.push_back(i);
            }
        }
    }
    navCols.flush();
    dirCols.flush();
    // The last kept columns go to the tail pass through carry.
    carry.lastSell = lastSell;
    carry.lastBuy = lastBuy;
}

void C_K_CHART::drawTrendLabels(QImage& b) const
{
    // The labels name the two bands, so they are drawn only with both trends on.
    if (!m_frame.showNavigation || !m_frame.showDirection)
        return;
    const int paneTop = m_frame.pricePaneTop;
    const double topRef = m_scale.y(m_scale.max) - paneTop;
    const double bottomRef = m_scale.bottomY - paneTop;
    const double middle = (topRef + bottomRef) / 2;
    QPainter p(&b);
    QFont font = m_font;
    // 11 * 4 / 3 is 14 in integer arithmetic.
    font.setPixelSize(11 * 4 / 3);
    font.setBold(false);
    p.setFont(font);
    p.setPen(m_colours.trendLabel);
    const QFontMetrics fm(font);
    // The text baseline sits a descent plus a pixel above each band's base row, so the text stays
    // on top of it.
    p.drawText(2, iround(middle) - fm.descent() - 1, CodePage::text("導航", "导航"));
    p.drawText(2, iround(bottomRef) - fm.descent() - 1, CodePage::text("導向", "导向"));
}

void C_K_CHART::drawCandles(QImage& b, int from, int to) const
{
    const int n = std::min(int(m_slots.size()), to);
    // With both trend bands shown every body is an outline, so the bands show through.
    const bool outlineOnly = m_frame.showNavigation && m_frame.showDirection;
    const unsigned upFill = rgb(m_colours.upFill);
    const chartframe::Canvas c(b);
    const VisibleBars& v = m_vis;
    const int* const leftPx = m_pixels.left.data();
    const int* const centrePx = m_pixels.centre.data();
    const std::uint8_t* const densePx = m_pixels.dense.data();
    for (int k = std::max(0, from); k < n; ++k) {
        const unsigned colour = v.colour[std::size_t(k)];
        const int cx = centrePx[k];
        // A dense slot is one column from high to low, the wick and body together.
        if (densePx[k]) {
            // Under a pixel wide, wick and body are one column in the bar's colour.
            fillColumn(c, cx, v.high[std::size_t(k)], v.low[std::size_t(k)], colour);
            continue;
        }
        const DayBar& d = m_data.bars[std::size_t(m_first + k)];
        const bool isUp = d.close > d.open;
        const int yHigh = v.high[std::size_t(k)];
        const int yLow = v.low[std::size_t(k)];
        const int yOpen = v.open[std::size_t(k)];
        const int yClose = v.close[std::size_t(k)];
        const int bodyTop = std::min(yOpen, yClose);
        const int bodyBottom = std::max(yOpen, yClose);
        // Upper wick above the body, lower wick below, each only where there is one.
        if (yHigh < bodyTop)
            fillColumn(c, cx, yHigh, bodyTop - 1, colour);
        if (yLow > bodyBottom)
            fillColumn(c, cx, bodyBottom + 1, yLow, colour);
        const int x0 = leftPx[k];
        const int w = std::max(1, iround(m_slots[std::size_t(k)].width));
        const int h = bodyBottom - bodyTop + 1;
        // Up bars are hollow, filled with upFill inside the outline when the body is wider and
        // taller than 2 pixels; down and flat bars have solid bodies.
        if (outlineOnly || isUp) {
            fillRect(c, x0, bodyTop, w, 1, colour);
            fillRect(c, x0, bodyBottom, w, 1, colour);
            fillRect(c, x0, bodyTop, 1, h, colour);
            fillRect(c, x0 + w - 1, bodyTop, 1, h, colour);
            if (!outlineOnly && w > 2 && h > 2)
                fillRect(c, x0 + 1, bodyTop + 1, w - 2, h - 2, upFill);
        } else {
            fillRect(c, x0, bodyTop, w, h, colour);
        }
    }
}

void C_K_CHART::drawStaticMarks(QImage& b, int from, int to, PassCarry& carry) const
{
    // The shapes come from the strengthening walk of the data step.
    const std::span<const marks::MarkKind> shapes = m_derived.staticMarks();
    // Only slots that have both a shape and a slot are painted.
    const int n = std::min({int(shapes.size()), int(m_slots.size()), to});
    QPainter p;
    // lastX holds, per side (buy 0, sell 1), the column of the last painted mark; it lives in
    // carry so the tail pass continues the head's thinning.
    int* const lastX = carry.lastMarkX;
    const int* const centrePx = m_pixels.centre.data();
    const std::uint8_t* const densePx = m_pixels.dense.data();
    for (int k = std::max(0, from); k < n; ++k) {
        const marks::MarkKind kind = shapes[std::size_t(k)];
        if (kind == marks::MarkKind::None)
            continue;
        const bool sell = marks::isSellSide(kind);
        const int x = centrePx[k];
        // Marks of bars squeezed under a pixel would paint over each other: one in every
        // few columns per side is all that can be seen.
        if (lastX[sell] != INT_MIN && (x == lastX[sell] || (densePx[k] && x - lastX[sell] < 4)))
            continue;
        lastX[sell] = x;
        // The wick ends and the slot of the measuring pass.
        const int y = sell ? m_vis.high[std::size_t(k)] : m_vis.low[std::size_t(k)];
        // Static marks are drawn at phase 0.
        const marks::MarkGeometry g = marks::markGeometry(kind, x, y, iround(m_slots[std::size_t(k)].width), 0);
        // The painter is opened on the first mark only, so a pass without marks opens none.
        if (!p.isActive()) {
            p.begin(&b);
            p.setRenderHint(QPainter::Antialiasing, false);
        }
        paintMark(p, g, sell ? m_colours.sellArrow : m_colours.buyArrow);
    }
}

void C_K_CHART::drawExtremeLabels(QImage& b) const
{
    const int hi = m_derived.summary().highestBar, lo = m_derived.summary().lowestBar;
    // The labels are drawn only when both the highest and the lowest bar are visible.
    if (hi < m_first || lo < m_first || hi - m_first >= int(m_slots.size()) || lo - m_first >= int(m_slots.size()))
        return;
    QPainter p(&b);
    const QFont font = chartframe::labelFont(9, true);
    p.setFont(font);
    p.setPen(m_colours.back == QColor(0, 0, 0) ? m_colours.extremeLabelOnBlack : m_colours.extremeLabel);
    const QFontMetrics fm(font);
    auto label = [&](int index, bool high) {
        const DayBar& d = m_data.bars[std::size_t(index)];
        const QString text = chartframe::formatPrice(high ? d.high : d.low, m_data.stock.decimals);
        const int w = fm.horizontalAdvance(text);
        int x = iround(m_slots[std::size_t(index - m_first)].centre);
        // A label past the plot's right edge moves left to end 3 pixels past the bar centre, and
        // if still past the edge it is put against it; e.g. plot width 400, centre 399 and width
        // 40 give 362, then 360.
        if (x + w > m_frame.plotWidth)
            x -= w - 3;
        if (x + w > m_frame.plotWidth)
            x = m_frame.plotWidth - w;
        const int wickY = iround(m_scale.y(high ? d.high : d.low)) - m_frame.pricePaneTop;
        // The high label sits 5 pixels above the high wick, the low label 5 pixels below the low
        // wick.
        const int top = high ? wickY - fm.height() - 5 : wickY + 5;
        p.drawText(QRect(std::max(0, x), top, w + 1, fm.height()), Qt::AlignLeft | Qt::AlignTop, text);
    };
    label(hi, true);
    label(lo, false);
}

void C_K_CHART::drawDecisionLine(QImage& b, int from, int to) const
{
    if (!m_frame.showDecision)
        return;
    // The decision line, gathered per column.
    ColumnPolyline line;
    const int n = std::min(int(m_slots.size()), to);
    const int* const leftPx = m_pixels.left.data();
    const int* const y = m_vis.decision.data();
    // A later run of bars joins on at the last point before it.
    for (int k = std::max(0, from - 1); k < n; ++k) {
        // A bar without a decision price breaks the line instead of dropping it to 0.
        if (y[k] == kNoPoint) {
            line.breakLine();
            continue;
        }
        // Decision points sit at the slot's left pixel.
        line.add(leftPx[k], y[k]);
    }
    line.draw(b, m_colours.decision);
}

void C_K_CHART::drawVolumeBand(QImage& b, int from, int to) const
{
    const K_CHAR_FRAME_INFO& f = m_frame;
    if (!f.showVolume || f.bandHeight <= 0)
        return;
    const int bandTop = f.bandTop - f.pricePaneTop;  // layer coordinates
    const int bandBottom = bandTop + f.bandHeight - 1;
    const int n = std::min(int(m_slots.size()), to);
    const int* const leftPx = m_pixels.left.data();
    const int* const centrePx = m_pixels.centre.data();
    const std::uint8_t* const densePx = m_pixels.dense.data();
    const double maxVolume = m_derived.summary().maxVolume;
    if (maxVolume > 0) {
        // Volume columns stand on the band's bottom row, in each bar's candle colour.
        SpanColumns cols(b);
        const int* const height = m_vis.volume.data();
        const unsigned* const colour = m_vis.colour.data();
        for (int k = std::max(0, from); k < n; ++k) {
            const int h = height[k];
            // Bars with no volume, or a height that rounds to 0, get no column.
            if (h == kNoPoint || h <= 0)
                continue;
            const bool dense = densePx[k];
            // A dense slot's column is one pixel wide.
            const int w = dense ? 1 : std::max(1, iround(m_slots[std::size_t(k)].width));
            cols.add(leftPx[k], w, bandBottom - h + 1, bandBottom, colour[k], dense);
        }
    }
    // Main-force energy ratio, -100..100 over the band; a later run joins on at the last
    // point before it.
    if (f.showEnergyPercent) {
        ColumnPolyline line;
        const int* const y = m_vis.energy.data();
        // Energy points sit at the slot centres; every bar has one, so this line never breaks.
        for (int k = std::max(0, from - 1); k < n; ++k)
            line.add(centrePx[k], y[k]);
        line.draw(b, m_colours.energyLine);
    }
}

// The scale labels of the volume band and of the energy ratio, over the columns and lines.
void C_K_CHART::drawVolumeScale(QImage& b) const
{
    const K_CHAR_FRAME_INFO& f = m_frame;
    if (!f.showVolume || f.bandHeight <= 0)
        return;
    const int bandTop = f.bandTop - f.pricePaneTop;  // layer coordinates
    const int bandBottom = bandTop + f.bandHeight - 1;
    const double maxVolume = m_derived.summary().maxVolume;

    QPainter p(&b);
    const QFont font = chartframe::labelFont(7, false);
    p.setFont(font);
    const QFontMetrics fm(font);
    const int labelH = fm.height();

    // Volume scale: 8 steps, halved while a step is lower than a label.
    if (maxVolume > 0) {
        int steps = 8;
        double step = 0, stepPx = 0;
        while (true) {
            // Steps are rounded down to whole hundreds; e.g. a peak of 50000 over 8 steps gives
            // 6200, which in a 40-pixel band is 4.96 pixels; under a 10-pixel label the steps
            // halve to 4 of 12500, exactly 10 pixels.
            step = std::floor(maxVolume / steps / 100) * 100;
            if (step <= 0)   // small volumes: steps of whole units rather than of 0
                step = std::max(1.0, std::floor(maxVolume / steps));
            stepPx = step * f.bandHeight / maxVolume;
            // The halving stops at one step even if it is still lower than a label.
            if (stepPx >= labelH || steps == 1)
                break;
            steps /= 2;
        }
        // The top label sets the width; the format pads the lower ones to the same number of
        // digits, right aligned. Values are capped at the largest unsigned 32-bit number.
        const QString widest = QString::asprintf("%u", unsigned(std::min(step * steps, 4294967295.0)));
        const QByteArray fmt = "%" + QByteArray::number(widest.size()) + "u";
        const int w = fm.horizontalAdvance(widest) + 2;
        for (int k = 1; k <= steps; ++k) {
            const double v = step * k;
            // Labels stop at the first step above the peak.
            if (v > maxVolume)
                break;
            const int y = bandBottom - iround(v * f.bandHeight / maxVolume);
            const QString text = QString::asprintf(fmt.constData(), unsigned(std::min(v, 4294967295.0)));
            // A label is never placed above the band's top row.
            const QRect r(0, std::max(bandTop, y - labelH / 2), w, labelH);
            p.fillRect(r, m_colours.scaleLabelBack);
            p.setPen(m_colours.volumeScaleText);
            p.drawText(r.adjusted(0, 0, -1, 0), Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }

    if (f.showEnergyPercent) {
        const double mid = bandTop + f.bandHeight / 2.0;
        const double perUnit = (f.bandHeight - 2) / 200.0;
        int steps = 8;
        // The energy scale halves its 8 steps while one step is lower than a label; e.g. a
        // 50-pixel band gives 6 pixels at 8 steps and 12 at 4, so labels -100, -50, 0, 50, 100
        // with a 10-pixel label.
        while (steps > 1 && (200.0 / steps) * perUnit < labelH)
            steps /= 2;
        const int w = fm.horizontalAdvance(QStringLiteral("-100")) + 2;
        for (int k = 0; k <= steps; ++k) {
            const int v = -100 + k * 200 / steps;
            const int y = iround(mid - v * perUnit);
            // Energy labels sit at the plot's right edge, kept inside the band.
            const QRect r(f.plotWidth - w, std::clamp(y - labelH / 2, bandTop, bandBottom - labelH + 1), w, labelH);
            p.fillRect(r, m_colours.scaleLabelBack);
            p.setPen(m_colours.energyLine);
            p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, QString::asprintf("%4d", v));
        }
    }
}

void C_K_CHART::drawTitleRow(QImage& visible) const
{
    QPainter p(&visible);
    // The title row is drawn in the current readout mode.
    paintTitleRow(p, 0, readout::titleRow(m_data, readout::ReadoutMode::current()));
}

// The ranges the sub-pane plots are scaled to, in the order they are drawn: the bar
// trend, the four energies, the inventory direction and the inventory lines (each only
// when its pane is shown).
std::vector<SeriesRange> C_K_CHART::subPaneRanges() const
{
    std::vector<SeriesRange> out;
    const K_CHAR_FRAME_INFO& f = m_frame;
    using S = DailyDerived::Series;
    // The bars from m_first on; n is bounded by both these and the derived visible count.
    const auto bars = std::span<const DayBar>(m_data.bars.data(), m_data.bars.size()).subspan(std::size_t(std::min(m_first, m_data.count())));
    const std::size_t n = std::min(m_derived.visibleCount(), bars.size());
    // Range of series `which` over its first `values` values (n or n - 1).
    auto rangeOf = [&](S which, std::size_t values) {
        // leadingRange covers the values before the last; the last value is added only when the
        // plot includes it.
        SeriesRange r = m_derived.leadingRange(which);
        if (values == n && n > 0)
            r.add(m_derived.series(which)[n - 1]);
        return r;
    };
    if (f.showBarTrend)
        out.push_back(rangeOf(S::BarTrend, n));
    if (f.showEnergy) {
        for (int e = 0; e < 4; ++e)
            out.push_back(rangeOf(S(S::Retail + e), n));
    }
    if (f.showStorageMark) {
        // The mode is taken modulo 5 into 0..4 even when negative; e.g. -1 gives 4.
        const int inventoryMode = ((f.energyMode % 5) + 5) % 5;
        const std::size_t plotted = inventoryPlotCount(inventoryMode);
        out.push_back(rangeOf(S::InventoryDirection, plotted));
        // Inventory energy and average share one range, since they are drawn on one scale.
        SeriesRange lines = rangeOf(S::InventoryEnergy, plotted);
        lines.add(rangeOf(S::InventoryAverage, plotted));
        out.push_back(lines);
    }
    return out;
}

// As marks::inventorySeries: every plot leaves out the last bar when the value that
// decides (direction; average in modes 3 and 4) is 0 there.
std::size_t C_K_CHART::inventoryPlotCount(int inventoryMode) const
{
    // count is the number of bars from m_first on.
    const int count = m_data.count() - std::min(m_first, m_data.count());
    const std::size_t n = std::min(m_derived.visibleCount(), std::size_t(std::max(0, count)));
    const bool energyLines = inventoryMode == 3 || inventoryMode == 4;
    int plotCount = count;
    // The decisive value is read from the chart's last bar: its storage average in modes 3 and 4,
    // its storage trend otherwise.
    if (n > 0 && (energyLines ? m_data.bars.back().storageAverage : m_data.bars.back().storageTrend) == 0)
        --plotCount;
    return std::size_t(std::max(0, plotCount));
}

void C_K_CHART::drawSubPanes(QImage& visible, int from, int to, std::vector<std::vector<SeriesCarry>>* carries) const
{
    const K_CHAR_FRAME_INFO& f = m_frame;
    // Without a unit height there are no sub-panes to draw.
    if (f.unitHeight <= 0)
        return;
    // The series of the visible bars (slot i is bar first + i), from the data step.
    using S = DailyDerived::Series;
    const int count = m_data.count() - std::min(m_first, m_data.count());
    const std::size_t n = std::min(m_derived.visibleCount(), std::size_t(std::max(0, count)));
    // The bar-trend mode is taken into 0..1 and the inventory mode into 0..4, even for negative
    // values.
    const int trendMode = ((f.barTrendMode % 2) + 2) % 2;
    const int inventoryMode = ((f.energyMode % 5) + 5) % 5;
    const double* const trend = m_derived.series(S::BarTrend).data();
    const double* const energy[4] = {m_derived.series(S::Retail).data(), m_derived.series(S::Middle).data(),
                                     m_derived.series(S::Large).data(), m_derived.series(S::MainForce).data()};
    const double* const direction = m_derived.series(S::InventoryDirection).data();
    const double* const storage = m_derived.series(S::InventoryEnergy).data();
    const double* const average = m_derived.series(S::InventoryAverage).data();
    const std::vector<SeriesRange> ranges = subPaneRanges();
    // One carry per plot: bar trend, four energies and three inventory plots make 8.
    if (carries && carries->size() < 8)
        carries->resize(8);
    // plot counts plots in the order of subPaneRanges, so each plot takes its range and carry by
    // this index.
    int plot = 0;   // index into ranges and carries
    auto run = [&](SeriesPlotArgs& a) {
        a.from = from;
        a.to = to;
        a.carry = carries ? &(*carries)[std::size_t(plot)] : nullptr;
    };
    // unit counts unit-high rows from the top of the sub-panes.
    int unit = 0;
    if (f.showBarTrend) {
        SeriesPlotArgs a = plotArgs(f.unitHeight, unit, count, 0);
        // Mode 0 draws the bar trend as columns from the bottom; mode 1 in the other colour pair
        // about its own base.
        if (trendMode == 0) {
            a.bottomBase = true;
            a.positive = {m_colours.headBottomUp};
            a.other = {m_colours.headBottomDown};
        } else {
            a.positive = {m_colours.longShortUp};
            a.other = {m_colours.longShortDown};
        }
        // The series covers the n visible bars, slot for slot.
        a.series = {std::span<const double>(trend, n)};
        a.range = &ranges[std::size_t(plot)];
        run(a);
        plotSeries(visible, f, m_slots, a);
        ++plot;
        unit += 1;
    }
    if (f.showEnergy) {
        for (int e = 0; e < 4; ++e) {
            SeriesPlotArgs a = plotArgs(f.unitHeight, unit, count, 0);
            a.positive = {m_colours.energyUp};
            a.other = {m_colours.energyDown};
            a.series = {std::span<const double>(energy[e], n)};
            a.range = &ranges[std::size_t(plot)];
            run(a);
            plotSeries(visible, f, m_slots, a);
            ++plot;
            unit += 1;
        }
    }
    if (f.showStorageMark) {
        // Inventory plots leave out the last bar when inventoryPlotCount says so, and the pane is
        // two units high.
        const int plotCount = int(inventoryPlotCount(inventoryMode));
        const std::size_t plotted = std::size_t(plotCount);
        kchart::InventoryPlot in;
        in.mode = inventoryMode;
        in.base = plotArgs(2 * f.unitHeight, unit, plotCount, 0);
        in.base.from = from;
        in.base.to = to;
        in.direction = std::span<const double>(direction, plotted);
        in.directionRange = &ranges[std::size_t(plot)];
        in.lines = {std::span<const double>(storage, plotted), std::span<const double>(average, plotted)};
        in.lineColours = {m_colours.inventoryEnergy, m_colours.inventoryAverage};
        // The lines' range follows the direction's range in subPaneRanges.
        in.linesRange = &ranges[std::size_t(plot) + 1];
        if (carries) {
            // The three inventory carries follow one another from the plot index.
            for (int k = 0; k < 3; ++k)
                in.carries[std::size_t(k)] = &(*carries)[std::size_t(plot + k)];
        }
        plotInventory(visible, in);
        unit += 2;
    }
}

void C_K_CHART::showReadout()
{
    showInfoColumn();
    // Showing the readout also restarts the page clock, so the page just shown stays up a full
    // period.
    restartPageTimer();
}

void C_K_CHART::showInfoColumn()
{
    drawInfoColumn(m_visible);
    // Records the page drawn, so animation ticks redraw the column only when the page changes.
    m_pageDrawn = m_pageCounter;
}

void C_K_CHART::drawInfoColumn(QImage& visible) const
{
    const K_CHAR_FRAME_INFO& f = m_frame;
    if (f.infoWidth <= 0 || visible.isNull())
        return;
    const readout::ReadoutMode mode = readout::ReadoutMode::current();
    readout::InfoColumnOptions opt;
    opt.showVolume = f.showVolume;
    opt.showEnergyPercent = f.showEnergyPercent;
    opt.pageCounter = m_pageCounter;
    opt.first = m_first;
    const std::span<const marks::ReferencePrice> references = m_derived.references();
    // The reference price exists only for a cursor bar within the derived references.
    const int k = f.cursorIndex - m_derived.first();
    if (k >= 0 && k < int(references.size()))
        opt.reference = &references[std::size_t(k)];
    QPainter p(&visible);
    paintInfoColumn(p, readout::infoColumn(m_data, f.cursorIndex, opt, mode), false);
    p.end();
    // The sub-pane readouts follow the info column, for the same cursor bar.
    drawSubPaneReadouts(visible, f.cursorIndex);
}

void C_K_CHART::drawSubPaneReadouts(QImage& visible, int index) const
{
    const K_CHAR_FRAME_INFO& f = m_frame;
    // Nothing is drawn without sub-panes or with the index outside the bars.
    if (f.unitHeight <= 0 || index < 0 || index >= m_data.count())
        return;
    const readout::ReadoutMode mode = readout::ReadoutMode::current();
    const DayBar& bar = m_data.bars[std::size_t(index)];
    std::vector<kchart::ReadoutPane> panes;
    if (f.showBarTrend) {
        const std::span<const double> trend = m_derived.series(DailyDerived::BarTrend);
        const int k = index - m_derived.first();
        // A bar outside the derived series reads as 0.
        const double value = k >= 0 && k < int(trend.size()) ? trend[std::size_t(k)] : 0.0;
        // The first number of each pane is the units it takes, as in drawSubPanes: 1 for the bar
        // trend, 4 for the energies, 2 for the inventory.
        panes.push_back({1, {readout::barTrendReadout(value, f.barTrendMode % 2, mode)}, true});
    }
    if (f.showEnergy)
        panes.push_back({4, readout::energyReadout(bar, mode), true});
    if (f.showStorageMark)
        panes.push_back({2, readout::inventoryReadout(bar, mode), false});
    QPainter p(&visible);
    paintPaneReadouts(p, panes, true);
}

// ---- cursor and keys -----------------------------------------------------------------------

void C_K_CHART::followStopped()
{
    // The magnifier recentres on the cursor and the chart is drawn anew.
    refocus();
    redraw();
}

C_K_CHART::KeyResult C_K_CHART::keyDown(int key)
{
    // The magnifier before the key lets cursorKeyDone tell whether the key moved it.
    m_focusBeforeKey = m_focus;
    return KChartBase::keyDown(key);
}

void C_K_CHART::spaceKey()
{
    // Space goes back to the first page and restarts its clock; the column is redrawn only when
    // another page was showing.
    m_pageCounter = 0;
    restartPageTimer();
    if (m_pageDrawn != m_pageCounter)
        showInfoColumn();
}

void C_K_CHART::olderBarsWanted(KeyResult& r)
{
    r.needOlder = true;
    // The view asks the server for older bars with this text.
    r.olderRequest = olderHistoryRequestText(m_data);
}

void C_K_CHART::cursorKeyDone(KeyResult& r)
{
    refocus();
    const chartframe::Magnifier after = m_focus;
    // With the magnifier on, a key that moved its range needs a full redraw; otherwise the picture
    // stands.
    if (m_level > 0 && (after.lo != m_focusBeforeKey.lo || after.hi != m_focusBeforeKey.hi))
        redraw();
    r.movePointer = true;
    // The pointer goes to the cursor bar's centre.
    r.pointerPos = barPoint(m_frame.cursorIndex);
}

void C_K_CHART::sizeStep(int direction)
{
    // Only the sign of direction counts, one level per step; 0 leaves the level as it is.
    setMagnifierLevel(m_level + (direction > 0 ? 1 : direction < 0 ? -1 : 0));
    // An empty magnifier is centred on the cursor before the redraw.
    if (m_focus.count() == 0)
        refocus();
    redraw();
}

// ---- animation ------------------------------------------------------------------------------

bool C_K_CHART::animationTick(qint64 nowMs)
{
    // No tick draws during a tail repaint, before layout or without an animated layer.
    if (m_drawing || !m_laidOut || m_layerA.isNull())
        return false;
    if (m_lastTick >= 0 && nowMs - m_lastTick < kTickMinMs)
        return false;
    m_lastTick = nowMs;
    // The first tick starts the page clock.
    if (m_lastPageChange < 0)
        m_lastPageChange = nowMs;
    // One page change per period, however late the tick comes.
    if (nowMs - m_lastPageChange >= kPageMs) {
        m_lastPageChange = nowMs;
        ++m_pageCounter;
    }
    if (m_pageCounter != m_pageDrawn)
        showInfoColumn();

    // Each tick starts from the static layer, so last tick's animated marks and price line are
    // wiped.
    copyImage(m_layerB, m_layerA);
    // The phase the last animated mark reached is stored in the frame.
    if (m_frame.showHeadFundus || m_frame.showBSInfo)
        m_frame.markPhase = drawAnimated(m_layerA);
    // The tick count drives the mark phases and restarts with each derive.
    ++m_ticks;
    if (m_frame.showCursorPrice)
        drawCursorPriceLine(m_layerA);
    // Only the price pane is copied into the visible image; the sub-panes are left as they are.
    copyInto(m_visible, m_layerA, m_frame.plotLeft, m_frame.top);
    return true;
}

int C_K_CHART::drawAnimated(QImage& a) const
{
    const K_CHAR_FRAME_INFO& f = m_frame;
    const std::span<const marks::AnimatedMark> animated = m_derived.animated();
    int lastPhase = m_frame.markPhase;
    QPainter p;
    // m_animatedBars holds bar indices, thinned by the measuring pass; those outside the derived
    // marks or the slots are skipped.
    for (int i : m_animatedBars) {
        const int k = i - m_derived.first();
        if (k < 0 || k >= int(animated.size()) || k >= int(m_slots.size()))
            continue;
        const marks::AnimatedMark& am = animated[std::size_t(k)];
        // Each mark's phase follows from its start phase and the ticks so far.
        const int phase = marks::phaseAfterTicks(am.markPhase, m_ticks);
        // The phase of the last listed bar is returned, capped at 2, even for a mark that is not
        // drawn.
        lastPhase = std::min(phase, 2);
        if (!am.drawn || am.kind == marks::MarkKind::None)
            continue;
        const DayBar& d = m_data.bars[std::size_t(i)];
        const chartframe::Slot& s = m_slots[std::size_t(k)];
        const bool sell = marks::isSellSide(am.kind);
        // Animated marks stand on the wick ends like the static ones, at the mark's phase.
        const int y = iround(m_scale.y(sell ? d.high : d.low)) - f.pricePaneTop;
        const marks::MarkGeometry g = marks::markGeometry(am.kind, iround(s.centre), y, iround(s.width), phase);
        if (!p.isActive())
            p.begin(&a);
        paintMark(p, g, sell ? m_colours.sellArrow : m_colours.buyArrow);
    }
    return lastPhase;
}

// ---- hover hint ------------------------------------------------------------------------------

QString C_K_CHART::hintAt(int x, int y) const
{
    // hintBar gives the bar under the point, negative when there is none.
    const int i = hintBar(x, y);
    if (i < 0)
        return {};
    const DayBar& d = m_data.bars[std::size_t(i)];
    charthint::BarShown shown;
    const int k = i - m_derived.first();
    const std::span<const marks::MarkKind> statics = m_derived.staticMarks();
    const std::span<const marks::AnimatedMark> animated = m_derived.animated();
    // A static mark counts first; an animated mark counts only when it is drawn and not None.
    if (k >= 0 && k < int(statics.size()))
        shown.mark = statics[std::size_t(k)] != marks::MarkKind::None;
    if (!shown.mark && k >= 0 && k < int(animated.size()))
        shown.mark = animated[std::size_t(k)].drawn && animated[std::size_t(k)].kind != marks::MarkKind::None;
    // The decision price appears only with the decision line shown and the pointer on it.
    shown.onDecision = m_frame.showDecision && onPriceLine(y, d.decision);
    return charthint::dayBarHint(d, m_data.stock, shown, readout::ReadoutMode::current()).join(QLatin1Char('\n'));
}
