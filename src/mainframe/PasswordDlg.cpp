/*
 * Builds the login dialog by hand with fixed geometry: a painted panel holding the program logo
 * and a scrolling memo, the account and password fields, switches, buttons and an optional proxy
 * group. The constructor's order matters. Controls must exist before captions are set,
 * layoutControls measures those captions, and restoreEntries runs last so its proxy toggle can use
 * the bottoms that layoutControls recorded. Passwords pass only through the PasswordKeyring,
 * asynchronously, and edited flags keep a later keyring result from replacing typed text. OK
 * stores the values, writes or removes the secrets and builds the proxy choice that entries()
 * returns; the offline button accepts with m_offline set instead.
 */
#include "mainframe/PasswordDlg.h"

#include "foundation/CodePage.h"
#include "foundation/Register.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextEdit>

namespace {

// Fixed pixel sizes of the layout. Every control's x comes from kWidth and kMargin, and the memo
// window sits right of the kLogoSize logo inside the kPanelHeight panel.
constexpr int kWidth = 448;
constexpr int kPanelHeight = 118;
constexpr int kLogoSize = 100;
constexpr int kMargin = 12;

// Password edits show "*" for every character, whatever the style's own mask is.
class AsteriskStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Only the password-character hint changes; every other hint goes to the wrapped style, so
    // both edits keep the application style's look.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// The panel at the top: the logo at the left, the memo's window at the right.
class LogoPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient back(0, 0, 0, height());
        back.setColorAt(0, QColor(0x1d, 0x3f, 0x73));
        back.setColorAt(1, QColor(0x0f, 0x24, 0x45));
        p.fillRect(rect(), back);
        // With the 118-pixel panel and the 100-pixel logo, the logo's top is at (118 - 100) / 2 =
        // 9.
        drawProgramLogo(p, QRect(kMargin, (height() - kLogoSize) / 2, kLogoSize, kLogoSize));
    }
};

}  // namespace

void drawProgramLogo(QPainter& p, const QRectF& area)
{
    // save and restore return the caller's pen, brush, font and transform unchanged after the logo
    // is drawn.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // For a 200 x 100 area, s is 1 and the grid's origin moves to (50, 0), centring it
    // horizontally. For a 16 x 16 icon, s is 0.16 and the origin stays at the area's corner.
    const qreal s = qMin(area.width(), area.height()) / 100.0;  // drawn on a 100 x 100 grid
    p.translate(area.center() - QPointF(50 * s, 50 * s));
    p.scale(s, s);
    QRadialGradient disc(QPointF(50, 50), 50);
    disc.setColorAt(0, QColor(0xf6, 0xc3, 0x43));
    disc.setColorAt(1, QColor(0xc8, 0x6b, 0x10));
    p.setBrush(disc);
    p.setPen(QPen(QColor(0xff, 0xe7, 0xa8), 2));
    p.drawEllipse(QRectF(6, 6, 88, 88));
    // A rising line through the disc: the mark of the program.
    p.setPen(QPen(QColor(0x8b, 0x10, 0x10), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QList<QPointF>{{20, 68}, {42, 46}, {58, 56}, {80, 26}});
    QFont f;
    f.setBold(true);
    f.setPixelSize(16);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 72, 100, 20), Qt::AlignCenter, QStringLiteral("VQ"));
    p.restore();
}

