#include "server/ServerWire.h"

#include "foundation/Crc16.h"
#include "foundation/Scramblers.h"
#include "foundation/ZlibCodec.h"

#include <zlib.h>

#include <cstring>

namespace demo {
namespace {

// zlib stream at the fastest level: the client inflates any level alike, and the
// server compresses every message it sends.
std::optional<QByteArray> deflateFast(QByteArrayView plain)
{
    uLongf size = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()), uLong(plain.size()),
                  Z_BEST_SPEED) != Z_OK)
        return std::nullopt;
    out.truncate(qsizetype(size));
    return out;
}

}  // namespace

bool isUncompressedType(int type)
{
    return type == 5 || type == 6 || type == 12 || type == 255;
}

// ---- server messages -----------------------------------------------------------------

FrameEncoder::FrameEncoder(Compression compression)
    : m_compression(compression)
{
    if (compression != Compression::Zlib)
        m_lzo.create(1);
}

QByteArray FrameEncoder::pack(int type, QByteArrayView plain)
{
    if (plain.isEmpty() || plain.size() > kMaxPlainPayload)
        return {};
    if (isUncompressedType(type))
        return plain.size() <= kMaxFramePayload ? plain.toByteArray() : QByteArray();

    bool useLzo = false;
    switch (m_compression) {
    case Compression::Zlib: useLzo = false; break;
    case Compression::Lzo: useLzo = true; break;
    case Compression::Alternate:
        useLzo = m_lzoTurn;
        m_lzoTurn = !m_lzoTurn;
        break;
    }
    QByteArray packed;
    if (useLzo && m_lzo.isValid()) {
        packed = m_lzo.compress(plain.data(), std::size_t(plain.size()));
        // The client decides by the first byte: 'x' means zlib.
        if (!packed.isEmpty() && packed[0] == 'x')
            packed.clear();
    }
    if (!packed.isEmpty() && packed.size() <= kMaxFramePayload) {
        ++m_lzoFrames;
    } else {
        const std::optional<QByteArray> z = deflateFast(plain);
        if (!z)
            return {};
        packed = *z;
        ++m_zlibFrames;
    }
    if (packed.size() > kMaxFramePayload)
        return {};
    return packed;
}

QByteArray FrameEncoder::frame(int type, QByteArrayView packed)
{
    return wireframe::frame(type, packed);
}

QByteArray FrameEncoder::encode(int type, QByteArrayView plain)
{
    QByteArray out = frame(type, pack(type, plain));
    scrambleInPlace(out);
    return out;
}

void FrameEncoder::scrambleInPlace(QByteArray& bytes)
{
    scramble::apply<scramble::scrambleToClient>(bytes.data(), std::size_t(bytes.size()));
}

// ---- client packets ------------------------------------------------------------------

ClientPacketReader::ClientPacketReader(bool acceptPostHeads)
    : m_acceptPost(acceptPostHeads)
{
}

QList<ClientPacketReader::Event> ClientPacketReader::takeEvents()
{
    QList<Event> out;
    out.swap(m_events);
    return out;
}

void ClientPacketReader::feed(QByteArrayView raw)
{
    for (qsizetype i = 0; i < raw.size() && !m_failed; ++i) {
        const char c = raw[i];
        if (m_inHead) {
            headByte(c);
            continue;
        }
        if (m_bodyLeft < 0 && m_acceptPost && atPacketBoundary()) {
            // Between tunnel bodies: a new head, or the stray blank and line ends
            // the client leaves after its handshake head.
            if (c == 'P') {
                flushSkipped();
                m_inHead = true;
                m_head.clear();
                m_head.append(c);
                continue;
            }
            if (c == ' ' || c == '\r' || c == '\n')
                continue;
        }
        packetByte(scramble::unscrambleFromClient(std::uint8_t(c)));
        if (m_bodyLeft > 0 && --m_bodyLeft == 0) {
            m_bodyLeft = -1;
            if (!atPacketBoundary())
                bad("POST body ended inside a packet");
        }
    }
    flushSkipped();
}

void ClientPacketReader::headByte(char c)
{
    m_head.append(c);
    if (m_head.size() > kMaxHeadBytes) {
        m_failed = true;
        Event e;
        e.kind = Event::BadHead;
        e.detail = "HTTP head longer than 4096 bytes";
        m_events.append(e);
        return;
    }
    if (m_head.size() == 5 && !m_head.startsWith("POST ")) {
        m_failed = true;
        Event e;
        e.kind = Event::BadHead;
        e.detail = "not a POST head";
        m_events.append(e);
        return;
    }
    if (m_head.endsWith("\r\n\r\n"))
        endHead();
}

