// The login dialog driven through its widgets: what it restores, what OK writes to the
// settings store and to the keyring (never the settings file), the proxy group, the
// offline button, the memo.

#include "mainframe_fixtures.h"

#include "mainframe/PasswordDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTextEdit>

using fixtures::FakeKeyring;
using fixtures::SettingsTest;

namespace {

// Fixture for the login dialog with a fake keyring whose stored secrets and recorded calls the
// tests inspect; the settings store comes from the base fixture.
class PasswordDlgTest : public SettingsTest {
protected:
    // Lets queued keyring answers and timers run.
    static void settle() { QTest::qWait(20); }

    // A click on the box or the start of the caption (a check box only takes clicks there).
    static void click(QAbstractButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    // Clears first so the keys replace the text, and types key by key so the edit treats it as
    // user input, which the port test relies on to drop a letter.
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // Each dialog gets it by pointer, so it lives as long as the fixture.
    FakeKeyring keyring;
};

TEST_F(PasswordDlgTest, RememberedEntriesGoToSettingsAndPasswordsToTheKeyring)
{
    {
        // The dialog lives only in this block, so the stored values are checked after it is gone
        // and the second dialog below reads them fresh.
        TPasswordDlg dlg(&keyring);
        dlg.show();
        type(dlg.EditName, "trader_7");
        type(dlg.Password, "s3cret");
        dlg.CheckBoxSaveInfo->setChecked(true);
        click(dlg.CheckBoxUseProxy);
        type(dlg.EditIPaddress, "10.9.8.7");
        type(dlg.EditPortNum, "3128");
        type(dlg.EditProxyUser, "pu");
        type(dlg.EditProxyPassword, "ppw");
        // SOCKS5 is the choice stored as ProxyMode 1 in the checks below.
        click(dlg.RadioButtonSocks5);
        QTest::mouseClick(dlg.BitBtnOK, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_FALSE(dlg.offlineChosen());
        settle();

        const LoginEntries e = dlg.entries();
        EXPECT_EQ(e.user, "trader_7");
        EXPECT_EQ(e.password, "s3cret");
        EXPECT_TRUE(e.proxy.inUse);
        EXPECT_EQ(e.proxy.kind, ProxyKind::Socks5);
        EXPECT_EQ(e.proxy.address, "10.9.8.7");
        EXPECT_EQ(e.proxy.port, 3128);
        EXPECT_EQ(e.proxy.user, "pu");
        EXPECT_EQ(e.proxy.password, "ppw");
    }
    // The non-secret entries land in the common group under the names checked here.
    EXPECT_EQ(commonValue("SaveInfo"), "1");
    EXPECT_EQ(commonValue("ChinaUserID"), "trader_7");
    EXPECT_EQ(commonValue("ProxyUserID"), "pu");
    EXPECT_EQ(commonValue("UseProxyServer"), "1");
    EXPECT_EQ(commonValue("ProxyMode"), "1");
    EXPECT_EQ(commonValue("ProxyServerIP"), "10.9.8.7");
    EXPECT_EQ(commonValue("ProxyServerPort"), "3128");
    // The two passwords are in the keyring under these keys.
    EXPECT_EQ(keyring.secrets.value("ChinaNewPassword"), "s3cret");
    EXPECT_EQ(keyring.secrets.value("ProxyUserPass"), "ppw");
    // Neither password, nor any scrambled form of it, is in the settings file.
    const QByteArray ini = iniBytes();
    EXPECT_FALSE(ini.contains("s3cret"));
    EXPECT_FALSE(ini.contains("ppw"));
    // No key of the names the passwords could be stored under appears in the raw file either.
    for (const char* old : {"NewPassword", "ChinaNewPassword", "Password=", "ProxyUserPass"})
        EXPECT_FALSE(ini.contains(old)) << old;

    // A new dialog restores everything, the passwords from the keyring.
    TPasswordDlg again(&keyring);
    // The passwords arrive through queued keyring answers, so they reach the edits only after
    // settling.
    settle();
    EXPECT_TRUE(again.CheckBoxSaveInfo->isChecked());
    EXPECT_EQ(again.EditName->text(), "trader_7");
    EXPECT_EQ(again.Password->text(), "s3cret");
    EXPECT_EQ(again.EditProxyPassword->text(), "ppw");
    EXPECT_TRUE(again.CheckBoxUseProxy->isChecked());
    EXPECT_TRUE(again.RadioButtonSocks5->isChecked());
    EXPECT_EQ(again.EditPortNum->text(), "3128");
    // With a keyring available the notice label stays hidden; isVisibleTo is used because this
    // dialog was never shown.
    EXPECT_FALSE(again.LabelKeyring->isVisibleTo(&again));
}

TEST_F(PasswordDlgTest, UntickedRememberWritesOnlyTheFlagAndProxyAndForgetsSecrets)
{
    // Secrets left from before, to show that OK with the box unticked removes them.
    keyring.secrets["ChinaNewPassword"] = "old";
    keyring.secrets["ProxyUserPass"] = "oldproxy";
    TPasswordDlg dlg(&keyring);
    dlg.show();
    // The test relies on the box starting unticked.
    ASSERT_FALSE(dlg.CheckBoxSaveInfo->isChecked());
    type(dlg.EditName, "someone");
    type(dlg.Password, "pw");
    dlg.EditPortNum->clear();  // empty port: 1080 in memory, nothing stored
    QTest::mouseClick(dlg.BitBtnOK, Qt::LeftButton);
    settle();

    // The flag and the proxy's on-off state and kind are written even unticked; ProxyMode 2 is the
    // HTTP kind the group starts with, since no kind was chosen.
    EXPECT_EQ(commonValue("SaveInfo"), "0");
    EXPECT_EQ(commonValue("UseProxyServer"), "0");
    EXPECT_EQ(commonValue("ProxyMode"), "2");
    // Names, address and port are not stored at all, not even as empty values.
    for (const char* absent : {"ChinaUserID", "UserID", "ProxyUserID", "ProxyServerIP", "ProxyServerPort"})
        EXPECT_TRUE(commonValue(absent).isNull()) << absent;
    // The flag is written to the application's own group as well.
    EXPECT_EQ(appValue("SaveInfo"), "0");
    EXPECT_EQ(dlg.proxyChoice().port, 1080);
    // With nothing stored, the address in memory is the dialog's default.
    EXPECT_EQ(dlg.proxyChoice().address, "192.168.0.1");
    // Not to be remembered: the keyring keeps nothing of this account.
    EXPECT_FALSE(keyring.secrets.contains("ChinaNewPassword"));
    EXPECT_FALSE(keyring.secrets.contains("ProxyUserPass"));
    // No recorded call has "write" in it: the old secrets are removed without anything new being
    // written.
    EXPECT_FALSE(keyring.calls.filter("write").size());
}

TEST_F(PasswordDlgTest, WithoutKeyringNothingSecretIsKeptAndTheDialogSaysSo)
{
    // The fake reports no keyring, so the dialog must not call it at all.
    keyring.available = false;
    setCommonValue("SaveInfo", "1");
    setCommonValue("ChinaUserID", "kept");
    // The scrambled password values of older versions are never read.
    setCommonValue("NewPassword", "\x31\x32");
    setCommonValue("ChinaNewPassword", "\x31\x32");
    setCommonValue("Password", "\x31\x32");
    TPasswordDlg dlg(&keyring);
    dlg.show();
    settle();
    EXPECT_TRUE(dlg.LabelKeyring->isVisible());
    EXPECT_FALSE(dlg.keyringAvailable());
    EXPECT_FALSE(dlg.LabelKeyring->text().isEmpty());
    EXPECT_EQ(dlg.EditName->text(), "kept");
    // The old password values are present in the settings, yet the password edit stays empty.
    EXPECT_TRUE(dlg.Password->text().isEmpty());
    EXPECT_TRUE(keyring.calls.isEmpty());  // nothing asked of a keyring that is not there

    type(dlg.Password, "pw");
    QTest::mouseClick(dlg.BitBtnOK, Qt::LeftButton);
    settle();
    EXPECT_TRUE(keyring.calls.isEmpty());
    // Nor does the typed password appear at the end of any line of the settings file.
    EXPECT_FALSE(iniBytes().contains("pw\n"));
    // The box was restored ticked from SaveInfo, so OK stores the name, which is unchanged from
    // what was restored.
    EXPECT_EQ(commonValue("ChinaUserID"), "kept");

    // No keyring object at all behaves the same.
    TPasswordDlg none(nullptr);
    // isVisibleTo because this dialog is never shown.
    EXPECT_TRUE(none.LabelKeyring->isVisibleTo(&none));
}

TEST_F(PasswordDlgTest, ProxyGroupShowsHidesAndSocks4GreysCredentials)
{
    TPasswordDlg dlg(&keyring);
    dlg.show();
    ASSERT_FALSE(dlg.CheckBoxUseProxy->isChecked());
    EXPECT_FALSE(dlg.GroupBoxProxySetup->isVisible());
    // Height with the proxy group hidden: the dialog ends just below the OK button, by less than
    // 20 pixels.
    const int closedHeight = dlg.height();
    EXPECT_GT(closedHeight, dlg.BitBtnOK->geometry().bottom());
    EXPECT_LT(closedHeight, dlg.BitBtnOK->geometry().bottom() + 20);

    click(dlg.CheckBoxUseProxy);
    EXPECT_TRUE(dlg.GroupBoxProxySetup->isVisible());
    EXPECT_TRUE(dlg.GroupBoxProxySetup->isEnabled());
    // Opening the group grows the dialog to take it in.
    EXPECT_GT(dlg.height(), dlg.GroupBoxProxySetup->geometry().bottom());
    EXPECT_GT(dlg.height(), closedHeight);
    EXPECT_TRUE(dlg.RadioButtonHttp->isChecked());  // the initial kind
    // 1080 is the port the edit starts with when nothing is stored.
    EXPECT_EQ(dlg.EditPortNum->text(), "1080");

    // SOCKS4 greys the user and password fields and their labels but keeps the address editable.
    click(dlg.RadioButtonSocks4);
    for (QWidget* w : {static_cast<QWidget*>(dlg.EditProxyUser), static_cast<QWidget*>(dlg.EditProxyPassword),
                       static_cast<QWidget*>(dlg.LabelProxyUser), static_cast<QWidget*>(dlg.LabelProxyPassword)})
        EXPECT_FALSE(w->isEnabled()) << qPrintable(w->objectName());
    EXPECT_TRUE(dlg.EditIPaddress->isEnabled());
    click(dlg.RadioButtonHttp);
    EXPECT_TRUE(dlg.EditProxyUser->isEnabled());
    EXPECT_TRUE(dlg.EditProxyPassword->isEnabled());

    // The port takes digits only; the edits their limits.
    type(dlg.EditPortNum, "8a0");
    // The letter is dropped as typed, so "8a0" becomes "80".
    EXPECT_EQ(dlg.EditPortNum->text(), "80");

    click(dlg.CheckBoxUseProxy);
    EXPECT_FALSE(dlg.GroupBoxProxySetup->isVisible());
    // Closing the group brings back the exact closed height.
    EXPECT_EQ(dlg.height(), closedHeight);
    type(dlg.EditName, "abcdefghijklmnopqrstu");
    // The name is cut to 15 characters: 21 typed, 15 kept.
    EXPECT_EQ(dlg.EditName->text().size(), 15);
    EXPECT_EQ(dlg.Password->echoMode(), QLineEdit::Password);
    // The password is masked with '*' through the style hint the edit uses.
    EXPECT_EQ(dlg.Password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, dlg.Password), '*');
}

TEST_F(PasswordDlgTest, OfflineButtonShowsTheNoticeThenClosesWithOk)
{
    TPasswordDlg dlg(&keyring);
    // Records finished, to show that the dialog does not close until the notice is dismissed.
    QSignalSpy finished(&dlg, &QDialog::finished);
    // open() shows the dialog window-modal and returns at once, so the test goes on while it is
    // up.
    dlg.open();
    QTest::mouseClick(dlg.SpeedButtonOffLine, Qt::LeftButton);
    // The notice is a child of the dialog, found by its object name.
    QMessageBox* notice = dlg.findChild<QMessageBox*>("OfflineNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->text().startsWith(QString::fromUtf8("注意，离线模式查股票功能")));
    EXPECT_TRUE(finished.isEmpty());  // the dialog waits for the notice
    notice->button(QMessageBox::Ok)->click();
    ASSERT_EQ(finished.size(), 1);
    // OK on the notice finishes the dialog as accepted, with the offline choice set.
    EXPECT_EQ(finished.first().first().toInt(), int(QDialog::Accepted));
    EXPECT_TRUE(dlg.offlineChosen());
    // The offline path stores nothing.
    EXPECT_TRUE(commonValue("SaveInfo").isNull());

    // Each showing starts without the offline choice; Cancel rejects.
    dlg.open();
    EXPECT_FALSE(dlg.offlineChosen());
    QTest::mouseClick(dlg.BitBtnCancel, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(PasswordDlgTest, CaptionsFollowTheDisplayForm)
{
    // Each row sets the China flag and the traditional flag; the captions follow only the
    // traditional flag, as the two pairs of equal rows show.
    struct Case { bool china; bool traditional; const char* title; const char* save; const char* proxy; const char* notice; } cases[] = {
        {true, false, "账号确认", "保存口令", "使用代理服务器(Proxy server)", "注意，离线模式"},
        {false, false, "账号确认", "保存口令", "使用代理服务器(Proxy server)", "注意，离线模式"},
        {false, true, "賬號確認", "保存輸入", "使用代理伺服器(Proxy server)", "注意，離線模式"},
        {true, true, "賬號確認", "保存輸入", "使用代理伺服器(Proxy server)", "注意，離線模式"},
    };
    for (const Case& c : cases) {
        // The mode is set before the dialog is built, and the captions are checked straight after
        // construction.
        fixtures::setMode(c.china, c.traditional);
        TPasswordDlg dlg(&keyring);
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(dlg.CheckBoxSaveInfo->text(), QString::fromUtf8(c.save));
        EXPECT_EQ(dlg.CheckBoxUseProxy->text(), QString::fromUtf8(c.proxy));
        dlg.open();
        QTest::mouseClick(dlg.SpeedButtonOffLine, Qt::LeftButton);
        QMessageBox* notice = dlg.findChild<QMessageBox*>("OfflineNotice");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->text().startsWith(QString::fromUtf8(c.notice))) << qPrintable(notice->text());
        // Dismisses the notice so the dialog finishes before the next case.
        notice->button(QMessageBox::Ok)->click();
    }
}

TEST_F(PasswordDlgTest, MemoShowsTheStoredTextAndScrolls)
{
    // The server's memo in GB bytes, China mode.
    QByteArray memo = CodePage::encodeGb(u"欢迎使用");
    // Thirty more lines with CR LF breaks make the memo taller than its window, so it has to
    // scroll.
    for (int i = 0; i < 30; ++i)
        memo += "\r\nline " + QByteArray::number(i);
    setCommonValue("ChinaLoginMemoContent", memo);
    TPasswordDlg dlg(&keyring);
    EXPECT_TRUE(dlg.MemoMsg->toPlainText().startsWith(QString::fromUtf8("欢迎使用")));
    // The memo's parent is the window it scrolls in.
    const int windowHeight = dlg.MemoMsg->parentWidget()->height();
    EXPECT_GT(dlg.MemoMsg->height(), windowHeight);  // as high as its text

    dlg.open();
    EXPECT_TRUE(dlg.memoScrolling());
    EXPECT_EQ(dlg.memoTop(), 0);
    // Drive the timer by hand: up until the bottom meets the window's bottom, then a
    // pause, then down.
    const int travel = dlg.MemoMsg->height() - windowHeight;
    // Each tick moves the memo up one pixel at the step interval; a memo 300 high in a window 100
    // high would take 200 ticks to reach a top of -200.
    for (int i = 0; i < travel; ++i)
        dlg.memoTick();
    EXPECT_EQ(dlg.memoTop(), -travel);
    EXPECT_EQ(dlg.memoInterval(), TPasswordDlg::kMemoStepMs);
    // At the bottom the next tick does not move but switches to the pause interval; the tick after
    // that starts back down, one pixel at a time.
    dlg.memoTick();
    EXPECT_EQ(dlg.memoTop(), -travel);
    EXPECT_EQ(dlg.memoInterval(), TPasswordDlg::kMemoPauseMs);
    dlg.memoTick();
    EXPECT_EQ(dlg.memoTop(), -travel + 1);

    // A click stops it and shows the whole memo with scroll bars.
    QTest::mouseClick(dlg.MemoMsg->viewport(), Qt::LeftButton);
    EXPECT_FALSE(dlg.memoScrolling());
    EXPECT_EQ(dlg.memoTop(), 0);
    EXPECT_EQ(dlg.MemoMsg->height(), windowHeight);
    EXPECT_EQ(dlg.MemoMsg->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Nothing stored: the built-in help text of the mode.
    setCommonValue("ChinaLoginMemoContent", "");
    TPasswordDlg help(&keyring);
    EXPECT_TRUE(help.MemoMsg->toPlainText().contains(QString::fromUtf8("账号名称或密码有误")));
    // Rejecting the dialog stops the scrolling.
    dlg.reject();
    EXPECT_FALSE(dlg.memoScrolling());
}

TEST_F(PasswordDlgTest, AutomaticConfirmation)
{
    TPasswordDlg dlg(&keyring);
    dlg.open();
    // Accepts without any clicks; with the save box unticked it stores SaveInfo 0.
    dlg.confirmAutomatically("demo", "pw", false);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.entries().user, "demo");
    EXPECT_EQ(dlg.entries().password, "pw");
    EXPECT_EQ(commonValue("SaveInfo"), "0");

    dlg.open();
    // Empty name and password with the offline choice: accepted at once, and unlike the offline
    // button no notice is created.
    dlg.confirmAutomatically({}, {}, true);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.offlineChosen());
    EXPECT_EQ(dlg.findChild<QMessageBox*>("OfflineNotice"), nullptr);
}

}  // namespace
