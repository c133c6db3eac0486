/*
 * Edits copies of the user groups in a tree of one root node, one node per group and one node per
 * slot, each node carrying its group and slot index in two item data roles. openWith keeps a
 * working copy and an untouched copy of the groups. Adding (through the picker's callback),
 * deleting, moving and renaming change the working copy and then reset only the affected node's
 * text. Deleting, and adding a stock that is already in a group, first ask a yes/no question whose
 * callback makes the change. On OK, done compares the two copies and passes each changed group to
 * the store callback.
 */
#include "userstocks/ui/UserStockManager.h"

#include "userstocks/StockSearch.h"
#include "userstocks/ui/DialogBoxes.h"
#include "userstocks/ui/PickerKeys.h"
#include "userstocks/ui/StockPicker.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Root node: both roles are -1; group node: group g and slot -1; slot node: group g and slot s.
// The selection and click handlers tell node kinds apart only by these values.
constexpr int kGroupRole = Qt::UserRole;
constexpr int kSlotRole = Qt::UserRole + 1;

using userstocks::tx;

// The up/down control of the selected slot: the value is the slot's index, shown as its
// position 1..20. An arrow does not change the value itself: it asks for the move, and
// the value follows the moved slot. The up arrow points toward the start of the group.
class SlotPositionBox : public QSpinBox {
public:
    explicit SlotPositionBox(QWidget* parent) : QSpinBox(parent)
    {
        // The value is a zero-based slot index; textFromValue adds one for display, so index 0
        // shows as 1.
        setRange(0, kUserGroupSlots - 1);
        lineEdit()->setReadOnly(true);
        setAlignment(Qt::AlignCenter);
    }
    std::function<void(bool up)> moveWanted;
    // Whether a slot is selected (the arrows do nothing otherwise).
    bool slotSelected = false;

    // The value is never stepped here. The move reselects the swapped slot, and selectionChanged
    // then sets the value. Qt's up arrow gives steps > 0, which becomes up = true, which moves
    // toward index 0.
    void stepBy(int steps) override
    {
        if (steps != 0 && slotSelected && moveWanted)
            moveWanted(steps > 0);
    }

protected:
    QString textFromValue(int value) const override { return QString::number(value + 1); }
    int valueFromText(const QString& text) const override { return text.toInt() - 1; }
    // The arrows are the reverse of a normal spin box: up is enabled above the minimum because it
    // moves toward index 0. For example, at slot 0 only down is enabled, and at the last slot only
    // up.
    StepEnabled stepEnabled() const override
    {
        if (!slotSelected)
            return StepNone;
        StepEnabled e = StepNone;
        if (value() > minimum())
            e |= StepUpEnabled;
        if (value() < maximum())
            e |= StepDownEnabled;
        return e;
    }
};

}  // namespace

TUserStockManager::TUserStockManager(const MarketStore& store, TDlgUserSelectStock* picker, QWidget* parent)
    : QDialog(parent), m_store(store), m_picker(picker)
{
    setObjectName(QStringLiteral("UserStockManager"));
    setWindowTitle(tx("自選股管理", "自选股管理"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("GroupLabel"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("GroupTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setAccessibleName(windowTitle());
    m_add = new QPushButton(tx("新增 &Add", "新增 &Add"), this);
    m_add->setObjectName(QStringLiteral("AddButton"));
    m_delete = new QPushButton(tx("刪除 &Del", "删除 &Del"), this);
    m_delete->setObjectName(QStringLiteral("DeleteButton"));
    auto* position = new SlotPositionBox(this);
    position->setObjectName(QStringLiteral("SlotPosition"));
    position->setAccessibleName(tx("位置 (上移 / 下移)", "位置 (上移 / 下移)"));
    position->setToolTip(tx("選中股票的位置; ▲ 上移, ▼ 下移", "选中股票的位置; ▲ 上移, ▼ 下移"));
    position->moveWanted = [this](bool up) { moveSelected(up); };
    m_position = position;
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* side = new QVBoxLayout;
    side->addWidget(m_add);
    side->addWidget(m_delete);
    side->addSpacing(12);
    side->addWidget(m_position);
    side->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(m_tree, 1);
    row->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addLayout(row, 1);
    layout->addWidget(box);
    resize(420, 520);

    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Add opens the picker with no first character and asks it to search as soon as it shows.
    connect(m_add, &QPushButton::clicked, this, [this] { openPicker({}, true); });
    connect(m_delete, &QPushButton::clicked, this, &TUserStockManager::deleteSelected);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TUserStockManager::selectionChanged);
    // Only group nodes toggle on a single click: the root has group -1 and slot nodes have slot >=
    // 0.
    connect(m_tree, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem* item) {
        if (item->data(0, kSlotRole).toInt() == -1 && item->data(0, kGroupRole).toInt() >= 0)
            item->setExpanded(!item->isExpanded());
    });
    // A double click on a slot node, not on a group node, opens the rename dialog for that slot's
    // group.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const int group = item->data(0, kGroupRole).toInt();
        if (item->data(0, kSlotRole).toInt() >= 0 && group >= 0)
            askRename(group);
    });
    // Each of these widgets routes its key presses through eventFilter, so commandKey sees them
    // before the widget does. The spin box's inner line edit is looked up and may be absent, hence
    // the null check.
    for (QWidget* w : {static_cast<QWidget*>(m_tree), static_cast<QWidget*>(m_add), static_cast<QWidget*>(m_delete),
                       static_cast<QWidget*>(m_position), static_cast<QWidget*>(position->findChild<QLineEdit*>())})
        if (w)
            w->installEventFilter(this);
    // The OK and Cancel buttons get the filter too, so Delete and the picker keys still work while
    // they have focus.
    for (QAbstractButton* b : box->buttons())
        b->installEventFilter(this);
}

