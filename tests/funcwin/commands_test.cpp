// The commands of the function window over a store filled with the demo server's
// directory: the keys of the window with their effect on page, stock and list (one
// table), the keys the window passes on to the daily chart, the stock-picker and F12
// hooks, the name list's price mode with its request and answers and the drawing of
// its marks, the display options of the tool bar and the day page (what the chart
// draws, kept for the next window), the size stepper and the minute counts.

#include "funcwin_fixtures.h"

#include "funcwin/NameList.h"
#include "funcwin/ui/ClientAP.h"
#include "funcwin/ui/FuncToolBar.h"
#include "funcwin/ui/QuoteGrid.h"
#include "funcwin/ui/SmallTrendPanel.h"

#include "charts/DailyChart.h"
#include "charts/MinuteChart.h"
#include "charts/ui/ChartView.h"
#include "foundation/FixedField.h"
#include "foundation/Protocol.h"
#include "server/Market.h"
#include "server/PagePayloads.h"
#include "server/Payloads.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

using funcwin::Page;
using fixtures::FakeHost;

namespace {

const demo::Market& demoMarket()
{
    static demo::Market market = [] {
        demo::Market::Config c;
        c.mode = demo::MarketMode::China;
        c.seed = 5;
        c.sessionDate = QDate(2024, 6, 12);
        c.historyDays = 120;
        demo::Market m(c);
        m.advanceTo(3600);
        return m;
    }();
    return market;
}

class CommandTest : public fixtures::FuncwinTest {
protected:
    void SetUp() override
    {
        FuncwinTest::SetUp();
        ASSERT_TRUE(work.isValid());
        newHost();
    }
    void TearDown() override
    {
        window.reset();
        host.reset();
        FuncwinTest::TearDown();
    }
    void newHost(bool withDirectory = true)
    {
        host = std::make_unique<FakeHost>(work.path());
        // The web pages have tabs only when the server names their addresses.
        host->addresses.insert("QV_ANNOUNCEMENT", "http://127.0.0.1:9/news");
        host->addresses.insert("NEWBASIC", "http://127.0.0.1:9/basic");
        if (!withDirectory)
            return;
        for (const QByteArray& part : demo::payload::directoryParts(demoMarket()))
            host->store_.loadDirectoryPart(proto::msg::Directory, part);
        ASSERT_TRUE(host->store_.directoryLoaded());
    }
    // A window as the frame opens it; without user groups it lists the whole directory.
    TFormClient& open()
    {
        window = std::make_unique<TFormClient>(*host, 1);
        QSignalSpy started(window.get(), &TFormClient::pageActivated);
        window->loadSettings(false);
        window->resize(1000, 640);
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 3000));
        QTest::qWait(20);
        return *window;
    }
    // The list entry's row in the demo market.
    static int demoIndex(const STOCK_NAME& s) { return demoMarket().indexOfKey(fixedFieldView(s.key)); }
    // The day page of list entry `row` with its daily history and indicators.
    void showDay(TFormClient& w, int row)
    {
        w.switchToPage(Page::Day);
        w.chooseStock(w.stockList()[size_t(row)]);
        const int index = demoIndex(w.stockList()[size_t(row)]);
        ASSERT_GE(index, 0);
        const demo::payload::DailySeries d = demo::payload::dailySeries(demoMarket(), index);
        int first = 0;
        w.onServerData(WindowData::Page, 0, demo::payload::dailyHistory(demoMarket().stock(index), d, &first));
        w.onServerData(WindowData::Indicators, 0, demo::payload::dailyIndicators(demoMarket().stock(index), d, first));
        QTest::qWait(20);
        ASSERT_GT(w.dayChart().data().count(), 20);
    }
    const FakeHost::Sent* lastOfKind(int kind) const
    {
        for (auto it = host->sent.crbegin(); it != host->sent.crend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }
    QAction* button(const char* name) const { return window->funcToolBar()->button(QString::fromLatin1(name)); }

    QTemporaryDir work;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<TFormClient> window;
};

enum class Target { PageControl, TabBar, NameList, QuoteGrid };

struct KeyCase {
    const char* name;
    Page start;
    Target target;
    int key;
    Qt::KeyboardModifiers modifiers;
    Page page;       // the page afterwards
    int stockRow;    // the list row of the current stock afterwards
    int listRow;     // the name list's selected row afterwards
};

