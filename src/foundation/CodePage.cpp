/*
 * Holds the process-wide mode flags that init sets from the arguments and the system locale, and
 * converts between GB and Big5 bytes, Unicode text and the display form. GB/Big5 code conversion
 * uses the two parallel tables, searched linearly or through a 65536-entry index per direction
 * built on first use. decodeBig5Simplified builds its own character map on that index and the GB
 * decoder. Byte/text conversion goes through Qt's converters by codec name, falling back to
 * Latin-1 or '?' when a codec is unavailable.
 */
#include "foundation/CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Before init runs: China mode on a simplified system.
std::atomic<bool> g_chinaMode{true};
std::atomic<bool> g_traditionalSystem{false};
std::atomic<bool> g_simplifiedSystem{true};

// Neither QStringConverter::encodingForName nor the Encoding enum knows these;
// only the name constructors reach the ICU converters.
constexpr const char* kGbCodecName = "GB18030";
constexpr const char* kBig5CodecName = "Big5";

const uint16_t* sourceTable(int direction)
{
    // The tables are parallel: entry i of one corresponds to entry i of the other.
    return direction == CodePage::kBig5ToGb ? kBig5Codes : kGbCodes;
}

const uint16_t* targetTable(int direction)
{
    return direction == CodePage::kBig5ToGb ? kGbCodes : kBig5Codes;
}

bool validDirection(int direction)
{
    return direction == CodePage::kBig5ToGb || direction == CodePage::kGbToBig5;
}

uint16_t linearLookup(uint16_t code, int direction)
{
    // Returns the first match, like codeIndex, and 0 when there is no entry.
    const uint16_t* source = sourceTable(direction);
    for (int i = 0; i < kCodePageEntries; ++i) {
        if (source[i] == code)
            return targetTable(direction)[i];
    }
    return 0;
}

// Two 65536-entry maps, source code -> target code of the first matching entry
// (0: no entry; no table holds code 0).
const uint16_t* codeIndex(int direction)
{
    // A function-local static, built once on first use; each direction's block starts at direction
    // * 65536.
    static const std::vector<uint16_t> index = [] {
        std::vector<uint16_t> map(2 * 65536, 0);
        for (int direction : {CodePage::kBig5ToGb, CodePage::kGbToBig5}) {
            uint16_t* slot = map.data() + direction * 65536;
            const uint16_t* source = sourceTable(direction);
            const uint16_t* target = targetTable(direction);
            for (int i = 0; i < kCodePageEntries; ++i) {
                // For a duplicated source code the first entry wins, which matches linearLookup.
                if (slot[source[i]] == 0)
                    slot[source[i]] = target[i];
            }
        }
        return map;
    }();
    return index.data() + direction * 65536;
}

template <typename Lookup>
void convertBytes(char* text, int length, Lookup lookup)
{
    // A null pointer or negative length does nothing.
    if (!text || length < 0)
        return;
    // Length 0 means the text ends at a NUL byte.
    if (length == 0)
        length = static_cast<int>(std::strlen(text));
    auto* bytes = reinterpret_cast<unsigned char*>(text);
    int i = 0;
    while (i < length) {
        // A high-bit byte with a following byte is one code and is skipped as a pair even when it
        // has no mapping; a lone high-bit byte at the end is left as it is.
        if ((bytes[i] & 0x80) && i + 1 < length) {
            const uint16_t to = lookup(static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]));
            if (to) {
                bytes[i] = static_cast<unsigned char>(to >> 8);
                bytes[i + 1] = static_cast<unsigned char>(to & 0xFF);
            }
            i += 2;
        } else {
            ++i;
        }
    }
}

