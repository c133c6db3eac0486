/*
 * Turns a tagged coloured text into an image and moves it through a target rectangle.
 * parseColouredText splits the text, rebuild draws either a repeated horizontal strip or a stack
 * of centred lines, and each tick of a timer shared per period advances the offset and raises
 * changed(). paintBand and band cut the visible part at that offset, wrapping past the image's
 * end. The shared timer runs while at least one started effect uses it.
 */
#include "mainframe/ImageEffect.h"

#include <QDateTime>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QRegularExpression>

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

constexpr QStringView kTagOpen = u"</C";
constexpr QStringView kTagClose = u"/>";
// Widest strip built: a band of a status cell never needs more, and a long server
// text is cut here rather than making an image of any size.
constexpr int kMaxStripWidth = 16384;

// The low byte is red, then green, then blue; a fourth byte is ignored.
QColor fromPlatformColour(uint value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

}  // namespace

QList<ColouredSegment> parseColouredText(QStringView text)
{
    QList<ColouredSegment> out;
    QColor colour = Qt::black;
    QString pending;
    auto flush = [&] {
        if (!pending.isEmpty())
            out.append({colour, pending});
        pending.clear();
    };
    qsizetype i = 0;
    while (i < text.size()) {
        // A tag counts only when it is closed by "/>" and holds 1 to 8 hex digits with no sign.
        // Otherwise its '<' is kept as text and the scan resumes at the next character. Example:
        // "ab</CFF/>cd" gives black "ab", then red "cd".
        if (text.mid(i).startsWith(kTagOpen)) {
            const qsizetype close = text.indexOf(kTagClose, i + kTagOpen.size());
            if (close >= 0) {
                const QStringView hex = text.mid(i + kTagOpen.size(), close - i - kTagOpen.size());
                bool ok = false;
                const uint value = hex.toUInt(&ok, 16);
                if (ok && !hex.isEmpty() && hex.size() <= 8 && !hex.startsWith(u'+') && !hex.startsWith(u'-')) {
                    flush();
                    colour = fromPlatformColour(value);
                    i = close + kTagClose.size();
                    continue;
                }
            }
        }
        pending.append(text[i]);
        ++i;
    }
    flush();
    return out;
}

QString colourTag(const QColor& colour)
{
    // Uses the parser's packing in reverse: QColor(255, 0, 0) gives 0xFF, padded to "</C0000FF/>".
    const uint value = uint(colour.red()) | (uint(colour.green()) << 8) | (uint(colour.blue()) << 16);
    return QStringLiteral("</C") + QString::number(value, 16).toUpper().rightJustified(6, QLatin1Char('0')) +
           QStringLiteral("/>");
}

namespace {

// One timer per period, running while any effect of that period runs.
struct EffectClock {
    QPointer<QTimer> timer;
    int users = 0;
};

EffectClock& effectClock(int period)
{
    // Keyed by period; an entry and its timer are made on first use and kept. Users counts the
    // running effects, and the QPointer lets stop see a timer already deleted at exit.
    static QHash<int, EffectClock> clocks;
    EffectClock& c = clocks[period];
    if (!c.timer) {
        // Owned by the application object, so it goes with it at exit (a timer of its
        // own would be lost once the hash is destroyed).
        c.timer = new QTimer(QCoreApplication::instance());
        c.timer->setInterval(period);
    }
    return c;
}

}  // namespace

C_IMAGE_EFFECT::C_IMAGE_EFFECT(QObject* parent) : QObject(parent) {}

C_IMAGE_EFFECT::~C_IMAGE_EFFECT()
{
    // Releases this effect's share of the clock so the shared timer can stop.
    stop();
}

void C_IMAGE_EFFECT::setTargetSize(QSize size)
{
    size = QSize(qMax(0, size.width()), qMax(0, size.height()));
    if (size == m_target)
        return;
    m_target = size;
    rebuild();
}

void C_IMAGE_EFFECT::setFont(const QFont& font)
{
    m_font = font;
    rebuild();
}

void C_IMAGE_EFFECT::setPeriod(int ms)
{
    ms = qMax(1, ms);
    if (ms == m_period)
        return;
    const bool running = m_running;
    // stop looks up the clock by m_period, so it has to run before the period changes; otherwise
    // the old clock would keep a user forever.
    stop();
    m_period = ms;
    if (running)
        start();
}

