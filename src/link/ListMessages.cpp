#include "link/ListMessages.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "market/MarketStore.h"

#include <cstring>
#include <vector>

namespace {

using Cells = std::vector<QByteArrayView>;

// ---- tokens -------------------------------------------------------------------------

// Calls fn(row) for every ";"-terminated row of text. Text after the last ";" is an
// unfinished row and is not read.
template <typename Fn>
void forEachRow(QByteArrayView text, Fn&& fn)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(';', start);
        if (end < 0)
            return;
        fn(text.sliced(start, end - start));
        start = end + 1;
    }
}

// The ","-separated cells of a row. An empty row has no cells; an empty cell between
// two commas is kept as an empty cell.
Cells splitCells(QByteArrayView row)
{
    Cells cells;
    if (row.isEmpty())
        return cells;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = row.indexOf(',', start);
        if (end < 0) {
            cells.push_back(row.sliced(start));
            return cells;
        }
        cells.push_back(row.sliced(start, end - start));
        start = end + 1;
    }
}

// The key of a row: present and not empty.
bool hasKey(const Cells& cells)
{
    return !cells.empty() && !cells[0].isEmpty();
}

// The directory entry with exactly this key, or null. Keys that cannot be a
// directory key (empty, too long for the field, holding a NUL) are not looked up.
const STOCK_NAME* findExact(const MarketStore& store, QByteArrayView key)
{
    char buffer[sizeof(STOCK_NAME::key)];
    if (key.isEmpty() || key.size() >= qsizetype(sizeof buffer) || key.contains('\0'))
        return nullptr;
    std::memcpy(buffer, key.data(), size_t(key.size()));
    buffer[key.size()] = '\0';
    return store.findExactKey(buffer);
}

QByteArray entryName(const STOCK_NAME& entry)
{
    return fitListCell(fixedFieldView(entry.name));
}

// Index of the first digit of the number a text begins with, past blanks and an
// optional sign; *negative tells the sign.
qsizetype numberStart(QByteArrayView text, bool* negative)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    *negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        *negative = text[i] == '-';
        ++i;
    }
    return i;
}

// Sign of the number a text begins with (blanks, optional sign, digits with an
// optional decimal point): true when it is above 0. No number counts as 0.
bool numberAboveZero(QByteArrayView text)
{
    bool negative = false;
    qsizetype i = numberStart(text, &negative);
    bool nonZero = false;
    bool seenPoint = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            nonZero = nonZero || c != '0';
        else if (c == '.' && !seenPoint)
            seenPoint = true;
        else
            break;
    }
    return nonZero && !negative;
}

