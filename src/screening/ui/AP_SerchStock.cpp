/*
 * Builds and drives the condition-design dialog of the screening feature. Item buttons, arrow
 * keys, Enter, Backspace and mouse hover all act through the ConditionEditor, which edits the
 * condition slots of the shared user block; the dialog then re-renders the memo, the slot's combo
 * box entry and the enabled buttons. Modal questions, messages and the day and number prompts go
 * through a replaceable SerchStockPrompts object. StepScope counts running steps, so a user block
 * arriving from the server during a prompt is applied only after the step ends. Showing backs up
 * all slots, cancel restores them, and OK queues the send of the current slot to the frame.
 */
#include "screening/ui/AP_SerchStock.h"

#include "foundation/CodePage.h"
#include "foundation/PlainText.h"
#include "frame/FrameCommands.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace screening {
namespace {

// About thirty ticks a second for the bouncing hint.
constexpr int kHintTickMs = 33;
constexpr int kReferenceWidths[3] = {25, 290, 290};
constexpr int kReferencePointSize = 10;
constexpr int kHintArea = 190;   // room beside the item group for the bouncing hint

class StandardPrompts : public SerchStockPrompts {
public:
    bool ask(QWidget* parent, const QString& caption, const QString& text, bool defaultNo) override
    {
        // Plain-text format keeps the shown text from being read as rich text; defaultNo picks
        // which button Enter answers.
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }
    void tell(QWidget* parent, const QString& caption, const QString& text, bool error) override
    {
        QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    std::optional<QString> number(QWidget* parent, const QString& title, const QString& prompt, const QString& value) override
    {
        bool ok = false;
        // Cancel yields nullopt; an accepted empty string is returned as is and later refused as a
        // number.
        const QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, value, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    }
    std::optional<int> day(QWidget* parent, const QPoint& at) override
    {
        // `PopupMenuDayList`: the same texts in both forms.
        static const char* const kDays[10] = {"今  日 &Today", "前一日 Pre-&1Day", "前二日 Pre-&2Day", "前三日 Pre-&3Day",
                                              "前四日 Pre-&4Day", "前五日 Pre-&5Day", "前六日 Pre-&6Day", "前七日 Pre-&7Day",
                                              "前八日 Pre-&8Day", "前九日 Pre-&9Day"};
        QMenu menu(parent);
        menu.setObjectName(QStringLiteral("PopupMenuDayList"));
        // Each action carries its day 0..9 as data, the value later handed to chooseDay.
        for (int d = 0; d < 10; ++d)
            menu.addAction(QString::fromUtf8(kDays[d]))->setData(d);
        const QAction* chosen = menu.exec(at);
        // Closing the menu without a choice yields nullopt.
        if (!chosen)
            return std::nullopt;
        return chosen->data().toInt();
    }
};

}  // namespace

std::unique_ptr<SerchStockPrompts> standardPrompts()
{
    return std::make_unique<StandardPrompts>();
}

// Marks a user step such as a button action or a prompt as running; nested scopes count up, and
// only the outermost one, when it ends, applies a block reload deferred while the step ran.
class TFormSerchStock::StepScope {
public:
    explicit StepScope(TFormSerchStock& dialog) : m_dialog(dialog) { ++m_dialog.m_openSteps; }
    ~StepScope()
    {
        if (--m_dialog.m_openSteps == 0 && m_dialog.m_reloadPending) {
            m_dialog.m_reloadPending = false;
            m_dialog.reloadFromBlock();
        }
    }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

private:
    TFormSerchStock& m_dialog;
};

// Slot 0 becomes current in both the combo box and the editor, because a received block may have
// replaced every slot.
void TFormSerchStock::reloadFromBlock()
{
    refreshAllEntries(0);
    m_editor.loadSlot(0);
    loadCurrent();
}

TFormSerchStock::TFormSerchStock(ScreeningState& state, FrameCommands& frame, QWidget* parent)
    : QDialog(parent)
    , m_state(state)
    , m_frame(frame)
    , m_editor(state.userBlock())
    , m_prompts(standardPrompts())
    , m_chinaMode(CodePage::isChinaMode())
    // The memo shows Simplified texts unless the system is a Traditional one.
    , m_memoGb(!CodePage::isTraditionalSystem())
{
    setObjectName(QStringLiteral("FormSerchStock"));
    setWindowTitle(tr2("智能選股 - 條件設計", "智能选股 - 条件设计"));
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(false);

    m_slots = new QComboBox;
    m_slots->setObjectName(QStringLiteral("ComboBoxFuncName"));
    m_slots->setAccessibleName(tr2("條件欄位", "条件栏位"));
    m_slots->setToolTip(tr2("選擇要編輯的條件 (1 至 10)", "选择要编辑的条件 (1 至 10)"));
    // Entries start empty and get their texts from refreshAllEntries at the end of the
    // constructor.
    for (int i = 0; i < UserBlock::kConditionSlots; ++i)
        m_slots->addItem(QString());
    // activated is emitted only for user choices, not for setCurrentIndex, so index changes made
    // in code do not raise the switch question.
    connect(m_slots, &QComboBox::activated, this, &TFormSerchStock::switchSlot);

    m_memo = new QPlainTextEdit;
    m_memo->setObjectName(QStringLiteral("MemoFuncContent"));
    m_memo->setReadOnly(true);
    m_memo->setAccessibleName(tr2("條件內容", "条件内容"));
    // Room for three text lines plus a margin.
    m_memo->setFixedHeight(m_memo->fontMetrics().lineSpacing() * 3 + 12);
    // The filter lets arrow keys, Enter and Backspace typed in the read-only memo drive the item
    // buttons.
    m_memo->installEventFilter(this);

    m_itemGroup = new QGroupBox(tr2("選股項目", "选股项目"));
    m_itemGroup->setObjectName(QStringLiteral("GroupBoxItems"));
    auto* grid = new QGridLayout(m_itemGroup);
    grid->setSpacing(2);
    for (int tag = 0; tag < kItemCount; ++tag) {
        const ItemButton& b = screening::itemButton(tag);
        auto* button = new QToolButton;
        button->setObjectName(QString::fromLatin1(b.control));
        button->setText(tr2(b.big5, b.gb));
        button->setAccessibleName(button->text());
        button->setToolTip(button->text());
        // The buttons take no focus, so keys keep going to the memo.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(true);
        button->setMinimumSize(70, 26);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The filter turns a mouse entering the button into a selection.
        button->installEventFilter(this);
        // A tag the phase disables is ignored; otherwise the button is shown pressed and
        // highlighted at once, and the action is queued so it runs after the click signal has
        // returned.
        connect(button, &QToolButton::clicked, this, [this, tag] {
            if (!m_editor.select(tag))
                return;
            m_buttons[std::size_t(tag)]->setDown(true);
            showHighlight();
            QMetaObject::invokeMethod(this, [this, tag] { performButton(tag); }, Qt::QueuedConnection);
        });
        // Tag t sits at row t/5, column t%5; tag 14 lands on row 2, column 4.
        grid->addWidget(button, tag / kItemColumns, tag % kItemColumns);
        m_buttons[std::size_t(tag)] = button;
    }

    auto tool = [](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(tip);
        b->setAccessibleName(QString(text).remove(QLatin1Char('&')));
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return b;
    };
    m_back = tool("SpeedButtonSerchStockBackOneItem", QStringLiteral("退回(BS)"), tr2("退回一個項目", "退回一个项目"));
    connect(m_back, &QToolButton::clicked, this, &TFormSerchStock::backOneItem);
    m_clear = tool("SpeedButtonSerchStockClearAll", tr2("清除內容 &D", "清除内容 &D"), tr2("清除目前的條件內容", "清除目前的条件内容"));
    connect(m_clear, &QToolButton::clicked, this, &TFormSerchStock::clearCondition);
    auto push = [](const char* name, const QString& text, const QString& tip) {
        auto* b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    m_takeReference = push("BitBtnSelSerchItem", tr2("選條件&S", "选条件&S"), tr2("以選定的參考條件取代目前的條件", "以选定的参考条件取代目前的条件"));
    // currentRow is 0-based while takeReference counts from 1; with no row selected nothing
    // happens.
    connect(m_takeReference, &QPushButton::clicked, this, [this] {
        const int row = m_references->currentRow();
        if (row >= 0)
            takeReference(row + 1);
    });
    m_ok = push("BitBtnOK", tr2("要求找尋 &Y", "要求找寻 &Y"), tr2("將目前的條件送到遠端計算", "将目前的条件送到远端计算"));
    connect(m_ok, &QPushButton::clicked, this, &TFormSerchStock::requestScreening);
    m_cancel = push("BitBtnCancel", tr2("返回 &C", "返回 &C"), tr2("放棄修改並返回", "放弃修改并返回"));
    connect(m_cancel, &QPushButton::clicked, this, &TFormSerchStock::reject);

    auto* side = new QVBoxLayout;
    side->addWidget(m_back);
    side->addWidget(m_clear);
    side->addSpacing(12);
    side->addWidget(m_takeReference);
    side->addStretch(1);
    side->addWidget(m_ok);
    side->addWidget(m_cancel);

    auto* middle = new QHBoxLayout;
    middle->addWidget(m_itemGroup, 1);
    // Empty room in which the hint labels move; they are children of the dialog and not part of
    // any layout.
    middle->addSpacing(kHintArea);
    middle->addLayout(side);

    // The hint images beside the item group.
    const char* const hintTexts[3][2] = {{"請選擇項目", "请选择项目"}, {"請輸入數值", "请输入数值"}, {"請選擇判斷項目", "请选择判断项目"}};
    for (int i = 0; i < 3; ++i) {
        auto* hint = new QLabel(QStringLiteral("◀ ") + tr2(hintTexts[i][0], hintTexts[i][1]), this);
        hint->setObjectName(QStringLiteral("ImageHint%1").arg(i));
        hint->setAutoFillBackground(true);
        QPalette p = hint->palette();
        p.setColor(QPalette::Window, QColor(255, 255, 160));
        p.setColor(QPalette::WindowText, QColor(160, 0, 0));
        hint->setPalette(p);
        hint->setFrameStyle(QFrame::Box | QFrame::Plain);
        hint->adjustSize();
        // Hidden until moveHint places and shows the one that fits the phase.
        hint->hide();
        m_hints[std::size_t(i)] = hint;
    }
    m_hintTimer.setInterval(kHintTickMs);
    connect(&m_hintTimer, &QTimer::timeout, this, &TFormSerchStock::moveHint);

    m_references = new QTableWidget(0, 3);
    m_references->setObjectName(QStringLiteral("StringGridStorageList"));
    m_references->setAccessibleName(tr2("參考條件", "参考条件"));
    m_references->setToolTip(tr2("雙擊此列，選擇此參考條件", "双击此列，选择此参考条件"));
    m_references->setHorizontalHeaderLabels({QStringLiteral("No."), tr2("條 件 內 容", "条 件 内 容"), tr2("說  明", "说  明")});
    m_references->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_references->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_references->setSelectionMode(QAbstractItemView::SingleSelection);
    m_references->setWordWrap(false);
    m_references->verticalHeader()->hide();
    m_references->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont gridFont = m_references->font();
    gridFont.setPointSize(kReferencePointSize);
    m_references->setFont(gridFont);
    // The number column is at least as wide as "*99" in the grid's font; the
    // description takes the rest of the grid's width.
    const QFontMetrics gridMetrics(gridFont);
    // If "*99" measures 30 pixels, the column becomes max(25, 30 + 10) = 40.
    m_references->setColumnWidth(0, std::max(kReferenceWidths[0], gridMetrics.horizontalAdvance(QStringLiteral("*99")) + 10));
    for (int c = 1; c < 3; ++c)
        m_references->setColumnWidth(c, kReferenceWidths[c]);
    m_references->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_references->horizontalHeader()->setStretchLastSection(true);
    // Resizing a text column rewraps its cells, since the bytes per line depend on the column
    // width; the number column is never wrapped.
    connect(m_references->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (column > 0)
            layOutReferenceRows();
    });
    m_references->setStyleSheet(QStringLiteral("QTableWidget::item { background: #ffff00; color: black; }"
                                               "QTableWidget::item:selected { background: red; color: white; }"));
    m_references->setMinimumWidth(kReferenceWidths[0] + kReferenceWidths[1] + kReferenceWidths[2] + 24);
    connect(m_references, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { takeReference(row + 1); });

    auto* column = new QVBoxLayout(this);
    column->addWidget(m_slots);
    column->addWidget(m_memo);
    column->addLayout(middle);
    column->addWidget(m_references, 1);
    resize(760, 640);

    connect(&m_state, &ScreeningState::referencesChanged, this, &TFormSerchStock::fillReferences);
    // A block arriving during a step is deferred to StepScope; otherwise the entries, editor and
    // memo reload at once.
    connect(&m_state, &ScreeningState::userBlockReceived, this, [this] {
        if (m_openSteps > 0)
            m_reloadPending = true;
        else
            reloadFromBlock();
    });

    // Entries first, then the reference grid, then memo and buttons for the editor's current slot.
    refreshAllEntries(0);
    fillReferences();
    loadCurrent();
}

TFormSerchStock::~TFormSerchStock() = default;

void TFormSerchStock::setPrompts(std::unique_ptr<SerchStockPrompts> prompts)
{
    // A null replacement is ignored, so m_prompts is never null.
    if (prompts)
        m_prompts = std::move(prompts);
}

QString TFormSerchStock::tr2(const char* big5, const char* gb) const
{
    return QString::fromUtf8(m_chinaMode ? gb : big5);
}

void TFormSerchStock::openForSlot(int slot)
{
    open();
    raise();
    activateWindow();
    // Runs after open() has shown the dialog, so it overrides slot 0 chosen by the first
    // showEvent.
    selectSlot(slot);
}

void TFormSerchStock::selectSlot(int slot)
{
    // A slot outside 0..9 is ignored, leaving combo box and memo as they were.
    if (!m_editor.loadSlot(slot))
        return;
    m_slots->setCurrentIndex(slot);
    loadCurrent();
}

void TFormSerchStock::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_hintTimer.start();
    // Taken on every show, so cancel returns the slots to their state at this opening, not at
    // construction.
    m_editor.backUpSlots();
    refreshAllEntries(m_editor.slot());
    // Only the first showing forces slot 0; later showings keep the slot last edited.
    if (!m_shownOnce) {
        m_shownOnce = true;
        selectSlot(0);
    }
    m_memo->setFocus();
}

