// Offline replay: the files an online run saved, replayed through the same
// handlers, give the same store, lists and settings, in the replay order.

#include "foundation/Protocol.h"
#include "link/OfflineReplay.h"

#include "link/ClientRead.h"
#include "link/ServerParser.h"

#include "foundation/Register.h"
#include "link_fakes.h"
#include "market/DataFiles.h"
#include "market/MarketStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Bundles one parser with its own ring, store and clock and with recording sinks, so an online run
// and a replay can be compared side by side. Members are built in declaration order, and the
// parser's initializer reads ring, store and clock, so those three must stay declared above it.
struct Client {
    ReceiveRing ring;
    MarketStore store;
    ManualClock clock;
    ServerParser parser{ring, store, clock.fn()};
    RecordingLists lists;
    RecordingPayloads futures, screening;
    QList<QString> order;  // what reached the consumers, in order

    // The store and the parser's text mode follow the same China flag, so saved files are read
    // back in the mode they were written in. Each of the four connections appends a label per
    // signal, which lets the test check the order the consumers saw.
    Client(bool china, DataFiles* files)
    {
        store.setChinaMode(china);
        parser.setTextMode(china, china, !china);
        parser.setDataFiles(files);
        parser.addListSink(&lists);
        parser.setFuturesSink(&futures);
        parser.setScreeningSink(&screening);
        QObject::connect(parser.events(), &LinkEvents::serverSettingsApplied,
                         [this](int s) { order.append(QStringLiteral("settings%1").arg(s)); });
        QObject::connect(parser.events(), &LinkEvents::directoryLoaded,
                         [this] { order.append(QStringLiteral("directory")); });
        QObject::connect(parser.events(), &LinkEvents::statesChanged,
                         [this] { order.append(QStringLiteral("states")); });
        QObject::connect(parser.events(), &LinkEvents::scrollingText,
                         [this](int s, const QByteArray&) { order.append(QStringLiteral("scroll%1").arg(s)); });
    }
    // Frames the zlib-packed payload as the server does, pushes it into the ring byte by byte and
    // runs one parse, so each call handles exactly one whole message.
    void send(int type, const QByteArray& plain)
    {
        for (char b : wire::frameServerMessage(type, zlibPacked(plain)))
            ring.put(std::uint8_t(b));
        parser.parse();
    }
};

// Builds a states payload longer than 1000 bytes, which is enough for it to be saved to a file.
// The 12-byte pair repeats until the size passes 1000: 83 repeats give 996, so an 84th gives 1008.
// Each entry is a state digit followed by a key, so "12330" gives 2330 state 1 and "42317" gives
// 2317 state 4.
QByteArray longStates()
{
    QByteArray s;
    while (s.size() <= 1000)
        s += "12330;42317;";
    return s;
}

// What a server sends in one session (Taiwan mode, so the futures files exist too).
void onlineSession(Client& c)
{
    // Both flags are needed before the parser writes data files; with either one off nothing is
    // saved and the replay finds nothing.
    c.parser.setSaveData(true);
    c.parser.setOnline(true);
    c.send(proto::msg::ServerSettings, "0;Memo text");
    c.send(proto::msg::ServerSettings, "1;Help https://help.example;");
    c.send(proto::msg::ServerSettings, "2;EDITION,Gold,GoldB5;");
    c.send(proto::msg::ServerSettings, "3;QV_ABOUT https://about.example;");  // not part of the replay
    // The group section puts 2330 and 6488 into group 0, so once the directory arrives, the second
    // stock of group 0 resolves to the name CCC.
    c.send(proto::msg::LoginReply, QByteArray::fromHex("a8cfa5cea4a4") + ";2.100;0,Mine,2330,6488;1,Second,2317;");
    // The same three entries arrive in two parts, 2330 and 2317 in the first and 6488 in the
    // second; only the second part completes the directory.
    c.send(proto::msg::Directory, "3,2,0,96,0,0,2,2330,AAA\x01" "96,0,0,2,2317,BBB\x01");
    c.send(proto::msg::Directory, "3,2,1,128,0,0,2,6488,CCC\x01");
    c.send(proto::msg::StockStates, longStates());
    c.send(proto::msg::BuySellLists, "1,2330,x;0,2317,y;");
    c.send(proto::msg::GainByAmount, "2330,AAA,1;");
    c.send(proto::msg::GainByPercent, "2317,BBB,2;");
    c.send(proto::msg::EnergyDaily, "2330,AAA,1,2,3;");
    c.send(proto::msg::EnergyIntraday, "2317,BBB,1,2,3;");
    c.send(proto::msg::DailyScreening, "head;2330,1;");
    c.send(proto::msg::DailyScreening, "REAL head;2317,2;");
    c.send(proto::msg::PickLists, "a:2330;");
    c.send(proto::msg::UserPickList, "3,Title,a;2330,1;");
    c.send(proto::msg::ScreeningResult, "screening result");
    c.send(proto::msg::Scrolling, "0;Weight;");
    c.send(proto::msg::Scrolling, "1;Roll;");
    c.send(proto::msg::FuturesSynthesis, "synthesis");
    c.send(proto::msg::FuturesContract, "A004;series;");
    c.send(proto::msg::FuturesHistory, "A004;history;");
}

// Compares the raw entry tables byte for byte. The count check runs first and short-circuits, so
// memcmp only reads count records, and only when both stores hold that many.
bool sameEntries(const MarketStore& a, const MarketStore& b)
{
    return a.count() == b.count() && std::memcmp(a.entries(), b.entries(), size_t(a.count()) * sizeof(STOCK_NAME)) == 0;
}

