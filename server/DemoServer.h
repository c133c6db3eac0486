#pragma once

// The demo decision server: listens on 127.0.0.1, runs one session per client on the
// one event loop, and moves the synthetic market forward on a timer, handing each
// step to the sessions for their update pushes and alerts.

#include "server/Accounts.h"
#include "server/Market.h"
#include "server/Payloads.h"
#include "server/Screening.h"
#include "server/ServerOptions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QTcpServer;

namespace demo {

class WebSite;
class ClientSession;

class DemoServer : public QObject {
    Q_OBJECT
public:
    explicit DemoServer(const ServerOptions& options, QObject* parent = nullptr);
    ~DemoServer() override;

    // Listens on 127.0.0.1 (the main port, then the extra ones). False and *error when
    // a port cannot be taken.
    bool start(QString* error);
    quint16 port() const;

    const ServerOptions& options() const { return m_options; }
    // The settings lines (section 3) that point at the web site; empty without it.
    QByteArray webSettingsLines() const;
    const WebSite* webSite() const { return m_web; }
    Market& market() { return *m_market; }
    AccountStore& accounts() { return m_accounts; }

    // The directory in parts; built once (the directory does not change).
    const QList<QByteArray>& directoryParts();
    ConditionScreen& screen() { return m_screen; }
    // Quote records formatted once per stock revision, shared by every session.
    payload::QuoteCache& quoteCache() { return m_quoteCache; }
    // Type-13 payload with the trend of the day so far.
    QByteArray trendSoFar() const;

    void log(const QString& line);
    // A session received bytes: background work stands back for a moment.
    void noteClientInput() { m_lastInput.start(); }
    int sessionCount() const { return int(m_sessions.size()); }
    // A message went out to a client; a log line every 10 s sums them up.
    void noteSent(qsizetype bytes)
    {
        ++m_trafficMessages;
        m_trafficBytes += bytes;
    }

    // Runs one market step now (the timer calls it).
    void step();
    // Ends the trading day and opens the next one.
    void rollDay();

private:
    void onNewConnection();
    void openLog();

    ServerOptions m_options;
    std::unique_ptr<Market> m_market;
    AccountStore m_accounts;
    QList<QTcpServer*> m_listeners;
    WebSite* m_web = nullptr;
    QList<QPointer<ClientSession>> m_sessions;
    int m_nextId = 1;

    QTimer m_tick;
    QTimer m_prepareScreen;           // fills the screening cache a little at a time
    QElapsedTimer m_prepareClock;
    QElapsedTimer m_lastInput;        // since the last bytes from any client
    QElapsedTimer m_clock;
    double m_startSecond = 0;
    double m_nextAlertSecond = 0;
    int m_alertNumber = 0;
    bool m_sessionOverLogged = false;
    QElapsedTimer m_closedFor;        // real time since the close
    int m_trendSlot = -1;             // newest slot whose trend point went out
    int m_futuresRecords = 0;
    ConditionScreen m_screen;
    payload::QuoteCache m_quoteCache;

    qint64 m_trafficMessages = 0;
    qint64 m_trafficBytes = 0;
    QElapsedTimer m_trafficClock;

    QList<QByteArray> m_directoryParts;
    QFile m_logFile;
    bool m_logToFile = false;
};

}  // namespace demo
