#pragma once

// The pop-up message window: a queue of texts shown one per showing, and the
// question mode with its do-not-ask box. A queued stock alert (escape character, key,
// blank, text) offers a jump to the stock; a shown message fades in and may be
// spoken or sounded (MessageVoice). Shown without a nested event loop; results come
// back through the callbacks and signals.

#include "market/MarketStore.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

// Speech and sound of a shown message; true when something is playing.
class MessageVoice {
public:
    virtual ~MessageVoice() = default;
    virtual bool play(const QString& text) = 0;
    virtual void stop() = 0;
};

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
    // Page mode: a web page the server pushes. This build has no embedded browser, so
    // the window names the page and offers to open it in the desktop's browser.
    bool showPage(const QUrl& url);
    bool inPageMode() const { return !m_page.isEmpty(); }

    // Question mode: the text with "運行" / "不運行" and the do-not-ask box; `done`
    // receives whether the user chose to run and whether the box was ticked.
    using Answer = std::function<void(bool run, bool doNotAskAgain)>;
    void askQuestion(const QString& text, Answer done);
    bool inQuestionMode() const { return m_question; }

    // Close results: 1 OK, 2 cancel or closed otherwise, 3 jump to the stock.
    enum CloseResult { ClosedOk = 1, ClosedCancel = 2, ClosedJump = 3 };
    int closeResult() const { return m_closeResult; }
    // How a stock key of an alert is found in the directory.
    void setStockLookup(std::function<std::optional<STOCK_NAME>(const QByteArray&)> lookup) { m_lookup = std::move(lookup); }
    void setVoice(MessageVoice* voice) { m_voice = voice; }
    // The user's speech switch (on: nothing is played).
    void setSpeechOff(bool off) { m_speechOff = off; }
    bool jumpOffered() const;
    const STOCK_NAME& jumpEntry() const { return m_jump; }
    bool speaking() const { return m_speaking; }
    // The fade-in: window opacity steps of 10 every 10 ms where the desktop has it.
    static bool fadeSupported();
    // Splits a stock alert ("\x1b" key blank text): the key and the text; nothing for
    // a text that is not an alert.
    struct Alert { QByteArray key; QString text; };
    static std::optional<Alert> parseAlert(const QString& text);

    QPushButton* okButton() const { return m_ok; }
    QPushButton* jumpButton() const { return m_jumpButton; }
    QPushButton* cancelButton() const { return m_cancel; }
    QCheckBox* doNotAskBox() const { return m_doNotAsk; }

signals:
    // Closed after showing a queued message: the frame shows the next one.
    void messageClosed();
    // The jump button: the foremost function window shows the stock (a copy).
    void jumpRequested(const STOCK_NAME& stock);
    // The page button of page mode.
    void pageOpenRequested(const QUrl& url);

protected:
    void done(int result) override;

private:
    void applyTexts();
    void fadeStep();

    QStringList m_queue;
    QLabel* m_text = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QCheckBox* m_doNotAsk = nullptr;
    QPushButton* m_jumpButton = nullptr;
    QPushButton* m_pageButton = nullptr;
    QUrl m_page;
    std::function<std::optional<STOCK_NAME>(const QByteArray&)> m_lookup;
    MessageVoice* m_voice = nullptr;
    STOCK_NAME m_jump{};
    QTimer m_fade;
    int m_closeResult = ClosedCancel;
    bool m_speechOff = false;
    bool m_speaking = false;
    bool m_question = false;
    Answer m_answer;
};
