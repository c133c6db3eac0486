// The common stock list window: the server's lists as groups by title and lists by
// key, a list received again keeps its node, one group open at a time, and choosing
// a list hands on its stocks.

#include "userstocks/ui/CommonStockList.h"

#include "foundation/CodePage.h"
#include "foundation/Protocol.h"
#include "market/MarketStore.h"
#include "server/Market.h"
#include "server/Payloads.h"

#include "widget_application.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class CommonStockListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureWidgetApplication("userstocks_test");
        CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
        store.setChinaMode(true);
        demo::Market::Config c;
        c.seed = 2;
        c.sessionDate = QDate(2024, 6, 12);
        c.historyDays = 20;
        market = std::make_unique<demo::Market>(c);
        for (const QByteArray& part : demo::payload::directoryParts(*market))
            store.loadDirectoryPart(proto::msg::Directory, part);
        ASSERT_TRUE(store.directoryLoaded());
    }
    QByteArray list(const char* title, const char* key, QList<int> members) const
    {
        QByteArray p = "2;" + QByteArray::number(members.size()) + ',' + title + ',' + key + ';';
        for (int i : members)
            p += QByteArray::number(market->stock(i).kind) + ',' + market->stock(i).code + ';';
        return p;
    }
    QStringList shape(const QTreeWidget* tree) const
    {
        QStringList out;
        for (int g = 0; g < tree->topLevelItemCount(); ++g) {
            const QTreeWidgetItem* group = tree->topLevelItem(g);
            QString line = group->text(0) + QLatin1Char(':');
            for (int i = 0; i < group->childCount(); ++i)
                line += QLatin1Char(' ') + group->child(i)->text(0);
            out.append(line);
        }
        return out;
    }

    MarketStore store;
    std::unique_ptr<demo::Market> market;
};

TEST_F(CommonStockListTest, GroupsByTitleKeepsNodesAndHandsOnTheStocks)
{
    TFormCommonStockList window(store);
    QSignalSpy chosen(&window, &TFormCommonStockList::listChosen);
    ASSERT_TRUE(store.applyCommonList(list("IDX", "A1", {1, 2, 3})));
    ASSERT_TRUE(store.applyCommonList(list("IDX", "A2", {4})));
    ASSERT_TRUE(store.applyCommonList(list("OTHER", "B1", {5, 6})));
    window.refreshFromStore();
    EXPECT_EQ(shape(window.tree()), (QStringList{"IDX: A1 A2", "OTHER: B1"}));
    // Sent again with other stocks: the same node, the new stocks behind it.
    ASSERT_TRUE(store.applyCommonList(list("IDX", "A1", {7, 8})));
    window.refreshFromStore();
    EXPECT_EQ(shape(window.tree()), (QStringList{"IDX: A1 A2", "OTHER: B1"}));

    QTreeWidgetItem* idx = window.tree()->topLevelItem(0);
    QTreeWidgetItem* other = window.tree()->topLevelItem(1);
    idx->setExpanded(true);
    other->setExpanded(true);
    EXPECT_FALSE(idx->isExpanded());   // one group open at a time

    window.tree()->setCurrentItem(idx->child(0));
    ASSERT_EQ(chosen.size(), 1);
    const auto stocks = chosen.last().at(0).value<std::vector<STOCK_NAME>>();
    ASSERT_EQ(stocks.size(), 2u);
    EXPECT_EQ(QByteArray(stocks[0].key), market->stock(7).key);
    // Selecting a group sends nothing; an index outside the stored lists sends nothing.
    window.tree()->setCurrentItem(other);
    window.chooseList(99);
    EXPECT_EQ(chosen.size(), 1);

    // With the mouse: a click on a list sends it once, a second click on it sends it again.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    idx->setExpanded(true);
    QTreeWidgetItem* a2 = idx->child(1);
    const QPoint at = window.tree()->visualItemRect(a2).center();
    QTest::mouseClick(window.tree()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(chosen.size(), 2);
    QTest::mouseClick(window.tree()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(chosen.size(), 3);
    EXPECT_EQ(chosen.last().at(0).value<std::vector<STOCK_NAME>>().size(), 1u);

    // The store drops its lists (a disconnect): the tree follows, and a list sent after
    // the next login gets a node whose index is its own.
    store.clearCommonLists();
    window.refreshFromStore();
    EXPECT_EQ(window.tree()->topLevelItemCount(), 0);
    ASSERT_TRUE(store.applyCommonList(list("OTHER", "B1", {5})));
    window.refreshFromStore();
    ASSERT_EQ(shape(window.tree()), (QStringList{"OTHER: B1"}));
    window.tree()->topLevelItem(0)->setExpanded(true);
    window.tree()->setCurrentItem(window.tree()->topLevelItem(0)->child(0));
    const auto b1 = chosen.last().at(0).value<std::vector<STOCK_NAME>>();
    ASSERT_EQ(b1.size(), 1u);
    EXPECT_EQ(QByteArray(b1[0].key), market->stock(5).key);
    // Refreshed again: the open group and the chosen list stay, nothing is sent.
    const qsizetype sentBefore = chosen.size();
    window.refreshFromStore();
    EXPECT_TRUE(window.tree()->topLevelItem(0)->isExpanded());
    EXPECT_EQ(window.tree()->currentItem(), window.tree()->topLevelItem(0)->child(0));
    EXPECT_EQ(chosen.size(), sentBefore);

    // The demo server's own lists, drawn.
    for (const QByteArray& p : demo::payload::commonLists(*market))
        store.applyCommonList(p);
    window.refreshFromStore();
    window.tree()->topLevelItem(0)->setExpanded(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (const QString out = qEnvironmentVariable("VQ_RENDER_DIR"); !out.isEmpty())
        shot.save(out + QStringLiteral("/common_lists.png"));
}

}  // namespace

