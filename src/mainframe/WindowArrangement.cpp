/*
 * Keeps track of function windows that live either as MDI children of the frame's area or as
 * top-level windows held in m_extra, which is indexed by tag. The QPointer entries become null
 * once a window is destroyed. place() decides which of the two a new window becomes. The counting
 * and lookup methods skip windows that are closing. An extra window's close queues
 * forgetExtraWindow through queueStep, so the step is dropped once the frame's closing flag is
 * set. Tiling and cascading act only on the MDI children.
 */
#include "mainframe/WindowArrangement.h"

#include "mainframe/FrameMessageBox.h"

#include "foundation/CodePage.h"
#include "frame/QueuedStep.h"
#include "funcwin/ui/ClientAP.h"
#include "futures/ui/FuturesSynthesis.h"
#include "screening/ui/ListWindows.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

#include <algorithm>

// `closing` is held by reference, so the frame's flag must outlive this object.
WindowArrangement::WindowArrangement(QWidget* frame, QMdiArea* area, const bool& closing)
    : QObject(frame), m_frame(frame), m_area(area), m_closing(closing)
{
}

void WindowArrangement::setToolWindows(lists::ListWindowSet* lists, futures::FuturesWindowSet* futures)
{
    m_lists = lists;
    m_futures = futures;
}

QList<TFormClient*> WindowArrangement::functionWindows() const
{
    QList<TFormClient*> out;
    // Children whose widget is not a TFormClient fail qobject_cast and are skipped.
    for (QMdiSubWindow* s : m_area->subWindowList())
        if (auto* w = qobject_cast<TFormClient*>(s->widget()); w && !w->isClosing())
            out.append(w);
    return out;
}

QList<TFormClient*> WindowArrangement::extraWindows() const
{
    QList<TFormClient*> out;
    // Slots of tags that never held an extra window, and windows already destroyed, are null here.
    for (const auto& w : m_extra)
        if (w && !w->isClosing())
            out.append(w.data());
    return out;
}

QList<int> WindowArrangement::openTags() const
{
    QList<int> tags;
    for (TFormClient* w : functionWindows())
        tags.append(w->tag());
    for (TFormClient* w : extraWindows())
        tags.append(w->tag());
    std::sort(tags.begin(), tags.end());
    return tags;
}

TFormClient* WindowArrangement::foremostWindow() const
{
    // The current child stays current while another window (a list window) is active.
    if (QMdiSubWindow* active = m_area->currentSubWindow())
        if (auto* w = qobject_cast<TFormClient*>(active->widget()); w && !w->isClosing())
            return w;
    const QList<TFormClient*> extras = extraWindows();
    // m_extra is indexed by tag, so the first extra window is the one with the lowest tag.
    return extras.isEmpty() ? nullptr : extras.first();
}

void WindowArrangement::forEachWindowLater(std::function<void(TFormClient*)> call) const
{
    // The list is taken now; each call is queued with its window as context, so a window destroyed
    // before the event runs never receives it.
    QList<TFormClient*> windows = functionWindows() + extraWindows();
    for (TFormClient* w : windows)
        QMetaObject::invokeMethod(w, [w, call] { call(w); }, Qt::QueuedConnection);
}

QScreen* WindowArrangement::freeScreenForExtraWindow() const
{
    const QScreen* own = m_frame->screen();
    // Screens are tried in QGuiApplication order, skipping the frame's own and any screen already
    // holding an extra window; nullptr when every other screen is taken.
    for (QScreen* s : QGuiApplication::screens()) {
        if (s == own)
            continue;
        bool taken = false;
        for (TFormClient* w : extraWindows())
            taken = taken || w->screen() == s;
        if (!taken)
            return s;
    }
    return nullptr;
}

