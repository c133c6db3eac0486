/*
 * A stay-on-top picker that searches a stock directory as the user types and hands the chosen
 * stock to a callback. openFor() stores the owner, a copy of the directory and the callback;
 * showPicker() shows the picker, optionally with a first typed character. Each text change updates
 * the caption and runs searchStocks() into m_hits and the list. Enter or a double click runs
 * choose(), which hides the picker and passes on the selected hit. The event filter keeps typing
 * in the edit field and sends navigation keys to the list.
 */
#include "userstocks/ui/StockPicker.h"
#include "userstocks/ui/DialogBoxes.h"

#include "foundation/CodePage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>

TDlgUserSelectStock::TDlgUserSelectStock(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgUserSelectStock"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(title());
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("SelectEdit"));
    m_edit->setAccessibleName(CodePage::displayText("股票代號或名稱", "股票代号或名称"));
    m_edit->setToolTip(CodePage::displayText("輸入代號、名稱或名稱的拼音首字母", "输入代号、名称或名称的拼音首字母"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("SelectList"));
    m_list->setAccessibleName(title());
    m_list->setUniformItemSizes(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(m_edit);
    layout->addWidget(m_list, 1);
    resize(240, 300);
    m_edit->installEventFilter(this);
    m_list->installEventFilter(this);
    // The viewport is watched because mouse clicks land on it, not on the list itself.
    m_list->viewport()->installEventFilter(this);
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        updateCaption();
        runSearch();
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { choose(); });
}

QString TDlgUserSelectStock::title()
{
    return CodePage::isChinaMode() ? QString::fromUtf8("股名表列") : QString::fromUtf8("股名表");
}

void TDlgUserSelectStock::openFor(QObject* owner, std::vector<STOCK_NAME> directory, Chosen chosen)
{
    m_owner = owner;
    m_directory = std::move(directory);
    m_chosen = std::move(chosen);
    // A new owner starts without a pending search; showPicker() sets it again when it is given a
    // first character.
    m_searchOnShow = false;
}

void TDlgUserSelectStock::openFor(QObject* owner, const MarketStore& store, Chosen chosen)
{
    // The picker searches its own copy of the store's entries.
    openFor(owner, std::vector<STOCK_NAME>(store.entries(), store.entries() + store.count()), std::move(chosen));
}

void TDlgUserSelectStock::setSearchText(const QString& text)
{
    // Blocked so that no search or caption update runs before the picker is shown; showEvent()
    // runs the search when m_searchOnShow is set.
    const QSignalBlocker block(m_edit);
    m_edit->setText(text);
}

void TDlgUserSelectStock::showPicker(const QString& firstChar)
{
    // Taken before show() and activateWindow(), which make the picker the active window.
    QWidget* foreground = QApplication::activeWindow();
    if (!firstChar.isEmpty()) {
        setSearchText(firstChar);
        m_searchOnShow = true;
    }
    show();
    if (foreground && foreground != this) {
        const QRect r = foreground->frameGeometry();
        // QRect's right() and bottom() are inclusive, hence the + 1. Example: a window from x 0
        // and 800 wide has right() 799; a 240-wide picker goes to x 560 and ends flush at 800.
        move(r.right() - frameGeometry().width() + 1, r.bottom() - frameGeometry().height() + 1);
    }
    raise();
    activateWindow();
    m_edit->setFocus();
    // The cursor goes after the first character, with nothing selected, so the next key appends to
    // it.
    m_edit->end(false);
}

void TDlgUserSelectStock::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    setWindowTitle(title());
    // The title is reset first; updateCaption() then adds the hint of the current text.
    if (m_searchOnShow)
        runSearch();
    updateCaption();
}

void TDlgUserSelectStock::updateCaption()
{
    // Taiwan mode: the Zhuyin symbols of the last typed letter.
    const QString t = m_edit->text();
    QString hint;
    // Only outside China mode, from the last character. Example: the title becomes the base title
    // followed by the hint in parentheses.
    if (!CodePage::isChinaMode() && !t.isEmpty())
        hint = userstocks::zhuyinHint(t.back(), CodePage::isGbDisplay());
    setWindowTitle(hint.isEmpty() ? title() : title() + QLatin1Char('(') + hint + QLatin1Char(')'));
}

void TDlgUserSelectStock::runSearch()
{
    const QByteArray typed = CodePage::fromInput(m_edit->text());
    m_hits = userstocks::searchStocks(typed, m_directory.data(), int(m_directory.size()), CodePage::isChinaMode(),
                                      CodePage::isChinaMode() || CodePage::isGbDisplay());
    m_list->clear();
    for (const userstocks::SearchHit& h : m_hits)
        m_list->addItem(h.text);
    if (!m_hits.empty())
        m_list->setCurrentRow(0);
}

void TDlgUserSelectStock::choose()
{
    const int row = m_list->currentRow();
    // Without a selected hit a warning is shown and the picker stays open.
    if (m_hits.empty() || row < 0 || row >= int(m_hits.size())) {
        userstocks::showBox(this, QMessageBox::Warning, QStringLiteral("*** 注意 ***"),
                            userstocks::tx("抱歉，您鍵入的資料可能有誤，無法提供查詢，請重新輸入",
                                           "抱歉，您键入的资料可能有误，无法提供查询，请重新输入"),
                            "PickerEmptyBox");
        return;
    }
    const STOCK_NAME chosen = m_hits[size_t(row)].stock;   // a copy: the next search replaces the list
    // Hidden before the callback, which then runs with the picker already closed. The callback
    // runs only when an owner was given.
    hide();
    if (m_owner && m_chosen)
        m_chosen(chosen);
}

bool TDlgUserSelectStock::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Escape: hide(); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: choose(); return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (watched == m_edit) {
                // Up, Down, Home, End, PageUp and PageDown typed in the edit field move the list's
                // selection; consuming them keeps the edit's cursor where it is.
                QApplication::sendEvent(m_list, event);
                return true;
            }
            return false;
        default:
            // A printable key pressed in the list is sent to the edit field at its end, so typing
            // goes on while the list has focus.
            if (watched == m_list && !key->text().isEmpty()) {
                m_edit->setFocus();
                m_edit->end(false);
                QApplication::sendEvent(m_edit, event);
                return true;
            }
            return false;
        }
    }
    // The release is not consumed, so the list still handles the click; only the focus returns to
    // the edit field.
    if (event->type() == QEvent::MouseButtonRelease && watched == m_list->viewport())
        m_edit->setFocus();
    return QDialog::eventFilter(watched, event);
}
