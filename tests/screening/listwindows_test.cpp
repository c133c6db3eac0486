// The sixteen ranking and list windows: every list message of the demo server lands in
// its window with its caption, columns and states (one table over the windows); the
// row operations' edge cases on small hand-made rows; the models under
// QAbstractItemModelTester; a double-click or Enter on a row opens its stock, Insert
// and the row's context menu offer it to the quick add; the titles follow the display.

#include "screening/ui/ListWindows.h"

#include "foundation/CodePage.h"
#include "foundation/Protocol.h"
#include "frame/FrameCommands.h"
#include "link/ListMessages.h"
#include "market/MarketStore.h"
#include "server/Market.h"
#include "server/PagePayloads.h"
#include "server/Payloads.h"

#include "widget_application.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>

using demo::Market;
namespace payload = demo::payload;
using namespace lists;

namespace {

// Switches the code page between the two market modes. China mode gets no extra arguments and a
// Simplified Chinese locale, and Taiwan mode gets "TAIWAN" and a Traditional Chinese locale for
// Taiwan. Code that reads CodePage afterwards, such as the display flags passed to
// parseListMessage, sees the chosen mode.
void setMode(bool china)
{
    CodePage::init(china ? QStringList{} : QStringList{QStringLiteral("TAIWAN")},
                   QLocale(QLocale::Chinese, china ? QLocale::SimplifiedHanScript : QLocale::TraditionalHanScript,
                           china ? QLocale::China : QLocale::Taiwan));
}

// Returns a demo market per mode, built once and shared by every test. Its fixed seed, session
// date and history length make the payloads the same on every run. The returned reference is
// const, so no test can change what the others see.
const Market& demoMarket(bool china)
{
    // Both modes share one configuration except the mode, so the two markets differ only in what
    // the mode changes.
    auto make = [](demo::MarketMode mode) {
        Market::Config c;
        c.mode = mode;
        c.seed = 5;
        c.sessionDate = QDate(2024, 6, 12);
        c.historyDays = 40;
        Market m(c);
        // Each market is advanced to the same fixed point before it is kept, so every test reads
        // lists from one moment of the session.
        m.advanceTo(3600);
        return m;
    };
    // Function-local statics are built when control first passes them. Because every call passes
    // both declarations, the first call builds both markets.
    static Market chinaMarket = make(demo::MarketMode::China);
    static Market taiwanMarket = make(demo::MarketMode::Taiwan);
    return china ? chinaMarket : taiwanMarket;
}

// Stands in for the main frame. It records each stock handed to showStockInForemostWindow and
// ignores every other command. The tests read shown to learn which stock a double-click or Enter
// opened, and to check that the quick add opened none.
class FakeFrame : public FrameCommands {
public:
    void showStockInForemostWindow(const STOCK_NAME& stock) override { shown.append(stock); }
    void refreshForemostWindow() override {}
    void showPopupText(const QString&) override {}
    void sendConditionSlot(const QByteArray&, int) override {}
    void sendUserBlock(const QByteArray&) override {}
    void requestRelink() override {}
    QList<STOCK_NAME> shown;
};

// The windows over a store loaded with the demo server's directory and states.
class ListWindowsTest : public ::testing::TestWithParam<bool> {
protected:
    // The mode is set before the store is loaded or the windows are built, so both are made under
    // the mode the test parameter names. The directory is loaded from every part the demo server
    // produces, followed by the states.
    void SetUp() override
    {
        ensureWidgetApplication("screening_test");
        china = GetParam();
        setMode(china);
        store.setChinaMode(china);
        const Market& m = demoMarket(china);
        for (const QByteArray& part : payload::directoryParts(m))
            store.loadDirectoryPart(proto::msg::Directory, part);
        // Later checks look stocks up by key (findExactKey), so the whole directory must be in
        // before the windows are made.
        ASSERT_TRUE(store.directoryLoaded());
        store.applyStates(payload::states(m));
        owner = std::make_unique<QWidget>();
        // The window set gets the store, the fake frame and a parent widget, so every window it
        // creates can reach the frame's commands.
        set = std::make_unique<ListWindowSet>(store, frame, owner.get());
    }
    // The set is reset before owner, so the window set is destroyed while the widget it was given
    // still exists. China mode is then restored for the tests that follow.
    void TearDown() override
    {
        set.reset();
        owner.reset();
        setMode(true);
    }

