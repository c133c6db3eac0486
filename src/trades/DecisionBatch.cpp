/*
 * Builds and runs batches of decision-engine runs. batchJobs turns one set-up into jobs per
 * module, and also per swing column when optimizing. DecisionBatch maps runQuiet over those jobs
 * on the Qt thread pool, all against one shared tape. ResultTable keeps each run's profit and
 * trade count by module and column, then sorts and ranks them. Results reach the caller through
 * resultReady and finished, and neither is emitted after a cancel.
 */
#include "trades/DecisionBatch.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace trades {

// Column kNoSwingColumn turns swing off; columns above it up to kLastSwingColumn turn it on with
// ratio (13 - column) * 0.1, so column 10 would give 0.3; any other column keeps the base set-up.
DECITION_SETUP columnSetup(const DECITION_SETUP& base, int column)
{
    DECITION_SETUP s = base;
    if (column == kNoSwingColumn) {
        s.swingOn = 0;
    } else if (column > kNoSwingColumn && column <= kLastSwingColumn) {
        s.swingOn = 1;
        s.swingRatio = (13 - column) * 0.1;
    }
    return s;
}

// OrgRun starts from defaultSetup and the other kinds from the user's set-up; None yields no jobs.
// The module is written after columnSetup so each job runs its own module.
QList<BatchJob> batchJobs(BatchKind kind, const DECITION_SETUP& user)
{
    QList<BatchJob> jobs;
    const DECITION_SETUP base = kind == BatchKind::OrgRun ? defaultSetup() : user;
    for (int module = kMinModule; module <= kMaxModule; ++module) {
        if (kind == BatchKind::Optimization) {
            for (int column = kFirstResultColumn; column <= kLastSwingColumn; ++column) {
                BatchJob j{module, column, columnSetup(base, column)};
                j.setup.module = module;
                jobs.append(j);
            }
        } else if (kind != BatchKind::None) {
            BatchJob j{module, kFirstResultColumn, base};
            j.setup.module = module;
            jobs.append(j);
        }
    }
    return jobs;
}

// Adds only the swing columns, leaving out the no-swing column and any column before it.
double ModuleResult::swingSum() const
{
    double sum = 0;
    for (int c = kNoSwingColumn + 1; c <= kLastSwingColumn; ++c)
        sum += profit[std::size_t(c)];
    return sum;
}

ResultTable::ResultTable()
{
    clear();
}

void ResultTable::clear()
{
    m_rows.assign(std::size_t(kModuleCount), ModuleResult{});
    for (int k = 0; k < kModuleCount; ++k)
        m_rows[std::size_t(k)].module = kMinModule + k;
    m_sortColumn = kFirstResultColumn;
}

// Out-of-range columns and unknown modules are ignored; the sum column is recomputed on every
// store so it always matches the stored swing profits.
void ResultTable::store(int module, int column, const RunResult& r)
{
    if (column < kFirstResultColumn || column > kLastSwingColumn)
        return;
    for (ModuleResult& m : m_rows) {
        if (m.module != module)
            continue;
        m.profit[std::size_t(column)] = r.profit;
        m.trades[std::size_t(column)] = r.trades;
        m.done[std::size_t(column)] = true;
        m.profit[kSumColumn] = m.swingSum();
        return;
    }
}

// Sorts by descending profit, and the stable sort keeps the order of tied rows; a column out of
// range falls back to kFirstResultColumn.
void ResultTable::sortBy(int column)
{
    if (column < kFirstResultColumn || column >= kGridColumns)
        column = kFirstResultColumn;
    m_sortColumn = column;
    std::stable_sort(m_rows.begin(), m_rows.end(), [column](const ModuleResult& a, const ModuleResult& b) {
        return a.profit[std::size_t(column)] > b.profit[std::size_t(column)];
    });
}

bool ResultTable::hasSwingResults() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const ModuleResult& m) { return m.swingSum() != 0; });
}

// With swing results, the first row with a nonzero swing sum is taken and a later row replaces it
// when its sum is higher. Without them, only a positive first-column profit counts, so -1 means no
// row above zero.
int ResultTable::bestRow() const
{
    int best = -1;
    if (hasSwingResults()) {
        double bestSum = 0;
        for (int r = 0; r < int(m_rows.size()); ++r) {
            const double s = m_rows[std::size_t(r)].swingSum();
            if (best < 0 ? s != 0 : (s > bestSum || (bestSum == 0 && s != 0))) {
                best = r;
                bestSum = s;
            }
        }
        return best;
    }
    double bestProfit = 0;
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const double p = m_rows[std::size_t(r)].profit[kFirstResultColumn];
        if (p > bestProfit) {
            best = r;
            bestProfit = p;
        }
    }
    return best;
}

