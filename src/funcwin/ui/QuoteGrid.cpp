/*
 * Draws a C_QUOTE table as a custom grid. A QuoteModel gives the cell texts and colours, and the
 * table holds the top row, the current row and the visible row count. The widget keeps the column
 * widths, the left scrolled column and two scroll bars, which syncBars() brings into step. Model
 * signals lead to onRowsChanged() and repaintValues(), which merge dirty rectangles and repaint at
 * most once per kMinValueRepaintMs. Painting walks the grid rows from the header down, drawing
 * column 0 and then the columns from m_leftColumn. Bold ASCII values are drawn as one glyph run,
 * and other texts come from a cache of shaped glyph runs. Mouse, wheel and keys move the top and
 * current rows through scrollToTop() and setCurrentRow().
 */
#include "funcwin/ui/QuoteGrid.h"

#include "funcwin/QuoteModel.h"
#include "funcwin/QuoteTable.h"

#include "foundation/CodePage.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace {
constexpr int kWheelRows = 3;   // rows per wheel notch
}  // namespace

// This constructor makes its own model over the table, parented to the grid; the other one uses a
// model it is given.
QuoteGrid::QuoteGrid(C_QUOTE& table, QWidget* parent)
    : QWidget(parent), m_model(new QuoteModel(table, this)), m_vbar(new QScrollBar(Qt::Vertical, this)),
      m_hbar(new QScrollBar(Qt::Horizontal, this))
{
    init();
}

QuoteGrid::QuoteGrid(QuoteModel* model, QWidget* parent)
    : QWidget(parent), m_model(model), m_vbar(new QScrollBar(Qt::Vertical, this)),
      m_hbar(new QScrollBar(Qt::Horizontal, this))
{
    init();
}

C_QUOTE& QuoteGrid::table() const
{
    return m_model->table();
}

void QuoteGrid::init()
{
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent() fills every pixel of the exposed rectangle, either with the grid or with the
    // window colour, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    connect(m_vbar, &QScrollBar::valueChanged, this, &QuoteGrid::onVerticalBar);
    connect(m_hbar, &QScrollBar::valueChanged, this, &QuoteGrid::onHorizontalBar);

    // A flush is armed only by repaintValues(), and only when the last paint was too recent.
    m_valueRepaint.setSingleShot(true);
    connect(&m_valueRepaint, &QTimer::timeout, this, &QuoteGrid::flushValueRepaints);

    // Changes come from the model; nothing is polled.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& tl, const QModelIndex& br) { onRowsChanged(tl.row(), br.row()); });
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation o, int first, int last) {
        // A horizontal header change repaints just the header row, which is the first rowPitch()
        // pixels.
        if (o == Qt::Horizontal)
            repaintValues(QRect(0, 0, tableArea().width(), rowPitch()));
        else
            onRowsChanged(first, last);
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &QuoteGrid::refresh);
    connect(&table(), &C_QUOTE::visibleRowsChanged, this, &QuoteGrid::refresh);
    // A display change can alter titles and column kinds, so the widths are measured again before
    // the refresh.
    connect(&table(), &C_QUOTE::displayChanged, this, [this] {
        measureColumns();
        refresh();
    });

    // The font is measured first because measureColumns() uses m_boldDigit.
    measureFont();
    measureColumns();
}

QSize QuoteGrid::sizeHint() const
{
    // The hint is 20 rows high, with the pitch kept at least 1.
    return QSize(640, 20 * std::max(1, rowPitch()));
}

// ---- fonts and columns ----------------------------------------------------------------

