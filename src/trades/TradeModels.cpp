/*
 * Two one-column table models read a C_TRANSACTION_LIST through a reference: TransactionModel has
 * one row per trade slot and ActionModel one row per action. data() reads the list on every call,
 * and each model keeps only a row count, m_rows. The owner calls refresh or reset after the list
 * changes, and those calls emit the insert, reset or dataChanged signals that let views catch up.
 * Per-column texts, colours and backgrounds are returned as lists under the custom roles, for a
 * delegate to paint. m_china picks one of two spellings for header and tooltip texts.
 */
#include "trades/TradeModels.h"

#include <QColor>
#include <QStringList>

namespace trades {

namespace {
const QColor kLime(0, 255, 0);
// Character widths of the eight columns, in the same order as the texts built in data(): time,
// action, price, change, bid, ask, volume, cumulative.
const int kTitleWidths[C_TRANSACTION_LIST::kColumns] = {8, 4, kPriceWidth, kChangeWidth, kBidWidth, kAskWidth, kVolumeWidth, kCumulativeWidth};
}  // namespace

TransactionModel::TransactionModel(const C_TRANSACTION_LIST& list, bool chinaMode, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_china(chinaMode)
{
    // A snapshot of the row count; views see this number until refresh or reset moves it.
    m_rows = list.slotCount();
}

// Sums the widths of the columns before `column`. For example, column 2 gives 8 + 4 = 12, while 0
// or a negative column gives 0. A column past kColumns stops at the full row width.
int TransactionModel::columnOffset(int column)
{
    int x = 0;
    for (int c = 0; c < column && c < C_TRANSACTION_LIST::kColumns; ++c)
        x += kTitleWidths[c];
    return x;
}

int TransactionModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TransactionModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant TransactionModel::data(const QModelIndex& index, int role) const
{
    // Bounded by the list's current slotCount, not by m_rows, so a row the view still shows after
    // the list shrank comes back empty.
    if (!index.isValid() || index.row() >= m_list.slotCount())
        return {};
    const int row = index.row();
    const TradeRecord& r = m_list.trades()[std::size_t(row)];
    // A time of 0 marks a slot with no trade loaded.
    const bool loaded = r.time != 0;
    switch (role) {
    case LoadedRole: return loaded;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case ColumnTextsRole: {
        if (!loaded)
            return role == ColumnTextsRole ? QVariant(QStringList()) : QVariant(QString());
        QStringList t;
        t << QString::fromUtf8(r.timeText) << QString::fromUtf8(r.actionText) << QString::fromUtf8(r.priceText) << QString::fromUtf8(r.changeText)
          << QString::fromUtf8(r.bidText) << QString::fromUtf8(r.askText) << QString::fromUtf8(r.volumeText) << QString::fromUtf8(r.cumulativeText);
        if (role == ColumnTextsRole)
            return t;
        return t.join(QLatin1Char(' '));
    }
    case ChangeDirectionRole: return loaded ? (r.change > 0 ? 1 : r.change < 0 ? -1 : 0) : 0;
    case ColumnColoursRole:
    case ColumnBacksRole: {
        QVariantList out;
        for (int c = 0; c < C_TRANSACTION_LIST::kColumns; ++c) {
            QColor fg = Qt::white, bg;
            // Columns 2, 4 and 5 are price, bid and ask. Every other column, and any zero price,
            // skips the price colouring.
            const double v = c == 2 ? r.price : c == 4 ? r.bid : c == 5 ? r.ask : 0;
            if ((c == 2 || c == 4 || c == 5) && v != 0) {
                fg = m_list.priceColour(v);
                // A limit of 0 or below turns that background off. When both limits apply, the
                // limit-up check comes first.
                if (m_list.limitUp() > 0 && v >= m_list.limitUp())
                    bg = QColor(128, 0, 0);
                else if (m_list.limitDown() > 0 && v <= m_list.limitDown())
                    bg = QColor(0, 128, 128);
            } else if (c == 3) {
                // In the change column, a rise is red, a fall is lime and no change is white.
                fg = r.change > 0 ? QColor(Qt::red) : r.change < 0 ? kLime : QColor(Qt::white);
            } else if (c == 6) {
                // The volume column is coloured by side: 1 is lime, 2 is red and anything else is
                // white.
                fg = r.side == 1 ? kLime : r.side == 2 ? QColor(Qt::red) : QColor(Qt::white);
            }
            // Both roles run the same loop and return only the list asked for. An invalid bg means
            // no background.
            out << (role == ColumnColoursRole ? QVariant(fg) : QVariant(bg));
        }
        return out;
    }
    default: return {};
    }
}

QVariant TransactionModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || section != 0)
        return {};
    if (role == Qt::DisplayRole) {
        QString t;
        for (int c = 0; c < C_TRANSACTION_LIST::kColumns; ++c)
            t += C_TRANSACTION_LIST::columnTitle(c, m_china);
        return t;
    }
    if (role == Qt::ForegroundRole)
        return QColor(Qt::white);
    if (role == Qt::UserRole)
        return m_china;
    return {};
}

void TransactionModel::refresh(int first, int last)
{
    const int n = m_list.slotCount();
    // A shrunken list cannot be shown as row removals here, so the whole model is reset.
    if (n < m_rows) {
        reset();
        return;
    }
    if (n > m_rows) {
        // Growth is announced as an insert at the end. For example, m_rows 10 and n 13 insert rows
        // 10..12.
        beginInsertRows({}, m_rows, n - 1);
        m_rows = n;
        endInsertRows();
    }
    first = std::max(0, first);
    // The range is clamped to the rows now shown. For example, -3..99 with 13 rows becomes 0..12,
    // and an empty range emits nothing.
    last = std::min(last, m_rows - 1);
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, 0));
}

void TransactionModel::reset()
{
    beginResetModel();
    m_rows = m_list.slotCount();
    endResetModel();
}

ActionModel::ActionModel(const C_TRANSACTION_LIST& list, bool chinaMode, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_china(chinaMode)
{
    m_rows = int(list.actions().size());
}

int ActionModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ActionModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant ActionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_list.actions().size()))
        return {};
    const TradeAction& a = m_list.actions()[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return a.text;
    case TradeIndexRole: return a.tradeIndex;
    case TextColourRole:
    case Qt::ForegroundRole:
        // Colour comes from the sign characters in the text: a '+' gives red even if a '-' is also
        // present, a '-' alone gives lime, and neither gives gray.
        return a.text.contains(QLatin1Char('+')) ? QColor(Qt::red) : a.text.contains(QLatin1Char('-')) ? kLime : QColor(Qt::gray);
    case Qt::ToolTipRole: return QString::fromUtf8(m_china ? "双击,查看位置" : "雙擊,查看位置");
    default: return {};
    }
}

QVariant ActionModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || section != 0)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(m_china ? "绩效" : "績效");
    if (role == Qt::ForegroundRole)
        return QColor(Qt::white);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

void ActionModel::refresh(bool appended)
{
    const int n = int(m_list.actions().size());
    // An append with no new actions changes nothing.
    if (appended && n == m_rows)
        return;
    if (appended && n > m_rows) {
        beginInsertRows({}, m_rows, n - 1);
        m_rows = n;
        endInsertRows();
        return;
    }
    // A reset is used when the rows are not marked as kept, or when an append left fewer actions
    // than before.
    beginResetModel();
    m_rows = n;
    endResetModel();
}

}  // namespace trades
