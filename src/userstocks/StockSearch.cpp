/*
 * Matches typed search text against a stock directory and orders the hits, using initial-letter
 * sets for GB and Big5 characters built once from the code page tables. PhoneticTables walks
 * kGbCodes in table order and gives each GB code, and the Big5 code at the same index, a set of
 * initials held as bits. phoneticMatch compares any literal ASCII beginning first, then checks
 * each remaining typed letter against one two-byte character of the name. searchStocks puts each
 * directory entry into one of four buckets, adds the special two-digit entries first in China
 * mode, and returns the buckets in a fixed order, each hit carrying its row text from
 * stockRowText.
 */
#include "userstocks/StockSearch.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace userstocks {

namespace {

// First level-1 character of each initial in GB2312 (level 1 is in pinyin order).
struct Boundary {
    uint16_t code;
    char letter;
};
// Must stay in ascending code order: level1Letter keeps the last entry whose code is not above the
// given one, so each letter runs from its code up to the next entry's code.
constexpr Boundary kLevel1Starts[] = {
    {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
    {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
    {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
    {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'},
};
constexpr uint16_t kLevel1End = 0xD7F9;

bool isLevel1(uint16_t gb) { return gb >= kLevel1Starts[0].code && gb <= kLevel1End; }

// A code between the 'B' and 'C' start codes passes both entries' tests and ends with 'B'.
char level1Letter(uint16_t gb)
{
    char letter = 'A';
    for (const Boundary& b : kLevel1Starts)
        if (gb >= b.code)
            letter = b.letter;
    return letter;
}

// 'A' maps to bit 0 and 'Z' to bit 25, so a letter set fits in the low 26 bits; the letter must be
// in A..Z.
uint32_t bit(char letter) { return 1u << (letter - 'A'); }

// Letter sets by code, for GB and for Big5. The conversion tables list the GB
// characters in one pinyin order (level 2 merged in, second readings repeated), so
// an entry's initial is that of the level-1 characters around it; entries between
// the last character of one initial and the first of the next get both.
struct PhoneticTables {
    // 65536 entries, so any 16-bit code can index the tables directly.
    std::vector<uint32_t> gb = std::vector<uint32_t>(65536, 0);
    std::vector<uint32_t> big5 = std::vector<uint32_t>(65536, 0);

    PhoneticTables()
    {
        const int n = kCodePageEntries;
        // Forward: the current initial; a level-1 character moves it on only when the
        // next level-1 character agrees (a repeated second reading does not).
        std::vector<char> forward(size_t(n), 0), backward(size_t(n), 0);
        // nextLevel1[i] is the first level-1 entry at index i or later, or -1 when there is none;
        // the extra slot at n lets the lookup at i + 1 work for the last entry.
        std::vector<int> nextLevel1(size_t(n) + 1, -1);
        for (int i = n - 1; i >= 0; --i)
            nextLevel1[size_t(i)] = isLevel1(kGbCodes[i]) ? i : nextLevel1[size_t(i) + 1];
        char current = 'A';
        for (int i = 0; i < n; ++i) {
            const uint16_t gb = kGbCodes[i];
            if (gb < kLevel1Starts[0].code)
                continue;   // symbols
            if (isLevel1(gb)) {
                const char b = level1Letter(gb);
                const int j = nextLevel1[size_t(i) + 1];
                // With current 'B', a level-1 entry of 'D' whose next level-1 entry is 'B' leaves
                // current at 'B', so a second reading placed out of order does not move the
                // initial on.
                if (b > current && (j < 0 || level1Letter(kGbCodes[j]) >= b))
                    current = b;
            }
            forward[size_t(i)] = current;
        }
        // Each entry takes the forward initial of the nearest level-1 entry after it; entries
        // after the last level-1 entry take 'Z'.
        char after = 'Z';
        for (int i = n - 1; i >= 0; --i) {
            if (kGbCodes[i] < kLevel1Starts[0].code)
                continue;
            if (isLevel1(kGbCodes[i]))
                after = forward[size_t(i)];
            backward[size_t(i)] = after;
        }
        // Symbols have no forward letter and stay empty. A code listed more than once gathers the
        // letters of all its entries through the OR.
        for (int i = 0; i < n; ++i) {
            if (!forward[size_t(i)])
                continue;
            uint32_t letters = bit(forward[size_t(i)]);
            // A level-2 entry lying between the last 'B' character and the first 'C' character
            // gets both B and C.
            if (!isLevel1(kGbCodes[i]))
                letters |= bit(backward[size_t(i)]);
            gb[kGbCodes[i]] |= letters;
            big5[kBig5Codes[i]] |= letters;
        }
        // The white square stands for many characters: it has no reading.
        big5[CodePage::kBig5WhiteSquare] = 0;
    }
};

const PhoneticTables& tables()
{
    // Built on the first call only; the static local's initialisation is guarded by the language.
    static const PhoneticTables t;
    return t;
}

bool isSymbol(uint16_t code, bool big5)
{
    return big5 ? (code >= 0xA140 && code <= 0xA3E1) : (code >= 0x8080 && code <= 0xB0A0);
}

bool literalChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '*';
}

char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

struct Special {
    int code;
    const char* name;   // GB text
};
constexpr Special kSpecials[] = {
    {20, "农林牧渔业"}, {21, "采掘业"}, {22, "食品、饮料"}, {23, "纺织服装皮毛"}, {24, "木材、家具"},
    {25, "造纸、印刷"}, {26, "石油化学塑胶"}, {27, "电子"}, {28, "金属、非金属"}, {29, "机械设备仪表"},
    {30, "医药生物制品"}, {31, "其他制造业"}, {32, "水电煤气产供"}, {33, "建筑业"}, {34, "交通运输仓储"},
    {35, "信息技术业"}, {36, "批发零售贸易"}, {37, "金融、保险业"}, {38, "房地产业"}, {39, "社会服务业"},
    {40, "传播文化产业"}, {41, "综合类"},
    {50, " 自选股组10"}, {51, " 自选股组 1"}, {52, " 自选股组 2"}, {53, " 自选股组 3"}, {54, " 自选股组 4"},
    {55, " 自选股组 5"}, {56, " 自选股组 6"}, {57, " 自选股组 7"}, {58, " 自选股组 8"}, {59, " 自选股组 9"},
    {60, "国际重要外汇"}, {61, "国际金融指数"}, {62, "国际贵金属"},
    {70, "最佳参考买进"}, {71, "参考买进"}, {72, "参考卖出"}, {73, "可能头部"}, {74, "可能底部"},
    {75, "可能超涨"}, {76, "可能超跌"}, {77, "可能持续多方"}, {78, "可能持续空方"},
    {80, "沪A股量能排名"}, {81, "沪A股震幅排名"}, {82, "沪A股涨幅排名"}, {83, "沪A股跌幅排名"},
    {84, "深A股量能排名"}, {85, "深A股震幅排名"}, {86, "深A股涨幅排名"}, {87, "深A股跌幅排名"},
    {88, "沪B股量能排名"}, {89, "深B股量能排名"},
};

// Market byte "0".."7": Shanghai.
bool isShanghai(const STOCK_NAME& s)
{
    return market::decodePrefix(uint8_t(s.key[0])).kind == 1;
}

}  // namespace

// A code whose set holds the B and C bits gives "BC"; a code with no reading gives an empty array.
QByteArray phoneticInitials(uint16_t code, bool big5)
{
    const uint32_t set = (big5 ? tables().big5 : tables().gb)[code];
    QByteArray out;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (set & bit(c))
            out += c;
    return out;
}

bool phoneticMatch(QByteArrayView upper, QByteArrayView name, bool big5)
{
    // `upper` must already be uppercased. Typing "AB" against a name starting with "AB" matches
    // literally and leaves nothing for the phonetic loop, so it returns true.
    if (upper.isEmpty())
        return false;
    // The longest literal beginning.
    qsizetype k = 0;
    while (k < upper.size() && k < name.size() && literalChar(upper[k]) && upperAscii(name[k]) == upper[k])
        ++k;
    const std::vector<uint32_t>& set = big5 ? tables().big5 : tables().gb;
    qsizetype p = k;
    for (qsizetype j = k; j < upper.size(); ++j) {
        // Each typed letter uses exactly one two-byte character whose first byte has the high bit
        // set; running out of name or meeting an ASCII byte fails. The name may be longer than the
        // typed text.
        if (p + 1 >= name.size() || !(uint8_t(name[p]) & 0x80))
            return false;
        const uint16_t code = uint16_t(uint8_t(name[p]) << 8 | uint8_t(name[p + 1]));
        p += 2;
        char c = upper[j];
        if (c == '*') {
            if (!isSymbol(code, big5))
                return false;
            continue;
        }
        if (c < 'A' || c > 'Z')
            return false;
        // I, U and V are looked up under Y; zhuyinHint gives these four letters the same symbols.
        if (c == 'I' || c == 'U' || c == 'V')
            c = 'Y';
        if (!(set[code] & bit(c)))
            return false;
    }
    return true;
}

QString groupCaption(const USER_GROUP& group, int index)
{
    const QString name = CodePage::toDisplay(fixedFieldView(group.name));
    // A blank or all-space name gets a numbered caption: index 0 shows as 1.
    return name.trimmed().isEmpty() ? CodePage::displayText("自選股 %1", "自选股 %1").arg(index + 1) : name;
}

QByteArray displayCode(const STOCK_NAME& s, bool chinaMode)
{
    const QByteArrayView key = fixedFieldView(s.key);
    // China mode drops the key's first byte, the market byte; an empty key gives an empty code.
    if (chinaMode)
        return key.isEmpty() ? QByteArray() : key.sliced(1).toByteArray();
    return key.toByteArray();
}

QString marketLabel(const STOCK_NAME& s, bool chinaMode, bool gbLabels)
{
    // Entries with an empty key, such as the special entries, get two blanks as their label.
    if (s.key[0] == 0)
        return QStringLiteral("  ");
    // China mode: the label of the market kind (the prefix byte carries the sub-kind);
    // Taiwan kinds have no label of their own, only that of the byte they stand for.
    if (chinaMode)
        return market::kindLabel(s.kind, gbLabels);
    const int prefix = market::prefixByteFor(s.kind, s.subKind);
    return prefix >= 0 ? market::prefixLabel(uint8_t(prefix), gbLabels) : market::kindLabel(s.kind, gbLabels);
}

QString stockRowText(const STOCK_NAME& s, bool chinaMode, bool gbLabels)
{
    // A special entry has key[0] zero, so its two-digit code field is shown, for example "35".
    const QByteArray code = s.key[0] == 0 ? fixedField(s.code) : displayCode(s, chinaMode);
    return marketLabel(s, chinaMode, gbLabels) + QLatin1Char(' ') + QString::fromLatin1(code) + QLatin1Char(' ') +
           CodePage::toDisplay(fixedFieldView(s.name));
}

const std::vector<STOCK_NAME>& specialEntries()
{
    // Each special code in kSpecials has two digits, so two bytes copy it whole; key[0] stays
    // zero, which gives these entries the blank label and code-field text above.
    static const std::vector<STOCK_NAME> entries = [] {
        std::vector<STOCK_NAME> out;
        for (const Special& sp : kSpecials) {
            STOCK_NAME s{};
            const QByteArray code = QByteArray::number(sp.code);
            std::memcpy(s.key + 1, code.constData(), 2);
            std::memcpy(s.code, code.constData(), 2);
            market::copyField(s.name, CodePage::encodeGb(QString::fromUtf8(sp.name)));
            out.push_back(s);
        }
        return out;
    }();
    return entries;
}

std::vector<SearchHit> searchStocks(QByteArrayView typed, const STOCK_NAME* directory, int count, bool chinaMode,
                                    bool gbLabels)
{
    std::vector<SearchHit> out;
    // Text longer than kMaxSearchText gives no hits at all.
    if (typed.size() > kMaxSearchText)
        return out;
    const bool big5 = !chinaMode;
    const QByteArray q = CodePage::stripSearchBlanks(typed.toByteArray(), big5);
    QByteArray u = q;
    for (char& c : u)
        c = upperAscii(c);

    std::vector<const STOCK_NAME*> suffix, prefix, phonetic, contains;
    for (int i = 0; directory && i < count; ++i) {
        const STOCK_NAME& s = directory[i];
        const QByteArray code = displayCode(s, chinaMode);
        const QByteArray name = CodePage::stripSearchBlanks(fixedField(s.name), big5);
        // An entry goes only into the first bucket whose test it passes, so a phonetic match is
        // never listed again as a suffix or prefix hit. Empty typed text fails the first two tests
        // and passes the prefix test, so the whole directory is listed in directory order.
        if (!u.isEmpty() && phoneticMatch(u, name, big5))
            phonetic.push_back(&s);
        else if (chinaMode && u.size() >= 2 && code.endsWith(u) && s.subKind != 6 && s.subKind != 7)
            suffix.push_back(&s);
        else if (u.isEmpty() || code.startsWith(u))
            prefix.push_back(&s);
        else if (!q.isEmpty() && name.contains(chinaMode ? u : q))
            contains.push_back(&s);
    }

    auto add = [&](const STOCK_NAME& s) { out.push_back({s, stockRowText(s, chinaMode, gbLabels)}); };
    // One digit 2..8 lists every special entry whose code starts with it ("3" gives 30 to 39); two
    // characters need the exact code ("35" gives only 35). These come before all buckets.
    if (chinaMode && (u.size() == 1 || u.size() == 2) && u[0] >= '2' && u[0] <= '8') {
        for (const STOCK_NAME& s : specialEntries())
            if (fixedFieldView(s.code).startsWith(u) && (u.size() == 1 || fixedFieldView(s.code) == u))
                add(s);
    }
    // The suffix bucket: Shanghai first ("60", then the "600" run by code), or, for a
    // longer text beginning with 0, by code with Shanghai last.
    auto codeOf = [chinaMode](const STOCK_NAME* s) { return displayCode(*s, chinaMode); };
    // For "0600" the suffix hits are ordered by code, with Shanghai entries placed after all
    // others.
    if (u.startsWith('0') && u.size() > 3) {
        std::stable_sort(suffix.begin(), suffix.end(), [&](const STOCK_NAME* a, const STOCK_NAME* b) {
            if (isShanghai(*a) != isShanghai(*b))
                return !isShanghai(*a);
            return codeOf(a) < codeOf(b);
        });
    } else {
        // Shanghai codes starting "600" rank 0, other "60" codes 1, other Shanghai codes 2, and
        // the rest 3. Only rank 0 is sorted by code; the stable sort keeps directory order within
        // ranks 1 to 3.
        auto rank = [&](const STOCK_NAME* s) {
            if (!isShanghai(*s))
                return 3;
            const QByteArray c = codeOf(s);
            return c.startsWith("600") ? 0 : c.startsWith("60") ? 1 : 2;
        };
        std::stable_sort(suffix.begin(), suffix.end(), [&](const STOCK_NAME* a, const STOCK_NAME* b) {
            const int ra = rank(a), rb = rank(b);
            if (ra != rb)
                return ra < rb;
            return ra == 0 && codeOf(a) < codeOf(b);
        });
    }
    // The order is suffix, prefix, phonetic, contains, whatever order the tests above ran in.
    for (const auto* bucket : {&suffix, &prefix, &phonetic, &contains})
        for (const STOCK_NAME* s : *bucket)
            add(*s);
    return out;
}

QString zhuyinHint(QChar letter, bool gbDisplay)
{
    Q_UNUSED(gbDisplay);   // the symbols are the same in both code pages
    static const char* const kSymbols[26] = {
        "ㄚㄞㄠㄢㄤ", "ㄅ", "ㄔㄘ", "ㄉ", "ㄜㄝㄟㄣㄥㄦ", "ㄈ", "ㄍ", "ㄏ", "ㄧㄩ", "ㄐ", "ㄎ", "ㄌ", "ㄇ",
        "ㄋ", "ㄛㄡ", "ㄆ", "ㄑ", "ㄖ", "ㄕㄙ", "ㄊ", "ㄧㄩ", "ㄧㄩ", "ㄨ", "ㄒ", "ㄧㄩ", "ㄓㄗ",
    };
    const QChar up = letter.toUpper();
    // Anything other than a Latin letter gives an empty hint.
    if (up < QLatin1Char('A') || up > QLatin1Char('Z'))
        return {};
    return QString::fromUtf8(kSymbols[up.unicode() - 'A']);
}

}  // namespace userstocks
