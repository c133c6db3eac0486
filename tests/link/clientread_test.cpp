// Receive path: socket bytes into the ring, proxy handshakes, tunnel heads, the
// beep, stall and keep-alive duties of the poll tick.

#include "link/ClientRead.h"

#include "link_fakes.h"

#include <QInputDevice>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <random>

namespace {

// Fills n bytes from a Mersenne Twister with a fixed seed, so every run of a test sees the same
// input, while different seeds give the separate buffers a test needs (the wrap test uses seeds 1
// and 2).
QByteArray randomBytes(int n, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    QByteArray out(n, '\0');
    // Only the low eight bits of each 32-bit draw are kept, so every byte value from 0 to 255 can
    // occur.
    for (char& c : out)
        c = char(rng() & 0xFF);
    return out;
}

// Unread ring content, oldest first.
QByteArray ringContent(const ReceiveRing& ring)
{
    QByteArray out;
    int i = ring.readIndex();
    // Walks from the read index to the write index modulo kSize, so content that wraps past the
    // end comes out in order. The read index is never moved, so the ring is left as it was; equal
    // indices mean empty.
    while (i != ring.writeIndex()) {
        out.append(char(ring.data()[i]));
        i = (i + 1) % ReceiveRing::kSize;
    }
    return out;
}

// Consumes in contiguous runs: when the unread part wraps, the first run ends at the end of the
// buffer and a second run starts at index zero.
void drain(ReceiveRing& ring)
{
    while (!ring.isEmpty())
        ring.advanceRead(ring.contiguousUnread());
}

// Records the clock time and kind of every beep, so the tests can check the gaps between beeps.
// The clock pointer must be set before any tick that beeps; the fixture constructor does this.
struct Sound : AlertSound {
    QList<qint64> times;
    QList<BeepKind> kinds;
    ManualClock* clock = nullptr;
    void beep(BeepKind kind) override
    {
        times.append(clock->now);
        kinds.append(kind);
    }
};

// Counts the keep-alives the reader's tick asks for.
struct KeepAlive : KeepAliveSender {
    int sent = 0;
    void sendKeepAlive() override { ++sent; }
};

// Members are built in declaration order, so the ring and clock exist before the reader that is
// handed them in the constructor's initializer list.
class ClientReadTest : public ::testing::Test {
protected:
    // All collaborators are fakes owned by the fixture, and each one outlives the reader because
    // members are destroyed in reverse order.
    ClientReadTest() : reader(ring, clock.fn())
    {
        reader.setSocket(&socket);
        reader.setAlertBeep(&beep);
        sound.clock = &clock;
        reader.setAlertSound(&sound);
        reader.setKeepAliveSender(&keepAlive);
    }

    // One tick 20 ms after the previous one.
    void tick()
    {
        // Advancing the clock by exactly one tick period keeps the reader from seeing a gap long
        // enough to count as a stall.
        clock.now += C_READ_DATA::kTickMs;
        reader.tick();
    }
    void deliver(const QByteArray& bytes)
    {
        // Bytes only reach the ring if this tick actually reads; a tick spent on a stall or a
        // keep-alive leaves them waiting in the fake socket.
        socket.pending.append(bytes);
        tick();
    }
    void useProxy(ProxyKind kind, bool postTunnel = false)
    {
        // inUse is set and done is not, so the reader starts in the handshake and writes these
        // stored requests when the proxy's replies ask for them.
        ProxyHandshake p;
        p.inUse = true;
        p.kind = kind;
        p.postTunnel = postTunnel;
        // The lengths are given explicitly because the literals hold zero bytes; a plain C-string
        // constructor would stop at the first zero.
        p.socksRequest = kind == ProxyKind::Socks4 ? QByteArray("\x04\x01\x1f\x90\x7f\x00\x00\x01\x00", 9)
                                                   : QByteArray("\x05\x01\x00\x01\x7f\x00\x00\x01\x1f\x90", 10);
        p.socks5UserPassword = QByteArray("\x01\x04user\x04pass", 11);
        reader.setProxyHandshake(p);
    }

