#pragma once

// Coalesces the rewrites of one data file. A chart file is rewritten whole, so writing it
// on every message costs the whole file each time; this writes the first change after a
// quiet spell at once and later changes at most once every interval while they keep
// coming. The owner flushes whenever its data is about to go away or change meaning (a
// new stock, a reset, saving switched off, the owner's end), so the file on disk is never
// more than one interval behind. The writer itself keeps the file whole (temporary file,
// sync, rename).

#include <QtGlobal>

#include <functional>
#include <memory>

class QTimer;

class DeferredWrite {
public:
    // Writes the file from the owner's current data; false when nothing was written.
    using Writer = std::function<bool()>;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    static constexpr int kDefaultIntervalMs = 3000;

    // Without a clock: the process's monotonic clock, and a timer (when an application
    // object exists) writes a waiting change when it falls due.
    explicit DeferredWrite(Writer writer, Clock clock = {});
    // Writes nothing: the owner's data may already be gone. Owners flush first.
    ~DeferredWrite();
    DeferredWrite(const DeferredWrite&) = delete;
    DeferredWrite& operator=(const DeferredWrite&) = delete;

    // The data changed: written now when the last write is an interval old, else later.
    void changed();
    // Writes a waiting change now. True when one was written.
    bool flush();
    // Forgets a waiting change.
    void discard();
    // Forgets a waiting change and the last write: the next change is written at once
    // (saving switched on again starts afresh).
    void restart();
    // Writes a waiting change that is due (the timer's work). True when written.
    bool poll();

    bool pending() const { return m_pending; }
    int writes() const { return m_writes; }

    // The interval of every writer in the process; 0 writes each change at once. Read
    // from VQ_SAVE_INTERVAL_MS at first use (milliseconds, 0 to 600000).
    static int interval();
    static void setInterval(int ms);

private:
    qint64 now() const;
    bool writeNow(qint64 at);
    void arm(qint64 dueInMs);

    Writer m_writer;
    Clock m_clock;
    std::unique_ptr<QTimer> m_timer;
    qint64 m_lastWrite = 0;
    bool m_written = false;   // m_lastWrite holds a time
    bool m_pending = false;
    int m_writes = 0;
};
