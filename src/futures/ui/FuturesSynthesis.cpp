/*
 * Builds the chart window of one series and the set of five such windows that server payloads
 * feed. FuturesWindowSet::onPayload parses each payload, keeps series records in its store, hands
 * history to the matching window, and passes records to setRecords with a flag saying whether to
 * draw now. A window draws through FuturesChart::render in one of three ways: at once in redraw,
 * on show when it went stale while hidden, or on the next paint when drawing was deferred.
 * paintEvent then lays the image down and paints the cursor overlay. The set re-emits alerts
 * raised by any window's history, and closing a window only hides it.
 */
#include "futures/ui/FuturesSynthesis.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "market/MarketStore.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>

namespace futures {

namespace {

// Both forms are UTF-8 literals, so the display mode chooses which text appears, not its encoding.
QString two(const char* big5Form, const char* gbForm, bool gbDisplay)
{
    return QString::fromUtf8(gbDisplay ? gbForm : big5Form);
}

constexpr QSize kDefaultSize(900, 620);

}  // namespace

// ---- window ------------------------------------------------------------------------------

TFormFuturesSynthesis::TFormFuturesSynthesis(int series, bool chinaMode, bool gbDisplay, QWidget* parent)
    : QWidget(parent, Qt::Window), m_chart(series, chinaMode, gbDisplay), m_china(chinaMode), m_gbDisplay(gbDisplay)
{
    // The object name carries the series index; for example, FuturesSynthesis2 is the A004 window.
    setObjectName(QStringLiteral("FuturesSynthesis%1").arg(m_chart.series()));
    m_baseCaption = two("期指綜合係數", "期指综合系数", gbDisplay);
    setWindowTitle(m_baseCaption);
    setAccessibleName(m_baseCaption + QLatin1Char(' ') + QString::fromLatin1(seriesName(m_chart.series())));
    const QString hint = two("點這裡可以關閉聲響", "点这里可以关闭声响", gbDisplay);
    setToolTip(hint);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Opaque painting holds because paintEvent fills the whole rect white before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kDefaultSize);

    m_buttons = new QWidget(this);
    m_printButton = new QPushButton(two("列印此畫面", "列印此画面", gbDisplay), m_buttons);
    m_printButton->setObjectName(QStringLiteral("PrintButton"));
    m_printButton->setAccessibleName(m_printButton->text());
    m_printButton->setToolTip(m_printButton->text());
    m_printButton->setFocusPolicy(Qt::NoFocus);
    connect(m_printButton, &QPushButton::clicked, this, &TFormFuturesSynthesis::print);
    m_historyButton = new QPushButton(two("顯示／關閉歷史明細", "显示／关闭历史明细", gbDisplay), m_buttons);
    m_historyButton->setObjectName(QStringLiteral("HistoryButton"));
    m_historyButton->setAccessibleName(m_historyButton->text());
    m_historyButton->setToolTip(m_historyButton->text());
    m_historyButton->setFocusPolicy(Qt::NoFocus);
    // Only contract windows (series above 0) show the history button.
    m_historyButton->setVisible(m_chart.contract());
    connect(m_historyButton, &QPushButton::clicked, this, &TFormFuturesSynthesis::toggleHistory);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("HistoryGrid"));
    m_grid->setModel(&m_model);
    m_grid->setAccessibleName(two("歷史明細", "历史明细", gbDisplay));
    m_grid->setToolTip(hint);
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setStyleSheet(QStringLiteral("QTableView { background: yellow; }"));
    // The grid font follows the layout's grid size, never below 9, and placeControls sets it again
    // on each resize.
    QFont gridFont = programFontAt(computeLayout(size()).gridFontSize());
    m_grid->setFont(gridFont);
    m_grid->hide();
    placeControls();
}

void TFormFuturesSynthesis::setRecords(std::vector<SynthesisRecord> records, bool redrawNow, const QString& displayName)
{
    m_chart.setRecords(std::move(records));
    if (!redrawNow) {
        // Left for the next paint, which a later expose, the cursor or the user brings.
        m_undrawn = true;
        return;
    }
    // Only an immediate draw takes the display name; a deferred call keeps the previous name, and
    // the title keeps it too.
    m_chart.setDisplayName(displayName);
    redraw();
}

void TFormFuturesSynthesis::redraw()
{
    // A hidden window keeps its data and draws when it is shown.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    m_undrawn = false;
    // With fewer than two records the old picture and the old title stay and no repaint is asked
    // for.
    if (!m_chart.render(size()))
        return;
    if (m_chart.contract())
        setWindowTitle(m_baseCaption + QLatin1Char('(') + m_chart.displayName() + QLatin1Char(')'));
    update();
}