void TFormSerchStock::hideEvent(QHideEvent* event)
{
    m_hintTimer.stop();
    QDialog::hideEvent(event);
}

void TFormSerchStock::refreshSlotEntry(int slot)
{
    const QSignalBlocker quiet(m_slots);
    // Only this slot's text is rebuilt; refreshAllEntries rebuilds all ten after wider changes.
    m_slots->setItemText(slot, slotEntryText(slot, m_state.userBlock().condition(slot), m_chinaMode));
    m_slots->setCurrentIndex(slot);
}

void TFormSerchStock::refreshAllEntries(int selected)
{
    const QSignalBlocker quiet(m_slots);
    for (int i = 0; i < UserBlock::kConditionSlots; ++i)
        m_slots->setItemText(i, slotEntryText(i, m_state.userBlock().condition(i), m_chinaMode));
    m_slots->setCurrentIndex(selected);
}

void TFormSerchStock::loadCurrent()
{
    renderMemo();
    enableButtons();
}

void TFormSerchStock::renderMemo()
{
    // The memo uses m_memoGb, chosen by the system's form, while combo entries and the reference
    // grid follow m_chinaMode.
    m_memo->setPlainText(renderCondition(m_editor.text(), m_memoGb));
    m_memo->moveCursor(QTextCursor::End);
}