void QuoteGrid::measureFont()
{
    const ProgramFont pf = CodePage::programFont(table().chinaMode());
    QFont f;
    f.setFamilies(pf.families);
    f.setPointSize(pf.pointSize);
    f.setFixedPitch(pf.fixedPitch);
    f.setStyleHint(QFont::Monospace);
    m_font = f;
    m_boldFont = f;
    m_boldFont.setBold(true);
    // Shaped runs depend on the font, so both caches are emptied.
    for (auto& cache : m_shaped)
        cache.clear();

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
    // A row is the bold font's height plus 3 pixels.
    m_rowHeight = bold.height() + 3;
    m_boldAscent = bold.ascent();
    m_ascent = regular.ascent();
    // ASCII glyphs of the bold font, for the numbers (fixed pitch only).
    m_glyphsReady = false;
    if (m_fixedPitch) {
        m_boldRaw = QRawFont::fromFont(m_boldFont);
        if (m_boldRaw.isValid()) {
            m_glyphsReady = true;
            for (int c = 0; c < 128; ++c) {
                // Control codes and 127 take the '?' glyph, so any 7-bit character later finds a
                // filled slot.
                const QChar ch = QChar(c >= 32 && c < 127 ? c : '?');
                const QList<quint32> idx = m_boldRaw.glyphIndexesForString(QString(ch));
                m_boldGlyphs[std::size_t(c)] = idx.isEmpty() ? 0 : idx.first();
                // A digit with no glyph, or with glyph 0, turns off the glyph-run path.
                if (c >= '0' && c <= '9' && (idx.isEmpty() || idx.first() == 0))
                    m_glyphsReady = false;
            }
            // The run is drawn with the raw font's own advances ignored; its digits
            // must be as wide as the measured ones.
            if (m_glyphsReady) {
                const QList<QPointF> adv = m_boldRaw.advancesForGlyphIndexes(QList<quint32>{m_boldGlyphs['0']});
                // The raw font's '0' advance, rounded, must equal the measured digit advance; for
                // example, 7.4 rounds to 7 and passes only if m_boldDigit is 7.
                m_glyphsReady = !adv.isEmpty() && qRound(adv.first().x()) == m_boldDigit;
            }
        }
    }
}

void QuoteGrid::measureColumns()
{
    // The title's width, but at least that of as many digits as the title has bytes
    // (the field width of its numbers): a CJK glyph of the fallback fonts is not
    // always two digits wide, and the numbers must not be cut.
    const QFontMetrics bold(m_boldFont);
    const bool china = table().chinaMode();
    for (int c = 0; c < kQuoteDisplayColumns; ++c) {
        const int k = table().dataColumn(c);
        // Display columns whose data column is out of range get a four-space title and a width of
        // 4 bytes.
        const QString title = k < kQuoteDataColumns ? quoteColumnTitle(k, china) : QStringLiteral("    ");
        const int bytes = k < kQuoteDataColumns ? quoteColumnWidth(k, china) : 4;
        // Example: a title 50 pixels wide, 8 bytes and a 7-pixel digit give max(50, 56) + 4 = 60
        // pixels.
        m_widths[std::size_t(c)] = std::max(bold.horizontalAdvance(title), bytes * m_boldDigit) + 4;
    }
}

int QuoteGrid::columnWidth(int displayColumn) const
{
    if (displayColumn < 0 || displayColumn >= kQuoteDisplayColumns)
        return 0;
    return m_widths[std::size_t(displayColumn)];
}

// ---- layout and scrolling ---------------------------------------------------------------

QSize QuoteGrid::tableArea() const
{
    // isVisibleTo(this) reads the bar's own visibility, so the area is right even before the grid
    // is shown.
    const int w = width() - (m_vbar->isVisibleTo(this) ? m_vbar->sizeHint().width() : 0);
    const int h = height() - (m_hbar->isVisibleTo(this) ? m_hbar->sizeHint().height() : 0);
    return QSize(std::max(0, w), std::max(0, h));
}

// Rows that are shown whole (the last visible row may be cut by the bottom edge).
int QuoteGrid::wholeRows() const
{
    const int pitch = std::max(1, rowPitch());
    // One pitch is taken off for the header row. Example: a 400-pixel area with pitch 20 gives
    // (400 - 20) / 20 = 19, clamped to 1..visibleCount.
    return std::clamp((tableArea().height() - pitch) / pitch, 1, std::max(1, table().visibleCount()));
}

