/*
 * Keeps one stock's minute bars and the values derived from them, and paints them as a price pane
 * with sub-panes below, an info column at the side and a caption and title row at the top. Each
 * payload goes through an intake function, and applyIntake derives again from the first changed
 * bar and then asks for a paint. A full drawChart paints the bars before the last kTailBars and
 * keeps that part as m_live: the price layer copy, the sub-pane rows, the line and plot carries,
 * and the scale and options it was drawn with. When a later change touches only bars after that
 * split and none of those recorded values differ, repaintTail restores the kept part and redraws
 * only the tail. animationTick copies layer B into layer A each time, draws the cursor price line
 * on A and pastes A into the visible image, so layer B itself never holds that line.
 */
#include "charts/MinuteChart.h"

#include "charts/ChartHints.h"
#include "charts/DailyReadout.h"
#include "charts/SeriesPlot.h"
#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstring>

using chartframe::fillRect;
using kchart::iround;
using kchart::rgb;
using minuterules::Shape;

namespace {

// The colour of a settings colour number (B * 65536 + G * 256 + R).
QColor fromNumber(std::int32_t n)
{
    // The red byte is the low one: 16744512 (255 * 65536 + 128 * 256 + 64) gives red 64, green
    // 128, blue 255.
    return QColor(n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF);
}

// One mark at a bar: x the slot centre, y the price (layer coordinates), sell side at
// the high (f = -5), buy side at the low (f = +5).
void paintShape(QPainter& p, Shape shape, bool sell, int x, int y, int slotWidth, const QColor& colour, const QColor& back)
{
    // A negative f moves the mark up, away from the high, and a positive f moves it down, away
    // from the low. w is at least 3, so c is at least 1 even on very narrow slots.
    const int f = sell ? -5 : 5;
    const int w = std::max(3, slotWidth);
    const int c = w / 2;
    switch (shape) {
    case Shape::Arrow: {
        p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        // The polyline runs from one barb to the tip and out along the shaft, then back to the tip
        // and on to the other barb. For a sell at y 100 with c 4, the barbs sit at y 90, the tip
        // at y 95 and the shaft end at y 85, so the tip points at the bar.
        const QPoint pts[] = {{x - c + 1, y + 2 * f}, {x, y + f}, {x, y + 3 * f}, {x, y + f}, {x + c - 1, y + 2 * f}};
        p.drawPolyline(pts, 5);
        break;
    }
    case Shape::Dot:
    case Shape::Ring: {
        // The ellipse is w - 1 tall. A sell ellipse ends 5 px above the high, and a buy ellipse
        // starts 5 px below the low. A ring is filled with the background colour so that only its
        // outline shows.
        const int top = sell ? y + f - (w - 1) : y + f;
        p.setPen(QPen(colour, 1));
        p.setBrush(shape == Shape::Dot ? QBrush(colour) : QBrush(back));
        p.drawEllipse(QRect(x - c + 1, top, std::max(1, 2 * c), std::max(1, w - 1)));
        break;
    }
    case Shape::None: break;
    }
}

// Over-rise / over-fall: two stacked filled triangles.
void paintTriangles(QPainter& p, bool sell, int x, int y, int slotWidth, const QColor& colour)
{
    const int f = sell ? -5 : 5;
    const int c = std::max(3, slotWidth) / 2;
    p.setPen(QPen(colour, 1));
    p.setBrush(colour);
    // The two triangles are a step of f apart. Each has its apex at yy + f and its base at yy +
    // 2f, so the apex points toward the bar and the second triangle stacks further out.
    for (int k = 0; k < 2; ++k) {
        const int yy = y + k * f;
        const QPoint tri[] = {{x, yy + f}, {x - c + 1, yy + 2 * f}, {x + c - 1, yy + 2 * f}};
        p.drawPolygon(tri, 3);
    }
}

// Least time between two animation ticks that draw.
constexpr qint64 kTickMinMs = 33;

// A price pane layer into the visible image at (x, y), cut at the image's edges.
void pastePane(QImage& visible, const QImage& pane, int x, int y)
{
    // The width and height are cut to what fits right of x and below y. Nothing is pasted when the
    // pane falls outside or starts at a negative position. Rows are copied as raw 4-byte pixels,
    // so both images must have 32-bit pixels.
    const int w = std::min(pane.width(), visible.width() - x);
    const int h = std::min(pane.height(), visible.height() - y);
    if (w <= 0 || h <= 0 || x < 0 || y < 0)
        return;
    for (int row = 0; row < h; ++row)
        std::memcpy(reinterpret_cast<QRgb*>(visible.scanLine(y + row)) + x, pane.constScanLine(row), std::size_t(w) * 4);
}

}  // namespace

C_K_CHART_MIN::C_K_CHART_MIN(QSize size, bool chinaMode) : KChartBase(size, chinaMode)
{
    // Deriving once on the empty bar list sizes every derived series to zero before the first
    // payload arrives.
    m_data.bars.reserve(40);
    m_frame.showBSInfo = 1;
    m_frame.showHeadFundus = 1;
    m_frame.showStorageMark = 1;
    // The plus and minus keys move the cursor price line, as on the daily chart.
    m_priceLineKeys = true;
    deriveBars();
}

