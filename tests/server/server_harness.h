#pragma once

// Helpers of the demo-server tests: the real server executable on a free port, a
// loopback client that sends packets the way the client program does and decodes
// frames with a small decoder of its own, and the client's own parser fed with the
// same bytes.

#include "foundation/Protocol.h"
#include "demo_server_process.h"

#include "server/ServerWire.h"

#include "foundation/Lzo1xCompressor.h"
#include "foundation/Scramblers.h"
#include "foundation/ZlibCodec.h"
#include "link/ClientRead.h"
#include "link/ListMessages.h"
#include "link/ServerParser.h"
#include "market/MarketStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace harness {

// Sockets, processes and timers need an application object and its event loop.
inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "server_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Arguments every test server gets: a fixed day and a short history keep the
// start-up quick and the market the same from run to run.
inline QStringList baseArguments()
{
    return {QStringLiteral("--date"), QStringLiteral("2024-06-12"), QStringLiteral("--history-days"), QStringLiteral("60"),
            QStringLiteral("--seed"), QStringLiteral("11")};
}

// The real server with the base arguments plus the test's own.
class ServerProcess : public DemoServerProcess {
public:
    bool start(const QStringList& args, quint16 port = 0)
    {
        ensureApplication();
        return DemoServerProcess::start(QStringLiteral(VQ_DEMO_SERVER_EXE), baseArguments() + args, port);
    }
};

struct Frame {
    int type = -1;
    QByteArray packed;   // as on the wire after unscrambling
    QByteArray plain;    // decompressed (or the packed bytes for the raw types)
    bool zlib = false;
    bool lzo = false;
};

// Independent frame decoder: sync byte, type code, 16-bit length, payload; then the
// payload decompressed by its first byte. Faults are collected, not thrown.
class FrameDecoder {
public:
    void feed(const QByteArray& unscrambled)
    {
        m_buffer += unscrambled;
        for (;;) {
            const qsizetype sync = m_buffer.indexOf(char(0x08));
            if (sync < 0) {
                skipped += m_buffer.size();
                m_buffer.clear();
                return;
            }
            skipped += sync;
            m_buffer.remove(0, sync);
            if (m_buffer.size() < 4)
                return;
            const int length = std::uint8_t(m_buffer[2]) | (std::uint8_t(m_buffer[3]) << 8);
            if (length < 1 || length > 32767) {
                faults.append(QStringLiteral("bad length %1").arg(length));
                m_buffer.remove(0, 4);
                continue;
            }
            if (m_buffer.size() < 4 + length)
                return;
            Frame f;
            f.type = std::uint8_t(std::uint8_t(m_buffer[1]) - 24);
            f.packed = m_buffer.mid(4, length);
            m_buffer.remove(0, 4 + length);
            decompress(f);
            frames.append(f);
        }
    }
    qsizetype partialBytes() const { return m_buffer.size(); }

    QList<Frame> frames;
    QStringList faults;
    qsizetype skipped = 0;

private:
    void decompress(Frame& f)
    {
        if (f.type == proto::msg::KeepAliveAnswer || f.type == proto::msg::Ignored6 || f.type == proto::msg::Ignored12 || f.type == proto::msg::Redirect) {
            f.plain = f.packed;
            return;
        }
        if (f.packed[0] == 'x') {
            f.zlib = true;
            int code = 0;
            const std::optional<QByteArray> out = zlibDecompress(f.packed, 139999, &code);
            if (out)
                f.plain = *out;
            else
                faults.append(QStringLiteral("type %1: zlib error %2").arg(f.type).arg(code));
            return;
        }
        f.lzo = true;
        std::vector<char> out(140000);
        std::size_t produced = 139999;
        if (m_lzo.decompress(f.packed.constData(), std::size_t(f.packed.size()), out.data(), &produced))
            f.plain = QByteArray(out.data(), qsizetype(produced));
        else
            faults.append(QStringLiteral("type %1: LZO error %2").arg(f.type).arg(m_lzo.lastError()));
    }

    QByteArray m_buffer;
    W_LZO1X_Compressor m_lzo{1};
};

struct RecordingLists : ListWindowSink {
    QList<int> types;
    QList<ListMessageResult> results;
    void onListMessage(int type, const ListMessageResult& result) override
    {
        types.append(type);
        results.append(result);
    }
    const ListMessageResult* last(int type) const
    {
        for (qsizetype i = types.size() - 1; i >= 0; --i)
            if (types[i] == type)
                return &results[i];
        return nullptr;
    }
};

