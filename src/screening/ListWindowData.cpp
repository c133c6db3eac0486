/*
 * Fills the ranking and list windows' grids from the rows of list updates. Each `apply` sends a
 * row to a row operation, which writes decoded cell texts into `ListGridModel`s and adds the row's
 * stock to the window's plus, minus or indexed list. A ranking window keeps an upper grid for the
 * plus side and a lower grid for the minus side, while a list window keeps one grid whose grid row
 * is the row index plus one. `ListTextMode` decodes cell bytes in the mode's code page and picks
 * Big5 or GB forms of the fixed texts from the static setup table. Models number rows like a
 * string grid: grid row r is model row r - 1, reference rows get a grey background and no stock,
 * and a clear leaves one empty row.
 */
#include "screening/ListWindowData.h"

#include "foundation/CodePage.h"
#include "foundation/PlainText.h"

#include <algorithm>
#include <cstring>

namespace lists {

namespace {

// Picks one of a fixed Big5/GB text pair; both literals are UTF-8 in the source, so only the form
// changes, not the decoding.
QString pick(const char* big5, const char* gb, bool gbForm)
{
    return QString::fromUtf8(gbForm ? gb : big5);
}

// Background of the upper (plus) grid.
const QColor kUpperColour(255, 95, 95);
// Background of the lower (minus) grid.
const QColor kLowerColour(0, 255, 0);
// Background of reference rows, which `data` uses in place of the grid's own colour.
const QColor kReferenceColour(212, 208, 200);

// Default titles of the two kinds (Big5, GB).
const QPair<const char*, const char*> kRankingTitles[RankingListData::kDefaultColumns] = {
    {"股票代號", "股票代号"}, {"股票名稱", "股票名称"}, {"  排名   ", "  排名   "}, {"力道能量 ", "力道能量 "},
    {"  散戶   ", "  散户   "}, {"  實戶   ", "  中户   "}, {"  大戶   ", "  大户   "}, {"  主力   ", "  主力   "},
};
// These titles fill columns 0..5 of a list window before its setup's own titles are laid over
// them.
const QPair<const char*, const char*> kBsInfoTitles[BsInfoListData::kDefaultColumns] = {
    {"  代號", "  代号"}, {"  名稱", "  名称"}, {"   開", "   开"}, {"   高", "   高"}, {"   低", "   低"}, {"   收", "   收"},
};

const QPair<const char*, const char*> kStateTitle{" 狀  態 ", " 状  态 "};

// Fields in order: id, menu Big5, menu GB, list request, column count, titles, first titled
// column, then an optional caption pair. For example R4 gets 5 columns and titles in columns 2..4,
// while L4 gets 3 columns whose titles replace columns 0..2.
QList<ListWindowSetup> makeSetups()
{
    using T = QList<QPair<const char*, const char*>>;
    const T gainTitles{{"    代號    ", "    代号    "}, {"    名稱    ", "    名称    "},
                       {"  獲利金額  ", "  获利金额  "}, {"  獲利比率  ", "  获利比率  "}};
    QList<ListWindowSetup> s;
    s.append({ListR0, "近日力道能量 &DayEnergy", "近日力道能量 &DayEnergy", -1, 0, {}, 2});
    s.append({ListR1, "即時力道能量 &RealEnergy", "即时力道能量 &RealEnergy", 4, 0, {}, 2});
    s.append({ListR2, "日線盤後參考選股 &EndPickStock", "日线盘后参考选股 &EndPickStock", 6, 3, {kStateTitle}, 2});
    s.append({ListR3, "日線即時參考選股 &RealPickStock", "日线即时参考选股 &RealPickStock", 5, 3, {kStateTitle}, 2});
    s.append({ListR4, "即時參考強弱勢股 &BS_PickStock", "即时参考强弱势股 BS_&PickStock", -1, 5,
              {kStateTitle, {"決策比率", "决策比率"}, {"導航比率", "导航比率"}}, 2});
    s.append({ListR5, "參考可能頭部底部 &HeadFundus List", "参考可能头部底部 &HeadFundus List", -1, 3, {kStateTitle}, 2});
    s.append({ListR6, "參考可能超漲超跌 &OverUpDown List", "参考可能超涨超跌 &OverUpDown List", -1, 3, {kStateTitle}, 2});
    s.append({ListR7, "參考近3日主力，大戶量能比 &3 days energy ratio ", "参考近3日主力,大户量能比 &3 days energy ratio", -1, 4,
              {{"3日能量比", "3日能量比"}, {"6日能量比", "6日能量比"}}, 2});
    s.append({ListR8, "參考近6日主力，大戶量能比 &6 days energy ratio ", "参考近6日主力,大户量能比 &6 days energy ratio", -1, 4,
              {{"6日能量比", "6日能量比"}, {"3日能量比", "3日能量比"}}, 2});
    s.append({ListR9, "參考持續多(空)方列表 &Lasted BuySellList", "参考继续持仓(空仓)列表 &Lasted BuySellList", -1, 3, {kStateTitle}, 2});
    s.append({ListR10, "參考近日主力量能比排名 &MainEnergy  plus sort", "参考近日主力量能比排名 &MainEnergy  plus sort", -1, 3, {}, 2});
    s.append({ListL0, "參考買進 &BuyList", "参考买进 &BuyList", 0, 0, {}, 0});
    s.append({ListL1, "參考賣出 &SellList", "参考卖出 &SellList", 1, 0, {}, 0});
    s.append({ListL2, "獲利金額 &MoneyList", "获利金额 &MoneyList", 2, 4, gainTitles, 0,
              "獲利(金額)排名列表(100名)", "获利(金额)排名列表(100名)"});
    s.append({ListL3, "獲利比率 &PercentList", "获利比率 &PercentList", 3, 4, gainTitles, 0,
              "獲利(比率)排名列表(100名)", "获利(比率)排名列表(100名)"});
    s.append({ListL4, "條件式選股表列 &User define pickstock", "智能选股表列 &User define pickstock", -1, 3,
              {{"  代號  ", "  代号  "}, {"  名稱  ", "  名称  "}, {"      狀態      ", "      状态      "}}, 0});
    return s;
}

// The menu caption up to its first blank: the window's title until a fill names it.
QString menuWords(const ListWindowSetup& s, bool gbDisplay)
{
    // The displayed form of the menu text is chosen by `gbDisplay`, not by China mode.
    const QString text = pick(s.menuBig5, s.menuGb, gbDisplay);
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    // Only a blank after the first character cuts the text. With no blank, or a blank at position
    // 0, the whole caption is kept, so "參考買進 &BuyList" gives "參考買進".
    return blank > 0 ? text.left(blank) : text;
}

// A cell of a row, or an empty one past its cells.
QByteArray cellOf(const ListRow& row, int i)
{
    // Rows may carry fewer cells than the grid has columns; missing cells become empty byte arrays
    // and show as empty text.
    return i >= 0 && i < row.cells.size() ? row.cells[i] : QByteArray();
}

STOCK_NAME entryOf(const QByteArray& key, const QByteArray& name, const char* marker)
{
    STOCK_NAME s{};
    market::copyField(s.key, key);
    // The name is cut so that the marker still fits behind it, with one byte left over for the
    // terminator.
    const std::size_t room = sizeof s.name - 1 - std::strlen(marker);
    const std::size_t n = market::copyField(s.name, room + 1, name.constData(), std::size_t(name.size()));
    // The marker is copied right after the copied name and is not terminated separately; it relies
    // on the zero-initialised entry from `s{}`.
    std::memcpy(s.name + n, marker, std::strlen(marker));
    return s;
}

}  // namespace

bool isRankingWindow(int windowId)
{
    // Window ids of each kind are treated as one contiguous range, which `allWindowIds` also
    // relies on when it counts from the first id.
    return windowId >= ListR0 && windowId <= ListR10;
}

bool isBsInfoWindow(int windowId)
{
    return windowId >= ListL0 && windowId <= ListL4;
}

QList<int> allWindowIds()
{
    QList<int> ids;
    for (int i = 0; i < kRankingWindows; ++i)
        ids.append(ListR0 + i);
    for (int i = 0; i < kBsInfoWindows; ++i)
        ids.append(ListL0 + i);
    return ids;
}

// States are 1-based indexes into the chosen table. Here `chinaMode`, not `gbDisplay`, picks the
// GB form.
QString stateText(StateTable table, int state, bool chinaMode)
{
    struct Form { const char* big5; const char* gb; };
    static const Form kStrength[] = {
        {"可能弱勢", "可能弱势"}, {"    弱勢", "    弱势"}, {"可能強勢", "可能强势"}, {"    強勢", "    强势"}};
    static const Form kReference[] = {
        {"關注頭部", "关注头部"}, {"可能超漲", "可能超涨"}, {"關注底部", "关注底部"},
        {"可能超跌", "可能超跌"}, {"持續多方", "继续持仓"}, {"持續空方", "继续空仓"}};
    // The screening table has no state 11.
    static const Form kScreening[] = {
        {"參考買進", "参考买进"}, {"參考賣出", "参考卖出"}, {"可能頭部", "可能头部"}, {"可能底部", "可能底部"},
        {"可能超漲", "可能超涨"}, {"可能超跌", "可能超跌"}, {"可能有效買", "可能有效买"}, {"可能有效賣", "可能有效卖"},
        {"可能(中空)短多", "可能(中空)短多"}, {"可能(中多)短空", "可能(中多)短空"}, {nullptr, nullptr},
        {"可能(中多)短多", "可能(中多)短多"}, {"可能(中空)短空", "可能(中空)短空"}};
    const Form* forms = nullptr;
    int size = 0;
    switch (table) {
    case StateTable::Strength: forms = kStrength; size = int(std::size(kStrength)); break;
    case StateTable::Reference: forms = kReference; size = int(std::size(kReference)); break;
    case StateTable::Screening: forms = kScreening; size = int(std::size(kScreening)); break;
    }
    // A state of 0, one past the table, or the empty slot 11 of the screening table gives a single
    // blank for the screening table and an empty string otherwise. For example, strength state 5
    // gives "".
    if (state < 1 || state > size || !forms[state - 1].big5)
        return table == StateTable::Screening ? QStringLiteral(" ") : QString();
    return pick(forms[state - 1].big5, forms[state - 1].gb, chinaMode);
}

const ListWindowSetup& windowSetup(int windowId)
{
    // The setup table is built once on first use and shared by every window.
    static const QList<ListWindowSetup> setups = makeSetups();
    for (const ListWindowSetup& s : setups)
        if (s.id == windowId)
            return s;
    // An unknown id falls back to the first setup (R0), so callers always get a valid reference.
    return setups.first();
}

// ---- text mode -----------------------------------------------------------------------------

ListTextMode ListTextMode::current()
{
    return {CodePage::isChinaMode(), CodePage::isGbDisplay()};
}

QString ListTextMode::cell(const QByteArray& bytes) const
{
    if (chinaMode)
        return CodePage::decodeGb(bytes);
    return gbDisplay ? CodePage::decodeBig5Simplified(bytes) : CodePage::decodeBig5(bytes);
}

QString ListTextMode::rankingKey(const QByteArray& key) const
{
    // In China mode a ranking key's first byte is not shown. For example, a 7-byte key is shown as
    // its last 6 bytes.
    return cell(chinaMode ? key.mid(1) : key);
}

QString ListTextMode::labelledKey(const QByteArray& key) const
{
    if (!chinaMode || key.isEmpty())
        return cell(key);
    // An empty key skips the label; otherwise the first byte is turned into its market label and
    // the rest of the key is decoded.
    return market::prefixLabel(uint8_t(key[0]), true) + QLatin1Char(' ') + cell(key.mid(1));
}

// ---- grid model ----------------------------------------------------------------------------

ListGridModel::ListGridModel(QColor colour, QObject* parent) : QAbstractTableModel(parent), m_colour(colour)
{
    m_titles.resize(kMaxColumns);
    // The grid starts like a cleared one, with one empty model row, which is grid row 1.
    m_rows.resize(1);
}

void ListGridModel::setColumnCount(int columns)
{
    // Fewer than 2 columns is raised to 2. Changing the count resets the whole model, because the
    // column count of every row changes.
    columns = std::clamp(columns, 2, kMaxColumns);
    if (columns == m_columns)
        return;
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void ListGridModel::setTitle(int column, const QString& title)
{
    if (column < 0 || column >= kMaxColumns)
        return;
    // Titles are stored even beyond the current column count, so a later `setColumnCount` shows
    // them without setting them again.
    m_titles[column] = title;
    if (column < m_columns)
        emit headerDataChanged(Qt::Horizontal, column, column);
}

QString ListGridModel::title(int column) const
{
    return column >= 0 && column < kMaxColumns ? m_titles[column] : QString();
}

void ListGridModel::clear()
{
    beginResetModel();
    // A clear keeps one empty row, so a cleared window still shows grid row 1, and it also drops
    // the reference rows.
    m_rows.assign(1, Row{});
    m_referenceRows = 0;
    endResetModel();
}

void ListGridModel::ensureGridRows(int rows)
{
    // `rows` counts grid rows including the title row. For example, 3 grid rows need 2 model rows,
    // and the grid never shrinks here.
    const int wanted = rows - 1;
    const int have = int(m_rows.size());
    if (wanted <= have)
        return;
    beginInsertRows({}, have, wanted - 1);
    m_rows.resize(std::size_t(wanted));
    endInsertRows();
}

void ListGridModel::setCell(int gridRow, int column, const QString& text)
{
    if (gridRow < 1 || column < 0 || column >= m_columns)
        return;
    // The grid grows to hold `gridRow`, so cells can be written out of order and any gap rows stay
    // empty.
    ensureGridRows(gridRow + 1);
    Row& r = m_rows[std::size_t(gridRow - 1)];
    // Each written row holds a full `kMaxColumns` of cells, so a later column increase reads empty
    // strings and not past the end.
    if (r.cells.size() < kMaxColumns)
        r.cells.resize(kMaxColumns);
    r.cells[column] = text;
    // `hasText` marks the row for `nextFreeGridRow`, even when the text set is empty.
    r.hasText = true;
    const QModelIndex at = index(gridRow - 1, column);
    emit dataChanged(at, at);
}

void ListGridModel::setRowStock(int gridRow, const RowStock& stock)
{
    if (gridRow < 1)
        return;
    ensureGridRows(gridRow + 1);
    m_rows[std::size_t(gridRow - 1)].stock = stock;
}

void ListGridModel::setReferenceRows(int n)
{
    // The count is clamped to the rows that exist, so reference rows are set only after the grid
    // has grown (see `padReferenceRows`).
    n = std::clamp(n, 0, int(m_rows.size()));
    if (n == m_referenceRows)
        return;
    m_referenceRows = n;
    // Every cell is reported as changed because background, flags and stock lookup depend on
    // whether a row is a reference row.
    emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, m_columns - 1));
}

