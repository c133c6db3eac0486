/*
 * Keeps one connection's abuse counters against GuardLimits, using millisecond times the caller
 * supplies. Commands draw from a token bucket refilled in proportion to elapsed time. Malformed
 * packets and skipped bytes are counted in fixed windows that restart at the first event after
 * windowMs has passed. The first limit crossed is stored as the verdict, and every later call
 * returns it unchanged.
 */
#include "server/SessionGuard.h"

#include <algorithm>

namespace demo {

// The bucket starts full, so a new peer may send commandBurst commands at once.
SessionGuard::SessionGuard(const GuardLimits& limits)
    : m_limits(limits)
    , m_tokens(double(limits.commandBurst))
{
}

void SessionGuard::roll(std::int64_t nowMs)
{
    // Windows are fixed, not sliding: the first event after expiry opens a new window and clears
    // both counters.
    if (m_windowStart < 0 || nowMs - m_windowStart >= m_limits.windowMs) {
        m_windowStart = nowMs;
        m_bad = 0;
        m_skipped = 0;
    }
}

QString SessionGuard::onCommand(std::int64_t nowMs)
{
    // With commandsPerSecond at 0 or below, commands are never limited, but a verdict from another
    // limit is still returned.
    if (!m_verdict.isEmpty() || m_limits.commandsPerSecond <= 0)
        return m_verdict;
    // The refill grows with elapsed time, capped at commandBurst: 50 ms at 100 a second adds 5
    // tokens. The first call only records the time, and a clock going backwards adds nothing.
    if (m_lastRefill >= 0)
        m_tokens = std::min(double(m_limits.commandBurst),
                            m_tokens + double(std::max<std::int64_t>(0, nowMs - m_lastRefill)) * m_limits.commandsPerSecond / 1000.0);
    m_lastRefill = nowMs;
    if (m_tokens < 1.0) {
        m_verdict = QStringLiteral("request flood: more than %1 commands at once or %2 a second")
                        .arg(m_limits.commandBurst)
                        .arg(m_limits.commandsPerSecond);
        return m_verdict;
    }
    m_tokens -= 1.0;
    return {};
}

QString SessionGuard::onBadPacket(std::int64_t nowMs)
{
    if (!m_verdict.isEmpty() || !m_limits.inputLimits)
        return m_verdict;
    roll(nowMs);
    // With the default of 20, the 21st malformed packet in one window sets the verdict.
    if (++m_bad > m_limits.badPacketsPerWindow)
        m_verdict = QStringLiteral("bad input: more than %1 malformed packets in %2 s")
                        .arg(m_limits.badPacketsPerWindow)
                        .arg(m_limits.windowMs / 1000.0);
    return m_verdict;
}

QString SessionGuard::onSkippedBytes(int count, std::int64_t nowMs)
{
    if (!m_verdict.isEmpty() || !m_limits.inputLimits)
        return m_verdict;
    roll(nowMs);
    // Negative counts add nothing.
    m_skipped += std::max(0, count);
    if (m_skipped > m_limits.skippedBytesPerWindow)
        m_verdict = QStringLiteral("bad input: more than %1 bytes that start no packet in %2 s")
                        .arg(m_limits.skippedBytesPerWindow)
                        .arg(m_limits.windowMs / 1000.0);
    return m_verdict;
}

}  // namespace demo
