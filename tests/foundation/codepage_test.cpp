#include "foundation/CodePage.h"

#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

// Expected bytes are produced with ICU (QStringEncoder / QStringDecoder) from
// UTF-8 literals, independently of the tables under test.
namespace {

QByteArray encodeOracle(const char* codec, const char* utf8)
{
    QStringEncoder encoder(codec, QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(QString::fromUtf8(utf8));
    EXPECT_FALSE(encoder.hasError()) << codec << " cannot encode " << utf8;
    return bytes;
}

QByteArray gb(const char* utf8)
{
    return encodeOracle("GB18030", utf8);
}

QByteArray big5(const char* utf8)
{
    return encodeOracle("Big5", utf8);
}

uint16_t gbCode(const char* utf8)
{
    const QByteArray bytes = gb(utf8);
    return bytes.size() == 2 ? uint16_t(uchar(bytes[0]) << 8 | uchar(bytes[1])) : 0;
}

// Character a code stands for, or an empty string when the code does not
// decode to exactly one valid character.
QString decodeCode(const char* codec, uint16_t code)
{
    const char bytes[2] = {char(code >> 8), char(code & 0xFF)};
    QStringDecoder decoder(codec, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes, 2));
    if (decoder.hasError() || text.size() != 1 || text[0] == QChar::ReplacementCharacter
        || text[0].category() == QChar::Other_PrivateUse)
        return {};
    return text;
}

bool inBig5(const QString& character)
{
    QStringEncoder encoder("Big5", QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(character);
    return !encoder.hasError() && bytes.size() == 2;
}

bool isLevel1(uint16_t code)
{
    return code >= 0xB0A1 && code <= 0xD7F9 && (code & 0xFF) >= 0xA1 && (code & 0xFF) <= 0xFE;
}

bool isLevel2(uint16_t code)
{
    return code >= 0xD8A1 && code <= 0xF7FE && (code & 0xFF) >= 0xA1 && (code & 0xFF) <= 0xFE;
}

std::vector<int> entriesOf(uint16_t gbCode)
{
    std::vector<int> found;
    for (int i = 0; i < kCodePageEntries; ++i) {
        if (kGbCodes[i] == gbCode)
            found.push_back(i);
    }
    return found;
}

constexpr int kSymbolCount = 106;
constexpr int kFirstSymbol = kCodePageEntries - kSymbolCount;

} // namespace

// ---- Tables -----------------------------------------------------------------------------

TEST(CodePageTables, HoldsAllLevel1AndMostLevel2CharactersThenSymbols)
{
    std::set<uint16_t> level1;
    std::set<uint16_t> level2;
    for (int i = 0; i < kFirstSymbol; ++i) {
        ASSERT_TRUE(isLevel1(kGbCodes[i]) || isLevel2(kGbCodes[i])) << "entry " << i;
        (isLevel1(kGbCodes[i]) ? level1 : level2).insert(kGbCodes[i]);
    }
    for (int i = kFirstSymbol; i < kCodePageEntries; ++i)
        EXPECT_LT(kGbCodes[i], 0xB0A1) << "entry " << i << " is no symbol";

    EXPECT_EQ(level1.size(), 3755u);
    EXPECT_EQ(level2.size(), 2965u);

    std::map<uint16_t, int> counts;
    for (uint16_t code : kGbCodes)
        ++counts[code];
    std::set<uint16_t> twice;
    for (auto [code, n] : counts) {
        EXPECT_LE(n, 2);
        if (n > 1)
            twice.insert(code);
    }
    const std::set<uint16_t> expectedTwice = {gbCode("重"), gbCode("强"), gbCode("乐"), gbCode("／"),
                                              gbCode("＼")};
    EXPECT_EQ(twice, expectedTwice);
}

TEST(CodePageTables, EveryCodeIsARealCharacter)
{
    for (int i = 0; i < kCodePageEntries; ++i) {
        const uint16_t gbCode = kGbCodes[i];
        EXPECT_TRUE((gbCode >> 8) >= 0xA1 && (gbCode >> 8) <= 0xF7 && (gbCode & 0xFF) >= 0xA1
                    && (gbCode & 0xFF) <= 0xFE)
            << "entry " << i << " outside GB2312: " << std::hex << gbCode;
        EXPECT_FALSE(decodeCode("GB18030", gbCode).isEmpty()) << "entry " << i;
        EXPECT_FALSE(decodeCode("Big5", kBig5Codes[i]).isEmpty())
            << "entry " << i << " Big5 " << std::hex << kBig5Codes[i];
    }
}

TEST(CodePageTables, WhiteSquareOnlyWhereBig5LacksTheCharacter)
{
    int squares = 0;
    for (int i = 0; i < kCodePageEntries; ++i) {
        const QString character = decodeCode("GB18030", kGbCodes[i]);
        if (kBig5Codes[i] == CodePage::kBig5WhiteSquare) {
            ++squares;
            EXPECT_FALSE(inBig5(character)) << "entry " << i << " " << character.toStdString();
        }
    }
    EXPECT_GT(squares, 0);
    // 锿 is a level-2 character without a traditional form in Big5.
    const std::vector<int> einsteinium = entriesOf(gbCode("锿"));
    ASSERT_EQ(einsteinium.size(), 1u);
    EXPECT_EQ(kBig5Codes[einsteinium[0]], CodePage::kBig5WhiteSquare);
}

TEST(CodePageTables, SymbolsPairWithTheSameCharacter)
{
    // ／ and ＼ also stand with their second Big5 codes (∕ 0xA241, ﹨ 0xA242).
    const std::set<uint16_t> legacyBig5 = {0xA241, 0xA242};
    int legacy = 0;
    for (int i = kFirstSymbol; i < kCodePageEntries; ++i) {
        const QString gbChar = decodeCode("GB18030", kGbCodes[i]);
        const QString big5Char = decodeCode("Big5", kBig5Codes[i]);
        if (legacyBig5.count(kBig5Codes[i])) {
            ++legacy;
            EXPECT_EQ(kGbCodes[i], kGbCodes[i - 1]) << "entry " << i;
            continue;
        }
        EXPECT_EQ(gbChar, big5Char) << "entry " << i;
    }
    EXPECT_EQ(legacy, 2);
    EXPECT_EQ(CodePage::convertCode(CodePage::kGbBlank, CodePage::kGbToBig5), CodePage::kBig5Blank);
}

TEST(CodePageTables, PinyinOrder)
{
    EXPECT_EQ(kGbCodes[0], gbCode("啊"));

    // Level 1 keeps its own (pinyin) order; the characters with two entries are checked below.
    const std::set<uint16_t> twoReadings = {gbCode("重"), gbCode("强"), gbCode("乐")};
    uint16_t previous = 0;
    for (int i = 0; i < kFirstSymbol; ++i) {
        const uint16_t code = kGbCodes[i];
        if (!isLevel1(code) || twoReadings.count(code))
            continue;
        EXPECT_GT(code, previous) << "entry " << i;
        previous = code;
    }

    // Level 2 and second readings fall between the level-1 characters of their reading.
    struct Placement {
        const char* character;
        const char* after;
        const char* before;
        int occurrence;  // 0: first entry of the character, 1: second
    };
    const Placement placements[] = {
        {"锕", "阿", "埃", 0},  // ā
        {"重", "崇", "宠", 0},  // chóng, its second reading
        {"重", "肿", "仲", 1},  // zhòng, where GB2312 files it
        {"强", "墙", "抢", 0},  // qiáng
        {"强", "抢", "橇", 1},  // qiǎng
        {"乐", "勒", "雷", 0},  // lè
        {"乐", "月", "云", 1},  // yuè
    };
    for (const Placement& p : placements) {
        const std::vector<int> at = entriesOf(gbCode(p.character));
        ASSERT_GT(int(at.size()), p.occurrence) << p.character;
        const int index = at[size_t(p.occurrence)];
        EXPECT_GT(index, entriesOf(gbCode(p.after)).front()) << p.character << " after " << p.after;
        EXPECT_LT(index, entriesOf(gbCode(p.before)).front()) << p.character << " before " << p.before;
    }
}

// ---- Conversion -----------------------------------------------------------------------------

TEST(CodePageConversion, KnownWordsGbToBig5)
{
    struct Case {
        const char* gb;
        std::vector<const char*> big5;  // any of them is right
    };
    const Case cases[] = {
        {"台湾证券交易所", {"臺灣證券交易所", "台灣證券交易所"}},
        {"发展", {"發展"}},
        {"后来", {"後來"}},
        {"头发", {"頭發"}},  // one character at a time: 发 is always 發
        {"上证指数 2330 ABC", {"上證指數 2330 ABC"}},
        {"，。（１２３）", {"，。（１２３）"}},
    };
    for (const Case& c : cases) {
        const QByteArray converted = CodePage::convert(gb(c.gb), CodePage::kGbToBig5);
        bool matched = false;
        for (const char* expected : c.big5)
            matched = matched || converted == big5(expected);
        EXPECT_TRUE(matched) << c.gb << " -> " << CodePage::decodeBig5(converted).toStdString();
    }
}

TEST(CodePageConversion, KnownWordsBig5ToGb)
{
    const std::pair<const char*, const char*> cases[] = {
        {"臺灣證券交易所", "台湾证券交易所"},
        {"發展", "发展"},
        {"後來", "后来"},
        {"樂觀 強勢 重要", "乐观 强势 重要"},
        {"於", "于"},
        {"\xE3\x80\x80", "\xE3\x80\x80"},  // full-width blank
    };
    for (const auto& [from, to] : cases) {
        EXPECT_EQ(CodePage::convert(big5(from), CodePage::kBig5ToGb), gb(to))
            << from << " -> " << CodePage::decodeGb(CodePage::convert(big5(from), CodePage::kBig5ToGb)).toStdString();
    }
}

TEST(CodePageConversion, BytesOutsideTheTablesPassUnchanged)
{
    QByteArray ascii;
    for (int c = 1; c < 0x80; ++c)
        ascii += char(c);
    EXPECT_EQ(CodePage::convert(ascii, CodePage::kGbToBig5), ascii);
    EXPECT_EQ(CodePage::convert(ascii, CodePage::kBig5ToGb), ascii);

    // A lone lead byte at the end stays.
    const QByteArray trailing = gb("证券") + char(0xD6);
    QByteArray expected = big5("證券") + char(0xD6);
    EXPECT_EQ(CodePage::convert(trailing, CodePage::kGbToBig5), expected);

    // 髮 is in no entry (发 pairs with 發): its bytes pass unchanged, and the pair is
    // skipped as a whole, so its trail byte is never read as a lead. Shown, it stays
    // the traditional character; its Big5 bytes are never read as GB.
    const QByteArray hair = big5("頭髮");
    const QByteArray converted = CodePage::convert(hair, CodePage::kBig5ToGb);
    EXPECT_EQ(converted.left(2), gb("头"));
    EXPECT_EQ(converted.mid(2), hair.mid(2));
    EXPECT_EQ(CodePage::decodeBig5Simplified(hair), QString::fromUtf8("头髮"));

    // Unknown direction: nothing happens.
    EXPECT_EQ(CodePage::convert(gb("证券"), 2), gb("证券"));
    EXPECT_EQ(CodePage::convert(gb("证券"), -1), gb("证券"));
    EXPECT_TRUE(CodePage::convert(QByteArray(), CodePage::kGbToBig5).isEmpty());
}

TEST(CodePageConversion, TaiwanNamesShownSimplifiedKeepEveryCharacter)
{
    // Each character becomes its simplified form where the tables have one and stays
    // traditional otherwise: never a replacement character, never a stranger.
    struct Case { const char* traditional; const char* shown; };
    const Case cases[] = {
        {"台積電", "台积电"},
        {"臺灣水泥", "台湾水泥"},
        {"南亞塑膠", "南亚塑胶"},
        {"鴻海精密", "鸿海精密"},
        {"聯發科技", "联发科技"},
        {"亞泥", "亚泥"},
        {"裡面", "裡面"},
        {"頭髮", "头髮"},
        {"麵包", "麵包"},
        {"鐘錶", "鐘錶"},
        {"示範伺服器: 行情為模擬資料", "示范伺服器: 行情为模拟资料"},
        {"2330 ABC", "2330 ABC"},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = big5(c.traditional);
        ASSERT_EQ(CodePage::decodeBig5(bytes), QString::fromUtf8(c.traditional)) << c.traditional;
        const QString shown = CodePage::decodeBig5Simplified(bytes);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.traditional;
        EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter)) << c.traditional;
        EXPECT_EQ(shown.size(), QString::fromUtf8(c.traditional).size()) << c.traditional;
        // Every character is the original or the one the tables pair it with.
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const QChar original = QString::fromUtf8(c.traditional)[i];
            if (shown[i] == original)
                continue;
            const QByteArray code = CodePage::encodeBig5(QString(original));
            ASSERT_EQ(code.size(), 2) << c.traditional;
            const uint16_t gbCode = CodePage::convertCode(uint16_t(uchar(code[0]) << 8 | uchar(code[1])), CodePage::kBig5ToGb);
            const char pair[2] = {char(gbCode >> 8), char(gbCode & 0xFF)};
            EXPECT_EQ(CodePage::decodeGb(QByteArrayView(pair, 2)), QString(shown[i])) << c.traditional << " at " << i;
        }
    }
    // The common names come out in their usual simplified spelling.
    EXPECT_EQ(CodePage::decodeBig5Simplified(big5("鴻海精密")), QString::fromUtf8("鸿海精密"));
    EXPECT_EQ(CodePage::decodeBig5Simplified(big5("台積電")).mid(1), QString::fromUtf8("积电"));
    // A lone lead byte at the end is the decoder's to judge, not a neighbour's.
    const QString cut = CodePage::decodeBig5Simplified(big5("台積") + char(0xA5));
    EXPECT_TRUE(cut.startsWith(CodePage::decodeBig5Simplified(big5("台積"))));
}

