/*
 * Formats the messages a session needs from a Market into byte payloads: login replies, user
 * groups, directory parts, state and screening lists, rankings, alerts and quote rows. Most
 * rankings go through `ranked`, which orders stock indexes by a computed value. Each day's move
 * comes from dayMove, which reads today's quote when the stock has traded and the newest history
 * bar otherwise. Prices stay integer units until appendPrice or priceText writes them with the
 * stock's decimals. QuoteCache keeps each stock's quote text until that stock's revision changes.
 */
#include "server/Payloads.h"

#include "server/Decisions.h"
#include "server/DemoRandom.h"

#include "foundation/CodePage.h"
#include "foundation/Protocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace demo::payload {
namespace {

// 10 to the power of `decimals`, so 2 gives 100. Zero or negative decimals give 1.
std::int64_t scaleOf(int decimals)
{
    std::int64_t s = 1;
    for (int i = 0; i < decimals; ++i)
        s *= 10;
    return s;
}

QByteArray num(std::int64_t v) { return QByteArray::number(qlonglong(v)); }

// Appenders for the hot rows (quotes): digits written straight into the row.
void appendInt(QByteArray& out, std::int64_t v)
{
    // Big enough for the 20 digits of any 64-bit magnitude plus a sign.
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    const bool negative = v < 0;
    // Negates through v + 1 so the most negative value does not overflow before it becomes
    // unsigned.
    std::uint64_t a = negative ? std::uint64_t(-(v + 1)) + 1 : std::uint64_t(v);
    do {
        *--p = char('0' + a % 10);
        a /= 10;
    } while (a);
    if (negative)
        *--p = '-';
    out.append(p, end - p);
}

// Writes exactly `decimals` fraction digits even after the value runs out, then at least one
// integer digit. With 2 decimals, 12345 gives "123.45", 5 gives "0.05" and −5 gives "-0.05".
void appendPrice(QByteArray& out, std::int64_t units, int decimals)
{
    if (decimals <= 0) {
        appendInt(out, units);
        return;
    }
    char buf[32];
    char* end = buf + sizeof buf;
    char* p = end;
    const bool negative = units < 0;
    std::uint64_t a = negative ? std::uint64_t(-(units + 1)) + 1 : std::uint64_t(units);
    for (int i = 0; i < decimals; ++i) {
        *--p = char('0' + a % 10);
        a /= 10;
    }
    *--p = '.';
    do {
        *--p = char('0' + a % 10);
        a /= 10;
    } while (a);
    if (negative)
        *--p = '-';
    out.append(p, end - p);
}

// Indexes and kinds 4 and 5 are never shares. Taiwan kinds 96 and 128 always are, and China stocks
// count only with sub-kind 1 or 2, so sub-kind 3 entries drop out.
bool isShare(const DemoStock& s)
{
    if (s.isIndex || s.kind == 4 || s.kind == 5)
        return false;
    return s.kind == 96 || s.kind == 128 || s.subKind == 1 || s.subKind == 2;
}

// Price change of the day: today's trades when there are any, else the last history bar.
struct DayMove {
    std::int64_t open, high, low, close, reference;
    std::int64_t volume;
    // Percent change against the reference: a reference of 1000 and a close of 1050 give 5.0. A
    // reference of 0 or less gives 0 instead of dividing by it.
    double percent() const { return reference > 0 ? 100.0 * double(close - reference) / double(reference) : 0; }
    double amplitude() const { return reference > 0 ? 100.0 * double(high - low) / double(reference) : 0; }
};

// Requires a non-empty `recent` when the stock has not traded today. A single history bar uses its
// own open as the reference.
DayMove dayMove(const DemoStock& s)
{
    if (s.quote.last > 0)
        return {s.quote.open, s.quote.high, s.quote.low, s.quote.last, s.prevClose, s.quote.volume};
    const auto& r = s.recent;
    const DailyBar& b = r.back();
    const std::int64_t ref = r.size() > 1 ? r[r.size() - 2].close : b.open;
    return {b.open, b.high, b.low, b.close, ref, b.volume};
}

// Sums the flows of the last `days` bars, each measured against the previous bar's close. The loop
// starts no lower than bar 1 because bar 0 has no previous close. With 10 bars and days = 3 it
// covers bars 7, 8 and 9.
Flows dailyFlows(const DemoStock& s, int days)
{
    Flows total;
    const auto& r = s.recent;
    const int n = int(r.size());
    for (int i = std::max(1, n - days); i < n; ++i) {
        const Flows f = flowsOf(s, r[std::size_t(i)].open, r[std::size_t(i)].close, r[std::size_t(i - 1)].close, r[std::size_t(i)].volume, std::uint64_t(r[std::size_t(i)].date));
        total.retail += f.retail;
        total.middle += f.middle;
        total.large += f.large;
        total.main += f.main;
    }
    return total;
}

// Returns empty flows before the first trade. Where dailyFlows passes the bar date, this passes a
// fixed constant.
Flows intradayFlows(const DemoStock& s)
{
    if (s.quote.last <= 0)
        return {};
    return flowsOf(s, s.quote.open, s.quote.last, s.prevClose, s.quote.volume, 0x1D);
}

// Indexes of the stocks that pass `keep`, ordered by `value` (largest first; ties
// in directory order). Each value is computed once.
template <class Keep, class Value>
QList<int> ranked(const Market& m, Keep keep, Value value)
{
    // stable_sort on descending value keeps directory order among equal values, so rankings repeat
    // from call to call.
    std::vector<std::pair<double, int>> v;
    for (int i = 0; i < m.count(); ++i)
        if (keep(m.stock(i)))
            v.emplace_back(value(i), i);
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<int> out;
    out.reserve(qsizetype(v.size()));
    for (const auto& e : v)
        out.append(e.second);
    return out;
}

// Averages the last `len` closes, or all of them if there are fewer, in raw price units. Returns 0
// for an empty history.
double closeMa(const DemoStock& s, int len)
{
    const auto& r = s.recent;
    const int n = int(r.size());
    len = std::min(len, n);
    double sum = 0;
    for (int i = n - len; i < n; ++i)
        sum += double(r[std::size_t(i)].close);
    return len > 0 ? sum / len : 0;
}

// Fractional return over `days` bars. With days = 5 and 10 bars, it compares the last close with
// bar 4. Returns 0 when the history is too short or that close is 0.
double returnOver(const DemoStock& s, int days)
{
    const auto& r = s.recent;
    const int n = int(r.size());
    if (n <= days)
        return 0;
    const double from = double(r[std::size_t(n - 1 - days)].close);
    return from > 0 ? double(r.back().close) / from - 1.0 : 0;
}

// Both directory builders add indexes first, so this is the first index listed. Returns 0 when the
// market has none.
int referenceIndex(const Market& m)
{
    for (int i = 0; i < m.count(); ++i)
        if (m.stock(i).isIndex)
            return i;
    return 0;
}

// A single digit, with states outside 0..9 clamped to the nearest end.
QByteArray stateChar(int state)
{
    return QByteArray(1, char('0' + std::clamp(state, 0, 9)));
}

}  // namespace

