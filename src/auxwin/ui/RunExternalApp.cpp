/*
 * A dialog for keeping and starting the user's outside programs, in two modes. Set-up mode shows
 * the edits with Add and Remove and the move buttons, while run mode hides them and shows the Run
 * button. The list lives in m_list and is mirrored into m_listWidget by refill after every change,
 * so a widget row indexes m_list.apps directly. Adding and moving save the list at once; removing
 * does not. Starting goes through m_starter and launchProgram, and every failure is shown by
 * report in a non-blocking message box.
 */
#include "auxwin/ui/RunExternalApp.h"

#include "foundation/CodePage.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString tx(const char* big5, const char* gb)
{
    return CodePage::text(big5, gb);
}

QString dx(const char* big5, const char* gb)
{
    return CodePage::displayText(big5, gb);
}

// Creates a text-only tool button whose tooltip also serves as its accessible name.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

}  // namespace

// The list entries and the desktop tools both start through m_starter.
TFormExternalApp::TFormExternalApp(QWidget* parent) : QDialog(parent), m_starter(defaultProgramStarter())
{
    setObjectName(QStringLiteral("FormExternalApp"));
    setWindowTitle(dx("外部功能 Foreign function", "外部功能 Foreign function"));
    // The dialog uses the program font's families at 9 points; the list later uses the same
    // families at 13 points.
    const ProgramFont pf = CodePage::programFont();
    QFont f;
    f.setFamilies(pf.families);
    f.setPointSize(9);
    setFont(f);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 5);

    // The set-up group: the three edits, browse, add and remove.
    m_setupGroup = new QGroupBox(dx("程式管理 Setup (新增,修改完成後,請按 '加入' 鍵)", "程序管理 Setup (新增,修改完成后,请按 '加入' 键)"), this);
    m_setupGroup->setObjectName(QStringLiteral("SetupGroup"));
    auto* g = new QGridLayout(m_setupGroup);
    // Each edit gets a buddy label and takes the label text as its accessible name; grid rows 0 to
    // 2 hold the title, the file and the directory.
    auto edit = [this, g](int row, const QString& label, const char* name) {
        auto* l = new QLabel(label, m_setupGroup);
        auto* e = new QLineEdit(m_setupGroup);
        e->setObjectName(QString::fromLatin1(name));
        e->setAccessibleName(label);
        l->setBuddy(e);
        g->addWidget(l, row, 0);
        g->addWidget(e, row, 1);
        return e;
    };
    m_title = edit(0, tx("顯示名稱 Title", "显示名称 Title"), "EditTitle");
    m_file = edit(1, tx("執行文件位置與名稱 File name", "执行文件位置与名称 File Name"), "EditFileName");
    m_dir = edit(2, tx("執行文件位置 File Dir", "执行文件位置 File Dir"), "EditFileDir");
    auto* browse = new QPushButton(tx("瀏覽 Browse", "浏览 Browse"), m_setupGroup);
    browse->setObjectName(QStringLiteral("ButtonBrowse"));
    g->addWidget(browse, 1, 2);
    auto* addRemove = new QHBoxLayout;
    auto* add = new QPushButton(tx("加入", "加入"), m_setupGroup);
    add->setObjectName(QStringLiteral("ButtonAdd"));
    add->setToolTip(dx("加入 Add", "加入 Add"));
    auto* remove = new QPushButton(tx("移除", "移除"), m_setupGroup);
    remove->setObjectName(QStringLiteral("ButtonRemove"));
    remove->setToolTip(dx("移除 Remove", "移除 Remove"));
    addRemove->addStretch(1);
    addRemove->addWidget(add);
    addRemove->addWidget(remove);
    g->addLayout(addRemove, 3, 0, 1, 3);
    root->addWidget(m_setupGroup);

    // The run group: the list with the move buttons.
    m_runGroup = new QGroupBox(dx("程式執行 Execute", "程序执行 Execute"), this);
    m_runGroup->setObjectName(QStringLiteral("RunGroup"));
    auto* rl = new QHBoxLayout(m_runGroup);
    m_listWidget = new QListWidget(m_runGroup);
    m_listWidget->setObjectName(QStringLiteral("ListApps"));
    m_listWidget->setAccessibleName(dx("外部程式", "外部程序"));
    QFont lf = f;
    lf.setPointSize(13);
    m_listWidget->setFont(lf);
    rl->addWidget(m_listWidget, 1);
    auto* moves = new QVBoxLayout;
    m_up = toolButton(m_runGroup, "ButtonUp", QStringLiteral("▲"), dx("上移 Move Up", "上移 Move Up"));
    m_down = toolButton(m_runGroup, "ButtonDown", QStringLiteral("▼"), dx("下移 Move down", "下移 Move down"));
    moves->addWidget(m_up);
    moves->addWidget(m_down);
    moves->addStretch(1);
    rl->addLayout(moves);
    root->addWidget(m_runGroup, 1);

    // The desktop's tools and the run button.
    auto* bottom = new QHBoxLayout;
    m_calc = toolButton(this, "ButtonCalc", dx("計算機 Calc", "计算机 Calc"), dx("計算機 Calc", "计算机 Calc"));
    m_editor = toolButton(this, "ButtonNotepad", dx("記事本 Notepad", "记事本 Notepad"), dx("記事本 Notepad", "记事本 Notepad"));
    m_writer = toolButton(this, "ButtonWordPad", dx("寫字版 WordPad", "写字版 WordPad"), dx("寫字版 WordPad", "写字版 WordPad"));
    bottom->addWidget(m_calc);
    bottom->addWidget(m_editor);
    bottom->addWidget(m_writer);
    bottom->addStretch(1);
    m_run = new QPushButton(dx("執行 Yes", "执行 Yes"), this);
    m_run->setObjectName(QStringLiteral("ButtonRun"));
    m_run->setDefault(true);
    bottom->addWidget(m_run);
    root->addLayout(bottom);

    connect(browse, &QPushButton::clicked, this, [this] {
        // The file dialog is opened non-modally with open() and deleted when closed; the chosen
        // path arrives in fileChosen through fileSelected.
        auto* dialog = new QFileDialog(this, tx("瀏覽 Browse", "浏览 Browse"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilters({tx("執行文件 (*)", "执行文件 (*)")});
        connect(dialog, &QFileDialog::fileSelected, this, &TFormExternalApp::fileChosen);
        dialog->open();
    });
    connect(add, &QPushButton::clicked, this, [this] { addEntry(true); });
    connect(remove, &QPushButton::clicked, this, &TFormExternalApp::removeSelected);
    connect(m_up, &QToolButton::clicked, this, [this] { moveSelected(-1); });
    connect(m_down, &QToolButton::clicked, this, [this] { moveSelected(1); });
    // Only a click copies an entry into the edits; moving the current row with the keyboard does
    // not.
    connect(m_listWidget, &QListWidget::itemClicked, this, [this] { selectionChanged(); });
    connect(m_listWidget, &QListWidget::itemDoubleClicked, this, [this] { runSelected(); });
    connect(m_run, &QPushButton::clicked, this, &TFormExternalApp::runSelected);
    connect(m_calc, &QToolButton::clicked, this, [this] { startTool(m_tools.calculator); });
    connect(m_editor, &QToolButton::clicked, this, [this] { startTool(m_tools.textEditor); });
    connect(m_writer, &QToolButton::clicked, this, [this] { startTool(m_tools.wordProcessor); });

    // The stored list, as if the user had added each entry (no saving, no beep).
    m_list.apps = ExternalAppList::load();
    refill(0);
    // Buttons for tools not found on the search path are hidden by setDesktopTools.
    setDesktopTools(DesktopTools::find());
    layoutForMode();
}

void TFormExternalApp::setDesktopTools(const DesktopTools& tools)
{
    m_tools = tools;
    // A tool that was not found hides its button, so these buttons never reach startTool with an
    // empty program.
    m_calc->setVisible(!tools.calculator.isEmpty());
    m_editor->setVisible(!tools.textEditor.isEmpty());
    m_writer->setVisible(!tools.wordProcessor.isEmpty());
}

void TFormExternalApp::setSetupMode(bool on)
{
    m_setupMode = on;
    layoutForMode();
}

void TFormExternalApp::layoutForMode()
{
    m_setupGroup->setVisible(m_setupMode);
    m_up->setVisible(m_setupMode);
    m_down->setVisible(m_setupMode);
    m_run->setVisible(!m_setupMode);
    // Run mode makes the first row current and focuses the list, so Enter starts that entry
    // straight away.
    if (!m_setupMode) {
        if (m_listWidget->count() > 0)
            m_listWidget->setCurrentRow(0);
        m_listWidget->setFocus();
    }
    // The dialog shrinks or grows to what its visible parts need.
    adjustSize();
}

void TFormExternalApp::showForMode(bool setupMode)
{
    setSetupMode(setupMode);
    // Modality has to be set before open(), which returns at once instead of running its own event
    // loop.
    setWindowModality(Qt::ApplicationModal);
    open();
    if (!setupMode)
        m_listWidget->setFocus();
}

void TFormExternalApp::refill(int select)
{
    // The widget is rebuilt from m_list.apps in order, so row i shows m_list.apps[i]; an
    // out-of-range select, such as -1 for an empty list, leaves no current row.
    m_listWidget->clear();
    for (const EXTERNAL_APP& a : m_list.apps)
        m_listWidget->addItem(a.title);
    if (select >= 0 && select < m_listWidget->count())
        m_listWidget->setCurrentRow(select);
}

void TFormExternalApp::selectionChanged()
{
    const int row = m_listWidget->currentRow();
    if (row < 0 || row >= m_list.apps.size())
        return;
    // The entry goes into the edits so it can be changed and added again; with the same file name,
    // add replaces it in place.
    const EXTERNAL_APP& a = m_list.apps[row];
    m_title->setText(a.title);
    m_file->setText(a.fileName);
    m_dir->setText(a.directory);
}

void TFormExternalApp::fileChosen(const QString& path)
{
    const QFileInfo info(path);
    // The file and the directory get native separators; the title defaults to the bare file name
    // and can be edited before Add.
    m_file->setText(QDir::toNativeSeparators(info.absoluteFilePath()));
    m_dir->setText(QDir::toNativeSeparators(info.absolutePath()));
    m_title->setText(info.fileName());
}

void TFormExternalApp::report(const QString& text)
{
    // The text is kept in m_lastMessage; the box shows it as plain text and deletes itself when
    // closed.
    m_lastMessage = text;
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAccessibleName(text);
    box->open();
}

void TFormExternalApp::addEntry(bool userClick)
{
    // White space around each field is trimmed before checking, so a field of blanks counts as
    // empty.
    const EXTERNAL_APP app{m_title->text().trimmed(), m_file->text().trimmed(), m_dir->text().trimmed()};
    if (app.title.isEmpty() || app.fileName.isEmpty() || app.directory.isEmpty()) {
        QApplication::beep();
        report(dx("顯示名稱、文件名稱、文件位置，需要填入相關資料", "显示名称、文件名称、文件位置，需要填入相关资料"));
        return;
    }
    // "," and ";" separate the stored records: such a text could not be read back.
    if (!ExternalAppList::storable(app.title) || !ExternalAppList::storable(app.fileName) ||
        !ExternalAppList::storable(app.directory)) {
        QApplication::beep();
        report(dx("顯示名稱、文件名稱、文件位置，不可含有「,」或「;」", "显示名称、文件名称、文件位置，不可含有“,”或“;”"));
        return;
    }
    // add returns either the replaced entry's index or the new last index, which refill then
    // selects.
    const int index = m_list.add(app);
    refill(index);
    m_title->clear();
    m_file->clear();
    m_dir->clear();
    // Only a click beeps and saves; a call with false changes the list in memory only.
    if (userClick) {
        QApplication::beep();
        ExternalAppList::save(m_list.apps);
    }
}

void TFormExternalApp::removeSelected()
{
    const int row = m_listWidget->currentRow();
    if (row < 0 || row >= m_list.apps.size())
        return;
    // No is the default, so Enter alone does not remove; the answer arrives through finished
    // because open() does not block.
    auto* box = new QMessageBox(QMessageBox::Question, dx("詢問", "询问"),
                                QStringLiteral("%1 Remove %2 ?").arg(dx("是否移除", "是否移除"), m_list.apps[row].fileName),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("RemoveQuestion"));
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            removeSelectedConfirmed();
    });
    box->open();
}

