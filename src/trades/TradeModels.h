#pragma once

// Item models over a C_TRANSACTION_LIST for the lightning panel's two grids: the
// transaction grid (one row per trade slot) and the trades grid (one row per action of
// the decision engine). Both have one column; the delegate paints from the roles.

#include "trades/Ap_transaction.h"

#include <QAbstractTableModel>

namespace trades {

enum TradeRole {
    ColumnTextsRole = Qt::UserRole + 1,   // QStringList: the 8 column texts
    ColumnColoursRole,                    // QVariantList of QColor, one per column
    ColumnBacksRole,                      // QVariantList of QColor (invalid: none)
    ChangeDirectionRole,                  // int: +1 rise, -1 fall, 0 none
    LoadedRole,                           // bool: the slot holds a trade
    TextColourRole,                       // trades grid: the row's colour
    TradeIndexRole,                       // trades grid: the trade of the action
};

class TransactionModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TransactionModel(const C_TRANSACTION_LIST& list, bool chinaMode, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // After the list changed: rows added at the end, or the texts of `first`..`last`.
    void refresh(int first, int last);
    void reset();
    // Character offset of each column in the row (the titles' lengths).
    static int columnOffset(int column);

private:
    const C_TRANSACTION_LIST& m_list;
    bool m_china;
    int m_rows = 0;
};

class ActionModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ActionModel(const C_TRANSACTION_LIST& list, bool chinaMode, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // After a run: `appended` when the rows so far stayed as they were.
    void refresh(bool appended = false);

private:
    const C_TRANSACTION_LIST& m_list;
    bool m_china;
    int m_rows = 0;
};

}  // namespace trades