void TUserStockManager::openWith(const Groups& groups, Store storeGroup)
{
    m_groups = groups;
    // This untouched copy is what done compares against to find the changed groups.
    m_original = groups;
    m_storeGroup = std::move(storeGroup);
    fillTree();
    QDialog::open();
}

QString TUserStockManager::slotText(const STOCK_NAME& s) const
{
    // Empty slots show a fixed dash placeholder rather than stock text.
    if (!userstocks::isFilledSlot(s))
        return QStringLiteral("--------");
    return userstocks::stockRowText(s, m_store.chinaMode(), CodePage::isChinaMode() || CodePage::isGbDisplay());
}

void TUserStockManager::fillTree()
{
    m_tree->clear();
    auto* root = new QTreeWidgetItem(m_tree, {tx("自選股管理", "自选股管理")});
    root->setData(0, kGroupRole, -1);
    root->setData(0, kSlotRole, -1);
    // A group's child index under the root equals its group number, and a slot's child index
    // equals its slot number. refreshSlot, selectSlot, selectGroup and renameGroup all find nodes
    // by these indices.
    for (int g = 0; g < kUserGroupCount; ++g) {
        auto* group = new QTreeWidgetItem(root, {userstocks::groupCaption(m_groups[size_t(g)], g)});
        group->setData(0, kGroupRole, g);
        group->setData(0, kSlotRole, -1);
        for (int s = 0; s < kUserGroupSlots; ++s) {
            auto* slot = new QTreeWidgetItem(group, {slotText(m_groups[size_t(g)].stocks[s])});
            slot->setData(0, kGroupRole, g);
            slot->setData(0, kSlotRole, s);
        }
    }
    root->setExpanded(true);
    // Selects group 0's node. currentItemChanged fires and selectionChanged sets the label and
    // disables the arrows.
    m_tree->setCurrentItem(root->child(0));
}

void TUserStockManager::refreshSlot(int group, int slot)
{
    // Assumes fillTree has run and that group and slot are in range; nothing is checked here.
    QTreeWidgetItem* g = m_tree->topLevelItem(0)->child(group);
    g->child(slot)->setText(0, slotText(m_groups[size_t(group)].stocks[slot]));
}

std::pair<int, int> TUserStockManager::selection() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    // With no current item, the result looks the same as the root: {-1, -1}.
    if (!item)
        return {-1, -1};
    return {item->data(0, kGroupRole).toInt(), item->data(0, kSlotRole).toInt()};
}

void TUserStockManager::selectionChanged()
{
    const auto [group, slot] = selection();
    // The up/down control stands at the selected slot.
    auto* position = static_cast<SlotPositionBox*>(m_position);
    // On a group node the value is left as it was, but stepEnabled reports no arrows. update()
    // repaints so the arrows' enabled look follows.
    position->slotSelected = group >= 0 && slot >= 0;
    if (position->slotSelected)
        position->setValue(slot);
    position->update();
    // The root clears the label; a group or slot node shows its group's caption.
    m_label->setText(group < 0 ? QString()
                               : tx("管理中的項目為:%1", "管理中的板块为:%1")
                                     .arg(userstocks::groupCaption(m_groups[size_t(group)], group)));
}

void TUserStockManager::selectSlot(int group, int slot)
{
    QTreeWidgetItem* g = m_tree->topLevelItem(0)->child(group);
    g->setExpanded(true);
    m_tree->setCurrentItem(g->child(slot));
}

