#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class QDate;

// ---- fixed records -----------------------------------------------------------------

#pragma pack(push, 1)
// One entry of the stock directory. Written raw to the directory data file, so the
// layout is binding.
struct STOCK_NAME {
    char key[16];          // lookup key, NUL-terminated
    char code[16];         // exchange code, NUL-terminated (empty for the older formats)
    char name[32];         // display name in the server's code page, NUL-terminated
    int32_t priceScale;    // 10^decimals
    int16_t kind;          // market kind
    uint8_t decimals;
    uint8_t state;         // trading state digit (0 = none)
    uint8_t subKind;       // added to the kind's prefix base
    uint8_t groupNumber;   // 1-based into the second group name table, 0 = none
    uint8_t groupPosition; // 1-based into the first group name table, 0 = none
    uint8_t spare;         // always 0
};
#pragma pack(pop)
static_assert(sizeof(STOCK_NAME) == 76);
static_assert(offsetof(STOCK_NAME, key) == 0);
static_assert(offsetof(STOCK_NAME, code) == 16);
static_assert(offsetof(STOCK_NAME, name) == 32);
static_assert(offsetof(STOCK_NAME, priceScale) == 64);
static_assert(offsetof(STOCK_NAME, kind) == 68);
static_assert(offsetof(STOCK_NAME, decimals) == 70);
static_assert(offsetof(STOCK_NAME, state) == 71);
static_assert(offsetof(STOCK_NAME, subKind) == 72);
static_assert(offsetof(STOCK_NAME, groupNumber) == 73);
static_assert(offsetof(STOCK_NAME, groupPosition) == 74);
static_assert(offsetof(STOCK_NAME, spare) == 75);

// An owned array of entries with its count (a sub-list of the directory, the
// entries of a common list). Freeing it frees the array.
struct STOCK_INFO_LIST {
    std::vector<STOCK_NAME> items;
    int count() const { return int(items.size()); }
    const STOCK_NAME* data() const { return items.data(); }
};

// Group name table entry (80 bytes): first word in bytes 0..15, second word from byte 16.
struct GROUP_NAME {
    char first[16];
    char second[64];
};
static_assert(sizeof(GROUP_NAME) == 80);

inline constexpr int kUserGroupCount = 10;
inline constexpr int kUserGroupSlots = 20;
struct USER_GROUP {
    char name[256];
    STOCK_NAME stocks[kUserGroupSlots];
};

inline constexpr int kScreeningSlotCount = 50;   // allocated
inline constexpr int kScreeningSlotsUsed = 20;   // indexes 0..19
inline constexpr int kScreeningItemsMax = 100;
struct SCREENING_LIST {
    uint8_t direction = 0;
    int32_t count = 0;
    int32_t listClass = 0;
    int32_t trigger = 0;
    STOCK_NAME items[kScreeningItemsMax];
};

inline constexpr int kCommonListMax = 500;
struct COMMON_STOCK_LIST {
    char title[3][32];     // as received, for GB display, for Big5 display
    char listKey[3][64];   // same three copies
    STOCK_INFO_LIST stocks;
};

// Packs bytes 68..75 of an entry into the two words handed to charts.
struct PackedKindWords { uint32_t first; uint32_t second; };
PackedKindWords packKindWords(const STOCK_NAME& s);

// ---- market functions shared by every chart --------------------------------------------