void TFormSerchStock::enableButtons()
{
    const auto on = m_editor.enabled();
    for (int tag = 0; tag < kItemCount; ++tag) {
        QToolButton* b = m_buttons[std::size_t(tag)];
        // Releases the pressed look that clicks and Enter set before the action.
        b->setDown(false);
        b->setEnabled(on.test(std::size_t(tag)));
    }
    for (QLabel* hint : m_hints)
        hint->hide();
    // Restarts the bounce at the edge of the item group.
    m_hintOffset = 0;
    m_hintStep = 1;
    showHighlight();
}

void TFormSerchStock::showHighlight()
{
    for (int tag = 0; tag < kItemCount; ++tag)
        m_buttons[std::size_t(tag)]->setAutoRaise(tag != m_editor.selectedTag());
}

void TFormSerchStock::performButton(int tag)
{
    // Covers the prompts below, during which a received user block is held back.
    const StepScope step(*this);
    using Outcome = ConditionEditor::Outcome;
    Outcome o = m_editor.press(tag);
    if (o == Outcome::AskDay) {
        QToolButton* b = m_buttons[std::size_t(tag)];
        // The day menu opens at the button's bottom-right corner in screen coordinates.
        const std::optional<int> day = m_prompts->day(this, b->mapToGlobal(b->rect().bottomRight()));
        o = day ? m_editor.chooseDay(tag, *day) : Outcome::Nothing;
    } else if (o == Outcome::AskNumber) {
        // Makes moveHint show the number hint while the prompt is open.
        m_numberOpen = true;
        o = Outcome::Nothing;
        // The prompt repeats after each refused number, reopening with the text just typed from
        // lastNumber; cancelling leaves the outcome Nothing.
        while (const std::optional<QString> typed = m_prompts->number(this, tr2("數值參數", "数值参数"),
                                                                       tr2("請輸入被比較數值：", "请输入被比较数值："), m_editor.lastNumber())) {
            o = m_editor.enterNumber(*typed);
            if (o != Outcome::BadNumber)
                break;
            m_prompts->tell(this, tr2("數值參數", "数值参数"), tr2("您輸入的值有誤，請重新輸入", "您输入的值有误，请重新输入"), true);
            o = Outcome::Nothing;
        }
        m_numberOpen = false;
    }
    if (o == Outcome::Full)
        m_prompts->tell(this, tr2("--- 訊息 ---", "--- 信息 ---"),
                        tr2("目前設定的搜尋項目已滿，如果要修改，請按退回(BS)功能", "目前设定的搜寻项目已满，如果要修改，请按退回(BS)功能"), false);
    // Memo and combo entry change only when the condition grew.
    if (o == Outcome::Appended) {
        renderMemo();
        refreshSlotEntry(m_editor.slot());
    }
    enableButtons();
}

