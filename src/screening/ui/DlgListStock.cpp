/*
 * Shows an industry ranking in two grids, general and detailed, beside an orange tool bar of four
 * buttons and a thin colour bar. The dialog owns one IndustryRanking; each grid's model and
 * delegate, and the colour bar, read it by reference, so after the ranking changes the dialog must
 * reset the models and repaint the bar. A click on a ranking button passes through the ranking's
 * click with the market store, then the check states, grids and bar are refreshed from the
 * ranking's answer. Double-click or Enter on a row asks the ranking for a class tag and emits
 * classChosen when there is one.
 */
#include "screening/ui/DlgListStock.h"

#include "foundation/CodePage.h"
#include "foundation/PlainText.h"
#include "market/MarketStore.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace screening {

namespace {

using Grid = IndustryRanking::Grid;

// Painted behind the tool bar through its palette's Window role, which autoFillBackground then
// fills.
const QColor kToolBarColour(255, 128, 0);
// Used for rows 0, 2, 4 … both in ordinary cells and in the bar column.
const QColor kEvenRowColour(220, 220, 220);
// sizeGrids fixes each grid's height to the header plus this many rows.
constexpr int kVisibleRows = 9;
// The ColourBar's fixed width; its strips are this minus 4 pixels wide.
constexpr int kBarWidth = 14;
// The hit/count column, painted as strips and stretched to take the grid's spare width.
constexpr int kBarColumn = 2;

// Each text in both forms; display() lets CodePage pick the one to show.
struct TwoForms {
    const char* big5;
    const char* gb;
};
// Indexed by column, so it needs exactly IndustryRanking::kColumns entries.
const TwoForms kTitles[IndustryRanking::kColumns] = {
    {"排名", "排名"}, {"行業別", "行业别"}, {"命中/家數", "命中/家数"}, {"編號", "编号"},
    {"%", "%"},       {"命中", "命中"},     {"家數", "家数"},
};
// Serves as header tooltip, header accessible text, and the prefix of cell tips and cell
// accessible texts.
const TwoForms kTitleTips[IndustryRanking::kColumns] = {
    {"排名", "排名"},
    {"行業別", "行业别"},
    {"命中家數 / 本行業家數", "命中家数 / 本行业家数"},
    {"行業編號", "行业编号"},
    {"命中百分比 (按下的排名相加)", "命中百分比 (按下的排名相加)"},
    {"在參考買進或賣出表列中的家數", "在参考买进或卖出表列中的家数"},
    {"本行業家數", "本行业家数"},
};
// Indexed by button number, in the same order as the object names given in the constructor.
const TwoForms kButtonTexts[IndustryRanking::kButtons] = {
    {"漲幅排名", "涨幅排名"}, {"跌幅排名", "跌幅排名"}, {"主力強排名", "主力强排名"}, {"主力弱排名", "主力弱排名"}};
const TwoForms kButtonTips[IndustryRanking::kButtons] = {
    {"按參考買進表列中的家數比例排名", "按参考买进表列中的家数比例排名"},
    {"按參考賣出表列中的家數比例排名", "按参考卖出表列中的家数比例排名"},
    {"主力強排名 (未提供)", "主力强排名 (未提供)"},
    {"主力弱排名 (未提供)", "主力弱排名 (未提供)"},
};

QString display(const TwoForms& t)
{
    return CodePage::displayText(t.big5, t.gb);
}

// Uses the program's font families at 9 points; sizeGrids measures rows and names with this font
// as the views inherit it.
QFont dialogFont()
{
    QFont f;
    f.setFamilies(CodePage::programFont().families);
    f.setPointSize(9);
    return f;
}

}  // namespace

