// The main menu: every command with its captions in both forms; the list commands
// send their request and show their window; the switches store their values and reach
// the function windows; the save-data question, the print question, the update
// command and the server's help entries; web addresses open only as http or https; the
// industry ranking lists a chosen group, and a list window's quick add hides it.

#include "mainframe_fixtures.h"

#include "funcwin/ui/ClientAP.h"
#include "mainframe/MainAP.h"
#include "screening/ui/AP_SerchStock.h"
#include "futures/ui/FuturesSynthesis.h"
#include "auxwin/ui/RunExternalApp.h"
#include "mainframe/PasswordDlg.h"
#include "mainframe/WebAddress.h"
#include "screening/ui/DlgListStock.h"
#include "screening/ui/ListWindows.h"
#include "userstocks/ui/ChoiceStock.h"
#include "userstocks/ui/CommonStockList.h"
#include "funcwin/ui/WindowBeep.h"
#include "user_input.h"

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QListWidget>
#include <QMenuBar>
#include <QTableView>
#include <QToolButton>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QToolBar>

using fixtures::FakeKeyring;
using fixtures::FakeLink;

namespace {

// Each test builds one whole frame over the fake link and keyring, with data files in `work`, a
// folder apart from the settings folder. start() is a separate step so a test can call setMode
// first: FakeLink reads the CodePage mode in its constructor, so the mode must be set before the
// frame and link exist.
class MenuTest : public fixtures::SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_TRUE(work.isValid());
        // Written to the settings store before any frame is built, so the frame finds it from its
        // first read.
        setAppValue("AgreementAccepted", "1");
    }
    void TearDown() override
    {
        // Closing before reset lets the frame's close handling run while the link still exists.
        // The frame goes before the link because it was handed link.get(), a plain pointer.
        if (frame)
            frame->close();
        frame.reset();
        link.reset();
        SettingsTest::TearDown();
    }
    void start()
    {
        // The link's data files live in `work`, the folder that the save-data question is expected
        // to name.
        link = std::make_unique<FakeLink>(work.path());
        frame = std::make_unique<TFormMainAP>(link.get(), &keyring, TFormMainAP::Options{});
        // Web addresses are collected in `opened` rather than handed to a browser. Returning true
        // reports each open as done, so the frame carries on as after a real open.
        frame->setUrlOpener([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
        // Shown so that visibility checks and the message boxes parented to the frame behave as on
        // screen.
        frame->show();
    }
    void loadDirectory()
    {
        // Five records with codes 600000 to 600004 and names Stock0 to Stock4, each ended by byte
        // 0x01. The same header text and record layout return in the industry test, with group
        // fields filled in.
        QByteArray records;
        for (int i = 0; i < 5; ++i)
            records += "1,0,0,2,60000" + QByteArray::number(i) + ",Stock" + QByteArray::number(i) + '\x01';
        ASSERT_TRUE(link->parser().dispatchDecompressed(237, "5,1,0," + records));
    }
    QAction* action(const char* name) const
    {
        // EXPECT rather than ASSERT, since ASSERT_* may only be used in functions returning void.
        // A null result is still handed back and the name is streamed, so the failure says which
        // entry is missing.
        QAction* a = frame->menuAction(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // The message box of that name once it is up.
    QMessageBox* box(const char* name)
    {
        // The boxes come up through the event loop, so this polls for up to 3000 ms. qWaitFor
        // spins the loop between polls. Its result is ignored because callers check what is
        // returned. On timeout it returns whatever the last poll found: null, or a box that is not
        // yet visible.
        QMessageBox* found = nullptr;
        (void)QTest::qWaitFor([&] {
            found = frame->findChild<QMessageBox*>(QString::fromLatin1(name));
            return found && found->isVisible();
        }, 3000);
        return found;
    }
    void answer(QMessageBox* b, QMessageBox::StandardButton button)
    {
        ASSERT_NE(b, nullptr);
        // Clicks the box's own standard button, as a user would, so the frame's handler for that
        // answer runs.
        b->button(button)->click();
        // A short wait lets the event loop close the box and run the frame's follow-up before the
        // caller checks its results.
        QTest::qWait(20);
    }

    QTemporaryDir work;
    // Passed to the frame by address. Declared before `frame`, so as a member it is destroyed
    // after the frame.
    FakeKeyring keyring;
    std::unique_ptr<FakeLink> link;
    std::unique_ptr<TFormMainAP> frame;
    // Every address the frame asked to open, in order, so tests can check both how many opened and
    // which.
    QList<QUrl> opened;
};

// One menu command's caption in the traditional form (big5) and the simplified form (gb). Both are
// UTF-8 literals compared through QString::fromUtf8.
struct Caption {
    const char* name;
    const char* big5;
    const char* gb;
};

// The two forms are not always a plain script change. For Action3DaysRatio the big5 text has a
// full-width comma and a trailing space, while the gb text has an ASCII comma and none.
// ActionUserPickStock uses other words altogether. The exact comparison therefore checks each
// form's own text.
const Caption kCaptions[] = {
    {"ActionNew", "新建功能視窗 &New", "新建功能视窗 &New"},
    {"ActionRestorePosition", "股票表列視窗位置還原 Restore&Position", "股票表列视窗位置还原 Restore&Position"},
    {"ActionSaveInfo", "開啟離線查看功能 &SaveInfo", "开启离线查看功能 &SaveInfo"},
    {"ActionMultiMonitor", "開啟多屏幕操作功能 &MultiMonitor", "开启多屏幕操作功能 &MultiMonitor"},
    {"ActionPrint", "列印目前視窗 Print S&creen", "打印目前视窗 Print S&creen"},
    {"ActionRelink", "重新連線 &Relink", "重新连线 &Relink"},
    {"ActionUpdate", "程式更新換版 &Update", "软件更新换版 &Update"},
    {"ActionQuit", "離開 &Quit", "离开 &Quit"},
    {"ActionDayEnergy", "近日力道能量 &DayEnergy", "近日力道能量 &DayEnergy"},
    {"ActionRealEnergy", "即時力道能量 &RealEnergy", "即时力道能量 &RealEnergy"},
    {"ActionEndPickStock", "日線盤後參考選股 &EndPickStock", "日线盘后参考选股 &EndPickStock"},
    {"ActionRealPickStock", "日線即時參考選股 &RealPickStock", "日线即时参考选股 &RealPickStock"},
    {"ActionBSPickStock", "即時參考強弱勢股 &BS_PickStock", "即时参考强弱势股 BS_&PickStock"},
    {"ActionMainEnergy", "參考近日主力量能比排名 &MainEnergy  plus sort", "参考近日主力量能比排名 &MainEnergy  plus sort"},
    {"ActionUserPickStock", "條件式選股表列 &User define pickstock", "智能选股表列 &User define pickstock"},
    {"ActionBuyList", "參考買進 &BuyList", "参考买进 &BuyList"},
    {"ActionSellList", "參考賣出 &SellList", "参考卖出 &SellList"},
    {"ActionIndustryRanking", "行業別排名 &Industry Ranking", "行业别排名 &Industry Ranking"},
    {"ActionHeadFundus", "參考可能頭部底部 &HeadFundus List", "参考可能头部底部 &HeadFundus List"},
    {"ActionOverUpDown", "參考可能超漲超跌 &OverUpDown List", "参考可能超涨超跌 &OverUpDown List"},
    {"ActionLastedBuySell", "參考持續多(空)方列表 &Lasted BuySellList", "参考继续持仓(空仓)列表 &Lasted BuySellList"},
    {"Action3DaysRatio", "參考近3日主力，大戶量能比 &3 days energy ratio ", "参考近3日主力,大户量能比 &3 days energy ratio"},
    {"Action6DaysRatio", "參考近6日主力，大戶量能比 &6 days energy ratio ", "参考近6日主力,大户量能比 &6 days energy ratio"},
    {"ActionMoneyList", "獲利金額 &MoneyList", "获利金额 &MoneyList"},
    {"ActionPercentList", "獲利比率 &PercentList", "获利比率 &PercentList"},
    {"ActionUserStock", "自選股管理 &UserStock", "自选股管理 &UserStock"},
    {"ActionWarningStock", "決策警示 &WarningStock", "决策警铃 &WarningStock"},
    {"ActionGraphics", "圖形設置 &Graphics ", "图形设置 &Graphics "},
    {"ActionQuoteSetup", "報價項目設置 &Quote", "报价项目设置 &Quote"},
    {"ActionOtherSetup", "其他設置 &Other", "其他设置 &Other"},
    {"ActionSerchStock", "智能選股設置 S&erchStock", "智能选股设置 S&erchStock"},
    {"ActionExternalRun", "外部程式設定(下單) &External Run", "外部程序设定(下单) &External Run"},
    {"ActionStockNameRight", "股名表右邊顯示 StockName &Right", "股名表右边显示 StockName &Right"},
    {"ActionHideTools", "隱藏工具列 Hide &Tools Bar", "隐藏工具列 Hide &Tools Bar"},
    {"ActionHideFunc", "隱藏功能列 Hide &Func Bar", "隐藏功能列 Hide &Func Bar"},
    {"ActionSingleClick", "啟動單擊模式 Use &Single Click", "启动单击模式 Use &Single Click"},
    {"ActionStockNameQuote", "股名表顯示簡易報價 StockName &Quote", "股名表显示简易报价 StockName &Quote"},
    {"ActionStandard", "標準 &Standard", "标准 &Standard"},
    {"ActionHoriz", "水平並列 &Horiz", "水平并列 &Horiz"},
    {"ActionVertical", "垂直並列 &Vertical", "垂直并列 &Vertical"},
    {"ActionCascade", "疊層 &Cascade", "叠层 &Cascade"},
    {"ActionFutures", "期指綜合係數圖表 &Futures synthesis", "期指综合系数图表 &Futures synthesis"},
    {"ActionTrendTop", "大盤多空趨勢圖上層顯示 Weight Index &Top", "大盘多空趋势图上层显示 Weight Index &Top"},
    {"ActionTrendClose", "關閉大盤多空趨勢圖 Close &Weight Index", "关闭大盘多空趋势图 Close &Weight Index"},
    {"ActionContract", "同意書 &Contract", "同意书 &Contract"},
    {"ActionUserHelp", "操作說明 &UserHelp", "操作说明 &UserHelp"},
    {"ActionAbout", "關於... &About...", "关於... &About..."},
};

TEST_F(MenuTest, EveryCommandCarriesItsCaptionInBothForms)
{
    // false gives setMode(true, false): China mode on a simplified system, showing GB. true gives
    // setMode(false, true): Taiwan mode on a Traditional Chinese system.
    for (const bool traditional : {false, true}) {
        SCOPED_TRACE(traditional ? "Big5 display" : "GB display");
        fixtures::setMode(!traditional, traditional);
        start();
        for (const Caption& c : kCaptions)
            if (QAction* a = action(c.name))
                EXPECT_EQ(a->text(), QString::fromUtf8(traditional ? c.big5 : c.gb)) << c.name;
        QStringList menus;
        for (QAction* m : frame->menuBar()->actions())
            menus << m->text();
        // The first menu's title is the same in both modes; the other seven differ by form.
        EXPECT_EQ(menus, traditional ? QStringList({"主功能 &MainMenu", "力道能量 &Energy", "選股 &Pick", "狀態表列 &List",
                                                    "獲利排名 &GainList", "設置 &Setup", "視窗 &Windows", "說明 &Help"})
                                     : QStringList({"主功能 &MainMenu", "力道能量 &Energy", "选股 &Pick", "状态表列 &List",
                                                    "获利排名 &GainList", "设置 &Setup", "视窗 &Windows", "帮助 &Help"}));
        // The contract entry exists with its caption but stays hidden in both modes.
        EXPECT_FALSE(action("ActionContract")->isVisible());
        // Frame and link are dropped at the end of each round, so the next start() builds both in
        // the new mode; TearDown then sets China mode again.
        frame->close();
        frame.reset();
        link.reset();
    }
}

TEST_F(MenuTest, ListCommandsSendTheirRequestAndShowTheirWindow)
{
    struct Case { const char* action; int window; int request; };
    // A request of -1 means the command opens its window without sending any list request. For
    // example, ActionRealEnergy shows window ListR1 and sends request 4, while ActionDayEnergy
    // shows ListR0 and sends none.
    const Case cases[] = {
        {"ActionDayEnergy", ListR0, -1}, {"ActionRealEnergy", ListR1, 4}, {"ActionEndPickStock", ListR2, 6},
        {"ActionRealPickStock", ListR3, 5}, {"ActionBSPickStock", ListR4, -1}, {"ActionHeadFundus", ListR5, -1},
        {"ActionOverUpDown", ListR6, -1}, {"Action3DaysRatio", ListR7, -1}, {"Action6DaysRatio", ListR8, -1},
        {"ActionLastedBuySell", ListR9, -1}, {"ActionMainEnergy", ListR10, -1}, {"ActionBuyList", ListL0, 0},
        {"ActionSellList", ListL1, 1}, {"ActionMoneyList", ListL2, 2}, {"ActionPercentList", ListL3, 3},
        {"ActionUserPickStock", ListL4, -1},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        link->listRequests.clear();
        action(c.action)->trigger();
        lists::ListWindowBase* w = frame->listWindows()->window(c.window);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        // (An empty QList is compared through a null pointer: compare sizes and values.)
        EXPECT_EQ(link->listRequests.size(), c.request < 0 ? 0 : 1);
        // value(0, -1) yields -1 on an empty list, so the no-request cases compare equal to -1.
        EXPECT_EQ(link->listRequests.value(0, -1), c.request);
        // Hidden again so that each case's visibility check sees only its own command's effect.
        w->hide();
    }
    // The futures index is asked for and the synthesis window shows.
    link->listRequests.clear();
    action("ActionFutures")->trigger();
    EXPECT_EQ(link->listRequests, QList<int>{7});
    ASSERT_NE(frame->futuresWindows(), nullptr);
    EXPECT_TRUE(frame->futuresWindows()->window(0)->isVisible());
    // Only series 0 is shown; every other series window of the synthesis stays hidden.
    for (int s = 1; s < futures::kSeriesCount; ++s)
        EXPECT_FALSE(frame->futuresWindows()->window(s)->isVisible());
    frame->futuresWindows()->hideAll();
    // The screening dialog opens.
    action("ActionSerchStock")->trigger();
    ASSERT_NE(frame->serchStockDialog(), nullptr);
    EXPECT_TRUE(frame->serchStockDialog()->isVisible());
    // Cancel closes the screening dialog before the next command opens its form.
    frame->serchStockDialog()->cancelButton()->click();
    // The external programs form opens in its set-up mode.
    action("ActionExternalRun")->trigger();
    ASSERT_NE(frame->externalApps(), nullptr);
    EXPECT_TRUE(frame->externalApps()->isVisible());
    frame->externalApps()->close();
    // Restore position lays the windows out and says so.
    action("ActionRestorePosition")->trigger();
    answer(box("RestoredBox"), QMessageBox::Ok);
}

TEST_F(MenuTest, SwitchesStoreTheirValuesAndReachTheWindows)
{
    start();
    // Loading the stock records causes the frame to open its first function window, which the wait
    // below picks up.
    loadDirectory();
    // The directory opens the first window by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->functionWindows().size() == 1; }, 3000));
    TFormClient* w = frame->functionWindows().first();
    struct Case { const char* action; const char* value; };
    for (const Case& c : {Case{"ActionStockNameRight", "StockNameRight"}, Case{"ActionSingleClick", "SingleClick"},
                          Case{"ActionStockNameQuote", "CommonStockListShowQuote"}, Case{"ActionTrendClose", "WeightIndexClose"}}) {
        SCOPED_TRACE(c.action);
        // The check mark and the stored value go together (the trend panel starts closed).
        for (int i = 0; i < 2; ++i) {
            action(c.action)->trigger();
            EXPECT_EQ(appValue(QString::fromLatin1(c.value)), action(c.action)->isChecked() ? "1" : "0");
        }
    }
    action("ActionHideTools")->trigger();
    QTest::qWait(20);
    // isVisibleTo is relative to the function window, so the check does not depend on the window
    // being on screen.
    EXPECT_FALSE(w->toolBar()->isVisibleTo(w));
    // A window opened while the switch is on follows it.
    TFormClient* second = frame->newFunctionWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->toolBar()->isVisibleTo(second));
    action("ActionHideTools")->trigger();
    QTest::qWait(20);
    EXPECT_TRUE(w->toolBar()->isVisibleTo(w));

    // The trend panel moves to the top and back.
    action("ActionTrendTop")->trigger();
    // Moving the trend panel to the top stores the panel as not closed. ActionTrendClose was
    // triggered twice above, so it ends in its starting state.
    EXPECT_EQ(appValue("WeightIndexClose"), "0");
    action("ActionTrendTop")->trigger();

    // Tiling: one above the other, then side by side.
    action("ActionHoriz")->trigger();
    const QList<QMdiSubWindow*> subs = frame->mdiArea()->subWindowList();
    // The first window from the records plus the one opened by newFunctionWindow.
    ASSERT_EQ(subs.size(), 2);
    // Tiled horizontally the two share a width and stack at different heights. Tiled vertically,
    // below, they share a height and sit at different x.
    EXPECT_EQ(subs[0]->width(), subs[1]->width());
    EXPECT_NE(subs[0]->y(), subs[1]->y());
    action("ActionVertical")->trigger();
    EXPECT_EQ(subs[0]->height(), subs[1]->height());
    EXPECT_NE(subs[0]->x(), subs[1]->x());
}

TEST_F(MenuTest, SaveDataAsksBeforeItIsSwitchedOn)
{
    start();
    QAction* save = action("ActionSaveInfo");
    save->trigger();
    QMessageBox* question = box("SaveInfoQuestion");
    ASSERT_NE(question, nullptr);
    // The question names the data folder in native separators: the link's work folder.
    EXPECT_TRUE(question->text().contains(QDir::toNativeSeparators(work.path())));
    // The entry stays unchecked while the question is open; it is checked only after Yes.
    EXPECT_FALSE(save->isChecked());
    answer(question, QMessageBox::No);
    EXPECT_FALSE(save->isChecked());
    // After No neither the link nor the check mark changes.
    EXPECT_FALSE(link->saveData);

    save->trigger();
    answer(box("SaveInfoQuestion"), QMessageBox::Yes);
    EXPECT_TRUE(save->isChecked());
    EXPECT_TRUE(link->saveData);
    // After Yes the switch reaches the link, through setSaveData, and the store as "1".
    EXPECT_EQ(appValue("SaveInfo"), "1");

    save->trigger();
    // Switching off asks nothing: a box with only Ok comes up, the link stops saving and the store
    // holds "0".
    answer(box("SaveInfoOffBox"), QMessageBox::Ok);
    EXPECT_FALSE(link->saveData);
    EXPECT_EQ(appValue("SaveInfo"), "0");
}

TEST_F(MenuTest, UpdateAndHelpOpenOnlyWebAddressesInTheBrowser)
{
    start();
    // No update address: said so, nothing opens.
    action("ActionUpdate")->trigger();
    // Without an update address the command shows a notice and opens nothing.
    answer(box("UpdateUnavailableBox"), QMessageBox::Ok);
    EXPECT_TRUE(opened.isEmpty());

    // Both messages go through the real parser. The first names an https update address and a
    // file: address for About. The second gives three help entries: a GB-encoded caption with an
    // address lacking a scheme, a javascript: address, and a caption containing markup.
    ASSERT_TRUE(link->parser().dispatchDecompressed(253, "3;QV_UPDATE https://downloads.example.org/new;QV_ABOUT file:///etc/passwd;"));
    ASSERT_TRUE(link->parser().dispatchDecompressed(
        253, "1;" + CodePage::encodeGb(u"首页") + " www.example.org/a&b;Bad javascript:alert(1);<b>x</b> http://127.0.0.1/;"));
    action("ActionUpdate")->trigger();
    QMessageBox* question = box("UpdateQuestion");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->text().contains(QStringLiteral("downloads.example.org")));
    // No is the default, so pressing Enter on the question opens nothing.
    EXPECT_EQ(question->defaultButton(), question->button(QMessageBox::No));
    answer(question, QMessageBox::No);
    EXPECT_TRUE(opened.isEmpty());
    action("ActionUpdate")->trigger();
    answer(box("UpdateQuestion"), QMessageBox::Yes);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://downloads.example.org/new")));
    // The update only opens the address; the frame stays shown.
    EXPECT_TRUE(frame->isVisible());   // the program keeps running

    // Help entries: the server's captions as plain text; "http://" put in front where missing.
    const QList<QAction*> items = frame->helpMenu()->actions();
    ASSERT_GE(items.size(), 3);
    // The GB-encoded caption comes out as Unicode text. The markup in the third caption is shown
    // as written, not rendered.
    EXPECT_EQ(items[0]->text(), QString::fromUtf8("首页"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("<b>x</b>"));
    items[0]->trigger();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1], QUrl(QStringLiteral("http://www.example.org/a&b")));
    items[1]->trigger();   // javascript: is no web address
    answer(box("AddressRefusedBox"), QMessageBox::Ok);
    EXPECT_EQ(opened.size(), 2);
    // "About" leads to a file: it is refused.
    emit frame->helpMenu()->aboutToShow();
    // Once the menu is about to show, About is enabled because it has an address, and User Help is
    // disabled because no address was given for it.
    EXPECT_TRUE(action("ActionAbout")->isEnabled());
    EXPECT_FALSE(action("ActionUserHelp")->isEnabled());
    action("ActionAbout")->trigger();
    // The file: address behind About is refused with a notice, so the count of opened addresses
    // stays at 2.
    answer(box("AddressRefusedBox"), QMessageBox::Ok);
    EXPECT_EQ(opened.size(), 2);
}

