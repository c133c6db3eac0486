#pragma once

// The usage agreement, shown once before the first login; its acceptance is kept in
// the settings store. Cancel closes the program.

#include <QDialog>

class QPushButton;
class QTextEdit;

class TAgreementDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAgreementDlg(QWidget* parent = nullptr);

    static QString agreementText();

    // Shown from the menu later on: read only, without Cancel.
    void setCancelVisible(bool visible);

    QTextEdit* text() const { return m_text; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QTextEdit* m_text = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
