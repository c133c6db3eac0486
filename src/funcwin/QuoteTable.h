#pragma once

// The quote table of a function window: one row of quotes per stock of the
// window's list, 36 display columns chosen from 37 data columns, the parsers of
// the two server quote texts (full rows and lettered updates), cell flashing,
// and the window list file. It paints into its own off-screen image; the grid
// widget (ui/QuoteGrid) only shows that image and forwards input.

#include "market/MarketStore.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class QPainter;

// ---- the row record ----------------------------------------------------------------

inline constexpr int kQuoteDataColumns = 37;     // data columns 0..36
inline constexpr int kQuoteDisplayColumns = 36;  // display columns 0..35
inline constexpr int kQuoteMaxVisibleRows = 31;
inline constexpr int kQuoteFixedRows = 1;        // the header row
inline constexpr int kQuoteFixedColumns = 1;     // the name column
inline constexpr int kQuoteFlashStart = 100;

// Data columns with a meaning of their own.
namespace quotecol {
inline constexpr int Name = 0, Price = 1, Change = 2, CurrentVolume = 3, TotalVolume = 4,
                     High = 5, Low = 6, Open = 7, PreviousClose = 8, Bid1 = 9, Ask1 = 10,
                     Amount = 11, Bid1Volume = 12, OpenInterest = 30, Average = 31,
                     TotalBid = 32, TotalAsk = 33, LimitUp = 34, LimitDown = 35, Code = 36;
// Bid / ask price and volume columns of levels 1..5 (index 0..4).
inline constexpr int BidPrice[5] = {9, 13, 15, 17, 19};
inline constexpr int BidVolume[5] = {12, 14, 16, 18, 20};
inline constexpr int AskPrice[5] = {10, 22, 24, 26, 28};
inline constexpr int AskVolume[5] = {21, 23, 25, 27, 29};
}  // namespace quotecol

#pragma pack(push, 1)
// One stock's quotes; also the unit of the window list file, so the layout is
// binding (little-endian).
struct QuoteRow {
    STOCK_NAME stock;          // 0: key, code, name, kind, ...
    char reserved1[12];        // 76
    double values[35];         // 88: data columns 1..35 (column k at values[k - 1])
    char reserved2[8];         // 368
    int32_t decimals;          // 376
    int32_t flash[37];         // 380: flash counter per data column, 0 = none
    char reserved3[296];       // 528

    double value(int column) const { return column >= 1 && column <= 35 ? values[column - 1] : 0.0; }
    void setValue(int column, double v) { if (column >= 1 && column <= 35) values[column - 1] = v; }
};
#pragma pack(pop)
static_assert(sizeof(QuoteRow) == 824);
static_assert(offsetof(QuoteRow, stock) == 0);
static_assert(offsetof(QuoteRow, reserved1) == 76);
static_assert(offsetof(QuoteRow, values) == 88);
static_assert(offsetof(QuoteRow, reserved2) == 368);
static_assert(offsetof(QuoteRow, decimals) == 376);
static_assert(offsetof(QuoteRow, flash) == 380);
static_assert(offsetof(QuoteRow, reserved3) == 528);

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

// Process-wide map of display columns 0..35 to data columns, shared by every
// quote table. Identity by default; display column 0 always shows the name.
class QuoteColumnMap {
public:
    static int count() { return kQuoteDisplayColumns; }
    // Data column shown by a display column (0 for an index out of range). A value
    // above 36 never comes out of the setter; it shows four spaces as the title.
    static int dataColumn(int displayColumn);
    // Sets entries 1..35 from entries[0..n-1] (entry i+1 = entries[i]); a value
    // outside 0..36 leaves that entry at its identity value. Entries past n keep
    // their value.
    static void setEntries(const int* entries, int n);
    static void reset();   // identity
private:
    static std::array<int, kQuoteDisplayColumns>& table();
};

// ---- the table ---------------------------------------------------------------------

class C_QUOTE {
public:
    C_QUOTE(const MarketStore& store, bool chinaMode);
    ~C_QUOTE();
    C_QUOTE(const C_QUOTE&) = delete;
    C_QUOTE& operator=(const C_QUOTE&) = delete;

    // New zero-filled rows from the records, row 0 selected, top 0, laid out.
    void setList(const STOCK_NAME* records, int count);
    // Names the window list file.
    void setWindowNumber(int number);
    int windowNumber() const { return m_windowNumber; }
    // QUOTE/C_WIN<n> (China mode) or QUOTE/WIN<n> below workDir. True when a file
    // was opened (the rows are replaced only when its stamp and size are right).
    bool loadWindowList(const QString& workDir);
    // Written whole through QSaveFile; false (nothing written) when no list was given.
    bool saveWindowList(const QString& workDir) const;
    QString windowListPath(const QString& workDir) const;
    // The reader behind loadWindowList(): replaces the rows when the stamp is 1.04 and
    // the size matches the row count; false (rows unchanged) otherwise.
    bool loadWindowListBytes(const QByteArray& bytes);

    // Server message kind 5: ";"-separated records of ","-separated fields.
    void applyFullRows(const char* payload, int length);
    // Server message kind 12, sub-kind 1, without the sub-kind byte.
    void applyUpdates(const char* payload, int length);
    // Animation tick: reformats the visible rows at most every 60 ms.
    void periodicRefresh(qint64 nowMs);
    // New first visible row; false when it did not change.
    bool topChanged(int top);
    // Space toggles the process-wide percent display and reformats.
    void keyPressed(int key);
    // Current row (0-based, clamped); sets the hint and the top-left header text.
    void select(int rowIndex);
    // Directory record of the current row, found by market kind and code.
    bool selectedStock(STOCK_NAME* out) const;
    // "K1;K2;..." of the visible rows (whole keys only).
    QByteArray visibleCodeList() const { return m_codeList; }
    bool visibleRowsGrew() const { return m_grew; }
    void clearGrewFlag() { m_grew = false; }
    // Image size, rows that fit (at most 31), column widths; reformats.
    void layout(QSize clientSize);

