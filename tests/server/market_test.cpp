// The synthetic market: determinism, directory rules (keys, codes, names in the
// mode's code page), price rules (ticks, daily limits) held by the history and the
// intraday session.

#include "server/Market.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cmath>
#include <map>

using demo::Market;
using demo::MarketMode;

namespace {

// Configuration for most tests; two markets built from the same config and seed are compared as
// equal below, and 20 trades per second makes a 1800 s advance produce 36000 trades.
Market::Config config(MarketMode mode, std::uint64_t seed = 7)
{
    Market::Config c;
    c.mode = mode;
    c.seed = seed;
    c.sessionDate = QDate(2024, 6, 12);  // a Wednesday
    c.historyDays = 260;
    c.tradesPerSecond = 20;
    return c;
}

// One market per mode, shared: building one walks every stock's history.
const Market& china()
{
    // Function-local statics, built once on first use and shared by every test; they are const, so
    // no test can alter what the others read.
    static const Market m(config(MarketMode::China));
    return m;
}
const Market& taiwan()
{
    static const Market m(config(MarketMode::Taiwan));
    return m;
}

// Accepts printable ASCII bytes (0x20–0x7E) alone, and any other byte only as a lead 0xA1–0xF7
// followed by a trail 0xA1–0xFE; control bytes, DEL, and a lead byte with no trail behind it all
// fail.
bool validGb2312(const QByteArray& b)
{
    for (qsizetype i = 0; i < b.size(); ++i) {
        const auto c = std::uint8_t(b[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                return false;
            continue;
        }
        if (c < 0xA1 || c > 0xF7 || i + 1 >= b.size())
            return false;
        // Pre-incrementing consumes the trail byte, so the loop's own ++i moves on to the next
        // character.
        const auto t = std::uint8_t(b[++i]);
        if (t < 0xA1 || t > 0xFE)
            return false;
    }
    return true;
}

// Same walk as validGb2312, but leads may go up to 0xF9 and trails may also lie in 0x40–0x7E.
bool validBig5(const QByteArray& b)
{
    for (qsizetype i = 0; i < b.size(); ++i) {
        const auto c = std::uint8_t(b[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                return false;
            continue;
        }
        if (c < 0xA1 || c > 0xF9 || i + 1 >= b.size())
            return false;
        const auto t = std::uint8_t(b[++i]);
        if (!((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE)))
            return false;
    }
    return true;
}

// Decodes with the converter and encodes back: both without error and to the same bytes.
bool roundTrips(const QByteArray& bytes, const char* codec)
{
    // A decoder or encoder that cannot be built makes the round trip fail.
    QStringDecoder dec(codec, QStringDecoder::Flag::Stateless);
    QStringEncoder enc(codec, QStringEncoder::Flag::Stateless);
    if (!dec.isValid() || !enc.isValid())
        return false;
    const QString text = dec.decode(bytes);
    // A replacement character in the text counts as a failure as well as an error flag.
    if (dec.hasError() || text.contains(QChar::ReplacementCharacter))
        return false;
    const QByteArray back = enc.encode(text);
    // Requiring the same bytes back rejects sequences that decode but encode to different bytes.
    return !enc.hasError() && back == bytes;
}

TEST(MarketDirectory, SizesKindsAndDecimals)
{
    // kind*10+subKind packs both into one key when the sub-kind is a single digit; kind 2,
    // sub-kind 1 becomes 21.
    std::map<int, int> kinds;
    for (const auto& s : china().stocks())
        ++kinds[s.kind * 10 + s.subKind];
    EXPECT_GE(china().count(), 3500);
    EXPECT_LE(china().count(), 4500);
    EXPECT_GT(kinds[11], 1000);  // Shanghai A
    EXPECT_GT(kinds[12], 20);    // Shanghai B
    EXPECT_GT(kinds[13], 10);    // Shanghai funds
    EXPECT_GT(kinds[21], 1000);  // Shenzhen A
    EXPECT_GT(kinds[22], 20);    // Shenzhen B
    EXPECT_GT(kinds[30], 10);    // indexes
    EXPECT_EQ(kinds[41], 4);     // index futures
    EXPECT_GT(kinds[50], 3);     // spot goods
    for (const auto& s : china().stocks()) {
        if (s.kind == 1 && s.subKind == 2)
            EXPECT_EQ(s.decimals, 3) << s.code.constData();  // US dollars, three decimals
        if ((s.kind == 1 || s.kind == 2) && s.subKind == 1)
            EXPECT_EQ(s.decimals, 2) << s.code.constData();
    }

    std::map<int, int> tw;
    for (const auto& s : taiwan().stocks())
        ++tw[s.kind];
    // Taiwan is counted by kind alone, and exactly four distinct kinds may appear.
    EXPECT_GT(tw[96], 500);
    EXPECT_GT(tw[128], 400);
    EXPECT_GT(tw[160], 10);
    EXPECT_EQ(tw[4], 4);  // the index futures contracts of the synthesis windows
    EXPECT_EQ(tw.size(), 4u);
}

TEST(MarketDirectory, KeysAreUniqueAndNoKeyIsAPrefixOfAnother)
{
    for (const Market* m : {&china(), &taiwan()}) {
        std::vector<QByteArray> keys;
        for (const auto& s : m->stocks()) {
            EXPECT_GE(s.key.size(), 3);
            EXPECT_LE(s.key.size(), 9);
            EXPECT_GE(s.code.size(), 2);
            EXPECT_LE(s.code.size(), 8);
            if (m->chinaMode()) {
                // The client builds the key from the kind's prefix base and the sub-kind.
                const int base = s.kind == 1 ? 48 : s.kind == 2 ? 80 : s.kind == 3 ? 112 : s.kind == 4 ? 144 : 148;
                EXPECT_EQ(std::uint8_t(s.key[0]), base + s.subKind);
                EXPECT_EQ(s.key.mid(1), s.code);
            } else {
                EXPECT_EQ(s.key, s.code);
            }
            keys.push_back(s.key);
        }
        std::sort(keys.begin(), keys.end());
        // Sorted, a key that is the prefix of another sits right before one it prefixes.
        for (std::size_t i = 1; i < keys.size(); ++i)
            EXPECT_FALSE(keys[i].startsWith(keys[i - 1])) << keys[i - 1].toHex().constData() << " / " << keys[i].toHex().constData();
        // Every 97th stock is sampled: both lookups, by raw key and by the text "kind,code", must
        // return its own index.
        for (int i = 0; i < m->count(); i += 97) {
            EXPECT_EQ(m->indexOfKey(m->stock(i).key), i);
            EXPECT_EQ(m->resolve(QByteArray::number(m->stock(i).kind) + ',' + m->stock(i).code), i);
        }
        // An unknown kind with an existing code, and the empty string, resolve to -1.
        EXPECT_EQ(m->resolve("9,600000"), -1);
        EXPECT_EQ(m->resolve(""), -1);
    }
}

// --stocks: the directory grows to the size asked for with shares of the mode's rules,
// keeping every stock of the usual market as it was.
TEST(MarketDirectory, ALargerDirectoryKeepsTheUsualMarketAndAddsShares)
{
    for (const Market* usual : {&china(), &taiwan()}) {
        Market::Config c = config(usual->mode());
        // A 30-day history keeps each big market cheap to build; the directory is asked to hold
        // 5000 stocks.
        c.historyDays = 30;
        c.directorySize = 5000;
        const Market big(c);
        SCOPED_TRACE(big.chinaMode() ? "China" : "Taiwan");
        EXPECT_EQ(big.count(), 5000);
        QSet<QByteArray> keys;
        for (const auto& s : big.stocks()) {
            EXPECT_FALSE(keys.contains(s.key)) << s.key.toHex().constData();
            keys.insert(s.key);
            EXPECT_TRUE(big.chinaMode() ? validGb2312(s.name) : validBig5(s.name)) << s.name.toHex().constData();
        }
        // Every stock of the usual market is found by key in the big one, with the same name.
        for (const auto& s : usual->stocks()) {
            const int i = big.indexOfKey(s.key);
            ASSERT_GE(i, 0) << s.key.toHex().constData();
            EXPECT_EQ(big.stock(i).name, s.name);
        }
        // Stocks missing from the usual market are the added ones: never indexes, and in China
        // kind 1 or 2, sub-kind 1, six-character codes; in Taiwan kind 96 or 128, four-character
        // codes.
        for (const auto& s : big.stocks()) {
            if (usual->indexOfKey(s.key) >= 0)
                continue;
            EXPECT_FALSE(s.isIndex);
            if (big.chinaMode())
                EXPECT_TRUE((s.kind == 1 || s.kind == 2) && s.subKind == 1 && s.code.size() == 6) << s.code.constData();
            else
                EXPECT_TRUE((s.kind == 96 || s.kind == 128) && s.code.size() == 4) << s.code.constData();
        }
    }
}

TEST(MarketDirectory, NamesAreValidInTheModesCodePage)
{
    QSet<QByteArray> chinaNames;
    for (const auto& s : china().stocks()) {
        EXPECT_FALSE(s.name.isEmpty());
        // At most 31 bytes, and none of the five bytes listed below may appear in a name.
        EXPECT_LE(s.name.size(), 31);
        EXPECT_TRUE(validGb2312(s.name)) << s.name.toHex().constData();
        // GB18030 is a superset of GB2312, so a valid GB2312 name must survive its converter
        // unchanged.
        EXPECT_TRUE(roundTrips(s.name, "GB18030")) << s.name.toHex().constData();
        for (char c : {',', ';', '\x01', '.', ':'})
            EXPECT_FALSE(s.name.contains(c));
        chinaNames.insert(s.name);
    }
    // Integer arithmetic: with 4000 stocks, more than 3600 distinct names are required.
    EXPECT_GT(chinaNames.size(), china().count() * 9 / 10);  // names are nearly all distinct
    for (const auto& s : taiwan().stocks()) {
        EXPECT_FALSE(s.name.isEmpty());
        EXPECT_LE(s.name.size(), 31);
        EXPECT_TRUE(validBig5(s.name)) << s.name.toHex().constData();
        EXPECT_TRUE(roundTrips(s.name, "Big5")) << s.name.toHex().constData();
        for (char c : {',', ';', '\x01', '.', ':'})
            EXPECT_FALSE(s.name.contains(c));
    }
    // The group table's word2 texts must be valid in the mode's code page as well.
    for (const auto& g : china().groupTable())
        EXPECT_TRUE(validGb2312(g.word2));
    for (const auto& g : taiwan().groupTable())
        EXPECT_TRUE(validBig5(g.word2));
}

TEST(MarketPrices, TaiwanTickBands)
{
    // Prices are in hundredths; each band edge is tested on both sides: tick 1 below 1000, 5 up to
    // 4995, 10 up to 9990, 50 up to 49950, 100 up to 99900, 500 from 100000.
    struct Case { std::int64_t price; std::int64_t tick; };
    const Case cases[] = {
        {1, 1}, {499, 1}, {999, 1}, {1000, 5}, {4995, 5}, {5000, 10}, {9990, 10}, {10000, 50},
        {14950, 50}, {15000, 50}, {49950, 50}, {50000, 100}, {99900, 100}, {100000, 500}, {250000, 500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Market::taiwanTick(c.price), c.tick) << c.price;
}

TEST(MarketPrices, LimitPrices)
{
    // Stocks of each rule from the markets themselves, the reference set by hand.
    auto find = [](const Market& m, auto pred) -> const demo::DemoStock& {
        // Returns the first matching stock, or stock 0 when none matches; only the 5 % case is
        // asserted to have been found.
        for (const auto& s : m.stocks())
            if (pred(s))
                return s;
        return m.stock(0);
    };
    const auto& a = find(china(), [](const demo::DemoStock& s) { return s.kind == 1 && s.subKind == 1 && s.limitPercent == 10; });
    const auto& st = find(china(), [](const demo::DemoStock& s) { return s.limitPercent == 5; });
    const auto& index = find(china(), [](const demo::DemoStock& s) { return s.kind == 3; });
    const auto& tw = find(taiwan(), [](const demo::DemoStock& s) { return s.kind == 96; });
    ASSERT_EQ(st.limitPercent, 5);

    struct Case { const demo::DemoStock* s; const Market* m; std::int64_t ref, up, down; };
    const Case cases[] = {
        {&a, &china(), 1000, 1100, 900},       // 10.00 -> 11.00 / 9.00
        {&a, &china(), 999, 1099, 899},        // 10.989 -> 10.99, 8.991 -> 8.99
        {&a, &china(), 1005, 1106, 905},       // 11.055 rounds half up, 9.045 too
        {&st, &china(), 1001, 1051, 951},      // 5 %: 10.5105 -> 10.51, 9.5095 -> 9.51
        {&index, &china(), 300000, 0, 0},      // indexes have no limit
        {&tw, &taiwan(), 10000, 11000, 9000},  // 100.00 -> 110.00 / 90.00
        {&tw, &taiwan(), 9550, 10500, 8600},   // 105.05 down to 0.5 -> 105.00; 85.95 up to 0.1 -> 86.00
        {&tw, &taiwan(), 1000, 1100, 900},     // 11.00 (0.05 band), 9.00 (0.01 band)
        {&tw, &taiwan(), 47000, 51700, 42300}, // 517 (1.00 band), 423 (0.50 band)
    };
    for (const Case& c : cases) {
        // Starting at -1 catches a call that leaves an output untouched; the index case expects
        // both outputs set to 0.
        std::int64_t up = -1, down = -1;
        c.m->limitsFor(*c.s, c.ref, &up, &down);
        EXPECT_EQ(up, c.up) << c.ref;
        EXPECT_EQ(down, c.down) << c.ref;
    }
}

// First broken rule of a stock's history, empty when all hold.
std::string barFault(const Market& m, int index)
{
    // Walks the bars in order, checking each against limits computed from the previous close,
    // starting from startPrice; the reason string names the broken rule and the bar's date.
    const demo::DemoStock& s = m.stock(index);
    const std::int32_t session = Market::dayStamp(m.sessionDate());
    const std::vector<demo::DailyBar> bars = m.dailyHistory(index);
    if (int(bars.size()) != m.config().historyDays)
        return "bar count";
    std::int64_t prev = s.startPrice;
    std::int32_t prevDate = 0;
    for (const demo::DailyBar& b : bars) {
        const std::string at = " at " + std::to_string(b.date);
        // Dates must rise strictly, stay before the session day and be whole multiples of 86400
        // seconds.
        if (b.date <= prevDate || b.date >= session || b.date % 86400 != 0)
            return "date" + at;
        if (b.low > std::min(b.open, b.close) || b.high < std::max(b.open, b.close) || b.low <= 0)
            return "high/low" + at;
        if (b.volume <= 0)
            return "volume" + at;
        // The tick is taken at each price itself, since in Taiwan it depends on the price band.
        for (std::int64_t p : {b.open, b.high, b.low, b.close})
            if (p % m.tickAt(s, p) != 0)
                return "off tick " + std::to_string(p) + at;
        if (s.limitPercent > 0) {
            std::int64_t up = 0, down = 0;
            m.limitsFor(s, prev, &up, &down);
            if (b.high > up || b.low < down)
                return "outside the limits" + at;
        }
        prev = b.close;
        prevDate = b.date;
    }
    // After the walk, the last close must be today's reference, and today's stored limits must
    // match limitsFor on it.
    if (bars.back().close != s.prevClose)
        return "reference price is not the last close";
    if (s.limitPercent > 0) {
        std::int64_t up = 0, down = 0;
        m.limitsFor(s, s.prevClose, &up, &down);
        if (s.limitUp != up || s.limitDown != down)
            return "today's limits";
    }
    return {};
}

void expectBarsRespectRules(const Market& m)
{
    // An ASSERT in a void helper returns from the helper only, so at most one failing stock is
    // reported per market.
    for (int i = 0; i < m.count(); ++i)
        ASSERT_EQ(barFault(m, i), "") << m.stock(i).code.constData();
}

TEST(MarketHistory, EveryBarRespectsTicksLimitsAndOrder)
{
    expectBarsRespectRules(china());
    expectBarsRespectRules(taiwan());
}

TEST(MarketHistory, TradingDaysAreWeekdaysBeforeTheSession)
{
    const auto& days = china().tradingDays();
    // 260 equals historyDays, and the last day is the Tuesday before the Wednesday session.
    ASSERT_EQ(int(days.size()), 260);
    EXPECT_EQ(days.back(), QDate(2024, 6, 11));
    for (const QDate& d : days)
        EXPECT_LE(d.dayOfWeek(), 5);
    // A Saturday session date moves back to the Friday.
    Market::Config c = config(MarketMode::Taiwan);
    c.sessionDate = QDate(2024, 6, 15);
    c.historyDays = 30;
    // A temporary market is built just to read the adjusted session date.
    EXPECT_EQ(Market(c).sessionDate(), QDate(2024, 6, 14));
}

TEST(MarketHistory, ReturnsAndPricesLookLikeAMarket)
{
    // Daily moves: most stocks between 0.5 % and 5 % deviation; prices stay in a sane range.
    int plausible = 0, shares = 0;
    for (int i = 0; i < china().count(); ++i) {
        const demo::DemoStock& s = china().stock(i);
        // Only A shares are counted, kinds 1 and 2 with sub-kind 1.
        if (!((s.kind == 1 || s.kind == 2) && s.subKind == 1))
            continue;
        ++shares;
        const auto bars = china().dailyHistory(i);
        double sum = 0, sq = 0;
        for (std::size_t d = 1; d < bars.size(); ++d) {
            // Log returns between consecutive closes; with 260 bars there are 259 returns.
            const double r = std::log(double(bars[d].close) / double(bars[d - 1].close));
            sum += r;
            sq += r * r;
        }
        const double n = double(bars.size() - 1);
        // Population standard deviation, sqrt(mean of squares − square of mean), over the n
        // returns.
        const double sd = std::sqrt(sq / n - (sum / n) * (sum / n));
        if (sd > 0.005 && sd < 0.05)
            ++plausible;
        EXPECT_GT(s.prevClose, 50) << s.code.constData();       // above 0.50
        EXPECT_LT(s.prevClose, 100000) << s.code.constData();   // below 1000.00
    }
    // Over 95 % of the shares must fall in the plausible band.
    EXPECT_GT(plausible, shares * 95 / 100);
}

TEST(MarketDeterminism, SameSeedSameMarketOtherSeedAnother)
{
    // A second market with the same config must match the shared one stock by stock in key, name,
    // reference price and state.
    const Market again(config(MarketMode::China));
    ASSERT_EQ(again.count(), china().count());
    for (int i = 0; i < again.count(); ++i) {
        ASSERT_EQ(again.stock(i).key, china().stock(i).key);
        ASSERT_EQ(again.stock(i).name, china().stock(i).name);
        ASSERT_EQ(again.stock(i).prevClose, china().stock(i).prevClose);
        ASSERT_EQ(again.stock(i).state, china().stock(i).state);
    }
    // Another seed must change more than half of the reference prices; the minimum count guards
    // against differing directory sizes.
    const Market other(config(MarketMode::China, 8));
    int differentPrices = 0;
    for (int i = 0; i < std::min(other.count(), again.count()); ++i)
        differentPrices += other.stock(i).prevClose != again.stock(i).prevClose;
    EXPECT_GT(differentPrices, again.count() / 2);
}

TEST(MarketSession, SameTradesWhateverTheSteps)
{
    Market one(config(MarketMode::Taiwan));
    Market many(config(MarketMode::Taiwan));
    // One market jumps to 1800 s in a single call, the other in 0.37 s steps; both must end with
    // 36000 trades and identical per-stock trades, last price and volume, so trading does not
    // depend on step size.
    one.advanceTo(1800);
    for (double t = 0.37; t < 1800; t += 0.37)
        many.advanceTo(t);
    many.advanceTo(1800);
    ASSERT_EQ(one.tradesDone(), 1800 * 20);
    ASSERT_EQ(many.tradesDone(), one.tradesDone());
    for (int i = 0; i < one.count(); ++i) {
        ASSERT_EQ(one.trades(i).size(), many.trades(i).size());
        ASSERT_EQ(one.stock(i).quote.last, many.stock(i).quote.last);
        ASSERT_EQ(one.stock(i).quote.volume, many.stock(i).quote.volume);
    }
    // Asking for an earlier time changes nothing and returns an empty list.
    EXPECT_TRUE(one.advanceTo(1000).isEmpty());  // no going back
}

void expectSessionRespectsRules(Market& m)
{
    // advanceTo returns the indexes of changed stocks; over a full session more than 90 % must
    // change.
    const QList<int> changed = m.advanceTo(m.sessionLength());
    EXPECT_TRUE(m.sessionOver());
    EXPECT_GT(changed.size(), m.count() * 9 / 10);
    const std::int32_t day = Market::dayStamp(m.sessionDate());
    for (int i = 0; i < m.count(); ++i) {
        const demo::DemoStock& s = m.stock(i);
        const demo::Quote& q = s.quote;
        const auto& trades = m.trades(i);
        SCOPED_TRACE(s.code.constData());
        if (trades.empty())
            continue;
        // Volume, high and low are rebuilt from the trades; low starts at INT64_MAX so the first
        // trade sets it.
        std::int64_t volume = 0, high = 0, low = INT64_MAX;
        std::int32_t prevTime = 0;
        for (const demo::Trade& t : trades) {
            ASSERT_GE(t.time, prevTime);
            const int tod = t.time - day;
            // In China the seconds of day 34200–41400 and 46800–54000 are 9:30–11:30 and
            // 13:00–15:00; in Taiwan 32400–48600 is 9:00–13:30.
            if (m.chinaMode())
                ASSERT_TRUE((tod >= 34200 && tod <= 41400) || (tod >= 46800 && tod <= 54000)) << tod;
            else
                ASSERT_TRUE(tod >= 32400 && tod <= 48600) << tod;
            ASSERT_EQ(t.price % m.tickAt(s, t.price), 0);
            if (s.limitUp > 0) {
                ASSERT_LE(t.price, s.limitUp);
                ASSERT_GE(t.price, s.limitDown);
            }
            // Trades outside indexes carry an ask and happen at the bid or at the ask.
            if (!s.isIndex) {
                ASSERT_GT(t.ask, 0);
                ASSERT_TRUE(t.bid == t.price || t.ask == t.price);
            }
            volume += t.volume;
            high = std::max(high, t.price);
            low = std::min(low, t.price);
            prevTime = t.time;
        }
        EXPECT_EQ(q.volume, volume);
        EXPECT_EQ(q.high, high);
        EXPECT_EQ(q.low, low);
        EXPECT_EQ(q.last, trades.back().price);
        EXPECT_EQ(q.open, trades.front().price);
        // Book depth: bids fall strictly and asks rise strictly from level 0 onward; empty levels,
        // at 0, are skipped.
        for (int l = 1; l < 5; ++l) {
            if (q.bid[l] > 0)
                EXPECT_LT(q.bid[l], q.bid[l - 1]);
            if (q.ask[l] > 0)
                EXPECT_GT(q.ask[l], q.ask[l - 1]);
        }
    }
}

TEST(MarketSession, TradesStayInsideTheSessionTicksAndLimits)
{
    Market c(config(MarketMode::China));
    expectSessionRespectsRules(c);
    Market t(config(MarketMode::Taiwan));
    expectSessionRespectsRules(t);
}

TEST(MarketSession, TradingSecondsMapToTheExchangeClock)
{
    const Market& c = china();
    const std::int32_t day = Market::dayStamp(c.sessionDate());
    EXPECT_EQ(c.stampOfTradingSecond(0) - day, 9 * 3600 + 1800);
    // Second 7200 ends the morning at 11:30 and second 7201 is 13:00:01, so the lunch break takes
    // no trading seconds.
    EXPECT_EQ(c.stampOfTradingSecond(7200) - day, 11 * 3600 + 1800);
    EXPECT_EQ(c.stampOfTradingSecond(7201) - day, 13 * 3600 + 1);
    EXPECT_EQ(c.stampOfTradingSecond(c.sessionLength()) - day, 15 * 3600);
    EXPECT_EQ(c.slotsPerDay(), 241);
    // Noon, inside the break, maps to the morning's end, 7200; 14:00 is 7200 + 3600 = 10800.
    EXPECT_EQ(c.tradingSecondOfTimeOfDay(12 * 3600), 7200);
    EXPECT_EQ(c.tradingSecondOfTimeOfDay(14 * 3600), 10800);
    EXPECT_EQ(taiwan().slotsPerDay(), 271);
    // Taiwan's session ends at 13:30; both markets share one session date, so China's day stamp
    // applies.
    EXPECT_EQ(taiwan().stampOfTradingSecond(taiwan().sessionLength()) - day, 13 * 3600 + 1800);
}

}  // namespace

namespace {

// A Friday session with a 40-day history, so rolling over crosses a weekend.
Market::Config fridayConfig(MarketMode mode)
{
    Market::Config c;
    c.mode = mode;
    c.seed = 21;
    c.sessionDate = QDate(2024, 6, 14);   // a Friday
    c.historyDays = 40;
    c.tradesPerSecond = 20;
    return c;
}

TEST(MarketRoll, TheSessionJoinsTheHistoryAndTheNextWeekdayOpens)
{
    Market m(fridayConfig(MarketMode::Taiwan));
    m.advanceTo(m.sessionLength());
    std::vector<demo::DailyBar> today(std::size_t(m.count()));
    std::vector<bool> traded(std::size_t(m.count()));
    std::vector<demo::Trade> firstTrades;
    for (int i = 0; i < m.count(); ++i) {
        // Before the roll, each stock's today bar is saved with todayBar's traded flag, plus the
        // first trade of up to 20 stocks.
        traded[std::size_t(i)] = m.todayBar(i, &today[std::size_t(i)]);
        if (!m.trades(i).empty() && firstTrades.size() < 20)
            firstTrades.push_back(m.trades(i).front());
    }
    ASSERT_GT(std::count(traded.begin(), traded.end(), true), m.count() / 2);
    // Stock 5's history before the roll, to check that the old bars survive as a prefix.
    const std::vector<demo::DailyBar> before = m.dailyHistory(5);

    // After the roll: day number 1, the Monday session, Friday appended as the 41st trading day,
    // clock at 0.
    m.rollToNextDay();
    EXPECT_EQ(m.dayNumber(), 1);
    EXPECT_EQ(m.sessionDate(), QDate(2024, 6, 17));      // Monday
    EXPECT_EQ(m.tradingDays().back(), QDate(2024, 6, 14));
    EXPECT_EQ(m.tradingDays().size(), 41u);
    EXPECT_EQ(m.tradingSecond(), 0);
    EXPECT_FALSE(m.sessionOver());
    const std::vector<demo::DailyBar> after = m.dailyHistory(5);
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin(), [](const demo::DailyBar& a, const demo::DailyBar& b) {
        return a.date == b.date && a.close == b.close && a.volume == b.volume;
    }));
    // Each stock's last bar is Friday's; reference price and limits come from its close, and
    // quotes and trades start empty.
    for (int i = 0; i < m.count(); ++i) {
        const demo::DailyBar bar = m.dailyHistory(i).back();
        const demo::DemoStock& s = m.stock(i);
        SCOPED_TRACE(s.code.constData());
        EXPECT_EQ(bar.date, Market::dayStamp(QDate(2024, 6, 14)));
        if (traded[std::size_t(i)]) {
            EXPECT_EQ(bar.close, today[std::size_t(i)].close);
            EXPECT_EQ(bar.high, today[std::size_t(i)].high);
            EXPECT_EQ(bar.volume, today[std::size_t(i)].volume);
        } else {
            // Not traded: a flat bar at the reference price, no volume.
            EXPECT_EQ(bar.open, bar.close);
            EXPECT_EQ(bar.high, bar.low);
            EXPECT_EQ(bar.volume, 0);
        }
        EXPECT_EQ(s.prevClose, bar.close);
        std::int64_t up = 0, down = 0;
        m.limitsFor(s, s.prevClose, &up, &down);
        EXPECT_EQ(s.limitUp, up);
        EXPECT_EQ(s.quote.last, 0);
        EXPECT_TRUE(m.trades(i).empty());
    }

    // The new day trades on its own stream, the same for the same market.
    m.advanceTo(1800);
    Market again(fridayConfig(MarketMode::Taiwan));
    again.advanceTo(again.sessionLength());
    again.rollToNextDay();
    again.advanceTo(1800);
    std::vector<demo::Trade> newFirst;
    for (int i = 0; i < m.count(); ++i) {
        ASSERT_EQ(m.trades(i).size(), again.trades(i).size());
        if (!m.trades(i).empty()) {
            ASSERT_EQ(m.trades(i).back().price, again.trades(i).back().price);
            if (newFirst.size() < 20)
                newFirst.push_back(m.trades(i).front());
        }
    }
    ASSERT_EQ(newFirst.size(), firstTrades.size());
    int same = 0;
    for (std::size_t k = 0; k < newFirst.size(); ++k)
        same += newFirst[k].volume == firstTrades[k].volume && newFirst[k].price == firstTrades[k].price;
    EXPECT_LT(same, int(newFirst.size()));
    // Trading second 0 of the Taiwan Monday session is 9:00 on that day.
    EXPECT_EQ(m.stampOfTradingSecond(0), Market::dayStamp(QDate(2024, 6, 17)) + 9 * 3600);
}

}  // namespace
