/*
 * Builds the lightning chart panel: a tool row of buttons, a LightningView that paints the
 * C_TRANSACTION_LIST's image and forwards its mouse, wheel and resize events, and two table grids
 * laid over the chart at rectangles the list computes. Buttons, keys and mouse all go through
 * keyCommand or onMouse, which flush pending intake, let the list act, then move the transaction
 * grid's current row to the list's selected row. dataTaken only merges incoming batches into
 * m_taken and requests m_takeStep; applyTaken consumes that merge in one pass, refreshing the
 * models, deciding whether to follow the newest row, and redrawing. While the panel sets the
 * grid's current row itself, m_syncing is raised so onTransactionRowChanged does not feed that
 * change back into the list.
 */
#include "trades/ui/LightningPanel.h"

#include "trades/TradeModels.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <utility>

using trades::TradeRole;

namespace {

// Selection background shared by both grid delegates; unselected rows are painted black.
const QColor kSelected(30, 30, 158);

// Transaction rows: the eight texts at their column offsets, the change as a small
// triangle and its text, colours from the model.
class TransactionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Each column starts at columnOffset(c) character widths, measured with '0'; e.g. offset 10
    // with a 7 px '0' puts the column at left + 70.
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        const bool selected = opt.state & QStyle::State_Selected;
        p->fillRect(opt.rect, selected ? kSelected : QColor(Qt::black));
        const QStringList texts = index.data(trades::ColumnTextsRole).toStringList();
        // A row with fewer texts than columns gets only its background.
        if (texts.size() < C_TRANSACTION_LIST::kColumns)
            return;
        const QVariantList fg = index.data(trades::ColumnColoursRole).toList();
        const QVariantList bg = index.data(trades::ColumnBacksRole).toList();
        const int dir = index.data(trades::ChangeDirectionRole).toInt();
        p->setFont(opt.font);
        const QFontMetrics fm(opt.font);
        const int cw = fm.horizontalAdvance(QLatin1Char('0'));
        // Baseline centred vertically, e.g. row height 20, font height 14, ascent 11 gives top + 3
        // + 11.
        const int y = opt.rect.top() + (opt.rect.height() - fm.height()) / 2 + fm.ascent();
        for (int c = 0; c < C_TRANSACTION_LIST::kColumns; ++c) {
            const int x = opt.rect.left() + trades::TransactionModel::columnOffset(c) * cw;
            // A short colour list or an invalid colour means no back fill; the fill spans only the
            // text's width, not the whole column.
            const QColor back = c < bg.size() ? bg[c].value<QColor>() : QColor();
            if (back.isValid())
                p->fillRect(QRect(x, opt.rect.top(), fm.horizontalAdvance(texts[c]), opt.rect.height()), back);
            // Foreground falls back to white when the model gives fewer colours than columns.
            const QColor colour = c < fg.size() ? fg[c].value<QColor>() : QColor(Qt::white);
            p->setPen(colour);
            // Column 3 is the change column: direction 0 draws neither triangle nor text; a
            // positive direction points the triangle up, a negative one down.
            if (c == 3) {
                if (dir == 0)
                    continue;
                // A filled triangle one character wide and one line high, then the text.
                const int top = opt.rect.top() + 1, bottom = opt.rect.bottom() - 1;
                QPolygon tri;
                if (dir > 0)
                    tri << QPoint(x + cw / 2, top) << QPoint(x, bottom) << QPoint(x + cw, bottom);
                else
                    tri << QPoint(x, top) << QPoint(x + cw, top) << QPoint(x + cw / 2, bottom);
                p->setBrush(colour);
                p->drawPolygon(tri);
                p->setBrush(Qt::NoBrush);
                // The text starts one character width to the right, so it is trimmed and padded to
                // one less than its length to end where the untrimmed text would: "  +5" becomes "
                // +5", drawn from x+cw and ending at x+4cw.
                p->drawText(x + cw, y, texts[c].trimmed().rightJustified(texts[c].size() - 1));
                continue;
            }
            p->drawText(x, y, texts[c]);
        }
    }
};

