// Server message parser: framing, decompression, and the effect of each message
// type on the store, the events, the registered windows and the data files.

#include "foundation/Protocol.h"
#include "link/ClientRead.h"
#include "link/ServerParser.h"

#include "foundation/Register.h"
#include "link_fakes.h"
#include "market/DataFiles.h"
#include "market/MarketStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QByteArray kGbInUse = QByteArray::fromHex("cab9d3c3d6d0");    // 使用中 (GB2312)
const QByteArray kGbAfterHours = QByteArray::fromHex("c5ccbaf3");   // 盘后
const QByteArray kBig5InUse = QByteArray::fromHex("a8cfa5cea4a4");  // 使用中 (Big5)
const QByteArray kBig5AfterHours = QByteArray::fromHex("bd4cabe1"); // 盤後

// The parser is declared last because its constructor reads ring, store and clock, which are built
// earlier in declaration order. `files` is created in the constructor body once `dir` exists.
// Every test starts in China mode.
class ParserTest : public ::testing::Test {
protected:
    ParserTest() : parser(ring, store, clock.fn())
    {
        // Registry writes go into the temporary directory, so provider keys from one test do not
        // reach another.
        C_REGISTER::setStoreDir(dir.filePath("registry"));
        files = std::make_unique<DataFiles>(dir.filePath("work"));
        parser.setDataFiles(files.get());
        parser.setSocket(&socket);
        parser.setAlertBeep(&beep);
        chinaMode();
    }

    // The parser's text mode and the store's mode are switched together so they always agree.
    void chinaMode()
    {
        parser.setTextMode(true, true, false);
        store.setChinaMode(true);
    }
    void taiwanMode()
    {
        parser.setTextMode(false, false, true);
        store.setChinaMode(false);
    }
    // Files are written only when both flags are on.
    void saving()
    {
        parser.setSaveData(true);
        parser.setOnline(true);
    }

    // Unscrambled stream bytes as the reader leaves them, one parser run per chunk.
    void feed(const QByteArray& bytes)
    {
        // Copies no more than the ring's free space, then parses so the parser frees room. A
        // stream larger than the ring therefore goes through in several chunks, with one parse per
        // chunk.
        int at = 0;
        while (at < bytes.size()) {
            const int n = std::min<int>(ring.freeSpace(), int(bytes.size()) - at);
            for (int i = 0; i < n; ++i)
                ring.put(std::uint8_t(bytes[at + i]));
            at += n;
            parser.parse();
        }
    }
    void send(int type, const QByteArray& plain, bool lzo = false)
    {
        // The packed payload must fit in one frame; a failed ASSERT here returns only from this
        // helper, so the test carries on.
        const QByteArray packed = lzo ? lzoPacked(plain) : zlibPacked(plain);
        ASSERT_LE(packed.size(), proto::kMaxFrameLength);
        feed(wire::frameServerMessage(type, packed));
    }
    // A missing file reads as empty.
    QByteArray saved(const QString& name) const { return files->read(name).value_or(QByteArray()); }
    // An empty file counts as missing.
    bool exists(const QString& name) const { return files->fileSize(name) > 0; }

    // Three Taiwan entries in three 237 parts.
    void loadTaiwanDirectory()
    {
        // The first three fields are 3, 3 and the part index 0..2; only the last part completes
        // the directory.
        send(proto::msg::Directory, "3,3,0,96,0,0,2,2330,AAA\x01");
        send(proto::msg::Directory, "3,3,1,96,0,0,2,2317,BBB\x01");
        send(proto::msg::Directory, "3,3,2,128,0,0,2,6488,CCC\x01");
        ASSERT_TRUE(store.directoryLoaded());
    }

    QTemporaryDir dir;
    std::unique_ptr<DataFiles> files;
    ReceiveRing ring;
    MarketStore store;
    ManualClock clock;
    FakeSocket socket;
    AlertBeep beep;
    ServerParser parser;
};

// ---- framing ---------------------------------------------------------------------------