C_K_CHART_MIN::~C_K_CHART_MIN()
{
    // A save is still due only when saving is turned on.
    if (m_saving)
        saveFile();
}

void C_K_CHART_MIN::setPeriod(int minutes)
{
    // Any value is forced into 1 to 60 minutes, so 0 becomes 1 and 90 becomes 60. A period equal
    // to the current one returns without clearing anything.
    minutes = std::clamp(minutes, 1, 60);
    if (minutes == m_data.period)
        return;
    flushSave();   // under the old period's file name
    m_data.period = minutes;
    // reset clears the bars, the view and the layout, so the new period starts empty.
    reset();
}

void C_K_CHART_MIN::setBars(std::vector<MinuteBar> bars)
{
    m_data.bars = std::move(bars);
    // The view starts at the first bar after the history, and m_recentre asks for the view to be
    // placed again.
    m_first = minuteFirstAfterHistory(m_data.count());
    m_recentre = true;
    deriveBars();
}

void C_K_CHART_MIN::setColours(const ChartColours& colours)
{
    m_colours = colours;
    // The band colours of the bars are built from the trend colours, so a colour change means
    // deriving again.
    deriveBars();
}

void C_K_CHART_MIN::applyOptions()
{
    deriveBars();
}

// ---- data steps ----------------------------------------------------------------------------

void C_K_CHART_MIN::deriveBars()
{
    deriveFrom(0);
}

void C_K_CHART_MIN::deriveFrom(std::size_t from)
{
    std::vector<MinuteBar>& bars = m_data.bars;
    const std::size_t n = bars.size();
    // m_barTrend has the size of the last derived bar count. When the count differs, for example
    // after a bar is appended, every series is out of line with the bars, so everything is derived
    // again from bar 0.
    if (m_barTrend.size() != n)
        from = 0;
    // With no bars the range is [0, 0], so m_first becomes 0.
    m_first = std::clamp(m_first, 0, std::max(0, int(n) - 1));
    minuterules::deriveSensorMarks(bars, m_chinaMode, from);
    minuterules::deriveBandColours(bars, std::int32_t(ChartColours::toNumber(m_colours.trendUp)),
                                   std::int32_t(ChartColours::toNumber(m_colours.trendDown)), from);
    // The trade replay always runs over all bars, whatever from is.
    m_trades = minuterules::replayTrades(bars);
    for (std::size_t i = from; i < n; ++i) {
        const minuterules::TradeStep& s = m_trades[i].step;
        // Trade marks show on the bars between the first and the last.
        bars[i].tradeMarked = (m_frame.showBSInfo && i > 0 && i + 1 < n && s.accepted &&
                               (s.atHigh != Shape::None || s.atLow != Shape::None)) ? 1 : 0;
    }
    // The series are resized only after the marks are set. Entries before from keep their old
    // values, and entries from from onward are filled below.
    m_barTrend.resize(n);
    for (auto& f : m_flows)
        f.resize(n);
    m_direction.resize(n);
    m_trend.resize(n);
    for (std::size_t i = from; i < n; ++i) {
        const MinuteBar& b = bars[i];
        // The bar trend is the close's percent distance from the navigation price, so a close of
        // 10.5 against a navigation of 10 gives 5.0. A zero navigation gives 0.
        m_barTrend[i] = b.navigation != 0 ? (b.close - b.navigation) * 100 / b.navigation : 0.0;
        for (int g = 0; g < 4; ++g)
            m_flows[g][i] = b.flows[g];
        m_direction[i] = b.storageDirection;
        m_trend[i] = b.storageTrend;
    }
    // The kept picture no longer matches the data. applyIntake sets it valid again only when the
    // change falls in the tail.
    m_live.valid = false;
}

MinuteIntakeContext C_K_CHART_MIN::context() const
{
    MinuteIntakeContext c;
    c.chinaMode = m_chinaMode;
    c.store = m_store;
    c.serverVersion = m_serverVersion;
    return c;
}

void C_K_CHART_MIN::applyIntake(const MinuteIntakeResult& r)
{
    // A rejected payload changes neither the data view nor the picture.
    if (!r.accepted)
        return;
    if (r.resetView) {
        m_first = minuteFirstAfterHistory(m_data.count());
        m_recentre = true;
    }
    // The data step is over all bars (a day is small); the bars before the change and
    // their picture stay as they were when only the last bars changed.
    const bool tail = !r.resetView && r.changedFrom > 0 && m_live.valid && r.changedFrom - m_first >= m_live.split;
    // Only the changed bars and what follows them are derived again (the trades are
    // replayed whole: codes only).
    deriveFrom(r.resetView ? 0 : std::size_t(std::max(0, r.changedFrom)));
    // deriveFrom has just cleared validity, so the kept picture is restored only for a tail
    // change.
    m_live.valid = tail;
    if (r.saveFile && m_saving)
        m_pendingSave.changed();
    // Cleared so that a payload that asks for no paint leaves no paint kind behind.
    m_lastPaint = 0;
    if (r.redraw)
        paintForPayload(tail ? 1 : 2);
}

