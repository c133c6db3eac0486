// The directory of the synthetic market: which stocks exist, their codes, groups and
// names. Names are put together from syllables that read like exchange short names,
// the ending chosen by the stock's industry group.

#include "server/DemoRandom.h"
#include "server/Market.h"

#include <QSet>

#include <algorithm>

namespace demo {
namespace {

// One planning row per industry group, used by both markets. China rows fill only word1, name,
// endings and weight, and Taiwan rows fill the code runs with weight 0. Each row's index plus one
// is the group number handed to addStock, so reordering rows renumbers the groups.
struct GroupPlan {
    const char* word1;     // code word: its first two digits name the sector
    const char* name;      // UTF-8
    const char* endings;   // UTF-8 name endings separated by '|'
    int listedBase;        // Taiwan: first listed code (0 = none)
    int listedCount;
    int otcBase;           // Taiwan: first over-the-counter code (0 = none)
    int otcCount;
    double weight;         // China: share of the A-share stocks
};

// ---- China ------------------------------------------------------------------------

const char* const kChinaSectors[][2] = {
    {"01", "金融"}, {"02", "地产"}, {"03", "医药"}, {"04", "科技"}, {"05", "工业"},
    {"06", "能源"}, {"07", "消费"}, {"08", "公用"}, {"09", "交运"}, {"10", "综合"},
};

// The weights are relative, because pickGroup scales its draw by their running total. Here the
// total is 72.4, so machinery (7.0) gets about 9.7% of the drawn A shares. The row order fixes
// both the group numbers and the order of the cumulative table.
const GroupPlan kChinaGroups[] = {
    {"0101", "银行", "银行", 0, 0, 0, 0, 0.6},
    {"0102", "证券", "证券|投资", 0, 0, 0, 0, 1.0},
    {"0103", "保险", "保险|人寿", 0, 0, 0, 0, 0.4},
    {"0201", "房地产", "地产|置业|房产", 0, 0, 0, 0, 4.0},
    {"0202", "建筑", "建设|建工|路桥", 0, 0, 0, 0, 3.0},
    {"0301", "医药", "医药|药业|制药", 0, 0, 0, 0, 5.0},
    {"0302", "生物", "生物|基因", 0, 0, 0, 0, 2.0},
    {"0401", "电子", "电子|光电|微电", 0, 0, 0, 0, 6.0},
    {"0402", "软件", "软件|信息|数码", 0, 0, 0, 0, 4.0},
    {"0403", "通信", "通信|通讯|网络", 0, 0, 0, 0, 3.0},
    {"0501", "机械", "机械|重工|装备", 0, 0, 0, 0, 7.0},
    {"0502", "钢铁", "钢铁|特钢", 0, 0, 0, 0, 2.0},
    {"0503", "有色", "铝业|铜业|有色", 0, 0, 0, 0, 2.5},
    {"0504", "化工", "化工|化纤|材料", 0, 0, 0, 0, 6.0},
    {"0505", "汽车", "汽车|客车|车桥", 0, 0, 0, 0, 3.0},
    {"0601", "煤炭", "煤业|能源", 0, 0, 0, 0, 1.5},
    {"0602", "石油", "石化|油服", 0, 0, 0, 0, 1.0},
    {"0603", "电力", "电力|热电|新能", 0, 0, 0, 0, 2.5},
    {"0701", "食品", "食品|乳业|农业", 0, 0, 0, 0, 3.0},
    {"0702", "酿酒", "酒业|酒业|啤酒", 0, 0, 0, 0, 1.0},
    {"0703", "纺织", "纺织|服饰", 0, 0, 0, 0, 2.0},
    {"0704", "商业", "百货|商业|商城", 0, 0, 0, 0, 3.0},
    {"0705", "传媒", "传媒|文化|影视", 0, 0, 0, 0, 1.5},
    {"0801", "水务", "水务|环保", 0, 0, 0, 0, 1.0},
    {"0802", "燃气", "燃气", 0, 0, 0, 0, 0.5},
    {"0901", "航空", "航空|机场", 0, 0, 0, 0, 0.7},
    {"0902", "港口", "港务|海运|物流", 0, 0, 0, 0, 1.2},
    {"0903", "公路", "高速|路桥|交通", 0, 0, 0, 0, 1.0},
    {"1001", "综合", "实业|股份|发展|控股", 0, 0, 0, 0, 3.0},
};

// Joined with '|' and split by parts(). shareName draws one of these to start every China share
// name.
const char* const kChinaPrefixes =
    "华夏|中原|东方|南方|长江|新华|金龙|天地|宏达|光明|永安|大通|恒丰|国泰|申华|浦江|东湖|"
    "西部|北方|中天|华东|华北|华南|江南|岭南|黄河|泰山|昆仑|天山|鼎盛|远洋|振华|联合|三江|"
    "五洲|金山|银河|星光|瑞丰|长城|华光|海天|红星|宝龙|凯达|汇通|广厦|亚太|九州|京华|渤海|"
    "东海|南海|中联|天马|飞龙|明珠|安徽|闽东|湘江|汉江|蜀都|秦岭|燕山|太行|赣南|桂林|海南";
// Used only from the 21st naming attempt on, to make three-part names when two-part ones keep
// colliding.
const char* const kChinaMiddles = "新|大|中|金|海|华|天|宏|信|通";
// Exactly 30 entries. Shanghai funds take the first 15 and Shenzhen funds take funds[15..29], so
// fewer than 30 would index past the list.
const char* const kChinaFundNames =
    "安信|汉盛|裕阳|兴华|金泰|泰和|安顺|景宏|天元|普惠|同益|裕隆|兴和|景福|通乾|科瑞|丰和|"
    "久嘉|鸿阳|融鑫|银丰|汉鼎|景业|天华|开元|普丰|金鑫|汉兴|安久|兴安";

// Code and name pairs added verbatim, with no drawing, so they come out identical on every build.
struct FixedEntry {
    const char* code;
    const char* name;
};

// Listed in this order because the client's index list keeps directory order and these are added
// before any share.
const FixedEntry kShanghaiIndexes[] = {
    {"000001", "上证指数"}, {"000002", "A股指数"}, {"000003", "B股指数"}, {"000004", "工业指数"},
    {"000005", "商业指数"}, {"000006", "地产指数"}, {"000007", "公用指数"}, {"000008", "综合指数"},
    {"000016", "上证50"}, {"000010", "上证180"}, {"000300", "沪深300"},
};
const FixedEntry kShenzhenIndexes[] = {
    {"399001", "深证成指"}, {"399002", "深成指R"}, {"399003", "成份B指"}, {"399004", "深证100R"},
    {"399005", "中小板指"}, {"399006", "创业板指"}, {"399106", "深证综指"}, {"399107", "深证A指"},
    {"399108", "深证B指"},
};
// Its length is subtracted when sizing the extra directory, since these entries are appended after
// the extra shares.
const FixedEntry kSpotGoods[] = {
    {"AU9999", "黄金9999"}, {"AU9995", "黄金9995"}, {"AU100G", "黄金100克"},
    {"AUTD00", "黄金延期"}, {"AGTD00", "白银延期"}, {"PT9995", "铂金9995"},
};
const FixedEntry kShanghaiEtfs[] = {
    {"510050", "50ETF"}, {"510180", "180ETF"}, {"510300", "300ETF"}, {"510880", "红利ETF"},
};
const FixedEntry kShenzhenEtfs[] = {
    {"159901", "深100ETF"}, {"159902", "中小板ETF"}, {"159915", "创业板ETF"},
};

// ---- Taiwan -----------------------------------------------------------------------

const char* const kTaiwanSectors[][2] = {
    {"01", "傳產"}, {"02", "電子"}, {"03", "金融"}, {"04", "其他"},
};

// Taiwan rows give a listed run (listedBase, listedCount) and an optional over-the-counter run. An
// otcBase of 0 skips that run, as for the first row.
const GroupPlan kTaiwanGroups[] = {
    {"0101", "水泥", "泥|水泥", 1101, 8, 0, 0, 0},
    {"0102", "食品", "食|食品", 1201, 22, 4201, 8, 0},
    {"0103", "塑膠", "塑|化", 1301, 28, 4301, 8, 0},
    {"0104", "紡織", "紡|纖", 1402, 50, 4401, 12, 0},
    {"0105", "鋼鐵", "鋼|鐵", 2002, 36, 5002, 20, 0},
    {"0106", "營建", "建|營造", 2501, 48, 5501, 36, 0},
    {"0107", "航運", "航|海運", 2601, 24, 5601, 8, 0},
    {"0201", "半導體", "電|科", 2302, 44, 3201, 70, 0},
    {"0202", "電腦週邊", "腦|電通", 2401, 44, 3301, 50, 0},
    {"0203", "光電", "光|光電", 3001, 44, 3501, 60, 0},
    {"0204", "通信網路", "通|訊", 4901, 30, 8001, 40, 0},
    {"0205", "電子零組件", "電子|精密", 6101, 50, 6201, 80, 0},
    {"0301", "金融保險", "金|銀|壽|證", 2801, 44, 5801, 12, 0},
    {"0401", "觀光", "旅|飯店", 2701, 14, 5701, 10, 0},
    {"0402", "貿易百貨", "百貨|貿", 2901, 18, 5901, 10, 0},
    {"0403", "生技醫療", "生技|藥", 4101, 36, 4701, 60, 0},
    {"0404", "其他", "實業|工業", 9901, 40, 8401, 50, 0},
};

// First syllables of Taiwan names. The second list supplies the middle syllable, and the group's
// endings finish the name.
const char* const kTaiwanFirst = "台|華|聯|宏|國|大|中|新|長|東|南|永|光|正|亞|遠|統|開|富|元";
const char* const kTaiwanSecond = "新|達|隆|興|泰|益|昇|嘉|和|豐|展|億|源|揚|盛|茂|德|康|亞|聯";

// The index futures contracts the synthesis windows follow.
const FixedEntry kTaiwanFutures[] = {
    {"A001", "台指期近月"}, {"A004", "電子期近月"}, {"A007", "金融期近月"}, {"B001", "櫃買期近月"}};

// Added first in buildTaiwan, ahead of all shares, in this order.
const FixedEntry kTaiwanIndexes[] = {
    {"IX0001", "發行量加權股價指數"}, {"IX0002", "未含金融指數"}, {"IX0003", "未含電子指數"},
    {"IX0010", "水泥類指數"}, {"IX0011", "食品類指數"}, {"IX0012", "塑膠類指數"},
    {"IX0016", "紡織纖維類指數"}, {"IX0017", "電機機械類指數"}, {"IX0018", "電器電纜類指數"},
    {"IX0019", "化學生技醫療類指數"}, {"IX0020", "玻璃陶瓷類指數"}, {"IX0021", "造紙類指數"},
    {"IX0022", "鋼鐵類指數"}, {"IX0023", "橡膠類指數"}, {"IX0024", "汽車類指數"},
    {"IX0025", "電子類指數"}, {"IX0026", "營造建材類指數"}, {"IX0027", "航運類指數"},
    {"IX0028", "觀光類指數"}, {"IX0029", "金融保險類指數"}, {"IX0030", "貿易百貨類指數"},
    {"IX0043", "櫃買指數"},
};

// Splits a '|'-joined UTF-8 table into its entries, so "a|b" gives two strings.
QStringList parts(const char* joined)
{
    return QString::fromUtf8(joined).split(u'|');
}

// Left-pads with zeros to six characters: 1 becomes "000001" and 600000 stays as it is. Longer
// numbers are not cut.
QByteArray sixDigits(int n)
{
    return QByteArray::number(n).rightJustified(6, '0');
}

}  // namespace

// All random picks come from this one generator in sequence, so adding, removing or reordering a
// draw anywhere below changes every later name and code. Stocks are appended in a fixed order:
// indexes, then Shanghai, Shenzhen, the extra shares, futures and spot goods.
void Market::buildChina()
{
    Rng rng(mixSeed(m_config.seed, 0xC41A));
    for (const auto& s : kChinaSectors)
        m_sectors.append({s[0], encode(QString::fromUtf8(s[1]))});
    for (const GroupPlan& g : kChinaGroups)
        m_groups.append({g.word1, encode(QString::fromUtf8(g.name))});

    const QStringList prefixes = parts(kChinaPrefixes);
    const QStringList middles = parts(kChinaMiddles);
    QSet<QString> used;
    // Running sums of the group weights: 0.6, 1.6, 2.0 and so on, up to 72.4.
    std::vector<double> groupCdf;
    double total = 0;
    for (const GroupPlan& g : kChinaGroups)
        groupCdf.push_back(total += g.weight);

    // Finds the first running sum above a draw in [0, total). A draw of 1.7 passes 0.6 and 1.6 and
    // stops at 2.0, giving group 2. The final return catches a draw that rounds up to total.
    auto pickGroup = [&]() {
        const double u = rng.uniform() * total;
        for (std::size_t i = 0; i < groupCdf.size(); ++i)
            if (u < groupCdf[i])
                return int(i);
        return int(groupCdf.size()) - 1;
    };
    // The first 20 attempts draw prefix plus ending, and later ones insert a middle syllable.
    // After 400 collisions the name becomes a prefix followed by the count of names used so far.
    // Every returned name is recorded in `used`.
    auto shareName = [&](int group) {
        const QStringList endings = parts(kChinaGroups[group].endings);
        for (int attempt = 0; attempt < 400; ++attempt) {
            QString name = prefixes[rng.below(int(prefixes.size()))];
            if (attempt >= 20)
                name += middles[rng.below(int(middles.size()))];
            name += endings[rng.below(int(endings.size()))];
            if (!used.contains(name)) {
                used.insert(name);
                return name;
            }
        }
        QString name = prefixes[rng.below(int(prefixes.size()))] + QString::number(used.size());
        used.insert(name);
        return name;
    };
    // Codes rise strictly, so shares stay in code order. When the jumps run past `to`, fewer than
    // `count` shares are added.
    auto addShares = [&](int kind, int from, int to, int count) {
        // `count` codes spread over [from, to], in order.
        const double step = double(to - from + 1) / count;
        int code = from;
        for (int i = 0; i < count && code <= to; ++i) {
            const int group = pickGroup();
            QString name = shareName(group);
            // About 3% of shares get an "ST" or "*ST" prefix, split evenly between the two.
            if (rng.chance(0.03))
                name = (rng.chance(0.5) ? QStringLiteral("ST") : QStringLiteral("*ST")) + name;
            addStock(kind, 1, group + 1, 2, sixDigits(code), name);
            // For 600000..601999 with 1150 shares, step is 2000 / 1150 ≈ 1.74. The jump int(step ×
            // 0.5..1.5) is therefore 0 to 2, and the floor of 1 makes it 1 or 2.
            code += std::max(1, int(step * rng.uniform(0.5, 1.5)));
        }
    };

    // Indexes first: the client's index sub-list keeps directory order.
    for (const FixedEntry& e : kShanghaiIndexes)
        addStock(3, 0, 0, 2, e.code, QString::fromUtf8(e.name));
    for (const FixedEntry& e : kShenzhenIndexes)
        addStock(3, 0, 0, 2, e.code, QString::fromUtf8(e.name));

    // Shanghai: A shares, B shares (US dollars, three decimals), funds.
    addShares(1, 600000, 601999, 1150);
    // Step 1000 / 650 ≈ 1.54, so jumps are again 1 or 2.
    addShares(1, 603000, 603999, 650);
    // 48 B shares, priced with three decimals, starting at 900901. Their names are a drawn prefix
    // plus a fixed suffix, with no uniqueness check.
    for (int i = 0, code = 900901; i < 48; ++i, code += rng.between(1, 2))
        addStock(1, 2, pickGroup() + 1, 3, sixDigits(code), prefixes[rng.below(int(prefixes.size()))] + QStringLiteral("B股"));
    const QStringList funds = parts(kChinaFundNames);
    // Codes 500001, 500003, …, 500029.
    for (int i = 0; i < 15; ++i)
        addStock(1, 3, 0, 3, sixDigits(500001 + i * 2), QStringLiteral("基金") + funds[i]);
    for (const FixedEntry& e : kShanghaiEtfs)
        addStock(1, 3, 0, 3, e.code, QString::fromUtf8(e.name));

    // Shenzhen: A shares (main board, SME board, ChiNext), B shares (HK dollars), funds.
    addShares(2, 1, 2999, 1250);
    addShares(2, 300001, 300799, 600);
    for (int i = 0, code = 200002; i < 46; ++i, code += rng.between(1, 12))
        addStock(2, 2, pickGroup() + 1, 2, sixDigits(code), prefixes[rng.below(int(prefixes.size()))] + QStringLiteral("Ｂ"));
    // Codes 184688, 184691, …, spaced by 3.
    for (int i = 0; i < 15; ++i)
        addStock(2, 3, 0, 3, sixDigits(184688 + i * 3), QStringLiteral("基金") + funds[15 + i]);
    for (const FixedEntry& e : kShenzhenEtfs)
        addStock(2, 3, 0, 3, e.code, QString::fromUtf8(e.name));

    // A larger directory: A shares on code ranges the usual market leaves free, in turn
    // Shanghai's 688000-689999 and Shenzhen's 003000-004999 and 301000-301999.
    // (The four index futures and the spot goods follow.)
    const int extra = std::max(0, std::min(m_config.directorySize, kMaxDirectorySize) - count() - 4 - int(std::size(kSpotGoods)));
    const int freeRanges[][2] = {{688000, 689999}, {3000, 4999}, {301000, 301999}};
    int nextCode[] = {freeRanges[0][0], freeRanges[1][0], freeRanges[2][0]};
    // Rotates through the three ranges. `full` counts consecutive exhausted ranges and is reset by
    // any addition, so the loop ends once all three are empty, after at most 5000 extra codes, or
    // when `extra` is reached.
    for (int i = 0, range = 0, full = 0; i < extra && full < 3; range = (range + 1) % 3) {
        if (nextCode[range] > freeRanges[range][1]) {
            ++full;
            continue;
        }
        full = 0;
        const int group = pickGroup();
        // Range 0 belongs to kind 1 and the two other ranges to kind 2. These names go through
        // shareName, so they stay unique too.
        addStock(range == 0 ? 1 : 2, 1, group + 1, 2, sixDigits(nextCode[range]++), shareName(group));
        ++i;
    }

    // Index futures: this month, next month and the next two quarter months.
    QDate month(m_sessionDate.year(), m_sessionDate.month(), 1);
    // Two consecutive months, then the first two months divisible by 3 from two months ahead on. A
    // session in May gives May, June, September and December. A session in January gives January,
    // February, March and June.
    QList<QDate> months = {month, month.addMonths(1)};
    for (QDate q = month.addMonths(2); months.size() < 4; q = q.addMonths(1))
        if (q.month() % 3 == 0)
            months.append(q);
    for (const QDate& m : months) {
        // Two-digit year times 100 plus month, padded to four digits. Year digits 07 with month 3
        // give 703, which becomes "0703".
        const QByteArray yymm = QByteArray::number((m.year() % 100) * 100 + m.month()).rightJustified(4, '0');
        addStock(4, 1, 0, 1, "IF" + yymm, QStringLiteral("股指期货") + QString::fromLatin1(yymm));
    }
    for (const FixedEntry& e : kSpotGoods)
        addStock(5, 0, 0, 2, e.code, QString::fromUtf8(e.name));
}

void Market::buildTaiwan()
{
    // Seeded separately from the China build, with the same rule that every draw shifts all later
    // ones.
    Rng rng(mixSeed(m_config.seed, 0x7A1));
    for (const auto& s : kTaiwanSectors)
        m_sectors.append({s[0], encode(QString::fromUtf8(s[1]))});
    for (const GroupPlan& g : kTaiwanGroups)
        m_groups.append({g.word1, encode(QString::fromUtf8(g.name))});

    const QStringList first = parts(kTaiwanFirst);
    const QStringList second = parts(kTaiwanSecond);
    QSet<QString> usedNames;
    QSet<int> usedCodes;
    // The first 300 attempts use first plus second syllable. After that, half use two first
    // syllables. Past attempt 2000 a duplicate is accepted, so the loop always ends.
    auto name = [&](const GroupPlan& g) {
        const QStringList endings = parts(g.endings);
        for (int attempt = 0;; ++attempt) {
            QString n = first[rng.below(int(first.size()))];
            if (attempt < 300 || rng.chance(0.5))
                n += second[rng.below(int(second.size()))];
            else
                n += first[rng.below(int(first.size()))];
            n += endings[rng.below(int(endings.size()))];
            if (!usedNames.contains(n) || attempt > 2000) {
                usedNames.insert(n);
                return n;
            }
        }
    };
    // Hands out up to `count` four-digit codes from `base`, skipping codes already taken and
    // stopping past 9999. Each code then advances by a drawn 1 or 2.
    auto addRun = [&](int kind, int group, int base, int count) {
        int code = base;
        for (int i = 0; i < count && code <= 9999; ++i) {
            while (usedCodes.contains(code) && code <= 9999)
                ++code;
            if (code > 9999)
                break;
            usedCodes.insert(code);
            addStock(kind, 0, group + 1, 2, QByteArray::number(code), name(kTaiwanGroups[group]));
            code += rng.between(1, 2);
        }
    };

    for (const FixedEntry& e : kTaiwanIndexes)
        addStock(160, 0, 0, 2, e.code, QString::fromUtf8(e.name));
    const int groups = int(std::size(kTaiwanGroups));
    for (int g = 0; g < groups; ++g)
        addRun(96, g, kTaiwanGroups[g].listedBase, kTaiwanGroups[g].listedCount);
    for (int g = 0; g < groups; ++g)
        if (kTaiwanGroups[g].otcBase)
            addRun(128, g, kTaiwanGroups[g].otcBase, kTaiwanGroups[g].otcCount);
    // A larger directory: the free four-digit codes in order, listed and over the counter
    // in turn, the groups in turn.
    // (The index futures follow.)
    const int extra = std::max(0, std::min(m_config.directorySize, kMaxDirectorySize) - count() - int(std::size(kTaiwanFutures)));
    // Walks codes 1000 to 9999 and fills only unused ones. The i-th extra stock takes group i
    // modulo the group count and alternates kinds, with even i getting 96 and odd i getting 128.
    for (int i = 0, code = 1000; i < extra && code <= 9999; ++code) {
        if (usedCodes.contains(code))
            continue;
        usedCodes.insert(code);
        const int g = i % groups;
        // Names need not be new here: the usual market has used up most of the syllables.
        const QStringList endings = parts(kTaiwanGroups[g].endings);
        const QString n = first[rng.below(int(first.size()))] + second[rng.below(int(second.size()))] +
                          endings[rng.below(int(endings.size()))];
        addStock(i % 2 ? 128 : 96, 0, g + 1, 2, QByteArray::number(code), n);
        ++i;
    }
    for (const FixedEntry& e : kTaiwanFutures)
        addStock(4, 0, 0, 2, e.code, QString::fromUtf8(e.name));
}

}  // namespace demo