// ---- numbers --------------------------------------------------------------------------

QByteArray priceText(std::int64_t units, int decimals)
{
    QByteArray out;
    appendPrice(out, units, decimals);
    return out;
}

QByteArray fixed2(double value)
{
    if (!std::isfinite(value))
        value = 0;
    QByteArray t = QByteArray::number(value, 'f', 2);
    if (t == "-0.00")
        t = "0.00";
    return t;
}

// ---- session ------------------------------------------------------------------------------

QByteArray loginStatusOk(const Market& m, bool afterHours)
{
    QByteArray s = m.encode("使用中", "使用中");
    if (afterHours)
        s += ' ' + m.encode("盤後", "盘后");
    return s;
}

// A Refusal value outside the two cases gives an empty status.
QByteArray loginStatusRefused(const Market& m, Refusal why)
{
    switch (why) {
    case Refusal::Refused:
        return m.encode("此帳號已停用,請洽客服人員.", "此帐号已停用,请洽客服人员.");
    case Refusal::Malformed:
        return m.encode("帳號或密碼格式有誤.", "帐号或密码格式有误.");
    }
    return {};
}

// "status;version;" followed by one "g,name,key,…;" per group, limited to kGroupCount groups and
// kGroupKeys keys each. Empty groups are skipped, but the others keep their own number g.
QByteArray loginReply(const QByteArray& status, const QByteArray& newestVersion, const QList<UserGroup>& groups)
{
    QByteArray out = status;
    out += ';';
    out += newestVersion;
    out += ';';
    for (int g = 0; g < std::min<int>(kGroupCount, int(groups.size())); ++g) {
        const UserGroup& group = groups[g];
        if (group.name.isEmpty() && group.keys.isEmpty())
            continue;
        out += num(g) + ',' + group.name;
        for (int k = 0; k < std::min<int>(kGroupKeys, int(group.keys.size())); ++k)
            out += ',' + group.keys[k];
        out += ';';
    }
    return out;
}

// Group 0 takes the first 8 shares in directory order, which are China sub-kind 1 shares or Taiwan
// shares other than kind 128. Group 1 takes the first 4 indexes.
QList<UserGroup> starterGroups(const Market& m)
{
    QList<UserGroup> groups(kGroupCount);
    groups[0].name = m.encode("自選股", "自选股");
    groups[1].name = m.encode("指數", "指数");
    for (const DemoStock& s : m.stocks()) {
        if (isShare(s) && (s.subKind == 1 || !m.chinaMode()) && groups[0].keys.size() < 8 && s.kind != 128)
            groups[0].keys.append(s.key);
        if (s.isIndex && groups[1].keys.size() < 4)
            groups[1].keys.append(s.key);
    }
    return groups;
}