QIcon programIcon()
{
    QIcon icon;
    // Each size gets its own pixmap, drawn fresh on a transparent background rather than scaled
    // from one image.
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        drawProgramLogo(p, QRectF(0, 0, size, size));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

namespace {

// The memo falls back to this text when the stored memo is missing or blank. Both script forms are
// passed to CodePage::text.
QString builtInHelpText()
{
    return CodePage::text(
        "登入說明\n"
        "1. 請輸入帳號名稱與密碼，按 OK 登入。\n"
        "2. 登入未能完成的原因：帳號名稱或密碼有誤，或使用權限已到期。"
        "請確認輸入無誤，或與您的服務商聯絡續期。\n"
        "3. 無法連線時，請檢查網路線路；若經代理伺服器上網，請勾選「使用代理伺服器」並填寫設定。\n"
        "4. 資料來源：上海、深圳證券交易所及臺灣證券交易所之行情，經決策伺服器計算後提供，僅供參考。",
        "登录说明\n"
        "1. 请输入账号名称与密码，按 OK 登录。\n"
        "2. 登录未能完成的原因：账号名称或密码有误，或使用权限已到期。"
        "请确认输入无误，或与您的服务商联络续期。\n"
        "3. 无法连线时，请检查网络线路；若经代理服务器上网，请勾选“使用代理服务器”并填写设置。\n"
        "4. 数据来源：上海、深圳证券交易所及台湾证券交易所之行情，经决策服务器计算后提供，仅供参考。");
}

}  // namespace

TPasswordDlg::TPasswordDlg(PasswordKeyring* keyring, QWidget* frame)
    : QDialog(frame), m_keyring(keyring), m_frame(frame)
{
    setObjectName(QStringLiteral("PasswordDlg"));
    // Stays above the frame at a fixed size, with only a title and a close button.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    buildControls();
    applyCaptions();
    fillMemo();
    layoutControls();
    restoreEntries();

    // The first tick waits kMemoFirstIntervalMs; memoTick then switches to the shorter step
    // interval.
    m_memoTimer.setInterval(kMemoFirstIntervalMs);
    connect(&m_memoTimer, &QTimer::timeout, this, &TPasswordDlg::memoTick);
}

TPasswordDlg::~TPasswordDlg() = default;

void TPasswordDlg::buildControls()
{
    PanelLogo = new LogoPanel(this);
    PanelLogo->setObjectName(QStringLiteral("PanelLogo"));
    auto* memoWindow = new QWidget(PanelLogo);
    memoWindow->setObjectName(QStringLiteral("MemoWindow"));
    memoWindow->setAutoFillBackground(true);
    // The memo is read-only, has no frame, scroll bars or text interaction, and stays that way
    // until clicked. Clicks reach the dialog through the event filter on its viewport.
    MemoMsg = new QTextEdit(memoWindow);
    MemoMsg->setObjectName(QStringLiteral("MemoMsg"));
    MemoMsg->setReadOnly(true);
    MemoMsg->setAcceptRichText(false);
    MemoMsg->setFrameShape(QFrame::NoFrame);
    MemoMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoMsg->setTextInteractionFlags(Qt::NoTextInteraction);
    MemoMsg->viewport()->installEventFilter(this);
    MemoMsg->viewport()->setCursor(Qt::PointingHandCursor);

    // One proxy style, parented to the dialog, is shared by both password edits.
    auto* asterisks = new AsteriskStyle(QApplication::style()->name());
    asterisks->setParent(this);

    LabelName = new QLabel(this);
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    // Name and password are limited to kMaxAccountBytes characters. Restored values are cut to the
    // same length.
    EditName->setMaxLength(kMaxAccountBytes);
    LabelPassword = new QLabel(this);
    Password = new QLineEdit(this);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setMaxLength(kMaxAccountBytes);
    Password->setEchoMode(QLineEdit::Password);
    Password->setStyle(asterisks);
    // Set only by typing (textEdited, not textChanged), so a keyring result that arrives later
    // does not replace what the user typed.
    connect(Password, &QLineEdit::textEdited, this, [this] { m_passwordEdited = true; });

    CheckBoxSaveInfo = new QCheckBox(this);
    CheckBoxSaveInfo->setObjectName(QStringLiteral("CheckBoxSaveInfo"));
    LabelKeyring = new QLabel(this);
    LabelKeyring->setObjectName(QStringLiteral("LabelKeyring"));
    LabelKeyring->setStyleSheet(QStringLiteral("color: #8a4b00;"));
    LabelKeyring->hide();
    CheckBoxOffline = new QCheckBox(this);
    CheckBoxOffline->setObjectName(QStringLiteral("CheckBoxOffline"));
    CheckBoxUseProxy = new QCheckBox(this);
    CheckBoxUseProxy->setObjectName(QStringLiteral("CheckBoxUseProxy"));

    SpeedButtonOffLine = new QPushButton(this);
    SpeedButtonOffLine->setObjectName(QStringLiteral("SpeedButtonOffLine"));
    SpeedButtonOffLine->setAutoDefault(false);
    BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    BitBtnCancel->setAutoDefault(false);

    GroupBoxProxySetup = new QGroupBox(this);
    GroupBoxProxySetup->setObjectName(QStringLiteral("GroupBoxProxySetup"));
    LabelIPaddress = new QLabel(GroupBoxProxySetup);
    EditIPaddress = new QLineEdit(GroupBoxProxySetup);
    EditIPaddress->setObjectName(QStringLiteral("EditIPaddress"));
    EditIPaddress->setMaxLength(255);
    LabelPortNum = new QLabel(GroupBoxProxySetup);
    // The port starts at 1080. The validator accepts 1 to 65535, with at most 5 digits.
    EditPortNum = new QLineEdit(QStringLiteral("1080"), GroupBoxProxySetup);
    EditPortNum->setObjectName(QStringLiteral("EditPortNum"));
    EditPortNum->setValidator(new QIntValidator(1, 65535, EditPortNum));
    EditPortNum->setMaxLength(5);
    LabelProxyUser = new QLabel(GroupBoxProxySetup);
    EditProxyUser = new QLineEdit(GroupBoxProxySetup);
    EditProxyUser->setObjectName(QStringLiteral("EditProxyUser"));
    EditProxyUser->setMaxLength(255);
    LabelProxyPassword = new QLabel(GroupBoxProxySetup);
    EditProxyPassword = new QLineEdit(GroupBoxProxySetup);
    EditProxyPassword->setObjectName(QStringLiteral("EditProxyPassword"));
    EditProxyPassword->setMaxLength(255);
    EditProxyPassword->setEchoMode(QLineEdit::Password);
    EditProxyPassword->setStyle(asterisks);
    connect(EditProxyPassword, &QLineEdit::textEdited, this, [this] { m_proxyPasswordEdited = true; });
    RadioButtonHttp = new QRadioButton(QStringLiteral("Http"), GroupBoxProxySetup);
    RadioButtonHttp->setObjectName(QStringLiteral("RadioButtonHttp"));
    RadioButtonSocks5 = new QRadioButton(QStringLiteral("Socks5"), GroupBoxProxySetup);
    RadioButtonSocks5->setObjectName(QStringLiteral("RadioButtonSocks5"));
    RadioButtonSocks4 = new QRadioButton(QStringLiteral("Socks4"), GroupBoxProxySetup);
    RadioButtonSocks4->setObjectName(QStringLiteral("RadioButtonSocks4"));
    RadioButtonHttp->setChecked(true);
    // The group makes the three kinds exclusive. Http stays checked until restoreEntries applies
    // the stored kind.
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(RadioButtonHttp);
    kinds->addButton(RadioButtonSocks5);
    kinds->addButton(RadioButtonSocks4);

    auto* grid = new QGridLayout(GroupBoxProxySetup);
    grid->setContentsMargins(10, 6, 10, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    grid->addWidget(LabelIPaddress, 0, 0);
    grid->addWidget(EditIPaddress, 0, 1);
    grid->addWidget(LabelPortNum, 0, 2);
    grid->addWidget(EditPortNum, 0, 3);
    grid->addWidget(LabelProxyUser, 1, 0);
    grid->addWidget(EditProxyUser, 1, 1);
    grid->addWidget(LabelProxyPassword, 1, 2);
    grid->addWidget(EditProxyPassword, 1, 3);
    auto* radios = new QHBoxLayout;
    radios->addWidget(RadioButtonHttp);
    radios->addWidget(RadioButtonSocks5);
    radios->addWidget(RadioButtonSocks4);
    radios->addStretch();
    grid->addLayout(radios, 2, 0, 1, 4);
    // The address and user columns stretch more than the port and password columns, in the ratio 3
    // : 2.
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);

    // Kept for the form's completeness; never shown.
    LabelGroup = new QLabel(this);
    LabelGroup->hide();
    ComboBoxGroupName = new QComboBox(this);
    ComboBoxGroupName->hide();
    LabelServerIP = new QLabel(this);
    LabelServerIP->hide();

    // Each radio's toggled signal runs onProxyKindChanged, so one change of kind calls it twice.
    // It only reads the current checked state, so both calls give the same result.
    connect(CheckBoxUseProxy, &QCheckBox::toggled, this, &TPasswordDlg::onProxyToggled);
    connect(RadioButtonHttp, &QRadioButton::toggled, this, &TPasswordDlg::onProxyKindChanged);
    connect(RadioButtonSocks5, &QRadioButton::toggled, this, &TPasswordDlg::onProxyKindChanged);
    connect(RadioButtonSocks4, &QRadioButton::toggled, this, &TPasswordDlg::onProxyKindChanged);
    connect(BitBtnOK, &QPushButton::clicked, this, &TPasswordDlg::onOk);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButtonOffLine, &QPushButton::clicked, this, &TPasswordDlg::onOfflineButton);
}

