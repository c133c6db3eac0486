#pragma once

// Batches of decision-engine runs for the decision set-up dialog: the set-ups of each
// batch (OrgRun, DefineRun, Optimization), the ranked result table with its best values
// and gauge, and the runner that works through a batch on worker threads. A run only
// reads the shared trade tape, so the results equal those of the same set-ups run one
// after another.

#include "trades/DecisionEngine.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>

#include <array>
#include <memory>

namespace trades {

enum class BatchKind { None, OrgRun, DefineRun, Optimization };

inline constexpr int kFirstResultColumn = 2;   // the user's set-up
inline constexpr int kNoSwingColumn = 3;
inline constexpr int kLastSwingColumn = 12;    // swing ratio 0.1
inline constexpr int kSumColumn = 13;
inline constexpr int kGridColumns = 14;

struct BatchJob {
    int module = 0;
    int column = kFirstResultColumn;
    DECITION_SETUP setup{};
};

// Column 2: the set-up as it is; 3: swing off; 4..12: swing on, ratio (13 - column) x 0.1.
DECITION_SETUP columnSetup(const DECITION_SETUP& base, int column);
// The runs of a batch, module 10 to 50 (Optimization: columns 2..12 for each module).
// OrgRun runs the default set-up, DefineRun and Optimization the user's.
QList<BatchJob> batchJobs(BatchKind kind, const DECITION_SETUP& user);

struct ModuleResult {
    int module = 0;
    std::array<double, kGridColumns> profit{};
    std::array<int, kGridColumns> trades{};
    std::array<bool, kGridColumns> done{};
    double swingSum() const;   // profits of columns 4..12
};

struct BestEntry {
    int column = 0;
    int row = 0;
    double profit = 0;
};

// The 41 result records in grid order.
class ResultTable {
public:
    ResultTable();
    void clear();
    // Stores a run's result under `column` of its module's record.
    void store(int module, int column, const RunResult& r);
    const std::vector<ModuleResult>& rows() const { return m_rows; }
    int sortColumn() const { return m_sortColumn; }
    // Sorts by `column` (0 and 1 sort by column 2), highest first; equal profits keep
    // their order.
    void sortBy(int column);
    // The row with the largest swing sum (or, without Optimization results, the largest
    // positive column-2 profit); -1 when none.
    int bestRow() const;
    bool hasSwingResults() const;
    // Up to five (column, row, profit), highest profit first.
    QList<BestEntry> bestList() const;
    // Records whose column-2 profit is above 0, x 100 / 41.
    int gaugePercent() const;
    // Share of records above 0 in `column`, -1 when every profit there is 0.
    int columnShare(int column) const;

private:
    std::vector<ModuleResult> m_rows;
    int m_sortColumn = kFirstResultColumn;
};

// Runs a batch's jobs on the global thread pool; results come back on the thread that
// owns this object, as they are ready.
class DecisionBatch : public QObject {
    Q_OBJECT
public:
    explicit DecisionBatch(QObject* parent = nullptr);
    ~DecisionBatch() override;

    void start(std::shared_ptr<const EngineTape> tape, QList<BatchJob> jobs);
    // Abandons the running batch: no further results are reported.
    void cancel();
    bool isRunning() const;
    const QList<BatchJob>& jobs() const { return m_jobs; }

    // The same runs, one after another on this thread (reference and benchmarks).
    static QList<RunResult> runSequential(const EngineTape& tape, const QList<BatchJob>& jobs);
    // The same runs on the thread pool, waiting for them (benchmarks; never on the
    // main thread of the program).
    static QList<RunResult> runParallel(std::shared_ptr<const EngineTape> tape, const QList<BatchJob>& jobs);

signals:
    void resultReady(int job, trades::RunResult result);
    void finished();

private:
    QFutureWatcher<RunResult> m_watcher;
    QList<BatchJob> m_jobs;
    std::shared_ptr<const EngineTape> m_tape;
};

}  // namespace trades
