// The alert table of the user block (read, compact, text form, price checks), the
// "QuoteItem" column map, and the settings dialog's alert page and colour copies.

#include "userstocks/AlertTable.h"
#include "userstocks/UserSettings.h"
#include "userstocks/ui/UserSetup.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "foundation/Register.h"
#include "server/Accounts.h"

#include "widget_application.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <cstring>

#include <gtest/gtest.h>

using namespace userstocks;

namespace {

TEST(AlertTable, RowsOneFourAndNineAreSentAsThreeEntriesInOrder)
{
    AlertTable t;
    t.setKey(0, "1600000");
    t.setKey(3, "Q000001");
    t.setBit(3, AlertBuy, true);
    t.setBit(3, AlertSell, true);
    t.setKey(8, "1601318");
    ASSERT_TRUE(t.setPrice(8, true, "12.345678"));
    t.setBit(8, AlertAbove, true);
    t.compact();
    EXPECT_EQ(t.usedCount(), 3);
    EXPECT_EQ(t.text(), "1600000,0,0,0;Q000001,12,0,0;1601318,1,12.345678,0;");
    // The server reads the same entries back.
    const QList<demo::AlertRecord> parsed = demo::parseAlertTable(t.text());
    ASSERT_EQ(parsed.size(), 3);
    EXPECT_EQ(parsed[1].bits, 12);
    EXPECT_EQ(parsed[2].upper, "12.345678");
}

TEST(AlertTable, PricesAreDigitsPointAndMinusUpToNineCharacters)
{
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
    EXPECT_FALSE(t.setPrice(0, false, "9.5x"));
    EXPECT_EQ(fixedField(t.at(0).lower), "9.5");
}

TEST(AlertTable, FieldsOfAServerBlockAreTerminatedAndShortBlocksLeaveRowsFree)
{
    QByteArray block(kUserBlockSize, 'A');   // no terminator anywhere
    AlertTable t;
    t.readUserBlock(block);
    for (int r = 0; r < kAlertRecords; ++r) {
        EXPECT_EQ(std::strlen(t.at(r).key), 15u);
        EXPECT_EQ(std::strlen(t.at(r).upper), 9u);
    }
    AlertTable written;
    written.setKey(1, "1600000");
    written.setBit(1, AlertTop, true);
    QByteArray out;
    written.writeUserBlock(&out);
    ASSERT_EQ(out.size(), kUserBlockSize);
    AlertTable back;
    back.readUserBlock(out.left(kAlertTableOffset + 60));   // ends inside row 1
    EXPECT_EQ(back.usedCount(), 0);
    back.readUserBlock(out);
    EXPECT_TRUE(back == written);
}

TEST(QuoteItems, ColumnNumbersOnlyInZeroTo36)
{
    QuoteColumnMap map;
    ASSERT_TRUE(applyQuoteItems("3,1,2,", &map));
    EXPECT_EQ(map.dataColumn(1), 3);
    EXPECT_EQ(map.dataColumn(2), 1);
    EXPECT_EQ(map.dataColumn(3), 2);
    EXPECT_EQ(map.dataColumn(4), 4);   // the default
    QuoteColumnMap bad;
    ASSERT_TRUE(applyQuoteItems("37,-1,x,5", &bad));
    EXPECT_EQ(bad.dataColumn(1), 1);
    EXPECT_EQ(bad.dataColumn(2), 2);
    EXPECT_EQ(bad.dataColumn(3), 3);
    EXPECT_EQ(bad.dataColumn(4), 5);
    QuoteColumnMap untouched;
    EXPECT_FALSE(applyQuoteItems(QByteArray(512, '1'), &untouched));
    EXPECT_EQ(untouched, QuoteColumnMap());
    // Written and read back.
    QuoteColumnMap round;
    ASSERT_TRUE(applyQuoteItems(quoteItemsText(map), &round));
    EXPECT_EQ(round, map);
}

class SetupDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureWidgetApplication("userstocks_test");
        ASSERT_TRUE(dir.isValid());
        C_REGISTER::setStoreDir(dir.path());
        CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
        store.setChinaMode(true);
        QByteArray records;
        for (const char* key : {"1600000", "1601318"}) {
            STOCK_NAME s{};
            market::copyField(s.key, QByteArray(key));
            market::copyField(s.code, QByteArray(key + 1));
            market::copyField(s.name, QByteArray("AB"));
            s.kind = 1;
            s.subKind = 1;
            records.append(reinterpret_cast<const char*>(&s), sizeof s);
            entries.push_back(s);
        }
        ASSERT_TRUE(store.loadDirectoryRaw(records));
        ChartColours::setCurrent(ChartColours());
    }
    // Answers the next question box with `button`.
    void answerNext(QMessageBox::StandardButton button)
    {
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
    EXPECT_FALSE(setup.alertList()->item(2, 1)->text().isEmpty());
    setup.setBitBox(2, true);
    setup.setBitBox(3, true);
    // Another row with the same stock: the question, No keeps the row free.
    setup.selectRow(5);
    answerNext(QMessageBox::No);
    setup.stockChosen(entries[0]);
    QTest::qWait(50);
    EXPECT_TRUE(AlertTable::isFree(setup.table().at(5)));
    // A bad price is refused and its last character removed.
    setup.selectRow(2);
    setup.setBitBox(0, true);
    setup.priceField(true)->setText(QStringLiteral("12x"));
    setup.priceTyped(true, QStringLiteral("12x"));
    EXPECT_EQ(setup.priceField(true)->text(), QStringLiteral("12"));
    setup.priceTyped(true, QStringLiteral("12.5"));
    QTest::qWait(20);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            box->close();
    setup.accept();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->text(), "1600000,13,12.5,0;");
}

TEST_F(SetupDialog, ApplyThenCancelLeavesTheColoursAsTheyWere)
{
    TUserSetup setup(store, nullptr);
    const ChartColours before = ChartColours::current();
    setup.openOn(TUserSetup::ColourPage, AlertTable());
    setup.setWorkColour(0, QColor(0, 0, 0));
    setup.applyColours();
    EXPECT_EQ(ChartColours::current().back, QColor(0, 0, 0));
    setup.reject();
    EXPECT_EQ(ChartColours::current().back, before.back);
    // Default then Cancel keeps the defaults.
    ChartColours odd;
    odd.up = QColor(1, 2, 3);
    ChartColours::setCurrent(odd);
    setup.openOn(TUserSetup::ColourPage, AlertTable());
    setup.defaults();
    setup.reject();
    EXPECT_EQ(ChartColours::current().up, ChartColours().up);
}

}  // namespace