TEST_F(ParserTest, FramingTable)
{
    // A whole quote frame placed after each bad start: if the parser resynchronises, it still
    // delivers "Q1".
    const QByteArray quote = zframe(proto::msg::Quotes, "Q1");
    struct Case {
        const char* name;
        QByteArray stream;
        int keepAlives;
        QList<QByteArray> quotes;  // payloads forwarded as page data of kind 5
    };
    // The bad length cases show that a refused length field sends the parser back to hunting for
    // the sync bytes, so the next whole frame is still found. Corrupt compressed data is dropped
    // without stopping the stream.
    const QList<Case> cases = {
        {"garbage without sync", QByteArray("\x01\x02\xFF\x07\x09 abc", 9), 0, {}},
        {"type 5 answer", QByteArray("\x08\x1D\x01\x00\x33", 5), 1, {}},
        {"garbage then answer", QByteArray("zz\x00\x08\x1D\x01\x00\x33", 8), 1, {}},
        {"length 0 back to hunting", QByteArray("\x08\x1D\x00\x00", 4) + quote, 0, {"Q1"}},
        {"length 32768 back to hunting", QByteArray("\x08\x1D\x00\x80", 4) + quote, 0, {"Q1"}},
        {"length 0xFFFF back to hunting", QByteArray("\x08\x1D\xFF\xFF", 4) + quote, 0, {"Q1"}},
        {"two messages", quote + QByteArray("\x08\x1D\x02\x00xy", 6) + zframe(proto::msg::Quotes, "Q2"), 1, {"Q1", "Q2"}},
        {"corrupt compression dropped", wire::frameServerMessage(proto::msg::Quotes, "x\x01\x02\x03") + quote, 0, {"Q1"}},
    };
    // Each case gets its own ring, store and parser, so no state carries over between cases.
    // Whatever the input, the parser must consume every byte and end in Hunting.
    for (const Case& c : cases) {
        ReceiveRing r;
        MarketStore s;
        ServerParser p(r, s, clock.fn());
        RecordingWindow w;
        p.addFunctionWindow(&w);
        QSignalSpy answers(p.events(), &LinkEvents::keepAliveAnswer);
        for (char b : c.stream)
            r.put(std::uint8_t(b));
        p.parse();
        EXPECT_EQ(answers.count(), c.keepAlives) << c.name;
        QList<QByteArray> quotes;
        for (const Delivery& d : w.got) {
            EXPECT_EQ(d.channel, WindowData::Page) << c.name;
            EXPECT_EQ(d.kind, proto::forward::Quotes) << c.name;
            quotes.append(d.payload);
        }
        EXPECT_EQ(quotes, c.quotes) << c.name;
        EXPECT_TRUE(r.isEmpty()) << c.name;
        EXPECT_EQ(p.state(), ServerParser::Hunting) << c.name;
    }
}

TEST_F(ParserTest, MessageSplitAcrossReadsCompletesWithTheSecond)
{
    RecordingWindow w;
    parser.addFunctionWindow(&w);
    // 3000 copies of one letter compress to a short frame. Splits at 1, 8, 15 and so on up to the
    // frame's end fall in the header, the length and the payload.
    const QByteArray frame = zframe(proto::msg::Ticks, QByteArray(3000, 't'));
    for (int split = 1; split < frame.size(); split += 7) {
        w.got.clear();
        // The first part alone must deliver nothing, and the rest must deliver exactly one
        // message.
        feed(frame.left(split));
        EXPECT_TRUE(w.got.isEmpty()) << split;
        feed(frame.mid(split));
        ASSERT_EQ(w.got.size(), 1) << split;
        EXPECT_EQ(w.got[0].payload, QByteArray(3000, 't'));
    }
}

TEST_F(ParserTest, ABudgetedPassStopsOnlyBetweenWholeMessages)
{
    RecordingWindow w;
    parser.addFunctionWindow(&w);
    // Three messages and the first half of a fourth; a budget of 0 stops after each
    // whole message while bytes remain (the half included), and the half message waits
    // for its rest.
    const QByteArray fourth = zframe(proto::msg::Ticks, QByteArray(400, 'd'));
    const QByteArray stream = zframe(proto::msg::Ticks, "a") + zframe(proto::msg::Ticks, QByteArray(2000, 'b')) +
                              zframe(proto::msg::Ticks, "c") + fourth.left(fourth.size() / 2);
    for (char b : stream)
        ring.put(std::uint8_t(b));
    QList<int> deliveredPerPass;
    bool more = true;
    // The pass cap of 10 stops the loop even if parse kept returning true.
    for (int pass = 0; more && pass < 10; ++pass) {
        const int before = int(w.got.size());
        more = parser.parse(0);
        deliveredPerPass.append(int(w.got.size()) - before);
    }
    // Each of the first three passes delivers one message. The fourth consumes the half frame,
    // delivers nothing and returns false, which ends the loop.
    EXPECT_EQ(deliveredPerPass, (QList<int>{1, 1, 1, 0}));
    EXPECT_TRUE(ring.isEmpty());
    // The partial payload stays in the parser across calls, ready for its remaining bytes.
    EXPECT_EQ(parser.state(), ServerParser::Payload);
    feed(fourth.mid(fourth.size() / 2));
    ASSERT_EQ(w.got.size(), 4);
    EXPECT_EQ(w.got[1].payload, QByteArray(2000, 'b'));
    EXPECT_EQ(w.got[3].payload, QByteArray(400, 'd'));
    // Without a budget one pass drains everything.
    for (char b : zframe(proto::msg::Ticks, "e") + zframe(proto::msg::Ticks, "f"))
        ring.put(std::uint8_t(b));
    EXPECT_FALSE(parser.parse());
    EXPECT_EQ(w.got.size(), 6);
}

TEST_F(ParserTest, ReconnectionDropsTheMessageCutOff)
{
    RecordingWindow w;
    parser.addFunctionWindow(&w);
    const QByteArray cut = zframe(proto::msg::Ticks, QByteArray(500, 'a'));
    feed(cut.left(cut.size() / 2));
    EXPECT_EQ(parser.state(), ServerParser::Payload);

    // New connection: the ring is emptied and the parser hunts again.
    ring.reset();
    parser.resetToHunting();
    EXPECT_EQ(parser.state(), ServerParser::Hunting);
    feed(zframe(proto::msg::Ticks, "fresh"));
    ASSERT_EQ(w.got.size(), 1);
    EXPECT_EQ(w.got[0].payload, QByteArray("fresh"));
    EXPECT_TRUE(ring.isEmpty());
}

