/*
 * The lightning panel of a function window: a transaction list with its panel, placed in a
 * vertical splitter under the chart of each page given to attachPage, plus the decision set-up
 * dialog. pageActivated picks the splitter the panel moves into, and placePanel and heightCommand
 * size it by the shared settings' transactionHeightPercent. Server payloads reach the list through
 * take, which marks m_save changed; showStock and the destructor flush it. writeFile stores the
 * encoded list under TRANS in the work directory and loadFile reads it back. The dialog runs and
 * saves m_record, the set-up kept per window number and stock.
 */
#include "funcwin/ui/ClientLightning.h"

#include "frame/FunctionWindowHost.h"
#include "funcwin/PageRequests.h"

#include "charts/ChartFileWriter.h"
#include "charts/DayDataFile.h"
#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "foundation/Register.h"
#include "link/AlertBeep.h"
#include "trades/ui/LightningPanel.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLayout>
#include <QSplitter>

namespace {
// kMinimumPanel is the smallest panel height in pixels and also the least height left to the chart
// above it; kMaxTradeFileBytes caps the read of a stored trade file.
constexpr int kMinimumPanel = 25;
constexpr qint64 kMaxTradeFileBytes = 64 * 1024 * 1024;
}  // namespace

ClientLightning::ClientLightning(FunctionWindowHost& host, int number, funcwin::WindowSettings& settings, QWidget* window)
    : QObject(window), m_host(host), m_number(number), m_settings(settings), m_window(window), m_record(trades::defaultSetup())
{
    const bool china = CodePage::isChinaMode();
    m_list = std::make_unique<C_TRANSACTION_LIST>(china);
    m_list->setNoticeHandler([this](const QString& t) { notice(t); });
    // The panel starts hidden; placePanel shows it only when the active page has a splitter.
    m_panel = new LightningPanel(*m_list, china, CodePage::isGbDisplay(), window);
    m_panel->hide();
    connect(m_panel, &LightningPanel::wizardRequested, this, &ClientLightning::wizardRequested);
    connect(m_panel, &LightningPanel::heightRequested, this, &ClientLightning::heightCommand);
    // Each text is a separate Transactions request for this window's number; nothing is asked
    // while offline.
    connect(m_panel, &LightningPanel::olderTradesWanted, this, [this](const QList<QByteArray>& texts) {
        if (m_host.isOffline())
            return;
        for (const QByteArray& t : texts)
            m_host.requestWithText(t, funcwin::request::Transactions, 0, m_number);
    });
    connect(m_panel, &LightningPanel::densityChanged, this, [this](int d) { m_settings.transactionDensity = d; });
    connect(m_panel, &LightningPanel::showModeChanged, this, [this](int m) { m_settings.transactionShowMode = m; });
    connect(m_panel, &LightningPanel::beepWanted, this, [] { QApplication::beep(); });
}

ClientLightning::~ClientLightning()
{
    // Pending changes are flushed while the list still holds its stock.
    m_save.flush();
    delete m_dialog;
    // The panel's views read the list: they go first.
    delete m_panel;
}

QSplitter* ClientLightning::splitter(funcwin::Page page) const
{
    return m_splitters[std::size_t(page)];
}

void ClientLightning::attachPage(funcwin::Page page, QWidget* pageWidget)
{
    QLayout* l = pageWidget ? pageWidget->layout() : nullptr;
    // attachPage needs the page layout's first item to be the chart widget; otherwise the page
    // gets no splitter and placePanel hides the panel there.
    if (!l || l->count() == 0 || !l->itemAt(0)->widget())
        return;
    QWidget* chart = l->itemAt(0)->widget();
    auto* sp = new QSplitter(Qt::Vertical, pageWidget);
    sp->setObjectName(QStringLiteral("SplitterTransaction"));
    sp->setChildrenCollapsible(false);
    // replaceWidget hands back the old layout item, which is deleted; the chart then moves into
    // the splitter as pane 0, and its stretch factor sends resizes to the chart.
    delete l->replaceWidget(chart, sp);
    sp->addWidget(chart);
    sp->setStretchFactor(0, 1);
    connect(sp, &QSplitter::splitterMoved, this, [this, sp] {
        const int total = sp->height();
        if (total > 0 && sp->count() > 1)
            m_settings.transactionHeightPercent = std::clamp(int(std::lround((sp->sizes().value(1) + sp->handleWidth()) * 100.0 / total)), 1, 99);
    });
    m_splitters[std::size_t(page)] = sp;
    sp->installEventFilter(this);
}

