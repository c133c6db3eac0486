/*
 * Checks parseListMessage, which turns a server list message into per-window updates, and
 * fitListCell, against a MarketStore holding a three-stock directory. Each test sends a payload of
 * ';'-ended rows with ','-separated cells. It then inspects the ListWindowUpdate for each window:
 * its operation, clear and caption flags, row indexes, cells and states. The cases trace how rows
 * are matched against the directory, how many rows and cells fit, and what malformed, truncated or
 * random input leaves behind.
 */
#include "foundation/Protocol.h"
#include "link/ListMessages.h"

#include "foundation/CodePage.h"
#include "market/MarketStore.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Bytes = QList<QByteArray>;

// Directory of three stocks (Taiwan-mode keys are the codes) loaded from a 237 message.
class ListMessagesTest : public ::testing::Test {
protected:
    // Rows whose key is not among these three entries are the "unknown" rows of the later tests.
    void SetUp() override { load(store, {"1,1,0,2,600000,PFYH", "1,1,0,2,600036,ZSYH", "2,1,0,2,000001,PAYH"}); }

    static void load(MarketStore& target, const QList<QByteArray>& records)
    {
        // Builds a Directory payload: the record count, two fixed fields, then each record ended
        // by 0x01. The load must complete in one part.
        QByteArray payload = QByteArray::number(records.size()) + ",1,0,";
        for (const QByteArray& r : records)
            payload += r + '\x01';
        // An ASSERT inside a void helper only returns from load. The failure is still reported,
        // but the test body goes on.
        ASSERT_EQ(target.loadDirectoryPart(proto::msg::Directory, payload),
                  MarketStore::DirectoryResult::Completed);
    }

    ListMessageResult parse(int type, const QByteArray& payload, bool china = false, bool gbDisplay = false,
                            bool traditional = false) const
    {
        return parseListMessage(type, payload, store, china, gbDisplay, traditional);
    }

    static const ListWindowUpdate& win(const ListMessageResult& r, int id)
    {
        // A missing window records a failure and yields a static empty update. This lets the
        // caller keep checking fields without dereferencing null.
        const ListWindowUpdate* w = r.window(id);
        EXPECT_NE(w, nullptr) << "window " << id;
        static const ListWindowUpdate kNone;
        return w ? *w : kNone;
    }

    // An out-of-range row gives no cells, so a short result fails the comparison instead of
    // crashing.
    static Bytes cellsOf(const ListWindowUpdate& w, int row) { return row < w.rows.size() ? w.rows[row].cells : Bytes{}; }

    static QList<int> indexes(const ListWindowUpdate& w)
    {
        QList<int> out;
        for (const ListRow& r : w.rows)
            out.append(r.index);
        return out;
    }

    static QList<int> states(const ListWindowUpdate& w)
    {
        QList<int> out;
        for (const ListRow& r : w.rows)
            out.append(r.state);
        return out;
    }

    MarketStore store;
};

TEST_F(ListMessagesTest, OnlyListTypesAreParsed)
{
    using namespace proto::msg;
    // Non-list types, including the out-of-range -1 and 1000, give type -1 and no windows, even
    // with a plausible payload.
    for (int type : std::initializer_list<int>{LoginReply, DirectoryFirstForm, KeepAliveAnswer, BackTest, Quotes, UserBlock, DecisionScreening,
                                              CommonLists, StockStates, -1, 1000}) {
        const ListMessageResult r = parse(type, "600000,1;");
        EXPECT_EQ(r.type, -1) << type;
        EXPECT_TRUE(r.windows.isEmpty()) << type;
    }
}

