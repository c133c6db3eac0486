#pragma once

// The trading performance page of a function window: the daily bars of the current
// stock newest first with their decision and navigation prices, trend state and
// long/short value, and the simulated trading record of the derived daily signals
// under the chosen calculation method, with the total profit in the first row.
//
// C_K_TRADING keeps the bars (the same payloads as the daily chart fill them) and is
// the table model of the page's grid: every fill derives the marks, works out the
// cells (texts and colours) and the record from scratch, and hands the view the rows
// that changed; the view only paints the cells.

#include "backtest/TradingRecord.h"

#include "charts/DailyData.h"
#include "foundation/CoalescedStep.h"

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class MarketStore;

class C_K_TRADING : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 10;
    static constexpr int kInitialBars = 30;
    enum Column { Date, Profit, BuyPrice, BuyLots, SellPrice, SellLots, Decision, Navigation, State, LongShort };

    // `store` is the stock directory (a full history for a key it does not hold is
    // ignored); may be null, then no key is checked against it.
    explicit C_K_TRADING(const MarketStore* store, bool chinaMode, QObject* parent = nullptr);

    // ---- the stock ----
    // The window's current stock; bars of another stock are dropped first. True when
    // the stock changed.
    bool setStock(const STOCK_NAME& stock);
    const DayChartData& data() const { return m_data; }
    const trading::StockRules& rules() const { return m_rules; }
    bool chinaMode() const { return m_chinaMode; }
    bool dataReady() const { return m_ready; }
    std::int32_t valueA() const { return m_data.profitAmount; }
    std::int32_t valueB() const { return m_data.profitRate; }

    // ---- server payloads (the function window routes them here) ----
    // Each returns whether the payload was this stock's and was taken.
    bool takeFullHistory(QByteArrayView payload);       // kind 0: replaces the bars, no fill
    bool takeLetteredHistory(QByteArrayView payload);   // kind 10 sub-kind 10 (first byte kept), no fill
    bool takeTodayTomorrow(QByteArrayView payload);     // kind 6: then fill
    bool takeDecisionValues(QByteArrayView payload);    // kind 10 sub-kind 20: fill, save
    bool takeDecisionValuesByKey(QByteArrayView payload);   // back-test text "key,A,B;": fill, save
    bool takeEnergyDetails(QByteArrayView payload);     // indicator rows: no fill

    // ---- operations ----
    // One empty bar (the page became active).
    void empty();
    // Derives the marks, rebuilds the rows and runs the simulation.
    void fill();
    // With deferred filling on (a page under a live market) the day updates of one pass
    // over the server's messages fill once, after the pass; off, each fills at once.
    void setDeferredFill(bool on) { m_deferFill = on; }
    // Runs a fill the day updates still wait for.
    void flushFill() { m_fillStep.flush(); }
    bool fillPending() const { return m_fillStep.pending(); }
    // Offline viewing: the stock of `key` from the directory and its trading file. A key
    // the directory does not hold does nothing; a file that is missing or rejected leaves
    // the bars (none when the stock changed). Fills in every other case. True when the
    // file was read.
    bool load(const QByteArray& key);
    // Writes the trading file (only while saving is on). True when written.
    bool save() const;
    void setDataSaving(bool on, const QString& workDir);

    // ---- the calculation method ----
    int method() const { return m_method; }
    // A new method index (the method box): kept and, while data is ready, the record is
    // worked out again. The index is written as "GainCalcMode" by every recomputation.
    void setMethod(int index);
    // "GainCalcMode" of the application key: 0..5, anything else 2.
    static int storedMethod();

    // ---- what the page shows ----
    const trading::Record& record() const { return m_record; }
    // The stock label: "%s %s %s" (market label, code or key, name) or "%s %s" (key,
    // name) when no entry is set; empty for an empty key or one longer than 15.
    QString stockLabel() const;
    // Texts of the page in the form the display takes.
    static QString columnTitle(int column);
    static QStringList methodTexts();
    static QString methodLabel();
    // Long/short value of a bar: storage energy - average + trend + (close - decision) / close * 100.
    static double longShortValue(const DayBar& bar);
    // Trend state text of a bar by its close against decision (short) and navigation (medium).
    static QString stateText(const DayBar& bar);

    // ---- the model ----
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The cell as the grid paints it: the text (empty when nothing is drawn) and its colour.
    struct Cell {
        QString text;
        QColor colour = Qt::white;
        bool operator==(const Cell&) const = default;
    };
    // Row r (0 the prediction bar, the last the oldest bar).
    const Cell& cell(int row, int column) const;
    static QColor rowBackground(int row);

signals:
    // A fill or a method change rebuilt the rows (the page updates its labels and
    // focuses the grid).
    void filled();

private:
    DayIntakeContext context() const;
    void keepOneBar();
    bool acceptValues(bool accepted);
    // Rows and record from the bars (marks already derived).
    void rebuild();

    const MarketStore* m_store;
    bool m_chinaMode;
    DayChartData m_data;
    trading::StockRules m_rules;
    bool m_ready = false;
    int m_method = trading::kDefaultMethod;
    int m_storedMethod = -1;   // the value "GainCalcMode" holds, -1 when it holds another
    bool m_saving = false;
    QString m_workDir;

    using Row = std::array<Cell, kColumns>;
    // New rows for the view: a reset when the number of rows changed, else one change
    // over the rows that differ.
    void publish(std::vector<Row>&& rows);
    std::vector<Row> m_rows;
    trading::Record m_record;
    bool m_deferFill = false;
    CoalescedStep m_fillStep{this, [this] { fill(); }};
};