// The transaction grid's header row: each title at its column's offset, as the rows.
class TransactionHeader : public QHeaderView {
public:
    explicit TransactionHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintSection(QPainter* p, const QRect& rect, int) const override
    {
        p->fillRect(rect, Qt::black);
        p->setPen(Qt::white);
        p->setFont(font());
        const QFontMetrics fm(font());
        const int cw = fm.horizontalAdvance(QLatin1Char('0'));
        const int y = rect.top() + (rect.height() - fm.height()) / 2 + fm.ascent();
        // The header reads the language from header data at section 0 under Qt::UserRole; with no
        // model the titles use the non-China texts.
        const bool china = model() && model()->headerData(0, Qt::Horizontal, Qt::UserRole).toBool();
        for (int c = 0; c < C_TRANSACTION_LIST::kColumns; ++c) {
            // Titles right-aligned to their column's end, as the texts below them.
            const QString t = C_TRANSACTION_LIST::columnTitle(c, china).trimmed();
            const int end = rect.left() + trades::TransactionModel::columnOffset(c + 1) * cw;
            // The first two titles start one character past their column's offset; the rest end at
            // the next column's offset, matching the row texts.
            p->drawText(c < 2 ? rect.left() + trades::TransactionModel::columnOffset(c) * cw + cw : end - fm.horizontalAdvance(t), y, t);
        }
    }
};

// Action rows: one text in the model's TextColourRole colour, left-aligned with a 2 px indent.
class ActionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        p->fillRect(opt.rect, (opt.state & QStyle::State_Selected) ? kSelected : QColor(Qt::black));
        p->setFont(opt.font);
        p->setPen(index.data(trades::TextColourRole).value<QColor>());
        p->drawText(opt.rect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
    }
};

// Picks the gb text when china is true; both literals are read as UTF-8.
QString tx(bool china, const char* big5, const char* gb)
{
    return QString::fromUtf8(china ? gb : big5);
}

// Settings common to both grids: whole-row single selection, no editing, no horizontal scroll bar,
// the given back colour on Base and Window, and a black header with white text.
void styleGrid(QTableView* g, const QColor& back)
{
    g->setShowGrid(false);
    g->setFrameShape(QFrame::NoFrame);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    g->horizontalHeader()->setHighlightSections(false);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    QPalette pal = g->palette();
    pal.setColor(QPalette::Base, back);
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::Button, Qt::black);
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::white);
    g->setPalette(pal);
    g->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { background: black; color: white; border: 0px; }"));
}

}  // namespace

// ---- the view ----------------------------------------------------------------------------

LightningView::LightningView(C_TRANSACTION_LIST& list, QWidget* parent)
    : QWidget(parent), m_list(list)
{
    // Mouse tracking makes moves without a pressed button reach mouseAt, so hover hints work.
    setMouseTracking(true);
    // paintEvent only draws the list's image at the origin, so Qt is told not to erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

void LightningView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_list.image());
}

void LightningView::resizeEvent(QResizeEvent*)
{
    // The list is resized before resized() is emitted, so placeGrids reads rectangles for the new
    // size.
    m_list.resize(size());
    emit resized();
}

void LightningView::mouseMoveEvent(QMouseEvent* e)
{
    emit mouseAt(e->position().toPoint(), false);
}

void LightningView::mousePressEvent(QMouseEvent* e)
{
    emit mouseAt(e->position().toPoint(), true);
}

void LightningView::wheelEvent(QWheelEvent* e)
{
    // Over the chart the wheel is the density keys, never the daily chart's zoom.
    emit wheelTurned(e->angleDelta().y());
    // Accepted so the wheel does not also reach a parent widget.
    e->accept();
}

void LightningView::enterEvent(QEnterEvent*)
{
    // The pointer-over flag gates the panel's wheel handling.
    m_list.setPointerOver(true);
}

void LightningView::leaveEvent(QEvent*)
{
    m_list.setPointerOver(false);
}

// ---- the panel ---------------------------------------------------------------------------

LightningPanel::LightningPanel(C_TRANSACTION_LIST& list, bool chinaMode, QWidget* parent)
    : LightningPanel(list, chinaMode, chinaMode, parent)
{
}

