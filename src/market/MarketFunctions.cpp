// Market labels, prefix bytes, tick rounding and settlement days shared by every chart.

#include "market/MarketStore.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <cstring>

// Packs the entry's small fields into two 32-bit words. The first holds kind in bits 0–15,
// decimals in bits 16–23 and state in bits 24–31. The second holds subKind, groupNumber,
// groupPosition and spare, one byte each. Kind goes through uint16_t so that a negative kind does
// not sign-extend into the upper bytes. Example: kind 3, decimals 2, state 0 gives 0x00020003.
PackedKindWords packKindWords(const STOCK_NAME& s) {
    PackedKindWords w;
    w.first = uint32_t(uint16_t(s.kind)) | uint32_t(s.decimals) << 16 | uint32_t(s.state) << 24;
    w.second = uint32_t(s.subKind) | uint32_t(s.groupNumber) << 8 | uint32_t(s.groupPosition) << 16 |
               uint32_t(s.spare) << 24;
    return w;
}

namespace market {

namespace {

// Returned by the label functions for any value they do not handle.
const QString kTwoBlanks = QStringLiteral("  ");

// Chooses the GB text when gb is set, otherwise the Big5 text.
QString pick(bool gb, const char* big5Form, const char* gbForm) {
    return QString::fromUtf8(gb ? gbForm : big5Form);
}

}  // namespace

int prefixBase(int kind) {
    switch (kind) {
    case 1: return 48;
    case 2: return 80;
    case 3: return 112;
    case 4: return 144;
    case 5: return 148;
    case 176: return 176;
    default: return -1;
    }
}

// Four kinds are their own prefix byte. Any other kind adds subKind to its base. The result is -1
// when the kind has no base, subKind is negative, or the sum passes 255. Example: kind 2, subKind
// 3 gives 80 + 3 = 83. Kind 176 with subKind 100 gives 276, which is -1.
int prefixByteFor(int kind, int subKind) {
    switch (kind) {
    case 96:
    case 128:
    case 160:
    case 168:
        return kind;
    default:
        break;
    }
    const int base = prefixBase(kind);
    if (base < 0 || subKind < 0)
        return -1;
    const int b = base + subKind;
    return b <= 255 ? b : -1;
}

QString prefixLabel(uint8_t prefixByte, bool gb) {
    switch (prefixByte) {
    case 48: return pick(gb, "滬", "沪");
    case 80: return pick(gb, "深", "深");
    case 96: return pick(gb, "市", "市");
    case 112:
    case 160: return pick(gb, "指", "指");
    case 128: return pick(gb, "櫃", "柜");
    case 144: return pick(gb, "期", "期");
    case 148: return pick(gb, "貨", "货");
    case 168: return pick(gb, "摩", "摩");
    case 176: return pick(gb, "外", "外");
    default: return kTwoBlanks;
    }
}

QString kindLabel(int kind, bool gb) {
    switch (kind) {
    case 1: return pick(gb, "滬", "沪");
    case 2: return pick(gb, "深", "深");
    case 3: return pick(gb, "指", "指");
    case 4: return pick(gb, "期", "期");
    case 5: return pick(gb, "貨", "货");
    case 176: return pick(gb, "外", "外");
    default: return kTwoBlanks;
    }
}

// Maps a byte range to a first word. When withSubKind is set, it appends a second word taken from
// a table at the byte's offset within that range. Bytes outside every range give two blanks.
QString longPrefixLabel(uint8_t b, bool withSubKind) {
    static const char* const kShares[8] = {"指数", "A 股", "B 股", "基金", "债券", "转债", "回购", "其他"};
    static const char* const kDerivatives[8] = {"现货", "期货", "选择权", "期货", "期货", "期货", "期货", "期货"};
    static const char* const kForeign[3] = {"指数", "外汇", "现货"};

    const char* word = nullptr;
    const char* sub = nullptr;
    if (b >= 48 && b <= 55) {
        word = "沪";
        sub = kShares[b - 48];
    } else if (b >= 80 && b <= 87) {
        word = "深";
        sub = kShares[b - 80];
    } else if (b >= 112 && b <= 119) {
        word = "指";
        sub = kDerivatives[b - 112];
    } else if (b >= 144 && b <= 147) {
        word = "期";
        sub = kDerivatives[b - 144];
    } else if (b >= 148 && b <= 151) {
        word = "货";
        sub = "现货";
    } else if (b >= 176 && b <= 178) {
        word = "外";
        sub = kForeign[b - 176];
    } else {
        return kTwoBlanks;
    }
    QString out = QString::fromUtf8(word);
    if (withSubKind)
        out += QString::fromUtf8(sub);
    return out;
}

// Inverse of prefixByteFor for kinds 1 to 5 only, giving kind and subKind. Example: 83 gives {2,
// 3}. Bytes 144–147 belong to kind 4 and 148–151 to kind 5. Any other byte, including the four
// single-byte kinds and 176, gives kind -1.
PrefixKind decodePrefix(uint8_t b) {
    if (b >= 48 && b <= 55) return {1, b - 48};
    if (b >= 80 && b <= 87) return {2, b - 80};
    if (b >= 112 && b <= 119) return {3, b - 112};
    if (b >= 144 && b <= 147) return {4, b - 144};
    if (b >= 148 && b <= 151) return {5, b - 148};
    return {-1, 0};
}

// Tick by price band, checked from the top down. Variant 1 uses a coarser tick in every band from
// 5 up to 1000. Example: price 120 gives 0.5, or 1 for variant 1. The 150 and 100 bands give the
// same ticks.
double tickSize(double p, int variant) {
    const bool v1 = variant == 1;
    if (p >= 1000) return 5;
    if (p >= 500) return v1 ? 5 : 1;
    if (p >= 150) return v1 ? 1 : 0.5;
    if (p >= 100) return v1 ? 1 : 0.5;
    if (p >= 50) return v1 ? 0.5 : 0.1;
    if (p >= 10) return v1 ? 0.1 : 0.05;
    if (p >= 5) return v1 ? 0.05 : 0.01;
    return 0.01;
}

// Rounds down to a multiple of the tick. China mode and non-finite prices come back unchanged,
// with a tick of 0. Example: 12.37 with tick 0.05 gives a quotient of 247.4, floored to 247, so
// the result is 12.35.
double roundToTick(double price, int variant, bool chinaMode, double* tickOut) {
    if (chinaMode || !std::isfinite(price)) {
        if (tickOut)
            *tickOut = 0;
        return price;
    }
    const double tick = tickSize(price, variant);
    if (tickOut)
        *tickOut = tick;
    // The quotient goes through its decimal text (15 significant digits, C locale) so
    // that a value a hair below a whole number counts as that number.
    bool ok = false;
    // A quotient such as 246.99999999999997 prints as 247 with 15 significant digits, so it floors
    // to 247 rather than 246.
    double q = QByteArray::number(price / tick, 'g', 15).toDouble(&ok);
    if (!ok)
        q = price / tick;
    return std::floor(q) * tick;
}

// The third Wednesday of any month falls on day 15–21. With secondWednesday set, the function
// tests for days 8–14 instead.
bool isThirdWednesday(const QDate& d, bool secondWednesday) {
    if (!d.isValid() || d.dayOfWeek() != Qt::Wednesday)
        return false;
    const int day = d.day();
    return secondWednesday ? (day >= 8 && day <= 14) : (day >= 15 && day <= 21);
}

bool isThirdFriday(const QDate& d) {
    return d.isValid() && d.dayOfWeek() == Qt::Friday && d.day() >= 15 && d.day() <= 21;
}

// The day is taken in UTC, not local time, so a time late on a UTC Tuesday is judged as Tuesday.
bool isThirdWednesday(qint64 utcSeconds, bool secondWednesday) {
    return isThirdWednesday(QDateTime::fromSecsSinceEpoch(utcSeconds, QTimeZone::utc()).date(), secondWednesday);
}

bool isThirdFriday(qint64 utcSeconds) {
    return isThirdFriday(QDateTime::fromSecsSinceEpoch(utcSeconds, QTimeZone::utc()).date());
}

// Zero-fills the whole destination, then copies at most dstSize - 1 bytes, so the result is always
// NUL-terminated. Copying stops at a NUL in the source. A high-bit byte followed by another byte
// is a two-byte character, copied whole or not at all. Returns the bytes copied. Example: dstSize
// 4 with source "ab" plus a two-byte character stops at i = 2, because 2 + 2 > 3.
std::size_t copyField(char* dst, std::size_t dstSize, const char* src, std::size_t srcLen) {
    if (!dst || dstSize == 0)
        return 0;
    std::memset(dst, 0, dstSize);
    if (!src)
        return 0;
    const std::size_t limit = dstSize - 1;
    std::size_t i = 0;
    while (i < srcLen && src[i] != '\0') {
        // A high-bit byte with no following byte, or followed by NUL, is copied as a single byte.
        const bool lead = (uint8_t(src[i]) & 0x80) && i + 1 < srcLen && src[i + 1] != '\0';
        const std::size_t w = lead ? 2 : 1;
        if (i + w > limit)
            break;
        std::memcpy(dst + i, src + i, w);
        i += w;
    }
    return i;
}

}  // namespace market
