// The frame around a function window's pages, as the user meets it: the service pane
// below the name list, the name list's width, the small trend panel sliding sideways,
// the page tabs' colours and captions, the lightning panel's texts by the display's code
// page, and a list taken from the common stock lists.

#include "funcwin_fixtures.h"

#include "funcwin/ui/ClientAP.h"
#include "funcwin/ui/ClientLightning.h"
#include "funcwin/ui/FuncToolBar.h"
#include "funcwin/ui/QuoteGrid.h"
#include "funcwin/ui/ServicePane.h"
#include "funcwin/ui/SmallTrendPanel.h"
#include "funcwin/ui/WindowBeep.h"

#include "charts/ui/ChartView.h"
#include "foundation/FixedField.h"
#include "link/ListMessages.h"
#include "trades/ui/LightningPanel.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>

#include <map>
#include <memory>

using funcwin::ListSource;
using funcwin::Page;
using fixtures::FakeHost;

namespace {

// Each test gets a fresh host, window lists served from the fixture's map, and a beep that only
// counts.
class WindowFrameTest : public fixtures::FuncwinTest {
protected:
    void SetUp() override
    {
        FuncwinTest::SetUp();
        ASSERT_TRUE(work.isValid());
        newHost();
        // The beep is replaced by a counter, and the previous sound is put back in TearDown so
        // later tests are unaffected.
        previousBeep = funcwin::setWindowBeepSound([this] { ++beeps; });
    }
    void TearDown() override
    {
        window.reset();
        host.reset();
        funcwin::setWindowBeepSound(previousBeep);
        FuncwinTest::TearDown();
    }
    void newHost()
    {
        // The window is built on the host, so it is destroyed before the host is replaced.
        window.reset();
        host = std::make_unique<FakeHost>(work.path());
        fixtures::loadSmallDirectory(host->store_);
        // Window lists are looked up by (kind, index) in windowLists; a missing pair gives
        // nullptr, and the pointer into the map stays valid while the entry is kept.
        host->setWindowLists([this](ListSource s) -> const std::vector<STOCK_NAME>* {
            const auto it = windowLists.find({int(s.kind), s.index});
            return it == windowLists.end() ? nullptr : &it->second;
        });
    }

    TFormClient& open()
    {
        window = std::make_unique<TFormClient>(*host, 1);
        QSignalSpy started(window.get(), &TFormClient::pageActivated);
        window->loadSettings(false);
        window->resize(900, 640);
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 3000));
        QTest::qWait(30);
        return *window;
    }

    // The name list's row unit: the height of the full-width "１" + 2.
    int rowUnit() const { return QFontMetrics(window->nameList()->font()).boundingRect(QStringLiteral("１")).height() + 2; }
    int listClientWidth() const
    {
        QListWidget* l = window->nameList();
        // The width left for the items: the list's parent width less both frames and the scroll
        // bar's hinted width, which the tests compare with text widths.
        return l->parentWidget()->width() - 2 * l->frameWidth() - l->verticalScrollBar()->sizeHint().width();
    }

    QTemporaryDir work;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<TFormClient> window;
    std::map<std::pair<int, int>, std::vector<STOCK_NAME>> windowLists;
    funcwin::WindowBeepSound previousBeep;
    int beeps = 0;
};

// ---- the service pane -----------------------------------------------------------------------

TEST_F(WindowFrameTest, TheServicePaneShowsBelowTheNameListOnlyForAnAddressLongerThanTenCharacters)
{
    // The pane shows only for addresses longer than ten characters; "-" and a ten-character
    // address keep it hidden.
    struct Case {
        const char* name;
        QByteArray address;
        bool shown;
    } const cases[] = {
        {"no address", "", false},
        {"the server's switched-off value", "-", false},
        {"ten characters", "http://a.b", false},
        {"eleven characters", "http://a.bc", true},
        {"the demo site's address", "http://127.0.0.1:9/service", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->addresses["QV_SERVICE"] = c.address;
        TFormClient& w = open();
        ServicePane* pane = w.servicePane();
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->isVisible(), c.shown);
        // A hidden pane loads nothing, so its loaded address stays empty.
        EXPECT_EQ(pane->loadedAddress(), c.shown ? c.address : QByteArray());
        // Reset each round so the next open builds a new window that reads the changed address.
        window.reset();
    }
}

