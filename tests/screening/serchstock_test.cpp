// The screening dialog: composing with the buttons, the keys and the day menu; OK sends
// the slot (and refuses what is unfinished or too long), Cancel restores every slot;
// the slot list asks before switching; the reference list and taking a reference;
// the user block from the server refreshes the slots.

#include "screening/ui/AP_SerchStock.h"

#include "foundation/CodePage.h"
#include "foundation/Protocol.h"
#include "frame/FrameCommands.h"

#include "screening/serchstock_fakes.h"
#include "widget_application.h"

#include <QComboBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace screening;

namespace {

// Only sendConditionSlot leaves a trace: each call adds its condition and slot to `sent`, in
// order. An empty `sent` after events have been processed is how the tests show that a refused OK
// or a Cancel sent nothing. Every other frame command does nothing.
class FakeFrame : public FrameCommands {
public:
    void showStockInForemostWindow(const STOCK_NAME&) override {}
    void refreshForemostWindow() override {}
    void showPopupText(const QString&) override {}
    void sendConditionSlot(const QByteArray& condition, int slot) override { sent.append({condition, slot}); }
    void sendUserBlock(const QByteArray&) override {}
    void requestRelink() override {}
    QList<QPair<QByteArray, int>> sent;
};

// The members are built in the order they are declared. `block` must come before `state`, which is
// built on it, and `state`, `frame` and `answers` all come before the dialog that uses them. The
// dialog itself is created fresh in SetUp for each test.
class SerchStockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureWidgetApplication("screening_test");
        // The Simplified Chinese locale makes the dialog render simplified characters. The
        // expected texts below depend on this, for example 条件 and 买进 where the traditional forms
        // would be 條件 and 買進.
        CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
        dialog = std::make_unique<TFormSerchStock>(state, frame);
        // This swaps in the queued answers for the real modal menus and questions, so it has to
        // run after the dialog exists. When a queue runs dry, the fake answers no, a dismissed
        // menu or a cancelled prompt.
        dialog->setPrompts(std::make_unique<FakePrompts>(answers));
    }
    void TearDown() override { dialog.reset(); }

    // A click on item button `code`; the action runs after the click, as queued.
    void click(char code)
    {
        QTest::mouseClick(dialog->itemButton(tagOfCode(code)), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Collects the tags of the enabled item buttons in ascending order. A test compares the result
    // with its phase's range, for example {30, 31, 32} for the comparison buttons after a
    // left-hand item.
    QList<int> enabledTags() const
    {
        QList<int> on;
        for (int t = 0; t < kItemCount; ++t)
            if (dialog->itemButton(t)->isEnabled())
                on.append(t);
        return on;
    }
    // Builds a zeroed block of the full kSize and writes each text at its slot's offset, slot
    // times kConditionSlotSize. The zeros after a text end it. The block is delivered as a
    // UserBlock message, just as a server payload would arrive.
    void receiveBlock(const QList<QPair<int, QByteArray>>& slotTexts)
    {
        QByteArray block(UserBlock::kSize, '\0');
        for (const auto& s : slotTexts)
            block.replace(s.first * UserBlock::kConditionSlotSize, s.second.size(), s.second);
        state.onPayload(proto::msg::UserBlock, block);
    }

    UserBlock block;
    ScreeningState state{block};
    FakeFrame frame;
    Answers answers;
    std::unique_ptr<TFormSerchStock> dialog;
};

TEST_F(SerchStockTest, ButtonsComposeTheConditionAndOkSendsIt)
{
    dialog->openForSlot(2);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->slotList()->currentIndex(), 2);
    // The three days go in order to C, C and B, which gives C0, C1 and B0. The later click on h
    // finds the queue empty.
    answers.days = {0, 1, 0};
    click('C');
    EXPECT_EQ(dialog->memo()->toPlainText(), QString::fromUtf8("（今日收"));
    EXPECT_EQ(dialog->slotList()->itemText(2), QString::fromUtf8("条件 3 （今日收"));
    EXPECT_EQ(enabledTags(), (QList<int>{30, 31, 32}));
    click('>');
    click('C');
    click('&');
    click('B');
    EXPECT_TRUE(answers.days.empty());
    EXPECT_EQ(state.userBlock().condition(2), QByteArray("(C0>C1)&(B0)"));
    EXPECT_EQ(dialog->memo()->toPlainText(), QString::fromUtf8("（今日收＞前１日收）且（今日有买进）"));
    EXPECT_EQ(enabledTags(), (QList<int>{33, 34}));
    // A dismissed day menu appends nothing.
    click('|');
    click('h');
    EXPECT_EQ(state.userBlock().condition(2), QByteArray("(C0>C1)&(B0)|"));
    // Removes the trailing "|", so the condition is complete again and OK can accept it.
    dialog->backOneItem();

    dialog->requestScreening();
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_EQ(answers.told.size(), 1);
    EXPECT_TRUE(answers.told[0].startsWith(QString::fromUtf8("注意|请按确定后")));
    // Sending is queued. Nothing reaches `frame.sent` until the event loop runs.
    QCoreApplication::processEvents();
    ASSERT_EQ(frame.sent.size(), 1);
    EXPECT_EQ(frame.sent[0].first, QByteArray("(C0>C1)&(B0)"));
    EXPECT_EQ(frame.sent[0].second, 2);
    EXPECT_EQ(dialog->slotList()->itemText(2), QString::fromUtf8("条件 3 （今日收＞前１日收）且（今日有买进）"));
}

