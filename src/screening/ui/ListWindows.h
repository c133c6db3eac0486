#pragma once

// The ranking windows R0..R10 (`TOKBottomDlgEnergy`: an upper grid for the plus side
// and a lower grid for the minus side) and the list windows L0..L4
// (`TOKBottomDlgBSInfo`: one grid), and the set of all sixteen that the main frame
// owns. Each window shows the models of its data object (ListWindowData.h); the set
// receives the parsed list messages and hands each update to its window. A
// double-click or Enter on a row opens that stock in the foremost function window;
// Insert or the row's context menu adds it to a user group (the quick add); Esc and
// the close button hide the window.

#include "screening/ListWindowData.h"

#include "link/ServerParser.h"

#include <QDialog>
#include <QTableView>

#include <map>

class FrameCommands;
class MarketStore;
class QMenu;
class QPushButton;

namespace lists {

// A grid of a list window: whole rows, read-only, the titles as its header.
class ListGridView : public QTableView {
    Q_OBJECT
public:
    explicit ListGridView(ListGridModel* model, QWidget* parent = nullptr);
    ListGridModel* gridModel() const { return m_model; }
    // Column widths for the titles and texts, at least the default width.
    void fitColumns();
    int columnsWidth() const;

    // The row's context menu (its one item adds the row's stock to a user group).
    QMenu* contextMenu() const { return m_menu; }

signals:
    // Double-click or Enter on a row that holds a stock (model row).
    void rowActivated(int row);
    // Insert or the context menu's item on a row that holds a stock (model row).
    void quickAddWanted(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void activate(const QModelIndex& index);
    void quickAdd(const QModelIndex& index);
    ListGridModel* m_model;
    QMenu* m_menu;
};

// What both kinds share: the close button, Esc, the font and the hint.
class ListWindowBase : public QDialog {
    Q_OBJECT
public:
    explicit ListWindowBase(int windowId, QWidget* parent);
    int windowId() const { return m_id; }
    QPushButton* closeButton() const { return m_close; }

signals:
    // The key (as received) of the stock of an activated row.
    void stockChosen(const QByteArray& key);
    // The key (as received) of a row's stock for the quick add to a user group.
    void quickAddWanted(const QByteArray& key);

protected:
    void setUpGrid(ListGridView* view);
    void fitWidth(int columnsWidth);
    QPushButton* m_close;

private:
    int m_id;
};

class TOKBottomDlgEnergy : public ListWindowBase {
    Q_OBJECT
public:
    TOKBottomDlgEnergy(int windowId, QWidget* parent = nullptr);
    RankingListData& data() { return m_data; }
    ListGridView* upperGrid() const { return m_upperView; }
    ListGridView* lowerGrid() const { return m_lowerView; }
    void apply(const ListWindowUpdate& update, int directoryCount);

private:
    RankingListData m_data;
    ListGridView* m_upperView;
    ListGridView* m_lowerView;
};

class TOKBottomDlgBSInfo : public ListWindowBase {
    Q_OBJECT
public:
    TOKBottomDlgBSInfo(int windowId, QWidget* parent = nullptr);
    BsInfoListData& data() { return m_data; }
    ListGridView* grid() const { return m_view; }
    void apply(const ListWindowUpdate& update, int directoryCount);

private:
    BsInfoListData m_data;
    ListGridView* m_view;
};

// The sixteen windows, created together and kept until the owner goes; closing only
// hides them.
class ListWindowSet : public QObject, public ListWindowSink {
    Q_OBJECT
public:
    ListWindowSet(MarketStore& store, FrameCommands& frame, QWidget* owner);
    ~ListWindowSet() override;

    void onListMessage(int type, const ListMessageResult& result) override;

    ListWindowBase* window(int windowId) const;
    TOKBottomDlgEnergy* ranking(int windowId) const;
    TOKBottomDlgBSInfo* bsInfo(int windowId) const;
    // Shows the window (restored from minimised) in front.
    void showWindow(int windowId);
    // Lays the windows out alternately at the left and right, top and bottom edges of
    // `area`.
    void placeWindows(const QRect& area);
    // Opens the stock with this key in the foremost function window; false when the
    // directory does not know it.
    bool openStock(const QByteArray& key);
    // The directory entry of a key as received; nullptr when the directory does not know it.
    const STOCK_NAME* findStock(const QByteArray& key) const;

signals:
    // A row's stock for the quick add (its directory entry), from window `windowId`.
    void quickAddWanted(const STOCK_NAME& stock, int windowId);
    // A list message has filled the windows.
    void listMessageApplied(int type);

private:
    MarketStore& m_store;
    FrameCommands& m_frame;
    std::map<int, ListWindowBase*> m_windows;
};

}  // namespace lists
