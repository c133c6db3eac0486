// The settings dialog as a user meets it: the notices when the focus moves into a
// check box of the alert page (by a click or by Tab), and the data folder typed on the
// other page and confirmed with OK.

#include "userstocks/AlertTable.h"
#include "userstocks/ui/UserSetup.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "foundation/Register.h"

#include "userstocks_fixture.h"
#include "widget_application.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "user_input.h"

using namespace userstocks;

namespace {

using userinput::clickAt;

// The message boxes on show: "caption|text".
QStringList boxesShown()
{
    QStringList out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            out << box->windowTitle() + QLatin1Char('|') + box->text();
    return out;
}

void closeBoxes()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            box->close();
    QApplication::processEvents();
}

class SetupFocus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const std::vector<STOCK_NAME> entries = startWithShares(store, dir, {"1600000"});
        ASSERT_EQ(entries.size(), 1u);
        stock = entries[0];
        setup = std::make_unique<TUserSetup>(store, nullptr);
    }
    void TearDown() override
    {
        closeBoxes();
        setup->reject();
    }
    void clickRow(int row)
    {
        QTableWidget* list = setup->alertList();
        clickAt(list->viewport(), list->visualItemRect(list->item(row, 1)).center());
    }
    QCheckBox* box(int bit) { return setup->bitBox(bit); }

    QTemporaryDir dir;
    MarketStore store;
    STOCK_NAME stock{};
    std::unique_ptr<TUserSetup> setup;
};

const QString kEmptyRow = QString::fromUtf8("*** 注意 ***|请先在警示股表列，设定股票");
const QString kMissingPrice = QString::fromUtf8("信息|请检查，有项目数值未填写？");

TEST_F(SetupFocus, ACheckBoxOnAFreeRowSendsTheFocusBackToTheList)
{
    setup->openOn(TUserSetup::AlertPage, AlertTable());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(setup.get()));
    clickRow(3);
    ASSERT_EQ(QApplication::focusWidget(), setup->alertList());
    // By a click: one notice, the box stays clear, the focus goes back to the list.
    clickAt(box(2));
    QTest::qWait(10);
    EXPECT_EQ(boxesShown(), QStringList{kEmptyRow});
    EXPECT_FALSE(box(2)->isChecked());
    closeBoxes();
    QApplication::setActiveWindow(setup.get());
    EXPECT_EQ(QApplication::focusWidget(), setup->alertList());
    // By Tab from the list (the two price fields are disabled on a free row).
    QTest::keyClick(setup->alertList(), Qt::Key_Tab);
    QTest::qWait(10);
    EXPECT_EQ(boxesShown(), QStringList{kEmptyRow});
    closeBoxes();
    EXPECT_TRUE(AlertTable::isFree(setup->table().at(3)));
}

TEST_F(SetupFocus, AnotherBoxWhileATickedPriceIsEmptyAsksForTheValue)
{
    setup->openOn(TUserSetup::AlertPage, AlertTable());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(setup.get()));
    clickRow(0);
    setup->stockChosen(stock);
    clickAt(box(0));   // the upper price: its field opens, empty
    QTest::qWait(10);
    ASSERT_TRUE(box(0)->isChecked());
    ASSERT_TRUE(setup->priceField(true)->isEnabled());
    EXPECT_TRUE(boxesShown().isEmpty());
    // The other price box asks nothing; a signal box does.
    clickAt(box(1));
    QTest::qWait(10);
    EXPECT_TRUE(boxesShown().isEmpty());
    clickAt(box(1));   // unticked again
    clickAt(box(4));
    QTest::qWait(10);
    EXPECT_EQ(boxesShown(), QStringList{kMissingPrice});
    closeBoxes();
    // Coming back to the dialog does not ask again.
    QApplication::setActiveWindow(setup.get());
    QTest::qWait(10);
    EXPECT_TRUE(boxesShown().isEmpty());
    // With the price typed, nothing to ask.
    clickAt(setup->priceField(true));
    QTest::keyClicks(setup->priceField(true), QStringLiteral("12.5"));
    clickAt(box(5));
    QTest::qWait(10);
    EXPECT_TRUE(boxesShown().isEmpty());
    EXPECT_EQ(fixedField(setup->table().at(0).upper), "12.5");
}

TEST_F(SetupFocus, ATypedDataFolderIsCreatedStoredAndAnnounced)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    setup->setWorkDirSource([&] { return data.filePath(QStringLiteral("old")); });
    QSignalSpy changed(setup.get(), &TUserSetup::workDirChanged);
    auto typeFolder = [&](const QString& text) {
        setup->openOn(TUserSetup::OtherPage, AlertTable());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(setup.get()));
        QLineEdit* field = setup->workDirField();
        EXPECT_EQ(field->text(), QDir::toNativeSeparators(data.filePath(QStringLiteral("old"))));
        clickAt(field);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        clickAt(setup->findChild<QPushButton*>(QStringLiteral("OkButton")));
    };
    // A relative folder is refused: the dialog stays open on the page and says so.
    typeFolder(QStringLiteral("relative/folder"));
    EXPECT_TRUE(setup->isVisible());
    EXPECT_EQ(setup->pages()->currentIndex(), int(TUserSetup::OtherPage));
    ASSERT_EQ(boxesShown().size(), 1);
    EXPECT_TRUE(boxesShown().first().contains(QStringLiteral("relative/folder")));
    EXPECT_TRUE(changed.isEmpty());
    closeBoxes();
    setup->reject();
    // A new absolute folder: created, stored, announced; the dialog closes.
    const QString fresh = data.filePath(QStringLiteral("new/deeper"));
    typeFolder(fresh);
    EXPECT_FALSE(setup->isVisible());
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toString(), fresh);
    EXPECT_TRUE(QDir(fresh).exists());
    C_REGISTER reg(QString::fromLatin1(kAppKey), C_REGISTER::Root::LocalMachine, true);
    EXPECT_EQ(reg.readText(QStringLiteral("NewWorkDir")), fresh);
    // The folder in use again: nothing to announce.
    setup->setWorkDirSource([&] { return fresh; });
    setup->openOn(TUserSetup::OtherPage, AlertTable());
    clickAt(setup->findChild<QPushButton*>(QStringLiteral("OkButton")));
    EXPECT_EQ(changed.size(), 1);
}

}  // namespace