int ListGridModel::nextFreeGridRow() const
{
    // Scans from the end for the last row with text and returns the grid row after it. For
    // example, text in model rows 0 and 1 gives grid row 3, and gaps in between are not reused.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i)
        if (m_rows[std::size_t(i)].hasText)
            return i + 2;
    return 1;
}

QString ListGridModel::cellText(int row, int column) const
{
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= m_columns)
        return {};
    const QStringList& cells = m_rows[std::size_t(row)].cells;
    return column < cells.size() ? cells[column] : QString();
}

const ListGridModel::RowStock& ListGridModel::stockAt(int row) const
{
    static const RowStock none;
    // Reference rows and rows out of range give an empty stock, so `StockKeyRole` is empty there
    // and the row opens nothing.
    if (row < m_referenceRows || row >= int(m_rows.size()))
        return none;
    return m_rows[std::size_t(row)].stock;
}

int ListGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ListGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant ListGridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const int column = index.column();
    const bool reference = row < m_referenceRows;
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, column);
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole: {
        const QString text = cellText(row, column).trimmed();
        if (text.isEmpty())
            return {};
        const QString said = title(column).trimmed() + QStringLiteral(": ") + text;
        // The tooltip and the accessible text name the column, for example "title: text". Blank
        // cells get neither.
        return role == Qt::ToolTipRole ? plaintext::toolTip(said) : said;
    }
    case Qt::TextAlignmentRole:
        // Columns from `m_firstValue` on, 2 unless set otherwise, are right-aligned as values.
        return QVariant::fromValue(Qt::AlignVCenter | (column >= m_firstValue ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::BackgroundRole:
        return reference ? kReferenceColour : m_colour;
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    case StockKeyRole:
        return stockAt(row).key;
    case ReferenceRowRole:
        return reference;
    default:
        return {};
    }
}

