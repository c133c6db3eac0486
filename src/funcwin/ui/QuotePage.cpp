/*
 * Builds the window's quote table and shows it in a QuoteGrid, with both passed the frame's shared
 * store and quote display options. Grid signals lead back into the table and the host. A top-row
 * move or a grown layout sends the visible code list as the page's request, a current-row move
 * resets the tooltip, and an activated row opens a stock. Incoming payloads go straight to the
 * table. The codes it requests are always read back from the table's visibleCodeList().
 */
#include "funcwin/ui/QuotePage.h"

#include "frame/FunctionWindowHost.h"
#include "funcwin/QuoteTable.h"
#include "funcwin/ui/QuoteGrid.h"

#include "foundation/CodePage.h"

#include <QVBoxLayout>

using funcwin::Page;
using funcwin::Receiver;

QuotePage::QuotePage(PageHost& host) : WindowPage(host, Page::Quote)
{
    m_quote = std::make_unique<C_QUOTE>(host.frame().store(), CodePage::isChinaMode(), &host.frame().quoteDisplay());
    m_quote->setWindowNumber(host.windowNumber());
    m_widget = new QWidget;
    auto* l = new QVBoxLayout(m_widget);
    l->setContentsMargins(0, 0, 0, 0);
    m_grid = new QuoteGrid(*m_quote, m_widget);
    m_grid->setObjectName(QStringLiteral("QuoteGrid"));
    l->addWidget(m_grid);

    // The signal's row number is ignored; topChanged() reads the codes from the table itself.
    connect(m_grid, &QuoteGrid::topRowChanged, this, [this](int) { topChanged(); });
    connect(m_grid, &QuoteGrid::rowActivated, this, &QuotePage::rowActivated);
    // A resize, maximise or tile that shows more rows asks for them.
    connect(m_grid, &QuoteGrid::laidOut, this, [this] {
        // A layout change while another page is active, or while the host closes, asks for
        // nothing.
        if (m_host.activePage() == Page::Quote && !m_host.isClosing())
            requestIfGrew();
    });
    // The tooltip is the table's hint for the row just made current.
    connect(m_grid, &QuoteGrid::currentRowChanged, this, [this](int) { m_grid->setToolTip(m_quote->hint()); });
}

QuotePage::~QuotePage() = default;

std::vector<Receiver> QuotePage::receivers() const
{
    return {Receiver::QuoteFullRows, Receiver::QuoteUpdates};
}

void QuotePage::take(Receiver receiver, const QByteArray& payload)
{
    // Full rows go to the table whole; an update payload loses its first byte before applyUpdates
    // sees it.
    if (receiver == Receiver::QuoteFullRows)
        m_quote->applyFullRows(payload);
    else if (receiver == Receiver::QuoteUpdates)
        m_quote->applyUpdates(QByteArrayView(payload).sliced(1));
}

QByteArray QuotePage::requestText() const
{
    return m_quote->visibleCodeList();
}

void QuotePage::activated()
{
    m_grid->setFocus();
}

void QuotePage::refresh()
{
    // Offline, the page reloads from its file.
    if (m_host.frame().isOffline())
        m_quote->loadWindowList(m_host.frame().workDir());
    // Relayout comes first so visibleRowsGrew() reflects the new size before requestIfGrew()
    // checks it; the grid refresh then syncs the bars and repaints.
    m_grid->relayout();
    requestIfGrew();
    m_grid->refresh();
}

QWidget* QuotePage::focusTarget() const
{
    return m_grid;
}

QList<QObject*> QuotePage::keySources() const
{
    return {m_grid};
}

void QuotePage::settingsLoaded()
{
    m_quote->setWindowNumber(m_host.windowNumber());
    if (m_host.frame().isOffline())
        m_quote->loadWindowList(m_host.frame().workDir());
}

void QuotePage::saveFiles()
{
    if (m_host.frame().saveDataOn())
        m_quote->saveWindowList(m_host.frame().workDir());
}

void QuotePage::requestIfGrew()
{
    const QByteArray codes = m_quote->visibleCodeList();
    // Nothing is asked unless the table reports grown rows and the code list holds at least 5
    // bytes.
    if (!m_quote->visibleRowsGrew() || codes.size() < 5)
        return;
    m_host.requestForActivePage(codes, false);
    // The grew flag is cleared only when the host reports a pending request, so a request that did
    // not go out is tried again at the next layout or refresh.
    if (m_host.requestPending())
        m_quote->clearGrewFlag();
}

void QuotePage::topChanged()
{
    const QByteArray codes = m_quote->visibleCodeList();
    // Unlike requestIfGrew(), this ignores the grew flag and leaves it as it is.
    if (m_host.activePage() == Page::Quote && codes.size() > 4)
        m_host.requestForActivePage(codes, false);
}

void QuotePage::rowActivated(int row)
{
    // Activation does nothing until the directory is loaded.
    if (!directoryLoaded())
        return;
    // The row is selected first, because selectedStock() reads the selection.
    m_quote->select(row);
    STOCK_NAME s{};
    if (!m_quote->selectedStock(&s))
        return;
    // From the quote page the chosen row opens on the tick page.
    if (m_host.activePage() == Page::Quote) {
        m_host.setCurrentStock(s);
        m_host.switchToPage(Page::Tick);
    } else {
        m_host.chooseStock(s);
    }
}