void TUserStockManager::selectGroup(int group)
{
    m_tree->setCurrentItem(m_tree->topLevelItem(0)->child(group));
}

void TUserStockManager::openPicker(const QString& firstChar, bool searchOnShow)
{
    if (!m_picker)
        return;
    m_picker->openFor(this, m_store, [this](const STOCK_NAME& s) { addStock(s); });
    m_picker->setSearchText(QString());
    m_picker->setSearchOnShow(searchOnShow);
    m_picker->showPicker(firstChar);
}

void TUserStockManager::addStock(const STOCK_NAME& stock)
{
    // 1. the picker's special entries cannot be added.
    if (!userstocks::isFilledSlot(stock))
        return;
    // 2. the target group and its first empty slot.
    const int group = std::max(0, selection().first);
    USER_GROUP& g = m_groups[size_t(group)];
    int empty = -1;
    // The loop stops at the first empty slot. For example, with slots 0 and 1 filled and slot 2
    // empty, empty becomes 2.
    for (int s = 0; s < kUserGroupSlots && empty < 0; ++s)
        if (!userstocks::isFilledSlot(g.stocks[s]))
            empty = s;
    if (empty < 0) {
        message(tx("本項自選股已滿, 請先行刪除不需要的股票, 或選擇其他項目, 然後再運行新增股票功能",
                   "板块自选股已满, 请先行删除不需要的股票, 或选择其他板块, 然後再运行新增股票功能"));
        return;
    }
    const STOCK_NAME copy = stock;
    // put holds its own copy of the stock because it may run later, when the question is answered.
    // It forces a terminating zero into the last byte of key, code and name, then refreshes and
    // selects the new slot.
    auto put = [this, group, empty, copy] {
        STOCK_NAME& slot = m_groups[size_t(group)].stocks[empty];
        slot = copy;
        slot.key[sizeof slot.key - 1] = 0;
        slot.code[sizeof slot.code - 1] = 0;
        slot.name[sizeof slot.name - 1] = 0;
        refreshSlot(group, empty);
        selectSlot(group, empty);
    };
    // 3. already in a group: ask.
    const QByteArrayView key = fixedFieldView(stock.key);
    // Every group is searched, the target group included. The first match asks once, naming that
    // group, and put runs only if the answer is yes.
    for (int i = 0; i < kUserGroupCount; ++i)
        for (const STOCK_NAME& s : m_groups[size_t(i)].stocks)
            if (fixedFieldView(s.key) == key) {
                question(tx("您選的股票代號,目前已在 '%1' 項目自選股內,是否還是要增加?",
                            "您选的股票代号,目前已在 '%1' 项目自选股内,是否还是要增加?")
                             .arg(CodePage::toDisplay(fixedFieldView(m_groups[size_t(i)].name))),
                         put);
                return;
            }
    put();
}

void TUserStockManager::deleteSelected()
{
    const auto [g, sl] = selection();
    const int group = g, slot = sl;
    // Group nodes, the root and empty slots are all refused with the same message.
    if (group < 0 || slot < 0 || !userstocks::isFilledSlot(m_groups[size_t(group)].stocks[slot])) {
        message(tx("您未指定股票，請在左列項目內選擇。", "您未指定股票，请在左列板块内选择。"));
        return;
    }
    const QString text = slotText(m_groups[size_t(group)].stocks[slot]);
    // The indices are captured by value. A yes zeroes the whole slot, leaving a hole; later slots
    // do not shift up, and the next add fills the first hole.
    question(tx("請再次確認是否要從自選股內刪除 %1", "请再次确认是否要从自选股内删除 %1").arg(text), [this, group, slot] {
        std::memset(&m_groups[size_t(group)].stocks[slot], 0, sizeof(STOCK_NAME));
        refreshSlot(group, slot);
    });
}

void TUserStockManager::moveSelected(bool up)
{
    const auto [g, sl] = selection();
    const int group = g, slot = sl;
    if (group < 0 || slot < 0)
        return;
    // Up means the lower index. For example, slot 3 moved up swaps with slot 2, the selection
    // follows to slot 2, and the control then shows 3.
    const int other = up ? slot - 1 : slot + 1;
    // At either end of the group nothing moves.
    if (other < 0 || other >= kUserGroupSlots)
        return;
    std::swap(m_groups[size_t(group)].stocks[slot], m_groups[size_t(group)].stocks[other]);
    refreshSlot(group, slot);
    refreshSlot(group, other);
    selectSlot(group, other);
}

