#pragma once

// The server's side of the wire: server-to-client frames (compressed, framed,
// scrambled) and the reader of client packets (text and binary commands, optionally
// wrapped in HTTP POST heads when the connection is a POST tunnel).

#include "foundation/Lzo1xCompressor.h"
#include "foundation/Protocol.h"
#include "foundation/WireFrame.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <memory>

struct z_stream_s;

namespace demo {

// Frame limits of the client's parser: packed bytes in one frame, plain bytes after
// decompression.
inline constexpr int kMaxFramePayload = proto::kMaxFrameLength;
inline constexpr int kMaxPlainPayload = proto::kMaxPlainPayload;

enum class Compression { Zlib, Lzo, Alternate };

// How a zlib payload is coded. Standard: zlib's fastest level. Literals: Huffman-coded
// literals without back-references (LiteralDeflate.h), for the rows of decimal numbers
// that the busiest answers carry: a quarter of the time for a few per cent more bytes.
// Payloads under kLiteralsMinBytes, and any whose literal form would not fit a frame,
// take the standard form. LZO turns are not affected.
enum class Packing { Standard, Literals };
inline constexpr int kLiteralsMinBytes = 1024;

// Builds server messages. One object per connection (it owns the LZO work memory
// and, when alternating, the codec turn).
class FrameEncoder {
public:
    explicit FrameEncoder(Compression compression = Compression::Zlib);
    ~FrameEncoder();
    FrameEncoder(const FrameEncoder&) = delete;
    FrameEncoder& operator=(const FrameEncoder&) = delete;

    // The payload as it goes on the wire: raw for the uncompressed types, else zlib or
    // LZO1X-1. An LZO block that would start with 'x' (which the client reads as zlib)
    // is replaced by the zlib form. Empty when the plain payload is empty or too
    // large, or the packed form exceeds one frame.
    QByteArray pack(int type, QByteArrayView plain, Packing packing = Packing::Standard);
    // Unscrambled frame around an already packed payload; empty when the payload
    // length is outside 1..kMaxFramePayload or the type outside 0..255.
    static QByteArray frame(int type, QByteArrayView packed);
    // pack + frame + scramble: the bytes to write, or empty on failure.
    QByteArray encode(int type, QByteArrayView plain, Packing packing = Packing::Standard);

    static void scrambleInPlace(QByteArray& bytes);

    int lzoFrames() const { return m_lzoFrames; }
    int zlibFrames() const { return m_zlibFrames; }

private:
    // Writes the packed form of `plain` into `out` from offset `at` on (out is resized
    // to end with it). False, and out unchanged in size, when it cannot be packed.
    bool packAt(int type, QByteArrayView plain, Packing packing, QByteArray& out, qsizetype at);
    bool deflateAt(QByteArrayView plain, QByteArray& out, qsizetype at);

    struct DeflateEnd {
        void operator()(z_stream_s* z) const;
    };

    Compression m_compression;
    bool m_lzoTurn = false;
    W_LZO1X_Compressor m_lzo;
    // One deflate stream for the connection, reset for every message: its window and
    // hash tables are allocated once instead of for each message.
    std::unique_ptr<z_stream_s, DeflateEnd> m_deflate;
    int m_lzoFrames = 0;
    int m_zlibFrames = 0;
};

// One command from the client, unscrambled. Binary bodies are already checked
// (CRC-16) and inflated.
struct ClientPacket {
    enum Kind { Text, Binary };
    Kind kind = Text;
    std::uint8_t code = 0;  // proto::cmd::Code or proto::cmd::BinaryCode
    QByteArray body;
};

// Incremental reader of the client's byte stream.
class ClientPacketReader {
public:
    // Length field of a binary packet, and its body inflated: the client builds both
    // in its command buffer.
    static constexpr int kMaxBinaryLength = proto::kCommandBuffer;
    static constexpr int kMaxInflated = proto::kCommandBuffer;
    static constexpr int kMaxHeadBytes = 4096;         // one POST head

    struct Event {
        enum Kind {
            Packet,        // packet is set
            PostHead,      // an HTTP POST head; contentLength -1 when it had none (handshake)
            BadPacket,     // detail says why; the reader went back to looking for a marker
            SkippedBytes,  // count bytes that were no packet marker
            BadHead,       // a head that was too long or not a POST: the connection should end
        };
        Kind kind = Packet;
        ClientPacket packet;
        int contentLength = -1;
        int count = 0;
        QByteArray detail;
    };

    // acceptPostHeads: plain-text "POST ..." heads between packets are taken as
    // tunnel heads (their body is the packet that follows).
    explicit ClientPacketReader(bool acceptPostHeads = false);

    // Raw (scrambled) bytes from the socket. Events are appended to the queue.
    void feed(QByteArrayView raw);
    bool hasEvent() const { return !m_events.isEmpty(); }
    Event takeEvent() { return m_events.takeFirst(); }
    QList<Event> takeEvents();

    bool failed() const { return m_failed; }
    // Part of a packet (or of a tunnel head or body) has arrived and the rest not yet.
    bool midPacket() const { return m_state != State::Marker || m_inHead || m_bodyLeft > 0; }

private:
    enum class State { Marker, Code, TextLength, TextBody, BinLengthLow, BinLengthHigh, BinBody };
    void packetByte(std::uint8_t b);
    void finishBinary();
    void bad(const char* why);
    void flushSkipped();
    bool atPacketBoundary() const { return m_state == State::Marker; }
    void headByte(char c);
    void endHead();

    bool m_acceptPost;
    bool m_failed = false;
    State m_state = State::Marker;
    ClientPacket m_packet;
    int m_length = 0;
    int m_skipped = 0;
    QByteArray m_body;

    // Tunnel heads.
    bool m_inHead = false;
    QByteArray m_head;
    int m_bodyLeft = -1;   // bytes of the current POST body still to come, -1 outside a body

    QList<Event> m_events;
};

// Client-side builders (the same byte forms the client sends), for tests and the
// benchmark: scrambled text and binary packets.
QByteArray clientTextPacket(std::uint8_t code, QByteArrayView text);
QByteArray clientBinaryPacket(std::uint8_t code, QByteArrayView payload);

}  // namespace demo