QByteArray userBlock(const Account& account)
{
    return account.block;
}

// ---- directory and store messages ----------------------------------------------------------------

QByteArray directoryRecord(const DemoStock& s)
{
    // Comma-separated fields ending in byte 0x01 rather than ';'.
    return num(s.kind) + ',' + num(s.subKind) + ',' + num(s.group) + ',' + num(s.decimals) + ',' + s.code + ',' + s.name + '\x01';
}

// Packs whole records into bodies of at most `room` bytes. A single record larger than `room`
// still gets a part to itself, because a body is only closed when it already holds something. A
// maxPartBytes of 4000 leaves room for 3976 bytes.
QList<QByteArray> directoryParts(const Market& m, int maxPartBytes)
{
    // Room for the header: three numbers of up to six digits.
    const int room = std::max(100, maxPartBytes - 24);
    QList<QByteArray> bodies;
    QByteArray body;
    for (const DemoStock& s : m.stocks()) {
        const QByteArray rec = directoryRecord(s);
        if (!body.isEmpty() && body.size() + rec.size() > room) {
            bodies.append(body);
            body.clear();
        }
        body += rec;
    }
    if (!body.isEmpty())
        bodies.append(body);
    QList<QByteArray> parts;
    for (int i = 0; i < bodies.size(); ++i)
        parts.append(num(m.count()) + ',' + num(bodies.size()) + ',' + num(i) + ',' + bodies[i]);
    return parts;
}

// Only stocks with a state above 0, each as "digit key;".
QByteArray states(const Market& m)
{
    QByteArray out;
    for (const DemoStock& s : m.stocks())
        if (s.state > 0)
            out += stateChar(s.state) + s.key + ';';
    return out;
}

// For each class from ShanghaiA to ShenzhenB there are five slots, each listing the top 20
// matching stocks. Classes up to ShanghaiB are kind 1, and the A classes are sub-kind 1. Each code
// is preceded by one raw byte holding the kind.
QList<QByteArray> screeningLists(const Market& m)
{
    QList<QByteArray> out;
    if (!m.chinaMode())
        return out;  // the lists name Shanghai and Shenzhen share classes
    using namespace proto::screening;
    struct Slot { int trigger; const char* dir; };
    const Slot screenSlots[] = {{Amplitude, "+"}, {RiseFallWidth, "+"}, {RiseFallWidth, "-"}, {RiseFallEnergy, "+"}, {RiseFallEnergy, "-"}};
    for (int cls = ShanghaiA; cls <= ShenzhenB; ++cls) {
        const int kind = cls <= ShanghaiB ? 1 : 2;
        const int sub = (cls == ShanghaiA || cls == ShenzhenA) ? 1 : 2;
        auto keep = [&](const DemoStock& s) { return s.kind == kind && s.subKind == sub; };
        for (const Slot& slot : screenSlots) {
            // The falling slots negate the value, so the descending ranking puts the largest fall
            // first.
            const bool rise = slot.dir[0] == '+';
            QList<int> order;
            if (slot.trigger == Amplitude)
                order = ranked(m, keep, [&](int i) { return dayMove(m.stock(i)).amplitude(); });
            else if (slot.trigger == RiseFallWidth)
                order = ranked(m, keep, [&](int i) { const double p = dayMove(m.stock(i)).percent(); return rise ? p : -p; });
            else
                order = ranked(m, keep, [&](int i) { const double e = double(dailyFlows(m.stock(i), 3).energy()); return rise ? e : -e; });
            QByteArray p = num(cls) + ',' + num(slot.trigger) + ',' + slot.dir;
            for (int n = 0; n < std::min<int>(20, int(order.size())); ++n)
                p += ',' + QByteArray(1, char(kind)) + m.stock(order[n]).code;
            out.append(p);
        }
    }
    return out;
}