TEST(WebAddress, OnlyHttpAndHttpsWithAHost)
{
    struct Case { const char* address; bool addScheme; const char* url; };
    const Case cases[] = {
        {"http://example.org/x", false, "http://example.org/x"},
        {"HTTPS://example.org", false, "https://example.org"},
        {"example.org/help", true, "http://example.org/help"},
        {"example.org/help", false, ""},
        {"ftp://example.org", true, ""},
        {"file:///etc/passwd", true, ""},
        {"javascript:alert(1)", true, ""},
        {"http://", false, ""},
        {"http://exa mple.org", false, ""},
        {"http://example.org\n-x", false, ""},
        {"", true, ""},
        {"  http://example.org/  ", false, "http://example.org/"},
        {"localhost:8080/help", true, "http://localhost:8080/help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const QUrl url = webAddressUrl(QByteArray(c.address), c.addScheme);
        EXPECT_EQ(url.isValid() ? url.toString() : QString(), QString::fromLatin1(c.url));
    }
}

TEST_F(MenuTest, PrintAsksFirstAndScalesTheWindowToThePage)
{
    start();
    action("ActionPrint")->trigger();
    QMessageBox* question = box("PrintQuestion");
    ASSERT_NE(question, nullptr);
    // No is the default; after No no print dialog is created.
    EXPECT_EQ(question->defaultButton(), question->button(QMessageBox::No));
    answer(question, QMessageBox::No);
    EXPECT_EQ(frame->findChild<QDialog*>(QStringLiteral("PrintDialog")), nullptr);

    // printWidget is tried straight on a PDF printer, without the dialog. A file over 1000 bytes
    // shows that the frame was drawn onto the page.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = work.filePath(QStringLiteral("frame.pdf"));
    printer.setOutputFileName(pdf);
    EXPECT_TRUE(TFormMainAP::printWidget(frame.get(), printer));
    EXPECT_GT(QFile(pdf).size(), 1000);
    // With no widget it returns false.
    EXPECT_FALSE(TFormMainAP::printWidget(nullptr, printer));
}

TEST_F(MenuTest, CommonStockListGoesToTheForemostWindow)
{
    start();
    loadDirectory();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->functionWindows().size() == 1; }, 3000));
    TFormClient* w = frame->functionWindows().first();
    // Gives the frame one common list titled "Title" with two stocks, 600001 and 600003, for
    // chooseList(0) below.
    ASSERT_TRUE(link->parser().dispatchDecompressed(200, "2;2,Title,K1;1,600001;1,600003;"));
    // The window's tool button shows the list window.
    QAction* button = w->toolBar()->findChild<QAction*>(QStringLiteral("ToolButtonCommonStockList"));
    ASSERT_NE(button, nullptr);
    button->trigger();
    ASSERT_TRUE(frame->commonStockList()->isVisible());
    // The window takes the chosen list with a beep.
    int beeps = 0;
    // The beep hook is replaced by a counter, so the test neither plays a sound nor misses one.
    // The previous hook is restored afterwards.
    const funcwin::WindowBeepSound before = funcwin::setWindowBeepSound([&] { ++beeps; });
    frame->commonStockList()->chooseList(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->stockList().size() == 2; }, 3000));
    funcwin::setWindowBeepSound(before);
    // The chosen list went to the foremost window w, in list order, with a single beep.
    EXPECT_STREQ(w->stockList()[1].code, "600003");
    EXPECT_EQ(beeps, 1);
}

