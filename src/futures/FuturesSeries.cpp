/*
 * Turns the server's series and history payloads into records and grids, runs the history alert
 * test and keeps the newest records of each series. A payload's text ends at its first NUL and is
 * split by nextToken: records or rows by ';', fields or cells by ','. Each parser stops at its
 * announced count or at the end of the text, whichever comes first, so a short payload yields
 * fewer records, rows or cells. The alert test relies on HistoryAlertState carried between
 * messages: the title columns it found and how many loads it has seen.
 */
#include "futures/FuturesSeries.h"

#include "charts/PayloadReader.h"
#include "foundation/CodePage.h"

#include <algorithm>

namespace futures {

namespace {

constexpr const char* kNames[kSeriesCount] = {"0000", "A001", "A004", "A007", "B001"};

// The next token up to `separator` (or the end); `pos` moves past the separator.
QByteArrayView nextToken(QByteArrayView text, qsizetype& pos, char separator)
{
    // At or past the end the token is empty and pos stays put. Without a further separator the
    // token runs to the end. For example, "12,34" from 0 gives "12" with pos 3, then "34" with pos
    // 5.
    if (pos >= text.size())
        return {};
    const qsizetype end = text.indexOf(separator, pos);
    const qsizetype stop = end < 0 ? text.size() : end;
    const QByteArrayView token = text.sliced(pos, stop - pos);
    pos = end < 0 ? text.size() : end + 1;
    return token;
}

// Text up to the first NUL: what the payload holds as text.
QByteArrayView textOf(QByteArrayView payload)
{
    // A payload with no NUL is taken whole.
    const qsizetype nul = payload.indexOf('\0');
    return nul >= 0 ? payload.first(nul) : payload;
}

std::int32_t toInt(QByteArrayView field)
{
    return chartwire::toI32(chartwire::parseInt(field, nullptr));
}

QByteArray fieldText(QByteArrayView field, int fieldSize)
{
    return CodePage::cutWhole(field, fieldSize - 1);
}

SynthesisRecord parseRecord(QByteArrayView text, bool contract)
{
    SynthesisRecord r;
    qsizetype pos = 0;
    // more() is tested before each field, so an empty field between two commas still counts as
    // present and is read, while a missing one ends the record.
    auto more = [&] { return pos < text.size(); };
    // Fields in the order they come; a missing field ends the record.
    std::int32_t* ints[] = {&r.time, &r.firstWeight, &r.secondWeight, &r.composite, &r.overRise};
    for (std::int32_t* v : ints) {
        if (!more())
            return r;
        *v = toInt(nextToken(text, pos, ','));
    }
    if (!more())
        return r;
    r.price1 = fieldText(nextToken(text, pos, ','), kPriceField);
    if (!more())
        return r;
    r.price2 = fieldText(nextToken(text, pos, ','), kPriceField);
    for (double& e : r.energy) {
        if (!more())
            return r;
        e = chartwire::parseDouble(nextToken(text, pos, ','), nullptr);
    }
    if (!more())
        return r;
    r.volume = fieldText(nextToken(text, pos, ','), kVolumeField);
    if (!more())
        return r;
    r.reading = fieldText(nextToken(text, pos, ','), kReadingField);
    // Only contract messages (type 24) read the signal; a synthesis record leaves it empty even if
    // text follows.
    if (contract && more())
        r.signal = fieldText(nextToken(text, pos, ','), kSignalField);
    return r;
}

}  // namespace

QByteArrayView seriesName(int series)
{
    return series >= 0 && series < kSeriesCount ? QByteArrayView(kNames[series]) : QByteArrayView();
}

int seriesIndex(QByteArrayView name)
{
    // The comparison is exact on bytes, so any trailing blank makes a name unknown.
    for (int i = 0; i < kSeriesCount; ++i)
        if (name == QByteArrayView(kNames[i]))
            return i;
    return -1;
}

std::optional<SeriesMessage> parseSeriesMessage(int type, QByteArrayView payload)
{
    if (type != 23 && type != 24)
        return std::nullopt;
    const QByteArrayView text = textOf(payload);
    qsizetype pos = 0;
    SeriesMessage out;
    const bool contract = type == 24;
    if (contract) {
        // A contract payload starts with its name, and an unknown name rejects the whole message;
        // a synthesis message keeps series 0.
        out.series = seriesIndex(nextToken(text, pos, ';'));
        if (out.series < 0)
            return std::nullopt;
    }
    // A zero or negative count gives an empty record list.
    const qint64 count = chartwire::parseInt(nextToken(text, pos, ';'), nullptr);
    // Records are read while the payload lasts, so the count never sizes anything.
    while (qint64(out.records.size()) < count && pos < text.size())
        out.records.push_back(parseRecord(nextToken(text, pos, ';'), contract));
    return out;
}

std::optional<HistoryMessage> parseHistoryMessage(QByteArrayView payload)
{
    const QByteArrayView text = textOf(payload);
    qsizetype pos = 0;
    HistoryMessage out;
    out.series = seriesIndex(nextToken(text, pos, ';'));
    if (out.series < 0)
        return std::nullopt;
    // The announced size is clamped, so 100 columns become 64 and -5 rows become 0. These clamped
    // values are what the model reports later, even when fewer cells arrive.
    out.columns = int(std::clamp<qint64>(chartwire::parseInt(nextToken(text, pos, ';'), nullptr), 0, kMaxHistoryColumns));
    out.rows = int(std::clamp<qint64>(chartwire::parseInt(nextToken(text, pos, ';'), nullptr), 0, kMaxHistoryRows));
    for (int r = 0; r < out.rows && pos < text.size(); ++r) {
        const QByteArrayView row = nextToken(text, pos, ';');
        std::vector<QByteArray> cells;
        qsizetype cellPos = 0;
        // Cells beyond the column count are dropped, and a short row stays short instead of being
        // padded.
        while (int(cells.size()) < out.columns && cellPos < row.size())
            cells.push_back(nextToken(row, cellPos, ',').toByteArray());
        out.cells.push_back(std::move(cells));
    }
    return out;
}

namespace {

QByteArray modeBytes(const char* big5Form, const char* gbForm, bool chinaMode)
{
    // The mode picks GB or Big5 encoding, so the title texts compare with the server's bytes in
    // the same code page.
    return chinaMode ? CodePage::encodeGb(QString::fromUtf8(gbForm)) : CodePage::encodeBig5(QString::fromUtf8(big5Form));
}

// The number of a volume cell: leading blanks removed; a text longer than 4 bytes
// holds its number from the fifth byte on.
qint64 volumeNumber(const QByteArray& cell)
{
    qsizetype from = 0;
    while (from < cell.size() && cell[from] == ' ')
        ++from;
    QByteArrayView t = QByteArrayView(cell).sliced(from);
    // For example, "   xxxx150" loses its blanks to become "xxxx150", then its first four bytes to
    // become "150".
    if (t.size() > 4)
        t = t.sliced(4);
    // Only the leading digits count, as a C text-to-number reading would take them.
    qsizetype n = 0;
    if (n < t.size() && (t[n] == '-' || t[n] == '+'))
        ++n;
    // At most 18 characters are taken, a sign included, so the number stays within qint64.
    while (n < t.size() && t[n] >= '0' && t[n] <= '9' && n < 18)
        ++n;
    return chartwire::parseInt(t.first(n), nullptr);
}

}  // namespace

int applyHistoryAlerts(HistoryAlertState& state, const HistoryMessage& message, bool chinaMode)
{
    // Because loads is counted before the scan, the first message after a connection or reset sees
    // 1.
    ++state.loads;
    const QByteArray closeTitle = modeBytes("平倉量", "平仓量", chinaMode);
    const QByteArray newTitle = modeBytes("新倉量", "新仓量", chinaMode);
    const QByteArray waiting = modeBytes("等待", "等待", chinaMode);
    int raised = 0;
    for (int r = 0; r < int(message.cells.size()); ++r) {
        const std::vector<QByteArray>& row = message.cells[std::size_t(r)];
        for (int c = 0; c < int(row.size()); ++c) {
            const QByteArray& cell = row[std::size_t(c)];
            // The title row is read first in each message and can move the columns. A column whose
            // title is absent keeps its earlier index, or -1.
            if (r == 0) {
                if (cell.contains(closeTitle))
                    state.closeColumn = c;
                if (cell.contains(newTitle))
                    state.newColumn = c;
                continue;
            }
            // Only rows 1 and 2 of the two volume columns are tested, so one message raises at
            // most four alerts.
            if (r > 2 || (c != state.closeColumn && c != state.newColumn))
                continue;
            if (volumeNumber(cell) == 0)
                continue;
            // On the first load a nonzero volume raises the alert only when the row's second cell
            // holds the waiting text; on later loads any nonzero volume raises it. For example, a
            // volume of 5 without that text is skipped on load 1 and raised on load 2.
            const bool waits = row.size() > 1 && row[1].contains(waiting);
            if (state.loads == 1 && !waits)
                continue;
            ++raised;
        }
    }
    return raised;
}

QByteArray alertText(bool chinaMode)
{
    return chinaMode ? QByteArray("＊＊＊　注意，期指短线有讯息　＊＊＊") : QByteArray("＊＊＊　注意，期指短線有新訊息　＊＊＊");
}

const std::vector<SynthesisRecord>& FuturesStore::records(int series) const
{
    // The static empty vector lets an out-of-range series return a reference instead of a copy.
    static const std::vector<SynthesisRecord> none;
    return series >= 0 && series < kSeriesCount ? m_series[std::size_t(series)] : none;
}

void FuturesStore::setRecords(int series, std::vector<SynthesisRecord> records)
{
    // An out-of-range series is ignored.
    if (series >= 0 && series < kSeriesCount)
        m_series[std::size_t(series)] = std::move(records);
}

}  // namespace futures
