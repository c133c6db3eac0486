// Server frames (header bytes, limits, codec choice) and the reader of client packets
// (text, binary with CRC, resynchronisation, HTTP POST tunnel heads).

#include "foundation/Protocol.h"
#include "server/LiteralDeflate.h"
#include "server/ServerWire.h"

#include "foundation/Crc16.h"
#include "foundation/Lzo1xCompressor.h"
#include "foundation/Scramblers.h"
#include "foundation/ZlibCodec.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

using demo::ClientPacket;
using demo::Packing;
using demo::ClientPacketReader;
using demo::Compression;
using demo::FrameEncoder;

namespace {

// The argument is taken by value, so the caller's bytes stay scrambled; the copy is undone in
// place and returned.
QByteArray unscrambled(QByteArray b)
{
    scramble::apply<scramble::unscrambleFromServer>(b.data(), std::size_t(b.size()));
    return b;
}

// Scrambles plain bytes the way a client does before sending, so the reader tests get exactly what
// arrives on the wire.
QByteArray toServer(QByteArray plain)
{
    scramble::apply<scramble::scrambleToServer>(plain.data(), std::size_t(plain.size()));
    return plain;
}

// A fixed seed gives the same bytes on every run, which keeps the random cases repeatable;
// bounded(256) yields 0 to 255.
QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, '\0');
    for (char& c : b)
        c = char(g.bounded(256));
    return b;
}

TEST(ServerFrames, HeaderBytesByType)
{
    struct Case { int type; std::uint8_t code; bool raw; };
    // Each case pairs a message type with the code byte its frame must carry and with whether its
    // payload goes out uncompressed.
    const Case cases[] = {
        {0, 0x18, false}, {5, 0x1D, true}, {104, 0x80, false}, {200, 0xE0, false},
        {237, 0x05, false}, {240, 0x08, false}, {255, 0x17, true}, {12, 0x24, true},
    };
    FrameEncoder enc;
    for (const Case& c : cases) {
        const QByteArray plain = "127.0.0.1:18543";
        const QByteArray wire = enc.encode(c.type, plain);
        ASSERT_FALSE(wire.isEmpty());
        EXPECT_NE(std::uint8_t(wire[0]), 0x08) << "frames go out scrambled";
        const QByteArray f = unscrambled(wire);
        EXPECT_EQ(std::uint8_t(f[0]), 0x08);
        EXPECT_EQ(std::uint8_t(f[1]), c.code) << c.type;
        // The length sits little-endian in bytes 2 and 3 and counts only what follows the 4-byte
        // head. For example, "081d010031" has length 1, covering the single byte 0x31.
        const int length = std::uint8_t(f[2]) | std::uint8_t(f[3]) << 8;
        EXPECT_EQ(length, f.size() - 4);
        if (c.raw) {
            EXPECT_EQ(f.mid(4), plain) << "type " << c.type << " is never compressed";
        } else {
            // Compressed payloads are zlib streams, and a zlib stream with the usual window opens
            // with the byte 'x' (0x78). Inflating is capped at 140000 bytes.
            EXPECT_EQ(f[4], 'x');
            EXPECT_EQ(zlibDecompress(f.mid(4), 140000).value_or("?"), plain);
        }
    }
    // The keep-alive answer of one byte: 08 1D 01 00 then the byte.
    EXPECT_EQ(unscrambled(enc.encode(proto::msg::KeepAliveAnswer, "1")), QByteArray::fromHex("081d010031"));
}