QVariant ListGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_titles[section].trimmed();
    if (role == Qt::ToolTipRole)
        return plaintext::toolTip(m_titles[section].trimmed());
    return {};
}

Qt::ItemFlags ListGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Reference rows stay enabled but cannot be selected.
    if (index.row() < m_referenceRows)
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// ---- ranking window ------------------------------------------------------------------------

RankingListData::RankingListData(int windowId, ListTextMode mode, QObject* parent)
    : QObject(parent), m_id(windowId), m_mode(mode), m_upper(kUpperColour), m_lower(kLowerColour)
{
    // The eight default titles are set first; the window's setup may then change the column count
    // and lay its own titles over them from `firstTitle`.
    setColumnCount(kDefaultColumns);
    for (int c = 0; c < kDefaultColumns; ++c)
        setTitle(c, pick(kRankingTitles[c].first, kRankingTitles[c].second, m_mode.gbDisplay));
    const ListWindowSetup& s = windowSetup(windowId);
    if (s.columns > 0)
        setColumnCount(s.columns);
    for (int i = 0; i < s.titles.size(); ++i)
        setTitle(s.firstTitle + i, pick(s.titles[i].first, s.titles[i].second, m_mode.gbDisplay));
    // The first caption is the menu text up to its first blank; a base caption from an update
    // replaces it.
    m_caption = menuWords(s, m_mode.gbDisplay);
}

