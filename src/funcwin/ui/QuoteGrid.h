#pragma once

// The quote grid: a custom-painted view of a QuoteModel. It paints every cell from
// the model's roles (text, colours with the flash, the current row), repaints the
// rows the model reports changed, and turns mouse, wheel, scroll bars and keys into
// calls of the quote table (first visible row, rows that fit, current row). The
// header row and the name column stay in place; the other columns scroll sideways
// by whole columns, the rows by whole rows.

#include "frame/QuoteDisplayOptions.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QRgb>
#include <QElapsedTimer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <array>
#include <optional>

class C_QUOTE;
class QuoteModel;
class QScrollBar;

class QuoteGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinValueRepaintMs = 50;

    // A grid over its own model of the table.
    explicit QuoteGrid(C_QUOTE& table, QWidget* parent = nullptr);
    // A grid over a given model (not owned).
    explicit QuoteGrid(QuoteModel* model, QWidget* parent = nullptr);

    QuoteModel& model() const { return *m_model; }
    C_QUOTE& table() const;
    // Moves the current row (0-based, clamped) and scrolls it into view.
    void setCurrentRow(int row);
    // Scrolls so that row index top is the first visible row.
    void scrollToTop(int top);
    QScrollBar* verticalBar() const { return m_vbar; }
    QScrollBar* horizontalBar() const { return m_hbar; }
    QSize sizeHint() const override;

    // ---- geometry ----
    static constexpr int kGridLineWidth = 1;
    int rowHeight() const { return m_rowHeight; }
    int rowPitch() const { return m_rowHeight + kGridLineWidth; }
    int columnWidth(int displayColumn) const;
    // First scrolled display column shown after the fixed name column (1..35).
    int leftColumn() const { return m_leftColumn; }
    void setLeftColumn(int column);
    struct Cell {
        int column;   // display column
        int row;      // row index, -1 for the header row
    };
    // Grid cell at a point of the client area; none outside every cell.
    std::optional<Cell> cellAt(QPoint pos) const;
    // Rectangle of a cell (rowIndex -1 = header) in the client area; empty when hidden.
    QRect cellRect(int displayColumn, int rowIndex) const;
    // Paints the grid area (header, visible rows, lines) through p; rows that do not
    // cross `dirty` are skipped.
    void paintGrid(QPainter& p, const QRect& dirty);

signals:
    // The first visible row changed (the table's topChanged() returned true).
    void topRowChanged(int top);
    // Double-click or Enter on a row.
    void rowActivated(int row);
    void currentRowChanged(int row);
    // The grid was laid out again (after a resize): the window looks at
    // C_QUOTE::visibleRowsGrew() and requests quotes for the new rows.
    void laidOut();

public slots:
    // Syncs the scroll bars and repaints (after a new list).
    void refresh();
    // Lays the table out again for the current size (after a new list).
    void relayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void init();
    void measureFont();
    void measureColumns();
    QSize tableArea() const;
    int wholeRows() const;
    void syncBars();
    void onVerticalBar(int value);
    void onHorizontalBar(int value);
    void onRowsChanged(int first, int last);
    // Repaints for changed values: collected and painted at most once per
    // kMinValueRepaintMs, so a fast market costs a steady frame rate, not one paint per
    // message. Scrolling, resizing and new lists repaint at once.
    void repaintValues(const QRect& rect);
    void flushValueRepaints();
    void paintCell(QPainter& p, int displayColumn, int rowIndex, const QRect& rect);
    void paintText(QPainter& p, const QString& text, QRgb colour, bool fixed, const QRect& rect);
    const QList<QGlyphRun>& shapedText(const QString& text, bool fixed);

    QuoteModel* m_model;
    QScrollBar* m_vbar;
    QScrollBar* m_hbar;
    bool m_syncing = false;
    int m_leftColumn = 1;
    int m_rowHeight = 16;
    std::array<int, kQuoteDisplayColumns> m_widths{};

    // Fonts and the glyphs of the numbers.
    QFont m_font, m_boldFont;
    int m_ascent = 12;
    int m_boldAscent = 12;
    bool m_fixedPitch = false;
    int m_digit = 7;
    int m_boldDigit = 7;
    QRawFont m_boldRaw;
    std::array<quint32, 128> m_boldGlyphs{};
    bool m_glyphsReady = false;

    // Painter state of one paintGrid() pass.
    const QFont* m_paintFont = nullptr;
    QRgb m_paintPen = 0;
    bool m_paintPenSet = false;
    bool m_paintClipped = false;   // the caller's painter clips
    int m_paintRows = 0;
    QGlyphRun m_glyphRun;
    // Shaped texts of the regular [0] and bold [1] font, emptied when full.
    static constexpr int kShapedTexts = 1024;
    std::array<QHash<QString, QList<QGlyphRun>>, 2> m_shaped;
    QList<quint32> m_glyphIndexes;
    QList<QPointF> m_glyphPositions;

    QRegion m_valueDirt;
    QTimer m_valueRepaint;
    QElapsedTimer m_lastPaint;
};
