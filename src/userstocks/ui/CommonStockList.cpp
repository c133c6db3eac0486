/*
 * Shows the store's common stock lists in a non-modal window that stays on top, as a tree with
 * list titles as groups and list keys as the lists inside them. refreshFromStore() rebuilds the
 * tree through addList() and restores the open group and the current node. Choosing a list, by a
 * click or by a change of the current item, calls chooseList(), which emits the list's filled
 * entries. m_justChosen is shared by currentChanged() and itemClicked() so that one mouse click
 * sends a list once. expanding() keeps a single group open.
 */
#include "userstocks/ui/CommonStockList.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "foundation/PlainText.h"
#include "market/MarketStore.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

TFormCommonStockList::TFormCommonStockList(const MarketStore& store, QWidget* parent)
    : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("FormCommonStockList"));
    setWindowTitle(CodePage::isGbDisplay() ? QString::fromUtf8("定制型股票池") : QString::fromUtf8("定製型股票列表"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setModal(false);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("ListTree"));
    m_tree->setAccessibleName(windowTitle());
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setRootIsDecorated(false);
    m_tree->setIndentation(23);
    // A single click already opens and closes a group in itemClicked(), so a double click must not
    // toggle it again.
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setMouseTracking(true);
    QFont f;
    f.setFamilies(CodePage::programFont().families);
    f.setPointSize(11);
    m_tree->setFont(f);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tree);
    connect(m_tree, &QTreeWidget::itemClicked, this, &TFormCommonStockList::itemClicked);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TFormCommonStockList::currentChanged);
    connect(m_tree, &QTreeWidget::itemExpanded, this, &TFormCommonStockList::expanding);
    resize(260, 360);
}

void TFormCommonStockList::refreshFromStore()
{
    // The tree is built anew from the store's lists (lists the store dropped, at a
    // disconnect say, go with their nodes); the open group and the current list stay
    // where they were when they still exist, without sending the list again.
    QString openGroup;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (m_tree->topLevelItem(i)->isExpanded())
            openGroup = m_tree->topLevelItem(i)->text(0);
    const QTreeWidgetItem* was = m_tree->currentItem();
    const QString currentGroup = was ? (was->parent() ? was->parent()->text(0) : was->text(0)) : QString();
    const QString currentList = was && was->parent() ? was->text(0) : QString();
    // With the tree's signals blocked, clearing it and restoring the current item send no list,
    // and restoring the open group does not run expanding().
    const QSignalBlocker quiet(m_tree);
    // clear() deletes every node, so the stored pointer must not outlive it.
    m_justChosen = nullptr;
    m_tree->clear();

    // Copy 1 of a record is for GB display, copy 2 for Big5 display.
    const bool gb = CodePage::isGbDisplay();
    const auto& lists = m_store.commonLists();
    for (int i = 0; i < int(lists.size()); ++i) {
        const COMMON_STOCK_LIST& l = lists[std::size_t(i)];
        // Example: in GB display the title and key are read from copy 1 and decoded as GB;
        // otherwise copy 2 is decoded as Big5.
        const int copy = gb ? 1 : 2;
        auto decode = [gb](QByteArrayView bytes) {
            return gb ? CodePage::decodeGb(bytes) : CodePage::decodeBig5(bytes);
        };
        // Lists with the same decoded title and key share one node, which keeps the index of the
        // last of them.
        addList(decode(fixedFieldView(l.title[copy])), decode(fixedFieldView(l.listKey[copy])), i);
    }
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = m_tree->topLevelItem(i);
        if (group->text(0) == openGroup)
            group->setExpanded(true);
        if (group->text(0) != currentGroup)
            continue;
        // When the remembered list is gone, or a group itself was current, the group node becomes
        // current.
        QTreeWidgetItem* current = group;
        for (int k = 0; k < group->childCount() && !currentList.isEmpty(); ++k)
            if (group->child(k)->text(0) == currentList)
                current = group->child(k);
        m_tree->setCurrentItem(current);
    }
}

void TFormCommonStockList::addList(const QString& title, const QString& key, int index)
{
    QTreeWidgetItem* group = nullptr;
    for (int i = 0; i < m_tree->topLevelItemCount() && !group; ++i)
        if (m_tree->topLevelItem(i)->text(0) == title)
            group = m_tree->topLevelItem(i);
    if (!group) {
        group = new QTreeWidgetItem(m_tree, QStringList{title});
        // Group nodes carry -1, an index chooseList() refuses.
        group->setData(0, kIndexRole, -1);
        group->setToolTip(0, plaintext::toolTip(title));
    }
    QTreeWidgetItem* list = nullptr;
    for (int i = 0; i < group->childCount() && !list; ++i)
        if (group->child(i)->text(0) == key)
            list = group->child(i);
    if (!list) {
        list = new QTreeWidgetItem(group, QStringList{key});
        list->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        list->setToolTip(0, plaintext::toolTip(key));
    }
    list->setData(0, kIndexRole, index);
}

void TFormCommonStockList::chooseList(int index)
{
    if (index < 0 || index >= m_store.commonListCount())
        return;
    std::vector<STOCK_NAME> stocks;
    // Entries whose key starts with a zero byte are left out; the order of the rest is kept.
    for (const STOCK_NAME& s : m_store.commonList(index).stocks.items)
        if (s.key[0] != 0)
            stocks.push_back(s);
    emit listChosen(stocks);
}

void TFormCommonStockList::itemClicked(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // A group opens and closes with a click; a click on the list already chosen sends
    // it again (a new choice was sent when it became current).
    if (!item->parent())
        item->setExpanded(!item->isExpanded());
    else if (item != m_justChosen)
        chooseList(item->data(0, kIndexRole).toInt());
    // Cleared after every click, so only the click that made the item current is skipped; a later
    // click on it sends the list again.
    m_justChosen = nullptr;
}

void TFormCommonStockList::currentChanged(QTreeWidgetItem* current)
{
    m_justChosen = nullptr;
    if (current && current->parent()) {
        // A mouse press makes the item current before the click is reported, so the item is marked
        // here and itemClicked() skips it. A change made with the keyboard marks nothing.
        if (QApplication::mouseButtons() != Qt::NoButton)
            m_justChosen = current;
        chooseList(current->data(0, kIndexRole).toInt());
    }
}

void TFormCommonStockList::expanding(QTreeWidgetItem* item)
{
    // One group open at a time.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* other = m_tree->topLevelItem(i);
        // Closing the other groups emits itemCollapsed, not itemExpanded, so this does not run
        // again for them.
        if (other != item && other->isExpanded())
            other->setExpanded(false);
    }
}
