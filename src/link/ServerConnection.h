#pragma once

// The connection manager: picks the server and port from the attempt counter (or the
// "IP:" start-up address, or a redirect target), resolves the name without blocking,
// falls back to the last good address of the settings store, connects directly or
// through a SOCKS4, SOCKS5 or HTTP proxy (CONNECT, or POST tunnelling on alternate
// pairs of attempts), sends the login once connected and reconnects after errors,
// disconnections, stalls and redirects.

#include "link/ProxyRequests.h"
#include "link/TcpClient.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <QTimer>

class ClientCommands;
class C_READ_DATA;
class QTcpSocket;
class ReceiveRing;
class ServerParser;

// Intervals of the connection (milliseconds). Tests shorten them.
struct ConnectionTimings {
    int reconnectMs = 3000;      // connect timer
    int redirectMs = 100;        // connect timer right after a redirect
    int resolvePauseMs = 1000;   // each pause of the fallback after a failed lookup
    int stallCheckMs = 1000;     // how often a payload that stopped arriving is looked for
};

class ServerConnection : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kPort80 = 80;
    static constexpr quint16 kPort18543 = 18543;
    // Host names of the four server groups: a stem per group under one domain; number n
    // of a group is the stem followed by n ("qva2.velonquist.invalid"), n = 0 the stem
    // alone. Settings values of the application key override them; an empty
    // "ServerDomain" makes the stems whole names.
    static constexpr const char* kDefaultDomain = "velonquist.invalid";
    static constexpr const char* kDefaultStems[4] = {"qva", "qvb", "qvc", "qvd"};  // China 1, 2, Taiwan 1, 2
    static constexpr const char* kStemValues[4] = {"ServerGroupChina1", "ServerGroupChina2", "ServerGroupTaiwan1",
                                                   "ServerGroupTaiwan2"};
    static constexpr const char* kDomainValue = "ServerDomain";

    enum class Route { Rotation, CommandLine, Redirect };
    struct Target {
        QString host;
        quint16 port = 0;
        Route route = Route::Rotation;
    };

    ServerConnection(QTcpSocket& socket, ReceiveRing& ring, C_READ_DATA& reader, ServerParser& parser,
                     ClientCommands& commands, QObject* parent = nullptr);
    ~ServerConnection() override;

    // ---- configuration ----
    void setChinaMode(bool on) { m_china = on; }
    bool chinaMode() const { return m_china; }
    // Settings key of "ServerCount", "SIP", "SPORT" and the host names (default kAppKey).
    void setRegistryKey(const QString& key) { m_registryKey = key; }
    // Reads "ServerCount" (modulo 4) and the host names.
    void loadSettings();
    void setProxy(const ProxySettings& proxy) { m_proxy = proxy; }
    const ProxySettings& proxy() const { return m_proxy; }
    // The "IP:" start-up address: "host" or "host:port". False (and ignored) when it
    // is not one.
    bool setCommandLineAddress(const QString& address);
    void setTimings(const ConnectionTimings& timings);
    const ConnectionTimings& timings() const { return m_timings; }
    // The two server ports, 80 and 18543 (tests point them at free ports).
    void setServerPorts(quint16 port80, quint16 port18543);
    void setOffline(bool on);
    bool isOffline() const { return m_offline; }

    // ---- rotation ----
    // Host and port of attempt counter a, by mode and the host names.
    Target rotationTarget(quint16 attempt) const;
    static int serverNumber(quint16 attempt) { return (attempt % 10) / 2; }
    quint16 attemptCounter() const { return m_attempt; }
    void setAttemptCounter(quint16 value) { m_attempt = value; }
    quint16 proxyModeCounter() const { return m_proxyMode; }
    bool postMode() const { return m_proxy.inUse && m_proxy.kind == ProxyKind::Http && (m_proxyMode & 1); }

    // ---- the stored last good address ("SIP", "SPORT") ----
    // Four address bytes in dotted order and the port low byte first, each through the
    // file byte scrambler.
    static QByteArray encodeStoredAddress(quint32 ipv4);
    static QByteArray encodeStoredPort(quint16 port);
    // False when "SIP" is not exactly four bytes or holds 0.0.0.0 / 255.255.255.255.
    // A "SPORT" that is not two bytes or holds 0 gives port 80.
    static bool decodeStoredAddress(const QByteArray& sip, const QByteArray& sport, quint32* ipv4, quint16* port);

    // ---- actions ----
    // The user confirmed the login dialog online: reconnecting is allowed again and an
    // attempt follows from the event loop.
    void start();
    // One connection attempt (does nothing while the socket is open or offline).
    void attempt();
    // Closes the socket if it is open (the start-up sequence does this first).
    void closeSocket();
    // The relink command: leaves offline mode, no automatic reconnect, socket closed,
    // and the start-up sequence is asked for.
    void relink();

    // ---- state ----
    bool reconnectSuppressed() const { return m_suppressed; }
    bool reconnectAllowed() const { return m_reconnectAllowed; }
    bool isSocketOpen() const;
    const Target& lastTarget() const { return m_target; }
    QTimer& connectTimer() { return m_connectTimer; }
    bool redirectPending() const { return m_redirect; }

