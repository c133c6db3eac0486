// The alert table of the user block (read, compact, text form, price checks), the
// "QuoteItem" column map, and the settings dialog's alert page and colour copies.

#include "userstocks/AlertTable.h"
#include "userstocks/UserSettings.h"
#include "userstocks/ui/StockPicker.h"
#include "userstocks/ui/UserSetup.h"
#include "userstocks/ui/UserStockManager.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "foundation/Register.h"
#include "server/Accounts.h"

#include "userstocks_fixture.h"
#include "widget_application.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "user_input.h"

using namespace userstocks;

namespace {

// Rows 0, 3 and 8 are filled and compact() packs them into the first rows; text() writes each used
// row as "key,bits,upper,lower;", so a row with only a key reads "1600000,0,0,0" and the buy and
// sell bits together give 12.
TEST(AlertTable, RowsOneFourAndNineAreSentAsThreeEntriesInOrder)
{
    AlertTable t;
    t.setKey(0, "1600000");
    t.setKey(3, "Q000001");
    t.setBit(3, AlertBuy, true);
    t.setBit(3, AlertSell, true);
    t.setKey(8, "1601318");
    // setPrice with true fills the upper price, which parseAlertTable hands back as upper below.
    ASSERT_TRUE(t.setPrice(8, true, "12.345678"));
    t.setBit(8, AlertAbove, true);
    t.compact();
    EXPECT_EQ(t.usedCount(), 3);
    EXPECT_EQ(t.text(), "1600000,0,0,0;Q000001,12,0,0;1601318,1,12.345678,0;");
    // The server reads the same entries back.
    const QList<demo::AlertRecord> parsed = demo::parseAlertTable(t.text());
    // parseAlertTable reads the very text the table writes, so the count and each field must match
    // entry for entry.
    ASSERT_EQ(parsed.size(), 3);
    EXPECT_EQ(parsed[1].bits, 12);
    EXPECT_EQ(parsed[2].upper, "12.345678");
}

TEST(AlertTable, PricesAreDigitsPointAndMinusUpToNineCharacters)
{
    // Nine characters pass and ten fail; an empty text and a comma as decimal sign are refused
    // like any character outside digits, point and minus.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"12.345678", true}, {"-1.5", true}, {"123456789", true}, {"1234567890", false},
                 {"12a", false},      {"", false},    {"1,5", false}};
    for (const auto& c : cases)
        EXPECT_EQ(AlertTable::validPrice(c.text), c.ok) << c.text;
    AlertTable t;
    t.setKey(0, "1600000");
    ASSERT_TRUE(t.setPrice(0, false, "9.5"));
    // A refused price leaves the field as it was, so the lower price is still "9.5".
    EXPECT_FALSE(t.setPrice(0, false, "9.5x"));
    EXPECT_EQ(fixedField(t.at(0).lower), "9.5");
}

TEST(AlertTable, FieldsOfAServerBlockAreTerminatedAndShortBlocksAreIgnored)
{
    QByteArray block(kUserBlockSize, 'A');   // no terminator anywhere
    AlertTable t;
    t.readUserBlock(block);
    // Each key reads back as 15 characters and each upper price as 9, so the reader ends every
    // field within its own space even when the block holds no terminator.
    for (int r = 0; r < kAlertRecords; ++r) {
        EXPECT_EQ(std::strlen(t.at(r).key), 15u);
        EXPECT_EQ(std::strlen(t.at(r).upper), 9u);
    }
    AlertTable written;
    written.setKey(1, "1600000");
    written.setBit(1, AlertTop, true);
    QByteArray out;
    written.writeUserBlock(&out);
    // The written block is exactly kUserBlockSize bytes, and reading it back gives a table equal
    // to the one written.
    ASSERT_EQ(out.size(), kUserBlockSize);
    AlertTable back;
    ASSERT_TRUE(back.readUserBlock(out));
    EXPECT_TRUE(back == written);
    // A block one byte short, or ending inside a row, leaves the table as it was.
    for (const qsizetype size : {qsizetype(kUserBlockSize - 1), qsizetype(kAlertTableOffset + 60), qsizetype(0)}) {
        EXPECT_FALSE(back.readUserBlock(QByteArray(size, '\0'))) << size;
        EXPECT_TRUE(back == written) << size;
    }
}