QList<QByteArray> commonLists(const Market& m)
{
    QList<QByteArray> out;
    // Each list is "List;count,name,key;" followed by one "kind,code;" per member.
    auto list = [&](const char* big5, const char* gb, const char* key, const QList<int>& members) {
        QByteArray p = num(proto::common::List) + ';' + num(members.size()) + ',' + m.encode(big5, gb) + ',' + key + ';';
        for (int i : members)
            p += num(m.stock(i).kind) + ',' + m.stock(i).code + ';';
        out.append(p);
    };
    // Takes the n stocks with the largest activity × previous close, then sorts the chosen indexes
    // so members appear in directory order.
    auto top = [&](auto keep, int n) {
        QList<int> order = ranked(m, keep, [&](int i) { return m.stock(i).activity * double(m.stock(i).prevClose); });
        order = order.mid(0, n);
        std::sort(order.begin(), order.end());
        return order;
    };
    QList<int> indexes;
    for (int i = 0; i < m.count(); ++i)
        if (m.stock(i).isIndex)
            indexes.append(i);
    if (m.chinaMode()) {
        list("上證50", "上证50", "SH50", top([](const DemoStock& s) { return s.kind == 1 && s.subKind == 1; }, 50));
        list("深證100", "深证100", "SZ100", top([](const DemoStock& s) { return s.kind == 2 && s.subKind == 1; }, 100));
        list("滬深300", "沪深300", "HS300", top([](const DemoStock& s) { return s.subKind == 1 && (s.kind == 1 || s.kind == 2); }, 300));
        QList<int> fs;
        for (int i = 0; i < m.count(); ++i)
            if (m.stock(i).kind == 4 || m.stock(i).kind == 5)
                fs.append(i);
        list("期貨現貨", "期货现货", "FUTSPOT", fs);
    } else {
        list("台灣50", "台湾50", "TW50", top([](const DemoStock& s) { return s.kind == 96; }, 50));
        // Ranks 51 to 150 of the listed shares.
        list("中型100", "中型100", "MID100", top([](const DemoStock& s) { return s.kind == 96; }, 150).mid(50));
        list("櫃買50", "柜买50", "OTC50", top([](const DemoStock& s) { return s.kind == 128; }, 50));
    }
    list("指數", "指数", "INDEX", indexes);
    return out;
}

QByteArray providers()
{
    return "Velonquist demo feed;Loopback market data;";
}

// Each section's answer begins "section;". A section not handled here gives an empty payload.
QByteArray serverSettings(const Market& m, int section, const QByteArray& webAddresses)
{
    using namespace proto::settings;
    const QByteArray head = num(section) + ';';
    switch (section) {
    case LoginMemo:
        return head + m.encode("歡迎使用示範伺服器.本伺服器的行情為模擬資料,僅供測試與展示.",
                               "欢迎使用演示服务器.本服务器的行情为模拟数据,仅供测试与展示.");
    case HelpMenu:
        return head;  // no help pages: the demo serves no web pages
    case Editions:
        return head + "EDITION," + CodePage::encodeGb(u"演示版") + ',' + CodePage::encodeBig5(u"示範版") + ';';
    case WebAddresses:
        // Short values switch the web features off.
        if (!webAddresses.isEmpty())
            return head + webAddresses;
        return head + "QV_CHAT_URL -;QV_COMPSERVICE -;QV_ROLLNEWS -;SOUNDDATA -;TTSSOUNDDATA -;";
    case GroupTables: {
        QByteArray p = head;
        const QList<GroupName>& sectors = m.sectorTable();
        for (int i = 0; i < sectors.size(); ++i)
            p += sectors[i].word1 + ' ' + sectors[i].word2 + (i + 1 < sectors.size() ? ";" : "");
        p += ':';
        for (const GroupName& g : m.groupTable())
            p += g.word1 + ' ' + g.word2 + ';';
        return p;
    }
    default:
        return {};
    }
}

// Weights shows up to 4 indexes as "name close ±percent%", separated by three blanks. A close of
// 1050 on a reference of 1000 gives "+5.00%", and falls carry fixed2's own minus sign. Any other
// section gets the Messages text.
QByteArray scrollingText(const Market& m, int section)
{
    if (section == proto::scrolling::Weights) {
        QByteArray t = num(section) + ';';
        int shown = 0;
        for (int i = 0; i < m.count() && shown < 4; ++i) {
            const DemoStock& s = m.stock(i);
            if (!s.isIndex)
                continue;
            const DayMove d = dayMove(s);
            if (shown++)
                t += "   ";
            t += s.name + ' ' + priceText(d.close, s.decimals) + ' ' + (d.close >= d.reference ? "+" : "") + fixed2(d.percent()) + '%';
        }
        return t + ';';
    }
    return num(proto::scrolling::Messages) + ';' +
           m.encode("示範伺服器: 行情為模擬資料,不構成投資建議.", "演示服务器: 行情为模拟数据,不构成投资建议.") + ';';
}

QByteArray taggedNotice(const Market& m)
{
    return "QVDecision" + m.encode("歡迎登入示範伺服器.", "欢迎登录演示服务器.");
}

QByteArray plainNotice(const QByteArray& text)
{
    return text;
}

// ---- list messages -----------------------------------------------------------------------------

