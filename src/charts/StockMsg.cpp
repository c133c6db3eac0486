/*
 * Holds one stock's server message as fifteen fixed, zero-terminated byte fields and turns it into
 * a picture. takeMessage splits a "key;name;fields..." payload and checks the key against the
 * window and the stock directory. It then stores the texts, redraws and, when saving is on, writes
 * the data file; load fills the same fields offline from that file. redraw paints a right-aligned
 * title and three headed sections, each field behind its label, wrapped by wrapRows into byte rows
 * that never split a double-byte character. The file is an 8-byte little-endian double version
 * followed by the fifteen 200-byte fields.
 */
#include "charts/StockMsg.h"

#include "charts/DailyData.h"
#include "charts/DayDataFile.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include <QGuiApplication>
#include <iterator>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Subfolder of the work directory that holds the data files, one per key.
constexpr const char kFolder[] = "STOCK_MSG";

// One label in two scripts, both kept as UTF-8 and turned into the page's byte encoding only when
// drawn.
struct Label {
    const char* big5;
    const char* gb;
};

// Labels of fields 0..13; the leading blanks align the colons.
constexpr Label kLabels[14] = {
    {"    參考買賣信息：", "    参考买卖信息："}, {"        多空狀態：", "        多空状态："},
    {"        強弱狀態：", "        强弱状态："}, {"          參考價：", "          参考价："},
    {"      多空決策價：", "      多空决策价："}, {"      強弱決策價：", "      强弱决策价："},
    {"今日早場風險解盤：", "今日早场风险解盘："}, {"    參考買賣信息：", "    参考买卖信息："},
    {"        多空狀態：", "        多空状态："}, {"        強弱狀態：", "        强弱状态："},
    {"          參考價：", "          参考价："}, {"      多空決策價：", "      多空决策价："},
    {"      強弱決策價：", "      强弱决策价："}, {"明日早場風險解盤：", "明日早场风险解盘："},
};

// A heading, the inclusive range [first, last] of the fields drawn under it, and the colour of its
// bar.
struct Section {
    Label heading;
    int first, last;
    QColor bar;
};

const Section kSections[3] = {
    {{"參考解盤", "参考解盘"}, 0, 2, QColor(255, 0, 0)},
    {{"支撐壓力", "支撑压力"}, 3, 6, QColor(255, 0, 0)},
    {{"以收盤價預測明日各項解盤", "以收盘价预测明日各项解盘"}, 7, 13, QColor(0, 128, 128)},
};

// Font of the sheet from the program font of the page's script; a point size below 1 is raised to
// 1, so even a font size of 1 or less gives a usable font.
QFont sheetFont(bool china, int pointSize)
{
    const ProgramFont pf = CodePage::programFont(china);
    QFont f;
    f.setFamilies(pf.families);
    f.setFixedPitch(pf.fixedPitch);
    f.setPointSize(std::max(1, pointSize));
    return f;
}

}  // namespace

// The sheet background is the application palette's button colour, read once here.
C_STOCK_MSG::C_STOCK_MSG(const MarketStore* store, bool chinaMode)
    : m_store(store), m_china(chinaMode), m_background(QGuiApplication::palette().color(QPalette::Button))
{
}

void C_STOCK_MSG::setDataSaving(bool on, const QString& workDir)
{
    m_saving = on;
    m_workDir = workDir;
}

QByteArray C_STOCK_MSG::key() const { return fixedField(m_key); }
QByteArray C_STOCK_MSG::name() const { return fixedField(m_name); }

// Out-of-range indexes give an empty array; otherwise the text is read from the field's 200 bytes
// up to its terminator.
QByteArray C_STOCK_MSG::field(int i) const
{
    if (i < 0 || i >= kFieldCount)
        return {};
    return fixedField(m_texts[size_t(i)].data(), kFieldBytes);
}

void C_STOCK_MSG::setText(char* field, int size, QByteArrayView text)
{
    // Cut to the field at a character boundary: a long server text never runs over.
    const QByteArray cut = CodePage::cutWhole(text, size - 1);
    // Zeroing the whole field first keeps at least its last byte 0, so a 16-byte key holds at most
    // 15 bytes of text and the terminator.
    std::memset(field, 0, size_t(size));
    std::memcpy(field, cut.constData(), size_t(cut.size()));
}

