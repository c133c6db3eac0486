#pragma once

// The quick add "自選股快速管理": puts one stock into a chosen position of a chosen
// user group and stores that group. prepare() asks first when the stock is already in
// a group; the caller shows the dialog when it says yes.

#include "market/MarketStore.h"

#include <QDialog>

#include <array>
#include <functional>

class QComboBox;
class QListWidget;

class TOKBottomDlgChoiceStock : public QDialog {
    Q_OBJECT
public:
    using Groups = std::array<USER_GROUP, kUserGroupCount>;
    using Store = std::function<void(int index, const USER_GROUP& group)>;

    TOKBottomDlgChoiceStock(const MarketStore& store, QWidget* parent = nullptr);

    // The prepare step for `key`: `ready(true)` once the stock may be added (after a
    // Yes when a group holds it already), `ready(false)` when it may not (No, or the
    // key is not in the directory).
    void prepare(const QByteArray& key, std::function<void(bool)> ready);
    // Shows the dialog (modal, returns at once) on copies of the groups; OK stores the
    // chosen group through `storeGroup`.
    void openWith(const Groups& groups, Store storeGroup);
    void setTargetGroup(int group) { m_lastGroup = std::clamp(group, 0, kUserGroupCount - 1); }

    const STOCK_NAME& entry() const { return m_entry; }
    QComboBox* groupBox() const { return m_groupsBox; }
    QListWidget* positions() const { return m_positions; }

protected:
    void done(int result) override;

private:
    void showGroup(int group);

    const MarketStore& m_store;
    STOCK_NAME m_entry{};
    Groups m_groups{};
    Store m_storeGroup;
    int m_lastGroup = 0;
    QComboBox* m_groupsBox = nullptr;
    QListWidget* m_positions = nullptr;
};