void TFormSerchStock::backOneItem()
{
    m_editor.backOne();
    renderMemo();
    refreshSlotEntry(m_editor.slot());
    // Focus goes back to the memo so the keyboard keeps driving the buttons after a mouse click on
    // Back.
    m_memo->setFocus();
    enableButtons();
}

void TFormSerchStock::clearCondition()
{
    const StepScope step(*this);
    if (!m_prompts->ask(this, tr2("--- 詢問 ---", "--- 询问 ---"),
                        tr2("是否要將目前編輯中的條件內容清除？", "是否要将目前编辑中的条件内容清除？"), false))
        return;
    m_editor.clearSlot();
    refreshSlotEntry(m_editor.slot());
    loadCurrent();
}

void TFormSerchStock::switchSlot(int index)
{
    const StepScope step(*this);
    index = std::clamp(index, 0, UserBlock::kConditionSlots - 1);
    // Choosing the slot already current asks nothing.
    if (index == m_editor.slot())
        return;
    const QString question = tr2("是否將條件 %1 的內容取代目前的條件內容？", "是否将条件 %1 的内容取代目前的条件内容？").arg(index + 1);
    // Declined: the combo box is put back on the current slot with its signals blocked; accepted:
    // the chosen slot becomes the one being edited.
    if (!m_prompts->ask(this, tr2("詢問", "询问"), question, false)) {
        const QSignalBlocker quiet(m_slots);
        m_slots->setCurrentIndex(m_editor.slot());
        return;
    }
    selectSlot(index);
}

