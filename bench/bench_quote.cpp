// The quote table under a live stream: a 5,000-stock list scrolled page by page, and
// 2,000 lettered updates per second applied in batches of 100 (one message every
// 50 ms) through the item model, with the flash animation stepping at its 60 ms pace.
// Each figure is printed beside the cost of only decoding the same updates (splitting
// and number parsing), measured in the same run. One iteration of the stream is one
// second of market. The grid's full repaint is printed beside the same model drawn
// by a plain QTableView with the default delegate.
#include "funcwin/QuoteModel.h"
#include "funcwin/QuoteTable.h"
#include "funcwin/ui/QuoteGrid.h"

#include "market/MarketStore.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <vector>

namespace {

constexpr int kStocks = 5000;
constexpr int kUpdatesPerSecond = 2000;
constexpr int kBatch = 100;

void ensureGui()
{
    if (QApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_quote";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// A grid over the table showing 31 rows, 1100 px wide.
void layOut(QuoteGrid& grid)
{
    grid.resize(1100, 32 * grid.rowPitch() + grid.horizontalBar()->sizeHint().height());
    grid.relayout();
}

std::vector<STOCK_NAME> directory()
{
    std::vector<STOCK_NAME> v(kStocks);
    for (int i = 0; i < kStocks; ++i) {
        STOCK_NAME& s = v[std::size_t(i)];
        std::memset(&s, 0, sizeof s);
        const QByteArray code = QByteArray::number(600000 + i);
        std::memcpy(s.code, code.constData(), std::size_t(code.size()));
        const QByteArray key = "SH" + code;
        std::memcpy(s.key, key.constData(), std::size_t(key.size()));
        std::memcpy(s.name, "\xD6\xD0\xB9\xFA\xD2\xF8\xD0\xD0", 8);   // GB text
        s.kind = 1;
        s.decimals = 2;
        s.priceScale = 100;
    }
    return v;
}

// One second of update messages for the rows top..top+30, every record a full one.
std::vector<QByteArray> updateMessages(int top, uint32_t seed)
{
    std::vector<QByteArray> out;
    QByteArray msg;
    for (int n = 0; n < kUpdatesPerSecond; ++n) {
        seed = seed * 1664525u + 1013904223u;
        const int row = top + int(seed >> 8) % 31;
        const int P = 1000 + int(seed >> 12) % 200;
        msg += "E1,A" + QByteArray::number(600000 + row) + ",B2,N" + QByteArray::number(P) + ",R" +
               QByteArray::number(P - 1050) + ",U" + QByteArray::number(P - 1155) + ",D" + QByteArray::number(P - 945) +
               ",H-" + QByteArray::number(seed % 20) + ",L" + QByteArray::number(seed % 17) + ",V" +
               QByteArray::number(100000 + n * 7) + ",W" + QByteArray::number(seed % 900) + ",M" +
               QByteArray::number(5000000 + n * 311) + ",a1'2'3'4'5,b100'200'300'400'500,c-1'-2'-3'-4'-5,d11'22'33'44'55;";
        if ((n + 1) % kBatch == 0) {
            out.push_back(msg);
            msg.clear();
        }
    }
    return out;
}

// Only decodes: splits records and fields and parses every number.
double decodeOnly(const QByteArray& msg)
{
    double sum = 0;
    const char* p = msg.constData();
    const char* end = p + msg.size();
    while (p < end) {
        const char* recEnd = static_cast<const char*>(std::memchr(p, ';', std::size_t(end - p)));
        if (!recEnd)
            recEnd = end;
        while (p < recEnd) {
            const char* f = static_cast<const char*>(std::memchr(p, ',', std::size_t(recEnd - p)));
            if (!f)
                f = recEnd;
            const char* v = p + 1;
            while (v < f) {
                const char* q = static_cast<const char*>(std::memchr(v, '\'', std::size_t(f - v)));
                if (!q)
                    q = f;
                double d = 0;
                std::from_chars(v, q, d);
                sum += d;
                v = q + 1;
            }
            p = f + 1;
        }
        p = recEnd + 1;
    }
    return sum;
}

void BM_UpdateStreamSecond(benchmark::State& state)
{
    ensureGui();
    MarketStore store;
    const auto dir = directory();
    C_QUOTE table(store, true);
    QuoteModel model(table);
    table.setList(dir.data(), kStocks);
    table.setRowsThatFit(31);
    const auto messages = updateMessages(0, 7);
    for (auto _ : state) {
        // 20 messages, one per 50 ms, and the flash step every 60 ms.
        for (int ms = 0; ms < 1000; ms += 10) {
            if (ms % 50 == 0)
                table.applyUpdates(messages[std::size_t(ms / 50)]);
            if (ms % 60 == 0)
                model.flashStep();
        }
    }
    state.counters["updates/s"] = kUpdatesPerSecond;
    state.SetLabel("CPU per second of market; /1 s = share of one core");
}
BENCHMARK(BM_UpdateStreamSecond)->Unit(benchmark::kMillisecond);

void BM_DecodeOnlySecond(benchmark::State& state)
{
    const auto messages = updateMessages(0, 7);
    for (auto _ : state) {
        double sum = 0;
        for (const QByteArray& m : messages)
            sum += decodeOnly(m);
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("splitting and number parsing of the same second alone");
}
BENCHMARK(BM_DecodeOnlySecond)->Unit(benchmark::kMillisecond);

void BM_FullRepaint(benchmark::State& state)
{
    ensureGui();
    MarketStore store;
    const auto dir = directory();
    C_QUOTE table(store, true);
    table.setList(dir.data(), kStocks);
    QuoteGrid grid(table);
    layOut(grid);
    for (const QByteArray& m : updateMessages(0, 11))
        table.applyUpdates(m);
    QImage image(1100, 32 * grid.rowPitch(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        grid.paintGrid(p, image.rect());
    }
    state.SetLabel("31 rows x visible columns, 1100 px wide");
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

// The limit the custom grid is measured against: the same model, rows and columns
// drawn by a QTableView with the default delegate (which reads the same roles).
void BM_FullRepaintTableView(benchmark::State& state)
{
    ensureGui();
    MarketStore store;
    const auto dir = directory();
    C_QUOTE table(store, true);
    table.setList(dir.data(), kStocks);
    QuoteGrid grid(table);
    layOut(grid);
    for (const QByteArray& m : updateMessages(0, 11))
        table.applyUpdates(m);
    QTableView view;
    view.setModel(&grid.model());
    view.verticalHeader()->hide();
    view.verticalHeader()->setMinimumSectionSize(1);
    view.verticalHeader()->setDefaultSectionSize(grid.rowPitch());
    view.horizontalHeader()->setFixedHeight(grid.rowPitch());
    for (int c = 0; c < kQuoteDisplayColumns; ++c)
        view.setColumnWidth(c, grid.columnWidth(c) + QuoteGrid::kGridLineWidth);
    view.setFont(QFont(QStringLiteral("monospace"), 9, QFont::Bold));
    view.resize(1100, 32 * grid.rowPitch());
    QImage image(view.size(), QImage::Format_RGB32);
    for (auto _ : state)
        view.render(&image);
    state.SetLabel("QTableView + default delegate, same model and size");
}
BENCHMARK(BM_FullRepaintTableView)->Unit(benchmark::kMicrosecond);

// Scrolling the 5,000-stock list by one row: reformat of the page and a new code list.
void BM_ScrollOneRow(benchmark::State& state)
{
    ensureGui();
    MarketStore store;
    const auto dir = directory();
    C_QUOTE table(store, true);
    QuoteModel model(table);
    table.setList(dir.data(), kStocks);
    table.setRowsThatFit(31);
    int top = 0;
    for (auto _ : state) {
        top = (top + 1) % (kStocks - 31);
        table.topChanged(top);
        benchmark::DoNotOptimize(table.visibleCodeList().size());
    }
}
BENCHMARK(BM_ScrollOneRow)->Unit(benchmark::kMicrosecond);

}  // namespace
