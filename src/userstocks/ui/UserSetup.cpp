/*
 * Runs the four-page settings dialog: chart colours, quote columns, switches with the data folder,
 * and the alert stock table. openOn loads working copies (m_work and m_cancelCopy for colours,
 * m_table and m_tableCopy for alerts) and fills the quote grid, switches and folder field before
 * opening. The pages then edit only those copies, except the switches, the Apply button and the
 * colour defaults, which change the live settings at once. done either commits everything (folder,
 * colours, quote columns, compacted table) or restores the copies. On the alert page an event
 * filter turns keys and clicks into picker openings and removals, the picker's choice returns
 * through stockChosen, and m_filling keeps loads done by code from being taken as user edits.
 */
#include "userstocks/ui/UserSetup.h"

#include "userstocks/StockSearch.h"
#include "userstocks/ui/DialogBoxes.h"
#include "userstocks/ui/PickerKeys.h"
#include "userstocks/ui/StockPicker.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "foundation/Register.h"
#include "market/DataFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace userstocks;

namespace {

// Sixteen palette colours laid out as two rows of eight buttons: index i sits at row i / 8, column
// i % 8, so index 11 is row 1, column 3.
const QColor kPalette[16] = {
    QColor(0, 0, 0), QColor(128, 0, 0), QColor(0, 128, 0), QColor(128, 128, 0),
    QColor(0, 0, 128), QColor(128, 0, 128), QColor(0, 128, 128), QColor(128, 128, 128),
    QColor(192, 192, 192), QColor(255, 0, 0), QColor(0, 255, 0), QColor(255, 255, 0),
    QColor(0, 0, 255), QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 255, 255),
};

// Member pointers in the same order as the names on the colour page, so row n of m_colourItems
// reads and writes the member kItems[n]. The bound 9 in colourOf and setColourOf is this array's
// size.
constexpr QColor ChartColours::* kItems[9] = {
    &ChartColours::back, &ChartColours::up, &ChartColours::down, &ChartColours::centre, &ChartColours::buyArrow,
    &ChartColours::sellArrow, &ChartColours::decision, &ChartColours::trendUp, &ChartColours::trendDown,
};

// A pair of label texts, handed to tx as its first and second argument.
struct BitText {
    const char* big5;
    const char* gb;
};
// Entry b labels check box AlertBit b, which stands for bit 1 << b of a record. Entries 0 and 1
// are the two price bits, whose check boxes sit beside m_upper and m_lower.
constexpr BitText kBitTexts[kAlertBitCount] = {
    {"高於或等於此價", "高于或等于此价"}, {"低於或等於此價", "低于或等于此价"}, {"參考買進", "参考买进"},
    {"參考賣出", "参考卖出"},           {"可能底部", "可能底部"},           {"可能頭部", "可能头部"},
    {"可能超跌", "可能超跌"},           {"可能超漲", "可能超涨"},
};

}  // namespace

// Out-of-range items, such as -1 when the list has no current row, give an invalid QColor. No
// palette entry matches that, so the palette falls back to button 0.
QColor TUserSetup::colourOf(const ChartColours& c, int item)
{
    return item >= 0 && item < 9 ? c.*kItems[item] : QColor();
}

// Out-of-range items are ignored, so a palette click made while no colour row is current changes
// nothing.
void TUserSetup::setColourOf(ChartColours& c, int item, const QColor& colour)
{
    if (item >= 0 && item < 9)
        c.*kItems[item] = colour;
}

