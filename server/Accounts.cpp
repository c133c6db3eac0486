/*
 * Keeps per-user account data: a fixed-size user block holding ten condition text slots followed
 * by fifty 40-byte alert records, plus ten named key groups. Account methods read and write those
 * slots and records in place as NUL-padded fields, while the free functions vet login names,
 * passwords and the text form of an uploaded alert table. AccountStore caches accounts by user
 * name, loading a JSON file the first time a name is asked for and writing it back through
 * QSaveFile on save. With no data folder, filePath yields an empty path and nothing touches disk.
 * toJson and fromJson hex-encode byte texts so code-page bytes survive the round trip.
 */
#include "server/Accounts.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstring>

namespace demo {
namespace {

// Layout of one 40-byte alert record: key at bytes 0..15, upper price at 16..25, lower price at
// 26..35, and the 4-byte bits value at 36..39.
constexpr int kKeyField = 16;
constexpr int kPriceField = 10;
constexpr int kBitsOffset = kKeyField + 2 * kPriceField;  // 36

// Zero-fills the whole field, then copies at most size - 1 bytes, so the last byte is always NUL;
// a 17-byte key put into the 16-byte key field keeps its first 15 bytes.
void putField(char* p, int size, const QByteArray& text)
{
    std::memset(p, 0, std::size_t(size));
    std::memcpy(p, text.constData(), std::size_t(std::min<qsizetype>(text.size(), size - 1)));
}

// Rejects control bytes, DEL and 0xFF; the space and every byte from 0x80 to 0xFE pass, which lets
// double-byte code-page text through. An empty view passes.
bool printableText(QByteArrayView b)
{
    for (char c : b) {
        const auto u = std::uint8_t(c);
        if (u < 0x20 || u == 0x7F || u == 0xFF)
            return false;
    }
    return true;
}

// A price is 1..9 bytes of digits with at most one '.': a second '.' falls through to the digit
// test and fails, so "12.5" passes while "1.2.3" and "" do not. A lone "." passes too.
bool priceText(QByteArrayView t)
{
    if (t.isEmpty() || t.size() > kPriceField - 1)
        return false;
    bool dot = false;
    for (char c : t) {
        if (c == '.' && !dot)
            dot = true;
        else if (c < '0' || c > '9')
            return false;
    }
    return true;
}

}  // namespace


// ---- account data ------------------------------------------------------------------

QByteArray Account::condition(int slot) const
{
    // Slot n starts n * 256 bytes into the block; slot 3, for example, spans bytes 768..1023.
    if (slot < 0 || slot >= kConditionSlots)
        return {};
    return fixedField(block.constData() + slot * kConditionSlotSize, kConditionSlotSize);
}

bool Account::setCondition(int slot, QByteArrayView text)
{
    // The 250-byte cap and the NUL ban keep the text plus its terminator inside the 256-byte slot,
    // so condition() reads back exactly what was stored.
    if (slot < 0 || slot >= kConditionSlots || text.size() >= 250 || text.contains('\0'))
        return false;
    putField(block.data() + slot * kConditionSlotSize, kConditionSlotSize, text.toByteArray());
    return true;
}

QList<AlertRecord> Account::alerts() const
{
    QList<AlertRecord> out;
    // Records with an empty key are unused and skipped, so the result holds only used records in
    // block order; an unused record between two used ones leaves no gap.
    for (int j = 0; j < kAlertRecords; ++j) {
        const char* r = block.constData() + kAlertTableOffset + j * kAlertRecordSize;
        AlertRecord a;
        a.key = fixedField(r, kKeyField);
        if (a.key.isEmpty())
            continue;
        a.upper = fixedField(r + kKeyField, kPriceField);
        a.lower = fixedField(r + kKeyField + kPriceField, kPriceField);
        std::int32_t bits;
        std::memcpy(&bits, r + kBitsOffset, 4);  // little-endian host
        a.bits = bits;
        out.append(a);
    }
    return out;
}

void Account::setAlerts(const QList<AlertRecord>& records)
{
    char* table = block.data() + kAlertTableOffset;
    // The whole 2000-byte table is cleared first, so records from a longer earlier table do not
    // survive; only the first 50 given records are written, and overlong fields are cut by
    // putField.
    std::memset(table, 0, std::size_t(kAlertRecords * kAlertRecordSize));
    for (int j = 0; j < std::min<int>(kAlertRecords, int(records.size())); ++j) {
        char* r = table + j * kAlertRecordSize;
        putField(r, kKeyField, records[j].key);
        putField(r + kKeyField, kPriceField, records[j].upper);
        putField(r + kKeyField + kPriceField, kPriceField, records[j].lower);
        const std::int32_t bits = records[j].bits;
        std::memcpy(r + kBitsOffset, &bits, 4);
    }
}

bool wellFormedUser(QByteArrayView user)
{
    // A space passes printableText, so it is refused here along with ',' and ';'.
    if (user.isEmpty() || user.size() > 32 || !printableText(user))
        return false;
    for (char c : user)
        if (c == ',' || c == ';' || c == ' ')
            return false;
    return true;
}

bool wellFormedPassword(QByteArrayView password)
{
    return !password.isEmpty() && password.size() <= 64 && printableText(password);
}

// Walks ';'-terminated records; without a final ';' the last record ends at the end of the text.
// Empty records, such as the one in ";;", are skipped without being reported as rejected. Scanning
// stops once 50 records are accepted, so later records are neither parsed nor reported; rejected
// records do not count toward the 50.
QList<AlertRecord> parseAlertTable(QByteArrayView text, QList<QByteArray>* rejected)
{
    QList<AlertRecord> out;
    qsizetype pos = 0;
    while (pos < text.size() && out.size() < kAlertRecords) {
        qsizetype end = text.indexOf(';', pos);
        if (end < 0)
            end = text.size();
        const QByteArrayView rec = text.sliced(pos, end - pos);
        pos = end + 1;
        if (rec.isEmpty())
            continue;
        // Example: "2330,3,600.5,0" gives key 2330, bits 3, upper 600.5 and lower 0. A record with
        // three or five fields, bits outside 0..255, a key of 16 bytes or more, or an empty price
        // is rejected.
        const QList<QByteArray> f = rec.toByteArray().split(',');
        bool ok = f.size() == 4;
        AlertRecord a;
        if (ok) {
            a.key = f[0];
            a.bits = f[1].toInt(&ok);
            a.upper = f[2];
            a.lower = f[3];
        }
        ok = ok && !a.key.isEmpty() && a.key.size() < kKeyField && printableText(a.key) && a.bits >= 0 &&
             a.bits <= 255 && priceText(a.upper) && priceText(a.lower);
        if (ok)
            out.append(a);
        else if (rejected)
            rejected->append(rec.toByteArray());
    }
    return out;
}

// ---- store ---------------------------------------------------------------------------

AccountStore::AccountStore(const QString& dataDir)
    : m_dir(dataDir)
{
}

// '%' is escaped too, so two different names never share a stem: "a.b" becomes a%2Eb, "a%" becomes
// a%25, and a byte 0xA4 becomes %A4.
QString AccountStore::fileStem(const QByteArray& user)
{
    QString out;
    for (char c : user) {
        const auto u = std::uint8_t(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-')
            out += QLatin1Char(c);
        else
            out += QLatin1Char('%') + QStringLiteral("%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString AccountStore::filePath(const QByteArray& user) const
{
    // An empty data folder yields an empty path, which account() and save() treat as memory-only.
    if (m_dir.isEmpty())
        return {};
    return QDir(m_dir).filePath(QStringLiteral("accounts/%1.json").arg(fileStem(user)));
}

Account& AccountStore::account(const QByteArray& user)
{
    auto it = m_accounts.find(user);
    if (it != m_accounts.end())
        return *it;
    Account a;
    a.user = user;
    const QString path = filePath(user);
    if (!path.isEmpty()) {
        QFile f(path);
        // Files of 1 MiB or more are not read. A file that fails to parse, or whose stored user
        // differs from the name asked for, leaves the fresh empty account in place, and that
        // account is cached either way.
        if (f.open(QIODevice::ReadOnly) && f.size() < 1 << 20) {
            if (std::optional<Account> loaded = fromJson(f.readAll()); loaded && loaded->user == user)
                a = *loaded;
        }
    }
    return *m_accounts.insert(user, a);
}

bool AccountStore::save(const Account& account, QString* error)
{
    // The cache is updated before writing, so even a failed write leaves the new data in memory
    // for this run; with no data folder, success is reported after this update alone.
    m_accounts.insert(account.user, account);
    const QString path = filePath(account.user);
    if (path.isEmpty())
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file intact.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.write(toJson(account));
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

QByteArray AccountStore::toJson(const Account& a)
{
    // Names and keys are code-page bytes: stored as hex so they come back exactly.
    QJsonObject o;
    // fromJson accepts only format 1, so this number must change together with the reader.
    o.insert(QStringLiteral("format"), 1);
    o.insert(QStringLiteral("user"), QString::fromLatin1(a.user.toHex()));
    o.insert(QStringLiteral("block"), QString::fromLatin1(a.block.toBase64()));
    o.insert(QStringLiteral("groupsStored"), a.groupsStored);
    QJsonArray groups;
    for (const UserGroup& g : a.groups) {
        QJsonObject go;
        go.insert(QStringLiteral("name"), QString::fromLatin1(g.name.toHex()));
        QJsonArray keys;
        for (const QByteArray& k : g.keys)
            keys.append(QString::fromLatin1(k.toHex()));
        go.insert(QStringLiteral("keys"), keys);
        groups.append(go);
    }
    o.insert(QStringLiteral("groups"), groups);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<Account> AccountStore::fromJson(const QByteArray& json)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toInt() != 1)
        return std::nullopt;
    Account a;
    a.user = QByteArray::fromHex(o.value(QStringLiteral("user")).toString().toLatin1());
    const QByteArray block = QByteArray::fromBase64(o.value(QStringLiteral("block")).toString().toLatin1());
    // A block of any other size is ignored and the all-zero default kept, so condition and alert
    // offsets stay inside the block.
    if (block.size() == kUserBlockSize)
        a.block = block;
    a.groupsStored = o.value(QStringLiteral("groupsStored")).toBool();
    const QJsonArray groups = o.value(QStringLiteral("groups")).toArray();
    // At most ten groups are taken; missing ones stay as the default empty groups.
    for (int i = 0; i < std::min<int>(kGroupCount, int(groups.size())); ++i) {
        const QJsonObject go = groups[i].toObject();
        UserGroup g;
        // Names are cut to 23 bytes on whole characters, and their ',' and ';' become spaces.
        g.name = CodePage::cutWhole(QByteArray::fromHex(go.value(QStringLiteral("name")).toString().toLatin1()), kGroupNameMax);
        g.name.replace(',', ' ').replace(';', ' ');
        for (const QJsonValue& k : go.value(QStringLiteral("keys")).toArray()) {
            const QByteArray key = QByteArray::fromHex(k.toString().toLatin1());
            // Keys must be 1..15 bytes, and at most 20 are kept per group; further keys are
            // dropped.
            if (!key.isEmpty() && key.size() < 16 && g.keys.size() < kGroupKeys)
                g.keys.append(key);
        }
        a.groups[i] = g;
    }
    // The user name is checked last, so a file with a malformed name is rejected whole.
    if (!wellFormedUser(a.user))
        return std::nullopt;
    return a;
}

}  // namespace demo