// The whole number a text begins with (blanks, optional sign, digits), saturated to
// +-999999999; 0 when there is none.
int leadingInt(QByteArrayView text)
{
    constexpr int kLimit = 999999999;
    bool negative = false;
    qsizetype i = numberStart(text, &negative);
    int value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value > (kLimit - 9) / 10 ? kLimit : value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// A text that is a plain non-negative number of at most 9 digits, or -1.
int plainNumber(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 9)
        return -1;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// ---- rows -----------------------------------------------------------------------------

// Row of cells [from, from + maxCells) (and at most the row buffer's 8).
ListRow rowOfCells(const Cells& cells, size_t from, int maxCells, int index)
{
    ListRow row;
    row.index = index;
    for (size_t i = from; i < cells.size() && row.cells.size() < qsizetype(maxCells) && row.cells.size() < kListMaxCells; ++i)
        row.cells.append(fitListCell(cells[i]));
    return row;
}

// Row of a looked-up stock: key as received, the entry's name, then the given values.
ListRow foundRow(QByteArrayView key, const STOCK_NAME& entry, int index)
{
    ListRow row;
    row.index = index;
    row.cells.append(fitListCell(key));
    row.cells.append(entryName(entry));
    return row;
}

void appendValues(ListRow& row, const Cells& cells, size_t from, int maxValues)
{
    for (size_t i = from; i < cells.size() && maxValues > 0 && row.cells.size() < kListMaxCells; ++i, --maxValues)
        row.cells.append(fitListCell(cells[i]));
}

// ---- captions -----------------------------------------------------------------------

QString twoForm(const char* gbForm, const char* big5Form, bool gb)
{
    return QString::fromUtf8(gb ? gbForm : big5Form);
}

ListWindowUpdate cleared(int windowId, ListRowOp op)
{
    ListWindowUpdate w;
    w.windowId = windowId;
    w.op = op;
    w.clear = true;
    return w;
}

ListWindowUpdate captioned(int windowId, ListRowOp op, QString caption)
{
    ListWindowUpdate w = cleared(windowId, op);
    w.setCaption = true;
    w.caption = std::move(caption);
    return w;
}

// ---- the message types ----------------------------------------------------------------

// Types 4 and 7: key, name, values; row n of the whole message; sign cell 3.
void parseEnergyRanking(ListMessageResult& result, QByteArrayView payload, bool daily, bool gbDisplay)
{
    ListWindowUpdate w = daily
        ? captioned(ListR0, ListRowOp::DailyEnergy,
                    twoForm("近日-力道能量前(後)30名排行", "近日-力道能量前(後)30名排行", gbDisplay))
        : captioned(ListR1, ListRowOp::IntradayEnergy,
                    twoForm("即时-力道能量前(後)30名排行", "即時-力道能量前(後)30名排行", gbDisplay));
    int n = 0;
    forEachRow(payload, [&](QByteArrayView text) {
        const Cells cells = splitCells(text);
        if (!hasKey(cells))
            return;
        ListRow row = rowOfCells(cells, 0, kListMaxCells, n++);
        row.signField = 3;
        w.rows.append(std::move(row));
    });
    w.padDailyGrids = daily;
    result.windows.append(std::move(w));
}

// Type 8: direction, then the row for L0 (direction above 0) or L1. A window takes a
// row while its next index is below the directory's count (its list has one entry
// per directory entry) and the row has a key.
void parseBuySell(ListMessageResult& result, QByteArrayView payload, const MarketStore& store, bool chinaMode)
{
    ListWindowUpdate buy = cleared(ListL0, ListRowOp::Price);
    ListWindowUpdate sell = cleared(ListL1, ListRowOp::Price);
    const int capacity = store.count();
    forEachRow(payload, [&](QByteArrayView text) {
        const Cells cells = splitCells(text);
        if (cells.size() < 2 || cells[1].isEmpty() || cells[1].contains('\0'))
            return;
        const bool toBuy = numberAboveZero(cells[0]);
        ListWindowUpdate& target = toBuy ? buy : sell;
        const int index = int(target.rows.size());
        if (index >= capacity)
            return;
        ListRow row = rowOfCells(cells, 1, kListMaxCells, index);
        (toBuy ? result.buyKeys : result.sellKeys).append(row.cells[0]);
        target.rows.append(std::move(row));
    });
    buy.setCaption = sell.setCaption = true;
    buy.caption = twoForm("参考买进各股", "參考買進各股", chinaMode);
    sell.caption = twoForm("参考卖出各股", "參考賣出各股", chinaMode);
    buy.captionCount = int(buy.rows.size());
    sell.captionCount = int(sell.rows.size());
    result.hasBuySell = true;
    result.windows.append(std::move(buy));
    result.windows.append(std::move(sell));
}

// Types 10 and 11: 4 columns; the cells of each row go to columns 0.. of the next row.
// Rows past the directory's count would not fit the window's list and are left out.
void parseGainRanking(ListMessageResult& result, QByteArrayView payload, const MarketStore& store, int windowId)
{
    constexpr int kColumns = 4;
    ListWindowUpdate w = cleared(windowId, ListRowOp::Cells);
    w.columns = kColumns;
    const int capacity = store.count();
    forEachRow(payload, [&](QByteArrayView text) {
        const Cells cells = splitCells(text);
        const int index = int(w.rows.size());
        if (!hasKey(cells) || index >= capacity)
            return;
        w.rows.append(rowOfCells(cells, 0, kColumns, index));
    });
    result.windows.append(std::move(w));
}

// Type 15: a header row, then key and state; found rows become state rows.
void parseScreening(ListMessageResult& result, QByteArrayView payload, const MarketStore& store, bool chinaMode)
{
    const bool intraday = payload.contains(QByteArrayView("REAL"));
    ListWindowUpdate w = intraday
        ? captioned(ListR3, ListRowOp::StrengthState, twoForm("日线即时参考选股", "日線即時參考選股", chinaMode))
        : captioned(ListR2, ListRowOp::StrengthState, twoForm("日线盘後参考选股", "日線盤後參考選股", chinaMode));
    bool header = true;
    forEachRow(payload, [&](QByteArrayView text) {
        if (header) {
            header = false;
            return;
        }
        const Cells cells = splitCells(text);
        if (cells.size() < 2)
            return;
        const STOCK_NAME* entry = findExact(store, cells[0]);
        if (!entry)
            return;
        ListRow row = foundRow(cells[0], *entry, int(w.rows.size()));
        row.cells.append(fitListCell(cells[1]));
        row.state = leadingInt(cells[1]);
        w.rows.append(std::move(row));
    });
    result.windows.append(std::move(w));
}

// Type 22: ":"-separated sections of rows for R4..R9.
void parsePickLists(ListMessageResult& result, QByteArrayView payload, const MarketStore& store, bool chinaMode)
{
    struct Target { int id; ListRowOp op; const char* gb; const char* big5; };
    static const Target kTargets[] = {
        {ListR4, ListRowOp::Strength, "即时参考买卖选股", "即時參考買賣選股"},
        {ListR5, ListRowOp::ReferenceState, "即时参考关注头部,底部表列", "即時參考可能頭部,底部表列"},
        {ListR6, ListRowOp::ReferenceState, "即时参考超涨跌表列", "即時參考超漲跌表列"},
        {ListR7, ListRowOp::ValueList, "参考主力，大户能量比(近3日排名)", "參考主力，大戶能量比(近3日排名)"},
        {ListR8, ListRowOp::ValueList, "参考主力，大户能量比(近6日排名)", "參考主力，大戶能量比(近6日排名)"},
        {ListR9, ListRowOp::ReferenceState, "参考可能继续持仓(空仓)表列", "參考可能持續多方(空方)表列"},
    };
    const qsizetype first = result.windows.size();
    for (const Target& t : kTargets) {
        ListWindowUpdate w = captioned(t.id, t.op, twoForm(t.gb, t.big5, chinaMode));
        w.finish = true;
        result.windows.append(std::move(w));
    }
    auto window = [&](int id) -> ListWindowUpdate& { return result.windows[first + (id - ListR4)]; };

    // Sections count from 1 after the leading ":". Without it the first section is
    // numbered 0 (read like 1) and every later one is numbered one lower.
    int number = 0;
    qsizetype start = 0;
    if (payload.startsWith(':')) {
        number = 1;
        start = 1;
    }
    for (;; ++number) {
        const int section = number == 0 ? 1 : number;
        if (section >= 12)
            return;
        const qsizetype colon = payload.indexOf(':', start);
        const QByteArrayView text = colon < 0 ? payload.sliced(start) : payload.sliced(start, colon - start);
        int n = 0;  // value lists count the rows of their own section
        forEachRow(text, [&](QByteArrayView rowText) {
            const Cells cells = splitCells(rowText);
            if (cells.empty())
                return;
            if (section == 1 && cells.size() < 3)
                return;
            const STOCK_NAME* entry = findExact(store, cells[0]);
            if (!entry)
                return;
            if (section == 1) {
                ListWindowUpdate& w = window(ListR4);
                const bool a = numberAboveZero(cells[1]);
                const bool b = numberAboveZero(cells[2]);
                const int state = a ? (b ? 4 : 3) : (b ? 1 : 2);
                ListRow row = foundRow(cells[0], *entry, int(w.rows.size()));
                row.cells.append(QByteArray::number(state));
                row.cells.append(fitListCell(cells[1]));
                row.cells.append(fitListCell(cells[2]));
                row.state = state;
                w.rows.append(std::move(row));
            } else if (section <= 5 || section >= 10) {
                // 2, 3 -> R5; 4, 5 -> R6; 10, 11 -> R9
                static const int kState[12] = {0, 0, 1, 3, 2, 4, 0, 0, 0, 0, 5, 6};
                const int id = section <= 3 ? ListR5 : section <= 5 ? ListR6 : ListR9;
                ListWindowUpdate& w = window(id);
                ListRow row = foundRow(cells[0], *entry, int(w.rows.size()));
                row.cells.append(QByteArray::number(kState[section]));
                row.state = kState[section];
                w.rows.append(std::move(row));
            } else {
                ListWindowUpdate& w = window(section <= 7 ? ListR7 : ListR8);
                ListRow row = foundRow(cells[0], *entry, n++);
                appendValues(row, cells, 1, 2);
                row.signField = 2;
                w.rows.append(std::move(row));
            }
        });
        if (colon < 0)
            return;
        start = colon + 1;
    }
}

// Type 26: header (list number, title, value titles), then key and values.
void parseUserPickList(ListMessageResult& result, QByteArrayView payload, const MarketStore& store,
                       bool chinaMode, bool gbDisplay, bool traditionalSystem)
{
    constexpr int kMaxTitles = kListMaxCells - 2;
    ListWindowUpdate w = cleared(ListR10, ListRowOp::ValueList);
    bool header = true;
    int titles = 0;
    forEachRow(payload, [&](QByteArrayView text) {
        const Cells cells = splitCells(text);
        if (header) {
            header = false;
            if (cells.empty())
                return;
            result.userListNumber = plainNumber(cells[0]);
            if (cells.size() >= 2) {
                QByteArray title = fitListCell(cells[1]);
                const bool big5 = !chinaMode || traditionalSystem;
                if (chinaMode && traditionalSystem)
                    title = CodePage::convert(title, CodePage::kGbToBig5);
                w.setCaption = true;
                w.caption = big5 ? CodePage::decodeBig5(title) : CodePage::decodeGb(title);
                w.captionBytes = title;
            }
            for (size_t i = 2; i < cells.size() && titles < kMaxTitles; ++i, ++titles) {
                QByteArray bytes = fitListCell(cells[i]);
                // The titles follow the display like the window's own titles.
                QString shown;
                if (chinaMode)
                    shown = gbDisplay ? CodePage::decodeGb(bytes) : CodePage::decodeBig5(CodePage::convert(bytes, CodePage::kGbToBig5));
                else
                    shown = gbDisplay ? CodePage::decodeBig5Simplified(bytes) : CodePage::decodeBig5(bytes);
                w.columnTitles.append(shown);
                w.columnTitleBytes.append(std::move(bytes));
            }
            w.columns = 2 + titles;
            w.firstTitledColumn = 2;
            return;
        }
        if (cells.empty())
            return;
        const STOCK_NAME* entry = findExact(store, cells[0]);
        if (!entry)
            return;
        ListRow row = foundRow(cells[0], *entry, int(w.rows.size()));
        appendValues(row, cells, 1, titles);
        row.signField = 2;
        w.rows.append(std::move(row));
    });
    result.windows.append(std::move(w));
}

// Type 27: stock keys separated by ";" up to the first NUL; the known ones, in order,
// become rows of L4 with the directory's state.
void parseScreeningResult(ListMessageResult& result, QByteArrayView payload, const MarketStore& store, bool chinaMode)
{
    ListWindowUpdate w = captioned(ListL4, ListRowOp::ScreeningState, twoForm("智能选股", "智能選股", chinaMode));
    const QByteArrayView text = fixedFieldView(payload);
    const int capacity = store.count();
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(';', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView key = text.sliced(start, end - start).trimmed();
        start = end + 1;
        if (int(w.rows.size()) >= capacity)
            break;
        const STOCK_NAME* entry = findExact(store, key);
        if (!entry)
            continue;
        ListRow row = foundRow(key, *entry, int(w.rows.size()));
        row.state = entry->state;
        w.rows.append(std::move(row));
    }
    w.captionCount = int(w.rows.size());
    result.windows.append(std::move(w));
}

}  // namespace

