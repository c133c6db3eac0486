#pragma once

// The tool bar of a function window: the buttons that choose the window's stock list
// (with the drop-down menus of user groups, heads and market ranks, energy lists, the
// six selections, markets and classes), the name-list switch, the display options of
// the K charts and the foreign lists. Every button is a QAction named after its
// command; buttons that choose a list emit listCommand() and are pressed again by
// markListSource() when their list is installed.

#include "frame/ListSource.h"

#include <QString>
#include <QUrl>
#include <QToolBar>

#include <vector>

class MarketStore;
class QActionGroup;
class QMenu;

namespace funcwin {
struct WindowSettings;
}

class FuncToolBar : public QToolBar {
    Q_OBJECT
public:
    FuncToolBar(const MarketStore& store, QWidget* parent = nullptr);

    // A button by its object name (nullptr when there is none).
    QAction* button(const QString& name) const;
    // The menu item that runs the list command of `source` (nullptr when none does).
    QAction* itemFor(funcwin::ListSource source) const;

    // ---- user groups ----
    // The group names as captions; the check mark stays.
    void reloadUserGroups();
    // 0..9: the group whose item carries the check mark (0 when none does).
    int checkedUserGroup() const;
    void checkUserGroup(int index);

    // The class menus from the group name tables (China mode), once both are non-empty.
    void buildClassMenus();

    // ---- the list source ----
    // Releases every list button and the radio marks of the other menus, presses the
    // button named `mark`; `chosen`, a radio item of a list menu, keeps its mark.
    void markListSource(const QString& mark, QAction* chosen);
    const QString& listSourceMark() const { return m_mark; }

    // ---- display options ----
    void setDisplayOptions(const funcwin::WindowSettings& settings);
    // The name-list switch.
    void setNameListShown(bool shown);
    // Tool tips of the toggle buttons after a state change.
    void refreshTips();
    // The display-option buttons of the K charts (shown on the chart pages only).
    void setChartButtonsVisible(bool visible);
    // A menu caption kept in its Big5 form, shown simplified in GB display.
    static QString menuCaption(const char* big5);

    // The common-stock-list button shows while the server has sent any list.
    void setCommonListsAvailable(bool available);
    // The customer-service and help addresses of the server: their buttons show when
    // the address is long enough (more than 5 / 10 characters).
    void setWebAddresses(const QByteArray& service, const QByteArray& help);
    // The sales-chat button shows when the server supplies a chat address.
    void setSalesChatVisible(bool on);
    // The page-service entries: the button shows when there is one; its press opens the
    // first, its menu lists all.
    struct PageServiceItem {
        QString caption;
        QByteArray address;
    };
    void setPageServices(const std::vector<PageServiceItem>& items);
    // The address as a link for the desktop's browser: http and https only, else empty.
    static QUrl browsableUrl(const QByteArray& address);

signals:
    // A list command; `item` is the menu item or button that ran it.
    void listCommand(funcwin::ListSource source, QAction* item);
    void nameListToggled(bool shown);
    // A display option button (by object name) or the trend mode changed.
    void displayOptionToggled(const QString& name, bool on);
    void trendModeChosen(int mode);
    void commonStockListWanted();
    // An item of the screening-conditions menu: condition slot 0..9.
    void screeningSlotWanted(int slot);
    void salesChatWanted();
    // A page-service menu item, or the button itself (its first entry).
    void pageServiceChosen(const QByteArray& address);
    void pageServiceButton(const QByteArray& address);
    // "Add the current stock to a user group" and "alert set-up for the current stock".
    void addUserStockWanted();
    void warningSetupWanted();

private:
    QAction* addButton(const char* name, const char* big5Tip, const char* gbTip, bool checkable);
    QAction* addToggle(const char* name, int toggle);
    QAction* listItem(QMenu* menu, QActionGroup* group, const char* big5Caption, funcwin::ListSource source);
    void addDropDown(QAction* button, QMenu* menu, bool instant);
    void buildAllStockMenu();
    void fillClassMenu(QMenu* menu, int marketGroup);

    const MarketStore& m_store;
    QString m_mark;
    QByteArray m_serviceAddress;
    QByteArray m_helpAddress;
    QMenu* m_userMenu = nullptr;
    QMenu* m_serviceMenu = nullptr;
    std::vector<PageServiceItem> m_pageServices;
    QActionGroup* m_userGroup = nullptr;
    QActionGroup* m_hfudGroup = nullptr;
    QActionGroup* m_plusGroup = nullptr;
    QActionGroup* m_minusGroup = nullptr;
    QActionGroup* m_selectionGroup = nullptr;
    QActionGroup* m_classGroup = nullptr;
    QActionGroup* m_trendGroup = nullptr;
    QMenu* m_classMenu = nullptr;               // of ToolButtonClass
    std::vector<std::pair<QMenu*, int>> m_classContainers;   // container, market group
    bool m_classMenusBuilt = false;
    std::vector<std::pair<funcwin::ListSource, QAction*>> m_items;
    // name -> toggle number of the buttons with on/off tips
    std::vector<std::pair<QAction*, int>> m_toggles;
    std::vector<QAction*> m_listButtons;
};
