// Market labels, prefix bytes, tick rounding, settlement days, fixed-field copies.

#include "market/MarketStore.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QString>

#include <cstring>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Each byte decodes to a kind and sub-kind: 48 to 55 give kind 1 with sub-kinds 0 to 7, 80 and 112
// start kinds 2 and 3 the same way, 147 is kind 4 sub-kind 3, and 148 to 151 are kind 5. Bytes
// between or past these runs, such as 56, 96, 152, 176 and 0, give kind -1.
TEST(PrefixBytes, DecodeKindAndSubKind) {
    struct Case { int byte; int kind; int sub; };
    const Case cases[] = {
        {48, 1, 0}, {55, 1, 7}, {56, -1, 0}, {80, 2, 0}, {87, 2, 7}, {112, 3, 0}, {119, 3, 7},
        {0x93, 4, 3}, {148, 5, 0}, {151, 5, 3}, {0x98, -1, 0}, {96, -1, 0}, {176, -1, 0}, {0, -1, 0},
    };
    for (const Case& c : cases) {
        const market::PrefixKind pk = market::decodePrefix(uint8_t(c.byte));
        EXPECT_EQ(pk.kind, c.kind) << "byte " << c.byte;
        EXPECT_EQ(pk.subKind, c.sub) << "byte " << c.byte;
    }
}

// prefixByteFor is the inverse of decodePrefix. Kind 1 sub-kind 1 is 48 + 1 = 49, and kind 176
// sub-kind 2 is 178. Sub-kind 80 on 176 would pass 255 and gives -1, while kind 128 gives 128
// whatever the sub-kind.
TEST(PrefixBytes, PrefixByteForKinds) {
    EXPECT_EQ(market::prefixByteFor(1, 1), 49);
    EXPECT_EQ(market::prefixByteFor(4, 3), 0x93);
    EXPECT_EQ(market::prefixByteFor(176, 2), 178);
    EXPECT_EQ(market::prefixByteFor(176, 80), -1);   // past one byte
    EXPECT_EQ(market::prefixByteFor(128, 5), 128);   // Taiwan kinds use their own byte
    EXPECT_EQ(market::prefixByteFor(7, 0), -1);
}

// The second argument selects the second form of each label; bytes and kinds with no label, such
// as 49, 96 or -1, give two spaces in both forms.
TEST(Labels, ByPrefixByteAndByKind) {
    struct Case { int byte; const char* big5; const char* gb; };
    const Case byPrefix[] = {
        {48, "滬", "沪"}, {80, "深", "深"}, {96, "市", "市"}, {112, "指", "指"}, {160, "指", "指"},
        {128, "櫃", "柜"}, {144, "期", "期"}, {148, "貨", "货"}, {168, "摩", "摩"}, {176, "外", "外"},
        {49, "  ", "  "}, {0, "  ", "  "},
    };
    for (const Case& c : byPrefix) {
        EXPECT_EQ(market::prefixLabel(uint8_t(c.byte), false), u(c.big5)) << c.byte;
        EXPECT_EQ(market::prefixLabel(uint8_t(c.byte), true), u(c.gb)) << c.byte;
    }
    const Case byKind[] = {
        {1, "滬", "沪"}, {2, "深", "深"}, {3, "指", "指"}, {4, "期", "期"}, {5, "貨", "货"}, {176, "外", "外"},
        {96, "  ", "  "}, {-1, "  ", "  "},
    };
    for (const Case& c : byKind) {
        EXPECT_EQ(market::kindLabel(c.byte, false), u(c.big5)) << c.byte;
        EXPECT_EQ(market::kindLabel(c.byte, true), u(c.gb)) << c.byte;
    }
}

