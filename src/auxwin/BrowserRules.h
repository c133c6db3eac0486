#pragma once

// The rules of the chat and notice browser windows that need no window: which address
// a window navigates to and when, where it stands at its corner of the main frame, and
// the fade-in, stay and slide-away of the notice pop-up.

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>

// The address of a browser window and whether it still has to be loaded.
class BrowserAddress {
public:
    static constexpr int kMinLoadable = 10;   // shorter addresses are never loaded

    // `appendName`: the address becomes "<address>?Name=<user>" ("&Name=" when it
    // holds "?" already; the name percent-encoded).
    void setUserName(const QByteArray& user) { m_user = user; }
    // Ignored when equal to the address set last (with the same user name in it); else
    // the new address is pending.
    void set(const QByteArray& address, bool appendName);
    // The address to navigate to at this showing, once: empty when nothing is pending
    // or the address is too short.
    QByteArray takePending();
    // The window closed: the next showing loads again.
    void closed() { m_pending = true; }
    const QByteArray& address() const { return m_address; }
    bool pending() const { return m_pending; }

private:
    QByteArray m_user;
    QByteArray m_userInAddress;
    bool m_appended = false;
    QByteArray m_given;
    QByteArray m_address;
    bool m_pending = false;
};

enum class Corner { TopLeft = 1, BottomLeft = 2, TopRight = 3, BottomRight = 4 };

// Top-left point of a window of `size` at `corner` of `reference` (the main frame's
// client area in global coordinates), `frameWidth` the main frame's outer width.
QPoint cornerPosition(Corner corner, const QRect& reference, int frameWidth, QSize size);

// The notice pop-up's timer step (every 10 ms while shown).
struct NoticeFade {
    static constexpr int kTickMs = 10;
    static constexpr int kFadeInStep = 3;
    static constexpr int kFadeOutStep = 15;
    static constexpr int kSlideStep = 5;
    static constexpr int kMinHeight = 30;
    static constexpr int kMinOpacity = 15;

    int opacity = 0;      // 0..255
    int top = 0;          // window top, moves down while sliding away
    int height = 0;
    bool closed = false;

    // Within the display time the opacity grows; after it the window slides down and
    // shrinks while it fades, and closes at 30 pixels of height or opacity 15.
    void step(qint64 shownForMs, int displayTimeMs);
};