// Only the texts and the picture are emptied; key, name and directory entry stay, so a later
// redraw still shows the title and the labels.
void C_STOCK_MSG::clear()
{
    for (auto& t : m_texts)
        t.fill(0);
    if (!m_image.isNull())
        m_image.fill(m_background);
}

bool C_STOCK_MSG::takeMessage(QByteArrayView payload, const QByteArray& windowKey)
{
    // 1. the key.
    qsizetype end = payload.indexOf(';');
    // end is the length of the raw key: no ';' at all, or a key of 15 bytes or more, rejects the
    // payload before anything is stored.
    if (end < 0 || end >= kKeyBytes - 1)
        return false;
    // 2. older futures keys as the window knows them; another stock's message is not ours.
    const QByteArray key = incomingFuturesKey(payload.first(end).toByteArray(), m_china, kDailyProtocolVersion);
    // The converted key must fit m_key with its terminator and hold no zero byte, since it is
    // looked up below as a C string.
    if (key.isEmpty() || key.size() >= kKeyBytes || key.contains('\0'))
        return false;
    // An empty window key accepts a payload for any stock.
    if (!windowKey.isEmpty() && key != windowKey)
        return false;
    // 3. the directory entry.
    setText(m_key, kKeyBytes, key);
    // Without a store, or with a key missing from the directory, the payload is rejected and
    // nothing is drawn.
    const STOCK_NAME* found = m_store ? m_store->findByKey(key.constData()) : nullptr;
    if (!found)
        return false;
    m_entry = *found;
    // The directory's name fills in first; the server's name replaces it just below once its
    // closing ';' is found.
    setText(m_name, kNameBytes, fixedField(found->name));
    // 4. the name as the server writes it.
    qsizetype pos = end + 1;
    end = payload.indexOf(';', pos);
    if (end < 0)
        return false;
    setText(m_name, kNameBytes, payload.sliced(pos, end - pos));
    pos = end + 1;
    // 5. the fields; those after the one where parsing stopped keep their texts.
    for (int i = 0; i < kFieldCount; ++i) {
        m_texts[size_t(i)].fill(0);
        end = payload.indexOf(';', pos);
        if (end < 0)
            break;
        setText(m_texts[size_t(i)].data(), kFieldBytes, payload.sliced(pos, end - pos));
        pos = end + 1;
        // A payload ending right after a ';' stops here, leaving the following fields untouched
        // rather than emptied.
        if (pos >= payload.size())
            break;
    }
    // 6. draw, then the data file.
    redraw();
    if (m_saving)
        saveFile();
    return true;
}

QString C_STOCK_MSG::filePath(const QString& workDir, const QByteArray& key)
{
    // An empty file name or work directory gives an empty path, which saveFile treats as failure
    // and load as a file that cannot be opened.
    const QString name = daydata::dayFileName(key);
    if (name.isEmpty() || workDir.isEmpty())
        return {};
    return QDir(QDir(workDir).filePath(QLatin1String(kFolder))).filePath(name);
}

QByteArray C_STOCK_MSG::fileBytes() const
{
    // The buffer is zero-filled to kFileBytes, and field i starts at byte 8 + i * 200, e.g. field
    // 2 at 408.
    QByteArray out(kFileBytes, '\0');
    // The version double is stored by its bit pattern in little-endian order, so the file reads
    // back the same on either byte order.
    const double version = kFileVersion;
    quint64 bits;
    std::memcpy(&bits, &version, sizeof bits);
    qToLittleEndian(bits, out.data());
    for (int i = 0; i < kFieldCount; ++i)
        std::memcpy(out.data() + 8 + i * kFieldBytes, m_texts[size_t(i)].data(), kFieldBytes);
    return out;
}

bool C_STOCK_MSG::saveFile() const
{
    const QString path = filePath(m_workDir, key());
    if (path.isEmpty())
        return false;
    return daydata::writeChartFile(QDir(m_workDir).filePath(QLatin1String(kFolder)), path, fileBytes());
}