// One grid of the dialog over the ranking.
class IndustryGridModel : public QAbstractTableModel {
public:
    // Keeps the ranking by reference; the ranking is a member of the dialog and the model is the
    // dialog's child, so the ranking outlives it.
    IndustryGridModel(const IndustryRanking& ranking, Grid grid, QObject* parent)
        : QAbstractTableModel(parent), m_ranking(ranking), m_grid(grid)
    {
    }
    Grid grid() const { return m_grid; }
    const IndustryRanking& ranking() const { return m_ranking; }
    // A reset with nothing between begin and end, because the ranking has already changed
    // underneath; views requery everything and lose their selection, which refreshGrids then sets
    // again.
    void refresh()
    {
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_ranking.rowCount(m_grid); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : IndustryRanking::kColumns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Rejects invalid indexes and those of another model before the ranking is asked for a
        // cell.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const QString text = m_ranking.cellText(m_grid, index.row(), index.column());
        switch (role) {
        case Qt::DisplayRole: return text;
        case Qt::AccessibleTextRole: return display(kTitleTips[index.column()]) + QStringLiteral(": ") + text;
        case Qt::ToolTipRole:
            // The industry name column shows the bare text as its tip; every other column prefixes
            // its title tip, such as "家數: 12".
            return index.column() == 1 ? plaintext::toolTip(text) : plaintext::toolTip(display(kTitleTips[index.column()]) + QStringLiteral(": ") + text);
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only the horizontal sections 0 to kColumns-1 get texts; everything else falls back to
        // the base class.
        if (orientation != Qt::Horizontal || section < 0 || section >= IndustryRanking::kColumns)
            return QAbstractTableModel::headerData(section, orientation, role);
        if (role == Qt::DisplayRole)
            return display(kTitles[section]);
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return display(kTitleTips[section]);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Never editable, so the views' NoEditTriggers is backed by the model too.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

private:
    const IndustryRanking& m_ranking;
    Grid m_grid;
};

namespace {

// Even rows light gray unless selected, texts 2 pixels from the cell's left and top;
// column 2 a bar cell with one strip per used slot under its "%d/%d" text.
class GroupRowDelegate : public QStyledItemDelegate {
public:
    GroupRowDelegate(IndustryGridModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect cell = option.rect;
        const bool even = index.row() % 2 == 0;
        const QString text = index.data(Qt::DisplayRole).toString();
        p->save();
        p->setFont(option.font);
        // The bar column ignores selection and paints its own even/white background, so a selected
        // row shows no highlight there.
        if (index.column() == kBarColumn) {
            p->fillRect(cell, even ? kEvenRowColour : QColor(Qt::white));
            const IndustryRanking& r = m_model->ranking();
            const int k = r.buttonsDown();
            if (k > 0) {
                const std::vector<IndustryRanking::Strip> strips = r.strips(m_model->grid(), index.row());
                // Each pressed button gets an equal band from the top; a 24-pixel row with 3
                // buttons down gives 8-pixel strips at tops 0, 8 and 16. Strips past k are not
                // drawn.
                const int h = cell.height() / k;
                for (size_t i = 0; i < strips.size() && int(i) < k; ++i) {
                    // Rounded to the nearest pixel: a fraction of 0.25 in a 150-pixel cell gives
                    // 37.5 + 0.5, so 38 pixels; a width of 0 draws nothing.
                    const int w = int(cell.width() * strips[i].fraction + 0.5);
                    if (w > 0)
                        p->fillRect(QRect(cell.left(), cell.top() + int(i) * h, w, h), strips[i].colour);
                }
            }
            p->setPen(Qt::black);
            // Drawn after the strips so the "%d/%d" text stays on top, 2 pixels below the cell's
            // top.
            p->drawText(cell.adjusted(0, 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop, text);
        } else {
            const bool selected = option.state.testFlag(QStyle::State_Selected);
            if (selected)
                p->fillRect(cell, option.palette.brush(QPalette::Highlight));
            else
                p->fillRect(cell, even ? kEvenRowColour : option.palette.color(QPalette::Base));
            p->setPen(selected ? option.palette.color(QPalette::HighlightedText) : QColor(Qt::black));
            // Elided to fit the cell width minus the 2-pixel left inset it is drawn at.
            const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, cell.width() - 2);
            p->drawText(cell.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, shown);
        }
        // Pairs with save() so font and pen do not leak into the next cell.
        p->restore();
    }

private:
    IndustryGridModel* m_model;
};

// The colour bar: beside every tool-bar button a strip in the colour of its slot, or
// in the dialog's colour when it has none.
class ColourBar : public QWidget {
public:
    // Holds a reference to the dialog's button array, which the constructor fills before creating
    // the bar; null entries are skipped when painting.
    ColourBar(const IndustryRanking& ranking, const std::array<QToolButton*, IndustryRanking::kButtons>& buttons, QWidget* parent)
        : QWidget(parent), m_ranking(ranking), m_buttons(buttons)
    {
        setFixedWidth(kBarWidth);
        setObjectName(QStringLiteral("ColourBar"));
        setAccessibleName(CodePage::displayText("排名顏色", "排名颜色"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor dialog = palette().color(QPalette::Window);
        p.fillRect(rect(), dialog);
        for (int b = 0; b < IndustryRanking::kButtons; ++b) {
            const QToolButton* button = m_buttons[size_t(b)];
            if (!button)
                continue;
            // Both positions are mapped into the window, so the difference is the button's top in
            // the bar's own coordinates.
            const int top = button->mapTo(window(), QPoint(0, 0)).y() - mapTo(window(), QPoint(0, 0)).y();
            // Inset 12 pixels top and bottom and 2 at the sides; a 60-pixel button gives a strip
            // 36 pixels high and 10 wide.
            const QRect strip(2, top + 12, width() - 4, button->height() - 24);
            if (strip.height() <= 0)
                continue;
            // A negative slot means the button has none, and the strip takes the window colour, so
            // nothing shows.
            const int slot = m_ranking.buttonSlot(b);
            p.fillRect(strip, slot >= 0 ? IndustryRanking::slotColour(slot) : dialog);
        }
    }

private:
    const IndustryRanking& m_ranking;
    const std::array<QToolButton*, IndustryRanking::kButtons>& m_buttons;
};

// A grid whose Enter chooses the current row like a double-click.
class GroupGridView : public QTableView {
public:
    using QTableView::QTableView;
    // Set by the dialog per grid; called with the current row on Return or Enter.
    std::function<void(int)> chosen;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Only with a valid current index; otherwise the key goes on to the table view's own
        // handling.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            if (chosen)
                chosen(currentIndex().row());
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

}  // namespace

// The ranking learns the China-mode and GB-display settings at construction; m_beep is called
// after every ranking button click.
TDlgListStock::TDlgListStock(const MarketStore& store, QWidget* parent)
    : QDialog(parent), m_store(store), m_ranking(CodePage::isChinaMode(), CodePage::isGbDisplay()),
      m_beep([] { QApplication::beep(); })
{
    setObjectName(QStringLiteral("DlgListStock"));
    setWindowTitle(QStringLiteral("List Stock"));
    // Modeless and kept on top, so the main window stays usable while the dialog remains visible.
    setModal(false);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFont(dialogFont());

    // The tool bar: the two ranking buttons and the two without an action.
    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("RankToolBar"));
    m_toolBar->setAutoFillBackground(true);
    QPalette tp = m_toolBar->palette();
    tp.setColor(QPalette::Window, kToolBarColour);
    m_toolBar->setPalette(tp);
    auto* tools = new QVBoxLayout(m_toolBar);
    tools->setContentsMargins(3, 3, 3, 3);
    tools->setSpacing(3);
    const char* names[IndustryRanking::kButtons] = {"RiseButton", "FallButton", "MainStrongButton", "MainWeakButton"};
    for (int b = 0; b < IndustryRanking::kButtons; ++b) {
        auto* button = new QToolButton(m_toolBar);
        button->setObjectName(QString::fromLatin1(names[b]));
        button->setText(display(kButtonTexts[b]));
        button->setToolTip(display(kButtonTips[b]));
        button->setAccessibleName(button->text());
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setFixedSize(84, 60);
        button->setAutoRaise(false);
        // Only buttons the ranking counts as ranking buttons are checkable and connected; the rest
        // are disabled.
        if (IndustryRanking::isRankingButton(b)) {
            button->setCheckable(true);
            // clicked carries the button's new check state, which buttonClicked passes on as
            // `down`.
            connect(button, &QToolButton::clicked, this, [this, b](bool down) { buttonClicked(b, down); });
        } else {
            button->setEnabled(false);
        }
        m_buttons[size_t(b)] = button;
        tools->addWidget(button);
    }
    tools->addStretch(1);
    // Created after the loop so the array it references already holds all four buttons.
    m_bar = new ColourBar(m_ranking, m_buttons, this);

    // The two grids with their labels.
    const TwoForms labels[IndustryRanking::kGrids] = {{"一般行業別排名", "一般行业别排名"}, {"詳細行業別排名", "详细行业别排名"}};
    const char* gridNames[IndustryRanking::kGrids] = {"GeneralGrid", "DetailedGrid"};
    auto* grids = new QVBoxLayout;
    grids->setSpacing(2);
    for (int g = 0; g < IndustryRanking::kGrids; ++g) {
        auto* model = new IndustryGridModel(m_ranking, Grid(g), this);
        auto* view = new GroupGridView(this);
        view->setObjectName(QString::fromLatin1(gridNames[g]));
        view->setModel(model);
        view->setItemDelegate(new GroupRowDelegate(model, view));
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setShowGrid(true);
        view->setWordWrap(false);
        view->setCornerButtonEnabled(false);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view->verticalHeader()->hide();
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->horizontalHeader()->setHighlightSections(false);
        view->horizontalHeader()->setSectionsClickable(false);
        view->horizontalHeader()->setMinimumSectionSize(20);
        QPalette vp = view->palette();
        vp.setColor(QPalette::Base, Qt::white);
        vp.setColor(QPalette::Highlight, QColor(0, 0, 128));
        vp.setColor(QPalette::HighlightedText, Qt::white);
        view->setPalette(vp);
        view->setToolTip(CodePage::displayText("雙擊行業,列出該行業的股票", "双击行业,列出该行业的股票"));
        auto* label = new QLabel(display(labels[g]), this);
        label->setBuddy(view);
        view->setAccessibleName(label->text());
        // Enter and double-click both end in chooseGroup with this grid's number.
        view->chosen = [this, g](int row) { chooseGroup(Grid(g), row); };
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this, g](const QModelIndex& index) { chooseGroup(Grid(g), index.row()); });
        m_models[size_t(g)] = model;
        m_grids[size_t(g)] = view;
        m_labels[size_t(g)] = label;
        grids->addWidget(label);
        grids->addWidget(view);
    }
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OkButton"));
    m_ok->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* okRow = new QHBoxLayout;
    okRow->addStretch(1);
    okRow->addWidget(m_ok);
    grids->addLayout(okRow);

    // Tool bar, colour bar, then the grids column, which alone receives the spare width.
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 4, 4);
    columns->setSpacing(0);
    columns->addWidget(m_toolBar);
    columns->addWidget(m_bar);
    columns->addLayout(grids, 1);
}

TDlgListStock::~TDlgListStock() = default;

void TDlgListStock::showDialog()
{
    // Paired with restoreOverrideCursor at the end; prepare may take a while over the whole store.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Must precede the check states below, which are read back from the prepared ranking.
    m_ranking.prepare(m_store);
    for (int b = 0; b < IndustryRanking::kButtons; ++b)
        m_buttons[size_t(b)]->setChecked(m_ranking.buttonDown(b));
    // The first row is selected only when some button is down.
    refreshGrids(m_ranking.buttonsDown() > 0);
    sizeGrids();
    adjustSize();
    // Placed once before showing for a first position, again after showing when the frame size is
    // known.
    placeAtCorner();
    show();
    raise();
    activateWindow();
    // The frame's decorations are known once shown.
    placeAtCorner();
    m_bar->update();
    QApplication::restoreOverrideCursor();
}

void TDlgListStock::referenceListsChanged()
{
    // Nothing to redo while hidden or when no ranking button is down.
    if (!isVisible() || m_ranking.buttonsDown() == 0)
        return;
    m_ranking.prepare(m_store);
    refreshGrids(true);
    m_bar->update();
}

void TDlgListStock::buttonClicked(int button, bool down)
{
    // The ranking returns the button's resulting state, which may differ from `down`; setChecked
    // makes the button match it.
    const bool state = m_ranking.click(button, down, m_store);
    m_beep();
    m_buttons[size_t(button)]->setChecked(state);
    refreshGrids(m_ranking.buttonsDown() > 0);
    m_bar->update();
}

void TDlgListStock::chooseGroup(IndustryRanking::Grid grid, int row)
{
    // No signal when the ranking finds no class tag for the row.
    if (const std::optional<int> tag = m_ranking.classTag(grid, row, m_store))
        emit classChosen(*tag);
}

void TDlgListStock::refreshGrids(bool selectFirst)
{
    for (int g = 0; g < IndustryRanking::kGrids; ++g) {
        m_models[size_t(g)]->refresh();
        // Row 0 is selected and scrolled to only when asked and the grid has rows; the reset
        // cleared any earlier selection.
        if (selectFirst && m_models[size_t(g)]->rowCount() > 0) {
            m_grids[size_t(g)]->selectRow(0);
            m_grids[size_t(g)]->scrollToTop();
        }
    }
}

void TDlgListStock::sizeGrids()
{
    for (int g = 0; g < IndustryRanking::kGrids; ++g) {
        QTableView* view = m_grids[size_t(g)];
        const QFontMetrics fm(view->font());
        // Five pixels above the font height leave room for the delegates' 2-pixel top inset.
        const int rowHeight = fm.height() + 5;
        view->verticalHeader()->setDefaultSectionSize(rowHeight);
        // At least the name column's title plus 8 pixels, widened to the longest industry name
        // plus 6.
        int widest = fm.horizontalAdvance(display(kTitles[1])) + 8;
        for (int r = 0; r < m_ranking.rowCount(Grid(g)); ++r)
            widest = std::max(widest, fm.horizontalAdvance(m_ranking.row(Grid(g), r).name) + 6);
        QHeaderView* header = view->horizontalHeader();
        header->setSectionResizeMode(QHeaderView::Fixed);
        for (int c : {0, 3})
            view->setColumnWidth(c, 30);
        for (int c : {4, 5, 6})
            view->setColumnWidth(c, 40);
        view->setColumnWidth(1, widest);
        // Column 2 takes the rest of the grid's width.
        header->setSectionResizeMode(kBarColumn, QHeaderView::Stretch);
        const int barColumn = 120;
        const int frame = 2 * view->frameWidth();
        // Sums the fixed columns with a 120-pixel allowance for the bar column: with a 100-pixel
        // name column, a 1-pixel frame and a 16-pixel scroll bar, 30+100+120+30+120+2+16 = 418.
        view->setMinimumWidth(30 + widest + barColumn + 30 + 3 * 40 + frame + view->verticalScrollBar()->sizeHint().width());
        // Nine rows high.
        view->setFixedHeight(header->sizeHint().height() + kVisibleRows * rowHeight + frame);
    }
}

void TDlgListStock::placeAtCorner()
{
    // Uses the parent's screen, else the primary screen; without either the dialog is not moved.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    // The size of the window decorations; adding it makes the frame, not just the client area,
    // touch the corner.
    const QSize extra = frame.size() - size();
    // With an available area spanning x 0 to 1919, a 600-pixel dialog and 2 pixels of decoration
    // give x = 1920 - 602 = 1318, so the frame's right edge meets the available area's right edge.
    move(area.right() + 1 - size().width() - extra.width(), area.bottom() + 1 - size().height() - extra.height());
}

}  // namespace screening
