/*
 * Holds the rows of a quote window and the formatted code-page bytes of their cells. A list
 * arrives through setList() or a saved window list file, and server payloads change row values
 * through applyFullRows() and applyUpdates(). Each changed value marks its row, and
 * finishChanges() reports the marked rows once, sorted, through rowsChanged. Only rows in the
 * window [m_top, m_top + m_visible) are formatted, matched against server data, listed in the code
 * list and flashed. Cell text is decoded lazily on display, and colours are worked out per cell
 * from the row's values, previous close and limit prices.
 */
#include "funcwin/QuoteTable.h"

#include "foundation/FixedField.h"

#include "foundation/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

// Rows are copied byte for byte into and out of the window list file, so the file's numbers are
// little-endian; a big-endian build does not compile.
static_assert(std::endian::native == std::endian::little,
              "quote rows are written to the window list file as they are in memory");

namespace {

// ---- columns -----------------------------------------------------------------------

using F = QuoteFormat;
using K = QuoteColour;

// Indexed by data column: the GB title, the Big5 title (both UTF-8 here), the number format and
// the colour rule. The byte width of each title in the mode's code page is also the width of that
// column's cells.
const QuoteColumnInfo kColumns[kQuoteDataColumns] = {
    {"股票名称 ", "股票名稱", F::Text, K::Plain},
    {"  现价  ", "  現價  ", F::Price, K::Price},
    {"  涨跌  ", "  漲跌  ", F::Change, K::Change},
    {" 现量 ", " 現量 ", F::Volume, K::Volume},
    {"  成交量 ", " 成交量 ", F::Volume, K::Volume},
    {"  最高  ", "  最高  ", F::Price, K::Price},
    {"  最低  ", "  最低  ", F::Price, K::Price},
    {"  开盘  ", "  開盤  ", F::Price, K::Price},
    {"  昨收  ", "  昨收  ", F::Price, K::Plain},
    {" 买一价 ", " 買一價 ", F::Price, K::Price},
    {" 卖一价 ", " 賣一價 ", F::Price, K::Price},
    {" 总金额 ", " 總金額 ", F::Volume, K::Plain},
    {"买一量", "買一量", F::Volume, K::Volume},
    {" 买二价 ", " 買二價 ", F::Price, K::Price},
    {"买二量", "買二量", F::Volume, K::Volume},
    {" 买三价 ", " 買三價 ", F::Price, K::Price},
    {"买三量", "買三量", F::Volume, K::Volume},
    {" 买四价 ", " 買四價 ", F::Price, K::Price},
    {"买四量", "買四量", F::Volume, K::Volume},
    {" 买五价 ", " 買五價 ", F::Price, K::Price},
    {"买五量", "買五量", F::Volume, K::Volume},
    {"卖一量", "賣一量", F::Volume, K::Volume},
    {" 卖二价 ", " 賣二價 ", F::Price, K::Price},
    {"卖二量", "賣二量", F::Volume, K::Volume},
    {" 卖三价 ", " 賣三價 ", F::Price, K::Price},
    {"卖三量", "賣三量", F::Volume, K::Volume},
    {" 卖四价 ", " 賣四價 ", F::Price, K::Price},
    {"卖四量", "賣四量", F::Volume, K::Volume},
    {" 卖五价 ", " 賣五價 ", F::Price, K::Price},
    {"卖五量", "賣五量", F::Volume, K::Volume},
    {"未平仓", "未平倉", F::Volume, K::Volume},
    {"  均价", "  均價", F::Volume, K::Plain},
    {"总买量", "總買量", F::Volume, K::Volume},
    {"总卖量", "總賣量", F::Volume, K::Volume},
    {" 涨停价 ", " 漲停價 ", F::Price, K::Price},
    {" 跌停价 ", " 跌停價 ", F::Price, K::Price},
    {"代  号", "代  號", F::Text, K::Plain},
};

// Arrows of the change column in each code page.
constexpr char kGbUp[] = "\xA1\xF8";
constexpr char kGbDown[] = "\xA8\x8B";
constexpr char kBig5Up[] = "\xA1\xB6";
constexpr char kBig5Down[] = "\xA1\xBF";

// Decimals are clamped to 0..9 everywhere, which bounds both pow(10, d) in updates and the
// precision passed to to_chars.
constexpr int kMaxDecimals = 9;

// ---- bounded text helpers -----------------------------------------------------------


bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Whole number the way the server writes it: optional blanks and sign, digits; what
// follows the digits (a decimal point and its digits) is dropped. Saturates.
qint64 parseInt(const char* p, const char* end)
{
    // Example: "  -12.5" gives -12. kMax leaves headroom so that v * 10 + 9 cannot overflow; once
    // v reaches it, later digits are ignored.
    while (p < end && isSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    qint64 v = 0;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max() / 10 - 10;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (v < kMax)
            v = v * 10 + (*p - '0');
    }
    return negative ? -v : v;
}

// Decimal number in the C locale; 0 for no number or a value that is not finite.
double parseDec(const char* p, const char* end)
{
    // from_chars takes no leading '+', so it is skipped here. "abc", "inf" and an empty field all
    // give 0.
    while (p < end && isSpace(*p))
        ++p;
    if (p < end && *p == '+')
        ++p;
    double v = 0;
    const auto r = std::from_chars(p, end, v, std::chars_format::fixed | std::chars_format::scientific);
    if (r.ec != std::errc() || !std::isfinite(v))
        return 0;
    return v;
}

struct Piece {
    const char* begin;
    const char* end;
    int size() const { return int(end - begin); }
    bool empty() const { return begin == end; }
};

// Splits [p, end) at sep; calls fn(piece) for each piece (empty ones included);
// fn returns false to stop.
template <typename Fn>
void splitEach(const char* p, const char* end, char sep, Fn fn)
{
    // The loop runs while p <= end, so a trailing separator yields a final empty piece and an
    // empty range yields one empty piece: "a;;b;" gives "a", "", "b", "". After the last piece, p
    // is one past end and the loop stops without reading there.
    while (p <= end) {
        const char* q = static_cast<const char*>(std::memchr(p, sep, std::size_t(end - p)));
        if (!q)
            q = end;
        if (!fn(Piece{p, q}))
            return;
        p = q + 1;
    }
}

// The text up to its first NUL.
QByteArrayView textPart(QByteArrayView payload)
{
    // Payloads may carry a terminating NUL followed by other bytes; parsing stops at the NUL.
    const qsizetype nul = payload.indexOf('\0');
    return nul >= 0 ? payload.first(nul) : payload;
}

int clampDecimals(qint64 d)
{
    return int(std::clamp<qint64>(d, 0, kMaxDecimals));
}

// Fixed-point text of v with d decimals, right-aligned in width (like "%*.*f").
int formatFixed(char* buf, int cap, double v, int width, int decimals)
{
    char tmp[80];
    // Fixed notation is tried first; scientific is used only when the fixed text does not fit in
    // 80 characters (e.g. 1e300). Example: 12.5 with width 8 and 2 decimals gives "   12.50". The
    // length is returned and no NUL is written.
    auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::scientific, decimals);
    int n = r.ec == std::errc() ? int(r.ptr - tmp) : 0;
    int pad = std::max(0, width - n);
    // When padding plus text would exceed cap, the padding is dropped and the text is cut to cap.
    if (pad + n > cap) {
        pad = 0;
        n = std::min(n, cap);
    }
    std::memset(buf, ' ', std::size_t(pad));
    std::memcpy(buf + pad, tmp, std::size_t(n));
    return pad + n;
}