TEST_F(WindowFrameTest, TheServicePaneTakesAHundredPixelsOfTheNameListWhichKeepsWholeRows)
{
    TFormClient& w = open();
    ASSERT_FALSE(w.servicePane()->isVisible());
    const int fullHeight = w.nameList()->height();
    const int u = rowUnit();

    // The address arrives with the server's settings.
    host->addresses["QV_SERVICE"] = "http://127.0.0.1:9/service";
    // updateWebPages re-reads the addresses, so the pane appears without reopening the window.
    w.updateWebPages();
    QTest::qWait(30);
    ASSERT_TRUE(w.servicePane()->isVisible());
    const QRect list = w.nameList()->geometry();
    const QRect pane = w.servicePane()->geometry();
    EXPECT_GE(fullHeight - list.height(), 100);
    // The list gives up at least 100 px but less than one row more, because its contents keep a
    // whole number of rows; e.g. with u = 16 it shrinks by 100 to 115 px.
    EXPECT_LT(fullHeight - list.height(), 100 + u);
    EXPECT_EQ(w.nameList()->contentsRect().height() % u, 0);
    // Directly below the name list, as wide, ending where the small trend panel begins.
    EXPECT_EQ(pane.top(), list.bottom() + 1);
    EXPECT_EQ(pane.left(), list.left());
    EXPECT_EQ(pane.width(), list.width());
    // Name list, service pane and small trend panel are stacked with no gap.
    EXPECT_EQ(w.smallTrendPanel()->geometry().top(), pane.bottom() + 1);

    // A list of three rows: the name list no taller than its rows, the pane takes the rest.
    std::vector<STOCK_NAME> three(host->store_.entries(), host->store_.entries() + 3);
    w.setStockList(three);
    QTest::qWait(30);
    // Three rows take exactly 3 * u of contents, and the pane grows past 100 px to fill the rest.
    EXPECT_EQ(w.nameList()->contentsRect().height(), 3 * u);
    EXPECT_EQ(w.servicePane()->geometry().top(), w.nameList()->geometry().bottom() + 1);
    EXPECT_GT(w.servicePane()->height(), 100);

    // The name list's button hides the pane with the list.
    w.funcToolBar()->button(QStringLiteral("ToolButtonNameList"))->trigger();
    QTest::qWait(20);
    EXPECT_FALSE(w.nameList()->isVisible());
    EXPECT_FALSE(w.servicePane()->isVisible());

    // The address goes away: the pane with it, and the name list has its full height back.
    w.funcToolBar()->button(QStringLiteral("ToolButtonNameList"))->trigger();
    // The button shows the list again, and 40 entries make the list long enough that its height is
    // not bounded by its rows.
    w.setStockList(std::vector<STOCK_NAME>(host->store_.entries(), host->store_.entries() + 40));
    host->addresses["QV_SERVICE"] = "-";
    w.updateWebPages();
    QTest::qWait(30);
    EXPECT_FALSE(w.servicePane()->isVisible());
    EXPECT_EQ(w.nameList()->height(), fullHeight);
}

// ---- the name list's width ------------------------------------------------------------------

TEST_F(WindowFrameTest, TheNameListIsNineOrSevenFullWidthDigitsWideWithRoomForASelectionListAndPrices)
{
    // Expected widths: nine full-width digits in China mode or seven in Taiwan mode, plus 2; a
    // selection list adds the width of "1", and price mode adds bold "12345678". E.g. with 12 px
    // full-width digits China mode gives 9 * 12 + 2 = 110.
    struct Case {
        const char* name;
        bool china;
        bool selectionList;
        bool priceMode;
    } const cases[] = {
        {"China mode", true, false, false},
        {"Taiwan mode", false, false, false},
        {"after a selection list", true, true, false},
        {"price mode", true, false, true},
        {"Taiwan mode, selection list and prices", false, true, true},
    };
    std::vector<STOCK_NAME> selection;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::setMode(c.china);
        newHost();
        // Registers four stocks as this selection list so the toolbar item below loads them.
        windowLists[{int(ListSource::Kind::RankingPlus), ListR2}] =
            std::vector<STOCK_NAME>(host->store_.entries() + 5, host->store_.entries() + 9);
        // Written before open, so loadSettings reads the price mode.
        ASSERT_TRUE(writeRegisterValue(QString::fromLatin1(kAppKey), QStringLiteral("CommonStockListShowQuote"), c.priceMode ? "1" : "0"));
        TFormClient& w = open();
        w.repaintNameList(false);
        ASSERT_EQ(w.nameListPriceMode(), c.priceMode);
        if (c.selectionList) {
            ASSERT_TRUE(host->store_.directoryLoaded());
            // The day-line after-close buy selection, from the selections' drop-down.
            QAction* item = w.funcToolBar()->itemFor(ListSource::of(ListSource::Kind::RankingPlus, ListR2));
            ASSERT_NE(item, nullptr);
            item->trigger();
            ASSERT_EQ(w.stockList().size(), 4u);
            QTest::qWait(20);
        }
        const QFontMetrics fm(w.nameList()->font());
        QFont boldFont = w.nameList()->font();
        boldFont.setBold(true);
        int expected = fm.horizontalAdvance(c.china ? QStringLiteral("１２３４５６７８９") : QStringLiteral("１２３４５６７")) + 2;
        if (c.selectionList)
            expected += fm.horizontalAdvance(QStringLiteral("1"));
        if (c.priceMode)
            expected += QFontMetrics(boldFont).horizontalAdvance(QStringLiteral("12345678"));
        EXPECT_EQ(listClientWidth(), expected);
        if (c.selectionList) {
            // Another list: the room for the selection list goes again.
            w.loadList(ListSource::of(ListSource::Kind::StockDirectory));
            QTest::qWait(20);
            EXPECT_EQ(listClientWidth(), expected - fm.horizontalAdvance(QStringLiteral("1")));
        }
        window.reset();
    }
}

