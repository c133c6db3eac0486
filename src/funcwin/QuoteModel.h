#pragma once

// The item model of a quote table: one item row per row of the table, one item
// column per display column (0 = the name column, the grid's fixed one). It listens
// to the table's signals and announces changes in batches: one dataChanged per
// changed row while few rows change, one for the whole range when more than
// kBatchRows do. While a cell of a visible row flashes, a timer lowers the flash
// counters every kQuoteFlashIntervalMs; it stops when nothing flashes.
//
// Roles:
//   Qt::DisplayRole         the cell text as it is drawn (empty where the table draws
//                           no text: a zero price, a zero change)
//   Qt::ForegroundRole      QColor of the text
//   Qt::BackgroundRole      QColor of the cell, the flash included
//   Qt::AccessibleTextRole  column title and text for a screen reader (in the name
//                           column: code and name)
//   Qt::ToolTipRole         the same
//   FlashRole               int flash counter, 0 (none) .. kQuoteFlashStart
//   CurrentRowRole          bool: the cell's row is the current row (dotted frame)
//   FixedRole               bool: a fixed cell (the name column; regular font)
//   CodePageTextRole        QByteArray: the formatted text in the mode's code page
//   ValueRole               double value of data columns 1..35
// headerData(Horizontal): the titles (DisplayRole; display column 0 shows " <code>" of
// the current row once there is one), their colours, and the trimmed title as the
// accessible text. headerData(Vertical): the row's code, and code plus name as the
// accessible text.

#include "funcwin/QuoteTable.h"

#include <QAbstractTableModel>
#include <QTimer>

class QuoteModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        FlashRole = Qt::UserRole + 1,
        CurrentRowRole,
        FixedRole,
        CodePageTextRole,
        ValueRole,
    };
    static constexpr int kBatchRows = 8;

    explicit QuoteModel(C_QUOTE& table, QObject* parent = nullptr);

    // What DisplayRole, ForegroundRole, BackgroundRole, FlashRole and CurrentRowRole
    // give for one cell, read without QVariant or QModelIndex (the grid paints from
    // it; data() answers those roles from it). The text is the table's own string,
    // valid until the table changes; it is empty where no text is drawn.
    struct CellLook {
        QRgb background = quotecolour::Grid;
        QRgb foreground = quotecolour::White;
        int flash = 0;
        bool current = false;
        const QString* text = nullptr;   // never null
    };
    CellLook cell(int row, int column) const;
    // The horizontal header's DisplayRole, ForegroundRole and BackgroundRole.
    struct HeaderLook {
        QRgb background = quotecolour::Grid;
        QRgb foreground = quotecolour::White;
        QString text;
    };
    HeaderLook headerCell(int column) const;

    C_QUOTE& table() const { return m_table; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // One step of the flash animation (what the timer runs); false when nothing
    // flashes any more.
    bool flashStep();
    // The flash timer runs (only while a visible cell flashes).
    bool isAnimating() const { return m_flashTimer.isActive(); }

private:
    QVariant cellData(int row, int column, int role, const CellLook& look) const;
    void onRowsChanged(const QList<int>& rows);
    void startFlashingIfNeeded();

    C_QUOTE& m_table;
    QTimer m_flashTimer;
};
