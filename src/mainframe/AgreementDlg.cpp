/*
 * Builds the usage-agreement dialog: modal, always on top, with a wrapped heading, the agreement
 * as read-only plain text, and OK and Cancel buttons wired to accept and reject. Every visible
 * text comes from CodePage::displayText, given in a traditional and a simplified form.
 * setCancelVisible can hide Cancel later so that only OK remains.
 */
#include "mainframe/AgreementDlg.h"

#include "foundation/CodePage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

TAgreementDlg::TAgreementDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AgreementDlg"));
    // The traditional form is passed first and the simplified form second, here and in every other
    // displayText call.
    setWindowTitle(CodePage::displayText("使用同意書", "使用同意书"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);
    auto* heading = new QLabel(CodePage::displayText("請詳細閱讀以下使用條款，同意後方可使用本系統。",
                                                     "请详细阅读以下使用条款，同意后方可使用本系统。"),
                               this);
    heading->setWordWrap(true);
    m_text = new QTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setAcceptRichText(false);
    // The text is set as plain text, so it is shown literally and never read as markup.
    m_text->setPlainText(agreementText());
    m_ok = new QPushButton(CodePage::displayText("同意 &OK", "同意 &OK"), this);
    // As the default button, OK also answers Enter, which accepts the dialog.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(CodePage::displayText("不同意 &Cancel", "不同意 &Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    // Stretch factor 1 gives all extra height to the text view.
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    resize(520, 400);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TAgreementDlg::setCancelVisible(bool visible)
{
    // With Cancel hidden, Escape or closing the window still calls reject through QDialog.
    m_cancel->setVisible(visible);
}

// Static, so the text can be had without building a dialog.
QString TAgreementDlg::agreementText()
{
    return CodePage::displayText(
        "一、本系統提供之行情、決策價、導航、方向、能量及訊號等資訊，係由決策伺服器依歷史與即時資料計算而得，"
        "僅供使用者參考，不構成任何買賣建議或獲利保證。\n\n"
        "二、證券、期貨及現貨交易均有風險，使用者應自行判斷並承擔一切投資結果。"
        "因使用本系統資訊所生之任何損失，本系統及資料提供者概不負責。\n\n"
        "三、行情資料可能因網路、交易所或其他因素而延遲、中斷或有誤，本系統不保證資料之即時性、完整性與正確性。\n\n"
        "四、使用者之帳號與密碼僅限本人使用，不得轉讓或出借；帳號使用權限依約定期間提供，到期後將無法登入。\n\n"
        "五、本系統之內容、程式及資料之著作權均受法律保護，未經授權不得複製、散布或作商業用途。\n\n"
        "六、按「同意」即表示您已閱讀並同意以上條款；按「不同意」將結束本程式。",
        "一、本系统提供之行情、决策价、导航、方向、能量及信号等信息，系由决策服务器依历史与实时数据计算而得，"
        "仅供使用者参考，不构成任何买卖建议或获利保证。\n\n"
        "二、证券、期货及现货交易均有风险，使用者应自行判断并承担一切投资结果。"
        "因使用本系统信息所生之任何损失，本系统及数据提供者概不负责。\n\n"
        "三、行情数据可能因网络、交易所或其他因素而延迟、中断或有误，本系统不保证数据之实时性、完整性与正确性。\n\n"
        "四、使用者之账号与密码仅限本人使用，不得转让或出借；账号使用权限依约定期间提供，到期后将无法登录。\n\n"
        "五、本系统之内容、程序及数据之著作权均受法律保护，未经授权不得复制、散布或作商业用途。\n\n"
        "六、按“同意”即表示您已阅读并同意以上条款；按“不同意”将结束本程序。");
}