QByteArray energyRanking(const Market& m, bool intraday)
{
    auto flows = [&](int i) { return intraday ? intradayFlows(m.stock(i)) : dailyFlows(m.stock(i), 5); };
    auto row = [&](int i, int rank) {
        const Flows f = flows(i);
        const DemoStock& s = m.stock(i);
        return s.key + ',' + s.name + ',' + num(rank) + ',' + num(f.energy()) + ',' + num(f.retail) + ',' + num(f.middle) + ',' +
               num(f.large) + ',' + num(f.main) + ';';
    };
    // The reference row first: the market's main index.
    QByteArray out = row(referenceIndex(m), 0);
    // Each share's energy is computed once here and reused by the ranking and by both sign checks.
    std::vector<std::int64_t> energy(std::size_t(m.count()));
    for (int i = 0; i < m.count(); ++i)
        energy[std::size_t(i)] = isShare(m.stock(i)) ? flows(i).energy() : 0;
    const QList<int> order = ranked(m, [](const DemoStock& s) { return isShare(s); }, [&](int i) { return double(energy[std::size_t(i)]); });
    int rank = 0;
    for (int n = 0; n < order.size() && rank < 30; ++n)
        if (energy[std::size_t(order[n])] > 0)
            out += row(order[n], ++rank);
    rank = 0;
    for (int n = int(order.size()) - 1; n >= 0 && rank < 30; --n)
        if (energy[std::size_t(order[n])] < 0)
            out += row(order[n], ++rank);
    return out;
}

// Rows print prices as raw integer units, so only shares with the expected decimals are kept.
// Direction 1 lists states 1 and 7 by largest rise, and direction 0 lists states 2 and 8 by
// largest fall, up to 30 each.
QByteArray buySellLists(const Market& m)
{
    // Prices as integers of 0.01, 0.001 for Shanghai B shares: only stocks priced that way.
    auto priced = [&](const DemoStock& s) {
        if (!isShare(s))
            return false;
        if (m.chinaMode() && s.kind == 1 && s.subKind == 2)
            return s.decimals == 3;
        return s.decimals == 2;
    };
    QByteArray out;
    auto rows = [&](int dir, std::initializer_list<int> wanted) {
        const QList<int> order = ranked(m, [&](const DemoStock& s) { return priced(s) && std::find(wanted.begin(), wanted.end(), s.state) != wanted.end(); },
                                        [&](int i) { const double p = dayMove(m.stock(i)).percent(); return dir > 0 ? p : -p; });
        for (int n = 0; n < std::min<int>(30, int(order.size())); ++n) {
            const DemoStock& s = m.stock(order[n]);
            const DayMove d = dayMove(s);
            out += num(dir) + ',' + s.key + ',' + s.name + ',' + num(d.open) + ',' + num(d.high) + ',' + num(d.low) + ',' + num(d.close) + ';';
        }
    };
    rows(1, {1, 7});
    rows(0, {2, 8});
    return out;
}

QByteArray gainList(const Market& m, bool byPercent)
{
    auto change = [&](int i) {
        const DayMove d = dayMove(m.stock(i));
        // The absolute change is in whole currency units: 50 units at 2 decimals is 0.5.
        return byPercent ? d.percent() : double(d.close - d.reference) / double(scaleOf(m.stock(i).decimals));
    };
    const QList<int> order = ranked(m, [](const DemoStock& s) { return isShare(s); }, change);
    QByteArray out;
    for (int n = 0; n < std::min<int>(100, int(order.size())); ++n) {
        const DemoStock& s = m.stock(order[n]);
        const DayMove d = dayMove(s);
        out += s.key + ',' + s.name + ',' + priceText(d.close - d.reference, s.decimals) + ',' + fixed2(d.percent()) + ';';
    }
    return out;
}

QByteArray screeningResults(const Market& m, bool realTime)
{
    QByteArray out = (realTime ? "REAL," : "END,") + m.sessionDate().toString(QStringLiteral("yyyyMMdd")).toLatin1() + ';';
    auto strength = [&](int i) {
        const DemoStock& s = m.stock(i);
        return realTime ? dayMove(s).percent() : 100.0 * returnOver(s, 5);
    };
    const QList<int> order = ranked(m, [](const DemoStock& s) { return isShare(s); }, strength);
    // At most half the shares, so the top and bottom sets never overlap. Seven shares give n = 3.
    const int n = std::min<int>(20, int(order.size()) / 2);
    for (int k = 0; k < n; ++k) {
        const DemoStock& s = m.stock(order[k]);
        // The strongest shares are marked 4 when their last close is above the 10-bar average and
        // 3 otherwise. The weakest get 2 below it and 1 otherwise.
        out += s.key + ',' + (double(s.recent.back().close) > closeMa(s, 10) ? "4" : "3") + ';';
    }
    for (int k = 0; k < n; ++k) {
        const DemoStock& s = m.stock(order[order.size() - 1 - k]);
        out += s.key + ',' + (double(s.recent.back().close) < closeMa(s, 10) ? "2" : "1") + ';';
    }
    return out;
}