void TFormSerchStock::takeReference(int row)
{
    const StepScope step(*this);
    const QList<SERCH_CONDITION_CONTENT>& refs = m_state.references();
    // row is 1-based, like the grid's number column.
    if (row < 1 || row > refs.size())
        return;
    const QString question = tr2("是否要將選定的項目 %1 參考條件，取代目前的條件內容？", "是否要将选定的项目 %1 参考条件，取代目前的条件内容？").arg(row);
    // Here No is the default answer.
    if (!m_prompts->ask(this, tr2("--- 詢問 ---", "--- 询问 ---"), question, true))
        return;
    const QByteArray condition = refs[row - 1].condition;
    // Conditions of kUnsendableLength bytes or more are refused before replaceSlot is tried;
    // replaceSlot may also refuse text longer than a slot, and both cases show the same message
    // with the limit 249.
    if (condition.size() >= kUnsendableLength || !m_editor.replaceSlot(condition)) {
        m_prompts->tell(this, tr2("--- 訊息 ---", "--- 信息 ---"),
                        tr2("此參考條件長度為 %1 位元組，超過可送出的 %2 位元組，無法選用。", "此参考条件长度为 %1 字节，超过可送出的 %2 字节，无法选用。")
                            .arg(condition.size())
                            .arg(kUnsendableLength - 1),
                        true);
        return;
    }
    refreshSlotEntry(m_editor.slot());
    loadCurrent();
}

