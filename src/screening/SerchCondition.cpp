/*
 * Builds, renders and edits screening condition strings held in the condition slots of a user
 * block. The item table maps each tag to its byte code and two captions, and tagOfCode together
 * with the tag ranges separates values, events, comparisons and connectives. renderCondition walks
 * the bytes and turns each item into a day label followed by a caption. ConditionEditor appends
 * and removes tokens through UserBlock::setCondition and keeps a phase that decides which buttons
 * are enabled. The editor keeps no copy of the text and reads it back from the block each time, so
 * phase and clause count hold only until the block changes and loadSlot is called again.
 */
#include "screening/SerchCondition.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include <algorithm>

namespace screening {
namespace {

// Tag order matters: 0..19 are values, 20..29 events, 30..32 comparisons and 33..34 connectives,
// matching the header constants, and index 14 is the number item 'n'.
const ItemButton kItems[kItemCount] = {
    {"SpeedButtonOpen", 'O', "開", "开"},
    {"SpeedButtonHigh", 'H', "高", "高"},
    {"SpeedButtonLow", 'L', "低", "低"},
    {"SpeedButtonClose", 'C', "收", "收"},
    {"SpeedButtonVolume", 'V', "量", "量"},
    {"SpeedButtonDecision", 'd', "決策價", "决策价"},
    {"SpeedButtonDirection", 'r', "導航價", "导航价"},
    {"SpeedButtonLargeEnergy", 'G', "大戶量", "大户量"},
    {"SpeedButtonMainEnergy", 'M', "主力量", "主力量"},
    {"SpeedButtonEnergyPercent", 'E', "量能比％", "量能比"},
    {"SpeedButtonDecisionPercent", 'W', "決策比％", "决策比％"},
    {"SpeedButtonDirectionPercent", 'X', "導航比％", "导航比％"},
    {"SpeedButtonUpDownPercent", 'Y', "漲跌幅％", "涨跌幅％"},
    {"SpeedButtonUpDown", 'Z', "漲跌", "涨跌"},
    {"SpeedButtonValue", 'n', "數值", "数值"},
    {"SpeedButtonAspectPercent", 'F', "導向比％", "导向比％"},
    {"SpeedButtonBuySellTrend", 'I', "多空趨勢", "多空趋势"},
    {"SpeedButtonStockEnergy", 'P', "庫存能量", "库存能量"},
    {"SpeedButtonStockEnergyAvg", 'Q', "庫存平均", "库存平均"},
    {"SpeedButtonEnergyAvg", 'R', "庫存動向", "库存动向"},
    {"SpeedButtonBuyArrow", 'B', "有買進", "有买进"},
    {"SpeedButtonSellArrow", 'S', "有賣出", "有卖出"},
    {"SpeedButtonHead", 'h', "有頭部", "有头部"},
    {"SpeedButtonFundus", 'f', "有底部", "有底部"},
    {"SpeedButtonOverRaise", 'U', "有超漲", "有超涨"},
    {"SpeedButtonOverFall", 'D', "有超跌", "有超跌"},
    {"SpeedButtonKeepBuy", 'c', "持續多", "持续多"},
    {"SpeedButtonKeepSell", 'p', "持續空", "持续空"},
    {"SpeedButtonMoreBuy", 'b', "有加買", "酌情买"},
    {"SpeedButtonMoreSell", 's', "有加賣", "酌情卖"},
    {"SpeedButtonGreaterThan", '>', "＞", "＞"},
    {"SpeedButtonEqual", '=', "＝", "＝"},
    {"SpeedButtonLessThan", '<', "＜", "＜"},
    {"SpeedButtonOperateAND", '&', "且", "且"},
    {"SpeedButtonOperateOR", '|', "或", "或"},
};

bool isComparison(char c) { return c == '>' || c == '=' || c == '<'; }
bool isConnective(char c) { return c == '&' || c == '|'; }
// A byte that follows '(' or a comparison is in item position; renderCondition uses this to find
// item letters and the day digits after them.
bool opensItem(char c) { return c == '(' || isComparison(c); }

QString caption(int tag, bool gb)
{
    // No range check here: callers pass either a tag found by tagOfCode for a comparison or
    // connective byte, or a tag already checked to be below kFirstComparisonTag.
    const ItemButton& b = kItems[tag];
    return QString::fromUtf8(gb ? b.gb : b.big5);
}

// Bytes a character takes in the double-byte code page.
int codePageBytes(QChar c) { return c.unicode() < 0x80 ? 1 : 2; }

}  // namespace

const ItemButton& itemButton(int tag)
{
    // Out-of-range tags are clamped, so -1 gives the first item and 99 the last.
    return kItems[std::clamp(tag, 0, kItemCount - 1)];
}

int tagOfCode(char code)
{
    // Linear search; every code in the table is distinct, so the first match is the only one.
    for (int t = 0; t < kItemCount; ++t)
        if (kItems[t].code == code)
            return t;
    return -1;
}

QString dayLabel(int day)
{
    // Full-width digits; day 3 takes kDigits[2] and gives 前３日.
    static const char16_t kDigits[] = u"１２３４５６７８９";
    // Zero, negative days and days above nine all fall back to today.
    if (day <= 0 || day > 9)
        return QStringLiteral("今日");
    return QStringLiteral("前") + QChar(kDigits[day - 1]) + QStringLiteral("日");
}

QString fullWidthNumber(QByteArrayView number)
{
    QString out;
    // Each byte becomes one character, so "-1.5" yields four full-width characters.
    for (const char c : number) {
        if (c >= '0' && c <= '9')
            out += QChar(u'０' + (c - '0'));
        else if (c == '.')
            out += QChar(u'．');
        else if (c == '-')
            out += QChar(u'－');
        else if (c == ' ')
            out += QChar(u'　');
        else
            out += (c > ' ' && c < 0x7f) ? QChar::fromLatin1(c) : QChar(u'?');
    }
    return out;
}

QString renderCondition(QByteArrayView condition, bool gb)
{
    const QByteArrayView s = fixedFieldView(condition);
    QString out;
    // Holds the caption or full-width number read at the item letter; it is written one byte
    // later, at the day digit, because the day label must come first.
    QString remembered;
    // Trace of "(C0>C1)": '(' gives （, 'C' stores 收, '0' writes 今日收, '>' writes ＞, 'C' stores 收,
    // '1' writes 前１日收, ')' writes ）.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char b = s[i];
        if (b == '(') {
            out += QStringLiteral("（");
        } else if (b == ')') {
            out += QStringLiteral("）");
        } else if (isComparison(b) || isConnective(b)) {
            out += caption(tagOfCode(b), gb);
        } else if (i >= 1 && opensItem(s[i - 1])) {
            // An item letter: its caption, or the number that follows "n".
            if (b == 'n') {
                // The number runs to the next ')' or, in an unfinished condition, to the end of
                // the text.
                qsizetype end = s.indexOf(')', i + 1);
                if (end < 0)
                    end = s.size();
                // At most kMaxNumberText bytes are kept; ">n12)" stores "１２" here.
                remembered = fullWidthNumber(s.sliced(i + 1, std::min<qsizetype>(end - i - 1, kMaxNumberText)));
            } else {
                const int tag = tagOfCode(b);
                // An unknown letter leaves remembered empty, so only its day label appears.
                remembered = tag >= 0 && tag < kFirstComparisonTag ? caption(tag, gb) : QString();
            }
        } else if (i >= 2 && opensItem(s[i - 2])) {
            // Two bytes after an item start: either a day digit or the first byte of a number;
            // later number bytes match neither branch and add nothing, since the whole number was
            // already taken at 'n'.
            if (s[i - 1] == 'n')
                out += remembered;
            else if (b >= '0' && b <= '9')
                out += dayLabel(b - '0') + remembered;
        }
    }
    return out;
}