struct RecordingPayloads : PayloadSink {
    QList<QPair<int, QByteArray>> got;
    void onPayload(int type, QByteArrayView payload) override { got.append({type, payload.toByteArray()}); }
};

// The client's own receive side: its parser and market store, fed unscrambled bytes.
struct ClientCore {
    explicit ClientCore(bool china)
        : parser(ring, store)
    {
        store.setChinaMode(china);
        parser.setTextMode(china, china, !china);
        parser.setRegistryKey(QString());
        parser.setAlertBeep(&beep);
        parser.addListSink(&lists);
        parser.setScreeningSink(&screening);
    }
    void feed(const QByteArray& unscrambled)
    {
        qsizetype at = 0;
        while (at < unscrambled.size()) {
            const int n = std::min<int>(ring.freeSpace(), int(unscrambled.size() - at));
            for (int i = 0; i < n; ++i)
                ring.put(std::uint8_t(unscrambled[at + i]));
            at += n;
            parser.parse();
        }
    }

    ReceiveRing ring;
    MarketStore store;
    AlertBeep beep;
    ServerParser parser;
    RecordingLists lists;
    RecordingPayloads screening;
};

// A loopback client of the demo server.
class WireClient {
public:
    explicit WireClient(bool china = true)
        : core((ensureApplication(), china))
    {
    }

    bool connectTo(quint16 port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket.waitForConnected(10000))
            return false;
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { pump(); });
        return true;
    }
    void sendText(std::uint8_t code, const QByteArray& text) { socket.write(demo::clientTextPacket(code, text)); }
    void sendBinary(std::uint8_t code, const QByteArray& payload) { socket.write(demo::clientBinaryPacket(code, payload)); }
    void keepAlive() { sendText(proto::cmd::KeepAlive, "2.209;"); }
    void login(const QByteArray& user, const QByteArray& password = "pw")
    {
        keepAlive();
        sendText(proto::cmd::Login, "QVh" + user + ',' + password);
    }
    // Directory request and the list requests in the client's order.
    void requestDirectoryAndLists()
    {
        sendText(proto::cmd::AllStock, "AllStock");
        sendText(proto::cmd::BuySellOrSynthesis, "Request BS;");
        sendText(proto::cmd::BuySellOrSynthesis, "Request Synthesis;");
        sendText(proto::cmd::FuturesIndex, "Request futures index;");
        sendText(proto::cmd::GainMoney, "Request gain money list;");
        sendText(proto::cmd::GainPercent, "Request gain percent list;");
        sendText(proto::cmd::RealtimeEnergy, "Request realtime energy;");
        sendText(proto::cmd::SelectStock, "Request select stock " + QByteArray::fromHex("bd4cabe1") + ';');
        sendText(proto::cmd::SelectStock, "Request select stock " + QByteArray::fromHex("a759aec9") + ';');
    }

    void pump()
    {
        QByteArray chunk = socket.readAll();
        if (chunk.isEmpty())
            return;
        raw += chunk;
        if (tunnel) {
            tunnelBytes += chunk;
            return;
        }
        scramble::apply<scramble::unscrambleFromServer>(chunk.data(), std::size_t(chunk.size()));
        decoder.feed(chunk);
        core.feed(chunk);
    }
    bool waitFor(const std::function<bool()>& done, int ms = 20000)
    {
        return QTest::qWaitFor([&] {
            pump();
            return done();
        }, ms);
    }
    int count(int type) const
    {
        int n = 0;
        for (const Frame& f : decoder.frames)
            n += f.type == type;
        return n;
    }
    const Frame* first(int type) const
    {
        for (const Frame& f : decoder.frames)
            if (f.type == type)
                return &f;
        return nullptr;
    }
    QList<Frame> all(int type) const
    {
        QList<Frame> out;
        for (const Frame& f : decoder.frames)
            if (f.type == type)
                out.append(f);
        return out;
    }
    bool waitForType(int type, int n = 1, int ms = 20000)
    {
        return waitFor([&] { return count(type) >= n; }, ms);
    }

    QTcpSocket socket;
    QByteArray raw;
    bool tunnel = false;       // bytes kept raw in tunnelBytes, not decoded
    QByteArray tunnelBytes;
    FrameDecoder decoder;
    ClientCore core;
};

}  // namespace harness