// Every fixed caption, both forms, and the flag that chooses it.
TEST_F(ListMessagesTest, CaptionsFollowTheirFlag)
{
    struct Case { int type; QByteArray payload; bool china; bool gbDisplay; int window; const char* caption; };
    // Type 15 picks R3 when its header contains REAL anywhere (xREALx counts), and R2 otherwise.
    // Type 22 captions each of R4 to R9 even from a single empty section.
    const Case cases[] = {
        {4, "", true, false, ListR0, "近日-力道能量前(後)30名排行"},
        {4, "", false, true, ListR0, "近日-力道能量前(後)30名排行"},
        {7, "", true, false, ListR1, "即時-力道能量前(後)30名排行"},   // GB display decides, not China mode
        {7, "", false, true, ListR1, "即时-力道能量前(後)30名排行"},
        {8, "", true, false, ListL0, "参考买进各股"},
        {8, "", true, false, ListL1, "参考卖出各股"},
        {8, "", false, true, ListL0, "參考買進各股"},
        {8, "", false, true, ListL1, "參考賣出各股"},
        {15, "H;", true, false, ListR2, "日线盘後参考选股"},
        {15, "H;", false, true, ListR2, "日線盤後參考選股"},
        {15, "REAL;", true, false, ListR3, "日线即时参考选股"},
        {15, "xREALx;", false, false, ListR3, "日線即時參考選股"},
        {22, ":", true, false, ListR4, "即时参考买卖选股"},
        {22, ":", false, true, ListR4, "即時參考買賣選股"},
        {22, ":", true, false, ListR5, "即时参考关注头部,底部表列"},
        {22, ":", false, false, ListR5, "即時參考可能頭部,底部表列"},
        {22, ":", true, false, ListR6, "即时参考超涨跌表列"},
        {22, ":", false, false, ListR6, "即時參考超漲跌表列"},
        {22, ":", true, false, ListR7, "参考主力，大户能量比(近3日排名)"},
        {22, ":", false, false, ListR7, "參考主力，大戶能量比(近3日排名)"},
        {22, ":", true, false, ListR8, "参考主力，大户能量比(近6日排名)"},
        {22, ":", false, false, ListR8, "參考主力，大戶能量比(近6日排名)"},
        {22, ":", true, false, ListR9, "参考可能继续持仓(空仓)表列"},
        {22, ":", false, false, ListR9, "參考可能持續多方(空方)表列"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " window " << c.window << " china " << c.china);
        const ListMessageResult r = parse(c.type, c.payload, c.china, c.gbDisplay);
        const ListWindowUpdate& w = win(r, c.window);
        // Every captioned window is also cleared, even when it has no rows.
        EXPECT_TRUE(w.clear);
        EXPECT_TRUE(w.setCaption);
        EXPECT_EQ(w.caption, QString::fromUtf8(c.caption));
    }
}

TEST_F(ListMessagesTest, EnergyRankingsKeepCellsAndNumberRows)
{
    // Rows are not looked up: unknown keys and the server's names pass. The empty row
    // is skipped without using a number; text after the last ";" is unfinished.
    const QByteArray payload = "600000,PFYH,1,+5.2,a;999999,XX,2,-1.0;;,noKey,3,4;000001,PAYH,3,-2;600036,ZS";
    for (int type : {proto::msg::EnergyDaily, proto::msg::EnergyIntraday}) {
        SCOPED_TRACE(type);
        const ListMessageResult r = parse(type, payload);
        ASSERT_EQ(r.windows.size(), 1);
        const ListWindowUpdate& w = r.windows[0];
        const bool daily = type == proto::msg::EnergyDaily;
        EXPECT_EQ(w.windowId, daily ? ListR0 : ListR1);
        EXPECT_EQ(w.op, daily ? ListRowOp::DailyEnergy : ListRowOp::IntradayEnergy);
        // Only the daily ranking asks for its grids to be padded.
        EXPECT_EQ(w.padDailyGrids, daily);
        EXPECT_FALSE(w.finish);
        EXPECT_EQ(indexes(w), (QList<int>{0, 1, 2}));
        EXPECT_EQ(cellsOf(w, 0), (Bytes{"600000", "PFYH", "1", "+5.2", "a"}));
        EXPECT_EQ(cellsOf(w, 1), (Bytes{"999999", "XX", "2", "-1.0"}));
        EXPECT_EQ(cellsOf(w, 2), (Bytes{"000001", "PAYH", "3", "-2"}));
        // signField 3 points at the signed value cell: +5.2, -1.0 and -2.
        for (const ListRow& row : w.rows)
            EXPECT_EQ(row.signField, 3);
    }
}

