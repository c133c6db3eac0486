/*
 * Builds the list and ranking windows and the set that owns them. ListGridView shows a
 * ListGridModel as a read-only grid of whole rows. It turns a double-click, Enter, Insert or its
 * context menu into row signals, and only for rows whose stock key is not empty. ListWindowBase
 * turns those rows into stock keys. ListWindowSet looks each key up in the MarketStore directory,
 * then opens the stock through FrameCommands or passes it on for the quick add, and beeps when the
 * directory has no entry. Parsed list messages reach the set through onListMessage, which hands
 * each update to its window by id.
 */
#include "screening/ui/ListWindows.h"

#include "foundation/CodePage.h"
#include "frame/FrameCommands.h"
#include "market/MarketStore.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstring>

namespace lists {

namespace {

constexpr int kFontPointSize = 11;

// The program's font families from CodePage at a fixed 11 points; the grids and the windows share
// it, so row heights and column widths taken from its metrics agree.
QFont listFont()
{
    const ProgramFont pf = CodePage::programFont();
    QFont f;
    f.setFamilies(pf.families);
    f.setPointSize(kFontPointSize);
    return f;
}

}  // namespace

// ---- grid view -------------------------------------------------------------------------------

ListGridView::ListGridView(ListGridModel* model, QWidget* parent) : QTableView(parent), m_model(model)
{
    setModel(model);
    setFont(listFont());
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    // Rows have a fixed height of the font height plus 3 pixels. The default column width is nine
    // spaces plus 3, which fitColumns uses as the floor. The narrowest a user can drag a column is
    // two digits plus 5.
    const QFontMetrics fm(font());
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fm.height() + 3);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultSectionSize(fm.horizontalAdvance(QString(9, QLatin1Char(' '))) + 3);
    horizontalHeader()->setMinimumSectionSize(fm.horizontalAdvance(QStringLiteral("00")) + 5);
    QPalette p = palette();
    // The background colour comes from the model, so each list keeps its own; the selection is
    // white on navy.
    p.setColor(QPalette::Base, model->colour());
    p.setColor(QPalette::Highlight, QColor(0, 0, 128));
    p.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(p);
    // A double-click goes through activate like Enter does, so both skip rows without a stock;
    // every model reset refits the columns to the new texts.
    connect(this, &QAbstractItemView::doubleClicked, this, &ListGridView::activate);
    connect(model, &QAbstractItemModel::modelReset, this, &ListGridView::fitColumns);
    // The menu's one action works on the current row, which contextMenuEvent sets before the
    // popup, so the row under the mouse is the one added.
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("QuickAddMenu"));
    QAction* add = m_menu->addAction(CodePage::displayText("加入自選股", "加入自选股") + QStringLiteral("\tIns"));
    add->setObjectName(QStringLiteral("QuickAddAction"));
    connect(add, &QAction::triggered, this, [this] { quickAdd(currentIndex()); });
}

void ListGridView::fitColumns()
{
    // Sizes to titles and texts first, then raises any narrower column to the default width, so an
    // empty column still keeps the nine-space width.
    resizeColumnsToContents();
    const int minimum = horizontalHeader()->defaultSectionSize();
    for (int c = 0; c < model()->columnCount(); ++c)
        if (columnWidth(c) < minimum)
            setColumnWidth(c, minimum);
}

int ListGridView::columnsWidth() const
{
    // Sum of the current widths of all model columns; fitWidth adds the scroll bar and a margin to
    // it.
    int sum = 0;
    for (int c = 0; c < model()->columnCount(); ++c)
        sum += columnWidth(c);
    return sum;
}