QByteArray TUserStockManager::storedName(const QString& typed, bool chinaMode)
{
    // The typed text is converted to code page bytes and cut to 20 bytes before the separators are
    // replaced.
    QByteArray bytes = CodePage::fromInput(typed);
    bytes = CodePage::cutWhole(bytes, 20);
    const QByteArray comma = chinaMode ? QByteArray("\xA3\xAC") : QByteArray("\xA1\x41");
    const QByteArray semicolon = chinaMode ? QByteArray("\xA3\xBB") : QByteArray("\xA1\x46");
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        // A byte >= 0x80 starts a two-byte character, which is copied whole so its second byte is
        // never matched as ',' or ';'.
        if (b >= 0x80 && i + 1 < bytes.size()) {
            out += bytes.mid(i, 2);
            ++i;
        } else if (b == ',') {
            out += comma;
        } else if (b == ';') {
            out += semicolon;
        } else {
            out += char(b);
        }
    }
    // The dialogs keep names within 23 bytes.
    return CodePage::cutWhole(out, 23);
}

void TUserStockManager::renameGroup(int group, const QString& name)
{
    // An out-of-range group or an empty name leaves the name unchanged.
    if (group < 0 || group >= kUserGroupCount || name.isEmpty())
        return;
    const QByteArray stored = storedName(name, m_store.chinaMode());
    USER_GROUP& g = m_groups[size_t(group)];
    // The whole field is cleared first so a shorter name leaves none of the old bytes behind.
    std::memset(g.name, 0, sizeof g.name);
    std::memcpy(g.name, stored.constData(), size_t(stored.size()));
    m_tree->topLevelItem(0)->child(group)->setText(0, userstocks::groupCaption(g, group));
    // The label shows the group caption, so it is set again for the new name.
    selectionChanged();
}

void TUserStockManager::askRename(int group)
{
    // Deleted when it closes. The rename happens only when the input is accepted
    // (textValueSelected); Cancel changes nothing.
    auto* input = new QInputDialog(this);
    input->setObjectName(QStringLiteral("RenameGroupDialog"));
    input->setAttribute(Qt::WA_DeleteOnClose);
    input->setWindowTitle(tx("修改項目名稱", "修改板块名称"));
    input->setLabelText(tx("請輸入新項目名稱：    ", "请输入新板块名称：    "));
    input->setTextValue(CodePage::toDisplay(fixedFieldView(m_groups[size_t(group)].name)));
    connect(input, &QInputDialog::textValueSelected, this, [this, group](const QString& text) { renameGroup(group, text); });
    input->open();
}

void TUserStockManager::question(const QString& text, std::function<void()> yes)
{
    userstocks::askYesNo(this, QStringLiteral("Question"), text, "ManagerQuestion", std::move(yes));
}

void TUserStockManager::message(const QString& text)
{
    userstocks::showBox(this, QMessageBox::Information, windowTitle(), text, "ManagerMessage");
}

bool TUserStockManager::commandKey(const QKeyEvent& event)
{
    // Delete with Shift or no modifier deletes; with Ctrl or Alt it falls through to the other
    // keys.
    if (event.key() == Qt::Key_Delete && !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        deleteSelected();
        return true;
    }
    if (const auto picker = userstocks::pickerKey(event)) {
        openPicker(picker->firstChar, picker->searchOnShow);
        return true;
    }
    return false;
}

void TUserStockManager::keyPressEvent(QKeyEvent* event)
{
    // Keys that commandKey does not take, such as Escape or Enter, keep the dialog's default
    // handling.
    if (!commandKey(*event))
        QDialog::keyPressEvent(event);
}

bool TUserStockManager::eventFilter(QObject* watched, QEvent* event)
{
    // The manager's keys come first wherever the focus is inside it: the tree's own
    // type-ahead and a focused button's Space would take them otherwise.
    if (event->type() == QEvent::KeyPress && commandKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TUserStockManager::done(int result)
{
    // Stores only on OK and only when a callback was given. A group counts as changed when its
    // name differs, or when the first 16 key bytes differ in any slot. Moves, adds and deletes all
    // change keys, while other slot fields are not compared.
    if (result == QDialog::Accepted && m_storeGroup) {
        for (int g = 0; g < kUserGroupCount; ++g) {
            const USER_GROUP& now = m_groups[size_t(g)];
            const USER_GROUP& was = m_original[size_t(g)];
            bool changed = std::strncmp(now.name, was.name, sizeof now.name) != 0;
            for (int s = 0; s < kUserGroupSlots && !changed; ++s)
                changed = std::memcmp(now.stocks[s].key, was.stocks[s].key, 16) != 0;
            if (changed)
                m_storeGroup(g, now);
        }
    }
    // The picker is hidden only while this dialog owns it, so a picker opened for another owner
    // stays up.
    if (m_picker && m_picker->owner() == this)
        m_picker->hide();
    QDialog::done(result);
}