TEST_F(ListMessagesTest, RowBufferCutsCellsAndLongCells)
{
    // Ten cells: the row buffer keeps eight.
    const ListMessageResult r = parse(proto::msg::EnergyDaily, "k,n,2,3,4,5,6,7,8,9;");
    EXPECT_EQ(cellsOf(win(r, ListR0), 0), (Bytes{"k", "n", "2", "3", "4", "5", "6", "7"}));

    // 99 bytes fit; a double-byte character that would end at byte 100 is left out whole.
    struct Case { QByteArray cell; QByteArray kept; };
    const QByteArray ascii99(99, 'a');
    // This cell is 98 ASCII bytes, a double-byte pair at bytes 99 and 100, then zz: 102 bytes in
    // all, kept as the 98 bytes before the pair.
    const QByteArray lead98 = QByteArray(98, 'a') + "\xB2\xE2" + "zz";
    const QByteArray dbcs = QByteArray("\xB2\xE2").repeated(60);   // 120 bytes of double-byte text
    // In the fourth case, 1 + 50*2 = 101 bytes are cut to 1 + 49*2 = 99. In the fifth, 120 bytes
    // keep 49 pairs (98 bytes), because a 50th pair would end at byte 100.
    const Case cases[] = {
        {ascii99, ascii99},
        {ascii99 + "b", ascii99},
        {lead98, QByteArray(98, 'a')},
        {"a" + QByteArray("\xB2\xE2").repeated(49) + "\xB2\xE2", "a" + QByteArray("\xB2\xE2").repeated(49)},
        {dbcs, QByteArray("\xB2\xE2").repeated(49)},
        {"ab\xB2", "ab\xB2"},   // a short cell is never cut, even with a dangling lead byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitListCell(c.cell), c.kept) << c.cell.size();
        // The same cell placed third in a row must come out exactly as fitListCell returns it.
        const ListMessageResult viaRow = parse(proto::msg::EnergyIntraday, "k,n," + c.cell + ";");
        EXPECT_EQ(cellsOf(win(viaRow, ListR1), 0).value(2), c.kept);
    }
}

TEST_F(ListMessagesTest, BuySellSplitsByDirectionAndCountsAcceptedRows)
{
    const QByteArray payload =
        "1,600000,PFYH,1000,1100,900,1050;"
        "0,600036,ZSYH,1,2,3,4;"        // direction 0: sell
        "-1,999999,Unknown,5,6,7,8;"    // not in the directory: still taken, zeroed store entry later
        "2,000001,PAYH;"
        "x,600001,garbage direction;"   // no number counts as 0: sell
        "1,,empty key;"                 // refused
        "1;";                           // no key: refused
    // Positive directions (1 and 2) go to buy. 0, -1 and a non-number go to sell. Rows with an
    // empty or missing key are refused and take no index.
    const ListMessageResult r = parse(proto::msg::BuySellLists, payload, false, true);
    const ListWindowUpdate& buy = win(r, ListL0);
    const ListWindowUpdate& sell = win(r, ListL1);
    EXPECT_EQ(buy.op, ListRowOp::Price);
    EXPECT_TRUE(buy.clear && sell.clear);
    EXPECT_EQ(indexes(buy), (QList<int>{0, 1}));
    EXPECT_EQ(indexes(sell), (QList<int>{0, 1, 2}));
    EXPECT_EQ(cellsOf(buy, 0), (Bytes{"600000", "PFYH", "1000", "1100", "900", "1050"}));
    EXPECT_EQ(cellsOf(sell, 0), (Bytes{"600036", "ZSYH", "1", "2", "3", "4"}));
    // captionCount equals the number of rows each window accepted.
    EXPECT_EQ(buy.captionCount, 2);
    EXPECT_EQ(sell.captionCount, 3);
    EXPECT_TRUE(r.hasBuySell);
    EXPECT_EQ(r.buyKeys, (Bytes{"600000", "000001"}));
    // Each key list keeps the order in which its rows arrived.
    EXPECT_EQ(r.sellKeys, (Bytes{"600036", "999999", "600001"}));
}