void RankingListData::setColumnCount(int columns)
{
    m_upper.setColumnCount(columns);
    m_lower.setColumnCount(columns);
}

void RankingListData::setTitle(int column, const QString& title)
{
    m_upper.setTitle(column, title);
    m_lower.setTitle(column, title);
}

void RankingListData::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    emit captionChanged(caption);
}

void RankingListData::setBaseCaption(const QString& caption)
{
    m_baseCaption = caption;
    // An empty base caption is stored but leaves the current caption, and it also stops `finish`
    // from adding the counts.
    if (!caption.isEmpty())
        setCaption(caption);
}

void RankingListData::clear(int directoryCount)
{
    m_upper.clear();
    m_lower.clear();
    m_plus.clear();
    m_minus.clear();
    // The directory count caps how many stocks each side's list can take; a negative count gives
    // 0.
    m_capacity = std::max(0, directoryCount);
    m_lastUpper = 0;
}

void RankingListData::place(ListGridModel& grid, int gridRow, const ListRow& row)
{
    if (gridRow < 1)
        return;
    for (int c = 0; c < grid.columnCount(); ++c) {
        const QByteArray bytes = cellOf(row, c);
        // Column 0 is the key, shown through `rankingKey`; every other column is decoded as plain
        // cell text.
        grid.setCell(gridRow, c, c == 0 ? m_mode.rankingKey(bytes) : m_mode.cell(bytes));
    }
    grid.setRowStock(gridRow, {cellOf(row, 0), cellOf(row, 1)});
}