TEST(QuoteItems, ColumnNumbersOnlyInZeroTo36)
{
    QuoteColumnMap map;
    // Each comma-separated number sets the data column of the next display column, counting from
    // 1; columns not named keep their own number, as column 4 does.
    ASSERT_TRUE(applyQuoteItems("3,1,2,", &map));
    EXPECT_EQ(map.dataColumn(1), 3);
    EXPECT_EQ(map.dataColumn(2), 1);
    EXPECT_EQ(map.dataColumn(3), 2);
    EXPECT_EQ(map.dataColumn(4), 4);   // the default
    QuoteColumnMap bad;
    // Entries outside 0..36 or not numeric leave their column at its default without failing the
    // call; the fourth entry still sets column 4 to 5.
    ASSERT_TRUE(applyQuoteItems("37,-1,x,5", &bad));
    EXPECT_EQ(bad.dataColumn(1), 1);
    EXPECT_EQ(bad.dataColumn(2), 2);
    EXPECT_EQ(bad.dataColumn(3), 3);
    EXPECT_EQ(bad.dataColumn(4), 5);
    QuoteColumnMap untouched;
    // A 512-byte text is refused as a whole, and the map stays equal to a fresh one.
    EXPECT_FALSE(applyQuoteItems(QByteArray(512, '1'), &untouched));
    EXPECT_EQ(untouched, QuoteColumnMap());
    // Written and read back.
    QuoteColumnMap round;
    // quoteItemsText writes the map in the form applyQuoteItems reads, so the round trip gives an
    // equal map.
    ASSERT_TRUE(applyQuoteItems(quoteItemsText(map), &round));
    EXPECT_EQ(round, map);
}

class SetupDialog : public ::testing::Test {
protected:
    // Each test starts from a fresh temporary folder, a store holding the shares 1600000 and
    // 1601318, and the default chart colours, so colour checks begin from the same values.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        entries = startWithShares(store, dir, {"1600000", "1601318"});
        ASSERT_EQ(entries.size(), 2u);
        ChartColours::setCurrent(ChartColours());
    }
    // Answers the next question box with `button`.
    void answerNext(QMessageBox::StandardButton button)
    {
        // The zero-delay timer fires inside the event loop of a box that the next call runs, so
        // the click answers it and lets that call return; without it the box would block the test.
        QTimer::singleShot(0, [button] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    box->button(button)->click();
        });
    }
    QTemporaryDir dir;
    MarketStore store;
    std::vector<STOCK_NAME> entries;
};

TEST_F(SetupDialog, AlertPagePlacesAsksBeforeReplacingAndSendsTheCompactedTable)
{
    TUserSetup setup(store, nullptr);
    std::optional<AlertTable> sent;
    QObject::connect(&setup, &TUserSetup::alertTableConfirmed, [&](const AlertTable& t) { sent = t; });
    setup.openOn(TUserSetup::AlertPage, AlertTable());
    setup.selectRow(2);
    setup.stockChosen(entries[0]);
    // Choosing a stock writes it into column 1 of the selected row.
    EXPECT_FALSE(setup.alertList()->item(2, 1)->text().isEmpty());
    setup.setBitBox(2, true);
    setup.setBitBox(3, true);
    // Another row with the same stock: the question, No keeps the row free.
    setup.selectRow(5);
    answerNext(QMessageBox::No);
    setup.stockChosen(entries[0]);
    // The wait keeps the event loop turning, so the timer's No is delivered and the question is
    // gone before row 5 is checked.
    QTest::qWait(50);
    EXPECT_TRUE(AlertTable::isFree(setup.table().at(5)));
    // A bad price is refused and its last character removed.
    setup.selectRow(2);
    setup.setBitBox(0, true);
    setup.priceField(true)->setText(QStringLiteral("12x"));
    // priceTyped checks the text against validPrice; "12x" fails and loses its last character,
    // leaving "12".
    setup.priceTyped(true, QStringLiteral("12x"));
    EXPECT_EQ(setup.priceField(true)->text(), QStringLiteral("12"));
    setup.priceTyped(true, QStringLiteral("12.5"));
    QTest::qWait(20);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            box->close();
    // accept() emits the compacted table, so row 2 becomes the only entry.
    setup.accept();
    ASSERT_TRUE(sent);
    // The bits 13 come from boxes 0, 2 and 3; the first test shows buy and sell as 12, which
    // leaves 1 for the upper price box, and the empty lower price is written as 0.
    EXPECT_EQ(sent->text(), "1600000,13,12.5,0;");
}

TEST_F(SetupDialog, ApplyThenCancelLeavesTheColoursAsTheyWere)
{
    TUserSetup setup(store, nullptr);
    const ChartColours before = ChartColours::current();
    setup.openOn(TUserSetup::ColourPage, AlertTable());
    setup.setWorkColour(0, QColor(0, 0, 0));
    // applyColours changes the current colours at once, and reject() puts back the colours from
    // before the page was opened.
    setup.applyColours();
    EXPECT_EQ(ChartColours::current().back, QColor(0, 0, 0));
    setup.reject();
    EXPECT_EQ(ChartColours::current().back, before.back);
    // Default then Cancel keeps the defaults.
    ChartColours odd;
    odd.up = QColor(1, 2, 3);
    ChartColours::setCurrent(odd);
    setup.openOn(TUserSetup::ColourPage, AlertTable());
    // defaults() is not undone by reject(): the up colour ends as the default one, not odd's.
    setup.defaults();
    setup.reject();
    EXPECT_EQ(ChartColours::current().up, ChartColours().up);
}

}  // namespace

// The keys that open the stock picker, typed as a user types them: the dialog shown,
// a control focused by a click, the key sent to whatever widget has the focus.
namespace {

using userinput::clickAt;

void typeKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    // An ASSERT inside a helper returns only from the helper, so a missing focus fails the test
    // while the test body goes on.
    ASSERT_TRUE(userinput::typeKey(key, mods, text)) << "no widget has the focus";
}

}  // namespace