bool ClientLightning::eventFilter(QObject* watched, QEvent* event)
{
    // A page of another height keeps the panel's percent.
    if (event->type() == QEvent::Resize && watched == m_splitters[std::size_t(m_page)])
        QTimer::singleShot(0, this, &ClientLightning::placePanel);
    return QObject::eventFilter(watched, event);
}

void ClientLightning::applySettings()
{
    if (m_settings.transactionDensity > 0)
        m_list->setDensityHundredths(m_settings.transactionDensity);
    m_panel->setShowMode(m_settings.transactionShowMode);
    placePanel();
}

void ClientLightning::pageActivated(funcwin::Page page)
{
    m_page = page;
    placePanel();
}

void ClientLightning::placePanel()
{
    QSplitter* sp = m_splitters[std::size_t(m_page)];
    if (!sp) {
        m_panel->hide();
        return;
    }
    if (m_panel->parentWidget() != sp)
        sp->addWidget(m_panel);
    m_panel->show();
    m_panel->setMinimumHeight(std::min(kMinimumPanel, m_panel->toolRowHeight()));
    const int total = std::max(1, sp->height());
    // With total 400, 25 percent and handle 2, h = 98, inside the clamp range 25..373, so sizes
    // are {300, 98}; with total 40 the range collapses to 25 and the chart gets 13.
    int h = total * m_settings.transactionHeightPercent / 100 - sp->handleWidth();
    h = std::clamp(h, kMinimumPanel, std::max(kMinimumPanel, total - kMinimumPanel - sp->handleWidth()));
    sp->setSizes({std::max(0, total - h - sp->handleWidth()), h});
}

void ClientLightning::heightCommand(int which)
{
    QSplitter* sp = m_splitters[std::size_t(m_page)];
    if (!sp)
        return;
    const int total = sp->height();
    const int current = sp->sizes().value(1);
    int h = kMinimumPanel;
    // 1 is half height, 2 is the most the chart allows, 3 toggles between half (when at the
    // minimum) and the minimum; any other value gives the minimum. Total 400, handle 2, which 1: h
    // = 198, stored as 50 percent.
    if (which == 1 || (which == 3 && current <= kMinimumPanel + 1))
        h = total / 2 - sp->handleWidth();
    else if (which == 2)
        h = total - kMinimumPanel - sp->handleWidth();
    h = std::max(kMinimumPanel, h);
    sp->setSizes({std::max(0, total - h - sp->handleWidth()), h});
    if (total > 0)
        m_settings.transactionHeightPercent = std::clamp(int(std::lround((h + sp->handleWidth()) * 100.0 / total)), 1, 99);
}

void ClientLightning::showStock(const STOCK_NAME& stock, const QString& title)
{
    // The previous stock's pending save is flushed before the list switches; the new stock's
    // set-up is loaded, and an open dialog of the old stock closes.
    m_save.flush();
    m_list->setStock(stock);
    m_panel->setTitle(title);
    m_record = trades::loadSetup(m_number, stock);
    m_list->setSetup(m_record);
    m_panel->listReset();
    if (m_dialog && m_dialog->isVisible())
        m_dialog->close();
}