// With the flag off the result is the short label alone; with it on, a sub-kind word is appended.
// A byte past the known sub-kinds of a run, such as 179, gives the two-space blank either way.
TEST(Labels, LongLabels) {
    struct Case { int byte; const char* plain; const char* withSub; };
    const Case cases[] = {
        {48, "沪", "沪指数"}, {49, "沪", "沪A 股"}, {55, "沪", "沪其他"}, {82, "深", "深B 股"},
        {112, "指", "指现货"}, {114, "指", "指选择权"}, {119, "指", "指期货"}, {147, "期", "期期货"},
        {150, "货", "货现货"}, {176, "外", "外指数"}, {177, "外", "外外汇"}, {178, "外", "外现货"},
        {179, "  ", "  "}, {56, "  ", "  "}, {96, "  ", "  "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(market::longPrefixLabel(uint8_t(c.byte), false), u(c.plain)) << c.byte;
        EXPECT_EQ(market::longPrefixLabel(uint8_t(c.byte), true), u(c.withSub)) << c.byte;
    }
    // Returned by value: an earlier result survives a later call.
    const QString first = market::longPrefixLabel(48, true);
    market::longPrefixLabel(150, true);
    EXPECT_EQ(first, u("沪指数"));
}

// roundToTick picks a tick from the price band and the variant, writes it through the pointer and
// rounds the price down to a whole number of ticks. For example, 9.99 with variant 1 uses tick
// 0.05 and drops to 9.95. The commented cases fail under a plain floor of price / tick: flooring
// 28.999999999999996 would give 0.28, so the quotient has to be taken decimally.
TEST(TickRounding, BandsAndDecimalQuotient) {
    struct Case { double price; int variant; double expected; double tick; };
    const Case cases[] = {
        {123.46, 2, 123.0, 0.5},
        {123.46, 1, 123.0, 1},
        {9.99, 2, 9.99, 0.01},
        {9.99, 1, 9.95, 0.05},
        {0.29, 2, 0.29, 0.01},        // 0.29 / 0.01 is 28.999999999999996
        {51.3, 2, 51.3, 0.1},         // 51.3 / 0.1 is 512.9999999999999
        {10.1, 2, 10.1, 0.05},        // 201.99999999999997
        {10.1, 1, 10.1, 0.1},         // 100.99999999999999
        {1234.0, 1, 1230.0, 5},
        {1234.0, 2, 1230.0, 5},
        {512.3, 1, 510.0, 5},
        {512.3, 2, 512.0, 1},
        {151.7, 2, 151.5, 0.5},
        {57.77, 1, 57.5, 0.5},
        {57.77, 2, 57.7, 0.1},
        {6.123, 1, 6.1, 0.05},
        {6.123, 2, 6.12, 0.01},
        {4.999, 1, 4.99, 0.01},
    };
    for (const Case& c : cases) {
        // -1 is never a valid tick, so a call that does not write the out-parameter fails the tick
        // check.
        double tick = -1;
        EXPECT_DOUBLE_EQ(market::roundToTick(c.price, c.variant, false, &tick), c.expected)
            << c.price << " variant " << c.variant;
        EXPECT_DOUBLE_EQ(tick, c.tick) << c.price << " variant " << c.variant;
    }
}

// In China mode no tick applies: the price comes back unchanged and the tick is reported as 0.
TEST(TickRounding, ChinaModeLeavesThePrice) {
    double tick = -1;
    EXPECT_DOUBLE_EQ(market::roundToTick(123.46, 2, true, &tick), 123.46);
    EXPECT_EQ(tick, 0);
}

// Each check takes seconds since the epoch and accepts the whole UTC day. With the second argument
// set, the Wednesday test moves one week earlier, so October 8 passes and October 15 fails.
TEST(SettlementDays, WednesdaysAndFridays) {
    // 2008-10-15 00:00 UTC, 2008-10-08, 2008-10-17, 2008-10-10, 2008-10-22.
    const qint64 oct15 = 1224028800, oct8 = 1223424000, oct17 = 1224201600, oct10 = 1223596800, oct22 = 1224633600;
    EXPECT_TRUE(market::isThirdWednesday(oct15));
    EXPECT_TRUE(market::isThirdWednesday(oct15 + 86399));   // last second of the day
    EXPECT_FALSE(market::isThirdWednesday(oct15, true));
    EXPECT_FALSE(market::isThirdWednesday(oct8));
    EXPECT_TRUE(market::isThirdWednesday(oct8, true));
    EXPECT_FALSE(market::isThirdWednesday(oct22));
    EXPECT_FALSE(market::isThirdWednesday(oct17));
    EXPECT_TRUE(market::isThirdFriday(oct17));
    EXPECT_FALSE(market::isThirdFriday(oct10));
    EXPECT_FALSE(market::isThirdFriday(oct15));
    EXPECT_TRUE(market::isThirdWednesday(QDate(2008, 10, 15)));
    // A default-constructed QDate is invalid and is never a settlement day.
    EXPECT_FALSE(market::isThirdFriday(QDate()));
}

// The six fields pack into two little-endian words. The first word is state 3, decimals 2, a zero
// byte and kind 176 (0xB0), giving 0x030200B0. The second word is a zero byte, position 9, group 7
// and sub-kind 1, giving 0x00090701.
TEST(Records, PackedKindWords) {
    STOCK_NAME s{};
    s.kind = 176;
    s.decimals = 2;
    s.state = 3;
    s.subKind = 1;
    s.groupNumber = 7;
    s.groupPosition = 9;
    const PackedKindWords w = packKindWords(s);
    EXPECT_EQ(w.first, 0x030200B0u);
    EXPECT_EQ(w.second, 0x00090701u);
}

TEST(Records, CopyFieldIsBoundedTerminatedAndKeepsCharacters) {
    char f[6];
    std::memset(f, 'x', sizeof f);
    // A destination of six bytes holds at most five characters and the terminator, so eight source
    // bytes give a count of 5.
    EXPECT_EQ(market::copyField(f, sizeof f, "abcdefgh", 8), 5u);
    EXPECT_STREQ(f, "abcde");

    // A two-byte character that would not fit whole is left out.
    const char gb[] = "abc\xb9\xc9";
    // With five bytes of room only four characters fit, and 0xB9 0xC9 is a pair starting at index
    // 3. Copying it would split the pair, so the copy stops at 3.
    EXPECT_EQ(market::copyField(f, 5, gb, 5), 3u);
    EXPECT_STREQ(f, "abc");
    EXPECT_EQ(market::copyField(f, 6, gb, 5), 5u);
    EXPECT_STREQ(f, gb);

    // Stops at an embedded NUL; a null source gives an empty field.
    EXPECT_EQ(market::copyField(f, sizeof f, "ab\0cd", 5), 2u);
    EXPECT_STREQ(f, "ab");
    EXPECT_EQ(market::copyField(f, sizeof f, nullptr, 3), 0u);
    EXPECT_STREQ(f, "");
}

}  // namespace