bool C_K_CHART_MIN::paintChange(int kind)
{
    // Every payload since the last paint was a tail change against the same kept picture
    // when kind is 1 (another change invalidates it).
    m_lastPaint = 0;
    // A tail repaint refused by repaintTail, for example after a scale change, falls through to a
    // full redraw. m_lastPaint then holds 1 for a tail repaint, 2 for a full redraw and 0 when
    // neither painted.
    if (kind == 1 && m_live.valid && repaintTail())
        m_lastPaint = 1;
    else if (redraw())
        m_lastPaint = 2;
    return m_lastPaint != 0;
}

bool C_K_CHART_MIN::take(const MinuteIntakeResult& r)
{
    applyIntake(r);
    // The result is whether the payload was accepted, not whether anything was painted.
    return r.accepted;
}

bool C_K_CHART_MIN::takeHistory(QByteArrayView payload)
{
    return take(intakeMinuteHistory(m_data, payload, context()));
}

bool C_K_CHART_MIN::takeUpdate(QByteArrayView payload)
{
    return take(intakeMinuteUpdate(m_data, payload, context()));
}

bool C_K_CHART_MIN::takeStrength(QByteArrayView payload)
{
    return take(intakeMinuteStrength(m_data, payload, context()));
}

bool C_K_CHART_MIN::saveFile() const
{
    return saveData(m_data, &minutedata::saveMinuteFile);
}

bool C_K_CHART_MIN::loadFile(const STOCK_NAME& stock)
{
    setDayChartStock(m_data.stock, stock, m_chinaMode);
    const bool ok = readData(m_data, &minutedata::loadMinuteFile);
    // After a failed read the chart is left with no bars instead of a partly read set.
    if (!ok)
        m_data.bars.clear();
    m_first = minuteFirstAfterHistory(m_data.count());
    return showLoaded(ok);
}

void C_K_CHART_MIN::reset()
{
    // The pending save is written before the bars it belongs to are cleared.
    flushSave();
    m_data.bars.clear();
    resetView();
    deriveBars();
    layoutFrame();
}

// ---- layout ----------------------------------------------------------------------------------

int C_K_CHART_MIN::paneUnits(int* energyUnits) const
{
    // Spot goods give the energy group three units, because the Large group is left out both when
    // ranges are taken and when panes are drawn. Otherwise it gets four. With all three panes
    // shown and no spot goods the total is 1 + 4 + 1 = 6.
    const int energy = m_data.spotGoods() ? 3 : 4;
    if (energyUnits)
        *energyUnits = energy;
    return (m_frame.showBarTrend ? 1 : 0) + (m_frame.showEnergy ? energy : 0) + (m_frame.showStorageMark ? 1 : 0);
}

bool C_K_CHART_MIN::layoutFrame()
{
    if (!measureFont())
        return false;
    m_visible.fill(m_colours.back);
    const QFontMetrics fm(m_font);
    K_CHAR_FRAME_INFO& f = m_frame;
    m_captionHeight = m_metrics.oneHeight + 4;
    const int titleRow = m_metrics.oneHeight + 2;
    f.left = 0;
    // The frame starts below both the caption panel and the title row.
    f.top = m_captionHeight + titleRow;
    f.width = m_visible.width();
    f.height = m_visible.height() - f.top;
    f.labelSize = QSize(m_metrics.labelExtent.width() + 3, m_metrics.labelExtent.height());
    // The info column is as wide as eleven full-width characters in the chart font, and the plot
    // takes the rest of the width.
    f.infoWidth = fm.horizontalAdvance(QStringLiteral(u"日日日日日日日日日日日"));
    f.plotLeft = 0;
    f.pricePaneTop = f.top;
    f.plotWidth = f.width - f.infoWidth;
    f.plotRight = f.plotLeft + f.plotWidth;
    f.rowHeight = m_metrics.oneHeight + 5;
    f.bandTop = 0;
    f.bandHeight = 0;
    const int units = paneUnits(nullptr);
    // The price pane is first taken as 55% of the height, and the rest is shared among the units,
    // with one extra unit left out when there are three or fewer. With a height of 500: 6 units
    // give 225 / 6 = 37 per unit, a 222 sub-pane and a 278 price pane. 2 units give 225 / 3 = 75
    // per unit, a 150 sub-pane and a 350 price pane.
    f.pricePaneHeight = iround(f.height * 0.55);
    if (units > 0) {
        const int spare = units <= 3 ? 1 : 0;
        f.unitHeight = std::max(0, (f.height - f.pricePaneHeight) / (units + spare));
        f.subPaneHeight = f.unitHeight * units;
        f.pricePaneHeight = f.height - f.subPaneHeight;
    } else {
        f.unitHeight = 0;
        f.subPaneHeight = 0;
        f.pricePaneHeight = f.height;
    }
    f.subPaneTop = f.top + f.pricePaneHeight;
    // The frame has no room to draw, and the caller skips the chart.
    if (f.plotWidth <= 0 || f.pricePaneHeight <= 0 || f.height <= 0)
        return false;
    fitLayer(m_layerB);
    m_layerB.fill(m_colours.back);
    keepCursorYInPane();
    return true;
}

