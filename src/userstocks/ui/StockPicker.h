#pragma once

// The stock picker "股名表": a small searchable list of the whole stock directory.
// An owner opens it with a copy of the directory and a callback, and shows it (not
// modal); the chosen stock comes back through the callback as a copy. Used by the
// function windows, the group manager and the settings dialog.

#include "userstocks/StockSearch.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <vector>

class QLineEdit;
class QListWidget;

class TDlgUserSelectStock : public QDialog {
    Q_OBJECT
public:
    using Chosen = std::function<void(const STOCK_NAME&)>;

    explicit TDlgUserSelectStock(QWidget* parent = nullptr);

    // A new owner: its copy of the directory and where the chosen stock goes. `owner`
    // ends the callback when it is destroyed first.
    void openFor(QObject* owner, std::vector<STOCK_NAME> directory, Chosen chosen);
    // The same with a copy of the whole directory of `store`.
    void openFor(QObject* owner, const MarketStore& store, Chosen chosen);
    QObject* owner() const { return m_owner; }
    void setSearchText(const QString& text);
    void setSearchOnShow(bool on) { m_searchOnShow = on; }
    // Shows the picker near the window that was in the foreground, optionally with a
    // first typed character.
    void showPicker(const QString& firstChar = {});

    // The search of the current text (also run on every change).
    void runSearch();
    const std::vector<userstocks::SearchHit>& results() const { return m_hits; }
    QLineEdit* editField() const { return m_edit; }
    QListWidget* listBox() const { return m_list; }
    // Hides the picker and reports the selected entry (a message when the list is empty).
    void choose();

    static QString title();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateCaption();

    QLineEdit* m_edit = nullptr;
    QListWidget* m_list = nullptr;
    QPointer<QObject> m_owner;
    Chosen m_chosen;
    std::vector<STOCK_NAME> m_directory;
    std::vector<userstocks::SearchHit> m_hits;
    bool m_searchOnShow = false;
};
