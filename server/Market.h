#pragma once

// The demo server's synthetic market: a stock directory with names in the mode's
// code page, a deterministic daily history per stock (a mean-reverting random walk
// with drift and volatility of its own, inside the daily price limits and on the
// price tick), and an intraday session that produces trades at a configurable rate.
//
// Prices are integers in "P-units" (price x 10^decimals). Time stamps are the
// exchange's wall-clock time written as UTC seconds, so 09:30 of the session reads
// 09:30 when the client formats the stamp as UTC. Nothing here depends on the wall
// clock: the caller moves the session forward (advanceTo), and the same seed, date
// and trading second always give the same market.

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace demo {

enum class MarketMode { China, Taiwan };

// One entry of the group name tables (server settings section 4): a code word and a
// name word, both in the mode's code page.
struct GroupName {
    QByteArray word1;
    QByteArray word2;
};

struct Quote {
    std::int64_t open = 0;       // P-units; 0 until the first trade of the day
    std::int64_t high = 0;
    std::int64_t low = 0;
    std::int64_t last = 0;
    std::int64_t volume = 0;     // shares (China), lots (Taiwan)
    std::int64_t amount = 0;     // traded value, currency units
    std::int64_t openInterest = 0;
    int lastVolume = 0;
    int trades = 0;
    std::int32_t lastTime = 0;   // stamp of the last trade
    std::int64_t bid[5] = {};    // P-units, 0 = no order at that level
    std::int64_t ask[5] = {};
    int bidVolume[5] = {};
    int askVolume[5] = {};
};

struct Trade {
    std::int32_t time;     // stamp
    std::int32_t volume;
    std::int64_t price;    // P-units
    std::int64_t bid;
    std::int64_t ask;
};

struct DailyBar {
    std::int32_t date;     // UTC seconds of the trading day's midnight
    std::int64_t open;
    std::int64_t high;
    std::int64_t low;
    std::int64_t close;
    std::int64_t volume;
};

struct DemoStock {
    // Directory fields, as the directory message carries them.
    int kind = 0;
    int subKind = 0;
    int group = 0;           // 1-based into the second group table, 0 = none
    int decimals = 2;
    QByteArray code;
    QByteArray name;         // mode's code page
    QByteArray key;          // the key the client builds from kind, sub-kind and code

    // Price model.
    std::uint64_t seed = 0;
    double drift = 0;        // mean daily log return
    double volatility = 0;   // daily log-return deviation
    double activity = 1;     // relative share of the market's trades
    std::int64_t startPrice = 0;  // close before the first history bar
    std::int64_t baseVolume = 0;  // typical daily volume
    int limitPercent = 0;    // daily limit (0 = none)
    bool isIndex = false;

    // Today.
    std::int64_t prevClose = 0;   // reference price: last close of the history
    std::int64_t limitUp = 0;     // 0 = none
    std::int64_t limitDown = 0;
    double todayReturn = 0;       // where the session drifts to
    double todayGap = 0;          // opening gap
    int state = 0;                // state digit of the stock-state message
    std::vector<DailyBar> recent; // the last bars of the history (lists and rankings)
    Quote quote;
    // Changes whenever the quote, the reference price or the limits change; never the
    // same value twice in the process, so a cache entry made for one market (or one
    // state of it) is never taken for another.
    std::uint64_t revision = 0;
};

class Market {
public:
    struct Config {
        MarketMode mode = MarketMode::China;
        std::uint64_t seed = 1;
        QDate sessionDate;           // invalid: today
        int historyDays = 600;       // trading days before the session
        double tradesPerSecond = 50; // market-wide trades per trading second
        // Share of the market's trades that go to the front-month index future (0: it
        // trades by its activity like any other stock); 0.12 gives it a day of 80,000
        // trades at the default rate.
        double busyFutureShare = 0;
        // Shares and indexes of the directory when more than the usual market's (0: the
        // usual market, some 3,800 stocks in China and 1,300 in Taiwan); at most
        // kMaxDirectorySize.
        int directorySize = 0;
    };
    static constexpr int kMaxDirectorySize = 8000;

    explicit Market(const Config& config);

    MarketMode mode() const { return m_config.mode; }
    bool chinaMode() const { return m_config.mode == MarketMode::China; }
    const Config& config() const { return m_config; }

    // ---- directory ----
    int count() const { return int(m_stocks.size()); }
    const DemoStock& stock(int index) const { return m_stocks[std::size_t(index)]; }
    const std::vector<DemoStock>& stocks() const { return m_stocks; }
    int indexOfKey(QByteArrayView key) const;                 // exact key, -1 when unknown
    int indexOfKindCode(int kind, QByteArrayView code) const; // exact code, -1 when unknown
    // A stock named the way the client names it in a command: "kind,code" or a key.
    int resolve(QByteArrayView text) const;
    const QList<GroupName>& sectorTable() const { return m_sectors; }
    const QList<GroupName>& groupTable() const { return m_groups; }

    // Text in the mode's code page.
    QByteArray encode(QStringView text) const;
    // Two-form text: Big5 form in Taiwan mode, GB form in China mode.
    QByteArray encode(const char* big5Form, const char* gbForm) const;

    // ---- price rules ----
    // Price tick (P-units) of a stock at a price.
    std::int64_t tickAt(const DemoStock& s, std::int64_t price) const;
    std::int64_t floorToTick(const DemoStock& s, std::int64_t price) const;
    std::int64_t ceilToTick(const DemoStock& s, std::int64_t price) const;
    std::int64_t nearestTick(const DemoStock& s, std::int64_t price) const;
    // Limit prices around a reference price (0, 0 without a limit).
    void limitsFor(const DemoStock& s, std::int64_t reference, std::int64_t* up, std::int64_t* down) const;
    // Taiwan price tick by band (P-units at two decimals).
    static std::int64_t taiwanTick(std::int64_t priceUnits);

    // ---- daily history ----
    // The bars before the session, oldest first: historyDays drawn ones, then one for
    // every session the market has rolled past. The same bars on every call.
    std::vector<DailyBar> dailyHistory(int index) const;
    // Trading days of dailyHistory, oldest first.
    const std::vector<QDate>& tradingDays() const { return m_days; }
    QDate sessionDate() const { return m_sessionDate; }
    // Sessions rolled past since the market was built (0 on the first day).
    int dayNumber() const { return m_dayNumber; }
    static std::int32_t dayStamp(const QDate& date);
    // Today's bar from the session's trades; false while the stock has not traded.
    bool todayBar(int index, DailyBar* bar) const;

    // Ends the session: today's bars join the history (a stock without trades gets a
    // flat bar at its reference price without volume), the next weekday becomes the
    // session date and its session starts at trading second 0 without trades.
    void rollToNextDay();

    // ---- intraday session ----
    int sessionLength() const;        // trading seconds in the day
    int slotsPerDay() const;          // one-minute slots, both ends counted
    // Stamp of a trading second (skips the midday break in China mode).
    std::int32_t stampOfTradingSecond(int second) const;
    // The same on another trading day.
    std::int32_t stampOn(const QDate& date, int second) const;
    // Trading second for a time of day in seconds; clamped to the session.
    int tradingSecondOfTimeOfDay(int secondsOfDay) const;
    // Trading second of a stamp of the session day.
    int tradingSecondOfStamp(std::int32_t stamp) const;
    // Runs the session up to `tradingSecond`; indexes of the stocks whose quote changed
    // (each once). Going back is ignored.
    QList<int> advanceTo(double tradingSecond);
    double tradingSecond() const { return m_tradingSecond; }
    bool sessionOver() const { return m_tradingSecond >= sessionLength(); }
    std::int64_t tradesDone() const { return m_tradesDone; }
    const std::vector<Trade>& trades(int index) const { return m_trades[std::size_t(index)]; }
    static constexpr int kRecentBars = 30;
    // Reference price while no trade happened yet, else the last price.
    std::int64_t lastPrice(int index) const;
    // Change against the reference price in percent (0 for no trade).
    double changePercent(int index) const;

private:
    void buildChina();
    void buildTaiwan();
    void addStock(int kind, int sub, int group, int decimals, const QByteArray& code, const QString& name);
    void finishStocks();
    void buildTradingDays();
    void prepareStock(DemoStock& s, int index);
    void startDay(DemoStock& s, const std::vector<DailyBar>& bars);
    std::uint64_t tradeSeed() const;
    std::vector<DailyBar> walk(const DemoStock& s) const;
    int computeState(const std::vector<DailyBar>& bars) const;
    int trade(std::int64_t number);   // returns the stock traded
    void setBook(DemoStock& s, std::int64_t price, bool upTick, std::uint64_t hash);
    int pickStock(double u) const;

    Config m_config;
    QDate m_sessionDate;
    std::vector<QDate> m_days;
    std::vector<DemoStock> m_stocks;
    QHash<QByteArray, int> m_byKey;
    QHash<QByteArray, int> m_byKindCode;   // "kind,code"
    QList<GroupName> m_sectors;
    QList<GroupName> m_groups;
    std::vector<double> m_activityCdf;
    std::vector<std::vector<Trade>> m_trades;
    int m_walkDays = 0;                              // drawn history days (the start of m_days)
    int m_dayNumber = 0;
    std::vector<std::vector<DailyBar>> m_sessionBars;  // per stock: bars of the sessions rolled past
    double m_tradingSecond = 0;
    std::int64_t m_tradesDone = 0;
};

}  // namespace demo
