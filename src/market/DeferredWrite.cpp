/*
 * Coalesces rewrites of a data file: changed() writes at once when no write has been made yet or
 * the last one is at least an interval old, and otherwise arms a single-shot timer whose timeout
 * runs poll(). The interval is one process-wide atomic, read from the environment on first use.
 * writeNow() clears the pending flag and records the write time before it calls the writer, so a
 * failed write waits for the next change.
 */
#include "market/DeferredWrite.h"

#include "foundation/MonotonicClock.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {

// -1 means the interval has not been read yet; interval() replaces it on its first call, and
// setInterval() overrides it for every instance.
std::atomic<int> g_interval{-1};

int intervalFromEnvironment()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VQ_SAVE_INTERVAL_MS", &ok);
    if (!ok || ms < 0 || ms > 600000)
        return DeferredWrite::kDefaultIntervalMs;
    return ms;
}

}  // namespace

int DeferredWrite::interval()
{
    int ms = g_interval.load();
    if (ms < 0) {
        ms = intervalFromEnvironment();
        g_interval.store(ms);
    }
    return ms;
}

void DeferredWrite::setInterval(int ms)
{
    g_interval.store(std::clamp(ms, 0, 600000));
}

DeferredWrite::DeferredWrite(Writer writer, Clock clock)
    : m_writer(std::move(writer)), m_clock(std::move(clock))
{
    if (!m_clock && QCoreApplication::instance()) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        m_timer->callOnTimeout([this] { poll(); });
    }
}

DeferredWrite::~DeferredWrite() = default;

qint64 DeferredWrite::now() const
{
    return m_clock ? m_clock() : monotonicMs();
}

void DeferredWrite::changed()
{
    m_pending = true;
    const qint64 t = now();
    // Before any write, due equals now, so the first change is written at once. Example: last
    // write at 1000 ms, interval 3000, change at 2500 gives due 4000 and a timer armed for 1500
    // ms.
    const qint64 due = m_written ? m_lastWrite + interval() : t;
    if (t >= due)
        writeNow(t);
    else
        arm(due - t);
}

bool DeferredWrite::flush()
{
    return m_pending && writeNow(now());
}

void DeferredWrite::discard()
{
    m_pending = false;
    if (m_timer)
        m_timer->stop();
}

void DeferredWrite::restart()
{
    discard();
    m_written = false;
}

bool DeferredWrite::poll()
{
    if (!m_pending)
        return false;
    const qint64 t = now();
    const qint64 due = m_lastWrite + interval();
    if (m_written && t < due) {
        arm(due - t);
        return false;
    }
    return writeNow(t);
}

bool DeferredWrite::writeNow(qint64 at)
{
    // Failures are not retried: the next change writes again.
    m_pending = false;
    m_written = true;
    m_lastWrite = at;
    if (m_timer)
        m_timer->stop();
    ++m_writes;
    return m_writer && m_writer();
}

void DeferredWrite::arm(qint64 dueInMs)
{
    // A running timer is left alone, so further changes do not restart its countdown.
    if (m_timer && !m_timer->isActive())
        m_timer->start(int(std::clamp<qint64>(dueInMs, 0, 600000)));
}