QByteArray pickLists(const Market& m)
{
    auto shares = [](const DemoStock& s) { return isShare(s); };
    auto byState = [&](int state) {
        QByteArray sec;
        int n = 0;
        // byState takes the first 20 matching shares in directory order, with no ranking.
        for (const DemoStock& s : m.stocks())
            if (isShare(s) && s.state == state && n++ < 20)
                sec += s.key + ';';
        return sec;
    };
    QList<QByteArray> sections(12);
    // 1: decision and navigation ratios.
    {
        const QList<int> order = ranked(m, shares, [&](int i) { return std::abs(dayMove(m.stock(i)).percent()); });
        for (int n = 0; n < std::min<int>(30, int(order.size())); ++n) {
            const DemoStock& s = m.stock(order[n]);
            const double c = double(s.recent.back().close);
            // A zero average makes this infinite, and fixed2 then writes "0.00".
            const double a = 100.0 * (c / closeMa(s, 5) - 1.0);
            const double b = 100.0 * (c / closeMa(s, 10) - 1.0);
            sections[1] += s.key + ',' + fixed2(a) + ',' + fixed2(b) + ';';
        }
    }
    sections[2] = byState(3);
    sections[3] = byState(4);
    sections[4] = byState(5);
    sections[5] = byState(6);
    // 6..9: main-force and large-holder energy ratios over 3 and 6 days.
    auto ratio = [&](int i, int days) {
        const DemoStock& s = m.stock(i);
        const Flows f = dailyFlows(s, days);
        // Traded value of the last bar in units of 10,000, floored at 1 so the ratio never divides
        // by zero.
        const double money = std::max(1.0, double(s.recent.back().volume) * double(s.recent.back().close) / double(scaleOf(s.decimals)) / 1e4);
        return 100.0 * double(f.energy()) / money;
    };
    // Ranks by the `first`-day ratio and prints it followed by the `second`-day ratio. Sections 6
    // to 9 swap 3 and 6 and flip the sign.
    auto valueRows = [&](int first, int second, bool top) {
        const QList<int> order = ranked(m, shares, [&](int i) { const double r = ratio(i, first); return top ? r : -r; });
        QByteArray sec;
        for (int n = 0; n < std::min<int>(20, int(order.size())); ++n)
            sec += m.stock(order[n]).key + ',' + fixed2(ratio(order[n], first)) + ',' + fixed2(ratio(order[n], second)) + ';';
        return sec;
    };
    sections[6] = valueRows(3, 6, true);
    sections[7] = valueRows(3, 6, false);
    sections[8] = valueRows(6, 3, true);
    sections[9] = valueRows(6, 3, false);
    sections[10] = byState(7);
    sections[11] = byState(8);
    QByteArray out;
    // Sections 1 to 11 each follow a ':'. Entry 0 is never filled or sent.
    for (int i = 1; i <= 11; ++i)
        out += ':' + sections[i];
    return out;
}

QList<QByteArray> userPickLists(const Market& m)
{
    auto shares = [](const DemoStock& s) { return isShare(s); };
    // Divides today's volume by the average of up to 5 bars before the newest one. With 3 bars, n
    // = 2 and it uses the second and third from the end. Before today's first trade, dayMove
    // supplies the newest bar's volume.
    auto volumeRatio = [&](int i) {
        const DemoStock& s = m.stock(i);
        double avg = 0;
        const int n = std::min<int>(5, int(s.recent.size()) - 1);
        for (int k = 0; k < n; ++k)
            avg += double(s.recent[s.recent.size() - 2 - std::size_t(k)].volume);
        avg = n > 0 ? avg / n : 1;
        return double(dayMove(s).volume) / std::max(1.0, avg);
    };
    QList<QByteArray> out;
    {
        QByteArray p = "0," + m.encode("量比排行", "量比排行") + ',' + m.encode("量比", "量比") + ',' + m.encode("漲幅%", "涨幅%") + ';';
        const QList<int> order = ranked(m, shares, volumeRatio);
        for (int n = 0; n < std::min<int>(30, int(order.size())); ++n)
            p += m.stock(order[n]).key + ',' + fixed2(volumeRatio(order[n])) + ',' + fixed2(dayMove(m.stock(order[n])).percent()) + ';';
        out.append(p);
    }
    {
        QByteArray p = "1," + m.encode("振幅排行", "振幅排行") + ',' + m.encode("振幅%", "振幅%") + ',' + m.encode("漲幅%", "涨幅%") + ';';
        const QList<int> order = ranked(m, shares, [&](int i) { return dayMove(m.stock(i)).amplitude(); });
        for (int n = 0; n < std::min<int>(30, int(order.size())); ++n) {
            const DayMove d = dayMove(m.stock(order[n]));
            p += m.stock(order[n]).key + ',' + fixed2(d.amplitude()) + ',' + fixed2(d.percent()) + ';';
        }
        out.append(p);
    }
    return out;
}

// ---- alerts ------------------------------------------------------------------------------------

QByteArray alertText(const Market& m, int index, const QByteArray& message)
{
    // ESC byte, then the key, a blank and the message.
    return '\x1b' + m.stock(index).key + ' ' + message;
}

