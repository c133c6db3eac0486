/*
 * Gives the connection tests their loopback peers and a ready-wired client. ScriptedPeer accepts
 * connections and keeps each one's bytes, which fromClient unscrambles for checks. Process and
 * DemoServer run external programs, and waitListening confirms they are ready by connecting to
 * their port. Client builds a LinkSession with short timings and records its signals into lists
 * with timestamps. Every class calls ensureApplication first, because sockets, timers and QTest
 * waits need a QCoreApplication.
 */
#pragma once

// Peers of the connection tests, all on 127.0.0.1: a scripted server that records
// the client's packets, the demo server executable, and the real proxies (dante,
// microsocks, tinyproxy) started in the foreground with configs the test writes.

#include "demo_server_process.h"

#include "link/LinkProtocol.h"
#include "link/LinkSession.h"

#include "foundation/Register.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace peers {

// Creates a QCoreApplication once, only if none exists. argc and argv are static because Qt
// requires them to stay valid for as long as the application object lives, and the static app
// lasts until program exit.
inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "link_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// The send scrambler's inverse, with its constants written out: XOR 0xC5, then subtract 0x3B.
inline QByteArray fromClient(QByteArray bytes)
{
    // Works per byte with 8-bit wrap-around: for example 0x00 becomes 0xC5, then 0xC5 - 0x3B =
    // 0x8A. No byte depends on its neighbours, so chunks can be unscrambled separately and then
    // joined.
    for (char& c : bytes)
        c = char(std::uint8_t((std::uint8_t(c) ^ 0xC5) - 0x3B));
    return bytes;
}

// Keep-alive then login of user "alice" with password "pw12", as sent.
inline QByteArray keepAliveAndLogin()
{
    // The literal is split after each hex escape so the following digit or letter is not read as
    // part of the escape. The explicit length of 25 keeps the whole literal.
    return QByteArray("\x07\x1d\x06" "2.209;" "\x07\x18\x0d" "QVhalice,pw12", 25);
}

// Processes Qt events while polling done. Returns false if done is still false after ms
// milliseconds.
inline bool waitFor(const std::function<bool()>& done, int ms = 15000)
{
    return QTest::qWaitFor(done, ms);
}

// A port nobody listens on right now.
inline quint16 freePort()
{
    // Port 0 lets the system pick a port. The probe closes when it goes out of scope, so the port
    // is free on return, but another process may still take it before use. Returns 0 if listening
    // fails.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// A loopback server that records what each connection sends (unscrambled), and
// can answer with server frames or close.
class ScriptedPeer : public QObject {
public:
    // One accepted connection. Its position in conns is the index that every method and callback
    // uses.
    struct Conn {
        QTcpSocket* socket = nullptr;
        QByteArray raw;        // bytes as received
        QElapsedTimer since;   // started at accept
        bool closed = false;
    };

    ScriptedPeer()
    {
        ensureApplication();
        server.listen(QHostAddress::LocalHost, 0);
        // The indexes captured by the lambdas stay valid because this class only ever appends to
        // conns.
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, since one newConnection signal can cover several.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                const int index = int(conns.size());
                conns.append(Conn{s, {}, {}, false});
                conns.last().since.start();
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, index] { onData(index); });
                QObject::connect(s, &QTcpSocket::disconnected, this, [this, index] { conns[index].closed = true; });
                // onAccept runs after the connection's slots are wired, so a callback that sends
                // or reads sees a complete entry.
                if (onAccept)
                    onAccept(index);
            }
        });
    }
    ~ScriptedPeer() override
    {
        // Cuts every socket signal to this object first, so no readyRead or disconnected lambda
        // touches conns while members are torn down.
        for (Conn& c : conns)
            QObject::disconnect(c.socket, nullptr, this, nullptr);
    }
    quint16 port() const { return server.serverPort(); }
    int count() const { return int(conns.size()); }
    QByteArray plain(int index) const { return fromClient(conns[index].raw); }
    // Counts the nine bytes that begin keepAliveAndLogin within the whole unscrambled stream.
    int keepAlives(int index) const { return int(plain(index).count(QByteArray("\x07\x1d\x06" "2.209;", 9))); }
    void send(int index, int type, const QByteArray& payload)
    {
        // Server frames are scrambled by wire::scrambledServerMessage. sendRaw writes bytes
        // untouched, for malformed-input cases.
        conns[index].socket->write(wire::scrambledServerMessage(type, payload));
    }
    void sendRaw(int index, const QByteArray& bytes) { conns[index].socket->write(bytes); }

    std::function<void(int)> onAccept;
    std::function<void(int, const QByteArray&)> onPacketBytes;  // each chunk, unscrambled
    QTcpServer server;
    QList<Conn> conns;

private:
    void onData(int index)
    {
        const QByteArray chunk = conns[index].socket->readAll();
        // raw keeps the scrambled bytes, and plain() unscrambles all of them on demand. The
        // callback gets only this chunk.
        conns[index].raw += chunk;
        if (onPacketBytes)
            onPacketBytes(index, fromClient(chunk));
    }
};