void C_IMAGE_EFFECT::setBackground(const QColor& colour)
{
    m_background = colour;
    rebuild();
}

void C_IMAGE_EFFECT::setText(const QString& colouredText, int lines)
{
    m_text = colouredText;
    // -1 (as many lines as the text has) passes through unchanged.
    m_lines = std::min(lines, int(kMaxLines));
    rebuild();
}

void C_IMAGE_EFFECT::setMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    rebuild();
}

qint64 C_IMAGE_EFFECT::now() const
{
    return m_now ? m_now() : QDateTime::currentMSecsSinceEpoch();
}

void C_IMAGE_EFFECT::start()
{
    if (m_running)
        return;
    EffectClock& clock = effectClock(m_period);
    m_clockTick = connect(clock.timer, &QTimer::timeout, this, &C_IMAGE_EFFECT::tick);
    // Only the first user starts the timer; the last user stops it in stop().
    if (clock.users++ == 0)
        clock.timer->start();
    m_running = true;
}

void C_IMAGE_EFFECT::stop()
{
    if (!m_running)
        return;
    disconnect(m_clockTick);
    EffectClock& clock = effectClock(m_period);
    if (--clock.users == 0 && clock.timer)
        clock.timer->stop();
    m_running = false;
}

void C_IMAGE_EFFECT::rebuild()
{
    // Any rebuild restarts the movement: offset 0, the bounce heading down, and no line pause.
    m_offset = 0;
    m_direction = 1;
    m_pausing = false;
    m_strip = QImage();
    m_vertical = QImage();
    // With no area or an unknown mode, both images stay null, so paintBand only fills the
    // background.
    if (m_target.isEmpty() || (m_mode != Horizontal && m_mode != VerticalWrap && m_mode != VerticalBounce)) {
        emit changed();
        return;
    }
    const QList<ColouredSegment> segments = parseColouredText(m_text);
    const QFontMetrics fm(m_font);
    if (m_mode != Horizontal) {
        rebuildVertical(segments, fm);
        emit changed();
        return;
    }
    int textWidth = 0;
    for (const ColouredSegment& s : segments)
        textWidth += fm.horizontalAdvance(s.text);

    // Repeat the text until the strip is at least as wide as the target.
    QList<ColouredSegment> line = segments;
    int width = textWidth;
    if (textWidth > 0) {
        // Example: target 300 wide and text 70 wide: copies are added at 140, 210, 280 and 350, so
        // the strip holds five copies and is 350 wide.
        while (width < m_target.width() && width < kMaxStripWidth) {
            line += segments;
            width += textWidth;
        }
    }
    // An empty text leaves width 0, which is raised here to the target width, giving a blank
    // strip.
    width = std::clamp(width, m_target.width(), kMaxStripWidth);
    m_strip = QImage(width, m_target.height(), QImage::Format_RGB32);
    m_strip.fill(m_background);
    if (textWidth > 0) {
        QPainter p(&m_strip);
        p.setFont(m_font);
        // Centres the font's height in the target; drawText takes the baseline, so the ascent is
        // added.
        const int baseline = (m_target.height() - fm.height()) / 2 + fm.ascent();
        int x = 0;
        for (const ColouredSegment& s : line) {
            if (x >= width)
                break;
            p.setPen(s.colour);
            p.drawText(x, baseline, s.text);
            x += fm.horizontalAdvance(s.text);
        }
    }
    emit changed();
}