void TFormSerchStock::requestScreening()
{
    const StepScope step(*this);
    const QByteArray condition = m_editor.text();
    // Only a condition ending in ")" is sent.
    if (!isComplete(condition)) {
        m_prompts->tell(this, tr2("*** 注意 ***", "*** 注意 ***"), tr2("您設定的條件尚未完成，請檢查修改...", "您设定的条件尚未完成，请检查修改..."), true);
        return;
    }
    if (condition.size() >= kUnsendableLength) {
        m_prompts->tell(this, tr2("*** 注意 ***", "*** 注意 ***"),
                        tr2("條件內容長度為 %1 位元組，最多只能送出 %2 位元組，請按退回(BS)修改。", "条件内容长度为 %1 字节，最多只能送出 %2 字节，请按退回(BS)修改。")
                            .arg(condition.size())
                            .arg(kUnsendableLength - 1),
                        true);
        return;
    }
    m_prompts->tell(this, tr2("注意", "注意"),
                    tr2("請按確定後，您所設計的條件將會送到遠端計算，稍後才會取得結果。", "请按确定后，您所设计的条件将会送到远端计算，稍后才会取得结果。"), false);
    const int slot = m_editor.slot();
    // Queued, so the send runs after accept() has closed the dialog and this method has returned;
    // condition and slot are captured by value.
    QMetaObject::invokeMethod(this, [this, condition, slot] { m_frame.sendConditionSlot(condition, slot); }, Qt::QueuedConnection);
    refreshSlotEntry(slot);
    QDialog::accept();
}

void TFormSerchStock::reject()
{
    m_editor.restoreSlots();
    refreshAllEntries(m_editor.slot());
    // The editor's phase and clause count still describe the edited text, so they are read again
    // from the restored slot.
    m_editor.loadSlot(m_editor.slot());
    loadCurrent();
    QDialog::reject();
}

void TFormSerchStock::fillReferences()
{
    const QList<SERCH_CONDITION_CONTENT>& refs = m_state.references();
    m_references->clearContents();
    m_references->setRowCount(int(refs.size()));
    QFont bold = m_references->font();
    bold.setBold(true);
    for (int r = 0; r < refs.size(); ++r) {
        const int k = r + 1;
        // Rows 1..4 read "* 1".."* 4" in bold, later rows are padded to three columns, as in "
        // 12".
        auto* number = new QTableWidgetItem(QString::asprintf(k <= 4 ? "*%2d" : "%3d", k));
        if (k <= 4)
            number->setFont(bold);
        m_references->setItem(r, 0, number);
        m_references->setItem(r, 1, new QTableWidgetItem(renderCondition(refs[r].condition, m_chinaMode)));
        // The description is converted from the mode's code page for display.
        m_references->setItem(r, 2, new QTableWidgetItem(CodePage::toDisplay(refs[r].description)));
    }
    layOutReferenceRows();
}

