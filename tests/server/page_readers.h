#pragma once

// Readers of the page payloads as the client's pages read them, written from the
// message layouts (offsets, separators, encodings) and not from the server's builders:
// the tests read what the server sends with these and compare.

#include "charts/DecisionMarks.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace readers {

inline std::int32_t i32(const char* p) { std::int32_t v; std::memcpy(&v, p, 4); return v; }
inline std::uint32_t u32(const char* p) { std::uint32_t v; std::memcpy(&v, p, 4); return v; }
inline std::int16_t i16(const char* p) { std::int16_t v; std::memcpy(&v, p, 2); return v; }
inline std::uint16_t u16(const char* p) { std::uint16_t v; std::memcpy(&v, p, 2); return v; }
inline double f64(const char* p) { double v; std::memcpy(&v, p, 8); return v; }
inline float f32(const char* p) { float v; std::memcpy(&v, p, 4); return v; }

// A cursor over a payload; every read is bounds-checked (a short payload fails the test).
struct Cursor {
    const QByteArray& p;
    qsizetype at = 0;
    bool ok = true;
    explicit Cursor(const QByteArray& payload, qsizetype start = 0) : p(payload), at(start) {}
    bool need(qsizetype n) { ok = ok && at + n <= p.size(); return ok; }
    std::int32_t int32() { if (!need(4)) return 0; const auto v = i32(p.constData() + at); at += 4; return v; }
    std::uint32_t uint32() { if (!need(4)) return 0; const auto v = u32(p.constData() + at); at += 4; return v; }
    std::int16_t int16() { if (!need(2)) return 0; const auto v = i16(p.constData() + at); at += 2; return v; }
    std::uint16_t uint16() { if (!need(2)) return 0; const auto v = u16(p.constData() + at); at += 2; return v; }
    double float64() { if (!need(8)) return 0; const auto v = f64(p.constData() + at); at += 8; return v; }
    float float32() { if (!need(4)) return 0; const auto v = f32(p.constData() + at); at += 4; return v; }
    std::uint8_t byte() { if (!need(1)) return 0; return std::uint8_t(p[at++]); }
    QByteArray bytes(int n) { if (!need(n)) return {}; const QByteArray v = p.mid(at, n); at += n; return v; }
    // Text up to the next `end` (consumed, not returned).
    QByteArray until(char end)
    {
        const qsizetype e = p.indexOf(end, at);
        if (e < 0) { ok = false; return {}; }
        const QByteArray v = p.mid(at, e - at);
        at = e + 1;
        return v;
    }
    bool atEnd() const { return at == p.size(); }
};

// One daily bar as the day chart keeps it.
struct DayBar {
    std::int32_t date = 0;
    double open = 0, high = 0, low = 0, close = 0;
    double decision = 0, navigation = 0, direction = 0, traded = 0, decisionGap = 0;
    double invEnergy = 0, invAverage = 0, invDirection = 0, energyPercent = 0;
    std::int64_t volume = 0, retail = 0, middle = 0, large = 0, main = 0;
    QByteArray signal;
    char letter() const { return signal.isEmpty() ? ' ' : signal[0]; }
};

// Lettered list of one bar: N first, relative letters (N - x) / scale.
inline bool readLettered(const QByteArray& list, double scale, DayBar* bar)
{
    bool haveN = false;
    std::int64_t n = 0;
    for (const QByteArray& item : list.split(',')) {
        if (item.isEmpty())
            return false;
        const char letter = item[0];
        const QByteArray v = item.mid(1);
        bool ok = true;
        if (letter == 'N') {
            n = v.toLongLong(&ok);
            haveN = ok;
            bar->close = double(n) / scale;
            continue;
        }
        if (letter == 'S') { bar->signal = v; continue; }
        if (letter == 'P') { bar->energyPercent = v.toDouble(&ok); if (!ok) return false; continue; }
        const std::int64_t x = v.toLongLong(&ok);
        if (!ok)
            return false;
        switch (letter) {
        case 'V': bar->volume = x; continue;
        case 'W': bar->retail = x; continue;
        case 'X': bar->middle = x; continue;
        case 'Y': bar->large = x; continue;
        case 'Z': bar->main = x; continue;
        default: break;
        }
        if (!haveN)
            continue;  // relative letters before N are ignored
        const double value = double(n - x) / scale;
        switch (letter) {
        case 'O': bar->open = value; break;
        case 'H': bar->high = value; break;
        case 'L': bar->low = value; break;
        case 'D': bar->decision = value; bar->decisionGap = double(x) / scale; break;
        case 'A': bar->navigation = value; break;
        case 'B': bar->direction = value; break;
        case 'E': bar->invEnergy = value; break;
        case 'F': bar->invAverage = value; break;
        case 'G': bar->invDirection = value; break;
        case 'T': bar->traded = value; break;
        default: return false;
        }
    }
    return haveN;
}