void TPasswordDlg::applyCaptions()
{
    auto t = [](const char* big5, const char* gb) { return CodePage::displayText(big5, gb); };
    setWindowTitle(t("賬號確認", "账号确认"));
    LabelName->setText(t("帳號名稱:", "账号名称:"));
    LabelPassword->setText(t("密碼:", "密码:"));
    CheckBoxSaveInfo->setText(t("保存輸入", "保存口令"));
    CheckBoxOffline->setText(t("開啟離線查看功能", "开启离线查看功能"));
    SpeedButtonOffLine->setText(t("離線查看 &Off line lookup", "离线查看 &Off line lookup"));
    CheckBoxUseProxy->setText(t("使用代理伺服器(Proxy server)", "使用代理服务器(Proxy server)"));
    GroupBoxProxySetup->setTitle(t("代理伺服器設定(Proxy setup)", "代理服务器设置(Proxy setup)"));
    LabelIPaddress->setText(t("地址(IP):", "地址(IP):"));
    LabelPortNum->setText(t("端口(Port):", "端口(Port):"));
    LabelProxyUser->setText(t("用戶名(ID):", "用户名(ID):"));
    LabelProxyPassword->setText(t("密碼(Pass):", "密码(Pass):"));
    LabelKeyring->setText(t("(未找到系統密鑰環，密碼不會被記住)", "(未找到系统密钥环，密码不会被记住)"));
    LabelKeyring->setToolTip(t("密碼只保存在桌面密鑰環中，從不寫入設定檔。", "密码只保存在桌面密钥环中，从不写入设置文件。"));

    // The memo uses the font of the mode's script.
    const ProgramFont pf = CodePage::programFont(CodePage::isChinaMode());
    QFont memoFont = font();
    memoFont.setFamilies(pf.families);
    memoFont.setPointSize(pf.pointSize);
    MemoMsg->setFont(memoFont);
}