TEST_F(ListMessagesTest, BuySellTakesNoMoreRowsThanTheDirectoryHolds)
{
    // Three directory entries: a window's fourth row has no list entry to go to.
    const ListMessageResult r = parse(proto::msg::BuySellLists, "1,a;1,b;1,c;1,d;0,e;");
    // The limit applies per window: buy stops after three rows while sell still takes e, making
    // four rows in all.
    EXPECT_EQ(r.buyKeys, (Bytes{"a", "b", "c"}));
    EXPECT_EQ(r.sellKeys, (Bytes{"e"}));
    EXPECT_EQ(win(r, ListL0).captionCount, 3);

    MarketStore empty;
    const ListMessageResult none = parseListMessage(proto::msg::BuySellLists, "1,600000;0,600036;", empty, false, false, false);
    // With an empty directory no row fits, yet hasBuySell still marks the message as a buy/sell
    // list.
    EXPECT_TRUE(none.hasBuySell);
    EXPECT_TRUE(none.buyKeys.isEmpty() && none.sellKeys.isEmpty());
    EXPECT_EQ(win(none, ListL1).captionCount, 0);
}

TEST_F(ListMessagesTest, GainRankingsFillFourColumns)
{
    for (int type : {proto::msg::GainByAmount, proto::msg::GainByPercent}) {
        // The fifth cell, extra, is cut to fit four columns. The empty row is skipped, and 999999
        // is kept without lookup. a, b and c arrive after three rows are already taken.
        const ListMessageResult r = parse(type, "600000,PFYH,12345,1.5,extra;;999999,XX,1;000001;a;b;c;");
        const ListWindowUpdate& w = win(r, type == proto::msg::GainByAmount ? ListL2 : ListL3);
        EXPECT_EQ(w.op, ListRowOp::Cells);
        EXPECT_TRUE(w.clear);
        // No caption is set for gain windows.
        EXPECT_FALSE(w.setCaption);
        EXPECT_EQ(w.columns, 4);
        // Row numbers stop at the directory's count (3).
        EXPECT_EQ(indexes(w), (QList<int>{0, 1, 2}));
        EXPECT_EQ(cellsOf(w, 0), (Bytes{"600000", "PFYH", "12345", "1.5"}));
        EXPECT_EQ(cellsOf(w, 1), (Bytes{"999999", "XX", "1"}));
        EXPECT_EQ(cellsOf(w, 2), (Bytes{"000001"}));
    }
}

TEST_F(ListMessagesTest, ScreeningAddsFoundRowsWithTheirState)
{
    const ListMessageResult r = parse(proto::msg::DailyScreening, "header,600000,1;600000,4;999999,3;6000,2;600036;000001,2x;600036,1;");
    const ListWindowUpdate& w = win(r, ListR2);
    // A header without REAL sends the rows to R2 only.
    EXPECT_EQ(r.window(ListR3), nullptr);
    EXPECT_EQ(w.op, ListRowOp::StrengthState);
    // The header is not a row even though it names a stock; "6000" is a prefix, not the
    // exact key; a row without its state is malformed.
    EXPECT_EQ(cellsOf(w, 0), (Bytes{"600000", "PFYH", "4"}));
    // Cells are the key, the directory name, and the state text as sent. "2x" stays whole in the
    // cell while the state reads 2.
    EXPECT_EQ(cellsOf(w, 1), (Bytes{"000001", "PAYH", "2x"}));
    EXPECT_EQ(cellsOf(w, 2), (Bytes{"600036", "ZSYH", "1"}));
    EXPECT_EQ(states(w), (QList<int>{4, 2, 1}));
    EXPECT_EQ(indexes(w), (QList<int>{0, 1, 2}));

    // Each payload is header only, including one that names a known stock, and the empty payload.
    // The window is still cleared.
    for (const QByteArray& headerOnly : {QByteArray("REAL,1;"), QByteArray("600000,4;"), QByteArray("")}) {
        const ListMessageResult h = parse(proto::msg::DailyScreening, headerOnly);
        ASSERT_EQ(h.windows.size(), 1);
        EXPECT_TRUE(h.windows[0].clear);
        EXPECT_TRUE(h.windows[0].rows.isEmpty()) << headerOnly.constData();
    }
}