namespace market {

// Prefix base of a kind (1..5, 176), -1 when the kind has none.
int prefixBase(int kind);
// Market-prefix byte of an entry of the current directory format: base + sub-kind for
// kinds 1..5 and 176; the kind byte itself for the Taiwan kinds 96, 128, 160 and 168
// (the bytes the label table knows); -1 for any other kind or a byte above 255.
int prefixByteFor(int kind, int subKind);
// Two-character label of a market-prefix byte / of a kind; two blanks when unknown.
// gb selects the GB table, otherwise the Big5 table.
QString prefixLabel(uint8_t prefixByte, bool gb);
QString kindLabel(int kind, bool gb);
// Long label (GB texts): market word, plus the sub-kind name when asked; two blanks
// for a byte outside the known ranges.
QString longPrefixLabel(uint8_t prefixByte, bool withSubKind);
// Kind and sub-kind of a market-prefix byte; kind -1 (sub-kind 0) when the byte names no kind.
struct PrefixKind { int kind; int subKind; };
PrefixKind decodePrefix(uint8_t prefixByte);

// Price tick rounding by band (variant 1 or any other variant): floor(p / tick) * tick,
// the quotient read back from its decimal text first. In China mode p comes back
// unchanged (tick reported as 0).
double roundToTick(double price, int variant, bool chinaMode, double* tickOut = nullptr);
double tickSize(double price, int variant);

// Settlement-day tests on a UTC time stamp (seconds since the epoch) or a date.
bool isThirdWednesday(qint64 utcSeconds, bool secondWednesday = false);
bool isThirdWednesday(const QDate& date, bool secondWednesday = false);
bool isThirdFriday(qint64 utcSeconds);
bool isThirdFriday(const QDate& date);

// Bounded, always terminated copy into a fixed field: bytes up to the first NUL of src
// or srcLen, whichever comes first, cut so that no double-byte character is split.
// Returns the number of bytes copied.
std::size_t copyField(char* dst, std::size_t dstSize, const char* src, std::size_t srcLen);
template <std::size_t N>
inline std::size_t copyField(char (&dst)[N], QByteArrayView src) { return copyField(dst, N, src.data(), std::size_t(src.size())); }

}  // namespace market

// ---- the store ----------------------------------------------------------------------

class MarketStore {
public:
    MarketStore();
    ~MarketStore();
    MarketStore(const MarketStore&) = delete;
    MarketStore& operator=(const MarketStore&) = delete;

    // The process-wide store of the application.
    static MarketStore& instance();

    void setChinaMode(bool on);
    bool chinaMode() const { return m_chinaMode; }

    // ---- directory ----
    enum class DirectoryResult { Ignored, Partial, Completed };
    // Types 237 / 238: payload is the decompressed message ("total,parts,index," + records).
    // Part 0 replaces the directory (loaded flag cleared until the last part). A later
    // part is taken only when it is the next one of the same type, total and number of
    // parts; anything else is Ignored and leaves the store as it was. A total of 0 or
    // less, or above kMaxDirectoryEntries, is Ignored. Records fill at most the total.
    // Completed: sub-lists built, China-mode sort done, loaded flag set; the caller saves
    // rawDirectory(), refreshes the groups and notifies the windows.
    DirectoryResult loadDirectoryPart(int type, QByteArrayView payload);
    // Whole directory in the older format (type 3); no sub-lists (they are cleared).
    bool loadDirectoryType3(QByteArrayView payload);
    // Raw records (directory data file); false unless size % 76 == 0 and size > 0.
    // Text fields are terminated, the price scale recomputed, sub-lists built, and the
    // China-mode sort applied as after a load from the server.
    bool loadDirectoryRaw(const QByteArray& records);
    QByteArray rawDirectory() const;   // count x 76 bytes
    // Set once a directory is complete (cleared while a new one arrives in parts).
    bool directoryLoaded() const { return m_loaded; }
    int count() const { return int(m_dir.size()); }
    const STOCK_NAME* entries() const { return m_dir.data(); }
    void clearDirectory();

    // Upper bound of the announced directory total (entries, 15.2 MB of records): what
    // fourteen 140000-byte parts of the shortest records (10 bytes) could carry, and far
    // above any real directory (a few thousand entries). Larger totals are dropped, and room
    // grows with the records actually received, never with the announced total.
    static constexpr int kMaxDirectoryEntries = 200000;

    // Key of 3..9 characters: the first min(length, 7) compare exactly (a prefix match
    // for up to 7), from character 8 on the rest of the entry key must equal the rest of
    // the query ignoring ASCII case. First match in directory order, or nullptr.
    const STOCK_NAME* findByKey(const char* key) const;
    // Same rule on the code field of entries of that kind, limits shifted by one:
    // 2..8 characters, the first min(length, 6) exact.
    const STOCK_NAME* findByKindCode(int kind, const char* code) const;
    // Whole key, compared exactly.
    const STOCK_NAME* findExactKey(const char* key) const;