TEST(CodePageConversion, InPlaceLengths)
{
    // Length 0: up to the terminating zero.
    QByteArray buffer = gb("证券") + '\0' + gb("证券");
    CodePage::convertInPlace(buffer.data(), 0, CodePage::kGbToBig5);
    EXPECT_EQ(buffer, big5("證券") + '\0' + gb("证券"));

    buffer = gb("证券") + '\0' + gb("证券");
    CodePage::convertInPlaceLinear(buffer.data(), 0, CodePage::kGbToBig5);
    EXPECT_EQ(buffer, big5("證券") + '\0' + gb("证券"));

    // A length ending inside a character leaves its lead byte alone.
    buffer = gb("证券");
    CodePage::convertInPlace(buffer.data(), 3, CodePage::kGbToBig5);
    EXPECT_EQ(buffer.left(2), big5("證"));
    EXPECT_EQ(buffer.mid(2), gb("券"));

    CodePage::convertInPlace(nullptr, 0, CodePage::kGbToBig5);
    CodePage::convertInPlace(buffer.data(), -5, CodePage::kGbToBig5);
    EXPECT_EQ(buffer.mid(2), gb("券"));
}

TEST(CodePageConversion, SharedTraditionalFormsDoNotRoundTrip)
{
    // 后 and 後 both become 後, which comes back as the first of them.
    EXPECT_EQ(CodePage::convert(CodePage::convert(gb("后"), CodePage::kGbToBig5), CodePage::kBig5ToGb), gb("后"));
    EXPECT_EQ(CodePage::convert(CodePage::convert(gb("後"), CodePage::kGbToBig5), CodePage::kBig5ToGb), gb("后"));
    EXPECT_EQ(CodePage::convert(CodePage::convert(gb("於"), CodePage::kGbToBig5), CodePage::kBig5ToGb), gb("于"));
    // The legacy Big5 slash converts like the standard one.
    EXPECT_EQ(CodePage::convert(QByteArray("\xA2\x41", 2), CodePage::kBig5ToGb), gb("／"));
    EXPECT_EQ(CodePage::convert(gb("／"), CodePage::kGbToBig5), QByteArray("\xA1\xFE", 2));
}