void ListGridView::keyPressEvent(QKeyEvent* event)
{
    // Enter and Return are accepted here and activate the current row, so they do not reach the
    // base class or the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activate(currentIndex());
        event->accept();
        return;
    }
    // Only a plain Insert is the quick add; Insert with Ctrl, Shift or Alt falls through to the
    // base class.
    if (event->key() == Qt::Key_Insert && !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))) {
        quickAdd(currentIndex());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ListGridView::contextMenuEvent(QContextMenuEvent* event)
{
    // The row under the mouse becomes current; the keyboard's menu key takes the current row.
    QModelIndex at = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    // No menu over empty space or over a row without a stock key; the event is ignored so it goes
    // on to the parent.
    if (!at.isValid() || m_model->stockAt(at.row()).key.isEmpty()) {
        event->ignore();
        return;
    }
    setCurrentIndex(at);
    // A mouse menu opens at the pointer; a keyboard menu opens at the centre of the current cell,
    // mapped from viewport coordinates to global ones.
    const QPoint where = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                     : viewport()->mapToGlobal(visualRect(at).center());
    m_menu->popup(where);
    event->accept();
}

void ListGridView::activate(const QModelIndex& index)
{
    // Both signals carry the model row and fire only for a row that holds a stock key, so
    // receivers can look the key up at once.
    if (index.isValid() && !m_model->stockAt(index.row()).key.isEmpty())
        emit rowActivated(index.row());
}

void ListGridView::quickAdd(const QModelIndex& index)
{
    if (index.isValid() && !m_model->stockAt(index.row()).key.isEmpty())
        emit quickAddWanted(index.row());
}

// ---- the two kinds -----------------------------------------------------------------------------

ListWindowBase::ListWindowBase(int windowId, QWidget* parent) : QDialog(parent), m_id(windowId)
{
    // The object name carries the window id, for example ListWindow3 for window 3.
    setObjectName(QStringLiteral("ListWindow%1").arg(windowId));
    // Modeless, so several list windows and the main frame can be used together; the close button
    // only hides the window, which keeps it and its data for the next show.
    setModal(false);
    setFont(listFont());
    setSizeGripEnabled(true);
    m_close = new QPushButton(CodePage::displayText("關閉/回主頁(&R)", "关闭/回主页(&R)"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    // Not auto-default, so the button does not become the dialog's default button when it has
    // focus.
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
}

void ListWindowBase::fitWidth(int columnsWidth)
{
    // A hidden window takes the width of its columns; a shown one keeps the user's.
    if (isVisible())
        return;
    // Width is the columns plus the style's scroll-bar width plus 30 pixels, and the height is
    // kept; for example, 400 pixels of columns with a 16-pixel bar gives 446.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    resize(columnsWidth + scrollBar + 30, height());
}

void ListWindowBase::setUpGrid(ListGridView* view)
{
    // The rows open their stock in the foremost function window; Insert or the context
    // menu adds it to a user group.
    view->setToolTip(CodePage::displayText("雙擊反白列,查看此股\nInsert 或右鍵: 反白列,加入自選股",
                                           "双击反白列,查看此股\nInsert 或右键: 反白列,加入自选股"));
    // The row becomes its stock key when the signal arrives, read from the view's own model.
    connect(view, &ListGridView::rowActivated, this, [this, view](int row) {
        emit stockChosen(view->gridModel()->stockAt(row).key);
    });
    connect(view, &ListGridView::quickAddWanted, this, [this, view](int row) {
        emit quickAddWanted(view->gridModel()->stockAt(row).key);
    });
}

namespace {

QHBoxLayout* buttonRow(QPushButton* button)
{
    // Equal stretches on both sides keep the button centred.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(button);
    row->addStretch(1);
    return row;
}

}  // namespace

// m_data is built from the window id before the views, so the views can take its upper and lower
// models.
TOKBottomDlgEnergy::TOKBottomDlgEnergy(int windowId, QWidget* parent)
    : ListWindowBase(windowId, parent), m_data(windowId)
{
    m_upperView = new ListGridView(&m_data.upper(), this);
    m_upperView->setObjectName(QStringLiteral("UpperGrid"));
    m_lowerView = new ListGridView(&m_data.lower(), this);
    m_lowerView->setObjectName(QStringLiteral("LowerGrid"));
    for (ListGridView* v : {m_upperView, m_lowerView})
        setUpGrid(v);
    m_upperView->setAccessibleName(CodePage::displayText("正向", "正向"));
    m_lowerView->setAccessibleName(CodePage::displayText("負向", "负向"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    column->addWidget(m_upperView, 1);
    column->addWidget(m_lowerView, 1);
    column->addLayout(buttonRow(m_close));
    setWindowTitle(m_data.caption());
    connect(&m_data, &RankingListData::captionChanged, this, &QWidget::setWindowTitle);
    // The data object decides which grids are visible; ListR10 also hides the lower grid from the
    // start.
    connect(&m_data, &RankingListData::gridsShown, this, [this](bool upper, bool lower) {
        m_upperView->setVisible(upper);
        m_lowerView->setVisible(lower);
    });
    // The main-force ranking has no minus side.
    if (windowId == ListR10)
        m_lowerView->hide();
    m_upperView->fitColumns();
    m_lowerView->fitColumns();
    // The first size is the upper columns plus 30, but at least two default columns plus 20, and
    // 420 pixels high; with a default column of 60, the width is at least 140.
    resize(std::max(m_upperView->columnsWidth() + 30, 2 * m_upperView->horizontalHeader()->defaultSectionSize() + 20), 420);
}

void TOKBottomDlgEnergy::apply(const ListWindowUpdate& update, int directoryCount)
{
    // Once the data object has taken the update, both grids refit and a hidden window takes the
    // width of the wider grid.
    m_data.apply(update, directoryCount);
    m_upperView->fitColumns();
    m_lowerView->fitColumns();
    fitWidth(std::max(m_upperView->columnsWidth(), m_lowerView->columnsWidth()));
}

TOKBottomDlgBSInfo::TOKBottomDlgBSInfo(int windowId, QWidget* parent)
    : ListWindowBase(windowId, parent), m_data(windowId)
{
    m_view = new ListGridView(&m_data.grid(), this);
    m_view->setObjectName(QStringLiteral("Grid"));
    setUpGrid(m_view);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(4);
    column->addWidget(m_view, 1);
    column->addLayout(buttonRow(m_close));
    setWindowTitle(m_data.caption());
    m_view->setAccessibleName(m_data.caption());
    connect(&m_data, &BsInfoListData::captionChanged, this, [this](const QString& caption) {
        setWindowTitle(caption);
        m_view->setAccessibleName(caption);
    });
    // The data object can ask for a row to be selected, and every change of the current row is
    // reported back to it, as -1 when there is none.
    connect(&m_data, &BsInfoListData::reselect, this, [this](int row) { m_view->selectRow(row); });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { m_data.setSelectedRow(current.isValid() ? current.row() : -1); });
    m_view->fitColumns();
    resize(std::max(m_view->columnsWidth() + 30, 2 * m_view->horizontalHeader()->defaultSectionSize() + 20), 420);
}

void TOKBottomDlgBSInfo::apply(const ListWindowUpdate& update, int directoryCount)
{
    m_data.apply(update, directoryCount);
    m_view->fitColumns();
    fitWidth(m_view->columnsWidth());
}

// ---- the set -----------------------------------------------------------------------------------

ListWindowSet::ListWindowSet(MarketStore& store, FrameCommands& frame, QWidget* owner)
    : QObject(owner), m_store(store), m_frame(frame)
{
    // One window for each id from allWindowIds, of the ranking kind or the list kind by id; all
    // take the owner as parent, so they live until it goes.
    for (int id : allWindowIds()) {
        ListWindowBase* w = isRankingWindow(id) ? static_cast<ListWindowBase*>(new TOKBottomDlgEnergy(id, owner))
                                                : new TOKBottomDlgBSInfo(id, owner);
        // A key the directory does not know beeps instead of opening.
        connect(w, &ListWindowBase::stockChosen, this, [this](const QByteArray& key) {
            if (!openStock(key))
                QApplication::beep();
        });
        // The quick add carries the directory entry and the id of the window it came from.
        connect(w, &ListWindowBase::quickAddWanted, this, [this, id](const QByteArray& key) {
            if (const STOCK_NAME* entry = findStock(key))
                emit quickAddWanted(*entry, id);
            else
                QApplication::beep();
        });
        m_windows[id] = w;
    }
}

ListWindowSet::~ListWindowSet() = default;

void ListWindowSet::onListMessage(int, const ListMessageResult& result)
{
    // Each update goes to the window of its id, and ids of neither kind are dropped; the directory
    // count is read from the store for each update.
    for (const ListWindowUpdate& update : result.windows) {
        if (TOKBottomDlgEnergy* r = ranking(update.windowId))
            r->apply(update, m_store.count());
        else if (TOKBottomDlgBSInfo* l = bsInfo(update.windowId))
            l->apply(update, m_store.count());
    }
    emit listMessageApplied(result.type);
}

ListWindowBase* ListWindowSet::window(int windowId) const
{
    const auto it = m_windows.find(windowId);
    return it == m_windows.end() ? nullptr : it->second;
}

TOKBottomDlgEnergy* ListWindowSet::ranking(int windowId) const
{
    // The static casts rely on the constructor having made a TOKBottomDlgEnergy for every ranking
    // id and a TOKBottomDlgBSInfo for every other id.
    return isRankingWindow(windowId) ? static_cast<TOKBottomDlgEnergy*>(window(windowId)) : nullptr;
}

TOKBottomDlgBSInfo* ListWindowSet::bsInfo(int windowId) const
{
    return isBsInfoWindow(windowId) ? static_cast<TOKBottomDlgBSInfo*>(window(windowId)) : nullptr;
}

void ListWindowSet::showWindow(int windowId)
{
    ListWindowBase* w = window(windowId);
    if (!w)
        return;
    // Only the minimised flag is cleared, so a maximised window stays maximised.
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
}

void ListWindowSet::placeWindows(const QRect& area)
{
    // Left, right, left, right ... at the top for the first two of every four, at the
    // bottom for the other two, each group of four a little further in.
    int i = 0;
    // i counts the windows in id order: i%2 picks left or right, (i/2)%2 picks top or bottom, and
    // i/4 sets an inset of 24 pixels per group of four. For example, i=5 lands at the right, at
    // the top, inset 24.
    for (int id : allWindowIds()) {
        ListWindowBase* w = window(id);
        // The size is limited to the area, so a window larger than the area still starts at its
        // edge.
        const QSize size = w->frameGeometry().size().boundedTo(area.size());
        const int inset = (i / 4) * 24;
        // QRect::right() and bottom() are inclusive, hence the +1.
        const int x = i % 2 == 0 ? area.left() + inset : area.right() + 1 - size.width() - inset;
        const int y = (i / 2) % 2 == 0 ? area.top() + inset : area.bottom() + 1 - size.height() - inset;
        w->move(x, y);
        ++i;
    }
}

const STOCK_NAME* ListWindowSet::findStock(const QByteArray& key) const
{
    // The key is copied into a zero-filled buffer the size of the directory key field. An empty
    // key, a key that would leave no room for the terminating zero, or a key with an embedded zero
    // is refused, so the lookup always gets a terminated string of exactly the received bytes.
    char buffer[sizeof(STOCK_NAME::key)] = {};
    if (key.isEmpty() || key.size() >= qsizetype(sizeof buffer) || key.contains('\0'))
        return nullptr;
    std::memcpy(buffer, key.constData(), std::size_t(key.size()));
    return m_store.findExactKey(buffer);
}

bool ListWindowSet::openStock(const QByteArray& key)
{
    const STOCK_NAME* entry = findStock(key);
    if (!entry)
        return false;
    m_frame.showStockInForemostWindow(*entry);
    return true;
}

}  // namespace lists
