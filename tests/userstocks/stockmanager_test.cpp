// The group manager's up/down control: its position follows the selected slot, its
// arrows (clicked with the mouse, or Up / Down typed into it) move the slot's stock
// toward the start or the end of its group, never past either end, and do nothing
// without a selected slot.

#include "userstocks/ui/UserStockManager.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include "widget_application.h"

#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ManagerPosition : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureWidgetApplication("userstocks_test");
        CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
        store.setChinaMode(true);
        // Group 1 holds the stocks A, B, C in its first three slots and D in its last.
        const char* keys[] = {"1600000", "1600001", "1600002", "1600003"};
        const int places[] = {0, 1, 2, kUserGroupSlots - 1};
        for (int i = 0; i < 4; ++i) {
            STOCK_NAME& s = groups[1].stocks[places[i]];
            std::strcpy(s.key, keys[i]);
            std::strcpy(s.code, keys[i] + 1);
            s.name[0] = char('A' + i);
            s.kind = 1;
            s.subKind = 1;
        }
        manager = std::make_unique<TUserStockManager>(store, nullptr);
        manager->openWith(groups, {});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(manager.get()));
        position = manager->positionControl();
        ASSERT_NE(position, nullptr);
    }
    void TearDown() override { manager.reset(); }

    // A mouse click on a slot node of the tree.
    void clickSlot(int group, int slot)
    {
        QTreeWidget* tree = manager->tree();
        QTreeWidgetItem* g = tree->topLevelItem(0)->child(group);
        g->setExpanded(true);
        QTreeWidgetItem* item = g->child(slot);
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
    // A mouse click on the control's up or down arrow.
    void clickArrow(bool up)
    {
        QStyleOptionSpinBox opt;
        opt.initFrom(position);
        opt.subControls = QStyle::SC_All;
        opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        opt.frame = position->hasFrame();
        const QRect r = position->style()->subControlRect(QStyle::CC_SpinBox, &opt,
                                                         up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, position);
        QTest::mouseClick(position, Qt::LeftButton, {}, r.center());
    }
    QByteArray keyAt(int slot) const { return fixedField(manager->groups()[1].stocks[slot].key); }

    MarketStore store;
    TUserStockManager::Groups groups{};
    std::unique_ptr<TUserStockManager> manager;
    QSpinBox* position = nullptr;
};

TEST_F(ManagerPosition, ThePositionFollowsTheSelectedSlot)
{
    clickSlot(1, 2);
    EXPECT_EQ(position->value(), 2);
    EXPECT_EQ(position->text(), "3");
    if (const QString dir = qEnvironmentVariable("VQ_RENDER_DIR"); !dir.isEmpty())
        manager->grab().save(dir + QStringLiteral("/group_manager_position.png"));
    clickSlot(1, kUserGroupSlots - 1);
    EXPECT_EQ(position->value(), kUserGroupSlots - 1);
    EXPECT_EQ(position->maximum(), 19);
}

TEST_F(ManagerPosition, ArrowsMoveTheSelectedStockWithinItsGroup)
{
    // Up moves C toward the start; the selection and the position go with it.
    clickSlot(1, 2);
    clickArrow(true);
    EXPECT_EQ(keyAt(1), "1600002");
    EXPECT_EQ(keyAt(2), "1600001");
    EXPECT_EQ(manager->selection(), std::make_pair(1, 1));
    EXPECT_EQ(position->value(), 1);
    // Down from the keyboard moves it back.
    position->setFocus();
    QTest::keyClick(position, Qt::Key_Down);
    EXPECT_EQ(keyAt(2), "1600002");
    EXPECT_EQ(position->value(), 2);

    // The first slot does not move up, the last does not move down.
    clickSlot(1, 0);
    clickArrow(true);
    EXPECT_EQ(keyAt(0), "1600000");
    EXPECT_EQ(manager->selection(), std::make_pair(1, 0));
    clickSlot(1, kUserGroupSlots - 1);
    clickArrow(false);
    EXPECT_EQ(keyAt(kUserGroupSlots - 1), "1600003");

    // A group node selected: the arrows do nothing.
    manager->selectGroup(1);
    const auto before = manager->groups();
    clickArrow(false);
    clickArrow(true);
    EXPECT_EQ(std::memcmp(&before, &manager->groups(), sizeof before), 0);
    EXPECT_EQ(manager->selection(), std::make_pair(1, -1));
}

}  // namespace
