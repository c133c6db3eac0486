// The list commands of the function window over a store filled with the demo server's
// directory, screening slots and reference lists: every source installs its entries in
// order with its list-source mark (one table), sources without entries show their
// message and keep the list, the class slices, the picker codes, the tool bar's buttons
// and tips, and PageUp / PageDown through the installed list.

#include "funcwin_fixtures.h"

#include "funcwin/ListCommands.h"
#include "funcwin/ui/ClientAP.h"
#include "funcwin/ui/FuncToolBar.h"
#include "funcwin/ui/QuoteGrid.h"

#include "charts/DailyChart.h"
#include "foundation/FixedField.h"
#include "foundation/Protocol.h"
#include "link/ListMessages.h"
#include "server/Market.h"
#include "server/Payloads.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>

#include <cstring>

#include <map>
#include <memory>

using funcwin::ListSource;
using Kind = funcwin::ListSource::Kind;
using fixtures::FakeHost;

namespace {

const demo::Market& demoMarket()
{
    static demo::Market market = [] {
        demo::Market::Config c;
        c.mode = demo::MarketMode::China;
        c.seed = 7;
        c.sessionDate = QDate(2024, 6, 12);
        c.historyDays = 20;
        demo::Market m(c);
        m.advanceTo(3600);
        return m;
    }();
    return market;
}

QList<QByteArray> keysOf(const std::vector<STOCK_NAME>& list)
{
    QList<QByteArray> out;
    for (const STOCK_NAME& s : list)
        out.append(fixedField(s.key));
    return out;
}

class ListCommandTest : public fixtures::FuncwinTest {
protected:
    void SetUp() override
    {
        FuncwinTest::SetUp();
        ASSERT_TRUE(work.isValid());
        host = std::make_unique<FakeHost>(work.path());
        host->setWindowLists([this](ListSource s) -> const std::vector<STOCK_NAME>* {
            const auto it = windowLists.find({int(s.kind), s.index});
            return it == windowLists.end() ? nullptr : &it->second;
        });
        host->setPopupText([this](const QString& t) { popups.append(t); });
    }
    void TearDown() override
    {
        window.reset();
        host.reset();
        FuncwinTest::TearDown();
    }

    // The demo server's directory, screening slots, reference lists; a user group with a
    // "-" key in its fourth slot; an intraday strong list whose names carry a marker.
    void loadDemoData()
    {
        MarketStore& store = host->store_;
        const demo::Market& m = demoMarket();
        for (const QByteArray& part : demo::payload::directoryParts(m))
            store.loadDirectoryPart(proto::msg::Directory, part);
        ASSERT_TRUE(store.directoryLoaded());
        for (const QByteArray& slot : demo::payload::screeningLists(m))
            store.applyScreeningList(slot);
        const ListMessageResult r = parseListMessage(proto::msg::BuySellLists, demo::payload::buySellLists(m), store,
                                                     true, true, false);
        store.setBuySellLists(r.buyKeys, r.sellKeys);
        ASSERT_FALSE(store.buyList().empty());
        const STOCK_NAME* d = store.entries();
        const QByteArray k0 = d[10].key, k1 = d[11].key, k2 = d[12].key, k4 = d[14].key;
        store.applyUserGroupSection("1;0,Mine," + k0 + ',' + k1 + ',' + k2 + ",-" + k4 + ',' + k4 + ';');
        std::vector<STOCK_NAME> strong{d[20], d[21]};
        std::strcpy(strong[0].name, "+Marked");
        windowLists[{int(Kind::RankingPlus), ListR4}] = strong;
    }

    TFormClient& open()
    {
        window = std::make_unique<TFormClient>(*host, 1);
        QSignalSpy started(window.get(), &TFormClient::pageActivated);
        window->loadSettings(false);
        window->resize(900, 600);
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 3000));
        QTest::qWait(20);
        return *window;
    }

    QAction* button(const char* name) const { return window->funcToolBar()->button(QString::fromLatin1(name)); }

    QTemporaryDir work;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<TFormClient> window;
    std::map<std::pair<int, int>, std::vector<STOCK_NAME>> windowLists;
    QStringList popups;
};