// Numeric value of a cell text (the number after the leading blanks).
double textValue(QByteArrayView text)
{
    return parseDec(text.begin(), text.end());
}

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

int byteLength(const QString& s)
{
    // Measures as a double-byte code page does: ASCII counts 1 and anything else counts 2, so "
    // 買一價 " is 1 + 6 + 1 = 8.
    int n = 0;
    for (QChar c : s)
        n += c.unicode() < 0x80 ? 1 : 2;
    return n;
}

struct KeyPair {
    const char* client;
    const char* server;
};
// Pairs of client and server contract keys, both compared case-insensitively.
const KeyPair kFuturesKeys[] = {
    {"A000", "7000"}, {"A001", "7000A"}, {"A002", "7000B"}, {"A003", "7001"},
    {"A004", "7001A"}, {"A005", "7001B"}, {"A006", "7002"}, {"A007", "7002A"},
    {"A008", "7002B"}, {"A009", "7003"}, {"A010", "7003A"}, {"A011", "7003B"},
};

bool keyConversionApplies(bool chinaMode, double serverVersion)
{
    // Conversion happens only outside China mode and only for a server version below 1.18.
    return !chinaMode && serverVersion < 1.18;
}

QRgb addToChannels(QRgb base, int add)
{
    // A flashing cell is brightened by adding its counter to each channel, capped at 255: a
    // channel of 240 with counter 40 gives 255.
    return qRgb(std::min(255, qRed(base) + add), std::min(255, qGreen(base) + add),
                std::min(255, qBlue(base) + add));
}

QRgb darken(QRgb base, int by)
{
    return qRgb(std::max(0, qRed(base) - by), std::max(0, qGreen(base) - by), std::max(0, qBlue(base) - by));
}

}  // namespace

// ---- columns -----------------------------------------------------------------------

const QuoteColumnInfo& quoteColumnInfo(int dataColumn)
{
    // An out-of-range index is clamped to the first or last entry rather than read out of bounds.
    return kColumns[std::clamp(dataColumn, 0, kQuoteDataColumns - 1)];
}

QString quoteColumnTitle(int dataColumn, bool chinaMode)
{
    if (dataColumn < 0 || dataColumn >= kQuoteDataColumns)
        return QStringLiteral("    ");
    const QuoteColumnInfo& c = kColumns[dataColumn];
    return QString::fromUtf8(chinaMode ? c.gbTitle : c.big5Title);
}

int quoteColumnWidth(int dataColumn, bool chinaMode)
{
    return byteLength(quoteColumnTitle(dataColumn, chinaMode));
}

// ---- key conversion ----------------------------------------------------------------

QByteArray C_QUOTE::keyToServer(const QByteArray& key, bool chinaMode, double serverVersion)
{
    // Example: "a001" gives "7000A"; a key not in the table goes to the server unchanged.
    if (!keyConversionApplies(chinaMode, serverVersion))
        return key;
    for (const KeyPair& k : kFuturesKeys) {
        if (key.compare(k.client, Qt::CaseInsensitive) == 0)
            return k.server;
    }
    return key;
}

QByteArray C_QUOTE::keyFromServer(const QByteArray& key, bool chinaMode, double serverVersion)
{
    if (!keyConversionApplies(chinaMode, serverVersion))
        return key;
    QByteArray k = key;
    // "7000 " .. "7003 " with a trailing blank stand for the plain contract keys.
    if (k.size() == 5 && k.endsWith(' '))
        k.chop(1);
    for (const KeyPair& p : kFuturesKeys) {
        if (k.compare(p.server, Qt::CaseInsensitive) == 0)
            return p.client;
    }
    return key;
}

// ---- the table ---------------------------------------------------------------------