TEST(ServerFrames, Limits)
{
    FrameEncoder enc;
    // No frame is made for an empty compressed payload, or for a type outside 0 to 255.
    EXPECT_TRUE(enc.encode(proto::msg::LoginReply, "").isEmpty());
    EXPECT_TRUE(enc.encode(256, "a").isEmpty());
    EXPECT_TRUE(enc.encode(-1, "a").isEmpty());
    // Raw types: the payload itself must fit one frame.
    EXPECT_EQ(enc.encode(proto::msg::KeepAliveAnswer, QByteArray(32767, 'a')).size(), 32767 + 4);
    EXPECT_TRUE(enc.encode(proto::msg::KeepAliveAnswer, QByteArray(32768, 'a')).isEmpty());
    // Compressed types: under 140000 bytes once decompressed, at most 32767 packed.
    EXPECT_FALSE(enc.encode(proto::msg::Directory, QByteArray(139999, 'a')).isEmpty());
    EXPECT_TRUE(enc.encode(proto::msg::Directory, QByteArray(140000, 'a')).isEmpty());
    EXPECT_TRUE(enc.encode(proto::msg::Directory, randomBytes(40000, 3)).isEmpty()) << "incompressible: no frame holds it";
    // The part size the builders keep to fits with either codec, however random.
    FrameEncoder lzo(Compression::Lzo);
    EXPECT_FALSE(lzo.encode(proto::msg::Directory, randomBytes(30000, 4)).isEmpty());
    EXPECT_FALSE(enc.encode(proto::msg::Directory, randomBytes(30000, 4)).isEmpty());
}

TEST(ServerFrames, LzoBlockThatWouldReadAsZlibIsSentAsZlib)
{
    // A block of literals only opens with 17 + their count: 103 incompressible bytes
    // give the byte 'x'.
    W_LZO1X_Compressor raw(1);
    // 17 + 103 = 120, which is 'x'. The ASSERT checks that this seed really does produce such a
    // block before the encoder is tested on it.
    const QByteArray plain = randomBytes(103, 9);
    ASSERT_EQ(raw.compress(plain).at(0), 'x') << "precondition: the trap input";

    FrameEncoder enc(Compression::Lzo);
    // pack() sees that the LZO block would open with 'x', so it sends a zlib stream in its place.
    // The counters show one zlib frame and no LZO frame.
    const QByteArray packed = enc.pack(proto::msg::DailyHistory, plain);
    ASSERT_FALSE(packed.isEmpty());
    EXPECT_EQ(packed[0], 'x');
    EXPECT_EQ(zlibDecompress(packed, 140000).value_or("?"), plain);
    EXPECT_EQ(enc.lzoFrames(), 0);
    EXPECT_EQ(enc.zlibFrames(), 1);

    // Any other payload goes out as LZO and never starts with 'x'.
    for (int i = 0; i < 200; ++i) {
        // Sizes run 1, 8, 15, and so on up to 1394 random bytes, each followed by i 'z' bytes and
        // each with its own seed. Every result is decoded by the codec its first byte points to.
        const QByteArray p = randomBytes(1 + i * 7, quint32(100 + i)) + QByteArray(i, 'z');
        const QByteArray packedLzo = enc.pack(proto::msg::DailyHistory, p);
        ASSERT_FALSE(packedLzo.isEmpty());
        std::vector<char> out(140000);
        // produced starts as the buffer size and, after decompress(), is read back as the length
        // of the decoded bytes.
        std::size_t produced = out.size();
        if (packedLzo[0] == 'x') {
            EXPECT_EQ(zlibDecompress(packedLzo, 140000).value_or("?"), p);
        } else {
            ASSERT_TRUE(raw.decompress(packedLzo.constData(), std::size_t(packedLzo.size()), out.data(), &produced));
            EXPECT_EQ(QByteArray(out.data(), qsizetype(produced)), p);
        }
    }
    // More than 150 of the 200 payloads must go out as LZO, so the switch to zlib stays limited to
    // rare inputs.
    EXPECT_GT(enc.lzoFrames(), 150);
}

