/*
 * Turns the current stock's daily bars into a ten-column table, with the newest bar in row 0 and
 * the oldest in the last row, and runs the trading simulation over them. Payloads go through the
 * shared day-intake functions into m_data. Only takeTodayTomorrow, the decision-value payloads,
 * load and fill itself lead to fill(), which derives the marks, sets m_ready and calls rebuild.
 * rebuild writes every cell again, adds the simulated record only while m_ready is set, and hands
 * the rows to publish, which resets the model or signals only the changed span. The chosen method
 * is kept under "GainCalcMode" and is written only when it differs from the stored value.
 */
#include "backtest/Trading.h"

#include "backtest/TradingFile.h"

#include "charts/ChartFrame.h"
#include "charts/DecisionMarks.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "foundation/Register.h"
#include "market/MarketStore.h"

#include <cmath>
#include <cstring>

namespace {

// The page's texts take their GB form in GB display and in China mode.
bool gbTexts()
{
    // Big5 texts are used unless either GB display or China mode is on.
    return CodePage::isGbDisplay() || CodePage::isChinaMode();
}

QString pick(const char* big5Form, const char* gbForm)
{
    return QString::fromUtf8(gbTexts() ? gbForm : big5Form);
}

struct TwoForms {
    const char* big5;
    const char* gb;
};

// The order follows the Column enum, so columnTitle can index this table by column number.
const TwoForms kTitles[C_K_TRADING::kColumns] = {
    {"  日  期  ", "  日  期  "},
    {"(總)獲利", "(总)获利"},
    {"買 進 價", "买 进 价"},
    {"買量", "买量"},
    {"賣 出 價", "卖 出 价"},
    {"賣量", "卖量"},
    {"決 策 價", "决 策 价"},
    {"導 航 價", "导 航 价"},
    {" 狀  態 ", " 状  态 "},
    {"多空值", "多空值"},
};

const TwoForms kMethods[trading::kMethodCount] = {
    {"1.以決策或開盤價買賣10張,買進量分別為7,2,1,賣出訊息時全數賣出", "1.以决策或开盘价买卖10手,买进量分别为7,2,1,卖出信息时全数卖出"},
    {"2.以決策或開盤價買賣10張,買進量分別為8,2,賣出訊息時全數賣出", "2.以决策或开盘价买卖10手,买进量分别为8,2,卖出信息时全数卖出"},
    {"3.以決策或開盤價買賣10張,買進訊息時全數買進,賣出訊息時全數賣出", "3.以决策或开盘价买卖10手,买进信息时全数买进,卖出信息时全数卖出"},
    {"4.以中間價買賣10張,買進量分別為7,2,1,賣出訊息時全數賣出", "4.以中间价买卖10手,买进量分别为7,2,1,卖出信息时全数卖出"},
    {"5.以中間價買賣10張,買進量分別為8,2,賣出訊息時全數賣出", "5.以中间价买卖10手,买进量分别为8,2,卖出信息时全数卖出"},
    {"6.以中間價買賣10張,買進訊息時全數買進,賣出訊息時全數賣出", "6.以中间价买卖10手,买进信息时全数买进,卖出信息时全数卖出"},
};

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kWhite(255, 255, 255);
const QColor kSilver(192, 192, 192);
const QColor kYellow(255, 255, 0);
const QColor kFuchsia(255, 0, 255);
const QColor kGrey(128, 128, 128);
const QColor kAqua(0, 255, 255);

// "%<width>.<decimals>f" of a value.
QString fixed(double value, int width, int decimals)
{
    // The width comes from the "*" argument, so fixed(3.5, 8, 1) yields "     3.5", padded on the
    // left to 8 characters.
    return QString::asprintf("%*.*f", width, decimals, value);
}

QString lots(int n)
{
    return QString::asprintf("%4d", n);
}

}  // namespace

C_K_TRADING::C_K_TRADING(const MarketStore* store, bool chinaMode, QObject* parent)
    : QAbstractTableModel(parent), m_store(store), m_chinaMode(chinaMode), m_method(storedMethod())
{
    // A stored value outside the six is written back as the method taken.
    const char* stored = readRegisterValue(QString::fromLatin1(kAppKey), QStringLiteral("GainCalcMode"));
    // The raw stored text must equal the validated method exactly; for example, a stored "9"
    // becomes the method validMethod settles on, the texts differ, and -1 makes the first rebuild
    // write that method back.
    m_storedMethod = stored && QByteArray(stored) == QByteArray::number(m_method) ? m_method : -1;
    m_data.bars.resize(kInitialBars);
}

// ---- the stock ----------------------------------------------------------------------------