void C_K_CHART_MIN::layoutSlots(int count)
{
    // Slots share the plot width evenly as doubles, so with 800 px and 50 visible bars each slot
    // is 16 px. Slots 4 px or wider lose one pixel as a gap between bars.
    const int visible = count - m_first;
    m_slots.resize(std::size_t(std::max(0, visible)));
    const double w = visible > 0 ? double(m_frame.plotWidth) / visible : 0.0;
    m_frame.barWidth = w;
    m_frame.focusWidth = 0;
    m_frame.focusBarWidth = 0;
    for (int k = 0; k < visible; ++k) {
        chartframe::Slot& s = m_slots[std::size_t(k)];
        s.left = m_frame.plotLeft + k * w;
        s.right = s.left + w;
        s.rawWidth = w;
        s.width = w >= 4 ? w - 1 : w;
        s.centre = iround(s.left) + s.width / 2;
    }
    // The pixel columns that drawing uses (left, centre, dense) are taken from these slots.
    m_pixels.assign(m_slots);
}

// ---- full redraw -----------------------------------------------------------------------------

chartframe::PriceRange C_K_CHART_MIN::priceRange() const
{
    // The decision and navigation prices count toward the range as well, so their lines stay
    // inside the pane.
    chartframe::PriceRange range;
    for (int i = m_first; i < m_data.count(); ++i) {
        const MinuteBar& b = m_data.bars[std::size_t(i)];
        range.add(b.high, b.low, b.decision, b.navigation);
    }
    return range;
}

bool C_K_CHART_MIN::makeScale(const chartframe::PriceRange& range, chartframe::PriceScale& scale) const
{
    // The scale keeps a 30 px margin at the top and bottom of the pane, so a pane of 60 px or
    // less, or an empty or flat range, gives no scale. For example, a 360 px pane over a span of
    // 2.0 gives 150 px per price unit, the bottom at pane top + 330, and a top price 0.2 above the
    // maximum.
    const double span = range.max - range.min;
    const int paneH = m_frame.pricePaneHeight;
    if (!range.valid() || !(span > 0) || paneH <= 60)
        return false;
    scale = chartframe::PriceScale{};
    scale.min = range.min;
    scale.max = range.max;
    scale.pixelsPerPrice = (paneH - 60) / span;
    scale.bottomY = m_frame.pricePaneTop + paneH - 30;
    scale.pricePerPixel = 1 / scale.pixelsPerPrice;
    scale.topPrice = range.max + 30 * scale.pricePerPixel;
    scale.paneTop = m_frame.pricePaneTop;
    return true;
}

QByteArray C_K_CHART_MIN::paintOptions() const
{
    const K_CHAR_FRAME_INFO& f = m_frame;
    const std::uint8_t flags[] = {f.showDecision, f.showBSInfo, f.showHeadFundus, f.showNavigation,
                                  f.showEnergy, f.showStorageMark, f.showBarTrend};
    return QByteArray(reinterpret_cast<const char*>(flags), qsizetype(sizeof flags)) + QByteArray::number(f.energyMode);
}

void C_K_CHART_MIN::copyLayerToVisible()
{
    // Layer B covers the plot from the frame top. Its rows are copied into the visible image at
    // the plot's left edge, and only as many rows as fit are copied.
    const int h = std::min(m_layerB.height(), m_visible.height() - m_frame.top);
    for (int row = 0; row < h; ++row)
        std::memcpy(reinterpret_cast<QRgb*>(m_visible.scanLine(m_frame.top + row)) + m_frame.plotLeft, m_layerB.constScanLine(row),
                    std::size_t(m_layerB.width()) * 4);
}

bool C_K_CHART_MIN::drawChart()
{
    // Validity is cleared first, so a redraw that stops early leaves no kept picture behind.
    m_live.valid = false;
    const int count = m_data.count();
    const bool laid = layoutFrame();
    if (laid)
        drawCaptionAndTitle(m_visible);
    // Fewer than 2 bars, or more bars than plot pixels: nothing but the background.
    if (!laid || count < 2 || count > m_frame.plotWidth)
        return false;
    if (!makeScale(priceRange(), m_scale))
        return false;
    m_frame.pricePerPixel = m_scale.pricePerPixel;
    m_frame.topPrice = m_scale.topPrice;

    const int cursor = settleCursor(count);

    layoutSlots(count);
    // The bars before the last ones first, kept for the updates of the last ones.
    const int n = int(m_slots.size());
    // The split is a slot index, clamped to the visible slots. With 100 bars and m_first 20 it is
    // 80 - kTailBars, and never below 0 or above 80.
    const int split = std::clamp(count - kTailBars - m_first, 0, n);
    LivePicture& live = m_live;
    LinePoint line;
    // line receives the decision line's last point, so the tail part continues the same line.
    drawBars(m_layerB, 0, split, line);
    live.split = split;
    live.line = line;
    // Into the buffer of the last redraw when the size held.
    if (live.head.size() == m_layerB.size() && live.head.format() == m_layerB.format())
        std::memcpy(live.head.bits(), m_layerB.constBits(), std::size_t(m_layerB.sizeInBytes()));
    else
        live.head = m_layerB.copy();
    // The sub-pane head is drawn straight into the visible image, and its rows are then kept
    // together with the per-plot carries at the split.
    live.paneCarries.clear();
    drawSubPanes(m_visible, 0, split, &live.paneCarries);
    chartframe::copyRows(m_visible, live.panes, m_frame.subPaneTop, m_frame.subPaneHeight);
    // These recorded values are what repaintTail compares before it reuses the kept part.
    live.paneRanges = subPaneRanges();
    live.count = count;
    live.first = m_first;
    live.size = m_visible.size();
    live.scale = m_scale;
    live.options = paintOptions();
    live.valid = true;

    // The extreme labels are drawn after the tail, over the whole range, so they never land in the
    // kept head. Their bars can change with each update.
    drawBars(m_layerB, split, n, line);
    drawExtremeLabels(m_layerB);
    // The tail draws with a copy, so the kept carries stay at the split for later tail repaints.
    std::vector<std::vector<SeriesCarry>> carries = live.paneCarries;
    drawSubPanes(m_visible, split, n, &carries);
    copyLayerToVisible();
    finishRedraw(cursor, true);
    return true;
}