TEST_F(ListCommandTest, EverySourceInstallsItsEntriesInOrderWithItsMark)
{
    loadDemoData();
    const MarketStore& store = host->store_;
    const STOCK_NAME* d = store.entries();
    std::vector<STOCK_NAME> directory(d, d + store.count());
    std::vector<STOCK_NAME> shenzhenA;
    for (const STOCK_NAME& s : directory)
        if (s.key[0] == 'Q')
            shenzhenA.push_back(s);
    ASSERT_FALSE(shenzhenA.empty());
    ASSERT_FALSE(store.indexList().items.empty());
    const SCREENING_LIST& slot = store.screeningSlot(0);
    ASSERT_GT(slot.count, 0);

    TFormClient& w = open();
    // The first show lists the first user group: three stocks up to the "-" key.
    EXPECT_EQ(keysOf(w.stockList()), (QList<QByteArray>{d[10].key, d[11].key, d[12].key}));
    EXPECT_EQ(w.listSourceMark(), "ToolButtonUserStock");

    struct Case {
        const char* what;
        ListSource source;
        std::vector<STOCK_NAME> expected;
        const char* mark;
    };
    const Case cases[] = {
        {"empty user group: the whole directory", ListSource::userGroup(1), directory, "ToolButtonAllStock"},
        {"buy reference list", ListSource::of(Kind::ReferenceBuy), store.buyList(), "ToolButtonBuyStock"},
        {"sell reference list", ListSource::of(Kind::ReferenceSell), store.sellList(), "ToolButtonSellStock"},
        {"screening slot 0", ListSource::of(Kind::ScreeningSlot, 0),
         std::vector<STOCK_NAME>(slot.items, slot.items + slot.count), "ToolButtonHFUD"},
        {"intraday strong stocks", funcwin::kIntradayStrong, windowLists[{int(Kind::RankingPlus), ListR4}],
         "ToolButtonSelRealBSPlus"},
        {"index sub-list", ListSource::of(Kind::IndexList), store.indexList().items, "ToolButtonFutures"},
        {"A shares of Shenzhen", ListSource::of(Kind::PrefixByte, 'Q'), shenzhenA, "ToolButtonAllStock"},
        {"the whole directory", ListSource::of(Kind::StockDirectory), directory, "ToolButtonAllStock"},
        {"user group 1 again", ListSource::userGroup(0), {d[10], d[11], d[12]}, "ToolButtonUserStock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.loadList(c.source);
        EXPECT_EQ(keysOf(w.stockList()), keysOf(c.expected));
        EXPECT_EQ(w.listSourceMark(), c.mark);
        // Only the marking button is down.
        for (const char* b : {"ToolButtonUserStock", "ToolButtonBuyStock", "ToolButtonHFUD", "ToolButtonAllStock", "ToolButtonFutures"})
            EXPECT_EQ(button(b)->isChecked(), QByteArray(b) == c.mark) << b;
        EXPECT_EQ(w.nameList()->count(), int(c.expected.size()));
    }
    EXPECT_TRUE(w.lastMessage().isEmpty());

    // A ranking entry keeps its own (marked) name after the refresh from the directory,
    // and takes everything else of the directory's record.
    w.loadList(funcwin::kIntradayStrong);
    ASSERT_EQ(w.stockList().size(), 2u);
    EXPECT_STREQ(w.stockList()[0].name, "+Marked");
    EXPECT_EQ(w.stockList()[0].kind, d[20].kind);
    EXPECT_STREQ(w.stockList()[1].name, d[21].name);
    // The selection list's drop-down takes that list's tip.
    EXPECT_EQ(button("ToolButtonCommonSelStock")->toolTip(), QString::fromUtf8("即时参考买进强势股"));
}

TEST_F(ListCommandTest, EmptySourcesShowTheirMessageAndKeepTheList)
{
    fixtures::loadSmallDirectory(host->store_, 10);
    TFormClient& w = open();
    // The first user group is empty: the window lists the whole directory.
    ASSERT_EQ(w.stockList().size(), 10u);
    const struct {
        ListSource source;
        const char* message;
    } cases[] = {
        {ListSource::of(Kind::ReferenceBuy), "抱歉,请先行点选 [参考买卖列表] 内的 [参考买进] ,完成后才能使用此功能"},
        {ListSource::of(Kind::ReferenceSell), "抱歉,请先行点选 [参考买卖列表] 内的 [参考卖出] ,完成后才能使用此功能"},
        {ListSource::of(Kind::WindowList, ListL2), "抱歉,请先行点选 [获利排名] 内的 [获利金额] ,完成后才能使用此功能"},
        {ListSource::of(Kind::WindowList, ListL3), "抱歉,请先行点选 [获利排名] 内的 [获利比率] ,完成后才能使用此功能"},
        {ListSource::of(Kind::IndexList), "抱歉，目前无此类资料。"},
        {ListSource::of(Kind::RankingMinus, ListR1), "抱歉，目前无此类股资料参考"},
        {ListSource::of(Kind::ScreeningSlot, 19), "抱歉，目前无此类股资料参考"},
    };
    w.setStockList({host->store_.entries()[3], host->store_.entries()[4]});
    const QList<QByteArray> before = keysOf(w.stockList());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        w.loadList(c.source);
        EXPECT_EQ(w.lastMessage(), QString::fromUtf8(c.message));
        EXPECT_EQ(keysOf(w.stockList()), before);
        EXPECT_EQ(w.listSourceMark(), "ToolButtonAllStock");
        EXPECT_FALSE(button("ToolButtonBuyStock")->isChecked());
    }
    // A class without stocks goes to the frame's pop-up window.
    w.loadList(ListSource::of(Kind::PrefixByte, 'W'));
    EXPECT_EQ(popups, QStringList{QString::fromUtf8(" \r\n*** 无此类股可供查询 ***\r\n ")});
    EXPECT_EQ(keysOf(w.stockList()), before);
}

