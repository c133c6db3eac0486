#pragma once

// The trading performance page of a function window: the method label and box at the
// top left, the stock label at the top right, and below them the grid of the trading
// record. The grid shows the rows of C_K_TRADING as they are; the page only lays out,
// keeps the method box and the model in step, and sizes the rows and columns.

#include <QStyledItemDelegate>
#include <QWidget>

class C_K_TRADING;
class QComboBox;
class QLabel;
class QTableView;

// Paints a cell of the trading grid: its background (navy when selected), then its text
// in bold, in the cell's colour, at the top left.
class TradingCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TradingPage : public QWidget {
    Q_OBJECT
public:
    TradingPage(C_K_TRADING& trading, QWidget* parent = nullptr);

    QTableView* grid() const { return m_grid; }
    QComboBox* methodBox() const { return m_methodBox; }
    QLabel* methodLabel() const { return m_methodLabel; }
    QLabel* stockLabel() const { return m_stockLabel; }

    // The texts of the page again (labels, titles, method texts), after a mode change.
    void retranslate();

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyFonts();
    void afterFill();
    void sizeGrid();

    C_K_TRADING& m_trading;
    QLabel* m_methodLabel = nullptr;
    QComboBox* m_methodBox = nullptr;
    QLabel* m_stockLabel = nullptr;
    QTableView* m_grid = nullptr;
};
