// The market data store: directory loads, lookups, states, screening slots, common lists,
// user groups, group tables, buy and sell lists.

#include "foundation/Protocol.h"
#include "market/MarketStore.h"

#include "foundation/CodePage.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include <cstring>
#include <string>
#include <vector>

namespace {

using DR = MarketStore::DirectoryResult;

// One record of the current directory format.
QByteArray rec(int kind, int sub, int group, int decimals, const char* code, const char* name) {
    // Fields are kind, sub-kind, group, decimals, code and name, with a 0x01 byte closing the
    // record. The name is the last field, so it may hold commas.
    return QByteArray::number(kind) + ',' + QByteArray::number(sub) + ',' + QByteArray::number(group) + ',' +
           QByteArray::number(decimals) + ',' + code + ',' + name + '\x01';
}

// The part header is the announced total of entries, the number of parts and this part's index,
// followed directly by the records.
QByteArray part(int total, int parts, int index, const QByteArray& records) {
    return QByteArray::number(total) + ',' + QByteArray::number(parts) + ',' + QByteArray::number(index) + ',' +
           records;
}

DR load(MarketStore& s, const QByteArray& payload, int type = proto::msg::Directory) {
    return s.loadDirectoryPart(type, payload);
}

// Lists the stored keys in directory order so that order and filtering can be checked together.
std::vector<std::string> keys(const MarketStore& s) {
    std::vector<std::string> out;
    for (int i = 0; i < s.count(); ++i)
        out.emplace_back(s.entries()[i].key);
    return out;
}

// A small Taiwan-mode directory (keys are the codes).
void loadTaiwanSample(MarketStore& s) {
    s.setChinaMode(false);
    // Indexes 0 to 7 are used by the lookup tests. IF01 appears twice, as kind 3 at index 4 and as
    // kind 4 at index 5, so kind-aware lookups can be told apart from key lookups.
    const QByteArray r = rec(96, 0, 0, 2, "600010", "Alpha") + rec(96, 0, 0, 2, "600001", "Beta") +
                         rec(96, 0, 0, 2, "ABCDEFGHI", "Nine") + rec(96, 0, 0, 2, "ABCDEFGH", "Eight") +
                         rec(3, 0, 0, 2, "IF01", "Index IF") + rec(4, 1, 0, 0, "IF01", "Future IF") +
                         rec(3, 0, 0, 2, "TX99", "Only index") + rec(4, 0, 0, 0, "TXF1203A", "Long future");
    ASSERT_EQ(load(s, part(8, 1, 0, r)), DR::Completed);
    ASSERT_EQ(s.count(), 8);
}

// ---- directory loads ----------------------------------------------------------------------

TEST(Directory, CurrentFormatFieldsInChinaMode) {
    MarketStore s;
    s.setChinaMode(true);
    const QByteArray r = rec(1, 1, 0, 2, "600000", "\xc6\xd6\xb7\xa2\xd2\xf8\xd0\xd0") +
                         rec(4, 3, 0, 1, "IF1203", "Futures") + rec(176, 2, 0, 4, "XAU", "Gold") +
                         rec(128, 5, 0, 3, "6488", "OTC");
    ASSERT_EQ(load(s, part(4, 1, 0, r)), DR::Completed);
    ASSERT_EQ(s.count(), 4);
    const STOCK_NAME& a = s.entries()[0];
    // In China mode the key is the prefix byte followed by the code. Kind 1 sub-kind 1 gives byte
    // 49, the digit 1, hence "1600000".
    EXPECT_STREQ(a.key, "1600000");
    EXPECT_STREQ(a.code, "600000");
    EXPECT_STREQ(a.name, "\xc6\xd6\xb7\xa2\xd2\xf8\xd0\xd0");
    // priceScale is ten to the power of the decimals field: 2 gives 100, 1 gives 10 and 4 gives
    // 10000.
    EXPECT_EQ(a.priceScale, 100);
    EXPECT_EQ(a.kind, 1);
    EXPECT_EQ(a.decimals, 2);
    EXPECT_EQ(a.subKind, 1);
    EXPECT_EQ(a.state, 0);
    EXPECT_EQ(a.spare, 0);
    // Kind 4 sub-kind 3 maps to prefix byte 0x93, and kind 176 sub-kind 2 maps to 0xB2.
    EXPECT_STREQ(s.entries()[1].key, "\x93IF1203");
    EXPECT_EQ(s.entries()[1].priceScale, 10);
    EXPECT_STREQ(s.entries()[2].key, "\xb2XAU");
    EXPECT_EQ(s.entries()[2].priceScale, 10000);
    EXPECT_STREQ(s.entries()[3].key, "\x80" "6488");   // Taiwan kinds use the kind byte
    EXPECT_TRUE(s.directoryLoaded());
}

TEST(Directory, TaiwanKeysAreCodesAndBadEntriesAreNotCounted) {
    MarketStore s;
    s.setChinaMode(false);
    // Each rejected record is left out of the count without failing the load. Kind 7 has no prefix
    // byte, "x" and 12 are unusable decimals, the codes are empty or longer than a key holds, one
    // record has too few fields, and the last record lacks its 0x01. The part still completes with
    // 2 of 10 announced entries.
    const QByteArray r = rec(96, 0, 0, 2, "2330", "TSMC") +
                         rec(7, 0, 0, 2, "BAD1", "unknown kind") +     // kind not in the table
                         QByteArray("1,0,0,x,BAD2,bad decimals\x01") +
                         rec(1, 0, 0, 12, "BAD3", "too many decimals") +
                         rec(1, 0, 0, 2, "", "empty code") +
                         rec(1, 0, 0, 2, "0123456789ABCDEF", "code too long") +
                         QByteArray("1,0,0\x01") +                       // too few fields
                         rec(160, 0, 0, 2, "TWII", "Index, with comma") +
                         "96,0,0,2,UNTERMINATED,tail";
    ASSERT_EQ(load(s, part(10, 1, 0, r)), DR::Completed);
    EXPECT_EQ(keys(s), (std::vector<std::string>{"2330", "TWII"}));
    EXPECT_STREQ(s.entries()[1].name, "Index, with comma");
}

TEST(Directory, ThreePartsAreUsableOnlyAfterTheLast) {
    MarketStore s;
    s.setChinaMode(false);
    // Entries from each part are gathered, but the directory counts as loaded only once the last
    // part arrives, and the index, futures and spot lists are empty until then.
    EXPECT_EQ(load(s, part(5, 3, 0, rec(96, 0, 0, 2, "1101", "A") + rec(3, 0, 0, 2, "IX01", "I"))), DR::Partial);
    EXPECT_FALSE(s.directoryLoaded());
    EXPECT_EQ(load(s, part(5, 3, 1, rec(4, 0, 0, 0, "FU01", "F") + rec(5, 0, 0, 0, "SP01", "S"))), DR::Partial);
    EXPECT_FALSE(s.directoryLoaded());
    EXPECT_EQ(s.indexList().count(), 0);
    EXPECT_EQ(load(s, part(5, 3, 2, rec(3, 1, 0, 2, "IX02", "J"))), DR::Completed);
    EXPECT_TRUE(s.directoryLoaded());
    EXPECT_EQ(keys(s), (std::vector<std::string>{"1101", "IX01", "FU01", "SP01", "IX02"}));
    // The sub-lists follow the kinds: kind 3 entries, whatever their sub-kind, go to the index
    // list, kind 4 to futures and kind 5 to spot, each in directory order.
    ASSERT_EQ(s.indexList().count(), 2);
    EXPECT_STREQ(s.indexList().data()[0].key, "IX01");
    EXPECT_STREQ(s.indexList().data()[1].key, "IX02");
    ASSERT_EQ(s.futuresList().count(), 1);
    EXPECT_STREQ(s.futuresList().data()[0].key, "FU01");
    ASSERT_EQ(s.spotList().count(), 1);
    EXPECT_STREQ(s.spotList().data()[0].key, "SP01");
}

TEST(Directory, PartsOutOfSequenceAreDropped) {
    MarketStore s;
    s.setChinaMode(false);
    const QByteArray one = rec(96, 0, 0, 2, "1101", "A");
    const QByteArray two = rec(96, 0, 0, 2, "1102", "B");
    // No part 0 before it.
    EXPECT_EQ(load(s, part(4, 2, 1, one)), DR::Ignored);
    EXPECT_EQ(s.count(), 0);
    ASSERT_EQ(load(s, part(4, 3, 0, one)), DR::Partial);
    EXPECT_EQ(load(s, part(4, 3, 2, two)), DR::Ignored);          // skips part 1
    EXPECT_EQ(load(s, part(9, 3, 1, two)), DR::Ignored);          // another total
    EXPECT_EQ(load(s, part(4, 4, 1, two)), DR::Ignored);          // another number of parts
    EXPECT_EQ(load(s, part(4, 3, 1, two), proto::msg::DirectorySecondForm), DR::Ignored);     // another format
    EXPECT_EQ(s.count(), 1);
    EXPECT_EQ(load(s, part(4, 3, 1, two)), DR::Partial);
    EXPECT_EQ(load(s, part(4, 3, 1, two)), DR::Ignored);          // the same part again
    EXPECT_EQ(load(s, part(4, 3, 2, rec(96, 0, 0, 2, "1103", "C"))), DR::Completed);
    EXPECT_EQ(keys(s), (std::vector<std::string>{"1101", "1102", "1103"}));
    // After completion a late part has nothing to continue.
    EXPECT_EQ(load(s, part(4, 3, 2, two)), DR::Ignored);
    EXPECT_EQ(s.count(), 3);
}

TEST(Directory, PartsWriteAtMostTheAnnouncedTotal) {
    MarketStore s;
    s.setChinaMode(false);
    // The total caps the entries kept across all parts: the second part carries two records, but
    // with a total of 3 only "3" is written and "4" is dropped.
    ASSERT_EQ(load(s, part(3, 2, 0, rec(96, 0, 0, 2, "1", "A") + rec(96, 0, 0, 2, "2", "B"))), DR::Partial);
    ASSERT_EQ(load(s, part(3, 2, 1, rec(96, 0, 0, 2, "3", "C") + rec(96, 0, 0, 2, "4", "D"))), DR::Completed);
    EXPECT_EQ(keys(s), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(Directory, BadHeadersAreIgnoredAndKeepTheOldDirectory) {
    MarketStore s;
    loadTaiwanSample(s);
    const QByteArray r = rec(96, 0, 0, 2, "1101", "A");
    // Rejected headers include a total of zero, a negative total, an oversized total, a total past
    // kMaxDirectoryEntries, zero parts, an index outside 0 to parts - 1, too few header fields,
    // non-numeric text, an empty payload and a number that overflows. None of them disturbs the
    // loaded sample.
    const QByteArray bad[] = {
        part(0, 1, 0, r), part(-5, 1, 0, r), part(2000000000, 1, 0, r),
        part(MarketStore::kMaxDirectoryEntries + 1, 1, 0, r), part(1, 0, 0, r), part(1, 1, 1, r),
        part(1, 1, -1, r), QByteArray("1,1"), QByteArray("a,1,0,") + r, QByteArray(),
        QByteArray("99999999999999999999,1,0,") + r,
    };
    for (const QByteArray& p : bad) {
        EXPECT_EQ(load(s, p), DR::Ignored) << p.toStdString();
        EXPECT_EQ(s.count(), 8);
    }
    EXPECT_EQ(s.loadDirectoryPart(proto::msg::DirectoryFirstForm, r), DR::Ignored);   // not a part type
    EXPECT_EQ(s.loadDirectoryPart(proto::msg::Directory, QByteArrayView()), DR::Ignored);
}

TEST(Directory, SecondFormatAndFirstFormat) {
    MarketStore s;
    s.setChinaMode(false);
    // The second form separates records with '.' and orders the fields as code, name, kind,
    // sub-kind and decimals. The key is taken from the code, and the code field itself is left
    // empty.
    ASSERT_EQ(load(s, part(3, 1, 0, "1101,Taiwan Cement,96,0,2.IX01,Index,3,0,2.F01,Fut,4,1,0."), proto::msg::DirectorySecondForm),
              DR::Completed);
    EXPECT_EQ(keys(s), (std::vector<std::string>{"1101", "IX01", "F01"}));
    EXPECT_STREQ(s.entries()[0].name, "Taiwan Cement");
    EXPECT_STREQ(s.entries()[0].code, "");
    EXPECT_EQ(s.entries()[0].kind, 96);
    EXPECT_EQ(s.entries()[2].subKind, 1);
    EXPECT_EQ(s.indexList().count(), 1);

    // The type 3 text has the same record layout but no part header. It replaces the whole
    // directory at once, skips the unparsable record and rebuilds the sub-lists, so the old index
    // entries are gone.
    const QByteArray t3 = "2330,TSMC,96,0,2.bad record.6488,GlobalWafers,128,0,1.";
    ASSERT_TRUE(s.loadDirectoryType3(t3));
    EXPECT_EQ(keys(s), (std::vector<std::string>{"2330", "6488"}));
    EXPECT_EQ(s.entries()[1].priceScale, 10);
    EXPECT_EQ(s.indexList().count(), 0);   // the old sub-lists went with the old directory
    EXPECT_TRUE(s.directoryLoaded());
}

TEST(Directory, ChinaModeSortsRunsOfTheSamePrefixByte) {
    MarketStore s;
    s.setChinaMode(true);
    const QByteArray r = rec(1, 1, 0, 2, "600010", "a") + rec(1, 1, 0, 2, "600001", "b") +
                         rec(2, 1, 0, 2, "000002", "c") + rec(2, 1, 0, 2, "000001", "d") +
                         rec(1, 1, 0, 2, "600005", "e") + rec(1, 1, 0, 2, "600003", "f");
    ASSERT_EQ(load(s, part(6, 1, 0, r)), DR::Completed);
    // China mode sorts each run of consecutive entries sharing a prefix byte, but runs are never
    // merged. The second kind 1 run, 600005 and 600003, is sorted within itself and stays after
    // the 'Q' run (kind 2 sub-kind 1 is byte 81). Taiwan mode keeps the order received.
    EXPECT_EQ(keys(s), (std::vector<std::string>{"1600001", "1600010", "Q000001", "Q000002", "1600003", "1600005"}));

    MarketStore t;
    t.setChinaMode(false);
    ASSERT_EQ(load(t, part(2, 1, 0, rec(96, 0, 0, 2, "2", "x") + rec(96, 0, 0, 2, "1", "y"))), DR::Completed);
    EXPECT_EQ(keys(t), (std::vector<std::string>{"2", "1"}));
}

TEST(Directory, RawRecordsRoundTripAndBadSizes) {
    MarketStore s;
    loadTaiwanSample(s);
    const QByteArray raw = s.rawDirectory();
    // Each stored entry serialises to a 76-byte record, and a raw load accepts only a non-empty
    // whole multiple of that size, so one byte short or an empty buffer is refused and nothing is
    // loaded.
    ASSERT_EQ(raw.size(), 8 * 76);

    MarketStore t;
    EXPECT_FALSE(t.loadDirectoryRaw(raw.left(raw.size() - 1)));
    EXPECT_FALSE(t.loadDirectoryRaw(QByteArray()));
    EXPECT_FALSE(t.directoryLoaded());
    ASSERT_TRUE(t.loadDirectoryRaw(raw));
    EXPECT_TRUE(t.directoryLoaded());
    EXPECT_EQ(t.rawDirectory(), raw);
    // A raw load rebuilds the sub-lists as a text load does: the sample has two kind 3 and two
    // kind 4 entries.
    EXPECT_EQ(t.indexList().count(), 2);
    EXPECT_EQ(t.futuresList().count(), 2);

    // Unterminated text fields from a file are cut at the field's end.
    QByteArray junk(76, 'Z');
    junk[70] = 2;   // decimals
    ASSERT_TRUE(t.loadDirectoryRaw(junk));
    ASSERT_EQ(t.count(), 1);
    // The key keeps 15 characters and the name 31, each leaving room for a terminator, and the
    // decimals byte of 2 still yields priceScale 100.
    EXPECT_EQ(std::string(t.entries()[0].key), std::string(15, 'Z'));
    EXPECT_EQ(std::string(t.entries()[0].name), std::string(31, 'Z'));
    EXPECT_EQ(t.entries()[0].priceScale, 100);
}

// ---- lookups --------------------------------------------------------------------------------

TEST(Lookup, KeyPrefixRules) {
    MarketStore s;
    EXPECT_EQ(s.findByKey("600010"), nullptr);   // no directory
    loadTaiwanSample(s);
    const STOCK_NAME* e = s.entries();
    struct Case { const char* key; const STOCK_NAME* expected; };
    // findByKey takes queries of 3 to 9 characters. The first seven characters must match the
    // start of a key exactly; any characters from the eighth on are compared without case and must
    // cover the rest of the key. So "ABCDEFGh" reaches the eight-character key rather than
    // "ABCDEFGHI", while "ABCDEFG", being only a prefix, returns the first entry that starts with
    // it.
    const Case cases[] = {
        {"600", &e[0]},          // first entry beginning with it
        {"60", nullptr},         // too short
        {"600001", &e[1]},
        {"6000", &e[0]},
        {"ABCDEFGHI", &e[2]},
        {"ABCDEFGhi", &e[2]},    // tail from character 8 on ignores case
        {"abcdefgHI", nullptr},  // the first seven compare exactly
        {"ABCDEFGh", &e[3]},     // the whole tail must match: not the nine-character key
        {"ABCDEFG", &e[2]},
        {"ABCDEFGHIJ", nullptr}, // too long
        {"ABCDEFGHX", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.findByKey(c.key), c.expected) << c.key;
    EXPECT_EQ(s.findByKey(nullptr), nullptr);
}

TEST(Lookup, KindAndCode) {
    MarketStore s;
    loadTaiwanSample(s);
    const STOCK_NAME* e = s.entries();
    struct Case { int kind; const char* code; const STOCK_NAME* expected; };
    // findByKindCode also requires the kind to match. Codes of 2 to 8 characters are accepted; the
    // first six are compared exactly as a prefix, and from the seventh on case is ignored. That is
    // why "txF1203A" fails while "TXF1203a" succeeds.
    const Case cases[] = {
        {3, "IF01", &e[4]},
        {4, "IF01", &e[5]},        // same code, the futures entry
        {4, "TX99", nullptr},      // matches only an entry of another kind
        {3, "TX99", &e[6]},
        {4, "TXF120", &e[7]},      // up to six: a prefix
        {4, "TXF1203a", &e[7]},    // from character 7 on: case ignored
        {4, "txF1203A", nullptr},
        {4, "TXF12", &e[7]},
        {4, "T", nullptr},         // too short
        {4, "TXF1203AB", nullptr}, // too long
        {96, "60", &e[0]},         // two characters is enough here
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.findByKindCode(c.kind, c.code), c.expected) << c.kind << " " << c.code;
    EXPECT_EQ(s.findByKindCode(4, nullptr), nullptr);
}

TEST(Lookup, ExactKey) {
    MarketStore s;
    loadTaiwanSample(s);
    // findExactKey needs the whole key, including case, to match; prefixes, case variants, empty
    // queries and null all give null.
    EXPECT_EQ(s.findExactKey("600010"), &s.entries()[0]);
    EXPECT_EQ(s.findExactKey("600"), nullptr);
    EXPECT_EQ(s.findExactKey("ABCDEFGhi"), nullptr);
    EXPECT_EQ(s.findExactKey(""), nullptr);
    EXPECT_EQ(s.findExactKey(nullptr), nullptr);
}

// The lookups search a key order built at load; they must answer as a walk through the
// directory does: the first entry in directory order, with duplicates, shared beginnings
// and keys out of order.
TEST(Lookup, KeyOrderAnswersAsAWalkDoes) {
    MarketStore s;
    s.setChinaMode(false);
    // The codes include duplicates (600001, 600010), a case variant of a nine-character key, and
    // keys that are prefixes of one another, so an ordered search must step back to the earliest
    // entry in directory order.
    const char* codes[] = {"600010", "600001", "ABCDEFGHI", "ABCDEFGhi", "ABCDEFGH", "600001", "60001",
                           "6000100", "ABCDEFGHX", "600", "ZZ9", "600010"};
    QByteArray r;
    for (const char* c : codes)
        r += rec(96, 0, 0, 2, c, "N");
    ASSERT_EQ(load(s, part(int(std::size(codes)), 1, 0, r)), DR::Completed);
    const STOCK_NAME* e = s.entries();
    const int n = s.count();
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // The reference search mirrors the rule: a length of 3 to 9, the first min(length, 7)
    // characters equal, and then from index 7 a case-folded comparison that runs through the
    // terminating zero of both strings, so both tails must end at the same place.
    auto walkByKey = [&](const std::string& q) -> const STOCK_NAME* {
        if (q.size() < 3 || q.size() > 9)
            return nullptr;
        for (int i = 0; i < n; ++i) {
            const std::string k(e[i].key);
            if (k.compare(0, std::min<std::size_t>(q.size(), 7), q, 0, std::min<std::size_t>(q.size(), 7)) != 0 ||
                k.size() < std::min<std::size_t>(q.size(), 7))
                continue;
            bool tail = true;
            for (std::size_t j = 7; q.size() > 7 && j <= std::max(k.size(), q.size()) && tail; ++j)
                tail = lower(j < k.size() ? k[j] : 0) == lower(j < q.size() ? q[j] : 0);
            if (tail)
                return &e[i];
        }
        return nullptr;
    };
    auto walkExact = [&](const std::string& q) -> const STOCK_NAME* {
        for (int i = 0; i < n && !q.empty(); ++i)
            if (q == e[i].key)
                return &e[i];
        return nullptr;
    };
    // Besides fixed queries, every prefix of 3 characters or more of every key is tried, both as
    // stored and lower-cased, along with each key plus "0", which is one character too long to
    // match.
    std::vector<std::string> queries = {"600", "6000", "ZZ", "ZZ9", "ZZ90", "ABCDEFGHIX", "123"};
    for (int i = 0; i < n; ++i) {
        const std::string k(e[i].key);
        for (std::size_t len = 3; len <= k.size(); ++len) {
            std::string q = k.substr(0, len);
            queries.push_back(q);
            for (char& c : q)
                c = lower(c);
            queries.push_back(q);
        }
        queries.push_back(k + "0");
    }
    for (const std::string& q : queries) {
        EXPECT_EQ(s.findByKey(q.c_str()), walkByKey(q)) << q;
        EXPECT_EQ(s.findExactKey(q.c_str()), walkExact(q)) << q;
    }
}

// ---- states ---------------------------------------------------------------------------------------

TEST(States, WrittenByKeyAndClearedByReload) {
    MarketStore s;
    // Each ';'-separated item is a state digit followed by a key, so "3600010" sets state 3 on
    // 600010. Items with a non-digit, an empty key, an unknown key or a key too short for
    // findByKey change nothing.
    const QByteArray p = "3600010;7600001;x600010;5;8IF01;4ZZZZ;2AB;";
    EXPECT_FALSE(s.applyStates(p));   // no directory yet
    loadTaiwanSample(s);
    EXPECT_TRUE(s.applyStates(p));
    EXPECT_EQ(s.entries()[0].state, 3);
    EXPECT_EQ(s.entries()[1].state, 7);
    // "IF01" reaches index 4, the first entry with that key, not the kind 4 entry at index 5.
    EXPECT_EQ(s.entries()[4].state, 8);
    for (int i : {2, 3, 5, 6, 7})
        EXPECT_EQ(s.entries()[i].state, 0) << i;
    // Reloading the directory rebuilds the entries, so earlier states go back to 0.
    loadTaiwanSample(s);
    EXPECT_EQ(s.entries()[0].state, 0);
}

// ---- decision screening lists -----------------------------------------------------------------------

class Screening : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture holds keys "1600000" to "1600119" and "Q000001", which lets items be written
        // as a kind digit followed by a code.
        s.setChinaMode(true);
        QByteArray r;
        for (int i = 0; i < 120; ++i)
            r += rec(1, 1, 0, 2, QByteArray::number(600000 + i).constData(), "n");
        r += rec(2, 1, 0, 2, "000001", "sz");
        ASSERT_EQ(load(s, part(121, 1, 0, r)), DR::Completed);
    }
    bool apply(const QByteArray& p) { return s.applyScreeningList(p); }
    MarketStore s;
};

TEST_F(Screening, SlotTable) {
    struct Case { const char* head; int slot; };
    // The head is class, trigger and direction. For classes 1 and 2 the slot depends on the
    // trigger: 39 gives slot 0 or 3 regardless of direction, while 38 and 103 split by direction
    // into 1/2, 4/5, 6/7 and 8/9, with anything other than '+' counting as the second case.
    // Classes 3 and 4 use the same pattern shifted by 10, for example class 4, trigger 103, '-' is
    // slot 19.
    const Case cases[] = {
        {"1,39,+", 0}, {"1,39,-", 0}, {"2,39,+", 3}, {"1,38,+", 1}, {"1,38,-", 2}, {"2,38,+", 4}, {"2,38,x", 5},
        {"1,103,+", 6}, {"1,103,-", 7}, {"2,103,+", 8}, {"2,103,", 9}, {"3,39,-", 10}, {"3,38,+", 11},
        {"4,38,-", 15}, {"3,103,-", 17}, {"4,103,+", 18}, {"4,103,-", 19},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(apply(QByteArray(c.head) + ",1600003,2000001")) << c.head;
        const SCREENING_LIST& slot = s.screeningSlot(c.slot);
        EXPECT_EQ(slot.count, 2) << c.head;
        EXPECT_STREQ(slot.items[0].code, "600003") << c.head;
        EXPECT_STREQ(slot.items[1].code, "000001") << c.head;
        // Only '+' sets direction 1, and the class digit is stored as listClass.
        EXPECT_EQ(slot.listClass, c.head[0] - '0') << c.head;
        EXPECT_EQ(slot.direction, std::strchr(c.head, '+') ? 1 : 0) << c.head;
    }
    EXPECT_EQ(s.screeningSlot(6).trigger, 103);
}

TEST_F(Screening, StopsAtTheFirstMissAndAfterAHundred) {
    // Items are read until the first one that matches no entry, so 1600004 after the miss is not
    // kept. The slot after the last kept item is left zeroed.
    ASSERT_TRUE(apply("1,38,+,1600001,1600002,2600003,1600004"));   // kind 2 has no 600003
    EXPECT_EQ(s.screeningSlot(1).count, 2);
    EXPECT_EQ(s.screeningSlot(1).items[2].code[0], '\0');

    QByteArray many = "2,39,+";
    for (int i = 0; i < 110; ++i)
        many += ",1" + QByteArray::number(600000 + i);
    ASSERT_TRUE(apply(many));
    // A slot holds at most 100 items; of 110 sent, the first 100 are kept, ending at 600099.
    EXPECT_EQ(s.screeningSlot(3).count, 100);
    EXPECT_STREQ(s.screeningSlot(3).items[99].code, "600099");
}

TEST_F(Screening, DroppedMessagesLeaveTheSlots) {
    ASSERT_TRUE(apply("1,38,+,1600001"));
    // Messages rejected here are an unknown trigger, class 0 or 5, a first item with no entry, no
    // items, an empty item, a non-numeric class and an empty payload. Each returns false and
    // leaves slot 1 as it was.
    const char* dropped[] = {"1,37,+,1600001", "0,38,+,1600001", "5,38,+,1600001", "1,38,+,1999999",
                             "1,38,+", "x,38,+,1600001", "1,38,+,", ""};
    for (const char* p : dropped) {
        EXPECT_FALSE(apply(p)) << p;
        EXPECT_EQ(s.screeningSlot(1).count, 1) << p;
        EXPECT_STREQ(s.screeningSlot(1).items[0].code, "600001") << p;
    }
}

// ---- common stock lists ----------------------------------------------------------------------------------

class CommonLists : public ::testing::Test {
protected:
    void SetUp() override { loadTaiwanSample(s); }
    bool apply(const QByteArray& p) { return s.applyCommonList(p); }
    MarketStore s;
};

TEST_F(CommonLists, ReplaceByKeyAndAdd) {
    // Big5 title "選股", GB form "选股".
    ASSERT_TRUE(apply("2;3,\xbf\xef\xaa\xd1,K1;96,600010;3,IF01;4,NONE;"));
    ASSERT_EQ(s.commonListCount(), 1);
    const COMMON_STOCK_LIST& a = s.commonList(0);
    EXPECT_STREQ(a.title[0], "\xbf\xef\xaa\xd1");
    EXPECT_STREQ(a.title[1], "\xd1\xa1\xb9\xc9");
    EXPECT_STREQ(a.title[2], "\xbf\xef\xaa\xd1");   // Taiwan mode: the Big5 copy is as received
    EXPECT_STREQ(a.listKey[0], "K1");
    EXPECT_STREQ(a.listKey[1], "K1");
    EXPECT_STREQ(a.listKey[2], "K1");
    ASSERT_EQ(a.stocks.count(), 2);   // the unknown one is left out
    EXPECT_STREQ(a.stocks.data()[0].key, "600010");
    EXPECT_STREQ(a.stocks.data()[1].name, "Index IF");

    ASSERT_TRUE(apply("2;1,T2,K2;4,IF01;"));
    // A list whose key matches an existing one replaces it in place. The count of 2 takes only
    // IF01 and 600001, so 600010 is left out.
    ASSERT_TRUE(apply("2;2,T1b,K1;4,IF01;96,600001;96,600010;"));   // the count limits the items
    ASSERT_EQ(s.commonListCount(), 2);
    EXPECT_STREQ(s.commonList(0).title[0], "T1b");
    ASSERT_EQ(s.commonList(0).stocks.count(), 2);
    EXPECT_STREQ(s.commonList(0).stocks.data()[1].key, "600001");
    EXPECT_STREQ(s.commonList(1).listKey[0], "K2");
    // An index past the stored lists returns an empty list.
    EXPECT_EQ(s.commonList(5).stocks.count(), 0);   // out of range: an empty list
}

TEST(CommonListsChina, TheGbCopyIsTheTitleAsReceivedAndTheBig5CopyIsConverted) {
    MarketStore s;
    s.setChinaMode(true);
    // 沪深精选股票池 and 选股 in GB: never converted "from Big5".
    const QByteArray title = CodePage::encodeGb(QString::fromUtf8("沪深精选股票池"));
    const QByteArray key = CodePage::encodeGb(QString::fromUtf8("选股"));
    ASSERT_TRUE(s.applyCommonList("2;0," + title + "," + key + ";"));
    const COMMON_STOCK_LIST& list = s.commonList(0);
    EXPECT_EQ(QByteArray(list.title[0]), title);
    EXPECT_EQ(QByteArray(list.title[1]), title);
    EXPECT_EQ(QByteArray(list.listKey[1]), key);
    // In China mode the two GB copies are the received bytes, and only the third copy is converted
    // to Big5.
    EXPECT_EQ(CodePage::decodeBig5(list.title[2]), QString::fromUtf8("滬深精選股票池"));
    EXPECT_EQ(CodePage::decodeBig5(list.listKey[2]), QString::fromUtf8("選股"));
}

TEST_F(CommonLists, LimitsAndMalformed) {
    // Only kCommonListMax distinct list keys are stored. A further key is refused, but a list with
    // an existing key can still be replaced.
    for (int i = 0; i < kCommonListMax; ++i)
        ASSERT_TRUE(apply("2;0,T,K" + QByteArray::number(i) + ";"));
    EXPECT_FALSE(apply("2;0,T,extra;"));
    EXPECT_EQ(s.commonListCount(), kCommonListMax);
    EXPECT_TRUE(apply("2;1,T,K7;96,600001;"));   // replacing still works when full

    // Refused payloads are a leading 1, no list header, a header without a key, a negative count,
    // an empty key, an empty payload and a non-numeric leading field.
    const char* dropped[] = {"1;0,T,K;", "2;", "2;0,T", "2;-1,T,K;", "2;0,T,;", "", "x;0,T,K;"};
    for (const char* p : dropped)
        EXPECT_FALSE(apply(p)) << p;
}

TEST(CommonListsCut, LongTitleAndKeyAreCut) {
    MarketStore s;
    const QByteArray title40(40, 'T'), key70(70, 'K');
    const QByteArray p = "2;0," + title40 + "," + key70 + ";";
    ASSERT_TRUE(s.applyCommonList(p));
    // Titles keep 31 bytes and keys 63, in every copy.
    EXPECT_EQ(std::string(s.commonList(0).title[0]), std::string(31, 'T'));
    EXPECT_EQ(std::string(s.commonList(0).listKey[0]), std::string(63, 'K'));
    EXPECT_EQ(std::string(s.commonList(0).listKey[2]), std::string(63, 'K'));
}

// ---- user groups --------------------------------------------------------------------------------------------

TEST(UserGroups, SectionFillsKeysAndRefreshResolves) {
    MarketStore s;
    // A section is a version, then ';'-separated groups of index, name and codes. The version text
    // is returned, empty codes are skipped without taking a slot, and only the first twenty codes
    // of a group are kept.
    QByteArray section = "2.300;0,My list,600010,600001,,UNKNOWN1;12,ignored,600010;3,Third";
    for (int i = 0; i < 25; ++i)
        section += "," + QByteArray::number(100 + i);
    section += ";";
    EXPECT_EQ(s.applyUserGroupSection(section), QByteArray("2.300"));
    EXPECT_STREQ(s.userGroup(0).name, "My list");
    EXPECT_STREQ(s.userGroup(0).stocks[0].key, "600010");
    EXPECT_STREQ(s.userGroup(0).stocks[1].key, "600001");
    EXPECT_STREQ(s.userGroup(0).stocks[2].key, "UNKNOWN1");   // empty codes take no slot
    EXPECT_EQ(s.userGroup(0).stocks[3].key[0], '\0');
    EXPECT_STREQ(s.userGroup(3).name, "Third");
    EXPECT_STREQ(s.userGroup(3).stocks[19].key, "119");     // twenty kept
    EXPECT_EQ(s.userGroup(1).name[0], '\0');

    // Groups hold keys only until refreshGroups finds them in a loaded directory. It then copies
    // the directory entry, so name and priceScale fill in, while an unmatched key stays with kind
    // 0.
    s.refreshGroups();   // no directory yet: keys only
    EXPECT_EQ(s.userGroup(0).stocks[0].name[0], '\0');
    loadTaiwanSample(s);
    s.refreshGroups();
    EXPECT_STREQ(s.userGroup(0).stocks[0].name, "Alpha");
    EXPECT_STREQ(s.userGroup(0).stocks[1].name, "Beta");
    EXPECT_EQ(s.userGroup(0).stocks[1].priceScale, 100);
    EXPECT_STREQ(s.userGroup(0).stocks[2].key, "UNKNOWN1");   // kept as a bare key
    EXPECT_EQ(s.userGroup(0).stocks[2].kind, 0);

    // A new section clears every group first.
    const QByteArray next = "2.400;1,Other,600001;";
    // Applying a section clears every group first, so group 0, absent from the new section,
    // becomes empty.
    EXPECT_EQ(s.applyUserGroupSection(next), QByteArray("2.400"));
    EXPECT_EQ(s.userGroup(0).name[0], '\0');
    EXPECT_EQ(s.userGroup(0).stocks[0].key[0], '\0');
    EXPECT_STREQ(s.userGroup(1).stocks[0].key, "600001");
}

TEST(UserGroups, LongNamesAndKeysAreCut) {
    MarketStore s;
    const QByteArray name(300, 'N'), code(40, 'C');
    const QByteArray section = "1.0;5," + name + "," + code + ";";
    s.applyUserGroupSection(section);
    // Group names keep 255 bytes and stock keys 15; an empty section returns an empty version.
    EXPECT_EQ(std::string(s.userGroup(5).name), std::string(255, 'N'));
    EXPECT_EQ(std::string(s.userGroup(5).stocks[0].key), std::string(15, 'C'));
    EXPECT_EQ(s.applyUserGroupSection(""), QByteArray());
}

// ---- group tables ------------------------------------------------------------------------------------------

TEST(GroupTables, TablesAndPositions) {
    MarketStore s;
    // Text before ':' is table 1 and text after it is table 2. Lines are ';'-separated, empty
    // lines are skipped, and each line splits at the first run of spaces, keeping only the first
    // word of what follows it.
    const QByteArray t = "A1 first;B2  second word;;:B2abc zz;C9 q;A1 r;";
    s.applyGroupTables(t);
    ASSERT_EQ(s.groupTable1().size(), 2u);
    EXPECT_STREQ(s.groupTable1()[0].first, "A1");
    EXPECT_STREQ(s.groupTable1()[0].second, "first");
    EXPECT_STREQ(s.groupTable1()[1].second, "second");
    ASSERT_EQ(s.groupTable2().size(), 3u);
    EXPECT_STREQ(s.groupTable2()[0].first, "B2abc");
    struct Case { int number; int position; };
    // Group number n names line n of table 2, counting from 1, and the position is that line's
    // place in table 1, counting from 1. Number 1 is "B2abc", matched to "B2", the second line, so
    // it gets 2. "C9" is not in table 1 and gets 0, and numbers outside the table get 0.
    const Case cases[] = {{0, 0}, {1, 2}, {2, 0}, {3, 1}, {4, 0}, {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(s.groupPositionFor(c.number), c.position) << c.number;

    // Positions are resolved at load and follow later tables.
    s.setChinaMode(false);
    const QByteArray r = rec(96, 0, 1, 2, "1101", "a") + rec(96, 0, 3, 2, "1102", "b") +
                         rec(96, 0, 2, 2, "1103", "c") + rec(96, 0, 300, 2, "1104", "d");
    ASSERT_EQ(load(s, part(4, 1, 0, r)), DR::Completed);
    EXPECT_EQ(s.entries()[0].groupNumber, 1);
    EXPECT_EQ(s.entries()[0].groupPosition, 2);
    EXPECT_EQ(s.entries()[1].groupPosition, 1);
    EXPECT_EQ(s.entries()[2].groupPosition, 0);
    // A group number of 300 does not fit a byte, so the entry keeps no group.
    EXPECT_EQ(s.entries()[3].groupNumber, 0);   // not a byte: none
    const QByteArray swapped = "C9 x:C9 y";
    s.applyGroupTables(swapped);
    EXPECT_EQ(s.entries()[0].groupPosition, 1);
    EXPECT_EQ(s.entries()[1].groupPosition, 0);
}

TEST(GroupTables, LongWordsAndManyLines) {
    MarketStore s;
    QByteArray t = QByteArray(20, 'W') + " " + QByteArray(70, 'S') + ":";
    for (int i = 0; i < 300; ++i)
        t += "G" + QByteArray::number(i) + ";";
    s.applyGroupTables(t);
    ASSERT_EQ(s.groupTable1().size(), 1u);
    EXPECT_EQ(std::string(s.groupTable1()[0].first), std::string(15, 'W'));
    EXPECT_EQ(std::string(s.groupTable1()[0].second), std::string(63, 'S'));
    // Table 2 keeps only the first 255 lines, and table entries are cut to 15 and 63 bytes. An
    // empty view clears both tables.
    EXPECT_EQ(s.groupTable2().size(), 255u);   // group numbers are single bytes
    s.applyGroupTables(QByteArrayView());
    EXPECT_TRUE(s.groupTable1().empty());
}

// ---- buy and sell lists -------------------------------------------------------------------------------------

TEST(BuySell, EntriesByKeyAndZeroedMisses) {
    MarketStore s;
    loadTaiwanSample(s);
    // Each key becomes a copy of its directory entry. A key with no entry still takes its place as
    // a zeroed entry, so the lists keep the length of their input.
    s.setBuySellLists({"600001", "NOPE99"}, {"600010"});
    ASSERT_EQ(s.buyList().size(), 2u);
    EXPECT_STREQ(s.buyList()[0].name, "Beta");
    EXPECT_EQ(s.buyList()[1].key[0], '\0');
    EXPECT_EQ(s.buyList()[1].kind, 0);
    ASSERT_EQ(s.sellList().size(), 1u);
    EXPECT_STREQ(s.sellList()[0].name, "Alpha");
    s.setBuySellLists({}, {});
    EXPECT_TRUE(s.buyList().empty());
}

}  // namespace
