// Demo server throughput to one client on loopback, beside limits measured in the
// same run: the same messages encoded in-process (compress, frame, scramble) and the
// client's parser reading a recorded server stream.
//
//   BM_ServerKeepAliveAnswers   messages/s: keep-alive answers (type 5, raw) for pipelined keep-alives
//   BM_ServerQuoteRows/R/C      messages/s: type-21 answers of R rows for pipelined quote requests, codec
//                               C (0 zlib, 1 LZO1X-1); 4 rows is the size of a typical update push,
//                               31 a full quote page
//   BM_EncodeQuoteRows/R/C/S    the same answers built and encoded in-process (the server's ceiling);
//                               S = 0 every row formatted and zlib's fastest level, S = 1 the way the
//                               server answers: rows from its per-revision cache, zlib answers of 1 KB
//                               and more as literal-only Huffman streams
//   BM_ClientParserOnStream     the client's ServerParser over a recorded stream of 31-row answers
//   BM_DailyAnswer/E            a day page's answer (series with decisions over 600 days, lettered
//                               history, today and tomorrow, back-test) built; E = 1 also encoded
//   BM_MinutePush/E             one minute-page push (the series of a 5-minute page, its
//                               decisions, a two-record update) built; E = 1 also encoded
//   BM_EncodePagePayloads       the same payloads encoded only (compress, frame, scramble): the limit
//   BM_HuffmanOnlyQuotePages/R/W  the zlib stream of a quote page of R rows (as the server caches them)
//                               made W = 0 by the hand-written literal-only encoder, W = 1 by zlib's
//                               Z_HUFFMAN_ONLY at level 1 with a new stream per page, W = 2 the same
//                               with one stream reset per page; "ratio" is packed / plain bytes

#include "foundation/Protocol.h"
#include "server/Market.h"
#include "server/PagePayloads.h"
#include "server/LiteralDeflate.h"
#include "server/Payloads.h"
#include "server/ServerWire.h"

#include "foundation/Scramblers.h"
#include "link/ClientRead.h"
#include "link/ServerParser.h"
#include "market/MarketStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTcpSocket>

#include <zlib.h>

#include <cstdio>
#include <memory>

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "bench_server";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

// The server executable, one per codec, started once for all benchmarks.
struct Server {
    QProcess process;
    quint16 port = 0;

    explicit Server(const char* codec)
    {
        app();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VQ_DEMO_SERVER_EXE),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet"), QStringLiteral("--date"),
                       QStringLiteral("2024-06-12"), QStringLiteral("--clock"), QStringLiteral("10:30"), QStringLiteral("--speed"),
                       QStringLiteral("0"), QStringLiteral("--alert-every"), QStringLiteral("0"), QStringLiteral("--compression"),
                       QString::fromLatin1(codec)});
        QByteArray line;
        while (!line.contains('\n') && process.waitForReadyRead(60000))
            line += process.readAllStandardOutput();
        port = quint16(line.mid(line.indexOf(':') + 1).trimmed().toUInt());
    }
    ~Server()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

Server& server(int codec = 0)
{
    static Server zlib("zlib");
    if (codec == 0)
        return zlib;
    static Server lzo("lzo");
    return lzo;
}

// A logged-in loopback connection that counts (and keeps, when asked) server frames.
struct Connection {
    QTcpSocket socket;
    QByteArray pending;    // unscrambled bytes of an unfinished frame
    QByteArray recorded;   // unscrambled stream, when recording
    bool record = false;
    qint64 bytes = 0;

    bool open(int codec = 0)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), server(codec).port);
        if (!socket.waitForConnected(10000))
            return false;
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        send(demo::clientTextPacket(proto::cmd::KeepAlive, "2.209;") + demo::clientTextPacket(proto::cmd::Login, "QVhbench,pw"));
        if (waitFrames(8) < 8)   // keep-alive answer, login reply, settings 0..4, user block
            return false;
        send(demo::clientTextPacket(proto::cmd::AllStock, "AllStock"));
        return true;
    }
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // Reads until `n` whole frames have arrived; returns how many did.
    int waitFrames(int n)
    {
        int frames = 0;
        while (frames < n) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(20000))
                break;
            QByteArray chunk = socket.readAll();
            bytes += chunk.size();
            scramble::apply<scramble::unscrambleFromServer>(chunk.data(), std::size_t(chunk.size()));
            if (record)
                recorded += chunk;
            pending += chunk;
            qsizetype at = 0;
            while (pending.size() - at >= 4) {
                const int length = std::uint8_t(pending[at + 2]) | std::uint8_t(pending[at + 3]) << 8;
                if (pending.size() - at < 4 + length)
                    break;
                at += 4 + length;
                ++frames;
            }
            pending.remove(0, at);
        }
        return frames;
    }
    // Drains whatever else the server had queued (the directory after AllStock).
    void settle()
    {
        while (socket.waitForReadyRead(300))
            socket.readAll();
        pending.clear();
    }
};

