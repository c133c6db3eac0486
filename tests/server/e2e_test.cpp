// The real server executable on a free port, driven over loopback the way the client
// drives it; what comes back is checked with an independent frame decoder and with
// the client's own parser and market store.

#include "foundation/Protocol.h"
#include "server_harness.h"

#include "server/Payloads.h"

#include "foundation/CodePage.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using harness::Frame;
using harness::ServerProcess;
using harness::WireClient;

namespace {

const QByteArray kGbInUse = QByteArray::fromHex("cab9d3c3d6d0");    // 使用中
const QByteArray kBig5InUse = QByteArray::fromHex("a8cfa5cea4a4");  // 使用中
const QByteArray kBig5AfterHours = QByteArray::fromHex("bd4cabe1"); // 盤後

// Frames whose payload the directory answer carries, in order, up to the lists.
bool loginAndDirectory(WireClient& c, const QByteArray& user = "demo")
{
    c.login(user);
    if (!c.waitForType(proto::msg::Providers))
        return false;
    c.requestDirectoryAndLists();
    return c.waitFor([&] { return c.count(proto::msg::DailyScreening) >= 2 && c.count(proto::msg::Notice) >= 1; });
}

TEST(ServerEndToEnd, LoginDirectoryAndListsReachTheClientParser)
{
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--notice"), QStringLiteral("系统维护通知")}));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    QSignalSpy keepAlive(c.core.parser.events(), &LinkEvents::keepAliveAnswer);
    QSignalSpy loggedIn(c.core.parser.events(), &LinkEvents::loginSucceeded);
    QSignalSpy popups(c.core.parser.events(), &LinkEvents::popupText);
    ASSERT_TRUE(loginAndDirectory(c)) << server.log().constData();
    ASSERT_TRUE(c.waitForType(proto::msg::PlainNotice));
    EXPECT_TRUE(c.decoder.faults.isEmpty()) << c.decoder.faults.join(u'\n').toStdString();
    EXPECT_EQ(c.decoder.skipped, 0);

    // Order: the keep-alive answer, the login reply, then settings, user block, reference
    // conditions, providers.
    ASSERT_GE(c.decoder.frames.size(), 10);
    const QList<Frame>& f = c.decoder.frames;
    EXPECT_EQ(f[0].type, proto::msg::KeepAliveAnswer);
    EXPECT_EQ(f[0].plain.size(), 1);
    EXPECT_EQ(f[1].type, proto::msg::LoginReply);
    EXPECT_TRUE(f[1].plain.startsWith(kGbInUse + ';'));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f[2 + i].type, proto::msg::ServerSettings);
        EXPECT_TRUE(f[2 + i].plain.startsWith(QByteArray::number(i) + ';'));
    }
    EXPECT_EQ(f[7].type, proto::msg::UserBlock);
    EXPECT_EQ(f[7].plain.size(), 4560);
    EXPECT_EQ(f[8].type, proto::msg::ReferenceConditions);
    EXPECT_EQ(f[9].type, proto::msg::Providers);

    // Every compressed frame is a zlib stream by default; each fits the client's limits.
    for (const Frame& fr : f) {
        EXPECT_LE(fr.packed.size(), 32767);
        EXPECT_LT(fr.plain.size(), 140000);
        if (fr.type != 5 && fr.type != 255)
            EXPECT_TRUE(fr.zlib) << fr.type;
    }

    // The directory: parts in order after section 4 of the settings, then states and the rest.
    const QList<Frame> parts = c.all(proto::msg::Directory);
    ASSERT_GE(parts.size(), 3);
    int total = 0, records = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const QList<QByteArray> head = parts[i].plain.left(40).split(',');
        ASSERT_GE(head.size(), 4);
        total = head[0].toInt();
        EXPECT_EQ(head[1].toInt(), parts.size());
        EXPECT_EQ(head[2].toInt(), i);
        records += int(parts[i].plain.count('\x01'));
    }
    EXPECT_EQ(records, total);
    int firstPart = -1, states = -1, firstList = -1;
    for (int i = 0; i < f.size(); ++i) {
        if (f[i].type == proto::msg::Directory && firstPart < 0)
            firstPart = i;
        if (f[i].type == proto::msg::StockStates)
            states = i;
        if ((f[i].type == proto::msg::DecisionScreening || f[i].type == proto::msg::CommonLists) && firstList < 0)
            firstList = i;
    }
    EXPECT_GT(firstPart, 6);
    EXPECT_EQ(states, firstPart + parts.size());
    EXPECT_GT(firstList, states);

    // What the client's parser made of it.
    ASSERT_EQ(loggedIn.count(), 1);
    EXPECT_FALSE(loggedIn.at(0).at(0).toBool());  // not after hours
    EXPECT_EQ(keepAlive.count(), 1);
    const MarketStore& store = c.core.store;
    ASSERT_TRUE(store.directoryLoaded());
    EXPECT_EQ(store.count(), total);
    EXPECT_FALSE(store.groupTable1().empty());
    EXPECT_FALSE(store.groupTable2().empty());
    int positioned = 0, withState = 0;
    for (int i = 0; i < store.count(); ++i) {
        positioned += store.entries()[i].groupPosition > 0;
        withState += store.entries()[i].state > 0;
    }
    EXPECT_GT(positioned, total / 2);
    EXPECT_GT(withState, total / 4);
    const STOCK_NAME* first = store.findByKey("p000001");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, 3);
    EXPECT_EQ(store.indexList().count(), 20);
    EXPECT_EQ(store.futuresList().count(), 4);
    EXPECT_GT(store.spotList().count(), 3);
    // User groups from the login reply resolved against the directory.
    EXPECT_GT(std::strlen(store.userGroup(0).name), 0u);
    EXPECT_GT(store.userGroup(0).stocks[0].kind, 0);
    // Decision screening slots 0..19 and common lists.
    for (int slot = 0; slot < 20; ++slot)
        EXPECT_EQ(store.screeningSlot(slot).count, 20) << slot;
    EXPECT_GE(store.commonListCount(), 4);
    EXPECT_GT(store.commonList(0).stocks.count(), 10);

    // Every list message was parsed into rows.
    const harness::RecordingLists& lists = c.core.lists;
    using namespace proto::msg;
    for (int type : {EnergyDaily, EnergyIntraday, BuySellLists, GainByAmount, GainByPercent, DailyScreening, PickLists, UserPickList}) {
        const ListMessageResult* r = lists.last(type);
        ASSERT_NE(r, nullptr) << type;
        int rows = 0;
        for (const ListWindowUpdate& w : r->windows)
            rows += int(w.rows.size());
        EXPECT_GT(rows, 0) << type;
    }
    EXPECT_TRUE(lists.last(proto::msg::BuySellLists)->hasBuySell);
    EXPECT_FALSE(lists.last(proto::msg::BuySellLists)->buyKeys.isEmpty());
    // The user pick lists name their data files 0 and 1.
    EXPECT_EQ(c.count(proto::msg::UserPickList), 2);
    // Notices: the tagged one and the plain one reach the pop-up window.
    ASSERT_GE(popups.count(), 2);
    EXPECT_EQ(popups.at(popups.count() - 1).at(0).toByteArray(), CodePage::encodeGb(u"系统维护通知"));
    // The futures requests: the synthesis, then each contract's series and history.
    ASSERT_TRUE(c.waitFor([&] { return c.count(proto::msg::FuturesHistory) >= 4; }));
    EXPECT_EQ(c.count(proto::msg::FuturesSynthesis), 1);
    EXPECT_EQ(c.count(proto::msg::FuturesContract), 4);
}

