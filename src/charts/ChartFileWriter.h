#pragma once

// Writes whole chart files on a thread of its own, each as writeChartFile does (a
// temporary file, synced, renamed over the old one), so that rewriting a large file does
// not hold up the window thread. Writes to one path keep their order; a newer write
// replaces one to the same path that still waits. The process's writer drains at exit.

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

class ChartFileWriter {
public:
    static ChartFileWriter& instance();

    ChartFileWriter() = default;
    // Writes what waits, then ends the thread.
    ~ChartFileWriter();
    ChartFileWriter(const ChartFileWriter&) = delete;
    ChartFileWriter& operator=(const ChartFileWriter&) = delete;

    void write(const QString& folder, const QString& path, QByteArray bytes);
    // Waits until every write handed over so far is done (the program's end).
    void drain();
    // The bytes of a write of `path` that still waits or runs (the file on disk may be
    // the older version then); none when the file holds its newest bytes. Never waits
    // for the write.
    std::optional<QByteArray> latest(const QString& path) const;
    // Writes done and writes that failed so far.
    int written() const;
    int failed() const;

private:
    struct Job {
        QString folder;
        QString path;
        QByteArray bytes;
    };
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    std::thread m_thread;
    bool m_busy = false;
    Job m_busyJob;   // the write running while m_busy
    bool m_stop = false;
    int m_written = 0;
    int m_failed = 0;
};