TEST_F(SerchStockTest, NumbersAreAskedUntilValidOnTheRightHandSide)
{
    dialog->openForSlot(0);
    answers.days = {0};
    click('Y');
    click('<');
    // On the right-hand side only values; the number prompt insists on a valid text.
    EXPECT_EQ(enabledTags().size(), 20);
    // "1e3" is refused and reported as an error, then the prompt is shown again and "-0.5" is
    // accepted. Both answers are used up by this one click.
    answers.numbers = {QStringLiteral("1e3"), QStringLiteral("-0.5")};
    click('n');
    EXPECT_EQ(answers.errors, 1);
    EXPECT_TRUE(answers.told.value(0).endsWith(QString::fromUtf8("您输入的值有误，请重新输入")));
    EXPECT_EQ(state.userBlock().condition(0), QByteArray("(Y0<n-0.5)"));
    // A cancelled prompt leaves the condition as it was.
    dialog->backOneItem();
    // The numbers queue is empty now, so the fake prompt returns nullopt, which acts as a cancel.
    click('n');
    EXPECT_EQ(state.userBlock().condition(0), QByteArray("(Y0<"));
}

TEST_F(SerchStockTest, KeysMoveTheHighlightAndPressTheButtons)
{
    dialog->openForSlot(0);
    QPlainTextEdit* memo = dialog->memo();
    // Right moves from 0 to 1, and Down moves a row of five to 6. That matches moveSelection(5) in
    // the editor tests.
    QTest::keyClick(memo, Qt::Key_Right);
    QTest::keyClick(memo, Qt::Key_Down);
    EXPECT_EQ(dialog->editor().selectedTag(), 6);
    EXPECT_FALSE(dialog->itemButton(6)->autoRaise());   // drawn raised
    EXPECT_TRUE(dialog->itemButton(0)->autoRaise());
    QTest::keyClick(memo, Qt::Key_Up);
    // From 1, the next row up would be -4, which is off the grid, so the selection stays on 1.
    QTest::keyClick(memo, Qt::Key_Up);                  // past the top: stays
    EXPECT_EQ(dialog->editor().selectedTag(), 1);
    answers.days = {3};
    // Return presses the highlighted tag 1, which gives "(H" plus the queued day 3. The highlight
    // then jumps to 30, the first comparison button.
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(state.userBlock().condition(0), QByteArray("(H3"));
    EXPECT_EQ(dialog->editor().selectedTag(), 30);
    // Tag 29 is an item button and is disabled while a comparison is expected.
    QTest::keyClick(memo, Qt::Key_Left);                // onto a disabled button: stays
    EXPECT_EQ(dialog->editor().selectedTag(), 30);
    QTest::keyClick(memo, Qt::Key_Backspace);
    EXPECT_EQ(state.userBlock().condition(0), QByteArray());
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(SerchStockTest, OkRefusesUnfinishedAndOverlongConditions)
{
    // 254 bytes, complete: the server's slot can hold it, the request cannot.
    QByteArray overlong("(B0)");
    // The loop grows the text by five bytes at a time, 4, 9, and so on up to 254. That is complete
    // and fits a slot, but it is too long to request.
    while (overlong.size() < 250)
        overlong += "|(B0)";
    // Slot 0 is unfinished and slot 1 is overlong. Each one must leave the dialog open with a
    // single warning.
    receiveBlock({{0, "(C0>"}, {1, overlong}});
    for (int slot : {0, 1}) {
        answers.told.clear();
        dialog->openForSlot(slot);
        dialog->requestScreening();
        EXPECT_TRUE(dialog->isVisible()) << slot;
        ASSERT_EQ(answers.told.size(), 1);
        EXPECT_TRUE(answers.told[0].startsWith(QString::fromUtf8("*** 注意 ***|"))) << qPrintable(answers.told[0]);
        // Closes the dialog before the next slot is tried.
        dialog->cancelButton()->click();
    }
    // `told` is cleared for each slot, so this warning belongs to slot 1 and quotes its length,
    // 254.
    EXPECT_TRUE(answers.told[0].contains(QString::number(overlong.size())));
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.sent.isEmpty());
}