bool C_K_TRADING::setStock(const STOCK_NAME& stock)
{
    // Kind, code and key must all match the stock already set; a first stock is never "same".
    const bool same = m_data.stock.isSet() && m_data.stock.entry.kind == stock.kind &&
                      fixedField(m_data.stock.entry.code) == fixedField(stock.code) &&
                      fixedField(m_data.stock.entry.key) == fixedField(stock.key);
    if (!same) {
        // Another stock's bars and values are not shown under this one.
        m_data.bars.assign(1, DayBar{});
        m_data.profitAmount = 0;
        m_data.profitRate = 0;
        m_ready = false;
    }
    // The new entry is stored even when it is the same stock, and its rules are recomputed each
    // time.
    setDayChartStock(m_data.stock, stock, m_chinaMode);
    m_rules = trading::stockRules(m_data.stock.entry, m_chinaMode);
    return !same;
}

DayIntakeContext C_K_TRADING::context() const
{
    DayIntakeContext c;
    c.chinaMode = m_chinaMode;
    c.store = m_store;
    return c;
}

void C_K_TRADING::keepOneBar()
{
    // At least one bar, always.
    if (m_data.bars.empty())
        m_data.bars.resize(1);
}

// ---- payloads -------------------------------------------------------------------------------

bool C_K_TRADING::takeFullHistory(QByteArrayView payload)
{
    // The stock must be one the directory holds.
    if (m_store && (!m_data.stock.isSet() || !m_store->findExactKey(m_data.stock.key)))
        return false;
    const DayIntakeResult r = intakeFullHistory(m_data, payload, context());
    if (!r.accepted)
        return false;
    keepOneBar();
    // New history makes the earlier marks stale; no fill follows until the today/tomorrow or
    // decision values arrive.
    m_ready = false;
    return true;
}

bool C_K_TRADING::takeLetteredHistory(QByteArrayView payload)
{
    if (payload.isEmpty() || uchar(payload[0]) != proto::daily::Lettered)
        return false;
    const DayIntakeResult r = intakeLetteredHistory(m_data, payload, context());
    if (!r.accepted)
        return false;
    keepOneBar();
    m_ready = false;
    return true;
}

bool C_K_TRADING::takeTodayTomorrow(QByteArrayView payload)
{
    const DayIntakeResult r = intakeTodayTomorrow(m_data, payload, context());
    if (r.accepted) {
        // When deferred, several updates in one pass share one fill; fill() cancels the waiting
        // step, so a direct fill in between does not run a second one.
        if (m_deferFill)
            m_fillStep.request();
        else
            fill();
    }
    return r.accepted;
}

bool C_K_TRADING::acceptValues(bool accepted)
{
    if (!accepted)
        return false;
    fill();
    // The values are saved only after the fill, so the file holds the freshly derived marks;
    // save() checks m_saving again.
    if (m_saving)
        save();
    return true;
}

bool C_K_TRADING::takeDecisionValues(QByteArrayView payload)
{
    if (payload.isEmpty() || uchar(payload[0]) != proto::daily::BackTestValues)
        return false;
    return acceptValues(intakeBackTestRecord(m_data, payload, context()).accepted);
}

bool C_K_TRADING::takeDecisionValuesByKey(QByteArrayView payload)
{
    return acceptValues(intakeBackTestText(m_data, payload, context()).accepted);
}

bool C_K_TRADING::takeEnergyDetails(QByteArrayView payload)
{
    return intakeIndicators(m_data, payload, context()).accepted;
}

// ---- operations -----------------------------------------------------------------------------

void C_K_TRADING::empty()
{
    // Unlike setStock, this keeps m_ready and the rows as they are until the next fill.
    m_data.bars.assign(1, DayBar{});
}

void C_K_TRADING::fill()
{
    // Any fill still waiting becomes redundant once this one runs.
    m_fillStep.cancel();
    marks::deriveMarks(m_data.span(), m_chinaMode);
    m_ready = true;
    rebuild();
}

bool C_K_TRADING::load(const QByteArray& key)
{
    const STOCK_NAME* entry = m_store && !key.isEmpty() ? m_store->findExactKey(key.constData()) : nullptr;
    if (!entry)
        return false;
    // A different stock drops its bars here, so a missing file leaves one empty bar, which is
    // still filled.
    setStock(*entry);
    const bool read = !m_workDir.isEmpty() && trading::loadTradingFile(m_workDir, m_data);
    // keepOneBar runs only after a successful read.
    if (read)
        keepOneBar();
    fill();
    return read;
}

bool C_K_TRADING::save() const
{
    if (!m_saving || m_workDir.isEmpty() || !m_data.stock.isSet())
        return false;
    return trading::saveTradingFile(m_workDir, m_data);
}

