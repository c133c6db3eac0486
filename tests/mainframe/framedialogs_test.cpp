// The frame's dialogs without the frame: an edited group is compacted and handed to
// the link, a confirmed alert table is kept and uploaded, the settings dialog opens on
// a page within range, and closing hides what is still open.

#include "mainframe_fixtures.h"

#include "mainframe/FrameDialogs.h"

#include "auxwin/ui/RunExternalApp.h"
#include "frame/FrameCommands.h"
#include "screening/ScreeningState.h"
#include "userstocks/ui/CommonStockList.h"
#include "userstocks/ui/UserSetup.h"
#include "userstocks/ui/UserStockManager.h"

#include <QTabWidget>

#include <cstring>

namespace {

using fixtures::NoCommands;

// Records the groups the dialogs store.
class GroupLink : public fixtures::FakeLink {
public:
    using FakeLink::FakeLink;
    void sendUserGroup(int index, const USER_GROUP& group) override { groups.append({index, group}); }
    QList<QPair<int, USER_GROUP>> groups;
};

STOCK_NAME stock(const char* key)
{
    STOCK_NAME s{};
    std::strncpy(s.key, key, sizeof s.key - 1);
    return s;
}

class FrameDialogsTest : public fixtures::SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_TRUE(work.isValid());
        link = std::make_unique<GroupLink>(work.path());
        frame = std::make_unique<QWidget>();
        screening = new screening::ScreeningState(block, frame.get());
        dialogs = new FrameDialogs(frame.get(), *link, commands, *screening, closing);
        frame->show();
    }
    void TearDown() override
    {
        closing = true;
        frame.reset();
        link.reset();
        SettingsTest::TearDown();
    }

    QTemporaryDir work;
    std::unique_ptr<GroupLink> link;
    std::unique_ptr<QWidget> frame;
    NoCommands commands;
    UserBlock block;
    screening::ScreeningState* screening = nullptr;
    FrameDialogs* dialogs = nullptr;
    bool closing = false;
};

TEST_F(FrameDialogsTest, AnEditedGroupIsCompactedBeforeTheLinkKeepsIt)
{
    USER_GROUP g{};
    std::strcpy(g.name, "Mine");
    g.stocks[2] = stock("1600000");
    g.stocks[5] = stock("------");
    g.stocks[7] = stock("1600002");
    dialogs->storeUserGroup(3, g);
    ASSERT_EQ(link->groups.size(), 1);
    EXPECT_EQ(link->groups[0].first, 3);
    const USER_GROUP& sent = link->groups[0].second;
    EXPECT_STREQ(sent.name, "Mine");
    EXPECT_STREQ(sent.stocks[0].key, "1600000");
    EXPECT_STREQ(sent.stocks[1].key, "1600002");
    EXPECT_STREQ(sent.stocks[2].key, "------");
}

TEST_F(FrameDialogsTest, AConfirmedAlertTableIsKeptAndUploaded)
{
    userstocks::AlertTable table;
    table.setKey(0, "1600000");
    table.setBit(0, 0, true);
    ASSERT_TRUE(table.setPrice(0, true, "12.5"));
    emit dialogs->userSetup()->alertTableConfirmed(table);
    EXPECT_TRUE(dialogs->alertTable() == table);
    EXPECT_EQ(link->userBlocks, QList<QByteArray>{table.text()});
    // With the bytes it stands for in the user block, so that an edit made while the
    // link is down can be laid over the block of the next login.
    ASSERT_EQ(link->userBlockAreas.size(), 1);
    EXPECT_EQ(link->userBlockAreas[0].first, userstocks::kAlertTableOffset);
    QByteArray block(userstocks::kUserBlockSize, '\0');
    block.replace(userstocks::kAlertTableOffset, link->userBlockAreas[0].second.size(), link->userBlockAreas[0].second);
    userstocks::AlertTable back;
    ASSERT_TRUE(back.readUserBlock(block));
    EXPECT_TRUE(back == table);

    // The server's user block replaces it; a block cut short does not.
    dialogs->readUserBlock(QByteArray(100, '\0'));
    EXPECT_EQ(dialogs->alertTable().usedCount(), 1);
    dialogs->readUserBlock(QByteArray(userstocks::kUserBlockSize, '\0'));
    EXPECT_EQ(dialogs->alertTable().usedCount(), 0);
}

TEST_F(FrameDialogsTest, SettingsOpenOnAPageInRangeAndClosingHidesTheDialogs)
{
    TUserSetup* setup = dialogs->userSetup();
    struct Case { int asked; int shown; };
    for (const Case& c : {Case{-1, 0}, Case{2, 2}, Case{9, 3}}) {
        dialogs->openUserSetup(c.asked);
        ASSERT_TRUE(setup->isVisible()) << c.asked;
        EXPECT_EQ(setup->pages()->currentIndex(), c.shown) << c.asked;
        setup->reject();
    }

    dialogs->openUserSetup(0);
    dialogs->showCommonStockList();
    dialogs->showExternalApps(true);
    EXPECT_TRUE(dialogs->commonStockList()->isVisible());
    EXPECT_TRUE(dialogs->externalApps()->isVisible());
    dialogs->closeBrowsers();
    EXPECT_FALSE(dialogs->externalApps()->isVisible());
    dialogs->hideDialogs();
    EXPECT_FALSE(setup->isVisible());
    EXPECT_FALSE(dialogs->commonStockList()->isVisible());
    EXPECT_FALSE(dialogs->userStockManager()->isVisible());
}

}  // namespace