TEST_F(ListMessagesTest, ScreeningResultListsTheKnownKeysWithTheirDirectoryState)
{
    // Sets directory states for 600000 and 000001. The result rows take their state from the
    // directory, since the payload carries none.
    store.applyStates("4600000;2000001;");
    // Up to the first NUL; unknown keys and prefixes are left out; the last key needs no ";".
    const ListMessageResult r = parse(proto::msg::ScreeningResult, QByteArray("600000;6000;;999999;000001\0" "600036;", 34));
    const ListWindowUpdate& w = win(r, ListL4);
    EXPECT_TRUE(w.clear);
    EXPECT_EQ(w.op, ListRowOp::ScreeningState);
    ASSERT_EQ(w.rows.size(), 2);
    EXPECT_EQ(cellsOf(w, 0), (Bytes{"600000", "PFYH"}));
    EXPECT_EQ(cellsOf(w, 1), (Bytes{"000001", "PAYH"}));
    EXPECT_EQ(states(w), (QList<int>{4, 2}));
    EXPECT_EQ(indexes(w), (QList<int>{0, 1}));
    // The title carries the number of rows shown.
    EXPECT_TRUE(w.setCaption);
    EXPECT_EQ(w.captionCount, 2);
    EXPECT_TRUE(w.caption.startsWith(QStringLiteral("智能")));
    // The server's "nothing matched" leaves the window empty, titled with 0.
    const ListMessageResult none = parse(proto::msg::ScreeningResult, "-;");
    EXPECT_TRUE(win(none, ListL4).rows.isEmpty());
    // "-;" still clears the window and captions it with 0, rather than leaving it untouched.
    EXPECT_EQ(win(none, ListL4).captionCount, 0);
}

TEST_F(ListMessagesTest, PickListsSectionOneStates)
{
    struct Case { QByteArray a, b; int state; };
    // One rule covers every case: a > 0 and b > 0 gives 4; only a > 0 gives 3; only b > 0 gives 1;
    // neither gives 2. Text that is not a number reads as 0, while " +7" reads as 7.
    const Case cases[] = {
        {"1", "1", 4}, {"0.5", "-0.5", 3}, {"2", "0", 3}, {"0", "3", 1}, {"-1", "0.01", 1},
        {"0", "0", 2}, {"-1", "-2", 2}, {"0.00", "-0", 2}, {"x", "", 2}, {" +7", "junk", 3},
    };
    for (const Case& c : cases) {
        const ListMessageResult r = parse(proto::msg::PickLists, ":600000," + c.a + "," + c.b + ";");
        const ListWindowUpdate& w = win(r, ListR4);
        ASSERT_EQ(w.rows.size(), 1) << c.a.constData() << "," << c.b.constData();
        EXPECT_EQ(w.op, ListRowOp::Strength);
        EXPECT_EQ(w.rows[0].state, c.state) << c.a.constData() << "," << c.b.constData();
        // The state number is inserted as the third cell, before the two values as sent.
        EXPECT_EQ(w.rows[0].cells, (Bytes{"600000", "PFYH", QByteArray::number(c.state), c.a, c.b}));
    }
}

