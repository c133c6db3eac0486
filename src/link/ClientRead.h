#pragma once

// Receive path: the reader C_READ_DATA moves bytes from the server socket into the
// receive ring, unscrambling them, strips proxy replies and HTTP tunnel heads, and
// raises dataReady() for the parser. A tick on the main thread does the work: it runs
// as soon as the socket has bytes (wake()) and on a timer that drives the alert beep,
// the stall check and the keep-alive. The timer runs every 20 ms only while something
// needs the fast pace (a pending beep, a held tunnel head, a proxy handshake, bytes left
// in the socket); otherwise every 250 ms, so a quiet connection hardly wakes the program.

#include "link/AlertBeep.h"
#include "link/LinkProtocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

class LinkSocket;

// Unscrambled stream bytes between the reader and the parser. Empty when both
// indexes are equal; it holds at most size() - 1 unread bytes, and the reader never
// overwrites one that the parser has not taken.
class ReceiveRing {
public:
    static constexpr int kSize = proto::kRingSize;

    ReceiveRing();  // zero-filled

    int writeIndex() const { return m_write; }
    int readIndex() const { return m_read; }
    bool isEmpty() const { return m_read == m_write; }
    int unread() const { return m_write >= m_read ? m_write - m_read : kSize - m_read + m_write; }
    int freeSpace() const { return kSize - 1 - unread(); }
    const std::uint8_t* data() const { return m_data.get(); }

    // Caller checks freeSpace() first.
    void put(std::uint8_t byte)
    {
        m_data[m_write] = byte;
        if (++m_write >= kSize)
            m_write = 0;
    }
    // Unread bytes from the read index up to the end of the storage or the write index.
    int contiguousUnread() const { return m_write >= m_read ? m_write - m_read : kSize - m_read; }
    const std::uint8_t* readPointer() const { return m_data.get() + m_read; }
    void advanceRead(int count)
    {
        m_read += count;
        if (m_read >= kSize)
            m_read -= kSize;
    }
    // Room for count more bytes from the write index without wrapping.
    int contiguousFree() const;
    std::uint8_t* writePointer() { return m_data.get() + m_write; }
    void advanceWrite(int count)
    {
        m_write += count;
        if (m_write >= kSize)
            m_write -= kSize;
    }

    // New connection: zero-filled, the read index moved to the write index.
    void reset();

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    int m_write = 0;
    int m_read = 0;
};

enum class ProxyKind { Socks4, Socks5, Http };

// Proxy handshake state, prepared by the connection layer before it connects and
// continued here as the replies arrive.
struct ProxyHandshake {
    bool inUse = false;
    bool done = false;
    ProxyKind kind = ProxyKind::Socks5;
    // HTTP POST tunnelling: every server reply comes behind an "HTTP/1.1 200 OK" head.
    bool postTunnel = false;
    QByteArray socksRequest;       // SOCKS4 request / SOCKS5 connect request
    QByteArray socks5UserPassword; // SOCKS5 user/password request
};

// The keep-alive sender of the command layer: sends the keep-alive and keeps its counter.
class KeepAliveSender {
public:
    virtual ~KeepAliveSender() = default;
    virtual void sendKeepAlive() = 0;
};