void QuoteGrid::relayout()
{
    const int vw = m_vbar->sizeHint().width();
    const int hh = m_hbar->sizeHint().height();
    // The vertical bar runs down the right edge and the horizontal bar along the bottom, and each
    // stops short of the corner between them.
    m_vbar->setGeometry(width() - vw, 0, vw, std::max(0, height() - hh));
    m_hbar->setGeometry(0, height() - hh, std::max(0, width() - vw), hh);
    measureColumns();
    // The table is told how many rows fit at this height before syncBars() reads its counts.
    table().setRowsThatFit(C_QUOTE::rowsThatFit(tableArea().height(), rowPitch()));
    syncBars();
    update();
    emit laidOut();
}

void QuoteGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void QuoteGrid::syncBars()
{
    // While m_syncing is set, the valueChanged handlers ignore the bars, so setting their values
    // does not feed back into scrollToTop() or setLeftColumn().
    m_syncing = true;
    const QSize area = tableArea();
    const int whole = wholeRows();
    // The range lets the last full page end at the last row, and a page step is one screen of
    // whole rows.
    m_vbar->setRange(0, std::max(0, table().rowCount() - whole));
    m_vbar->setPageStep(whole);
    m_vbar->setSingleStep(1);
    m_vbar->setValue(table().top());

    // Last left column that still fills the width with the columns after it.
    int maxLeft = kQuoteFixedColumns;
    const int room = area.width() - columnWidth(0) - kGridLineWidth;
    int used = 0;
    // The columns are summed from the last one leftwards, and the first column that overflows the
    // room beyond column 0 ends the walk. Example, with grid lines ignored: room 300 and the last
    // three columns 100, 120 and 110 wide give sums 100, 220 and 330, so maxLeft is the second
    // column from the end. If everything fits, the range collapses to kQuoteFixedColumns.
    for (int c = kQuoteDisplayColumns - 1; c >= kQuoteFixedColumns; --c) {
        used += columnWidth(c) + kGridLineWidth;
        if (used > room) {
            maxLeft = std::min(kQuoteDisplayColumns - 1, c + 1);
            break;
        }
    }
    m_hbar->setRange(kQuoteFixedColumns, maxLeft);
    m_hbar->setPageStep(4);
    m_hbar->setValue(m_leftColumn);
    m_syncing = false;
}

void QuoteGrid::refresh()
{
    syncBars();
    update();
}

void QuoteGrid::onVerticalBar(int value)
{
    if (!m_syncing)
        scrollToTop(value);
}

void QuoteGrid::onHorizontalBar(int value)
{
    if (!m_syncing)
        setLeftColumn(value);
}

void QuoteGrid::setLeftColumn(int column)
{
    // The left column stays between the first scrolling column and the last column.
    column = std::clamp(column, kQuoteFixedColumns, kQuoteDisplayColumns - 1);
    if (column == m_leftColumn)
        return;
    m_leftColumn = column;
    update();
}

void QuoteGrid::scrollToTop(int top)
{
    // The top is clamped so the last page stays full, and topRowChanged is emitted only when
    // topChanged() returns true.
    top = std::clamp(top, 0, std::max(0, table().rowCount() - wholeRows()));
    if (table().topChanged(top))
        emit topRowChanged(table().top());
}

void QuoteGrid::setCurrentRow(int row)
{
    if (table().rowCount() <= 0)
        return;
    row = std::clamp(row, 0, table().rowCount() - 1);
    const int whole = wholeRows();
    // The row is kept among the whole rows: above the top it becomes the top, and below the last
    // whole row it becomes the last. Example: with top 10 and 19 whole rows, row 30 scrolls the
    // top to 12.
    if (row < table().top())
        scrollToTop(row);
    else if (row >= table().top() + whole)
        scrollToTop(row - whole + 1);
    // The change is judged before select(), so the signal fires only for a different row.
    const bool changed = row != table().currentRow();
    table().select(row);
    if (changed)
        emit currentRowChanged(row);
}