signals:
    void statusCell(const QString& text);   // first status cell
    void statusText(const QString& text);   // message cell
    // The start-up sequence (login dialog) is wanted: after a refused login, the relink
    // command, or a connect event without an open socket.
    void startupSequenceRequested();
    // The common stock lists are gone with the connection.
    void commonListsDropped();
    // A connection attempt opens the socket toward the target (through the proxy if one is set).
    void attemptStarted(const QString& host, quint16 port, bool viaProxy);
    // Connected and the login sent.
    void loginSent();
    void disconnected();

private:
    QString twoForm(const char* big5Form, const char* gbForm) const;
    void resolveAndOpen(const Target& target, bool storeAddress);
    void resolveFailed(int serial);
    void open(const Target& target);
    void established(bool direct);
    void failAttempt();
    void onStateChanged(QAbstractSocket::SocketState state);
    void onConnected();
    void onError(QAbstractSocket::SocketError error);
    void finishDisconnect(int serial);
    void onConnectTimer();
    void onProxyConnected();
    void onProxyFailed(const QString& reason);
    void onLoginSucceeded();
    void onLoginFailed();
    void onRedirect(const QString& host, quint16 port);
    void onRedirectDropped();
    void onSendFailed();
    void onStallCheck();
    void leaveForRedirect();
    void startTimerUnlessSuppressed();
    static QString errorName(QAbstractSocket::SocketError error, bool wasConnected);

    QTcpSocket& m_socket;
    ReceiveRing& m_ring;
    C_READ_DATA& m_reader;
    ServerParser& m_parser;
    ClientCommands& m_commands;
    W_TCP_Client m_resolver;

    QString m_registryKey;
    bool m_china = true;
    bool m_offline = false;
    ProxySettings m_proxy;
    ConnectionTimings m_timings;
    quint16 m_port80 = kPort80;
    quint16 m_port18543 = kPort18543;
    QString m_stems[4];
    QString m_domain;

    quint16 m_attempt = 0;
    quint16 m_proxyMode = 0;
    bool m_suppressed = true;
    bool m_reconnectAllowed = false;
    bool m_error = false;
    bool m_redirect = false;
    QString m_redirectTarget;
    QString m_commandLine;

    // Phase of the current attempt: idle, looking up or pausing on the fallback
    // path (steps carry the serial of their attempt), or with an open socket
    // (connectToHost called, disconnection not handled yet).
    enum class Phase { Idle, Resolving, Socket };
    Phase m_phase = Phase::Idle;
    int m_serial = 0;
    bool m_wasConnected = false;
    bool m_connectingShown = false;
    Target m_target;
    QByteArray m_firstRequest;   // to the proxy on connect

    QTimer m_connectTimer;
    QTimer m_stallTimer;
};