TEST_F(ListMessagesTest, PickListsSendSectionsToTheirWindows)
{
    // Sections 2 and 3 both fill R5, with states 1 and 3. Sections 4 and 5 fill R6 with 2 and 4,
    // sections 6 and 7 fill R7, sections 8 and 9 fill R8, and sections 10 and 11 fill R9 with 5
    // and 6.
    const QByteArray payload =
        ":600000,1,1;999999,1,1;600036,1;"     // 1: unknown key and short row skipped
        ":600000;999999;"                       // 2
        ":600036;"                              // 3
        ":000001;"                              // 4
        ":600000;"                              // 5
        ":600000,1.5,-2;999999,1,1;600036,-3;"  // 6: value rows, numbered within the section
        ":000001,-1,2,9;"                       // 7: numbering restarts; values beyond 2 dropped
        ":600036,4,5;"                          // 8
        ":600000,-6,7;"                         // 9
        ":000001;"                              // 10
        ":600036;"                              // 11
        ":600000;"                              // 12: reading stops
        ":600000,1,1;";
    const ListMessageResult r = parse(proto::msg::PickLists, payload);
    ASSERT_EQ(r.windows.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r.windows[i].windowId, ListR4 + i);
        // Every pick window is marked finish.
        EXPECT_TRUE(r.windows[i].finish);
    }
    EXPECT_EQ(states(win(r, ListR4)), (QList<int>{4}));
    EXPECT_EQ(states(win(r, ListR5)), (QList<int>{1, 3}));
    EXPECT_EQ(cellsOf(win(r, ListR5), 1), (Bytes{"600036", "ZSYH", "3"}));
    EXPECT_EQ(states(win(r, ListR6)), (QList<int>{2, 4}));
    EXPECT_EQ(states(win(r, ListR9)), (QList<int>{5, 6}));
    EXPECT_EQ(win(r, ListR9).op, ListRowOp::ReferenceState);

    const ListWindowUpdate& r7 = win(r, ListR7);
    EXPECT_EQ(r7.op, ListRowOp::ValueList);
    // Indexes restart at 0 in each section, so R7 reads 0 and 1 from section 6, then 0 from
    // section 7.
    EXPECT_EQ(indexes(r7), (QList<int>{0, 1, 0}));
    EXPECT_EQ(cellsOf(r7, 0), (Bytes{"600000", "PFYH", "1.5", "-2"}));
    EXPECT_EQ(cellsOf(r7, 1), (Bytes{"600036", "ZSYH", "-3"}));
    EXPECT_EQ(cellsOf(r7, 2), (Bytes{"000001", "PAYH", "-1", "2"}));
    for (const ListRow& row : r7.rows)
        EXPECT_EQ(row.signField, 2);
    EXPECT_EQ(indexes(win(r, ListR8)), (QList<int>{0, 0}));
}

TEST_F(ListMessagesTest, PickListsWithoutLeadingColonNumberSectionsOneLower)
{
    // Sections 0, 1, 2, 3: the first two both read as section 1, then 2 -> R5 "1", 3 -> R5 "3".
    const ListMessageResult r = parse(proto::msg::PickLists, "600000,1,1;:600036,0,0;:000001;:600000;");
    // Both leading sections land in R4, giving states 4 and 2 from the pairs (1,1) and (0,0).
    EXPECT_EQ(states(win(r, ListR4)), (QList<int>{4, 2}));
    EXPECT_EQ(states(win(r, ListR5)), (QList<int>{1, 3}));
    EXPECT_EQ(cellsOf(win(r, ListR5), 0).value(0), "000001");

    // Section 11 is the twelfth section here: the thirteenth (numbered 12) is not read.
    QByteArray eleven = "600000,1,1;";
    for (int s = 1; s <= 10; ++s)
        eleven += ":";
    const ListMessageResult late = parse(proto::msg::PickLists, eleven + ":600036;:000001;");
    EXPECT_EQ(states(win(late, ListR9)), (QList<int>{6}));
}