void WindowArrangement::place(TFormClient* window, int tag)
{
    const int inFrame = int(functionWindows().size());
    const int extras = int(extraWindows().size());
    const int screens = int(QGuiApplication::screens().size());
    QScreen* target = nullptr;
    // With three screens, mode on, two windows in the frame and no extras, 0 < 2 holds and a free
    // screen is sought. With two extras already open, 2 < 2 fails and the window goes into the
    // frame.
    if (m_multiMonitor && extras < screens - 1 && inFrame >= 2)
        target = freeScreenForExtraWindow();
    // Caption tag + 1 (the window's own), its settings; the directory is there.
    if (target) {
        // Without a parent it becomes a top-level window, and WA_DeleteOnClose destroys it on
        // close. The tag indexes m_extra unchecked, so it must lie in [0, kMaxFunctionWindows).
        window->setParent(nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowFlag(Qt::Window);
        m_extra[size_t(tag)] = window;
        // m_frame is the connection context. The forgetting step is queued rather than run inside
        // the closing signal.
        connect(window, &TFormClient::closing, m_frame, [this](int closedTag) {
            queueStep(m_frame, m_closing, [this, closedTag] { forgetExtraWindow(closedTag); });
        });
        window->loadSettings(false);
        window->setScreen(target);
        window->move(target->availableGeometry().topLeft());
        window->showMaximized();
    } else {
        // addSubWindow wraps the window in a new QMdiSubWindow. That wrapper is what gets
        // WA_DeleteOnClose and the caption.
        QMdiSubWindow* sub = m_area->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowTitle(window->windowTitle());
        // Child windows keep their bounds in the window settings.
        window->loadSettings(true);
        if (window->settings().maximized)
            sub->showMaximized();
        else
            sub->show();
    }
}

void WindowArrangement::forgetExtraWindow(int tag)
{
    // The range check keeps a stray tag from indexing past the array.
    if (tag >= 0 && tag < kMaxFunctionWindows)
        m_extra[size_t(tag)] = nullptr;
}

void WindowArrangement::maximizeCurrent()
{
    if (QMdiSubWindow* s = m_area->currentSubWindow())
        s->showMaximized();
}

void WindowArrangement::tile(Qt::Orientation orientation)
{
    // Qt::Vertical: one above the other (each as wide as the area); Qt::Horizontal:
    // side by side.
    restoreAll();
    // Minimised children are left out of the tiling.
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* s : m_area->subWindowList())
        if (!s->isMinimized())
            subs.append(s);
    if (subs.isEmpty())
        return;
    // The viewport's own rect has its origin at (0,0), which is the coordinate system of the
    // children's geometry.
    const QRect area = m_area->viewport()->rect();
    const int n = int(subs.size());
    for (int i = 0; i < n; ++i) {
        QRect r;
        if (orientation == Qt::Vertical)
            r = QRect(0, area.height() * i / n, area.width(), area.height() * (i + 1) / n - area.height() * i / n);
        else
            r = QRect(area.width() * i / n, 0, area.width() * (i + 1) / n - area.width() * i / n, area.height());
        subs[i]->setGeometry(r);
    }
}

void WindowArrangement::cascade()
{
    restoreAll();
    m_area->cascadeSubWindows();
}

void WindowArrangement::restoreAll()
{
    for (QMdiSubWindow* s : m_area->subWindowList())
        s->showNormal();
}

void WindowArrangement::focusLast()
{
    const QList<QMdiSubWindow*> subs = m_area->subWindowList(QMdiArea::ActivationHistoryOrder);
    if (!subs.isEmpty())
        m_area->setActiveSubWindow(subs.last());
}

void WindowArrangement::restorePositions()
{
    // The primary screen is the fallback when the frame has none; with neither, nothing is moved
    // and no box appears.
    QScreen* s = m_frame->screen() ? m_frame->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    if (!m_frame->isMaximized() && !m_frame->isFullScreen()) {
        // frameGeometry includes the window decoration, so the whole outer frame is centred, and
        // move() takes that outer top-left.
        QRect r = m_frame->frameGeometry();
        r.moveCenter(area.center());
        m_frame->move(r.topLeft());
    }
    if (m_lists)
        m_lists->placeWindows(area);
    if (m_futures)
        m_futures->placeWindows(area);
    QMessageBox* box = frameMessageBox(m_frame, QMessageBox::Information, CodePage::displayText("說明", "说明"),
                                       CodePage::displayText("所有功能畫面已還原到螢幕中心", "所有功能画面已还原到萤幕中心"),
                                       QMessageBox::Ok, "RestoredBox");
    // open() shows the box without a local event loop; the stays-on-top flag keeps it above the
    // extra windows.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->open();
}

void WindowArrangement::switchMultiMonitor(bool on)
{
    m_multiMonitor = on;
    // Stored as "1" or "0". Switching on only affects later place() calls; windows already in the
    // frame stay there. Switching off closes the extra windows, and WA_DeleteOnClose from place()
    // destroys them.
    writeAppValue(QStringLiteral("UseMultiMonitor"), on ? "1" : "0");
    if (!on)
        for (TFormClient* w : extraWindows())
            w->close();
}
