/*
 * Reads server bytes on a timer and stores them, unscrambled, in the receive ring that the parser
 * drains. Each tick of C_READ_DATA raises housekeeping, beeps while an alert is pending, then
 * either reports a stall, sends a keep-alive or reads the socket, and finally chooses a fast or
 * idle pace. With a proxy, handshake consumes the SOCKS4, SOCKS5 or HTTP reply before any stream
 * byte, and in HTTP mode storeTunnel drops the response heads that arrive within the stream.
 * setProxyHandshake resets this state for each connection, and dataReady tells the parser that new
 * bytes are in the ring.
 */
#include "link/ClientRead.h"

#include "foundation/CodePage.h"
#include "foundation/Scramblers.h"
#include "link/LinkSocket.h"

#include <algorithm>
#include <cstring>

namespace {

// The head that starts each response in a POST tunnel; storeTunnel matches it byte by byte and
// drops it from the stream.
constexpr char kTunnelHead[] = "HTTP/1.1 200 OK";
constexpr int kTunnelHeadSize = int(sizeof(kTunnelHead) - 1);
static_assert(kTunnelHeadSize == 15);
constexpr char kHeaderEnd[] = "\r\n\r\n";

// Only 'H' opens the tunnel head and it appears nowhere else in it, so bytes held
// back for a partial match are plain data as soon as the match fails.
constexpr bool headHasSingleH()
{
    for (int i = 1; i < kTunnelHeadSize; ++i) {
        if (kTunnelHead[i] == kTunnelHead[0])
            return false;
    }
    return true;
}
static_assert(headHasSingleH());

// Printable ASCII form of reply bytes for a status text.
QString printable(const QByteArray& bytes, int max = 64)
{
    QString out;
    // Stops at the first line end so only the status line is shown, with at most max characters
    // and '?' for anything not printable.
    for (int i = 0; i < bytes.size() && i < max; ++i) {
        const auto c = std::uint8_t(bytes[i]);
        if (c == '\r' || c == '\n')
            break;
        out += (c >= 0x20 && c < 0x7F) ? QChar(c) : QChar('?');
    }
    return out;
}

}  // namespace

// ---- ReceiveRing ---------------------------------------------------------------

ReceiveRing::ReceiveRing() : m_data(new std::uint8_t[kSize]())
{
}

// The free space is cut at the end of the buffer so a caller can write one run without wrapping;
// with the write position 10 bytes from the end and 100 free, this gives 10.
int ReceiveRing::contiguousFree() const
{
    const int free = freeSpace();
    return std::min(free, kSize - m_write);
}

void ReceiveRing::reset()
{
    // Zeroes the bytes and moves the read position up to the write position, which empties the
    // ring without moving the write position.
    std::memset(m_data.get(), 0, kSize);
    m_read = m_write;
}

// ---- C_READ_DATA ---------------------------------------------------------------

C_READ_DATA::C_READ_DATA(ReceiveRing& ring, wire::Clock clock, QObject* parent)
    : QObject(parent), m_ring(ring), m_clock(std::move(clock)), m_buffer(new char[ReceiveRing::kSize])
{
    // All three stamps start at construction so the first tick counts no stall, keep-alive or beep
    // as overdue.
    const qint64 now = m_clock();
    m_lastPoll = m_lastKeepAlive = m_lastBeep = now;
    m_timer.setInterval(kTickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &C_READ_DATA::tick);
}

C_READ_DATA::~C_READ_DATA() = default;

void C_READ_DATA::resume()
{
    // A running timer is left alone so its current pace is kept.
    if (m_timer.isActive())
        return;
    m_timer.start(kTickMs);
}

void C_READ_DATA::wake()
{
    // Only a running reader is woken; a suspended one stays quiet.
    if (m_timer.isActive())
        tick();
}

void C_READ_DATA::choosePace()
{
    // Fast pace while a beep waits to sound, part of a tunnel head is held back, a proxy handshake
    // is open, or the socket has bytes; otherwise the idle interval. The timer is restarted only
    // when the interval changes, since start also restarts the countdown.
    const bool fast = (m_beep && m_beep->pending() && !m_beep->muted()) || m_headMatched > 0 ||
                      (m_proxy.inUse && !m_proxy.done) || (m_socket && m_socket->bytesAvailable() > 0);
    const int interval = fast ? kTickMs : kIdleTickMs;
    if (m_timer.isActive() && m_timer.interval() != interval)
        m_timer.start(interval);
}

void C_READ_DATA::suspend()
{
    m_timer.stop();
}

void C_READ_DATA::tick()
{
    pollTick();
    choosePace();
}