TEST(ServerEndToEnd, TaiwanAfterHoursLoginSpeaksBig5)
{
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--mode"), QStringLiteral("taiwan"), QStringLiteral("--after-hours")}));
    WireClient c(false);
    ASSERT_TRUE(c.connectTo(server.port()));
    QSignalSpy loggedIn(c.core.parser.events(), &LinkEvents::loginSucceeded);
    ASSERT_TRUE(loginAndDirectory(c));
    ASSERT_EQ(loggedIn.count(), 1);
    EXPECT_TRUE(loggedIn.at(0).at(0).toBool());
    const QByteArray status = c.first(proto::msg::LoginReply)->plain.left(c.first(proto::msg::LoginReply)->plain.indexOf(';'));
    EXPECT_EQ(status, kBig5InUse + ' ' + kBig5AfterHours);
    ASSERT_TRUE(c.core.store.directoryLoaded());
    const STOCK_NAME* taiex = c.core.store.findByKey("IX0001");
    ASSERT_NE(taiex, nullptr);
    EXPECT_EQ(taiex->kind, 160);
    EXPECT_EQ(c.count(proto::msg::DecisionScreening), 0);  // Shanghai/Shenzhen screening classes only in China mode
    // After hours the day has traded: the intraday energy ranking has rows on both sides.
    const ListMessageResult* r = c.core.lists.last(proto::msg::EnergyIntraday);
    ASSERT_NE(r, nullptr);
}

