/*
 * Produces PNG screenshots of widgets. A top-level window gets a painted title bar (gradient,
 * icon, title, three caption boxes) and a one-pixel frame around its grabbed contents; a child
 * widget is grabbed as it is. Either picture may be scaled down to a width. saveWindowScreenshot
 * writes through QSaveFile, so a failed write leaves any existing file as it was.
 */
#include "mainframe/ScreenShot.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QWidget>

QImage grabWindowWithTitleBar(QWidget* window) {
    // The grab holds device pixels (twice the window's size at a display scale of 2):
    // the picture is laid out in the window's own units at the same scale, so the body
    // fills it and the title bar scales with it.
    const QPixmap body = window->grab();
    const qreal scale = body.devicePixelRatio() > 0 ? body.devicePixelRatio() : 1.0;
    const QSize bodySize = (QSizeF(body.size()) / scale).toSize();
    QFont titleFont = window->font();
    titleFont.setPointSize(qMax(titleFont.pointSize(), 10));
    titleFont.setBold(true);
    // Example: a title font 16 pixels high gives a 28-pixel bar, an 18-pixel icon and 16-pixel
    // caption boxes.
    const int barHeight = QFontMetrics(titleFont).height() + 12;
    const int border = 1;

    const QSize logical(bodySize.width() + 2 * border, bodySize.height() + barHeight + border);
    // A 400x300 window at scale 2 with a 28-pixel bar gives a logical size of 402x329 and an
    // 804x658 image. The fill colour stays visible as the frame at the left, right and bottom.
    QImage image((QSizeF(logical) * scale).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(0x3c, 0x4a, 0x5c));
    QPainter p(&image);
    QLinearGradient bar(0, 0, 0, barHeight);
    bar.setColorAt(0, QColor(0x2b, 0x57, 0x97));
    bar.setColorAt(1, QColor(0x1d, 0x3f, 0x73));
    p.fillRect(QRect(0, 0, logical.width(), barHeight), bar);

    int x = 8;
    const QIcon icon = window->windowIcon();
    if (!icon.isNull()) {
        const int s = barHeight - 10;
        p.drawPixmap(x, 5, icon.pixmap(s, s));
        x += s + 6;
    }
    // Minimise, maximise and close boxes at the right.
    const int box = barHeight - 12;
    // The boxes are placed right to left, 10 pixels apart: close, then maximise, then minimise. bx
    // ends at the minimise box, which bounds the title's width.
    int bx = logical.width() - 8 - box;
    p.setPen(QPen(Qt::white, 1.5));
    p.drawLine(bx + 2, 8, bx + box - 2, 8 + box - 4);
    p.drawLine(bx + 2, 8 + box - 4, bx + box - 2, 8);
    bx -= box + 10;
    p.drawRect(bx + 2, 8, box - 4, box - 4);
    bx -= box + 10;
    p.drawLine(bx + 2, 8 + box - 4, bx + box - 2, 8 + box - 4);

    p.setFont(titleFont);
    p.setPen(Qt::white);
    const QRect textRect(x, 0, bx - x - 8, barHeight);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(titleFont).elidedText(window->windowTitle(), Qt::ElideRight, textRect.width()));
    // The painter works in logical units because the image carries the scale, so the body lands
    // below the bar, inset by the border.
    p.drawPixmap(border, barHeight, body);
    p.end();
    return image;
}

QImage grabWidgetPicture(QWidget* widget) {
    if (widget->isWindow())
        return grabWindowWithTitleBar(widget);
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage limitPictureWidth(const QImage& image, int maxWidth) {
    // A width of zero or below, or a picture already narrow enough, returns the picture unchanged.
    if (maxWidth <= 0 || image.width() <= maxWidth)
        return image;
    return image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
}

bool saveWindowScreenshot(QWidget* window, const QString& file, QString* error, int maxWidth) {
    const QImage image = limitPictureWidth(grabWidgetPicture(window), maxWidth);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    QImageWriter writer(&out, "png");
    writer.setQuality(0);  // PNG: the strongest compression (the picture stays lossless)
    if (!writer.write(image)) {
        *error = writer.errorString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}