// ---- the small trend panel -----------------------------------------------------------------

TEST_F(WindowFrameTest, TheSmallTrendChartSlidesSidewaysTowardTheNameListsEdgeAndBack)
{
    for (const bool right : {false, true}) {
        SCOPED_TRACE(right ? "names at the right" : "names at the left");
        ASSERT_TRUE(writeRegisterValue(QString::fromLatin1(kAppKey), QStringLiteral("StockNameRight"), right ? "1" : "0"));
        TFormClient& w = open();
        SmallTrendPanel* panel = w.smallTrendPanel();
        QToolButton* button = panel->switchButton();
        ASSERT_EQ(panel->height(), SmallTrendPanel::kOpenHeight);
        const int listHeight = w.nameList()->height();
        // The sign makes offsets toward the name list's edge positive on both sides, so one set of
        // checks serves both.
        const int sign = right ? 1 : -1;

        // Out: the chart keeps its height and moves by growing steps to the edge.
        QList<int> offsets;
        bool keptHeight = true;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ASSERT_TRUE(panel->isSliding());
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (panel->isSliding()) {
                offsets.append(panel->chartOffset());
                keptHeight = keptHeight && w.smallTrendView()->height() == SmallTrendPanel::kOpenHeight &&
                             panel->height() == SmallTrendPanel::kOpenHeight;
            }
            return !panel->isSliding();
        }, 15000));
        EXPECT_TRUE(keptHeight);
        ASSERT_GE(offsets.size(), 2);
        // Each sampled offset is at least as far toward the edge as the one before it.
        for (int i = 1; i < offsets.size(); ++i)
            EXPECT_GE(sign * offsets[i], sign * offsets[i - 1]) << i;
        EXPECT_GT(sign * offsets.back(), 0);
        // Then the image goes and the panel keeps the button only; the list grows.
        EXPECT_FALSE(w.smallTrendView()->isVisible());
        EXPECT_EQ(panel->height(), button->height());
        EXPECT_EQ(button->toolTip(), QString::fromUtf8("开启-小型走势图"));
        QTest::qWait(30);
        // Folded, the panel is only the button's height, so the list gains kOpenHeight less the
        // button's height.
        EXPECT_EQ(w.nameList()->height(), listHeight + SmallTrendPanel::kOpenHeight - button->height());

        // In: full height at once, the chart comes in from the same edge and ends flush.
        offsets.clear();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // Unfolding sets the full height at once, before the chart slides in.
        EXPECT_EQ(panel->height(), SmallTrendPanel::kOpenHeight);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (panel->isSliding())
                offsets.append(panel->chartOffset());
            return !panel->isSliding();
        }, 15000));
        ASSERT_FALSE(offsets.isEmpty());
        // The chart starts off toward the edge and each step brings it nearer, until it ends at
        // offset 0.
        EXPECT_GT(sign * offsets.front(), 0);
        for (int i = 1; i < offsets.size(); ++i)
            EXPECT_LE(sign * offsets[i], sign * offsets[i - 1]) << i;
        EXPECT_EQ(panel->chartOffset(), 0);
        EXPECT_TRUE(w.smallTrendView()->isVisible());
        EXPECT_EQ(w.smallTrendView()->geometry(), QRect(0, 0, panel->width(), SmallTrendPanel::kOpenHeight));
        EXPECT_EQ(button->toolTip(), QString::fromUtf8("关闭-小型走势图"));
        window.reset();
    }
}

// ---- the page tabs -------------------------------------------------------------------------