void TPasswordDlg::fillMemo()
{
    // The memo text is read from the login key under LocalMachine. China mode uses a separate
    // value decoded as GB; otherwise the bytes are decoded as Big5.
    C_REGISTER reg(loginKeyPath(), C_REGISTER::Root::LocalMachine, true);
    const bool china = CodePage::isChinaMode();
    const QByteArray stored =
        reg.isOpened() ? reg.readStringBytes(china ? QStringLiteral("ChinaLoginMemoContent") : QStringLiteral("LoginMemoContent"))
                       : QByteArray();
    QString text;
    // If the key did not open, the stored bytes are only whitespace, or the decoded text is blank,
    // the built-in help is used instead.
    if (!stored.trimmed().isEmpty())
        text = china ? CodePage::decodeGb(stored) : CodePage::decodeBig5ForDisplay(stored);
    if (text.trimmed().isEmpty())
        text = builtInHelpText();
    MemoMsg->setPlainText(text);
    // A positive m_okBottom shows that layoutControls has already run, so the memo's height is
    // recomputed only when a layout exists.
    if (m_okBottom > 0)
        layoutControls();
}

int TPasswordDlg::memoTop() const
{
    // The value is negative while the memo has scrolled up inside its window.
    return MemoMsg->y();
}

void TPasswordDlg::layoutControls()
{
    const QFontMetrics fm(font());
    // Row heights follow the font but never fall below 26 pixels for edits or 22 for check boxes.
    const int rowH = qMax(fm.height() + 10, 26);
    const int checkH = qMax(fm.height() + 6, 22);

    PanelLogo->setGeometry(0, 0, kWidth, kPanelHeight);
    QWidget* memoWindow = MemoMsg->parentWidget();
    const int memoLeft = kMargin + kLogoSize + kMargin;
    // With the constants, memoLeft = 12 + 100 + 12 = 124. The memo window is then 448 - 124 - 12 =
    // 312 wide and 118 - 16 = 102 high.
    memoWindow->setGeometry(memoLeft, 8, kWidth - memoLeft - kMargin, kPanelHeight - 16);
    if (!m_memoExpanded) {
        // The memo is as high as its text; the window shows part of it as it moves.
        MemoMsg->document()->setTextWidth(memoWindow->width());
        // The text is measured at the window's width, so the memo is exactly as tall as its
        // wrapped text plus 2. Re-laying out puts it back at y 0.
        const int textHeight = int(MemoMsg->document()->documentLayout()->documentSize().height()) + 2;
        MemoMsg->setGeometry(0, 0, memoWindow->width(), qMax(textHeight, 1));
    } else {
        MemoMsg->setGeometry(0, 0, memoWindow->width(), memoWindow->height());
    }

    int y = kPanelHeight + 12;
    // Both labels share the width of the wider caption plus 12, so both edits start at the same x.
    const int labelW = qMax(fm.horizontalAdvance(LabelName->text()), fm.horizontalAdvance(LabelPassword->text())) + 12;
    const int editX = kMargin + 8 + labelW;
    LabelName->setGeometry(kMargin + 8, y, labelW, rowH);
    EditName->setGeometry(editX, y, 200, rowH);
    y += rowH + 6;
    LabelPassword->setGeometry(kMargin + 8, y, labelW, rowH);
    Password->setGeometry(editX, y, 200, rowH);
    y += rowH + 8;

    CheckBoxSaveInfo->setGeometry(kMargin + 8, y, CheckBoxSaveInfo->sizeHint().width(), checkH);
    // The keyring note sits right of the save check box and fills the rest of that row.
    const int noteX = CheckBoxSaveInfo->geometry().right() + 8;
    LabelKeyring->setGeometry(noteX, y, kWidth - noteX - kMargin, checkH);
    y += checkH + 2;
    CheckBoxOffline->setGeometry(kMargin + 8, y, kWidth - 2 * kMargin - 8, checkH);
    y += checkH + 2;
    CheckBoxUseProxy->setGeometry(kMargin + 8, y, kWidth - 2 * kMargin - 8, checkH);
    y += checkH + 10;

    const int buttonH = rowH + 4;
    const int okW = 84;
    SpeedButtonOffLine->setGeometry(kMargin, y, qMax(SpeedButtonOffLine->sizeHint().width() + 12, 180), buttonH);
    BitBtnCancel->setGeometry(kWidth - kMargin - okW, y, okW, buttonH);
    // Cancel is right-aligned at x 448 - 12 - 84 = 352, and OK sits 8 pixels left of it at x 260.
    BitBtnOK->setGeometry(kWidth - kMargin - 2 * okW - 8, y, okW, buttonH);
    // m_okBottom and m_groupBottom are the two heights onProxyToggled chooses between.
    m_okBottom = y + buttonH;

    const int groupTop = m_okBottom + 10;
    const int groupH = GroupBoxProxySetup->sizeHint().height();
    GroupBoxProxySetup->setGeometry(kMargin, groupTop, kWidth - 2 * kMargin, groupH);
    m_groupBottom = groupTop + groupH;

    // The bottoms have just changed, so the fixed size is applied again for the current proxy
    // setting.
    onProxyToggled(CheckBoxUseProxy->isChecked());
}