C_QUOTE::C_QUOTE(const MarketStore& store, bool chinaMode, QuoteDisplayOptions* options, QObject* parent)
    : QObject(parent), m_store(store), m_chinaMode(chinaMode)
{
    // With no shared options, the table makes and owns its own, so m_options is never null.
    if (!options) {
        m_ownOptions = std::make_unique<QuoteDisplayOptions>();
        options = m_ownOptions.get();
    }
    m_options = options;
    connect(m_options, &QuoteDisplayOptions::percentDisplayChanged, this, [this] {
        // Toggling percent display changes only the change column's text; the visible rows are
        // reformatted and reported at once.
        formatVisible();
        finishChanges(false);
    });
    connect(m_options, &QuoteDisplayOptions::columnsChanged, this, &C_QUOTE::onColumnsChanged);
    // Titles are encoded once in the mode's code page; their byte sizes are the cell widths that
    // formatCell() uses.
    for (int k = 0; k < kQuoteDataColumns; ++k)
        m_titles[std::size_t(k)] = m_chinaMode ? CodePage::encodeGb(quoteColumnTitle(k, true))
                                               : CodePage::encodeBig5(quoteColumnTitle(k, false));
}

C_QUOTE::~C_QUOTE() = default;

QString C_QUOTE::decodeText(const QByteArray& bytes, bool name) const
{
    // Pure ASCII is taken as Latin-1, so no conversion table is involved.
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    if (m_chinaMode)
        return CodePage::decodeGb(bytes);
    // Names follow the display rule of Big5 texts; numbers and arrows are decoded as
    // they are, so that an arrow never depends on the conversion table.
    return name ? CodePage::decodeBig5ForDisplay(bytes) : CodePage::decodeBig5(bytes);
}

void C_QUOTE::setListInternal(std::vector<QuoteRow>&& rows)
{
    // This is emitted before m_rows changes, so a model reset begins while the old row count is
    // still in place.
    emit aboutToReplaceRows();
    m_rows = std::move(rows);
    m_cells.clear();
    // One RowCells per row, all empty until formatted.
    m_cells.resize(m_rows.size());
    m_top = 0;
    m_listGiven = true;
    m_changed.clear();
    // The same room as before: "grew" again when the cap hid rows (as a relayout would).
    if (m_fit > m_visible)
        m_grew = true;
    m_visible = std::min(m_fit, kQuoteMaxVisibleRows);
    formatVisible();
    rebuildCodeList();
    // The reset repaints everything, so the rows just marked by formatVisible() are not reported
    // again. setSelection() is used rather than select(), so no currentRowChanged is sent during
    // the reset.
    m_changed.clear();
    setSelection(0);
    emit rowsReplaced();
    emit visibleRowsChanged();
}

void C_QUOTE::setList(const STOCK_NAME* records, int count)
{
    std::vector<QuoteRow> rows;
    // A null pointer or a count of zero or less gives an empty list, which still counts as a given
    // list for saving.
    if (records && count > 0) {
        rows.resize(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            QuoteRow& r = rows[std::size_t(i)];
            // Values, flash counters and decimals start at zero; then the record is copied, and
            // the last byte of each text field is forced to NUL so that strnlen and fixedField
            // stay inside the field.
            std::memset(&r, 0, sizeof r);
            std::memcpy(&r.stock, &records[i], sizeof(STOCK_NAME));
            r.stock.key[sizeof r.stock.key - 1] = 0;
            r.stock.code[sizeof r.stock.code - 1] = 0;
            r.stock.name[sizeof r.stock.name - 1] = 0;
        }
    }
    setListInternal(std::move(rows));
}

const QuoteRow* C_QUOTE::row(int index) const
{
    return index >= 0 && index < rowCount() ? &m_rows[std::size_t(index)] : nullptr;
}

void C_QUOTE::setFixedColor(QRgb rgb)
{
    // Setting the same colour again emits nothing.
    if (rgb == m_fixedColor)
        return;
    m_fixedColor = rgb;
    emit displayChanged();
}

void C_QUOTE::setServerVersion(double version)
{
    m_serverVersion = version;
    // The code list holds keys in server form, which depends on the server version.
    rebuildCodeList();
}

void C_QUOTE::onColumnsChanged()
{
    // Cells of data columns that were not shown were never formatted.
    formatVisible();
    // The displayChanged that follows repaints every cell, so the marks left by reformatting are
    // dropped.
    m_changed.clear();
    emit displayChanged();
}

// ---- visible rows --------------------------------------------------------------------

int C_QUOTE::rowsThatFit(int clientHeight, int rowPitch)
{
    if (rowPitch <= 0)
        return 0;
    // Rows below the fixed header rows, rounded up so a partly shown row counts. If the header
    // takes 20 pixels of a 105-pixel client at pitch 20, then spare is 85 and (85 + 19) / 20 = 5.
    const int spare = clientHeight - kQuoteFixedRows * rowPitch;
    return spare > 0 ? (spare + rowPitch - 1) / rowPitch : 0;
}

void C_QUOTE::setRowsThatFit(int rows)
{
    m_fit = std::max(0, rows);
    if (m_fit > m_visible)
        m_grew = true;
    // The visible count is capped at kQuoteMaxVisibleRows, even when more rows fit.
    const int visible = std::min(m_fit, kQuoteMaxVisibleRows);
    const bool changed = visible != m_visible;
    m_visible = visible;
    formatVisible();
    rebuildCodeList();
    finishChanges(false);
    // This recomputes the hint and the corner text for the same row; it emits only if clamping
    // moved the selection.
    select(m_current);
    if (changed)
        emit visibleRowsChanged();
}

bool C_QUOTE::topChanged(int top)
{
    // Top is clamped to 0..rowCount - 1; false means nothing moved and nothing was redone.
    top = std::clamp(top, 0, std::max(0, rowCount() - 1));
    if (top == m_top)
        return false;
    m_top = top;
    formatVisible();
    rebuildCodeList();
    finishChanges(false);
    emit visibleRowsChanged();
    return true;
}

