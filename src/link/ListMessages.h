#pragma once

// Server list messages (types 4, 7, 8, 10, 11, 15, 22, 26 and the screening result 27):
// their payloads turned into plain row operations for the ranking windows R0..R10 and
// the list windows L0..L4.
// Pure core code: no window is touched here, the caller hands the result on.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class MarketStore;

// Window ids: ranking windows R0..R10 are 0..10, list windows L0..L4 are 100..104.
enum ListWindowId : int {
    ListR0 = 0, ListR1, ListR2, ListR3, ListR4, ListR5, ListR6, ListR7, ListR8, ListR9, ListR10,
    ListL0 = 100, ListL1, ListL2, ListL3, ListL4,
};

// Row buffer of a list window: at most 8 cells, each under 100 bytes.
inline constexpr int kListMaxCells = 8;
inline constexpr int kListMaxCellBytes = 99;

// Which row operation of the window the rows are meant for.
enum class ListRowOp {
    DailyEnergy,     // R0: ranked rows of the daily energy ranking, sign cell 3
    IntradayEnergy,  // R1: ranked rows of the intraday energy ranking, sign cell 3
    ValueList,       // R7, R8, R10: ranked rows of a value list, sign cell 2
    StrengthState,   // R2, R3: state rows with the strength table and its markers
    ReferenceState,  // R5, R6, R9: state rows with the reference table
    Strength,        // R4: strength rows (key, name, state, value 1, value 2)
    Price,           // L0, L1: price rows; every row here has been accepted
    Cells,           // L2, L3: cell i of the row goes to column i of grid row `index`
    ScreeningState,  // L4: key, name, then column 2 the text of the directory state `state`
};

struct ListRow {
    // Ranked rows: n of the ranking (energy: whole message; value lists: within one
    // list, restarting with each list). Other rows: position in the window's fill.
    int index = 0;
    // Bytes in the server's code page. Cell 0 the key, cell 1 the name (the directory
    // entry's name where the row was looked up), then values.
    QList<QByteArray> cells;
    // Ranked rows: the cell whose leading "-" files the row on the minus side; -1 none.
    int signField = -1;
    // State and strength rows: the state number (also in cells[2] as received); 0 none.
    int state = 0;
};

struct ListWindowUpdate {
    int windowId = 0;
    ListRowOp op = ListRowOp::Cells;
    bool clear = false;             // clear the window before anything else
    bool setCaption = false;        // caption below replaces the window's (base) caption
    QString caption;
    QByteArray captionBytes;        // server-sent captions (R10): the bytes shown, in their code page
    int captionCount = -1;          // L0/L1: the count the caption carries, "%s [共有 %d ]"; -1 none
    int columns = 0;                // column count to set; 0 leaves it
    int firstTitledColumn = 0;      // columnTitles head columns firstTitledColumn, +1, ...
    QStringList columnTitles;
    QList<QByteArray> columnTitleBytes;  // the same titles as received (cells align to their byte length)
    QList<ListRow> rows;            // in order
    bool finish = false;            // ranking window: finish its lists after the rows
    bool padDailyGrids = false;     // R0: after the rows both grids get at least 3 rows, the first 2 fixed
};

struct ListMessageResult {
    int type = -1;                      // -1 when the type is not a list message
    QList<ListWindowUpdate> windows;    // in the order the operations apply
    // Type 8: keys of the accepted rows, for MarketStore::setBuySellLists.
    bool hasBuySell = false;
    QList<QByteArray> buyKeys, sellKeys;
    // Type 26: the list number of the header (names the data file); -1 when it is not a
    // plain non-negative number.
    int userListNumber = -1;

    const ListWindowUpdate* window(int windowId) const;
};

bool isListMessageType(int type);

// Parses one decompressed list payload. Any bytes are safe; rows that do not fit the
// grammar are skipped. Not a list type: an empty result with type -1.
ListMessageResult parseListMessage(int type, const QByteArray& payload, const MarketStore& store,
                                   bool chinaMode, bool gbDisplay, bool traditionalSystem);

// A cell as the row buffer holds it: at most kListMaxCellBytes bytes, cut before a
// double-byte character that would not fit whole (a byte with its high bit set leads
// a two-byte character).
QByteArray fitListCell(QByteArrayView cell);