void TPasswordDlg::restoreEntries()
{
    const bool china = CodePage::isChinaMode();
    // Name and proxy user come back only when the user chose to remember entries. Proxy address,
    // port, kind, the proxy switch and the offline switch are always restored.
    const LoginValues v = LoginValues::load(china);
    CheckBoxSaveInfo->setChecked(v.rememberEntries);
    if (v.rememberEntries) {
        EditName->setText(v.userName.left(kMaxAccountBytes));
        EditProxyUser->setText(v.proxyUser);
    }
    // setChecked fires onProxyToggled only when the value changes; the direct call below also
    // covers the case where it stays the same.
    CheckBoxUseProxy->setChecked(v.useProxy);
    switch (v.proxyKind) {
    case ProxyKind::Socks4: RadioButtonSocks4->setChecked(true); break;
    case ProxyKind::Socks5: RadioButtonSocks5->setChecked(true); break;
    case ProxyKind::Http: RadioButtonHttp->setChecked(true); break;
    }
    EditIPaddress->setText(v.proxyAddress);
    EditPortNum->setText(v.proxyPort);
    CheckBoxOffline->setChecked(v.saveData);
    onProxyToggled(v.useProxy);
    onProxyKindChanged();

    // Without a usable keyring the note is shown whatever the remember choice, and no password is
    // read.
    if (!m_keyring || !m_keyring->mayBeAvailable()) {
        noteKeyring(PasswordKeyring::Status::Unavailable);
        return;
    }
    if (!v.rememberEntries)
        return;
    // The passwords arrive later; a password the user typed meanwhile is kept.
    m_keyring->read(accountPasswordKeyName(china), this, [this](PasswordKeyring::Status s, const QString& secret) {
        noteKeyring(s);
        if (s == PasswordKeyring::Status::Ok && !m_passwordEdited)
            Password->setText(secret.left(kMaxAccountBytes));
    });
    m_keyring->read(proxyPasswordKeyName(), this, [this](PasswordKeyring::Status s, const QString& secret) {
        noteKeyring(s);
        if (s == PasswordKeyring::Status::Ok && !m_proxyPasswordEdited)
            EditProxyPassword->setText(secret);
    });
}

