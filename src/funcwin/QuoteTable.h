#pragma once

// The quote table of a function window (core, no widgets): one row of quotes per
// stock of the window's list, the parsers of the two server quote texts (full rows
// and lettered updates), the cell texts of the visible rows and their colour rules,
// cell flashing, the visible-row request (code list, "grew" flag) and the window
// list file. Every change is announced by a signal: QuoteModel turns them into
// item-model signals and the grid (ui/QuoteGrid) paints from that model.

#include "foundation/Protocol.h"
#include "frame/QuoteDisplayOptions.h"
#include "market/MarketStore.h"
#include "market/QuoteRow.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QRgb>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// ---- the row record ----------------------------------------------------------------

inline constexpr int kQuoteMaxVisibleRows = 31;
inline constexpr int kQuoteFixedRows = 1;        // the header row
inline constexpr int kQuoteFixedColumns = 1;     // the name column
inline constexpr int kQuoteFlashStep = 2;        // lowered by this at every flash step...
inline constexpr int kQuoteFlashIntervalMs = 60; // ...once per this many milliseconds


// ---- columns -----------------------------------------------------------------------

enum class QuoteFormat { Price, Volume, Text, Change };
enum class QuoteColour { Plain, Price, Change, Volume };

struct QuoteColumnInfo {
    const char* gbTitle;    // UTF-8 source form of the GB title
    const char* big5Title;  // UTF-8 source form of the Big5 title
    QuoteFormat format;
    QuoteColour colour;
};
// Static description of data column 0..36 (clamped).
const QuoteColumnInfo& quoteColumnInfo(int dataColumn);
// Column title of the mode (GB titles in China mode, Big5 titles otherwise), and
// its length in bytes in that code page, which is also the field width.
QString quoteColumnTitle(int dataColumn, bool chinaMode);
int quoteColumnWidth(int dataColumn, bool chinaMode);

// Colours of the grid.
namespace quotecolour {
inline constexpr QRgb EvenRow = qRgb(40, 0, 40);
inline constexpr QRgb OddRow = qRgb(20, 0, 20);
inline constexpr QRgb Grid = qRgb(20, 0, 20);       // behind and below the rows
inline constexpr QRgb GridLine = qRgb(72, 56, 72);
inline constexpr QRgb UpText = qRgb(255, 63, 63);
inline constexpr QRgb DownText = qRgb(0, 255, 0);
inline constexpr QRgb White = qRgb(255, 255, 255);
inline constexpr QRgb Yellow = qRgb(255, 255, 0);
inline constexpr QRgb LimitUp = qRgb(128, 0, 0);     // background at the limit-up price
inline constexpr QRgb LimitDown = qRgb(0, 128, 128); // background at the limit-down price
inline constexpr QRgb Current = qRgb(0, 255, 255);   // dotted frame of the current row
inline constexpr QRgb FixedLightText = qRgb(32, 32, 32);
inline constexpr QRgb FixedDarkText = qRgb(0, 0, 0);
inline constexpr QRgb DefaultFixed = qRgb(255, 180, 180);
}  // namespace quotecolour

// How one cell looks: background (flash included), text colour, whether its text is
// drawn, and its flash counter.
struct QuoteCellLook {
    QRgb background = quotecolour::Grid;
    QRgb text = quotecolour::White;
    bool textShown = false;
    int flash = 0;
};

// ---- the table ---------------------------------------------------------------------

class C_QUOTE : public QObject {
    Q_OBJECT
public:
    // options: the display choices shared with the frame's other tables; without one
    // the table keeps its own.
    C_QUOTE(const MarketStore& store, bool chinaMode, QuoteDisplayOptions* options = nullptr,
            QObject* parent = nullptr);
    ~C_QUOTE() override;

    // New zero-filled rows from the records, row 0 selected, top 0.
    void setList(const STOCK_NAME* records, int count);
    // Names the window list file.
    void setWindowNumber(int number) { m_windowNumber = number; }
    int windowNumber() const { return m_windowNumber; }
    // QUOTE/C_WIN<n> (China mode) or QUOTE/WIN<n> below workDir. True when a file
    // was opened (the rows are replaced only when its stamp and size are right).
    bool loadWindowList(const QString& workDir);
    // Written whole through QSaveFile; false (nothing written) when no list was given.
    bool saveWindowList(const QString& workDir) const;
    QString windowListPath(const QString& workDir) const;
    // The reader behind loadWindowList(): replaces the rows when the stamp is 1.04 and
    // the size matches the row count; false (rows unchanged) otherwise.
    bool loadWindowListBytes(QByteArrayView bytes);

    // Server message kind 5: ";"-separated records of ","-separated fields.
    void applyFullRows(QByteArrayView payload);
    // Server message kind 12, sub-kind 1, without the sub-kind byte.
    void applyUpdates(QByteArrayView payload);

    // ---- the visible rows ----
    // Rows the grid can show, a partly shown one included, for a client height.
    static int rowsThatFit(int clientHeight, int rowPitch);
    // The grid was laid out and can show `rows` rows: the visible count becomes that
    // (at most 31) and the "grew" flag is set when it is more than before.
    void setRowsThatFit(int rows);
    // New first visible row (clamped); false when it did not change.
    bool topChanged(int top);
    int rowCount() const { return int(m_rows.size()); }
    int top() const { return m_top; }
    int visibleCount() const { return m_visible; }
    bool isVisibleRow(int index) const { return index >= m_top && index < m_top + m_visible && index < rowCount(); }
    // "K1;K2;..." of the visible rows (whole keys only).
    QByteArray visibleCodeList() const { return m_codeList; }
    bool visibleRowsGrew() const { return m_grew; }
    void clearGrewFlag() { m_grew = false; }