void C_K_TRADING::setDataSaving(bool on, const QString& workDir)
{
    m_saving = on;
    m_workDir = workDir;
}

// ---- method ---------------------------------------------------------------------------------

int C_K_TRADING::storedMethod()
{
    const char* text = readRegisterValue(QString::fromLatin1(kAppKey), QStringLiteral("GainCalcMode"));
    // A missing value or text that is not a number becomes -1 before validation.
    return trading::validMethod(text ? settingNumber(QByteArray(text), -1) : -1);
}

void C_K_TRADING::setMethod(int index)
{
    m_method = index;
    // While data is not ready, only the index is kept, and nothing is written to the settings.
    if (m_ready)
        rebuild();
}

// ---- rows -----------------------------------------------------------------------------------

double C_K_TRADING::longShortValue(const DayBar& b)
{
    // The price term is the close's distance above the decision as a percentage; for example,
    // energy 5, average 3, trend 1, close 100 and decision 98 give 5 - 3 + 1 + 2 = 5. A zero close
    // gives a non-finite value, which is shown as 0.
    const double v = b.storageEnergy - b.storageAverage + b.storageTrend + (b.close - b.decision) / b.close * 100;
    return std::isfinite(v) ? v : 0.0;
}

QString C_K_TRADING::stateText(const DayBar& b)
{
    // Decision is the short term, navigation the medium term; the first match wins.
    if (b.close >= b.decision)
        return QString::fromUtf8(b.close >= b.navigation ? "中多短多" : "中空短多");
    return QString::fromUtf8(b.close >= b.navigation ? "中多短空" : "中空短空");
}

void C_K_TRADING::rebuild()
{
    const int n = m_data.count();
    const int decimals = m_data.stock.decimals;
    std::vector<Row> rows(static_cast<std::size_t>(n));
    // Bar n-1 goes to row 0 and bar 0 to row n-1; with n = 3, bar 2 is row 0 and bar 0 is row 2.
    auto rowOf = [n](int bar) { return std::size_t(n - 1 - bar); };
    auto previousClose = [this](int bar) { return bar > 0 ? m_data.bars[std::size_t(bar - 1)].close : 0.0; };
    // A price cell: drawn when not 0, coloured against the previous bar's close.
    auto price = [&](Cell& c, double value, int bar) {
        if (value == 0)
            return;
        c.text = fixed(value, 8, decimals);
        const double before = previousClose(bar);
        // The first bar has no previous close (0.0), so its prices are drawn white.
        c.colour = before > 0 ? chartframe::compareColour(value, before) : kWhite;
    };

    for (int i = 0; i < n; ++i) {
        const DayBar& b = m_data.bars[std::size_t(i)];
        // A bar without a positive close leaves its row as default empty cells, but the row still
        // counts.
        if (!(b.close > 0))
            continue;
        Row& row = rows[rowOf(i)];
        QString date = CodePage::toDisplay(fixedFieldView(b.dateText));
        // Each mark adds its own arrow or letter to the date and turns the date red for a buy or
        // green for a sell; an unmarked date is silver.
        switch (b.mark) {
        case 'B': date += QString::fromUtf8("↑"); row[Date].colour = kRed; break;
        case 'S': date += QString::fromUtf8("↓"); row[Date].colour = kGreen; break;
        case 'b': date += QLatin1String(" b"); row[Date].colour = kRed; break;
        case 's': date += QLatin1String(" s"); row[Date].colour = kGreen; break;
        default: row[Date].colour = kSilver; break;
        }
        row[Date].text = date;
        price(row[Decision], b.decision, i);
        price(row[Navigation], b.navigation, i);
        row[State].text = stateText(b);
        const double ls = longShortValue(b);
        row[LongShort].text = QString::asprintf("%6.2f", ls);
        row[LongShort].colour = ls > 0 ? kFuchsia : ls < 0 ? kAqua : kGrey;
    }

    m_record = {};
    if (m_ready && m_data.stock.isSet() && m_method >= 0) {
        m_record = trading::simulate(m_data.span(), m_method, m_rules);
        // The loop stops before the newest bar, so row 0 never gets trade cells; instead its
        // Profit cell holds the total, without decimals.
        for (int i = 0; i + 1 < n; ++i) {
            const trading::BarTrades& t = m_record.bars[std::size_t(i)];
            Row& row = rows[rowOf(i)];
            // A closed trade with zero profit leaves the cell empty.
            if (t.closed && t.profit != 0)
                row[Profit].text = fixed(t.profit, 8, 1);
            if (t.openLots > 0) {
                price(row[BuyPrice], t.openPrice, i);
                row[BuyLots].text = lots(t.openLots);
            }
            if (t.closeLots > 0) {
                price(row[SellPrice], t.closePrice, i);
                row[SellLots].text = lots(t.closeLots);
            }
            // The lot columns are yellow on every simulated row, even when they are empty.
            row[BuyLots].colour = row[SellLots].colour = kYellow;
        }
        if (n > 0) {
            rows[0][Profit].text = m_record.total != 0 ? fixed(m_record.total, 8, 0) : QString();
        }
        // Kept as the setting; written when it differs from what is stored, so the
        // updates of the day do not rewrite the settings file each time.
        if (m_method != m_storedMethod) {
            writeRegisterValue(QString::fromLatin1(kAppKey), QStringLiteral("GainCalcMode"), QByteArray::number(m_method));
            m_storedMethod = m_method;
        }
    }
    publish(std::move(rows));
    emit filled();
}

