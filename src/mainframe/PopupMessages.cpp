#include "mainframe/PopupMessages.h"

#include "foundation/CodePage.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PopupMessageWindow::PopupMessageWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OKBottomDlgShowMsg"));
    setWindowTitle(QStringLiteral("**** 信息 ****"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(320);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_doNotAsk = new QCheckBox(this);
    m_ok = new QPushButton(this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(this);
    m_jumpButton = new QPushButton(QStringLiteral("查看此股"), this);
    m_jumpButton->setObjectName(QStringLiteral("JumpButton"));
    m_jumpButton->hide();
    m_pageButton = new QPushButton(CodePage::displayText("開啟網頁", "打开网页"), this);
    m_pageButton->setObjectName(QStringLiteral("PageButton"));
    m_pageButton->hide();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    QPalette textPal = m_text->palette();
    textPal.setColor(QPalette::WindowText, QColor(255, 100, 10));
    m_text->setPalette(textPal);
    QFont f = m_text->font();
    f.setPointSize(11);
    m_text->setFont(f);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_doNotAsk);
    buttons->addStretch();
    buttons->addWidget(m_jumpButton);
    buttons->addWidget(m_pageButton);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { done(ClosedOk); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(ClosedCancel); });
    connect(m_jumpButton, &QPushButton::clicked, this, [this] { done(ClosedJump); });
    connect(m_pageButton, &QPushButton::clicked, this, [this] {
        const QUrl url = m_page;
        done(ClosedOk);
        emit pageOpenRequested(url);
    });
    m_fade.setInterval(10);
    connect(&m_fade, &QTimer::timeout, this, &PopupMessageWindow::fadeStep);
    connect(this, &QDialog::finished, this, [this](int result) {
        if (m_question) {
            m_question = false;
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
    m_ok->setText(m_question ? CodePage::displayText("運行", "运行") : CodePage::displayText("關 閉", "关 闭"));
    m_cancel->setText(CodePage::displayText("不運行", "不运行"));
    m_doNotAsk->setText(CodePage::displayText("不要再顯示此詢問", "不要再显示此询问"));
    m_cancel->setVisible(m_question);
    m_doNotAsk->setVisible(m_question);
}

void PopupMessageWindow::queueMessage(const QString& text)
{
    m_queue.append(text);
}

bool PopupMessageWindow::showNext()
{
    if (m_queue.isEmpty() || isVisible())
        return false;
    m_question = false;
    m_closeResult = ClosedCancel;
    applyTexts();
    QString text = m_queue.takeFirst();
    // A stock alert: the jump button when the key is in the directory.
    m_jumpButton->hide();
    if (const std::optional<Alert> alert = parseAlert(text)) {
        text = alert->text;
        if (m_lookup)
            if (const std::optional<STOCK_NAME> s = m_lookup(alert->key)) {
                m_jump = *s;
                m_jumpButton->show();
            }
    }
    m_text->setText(text);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Spoken or sounded unless the user switched speech off; the caption says so.
    m_speaking = !m_speechOff && m_voice && m_voice->play(text);
    setWindowTitle(m_speaking ? (CodePage::isTraditionalSystem() ? QStringLiteral("**** 國際智能語音播報系統 ****")
                                                                  : QStringLiteral("**** 国际智能语音播报系统 ****"))
                              : QStringLiteral("**** 信息 ****"));
    adjustSize();
    // A message leaves the keyboard with the window the user works in: it is neither
    // modal nor activated; Esc or its button closes it.
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (fadeSupported()) {
        setWindowOpacity(0.0);
        m_fade.start();
    }
    show();
    return true;
}

bool PopupMessageWindow::showPage(const QUrl& url)
{
    if (isVisible() || !url.isValid())
        return false;
    m_question = false;
    m_closeResult = ClosedCancel;
    applyTexts();
    m_jumpButton->hide();
    m_page = url;
    m_pageButton->show();
    m_text->setText(CodePage::displayText("伺服器網頁公告:\n%1", "服务器网页公告:\n%1").arg(url.toString()));
    adjustSize();
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    return true;
}

bool PopupMessageWindow::fadeSupported()
{
    const QString p = QGuiApplication::platformName();
    return p != QLatin1String("offscreen") && p != QLatin1String("minimal") && p != QLatin1String("linuxfb") &&
           p != QLatin1String("vnc") && p != QLatin1String("eglfs");
}

void PopupMessageWindow::fadeStep()
{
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
    if (!text.startsWith(QChar(27)))
        return std::nullopt;
    QString t;
    for (QChar c : text)
        if (c.unicode() >= 32)
            t += c;
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    Alert a;
    a.key = (blank < 0 ? t : t.left(blank)).toLatin1().left(15);
    a.text = blank < 0 ? QString() : t.mid(blank + 1);
    return a;
}

void PopupMessageWindow::done(int result)
{
    m_closeResult = result == ClosedOk || result == ClosedJump ? result : ClosedCancel;
    m_fade.stop();
    setWindowOpacity(1.0);
    if (m_speaking && m_voice)
        m_voice->stop();
    m_speaking = false;
    setWindowTitle(QStringLiteral("**** 信息 ****"));
    const bool jump = m_closeResult == ClosedJump;
    const STOCK_NAME entry = m_jump;
    m_jumpButton->hide();
    m_pageButton->hide();
    m_page.clear();
    QDialog::done(m_closeResult);
    if (jump)
        emit jumpRequested(entry);
}

QString PopupMessageWindow::shownText() const
{
    return m_text->text();
}

void PopupMessageWindow::askQuestion(const QString& text, Answer done)
{
    m_question = true;
    m_answer = std::move(done);
    m_doNotAsk->setChecked(false);
    applyTexts();
    m_text->setText(text);
    adjustSize();
    // A question waits for its answer.
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setModal(true);
    open();
}
