#pragma once

// The login dialog: account name and password, the proxy settings, the two options
// (remember the entries; save data for offline viewing), the offline mode, and the
// server's login memo scrolling beside the logo.
//
// Its values live under "\Common" of the application key (LoginValues); remembered
// passwords go to the desktop keyring (PasswordKeyring), never to the settings file.
// Without a keyring, passwords are not remembered and the dialog says so.

#include "mainframe/LoginSettings.h"
#include "mainframe/PasswordKeyring.h"

#include <QDialog>
#include <QIcon>
#include <QTimer>

class QPainter;

// The program's logo (a disc with a rising line), drawn into `area`; and the program
// icon made from it.
void drawProgramLogo(QPainter& p, const QRectF& area);
QIcon programIcon();

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QWidget;

class TPasswordDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMemoFirstIntervalMs = 5000;
    static constexpr int kMemoStepMs = 33;
    static constexpr int kMemoPauseMs = 5000;

    // keyring may be null: nothing is remembered. The dialog centres itself on `frame`.
    explicit TPasswordDlg(PasswordKeyring* keyring, QWidget* frame = nullptr);
    ~TPasswordDlg() override;

    // The dialog's captions in the form of the display flag (creation applies them).
    void applyCaptions();
    // Fills the controls from the settings store and the keyring (creation does it).
    void restoreEntries();
    // The memo: the stored login memo, else the built-in help text.
    void fillMemo();

    // After OK: what the connection uses.
    LoginEntries entries() const;
    ProxyChoice proxyChoice() const { return m_proxy; }
    // OK came from the offline button (or an automatic offline confirmation).
    bool offlineChosen() const { return m_offline; }
    bool saveDataChecked() const;

    // False once it is known that no keyring answers.
    bool keyringAvailable() const { return m_keyringState != KeyringState::Unavailable; }

    // Demo and test runs: fill in the entries and confirm as the user would, without
    // any further dialog (the offline notice is not shown).
    void confirmAutomatically(const QString& name, const QString& password, bool offline);

    // ---- controls, named as the form names them ----
    QWidget* PanelLogo = nullptr;
    QTextEdit* MemoMsg = nullptr;
    QLabel* LabelName = nullptr;
    QLineEdit* EditName = nullptr;
    QLabel* LabelPassword = nullptr;
    QLineEdit* Password = nullptr;
    QCheckBox* CheckBoxSaveInfo = nullptr;
    QLabel* LabelKeyring = nullptr;
    QCheckBox* CheckBoxOffline = nullptr;
    QPushButton* SpeedButtonOffLine = nullptr;
    QPushButton* BitBtnOK = nullptr;
    QPushButton* BitBtnCancel = nullptr;
    QCheckBox* CheckBoxUseProxy = nullptr;
    QGroupBox* GroupBoxProxySetup = nullptr;
    QLabel* LabelIPaddress = nullptr;
    QLineEdit* EditIPaddress = nullptr;
    QLabel* LabelPortNum = nullptr;
    QLineEdit* EditPortNum = nullptr;
    QLabel* LabelProxyUser = nullptr;
    QLineEdit* EditProxyUser = nullptr;
    QLabel* LabelProxyPassword = nullptr;
    QLineEdit* EditProxyPassword = nullptr;
    QRadioButton* RadioButtonHttp = nullptr;
    QRadioButton* RadioButtonSocks5 = nullptr;
    QRadioButton* RadioButtonSocks4 = nullptr;
    QLabel* LabelGroup = nullptr;
    QComboBox* ComboBoxGroupName = nullptr;
    QLabel* LabelServerIP = nullptr;

    // Memo scrolling state, for tests.
    bool memoScrolling() const { return m_memoTimer.isActive(); }
    int memoTop() const;
    int memoInterval() const { return m_memoTimer.interval(); }
    // One step of the memo timer (the timer calls it; so can tests).
    void memoTick();

    void done(int result) override;

signals:
    // The keyring answered for the first time, or turned out to be missing.
    void keyringStateChanged(bool available);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class KeyringState { Unknown, Available, Unavailable };

    void buildControls();
    void layoutControls();
    void onProxyToggled(bool on);
    void onProxyKindChanged();
    void onOk();
    void onOfflineButton();
    void stopMemoScrolling(bool expand);
    LoginValues currentValues() const;
    void noteKeyring(PasswordKeyring::Status status);
    void rememberSecrets(bool remember);

    PasswordKeyring* m_keyring;
    QWidget* m_frame;
    KeyringState m_keyringState = KeyringState::Unknown;
    ProxyChoice m_proxy;
    bool m_offline = false;
    bool m_passwordEdited = false;
    bool m_proxyPasswordEdited = false;

    QTimer m_memoTimer;
    int m_memoDirection = -1;  // -1 moves the memo up, +1 down
    bool m_memoExpanded = false;

    int m_okBottom = 0;
    int m_groupBottom = 0;
};