TEST_F(ParserTest, ProgressIsReportedAboutFiftyTimesAMessage)
{
    QSignalSpy progress(parser.events(), &LinkEvents::progress);
    // Sent uncompressed under an ignored type, so only progress is observed. Feeding one byte per
    // parse gives the parser a chance to report after every byte.
    const QByteArray frame = wire::frameServerMessage(proto::msg::Ignored6, QByteArray(10000, 'p'));
    for (char b : frame)
        feed(QByteArray(1, b));
    // 10000 bytes at about 50 reports is one report per roughly 200 bytes, and the test allows 45
    // to 55.
    EXPECT_GE(progress.count(), 45);
    EXPECT_LE(progress.count(), 55);
    for (const auto& args : progress) {
        EXPECT_LE(args[0].toInt(), 10000);
        EXPECT_EQ(args[1].toInt(), 10000);
    }
}

TEST_F(ParserTest, SlowPayloadClosesTheSocketOnceAndStillCompletes)
{
    RecordingWindow w;
    parser.addFunctionWindow(&w);
    QSignalSpy slow(parser.events(), &LinkEvents::slowPayloadClosed);
    const QByteArray frame = zframe(proto::msg::Quotes, QByteArray(2000, 's'));
    feed(frame.left(20));
    // Exactly kSlowPayloadMs since the payload began is not yet too slow; one more millisecond is,
    // and the next parse closes the socket.
    clock.now += ServerParser::kSlowPayloadMs;
    feed(frame.mid(20, 5));
    EXPECT_EQ(socket.closes, 0);
    clock.now += 1;
    feed(frame.mid(25, 5));
    EXPECT_EQ(socket.closes, 1);
    // The socket is closed only once per payload, and the bytes still arriving complete the
    // message.
    feed(frame.mid(30));
    EXPECT_EQ(socket.closes, 1);
    EXPECT_EQ(slow.count(), 1);
    ASSERT_EQ(w.got.size(), 1);
}

TEST_F(ParserTest, DecompressedSizeMustLeaveRoomForTheTerminator)
{
    RecordingWindow w;
    parser.addFunctionWindow(&w);
    for (bool lzo : {false, true}) {
        w.got.clear();
        // Capacity minus one bytes plus the terminator fill the buffer exactly and are delivered.
        // A payload of full capacity leaves no room, so it is dropped and the count stays at 1.
        // The check runs with both decompressors.
        send(proto::msg::Quotes, QByteArray(proto::kPayloadCapacity - 1, 'z'), lzo);
        ASSERT_EQ(w.got.size(), 1) << lzo;
        EXPECT_EQ(w.got[0].payload.size(), proto::kPayloadCapacity - 1);
        send(proto::msg::Quotes, QByteArray(proto::kPayloadCapacity, 'z'), lzo);
        EXPECT_EQ(w.got.size(), 1) << lzo;
    }
}

// ---- forwarding ------------------------------------------------------------------------------

