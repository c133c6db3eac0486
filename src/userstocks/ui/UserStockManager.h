#pragma once

// The group manager "自選股管理": a tree of the ten user groups and their twenty
// slots, worked on copies. Add (through the stock picker), delete, move up and down
// (the up/down control beside the tree, whose position is the selected slot's index),
// rename a group; OK hands every changed group to the frame, which stores it.

#include "market/MarketStore.h"

#include <QDialog>

#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class TDlgUserSelectStock;

class TUserStockManager : public QDialog {
    Q_OBJECT
public:
    using Groups = std::array<USER_GROUP, kUserGroupCount>;
    using Store = std::function<void(int index, const USER_GROUP& group)>;

    TUserStockManager(const MarketStore& store, TDlgUserSelectStock* picker, QWidget* parent = nullptr);

    // Opens the manager (modal, returns at once) on copies of `groups`; OK calls
    // `storeGroup` for each group whose name or keys changed.
    void openWith(const Groups& groups, Store storeGroup);

    // ---- the steps of the buttons and keys (tests call them) ----
    // The picker's answer: the stock goes into the target group's first empty slot.
    void addStock(const STOCK_NAME& stock);
    void deleteSelected();
    void moveSelected(bool up);
    // A new name for the group of the selected node.
    void renameGroup(int group, const QString& name);
    void selectSlot(int group, int slot);
    void selectGroup(int group);

    const Groups& groups() const { return m_groups; }
    QTreeWidget* tree() const { return m_tree; }
    QLabel* groupLabel() const { return m_label; }
    // The up/down control: its position is the selected slot's index (0..19); its up
    // arrow moves the slot toward the start of the group, its down arrow toward the end.
    QSpinBox* positionControl() const { return m_position; }
    // Text of a slot node.
    QString slotText(const STOCK_NAME& s) const;
    // Group and slot of the selected node (slot -1: a group node; group -1: the root).
    std::pair<int, int> selection() const;
    // A group name as stored: "," and ";" become full-width characters of the code page.
    static QByteArray storedName(const QString& typed, bool chinaMode);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    // Delete and the keys that open the picker; true when the key was one of them.
    bool commandKey(const QKeyEvent& event);
    void fillTree();
    void refreshSlot(int group, int slot);
    void selectionChanged();
    void openPicker(const QString& firstChar, bool searchOnShow);
    void askRename(int group);
    void question(const QString& text, std::function<void()> yes);
    void message(const QString& text);

    const MarketStore& m_store;
    TDlgUserSelectStock* m_picker;
    Groups m_groups{};
    Groups m_original{};
    Store m_storeGroup;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QSpinBox* m_position = nullptr;
};