TEST_F(ListCommandTest, NothingIsListedBeforeTheDirectory)
{
    const funcwin::ListCommandResult r = funcwin::runListCommand(host->store_, ListSource::of(Kind::StockDirectory), {});
    EXPECT_EQ(r.outcome, funcwin::ListCommandResult::Outcome::NotLoaded);
    EXPECT_EQ(r.message, QString::fromUtf8("抱歉,部份资料尚未载入,请稍後再试一次."));
}

TEST_F(ListCommandTest, ClassSlicesAndPickerCodes)
{
    auto stock = [](int kind, int sub, int groupNumber, int position, char prefix) {
        STOCK_NAME s{};
        s.key[0] = prefix;
        s.key[1] = '1';
        s.kind = int16_t(kind);
        s.subKind = uint8_t(sub);
        s.groupNumber = uint8_t(groupNumber);
        s.groupPosition = uint8_t(position);
        return s;
    };
    // "未知-櫃檯": exactly the over-the-counter sub-kinds no other item names.
    const ListSource unknownOtc = ListSource::of(Kind::KindClass, 128, ListSource::kUnknownSub);
    for (int sub : {0, 1, 9, 12, 19, 30, 60, 66, 70, 79, 81})
        EXPECT_TRUE(funcwin::matchesClass(stock(128, sub, 0, 0, 'x'), unknownOtc)) << sub;
    for (int sub : {2, 8, 10, 20, 24, 61, 65, 80})
        EXPECT_FALSE(funcwin::matchesClass(stock(128, sub, 0, 0, 'x'), unknownOtc)) << sub;
    EXPECT_FALSE(funcwin::matchesClass(stock(96, 30, 0, 0, 'x'), unknownOtc));
    EXPECT_TRUE(funcwin::matchesClass(stock(96, 21, 0, 0, 'x'), ListSource::of(Kind::KindClass, 96, ListSource::kUnknownSub)));
    // A class under "全股顯示" with tag 0x50300: group position 3 in any market, with a group.
    const ListSource position3 = ListSource::of(Kind::ClassTag, 0x50300);
    EXPECT_TRUE(funcwin::matchesClass(stock(1, 1, 7, 3, '1'), position3));
    EXPECT_TRUE(funcwin::matchesClass(stock(2, 1, 9, 3, 'R'), position3));
    EXPECT_FALSE(funcwin::matchesClass(stock(1, 1, 0, 3, '1'), position3));
    EXPECT_FALSE(funcwin::matchesClass(stock(1, 1, 7, 4, '1'), position3));
    // Market group 3 (A shares of Shenzhen) with group number 7.
    EXPECT_TRUE(funcwin::matchesClass(stock(2, 1, 7, 3, 'Q'), ListSource::of(Kind::ClassTag, 0x30307)));
    EXPECT_FALSE(funcwin::matchesClass(stock(1, 1, 7, 3, '1'), ListSource::of(Kind::ClassTag, 0x30307)));

    EXPECT_EQ(funcwin::sourceForPickerCode("24"), ListSource::of(Kind::ClassTag, 0x50500));
    EXPECT_EQ(funcwin::sourceForPickerCode("50"), ListSource::userGroup(9));
    EXPECT_EQ(funcwin::sourceForPickerCode("51"), ListSource::userGroup(0));
    EXPECT_EQ(funcwin::sourceForPickerCode("70"), funcwin::kIntradayStrong);
    EXPECT_EQ(funcwin::sourceForPickerCode("73"), ListSource::of(Kind::RankingMinus, ListR5));
    EXPECT_EQ(funcwin::sourceForPickerCode("80"), ListSource::of(Kind::ScreeningSlot, 6));
    EXPECT_EQ(funcwin::sourceForPickerCode("87"), ListSource::of(Kind::ScreeningSlot, 12));
    EXPECT_EQ(funcwin::sourceForPickerCode("89"), ListSource::of(Kind::ScreeningSlot, 18));
    EXPECT_FALSE(funcwin::sourceForPickerCode("42"));
    EXPECT_FALSE(funcwin::sourceForPickerCode("x"));
}