void TFormExternalApp::removeSelectedConfirmed()
{
    // The current row is read again here, after the question was answered.
    const int row = m_listWidget->currentRow();
    if (row < 0 || row >= m_list.apps.size())
        return;
    // Saved by the next add or move.
    m_list.remove(row);
    // The same index stays selected, or the new last one: removing row 2 of 3 selects row 1, and
    // removing the only entry selects none.
    refill(qMin(row, int(m_list.apps.size()) - 1));
    m_title->clear();
    m_file->clear();
    m_dir->clear();
}

void TFormExternalApp::moveSelected(int direction)
{
    const int row = m_listWidget->currentRow();
    if (row >= 0 && row < m_list.apps.size())
        refill(m_list.move(row, direction));
    // The list is saved even when nothing moved, such as when the top row is moved up.
    ExternalAppList::save(m_list.apps);
}

void TFormExternalApp::runSelected()
{
    const int row = m_listWidget->currentRow();
    // In set-up mode the Run button is hidden, and a double-click or Enter on the list only closes
    // the dialog without starting anything.
    if (!m_setupMode) {
        if (row < 0 || row >= m_list.apps.size())
            return;   // an empty list: nothing to run
        const EXTERNAL_APP& a = m_list.apps[row];
        const LaunchResult r = launchProgram(m_starter, a.fileName, a.directory);
        // A failed start keeps the dialog open after the message; only a successful start accepts
        // it.
        if (!r.started) {
            report(dx("無法執行 %1：%2", "无法执行 %1：%2").arg(a.title, r.error));
            return;
        }
    }
    accept();
}

void TFormExternalApp::startTool(const QString& program)
{
    if (program.isEmpty())
        return;
    // Desktop tools start in the home directory, and the message names the program by its file
    // name only.
    const LaunchResult r = launchProgram(m_starter, program, QDir::homePath());
    if (!r.started)
        report(dx("無法執行 %1：%2", "无法执行 %1：%2").arg(QFileInfo(program).fileName(), r.error));
}

void TFormExternalApp::keyPressEvent(QKeyEvent* event)
{
    // Return or Enter while the list has the focus goes to runSelected directly; other keys, and
    // Enter elsewhere, get the dialog's usual handling, such as its default button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_listWidget->hasFocus()) {
        runSelected();
        return;
    }
    QDialog::keyPressEvent(event);
}