QByteArray fitListCell(QByteArrayView cell)
{
    // A cell that fits stays as it came; only a longer one is cut.
    if (cell.size() <= kListMaxCellBytes)
        return cell.toByteArray();
    return CodePage::cutWhole(cell, kListMaxCellBytes);
}

const ListWindowUpdate* ListMessageResult::window(int windowId) const
{
    for (const ListWindowUpdate& w : windows) {
        if (w.windowId == windowId)
            return &w;
    }
    return nullptr;
}

bool isListMessageType(int type)
{
    switch (type) {
    case 4: case 7: case 8: case 10: case 11: case 15: case 22: case 26: case 27:
        return true;
    default:
        return false;
    }
}

ListMessageResult parseListMessage(int type, const QByteArray& payload, const MarketStore& store,
                                   bool chinaMode, bool gbDisplay, bool traditionalSystem)
{
    ListMessageResult result;
    if (!isListMessageType(type))
        return result;
    result.type = type;
    const QByteArrayView bytes(payload);
    switch (type) {
    case 4: parseEnergyRanking(result, bytes, true, gbDisplay); break;
    case 7: parseEnergyRanking(result, bytes, false, gbDisplay); break;
    case 8: parseBuySell(result, bytes, store, chinaMode); break;
    case 10: parseGainRanking(result, bytes, store, ListL2); break;
    case 11: parseGainRanking(result, bytes, store, ListL3); break;
    case 15: parseScreening(result, bytes, store, chinaMode); break;
    case 22: parsePickLists(result, bytes, store, chinaMode); break;
    case 26: parseUserPickList(result, bytes, store, chinaMode, gbDisplay, traditionalSystem); break;
    case 27: parseScreeningResult(result, bytes, store, chinaMode); break;
    }
    return result;
}