// A foreground process of the test, stopped at the end.
class Process {
public:
    ~Process() { stop(); }
    bool start(const QString& program, const QStringList& args)
    {
        ensureApplication();
        m_process = std::make_unique<QProcess>();
        // Merges stderr into stdout so that output() holds both.
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(program, args);
        // Returns false if the program has not started within ten seconds.
        return m_process->waitForStarted(10000);
    }
    void stop()
    {
        if (!m_process)
            return;
        // Asks the process to terminate, then kills it after five seconds. Any remaining output is
        // collected before the QProcess is released. A second call does nothing.
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_output += m_process->readAll();
        m_process.reset();
    }
    QByteArray output()
    {
        // Appends whatever is readable now, so repeated calls return a growing log.
        if (m_process)
            m_output += m_process->readAll();
        return m_output;
    }
    bool running() const { return m_process && m_process->state() == QProcess::Running; }

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
};

// Waits until something accepts connections on the port.
inline bool waitListening(quint16 port, Process* process, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        // A dead process cannot start listening, so this fails at once instead of waiting out the
        // timeout. process may be null for peers that have no process.
        if (process && !process->running())
            return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        // Each probe waits up to two seconds for the connect to succeed or fail. A refused connect
        // ends in UnconnectedState, and the loop retries after 50 ms.
        if (QTest::qWaitFor([&] { return probe.state() == QAbstractSocket::ConnectedState ||
                                         probe.state() == QAbstractSocket::UnconnectedState; },
                            2000) &&
            probe.state() == QAbstractSocket::ConnectedState) {
            // abort drops the probe at once instead of starting a graceful close.
            probe.abort();
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}

inline QString demoServerPath()
{
    // The environment variable wins over the build-time path, which wins over a path relative to
    // the test binary.
    const QByteArray env = qgetenv("VQ_DEMO_SERVER");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
#ifdef VQ_DEMO_SERVER_EXE
    return QStringLiteral(VQ_DEMO_SERVER_EXE);
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vqdemo-server");
#endif
}

// The demo server on a free port.
class DemoServer : public DemoServerProcess {
public:
    bool start(const QStringList& args)
    {
        ensureApplication();
        // The fixed base arguments come before the caller's, so every run sees the same date and
        // history span.
        const QStringList base = {QStringLiteral("--date"), QStringLiteral("2024-06-12"), QStringLiteral("--history-days"),
                                  QStringLiteral("30"), QStringLiteral("--alert-every"), QStringLiteral("0")};
        return DemoServerProcess::start(demoServerPath(), base + args);
    }
};

// A LinkSession with short intervals, settings in a temporary folder, user "alice".
struct Client {
    explicit Client(MarketStore& store, const QString& address = {})
        : session((ensureApplication(), store))
    {
        // dir is declared before session. So the temporary folder already exists here, and it is
        // destroyed only after session.
        C_REGISTER::setStoreDir(dir.path());
        session.setChinaMode(true);
        session.setRegistryKey(QString::fromLatin1(kAppKey));
        session.loadSettings();
        LinkTimings t;
        // Short intervals keep reconnect and redirect cycles within the tests' wait timeouts.
        t.connection.reconnectMs = 300;
        t.connection.redirectMs = 100;
        t.connection.resolvePauseMs = 50;
        t.connection.stallCheckMs = 50;
        session.setTimings(t);
        session.setCredentials("alice", "pw12");
        if (!address.isEmpty())
            session.setCommandLineAddress(address);
        QObject::connect(&session, &LinkSession::statusCell, [this](const QString& s) { cells.append(s); });
        QObject::connect(&session, &LinkSession::statusText, [this](const QString& s) { texts.append(s); });
        QObject::connect(&session.connection(), &ServerConnection::attemptStarted,
                         [this](const QString& host, quint16 port, bool) {
                             // attempts and attemptTimes grow together, so entry i of both
                             // describes the same attempt. Times are milliseconds on clock.
                             attempts.append(host + QLatin1Char(':') + QString::number(port));
                             attemptTimes.append(clock.elapsed());
                         });
        QObject::connect(&session.connection(), &ServerConnection::disconnected,
                         [this] { disconnectTimes.append(clock.elapsed()); });
        QObject::connect(&session, &LinkSession::loginDialogRequested, [this] { ++loginDialogs; });
        QObject::connect(session.events(), &LinkEvents::loginSucceeded, [this] { ++logins; });
        // clock starts last, so recorded times count from the end of setup.
        clock.start();
    }
    // Closes the connection while the lists and the temporary folder still exist, since members
    // are destroyed only after this body runs.
    ~Client() { session.closeConnection(); }

    QTemporaryDir dir;
    LinkSession session;
    QElapsedTimer clock;
    QStringList cells;
    QStringList texts;
    QStringList attempts;
    QList<qint64> attemptTimes;
    QList<qint64> disconnectTimes;
    int loginDialogs = 0;
    int logins = 0;
};

}  // namespace peers