// The name list moved its selection by a page of rows by itself.
constexpr int kPagedByTheList = -1;

// Every case starts with list row 1 current and selected, quote row 2 selected.
const KeyCase kKeyCases[] = {
    {"F5 from the quote page shows the selected quote row's daily chart", Page::Quote, Target::QuoteGrid, Qt::Key_F5, {}, Page::Day, 2, 1},
    {"F7 from the quote page", Page::Quote, Target::QuoteGrid, Qt::Key_F7, {}, Page::Tick, 2, 1},
    {"Esc on the day page opens the quote page", Page::Day, Target::PageControl, Qt::Key_Escape, {}, Page::Quote, 1, 1},
    {"F2 on the tick page", Page::Tick, Target::PageControl, Qt::Key_F2, {}, Page::Quote, 1, 1},
    {"F3 from the name list", Page::Day, Target::NameList, Qt::Key_F3, {}, Page::Minute1, 1, 1},
    {"F4", Page::Day, Target::PageControl, Qt::Key_F4, {}, Page::Minute2, 1, 1},
    {"F6", Page::Day, Target::PageControl, Qt::Key_F6, {}, Page::Message, 1, 1},
    {"F8", Page::Tick, Target::PageControl, Qt::Key_F8, {}, Page::Trading, 1, 1},
    {"F10", Page::Tick, Target::PageControl, Qt::Key_F10, {}, Page::Basic, 1, 1},
    {"PageDown on the day page: the next stock", Page::Day, Target::PageControl, Qt::Key_PageDown, {}, Page::Day, 2, 2},
    {"PageUp on the tick page: the previous stock", Page::Tick, Target::TabBar, Qt::Key_PageUp, {}, Page::Tick, 0, 0},
    {"PageDown in the name list pages the list, not the stock", Page::Minute1, Target::NameList, Qt::Key_PageDown, {}, Page::Minute1, 1, kPagedByTheList},
    {"PageDown on the message page", Page::Message, Target::PageControl, Qt::Key_PageDown, {}, Page::Message, 2, 2},
    {"PageDown on the quote page is the grid's", Page::Quote, Target::QuoteGrid, Qt::Key_PageDown, {}, Page::Quote, 1, 1},
    {"Right on the tab bar goes to the chart, not the next tab", Page::Day, Target::TabBar, Qt::Key_Right, {}, Page::Day, 1, 1},
    {"Left on the tab bar of the tick page", Page::Tick, Target::TabBar, Qt::Key_Left, {}, Page::Tick, 1, 1},
    {"Down in the name list moves its selection only", Page::Day, Target::NameList, Qt::Key_Down, {}, Page::Day, 1, 2},
    {"Space keeps page, stock and list", Page::Day, Target::NameList, Qt::Key_Space, {}, Page::Day, 1, 1},
    {"',' on the day page zooms only", Page::Day, Target::PageControl, Qt::Key_Comma, {}, Page::Day, 1, 1},
    {"number pad '+' on the day page", Page::Day, Target::PageControl, Qt::Key_Plus, Qt::KeypadModifier, Page::Day, 1, 1},
};

TEST_F(CommandTest, KeysOfTheWindowChangePageStockAndList)
{
    TFormClient& w = open();
    ASSERT_GT(w.stockList().size(), 20u);
    const auto& list = w.stockList();
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        w.switchToPage(c.start);
        w.chooseStock(list[1]);
        w.nameList()->setCurrentRow(1);
        w.quoteGrid()->setCurrentRow(2);
        QTest::qWait(5);
        QWidget* target = c.target == Target::PageControl ? static_cast<QWidget*>(w.pageControl())
                          : c.target == Target::TabBar    ? static_cast<QWidget*>(w.tabBar())
                          : c.target == Target::NameList  ? static_cast<QWidget*>(w.nameList())
                                                          : static_cast<QWidget*>(w.quoteGrid());
        QTest::keyClick(target, Qt::Key(c.key), c.modifiers);
        QTest::qWait(5);
        EXPECT_EQ(w.activePage(), c.page);
        EXPECT_EQ(QByteArray(w.currentStock().key), QByteArray(list[size_t(c.stockRow)].key));
        if (c.listRow == kPagedByTheList)
            EXPECT_GT(w.nameList()->currentRow(), 2);
        else
            EXPECT_EQ(w.nameList()->currentRow(), c.listRow);
    }

    // Enter in the name list chooses its selected row.
    w.nameList()->setCurrentRow(3);
    QTest::keyClick(w.nameList(), Qt::Key_Return);
    EXPECT_EQ(QByteArray(w.currentStock().key), QByteArray(list[3].key));
    EXPECT_EQ(w.activePage(), Page::Day);

    // A page that is not enabled does not open.
    w.switchToPage(Page::Day);
    w.pageControl()->setTabEnabled(int(Page::Announcement), false);
    QTest::keyClick(w.pageControl(), Qt::Key_F9);
    EXPECT_EQ(w.activePage(), Page::Day);
    w.pageControl()->setTabEnabled(int(Page::Announcement), true);
    QTest::keyClick(w.pageControl(), Qt::Key_F9);
    EXPECT_EQ(w.activePage(), Page::Announcement);
}