// chinaMode goes to the models and gbTexts picks the captions; the other constructor passes
// chinaMode for both.
LightningPanel::LightningPanel(C_TRANSACTION_LIST& list, bool chinaMode, bool gbTexts, QWidget* parent)
    : QWidget(parent), m_list(list), m_china(chinaMode), m_gbTexts(gbTexts)
{
    setObjectName(QStringLiteral("PanelTransaction"));
    setAccessibleName(tx(m_gbTexts, "閃電圖", "闪电图"));
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    m_toolRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_toolRow);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);
    // Buttons get object names so button() can find them, and their tooltip doubles as the
    // accessible name.
    auto add = [&](const char* name, const QString& caption, const QString& tip) {
        auto* b = new QToolButton(m_toolRow);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(true);
        row->addWidget(b);
        return b;
    };
    QToolButton* wizard = add("SpeedButtonWizard", QStringLiteral("✦"), tx(m_gbTexts, "程式交易精靈", "程式交易精灵"));
    connect(wizard, &QToolButton::clicked, this, &LightningPanel::wizardRequested);
    m_title = new QLabel(tx(m_gbTexts, "閃電圖", "闪电图"), m_toolRow);
    m_title->setObjectName(QStringLiteral("PanelTransactionTitle"));
    // The panel filters the title so a double-click asks for height 3.
    m_title->installEventFilter(this);
    row->addWidget(m_title, 1);
    const struct {
        const char* name;
        const char* caption;
        const char* big5;
        const char* gb;
        int mode;
    } modes[] = {
        {"SpeedButtonTransactionAll", "A", "閃電圖，決策，逐筆", "闪电图，决策，逐笔", 0},
        {"SpeedButtonTransactionFunc1", "1", "閃電圖，決策", "闪电图，决策", 1},
        {"SpeedButtonTransactionFunc2", "2", "閃電圖，逐筆", "闪电图，逐笔", 2},
        {"SpeedButtonTransactionFunc3", "3", "閃電圖", "闪电图", 3},
    };
    // The four mode buttons set show modes 0 to 3 and then ask for a beep.
    for (const auto& m : modes) {
        QToolButton* b = add(m.name, QString::fromLatin1(m.caption), tx(m_gbTexts, m.big5, m.gb));
        const int mode = m.mode;
        connect(b, &QToolButton::clicked, this, [this, mode] {
            setShowMode(mode);
            emit beepWanted();
        });
    }
    const struct {
        const char* name;
        const char* caption;
        const char* big5;
        const char* gb;
        int key;
        bool repeat;
    } keys[] = {
        {"SpeedButtonLeftMove", "◀", "往前一筆", "往前一笔", Qt::Key_Left, true},
        {"SpeedButtonRightMove", "▶", "向後一筆", "向后一笔", Qt::Key_Right, true},
        {"SpeedButtonGotoLast", "▶|", "移動到最新(後)資料", "移动到最新(后)资料", Qt::Key_End, false},
        {"SpeedButtonDensityPlus", "+", "閃電圖放大", "闪电图放大", Qt::Key_Up, true},
        {"SpeedButtonDensityMinus", "-", "閃電圖縮小", "闪电图缩小", Qt::Key_Down, true},
        {"SpeedButtonZoomInLimit", "⊕", "閃電圖放到最大", "闪电图放到最大", Qt::Key_Period, false},
        {"SpeedButtonZoomOutLimit", "⊖", "閃電圖縮到最小", "闪电图缩到最小", Qt::Key_Comma, false},
    };
    // Repeating keys fire on press and keep firing until release; the others fire once per click.
    for (const auto& k : keys) {
        QToolButton* b = add(k.name, QString::fromUtf8(k.caption), tx(m_gbTexts, k.big5, k.gb));
        const int key = k.key;
        if (k.repeat) {
            connect(b, &QToolButton::pressed, this, [this, key] { startRepeat(key); });
            connect(b, &QToolButton::released, this, &LightningPanel::stopRepeat);
        } else {
            connect(b, &QToolButton::clicked, this, [this, key] { keyCommand(key); });
        }
    }
    const struct {
        const char* name;
        const char* caption;
        const char* big5;
        const char* gb;
        int which;
    } heights[] = {
        {"SpeedButtonTransactionWinMin", "_", "閃電圖縮到最小", "闪电图缩到最小", 0},
        {"SpeedButtonTransactionWinCenter", "=", "閃電圖半屏顯示", "闪电图半屏显示", 1},
        {"SpeedButtonTransactionWinMax", "▣", "閃電圖放到最大", "闪电图放到最大", 2},
    };
    for (const auto& h : heights) {
        QToolButton* b = add(h.name, QString::fromUtf8(h.caption), tx(m_gbTexts, h.big5, h.gb));
        const int which = h.which;
        // Heights 0 to 2 come from these buttons; 3 comes only from the title double-click.
        connect(b, &QToolButton::clicked, this, [this, which] { emit heightRequested(which); });
    }
    top->addWidget(m_toolRow);

    m_view = new LightningView(m_list, this);
    m_view->setObjectName(QStringLiteral("LightningChart"));
    m_view->setAccessibleName(tx(m_gbTexts, "閃電圖", "闪电图"));
    top->addWidget(m_view, 1);

    m_transModel = new trades::TransactionModel(m_list, m_china, this);
    m_actionModel = new trades::ActionModel(m_list, m_china, this);
    // Both grids are children of the chart view, so placeGrids positions them in the chart's
    // coordinates.
    m_tradesGrid = new QTableView(m_view);
    m_tradesGrid->setObjectName(QStringLiteral("TradesGrid"));
    m_tradesGrid->setAccessibleName(tx(m_gbTexts, "績效", "绩效"));
    m_tradesGrid->setToolTip(tx(m_gbTexts, "雙擊,查看位置", "双击,查看位置"));
    m_tradesGrid->setModel(m_actionModel);
    m_tradesGrid->setItemDelegate(new ActionDelegate(m_tradesGrid));
    styleGrid(m_tradesGrid, Qt::black);
    m_transGrid = new QTableView(m_view);
    m_transGrid->setObjectName(QStringLiteral("TransactionGrid"));
    m_transGrid->setAccessibleName(tx(m_gbTexts, "逐筆成交", "逐笔成交"));
    m_transGrid->setHorizontalHeader(new TransactionHeader(m_transGrid));
    m_transGrid->setModel(m_transModel);
    m_transGrid->setItemDelegate(new TransactionDelegate(m_transGrid));
    styleGrid(m_transGrid, QColor(20, 0, 20));
    m_transGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Key presses on the grids reach eventFilter, which routes chart keys to keyCommand.
    for (QTableView* g : {m_transGrid, m_tradesGrid}) {
        g->installEventFilter(this);
        g->viewport()->installEventFilter(this);
    }

    connect(m_view, &LightningView::resized, this, &LightningPanel::placeGrids);
    connect(m_view, &LightningView::mouseAt, this, &LightningPanel::onMouse);
    // The wheel acts only while the pointer is over the chart; a zero or downward delta maps to
    // Key_Down, an upward one to Key_Up.
    connect(m_view, &LightningView::wheelTurned, this, [this](int delta) {
        if (m_list.pointerOver())
            keyCommand(delta <= 0 ? Qt::Key_Down : Qt::Key_Up);
    });
    // A row the user picks in the transaction grid becomes the list's selected row.
    connect(m_transGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) { onTransactionRowChanged(cur.row()); });
    // Scrolling the transaction grid may produce requests for older trades.
    connect(m_transGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, &LightningPanel::topRowChanged);
    connect(m_tradesGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        m_list.chooseAction(i.row());
        syncSelection();
        m_view->update();
    });
    // Single-shot, so each repeatTick can restart it with a shorter gap.
    m_repeat.setSingleShot(true);
    connect(&m_repeat, &QTimer::timeout, this, &LightningPanel::repeatTick);
}