TEST(ServerFrames, AlternateTakesTurns)
{
    // Alternate packs with zlib first and LZO next, turn by turn. Raw types return their payload
    // unchanged and leave the turn where it was, so the fourth compressed pack is LZO.
    FrameEncoder enc(Compression::Alternate);
    const QByteArray plain(500, 'q');
    EXPECT_EQ(enc.pack(proto::msg::EnergyDaily, plain)[0], 'x');
    EXPECT_NE(enc.pack(proto::msg::EnergyDaily, plain)[0], 'x');
    EXPECT_EQ(enc.pack(proto::msg::EnergyDaily, plain)[0], 'x');
    EXPECT_EQ(enc.pack(proto::msg::KeepAliveAnswer, "1"), QByteArray("1"));  // raw types take no turn
    EXPECT_NE(enc.pack(proto::msg::EnergyDaily, plain)[0], 'x');
}

// ---- literal-only zlib streams ------------------------------------------------------

// Rows shaped like the quote answers: keys, decimals, prices and volumes.
QByteArray digitRows(int rows, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray out;
    for (int r = 0; r < rows; ++r) {
        out += "p60" + QByteArray::number(1000 + g.bounded(9000)) + ",2";
        for (int f = 0; f < 32; ++f)
            out += ',' + QByteArray::number(g.bounded(100000)) + (f % 2 ? "" : "." + QByteArray::number(10 + g.bounded(90)));
        out += ';';
    }
    return out;
}

// Byte k appears about 2^-k as often as byte 0: Huffman depths far past 15 bits
// unless the coder limits them.
QByteArray skewed(int n)
{
    QByteArray out;
    qint64 count = 1;
    // Counts double as k falls. With n = 100000, bytes 30 down to 15 take 1 + 2 + … + 32768 =
    // 65535 bytes and byte 14 fills the remaining 34465, so 17 byte values appear and an unlimited
    // code would need 16 bits.
    for (int k = 30; k >= 0 && out.size() < n; --k, count = count * 2)
        out += QByteArray(int(std::min<qint64>(count, n - out.size())), char(k));
    return out;
}

TEST(LiteralDeflate, StreamsInflateToTheirInput)
{
    QByteArray all256;
    // 0 to 255 three times over gives a flat spread that Huffman coding cannot shrink, so the
    // stored form is expected.
    for (int i = 0; i < 256 * 3; ++i)
        all256 += char(i);
    struct Case { const char* name; QByteArray plain; bool stored; };
    const Case cases[] = {
        {"one byte (stored)", "7", true},
        {"one symbol repeated", QByteArray(5000, 'a'), false},
        {"two symbols", QByteArray(3000, '0') + QByteArray(17, '9'), false},
        {"every byte value", all256, true},
        {"quote-like rows", digitRows(31, 1), false},
        {"length-limited code", skewed(100000), false},
        {"random (stored)", randomBytes(4000, 5), true},
        {"random over two stored blocks", randomBytes(70000, 6), true},
        {"largest plain payload", digitRows(800, 2).left(demo::kMaxPlainPayload), false},
    };
    for (const Case& c : cases) {
        // The "head" prefix proves appendZlib appends to the buffer and leaves what it held
        // untouched.
        QByteArray z = "head";  // appended after what the buffer holds
        demo::literaldeflate::appendZlib(c.plain, z);
        ASSERT_TRUE(z.startsWith("head")) << c.name;
        z.remove(0, 4);
        EXPECT_EQ(z.left(2), QByteArray::fromHex("7801")) << c.name << ": a zlib head, first byte 'x'";
        // In deflate, bit 0 of the first block byte marks the last block and bits 1 and 2 give the
        // block type: 0 for stored, 2 for dynamic Huffman.
        EXPECT_EQ((std::uint8_t(z[2]) >> 1) & 3, c.stored ? 0 : 2) << c.name << ": block type";
        int code = 0;
        EXPECT_EQ(zlibDecompress(z, 200000, &code).value_or("?"), c.plain) << c.name << " zlib code " << code;
        // The 6 bytes are the 2-byte zlib head and the 4-byte Adler-32 trailer, so a coded block
        // must come out strictly smaller than the plain bytes.
        if (!c.stored)
            EXPECT_LT(z.size(), c.plain.size() + 6) << c.name;
    }
    // Digit rows come out near zlib's own Huffman size.
    const QByteArray rows = digitRows(31, 3);
    QByteArray z;
    demo::literaldeflate::appendZlib(rows, z);
    EXPECT_LT(z.size(), rows.size() * 6 / 10);
}

