// Misbehaving peers among well-behaved ones: the limits of one session (command rate,
// malformed packets, stray bytes) on their own, then the real server with many
// streaming sessions and a handful that send garbage, truncated packets, oversized
// lengths, half a packet and floods. The streaming sessions keep their rate, the bad
// ones are cut off with a log line, the server's memory stays put, and connections
// beyond the session limit are refused.

#include "foundation/Protocol.h"
#include "foundation/Scramblers.h"
#include "server_harness.h"

#include "server/SessionGuard.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using harness::ServerProcess;
using harness::WireClient;

namespace {

TEST(SessionGuard, LimitsOfOneSession)
{
    demo::GuardLimits limits;
    limits.commandsPerSecond = 100;
    limits.commandBurst = 50;
    limits.badPacketsPerWindow = 5;
    limits.skippedBytesPerWindow = 1000;
    limits.windowMs = 10000;
    {
        // A burst up to the bucket, then the refill rate: 100 a second holds for ever.
        demo::SessionGuard g(limits);
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(g.onCommand(0).isEmpty()) << i;
        std::int64_t t = 10;
        for (int i = 0; i < 2000; ++i, t += 10)
            ASSERT_TRUE(g.onCommand(t).isEmpty()) << i;
        // Twice the rate drains the bucket within a second.
        t += 1000;  // a second's rest fills the bucket again
        int allowed = 0;
        for (int i = 0; i < 400 && g.onCommand(t + i * 5).isEmpty(); ++i)
            ++allowed;
        EXPECT_GT(allowed, 80);
        EXPECT_LT(allowed, 120);
        EXPECT_TRUE(g.verdict().startsWith("request flood"));
        EXPECT_FALSE(g.onCommand(t + 100000).isEmpty());  // a verdict stands
    }
    {
        demo::SessionGuard g(limits);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(g.onBadPacket(i * 1000).isEmpty());
        // A new window forgets the old faults.
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(g.onBadPacket(10000 + i).isEmpty());
        EXPECT_TRUE(g.onBadPacket(10010).startsWith("bad input"));
    }
    {
        demo::SessionGuard g(limits);
        EXPECT_TRUE(g.onSkippedBytes(600, 0).isEmpty());
        EXPECT_TRUE(g.onSkippedBytes(600, 10000).isEmpty());
        EXPECT_TRUE(g.onSkippedBytes(400, 10001).isEmpty());
        EXPECT_FALSE(g.onSkippedBytes(1, 10002).isEmpty());
    }
    {
        limits.commandsPerSecond = 0;  // no limit
        demo::SessionGuard g(limits);
        for (int i = 0; i < 100000; ++i)
            ASSERT_TRUE(g.onCommand(0).isEmpty());
    }
}

QStringList args(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* a : list)
        out << QString::fromUtf8(a);
    return out;
}

qint64 residentKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A streaming session kept light: frames decoded and counted, nothing else kept.
struct Streamer {
    QTcpSocket socket;
    harness::FrameDecoder decoder;
    int pageData = 0;
    int frames = 0;
    bool dropped = false;

    void pump()
    {
        QByteArray chunk = socket.readAll();
        if (chunk.isEmpty())
            return;
        scramble::apply<scramble::unscrambleFromServer>(chunk.data(), std::size_t(chunk.size()));
        decoder.feed(chunk);
        for (const harness::Frame& f : decoder.frames) {
            ++frames;
            pageData += f.type == proto::msg::PageData;
        }
        decoder.frames.clear();
    }
    void send(std::uint8_t code, const QByteArray& text) { socket.write(demo::clientTextPacket(code, text)); }
};

// A misbehaving peer: writes its bytes on a timer until the server cuts it off or its
// writes run out.
struct BadPeer {
    const char* kind;
    QTcpSocket socket;
    quint16 port = 0;  // the local port, for the server's log
    int writes = 0;
    bool loggedIn = false;
};

