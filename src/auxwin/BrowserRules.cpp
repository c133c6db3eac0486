/*
 * Keeps a browser window's target address and decides when it has to be loaded, places a window at
 * a corner of a reference rectangle, and advances the notice fade one timer tick per call. set
 * marks a changed address pending, and takePending hands it out once; NoticeFade::step is called
 * repeatedly with the time shown so far.
 */
#include "auxwin/BrowserRules.h"

#include "foundation/PercentEncode.h"

#include <algorithm>

void BrowserAddress::set(const QByteArray& address, bool appendName)
{
    // The same address for the same user is no news; another user (a login under
    // another account) needs the address with the new name.
    if (address == m_given && appendName == m_appended && (!appendName || m_user == m_userInAddress))
        return;
    m_given = address;
    m_appended = appendName;
    m_userInAddress = m_user;
    if (appendName) {
        // The user name is cut to 256 bytes before encoding; if percentEncode yields no value, the
        // name part stays empty but "Name=" is still appended.
        const QByteArray name = percentEncode(m_user.left(256)).value_or(QByteArray());
        m_address = address + (address.contains('?') ? "&Name=" : "?Name=") + name;
    } else {
        m_address = address;
    }
    m_pending = true;
}

QByteArray BrowserAddress::takePending()
{
    if (!m_pending || m_given.size() < kMinLoadable)
        return {};
    m_pending = false;
    return m_address;
}

QPoint cornerPosition(Corner corner, const QRect& reference, int frameWidth, QSize size)
{
    // This is half the difference between the frame width and the client width, never negative: a
    // frame 816 wide around a client 800 wide gives m = 8.
    const int m = std::max(0, (frameWidth - reference.width()) / 2);
    const int left = reference.left();
    const int top = reference.top();
    const int right = reference.left() + reference.width();
    const int bottom = reference.top() + reference.height();
    switch (corner) {
    case Corner::TopLeft: return {left + m, top + m};
    case Corner::BottomLeft: return {left + m, bottom - size.height() - m - 40};
    case Corner::TopRight: return {right - size.width() - m, top + m};
    case Corner::BottomRight: return {right - size.width() - m, bottom - size.height() - m};
    }
    return {left, top};
}

void NoticeFade::step(qint64 shownForMs, int displayTimeMs)
{
    if (closed)
        return;
    if (shownForMs <= displayTimeMs) {
        // Starting from 0, 85 calls bring the opacity to 255; later calls keep it capped there.
        opacity = std::min(255, opacity + kFadeInStep);
        return;
    }
    top += kSlideStep;
    height -= kSlideStep;
    opacity = std::max(0, opacity - kFadeOutStep);
    if (height <= kMinHeight || opacity <= kMinOpacity)
        closed = true;
}
