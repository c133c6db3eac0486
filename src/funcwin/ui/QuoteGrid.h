#pragma once

// The quote grid: shows the quote table's off-screen image and turns mouse,
// wheel, scroll bars and keys into table calls. The table does all drawing.

#include <QWidget>

class C_QUOTE;
class QScrollBar;

class QuoteGrid : public QWidget {
    Q_OBJECT
public:
    explicit QuoteGrid(C_QUOTE& table, QWidget* parent = nullptr);

    C_QUOTE& table() const { return m_table; }
    // Moves the current row (0-based, clamped) and scrolls it into view.
    void setCurrentRow(int row);
    // Scrolls so that row index top is the first visible row.
    void scrollToTop(int top);
    QScrollBar* verticalBar() const { return m_vbar; }
    QScrollBar* horizontalBar() const { return m_hbar; }
    QSize sizeHint() const override;

signals:
    // The first visible row changed (the table's topChanged() returned true).
    void topRowChanged(int top);
    // Double-click or Enter on a row.
    void rowActivated(int row);
    void currentRowChanged(int row);
    // The table was laid out again (after a resize): the window looks at
    // C_QUOTE::visibleRowsGrew() and requests quotes for the new rows.
    void laidOut();

public slots:
    // Repaint after the table's data changed (syncs the scroll bars as well).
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
    QSize tableArea() const;
    void syncBars();
    void onVerticalBar(int value);
    void onHorizontalBar(int value);

    C_QUOTE& m_table;
    QScrollBar* m_vbar;
    QScrollBar* m_hbar;
    bool m_syncing = false;
};