QByteArray scrambled(QByteArray plain)
{
    scramble::apply<scramble::scrambleToServer>(plain.data(), std::size_t(plain.size()));
    return plain;
}

// One write of a bad peer's misbehaviour (called every 50 ms).
void misbehave(BadPeer& p, const QByteArray& quoteRequest)
{
    const QByteArray keepAlive = demo::clientTextPacket(proto::cmd::KeepAlive, "2.209;");
    QByteArray out;
    const QByteArray kind(p.kind);
    if (!p.loggedIn) {
        out += keepAlive + demo::clientTextPacket(proto::cmd::Login, "QVhbad" + QByteArray::number(p.writes) + ",pw");
        p.loggedIn = true;
        p.socket.write(out);
        return;
    }
    if (kind == "garbage") {
        QByteArray g(16384, Qt::Uninitialized);
        for (char& c : g)
            c = char(QRandomGenerator::global()->bounded(256));
        out = g;
    } else if (kind == "truncated") {
        // Binary packets cut in half: each swallows what follows and fails its check.
        const QByteArray rows = demo::clientBinaryPacket(proto::cmd::VisibleRows, QByteArray(600, '\1'));
        for (int i = 0; i < 4; ++i)
            out += rows.left(rows.size() / 2) + keepAlive;
    } else if (kind == "oversized") {
        for (int i = 0; i < 4; ++i)
            out += scrambled(QByteArray::fromHex("0602ffff")) + QByteArray(64, 'x');
    } else if (kind == "stalled") {
        if (p.writes == 2)
            out = keepAlive.left(3);  // half of a packet, then nothing more
    } else if (kind == "flood") {
        for (int i = 0; i < 200; ++i)
            out += demo::clientTextPacket(proto::cmd::Quotes, quoteRequest);
    }
    if (!out.isEmpty())
        p.socket.write(out);
}

class BadPeers : public ::testing::Test {
protected:
    static constexpr int kRows = 20;
    static constexpr const char* kKinds[] = {"garbage", "truncated", "oversized", "stalled", "flood"};
    // The numbers of the run; bench/bad-peers sets them higher.
    static int setting(const char* name, int fallback)
    {
        bool ok = false;
        const int v = qEnvironmentVariableIntValue(name, &ok);
        return ok && v > 0 ? v : fallback;
    }
    const int kGood = setting("VQ_BADPEERS_GOOD", 30);
    const int kBad = setting("VQ_BADPEERS_BAD", 6);
    const int kRounds = setting("VQ_BADPEERS_ROUNDS", 3);
    const int kMeasureMs = setting("VQ_BADPEERS_SECONDS", 4) * 1000;

    void SetUp() override
    {
        harness::ensureApplication();
        // The server's memory is compared between rounds: freed blocks are reused at
        // once instead of waiting in the sanitizer's quarantine.
        const QByteArray asan = qgetenv("ASAN_OPTIONS");
        qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "quarantine_size_mb=4");
        const bool started = server.start(args({"--quiet", "--trade-rate", "3000", "--tick-ms", "100", "--alert-every", "0", "--web-port",
                                       "-1", "--stall-timeout", "2", "--max-sessions", "1000"}));
        qputenv("ASAN_OPTIONS", asan);
        ASSERT_TRUE(started);
        // One full client learns the stock keys of the quote page.
        WireClient scout;
        ASSERT_TRUE(scout.connectTo(server.port()));
        scout.login("scout");
        scout.sendText(proto::cmd::AllStock, "AllStock");
        ASSERT_TRUE(scout.waitFor([&] { return scout.core.store.directoryLoaded(); }, 60000));
        quoteRequest = "0";
        for (int i = 0; i < kRows; ++i)
            quoteRequest += ';' + QByteArray(scout.core.store.entries()[i * 7].key);
    }

    // Counts of the streaming sessions' page data over `ms`, while `during` runs every
    // 50 ms.
    QList<int> measure(int ms, const std::function<void()>& during = {})
    {
        QList<int> before;
        for (auto& s : good) {
            s->pump();
            before.append(s->pageData);
        }
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (during)
                during();
            QTest::qWait(50);
            for (auto& s : good)
                s->pump();
        }
        QList<int> counts;
        for (std::size_t i = 0; i < good.size(); ++i)
            counts.append(good[i]->pageData - before[qsizetype(i)]);
        return counts;
    }

    // The session number the server gave the connection from this local port.
    int sessionOf(quint16 localPort)
    {
        static const QRegularExpression re(QStringLiteral("#(\\d+) connected from 127\\.0\\.0\\.1:(\\d+)"));
        const QString log = QString::fromUtf8(server.log());
        for (auto m = re.globalMatch(log); m.hasNext();) {
            const auto hit = m.next();
            if (hit.captured(2).toUShort() == localPort)
                return hit.captured(1).toInt();
        }
        return -1;
    }

    ServerProcess server;
    QByteArray quoteRequest;
    std::vector<std::unique_ptr<Streamer>> good;
};

