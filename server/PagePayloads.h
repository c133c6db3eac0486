#pragma once

// Plain payloads of the chart pages and the other per-window messages: daily bars and
// their decision values, minute bars, tick data, the transaction list, the market
// trend, stock messages, reference conditions and screening results, futures series.
// Each builder returns the bytes exactly as the client's parser reads them after
// decompression. Builders that may grow with the data keep to kMaxPartBytes, so every
// payload fits one frame with either codec; where bars must be left out, the oldest go.

#include "server/Decisions.h"
#include "server/Intraday.h"
#include "server/Market.h"
#include "server/Payloads.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace demo::payload {

// A price as the client reads it in binary records (units / 10^decimals).
double price(const DemoStock& s, std::int64_t units);
// Those prices appended as f64, in order.
void putPrices(QByteArray& out, const DemoStock& s, std::initializer_list<std::int64_t> units);
// Those prices appended as decimal texts, each followed by ';' (empty when not above 0).
void putPriceTexts(QByteArray& out, const DemoStock& s, std::initializer_list<std::int64_t> units);

// ---- daily ----------------------------------------------------------------------------

// The daily series of a stock as the pages get it: the history, today's bar once the
// stock has traded, and last the prediction bar for the next day (date 0), each with
// its decision values.
struct DailySeries {
    std::vector<DailyBar> bars;
    std::vector<DailyDecision> decisions;
    int size() const { return int(bars.size()); }
};
DailySeries dailySeries(const Market& m, int index);
// The prediction bar after `last`: its close carried along the stock's drift.
DailyBar predictionBar(const DemoStock& s, const DailyBar& last);

// Type 2: "K;dec;" u16 count, then per bar i32 date, f64 open, high, low, close, u32
// volume and the texts "traded;decision;navigation;signal;" (empty when there is no
// value). The newest bars that fit; *firstBar (optional) gets the index of the first.
QByteArray dailyHistory(const DemoStock& s, const DailySeries& d, int* firstBar = nullptr);
QByteArray dailyHistory(const Market& m, int index);
inline constexpr int kDailyBarBytes = 40;
// Type 14: "K;" then per bar from firstBar on "retail,middle,large,main,invEnergy,
// invAverage,invDirection,energyPercent;".
QByteArray dailyIndicators(const DemoStock& s, const DailySeries& d, int firstBar);
// Type 105: "K;" then the last two bars (today, the prediction) as 112-byte records.
QByteArray dailyUpdate(const DemoStock& s, const DailySeries& d);
inline constexpr int kDailyUpdateRecordBytes = 112;
// Type 109, sub-kinds 10, 11, 12: byte sub-kind, "kind,code,dec,count;" then per bar
// i32 date and the lettered list "N..,O..,...;" for bars [from, to).
QByteArray letteredBars(const DemoStock& s, const DailySeries& d, proto::daily::Kind subKind, int from, int to);
// 109/10 with the newest bars that fit; 109/12 with the last two bars.
QByteArray letteredHistory(const DemoStock& s, const DailySeries& d);
QByteArray letteredUpdate(const DemoStock& s, const DailySeries& d);
// Type 109, sub-kind 1: byte 1, "kind,code,count;" then per bar i32 date and the 17
// values "open,...,energyPercent;" for bars [from, to).
QByteArray columnBars(const DemoStock& s, const DailySeries& d, int from, int to);
// Answer to the request for older bars: the newest bars dated before `before` that
// fit, as 109/11 (lettered) or 109/1 (columns). Empty when there are none.
QByteArray olderBars(const DemoStock& s, const DailySeries& d, std::int32_t before, bool columns);
// Type 9 "K,amount,rate;" and 109/20 "\x14kind,code,A<amount>,B<rate>" (no terminator).
QByteArray backTestText(const DemoStock& s, const DailySeries& d);
QByteArray backTestRecord(const DemoStock& s, const DailySeries& d);

// ---- minute -----------------------------------------------------------------------------

struct MinuteView {
    int index = -1;
    MinuteSeries series;
    std::vector<MinuteDecision> decisions;  // one per bar of the series, then the prediction
    int lastBar() const { return int(series.bars.size()) - 1; }
};
// Bars before today that a minute page gets with the history.
inline constexpr int kMinutePastBars = 240;
MinuteView minuteView(const Market& m, int index, int period);

