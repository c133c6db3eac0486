/*
 * Serves the last history message's grid to Qt views. setHistory copies the size and cells inside
 * a model reset, cell reads bytes with bounds checks, and data turns those bytes into display text
 * and colours chosen by row.
 */
#include "futures/FuturesHistoryModel.h"

#include "foundation/CodePage.h"

#include <QColor>

namespace futures {

void FuturesHistoryModel::setHistory(const HistoryMessage& message)
{
    // The reset wraps the copy so attached views drop their indexes and ask again for rowCount and
    // columnCount, which report the announced size and not the number of cells held.
    beginResetModel();
    m_rows = message.rows;
    m_columns = message.columns;
    m_cells = message.cells;
    endResetModel();
}

QByteArray FuturesHistoryModel::cell(int row, int column) const
{
    // Rows or columns outside the cells, including ones announced but never sent, read as empty
    // bytes.
    if (row < 0 || row >= int(m_cells.size()))
        return {};
    const std::vector<QByteArray>& r = m_cells[std::size_t(row)];
    return column >= 0 && column < int(r.size()) ? r[std::size_t(column)] : QByteArray();
}

int FuturesHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int FuturesHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant FuturesHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return CodePage::toDisplay(cell(index.row(), index.column()));
    case Qt::BackgroundRole:
        // Row 0 is grey, row 1 is red with white text, and every later row is yellow with black
        // text.
        if (index.row() == 0)
            return QColor(0xC0C0C0);
        return index.row() == 1 ? QColor(0xFF0000) : QColor(0xFFFF00);
    case Qt::ForegroundRole:
        return index.row() == 1 ? QColor(Qt::white) : QColor(Qt::black);
    default: return {};
    }
}

}  // namespace futures
