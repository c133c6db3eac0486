#pragma once

// Where the function windows are: in the frame's MDI area, or (multi-monitor mode)
// maximised on a monitor of their own, at most one per other monitor. It counts them
// and their tags, names the foremost one, tiles and cascades those in the frame, and
// puts the frame and its tool windows back where they belong.

#include "mainframe/FrameSettings.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

class QMdiArea;
class QScreen;
class QWidget;
class TFormClient;
namespace futures { class FuturesWindowSet; }
namespace lists { class ListWindowSet; }

class WindowArrangement : public QObject {
    Q_OBJECT
public:
    // `frame` owns `area`; `closing` is the frame's closing flag (queued steps are
    // dropped once it is set).
    WindowArrangement(QWidget* frame, QMdiArea* area, const bool& closing);

    // The list and futures windows restorePositions() lays out.
    void setToolWindows(lists::ListWindowSet* lists, futures::FuturesWindowSet* futures);

    // Function windows in the frame (MDI children) and the extra top-level ones;
    // closing windows are not counted.
    QList<TFormClient*> functionWindows() const;
    QList<TFormClient*> extraWindows() const;
    int count() const { return int(functionWindows().size() + extraWindows().size()); }
    // The tags of all open windows, sorted.
    QList<int> openTags() const;
    // The active MDI child (it stays current while a list window is active), else the
    // first extra window; nullptr when none is open.
    TFormClient* foremostWindow() const;
    // Every open window gets `call` after the current event.
    void forEachWindowLater(std::function<void(TFormClient*)> call) const;

    // A new window with tag `tag`: on a free monitor of its own when multi-monitor mode
    // is on, fewer extra windows than other monitors are open and two are in the frame
    // already; else in the frame. Its settings are loaded and it is shown.
    void place(TFormClient* window, int tag);

    // Window menu commands: the current child maximised; one above the other
    // (Qt::Vertical) or side by side (Qt::Horizontal); cascaded. Tiling and cascading
    // restore every child first.
    void maximizeCurrent();
    void tile(Qt::Orientation orientation);
    void cascade();
    void restoreAll();
    // The child activated longest ago becomes active.
    void focusLast();
    // Centres the frame on its screen (unless maximised or full screen), lays out the
    // list and futures windows, then says so in a box.
    void restorePositions();

    bool multiMonitor() const { return m_multiMonitor; }
    // The mode as the start-up sequence reads it from the settings.
    void setMultiMonitorMode(bool on) { m_multiMonitor = on; }
    // The user's switch: stored; switching off closes the extra windows.
    void switchMultiMonitor(bool on);

private:
    QScreen* freeScreenForExtraWindow() const;
    void forgetExtraWindow(int tag);

    QWidget* m_frame;
    QMdiArea* m_area;
    const bool& m_closing;
    lists::ListWindowSet* m_lists = nullptr;
    futures::FuturesWindowSet* m_futures = nullptr;
    bool m_multiMonitor = false;
    std::array<QPointer<TFormClient>, kMaxFunctionWindows> m_extra{};
};
