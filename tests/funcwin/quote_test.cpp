// The quote table: row layout, the two server quote texts, flashing, visible rows
// and scrolling, change texts, the item model (checked by QAbstractItemModelTester,
// its batches and roles), cell colours sampled from the rendered grid, the window
// list file, a round trip through the demo server's quote builders, and the grid
// widget's input.

#include "funcwin/QuoteModel.h"
#include "funcwin/QuoteTable.h"
#include "funcwin/ui/QuoteGrid.h"

#include "foundation/CodePage.h"
#include "market/MarketStore.h"
#include "server/Market.h"
#include "server/Payloads.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScrollBar>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Creates one QApplication for the whole test binary on the first call; every later call returns
// at once. The argc, argv and application object are statics because QApplication keeps its
// argument references for its whole life, and the application is never deleted.
void ensureApplication()
{
    if (QApplication::instance())
        return;
    // Only an empty variable is filled in, so a platform chosen by the caller wins; the offscreen
    // platform lets widgets be shown, exposed and grabbed into images without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "funcwin_quote";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    Q_UNUSED(app);
}

// Builds one directory entry for the tests. The entry is value-initialised, so copying at most
// size minus one bytes always leaves a terminating zero, even when key, code or name is too long
// for its field.
STOCK_NAME stock(int kind, const char* code, const char* key, const char* name = "NAME", int decimals = 2)
{
    STOCK_NAME s{};
    std::strncpy(s.key, key, sizeof s.key - 1);
    std::strncpy(s.code, code, sizeof s.code - 1);
    std::strncpy(s.name, name, sizeof s.name - 1);
    s.kind = int16_t(kind);
    s.decimals = uint8_t(decimals);
    // Every hand-made row gets the same price scale; entries built from the demo market leave it
    // at zero.
    s.priceScale = 100;
    return s;
}

// Rows "K0".."K<n-1>" with codes "C0".., all of market kind 1.
std::vector<STOCK_NAME> stocks(int n)
{
    std::vector<STOCK_NAME> v;
    for (int i = 0; i < n; ++i)
        v.push_back(stock(1, ("C" + std::to_string(i)).c_str(), ("K" + std::to_string(i)).c_str()));
    return v;
}

// Grid size that shows exactly `rows` rows below the header.
QSize sizeFor(const QuoteGrid& g, int rows, int width = 900)
{
    // The header row takes one pitch like a data row, and the horizontal scroll bar takes its own
    // height at the bottom. With a pitch of 17 and 6 rows this is 7 * 17 = 119 pixels plus the
    // bar.
    return QSize(width, (rows + 1) * g.rowPitch() + g.horizontalBar()->sizeHint().height());
}

// Fixture for the quote table tests: each test gets a fresh MarketStore, and SetUp makes sure the
// application exists before any model, grid or signal spy is created.
class QuoteTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    // A table with n rows ("C0".."C<n-1>", kind 1) that shows `visible` rows.
    std::unique_ptr<C_QUOTE> table(int n, int visible = 10, bool china = true, QuoteDisplayOptions* options = nullptr)
    {
        // With a null options pointer the table keeps a display switch of its own; a pointer
        // shares one switch among every table built with it, as the change-text and column-map
        // tests check.
        auto t = std::make_unique<C_QUOTE>(store, china, options);
        const auto list = stocks(n);
        t->setList(list.data(), n);
        // Only rows inside this visible count take part in server data, so a test that needs a row
        // filled must keep it on screen.
        t->setRowsThatFit(visible);
        return t;
    }
    // The two server texts: lettered update records ("E1,AC0,N...") and whole comma-separated rows
    // ("K0,2,...").
    void update(C_QUOTE& t, const QByteArray& text) { t.applyUpdates(text); }
    void full(C_QUOTE& t, const QByteArray& text) { t.applyFullRows(text); }

    MarketStore store;
};

// Reads the number stored for a data column; the row is dereferenced without a check, so `row`
// must be inside the list.
double value(const C_QUOTE& t, int row, int column) { return t.row(row)->value(column); }

// Rows are kept in the window list file as raw bytes, so their field offsets are checked directly:
// column c's double starts at 88 + 8 * (c - 1), the decimals are an int32 at 376, and each
// column's flash counter is an int32 at 380 + 4 * c.
TEST_F(QuoteTest, RowAccessorsMatchTheFileLayout)
{
    // Zero-initialised, so every column that is not set reads back as zero.
    QuoteRow r{};
    r.setValue(1, 1.5);
    r.setValue(35, -2.25);
    r.decimals = 3;
    r.flash[36] = 7;
    const char* bytes = reinterpret_cast<const char*>(&r);
    double d = 0;
    std::memcpy(&d, bytes + 88, 8);
    EXPECT_EQ(d, 1.5);
    // Column 35 is the 35th number slot: 88 + 8 * 34 = 360.
    std::memcpy(&d, bytes + 88 + 8 * 34, 8);
    EXPECT_EQ(d, -2.25);
    int32_t i = 0;
    std::memcpy(&i, bytes + 376, 4);
    EXPECT_EQ(i, 3);
    // Flash counters exist for every column, text columns included: column 36's counter sits at
    // 380 + 4 * 36 = 524.
    std::memcpy(&i, bytes + 380 + 4 * 36, 4);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(r.value(0), 0.0);   // the text columns hold no number
    EXPECT_EQ(r.value(36), 0.0);
}

// Widths count encoded bytes, not characters: "股票名称 " is four two-byte characters plus a space, 9
// bytes in GB, while the Big5 title "股票名稱" has no space and is 8.
TEST_F(QuoteTest, TitlesAndWidthsOfBothCodePages)
{
    struct Case { int column; bool china; const char* title; int width; };
    const Case cases[] = {
        {0, true, "股票名称 ", 9}, {0, false, "股票名稱", 8}, {4, true, "  成交量 ", 9}, {4, false, " 成交量 ", 8},
        {1, true, "  现价  ", 8}, {12, false, "買一量", 6}, {36, false, "代  號", 6}, {31, true, "  均价", 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quoteColumnTitle(c.column, c.china), QString::fromUtf8(c.title)) << c.column;
        EXPECT_EQ(quoteColumnWidth(c.column, c.china), c.width) << c.column;
    }
    // The title's byte length is the field width of the numbers.
    auto t = table(1);
    // The record stops after the price: key, decimals, open, high, low, price 12.5.
    full(*t, "K0,2,0,0,0,12.5");
    // The price title "  现价  " is 8 bytes, so 12.50 is right-aligned in 8 bytes; the volume title
    // "  成交量 " is 9 bytes, so a zero volume is padded to 9.
    EXPECT_EQ(t->cellText(1, 0), QByteArray("   12.50"));
    EXPECT_EQ(t->cellText(4, 0), QByteArray("        0"));   // 9-byte GB title
}