void RankingListData::addEntry(bool plus, const ListRow& row, const char* marker)
{
    std::vector<STOCK_NAME>& list = plus ? m_plus : m_minus;
    // Once a list holds the directory's count of entries, further stocks are dropped from the list
    // while their grid rows still show.
    if (int(list.size()) >= m_capacity)
        return;
    list.push_back(entryOf(cellOf(row, 0), cellOf(row, 1), marker));
}

void RankingListData::addRankedRow(const ListRow& row, Ranked kind)
{
    const int n = row.index;
    if (n < 0)
        return;
    // The side comes from whether the row's sign cell begins with '-'; an empty or missing sign
    // cell counts as positive.
    const bool positive = !cellOf(row, row.signField).startsWith('-');
    if (kind == Ranked::ValueList) {
        // In a value list the grid row follows the row index on both sides, so each grid leaves
        // gaps where the other side's rows fall.
        place(positive ? m_upper : m_lower, n + 1, row);
        addEntry(positive, row, "");
        return;
    }
    const bool daily = kind == Ranked::DailyEnergy;
    if (positive || n == 0) {
        // The first row always heads the upper grid. In the daily ranking it is the
        // reference row, shown in both grids and in neither list.
        place(m_upper, n + 1, row);
        // Lower-grid rows are counted from the last upper row, so this assumes the minus rows come
        // after every plus row.
        m_lastUpper = n;
        if (daily && n == 0)
            place(m_lower, 1, row);
        else
            addEntry(true, row, "");
        return;
    }
    // Daily ranking: index 0 is the reference row (row 1 of both grids). If indexes 1 and 2 are
    // plus, `m_lastUpper` is 2 and index 3 goes to lower grid row 3-2+1 = 2. Intraday: with the
    // same rows, index 3 goes to lower row 1, because no reference row sits there.
    place(m_lower, daily ? n - m_lastUpper + 1 : n - m_lastUpper, row);
    addEntry(false, row, "");
}

