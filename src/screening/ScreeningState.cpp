/*
 * Dispatches server payloads by message type: applies user blocks, replaces the parsed reference
 * list and announces screening results through signals.
 */
#include "screening/ScreeningState.h"

#include "foundation/Protocol.h"

namespace screening {

void ScreeningState::onPayload(int type, QByteArrayView payload)
{
    switch (type) {
    case proto::msg::UserBlock:
        // Fires only when apply reports success, so a refused block emits nothing.
        if (m_block.apply(payload))
            emit userBlockReceived();
        break;
    case proto::msg::ReferenceConditions:
        m_references = parseReferenceConditions(payload);
        emit referencesChanged();
        break;
    case proto::msg::ScreeningResult: emit resultReceived(); break;
    default: break;
    }
}

}  // namespace screening
