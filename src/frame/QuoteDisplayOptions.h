#pragma once

// Display choices shared by the quote tables of every function window of a frame:
// the percent display of the change column (Space in any window toggles it for all)
// and the map of display columns to data columns. The frame holds one instance
// (FunctionWindowHost::quoteDisplay()); each quote table listens to its signals.

#include <QObject>

#include <array>
#include <span>

inline constexpr int kQuoteDataColumns = 37;     // data columns 0..36
inline constexpr int kQuoteDisplayColumns = 36;  // display columns 0..35

// Map of display columns 0..35 to data columns. Identity by default; display
// column 0 always shows the name.
class QuoteColumnMap {
public:
    QuoteColumnMap() { reset(); }
    static constexpr int count() { return kQuoteDisplayColumns; }
    // Data column shown by a display column (0 for an index out of range). A value
    // above 36 never comes out of the setter; it shows four spaces as the title.
    int dataColumn(int displayColumn) const
    {
        return displayColumn >= 0 && displayColumn < kQuoteDisplayColumns ? m_map[std::size_t(displayColumn)] : 0;
    }
    // Sets entries 1..35 from entries (entry i+1 = entries[i]); a value outside 0..36
    // leaves that entry at its identity value. Entries past the span keep their value.
    void setEntries(std::span<const int> entries);
    void reset();   // identity
    bool operator==(const QuoteColumnMap&) const = default;

private:
    std::array<int, kQuoteDisplayColumns> m_map{};
};

class QuoteDisplayOptions : public QObject {
    Q_OBJECT
public:
    explicit QuoteDisplayOptions(QObject* parent = nullptr) : QObject(parent) {}

    bool percentDisplay() const { return m_percent; }
    void setPercentDisplay(bool on);
    const QuoteColumnMap& columns() const { return m_columns; }
    void setColumns(const QuoteColumnMap& map);

signals:
    void percentDisplayChanged(bool on);
    void columnsChanged();

private:
    bool m_percent = false;
    QuoteColumnMap m_columns;
};