TEST_F(ListCommandTest, ToolBarMenusRunListCommandsAndTipsFollowTheButtons)
{
    loadDemoData();
    host->store_.applyGroupTables(demo::payload::serverSettings(demoMarket(), proto::settings::GroupTables).mid(2));
    TFormClient& w = open();
    // The picker's code "71" lists the buy reference list.
    STOCK_NAME code{};
    std::strcpy(code.code, "71");
    w.showStock(code);
    EXPECT_EQ(keysOf(w.stockList()), keysOf(host->store_.buyList()));
    EXPECT_TRUE(button("ToolButtonBuyStock")->isChecked());

    // A heads-and-ranks menu item: the market rank "SH_A Vibration" is screening slot 0.
    QAction* vibration = w.funcToolBar()->itemFor(ListSource::of(Kind::ScreeningSlot, 0));
    ASSERT_NE(vibration, nullptr);
    EXPECT_TRUE(vibration->text().contains(QStringLiteral("SH_A Vibration")));
    vibration->trigger();
    EXPECT_EQ(w.listSourceMark(), "ToolButtonHFUD");
    EXPECT_TRUE(vibration->isChecked());
    EXPECT_TRUE(button("ToolButtonHFUD")->isChecked());
    EXPECT_FALSE(button("ToolButtonBuyStock")->isChecked());
    // An energy item without a list keeps the heads mark and its radio item.
    QAction* energy = w.funcToolBar()->itemFor(ListSource::of(Kind::RankingPlus, ListR1));
    ASSERT_NE(energy, nullptr);
    energy->trigger();
    EXPECT_EQ(w.listSourceMark(), "ToolButtonHFUD");
    EXPECT_TRUE(vibration->isChecked());
    EXPECT_FALSE(energy->isChecked());

    // The class menu, built from the server's group name tables: the first class lists
    // every stock of its group position in any market.
    QAction* firstClass = w.funcToolBar()->itemFor(ListSource::of(Kind::ClassTag, 0x50100));
    ASSERT_NE(firstClass, nullptr);
    EXPECT_FALSE(firstClass->text().isEmpty());
    std::vector<STOCK_NAME> expected;
    for (int i = 0; i < host->store_.count(); ++i) {
        const STOCK_NAME& s = host->store_.entries()[i];
        if (s.groupNumber != 0 && s.groupPosition == 1)
            expected.push_back(s);
    }
    ASSERT_FALSE(expected.empty());
    firstClass->trigger();
    EXPECT_EQ(keysOf(w.stockList()), keysOf(expected));
    EXPECT_EQ(w.listSourceMark(), "ToolButtonAllStock");
    EXPECT_TRUE(firstClass->isChecked());

    // Toggle tips in both forms; the name-list switch hides the name list.
    QAction* names = button("ToolButtonNameList");
    EXPECT_EQ(names->toolTip(), QString::fromUtf8("关闭-商品列表"));
    names->trigger();
    EXPECT_EQ(names->toolTip(), QString::fromUtf8("打开-商品列表"));
    EXPECT_FALSE(w.nameList()->isVisibleTo(&w));
    // A list command away from the quote page shows the name list again.
    w.switchToPage(funcwin::Page::Day);
    w.loadList(ListSource::userGroup(0));
    EXPECT_TRUE(w.nameList()->isVisibleTo(&w));
    EXPECT_TRUE(names->isChecked());

    // A display option reaches the chart's frame and the window's settings.
    QAction* priceLine = button("ToolButtonPriceLine");
    const bool was = priceLine->isChecked();
    priceLine->trigger();
    EXPECT_EQ(bool(w.dayChart().frame().showCursorPrice), !was);
    EXPECT_EQ(w.settings().showCursorPrice, !was);
    EXPECT_EQ(priceLine->toolTip(), QString::fromUtf8(was ? "打开-价位线" : "关闭-价位线"));
}