TEST_F(ListMessagesTest, UserPickListHeaderSetsCaptionAndColumns)
{
    // The header holds the list number, the caption, and then one title per value column.
    const ListMessageResult r = parse(proto::msg::UserPickList, "7,Main force,3d,6d;600000,1,2,3,4;999999,5,6;000001,-7;600036;", false);
    EXPECT_EQ(r.userListNumber, 7);
    const ListWindowUpdate& w = win(r, ListR10);
    EXPECT_EQ(w.op, ListRowOp::ValueList);
    EXPECT_TRUE(w.clear);
    EXPECT_TRUE(w.setCaption);
    EXPECT_EQ(w.caption, "Main force");
    EXPECT_EQ(w.columns, 4);
    // Titles start after the key and name columns, so columns = 2 + 2 titles = 4.
    EXPECT_EQ(w.firstTitledColumn, 2);
    EXPECT_EQ(w.columnTitles, (QStringList{"3d", "6d"}));
    EXPECT_EQ(w.columnTitleBytes, (Bytes{"3d", "6d"}));
    // Extra values cut to the two titles; the unknown key leaves no gap.
    EXPECT_EQ(indexes(w), (QList<int>{0, 1, 2}));
    EXPECT_EQ(cellsOf(w, 0), (Bytes{"600000", "PFYH", "1", "2"}));
    EXPECT_EQ(cellsOf(w, 1), (Bytes{"000001", "PAYH", "-7"}));
    EXPECT_EQ(cellsOf(w, 2), (Bytes{"600036", "ZSYH"}));
    for (const ListRow& row : w.rows)
        EXPECT_EQ(row.signField, 2);

    // Eight titles: the window holds 8 columns, so 6 value columns.
    const ListMessageResult wide = parse(proto::msg::UserPickList, "1,T,a,b,c,d,e,f,g,h;600000,1,2,3,4,5,6,7,8;");
    EXPECT_EQ(win(wide, ListR10).columns, 8);
    EXPECT_EQ(win(wide, ListR10).columnTitles.size(), 6);
    EXPECT_EQ(cellsOf(win(wide, ListR10), 0).size(), 8);
}

