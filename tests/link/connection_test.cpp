// The connection manager: server rotation, address texts and the stored address,
// then whole sessions against loopback peers and the demo server, with the faults
// the link must survive.

#include "foundation/Protocol.h"
#include "link_peers.h"

#include "foundation/CodePage.h"
#include "foundation/Register.h"
#include "foundation/ZlibCodec.h"
#include "link/LinkSocket.h"
#include "link/TcpClient.h"
#include "market/MarketStore.h"

#include <QSignalSpy>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace peers;

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// ---- pure parts ---------------------------------------------------------------------------

TEST(ConnectionRotation, HostAndPortFollowTheAttemptCounter)
{
    MarketStore store;
    Client c(store);
    ServerConnection& conn = c.session.connection();
    struct Case {
        bool china;
        // Each row gives the expected target for one mode and attempt. In China mode even attempts
        // take the "qvb" group and odd ones the "qva" group, the number after the stem grows every
        // two attempts and starts over at attempt 10, and the port runs 80, 18543, 18543, 80, 80
        // and so on. For example, attempt 3 expects "qva1" on port 80, and attempt 10 expects
        // "qvb" again, on 18543.
        quint16 attempt;
        const char* host;
        quint16 port;
    };
    const Case cases[] = {
        {true, 0, "qvb.velonquist.invalid", 80},      {true, 1, "qva.velonquist.invalid", 18543},
        {true, 2, "qvb1.velonquist.invalid", 18543},  {true, 3, "qva1.velonquist.invalid", 80},
        {true, 4, "qvb2.velonquist.invalid", 80},     {true, 9, "qva4.velonquist.invalid", 18543},
        {true, 10, "qvb.velonquist.invalid", 18543},  {true, 19, "qva4.velonquist.invalid", 80},
        {false, 1, "qvc.velonquist.invalid", 80},     {false, 2, "qvd1.velonquist.invalid", 18543},
        {false, 7, "qvc3.velonquist.invalid", 80},    {false, 8, "qvd4.velonquist.invalid", 18543},
    };
    for (const Case& k : cases) {
        conn.setChinaMode(k.china);
        const ServerConnection::Target t = conn.rotationTarget(k.attempt);
        // Mode and attempt are streamed into the failure message so a failing row can be told
        // apart from the others.
        EXPECT_EQ(t.host, QString::fromLatin1(k.host)) << k.china << " " << k.attempt;
        EXPECT_EQ(t.port, k.port) << k.china << " " << k.attempt;
    }
}

TEST(ConnectionRotation, SettingsGiveTheCounterAndTheHostNames)
{
    MarketStore store;
    Client c(store);
    ServerConnection& conn = c.session.connection();
    struct Case {
        const char* stored;
        quint16 attempt;
    };
    // The expectations: "6" gives 2, "7" gives 3 and a space-padded "5" gives 1, while letters, a
    // negative number, an empty text or a number too long all give 0.
    for (const Case& k : {Case{"6", 2}, Case{"7", 3}, Case{"abc", 0}, Case{"-3", 0}, Case{"", 0},
                          Case{"1234567890123", 0}, Case{" 5 ", 1}}) {
        // The counter only changes when loadSettings reads the stored text back, so each write is
        // followed by a load.
        C_REGISTER(QString::fromLatin1(kAppKey)).writeString(QStringLiteral("ServerCount"), k.stored);
        conn.loadSettings();
        EXPECT_EQ(conn.attemptCounter(), k.attempt) << k.stored;
    }

    C_REGISTER app(QString::fromLatin1(kAppKey));
    // The first China group's stem holds a space and is expected to be rejected, while the second
    // group's stem is kept.
    app.writeString(QStringLiteral("ServerGroupChina2"), "edge");
    app.writeString(QStringLiteral("ServerGroupChina1"), "bad stem");
    app.writeString(QStringLiteral("ServerDomain"), "example.invalid");
    conn.loadSettings();
    conn.setChinaMode(true);
    // Attempt 2 belongs to the second group with number 1, so the configured stem and domain both
    // show up in the name.
    EXPECT_EQ(conn.rotationTarget(2).host, QStringLiteral("edge1.example.invalid"));
    EXPECT_EQ(conn.rotationTarget(3).host, QStringLiteral("qva1.example.invalid"));  // the bad stem is not used
    // A domain holding a slash is refused: the custom stem stays but the default domain comes
    // back.
    app.writeString(QStringLiteral("ServerDomain"), "bad/domain");
    conn.loadSettings();
    EXPECT_EQ(conn.rotationTarget(0).host, QStringLiteral("edge.velonquist.invalid"));
    // An empty domain is accepted and leaves the bare stem as the whole host name.
    app.writeString(QStringLiteral("ServerDomain"), "");
    conn.loadSettings();
    EXPECT_EQ(conn.rotationTarget(0).host, QStringLiteral("edge"));
}