void C_QUOTE::rebuildCodeList()
{
    m_codeList.clear();
    const int end = std::min(m_top + m_visible, rowCount());
    for (int i = std::max(0, m_top); i < end; ++i) {
        const QuoteRow& r = m_rows[std::size_t(i)];
        // Each visible row adds its key in server form followed by ';'. On an older server outside
        // China mode, "A001" adds "7000A;".
        m_codeList += keyToServer(fixedField(r.stock.key), m_chinaMode, m_serverVersion);
        m_codeList += ';';
    }
}

// ---- formatting ----------------------------------------------------------------------

int C_QUOTE::formatCell(const QuoteRow& r, int k, char* buf) const
{
    // buf must hold kCellBuffer bytes, and no NUL is written. Name and code are copied raw up to
    // their NUL; other columns outside 1..35 give no text.
    if (k == quotecol::Name || k == quotecol::Code) {
        const char* text = k == quotecol::Name ? r.stock.name : r.stock.code;
        const std::size_t size = k == quotecol::Name ? sizeof r.stock.name : sizeof r.stock.code;
        const int n = int(strnlen(text, size));
        std::memcpy(buf, text, std::size_t(n));
        return n;
    }
    if (k < 1 || k > 35)
        return 0;
    // Numbers are right-aligned to the byte width of their title, so they line up under it.
    const int width = int(m_titles[std::size_t(k)].size());
    const int d = clampDecimals(r.decimals);
    const QuoteColumnInfo& info = kColumns[k];
    if (info.format == QuoteFormat::Price)
        return formatFixed(buf, kCellBuffer, r.value(k), width, d);
    if (info.format == QuoteFormat::Volume)
        return formatFixed(buf, kCellBuffer, r.value(k), width, 0);

    // Change column: arrow (or two blanks), then the absolute value or the percentage.
    const double change = r.value(quotecol::Change);
    const double previous = r.value(quotecol::PreviousClose);
    const char* prefix = change > 0 ? (m_chinaMode ? kGbUp : kBig5Up)
                         : change < 0 ? (m_chinaMode ? kGbDown : kBig5Down)
                                      : "  ";
    // Each arrow is two bytes in either code page, so exactly two bytes are copied, the same size
    // as the two blanks.
    buf[0] = prefix[0];
    buf[1] = prefix[1];
    int n = 2;
    if (!m_options->percentDisplay()) {
        // One byte of the buffer is kept back in each branch so the '%' always fits.
        n += formatFixed(buf + n, kCellBuffer - n - 1, std::fabs(change), 6, d);
    } else if (change != 0 && previous > 0) {
        // Example: change 0.5 and previous close 10 with 2 row decimals give 5, formatted as "
        // 5.00" in width 5, then '%'. Rows with more than 2 decimals get 3 decimals here. A zero
        // change or no previous close falls through to "    0%".
        n += formatFixed(buf + n, kCellBuffer - n - 1, std::fabs(change * 100.0 / previous), 5, d > 2 ? 3 : 2);
        buf[n++] = '%';
    } else {
        std::memcpy(buf + n, "    0%", 6);
        n += 6;
    }
    return n;
}

void C_QUOTE::formatRow(int index)
{
    const QuoteRow& r = m_rows[std::size_t(index)];
    RowCells& cells = m_cells[std::size_t(index)];
    const QuoteColumnMap& map = m_options->columns();
    char buf[kCellBuffer];
    bool changed = false;
    // Only data columns mapped to some display column are formatted, so switching in a new column
    // needs formatVisible() again.
    for (int c = 0; c < kQuoteDisplayColumns; ++c) {
        const int k = map.dataColumn(c);
        if (k < 0 || k >= kQuoteDataColumns)
            continue;
        const int n = formatCell(r, k, buf);
        Cell& cell = cells[std::size_t(k)];
        // Unchanged bytes keep their decoded text and do not mark the row, so an update that
        // changes no visible text causes no repaint.
        if (cell.bytes.size() == n && std::memcmp(cell.bytes.constData(), buf, std::size_t(n)) == 0)
            continue;
        cell.bytes = QByteArray(buf, n);
        cell.text.clear();
        cell.decoded = false;
        changed = true;
    }
    if (changed)
        markChanged(index);
}

void C_QUOTE::formatVisible()
{
    // Only the visible window is formatted; rows outside it keep whatever bytes they had when last
    // shown.
    const int end = std::min(m_top + m_visible, rowCount());
    for (int i = std::max(0, m_top); i < end; ++i)
        formatRow(i);
}

void C_QUOTE::finishChanges(bool formatMarked)
{
    // Marks are sorted and made unique so each row is reported once and in ascending order, which
    // the model's first..last range relies on. Indexes past the end of the list are dropped.
    if (m_changed.empty())
        return;
    std::sort(m_changed.begin(), m_changed.end());
    m_changed.erase(std::unique(m_changed.begin(), m_changed.end()), m_changed.end());
    if (formatMarked) {
        // formatRow() may mark rows (and so grow m_changed): walk a copy.
        const std::vector<int> marked = m_changed;
        for (int i : marked) {
            if (i >= 0 && i < rowCount())
                formatRow(i);
        }
        // formatRow() marks again at the end; those are already in the list.
        std::sort(m_changed.begin(), m_changed.end());
        m_changed.erase(std::unique(m_changed.begin(), m_changed.end()), m_changed.end());
    }
    QList<int> rows;
    rows.reserve(qsizetype(m_changed.size()));
    for (int i : m_changed) {
        if (i >= 0 && i < rowCount())
            rows.append(i);
    }
    m_changed.clear();
    if (!rows.isEmpty())
        emit rowsChanged(rows);
}