QByteArray quoteRequest(const demo::Market& m, int first, int rows = 31)
{
    QByteArray text = "0";
    for (int i = 0; i < rows; ++i)
        text += ';' + m.stock((first + i * 7) % m.count()).key;
    return demo::clientTextPacket(proto::cmd::Quotes, text);
}

const demo::Market& market()
{
    static const demo::Market m = [] {
        demo::Market::Config c;
        c.sessionDate = QDate(2024, 6, 12);
        return demo::Market(c);
    }();
    return m;
}

void BM_ServerKeepAliveAnswers(benchmark::State& state)
{
    Connection c;
    if (!c.open()) {
        state.SkipWithError("cannot log in to the demo server");
        return;
    }
    c.settle();
    const int batch = int(state.range(0));
    QByteArray requests;
    for (int i = 0; i < batch; ++i)
        requests += demo::clientTextPacket(proto::cmd::KeepAlive, "2.209;");
    for (auto _ : state) {
        c.send(requests);
        if (c.waitFrames(batch) != batch) {
            state.SkipWithError("answers missing");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["msg/s"] = benchmark::Counter(double(state.iterations() * batch), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ServerKeepAliveAnswers)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ServerQuoteRows(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const int codec = int(state.range(1));
    Connection c;
    if (!c.open(codec)) {
        state.SkipWithError("cannot log in to the demo server");
        return;
    }
    c.settle();
    const int batch = 2000;
    QByteArray requests;
    for (int i = 0; i < batch; ++i)
        requests += quoteRequest(market(), i, rows);
    const qint64 before = c.bytes;
    for (auto _ : state) {
        c.send(requests);
        if (c.waitFrames(batch) != batch) {
            state.SkipWithError("answers missing");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetBytesProcessed(c.bytes - before);
    state.counters["msg/s"] = benchmark::Counter(double(state.iterations() * batch), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ServerQuoteRows)->Args({4, 0})->Args({4, 1})->Args({31, 0})->Args({31, 1})->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_EncodeQuoteRows(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const bool lzo = state.range(1) != 0;
    const bool serverWay = state.range(2) != 0;
    demo::FrameEncoder enc(lzo ? demo::Compression::Lzo : demo::Compression::Zlib);
    demo::payload::QuoteCache cache;
    qint64 n = 0;
    for (auto _ : state) {
        QList<int> indexes;
        for (int k = 0; k < rows; ++k)
            indexes.append(int((n + k * 7) % market().count()));
        if (serverWay)
            benchmark::DoNotOptimize(enc.encode(proto::msg::Quotes, cache.rows(market(), indexes), demo::Packing::Literals));
        else
            benchmark::DoNotOptimize(enc.encode(proto::msg::Quotes, demo::payload::quoteRows(market(), indexes)));
        ++n;
    }
    state.SetItemsProcessed(n);
    state.counters["msg/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeQuoteRows)
    ->Args({4, 0, 0})->Args({4, 1, 0})->Args({31, 0, 0})->Args({31, 1, 0})
    ->Args({4, 0, 1})->Args({4, 1, 1})->Args({31, 0, 1})->Args({31, 1, 1});

void BM_HuffmanOnlyQuotePages(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const int way = int(state.range(1));
    demo::payload::QuoteCache cache;
    std::vector<QByteArray> pages;
    for (int p = 0; p < 64; ++p) {
        QList<int> indexes;
        for (int k = 0; k < rows; ++k)
            indexes.append(int((p * 31 + k * 7) % market().count()));
        pages.push_back(cache.rows(market(), indexes));
    }
    z_stream reused{};
    if (way == 2 && deflateInit2(&reused, 1, Z_DEFLATED, 15, 8, Z_HUFFMAN_ONLY) != Z_OK) {
        state.SkipWithError("deflateInit2");
        return;
    }
    auto zlibWay = [&](const QByteArray& plain, QByteArray& out) {
        z_stream fresh{};
        z_stream* z = &reused;
        if (way == 1) {
            z = &fresh;
            deflateInit2(z, 1, Z_DEFLATED, 15, 8, Z_HUFFMAN_ONLY);
        } else {
            deflateReset(z);
        }
        out.resize(qsizetype(deflateBound(z, uLong(plain.size()))));
        z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
        z->avail_in = uInt(plain.size());
        z->next_out = reinterpret_cast<Bytef*>(out.data());
        z->avail_out = uInt(out.size());
        deflate(z, Z_FINISH);
        out.resize(qsizetype(z->total_out));
        if (way == 1)
            deflateEnd(z);
    };
    qint64 n = 0, plainBytes = 0, packedBytes = 0;
    QByteArray out;
    for (auto _ : state) {
        const QByteArray& plain = pages[std::size_t(n % qint64(pages.size()))];
        out.clear();
        if (way == 0)
            demo::literaldeflate::appendZlib(plain, out);
        else
            zlibWay(plain, out);
        benchmark::DoNotOptimize(out.data());
        plainBytes += plain.size();
        packedBytes += out.size();
        ++n;
    }
    if (way == 2)
        deflateEnd(&reused);
    state.SetItemsProcessed(n);
    state.SetBytesProcessed(plainBytes);
    state.counters["ratio"] = plainBytes ? double(packedBytes) / double(plainBytes) : 0.0;
}
BENCHMARK(BM_HuffmanOnlyQuotePages)->Args({31, 0})->Args({31, 1})->Args({31, 2})->Args({64, 0})->Args({64, 1})->Args({64, 2});

void BM_ClientParserOnStream(benchmark::State& state)
{
    static const QByteArray stream = [] {
        Connection c;
        if (!c.open())
            return QByteArray();
        c.settle();
        c.record = true;
        QByteArray requests;
        for (int i = 0; i < 1000; ++i)
            requests += quoteRequest(market(), i);
        c.send(requests);
        c.waitFrames(1000);
        return c.recorded;
    }();
    if (stream.isEmpty()) {
        state.SkipWithError("no stream recorded");
        return;
    }
    ReceiveRing ring;
    MarketStore store;
    ServerParser parser(ring, store);
    parser.setRegistryKey(QString());
    for (auto _ : state) {
        qsizetype at = 0;
        while (at < stream.size()) {
            const int n = std::min<int>(ring.freeSpace(), int(stream.size() - at));
            for (int i = 0; i < n; ++i)
                ring.put(std::uint8_t(stream[at + i]));
            at += n;
            parser.parse();
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["msg/s"] = benchmark::Counter(double(state.iterations() * 1000), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClientParserOnStream)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A market an hour into its session, and a few shares spread over the directory.
const demo::Market& tradedMarket()
{
    static const demo::Market m = [] {
        demo::Market::Config c;
        c.sessionDate = QDate(2024, 6, 12);
        demo::Market built(c);
        built.advanceTo(3600);
        return built;
    }();
    return m;
}

int shareAt(int n)
{
    const demo::Market& m = tradedMarket();
    int seen = 0;
    for (int i = 0; i < m.count(); i += 97)
        if (m.stock(i).kind == 1 && m.stock(i).subKind == 1 && seen++ == n % 16)
            return i;
    return 100;
}

}  // namespace

void BM_DailyAnswer(benchmark::State& state)
{
    const demo::Market& m = tradedMarket();
    demo::FrameEncoder enc;
    const bool encode = state.range(0) != 0;
    int n = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const int i = shareAt(n++);
        const demo::payload::DailySeries d = demo::payload::dailySeries(m, i);
        const QByteArray parts[3] = {demo::payload::letteredHistory(m.stock(i), d), demo::payload::dailyUpdate(m.stock(i), d),
                                     demo::payload::backTestRecord(m.stock(i), d)};
        for (const QByteArray& p : parts) {
            bytes += p.size();
            if (encode)
                benchmark::DoNotOptimize(enc.encode(proto::msg::DailyRecords, p));
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["answers/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DailyAnswer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MinutePush(benchmark::State& state)
{
    const demo::Market& m = tradedMarket();
    demo::FrameEncoder enc;
    const bool encode = state.range(0) != 0;
    int n = 0;
    for (auto _ : state) {
        const int i = shareAt(n++);
        const demo::payload::MinuteView v = demo::payload::minuteView(m, i, 5);
        const QByteArray p = demo::payload::minuteUpdate(m, v, {v.lastBar(), -1});
        if (encode)
            benchmark::DoNotOptimize(enc.encode(proto::msg::MinuteUpdate, p));
        else
            benchmark::DoNotOptimize(p);
    }
    state.counters["pushes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MinutePush)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EncodePagePayloads(benchmark::State& state)
{
    const demo::Market& m = tradedMarket();
    QList<QByteArray> payloads;
    for (int k = 0; k < 16; ++k) {
        const int i = shareAt(k);
        const demo::payload::DailySeries d = demo::payload::dailySeries(m, i);
        payloads.append(demo::payload::letteredHistory(m.stock(i), d));
    }
    demo::FrameEncoder enc;
    int n = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray& p = payloads[n++ % payloads.size()];
        bytes += p.size();
        benchmark::DoNotOptimize(enc.encode(proto::msg::DailyRecords, p));
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_EncodePagePayloads)->Unit(benchmark::kMicrosecond);
