#pragma once

// The five futures synthesis windows (`TFormFuturesSynthesis`): series 0 is the
// synthesis, 1..4 the contracts "A001", "A004", "A007", "B001". Each shows the picture
// its FuturesChart drew in the data step, with the cursor and read-out on top; a
// contract window also has the history grid, whose changes raise the alert.
// FuturesWindowSet owns the five, receives the series and history payloads (live and
// from the offline replay) and raises the alerts.

#include "futures/FuturesChart.h"
#include "futures/FuturesHistoryModel.h"
#include "futures/FuturesSeries.h"

#include "link/ServerParser.h"

#include <QTableView>
#include <QWidget>

#include <array>

class MarketStore;
class QPushButton;

namespace futures {

class TFormFuturesSynthesis : public QWidget {
    Q_OBJECT
public:
    TFormFuturesSynthesis(int series, bool chinaMode, bool gbDisplay, QWidget* parent = nullptr);

    int series() const { return m_chart.series(); }
    FuturesChart& chart() { return m_chart; }
    QTableView* historyGrid() const { return m_grid; }
    FuturesHistoryModel* historyModel() { return &m_model; }
    QPushButton* historyButton() const { return m_historyButton; }
    const QString& alertBuffer() const { return m_alertBuffer; }

    // New records; with `redraw` the picture is drawn again with that display name,
    // without it at the next paint under the name drawn before.
    void setRecords(std::vector<SynthesisRecord> records, bool redraw, const QString& displayName);
    // The history message: the grid takes it and the alert test runs; the number of
    // alerts raised.
    int applyHistory(const HistoryMessage& message);
    void resetHistoryLoads() { m_alerts.loads = 0; }
    int historyLoads() const { return m_alerts.loads; }
    // Draws the picture for the current size (the data step).
    void redraw();
    void toggleHistory();

signals:
    void alertRaised(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fitGrid();
    // Before a paint: records that came without a redraw are drawn now.
    void drawUndrawnRecords();
    void placeControls();
    void print();

    FuturesChart m_chart;
    bool m_china;
    bool m_gbDisplay;
    HistoryAlertState m_alerts;
    FuturesHistoryModel m_model;
    QTableView* m_grid = nullptr;
    QWidget* m_buttons = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_historyButton = nullptr;
    QString m_baseCaption;
    QString m_alertBuffer;
    bool m_stale = false;  // data arrived while hidden
    bool m_undrawn = false; // records came without a redraw (a contract the directory does not name)
};

class FuturesWindowSet : public QObject, public PayloadSink {
    Q_OBJECT
public:
    FuturesWindowSet(const MarketStore& store, bool chinaMode, bool gbDisplay, QWidget* owner);
    ~FuturesWindowSet() override;

    // Types 23, 24 and 25; anything else, an unknown name or a bad payload is ignored.
    void onPayload(int type, QByteArrayView payload) override;

    TFormFuturesSynthesis* window(int series) const;
    const FuturesStore& store() const { return m_series; }
    // Shows the window of a series name (none of the five: the synthesis), restored
    // from minimised and in front.
    void showWindow(QByteArrayView name);
    // A new connection: every window's history-load count goes back to 0.
    void resetHistoryLoads();
    // Lays the windows out alternately at the edges of `area`.
    void placeWindows(const QRect& area);
    void hideAll();

signals:
    void alertRaised(const QString& text);

private:
    const MarketStore& m_store;
    FuturesStore m_series;
    std::array<TFormFuturesSynthesis*, kSeriesCount> m_windows{};
};

}  // namespace futures