const C_QUOTE::Cell* C_QUOTE::cell(int displayColumn, int rowIndex) const
{
    if (rowIndex < 0 || rowIndex >= rowCount())
        return nullptr;
    const int k = dataColumn(displayColumn);
    if (k < 0 || k >= kQuoteDataColumns)
        return nullptr;
    // The cell is addressed by data column, so display columns mapped to the same data column
    // share one cell.
    return &m_cells[std::size_t(rowIndex)][std::size_t(k)];
}

QByteArray C_QUOTE::cellText(int displayColumn, int rowIndex) const
{
    const Cell* c = cell(displayColumn, rowIndex);
    return c ? c->bytes : QByteArray();
}

const QString& C_QUOTE::displayText(int displayColumn, int rowIndex) const
{
    static const QString kNone;
    const Cell* c = cell(displayColumn, rowIndex);
    if (!c)
        return kNone;
    // Text is decoded on first use and cached until formatRow() replaces the bytes.
    if (!c->decoded) {
        c->text = decodeText(c->bytes, dataColumn(displayColumn) == quotecol::Name);
        c->decoded = true;
    }
    return c->text;
}

QString C_QUOTE::headerText(int displayColumn) const
{
    // Once a list exists, the corner shows ' ' plus the current row's code instead of the title.
    if (displayColumn == 0 && !m_topLeft.isEmpty())
        return decodeText(m_topLeft);
    const int k = dataColumn(displayColumn);
    return k < kQuoteDataColumns ? quoteColumnTitle(k, m_chinaMode) : QStringLiteral("    ");
}

// ---- colours -------------------------------------------------------------------------

bool C_QUOTE::textDrawn(int k, const QByteArray& bytes) const
{
    // Code, name and volume-coloured columns are drawn whenever they have bytes. The change
    // column's value is read after its 2-byte arrow. Any other cell that reads as zero is left
    // blank, so a zero price shows as an empty cell.
    if (bytes.isEmpty())
        return false;
    if (k == quotecol::Code || k == quotecol::Name || kColumns[k].colour == QuoteColour::Volume)
        return true;
    if (k == quotecol::Change)
        return textValue(QByteArrayView(bytes).sliced(std::min<qsizetype>(2, bytes.size()))) != 0;
    return textValue(bytes) != 0;
}

QuoteCellLook C_QUOTE::headerLook(int displayColumn) const
{
    // Fixed cells: the fixed colour in even columns (and the corner), darker elsewhere.
    const bool light = displayColumn == 0 || (displayColumn > 0 && displayColumn % 2 == 0);
    QuoteCellLook look;
    // Column 0 and even columns use the fixed colour; odd columns are 16 darker in each channel.
    look.background = light ? m_fixedColor : darken(m_fixedColor, 16);
    look.text = light ? quotecolour::FixedLightText : quotecolour::FixedDarkText;
    look.textShown = !m_rows.empty();
    return look;
}

QuoteCellLook C_QUOTE::cellLook(int displayColumn, int index) const
{
    QuoteCellLook look;
    if (index < 0 || index >= rowCount() || displayColumn < 0 || displayColumn >= kQuoteDisplayColumns)
        return look;
    // Header rows are counted so that the striping matches the grid's own row numbers.
    const int gridRow = index + kQuoteFixedRows;
    const int k = dataColumn(displayColumn);
    const QuoteRow& r = m_rows[std::size_t(index)];
    const QByteArray& bytes = m_cells[std::size_t(index)][std::size_t(k)].bytes;

    if (displayColumn < kQuoteFixedColumns) {
        // A fixed cell is light on even grid rows and in even columns past 0, so the name column
        // alternates with the row.
        const bool light = gridRow % 2 == 0 || (displayColumn > 0 && displayColumn % 2 == 0);
        look.background = light ? m_fixedColor : darken(m_fixedColor, 16);
        look.text = light ? quotecolour::FixedLightText : quotecolour::FixedDarkText;
        look.textShown = !bytes.isEmpty();
        return look;
    }

    look.background = gridRow % 2 == 0 ? quotecolour::EvenRow : quotecolour::OddRow;
    look.flash = r.flash[k];
    if (look.flash > 0)
        look.background = addToChannels(look.background, look.flash);
    const bool shown = !bytes.isEmpty();
    const QuoteColour colour = kColumns[k].colour;
    const double reference = r.value(quotecol::PreviousClose);
    look.text = quotecolour::White;
    if (colour == QuoteColour::Price) {
        const double v = r.value(k);
        // Price-like cells are coloured against the previous close: higher is up, lower is down,
        // and equal stays white.
        if (shown && v > reference)
            look.text = quotecolour::UpText;
        else if (shown && v < reference)
            look.text = quotecolour::DownText;
        const double up = r.value(quotecol::LimitUp);
        const double down = r.value(quotecol::LimitDown);
        // Limit colours apply only when the price and both limits are positive. The limit-down
        // check runs second, so if a value meets both limits, the limit-down look wins. Example: v
        // = 10.5 with limit up 10.5 gives the limit-up background and yellow text.
        if (shown && v > 0 && up > 0 && down > 0) {
            if (v >= up) {
                look.background = quotecolour::LimitUp;
                look.text = quotecolour::Yellow;
            }
            if (v <= down) {
                look.background = quotecolour::LimitDown;
                look.text = quotecolour::DownText;
            }
        }
    } else if (colour == QuoteColour::Change) {
        // The colour follows price against previous close rather than the sign of the change
        // value.
        look.text = shown && r.value(quotecol::Price) >= reference ? quotecolour::UpText : quotecolour::DownText;
    } else if (colour == QuoteColour::Volume) {
        look.text = quotecolour::Yellow;
    }
    look.textShown = textDrawn(k, bytes);
    return look;
}

// ---- flashing ------------------------------------------------------------------------