TEST_F(CommandTest, NoKeyCommandBeforeTheDirectory)
{
    newHost(false);
    TFormClient& w = open();
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_F7, Qt::Key_F3, Qt::Key_PageDown}) {
        QTest::keyClick(w.pageControl(), key);
        EXPECT_EQ(w.activePage(), Page::Quote);
    }
    EXPECT_TRUE(host->sent.isEmpty());
}

TEST_F(CommandTest, PageKeysReachTheDailyChartWhereverThePageControlHasThem)
{
    TFormClient& w = open();
    showDay(w, 3);
    if (HasFatalFailure())
        return;
    C_K_CHART& chart = w.dayChart();
    // Home and Left from the tab bar move the chart's cursor; End goes back to the newest.
    QTest::keyClick(w.tabBar(), Qt::Key_End);
    const int newest = chart.cursorIndex();
    QTest::keyClick(w.tabBar(), Qt::Key_Left);
    EXPECT_EQ(chart.cursorIndex(), newest - 1);
    QTest::keyClick(w.pageControl(), Qt::Key_Home);
    EXPECT_EQ(chart.cursorIndex(), chart.first());
    // The cursor price line: number pad '+' up, main '-' down.
    const int y = chart.frame().cursorY;
    QTest::keyClick(w.pageControl(), Qt::Key_Minus);
    QTest::keyClick(w.pageControl(), Qt::Key_Minus);
    QTest::keyClick(w.pageControl(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(chart.frame().cursorY, y + 1);
    // ',' shows fewer bars, '.' more; Up of the size stepper fewer, then it is back at 50.
    const int first = chart.first();
    QTest::keyClick(w.pageControl(), Qt::Key_Comma);
    EXPECT_GT(chart.first(), first);
    QTest::keyClick(w.pageControl(), Qt::Key_Period);
    EXPECT_EQ(chart.first(), first);
    QToolButton* more = w.dayButton(QStringLiteral("UpDownKchartSizeUp"));
    QToolButton* less = w.dayButton(QStringLiteral("UpDownKchartSizeDown"));
    ASSERT_TRUE(more && less);
    QTest::qWait(5);
    less->click();   // the stepper starts at 50 after a history: below 50 is Down
    QTest::qWait(5);
    more->click();
    EXPECT_GT(chart.first(), first);
    QTest::qWait(5);
    less->click();
    EXPECT_EQ(chart.first(), first);
    // The wheel over the tab bar zooms the chart and leaves the page alone.
    const QPoint at = w.tabBar()->rect().center();
    QWheelEvent wheel(at, w.tabBar()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w.tabBar(), &wheel);
    EXPECT_GT(chart.first(), first);
    EXPECT_EQ(w.activePage(), Page::Day);
    // The switch at the tabs' corner hides the tab row and shows it again, clicked
    // where it stands: the window finds it under the mouse in both states, full size.
    auto* tabSwitch = w.pageControl()->findChild<QToolButton*>(QStringLiteral("SpeedButtonSwitchFuncBar"));
    ASSERT_NE(tabSwitch, nullptr);
    auto clickSwitch = [&] {
        QCoreApplication::processEvents();
        ASSERT_TRUE(tabSwitch->isVisible());
        ASSERT_GE(tabSwitch->height(), 10);
        const QPoint centre = w.mapFromGlobal(tabSwitch->mapToGlobal(tabSwitch->rect().center()));
        ASSERT_EQ(w.childAt(centre), tabSwitch);
        QTest::mouseClick(w.childAt(centre), Qt::LeftButton, {}, tabSwitch->rect().center());
    };
    clickSwitch();
    EXPECT_TRUE(w.tabBar()->isCollapsed());
    w.resize(w.width() - 40, w.height() - 30);   // it keeps to the corner
    clickSwitch();
    EXPECT_FALSE(w.tabBar()->isCollapsed());
    // The frame's switch collapses the row too; the corner switch brings it back.
    w.setTabsVisible(false);
    EXPECT_TRUE(tabSwitch->isChecked());
    clickSwitch();
    EXPECT_FALSE(w.tabBar()->isCollapsed());
}

TEST_F(CommandTest, EveryMouseGestureOnTheNameListChoosesOnce)
{
    TFormClient& w = open();
    const auto& list = w.stockList();
    ASSERT_GT(list.size(), 10u);
    // The mouse on the name list: a double-click chooses once; with the single-click
    // option a click chooses, and the double-click made of it is still one choice.
    w.switchToPage(Page::Day);
    for (const char* single : {"0", "1"}) {
        SCOPED_TRACE(single);
        ASSERT_TRUE(writeRegisterValue(QString::fromLatin1(kAppKey), QStringLiteral("SingleClick"), single));
        for (int row : {5, 6}) {
            // The requests of one choice of this row, coming from another stock.
            w.chooseStock(list[size_t(row - 3)]);
            host->sent.clear();
            w.chooseStock(list[size_t(row)]);
            const QList<int> once = host->sentKinds();
            ASSERT_FALSE(once.isEmpty());
            w.chooseStock(list[size_t(row - 3)]);
            w.nameList()->scrollToItem(w.nameList()->item(row));
            const QPoint at = w.nameList()->visualItemRect(w.nameList()->item(row)).center();
            host->sent.clear();
            // A double-click as the mouse makes it: press, release, the second press
            // (a double-click event), release.
            QWidget* view = w.nameList()->viewport();
            QTest::mousePress(view, Qt::LeftButton, {}, at);
            QTest::mouseRelease(view, Qt::LeftButton, {}, at);
            QTest::mouseDClick(view, Qt::LeftButton, {}, at);
            QTest::mouseRelease(view, Qt::LeftButton, {}, at);
            QTest::qWait(5);
            EXPECT_EQ(QByteArray(w.currentStock().key), QByteArray(list[size_t(row)].key));
            EXPECT_EQ(host->sentKinds(), once) << "row " << row;
        }
    }
    ASSERT_TRUE(writeRegisterValue(QString::fromLatin1(kAppKey), QStringLiteral("SingleClick"), "0"));
}

TEST_F(CommandTest, PickerKeysAndF12GoToTheirHooks)
{
    TFormClient& w = open();
    QSignalSpy picker(&w, &TFormClient::stockPickerWanted);
    QSignalSpy external(&w, &TFormClient::externalApplicationsWanted);
    w.switchToPage(Page::Day);
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QWidget* target;
    };
    const Press presses[] = {{Qt::Key_6, {}, w.pageControl()},
                             {Qt::Key_3, Qt::KeypadModifier, w.nameList()},
                             {Qt::Key_A, {}, w.pageControl()},
                             {Qt::Key_Asterisk, Qt::KeypadModifier, w.pageControl()},
                             {Qt::Key_Slash, {}, w.tabBar()},
                             {Qt::Key_A, Qt::ControlModifier, w.pageControl()}};
    for (const Press& p : presses)
        QTest::keyClick(p.target, p.key, p.modifiers);
    ASSERT_EQ(picker.size(), 5);
    EXPECT_EQ(picker[0][0].toString(), QStringLiteral("6"));
    EXPECT_EQ(picker[1][0].toString(), QStringLiteral("3"));
    EXPECT_EQ(picker[2][0].toString(), QStringLiteral("A"));
    EXPECT_EQ(picker[3][0].toString(), QStringLiteral("*"));
    EXPECT_EQ(picker[4][0].toString(), QStringLiteral("/"));
    // Not on the announcement page.
    w.switchToPage(Page::Announcement);
    QTest::keyClick(w.pageControl(), Qt::Key_6);
    EXPECT_EQ(picker.size(), 5);
    QTest::keyClick(w.pageControl(), Qt::Key_F12);
    EXPECT_EQ(external.size(), 1);
    EXPECT_EQ(w.activePage(), Page::Announcement);
}

// ---- the name list ------------------------------------------------------------------------

TEST_F(CommandTest, NameListPricesAreAskedForTheRowsInViewAndTakenFromTheAnswers)
{
    TFormClient& w = open();
    const auto& list = w.stockList();
    ASSERT_GT(list.size(), 60u);
    w.switchToPage(Page::Day);
    // Without the price mode nothing is asked for.
    host->sent.clear();
    w.repaintNameList(false);
    EXPECT_EQ(lastOfKind(13), nullptr);
    // The option on: the next repaint tick takes it and asks for the rows in view.
    ASSERT_TRUE(writeRegisterValue(QString::fromLatin1(kAppKey), QStringLiteral("CommonStockListShowQuote"), "1"));
    w.repaintNameList(false);
    ASSERT_TRUE(w.nameListPriceMode());
    EXPECT_EQ(w.nameListHeader()->text(), QString::fromUtf8("名称     现价     涨跌"));
    const FakeHost::Sent* request = lastOfKind(13);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->tag, 1);
    auto item = [](const STOCK_NAME& s) { return QByteArray::number(s.kind) + ',' + fixedField(s.code) + ';'; };
    EXPECT_TRUE(request->text.startsWith(item(list[0]) + item(list[1])));
    EXPECT_FALSE(request->text.contains(item(list.back())));
    // Another tick with the same rows asks nothing; a scroll asks for the new rows.
    host->sent.clear();
    w.repaintNameList(false);
    EXPECT_EQ(lastOfKind(13), nullptr);
    w.nameList()->scrollToItem(w.nameList()->item(40), QAbstractItemView::PositionAtTop);
    ASSERT_NE(lastOfKind(13), nullptr);
    EXPECT_TRUE(lastOfKind(13)->text.startsWith(item(list[40])));
    // The small trend chart slides away: more rows show and their prices are asked for.
    auto* smallSwitch = w.findChild<QToolButton*>(QStringLiteral("SpeedButtonSmallTickStop"));
    ASSERT_NE(smallSwitch, nullptr);
    w.nameList()->scrollToTop();
    QTest::qWait(20);
    host->sent.clear();
    smallSwitch->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.smallTrendView()->isVisible(); }, 3000));
    EXPECT_EQ(smallSwitch->toolTip(), QString::fromUtf8("开启-小型走势图"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastOfKind(13) != nullptr; }, 3000));
    smallSwitch->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.smallTrendView()->isVisible() && !w.smallTrendPanel()->isSliding(); }, 3000));
    EXPECT_EQ(smallSwitch->toolTip(), QString::fromUtf8("关闭-小型走势图"));
    // The same list again asks again.
    host->sent.clear();
    w.setStockList(list);
    EXPECT_NE(lastOfKind(13), nullptr);

    // Answers: E, A, B, N, R, U, D; codes not in the list and long records change nothing.
    const QByteArray code2 = fixedField(list[2].code);
    const QByteArray kind2 = QByteArray::number(list[2].kind);
    const auto& r = w.nameListPriceRecords();
    ASSERT_EQ(r.size(), list.size());
    w.onServerData(WindowData::Page, 12,
                   "\x02" "E" + kind2 + ",A" + code2 + ",B2,N1234,R34,U-100,D100;E" + kind2 + ",A999999,B2,N5;");
    EXPECT_DOUBLE_EQ(r[2].price, 12.34);
    EXPECT_DOUBLE_EQ(r[2].reference, 12.00);
    EXPECT_DOUBLE_EQ(r[2].limitUp, 13.34);
    EXPECT_DOUBLE_EQ(r[2].limitDown, 11.34);
    const QByteArray longRecord = "E" + kind2 + ",A" + code2 + ",B2,N999" + QByteArray(600, '0') + ';';
    w.onServerData(WindowData::Page, 12, "\x02" + longRecord + "E" + kind2 + ",A" + code2 + ",Bx,N77,Rjunk;");
    EXPECT_DOUBLE_EQ(r[2].price, 0.77);   // without a good "B": the entry's two decimals
    EXPECT_DOUBLE_EQ(r[2].reference, 12.00);
    for (size_t i = 0; i < r.size(); ++i)
        if (i != 2)
            EXPECT_EQ(r[i].price, 0) << i;
    // The demo server's answer for the rows in view.
    const QList<int> indexes{demoIndex(list[0]), demoIndex(list[1])};
    w.onServerData(WindowData::Page, 12, demo::payload::listPrices(demoMarket(), indexes));
    const demo::DemoStock& s0 = demoMarket().stock(indexes[0]);
    const double scale = std::pow(10.0, s0.decimals);
    EXPECT_NEAR(r[0].price, double(demoMarket().lastPrice(indexes[0])) / scale, 1e-9);
    EXPECT_NEAR(r[0].reference, double(s0.prevClose) / scale, 1e-9);
    EXPECT_GT(r[1].price, 0);

    const QByteArray shots = qgetenv("VQ_SHOTS_DIR");
    if (!shots.isEmpty()) {
        QTest::qWait(50);
        QDir().mkpath(QString::fromLocal8Bit(shots));
        w.grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("funcwin-namelist-prices.png")));
    }
}

