#pragma once

// Server payloads of the chart pages for the function-window tests: a daily history, a
// minute history, a tick list and a trade list of the lightning panel.

#include <QByteArray>

#include <cstdint>

namespace payloads {

// A type-2 daily history as the server sends it: "key;decimals;" u16 count, then per bar
// i32 date, f64 open, high, low, close, u32 volume and four ';'-terminated texts.
inline QByteArray dailyHistory(const QByteArray& key, int bars)
{
    QByteArray p = key + ";2;";
    auto put = [&p](const auto& v) { p.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(std::uint16_t(bars));
    for (int i = 0; i < bars; ++i) {
        const bool prediction = i == bars - 1;
        put(std::int32_t(prediction ? 0 : 1704067200 + i * 86400));
        const double close = 10.0 + (i % 7) * 0.1;
        put(close - 0.05);
        put(close + 0.2);
        put(close - 0.2);
        put(close);
        put(std::uint32_t(1000 + i));
        p += ";" + QByteArray::number(close - 0.1, 'f', 2) + ";" + QByteArray::number(close - 0.05, 'f', 2) + ";" +
             (i == 5 ? "B" : "") + ";";
    }
    return p;
}

// A minute history "key;period;2;" u16 count, then per bar i32 time, 4 f64 prices, 8 i32
// and four ';'-terminated texts; the last bar is the prediction.
inline QByteArray minuteHistory(const QByteArray& key, int period, int bars)
{
    QByteArray p = key + ';' + QByteArray::number(period) + ";2;";
    auto put = [&p](const auto& v) { p.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(std::uint16_t(bars));
    for (int i = 0; i < bars; ++i) {
        put(std::int32_t(i == bars - 1 ? -1 : 1718182800 + i * period * 60));
        const double close = 10.0 + (i % 5) * 0.1;
        put(close - 0.05);
        put(close + 0.2);
        put(close - 0.2);
        put(close);
        for (int k = 0; k < 8; ++k)
            put(std::int32_t(k - 3));
        p += ";" + QByteArray::number(close - 0.1, 'f', 2) + ";" + QByteArray::number(close - 0.15, 'f', 2) + ";" +
             (i == 4 ? "B" : "") + ";";
    }
    return p;
}

// A tick list "key;dec,prevClose;n;c;" and c ticks of 20 bytes; or with the small
// chart's "number;side;" in front.
inline QByteArray tickList(const QByteArray& key, int ticks)
{
    QByteArray p = key + ";2,10.00,10.1,10.3,9.9,10.2;241;" + QByteArray::number(ticks) + ';';
    auto put = [&p](const auto& v) { p.append(reinterpret_cast<const char*>(&v), sizeof v); };
    for (int i = 0; i < ticks; ++i) {
        put(std::int32_t(1718182800 + 60 * i));
        put(float(10 + 0.01 * (i % 9)));
        put(float(10));
        put(std::int32_t(100 + i));
        put(std::int32_t(0));
    }
    return p;
}

// A full trade list "1,<code>,2,1000,0,n,..." of `n` one-tick steps for the lightning panel.
inline QByteArray tradeList(const QByteArray& code, int n)
{
    QByteArray p = "\x01" "1," + code + ",2,1000,0," + QByteArray::number(n) + ",1718182800,0,54000;";
    for (int i = 0; i < n; ++i)
        p += "T1,P" + QByteArray(i % 7 < 4 ? "1" : "-1") + ",B-1,A1,V" + QByteArray::number(1 + i % 5) + ';';
    return p;
}

}  // namespace payloads