void ClientLightning::take(const QByteArray& payload)
{
    // The set-up is applied again before each intake; the row count is the grid height over the
    // row height, at least 1.
    m_list->setSetup(m_record);
    const int rows = m_panel->transactionGrid()->height() / std::max(1, m_list->rowHeight());
    const trades::IntakeResult r = m_list->intake(payload, std::max(1, rows));
    m_panel->dataTaken(r);
    // Only accepted data with data saving on and the host online marks the file for saving.
    if (r.accepted && m_host.saveDataOn() && !m_host.isOffline())
        m_save.changed();
}

QString ClientLightning::tradeFilePath(const QString& workDir, const QByteArray& key)
{
    // An empty path means no file: writeFile and loadFile then do nothing.
    const QString name = daydata::dayFileName(key);
    if (name.isEmpty() || workDir.isEmpty())
        return {};
    return QDir(QDir(workDir).filePath(QStringLiteral("TRANS"))).filePath(name);
}

void ClientLightning::writeFile()
{
    const QString path = tradeFilePath(m_host.workDir(), fixedField(m_list->stock().key));
    QByteArray bytes = m_list->encodeFullList();
    if (path.isEmpty() || bytes.isEmpty())
        return;
    // A busy day's list runs to megabytes: written and synced off the window thread.
    ChartFileWriter::instance().write(QFileInfo(path).absolutePath(), path, std::move(bytes));
}

bool ClientLightning::loadFile(const STOCK_NAME& stock)
{
    const QString path = tradeFilePath(m_host.workDir(), fixedField(stock.key));
    // A write of this file may still be on its way: its bytes are the newest.
    std::optional<QByteArray> bytes = ChartFileWriter::instance().latest(path);
    if (!bytes)
        bytes = daydata::readChartFile(path, 0, kMaxTradeFileBytes);
    if (!bytes)
        return false;
    // setStock is called only when the stock code differs from the list's.
    if (!trades::sameStockCode(m_list->stock(), stock))
        m_list->setStock(stock);
    m_list->setSetup(m_record);
    const trades::IntakeResult r = m_list->intake(*bytes, 10);
    m_panel->dataTaken(r);
    return r.accepted;
}

void ClientLightning::openDialog(const QString& title)
{
    // No dialog without a stock; it is built once, survives being closed and is deleted by the
    // destructor; while it shows, the title is left as it is.
    if (!m_list->hasStock())
        return;
    if (!m_dialog) {
        m_dialog = new TFormDecisionSetup(*this, CodePage::isChinaMode(), m_window->window());
        m_dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    if (m_dialog->isVisible())
        return;
    m_dialog->setWindowTitle(title);
    m_dialog->reset();
    m_dialog->show();
    m_dialog->raise();
}

QByteArray ClientLightning::runDecision(int module)
{
    // The chosen module is kept in m_record, so later intakes and saves use it.
    m_record.module = module;
    const QByteArray text = m_list->Run(m_record);
    m_panel->runDone();
    return text;
}

bool ClientLightning::saveDecisionSetup()
{
    return m_list->hasStock() && trades::saveSetup(m_number, m_list->stock(), m_record);
}

void ClientLightning::reloadDecisionSetup()
{
    // The stored set-up replaces the edited one and runs again with its own module.
    m_record = trades::loadSetup(m_number, m_list->stock());
    runDecision(m_record.module);
}

void ClientLightning::decisionBeep()
{
    QApplication::beep();
}

bool ClientLightning::popupNoticesOn()
{
    // "WarningShow" is "1" when the pop-up window is switched off; absent or "0": on.
    const QByteArray off = C_REGISTER(QString::fromLatin1(kAppKey) + QStringLiteral("\\Setup"), C_REGISTER::Root::LocalMachine, true)
                               .readStringBytes(QStringLiteral("WarningShow"));
    // Trimmed, so "1" with surrounding spaces also counts as off.
    return off.trimmed() != "1";
}

void ClientLightning::notice(const QString& text)
{
    // The automatic-order notice, unless pop-ups are switched off.
    if (popupNoticesOn())
        m_host.showPopupText(text);
    // The alert beep is set pending even when the pop-up is switched off.
    AlertBeep::instance().setPending(true);
}
