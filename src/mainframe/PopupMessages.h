#pragma once

// The pop-up message window as far as the main frame uses it today: a queue of texts
// shown one per showing, and the question mode with its do-not-ask box. Shown modally
// but without a nested event loop (QDialog::open); results come back through the
// callbacks. The full window with stock jumps, pages and speech replaces it.

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

class PopupMessageWindow : public QDialog {
    Q_OBJECT
public:
    explicit PopupMessageWindow(QWidget* parent = nullptr);

    void queueMessage(const QString& text);
    bool hasMessages() const { return !m_queue.isEmpty(); }
    const QStringList& queue() const { return m_queue; }
    // Shows the first queued message (modal, returns at once); false when none.
    bool showNext();
    // The text on show.
    QString shownText() const;

    // Question mode: the text with "運行" / "不運行" and the do-not-ask box; `done`
    // receives whether the user chose to run and whether the box was ticked.
    using Answer = std::function<void(bool run, bool doNotAskAgain)>;
    void askQuestion(const QString& text, Answer done);
    bool inQuestionMode() const { return m_question; }

    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QCheckBox* doNotAskBox() const { return m_doNotAsk; }

signals:
    // Closed after showing a queued message: the frame shows the next one.
    void messageClosed();

private:
    void applyTexts();

    QStringList m_queue;
    QLabel* m_text = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QCheckBox* m_doNotAsk = nullptr;
    bool m_question = false;
    Answer m_answer;
};
