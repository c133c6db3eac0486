/*
 * Draws the futures coefficient chart into an off-screen image and keeps a cursor read-out painted
 * over it. render copies the records, computes the layout from the client size, then draws the
 * title, the coefficient lines around a zero line, the long and short signal markers, the energy
 * bands, the value axis and the time axis in that order. drawAxes sets the grid top that drawTimes
 * and the overlay's cursor line start from. stepCursor and followMouse move the cursor index, and
 * paintOverlay draws the cursor line and a four-column read-out of that record below the plot. All
 * of these depend on the scale render sets, so they do nothing until a render has reached a valid
 * scale.
 */
#include "futures/FuturesChart.h"

#include "charts/ChartFrame.h"
#include "foundation/CodePage.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace futures {

namespace {

// Picks the Big5-form or the GB-form text; both are UTF-8 literals, so the choice only changes
// which characters show.
QString two(const char* big5Form, const char* gbForm, bool gbDisplay)
{
    return QString::fromUtf8(gbDisplay ? gbForm : big5Form);
}

// The font's line height, or 1 when a digit's bounding box comes out empty, so layout arithmetic
// never works with a zero height.
int oneHeight(const QFont& f)
{
    return QFontMetrics(f).boundingRect(QStringLiteral("1")).height() > 0 ? QFontMetrics(f).height() : 1;
}

// Record times are seconds since the epoch read as UTC, so hours and dates show as stored, with no
// local-zone shift.
QDateTime utc(std::int32_t t)
{
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
}

QFont axisFont(int size)
{
    QFont f = chartframe::labelFont(size, false);
    f.setFixedPitch(true);
    return f;
}

// The signal words come in the server's code page of the mode.
bool holdsWord(const QByteArray& signal, const char* word, bool chinaMode)
{
    const QString w = QString::fromUtf8(word);
    // The word is encoded to GB in China mode and to Big5 otherwise, then searched as bytes in the
    // raw signal, so a match anywhere in it counts.
    return signal.contains(chinaMode ? CodePage::encodeGb(w) : CodePage::encodeBig5(w));
}

}  // namespace

QColor energyColour(int energy, bool positive)
{
    // One row per energy: column 0 is used for a non-negative value, column 1 for a negative one.
    // The energy index is clamped into the rows, so an index past the end takes the last row.
    static const QRgb colours[kEnergies][2] = {
        {0x00FF00, 0x008000}, {0x00FFFF, 0x008080}, {0xFF00FF, 0x800080}, {0xFF0000, 0x800000}};
    return QColor(colours[std::clamp(energy, 0, kEnergies - 1)][positive ? 0 : 1]);
}

QFont programFontAt(int size)
{
    const ProgramFont pf = CodePage::programFont();
    QFont f;
    QStringList families = pf.families;
    // DejaVu Sans Mono goes second, after the program font's first family, or first when the
    // program font lists none.
    families.insert(families.isEmpty() ? 0 : 1, QStringLiteral("DejaVu Sans Mono"));
    f.setFamilies(families);
    // The size becomes pixels at 4/3: size 9 gives 12 px, and the result is never below 1.
    f.setPixelSize(std::max(1, size * 4 / 3));
    return f;
}

FuturesLayout computeLayout(QSize client)
{
    FuturesLayout l;
    // The font size grows with the window: an 800x600 client gives 1400 / 118 + 1 = 12.
    l.fontSize = (client.width() + client.height()) / 118 + 1;
    // The plot starts below the title line, which is drawn two sizes larger, plus a 20 px gap.
    l.top = oneHeight(programFontAt(l.fontSize + 2)) + 20;
    // 50 px stay free on the right for the value labels drawAxes writes past the plot.
    l.plotWidth = client.width() - l.left - 50;
    // Below the plot stay five text lines and 30 px for the time and date labels and the read-out
    // rows.
    l.plotHeight = client.height() - l.top - 5 * oneHeight(programFontAt(l.fontSize)) - 30;
    return l;
}

FuturesChart::FuturesChart(int series, bool chinaMode, bool gbDisplay)
    : m_series(std::clamp(series, 0, kSeriesCount - 1)), m_china(chinaMode), m_gbDisplay(gbDisplay)
{
}

