#pragma once

// What the ranking windows R0..R10 and the list windows L0..L4 show and hold: their
// grids as item models (column titles, rows, reference rows), their captions and the
// stocks behind the rows, filled by the row operations of the list messages
// (ListWindowUpdate). Core code: item models, no widgets; the windows only show them.
//
// A grid keeps the layout of a string grid with its title row 0: grid row r (r >= 1)
// is model row r - 1, and the titles are the horizontal header. Reference rows are the
// first model rows of a grid that stay in place and open nothing (the daily energy
// ranking's first row).

#include "link/ListMessages.h"
#include "market/MarketStore.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace lists {

inline constexpr int kRankingWindows = 11;   // R0..R10
inline constexpr int kBsInfoWindows = 5;     // L0..L4
inline constexpr int kMaxColumns = kListMaxCells;

bool isRankingWindow(int windowId);
bool isBsInfoWindow(int windowId);
// Every window id, R0..R10 then L0..L4.
QList<int> allWindowIds();

// State texts: the strength table (states 1..4) and the reference table (1..6) of the
// ranking windows, and the screening table of the result list (1..13). A state outside
// its table gives "" (the screening table: a single blank).
enum class StateTable { Strength, Reference, Screening };
QString stateText(StateTable table, int state, bool chinaMode);

// One grid of a list window.
class ListGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        StockKeyRole = Qt::UserRole + 1,  // QByteArray: the key of the row's stock (empty: none)
        ReferenceRowRole,                 // bool: a reference row
    };
    // The stock behind a row: the key as received and the name as the row gave it.
    struct RowStock {
        QByteArray key;
        QByteArray name;
    };

    explicit ListGridModel(QColor colour = Qt::white, QObject* parent = nullptr);

    // ---- columns ----
    void setColumnCount(int columns);   // 2..kMaxColumns
    void setTitle(int column, const QString& title);
    QString title(int column) const;
    // Columns from this one on hold values: right-aligned (2 by default).
    void setFirstValueColumn(int column) { m_firstValue = column; }

    // ---- rows, in grid rows (title row 0) ----
    // Two grid rows, row 1 empty; no reference rows.
    void clear();
    int gridRowCount() const { return int(m_rows.size()) + 1; }
    // At least `rows` grid rows (new rows are empty).
    void ensureGridRows(int rows);
    // Sets a cell (grid row >= 1, column inside the grid), growing the grid to it.
    void setCell(int gridRow, int column, const QString& text);
    // Sets the stock behind a grid row, growing the grid to it.
    void setRowStock(int gridRow, const RowStock& stock);
    // The first n model rows are reference rows.
    void setReferenceRows(int n);
    int referenceRows() const { return m_referenceRows; }
    // Grid row after the last row that holds text (1 while the grid is cleared).
    int nextFreeGridRow() const;

    // ---- reading (model rows) ----
    QString cellText(int row, int column) const;
    const RowStock& stockAt(int row) const;
    QColor colour() const { return m_colour; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        QStringList cells;
        RowStock stock;
        bool hasText = false;
    };
    QColor m_colour;
    int m_columns = 2;
    int m_firstValue = 2;
    int m_referenceRows = 0;
    QStringList m_titles;
    std::vector<Row> m_rows;
};

// Display texts shared by the windows. `chinaMode` picks the GB forms of the state
// texts and the China display of keys; `gbDisplay` picks the form of the column titles;
// cell bytes are shown in the mode's code page.
struct ListTextMode {
    bool chinaMode = true;
    bool gbDisplay = true;
    static ListTextMode current();
    QString cell(const QByteArray& bytes) const;
    // Column 0 of a ranking window: the key, in China mode without its first byte.
    QString rankingKey(const QByteArray& key) const;
    // Column 0 of a list window: in China mode the market label of the first byte, a
    // blank and the rest of the key; otherwise the key.
    QString labelledKey(const QByteArray& key) const;
};

// Captions, columns and list requests of the sixteen windows.
struct ListWindowSetup {
    int id = 0;
    const char* menuBig5 = "";      // the menu item that opens the window
    const char* menuGb = "";
    int listRequest = -1;           // sent by the menu item; -1 none
    int columns = 0;                // 0: the kind's default columns and titles
    QList<QPair<const char*, const char*>> titles;   // Big5 / GB, columns 0.. or 2..
    int firstTitle = 2;             // column of the first title
    const char* captionBig5 = nullptr;   // caption set with the columns
    const char* captionGb = nullptr;
};
const ListWindowSetup& windowSetup(int windowId);