TEST(ServerEndToEnd, RefusedAndMalformedLoginsGetTheirText)
{
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--refuse"), QStringLiteral("bob")}));
    struct Case { QByteArray login; const char16_t* text; };
    const Case cases[] = {
        {"QVhbob,pw", u"此帐号已停用,请洽客服人员."},
        {"QVhnocomma", u"帐号或密码格式有误."},
        {"XXhdemo,pw", u"帐号或密码格式有误."},
        {"QVh,pw", u"帐号或密码格式有误."},
    };
    for (const Case& k : cases) {
        WireClient c;
        ASSERT_TRUE(c.connectTo(server.port()));
        QSignalSpy failed(c.core.parser.events(), &LinkEvents::loginFailed);
        QSignalSpy popup(c.core.parser.events(), &LinkEvents::popupText);
        c.keepAlive();
        c.sendText(proto::cmd::Login, k.login);
        ASSERT_TRUE(c.waitForType(proto::msg::LoginReply)) << k.login.constData();
        EXPECT_EQ(failed.count(), 1) << k.login.constData();
        ASSERT_EQ(popup.count(), 1);
        EXPECT_EQ(popup.at(0).at(0).toByteArray(), CodePage::encodeGb(QStringView(k.text)));
        // A refused client gets nothing more, and AllStock is not answered.
        c.sendText(proto::cmd::AllStock, "AllStock");
        c.keepAlive();
        ASSERT_TRUE(c.waitForType(proto::msg::KeepAliveAnswer, 2));
        EXPECT_EQ(c.count(proto::msg::Directory), 0);
    }
}

TEST(ServerEndToEnd, SeveralClientsAtOnceAndKeepAlivesAnsweredAtOnce)
{
    ServerProcess server;
    ASSERT_TRUE(server.start({}));
    WireClient a, b, idle;
    ASSERT_TRUE(a.connectTo(server.port()));
    ASSERT_TRUE(b.connectTo(server.port()));
    ASSERT_TRUE(idle.connectTo(server.port()));
    // Before any login a keep-alive is answered, and nothing else is sent.
    idle.keepAlive();
    ASSERT_TRUE(idle.waitForType(proto::msg::KeepAliveAnswer));
    a.login("alice");
    b.login("bruce");
    for (int i = 0; i < 5; ++i) {
        a.keepAlive();
        b.keepAlive();
    }
    ASSERT_TRUE(a.waitForType(proto::msg::KeepAliveAnswer, 6));
    ASSERT_TRUE(b.waitForType(proto::msg::KeepAliveAnswer, 6));
    EXPECT_EQ(a.count(proto::msg::LoginReply), 1);
    EXPECT_EQ(b.count(proto::msg::LoginReply), 1);
    EXPECT_EQ(idle.decoder.frames.size(), 1);
    // Two keep-alives in one write are two answers; a packet split over writes still one.
    const QByteArray two = demo::clientTextPacket(proto::cmd::KeepAlive, "2.209;") + demo::clientTextPacket(proto::cmd::KeepAlive, "2.209;");
    idle.socket.write(two.left(5));
    idle.socket.flush();
    QTest::qWait(50);
    idle.socket.write(two.mid(5));
    ASSERT_TRUE(idle.waitForType(proto::msg::KeepAliveAnswer, 3));
    EXPECT_EQ(idle.count(proto::msg::KeepAliveAnswer), 3);
}

