#pragma once

// The history grid of a contract window as an item model: the cells of the last
// history message (server bytes, shown in the display form), row 0 as the fixed title
// row, row 1 (the newest history row) white on red.

#include "futures/FuturesSeries.h"

#include <QAbstractTableModel>

namespace futures {

class FuturesHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Takes the grid's size and cells from a history message.
    void setHistory(const HistoryMessage& message);
    QByteArray cell(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    int m_rows = 0;
    int m_columns = 0;
    std::vector<std::vector<QByteArray>> m_cells;
};

}  // namespace futures
