// The pages of the function window on a fake window: every receiver of server data
// has one taker among the pages and the window; the quote page's rows and requests; the
// trading record, the message page; the web pages' visibility, loading and traits.

#include "fake_page_host.h"
#include "page_payloads.h"

#include "funcwin/QuoteTable.h"
#include "funcwin/ui/DayPage.h"
#include "funcwin/ui/MessagePage.h"
#include "funcwin/ui/MinutePage.h"
#include "funcwin/ui/QuoteGrid.h"
#include "funcwin/ui/QuotePage.h"
#include "funcwin/ui/TickPage.h"
#include "funcwin/ui/TradingRecordPage.h"
#include "funcwin/ui/WebPage.h"

#include "auxwin/ui/WebPane.h"
#include "backtest/Trading.h"
#include "charts/StockMsg.h"
#include "user_input.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QMap>

#include <memory>

using funcwin::Page;
using funcwin::Receiver;
using fixtures::FakeHost;
using fixtures::FakePageHost;

namespace {

using PageTest = fixtures::PageTest;

TEST_F(PageTest, EveryReceiverHasOneTakerAmongThePagesAndTheWindow)
{
    std::vector<fixtures::PagePtr<WindowPage>> pages;
    pages.emplace_back(host->make<QuotePage>().release());
    pages.emplace_back(host->make<MinutePage>(0).release());
    pages.emplace_back(host->make<MinutePage>(1).release());
    pages.emplace_back(host->make<DayPage>().release());
    pages.emplace_back(host->make<MessagePage>().release());
    pages.emplace_back(host->make<TickPage>().release());
    pages.emplace_back(host->make<TradingRecordPage>().release());
    for (Page p : {Page::Announcement, Page::Basic, Page::Virtual})
        pages.emplace_back(host->make<WebPage>(p).release());
    QMap<int, QStringList> takers;
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(int(pages[i]->key()), int(i)) << "pages in tab order";
        for (Receiver r : pages[i]->receivers())
            takers[int(r)] << QString::fromLatin1(funcwin::pageInfo(pages[i]->key()).objectName);
    }
    // The window itself takes the name list's prices, the small trend chart and the
    // lightning panel's trades.
    for (Receiver r : {Receiver::NameListPrices, Receiver::SmallTrend, Receiver::LightningChart})
        takers[int(r)] << QStringLiteral("window");
    for (int r = int(Receiver::Dropped) + 1; r <= int(Receiver::LightningChart); ++r)
        EXPECT_EQ(takers.value(r).size(), 1) << funcwin::receiverName(Receiver(r)) << ": " << takers.value(r).join(' ').toStdString();
    EXPECT_FALSE(takers.contains(int(Receiver::Dropped)));
}

TEST_F(PageTest, QuotePageAsksForItsRowsAndOpensAChosenRow)
{
    auto page = host->make<QuotePage>();
    host->show(*page);
    std::vector<STOCK_NAME> list(frame->store_.entries(), frame->store_.entries() + 40);
    QTest::qWait(20);
    page->table().setList(list.data(), int(list.size()));
    page->refresh();
    // Its request text is the rows in view; a grown view asks for them once.
    EXPECT_TRUE(page->requestText().startsWith(QByteArray(list[0].key) + ';'));
    ASSERT_FALSE(host->requests.isEmpty());
    EXPECT_EQ(host->requests.last().text, page->requestText());
    const qsizetype asked = host->requests.size();
    page->requestIfGrew();
    EXPECT_EQ(host->requests.size(), asked);
    // Full rows reach the table.
    page->take(Receiver::QuoteFullRows, QByteArray(list[1].key) + ",2,10.00,10.50,9.80,10.20;");
    EXPECT_DOUBLE_EQ(page->table().row(1)->value(quotecol::Price), 10.20);
    // A chosen row on the quote page opens on the tick page; on another page it is chosen.
    emit page->grid()->rowActivated(2);
    EXPECT_STREQ(host->current.key, list[2].key);
    ASSERT_EQ(host->switches.size(), 1);
    EXPECT_EQ(host->switches[0].page, Page::Tick);
    host->active = Page::Day;
    emit page->grid()->rowActivated(4);
    EXPECT_EQ(host->chosen, QList<QByteArray>{QByteArray(list[4].key)});
    EXPECT_EQ(host->switches.size(), 1);
    // Its window list is saved whenever data saving is on.
    frame->saveData = true;
    frame->offline = true;
    page->saveFiles();
    EXPECT_TRUE(QFile::exists(page->table().windowListPath(work.path())));
}

TEST_F(PageTest, TradingRecordFollowsTheStockAndFillsWithItsValues)
{
    auto page = host->make<TradingRecordPage>();
    host->show(*page);
    host->setStock(stock(3));
    page->stockRequested();
    const QByteArray key(stock(3).key);
    page->take(Receiver::TradingHistory, payloads::dailyHistory(QByteArray(stock(4).key), 30));   // another stock's
    page->take(Receiver::TradingHistory, payloads::dailyHistory(key, 30));
    EXPECT_EQ(page->record().data().count(), 30);
    EXPECT_FALSE(page->record().dataReady());
    page->take(Receiver::TradingExtra1, key + ",1234,56;");
    ASSERT_TRUE(page->record().dataReady());
    EXPECT_EQ(page->record().rowCount(), 30);
    EXPECT_EQ(page->focusTarget(), page->stockFocus());
    // Another stock: its own empty page at once.
    host->setStock(stock(9));
    page->stockRequested();
    EXPECT_EQ(page->record().rowCount(), 1);
}

