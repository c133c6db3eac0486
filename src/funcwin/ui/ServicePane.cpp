/*
 * Holds a WebPane with no progress bar and no error pages and loads the server's service address
 * into it.
 */
#include "funcwin/ui/ServicePane.h"

#include "auxwin/ui/WebPane.h"

#include "foundation/CodePage.h"

#include <QVBoxLayout>

ServicePane::ServicePane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ServicePane"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_pane = new WebPane(this);
    m_pane->setObjectName(QStringLiteral("WebPaneService"));
    m_pane->setProgressVisible(false);
    m_pane->setHideErrorPages(true);
    const QString name = CodePage::displayText("服務", "服务");
    setAccessibleName(name);
    m_pane->setAccessibleName(name);
    l->addWidget(m_pane);
}

bool ServicePane::setAddress(const QByteArray& address)
{
    const QByteArray a = address.trimmed();
    // The address is trimmed first; if it is then shorter than kMinimumAddress (a 10-byte address,
    // say), m_address is cleared and false returned, and m_loaded and the page stay as they were.
    m_address = a.size() >= kMinimumAddress ? a : QByteArray();
    if (m_address.isEmpty())
        return false;
    // Comparing with m_loaded means the same address given again does not reload the page.
    if (m_address != m_loaded) {
        m_loaded = m_address;
        m_pane->navigate(m_address);
    }
    return true;
}
