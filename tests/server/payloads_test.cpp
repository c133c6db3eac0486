// Payload builders against the byte layouts of the protocol, written out here by
// hand: offsets, field counts, separators, terminators and code-page bytes.

#include "foundation/Protocol.h"
#include "server/Payloads.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <cstring>

using demo::Market;
namespace payload = demo::payload;

namespace {

// Builds the shared China market once, on first call, through a function-local static: seed 3, 40
// days of history, 30 trades per second, advanced 3600 seconds. The tests get a const reference
// and never advance it, so every test sees the same state whatever order the tests run in.
const Market& china()
{
    static Market m = [] {
        Market::Config c;
        c.mode = demo::MarketMode::China;
        c.seed = 3;
        c.sessionDate = QDate(2024, 6, 12);
        c.historyDays = 40;
        c.tradesPerSecond = 30;
        Market market(c);
        market.advanceTo(3600);  // an hour of trading
        return market;
    }();
    return m;
}

// The Taiwan market is built the same way, but no trade rate is set and it is never advanced, so
// its quotes stay as the constructor leaves them.
const Market& taiwan()
{
    static Market m = [] {
        Market::Config c;
        c.mode = demo::MarketMode::Taiwan;
        c.seed = 3;
        c.sessionDate = QDate(2024, 6, 12);
        c.historyDays = 40;
        return Market(c);
    }();
    return m;
}

// Splits a payload on the separator and drops one trailing empty piece left by a terminating
// separator: "a;b;" gives ["a","b"], but "a;;" keeps ["a",""]. An empty payload splits to one
// empty piece, which is removed, so the result is an empty list.
QList<QByteArray> rowsOf(const QByteArray& p, char sep = ';')
{
    QList<QByteArray> rows = p.split(sep);
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

TEST(PayloadNumbers, PriceText)
{
    // Each case is an integer count of price units, a number of decimals, and the exact text
    // expected.
    struct Case { std::int64_t units; int dec; const char* text; };
    const Case cases[] = {
        {1234, 2, "12.34"}, {5, 2, "0.05"}, {-5, 2, "-0.05"}, {-1234, 2, "-12.34"}, {123456, 3, "123.456"},
        {7, 0, "7"}, {0, 2, "0.00"}, {35002, 1, "3500.2"}, {100, 2, "1.00"},
    };
    // The cases cover these rules: the sign stays when the integer part is zero (-5 at 2 decimals
    // gives "-0.05"), zero decimals writes no point ("7"), and trailing zeros are kept ("1.00").
    for (const Case& c : cases)
        EXPECT_EQ(payload::priceText(c.units, c.dec), QByteArray(c.text)) << c.units;
    // fixed2 rounds to two places: 12.345678 gives "12.35". A tiny negative value prints as
    // "0.00", with no minus sign.
    EXPECT_EQ(payload::fixed2(-0.001), QByteArray("0.00"));
    EXPECT_EQ(payload::fixed2(12.345678), QByteArray("12.35"));
}

TEST(PayloadSession, LoginStatusBytesPerMode)
{
    // The success text is compared as raw bytes for each market mode. Passing true appends a 0x20
    // blank and a further byte run to the same prefix.
    EXPECT_EQ(payload::loginStatusOk(china(), false), QByteArray::fromHex("cab9d3c3d6d0"));
    EXPECT_EQ(payload::loginStatusOk(china(), true), QByteArray::fromHex("cab9d3c3d6d0" "20" "c5ccbaf3"));
    EXPECT_EQ(payload::loginStatusOk(taiwan(), false), QByteArray::fromHex("a8cfa5cea4a4"));
    EXPECT_EQ(payload::loginStatusOk(taiwan(), true), QByteArray::fromHex("a8cfa5cea4a4" "20" "bd4cabe1"));
    // A refusal must not start with the success text.
    for (auto why : {payload::Refusal::Refused, payload::Refusal::Malformed}) {
        EXPECT_FALSE(payload::loginStatusRefused(china(), why).startsWith(QByteArray::fromHex("cab9d3c3d6d0")));
        // A refusal is one field, so it must never hold the ';' field separator.
        EXPECT_FALSE(payload::loginStatusRefused(china(), why).contains(';'));
    }
}

TEST(PayloadSession, LoginReplyGroupSection)
{
    // Ten groups, mostly empty, to check which ones the reply writes out and in what form.
    QList<demo::UserGroup> groups(10);
    groups[0] = {"G0", {"1600000", "Q000001"}};
    groups[3] = {"G3", {}};
    groups[9].keys = {"p000001"};
    for (int i = 0; i < 25; ++i)
        groups[5].keys.append("K" + QByteArray::number(i));
    groups[5].name = "Many";
    // Group i is written as "i,name,key,...;" only when it has a name or keys. An empty name
    // leaves an empty field ("9,,p000001"). Empty groups are skipped entirely. Group 5 has 25
    // keys, but only the first 20 are written.
    const QByteArray reply = payload::loginReply("OK", "2.209", groups);
    QByteArray expected = "OK;2.209;0,G0,1600000,Q000001;3,G3;5,Many";
    for (int i = 0; i < 20; ++i)  // twenty keys at most
        expected += ",K" + QByteArray::number(i);
    expected += ";9,,p000001;";
    EXPECT_EQ(reply, expected);
    // With every group empty, only the status and version fields remain, each ending in ';'.
    EXPECT_EQ(payload::loginReply("OK", "2.209", QList<demo::UserGroup>(10)), QByteArray("OK;2.209;"));

    const QList<demo::UserGroup> starter = payload::starterGroups(china());
    ASSERT_EQ(starter.size(), 10);
    EXPECT_EQ(starter[0].name, QByteArray::fromHex("d7d4d1a1b9c9"));  // 自选股
    // Every key in the first two starter groups must resolve in the China market, so the starter
    // lists never point at unknown stocks.
    for (const QByteArray& k : starter[0].keys + starter[1].keys)
        EXPECT_GE(china().indexOfKey(k), 0) << k.constData();
}

TEST(PayloadSession, UserBlockLayout)
{
    demo::Account a;
    // A condition goes into one of slots 0 to 9. Slot 10 is refused, a 249-byte text is accepted
    // and a 250-byte text is refused.
    ASSERT_TRUE(a.setCondition(3, "(C0>C1)&(B0)"));
    EXPECT_FALSE(a.setCondition(10, "x"));
    EXPECT_FALSE(a.setCondition(0, QByteArray(250, 'c')));
    EXPECT_TRUE(a.setCondition(0, QByteArray(249, 'c')));
    a.setAlerts({{"1600000", "12.5", "0", 5}, {"Q000001", "0", "9.75", 130}});
    const QByteArray b = payload::userBlock(a);
    // 4560 bytes is ten 256-byte condition slots (2560) followed by 2000 bytes of 40-byte alert
    // records, which is 50 record places.
    ASSERT_EQ(b.size(), 4560);
    // Condition slot j starts at j * 256 and is NUL-terminated inside its slot.
    EXPECT_EQ(QByteArray(b.constData() + 3 * 256), QByteArray("(C0>C1)&(B0)"));
    EXPECT_EQ(b[3 * 256 + 12], '\0');
    EXPECT_EQ(QByteArray(b.constData(), 249), QByteArray(249, 'c'));
    EXPECT_EQ(b[249], '\0');
    // Alert record j at 2560 + 40 j: key[16], upper[10], lower[10], int32 bits (little-endian).
    const char* r1 = b.constData() + 2560 + 40;
    EXPECT_EQ(QByteArray(r1), QByteArray("Q000001"));
    EXPECT_EQ(QByteArray(r1 + 16), QByteArray("0"));
    EXPECT_EQ(QByteArray(r1 + 26), QByteArray("9.75"));
    // The bits value 130 is 0x82, stored little-endian as 82 00 00 00. Record 0 holds 5 as 05 00
    // 00 00.
    EXPECT_EQ(QByteArray(r1 + 36, 4), QByteArray::fromHex("82000000"));
    EXPECT_EQ(QByteArray(b.constData() + 2560 + 36, 4), QByteArray::fromHex("05000000"));
    EXPECT_EQ(QByteArray(b.constData() + 2560 + 80, 40), QByteArray(40, '\0'));  // free records are empty
    EXPECT_EQ(a.alerts().size(), 2);
}

TEST(PayloadDirectory, RecordAndParts)
{
    demo::DemoStock s;
    s.kind = 1;
    s.subKind = 1;
    s.group = 5;
    s.decimals = 2;
    s.code = "600000";
    s.name = QByteArray::fromHex("c6d6b7a2d2f8d0d0");  // 浦发银行
    // A directory record is kind, subKind, group, decimals, code and name, joined by commas and
    // closed by a 0x01 byte rather than a separator.
    EXPECT_EQ(payload::directoryRecord(s), "1,1,5,2,600000," + s.name + '\x01');

    // Tried at the default part size and at 4000 bytes. Both must need at least two parts.
    for (int maxBytes : {payload::kMaxPartBytes, 4000}) {
        const QList<QByteArray> parts = payload::directoryParts(china(), maxBytes);
        ASSERT_GE(parts.size(), 2);
        QByteArray records;
        for (int i = 0; i < parts.size(); ++i) {
            EXPECT_LE(parts[i].size(), maxBytes);
            // Each part starts with "total stocks,part count,part index," and holds only whole
            // records. That is why each part ends in 0x01, and why the bodies joined in order must
            // equal every record in stock order.
            const QByteArray head = QByteArray::number(china().count()) + ',' + QByteArray::number(parts.size()) + ',' + QByteArray::number(i) + ',';
            ASSERT_TRUE(parts[i].startsWith(head)) << i;
            EXPECT_TRUE(parts[i].endsWith('\x01'));
            records += parts[i].mid(head.size());
        }
        QByteArray all;
        for (const demo::DemoStock& st : china().stocks())
            all += payload::directoryRecord(st);
        EXPECT_EQ(records, all);
    }
}

TEST(PayloadDirectory, StatesAreDigitsBeforeKnownKeys)
{
    // Each ';'-terminated item is one state digit, 1 to 9, followed by a stock key. More than a
    // quarter of the stocks must be listed.
    const QList<QByteArray> items = rowsOf(payload::states(china()));
    ASSERT_GT(items.size(), china().count() / 4);
    for (const QByteArray& item : items) {
        ASSERT_GE(item.size(), 4);
        EXPECT_GE(item[0], '1');
        EXPECT_LE(item[0], '9');
        const int i = china().indexOfKey(item.mid(1));
        ASSERT_GE(i, 0) << item.constData();
        // The digit is the stock's own state, so '3' before a key means that stock's state is 3.
        EXPECT_EQ(china().stock(i).state, item[0] - '0');
    }
}

TEST(PayloadDirectory, ScreeningListsFillTheTwentySlots)
{
    const QList<QByteArray> lists = payload::screeningLists(china());
    ASSERT_EQ(lists.size(), 20);
    QSet<int> usedSlots;
    for (const QByteArray& p : lists) {
        // A list is class, trigger and direction ("+" or "-"), followed by exactly 20 seven-byte
        // items.
        const QList<QByteArray> f = p.split(',');
        ASSERT_GE(f.size(), 4);
        const int cls = f[0].toInt(), trigger = f[1].toInt();
        const bool rise = f[2] == "+";
        ASSERT_TRUE(f[2] == "+" || f[2] == "-");
        // Slot table: 39 -> 0/3; 38 -> 1/4 rising, 2/5 falling; 103 -> 6/8, 7/9; classes 3, 4 add 10.
        const bool second = cls == 2 || cls == 4;
        // Worked example: class 4, trigger 38, "-" gives the second form, falling, so slot 5;
        // class 4 is at least 3, so slot 15. Any trigger other than 39 or 38 takes the third
        // branch.
        int slot = trigger == 39 ? (second ? 3 : 0) : trigger == 38 ? (second ? (rise ? 4 : 5) : (rise ? 1 : 2))
                                                                    : (second ? (rise ? 8 : 9) : (rise ? 6 : 7));
        slot += cls >= 3 ? 10 : 0;
        usedSlots.insert(slot);
        EXPECT_EQ(f.size() - 3, 20);
        for (int i = 3; i < f.size(); ++i) {
            ASSERT_EQ(f[i].size(), 7);
            // The first item byte is a binary kind, not an ASCII digit. The six bytes after it are
            // the code, looked up together with that kind.
            const int kind = std::uint8_t(f[i][0]);   // the market kind as a raw byte
            // Classes 1 and 2 use kind 1, classes 3 and 4 use kind 2. Odd classes pick subKind 1,
            // even classes subKind 2.
            EXPECT_EQ(kind, cls <= 2 ? 1 : 2);
            const int index = china().indexOfKindCode(kind, f[i].mid(1));
            ASSERT_GE(index, 0);
            EXPECT_EQ(china().stock(index).subKind, (cls % 2) ? 1 : 2);
        }
    }
    // Twenty distinct slots from twenty lists means each slot is filled exactly once.
    EXPECT_EQ(usedSlots.size(), 20);
    // The Taiwan market produces no screening lists.
    EXPECT_TRUE(payload::screeningLists(taiwan()).isEmpty());
}

TEST(PayloadDirectory, CommonListsHeaderAndItems)
{
    for (const Market* m : {&china(), &taiwan()}) {
        const QList<QByteArray> lists = payload::commonLists(*m);
        ASSERT_GE(lists.size(), 3);
        QSet<QByteArray> keys;
        for (const QByteArray& p : lists) {
            // Each list is "2;" then a header "count,name,key;" and then one "kind,code;" row per
            // item.
            const QList<QByteArray> t = rowsOf(p);
            ASSERT_GE(t.size(), 3);
            EXPECT_EQ(t[0], QByteArray("2"));
            const QList<QByteArray> head = t[1].split(',');
            ASSERT_EQ(head.size(), 3);
            // The header count must equal the number of item rows, which is every row after the
            // first two.
            EXPECT_EQ(head[0].toInt(), t.size() - 2);
            EXPECT_LT(head[1].size(), 32);
            EXPECT_LT(head[2].size(), 64);
            // Each list key, the third header field, is unique among one market's lists.
            EXPECT_FALSE(keys.contains(head[2]));
            keys.insert(head[2]);
            for (int i = 2; i < t.size(); ++i) {
                const QList<QByteArray> kc = t[i].split(',');
                ASSERT_EQ(kc.size(), 2);
                EXPECT_GE(m->indexOfKindCode(kc[0].toInt(), kc[1]), 0) << t[i].constData();
            }
        }
    }
}

TEST(PayloadDirectory, ServerSettingsSections)
{
    // Sections 0 to 4 each start with their number and ';'. Section 1 carries nothing after that,
    // and section 5 is empty.
    EXPECT_TRUE(payload::serverSettings(china(), 0).startsWith("0;"));
    EXPECT_EQ(payload::serverSettings(china(), 1), QByteArray("1;"));
    EXPECT_EQ(payload::serverSettings(china(), 2),
              "2;EDITION," + QByteArray::fromHex("d1ddcabeb0e6") + ',' + QByteArray::fromHex("a5dcbd64aaa9") + ';');  // 演示版 GB, 示範版 Big5
    EXPECT_TRUE(payload::serverSettings(china(), 3).startsWith("3;"));
    EXPECT_TRUE(payload::serverSettings(china(), 5).isEmpty());

    for (const Market* m : {&china(), &taiwan()}) {
        const QByteArray s4 = payload::serverSettings(*m, 4);
        ASSERT_TRUE(s4.startsWith("4;"));
        // Section 4 holds two ';'-terminated tables split by exactly one ':'. The first table has
        // a row per sector, the second a row per group.
        ASSERT_EQ(s4.count(':'), 1);
        const QByteArray body = s4.mid(2);
        const QList<QByteArray> t1 = rowsOf(body.left(body.indexOf(':')));
        const QList<QByteArray> t2 = rowsOf(body.mid(body.indexOf(':') + 1));
        ASSERT_EQ(t1.size(), m->sectorTable().size());
        ASSERT_EQ(t2.size(), m->groupTable().size());
        // Each line: first word (at most 15 bytes), one blank, second word; every
        // detailed group finds its sector by prefix.
        for (const QByteArray& line : t2) {
            const QList<QByteArray> w = line.split(' ');
            ASSERT_EQ(w.size(), 2) << line.constData();
            EXPECT_LE(w[0].size(), 15);
            bool found = false;
            for (const QByteArray& sector : t1)
                found = found || w[0].startsWith(sector.split(' ')[0]);
            EXPECT_TRUE(found) << line.constData();
        }
        // No stock's group number may be larger than the number of group lines.
        for (const demo::DemoStock& s : m->stocks())
            ASSERT_LE(s.group, int(t2.size()));
    }
}

TEST(PayloadDirectory, ScrollingNoticeAndProviders)
{
    EXPECT_TRUE(payload::scrollingText(china(), 0).startsWith("0;"));
    // Section 0 of the scrolling text is closed by ';' as well as started by "0;".
    EXPECT_TRUE(payload::scrollingText(china(), 0).endsWith(';'));
    EXPECT_TRUE(payload::scrollingText(china(), 1).startsWith("1;"));
    EXPECT_TRUE(payload::taggedNotice(china()).startsWith("QVDecision"));
    EXPECT_GT(payload::providers().size(), 5);
}

// ---- list messages ----------------------------------------------------------------------

TEST(PayloadLists, EnergyRankingRows)
{
    // Both the daily and the intraday ranking must keep the same row shape and ordering.
    for (bool intraday : {false, true}) {
        const QList<QByteArray> rows = rowsOf(payload::energyRanking(china(), intraday));
        ASSERT_GT(rows.size(), 20);
        // Row 0: the reference row of the main index, rank 0.
        const QList<QByteArray> ref = rows[0].split(',');
        ASSERT_EQ(ref.size(), 8);
        EXPECT_EQ(ref[0], QByteArray("p000001"));
        EXPECT_EQ(ref[2], QByteArray("0"));
        int positives = 0, negatives = 0;
        long long previous = LLONG_MAX;
        bool inNegatives = false;
        for (int i = 1; i < rows.size(); ++i) {
            const QList<QByteArray> c = rows[i].split(',');
            ASSERT_EQ(c.size(), 8) << rows[i].constData();
            EXPECT_EQ(c[1], china().stock(china().indexOfKey(c[0])).name);
            const long long energy = c[3].toLongLong();
            // The four flows of a row must cancel out to zero.
            const long long sum = c[4].toLongLong() + c[5].toLongLong() + c[6].toLongLong() + c[7].toLongLong();
            EXPECT_EQ(sum, 0) << "retail takes the other side";
            // The first negative energy switches to the second block. previous is reset to
            // LLONG_MIN so that the first negative row passes the ascending check. Any positive
            // row after the switch then fails EXPECT_LT.
            if (energy < 0 && !inNegatives) {
                inNegatives = true;
                previous = LLONG_MIN;
            }
            if (!inNegatives) {
                ++positives;
                // Ranks count from 1 in each block: positive rows by falling energy, negative rows
                // from the most negative upward.
                EXPECT_EQ(c[2].toInt(), positives);
                EXPECT_LE(energy, previous);
            } else {
                ++negatives;
                EXPECT_LT(energy, 0);
                EXPECT_EQ(c[2].toInt(), negatives);
                EXPECT_GE(energy, previous);  // most negative first
            }
            previous = energy;
        }
        // Each block holds between 1 and 30 rows.
        EXPECT_LE(positives, 30);
        EXPECT_LE(negatives, 30);
        EXPECT_GT(positives, 0);
        EXPECT_GT(negatives, 0);
    }
}

TEST(PayloadLists, BuySellRowsCarryIntegerPricesAtTheClientsScale)
{
    const QList<QByteArray> rows = rowsOf(payload::buySellLists(china()));
    ASSERT_GT(rows.size(), 10);
    bool seenSell = false;
    for (const QByteArray& row : rows) {
        const QList<QByteArray> c = row.split(',');
        // Seven fields: direction, key, one unchecked field, then open, high, low and close as
        // integers.
        ASSERT_EQ(c.size(), 7) << row.constData();
        const int dir = c[0].toInt();
        // Once a row with direction 0 or less appears, no later row may have a positive direction.
        if (dir <= 0)
            seenSell = true;
        else
            EXPECT_FALSE(seenSell) << "buy rows come first";
        const int i = china().indexOfKey(c[1]);
        ASSERT_GE(i, 0);
        const demo::DemoStock& s = china().stock(i);
        // Buy rows belong to stocks in state 1 or 7, sell rows to stocks in state 2 or 8.
        EXPECT_TRUE(dir > 0 ? (s.state == 1 || s.state == 7) : (s.state == 2 || s.state == 8));
        // Integers of 0.01, or 0.001 for Shanghai B shares (keys starting '2').
        EXPECT_EQ(s.decimals, c[1].startsWith('2') ? 3 : 2);
        const long long open = c[3].toLongLong(), high = c[4].toLongLong(), low = c[5].toLongLong(), close = c[6].toLongLong();
        // low ≤ min(open, close) and high ≥ max(open, close) hold for every row.
        EXPECT_LE(low, std::min(open, close));
        EXPECT_GE(high, std::max(open, close));
        EXPECT_FALSE(c[3].contains('.'));
    }
}

TEST(PayloadLists, GainListsAndScreeningResults)
{
    for (bool byPercent : {false, true}) {
        const QList<QByteArray> rows = rowsOf(payload::gainList(china(), byPercent));
        // Each gain list has exactly 100 four-field rows.
        ASSERT_EQ(rows.size(), 100);
        double previous = 1e9;
        for (const QByteArray& row : rows) {
            const QList<QByteArray> c = row.split(',');
            ASSERT_EQ(c.size(), 4);
            const double v = byPercent ? c[3].toDouble() : c[2].toDouble();
            // Only the percent list is checked for order: it must not increase, within 1e-9 to
            // allow for rounding in the printed text. The other list's order is not checked.
            if (byPercent)
                EXPECT_LE(v, previous + 1e-9);
            previous = v;
            EXPECT_LE(c[3].toDouble(), 10.1);  // inside the daily limit
        }
    }
    for (bool real : {false, true}) {
        const QList<QByteArray> rows = rowsOf(payload::screeningResults(china(), real));
        ASSERT_GT(rows.size(), 10);
        // The first row is a header that contains "REAL" exactly when real is requested. Every
        // later row is a key and a value from 1 to 4.
        EXPECT_EQ(rows[0].contains("REAL"), real);
        for (int i = 1; i < rows.size(); ++i) {
            const QList<QByteArray> c = rows[i].split(',');
            ASSERT_EQ(c.size(), 2);
            EXPECT_GE(china().indexOfKey(c[0]), 0);
            EXPECT_GE(c[1].toInt(), 1);
            EXPECT_LE(c[1].toInt(), 4);
        }
    }
}

TEST(PayloadLists, PickListsHaveElevenSectionsAfterALeadingColon)
{
    const QByteArray p = payload::pickLists(china());
    ASSERT_TRUE(p.startsWith(':'));
    // After the leading ':', exactly eleven ':'-separated sections follow. An empty section yields
    // no rows and passes the loop.
    const QList<QByteArray> sections = p.mid(1).split(':');
    ASSERT_EQ(sections.size(), 11);
    // Fields per row in sections 1 to 11. The first field of every row is a known key.
    const int cells[] = {3, 1, 1, 1, 1, 3, 3, 3, 3, 1, 1};
    for (int s = 0; s < 11; ++s) {
        for (const QByteArray& row : rowsOf(sections[s])) {
            const QList<QByteArray> c = row.split(',');
            ASSERT_EQ(c.size(), cells[s]) << "section " << s + 1 << ": " << row.constData();
            EXPECT_GE(china().indexOfKey(c[0]), 0);
        }
    }
    // The first and sixth sections must hold rows.
    EXPECT_FALSE(sections[0].isEmpty());
    EXPECT_FALSE(sections[5].isEmpty());
}

TEST(PayloadLists, UserPickListsHeaderThenRows)
{
    const QList<QByteArray> lists = payload::userPickLists(china());
    ASSERT_EQ(lists.size(), 2);
    for (int n = 0; n < lists.size(); ++n) {
        const QList<QByteArray> rows = rowsOf(lists[n]);
        // Each list starts with a four-field header whose first field is the list's index (0 or
        // 1). Its rows have three fields each.
        const QList<QByteArray> head = rows[0].split(',');
        ASSERT_EQ(head.size(), 4);
        EXPECT_EQ(head[0].toInt(), n);
        for (int i = 1; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].split(',').size(), 3);
    }
}

// ---- alerts ------------------------------------------------------------------------------

int tradedShare(const Market& m)
{
    // Returns the first stock with kind 1, subKind 1 and more than three trades, or -1 if none
    // exists. The tests that use it stop at an ASSERT on -1.
    for (int i = 0; i < m.count(); ++i)
        if (m.stock(i).kind == 1 && m.stock(i).subKind == 1 && m.stock(i).quote.trades > 3)
            return i;
    return -1;
}

TEST(PayloadAlerts, AlertTextsFireOnceWhenTheirConditionStartsToHold)
{
    const Market& m = china();
    const int i = tradedShare(m);
    ASSERT_GE(i, 0);
    const demo::DemoStock& s = m.stock(i);
    // below and above are one price unit either side of the last price. For example, 1234 at 2
    // decimals gives "12.33" and "12.35".
    const QByteArray below = payload::priceText(m.lastPrice(i) - 1, s.decimals);
    const QByteArray above = payload::priceText(m.lastPrice(i) + 1, s.decimals);
    const QList<demo::AlertRecord> table = {
        {s.key, below, "0", 1},      // at or above the upper price: holds
        {s.key, "0", above, 2},      // at or below the lower price: holds
        {s.key, above, below, 3},    // neither
        {"ZZZZZZZ", below, "0", 1},  // unknown key
    };
    QHash<QByteArray, int> fired;
    // The first and second rows hold, the third does not, and the unknown key is skipped, so
    // exactly two texts come back.
    const QList<QByteArray> texts = payload::evaluateAlerts(m, table, &fired);
    ASSERT_EQ(texts.size(), 2);
    for (const QByteArray& t : texts) {
        // A text starts with an ESC byte, then key, code and name separated by blanks. It never
        // contains ';'.
        EXPECT_TRUE(t.startsWith('\x1b' + s.key + ' ' + s.code + ' ' + s.name + ' ')) << t.constData();
        EXPECT_FALSE(t.contains(';'));
    }
    // The fired hash keeps state between calls. Evaluating again with the same hash, while the
    // conditions still hold, reports nothing.
    EXPECT_TRUE(payload::evaluateAlerts(m, table, &fired).isEmpty()) << "reported once";
    const QByteArray signal = payload::signalAlert(m, i);
    EXPECT_TRUE(signal.startsWith('\x1b' + s.key + ' ' + s.code + ' '));
}

// ---- quotes --------------------------------------------------------------------------------

TEST(PayloadQuotes, QuoteRowFields)
{
    const Market& m = china();
    const int i = tradedShare(m);
    ASSERT_GE(i, 0);
    const demo::DemoStock& s = m.stock(i);
    const demo::Quote& q = s.quote;
    const QByteArray row = payload::quoteRow(m, i);
    ASSERT_TRUE(row.endsWith(';'));
    // After the final ';' is dropped, the row has 33 comma-separated fields. Field 12 is not
    // checked.
    const QList<QByteArray> f = row.chopped(1).split(',');
    ASSERT_EQ(f.size(), 33);
    auto p = [&](std::int64_t v) { return payload::priceText(v, s.decimals); };
    EXPECT_EQ(f[0], s.key);
    EXPECT_EQ(f[1], QByteArray::number(s.decimals));
    EXPECT_EQ(f[2], p(q.open));
    EXPECT_EQ(f[3], p(q.high));
    EXPECT_EQ(f[4], p(q.low));
    EXPECT_EQ(f[5], p(q.last));
    EXPECT_EQ(f[6], QByteArray::number(q.volume));
    EXPECT_EQ(f[7], p(s.prevClose));
    EXPECT_EQ(f[8], QByteArray::number(q.lastVolume));
    EXPECT_EQ(f[9], QByteArray::number(q.amount));
    EXPECT_EQ(f[10], p(s.limitUp));
    EXPECT_EQ(f[11], p(s.limitDown));
    // Five bid levels as price/volume pairs at fields 13 to 22, and five ask levels at 23 to 32.
    for (int l = 0; l < 5; ++l) {
        EXPECT_EQ(f[13 + 2 * l], p(q.bid[l]));
        EXPECT_EQ(f[14 + 2 * l], QByteArray::number(q.bidVolume[l]));
        EXPECT_EQ(f[23 + 2 * l], p(q.ask[l]));
        EXPECT_EQ(f[24 + 2 * l], QByteArray::number(q.askVolume[l]));
    }
}

TEST(PayloadQuotes, UpdateRecordsAreRelativeToTheLastPrice)
{
    const Market& m = china();
    const int i = tradedShare(m);
    ASSERT_GE(i, 0);
    const demo::DemoStock& s = m.stock(i);
    const QByteArray updates = payload::quoteUpdates(m, {i, i});
    // The payload opens with one page-code byte, followed by ';'-terminated records.
    ASSERT_EQ(updates[0], char(proto::pagedata::QuoteUpdates));
    const QList<QByteArray> recs = rowsOf(updates.mid(1));
    ASSERT_EQ(recs.size(), 2);
    const QList<QByteArray> f = recs[0].split(',');
    // E, A, B, N lead; every later field is relative to N.
    ASSERT_GE(f.size(), 8);
    EXPECT_EQ(f[0], "E" + QByteArray::number(s.kind));
    EXPECT_EQ(f[1], "A" + s.code);
    EXPECT_EQ(f[2], "B" + QByteArray::number(s.decimals));
    // N carries the last price in full. Other prices are written as N minus the value: with N 1234
    // and a previous close of 1200, the R field is "R34".
    const long long n = f[3].mid(1).toLongLong();
    EXPECT_EQ(f[3][0], 'N');
    EXPECT_EQ(n, s.quote.last);
    QHash<char, QByteArray> byTag;
    // Each field's first byte is its tag. Volume (V) is written as is, not relative to N.
    for (const QByteArray& field : f)
        byTag.insert(field[0], field.mid(1));
    EXPECT_EQ(n - byTag.value('R').toLongLong(), s.prevClose);
    EXPECT_EQ(n - byTag.value('U').toLongLong(), s.limitUp);
    EXPECT_EQ(n - byTag.value('D').toLongLong(), s.limitDown);
    EXPECT_EQ(n - byTag.value('H').toLongLong(), s.quote.high);
    EXPECT_EQ(n - byTag.value('L').toLongLong(), s.quote.low);
    EXPECT_EQ(n - byTag.value('O').toLongLong(), s.quote.open);
    EXPECT_EQ(byTag.value('V').toLongLong(), s.quote.volume);
    // Bid prices are five apostrophe-separated values under tag 'a', each relative to N. Tag 'd'
    // also holds five values.
    const QList<QByteArray> bids = byTag.value('a').split('\'');
    ASSERT_EQ(bids.size(), 5);
    for (int l = 0; l < 5; ++l)
        EXPECT_EQ(n - bids[l].toLongLong(), s.quote.bid[l]);
    EXPECT_EQ(byTag.value('d').split('\'').size(), 5);
    // A single record must stay under 1024 bytes.
    EXPECT_LT(recs[0].size(), 1024);
}

TEST(PayloadQuotes, QuoteCacheGivesTheBuildersBytesAfterTradesRollsAndOnAnotherMarket)
{
    Market::Config c;
    c.seed = 3;
    c.sessionDate = QDate(2024, 6, 12);
    c.historyDays = 40;
    c.tradesPerSecond = 30;
    Market a(c);
    // b starts from the same config as a but is never advanced, so it has the same stocks in a
    // different state.
    Market b(c);   // the same stocks, later a different state
    a.advanceTo(600);
    QList<int> idx;
    // 64 indices spread by a step of 37 modulo the stock count. They may repeat when the market is
    // small.
    for (int k = 0; k < 64; ++k)
        idx.append(k * 37 % a.count());
    payload::QuoteCache cache;
    auto same = [&](const Market& m, const char* when) {
        // Cached rows and updates must equal the uncached builders byte for byte at each step.
        EXPECT_EQ(cache.rows(m, idx), payload::quoteRows(m, idx)) << when;
        EXPECT_EQ(cache.updates(m, idx), payload::quoteUpdates(m, idx)) << when;
    };
    same(a, "first use");
    const QList<int> moved = a.advanceTo(2400);
    // At least one indexed stock must have traded between 600 and 2400 seconds, so the "after
    // trades" check covers changed quotes.
    ASSERT_TRUE(std::any_of(idx.begin(), idx.end(), [&](int i) { return moved.contains(i); }));
    same(a, "after trades");
    // The cache is reused on the other market and, below, after the day rolls. Its output must
    // still follow the current state of the market passed in.
    same(b, "another market with the same stocks");
    a.rollToNextDay();
    same(a, "after the day rolled");
}

TEST(PayloadQuotes, ListPricesRecords)
{
    const Market& m = china();
    const int i = tradedShare(m);
    const int index = m.indexOfKey("p000001");
    const QByteArray p = payload::listPrices(m, {i, index});
    ASSERT_EQ(p[0], char(proto::pagedata::ListPrices));
    const QList<QByteArray> recs = rowsOf(p.mid(1));
    ASSERT_EQ(recs.size(), 2);
    const demo::DemoStock& s = m.stock(i);
    const long long n = m.lastPrice(i);
    // A share record holds only E, A, B and N plus R, U and D as differences from N. Here B is
    // "2", the stock's decimals.
    EXPECT_EQ(recs[0], "E1,A" + s.code + ",B2,N" + QByteArray::number(n) + ",R" + QByteArray::number(n - s.prevClose) + ",U" +
                           QByteArray::number(n - s.limitUp) + ",D" + QByteArray::number(n - s.limitDown));
    EXPECT_TRUE(recs[1].startsWith("E3,A000001,B2,N"));
    // The index record starts with kind 3 and code 000001 and has no limit fields.
    EXPECT_FALSE(recs[1].contains(",U")) << "an index has no limits";
}

}  // namespace