bool C_K_CHART_MIN::repaintTail()
{
    LivePicture& live = m_live;
    const int count = m_data.count();
    chartframe::PriceScale scale;
    // Every recorded condition must still hold: nothing else drawing, the same bar count, first
    // bar, image sizes, slot count, scale, options and sub-pane ranges. For example, a new high
    // above the recorded scale maximum changes the scale, so this returns false and the caller
    // makes a full redraw.
    if (!live.valid || m_drawing || !m_laidOut || count != live.count || m_first != live.first
        || m_visible.size() != live.size || live.head.size() != m_layerB.size()
        || int(m_slots.size()) != count - m_first || !makeScale(priceRange(), scale) || scale.min != live.scale.min
        || scale.max != live.scale.max || scale.pixelsPerPrice != live.scale.pixelsPerPrice
        || scale.bottomY != live.scale.bottomY || paintOptions() != live.options
        || !sameRanges(subPaneRanges(), live.paneRanges))
        return false;
    // m_drawing keeps animationTick from copying layer B while it is half drawn.
    m_drawing = true;
    m_cursorLineX = -1;
    const int cursor = settleCursor(count);
    drawCaptionAndTitle(m_visible);
    // Layer B goes back to the kept head, and the tail bars are drawn from the split with the line
    // point saved there.
    std::memcpy(m_layerB.bits(), live.head.constBits(), std::size_t(m_layerB.sizeInBytes()));
    LinePoint line = live.line;
    drawBars(m_layerB, live.split, int(m_slots.size()), line);
    drawExtremeLabels(m_layerB);
    // The kept sub-pane rows are pasted back first, so the tail plots draw over the same head the
    // carries describe.
    chartframe::pasteRows(live.panes, m_visible, m_frame.subPaneTop);
    std::vector<std::vector<SeriesCarry>> carries = live.paneCarries;
    drawSubPanes(m_visible, live.split, int(m_slots.size()), &carries);
    copyLayerToVisible();
    finishRedraw(cursor, true);
    m_drawing = false;
    return true;
}

void C_K_CHART_MIN::drawBars(QImage& b, int from, int to, LinePoint& line) const
{
    // The band is drawn first so that candles, the decision line and the marks lie over it.
    if (from >= to)
        return;
    drawBand(b, from, to);
    drawCandles(b, from, to);
    drawDecisionLine(b, from, to, line);
    drawMarks(b, from, to);
}

void C_K_CHART_MIN::drawBand(QImage& b, int from, int to) const
{
    if (!m_frame.showNavigation)
        return;
    const chartframe::Canvas canvas(b);
    // An up-coloured band fills from the navigation price down to the pane bottom, and any other
    // colour fills from the pane top down to that price. The y value is clamped to -1 through
    // bottom + 1 so that off-pane prices still give a full or empty column.
    const int bottom = b.height() - 1;
    const unsigned up = rgb(m_colours.trendUp);
    for (std::size_t k = std::size_t(std::max(0, from)); k < std::min(m_slots.size(), std::size_t(std::max(0, to))); ++k) {
        const MinuteBar& d = m_data.bars[std::size_t(m_first) + k];
        if (d.navigation == 0)
            continue;
        const unsigned colour = rgb(fromNumber(d.bandColour));
        const int w = std::max(1, iround(m_slots[k].width + 1));
        // Dense slots start the band at the slot centre, and other slots centre the band on it.
        const int x = m_pixels.dense[k] ? m_pixels.centre[k] : m_pixels.centre[k] - w / 2;
        const int y = std::clamp(iround(m_scale.y(d.navigation)) - m_frame.pricePaneTop, -1, bottom + 1);
        if (colour == up)
            fillRect(canvas, x, std::max(y, 0), w, bottom - std::max(y, 0) + 1, colour);
        else
            fillRect(canvas, x, 0, w, std::min(y + 1, bottom) + 1, colour);
    }
}