// Entries map display columns 1 onward; display column 0 always stays 0.
TEST_F(QuoteTest, ColumnMapKeepsEntriesInRange)
{
    // Traced: display 1 takes 36, display 2 gets 99 and display 3 gets -1, both out of range so
    // they keep their own column, display 4 takes 5, and display 5 has no entry and keeps 5.
    const int entries[] = {36, 99, -1, 5};
    QuoteColumnMap map;
    map.setEntries(entries);
    EXPECT_EQ(map.dataColumn(0), 0);
    EXPECT_EQ(map.dataColumn(1), 36);
    EXPECT_EQ(map.dataColumn(2), 2);   // out of range: identity kept
    EXPECT_EQ(map.dataColumn(3), 3);
    EXPECT_EQ(map.dataColumn(4), 5);
    EXPECT_EQ(map.dataColumn(5), 5);
    // A new map reaches every table of the options at once, and their models' views.
    QuoteDisplayOptions options;
    auto t = table(1, 10, true, &options);
    auto other = table(1, 10, true, &options);
    QuoteModel model(*t);
    // The spy shows that the new map reaches the model's views as exactly one header change.
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    options.setColumns(map);
    // Data column 36 is the code column, so with the map display column 1 now shows the row's code
    // and the code title.
    EXPECT_EQ(t->cellText(1, 0), QByteArray("C0"));   // display column 1 shows the code
    EXPECT_EQ(other->cellText(1, 0), QByteArray("C0"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("代  号"));
    EXPECT_EQ(headers.count(), 1);
}

// ---- lettered updates ------------------------------------------------------------------

TEST_F(QuoteTest, UpdateExampleSetsEveryField)
{
    auto t = table(3);
    // The table still holds C0..C2, so code 2330 matches no row and the price stays zero.
    update(*t, "E1,A2330,B2,N5650;");   // not in the list: nothing happens
    EXPECT_EQ(value(*t, 0, quotecol::Price), 0);

    const STOCK_NAME s = stock(1, "2330", "TW2330");
    // Updates match a row by market kind and code: the record's A field names 2330, while the
    // row's key is TW2330.
    t->setList(&s, 1);
    // Traced with two decimals: N5650 is the price 56.50. R, H and the bid levels are each
    // subtracted from N: R50 gives 5600 (56.00), H-20 gives 5670 (56.70), a5'10 gives bid levels
    // 5645 and 5640. The change is then 56.50 - 56.00 = 0.50.
    update(*t, "E1,A2330,B2,N5650,R50,H-20,a5'10");
    const QuoteRow& r = *t->row(0);
    EXPECT_EQ(r.decimals, 2);
    EXPECT_DOUBLE_EQ(r.value(quotecol::Price), 56.50);
    EXPECT_DOUBLE_EQ(r.value(quotecol::PreviousClose), 56.00);
    EXPECT_DOUBLE_EQ(r.value(quotecol::High), 56.70);
    EXPECT_DOUBLE_EQ(r.value(quotecol::Bid1), 56.45);
    EXPECT_DOUBLE_EQ(r.value(13), 56.40);
    EXPECT_DOUBLE_EQ(r.value(quotecol::Change), 0.50);
    EXPECT_EQ(r.flash[quotecol::Price], kQuoteFlashStart);
    EXPECT_EQ(r.flash[quotecol::Change], kQuoteFlashStart);
    EXPECT_EQ(r.flash[quotecol::PreviousClose], 0);   // the reference never flashes
}

TEST_F(QuoteTest, UpdateRecordCases)
{
    struct Case {
        const char* name;
        const char* text;
        int column;
        double expected;
    };
    // Row C0 starts at price 10.00, previous close 9.00, high 11.00, bid 1 9.90.
    const char* start = "E1,AC0,B2,N1000,R100,H-100,a10;";
    // Each case's name states the rule it checks; every case runs on a fresh two-row table after
    // the same start record, so no case sees another's values.
    const Case cases[] = {
        {"B without N leaves relative fields", "E1,AC0,B2,R100,H50", quotecol::PreviousClose, 9.00},
        {"B without N leaves high", "E1,AC0,B2,H50", quotecol::High, 11.00},
        {"scale carries over to the next record", "E1,AC1,B1;E1,AC0,N123", quotecol::Price, 12.3},
        {"kind carries over", "E1,AC1,B2;AC0,N777", quotecol::Price, 7.77},
        {"unknown tag skipped", "E1,AC0,B2,Zjunk,N1100", quotecol::Price, 11.00},
        {"A before any E matches nothing", "AC0,B2,N2000", quotecol::Price, 10.00},
        {"wrong market kind", "E2,AC0,B2,N2000", quotecol::Price, 10.00},
        {"fields before A ignored", "N2000,E1,AC0", quotecol::Price, 10.00},
        {"zero relative value keeps the old one", "E1,AC0,B2,N1000,H1000", quotecol::High, 11.00},
        {"bid levels need a first level", "E1,AC0,B2,N1000,a1000'5", 13, 0.0},
        {"bid levels past five ignored", "E1,AC0,B2,N1000,a1'2'3'4'5'6'7", 19, 9.95},
        {"bid volumes", "E1,AC0,b7'8.5", quotecol::BidVolume[1], 8.5},
        {"ask prices", "E1,AC0,B2,N1000,c-1'-2", quotecol::AskPrice[1], 10.02},
        {"volumes and amount", "E1,AC0,V12345,W7,M99.5,I3", quotecol::Amount, 99.5},
        {"garbage numbers read as zero", "E1,AC0,B2,Nxyz", quotecol::Price, 0.0},
        {"relative value with price 0 and x 0", "E1,AC0,B2,N0,R0", quotecol::PreviousClose, 9.00},
        {"huge decimals clamp", "E1,AC0,B999999,N1", quotecol::Price, 1e-9},
    };
    for (const Case& c : cases) {
        auto t = table(2);
        update(*t, start);
        update(*t, c.text);
        EXPECT_DOUBLE_EQ(value(*t, 0, c.column), c.expected) << c.name;
    }
}

// A record of 1023 bytes is still applied. One of 1024 bytes or more is skipped whole, and the
// record after its ';' is still read.
TEST_F(QuoteTest, LongUpdateRecordsAreSkipped)
{
    auto t = table(1);
    for (int length : {1023, 1024, 5000}) {
        QByteArray rec = "E1,AC0,B2,N1234,Q";
        // The padding sits in the unknown Q tag, which a short record simply skips.
        rec += QByteArray(length - rec.size(), 'x');
        ASSERT_EQ(rec.size(), length);
        // Setting the list again before each length leaves the price at zero, so an earlier
        // length's 12.34 cannot satisfy a later check.
        t->setList(stocks(1).data(), 1);
        update(*t, rec + ";E1,AC0,V5");
        EXPECT_EQ(value(*t, 0, quotecol::Price), length < 1024 ? 12.34 : 0.0) << length;
        EXPECT_EQ(value(*t, 0, quotecol::TotalVolume), 5.0) << "the next record still applies";
    }
}

// ---- full rows -------------------------------------------------------------------------

// A whole record: key, decimals, open, high, low, price, volume, previous close,
// current volume, amount, limits, open interest, 10 bid fields, 10 ask fields.
QByteArray fullRecord(const char* key, const char* price = "10.50", const char* previous = "10.00")
{
    // With the defaults the fields read: open 10.10, high 10.80, low 9.90, price 10.50, volume
    // 5000, previous close 10.00, current volume 20, amount 52000, limits 11.00 and 9.00, and open
    // interest 0.
    QByteArray r = QByteArray(key) + ",2,10.10,10.80,9.90," + price + ",5000," + previous + ",20,52000,11.00,9.00,0";
    // Bid level l is priced 10.49 - 0.01 * l with volume 100 + l; ask level l (next loop) is 10.51
    // + 0.01 * l with volume 200 + l.
    for (int l = 0; l < 5; ++l)
        r += "," + QByteArray::number(10.49 - l * 0.01, 'f', 2) + "," + QByteArray::number(100 + l);
    for (int l = 0; l < 5; ++l)
        r += "," + QByteArray::number(10.51 + l * 0.01, 'f', 2) + "," + QByteArray::number(200 + l);
    // The closing ';' lets several records be joined into one text.
    return r + ";";
}

TEST_F(QuoteTest, FullRowFillsEveryColumnAndTheChange)
{
    auto t = table(3);
    // The NOPE record matches no row and is dropped without disturbing the K1 record before it.
    full(*t, fullRecord("K1") + fullRecord("NOPE"));
    const QuoteRow& r = *t->row(1);
    EXPECT_DOUBLE_EQ(r.value(quotecol::Open), 10.10);
    EXPECT_DOUBLE_EQ(r.value(quotecol::High), 10.80);
    EXPECT_DOUBLE_EQ(r.value(quotecol::Low), 9.90);
    EXPECT_DOUBLE_EQ(r.value(quotecol::Price), 10.50);
    EXPECT_DOUBLE_EQ(r.value(quotecol::TotalVolume), 5000);
    EXPECT_DOUBLE_EQ(r.value(quotecol::CurrentVolume), 20);
    EXPECT_DOUBLE_EQ(r.value(quotecol::Amount), 52000);
    EXPECT_DOUBLE_EQ(r.value(quotecol::LimitUp), 11.00);
    EXPECT_DOUBLE_EQ(r.value(quotecol::LimitDown), 9.00);
    for (int l = 0; l < 5; ++l) {
        EXPECT_DOUBLE_EQ(r.value(quotecol::BidPrice[l]), 10.49 - l * 0.01) << l;
        EXPECT_DOUBLE_EQ(r.value(quotecol::BidVolume[l]), 100 + l) << l;
        EXPECT_DOUBLE_EQ(r.value(quotecol::AskPrice[l]), 10.51 + l * 0.01) << l;
        EXPECT_DOUBLE_EQ(r.value(quotecol::AskVolume[l]), 200 + l) << l;
    }
    // The change is derived, not sent: 10.50 - 10.00 = 0.50.
    EXPECT_DOUBLE_EQ(r.value(quotecol::Change), 0.50);
    EXPECT_EQ(r.flash[quotecol::Price], kQuoteFlashStart);
    EXPECT_EQ(r.flash[quotecol::PreviousClose], 0);
    // Only the price-like columns start a flash: the previous close and the current volume stay at
    // zero.
    EXPECT_EQ(r.flash[quotecol::CurrentVolume], 0);
    EXPECT_EQ(value(*t, 0, quotecol::Price), 0);
}

TEST_F(QuoteTest, TruncatedFullRowsKeepWhatWasRead)
{
    auto t = table(1);
    full(*t, fullRecord("K0"));
    // Key and decimals only: the decimals change, nothing else.
    full(*t, "K0,3;");
    EXPECT_EQ(t->row(0)->decimals, 3);
    EXPECT_DOUBLE_EQ(value(*t, 0, quotecol::Price), 10.50);
    EXPECT_EQ(t->cellText(1, 0), QByteArray("  10.500"));
    // Cut after the price: price applied, change not recomputed.
    full(*t, "K0,2,1,2,3,12.00");
    EXPECT_DOUBLE_EQ(value(*t, 0, quotecol::Price), 12.00);
    EXPECT_DOUBLE_EQ(value(*t, 0, quotecol::Change), 0.50);
    // "int" fields drop the digits after the point; a key that is too long never matches.
    full(*t, "K0,2,1,2,3,12.00,77.9;" + QByteArray(40, 'K') + ",2");
    EXPECT_DOUBLE_EQ(value(*t, 0, quotecol::TotalVolume), 77);
}

TEST_F(QuoteTest, OnlyVisibleRowsAreMatched)
{
    // With 10 of 50 rows in view, K20 lies below the window and its full row is dropped.
    auto t = table(50, 10);
    full(*t, fullRecord("K20"));
    EXPECT_EQ(value(*t, 20, quotecol::Price), 0);
    // Moving the top to 15 shows rows 15..24, so the same text for K20 and an update for C21
    // (9.99) now land.
    ASSERT_TRUE(t->topChanged(15));
    full(*t, fullRecord("K20"));
    update(*t, "E1,AC21,B2,N999");
    EXPECT_DOUBLE_EQ(value(*t, 20, quotecol::Price), 10.50);
    EXPECT_DOUBLE_EQ(value(*t, 21, quotecol::Price), 9.99);
}

// ---- layout, scrolling, refresh ------------------------------------------------------

TEST_F(QuoteTest, VisibleCountIsCappedAndGrowthIsFlagged)
{
    // Growth is flagged only when the visible count rises; asking for 40 rows gives 31, the cap,
    // and shrinking to 5 sets no flag.
    auto t = table(100, 10);
    EXPECT_EQ(t->visibleCount(), 10);
    t->clearGrewFlag();
    t->setRowsThatFit(40);
    EXPECT_EQ(t->visibleCount(), 31);
    EXPECT_TRUE(t->visibleRowsGrew());
    t->clearGrewFlag();
    t->setRowsThatFit(5);
    EXPECT_EQ(t->visibleCount(), 5);
    EXPECT_FALSE(t->visibleRowsGrew());
    // A partly shown row counts; the header row does not.
    EXPECT_EQ(C_QUOTE::rowsThatFit(6 * 17, 17), 5);
    EXPECT_EQ(C_QUOTE::rowsThatFit(6 * 17 + 2, 17), 6);
    EXPECT_EQ(C_QUOTE::rowsThatFit(17, 17), 0);
}

TEST_F(QuoteTest, ScrollingChangesTheCodeList)
{
    auto t = table(40, 3);
    // The code list is each visible key followed by ';'.
    EXPECT_EQ(t->visibleCodeList(), QByteArray("K0;K1;K2;"));
    // topChanged reports only a real move: setting the top it already has returns false.
    EXPECT_FALSE(t->topChanged(0));
    EXPECT_TRUE(t->topChanged(1));
    EXPECT_EQ(t->visibleCodeList(), QByteArray("K1;K2;K3;"));
    EXPECT_FALSE(t->topChanged(1));
    // A top of 39 shows only the last of the 40 rows.
    EXPECT_TRUE(t->topChanged(39));
    EXPECT_EQ(t->visibleCodeList(), QByteArray("K39;"));
    // 500 is clamped to 39, the top already set, so nothing moves.
    EXPECT_FALSE(t->topChanged(500));   // clamped to the last row
}

TEST_F(QuoteTest, CodeListKeepsWholeKeysOfThirtyOneLongKeys)
{
    std::vector<STOCK_NAME> list;
    // Each key is "KEY" plus 12 digits, 15 bytes; 31 of them with their separators make 31 * 16 =
    // 496 bytes, and the list keeps all of them rather than stopping at 255.
    for (int i = 0; i < 31; ++i)
        list.push_back(stock(1, "X", ("KEY" + QByteArray::number(100000000000LL + i)).constData()));
    C_QUOTE t(store, true);
    t.setList(list.data(), 31);
    t.setRowsThatFit(31);
    const QList<QByteArray> keys = t.visibleCodeList().split(';');
    ASSERT_EQ(keys.size(), 32);   // 31 keys and the empty piece after the last ';'
    EXPECT_EQ(keys[30], QByteArray("KEY100000000030"));
    EXPECT_GT(t.visibleCodeList().size(), 255);
}

TEST_F(QuoteTest, ScrollingFormatsTheNewRowsAndAnnouncesTheVisibleRows)
{
    auto t = table(40, 3);
    QuoteModel model(*t);
    // K2 lies inside the first three rows and is formatted at once; row 3 is outside them and is
    // not formatted yet.
    full(*t, fullRecord("K2"));
    EXPECT_EQ(t->cellText(1, 3), QByteArray());   // not visible: never formatted
    QSignalSpy visible(t.get(), &C_QUOTE::visibleRowsChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // After the move rows 2..4 are in view. Row 3 is formatted with no decimals as "       0", and
    // row 2 keeps its "   10.50".
    ASSERT_TRUE(t->topChanged(2));
    EXPECT_EQ(visible.count(), 1);
    EXPECT_EQ(t->cellText(1, 3), QByteArray("       0"));   // no decimals yet
    EXPECT_EQ(t->cellText(1, 2), QByteArray("   10.50"));
    // Rows 3 and 4 were formatted for the first time; row 2 did not change.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 3);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 4);
    EXPECT_FALSE(t->topChanged(2));
    EXPECT_EQ(visible.count(), 1);
}

TEST_F(QuoteTest, ChangeTextsInBothDisplays)
{
    struct Case { bool china; bool percent; const char* record; const char* expected; };
    const Case cases[] = {
        {true, false, "E1,AC0,B2,N5650,R50", "▲  0.50"},
        {true, true, "E1,AC0,B2,N5650,R50", "▲ 0.89%"},
        {false, true, "E1,AC0,B2,N5550,R-50", "▼ 0.89%"},
        {false, false, "E1,AC0,B2,N5550,R-50", "▼  0.50"},
        {true, true, "E1,AC0,B3,N5650,R50",  "▲0.893%"},   // three decimals above 2
        {true, false, "E1,AC0,B2,N5650,R0", "    0.00"},
        {true, true, "E1,AC0,B2,N5650", "      0%"},        // no previous close
    };
    for (const Case& c : cases) {
        QuoteDisplayOptions options;
        options.setPercentDisplay(c.percent);
        auto t = table(1, 5, c.china, &options);
        update(*t, c.record);
        EXPECT_EQ(t->cellDisplayText(2, 0), QString::fromUtf8(c.expected)) << c.record;
        // The raw bytes are in the table's code page: the leading arrow takes two bytes, and those
        // bytes differ between the GB and Big5 tables.
        const QByteArray bytes = t->cellText(2, 0);
        if (std::strstr(c.expected, "▲"))
            EXPECT_EQ(bytes.left(2), c.china ? QByteArray("\xA1\xF8") : QByteArray("\xA1\xB6"));
        if (std::strstr(c.expected, "▼"))
            EXPECT_EQ(bytes.left(2), c.china ? QByteArray("\xA8\x8B") : QByteArray("\xA1\xBF"));
    }
    // Space toggles the switch the tables share: the other table reformats at once
    // and its model announces the row.
    QuoteDisplayOptions shared;
    auto a = table(1, 5, true, &shared);
    auto b = table(1, 5, true, &shared);
    QuoteModel model(*b);
    update(*b, "E1,AC0,B2,N5650,R50");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Key 32 (space) flips the switch shared by both tables; the other table reformats its row and
    // its model sends one change. The letter 'A' leaves the switch alone.
    a->keyPressed(32);
    EXPECT_TRUE(shared.percentDisplay());
    EXPECT_EQ(b->cellDisplayText(2, 0), QString::fromUtf8("▲ 0.89%"));
    EXPECT_EQ(changed.count(), 1);
    a->keyPressed('A');
    EXPECT_TRUE(shared.percentDisplay());
    // A table without shared options keeps its own switch.
    auto alone = table(1);
    // A table without shared options flips only its own switch, which is a different object from
    // the shared one.
    alone->keyPressed(32);
    EXPECT_TRUE(alone->displayOptions().percentDisplay());
    EXPECT_NE(&alone->displayOptions(), &shared);
}

TEST_F(QuoteTest, KeyConversionOnlyForOldServersOutsideChina)
{
    // Keys are converted only outside China and only for a server version below 1.18: 1.17
    // converts, 1.18 and China mode pass the key unchanged.
    EXPECT_EQ(C_QUOTE::keyToServer("a001", false, 1.17), QByteArray("7000A"));
    EXPECT_EQ(C_QUOTE::keyToServer("A011", false, 1.17), QByteArray("7003B"));
    EXPECT_EQ(C_QUOTE::keyToServer("A001", false, 1.18), QByteArray("A001"));
    EXPECT_EQ(C_QUOTE::keyToServer("A001", true, 1.0), QByteArray("A001"));
    EXPECT_EQ(C_QUOTE::keyFromServer("7001 ", false, 1.0), QByteArray("A003"));
    EXPECT_EQ(C_QUOTE::keyFromServer("7002b", false, 1.0), QByteArray("A008"));
    // A server key that has no conversion is returned as it is.
    EXPECT_EQ(C_QUOTE::keyFromServer("7004", false, 1.0), QByteArray("7004"));

    const STOCK_NAME s = stock(4, "A001", "A001");
    C_QUOTE t(store, false);
    // With server version 1.10 outside China the table asks for the converted key and matches the
    // reply's converted key back to row 0; with zero decimals 8123 stays 8123.
    t.setServerVersion(1.10);
    t.setList(&s, 1);
    t.setRowsThatFit(3);
    EXPECT_EQ(t.visibleCodeList(), QByteArray("7000A;"));
    full(t, "7000A,0,0,0,0,8123");
    EXPECT_EQ(t.row(0)->value(quotecol::Price), 8123);
}

// ---- selection -------------------------------------------------------------------------

TEST_F(QuoteTest, SelectionHintAndDirectoryLookup)
{
    // Both directory entries share code 600000 and differ in market kind, so a lookup must use the
    // kind as well as the code.
    std::vector<STOCK_NAME> dir = {stock(1, "600000", "SH600000", "A"), stock(2, "600000", "SZ600000", "B")};
    ASSERT_TRUE(store.loadDirectoryRaw(QByteArray(reinterpret_cast<const char*>(dir.data()), int(dir.size() * sizeof(STOCK_NAME)))));
    C_QUOTE t(store, true);
    STOCK_NAME out{};
    EXPECT_FALSE(t.selectedStock(&out));   // no rows
    // Row 1 has kind 2 and code 600000 but a key that the directory lacks: the selection is
    // resolved from kind and code, giving SZ600000.
    std::vector<STOCK_NAME> list = {stock(1, "999", "X999"), stock(2, "600000", "whatever")};
    t.setList(list.data(), 2);
    t.setRowsThatFit(5);
    EXPECT_FALSE(t.selectedStock(&out));   // row 0 is not in the directory
    // Selecting past the end stops at the last row.
    t.select(7);                           // clamped to the last row
    EXPECT_EQ(t.currentRow(), 1);
    ASSERT_TRUE(t.selectedStock(&out));
    EXPECT_STREQ(out.key, "SZ600000");
    // Both the hint and the header's corner end in the selected row's code, preceded by a space.
    EXPECT_TRUE(t.hint().endsWith(QStringLiteral(" 600000")));
    EXPECT_EQ(t.headerText(0), QStringLiteral(" 600000"));
}

// ---- the item model ------------------------------------------------------------------

// Every change of the table through a model that the model tester watches.
TEST_F(QuoteTest, ModelStaysConsistentUnderEveryChange)
{
    auto t = table(40, 10);
    QuoteModel model(*t);
    // A broken rule stops the program with the tester's message.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    full(*t, fullRecord("K1") + fullRecord("K5"));
    update(*t, "E1,AC2,B2,N1000,R100;E1,AC3,N990,V5");
    t->topChanged(7);
    update(*t, "E1,AC9,B2,N1000,R100,U-100,D100");
    t->select(12);
    // Steps the flash until no cell flashes, so every counter passes down to zero.
    while (model.flashStep()) {
    }
    t->keyPressed(32);
    t->setRowsThatFit(31);
    const auto list = stocks(3);
    t->setList(list.data(), 3);
    full(*t, fullRecord("K0"));
    QTemporaryDir dir;
    t->setWindowNumber(1);
    ASSERT_TRUE(t->saveWindowList(dir.path()));
    // Emptying the list leaves the model with no rows; loading the saved file brings all three
    // back.
    t->setList(nullptr, 0);
    EXPECT_EQ(model.rowCount(), 0);
    ASSERT_TRUE(t->loadWindowList(dir.path()));
    EXPECT_EQ(model.rowCount(), 3);
    t->setFixedColor(qRgb(200, 200, 255));
    // The fixed colour is given as the background of the fixed name column.
    EXPECT_EQ(model.index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(200, 200, 255));
}

TEST_F(QuoteTest, ModelAnnouncesChangedRowsInBatches)
{
    // With 31 rows in view, rows 0..30 can change; row 35 is outside and stays silent.
    auto t = table(40, 31);
    QuoteModel model(*t);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Collects the first and last row of each signal and clears the spy, so each case sees only
    // its own signals.
    auto rows = [&] {
        QList<QPair<int, int>> r;
        for (const QList<QVariant>& args : changed)
            r.append({args.at(0).toModelIndex().row(), args.at(1).toModelIndex().row()});
        changed.clear();
        return r;
    };
    // Builds one update record per row, setting each price to the same value.
    auto updates = [](int first, int count, int price) {
        QByteArray text;
        for (int i = first; i < first + count; ++i)
            text += "E1,AC" + QByteArray::number(i) + ",B2,N" + QByteArray::number(price) + ";";
        return text;
    };
    struct Case {
        const char* name;
        QByteArray text;
        QList<QPair<int, int>> expected;
    };
    // Up to eight changed rows give one signal per row; nine or more give a single range from the
    // first changed row to the last. The spread case has 1 + 8 + 1 = 10 rows, so one range 2..30
    // covers even the unchanged rows between.
    const Case cases[] = {
        {"two rows: one signal each", updates(3, 1, 500) + updates(20, 1, 500), {{3, 3}, {20, 20}}},
        {"eight rows: still one each", updates(0, 8, 600),
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},
        {"nine rows: one range", updates(5, 9, 700), {{5, 13}}},
        {"spread rows: one range from the first to the last", updates(2, 1, 800) + updates(10, 8, 800) + updates(30, 1, 800),
         {{2, 30}}},
        {"the same values again: nothing", updates(2, 1, 800), {}},
        {"a row that is not visible: nothing", updates(35, 1, 900), {}},
    };
    for (const Case& c : cases) {
        update(*t, c.text);
        EXPECT_EQ(rows(), c.expected) << c.name;
    }
    // Every signal covers all the columns.
    update(*t, updates(0, 1, 1));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().column(), 0);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().column(), kQuoteDisplayColumns - 1);
}