TEST(LiteralDeflate, CodeLengthsAreCompleteAndLimited)
{
    // Kraft sum of a complete code: sum of 2^-len == 1.
    auto kraft = [](const std::uint8_t* len, int n) {
        double sum = 0;
        for (int i = 0; i < n; ++i)
            if (len[i])
                sum += std::ldexp(1.0, -len[i]);
        return sum;
    };
    // Fibonacci counts give the most lopsided Huffman tree, one level per symbol, so 40 symbols
    // would reach depth 39 unless codeLengths enforces the limit of 7 or 15.
    std::uint32_t fib[40];
    fib[0] = fib[1] = 1;
    for (int i = 2; i < 40; ++i)
        fib[i] = fib[i - 1] + fib[i - 2];
    std::uint8_t len[40];
    for (int limit : {7, 15}) {
        demo::literaldeflate::codeLengths(fib, 40, limit, len);
        EXPECT_LE(*std::max_element(len, len + 40), limit);
        // A Kraft sum of exactly 1 means the code leaves no bit pattern unused.
        EXPECT_DOUBLE_EQ(kraft(len, 40), 1.0);
    }
    // Unused symbols get no code; a lone symbol gets one bit.
    const std::uint32_t sparse[6] = {0, 5, 0, 0, 9, 0};
    demo::literaldeflate::codeLengths(sparse, 6, 15, len);
    // The two used symbols get one bit each, and the symbols with a count of 0 get length 0.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(len), 6), QByteArray::fromHex("000100000100"));
    const std::uint32_t lone[3] = {0, 0, 4};
    demo::literaldeflate::codeLengths(lone, 3, 15, len);
    // A lone symbol still gets one bit, not zero; the Kraft check above is not applied to it.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(len), 3), QByteArray::fromHex("000001"));
}

TEST(ServerFrames, LiteralsPackingKeepsTheBytesAndFallsBackWhereItCannot)
{
    FrameEncoder standard;
    FrameEncoder literals;
    // A big digit payload: literal coding, close to the standard size.
    const QByteArray rows = digitRows(31, 7);
    const QByteArray a = standard.pack(proto::msg::Quotes, rows);
    const QByteArray b = literals.pack(proto::msg::Quotes, rows, Packing::Literals);
    ASSERT_FALSE(b.isEmpty());
    EXPECT_EQ(b[0], 'x');
    EXPECT_NE(a, b) << "another coding of the same bytes";
    EXPECT_EQ(zlibDecompress(b, 140000).value_or("?"), rows);
    // The literal-only form may be at most a quarter larger than what the standard packing gives.
    EXPECT_LT(b.size(), a.size() * 5 / 4);
    // Under the threshold the standard form is used.
    const QByteArray small = rows.left(demo::kLiteralsMinBytes - 1);
    // One byte under kLiteralsMinBytes, the Literals request packs to exactly the standard bytes.
    EXPECT_EQ(literals.pack(proto::msg::Quotes, small, Packing::Literals), standard.pack(proto::msg::Quotes, small));
    // A repetitive payload whose literal form would exceed a frame: standard deflate.
    const QByteArray repeats = randomBytes(300, 8).repeated(300);
    const QByteArray r = literals.pack(proto::msg::Quotes, repeats, Packing::Literals);
    ASSERT_FALSE(r.isEmpty());
    EXPECT_LE(r.size(), demo::kMaxFramePayload);
    EXPECT_EQ(zlibDecompress(r, 140000).value_or("?"), repeats);
    // LZO connections send LZO whatever the packing.
    FrameEncoder lzo(Compression::Lzo);
    // An LZO encoder ignores Packing::Literals; the counter shows the payload went out as LZO.
    EXPECT_NE(lzo.pack(proto::msg::Quotes, rows, Packing::Literals)[0], 'x');
    EXPECT_EQ(lzo.lzoFrames(), 1);
    // The encoder's deflate stream is reused: after other messages a payload packs to
    // the same bytes as on a fresh encoder.
    for (int i = 0; i < 5; ++i)
        standard.encode(200 + i, randomBytes(2000 + i * 999, quint32(20 + i)));
    EXPECT_EQ(standard.pack(proto::msg::Quotes, rows), FrameEncoder().pack(proto::msg::Quotes, rows));
    // encode() frames the literal form like any other payload.
    const QByteArray f = unscrambled(literals.encode(proto::msg::Quotes, rows, Packing::Literals));
    // The framed result must carry the Quotes code byte and the payload length, followed by
    // exactly the bytes pack() gave for the same rows.
    EXPECT_EQ(f.left(2), QByteArray::fromHex("082d"));
    EXPECT_EQ(std::uint8_t(f[2]) | std::uint8_t(f[3]) << 8, f.size() - 4);
    EXPECT_EQ(f.mid(4), b);
}

