/*
 * Holds the account's user block as a fixed kSize byte array, zero-filled until a received block
 * replaces it, and reads or rewrites its screening condition slots in place at slot *
 * kConditionSlotSize.
 */
#include "market/UserBlock.h"

#include "foundation/FixedField.h"

#include <cstring>

UserBlock::UserBlock()
    : m_bytes(kSize, '\0')
{
}

bool UserBlock::apply(QByteArrayView received)
{
    if (received.size() < kSize)
        return false;
    // Any bytes past kSize in a longer block are dropped, so the block keeps its fixed size.
    std::memcpy(m_bytes.data(), received.data(), std::size_t(kSize));
    return true;
}

QByteArray UserBlock::condition(int slot) const
{
    if (slot < 0 || slot >= kConditionSlots)
        return {};
    // A slot filled to its end is read as if its last byte were the terminating NUL.
    return fixedField(m_bytes.constData() + slot * kConditionSlotSize, std::size_t(kMaxConditionText));
}

bool UserBlock::setCondition(int slot, QByteArrayView text)
{
    const QByteArrayView t = fixedFieldView(text);
    if (slot < 0 || slot >= kConditionSlots || t.size() > kMaxConditionText)
        return false;
    char* field = m_bytes.data() + slot * kConditionSlotSize;
    // Clearing the whole slot first erases the tail of any longer earlier text, so condition()
    // ends at the new text.
    std::memset(field, 0, std::size_t(kConditionSlotSize));
    if (!t.isEmpty())
        std::memcpy(field, t.data(), std::size_t(t.size()));
    return true;
}
