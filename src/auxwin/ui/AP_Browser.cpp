/*
 * Builds the chat or notice window around a WebPane and drives its showing, fading and closing.
 * showBrowser places the window at its corner, shows it and navigates to a pending address. For
 * the pop-up it also starts m_timer, whose fadeTick feeds the elapsed time to NoticeFade and
 * applies the resulting opacity, top and height until the fade closes the window. closeEvent stops
 * the timer and the page, blanks the page and marks the address pending again, so the next showing
 * reloads it.
 */
#include "auxwin/ui/AP_Browser.h"

#include <algorithm>

#include "auxwin/ui/WebPane.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QStyle>
#include <QToolButton>

namespace {

// Window opacity where the platform has it (the offscreen and minimal platforms do not:
// the fade is skipped there and the window simply shows).
bool opacitySupported()
{
    const QString p = QGuiApplication::platformName();
    return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

// Every opacity change goes through here, so the fade still runs on platforms without window
// opacity, just with no visible effect.
void setOpacity(QWidget* w, double value)
{
    if (opacitySupported())
        w->setWindowOpacity(value);
}

QFrame* bevel(QWidget* parent, bool horizontal)
{
    auto* f = new QFrame(parent);
    f->setFrameShape(horizontal ? QFrame::HLine : QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setLineWidth(1);
    if (horizontal)
        f->setFixedHeight(1);
    else
        f->setFixedWidth(1);
    return f;
}

}  // namespace

TCommonBrowser::TCommonBrowser(const Style& style, QWidget* reference, QWidget* parent)
    : QWidget(parent, Qt::Window), m_style(style), m_reference(reference)
{
    setObjectName(style.popup ? QStringLiteral("NoticeBrowser") : QStringLiteral("ChatBrowser"));
    // Closing only hides the window, so the same object can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_pane = new WebPane(this);
    int bevels = 0;
    if (!style.popup) {
        grid->addWidget(bevel(this, true), 0, 0, 1, 3);
        grid->addWidget(bevel(this, false), 1, 0);
        grid->addWidget(bevel(this, false), 1, 2);
        bevels = 1;
    }
    grid->addWidget(m_pane, 1, 1);
    connect(m_pane, &WebPane::closeRequested, this, &QWidget::close);

    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("BrowserCloseButton"));
    m_close->setText(QStringLiteral("×"));
    m_close->setToolTip(tr("Close"));
    m_close->setAccessibleName(tr("Close"));
    m_close->setAutoRaise(true);
    m_close->setVisible(style.popup);
    connect(m_close, &QToolButton::clicked, this, &QWidget::close);

    if (style.popup) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        m_pane->setProgressVisible(true);
    }
    // The client area: the page, the visible bevels and the progress bar; the minimum
    // window size adds a scroll bar and four border widths.
    const QSize client(style.browserSize.width() + 2 * bevels, style.browserSize.height() + bevels + 7);
    const int scroll = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int border = QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    m_minimum = QSize(client.width() + scroll + 4 * border, client.height() + scroll + 4 * border);
    setMinimumSize(m_minimum);
    resize(m_minimum);

    m_timer.setInterval(NoticeFade::kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &TCommonBrowser::fadeTick);
}

void TCommonBrowser::showBrowser()
{
    // The active window is taken before show(), so the window that had the focus can be given it
    // back afterwards.
    QWidget* active = QApplication::activeWindow();
    if (m_style.popup) {
        // The pop-up is made transparent and set to its minimum size before showing, so it does
        // not flash fully drawn or keep the size it shrank to last time.
        setOpacity(this, 0.0);
        resize(m_minimum);
    }
    // Placed at its corner of the main frame.
    QRect reference = m_referenceRect;
    int frameWidth = reference.width();
    if (m_reference) {
        // Without a rectangle set, the reference widget's current global position and size are
        // used; with neither, the window is not moved.
        if (!reference.isValid())
            reference = QRect(m_reference->mapToGlobal(QPoint(0, 0)), m_reference->size());
        frameWidth = m_reference->frameGeometry().width();
    }
    if (reference.isValid())
        move(cornerPosition(m_style.corner, reference, frameWidth, size()));
    show();
    if (m_style.popup) {
        setMinimumSize(0, 0);   // it shrinks while sliding away
        // The fade starts from the position and height the window actually got when shown.
        m_fade = NoticeFade{0, y(), height(), false};
        m_shown.start();
        m_timer.start(NoticeFade::kTickMs);
        // The pop-up never keeps the focus.
        if (active && active != this)
            QMetaObject::invokeMethod(active, [w = QPointer<QWidget>(active)] { if (w) w->activateWindow(); },
                                      Qt::QueuedConnection);
    } else {
        raise();
        activateWindow();
    }
    // Navigation comes after show(), and happens only once per pending address.
    const QByteArray address = m_address.takePending();
    if (!address.isEmpty())
        m_pane->navigate(address);
}

void TCommonBrowser::fadeTick()
{
    // The interval goes back to 10 ms, since the previous tick may have lengthened it.
    m_timer.setInterval(NoticeFade::kTickMs);
    m_fade.step(m_shown.elapsed(), m_displayTime);
    setOpacity(this, m_fade.opacity / 255.0);
    if (m_fade.top != y() || m_fade.height != height()) {
        move(x(), m_fade.top);
        // The window is never asked to be less than 1 pixel high.
        resize(width(), qMax(1, m_fade.height));
    }
    if (m_fade.closed) {
        close();
        return;
    }
    // Fully faded in: nothing changes until the display time is over, so the timer
    // sleeps until then instead of ticking every 10 ms.
    const qint64 left = m_displayTime - m_shown.elapsed();
    if (m_fade.opacity >= 255 && left > NoticeFade::kTickMs)
        m_timer.setInterval(int(std::min<qint64>(left, 24 * 3600 * 1000)));
}

void TCommonBrowser::closeEvent(QCloseEvent* event)
{
    m_timer.stop();
    m_pane->stop();
    m_pane->blank();
    m_address.closed();
    // The pop-up's minimum size was lowered to 0 for the slide; it is restored here for the next
    // showing.
    if (m_style.popup)
        setMinimumSize(m_minimum);
    emit browserClosed();
    event->accept();
}

void TCommonBrowser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize s = m_close->sizeHint();
    // On every resize, the close button is pinned 2 pixels inside the top-right corner and raised
    // above the page.
    m_close->setGeometry(width() - s.width() - 2, 2, s.width(), s.height());
    m_close->raise();
}