TEST_F(ListCommandTest, PageKeysStepThroughTheListOnChartPages)
{
    loadDemoData();
    TFormClient& w = open();
    ASSERT_EQ(w.stockList().size(), 3u);
    w.switchToPage(funcwin::Page::Day);
    QTest::qWait(10);
    auto press = [&](Qt::Key key) {
        QTest::keyClick(w.pageControl(), key);
        return QByteArray(w.currentStock().key);
    };
    const auto& list = w.stockList();
    EXPECT_EQ(press(Qt::Key_PageDown), QByteArray(list[1].key));
    EXPECT_EQ(press(Qt::Key_PageDown), QByteArray(list[2].key));
    EXPECT_EQ(press(Qt::Key_PageDown), QByteArray(list[2].key));   // the last row: nothing
    EXPECT_EQ(press(Qt::Key_PageUp), QByteArray(list[1].key));
    EXPECT_EQ(press(Qt::Key_PageUp), QByteArray(list[0].key));
    EXPECT_EQ(press(Qt::Key_PageUp), QByteArray(list[0].key));     // the first row: nothing
    EXPECT_EQ(w.nameList()->currentRow(), 0);
    // On the quote page PageDown is the grid's own.
    w.switchToPage(funcwin::Page::Quote);
    const QByteArray current = w.currentStock().key;
    QTest::keyClick(w.quoteGrid(), Qt::Key_PageDown);
    EXPECT_EQ(QByteArray(w.currentStock().key), current);
}

}  // namespace

namespace {

TEST_F(ListCommandTest, TaiwanModeShowsTheBig5TipsAndItsClassMenus)
{
    fixtures::setMode(false);
    host = std::make_unique<FakeHost>(work.path());
    TFormClient& w = open();
    EXPECT_EQ(button("ToolButtonNameList")->toolTip(), QString::fromUtf8("關閉-商品列表"));
    EXPECT_EQ(button("ToolButtonBuyStock")->toolTip(), QString::fromUtf8("參考買進股"));
    EXPECT_EQ(button("ToolButtonHFUD")->toolTip(), QString::fromUtf8("參考可能頭部，底部，超漲，超跌"));
    QAction* unknownOtc = w.funcToolBar()->itemFor(ListSource::of(Kind::KindClass, 128, ListSource::kUnknownSub));
    ASSERT_NE(unknownOtc, nullptr);
    EXPECT_EQ(unknownOtc->text(), QString::fromUtf8("未知-櫃檯"));
    // Before the directory a list command says so and lists nothing.
    unknownOtc->trigger();
    EXPECT_EQ(w.lastMessage(), QString::fromUtf8("抱歉,部份資料尚未載入,請稍後再試一次."));
    EXPECT_TRUE(w.stockList().empty());
}

}  // namespace