QString FuturesChart::title() const
{
    // Without a contract the title names the combined index; with one, the display name fills %1.
    if (!contract())
        return two("期貨指數綜合係數線圖分析", "期货指数综合系数线图分析", m_gbDisplay);
    return two("%1指數係數線圖分析", "%1指数系数线图分析", m_gbDisplay).arg(m_displayName);
}

bool FuturesChart::render(QSize client)
{
    // Fewer than two records or an empty client return false before anything is touched, so the
    // previous image, scale and drawn records stay as they were.
    if (m_records.size() < 2 || client.width() <= 0 || client.height() <= 0)
        return false;
    // The drawing works on a copy; stepCursor, followMouse and paintOverlay all use this copy
    // until the next render.
    m_drawn = m_records;
    m_layout = computeLayout(client);
    // The scale is reset here, so a render that stops early leaves valid false and the cursor
    // methods refuse.
    m_scale = FuturesScale{};
    m_image = QImage(client, QImage::Format_RGB32);
    m_image.fill(Qt::white);
    QPainter p(&m_image);

    // 1. the title.
    p.setFont(programFontAt(m_layout.fontSize + 2));
    p.setPen(QColor(255, 0, 0));
    const QString t = title();
    p.drawText(QRect(0, 0, client.width(), oneHeight(p.font())), Qt::AlignHCenter | Qt::AlignTop, t);

    // 2. the line-chart scale over the four integer fields of every record.
    const FuturesLayout& l = m_layout;
    // Seeding with a real field keeps hi and lo correct even when every field is negative.
    qint64 hi = m_drawn.front().firstWeight, lo = hi;
    for (const SynthesisRecord& r : m_drawn)
        for (qint64 v : {qint64(r.firstWeight), qint64(r.secondWeight), qint64(r.composite), qint64(r.overRise)}) {
            hi = std::max(hi, v);
            lo = std::min(lo, v);
        }
    // A margin of 20 units keeps the extreme points off the edges: fields from -35 to 80 give a
    // scale of -55 to 100.
    m_scale.maximum = hi + 20;
    m_scale.minimum = lo - 20;
    const int half = l.plotHeight / 2;
    // A half of 10 px or less, or no plot width, returns true with valid false: the title is
    // drawn, but no chart and no cursor.
    if (half <= 10 || l.plotWidth <= 0)
        return true;
    // For example, a range of 155 over a half of 100 px gives 1.55 units per pixel; the test below
    // rejects a zero or non-number result.
    m_scale.unitsPerPixel = double(m_scale.maximum - m_scale.minimum) / half;
    if (!(m_scale.unitsPerPixel > 0))
        return true;
    // Each record gets an equal share of the width: 600 px over 50 records is 12 px per record.
    m_scale.step = double(l.plotWidth) / double(m_drawn.size());
    m_scale.valid = true;

    drawLines(p);
    drawMarkers(p);
    // 5. the first drawing puts the cursor on the last real record.
    if (m_cursor < 0)
        m_cursor = int(m_drawn.size()) - 2;
    drawEnergy(p);
    drawAxes(p);
    drawTimes(p);

    // 9. the read-out panel's separator.
    const int labelHeight = QFontMetrics(axisFont(7)).height();
    p.setPen(QPen(QColor(192, 192, 192), 2));
    // The separator sits under the two label lines that drawTimes writes, the time and then the
    // date, in the 7-size axis font.
    const int sy = l.top + l.plotHeight + 2 + 2 * labelHeight;
    p.drawLine(0, sy, client.width(), sy);
    return true;
}

void FuturesChart::drawLines(QPainter& p)
{
    const FuturesLayout& l = m_layout;
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::FlatCap));
    const int zero = m_scale.yOf(0, l);
    // The zero line is drawn first, so the coefficient lines paint over it.
    p.drawLine(l.left, zero, l.left + l.plotWidth, zero);
    // Takes a pointer to a record field, so one loop draws any of the four series, one point per
    // record.
    auto line = [&](QColor colour, std::int32_t SynthesisRecord::*field) {
        QPolygon poly;
        for (int i = 0; i < int(m_drawn.size()); ++i)
            poly << QPoint(m_scale.xOf(i, l), m_scale.yOf(m_drawn[std::size_t(i)].*field, l));
        p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(poly);
    };
    // With a contract the two weight lines are left out, as they are in the read-out.
    if (!contract()) {
        line(QColor(0x00FF00), &SynthesisRecord::firstWeight);
        line(QColor(0x00FFFF), &SynthesisRecord::secondWeight);
    }
    line(QColor(0x0000FF), &SynthesisRecord::overRise);
    // Composite is drawn last, so it lies on top where lines cross; the markers are placed on its
    // points.
    line(QColor(0xFF0000), &SynthesisRecord::composite);
}