    // ---- selection and keys ----
    // Space toggles the shared percent display.
    void keyPressed(int key);
    // Current row (0-based, clamped); sets the hint and the top-left header text.
    void select(int rowIndex);
    int currentRow() const { return m_current; }
    QString hint() const { return m_hint; }
    // Directory record of the current row, found by market kind and code.
    bool selectedStock(STOCK_NAME* out) const;

    // ---- flashing ----
    // Lowers the flash counters of the visible rows by kQuoteFlashStep; true while a
    // cell of a visible row still flashes.
    bool flashStep();
    bool anyFlashing() const;

    // ---- cells and values ----
    const QuoteRow* row(int index) const;   // nullptr out of range
    int dataColumn(int displayColumn) const { return m_options->columns().dataColumn(displayColumn); }
    // Text of a cell in the mode's code page (empty before it was formatted).
    QByteArray cellText(int displayColumn, int rowIndex) const;
    // The same decoded (names by the display rule of their code page).
    QString cellDisplayText(int displayColumn, int rowIndex) const { return displayText(displayColumn, rowIndex); }
    // The decoded text kept by the table (an empty string out of range); valid until
    // the cell is formatted again.
    const QString& displayText(int displayColumn, int rowIndex) const;
    // Colours and drawing of a cell (the name column is the fixed one).
    QuoteCellLook cellLook(int displayColumn, int rowIndex) const;
    // Header cell: the title, or " <code>" of the current row in display column 0.
    QString headerText(int displayColumn) const;
    QuoteCellLook headerLook(int displayColumn) const;
    bool chinaMode() const { return m_chinaMode; }
    // Fixed-cell colour (RGB(255, 180, 180) unless the window sets another).
    void setFixedColor(QRgb rgb);
    QRgb fixedColor() const { return m_fixedColor; }
    // Server version in force; key conversion applies only below 1.18.
    void setServerVersion(double version);
    QuoteDisplayOptions& displayOptions() const { return *m_options; }

    // ---- key conversion of the older futures keys ----
    static QByteArray keyToServer(const QByteArray& key, bool chinaMode, double serverVersion);
    static QByteArray keyFromServer(const QByteArray& key, bool chinaMode, double serverVersion);

    static constexpr double kFileStamp = 1.04;
    static constexpr int kMaxUpdateRecord = 1024;   // update records this long are skipped
    static constexpr int kNoKind = -1;              // no E field seen yet in a message

signals:
    // Values, texts, colours or flash counters of these rows changed (ascending, each once).
    void rowsChanged(const QList<int>& rows);
    // The rows are about to be replaced / were replaced (a new list, the window list file).
    void aboutToReplaceRows();
    void rowsReplaced();
    // The first visible row or the visible count changed (a new visible-code list).
    void visibleRowsChanged();
    // The current row moved; the top-left header text follows it.
    void currentRowChanged(int previous, int current);
    // Titles, the column map or the fixed colour changed: every cell may look different.
    void displayChanged();

private:
    struct Cell {
        QByteArray bytes;
        mutable QString text;          // decoded on first use
        mutable bool decoded = false;
    };
    using RowCells = std::array<Cell, kQuoteDataColumns>;

    void formatRow(int index);
    void formatVisible();
    void rebuildCodeList();
    // Writes the text of one data cell into buf (at least kCellBuffer bytes); returns its length.
    int formatCell(const QuoteRow& r, int dataColumn, char* buf) const;
    static constexpr int kCellBuffer = 96;
    QString decodeText(const QByteArray& bytes, bool name = false) const;
    const Cell* cell(int displayColumn, int rowIndex) const;
    bool textDrawn(int dataColumn, const QByteArray& bytes) const;
    int findVisibleByKey(const QByteArray& key) const;
    int findVisibleByKindCode(int kind, QByteArrayView code) const;
    void applyUpdateRecord(QByteArrayView rec, double& scale, int& kind);
    void setListInternal(std::vector<QuoteRow>&& rows);
    void setSelection(int rowIndex);
    // Value of a data column of a row; marks the row and, with flash, starts the
    // cell's flash when the value is new.
    void setCell(int index, int column, double v, bool flash);
    void updateChange(int index);
    void markChanged(int index) { m_changed.push_back(index); }
    // Formats the rows marked since the last call and announces them.
    void finishChanges(bool formatMarked = true);
    void onColumnsChanged();

    const MarketStore& m_store;
    bool m_chinaMode;
    std::unique_ptr<QuoteDisplayOptions> m_ownOptions;
    QuoteDisplayOptions* m_options;
    double m_serverVersion = proto::kProtocolVersion;
    std::vector<QuoteRow> m_rows;
    // Cell texts of the rows (37 data columns each), rewritten only on change.
    std::vector<RowCells> m_cells;
    std::array<QByteArray, kQuoteDataColumns> m_titles;
    QByteArray m_topLeft;         // header cell of display column 0
    bool m_listGiven = false;
    int m_top = 0;
    int m_visible = 0;
    int m_fit = 0;
    int m_current = 0;
    bool m_grew = false;
    int m_windowNumber = 0;
    QByteArray m_codeList;
    QString m_hint;
    QRgb m_fixedColor = quotecolour::DefaultFixed;
    std::vector<int> m_changed;
};