TEST_F(SetupDialog, KeysTypedOnTheAlertPageOpenThePickerExceptInThePriceFields)
{
    TDlgUserSelectStock picker;
    // The picker is handed to the dialog, which shows it when a key reaches the list or a check
    // box, while the price field keeps its keys.
    TUserSetup setup(store, &picker);
    setup.openOn(TUserSetup::AlertPage, AlertTable());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&setup));
    QTableWidget* list = setup.alertList();
    // A click on the cell, not setFocus, gives the list the focus as a user would, and makes row 3
    // the current row for the stockChosen call below.
    clickAt(list->viewport(), list->visualItemRect(list->item(3, 1)).center());
    ASSERT_EQ(QApplication::focusWidget(), list);
    typeKey(Qt::Key_6, Qt::NoModifier, QStringLiteral("6"));
    ASSERT_TRUE(picker.isVisible());
    EXPECT_EQ(picker.editField()->text(), QStringLiteral("6"));
    picker.hide();
    // With a stock on the row and its upper-price box ticked, a typed price stays in
    // its field.
    setup.stockChosen(entries[0]);
    // Ticking box 0 enables the upper price field, which the click then focuses.
    setup.setBitBox(0, true);
    QLineEdit* upper = setup.priceField(true);
    clickAt(upper);
    ASSERT_EQ(QApplication::focusWidget(), upper);
    typeKey(Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(upper->text(), QStringLiteral("1"));
    // Space on a check box of the page opens the picker searching at once, and does
    // not tick the box.
    auto* buy = setup.findChild<QCheckBox*>(QStringLiteral("AlertBit2"));
    ASSERT_NE(buy, nullptr);
    const bool before = buy->isChecked();
    // The click on row 3 takes the focus back from the price field to the list.
    clickAt(list->viewport(), list->visualItemRect(list->item(3, 1)).center());
    // Showing the picker may have taken activation from the dialog, and focusWidget() reports only
    // the active window's focus, so the dialog is made active before the box is focused.
    QApplication::setActiveWindow(&setup);
    // Focus by Tab reason puts it in the box without the click that would toggle it.
    buy->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), buy);
    typeKey(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(picker.isVisible());
    EXPECT_EQ(buy->isChecked(), before);
    picker.hide();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
            b->close();
    setup.reject();
}

TEST_F(SetupDialog, KeysTypedInTheGroupManagerOpenThePickerWhereverTheFocusIs)
{
    TDlgUserSelectStock picker;
    TUserStockManager manager(store, &picker);
    TUserStockManager::Groups groups{};
    manager.openWith(groups, [](int, const USER_GROUP&) {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager));
    QTreeWidget* tree = manager.tree();
    // The first child of the top node is the first group's node, which every key is typed with as
    // the current item.
    QTreeWidgetItem* first = tree->topLevelItem(0)->child(0);
    ASSERT_NE(first, nullptr);
    clickAt(tree->viewport(), tree->visualItemRect(first).center());
    ASSERT_EQ(QApplication::focusWidget(), tree);
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
        QString expected;   // the picker's text after the key
    };
    // Space opens the picker with an empty search text, while the other keys start the search with
    // their own character; keypad keys count like the main ones.
    const Case cases[] = {
        {"a digit", Qt::Key_6, Qt::NoModifier, QStringLiteral("6"), QStringLiteral("6")},
        {"a letter", Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"), QStringLiteral("z")},
        {"a pad digit", Qt::Key_3, Qt::KeypadModifier, QStringLiteral("3"), QStringLiteral("3")},
        {"the pad's star", Qt::Key_Asterisk, Qt::KeypadModifier, QStringLiteral("*"), QStringLiteral("*")},
        {"space", Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picker.hide();
        // Each case hides the picker and clicks the node again, so every key starts from the same
        // focus and an open picker.
        clickAt(tree->viewport(), tree->visualItemRect(first).center());
        typeKey(c.key, c.mods, c.text);
        EXPECT_TRUE(picker.isVisible());
        EXPECT_EQ(picker.editField()->text(), c.expected);
        // The key must reach the picker rather than the tree's own keyboard search, which would
        // move the current item.
        EXPECT_EQ(tree->currentItem(), first);   // the tree's type-ahead did not move
    }
    // With the up/down control focused by a click, a key still reaches the picker.
    picker.hide();
    QWidget* up = manager.positionControl();
    ASSERT_NE(up, nullptr);
    clickAt(up);
    // A click on a spin box can leave the focus on its inner line edit, so focus on the control or
    // any child of it is accepted.
    ASSERT_TRUE(up->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == up);
    typeKey(Qt::Key_8, Qt::NoModifier, QStringLiteral("8"));
    EXPECT_TRUE(picker.isVisible());
    EXPECT_EQ(picker.editField()->text(), QStringLiteral("8"));
    picker.hide();
    manager.reject();
}
