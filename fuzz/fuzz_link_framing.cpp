// The receive path and the framing parser fed in chunks of 1 to 16 bytes, the chunk
// sizes drawn from the input. The first byte picks the path:
//   0: unscrambled bytes straight into the ring
//   1: socket bytes through the reader, no proxy
//   2: HTTP POST tunnel (heads in the stream)
//   3: SOCKS5 handshake pending      4: SOCKS4 handshake pending
//   5: HTTP CONNECT handshake pending
// Then repeatedly: a length byte (n = byte % 16 + 1) and up to n chunk bytes. Every
// chunk runs one poll tick (paths 1-5) and one parser run. A chunk-length byte of
// 0xFF instead simulates a reconnection (ring emptied, parser hunting).
// Every payload that reaches a window must keep its terminator and fit the buffer.
#include "foundation/Protocol.h"
#include "link/ClientRead.h"
#include "link/LinkSocket.h"
#include "link/ListMessages.h"
#include "link/ServerParser.h"
#include "market/MarketStore.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct ChunkSocket : LinkSocket {
    QByteArray pending;
    bool isConnected() const override { return true; }
    qint64 bytesAvailable() const override { return pending.size(); }
    qint64 read(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, pending.size());
        std::memcpy(data, pending.constData(), size_t(n));
        pending.remove(0, n);
        return n;
    }
    qint64 write(const char*, qint64 size) override { return size; }
    void close() override {}
};

struct CheckingWindow : FunctionWindowSink {
    void onServerData(WindowData channel, int kind, QByteArrayView payload) override
    {
        // The parser's buffer keeps a terminator after every payload.
        if (payload.size() >= proto::kPayloadCapacity || payload.data()[payload.size()] != '\0')
            std::abort();
        if (kind < 0 || kind > 14 || (channel != WindowData::Page && kind != 0))
            std::abort();
    }
};

struct CheckingPayloads : PayloadSink {
    void onPayload(int type, QByteArrayView payload) override
    {
        // The parser's buffer keeps a NUL after the payload.
        if (type < 0 || type > 255 || payload.size() >= proto::kPayloadCapacity || payload.data()[payload.size()] != '\0')
            std::abort();
    }
};

struct CheckingLists : ListWindowSink {
    void onListMessage(int type, const ListMessageResult&) override
    {
        if (!isListMessageType(type))
            std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 6;

    static MarketStore store;
    ReceiveRing ring;
    qint64 now = 1000;
    wire::Clock clock = [&now] { return now; };
    C_READ_DATA reader(ring, clock);
    ServerParser parser(ring, store, clock);
    parser.setRegistryKey(QString());  // no settings-store writes while fuzzing
    parser.setTextMode(data[0] & 0x40, data[0] & 0x80, false);
    store.setChinaMode(data[0] & 0x40);
    parser.setReader(&reader);
    CheckingWindow window;
    CheckingPayloads payloads;
    CheckingLists lists;
    parser.addFunctionWindow(&window);
    parser.setTrendPanel(&payloads);
    parser.setFuturesSink(&payloads);
    parser.setScreeningSink(&payloads);
    parser.addListSink(&lists);

    ChunkSocket socket;
    reader.setSocket(&socket);
    if (mode >= 2) {
        ProxyHandshake p;
        p.inUse = true;
        p.done = mode == 2;
        p.postTunnel = mode == 2;
        p.kind = mode == 3 ? ProxyKind::Socks5 : mode == 4 ? ProxyKind::Socks4 : ProxyKind::Http;
        p.socksRequest = QByteArray("\x05\x01\x00\x01\x7f\x00\x00\x01\x1f\x90", 10);
        p.socks5UserPassword = QByteArray("\x01\x01u\x01p", 5);
        reader.setProxyHandshake(p);
    }

    std::size_t at = 1;
    while (at < size) {
        const std::uint8_t lengthByte = data[at++];
        if (lengthByte == 0xFF) {
            ring.reset();
            reader.resetStreamState();
            parser.resetToHunting();
            continue;
        }
        const std::size_t n = std::min<std::size_t>(lengthByte % 16 + 1, size - at);
        if (mode == 0) {
            for (std::size_t i = 0; i < n && ring.freeSpace() > 0; ++i)
                ring.put(data[at + i]);
        } else {
            socket.pending.append(reinterpret_cast<const char*>(data + at), qsizetype(n));
            now += C_READ_DATA::kTickMs;
            reader.tick();
        }
        at += n;
        parser.parse();
        if (!ring.isEmpty())
            std::abort();  // the parser drains the ring completely
    }
    // Bytes still held back as a possible tunnel head come out after a quiet spell.
    now += C_READ_DATA::kTunnelHoldMs + 1;
    reader.tick();
    parser.parse();
    return 0;
}
