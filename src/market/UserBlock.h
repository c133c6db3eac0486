#pragma once

// The user block the server keeps for the account: 4560 bytes, the ten screening
// condition slots of 256 bytes (slot i at i * 256) followed by the alert-stock table.
// The server sends it whole at login; the main frame keeps one for the whole run.

#include <QByteArray>
#include <QByteArrayView>

class UserBlock {
public:
    static constexpr int kSize = 4560;
    static constexpr int kConditionSlots = 10;
    static constexpr int kConditionSlotSize = 256;
    static constexpr int kAlertTableOffset = kConditionSlots * kConditionSlotSize;   // 2560
    static constexpr int kAlertTableSize = kSize - kAlertTableOffset;                // 2000
    // Longest text a slot holds (it keeps a terminating NUL).
    static constexpr int kMaxConditionText = kConditionSlotSize - 1;

    UserBlock();

    // A received block: ignored (false) when shorter than kSize; otherwise its first
    // kSize bytes replace the block.
    bool apply(QByteArrayView received);

    const QByteArray& bytes() const { return m_bytes; }

    // The text of slot `slot` up to its NUL, at most kMaxConditionText bytes (a slot
    // without a NUL is cut before its last byte); empty for a slot outside 0..9.
    QByteArray condition(int slot) const;
    // Stores `text` (cut at a NUL) in slot `slot`, zero-filling the rest. False, and
    // the slot unchanged, for a slot outside 0..9 or a text longer than
    // kMaxConditionText.
    bool setCondition(int slot, QByteArrayView text);

    // The alert-stock table part (bytes 2560..4559).
    QByteArrayView alertTable() const { return QByteArrayView(m_bytes).sliced(kAlertTableOffset); }

private:
    QByteArray m_bytes;
};
