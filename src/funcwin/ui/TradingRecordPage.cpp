/*
 * Owns a back-test record of the current stock and shows it in a TradingPage. Each of the six
 * receivers maps to one take method of the record. Activation and stock changes empty or refill
 * the rows. In offline viewing the record is loaded from file instead of filled from received
 * data.
 */
#include "funcwin/ui/TradingRecordPage.h"

#include "frame/FunctionWindowHost.h"

#include "backtest/Trading.h"
#include "backtest/ui/TradingPage.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include <QComboBox>
#include <QTableView>

using funcwin::Page;
using funcwin::Receiver;

TradingRecordPage::TradingRecordPage(PageHost& host) : WindowPage(host, Page::Trading)
{
    m_trading = std::make_unique<C_K_TRADING>(&m_host.frame().store(), CodePage::isChinaMode());
    // The day's updates of a fast market fill the rows once a pass, not once a message.
    m_trading->setDeferredFill(true);
    m_page = new TradingPage(*m_trading);
}

TradingRecordPage::~TradingRecordPage() = default;

QWidget* TradingRecordPage::widget() const
{
    return m_page;
}

std::vector<Receiver> TradingRecordPage::receivers() const
{
    return {Receiver::TradingHistory,        Receiver::TradingUpdate, Receiver::TradingHistoryDecision,
            Receiver::TradingDecisionValues, Receiver::TradingExtra1, Receiver::TradingExtra2};
}

void TradingRecordPage::take(Receiver receiver, const QByteArray& payload)
{
    C_K_TRADING& t = *m_trading;
    // The receiver type picks the parser, and any receiver not listed here is dropped.
    switch (receiver) {
    case Receiver::TradingHistory: t.takeFullHistory(payload); break;
    case Receiver::TradingUpdate: t.takeTodayTomorrow(payload); break;
    case Receiver::TradingHistoryDecision: t.takeLetteredHistory(payload); break;
    case Receiver::TradingDecisionValues: t.takeDecisionValues(payload); break;
    case Receiver::TradingExtra1: t.takeDecisionValuesByKey(payload); break;
    case Receiver::TradingExtra2: t.takeEnergyDetails(payload); break;
    default: break;
    }
}

void TradingRecordPage::activated()
{
    // No old rows until the fresh answer is there.
    m_trading->empty();
    // Filling right after emptying puts an empty table on screen.
    m_trading->fill();
}

void TradingRecordPage::stockRequested()
{
    if (!m_host.hasCurrentStock())
        return;
    // Saving is set before setStock(), so it is already in place for the new stock.
    m_trading->setDataSaving(savingOnline(), m_host.frame().workDir());
    // Another stock: its empty page at once, not the old stock's rows until the answer.
    if (m_trading->setStock(m_host.currentStock()))
        m_trading->fill();
}

void TradingRecordPage::refresh()
{
    // Offline with a stock, saving is switched off and the record is loaded by the stock's
    // fixed-field key; otherwise the rows are filled again from what the record holds.
    if (offlineWithStock()) {
        m_trading->setDataSaving(false, m_host.frame().workDir());
        m_trading->load(fixedField(m_host.currentStock().key));
    } else {
        m_trading->fill();
    }
}

QWidget* TradingRecordPage::focusTarget() const
{
    return m_page->grid();
}

QList<QObject*> TradingRecordPage::keySources() const
{
    // Keys are taken from both the grid and the method box.
    return {m_page->grid(), m_page->methodBox()};
}

void TradingRecordPage::dataSavingChanged()
{
    // Only the saving setting changes; the rows are left as they are.
    m_trading->setDataSaving(savingOnline(), m_host.frame().workDir());
}