void C_K_CHART_MIN::drawCandles(QImage& b, int from, int to) const
{
    const chartframe::Canvas canvas(b);
    const int paneTop = m_frame.pricePaneTop;
    const int count = m_data.count();
    const unsigned upC = rgb(m_colours.up), downC = rgb(m_colours.down), centreC = rgb(m_colours.centre);
    const unsigned predictionC = rgb(m_colours.predictionBar), fillC = rgb(m_colours.upFill);
    for (std::size_t k = std::size_t(std::max(0, from)); k < std::min(m_slots.size(), std::size_t(std::max(0, to))); ++k) {
        const int i = m_first + int(k);
        const MinuteBar& d = m_data.bars[std::size_t(i)];
        // A flat bar takes the prediction colour when it is the last bar and the centre colour
        // otherwise.
        const unsigned colour = d.close > d.open ? upC : d.close < d.open ? downC : (i == count - 1 ? predictionC : centreC);
        const int x = m_pixels.centre[k];
        const int yh = iround(m_scale.y(d.high)) - paneTop;
        const int yl = iround(m_scale.y(d.low)) - paneTop;
        const int yo = iround(m_scale.y(d.open)) - paneTop;
        const int yc = iround(m_scale.y(d.close)) - paneTop;
        const int top = std::min(yo, yc), bottom = std::max(yo, yc);
        // The wicks run from the high to the body top and from the body bottom to the low.
        chartframe::fillColumn(canvas, x, yh, top, colour);
        chartframe::fillColumn(canvas, x, bottom, yl, colour);
        const int left = m_pixels.left[k];
        const int w = std::max(1, iround(m_slots[k].width));
        // A rising bar wider than 2 px gets an outline with its inside filled in upFill. Every
        // other bar is filled solid.
        if (d.close > d.open && w > 2) {
            fillRect(canvas, left, top, w, bottom - top + 1, colour);
            fillRect(canvas, left + 1, top + 1, w - 2, bottom - top - 1, fillC);
        } else {
            fillRect(canvas, left, top, w, bottom - top + 1, colour);
        }
    }
}

void C_K_CHART_MIN::drawDecisionLine(QImage& b, int from, int to, LinePoint& line) const
{
    if (!m_frame.showDecision)
        return;
    const chartframe::Canvas canvas(b);
    const unsigned colour = rgb(m_colours.decision);
    // The line resumes at the point the previous call left. A bar without a positive decision
    // price breaks the line, and the line starts again at the next bar that has one.
    bool have = line.have;
    int px = line.x, py = line.y;
    for (std::size_t k = std::size_t(std::max(0, from)); k < std::min(m_slots.size(), std::size_t(std::max(0, to))); ++k) {
        const MinuteBar& d = m_data.bars[std::size_t(m_first) + k];
        if (!(d.decision > 0)) {
            have = false;
            continue;
        }
        const int x = m_pixels.left[k];
        const int y = iround(m_scale.y(d.decision)) - m_frame.pricePaneTop;
        if (have)
            chartframe::drawLine(canvas, px, py, x, y, colour);
        px = x;
        py = y;
        have = true;
    }
    // The end state is handed back, so a call over the following slots joins on.
    line = LinePoint{have, px, py};
}

void C_K_CHART_MIN::drawMarks(QImage& b, int from, int to) const
{
    if (!m_frame.showBSInfo && !m_frame.showHeadFundus)
        return;
    // The painter is begun only at the first bar with something to draw, so a range without marks
    // never opens one.
    QPainter p;
    const int paneTop = m_frame.pricePaneTop;
    for (std::size_t k = std::size_t(std::max(0, from)); k < std::min(m_slots.size(), std::size_t(std::max(0, to))); ++k) {
        const std::size_t i = std::size_t(m_first) + k;
        const MinuteBar& d = m_data.bars[i];
        const int x = m_pixels.centre[k];
        const int w = iround(m_slots[k].width);
        const int yHigh = iround(m_scale.y(d.high)) - paneTop;
        const int yLow = iround(m_scale.y(d.low)) - paneTop;
        // tradeMarked already includes the showBSInfo setting, because deriveFrom clears it when
        // that option is off.
        if (d.tradeMarked) {
            if (!p.isActive()) {
                p.begin(&b);
                p.setRenderHint(QPainter::Antialiasing, false);
            }
            const minuterules::TradeStep& s = m_trades[i].step;
            paintShape(p, s.atHigh, true, x, yHigh, w, m_colours.sellArrow, m_colours.back);
            paintShape(p, s.atLow, false, x, yLow, w, m_colours.buyArrow, m_colours.back);
        }
        // A U mark stacks sell-side triangles above the high, and a D mark stacks buy-side
        // triangles below the low.
        if (m_frame.showHeadFundus && (d.mark == 'U' || d.mark == 'D')) {
            if (!p.isActive())
                p.begin(&b);
            if (d.mark == 'U')
                paintTriangles(p, true, x, yHigh, w, m_colours.sellArrow);
            else
                paintTriangles(p, false, x, yLow, w, m_colours.buyArrow);
        }
    }
}