void C_IMAGE_EFFECT::rebuildVertical(const QList<ColouredSegment>& segments, const QFontMetrics& fm)
{
    // Lines: two blanks end a line (the text after them starts the next one).
    QList<QList<ColouredSegment>> lines(1);
    static const QRegularExpression kLineEnd(QStringLiteral(" {2,}"));
    for (const ColouredSegment& s : segments) {
        const QStringList parts = s.text.split(kLineEnd);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (!parts[i].isEmpty())
                lines.last().append({s.colour, parts[i]});
            // A new line starts only when the current one has text, so leading or repeated blank
            // runs make no empty lines. Past kMaxLines, the remaining text joins the last line.
            if (i + 1 < parts.size() && !lines.last().isEmpty() && lines.size() < kMaxLines)
                lines.append(QList<ColouredSegment>());
        }
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // A fixed count leaves extra lines blank and drops lines beyond it. Example: "AAA  BBB" with
    // -1 gives 2 lines and an image twice the target's height.
    const int n = m_lines >= 0 ? m_lines : int(lines.size());
    if (n < 1 || lines.isEmpty())
        return;   // nothing to draw
    const int h = m_target.height();
    m_vertical = QImage(m_target.width(), h * n, QImage::Format_RGB32);
    m_vertical.fill(m_background);
    QPainter p(&m_vertical);
    p.setFont(m_font);
    for (int i = 0; i < n && i < lines.size(); ++i) {
        int width = 0;
        for (const ColouredSegment& s : lines[i])
            width += fm.horizontalAdvance(s.text);
        int x = std::max(0, (m_target.width() - width) / 2);
        const int baseline = i * h + (h - fm.height()) / 2 + fm.ascent();
        for (const ColouredSegment& s : lines[i]) {
            p.setPen(s.colour);
            p.drawText(x, baseline, s.text);
            x += fm.horizontalAdvance(s.text);
        }
    }
}

void C_IMAGE_EFFECT::tickVertical()
{
    if (m_vertical.isNull())
        return;
    const int h = m_target.height();
    const int total = m_vertical.height();
    if (m_pausing && now() - m_pauseStart >= m_linePause)
        m_pausing = false;
    if (m_pausing || m_paused || total <= h)
        return;   // the line stands still: no step, no repaint
    if (m_mode == VerticalWrap) {
        // Mode 2 runs past the last line and back to 0; paintBand fills the gap from the image's
        // top.
        m_offset = (m_offset + m_step) % total;
    } else {
        m_offset += m_direction * m_step;
        // Mode 4 turns at total - h, the last full line, and again at 0. Example: h 20 with three
        // lines gives total 60, and the offset runs 0..40 and back.
        if (m_offset >= total - h) {
            m_offset = total - h;
            m_direction = -1;
        } else if (m_offset <= 0) {
            m_offset = 0;
            m_direction = 1;
        }
    }
    // Each line stands still for the line pause.
    if (h > 0 && m_offset % h == 0) {
        m_pausing = true;
        m_pauseStart = now();
    }
    emit changed();
}

void C_IMAGE_EFFECT::tick()
{
    if (m_mode != Horizontal) {
        tickVertical();
        return;
    }
    if (m_strip.isNull() || m_paused || m_text.isEmpty())
        return;  // nothing moves: no step, no repaint
    m_offset += m_step;
    // The offset returns to the strip's start once the whole strip has passed; paintBand joins the
    // two ends, so no gap shows.
    if (m_offset >= m_strip.width())
        m_offset = 0;
    emit changed();
}

QImage C_IMAGE_EFFECT::band() const
{
    QImage out(m_target, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    QPainter p(&out);
    paintBand(p, QPoint(0, 0));
    return out;
}

void C_IMAGE_EFFECT::paintBand(QPainter& p, QPoint topLeft) const
{
    if (m_target.isEmpty())
        return;
    if (m_mode != Horizontal) {
        if (m_vertical.isNull()) {
            p.fillRect(QRect(topLeft, m_target), m_background);
            return;
        }
        // A band as high as the target from the offset; mode 2 wraps past the bottom.
        const int first = qMin(m_target.height(), m_vertical.height() - m_offset);
        p.drawImage(topLeft, m_vertical, QRect(0, m_offset, m_target.width(), first));
        if (first < m_target.height()) {
            const QRect rest(0, 0, m_target.width(), m_target.height() - first);
            if (m_mode == VerticalWrap)
                p.drawImage(topLeft + QPoint(0, first), m_vertical, rest);
            else
                p.fillRect(QRect(topLeft + QPoint(0, first), rest.size()), m_background);
        }
        return;
    }
    if (m_strip.isNull()) {
        p.fillRect(QRect(topLeft, m_target), m_background);
        return;
    }
    // The strip is as high as the target and at least as wide: two slices fill it.
    const int first = qMin(m_target.width(), m_strip.width() - m_offset);
    p.drawImage(topLeft, m_strip, QRect(m_offset, 0, first, m_strip.height()));
    if (first < m_target.width())
        p.drawImage(topLeft + QPoint(first, 0), m_strip, QRect(0, 0, m_target.width() - first, m_strip.height()));
}