void QuoteGrid::onRowsChanged(int first, int last)
{
    // Only the part of the range that is on screen is repainted.
    const C_QUOTE& t = table();
    // Example: if rows 5..40 changed with top 10 and 19 visible rows, the range is cut to 10..28.
    first = std::max(first, t.top());
    last = std::min(last, t.top() + t.visibleCount() - 1);
    if (first > last)
        return;
    // kQuoteFixedRows shifts the data rows down below the header.
    const int y = (kQuoteFixedRows + first - t.top()) * rowPitch();
    const int h = (last - first + 1) * rowPitch();
    repaintValues(QRect(0, y, tableArea().width(), h));
}

void QuoteGrid::repaintValues(const QRect& rect)
{
    // Dirty rectangles build up in one region while they wait.
    m_valueDirt += rect;
    // A timer that is already running will cover the new rectangle.
    if (m_valueRepaint.isActive())
        return;
    // Before the first paint the full interval counts as elapsed, so the first change repaints at
    // once. A later change that comes sooner is delayed by kMinValueRepaintMs minus the time
    // elapsed.
    const qint64 since = m_lastPaint.isValid() ? m_lastPaint.elapsed() : qint64(kMinValueRepaintMs);
    if (since >= kMinValueRepaintMs)
        flushValueRepaints();
    else
        m_valueRepaint.start(int(kMinValueRepaintMs - since));
}

void QuoteGrid::flushValueRepaints()
{
    if (!m_valueDirt.isEmpty())
        update(m_valueDirt);
    m_valueDirt = QRegion();
}

// ---- geometry ------------------------------------------------------------------------

QRect QuoteGrid::cellRect(int displayColumn, int rowIndex) const
{
    if (displayColumn < 0 || displayColumn >= kQuoteDisplayColumns)
        return {};
    int x = 0;
    if (displayColumn > 0) {
        // Scrolling columns left of m_leftColumn are off screen and have no rectangle, while
        // column 0 always sits at x = 0.
        if (displayColumn < m_leftColumn)
            return {};
        x = columnWidth(0) + kGridLineWidth;
        for (int c = m_leftColumn; c < displayColumn; ++c)
            x += columnWidth(c) + kGridLineWidth;
    }
    int y = 0;
    // A negative row index means the header at y = 0; rows outside the visible window have no
    // rectangle.
    if (rowIndex >= 0) {
        const C_QUOTE& t = table();
        if (rowIndex < t.top() || rowIndex >= t.top() + t.visibleCount())
            return {};
        y = (kQuoteFixedRows + rowIndex - t.top()) * rowPitch();
    }
    // The height is m_rowHeight and leaves out the grid line below.
    return QRect(x, y, columnWidth(displayColumn), m_rowHeight);
}

std::optional<QuoteGrid::Cell> QuoteGrid::cellAt(QPoint pos) const
{
    if (pos.x() < 0 || pos.y() < 0)
        return std::nullopt;
    const C_QUOTE& t = table();
    // Grid row 0 is the header, which is reported as row -1.
    const int gridRow = pos.y() / rowPitch();
    if (gridRow > 0 && gridRow > t.visibleCount())
        return std::nullopt;
    // Column 0 comes first, then the columns from m_leftColumn. A point on a grid line counts as
    // the column to its left, and a point past the last column gives no cell.
    int x = columnWidth(0) + kGridLineWidth;
    if (pos.x() < x)
        return Cell{0, gridRow == 0 ? -1 : t.top() + gridRow - kQuoteFixedRows};
    for (int c = m_leftColumn; c < kQuoteDisplayColumns; ++c) {
        x += columnWidth(c) + kGridLineWidth;
        if (pos.x() < x)
            return Cell{c, gridRow == 0 ? -1 : t.top() + gridRow - kQuoteFixedRows};
    }
    return std::nullopt;
}

// ---- painting --------------------------------------------------------------------------