QString decodeWith(const char* codec, QByteArrayView bytes)
{
    // Stateless: each call decodes on its own, with no carry-over from an earlier one.
    QStringDecoder decoder(codec, QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QByteArray encodeWith(const char* codec, QStringView text)
{
    QStringEncoder encoder(codec, QStringEncoder::Flag::Stateless);
    // Without the codec, each UTF-16 unit becomes one '?'.
    if (!encoder.isValid())
        return QByteArray(text.size(), '?');
    return encoder.encode(text);
}

} // namespace

// ---- Mode flags ----------------------------------------------------------------

void CodePage::init(const QStringList& arguments, const QLocale& systemLocale)
{
    bool china = true;
    // The last CHINA or TAIWAN argument wins, compared case-insensitively; with neither, China
    // mode is used.
    for (const QString& argument : arguments) {
        if (argument.compare(QLatin1String("TAIWAN"), Qt::CaseInsensitive) == 0)
            china = false;
        else if (argument.compare(QLatin1String("CHINA"), Qt::CaseInsensitive) == 0)
            china = true;
    }
    g_chinaMode.store(china, std::memory_order_relaxed);
    g_traditionalSystem.store(isTraditionalLocale(systemLocale), std::memory_order_relaxed);
    g_simplifiedSystem.store(isSimplifiedLocale(systemLocale), std::memory_order_relaxed);
}

bool CodePage::isChinaMode()
{
    return g_chinaMode.load(std::memory_order_relaxed);
}

bool CodePage::isTaiwanMode()
{
    return !isChinaMode();
}

bool CodePage::isTraditionalSystem()
{
    return g_traditionalSystem.load(std::memory_order_relaxed);
}

bool CodePage::isSimplifiedSystem()
{
    return g_simplifiedSystem.load(std::memory_order_relaxed);
}

bool CodePage::isGbDisplay()
{
    // China mode shows GB unless the system is traditional; Taiwan mode shows GB only on a
    // simplified system, e.g. Taiwan mode on a zh_CN locale.
    return isChinaMode() ? !isTraditionalSystem() : isSimplifiedSystem();
}

bool CodePage::isSimplifiedLocale(const QLocale& locale)
{
    // Chinese only, never traditional; a China or Singapore territory counts even without the
    // simplified script.
    if (locale.language() != QLocale::Chinese || isTraditionalLocale(locale))
        return false;
    const QLocale::Territory territory = locale.territory();
    return locale.script() == QLocale::SimplifiedHanScript || territory == QLocale::China ||
           territory == QLocale::Singapore;
}

bool CodePage::isTraditionalLocale(const QLocale& locale)
{
    // A traditional-script locale counts whatever its language.
    if (locale.script() == QLocale::TraditionalHanScript)
        return true;
    if (locale.language() != QLocale::Chinese)
        return false;
    const QLocale::Territory territory = locale.territory();
    return territory == QLocale::Taiwan || territory == QLocale::HongKong || territory == QLocale::Macao;
}

// ---- The program's own texts ------------------------------------------------------

QString CodePage::text(const char* big5Form, const char* gbForm)
{
    // Picks by mode; displayText picks by display.
    return QString::fromUtf8(isChinaMode() ? gbForm : big5Form);
}

QString CodePage::displayText(const char* big5Form, const char* gbForm)
{
    return QString::fromUtf8(isGbDisplay() ? gbForm : big5Form);
}

// ---- Wire bytes <-> display ---------------------------------------------------------

bool CodePage::convertersAvailable()
{
    return QStringDecoder(kGbCodecName).isValid() && QStringDecoder(kBig5CodecName).isValid()
        && QStringEncoder(kGbCodecName).isValid() && QStringEncoder(kBig5CodecName).isValid();
}

QString CodePage::decodeGb(QByteArrayView bytes)
{
    return decodeWith(kGbCodecName, bytes);
}

QString CodePage::decodeBig5(QByteArrayView bytes)
{
    return decodeWith(kBig5CodecName, bytes);
}

QByteArray CodePage::encodeGb(QStringView text)
{
    return encodeWith(kGbCodecName, text);
}

QByteArray CodePage::encodeBig5(QStringView text)
{
    return encodeWith(kBig5CodecName, text);
}

QString CodePage::decodeBig5ForDisplay(QByteArrayView bytes)
{
    return isGbDisplay() ? decodeBig5Simplified(bytes) : decodeBig5(bytes);
}

QString CodePage::decodeBig5Simplified(QByteArrayView bytes)
{
    // The simplified character of every Big5 code the tables convert, decoded once
    // (0: no entry, or a GB code that is no single character).
    static const std::vector<char16_t> simplified = [] {
        std::vector<char16_t> map(65536, 0);
        const uint16_t* toGb = codeIndex(kBig5ToGb);
        for (int big5 = 0x8000; big5 < 65536; ++big5) {
            const uint16_t gb = toGb[big5];
            if (!gb)
                continue;
            const char pair[2] = {char(gb >> 8), char(gb & 0xFF)};
            const QString one = decodeWith(kGbCodecName, QByteArrayView(pair, 2));
            if (one.size() == 1 && one[0] != QChar::ReplacementCharacter)
                map[std::size_t(big5)] = one[0].unicode();
        }
        return map;
    }();

    QString out;
    out.reserve(bytes.size());
    // Runs without a simplified character go to the Big5 decoder unchanged. E.g. "AB", then a
    // mapped pair, then "C" gives the decoded "AB", the simplified character, and the decoded "C".
    qsizetype plainFrom = 0;   // start of the bytes still to decode as they are
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // ASCII bytes and a lone high-bit byte at the end stay in the plain run.
        if (!(lead & 0x80) || i + 1 >= n) {
            ++i;
            continue;
        }
        const char16_t s = simplified[std::size_t(lead << 8 | static_cast<unsigned char>(bytes[i + 1]))];
        if (s) {
            if (i > plainFrom)
                out += decodeBig5(bytes.sliced(plainFrom, i - plainFrom));
            out += QChar(s);
            plainFrom = i + 2;
        }
        i += 2;
    }
    if (n > plainFrom)
        out += decodeBig5(bytes.sliced(plainFrom));
    return out;
}