TEST_F(SerchStockTest, CancelRestoresEverySlotEdited)
{
    receiveBlock({{0, "(B0)"}, {4, "(C0>C1)"}});
    dialog->openForSlot(0);
    answers.asks = {true};
    // The single queued yes confirms this clear of slot 0.
    dialog->clearCondition();
    // The days go to S in slot 4 and then to S in slot 9. Slot 4 already holds a complete clause,
    // so it needs "|" first.
    answers.days = {2, 5};
    for (int slot : {4, 9}) {
        dialog->selectSlot(slot);
        if (slot == 4)
            click('|');
        click('S');
    }
    EXPECT_EQ(state.userBlock().condition(4), QByteArray("(C0>C1)|(S2)"));
    EXPECT_EQ(state.userBlock().condition(9), QByteArray("(S5)"));
    dialog->cancelButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(state.userBlock().condition(0), QByteArray("(B0)"));
    EXPECT_EQ(state.userBlock().condition(4), QByteArray("(C0>C1)"));
    EXPECT_EQ(state.userBlock().condition(9), QByteArray());
    EXPECT_EQ(dialog->slotList()->itemText(9), QString::fromUtf8("条件10 "));
    // The memo is empty because slot 9 is still loaded after the restore.
    EXPECT_EQ(dialog->memo()->toPlainText(), QString());   // slot 9, as restored
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.sent.isEmpty());
}

TEST_F(SerchStockTest, SwitchingSlotsAsksAndABlockFromTheServerRefreshesThem)
{
    dialog->openForSlot(0);
    // A block that arrives while the dialog is open rewrites the slot list and reloads the current
    // slot 0 into the memo.
    receiveBlock({{0, "(h0)"}, {6, "(f1)"}});
    EXPECT_EQ(dialog->slotList()->itemText(6), QString::fromUtf8("条件 7 （前１日有底部）"));
    EXPECT_EQ(dialog->memo()->toPlainText(), QString::fromUtf8("（今日有头部）"));

    // The first switch is declined and stays on slot 0. The second is accepted.
    answers.asks = {false, true};
    dialog->switchSlot(6);
    EXPECT_EQ(dialog->editor().slot(), 0);
    EXPECT_EQ(dialog->slotList()->currentIndex(), 0);
    EXPECT_EQ(answers.asked.value(0), QString::fromUtf8("询问|是否将条件 7 的内容取代目前的条件内容？"));
    dialog->switchSlot(6);
    EXPECT_EQ(dialog->editor().slot(), 6);
    EXPECT_EQ(dialog->memo()->toPlainText(), QString::fromUtf8("（前１日有底部）"));
    EXPECT_EQ(dialog->editor().phase(), Phase::ExpectConnective);
    // A short block is ignored.
    state.onPayload(proto::msg::UserBlock, QByteArray(100, 'x'));
    EXPECT_EQ(state.userBlock().condition(6), QByteArray("(f1)"));
}

TEST_F(SerchStockTest, ABlockArrivingWhileAPromptIsOpenLeavesTheStepOnItsSlot)
{
    dialog->openForSlot(3);
    // The day menu is open when the login's block arrives: the chosen day still lands
    // in slot 3, and the dialog reloads (slot 0) once the step is over.
    answers.days = {1};
    // The block arrives inside the day prompt. The day chosen there is still written to slot 3,
    // which was the slot when the click began. Only after that does the dialog reload to slot 0.
    answers.duringPrompt = [this] { receiveBlock({{0, "(h0)"}}); };
    click('C');
    EXPECT_EQ(state.userBlock().condition(3), QByteArray("(C1"));
    EXPECT_EQ(state.userBlock().condition(0), QByteArray("(h0)"));
    EXPECT_EQ(dialog->editor().slot(), 0);
    EXPECT_EQ(dialog->memo()->toPlainText(), QString::fromUtf8("（今日有头部）"));
    // The same for a question: clearing asked on slot 6 clears slot 6.
    receiveBlock({{0, "(h0)"}, {6, "(f1)"}});
    answers.asks = {true};
    dialog->switchSlot(6);
    answers.asks = {true};
    // This is the same case for a question. The block arrives while the clear is being confirmed,
    // and the clear still applies to slot 6.
    answers.duringPrompt = [this] { receiveBlock({{0, "(h0)"}, {6, "(f1)"}}); };
    dialog->clearCondition();
    EXPECT_EQ(state.userBlock().condition(6), QByteArray());
    EXPECT_EQ(state.userBlock().condition(0), QByteArray("(h0)"));
}