TEST(ConnectionAddresses, MalformedAddressTextsAreRefused)
{
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    // The port comes back as -1 when the text has none. Refused: an empty host or port, ports
    // outside 1..65535, non-digits in the port, more than one colon (so also "::1"), spaces,
    // commas, control bytes, line ends and URLs.
    const Case cases[] = {
        {"127.0.0.1", true, "127.0.0.1", -1},
        {"127.0.0.1:5000", true, "127.0.0.1", 5000},
        {"demo.example:80", true, "demo.example", 80},
        {"a_b-c.d:65535", true, "a_b-c.d", 65535},
        {"", false, "", 0},
        {":80", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:123456", false, "", 0},
        {"host:8o", false, "", 0},
        {"host:80:81", false, "", 0},
        {"host:-1", false, "", 0},
        {"ho st:80", false, "", 0},
        {"host,other:80", false, "", 0},
        {"host\x01:80", false, "", 0},
        {"host:80\r\n", false, "", 0},
        {"::1", false, "", 0},
        {"http://host/", false, "", 0},
    };
    for (const Case& k : cases) {
        QString host;
        int port = 0;
        EXPECT_EQ(W_TCP_Client::splitAddress(QString::fromLatin1(k.text), &host, &port), k.ok) << k.text;
        if (k.ok) {
            EXPECT_EQ(host, QString::fromLatin1(k.host)) << k.text;
            EXPECT_EQ(port, k.port) << k.text;
        }
    }
    QString host;
    int port = 0;
    // A host of 254 characters is refused and one of 253 is accepted, so 253 is the longest name
    // that passes.
    EXPECT_FALSE(W_TCP_Client::splitAddress(QString(254, QLatin1Char('a')), &host, &port));
    EXPECT_TRUE(W_TCP_Client::splitAddress(QString(253, QLatin1Char('a')), &host, &port));

    MarketStore store;
    Client c(store);
    // The session applies the same checks to a start-up address: port 0 and a semicolon are both
    // refused.
    EXPECT_TRUE(c.session.setCommandLineAddress(QStringLiteral("127.0.0.1:18000")));
    EXPECT_FALSE(c.session.setCommandLineAddress(QStringLiteral("127.0.0.1:0")));
    EXPECT_FALSE(c.session.setCommandLineAddress(QStringLiteral("a;b")));
}

TEST(ConnectionAddresses, DottedAddressesAndReservedNames)
{
    struct Case {
        const char* text;
        bool ok;
        quint32 value;
    };
    // Each of the four parts may be written with up to three digits, so "001" passes but "0001"
    // fails. Values above 255, empty parts, a wrong part count and surrounding spaces are all
    // refused.
    const Case cases[] = {
        {"127.0.0.1", true, 0x7F000001},  {"255.255.255.255", true, 0xFFFFFFFF}, {"001.002.003.004", true, 0x01020304},
        {"1.2.3", false, 0},              {"1.2.3.4.5", false, 0},               {"256.1.1.1", false, 0},
        {"1..2.3", false, 0},             {" 1.2.3.4", false, 0},                {"1.2.3.4 ", false, 0},
        {"0001.2.3.4", false, 0},         {"a.b.c.d", false, 0},                 {"", false, 0},
    };
    for (const Case& k : cases) {
        quint32 value = 0;
        EXPECT_EQ(W_TCP_Client::parseDottedIPv4(QString::fromLatin1(k.text), &value), k.ok) << k.text;
        if (k.ok)
            EXPECT_EQ(value, k.value) << k.text;
    }
    EXPECT_EQ(W_TCP_Client::dotted(0x7F000001), QStringLiteral("127.0.0.1"));
    // The check matches "invalid" as the last label, with any letter case and an optional trailing
    // dot. The same word as the first label does not match.
    EXPECT_TRUE(W_TCP_Client::isReservedInvalid(QStringLiteral("qva.velonquist.invalid")));
    EXPECT_TRUE(W_TCP_Client::isReservedInvalid(QStringLiteral("x.INVALID.")));
    EXPECT_FALSE(W_TCP_Client::isReservedInvalid(QStringLiteral("invalid.example")));
}

TEST(ConnectionAddresses, RotationWalksThroughTheAddressesOfAName)
{
    int counter = 0;
    QList<int> picks;
    for (int i = 0; i < 6; ++i)
        picks.append(W_TCP_Client::takeRotated(3, &counter));
    // Positions 1, 2, 3, then past the end: the last one, the counter back to 0.
    EXPECT_EQ(picks, (QList<int>{0, 1, 2, 2, 0, 1}));
    // With no addresses there is nothing to pick, and -1 is returned.
    EXPECT_EQ(W_TCP_Client::takeRotated(0, &counter), -1);
    // A negative counter is treated as the start, so position 0 is picked.
    counter = -5;
    EXPECT_EQ(W_TCP_Client::takeRotated(2, &counter), 0);
}

TEST(ConnectionAddresses, StoredAddressBytes)
{
    // 127 -> (0x7F + 0x29) ^ 0x93 = 0x3B, 0 -> 0xBA, 1 -> 0xB9; port 18543 = 0x486F, low byte first.
    EXPECT_EQ(ServerConnection::encodeStoredAddress(0x7F000001), QByteArray::fromHex("3bbabab9"));
    EXPECT_EQ(ServerConnection::encodeStoredPort(18543), QByteArray::fromHex("0be2"));

    struct Case {
        QByteArray sip, sport;
        bool ok;
        quint16 port;
    };
    const QByteArray good = QByteArray::fromHex("3bbabab9");
    // A port text that is missing, too short, too long or that encodes 0 falls back to 80. The
    // address must be exactly four bytes and may not decode to 0 or to 255.255.255.255.
    const Case cases[] = {
        {good, QByteArray::fromHex("0be2"), true, 18543},
        {good, {}, true, 80},
        {good, QByteArray::fromHex("0b"), true, 80},
        {good, QByteArray::fromHex("0be2e2"), true, 80},
        {good, ServerConnection::encodeStoredPort(0), true, 80},
        {{}, QByteArray::fromHex("0be2"), false, 0},
        {QByteArray::fromHex("3bbaba"), {}, false, 0},
        {QByteArray::fromHex("3bbabab9b9"), {}, false, 0},
        {ServerConnection::encodeStoredAddress(0), {}, false, 0},
        {ServerConnection::encodeStoredAddress(0xFFFFFFFF), {}, false, 0},
    };
    for (const Case& k : cases) {
        quint32 ip = 0;
        quint16 port = 0;
        // The raw bytes are printed as hex so a failing row can be found.
        EXPECT_EQ(ServerConnection::decodeStoredAddress(k.sip, k.sport, &ip, &port), k.ok) << k.sip.toHex().constData();
        if (k.ok) {
            EXPECT_EQ(ip, 0x7F000001u);
            EXPECT_EQ(port, k.port) << k.sport.toHex().constData();
        }
    }
}

// A command must reach the server while the window thread is still busy: the peer here
// reads with the event loop never running after the write.
TEST(ConnectionSocket, ACommandLeavesWithoutWaitingForTheEventLoop)
{
    // QTcpSocket needs the Qt application object to exist before it is created.
    ensureApplication();
    // A plain listener on loopback. The zeroed port lets the system choose one, and getsockname
    // then reads back which port it chose.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, ntohs(address.sin_port));
    // waitForConnected blocks until the connection is made, so no event loop is needed to open the
    // link.
    ASSERT_TRUE(socket.waitForConnected(5000));
    // The pending connection waits in the backlog of 1 until accept takes it.
    const int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    // The write must report all nine bytes (three control bytes plus the six-character text) as
    // written at once.
    TcpLinkSocket link(&socket);
    EXPECT_EQ(link.write("\x07\x1d\x06" "2.209;", 9), 9);
    QByteArray received;
    pollfd p{peer, POLLIN, 0};
    // The read stops after nine bytes, after 3 s with nothing to read, or when the peer closes, so
    // a command that was never flushed fails the test instead of hanging it.
    while (received.size() < 9 && ::poll(&p, 1, 3000) == 1) {
        char buffer[64];
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received.append(buffer, qsizetype(n));
    }
    EXPECT_EQ(received, QByteArray("\x07\x1d\x06" "2.209;", 9));
    ::close(peer);
    ::close(listener);
}

// ---- sessions ----------------------------------------------------------------------------

TEST(ConnectionSession, LogsInToTheDemoServerAndKeepsTheLinkAlive)
{
    DemoServer server;
    // The demo server's log is printed when it fails to start.
    ASSERT_TRUE(server.start({})) << server.log().constData();
    MarketStore store;
    Client c(store, QStringLiteral("127.0.0.1:%1").arg(server.port()));
    // A 300 ms reconnect and a 150 ms keep-alive make both timers fire many times within the wait
    // below.
    LinkTimings t = LinkTimings{};
    t.connection.reconnectMs = 300;
    t.keepAliveMs = 150;
    c.session.setTimings(t);
    c.session.connectToServer();

    // The long limit leaves time for the demo server to start up and for the whole directory to
    // load.
    ASSERT_TRUE(waitFor([&] { return c.logins == 1 && store.directoryLoaded(); }, 60000)) << server.log().constData();
    EXPECT_TRUE(c.session.isLoggedIn());
    // Each connection stage writes its own status cell, and every one of them must have appeared.
    for (const char* cell : {"网址解析中...", "连网中...", "已与服务器连结.", "权限检查中...", "权限检查完成"})
        EXPECT_TRUE(c.cells.contains(u8(cell))) << cell;
    // After the successful login the stored rotation counter reads "0".
    EXPECT_EQ(C_REGISTER(QString::fromLatin1(kAppKey)).readStringBytes(QStringLiteral("ServerCount")), QByteArray("0"));

    // Keep-alives every 150 ms are answered: the link stays up far past five of them.
    QTest::qWait(1500);
    // A single attempt and no disconnect show the keep-alives kept the link up.
    EXPECT_EQ(c.attempts.size(), 1);
    EXPECT_TRUE(c.disconnectTimes.isEmpty());
}

TEST(ConnectionSession, AServerThatClosesIsRetriedLaterOnTheNextPort)
{
    ScriptedPeer port80, port18543;
    // The peer on the second port hangs up once it has received the keep-alive and the login,
    // which forces the client to move on to the next port.
    port18543.onPacketBytes = [&](int index, const QByteArray&) {
        if (port18543.plain(index).size() >= keepAliveAndLogin().size())
            port18543.conns[index].socket->disconnectFromHost();
    };
    MarketStore store;
    Client c(store, QStringLiteral("127.0.0.1"));
    // The two scripted peers take the places of the two rotation ports.
    c.session.setServerPorts(port80.port(), port18543.port());
    c.session.connectToServer();

    // The address has no port, so the rotation picks the port, and each peer must receive the same
    // opening bytes.
    ASSERT_TRUE(waitFor([&] { return port80.count() == 1 && port80.plain(0).size() >= keepAliveAndLogin().size(); }));
    EXPECT_EQ(port18543.plain(0), keepAliveAndLogin());
    EXPECT_EQ(port80.plain(0), keepAliveAndLogin());
    ASSERT_EQ(c.attempts.size(), 2);
    EXPECT_EQ(c.attempts[0], QStringLiteral("127.0.0.1:%1").arg(port18543.port()));  // counter 0: even
    EXPECT_EQ(c.attempts[1], QStringLiteral("127.0.0.1:%1").arg(port80.port()));     // counter 1: odd
    EXPECT_TRUE(c.cells.contains(u8("服务器已终止连线...")));
    ASSERT_EQ(c.disconnectTimes.size(), 1);
    // The times are in milliseconds. The lower bound of 250 leaves slack under the 300 ms
    // reconnect timer.
    EXPECT_GE(c.attemptTimes[1] - c.disconnectTimes[0], 250);  // the connect timer, 300 ms here
    // The one failure moved the counter forward once.
    EXPECT_EQ(c.session.connection().attemptCounter(), 1);
}

TEST(ConnectionSession, UnansweredKeepAlivesCloseTheConnection)
{
    // The test runs twice, once with no answers at all and once with exactly one answer.
    for (const bool answerFirst : {false, true}) {
        ScriptedPeer peer;
        bool answered = false;
        peer.onPacketBytes = [&](int index, const QByteArray&) {
            // Only the first keep-alive on the first connection gets an answer, and the flag keeps
            // it to one.
            if (answerFirst && !answered && index == 0 && peer.keepAlives(0) >= 1) {
                answered = true;
                peer.send(0, proto::msg::KeepAliveAnswer, "1");
            }
        };
        MarketStore store;
        Client c(store, QStringLiteral("127.0.0.1:%1").arg(peer.port()));
        LinkTimings t;
        // The 5000 ms reconnect keeps a second connection from starting while the test is looking
        // at the first.
        t.connection.reconnectMs = 5000;
        t.keepAliveMs = 400;  // room for the answer to come back before the next one
        c.session.setTimings(t);
        c.session.connectToServer();

        ASSERT_TRUE(waitFor([&] { return !c.disconnectTimes.isEmpty(); })) << answerFirst;
        ASSERT_TRUE(waitFor([&] { return peer.conns[0].closed; }));
        // Two right after connecting (with the login and the next); one answer gives five more.
        EXPECT_EQ(peer.keepAlives(0), answerFirst ? 6 : 2) << answerFirst;
        EXPECT_TRUE(peer.plain(0).startsWith(keepAliveAndLogin()));
        // After the close the reconnect timer is running again.
        EXPECT_TRUE(c.session.connection().connectTimer().isActive());
    }
}

TEST(ConnectionSession, AStalledPayloadClosesAndReopens)
{
    DemoServer server;
    // The demo server is told to stall its payload. The 50 ms stall check with a 400 ms limit lets
    // the client catch the stall well before a keep-alive could.
    ASSERT_TRUE(server.start({QStringLiteral("--stall-after"), QStringLiteral("3")})) << server.log().constData();
    MarketStore store;
    Client c(store, QStringLiteral("127.0.0.1:%1").arg(server.port()));
    LinkTimings t;
    t.connection.reconnectMs = 300;
    t.connection.stallCheckMs = 50;
    t.slowPayloadMs = 400;
    c.session.setTimings(t);
    // The spy counts each slowPayloadClosed signal the session emits.
    QSignalSpy slow(c.session.events(), &LinkEvents::slowPayloadClosed);
    c.session.connectToServer();

    ASSERT_TRUE(waitFor([&] { return c.attempts.size() >= 2; }, 30000)) << server.log().constData();
    EXPECT_GE(slow.count(), 1);
    // An explicit address does not rotate, so the reconnect goes back to the same place.
    EXPECT_EQ(c.attempts[0], c.attempts[1]);
    // The keep-alive (10 s) had no part in it.
    EXPECT_LT(c.disconnectTimes[0] - c.attemptTimes[0], 8000);
}

TEST(ConnectionSession, ARedirectConnectsToTheTargetAfter100Ms)
{
    DemoServer target;
    ASSERT_TRUE(target.start({})) << target.log().constData();
    DemoServer first;
    ASSERT_TRUE(first.start({QStringLiteral("--redirect"), QStringLiteral("127.0.0.1:%1").arg(target.port())}))
        << first.log().constData();
    MarketStore store;
    Client c(store, QStringLiteral("127.0.0.1:%1").arg(first.port()));
    LinkTimings t;
    // The target link is opened by the redirect and not by the reconnect timer.
    t.connection.reconnectMs = 5000;  // far from the redirect's 100 ms
    c.session.setTimings(t);
    c.session.connectToServer();

    ASSERT_TRUE(waitFor([&] { return c.logins == 1; }, 60000)) << first.log().constData() << target.log().constData();
    ASSERT_EQ(c.attempts.size(), 2);
    EXPECT_EQ(c.attempts[1], QStringLiteral("127.0.0.1:%1").arg(target.port()));
    // The pause runs from the first server's disconnect to the attempt on the target. It should be
    // near the 100 ms redirect delay and far below the 5000 ms reconnect.
    const qint64 pause = c.attemptTimes[1] - c.disconnectTimes[0];
    EXPECT_GE(pause, 80);
    EXPECT_LT(pause, 2500);
    // The pending redirect is cleared once it has been used.
    EXPECT_FALSE(c.session.connection().redirectPending());
}

TEST(ConnectionSession, ARedirectWithoutAUsableTargetResumesTheRotation)
{
    // Three unusable targets: one with no port, one with a port out of range, one with a control
    // byte.
    for (const QByteArray& bad : {QByteArray("no-port-here"), QByteArray("host:99999"), QByteArray("ho\x01st:80")}) {
        ScriptedPeer peer;
        bool sent = false;
        peer.onPacketBytes = [&](int index, const QByteArray&) {
            // The redirect is sent once, after the login has arrived on the first connection.
            if (index == 0 && !sent && peer.plain(0).size() >= keepAliveAndLogin().size()) {
                sent = true;
                peer.send(0, proto::msg::Redirect, bad);
            }
        };
        MarketStore store;
        Client c(store, QStringLiteral("127.0.0.1:%1").arg(peer.port()));
        LinkTimings t;
        t.connection.reconnectMs = 5000;
        c.session.setTimings(t);
        c.session.connectToServer();

        // A second connection to the same peer shows the client went back to its own rotation
        // instead of following the target.
        ASSERT_TRUE(waitFor([&] { return peer.count() == 2; })) << bad.constData();
        ASSERT_EQ(c.attempts.size(), 2);
        EXPECT_EQ(c.attempts[0], c.attempts[1]);
        // Well under the 5000 ms reconnect, so the rotation went on right away.
        EXPECT_LT(c.attemptTimes[1] - c.disconnectTimes[0], 2500);
    }
}

TEST(ConnectionSession, ARefusedLoginAsksForTheLoginAgainAndDoesNotReconnect)
{
    DemoServer server;
    // The demo server is started with a refusal for the name "alice".
    ASSERT_TRUE(server.start({QStringLiteral("--refuse"), QStringLiteral("alice")})) << server.log().constData();
    MarketStore store;
    Client c(store, QStringLiteral("127.0.0.1:%1").arg(server.port()));
    c.session.connectToServer();

    ASSERT_TRUE(waitFor([&] { return c.loginDialogs == 1; }, 30000)) << server.log().constData();
    // After the refusal the connection holds back any reconnect on its own.
    EXPECT_TRUE(c.session.connection().reconnectSuppressed());
    EXPECT_TRUE(c.cells.contains(u8("权限检查有误")));
    // The start-up sequence closes the socket first; nothing reconnects.
    c.session.closeConnection();
    ASSERT_TRUE(waitFor([&] { return !c.disconnectTimes.isEmpty(); }));
    EXPECT_EQ(c.cells.last(), u8("已离线."));
    // No second attempt during the wait, and no reconnect timer left running.
    QTest::qWait(1200);
    EXPECT_EQ(c.attempts.size(), 1);
    EXPECT_FALSE(c.session.connection().connectTimer().isActive());

    // Confirming the dialog again connects again.
    c.session.connectToServer();
    ASSERT_TRUE(waitFor([&] { return c.attempts.size() == 2; }));
}

TEST(ConnectionSession, AMessageSentJustBeforeTheServerClosesIsStillRead)
{
    // A refusal followed at once by the close: the client must still see the refusal,
    // ask for the login again and not reconnect.
    ScriptedPeer peer;
    peer.onPacketBytes = [&](int index, const QByteArray&) {
        // Marking the connection closed first keeps the reply from going out twice when later
        // bytes arrive.
        if (peer.plain(index).size() >= keepAliveAndLogin().size() && !peer.conns[index].closed) {
            peer.conns[index].closed = true;
            // The refusal is sent compressed and the socket is closed at once, so the reply and
            // the close reach the client together.
            peer.send(index, proto::msg::LoginReply, *zlibCompress(QByteArray("account closed")));
            peer.conns[index].socket->disconnectFromHost();
        }
    };
    MarketStore store;
    Client c(store, QStringLiteral("127.0.0.1:%1").arg(peer.port()));
    c.session.connectToServer();

    ASSERT_TRUE(waitFor([&] { return !c.disconnectTimes.isEmpty(); }));
    // A single login dialog shows the reply was read before the disconnect was handled.
    EXPECT_EQ(c.loginDialogs, 1);
    EXPECT_EQ(c.cells.last(), u8("已离线."));
    // The refusal suppresses reconnects, so after 800 ms there is still only the one attempt.
    QTest::qWait(800);
    EXPECT_EQ(c.attempts.size(), 1);
}

TEST(ConnectionSession, AnUnresolvableNameFallsBackToTheStoredAddress)
{
    ScriptedPeer peer;
    MarketStore store;
    Client c(store);  // no start-up address: the rotation's names, all under .invalid
    C_REGISTER app(QString::fromLatin1(kAppKey));
    app.writeBytes(QStringLiteral("SIP"), ServerConnection::encodeStoredAddress(0x7F000001));
    app.writeBytes(QStringLiteral("SPORT"), ServerConnection::encodeStoredPort(peer.port()));
    c.session.connectToServer();

    ASSERT_TRUE(waitFor([&] { return peer.count() == 1 && peer.plain(0).size() >= keepAliveAndLogin().size(); }));
    EXPECT_EQ(peer.plain(0), keepAliveAndLogin());
    const qsizetype resolving = c.cells.indexOf(u8("网址解析中..."));
    const qsizetype failed = c.cells.indexOf(u8("解析有误,请检查线路."));
    const qsizetype fallback = c.cells.indexOf(u8("使用内定地址连线..."));
    // The cells must come in order: resolving, the resolve error, then the stored-address
    // fallback. All cells are printed on failure.
    EXPECT_TRUE(resolving >= 0 && failed > resolving && fallback > failed) << c.cells.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(c.attempts, QStringList{QStringLiteral("127.0.0.1:%1").arg(peer.port())});
    // The fallback connection still moved the counter forward once.
    EXPECT_EQ(c.session.connection().attemptCounter(), 1);
}

TEST(ConnectionSession, WithoutAStoredAddressTheTimerTriesAgain)
{
    MarketStore store;
    Client c(store);
    c.session.connectToServer();
    // With no stored address each resolve failure only rearms the timer. Three error cells show it
    // fired again and again.
    ASSERT_TRUE(waitFor([&] { return c.cells.count(u8("解析有误,请检查线路.")) >= 3; }));
    // No address was ever resolved, so no connection was attempted.
    EXPECT_TRUE(c.attempts.isEmpty());
    EXPECT_FALSE(c.cells.contains(u8("使用内定地址连线...")));
    EXPECT_GE(c.session.connection().attemptCounter(), 3);
}

TEST(ConnectionSession, AResolvedNameIsStoredAsTheLastGoodAddress)
{
    ScriptedPeer peer;
    MarketStore store;
    Client c(store);
    C_REGISTER app(QString::fromLatin1(kAppKey));
    // The second China group becomes "localhost" with no domain, so the name tried first is just
    // "localhost".
    app.writeString(QStringLiteral("ServerGroupChina2"), "localhost");
    app.writeString(QStringLiteral("ServerDomain"), "");
    c.session.loadSettings();
    c.session.setServerPorts(peer.port(), 1);  // attempt 0: second group, unnumbered host, "port 80"
    c.session.connectToServer();

    ASSERT_TRUE(waitFor([&] { return peer.count() == 1 && peer.plain(0).size() >= keepAliveAndLogin().size(); }));
    // The attempt is reported with the resolved address and not with the name.
    EXPECT_EQ(c.attempts, QStringList{QStringLiteral("127.0.0.1:%1").arg(peer.port())});
    quint32 ip = 0;
    quint16 port = 0;
    // The successful connection stored the resolved address and the peer's port as the last good
    // address.
    ASSERT_TRUE(ServerConnection::decodeStoredAddress(app.readBytes(QStringLiteral("SIP")),
                                                      app.readBytes(QStringLiteral("SPORT")), &ip, &port));
    EXPECT_EQ(ip, 0x7F000001u);
    EXPECT_EQ(port, peer.port());
}

TEST(ConnectionSession, ASocketErrorIsShownAndRetried)
{
    MarketStore store;
    // Nothing answers on this port, and the expectations below rely on the connect failing.
    Client c(store, QStringLiteral("127.0.0.1:%1").arg(freePort()));
    c.session.connectToServer();
    ASSERT_TRUE(waitFor([&] { return c.attempts.size() >= 2; }));
    // The socket error is reported as the text "eeConnect" and also as a retry status cell.
    EXPECT_TRUE(c.texts.contains(QStringLiteral("eeConnect")));
    EXPECT_TRUE(c.cells.contains(u8("连结有误,重试中...")));
    // The retry waits for the reconnect timer after the failure, as in the tests above.
    EXPECT_GE(c.attemptTimes[1] - c.disconnectTimes[0], 250);
}

TEST(ConnectionSession, RelinkClosesAndAsksForTheLogin)
{
    ScriptedPeer peer;
    MarketStore store;
    Client c(store, QStringLiteral("127.0.0.1:%1").arg(peer.port()));
    c.session.connectToServer();
    ASSERT_TRUE(waitFor([&] { return peer.count() == 1 && peer.plain(0).size() >= keepAliveAndLogin().size(); }));

    // relink raises the login dialog right away, before the close has been handled.
    c.session.relink();
    EXPECT_EQ(c.loginDialogs, 1);
    ASSERT_TRUE(waitFor([&] { return !c.disconnectTimes.isEmpty(); }));
    EXPECT_EQ(c.cells.last(), u8("已离线."));
    // After relink nothing reconnects on its own.
    QTest::qWait(1000);
    EXPECT_EQ(c.attempts.size(), 1);
}

TEST(ConnectionSession, CredentialsThatCannotBeSentAreRefusedUpFront)
{
    MarketStore store;
    Client c(store);
    QString error;
    // A comma in the password is refused before anything is sent, and the error text is filled in.
    EXPECT_FALSE(c.session.setCredentials("alice", "pw,12", &error));
    EXPECT_EQ(error, u8("*** 密码不可含有 \",\" 或 \";\" 字符,请重新输入 ***"));
    // A semicolon is refused as well. With China mode off, the same error comes in the other
    // mode's wording.
    c.session.setChinaMode(false);
    EXPECT_FALSE(c.session.setCredentials("alice", "pw;12", &error));
    EXPECT_EQ(error, u8("*** 密碼不可含有 \",\" 或 \";\" 字元,請重新輸入 ***"));
}

}  // namespace