void C_K_CHART_MIN::drawExtremeLabels(QImage& b) const
{
    // The highest high (its first bar) above the wick, the lowest low below it.
    int hi = -1, lo = -1;
    for (std::size_t k = 0; k < m_slots.size(); ++k) {
        const MinuteBar& d = m_data.bars[std::size_t(m_first) + k];
        // The strict comparison keeps the first bar among equal highs. Lows of 0 or below are
        // skipped, so lo can stay -1 and then no low label is drawn.
        if (hi < 0 || d.high > m_data.bars[std::size_t(m_first + hi)].high)
            hi = int(k);
        if (d.low > 0 && (lo < 0 || d.low < m_data.bars[std::size_t(m_first + lo)].low))
            lo = int(k);
    }
    if (hi < 0)
        return;
    QPainter p(&b);
    const QFont font = chartframe::labelFont(9, true);
    p.setFont(font);
    const QFontMetrics fm(font);
    p.setPen(m_colours.back == QColor(0, 0, 0) ? m_colours.extremeLabelOnBlack : m_colours.extremeLabel);
    auto label = [&](int k, double price, bool above) {
        const QString text = chartframe::formatPrice(price, m_data.stock.decimals);
        int x = m_pixels.centre[std::size_t(k)];
        // A label that would run past the plot's right edge is moved left by its width less 3 px.
        if (x + fm.horizontalAdvance(text) > m_frame.plotWidth)
            x -= fm.horizontalAdvance(text) - 3;
        const int y = iround(m_scale.y(price)) - m_frame.pricePaneTop;
        p.drawText(x, above ? y - 5 - fm.descent() : y + 5 + fm.ascent(), text);
    };
    label(hi, m_data.bars[std::size_t(m_first + hi)].high, true);
    if (lo >= 0)
        label(lo, m_data.bars[std::size_t(m_first + lo)].low, false);
}

void C_K_CHART_MIN::drawCaptionAndTitle(QImage& visible) const
{
    // The caption panel, then the title row with the stock and the latest bar.
    QPainter p(&visible);
    p.setFont(m_font);
    p.fillRect(0, 0, visible.width(), m_captionHeight, QColor(212, 208, 200));
    p.setPen(Qt::black);
    // The caption is the same text in simplified or traditional characters, chosen by the code
    // page mode.
    const QString caption = CodePage::isChinaMode() ? QStringLiteral(u"手动下单") : QStringLiteral(u"手動下單");
    p.drawText(QRect(4, 0, visible.width() - 8, m_captionHeight), Qt::AlignVCenter | Qt::AlignLeft, caption);
    paintTitleRow(p, m_captionHeight, minuterules::titleRow(m_data, readout::ReadoutMode::current()));
}

// The ranges the sub-pane plots are scaled to (over the visible bars), in their order.
std::vector<SeriesRange> C_K_CHART_MIN::subPaneRanges() const
{
    // The ranges come in the same order as the plots in drawSubPanes, and the storage pane gives
    // two of them, direction then trend. The result is empty when no unit has height.
    std::vector<SeriesRange> out;
    const K_CHAR_FRAME_INFO& f = m_frame;
    if (f.unitHeight <= 0)
        return out;
    auto rangeOf = [&](const std::vector<double>& series) {
        SeriesRange r;
        for (std::size_t i = std::size_t(std::max(0, m_first)); i < series.size(); ++i)
            r.add(series[i]);
        return r;
    };
    int energyUnits = 4;
    paneUnits(&energyUnits);
    if (f.showBarTrend)
        out.push_back(rangeOf(m_barTrend));
    if (f.showEnergy) {
        for (int g = 0; g < 4; ++g) {
            if (!(g == MinuteBar::Large && energyUnits == 3))
                out.push_back(rangeOf(m_flows[g]));
        }
    }
    if (f.showStorageMark) {
        out.push_back(rangeOf(m_direction));
        out.push_back(rangeOf(m_trend));
    }
    return out;
}

void C_K_CHART_MIN::drawSubPanes(QImage& visible, int from, int to, std::vector<std::vector<SeriesCarry>>* carries) const
{
    const K_CHAR_FRAME_INFO& f = m_frame;
    if (f.unitHeight <= 0)
        return;
    const int count = m_data.count();
    int energyUnits = 4;
    paneUnits(&energyUnits);
    // At most 1 + 4 + 3 = 8 plots take a carry, so eight slots always cover every layout.
    if (carries && carries->size() < 8)
        carries->resize(8);
    int plot = 0;   // index into carries
    // run gives each plot the drawing range and the next carry slot in turn.
    auto run = [&](SeriesPlotArgs& a) {
        a.from = from;
        a.to = to;
        a.carry = carries ? &(*carries)[std::size_t(plot)] : nullptr;
        ++plot;
    };
    int unit = 0;
    if (f.showBarTrend) {
        SeriesPlotArgs a = plotArgs(f.unitHeight, unit, count, m_first);
        a.bottomBase = true;
        a.positive = {m_colours.headBottomUp};
        a.other = {m_colours.headBottomDown};
        a.series = {m_barTrend};
        run(a);
        plotSeries(visible, f, m_slots, a);
        unit += 1;
    }
    if (f.showEnergy) {
        for (int g = 0; g < 4; ++g) {
            if (g == MinuteBar::Large && energyUnits == 3)
                continue;
            SeriesPlotArgs a = plotArgs(f.unitHeight, unit, count, m_first);
            a.bars = false;
            a.colourByChange = true;
            a.positive = {m_colours.energyUp};
            a.other = {m_colours.energyDown};
            a.series = {m_flows[g]};
            run(a);
            plotSeries(visible, f, m_slots, a);
            unit += 1;
        }
    }
    if (f.showStorageMark) {
        kchart::InventoryPlot in;
        // The energy mode is folded into 0 to 4, even when negative: -1 gives 4.
        in.mode = ((f.energyMode % 5) + 5) % 5;
        in.base = plotArgs(f.unitHeight, unit, count, m_first);
        in.base.from = from;
        in.base.to = to;
        in.direction = m_direction;
        in.lines = {m_trend};
        in.lineColours = {QColor(0, 0, 255)};
        // The inventory plot takes three carries in a row, starting at the next free slot.
        if (carries) {
            for (int k = 0; k < 3; ++k)
                in.carries[std::size_t(k)] = &(*carries)[std::size_t(plot + k)];
        }
        plotInventory(visible, in);
        unit += 1;
    }
}