TEST_F(BadPeers, StreamingSessionsKeepTheirRateWhileBadOnesAreClosed)
{
    for (int i = 0; i < kGood; ++i) {
        auto s = std::make_unique<Streamer>();
        s->socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(s->socket.waitForConnected(10000));
        s->send(proto::cmd::KeepAlive, "2.209;");
        s->send(proto::cmd::Login, "QVhgood" + QByteArray::number(i) + ",pw");
        s->send(proto::cmd::AllStock, "AllStock");
        s->send(proto::cmd::Quotes, quoteRequest);
        good.push_back(std::move(s));
    }
    // Every session streams before anything is measured.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (auto& s : good)
            s->pump();
        return std::all_of(good.begin(), good.end(), [](const auto& s) { return s->pageData > 0; });
    }, 60000)) << server.log().constData();
    const qint64 pid = server.process()->processId();
    const QList<int> baseline = measure(kMeasureMs);
    const qint64 rssBefore = residentKb(pid);

    std::map<QByteArray, int> closedWithReason;
    std::vector<qint64> rssAfterRound;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<BadPeer>> bad;
        for (int i = 0; i < kBad; ++i) {
            const char* kind = kKinds[i % std::size(kKinds)];
            auto p = std::make_unique<BadPeer>();
            p->kind = kind;
            p->socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
            ASSERT_TRUE(p->socket.waitForConnected(10000));
            p->port = p->socket.localPort();
            if (QByteArray(kind) == "flood")
                p->socket.setReadBufferSize(4096);  // and it reads next to nothing
            bad.push_back(std::move(p));
        }
        auto allClosed = [&] {
            return std::all_of(bad.begin(), bad.end(), [](const auto& p) { return p->socket.state() == QAbstractSocket::UnconnectedState; });
        };
        // The bad peers act for at most 10 s (100 writes each at most).
        QElapsedTimer roundClock;
        roundClock.start();
        qint64 allClosedMs = -1;
        const QList<int> during = measure(kMeasureMs, [&] {
            if (allClosedMs < 0 && allClosed())
                allClosedMs = roundClock.elapsed();
            for (auto& p : bad)
                if (p->socket.state() == QAbstractSocket::ConnectedState && p->writes < 100) {
                    ++p->writes;
                    misbehave(*p, quoteRequest);
                }
        });
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (auto& p : bad)
                if (p->socket.state() == QAbstractSocket::ConnectedState && p->writes < 100) {
                    ++p->writes;
                    misbehave(*p, quoteRequest);
                }
            return allClosed();
        }, 20000)) << [&] {
            QByteArray open;
            for (auto& p : bad)
                if (p->socket.state() != QAbstractSocket::UnconnectedState)
                    open += QByteArray(p->kind) + ' ';
            return open;
        }().constData();

        if (allClosedMs < 0)
            allClosedMs = roundClock.elapsed();
        // Each bad peer was closed with its reason in the log.
        const QByteArray log = server.log();
        for (auto& p : bad) {
            const int id = sessionOf(p->port);
            ASSERT_GT(id, 0) << p->kind;
            const QRegularExpression line(QStringLiteral("#%1 closing bad session: ([a-z ]+)").arg(id));
            const auto m = line.match(QString::fromUtf8(log));
            ASSERT_TRUE(m.hasMatch()) << p->kind << "\n" << log.right(3000).constData();
            closedWithReason[p->kind + QByteArray(": ") + m.captured(1).trimmed().toUtf8()]++;
        }
        // The streaming sessions kept going at their rate (a generous share of it, the
        // machine being shared) and none was dropped.
        QList<double> ratios;
        for (int i = 0; i < kGood; ++i) {
            EXPECT_EQ(good[std::size_t(i)]->socket.state(), QAbstractSocket::ConnectedState) << i;
            EXPECT_GE(during[i] * 4, baseline[i]) << "session " << i << ": " << during[i] << " updates against " << baseline[i]
                                                  << " before the bad peers came";
            ratios.append(baseline[i] > 0 ? double(during[i]) / baseline[i] : 0.0);
        }
        std::sort(ratios.begin(), ratios.end());
        rssAfterRound.push_back(residentKb(pid));
        std::printf("round %d: %d bad peers closed within %.1f s; streaming sessions' update rate against before: "
                    "lowest %.2f, median %.2f; server resident %lld KB\n",
                    round + 1, kBad, allClosedMs / 1000.0, ratios.first(), ratios[ratios.size() / 2], rssAfterRound.back());
        std::fflush(stdout);
    }
    for (const auto& [what, n] : closedWithReason)
        std::printf("closed %s: %d\n", what.constData(), n);
    int baselineSum = 0;
    for (int n : baseline)
        baselineSum += n;
    std::printf("%d streaming sessions, %.1f updates a second each before the bad peers; server resident %lld KB before\n", kGood,
                baselineSum * 1000.0 / kMeasureMs / kGood, rssBefore);
    EXPECT_TRUE(closedWithReason.count("garbage: bad input"));
    EXPECT_TRUE(closedWithReason.count("truncated: bad input"));
    EXPECT_TRUE(closedWithReason.count("oversized: bad input"));
    EXPECT_TRUE(closedWithReason.count("stalled: stalled"));
    EXPECT_TRUE(closedWithReason.count("flood: request flood"));
    // Bounded: later rounds of bad peers leave the server about as big as the first
    // (the market's own day grows a little meanwhile).
    EXPECT_LT(rssAfterRound.back() - rssAfterRound.front(), 32 * 1024);
    EXPECT_LT(rssAfterRound[0] - rssBefore, 128 * 1024);
}

TEST(BadPeersLimit, ConnectionsBeyondTheSessionLimitAreRefused)
{
    ServerProcess server;
    ASSERT_TRUE(server.start(args({"--max-sessions", "3", "--web-port", "-1"})));
    std::vector<std::unique_ptr<WireClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<WireClient>());
        ASSERT_TRUE(clients.back()->connectTo(server.port()));
        clients.back()->login("user" + QByteArray::number(i));
        ASSERT_TRUE(clients.back()->waitForType(proto::msg::Providers));
    }
    WireClient extra;
    ASSERT_TRUE(extra.connectTo(server.port()));
    const quint16 extraPort = extra.socket.localPort();
    ASSERT_TRUE(extra.waitFor([&] { return extra.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(server.log().contains("refused connection from 127.0.0.1:" + QByteArray::number(extraPort) +
                                      ": 3 sessions open"))
        << server.log().constData();
    // A session that ends frees its place.
    clients.front()->socket.disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.log().contains("disconnected after"); }, 20000));
    WireClient next;
    ASSERT_TRUE(next.connectTo(server.port()));
    next.login("next");
    EXPECT_TRUE(next.waitForType(proto::msg::Providers));
}

}  // namespace
