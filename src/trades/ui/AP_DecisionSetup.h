#pragma once

// TFormDecisionSetup: the decision set-up dialog of a function window. It edits the
// DECITION_SETUP of the window's current stock in place, runs the engine for one set-up
// through the window, and runs the three batches over all 41 modules (OrgRun, DefineRun,
// Optimization) on worker threads: the ranked profit grid fills as modules complete,
// the best list, best label and gauge follow at the end, and a pick from the grid or the
// best list takes that combination over. Closing the dialog abandons a running batch
// and has the window reload the stored set-up.

#include "trades/DecisionBatch.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QTableWidget;

// What the dialog asks of its function window.
class DecisionSetupHost {
public:
    virtual ~DecisionSetupHost() = default;
    // The window's record of its current stock (edited in place).
    virtual DECITION_SETUP& decisionRecord() = 0;
    // Writes `module` into the record, runs the lightning chart with it and returns the
    // result text ("n..,A..,N..").
    virtual QByteArray runDecision(int module) = 0;
    // The trades the batch runs read.
    virtual std::shared_ptr<const trades::EngineTape> decisionTape() = 0;
    virtual bool saveDecisionSetup() = 0;
    // Discards unsaved edits: the stored record again, run once.
    virtual void reloadDecisionSetup() = 0;
    virtual void decisionBeep() {}
};

class GaugeWidget : public QWidget {
    Q_OBJECT
public:
    explicit GaugeWidget(QWidget* parent = nullptr);
    void setPercent(int percent);
    int percent() const { return m_percent; }
    QSize sizeHint() const override { return QSize(70, 120); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_percent = 0;
};

class TFormDecisionSetup : public QDialog {
    Q_OBJECT
public:
    TFormDecisionSetup(DecisionSetupHost& host, bool chinaMode, QWidget* parent = nullptr);
    ~TFormDecisionSetup() override;

    // Opening: takes the window's record, loads the controls, clears the results.
    void reset();
    void startBatch(trades::BatchKind kind);
    bool batchRunning() const { return m_kind != trades::BatchKind::None; }
    // Takes over the combination of a grid cell (double-click / Enter).
    void pick(int row, int column);
    void pickBest(int which);

    // ---- state for tests ----
    const trades::ResultTable& results() const { return m_table; }
    int recordsDone() const { return m_done; }
    QTableWidget* grid() const { return m_grid; }
    QScrollBar* moduleBar() const { return m_module; }
    QScrollBar* swingBar() const { return m_swing; }
    QCheckBox* swingBox() const { return m_swingOn; }
    QLineEdit* maxLossEdit() const { return m_maxLoss; }
    QLineEdit* maxProfitEdit() const { return m_maxProfit; }
    QLabel* bestLabel() const { return m_bestLabel; }
    QLabel* resultLabel() const { return m_resultLabel; }
    QLabel* moduleLabel() const { return m_moduleLabel; }
    GaugeWidget* gauge() const { return m_gauge; }
    QProgressBar* progress() const { return m_progress; }
    QPushButton* button(const QString& objectName) const;
    const QString& lastMessage() const { return m_lastMessage; }

signals:
    void batchFinished();

protected:
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QString tx(const char* big5, const char* gb) const;
    void loadControls();
    void singleRun();
    void showResult(const trades::RunResult& r);
    void onBatchResult(int job, const trades::RunResult& r);
    void onBatchFinished();
    void fillGrid();
    void fillRow(int row);
    void computeBest();
    void textEdited(QLineEdit* edit, char (&field)[16]);
    void updateEnables();

    DecisionSetupHost& m_host;
    bool m_china;
    trades::ResultTable m_table;
    trades::DecisionBatch m_batch;
    trades::BatchKind m_kind = trades::BatchKind::None;
    DECITION_SETUP m_opening{};
    DECITION_SETUP m_batchCopy{};
    int m_done = 0;
    bool m_picking = false;
    bool m_loading = false;
    QList<trades::BestEntry> m_best;
    QString m_lastMessage;

    QTableWidget* m_grid = nullptr;
    QScrollBar* m_module = nullptr;
    QLabel* m_moduleLabel = nullptr;
    QListWidget* m_sampling = nullptr;
    QLabel* m_samplingLabel = nullptr;
    QCheckBox* m_swingOn = nullptr;
    QScrollBar* m_swing = nullptr;
    QLabel* m_swingLabel = nullptr;
    QCheckBox* m_autoOrder = nullptr;
    QCheckBox* m_stopLoss = nullptr;
    QCheckBox* m_lossRatioOn = nullptr;
    QCheckBox* m_reverse = nullptr;
    QLineEdit* m_maxLoss = nullptr;
    QComboBox* m_lossRatio = nullptr;
    QCheckBox* m_stopProfit = nullptr;
    QCheckBox* m_profitRatioOn = nullptr;
    QLineEdit* m_maxProfit = nullptr;
    QComboBox* m_profitRatio = nullptr;
    QLabel* m_bestLabel = nullptr;
    QLabel* m_resultLabel = nullptr;
    QLabel* m_gaugeLabel = nullptr;
    GaugeWidget* m_gauge = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_save = nullptr;
    std::array<QPushButton*, 5> m_bestButtons{};
};