class OfflineReplayTest : public ::testing::Test {
protected:
    // The registry store also goes into the temporary directory, so settings written during one
    // test do not reach another. `files` is built from a path inside `dir`, which works because
    // `dir` is declared first.
    OfflineReplayTest() : files(dir.filePath("work")) { C_REGISTER::setStoreDir(dir.filePath("registry")); }
    QTemporaryDir dir;
    DataFiles files;
};

TEST_F(OfflineReplayTest, ReplayOfAnOnlineRunGivesTheSameStore)
{
    Client online(false, &files);
    onlineSession(online);
    ASSERT_TRUE(online.store.directoryLoaded());

    // A fresh client on the same work directory, so only what the online run saved can reach it.
    Client offline(false, &files);
    QSignalSpy cell(offline.parser.events(), &LinkEvents::statusCell);
    QSignalSpy open(offline.parser.events(), &LinkEvents::openFunctionWindows);
    // File names taken before the replay and compared again at the end.
    const QStringList before = QDir(files.workDir()).entryList(QDir::Files);
    runOfflineReplay(offline.parser, files);

    EXPECT_EQ(cell[0][0].toString(), QString::fromUtf8("離線模式."));
    EXPECT_EQ(open.count(), 1);

    // Store: directory with its states, groups, buy/sell lists.
    EXPECT_TRUE(offline.store.directoryLoaded());
    EXPECT_TRUE(sameEntries(online.store, offline.store));
    // These are the states from longStates(), which was saved because it passed the size
    // threshold.
    EXPECT_EQ(offline.store.findExactKey("2330")->state, 1);
    EXPECT_EQ(offline.store.findExactKey("2317")->state, 4);
    for (int g = 0; g < kUserGroupCount; ++g)
        EXPECT_EQ(std::memcmp(&online.store.userGroup(g), &offline.store.userGroup(g), sizeof(USER_GROUP)), 0) << g;
    // CCC is the name of 6488 from the second directory part, filled into group 0 during the
    // replay.
    EXPECT_STREQ(offline.store.userGroup(0).stocks[1].name, "CCC");
    ASSERT_EQ(offline.store.buyList().size(), 1u);
    EXPECT_STREQ(offline.store.buyList()[0].key, "2330");

    // Settings sections 0..2 only.
    EXPECT_EQ(offline.parser.settings().loginMemo, QByteArray("Memo text"));
    EXPECT_EQ(offline.parser.settings().helpEntries.size(), 1);
    EXPECT_EQ(offline.parser.settings().editionBig5, QByteArray("GoldB5"));
    EXPECT_TRUE(offline.parser.settings().address("QV_ABOUT").isEmpty());

    // Lists in the replay order, with the online results; the screening result goes to
    // its list window and to the screening sink.
    EXPECT_EQ(offline.lists.types, (QList<int>{8, 10, 11, 4, 7, 15, 15, 22, 26, 27}));
    // The ninth delivery is type 26, the user pick list, whose payload begins with list number 3.
    EXPECT_EQ(offline.lists.results[8].userListNumber, 3);
    // Only type 27 reaches the screening sink; both type 15 payloads go to the list sink alone.
    EXPECT_EQ(offline.screening.got, (QList<QPair<int, QByteArray>>{{27, "screening result"}}));
    EXPECT_EQ(offline.futures.got,
              (QList<QPair<int, QByteArray>>{{23, "synthesis"}, {24, "A004;series;"}, {25, "A004;history;"}}));

    EXPECT_EQ(offline.order, (QStringList{"settings0", "settings1", "settings2", "directory", "states", "scroll0",
                                          "scroll1"}));

    // Nothing was written back.
    EXPECT_EQ(QDir(files.workDir()).entryList(QDir::Files), before);
}

TEST_F(OfflineReplayTest, ChinaModeSkipsFuturesAndBrokenDirectoryFiles)
{
    Client online(true, &files);
    online.parser.setSaveData(true);
    online.parser.setOnline(true);
    online.send(proto::msg::Directory, "1,1,0,1,0,0,2,600000,A\x01");
    online.send(proto::msg::FuturesSynthesis, "synthesis");
    // One China directory entry is saved as one 76-byte record, so a single entry gives exactly 76
    // bytes.
    ASSERT_TRUE(files.fileSize("ChinaSNameNew.dat") == 76);
    ASSERT_TRUE(files.fileSize("C_FuturesSynthesis.dat") > 0);

    {
        Client offline(true, &files);
        runOfflineReplay(offline.parser, files);
        EXPECT_EQ(offline.store.count(), 1);
        // In China mode no futures series is replayed, even though the synthesis file exists.
        EXPECT_TRUE(offline.futures.got.isEmpty());
    }

    // A directory file that is not whole records is ignored.
    files.write("ChinaSNameNew.dat", QByteArray(75, 'x'));
    Client offline(true, &files);
    QSignalSpy open(offline.parser.events(), &LinkEvents::openFunctionWindows);
    runOfflineReplay(offline.parser, files);
    EXPECT_FALSE(offline.store.directoryLoaded());
    // With no directory loaded, the function windows are not asked to open.
    EXPECT_EQ(open.count(), 0);
}

TEST_F(OfflineReplayTest, EmptyWorkDirectoryReplaysNothing)
{
    Client offline(false, &files);
    runOfflineReplay(offline.parser, files);
    EXPECT_FALSE(offline.store.directoryLoaded());
    EXPECT_TRUE(offline.lists.types.isEmpty());
    EXPECT_TRUE(offline.order.isEmpty());
}

}  // namespace