class C_READ_DATA : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 20;
    static constexpr int kIdleTickMs = 250;
    static constexpr int kBeepIntervalMs = 300;
    static constexpr int kStallMs = 400;
    static constexpr int kKeepAliveMs = 10000;
    // Longest proxy reply accepted (an HTTP status line, a SOCKS5 reply with a name).
    static constexpr int kMaxHandshakeReply = 1024;
    // Bytes held back as the possible start of a tunnel head are released as data
    // when nothing more has arrived for this long.
    static constexpr int kTunnelHoldMs = 200;

    explicit C_READ_DATA(ReceiveRing& ring, wire::Clock clock = wire::systemClock(), QObject* parent = nullptr);
    ~C_READ_DATA() override;

    void setSocket(LinkSocket* socket) { m_socket = socket; }
    LinkSocket* socket() const { return m_socket; }
    void setKeepAliveSender(KeepAliveSender* sender) { m_keepAlive = sender; }
    void setAlertSound(AlertSound* sound) { m_sound = sound; }
    void setAlertBeep(AlertBeep* beep) { m_beep = beep; }
    // Operating-system version for the beep kind; read once at start-up.
    void setOsVersion(int major, int minor) { m_osMajor = major; m_osMinor = minor; }

    // The pacing: resume / suspend the tick timer.
    void resume();
    void suspend();
    bool isRunning() const { return m_timer.isActive(); }
    // The timer's current interval: kTickMs or kIdleTickMs.
    int tickInterval() const { return m_timer.interval(); }

    // One poll tick (the timer calls it; so can tests).
    void tick();
    // The socket has bytes: a tick now, unless the reader is suspended (the parser
    // resumes it when it has drained the ring).
    void wake();
    // The socket has just closed: the bytes it received before the close (a last
    // message, a proxy's refusal) are taken as a tick would take them, instead of
    // being dropped with the connection. The connection layer calls it.
    void receiveFinal();

    // Interval of the keep-alive (default kKeepAliveMs; tests shorten it).
    void setKeepAliveInterval(int ms) { m_keepAliveMs = ms > 0 ? ms : kKeepAliveMs; }
    int keepAliveInterval() const { return m_keepAliveMs; }

    // Before each connection attempt. Clears the handshake progress, the tunnel-head
    // state and any earlier failure.
    void setProxyHandshake(const ProxyHandshake& proxy);
    const ProxyHandshake& proxyHandshake() const { return m_proxy; }
    bool handshakeFailed() const { return m_failed; }
    const QString& handshakeError() const { return m_error; }
    bool inHttpHeader() const { return m_inHeader; }

    // New connection established: the tunnel-head state starts over. The ring itself
    // is reset by its owner.
    void resetStreamState();

    // Stamps (ms of the clock).
    void touchPoll() { m_lastPoll = m_clock(); }        // the parser, while a long message arrives
    void touchKeepAlive() { m_lastKeepAlive = m_clock(); }
    qint64 lastPoll() const { return m_lastPoll; }
    qint64 lastKeepAlive() const { return m_lastKeepAlive; }
    qint64 lastBeep() const { return m_lastBeep; }

signals:
    // Start of each tick: the main frame's housekeeping (start-message animation, pop-up page timer).
    void housekeeping();
    // The main thread was blocked longer than kStallMs: repaint the progress cell.
    void stalled();
    // Bytes were stored (or skipped as tunnel heads): run the parser (queued).
    void dataReady();
    // The proxy handshake finished: the connection layer's on-connect handler runs now.
    // Connect it directly: stream bytes behind the reply enter the ring after it returns.
    void proxyConnected();
    // The proxy answered something else; reason is a status text for the user.
    void proxyFailed(const QString& reason);

private:
    void pollTick();
    // The timer's pace after a tick.
    void choosePace();
    bool due(qint64 now, qint64 last, int interval) const { return now < last || now - last > interval; }
    void receive(bool afterClose = false);
    // Handles handshake reply bytes; returns the offset where stream bytes start,
    // or -1 when the reply is incomplete or was refused.
    int handshake(const std::uint8_t* data, int length);
    void completeHandshake();
    void failHandshake(const QString& detail);
    void sendToProxy(const QByteArray& bytes);
    void store(const std::uint8_t* data, int length);
    void storeTunnel(const std::uint8_t* data, int length);
    void storeByte(std::uint8_t byte);
    void releaseHeldHead();

    enum class SocksStage { Method, Auth, Connect };

    ReceiveRing& m_ring;
    wire::Clock m_clock;
    QTimer m_timer;
    LinkSocket* m_socket = nullptr;
    KeepAliveSender* m_keepAlive = nullptr;
    AlertSound* m_sound = nullptr;
    AlertBeep* m_beep = &AlertBeep::instance();
    int m_osMajor = 0;
    int m_osMinor = 0;
    int m_keepAliveMs = kKeepAliveMs;

    qint64 m_lastPoll = 0;
    qint64 m_lastKeepAlive = 0;
    qint64 m_lastBeep = 0;

    ProxyHandshake m_proxy;
    SocksStage m_socksStage = SocksStage::Method;
    QByteArray m_reply;  // handshake reply bytes so far
    bool m_failed = false;
    QString m_error;

    // HTTP heads in the stream.
    bool m_inHeader = false;
    int m_headerEndMatched = 0;  // bytes of "\r\n\r\n" matched
    int m_headMatched = 0;       // bytes of "HTTP/1.1 200 OK" matched and held back
    qint64 m_lastData = 0;       // time of the last read with stream bytes

    std::unique_ptr<char[]> m_buffer;  // one read
};