TEST_F(ListMessagesTest, UserPickListNumber)
{
    struct Case { QByteArray header; int number; };
    const Case cases[] = {
        {"0,T;", 0}, {"19,T;", 19}, {"20,T;", 20}, {"-1,T;", -1}, {"../x,T;", -1},
        {"1a,T;", -1}, {" 3,T;", -1}, {"9999999999,T;", -1}, {"", -1}, {";", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(proto::msg::UserPickList, c.header).userListNumber, c.number) << c.header.constData();
}

TEST_F(ListMessagesTest, UserPickListTitleInTheCodePageOfTheMode)
{
    // The test is skipped rather than failed when Qt lacks the converters.
    if (!CodePage::convertersAvailable())
        GTEST_SKIP() << "no GB18030 / Big5 converters in this Qt build";
    const QByteArray gbTitle = CodePage::encodeGb(u"测试");
    const QByteArray big5Title = CodePage::encodeBig5(u"測試");
    struct Case { QByteArray title; bool china; bool traditional; QByteArray bytes; const char* caption; };
    const Case cases[] = {
        {gbTitle, true, false, gbTitle, "测试"},
        {gbTitle, true, true, big5Title, "測試"},      // China mode on a Traditional system
        {big5Title, false, true, big5Title, "測試"},
        {big5Title, false, false, big5Title, "測試"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "china " << c.china << " traditional " << c.traditional);
        // gbDisplay is passed as the opposite of traditional. In China mode on a Traditional
        // system, GB bytes become Big5; outside China mode the bytes stay as sent.
        const ListMessageResult r = parse(proto::msg::UserPickList, "1," + c.title + ";", c.china, !c.traditional, c.traditional);
        const ListWindowUpdate& w = win(r, ListR10);
        EXPECT_EQ(w.captionBytes, c.bytes);
        EXPECT_EQ(w.caption, QString::fromUtf8(c.caption));
        // With no titles, only the key and name columns remain.
        EXPECT_EQ(w.columns, 2);
    }
}

TEST_F(ListMessagesTest, FoundMeansTheExactKeyInChinaMode)
{
    // China-mode keys carry the market-prefix byte: "1" + code for Shanghai sub-kind 1.
    MarketStore china;
    china.setChinaMode(true);
    load(china, {"1,1,0,2,600000,PFYH", "2,1,0,2,000001,PAYH"});
    // Only exact keys match: 1600000 and Q000001 are found, while the bare code 600000 and the
    // shorter 160000 are not.
    const ListMessageResult r = parseListMessage(proto::msg::DailyScreening, "H;1600000,3;600000,3;160000,3;Q000001,4;", china, true, true, false);
    const ListWindowUpdate& w = win(r, ListR2);
    ASSERT_EQ(w.rows.size(), 2);
    EXPECT_EQ(cellsOf(w, 0), (Bytes{"1600000", "PFYH", "3"}));
    EXPECT_EQ(cellsOf(w, 1), (Bytes{"Q000001", "PAYH", "4"}));
}

// Malformed payloads: each leaves the windows it names cleared and holds only the rows
// that fit the grammar.
TEST_F(ListMessagesTest, MalformedPayloads)
{
    struct Case { int type; QByteArray payload; int window; int rows; };
    // The type 4 payload with a NUL still yields one row, because energy rows are not looked up.
    // The NUL key in type 8, the 200-byte key in type 15 and unended rows yield none.
    const Case cases[] = {
        {4, "", ListR0, 0},
        {4, "no terminator", ListR0, 0},
        {4, ";;;,,,;", ListR0, 0},
        {4, QByteArray("6000\0" "00,N;", 10), ListR0, 1},
        {7, ",,,,,,,,,,,,;", ListR1, 0},
        {8, "1;1;0;", ListL0, 0},
        {8, QByteArray("1,60\0" "0000,x;", 12), ListL0, 0},   // a key with a NUL is refused
        {10, ",x,y;", ListL2, 0},
        {15, "", ListR2, 0},
        {15, ";;;", ListR2, 0},
        {15, QByteArray("H;600000\0,1;", 12), ListR2, 0},
        {15, "H;600000" + QByteArray(200, 'x') + ",1;", ListR2, 0},
        {22, "", ListR4, 0},
        {22, "::::::::::::::::::::", ListR4, 0},
        {22, ":600000,1,1", ListR4, 0},          // unfinished row
        {22, ":600000,1;,1,1;", ListR4, 0},
        {26, "", ListR10, 0},
        {26, "1;", ListR10, 0},
        {26, "1,T;999999,1;,1;", ListR10, 0},
        {26, "1,T,a;600000", ListR10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " payload size " << c.payload.size());
        const ListMessageResult r = parse(c.type, c.payload);
        // Even when nothing parses, the result keeps the message type.
        EXPECT_EQ(r.type, c.type);
        const ListWindowUpdate& w = win(r, c.window);
        EXPECT_TRUE(w.clear);
        EXPECT_EQ(w.rows.size(), c.rows);
    }
}

// Random bytes drawn from the grammar's alphabet: the limits hold for every type.
TEST_F(ListMessagesTest, RandomPayloadsKeepTheRowBuffer)
{
    // The alphabet mixes separators, digits, the letters of REAL and high bytes, including a
    // double-byte pair. The parsers thus meet valid fragments as well as broken characters.
    static const char kAlphabet[] = ":;,-.0123456789REAL\x01\x80\xB2\xE2\xFF";
    // A fixed seed makes every run produce the same payloads, so a failure can be repeated.
    std::mt19937 rng(1606);
    for (int round = 0; round < 3000; ++round) {
        QByteArray payload;
        const int size = int(rng() % 400);
        for (int i = 0; i < size; ++i)
            payload += (rng() % 8 == 0) ? QByteArray("600000") : QByteArray(1, kAlphabet[rng() % (sizeof kAlphabet - 1)]);
        using namespace proto::msg;
        for (int type : {EnergyDaily, EnergyIntraday, BuySellLists, GainByAmount, GainByPercent, DailyScreening, PickLists, UserPickList,
                         ScreeningResult}) {
            // The three mode flags are drawn afresh for each type.
            const ListMessageResult r = parse(type, payload, bool(rng() & 1), bool(rng() & 1), bool(rng() & 1));
            ASSERT_EQ(r.type, type);
            for (const ListWindowUpdate& w : r.windows) {
                // kListMaxCells bounds both columns and cells per row, and kListMaxCellBytes
                // bounds each cell.
                ASSERT_LE(w.columns, kListMaxCells);
                for (const ListRow& row : w.rows) {
                    ASSERT_LE(row.cells.size(), kListMaxCells);
                    for (const QByteArray& cell : row.cells)
                        ASSERT_LE(cell.size(), kListMaxCellBytes);
                }
            }
        }
    }
}

}  // namespace