TEST_F(MenuTest, IndustryRankingListsTheChosenGroupAndListWindowsOfferTheQuickAdd)
{
    start();
    // Two groups: 600000..600002 in the first, 600003..600004 in the second.
    link->store().applyGroupTables(CodePage::encodeGb(u"A 农业;B 工业:A1 种植;B1 钢铁;"));
    QByteArray records;
    for (int i = 0; i < 5; ++i)
        records += "1,1," + QByteArray::number(i < 3 ? 1 : 2) + ",2,60000" + QByteArray::number(i) + ",Stock" + QByteArray::number(i) + '\x01';
    ASSERT_TRUE(link->parser().dispatchDecompressed(237, "5,1,0," + records));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->functionWindows().size() == 1; }, 3000));
    TFormClient* w = frame->functionWindows().first();

    // Without reference lists the command asks for them.
    link->listRequests.clear();
    action("ActionIndustryRanking")->trigger();
    screening::TDlgListStock* dialog = frame->industryRanking();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Without the reference lists the ranking sends request 0, the same request ActionBuyList
    // sends.
    EXPECT_EQ(link->listRequests, (QList<int>{0}));
    // The lists arrive: the rise ranking puts the second group first.
    ASSERT_TRUE(link->parser().dispatchDecompressed(proto::msg::BuySellLists,
                                                    "1,1600003,Stock3,100,110,90,105;0,1600000,Stock0,100,110,90,95;"));
    QToolButton* rise = dialog->button(screening::IndustryRanking::RiseButton);
    QTest::mouseClick(rise, Qt::LeftButton, {}, rise->rect().center());
    QTableView* general = dialog->grid(screening::IndustryRanking::General);
    // Column 3 of the top row names the group that the rise ranking puts first: group 2.
    EXPECT_EQ(general->model()->index(0, 3).data().toString(), "2");
    // Enter on it: the function window lists the group's two stocks.
    general->setFocus();
    QTest::keyClick(general, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->stockList().size() == 2; }, 3000));
    // Enter on that row fills w with group 2's two stocks, 600003 first.
    EXPECT_STREQ(w->stockList()[0].code, "600003");
    dialog->hide();

    // Insert on the buy list's row: the quick add; its OK stores the stock and hides the window.
    action("ActionBuyList")->trigger();
    lists::TOKBottomDlgBSInfo* l0 = frame->listWindows()->bsInfo(ListL0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(l0));
    l0->grid()->setFocus();
    l0->grid()->selectRow(0);
    QTest::keyClick(l0->grid(), Qt::Key_Insert);
    TOKBottomDlgChoiceStock* choice = frame->quickAddDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return choice->isVisible(); }, 3000));
    // Insert on row 0 of the buy list opens the quick add on that row's stock, carrying the key
    // 1600003 from the list message.
    EXPECT_STREQ(choice->entry().key, "1600003");
    choice->positions()->setCurrentRow(0);
    // OK stores the stock under the first position and hides the buy list window.
    userinput::clickAt(choice->findChild<QPushButton*>(QStringLiteral("OkButton")));
    EXPECT_FALSE(l0->isVisible());
}

}  // namespace
