/*
 * Builds and draws the rows of a name list and keeps their prices. The row text is made from an
 * entry's key, kind and display name, with the state's mark letter appended last. paintNameListRow
 * reads that last letter back to choose the mark's colour and shape before drawing the rest of the
 * text. In price mode, nameListPriceRequest asks for the rows in view, and applyNameListPrices
 * parses the answer into the NameListPrice record that sits at the same index as its list entry.
 * nameListPriceText formats a record for the painter, and only rows below both the list's and the
 * records' sizes are ever written.
 */
#include "funcwin/NameList.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace funcwin {

namespace {

// An answer record of this many bytes or more is skipped whole.
constexpr qsizetype kMaxRecord = 512;
// Caps the decimals so the scale never goes above 10^9, both for an answer's "B" items and for an
// entry's own decimals.
constexpr int kMaxDecimals = 9;

// Marks b, s, c and p get a narrower background band: a third of the cell instead of half, or 80%
// of the price-mode width.
bool narrowMark(char c)
{
    return c == 'b' || c == 's' || c == 'c' || c == 'p';
}

// The mark colour moved by `amount` on each channel, lighter or darker, within 0..255.
QColor shade(const QColor& c, int amount, bool lighter)
{
    // Each channel is clamped on its own, so shading (255, 0, 255) lighter by 200 gives (255, 200,
    // 255).
    const int d = lighter ? amount : -amount;
    return QColor(std::clamp(c.red() + d, 0, 255), std::clamp(c.green() + d, 0, 255), std::clamp(c.blue() + d, 0, 255));
}

}  // namespace

QString displayStockName(const QByteArray& bytes, bool chinaMode)
{
    // In China mode the bytes are GB: they are decoded as they are for a GB display, and otherwise
    // converted to Big5 first and decoded as Big5. Outside China mode the Big5 bytes go through
    // the display decoder.
    if (chinaMode)
        return CodePage::isGbDisplay() ? CodePage::decodeGb(bytes)
                                       : CodePage::decodeBig5(CodePage::convert(bytes, CodePage::kGbToBig5));
    return CodePage::decodeBig5ForDisplay(bytes);
}

