/*
 * Implements the column map and the shared display options; each setter emits its signal only when
 * the value really changes.
 */
#include "frame/QuoteDisplayOptions.h"

void QuoteColumnMap::setEntries(std::span<const int> entries)
{
    // Entry 0 stays the name; at most 35 entries are read. For example, {5, 40} sets entry 1 to 5
    // and entry 2 back to 2.
    for (std::size_t i = 0; i < entries.size() && i + 1 < std::size_t(kQuoteDisplayColumns); ++i) {
        const int v = entries[i];
        m_map[i + 1] = (v >= 0 && v < kQuoteDataColumns) ? v : int(i + 1);
    }
}

void QuoteColumnMap::reset()
{
    for (int i = 0; i < kQuoteDisplayColumns; ++i)
        m_map[std::size_t(i)] = i;
}

void QuoteDisplayOptions::setPercentDisplay(bool on)
{
    if (on == m_percent)
        return;
    m_percent = on;
    emit percentDisplayChanged(on);
}

void QuoteDisplayOptions::setColumns(const QuoteColumnMap& map)
{
    if (map == m_columns)
        return;
    m_columns = map;
    emit columnsChanged();
}