void C_STOCK_MSG::load(const QByteArray& windowKey)
{
    // 1..2. the entry.
    const STOCK_NAME* found = m_store && !windowKey.isEmpty() ? m_store->findByKey(windowKey.constData()) : nullptr;
    if (!found)
        return;
    m_entry = *found;
    setText(m_key, kKeyBytes, fixedField(found->key));
    setText(m_name, kNameBytes, fixedField(found->name));
    // 3..4. the texts, only from a whole file of this version.
    QFile file(filePath(m_workDir, key()));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Reading one byte more than the layout tells a longer file from a whole one: only exactly
    // 3008 bytes whose version equals kFileVersion are taken, anything else keeps the texts held
    // and still redraws.
    const QByteArray bytes = file.read(kFileBytes + 1);
    if (bytes.size() == kFileBytes) {
        const quint64 bits = qFromLittleEndian<quint64>(bytes.constData());
        double version;
        std::memcpy(&version, &bits, sizeof version);
        if (version == kFileVersion) {
            for (int i = 0; i < kFieldCount; ++i) {
                std::memcpy(m_texts[size_t(i)].data(), bytes.constData() + 8 + i * kFieldBytes, kFieldBytes);
                // The last byte of each field is forced to 0 so a damaged file cannot leave a text
                // without its terminator.
                m_texts[size_t(i)][kFieldBytes - 1] = 0;
            }
        }
    }
    // 5. draw.
    redraw();
}

// ---- drawing ----------------------------------------------------------------------------

void C_STOCK_MSG::resize(QSize size)
{
    // Only the size is stored; the image is rebuilt on the next redraw.
    m_size = QSize(std::max(0, size.width()), std::max(0, size.height()));
}

// With perRow 4 and bytes L1 T1 'a' L2 T2 (L lead, T trail), the scan pairs L1 with T1, passes 'a'
// and finds L2 as the row's last byte, so the first row is L1 T1 'a' and L2 T2 forms the second.
QList<QByteArray> C_STOCK_MSG::wrapRows(const QByteArray& text, int perRow)
{
    QList<QByteArray> rows;
    if (perRow < kMinRowChars || perRow > kMaxRowChars || text.isEmpty())
        return rows;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype len = std::min<qsizetype>(perRow, text.size() - pos);
        // Only a row that more text follows is checked; the last row takes the rest as it is.
        if (pos + len < text.size()) {
            // Lead and trail bytes count in pairs from the row's start: a row whose last
            // byte is a lead byte ends one byte early.
            for (qsizetype i = 0; i < len; ++i) {
                if (uchar(text[pos + i]) < 128)
                    continue;
                if (i == len - 1) {
                    --len;
                    break;
                }
                ++i;
            }
        }
        rows.append(text.mid(pos, len));
        pos += len;
    }
    return rows;
}

QString C_STOCK_MSG::headingText(int section) const
{
    if (section < 0 || section >= int(std::size(kSections)))
        return {};
    // The labels and rows of a Taiwan page follow the GB display (Big5 texts shown
    // simplified); the headings go with them, so the page is in one script.
    const Section& s = kSections[std::size_t(section)];
    return QString::fromUtf8(m_china || CodePage::isGbDisplay() ? s.heading.gb : s.heading.big5);
}

QString C_STOCK_MSG::title() const
{
    const QByteArray k = key();
    const QByteArray n = name();
    if (m_china) {
        // In China mode the first key byte is the market prefix: its long label goes in brackets,
        // only the bytes after it are shown as the code, and the name is decoded as GB.
        const QString label = k.isEmpty() ? QString() : market::longPrefixLabel(uchar(k[0]), true);
        return QStringLiteral("(%1)%2 %3").arg(label, QString::fromLatin1(k.mid(1)), CodePage::decodeGb(n));
    }
    if (m_entry.key[0] != 0) {
        // The label of the market-prefix byte the entry's kind stands for (listed 市,
        // over the counter 櫃, ...), in the script the rest of the page is shown in.
        const bool gb = CodePage::isGbDisplay();
        const int prefix = market::prefixByteFor(m_entry.kind, m_entry.subKind);
        const QString label = prefix >= 0 ? market::prefixLabel(uint8_t(prefix), gb) : market::kindLabel(m_entry.kind, gb);
        return QStringLiteral("(%1)%2 %3").arg(label, QString::fromLatin1(k), CodePage::decodeBig5ForDisplay(n));
    }
    // Without a directory entry: just the key and the name.
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(k), CodePage::decodeBig5ForDisplay(n));
}

