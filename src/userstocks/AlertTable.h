#pragma once

// The alert-stock table of the server-kept user block: 50 records of 40 bytes at
// offset 2560, each a stock key, an upper and a lower price as typed, and condition
// bits. The server evaluates the table; the client edits it and sends its text form.

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>

namespace userstocks {

inline constexpr int kUserBlockSize = 4560;
inline constexpr int kAlertTableOffset = 2560;
inline constexpr int kAlertRecords = 50;
inline constexpr int kMaxPriceText = 9;

enum AlertBit : int32_t {
    AlertAbove = 1,
    AlertBelow = 2,
    AlertBuy = 4,
    AlertSell = 8,
    AlertBottom = 16,
    AlertTop = 32,
    AlertOverFall = 64,
    AlertOverRise = 128,
};
inline constexpr int kAlertBitCount = 8;

#pragma pack(push, 1)
struct ALERT_RECORD {
    char key[16];
    char upper[10];
    char lower[10];
    int32_t bits;   // little-endian on the wire
};
#pragma pack(pop)
static_assert(sizeof(ALERT_RECORD) == 40);

class AlertTable {
public:
    AlertTable() { clear(); }

    void clear();
    // Reads the table out of a user block; a block shorter than kUserBlockSize is
    // ignored (false) and the table stays as it was. Every text field is terminated.
    bool readUserBlock(QByteArrayView block);
    // Writes the table into a user block of kUserBlockSize bytes (grown if shorter).
    void writeUserBlock(QByteArray* block) const;

    ALERT_RECORD& at(int row) { return m_rows[size_t(row)]; }
    const ALERT_RECORD& at(int row) const { return m_rows[size_t(row)]; }
    static bool isFree(const ALERT_RECORD& r) { return r.key[0] == 0; }
    int usedCount() const;
    // The row holding `key` other than `except`, or -1.
    int findKey(QByteArrayView key, int except = -1) const;
    void clearRow(int row);
    void setKey(int row, QByteArrayView key);   // clears the record first
    void setBit(int row, int32_t bit, bool on);
    // Stores a typed price when it is acceptable (validPrice); false leaves it unchanged.
    bool setPrice(int row, bool upper, QByteArrayView text);

    // Free records closed up: used records keep their order at the front.
    void compact();
    // "key,bits,upper,lower;" per record from the first, stopping at the first free
    // one; an empty price is written as "0".
    QByteArray text() const;

    // A non-empty text of at most 9 characters made of digits, "." and "-".
    static bool validPrice(QByteArrayView text);

    bool operator==(const AlertTable& other) const;

private:
    std::array<ALERT_RECORD, kAlertRecords> m_rows;
};

}  // namespace userstocks