QString CodePage::toDisplay(QByteArrayView bytes)
{
    // China mode decodes GB; Taiwan mode decodes Big5 in the current display form.
    return isChinaMode() ? decodeGb(bytes) : decodeBig5ForDisplay(bytes);
}

QByteArray CodePage::fromInput(QStringView text)
{
    if (isChinaMode())
        return encodeGb(text);
    QStringEncoder big5(kBig5CodecName, QStringEncoder::Flag::Stateless);
    if (!big5.isValid())
        return QByteArray(text.size(), '?');
    // The whole string is tried first; the slower per-character path runs only when Big5 reports
    // an error.
    QByteArray whole = big5.encode(text);
    if (!big5.hasError())
        return whole;

    // Character by character: what Big5 lacks may be a simplified character.
    QByteArray out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is kept together as one character.
        const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QStringView one = text.sliced(i, width);
        i += width;
        QStringEncoder b5(kBig5CodecName, QStringEncoder::Flag::Stateless);
        QByteArray bytes = b5.encode(one);
        if (!b5.hasError()) {
            out += bytes;
            continue;
        }
        QStringEncoder gb(kGbCodecName, QStringEncoder::Flag::Stateless);
        bytes = gb.encode(one);
        uint16_t converted = 0;
        // Only a two-byte GB code can be mapped through the tables.
        if (!gb.hasError() && bytes.size() == 2)
            converted = convertCode(static_cast<uint16_t>(uchar(bytes[0]) << 8 | uchar(bytes[1])), kGbToBig5);
        // No mapping, or a mapping to kBig5WhiteSquare, gives '?'.
        if (converted && converted != kBig5WhiteSquare) {
            out += char(converted >> 8);
            out += char(converted & 0xFF);
        } else {
            out += '?';
        }
    }
    return out;
}

// ---- Program font -------------------------------------------------------------------