void RankingListData::addStateRow(const ListRow& row, StateTable table)
{
    const int state = row.state;
    // States 3..5 go to the upper grid and its plus list; any other state, including out-of-table
    // ones, goes to the lower grid.
    const bool plus = state >= 3 && state <= 5;
    ListGridModel& grid = plus ? m_upper : m_lower;
    // State rows are appended after the last row with text, not placed by `row.index`.
    const int gridRow = grid.nextFreeGridRow();
    grid.setCell(gridRow, 0, m_mode.rankingKey(cellOf(row, 0)));
    grid.setCell(gridRow, 1, m_mode.cell(cellOf(row, 1)));
    grid.setCell(gridRow, 2, stateText(table, state, m_mode.chinaMode));
    grid.setRowStock(gridRow, {cellOf(row, 0), cellOf(row, 1)});
    const char* marker = "";
    // Only strength rows get a marker on their list entry: "+" for state 4 and "-" for state 2, a
    // blank for other strength states.
    if (table == StateTable::Strength)
        marker = plus ? (state == 4 ? "+" : " ") : (state == 2 ? "-" : " ");
    addEntry(plus, row, marker);
}

void RankingListData::addStrengthRow(const ListRow& row)
{
    const int state = row.state;
    // Unlike `addStateRow`, every state from 3 up goes to the upper side.
    const bool plus = state >= 3;
    ListGridModel& grid = plus ? m_upper : m_lower;
    const int gridRow = grid.nextFreeGridRow();
    grid.setCell(gridRow, 0, m_mode.rankingKey(cellOf(row, 0)));
    grid.setCell(gridRow, 1, m_mode.cell(cellOf(row, 1)));
    grid.setCell(gridRow, 2, stateText(StateTable::Strength, state, m_mode.chinaMode));
    grid.setCell(gridRow, 3, m_mode.cell(cellOf(row, 3)));
    grid.setCell(gridRow, 4, m_mode.cell(cellOf(row, 4)));
    grid.setRowStock(gridRow, {cellOf(row, 0), cellOf(row, 1)});
    addEntry(plus, row, plus ? (state == 4 ? "+" : " ") : (state == 2 ? "-" : " "));
}

void RankingListData::padReferenceRows()
{
    for (ListGridModel* grid : {&m_upper, &m_lower}) {
        // Both grids get at least two model rows before grid row 1 is made a reference row,
        // because `setReferenceRows` clamps to the existing rows.
        grid->ensureGridRows(3);
        grid->setReferenceRows(1);
    }
}

