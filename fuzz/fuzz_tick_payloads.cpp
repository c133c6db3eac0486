// Feeds arbitrary payloads to the tick chart's intake: the first byte picks the
// operation (low two bits: tick page, small chart, page file, ".up" file) and the state
// (bit 2: Taiwan mode, bit 3: start with a full day of slots); the rest is the payload.
// After each operation the scale, the grid and the volume steps are worked out.
#include "charts/TickData.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t op = data[0];
    const bool china = !(op & 4);
    STOCK_NAME e{};
    std::strcpy(e.key, "K1");
    std::strcpy(e.code, china ? "600001" : "2330");
    e.kind = 1;
    e.decimals = 2;
    TickSeries up, down;
    up.setStock(e);
    if (op & 8) {
        up.ticks.resize(241);
        up.quote.setValue(quotecol::PreviousClose, 10);
    }
    TickIntakeContext ctx;
    ctx.chinaMode = china;
    ctx.windowNumber = 1;
    const QByteArrayView p(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QByteArray bytes(p.data(), p.size());
    switch (op & 3) {
    case 0: intakeTicks(up, p, ctx); break;
    case 1: intakeSmallTicks(up, down, p, ctx); break;
    case 2: tickdata::decodeTickFile(bytes, tickdata::FileKind::Page, up); break;
    default: {
        QByteArray key;
        tickdata::decodeTickFile(bytes, tickdata::FileKind::Up, up, &key);
        tickdata::tickFilePath(QStringLiteral("/tmp/none"), key, tickdata::FileKind::Down);
        break;
    }
    }
    for (TickSeries* s : {&up, &down}) {
        const TickSummary sum = summarize(*s);
        const TickScale sc = tickScale(*s, sum, 300, china);
        tickGrid(*s, sc, 150, 12, china);
        volumeStep(sum.maxVolume, 8);
    }
    return 0;
}