bool C_QUOTE::flashStep()
{
    // Every positive counter in the visible rows drops by kQuoteFlashStep, but never below 0. A
    // row is reported even when its counters reach 0, so its last repaint shows the plain
    // background. The result is true while some counter stays positive. Rows scrolled out of view
    // keep their counters until they are shown again.
    bool any = false;
    const int end = std::min(m_top + m_visible, rowCount());
    for (int i = std::max(0, m_top); i < end; ++i) {
        bool lowered = false;
        for (int32_t& f : m_rows[std::size_t(i)].flash) {
            if (f <= 0)
                continue;
            f = std::max(0, f - kQuoteFlashStep);
            lowered = true;
            any = any || f > 0;
        }
        if (lowered)
            markChanged(i);
    }
    finishChanges(false);
    return any;
}

bool C_QUOTE::anyFlashing() const
{
    const int end = std::min(m_top + m_visible, rowCount());
    for (int i = std::max(0, m_top); i < end; ++i) {
        for (int32_t f : m_rows[std::size_t(i)].flash) {
            if (f > 0)
                return true;
        }
    }
    return false;
}

// ---- input ---------------------------------------------------------------------------

void C_QUOTE::keyPressed(int key)
{
    // Space (32) toggles percent display; the options then signal percentDisplayChanged, which
    // reformats the change column.
    if (key == 32)
        m_options->setPercentDisplay(!m_options->percentDisplay());
}

void C_QUOTE::setSelection(int rowIndex)
{
    // The index is clamped into the list, and an empty list clears the hint and the corner text.
    m_current = std::clamp(rowIndex, 0, std::max(0, rowCount() - 1));
    if (m_rows.empty()) {
        m_topLeft.clear();
        m_hint.clear();
        return;
    }
    const QuoteRow& r = m_rows[std::size_t(m_current)];
    const QByteArray code = fixedField(r.stock.code);
    m_hint = CodePage::displayText("目前選取股票代號為 %1", "目前选取股票代号为 %1").arg(decodeText(code));
    m_topLeft = ' ' + code;
}

void C_QUOTE::select(int rowIndex)
{
    const int previous = m_current;
    setSelection(rowIndex);
    // currentRowChanged is emitted only when the selection actually moved.
    if (previous != m_current)
        emit currentRowChanged(previous, m_current);
}

bool C_QUOTE::selectedStock(STOCK_NAME* out) const
{
    // The current row's kind and code are looked up in the market store; out may be null when only
    // the answer is wanted.
    if (m_rows.empty())
        return false;
    const QuoteRow& r = m_rows[std::size_t(m_current)];
    const QByteArray code = fixedField(r.stock.code);
    const STOCK_NAME* hit = m_store.findByKindCode(r.stock.kind, code.constData());
    if (!hit)
        return false;
    if (out)
        *out = *hit;
    return true;
}

// ---- server quotes -------------------------------------------------------------------

int C_QUOTE::findVisibleByKey(const QByteArray& key) const
{
    // Only visible rows are matched, so quotes for rows scrolled out of view are ignored. Lengths
    // must be equal, so "A00" does not match "A001".
    const int end = std::min(m_top + m_visible, rowCount());
    for (int i = std::max(0, m_top); i < end; ++i) {
        const STOCK_NAME& s = m_rows[std::size_t(i)].stock;
        const std::size_t n = strnlen(s.key, sizeof s.key);
        if (qsizetype(n) == key.size() && std::memcmp(s.key, key.constData(), n) == 0)
            return i;
    }
    return -1;
}

int C_QUOTE::findVisibleByKindCode(int kind, QByteArrayView code) const
{
    const int end = std::min(m_top + m_visible, rowCount());
    for (int i = std::max(0, m_top); i < end; ++i) {
        const STOCK_NAME& s = m_rows[std::size_t(i)].stock;
        if (s.kind != kind)
            continue;
        const std::size_t n = strnlen(s.code, sizeof s.code);
        if (qsizetype(n) == code.size() && std::memcmp(s.code, code.data(), n) == 0)
            return i;
    }
    return -1;
}

void C_QUOTE::setCell(int index, int column, double v, bool flash)
{
    QuoteRow& r = m_rows[std::size_t(index)];
    // An equal value does nothing: no flash restart and no mark.
    if (r.value(column) == v)
        return;
    // The flash counter is set before the value, so the repaint that follows already shows the
    // flash.
    if (flash)
        r.flash[column] = kQuoteFlashStart;
    r.setValue(column, v);
    markChanged(index);
}

void C_QUOTE::updateChange(int index)
{
    const QuoteRow& r = m_rows[std::size_t(index)];
    const double price = r.value(quotecol::Price);
    const double previous = r.value(quotecol::PreviousClose);
    // Change is recomputed from price and previous close and is 0 when either is missing; a new
    // change flashes.
    setCell(index, quotecol::Change, price > 0 && previous > 0 ? price - previous : 0, true);
}

namespace {

void setDecimals(QuoteRow& r, int d, bool& changed)
{
    // changed is only ever set, never cleared, so one flag can gather several updates.
    if (r.decimals != d) {
        r.decimals = d;
        changed = true;
    }
}

}  // namespace

