// Screening conditions as the dialog composes them: the exact strings a sequence of
// choices makes, the phases and the buttons they allow, Back one item, the clause
// limit, numbers, rendering, the slots of the user block and the reference list.

#include "screening/SerchCondition.h"

#include "market/UserBlock.h"

#include <gtest/gtest.h>

#include <QStringList>

using screening::ConditionEditor;
using screening::Phase;
using Outcome = screening::ConditionEditor::Outcome;

namespace {

// Runs a script of choices: "C0" an item with its day, ">" "=" "<" "&" "|" the buttons,
// "n:<text>" the number item with the typed text. Stops at the first step that does
// not append and returns its outcome.
Outcome compose(ConditionEditor& e, const QStringList& steps)
{
    for (const QString& step : steps) {
        Outcome o;
        if (step.startsWith(QLatin1String("n:"))) {
            o = e.press(screening::kNumberTag);
            if (o == Outcome::AskNumber)
                o = e.enterNumber(step.mid(2));
        } else {
            const int tag = screening::tagOfCode(step.at(0).toLatin1());
            o = e.press(tag);
            if (o == Outcome::AskDay)
                o = e.chooseDay(tag, step.mid(1).toInt());
        }
        if (o != Outcome::Appended)
            return o;
    }
    return Outcome::Appended;
}

struct EditorTest : ::testing::Test {
    UserBlock block;
    ConditionEditor editor{block};
};

TEST_F(EditorTest, ChoicesComposeTheExactConditionStrings)
{
    struct Case {
        const char* name;
        QStringList steps;
        const char* condition;
        int clauses;
    };
    const Case cases[] = {
        {"value against value, and an event", {"C0", ">", "C1", "&", "B0"}, "(C0>C1)&(B0)", 2},
        {"value against a negative number", {"Y0", ">", "n:-2.5"}, "(Y0>n-2.5)", 1},
        {"two events joined by or", {"B0", "|", "h3"}, "(B0)|(h3)", 2},
        {"equal, lower-case items, earlier days", {"d9", "=", "r1"}, "(d9=r1)", 1},
        {"less than a ten-character number", {"E2", "<", "n:1234567.89"}, "(E2<n1234567.89)", 1},
        {"every event item", {"S0", "|", "f1", "|", "U2", "|", "D3", "|", "c4", "|", "p5", "|", "b6", "|", "s7"},
         "(S0)|(f1)|(U2)|(D3)|(c4)|(p5)|(b6)|(s7)", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.clearSlot();
        EXPECT_EQ(compose(editor, c.steps), Outcome::Appended);
        EXPECT_EQ(editor.text(), QByteArray(c.condition));
        EXPECT_EQ(editor.clauses(), c.clauses);
        EXPECT_EQ(editor.phase(), Phase::ExpectConnective);
        EXPECT_TRUE(screening::isComplete(editor.text()));
        // The slot itself holds it, and reading it again gives the same state.
        EXPECT_EQ(block.condition(editor.slot()), QByteArray(c.condition));
        ConditionEditor again(block);
        EXPECT_EQ(again.clauses(), c.clauses);
        EXPECT_EQ(again.phase(), Phase::ExpectConnective);
    }
}

TEST_F(EditorTest, EachPhaseAllowsItsButtonsOnly)
{
    auto tags = [&] {
        QList<int> on;
        for (int t = 0; t < screening::kItemCount; ++t)
            if (editor.isEnabled(t))
                on.append(t);
        return on;
    };
    auto range = [](int from, int to) {
        QList<int> r;
        for (int t = from; t < to; ++t)
            r.append(t);
        return r;
    };
    EXPECT_EQ(tags(), range(0, 30));
    EXPECT_EQ(editor.selectedTag(), 0);
    // The number item does nothing on the left-hand side.
    EXPECT_EQ(editor.press(screening::kNumberTag), Outcome::Nothing);
    ASSERT_EQ(compose(editor, {"C0"}), Outcome::Appended);
    EXPECT_EQ(editor.phase(), Phase::ExpectComparison);
    EXPECT_EQ(tags(), range(30, 33));
    EXPECT_EQ(editor.selectedTag(), 30);
    ASSERT_EQ(compose(editor, {">"}), Outcome::Appended);
    // After (C0> only value items; an event is refused.
    EXPECT_EQ(editor.text(), QByteArray("(C0>"));
    EXPECT_TRUE(editor.rightHandSide());
    EXPECT_EQ(tags(), range(0, 20));
    EXPECT_EQ(editor.press(screening::tagOfCode('B')), Outcome::Nothing);
    EXPECT_FALSE(editor.select(25));
    EXPECT_EQ(editor.selectedTag(), 0);
    // The keyboard moves: by one and by a row; off the grid or onto a disabled button
    // the selection stays.
    EXPECT_TRUE(editor.moveSelection(5));
    EXPECT_EQ(editor.selectedTag(), 5);
    EXPECT_FALSE(editor.moveSelection(-6));
    EXPECT_FALSE(editor.moveSelection(15));
    EXPECT_EQ(editor.selectedTag(), 5);
    // The number prompt: a wrong text is refused and becomes the next default.
    EXPECT_EQ(editor.press(screening::kNumberTag), Outcome::AskNumber);
    for (const char* bad : {"", "12345678901", "1e5", "1 2", "+3", "５"}) {
        EXPECT_EQ(editor.enterNumber(QString::fromUtf8(bad)), Outcome::BadNumber) << bad;
        EXPECT_EQ(editor.text(), QByteArray("(C0>"));
    }
    EXPECT_EQ(editor.lastNumber(), QStringLiteral("５"));
    EXPECT_EQ(editor.enterNumber(QStringLiteral("-0.5")), Outcome::Appended);
    EXPECT_EQ(editor.text(), QByteArray("(C0>n-0.5)"));
    EXPECT_EQ(editor.clauses(), 1);
    EXPECT_EQ(tags(), range(33, 35));
    EXPECT_EQ(editor.selectedTag(), 33);
}

TEST_F(EditorTest, BackOneItemStepsBackThroughTheCondition)
{
    ASSERT_EQ(compose(editor, {"C0", ">", "C1", "&"}), Outcome::Appended);
    struct Step {
        const char* text;
        Phase phase;
        bool rightHandSide;
        int clauses;
    };
    const Step steps[] = {
        {"(C0>C1)", Phase::ExpectConnective, false, 1},
        {"(C0>", Phase::ExpectItem, true, 0},
        {"(C0", Phase::ExpectComparison, true, 0},
        {"", Phase::ExpectItem, false, 0},
        {"", Phase::ExpectItem, false, 0},   // nothing happens on an empty slot
    };
    for (const Step& s : steps) {
        editor.backOne();
        EXPECT_EQ(editor.text(), QByteArray(s.text));
        EXPECT_EQ(editor.phase(), s.phase) << s.text;
        EXPECT_EQ(editor.rightHandSide(), s.rightHandSide) << s.text;
        EXPECT_EQ(editor.clauses(), s.clauses) << s.text;
    }
    // A number goes whole, and so does a unary clause back to its connective.
    ASSERT_EQ(compose(editor, {"C0", ">", "n:12345", "|", "B0"}), Outcome::Appended);
    editor.backOne();
    EXPECT_EQ(editor.text(), QByteArray("(C0>n12345)|"));
    EXPECT_EQ(editor.phase(), Phase::ExpectItem);
    EXPECT_FALSE(editor.rightHandSide());
    editor.backOne();
    editor.backOne();
    EXPECT_EQ(editor.text(), QByteArray("(C0>"));
    EXPECT_EQ(editor.clauses(), 0);
    // And composing goes on from there.
    EXPECT_EQ(compose(editor, {"V3"}), Outcome::Appended);
    EXPECT_EQ(editor.text(), QByteArray("(C0>V3)"));
}

TEST_F(EditorTest, TenClausesAreTheLimit)
{
    QStringList steps{"B0"};
    for (int i = 1; i < 10; ++i)
        steps << "&" << QStringLiteral("B%1").arg(i);
    ASSERT_EQ(compose(editor, steps), Outcome::Appended);
    const QByteArray ten = editor.text();
    EXPECT_EQ(editor.clauses(), 10);
    EXPECT_EQ(editor.press(screening::tagOfCode('|')), Outcome::Full);
    EXPECT_EQ(editor.text(), ten);
    EXPECT_EQ(editor.phase(), Phase::ExpectConnective);
    EXPECT_LT(ten.size(), screening::kUnsendableLength);
}

TEST_F(EditorTest, SlotsLoadInTheirOwnPhaseAndCancelRestoresThem)
{
    // Unfinished slots left by switching go on where they stopped.
    struct Case {
        const char* text;
        Phase phase;
        bool rightHandSide;
    };
    const Case cases[] = {
        {"", Phase::ExpectItem, false},
        {"(C0>C1)&", Phase::ExpectItem, false},
        {"(C0>", Phase::ExpectItem, true},
        {"(C0", Phase::ExpectComparison, true},
        {"(C0>C1)", Phase::ExpectConnective, false},
        {"garbage", Phase::ExpectConnective, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(block.setCondition(3, c.text));
        ASSERT_TRUE(editor.loadSlot(3));
        EXPECT_EQ(editor.phase(), c.phase) << c.text;
        EXPECT_EQ(editor.rightHandSide(), c.rightHandSide) << c.text;
    }
    EXPECT_FALSE(editor.loadSlot(10));
    EXPECT_FALSE(editor.loadSlot(-1));
    EXPECT_EQ(editor.slot(), 3);

    block.setCondition(0, "(B0)");
    block.setCondition(3, "(C0>C1)");
    editor.backUpSlots();
    for (int slot : {0, 3, 7}) {
        editor.loadSlot(slot);
        editor.clearSlot();
        ASSERT_EQ(compose(editor, {"h1"}), Outcome::Appended);
    }
    editor.restoreSlots();
    EXPECT_EQ(block.condition(0), QByteArray("(B0)"));
    EXPECT_EQ(block.condition(3), QByteArray("(C0>C1)"));
    EXPECT_EQ(block.condition(7), QByteArray());
}

TEST(UserBlock, ReceivedBlocksAndTheirSlotsAreBounded)
{
    UserBlock block;
    ASSERT_TRUE(block.setCondition(2, "(B0)"));
    // A short block is ignored; a longer one gives its first 4560 bytes.
    EXPECT_FALSE(block.apply(QByteArray(4559, 'x')));
    EXPECT_EQ(block.condition(2), QByteArray("(B0)"));
    QByteArray received(4600, '\0');
    received.replace(0, 256, QByteArray(256, 'A'));             // slot 0 without a NUL
    received.replace(256, 6, "(S0)\0Z", 6);                      // slot 1 ends at its NUL
    received.replace(2560, 4, "KEY1");
    ASSERT_TRUE(block.apply(received));
    EXPECT_EQ(block.bytes().size(), 4560);
    EXPECT_EQ(block.condition(0), QByteArray(255, 'A'));
    EXPECT_EQ(block.condition(1), QByteArray("(S0)"));
    EXPECT_EQ(block.condition(2), QByteArray());
    EXPECT_EQ(block.condition(10), QByteArray());
    EXPECT_TRUE(block.alertTable().startsWith("KEY1"));
    EXPECT_EQ(block.alertTable().size(), 2000);
    // Storing: at most 255 bytes, cut at a NUL, the rest of the slot zero-filled.
    EXPECT_FALSE(block.setCondition(1, QByteArray(256, 'B')));
    EXPECT_FALSE(block.setCondition(-1, "(B0)"));
    EXPECT_TRUE(block.setCondition(0, QByteArray("(h0)\0(S0)", 9)));
    EXPECT_EQ(block.condition(0), QByteArray("(h0)"));
    EXPECT_EQ(block.bytes().mid(4, 252), QByteArray(252, '\0'));
}

TEST(Rendering, ConditionsReadAsText)
{
    struct Case {
        const char* condition;
        bool gb;
        const char* text;
    };
    const Case cases[] = {
        {"(C0>C1)&(B0)", false, "（今日收＞前１日收）且（今日有買進）"},
        {"(C0>n-0.5)", false, "（今日收＞－０．５）"},
        {"(E9<n12)|(b2)", true, "（前９日量能比＜１２）或（前２日酌情买）"},
        {"(E9<n12)|(b2)", false, "（前９日量能比％＜１２）或（前２日有加買）"},
        {"(d0=r1)", true, "（今日决策价＝前１日导航价）"},
        // Bytes that fit nowhere add nothing; a number shows at most ten characters.
        {"(K0>Cx)", false, "（今日＞）"},
        {"(C0>n123456789012345)", false, "（今日收＞１２３４５６７８９０）"},
        {"(C0>n1a)", false, "（今日收＞１a）"},
        {"", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screening::renderCondition(c.condition, c.gb), QString::fromUtf8(c.text)) << c.condition;
    EXPECT_EQ(screening::slotEntryText(0, "(B0)", false), QString::fromUtf8("條件 1 （今日有買進）"));
    EXPECT_EQ(screening::slotEntryText(9, "", true), QString::fromUtf8("条件10 "));
}

TEST(ReferenceList, RecordsNeedAConditionAndADescription)
{
    const QByteArray payload("(C0>C1) up;(B0);(h0)  head  extra words;;  (S0) sell\0(U0) hidden;", 64);
    const QList<screening::SERCH_CONDITION_CONTENT> refs = screening::parseReferenceConditions(payload);
    ASSERT_EQ(refs.size(), 3);
    EXPECT_EQ(refs[0].condition, QByteArray("(C0>C1)"));
    EXPECT_EQ(refs[0].description, QByteArray("up"));
    EXPECT_EQ(refs[1].condition, QByteArray("(h0)"));
    EXPECT_EQ(refs[1].description, QByteArray("head"));
    EXPECT_EQ(refs[2].condition, QByteArray("(S0)"));
    EXPECT_EQ(refs[2].description, QByteArray("sell"));
}

TEST(ReferenceList, CellLinesNeverSplitACharacter)
{
    // Eight bytes a line: four Chinese characters, or fewer when ASCII comes first.
    EXPECT_EQ(screening::wrapCellText(QString::fromUtf8("收盤站上決策價"), 8),
              (QStringList{QString::fromUtf8("收盤站上"), QString::fromUtf8("決策價")}));
    EXPECT_EQ(screening::wrapCellText(QString::fromUtf8("a收盤站上"), 8),
              (QStringList{QString::fromUtf8("a收盤站"), QString::fromUtf8("上")}));
    EXPECT_EQ(screening::wrapCellText(QString(), 8), QStringList{QString()});
    // However wide the cell, a line holds at most 255 bytes.
    const QStringList lines = screening::wrapCellText(QString(600, QLatin1Char('x')), 10000);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 255);
    EXPECT_EQ(lines[2].size(), 90);
}

}  // namespace