// Types 16/17: "K;period;dec;" u16 count, then per bar i32 time, 4 f64 prices, 4 i32
// flows, 4 i32 holdings and "traded;decision;navigation;code;". The newest bars that
// fit and the prediction bar (time -1); *firstBar gets the series index of the first.
QByteArray minuteHistory(const Market& m, const MinuteView& v, int* firstBar);
inline constexpr int kMinuteBarBytes = 68;
// Types 18/19: "K;period;" u16 count, then one list "strength,extra,trend,direction,..."
// for the bars of minuteHistory from firstBar (the prediction bar included).
QByteArray minuteStrength(const Market& m, const MinuteView& v, int firstBar);
// Types 106/107: "K;period;" then one 164-byte record per entry of `bars` (series
// indexes; -1 is the prediction bar). Two records, or three for a roll of several bars.
QByteArray minuteUpdate(const Market& m, const MinuteView& v, const QList<int>& bars);
inline constexpr int kMinuteUpdateRecordBytes = 164;
// Strength text of a bar: main force and large holders' phrases in the mode's code page.
QByteArray strengthText(const Market& m, const MinuteDecision& d);

// ---- ticks --------------------------------------------------------------------------------

// The quote part of the tick data: "dec,c8,c7,c5,c6,c1,c4,c3,c11,c9,c12,...,c33;".
QByteArray tickQuote(const Market& m, int index);
// Type 20: "K;" quote part, "n;c;" and c 20-byte ticks. updateSlot < 0: the full day
// so far (n = slots of the day); else one tick for that slot (n = 1, c = slot + 1).
QByteArray tickData(const Market& m, int index, const std::vector<TickSlot>& slotList, int updateSlot = -1);
inline constexpr int kTickBytes = 20;
// Type 108: "tag;side;" + type-20 payload (side 1 the stock, 0 the "down" stock).
QByteArray smallTickData(int tag, proto::smallticks::Side side, const QByteArray& tickPayload);
// The stock shown below a stock in the small trend chart: its market's main index
// (another index for an index).
int downStockOf(const Market& m, int index);

// ---- transactions -------------------------------------------------------------------------

// Type 111: byte sub-kind (1 full, 2 new trades, 3 older trades), then
// "kind,code,dec,ref,first,count,baseTime,baseVolume,closeTime;" and count records
// "T..,P..,B..,A..[,U..,D..],V..;". Trades first..first+count-1 of today, clamped to
// the trades there are and cut to fit; *sent (optional) gets the count sent.
QByteArray transactions(const Market& m, int index, proto::trades::Kind subKind, int first, int count, int* sent = nullptr);
// Seconds of the day at which the session closes.
int closeTimeOfDay(const Market& m);

// ---- market trend -------------------------------------------------------------------------

// Type 13, form 1: u8 1, i16 n, then per point i32 time, i16 trend, dragon, phoenix.
QByteArray trend(const std::vector<TrendPoint>& points);

// ---- stock message ------------------------------------------------------------------------

// Type 1: "K;name;" then fifteen ';'-terminated fields (each under 200 bytes).
QByteArray stockMessage(const Market& m, int index);

// ---- screening ----------------------------------------------------------------------------

// Type 252: "condition description;" records (the description has no ASCII blank).
QByteArray referenceConditions(const Market& m);
// Type 27: the keys of the matching stocks, "K;K;...;" ("-" when none matched, so the
// client's list stays empty). At most kMaxScreeningKeys keys.
QByteArray screeningResult(const Market& m, const QList<int>& matches);
inline constexpr int kMaxScreeningKeys = 2000;

// ---- futures ------------------------------------------------------------------------------

// Series 0 is the synthesis "0000", 1..4 the contracts A001, A004, A007, B001.
inline constexpr int kFuturesSeries = 5;
QByteArray futuresName(int series);
// The stock whose trades make a series (an index or an index future).
int futuresUnderlying(const Market& m, int series);
// Type 23 (series 0) / 24 (series 1..4, with "name;" first): "count;" then records
// "time,w1,w2,composite,overRise,price1,price2,retail,real,big,main,volume,composite[,signal];"
// every five minutes of the session so far, then the prediction record (time -1).
QByteArray futuresSeries(const Market& m, int series);
// Type 25: "name;cols;rows;" then rows "c0,c1,...;" (row 0 the titles): the series'
// trades, newest first.
QByteArray futuresHistory(const Market& m, int series);
// The five-minute record in progress (the series change when it changes).
int futuresRecordCount(const Market& m);

}  // namespace demo::payload
