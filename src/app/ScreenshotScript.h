#pragma once

#include "mainframe/StartupOptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QAction;
class QWidget;
class TFormMainAP;

// A headless run (--screenshot, --shot and the steps before them): from half-way to
// the screenshot time the steps run one after another, each a short while after the
// previous one so that what it started can show; the pictures are written as the steps
// say, the final screenshot (if any) after the last step and not before --after; then
// the program exits, with status 1 when a step could not be carried out.
class ScreenshotScript : public QObject {
    Q_OBJECT
public:
    // Time between two steps.
    static constexpr int kStepGapMs = 300;
    // How long --until waits for its widget, and how often it looks.
    static constexpr int kUntilLimitMs = 60000;
    static constexpr int kUntilPollMs = 100;

    ScreenshotScript(TFormMainAP& frame, const StartupOptions& options, QObject* parent = nullptr);

    // Schedules the first step; the script then runs by itself.
    void start();

    // The visible widget named `name`: the frame for "main", the modal dialog in front
    // for "modal"; else the modal dialog, the
    // active window, then every other top-level window and its children are searched.
    QWidget* findVisible(const QString& name) const;

    // An enabled command named `name` of a visible window (a tool bar's button).
    QAction* findAction(const QString& name) const;

private:
    void runNext();
    void runStep(const ScriptStep& step);
    void pressKey(const QString& name);
    void finish();
    QWidget* chosenWidget() const;
    bool writePicture(QWidget* widget, const QString& file);
    void fail(const QString& text);

    TFormMainAP& m_frame;
    const StartupOptions& m_options;
    qsizetype m_next = 0;
    QString m_window;  // the chosen widget's name, empty for the frame
    QElapsedTimer m_clock;
    QElapsedTimer m_until;
    bool m_failed = false;
};
