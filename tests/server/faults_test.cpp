// Fault modes and transport options of the server executable: dropped, stalled and
// slow connections, garbage between frames, redirects, the codecs, and the HTTP POST
// tunnel read by the client's own receive path.

#include "foundation/Protocol.h"
#include "server_harness.h"

#include "link/LinkSocket.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using harness::Frame;
using harness::ServerProcess;
using harness::WireClient;

namespace {

// Turns a brace list of C strings into the QStringList that ServerProcess::start takes, decoding
// each as UTF-8; an empty list gives an empty QStringList.
QStringList args(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* a : list)
        out << QString::fromUtf8(a);
    return out;
}

TEST(ServerFaults, DropAfterClosesAfterExactlyThatManyMessages)
{
    ServerProcess server;
    // With a limit of three, the login answers are cut after the keep-alive answer, the login
    // reply and the settings, and the server then closes the connection.
    ASSERT_TRUE(server.start(args({"--drop-after", "3"})));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    c.login("demo");
    // Frames are counted only once the socket is unconnected, so a fourth frame sent before the
    // close would still be seen.
    ASSERT_TRUE(c.waitFor([&] { return c.socket.state() == QAbstractSocket::UnconnectedState; }));
    c.pump();
    ASSERT_EQ(c.decoder.frames.size(), 3);
    EXPECT_EQ(c.decoder.frames[0].type, proto::msg::KeepAliveAnswer);
    EXPECT_EQ(c.decoder.frames[1].type, proto::msg::LoginReply);
    EXPECT_EQ(c.decoder.frames[2].type, proto::msg::ServerSettings);
    // No partial bytes left means the drop falls on a frame boundary, not inside a message.
    EXPECT_EQ(c.decoder.partialBytes(), 0);
}

TEST(ServerFaults, StallAfterSendsHalfAMessageThenNothing)
{
    ServerProcess server;
    ASSERT_TRUE(server.start(args({"--stall-after", "2"})));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    c.login("demo");
    // Two whole frames plus a nonzero partial remainder: the stall cuts the third message part way
    // through.
    ASSERT_TRUE(c.waitFor([&] { return c.decoder.frames.size() == 2 && c.decoder.partialBytes() > 0; }));
    // Still connected, and silent: a keep-alive gets no answer.
    c.keepAlive();
    // 800 ms gives a live server time to answer the keep-alive; the frame count staying at two
    // shows nothing more was sent.
    QTest::qWait(800);
    c.pump();
    EXPECT_EQ(c.decoder.frames.size(), 2);
    EXPECT_EQ(c.socket.state(), QAbstractSocket::ConnectedState);
    // The client's parser sits inside the payload, waiting for the rest.
    EXPECT_EQ(c.core.parser.state(), ServerParser::Payload);
    EXPECT_GT(c.core.parser.received(), 0);
    EXPECT_LT(c.core.parser.received(), c.core.parser.expected());
}

TEST(ServerFaults, GarbageBetweenFramesIsSkippedByTheClient)
{
    // The two servers differ only in --garbage, so their frames can be compared one by one.
    ServerProcess plain, noisy;
    // A frozen market: both servers send the same lists (and no web-site addresses,
    // whose ports would differ).
    ASSERT_TRUE(plain.start(args({"--speed", "0", "--web-port", "-1"})));
    ASSERT_TRUE(noisy.start(args({"--speed", "0", "--garbage", "--web-port", "-1"})));
    WireClient a, b;
    ASSERT_TRUE(a.connectTo(plain.port()));
    ASSERT_TRUE(b.connectTo(noisy.port()));
    // Only the noisy client is watched, to check that its own parser logs in exactly once despite
    // the bytes between frames.
    QSignalSpy loggedIn(b.core.parser.events(), &LinkEvents::loginSucceeded);
    // Both clients run the same sequence: login, wait for the providers, then ask for all stocks
    // and the gain list and wait until the GainByAmount answer arrives.
    for (WireClient* c : {&a, &b}) {
        c->login("demo");
        ASSERT_TRUE(c->waitForType(proto::msg::Providers));
        c->sendText(proto::cmd::AllStock, "AllStock");
        c->sendText(proto::cmd::GainMoney, "Request gain money list;");
        ASSERT_TRUE(c->waitForType(proto::msg::GainByAmount));
    }
    // The plain server gives the baseline: its decoder never has to skip a byte.
    EXPECT_EQ(a.decoder.skipped, 0);
    EXPECT_GT(b.decoder.skipped, b.decoder.frames.size());  // bytes between (nearly) every pair
    // Same count, type and plain payload at every index, so the garbage neither adds, drops nor
    // alters a frame; streaming i names the failing index.
    ASSERT_EQ(b.decoder.frames.size(), a.decoder.frames.size());
    for (int i = 0; i < a.decoder.frames.size(); ++i) {
        EXPECT_EQ(b.decoder.frames[i].type, a.decoder.frames[i].type);
        EXPECT_EQ(b.decoder.frames[i].plain, a.decoder.frames[i].plain) << i;
    }
    EXPECT_EQ(loggedIn.count(), 1);
    // Beyond the test decoder, the client core's store loads the full directory too, with the same
    // stock count as the plain client.
    EXPECT_TRUE(b.core.store.directoryLoaded());
    EXPECT_EQ(b.core.store.count(), a.core.store.count());
}