// One row drawn into an image: the colour at a point.
QRgb rowPixel(std::uint8_t state, bool priceMode, QPoint at, QSize size = QSize(120, 18))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    STOCK_NAME s{};
    std::strcpy(s.key, "0600000");
    std::strcpy(s.code, "600000");
    std::strcpy(s.name, "AB");
    s.kind = 1;
    s.state = state;
    funcwin::NameListPrice price;
    funcwin::NameListRow row;
    row.text = funcwin::nameListRowText(s, true);
    row.name = QStringLiteral("AB");
    row.price = priceMode ? &price : nullptr;
    QPainter p(&image);
    QFont f;
    f.setPixelSize(12);
    p.setFont(f);
    funcwin::paintNameListRow(p, image.rect(), row);
    p.end();
    return image.pixel(at);
}

TEST_F(CommandTest, NameListMarksByState)
{
    const QRgb grey = qRgb(230, 230, 230);
    struct MarkCase {
        const char* name;
        std::uint8_t state;
        bool priceMode;
        QPoint at;
        QRgb colour;
    };
    const MarkCase cases[] = {
        {"no mark in state 0", 0, false, QPoint(118, 9), grey},
        {"state 1: the band's first line at the right end", 1, false, QPoint(119, 9), qRgb(255, 0, 255)},
        {"state 1: lighter line by line", 1, false, QPoint(118, 9), qRgb(255, 5, 255)},
        {"state 2: darker line by line", 2, false, QPoint(118, 9), qRgb(0, 251, 0)},
        {"state 7: the wide band", 7, false, QPoint(119, 9), qRgb(255, 255, 0)},
        {"state 3: a filled dot at the left edge", 3, false, QPoint(3, 9), qRgb(0, 0, 0)},
        {"state 5: a ring, empty inside", 5, false, QPoint(3, 9), grey},
        {"state 13: the wedge full height at the left", 13, false, QPoint(1, 2), qRgb(0, 255, 255)},
        {"price mode: nothing at the right end", 8, true, QPoint(119, 9), grey},
        {"unknown state 11", 11, false, QPoint(119, 9), grey},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowPixel(c.state, c.priceMode, c.at) & 0xFFFFFF, c.colour & 0xFFFFFF);
    }
    // Price mode: the band of state 8 at the left, a darker cyan toward the edge.
    const QRgb left = rowPixel(8, true, QPoint(3, 9));
    EXPECT_EQ(qRed(left), 0);
    EXPECT_EQ(qGreen(left), qBlue(left));
    EXPECT_LT(qGreen(left), 200);
    EXPECT_EQ(funcwin::nameListRowText(STOCK_NAME{}, true).back(), QLatin1Char(' '));
}