void C_READ_DATA::pollTick()
{
    emit housekeeping();

    qint64 now = m_clock();
    // A clock earlier than the last beep also counts as due, so a clock set back cannot silence
    // the beep; otherwise it sounds at most once per kBeepIntervalMs.
    if (m_beep->pending() && !m_beep->muted() && (now < m_lastBeep || now - m_lastBeep >= kBeepIntervalMs)) {
        if (m_sound)
            m_sound->beep(beepKindForVersion(m_osMajor, m_osMinor));
        m_lastBeep = now;
    }

    // A stall is checked before anything else, and that tick only signals it and reads nothing.
    if (due(now, m_lastPoll, kStallMs)) {
        emit stalled();
        m_lastPoll = m_clock();
        return;
    }

    // A keep-alive tick also skips the read; the bytes wait in the socket until the next tick.
    if (due(now, m_lastKeepAlive, m_keepAliveMs)) {
        if (m_keepAlive)
            m_keepAlive->sendKeepAlive();
        m_lastKeepAlive = now;
        // The clock is read again after the work, so the time spent sending does not count towards
        // the next stall.
        m_lastPoll = m_clock();
        return;
    }

    receive();
    m_lastPoll = m_clock();
}

void C_READ_DATA::receiveFinal()
{
    // Reads what the socket still holds after it has closed; the connection check is skipped for
    // this call.
    receive(true);
    m_lastPoll = m_clock();
}

void C_READ_DATA::receive(bool afterClose)
{
    if (!m_socket || (!afterClose && !m_socket->isConnected()))
        return;
    const qint64 pending = m_socket->bytesAvailable();
    if (pending <= 0) {
        const qint64 now = m_clock();
        // With no new bytes, a partial tunnel head held for longer than kTunnelHoldMs, or held
        // before a clock set back, is released as data so the parser is not kept waiting.
        if (m_headMatched > 0 && (now < m_lastData || now - m_lastData > kTunnelHoldMs)) {
            releaseHeldHead();
            emit dataReady();
        }
        return;
    }

    if (m_failed) {
        // A refused proxy: nothing of this connection is stream data.
        while (m_socket->bytesAvailable() > 0 && m_socket->read(m_buffer.get(), ReceiveRing::kSize) > 0) {
        }
        return;
    }

    // Never overwrite unread bytes: read only what the ring can take. Bytes held back
    // for a partial tunnel head may be released as data, so they count as taken.
    const int room = m_ring.freeSpace() - m_headMatched;
    if (room <= 0)
        return;  // the socket keeps the rest until the parser has drained the ring
    // At most the room left; with 100 bytes free and 3 head bytes held, at most 97 bytes are read.
    qint64 got = m_socket->read(m_buffer.get(), std::min<qint64>(pending, room));
    if (got == 0)
        got = m_socket->read(m_buffer.get(), 1);
    if (got <= 0)
        return;

    const auto* bytes = reinterpret_cast<const std::uint8_t*>(m_buffer.get());
    int offset = 0;
    const bool proxied = m_proxy.inUse;
    // handshake gives the offset of the first stream byte, or -1 while the reply is incomplete or
    // has failed; a chunk holding only reply bytes stores nothing.
    if (proxied && !m_proxy.done) {
        offset = handshake(bytes, int(got));
        if (offset < 0 || offset >= got)
            return;
    }
    // A direct link has no tunnel heads, so no header or head match can be in progress.
    if (!proxied) {
        m_inHeader = false;
        m_headerEndMatched = 0;
        m_headMatched = 0;
    }
    // This stamp is what the hold timeout for a partial head is measured from.
    m_lastData = m_clock();
    store(bytes + offset, int(got) - offset);
    emit dataReady();
}

// ---- proxy handshake -------------------------------------------------------------

void C_READ_DATA::setProxyHandshake(const ProxyHandshake& proxy)
{
    // A new attempt starts with SOCKS at the method stage and with no reply, error, failure or
    // tunnel state left from the previous one.
    m_proxy = proxy;
    m_socksStage = SocksStage::Method;
    m_reply.clear();
    m_failed = false;
    m_error.clear();
    resetStreamState();
}

void C_READ_DATA::resetStreamState()
{
    m_inHeader = false;
    m_headerEndMatched = 0;
    m_headMatched = 0;
}

void C_READ_DATA::sendToProxy(const QByteArray& bytes)
{
    // The bytes are written exactly as given, without the scrambling applied to commands.
    if (m_socket && !bytes.isEmpty())
        m_socket->write(bytes.constData(), bytes.size());
}