void TFormSerchStock::layOutReferenceRows()
{
    const QFontMetrics fm(m_references->font());
    const int one = std::max(1, fm.horizontalAdvance(QLatin1Char('1')));
    for (int r = 0; r < m_references->rowCount(); ++r) {
        int lines = 1;
        for (int c = 1; c < 3; ++c) {
            QTableWidgetItem* item = m_references->item(r, c);
            if (!item)
                continue;
            // The unwrapped text is kept in Qt::UserRole on the first pass, so later rewraps after
            // a resize start from the original and not from the already wrapped text.
            const QString whole = item->data(Qt::UserRole).isValid() ? item->data(Qt::UserRole).toString() : item->text();
            item->setData(Qt::UserRole, whole);
            // Bytes per line is the column width over the width of "1", rounded down to even: 290
            // pixels at 7 per digit give 41, made 40.
            const int bytesPerLine = (m_references->columnWidth(c) / one) & ~1;
            const QStringList wrapped = wrapCellText(whole, bytesPerLine);
            item->setText(wrapped.join(QLatin1Char('\n')));
            item->setToolTip(plaintext::toolTip(whole));
            lines = std::max(lines, int(wrapped.size()));
        }
        // Each row is as tall as its longest wrapped cell, with at least one line.
        m_references->setRowHeight(r, std::max(fm.height() + 2, lines * (fm.height() + 3)));
    }
}

void TFormSerchStock::moveHint()
{
    // Hint 1 while the number prompt is open, hint 2 when a comparison or connective is expected,
    // otherwise hint 0 for choosing an item.
    const int shown = m_numberOpen ? 1 : m_editor.phase() != Phase::ExpectItem ? 2 : 0;
    if (shown != m_hintShown) {
        m_hints[std::size_t(m_hintShown)]->hide();
        m_hintShown = shown;
        m_hintOffset = 0;
        m_hintStep = 1;
    }
    QLabel* hint = m_hints[std::size_t(shown)];
    // The bounce range is the smaller of the hint's width and the room it leaves in kHintArea: a
    // 120-pixel hint moves over 70 pixels, and one as wide as the area does not move.
    const int width = std::min(hint->width(), kHintArea - hint->width() > 0 ? kHintArea - hint->width() : 0);
    m_hintOffset += m_hintStep;
    // At either end the offset is clamped and the direction flips, so it runs from 0 to the range
    // and back.
    if (m_hintOffset >= width || m_hintOffset <= 0) {
        m_hintOffset = std::clamp(m_hintOffset, 0, width);
        m_hintStep = -m_hintStep;
    }
    const QRect group = m_itemGroup->geometry();
    // Placed just right of the item group and centred on it vertically.
    hint->move(group.right() + 2 + m_hintOffset, group.top() + group.height() / 2 - hint->height() / 2);
    hint->show();
    hint->raise();
}

bool TFormSerchStock::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Left and right move one tag, up and down one row of five; a move onto a disabled or
        // out-of-range tag is refused and the highlight stays.
        const int delta = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : key == Qt::Key_Up ? -kItemColumns : kItemColumns;
        if (m_editor.moveSelection(delta))
            showHighlight();
        // The key counts as handled even when the move is refused.
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const int tag = m_editor.selectedTag();
        if (m_editor.isEnabled(tag)) {
            m_buttons[std::size_t(tag)]->setDown(true);
            // Unlike a click, Enter runs the action directly instead of queueing it.
            performButton(tag);
        }
        return true;
    }
    case Qt::Key_Backspace: backOneItem(); return true;
    default: return false;
    }
}

void TFormSerchStock::keyPressEvent(QKeyEvent* event)
{
    // Only keys without modifiers, keypad counting as none, are handled here; others, Escape among
    // them, go to QDialog.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)
        if (handleKey(event->key()))
            return;
    QDialog::keyPressEvent(event);
}

bool TFormSerchStock::eventFilter(QObject* watched, QEvent* event)
{
    // Memo key presses take the same path as keys sent to the dialog.
    if (watched == m_memo && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) && handleKey(key->key()))
            return true;
    } else if (event->type() == QEvent::Enter) {
        // Moving the mouse over a button selects it.
        for (int tag = 0; tag < kItemCount; ++tag)
            if (watched == m_buttons[std::size_t(tag)]) {
                if (m_editor.select(tag))
                    showHighlight();
                // Focus returns to the memo so keys keep driving the buttons after hovering.
                m_memo->setFocus();
                break;
            }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace screening