int TFormFuturesSynthesis::applyHistory(const HistoryMessage& message)
{
    // The alert test runs before the model takes the message. The alert text is emitted once per
    // raise, so two raises emit the same text twice.
    const int raised = applyHistoryAlerts(m_alerts, message, m_china);
    m_model.setHistory(message);
    if (raised > 0)
        m_alertBuffer = QString::fromUtf8(alertText(m_china));
    for (int i = 0; i < raised; ++i)
        emit alertRaised(m_alertBuffer);
    if (m_grid->isVisible())
        QMetaObject::invokeMethod(this, &TFormFuturesSynthesis::fitGrid, Qt::QueuedConnection);
    return raised;
}

void TFormFuturesSynthesis::toggleHistory()
{
    m_grid->setVisible(!m_grid->isVisible());
    if (m_grid->isVisible())
        QMetaObject::invokeMethod(this, &TFormFuturesSynthesis::fitGrid, Qt::QueuedConnection);
}

void TFormFuturesSynthesis::fitGrid()
{
    const QFontMetrics fm(m_grid->font());
    int total = 0;
    for (int c = 0; c < m_model.columnCount(); ++c) {
        // The title's width, or a wider cell's, so no cell is cut.
        int w = 0;
        for (int r = 0; r < m_model.rowCount(); ++r)
            w = std::max(w, fm.horizontalAdvance(CodePage::toDisplay(m_model.cell(r, c))));
        // Each column gets 11 pixels beyond its widest cell, and the total adds one pixel per
        // column. Widths 40 and 60 give columns of 51 and 71 and a total of 124.
        w += 3 + 8;
        m_grid->setColumnWidth(c, w);
        total += w + 1;
    }
    m_grid->verticalHeader()->setDefaultSectionSize(fm.height() + 3);
    const FuturesLayout l = computeLayout(size());
    // The grid sits at the left edge from the top of the energy bands and is half the plot height
    // tall, so it covers the bands' area.
    m_grid->setGeometry(0, l.energyBands().top(), total + 2 * m_grid->frameWidth(), std::max(0, l.plotHeight / 2));
}

void TFormFuturesSynthesis::placeControls()
{
    const int pw = m_printButton->sizeHint().width();
    const int hw = m_historyButton->sizeHint().width();
    const int h = m_printButton->sizeHint().height();
    // A contract panel holds both buttons with eight pixels of margins; the synthesis panel only
    // has room for the print button, since its history button is hidden.
    const int panelWidth = m_chart.contract() ? pw + hw + 8 : pw + 4;
    // The panel is anchored to the top-right corner, so each resize moves it.
    m_buttons->setGeometry(width() - panelWidth, 0, panelWidth, h + 4);
    m_printButton->setGeometry(2, 2, pw, h);
    m_historyButton->setGeometry(pw + 6, 2, hw, h);
    m_grid->setFont(programFontAt(computeLayout(size()).gridFontSize()));
    if (m_grid->isVisible())
        fitGrid();
}

void TFormFuturesSynthesis::drawUndrawnRecords()
{
    if (!m_undrawn)
        return;
    m_undrawn = false;
    // Unlike redraw, it neither checks visibility nor calls update, since it runs inside
    // paintEvent.
    if (m_chart.render(size()) && m_chart.contract())
        setWindowTitle(m_baseCaption + QLatin1Char('(') + m_chart.displayName() + QLatin1Char(')'));
}

void TFormFuturesSynthesis::paintEvent(QPaintEvent*)
{
    drawUndrawnRecords();
    QPainter p(this);
    // With no picture yet the window is plain white and no overlay is painted.
    if (m_chart.image().isNull()) {
        p.fillRect(rect(), Qt::white);
        return;
    }
    p.fillRect(rect(), Qt::white);
    p.drawImage(0, 0, m_chart.image());
    m_chart.paintOverlay(p);
}

void TFormFuturesSynthesis::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Data that came while the window was hidden, or a contract whose name the
    // directory did not know: drawn now.
    if (m_stale || m_chart.image().isNull() || m_chart.records() != m_chart.drawnRecords())
        redraw();
}

void TFormFuturesSynthesis::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Controls are placed first so the buttons and the grid font match the new size before redraw
    // renders at that size, if the window is visible.
    placeControls();
    redraw();
}

void TFormFuturesSynthesis::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        // Left steps back one record and Right steps forward. stepCursor also freezes the cursor,
        // and a repaint happens only when something is drawn.
        if (m_chart.stepCursor(event->key() == Qt::Key_Left ? -1 : 1))
            update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFormFuturesSynthesis::mouseMoveEvent(QMouseEvent* event)
{
    // Only a changed cursor index repaints, and a frozen cursor ignores the mouse.
    if (m_chart.followMouse(event->position().toPoint()))
        update();
}

