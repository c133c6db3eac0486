#pragma once

// What a chart view asks of every chart that draws into its own visible image (the
// daily and minute K charts, the tick chart): size, full redraw, the image, the mouse,
// the keys, the size control, the animation tick and the hover hints.
//
// Live paints: a chart given a paint deferral does not paint a server payload at once.
// It notes what the payload needs (a repaint of the last bars, or a full redraw; several
// payloads note the most) and calls the deferral's request; the view then calls
// flushPaint() once, after the pass over the server's messages, or before it shows the
// image. Without a deferral every payload paints at once.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <algorithm>
#include <functional>
#include <utility>

class ChartSurface {
public:
    virtual ~ChartSurface() = default;

    void setPaintDeferral(std::function<void()> request) { m_paintRequest = std::move(request); }
    // Paints what the payloads since the last paint need; true when it painted.
    bool flushPaint()
    {
        const int kind = std::exchange(m_pendingPaint, 0);
        return kind != 0 && paintChange(kind);
    }
    bool paintPending() const { return m_pendingPaint != 0; }

    struct KeyResult {
        bool handled = false;
        bool movePointer = false;     // put the mouse pointer on pointerPos
        QPoint pointerPos;            // centre of the cursor bar, in image coordinates
        bool needOlder = false;       // Left at bar 0: ask the server for older bars
        QByteArray olderRequest;      // the request text for them
    };

    virtual void resize(QSize size) = 0;
    // Full redraw; false when nothing could be drawn.
    virtual bool redraw() = 0;
    virtual const QImage& image() const = 0;
    virtual void mouseMove(int x, int y) = 0;
    virtual void click() {}
    // Qt key codes.
    virtual KeyResult keyDown(int key) = 0;
    // The size control one step up (+1) or down (-1); charts without one ignore it.
    virtual void sizeStep(int direction) { (void)direction; }
    // One animation tick at time nowMs (any monotonic clock); true when it drew.
    virtual bool animationTick(qint64 nowMs) = 0;
    // What the point (x, y) of the image shows, explained for a hover hint (lines apart
    // by '\n'); empty where there is nothing to explain.
    virtual QString hintAt(int x, int y) const
    {
        (void)x;
        (void)y;
        return {};
    }

protected:
    // A payload changed the picture: kind 1 the last bars (a repaint of the tail may do),
    // 2 everything. Painted now, or noted for flushPaint() when a deferral is set.
    void paintForPayload(int kind)
    {
        if (!m_paintRequest) {
            paintChange(kind);
            return;
        }
        m_pendingPaint = std::max(m_pendingPaint, kind);
        m_paintRequest();
    }
    // A full redraw covers whatever waits.
    void paintNoLongerPending() { m_pendingPaint = 0; }
    // The paint itself; true when it drew. Charts that repaint only a tail override it.
    virtual bool paintChange(int kind)
    {
        (void)kind;
        return redraw();
    }

private:
    std::function<void()> m_paintRequest;
    int m_pendingPaint = 0;
};