    // Parses the bytes the same way a received message is parsed, taking the display flags from
    // the current code page, then hands the result to the windows. The ASSERT inside this helper
    // ends only the helper. A wrong type fails the test but skips just this delivery.
    void deliver(int type, const QByteArray& bytes)
    {
        const ListMessageResult r = parseListMessage(type, bytes, store, china, CodePage::isGbDisplay(),
                                                     CodePage::isTraditionalSystem());
        ASSERT_EQ(r.type, type);
        set->onListMessage(type, r);
    }
    // Sends one message of every list kind the windows handle. The screening results and the gain
    // lists each go twice, once per flag, and every user pick list goes as its own message.
    void deliverAll()
    {
        const Market& m = demoMarket(china);
        deliver(proto::msg::EnergyDaily, payload::energyRanking(m, false));
        deliver(proto::msg::EnergyIntraday, payload::energyRanking(m, true));
        deliver(proto::msg::DailyScreening, payload::screeningResults(m, false));
        deliver(proto::msg::DailyScreening, payload::screeningResults(m, true));
        deliver(proto::msg::PickLists, payload::pickLists(m));
        for (const QByteArray& list : payload::userPickLists(m))
            deliver(proto::msg::UserPickList, list);
        deliver(proto::msg::BuySellLists, payload::buySellLists(m));
        deliver(proto::msg::GainByAmount, payload::gainList(m, false));
        deliver(proto::msg::GainByPercent, payload::gainList(m, true));
        // Picks every seventh stock, starting at the first, and stops at twelve. With at least 78
        // stocks this gives 0, 7, ..., 77. With fewer stocks it gives fewer matches.
        QList<int> matches;
        for (int i = 0; i < m.count() && matches.size() < 12; i += 7)
            matches.append(i);
        deliver(proto::msg::ScreeningResult, payload::screeningResult(m, matches));
    }

    // Rows of a grid that carry a stock.
    static int stockRows(const ListGridModel& g)
    {
        // Rows with an empty key are skipped, so padding rows don't count. Each list's size is
        // compared with this count.
        int n = 0;
        for (int r = 0; r < g.rowCount(); ++r)
            n += !g.stockAt(r).key.isEmpty();
        return n;
    }
    static QStringList column(const ListGridModel& g, int c)
    {
        QStringList out;
        // Starts below the reference rows, so only ranked rows that carry a stock give a text.
        for (int r = g.referenceRows(); r < g.rowCount(); ++r)
            if (!g.stockAt(r).key.isEmpty())
                out.append(g.cellText(r, c));
        return out;
    }