TEST_F(PageTest, MessagePageTakesTheWindowsFontSize)
{
    auto page = host->make<MessagePage>();
    page->layOut(17);
    EXPECT_EQ(page->message().fontSize(), 17);
    EXPECT_TRUE(page->stepsThroughList());
    EXPECT_FALSE(page->isChartPage());
    EXPECT_EQ(page->keyTarget(), nullptr);
}

TEST_F(PageTest, WebPagesShowByAddressAndLoadOnlyWhenLoggedInEnabledAndActive)
{
    auto announcement = host->make<WebPage>(Page::Announcement);
    auto basic = host->make<WebPage>(Page::Basic);
    auto trade = host->make<WebPage>(Page::Virtual);
    frame->addresses.insert("QV_ANNOUNCEMENT", "http://127.0.0.1:9/announce?ID=");
    frame->addresses.insert("VIRTUALTRADE", "http://127.0.0.1:9/virtual");
    for (WebPage* p : {announcement.get(), basic.get(), trade.get()})
        p->addressesChanged();
    EXPECT_TRUE(host->shown.value(int(Page::Announcement)));
    EXPECT_FALSE(host->shown.value(int(Page::Basic)));
    EXPECT_TRUE(host->shown.value(int(Page::Virtual)));

    struct Case {
        const char* name;
        bool loggedIn;
        bool enabled;
        Page active;
        bool loads;
    };
    const Case cases[] = {
        {"not logged in", false, true, Page::Virtual, false},
        {"not enabled", true, false, Page::Virtual, false},
        {"not active", true, true, Page::Quote, false},
        {"logged in, enabled, active", true, true, Page::Virtual, true},
    };
    for (const Case& c : cases) {
        frame->loggedIn = c.loggedIn;
        host->shown[int(Page::Virtual)] = c.enabled;
        host->active = c.active;
        auto page = host->make<WebPage>(Page::Virtual);
        page->load();
        EXPECT_EQ(!page->lastAddress().isEmpty(), c.loads) << c.name;
    }
    // The announcement carries the login name; a page-service entry replaces it as it is.
    host->active = Page::Announcement;
    announcement->load();
    EXPECT_EQ(announcement->lastAddress(), QByteArray("http://127.0.0.1:9/announce?ID=demo"));
    announcement->setServiceAddress("http://127.0.0.1:9/two?ID=");
    announcement->load();
    EXPECT_EQ(announcement->lastAddress(), QByteArray("http://127.0.0.1:9/two?ID="));
    // The basic-data page needs a stock.
    frame->addresses.insert("NEWBASIC", "http://127.0.0.1:9/basic?stock=");
    basic->addressesChanged();
    EXPECT_TRUE(host->shown.value(int(Page::Basic)));
    host->active = Page::Basic;
    basic->load();
    EXPECT_TRUE(basic->lastAddress().isEmpty());
    host->setStock(stock(2));
    basic->load();
    EXPECT_FALSE(basic->lastAddress().isEmpty());
}

TEST_F(PageTest, WebPagesTraitsAndPrintingWithoutAPage)
{
    auto announcement = host->make<WebPage>(Page::Announcement);
    auto basic = host->make<WebPage>(Page::Basic);
    auto trade = host->make<WebPage>(Page::Virtual);
    // Only the basic-data page steps through the list and takes the picker's keys, and
    // loads again when a stock is chosen on it.
    EXPECT_FALSE(announcement->stepsThroughList());
    EXPECT_TRUE(basic->stepsThroughList());
    EXPECT_FALSE(trade->stepsThroughList());
    EXPECT_FALSE(announcement->takesPickerKeys());
    EXPECT_TRUE(basic->takesPickerKeys());
    EXPECT_FALSE(trade->takesPickerKeys());
    EXPECT_NE(basic->printButton(), nullptr);
    EXPECT_EQ(trade->printButton(), nullptr);
    frame->loggedIn = true;
    frame->addresses.insert("NEWBASIC", "http://127.0.0.1:9/basic?stock=");
    host->active = Page::Basic;
    host->setStock(stock(2));
    basic->stockChosen();
    EXPECT_TRUE(basic->lastAddress().isEmpty());
    QTRY_VERIFY(!basic->lastAddress().isEmpty());
    // Printing with nothing shown says so.
    basic->print();
    auto* box = host->widget.findChild<QMessageBox*>(QStringLiteral("PrintQuestion"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    userinput::clickAt(box->button(QMessageBox::Yes));
    EXPECT_EQ(host->messages.size(), 1);
    // Without a printer the page goes to a PDF named after the stock's code, which comes
    // from the server: the name stays one file in the work folder.
    const QString work = QStringLiteral("/tmp/work");
    struct Case { QByteArray code; QString file; };
    for (const Case& c : {Case{"600000", "basic-600000.pdf"}, Case{"../../etc/x", "basic-%2E%2E%2F%2E%2E%2Fetc%2Fx.pdf"},
                          Case{"a b/c", "basic-a%20b%2Fc.pdf"}}) {
        const QString path = WebPage::pdfFallbackPath(work, c.code);
        EXPECT_EQ(path, work + QLatin1Char('/') + c.file) << c.code.constData();
    }
}

}  // namespace