bool isComplete(QByteArrayView condition)
{
    // Only the last byte is checked, not how the clauses are built.
    return !condition.isEmpty() && condition.back() == ')';
}

int clauseCount(QByteArrayView condition)
{
    // Each finished clause ends in one ')', so this is the number of closed clauses that the
    // editor compares with kMaxClauses.
    return int(std::count(condition.begin(), condition.end(), ')'));
}

bool isValidNumberText(QStringView text)
{
    // Length is counted in QChars; "-1.5" passes, while "1e3" and an empty string fail, and the
    // place and count of '.' and '-' are not checked.
    if (text.isEmpty() || text.size() > kMaxNumberText)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.' || c == u'-'; });
}

QString slotEntryText(int slot, QByteArrayView condition, bool gb)
{
    // %2d pads the 1-based number to two columns, so slot 0 reads "條件 1 " and slot 9 "條件10 ".
    return QString::asprintf(gb ? "条件%2d " : "條件%2d ", slot + 1) + renderCondition(condition, gb);
}

QList<SERCH_CONDITION_CONTENT> parseReferenceConditions(QByteArrayView payload)
{
    QList<SERCH_CONDITION_CONTENT> out;
    const QByteArrayView text = fixedFieldView(payload);
    // The text is split at ';' into records; for "(C0>C1) up;(B0) buy;bad" two entries come out
    // and "bad", having one word, is skipped.
    for (const QByteArrayView record : QByteArray::fromRawData(text.data(), text.size()).split(';')) {
        QList<QByteArray> words = record.toByteArray().split(' ');
        // Runs of blanks leave empty words; removing them lets "(B0)   buy" split into exactly two
        // words.
        words.removeAll(QByteArray());
        if (words.size() < 2)
            continue;
        out.append({words[0], words[1]});
    }
    return out;
}

