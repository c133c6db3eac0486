#pragma once

// What a chart view asks of every chart that draws into its own visible image (the
// daily and minute K charts, the tick chart): size, full redraw, the image, the mouse,
// the keys, the size control, the animation tick and the hover hints.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

class ChartSurface {
public:
    virtual ~ChartSurface() = default;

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
};
