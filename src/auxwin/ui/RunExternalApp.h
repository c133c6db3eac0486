#pragma once

// The external-programs form (caption "外部功能 Foreign function"): in set-up mode
// (the main menu's "External Run") the user edits the list of outside programs,
// choosing them with a file dialog; in run mode (F12 in a function window) the chosen
// program starts. The desktop's calculator, text editor and word processor have
// buttons of their own, shown only when such a program is installed. A start that
// fails is reported.

#include "auxwin/ExternalApps.h"

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

class TFormExternalApp : public QDialog {
    Q_OBJECT
public:
    explicit TFormExternalApp(QWidget* parent = nullptr);

    // Set-up mode edits the list; run mode starts the chosen program.
    void setSetupMode(bool on);
    bool isSetupMode() const { return m_setupMode; }
    // Lays the form out for its mode and opens it (window-modal, no nested loop).
    void showForMode(bool setupMode);

    void setProgramStarter(ProgramStarter starter) { m_starter = std::move(starter); }
    void setDesktopTools(const DesktopTools& tools);

    const QList<EXTERNAL_APP>& apps() const { return m_list.apps; }
    QListWidget* list() const { return m_listWidget; }
    QLineEdit* titleEdit() const { return m_title; }
    QLineEdit* fileEdit() const { return m_file; }
    QLineEdit* dirEdit() const { return m_dir; }
    QPushButton* runButton() const { return m_run; }
    // The text of the last message shown ("" none yet).
    const QString& lastMessage() const { return m_lastMessage; }

    // ---- the buttons' actions ----
    // Fills the three edits from a chosen file.
    void fileChosen(const QString& path);
    void addEntry(bool userClick = true);
    void removeSelected();   // asks first
    void removeSelectedConfirmed();
    void moveSelected(int direction);
    // Run mode: starts the selected program, then closes the dialog (also when it
    // could not start: the failure is reported).
    void runSelected();
    void startTool(const QString& program);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refill(int select);
    void selectionChanged();
    void report(const QString& text);
    void layoutForMode();

    bool m_setupMode = false;
    ExternalAppList m_list;
    ProgramStarter m_starter;
    QString m_lastMessage;
    QGroupBox* m_setupGroup = nullptr;
    QGroupBox* m_runGroup = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_file = nullptr;
    QLineEdit* m_dir = nullptr;
    QListWidget* m_listWidget = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QPushButton* m_run = nullptr;
    QToolButton* m_calc = nullptr;
    QToolButton* m_editor = nullptr;
    QToolButton* m_writer = nullptr;
    DesktopTools m_tools;
};