void QuoteGrid::paintCell(QPainter& p, int displayColumn, int rowIndex, const QRect& rect)
{
    const QuoteModel& model = *m_model;
    const bool header = rowIndex < 0;
    const bool fixed = header || displayColumn < kQuoteFixedColumns;
    // Visible rows past the table's row count are filled with the grid colour.
    if (!header && rowIndex >= m_paintRows) {
        p.fillRect(rect, QColor::fromRgb(quotecolour::Grid));
        return;
    }
    if (header) {
        const QuoteModel::HeaderLook h = model.headerCell(displayColumn);
        p.fillRect(rect, QColor::fromRgb(h.background));
        // Header texts are drawn only when the table has rows.
        if (m_paintRows > 0)
            paintText(p, h.text, h.foreground, true, rect);
        return;
    }
    const QuoteModel::CellLook c = model.cell(rowIndex, displayColumn);
    p.fillRect(rect, QColor::fromRgb(c.background));
    paintText(p, *c.text, c.foreground, fixed, rect);
    if (!fixed && c.current) {
        // The dotted frame changes the painter's pen, so the pen cache is marked stale for the
        // next paintText().
        m_paintPenSet = false;
        QPen pen(QColor::fromRgb(quotecolour::Current));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

void QuoteGrid::paintText(QPainter& p, const QString& text, QRgb colour, bool fixed, const QRect& rect)
{
    if (text.isEmpty())
        return;
    // Fixed cells and headers use the regular font at a 1-pixel inset, and value cells use bold at
    // the corner.
    const QFont* font = fixed ? &m_font : &m_boldFont;
    const int ascent = fixed ? m_ascent : m_boldAscent;
    const QPoint origin = rect.topLeft() + (fixed ? QPoint(1, 1) : QPoint(0, 0));
    // Font and pen are set only when they differ from the last ones used in this paint;
    // paintGrid() resets both at its start.
    if (m_paintFont != font) {
        p.setFont(*font);
        m_paintFont = font;
    }
    if (!m_paintPenSet || m_paintPen != colour) {
        p.setPen(QColor::fromRgb(colour));
        m_paintPen = colour;
        m_paintPenSet = true;
    }
    bool ascii = true;
    for (QChar ch : text) {
        if (ch.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    // The glyph-run path handles value cells with ASCII text when the glyph table is usable,
    // placing each character at a multiple of the digit advance.
    if (!fixed && ascii && m_glyphsReady) {
        // Numbers: one glyph run from the table of ASCII glyphs, cut at the cell's edge.
        const int advance = m_boldDigit;
        // Characters that do not fit whole are dropped, not clipped. Example: 60 pixels from the
        // origin to the right edge with an advance of 7 hold 8 characters, so a 10-character
        // number shows its first 8.
        const int room = std::max(0, (rect.right() + 1 - origin.x()) / std::max(1, advance));
        const int n = std::min(int(text.size()), room);
        m_glyphIndexes.resize(n);
        m_glyphPositions.resize(n);
        for (int i = 0; i < n; ++i) {
            // The 0x7F mask keeps the index inside the 128-entry table.
            m_glyphIndexes[i] = m_boldGlyphs[text.at(i).unicode() & 0x7F];
            m_glyphPositions[i] = QPointF(i * advance, 0);
        }
        m_glyphRun.setGlyphIndexes(m_glyphIndexes);
        m_glyphRun.setPositions(m_glyphPositions);
        p.drawGlyphRun(QPointF(origin.x(), origin.y() + ascent), m_glyphRun);
        return;
    }
    // Clipping is costly: only texts that may pass the cell's right edge are
    // clipped (every text of a font that is not fixed pitch, and any non-ASCII text).
    const int advance = fixed ? m_digit : m_boldDigit;
    // Only fixed-pitch ASCII text whose advances end inside the cell is drawn unclipped.
    const bool fits =
        m_fixedPitch && ascii && (origin.x() - rect.left()) + int(text.size()) * advance <= rect.width();
    const QPointF baseline(origin.x(), origin.y() + ascent);
    const QList<QGlyphRun>& runs = shapedText(text, fixed);
    if (fits) {
        for (const QGlyphRun& run : runs)
            p.drawGlyphRun(baseline, run);
    } else if (m_paintClipped) {
        // The caller's clip stays in force.
        p.save();
        p.setClipRect(rect, Qt::IntersectClip);
        for (const QGlyphRun& run : runs)
            p.drawGlyphRun(baseline, run);
        p.restore();
    } else {
        p.setClipRect(rect);
        for (const QGlyphRun& run : runs)
            p.drawGlyphRun(baseline, run);
        p.setClipping(false);
    }
}

const QList<QGlyphRun>& QuoteGrid::shapedText(const QString& text, bool fixed)
{
    // Names, titles and codes repeat from one repaint to the next: each is shaped
    // once (as drawText() would shape it) and its glyph runs are kept, placed on a
    // baseline at y = 0.
    QHash<QString, QList<QGlyphRun>>& cache = m_shaped[fixed ? 0 : 1];
    const auto found = cache.constFind(text);
    if (found != cache.cend())
        return *found;
    // Once kShapedTexts entries are held, the whole cache is dropped rather than evicted one entry
    // at a time.
    if (cache.size() >= kShapedTexts)
        cache.clear();
    QTextLayout layout(text, fixed ? m_font : m_boldFont);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    QList<QGlyphRun> runs = line.isValid() ? line.glyphRuns() : QList<QGlyphRun>();
    // Positions are shifted up by the line's ascent, so drawing the runs at a baseline point
    // places the text as drawText() would.
    const qreal base = line.isValid() ? line.ascent() : 0;
    for (QGlyphRun& run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& pos : positions)
            pos.ry() -= base;
        run.setPositions(positions);
    }
    // The returned reference points into the hash, so callers use it before the next shapedText()
    // call, which may clear the cache or add to it.
    return *cache.insert(text, runs);
}

void QuoteGrid::paintGrid(QPainter& p, const QRect& dirty)
{
    const QSize area = tableArea();
    if (area.isEmpty())
        return;
    const C_QUOTE& t = table();
    // These caches belong to one paint: the painter starts with its own font and pen, so the first
    // text sets both.
    m_paintFont = nullptr;
    m_paintPenSet = false;
    // Whether the paint event came with a clip decides how paintText() clips.
    m_paintClipped = p.hasClipping();
    m_paintRows = t.rowCount();
    m_glyphRun.setRawFont(m_boldRaw);
    const QColor line = QColor::fromRgb(quotecolour::GridLine);
    const QColor grid = QColor::fromRgb(quotecolour::Grid);
    const int width = area.width();
    const int pitch = rowPitch();
    const int gridRows = kQuoteFixedRows + t.visibleCount();
    for (int gr = 0; gr < gridRows; ++gr) {
        const int y = gr * pitch;
        if (y >= area.height())
            break;
        // Rows wholly outside the dirty rectangle are skipped, and a row that touches it is
        // repainted whole.
        if (y + pitch <= dirty.top() || y > dirty.bottom())
            continue;
        // Grid lines: the one below the row, and the one right of every column.
        p.fillRect(QRect(0, y + m_rowHeight, width, kGridLineWidth), line);
        int lineX = columnWidth(0);
        p.fillRect(QRect(lineX, y, kGridLineWidth, m_rowHeight), line);
        // The loops stop once x passes the area's width, so columns past the right edge are
        // neither lined nor drawn; the last one drawn may run under the scroll bar.
        for (int c = m_leftColumn; c < kQuoteDisplayColumns && lineX < width; ++c) {
            lineX += kGridLineWidth + columnWidth(c);
            p.fillRect(QRect(lineX, y, kGridLineWidth, m_rowHeight), line);
        }
        const int index = gr == 0 ? -1 : t.top() + gr - kQuoteFixedRows;
        int x = 0;
        paintCell(p, 0, index, QRect(x, y, columnWidth(0), m_rowHeight));
        x += columnWidth(0) + kGridLineWidth;
        for (int c = m_leftColumn; c < kQuoteDisplayColumns && x < width; ++c) {
            paintCell(p, c, index, QRect(x, y, columnWidth(c), m_rowHeight));
            x += columnWidth(c) + kGridLineWidth;
        }
        // Any width right of the last column is filled with the grid colour, a full pitch high so
        // it covers the line row as well.
        if (x < width)
            p.fillRect(QRect(x, y, width - x, pitch), grid);
    }
    // The space below the last grid row is filled too.
    const int bottom = gridRows * pitch;
    if (bottom < area.height())
        p.fillRect(QRect(0, bottom, width, area.height() - bottom), grid);
}

void QuoteGrid::paintEvent(QPaintEvent* event)
{
    // The paint time is recorded at the start, and repaintValues() measures its interval from it.
    m_lastPaint.start();
    QPainter p(this);
    const QRect area(QPoint(0, 0), tableArea());
    // The last column and row may reach under the scroll bars, which are painted over
    // them; the corner is filled below.
    paintGrid(p, event->rect());
    // The corner between the two scroll bars and any strip the grid does not cover.
    const QRegion rest = QRegion(event->rect()) - QRegion(area);
    for (const QRect& r : rest)
        p.fillRect(r, palette().window());
}

// ---- input -----------------------------------------------------------------------------

void QuoteGrid::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        const std::optional<Cell> cell = cellAt(event->position().toPoint());
        // Clicks on the header row or below the last row leave the current row as it is.
        if (cell && cell->row >= 0 && cell->row < table().rowCount())
            setCurrentRow(cell->row);
    }
    event->accept();
}

void QuoteGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const std::optional<Cell> cell = cellAt(event->position().toPoint());
        if (cell && cell->row >= 0 && cell->row < table().rowCount()) {
            setCurrentRow(cell->row);
            // The row is selected first, so rowActivated always names the current row.
            emit rowActivated(cell->row);
        }
    }
    event->accept();
}