void C_QUOTE::applyFullRows(QByteArrayView payload)
{
    // Each ';' record is "key,decimals,open,high,...", with fields in the order of kFields. Values
    // are absolute, and each rule says whether a field is read as a decimal and whether it
    // flashes.
    const QByteArrayView text = textPart(payload);
    if (text.isEmpty())
        return;
    // Field table of a full row after the key: column, read as decimal, flashing.
    struct FieldRule {
        int column;
        bool decimal;
        bool flash;
    };
    static constexpr std::array<FieldRule, 32> kFields = [] {
        std::array<FieldRule, 32> f{};
        int i = 0;
        f[std::size_t(i++)] = {-1, false, false};  // decimals
        f[std::size_t(i++)] = {quotecol::Open, true, true};
        f[std::size_t(i++)] = {quotecol::High, true, true};
        f[std::size_t(i++)] = {quotecol::Low, true, true};
        f[std::size_t(i++)] = {quotecol::Price, true, true};
        f[std::size_t(i++)] = {quotecol::TotalVolume, false, true};
        f[std::size_t(i++)] = {quotecol::PreviousClose, true, false};
        f[std::size_t(i++)] = {quotecol::CurrentVolume, false, false};
        f[std::size_t(i++)] = {quotecol::Amount, false, true};
        f[std::size_t(i++)] = {quotecol::LimitUp, true, false};
        f[std::size_t(i++)] = {quotecol::LimitDown, true, false};
        f[std::size_t(i++)] = {quotecol::OpenInterest, false, false};
        for (int l = 0; l < 5; ++l) {
            f[std::size_t(i++)] = {quotecol::BidPrice[l], true, true};
            f[std::size_t(i++)] = {quotecol::BidVolume[l], false, true};
        }
        for (int l = 0; l < 5; ++l) {
            f[std::size_t(i++)] = {quotecol::AskPrice[l], true, true};
            f[std::size_t(i++)] = {quotecol::AskVolume[l], false, true};
        }
        return f;
    }();

    splitEach(text.begin(), text.end(), ';', [&](Piece rec) {
        if (rec.empty())
            return true;
        int field = 0;   // index of the field being read (0 = key)
        int row = -1;
        splitEach(rec.begin, rec.end, ',', [&](Piece f) {
            if (field == 0) {
                // A key that leaves no room for the terminating NUL in the key field, or that
                // matches no visible row, skips the whole record.
                if (f.size() >= int(sizeof(STOCK_NAME::key)))
                    return false;
                const QByteArray key = keyFromServer(QByteArray(f.begin, f.size()), m_chinaMode, m_serverVersion);
                row = findVisibleByKey(key);
                if (row < 0)
                    return false;
            } else {
                const FieldRule& rule = kFields[std::size_t(field - 1)];
                if (rule.column < 0) {
                    bool changed = false;
                    setDecimals(m_rows[std::size_t(row)], clampDecimals(parseInt(f.begin, f.end)), changed);
                    if (changed)
                        markChanged(row);
                } else {
                    const double v = rule.decimal ? parseDec(f.begin, f.end) : double(parseInt(f.begin, f.end));
                    setCell(row, rule.column, v, rule.flash);
                }
            }
            ++field;
            // Reading stops after the 32nd field following the key.
            return field <= int(kFields.size());
        });
        // Change is recomputed only when all 32 fields were read; a record with 10 fields sets
        // those cells and leaves the change as it was.
        if (row >= 0 && field == 1 + int(kFields.size()))
            updateChange(row);
        return true;
    });
    finishChanges();
}

void C_QUOTE::applyUpdateRecord(QByteArrayView rec, double& scale, int& kind)
{
    int row = -1;
    bool priceSeen = false;
    qint64 P = 0;
    // Prices other than N come as offsets from N: value = (P - x) / scale. With B2, N1050 and
    // R-20, scale is 100, the price is 10.50 and the previous close is (1050 + 20) / 100 = 10.70.
    // The result is 0 until N has been seen, and zero results leave the cell alone.
    auto relative = [&](qint64 x) -> double {
        if (!priceSeen || (P <= 0 && x == 0))
            return 0;
        return (double(P) - double(x)) / scale;
    };
    splitEach(rec.begin(), rec.end(), ',', [&](Piece f) {
        if (f.empty())
            return true;
        const char tag = *f.begin;
        const char* v = f.begin + 1;
        const char* end = f.end;
        if (tag == 'E') {
            // Kinds are clamped to the int16 range. scale and kind are passed by reference, so
            // they carry on into later records of the same payload, which may then omit E and B.
            kind = int(std::clamp<qint64>(parseInt(v, end), std::numeric_limits<int16_t>::min(),
                                          std::numeric_limits<int16_t>::max()));
            return true;
        }
        if (tag == 'A') {
            // The code is looked up under the current kind. With no kind yet, or no visible match,
            // the lambda returns false and the rest of the record is skipped.
            row = kind == kNoKind ? -1 : findVisibleByKindCode(kind, QByteArrayView(v, end - v));
            return row >= 0;   // an unknown stock skips the rest of the record
        }
        if (row < 0)
            return true;
        switch (tag) {
        case 'B': {
            const int d = clampDecimals(parseInt(v, end));
            // scale = 10^d, for d in 0..9.
            scale = std::pow(10.0, d);
            if (!(scale > 0))
                scale = 1;
            bool changed = false;
            setDecimals(m_rows[std::size_t(row)], d, changed);
            if (changed)
                markChanged(row);
            break;
        }
        case 'N':
            P = parseInt(v, end);
            priceSeen = true;
            setCell(row, quotecol::Price, double(P) / scale, true);
            break;
        case 'R': case 'U': case 'D': case 'O': case 'H': case 'L': {
            const double value = relative(parseInt(v, end));
            if (value == 0)
                break;
            switch (tag) {
            case 'R': setCell(row, quotecol::PreviousClose, value, false); break;
            case 'U': setCell(row, quotecol::LimitUp, value, false); break;
            case 'D': setCell(row, quotecol::LimitDown, value, false); break;
            case 'O': setCell(row, quotecol::Open, value, true); break;
            case 'H': setCell(row, quotecol::High, value, true); break;
            default: setCell(row, quotecol::Low, value, true); break;
            }
            break;
        }
        case 'V': setCell(row, quotecol::TotalVolume, parseDec(v, end), true); break;
        case 'W': setCell(row, quotecol::CurrentVolume, parseDec(v, end), false); break;
        case 'M': setCell(row, quotecol::Amount, parseDec(v, end), true); break;
        case 'I': setCell(row, quotecol::OpenInterest, parseDec(v, end), true); break;
        case 'a': case 'c': {
            // Price levels are offsets from N, up to five, separated by '\''. They are skipped
            // when N is not positive or when the first level works out to 0; levels beyond the
            // count given keep their values.
            if (P <= 0)
                break;
            const int* columns = tag == 'a' ? quotecol::BidPrice : quotecol::AskPrice;
            double values[5];
            int count = 0;
            splitEach(v, end, '\'', [&](Piece p) {
                values[count++] = relative(parseInt(p.begin, p.end));
                return count < 5;
            });
            if (count == 0 || values[0] == 0)
                break;
            for (int l = 0; l < count; ++l)
                setCell(row, columns[l], values[l], true);
            break;
        }
        case 'b': case 'd': {
            // Volume levels are absolute, up to five, and each one flashes when it changes.
            const int* columns = tag == 'b' ? quotecol::BidVolume : quotecol::AskVolume;
            int count = 0;
            splitEach(v, end, '\'', [&](Piece p) {
                setCell(row, columns[count++], parseDec(p.begin, p.end), true);
                return count < 5;
            });
            break;
        }
        default:
            break;
        }
        return true;
    });
    // Change is recomputed once for each record that matched a row.
    if (row >= 0)
        updateChange(row);
}