TEST_F(QuoteTest, ModelRolesAndHeaders)
{
    auto t = table(3, 5);
    QuoteModel model(*t);
    // Row 0 at its limit up, row 1 with a zero price, row 2 down.
    full(*t, "K0,2,0,0,0,11.00,10,10.00,0,0,11.00,9.00;K1,2,0,0,0,0,0,10.00;K2,2,0,0,0,9.50,10,10.00;");
    auto at = [&](int row, int column, int role) { return model.index(row, column).data(role); };
    EXPECT_EQ(model.columnCount(), kQuoteDisplayColumns);
    EXPECT_EQ(at(0, 1, Qt::DisplayRole).toString(), QStringLiteral("   11.00"));
    EXPECT_EQ(at(0, 1, Qt::ForegroundRole).value<QColor>(), QColor(255, 255, 0));
    EXPECT_EQ(at(0, 1, Qt::BackgroundRole).value<QColor>(), QColor(128, 0, 0));
    EXPECT_EQ(at(2, 1, Qt::ForegroundRole).value<QColor>(), QColor(0, 255, 0));
    // A zero price shows as blank, but its code-page bytes are still formatted as "    0.00"; a
    // zero volume is shown as "0".
    EXPECT_EQ(at(1, 1, Qt::DisplayRole).toString(), QString());   // a zero price is blank...
    EXPECT_EQ(at(1, 1, QuoteModel::CodePageTextRole).toByteArray(), QByteArray("    0.00"));   // ...though formatted
    EXPECT_EQ(at(1, 4, Qt::DisplayRole).toString(), QStringLiteral("        0"));   // a zero volume shows
    EXPECT_EQ(at(2, 1, QuoteModel::ValueRole).toDouble(), 9.5);
    // The flash: counter and brightened background (grid row 3 is odd: base 20, 0, 20).
    EXPECT_EQ(at(2, 1, QuoteModel::FlashRole).toInt(), kQuoteFlashStart);
    // The flash raises the row's base colour by the counter on every channel: data row 2 is grid
    // row 3, base (20, 0, 20), so a counter of 100 gives (120, 100, 120).
    EXPECT_EQ(at(2, 1, Qt::BackgroundRole).value<QColor>(), QColor(120, 100, 120));
    EXPECT_EQ(at(2, 8, QuoteModel::FlashRole).toInt(), 0);   // the reference never flashes
    // The name column is the fixed one, in the fixed colours.
    EXPECT_TRUE(at(0, 0, QuoteModel::FixedRole).toBool());
    EXPECT_EQ(at(0, 0, Qt::DisplayRole).toString(), QStringLiteral("NAME"));
    // The name column's fixed colour alternates: row 0 is (239, 164, 164), row 1 is (255, 180,
    // 180).
    EXPECT_EQ(at(0, 0, Qt::BackgroundRole).value<QColor>(), QColor(239, 164, 164));
    EXPECT_EQ(at(1, 0, Qt::BackgroundRole).value<QColor>(), QColor(255, 180, 180));
    // The current row, and what a screen reader hears.
    EXPECT_TRUE(at(0, 5, QuoteModel::CurrentRowRole).toBool());
    EXPECT_FALSE(at(1, 5, QuoteModel::CurrentRowRole).toBool());
    // The accessible text is the bare title followed by the value; for the name column it is the
    // code followed by the name.
    EXPECT_EQ(at(0, 1, Qt::AccessibleTextRole).toString(), QString::fromUtf8("现价 11.00"));
    EXPECT_EQ(at(0, 0, Qt::AccessibleTextRole).toString(), QStringLiteral("C0 NAME"));
    // Headers: titles, the current row's code in the corner, the row codes.
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("  现价  "));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::AccessibleTextRole).toString(), QString::fromUtf8("现价"));
    // The corner header shows the current row's code after a space; the vertical headers show each
    // row's code.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral(" C0"));
    EXPECT_EQ(model.headerData(2, Qt::Vertical).toString(), QStringLiteral("C2"));
    QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // A new selection changes the corner once and sends two data signals, for the old and the new
    // current row, carrying only the current-row role.
    t->select(2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral(" C2"));
    EXPECT_EQ(header.count(), 1);
    ASSERT_EQ(changed.count(), 2);   // the row that was current and the new one
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{QuoteModel::CurrentRowRole});
}