void TPasswordDlg::noteKeyring(PasswordKeyring::Status status)
{
    // Unavailable marks the keyring as missing, Ok or NotFound mark it as working, and any other
    // status keeps the current state. The label and the signal change only on a real transition,
    // so repeated results emit nothing.
    KeyringState state = m_keyringState;
    if (status == PasswordKeyring::Status::Unavailable)
        state = KeyringState::Unavailable;
    else if (status == PasswordKeyring::Status::Ok || status == PasswordKeyring::Status::NotFound)
        state = KeyringState::Available;
    if (state == m_keyringState)
        return;
    m_keyringState = state;
    LabelKeyring->setVisible(state == KeyringState::Unavailable);
    emit keyringStateChanged(state != KeyringState::Unavailable);
}

void TPasswordDlg::onProxyToggled(bool on)
{
    // For example, if the OK row ends at y 300 and the group at 420, the dialog is 312 high
    // without a proxy and 432 with one. The width stays at 448.
    GroupBoxProxySetup->setVisible(on);
    GroupBoxProxySetup->setEnabled(on);
    // Client height: the bottom of the group, or of the OK button, plus a margin.
    setFixedSize(kWidth, (on ? m_groupBottom : m_okBottom) + kMargin);
}

void TPasswordDlg::onProxyKindChanged()
{
    // SOCKS4 carries no user and password.
    const bool credentials = !RadioButtonSocks4->isChecked();
    // This only enables or disables the fields; the typed user and password stay in the edits, and
    // onOk and rememberSecrets drop them for SOCKS4.
    for (QWidget* w : {static_cast<QWidget*>(LabelProxyUser), static_cast<QWidget*>(EditProxyUser),
                       static_cast<QWidget*>(LabelProxyPassword), static_cast<QWidget*>(EditProxyPassword)})
        w->setEnabled(credentials);
}