    bool china = true;
    MarketStore store;
    FakeFrame frame;
    std::unique_ptr<QWidget> owner;
    std::unique_ptr<ListWindowSet> set;
};

// What each window shows after the demo server's lists: its caption, its column count,
// and the texts its state column may hold (empty: no state column).
struct WindowCase {
    const char* name;
    int id;
    const char* captionGb;     // China mode; the caption starts with it
    const char* captionBig5;   // Taiwan mode
    int columns;
    // The table whose state texts the window's column 2 must match when stateColumn is set.
    StateTable states;
    bool stateColumn;
};

// Sixteen entries: R0 to R10 (eleven ranking windows) and L0 to L4 (five list windows).
const WindowCase kWindows[] = {
    {"R0 daily energy", ListR0, "近日-力道能量前(後)30名排行", "近日-力道能量前(後)30名排行", 8, StateTable::Strength, false},
    {"R1 intraday energy", ListR1, "即时-力道能量前(後)30名排行", "即時-力道能量前(後)30名排行", 8, StateTable::Strength, false},
    {"R2 after-hours screening", ListR2, "日线盘後参考选股", "日線盤後參考選股", 3, StateTable::Strength, true},
    {"R3 intraday screening", ListR3, "日线即时参考选股", "日線即時參考選股", 3, StateTable::Strength, true},
    {"R4 strong / weak", ListR4, "即时参考买卖选股 ( ", "即時參考買賣選股 ( ", 5, StateTable::Strength, true},
    {"R5 head / bottom", ListR5, "即时参考关注头部,底部表列 ( ", "即時參考可能頭部,底部表列 ( ", 3, StateTable::Reference, true},
    {"R6 over-rise / over-fall", ListR6, "即时参考超涨跌表列 ( ", "即時參考超漲跌表列 ( ", 3, StateTable::Reference, true},
    {"R7 3-day ratio", ListR7, "参考主力，大户能量比(近3日排名) ( ", "參考主力，大戶能量比(近3日排名) ( ", 4, StateTable::Strength, false},
    {"R8 6-day ratio", ListR8, "参考主力，大户能量比(近6日排名) ( ", "參考主力，大戶能量比(近6日排名) ( ", 4, StateTable::Strength, false},
    {"R9 lasting long / short", ListR9, "参考可能继续持仓(空仓)表列 ( ", "參考可能持續多方(空方)表列 ( ", 3, StateTable::Reference, true},
    {"R10 user pick list", ListR10, "振幅排行", "振幅排行", 4, StateTable::Strength, false},
    {"L0 reference buy", ListL0, "参考买进各股 [共有 ", "參考買進各股 [共有 ", 6, StateTable::Strength, false},
    {"L1 reference sell", ListL1, "参考卖出各股 [共有 ", "參考賣出各股 [共有 ", 6, StateTable::Strength, false},
    {"L2 gain by amount", ListL2, "获利(金额)排名列表(100名)", "獲利(金額)排名列表(100名)", 4, StateTable::Strength, false},
    {"L3 gain by percent", ListL3, "获利(比率)排名列表(100名)", "獲利(比率)排名列表(100名)", 4, StateTable::Strength, false},
    {"L4 screening results", ListL4, "智能选股 [共有 ", "智能選股 [共有 ", 3, StateTable::Screening, true},
};

// For every window, checks the caption prefix, the column count and a non-empty list. For ranking
// windows it also checks that each list is as long as its grid's stock rows. Where a state column
// exists, every text in it must be one of the window's state texts.
TEST_P(ListWindowsTest, EveryListOfTheDemoServerLandsInItsWindow)
{
    deliverAll();
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(c.name);
        ListWindowBase* w = set->window(c.id);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->windowTitle().startsWith(QString::fromUtf8(china ? c.captionGb : c.captionBig5)))
            << qPrintable(w->windowTitle());
        QList<const ListGridModel*> grids;
        size_t listed = 0;
        // ranking() gives null for the list windows, so the else branch reaches them through
        // bsInfo(), which must then exist.
        if (TOKBottomDlgEnergy* r = set->ranking(c.id)) {
            grids = {&r->data().upper(), &r->data().lower()};
            listed = r->data().plusList().size() + r->data().minusList().size();
            EXPECT_EQ(r->data().upper().columnCount(), c.columns);
            EXPECT_EQ(r->data().lower().columnCount(), c.columns);
            EXPECT_EQ(int(r->data().plusList().size()), stockRows(r->data().upper()));
            EXPECT_EQ(int(r->data().minusList().size()), stockRows(r->data().lower()));
        } else {
            TOKBottomDlgBSInfo* l = set->bsInfo(c.id);
            ASSERT_NE(l, nullptr);
            grids = {&l->data().grid()};
            listed = l->data().list().size();
            EXPECT_EQ(l->data().grid().columnCount(), c.columns);
        }
        EXPECT_GT(listed, 0u);
        // The demo server fills both sides of every ranking window but the one without a minus side.
        if (TOKBottomDlgEnergy* r = set->ranking(c.id)) {
            EXPECT_FALSE(r->data().plusList().empty());
            // R10 is the one window whose minus side stays empty. Every other ranking window must
            // have stocks on both sides.
            EXPECT_EQ(r->data().minusList().empty(), c.id == ListR10);
        }
        for (const ListGridModel* g : grids) {
            if (!c.stateColumn)
                continue;
            for (const QString& text : column(*g, 2)) {
                bool known = false;
                // Only states 1 to 13 are tried. State 0 maps to an empty text (see
                // StateTextsMarkersAndCaption), so an empty cell in a stock row fails here.
                for (int s = 1; s <= 13; ++s)
                    known = known || text == stateText(c.states, s, china);
                EXPECT_TRUE(known) << qPrintable(text);
            }
        }
    }
    // The daily ranking's first row is the reference row of both grids and in no list.
    const RankingListData& r0 = set->ranking(ListR0)->data();
    EXPECT_EQ(r0.upper().referenceRows(), 1);
    EXPECT_EQ(r0.lower().referenceRows(), 1);
    EXPECT_EQ(r0.upper().cellText(0, 1), r0.lower().cellText(0, 1));
    // The first plus stock sits in row 1, just below the reference row.
    EXPECT_EQ(QByteArray(r0.plusList().front().key), r0.upper().stockAt(1).key);
    // The buy list's caption counts its rows.
    const BsInfoListData& l0 = set->bsInfo(ListL0)->data();
    // The caption ends with the list's size, for example "... 25 ]" for 25 rows.
    EXPECT_TRUE(l0.caption().endsWith(QStringLiteral("%1 ]").arg(l0.list().size())));
}