TEST_F(QuoteTest, FlashFadesByTwoPerStepWhileTheTimerRuns)
{
    auto t = table(2, 2);
    QuoteModel model(*t);
    EXPECT_FALSE(model.isAnimating());
    full(*t, "K1,2,0,0,0,10.00");
    // A new price starts the flash at 100, and a flashing cell starts the model's timer.
    ASSERT_EQ(t->row(1)->flash[quotecol::Price], 100);
    EXPECT_TRUE(model.isAnimating());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.flashStep());
    EXPECT_EQ(t->row(1)->flash[quotecol::Price], 98);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    // One step takes 2 off the counter: 98. Data row 1 is grid row 2, base (40, 0, 40), so the
    // cell shows (138, 98, 138).
    EXPECT_EQ(model.index(1, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(40 + 98, 98, 40 + 98));
    // The same value again does not restart the flash.
    full(*t, "K1,2,0,0,0,10.00");
    EXPECT_EQ(t->row(1)->flash[quotecol::Price], 98);
    // 48 more steps bring 98 down to 2; the next step brings it to 0 and returns false, since no
    // cell is left flashing.
    for (int i = 0; i < 48; ++i)
        EXPECT_TRUE(model.flashStep()) << i;
    EXPECT_FALSE(model.flashStep());
    EXPECT_EQ(t->row(1)->flash[quotecol::Price], 0);
    EXPECT_EQ(model.index(1, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(40, 0, 40));
    EXPECT_FALSE(model.isAnimating());   // nothing flashes: no timer
    // The timer itself fades the cells.
    full(*t, "K1,2,0,0,0,10.50");
    EXPECT_TRUE(model.isAnimating());
    // A new price starts the timer again, which lowers the counter without any manual step.
    EXPECT_TRUE(QTest::qWaitFor([&] { return t->row(1)->flash[quotecol::Price] < 100; }, 2000));
}

// ---- painting --------------------------------------------------------------------------

QRgb pixel(const QImage& image, QPoint p) { return image.pixel(p) & 0xFFFFFF; }
// Scans every pixel of the rectangle, both edges included, and returns true on the first match;
// used for text colours, whose glyph pixels can fall anywhere in a cell.
bool hasColour(const QImage& image, const QRect& r, QRgb c)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (pixel(image, {x, y}) == (c & 0xFFFFFF))
                return true;
    return false;
}