// ---- client packets ----------------------------------------------------------------

QList<ClientPacketReader::Event> read(const QByteArray& raw, bool tunnel = false, bool byteByByte = false)
{
    // tunnel selects the POST tunnel mode. byteByByte feeds one-byte views, so each test can show
    // that split input yields the same events.
    ClientPacketReader r(tunnel);
    if (byteByByte) {
        for (char c : raw)
            r.feed(QByteArrayView(&c, 1));
    } else {
        r.feed(raw);
    }
    return r.takeEvents();
}

QList<ClientPacket> packets(const QList<ClientPacketReader::Event>& events)
{
    QList<ClientPacket> out;
    for (const auto& e : events)
        if (e.kind == ClientPacketReader::Event::Packet)
            out.append(e.packet);
    return out;
}

int countKind(const QList<ClientPacketReader::Event>& events, ClientPacketReader::Event::Kind k)
{
    int n = 0;
    for (const auto& e : events)
        n += e.kind == k;
    return n;
}

TEST(ClientPackets, KeepAliveIsNineBytesBeforeScrambling)
{
    // The marker 07, code 1d (29) and length 06 come before the six body bytes, nine in all.
    const QByteArray plain = QByteArray::fromHex("071d06") + "2.209;";
    ASSERT_EQ(plain.size(), 9);
    EXPECT_EQ(demo::clientTextPacket(proto::cmd::KeepAlive, "2.209;"), toServer(plain));
    for (bool oneByOne : {false, true}) {
        const QList<ClientPacket> p = packets(read(toServer(plain), false, oneByOne));
        ASSERT_EQ(p.size(), 1);
        EXPECT_EQ(p[0].kind, ClientPacket::Text);
        EXPECT_EQ(p[0].code, 29);
        EXPECT_EQ(p[0].body, QByteArray("2.209;"));
    }
}

TEST(ClientPackets, BinaryPacketLayoutAndCrc)
{
    // The layout is marker 06, code, little-endian length m + 2 (the zlib data plus its CRC), the
    // zlib data, then the CRC16 of that zlib data, low byte first.
    const QByteArray payload = "0;1,600000;2,000001;";
    const QByteArray z = *zlibCompress(payload);
    const int m = int(z.size());
    QByteArray plain = QByteArray::fromHex("0602");
    plain.append(char((m + 2) & 0xFF));
    plain.append(char((m + 2) >> 8));
    plain += z;
    const std::uint16_t crc = crc16(z);
    plain.append(char(crc & 0xFF));
    plain.append(char(crc >> 8));
    EXPECT_EQ(demo::clientBinaryPacket(proto::cmd::VisibleRows, payload), toServer(plain));

    // Read one byte at a time, the packet still comes back with code 2 and its payload inflated.
    const QList<ClientPacket> p = packets(read(toServer(plain), false, true));
    ASSERT_EQ(p.size(), 1);
    EXPECT_EQ(p[0].kind, ClientPacket::Binary);
    EXPECT_EQ(p[0].code, 2);
    EXPECT_EQ(p[0].body, payload);
}