QList<BestEntry> ResultTable::bestList() const
{
    // The no-swing column joins the ranking only when some row has swing results; the five highest
    // profits are returned.
    const int from = hasSwingResults() ? kNoSwingColumn : kFirstResultColumn;
    QList<BestEntry> all;
    for (int r = 0; r < int(m_rows.size()); ++r)
        for (int c = from; c <= kLastSwingColumn; ++c)
            all.append({c, r, m_rows[std::size_t(r)].profit[std::size_t(c)]});
    std::stable_sort(all.begin(), all.end(), [](const BestEntry& a, const BestEntry& b) { return a.profit > b.profit; });
    return all.mid(0, 5);
}

int ResultTable::gaugePercent() const
{
    const int above = int(std::count_if(m_rows.begin(), m_rows.end(), [](const ModuleResult& m) { return m.profit[kFirstResultColumn] > 0; }));
    // Integer division rounds down: 7 of 9 modules above zero gives 77.
    return std::min(100, above * 100 / kModuleCount);
}

int ResultTable::columnShare(int column) const
{
    if (column < 0 || column >= kGridColumns)
        return -1;
    int above = 0, nonZero = 0;
    for (const ModuleResult& m : m_rows) {
        const double p = m.profit[std::size_t(column)];
        above += p > 0;
        nonZero += p != 0;
    }
    // The percentage is of all rows, not of the nonzero ones; -1 when the column is out of range
    // or every profit in it is zero.
    return nonZero ? above * 100 / int(m_rows.size()) : -1;
}

DecisionBatch::DecisionBatch(QObject* parent)
    : QObject(parent)
{
    // Signals of a cancelled batch are dropped so that a superseded run never reaches the
    // receiver.
    connect(&m_watcher, &QFutureWatcher<RunResult>::resultReadyAt, this, [this](int k) {
        if (!m_watcher.isCanceled())
            emit resultReady(k, m_watcher.resultAt(k));
    });
    connect(&m_watcher, &QFutureWatcher<RunResult>::finished, this, [this] {
        if (!m_watcher.isCanceled())
            emit finished();
    });
}

DecisionBatch::~DecisionBatch()
{
    cancel();
    // Waits so worker threads stop reading the tape and m_jobs before they are destroyed.
    m_watcher.waitForFinished();
}

void DecisionBatch::start(std::shared_ptr<const EngineTape> tape, QList<BatchJob> jobs)
{
    // The running mapping reads m_jobs and the tape, so it must end before either is replaced.
    cancel();
    m_watcher.waitForFinished();
    m_tape = std::move(tape);
    m_jobs = std::move(jobs);
    // A null tape becomes an empty one so the workers always have a tape to read.
    if (!m_tape) {
        m_tape = std::make_shared<EngineTape>();
    }
    std::shared_ptr<const EngineTape> t = m_tape;
    std::function<RunResult(const BatchJob&)> run = [t](const BatchJob& j) { return runQuiet(*t, j.setup); };
    m_watcher.setFuture(QtConcurrent::mapped(m_jobs, run));
}

void DecisionBatch::cancel()
{
    if (m_watcher.isRunning())
        m_watcher.cancel();
}

bool DecisionBatch::isRunning() const
{
    // A cancelled batch that is still winding down reports false.
    return m_watcher.isRunning() && !m_watcher.isCanceled();
}

QList<RunResult> DecisionBatch::runParallel(std::shared_ptr<const EngineTape> tape, const QList<BatchJob>& jobs)
{
    std::function<RunResult(const BatchJob&)> run = [tape](const BatchJob& j) { return runQuiet(*tape, j.setup); };
    // Blocks until every job is done; results come back in job order.
    return QtConcurrent::blockingMapped<QList<RunResult>>(jobs, run);
}

QList<RunResult> DecisionBatch::runSequential(const EngineTape& tape, const QList<BatchJob>& jobs)
{
    QList<RunResult> out;
    out.reserve(jobs.size());
    for (const BatchJob& j : jobs)
        out.append(runQuiet(tape, j.setup));
    return out;
}

}  // namespace trades
