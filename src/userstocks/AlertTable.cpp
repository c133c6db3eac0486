/*
 * Keeps the fifty packed alert records in memory and moves them to and from the user block at
 * kAlertTableOffset, turning bits between host and little-endian order on each crossing. The row
 * calls (setKey, setBit, setPrice, clearRow) take a row index that must lie in 0..49. compact
 * closes gaps so that text(), which stops at the first free record, reaches every used one.
 * operator== compares raw bytes, so every text write zero-fills its whole field.
 */
#include "userstocks/AlertTable.h"

#include "foundation/FixedField.h"

#include <QtEndian>

#include <cstring>

namespace userstocks {

namespace {

// Zero-fills the whole field, then copies at most N-1 bytes, so the field always ends in a zero
// byte; a 12-character text put into the 10-byte upper field keeps its first 9.
template <std::size_t N>
void setText(char (&field)[N], QByteArrayView text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), size_t(qMin<qsizetype>(text.size(), qsizetype(N) - 1)));
}

}  // namespace

void AlertTable::clear()
{
    // Every record becomes free, since a free record is one whose key starts with a zero byte.
    std::memset(m_rows.data(), 0, sizeof m_rows);
}

bool AlertTable::readUserBlock(QByteArrayView block)
{
    // A block cut short is no account's settings: the table in hand stays (and is what
    // the next confirmation uploads).
    if (block.size() < kUserBlockSize)
        return false;
    clear();
    for (int i = 0; i < kAlertRecords; ++i) {
        // The last record ends at 2560 + 49 × 40 + 40 = 4560, which equals kUserBlockSize, so a
        // block that passed the size check holds all fifty records.
        const qsizetype at = kAlertTableOffset + qsizetype(i) * qsizetype(sizeof(ALERT_RECORD));
        if (at + qsizetype(sizeof(ALERT_RECORD)) > block.size())
            break;
        ALERT_RECORD& r = m_rows[size_t(i)];
        std::memcpy(&r, block.data() + at, sizeof r);
        // A full field from the server is cut to its last byte here, so every key and price read
        // back ends inside its own bytes.
        r.key[sizeof r.key - 1] = 0;
        r.upper[sizeof r.upper - 1] = 0;
        r.lower[sizeof r.lower - 1] = 0;
        r.bits = qFromLittleEndian(r.bits);
    }
    return true;
}

void AlertTable::writeUserBlock(QByteArray* block) const
{
    // Only the table's bytes are written, so the rest of a block received earlier is kept as it
    // came.
    if (block->size() < kUserBlockSize)
        block->append(QByteArray(kUserBlockSize - block->size(), '\0'));
    for (int i = 0; i < kAlertRecords; ++i) {
        // A copy is swapped rather than the row itself, so the in-memory bits stay in host order.
        ALERT_RECORD r = m_rows[size_t(i)];
        r.bits = qToLittleEndian(r.bits);
        std::memcpy(block->data() + kAlertTableOffset + i * int(sizeof r), &r, sizeof r);
    }
}

int AlertTable::usedCount() const
{
    int n = 0;
    for (const ALERT_RECORD& r : m_rows)
        n += isFree(r) ? 0 : 1;
    return n;
}

int AlertTable::findKey(QByteArrayView key, int except) const
{
    // An empty key never matches, so free rows are never found; `except` lets a row's new key be
    // checked against all the other rows.
    if (key.isEmpty())
        return -1;
    for (int i = 0; i < kAlertRecords; ++i)
        if (i != except && fixedFieldView(m_rows[size_t(i)].key) == key)
            return i;
    return -1;
}

void AlertTable::clearRow(int row)
{
    std::memset(&m_rows[size_t(row)], 0, sizeof(ALERT_RECORD));
}

void AlertTable::setKey(int row, QByteArrayView key)
{
    // The old bits and prices of the row go with the old key.
    clearRow(row);
    setText(m_rows[size_t(row)].key, key);
}

void AlertTable::setBit(int row, int32_t bit, bool on)
{
    int32_t& bits = m_rows[size_t(row)].bits;
    // When `bit` has several bits set, all of them are set or cleared together.
    bits = on ? (bits | bit) : (bits & ~bit);
}

bool AlertTable::setPrice(int row, bool upper, QByteArrayView text)
{
    if (!validPrice(text))
        return false;
    ALERT_RECORD& r = m_rows[size_t(row)];
    if (upper)
        setText(r.upper, text);
    else
        setText(r.lower, text);
    return true;
}

void AlertTable::compact()
{
    // Rows 0 used, 1 free, 2 used: row 2 is copied to row 1 and row 2 is cleared, so the used
    // records keep their order.
    int to = 0;
    for (int from = 0; from < kAlertRecords; ++from) {
        if (isFree(m_rows[size_t(from)]))
            continue;
        if (from != to) {
            m_rows[size_t(to)] = m_rows[size_t(from)];
            clearRow(from);
        }
        ++to;
    }
}

QByteArray AlertTable::text() const
{
    QByteArray out;
    for (const ALERT_RECORD& r : m_rows) {
        if (isFree(r))
            break;
        // A record with key X, bits 5 (AlertAbove | AlertBuy), upper 12.5 and no lower price is
        // written as "X,5,12.5,0;".
        const QByteArray upper = fixedField(r.upper);
        const QByteArray lower = fixedField(r.lower);
        out += fixedField(r.key) + ',' + QByteArray::number(r.bits) + ',' + (upper.isEmpty() ? "0" : upper) + ',' +
               (lower.isEmpty() ? "0" : lower) + ';';
    }
    return out;
}

bool AlertTable::validPrice(QByteArrayView text)
{
    // Only the length and the characters are checked, not the number's form; 9 characters plus the
    // terminator fill the 10-byte price fields.
    if (text.isEmpty() || text.size() > kMaxPriceText)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    return true;
}

bool AlertTable::operator==(const AlertTable& other) const
{
    return std::memcmp(m_rows.data(), other.m_rows.data(), sizeof m_rows) == 0;
}

}  // namespace userstocks
