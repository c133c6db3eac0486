// The market data store: directory, lookups, user groups, screening slots, common lists.

#include "market/MarketStore.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "foundation/Protocol.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

namespace {

// Size of one raw directory record; loadDirectoryRaw slices its input by it, and rawDirectory
// writes the entries out by it.
constexpr std::size_t kEntrySize = sizeof(STOCK_NAME);

// Strict decimal integer: optional blanks around, optional sign, at most 18 digits.
std::optional<long long> toInt(QByteArrayView v) {
    // The 18-digit cap keeps n * 10 + digit within long long. A lone sign is rejected by the size
    // check. Example: " -42 " gives -42, while "4a" and "" give nothing.
    v = v.trimmed();
    if (v.isEmpty())
        return std::nullopt;
    bool neg = false;
    qsizetype i = 0;
    if (v[0] == '-' || v[0] == '+') {
        neg = v[0] == '-';
        i = 1;
    }
    if (i >= v.size() || v.size() - i > 18)
        return std::nullopt;
    long long n = 0;
    for (; i < v.size(); ++i) {
        const char c = v[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return neg ? -n : n;
}

// Splits at sep; an empty tail after the last separator is not a field.
QList<QByteArrayView> splitView(QByteArrayView text, char sep) {
    // "a,,b," gives a, empty, b, and empty text gives no fields. The views point into text, which
    // must outlive them.
    QList<QByteArrayView> out;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype at = text.indexOf(sep, start);
        if (at < 0) {
            out.append(text.sliced(start));
            break;
        }
        out.append(text.sliced(start, at - start));
        start = at + 1;
    }
    return out;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Case-insensitive (ASCII) equality of two NUL-terminated texts, at most n bytes each.
bool equalsNoCase(const char* a, const char* b, std::size_t n) {
    // A NUL ends the comparison only when both texts have it, because only NUL lowers to NUL. If n
    // bytes are equal without any NUL, the texts count as equal.
    for (std::size_t i = 0; i < n; ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
        if (a[i] == '\0')
            return true;
    }
    return true;
}

// 10 to the power decimals. Every caller limits decimals to 0–9, so the result stays within int32
// (10^9 < 2^31).
int32_t scaleFor(int decimals) {
    int32_t s = 1;
    for (int i = 0; i < decimals; ++i)
        s *= 10;
    return s;
}

// Copies src into a fixed field only when it fits whole; false otherwise.
template <std::size_t N>
bool copyWhole(char (&dst)[N], QByteArrayView src) {
    // The text must leave room for the terminator and may not hold NUL. When it fails, the field
    // is left as it was.
    if (src.size() >= qsizetype(N) || src.contains('\0'))
        return false;
    market::copyField(dst, N, src.data(), std::size_t(src.size()));
    return true;
}

template <std::size_t N>
void copyText(char (&dst)[N], QByteArrayView src) {
    // Truncates to the field, on a character boundary, as copyField does.
    market::copyField(dst, N, src.data(), std::size_t(src.size()));
}

// Name field: everything from a given field on, commas included.
QByteArrayView joinFrom(const QList<QByteArrayView>& fields, int from, int toExclusive) {
    // Relies on all fields being in-order views of one buffer. The span from the first field's
    // start to the last field's end therefore brings back the separators between them. Example:
    // fields of "A,B,C" from 1 give "B,C".
    if (from >= toExclusive)
        return {};
    const char* begin = fields[from].data();
    const char* end = fields[toExclusive - 1].data() + fields[toExclusive - 1].size();
    return QByteArrayView(begin, end - begin);
}

}  // namespace

// ---- life ----------------------------------------------------------------------------

MarketStore::MarketStore() = default;

MarketStore::~MarketStore() = default;

// Function-local static: one store per process, built on first call.
MarketStore& MarketStore::instance() {
    static MarketStore store;
    return store;
}

void MarketStore::setChinaMode(bool on) { m_chinaMode = on; }

// ---- directory ---------------------------------------------------------------------------

void MarketStore::clearDirectory() {
    m_dir.clear();
    m_dir.shrink_to_fit();
    m_keyOrder.clear();
    m_keyOrder.shrink_to_fit();
    m_indexList.items.clear();
    m_futuresList.items.clear();
    m_spotList.items.clear();
    m_loaded = false;
    m_partTotal = -1;
    m_nextPart = -1;
}

namespace {

// Current format (237): kind, sub-kind, group number, decimals, code, name.
bool parseCurrentEntry(QByteArrayView record, bool chinaMode, STOCK_NAME& e) {
    // Rejects any record whose four numbers are not all integers, whose kind is not one of ten
    // listed values, or whose subKind or decimals are out of range. A code too long for its field
    // is also rejected.
    const QList<QByteArrayView> f = splitView(record, ',');
    if (f.size() < 5)
        return false;
    const auto kind = toInt(f[0]);
    const auto sub = toInt(f[1]);
    const auto group = toInt(f[2]);
    const auto dec = toInt(f[3]);
    if (!kind || !sub || !group || !dec)
        return false;
    switch (*kind) {
    case 1: case 2: case 3: case 4: case 5: case 96: case 128: case 160: case 168: case 176: break;
    default: return false;
    }
    if (*sub < 0 || *sub > 255 || *dec < 0 || *dec > 9)
        return false;
    const int prefix = market::prefixByteFor(int(*kind), int(*sub));
    if (prefix <= 0)
        return false;
    const QByteArrayView code = f[4];
    if (code.isEmpty())
        return false;

    std::memset(&e, 0, sizeof e);
    if (!copyWhole(e.code, code))
        return false;
    // In China mode the key is the prefix byte followed by the code, so one code under two markets
    // gives two keys. Example: kind 2, subKind 1, code "000001" gives byte 81 then "000001".
    if (chinaMode) {
        QByteArray key;
        key.reserve(code.size() + 1);
        key.append(char(prefix));
        key.append(code.data(), code.size());
        if (!copyWhole(e.key, key))
            return false;
    } else {
        copyWhole(e.key, code);
    }
    // The name takes every field from the sixth on, rejoined, so commas inside a name survive.
    copyText(e.name, f.size() > 5 ? joinFrom(f, 5, int(f.size())) : QByteArrayView());
    e.kind = int16_t(*kind);
    e.subKind = uint8_t(*sub);
    // A group number outside 0–255 is stored as 0 rather than rejecting the record.
    e.groupNumber = (*group >= 0 && *group <= 255) ? uint8_t(*group) : 0;
    e.decimals = uint8_t(*dec);
    e.priceScale = scaleFor(int(*dec));
    return true;
}

// Older formats (238 and 3): key, name, kind, sub-kind, decimals.
bool parseOlderEntry(QByteArrayView record, STOCK_NAME& e) {
    // The last three fields are the numbers, so the name between the key and them may hold commas.
    // Example: "K1,Foo,Bar,3,0,2" gives name "Foo,Bar", kind 3, subKind 0, decimals 2.
    const QList<QByteArrayView> f = splitView(record, ',');
    if (f.size() < 5)
        return false;
    const int n = int(f.size());
    const auto kind = toInt(f[n - 3]);
    const auto sub = toInt(f[n - 2]);
    const auto dec = toInt(f[n - 1]);
    if (!kind || !sub || !dec)
        return false;
    if (*kind < INT16_MIN || *kind > INT16_MAX || *sub < 0 || *sub > 255 || *dec < 0 || *dec > 9)
        return false;
    std::memset(&e, 0, sizeof e);
    if (f[0].isEmpty() || !copyWhole(e.key, f[0]))
        return false;
    copyText(e.name, joinFrom(f, 1, n - 3));
    e.kind = int16_t(*kind);
    e.subKind = uint8_t(*sub);
    e.decimals = uint8_t(*dec);
    e.priceScale = scaleFor(int(*dec));
    return true;
}

}  // namespace

// The payload is "total,parts,index," followed by records. Part 0 clears the directory and records
// total, parts and type. Every later part must have the next index and the same three values.
// Records end with \x01 in the current form and '.' in the second form; any not parsed are
// skipped. After the last part, the sub-lists and key order are built and m_loaded becomes true.
// Until then it stays false, because clearDirectory reset it.
MarketStore::DirectoryResult MarketStore::loadDirectoryPart(int type, QByteArrayView all) {
    if ((type != proto::msg::Directory && type != proto::msg::DirectorySecondForm) || all.isEmpty())
        return DirectoryResult::Ignored;

    // Header: total, parts, index, each ','-terminated.
    qsizetype pos = 0;
    long long head[3];
    for (long long& h : head) {
        const qsizetype comma = all.indexOf(',', pos);
        if (comma < 0)
            return DirectoryResult::Ignored;
        const auto v = toInt(all.sliced(pos, comma - pos));
        if (!v)
            return DirectoryResult::Ignored;
        h = *v;
        pos = comma + 1;
    }
    const long long total = head[0], parts = head[1], index = head[2];
    if (total <= 0 || total > kMaxDirectoryEntries || parts < 1 || index < 0 || index >= parts)
        return DirectoryResult::Ignored;

    if (index == 0) {
        clearDirectory();
        try {
            // Capped so that a large claimed total does not allocate the whole amount up front;
            // the vector grows past the cap as records arrive.
            m_dir.reserve(std::size_t(std::min<long long>(total, 20000)));
        } catch (const std::bad_alloc&) {
            return DirectoryResult::Ignored;
        }
        m_partType = type;
        m_partTotal = int(total);
        m_partCount = int(parts);
        m_nextPart = 0;
    } else if (m_nextPart != index || m_partTotal != total || m_partCount != parts || m_partType != type) {
        return DirectoryResult::Ignored;   // no part 0 before it, another total, or out of order
    }

    const bool current = type == proto::msg::Directory;
    const char terminator = current ? '\x01' : '.';
    STOCK_NAME e;
    // Records beyond the announced total are dropped, even within the same part.
    while (pos < all.size() && int(m_dir.size()) < m_partTotal) {
        const qsizetype end = all.indexOf(terminator, pos);
        if (end < 0)
            break;   // an unterminated tail is not a record
        const QByteArrayView record = all.sliced(pos, end - pos);
        pos = end + 1;
        const bool ok = current ? parseCurrentEntry(record, m_chinaMode, e) : parseOlderEntry(record, e);
        if (!ok)
            continue;
        if (current)
            e.groupPosition = uint8_t(groupPositionFor(e.groupNumber));
        try {
            m_dir.push_back(e);
        } catch (const std::bad_alloc&) {
            clearDirectory();
            return DirectoryResult::Ignored;
        }
    }

    if (index + 1 < parts) {
        m_nextPart = int(index + 1);
        return DirectoryResult::Partial;
    }
    m_nextPart = -1;
    m_partTotal = -1;
    buildSubLists();
    finishDirectory();
    return DirectoryResult::Completed;
}

// Loads the older format from one message, with no header. Entries stop at kMaxDirectoryEntries,
// and the store is marked loaded even when no record parsed.
bool MarketStore::loadDirectoryType3(QByteArrayView all) {
    if (all.isEmpty())
        return false;
    clearDirectory();
    qsizetype pos = 0;
    STOCK_NAME e;
    while (pos < all.size() && int(m_dir.size()) < kMaxDirectoryEntries) {
        const qsizetype end = all.indexOf('.', pos);
        if (end < 0)
            break;
        const QByteArrayView record = all.sliced(pos, end - pos);
        pos = end + 1;
        if (!parseOlderEntry(record, e))
            continue;
        try {
            m_dir.push_back(e);
        } catch (const std::bad_alloc&) {
            clearDirectory();
            return false;
        }
    }
    finishDirectory();
    return true;
}

// The input must be a whole, non-zero number of records, at most kMaxDirectoryEntries; otherwise
// nothing is cleared. Records with more than 9 decimals are skipped. priceScale is recomputed from
// decimals rather than taken from the bytes.
bool MarketStore::loadDirectoryRaw(const QByteArray& records) {
    if (records.isEmpty() || records.size() % qsizetype(kEntrySize) != 0 ||
        records.size() / qsizetype(kEntrySize) > kMaxDirectoryEntries)
        return false;
    clearDirectory();
    const qsizetype n = records.size() / qsizetype(kEntrySize);
    try {
        m_dir.reserve(std::size_t(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (qsizetype i = 0; i < n; ++i) {
        STOCK_NAME e;
        std::memcpy(&e, records.constData() + i * qsizetype(kEntrySize), kEntrySize);
        // A file is outside input: terminate every text field, keep the scale consistent.
        e.key[sizeof e.key - 1] = '\0';
        e.code[sizeof e.code - 1] = '\0';
        e.name[sizeof e.name - 1] = '\0';
        if (e.decimals > 9)
            continue;
        e.priceScale = scaleFor(e.decimals);
        e.spare = 0;
        m_dir.push_back(e);
    }
    buildSubLists();
    finishDirectory();
    return true;
}

// Byte image of the entries in their present order, in the layout that loadDirectoryRaw reads
// back.
QByteArray MarketStore::rawDirectory() const {
    return QByteArray(reinterpret_cast<const char*>(m_dir.data()), qsizetype(m_dir.size() * kEntrySize));
}

// Copies entries of kind 3, 4 and 5 into the index, futures and spot lists, in directory order.
void MarketStore::buildSubLists() {
    m_indexList.items.clear();
    m_futuresList.items.clear();
    m_spotList.items.clear();
    for (const STOCK_NAME& e : m_dir) {
        if (e.kind == 3)
            m_indexList.items.push_back(e);
        else if (e.kind == 4)
            m_futuresList.items.push_back(e);
        else if (e.kind == 5)
            m_spotList.items.push_back(e);
    }
}

// Sorting has to come before buildKeyOrder, because the key order stores positions in m_dir.
void MarketStore::finishDirectory() {
    if (m_chinaMode)
        sortChinaRuns();
    buildKeyOrder();
    m_loaded = true;
}

// m_keyOrder[i] is the position of the i-th smallest key. Equal keys are ordered by position, so
// the earliest entry comes first. strncpy pads the copy with zeros after the terminator.
void MarketStore::buildKeyOrder() {
    m_keyOrder.clear();
    // Sorted as compact copies of the keys (zero after the terminator, so a plain byte
    // comparison orders them as strncmp does), not through the 76-byte entries.
    struct Sortable {
        char key[sizeof(STOCK_NAME::key)];
        std::uint32_t position;
    };
    std::vector<Sortable> keys;
    try {
        keys.resize(m_dir.size());
        m_keyOrder.resize(m_dir.size());
    } catch (const std::bad_alloc&) {
        m_keyOrder.clear();   // the lookups walk the directory instead
        return;
    }
    for (std::size_t i = 0; i < m_dir.size(); ++i) {
        std::strncpy(keys[i].key, m_dir[i].key, sizeof keys[i].key);
        keys[i].position = std::uint32_t(i);
    }
    const auto less = [](const Sortable& a, const Sortable& b) {
        const int c = std::memcmp(a.key, b.key, sizeof a.key);
        return c < 0 || (c == 0 && a.position < b.position);
    };
    std::sort(keys.begin(), keys.end(), less);
    for (std::size_t i = 0; i < keys.size(); ++i)
        m_keyOrder[i] = keys[i].position;
}

// Two binary searches over the sorted positions. Example: keys "A1", "A2", "B1" with prefix "A"
// and n = 1 give [0, 2). An empty range comes back when the key order is not current.
std::pair<std::size_t, std::size_t> MarketStore::keyRange(const char* prefix, std::size_t n) const {
    if (!keyOrderCurrent())
        return {0, 0};
    // Keys in strncmp order: those that start with the prefix stand together.
    const auto first = std::partition_point(m_keyOrder.begin(), m_keyOrder.end(), [&](std::uint32_t i) {
        return std::strncmp(m_dir[i].key, prefix, n) < 0;
    });
    const auto last = std::partition_point(first, m_keyOrder.end(), [&](std::uint32_t i) {
        return std::strncmp(m_dir[i].key, prefix, n) == 0;
    });
    return {std::size_t(first - m_keyOrder.begin()), std::size_t(last - m_keyOrder.begin())};
}

// Each run of consecutive entries sharing a first key byte is sorted by key on its own, and runs
// are not merged, so the runs keep their arrival order. stable_sort keeps equal keys in arrival
// order.
void MarketStore::sortChinaRuns() {
    auto less = [](const STOCK_NAME& a, const STOCK_NAME& b) {
        return std::strncmp(a.key, b.key, sizeof a.key) < 0;   // byte-wise, as unsigned chars
    };
    std::size_t start = 0;
    while (start < m_dir.size()) {
        std::size_t end = start + 1;
        while (end < m_dir.size() && m_dir[end].key[0] == m_dir[start].key[0])
            ++end;
        std::stable_sort(m_dir.begin() + std::ptrdiff_t(start), m_dir.begin() + std::ptrdiff_t(end), less);
        start = end;
    }
}

// ---- lookups ---------------------------------------------------------------------------------

const STOCK_NAME* MarketStore::findByKey(const char* key) const {
    // Keys of 3 to 9 bytes are accepted. Up to the first 7 bytes must match exactly, and bytes
    // from the eighth on are compared ignoring ASCII case. A key of 7 bytes or fewer matches any
    // stored key that begins with it. Example: "ABCDEFGhi" finds "ABCDEFGHI", and "ABC" finds the
    // first key starting with "ABC".
    if (!key || m_dir.empty())
        return nullptr;
    const std::size_t len = strnlen(key, 10);
    if (len < 3 || len > 9)
        return nullptr;
    const std::size_t exact = std::min<std::size_t>(len, 7);
    const auto tailMatches = [&](const STOCK_NAME& e) {
        return len <= 7 || equalsNoCase(e.key + 7, key + 7, sizeof e.key - 7);
    };
    if (keyOrderCurrent()) {
        // The first in directory order among the keys that start alike.
        const auto [from, to] = keyRange(key, exact);
        const STOCK_NAME* best = nullptr;
        for (std::size_t i = from; i < to; ++i) {
            const STOCK_NAME& e = m_dir[m_keyOrder[i]];
            if ((!best || &e < best) && tailMatches(e))
                best = &e;
        }
        return best;
    }
    for (const STOCK_NAME& e : m_dir) {
        if (e.key[0] != key[0] || std::memcmp(e.key, key, exact) != 0)
            continue;
        if (!tailMatches(e))
            continue;
        return &e;
    }
    return nullptr;
}

const STOCK_NAME* MarketStore::findByKindCode(int kind, const char* code) const {
    if (!code || m_dir.empty())
        return nullptr;
    // Same rule as findByKey, with a kind that must be equal: codes of 2 to 8 bytes, up to the
    // first 6 exact, the rest ignoring ASCII case. This always walks the directory.
    const std::size_t len = strnlen(code, 9);
    if (len < 2 || len > 8)
        return nullptr;
    const std::size_t exact = std::min<std::size_t>(len, 6);
    for (const STOCK_NAME& e : m_dir) {
        if (e.kind != kind || e.code[0] != code[0] || std::memcmp(e.code, code, exact) != 0)
            continue;
        if (len > 6 && !equalsNoCase(e.code + 6, code + 6, sizeof e.code - 6))
            continue;
        return &e;
    }
    return nullptr;
}

const STOCK_NAME* MarketStore::findExactKey(const char* key) const {
    if (!key || m_dir.empty())
        return nullptr;
    // The whole key and its terminator must match, so a stored key that only begins with it does
    // not count.
    const std::size_t len = strnlen(key, sizeof(STOCK_NAME::key));
    if (len == 0 || len >= sizeof(STOCK_NAME::key))
        return nullptr;
    if (keyOrderCurrent()) {
        // The whole key sorts before the longer keys it begins, and equal keys by position.
        const auto [from, to] = keyRange(key, len);
        // The exact key sorts first in its prefix range, earliest position first. A NUL at byte
        // len marks it as exact rather than longer.
        if (from < to && m_dir[m_keyOrder[from]].key[len] == 0)
            return &m_dir[m_keyOrder[from]];
        return nullptr;
    }
    for (const STOCK_NAME& e : m_dir) {
        if (e.key[0] == key[0] && std::memcmp(e.key, key, len + 1) == 0)
            return &e;
    }
    return nullptr;
}

// ---- states ------------------------------------------------------------------------------

bool MarketStore::applyStates(QByteArrayView payload) {
    // Items are a state digit followed by a key, separated by ';'. Example: "3ABC123" sets state 3
    // on the entry findByKey returns for "ABC123". Malformed items and unknown keys are skipped.
    // The result is false only when no directory is loaded.
    if (!m_loaded || m_dir.empty())
        return false;
    if (payload.isEmpty())
        return true;
    for (QByteArrayView item : splitView(payload, ';')) {
        if (item.size() < 2 || item[0] < '0' || item[0] > '9')
            continue;
        const QByteArrayView keyText = item.sliced(1);
        if (keyText.size() > 9 || keyText.contains('\0'))
            continue;
        char key[16] = {};
        std::memcpy(key, keyText.data(), std::size_t(keyText.size()));
        // findByKey returns a pointer into m_dir, which this non-const method may change.
        if (const STOCK_NAME* hit = findByKey(key))
            const_cast<STOCK_NAME*>(hit)->state = uint8_t(item[0] - '0');
    }
    return true;
}

// ---- decision screening lists --------------------------------------------------------------

const SCREENING_LIST& MarketStore::screeningSlot(int index) const {
    // The index is clamped into the slot range. Until the first list arrives, every index gives
    // the shared empty list.
    static const SCREENING_LIST empty{};
    if (m_screening.empty())
        return empty;   // no list has arrived yet
    return m_screening[std::size_t(std::clamp(index, 0, kScreeningSlotCount - 1))];
}

// Fields are class, trigger, sign and then items. The trigger and the rise flag choose a slot
// among 0–9; B shares take the second group of columns, and classes at or above ShenzhenA move up
// by 10. Example: ShanghaiA with RiseFallWidth and "+" goes to slot 1, and with Amplitude to slot
// 0.
bool MarketStore::applyScreeningList(QByteArrayView payload) {
    if (payload.isEmpty())
        return false;
    const QList<QByteArrayView> f = splitView(payload, ',');
    if (f.size() < 4)
        return false;
    const auto cls = toInt(f[0]);
    const auto trigger = toInt(f[1]);
    using namespace proto::screening;
    if (!cls || !trigger || *cls < ShanghaiA || *cls > ShenzhenB)
        return false;
    const bool rise = !f[2].isEmpty() && f[2][0] == '+';

    int slot;
    const bool second = *cls == ShanghaiB || *cls == ShenzhenB;   // B shares take the second column
    switch (*trigger) {
    case Amplitude: slot = second ? 3 : 0; break;
    case RiseFallWidth: slot = second ? (rise ? 4 : 5) : (rise ? 1 : 2); break;
    case RiseFallEnergy: slot = second ? (rise ? 8 : 9) : (rise ? 6 : 7); break;
    default: return false;
    }
    if (*cls >= ShenzhenA)
        slot += 10;

    std::vector<STOCK_NAME> items;
    for (qsizetype i = 3; i < f.size() && int(items.size()) < kScreeningItemsMax; ++i) {
        const QByteArrayView item = f[i];
        // Reading stops at the first item that is too short, too long or not found, keeping the
        // items before it. A digit first byte stands for that number; any other first byte is used
        // as its own value.
        if (item.size() < 2 || item.size() > 16)
            break;
        const uint8_t kb = uint8_t(item[0]);
        const int kind = (kb >= '0' && kb <= '9') ? kb - '0' : kb;
        char code[16] = {};
        std::memcpy(code, item.data() + 1, std::size_t(item.size() - 1));
        const STOCK_NAME* hit = findByKindCode(kind, code);
        if (!hit)
            break;
        items.push_back(*hit);
    }
    // A list that resolves no stock leaves its slot as it was.
    if (items.empty())
        return false;

    if (m_screening.empty())
        m_screening.resize(kScreeningSlotCount);   // 380 KB, made on first use
    SCREENING_LIST& s = m_screening[std::size_t(slot)];
    s.direction = rise ? 1 : 0;
    s.listClass = int32_t(*cls);
    s.trigger = int32_t(*trigger);
    s.count = int32_t(items.size());
    // Zeroing the whole array first means entries past count from an older, longer list do not
    // remain.
    std::memset(s.items, 0, sizeof s.items);
    std::copy(items.begin(), items.end(), s.items);
    return true;
}

// ---- common stock lists ----------------------------------------------------------------------

const COMMON_STOCK_LIST& MarketStore::commonList(int index) const {
    static const COMMON_STOCK_LIST empty{};
    if (index < 0 || index >= int(m_common.size()))
        return empty;
    return m_common[std::size_t(index)];
}

// The payload is "subType;count,title,key;kind,code;...". Index 0 of the title and key holds the
// text as received, index 1 the GB form and index 2 the Big5 form. Stocks whose kind and code are
// found are added until count is reached; unmatched pairs are skipped without counting.
bool MarketStore::applyCommonList(QByteArrayView payload) {
    if (payload.isEmpty())
        return false;
    const QList<QByteArrayView> tokens = splitView(payload, ';');
    if (tokens.size() < 2)
        return false;
    const auto subType = toInt(tokens[0]);
    if (!subType || *subType != proto::common::List)
        return false;

    const QList<QByteArrayView> header = splitView(tokens[1], ',');
    if (header.size() < 3)
        return false;
    const auto count = toInt(header[0]);
    const QByteArrayView title = header[1];
    const QByteArrayView listKey = header[2];
    if (!count || *count < 0 || listKey.isEmpty())
        return false;

    COMMON_STOCK_LIST list{};
    copyText(list.title[0], title);
    copyText(list.listKey[0], listKey);
    const QByteArray titleRaw(list.title[0]);
    const QByteArray keyRaw(list.listKey[0]);
    // The copy in the mode's own code page is the text as received; only the other
    // one is converted (converting GB text "from Big5" would garble it).
    if (m_chinaMode) {
        copyText(list.title[1], titleRaw);
        copyText(list.title[2], CodePage::convert(titleRaw, CodePage::kGbToBig5));
        copyText(list.listKey[1], keyRaw);
        copyText(list.listKey[2], CodePage::convert(keyRaw, CodePage::kGbToBig5));
    } else {
        copyText(list.title[1], CodePage::convert(titleRaw, CodePage::kBig5ToGb));
        copyText(list.title[2], titleRaw);
        copyText(list.listKey[1], CodePage::convert(keyRaw, CodePage::kBig5ToGb));
        copyText(list.listKey[2], keyRaw);
    }

    for (qsizetype i = 2; i < tokens.size() && list.stocks.count() < *count; ++i) {
        const QList<QByteArrayView> kc = splitView(tokens[i], ',');
        if (kc.size() < 2)
            continue;
        const auto kind = toInt(kc[0]);
        if (!kind || kc[1].size() > 15 || kc[1].contains('\0'))
            continue;
        char code[16] = {};
        std::memcpy(code, kc[1].data(), std::size_t(kc[1].size()));
        // Clamping keeps an out-of-range kind from wrapping into a real one when it is narrowed to
        // int.
        if (const STOCK_NAME* hit = findByKindCode(int(std::clamp<long long>(*kind, -1, 0xFFFF)), code))
            list.stocks.items.push_back(*hit);
    }

    // A list whose key equals a stored one replaces it in place. A new key is appended only while
    // fewer than kCommonListMax lists exist.
    for (COMMON_STOCK_LIST& existing : m_common) {
        if (std::strncmp(existing.listKey[0], list.listKey[0], sizeof list.listKey[0]) == 0) {
            existing = std::move(list);
            return true;
        }
    }
    if (int(m_common.size()) >= kCommonListMax)
        return false;
    m_common.push_back(std::move(list));
    return true;
}

// ---- user groups ------------------------------------------------------------------------------

const USER_GROUP& MarketStore::userGroup(int index) const {
    // The index is clamped, so any value gives a valid group.
    return m_userGroups[std::size_t(std::clamp(index, 0, kUserGroupCount - 1))];
}

// Out-of-range indexes are ignored. Every text field of the stored copy is terminated, whatever
// the caller passed.
void MarketStore::setUserGroup(int index, const USER_GROUP& group) {
    if (index < 0 || index >= kUserGroupCount)
        return;
    USER_GROUP& g = m_userGroups[std::size_t(index)];
    g = group;
    g.name[sizeof g.name - 1] = '\0';
    for (STOCK_NAME& s : g.stocks) {
        s.key[sizeof s.key - 1] = '\0';
        s.code[sizeof s.code - 1] = '\0';
        s.name[sizeof s.name - 1] = '\0';
    }
}

void MarketStore::clearUserGroup(int index) {
    if (index < 0 || index >= kUserGroupCount)
        return;
    m_userGroups[std::size_t(index)] = USER_GROUP{};
}

// The records are "first;index,name,code,code,...". The first record is returned as it is. An
// empty section returns before anything is cleared; otherwise every group is cleared first, so
// groups absent from the section end up empty. Only keys are filled, up to kUserGroupSlots per
// group, and refreshGroups later completes them from the directory. Out-of-range indexes are
// skipped, and a repeated index keeps its last record.
QByteArray MarketStore::applyUserGroupSection(QByteArrayView section) {
    if (section.isEmpty())
        return {};
    const QList<QByteArrayView> records = splitView(section, ';');
    if (records.isEmpty())
        return {};
    const QByteArray newest = records[0].toByteArray();

    std::memset(static_cast<void*>(m_userGroups.data()), 0, sizeof m_userGroups);
    for (qsizetype r = 1; r < records.size(); ++r) {
        const QList<QByteArrayView> f = splitView(records[r], ',');
        if (f.size() < 2)
            continue;
        const auto index = toInt(f[0]);
        if (!index || *index < 0 || *index >= kUserGroupCount)
            continue;
        USER_GROUP& g = m_userGroups[std::size_t(*index)];
        std::memset(static_cast<void*>(&g), 0, sizeof g);
        copyText(g.name, f[1]);
        int slot = 0;
        for (qsizetype i = 2; i < f.size() && slot < kUserGroupSlots; ++i) {
            const QByteArrayView code = f[i].trimmed();
            if (code.isEmpty())
                continue;
            copyText(g.stocks[slot].key, code);
            ++slot;
        }
    }
    return newest;
}

// Replaces each non-empty slot with the matching directory entry. Slots whose key is not found
// keep what they hold.
void MarketStore::refreshGroups() {
    if (!m_loaded)
        return;
    for (USER_GROUP& g : m_userGroups) {
        for (STOCK_NAME& slot : g.stocks) {
            if (slot.key[0] == '\0')
                continue;
            // The local copy guarantees the terminator before the lookup.
            char key[sizeof slot.key];
            std::memcpy(key, slot.key, sizeof key);
            key[sizeof key - 1] = '\0';
            if (const STOCK_NAME* hit = findByKey(key))
                slot = *hit;
        }
    }
}

// ---- group name tables --------------------------------------------------------------------------

namespace {

constexpr int kMaxGroupTable = 255;   // numbers and positions are single bytes

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Each ';' line gives up to two blank-separated words. Lines with no words are skipped, a missing
// second word stays empty, and at most kMaxGroupTable lines are kept.
void fillGroupTable(QByteArrayView text, std::vector<GROUP_NAME>& table) {
    table.clear();
    for (QByteArrayView line : splitView(text, ';')) {
        if (int(table.size()) >= kMaxGroupTable)
            break;
        QByteArrayView words[2];
        int found = 0;
        qsizetype i = 0;
        while (found < 2 && i < line.size()) {
            while (i < line.size() && isBlank(line[i]))
                ++i;
            const qsizetype start = i;
            while (i < line.size() && !isBlank(line[i]))
                ++i;
            if (i > start)
                words[found++] = line.sliced(start, i - start);
        }
        if (found == 0)
            continue;
        GROUP_NAME g;
        copyText(g.first, words[0]);
        copyText(g.second, words[1]);
        table.push_back(g);
    }
}

}  // namespace

// The text is "table1:table2". Without a colon only the first table is filled, the second stays
// empty, and so every position becomes 0.
void MarketStore::applyGroupTables(QByteArrayView all) {
    m_groups1.clear();
    m_groups2.clear();
    if (!all.isEmpty()) {
        const qsizetype colon = all.indexOf(':');
        fillGroupTable(colon < 0 ? all : all.first(colon), m_groups1);
        if (colon >= 0)
            fillGroupTable(all.sliced(colon + 1), m_groups2);
    }
    // Positions follow the tables now in force.
    for (STOCK_NAME& e : m_dir)
        e.groupPosition = uint8_t(groupPositionFor(e.groupNumber));
}

// Looks up a 1-based group number in the second table. It then returns the 1-based index of the
// first first-table entry whose first word begins that entry's first word. Example: the second
// table's entry 2 has "ABC12" and the first table is "XY", "ABC", giving 2. Unknown numbers and no
// match give 0.
int MarketStore::groupPositionFor(int groupNumber) const {
    if (groupNumber < 1 || groupNumber > int(m_groups2.size()))
        return 0;
    const GROUP_NAME& g2 = m_groups2[std::size_t(groupNumber - 1)];
    const QByteArrayView target = fixedFieldView(g2.first);
    for (std::size_t i = 0; i < m_groups1.size(); ++i) {
        if (target.startsWith(fixedFieldView(m_groups1[i].first)))
            return int(i) + 1;
    }
    return 0;
}

// ---- buy and sell lists -----------------------------------------------------------------------

void MarketStore::setBuySellLists(const QList<QByteArray>& buyKeys, const QList<QByteArray>& sellKeys) {
    // One entry per key, in input order; a key that is not found yields a zeroed entry, so
    // positions line up with the input lists.
    auto fill = [this](const QList<QByteArray>& keys, std::vector<STOCK_NAME>& out) {
        out.clear();
        out.reserve(std::size_t(keys.size()));
        for (const QByteArray& k : keys) {
            STOCK_NAME e{};
            // A key holding NUL is not looked up, since findByKey would read only up to that byte.
            const STOCK_NAME* hit = k.contains('\0') ? nullptr : findByKey(k.constData());
            if (hit)
                e = *hit;
            out.push_back(e);
        }
    };
    fill(buyKeys, m_buy);
    fill(sellKeys, m_sell);
}