// The testers are attached before anything is delivered, so every insert, removal and reset made
// by the two full refills is checked. Fatal mode stops at the first inconsistency.
TEST_P(ListWindowsTest, ModelsStayConsistentThroughRefills)
{
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    for (int id : allWindowIds()) {
        if (TOKBottomDlgEnergy* r = set->ranking(id)) {
            testers.push_back(std::make_unique<QAbstractItemModelTester>(&r->data().upper(), QAbstractItemModelTester::FailureReportingMode::Fatal));
            testers.push_back(std::make_unique<QAbstractItemModelTester>(&r->data().lower(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        } else {
            testers.push_back(std::make_unique<QAbstractItemModelTester>(&set->bsInfo(id)->data().grid(),
                                                                         QAbstractItemModelTester::FailureReportingMode::Fatal));
        }
    }
    deliverAll();
    deliverAll();
    // A pick-list message with nothing in it leaves R5 without rows, and with no rows both grids
    // are hidden. isVisibleTo works although the window was never shown.
    deliver(proto::msg::PickLists, ":");   // every pick list emptied
    EXPECT_FALSE(set->ranking(ListR5)->upperGrid()->isVisibleTo(set->ranking(ListR5)));
    EXPECT_FALSE(set->ranking(ListR5)->lowerGrid()->isVisibleTo(set->ranking(ListR5)));
}

// A double-click on a ranked row or Enter on a selected list row hands that row's stock to the
// frame. The reference row hands over nothing.
TEST_P(ListWindowsTest, DoubleClickAndEnterOpenTheRowsStock)
{
    deliverAll();
    TOKBottomDlgEnergy* r0 = set->ranking(ListR0);
    set->showWindow(ListR0);
    ListGridView* upper = r0->upperGrid();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(r0));
    // The reference row opens nothing; the first ranked row below it opens the plus list's first stock.
    const QRect reference = upper->visualRect(upper->model()->index(0, 1));
    QTest::mouseDClick(upper->viewport(), Qt::LeftButton, {}, reference.center());
    EXPECT_TRUE(frame.shown.isEmpty());
    const QRect first = upper->visualRect(upper->model()->index(1, 1));
    // A single click first selects row 1, then the double-click opens it.
    QTest::mouseClick(upper->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(upper->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_EQ(frame.shown.size(), 1);
    EXPECT_STREQ(frame.shown[0].key, r0->data().plusList().front().key);
    // The whole directory entry goes to the window, with its code and kind.
    EXPECT_EQ(frame.shown[0].kind, store.findExactKey(frame.shown[0].key)->kind);
    EXPECT_NE(frame.shown[0].code[0], 0);

    TOKBottomDlgBSInfo* l2 = set->bsInfo(ListL2);
    set->showWindow(ListL2);
    // The grid needs focus and a selected row for Return to act on. L2 has no reference row, so
    // grid row 2 is list entry 2.
    l2->grid()->setFocus();
    l2->grid()->selectRow(2);
    QTest::keyClick(l2->grid(), Qt::Key_Return);
    ASSERT_EQ(frame.shown.size(), 2);
    EXPECT_STREQ(frame.shown[1].key, l2->data().list()[2].key);

    // Escape hides the list window, and the close button hides the ranking window.
    QTest::keyClick(l2, Qt::Key_Escape);
    EXPECT_FALSE(l2->isVisible());
    r0->closeButton()->click();
    EXPECT_FALSE(r0->isVisible());
}

// Insert on a selected ranked row, or the first item of a row's context menu, emits quickAddWanted
// with the stock and the window id. The tooltip tells the user about the Insert key.
TEST_P(ListWindowsTest, InsertAndTheContextMenuOfferTheQuickAdd)
{
    deliverAll();
    TOKBottomDlgEnergy* r0 = set->ranking(ListR0);
    set->showWindow(ListR0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(r0));
    QSignalSpy wanted(set.get(), &ListWindowSet::quickAddWanted);
    ListGridView* upper = r0->upperGrid();
    EXPECT_TRUE(upper->toolTip().contains(QString::fromUtf8(china ? "反白列,加入自选股" : "反白列,加入自選股")));
    auto cell = [upper](int row) { return upper->visualRect(upper->model()->index(row, 1)).center(); };
    // The reference row offers nothing.
    QTest::mouseClick(upper->viewport(), Qt::LeftButton, {}, cell(0));
    QTest::keyClick(upper, Qt::Key_Insert);
    EXPECT_EQ(wanted.size(), 0);
    // Insert on the first ranked row: the plus list's first stock, as the directory holds it.
    QTest::mouseClick(upper->viewport(), Qt::LeftButton, {}, cell(1));
    QTest::keyClick(upper, Qt::Key_Insert);
    ASSERT_EQ(wanted.size(), 1);
    const STOCK_NAME first = wanted[0][0].value<STOCK_NAME>();
    EXPECT_STREQ(first.key, r0->data().plusList().front().key);
    EXPECT_NE(first.code[0], 0);
    EXPECT_EQ(wanted[0][1].toInt(), int(ListR0));
    // A right click on the next row (the window system turns the press into a context
    // menu event): its menu item adds that row's stock.
    QTest::mousePress(upper->viewport(), Qt::RightButton, {}, cell(2));
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, cell(2), upper->viewport()->mapToGlobal(cell(2)));
    QApplication::sendEvent(upper->viewport(), &menuEvent);
    QTest::mouseRelease(upper->viewport(), Qt::RightButton, {}, cell(2));
    QMenu* menu = upper->contextMenu();
    // The menu opens asynchronously, so the test waits up to 2000 ms for it to appear before
    // clicking its first item.
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().first()).center());
    ASSERT_EQ(wanted.size(), 2);
    EXPECT_STREQ(wanted[1][0].value<STOCK_NAME>().key, r0->data().plusList()[1].key);
    // The quick add only offers the stock. It never asks the frame to show it.
    EXPECT_TRUE(frame.shown.isEmpty());
}

// Shows five windows at a fixed height of 380 and grabs each one. A picture is saved only when
// VQ_RENDER_DIR is set, with a name such as list_<id>_china.png.
TEST_P(ListWindowsTest, RendersTheWindows)
{
    deliverAll();
    const QString out = qEnvironmentVariable("VQ_RENDER_DIR");
    for (int id : {int(ListR0), int(ListR4), int(ListR10), int(ListL0), int(ListL4)}) {
        ListWindowBase* w = set->window(id);
        w->resize(w->width(), 380);
        set->showWindow(id);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        const QImage shot = w->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        if (!out.isEmpty())
            shot.save(QStringLiteral("%1/list_%2_%3.png").arg(out).arg(id).arg(china ? "china" : "taiwan"));
        // The upper grid of a ranking window paints its colour.
        if (TOKBottomDlgEnergy* r = set->ranking(id); r && r->upperGrid()->isVisible()) {
            ListGridView* v = r->upperGrid();
            // The point sits 2 pixels inside the top-left corner of row 1, column 0, away from the
            // grid lines. It is scaled by the device pixel ratio because the grabbed image is in
            // device pixels.
            const QRect cell = v->visualRect(v->model()->index(1, 0));
            const QPoint at = v->viewport()->mapTo(w, cell.topLeft() + QPoint(2, 2));
            EXPECT_EQ(shot.pixelColor(at * shot.devicePixelRatio()), QColor(255, 95, 95)) << id;
        }
        w->hide();
    }
}

// Runs every ListWindowsTest twice, named China and Taiwan after the parameter.
INSTANTIATE_TEST_SUITE_P(Modes, ListWindowsTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "China" : "Taiwan"; });

