/*
 * Turns server messages into wire bytes and client bytes back into commands. FrameEncoder::encode
 * reserves the frame head and lets packAt write the payload after it, as raw bytes, LZO,
 * literal-only deflate or a reused zlib stream. It then fills the four head bytes and scrambles
 * the whole frame; pack skips both the head and the scrambling. ClientPacketReader::feed takes
 * scrambled socket bytes, optionally peels off HTTP POST heads and counts their bodies, and drives
 * a per-byte state machine whose packets, errors and skipped-byte counts are queued as Events for
 * takeEvents. The free builders produce the scrambled packets the reader parses, with length and
 * CRC laid out as finishBinary checks them.
 */
#include "server/ServerWire.h"

#include "server/LiteralDeflate.h"

#include "foundation/Crc16.h"
#include "foundation/Scramblers.h"
#include "foundation/ZlibCodec.h"

#include <zlib.h>

#include <cstring>

namespace demo {

// ---- server messages -----------------------------------------------------------------

void FrameEncoder::DeflateEnd::operator()(z_stream_s* z) const
{
    // Releases zlib's internal state before freeing the struct that deflateAt allocated with new;
    // only streams that passed deflateInit2 are handed to this deleter.
    deflateEnd(z);
    delete z;
}

FrameEncoder::FrameEncoder(Compression compression)
    : m_compression(compression)
{
    // LZO work memory is set up only when LZO can be chosen; with Zlib packAt never asks m_lzo.
    if (compression != Compression::Zlib)
        m_lzo.create(1);
}

FrameEncoder::~FrameEncoder() = default;

bool FrameEncoder::deflateAt(QByteArrayView plain, QByteArray& out, qsizetype at)
{
    // zlib stream at the fastest level: the client inflates any level alike, and the
    // server compresses every message it sends. The 32 KB window keeps the stream's
    // first byte 'x', the client's mark of zlib.
    if (!m_deflate) {
        auto* z = new z_stream{};
        if (deflateInit2(z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            // Deleted by hand because the stream is not yet owned by m_deflate, whose deleter
            // would call deflateEnd on a stream that never initialised.
            delete z;
            return false;
        }
        m_deflate.reset(z);
    } else if (deflateReset(m_deflate.get()) != Z_OK) {
        return false;
    }
    z_stream* z = m_deflate.get();
    // deflateBound is zlib's largest possible output for this input size, so the buffer is grown
    // once before compressing.
    const qsizetype bound = qsizetype(deflateBound(z, uLong(plain.size())));
    out.resize(at + bound);
    // zlib's next_in is not const, but deflate only reads the input.
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z->avail_in = uInt(plain.size());
    z->next_out = reinterpret_cast<Bytef*>(out.data() + at);
    z->avail_out = uInt(bound);
    // With bound bytes of room, Z_FINISH should end the stream in one call; any other result drops
    // the partial output by restoring the size to at.
    if (deflate(z, Z_FINISH) != Z_STREAM_END) {
        out.resize(at);
        return false;
    }
    // Shrinks from the worst-case size to the bytes actually written.
    out.resize(at + qsizetype(z->total_out));
    return true;
}

bool FrameEncoder::packAt(int type, QByteArrayView plain, Packing packing, QByteArray& out, qsizetype at)
{
    // Empty payloads are refused for every type, so no zero-length payload is ever packed.
    if (plain.isEmpty() || plain.size() > kMaxPlainPayload)
        return false;
    if (proto::msg::isUncompressed(type)) {
        if (plain.size() > kMaxFramePayload)
            return false;
        // Resizing to at first drops anything a caller left beyond the offset; each write below
        // follows the same pattern.
        out.resize(at);
        out.append(plain.data(), plain.size());
        return true;
    }

    bool useLzo = false;
    switch (m_compression) {
    case Compression::Zlib: useLzo = false; break;
    case Compression::Lzo: useLzo = true; break;
    // Alternate flips the turn on every compressed message, starting with zlib because m_lzoTurn
    // starts false: zlib, LZO, zlib, and so on. The flip happens even when the LZO attempt below
    // falls back to zlib.
    case Compression::Alternate:
        useLzo = m_lzoTurn;
        m_lzoTurn = !m_lzoTurn;
        break;
    }
    // An LZO result is used only if it is non-empty, does not begin with 'x' and fits one frame;
    // otherwise the message falls through to the zlib forms.
    if (useLzo && m_lzo.isValid()) {
        const QByteArray packed = m_lzo.compress(plain.data(), std::size_t(plain.size()));
        // The client decides by the first byte: 'x' means zlib.
        if (!packed.isEmpty() && packed[0] != 'x' && packed.size() <= kMaxFramePayload) {
            out.resize(at);
            out.append(packed);
            ++m_lzoFrames;
            return true;
        }
    }
    // The literal-only form is tried only for large enough payloads; if it overflows a frame,
    // deflateAt rewrites out from at, replacing those bytes.
    if (packing == Packing::Literals && plain.size() >= kLiteralsMinBytes) {
        out.resize(at);
        literaldeflate::appendZlib(plain, out);
        if (out.size() - at <= kMaxFramePayload) {
            ++m_zlibFrames;
            return true;
        }
    }
    // Standard zlib, and also the fallback for both branches above; on failure deflateAt has
    // already restored out's size.
    if (!deflateAt(plain, out, at))
        return false;
    ++m_zlibFrames;
    // A deflated payload larger than one frame is refused and its bytes dropped.
    if (out.size() - at > kMaxFramePayload) {
        out.resize(at);
        return false;
    }
    return true;
}

QByteArray FrameEncoder::pack(int type, QByteArrayView plain, Packing packing)
{
    QByteArray out;
    // Packs from offset 0 into a fresh buffer; any failure yields an empty array.
    if (!packAt(type, plain, packing, out, 0))
        return {};
    return out;
}

QByteArray FrameEncoder::frame(int type, QByteArrayView packed)
{
    return wireframe::frame(type, packed);
}

QByteArray FrameEncoder::encode(int type, QByteArrayView plain, Packing packing)
{
    // The type must fit the single head byte before the offset is added.
    if (type < 0 || type > 255)
        return {};
    // The head first, the packed payload straight after it: one buffer, no copies.
    QByteArray out;
    // Reserves room for the head, the payload and deflate's small growth on incompressible data,
    // so the usual message needs one allocation.
    out.reserve(proto::kFrameHeadSize + plain.size() + plain.size() / 16 + 128);
    out.resize(proto::kFrameHeadSize);
    if (!packAt(type, plain, packing, out, proto::kFrameHeadSize))
        return {};
    const qsizetype length = out.size() - proto::kFrameHeadSize;
    // The head is the sync byte, then the type plus kTypeOffset (wrapping in eight bits), then the
    // packed length little-endian; a 300-byte payload gives 0x2C then 0x01. packAt has already
    // kept the length within kMaxFramePayload.
    out[0] = char(proto::kSync);
    out[1] = char(std::uint8_t(type + proto::kTypeOffset));
    out[2] = char(length & 0xFF);
    out[3] = char((length >> 8) & 0xFF);
    // The whole frame is scrambled, head included; frame() leaves its output unscrambled.
    scrambleInPlace(out);
    return out;
}

void FrameEncoder::scrambleInPlace(QByteArray& bytes)
{
    // Uses the server-to-client direction; the client-side builders below use the opposite one.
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
    // Swapping hands over the whole queue without copying and leaves m_events empty.
    out.swap(m_events);
    return out;
}

void ClientPacketReader::feed(QByteArrayView raw)
{
    // Once a bad head sets m_failed, the rest of this input and of every later feed is ignored.
    for (qsizetype i = 0; i < raw.size() && !m_failed; ++i) {
        const char c = raw[i];
        if (m_inHead) {
            headByte(c);
            continue;
        }
        // This branch runs only for tunnels, outside a POST body and between packets. The 'P' and
        // blank tests look at the raw byte, because heads arrive unscrambled.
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
        // Every other byte, POST body bytes included, is unscrambled one at a time and passed to
        // the packet state machine.
        packetByte(scramble::unscrambleFromClient(std::uint8_t(c)));
        // Counts down the body bytes; when the count reaches zero the reader leaves the body, and
        // a packet still open at that point is reported and dropped.
        if (m_bodyLeft > 0 && --m_bodyLeft == 0) {
            m_bodyLeft = -1;
            if (!atPacketBoundary())
                bad("POST body ended inside a packet");
        }
    }
    // Skipped bytes left over are reported by the end of every feed call, so the caller sees them
    // call by call.
    flushSkipped();
}

void ClientPacketReader::headByte(char c)
{
    m_head.append(c);
    // A head fails once it exceeds kMaxHeadBytes, or as soon as its first five bytes are not "POST
    // ". Such a failure is final through m_failed, unlike bad(), which only resynchronises.
    const char* bad = m_head.size() > kMaxHeadBytes                       ? "HTTP head longer than 4096 bytes"
                      : m_head.size() == 5 && !m_head.startsWith("POST ") ? "not a POST head"
                                                                          : nullptr;
    if (bad) {
        m_failed = true;
        Event e;
        e.kind = Event::BadHead;
        e.detail = bad;
        m_events.append(e);
        return;
    }
    // The blank line after the header fields ends the head.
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
    // The search starts after a line end, so only a header field matches; lower-casing covers any
    // spelling of the name.
    const qsizetype at = lower.indexOf("\r\ncontent-length:");
    if (at >= 0) {
        // 17 is the length of "\r\ncontent-length:".
        qsizetype p = at + 17;
        while (p < lower.size() && lower[p] == ' ')
            ++p;
        qint64 n = 0;
        int digits = 0;
        // At most seven digits are read, so n stays well inside int; "Content-Length: 12" gives
        // 12.
        while (p < lower.size() && lower[p] >= '0' && lower[p] <= '9' && digits < 7) {
            n = n * 10 + (lower[p] - '0');
            ++p;
            ++digits;
        }
        // A missing, empty or too large value leaves contentLength at -1; the bound allows 8 bytes
        // above kMaxBinaryLength.
        if (digits > 0 && n <= kMaxBinaryLength + 8)
            e.contentLength = int(n);
    }
    // detail carries the request line without its line end.
    e.detail = m_head.left(m_head.indexOf("\r\n"));
    m_head.clear();
    // A new request starts a new packet.
    if (!atPacketBoundary())
        bad("POST head inside a packet");
    // A length of 0 or -1 opens no body, so the next bytes are checked for a head again.
    m_bodyLeft = e.contentLength > 0 ? e.contentLength : -1;
    m_events.append(e);
}

void ClientPacketReader::bad(const char* why)
{
    Event e;
    e.kind = Event::BadPacket;
    e.detail = why;
    m_events.append(e);
    // Goes back to waiting for a marker and loses the partly read packet, but m_failed stays
    // unset, so reading continues.
    m_state = State::Marker;
    m_body.clear();
}

void ClientPacketReader::flushSkipped()
{
    // Only a non-zero run becomes an event.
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
        if (b == proto::kTextMarker || b == proto::kBinaryMarker) {
            flushSkipped();
            m_packet = ClientPacket{};
            m_packet.kind = b == proto::kTextMarker ? ClientPacket::Text : ClientPacket::Binary;
            m_state = State::Code;
        } else {
            ++m_skipped;  // resynchronise on the next marker
        }
        return;
    case State::Code:
        m_packet.code = b;
        // After the code byte, Text packets carry one length byte and Binary ones two, low byte
        // first.
        m_state = m_packet.kind == ClientPacket::Text ? State::TextLength : State::BinLengthLow;
        return;
    case State::TextLength:
        m_length = b;
        m_body.clear();
        // A zero-length text packet is complete at once, with an empty body.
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
        // m_length is 1..255 here, so the body ends after exactly that many bytes.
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
        // The length counts the compressed body plus its CRC, so it must at least hold the CRC; a
        // length out of range discards the packet and resynchronises.
        if (m_length < proto::kCrcSize || m_length > kMaxBinaryLength) {
            bad("binary packet length out of range");
            return;
        }
        m_body.clear();
        // Reserved once, since the final size is known in advance.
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
    // The CRC sits in the last two bytes, low byte first, and covers the m compressed bytes before
    // it.
    const int m = m_length - proto::kCrcSize;
    const std::uint16_t sent = std::uint16_t(std::uint8_t(m_body[m]) | (std::uint8_t(m_body[m + 1]) << 8));
    const std::uint16_t crc = crc16(m_body.constData(), std::size_t(m));
    if (sent != crc) {
        bad("binary packet CRC mismatch");
        return;
    }
    int code = 0;
    // Inflation is capped at kMaxInflated, so a small packet cannot expand beyond the client's
    // command buffer.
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
    p.append(char(proto::kTextMarker));
    p.append(char(code));
    p.append(char(std::uint8_t(text.size() & 0xFF)));  // one length byte, as the client sends it
    p.append(text.data(), text.size());
    // Scrambled in the client-to-server direction, the one feed() undoes.
    scramble::apply<scramble::scrambleToServer>(p.data(), std::size_t(p.size()));
    return p;
}

QByteArray clientBinaryPacket(std::uint8_t code, QByteArrayView payload)
{
    // Laid out to match the reader: the compressed bytes, then their CRC-16 low byte first, with
    // the length field counting both.
    const std::optional<QByteArray> z = zlibCompress(payload.data(), std::size_t(payload.size()));
    if (!z)
        return {};
    // For example, 40 compressed bytes give a length field of 40 plus kCrcSize.
    const int len = int(z->size()) + proto::kCrcSize;
    QByteArray p;
    p.append(char(proto::kBinaryMarker));
    p.append(char(code));
    p.append(char(len & 0xFF));
    p.append(char((len >> 8) & 0xFF));
    p.append(*z);
    // The CRC covers the compressed bytes, not the plain payload, as finishBinary checks it.
    const std::uint16_t crc = crc16(*z);
    p.append(char(crc & 0xFF));
    p.append(char(crc >> 8));
    scramble::apply<scramble::scrambleToServer>(p.data(), std::size_t(p.size()));
    return p;
}

}  // namespace demo