QStringList wrapCellText(const QString& text, int bytesPerLine)
{
    // Clamping to at least 2 ensures a double-byte character always fits on a line, so the loop
    // never emits an empty line.
    const int limit = std::clamp(bytesPerLine, 2, 255);
    QStringList lines;
    QString line;
    int bytes = 0;
    for (const QChar c : text) {
        const int n = codePageBytes(c);
        // Breaks before the character that would overflow: with limit 4, "ab中文" becomes "ab中" (4
        // bytes) and then "文".
        if (bytes + n > limit) {
            lines.append(line);
            line.clear();
            bytes = 0;
        }
        line += c;
        bytes += n;
    }
    // An empty input still yields one empty line, so a cell always gets a line.
    if (!line.isEmpty() || lines.isEmpty())
        lines.append(line);
    return lines;
}

// ---- ConditionEditor --------------------------------------------------------------------

ConditionEditor::ConditionEditor(UserBlock& block)
    : m_block(block)
{
    // Reads slot 0 so that phase and clause count match what the block already holds.
    loadSlot(0);
}

bool ConditionEditor::loadSlot(int slot)
{
    if (slot < 0 || slot >= UserBlock::kConditionSlots)
        return false;
    m_slot = slot;
    const QByteArray t = text();
    m_clauses = clauseCount(t);
    // The phase after the slot's last token, so that an unfinished slot goes on where
    // it stopped.
    const char last = t.isEmpty() ? '\0' : t.back();
    // Examples: "" or "(C0)&" give ExpectItem on the left; "(C0)" gives ExpectConnective; "(C0>"
    // gives ExpectItem on the right; "(C0", a value item with its day, gives ExpectComparison; any
    // other tail gives ExpectConnective.
    if (t.isEmpty() || isConnective(last)) {
        // Set here because setPhase(ExpectItem) leaves the side flag untouched.
        m_rightHandSide = false;
        setPhase(Phase::ExpectItem);
    } else if (last == ')') {
        setPhase(Phase::ExpectConnective);
    } else if (isComparison(last)) {
        m_rightHandSide = true;
        setPhase(Phase::ExpectItem);
    } else if (t.size() >= 3 && t[t.size() - 3] == '(' && last >= '0' && last <= '9' &&
               tagOfCode(t[t.size() - 2]) >= 0 && tagOfCode(t[t.size() - 2]) < kFirstEventTag) {
        setPhase(Phase::ExpectComparison);
    } else {
        setPhase(Phase::ExpectConnective);
    }
    return true;
}