// ---- the row operations on small rows ----

class RowOperations : public ::testing::Test {
protected:
    void SetUp() override { setMode(true); }
    // Builds one row by hand. signField names the cell that holds the signed value in the cases (3
    // for energy rows, 2 for value rows). It stays -1 for rows placed by their state.
    static ListRow row(int index, QList<QByteArray> cells, int sign = -1, int state = 0)
    {
        ListRow r;
        r.index = index;
        r.cells = std::move(cells);
        r.signField = sign;
        r.state = state;
        return r;
    }
    static const ListTextMode kChina;
};
// China mode with a GB display, in the order chinaMode, gbDisplay.
const ListTextMode RowOperations::kChina{true, true};

// Each case fills a fresh data object, then reads the names of the stock rows in each grid, the
// list sizes and which grids stay shown.
TEST_F(RowOperations, RankingFillsAndFinishes)
{
    struct Case {
        const char* name;
        std::function<void(RankingListData&)> fill;
        QStringList upperNames, lowerNames;   // column 1 of the rows that hold a stock
        int plus, minus;
        bool upperShown, lowerShown;
    };
    const Case cases[] = {
        {"daily energy: first row in both grids, in no list",
         [](RankingListData& d) {
             // The index row comes first. It becomes the reference row of both grids and joins
             // neither list. A (9) goes up and B (-4) goes down.
             d.addRankedRow(row(0, {"1IDX", "Index", "0", "5"}, 3), RankingListData::Ranked::DailyEnergy);
             d.addRankedRow(row(1, {"1A", "A", "1", "9"}, 3), RankingListData::Ranked::DailyEnergy);
             d.addRankedRow(row(2, {"1B", "B", "1", "-4"}, 3), RankingListData::Ranked::DailyEnergy);
             d.padReferenceRows();
         },
         {"A"}, {"B"}, 1, 1, true, true},
        {"intraday energy: a negative first row heads the upper grid",
         [](RankingListData& d) {
             // In the intraday ranking a first row with a negative value (-2) still heads the
             // upper grid.
             d.addRankedRow(row(0, {"1A", "A", "1", "-2"}, 3), RankingListData::Ranked::IntradayEnergy);
             d.addRankedRow(row(1, {"1B", "B", "1", "-4"}, 3), RankingListData::Ranked::IntradayEnergy);
         },
         {"A"}, {"B"}, 1, 1, true, true},
        {"value list: rows by sign, each at its own row",
         [](RankingListData& d) {
             // Both rows carry index 0, yet each ends up in a row of its own: A (3.5) in the upper
             // grid, B (-1.5) in the lower.
             d.addRankedRow(row(0, {"1A", "A", "3.5", "1"}, 2), RankingListData::Ranked::ValueList);
             d.addRankedRow(row(0, {"1B", "B", "-1.5", "1"}, 2), RankingListData::Ranked::ValueList);
             d.finish();
         },
         {"A"}, {"B"}, 1, 1, true, true},
        {"reference state 5 goes up, 6 goes down",
         [](RankingListData& d) {
             d.addStateRow(row(0, {"1A", "A", "5"}, -1, 5), StateTable::Reference);
             d.addStateRow(row(1, {"1B", "B", "6"}, -1, 6), StateTable::Reference);
             d.finish();
         },
         {"A"}, {"B"}, 1, 1, true, true},
        {"no positive row hides the upper grid at finish",
         [](RankingListData& d) {
             // With only a lower row, finish() hides the upper grid and keeps the lower one shown.
             d.addStateRow(row(0, {"1B", "B", "2"}, -1, 2), StateTable::Strength);
             d.finish();
         },
         {}, {"B"}, 0, 1, false, true},
        {"no rows hides both grids",
         [](RankingListData& d) { d.finish(); }, {}, {}, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new, cleared object, so no rows carry over between cases.
        RankingListData d(ListR5, kChina);
        d.clear(100);
        c.fill(d);
        QStringList up, down;
        for (int r = 0; r < d.upper().rowCount(); ++r)
            if (!d.upper().stockAt(r).key.isEmpty())
                up.append(d.upper().cellText(r, 1));
        for (int r = 0; r < d.lower().rowCount(); ++r)
            if (!d.lower().stockAt(r).key.isEmpty())
                down.append(d.lower().cellText(r, 1));
        EXPECT_EQ(up, c.upperNames);
        EXPECT_EQ(down, c.lowerNames);
        EXPECT_EQ(int(d.plusList().size()), c.plus);
        EXPECT_EQ(int(d.minusList().size()), c.minus);
        EXPECT_EQ(d.upperVisible(), c.upperShown);
        EXPECT_EQ(d.lowerVisible(), c.lowerShown);
    }
}

TEST_F(RowOperations, StateTextsMarkersAndCaption)
{
    // The states decide the grid and the list marker. State 4 goes up marked "+", state 3 goes up
    // unmarked, and state 2 goes down marked "-".
    RankingListData d(ListR2, kChina);
    d.clear(100);
    d.setBaseCaption(QStringLiteral("T"));
    d.addStateRow(row(0, {"1A", "A", "4"}, -1, 4), StateTable::Strength);
    d.addStateRow(row(1, {"1B", "B", "3"}, -1, 3), StateTable::Strength);
    d.addStateRow(row(2, {"1C", "C", "2"}, -1, 2), StateTable::Strength);
    d.finish();
    // China mode drops the key's market byte; the emptied row 1 is used first.
    EXPECT_EQ(d.upper().cellText(0, 0), QStringLiteral("A"));
    EXPECT_EQ(d.upper().cellText(0, 2), QString::fromUtf8("    强势"));
    EXPECT_EQ(d.lower().cellText(0, 2), QString::fromUtf8("    弱势"));
    EXPECT_STREQ(d.plusList()[0].name, "A+");
    EXPECT_STREQ(d.plusList()[1].name, "B ");
    EXPECT_STREQ(d.minusList()[0].name, "C-");
    // The caption adds the plus and minus counts to the base caption. A and B are up and C is
    // down, which gives "T ( 2 , 1 )".
    EXPECT_EQ(d.caption(), QStringLiteral("T ( 2 , 1 )"));
    // State texts also depend on the mode. Reference state 5 in Taiwan mode is the Traditional
    // form. Screening state 11 is a single blank, and state 0 is empty.
    EXPECT_EQ(stateText(StateTable::Reference, 5, false), QString::fromUtf8("持續多方"));
    EXPECT_EQ(stateText(StateTable::Screening, 11, true), QStringLiteral(" "));
    EXPECT_EQ(stateText(StateTable::Strength, 0, true), QString());
}

TEST_F(RowOperations, ListWindowRows)
{
    // Fills an L0 list window with a Price update that clears the grid, sets the caption and adds
    // three rows.
    BsInfoListData d(ListL0, kChina);
    QSignalSpy reselect(&d, &BsInfoListData::reselect);
    ListWindowUpdate u;
    u.windowId = ListL0;
    u.op = ListRowOp::Price;
    u.clear = true;
    u.setCaption = true;
    u.caption = QStringLiteral("B");
    u.captionCount = 3;
    u.rows = {row(0, {"0600000", "PF", "1234", "1300", "1200", "1250"}), row(1, {"2900901", "BS", "456", "460", "450", "455"}),
              row(2, {"0600036", "ZS", "x", "", "1", "2"})};
    d.apply(u, 10);
    // Prices arrive in hundredths, so 1234 shows as 12.34. A text that is not a number, here "x",
    // shows as 0.00.
    EXPECT_EQ(d.grid().cellText(0, 2), QStringLiteral("12.34"));
    // Keys of "2" show thousandths in China mode.
    EXPECT_EQ(d.grid().cellText(1, 2), QStringLiteral("0.456"));
    EXPECT_EQ(d.grid().cellText(2, 2), QStringLiteral("0.00"));
    // In China mode the key's first byte becomes a market name in front of the code: "0600000"
    // shows as "沪 600000".
    EXPECT_EQ(d.grid().cellText(0, 0), QString::fromUtf8("沪 600000"));
    EXPECT_EQ(d.caption(), QStringLiteral("B [共有 3 ]"));
    EXPECT_EQ(d.list().size(), 3u);
    // The selected row comes back after a refresh that is long enough, not after a short one.
    d.setSelectedRow(2);
    d.apply(u, 10);
    ASSERT_EQ(reselect.size(), 2);
    EXPECT_EQ(reselect.last().at(0).toInt(), 2);
    u.rows.removeLast();
    d.apply(u, 10);
    EXPECT_EQ(reselect.size(), 2);
    // An index past the directory's count is refused.
    EXPECT_FALSE(d.addPriceRow(row(10, {"0600000", "PF", "1", "1", "1", "1"}), 10));
    EXPECT_TRUE(d.addPriceRow(row(1, {"0600000", "PF", "1", "1", "1", "1"}), 1));
    d.clear(1);
    EXPECT_FALSE(d.addPriceRow(row(1, {"0600000", "PF", "1", "1", "1", "1"}), 1));
}

}  // namespace