LightningPanel::~LightningPanel() = default;

QToolButton* LightningPanel::button(const QString& objectName) const
{
    return m_toolRow->findChild<QToolButton*>(objectName);
}

int LightningPanel::toolRowHeight() const
{
    return m_toolRow->sizeHint().height();
}

void LightningPanel::setTitle(const QString& title)
{
    m_title->setText(title);
}

// Font and row height come from the list, with rows at least 8 px; a grid is hidden when the list
// hides it or its rectangle has no width.
void LightningPanel::placeGrids()
{
    const QFont f = m_list.font();
    for (QTableView* g : {m_transGrid, m_tradesGrid}) {
        g->setFont(f);
        g->verticalHeader()->setDefaultSectionSize(std::max(8, m_list.rowHeight()));
        g->verticalHeader()->setMinimumSectionSize(4);
        g->horizontalHeader()->setFont(f);
    }
    m_tradesGrid->setGeometry(m_list.tradesGridRect());
    m_transGrid->setGeometry(m_list.transactionGridRect());
    m_tradesGrid->setVisible(m_list.tradesGridVisible() && m_list.tradesGridRect().width() > 0);
    m_transGrid->setVisible(m_list.transactionGridVisible() && m_list.transactionGridRect().width() > 0);
    m_view->update();
}