TEST(CodePageConversion, IndexMatchesLinearSearchForEveryCode)
{
    for (int direction : {CodePage::kBig5ToGb, CodePage::kGbToBig5}) {
        const uint16_t* source = direction == CodePage::kBig5ToGb ? kBig5Codes : kGbCodes;
        const uint16_t* target = direction == CodePage::kBig5ToGb ? kGbCodes : kBig5Codes;
        // Walking the tables backwards, the first matching entry writes last.
        std::vector<uint16_t> expected(65536, 0);
        for (int i = kCodePageEntries - 1; i >= 0; --i)
            expected[source[i]] = target[i];
        for (int code = 0; code < 65536; ++code) {
            ASSERT_EQ(CodePage::convertCode(uint16_t(code), direction), expected[size_t(code)])
                << "direction " << direction << " code " << std::hex << code;
        }

        // Every code with a lead byte, one after the other, through both conversions.
        QByteArray all;
        QByteArray converted;
        for (int code = 0x8000; code < 0x10000; ++code) {
            const uint16_t to = expected[size_t(code)] ? expected[size_t(code)] : uint16_t(code);
            all += char(code >> 8);
            all += char(code & 0xFF);
            converted += char(to >> 8);
            converted += char(to & 0xFF);
        }
        EXPECT_EQ(CodePage::convert(all, direction), converted) << "direction " << direction;
        EXPECT_EQ(CodePage::convertLinear(all, direction), converted) << "direction " << direction;
    }
}