void C_K_TRADING::publish(std::vector<Row>&& rows)
{
    // A different row count forces a model reset, because a dataChanged signal cannot add or
    // remove rows.
    if (rows.size() != m_rows.size()) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // The same bars again (an update of the last day): only the rows that changed.
    int first = -1, last = -1;
    // One signal covers everything from the first to the last changed row; for example, changes in
    // rows 0 and 3 repaint rows 0 through 3.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r] == m_rows[r])
            continue;
        if (first < 0)
            first = int(r);
        last = int(r);
    }
    m_rows = std::move(rows);
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, kColumns - 1));
}

// ---- labels ---------------------------------------------------------------------------------

QString C_K_TRADING::stockLabel() const
{
    const QByteArray key = m_data.stock.keyBytes();
    // Keys longer than 15 bytes yield an empty label, just like empty ones.
    if (key.isEmpty() || key.size() > 15)
        return {};
    const QString name = CodePage::toDisplay(fixedFieldView(m_data.stock.name));
    const STOCK_NAME& e = m_data.stock.entry;
    // An entry with an empty key field shows only the raw key and the name.
    if (e.key[0] == 0)
        return QString::fromLatin1(key) + QLatin1Char(' ') + name;
    const bool gb = gbTexts();
    if (m_chinaMode) {
        // In China mode, the label comes from the key's first byte, and the code is shown instead
        // of the key.
        const QString label = market::prefixLabel(uint8_t(key[0]), gb);
        return label + QLatin1Char(' ') + QString::fromLatin1(fixedField(e.code)) + QLatin1Char(' ') + name;
    }
    // The Taiwan kinds have no label of their own: their label is that of the prefix
    // byte they stand for (96 listed, 128 over the counter, ...).
    const int prefix = market::prefixByteFor(e.kind, e.subKind);
    const QString label = prefix >= 0 ? market::prefixLabel(uint8_t(prefix), gb) : market::kindLabel(e.kind, gb);
    return label + QLatin1Char(' ') + QString::fromLatin1(key) + QLatin1Char(' ') + name;
}

QString C_K_TRADING::columnTitle(int column)
{
    if (column < 0 || column >= kColumns)
        return {};
    return pick(kTitles[column].big5, kTitles[column].gb);
}

QStringList C_K_TRADING::methodTexts()
{
    QStringList out;
    for (const TwoForms& m : kMethods)
        out << pick(m.big5, m.gb);
    return out;
}

QString C_K_TRADING::methodLabel()
{
    return pick("計算方式(&C):", "计算方式(&C):");
}

// ---- model ----------------------------------------------------------------------------------

int C_K_TRADING::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int C_K_TRADING::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

const C_K_TRADING::Cell& C_K_TRADING::cell(int row, int column) const
{
    // An index out of range gets a shared empty white cell instead of an out-of-bounds read.
    static const Cell kNone;
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= kColumns)
        return kNone;
    return m_rows[std::size_t(row)][std::size_t(column)];
}

QColor C_K_TRADING::rowBackground(int row)
{
    // The first row (the prediction bar and the total) stands out in dark grey.
    return row == 0 ? QColor(98, 98, 98) : QColor(0, 0, 0);
}

QVariant C_K_TRADING::data(const QModelIndex& index, int role) const
{
    // The view asks with valid indexes, so the negative cases are left to cell(), which returns
    // the empty cell for them.
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= kColumns)
        return {};
    const Cell& c = cell(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole: return c.text;
    case Qt::AccessibleTextRole: return c.text.trimmed();
    case Qt::ForegroundRole: return c.colour;
    case Qt::BackgroundRole: return rowBackground(index.row());
    case Qt::TextAlignmentRole: return int(Qt::AlignLeft | Qt::AlignTop);
    default: return {};
    }
}

QVariant C_K_TRADING::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return {};
    if (role == Qt::DisplayRole)
        return columnTitle(section);
    if (role == Qt::AccessibleTextRole)
        return columnTitle(section).simplified();
    return {};
}
