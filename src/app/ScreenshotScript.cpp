#include "ScreenshotScript.h"

#include "funcwin/ui/ClientAP.h"
#include "mainframe/MainAP.h"
#include "mainframe/ScreenShot.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>

#include <cstdio>

ScreenshotScript::ScreenshotScript(TFormMainAP& frame, const StartupOptions& options, QObject* parent)
    : QObject(parent), m_frame(frame), m_options(options)
{
}

void ScreenshotScript::start()
{
    m_clock.start();
    // With pictures the steps run from half-way; steps alone run after the whole delay.
    const int first = m_options.endsAfterSteps() ? m_options.screenshotAfterMs / 2 : m_options.screenshotAfterMs;
    QTimer::singleShot(first, this, &ScreenshotScript::runNext);
}

void ScreenshotScript::fail(const QString& text)
{
    std::fprintf(stderr, "velonquist: %s\n", qPrintable(text));
    m_failed = true;
}

QWidget* ScreenshotScript::findVisible(const QString& name) const
{
    if (name.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0)
        return &m_frame;
    if (name.compare(QLatin1String("modal"), Qt::CaseInsensitive) == 0)
        return QApplication::activeModalWidget();  // a message box has no name of its own
    QList<QWidget*> windows;
    if (QWidget* modal = QApplication::activeModalWidget())
        windows << modal;
    if (QWidget* active = QApplication::activeWindow())
        windows << active;
    windows << &m_frame;
    windows << QApplication::topLevelWidgets();
    for (QWidget* w : std::as_const(windows)) {
        if (!w->isVisible())
            continue;
        if (w->objectName() == name)
            return w;
        // A dialog is a window of its own, though a child of the frame: it is found
        // here too, since the children are searched at any depth.
        const QList<QWidget*> named = w->findChildren<QWidget*>(name);
        for (QWidget* c : named) {
            if (c->isVisible())
                return c;
        }
    }
    return nullptr;
}

QAction* ScreenshotScript::findAction(const QString& name) const
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        for (QAction* a : w->findChildren<QAction*>(name)) {
            if (a->isEnabled() && a->isVisible())
                return a;
        }
    }
    return nullptr;
}

QWidget* ScreenshotScript::chosenWidget() const
{
    return m_window.isEmpty() ? &m_frame : findVisible(m_window);
}

bool ScreenshotScript::writePicture(QWidget* widget, const QString& file)
{
    QString error;
    if (saveWindowScreenshot(widget, file, &error, m_options.screenshotWidth))
        return true;
    fail(QStringLiteral("cannot write %1: %2").arg(file, error));
    return false;
}

void ScreenshotScript::pressKey(const QString& name)
{
    const QKeySequence key = QKeySequence::fromString(name);
    // The chosen widget takes the key (a window: its focus widget); without one the
    // foremost function window does.
    QWidget* target = m_frame.foremostWindow();
    if (QWidget* w = chosenWidget(); w && w != &m_frame)
        target = w->isWindow() && w->focusWidget() ? w->focusWidget() : w;
    if (key.isEmpty() || !target) {
        fail(QStringLiteral("cannot press %1").arg(name));
        return;
    }
    // A character key carries its text, as typed ("6", "I"; "Space" is a blank).
    const QString text = name.size() == 1 ? name : key[0].key() == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent press(QEvent::KeyPress, key[0].key(), key[0].keyboardModifiers(), text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key[0].key(), key[0].keyboardModifiers(), text);
    QCoreApplication::sendEvent(target, &release);
}

void ScreenshotScript::runStep(const ScriptStep& step)
{
    switch (step.kind) {
    case ScriptStep::Key:
        pressKey(step.value);
        break;
    case ScriptStep::Menu:
        if (QAction* action = m_frame.menuAction(step.value))
            action->trigger();
        else if (QAction* other = m_frame.findChild<QAction*>(step.value))
            other->trigger();
        else
            fail(QStringLiteral("no menu action %1").arg(step.value));
        break;
    case ScriptStep::Click: {
        if (auto* button = qobject_cast<QAbstractButton*>(findVisible(step.value)); button && button->isEnabled())
            button->click();
        else if (QAction* action = findAction(step.value))
            action->trigger();  // a tool bar's command
        else
            fail(QStringLiteral("no button %1 to click").arg(step.value));
        break;
    }
    case ScriptStep::Window:
        m_window = step.value.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ? QString() : step.value;
        if (!chosenWidget())
            fail(QStringLiteral("no window %1").arg(step.value));
        break;
    case ScriptStep::Shot:
        if (QWidget* w = chosenWidget())
            writePicture(w, step.value);
        else
            fail(QStringLiteral("no window %1 for %2").arg(m_window, step.value));
        break;
    case ScriptStep::Wait:
    case ScriptStep::Until:
        break;  // timing only: see runNext
    }
}

void ScreenshotScript::runNext()
{
    if (m_next >= m_options.steps.size()) {
        if (!m_options.endsAfterSteps())
            return;   // steps without a picture: the program goes on
        const qint64 left = m_options.screenshotAfterMs - m_clock.elapsed();
        QTimer::singleShot(int(qMax<qint64>(0, left)), this, &ScreenshotScript::finish);
        return;
    }
    const ScriptStep& step = m_options.steps[m_next];
    if (step.kind == ScriptStep::Until) {
        if (!m_until.isValid())
            m_until.start();
        if (!findVisible(step.value)) {
            if (m_until.elapsed() < kUntilLimitMs) {
                QTimer::singleShot(kUntilPollMs, this, &ScreenshotScript::runNext);
                return;
            }
            // What follows needs that widget: the run ends here.
            fail(QStringLiteral("%1 did not show within %2 s").arg(step.value).arg(kUntilLimitMs / 1000));
            finish();
            return;
        }
        m_until.invalidate();
        ++m_next;
        QTimer::singleShot(kStepGapMs, this, &ScreenshotScript::runNext);
        return;
    }
    ++m_next;
    // The next step is due before this one runs: a step that opens a dialog of its own
    // event loop (a message box) returns only when that closes, and the later steps
    // are what close it.
    QTimer::singleShot(step.kind == ScriptStep::Wait ? step.ms : kStepGapMs, this, &ScreenshotScript::runNext);
    runStep(step);
}

void ScreenshotScript::finish()
{
    if (!m_options.screenshotFile.isEmpty()) {
        if (m_options.hasStep(ScriptStep::Menu)) {
            // The windows a menu command showed, each beside the screenshot.
            const QFileInfo shot(m_options.screenshotFile);
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w == &m_frame || !w->isVisible() || w->objectName().isEmpty())
                    continue;
                writePicture(w, shot.dir().filePath(shot.completeBaseName() + QLatin1Char('-') + w->objectName() +
                                                    QStringLiteral(".png")));
            }
        }
        if (QWidget* w = chosenWidget())
            writePicture(w, m_options.screenshotFile);
        else
            fail(QStringLiteral("no window %1 for %2").arg(m_window, m_options.screenshotFile));
    }
    m_frame.close();
    QApplication::exit(m_failed ? 1 : 0);
}