void LightningPanel::setShowMode(int mode)
{
    // The signal carries the mode read back from the list after the change.
    m_list.setShowMode(mode);
    placeGrids();
    emit showModeChanged(m_list.showMode());
}

void LightningPanel::redrawChart(bool keepRange)
{
    m_list.redraw(keepRange);
    m_view->update();
}

// Drops any key repeat and unapplied intake, rebuilds both models and redraws without keeping the
// visible range.
void LightningPanel::listReset()
{
    stopRepeat();
    m_taken = Taken{};
    m_takeStep.cancel();
    m_transModel->reset();
    m_actionModel->refresh();
    redrawChart(false);
}

// The first accepted batch records the grid's current row and row count before any model update;
// later batches widen the range, e.g. first 100 count 5 gives 100..104, then first 90 count 3
// gives 90..104.
void LightningPanel::dataTaken(const trades::IntakeResult& r)
{
    if (!r.accepted)
        return;
    Taken& t = m_taken;
    if (!t.any) {
        t.any = true;
        t.selectedBefore = m_transGrid->currentIndex().row();
        t.rowsBefore = m_transModel->rowCount();
        t.first = r.first;
        t.last = r.first + r.count - 1;
    } else {
        t.first = std::min(t.first, r.first);
        t.last = std::max(t.last, r.first + r.count - 1);
    }
    // subKind 1 forces a full reset; onlyNew and olderOnly can only turn false, once a batch of
    // another kind arrives.
    t.full = t.full || r.subKind == 1;
    t.onlyNew = t.onlyNew && r.subKind == 2;
    t.olderOnly = t.olderOnly && r.subKind == 3;
    if (r.subKind == 2)
        t.newCount += r.count;
    m_takeStep.request();
}

void LightningPanel::applyTaken()
{
    // The pending state is cleared before the work, so intake arriving during this pass starts a
    // fresh merge.
    const Taken t = std::exchange(m_taken, Taken{});
    if (!t.any)
        return;
    if (t.full)
        m_transModel->reset();
    else
        m_transModel->refresh(t.first, t.last);
    m_actionModel->refresh(t.onlyNew);
    // Visible rows = viewport height / row height, at least 1; e.g. 200 / 16 gives 12.
    const int visible = std::max(1, m_transGrid->viewport()->height() / std::max(1, m_transGrid->verticalHeader()->defaultSectionSize()));
    bool follow = t.full;
    if (!t.full && t.newCount > 0)
        follow = t.selectedBefore < 0 || t.selectedBefore >= t.rowsBefore - visible - t.newCount;
    if (follow && m_list.lastReceived() >= 0) {
        // The raised m_syncing stops onTransactionRowChanged from reacting; the list's selection
        // is set explicitly after its redraw.
        m_syncing = true;
        m_transGrid->setCurrentIndex(m_transModel->index(m_list.lastReceived(), 0));
        m_transGrid->scrollTo(m_transModel->index(m_list.lastReceived(), 0), QAbstractItemView::PositionAtBottom);
        m_syncing = false;
        m_list.redraw(!t.full);
        m_list.selectRow(m_list.lastReceived());
    } else {
        m_list.redraw(!t.full);
    }
    // The trades grid jumps to its last row unless every batch in this pass was older data.
    if (m_list.tradesGridVisible() && m_actionModel->rowCount() > 0 && !t.olderOnly)
        m_tradesGrid->scrollToBottom();
    m_view->update();
}