void ConditionEditor::setPhase(Phase phase)
{
    m_phase = phase;
    switch (phase) {
    // ExpectItem keeps m_rightHandSide as the caller set it, while the other two phases fix it, so
    // callers must set the flag before entering ExpectItem.
    case Phase::ExpectItem: m_selected = 0; break;
    case Phase::ExpectComparison:
        // A comparison follows a left-hand value, so the item after it is on the right-hand side
        // and closes the clause.
        m_rightHandSide = true;
        m_selected = kFirstComparisonTag;
        break;
    case Phase::ExpectConnective:
        m_rightHandSide = false;
        m_selected = kFirstConnectiveTag;
        break;
    }
}

std::bitset<kItemCount> ConditionEditor::enabled() const
{
    std::bitset<kItemCount> on;
    auto range = [&](int from, int to) {
        for (int t = from; t < to; ++t)
            on.set(std::size_t(t));
    };
    switch (m_phase) {
    // On the left any value or event may start a clause; on the right only values 0..19, since an
    // event cannot be compared.
    case Phase::ExpectItem: range(0, m_rightHandSide ? kFirstEventTag : kFirstComparisonTag); break;
    case Phase::ExpectComparison: range(kFirstComparisonTag, kFirstConnectiveTag); break;
    case Phase::ExpectConnective: range(kFirstConnectiveTag, kItemCount); break;
    }
    return on;
}

bool ConditionEditor::select(int tag)
{
    // press also goes through select, so a tag the phase disables never reaches the actions there.
    if (!isEnabled(tag))
        return false;
    m_selected = tag;
    return true;
}

bool ConditionEditor::append(QByteArrayView bytes, int newClauses)
{
    const QByteArray t = text();
    // The clause limit is checked before anything is added, so with ten closed clauses even a
    // connective or comparison is refused; the length check uses the slot's capacity.
    if (m_clauses >= kMaxClauses || t.size() + bytes.size() > UserBlock::kMaxConditionText)
        return false;
    m_block.setCondition(m_slot, t + bytes.toByteArray());
    // Only bytes that end in ')' add a clause; comparisons and connectives pass 0.
    m_clauses += newClauses;
    return true;
}

ConditionEditor::Outcome ConditionEditor::press(int tag)
{
    if (!select(tag))
        return Outcome::Nothing;
    const char code = kItems[tag].code;
    if (tag < kFirstComparisonTag) {
        if (m_phase != Phase::ExpectItem)
            return Outcome::Nothing;
        // The number item acts only on the right-hand side; on the left it is enabled but does
        // nothing.
        if (tag == kNumberTag)
            return m_rightHandSide ? Outcome::AskNumber : Outcome::Nothing;
        // Other items append nothing until a day has been chosen through chooseDay.
        return Outcome::AskDay;
    }
    if (tag < kFirstConnectiveTag) {
        if (m_phase != Phase::ExpectComparison)
            return Outcome::Nothing;
        if (!append(QByteArrayView(&code, 1), 0))
            return Outcome::Full;
        setPhase(Phase::ExpectItem);
        return Outcome::Appended;
    }
    if (m_phase != Phase::ExpectConnective)
        return Outcome::Nothing;
    if (!append(QByteArrayView(&code, 1), 0))
        return Outcome::Full;
    setPhase(Phase::ExpectItem);
    return Outcome::Appended;
}