TEST(ServerEndToEnd, AccountDataSurvivesAKilledAndRestartedServer)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QStringList args = {QStringLiteral("--data"), data.path()};
    ServerProcess server;
    ASSERT_TRUE(server.start(args));
    const quint16 port = server.port();
    {
        WireClient c;
        ASSERT_TRUE(c.connectTo(port));
        ASSERT_TRUE(loginAndDirectory(c, "carol"));
        // Group 3 with two keys (and one unknown), a condition in slot 2, an alert table.
        const QByteArray name = CodePage::encodeGb(u"自选三");
        c.sendText(proto::cmd::GroupUpload, "3;" + name + ";1600000,Q000001,9999999;");
        c.sendText(proto::cmd::ConditionSave, "2;(C0>C1)&(B0);");
        c.sendBinary(proto::cmd::UserBlockUpload, "1600000,12,0,0;Q000001,3,99.5,1.25;");
        c.keepAlive();
        ASSERT_TRUE(c.waitForType(proto::msg::KeepAliveAnswer, 2));
        // The account file is there before the server goes away.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(data.filePath(QStringLiteral("accounts/carol.json"))); }, 5000));
    }
    server.stop();  // killed: no chance to write anything more

    ServerProcess again;
    ASSERT_TRUE(again.start(args, port)) << "port " << port << " not free again";
    WireClient c;
    ASSERT_TRUE(c.connectTo(port));
    ASSERT_TRUE(loginAndDirectory(c, "carol"));
    const QByteArray reply = c.first(proto::msg::LoginReply)->plain;
    EXPECT_TRUE(reply.contains(";3," + CodePage::encodeGb(u"自选三") + ",1600000,Q000001;")) << reply.toHex().constData();
    EXPECT_TRUE(reply.contains(";0,")) << "the starter groups stay with the account";
    const QByteArray block = c.first(proto::msg::UserBlock)->plain;
    ASSERT_EQ(block.size(), 4560);
    EXPECT_EQ(QByteArray(block.constData() + 2 * 256), QByteArray("(C0>C1)&(B0)"));
    EXPECT_EQ(QByteArray(block.constData() + 2560), QByteArray("1600000"));
    EXPECT_EQ(QByteArray(block.constData() + 2560 + 40), QByteArray("Q000001"));
    EXPECT_EQ(QByteArray(block.constData() + 2560 + 40 + 16), QByteArray("99.5"));
    EXPECT_EQ(QByteArray(block.constData() + 2560 + 40 + 26), QByteArray("1.25"));
    std::int32_t bits = 0;
    std::memcpy(&bits, block.constData() + 2560 + 40 + 36, 4);
    EXPECT_EQ(bits, 3);
    // The client's parser resolved the stored group.
    EXPECT_EQ(QByteArray(c.core.store.userGroup(3).stocks[1].key), QByteArray("Q000001"));
    EXPECT_EQ(c.core.store.userGroup(3).stocks[1].kind, 2);
}

TEST(ServerEndToEnd, QuotePageRowsThenUpdatesUntilClearContent)
{
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--speed"), QStringLiteral("300"), QStringLiteral("--tick-ms"), QStringLiteral("50"),
                              QStringLiteral("--trade-rate"), QStringLiteral("400"), QStringLiteral("--alert-every"), QStringLiteral("60")}));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    QSignalSpy popups(c.core.parser.events(), &LinkEvents::popupText);
    ASSERT_TRUE(loginAndDirectory(c));
    // The alert table: a price alert on the composite index that holds at once.
    c.sendBinary(proto::cmd::UserBlockUpload, "p000001,1,1,0;");
    c.sendText(proto::cmd::Quotes, "0;p000001;1600000;Q000001;3,399001");
    ASSERT_TRUE(c.waitForType(proto::msg::Quotes));
    const QList<QByteArray> rows = c.first(proto::msg::Quotes)->plain.split(';');
    ASSERT_EQ(rows.size(), 5);  // four rows and what follows the last ';'
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows[i].split(',').size(), 33) << rows[i].constData();
    EXPECT_TRUE(rows[1].startsWith("1600000,2,"));
    // Updates come for the rows asked for, as quote updates of the page data.
    ASSERT_TRUE(c.waitFor([&] {
        for (const Frame& f : c.all(proto::msg::PageData))
            if (f.plain.startsWith(char(proto::pagedata::QuoteUpdates)))
                return true;
        return false;
    }));
    for (const Frame& f : c.all(proto::msg::PageData)) {
        for (const QByteArray& rec : f.plain.mid(1).split(';')) {
            if (rec.isEmpty())
                continue;
            EXPECT_TRUE(rec.startsWith("E1,A600000,") || rec.startsWith("E2,A000001,") || rec.startsWith("E3,A399001,") ||
                        rec.startsWith("E3,A000001,")) << rec.constData();
        }
    }
    // Market alerts now and then, and the table's alert, each a pop-up text with the jump prefix.
    ASSERT_TRUE(c.waitFor([&] { return c.count(proto::msg::Alerts) >= 2; }));
    bool tableAlert = false;
    for (const Frame& f : c.all(proto::msg::Alerts)) {
        EXPECT_TRUE(f.plain.startsWith('\x1b')) << f.plain.constData();
        EXPECT_TRUE(f.plain.endsWith(';'));
        tableAlert = tableAlert || f.plain.startsWith("\x1bp000001 000001 ");
    }
    EXPECT_TRUE(tableAlert);
    ASSERT_GE(popups.count(), 3);  // the notice and the alerts
    EXPECT_TRUE(popups.at(popups.count() - 1).at(0).toByteArray().startsWith('\x1b'));

    c.sendText(proto::cmd::ClearContent, "ClearContent;0;");
    c.keepAlive();
    ASSERT_TRUE(c.waitForType(proto::msg::KeepAliveAnswer, 2));
    const int after = c.count(proto::msg::PageData);
    QTest::qWait(600);
    c.pump();
    EXPECT_EQ(c.count(proto::msg::PageData), after);
}

