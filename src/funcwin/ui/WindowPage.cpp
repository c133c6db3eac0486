/*
 * Gives WindowPage the defaults that need its host: the caption from the page key, the request
 * text built from the current stock's key, a redraw of the page widget, and the checks on saving,
 * offline viewing and the loaded directory. It also has small helpers the chart pages share for
 * their buttons, tips and the zero-margin widget that holds a chart view.
 */
#include "funcwin/ui/WindowPage.h"

#include "frame/FunctionWindowHost.h"
#include "market/MarketStore.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

WindowPage::WindowPage(PageHost& host, funcwin::Page key) : m_host(host), m_key(key) {}

WindowPage::~WindowPage() = default;

QString WindowPage::caption(bool gb) const
{
    return funcwin::pageCaption(m_key, gb);
}

QByteArray WindowPage::requestText() const
{
    // Every page asks with the current stock's key unless it overrides this.
    return fixedField(m_host.currentStock().key);
}

void WindowPage::refresh()
{
    // A page with no widget gets nothing; update only schedules a repaint and does not paint at
    // once.
    if (QWidget* w = widget())
        w->update();
}

bool WindowPage::savingOnline() const
{
    // Both the frame's save-data option and its online state must hold; either one alone gives
    // false.
    return m_host.frame().saveDataOn() && !m_host.frame().isOffline();
}

bool WindowPage::offlineWithStock() const
{
    return m_host.frame().isOffline() && m_host.hasCurrentStock();
}

bool WindowPage::directoryLoaded() const
{
    return m_host.frame().store().directoryLoaded();
}

QToolButton* pageSmallButton(QWidget* parent, const char* name, const QString& text, bool checkable)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setCheckable(checkable);
    // NoFocus keeps a click on the button from taking the focus away from the page's widgets.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(false);
    b->setFixedSize(22, 18);
    QFont f = b->font();
    f.setPixelSize(11);
    b->setFont(f);
    return b;
}

void setPageTip(QWidget* w, const QString& tip)
{
    w->setToolTip(tip);
    // The tip is also the accessible name, so both carry the same text.
    w->setAccessibleName(tip);
}

bool gbPageCaptions()
{
    // China mode takes the GB captions even when the display is not GB.
    return CodePage::isGbDisplay() || CodePage::isChinaMode();
}

QWidget* newChartPageWidget()
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    return w;
}
