#include "funcwin/QuoteTable.h"

#include "foundation/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <QSaveFile>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

static_assert(std::endian::native == std::endian::little,
              "quote rows are written to the window list file as they are in memory");

namespace {

// ---- columns -----------------------------------------------------------------------

using F = QuoteFormat;
using K = QuoteColour;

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

constexpr int kMaxDecimals = 9;

bool g_percentDisplay = false;

// Colours of the cells.
constexpr QRgb kEvenRow = qRgb(40, 0, 40);
constexpr QRgb kOddRow = qRgb(20, 0, 20);
constexpr QRgb kGridColour = qRgb(20, 0, 20);
constexpr QRgb kGridLine = qRgb(72, 56, 72);
constexpr QRgb kUpText = qRgb(255, 63, 63);
constexpr QRgb kDownText = qRgb(0, 255, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kYellow = qRgb(255, 255, 0);
constexpr QRgb kMaroon = qRgb(128, 0, 0);
constexpr QRgb kTeal = qRgb(0, 128, 128);
constexpr QRgb kAqua = qRgb(0, 255, 255);

// ---- bounded text helpers -----------------------------------------------------------

QByteArray fieldText(const char* field, std::size_t size)
{
    return QByteArray(field, qsizetype(strnlen(field, size)));
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Whole number the way the server writes it: optional blanks and sign, digits; what
// follows the digits (a decimal point and its digits) is dropped. Saturates.
qint64 parseInt(const char* p, const char* end)
{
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
    while (p <= end) {
        const char* q = static_cast<const char*>(std::memchr(p, sep, std::size_t(end - p)));
        if (!q)
            q = end;
        if (!fn(Piece{p, q}))
            return;
        p = q + 1;
    }
}

// Length of the text up to its first NUL, within length.
int textLength(const char* payload, int length)
{
    if (!payload || length <= 0)
        return 0;
    const void* nul = std::memchr(payload, 0, std::size_t(length));
    return nul ? int(static_cast<const char*>(nul) - payload) : length;
}

int clampDecimals(qint64 d)
{
    return int(std::clamp<qint64>(d, 0, kMaxDecimals));
}

// Fixed-point text of v with d decimals, right-aligned in width (like "%*.*f").
int formatFixed(char* buf, int cap, double v, int width, int decimals)
{
    char tmp[80];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::scientific, decimals);
    int n = r.ec == std::errc() ? int(r.ptr - tmp) : 0;
    int pad = std::max(0, width - n);
    if (pad + n > cap) {
        pad = 0;
        n = std::min(n, cap);
    }
    std::memset(buf, ' ', std::size_t(pad));
    std::memcpy(buf + pad, tmp, std::size_t(n));
    return pad + n;
}

// Numeric value of a cell text (the number after the leading blanks).
double textValue(const char* p, int n)
{
    return parseDec(p, p + std::max(0, n));
}

int byteLength(const QString& s)
{
    int n = 0;
    for (QChar c : s)
        n += c.unicode() < 0x80 ? 1 : 2;
    return n;
}

struct KeyPair {
    const char* client;
    const char* server;
};
const KeyPair kFuturesKeys[] = {
    {"A000", "7000"}, {"A001", "7000A"}, {"A002", "7000B"}, {"A003", "7001"},
    {"A004", "7001A"}, {"A005", "7001B"}, {"A006", "7002"}, {"A007", "7002A"},
    {"A008", "7002B"}, {"A009", "7003"}, {"A010", "7003A"}, {"A011", "7003B"},
};

bool keyConversionApplies(bool chinaMode, double serverVersion)
{
    return !chinaMode && serverVersion < 1.18;
}

QRgb addToChannels(QRgb base, int add)
{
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

std::array<int, kQuoteDisplayColumns>& QuoteColumnMap::table()
{
    static std::array<int, kQuoteDisplayColumns> map = [] {
        std::array<int, kQuoteDisplayColumns> m{};
        for (int i = 0; i < kQuoteDisplayColumns; ++i)
            m[std::size_t(i)] = i;
        return m;
    }();
    return map;
}

int QuoteColumnMap::dataColumn(int displayColumn)
{
    if (displayColumn < 0 || displayColumn >= kQuoteDisplayColumns)
        return 0;
    return table()[std::size_t(displayColumn)];
}

void QuoteColumnMap::setEntries(const int* entries, int n)
{
    if (!entries)
        return;
    auto& m = table();
    for (int i = 0; i < n && i + 1 < kQuoteDisplayColumns; ++i) {
        const int v = entries[i];
        m[std::size_t(i + 1)] = (v >= 0 && v < kQuoteDataColumns) ? v : i + 1;
    }
}

void QuoteColumnMap::reset()
{
    auto& m = table();
    for (int i = 0; i < kQuoteDisplayColumns; ++i)
        m[std::size_t(i)] = i;
}

// ---- key conversion ----------------------------------------------------------------

QByteArray C_QUOTE::keyToServer(const QByteArray& key, bool chinaMode, double serverVersion)
{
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

bool C_QUOTE::percentDisplay() { return g_percentDisplay; }
void C_QUOTE::setPercentDisplay(bool on) { g_percentDisplay = on; }

// ---- the table ---------------------------------------------------------------------

C_QUOTE::C_QUOTE(const MarketStore& store, bool chinaMode)
    : m_store(store), m_chinaMode(chinaMode)
{
    m_haveFonts = QGuiApplication::instance() != nullptr;
    if (m_haveFonts) {
        const ProgramFont pf = CodePage::programFont(chinaMode);
        QFont f;
        f.setFamilies(pf.families);
        f.setPointSize(pf.pointSize);
        f.setFixedPitch(pf.fixedPitch);
        f.setStyleHint(QFont::Monospace);
        m_font = f;
        m_boldFont = f;
        m_boldFont.setBold(true);
    }
    loadTitles();
    layout(QSize(0, 0));
}

C_QUOTE::~C_QUOTE() = default;

void C_QUOTE::loadTitles()
{
    for (int k = 0; k < kQuoteDataColumns; ++k)
        m_titles[std::size_t(k)] = m_chinaMode ? CodePage::encodeGb(quoteColumnTitle(k, true))
                                               : CodePage::encodeBig5(quoteColumnTitle(k, false));
}

QString C_QUOTE::decodeText(const QByteArray& bytes, bool name) const
{
    bool ascii = true;
    for (char c : bytes) {
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    if (m_chinaMode)
        return CodePage::decodeGb(bytes);
    // Names follow the display rule of Big5 texts; numbers and arrows are decoded as
    // they are, so that an arrow never depends on the conversion table.
    return name ? CodePage::decodeBig5ForDisplay(bytes) : CodePage::decodeBig5(bytes);
}

void C_QUOTE::setListInternal(std::vector<QuoteRow>&& rows)
{
    m_rows = std::move(rows);
    m_cells.assign(m_rows.size(), {});
    m_top = 0;
    m_current = 0;
    m_listGiven = true;
    m_dirty = true;
    layout(m_clientSize);
}

void C_QUOTE::setList(const STOCK_NAME* records, int count)
{
    std::vector<QuoteRow> rows;
    if (records && count > 0) {
        rows.resize(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            QuoteRow& r = rows[std::size_t(i)];
            std::memset(&r, 0, sizeof r);
            std::memcpy(&r.stock, &records[i], sizeof(STOCK_NAME));
            r.stock.key[sizeof r.stock.key - 1] = 0;
            r.stock.code[sizeof r.stock.code - 1] = 0;
            r.stock.name[sizeof r.stock.name - 1] = 0;
        }
    }
    setListInternal(std::move(rows));
}

void C_QUOTE::setWindowNumber(int number)
{
    m_windowNumber = number;
}

const QuoteRow* C_QUOTE::row(int index) const
{
    return index >= 0 && index < rowCount() ? &m_rows[std::size_t(index)] : nullptr;
}

// ---- layout and geometry -------------------------------------------------------------

void C_QUOTE::layout(QSize clientSize)
{
    m_clientSize = clientSize.expandedTo(QSize(0, 0));
    if (!m_clientSize.isEmpty()) {
        if (m_image.size() != m_clientSize)
            m_image = QImage(m_clientSize, QImage::Format_RGB32);
        m_image.fill(Qt::white);
    } else {
        m_image = QImage();
    }

    int charWidth = 7;
    if (m_haveFonts) {
        const QFontMetrics bold(m_boldFont);
        const QFontMetrics regular(m_font);
        m_boldDigit = bold.horizontalAdvance(QLatin1Char('0'));
        m_digit = regular.horizontalAdvance(QLatin1Char('0'));
        // Fixed pitch by measurement (the font database does not always say so).
        m_fixedPitch = bold.horizontalAdvance(QLatin1Char('W')) == m_boldDigit &&
                       bold.horizontalAdvance(QLatin1Char('.')) == m_boldDigit &&
                       regular.horizontalAdvance(QLatin1Char('W')) == m_digit &&
                       bold.horizontalAdvance(QLatin1Char(' ')) == m_boldDigit &&
                       regular.horizontalAdvance(QLatin1Char(' ')) == m_digit;
        m_rowHeight = bold.height() + 3;
        // ASCII glyphs of the bold font, for the numbers (fixed pitch only).
        m_glyphsReady = false;
        if (m_fixedPitch) {
            m_boldRaw = QRawFont::fromFont(m_boldFont);
            if (m_boldRaw.isValid()) {
                m_glyphsReady = true;
                for (int c = 0; c < 128; ++c) {
                    const QChar ch = QChar(c >= 32 && c < 127 ? c : '?');
                    const QList<quint32> idx = m_boldRaw.glyphIndexesForString(QString(ch));
                    m_boldGlyphs[std::size_t(c)] = idx.isEmpty() ? 0 : idx.first();
                    if (c >= '0' && c <= '9' && (idx.isEmpty() || idx.first() == 0))
                        m_glyphsReady = false;
                }
                // The run is drawn with the raw font's own advances ignored; its digits
                // must be as wide as the measured ones.
                if (m_glyphsReady) {
                    const QList<QPointF> adv = m_boldRaw.advancesForGlyphIndexes(QList<quint32>{m_boldGlyphs['0']});
                    m_glyphsReady = !adv.isEmpty() && qRound(adv.first().x()) == m_boldDigit;
                }
            }
        }
        m_boldAscent = bold.ascent();
        m_ascent = QFontMetrics(m_font).ascent();
        // The title's width, but at least that of as many digits as the title has
        // bytes (the field width of its numbers): a CJK glyph of the fallback fonts is
        // not always two digits wide, and the numbers must not be cut.
        const int digit = bold.horizontalAdvance(QLatin1Char('0'));
        for (int c = 0; c < kQuoteDisplayColumns; ++c) {
            const int k = QuoteColumnMap::dataColumn(c);
            const QString title = k < kQuoteDataColumns ? quoteColumnTitle(k, m_chinaMode) : QStringLiteral("    ");
            const int bytes = k < kQuoteDataColumns ? quoteColumnWidth(k, m_chinaMode) : 4;
            m_widths[std::size_t(c)] = std::max(bold.horizontalAdvance(title), bytes * digit) + 4;
        }
    } else {
        m_rowHeight = 15;
        for (int c = 0; c < kQuoteDisplayColumns; ++c) {
            const int k = QuoteColumnMap::dataColumn(c);
            const int w = k < kQuoteDataColumns ? quoteColumnWidth(k, m_chinaMode) : 4;
            m_widths[std::size_t(c)] = w * charWidth + 4;
        }
    }

    const int pitch = rowPitch();
    const int spare = m_clientSize.height() - kQuoteFixedRows * pitch;
    const int fit = spare > 0 ? (spare + pitch - 1) / pitch : 0;
    if (fit > m_visible)
        m_grew = true;
    m_visible = std::min(fit, kQuoteMaxVisibleRows);
    m_dirty = true;

    reformatVisible();
    select(m_current);
}

int C_QUOTE::columnWidth(int displayColumn) const
{
    if (displayColumn < 0 || displayColumn >= kQuoteDisplayColumns)
        return 0;
    return m_widths[std::size_t(displayColumn)];
}

void C_QUOTE::setLeftColumn(int column)
{
    column = std::clamp(column, kQuoteFixedColumns, kQuoteDisplayColumns - 1);
    if (column != m_leftColumn) {
        m_leftColumn = column;
        m_dirty = true;
    }
}

QRect C_QUOTE::cellRect(int displayColumn, int rowIndex) const
{
    if (displayColumn < 0 || displayColumn >= kQuoteDisplayColumns)
        return {};
    int x = 0;
    if (displayColumn > 0) {
        if (displayColumn < m_leftColumn)
            return {};
        x = columnWidth(0) + kGridLineWidth;
        for (int c = m_leftColumn; c < displayColumn; ++c)
            x += columnWidth(c) + kGridLineWidth;
    }
    int y = 0;
    if (rowIndex >= 0) {
        if (rowIndex < m_top || rowIndex >= m_top + m_visible)
            return {};
        y = (kQuoteFixedRows + rowIndex - m_top) * rowPitch();
    }
    return QRect(x, y, columnWidth(displayColumn), m_rowHeight);
}

bool C_QUOTE::cellAt(QPoint pos, int* displayColumn, int* rowIndex) const
{
    if (pos.x() < 0 || pos.y() < 0)
        return false;
    const int pitch = rowPitch();
    const int gridRow = pos.y() / pitch;
    const int index = gridRow == 0 ? -1 : m_top + gridRow - kQuoteFixedRows;
    if (gridRow > 0 && gridRow > m_visible)
        return false;
    int column = -1;
    int x = columnWidth(0) + kGridLineWidth;
    if (pos.x() < x) {
        column = 0;
    } else {
        for (int c = m_leftColumn; c < kQuoteDisplayColumns; ++c) {
            x += columnWidth(c) + kGridLineWidth;
            if (pos.x() < x) {
                column = c;
                break;
            }
        }
    }
    if (column < 0)
        return false;
    if (displayColumn)
        *displayColumn = column;
    if (rowIndex)
        *rowIndex = index;
    return true;
}

// ---- formatting ----------------------------------------------------------------------

int C_QUOTE::formatCell(const QuoteRow& r, int k, char* buf) const
{
    if (k == quotecol::Name || k == quotecol::Code) {
        const char* text = k == quotecol::Name ? r.stock.name : r.stock.code;
        const std::size_t size = k == quotecol::Name ? sizeof r.stock.name : sizeof r.stock.code;
        const int n = int(strnlen(text, size));
        std::memcpy(buf, text, std::size_t(n));
        return n;
    }
    if (k < 1 || k > 35)
        return 0;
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
    buf[0] = prefix[0];
    buf[1] = prefix[1];
    int n = 2;
    if (!g_percentDisplay) {
        n += formatFixed(buf + n, kCellBuffer - n - 1, std::fabs(change), 6, d);
    } else if (change != 0 && previous > 0) {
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
    QuoteRow& r = m_rows[std::size_t(index)];
    auto& cells = m_cells[std::size_t(index)];
    char buf[kCellBuffer];
    for (int c = 0; c < kQuoteDisplayColumns; ++c) {
        const int k = QuoteColumnMap::dataColumn(c);
        if (k < 0 || k >= kQuoteDataColumns)
            continue;
        const int n = formatCell(r, k, buf);
        QByteArray& cell = cells[std::size_t(k)];
        const bool same = cell.size() == n && std::memcmp(cell.constData(), buf, std::size_t(n)) == 0;
        if (!same || r.flash[k] > 0) {
            if (!same)
                cell = QByteArray(buf, n);
            m_dirty = true;
        }
    }
}

void C_QUOTE::reformatVisible()
{
    m_codeList.clear();
    const int end = std::min(m_top + m_visible, rowCount());
    for (int i = std::max(0, m_top); i < end; ++i) {
        formatRow(i);
        const QuoteRow& r = m_rows[std::size_t(i)];
        m_codeList += keyToServer(fieldText(r.stock.key, sizeof r.stock.key), m_chinaMode, m_serverVersion);
        m_codeList += ';';
    }
}

QByteArray C_QUOTE::cellText(int displayColumn, int rowIndex) const
{
    if (rowIndex < 0 || rowIndex >= rowCount())
        return {};
    const int k = QuoteColumnMap::dataColumn(displayColumn);
    if (k < 0 || k >= kQuoteDataColumns)
        return {};
    return m_cells[std::size_t(rowIndex)][std::size_t(k)];
}

QString C_QUOTE::cellDisplayText(int displayColumn, int rowIndex) const
{
    if (rowIndex < 0) {
        if (displayColumn == 0 && !m_topLeft.isEmpty())
            return decodeText(m_topLeft);
        const int k = QuoteColumnMap::dataColumn(displayColumn);
        return k < kQuoteDataColumns ? quoteColumnTitle(k, m_chinaMode) : QStringLiteral("    ");
    }
    return decodeText(cellText(displayColumn, rowIndex), QuoteColumnMap::dataColumn(displayColumn) == quotecol::Name);
}

// ---- input ---------------------------------------------------------------------------

void C_QUOTE::periodicRefresh(qint64 nowMs)
{
    const qint64 since = nowMs - m_lastRefresh;
    if (m_refreshed && since >= 0 && since < kRefreshIntervalMs)
        return;
    m_refreshed = true;
    m_lastRefresh = nowMs;
    reformatVisible();
}

bool C_QUOTE::topChanged(int top)
{
    top = std::clamp(top, 0, std::max(0, rowCount() - 1));
    if (top == m_top)
        return false;
    m_top = top;
    m_dirty = true;
    reformatVisible();
    return true;
}

void C_QUOTE::keyPressed(int key)
{
    if (key != 32)
        return;
    g_percentDisplay = !g_percentDisplay;
    reformatVisible();
}

void C_QUOTE::select(int rowIndex)
{
    m_current = std::clamp(rowIndex, 0, std::max(0, rowCount() - 1));
    m_dirty = true;
    if (m_rows.empty()) {
        m_topLeft.clear();
        m_hint.clear();
        return;
    }
    const QuoteRow& r = m_rows[std::size_t(m_current)];
    const QByteArray code = fieldText(r.stock.code, sizeof r.stock.code);
    m_hint = CodePage::displayText("目前選取股票代號為 %1", "目前选取股票代号为 %1").arg(decodeText(code));
    m_topLeft = ' ' + code;
}

bool C_QUOTE::selectedStock(STOCK_NAME* out) const
{
    if (m_rows.empty())
        return false;
    const QuoteRow& r = m_rows[std::size_t(m_current)];
    const QByteArray code = fieldText(r.stock.code, sizeof r.stock.code);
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
    const int end = std::min(m_top + m_visible, rowCount());
    for (int i = std::max(0, m_top); i < end; ++i) {
        const STOCK_NAME& s = m_rows[std::size_t(i)].stock;
        const std::size_t n = strnlen(s.key, sizeof s.key);
        if (qsizetype(n) == key.size() && std::memcmp(s.key, key.constData(), n) == 0)
            return i;
    }
    return -1;
}

int C_QUOTE::findVisibleByKindCode(int kind, const QByteArray& code) const
{
    const int end = std::min(m_top + m_visible, rowCount());
    for (int i = std::max(0, m_top); i < end; ++i) {
        const STOCK_NAME& s = m_rows[std::size_t(i)].stock;
        if (s.kind != kind)
            continue;
        const std::size_t n = strnlen(s.code, sizeof s.code);
        if (qsizetype(n) == code.size() && std::memcmp(s.code, code.constData(), n) == 0)
            return i;
    }
    return -1;
}

namespace {

void setFlashing(QuoteRow& r, int column, double v)
{
    if (r.value(column) != v)
        r.flash[column] = kQuoteFlashStart;
    r.setValue(column, v);
}

void updateChange(QuoteRow& r)
{
    const double price = r.value(quotecol::Price);
    const double previous = r.value(quotecol::PreviousClose);
    const double change = price > 0 && previous > 0 ? price - previous : 0;
    setFlashing(r, quotecol::Change, change);
}

}  // namespace

void C_QUOTE::applyFullRows(const char* payload, int length)
{
    const int n = textLength(payload, length);
    if (n <= 0)
        return;
    // Field table of a full row after the key: column, read as decimal, flashing.
    struct FieldRule {
        int column;
        bool decimal;
        bool flash;
    };
    static const std::array<FieldRule, 32> kFields = [] {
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

    const char* text = payload;
    splitEach(text, text + n, ';', [&](Piece rec) {
        if (rec.empty())
            return true;
        int field = 0;   // index of the field being read (0 = key)
        int row = -1;
        splitEach(rec.begin, rec.end, ',', [&](Piece f) {
            if (field == 0) {
                if (f.size() >= int(sizeof(STOCK_NAME::key)))
                    return false;
                const QByteArray key = keyFromServer(QByteArray(f.begin, f.size()), m_chinaMode, m_serverVersion);
                row = findVisibleByKey(key);
                if (row < 0)
                    return false;
            } else {
                QuoteRow& r = m_rows[std::size_t(row)];
                const FieldRule& rule = kFields[std::size_t(field - 1)];
                if (rule.column < 0) {
                    r.decimals = clampDecimals(parseInt(f.begin, f.end));
                } else {
                    const double v = rule.decimal ? parseDec(f.begin, f.end) : double(parseInt(f.begin, f.end));
                    if (rule.flash)
                        setFlashing(r, rule.column, v);
                    else
                        r.setValue(rule.column, v);
                }
            }
            ++field;
            return field <= int(kFields.size());
        });
        if (row >= 0 && field == 1 + int(kFields.size()))
            updateChange(m_rows[std::size_t(row)]);
        return true;
    });
    reformatVisible();
}

void C_QUOTE::applyUpdateRecord(const char* rec, int len, double& scale, int& kind)
{
    int row = -1;
    bool priceSeen = false;
    qint64 P = 0;
    auto relative = [&](qint64 x) -> double {
        if (!priceSeen || (P <= 0 && x == 0))
            return 0;
        return (double(P) - double(x)) / scale;
    };
    splitEach(rec, rec + len, ',', [&](Piece f) {
        if (f.empty())
            return true;
        const char tag = *f.begin;
        const char* v = f.begin + 1;
        const char* end = f.end;
        if (tag == 'E') {
            kind = int(std::clamp<qint64>(parseInt(v, end), std::numeric_limits<int16_t>::min(),
                                          std::numeric_limits<int16_t>::max()));
            return true;
        }
        if (tag == 'A') {
            row = kind == kNoKind ? -1 : findVisibleByKindCode(kind, QByteArray(v, int(end - v)));
            return row >= 0;   // an unknown stock skips the rest of the record
        }
        if (row < 0)
            return true;
        QuoteRow& r = m_rows[std::size_t(row)];
        switch (tag) {
        case 'B': {
            const int d = clampDecimals(parseInt(v, end));
            scale = std::pow(10.0, d);
            if (!(scale > 0))
                scale = 1;
            r.decimals = d;
            break;
        }
        case 'N':
            P = parseInt(v, end);
            priceSeen = true;
            setFlashing(r, quotecol::Price, double(P) / scale);
            break;
        case 'R': case 'U': case 'D': case 'O': case 'H': case 'L': {
            const double value = relative(parseInt(v, end));
            if (value == 0)
                break;
            switch (tag) {
            case 'R': r.setValue(quotecol::PreviousClose, value); break;
            case 'U': r.setValue(quotecol::LimitUp, value); break;
            case 'D': r.setValue(quotecol::LimitDown, value); break;
            case 'O': setFlashing(r, quotecol::Open, value); break;
            case 'H': setFlashing(r, quotecol::High, value); break;
            default: setFlashing(r, quotecol::Low, value); break;
            }
            break;
        }
        case 'V': setFlashing(r, quotecol::TotalVolume, parseDec(v, end)); break;
        case 'W': r.setValue(quotecol::CurrentVolume, parseDec(v, end)); break;
        case 'M': setFlashing(r, quotecol::Amount, parseDec(v, end)); break;
        case 'I': setFlashing(r, quotecol::OpenInterest, parseDec(v, end)); break;
        case 'a': case 'c': {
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
                setFlashing(r, columns[l], values[l]);
            break;
        }
        case 'b': case 'd': {
            const int* columns = tag == 'b' ? quotecol::BidVolume : quotecol::AskVolume;
            int count = 0;
            splitEach(v, end, '\'', [&](Piece p) {
                setFlashing(r, columns[count++], parseDec(p.begin, p.end));
                return count < 5;
            });
            break;
        }
        default:
            break;
        }
        return true;
    });
    if (row >= 0)
        updateChange(m_rows[std::size_t(row)]);
}

void C_QUOTE::applyUpdates(const char* payload, int length)
{
    const int n = textLength(payload, length);
    if (n <= 0)
        return;
    double scale = 1;
    int kind = kNoKind;
    splitEach(payload, payload + n, ';', [&](Piece rec) {
        if (rec.size() >= kMaxUpdateRecord || rec.empty())
            return true;
        applyUpdateRecord(rec.begin, rec.size(), scale, kind);
        return true;
    });
    reformatVisible();
}

// ---- painting ------------------------------------------------------------------------

void C_QUOTE::paintCell(int displayColumn, int gridRow, const QRect& rect)
{
    // Painter state is set up by paintAll(); this paints one cell through m_painter.
    QPainter& p = *m_painter;
    const bool fixed = gridRow < kQuoteFixedRows || displayColumn < kQuoteFixedColumns;
    const bool hasRows = !m_rows.empty();
    const int index = gridRow - kQuoteFixedRows;
    const int k = QuoteColumnMap::dataColumn(displayColumn);

    QRgb background;
    QRgb textColour;
    QString text;
    const QByteArray* asciiText = nullptr;   // drawn from the glyph table, no shaping
    bool drawText = false;
    QFont* font = &m_boldFont;
    int ascent = m_boldAscent;
    QPoint origin = rect.topLeft();

    if (fixed) {
        if (gridRow > 0 && (index < 0 || index >= rowCount())) {
            p.fillRect(rect, QColor::fromRgb(kGridColour));
            return;
        }
        const bool light = (gridRow > 0 && gridRow % 2 == 0) || (displayColumn > 0 && displayColumn % 2 == 0) ||
                           (gridRow == 0 && displayColumn == 0);
        background = light ? m_fixedColor : darken(m_fixedColor, 16);
        textColour = light ? qRgb(32, 32, 32) : qRgb(0, 0, 0);
        font = &m_font;
        ascent = m_ascent;
        origin += QPoint(1, 1);
        text = gridRow == 0 ? cellDisplayText(displayColumn, -1) : cellDisplayText(displayColumn, index);
        drawText = hasRows && !text.isEmpty();
    } else {
        if (index < 0 || index >= rowCount()) {
            p.fillRect(rect, QColor::fromRgb(kGridColour));
            return;
        }
        QuoteRow& r = m_rows[std::size_t(index)];
        background = gridRow % 2 == 0 ? kEvenRow : kOddRow;
        if (k >= 0 && k < kQuoteDataColumns && r.flash[k] > 0) {
            r.flash[k] = std::max(0, r.flash[k] - 2);
            if (r.flash[k] > 0)
                background = addToChannels(background, r.flash[k]);
        }
        static const QByteArray kNoText;
        const QByteArray& bytes = k < kQuoteDataColumns ? m_cells[std::size_t(index)][std::size_t(k)] : kNoText;
        const bool shown = !bytes.isEmpty();
        const QuoteColour colour = k < kQuoteDataColumns ? kColumns[k].colour : QuoteColour::Plain;
        const double reference = r.value(quotecol::PreviousClose);
        textColour = kWhite;
        if (colour == QuoteColour::Price) {
            const double v = r.value(k);
            if (shown && v > reference)
                textColour = kUpText;
            else if (shown && v < reference)
                textColour = kDownText;
            const double up = r.value(quotecol::LimitUp);
            const double down = r.value(quotecol::LimitDown);
            if (shown && v > 0 && up > 0 && down > 0) {
                if (v >= up) {
                    background = kMaroon;
                    textColour = kYellow;
                }
                if (v <= down) {
                    background = kTeal;
                    textColour = kDownText;
                }
            }
        } else if (colour == QuoteColour::Change) {
            textColour = shown && r.value(quotecol::Price) >= reference ? kUpText : kDownText;
        } else if (colour == QuoteColour::Volume) {
            textColour = kYellow;
        }
        if (shown) {
            if (k == quotecol::Code || colour == QuoteColour::Volume || k == quotecol::Name)
                drawText = true;
            else if (k == quotecol::Change)
                drawText = textValue(bytes.constData() + 2, int(bytes.size()) - 2) != 0;
            else
                drawText = textValue(bytes.constData(), int(bytes.size())) != 0;
            if (drawText) {
                bool ascii = true;
                for (char ch : bytes) {
                    if (uchar(ch) >= 0x80) {
                        ascii = false;
                        break;
                    }
                }
                if (ascii && m_glyphsReady)
                    asciiText = &bytes;
                else
                    text = decodeText(bytes, k == quotecol::Name);
            }
        }
    }

    p.fillRect(rect, QColor::fromRgb(background));
    if (!hasRows)
        return;
    if (drawText && m_haveFonts) {
        if (m_paintFont != font) {
            p.setFont(*font);
            m_paintFont = font;
        }
        if (!m_paintPenSet || m_paintPen != textColour) {
            p.setPen(QColor::fromRgb(textColour));
            m_paintPen = textColour;
            m_paintPenSet = true;
        }
        if (asciiText) {
            // Numbers: one glyph run from the table of ASCII glyphs, cut at the cell's edge.
            const int advance = m_boldDigit;
            const int room = std::max(0, (rect.right() + 1 - origin.x()) / std::max(1, advance));
            const int n = std::min(int(asciiText->size()), room);
            m_glyphIndexes.resize(n);
            m_glyphPositions.resize(n);
            for (int i = 0; i < n; ++i) {
                m_glyphIndexes[i] = m_boldGlyphs[uchar(asciiText->at(i)) & 0x7F];
                m_glyphPositions[i] = QPointF(i * advance, 0);
            }
            QGlyphRun run;
            run.setRawFont(m_boldRaw);
            run.setGlyphIndexes(m_glyphIndexes);
            run.setPositions(m_glyphPositions);
            p.drawGlyphRun(QPointF(origin.x(), origin.y() + ascent), run);
            text.clear();
        }
        // Clipping is costly: only texts that may pass the cell's right edge are clipped
        // (every text of a font that is not fixed pitch, and any non-ASCII text).
        bool fits = false;
        if (m_fixedPitch) {
            fits = true;
            for (QChar ch : text) {
                if (ch.unicode() >= 0x80) {
                    fits = false;
                    break;
                }
            }
            const int advance = font == &m_boldFont ? m_boldDigit : m_digit;
            fits = fits && (origin.x() - rect.left()) + int(text.size()) * advance <= rect.width();
        }
        if (!text.isEmpty()) {
            if (!fits)
                p.setClipRect(rect);
            p.drawText(origin + QPoint(0, ascent), text);
            if (!fits)
                p.setClipping(false);
        }
    }
    if (!fixed && index == m_current) {
        m_paintPenSet = false;
        QPen pen(QColor::fromRgb(kAqua));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

void C_QUOTE::paintAll()
{
    if (m_image.isNull())
        return;
    QPainter p(&m_image);
    m_painter = &p;
    m_paintFont = nullptr;
    m_paintPenSet = false;
    const QColor line = QColor::fromRgb(kGridLine);
    const int width = m_image.width();
    const int pitch = rowPitch();
    const int gridRows = kQuoteFixedRows + m_visible;
    for (int gr = 0; gr < gridRows; ++gr) {
        const int y = gr * pitch;
        if (y >= m_image.height())
            break;
        // Grid lines: the one below the row, and the one right of every column.
        p.fillRect(QRect(0, y + m_rowHeight, width, kGridLineWidth), line);
        int lineX = columnWidth(0);
        p.fillRect(QRect(lineX, y, kGridLineWidth, m_rowHeight), line);
        for (int c = m_leftColumn; c < kQuoteDisplayColumns && lineX < width; ++c) {
            lineX += kGridLineWidth + columnWidth(c);
            p.fillRect(QRect(lineX, y, kGridLineWidth, m_rowHeight), line);
        }
        const int index = gr == 0 ? -1 : m_top + gr - kQuoteFixedRows;
        const int gridRow = gr == 0 ? 0 : index + kQuoteFixedRows;
        int x = 0;
        paintCell(0, gridRow, QRect(x, y, columnWidth(0), m_rowHeight));
        x += columnWidth(0) + kGridLineWidth;
        for (int c = m_leftColumn; c < kQuoteDisplayColumns && x < width; ++c) {
            paintCell(c, gridRow, QRect(x, y, columnWidth(c), m_rowHeight));
            x += columnWidth(c) + kGridLineWidth;
        }
        if (x < width)
            p.fillRect(QRect(x, y, width - x, pitch), QColor::fromRgb(kGridColour));
    }
    const int bottom = gridRows * pitch;
    if (bottom < m_image.height())
        p.fillRect(QRect(0, bottom, width, m_image.height() - bottom), QColor::fromRgb(kGridColour));
    m_painter = nullptr;
}

// ---- window list file ----------------------------------------------------------------

QString C_QUOTE::windowListPath(const QString& workDir) const
{
    const QString name = (m_chinaMode ? QStringLiteral("C_WIN%1") : QStringLiteral("WIN%1")).arg(m_windowNumber);
    return QDir(workDir).filePath(QStringLiteral("QUOTE/") + name);
}

bool C_QUOTE::saveWindowList(const QString& workDir) const
{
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

bool C_QUOTE::loadWindowListBytes(const QByteArray& bytes)
{
    constexpr qint64 kHeader = 12;
    if (bytes.size() < kHeader)
        return false;
    double stamp = 0;
    int32_t n = 0;
    std::memcpy(&stamp, bytes.constData(), sizeof stamp);
    std::memcpy(&n, bytes.constData() + 8, sizeof n);
    if (stamp != kFileStamp || n < 0 || qint64(bytes.size()) != kHeader + qint64(n) * qint64(sizeof(QuoteRow)))
        return false;
    std::vector<QuoteRow> rows(static_cast<std::size_t>(n));
    if (n > 0)
        std::memcpy(rows.data(), bytes.constData() + kHeader, std::size_t(n) * sizeof(QuoteRow));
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
    if (!loaded) {
        // The rows stay as they are; the selection goes back to the first row.
        m_current = 0;
        layout(m_clientSize);
    }
    return true;
}
