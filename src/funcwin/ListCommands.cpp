/*
 * Turns a list source into the stock list a function window installs. Each kind of source gives
 * its entries in its own way: the slots of a user group, the stock directory, slices of the
 * directory picked by matchesClass, a screening slot, or the frame's ranking and list windows
 * through the WindowLists callback. runListCommand then drops empty rows and falls back from an
 * empty user group to the whole directory. It gives an empty source its message, and gives every
 * other entry the directory's record under its own name. The remaining functions map sources to
 * tool-button names and two-digit picker codes to sources.
 */
#include "funcwin/ListCommands.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "link/ListMessages.h"

#include <algorithm>
#include <cstring>

namespace funcwin {

namespace {

using Kind = ListSource::Kind;

// The slots of a user group from the first, stopping at an empty key or a key that
// begins with "-".
std::vector<STOCK_NAME> userGroupEntries(const USER_GROUP& group)
{
    // Only the leading run of slots counts: a slot after the first empty or "-" key is never read,
    // even if it is filled.
    std::vector<STOCK_NAME> out;
    for (const STOCK_NAME& slot : group.stocks) {
        if (slot.key[0] == 0 || slot.key[0] == '-')
            break;
        out.push_back(slot);
    }
    return out;
}

std::vector<STOCK_NAME> classEntries(const MarketStore& store, ListSource source)
{
    // Two passes: the first counts the matches so the vector is reserved once, and the second
    // stops as soon as that many entries have been copied.
    const STOCK_NAME* dir = store.entries();
    const int n = store.count();
    int count = 0;
    for (int i = 0; i < n; ++i)
        count += matchesClass(dir[i], source) ? 1 : 0;
    std::vector<STOCK_NAME> out;
    out.reserve(size_t(count));
    for (int i = 0; i < n && int(out.size()) < count; ++i)
        if (matchesClass(dir[i], source))
            out.push_back(dir[i]);
    return out;
}

// The entries of a source, in its order; nullopt for a source that does not exist.
std::vector<STOCK_NAME> sourceEntries(const MarketStore& store, ListSource source,
                                      const FunctionWindowHost::WindowLists& windowLists)
{
    // An index outside its range gives an empty list, which runListCommand treats like an empty
    // source rather than an error.
    switch (source.kind) {
    case Kind::UserGroup:
        if (source.index < 0 || source.index >= kUserGroupCount)
            return {};
        return userGroupEntries(store.userGroup(source.index));
    case Kind::StockDirectory: return {store.entries(), store.entries() + store.count()};
    case Kind::IndexList: return store.indexList().items;
    case Kind::ReferenceBuy: return store.buyList();
    case Kind::ReferenceSell: return store.sellList();
    case Kind::ScreeningSlot: {
        if (source.index < 0 || source.index >= kScreeningSlotsUsed)
            return {};
        const SCREENING_LIST& slot = store.screeningSlot(source.index);
        // The slot's count is clamped to 0..kScreeningItemsMax, so a negative or oversized count
        // never reads past the items array.
        const int n = std::clamp(slot.count, 0, kScreeningItemsMax);
        return {slot.items, slot.items + n};
    }
    case Kind::RankingPlus:
    case Kind::RankingMinus:
    case Kind::WindowList:
        // The frame may have set no callback, or the callback may know no list for this index;
        // both cases give an empty list.
        if (windowLists)
            if (const std::vector<STOCK_NAME>* list = windowLists(source))
                return *list;
        return {};
    case Kind::PrefixByte:
    case Kind::ClassTag:
    case Kind::KindClass: return classEntries(store, source);
    }
    return {};
}

QString emptyMessage(ListSource source)
{
    // Each message exists in two scripts, and CodePage::displayText picks one by the current mode.
    // The reference lists and the L2/L3 window lists get their own texts; every other source,
    // including the directory, gets the last one.
    if (source.kind == Kind::ReferenceBuy)
        return CodePage::displayText("抱歉,請先行點選 [參考買賣列表] 內的 [參考買進] ,完成後才能使用此功能",
                                     "抱歉,请先行点选 [参考买卖列表] 内的 [参考买进] ,完成后才能使用此功能");
    if (source.kind == Kind::ReferenceSell)
        return CodePage::displayText("抱歉,請先行點選 [參考買賣列表] 內的 [參考賣出] ,完成後才能使用此功能",
                                     "抱歉,请先行点选 [参考买卖列表] 内的 [参考卖出] ,完成后才能使用此功能");
    if (source.kind == Kind::WindowList && source.index == ListL2)
        return CodePage::displayText("抱歉,請先行點選 [獲利排名] 內的 [獲利金額] ,完成後才能使用此功能",
                                     "抱歉,请先行点选 [获利排名] 内的 [获利金额] ,完成后才能使用此功能");
    if (source.kind == Kind::WindowList && source.index == ListL3)
        return CodePage::displayText("抱歉,請先行點選 [獲利排名] 內的 [獲利比率] ,完成後才能使用此功能",
                                     "抱歉,请先行点选 [获利排名] 内的 [获利比率] ,完成后才能使用此功能");
    if (source.kind == Kind::IndexList)
        return CodePage::displayText("抱歉，目前無此類資料。", "抱歉，目前无此类资料。");
    return CodePage::displayText("抱歉，目前無此類股資料參考", "抱歉，目前无此类股资料参考");
}

bool isClassSlice(ListSource source)
{
    return source.kind == Kind::PrefixByte || source.kind == Kind::ClassTag || source.kind == Kind::KindClass;
}

// Whether the entry belongs to the market group of a class tag (1 A and 2 B shares of
// Shanghai, 3 A and 4 B shares of Shenzhen, 5 any market).
bool inMarketGroup(const STOCK_NAME& s, int group)
{
    switch (group) {
    case 1: return s.key[0] == '1';
    case 2: return s.key[0] == '2';
    case 3: return s.key[0] == 'Q';
    case 4: return s.key[0] == 'R';
    case 5: return true;
    default: return false;
    }
}

// The over-the-counter sub-kinds no class item names.
bool unknownOtcSubKind(int sub)
{
    return sub == 0 || sub == 1 || sub == 9 || sub == 12 || sub == 19 || (sub >= 25 && sub <= 60) ||
           (sub >= 66 && sub <= 79) || sub > 80;
}

}  // namespace

bool matchesClass(const STOCK_NAME& s, ListSource source)
{
    switch (source.kind) {
    // Index 0 never matches, so a zero prefix byte selects nothing, not the entries with empty
    // keys.
    case Kind::PrefixByte: return uint8_t(s.key[0]) == source.index && source.index != 0;
    case Kind::ClassTag: {
        const int tag = source.index;
        // The tag packs the market group in bits 16..19, a position in bits 8..15 and a group
        // number in bits 0..7. A nonzero group number decides the match; with group number 0 the
        // position decides. Entries whose own groupNumber is 0 never match.
        const int group = (tag >> 16) & 0xF;
        if (group < 1 || group > 5 || !inMarketGroup(s, group) || s.groupNumber == 0)
            return false;
        if ((tag & 0xFF) != 0)
            return s.groupNumber == (tag & 0xFF);
        return s.groupPosition == ((tag >> 8) & 0xFF);
    }
    case Kind::KindClass:
        if (s.kind != source.index)
            return false;
        if (source.sub == ListSource::kAnySub)
            return true;
        // Only kinds 96 and 128 have an unknown-sub rule: 96 takes sub-kinds above 20 and 128 the
        // ones unknownOtcSubKind lists. For any other kind, kUnknownSub matches nothing.
        if (source.sub == ListSource::kUnknownSub) {
            if (source.index == 96)
                return s.subKind > 20;
            if (source.index == 128)
                return unknownOtcSubKind(s.subKind);
            return false;
        }
        return s.subKind == source.sub;
    default: return false;
    }
}

ListCommandResult runListCommand(const MarketStore& store, ListSource source,
                                 const FunctionWindowHost::WindowLists& windowLists)
{
    ListCommandResult r;
    r.source = source;
    // Nothing is read from the store until its directory has loaded; until then every source gets
    // the same NotLoaded message.
    if (!store.directoryLoaded()) {
        r.outcome = ListCommandResult::Outcome::NotLoaded;
        r.message = CodePage::displayText("抱歉,部份資料尚未載入,請稍後再試一次.", "抱歉,部份资料尚未载入,请稍後再试一次.");
        return r;
    }
    std::vector<STOCK_NAME> entries = sourceEntries(store, source, windowLists);
    // Rows of a window list whose index was skipped stay zeroed: they name no stock.
    std::erase_if(entries, [](const STOCK_NAME& s) { return s.key[0] == 0; });
    if (entries.empty()) {
        // r.source is rewritten so the caller marks the directory's button, not the group's. If
        // the directory is empty too, the Empty message is the default one for the directory.
        if (source.kind == Kind::UserGroup) {
            // An empty user group shows the whole directory.
            source = ListSource::of(Kind::StockDirectory);
            r.source = source;
            entries.assign(store.entries(), store.entries() + store.count());
        }
        if (entries.empty()) {
            // Directory slices report NoMatch with a framed text; every other source reports Empty
            // with its own message from emptyMessage.
            if (isClassSlice(source)) {
                r.outcome = ListCommandResult::Outcome::NoMatch;
                r.message = CodePage::isChinaMode() ? QString::fromUtf8(" \r\n*** 无此类股可供查询 ***\r\n ")
                                                    : QString::fromUtf8(" \r\n*** 無此類股可供查詢 ***\r\n ");
            } else {
                r.outcome = ListCommandResult::Outcome::Empty;
                r.message = emptyMessage(source);
            }
            return r;
        }
    }
    // Every entry takes the directory's record of its key, keeping its own name (a
    // ranking row's name may carry a marker).
    for (STOCK_NAME& e : entries) {
        // An entry whose key is not in the directory keeps its record as it came. A found entry
        // takes the full record but keeps its own name, cut so the last byte is always a
        // terminator.
        const QByteArray key = fixedField(e.key);
        if (const STOCK_NAME* hit = store.findExactKey(key.constData())) {
            char name[sizeof e.name];
            std::memcpy(name, e.name, sizeof name);
            e = *hit;
            std::memcpy(e.name, name, sizeof name);
            e.name[sizeof e.name - 1] = 0;
        }
    }
    r.outcome = ListCommandResult::Outcome::Install;
    r.list = std::move(entries);
    return r;
}

// Returns the name of the tool button that stands for the source. ClassTag shares the directory's
// button, and a screening slot shares its button with rankings R5, R6 and R9.
const char* listSourceMark(ListSource source)
{
    switch (source.kind) {
    case Kind::UserGroup: return "ToolButtonUserStock";
    case Kind::StockDirectory:
    case Kind::ClassTag: return "ToolButtonAllStock";
    case Kind::IndexList: return "ToolButtonFutures";
    case Kind::ReferenceBuy: return "ToolButtonBuyStock";
    case Kind::ReferenceSell: return "ToolButtonSellStock";
    case Kind::ScreeningSlot: return "ToolButtonHFUD";
    case Kind::WindowList:
        return source.index == ListL2 ? "ToolButtonGainMoney"
               : source.index == ListL3 ? "ToolButtonGainPercent"
                                        : "ToolButtonSerchStock";
    case Kind::RankingPlus:
    case Kind::RankingMinus: {
        const bool plus = source.kind == Kind::RankingPlus;
        switch (source.index) {
        case ListR0:
        case ListR1:
        case ListR7:
        case ListR8:
        case ListR10: return plus ? "ToolButtonEnergyPlue" : "ToolButtonEnergyMinus";
        case ListR2: return plus ? "ToolButtonSelEndPlus" : "ToolButtonSelEndMinus";
        case ListR3: return plus ? "ToolButtonSelRealPlus" : "ToolButtonSelRealMinus";
        case ListR4: return plus ? "ToolButtonSelRealBSPlus" : "ToolButtonSelRealBSMinus";
        default: return "ToolButtonHFUD";
        }
    }
    case Kind::PrefixByte:
    case Kind::KindClass: {
        // Only the three foreign slices get their own button. As a prefix byte, 176..178 map to
        // 0..2; as a kind class, kind 176 uses its sub. For example, PrefixByte 177 gives 1,
        // "ToolButtonCashRate".
        const int foreign = source.kind == Kind::PrefixByte ? (source.index >= 176 && source.index <= 178 ? source.index - 176 : -1)
                            : source.index == 176                ? source.sub
                                                                 : -1;
        switch (foreign) {
        case 0: return "ToolButtonForeignWeightIndex";
        case 1: return "ToolButtonCashRate";
        case 2: return "ToolButtonNobleMetal";
        default: return "ToolButtonAllStock";
        }
    }
    }
    return "ToolButtonAllStock";
}

// Maps market 0..3 and rank 0..4 to a screening slot, or -1 outside those ranges. Markets 2 and 3
// start at 10, and odd markets are offset. Ranks 0..2 take three slots per market; ranks 3..4 take
// two slots after the first six. For example, market 2 rank 3 gives 10+6+0+0 = 16, and market 1
// rank 1 gives 0+3+1 = 4.
int marketRankSlot(int market, int rank)
{
    if (market < 0 || market > 3 || rank < 0 || rank > 4)
        return -1;
    const int b = market % 2;
    const int base = market >= 2 ? 10 : 0;
    if (rank <= 2)
        return base + b * 3 + rank;
    return base + 6 + b * 2 + (rank - 3);
}

std::optional<ListSource> sourceForPickerCode(const QByteArray& code)
{
    bool ok = false;
    const int n = code.toInt(&ok);
    // The code must be exactly two characters that parse as a number, so "05" passes as 5 and "5"
    // does not.
    if (!ok || code.size() != 2)
        return std::nullopt;
    const bool china = CodePage::isChinaMode();
    // The same foreign slice is a prefix byte in China mode and a kind 176 class with a sub
    // otherwise.
    auto foreign = [china](int sub) {
        return china ? ListSource::of(Kind::PrefixByte, 176 + sub) : ListSource::of(Kind::KindClass, 176, sub);
    };
    // Codes 20..41 select market group 5 (any market) with positions 1..22 and group number 0, so
    // the entry's groupPosition decides. For example, 20 gives 0x50100.
    if (n >= 20 && n <= 41)
        return ListSource::of(Kind::ClassTag, 0x50000 + (n - 19) * 256);
    // Code 50 is group 9, and codes 51..59 are groups 0..8.
    if (n == 50)
        return ListSource::userGroup(9);
    if (n >= 51 && n <= 59)
        return ListSource::userGroup(n - 51);
    switch (n) {
    case 60: return foreign(1);
    case 61: return foreign(0);
    case 62: return foreign(2);
    case 70: return kIntradayStrong;
    case 71: return ListSource::of(Kind::ReferenceBuy);
    case 72: return ListSource::of(Kind::ReferenceSell);
    case 73: return ListSource::of(Kind::RankingMinus, ListR5);
    case 74: return ListSource::of(Kind::RankingPlus, ListR5);
    case 75: return ListSource::of(Kind::RankingMinus, ListR6);
    case 76: return ListSource::of(Kind::RankingPlus, ListR6);
    case 77: return ListSource::of(Kind::RankingPlus, ListR9);
    case 78: return ListSource::of(Kind::RankingMinus, ListR9);
    // ranks: Rise Energy, Vibration, Rise Width, Fall Width of SH_A, then SZ_A
    case 80: return ListSource::of(Kind::ScreeningSlot, marketRankSlot(0, 3));
    case 81: return ListSource::of(Kind::ScreeningSlot, marketRankSlot(0, 0));
    case 82: return ListSource::of(Kind::ScreeningSlot, marketRankSlot(0, 1));
    case 83: return ListSource::of(Kind::ScreeningSlot, marketRankSlot(0, 2));
    case 84: return ListSource::of(Kind::ScreeningSlot, marketRankSlot(2, 3));
    case 85: return ListSource::of(Kind::ScreeningSlot, marketRankSlot(2, 0));
    case 86: return ListSource::of(Kind::ScreeningSlot, marketRankSlot(2, 1));
    case 87: return ListSource::of(Kind::ScreeningSlot, marketRankSlot(2, 2));
    case 88: return ListSource::of(Kind::ScreeningSlot, marketRankSlot(1, 3));
    case 89: return ListSource::of(Kind::ScreeningSlot, marketRankSlot(3, 3));
    default: return std::nullopt;
    }
}

}  // namespace funcwin