void LightningPanel::runDone()
{
    // Pending intake is applied first so the refresh below covers every row the list holds.
    m_takeStep.flush();
    m_actionModel->refresh();
    m_transModel->refresh(0, m_transModel->rowCount() - 1);
    m_view->update();
}

void LightningPanel::syncSelection()
{
    const int row = m_list.selectedRow();
    // Nothing happens when the list has no valid selected row or the grid already shows it, which
    // avoids a redundant scroll.
    if (row < 0 || row >= m_transModel->rowCount() || m_transGrid->currentIndex().row() == row)
        return;
    m_syncing = true;
    m_transGrid->setCurrentIndex(m_transModel->index(row, 0));
    m_transGrid->scrollTo(m_transModel->index(row, 0));
    m_syncing = false;
}

void LightningPanel::onTransactionRowChanged(int row)
{
    if (m_syncing || row < 0)
        return;
    m_list.selectRow(row);
    m_view->update();
}

void LightningPanel::keyCommand(int key)
{
    m_takeStep.flush();
    // Density is compared before and after so densityChanged fires only on an actual change; a key
    // the list rejects changes nothing.
    const int before = m_list.densityHundredths();
    if (!m_list.keyDown(key))
        return;
    syncSelection();
    m_view->update();
    if (m_list.densityHundredths() != before)
        emit densityChanged(m_list.densityHundredths());
}

void LightningPanel::onMouse(QPoint pos, bool press)
{
    m_takeStep.flush();
    const auto r = m_list.mouse(pos.x(), pos.y(), press);
    // Over a mark the cursor becomes a cross and the list's hint shows as a tooltip; a row change
    // there also selects the matching action row.
    if (r.overMark) {
        m_view->setCursor(Qt::CrossCursor);
        QToolTip::showText(m_view->mapToGlobal(pos), r.hint, m_view);
        if (r.rowChanged) {
            m_tradesGrid->setCurrentIndex(m_actionModel->index(r.actionRow, 0));
        }
    } else {
        m_view->setCursor(Qt::ArrowCursor);
        QToolTip::hideText();
    }
    if (r.rowChanged)
        syncSelection();
    // A press moves focus to the transaction grid so later keys reach eventFilter.
    if (press)
        m_transGrid->setFocus();
    m_view->update();
}

void LightningPanel::startRepeat(int key)
{
    m_repeatKey = key;
    m_repeatGap = 450;
    keyCommand(key);
    m_repeat.start(m_repeatGap);
}

void LightningPanel::stopRepeat()
{
    m_repeat.stop();
    m_repeatKey = 0;
}

void LightningPanel::repeatTick()
{
    if (!m_repeatKey)
        return;
    keyCommand(m_repeatKey);
    // 450, 150, 100, 50, 50, ... ms apart.
    m_repeatGap = m_repeatGap >= 200 ? 150 : std::max(50, m_repeatGap - 50);
    m_repeat.start(m_repeatGap);
}

void LightningPanel::topRowChanged()
{
    const int top = m_transGrid->rowAt(0);
    const QList<QByteArray> texts = m_list.olderRequests(top);
    if (!texts.isEmpty())
        emit olderTradesWanted(texts);
}

bool LightningPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_title && event->type() == QEvent::MouseButtonDblClick) {
        emit heightRequested(3);
        return true;
    }
    // Arrows, comma and period work from either grid; End and Home only from the transaction grid;
    // Enter in the trades grid chooses the action as a double-click does; every other key keeps
    // the grid's own handling.
    if ((watched == m_transGrid || watched == m_tradesGrid) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Comma:
        case Qt::Key_Period:
            keyCommand(key);
            return true;
        case Qt::Key_End:
        case Qt::Key_Home:
            if (watched == m_transGrid) {
                keyCommand(key);
                return true;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (watched == m_tradesGrid) {
                m_takeStep.flush();
                m_list.chooseAction(m_tradesGrid->currentIndex().row());
                syncSelection();
                m_view->update();
                return true;
            }
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
