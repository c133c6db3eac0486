// Receive and parse throughput of a realistic server stream, beside plain
// decompression of the same payloads in the same run.
//
// The stream: a 5,000-entry directory in five parts, the stock states, the list
// messages, and 10,000 quote payloads of 2 to 6 KB (half zlib, half LZO), all
// scrambled and framed as the server sends them. Figures are MB/s of wire bytes.
#include "foundation/Protocol.h"
#include "foundation/Lzo1xCompressor.h"
#include "foundation/Scramblers.h"
#include "foundation/ZlibCodec.h"
#include "link/ClientRead.h"
#include "link/LinkProtocol.h"
#include "link/LinkSocket.h"
#include "link/ListMessages.h"
#include "link/ServerParser.h"
#include "market/MarketStore.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>

namespace {

constexpr int kEntries = 5000;
constexpr int kParts = 5;
constexpr int kQuotes = 10000;

// Payloads are kept with their codec so the decompression benchmarks can unpack the exact bytes of
// the stream.
struct Payload {
    int type;
    QByteArray packed;  // what travels in the frame
    bool lzo;
};

struct Stream {
    QList<Payload> payloads;
    QByteArray wire;       // scrambled frames
    // Frame sizes summed per codec, so the zlib-only and LZO-only figures are rates over their own
    // share of the wire.
    qint64 zlibWire = 0;   // wire bytes of the zlib-packed payloads
    qint64 lzoWire = 0;
};

// For example, code(42) is "600042".
QByteArray code(int i)
{
    return QByteArray::number(600000 + i);
}

QByteArray quoteRows(std::mt19937& rng)
{
    // Quote rows of a window: key, name and a dozen prices and volumes each.
    QByteArray text;
    // Between 20 and 60 rows; a value such as 12345 is written "123.45".
    const int rows = 20 + int(rng() % 41);
    for (int r = 0; r < rows; ++r) {
        const int i = int(rng() % kEntries);
        text += "0" + code(i) + ",Stock" + QByteArray::number(i);
        for (int f = 0; f < 12; ++f) {
            const unsigned v = rng() % 200000;
            text += ',' + QByteArray::number(v / 100) + '.' + QByteArray::number(v % 100);
        }
        text += ";";
    }
    return text;
}

const Stream& stream()
{
    static const Stream s = [] {
        Stream out;
        W_LZO1X_Compressor lzo(1);
        auto add = [&](int type, const QByteArray& plain, bool useLzo) {
            const QByteArray packed = useLzo ? lzo.compress(plain) : *zlibCompress(plain);
            // Aborts rather than time a stream with an empty frame or one above
            // proto::kMaxFrameLength.
            if (packed.isEmpty() || packed.size() > proto::kMaxFrameLength)
                std::abort();
            out.payloads.append({type, packed, useLzo});
            const QByteArray frame = wire::scrambledServerMessage(type, packed);
            out.wire += frame;
            (useLzo ? out.lzoWire : out.zlibWire) += frame.size();
        };

        // 1,000 entries per part; each part starts "5000,5,<part>," and ends its entries with
        // \x01; odd-numbered parts use LZO.
        const int perPart = kEntries / kParts;
        for (int part = 0; part < kParts; ++part) {
            QByteArray text = QByteArray::number(kEntries) + ',' + QByteArray::number(kParts) + ',' +
                              QByteArray::number(part) + ',';
            for (int i = part * perPart; i < (part + 1) * perPart; ++i)
                text += "1,0," + QByteArray::number(i % 40) + ",2," + code(i) + ",Stock" + QByteArray::number(i) + '\x01';
            add(proto::msg::Directory, text, part % 2 == 1);
        }
        QByteArray states;
        // Every third entry gets a state: entry 3 gives "30600003;".
        for (int i = 0; i < kEntries; i += 3)
            states += QByteArray::number(i % 4) + "0" + code(i) + ';';
        add(proto::msg::StockStates, states, false);

        QByteArray ranking, buySell, gains, screening, picks;
        for (int i = 0; i < 60; ++i) {
            // Sixty rows per list, with keys spread over the directory by i * 37 modulo 5,000.
            const QByteArray key = "0" + code(i * 37 % kEntries);
            ranking += key + ",Stock," + QByteArray::number(i) + "," + (i % 2 ? "-" : "") + "12.5,3,4;";
            buySell += QByteArray(i % 2 ? "1," : "0,") + key + ",Stock,10.2,11.3,5;";
            gains += key + ",Stock,10.2,1.5;";
            screening += key + ",2;";
            picks += key + ",1,2;";
        }
        add(proto::msg::EnergyDaily, ranking, false);
        add(proto::msg::EnergyIntraday, ranking, true);
        add(proto::msg::BuySellLists, buySell, false);
        add(proto::msg::GainByAmount, gains, true);
        add(proto::msg::GainByPercent, gains, false);
        add(proto::msg::DailyScreening, "head;" + screening, true);
        add(proto::msg::PickLists, "a:" + picks + ":" + picks, false);

        std::mt19937 rng(42);
        // Even quotes use zlib and odd ones LZO, 5,000 each.
        for (int q = 0; q < kQuotes; ++q)
            add(proto::msg::Quotes, quoteRows(rng), q % 2 == 1);
        return out;
    }();
    return s;
}

// Serves the prepared wire from memory, reporting at most burst bytes at a time, so the reader
// receives the stream in 64 KiB slices; writes are dropped.
struct BurstSocket : LinkSocket {
    const QByteArray* data = nullptr;
    qint64 at = 0;
    qint64 burst = 65536;  // bytes the network delivers per tick
    bool isConnected() const override { return true; }
    qint64 bytesAvailable() const override { return std::min(burst, data->size() - at); }
    qint64 read(char* out, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, data->size() - at);
        std::memcpy(out, data->constData() + at, size_t(n));
        at += n;
        return n;
    }
    qint64 write(const char*, qint64 size) override { return size; }
    void close() override {}
};

