#pragma once

// Opt-in measurement of how the main thread keeps up (VQ_FRAME_STATS=<file>, "-" for
// standard error): the lateness of a 1 ms timer and the time spent in paints, summed up
// when the program ends. VQ_FRAME_STATS_AFTER_MS leaves the first milliseconds out (the
// start-up and login). The application object times the events it delivers.

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <vector>

// Durations in microseconds, kept in 10-microsecond buckets up to 2 s (the maximum exact).
class DurationHistogram {
public:
    void add(qint64 us);
    qint64 count() const { return m_count; }
    qint64 max() const { return m_max; }
    // The duration below which the share p (0..1) of the samples lie (bucket upper edge).
    qint64 percentile(double p) const;
    qint64 countAbove(qint64 us) const;

private:
    static constexpr qint64 kBucketUs = 10;
    static constexpr std::size_t kBuckets = 200000;
    std::vector<std::uint32_t> m_buckets = std::vector<std::uint32_t>(kBuckets + 1, 0);
    qint64 m_count = 0;
    qint64 m_max = 0;
};

class FrameStats {
public:
    // Null unless VQ_FRAME_STATS is set; then measuring starts with the event loop.
    static FrameStats* fromEnvironment();
    ~FrameStats();

    void start();
    // Ends the measured stretch (the program closing down is no part of it); the report
    // keeps what was measured until here.
    void stop();
    void paintTaken(qint64 us, bool wholeWindow);
    void eventTaken(qint64 us, int type, const char* receiverClass);
    bool measuring() const { return m_measuring; }
    // The summary, one "name value" per line.
    QString report() const;
    void writeReport() const;

private:
    FrameStats(QString target, qint64 afterMs);
    void timerFired();

    QString m_target;
    qint64 m_afterMs = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastFireUs = -1;
    bool m_measuring = false;
    qint64 m_measureStartMs = 0;
    qint64 m_measureEndMs = -1;   // set by stop()
    DurationHistogram m_lateness;
    DurationHistogram m_paints;        // each widget's paint event
    DurationHistogram m_windowPaints;  // a window's whole repaint (all its widgets)
    qint64 m_longestEventUs = 0;
    int m_longestEventType = 0;
    QString m_longestEventReceiver;
};

// The application: with frame statistics on, it times paints and every event it delivers.
class TimedApplication : public QApplication {
public:
    TimedApplication(int& argc, char** argv);
    void setFrameStats(FrameStats* stats) { m_stats = stats; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    FrameStats* m_stats = nullptr;
    int m_depth = 0;
};
