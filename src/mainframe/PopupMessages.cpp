/*
 * Shows pending messages one at a time in a single stay-on-top dialog, in one of three modes: a
 * wrapped label for queued texts (with optional speech and a stock jump button), a read-only memo
 * that collects lines, or a server web page. It can also show a modal run/don't-run question.
 * queueMessage, addMemoLine and setPage only record content; showNext picks the memo first, then
 * the oldest queued text, then the page, remembers which window had the keyboard, starts a fade-in
 * and calls present to size, centre and show. done resets the mode's state, and the finished
 * handler either hands the answer to a question's callback or emits messageClosed.
 */
#include "mainframe/PopupMessages.h"

#include "foundation/CodePage.h"
#include "mainframe/PopupPageView.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The orange serves both the label text and the speech picture.
const QColor kTextColour(255, 100, 10);

QString caption()
{
    return QStringLiteral("**** 信息 ****");
}

QString speakingCaption()
{
    return CodePage::isTraditionalSystem() ? QStringLiteral("**** 國際智能語音播報系統 ****")
                                           : QStringLiteral("**** 国际智能语音播报系统 ****");
}

// The speech picture: a loudspeaker with its sound waves, in the text's orange.
QPixmap speechPixmap()
{
    // A 36 by 36 transparent picture: the cone spans x 3 to 18, and the three wave arcs are
    // centred on its tip at (18, 18) with radii 6, 11 and 16.
    QPixmap pm(36, 36);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kTextColour);
    QPainterPath cone;
    cone.moveTo(3, 13);
    cone.lineTo(10, 13);
    cone.lineTo(18, 5);
    cone.lineTo(18, 31);
    cone.lineTo(10, 23);
    cone.lineTo(3, 23);
    cone.closeSubpath();
    p.drawPath(cone);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kTextColour, 2.5, Qt::SolidLine, Qt::RoundCap));
    for (int r : {6, 11, 16})
        p.drawArc(QRectF(18 - r, 18 - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    return pm;
}

// Each double-byte character the conversion table knows, in the other form.
QString convertChars(const QString& text, int direction)
{
    // For GB to Big5 each character is encoded as GB, its code converted and the result decoded as
    // Big5; the other direction swaps the encodings.
    const bool toBig5 = direction == CodePage::kGbToBig5;
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // ASCII and surrogate halves are copied unchanged; a lone surrogate cannot be encoded on
        // its own.
        if (c.unicode() < 0x80 || c.isSurrogate()) {
            out += c;
            continue;
        }
        const QByteArray from = toBig5 ? CodePage::encodeGb(QStringView(&c, 1)) : CodePage::encodeBig5(QStringView(&c, 1));
        // Only a two-byte encoding is looked up; anything else keeps the original character.
        if (from.size() == 2) {
            // The bytes form a big-endian code: bytes 0xB0 and 0xA1 give 0xB0A1.
            const uint16_t code = uint16_t((uchar(from[0]) << 8) | uchar(from[1]));
            // A zero result means the table has no entry, and the character is kept.
            if (const uint16_t to = CodePage::convertCode(code, direction)) {
                const char bytes[2] = {char(to >> 8), char(to & 0xff)};
                const QString t = toBig5 ? CodePage::decodeBig5(QByteArrayView(bytes, 2)) : CodePage::decodeGb(QByteArrayView(bytes, 2));
                // The decoded result must be exactly one real character; otherwise the original is
                // appended below.
                if (t.size() == 1 && t[0] != QChar::ReplacementCharacter) {
                    out += t;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

}  // namespace

PopupMessageWindow::PopupMessageWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OKBottomDlgShowMsg"));
    setWindowTitle(caption());
    setWindowFlag(Qt::WindowStaysOnTopHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
    // Fills the background so the white window colour is painted.
    setAutoFillBackground(true);
    QFont big = font();
    big.setPointSize(11);

    // Label mode: the speech picture and the label in their frame.
    m_labelFrame = new QFrame(this);
    m_labelFrame->setObjectName(QStringLiteral("PopupLabelFrame"));
    m_labelFrame->setFrameShape(QFrame::StyledPanel);
    m_speechPicture = new QLabel(m_labelFrame);
    m_speechPicture->setObjectName(QStringLiteral("SpeechPicture"));
    m_speechPicture->setPixmap(speechPixmap());
    m_speechPicture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_speechPicture->setAccessibleName(CodePage::displayText("語音播報中", "语音播报中"));
    m_speechPicture->setToolTip(m_speechPicture->accessibleName());
    m_speechPicture->hide();
    m_text = new QLabel(m_labelFrame);
    m_text->setObjectName(QStringLiteral("PopupText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(320);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The text can be selected with the mouse yet never takes keyboard focus, so the window the
    // user works in keeps it.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setFocusPolicy(Qt::NoFocus);
    QPalette textPal = m_text->palette();
    textPal.setColor(QPalette::WindowText, kTextColour);
    m_text->setPalette(textPal);
    m_text->setFont(big);
    auto* labelRow = new QHBoxLayout(m_labelFrame);
    labelRow->setContentsMargins(4, 4, 4, 4);
    labelRow->addWidget(m_speechPicture, 0, Qt::AlignTop);
    labelRow->addWidget(m_text, 1);

    // Memo mode: read-only lines.
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("PopupMemo"));
    m_memo->setReadOnly(true);
    m_memo->setFont(big);
    m_memo->setAccessibleName(CodePage::displayText("訊息內容", "信息内容"));
    // No wrapping: each line is one row, and showMemo sizes the width from the longest line.
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->hide();

    m_doNotAsk = new QCheckBox(this);
    m_doNotAsk->setObjectName(QStringLiteral("DoNotAskBox"));
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("PopupOk"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("PopupCancel"));
    m_jumpButton = new QPushButton(QStringLiteral("查看此股"), this);
    m_jumpButton->setObjectName(QStringLiteral("JumpButton"));
    m_jumpButton->hide();
    m_pageButton = new QPushButton(CodePage::displayText("開啟網頁", "打开网页"), this);
    m_pageButton->setObjectName(QStringLiteral("PageButton"));
    m_pageButton->setToolTip(CodePage::displayText("在瀏覽器中開啟此網頁", "在浏览器中打开此网页"));
    m_pageButton->hide();
    // The buttons: with the jump button, it stands centred in the left half and OK in
    // the right half; else OK is centred. The check box keeps to the left edge and the
    // cancel button to the right edge.
    m_leftHalf = new QWidget(this);
    auto* left = new QHBoxLayout(m_leftHalf);
    left->setContentsMargins(0, 0, 0, 0);
    left->addStretch(1);
    left->addWidget(m_jumpButton);
    left->addWidget(m_pageButton);
    left->addStretch(1);
    // Hidden until present finds the jump or page button shown.
    m_leftHalf->hide();
    auto* rightHalf = new QWidget(this);
    auto* right = new QHBoxLayout(rightHalf);
    right->setContentsMargins(0, 0, 0, 0);
    right->addStretch(1);
    right->addWidget(m_ok);
    right->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(2, 0, 2, 2);
    buttons->addWidget(m_doNotAsk);
    // Both halves stretch equally, so OK sits centred in the right half while the left half holds
    // the jump or page button.
    buttons->addWidget(m_leftHalf, 1);
    buttons->addWidget(rightHalf, 1);
    buttons->addWidget(m_cancel);
    // Page mode: the server's page (made on first use).
    m_pageView = new PopupPageView(this);
    // When the page fails to load inside the window, the open-page button is offered, but only
    // while that page is still on screen.
    connect(m_pageView, &PopupPageView::loadFailed, this, [this] {
        if (m_shown == Mode::Page && isVisible()) {
            m_pageButton->show();
            m_leftHalf->show();
        }
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // All three content widgets stretch alike; the show methods keep only one of them visible.
    layout->addWidget(m_pageView, 1);
    layout->addWidget(m_labelFrame, 1);
    layout->addWidget(m_memo, 1);
    layout->addLayout(buttons);

    // Every button closes through the done override, which sets the result and cleans up.
    connect(m_ok, &QPushButton::clicked, this, [this] { done(ClosedOk); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(ClosedCancel); });
    connect(m_jumpButton, &QPushButton::clicked, this, [this] { done(ClosedJump); });
    connect(m_pageButton, &QPushButton::clicked, this, [this] {
        // The address is copied first because done clears m_page in page mode.
        const QUrl url = m_page;
        done(ClosedOk);
        emit pageOpenRequested(url);
    });
    // Each 10 ms tick raises opacity by 10 of 255 steps, so a fade-in takes about 26 ticks,
    // roughly a quarter second.
    m_fade.setInterval(10);
    connect(&m_fade, &QTimer::timeout, this, &PopupMessageWindow::fadeStep);
    // A question's answer is true only on ClosedOk; messageClosed is emitted only for ordinary
    // messages, never for questions.
    connect(this, &QDialog::finished, this, [this](int result) {
        if (m_question) {
            m_question = false;
            // The callback is moved out and cleared before it runs, so a callback that asks a new
            // question keeps its new answer.
            Answer answer = std::move(m_answer);
            m_answer = nullptr;
            if (answer)
                answer(result == ClosedOk, m_doNotAsk->isChecked());
            return;
        }
        emit messageClosed();
    });
}

void PopupMessageWindow::applyTexts()
{
    // The OK caption depends on m_question, so this must run after m_question is set.
    m_ok->setText(m_question ? CodePage::displayText("運行", "运行") : CodePage::displayText("關 閉", "关 闭"));
    m_cancel->setText(CodePage::displayText("不運行", "不运行"));
    m_doNotAsk->setText(CodePage::displayText("不要再顯示此詢問", "不要再显示此询问"));
    // The cancel button and the check box appear only with a question.
    m_cancel->setVisible(m_question);
    m_doNotAsk->setVisible(m_question);
}

void PopupMessageWindow::queueMessage(const QString& text)
{
    // Queued texts are taken oldest first by showNext.
    m_queue.append(text);
}

// China mode on a traditional system converts GB to Big5; outside China mode with a GB display it
// converts Big5 to GB; e.g. China mode on a simplified system returns the text unchanged.
QString PopupMessageWindow::memoForm(const QString& text, bool chinaMode, bool traditionalSystem, bool gbDisplay)
{
    if (chinaMode && traditionalSystem)
        return convertChars(text, CodePage::kGbToBig5);
    if (!chinaMode && gbDisplay)
        return convertChars(text, CodePage::kBig5ToGb);
    return text;
}

void PopupMessageWindow::addMemoLine(const QString& text)
{
    // Memo mode lasts until done closes the memo, so showNext prefers the memo over queued texts
    // meanwhile.
    m_memoMode = true;
    m_labelFrame->hide();
    m_memo->appendPlainText(
        memoForm(text, CodePage::isChinaMode(), CodePage::isTraditionalSystem(), CodePage::isGbDisplay()));
}

void PopupMessageWindow::setPage(const QUrl& url)
{
    m_page = url;
}

bool PopupMessageWindow::showNext()
{
    // Only one message shows at a time: while visible nothing happens and the caller must try
    // again later.
    if (isVisible() || !hasPending())
        return false;
    m_question = false;
    // Cancel stays the result until a button chooses otherwise.
    m_closeResult = ClosedCancel;
    applyTexts();
    m_jumpButton->hide();
    m_pageButton->hide();
    if (m_memoMode)
        showMemo();
    else if (!m_queue.isEmpty())
        showLabel(m_queue.takeFirst());
    else
        showPageMode();
    // A message leaves the keyboard with the window the user works in: it is neither
    // modal nor activated, and takes no keyboard focus; its buttons close it.
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
    // The active window other than this one becomes the keyboard owner; otherwise the parent's top
    // window is used if no owner is remembered yet.
    if (QWidget* active = QApplication::activeWindow(); active && active != this)
        m_keyboardOwner = active;
    else if (!m_keyboardOwner && parentWidget())
        m_keyboardOwner = parentWidget()->window();
    // Starts transparent and fades in; on platforms without opacity it shows at full strength at
    // once.
    if (fadeSupported()) {
        setWindowOpacity(0.0);
        m_fade.start();
    }
    present();
    return true;
}

bool PopupMessageWindow::showPage(const QUrl& url)
{
    // An invalid address is refused; with a memo or queued text pending, showNext shows that
    // instead and the page waits in m_page.
    if (isVisible() || !url.isValid())
        return false;
    setPage(url);
    return showNext();
}

void PopupMessageWindow::showLabel(QString text)
{
    m_shown = Mode::Label;
    m_memo->hide();
    m_pageView->hide();
    m_labelFrame->show();
    // A stock alert: the jump button when the key is in the directory.
    if (const std::optional<Alert> alert = parseAlert(text)) {
        text = alert->text;
        // The lookup may be unset; the jump button appears only when it finds the key.
        if (m_lookup)
            if (const std::optional<STOCK_NAME> s = m_lookup(alert->key)) {
                m_jump = *s;
                m_jumpButton->show();
            }
    }
    // CR LF and a lone CR both become LF, so the width measurement below and the label break lines
    // alike.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Spoken or sounded unless the user switched speech off: the caption and the
    // speech picture say so while it plays.
    m_speaking = !m_speechOff && m_voice && m_voice->play(text);
    setWindowTitle(m_speaking ? speakingCaption() : caption());
    m_speechPicture->setVisible(m_speaking);
    m_text->setText(text);
    // The label as wide as its longest line (within reason), so lines break only
    // where the text breaks them.
    const QFontMetrics fm(m_text->font());
    int longest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        longest = qMax(longest, fm.horizontalAdvance(line));
    // E.g. a longest line of 500 px and a 8 px "-" give 512, within 320 to 720; wider text wraps
    // at 720.
    m_text->setMinimumWidth(qBound(320, longest + fm.horizontalAdvance(QLatin1Char('-')) + 4, 720));
}

void PopupMessageWindow::showMemo()
{
    m_shown = Mode::Memo;
    m_labelFrame->hide();
    m_pageView->hide();
    m_memo->show();
    const QFontMetrics fm(m_memo->font());
    int longest = 0;
    const QStringList lines = m_memo->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines)
        longest = qMax(longest, fm.horizontalAdvance(line));
    // Allows for the frame and document margins on both sides plus 4 pixels.
    const int frame = 2 * m_memo->frameWidth() + 2 * int(m_memo->document()->documentMargin()) + 4;
    // As large as its lines (one spare line), within bounds; past them it scrolls.
    const int height = int(lines.size() + 1) * fm.lineSpacing() + frame;
    m_memo->setFixedSize(qBound(360, longest + frame + fm.horizontalAdvance(QLatin1Char('-')), 720), qBound(80, height, 420));
    // The scroll bar appears only when the natural height exceeds the 420 px cap.
    m_memo->setVerticalScrollBarPolicy(height <= 420 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    m_memo->moveCursor(QTextCursor::Start);
}

void PopupMessageWindow::showPageMode()
{
    m_shown = Mode::Page;
    m_memo->hide();
    // The page may use the screen's available area less 40 by 120 pixels, or any size without a
    // screen.
    QSize room(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (const QScreen* s = (parentWidget() ? parentWidget()->screen() : screen()))
        room = s->availableGeometry().size() - QSize(40, 120);
    m_pageInWindow = m_pageView->open(m_page, room);
    if (m_pageInWindow) {
        m_labelFrame->hide();
        return;
    }
    // Without the web engine: the page's address and the desktop's browser.
    m_labelFrame->show();
    m_speechPicture->hide();
    m_text->setText(CodePage::displayText("伺服器網頁公告:\n%1", "服务器网页公告:\n%1").arg(m_page.toString()));
    m_text->setMinimumWidth(360);
    m_pageButton->show();
}

void PopupMessageWindow::present()
{
    // Laid out afresh for what it shows, centred over the main frame.
    m_leftHalf->setVisible(!m_jumpButton->isHidden() || !m_pageButton->isHidden());
    // Resetting the minimum and size lets adjustSize shrink to the current content rather than
    // keep a larger earlier message's size.
    setMinimumSize(0, 0);
    resize(0, 0);
    adjustSize();
    centreOverParent();
    show();
    // Aligned after showing, when the label's width is final.
    alignLabel();
    if (isActiveWindow())
        giveKeyboardBack();
}

void PopupMessageWindow::centreOverParent()
{
    const QWidget* p = parentWidget() ? parentWidget()->window() : nullptr;
    // With no parent window shown, the position is left to the window system.
    if (!p || !p->isVisible())
        return;
    const QRect r = p->frameGeometry();
    move(r.center() - QPoint(width() / 2, height() / 2));
}

void PopupMessageWindow::alignLabel()
{
    // Centred when the text is narrower than the label (beyond the label's own margin of
    // a "-" and 4 pixels), else from the left.
    const QFontMetrics fm(m_text->font());
    int longest = 0;
    for (const QString& line : m_text->text().split(QLatin1Char('\n')))
        longest = qMax(longest, fm.horizontalAdvance(line));
    const int needed = longest + fm.horizontalAdvance(QLatin1Char('-')) + 4;
    // E.g. a label 600 px wide holding text that needs 400 px is centred.
    const Qt::Alignment h = needed < m_text->contentsRect().width() ? Qt::AlignHCenter : Qt::AlignLeft;
    m_text->setAlignment(h | Qt::AlignVCenter);
}

void PopupMessageWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    alignLabel();
}

void PopupMessageWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Activated outside a question (a desktop that activates what it shows, perhaps
    // late; a click): the keyboard goes back to the window that had it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        giveKeyboardBack();
}

void PopupMessageWindow::giveKeyboardBack()
{
    // A question keeps the keyboard; nothing happens when the owner is gone or hidden.
    if (m_question || !m_keyboardOwner || !m_keyboardOwner->isVisible())
        return;
    // Queued so the activation change completes first; the conditions are checked again because
    // they may have changed meanwhile.
    QMetaObject::invokeMethod(this, [this] {
        if (m_keyboardOwner && isActiveWindow() && !m_question)
            m_keyboardOwner->activateWindow();
    }, Qt::QueuedConnection);
}

bool PopupMessageWindow::fadeSupported()
{
    const QString p = QGuiApplication::platformName();
    // On these platforms no fade is run.
    return p != QLatin1String("offscreen") && p != QLatin1String("minimal") && p != QLatin1String("linuxfb") &&
           p != QLatin1String("vnc") && p != QLatin1String("eglfs");
}

void PopupMessageWindow::fadeStep()
{
    // Opacity is read back in 255 steps: 0.5 gives 128, then 138; from 246 it jumps to 255, and
    // the next tick stops the timer.
    const int now = qRound(windowOpacity() * 255);
    if (now >= 255) {
        m_fade.stop();
        return;
    }
    setWindowOpacity((now >= 246 ? 255 : now + 10) / 255.0);
}

bool PopupMessageWindow::jumpOffered() const
{
    return !m_jumpButton->isHidden();
}

std::optional<PopupMessageWindow::Alert> PopupMessageWindow::parseAlert(const QString& text)
{
    // Only text starting with the escape character is an alert; every character below 32 is then
    // dropped.
    if (!text.startsWith(QChar(27)))
        return std::nullopt;
    QString t;
    for (QChar c : text)
        if (c.unicode() >= 32)
            t += c;
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    Alert a;
    // The key runs to the first space, as Latin-1, at most 15 bytes; e.g. escape plus "ABC up 5%"
    // gives key "ABC" and text "up 5%"; without a space the whole text is the key and the text is
    // empty.
    a.key = (blank < 0 ? t : t.left(blank)).toLatin1().left(15);
    a.text = blank < 0 ? QString() : t.mid(blank + 1);
    return a;
}

void PopupMessageWindow::done(int result)
{
    // Any other result, such as a reject from Escape, becomes ClosedCancel.
    m_closeResult = result == ClosedOk || result == ClosedJump ? result : ClosedCancel;
    // The caption back, the speech picture and the jump button away, no fade.
    m_fade.stop();
    setWindowOpacity(1.0);
    setWindowTitle(caption());
    m_speechPicture->hide();
    const bool jump = m_closeResult == ClosedJump;
    // The entry is copied before QDialog::done, so jumpRequested still carries it after the close.
    const STOCK_NAME entry = m_jump;
    m_jumpButton->hide();
    m_pageButton->hide();
    m_leftHalf->hide();
    // The page: stopped, blank, hidden, forgotten.
    if (m_shown == Mode::Page) {
        m_pageView->dismiss();
        m_page.clear();
    }
    m_pageInWindow = false;
    // The voice stops.
    if (m_voice && m_speaking)
        m_voice->stop();
    m_speaking = false;
    // The memo: cleared and hidden.
    if (m_shown == Mode::Memo) {
        m_memo->clear();
        m_memo->hide();
        m_memoMode = false;
    }
    m_shown = Mode::None;
    // QDialog::done emits finished, so the question or messageClosed handler runs before
    // jumpRequested.
    QDialog::done(m_closeResult);
    if (jump)
        emit jumpRequested(entry);
}

WebPane* PopupMessageWindow::pagePane() const
{
    return m_pageView->pane();
}

QString PopupMessageWindow::shownText() const
{
    if (m_shown == Mode::Page && m_pageInWindow)
        return m_page.toString();
    // With nothing shown and memo mode on, the collected but not yet shown memo lines are the
    // text.
    return m_shown == Mode::Memo || (m_shown == Mode::None && m_memoMode) ? m_memo->toPlainText() : m_text->text();
}

void PopupMessageWindow::askQuestion(const QString& text, Answer done)
{
    // Set before applyTexts so OK gets the question caption and the cancel button and check box
    // show.
    m_question = true;
    m_answer = std::move(done);
    m_doNotAsk->setChecked(false);
    applyTexts();
    m_jumpButton->hide();
    m_pageButton->hide();
    // The question's lines go into the memo.
    m_memo->clear();
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : lines.split(QLatin1Char('\n')))
        addMemoLine(line);
    showMemo();
    m_leftHalf->hide();
    // A question waits for its answer, and takes the keyboard for it.
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, false);
    // open shows the modal question and returns at once; the answer arrives through the finished
    // handler.
    setModal(true);
    setMinimumSize(0, 0);
    resize(0, 0);
    adjustSize();
    centreOverParent();
    open();
}
