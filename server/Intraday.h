#pragma once

// Intraday series of the synthetic market: minute bars of any period (earlier days
// drawn from their daily bars, today from the session's trades), the one-minute tick
// slots of the tick chart, and the market-wide trend points.
//
// Bars and slots end at their time stamp and take the trades up to and including it
// (a bar of 09:30-09:40 is stamped 09:40), so the bar before the midday break ends at
// 11:30 and the one after it at 13:00 + its length.

#include "server/Decisions.h"
#include "server/Market.h"

#include <cstdint>
#include <vector>

namespace demo {

int sessionMinutes(const Market& m);
// Bars of `period` minutes in one trading day (the last may be shorter).
int barsPerDay(const Market& m, int period);
// The bar (0-based) holding trading second `second`: bars end at their stamp.
int barOfSecond(int second, int period);
// The bar in progress at the market's current trading second.
int currentBar(const Market& m, int period);

struct MinuteSeries {
    int period = 0;
    std::vector<MinuteBar> bars;   // oldest first, no prediction bar
    int todayFirst = 0;            // index of today's first bar
};

// The series for a stock: `pastDays` earlier trading days (as many as the history
// has), then today's bars up to the one in progress. Earlier days are drawn from
// their daily bar (open to close through the day's high and low, volume spread over
// the day) and are the same on every call.
MinuteSeries minuteSeries(const Market& m, int index, int period, int pastDays);
// Earlier days that give the series at least `bars` bars before today (at least 1).
int pastDaysFor(const Market& m, int period, int bars);

// One-minute path of an earlier day, sessionMinutes(m) bars.
std::vector<MinuteBar> dayPath(const Market& m, int index, const DailyBar& day, const QDate& date);

// ---- tick slots ---------------------------------------------------------------------

struct TickSlot {
    std::int32_t time = 0;   // stamp of the slot's end
    double price = 0;        // last price up to the slot's end, 0 before the first trade
    double average = 0;      // volume-weighted average price of the day so far
    std::int32_t volume = 0; // volume traded in the slot
};

// Slot of a trading second: slot 0 is the open (only the opening second), then one
// per minute; slotsPerDay() in all.
int slotOfSecond(int second);
int currentSlot(const Market& m);
// The newest slot whose minute has ended (slot 0, the open, from the start).
int completedSlot(const Market& m);
// Slots 0..currentSlot of today.
std::vector<TickSlot> tickSlots(const Market& m, int index);

// ---- market trend ---------------------------------------------------------------------

struct TrendPoint {
    std::int32_t time = 0;
    std::int16_t trend = 0;     // (advancing - declining) shares per thousand
    std::int16_t dragon = 0;    // mean change of the larger shares, hundredths of a percent
    std::int16_t phoenix = 0;   // the same for the smaller shares
};

// Points for slots first..last (inclusive) of today.
std::vector<TrendPoint> trendPoints(const Market& m, int first, int last);

}  // namespace demo