    int rowCount() const { return int(m_rows.size()); }
    int top() const { return m_top; }
    int visibleCount() const { return m_visible; }
    int currentRow() const { return m_current; }
    QString hint() const { return m_hint; }
    const QImage& image() const { return m_image; }
    // Paints every visible cell (and the header) into image().
    void paintAll();
    // True (and cleared) when a cell text, the selection or the layout changed
    // since the last call: the grid repaints then.
    bool takeDirty() { const bool d = m_dirty; m_dirty = false; return d; }

    // ---- geometry for the grid widget ----
    int rowHeight() const { return m_rowHeight; }       // default row height
    int rowPitch() const { return m_rowHeight + kGridLineWidth; }
    int columnWidth(int displayColumn) const;
    // First scrolled display column shown after the fixed name column (1..35).
    int leftColumn() const { return m_leftColumn; }
    void setLeftColumn(int column);
    // Grid cell at a point of the client area: display column and row index
    // (-1 for the header row); false outside any cell.
    bool cellAt(QPoint pos, int* displayColumn, int* rowIndex) const;
    // Rectangle of a cell (rowIndex -1 = header) in the client area; empty when hidden.
    QRect cellRect(int displayColumn, int rowIndex) const;
    static constexpr int kGridLineWidth = 1;

    // ---- cells and values ----
    const QuoteRow* row(int index) const;   // nullptr out of range
    // Text of a data cell in the mode's code page (empty before it was formatted).
    QByteArray cellText(int displayColumn, int rowIndex) const;
    // The same decoded for painting; rowIndex -1 gives the header cell.
    QString cellDisplayText(int displayColumn, int rowIndex) const;
    bool chinaMode() const { return m_chinaMode; }
    // Fixed-cell colour (RGB(255, 180, 180) unless the window sets another).
    void setFixedColor(QRgb rgb) { m_fixedColor = rgb; }
    // Server version in force; key conversion applies only below 1.18.
    void setServerVersion(double version) { m_serverVersion = version; }

    // ---- process-wide percent display of the change column ----
    static bool percentDisplay();
    static void setPercentDisplay(bool on);

    // ---- key conversion of the older futures keys ----
    static QByteArray keyToServer(const QByteArray& key, bool chinaMode, double serverVersion);
    static QByteArray keyFromServer(const QByteArray& key, bool chinaMode, double serverVersion);

    static constexpr double kFileStamp = 1.04;
    static constexpr int kMaxUpdateRecord = 1024;   // update records this long are skipped
    static constexpr int kNoKind = -1;              // no E field seen yet in a message
    static constexpr qint64 kRefreshIntervalMs = 60;

private:
    void reformatVisible();
    void formatRow(int index);
    // Writes the text of one data cell into buf (at least kCellBuffer bytes); returns its length.
    int formatCell(const QuoteRow& r, int dataColumn, char* buf) const;
    static constexpr int kCellBuffer = 96;
    QString decodeText(const QByteArray& bytes, bool name = false) const;
    void paintCell(int displayColumn, int gridRow, const QRect& rect);
    void loadTitles();
    int findVisibleByKey(const QByteArray& key) const;
    int findVisibleByKindCode(int kind, const QByteArray& code) const;
    void applyUpdateRecord(const char* rec, int len, double& scale, int& kind);
    void setListInternal(std::vector<QuoteRow>&& rows);

    const MarketStore& m_store;
    bool m_chinaMode;
    double m_serverVersion = 2.209;
    std::vector<QuoteRow> m_rows;
    // Cell texts of the rows (37 data columns each), rewritten only on change.
    std::vector<std::array<QByteArray, kQuoteDataColumns>> m_cells;
    std::array<QByteArray, kQuoteDataColumns> m_titles;
    std::array<int, kQuoteDisplayColumns> m_widths{};
    QByteArray m_topLeft;         // header cell of display column 0
    bool m_listGiven = false;
    int m_top = 0;
    int m_visible = 0;
    int m_current = 0;
    int m_leftColumn = 1;
    int m_rowHeight = 16;
    bool m_grew = false;
    int m_windowNumber = 0;
    qint64 m_lastRefresh = 0;
    bool m_refreshed = false;
    QByteArray m_codeList;
    QString m_hint;
    QImage m_image;
    QSize m_clientSize;
    QRgb m_fixedColor = 0xFFFFB4B4;
    bool m_dirty = true;
    bool m_haveFonts = false;
    QFont m_font, m_boldFont;
    int m_ascent = 12;
    int m_boldAscent = 12;
    QPainter* m_painter = nullptr;   // set while paintAll() runs
    const QFont* m_paintFont = nullptr;
    QRgb m_paintPen = 0;
    bool m_paintPenSet = false;
    bool m_fixedPitch = false;
    int m_digit = 7;
    int m_boldDigit = 7;
    QRawFont m_boldRaw;
    std::array<quint32, 128> m_boldGlyphs{};
    bool m_glyphsReady = false;
    QList<quint32> m_glyphIndexes;
    QList<QPointF> m_glyphPositions;
};