ConditionEditor::Outcome ConditionEditor::chooseDay(int tag, int day)
{
    if (m_phase != Phase::ExpectItem || tag < 0 || tag >= kFirstComparisonTag || tag == kNumberTag || !isEnabled(tag) ||
        day < 0 || day > 9)
        return Outcome::Nothing;
    const bool event = tag >= kFirstEventTag;
    QByteArray bytes;
    // '(' is written only on the left; a right-hand item continues the clause opened before the
    // comparison.
    if (!m_rightHandSide)
        bytes += '(';
    bytes += kItems[tag].code;
    bytes += char('0' + day);
    // Events and right-hand values end a clause, as in "(B3)" or "H2)" after ">"; a left-hand
    // value such as "(C0" waits for a comparison.
    const bool closes = event || m_rightHandSide;
    if (closes)
        bytes += ')';
    if (!append(bytes, closes ? 1 : 0))
        return Outcome::Full;
    // The day is remembered only once the bytes are stored.
    m_day = day;
    setPhase(closes ? Phase::ExpectConnective : Phase::ExpectComparison);
    return Outcome::Appended;
}

ConditionEditor::Outcome ConditionEditor::enterNumber(const QString& typed)
{
    if (m_phase != Phase::ExpectItem || !m_rightHandSide)
        return Outcome::Nothing;
    // Kept even when refused, so the next prompt reopens with what was typed; left(64) bounds what
    // is remembered.
    m_lastNumber = typed.left(64);
    if (!isValidNumberText(typed))
        return Outcome::BadNumber;
    // Example: "12.5" appends "n12.5)" and closes the clause; the validation above leaves only
    // ASCII for toLatin1.
    if (!append("n" + typed.toLatin1() + ")", 1))
        return Outcome::Full;
    setPhase(Phase::ExpectConnective);
    return Outcome::Appended;
}

void ConditionEditor::backOne()
{
    QByteArray t = text();
    if (t.isEmpty())
        return;
    const char last = t.back();
    // A trailing comparison or connective is a single byte and comes off alone.
    if (isComparison(last)) {
        t.chop(1);
        m_block.setCondition(m_slot, t);
        setPhase(Phase::ExpectComparison);
        return;
    }
    if (isConnective(last)) {
        t.chop(1);
        m_block.setCondition(m_slot, t);
        setPhase(Phase::ExpectConnective);
        return;
    }
    // Texts of two bytes or fewer are left as they are.
    if (t.size() <= 2)
        return;
    // A closing ')' means a whole clause goes, so the count drops by one and never below zero.
    if (last == ')')
        m_clauses = std::max(0, m_clauses - 1);
    t.chop(1);
    m_rightHandSide = false;
    // Removes bytes back to the previous comparison or connective: "(C0>H2)" becomes "(C0>" with
    // the right-hand side set, and "(B0)" becomes empty.
    while (!t.isEmpty() && !isComparison(t.back()) && !isConnective(t.back()))
        t.chop(1);
    if (!t.isEmpty() && isComparison(t.back()))
        m_rightHandSide = true;
    m_block.setCondition(m_slot, t);
    setPhase(Phase::ExpectItem);
}

void ConditionEditor::clearSlot()
{
    m_block.setCondition(m_slot, {});
    m_clauses = 0;
    m_rightHandSide = false;
    setPhase(Phase::ExpectItem);
}

bool ConditionEditor::replaceSlot(QByteArrayView condition)
{
    // On refusal the editor keeps its state; on success loadSlot recomputes phase and clause count
    // from the new text.
    if (!m_block.setCondition(m_slot, condition))
        return false;
    loadSlot(m_slot);
    return true;
}

void ConditionEditor::backUpSlots()
{
    // A slot filled to its end (no NUL) cannot be stored again: it is backed up empty.
    for (int i = 0; i < UserBlock::kConditionSlots; ++i) {
        const QByteArray c = m_block.condition(i);
        // restoreSlots writes these back through setCondition, so an empty entry leaves that slot
        // empty after a cancel.
        m_backup[std::size_t(i)] = c.size() > UserBlock::kMaxConditionText ? QByteArray() : c;
    }
}

void ConditionEditor::restoreSlots()
{
    for (int i = 0; i < UserBlock::kConditionSlots; ++i)
        m_block.setCondition(i, m_backup[std::size_t(i)]);
}

}  // namespace screening