void C_K_CHART_MIN::drawInfoColumn(QImage& visible) const
{
    const K_CHAR_FRAME_INFO& f = m_frame;
    if (f.infoWidth <= 0 || visible.isNull())
        return;
    const readout::ReadoutMode mode = readout::ReadoutMode::current();
    QPainter p(&visible);
    // The info column describes the cursor bar. The sub-pane read-outs below are drawn only when
    // that index is a real bar.
    paintInfoColumn(p, minuterules::infoColumn(m_data, m_trades, f.cursorIndex, mode), true);
    p.setClipping(false);
    // Sub-pane read-outs, one row a unit.
    const int index = f.cursorIndex;
    if (f.unitHeight <= 0 || index < 0 || index >= m_data.count())
        return;
    const MinuteBar& bar = m_data.bars[std::size_t(index)];
    std::vector<kchart::ReadoutPane> panes;
    auto pane = [&](std::vector<QString> rows) { panes.push_back({int(rows.size()), std::move(rows), true}); };
    if (f.showBarTrend)
        pane({minuterules::minuteBarTrendReadout(bar, mode)});
    if (f.showEnergy)
        pane(minuterules::minuteEnergyReadout(bar, m_data.spotGoods(), mode));
    if (f.showStorageMark) {
        // Inventory modes 3 and 4 show the trend read-out, and modes 0 to 2 show the direction
        // read-out.
        const int inv = ((f.energyMode % 5) + 5) % 5;
        pane({inv >= 3 ? minuterules::inventoryTrendReadout(bar, mode) : minuterules::inventoryDirectionReadout(bar, mode)});
    }
    paintPaneReadouts(p, panes, false);
}

// ---- cursor and keys ---------------------------------------------------------------------------

void C_K_CHART_MIN::cursorKeyDone(KeyResult& r)
{
    // The pointer moves to the cursor slot's centre only when the cursor bar is on screen.
    const int k = m_frame.cursorIndex - m_first;
    if (k >= 0 && k < int(m_slots.size())) {
        r.movePointer = true;
        r.pointerPos = QPoint(m_pixels.centre[std::size_t(k)], m_frame.cursorY);
    }
}

bool C_K_CHART_MIN::animationTick(qint64 nowMs)
{
    if (m_drawing || !m_laidOut || m_layerB.isNull() || !m_frame.showCursorPrice)
        return false;
    // Ticks less than 33 ms after the last drawing tick are skipped. A clock that goes back (nowMs
    // before m_lastTick) draws at once.
    if (m_lastTick >= 0 && nowMs >= m_lastTick && nowMs - m_lastTick < kTickMinMs)
        return false;
    m_lastTick = nowMs;
    // Layer A is rebuilt only when its size or format no longer matches layer B.
    if (m_layerA.size() != m_layerB.size() || m_layerA.format() != m_layerB.format())
        m_layerA = QImage(m_layerB.size(), m_layerB.format());
    // Layer A starts from a fresh copy of layer B on each tick, so an earlier cursor line never
    // stays in the picture.
    std::memcpy(m_layerA.bits(), m_layerB.constBits(), std::size_t(m_layerB.sizeInBytes()));
    drawCursorPriceLine(m_layerA);
    pastePane(m_visible, m_layerA, m_frame.plotLeft, m_frame.top);
    return true;
}

// ---- hover hint ------------------------------------------------------------------------------

QString C_K_CHART_MIN::hintAt(int x, int y) const
{
    // The shown flags mirror what the painting drew for this bar: its trade mark, its U or D
    // triangles when those are on, and the decision line when it is shown and y lies on it.
    const int i = hintBar(x, y);
    if (i < 0)
        return {};
    const MinuteBar& d = m_data.bars[std::size_t(i)];
    charthint::BarShown shown;
    shown.mark = d.tradeMarked != 0;
    shown.sensor = m_frame.showHeadFundus && (d.mark == 'U' || d.mark == 'D');
    shown.onDecision = m_frame.showDecision && onPriceLine(y, d.decision);
    return charthint::minuteBarHint(m_data, m_trades, i, shown, readout::ReadoutMode::current()).join(QLatin1Char('\n'));
}