void FuturesChart::drawMarkers(QPainter& p)
{
    const FuturesLayout& l = m_layout;
    const int a = int(m_scale.step);
    const int d = a / 2;
    // Marker sizes follow the step: a step of 12 gives half-width d = 6 and circle size g = 2 * 4
    // + 1 = 9, always odd.
    const int g = 2 * ((a - 4) / 2) + 1;
    // A step under one pixel leaves no room, so no marker is drawn.
    if (a <= 0)
        return;
    const QColor fuchsia(0xFF00FF), purple(0x800080), gray(0x808080);
    // A close-long circle sits below the composite point and a close-short one above it, each with
    // its own fill and outline.
    auto circle = [&](int x, int y, bool closeLong) {
        if (g <= 0)
            return;
        p.setPen(QPen(closeLong ? Qt::black : fuchsia, 1));
        p.setBrush(closeLong ? fuchsia : QColor(Qt::black));
        p.drawEllipse(QRect(x - d + 2, closeLong ? y + 2 : y - g - 2, g, g));
    };
    // Antialiasing stays off for everything this painter draws afterwards in render.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < int(m_drawn.size()); ++i) {
        const QByteArray& s = m_drawn[std::size_t(i)].signal;
        if (s.isEmpty())
            continue;
        const int x = m_scale.xOf(i, l);
        const int y = m_scale.yOf(m_drawn[std::size_t(i)].composite, l);
        // An open-long signal draws an upward triangle below the point and may add a close-short
        // circle. An open-short signal draws a downward triangle above it and may add a close-long
        // circle. Otherwise a bare close signal draws only its circle.
        if (holdsWord(s, "做多", m_china)) {
            p.setPen(QPen(purple, 1));
            p.setBrush(fuchsia);
            p.drawPolygon(QPolygon({QPoint(x, y + 2), QPoint(x - d, y + a + 2), QPoint(x + d, y + a + 2)}));
            if (holdsWord(s, "平空", m_china))
                circle(x, y, false);
        } else if (holdsWord(s, "做空", m_china)) {
            p.setPen(QPen(gray, 1));
            p.setBrush(Qt::black);
            p.drawPolygon(QPolygon({QPoint(x, y - 2), QPoint(x - d, y - a - 2), QPoint(x + d, y - a - 2)}));
            if (holdsWord(s, "平多", m_china))
                circle(x, y, true);
        } else if (holdsWord(s, "平多", m_china)) {
            circle(x, y, true);
        } else if (holdsWord(s, "平空", m_china)) {
            circle(x, y, false);
        }
    }
    p.setBrush(Qt::NoBrush);
}

