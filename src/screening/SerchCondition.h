#pragma once

// Screening conditions as the user composes them: the item table of the screening
// dialog, the rendering of a condition string as text, the editor that appends and
// removes tokens phase by phase, and the server's reference conditions.
//
// A condition string is clause { connective clause }; a clause is "(" event day ")"
// or "(" value day comparison (value day | "n" number) ")". Item letters are the codes
// of the item table, the day is one digit 0..9 (0 = today), the number is 1..10
// characters of 0-9 . - and a condition is complete when it ends in ")".

#include "market/UserBlock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <bitset>

namespace screening {

inline constexpr int kItemCount = 35;          // tags 0..34 in a 7 x 5 grid
inline constexpr int kItemColumns = 5;
inline constexpr int kFirstEventTag = 20;      // 0..19 values, 20..29 events
inline constexpr int kFirstComparisonTag = 30; // 30..32
inline constexpr int kFirstConnectiveTag = 33; // 33..34
inline constexpr int kNumberTag = 14;
inline constexpr int kMaxClauses = 10;
inline constexpr int kMaxNumberText = 10;
// Conditions of this many bytes or more are not sent.
inline constexpr int kUnsendableLength = 250;

struct ItemButton {
    const char* control;   // the button's object name
    char code;             // the byte it contributes
    const char* big5;      // caption, Traditional form
    const char* gb;        // caption, Simplified form
};
const ItemButton& itemButton(int tag);
// The tag of an item letter, comparison or connective; -1 for any other byte.
int tagOfCode(char code);

// The day labels "今日", "前１日" .. "前９日".
QString dayLabel(int day);
// The text of a typed number in full-width characters (digits, space, "." and "-";
// any other byte shows as itself when printable, else as "?").
QString fullWidthNumber(QByteArrayView number);

// The condition as text: "(C0>C1)&(B0)" reads （今日收＞前１日收）且（今日有買進）.
// `gb` picks the Simplified captions. A number shows at most kMaxNumberText
// characters; a byte that fits nowhere adds nothing.
QString renderCondition(QByteArrayView condition, bool gb);

// Non-empty and ending in ")".
bool isComplete(QByteArrayView condition);
// The number of ")" bytes.
int clauseCount(QByteArrayView condition);
// 1..10 characters, each a digit, "." or "-".
bool isValidNumberText(QStringView text);

// "條件%2d " with the slot number (1-based), then the rendered slot.
QString slotEntryText(int slot, QByteArrayView condition, bool gb);

// One reference condition of the server (message type 252).
struct SERCH_CONDITION_CONTENT {
    QByteArray condition;
    QByteArray description;    // in the mode's code page
};
// Records separated by ";" up to the first NUL; each split at blanks: the first word
// is the condition, the second the description, further words are ignored and a
// record without a second word is skipped.
QList<SERCH_CONDITION_CONTENT> parseReferenceConditions(QByteArrayView payload);

// Lines of a grid cell: `text` cut into lines of at most `bytesPerLine` bytes of the
// code page (a Chinese character counts two and is never split), each at most 255
// bytes; at least one line.
QStringList wrapCellText(const QString& text, int bytesPerLine);

enum class Phase { ExpectItem, ExpectComparison, ExpectConnective };

// The editing state of the screening dialog over the slots of a user block.
class ConditionEditor {
public:
    explicit ConditionEditor(UserBlock& block);

    UserBlock& block() { return m_block; }
    int slot() const { return m_slot; }
    QByteArray text() const { return m_block.condition(m_slot); }
    Phase phase() const { return m_phase; }
    bool rightHandSide() const { return m_rightHandSide; }
    int selectedTag() const { return m_selected; }
    int clauses() const { return m_clauses; }
    int day() const { return m_day; }
    QString lastNumber() const { return m_lastNumber; }

    // Makes `slot` current and reads its state: the clause count and the phase that
    // follows its last token. A slot outside 0..9 is ignored (false).
    bool loadSlot(int slot);

    // The buttons the phase allows.
    std::bitset<kItemCount> enabled() const;
    bool isEnabled(int tag) const { return tag >= 0 && tag < kItemCount && enabled().test(std::size_t(tag)); }
    // Moves the highlight; a tag outside 0..34 or a disabled one is refused.
    bool select(int tag);
    bool moveSelection(int delta) { return select(m_selected + delta); }

    enum class Outcome {
        Nothing,        // the button has no action now
        AskDay,         // an item: the day menu follows (chooseDay)
        AskNumber,      // the number item on the right-hand side (enterNumber)
        Appended,       // the condition grew
        Full,           // ten clauses already: nothing appended
        BadNumber,      // the typed number is refused
    };
    // The action of button `tag` (which becomes the selected one).
    Outcome press(int tag);
    // The day menu's choice for the item button `tag`.
    Outcome chooseDay(int tag, int day);
    // The number prompt's text, accepted or refused; it becomes the next default.
    Outcome enterNumber(const QString& text);

    // Removes the last item, comparison or connective.
    void backOne();
    // Empties the current slot.
    void clearSlot();
    // The current slot takes `condition`; false (slot unchanged) when it is longer
    // than a slot holds.
    bool replaceSlot(QByteArrayView condition);

    // The backup of all ten slots taken when the dialog is shown, and its restore.
    void backUpSlots();
    void restoreSlots();

private:
    bool append(QByteArrayView bytes, int newClauses);
    void setPhase(Phase phase);

    UserBlock& m_block;
    int m_slot = 0;
    Phase m_phase = Phase::ExpectItem;
    bool m_rightHandSide = false;
    int m_selected = 0;
    int m_day = 0;
    int m_clauses = 0;
    QString m_lastNumber;
    std::array<QByteArray, UserBlock::kConditionSlots> m_backup;
};

}  // namespace screening
