#pragma once

// The moving text of the status bars: a coloured text scrolled through a rectangle,
// horizontally (mode 0), or line by line upwards with wrap-around (mode 2) or down and
// back up (mode 4), each line standing still for the line pause (the "QD=" seconds). A clock on the main thread, shared by the effects of one period, paces the steps; the owner paints band()
// (or calls paint()) whenever changed() is raised.
//
// Coloured text: plain text interleaved with tags "</C" hex-colour "/>"; the colour is a
// 24-bit value with blue in the high byte (0x0000FF is red) and applies up to the next
// tag; text before the first tag is black.

#include <QColor>
#include <QFont>
#include <QImage>

class QPainter;
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>

struct ColouredSegment {
    QColor colour;
    QString text;
    bool operator==(const ColouredSegment&) const = default;
};

// Segments in order; empty segments are dropped. A tag that is not closed by "/>" or
// whose colour is not hexadecimal is kept as text.
QList<ColouredSegment> parseColouredText(QStringView text);
// Colour tag for a colour: "</C" + hex (blue in the high byte) + "/>".
QString colourTag(const QColor& colour);

class C_IMAGE_EFFECT : public QObject {
    Q_OBJECT
public:
    enum Mode { Horizontal = 0, VerticalWrap = 2, VerticalBounce = 4 };   // other modes draw nothing

    static constexpr int kDefaultPeriodMs = 33;
    static constexpr int kDefaultLinePauseMs = 5000;
    // Lines of a vertical text at most (a server text is bounded).
    static constexpr int kMaxLines = 64;

    explicit C_IMAGE_EFFECT(QObject* parent = nullptr);
    ~C_IMAGE_EFFECT() override;

    // Target rectangle size; a negative width or height is made 0. Rebuilds the strip.
    void setTargetSize(QSize size);
    QSize targetSize() const { return m_target; }
    void setFont(const QFont& font);
    void setPeriod(int ms);
    int period() const { return m_period; }
    void setStep(int pixels) { m_step = qMax(1, pixels); }
    void setBackground(const QColor& colour);
    // New text: the strip is rebuilt and the offset starts over. `lines` for the
    // vertical modes: how many lines the vertical image holds (-1: as many as the text
    // has; two or more blanks end a line).
    void setText(const QString& colouredText, int lines = -1);
    void setMode(int mode);
    int mode() const { return m_mode; }
    // How long each line stands still in the vertical modes.
    void setLinePause(int ms) { m_linePause = qMax(0, ms); }
    int linePause() const { return m_linePause; }
    // The time source of the line pause (tests give their own); milliseconds.
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }
    // The vertical image (empty in mode 0 or without text).
    const QImage& verticalImage() const { return m_vertical; }
    bool linePauseRunning() const { return m_pausing; }
    const QString& text() const { return m_text; }

    // While paused the band stands still (the mouse is over the bar).
    void setPaused(bool paused) { m_paused = paused; }
    bool isPaused() const { return m_paused; }

    void start();
    void stop();
    bool isRunning() const { return m_running; }

    // One step: the offset advances by the step unless paused, back to 0 at the end of
    // the strip. The timer calls it; so can tests.
    void tick();

    // The text repeated until at least as wide as the target, drawn once.
    const QImage& strip() const { return m_strip; }
    int offset() const { return m_offset; }
    // What the target shows now: a target-wide band of the strip from the offset, its
    // rest taken from the strip's start when it runs past the end.
    QImage band() const;
    // Paints what band() holds at `topLeft` through p, without an image in between.
    void paintBand(QPainter& p, QPoint topLeft) const;

signals:
    void changed();

private:
    void rebuild();
    void rebuildVertical(const QList<ColouredSegment>& segments, const QFontMetrics& fm);
    void tickVertical();
    qint64 now() const;

    // Effects of one period share one clock: the moving texts on screen step together,
    // one wake-up and one repaint pass per frame however many there are.
    int m_period = kDefaultPeriodMs;
    bool m_running = false;
    QMetaObject::Connection m_clockTick;
    QSize m_target{0, 0};
    QFont m_font;
    QColor m_background = Qt::white;
    QString m_text;
    QImage m_strip;
    int m_offset = 0;
    int m_step = 1;
    bool m_paused = false;
    int m_mode = Horizontal;
    int m_lines = -1;
    QImage m_vertical;
    int m_direction = 1;
    int m_linePause = kDefaultLinePauseMs;
    bool m_pausing = false;
    qint64 m_pauseStart = 0;
    std::function<qint64()> m_now;
};