// ---- Modes ------------------------------------------------------------------------------------

class CodePageModes : public ::testing::Test {
protected:
    void TearDown() override { CodePage::init({}, QLocale(QStringLiteral("zh_CN"))); }
};

TEST_F(CodePageModes, FromArgumentsAndLocale)
{
    struct Case {
        QStringList arguments;
        const char* locale;
        bool china;
        bool traditional;
        bool gbDisplay;
    };
    const Case cases[] = {
        {{}, "zh_CN", true, false, true},
        {{"vq"}, "en_US", true, false, true},
        {{"vq", "TAIWAN"}, "zh_TW", false, true, false},
        {{"vq", "taiwan"}, "zh_CN", false, false, true},
        {{"vq", "TAIWAN", "CHINA"}, "zh_HK", true, true, false},
        {{"vq", "TAIWANESE"}, "zh_MO", true, true, false},
        {{"vq"}, "zh_Hant_CN", true, true, false},
        {{"vq"}, "zh_Hans_SG", true, false, true},
        {{"vq"}, "en_HK", true, false, true},
        {{"vq"}, "C", true, false, true},
        // Taiwan data is shown simplified only on a Simplified Chinese system.
        {{"vq", "TAIWAN"}, "en_US", false, false, false},
        {{"vq", "TAIWAN"}, "C", false, false, false},
        {{"vq", "TAIWAN"}, "zh_SG", false, false, true},
        {{"vq", "TAIWAN"}, "zh_Hans_CN", false, false, true},
    };
    for (const Case& c : cases) {
        CodePage::init(c.arguments, QLocale(QString::fromLatin1(c.locale)));
        const std::string what = c.arguments.join(' ').toStdString() + " / " + c.locale;
        EXPECT_EQ(CodePage::isChinaMode(), c.china) << what;
        EXPECT_EQ(CodePage::isTaiwanMode(), !c.china) << what;
        EXPECT_EQ(CodePage::isTraditionalSystem(), c.traditional) << what;
        EXPECT_EQ(CodePage::isGbDisplay(), c.gbDisplay) << what;
    }
}