// ---- display options ------------------------------------------------------------------------

// Pixels of `a` and `b` that differ inside `r`.
int differing(const QImage& a, const QImage& b, QRect r)
{
    int n = 0;
    r &= a.rect() & b.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

TEST_F(CommandTest, DisplayOptionsChangeTheDailyChartAndSurviveANewWindow)
{
    TFormClient& w = open();
    showDay(w, 4);
    if (HasFatalFailure())
        return;
    C_K_CHART& chart = w.dayChart();
    auto picture = [&] {
        w.refresh();
        QTest::qWait(5);
        return chart.image().copy();
    };
    const QImage before = picture();
    // The volume band off: the band's pixels change, the candles above stay.
    QToolButton* vol = w.dayButton(QStringLiteral("SpeedButtonShowVol"));
    ASSERT_TRUE(vol && vol->isChecked());
    EXPECT_EQ(vol->toolTip(), QString::fromUtf8("关闭成交量线"));
    vol->click();
    EXPECT_FALSE(chart.frame().showVolume);
    EXPECT_EQ(vol->toolTip(), QString::fromUtf8("打开成交量线"));
    const QImage noVolume = picture();
    const QRect band(chart.frame().plotLeft, chart.frame().pricePaneTop, chart.frame().plotWidth,
                     before.height() - chart.frame().pricePaneTop);
    EXPECT_GT(differing(before, noVolume, band), 200);

    // Combination 1: energy only; the bar-trend switch hides with its sub-pane.
    w.dayButton(QStringLiteral("SpeedButtonCombine_1"))->click();
    EXPECT_FALSE(w.settings().showBarTrend);
    EXPECT_TRUE(w.settings().showEnergy);
    EXPECT_FALSE(button("ToolButtonBarTrend")->isChecked());
    EXPECT_FALSE(w.dayButton(QStringLiteral("SpeedButtonTrend"))->isVisibleTo(&w));
    EXPECT_FALSE(w.dayButton(QStringLiteral("SpeedButtonEnergyAvg"))->isVisibleTo(&w));
    const QImage combine1 = picture();
    EXPECT_GT(differing(noVolume, combine1, combine1.rect()), 200);
    // The storage sub-pane from the tool bar: its switch shows; its menu sets the mode
    // on every chart.
    button("ToolButtonStorageMark")->trigger();
    EXPECT_TRUE(chart.frame().showStorageMark);
    EXPECT_TRUE(w.dayButton(QStringLiteral("SpeedButtonEnergyAvg"))->isVisibleTo(&w));
    const QImage storage = picture();
    EXPECT_GT(differing(combine1, storage, storage.rect()), 200);
    auto* energyMenu = w.findChild<QMenu*>(QStringLiteral("MenuEnergyAverage"));
    ASSERT_NE(energyMenu, nullptr);
    ASSERT_EQ(energyMenu->actions().size(), 5);
    energyMenu->actions().at(3)->trigger();
    EXPECT_EQ(chart.frame().energyMode, 3);
    EXPECT_EQ(w.minuteChart(0).frame().energyMode, 3);
    const QImage mode3 = picture();
    EXPECT_GT(differing(storage, mode3, mode3.rect()), 50);
    // The direction line alone: the trend button stays down and the minute charts keep
    // their trend line.
    w.funcToolBar()->findChild<QMenu*>(QStringLiteral("MenuTrendModes"))->actions().at(1)->trigger();
    EXPECT_FALSE(chart.frame().showNavigation);
    EXPECT_TRUE(chart.frame().showDirection);
    EXPECT_TRUE(button("ToolButtonTrend")->isChecked());
    EXPECT_TRUE(w.minuteChart(0).frame().showNavigation);
    w.funcToolBar()->findChild<QMenu*>(QStringLiteral("MenuTrendModes"))->actions().at(3)->trigger();
    EXPECT_FALSE(button("ToolButtonTrend")->isChecked());
    EXPECT_FALSE(w.minuteChart(0).frame().showNavigation);
    w.funcToolBar()->findChild<QMenu*>(QStringLiteral("MenuTrendModes"))->actions().at(0)->trigger();
    // Buy/sell marks of the minute charts follow either mark button.
    if (button("ToolButtonBuySellMark")->isChecked())
        button("ToolButtonBuySellMark")->trigger();
    if (!button("ToolButtonAuxBuySellMark")->isChecked())
        button("ToolButtonAuxBuySellMark")->trigger();
    EXPECT_TRUE(w.minuteChart(1).frame().showBSInfo);
    button("ToolButtonAuxBuySellMark")->trigger();
    EXPECT_FALSE(w.minuteChart(1).frame().showBSInfo);

    // A new window of the same number opens with the same options and draws the same.
    w.saveSettings();
    window.reset();
    TFormClient& again = open();
    EXPECT_FALSE(again.dayButton(QStringLiteral("SpeedButtonShowVol"))->isChecked());
    EXPECT_FALSE(again.settings().showBarTrend);
    EXPECT_TRUE(again.settings().showStorageMark);
    EXPECT_EQ(again.settings().stockEnergyCount, 3);
    EXPECT_FALSE(again.dayChart().frame().showVolume);
    EXPECT_EQ(again.dayChart().frame().energyMode, 3);
    EXPECT_TRUE(again.dayButton(QStringLiteral("SpeedButtonEnergyAvg"))->isVisibleTo(&again));
    showDay(again, 4);
    if (HasFatalFailure())
        return;
    again.refresh();
    QTest::qWait(5);
    const QImage reopened = again.dayChart().image();
    EXPECT_EQ(reopened.size(), mode3.size());
    EXPECT_LT(differing(mode3, reopened, mode3.rect()), mode3.width() * mode3.height() / 50);
    const QByteArray shots = qgetenv("VQ_SHOTS_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(shots));
        again.grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("funcwin-day-options.png")));
    }
    // The chart buttons of the tool bar show on the chart pages only.
    EXPECT_TRUE(button("ToolButtonStorageMark")->isVisible());
    again.switchToPage(Page::Quote);
    EXPECT_FALSE(button("ToolButtonStorageMark")->isVisible());

}