TEST_F(QuoteTest, CellColoursInTheImage)
{
    auto t = table(6, 6);
    QuoteGrid grid(*t);
    grid.resize(sizeFor(grid, 6));
    grid.relayout();   // not shown: no resize event yet
    ASSERT_EQ(t->visibleCount(), 6);
    // Row 1: at the limit up; row 2: at the limit down; row 3: down; row 4: zero price and volume.
    full(*t, "K1,2,0,0,0,11.00,10,10.00,0,0,11.00,9.00;K2,2,0,0,0,9.00,10,10.00,0,0,11.00,9.00;"
             "K3,2,0,0,0,9.50,10,10.00;K4,2,0,0,0,0,0,10.00;");
    // Steps until no flash remains, so the sampled backgrounds are the plain cell colours.
    while (grid.model().flashStep()) {
    }
    const QImage image = grid.grab().toImage();
    const QRect up = grid.cellRect(1, 1);
    const QRect down = grid.cellRect(1, 2);
    const QRect lower = grid.cellRect(1, 3);
    const QRect zeroPrice = grid.cellRect(1, 4);
    const QRect zeroVolume = grid.cellRect(4, 4);
    ASSERT_FALSE(up.isEmpty());
    // The limit-up cell has a dark red background with yellow text, and the limit-down cell (next)
    // teal with green text.
    EXPECT_EQ(pixel(image, up.bottomLeft()), qRgb(128, 0, 0) & 0xFFFFFF);
    EXPECT_TRUE(hasColour(image, up, qRgb(255, 255, 0)));
    EXPECT_EQ(pixel(image, down.bottomLeft()), qRgb(0, 128, 128) & 0xFFFFFF);
    EXPECT_TRUE(hasColour(image, down, qRgb(0, 255, 0)));
    // An ordinary drop keeps the row's base colour and is drawn in green only.
    EXPECT_EQ(pixel(image, lower.bottomLeft()), qRgb(40, 0, 40) & 0xFFFFFF);   // grid row 4 is even
    EXPECT_TRUE(hasColour(image, lower, qRgb(0, 255, 0)));
    EXPECT_FALSE(hasColour(image, lower, qRgb(255, 255, 0)));
    // Zero price: only the background; zero volume: drawn in yellow.
    EXPECT_FALSE(hasColour(image, zeroPrice, qRgb(255, 255, 255)));
    EXPECT_TRUE(hasColour(image, zeroVolume, qRgb(255, 255, 0)));
    // The header's fixed colour, lighter in even columns.
    EXPECT_EQ(pixel(image, grid.cellRect(2, -1).bottomLeft()), qRgb(255, 180, 180) & 0xFFFFFF);
    EXPECT_EQ(pixel(image, grid.cellRect(1, -1).bottomLeft()), qRgb(239, 164, 164) & 0xFFFFFF);
    // The current row carries a dotted aqua frame.
    EXPECT_TRUE(hasColour(image, grid.cellRect(1, 0), qRgb(0, 255, 255)));
    EXPECT_FALSE(hasColour(image, grid.cellRect(1, 5), qRgb(0, 255, 255)));
    // A flashing cell is painted brighter.
    update(*t, "E1,AC5,B2,N1234");
    const QImage flashing = grid.grab().toImage();
    EXPECT_EQ(pixel(flashing, grid.cellRect(1, 5).bottomLeft()), qRgb(40 + 100, 100, 40 + 100) & 0xFFFFFF);
}