void C_READ_DATA::failHandshake(const QString& detail)
{
    // From here on receive drops every byte of this connection.
    m_failed = true;
    m_reply.clear();
    m_error = CodePage::text("代理伺服器回應有誤: ", "代理服务器回应有误: ") + detail;
    emit proxyFailed(m_error);
}

void C_READ_DATA::completeHandshake()
{
    m_proxy.done = true;
    m_reply.clear();
    emit proxyConnected();
}

int C_READ_DATA::handshake(const std::uint8_t* data, int length)
{
    // Only what the reply still needs is taken; the rest is stream data.
    int used = 0;
    // With total 8, 3 reply bytes already held and a 10-byte chunk, 5 bytes are taken, used
    // becomes 5 and it returns true; the other 5 bytes are stream data.
    auto need = [&](int total) {
        // Moves bytes into m_reply until it holds total bytes; true when it does.
        const int take = std::min(total - int(m_reply.size()), length - used);
        if (take > 0) {
            m_reply.append(reinterpret_cast<const char*>(data + used), take);
            used += take;
        }
        return m_reply.size() >= total;
    };
    auto reply = [&](int i) { return std::uint8_t(m_reply[i]); };

    switch (m_proxy.kind) {
    case ProxyKind::Socks4:
        // The SOCKS4 reply is 8 bytes; only a first byte 0 and a grant code 0x5A are accepted.
        if (!need(8))
            return -1;
        if (reply(0) != 0x00 || reply(1) != 0x5A) {
            failHandshake(QStringLiteral("SOCKS4 reply %1 %2")
                              .arg(reply(0), 2, 16, QChar('0'))
                              .arg(reply(1), 2, 16, QChar('0')));
            return -1;
        }
        completeHandshake();
        return used;

    case ProxyKind::Socks5:
        while (true) {
            // The method and user/password replies are two bytes each; m_reply is cleared after
            // each so the next stage counts from zero.
            if (m_socksStage == SocksStage::Method || m_socksStage == SocksStage::Auth) {
                if (!need(2))
                    return -1;
                const bool auth = m_socksStage == SocksStage::Auth;
                // The user/password answer has its own version byte 1 (some proxies send 5).
                const bool versionOk = auth ? (reply(0) == 0x01 || reply(0) == 0x05) : reply(0) == 0x05;
                const std::uint8_t version = reply(0);
                const std::uint8_t code = reply(1);
                m_reply.clear();
                if (!versionOk) {
                    failHandshake(QStringLiteral("SOCKS5 version %1").arg(int(version)));
                    return -1;
                }
                // Code 0 means no authentication at the method stage, or acceptance at the
                // user/password stage; both lead to the connect request.
                if (code == 0x00) {
                    if (m_proxy.socksRequest.isEmpty()) {
                        failHandshake(QStringLiteral("SOCKS5 no connect request"));
                        return -1;
                    }
                    sendToProxy(m_proxy.socksRequest);
                    m_socksStage = SocksStage::Connect;
                } else if (!auth && code == 0x02) {
                    if (m_proxy.socks5UserPassword.isEmpty()) {
                        failHandshake(QStringLiteral("SOCKS5 proxy wants a user name"));
                        return -1;
                    }
                    sendToProxy(m_proxy.socks5UserPassword);
                    m_socksStage = SocksStage::Auth;
                } else {
                    failHandshake(auth ? QStringLiteral("SOCKS5 user/password refused")
                                       : QStringLiteral("SOCKS5 no acceptable method (%1)").arg(int(code)));
                    return -1;
                }
                // Leftover bytes of the same chunk go round the loop into the next stage;
                // otherwise wait for more.
                if (used >= length)
                    return -1;
                continue;
            }
            // Connect reply: version, reply code, reserved, address type, address, port.
            if (!need(5))
                return -1;
            if (reply(0) != 0x05 || reply(1) != 0x00) {
                failHandshake(QStringLiteral("SOCKS5 connect refused (version %1, code %2)")
                                  .arg(int(reply(0)))
                                  .arg(int(reply(1))));
                return -1;
            }
            int total = 0;
            // The full length depends on the address type: 4 header bytes, the address and 2 port
            // bytes; a domain of length 11 gives 4 + 1 + 11 + 2 = 18.
            switch (reply(3)) {
            case 0x01: total = 4 + 4 + 2; break;
            case 0x03: total = 4 + 1 + reply(4) + 2; break;
            case 0x04: total = 4 + 16 + 2; break;
            default:
                failHandshake(QStringLiteral("SOCKS5 address type %1").arg(int(reply(3))));
                return -1;
            }
            if (!need(total))
                return -1;
            completeHandshake();
            return used;
        }

    case ProxyKind::Http: {
        // Status line first; the rest of the head is skipped as a tunnel head.
        while (used < length) {
            // One byte at a time, so reading stops right after the status line's CR LF and the
            // rest of the chunk stays unread.
            m_reply.append(char(data[used++]));
            if (m_reply.endsWith("\r\n"))
                break;
            // A reply that reaches kMaxHandshakeReply bytes without a line end fails the
            // handshake.
            if (m_reply.size() >= kMaxHandshakeReply) {
                failHandshake(QStringLiteral("HTTP reply without a status line"));
                return -1;
            }
        }
        if (!m_reply.endsWith("\r\n"))
            return -1;
        // "HTTP/1.x 200" followed by a blank or the line end.
        const QByteArray& line = m_reply;
        // "HTTP/1.1 200 OK\r\n" passes with '1' at index 7, " 200" at 8 to 11 and a blank at 12;
        // "HTTP/1.1 2000" fails at index 12.
        const bool ok = line.size() >= 14 && line.startsWith("HTTP/1.") && line[7] >= '0' && line[7] <= '9' &&
                        line.mid(8, 4) == " 200" && (line[12] == ' ' || line[12] == '\r');
        if (!ok) {
            failHandshake(QStringLiteral("HTTP \"%1\"").arg(printable(line)));
            return -1;
        }
        // The header lines up to the blank line are then skipped by storeTunnel as a head.
        m_inHeader = true;
        m_headerEndMatched = 2;  // the status line's CR LF may be the first half of the head's end
        m_headMatched = 0;
        completeHandshake();
        return used;
    }
    }
    return -1;
}

