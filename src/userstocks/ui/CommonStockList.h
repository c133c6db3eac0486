#pragma once

// The common stock list window (`TFormCommonStockList`): the server's common lists
// (type 200, kept by the market store) as a two-level tree, list titles as groups and
// list keys as the lists inside them. Choosing a list hands its stocks on (the main
// frame gives them to the foremost function window as its stock list). Nodes are only
// added; a list received again under the same title and key keeps its node, and the
// store replaces the stocks behind it.

#include "market/MarketStore.h"

#include <QDialog>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class TFormCommonStockList : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIndexRole = Qt::UserRole + 1;

    TFormCommonStockList(const MarketStore& store, QWidget* parent = nullptr);

    QTreeWidget* tree() const { return m_tree; }
    // Adds the group and list nodes of every list the store holds (the copies of the
    // title and key for the display's code page).
    void refreshFromStore();
    // The group with this title (appended when new), inside it the list with this key
    // (appended when new); the list node carries `index`.
    void addList(const QString& title, const QString& key, int index);
    // Hands on the stocks of list `index`: nothing for an index outside the store's lists.
    void chooseList(int index);

signals:
    // The entries of the chosen list whose key is not empty, in order.
    void listChosen(const std::vector<STOCK_NAME>& stocks);

private:
    void itemClicked(QTreeWidgetItem* item);
    void currentChanged(QTreeWidgetItem* current);
    void expanding(QTreeWidgetItem* item);

    const MarketStore& m_store;
    QTreeWidget* m_tree;
    QTreeWidgetItem* m_justChosen = nullptr;   // became current with the click under way
};