void RankingListData::finish()
{
    // A grid is shown only when its side's list has entries, so a side whose only row is the
    // reference row stays hidden.
    m_upperVisible = !m_plus.empty();
    m_lowerVisible = !m_minus.empty();
    emit gridsShown(m_upperVisible, m_lowerVisible);
    if (!m_baseCaption.isEmpty())
        setCaption(QStringLiteral("%1 ( %2 , %3 )").arg(m_baseCaption).arg(m_plus.size()).arg(m_minus.size()));
}

void RankingListData::apply(const ListWindowUpdate& update, int directoryCount)
{
    // Order matters: the clear comes before the caption, columns and titles, and rows are added
    // before padding and the finish, which reads the completed lists.
    if (update.clear)
        clear(directoryCount);
    if (update.setCaption)
        setBaseCaption(update.caption);
    if (update.columns > 0)
        setColumnCount(update.columns);
    for (int i = 0; i < update.columnTitles.size(); ++i)
        setTitle(update.firstTitledColumn + i, update.columnTitles[i]);
    for (const ListRow& row : update.rows) {
        switch (update.op) {
        case ListRowOp::DailyEnergy: addRankedRow(row, Ranked::DailyEnergy); break;
        case ListRowOp::IntradayEnergy: addRankedRow(row, Ranked::IntradayEnergy); break;
        case ListRowOp::ValueList: addRankedRow(row, Ranked::ValueList); break;
        case ListRowOp::StrengthState: addStateRow(row, StateTable::Strength); break;
        case ListRowOp::ReferenceState: addStateRow(row, StateTable::Reference); break;
        case ListRowOp::Strength: addStrengthRow(row); break;
        // Row operations of the list windows are ignored here, so an update for the wrong window
        // kind adds no rows.
        default: break;   // rows of the list windows
        }
    }
    if (update.padDailyGrids)
        padReferenceRows();
    if (update.finish)
        finish();
}

// ---- list window ---------------------------------------------------------------------------

BsInfoListData::BsInfoListData(int windowId, ListTextMode mode, QObject* parent)
    : QObject(parent), m_id(windowId), m_mode(mode)
{
    m_grid.setColumnCount(kDefaultColumns);
    for (int c = 0; c < kDefaultColumns; ++c)
        m_grid.setTitle(c, pick(kBsInfoTitles[c].first, kBsInfoTitles[c].second, m_mode.gbDisplay));
    const ListWindowSetup& s = windowSetup(windowId);
    if (s.columns > 0)
        m_grid.setColumnCount(s.columns);
    for (int i = 0; i < s.titles.size(); ++i)
        m_grid.setTitle(s.firstTitle + i, pick(s.titles[i].first, s.titles[i].second, m_mode.gbDisplay));
    // A setup with its own caption (the gain lists) uses it; otherwise the menu text up to its
    // first blank is the caption.
    m_caption = s.captionBig5 ? pick(s.captionBig5, s.captionGb, m_mode.gbDisplay) : menuWords(s, m_mode.gbDisplay);
    // Row 0 is treated as selected at the start, so the first clear will try to select row 0
    // again.
    m_selected = 0;
}

void BsInfoListData::setColumnCount(int columns)
{
    m_grid.setColumnCount(columns);
}

void BsInfoListData::setTitle(int column, const QString& title)
{
    m_grid.setTitle(column, title);
}

void BsInfoListData::setCaption(const QString& title, int count)
{
    // For example, title "T" with count 7 gives "T [共有 7 ]". An unchanged caption emits nothing.
    const QString caption = count < 0 ? title : QStringLiteral("%1 [共有 %2 ]").arg(title).arg(count);
    if (caption == m_caption)
        return;
    m_caption = caption;
    emit captionChanged(caption);
}

void BsInfoListData::clear(int directoryCount)
{
    // The selection is kept before the grid empties; `apply` reports it again once the rows have
    // come back.
    m_reselect = m_selected;
    m_grid.clear();
    m_list.clear();
    m_capacity = std::max(0, directoryCount);
}

