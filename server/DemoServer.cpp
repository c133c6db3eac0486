/*
 * Builds the synthetic market from the options, advances it to the chosen start second, and then
 * drives it from a repeating timer. Each step turns real elapsed time times the speed into a
 * trading second and advances the market. It then hands every live session the changed-stock
 * flags, an occasional alert, new trend points and futures updates. Loopback listeners create one
 * session per accepted connection and drop it when it signals finished. A second timer builds the
 * screening cache in short slices while no client is sending. After the close, a configured
 * real-time wait rolls the market to the next day and resets the per-day counters.
 */
#include "server/DemoServer.h"
#include "server/WebSite.h"

#include "server/ClientSession.h"
#include "server/DemoRandom.h"
#include "server/Intraday.h"
#include "server/PagePayloads.h"
#include "server/Payloads.h"

#include <QDateTime>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

namespace demo {
namespace {

// Copies the market fields of the options into a Market::Config. m_market is declared before
// m_screen in the class, so it is built first and m_screen can take *m_market in the initializer
// list.
std::unique_ptr<Market> makeMarket(const ServerOptions& options)
{
    Market::Config c;
    c.mode = options.mode;
    c.seed = options.seed;
    c.sessionDate = options.date;
    c.historyDays = options.historyDays;
    c.tradesPerSecond = options.tradesPerSecond;
    c.busyFutureShare = options.busyFutureShare;
    c.directorySize = options.directorySize;
    return std::make_unique<Market>(c);
}

}  // namespace

DemoServer::DemoServer(const ServerOptions& options, QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_market(makeMarket(options))
    , m_accounts(options.dataDir)
    , m_screen(*m_market)
{
    // The log is opened first so that any line logged during construction already goes to the
    // chosen file.
    openLog();
    // After-hours starts at the session length, i.e. the close. A non-negative time of day is
    // converted to a trading second. Otherwise m_startSecond keeps its default of 0.
    if (options.afterHours)
        m_startSecond = m_market->sessionLength();
    else if (options.startTimeOfDay >= 0)
        m_startSecond = m_market->tradingSecondOfTimeOfDay(options.startTimeOfDay);
    m_market->advanceTo(m_startSecond);
    // The first alert is due one interval after the start second, not at the start itself.
    m_nextAlertSecond = m_startSecond + options.alertEverySeconds;
    // The trend and futures baselines are taken here so the first step only pushes what happens
    // after the start; sessions get the earlier points through trendSoFar.
    m_trendSlot = completedSlot(*m_market);
    m_futuresRecords = payload::futuresRecordCount(*m_market);

    m_tick.setInterval(options.tickMs);
    connect(&m_tick, &QTimer::timeout, this, &DemoServer::step);
    // The screening values of every stock's history are built in small pieces while the
    // server is idle, so the first condition is answered without a long pause. While
    // clients are sending, the pieces wait: a request is answered first (a condition
    // that comes early builds what it needs itself).
    m_prepareScreen.setInterval(0);
    // Fires with interval 0, i.e. whenever the event loop is otherwise idle. It is stopped once
    // the screen reports the build complete.
    connect(&m_prepareScreen, &QTimer::timeout, this, [this] {
        constexpr int kQuietMs = 50;
        // If a client sent bytes less than 50 ms ago, the timer is slowed to 50 ms and this round
        // does nothing. For example, input 20 ms ago means the next check comes 50 ms later.
        if (m_lastInput.isValid() && m_lastInput.elapsed() < kQuietMs) {
            m_prepareScreen.setInterval(kQuietMs);
            return;
        }
        m_prepareScreen.setInterval(0);
        // Measures the whole build across all slices; it starts on the first slice that does work
        // and is reset when the build ends.
        if (!m_prepareClock.isValid())
            m_prepareClock.start();
        // A few milliseconds of work at a time, however fast the build, so that a
        // request never waits long behind it.
        constexpr int kSliceMs = 5;
        QElapsedTimer slice;
        slice.start();
        bool done = false;
        // prepare(4) is called repeatedly until it returns true or the 5 ms slice is used up.
        while (!done && slice.elapsed() < kSliceMs)
            done = m_screen.prepare(4);
        if (done) {
            m_prepareScreen.stop();
            log(QStringLiteral("screening values ready after %1 ms").arg(m_prepareClock.elapsed()));
            // Invalidated so that a rebuild after rollDay restarts the timer and measures afresh.
            m_prepareClock.invalidate();
        }
    });
}

DemoServer::~DemoServer()
{
    // QPointer yields null for sessions already destroyed, and deleting a null pointer does
    // nothing.
    for (const QPointer<ClientSession>& s : m_sessions)
        delete s.data();
}

void DemoServer::openLog()
{
    // Without a log file, or when it cannot be opened, m_logToFile stays false and log writes to
    // stderr.
    if (m_options.logFile.isEmpty())
        return;
    m_logFile.setFileName(m_options.logFile);
    m_logToFile = m_logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    if (!m_logToFile)
        std::fprintf(stderr, "cannot open log file %s: %s\n", qPrintable(m_options.logFile), qPrintable(m_logFile.errorString()));
}

void DemoServer::log(const QString& line)
{
    // Every line is prefixed with the local time in ISO form with milliseconds.
    const QByteArray text = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8();
    if (m_logToFile) {
        m_logFile.write(text);
        // Flushed per line so the file holds every line written so far.
        m_logFile.flush();
    } else {
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
        std::fflush(stderr);
    }
}

bool DemoServer::start(QString* error)
{
    // The main port goes first, which makes port() report it. Any failing port ends start with
    // false and the error text.
    QList<quint16> ports = {m_options.port};
    ports += m_options.extraPorts;
    for (quint16 p : ports) {
        auto* server = new QTcpServer(this);
        if (!server->listen(QHostAddress::LocalHost, p)) {
            *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(p).arg(server->errorString());
            delete server;
            return false;
        }
        connect(server, &QTcpServer::newConnection, this, [this, server] {
            // Drains every pending connection, since one signal can cover several.
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                // A maxSessions of zero or less means no limit. A refused socket is aborted and
                // deleted later.
                if (m_options.maxSessions > 0 && sessionCount() >= m_options.maxSessions) {
                    log(QStringLiteral("refused connection from %1:%2: %3 sessions open, the limit")
                            .arg(socket->peerAddress().toString())
                            .arg(socket->peerPort())
                            .arg(sessionCount()));
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                auto* session = new ClientSession(*this, socket, m_nextId++);
                m_sessions.append(session);
                connect(session, &ClientSession::finished, this, [this](ClientSession* s) {
                    m_sessions.removeAll(s);
                    // Deferred deletion, because the session is still emitting its own finished
                    // signal.
                    s->deleteLater();
                });
            }
        });
        m_listeners.append(server);
    }
    // A negative web port leaves the web site off. If it fails to start, it is deleted and start
    // returns false.
    if (m_options.webPort >= 0) {
        m_web = new WebSite(*m_market, this);
        if (!m_web->start(quint16(m_options.webPort), error)) {
            delete m_web;
            m_web = nullptr;
            return false;
        }
        log(QStringLiteral("web pages at %1/").arg(QString::fromLatin1(m_web->base())));
    }
    // m_clock starts here, so step measures trading time from start(), not from construction.
    m_clock.start();
    m_tick.start();
    m_prepareScreen.start();
    const QString mode = m_market->chinaMode() ? QStringLiteral("china") : QStringLiteral("taiwan");
    log(QStringLiteral("market %1, seed %2, session %3, %4 stocks, %5 days of history, trading second %6, speed %7")
            .arg(mode)
            .arg(m_options.seed)
            .arg(m_market->sessionDate().toString(Qt::ISODate))
            .arg(m_market->count())
            .arg(m_options.historyDays)
            .arg(m_startSecond)
            .arg(m_options.speed));
    return true;
}

quint16 DemoServer::port() const
{
    // 0 before start has opened any listener.
    return m_listeners.isEmpty() ? 0 : m_listeners.first()->serverPort();
}

const QList<QByteArray>& DemoServer::directoryParts()
{
    // Built on the first call and kept from then on.
    if (m_directoryParts.isEmpty())
        m_directoryParts = payload::directoryParts(*m_market);
    return m_directoryParts;
}

QByteArray DemoServer::trendSoFar() const
{
    // All trend points from slot 0 through the last completed minute.
    return payload::trend(trendPoints(*m_market, 0, completedSlot(*m_market)));
}

void DemoServer::rollDay()
{
    // The order matters here. The screen is invalidated and its build restarted for the new day.
    // The start second and clock are reset so the new day begins at trading second 0. m_closedFor
    // is invalidated so the roll condition cannot fire again before the next close.
    m_market->rollToNextDay();
    m_screen.invalidate();
    m_prepareScreen.start();
    m_startSecond = 0;
    m_clock.restart();
    m_closedFor.invalidate();
    m_sessionOverLogged = false;
    m_nextAlertSecond = m_options.alertEverySeconds;
    m_trendSlot = completedSlot(*m_market);
    m_futuresRecords = payload::futuresRecordCount(*m_market);
    log(QStringLiteral("new trading day %1").arg(m_market->sessionDate().toString(Qt::ISODate)));
    // Iterates a snapshot, because a session's callback can lead to m_sessions being changed.
    // Sessions already destroyed are skipped.
    const QList<QPointer<ClientSession>> sessions = m_sessions;
    for (const QPointer<ClientSession>& s : sessions)
        if (s)
            s->onDayRolled();
}

void DemoServer::step()
{
    if (!m_trafficClock.isValid())
        m_trafficClock.start();
    // Every 10 s of real time the counters are logged if anything was sent, then zeroed.
    if (m_trafficClock.elapsed() >= 10000) {
        // The rate the clients are served (bench/hour-of-market reads it).
        if (m_trafficMessages > 0)
            log(QStringLiteral("traffic: %1 messages, %2 bytes in %3 ms to %4 sessions")
                    .arg(m_trafficMessages)
                    .arg(m_trafficBytes)
                    .arg(m_trafficClock.elapsed())
                    .arg(sessionCount()));
        m_trafficMessages = 0;
        m_trafficBytes = 0;
        m_trafficClock.restart();
    }
    // Start plus speed times real seconds. For example, start 0, speed 2 and 30000 ms elapsed give
    // trading second 60.
    const double second = m_startSecond + m_options.speed * double(m_clock.elapsed()) / 1000.0;
    const QList<int> moved = m_market->advanceTo(second);
    // The close is logged once per day, and the real-time wait before the roll starts at that
    // moment.
    if (m_market->sessionOver() && !m_sessionOverLogged) {
        m_sessionOverLogged = true;
        m_closedFor.start();
        log(QStringLiteral("session closed after %1 trades").arg(m_market->tradesDone()));
    }
    // A negative rollAfterSeconds disables rolling, and 0 rolls on the first step after the close.
    // Returning skips this step's pushes for the old day.
    if (m_market->sessionOver() && m_options.rollAfterSeconds >= 0 && m_closedFor.isValid() &&
        m_closedFor.elapsed() >= qint64(m_options.rollAfterSeconds) * 1000) {
        rollDay();
        return;
    }
    // One byte per stock, set to 1 for each index the market reported as moved.
    std::vector<char> changed(std::size_t(m_market->count()), 0);
    for (int i : moved)
        changed[std::size_t(i)] = 1;

    // A market alert now and then, for a stock that has traded.
    QByteArray alert;
    // The due second moves by one interval per alert. If trading time jumped several intervals
    // ahead, alerts therefore go out on consecutive steps until it catches up.
    if (m_options.alertEverySeconds > 0 && m_market->tradingSecond() >= m_nextAlertSecond && !moved.isEmpty()) {
        m_nextAlertSecond += m_options.alertEverySeconds;
        // The pick hashes the seed with a running alert number. For example, with 3 moved stocks
        // the hash modulo 3 selects one, so the same seed and the same moved lists give the same
        // picks.
        const int pick = moved[int(mixSeed(m_options.seed, std::uint64_t(++m_alertNumber), 0xA1E7) % std::uint64_t(moved.size()))];
        alert = payload::signalAlert(*m_market, pick);
    }
    // The trend point of each minute that ended, and the futures series when a
    // five-minute record begins.
    QByteArray trendUpdate;
    const int slot = completedSlot(*m_market);
    if (slot > m_trendSlot) {
        // The points of the minutes that ended since the last step; a session had the
        // day so far when it logged in.
        trendUpdate = payload::trend(trendPoints(*m_market, m_trendSlot + 1, slot));
        m_trendSlot = slot;
    }
    const int records = payload::futuresRecordCount(*m_market);
    // The record count is the current five-minute bar plus one, so a change means a new record has
    // begun.
    const bool futuresMoved = records != m_futuresRecords;
    m_futuresRecords = records;

    const QList<QPointer<ClientSession>> sessions = m_sessions;
    for (const QPointer<ClientSession>& s : sessions) {
        if (!s)
            continue;
        s->onMarketStep(changed);
        // The pointer is checked again before each send, so a session destroyed during an earlier
        // call in this loop is skipped.
        if (!alert.isEmpty() && s)
            s->sendMarketAlert(alert);
        if (!trendUpdate.isEmpty() && s)
            s->sendTrend(trendUpdate);
        if (futuresMoved && s)
            s->sendFutures();
    }
}

}  // namespace demo

namespace demo {

QByteArray DemoServer::webSettingsLines() const
{
    // Empty when no web site was started.
    return m_web ? m_web->settingsLines() : QByteArray();
}

}  // namespace demo
