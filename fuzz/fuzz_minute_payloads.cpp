// Feeds arbitrary payloads to the minute chart's intake: the first byte picks the
// operation (low two bits: history, update, strength block, data file) and the state
// (bit 2: Taiwan mode, bit 3: start with a few stored bars, bit 4: an old server
// version without the period field); the rest is the payload. After each operation the
// trade codes are replayed and the sensor marks, band colours and read-out run.
#include "charts/MinuteData.h"
#include "charts/MinuteRules.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t op = data[0];
    const bool china = !(op & 4);
    MinuteChartData d;
    STOCK_NAME e{};
    std::strcpy(e.key, "K1");
    std::strcpy(e.code, "K1");
    e.kind = (op & 32) ? 5 : 1;
    e.decimals = 2;
    setDayChartStock(d.stock, e, china);
    d.period = 5;
    if (op & 8) {
        static const char* const kCodes[] = {"B", "S", "LS", "PBB", "PB", "LSS"};
        for (int i = 0; i < 6; ++i) {
            MinuteBar b;
            b.open = 10 + i;
            b.high = 11 + i * 1.01;
            b.low = 9 + i;
            b.close = 10.5 + i;
            b.navigation = 10;
            b.flows[3] = i % 2 ? 2 : -2;
            std::strcpy(b.tradeCode, kCodes[i]);
            std::strcpy(b.timeText, "2024/06/12 09:00");
            d.bars.push_back(b);
        }
    }
    MinuteIntakeContext ctx;
    ctx.chinaMode = china;
    ctx.serverVersion = (op & 16) ? 1.10 : kDailyProtocolVersion;
    const QByteArrayView p(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (op & 3) {
    case 0: intakeMinuteHistory(d, p, ctx); break;
    case 1: intakeMinuteUpdate(d, p, ctx); break;
    case 2: intakeMinuteStrength(d, p, ctx); break;
    default: minutedata::decodeMinuteFile(QByteArray(p.data(), p.size()), d); break;
    }
    minuterules::deriveSensorMarks(d.bars, china);
    minuterules::deriveBandColours(d.bars, 1, 2);
    const std::vector<minuterules::BarTrade> trades = minuterules::replayTrades(d.bars);
    const readout::ReadoutMode mode{china, china};
    for (int i = 0; i < d.count(); ++i)
        minuterules::infoColumn(d, trades, i, mode);
    return 0;
}
