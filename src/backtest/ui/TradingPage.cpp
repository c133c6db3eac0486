/*
 * Builds the trading page's widgets around the C_K_TRADING model and keeps them in step with it.
 * Choosing in the method box pushes the index into the model through setMethod. The model's filled
 * signal brings afterFill, which sets the box back to the model's method under a signal blocker,
 * refreshes the stock label and resizes the grid. retranslate refills the method texts and
 * accessible texts, and a font change reapplies the bold fonts before sizing again.
 * TradingCellDelegate draws the grid's cells itself: a background, a right-hand divider and one
 * line of top-left text.
 */
#include "backtest/ui/TradingPage.h"

#include "backtest/Trading.h"

#include "foundation/CodePage.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

// ---- cells ----------------------------------------------------------------------------------

void TradingCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    // Unselected cells take their ground from the model's background role.
    const QColor ground = selected ? QColor(0, 0, 128) : index.data(Qt::BackgroundRole).value<QColor>();
    painter->fillRect(option.rect, ground);
    // Columns are parted by a dark line; rows are not.
    painter->setPen(QColor(48, 48, 48));
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        painter->setFont(option.font);
        painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
        // The text is inset by one pixel at the left, top and right and kept on a single line.
        painter->drawText(option.rect.adjusted(1, 1, -1, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    painter->restore();
}

// ---- the page --------------------------------------------------------------------------------

TradingPage::TradingPage(C_K_TRADING& trading, QWidget* parent) : QWidget(parent), m_trading(trading)
{
    // The page takes the window's font (the program font); the grid is bold and the
    // stock label bold and one point larger.
    setAutoFillBackground(true);

    m_methodLabel = new QLabel(this);
    m_methodLabel->setObjectName(QStringLiteral("TradingMethodLabel"));
    m_methodBox = new QComboBox(this);
    m_methodBox->setObjectName(QStringLiteral("TradingMethodBox"));
    m_methodBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_methodLabel->setBuddy(m_methodBox);
    m_stockLabel = new QLabel(this);
    m_stockLabel->setObjectName(QStringLiteral("TradingStockLabel"));
    m_stockLabel->setTextFormat(Qt::PlainText);
    QPalette blue = m_stockLabel->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    m_stockLabel->setPalette(blue);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("TradingGrid"));
    // The page holds only a reference to the model, so the model must outlive the page.
    m_grid->setModel(&m_trading);
    // The delegate is parented to the grid and is deleted with it.
    m_grid->setItemDelegate(new TradingCellDelegate(m_grid));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setShowGrid(false);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QPalette black = m_grid->palette();
    black.setColor(QPalette::Base, Qt::black);
    black.setColor(QPalette::Window, Qt::black);
    // Black base and window colours fill any space the cells do not cover.
    m_grid->setPalette(black);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(4, 2, 4, 2);
    top->addWidget(m_methodLabel);
    top->addWidget(m_methodBox);
    top->addStretch(1);
    top->addWidget(m_stockLabel);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addLayout(top);
    root->addWidget(m_grid, 1);

    // Fonts are set before retranslate because its sizeGrid measures with the grid's font.
    applyFonts();
    retranslate();
    // Only changes made while the box is unblocked reach the model; retranslate and afterFill
    // block the box when they set its index.
    connect(m_methodBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_methodBox->setToolTip(m_methodBox->currentText());
        m_trading.setMethod(index);
        // The new record is read with the cursor keys.
        if (isVisible())
            m_grid->setFocus();
    });
    connect(&m_trading, &C_K_TRADING::filled, this, &TradingPage::afterFill);
    // It is called once directly so that a model already filled before the connection is shown.
    afterFill();
}

void TradingPage::applyFonts()
{
    QFont bold = font();
    bold.setBold(true);
    m_grid->setFont(bold);
    QFont label = bold;
    // The size is kept at least 1 point; pointSize is -1 for a pixel-sized font, which here gives
    // 1.
    label.setPointSize(std::max(1, font().pointSize() + 1));
    m_stockLabel->setFont(label);
}

void TradingPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The bold fonts are rebuilt from the new page font, and the rows and columns are measured
    // again.
    if (event->type() == QEvent::FontChange) {
        applyFonts();
        sizeGrid();
    }
}

void TradingPage::retranslate()
{
    // Blocking stops clear and the refill from pushing a passing index such as -1 into the model.
    const QSignalBlocker block(m_methodBox);
    m_methodLabel->setText(C_K_TRADING::methodLabel());
    m_methodBox->clear();
    m_methodBox->addItems(C_K_TRADING::methodTexts());
    m_methodBox->setCurrentIndex(m_trading.method());
    m_methodBox->setToolTip(m_methodBox->currentText());
    // The accessible name drops the label's & mnemonic and its colon.
    m_methodBox->setAccessibleName(C_K_TRADING::methodLabel().remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    m_grid->setAccessibleName(CodePage::displayText("交易記錄", "交易记录"));
    m_grid->setToolTip(CodePage::displayText("依決策訊號模擬的交易記錄,第一列為總獲利",
                                             "依决策信号模拟的交易记录,第一列为总获利"));
    m_stockLabel->setAccessibleName(CodePage::displayText("股票", "股票"));
    // The pad depends on the display mode, and titles may change with it, so the columns are
    // measured again.
    sizeGrid();
}

void TradingPage::afterFill()
{
    {
        const QSignalBlocker block(m_methodBox);
        // The index is set only when the model's method exists in the box; otherwise the box keeps
        // its current index.
        if (m_trading.method() >= 0 && m_trading.method() < m_methodBox->count())
            m_methodBox->setCurrentIndex(m_trading.method());
    }
    m_stockLabel->setText(m_trading.stockLabel());
    sizeGrid();
    // The grid takes the focus from the page, not from the method box or another part
    // of the window the user is in.
    const QWidget* focus = QApplication::focusWidget();
    // The grid takes the focus when there is no focus widget, or when the focus is inside the page
    // but not on the method box.
    if (isVisible() && (!focus || (isAncestorOf(focus) && focus != m_methodBox)))
        m_grid->setFocus();
}

void TradingPage::sizeGrid()
{
    const QFontMetrics fm(m_grid->font());
    // Row height: the height of a Chinese character and 3.
    m_grid->verticalHeader()->setDefaultSectionSize(fm.size(Qt::TextSingleLine, QStringLiteral("股")).height() + 3);
    m_grid->verticalHeader()->setMinimumSectionSize(1);
    // Column width: the title and a margin, widened to the widest text the column holds
    // so that no date or price is cut.
    const int pad = CodePage::isGbDisplay() && CodePage::isChinaMode() ? 6 : 4;
    for (int c = 0; c < C_K_TRADING::kColumns; ++c) {
        // The texts of a column share their form: the longest one is the widest.
        QString longest;
        // Every row is scanned, so the widths follow the model's current contents.
        for (int r = 0; r < m_trading.rowCount(); ++r) {
            const QString& text = m_trading.cell(r, c).text;
            if (text.size() > longest.size())
                longest = text;
        }
        // For example, a title 40 pixels wide with pad 4 and a longest text 60 wide give max(44,
        // 64) = 64.
        const int width = std::max(fm.horizontalAdvance(C_K_TRADING::columnTitle(c)) + pad, fm.horizontalAdvance(longest) + 4);
        m_grid->setColumnWidth(c, width);
    }
}