TEST_F(QuoteTest, EmptyTableDrawsNoText)
{
    // A table with no rows still paints its header, has an empty code list, and ignores full rows
    // and updates.
    C_QUOTE t(store, true);
    t.setList(nullptr, 0);
    QuoteGrid grid(t);
    grid.resize(400, 100);
    grid.relayout();
    const QImage image = grid.grab().toImage();
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_EQ(t.visibleCodeList(), QByteArray());
    EXPECT_EQ(pixel(image, grid.cellRect(2, -1).bottomLeft()), qRgb(255, 180, 180) & 0xFFFFFF);
    EXPECT_FALSE(hasColour(image, grid.cellRect(1, -1), qRgb(32, 32, 32)));   // no title text
    full(t, fullRecord("K0"));
    update(t, "E1,AC0,N1");
    // With no rows the selection stays at 0.
    t.select(3);
    EXPECT_EQ(t.currentRow(), 0);
}

// ---- window list file --------------------------------------------------------------------

TEST_F(QuoteTest, WindowListFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto t = table(3, 5);
    t->setWindowNumber(2);
    // In China mode the file is QUOTE/C_WIN followed by the window number.
    EXPECT_EQ(t->windowListPath(dir.path()), dir.filePath("QUOTE/C_WIN2"));
    full(*t, fullRecord("K1"));
    ASSERT_TRUE(t->saveWindowList(dir.path()));
    QFile f(dir.filePath("QUOTE/C_WIN2"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    // The file is an 8-byte double stamp (1.04), a 4-byte little-endian row count, and 824 bytes
    // per row: 12 + 3 * 824 = 2484.
    ASSERT_EQ(bytes.size(), 12 + 3 * 824);
    double stamp = 0;
    std::memcpy(&stamp, bytes.constData(), 8);
    EXPECT_EQ(stamp, 1.04);
    EXPECT_EQ(bytes.mid(8, 4), QByteArray("\x03\x00\x00\x00", 4));

    C_QUOTE other(store, true);
    other.setWindowNumber(2);
    other.setRowsThatFit(5);
    // Saving fails for a table that was never given a list.
    EXPECT_FALSE(other.saveWindowList(dir.path()));   // never given a list
    // Loading replaces this table's list and values with the file's, so the price 10.50 saved for
    // K1 comes back formatted and in view.
    ASSERT_TRUE(other.loadWindowList(dir.path()));
    ASSERT_EQ(other.rowCount(), 3);
    EXPECT_DOUBLE_EQ(other.row(1)->value(quotecol::Price), 10.50);
    EXPECT_EQ(other.cellText(1, 1), QByteArray("   10.50"));
    EXPECT_EQ(other.visibleCodeList(), QByteArray("K0;K1;K2;"));

    // Taiwan mode names the file without the prefix; a missing file changes nothing.
    C_QUOTE taiwan(store, false);
    taiwan.setWindowNumber(2);
    EXPECT_EQ(taiwan.windowListPath(dir.path()), dir.filePath("QUOTE/WIN2"));
    EXPECT_FALSE(taiwan.loadWindowList(dir.path()));

    // A wrong stamp or a size that does not match the count leaves the rows alone.
    struct Bad { const char* name; QByteArray bytes; };
    // Byte 11 is the count's top byte: 0x7F makes the count far too large and 0xFF makes it
    // negative; the other cases change the stamp, shorten or lengthen the file, or keep only 7
    // bytes.
    QByteArray wrongStamp = bytes;
    const double other104 = 1.05;
    std::memcpy(wrongStamp.data(), &other104, 8);
    QByteArray bigCount = bytes;
    bigCount[11] = char(0x7F);
    QByteArray negative = bytes;
    negative[11] = char(0xFF);
    const Bad bad[] = {
        {"stamp", wrongStamp}, {"truncated", bytes.left(bytes.size() - 1)}, {"longer", bytes + 'x'},
        {"count", bigCount}, {"negative", negative}, {"short header", bytes.left(7)},
    };
    for (const Bad& b : bad) {
        QFile w(dir.filePath("QUOTE/C_WIN2"));
        ASSERT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
        w.write(b.bytes);
        w.close();
        auto target = table(1, 5);
        target->setWindowNumber(2);
        // A rejected file still makes the load return true, but the table keeps its single row K0.
        EXPECT_TRUE(target->loadWindowList(dir.path())) << b.name;
        EXPECT_EQ(target->rowCount(), 1) << b.name;
        EXPECT_EQ(target->visibleCodeList(), QByteArray("K0;")) << b.name;
    }
}

// ---- round trip with the demo server's builders ------------------------------------

const demo::Market& demoMarket(bool china)
{
    // Each mode's market is built once with a fixed seed and kept in a static, so every test sees
    // the same stocks and quotes.
    auto make = [](demo::MarketMode mode) {
        demo::Market::Config c;
        c.mode = mode;
        c.seed = 5;
        c.sessionDate = QDate(2024, 6, 12);
        c.historyDays = 30;
        c.tradesPerSecond = 60;
        demo::Market m(c);
        m.advanceTo(5400);
        return m;
    };
    static const demo::Market chinaMarket = make(demo::MarketMode::China);
    static const demo::Market taiwanMarket = make(demo::MarketMode::Taiwan);
    return china ? chinaMarket : taiwanMarket;
}

STOCK_NAME recordOf(const demo::DemoStock& s)
{
    // Copies the demo stock's fields into a directory entry; unlike stock(), the price scale stays
    // zero.
    STOCK_NAME r{};
    market::copyField(r.key, s.key);
    market::copyField(r.code, s.code);
    market::copyField(r.name, s.name);
    r.kind = int16_t(s.kind);
    r.decimals = uint8_t(s.decimals);
    return r;
}

// The parameter selects China mode (true) or Taiwan mode (false).
class QuoteServerTest : public QuoteTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QuoteServerTest, ParsedValuesEqualTheServers)
{
    const bool china = GetParam();
    const demo::Market& m = demoMarket(china);
    QList<int> indexes;
    std::vector<STOCK_NAME> list;
    // Takes up to 31 stocks spread evenly over the market: the step is count / 31, and at least 1.
    for (int i = 0; i < m.count() && list.size() < 31; i += std::max(1, m.count() / 31)) {
        indexes << i;
        list.push_back(recordOf(m.stock(i)));
    }
    for (bool updates : {false, true}) {
        C_QUOTE t(store, china);
        t.setList(list.data(), int(list.size()));
        t.setRowsThatFit(31);
        QuoteModel model(t);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        if (updates) {
            const QByteArray p = demo::payload::quoteUpdates(m, indexes);
            // The update payload starts with a 0x01 byte, which is cut off before the text reaches
            // the table.
            ASSERT_EQ(p.at(0), '\x01');
            t.applyUpdates(QByteArrayView(p).sliced(1));
        } else {
            t.applyFullRows(demo::payload::quoteRows(m, indexes));
        }
        int traded = 0;
        for (int row = 0; row < int(list.size()); ++row) {
            const demo::DemoStock& s = m.stock(indexes[row]);
            const demo::Quote& q = s.quote;
            const double scale = std::pow(10.0, s.decimals);
            const QuoteRow& r = *t.row(row);
            // An untraded stock (last 0) shows its previous close as the price.
            const std::int64_t P = q.last > 0 ? q.last : s.prevClose;
            SCOPED_TRACE(testing::Message() << (updates ? "updates " : "full rows ") << s.key.constData());
            traded += q.last > 0;
            EXPECT_EQ(r.decimals, s.decimals);
            EXPECT_NEAR(r.value(quotecol::Price), P / scale, 1e-9);
            EXPECT_NEAR(r.value(quotecol::PreviousClose), s.prevClose / scale, 1e-9);
            EXPECT_NEAR(r.value(quotecol::LimitUp), s.limitUp / scale, 1e-9);
            EXPECT_NEAR(r.value(quotecol::LimitDown), s.limitDown / scale, 1e-9);
            EXPECT_EQ(r.value(quotecol::TotalVolume), double(q.volume));
            EXPECT_EQ(r.value(quotecol::CurrentVolume), double(q.lastVolume));
            EXPECT_EQ(r.value(quotecol::Amount), double(q.amount));
            if (q.last > 0) {
                EXPECT_NEAR(r.value(quotecol::Open), q.open / scale, 1e-9);
                EXPECT_NEAR(r.value(quotecol::High), q.high / scale, 1e-9);
                EXPECT_NEAR(r.value(quotecol::Low), q.low / scale, 1e-9);
            }
            // In updates a level's fields stay unset unless the price is positive and the first
            // level is non-zero, as the update cases show; full rows always carry every level.
            const bool bids = !updates || (P > 0 && q.bid[0] != 0);
            const bool asks = !updates || (P > 0 && q.ask[0] != 0);
            for (int l = 0; l < 5; ++l) {
                if (bids) {
                    EXPECT_NEAR(r.value(quotecol::BidPrice[l]), q.bid[l] / scale, 1e-9) << l;
                    EXPECT_EQ(r.value(quotecol::BidVolume[l]), q.bidVolume[l]) << l;
                }
                if (asks) {
                    EXPECT_NEAR(r.value(quotecol::AskPrice[l]), q.ask[l] / scale, 1e-9) << l;
                    EXPECT_EQ(r.value(quotecol::AskVolume[l]), q.askVolume[l]) << l;
                }
            }
            // Traced: last 1050 and previous close 1000 with two decimals give a change of 0.50;
            // an untraded stock or a zero previous close gives zero.
            const double change = P > 0 && s.prevClose > 0 ? (P - s.prevClose) / scale : 0;
            EXPECT_NEAR(r.value(quotecol::Change), change, 1e-9);
        }
        // At least one traded row is needed, or the open, high and low checks never run.
        EXPECT_GT(traded, 0);
    }
}

// Names the two instances China and Taiwan.
INSTANTIATE_TEST_SUITE_P(Modes, QuoteServerTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "China" : "Taiwan"; });