void ClientPacketReader::endHead()
{
    m_inHead = false;
    Event e;
    e.kind = Event::PostHead;
    e.contentLength = -1;
    // Content-Length, matched without regard to case.
    const QByteArray lower = m_head.toLower();
    const qsizetype at = lower.indexOf("\r\ncontent-length:");
    if (at >= 0) {
        qsizetype p = at + 17;
        while (p < lower.size() && lower[p] == ' ')
            ++p;
        qint64 n = 0;
        int digits = 0;
        while (p < lower.size() && lower[p] >= '0' && lower[p] <= '9' && digits < 7) {
            n = n * 10 + (lower[p] - '0');
            ++p;
            ++digits;
        }
        if (digits > 0 && n <= kMaxBinaryLength + 8)
            e.contentLength = int(n);
    }
    e.detail = m_head.left(m_head.indexOf("\r\n"));
    m_head.clear();
    // A new request starts a new packet.
    if (!atPacketBoundary())
        bad("POST head inside a packet");
    m_bodyLeft = e.contentLength > 0 ? e.contentLength : -1;
    m_events.append(e);
}

void ClientPacketReader::bad(const char* why)
{
    Event e;
    e.kind = Event::BadPacket;
    e.detail = why;
    m_events.append(e);
    m_state = State::Marker;
    m_body.clear();
}

void ClientPacketReader::flushSkipped()
{
    if (m_skipped == 0)
        return;
    Event e;
    e.kind = Event::SkippedBytes;
    e.count = m_skipped;
    m_events.append(e);
    m_skipped = 0;
}

void ClientPacketReader::packetByte(std::uint8_t b)
{
    switch (m_state) {
    case State::Marker:
        if (b == 0x07 || b == 0x06) {
            flushSkipped();
            m_packet = ClientPacket{};
            m_packet.kind = b == 0x07 ? ClientPacket::Text : ClientPacket::Binary;
            m_state = State::Code;
        } else {
            ++m_skipped;  // resynchronise on the next marker
        }
        return;
    case State::Code:
        m_packet.code = b;
        m_state = m_packet.kind == ClientPacket::Text ? State::TextLength : State::BinLengthLow;
        return;
    case State::TextLength:
        m_length = b;
        m_body.clear();
        if (m_length == 0) {
            Event e;
            e.packet = m_packet;
            m_events.append(e);
            m_state = State::Marker;
        } else {
            m_state = State::TextBody;
        }
        return;
    case State::TextBody:
        m_body.append(char(b));
        if (m_body.size() == m_length) {
            Event e;
            e.packet = m_packet;
            e.packet.body = m_body;
            m_events.append(e);
            m_body.clear();
            m_state = State::Marker;
        }
        return;
    case State::BinLengthLow:
        m_length = b;
        m_state = State::BinLengthHigh;
        return;
    case State::BinLengthHigh:
        m_length |= int(b) << 8;
        if (m_length < 2 || m_length > kMaxBinaryLength) {
            bad("binary packet length out of range");
            return;
        }
        m_body.clear();
        m_body.reserve(m_length);
        m_state = State::BinBody;
        return;
    case State::BinBody:
        m_body.append(char(b));
        if (m_body.size() == m_length)
            finishBinary();
        return;
    }
}

void ClientPacketReader::finishBinary()
{
    const int m = m_length - 2;
    const std::uint16_t sent = std::uint16_t(std::uint8_t(m_body[m]) | (std::uint8_t(m_body[m + 1]) << 8));
    const std::uint16_t crc = crc16(m_body.constData(), std::size_t(m));
    if (sent != crc) {
        bad("binary packet CRC mismatch");
        return;
    }
    int code = 0;
    const std::optional<QByteArray> inflated = zlibDecompress(m_body.left(m), kMaxInflated, &code);
    if (!inflated) {
        bad("binary packet does not inflate");
        return;
    }
    Event e;
    e.packet = m_packet;
    e.packet.body = *inflated;
    m_events.append(e);
    m_body.clear();
    m_state = State::Marker;
}

// ---- client-side builders ------------------------------------------------------------------

QByteArray clientTextPacket(std::uint8_t code, QByteArrayView text)
{
    QByteArray p;
    p.append(char(0x07));
    p.append(char(code));
    p.append(char(std::uint8_t(text.size() & 0xFF)));  // one length byte, as the client sends it
    p.append(text.data(), text.size());
    scramble::apply<scramble::scrambleToServer>(p.data(), std::size_t(p.size()));
    return p;
}

QByteArray clientBinaryPacket(std::uint8_t code, QByteArrayView payload)
{
    const std::optional<QByteArray> z = zlibCompress(payload.data(), std::size_t(payload.size()));
    if (!z)
        return {};
    const int len = int(z->size()) + 2;
    QByteArray p;
    p.append(char(0x06));
    p.append(char(code));
    p.append(char(len & 0xFF));
    p.append(char((len >> 8) & 0xFF));
    p.append(*z);
    const std::uint16_t crc = crc16(*z);
    p.append(char(crc & 0xFF));
    p.append(char(crc >> 8));
    scramble::apply<scramble::scrambleToServer>(p.data(), std::size_t(p.size()));
    return p;
}

}  // namespace demo
