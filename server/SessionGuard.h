#pragma once

// What one connection may do before the server gives up on it: a bounded rate of
// commands (a bucket that refills every second), a bounded number of malformed packets
// and of bytes that start no packet within a window of time. The real client stays far
// below every limit; a peer that crosses one is closed. Pure bookkeeping on a clock the
// caller passes in, so the limits can be checked without sockets.

#include <QString>

#include <cstdint>

namespace demo {

struct GuardLimits {
    int commandsPerSecond = 100;   // bucket refill; 0: no limit on commands
    int commandBurst = 300;        // bucket size: commands a peer may send at once
    int badPacketsPerWindow = 20;  // malformed packets (CRC, length, inflate) and unknown commands
    int skippedBytesPerWindow = 16384;
    int windowMs = 10000;
    bool inputLimits = true;       // false: malformed packets and stray bytes never close
};

class SessionGuard {
public:
    explicit SessionGuard(const GuardLimits& limits = {});

    // Each returns an empty string while the peer is within its limits, else the
    // reason to close it (the first limit crossed; later calls repeat it).
    QString onCommand(std::int64_t nowMs);
    QString onBadPacket(std::int64_t nowMs);
    QString onSkippedBytes(int count, std::int64_t nowMs);

    const QString& verdict() const { return m_verdict; }

private:
    void roll(std::int64_t nowMs);

    GuardLimits m_limits;
    double m_tokens;
    std::int64_t m_lastRefill = -1;
    std::int64_t m_windowStart = -1;
    int m_bad = 0;
    std::int64_t m_skipped = 0;
    QString m_verdict;
};

}  // namespace demo