void C_QUOTE::applyUpdates(QByteArrayView payload)
{
    const QByteArrayView text = textPart(payload);
    if (text.isEmpty())
        return;
    // Each payload starts with scale 1 and no kind; records of kMaxUpdateRecord bytes or more, and
    // empty records, are skipped.
    double scale = 1;
    int kind = kNoKind;
    splitEach(text.begin(), text.end(), ';', [&](Piece rec) {
        if (rec.size() >= kMaxUpdateRecord || rec.empty())
            return true;
        applyUpdateRecord(QByteArrayView(rec.begin, rec.size()), scale, kind);
        return true;
    });
    finishChanges();
}

// ---- window list file ----------------------------------------------------------------

QString C_QUOTE::windowListPath(const QString& workDir) const
{
    // In China mode the file is QUOTE/C_WIN<n>, otherwise QUOTE/WIN<n>, where n is the window
    // number.
    const QString name = (m_chinaMode ? QStringLiteral("C_WIN%1") : QStringLiteral("WIN%1")).arg(m_windowNumber);
    return QDir(workDir).filePath(QStringLiteral("QUOTE/") + name);
}

bool C_QUOTE::saveWindowList(const QString& workDir) const
{
    // Nothing is saved before a list has been given. The layout is an 8-byte double stamp, an
    // int32 row count, then the raw rows. QSaveFile writes to a temporary file and replaces the
    // target only on commit, so a failed write leaves the old file in place.
    if (!m_listGiven)
        return false;
    const QString path = windowListPath(workDir);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const double stamp = kFileStamp;
    const int32_t n = int32_t(m_rows.size());
    file.write(reinterpret_cast<const char*>(&stamp), sizeof stamp);
    file.write(reinterpret_cast<const char*>(&n), sizeof n);
    if (n > 0)
        file.write(reinterpret_cast<const char*>(m_rows.data()), qint64(n) * qint64(sizeof(QuoteRow)));
    return file.commit();
}

bool C_QUOTE::loadWindowListBytes(QByteArrayView bytes)
{
    // 12 = 8-byte stamp + 4-byte count. The size must match the count exactly, so a truncated or
    // padded file is refused without changes.
    constexpr qint64 kHeader = 12;
    if (bytes.size() < kHeader)
        return false;
    double stamp = 0;
    int32_t n = 0;
    std::memcpy(&stamp, bytes.data(), sizeof stamp);
    std::memcpy(&n, bytes.data() + 8, sizeof n);
    if (stamp != kFileStamp || n < 0 || qint64(bytes.size()) != kHeader + qint64(n) * qint64(sizeof(QuoteRow)))
        return false;
    std::vector<QuoteRow> rows(static_cast<std::size_t>(n));
    if (n > 0)
        std::memcpy(rows.data(), bytes.data() + kHeader, std::size_t(n) * sizeof(QuoteRow));
    // Loaded rows are brought back into range: NUL-ended text fields, decimals in 0..9, non-finite
    // values set to 0, and flash counters in 0..kQuoteFlashStart.
    for (QuoteRow& r : rows) {
        r.stock.key[sizeof r.stock.key - 1] = 0;
        r.stock.code[sizeof r.stock.code - 1] = 0;
        r.stock.name[sizeof r.stock.name - 1] = 0;
        r.decimals = clampDecimals(r.decimals);
        for (double& v : r.values) {
            if (!std::isfinite(v))
                v = 0;
        }
        for (int32_t& f : r.flash)
            f = std::clamp<int32_t>(f, 0, kQuoteFlashStart);
    }
    setListInternal(std::move(rows));
    return true;
}

bool C_QUOTE::loadWindowList(const QString& workDir)
{
    QFile file(windowListPath(workDir));
    // false only when the file cannot be opened; a file that was opened gives true even if its
    // contents were refused.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Read the header first: a file whose size does not match its row count is not
    // read any further.
    const QByteArray header = file.read(12);
    bool loaded = false;
    if (header.size() == 12) {
        int32_t n = 0;
        std::memcpy(&n, header.constData() + 8, sizeof n);
        if (n >= 0 && file.size() == 12 + qint64(n) * qint64(sizeof(QuoteRow)))
            loaded = loadWindowListBytes(header + file.readAll());
    }
    // The rows stay as they are when the file was not right; the selection goes back
    // to the first row either way.
    if (!loaded)
        select(0);
    return true;
}