// The ranking window: upper grid (plus side) and lower grid (minus side), each with
// its list of stocks.
class RankingListData : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultColumns = 8;
    explicit RankingListData(int windowId, ListTextMode mode = ListTextMode::current(), QObject* parent = nullptr);

    int windowId() const { return m_id; }
    ListGridModel& upper() { return m_upper; }
    ListGridModel& lower() { return m_lower; }
    const ListGridModel& upper() const { return m_upper; }
    const ListGridModel& lower() const { return m_lower; }
    const std::vector<STOCK_NAME>& plusList() const { return m_plus; }
    const std::vector<STOCK_NAME>& minusList() const { return m_minus; }
    bool upperVisible() const { return m_upperVisible; }
    bool lowerVisible() const { return m_lowerVisible; }
    QString caption() const { return m_caption; }
    QString baseCaption() const { return m_baseCaption; }
    int lastUpperRow() const { return m_lastUpper; }

    // Both grids: column count and titles (the lower grid copies the upper's).
    void setColumnCount(int columns);
    void setTitle(int column, const QString& title);
    void setBaseCaption(const QString& caption);

    // ---- row operations ----
    void clear(int directoryCount);
    enum class Ranked { DailyEnergy, IntradayEnergy, ValueList };
    void addRankedRow(const ListRow& row, Ranked kind);
    void addStateRow(const ListRow& row, StateTable table);
    void addStrengthRow(const ListRow& row);
    // The daily ranking's end: both grids at least 3 grid rows, the first 2 fixed.
    void padReferenceRows();
    void finish();
    // One update of a list message, in the order the Part gives.
    void apply(const ListWindowUpdate& update, int directoryCount);

signals:
    void captionChanged(const QString& caption);
    void gridsShown(bool upper, bool lower);

private:
    void place(ListGridModel& grid, int gridRow, const ListRow& row);
    void addEntry(bool plus, const ListRow& row, const char* marker);
    void setCaption(const QString& caption);

    int m_id;
    ListTextMode m_mode;
    ListGridModel m_upper;
    ListGridModel m_lower;
    std::vector<STOCK_NAME> m_plus, m_minus;
    int m_capacity = 0;
    int m_lastUpper = 0;
    bool m_upperVisible = true;
    bool m_lowerVisible = true;
    QString m_baseCaption;
    QString m_caption;
};

// The list window: one grid and its list of stocks.
class BsInfoListData : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultColumns = 6;
    explicit BsInfoListData(int windowId, ListTextMode mode = ListTextMode::current(), QObject* parent = nullptr);

    int windowId() const { return m_id; }
    ListGridModel& grid() { return m_grid; }
    const ListGridModel& grid() const { return m_grid; }
    // The list: one entry per grid row index; entries of skipped indexes stay zeroed.
    const std::vector<STOCK_NAME>& list() const { return m_list; }
    QString caption() const { return m_caption; }

    void setColumnCount(int columns);
    void setTitle(int column, const QString& title);
    // "%s [共有 %d ]" with a count, the title alone without one (count < 0).
    void setCaption(const QString& title, int count = -1);

    // The view's selected model row (-1 none); kept across a clear.
    void setSelectedRow(int row) { m_selected = row; }
    int rowToReselect() const { return m_reselect; }

    // ---- row operations ----
    void clear(int directoryCount);
    // False when the index is outside the directory's count.
    bool addPriceRow(const ListRow& row, int index);
    void setCell(const QByteArray& text, int column, int index);
    void apply(const ListWindowUpdate& update, int directoryCount);

signals:
    void captionChanged(const QString& caption);
    // The row selected before the last clear exists again.
    void reselect(int row);

private:
    void setEntry(int index, const QByteArray* key, const QByteArray* name);

    int m_id;
    ListTextMode m_mode;
    ListGridModel m_grid;
    std::vector<STOCK_NAME> m_list;
    int m_capacity = 0;
    int m_selected = -1;
    int m_reselect = 0;
    QString m_caption;
};

}  // namespace lists