    ReceiveRing ring;
    ManualClock clock;
    FakeSocket socket;
    AlertBeep beep;
    Sound sound;
    KeepAlive keepAlive;
    C_READ_DATA reader;
};

// A 5000-byte burst is read in one call, unscrambled into the ring, and announced once for the
// tick rather than once per byte.
TEST_F(ClientReadTest, ChunkBecomesUnscrambledRingBytesAndOneNotification)
{
    QSignalSpy ready(&reader, &C_READ_DATA::dataReady);
    const QByteArray plain = randomBytes(5000);
    deliver(scrambled(plain));
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(ringContent(ring), plain);
    EXPECT_EQ(socket.reads, 1);  // one read moves the whole burst
}

// After kSize - 10 bytes are written and drained, 25 more go 10 to the end of the buffer and 15 to
// its start, leaving the write index at 15.
TEST_F(ClientReadTest, WriteIndexWrapsToZeroAt140000)
{
    const QByteArray first = randomBytes(ReceiveRing::kSize - 10, 1);
    deliver(scrambled(first));
    EXPECT_EQ(ring.writeIndex(), ReceiveRing::kSize - 10);
    drain(ring);

    const QByteArray second = randomBytes(25, 2);
    deliver(scrambled(second));
    EXPECT_EQ(ring.writeIndex(), 15);
    EXPECT_EQ(ringContent(ring), second);
    // The first 15 buffer bytes must be the last 15 of the second batch, which shows the wrapped
    // part really lands at index zero.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ring.data()), 15), second.right(15));
}

TEST_F(ClientReadTest, FullRingLeavesTheRestInTheSocketUntilDrained)
{
    QSignalSpy ready(&reader, &C_READ_DATA::dataReady);
    const QByteArray plain = randomBytes(150000, 3);
    deliver(scrambled(plain));
    // The ring stops one byte short of kSize, because equal read and write indices mean empty; the
    // rest stays unread in the socket.
    EXPECT_EQ(ring.unread(), ReceiveRing::kSize - 1);
    EXPECT_EQ(socket.pending.size(), 150000 - (ReceiveRing::kSize - 1));

    // Parser has not run: nothing more is read, nothing is overwritten.
    tick();
    // A tick with the ring full reads nothing and emits no second dataReady.
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(ring.unread(), ReceiveRing::kSize - 1);
    // Whatever did arrive must be an exact prefix of the input: nothing was overwritten or
    // dropped.
    QByteArray received = ringContent(ring);
    EXPECT_EQ(received, plain.left(received.size()));

    drain(ring);
    // Once the ring is drained, the next tick reads the remainder; the test expects all of it to
    // fit in that one tick.
    tick();
    received += ringContent(ring);
    EXPECT_EQ(received, plain);
    EXPECT_TRUE(socket.pending.isEmpty());
}

TEST_F(ClientReadTest, NothingIsReadWhileDisconnected)
{
    // With the socket unconnected the reader makes no read call at all, so the socket's read count
    // stays zero.
    socket.connected = false;
    deliver(scrambled("abc"));
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(socket.reads, 0);
}

// ---- HTTP tunnel heads ---------------------------------------------------------------

TEST_F(ClientReadTest, TunnelHeadsAreSkippedWhereverTheReadsSplitThem)
{
    const QByteArray data("\x11\x22\x33\x44\x55", 5);
    const QByteArray wireData = scrambled(data);
    // If a scrambled data byte were 'H', it could be taken for the start of a tunnel head, and the
    // split loop below would test that instead of head skipping.
    ASSERT_FALSE(wireData.contains('H'));
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nX: \r\n\r\n";
    const QByteArray stream = head + wireData + head + wireData;

    // Every cut position from 0 to the full length is tried, including cuts inside each head and
    // between a head and its data. Each position gets a fresh ring, clock and reader, so no state
    // carries over.
    for (int split = 0; split <= stream.size(); ++split) {
        ReceiveRing r;
        ManualClock c;
        C_READ_DATA rd(r, c.fn());
        FakeSocket s;
        rd.setSocket(&s);
        ProxyHandshake p;
        // The handshake counts as finished and post-tunnel mode is on; only in this mode are
        // server heads stripped from the stream.
        p.inUse = p.done = p.postTunnel = true;
        p.kind = ProxyKind::Http;
        rd.setProxyHandshake(p);
        s.pending = stream.left(split);
        c.now += 20;
        rd.tick();
        s.pending = stream.mid(split);
        c.now += 20;
        rd.tick();
        EXPECT_EQ(ringContent(r), data + data) << "split at " << split;
        // After the last head is skipped, the reader must no longer be inside a header, whatever
        // the split.
        EXPECT_FALSE(rd.inHttpHeader());
    }
}

TEST_F(ClientReadTest, HeldTunnelHeadStartIsDataWhenNothingFollows)
{
    ProxyHandshake p;
    p.inUse = p.done = p.postTunnel = true;
    p.kind = ProxyKind::Http;
    reader.setProxyHandshake(p);

    // Data that ends in what could be the first bytes of a head.
    deliver(scrambled("\x01\x02") + "HTT");
    EXPECT_EQ(ringContent(ring), QByteArray("\x01\x02"));
    // With these bytes the held ones no longer match a head. All eight are stored as data,
    // unscrambled the way server bytes are, which the lambda reproduces.
    deliver("P/1.0");  // not the head after all: everything is data
    EXPECT_EQ(ringContent(ring), QByteArray("\x01\x02") + [] {
        QByteArray b = "HTTP/1.0";
        scramble::apply<scramble::unscrambleFromServer>(b.data(), size_t(b.size()));
        return b;
    }());

    drain(ring);
    // A single 'H' is held again, so the ring stays empty.
    deliver("H");
    EXPECT_TRUE(ring.isEmpty());
    // The spy is created after the delivery, so it counts only the release below.
    QSignalSpy ready(&reader, &C_READ_DATA::dataReady);
    // Once no further byte has come for longer than kTunnelHoldMs, the tick gives the held byte up
    // as data and announces it.
    clock.now += C_READ_DATA::kTunnelHoldMs + 1;
    reader.tick();
    EXPECT_EQ(ring.unread(), 1);
    EXPECT_EQ(ring.data()[(ring.readIndex())], scramble::unscrambleFromServer('H'));
    EXPECT_EQ(ready.count(), 1);
}

TEST_F(ClientReadTest, ConnectTunnelStoresServerBytesEvenIfTheyLookLikeAHead)
{
    // The HTTP proxy is used without post-tunnel mode, so its reply only finishes the handshake.
    useProxy(ProxyKind::Http, false);
    deliver("HTTP/1.0 200 Connection established\r\n\r\n");
    EXPECT_TRUE(reader.proxyHandshake().done);
    deliver("HTTP/1.1 200 OK");
    // All 15 bytes of the later line are stored; heads are stripped only in post-tunnel mode.
    EXPECT_EQ(ring.unread(), 15);
}

// ---- proxy handshakes ------------------------------------------------------------------

TEST_F(ClientReadTest, Socks5WithUserPasswordSendsRequestsInTurnThenCompletes)
{
    useProxy(ProxyKind::Socks5);
    QSignalSpy connected(&reader, &C_READ_DATA::proxyConnected);

    // The method reply asks for user and password, so the reader writes the stored 11-byte
    // credential request.
    deliver(QByteArray("\x05\x02", 2));
    EXPECT_EQ(socket.written, QByteArray("\x01\x04user\x04pass", 11));
    // After the credential reply the connect request follows directly behind the credentials
    // already written.
    deliver(QByteArray("\x01\x00", 2));
    EXPECT_EQ(socket.written.mid(11), QByteArray("\x05\x01\x00\x01\x7f\x00\x00\x01\x1f\x90", 10));
    EXPECT_EQ(connected.count(), 0);

    // The 10-byte connect reply, split, followed by stream bytes in the same read.
    deliver(QByteArray("\x05\x00\x00\x01\x7f", 5));
    EXPECT_EQ(connected.count(), 0);
    // The rest of the reply and the stream bytes come in one read; the reader must split them,
    // finish the handshake and store only the stream bytes.
    deliver(QByteArray("\x00\x00\x01\x1f\x90", 5) + scrambled("xyz"));
    EXPECT_EQ(connected.count(), 1);
    EXPECT_TRUE(reader.proxyHandshake().done);
    EXPECT_EQ(ringContent(ring), QByteArray("xyz"));

    // Later data simply appends, and the connected signal is not emitted again.
    deliver(scrambled("more"));
    EXPECT_EQ(ringContent(ring), QByteArray("xyzmore"));
    EXPECT_EQ(connected.count(), 1);
}

TEST_F(ClientReadTest, GoodProxyRepliesCompleteOnlyWhenWhole)
{
    struct Case {
        ProxyKind kind;
        QByteArray reply;  // after any method reply
    };
    // The SOCKS5 replies are 10, 16 and 22 bytes long, because the address field sets the length.
    // The two HTTP replies differ in whether more header lines follow the status line.
    const Case cases[] = {
        {ProxyKind::Socks4, QByteArray("\x00\x5A\x1f\x90\x7f\x00\x00\x01", 8)},
        {ProxyKind::Socks5, QByteArray("\x05\x00\x00\x01\x7f\x00\x00\x01\x1f\x90", 10)},
        {ProxyKind::Socks5, QByteArray("\x05\x00\x00\x03\x09proxy.lan\x1f\x90", 16)},
        {ProxyKind::Socks5, QByteArray("\x05\x00\x00\x04", 4) + QByteArray(16, '\x01') + QByteArray("\x1f\x90", 2)},
        {ProxyKind::Http, "HTTP/1.1 200 Connection established\r\nProxy-Agent: x\r\n\r\n"},
        {ProxyKind::Http, "HTTP/1.0 200\r\n\r\n"},
    };
    for (const Case& c : cases) {
        ReceiveRing r;
        ManualClock clk;
        C_READ_DATA rd(r, clk.fn());
        FakeSocket s;
        rd.setSocket(&s);
        ProxyHandshake p;
        p.inUse = true;
        p.kind = c.kind;
        p.socksRequest = "req";
        rd.setProxyHandshake(p);
        QSignalSpy connected(&rd, &C_READ_DATA::proxyConnected);
        QSignalSpy failed(&rd, &C_READ_DATA::proxyFailed);
        // A SOCKS5 handshake first needs the two-byte method reply, after which the reader writes
        // the stored request.
        if (c.kind == ProxyKind::Socks5) {
            s.pending = QByteArray("\x05\x00", 2);
            clk.now += 20;
            rd.tick();
            EXPECT_EQ(s.written, QByteArray("req"));
        }
        // Byte by byte: SOCKS replies complete with their last byte, HTTP with the
        // status line (the rest of the head is skipped).
        const int completesAt = c.kind == ProxyKind::Http ? int(c.reply.indexOf("\r\n")) + 2 : int(c.reply.size());
        for (int i = 0; i < c.reply.size(); ++i) {
            s.pending = c.reply.mid(i, 1);
            clk.now += 20;
            rd.tick();
            // One byte per tick checks that the connected signal fires at exactly the completing
            // byte and neither earlier nor later.
            EXPECT_EQ(connected.count(), i + 1 >= completesAt ? 1 : 0) << c.reply.toHex().constData() << " at " << i;
        }
        EXPECT_EQ(connected.count(), 1) << c.reply.toHex().constData();
        EXPECT_EQ(failed.count(), 0);
        // Handshake bytes, including the skipped rest of an HTTP head, never reach the ring.
        EXPECT_TRUE(r.isEmpty()) << c.reply.toHex().constData();
        s.pending = scrambled("ok");
        clk.now += 20;
        rd.tick();
        EXPECT_EQ(ringContent(r), QByteArray("ok"));
    }
}

TEST_F(ClientReadTest, BadProxyRepliesFailTheHandshake)
{
    struct Case {
        const char* name;
        ProxyKind kind;
        QByteArray reply;
        // Defaults to true; only the case that must fail for lack of a user leaves the credential
        // empty.
        bool withUser = true;
    };
    const Case cases[] = {
        {"socks4 refused", ProxyKind::Socks4, QByteArray("\x00\x5B\x00\x00\x00\x00\x00\x00", 8)},
        {"socks4 version", ProxyKind::Socks4, QByteArray("\x04\x5A\x00\x00\x00\x00\x00\x00", 8)},
        {"socks5 no method", ProxyKind::Socks5, QByteArray("\x05\xFF", 2)},
        {"socks5 version", ProxyKind::Socks5, QByteArray("\x04\x00", 2)},
        {"socks5 wants user, none set", ProxyKind::Socks5, QByteArray("\x05\x02", 2), false},
        {"socks5 user refused", ProxyKind::Socks5, QByteArray("\x05\x02\x01\x01", 4)},
        {"socks5 connect refused", ProxyKind::Socks5, QByteArray("\x05\x00\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 12)},
        {"socks5 address type", ProxyKind::Socks5, QByteArray("\x05\x00\x05\x00\x00\x07\x00\x00\x00\x00\x00\x00", 12)},
        {"http 407", ProxyKind::Http, "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"},
        {"http 2000", ProxyKind::Http, "HTTP/1.1 2000 OK\r\n\r\n"},
        {"not http", ProxyKind::Http, "SSH-2.0-OpenSSH\r\n"},
        {"endless line", ProxyKind::Http, QByteArray(C_READ_DATA::kMaxHandshakeReply + 10, 'a')},
    };
    for (const Case& c : cases) {
        ReceiveRing r;
        ManualClock clk;
        C_READ_DATA rd(r, clk.fn());
        FakeSocket s;
        rd.setSocket(&s);
        ProxyHandshake p;
        p.inUse = true;
        p.kind = c.kind;
        p.socksRequest = "req";
        if (c.withUser)
            p.socks5UserPassword = "up";
        rd.setProxyHandshake(p);
        QSignalSpy connected(&rd, &C_READ_DATA::proxyConnected);
        QSignalSpy failed(&rd, &C_READ_DATA::proxyFailed);
        // Trailing bytes in the failing read, and stream bytes a tick later, must neither reach
        // the ring nor produce a second failure or a connect.
        s.pending = c.reply + "trailing";
        clk.now += 20;
        rd.tick();
        s.pending = scrambled("later");
        clk.now += 20;
        rd.tick();
        EXPECT_EQ(connected.count(), 0) << c.name;
        EXPECT_EQ(failed.count(), 1) << c.name;
        EXPECT_TRUE(rd.handshakeFailed()) << c.name;
        EXPECT_FALSE(rd.handshakeError().isEmpty()) << c.name;
        EXPECT_FALSE(rd.proxyHandshake().done) << c.name;
        EXPECT_TRUE(r.isEmpty()) << c.name;
    }
}

// ---- duties of the tick ------------------------------------------------------------------

TEST_F(ClientReadTest, BeepRepeatsNoFasterThan300MsAndStopsAtInput)
{
    beep.setPending(true);
    // 50 ticks of 20 ms span 1000 ms. With a minimum gap of kBeepIntervalMs, between three and
    // four beeps fit.
    for (int i = 0; i < 50; ++i)  // 1000 ms
        tick();
    ASSERT_GE(sound.times.size(), 3);
    EXPECT_LE(sound.times.size(), 4);
    for (int i = 1; i < sound.times.size(); ++i)
        EXPECT_GE(sound.times[i] - sound.times[i - 1], C_READ_DATA::kBeepIntervalMs);

    // The using-declaration makes the protected eventFilter callable, so the test can hand it
    // events directly without an event loop.
    struct OpenFilter : BeepInputFilter {
        using BeepInputFilter::BeepInputFilter;
        using BeepInputFilter::eventFilter;
    } filter(&beep);
    QObject target;
    // Devices of our own: the default ones would outlive the test.
    const QInputDevice keyboard(QStringLiteral("test keyboard"), 1, QInputDevice::DeviceType::Keyboard);
    const QPointingDevice mouse(QStringLiteral("test mouse"), 2, QInputDevice::DeviceType::Mouse,
                                QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position, 1, 5);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 0, 0, 0, QString(), false, 1, &keyboard);
    // A key press clears the pending beep, and the filter returns false so the event still goes on
    // to its target.
    EXPECT_FALSE(filter.eventFilter(&target, &key));
    EXPECT_FALSE(beep.pending());
    const auto count = sound.times.size();
    for (int i = 0; i < 50; ++i)
        tick();
    // After the press no further beep sounds in the next 1000 ms.
    EXPECT_EQ(sound.times.size(), count);

    // Mouse: left, right and middle clear; other buttons and releases do not.
    const QPointF at(1, 1);
    struct Press {
        QEvent::Type type;
        Qt::MouseButton button;
        bool clears;
    };
    for (const Press& p : {Press{QEvent::MouseButtonPress, Qt::LeftButton, true},
                           Press{QEvent::MouseButtonPress, Qt::RightButton, true},
                           Press{QEvent::MouseButtonPress, Qt::MiddleButton, true},
                           Press{QEvent::MouseButtonPress, Qt::BackButton, false},
                           Press{QEvent::MouseButtonRelease, Qt::LeftButton, false}}) {
        beep.setPending(true);
        // The pressed button is passed both as the event's button and as the held buttons.
        QMouseEvent ev(p.type, at, at, p.button, p.button, Qt::NoModifier, &mouse);
        filter.eventFilter(&target, &ev);
        EXPECT_EQ(beep.pending(), !p.clears) << int(p.button);
    }
}

TEST_F(ClientReadTest, MutedBeepIsSilent)
{
    // Muting wins over a pending beep: not one beep sounds in 1000 ms.
    beep.setPending(true);
    beep.setMuted(true);
    for (int i = 0; i < 50; ++i)
        tick();
    EXPECT_TRUE(sound.times.isEmpty());
}

TEST(BeepKind, DependsOnSystemVersion)
{
    // Only these cases are shown: major version 5 gives Asterisk for both minors tested, 6.2 gives
    // Hand, and 6.0, 6.1 and 10.0 give Default.
    EXPECT_EQ(beepKindForVersion(5, 1), BeepKind::Asterisk);
    EXPECT_EQ(beepKindForVersion(5, 9), BeepKind::Asterisk);
    EXPECT_EQ(beepKindForVersion(6, 2), BeepKind::Hand);
    EXPECT_EQ(beepKindForVersion(6, 0), BeepKind::Default);
    EXPECT_EQ(beepKindForVersion(6, 1), BeepKind::Default);
    EXPECT_EQ(beepKindForVersion(10, 0), BeepKind::Default);
}

TEST_F(ClientReadTest, AfterAStallTheTickOnlyRepaintsAndReadsOnTheNext)
{
    QSignalSpy stalled(&reader, &C_READ_DATA::stalled);
    socket.pending = scrambled("abc");
    clock.now += C_READ_DATA::kStallMs + 100;  // main thread blocked
    // A tick that comes more than kStallMs after the previous one emits stalled and reads nothing,
    // even with bytes waiting.
    reader.tick();
    EXPECT_EQ(stalled.count(), 1);
    EXPECT_TRUE(ring.isEmpty());
    // The next regular tick reads normally, and no second stall is reported.
    tick();
    EXPECT_EQ(stalled.count(), 1);
    EXPECT_EQ(ringContent(ring), QByteArray("abc"));
}

TEST_F(ClientReadTest, KeepAliveEveryTenSecondsTakesItsTick)
{
    QSignalSpy stalled(&reader, &C_READ_DATA::stalled);
    // 500 ticks reach 10000 ms, and no keep-alive has gone out yet.
    for (int i = 0; i < 10000 / C_READ_DATA::kTickMs; ++i)
        tick();
    EXPECT_EQ(keepAlive.sent, 0);
    socket.pending = scrambled("abc");
    // The keep-alive uses up this tick, so the waiting bytes are left in the socket.
    tick();  // 10020 ms: the keep-alive goes out, nothing is read
    EXPECT_EQ(keepAlive.sent, 1);
    EXPECT_TRUE(ring.isEmpty());
    // The following tick reads the three bytes.
    tick();
    EXPECT_EQ(ring.unread(), 3);
    // The loop runs 501 times, which carries the clock more than ten seconds past the first
    // keep-alive, so exactly one more is sent.
    for (int i = 0; i <= 10000 / C_READ_DATA::kTickMs; ++i)
        tick();
    EXPECT_EQ(keepAlive.sent, 2);
    // Regular 20 ms ticks, keep-alive ticks included, never count as a stall.
    EXPECT_EQ(stalled.count(), 0);
}

}  // namespace