// 109 sub-kinds 10, 11, 12: byte, "kind,code,dec,count;" then per bar i32 date + list ';'.
struct Lettered {
    int subKind = 0, kind = 0, decimals = 0, count = 0;
    QByteArray code;
    QList<DayBar> bars;
};
inline std::optional<Lettered> readLetteredHistory(const QByteArray& p)
{
    Lettered out;
    Cursor c(p);
    out.subKind = c.byte();
    const QList<QByteArray> head = c.until(';').split(',');
    if (!c.ok || head.size() != 4)
        return std::nullopt;
    out.kind = head[0].toInt();
    out.code = head[1];
    out.decimals = head[2].toInt();
    out.count = head[3].toInt();
    double scale = 1;
    for (int i = 0; i < out.decimals; ++i)
        scale *= 10;
    for (int i = 0; i < out.count; ++i) {
        DayBar b;
        b.date = c.int32();
        const QByteArray list = c.until(';');
        if (!c.ok || !readLettered(list, scale, &b))
            return std::nullopt;
        out.bars.append(b);
    }
    if (!c.atEnd())
        return std::nullopt;
    return out;
}

// Type 2: "K;dec;" u16 count, per bar 40 bytes then four ';'-terminated texts.
struct History {
    QByteArray key;
    int decimals = 0;
    QList<DayBar> bars;
};
inline std::optional<History> readHistory(const QByteArray& p)
{
    History out;
    Cursor c(p);
    out.key = c.until(';');
    out.decimals = c.until(';').toInt();
    const int count = c.uint16();
    for (int i = 0; i < count && c.ok; ++i) {
        DayBar b;
        b.date = c.int32();
        b.open = c.float64();
        b.high = c.float64();
        b.low = c.float64();
        b.close = c.float64();
        b.volume = c.uint32();
        b.traded = c.until(';').toDouble();
        b.decision = c.until(';').toDouble();
        b.navigation = c.until(';').toDouble();
        b.signal = c.until(';');
        out.bars.append(b);
    }
    if (!c.ok || !c.atEnd())
        return std::nullopt;
    return out;
}

// Types 16/17: "K;period;dec;" u16 count, per bar 68 bytes then four texts.
struct MinuteBar {
    std::int32_t time = 0;
    double open = 0, high = 0, low = 0, close = 0;
    std::int32_t flow[4] = {}, holding[4] = {};
    QByteArray traded, decision, navigation, code;
};
struct Minutes {
    QByteArray key;
    int period = 0, decimals = 0;
    QList<MinuteBar> bars;
};
inline std::optional<Minutes> readMinutes(const QByteArray& p)
{
    Minutes out;
    Cursor c(p);
    out.key = c.until(';');
    out.period = c.until(';').toInt();
    out.decimals = c.until(';').toInt();
    const int count = c.uint16();
    for (int i = 0; i < count && c.ok; ++i) {
        MinuteBar b;
        b.time = c.int32();
        b.open = c.float64();
        b.high = c.float64();
        b.low = c.float64();
        b.close = c.float64();
        for (auto& f : b.flow)
            f = c.int32();
        for (auto& h : b.holding)
            h = c.int32();
        b.traded = c.until(';');
        b.decision = c.until(';');
        b.navigation = c.until(';');
        b.code = c.until(';');
        out.bars.append(b);
    }
    if (!c.ok || !c.atEnd())
        return std::nullopt;
    return out;
}

// ---- the client's decision marks ------------------------------------------------------------

// A lettered series run through the client's own mark rules (charts/DecisionMarks):
// the marks derived from the signal letters, then the strengthening of a redraw from
// the first bar with every mark option on. Marks: B S A P H F b s U D ' '.
struct DerivedMarks {
    QByteArray mark;           // per bar after derivation
    QByteArray drawn;          // per bar after strengthening: 'A'/'P' strong arrows, 'B'/'S' plain
    QList<bool> largeTriangle; // b/s bars drawn large
    int runAdds = 0;           // A or P that strengthening put on a bar without a trade mark
};