void QuoteGrid::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    const int dx = event->angleDelta().x();
    if (dy != 0) {
        // One notch is 120 units, and smaller high-resolution deltas still count as one notch in
        // their direction. Example: dy 240 moves the top up 6 rows, and dy 30 moves it up 3.
        const int notches = dy / 120 != 0 ? dy / 120 : (dy > 0 ? 1 : -1);
        scrollToTop(table().top() - notches * kWheelRows);
    } else if (dx != 0) {
        // A horizontal wheel moves one column through the bar, whose valueChanged signal leads to
        // setLeftColumn().
        m_hbar->setValue(m_hbar->value() + (dx > 0 ? -1 : 1));
    }
    event->accept();
}

void QuoteGrid::keyPressEvent(QKeyEvent* event)
{
    const int whole = wholeRows();
    const int current = table().currentRow();
    switch (event->key()) {
    case Qt::Key_Up: setCurrentRow(current - 1); break;
    case Qt::Key_Down: setCurrentRow(current + 1); break;
    // The page keys move the current row by the number of whole rows, and setCurrentRow() clamps
    // at both ends.
    case Qt::Key_PageUp: setCurrentRow(current - whole); break;
    case Qt::Key_PageDown: setCurrentRow(current + whole); break;
    case Qt::Key_Home: setCurrentRow(0); break;
    case Qt::Key_End: setCurrentRow(table().rowCount() - 1); break;
    case Qt::Key_Left: m_hbar->setValue(m_hbar->value() - 1); break;
    case Qt::Key_Right: m_hbar->setValue(m_hbar->value() + 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter activates the current row only when the table has rows.
        if (table().rowCount() > 0)
            emit rowActivated(current);
        break;
    default:
        // Space and the page keys belong to the function window.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool QuoteGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The tip text is whatever table().hint() returns; the help event's position only places
        // it, and an empty hint hides any tip already shown.
        const QString hint = table().hint();
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, this);
        return true;
    }
    return QWidget::event(event);
}