namespace {

std::optional<qint64> integer(QByteArrayView v)
{
    // Surrounding whitespace is trimmed first; anything toLongLong rejects, including an empty
    // value, gives no number.
    bool ok = false;
    const qint64 n = QByteArray(v.trimmed().toByteArray()).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

}  // namespace

char nameListMark(std::uint8_t state)
{
    // The table is indexed by state, so 3 gives 'H' and 12 gives 'C'. States 0 and 11, and any
    // state past the table's 14 entries, give a blank, which has no colour.
    static constexpr char kLetters[] = {' ', 'b', 's', 'H', 'F', 'U', 'D', 'B', 'S', 'c', 'p', ' ', 'C', 'P'};
    return state < std::size(kLetters) ? kLetters[state] : ' ';
}

QColor nameListMarkColour(char letter)
{
    // The default returns an invalid colour, which the painter takes as no band behind the text.
    switch (letter) {
    case 'b':
    case 'F':
    case 'D':
    case 'c': return QColor(255, 0, 255);
    case 's':
    case 'p': return QColor(0, 255, 0);
    case 'H':
    case 'U': return QColor(0, 0, 0);
    case 'B':
    case 'C': return QColor(255, 255, 0);
    case 'S':
    case 'P': return QColor(0, 255, 255);
    default: return {};
    }
}

QString nameListRowText(const STOCK_NAME& entry, bool chinaMode)
{
    const QByteArray key = fixedField(entry.key);
    const QString name = displayStockName(fixedField(entry.name), chinaMode);
    const QChar mark = QLatin1Char(nameListMark(entry.state));
    const bool gb = CodePage::isGbDisplay();
    if (chinaMode) {
        // In China mode the key's first byte is the market prefix and the rest is the code, padded
        // on the left to 6 characters; an empty key uses the label of prefix 0.
        const QString label = key.isEmpty() ? market::prefixLabel(0, gb) : market::prefixLabel(uint8_t(key[0]), gb);
        const QString code = QString::fromLatin1(key.mid(1));
        return label + code.rightJustified(6) + QLatin1Char(' ') + name + mark;
    }
    // Outside China mode the whole key is shown, padded on the left to 4 characters after the
    // kind's label.
    return market::kindLabel(entry.kind, gb) + QString::fromLatin1(key).rightJustified(4) + QLatin1Char(' ') + name + mark;
}

QByteArray nameListPriceRequest(std::span<const STOCK_NAME> rowsInView, qsizetype maxBytes)
{
    QByteArray text;
    for (const STOCK_NAME& s : rowsInView) {
        const QByteArray code = fixedField(s.code);
        // Entries without a market kind, or with a code of 2 characters or fewer, are not asked
        // for.
        if (s.kind == 0 || code.size() <= 2)
            continue;
        // Kind 1 and code "2330" give the item "1,2330;", which is seven bytes.
        const QByteArray item = QByteArray::number(s.kind) + ',' + code + ';';
        // Stops at the first item that would pass maxBytes, so no later, shorter item is tried and
        // the text always ends on a whole item.
        if (text.size() + item.size() > maxBytes)
            break;
        text += item;
    }
    return text;
}

std::vector<int> applyNameListPrices(QByteArrayView answer, std::span<const STOCK_NAME> list,
                                     std::vector<NameListPrice>& records)
{
    std::vector<int> changed;
    if (records.empty())
        return changed;
    // Only rows that have both a list entry and a record can be written.
    const qsizetype count = std::min<qsizetype>(qsizetype(records.size()), qsizetype(list.size()));
    qsizetype from = 0;
    while (from < answer.size()) {
        qsizetype end = answer.indexOf(';', from);
        // The last record needs no terminating ';'.
        if (end < 0)
            end = answer.size();
        const QByteArrayView record = answer.sliced(from, end - from);
        // Moving past the ';' means an empty record between ";;" reaches the skip below.
        from = end + 1;
        if (record.size() >= kMaxRecord || record.isEmpty())
            continue;
        int kind = 0;
        int row = -1;
        double scale = 1;
        qint64 n = 0;
        bool haveN = false;
        // Items are a letter followed by a value, split on ','. The row is found by the "A" code
        // together with the kind from the last "E" item, so an "E" has to come before its "A";
        // otherwise the kind stays 0.
        for (const QByteArrayView item : QByteArray(record.toByteArray()).split(',')) {
            if (item.isEmpty())
                continue;
            const char letter = item[0];
            const QByteArrayView value = item.sliced(1);
            if (letter == 'E') {
                // Kinds outside the 16-bit signed range are ignored, and the previous kind is
                // kept.
                if (const auto k = integer(value); k && *k >= INT16_MIN && *k <= INT16_MAX)
                    kind = int(*k);
                continue;
            }
            if (letter == 'A') {
                const QByteArray code = value.trimmed().toByteArray();
                row = -1;
                // This is a linear search, so when the list holds duplicates the first entry with
                // a matching kind and code wins.
                for (qsizetype i = 0; i < qsizetype(list.size()); ++i)
                    if (list[size_t(i)].kind == kind && fixedField(list[size_t(i)].code) == code) {
                        row = int(i);
                        break;
                    }
                // Neither case adds the row to the returned changed rows.
                if (row < 0 || row >= count)
                    break;   // not in the list (or beyond the records): the rest is skipped
                // The record takes the entry's decimals, and nameListPriceText later formats with
                // them.
                records[size_t(row)].decimals = list[size_t(row)].decimals;
                // Until a "B" says otherwise, the values have the entry's decimals.
                scale = std::pow(10.0, double(std::min<int>(list[size_t(row)].decimals, kMaxDecimals)));
                continue;
            }
            if (letter == 'B') {
                // A "B" outside 0..9 is ignored, leaving the scale taken from the entry's
                // decimals.
                if (const auto d = integer(value); d && *d >= 0 && *d <= kMaxDecimals)
                    scale = std::pow(10.0, double(*d));
                continue;
            }
            // Value items that come before a matched "A" have no row and are dropped.
            if (row < 0)
                continue;
            const auto v = integer(value);
            if (!v)
                continue;
            NameListPrice& r = records[size_t(row)];
            switch (letter) {
            case 'N':
                n = *v;
                haveN = true;
                // With a scale of 100, "N1234" gives a price of 12.34.
                r.price = double(n) / scale;
                break;
            case 'R':
                // "R", "U" and "D" carry a distance below the "N" value, not a price: after
                // "N1234", "R34" makes the reference (1234 - 34) / 100 = 12.00. They are ignored
                // when no "N" came earlier in the same record.
                if (haveN) r.reference = (double(n) - double(*v)) / scale;
                break;
            case 'U':
                if (haveN) r.limitUp = (double(n) - double(*v)) / scale;
                break;
            case 'D':
                if (haveN) r.limitDown = (double(n) - double(*v)) / scale;
                break;
            default: break;
            }
        }
        // Each row is listed once, at its first record, even when several records update it.
        if (row >= 0 && row < count && std::find(changed.begin(), changed.end(), row) == changed.end())
            changed.push_back(row);
    }
    return changed;
}

QString nameListPriceText(const NameListPrice& r, bool percent, bool chinaMode)
{
    Q_UNUSED(chinaMode);
    // The negated test also catches NaN, and a price of 0 or below shows nothing.
    if (!(r.price > 0))
        return {};
    const int decimals = std::min<int>(r.decimals, kMaxDecimals);
    QString text = QString::number(r.price, 'f', decimals) + QLatin1Char(' ');
    const double change = r.price - r.reference;
    // A change of exactly 0 gets two spaces instead of an arrow.
    const QString arrow = change > 0 ? QStringLiteral("▲") : change < 0 ? QStringLiteral("▼") : QStringLiteral("  ");
    if (percent) {
        // With a price of 12.34 on a reference of 12.00, the percentage is 0.34 × 100 / 12 =
        // 2.83%. A reference of 0 or below shows 0.00%.
        const double pct = r.reference > 0 ? std::fabs(change) * 100.0 / r.reference : 0;
        text += arrow + QString::number(pct, 'f', 2) + QLatin1Char('%');
    } else {
        // The change is shown without a sign, in the price's decimals; the arrow gives the
        // direction.
        text += arrow + QString::number(std::fabs(change), 'f', decimals);
    }
    return text;
}

void paintNameListRow(QPainter& p, const QRect& cell, const NameListRow& row)
{
    p.save();
    // 1. the cell.
    p.fillRect(cell, QColor(230, 230, 230));
    // The mark letter is the last character of the row text, and an empty text counts as no mark.
    const QChar markChar = row.text.isEmpty() ? QChar(u' ') : row.text.back();
    const char mark = markChar.toLatin1();
    const QColor colour = nameListMarkColour(mark);
    const QFontMetrics fm(p.font());
    const int W = cell.width();
    const int H = cell.height();
    const int left = cell.left();
    const int top = cell.top();
    const int bottom = cell.top() + H;   // exclusive
    const bool priceMode = row.price != nullptr;
    // 2. the mark behind the text.
    if (colour.isValid() && mark != 'F' && mark != 'H' && mark != 'D' && mark != 'U') {
        int n = 0;
        if (priceMode) {
            // In price mode the band's width follows the font (the width of nine digits), not the
            // cell.
            n = fm.horizontalAdvance(QStringLiteral("123456789"));
            if (narrowMark(mark))
                n = int(std::lround(n * 0.8));
        } else {
            n = narrowMark(mark) ? W / 3 : W / 2;
        }
        if (n > 0) {
            // The shading range, 200 for b, B, c and C and 140 for the others, is spread over the
            // n lines. Line k is shifted by about k × step, so the last line is shifted by nearly
            // the whole range.
            const double step = (mark == 'b' || mark == 'B' || mark == 'c' || mark == 'C' ? 200.0 : 140.0) / n;
            const bool lighter = mark == 'b' || mark == 'B';
            // For b, B, s and S, full-height vertical lines step leftward, from the cell's right
            // edge or, in price mode, from left + n. b and B fade lighter, while s and S fade
            // darker.
            if (mark == 'b' || mark == 'B' || mark == 's' || mark == 'S') {
                // Price mode draws n lines, and the other mode draws n + 1.
                const int last = priceMode ? n - 1 : n;
                for (int k = 0; k <= last; ++k) {
                    p.setPen(shade(colour, int(std::lround(k * step)), lighter));
                    const int x = priceMode ? left + n - k : left + W - k - 1;
                    p.drawLine(x, top + 1, x, bottom - 2);
                }
            } else {
                for (int k = 0; k < n; ++k) {
                    p.setPen(shade(colour, int(std::lround(k * step)), false));
                    // For c, C, p and P, the lines shorten as k grows and form a wedge. p and P
                    // step rightward from the left edge; the others step leftward from the cell's
                    // middle, or from left + n in price mode.
                    const int x = mark == 'p' || mark == 'P' ? left + k + 1 : priceMode ? left + n - k : left + W / 2 - k;
                    const int y = top + 1 + k * (H - 2) / n;
                    p.drawLine(x, bottom - 1, x, std::min(y, bottom - 1));
                }
            }
        }
    }
    // 3. the selected row: black text and a pulsing frame.
    p.setPen(Qt::black);
    if (row.selected) {
        // On each tick the frame alternates between a 4-pixel pen inset by 2 and a 3-pixel pen
        // inset by 1, so it appears to pulse.
        const bool even = (row.pulse & 1) == 0;
        const int width = even ? 4 : 3;
        const int inset = even ? 2 : 1;
        QPen pen(QColor(245, 100, 100));
        pen.setWidth(width);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The corners are moved in by half the pen width because a pen is stroked centred on the
        // rectangle's edge, which keeps the stroke within the inset.
        const QRect frame(QPoint(left + inset + width / 2, top + inset + width / 2),
                          QPoint(left + W - 1 - 1 - (width - 1) / 2, bottom - 1 - 1 - (width - 1) / 2));
        p.drawRect(frame);
        p.setPen(Qt::black);
    }
    // 4. the text.
    const int x = left + fm.horizontalAdvance(QLatin1Char('1'));
    const QRect textRect(x, top + 2, std::max(0, left + W - x), std::max(0, H - 2));
    if (!priceMode) {
        // The trailing mark letter is cut off, since it only selects the band.
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, row.text.left(row.text.size() - 1));
    } else {
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, row.name);
        const QString priceText = nameListPriceText(*row.price, row.percent, row.chinaMode);
        if (!priceText.isEmpty()) {
            const NameListPrice& r = *row.price;
            // The price part starts 2 pixels after the name, as measured in the painter's font.
            const int px = x + fm.horizontalAdvance(row.name) + 2;
            const QRect priceRect(px, top + 2, std::max(0, left + W - px), std::max(0, H - 2));
            // A limit of 0 means no limit is known, so that limit never counts as reached.
            const bool atUp = r.limitUp > 0 && r.price >= r.limitUp;
            const bool atDown = r.limitDown > 0 && r.price <= r.limitDown;
            const QColor rise(200, 0, 0), fall(0, 130, 0);
            QColor ink = r.price > r.reference ? rise : r.price < r.reference ? fall : QColor(Qt::black);
            if (atUp || atDown) {
                // A price at a limit: white on the limit's colour.
                const int w = fm.horizontalAdvance(priceText);
                p.fillRect(QRect(px - 1, top + 1, w + 2, H - 2), atUp ? rise : fall);
                ink = Qt::white;
            }
            p.setPen(ink);
            p.drawText(priceRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, priceText);
        }
    }
    // 5. dots and rings at the left edge.
    if (mark == 'F' || mark == 'H' || mark == 'D' || mark == 'U') {
        // The dot is one digit wide, at least 2 pixels, and centred vertically. F and H are
        // filled, while D and U are rings.
        const int d = std::max(2, fm.horizontalAdvance(QLatin1Char('1')));
        const QRect circle(left, top + (H - d) / 2, d - 1, d - 1);
        // Antialiasing is turned off for the dot, and restore brings back the previous hint.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(colour);
        p.setBrush(mark == 'F' || mark == 'H' ? QBrush(colour) : QBrush(Qt::NoBrush));
        p.drawEllipse(circle);
    }
    // 6. the painter's colours back.
    p.restore();
}

}  // namespace funcwin