QByteArray signalAlert(const Market& m, int index)
{
    const DemoStock& s = m.stock(index);
    QByteArray word;
    switch (s.state) {
    case 1:
    case 7: word = m.encode("參考買進", "参考买进"); break;
    case 2:
    case 8: word = m.encode("參考賣出", "参考卖出"); break;
    case 3: word = m.encode("關注頭部", "关注头部"); break;
    case 4: word = m.encode("可能底部", "可能底部"); break;
    default:
        // States without a fixed word get a buy or sell word from the sign of the day's change.
        word = m.changePercent(index) >= 0 ? m.encode("參考買進", "参考买进") : m.encode("參考賣出", "参考卖出");
        break;
    }
    return alertText(m, index, s.code + ' ' + s.name + ' ' + word + ' ' + priceText(m.lastPrice(index), s.decimals));
}

// `fired` keeps, per key and table row, the conditions met on the previous pass. Only newly met
// bits produce alerts: before = 1 and holds = 3 give fresh = 2. A condition that stops holding is
// cleared and can fire again. Keys not in the directory are skipped and leave `fired` untouched.
QList<QByteArray> evaluateAlerts(const Market& m, const QList<AlertRecord>& table, QHash<QByteArray, int>* fired)
{
    QList<QByteArray> out;
    for (int r = 0; r < table.size(); ++r) {
        const AlertRecord& a = table[r];
        const int i = m.indexOfKey(a.key);
        if (i < 0)
            continue;
        const DemoStock& s = m.stock(i);
        const std::int64_t price = m.lastPrice(i);
        const double scale = double(scaleOf(s.decimals));
        // Converts the text to price units, so "12.34" at 2 decimals becomes 1234. Unparsable or
        // non-positive text gives 0, which switches that bound off.
        auto units = [&](const QByteArray& t) {
            bool ok = false;
            const double v = t.toDouble(&ok);
            return ok && v > 0 ? std::llround(v * scale) : 0LL;
        };
        const std::int64_t upper = units(a.upper), lower = units(a.lower);
        int holds = 0;
        if ((a.bits & 1) && upper > 0 && price >= upper) holds |= 1;
        if ((a.bits & 2) && lower > 0 && price <= lower) holds |= 2;
        if ((a.bits & 4) && (s.state == 1 || s.state == 7)) holds |= 4;
        if ((a.bits & 8) && (s.state == 2 || s.state == 8)) holds |= 8;
        if ((a.bits & 16) && s.state == 4) holds |= 16;
        if ((a.bits & 32) && s.state == 3) holds |= 32;
        if ((a.bits & 64) && s.state == 6) holds |= 64;
        if ((a.bits & 128) && s.state == 5) holds |= 128;
        const QByteArray id = a.key + '#' + num(r);
        const int before = fired->value(id, 0);
        const int fresh = holds & ~before;
        fired->insert(id, holds);
        if (!fresh)
            continue;
        struct Word { int bit; const char* big5; const char* gb; };
        static const Word words[] = {
            {1, "價格達到上限", "价格达到上限"}, {2, "價格跌破下限", "价格跌破下限"}, {4, "參考買進", "参考买进"},
            {8, "參考賣出", "参考卖出"}, {16, "可能底部", "可能底部"}, {32, "可能頭部", "可能头部"},
            {64, "可能超跌", "可能超跌"}, {128, "可能超漲", "可能超涨"},
        };
        for (const Word& w : words)
            if (fresh & w.bit)
                out.append(alertText(m, i, s.code + ' ' + s.name + ' ' + m.encode(w.big5, w.gb) + ' ' + priceText(price, s.decimals)));
    }
    return out;
}

// ---- quotes -------------------------------------------------------------------------------------

QByteArray quoteRow(const Market& m, int index)
{
    QByteArray r;
    r.reserve(320);
    const DemoStock& s = m.stock(index);
    const Quote& q = s.quote;
    const int d = s.decimals;
    auto price = [&](std::int64_t v) {
        r += ',';
        appendPrice(r, v, d);
    };
    auto integer = [&](std::int64_t v) {
        r += ',';
        appendInt(r, v);
    };
    r += s.key;
    integer(d);
    price(q.open);
    price(q.high);
    price(q.low);
    // Before the first trade the last-price field carries the previous close.
    price(q.last > 0 ? q.last : s.prevClose);
    integer(q.volume);
    price(s.prevClose);
    integer(q.lastVolume);
    integer(q.amount);
    price(s.limitUp);
    price(s.limitDown);
    integer(q.openInterest);
    for (int l = 0; l < 5; ++l) {
        price(q.bid[l]);
        integer(q.bidVolume[l]);
    }
    for (int l = 0; l < 5; ++l) {
        price(q.ask[l]);
        integer(q.askVolume[l]);
    }
    r += ';';
    return r;
}

QByteArray quoteRows(const Market& m, const QList<int>& indexes)
{
    QByteArray out;
    out.reserve(indexes.size() * 240);
    for (int i : indexes)
        out += quoteRow(m, i);
    return out;
}