struct CountingWindow : FunctionWindowSink {
    qint64 bytes = 0;
    // Adding the first byte's value makes the sink read the payload as well as count it.
    void onServerData(WindowData, int, QByteArrayView payload) override { bytes += payload.size() + payload[0]; }
};

struct CountingLists : ListWindowSink {
    int messages = 0;
    void onListMessage(int, const ListMessageResult& r) override { messages += int(r.windows.size()); }
};

// Decompresses every payload once; returns the bytes produced.
qint64 decompressAll(const Stream& s, bool zlibOnes, bool lzoOnes)
{
    // One output buffer, reused by every call and both codecs.
    static std::vector<char> out(proto::kPayloadCapacity);
    static W_LZO1X_Compressor lzo(1);
    qint64 produced = 0;
    for (const Payload& p : s.payloads) {
        // Skips the payloads of any codec not selected.
        if (p.lzo ? !lzoOnes : !zlibOnes)
            continue;
        if (p.lzo) {
            std::size_t n = out.size() - 1;
            if (!lzo.decompress(p.packed.constData(), size_t(p.packed.size()), out.data(), &n))
                std::abort();
            produced += qint64(n);
        } else {
            const ZlibInflateResult r = zlibDecompress(p.packed.constData(), size_t(p.packed.size()), out.data(), out.size() - 1);
            if (!r.ok())
                std::abort();
            produced += qint64(r.produced);
        }
    }
    return produced;
}

// One receive-and-parse pass over the whole stream with a fresh client.
void receiveAndParse(const Stream& s)
{
    MarketStore store;
    store.setChinaMode(true);
    ReceiveRing ring;
    qint64 now = 0;
    // A clock the loop moves on by kTickMs per tick, so the reader's timing does not depend on
    // wall time.
    wire::Clock clock = [&now] { return now; };
    C_READ_DATA reader(ring, clock);
    ServerParser parser(ring, store, clock);
    parser.setRegistryKey(QString());
    parser.setTextMode(true, true, false);
    parser.setReader(&reader);
    CountingWindow window;
    CountingLists lists;
    parser.addFunctionWindow(&window);
    parser.addListSink(&lists);
    BurstSocket socket;
    socket.data = &s.wire;
    reader.setSocket(&socket);
    // Each time the reader has data ready, the parser runs on the ring they share.
    QObject::connect(&reader, &C_READ_DATA::dataReady, [&parser] { parser.parse(); });
    // Ticks until the socket has handed over every wire byte.
    while (socket.at < s.wire.size()) {
        now += C_READ_DATA::kTickMs;
        reader.tick();
    }
    // Aborts if the directory is incomplete or no list message came through, so a broken pass is
    // never reported as a fast one.
    if (!store.directoryLoaded() || store.count() != kEntries || lists.messages == 0)
        std::abort();
    benchmark::DoNotOptimize(window.bytes);
}

// CPU time of this thread: other processes on a shared machine do not count.
double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Returns the fastest of reps runs, in thread CPU seconds.
double secondsOf(const std::function<void()>& f, int reps)
{
    double best = 1e30;
    for (int i = 0; i < reps; ++i) {
        const double t0 = threadSeconds();
        f();
        best = std::min(best, threadSeconds() - t0);
    }
    return best;
}

void BM_DecompressZlib(benchmark::State& state)
{
    const Stream& s = stream();
    for (auto _ : state)
        benchmark::DoNotOptimize(decompressAll(s, true, false));
    state.SetBytesProcessed(state.iterations() * s.zlibWire);
}

void BM_DecompressLzo(benchmark::State& state)
{
    const Stream& s = stream();
    for (auto _ : state)
        benchmark::DoNotOptimize(decompressAll(s, false, true));
    state.SetBytesProcessed(state.iterations() * s.lzoWire);
}

void BM_DecompressAll(benchmark::State& state)
{
    const Stream& s = stream();
    for (auto _ : state)
        benchmark::DoNotOptimize(decompressAll(s, true, true));
    state.SetBytesProcessed(state.iterations() * s.wire.size());
}

void BM_ReceiveAndParse(benchmark::State& state)
{
    const Stream& s = stream();
    for (auto _ : state)
        receiveAndParse(s);
    state.SetBytesProcessed(state.iterations() * s.wire.size());

    // The same-run limit: decompression alone of the same payloads against
    // receive-and-parse, best of 5 each in thread CPU time.
    const double mb = double(s.wire.size()) / 1e6;
    // Measured after the timed loop, so the benchmark's own figure does not include it; a ratio of
    // 0.4 means parsing took 2.5 times as long as decompression alone.
    const double decompress = secondsOf([&] { decompressAll(s, true, true); }, 5);
    const double parse = secondsOf([&] { receiveAndParse(s); }, 5);
    state.counters["wire_MB"] = mb;
    state.counters["parse_MBps"] = mb / parse;
    state.counters["decompress_MBps"] = mb / decompress;
    state.counters["ratio"] = decompress / parse;
}

}  // namespace

BENCHMARK(BM_DecompressZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressLzo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveAndParse)->Unit(benchmark::kMillisecond);
