/*
 * Bridges a C_QUOTE table to Qt views. The constructor turns the table's signals into model
 * notifications: a model reset around each row replacement, dataChanged for changed rows, and
 * header refreshes when the current row or the display changes. cell() and headerCell() read
 * colours and text straight from the table, and data() and multiData() answer every role from one
 * CellLook through cellData(). The flash timer is started after row changes and visible-row
 * changes whenever something flashes, and it stops itself once the table reports nothing left to
 * lower.
 */
#include "funcwin/QuoteModel.h"

#include "foundation/FixedField.h"
#include "foundation/PlainText.h"

#include <QColor>

namespace {

// Maps the display column to its data column, then squeezes out every blank, so a padded title
// such as "  現價  " becomes bare text for tooltips and screen readers.
QString trimmedTitle(const C_QUOTE& t, int displayColumn)
{
    const int k = t.dataColumn(displayColumn);
    return quoteColumnTitle(k, t.chinaMode()).simplified().remove(QLatin1Char(' '));
}

}  // namespace

QuoteModel::QuoteModel(C_QUOTE& table, QObject* parent) : QAbstractTableModel(parent), m_table(table)
{
    m_flashTimer.setInterval(kQuoteFlashIntervalMs);
    connect(&m_flashTimer, &QTimer::timeout, this, &QuoteModel::flashStep);

    connect(&m_table, &C_QUOTE::rowsChanged, this, &QuoteModel::onRowsChanged);
    connect(&m_table, &C_QUOTE::aboutToReplaceRows, this, [this] {
        // The timer stops for the replacement, and rowsReplaced restarts it only if a visible row
        // of the new list flashes.
        m_flashTimer.stop();
        beginResetModel();
    });
    connect(&m_table, &C_QUOTE::rowsReplaced, this, [this] {
        endResetModel();
        startFlashingIfNeeded();
    });
    connect(&m_table, &C_QUOTE::visibleRowsChanged, this, &QuoteModel::startFlashingIfNeeded);
    connect(&m_table, &C_QUOTE::currentRowChanged, this, [this](int previous, int current) {
        const QList<int> roles{CurrentRowRole};
        // Both the old and the new current row are repainted for CurrentRowRole; an index that no
        // longer fits the list (for example one from a longer previous list) is skipped.
        for (int row : {previous, current}) {
            if (row >= 0 && row < rowCount())
                emit dataChanged(index(row, 0), index(row, kQuoteDisplayColumns - 1), roles);
        }
        // Header column 0 is refreshed because its text shows " <code>" of the current row.
        emit headerDataChanged(Qt::Horizontal, 0, 0);
    });
    connect(&m_table, &C_QUOTE::displayChanged, this, [this] {
        // A display change (fixed colour or column map) can alter any title and any cell, so all
        // headers and every cell are announced for all roles.
        emit headerDataChanged(Qt::Horizontal, 0, kQuoteDisplayColumns - 1);
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, kQuoteDisplayColumns - 1));
    });
}

int QuoteModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_table.rowCount();
}

int QuoteModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kQuoteDisplayColumns;
}

Qt::ItemFlags QuoteModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

QHash<int, QByteArray> QuoteModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(FlashRole, "flash");
    names.insert(CurrentRowRole, "currentRow");
    names.insert(FixedRole, "fixed");
    names.insert(CodePageTextRole, "codePageText");
    names.insert(ValueRole, "value");
    return names;
}

QuoteModel::CellLook QuoteModel::cell(int row, int column) const
{
    // Out-of-range cells keep the default colours, and text points at a static empty string, so
    // CellLook::text is never null.
    static const QString kNoText;
    CellLook c;
    c.text = &kNoText;
    if (row < 0 || row >= m_table.rowCount() || column < 0 || column >= kQuoteDisplayColumns)
        return c;
    const QuoteCellLook look = m_table.cellLook(column, row);
    c.background = look.background;
    c.foreground = look.text;
    c.flash = look.flash;
    c.current = row == m_table.currentRow();
    // When the table draws no text (for example a zero price), the empty string stays in place.
    if (look.textShown)
        c.text = &m_table.displayText(column, row);
    return c;
}

