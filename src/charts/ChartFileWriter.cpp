/*
 * Keeps a queue of pending chart-file writes under one mutex and runs them on a worker thread that
 * the first write starts. write either replaces the bytes of a job that still waits for the same
 * path or appends a new job, then wakes the worker. run pops the front job, keeps it as the busy
 * job, writes it with the lock released and counts the result. latest looks in the queue first,
 * then at the busy job, and drain blocks until the queue is empty and nothing runs. After the
 * destructor sets the stop flag, the worker still finishes every queued job before it returns.
 */
#include "charts/ChartFileWriter.h"

#include "charts/DayDataFile.h"

#include <utility>

ChartFileWriter& ChartFileWriter::instance()
{
    static ChartFileWriter writer;
    return writer;
}

ChartFileWriter::~ChartFileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so the worker cannot check its wait predicate, miss the flag and then
        // sleep.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ChartFileWriter::write(const QString& folder, const QString& path, QByteArray bytes)
{
    {
        std::lock_guard lock(m_mutex);
        bool replaced = false;
        for (Job& job : m_jobs) {
            if (job.path == path) {
                job.folder = folder;
                job.bytes = std::move(bytes);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            m_jobs.push_back(Job{folder, path, std::move(bytes)});
        // The worker starts on the first write and lives until the destructor joins it.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void ChartFileWriter::drain()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

std::optional<QByteArray> ChartFileWriter::latest(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    // A waiting write (at most one a path) is newer than the one running.
    for (const Job& job : m_jobs)
        if (job.path == path)
            return job.bytes;
    if (m_busy && m_busyJob.path == path)
        return m_busyJob.bytes;
    return std::nullopt;
}

int ChartFileWriter::written() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

int ChartFileWriter::failed() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

void ChartFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_jobs.empty()) {
            // Stopping with nothing left.
            m_idle.notify_all();
            return;
        }
        m_busyJob = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        const Job job = m_busyJob;   // shares the bytes; the copy is for the unlocked write
        lock.unlock();
        const bool ok = daydata::writeChartFile(job.folder, job.path, job.bytes);
        lock.lock();
        m_busy = false;
        // Once this is cleared, latest no longer reports this path, whether the write succeeded or
        // failed.
        m_busyJob = Job{};
        ++(ok ? m_written : m_failed);
        m_idle.notify_all();
    }
}