namespace {

TEST_F(ListCommandTest, NameListRowsOpenByDoubleClickOrEnterAndOptionsSurviveARestart)
{
    loadDemoData();
    TFormClient& w = open();
    ASSERT_EQ(w.stockList().size(), 3u);
    const QByteArray second = w.stockList()[1].key;
    // A single click only selects (the single-click option is off).
    QListWidget* names = w.nameList();
    const QRect row1 = names->visualItemRect(names->item(1));
    QTest::mouseClick(names->viewport(), Qt::LeftButton, {}, row1.center());
    EXPECT_EQ(w.activePage(), funcwin::Page::Quote);
    // A double-click on the quote page opens the row's stock on the tick page.
    QTest::mouseDClick(names->viewport(), Qt::LeftButton, {}, row1.center());
    EXPECT_EQ(w.activePage(), funcwin::Page::Tick);
    EXPECT_EQ(QByteArray(w.currentStock().key), second);
    // Enter on another row chooses it on the page that is open.
    names->setCurrentRow(2);
    QTest::keyClick(names, Qt::Key_Return);
    EXPECT_EQ(QByteArray(w.currentStock().key), QByteArray(w.stockList()[2].key));
    EXPECT_EQ(w.activePage(), funcwin::Page::Tick);

    // A display option chosen on the tool bar is there again in the next window.
    QAction* storage = button("ToolButtonStorageMark");
    const bool was = storage->isChecked();
    storage->trigger();
    w.funcToolBar()->findChild<QMenu*>(QStringLiteral("MenuTrendModes"))->actions().at(2)->trigger();   // compare
    w.saveSettings();
    window.reset();
    TFormClient& again = open();
    EXPECT_EQ(button("ToolButtonStorageMark")->isChecked(), !was);
    EXPECT_EQ(again.settings().showTrend, funcwin::WindowSettings::TrendBoth);
    EXPECT_TRUE(button("ToolButtonTrend")->isChecked());
    EXPECT_EQ(bool(again.dayChart().frame().showStorageMark), !was);
}

}  // namespace

namespace {

TEST_F(ListCommandTest, ServiceAndHelpButtonsShowForLongAddressesAndOpenOnlyWebLinks)
{
    host->addresses["QV_COMPSERVICE"] = "http://127.0.0.1/service";
    host->addresses["QV_HELPCOMMON"] = "-";
    open();
    EXPECT_TRUE(button("ToolButtonUC")->isVisible());
    EXPECT_FALSE(button("ToolButtonHelp")->isVisible());
    EXPECT_EQ(button("ToolButtonHelp")->toolTip(), QString::fromUtf8("帮助，功能说明"));
    EXPECT_TRUE(FuncToolBar::browsableUrl("https://127.0.0.1/help").isValid());
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "http:", "http://", "ftp://127.0.0.1/x", "abc"})
        EXPECT_FALSE(FuncToolBar::browsableUrl(bad).isValid()) << bad;
    // The settings of a later login (a relink) bring other addresses: the buttons follow.
    host->addresses["QV_COMPSERVICE"] = "";
    host->addresses["QV_HELPCOMMON"] = "http://127.0.0.1/help/index.html";
    window->updateWebPages();
    EXPECT_FALSE(button("ToolButtonUC")->isVisible());
    EXPECT_TRUE(button("ToolButtonHelp")->isVisible());
}

TEST_F(ListCommandTest, AnAmpersandInAGroupOrPageServiceNameShowsAsItself)
{
    USER_GROUP g{};
    std::strcpy(g.name, "R&D");
    host->store_.setUserGroup(2, g);
    host->services.push_back({"Q&A", "http://127.0.0.1/qa"});
    TFormClient& w = open();
    w.funcToolBar()->reloadUserGroups();
    w.updateWebPages();
    auto* group = w.funcToolBar()->findChild<QAction*>(QStringLiteral("UserGroup3"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->iconText(), QStringLiteral("R&D"));   // what the menu shows, no shortcut
    auto* services = w.funcToolBar()->findChild<QMenu*>(QStringLiteral("MenuPageService"));
    ASSERT_NE(services, nullptr);
    ASSERT_FALSE(services->actions().isEmpty());
    EXPECT_EQ(services->actions().first()->iconText(), QStringLiteral("Q&A"));
}

TEST_F(ListCommandTest, TheCommonStockListButtonShowsWhileTheServerHasSentAList)
{
    loadDemoData();
    TFormClient& w = open();
    EXPECT_FALSE(button("ToolButtonCommonStockList")->isVisible());
    // A list arrives (and the frame tells its windows), then the link drops it.
    const STOCK_NAME& s = host->store_.entries()[0];
    ASSERT_TRUE(host->store_.applyCommonList("2;1,T,K;" + QByteArray::number(s.kind) + ',' + QByteArray(s.code) + ';'));
    w.commonListsChanged();
    EXPECT_TRUE(button("ToolButtonCommonStockList")->isVisible());
    host->store_.clearCommonLists();
    w.commonListsChanged();
    EXPECT_FALSE(button("ToolButtonCommonStockList")->isVisible());
}

}  // namespace
