#pragma once

// The screening dialog `TFormSerchStock`: the ten condition slots of the user block
// edited with the 35 item buttons, the reference conditions of the server, and the
// request that sends the current slot to the server (which answers with the result
// list, message type 27).
//
// The questions, warnings, the number prompt and the day menu go through
// SerchStockPrompts, so that a test answers them.

#include "screening/ScreeningState.h"
#include "screening/SerchCondition.h"

#include <QDialog>
#include <QStyledItemDelegate>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class FrameCommands;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace screening {

class SerchStockPrompts {
public:
    virtual ~SerchStockPrompts() = default;
    // Yes / No; `defaultNo` preselects No.
    virtual bool ask(QWidget* parent, const QString& caption, const QString& text, bool defaultNo) = 0;
    virtual void tell(QWidget* parent, const QString& caption, const QString& text, bool error) = 0;
    // The number prompt; nothing when cancelled.
    virtual std::optional<QString> number(QWidget* parent, const QString& title, const QString& prompt, const QString& value) = 0;
    // The day menu at `at` (global); the day 0..9 chosen, nothing when dismissed.
    virtual std::optional<int> day(QWidget* parent, const QPoint& at) = 0;
};

// Message boxes, an input dialog and the pop-up menu.
std::unique_ptr<SerchStockPrompts> standardPrompts();

class TFormSerchStock : public QDialog {
    Q_OBJECT
public:
    TFormSerchStock(ScreeningState& state, FrameCommands& frame, QWidget* parent = nullptr);
    ~TFormSerchStock() override;

    void setPrompts(std::unique_ptr<SerchStockPrompts> prompts);

    // Shows the dialog (window-modal); with `slot` 0..9 that slot is selected and
    // loaded without a question.
    void openForSlot(int slot = -1);
    // Selects slot 0..9 and loads it without a question; any other index is ignored.
    void selectSlot(int slot);

    ConditionEditor& editor() { return m_editor; }
    QToolButton* itemButton(int tag) const { return m_buttons[std::size_t(tag)]; }
    QComboBox* slotList() const { return m_slots; }
    QPlainTextEdit* memo() const { return m_memo; }
    QTableWidget* referenceGrid() const { return m_references; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* backButton() const { return m_back; }
    QToolButton* clearButton() const { return m_clear; }
    QPushButton* takeReferenceButton() const { return m_takeReference; }
    // The hint image on show (0 item, 1 number, 2 comparison) and its offset.
    int hintShown() const { return m_hintShown; }

    // The actions of the buttons and keys, run directly.
    void performButton(int tag);
    void backOneItem();
    void clearCondition();
    void takeReference(int row);   // 1-based
    void requestScreening();       // OK
    void switchSlot(int index);    // the user's pick in the slot list

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;        // Cancel, Esc, the close box

private:
    QString tr2(const char* big5, const char* gb) const;
    void refreshSlotEntry(int slot);
    void refreshAllEntries(int selected);
    void loadCurrent();
    void renderMemo();
    void enableButtons();
    void showHighlight();
    void fillReferences();
    void layOutReferenceRows();
    void moveHint();
    bool handleKey(int key);

    ScreeningState& m_state;
    FrameCommands& m_frame;
    ConditionEditor m_editor;
    std::unique_ptr<SerchStockPrompts> m_prompts;
    bool m_chinaMode;
    bool m_memoGb;
    bool m_shownOnce = false;
    bool m_numberOpen = false;
    // A step that asks the user (a question, the day menu, the number prompt) runs its
    // own event loop; a user block from the server that arrives meanwhile reloads the
    // dialog only after the step, so the step ends on the slot it began on.
    class StepScope;
    int m_openSteps = 0;
    bool m_reloadPending = false;
    void reloadFromBlock();

    std::array<QToolButton*, kItemCount> m_buttons{};
    QGroupBox* m_itemGroup = nullptr;
    QComboBox* m_slots = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QTableWidget* m_references = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_clear = nullptr;
    QPushButton* m_takeReference = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    std::array<QLabel*, 3> m_hints{};
    int m_hintShown = 0;
    int m_hintOffset = 0;
    int m_hintStep = 1;
    QTimer m_hintTimer;   // `TimerMoveClass`
};

}  // namespace screening