// ---- the grid widget -----------------------------------------------------------------

TEST_F(QuoteTest, GridMouseKeysAndScrolling)
{
    auto t = std::make_unique<C_QUOTE>(store, true);
    const auto list = stocks(100);
    t->setList(list.data(), 100);
    QuoteGrid grid(*t);
    // Twelve pitches plus the scroll bar leave room for the header and at least 11 data rows.
    grid.resize(700, 12 * grid.rowPitch() + grid.horizontalBar()->sizeHint().height());
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const int visible = t->visibleCount();
    ASSERT_GE(visible, 11);
    QSignalSpy tops(&grid, &QuoteGrid::topRowChanged);
    QSignalSpy current(&grid, &QuoteGrid::currentRowChanged);
    QSignalSpy activated(&grid, &QuoteGrid::rowActivated);

    // Click on the third data row selects it; a double-click activates it.
    const QPoint third = grid.cellRect(1, 2).center();
    QTest::mouseClick(&grid, Qt::LeftButton, {}, third);
    EXPECT_EQ(t->currentRow(), 2);
    EXPECT_EQ(current.count(), 1);
    QTest::mouseDClick(&grid, Qt::LeftButton, {}, grid.cellRect(1, 3).center());
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 3);

    // Keys move the current row and scroll it into view.
    QTest::keyClick(&grid, Qt::Key_End);
    EXPECT_EQ(t->currentRow(), 99);
    ASSERT_FALSE(tops.isEmpty());
    // End moves to row 99 and scrolls it into view, and the code list then starts at the new top.
    EXPECT_GT(t->top(), 80);
    EXPECT_EQ(t->visibleCodeList().split(';').at(0), "K" + QByteArray::number(t->top()));
    QTest::keyClick(&grid, Qt::Key_Home);
    EXPECT_EQ(t->top(), 0);
    QTest::keyClick(&grid, Qt::Key_PageDown);
    EXPECT_GT(t->currentRow(), 5);
    QTest::keyClick(&grid, Qt::Key_Up);
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(activated.last().at(0).toInt(), t->currentRow());

    // Wheel and scroll bar move the top row; an unchanged top sends nothing.
    QTest::keyClick(&grid, Qt::Key_Home);
    tops.clear();
    // One wheel notch down (-120) moves the top by three rows.
    QWheelEvent wheel(QPointF(50, 50), grid.mapToGlobal(QPointF(50, 50)), {}, QPoint(0, -120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&grid, &wheel);
    ASSERT_EQ(tops.count(), 1);
    EXPECT_EQ(tops.at(0).at(0).toInt(), 3);
    grid.verticalBar()->setValue(10);
    EXPECT_EQ(t->top(), 10);
    EXPECT_EQ(tops.count(), 2);
    // Scrolling to the top already set sends no signal.
    grid.scrollToTop(10);
    EXPECT_EQ(tops.count(), 2);

    // A resize lays the table out again.
    t->clearGrewFlag();
    QSignalSpy laidOut(&grid, &QuoteGrid::laidOut);
    grid.resize(700, 30 * grid.rowPitch());
    EXPECT_EQ(laidOut.count(), 1);
    EXPECT_TRUE(t->visibleRowsGrew());
    EXPECT_GT(t->visibleCount(), visible);
}

