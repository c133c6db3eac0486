/*
 * Shows the server's messages for the host's current stock: the constructor builds a C_STOCK_MSG
 * over the frame's store and a ChartView that draws it inside the page widget. take() hands each
 * MessagePanel payload to the message object with the current stock's key, and the view repaints
 * only when it reports a change. The saving flag and work directory are passed to the message
 * object before every take and whenever saving changes.
 */
#include "funcwin/ui/MessagePage.h"

#include "frame/FunctionWindowHost.h"

#include "charts/StockMsg.h"
#include "charts/ui/ChartView.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include <QLayout>

using funcwin::Page;
using funcwin::Receiver;

MessagePage::MessagePage(PageHost& host) : WindowPage(host, Page::Message)
{
    m_widget = newChartPageWidget();
    m_message = std::make_unique<C_STOCK_MSG>(&m_host.frame().store(), CodePage::isChinaMode());
    m_view = new ChartView(m_message.get(), m_widget);
    m_view->setObjectName(QStringLiteral("StockMessage"));
    m_view->setAccessibleName(funcwin::pageCaption(m_key, gbPageCaptions()));
    m_widget->layout()->addWidget(m_view);
}

MessagePage::~MessagePage() = default;

void MessagePage::take(Receiver receiver, const QByteArray& payload)
{
    Q_UNUSED(receiver);
    m_message->setDataSaving(savingOnline(), m_host.frame().workDir());
    if (m_message->takeMessage(payload, fixedField(m_host.currentStock().key)))
        m_view->update();
}

void MessagePage::activated()
{
    m_message->clear();
    m_view->update();
}

void MessagePage::refresh()
{
    if (offlineWithStock()) {
        // Offline viewing only reads, so saving is switched off before the old messages are
        // cleared and the stock's file is loaded.
        m_message->setDataSaving(false, m_host.frame().workDir());
        m_message->clear();
        m_message->load(fixedField(m_host.currentStock().key));
        m_view->update();
    } else {
        m_view->redrawChart();
    }
}

QList<QObject*> MessagePage::keySources() const
{
    return {m_view};
}

void MessagePage::layOut(int formFontSize)
{
    m_message->setFontSize(formFontSize);
}

void MessagePage::dataSavingChanged()
{
    m_message->setDataSaving(savingOnline(), m_host.frame().workDir());
}