TEST_F(CommandTest, MinuteCountsFromTheShortcutBarAndTheMenu)
{
    TFormClient& w = open();
    w.chooseStock(w.stockList()[2]);
    QTest::keyClick(w.pageControl(), Qt::Key_F3);
    ASSERT_EQ(w.activePage(), Page::Minute1);
    QWidget* bar = w.minuteShortcutBar();
    ASSERT_TRUE(bar->isVisibleTo(&w));
    EXPECT_TRUE(w.pageWidget(Page::Minute1)->isAncestorOf(bar));
    auto* shortcuts = bar->findChild<QToolBar*>(QStringLiteral("ToolBarMinShortCut"));
    ASSERT_NE(shortcuts, nullptr);
    ASSERT_EQ(shortcuts->actions().size(), 11);
    QAction* ten = shortcuts->findChild<QAction*>(QStringLiteral("MinuteShortcut10"));
    EXPECT_TRUE(ten->isChecked());
    host->sent.clear();
    shortcuts->findChild<QAction*>(QStringLiteral("MinuteShortcut30"))->trigger();
    ASSERT_NE(lastOfKind(1), nullptr);
    EXPECT_EQ(lastOfKind(1)->pageTag, 30);
    EXPECT_EQ(w.pageControl()->tabText(int(Page::Minute1)), QString::fromUtf8("决策30-F3"));
    EXPECT_FALSE(ten->isChecked());

    // The right button on the second minute page: the menu of 60 minutes. Each minute
    // page has its own bar.
    QTest::keyClick(w.pageControl(), Qt::Key_F4);
    QWidget* secondBar = w.minuteShortcutBar();
    EXPECT_TRUE(w.pageWidget(Page::Minute2)->isAncestorOf(secondBar));
    EXPECT_TRUE(secondBar->isVisibleTo(&w));
    EXPECT_FALSE(bar->isVisibleTo(&w));
    EXPECT_TRUE(secondBar->findChild<QAction*>(QStringLiteral("MinuteShortcut20"))->isChecked());
    QWidget* image = w.findChild<QWidget*>(QStringLiteral("MinuteChart2"));
    QTest::mouseRelease(image, Qt::RightButton, {}, QPoint(20, 20));
    QMenu* menu = w.minuteMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 6);
    EXPECT_EQ(menu->actions().at(4)->text(), QString::fromUtf8("４１～５０ 分线"));
    menu->close();
    QAction* m45 = menu->findChild<QAction*>(QStringLiteral("Minute45"));
    ASSERT_NE(m45, nullptr);
    EXPECT_EQ(m45->text(), QString::fromUtf8("４５"));
    host->sent.clear();
    m45->trigger();
    ASSERT_NE(lastOfKind(2), nullptr);
    EXPECT_EQ(lastOfKind(2)->pageTag, 45);
    EXPECT_EQ(w.settings().firstMinute, 30);
    EXPECT_EQ(w.settings().secondMinute, 45);
    // Not on the day page.
    QTest::keyClick(w.pageControl(), Qt::Key_F5);
    EXPECT_FALSE(bar->isVisibleTo(&w));
    EXPECT_FALSE(secondBar->isVisibleTo(&w));
    w.saveSettings();
    window.reset();
    EXPECT_EQ(open().settings().secondMinute, 45);
}

}  // namespace