// m_store is kept by reference, so the store must outlive the dialog. m_picker may be null, in
// which case openPicker does nothing.
TUserSetup::TUserSetup(const MarketStore& store, TDlgUserSelectStock* picker, QWidget* parent)
    : QDialog(parent), m_store(store), m_picker(picker)
{
    setObjectName(QStringLiteral("UserSetup"));
    setWindowTitle(tx("設置", "设置"));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("SetupPages"));
    // Tabs are added in the order of the Page enum, because openOn uses the enum value directly as
    // the tab index.
    m_pages->addTab(buildColourPage(), tx("顏色設置", "颜色设置"));
    m_pages->addTab(buildQuotePage(), tx("報價欄位設置", "报价栏位设置"));
    m_pages->addTab(buildOtherPage(), tx("其他設置", "其他设置"));
    m_pages->addTab(buildAlertPage(), tx("決策警示設置", "决策警铃设置"));
    auto* ok = new QPushButton(tx("確定更改 Yes", "确定更改 Yes"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    auto* cancel = new QPushButton(tx("放棄 No", "放弃 No"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    resize(640, 520);
    // Both buttons end in done(), which decides whether the edits are committed or undone.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- colours ------------------------------------------------------------------------------

QWidget* TUserSetup::buildColourPage()
{
    // The page has no parent here; addTab in the constructor reparents it.
    auto* page = new QWidget;
    m_colourItems = new QListWidget(page);
    m_colourItems->setObjectName(QStringLiteral("ColourItems"));
    m_colourItems->setAccessibleName(tx("顏色設置", "颜色设置"));
    // This order must match kItems, because a row number is used as the kItems index.
    const QStringList names = {tx("K線圖形背景", "K线图形背景"), tx("K陽線", "K阳线"), tx("K陰線", "K阴线"),
                               tx("K十字線", "K十字线"), tx("參考買進箭頭", "参考买进箭头"), tx("參考賣出箭頭", "参考卖出箭头"),
                               tx("決策價線", "决策价线"), tx("導航陽線", "导航阳线"), tx("導航陰線", "导航阴线")};
    m_colourItems->addItems(names);
    auto* palette = new QGridLayout;
    palette->setSpacing(3);
    for (int i = 0; i < 16; ++i) {
        auto* b = new QPushButton(page);
        b->setObjectName(QStringLiteral("PaletteColour%1").arg(i));
        b->setFixedSize(28, 22);
        b->setCheckable(true);
        // All sixteen buttons share the page as parent, so auto-exclusivity keeps at most one of
        // them checked.
        b->setAutoExclusive(true);
        b->setAccessibleName(kPalette[i].name());
        b->setToolTip(kPalette[i].name());
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid gray}QPushButton:checked{border:3px solid #3060ff}")
                             .arg(kPalette[i].name()));
        palette->addWidget(b, i / 8, i % 8);
        // A click writes only into m_work. Nothing is redrawn until Apply or OK.
        connect(b, &QPushButton::clicked, this, [this, i] { setWorkColour(m_colourItems->currentRow(), kPalette[i]); });
    }
    // Checks the palette button whose colour equals the row's working colour. The last match wins,
    // and a colour that is not in the palette checks button 0 without changing the colour itself.
    connect(m_colourItems, &QListWidget::currentRowChanged, this, [this, page](int item) {
        const QColor c = colourOf(m_work, item);
        int index = 0;
        for (int i = 0; i < 16; ++i)
            if (kPalette[i] == c)
                index = i;
        if (auto* b = page->findChild<QPushButton*>(QStringLiteral("PaletteColour%1").arg(index)))
            b->setChecked(true);
    });
    // Apply makes the working colours current without saving them, and Default resets them (see
    // defaults).
    auto* apply = new QPushButton(tx("運用/測試 Apply", "运用/测试 Apply"), page);
    apply->setObjectName(QStringLiteral("ApplyButton"));
    auto* def = new QPushButton(tx("預設值 Default", "缺省配置 Default"), page);
    def->setObjectName(QStringLiteral("ColourDefaultButton"));
    connect(apply, &QPushButton::clicked, this, &TUserSetup::applyColours);
    connect(def, &QPushButton::clicked, this, &TUserSetup::defaults);
    auto* right = new QVBoxLayout;
    right->addLayout(palette);
    right->addStretch();
    right->addWidget(apply);
    right->addWidget(def);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(m_colourItems, 1);
    layout->addLayout(right);
    return page;
}

// Goes through setColourOf, so an item outside 0..8 is ignored.
void TUserSetup::setWorkColour(int item, const QColor& colour)
{
    setColourOf(m_work, item, colour);
}

// Shows the working colours in every window but does not save them. A later Cancel still restores
// m_cancelCopy.
void TUserSetup::applyColours()
{
    ChartColours::setCurrent(m_work);
    emit settingsApplied();
}

// Resets the working colours and also the cancel copy, so a later Cancel keeps the defaults
// instead of the colours the dialog opened with. They are saved only on OK.
void TUserSetup::defaults()
{
    m_work = ChartColours();
    m_cancelCopy = m_work;
    ChartColours::setCurrent(m_work);
    // Going through -1 forces currentRowChanged even when row 0 is already current, so the palette
    // check is refreshed for the new colours.
    m_colourItems->setCurrentRow(-1);
    m_colourItems->setCurrentRow(0);
}

// ---- quote columns ---------------------------------------------------------------------------

QWidget* TUserSetup::buildQuotePage()
{
    auto* page = new QWidget;
    // A 7 × 5 grid holds exactly the 35 column slots that fillQuoteGrid writes and done reads
    // back.
    m_quoteGrid = new QTableWidget(7, 5, page);
    m_quoteGrid->setObjectName(QStringLiteral("QuoteItemGrid"));
    m_quoteGrid->setAccessibleName(tx("報價欄位設置", "报价栏位设置"));
    m_quoteGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_quoteGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_quoteGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_quoteItems = new QListWidget(page);
    m_quoteItems->setObjectName(QStringLiteral("QuoteItemList"));
    m_quoteItems->setAccessibleName(tx("報價項目", "报价项目"));
    // The list uses the same name list that fillQuoteGrid and done index, so name n−1 is item
    // number n.
    m_quoteItems->addItems(quoteItemNames(CodePage::isChinaMode()));
    // Clicking an item name writes it into the selected grid cell. With no cell selected nothing
    // happens.
    connect(m_quoteItems, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (QTableWidgetItem* cell = m_quoteGrid->currentItem())
            cell->setText(item->text());
    });
    auto* def = new QPushButton(tx("預設值 Default", "缺省配置 Default"), page);
    def->setObjectName(QStringLiteral("QuoteDefaultButton"));
    // Only the grid is refilled from a default map; the stored columns change on OK.
    connect(def, &QPushButton::clicked, this, [this] { fillQuoteGrid(QuoteColumnMap()); });
    auto* help = new QLabel(tx("請先點選左方欄位，再從右方項目中選擇要顯示的報價項目，完成後按「確定更改」，或按「預設值」還原。",
                               "请先点选左方栏位，再从右方项目中选择要显示的报价项目，完成后按“确定更改”，或按“缺省配置”还原。"),
                            page);
    help->setWordWrap(true);
    auto* right = new QVBoxLayout;
    right->addWidget(m_quoteItems, 1);
    right->addWidget(def);
    auto* row = new QHBoxLayout;
    row->addWidget(m_quoteGrid, 3);
    row->addLayout(right, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(row, 1);
    layout->addWidget(help);
    return page;
}

// Slot i (1..35) goes to row (i − 1) / 5, column (i − 1) % 5, so slot 7 lands in row 1, column 1.
// dataColumn gives a 1-based item number, and 0 or a number past the list leaves the cell empty.
void TUserSetup::fillQuoteGrid(const QuoteColumnMap& map)
{
    const QStringList names = quoteItemNames(CodePage::isChinaMode());
    for (int i = 1; i <= 35; ++i) {
        const int item = map.dataColumn(i);
        auto* cell = new QTableWidgetItem(item >= 1 && item <= names.size() ? names[item - 1] : QString());
        m_quoteGrid->setItem((i - 1) / 5, (i - 1) % 5, cell);
    }
}

// ---- other ------------------------------------------------------------------------------------

QWidget* TUserSetup::buildOtherPage()
{
    auto* page = new QWidget;
    auto* dirLabel = new QLabel(tx("資料儲存位置(供盤後查詢使用):", "资料储存位置(供盘后查询使用):"), page);
    m_workDir = new QLineEdit(page);
    m_workDir->setObjectName(QStringLiteral("WorkDirEdit"));
    m_workDir->setAccessibleName(dirLabel->text());
    dirLabel->setBuddy(m_workDir);
    m_workDirNow = new QLabel(page);
    auto* alerts = new QGroupBox(tx("警示選擇", "警示选择"), page);
    auto* hints = new QGroupBox(tx("提示開關", "提示开关"), page);
    // The first three texts go into the alert group and the fourth into the hint group. Index i
    // must match the flag order used in the toggled handler and in openOn.
    const BitText texts[4] = {{"關閉  警示視窗顯示", "关闭  警示视窗显示"}, {"關閉  警示聲響", "关闭  警示声响"},
                              {"關閉  警示語音", "关闭  警示语音"}, {"關閉  決策日分線提示說明", "关闭  决策日分线提示说明"}};
    auto* alertLayout = new QVBoxLayout(alerts);
    auto* hintLayout = new QVBoxLayout(hints);
    for (int i = 0; i < 4; ++i) {
        m_switches[size_t(i)] = new QCheckBox(tx(texts[i].big5, texts[i].gb), page);
        m_switches[size_t(i)]->setObjectName(QStringLiteral("Switch%1").arg(i));
        (i < 3 ? alertLayout : hintLayout)->addWidget(m_switches[size_t(i)]);
        // A switch changes at once (also when the dialog is cancelled later).
        connect(m_switches[size_t(i)], &QCheckBox::toggled, this, [this, i](bool on) {
            UserSwitches& s = UserSettings::instance().switches;
            // Same order as the texts above and as the flags array in openOn: popup, sound,
            // speech, hint.
            bool* flags[4] = {&s.popupOff, &s.soundOff, &s.speechOff, &s.hintOff};
            *flags[i] = on;
            // openOn sets m_filling while it loads the boxes, so loading does not announce a
            // change.
            if (!m_filling)
                emit settingsApplied();
        });
    }
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(dirLabel);
    layout->addWidget(m_workDir);
    layout->addWidget(m_workDirNow);
    layout->addWidget(alerts);
    layout->addWidget(hints);
    layout->addStretch();
    return page;
}

// ---- alerts -----------------------------------------------------------------------------------

QWidget* TUserSetup::buildAlertPage()
{
    auto* page = new QWidget;
    // One row per alert record. Column 0 holds the record number and column 1 the stock text.
    m_alertList = new QTableWidget(kAlertRecords, 2, page);
    m_alertList->setObjectName(QStringLiteral("AlertList"));
    m_alertList->setAccessibleName(tx("警示股表列", "警示股表列"));
    m_alertList->setToolTip(tx("雙擊此列選擇股票，或按 Del 鍵(或滑鼠右鍵)刪除目前位置的股票",
                               "双击此列选择股票，或按 Del 键(或鼠标右键)删除目前位置的股票"));
    m_alertList->setHorizontalHeaderLabels({tx("編號", "编号"), tx("警示股", "警示股")});
    m_alertList->verticalHeader()->hide();
    m_alertList->verticalHeader()->setDefaultSectionSize(m_alertList->fontMetrics().height() + 6);
    m_alertList->horizontalHeader()->setStretchLastSection(true);
    m_alertList->setColumnWidth(0, 44);
    m_alertList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_alertList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_alertList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the list for the check boxes (rows are chosen with the arrow keys).
    m_alertList->setTabKeyNavigation(false);
    // The list gets the filter for its keys. Its viewport gets the filter because mouse releases
    // are delivered there, which is how the right-click removal works.
    m_alertList->installEventFilter(this);
    m_alertList->viewport()->installEventFilter(this);
    for (int r = 0; r < kAlertRecords; ++r) {
        // Numbers are 1-based and padded to three places, so row 0 shows "  1".
        m_alertList->setItem(r, 0, new QTableWidgetItem(QString::asprintf("%3d", r + 1)));
        m_alertList->setItem(r, 1, new QTableWidgetItem);
    }
    // Moving to another row loads that record's bits and prices into the boxes and fields.
    connect(m_alertList, &QTableWidget::currentCellChanged, this, [this] { showRecord(); });
    // A double-click opens the picker with no first character, set to search on show.
    connect(m_alertList, &QTableWidget::cellDoubleClicked, this, [this] { openPicker({}, true); });

    auto* group = new QGroupBox(tx("警示設定項目(可複選)", "警示设定项目(可复选)"), page);
    auto* grid = new QGridLayout(group);
    m_upper = new QLineEdit(group);
    m_upper->setObjectName(QStringLiteral("UpperPrice"));
    m_lower = new QLineEdit(group);
    m_lower->setObjectName(QStringLiteral("LowerPrice"));
    for (int b = 0; b < kAlertBitCount; ++b) {
        auto* box = new QCheckBox(tx(kBitTexts[b].big5, kBitTexts[b].gb), group);
        box->setObjectName(QStringLiteral("AlertBit%1").arg(b));
        m_bits[size_t(b)] = box;
        grid->addWidget(box, b, 0);
        // clicked fires only on user action, not on setChecked, so showRecord's loading never
        // reaches setBitBox.
        connect(box, &QCheckBox::clicked, this, [this, b](bool on) { setBitBox(b, on); });
    }
    // The price fields sit beside the first two bit boxes in grid rows 0 and 1, so they take those
    // boxes' texts as names.
    m_upper->setAccessibleName(m_bits[0]->text());
    m_lower->setAccessibleName(m_bits[1]->text());
    grid->addWidget(m_upper, 0, 1);
    grid->addWidget(m_lower, 1, 1);
    // textEdited fires only on typing, so the setText calls in showRecord and setBitBox do not
    // write back into the table.
    connect(m_upper, &QLineEdit::textEdited, this, [this](const QString& t) { priceTyped(true, t); });
    connect(m_lower, &QLineEdit::textEdited, this, [this](const QString& t) { priceTyped(false, t); });

    auto* line = new QLabel(tx("※按任意鍵或雙擊警示股表列,選擇(更換)股票", "※按任意键或双击警示股表列,选择(更换)股票"), page);
    line->setStyleSheet(QStringLiteral("color:red;font-weight:bold"));
    auto* row = new QHBoxLayout;
    row->addWidget(m_alertList, 3);
    row->addWidget(group, 2);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(row, 1);
    layout->addWidget(line);
    // The page's keys reach the picker wherever the focus is on the page, except in the
    // two price fields, where they are typed.
    m_alertPage = page;
    // This also puts the filter on the bit check boxes, which is how their FocusIn events reach
    // eventFilter.
    for (QWidget* w : page->findChildren<QWidget*>())
        if (w != m_upper && w != m_lower)
            w->installEventFilter(this);
    return page;
}

// Returns −1 when there is no current row or it lies outside the table; every caller treats −1 as
// nothing to do.
int TUserSetup::currentRow() const
{
    const int r = m_alertList->currentRow();
    return r >= 0 && r < kAlertRecords ? r : -1;
}

void TUserSetup::showRowText(int row)
{
    // A free record, or a key the store cannot find, leaves the stock cell empty.
    const ALERT_RECORD& r = m_table.at(row);
    QString text;
    if (!AlertTable::isFree(r))
        if (const STOCK_NAME* s = m_store.findExactKey(r.key))
            text = stockRowText(*s, m_store.chinaMode(), CodePage::isChinaMode() || CodePage::isGbDisplay());
    m_alertList->item(row, 1)->setText(text);
}

void TUserSetup::fillAlertList()
{
    for (int r = 0; r < kAlertRecords; ++r)
        showRowText(r);
}

void TUserSetup::showRecord()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // m_filling makes eventFilter ignore focus changes during the load. setChecked does not emit
    // clicked, so the table is not written.
    m_filling = true;
    const ALERT_RECORD& r = m_table.at(row);
    for (int b = 0; b < kAlertBitCount; ++b)
        m_bits[size_t(b)]->setChecked(r.bits & (1 << b));
    // A price field is enabled only when its bit is set. For example, with AlertAbove set and
    // "12.5" stored, the upper field shows 12.5, while an unset lower bit disables and clears the
    // lower field.
    for (bool upper : {true, false}) {
        QLineEdit* field = upper ? m_upper : m_lower;
        const bool ticked = r.bits & (upper ? AlertAbove : AlertBelow);
        const QByteArray stored = fixedField(upper ? r.upper : r.lower);
        field->setEnabled(ticked);
        if (!ticked)
            field->clear();
        else if (!stored.isEmpty())
            field->setText(QString::fromLatin1(stored));
    }
    m_filling = false;
}

void TUserSetup::selectRow(int row)
{
    // Column 1 is chosen so the stock cell becomes current. The resulting currentCellChanged loads
    // the record.
    m_alertList->setCurrentCell(row, 1);
}

void TUserSetup::openPicker(const QString& firstChar, bool searchOnShow)
{
    if (!m_picker)
        return;
    // Every opening makes this dialog the picker's owner again, with a fresh copy of the whole
    // directory. The chosen stock comes back through stockChosen.
    m_picker->openFor(this, m_store, [this](const STOCK_NAME& s) { stockChosen(s); });
    m_picker->setSearchText(QString());
    m_picker->setSearchOnShow(searchOnShow);
    m_picker->showPicker(firstChar);
}

void TUserSetup::stockChosen(const STOCK_NAME& stock)
{
    // The row is read now, and the lambdas below capture it, so an answer given later still
    // applies to the row that was current when the stock came in.
    const int row = currentRow();
    const QByteArray key = fixedField(stock.key);
    // Nothing happens with no current row, an empty key, or a key the store does not know.
    if (row < 0 || key.isEmpty() || !m_store.findExactKey(key.constData()))
        return;
    auto place = [this, row, key] {
        m_table.setKey(row, key);
        showRowText(row);
        showRecord();
    };
    auto replace = [this, row, place] {
        if (AlertTable::isFree(m_table.at(row))) {
            place();
            return;
        }
        // Replacing an occupied row needs a yes; a free row is filled at once.
        ask(tx("--- 詢問 ---", "--- 询问 ---"), tx("是否要更換目前位置股票？", "是否要更换目前位置股票？"), place);
    };
    // A key already held by another row raises a question first and, on yes, goes on to the
    // replace step. For example, a key found in row 3 while row 0 is occupied gives the duplicate
    // question naming number 4, then the replace question, then the placement.
    const int other = m_table.findKey(key, row);
    if (other >= 0) {
        ask(QStringLiteral("*** 注意 ***"),
            tx("在編號 %1 內發現股票重複，是否需要再次加入！", "在编号 %1 内发现股票重复，是否需要再次加入！").arg(other + 1), replace);
        return;
    }
    replace();
}

void TUserSetup::removeSelected()
{
    const int row = currentRow();
    // No current row, or a free one, means there is nothing to remove and no question is asked.
    if (row < 0 || AlertTable::isFree(m_table.at(row)))
        return;
    ask(tx("--- 詢問 ---", "--- 询问 ---"),
        tx("是否要將目前位置股票，從警示股表列內移除？", "是否要将目前位置股票，从警示股表列内移除？"), [this, row] {
            m_table.clearRow(row);
            showRowText(row);
            showRecord();
        });
}

void TUserSetup::setBitBox(int bit, bool on)
{
    const int row = currentRow();
    // Ticking a box on a free row is undone at once and the focus goes back to the list. The
    // warning is skipped while an earlier notice is still open.
    if (row < 0 || AlertTable::isFree(m_table.at(row))) {
        m_bits[size_t(bit)]->setChecked(false);
        if (!m_notice)   // the focus may have raised it already
            warn(QStringLiteral("*** 注意 ***"), tx("請先在警示股表列，設定股票", "请先在警示股表列，设定股票"));
        m_alertList->setFocus();
        return;
    }
    m_table.setBit(row, 1 << bit, on);
    m_bits[size_t(bit)]->setChecked(on);
    // Bits 0 and 1 carry a price. Ticking one enables its field and shows the stored price;
    // unticking disables the field and clears what it shows.
    if (bit == 0 || bit == 1) {
        const ALERT_RECORD& r = m_table.at(row);
        QLineEdit* field = bit == 0 ? m_upper : m_lower;
        field->setEnabled(on);
        if (!on)
            field->clear();
        else
            field->setText(QString::fromLatin1(fixedField(bit == 0 ? r.upper : r.lower)));
    }
}

void TUserSetup::priceTyped(bool upper, const QString& text)
{
    const int row = currentRow();
    if (row < 0 || text.isEmpty())
        return;   // an emptied field keeps the stored price
    // When setPrice rejects the text, the last typed character is dropped and a warning is shown.
    // For example, a rejected "12.5x" goes back to "12.5".
    if (!m_table.setPrice(row, upper, text.toLatin1())) {
        QLineEdit* field = upper ? m_upper : m_lower;
        field->setText(text.left(text.size() - 1));
        warn(QStringLiteral("*** 注意 ***"), tx("數據超出限定長度，或數值內容有誤！", "数据超出限定长度，或数值内容有误！"));
    }
}

void TUserSetup::ask(const QString& caption, const QString& text, std::function<void()> yes)
{
    // Passes the dialog as the box's parent, with the object name "SetupQuestion".
    askYesNo(this, caption, text, "SetupQuestion", std::move(yes));
}

void TUserSetup::warn(const QString& caption, const QString& text)
{
    // The box is kept in m_notice, a QPointer, so setBitBox can tell whether a notice is still
    // open.
    m_notice = showBox(this, QMessageBox::Warning, caption, text, "SetupWarning");
}

// Runs queued after the focus has entered a bit box. A free row sends the focus back to the list
// with a warning. The two price boxes need nothing more. Any other box checks whether a ticked
// price bit still has an empty field.
void TUserSetup::checkBoxFocused(int bit)
{
    const int row = currentRow();
    if (row < 0 || AlertTable::isFree(m_table.at(row))) {
        // Nothing to set on a free row: back to the list.
        m_alertList->setFocus();
        warn(QStringLiteral("*** 注意 ***"), tx("請先在警示股表列，設定股票", "请先在警示股表列，设定股票"));
        return;
    }
    if (bit == 0 || bit == 1)
        return;
    const bool upperMissing = m_bits[0]->isChecked() && m_upper->text().isEmpty();
    const bool lowerMissing = m_bits[1]->isChecked() && m_lower->text().isEmpty();
    if (upperMissing || lowerMissing)
        m_notice = showBox(this, QMessageBox::Information, tx("訊息", "信息"),
                           tx("請檢查，有項目數值未填寫？", "请检查，有项目数值未填写？"), "SetupNotice");
}

bool TUserSetup::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only key presses in alert-page widgets are taken here; the two price fields keep their keys
    // for typing.
    if (event->type() == QEvent::KeyPress && widget && widget != m_upper && widget != m_lower && m_alertPage &&
        m_alertPage->isAncestorOf(widget)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Delete without Ctrl or Alt removes the current stock, and the key is consumed.
        if (key->key() == Qt::Key_Delete && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            removeSelected();
            return true;
        }
        // pickerKey decides which keys open the picker and with which first character and search
        // flag.
        if (const auto picker = pickerKey(*key)) {
            openPicker(picker->firstChar, picker->searchOnShow);
            return true;
        }
    }
    // The focus moving into a check box of the alert page, by the user (not when the
    // dialog gets the focus back from a notice it showed).
    if (event->type() == QEvent::FocusIn && !m_filling) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const auto at = std::find(m_bits.begin(), m_bits.end(), watched);
        if (at != m_bits.end() && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            QMetaObject::invokeMethod(this, [this, bit = int(at - m_bits.begin())] {
                if (isVisible() && m_bits[size_t(bit)]->hasFocus())
                    checkBoxFocused(bit);
            }, Qt::QueuedConnection);
    }
    // A right-button release on the list's viewport removes the current stock and is consumed.
    if (watched == m_alertList->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        removeSelected();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- opening and closing --------------------------------------------------------------------

void TUserSetup::openOn(Page page, const AlertTable& table, std::optional<STOCK_NAME> add)
{
    // The working colours and the cancel copy both start from the current colours. Setting the row
    // to −1 and then 0 refreshes the palette check.
    m_work = ChartColours::current();
    m_cancelCopy = m_work;
    m_colourItems->setCurrentRow(-1);
    m_colourItems->setCurrentRow(0);
    fillQuoteGrid(UserSettings::instance().columns);
    // m_filling stops the toggled handlers from emitting settingsApplied while the boxes load.
    // They still write the same values back into the settings.
    m_filling = true;
    const UserSwitches& s = UserSettings::instance().switches;
    const bool flags[4] = {s.popupOff, s.soundOff, s.speechOff, s.hintOff};
    for (int i = 0; i < 4; ++i)
        m_switches[size_t(i)]->setChecked(flags[i]);
    m_filling = false;
    // A source set with setWorkDirSource wins; otherwise the configured folder is used.
    // m_workDirShown keeps it for comparison in applyWorkDir.
    const QString dir = m_workDirSource ? m_workDirSource() : DataFiles::configuredWorkDir(CodePage::isChinaMode());
    m_workDir->setText(QDir::toNativeSeparators(dir));
    m_workDirShown = dir;
    m_workDirNow->setText(tx("目前位置:", "目前位置:") + QDir::toNativeSeparators(dir));
    // The copy is restored on Cancel.
    m_table = table;
    m_tableCopy = table;
    fillAlertList();
    m_pages->setCurrentIndex(page);
    selectRow(0);
    // open returns at once, so the stock to add is placed while the dialog is already showing.
    QDialog::open();
    if (add) {
        // A full table refuses the addition with a warning and leaves the dialog open.
        if (m_table.usedCount() >= kAlertRecords) {
            warn(QStringLiteral("*** 注意 ***"),
                 tx("警示股已滿，請先行刪除無須警示股，然後再操作一次", "警示股已满，请先行删除无须警示股，然后再操作一次"));
            return;
        }
        int last = -1;
        for (int r = 0; r < kAlertRecords; ++r)
            if (!AlertTable::isFree(m_table.at(r)))
                last = r;
        // Selects the row after the last used one, capped at the last row. With rows 0, 1 and 4
        // used, last is 4, so row 5 is selected and the stock goes through the usual stockChosen
        // questions.
        selectRow(std::min(last + 1, kAlertRecords - 1));
        stockChosen(*add);
    }
}

bool TUserSetup::applyWorkDir()
{
    const QString typed = QDir::fromNativeSeparators(m_workDir->text().trimmed());
    // An empty field, or the same folder as the one shown, is accepted with nothing written.
    if (typed.isEmpty() || QDir::cleanPath(typed) == QDir::cleanPath(m_workDirShown))
        return true;
    // An absolute folder of this system, created when missing.
    const QString dir = QDir::cleanPath(typed);
    // fromNativeSeparators has already turned native separators into '/', so a remaining backslash
    // can only occur where it is not the separator. A relative path, a failed mkpath, or a folder
    // that is not a writable directory is refused.
    if (!QDir::isAbsolutePath(dir) || typed.contains(QLatin1Char('\\')) || !QDir().mkpath(dir) ||
        !QFileInfo(dir).isDir() || !QFileInfo(dir).isWritable()) {
        // The dialog switches to the other page and focuses the field so the bad path can be
        // corrected.
        m_pages->setCurrentIndex(OtherPage);
        m_workDir->setFocus();
        warn(QStringLiteral("*** 注意 ***"), tx("無法使用此資料儲存位置，請輸入可寫入的完整資料夾路徑：\n%1",
                                                 "无法使用此资料储存位置，请输入可写入的完整文件夹路径：\n%1")
                                                  .arg(QDir::toNativeSeparators(typed)));
        return false;
    }
    // The folder is stored under "NewWorkDir" before workDirChanged is emitted, so its receivers
    // can rely on the value being written.
    C_REGISTER(QString::fromLatin1(kAppKey)).writeText(QStringLiteral("NewWorkDir"), dir);
    m_workDirShown = dir;
    emit workDirChanged(dir);
    return true;
}

void TUserSetup::done(int result)
{
    // A data folder that cannot be used keeps the dialog open, with nothing applied.
    if (result == QDialog::Accepted && !applyWorkDir())
        return;
    if (result == QDialog::Accepted) {
        ChartColours::setCurrent(m_work);
        m_work.save(ChartColours::defaultKeyPath());
        UserSettings& settings = UserSettings::instance();
        const QStringList names = quoteItemNames(CodePage::isChinaMode());
        std::vector<int> entries;
        // Each grid cell is looked up in the name list. A match at index n gives entry n + 1, and
        // an empty or unknown cell gives indexOf −1, so entry 0.
        for (int i = 1; i <= 35; ++i) {
            const QTableWidgetItem* cell = m_quoteGrid->item((i - 1) / 5, (i - 1) % 5);
            const int at = cell ? int(names.indexOf(cell->text())) : -1;
            entries.push_back(at + 1);
        }
        settings.columns.setEntries(entries);
        settings.columnsStored = true;
        settings.save();
        // The table is compacted before it is emitted, so receivers get the compacted form.
        m_table.compact();
        emit alertTableConfirmed(m_table);
    } else {
        // Cancel restores the opening colours, or the defaults if Default was pressed, and the
        // opening table. The quote grid and folder field are simply not read, while the switches
        // keep their immediate changes.
        ChartColours::setCurrent(m_cancelCopy);
        m_table = m_tableCopy;
    }
    // The picker is hidden only while this dialog still owns it, so another owner's open picker
    // stays visible.
    if (m_picker && m_picker->owner() == this)
        m_picker->hide();
    // Emitted on both OK and Cancel, so every window redraws with whatever is now current.
    emit settingsApplied();
    QDialog::done(result);
}