void TFormFuturesSynthesis::mousePressEvent(QMouseEvent* event)
{
    // Every click toggles freezing, so one click fixes the cursor and the next lets it follow the
    // mouse again.
    m_chart.toggleFrozen();
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void TFormFuturesSynthesis::closeEvent(QCloseEvent* event)
{
    // Closing only hides: the window lives as long as its owner.
    event->ignore();
    hide();
}

void TFormFuturesSynthesis::print()
{
    // The question opens window-modal without blocking and deletes itself when closed. It prints
    // only when Yes was clicked, and No is the default.
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Question"),
                                two("是否要列印目前畫面內容？", "是否要列印目前画面内容？", m_gbDisplay),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("PrintQuestion"));
    box->setDefaultButton(QMessageBox::No);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() != box->button(QMessageBox::Yes))
            return;
        QPrinter printer;
        QPainter p;
        if (!p.begin(&printer))
            return;
        // The window is grabbed as shown, buttons and grid included, and scaled to fit the page
        // from its top-left corner, keeping the aspect ratio.
        const QPixmap shot = grab();
        const QRect page = p.viewport();
        const QSize fitted = shot.size().scaled(page.size(), Qt::KeepAspectRatio);
        p.drawPixmap(QRect(page.topLeft(), fitted), shot);
        p.end();
    });
    box->open();
}

// ---- the five windows ----------------------------------------------------------------------

FuturesWindowSet::FuturesWindowSet(const MarketStore& store, bool chinaMode, bool gbDisplay, QWidget* owner)
    : QObject(owner), m_store(store)
{
    // There is one window per series, in index order, each parented to the owner widget. The owner
    // deletes them, and the set's default destructor deletes nothing itself.
    for (int i = 0; i < kSeriesCount; ++i) {
        auto* w = new TFormFuturesSynthesis(i, chinaMode, gbDisplay, owner);
        connect(w, &TFormFuturesSynthesis::alertRaised, this, &FuturesWindowSet::alertRaised);
        m_windows[std::size_t(i)] = w;
    }
}

FuturesWindowSet::~FuturesWindowSet() = default;

TFormFuturesSynthesis* FuturesWindowSet::window(int series) const
{
    return series >= 0 && series < kSeriesCount ? m_windows[std::size_t(series)] : nullptr;
}

void FuturesWindowSet::onPayload(int type, QByteArrayView payload)
{
    // A parsed history message has a valid series, so window never returns null here.
    if (type == 25) {
        if (const std::optional<HistoryMessage> h = parseHistoryMessage(payload))
            window(h->series)->applyHistory(*h);
        return;
    }
    std::optional<SeriesMessage> m = parseSeriesMessage(type, payload);
    if (!m)
        return;
    // The store always takes the records, even when the window defers drawing.
    m_series.setRecords(m->series, m->records);
    // The synthesis draws at once. A contract draws at once only when the directory knows its key;
    // otherwise its records wait for a paint or a show.
    bool redraw = m->series == 0;
    QString name;
    if (!redraw) {
        // A contract is drawn under the directory's name of its key.
        const QByteArray key = seriesName(m->series).toByteArray();
        if (const STOCK_NAME* e = m_store.findExactKey(key.constData())) {
            redraw = true;
            name = CodePage::toDisplay(fixedFieldView(e->name));
        }
    }
    window(m->series)->setRecords(std::move(m->records), redraw, name);
}

void FuturesWindowSet::showWindow(QByteArrayView name)
{
    // An unknown name falls back to series 0, the synthesis window.
    TFormFuturesSynthesis* w = window(std::max(0, seriesIndex(name)));
    w->show();
    // Only the minimized flag is cleared, so a maximized state is kept.
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->raise();
    w->activateWindow();
}

void FuturesWindowSet::resetHistoryLoads()
{
    for (TFormFuturesSynthesis* w : m_windows)
        w->resetHistoryLoads();
}

void FuturesWindowSet::placeWindows(const QRect& area)
{
    for (int i = 0; i < kSeriesCount; ++i) {
        TFormFuturesSynthesis* w = m_windows[std::size_t(i)];
        // Each size is bounded to the area first, so right and bottom alignment stay inside it.
        // For example, an area spanning x 0 to 999 and a window 400 wide give x 600.
        const QSize s = w->frameGeometry().size().boundedTo(area.size());
        // Parity chooses the left or right edge and every pair switches between top and bottom: 0
        // goes top-left, 1 top-right, 2 bottom-left, 3 bottom-right, and 4 top-left again, on top
        // of window 0.
        const int x = i % 2 == 0 ? area.left() : area.right() - s.width() + 1;
        const int y = (i / 2) % 2 == 0 ? area.top() : area.bottom() - s.height() + 1;
        w->move(x, y);
    }
}

void FuturesWindowSet::hideAll()
{
    for (TFormFuturesSynthesis* w : m_windows)
        w->hide();
}

}  // namespace futures