// ---- stream bytes ---------------------------------------------------------------------

void C_READ_DATA::storeByte(std::uint8_t byte)
{
    // One byte unscrambled into the ring.
    m_ring.put(scramble::unscrambleFromServer(byte));
}

void C_READ_DATA::store(const std::uint8_t* data, int length)
{
    // Through an HTTP proxy every byte passes the head filter; other routes are stored in runs.
    if (m_proxy.inUse && m_proxy.kind == ProxyKind::Http) {
        storeTunnel(data, length);
        return;
    }
    // Plain stream: unscramble contiguous runs straight into the ring.
    while (length > 0) {
        const int run = std::min(length, m_ring.contiguousFree());
        if (run <= 0)
            return;  // cannot happen: reads are limited to the free space
        std::uint8_t* out = m_ring.writePointer();
        // Each run is unscrambled straight into the ring and the write position moves only after
        // it, so a wrap is written as two runs.
        for (int i = 0; i < run; ++i)
            out[i] = scramble::unscrambleFromServer(data[i]);
        m_ring.advanceWrite(run);
        data += run;
        length -= run;
    }
}

void C_READ_DATA::releaseHeldHead()
{
    // The held bytes are always the first m_headMatched bytes of the head, so they are replayed
    // from the constant.
    for (int k = 0; k < m_headMatched; ++k)
        storeByte(std::uint8_t(kTunnelHead[k]));
    m_headMatched = 0;
}

void C_READ_DATA::storeTunnel(const std::uint8_t* data, int length)
{
    for (int i = 0; i < length; ++i) {
        const std::uint8_t byte = data[i];
        if (m_inHeader) {
            // Matches CR LF CR LF; a CR that breaks the match restarts at 1 because it may begin
            // the end itself.
            if (byte == std::uint8_t(kHeaderEnd[m_headerEndMatched]))
                ++m_headerEndMatched;
            else
                m_headerEndMatched = byte == '\r' ? 1 : 0;
            // After the four bytes the head is over; none of its bytes were stored.
            if (m_headerEndMatched == 4) {
                m_inHeader = false;
                m_headerEndMatched = 0;
            }
            continue;
        }
        // Without a POST tunnel only the first head is skipped and every later byte is data.
        if (!m_proxy.postTunnel) {
            storeByte(byte);
            continue;
        }
        if (byte == std::uint8_t(kTunnelHead[m_headMatched])) {
            // A complete match starts a new response head, which is then skipped up to its blank
            // line.
            if (++m_headMatched == kTunnelHeadSize) {
                m_headMatched = 0;
                m_inHeader = true;
                m_headerEndMatched = 0;
            }
            continue;
        }
        // A partial head that does not complete was data.
        releaseHeldHead();
        if (byte == std::uint8_t(kTunnelHead[0]))
            m_headMatched = 1;
        else
            storeByte(byte);
    }
}