TEST_F(CodePageModes, TextsAndFontFollowTheModes)
{
    CodePage::init({"vq", "TAIWAN"}, QLocale(QStringLiteral("zh_CN")));
    EXPECT_EQ(CodePage::text("臺灣", "台湾"), QString::fromUtf8("臺灣"));
    EXPECT_EQ(CodePage::displayText("臺灣", "台湾"), QString::fromUtf8("台湾"));
    EXPECT_EQ(CodePage::programFont().preferredFamily, QString::fromUtf8("細明體"));
    EXPECT_EQ(CodePage::programFont().families.first(), QStringLiteral("MingLiU"));
    EXPECT_TRUE(CodePage::programFont().families.contains(QStringLiteral("Noto Sans Mono CJK TC")));

    CodePage::init({"vq"}, QLocale(QStringLiteral("zh_TW")));
    EXPECT_EQ(CodePage::text("臺灣", "台湾"), QString::fromUtf8("台湾"));
    EXPECT_EQ(CodePage::displayText("臺灣", "台湾"), QString::fromUtf8("臺灣"));
    const ProgramFont font = CodePage::programFont();
    EXPECT_EQ(font.preferredFamily, QString::fromUtf8("新宋体"));
    EXPECT_EQ(font.families.first(), QStringLiteral("NSimSun"));
    EXPECT_TRUE(font.families.contains(QStringLiteral("Noto Sans Mono CJK SC")));
    EXPECT_EQ(font.pointSize, 9);
    EXPECT_TRUE(font.fixedPitch);
}