QuoteModel::HeaderLook QuoteModel::headerCell(int column) const
{
    HeaderLook h;
    if (column < 0 || column >= kQuoteDisplayColumns)
        return h;
    const QuoteCellLook look = m_table.headerLook(column);
    h.background = look.background;
    h.foreground = look.text;
    h.text = m_table.headerText(column);
    return h;
}

QVariant QuoteModel::cellData(int row, int column, int role, const CellLook& look) const
{
    switch (role) {
    case Qt::DisplayRole:
        return *look.text;
    case Qt::ForegroundRole:
        return QColor::fromRgb(look.foreground);
    case Qt::BackgroundRole:
        return QColor::fromRgb(look.background);
    case FlashRole:
        return look.flash;
    case CurrentRowRole:
        return look.current;
    case FixedRole:
        return column < kQuoteFixedColumns;
    case CodePageTextRole:
        return m_table.cellText(column, row);
    case ValueRole: {
        const int k = m_table.dataColumn(column);
        // Only data columns 1..35 carry a numeric value; the name entry (0) and the code entry
        // (36) of the column table give an invalid variant.
        if (k < 1 || k > 35)
            return {};
        return m_table.row(row)->value(k);
    }
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole: {
        const QString text = look.text->trimmed();
        // The name column says the code with the name; the others their title.
        const QString label = column < kQuoteFixedColumns ? headerData(row, Qt::Vertical).toString()
                                                          : trimmedTitle(m_table, column);
        const QString said = label + QLatin1Char(' ') + text;
        return role == Qt::ToolTipRole ? plaintext::toolTip(said) : said;
    }
    default:
        return {};
    }
}

QVariant QuoteModel::data(const QModelIndex& index, int role) const
{
    // checkIndex rejects invalid indexes and any index with a parent, since the model is a flat
    // table.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return cellData(index.row(), index.column(), role, cell(index.row(), index.column()));
}

void QuoteModel::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        for (QModelRoleData& d : roleDataSpan)
            d.clearData();
        return;
    }
    // The look is worked out once for all the roles asked.
    const CellLook c = cell(index.row(), index.column());
    for (QModelRoleData& d : roleDataSpan)
        d.setData(cellData(index.row(), index.column(), d.role(), c));
}

QVariant QuoteModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= kQuoteDisplayColumns)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return headerCell(section).text;
        case Qt::ForegroundRole:
            return QColor::fromRgb(headerCell(section).foreground);
        case Qt::BackgroundRole:
            return QColor::fromRgb(headerCell(section).background);
        case Qt::AccessibleTextRole:
            return trimmedTitle(m_table, section);
        case Qt::ToolTipRole:
            return plaintext::toolTip(trimmedTitle(m_table, section));
        default:
            return {};
        }
    }
    // Vertical sections are row indexes; past the end of the list, row() gives null and the header
    // is empty.
    const QuoteRow* r = m_table.row(section);
    if (!r)
        return {};
    const QString code = QString::fromLatin1(fixedFieldView(r->stock.code));
    switch (role) {
    case Qt::DisplayRole:
        return code;
    case Qt::AccessibleTextRole:
        // Column 0's display text is added to the code; with the usual column map, that is the
        // row's name.
        return code + QLatin1Char(' ') + m_table.cellDisplayText(0, section);
    default:
        return {};
    }
}

void QuoteModel::onRowsChanged(const QList<int>& rows)
{
    if (rows.isEmpty())
        return;
    const int last = kQuoteDisplayColumns - 1;
    // finishChanges() reports rows sorted and unique, so first..last spans them all. Nine changed
    // rows give one ranged signal (which also covers unchanged rows in between), while eight give
    // eight single-row signals.
    if (rows.size() > kBatchRows) {
        emit dataChanged(index(rows.first(), 0), index(rows.last(), last));
    } else {
        for (int row : rows)
            emit dataChanged(index(row, 0), index(row, last));
    }
    startFlashingIfNeeded();
}

void QuoteModel::startFlashingIfNeeded()
{
    // The timer is started only when idle, so an update that arrives mid-animation does not reset
    // the interval.
    if (!m_flashTimer.isActive() && m_table.anyFlashing())
        m_flashTimer.start();
}

bool QuoteModel::flashStep()
{
    // The table lowers its counters and emits rowsChanged, which comes back through onRowsChanged;
    // because the timer is still active there, it is not started twice.
    const bool more = m_table.flashStep();
    if (!more)
        m_flashTimer.stop();
    return more;
}
