// Feeds arbitrary payloads to every applier of the market store. The first byte picks
// the applier (low four bits) and the store's starting state (upper bits: China mode,
// a complete directory, a directory message waiting for its next part); the rest is the
// payload. After each applier the lookups and the group refresh run over the result.
#include "foundation/Protocol.h"
#include "market/MarketStore.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Builds one directory record as text: kind, sub, group, decimals, code and name joined by commas
// and closed by byte 0x01; rec(96, 0, 1, 2, "2330", "TSMC") gives "96,0,1,2,2330,TSMC\x01".
QByteArray rec(int kind, int sub, int group, int decimals, const QByteArray& code, const char* name) {
    return QByteArray::number(kind) + ',' + QByteArray::number(sub) + ',' + QByteArray::number(group) + ',' +
           QByteArray::number(decimals) + ',' + code + ',' + name + '\x01';
}

const QByteArray& sampleDirectory() {
    // Built once and reused by every run. Record i gets kind 1 + i % 5, sub i % 3 and group i % 4,
    // so i = 7 gives kind 3, sub 1, group 3 and code 600007.
    static const QByteArray payload = [] {
        QByteArray r;
        for (int i = 0; i < 24; ++i)
            r += rec(1 + i % 5, i % 3, i % 4, 2, QByteArray::number(600000 + i), "name");
        r += rec(96, 0, 1, 2, "2330", "TSMC") + rec(4, 3, 2, 0, "IF1203", "fut") + rec(176, 1, 0, 4, "XAU", "gold");
        return QByteArray("27,1,0,") + r;
    }();
    return payload;
}

// Group tables and the user group section are applied on every input, so each applier starts from
// a store that already has groups.
void prepare(MarketStore& s, uint8_t flags) {
    s.setChinaMode(flags & 0x10);
    static const QByteArray tables = "A1 x;B2 y;:B2c z;A1 w;C3 v";
    s.applyGroupTables(tables);
    static const QByteArray groups = "2.5;0,g0,1600000,600001,P600002;3,g3,2330,XAU,IF1203";
    s.applyUserGroupSection(groups);
    if (flags & 0x20) {
        const QByteArray& d = sampleDirectory();
        s.loadDirectoryPart(proto::msg::Directory, d);
    }
    // Bits 0x20 and 0x40 may both be set; the one-record part is then loaded after the complete
    // directory.
    if (flags & 0x40) {
        const QByteArray p0 = "60,3,0," + rec(1, 1, 1, 2, "600100", "p0");
        s.loadDirectoryPart(proto::msg::Directory, p0);
    }
}

// Splits at ';' and keeps at most 64 keys. "a;b;" gives "a", "b" and an empty key, and text
// without ';' gives a single key.
QList<QByteArray> keysOf(const QByteArray& text) {
    QList<QByteArray> out = text.split(';');
    if (out.size() > 64)
        out.resize(64);
    return out;
}

void exercise(const MarketStore& s, const QByteArray& payload) {
    [[maybe_unused]] static volatile int sink;
    // Lookups with keys cut from the payload.
    for (int len = 0; len <= 10 && len <= payload.size(); ++len) {
        const QByteArray k = payload.left(len);
        if (const STOCK_NAME* e = s.findByKey(k.constData()))
            sink = e->kind;
        if (const STOCK_NAME* e = s.findExactKey(k.constData()))
            sink = e->kind;
        // The first byte modulo 8 is the kind; the remaining bytes of the prefix are the code.
        if (!k.isEmpty())
            if (const STOCK_NAME* e = s.findByKindCode(uint8_t(k[0]) % 8, k.constData() + 1))
                sink = e->kind;
    }
    // Every record must stay terminated and consistent.
    for (int i = 0; i < s.count(); ++i) {
        const STOCK_NAME& e = s.entries()[i];
        if (!std::memchr(e.key, 0, sizeof e.key) || !std::memchr(e.code, 0, sizeof e.code) ||
            !std::memchr(e.name, 0, sizeof e.name) || e.decimals > 9 || e.spare != 0)
            std::abort();
    }
    for (int g = 0; g < kUserGroupCount; ++g) {
        const USER_GROUP& ug = s.userGroup(g);
        if (!std::memchr(ug.name, 0, sizeof ug.name))
            std::abort();
    }
    for (int i = 0; i < kScreeningSlotCount; ++i)
        if (s.screeningSlot(i).count < 0 || s.screeningSlot(i).count > kScreeningItemsMax)
            std::abort();
    if (s.commonListCount() > kCommonListMax)
        std::abort();
    if (s.count() > MarketStore::kMaxDirectoryEntries)
        std::abort();
    // Writing the counts to the volatile sink keeps the list builders from being dropped.
    sink = s.indexList().count() + s.futuresList().count() + s.spotList().count();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no selector byte.
    if (size < 1 || size > 200000)
        return 0;
    const uint8_t sel = data[0];
    const QByteArray payload(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    MarketStore s;
    prepare(s, sel);
    [[maybe_unused]] static volatile int sink;
    // Selector values 12 to 15 fall to the default case, which feeds the same payload to the
    // states applier and then the screening applier.
    switch (sel & 0x0F) {
    case 0: sink = int(s.loadDirectoryPart(proto::msg::Directory, payload)); break;
    case 1: sink = int(s.loadDirectoryPart(proto::msg::DirectorySecondForm, payload)); break;
    case 2: sink = s.loadDirectoryType3(payload); break;
    case 3: sink = s.loadDirectoryRaw(payload); break;
    case 4: sink = s.applyStates(payload); break;
    case 5: sink = s.applyScreeningList(payload); break;
    case 6: sink = s.applyCommonList(payload); break;
    case 7: sink = int(s.applyUserGroupSection(payload).size()); break;
    case 8: s.applyGroupTables(payload); break;
    case 9: {
        // Text before the first '|' is the buy list and text after it is the sell list: "a;b|c"
        // gives {a, b} and {c}. Without '|', the buy list is a single empty key and the whole
        // payload becomes the sell list.
        const qsizetype half = payload.indexOf('|');
        s.setBuySellLists(keysOf(payload.left(half < 0 ? 0 : half)), keysOf(payload.mid(half < 0 ? 0 : half + 1)));
        break;
    }
    case 10: {
        // Several directory parts in a row, separated by 0xFE.
        for (const QByteArray& part : payload.split('\xFE'))
            sink = int(s.loadDirectoryPart(proto::msg::Directory, part));
        break;
    }
    case 11: {
        // Several common lists in a row, separated by 0xFE.
        for (const QByteArray& msg : payload.split('\xFE'))
            sink = s.applyCommonList(msg);
        break;
    }
    default: sink = s.applyStates(payload); sink = s.applyScreeningList(payload); break;
    }
    // Runs after every applier, so exercise() checks the lists it rebuilt.
    s.refreshGroups();
    exercise(s, payload);
    return 0;
}