inline DerivedMarks deriveDailyMarks(const QList<DayBar>& bars, bool china = true)
{
    std::vector<::DayBar> chart(std::size_t(bars.size()));
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const DayBar& b = bars[i];
        ::DayBar& c = chart[std::size_t(i)];
        c.date = b.date;
        c.open = b.open;
        c.high = b.high;
        c.low = b.low;
        c.close = b.close;
        c.decision = b.decision;
        c.navigation = b.navigation;
        c.direction = b.direction;
        c.large = std::int32_t(b.large);
        c.mainForce = std::int32_t(b.main);
        std::memcpy(c.signalText, b.signal.constData(), std::size_t(std::min<qsizetype>(b.signal.size(), sizeof c.signalText - 1)));
    }
    auto marksOf = [&chart] {
        QByteArray out;
        for (const ::DayBar& c : chart)
            out.append(c.mark ? c.mark : ' ');
        return out;
    };
    DerivedMarks out;
    marks::deriveMarks(chart, china);
    out.mark = marksOf();
    const marks::MarkOptions all{true, true, true};
    marks::strengthenMarks(chart, 0, all);
    out.drawn = marksOf();
    for (qsizetype i = 0; i < out.drawn.size(); ++i) {
        const char m = out.drawn[i];
        if (!QByteArray("ABPS").contains(out.mark[i]) && (m == 'A' || m == 'P'))
            ++out.runAdds;
        const marks::MarkKind kind = marks::animatedMark(chart, int(i), all).kind;
        out.largeTriangle.append(kind == marks::MarkKind::LargeBuyTriangle || kind == marks::MarkKind::LargeSellTriangle);
    }
    return out;
}

// Minute trade codes replayed the way the chart accepts them: the codes accepted and
// the ones refused (a code the chart would not draw).
struct CodeReplay {
    std::map<QByteArray, int> accepted;
    QList<QByteArray> refused;
};
inline CodeReplay replayTradeCodes(const QList<MinuteBar>& bars)
{
    CodeReplay out;
    enum { Unset, Long, Short } position = Unset;
    bool exitAllowed = true;
    for (const MinuteBar& b : bars) {
        const QByteArray& c = b.code;
        if (c.isEmpty())
            continue;
        bool ok = false;
        if (c == "S" || c == "PSS" || c == "LSS") {
            ok = position != Short;
            if (ok)
                position = Short;
        } else if (c == "B" || c == "PBB" || c == "LBB") {
            ok = position != Long;
            if (ok)
                position = Long;
        } else if (c == "LS" || c == "PS" || c == "LB" || c == "PB") {
            ok = exitAllowed;
            if (ok) {
                position = Unset;
                exitAllowed = false;
            }
        }
        if (ok && (c == "S" || c == "B"))
            exitAllowed = true;
        if (ok)
            ++out.accepted[c];
        else
            out.refused.append(c);
    }
    return out;
}

// Minute over-rise / over-fall from the bars (China mode thresholds).
inline QByteArray minuteSensors(const QList<MinuteBar>& bars)
{
    QByteArray out(bars.size(), ' ');
    for (int i = 3; i < bars.size(); ++i) {
        const MinuteBar &b = bars[i], &p = bars[i - 1], &q = bars[i - 2];
        const bool flatP = p.open == p.high && p.high == p.low && p.low == p.close;
        const bool flatQ = q.open == q.high && q.high == q.low && q.low == q.close;
        if (flatP || flatQ || q.high <= 0 || q.low <= 0)
            continue;
        const double hp = marks::round15((p.high - q.high) / q.high), lp = marks::round15((p.low - q.low) / q.low);
        if ((hp < 0.1 || lp < 0.1) && hp >= 0.002 && lp >= 0.002 && b.high >= p.high + (p.high - q.high) && !(b.open == b.close && b.close == b.high))
            out[i] = 'U';
        if ((hp > -0.1 || lp > -0.1) && lp <= -0.002 && hp <= -0.002 && b.low <= p.low + (p.low - q.low) && !(b.open == b.close && b.close == b.low))
            out[i] = 'D';
    }
    return out;
}

}  // namespace readers
