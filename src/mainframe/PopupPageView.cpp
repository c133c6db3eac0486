/*
 * Shows the server's page inside the pop-up. open makes the WebPane on first use, sizes the view
 * to the page size clipped to the given room, shows it and starts navigation. dismiss stops and
 * blanks the pane and hides the view, keeping the pane for the next page.
 */
#include "mainframe/PopupPageView.h"

#include "auxwin/ui/WebPane.h"
#include "foundation/CodePage.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

PopupPageView::PopupPageView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PopupPageView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Stays hidden until open shows a page.
    hide();
}

bool PopupPageView::open(const QUrl& url, QSize room)
{
    if (!WebPane::engineAvailable()) {
        hide();
        return false;
    }
    if (!m_pane) {
        m_pane = new WebPane(this);
        m_pane->setObjectName(QStringLiteral("PopupPage"));
        m_pane->setAccessibleName(CodePage::displayText("伺服器網頁公告", "服务器网页公告"));
        m_pane->setProgressVisible(false);
        layout()->addWidget(m_pane);
        // A failed load is reported only while the view is visible; once it is hidden, no failure
        // is signalled.
        connect(m_pane, &WebPane::loadFinished, this, [this](bool ok) {
            if (!ok && isVisible())
                emit loadFailed();
        });
    }
    // boundedTo takes the smaller of each side: room 800x600 gives 800x600, and room 1000x700
    // gives 825x615.
    setFixedSize(kPageSize.boundedTo(room));
    show();
    const bool loading = m_pane->navigate(url.toEncoded());
    if (!loading) {
        hide();
        return false;
    }
    if (m_pane->view())
        m_pane->view()->page()->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    return true;
}

void PopupPageView::dismiss()
{
    if (m_pane) {
        m_pane->stop();
        m_pane->blank();
    }
    hide();
}