TEST(ServerFaults, RedirectAnswersTheLoginUncompressed)
{
    ServerProcess server;
    ASSERT_TRUE(server.start(args({"--redirect", "127.0.0.1:4321"})));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    QSignalSpy redirect(c.core.parser.events(), &LinkEvents::redirectRequested);
    c.login("demo");
    ASSERT_TRUE(c.waitForType(proto::msg::Redirect));
    EXPECT_EQ(c.decoder.frames.size(), 2);  // the keep-alive answer, then the redirect
    // The redirect payload is the host:port text from the command line, as raw bytes.
    EXPECT_EQ(c.first(proto::msg::Redirect)->packed, QByteArray("127.0.0.1:4321"));
    ASSERT_EQ(redirect.count(), 1);
    // The client's event carries host and port as separate arguments, split at the colon.
    EXPECT_EQ(redirect.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(redirect.at(0).at(1).value<quint16>(), 4321);
    // No login reply at all: the redirect takes the place of the login answer.
    EXPECT_EQ(c.count(proto::msg::LoginReply), 0);
}

TEST(ServerFaults, SlowModeKeepsToItsRate)
{
    ServerProcess server;
    ASSERT_TRUE(server.start(args({"--slow", "500"})));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    // The timer starts before the login, so it covers the whole login exchange.
    QElapsedTimer t;
    t.start();
    c.login("demo");
    ASSERT_TRUE(c.waitForType(proto::msg::Providers));
    const qint64 ms = t.elapsed();
    const qsizetype bytes = c.raw.size();
    ASSERT_GT(bytes, 500);  // the login answers: reply, settings, user block, providers
    // Treats --slow 500 as bytes per second with a 20 % margin; worked: 1000 bytes need
    // 1000*1000/500 = 2000 ms, times 8/10 gives a 1600 ms minimum, multiplying before dividing to
    // keep integer precision.
    EXPECT_GE(ms, bytes * 1000 / 500 * 8 / 10) << bytes << " bytes in " << ms << " ms";
    EXPECT_TRUE(c.decoder.faults.isEmpty());
    EXPECT_TRUE(c.core.parser.login().loggedIn);
}

TEST(ServerFaults, LzoAndAlternatingCodecsReachTheClient)
{
    // Each codec gets its own server and client; SCOPED_TRACE names the codec in any failure.
    for (const char* codec : {"lzo", "alternate"}) {
        SCOPED_TRACE(codec);
        ServerProcess server;
        ASSERT_TRUE(server.start(args({"--compression", codec})));
        WireClient c;
        ASSERT_TRUE(c.connectTo(server.port()));
        c.login("demo");
        ASSERT_TRUE(c.waitForType(proto::msg::Providers));
        c.requestDirectoryAndLists();
        ASSERT_TRUE(c.waitForType(proto::msg::DailyScreening, 2));
        EXPECT_TRUE(c.decoder.faults.isEmpty()) << c.decoder.faults.join(u'\n').toStdString();
        // Frames are counted by codec flag; an LZO frame must not begin with 'x', the first byte
        // of a zlib stream with the default window.
        int lzo = 0, zlib = 0;
        for (const Frame& f : c.decoder.frames) {
            lzo += f.lzo;
            zlib += f.zlib;
            if (f.lzo)
                EXPECT_NE(f.packed[0], 'x');
        }
        // Either mode must produce more than ten LZO frames; only the alternating mode must also
        // produce more than ten zlib frames.
        EXPECT_GT(lzo, 10);
        if (QByteArray(codec) == "alternate")
            EXPECT_GT(zlib, 10);
        EXPECT_TRUE(c.core.parser.login().loggedIn);
        EXPECT_TRUE(c.core.store.directoryLoaded());
        // A PickLists entry in the client's list store shows the requested lists were decoded end
        // to end.
        EXPECT_NE(c.core.lists.last(proto::msg::PickLists), nullptr);
    }
}

TEST(ServerFaults, HttpRequestWithoutTunnelModeIsClosed)
{
    ServerProcess server;
    // No options, so tunnel mode is off.
    ASSERT_TRUE(server.start({}));
    WireClient c;
    ASSERT_TRUE(c.connectTo(server.port()));
    // A POST head with the trailing blank, as in the tunnel handshake below, sent to a server that
    // was not started with --http-tunnel.
    c.socket.write("POST http://127.0.0.1 HTTP/1.1\r\n\r\n ");
    ASSERT_TRUE(c.waitFor([&] { return c.socket.state() == QAbstractSocket::UnconnectedState; }));
    // Nothing at all came back before the close.
    EXPECT_TRUE(c.raw.isEmpty());
}

// The client's reader in HTTP POST tunnel mode: handshake head, then every packet
// behind its own POST head; the server's heads are stripped by the reader.
TEST(ServerFaults, HttpPostTunnelThroughTheClientsReceivePath)
{
    harness::ensureApplication();
    ServerProcess server;
    ASSERT_TRUE(server.start(args({"--http-tunnel"})));
    QTcpSocket socket;
    // The client's own receive path: the QTcpSocket is wrapped by TcpLinkSocket, read by
    // C_READ_DATA into core.ring, and parsed by core.parser on each dataReady.
    TcpLinkSocket link(&socket);
    harness::ClientCore core(true);
    C_READ_DATA reader(core.ring);
    reader.setSocket(&link);
    // An HTTP proxy in POST tunnel mode, so the reader expects a head in front of each server
    // answer and strips it.
    ProxyHandshake proxy;
    proxy.inUse = true;
    proxy.kind = ProxyKind::Http;
    proxy.postTunnel = true;
    reader.setProxyHandshake(proxy);
    QObject::connect(&reader, &C_READ_DATA::dataReady, [&] { core.parser.parse(); });

    // The shared head ends without Content-Length; post adds each packet's length and the blank
    // line, while the handshake below adds only the blank line.
    const QByteArray head = "POST http://127.0.0.1:" + QByteArray::number(server.port()) +
                            " HTTP/1.1\r\nUser-Agent: KRM/2.2\r\nAccept: */*\r\nProxy-Connection: Keep-Alive\r\n"
                            "Connection: Keep-Alive\r\nPragma: no-cache\r\n";
    auto post = [&](const QByteArray& packet) {
        socket.write(head + "Content-Length: " + QByteArray::number(packet.size()) + "\r\n\r\n" + packet);
    };
    bool handshaken = false;
    // Packets are posted only after the reader reports the handshake answered, so the keep-alive
    // and the login always follow it.
    QObject::connect(&reader, &C_READ_DATA::proxyConnected, [&] {
        handshaken = true;
        post(demo::clientTextPacket(proto::cmd::KeepAlive, "2.209;"));
        post(demo::clientTextPacket(proto::cmd::Login, "QVhdemo,pw"));
    });
    QSignalSpy loggedIn(core.parser.events(), &LinkEvents::loginSucceeded);
    QSignalSpy keepAlive(core.parser.events(), &LinkEvents::keepAliveAnswer);

    // Order: connect, send the handshake head, then resume the reader so it starts reading.
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(socket.waitForConnected(10000));
    socket.write(head + "\r\n ");  // the handshake head, with the blank the client leaves behind it
    reader.resume();
    // On a timeout the server's log is printed with the failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loggedIn.count() == 1; }, 20000)) << server.log().constData();
    EXPECT_TRUE(handshaken);
    EXPECT_EQ(keepAlive.count(), 1);

    post(demo::clientTextPacket(proto::cmd::AllStock, "AllStock"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return core.store.directoryLoaded(); }, 20000));
    // More than 3000 stocks shows a large directory answer came whole through the stripped heads.
    EXPECT_GT(core.store.count(), 3000);
    EXPECT_FALSE(reader.handshakeFailed());
    // The reader is suspended before the locals it uses go out of scope.
    reader.suspend();
}

}  // namespace