void BsInfoListData::setEntry(int index, const QByteArray* key, const QByteArray* name)
{
    // The list grows to the index with zeroed entries, so list position and grid row stay in step.
    if (int(m_list.size()) <= index)
        m_list.resize(std::size_t(index) + 1, STOCK_NAME{});
    STOCK_NAME& s = m_list[std::size_t(index)];
    if (key)
        market::copyField(s.key, *key);
    if (name)
        market::copyField(s.name, *name);
}

bool BsInfoListData::addPriceRow(const ListRow& row, int index)
{
    // Indexes at or past the directory count are refused, so a window cleared with count 0 takes
    // no rows.
    if (index < 0 || index >= m_capacity)
        return false;
    const int gridRow = index + 1;
    const QByteArray key = cellOf(row, 0);
    const QByteArray name = cellOf(row, 1);
    m_grid.setCell(gridRow, 0, m_mode.labelledKey(key));
    m_grid.setCell(gridRow, 1, m_mode.cell(name));
    // Prices in hundredths; thousandths for the keys of "2" in China mode.
    const bool thousandths = m_mode.chinaMode && key.startsWith('2');
    for (int c = 2; c <= 5; ++c) {
        bool ok = false;
        const double value = cellOf(row, c).trimmed().toDouble(&ok);
        const double shown = (ok ? value : 0.0) * (thousandths ? 0.001 : 0.01);
        m_grid.setCell(gridRow, c, QString::asprintf(thousandths ? "%.3f" : "%.2f", shown));
    }
    m_grid.setRowStock(gridRow, {key, name});
    setEntry(index, &key, &name);
    return true;
}

void BsInfoListData::setCell(const QByteArray& text, int column, int index)
{
    // Columns outside the grid's current count are dropped.
    if (index < 0 || index >= m_capacity || column < 0 || column >= m_grid.columnCount())
        return;
    const int gridRow = index + 1;
    m_grid.setCell(gridRow, column, column == 0 ? m_mode.labelledKey(text) : m_mode.cell(text));
    if (column == 0 || column == 1) {
        // Key or name cells also update the list entry, and the row's stock is rebuilt from the
        // whole entry so that an earlier key or name is kept.
        setEntry(index, column == 0 ? &text : nullptr, column == 1 ? &text : nullptr);
        const STOCK_NAME& s = m_list[std::size_t(index)];
        m_grid.setRowStock(gridRow, {QByteArray(s.key), QByteArray(s.name)});
    }
}

void BsInfoListData::apply(const ListWindowUpdate& update, int directoryCount)
{
    if (update.clear)
        clear(directoryCount);
    if (update.columns > 0)
        setColumnCount(update.columns);
    for (int i = 0; i < update.columnTitles.size(); ++i)
        setTitle(update.firstTitledColumn + i, update.columnTitles[i]);
    for (const ListRow& row : update.rows) {
        switch (update.op) {
        case ListRowOp::Price: addPriceRow(row, row.index); break;
        case ListRowOp::Cells:
            for (int c = 0; c < row.cells.size(); ++c)
                setCell(row.cells[c], c, row.index);
            break;
        case ListRowOp::ScreeningState:
            setCell(cellOf(row, 0), 0, row.index);
            setCell(cellOf(row, 1), 1, row.index);
            // The state text is written straight into the grid, because `setCell` would decode it
            // as bytes; out-of-range indexes are skipped as in `setCell`.
            if (row.index >= 0 && row.index < m_capacity)
                m_grid.setCell(row.index + 1, 2, stateText(StateTable::Screening, row.state, m_mode.chinaMode));
            break;
        default: break;   // rows of the ranking windows
        }
    }
    // The caption is set after the rows, unlike in the ranking window, where it is set before
    // them.
    if (update.setCaption)
        setCaption(update.caption, update.captionCount);
    // The reselect is sent only after a clear, and only when the saved row exists again and has a
    // stock key; reference rows never qualify, because their stock is empty.
    if (update.clear && m_reselect >= 0 && m_reselect < m_grid.rowCount() && !m_grid.stockAt(m_reselect).key.isEmpty())
        emit reselect(m_reselect);
}

}  // namespace lists