    const STOCK_INFO_LIST& indexList() const { return m_indexList; }
    const STOCK_INFO_LIST& futuresList() const { return m_futuresList; }
    const STOCK_INFO_LIST& spotList() const { return m_spotList; }

    // ---- states (254) ----
    // ";"-separated items of one state digit and a key; false when no directory is loaded.
    bool applyStates(QByteArrayView payload);

    // ---- decision screening lists (30) ----
    // "class,trigger,direction,items...": an item is a market-kind byte (a digit '0'..'9'
    // stands for its value, any other byte for itself) followed by the code. False when
    // the class or trigger is unknown or the first item is not found.
    bool applyScreeningList(QByteArrayView payload);
    const SCREENING_LIST& screeningSlot(int index) const;   // index 0..49 (clamped)

    // ---- common stock lists (200) ----
    // "2;count,title,key;kind,code;...": replaces the list with the same key or adds one
    // (at most kCommonListMax). Items not found are left out; at most count are read.
    // True when a list changed.
    bool applyCommonList(QByteArrayView payload);
    int commonListCount() const { return int(m_common.size()); }
    void clearCommonLists() { m_common.clear(); }
    const COMMON_STOCK_LIST& commonList(int index) const;   // index 0..count-1
    const std::vector<COMMON_STOCK_LIST>& commonLists() const { return m_common; }

    // ---- user groups (login reply) ----
    // "version;index,name,key,key...;...": clears all groups, then each record sets its
    // group's name and up to 20 keys (empty keys skipped). Returns the version token.
    QByteArray applyUserGroupSection(QByteArrayView section);
    const USER_GROUP& userGroup(int index) const;            // index 0..9 (clamped)
    // A group edited by the user (names and keys are forced to end in a terminator);
    // indexes outside 0..9 are ignored.
    void setUserGroup(int index, const USER_GROUP& group);
    void clearUserGroup(int index);
    // Replaces each non-empty slot found by key with the full entry (loaded directory only).
    void refreshGroups();

    // ---- group name tables (server settings section 4) ----
    // Lines before the first ':' form the first table, lines after it the second (each at
    // most 255 entries, the range of the single-byte fields). The group positions of the
    // current directory are resolved again against the new tables.
    void applyGroupTables(QByteArrayView text);
    const std::vector<GROUP_NAME>& groupTable1() const { return m_groups1; }
    const std::vector<GROUP_NAME>& groupTable2() const { return m_groups2; }
    // 1-based position in the first table for a 1-based group number, 0 for none.
    int groupPositionFor(int groupNumber) const;

    // ---- buy and sell reference lists (8) ----
    void setBuySellLists(const QList<QByteArray>& buyKeys, const QList<QByteArray>& sellKeys);
    const std::vector<STOCK_NAME>& buyList() const { return m_buy; }
    const std::vector<STOCK_NAME>& sellList() const { return m_sell; }

private:
    void finishDirectory();
    void sortChinaRuns();
    void buildSubLists();
    void buildKeyOrder();
    // The positions (in m_keyOrder) of the entries whose key starts with the n bytes of
    // prefix; empty when the order does not cover the directory (it is being loaded).
    std::pair<std::size_t, std::size_t> keyRange(const char* prefix, std::size_t n) const;
    bool keyOrderCurrent() const { return !m_dir.empty() && m_keyOrder.size() == m_dir.size(); }

    bool m_chinaMode = false;
    bool m_loaded = false;
    std::vector<STOCK_NAME> m_dir;
    // Directory positions ordered by key (byte-wise, ties by position): the lookups by
    // key search it instead of walking thousands of entries.
    std::vector<std::uint32_t> m_keyOrder;
    STOCK_INFO_LIST m_indexList, m_futuresList, m_spotList;

    // Directory in parts: what part 0 announced, and the next part expected.
    int m_partType = 0;
    int m_partTotal = -1;
    int m_partCount = 0;
    int m_nextPart = -1;

    std::array<USER_GROUP, kUserGroupCount> m_userGroups{};
    std::vector<SCREENING_LIST> m_screening;   // kScreeningSlotCount once the first list arrives
    std::vector<COMMON_STOCK_LIST> m_common;
    std::vector<GROUP_NAME> m_groups1, m_groups2;
    std::vector<STOCK_NAME> m_buy, m_sell;
};