// Any change in the stock count drops every cached entry. A revision of 0 is reformatted on every
// call. The returned reference points into `entries` and is invalid after the next resize.
const QByteArray& QuoteCache::lookup(std::vector<Entry>& entries, const Market& m, int index, QByteArray (*format)(const Market&, int))
{
    if (entries.size() != std::size_t(m.count()))
        entries.assign(std::size_t(m.count()), {});
    Entry& e = entries[std::size_t(index)];
    const std::uint64_t revision = m.stock(index).revision;
    if (e.revision != revision || revision == 0) {
        e.text = format(m, index);
        e.revision = revision;
    }
    return e.text;
}

const QByteArray& QuoteCache::row(const Market& m, int index)
{
    return lookup(m_rows, m, index, &quoteRow);
}

const QByteArray& QuoteCache::updateRecord(const Market& m, int index)
{
    return lookup(m_updates, m, index, &quoteUpdateRecord);
}

// The first pass fills the cache and sums the sizes, so the second pass only copies.
QByteArray QuoteCache::rows(const Market& m, const QList<int>& indexes)
{
    qsizetype size = 0;
    for (int i : indexes)
        size += row(m, i).size();
    QByteArray out;
    out.reserve(size);
    for (int i : indexes)
        out.append(row(m, i));
    return out;
}

// Same layout as quoteUpdates: one type byte, then each record and ';'. Records of 1023 bytes or
// more are left out.
QByteArray QuoteCache::updates(const Market& m, const QList<int>& indexes)
{
    qsizetype size = 1;
    for (int i : indexes)
        size += updateRecord(m, i).size() + 1;
    QByteArray out;
    out.reserve(size);
    out.append(char(proto::pagedata::QuoteUpdates));
    for (int i : indexes) {
        const QByteArray& rec = updateRecord(m, i);
        if (rec.size() < 1023) {
            out.append(rec);
            out.append(';');
        }
    }
    return out;
}

QByteArray quoteUpdateRecord(const Market& m, int index)
{
    QByteArray r;
    r.reserve(256);
    const DemoStock& s = m.stock(index);
    const Quote& q = s.quote;
    // Relative fields are written as P minus the value: a P of 1050 and a previous close of 1000
    // give "R50". A zero value leaves its field out.
    const std::int64_t P = q.last > 0 ? q.last : s.prevClose;
    auto field = [&](char tag, std::int64_t value) {
        r += ',';
        r += tag;
        appendInt(r, value);
    };
    auto rel = [&](char tag, std::int64_t value) {
        if (value != 0)
            field(tag, P - value);
    };
    // Five levels separated by apostrophes. Bid and ask prices are relative to P, and volumes are
    // absolute.
    auto levels = [&](char tag, const auto& values, bool relative) {
        r += ',';
        r += tag;
        for (int l = 0; l < 5; ++l) {
            if (l)
                r += '\'';
            appendInt(r, relative ? P - std::int64_t(values[l]) : std::int64_t(values[l]));
        }
    };
    r += 'E';
    appendInt(r, s.kind);
    r += ",A";
    r += s.code;
    field('B', s.decimals);
    field('N', P);
    rel('R', s.prevClose);
    rel('U', s.limitUp);
    rel('D', s.limitDown);
    if (q.last > 0) {
        rel('O', q.open);
        rel('H', q.high);
        rel('L', q.low);
    }
    field('V', q.volume);
    field('W', q.lastVolume);
    field('M', q.amount);
    if (s.kind == 4)
        field('I', q.openInterest);
    if (P > 0 && q.bid[0] != 0) {
        levels('a', q.bid, true);
        levels('b', q.bidVolume, false);
    }
    if (P > 0 && q.ask[0] != 0) {
        levels('c', q.ask, true);
        levels('d', q.askVolume, false);
    }
    return r;
}

// Uncached form of QuoteCache::updates.
QByteArray quoteUpdates(const Market& m, const QList<int>& indexes)
{
    QByteArray out(1, char(proto::pagedata::QuoteUpdates));
    for (int i : indexes) {
        const QByteArray rec = quoteUpdateRecord(m, i);
        if (rec.size() < 1023)
            out += rec + ';';
    }
    return out;
}

QByteArray listPrices(const Market& m, const QList<int>& indexes)
{
    QByteArray out(1, char(proto::pagedata::ListPrices));
    for (int i : indexes) {
        const DemoStock& s = m.stock(i);
        const std::int64_t P = m.lastPrice(i);
        // N is the absolute price, and R and the limit fields are P minus each value. Limits
        // appear only when limitUp is above 0.
        QByteArray r = 'E' + num(s.kind) + ",A" + s.code + ",B" + num(s.decimals) + ",N" + num(P) + ",R" + num(P - s.prevClose);
        if (s.limitUp > 0)
            r += ",U" + num(P - s.limitUp) + ",D" + num(P - s.limitDown);
        out += r + ';';
    }
    return out;
}

}  // namespace demo::payload