TEST_F(CodePageModes, WireTextsForDisplayAndBack)
{
    ASSERT_TRUE(CodePage::convertersAvailable());
    EXPECT_EQ(CodePage::decodeGb(gb("台湾 ABC")), QString::fromUtf8("台湾 ABC"));
    EXPECT_EQ(CodePage::decodeBig5(big5("臺灣 ABC")), QString::fromUtf8("臺灣 ABC"));
    EXPECT_EQ(CodePage::encodeGb(u"证券"), gb("证券"));
    EXPECT_EQ(CodePage::encodeBig5(u"證券"), big5("證券"));

    // Taiwan mode on a simplified system: Big5 shown simplified, input goes back as Big5.
    CodePage::init({"vq", "TAIWAN"}, QLocale(QStringLiteral("zh_CN")));
    EXPECT_EQ(CodePage::toDisplay(big5("臺灣證券")), QString::fromUtf8("台湾证券"));
    EXPECT_EQ(CodePage::fromInput(QString::fromUtf8("台湾证券 A")), big5("台灣證券 A"));
    EXPECT_EQ(CodePage::fromInput(QString::fromUtf8("證券")), big5("證券"));
    EXPECT_EQ(CodePage::fromInput(QString::fromUtf8("锿😀")), QByteArray("??"));

    CodePage::init({"vq", "TAIWAN"}, QLocale(QStringLiteral("zh_TW")));
    EXPECT_EQ(CodePage::toDisplay(big5("臺灣證券")), QString::fromUtf8("臺灣證券"));

    CodePage::init({"vq"}, QLocale(QStringLiteral("zh_TW")));
    EXPECT_EQ(CodePage::toDisplay(gb("台湾证券")), QString::fromUtf8("台湾证券"));
    EXPECT_EQ(CodePage::fromInput(QString::fromUtf8("台湾证券")), gb("台湾证券"));
}

// ---- Search input -------------------------------------------------------------------------

TEST_F(CodePageModes, StripSearchBlanks)
{
    struct Case {
        QByteArray input;
        bool big5;
        QByteArray expected;
    };
    const Case cases[] = {
        {" 2330 " + gb("台积") + " " + gb("电") + " ", false, "2330" + gb("台积电")},
        {gb("台积\xE3\x80\x80电"), false, gb("台积电")},
        // 啊 ends in 0xA1 and “ starts with it: no blank between them.
        {gb("啊“"), false, gb("啊“")},
        {big5("台積\xE3\x80\x80電 "), true, big5("台積電")},
        // The GB blank is no blank in Big5 text, nor the Big5 one in GB text.
        {QByteArray("\xA1\xA1", 2), true, QByteArray("\xA1\xA1", 2)},
        {QByteArray("\xA1\x40", 2), false, QByteArray("\xA1\x40", 2)},
        // 丁 ends in 0xA1, followed by '@' (0x40): together they look like the Big5 blank.
        {big5("丁@"), true, big5("丁@")},
        // A lone lead byte followed by a space: the pair is one unit.
        {QByteArray("\xB0 x"), false, QByteArray("\xB0 x")},
        {QByteArray(), false, QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodePage::stripSearchBlanks(c.input, c.big5), c.expected) << c.input.toHex().constData();

    const QByteArray justShort = QByteArray(199, ' ');
    EXPECT_TRUE(CodePage::stripSearchBlanks(justShort, false).isEmpty());
    const QByteArray tooLong = QByteArray(200, ' ');
    EXPECT_EQ(CodePage::stripSearchBlanks(tooLong, false), tooLong);

    // Without the flag the mode decides which blank goes.
    const QByteArray both = QByteArray("\xA1\xA1\xA1\x40", 4);
    CodePage::init({"vq", "TAIWAN"}, QLocale(QStringLiteral("zh_TW")));
    EXPECT_EQ(CodePage::stripSearchBlanks(both), QByteArray("\xA1\xA1", 2));
    CodePage::init({"vq"}, QLocale(QStringLiteral("zh_CN")));
    EXPECT_EQ(CodePage::stripSearchBlanks(both), QByteArray("\xA1\x40", 2));
}
