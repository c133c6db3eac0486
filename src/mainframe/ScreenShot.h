#pragma once

#include <QImage>
#include <QString>

class QWidget;

// A picture of a top-level window as a user sees it: a title bar with the window's
// icon and title, drawn here in the program font (the offscreen platform has no window
// manager to draw one), above the window's own contents.
QImage grabWindowWithTitleBar(QWidget* window);

// A window with its title bar; a part of a window (a panel) as it is.
QImage grabWidgetPicture(QWidget* widget);

// The picture no wider than `maxWidth` (0: as it is), scaled smoothly.
QImage limitPictureWidth(const QImage& image, int maxWidth);

// Writes the picture (no wider than `maxWidth` when that is above 0) as PNG, compressed
// as far as it goes; returns false (with a reason in *error) on failure.
bool saveWindowScreenshot(QWidget* window, const QString& file, QString* error, int maxWidth = 0);
