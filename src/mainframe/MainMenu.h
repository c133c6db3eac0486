#pragma once

// The frame's menu bar, built from one table of entries: the menus in order, and in
// each its commands (object name, caption in both forms, what it runs), switches
// (the same with their check state) and separators. Commands are found by their
// object name (tests, the "--menu" start option). Two menus also carry entries that
// change at run time: the list of the frame's windows under "Windows" and the
// server's entries at the top of "Help".

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMdiArea;
class QMenu;
class QMenuBar;
struct HelpMenuEntry;

struct MenuEntry {
    enum Kind { Menu, Command, Switch, Separator };
    Kind kind = Command;
    // Commands and switches: the action's object name. Menus: the key menu() finds
    // them by (not an object name).
    const char* name = nullptr;
    // The caption: the Big5-source form and the GB form (CodePage::displayText).
    const char* big5 = nullptr;
    const char* gb = nullptr;
    // What a command or switch runs when triggered (a switch gets its new state).
    std::function<void(bool)> run;
    // A switch's state when the menu is built.
    bool checked = false;
    bool visible = true;

    static MenuEntry menu(const char* key, const char* big5, const char* gb);
    static MenuEntry command(const char* name, const char* big5, const char* gb, std::function<void()> run);
    static MenuEntry toggle(const char* name, const char* big5, const char* gb, bool checked, std::function<void(bool)> run);
    static MenuEntry separator();
    // The same entry, hidden.
    MenuEntry hidden() &&;
};

class MainMenu : public QObject {
    Q_OBJECT
public:
    // Fills `bar` from `entries`: a Menu entry starts a menu, the entries up to the next
    // one go into it. Alt alone does not open the bar.
    MainMenu(QMenuBar* bar, const std::vector<MenuEntry>& entries, QObject* parent = nullptr);

    QMenuBar* bar() const { return m_bar; }
    // A command or switch by its object name; nullptr when none has it.
    QAction* action(const QString& objectName) const;
    // A menu by the key of its entry; nullptr when none has it.
    QMenu* menu(const char* key) const;

    // At the end of `menu`, each time it opens: one checkable entry per window of
    // `area` ("&1 caption"), the current one checked; choosing one activates it.
    void listWindowsIn(QMenu* menu, QMdiArea* area);
    // Replaces the server's entries at the top of `menu` (at most
    // ServerSettings::kMaxHelpEntries, plain captions, a separator after them); each
    // hands its address to `open`.
    void setServerEntries(QMenu* menu, const QList<HelpMenuEntry>& entries, std::function<void(const QByteArray&)> open);

private:
    QMenuBar* m_bar;
    std::vector<std::pair<const char*, QMenu*>> m_menus;
    QList<QAction*> m_windowActions;
    QList<QAction*> m_serverActions;
};