TEST(ClientPackets, MalformedInputIsReportedAndTheReaderResynchronises)
{
    const QByteArray keepAlive = demo::clientTextPacket(proto::cmd::KeepAlive, "2.209;");
    QByteArray badCrc = demo::clientBinaryPacket(proto::cmd::UserBlockUpload, "1600000,4,0,0;");
    // One bit is flipped at offset 10 of the scrambled packet. The case expects one bad packet and
    // no skipped bytes, followed by a good keep-alive.
    badCrc[10] = char(badCrc[10] ^ 0x01);
    QByteArray notZlib = toServer(QByteArray::fromHex("06010500") + "abc" + QByteArray(2, '\0'));
    {   // CRC over "abc" is not zero: fix it so only the inflate fails.
        const std::uint16_t crc = crc16("abc", 3);
        QByteArray p = QByteArray::fromHex("06010500") + "abc";
        p.append(char(crc & 0xFF));
        p.append(char(crc >> 8));
        notZlib = toServer(p);
    }
    struct Case { const char* what; QByteArray raw; int packets; int bad; int skipped; };
    const Case cases[] = {
        {"noise before a packet", toServer("\x01\x02\x09zz") + keepAlive, 1, 0, 5},
        {"bad CRC, then a good packet", badCrc + keepAlive, 1, 1, 0},
        {"body that does not inflate", notZlib + keepAlive, 1, 1, 0},
        {"binary length below 2", toServer(QByteArray::fromHex("06010100")) + keepAlive, 1, 1, 0},
        {"binary length above the limit", toServer(QByteArray::fromHex("0601ffff")) + keepAlive, 1, 1, 0},
        {"empty text", toServer(QByteArray::fromHex("071b00")) + keepAlive, 2, 0, 0},
        // A text of 300 bytes carries 300 & 0xFF = 44 in its length byte: the first 44
        // bytes make the packet, the rest is skipped up to the next marker.
        {"text longer than 255", demo::clientTextPacket(proto::cmd::Quotes, "0;" + QByteArray(298, 'K')) + keepAlive, 2, 0, 256},
    };
    for (const Case& c : cases) {
        for (bool oneByOne : {false, true}) {
            const auto events = read(c.raw, false, oneByOne);
            const QList<ClientPacket> p = packets(events);
            ASSERT_EQ(p.size(), c.packets) << c.what;
            // In every case the last packet is the keep-alive, showing the reader found its place
            // again after the bad input.
            EXPECT_EQ(p.last().code, 29) << c.what;
            EXPECT_EQ(countKind(events, ClientPacketReader::Event::BadPacket), c.bad) << c.what;
            int skipped = 0;
            for (const auto& e : events)
                if (e.kind == ClientPacketReader::Event::SkippedBytes)
                    skipped += e.count;
            EXPECT_EQ(skipped, c.skipped) << c.what;
        }
    }
}