TEST_F(WindowFrameTest, TheSelectedTabIsOrangeAndBoldTheOthersLightYellowAndTheCaptionsStayReadable)
{
    TFormClient& w = open();
    PageTabBar* bar = w.tabBar();
    // For each tab, samples the background 3 px inside its right edge at mid-height and checks the
    // caption's boldness and its (3, 3) shift when selected. More than 10 pixels darker than grey
    // 100 must lie inside the caption, clipped to the tab less its last row and column, and for
    // the selected tab the top three rows must stay light.
    auto check = [&](int selected) {
        const QImage image = bar->grab().toImage();
        for (int i : {int(Page::Quote), int(Page::Day), int(Page::Tick)}) {
            SCOPED_TRACE(bar->tabText(i).toStdString());
            const bool current = i == selected;
            const QRect tab = bar->tabRect(i);
            // The background right of the caption.
            const QColor background = image.pixelColor(tab.right() - 3, tab.center().y());
            EXPECT_EQ(background, current ? PageTabBar::kSelectedColour : PageTabBar::kOtherColour);
            EXPECT_EQ(bar->captionFont(i).bold(), current);
            const QRect caption = bar->captionRect(i);
            EXPECT_EQ(caption.topLeft(), tab.topLeft() + (current ? QPoint(3, 3) : QPoint(0, 0)));
            // The caption is drawn there in dark ink.
            int ink = 0;
            for (int y = caption.top(); y <= std::min(caption.bottom(), tab.bottom() - 1); ++y)
                for (int x = caption.left(); x <= std::min(caption.right(), tab.right() - 1); ++x)
                    ink += qGray(image.pixel(x, y)) < 100;
            EXPECT_GT(ink, 10);
            if (current) {
                // Nothing of it in the 3 pixels at the tab's top and left.
                for (int y = tab.top(); y < tab.top() + 3; ++y)
                    for (int x = tab.left(); x < tab.right() - 1; ++x)
                        EXPECT_GT(qGray(image.pixel(x, y)), 100) << x << ',' << y;
            }
        }
    };
    ASSERT_EQ(bar->currentIndex(), int(Page::Quote));
    check(int(Page::Quote));
    // F5 is the Day page's key; pressed in the quote grid it still switches pages.
    QTest::keyClick(w.quoteGrid(), Qt::Key_F5);
    ASSERT_EQ(w.activePage(), Page::Day);
    check(int(Page::Day));

    // Screen readers read every tab's caption.
    QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(tabs, nullptr);
    // At least as many children as tabs; the interface may expose more than the tabs.
    ASSERT_GE(tabs->childCount(), bar->count());
    EXPECT_EQ(tabs->child(int(Page::Quote))->text(QAccessible::Name), QString::fromUtf8("报价-F2"));
    EXPECT_EQ(tabs->child(int(Page::Tick))->text(QAccessible::Name), QString::fromUtf8("走势-F7"));
}

// ---- the lightning panel's texts -----------------------------------------------------------

TEST_F(WindowFrameTest, TheLightningPanelsTipsFollowTheDisplaysCodePageNotTheMarketMode)
{
    // The window's texts follow the display code page set from the system locale, while the
    // "TAIWAN" argument sets only the market mode, so a Simplified system shows Simplified tips
    // even in Taiwan mode and the other way round.
    struct Case {
        const char* name;
        QStringList arguments;
        QLocale system;
        const char* allTip;
        const char* wizardTip;
    } const cases[] = {
        {"Taiwan mode on a Simplified system", {QStringLiteral("TAIWAN")}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China),
         "闪电图，决策，逐笔", "程式交易精灵"},
        {"China mode on a Traditional system", {}, QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan),
         "閃電圖，決策，逐筆", "程式交易精靈"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The code page is set before newHost so the new host and window are built under it.
        CodePage::init(c.arguments, c.system);
        newHost();
        TFormClient& w = open();
        LightningPanel* panel = w.lightning()->panel();
        EXPECT_EQ(panel->button(QStringLiteral("SpeedButtonTransactionAll"))->toolTip(), QString::fromUtf8(c.allTip));
        EXPECT_EQ(panel->button(QStringLiteral("SpeedButtonWizard"))->toolTip(), QString::fromUtf8(c.wizardTip));
        window.reset();
    }
}

// ---- a common stock list -------------------------------------------------------------------

TEST_F(WindowFrameTest, ACommonListBeepsAndBecomesTheListWithoutItsEmptyEntries)
{
    TFormClient& w = open();
    const STOCK_NAME* d = host->store_.entries();
    // The zero-initialised middle entry is the one dropped, leaving d[7] then d[9] in order.
    std::vector<STOCK_NAME> chosen{d[7], STOCK_NAME{}, d[9]};
    beeps = 0;
    w.showCommonList(chosen);
    EXPECT_EQ(beeps, 1);
    ASSERT_EQ(w.stockList().size(), 2u);
    EXPECT_STREQ(w.stockList()[0].key, d[7].key);
    EXPECT_STREQ(w.stockList()[1].key, d[9].key);
    EXPECT_EQ(w.nameList()->count(), 2);
    // Nothing in it: the beep, and the list stays.
    w.showCommonList({STOCK_NAME{}});
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(w.stockList().size(), 2u);
}

}  // namespace