// Renders 31 demo rows in both modes; with VQ_SHOTS_DIR set the images are saved.
TEST_F(QuoteTest, RenderDemoRows)
{
    for (bool china : {true, false}) {
        // Each mode on its own system language: Big5 names stay traditional in Taiwan.
        CodePage::init(china ? QStringList{} : QStringList{QStringLiteral("TAIWAN")},
                       china ? QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China)
                             : QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan));
        const demo::Market& m = demoMarket(china);
        QList<int> indexes;
        std::vector<STOCK_NAME> list;
        for (int i = 0; i < m.count() && list.size() < 31; ++i) {
            // The first two rows are stocks with a limit up; after those every stock is taken, up
            // to 31.
            if (m.stock(i).limitUp > 0 || list.size() >= 2) {
                indexes << i;
                list.push_back(recordOf(m.stock(i)));
            }
        }
        C_QUOTE t(store, china);
        t.setList(list.data(), int(list.size()));
        QuoteGrid grid(t);
        // 33 pitches would fit more than 31 rows, so the count is held at its cap of 31.
        grid.resize(1100, 33 * grid.rowPitch());
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        ASSERT_EQ(t.visibleCount(), 31);
        t.applyFullRows(demo::payload::quoteRows(m, indexes));
        // Two rows at their limits, one unchanged.
        auto at = [&](int row, bool up) {
            const demo::DemoStock& s = m.stock(indexes[row]);
            const std::int64_t P = up ? s.limitUp : s.limitDown;
            const QByteArray rec = "E" + QByteArray::number(s.kind) + ",A" + s.code + ",B" +
                                   QByteArray::number(s.decimals) + ",N" + QByteArray::number(P);
            t.applyUpdates(rec);
        };
        at(0, true);
        at(1, false);
        const demo::DemoStock& flat = m.stock(indexes[2]);
        const QByteArray rec = "E" + QByteArray::number(flat.kind) + ",A" + flat.code + ",B" +
                               QByteArray::number(flat.decimals) + ",N" + QByteArray::number(flat.prevClose);
        // The third row's price equals its previous close, leaving it unchanged.
        t.applyUpdates(rec);
        t.select(4);
        while (grid.model().flashStep()) {
        }
        const QImage shot = grid.grab().toImage();
        // Row 0 at its limit up shows the dark red background and row 1 at its limit down the teal
        // one, in both modes.
        EXPECT_EQ(pixel(shot, grid.cellRect(1, 0).bottomLeft()), qRgb(128, 0, 0) & 0xFFFFFF);
        EXPECT_EQ(pixel(shot, grid.cellRect(1, 1).bottomLeft()), qRgb(0, 128, 128) & 0xFFFFFF);
        const QString dir = qEnvironmentVariable("VQ_SHOTS_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            EXPECT_TRUE(shot.save(QDir(dir).filePath(china ? "quote-china.png" : "quote-taiwan.png")));
        }
    }
    // Puts back the China code page and locale, so later tests do not run in Taiwan mode.
    CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
}

}  // namespace