TEST_F(SerchStockTest, ReferenceConditionsAreListedAndTaken)
{
    // There are seven records, but "(U0);" has no description and is dropped, which leaves six
    // rows.
    state.onPayload(proto::msg::ReferenceConditions,
                    "(C0>d0)&(B0) one;(S0) two;(h0) three;(f0) four;(Y0>n3)&(V0>V1) five;(b0) six;(U0);");
    QTableWidget* grid = dialog->referenceGrid();
    ASSERT_EQ(grid->rowCount(), 6);
    // The first four rows are marked with "*" and shown in bold. The rest are padded with spaces.
    const char* numbers[] = {"* 1", "* 2", "* 3", "* 4", "  5", "  6"};
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(grid->item(r, 0)->text(), QString::fromLatin1(numbers[r]));
        EXPECT_EQ(grid->item(r, 0)->font().bold(), r < 4) << r;
    }
    QTextDocument tip;
    // The tooltip is HTML, so it is loaded as a document and compared as plain text.
    tip.setHtml(grid->item(4, 1)->toolTip());
    EXPECT_EQ(tip.toPlainText(), QString::fromUtf8("（今日涨跌幅％＞３）且（今日量＞前１日量）"));
    EXPECT_EQ(grid->item(5, 2)->text(), QStringLiteral("six"));

    dialog->openForSlot(3);
    answers.asks = {false, true};
    // References are numbered from 1, so item 5 is row index 4, "(Y0>n3)&(V0>V1) five". The first
    // ask is declined and leaves the slot empty.
    dialog->takeReference(5);
    EXPECT_EQ(state.userBlock().condition(3), QByteArray());
    dialog->takeReference(5);
    EXPECT_EQ(state.userBlock().condition(3), QByteArray("(Y0>n3)&(V0>V1)"));
    EXPECT_EQ(dialog->editor().clauses(), 2);
    EXPECT_EQ(answers.asked.value(1), QString::fromUtf8("--- 询问 ---|是否要将选定的项目 5 参考条件，取代目前的条件内容？"));
    // There are only six items, so this returns before asking anything.
    dialog->takeReference(7);   // no such row: nothing asked
    EXPECT_EQ(answers.asked.size(), 2);

    // Long texts wrap inside their cells and the row grows.
    const QString longText = QString::fromUtf8("收盘站上决策价且出现买进信号，") .repeated(4);
    // The long description is sent in GB encoding. It must wrap onto several lines in its cell and
    // make the row taller than two lines of text.
    state.onPayload(proto::msg::ReferenceConditions, "(C0>d0)&(B0) " + CodePage::encodeGb(longText) + ";");
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_GT(grid->item(0, 2)->text().count(QLatin1Char('\n')), 0);
    EXPECT_GT(grid->rowHeight(0), 2 * grid->fontMetrics().height());

    // The screenshot is only taken when VQ_RENDER_DIR is set. qWait gives the dialog time to lay
    // out and paint before grab.
    const QString out = qEnvironmentVariable("VQ_RENDER_DIR");
    if (!out.isEmpty()) {
        state.onPayload(proto::msg::ReferenceConditions,
                        "(C0>d0)&(B0) " + CodePage::encodeGb(QString::fromUtf8("收盘站上决策价且出现买进信号")) +
                            ";(Y0>n3)&(V0>V1) " + CodePage::encodeGb(longText) + ";(h0)|(U0) x;(f0)|(D0) y;(b0)|(b1) z;");
        answers.days = {0, 1};
        answers.asks = {true};
        dialog->openForSlot(3);
        dialog->clearCondition();
        click('C');
        click('>');
        click('C');
        QTest::qWait(200);
        dialog->grab().save(out + "/serchstock.png");
    }
}

}  // namespace
