#pragma once

// The pop-up message window. Each showing shows exactly one of: the first queued text
// (label mode), the memo (lines a producer added, the question's text), or the page
// the server pushes (shown in the window's own web view; where the web engine cannot
// run, the window names the page and offers the desktop's browser). A queued stock
// alert (escape character, key, blank, text) offers a jump to the stock; a shown
// message fades in and may be spoken or sounded (MessageVoice), with the speech
// picture and caption while it plays. Shown without a nested event loop; results come
// back through the callbacks and signals.

#include "market/MarketStore.h"

#include <QDialog>
#include <QPointer>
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

class PopupPageView;
class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class WebPane;

class PopupMessageWindow : public QDialog {
    Q_OBJECT
public:
    explicit PopupMessageWindow(QWidget* parent = nullptr);

    void queueMessage(const QString& text);
    bool hasMessages() const { return !m_queue.isEmpty(); }
    const QStringList& queue() const { return m_queue; }
    // Something waits for a showing: a queued text, memo lines or a page.
    bool hasPending() const { return hasMessages() || m_memoMode || !m_page.isEmpty(); }

    // Memo mode: the label gives way to the memo, which gets the line (in the display
    // form of the texts: simplified or traditional as the mode and the system say).
    // The next showing shows the memo, before any queued text.
    void addMemoLine(const QString& text);
    bool memoMode() const { return m_memoMode; }

    // Page mode: the next showing with no queued text (and no memo) shows this page.
    void setPage(const QUrl& url);
    const QUrl& page() const { return m_page; }

    // Shows the memo, else the first queued message, else the page (not modal, returns
    // at once); false when nothing waits or the window is on show already.
    bool showNext();
    // The page at once: setPage, then showNext.
    bool showPage(const QUrl& url);

    enum class Mode { None, Label, Memo, Page };
    // What the window shows (None while hidden).
    Mode shownMode() const { return isVisible() ? m_shown : Mode::None; }
    // The text on show: the label's, or the memo's lines.
    QString shownText() const;
    // In page mode: the page shows in the window's own web view (false: the window
    // names it and offers the desktop's browser).
    bool pageInWindow() const { return m_pageInWindow; }
    WebPane* pagePane() const;

    // Question mode: the text in the memo with "運行" / "不運行" and the do-not-ask box;
    // `done` receives whether the user chose to run and whether the box was ticked.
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
    // A memo line in the display form: GB to Big5 in China mode on a traditional
    // system, Big5 to GB with GB display outside China mode, else as it is.
    static QString memoForm(const QString& text, bool chinaMode, bool traditionalSystem, bool gbDisplay);

    QPushButton* okButton() const { return m_ok; }
    QPushButton* jumpButton() const { return m_jumpButton; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* pageButton() const { return m_pageButton; }
    QCheckBox* doNotAskBox() const { return m_doNotAsk; }
    QLabel* label() const { return m_text; }
    QLabel* speechPicture() const { return m_speechPicture; }
    QPlainTextEdit* memo() const { return m_memo; }

signals:
    // Closed after showing a queued message, the memo or the page: the frame shows
    // the next one.
    void messageClosed();
    // The jump button: the foremost function window shows the stock (a copy).
    void jumpRequested(const STOCK_NAME& stock);
    // The page button: the page in the desktop's browser.
    void pageOpenRequested(const QUrl& url);

protected:
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTexts();
    void fadeStep();
    void showLabel(QString text);
    void showMemo();
    void showPageMode();
    void present();
    void alignLabel();
    void centreOverParent();
    void giveKeyboardBack();

    QStringList m_queue;
    QFrame* m_labelFrame = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_speechPicture = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    PopupPageView* m_pageView = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QCheckBox* m_doNotAsk = nullptr;
    QPushButton* m_jumpButton = nullptr;
    QPushButton* m_pageButton = nullptr;
    QWidget* m_leftHalf = nullptr;   // the jump (or page) button's half of the button row
    QUrl m_page;
    std::function<std::optional<STOCK_NAME>(const QByteArray&)> m_lookup;
    MessageVoice* m_voice = nullptr;
    STOCK_NAME m_jump{};
    QTimer m_fade;
    Mode m_shown = Mode::None;
    int m_closeResult = ClosedCancel;
    bool m_memoMode = false;
    bool m_pageInWindow = false;
    bool m_speechOff = false;
    bool m_speaking = false;
    bool m_question = false;
    Answer m_answer;
    // The window that had the keyboard when a message was shown: it keeps it, also on
    // desktops that activate every window they show.
    QPointer<QWidget> m_keyboardOwner;
};