TEST(ClientPackets, PostTunnelHeads)
{
    const QByteArray head = "POST http://127.0.0.1:18543 HTTP/1.1\r\nUser-Agent: KRM/2.2\r\nAccept: */*\r\n"
                            "Proxy-Connection: Keep-Alive\r\nConnection: Keep-Alive\r\nPragma: no-cache\r\n";
    const QByteArray login = demo::clientTextPacket(proto::cmd::Login, "QVhdemo,pw");
    const QByteArray keepAlive = demo::clientTextPacket(proto::cmd::KeepAlive, "2.209;");
    auto post = [&](const QByteArray& packet, int length) {
        return head + "Content-Length: " + QByteArray::number(length) + "\r\n\r\n" + packet;
    };
    {
        // Handshake head (no length, a blank after it), then one packet per POST.
        const QByteArray raw = head + "\r\n " + post(keepAlive, int(keepAlive.size())) + post(login, int(login.size()));
        for (bool oneByOne : {false, true}) {
            const auto events = read(raw, true, oneByOne);
            ASSERT_EQ(events.size(), 5);
            EXPECT_EQ(events[0].kind, ClientPacketReader::Event::PostHead);
            EXPECT_EQ(events[0].contentLength, -1);
            EXPECT_EQ(events[1].contentLength, keepAlive.size());
            EXPECT_EQ(events[2].packet.code, 29);
            EXPECT_EQ(events[3].contentLength, login.size());
            EXPECT_EQ(events[4].packet.body, QByteArray("QVhdemo,pw"));
        }
    }
    {
        // A body shorter than its packet: the packet is dropped, the next POST is read.
        const auto events = read(post(login.left(5), 5) + post(keepAlive, int(keepAlive.size())), true);
        EXPECT_EQ(countKind(events, ClientPacketReader::Event::BadPacket), 1);
        ASSERT_EQ(packets(events).size(), 1);
        EXPECT_EQ(packets(events)[0].code, 29);
    }
    {
        // A direct client is still understood in tunnel mode.
        EXPECT_EQ(packets(read(keepAlive + login, true)).size(), 2);
    }
    {
        ClientPacketReader r(true);
        // In tunnel mode a head with a method other than POST puts the reader into the failed
        // state.
        r.feed("PUT /x HTTP/1.1\r\n\r\n");
        EXPECT_TRUE(r.failed());
        ClientPacketReader big(true);
        // A head of over 5000 bytes without a line end fails the reader, and the last event it
        // yields is BadHead.
        big.feed("POST " + QByteArray(5000, 'a'));
        EXPECT_TRUE(big.failed());
        EXPECT_EQ(big.takeEvents().last().kind, ClientPacketReader::Event::BadHead);
    }
}

TEST(ClientPackets, RandomBytesInRandomChunks)
{
    // Bytes biased towards markers, lengths and head text, fed in random pieces: the
    // reader never yields more than a packet can hold, in either mode.
    QRandomGenerator g(77);
    // Hints mix scrambled marker, code and length bytes with head text. Each generated byte is
    // random two times in three and a picked hint one time in three.
    const QByteArray hints = toServer(QByteArray::fromHex("0706ff0000011d18")) + "POST \r\n Content-Length: 12";
    for (int round = 0; round < 3000; ++round) {
        QByteArray raw;
        const int n = int(g.bounded(700));
        for (int i = 0; i < n; ++i)
            raw += g.bounded(3) ? char(g.bounded(256)) : hints[int(g.bounded(hints.size()))];
        // One round in four ends with a real binary packet: code 0 to 2 and up to 299 random
        // bytes.
        if (g.bounded(4) == 0)
            raw += demo::clientBinaryPacket(std::uint8_t(g.bounded(3)), randomBytes(int(g.bounded(300)), quint32(round)));
        ClientPacketReader r(round % 2 == 1);
        qsizetype at = 0;
        // Pieces are 1 to 64 bytes long, and the last one is cut to what remains. Feeding stops
        // once the reader has failed.
        while (at < raw.size() && !r.failed()) {
            const qsizetype piece = 1 + qsizetype(g.bounded(64));
            r.feed(QByteArrayView(raw).sliced(at, std::min(piece, raw.size() - at)));
            at += piece;
        }
        for (const auto& e : r.takeEvents()) {
            if (e.kind != ClientPacketReader::Event::Packet)
                continue;
            // A text body is at most 255 bytes because its length fits in one byte; a binary body
            // is at most kMaxInflated.
            if (e.packet.kind == ClientPacket::Text)
                ASSERT_LE(e.packet.body.size(), 255);
            else
                ASSERT_LE(e.packet.body.size(), ClientPacketReader::kMaxInflated);
        }
    }
}

}  // namespace
