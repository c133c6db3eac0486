// Feeds arbitrary file contents to the data-file readers: the raw directory reader, and
// a file of any content and size written to a work directory and read back the way the
// offline replay reads it (with and without an expected size), then handed to the store.
#include "market/DataFiles.h"
#include "market/MarketStore.h"

#include "foundation/Scramblers.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A memory-backed folder when there is one: every atomic write syncs to disk.
QString folderTemplate() {
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return base + QStringLiteral("/fuzz_market_XXXXXX");
}

QTemporaryDir& workDir() {
    static QTemporaryDir dir(folderTemplate());   // removed at exit
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 400000)
        return 0;
    [[maybe_unused]] static volatile int sink;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // The directory file's content as read.
    {
        MarketStore s;
        s.setChinaMode(size > 0 && (data[0] & 1));
        const bool ok = s.loadDirectoryRaw(bytes);
        if (ok != (size > 0 && size % sizeof(STOCK_NAME) == 0 &&
                   size / sizeof(STOCK_NAME) <= std::size_t(MarketStore::kMaxDirectoryEntries)))
            std::abort();
        for (int i = 0; i < s.count(); ++i) {
            const STOCK_NAME& e = s.entries()[i];
            if (!std::memchr(e.key, 0, sizeof e.key) || !std::memchr(e.name, 0, sizeof e.name) || e.decimals > 9)
                std::abort();
        }
        if (s.count() > 0)
            if (const STOCK_NAME* e = s.findByKey(s.entries()[0].key))
                sink = e->kind;
    }

    // The same bytes as a file on disk, read back unscrambled.
    static DataFiles files(workDir().path());
    const QString name = QStringLiteral("ChinaSNameNew.dat");
    {
        QFile f(QDir(workDir().path()).filePath(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(bytes);
    }
    const qint64 onDisk = files.fileSize(name);
    if (onDisk != qint64(size))
        std::abort();
    const qint64 expected = size > 1 ? qint64(data[1]) * 76 : -1;
    const std::optional<QByteArray> back = files.read(name, expected);
    if (back.has_value() != (expected < 0 || expected == qint64(size)))
        std::abort();
    const std::optional<QByteArray> any = files.read(name);
    if (!any || any->size() != bytes.size())
        std::abort();
    for (qsizetype i = 0; i < any->size(); ++i)
        if (uint8_t((*any)[i]) != scramble::unscrambleFileByte(uint8_t(bytes[i])))
            std::abort();

    // Offline replay hands what it read to the store's appliers.
    MarketStore s;
    s.loadDirectoryRaw(*any);
    sink = int(s.applyUserGroupSection(*any).size());
    sink = s.applyStates(*any);
    s.refreshGroups();

    // A write and read of the same bytes round-trips.
    if (size <= 4096) {
        if (!files.write(QStringLiteral("C_UserStock.dat"), bytes))
            std::abort();
        const std::optional<QByteArray> rt = files.read(QStringLiteral("C_UserStock.dat"), qint64(size));
        if (!rt || *rt != bytes)
            std::abort();
    }
    return 0;
}