LoginValues TPasswordDlg::currentValues() const
{
    // No password is put into these values; passwords go only to the keyring.
    LoginValues v;
    v.rememberEntries = CheckBoxSaveInfo->isChecked();
    v.userName = EditName->text();
    v.proxyUser = EditProxyUser->text();
    v.useProxy = CheckBoxUseProxy->isChecked();
    // SOCKS4 or SOCKS5 is chosen when checked; anything else counts as Http.
    v.proxyKind = RadioButtonSocks4->isChecked() ? ProxyKind::Socks4
                  : RadioButtonSocks5->isChecked() ? ProxyKind::Socks5
                                                   : ProxyKind::Http;
    v.proxyAddress = EditIPaddress->text();
    v.proxyPort = EditPortNum->text();
    v.saveData = CheckBoxOffline->isChecked();
    return v;
}

bool TPasswordDlg::saveDataChecked() const
{
    return CheckBoxOffline->isChecked();
}

void TPasswordDlg::rememberSecrets(bool remember)
{
    // Nothing is written or removed while no keyring is attached or it is not known to be
    // available.
    if (!m_keyring || !keyringAvailable())
        return;
    const bool china = CodePage::isChinaMode();
    auto note = [this](PasswordKeyring::Status s) { noteKeyring(s); };
    // The lambda is called at once below, so capturing by reference is enough.
    auto keep = [&](const QString& key, const QString& secret) {
        if (remember && !secret.isEmpty())
            m_keyring->write(key, secret, this, note);
        else
            m_keyring->remove(key, this, note);  // not to be remembered: nothing stays behind
    };
    keep(accountPasswordKeyName(china), Password->text());
    // For SOCKS4 the proxy secret is passed empty, which removes any stored proxy password.
    keep(proxyPasswordKeyName(), RadioButtonSocks4->isChecked() ? QString() : EditProxyPassword->text());
}

void TPasswordDlg::onOk()
{
    // The plain values are stored first, then the secrets, then the proxy choice for entries().
    // accept() comes last, so entries() can still be read after the dialog closes.
    const LoginValues v = currentValues();
    v.store(CodePage::isChinaMode());
    rememberSecrets(v.rememberEntries);
    m_proxy = ProxyChoice::from(v, EditProxyPassword->text());
    // User and password are cleared here whatever ProxyChoice::from put into them.
    if (m_proxy.kind == ProxyKind::Socks4) {
        m_proxy.user.clear();
        m_proxy.password.clear();
    }
    accept();
}