ProgramFont CodePage::programFont()
{
    return programFont(isChinaMode());
}

ProgramFont CodePage::programFont(bool chinaMode)
{
    ProgramFont font;
    // The families are a fallback list in order; the preferred family is a separate field.
    if (chinaMode) {
        font.preferredFamily = QString::fromUtf8("新宋体");
        font.families = {QStringLiteral("NSimSun"), QStringLiteral("Noto Sans Mono CJK SC"),
                         QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("WenQuanYi Micro Hei"),
                         QStringLiteral("Noto Sans CJK SC")};
    } else {
        font.preferredFamily = QString::fromUtf8("細明體");
        font.families = {QStringLiteral("MingLiU"), QStringLiteral("Noto Sans Mono CJK TC"),
                         QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("WenQuanYi Micro Hei"),
                         QStringLiteral("Noto Sans CJK TC")};
    }
    return font;
}

// ---- Conversion -----------------------------------------------------------------------

uint16_t CodePage::convertCode(uint16_t code, int direction)
{
    // An invalid direction gives 0, the same value as a code with no entry.
    return validDirection(direction) ? codeIndex(direction)[code] : 0;
}

void CodePage::convertInPlace(char* text, int length, int direction)
{
    if (!validDirection(direction))
        return;
    const uint16_t* index = codeIndex(direction);
    convertBytes(text, length, [index](uint16_t code) { return index[code]; });
}

void CodePage::convertInPlaceLinear(char* text, int length, int direction)
{
    if (!validDirection(direction))
        return;
    convertBytes(text, length, [direction](uint16_t code) { return linearLookup(code, direction); });
}

QByteArray CodePage::convert(const QByteArray& text, int direction)
{
    QByteArray out = text;
    // An empty array is skipped because convertInPlace would read length 0 as NUL-terminated text.
    if (!out.isEmpty())
        convertInPlace(out.data(), static_cast<int>(out.size()), direction);
    return out;
}

QByteArray CodePage::convertLinear(const QByteArray& text, int direction)
{
    QByteArray out = text;
    // Skipped when empty for the same reason: length 0 would mean NUL-terminated.
    if (!out.isEmpty())
        convertInPlaceLinear(out.data(), static_cast<int>(out.size()), direction);
    return out;
}

// ---- Search input ---------------------------------------------------------------------

QByteArray CodePage::stripSearchBlanks(const QByteArray& text)
{
    return stripSearchBlanks(text, isTaiwanMode());
}

QByteArray CodePage::stripSearchBlanks(const QByteArray& text, bool big5)
{
    // Texts at or over kSearchTextLimit come back unchanged.
    if (text.size() >= kSearchTextLimit)
        return text;
    const uint16_t blank = big5 ? kBig5Blank : kGbBlank;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.constData());
    const qsizetype n = text.size();
    QByteArray out;
    out.reserve(n);
    // Double-byte characters are one unit: a trail byte never starts a blank.
    for (qsizetype i = 0; i < n;) {
        if ((bytes[i] & 0x80) && i + 1 < n) {
            // Removes the mode's double-byte blank code and ASCII spaces; any other pair is copied
            // whole.
            if ((bytes[i] << 8 | bytes[i + 1]) != blank)
                out.append(text.constData() + i, 2);
            i += 2;
        } else {
            if (bytes[i] != ' ')
                out.append(char(bytes[i]));
            ++i;
        }
    }
    return out;
}

QByteArray CodePage::cutWhole(QByteArrayView text, qsizetype max)
{
    // Copies the longest prefix of at most max bytes that splits no double-byte character. E.g.
    // "ab" plus a pair with max 3 gives "ab"; a lone high-bit byte at the end is also dropped.
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype step = uint8_t(text[end]) >= 0x80 ? 2 : 1;
        if (end + step > max || end + step > text.size())
            break;
        end += step;
    }
    return text.first(end).toByteArray();
}
