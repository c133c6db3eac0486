#pragma once

// The lightning panel of a function window: a tool row (decision set-up wizard, title,
// show modes, move and density buttons, panel height buttons), the lightning chart and
// its two grids (the engine's trades and the transaction list) placed where the chart's
// layout puts them. It turns the user's keys, buttons, mouse and wheel into calls of the
// C_TRANSACTION_LIST and keeps the grids in step with it.

#include "trades/Ap_transaction.h"

#include "foundation/CoalescedStep.h"

#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace trades {
class ActionModel;
class TransactionModel;
}

// Shows the chart image; mouse and wheel go to the panel.
class LightningView : public QWidget {
    Q_OBJECT
public:
    explicit LightningView(C_TRANSACTION_LIST& list, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(800, 220); }
    QSize minimumSizeHint() const override { return QSize(50, 20); }

signals:
    void resized();
    void mouseAt(QPoint pos, bool press);
    void wheelTurned(int delta);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    C_TRANSACTION_LIST& m_list;
};

class LightningPanel : public QWidget {
    Q_OBJECT
public:
    // `chinaMode` decides the grids' market texts; `gbTexts` the form of the panel's
    // own tips and captions (the GB-display switch), the market mode's when not given.
    LightningPanel(C_TRANSACTION_LIST& list, bool chinaMode, QWidget* parent = nullptr);
    LightningPanel(C_TRANSACTION_LIST& list, bool chinaMode, bool gbTexts, QWidget* parent = nullptr);
    ~LightningPanel() override;

    C_TRANSACTION_LIST& list() { return m_list; }
    LightningView* view() const { return m_view; }
    QTableView* transactionGrid() const { return m_transGrid; }
    QTableView* tradesGrid() const { return m_tradesGrid; }
    QToolButton* button(const QString& objectName) const;
    QLabel* titleLabel() const { return m_title; }

    void setTitle(const QString& title);
    // The list was emptied for a new stock.
    void listReset();
    // A trade message was taken. The grids and the chart follow once the current pass
    // over the server's messages is done (all messages of the pass in one step).
    void dataTaken(const trades::IntakeResult& r);
    // Brings the grids and the chart up to the messages taken so far.
    void flushTaken() { m_takeStep.flush(); }
    // The engine ran over all trades (a set-up run).
    void runDone();
    // The lightning key command (Qt key codes).
    void keyCommand(int key);
    void setShowMode(int mode);
    // The panel's tool row height (the panel's minimum).
    int toolRowHeight() const;

signals:
    void wizardRequested();
    // 0: the splitter's minimum, 1: half the page, 2: the page less the minimum;
    // 3: the title was double-clicked.
    void heightRequested(int which);
    void olderTradesWanted(QList<QByteArray> texts);
    void densityChanged(int hundredths);
    void showModeChanged(int mode);
    void beepWanted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeGrids();
    void redrawChart(bool keepRange);
    void syncSelection();
    void onTransactionRowChanged(int row);
    void onMouse(QPoint pos, bool press);
    void startRepeat(int key);
    void stopRepeat();
    void repeatTick();
    void topRowChanged();
    void applyTaken();

    C_TRANSACTION_LIST& m_list;
    bool m_china;
    bool m_gbTexts;
    trades::TransactionModel* m_transModel = nullptr;
    trades::ActionModel* m_actionModel = nullptr;
    QWidget* m_toolRow = nullptr;
    QLabel* m_title = nullptr;
    LightningView* m_view = nullptr;
    QTableView* m_transGrid = nullptr;
    QTableView* m_tradesGrid = nullptr;
    QTimer m_repeat;
    int m_repeatKey = 0;
    int m_repeatGap = 450;
    bool m_syncing = false;
    // What the messages taken since the last step changed.
    struct Taken {
        bool any = false;
        bool full = false;          // a full list came: the grid starts again
        bool onlyNew = true;        // nothing but new trades
        bool olderOnly = true;      // nothing but older trades
        int newCount = 0;
        int first = 0;
        int last = -1;
        int selectedBefore = -1;    // the grid before the first of them
        int rowsBefore = 0;
    };
    Taken m_taken;
    CoalescedStep m_takeStep{this, [this] { applyTaken(); }};
};