// The column titles take the form of the display, whatever the market mode: Taiwan mode
// on a Simplified Chinese system shows simplified titles, also those the server sends.
TEST(ListTitles, FollowTheDisplayNotTheMarketMode)
{
    // The titles follow the display flag, not the market mode. form picks the GB or the Big5 text
    // for each case.
    struct Case {
        const char* name;
        ListTextMode mode;
        bool gbForms;
    };
    const Case cases[] = {
        {"China mode, GB display", {true, true}, true},
        {"China mode, Big5 display", {true, false}, false},
        {"Taiwan mode, GB display", {false, true}, true},
        {"Taiwan mode, Big5 display", {false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = [&c](const char* big5, const char* gb) { return QString::fromUtf8(c.gbForms ? gb : big5); };
        RankingListData r0(ListR0, c.mode);
        EXPECT_EQ(r0.upper().title(1), form("股票名稱", "股票名称"));
        EXPECT_EQ(r0.lower().title(4), form("  散戶   ", "  散户   "));
        RankingListData r2(ListR2, c.mode);
        EXPECT_EQ(r2.upper().title(2), form(" 狀  態 ", " 状  态 "));
        BsInfoListData l0(ListL0, c.mode);
        EXPECT_EQ(l0.grid().title(1), form("  名稱", "  名称"));
        BsInfoListData l2(ListL2, c.mode);
        EXPECT_EQ(l2.grid().title(2), form("  獲利金額  ", "  获利金额  "));
        // The server's titles of the main-force ranking, in the market's code page.
        MarketStore store;
        // The server sends its titles in the market's own code page, GB in China mode and Big5 in
        // Taiwan mode. Whatever arrives, the parsed title comes out in the display's form.
        const QByteArray title = c.mode.chinaMode ? CodePage::encodeGb(u"资金") : CodePage::encodeBig5(u"資金");
        // "1,T,<title>;" describes one window with a single column title.
        const ListMessageResult m = parseListMessage(proto::msg::UserPickList, "1,T," + title + ";", store, c.mode.chinaMode,
                                                     c.mode.gbDisplay, !c.mode.gbDisplay);
        ASSERT_EQ(m.windows.size(), 1);
        ASSERT_EQ(m.windows[0].columnTitles.size(), 1);
        EXPECT_EQ(m.windows[0].columnTitles[0], form("資金", "资金"));
    }
}

// Titles and cells come from the server: their tool tips show them as they are, never
// as markup (an "<img>" in a title would load a picture, "<b>" would bolden).
TEST(ListGrid, ToolTipsShowServerTextsLiterally)
{
    // shown renders a tooltip as rich text and returns its plain text. It gives back the raw
    // string only if the tags were escaped rather than read as markup.
    ListGridModel g;
    g.setColumnCount(2);
    g.setTitle(0, QStringLiteral("<b>Name</b>"));
    g.setTitle(1, QStringLiteral("<img src=\"/etc/x\">"));
    g.setCell(1, 1, QStringLiteral("<i>5</i> & more"));   // grid row 1: the first model row
    auto shown = [](const QVariant& tip) {
        QTextDocument d;
        d.setHtml(tip.toString());
        return d.toPlainText();
    };
    EXPECT_EQ(shown(g.headerData(0, Qt::Horizontal, Qt::ToolTipRole)), QStringLiteral("<b>Name</b>"));
    EXPECT_EQ(shown(g.headerData(1, Qt::Horizontal, Qt::ToolTipRole)), QStringLiteral("<img src=\"/etc/x\">"));
    // A cell's tooltip is the column title, a colon, then the cell text, with both parts left
    // literal.
    EXPECT_EQ(shown(g.data(g.index(0, 1), Qt::ToolTipRole)), QStringLiteral("<img src=\"/etc/x\">: <i>5</i> & more"));
    // What screen readers get stays the plain text.
    EXPECT_EQ(g.data(g.index(0, 1), Qt::AccessibleTextRole).toString(), QStringLiteral("<img src=\"/etc/x\">: <i>5</i> & more"));
}