void C_STOCK_MSG::drawHeading(QPainter& p, int y, const QString& text, const QColor& bar)
{
    QFont bold = p.font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    // The bar starts one pixel above y and is three pixels taller than the bold text, which is
    // centred across the image.
    const int t = fm.height();
    p.fillRect(QRect(0, y - 1, m_image.width(), t + 3), bar);
    p.save();
    p.setFont(bold);
    p.setPen(Qt::white);
    p.drawText((m_image.width() - fm.horizontalAdvance(text)) / 2, y + fm.ascent(), text);
    p.restore();
}

int C_STOCK_MSG::drawItem(QPainter& p, int y, int h, const QByteArray& label, const QByteArray& text, int perRow)
{
    // An empty field still takes one row, so an item missing from the message leaves a blank line
    // in its place.
    if (text.isEmpty())
        return 1;
    // Label and text are wrapped together, so the label shares the first row with the start of the
    // text.
    const QList<QByteArray> rows = wrapRows(label + text, perRow);
    if (rows.isEmpty())
        return 1;
    const QFontMetrics fm(p.font());
    for (const QByteArray& row : rows) {
        p.drawText(0, y + fm.ascent(), CodePage::toDisplay(row));
        y += h;
    }
    return int(rows.size());
}

bool C_STOCK_MSG::redraw()
{
    // 1. the sheet.
    const int size = m_fontSize - 1;
    // An empty size drops the image, so image() is null and redraw reports false.
    if (m_size.isEmpty()) {
        m_image = QImage();
        return false;
    }
    // The image is reallocated only when the size changed; every redraw repaints it from the
    // background.
    if (m_image.size() != m_size)
        m_image = QImage(m_size, QImage::Format_RGB32);
    m_image.fill(m_background);
    // 2. nothing more without a stock.
    if (m_key[0] == 0)
        return true;
    QPainter p(&m_image);
    const QFont regular = sheetFont(m_china, size);
    p.setFont(regular);
    p.setPen(Qt::black);
    // 3. row height.
    const QFontMetrics fm(regular);
    // Rows are three pixels taller than the font's line height; headings and items move y down by
    // this height.
    const int h = fm.height() + 3;
    // 4. the title, bold, two points larger, blue, right-aligned.
    QFont titleFont = sheetFont(m_china, size + 2);
    titleFont.setBold(true);
    const QString titleText = title();
    const QFontMetrics tfm(titleFont);
    p.setFont(titleFont);
    p.setPen(QColor(0, 0, 255));
    p.drawText(m_image.width() - tfm.horizontalAdvance(titleText), tfm.ascent(), titleText);
    p.setFont(regular);
    p.setPen(Qt::black);
    // 5..7. the three sections.
    const int perRow = m_image.width() / std::max(1, fm.horizontalAdvance(QLatin1Char('1')));
    // Labels become GB bytes in China mode and Big5 bytes otherwise, the same byte form as the
    // field texts they are joined to.
    auto encode = [this](const char* big5, const char* gb) {
        return m_china ? CodePage::encodeGb(QString::fromUtf8(gb)) : CodePage::encodeBig5(QString::fromUtf8(big5));
    };
    // The first heading starts below the title row.
    int y = h + 2;
    for (const Section& s : kSections) {
        // The section's index is its position in kSections, found by pointer difference.
        drawHeading(p, y, headingText(int(&s - kSections)), s.bar);
        y += h;
        for (int i = s.first; i <= s.last; ++i)
            y += drawItem(p, y, h, encode(kLabels[i].big5, kLabels[i].gb), field(i), perRow) * h;
    }
    return true;
}