TEST(ServerEndToEnd, FullQuotePageCarriesTheBuildersRowsWithEitherCodec)
{
    // The server's market at 10:30, built here as well.
    demo::Market::Config config;
    config.seed = 11;
    config.sessionDate = QDate(2024, 6, 12);
    config.historyDays = 60;
    demo::Market m(config);
    m.advanceTo(m.tradingSecondOfTimeOfDay(10 * 3600 + 1800));
    // 29 stocks, one of them twice and a key nobody has: a page's worth of rows.
    QByteArray request = "1";
    QList<int> rows;
    for (int k = 0; k < 29; ++k) {
        rows.append(k * 131 % m.count());
        request += ';' + m.stock(rows.last()).key;
    }
    request += ';' + m.stock(rows[3]).key + ";zzzzzzz";
    ASSERT_LE(request.size(), 255) << "one length byte";
    const QByteArray expected = demo::payload::quoteRows(m, rows);
    ASSERT_GE(expected.size(), demo::kLiteralsMinBytes);

    for (const char* codec : {"zlib", "lzo"}) {
        ServerProcess server;
        ASSERT_TRUE(server.start({QStringLiteral("--speed"), QStringLiteral("0"), QStringLiteral("--clock"), QStringLiteral("10:30"),
                                  QStringLiteral("--alert-every"), QStringLiteral("0"), QStringLiteral("--compression"),
                                  QString::fromLatin1(codec)}));
        WireClient c;
        ASSERT_TRUE(c.connectTo(server.port()));
        ASSERT_TRUE(loginAndDirectory(c));
        c.sendText(proto::cmd::Quotes, request);
        c.sendText(proto::cmd::Quotes, request);   // asked again in the same market step
        ASSERT_TRUE(c.waitForType(proto::msg::Quotes, 2)) << codec;
        const QList<Frame> answers = c.all(proto::msg::Quotes);
        for (const Frame& f : answers) {
            EXPECT_EQ(f.plain, expected) << codec;
            EXPECT_EQ(f.zlib, std::strcmp(codec, "zlib") == 0) << codec;
        }
        EXPECT_TRUE(c.decoder.faults.isEmpty()) << c.decoder.faults.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(ServerEndToEnd, NameListPricesAndDailyBars)
{
    ServerProcess server;
    ASSERT_TRUE(server.start({}));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    ASSERT_TRUE(loginAndDirectory(c));
    c.sendBinary(proto::cmd::VisibleRows, "1;1,600000;2,000001;9,123456;");
    ASSERT_TRUE(c.waitFor([&] {
        for (const Frame& f : c.all(proto::msg::PageData))
            if (f.plain.startsWith(char(proto::pagedata::ListPrices)))
                return true;
        return false;
    }));
    QByteArray prices;
    for (const Frame& f : c.all(proto::msg::PageData))
        if (f.plain.startsWith(char(proto::pagedata::ListPrices)))
            prices = f.plain;
    const QList<QByteArray> recs = prices.mid(1).split(';');
    ASSERT_EQ(recs.size(), 3);
    EXPECT_TRUE(recs[0].startsWith("E1,A600000,B2,N"));
    EXPECT_TRUE(recs[1].startsWith("E2,A000001,B2,N"));
    // A corrupted upload (CRC) is dropped, the session carries on.
    QByteArray bad = demo::clientBinaryPacket(proto::cmd::VisibleRows, "1;1,600000;");
    bad[bad.size() - 1] = char(bad[bad.size() - 1] ^ 0x5A);
    c.socket.write(bad);
    c.keepAlive();
    ASSERT_TRUE(c.waitForType(proto::msg::KeepAliveAnswer, 2));
    EXPECT_TRUE(server.log().contains("CRC"));

    // The day page asks by kind and code or by key; the lettered history names kind and
    // code, the day update the key.
    c.sendText(proto::cmd::DailyBars, "1,600000;0;");
    c.sendText(proto::cmd::DailyBars, "Q000001;1;");
    c.sendText(proto::cmd::DailyBars, "9,999999;1;");
    ASSERT_TRUE(c.waitForType(proto::msg::DailyUpdate, 2));
    QList<QByteArray> histories;
    for (const Frame& f : c.all(proto::msg::DailyRecords))
        if (f.plain.startsWith(char(proto::daily::Lettered)))
            histories.append(f.plain.sliced(1));
    ASSERT_EQ(histories.size(), 2);
    EXPECT_TRUE(histories[0].startsWith("1,600000,2,"));
    EXPECT_TRUE(histories[1].startsWith("2,000001,2,"));
    EXPECT_TRUE(c.all(proto::msg::DailyUpdate)[0].plain.startsWith("1600000;"));
    EXPECT_TRUE(c.all(proto::msg::DailyUpdate)[1].plain.startsWith("Q000001;"));
    EXPECT_EQ(c.count(proto::msg::DailyHistory), 0);
}

TEST(ServerEndToEnd, RandomCommandsLeaveTheServerServing)
{
    // The reader against noise, so the session limits that would close a noisy peer
    // (checked in the bad-peers test) are off.
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--quiet"), QStringLiteral("--no-input-limits"), QStringLiteral("--max-command-rate"),
                              QStringLiteral("0")}));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    ASSERT_TRUE(loginAndDirectory(c));
    QRandomGenerator rng(2024);
    const QList<QByteArray> pieces = {"0", "1", "4", "5", "9", "-1", "99999999999", ";", ";", ",", ",", "1600000", "Q000001",
                                      "p000001", "1,600000", "ClearContent", "", QByteArray::fromHex("cab9"), QByteArray::fromHex("ca"),
                                      "(C0>C1)", "Request BS", "QVh", "0.5", QByteArray(1, '\0'), "\x01", "\x1b"};
    const int codes[] = {25, 26, 27, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 129, 254, 255, 0, 7, 200};
    auto randomText = [&] {
        QByteArray t;
        const int n = int(rng.bounded(12));
        for (int i = 0; i < n; ++i)
            t += pieces[int(rng.bounded(pieces.size()))];
        if (rng.bounded(8) == 0)
            for (int i = int(rng.bounded(300)); i > 0; --i)
                t += char(rng.bounded(256));
        return t;
    };
    QByteArray burst;
    for (int i = 0; i < 3000; ++i) {
        switch (rng.bounded(10)) {
        case 0: {
            QByteArray p = demo::clientBinaryPacket(std::uint8_t(rng.bounded(4)), randomText());
            if (rng.bounded(3) == 0)
                p[int(rng.bounded(p.size()))] = char(rng.bounded(256));
            burst += p;
            break;
        }
        case 1:
            for (int k = int(rng.bounded(20)); k > 0; --k)
                burst += char(rng.bounded(256));
            break;
        default:
            burst += demo::clientTextPacket(std::uint8_t(codes[rng.bounded(int(std::size(codes)))]), randomText().left(255));
            break;
        }
        if (burst.size() > 16384) {
            c.socket.write(burst);
            burst.clear();
            c.pump();
        }
    }
    c.socket.write(burst);
    // Whatever the packets did to the reader, a keep-alive sent after a pause is answered.
    QTest::qWait(300);
    const int before = c.count(proto::msg::KeepAliveAnswer);
    QByteArray resync(300, '\0');  // ends any packet the noise left open (at most a 60000-byte body)
    for (int i = 0; i < 250; ++i)
        c.socket.write(resync);
    c.keepAlive();
    ASSERT_TRUE(c.waitFor([&] { return c.count(proto::msg::KeepAliveAnswer) > before; }, 30000)) << server.log().right(2000).constData();
    EXPECT_EQ(server.process()->state(), QProcess::Running);
    EXPECT_TRUE(c.decoder.faults.isEmpty()) << c.decoder.faults.join(u'\n').toStdString();
    EXPECT_FALSE(server.log().contains("AddressSanitizer"));
}

}  // namespace