TEST_F(ParserTest, ForwardedTypesReachEveryWindowWithTheirFullLength)
{
    struct Route {
        int type;
        QList<QPair<WindowData, int>> deliveries;  // (channel, kind)
    };
    using namespace proto::forward;
    constexpr WindowData P = WindowData::Page;
    namespace msg = proto::msg;
    const QList<Route> routes = {
        {msg::StockMessage, {{P, StockMessage}}},
        {msg::DailyHistory, {{P, DailyHistory}}},
        {msg::BackTest, {{WindowData::BackTest, 0}}},
        {msg::BackTest2, {{WindowData::Indicators, 0}}},
        {msg::MinuteBars, {{P, Minute1}, {P, Minute2}}},
        {msg::MinuteBarsSecond, {{P, Minute2}}},
        {msg::MinutePanes, {{WindowData::MinuteStrength1, 0}, {WindowData::MinuteStrength2, 0}}},
        {msg::MinutePaneSecond, {{WindowData::MinuteStrength2, 0}}},
        {msg::Ticks, {{P, Ticks}}},
        {msg::Quotes, {{P, Quotes}}},
        {msg::DailyUpdate, {{P, DailyUpdate}}},
        {msg::MinuteUpdate, {{P, Minute1Update}, {P, Minute2Update}}},
        {msg::MinuteUpdateSecond, {{P, Minute2Update}}},
        {msg::SmallTicks, {{P, SmallTicks}}},
        {msg::DailyRecords, {{P, DailyRecords}}},
        {msg::PageData, {{P, PageData}}},
        {msg::TransactionList, {{P, TransactionList}}},
    };
    RecordingWindow a, b, extra;
    parser.addFunctionWindow(&a);
    parser.addFunctionWindow(&b);
    ASSERT_TRUE(parser.addExtraWindow(&extra));

    // 70000 bytes exceed a 16-bit length, so each route checks that a payload longer than any
    // frame is delivered whole; send() asserts that the compressed frame still fits. The i/300
    // term shifts the letter sequence every 300 bytes, so the data is not one short repeat.
    QByteArray big(70000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char('a' + (i * 7 + i / 300) % 26);

    // Routes alternate between zlib and lzo packing.
    bool lzo = false;
    for (const Route& r : routes) {
        a.got.clear();
        b.got.clear();
        extra.got.clear();
        send(r.type, big, lzo);
        lzo = !lzo;
        // Both function windows and the extra window must get identical deliveries. Some types
        // arrive twice, under two kinds.
        for (RecordingWindow* w : {&a, &b, &extra}) {
            ASSERT_EQ(w->got.size(), r.deliveries.size()) << r.type;
            for (int i = 0; i < r.deliveries.size(); ++i) {
                EXPECT_EQ(w->got[i].channel, r.deliveries[i].first) << r.type;
                EXPECT_EQ(w->got[i].kind, r.deliveries[i].second) << r.type;
                EXPECT_EQ(w->got[i].payload.size(), 70000) << r.type;
                EXPECT_EQ(w->got[i].payload, big) << r.type;
            }
        }
    }

    // Unknown and ignored types reach nobody.
    a.got.clear();
    // 50, 112 and 236 are types without a route.
    for (int type : {int(msg::Ignored6), int(msg::Ignored12), 50, 112, 236})
        send(type, "nothing");
    EXPECT_TRUE(a.got.isEmpty());
}

TEST_F(ParserTest, AWindowClosedDuringForwardingIsNotCalled)
{
    // The first window removes the second from inside its own callback. Dispatch must honour the
    // removal, so the second window is never called and the count drops to 1.
    struct Closing : FunctionWindowSink {
        ServerParser* parser = nullptr;
        FunctionWindowSink* other = nullptr;
        void onServerData(WindowData, int, QByteArrayView) override { parser->removeFunctionWindow(other); }
    } closing;
    RecordingWindow later;
    closing.parser = &parser;
    closing.other = &later;
    parser.addFunctionWindow(&closing);
    // Registration order matters: the closing window is added first, so it runs before the other
    // one.
    parser.addFunctionWindow(&later);
    send(proto::msg::Quotes, "quotes");
    EXPECT_TRUE(later.got.isEmpty());
    EXPECT_EQ(parser.functionWindowCount(), 1);
}

TEST_F(ParserTest, AtMostFiveExtraWindows)
{
    RecordingWindow w[6];
    // Five extra windows are accepted, and the sixth is refused.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(parser.addExtraWindow(&w[i]));
    EXPECT_FALSE(parser.addExtraWindow(&w[5]));
}

TEST_F(ParserTest, OwnConsumersGetTheirTypes)
{
    RecordingPayloads trend, futures, screening;
    parser.setTrendPanel(&trend);
    parser.setFuturesSink(&futures);
    parser.setScreeningSink(&screening);
    using namespace proto::msg;
    // Each payload carries its own type number, so every delivery shows which type it came from.
    for (int type : {MarketTrend, FuturesSynthesis, FuturesContract, FuturesHistory, ScreeningResult, UserBlock, ReferenceConditions})
        send(type, "T" + QByteArray::number(type));
    auto got = [](int type) { return QPair<int, QByteArray>{type, "T" + QByteArray::number(type)}; };
    EXPECT_EQ(trend.got, (QList<QPair<int, QByteArray>>{got(MarketTrend)}));
    EXPECT_EQ(futures.got, (QList<QPair<int, QByteArray>>{got(FuturesSynthesis), got(FuturesContract), got(FuturesHistory)}));
    EXPECT_EQ(screening.got, (QList<QPair<int, QByteArray>>{got(ScreeningResult), got(UserBlock), got(ReferenceConditions)}));
}

// ---- login reply -----------------------------------------------------------------------------

TEST_F(ParserTest, LoginReplyInUseLogsInAndTakesTheGroups)
{
    saving();
    QSignalSpy ok(parser.events(), &LinkEvents::loginSucceeded);
    QSignalSpy cell(parser.events(), &LinkEvents::statusCell);
    QSignalSpy status(parser.events(), &LinkEvents::statusText);
    QSignalSpy newer(parser.events(), &LinkEvents::newVersionAvailable);

    // The text after the first ';' is the version, then the groups: groups 0 and 3 are given by
    // number and hold China keys.
    const QByteArray section = "2.300;0,My,0600000,0600036;3,Other,0000001;";
    // The status words are joined by a space. The in-use word marks success, and the after-hours
    // word sets the flag passed with loginSucceeded.
    send(proto::msg::LoginReply, kGbInUse + " " + kGbAfterHours + ";" + section);

    ASSERT_EQ(ok.count(), 1);
    EXPECT_TRUE(ok[0][0].toBool());  // after hours
    EXPECT_TRUE(parser.login().loggedIn);
    EXPECT_TRUE(parser.login().afterHours);
    EXPECT_FALSE(parser.login().loginFailed);
    EXPECT_TRUE(parser.login().loginTime.isValid());
    EXPECT_EQ(status[0][0].toByteArray(), kGbInUse + " " + kGbAfterHours);
    EXPECT_EQ(cell[0][0].toString(), QString::fromUtf8("权限检查完成"));
    ASSERT_EQ(newer.count(), 1);
    EXPECT_EQ(newer[0][0].toByteArray(), QByteArray("2.300"));

    EXPECT_STREQ(store.userGroup(0).name, "My");
    EXPECT_STREQ(store.userGroup(0).stocks[1].key, "0600036");
    EXPECT_STREQ(store.userGroup(3).stocks[0].key, "0000001");
    // The section is saved verbatim, from the version onward.
    EXPECT_EQ(saved("C_UserStock.dat"), section);
}

TEST_F(ParserTest, LoginReplyWithoutSectionLogsInAndKeepsGroups)
{
    // Groups set before the reply must survive a reply that has no group section.
    store.applyUserGroupSection("1;0,Keep,0600000;");
    QSignalSpy ok(parser.events(), &LinkEvents::loginSucceeded);
    send(proto::msg::LoginReply, kGbInUse + " welcome");
    EXPECT_EQ(ok.count(), 1);
    EXPECT_FALSE(ok[0][0].toBool());
    EXPECT_STREQ(store.userGroup(0).name, "Keep");
    EXPECT_EQ(parser.login().statusText, kGbInUse + " welcome");
}

TEST_F(ParserTest, LoginReplyComparesInTheModesCodePage)
{
    struct Case {
        bool china;
        QByteArray reply;
        bool loggedIn;
        bool afterHours;
    };
    // China mode expects GB2312 bytes and Taiwan mode expects Big5. The other code page's bytes,
    // or only the first four bytes of the in-use word, count as a failed login.
    const Case cases[] = {
        {true, kGbInUse + ";", true, false},
        {true, kGbInUse + kGbAfterHours + ";", true, true},
        {true, kBig5InUse + ";", false, false},
        {false, kBig5InUse + kBig5AfterHours + ";", true, true},
        {false, kGbInUse + ";", false, false},
        {true, kGbInUse.left(4) + ";", false, false},
        {true, "Password wrong;", false, false},
    };
    // Each case gets a fresh parser with its own text mode.
    for (const Case& c : cases) {
        ReceiveRing r;
        MarketStore s;
        ServerParser p(r, s, clock.fn());
        p.setTextMode(c.china, c.china, !c.china);
        const QByteArray frame = zframe(proto::msg::LoginReply, c.reply);
        for (char b : frame)
            r.put(std::uint8_t(b));
        p.parse();
        EXPECT_EQ(p.login().loggedIn, c.loggedIn) << c.reply.toHex().constData();
        EXPECT_EQ(p.login().loginFailed, !c.loggedIn) << c.reply.toHex().constData();
        EXPECT_EQ(p.login().afterHours, c.afterHours) << c.reply.toHex().constData();
    }
}

TEST_F(ParserTest, RefusedLoginReportsTheServerTextInThePopup)
{
    taiwanMode();
    QSignalSpy failed(parser.events(), &LinkEvents::loginFailed);
    QSignalSpy cell(parser.events(), &LinkEvents::statusCell);
    QSignalSpy popup(parser.events(), &LinkEvents::popupText);
    QSignalSpy start(parser.events(), &LinkEvents::popupStart);
    // The text before the first ';' goes to the popup, and the status cell shows the mode's
    // failure text.
    send(proto::msg::LoginReply, "Account expired;1.0;");
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(parser.login().loginFailed);
    EXPECT_FALSE(parser.login().loggedIn);
    EXPECT_EQ(cell[0][0].toString(), QString::fromUtf8("權限檢查有誤"));
    ASSERT_EQ(popup.count(), 1);
    EXPECT_EQ(popup[0][0].toByteArray(), QByteArray("Account expired"));
    EXPECT_EQ(start.count(), 1);
}

TEST_F(ParserTest, UndecodableLoginReplyFailsWithTheDefaultText)
{
    QSignalSpy popup(parser.events(), &LinkEvents::popupText);
    // These bytes are not compressed, so decompression fails and the parser refuses the login with
    // its default text.
    feed(wire::frameServerMessage(proto::msg::LoginReply, "\x01\x02\x03not lzo"));
    EXPECT_TRUE(parser.login().loginFailed);
    ASSERT_EQ(popup.count(), 1);
    EXPECT_EQ(popup[0][0].toByteArray(), QByteArray("without available data."));
}

TEST_F(ParserTest, OnlyAShortNewerVersionIsAnnounced)
{
    const struct {
        QByteArray offered;
        bool announced;
    } cases[] = {
        {"2.300", true}, {"3", true}, {"2.21", true}, {"2.209", false}, {"2.2", false},
        {"1.99", false}, {"abc", false}, {"", false}, {"123456789.5", false},
    };
    // Each case sends a whole login reply with the offered version after the first ';'; only the
    // cases marked true raise newVersionAvailable.
    for (const auto& c : cases) {
        QSignalSpy newer(parser.events(), &LinkEvents::newVersionAvailable);
        send(proto::msg::LoginReply, kGbInUse + ";" + c.offered + ";");
        EXPECT_EQ(newer.count(), c.announced ? 1 : 0) << c.offered.constData();
    }
}

// ---- directory, states, store lists ----------------------------------------------------------

TEST_F(ParserTest, DirectoryInThreePartsIsUsableAfterTheLast)
{
    taiwanMode();
    saving();
    QSignalSpy notes(parser.events(), &LinkEvents::directoryLoaded);
    QSignalSpy open(parser.events(), &LinkEvents::openFunctionWindows);
    store.applyUserGroupSection("1;0,G,2317;");

    // Group 0 names 2317 before any directory exists; the directory becomes usable only when part
    // 2 arrives.
    send(proto::msg::Directory, "3,3,0,96,0,0,2,2330,AAA\x01");
    send(proto::msg::Directory, "3,3,1,96,0,0,2,2317,BBB\x01");
    EXPECT_FALSE(store.directoryLoaded());
    EXPECT_EQ(notes.count(), 0);
    send(proto::msg::Directory, "3,3,2,128,0,0,2,6488,CCC\x01");
    EXPECT_TRUE(store.directoryLoaded());
    EXPECT_EQ(store.count(), 3);

    EXPECT_EQ(notes.count(), 1);
    ASSERT_EQ(open.count(), 1);
    // This directory type passes true; DirectoryFirstForm below passes false.
    EXPECT_TRUE(open[0][0].toBool());
    EXPECT_STREQ(store.userGroup(0).stocks[0].name, "BBB");  // groups re-resolved

    const QByteArray file = saved("SNameNew.dat");
    // Entries are saved as fixed 76-byte records. Entry 2 starts at byte 76, and its name field
    // sits 32 bytes in, at byte 108.
    ASSERT_EQ(file.size(), 3 * 76);
    EXPECT_EQ(QByteArray(file.constData() + 76 + 32), QByteArray("BBB"));  // name field of entry 2
}

TEST_F(ParserTest, OpenWindowsAreNotReopenedAndType3DoesNotArmTheTimer)
{
    saving();
    QSignalSpy open(parser.events(), &LinkEvents::openFunctionWindows);
    // Two records, each ended by a period. They are saved to C_StockName.dat as received, and no
    // China record file is made.
    send(proto::msg::DirectoryFirstForm, "0600000,Name A,1,0,2.0600036,Name B,1,0,2.");
    EXPECT_EQ(store.count(), 2);
    ASSERT_EQ(open.count(), 1);
    EXPECT_FALSE(open[0][0].toBool());
    EXPECT_EQ(saved("C_StockName.dat"), QByteArray("0600000,Name A,1,0,2.0600036,Name B,1,0,2."));
    EXPECT_FALSE(exists("ChinaSNameNew.dat"));

    RecordingWindow w;
    parser.addFunctionWindow(&w);
    // With a window registered, a new directory no longer asks for windows to be opened.
    send(proto::msg::DirectoryFirstForm, "0600000,Name A,1,0,2.");
    EXPECT_EQ(open.count(), 1);
}

TEST_F(ParserTest, StatesNeedADirectoryAndLongPayloadsAreSaved)
{
    taiwanMode();
    saving();
    QSignalSpy notes(parser.events(), &LinkEvents::statesChanged);
    // Before a directory exists, states are dropped: no signal and no file.
    send(proto::msg::StockStates, "52330;");
    EXPECT_EQ(notes.count(), 0);
    EXPECT_FALSE(exists("StockState.dat"));

    loadTaiwanDirectory();
    notes.clear();
    // "52330" sets 2330 to state 5, and "32317" sets 2317 to state 3.
    send(proto::msg::StockStates, "52330;32317;");
    EXPECT_EQ(notes.count(), 1);
    EXPECT_EQ(store.findExactKey("2330")->state, 5);
    EXPECT_EQ(store.findExactKey("2317")->state, 3);
    EXPECT_FALSE(exists("StockState.dat"));  // 1000 bytes or fewer

    QByteArray longStates = "12330;";
    // Grows by 6-byte entries until the payload passes the threshold. Key 9999 is not in the
    // directory, but the first entry is still applied.
    while (longStates.size() <= ServerParser::kStatesSaveThreshold)
        longStates += "19999;";
    send(proto::msg::StockStates, longStates);
    EXPECT_EQ(saved("StockState.dat"), longStates);
    EXPECT_EQ(store.findExactKey("2330")->state, 1);
}

TEST_F(ParserTest, ScreeningAndCommonListsGoToTheStore)
{
    send(proto::msg::Directory, "2,1,0,1,0,0,2,600000,A\x01" "1,0,0,2,600036,B\x01");
    // Slot 1 takes trigger 38, and both keys count as its entries.
    send(proto::msg::DecisionScreening, "1,38,+,1600000,1600036");
    EXPECT_EQ(store.screeningSlot(1).count, 2);
    EXPECT_EQ(store.screeningSlot(1).trigger, 38);

    QSignalSpy told(parser.events(), &LinkEvents::commonListsChanged);
    // This payload gives one list with two stocks and one signal; the "1;" payload below changes
    // nothing and sends no signal.
    send(proto::msg::CommonLists, "2;2,Favourites,FAV;1,600000;1,600036;");
    EXPECT_EQ(store.commonListCount(), 1);
    EXPECT_EQ(store.commonList(0).stocks.count(), 2);
    EXPECT_EQ(told.count(), 1);

    send(proto::msg::CommonLists, "1;ignored;");
    EXPECT_EQ(told.count(), 1);
}

// ---- list messages -----------------------------------------------------------------------------

TEST_F(ParserTest, ListMessagesAreParsedDeliveredAndSaved)
{
    taiwanMode();
    saving();
    loadTaiwanDirectory();
    RecordingLists lists;
    parser.addListSink(&lists);

    // 1 marks a buy entry and 0 a sell entry; the payload is saved verbatim.
    send(proto::msg::BuySellLists, "1,2330,x;0,2317,y;");
    ASSERT_EQ(lists.types, QList<int>{8});
    ASSERT_EQ(store.buyList().size(), 1u);
    EXPECT_STREQ(store.buyList()[0].key, "2330");
    ASSERT_EQ(store.sellList().size(), 1u);
    EXPECT_STREQ(store.sellList()[0].key, "2317");
    EXPECT_EQ(saved("BuySellStock.dat"), QByteArray("1,2330,x;0,2317,y;"));

    // The two type 15 payloads go to different files by their "REAL " prefix, and user list number
    // 3 names its own file.
    const struct {
        int type;
        QByteArray payload;
        QString file;
    } saves[] = {
        {4, "2330,AAA,1,2,3;", "EnergyDay.dat"},
        {7, "2330,AAA,1,2,3;", "EnergyReal.dat"},
        {10, "2330,AAA,1;", "GainMoney.dat"},
        {11, "2330,AAA,1;", "GainPercent.dat"},
        {15, "head;2330,1;", "SelectStockEnd.dat"},
        {15, "REAL head;2330,1;", "SelectStockReal.dat"},
        {22, "a:2330;", "PickStockFromBS.dat"},
        {26, "3,Title,a;2330,1;", "PickStockFromUser3.dat"},
    };
    for (const auto& s : saves) {
        send(s.type, s.payload);
        EXPECT_EQ(lists.types.last(), s.type);
        EXPECT_EQ(saved(s.file), s.payload) << s.type;
    }

    // A user list number outside 0..19 names no file.
    send(proto::msg::UserPickList, "25,Title,a;2330,1;");
    EXPECT_EQ(lists.types.last(), proto::msg::UserPickList);
    EXPECT_FALSE(exists("PickStockFromUser25.dat"));
}

TEST_F(ParserTest, FilesAreWrittenOnlyWhenSavingOnline)
{
    taiwanMode();
    // Three sends, with neither flag, with saving only, and with online only; none of them writes
    // the file.
    send(proto::msg::EnergyDaily, "2330,AAA,1,2,3;");
    parser.setSaveData(true);
    send(proto::msg::EnergyDaily, "2330,AAA,1,2,3;");
    parser.setSaveData(false);
    parser.setOnline(true);
    send(proto::msg::EnergyDaily, "2330,AAA,1,2,3;");
    EXPECT_FALSE(exists("EnergyDay.dat"));
}

TEST_F(ParserTest, FuturesFilesOnlyForKnownContracts)
{
    taiwanMode();
    saving();
    RecordingPayloads futures;
    parser.setFuturesSink(&futures);
    send(proto::msg::FuturesSynthesis, "synthesis");
    send(proto::msg::FuturesContract, "A001;1,2,3;");
    send(proto::msg::FuturesHistory, "B001;4,5,6;");
    // A path-like name and an unknown contract name both get no file.
    send(proto::msg::FuturesContract, "../../x;1;");
    send(proto::msg::FuturesContract, "ZZZZ;1;");
    EXPECT_EQ(saved("FuturesSynthesis.dat"), QByteArray("synthesis"));
    EXPECT_EQ(saved("FuturesEach.A001"), QByteArray("A001;1,2,3;"));
    EXPECT_EQ(saved("FuturesEachHis.B001"), QByteArray("B001;4,5,6;"));
    // Only the three accepted payloads left files.
    EXPECT_EQ(QDir(files->workDir()).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(futures.got.size(), 5);  // every series still reaches the windows
}

// ---- texts, providers, redirect ----------------------------------------------------------------

TEST_F(ParserTest, AlertTextsQueueStartThePopupAndMakeTheBeepPending)
{
    QSignalSpy popup(parser.events(), &LinkEvents::popupText);
    QSignalSpy start(parser.events(), &LinkEvents::popupStart);
    // The empty entry after "second" gives no popup, and one message starts the popup only once.
    send(proto::msg::Alerts, "first;second;;");
    ASSERT_EQ(popup.count(), 2);
    EXPECT_EQ(popup[0][0].toByteArray(), QByteArray("first"));
    EXPECT_EQ(popup[1][0].toByteArray(), QByteArray("second"));
    EXPECT_EQ(start.count(), 1);
    EXPECT_TRUE(beep.pending());

    // With popups closed, texts are not shown but the beep is still made pending. It is cleared
    // first to show that the second message set it again.
    parser.setPopupsClosed(true);
    beep.setPending(false);
    send(proto::msg::Alerts, "third;");
    EXPECT_EQ(popup.count(), 2);
    EXPECT_TRUE(beep.pending());
}

TEST_F(ParserTest, NoticesNeedTheirTagPlainNoticesDoNot)
{
    QSignalSpy popup(parser.events(), &LinkEvents::popupText);
    QSignalSpy start(parser.events(), &LinkEvents::popupStart);
    // A Notice needs the QVDecision tag, which is stripped, and a bare tag with nothing after it
    // shows nothing. A PlainNotice is shown verbatim, tag included.
    send(proto::msg::Notice, "Maintenance tonight");
    send(proto::msg::Notice, "QVDecision");
    EXPECT_EQ(popup.count(), 0);
    EXPECT_EQ(start.count(), 0);
    send(proto::msg::Notice, "QVDecisionMaintenance tonight");
    send(proto::msg::PlainNotice, "QVDecision plain");
    ASSERT_EQ(popup.count(), 2);
    EXPECT_EQ(popup[0][0].toByteArray(), QByteArray("Maintenance tonight"));
    EXPECT_EQ(popup[1][0].toByteArray(), QByteArray("QVDecision plain"));
    EXPECT_EQ(start.count(), 2);
}

TEST_F(ParserTest, ScrollingTextsBySection)
{
    saving();
    QSignalSpy scroll(parser.events(), &LinkEvents::scrollingText);
    // Sections 0 and 1 are signalled and saved to their own files; section 2 and a section that is
    // not a number are dropped.
    send(proto::msg::Scrolling, "0;Index up 1%;");
    send(proto::msg::Scrolling, "1;News;");
    send(proto::msg::Scrolling, "2;nothing;");
    send(proto::msg::Scrolling, "x;nothing;");
    ASSERT_EQ(scroll.count(), 2);
    EXPECT_EQ(scroll[0][0].toInt(), 0);
    EXPECT_EQ(scroll[0][1].toByteArray(), QByteArray("Index up 1%"));
    EXPECT_EQ(scroll[1][0].toInt(), 1);
    EXPECT_EQ(saved("RollWeightMessage.dat"), QByteArray("0;Index up 1%;"));
    EXPECT_EQ(saved("RollMessage.dat"), QByteArray("1;News;"));
}

TEST_F(ParserTest, ProviderListRebuildsTheSubkey)
{
    taiwanMode();
    // Taiwan mode writes P0, P1, ... in order under the Provider subkey of the application key.
    const QString key = QString::fromLatin1(kAppKey) + QStringLiteral("\\Provider");
    send(proto::msg::Providers, "Alpha;Beta;Gamma;");
    {
        C_REGISTER reg(key, C_REGISTER::Root::LocalMachine, true);
        EXPECT_EQ(reg.readStringBytes("P0"), QByteArray("Alpha"));
        EXPECT_EQ(reg.readStringBytes("P2"), QByteArray("Gamma"));
    }
    // A list without a trailing ';' still gives two entries, and the rebuild removes the P2 left
    // by the previous list.
    send(proto::msg::Providers, "Delta;Epsilon");
    {
        C_REGISTER reg(key, C_REGISTER::Root::LocalMachine, true);
        EXPECT_EQ(reg.readStringBytes("P0"), QByteArray("Delta"));
        EXPECT_EQ(reg.readStringBytes("P1"), QByteArray("Epsilon"));
        EXPECT_TRUE(reg.readStringBytes("P2").isNull());
    }
    send(proto::msg::Providers, "Zeta;");  // 5 bytes: ignored
    EXPECT_EQ(parser.providers(), (QList<QByteArray>{"Delta", "Epsilon"}));

    QByteArray many;
    for (int i = 0; i < 500; ++i)
        many += "p" + QByteArray::number(i) + ";";
    // 500 entries are cut to kMaxProviders.
    send(proto::msg::Providers, many);
    EXPECT_EQ(parser.providers().size(), ServerParser::kMaxProviders);

    chinaMode();
    // China mode writes under the ChinaProvider subkey instead.
    send(proto::msg::Providers, "China one;");
    C_REGISTER china(QString::fromLatin1(kAppKey) + QStringLiteral("\\ChinaProvider"), C_REGISTER::Root::LocalMachine, true);
    EXPECT_EQ(china.readStringBytes("P0"), QByteArray("China one"));
}

TEST_F(ParserTest, RedirectTargetsAreValidated)
{
    const struct {
        QByteArray text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"10.0.0.7:18543", true, "10.0.0.7", 18543},
        {"quote2.example.com:80", true, "quote2.example.com", 80},
        {"host", false, "", 0},
        {"host:", false, "", 0},
        {":80", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:80x", false, "", 0},
        {"host:+80", false, "", 0},
        {"ho\nst:80", false, "", 0},
        {"host:80\r", false, "", 0},
        {"a b:80", false, "", 0},
        {"host:80:90", false, "", 0},
        {QByteArray(256, 'h') + ":80", false, "", 0},
    };
    // A valid target needs exactly one colon, a port of 1..65535 written only as digits with no
    // sign, and a non-empty host without spaces or control characters; a 256-character host is
    // refused.
    for (const auto& c : cases) {
        QSignalSpy redirect(parser.events(), &LinkEvents::redirectRequested);
        feed(wire::frameServerMessage(proto::msg::Redirect, c.text));  // never compressed
        ASSERT_EQ(redirect.count(), c.ok ? 1 : 0) << c.text.constData();
        if (c.ok) {
            EXPECT_EQ(redirect[0][0].toString(), QString::fromLatin1(c.host));
            EXPECT_EQ(redirect[0][1].toInt(), c.port);
        }
    }
}

}  // namespace
