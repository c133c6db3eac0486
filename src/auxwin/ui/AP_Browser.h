#pragma once

// A window around a web pane, used twice by the main frame: the sales-chat window (a
// normal, resizable window at the bottom-left corner of the frame) and the notice
// pop-up (a borderless window on top at the bottom-right corner that fades in, stays
// for its display time, then slides away and closes). Navigation happens when the
// window shows with a new address; closing blanks the page so the next showing loads
// it again.

#include "auxwin/BrowserRules.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QFrame;
class QToolButton;
class WebPane;

class TCommonBrowser : public QWidget {
    Q_OBJECT
public:
    struct Style {
        bool appendName = false;
        bool popup = false;
        Corner corner = Corner::BottomLeft;
        QSize browserSize{460, 350};   // width x height of the page
    };
    static Style chatStyle() { return {true, false, Corner::BottomLeft, QSize(460, 350)}; }
    static Style noticeStyle() { return {false, true, Corner::BottomRight, QSize(330, 250)}; }

    // `reference`: the main frame (its client area places the window).
    TCommonBrowser(const Style& style, QWidget* reference, QWidget* parent = nullptr);

    void setUserName(const QByteArray& user) { m_address.setUserName(user); }
    void setAddress(const QByteArray& address) { m_address.set(address, m_style.appendName); }
    const BrowserAddress& address() const { return m_address; }
    void setDisplayTime(int ms) { m_displayTime = qMax(0, ms); }
    int displayTime() const { return m_displayTime; }
    // The main frame's client area in global coordinates.
    void setReferenceRect(const QRect& rect) { m_referenceRect = rect; }
    const QRect& referenceRect() const { return m_referenceRect; }

    // Shows the window (the pop-up without taking the focus) and loads a pending address.
    void showBrowser();
    // Idle: not showing (the notice timer may show it again).
    bool isIdle() const { return !isVisible(); }
    WebPane* pane() const { return m_pane; }
    QSize minimumWindowSize() const { return m_minimum; }
    const NoticeFade& fade() const { return m_fade; }

signals:
    void browserClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fadeTick();

    Style m_style;
    QPointer<QWidget> m_reference;
    QRect m_referenceRect;
    BrowserAddress m_address;
    int m_displayTime = 10000;
    WebPane* m_pane = nullptr;
    QToolButton* m_close = nullptr;
    QSize m_minimum;
    QTimer m_timer;
    QElapsedTimer m_shown;
    NoticeFade m_fade;
};
