#pragma once

#include <QImage>
#include <QString>

class QWidget;

// A picture of a top-level window as a user sees it: a title bar with the window's
// icon and title, drawn here in the program font (the offscreen platform has no window
// manager to draw one), above the window's own contents.
QImage grabWindowWithTitleBar(QWidget* window);

// Writes the picture as PNG; returns false (with a reason in *error) on failure.
bool saveWindowScreenshot(QWidget* window, const QString& file, QString* error);