void TPasswordDlg::onOfflineButton()
{
    // The notice is parented to the dialog, opened without blocking and deleted when it closes.
    auto* box = new QMessageBox(QMessageBox::Information, windowTitle(),
                                CodePage::displayText("注意，離線模式查股票功能，必須先選擇『開啟離線查看功能』選項，"
                                                      "在連線後，查詢過的股票與功能將會儲存，才可查看。",
                                                      "注意，离线模式查股票功能，必须先选择‘开启离线查看功能’选项，"
                                                      "在连线后，查询过的股票与功能将会储存，才可查看。"),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("OfflineNotice"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // finished fires however the notice is closed, so closing it in any way also accepts the
    // dialog in offline mode.
    connect(box, &QMessageBox::finished, this, [this] {
        m_offline = true;
        accept();
    });
    box->open();
}

void TPasswordDlg::confirmAutomatically(const QString& name, const QString& password, bool offline)
{
    // Offline skips the fields entirely. Otherwise the given name and password go through the same
    // path as pressing OK.
    if (offline) {
        m_offline = true;
        accept();
        return;
    }
    EditName->setText(name);
    Password->setText(password);
    // Marked as typed, so a keyring read that is still pending cannot overwrite the given
    // password.
    m_passwordEdited = true;
    onOk();
}

LoginEntries TPasswordDlg::entries() const
{
    LoginEntries e;
    // Name and password are converted from the edits' text with CodePage::fromInput. The proxy is
    // the choice made in onOk, so it is filled only after OK.
    e.user = CodePage::fromInput(EditName->text());
    e.password = CodePage::fromInput(Password->text());
    e.proxy = m_proxy;
    return e;
}

void TPasswordDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Reset on every showing, so an earlier offline choice does not carry over.
    m_offline = false;
    // Centre on the main frame (or the screen when the frame is not shown).
    const QRect around = m_frame && m_frame->isVisible() ? m_frame->frameGeometry()
                         : screen()                    ? screen()->availableGeometry()
                                                       : QRect();
    // An invalid rectangle (no visible frame and no screen) leaves the dialog where the window
    // system put it.
    if (around.isValid())
        move(around.center() - QPoint(width() / 2, height() / 2));
    // Focus goes to OK, so pressing Enter logs in with the restored entries.
    BitBtnOK->setFocus();
    // Scrolling starts upwards (direction -1) unless an earlier click has already expanded the
    // memo.
    if (!m_memoExpanded) {
        m_memoDirection = -1;
        m_memoTimer.start(kMemoFirstIntervalMs);
    }
}

void TPasswordDlg::done(int result)
{
    // Every close path, whether OK, Cancel, offline or the close button, passes through here, so
    // the timer never ticks on a closed dialog.
    m_memoTimer.stop();
    QDialog::done(result);
}

bool TPasswordDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Any press on the memo stops the scrolling and expands it. Returning false lets the press
    // reach the text edit, so selection can start.
    if (watched == MemoMsg->viewport() && event->type() == QEvent::MouseButtonPress) {
        stopMemoScrolling(true);
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

void TPasswordDlg::stopMemoScrolling(bool expand)
{
    m_memoTimer.stop();
    // Called with false, it only stops the timer; the memo expands only once.
    if (!expand || m_memoExpanded)
        return;
    m_memoExpanded = true;
    MemoMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoMsg->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    MemoMsg->viewport()->setCursor(Qt::IBeamCursor);
    const QWidget* window = MemoMsg->parentWidget();
    // The memo now fills its window at y 0, so its own scroll bars can reach the whole text.
    MemoMsg->setGeometry(0, 0, window->width(), window->height());
}

void TPasswordDlg::memoTick()
{
    // After the first, longer wait, ticks run every kMemoStepMs and move the memo one pixel each.
    m_memoTimer.setInterval(kMemoStepMs);
    const QRect g = MemoMsg->geometry();
    const int windowHeight = MemoMsg->parentWidget()->height();
    // For example, with a window 102 high and a memo 150 high, moving up takes y from 0 to -48,
    // where 150 - 48 = 102 meets the window's bottom. The next tick reverses direction and pauses
    // kMemoPauseMs, then y climbs back to 0 and reverses again. A memo no taller than the window
    // never moves; its ticks only alternate pauses.
    if (m_memoDirection < 0) {
        if (g.y() + g.height() <= windowHeight) {
            m_memoDirection = 1;
            m_memoTimer.setInterval(kMemoPauseMs);
            return;
        }
        MemoMsg->move(g.x(), g.y() - 1);
    } else {
        if (g.y() >= 0) {
            m_memoDirection = -1;
            m_memoTimer.setInterval(kMemoPauseMs);
            return;
        }
        MemoMsg->move(g.x(), g.y() + 1);
    }
}
