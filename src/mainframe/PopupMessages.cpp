#include "mainframe/PopupMessages.h"

#include "foundation/CodePage.h"

#include <QCheckBox>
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
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_doNotAsk);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, [this](int result) {
        if (m_question) {
            m_question = false;
            Answer answer = std::move(m_answer);
            m_answer = nullptr;
            if (answer)
                answer(result == QDialog::Accepted, m_doNotAsk->isChecked());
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
    applyTexts();
    m_text->setText(m_queue.takeFirst());
    adjustSize();
    // A message leaves the keyboard with the window the user works in: it is neither
    // modal nor activated; Esc or its button closes it.
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    return true;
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
