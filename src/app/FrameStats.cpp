/*
 * Measures how well the main thread keeps up. A precise 1 ms timer records how late each firing
 * comes, and TimedApplication::notify times each delivered event, feeding the paint histograms and
 * the longest outermost event. Measuring begins at the first timer firing at or after the
 * configured delay, and stop() fixes the end of that stretch. report() turns the three histograms
 * into name/value lines, and writeReport() sends them to the target file or to standard error.
 */
#include "FrameStats.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

void DurationHistogram::add(qint64 us)
{
    us = std::max<qint64>(0, us);
    // The bucket index is us/10, clamped to kBuckets, which acts as the overflow bucket. For
    // example, 37 µs lands in bucket 3, and 5 s lands in bucket 200000.
    ++m_buckets[std::min<std::size_t>(std::size_t(us / kBucketUs), kBuckets)];
    ++m_count;
    m_max = std::max(m_max, us);
}

qint64 DurationHistogram::percentile(double p) const
{
    if (m_count == 0)
        return 0;
    // The rank of the wanted sample, rounded and at least 1. With 200 samples, p=0.99 gives 198.5,
    // so the 198th sample is wanted. The result is that bucket's upper edge, such as 40 µs for
    // bucket 3, capped by the exact maximum.
    const qint64 want = std::max<qint64>(1, qint64(p * double(m_count) + 0.5));
    qint64 seen = 0;
    for (std::size_t i = 0; i <= kBuckets; ++i) {
        seen += m_buckets[i];
        if (seen >= want)
            return std::min(m_max, qint64(i + 1) * kBucketUs);
    }
    return m_max;
}

qint64 DurationHistogram::countAbove(qint64 us) const
{
    qint64 n = 0;
    // Counting starts one bucket past the one holding `us`, so samples in the same bucket are left
    // out. For example, countAbove(16000) sums buckets from 1601 upward, which means samples of
    // 16010 µs or more.
    for (std::size_t i = std::size_t(std::max<qint64>(0, us / kBucketUs)) + 1; i <= kBuckets; ++i)
        n += m_buckets[i];
    return n;
}

FrameStats* FrameStats::fromEnvironment()
{
    const QString target = qEnvironmentVariable("VQ_FRAME_STATS");
    if (target.isEmpty())
        return nullptr;
    bool ok = false;
    const qint64 after = qEnvironmentVariable("VQ_FRAME_STATS_AFTER_MS").toLongLong(&ok);
    // A missing, unparsable, zero or negative delay means measuring starts at the first timer
    // firing.
    return new FrameStats(target, ok && after > 0 ? after : 0);
}

FrameStats::FrameStats(QString target, qint64 afterMs) : m_target(std::move(target)), m_afterMs(afterMs)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    m_timer.callOnTimeout([this] { timerFired(); });
}

FrameStats::~FrameStats() = default;

void FrameStats::start()
{
    m_clock.start();
    m_timer.start();
}

void FrameStats::stop()
{
    m_timer.stop();
    // A second stop() keeps the first end time. Once the end is set, timerFired returns at once,
    // so measuring never restarts.
    if (m_measuring && m_measureEndMs < 0)
        m_measureEndMs = m_clock.elapsed();
    m_measuring = false;
}

void FrameStats::timerFired()
{
    if (m_measureEndMs >= 0)
        return;
    // Microseconds since start(). now/1000 compares it in milliseconds against the delay.
    const qint64 now = m_clock.nsecsElapsed() / 1000;
    if (!m_measuring && now / 1000 >= m_afterMs) {
        m_measuring = true;
        m_measureStartMs = now / 1000;
        // The first measured firing serves only as a baseline, so the time before it is not
        // counted as lateness.
        m_lastFireUs = -1;
    }
    if (m_measuring && m_lastFireUs >= 0)
        m_lateness.add(now - m_lastFireUs - 1000);
    m_lastFireUs = now;
}

void FrameStats::paintTaken(qint64 us, bool wholeWindow)
{
    if (!m_measuring)
        return;
    (wholeWindow ? m_windowPaints : m_paints).add(us);
}

void FrameStats::eventTaken(qint64 us, int type, const char* receiverClass)
{
    // Only the single longest event is kept. A tie keeps the earlier one.
    if (!m_measuring || us <= m_longestEventUs)
        return;
    m_longestEventUs = us;
    m_longestEventType = type;
    m_longestEventReceiver = QString::fromLatin1(receiverClass);
}

QString FrameStats::report() const
{
    auto ms = [](qint64 us) { return QString::number(double(us) / 1000.0, 'f', 2); };
    QString out;
    QTextStream s(&out);
    // Before stop() has been called, the measured stretch runs up to the current time.
    const qint64 end = m_measureEndMs >= 0 ? m_measureEndMs : m_clock.elapsed();
    s << "measured_s " << QString::number(double(end - m_measureStartMs) / 1000.0, 'f', 1) << '\n';
    s << "timer_samples " << m_lateness.count() << '\n';
    s << "lateness_p50_ms " << ms(m_lateness.percentile(0.50)) << '\n';
    s << "lateness_p99_ms " << ms(m_lateness.percentile(0.99)) << '\n';
    s << "lateness_max_ms " << ms(m_lateness.max()) << '\n';
    s << "stalls_over_16ms " << m_lateness.countAbove(16000) << '\n';
    s << "stalls_over_50ms " << m_lateness.countAbove(50000) << '\n';
    s << "paints " << m_paints.count() << '\n';
    s << "paint_p99_ms " << ms(m_paints.percentile(0.99)) << '\n';
    s << "paint_max_ms " << ms(m_paints.max()) << '\n';
    s << "window_paints " << m_windowPaints.count() << '\n';
    s << "window_paint_p99_ms " << ms(m_windowPaints.percentile(0.99)) << '\n';
    s << "window_paint_max_ms " << ms(m_windowPaints.max()) << '\n';
    s << "longest_event_ms " << ms(m_longestEventUs) << '\n';
    s << "longest_event " << m_longestEventType << ' ' << (m_longestEventReceiver.isEmpty() ? QStringLiteral("-") : m_longestEventReceiver) << '\n';
    return out;
}

void FrameStats::writeReport() const
{
    const QByteArray text = report().toUtf8();
    // "-" selects standard error rather than a file of that name.
    if (m_target == QLatin1String("-")) {
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
        return;
    }
    QFile f(m_target);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
    else
        std::fprintf(stderr, "velonquist: cannot write the frame statistics to %s\n", qPrintable(m_target));
}

TimedApplication::TimedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TimedApplication::notify(QObject* receiver, QEvent* event)
{
    // With no statistics attached, or before measuring starts, events are delivered untimed.
    if (!m_stats || !m_stats->measuring())
        return QApplication::notify(receiver, event);
    // Nested deliveries (a paint inside a window's repaint) count inside the outer one.
    const int type = event->type();
    const char* receiverClass = receiver ? receiver->metaObject()->className() : "";   // the receiver may be gone after
    QElapsedTimer t;
    t.start();
    // Paints are recorded at every nesting depth, but only a delivery that brings the depth back
    // to 0 can become the longest event.
    ++m_depth;
    const bool done = QApplication::notify(receiver, event);
    --m_depth;
    const qint64 us = t.nsecsElapsed() / 1000;
    if (type == QEvent::Paint)
        m_stats->paintTaken(us, false);
    else if (type == QEvent::UpdateRequest)
        m_stats->paintTaken(us, true);
    if (m_depth == 0)
        m_stats->eventTaken(us, type, receiverClass);
    return done;
}
