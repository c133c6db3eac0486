#pragma once

// One client connection: reads its commands, answers them, pushes updates for what
// its windows asked for, and applies the fault modes of the options to its output.

#include "server/ServerWire.h"
#include "server/SessionGuard.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <vector>

class QTcpSocket;

namespace demo {

class DemoServer;
struct Account;

class ClientSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kTags = 5;                       // function window tags 0..4
    static constexpr int kMaxQuoteRows = 64;              // a quote page shows at most 31
    static constexpr int kMaxListRows = 1000;
    static constexpr qint64 kPushBacklog = 4 << 20;       // pushes pause above this much unsent
    static constexpr qint64 kMaxBacklog = 64 << 20;       // a client that reads nothing is dropped here
    static constexpr int kIdleMs = 120000;                // no byte from the client for this long

    ClientSession(DemoServer& server, QTcpSocket* socket, int id);
    ~ClientSession() override;

    int id() const { return m_id; }
    bool loggedIn() const { return m_loggedIn; }
    int messagesSent() const { return m_sent; }

    // One market step: `changed` flags the stocks whose quote moved.
    void onMarketStep(const std::vector<char>& changed);
    void sendMarketAlert(const QByteArray& text);
    // New trend points (a type-13 payload) for every session past the directory.
    void sendTrend(const QByteArray& trendPayload);
    // The futures series for the sessions that asked for them.
    void sendFutures();
    // The market opened the next trading day: every page gets its data again.
    void onDayRolled();

signals:
    void finished(ClientSession* session);

private:
    void onReadyRead();
    void onDisconnected();
    void handle(const ClientPacket& packet);
    void handleText(int code, const QByteArray& text);
    void login(const QByteArray& text);
    void sendDirectory();
    void answerList(int code, const QByteArray& text);
    void quotePage(const QByteArray& text);
    void nameListPrices(const QByteArray& body);
    // The stock and the window tag of a "kind,code;tag;" or "K;tag;" request; false
    // (logged) when either is missing.
    bool stockAndTag(const QByteArray& text, const char* what, int* index, int* tag);
    void dailyBars(const QByteArray& text);
    void olderDailyBars(const QByteArray& text);
    void minuteBars(const QByteArray& text);
    void stockMessage(const QByteArray& text);
    void tickPage(const QByteArray& text);
    void smallTickChart(const QByteArray& text);
    void transactionList(const QByteArray& text);
    void futuresIndex();
    void futuresSynthesis();
    void clearContent(const QByteArray& text);
    void uploadGroup(const QByteArray& text);
    void saveCondition(const QByteArray& text);
    void uploadAlerts(const QByteArray& body);
    Account& account();
    void saveAccount();
    void evaluateAlerts();
    void reportPushes(qsizetype quoteRows);

    // Pages of a window; a request for one page ends the pushes of the chart pages.
    enum class Page { None, Daily, Minute, Message, Tick, Quote };
    void setPage(int tag, Page page);
    void sendDaily(int tag, bool full);
    void sendMinuteHistory(int tag);
    void pushMinute(int tag);
    void sendTicks(int tag, bool full);
    void sendSmallTicks(int tag, bool full);
    void pushTrades(int tag);

    void send(int type, const QByteArray& plain, Packing packing = Packing::Standard);
    void writeOut(const QByteArray& bytes);
    void flushNow();
    void flushOut();
    void drainSlow();
    void closeSoon(const char* why);
    // A peer that broke a limit: logged with the reason and cut off at once, whatever
    // is still unsent (it may read nothing).
    void closeBad(const QString& why);
    // A command, a malformed packet or stray bytes reached the guard: false when the
    // session was closed for it.
    bool guardAllows(const QString& verdict);
    QByteArray garbageBytes();
    void logLine(const QString& text);
    QString printable(const QByteArray& bytes) const;

    DemoServer& m_server;
    QTcpSocket* m_socket;
    const int m_id;
    FrameEncoder m_encoder;
    ClientPacketReader m_reader;
    bool m_tunnel;
    bool m_firstByte = true;
    bool m_headDue = false;       // tunnel: the next write starts with an HTTP head

    bool m_loggedIn = false;
    bool m_directorySent = false;
    QByteArray m_user;
    QList<int> m_quoteRows[kTags];
    QList<int> m_listRows[kTags];

    // Subscriptions per window tag (-1: none).
    struct MinuteSub {
        int stock = -1;
        int period = 0;
        int clientBar = -1;   // series index of the bar the client holds before its prediction bar
        int todayFirst = 0;   // series index of today's first bar
    };
    struct SlotSub {
        int stock = -1;
        int sentSlot = -1;    // newest tick slot sent
    };
    struct TradeSub {
        int stock = -1;
        int sent = 0;         // trades of the day sent (they are sent in order)
    };
    static constexpr int kMaxTradesPerMessage = 500;
    // Records per page-data message: quote updates (each under 1 KB) and list prices.
    static constexpr int kQuoteUpdatesPerMessage = 64;
    static constexpr int kListPricesPerMessage = 300;
    static constexpr int kMaxSlotUpdates = 20;  // more new slots than this: the full list again
    int m_dailyStock[kTags] = {-1, -1, -1, -1, -1};
    MinuteSub m_minute[kTags];
    SlotSub m_tick[kTags];
    SlotSub m_small[kTags][2];   // [tag][side]: side 1 the stock, side 0 the stock below it
    TradeSub m_trades[kTags];
    bool m_futures = false;      // asked for the futures contracts
    bool m_synthesis = false;    // asked for the futures synthesis
    QHash<QByteArray, int> m_firedAlerts;

    // Output and faults.
    int m_sent = 0;
    // Quote rows pushed since the last report (a log line every 10 s while pushing).
    qint64 m_quoteRowsPushed = 0;
    qint64 m_tradesPushed = 0;
    QElapsedTimer m_pushReportClock;
    bool m_stalled = false;
    bool m_closing = false;
    QByteArray m_out;             // written to the socket in one piece when control returns to the loop
    bool m_flushQueued = false;
    QByteArray m_pending;         // slow mode: bytes not written yet
    QTimer m_slowTimer;
    QElapsedTimer m_slowClock;
    double m_slowBudget = 0;
    QTimer m_idle;
    QTimer m_stall;               // runs while a packet is unfinished
    SessionGuard m_guard;
    QElapsedTimer m_age;
    qint64 m_bytesIn = 0;
    qint64 m_commands = 0;
    bool m_finished = false;
    std::uint64_t m_garbageState;
};

}  // namespace demo