void FuturesChart::drawEnergy(QPainter& p)
{
    const QRect area = m_layout.energyBands();
    // The band area is split into kEnergies equal strips; an area of 10 px or less, or strips
    // under a pixel, draws nothing.
    if (area.height() <= 10)
        return;
    const int hb = area.height() / kEnergies;
    if (hb <= 0)
        return;
    static const char* const labels[kEnergies][2] = {{"散戶", "散户"}, {"實戶", "实户"}, {"大戶", "大户"}, {"主力", "主力"}};
    // One scale spans every energy of every record, so all strips share it: hi 50, lo -30 and 40
    // px strips give 2 units per pixel.
    double hi = m_drawn.front().energy[0], lo = hi;
    for (const SynthesisRecord& r : m_drawn)
        for (double e : r.energy) {
            hi = std::max(hi, e);
            lo = std::min(lo, e);
        }
    m_scale.energyMax = hi;
    m_scale.energyMin = lo;
    m_scale.energyUnits = (hi - lo) / hb;
    const double step = m_scale.step;
    for (int band = 0; band < kEnergies; ++band) {
        const QRect r(area.left(), area.top() + band * hb, area.width(), hb);
        // Strips alternate between two greys so that neighbours stand apart.
        p.fillRect(r, band % 2 == 0 ? QColor(0x808080) : QColor(0xC0C0C0));
        p.setFont(programFontAt(m_layout.fontSize));
        p.setPen(energyColour(band, true));
        p.drawText(QRect(r.left() + 2, r.top(), r.width() - 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   two(labels[band][0], labels[band][1], m_gbDisplay));
        // When all energies are equal the unit is zero; the strip keeps its label but gets no zero
        // line and no bars.
        if (!(m_scale.energyUnits > 0))
            continue;
        // Puts hi at the strip top and lo at its bottom: with hi 50 and 2 units per pixel, zero
        // sits 25 px down.
        auto yOf = [&](double v) { return int(r.top() + (hi - v) / m_scale.energyUnits); };
        const int zero = yOf(0);
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(r.left(), zero, r.right(), zero);
        int previousRight = INT_MIN;
        for (int i = 0; i < int(m_drawn.size()); ++i) {
            const double v = m_drawn[std::size_t(i)].energy[std::size_t(band)];
            // Bars are centred on the record and one step wide, so the first one starts left of
            // the plot and is cut back to the plot's left edge.
            const int x = int(m_layout.left + i * step - step / 2);
            const int right = int(x + step);
            int leftEdge = x;
            if (x < m_layout.left)
                leftEdge = m_layout.left;
            else if (previousRight >= x)
                leftEdge = previousRight + 1;
            previousRight = right;
            const int y = yOf(v);
            // The bar runs from the zero line to the value in either direction; the -1s keep the
            // right and bottom edges out, so neighbouring bars touch without overlapping.
            const QRect bar = QRect(QPoint(leftEdge, std::min(zero, y)), QPoint(right - 1, std::max(zero, y) - 1));
            if (bar.width() > 0 && bar.height() > 0)
                p.fillRect(bar, energyColour(band, v >= 0));
        }
    }
}

void FuturesChart::drawAxes(QPainter& p)
{
    const FuturesLayout& l = m_layout;
    const QFont f = axisFont(8);
    const QFontMetrics fm(f);
    p.setFont(f);
    // As many grid lines as axis-font lines fit in half the plot height: 100 px at 13 px per line
    // gives 7.
    const int lines = (l.plotHeight / 2) / std::max(1, fm.height());
    // The plot top serves as the grid top when no dotted line is drawn.
    m_scale.gridTop = l.top;
    if (lines <= 0)
        return;
    const qint64 range = m_scale.maximum - m_scale.minimum;
    // The smallest multiple of 5 with range / s not above lines.
    qint64 s = range / (lines + 1) + 1;
    s = (s + 4) / 5 * 5;
    // Range 155 over 7 lines gives 155 / 8 + 1 = 20, already a multiple of 5. Ticks start at 100
    // for a maximum of 100 and step down to -40 for a minimum of -55.
    qint64 v = (m_scale.maximum + s - 1) / s * s;
    bool first = true;
    for (; v >= m_scale.minimum; v -= s) {
        const int y = m_scale.yOf(double(v), l);
        // Zero already has the solid line from drawLines, so it gets a label but no dotted line.
        if (v != 0) {
            p.setPen(QPen(QColor(0xC0C0C0), 1, Qt::DotLine));
            p.drawLine(l.left, y, l.left + l.plotWidth + 2, y);
            // The first dotted line drawn is the topmost one; time lines and the cursor line start
            // from it.
            if (first) {
                m_scale.gridTop = y;
                first = false;
            }
        }
        p.setPen(Qt::black);
        const QString label = QString::asprintf("%3lld", static_cast<long long>(v));
        // The labels go right of the plot, centred vertically on their lines.
        p.drawText(l.left + l.plotWidth + 2, y - fm.height() / 2 + fm.ascent(), label);
    }
}

void FuturesChart::drawTimes(QPainter& p)
{
    const FuturesLayout& l = m_layout;
    const QFont f = axisFont(7);
    const QFontMetrics fm(f);
    p.setFont(f);
    const int y = l.top + l.plotHeight + 2;
    int previousEnd = INT_MIN / 2;
    bool dateFlag = true;
    int lastMonth = -1, lastDay = -1;
    for (int i = 0; i < int(m_drawn.size()); ++i) {
        const SynthesisRecord& r = m_drawn[std::size_t(i)];
        // A prediction record is labelled T and has no date.
        QString label = QStringLiteral("T");
        QDate date;
        if (!r.isPrediction()) {
            const QDateTime t = utc(r.time);
            label = QString::asprintf("%02d:%02d", t.time().hour(), t.time().minute());
            date = t.date();
            // A new day sets dateFlag, which stays set through skipped labels until a date is
            // drawn.
            if (date.month() != lastMonth || date.day() != lastDay)
                dateFlag = true;
            lastMonth = date.month();
            lastDay = date.day();
        }
        const int x = m_scale.xOf(i, l);
        const int w = fm.horizontalAdvance(label);
        const int start = x - w / 2;
        // A label that would come within 2 px of the last drawn one is skipped together with its
        // grid line, so dense records show only some of their times.
        if (start <= previousEnd + 2)
            continue;
        previousEnd = start + w;
        p.setPen(QPen(QColor(0xC0C0C0), 1, Qt::DotLine));
        p.drawLine(x, m_scale.gridTop, x, y - 1);
        p.setPen(Qt::black);
        p.drawText(start, y + fm.ascent(), label);
        // dateFlag starts set, so the first real record that gets a label also gets its date.
        if (dateFlag && date.isValid()) {
            p.drawText(start, y + fm.height() + fm.ascent(), QString::asprintf("%d/%d", date.month(), date.day()));
            dateFlag = false;
        }
    }
}

bool FuturesChart::stepCursor(int delta)
{
    if (m_drawn.size() < 2 || !m_scale.valid)
        return false;
    // Stepping freezes the cursor, after which followMouse ignores the mouse. The index is
    // clamped, so stepping past either end stays at that end.
    m_frozen = true;
    m_cursor = std::clamp(m_cursor + delta, 0, int(m_drawn.size()) - 1);
    return true;
}

bool FuturesChart::followMouse(QPoint pos)
{
    const FuturesLayout& l = m_layout;
    if (m_frozen || !m_scale.valid || m_drawn.size() < 2)
        return false;
    // Only points inside the plot move the cursor.
    if (pos.x() < l.left || pos.x() > l.left + l.plotWidth || pos.y() < l.top || pos.y() > l.top + l.plotHeight)
        return false;
    const double step = m_scale.step;
    // Picks the nearest record: with a step of 12 and x 30 px past the left edge, (30 + 6.25) / 12
    // = 3.02 gives record 3.
    const int index = std::clamp(int((pos.x() - l.left + (step + 0.5) / 2) / step), 0, int(m_drawn.size()) - 1);
    // True only when the cursor moved; the same position reports no change.
    if (index == m_cursor)
        return false;
    m_cursor = index;
    return true;
}

void FuturesChart::paintOverlay(QPainter& p) const
{
    if (!m_scale.valid || m_drawn.size() < 2 || m_cursor < 0)
        return;
    const FuturesLayout& l = m_layout;
    // The cursor is clamped again because a later render with fewer records may leave it past the
    // end.
    const int index = std::clamp(m_cursor, 0, int(m_drawn.size()) - 1);
    const SynthesisRecord& r = m_drawn[std::size_t(index)];
    const int x = m_scale.xOf(index, l);
    p.setPen(QPen(QColor(0x808080), 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(x, m_scale.gridTop, x, l.top + l.plotHeight);

    const QFont f = programFontAt(l.fontSize);
    const QFontMetrics fm(f);
    p.setFont(f);
    const int lineStep = fm.height() + 2;
    // The read-out starts 30 px below the plot, under the time and date labels.
    const int baseY = l.top + l.plotHeight + 30;
    const QColor white(Qt::white);
    // Each line is drawn on a white ground so a new read-out covers the old one.
    auto text = [&](int tx, int line, const QString& s, QColor colour) {
        const QRect box(tx, baseY + line * lineStep, fm.horizontalAdvance(s), fm.height());
        p.fillRect(box, white);
        p.setPen(colour);
        p.drawText(box.left(), box.top() + fm.ascent(), s);
        return box.width();
    };
    // Columns are separated by the width of two digits.
    const int gap = fm.horizontalAdvance(QStringLiteral("00"));

    // Column 1: the time.
    QString time = two("----預測---", "----预测---", m_gbDisplay);
    if (!r.isPrediction()) {
        const QDateTime t = utc(r.time);
        time = QString::asprintf("%2d/%02d %02d:%02d", t.date().month(), t.date().day(), t.time().hour(), t.time().minute());
    }
    int x2 = l.left + text(l.left, 0, time, Qt::black) + gap;

    // Column 2: the coefficients and the signal.
    int line = 0, widest = 0;
    // Each call writes one line and tracks the widest one, so column 3 starts past column 2's
    // longest text.
    auto col2 = [&](const QString& s, QColor c) { widest = std::max(widest, text(x2, line++, s, c)); };
    if (!contract()) {
        col2(two("  第一個權值：%1", "  第一个权值：%1", m_gbDisplay).arg(r.firstWeight, 4), QColor(0x00FF00));
        col2(two("  第二個權值：%1", "  第二个权值：%1", m_gbDisplay).arg(r.secondWeight, 4), QColor(0x00FFFF));
    }
    col2(two("    綜合係數：%1", "    综合系数：%1", m_gbDisplay).arg(r.composite, 4), QColor(0xFF0000));
    col2(two("  超漲跌係數：%1", "  超涨跌系数：%1", m_gbDisplay).arg(r.overRise, 4), QColor(0x0000FF));
    if (contract()) {
        const QByteArray& s = r.signal;
        QColor c = QColor(0xFF00FF);
        // An empty signal, or one starting with a space, is written in white on the white ground,
        // so it only covers the earlier text.
        if (s.isEmpty() || s.startsWith(' '))
            c = white;
        else if (holdsWord(s, "做多", m_china))
            c = QColor(0xFF00FF);
        else if (holdsWord(s, "做空", m_china) || holdsWord(s, "平空", m_china))
            c = QColor(0x0000FF);
        col2(QStringLiteral("%1").arg(CodePage::toDisplay(s), 18), c);
    }

    // Column 3: the energies.
    const int x3 = x2 + widest + gap;
    static const char* const names[kEnergies][2] = {
        {"綜合散戶能量：", "综合散户能量："}, {"綜合實戶能量：", "综合实户能量："},
        {"綜合大戶能量：", "综合大户能量："}, {"綜合主力能量：", "综合主力能量："}};
    widest = 0;
    for (int e = 0; e < kEnergies; ++e) {
        const double v = r.energy[std::size_t(e)];
        // Contract energies show truncated to whole numbers; index energies show with two
        // decimals.
        const QString value = contract() ? QString::asprintf("%7lld", static_cast<long long>(std::trunc(v)))
                                         : QString::asprintf("%6.2f", v);
        widest = std::max(widest, text(x3, e, two(names[e][0], names[e][1], m_gbDisplay) + value, energyColour(e, v >= 0)));
    }

    // Column 4: the readings, each over a blank line of its label and 40 blanks.
    const int x4 = x3 + widest + gap;
    line = 0;
    // The blank pass first covers the old text under the label, so a short new value does not
    // leave the end of a longer old one showing.
    auto col4 = [&](const QString& label, const QByteArray& value) {
        text(x4, line, label + QString(40, QLatin1Char(' ')), QColor(0x808080));
        text(x4, line++, label + CodePage::toDisplay(value), QColor(0x808080));
    };
    if (!contract()) {
        col4(two("價解盤-1：", "价解盘-1：", m_gbDisplay), r.price1);
        col4(two("價解盤-2：", "价解盘-2：", m_gbDisplay), r.price2);
    } else {
        col4(two("  價解盤：", "  价解盘：", m_gbDisplay), r.price1);
    }
    col4(two("  量解盤：", "  量解盘：", m_gbDisplay), r.volume);
    col4(two("綜合解盤：", "综合解盘：", m_gbDisplay), r.reading);
}

}  // namespace futures
