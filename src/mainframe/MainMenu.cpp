/*
 * Builds the frame's menu bar from one flat table of entries. Each menu entry opens a new
 * top-level menu, and the commands, switches and separators after it go into that menu until the
 * next menu entry. Entries come from the MenuEntry factories, and all handlers are stored as
 * bool-taking functions. After building, actions are found by object name and menus by key. Two
 * menus are filled at run time: one lists the MDI windows each time it opens, and the other takes
 * the server's help entries ahead of the program's own items.
 */
#include "mainframe/MainMenu.h"

#include "foundation/CodePage.h"
#include "link/ServerSettings.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>

#include <cstring>

namespace {

// Alt alone does not open the menu.
class NoAltMenuStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        // Returning 0 turns off Alt-key navigation of the menu bar; every other hint goes to the
        // base style.
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

}  // namespace

MenuEntry MenuEntry::menu(const char* key, const char* big5, const char* gb)
{
    MenuEntry e;
    e.kind = Menu;
    e.name = key;
    e.big5 = big5;
    e.gb = gb;
    return e;
}

MenuEntry MenuEntry::command(const char* name, const char* big5, const char* gb, std::function<void()> run)
{
    MenuEntry e;
    e.kind = Command;
    e.name = name;
    e.big5 = big5;
    e.gb = gb;
    // A command's handler takes no argument, so it is wrapped to ignore the checked state and
    // share one handler type with switches.
    e.run = [run = std::move(run)](bool) { run(); };
    return e;
}

MenuEntry MenuEntry::toggle(const char* name, const char* big5, const char* gb, bool checked, std::function<void(bool)> run)
{
    MenuEntry e;
    e.kind = Switch;
    e.name = name;
    e.big5 = big5;
    e.gb = gb;
    e.run = std::move(run);
    e.checked = checked;
    return e;
}

MenuEntry MenuEntry::separator()
{
    MenuEntry e;
    e.kind = Separator;
    return e;
}

// Callable only on an rvalue, so it chains onto a factory call such as command(...).hidden() and
// moves the entry out.
MenuEntry MenuEntry::hidden() &&
{
    visible = false;
    return std::move(*this);
}

MainMenu::MainMenu(QMenuBar* bar, const std::vector<MenuEntry>& entries, QObject* parent) : QObject(parent), m_bar(bar)
{
    m_bar->setStyle(new NoAltMenuStyle(QApplication::style()->name()));
    // The style is made with new; parenting it to the bar deletes it together with the bar.
    m_bar->style()->setParent(m_bar);
    QMenu* current = nullptr;
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Menu) {
            current = m_bar->addMenu(CodePage::displayText(e.big5, e.gb));
            m_menus.emplace_back(e.name, current);
            continue;
        }
        // Entries before the first menu entry have no menu to go in and are dropped.
        if (!current)
            continue;
        if (e.kind == MenuEntry::Separator) {
            current->addSeparator();
            continue;
        }
        QAction* a = current->addAction(CodePage::displayText(e.big5, e.gb));
        // action() looks actions up by this object name.
        a->setObjectName(QString::fromLatin1(e.name));
        if (e.kind == MenuEntry::Switch) {
            a->setCheckable(true);
            a->setChecked(e.checked);
        }
        if (!e.visible)
            a->setVisible(false);
        // An entry without a handler gives an action that does nothing when triggered.
        if (e.run)
            connect(a, &QAction::triggered, this, [run = e.run](bool on) { run(on); });
    }
}

QAction* MainMenu::action(const QString& objectName) const
{
    return m_bar->findChild<QAction*>(objectName);
}

QMenu* MainMenu::menu(const char* key) const
{
    // Keys are compared by content, not by pointer; a null key matches nothing.
    for (const auto& [name, menu] : m_menus)
        if (name && key && std::strcmp(name, key) == 0)
            return menu;
    return nullptr;
}

void MainMenu::listWindowsIn(QMenu* menu, QMdiArea* area)
{
    // Rebuilt each time the menu opens, so it matches the current windows; last time's actions are
    // taken out first.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, area] {
        for (QAction* a : std::as_const(m_windowActions)) {
            menu->removeAction(a);
            a->deleteLater();
        }
        m_windowActions.clear();
        QMdiSubWindow* current = area->currentSubWindow();
        int n = 0;
        for (QMdiSubWindow* s : area->subWindowList()) {
            // Numbers from 1 and doubles each ampersand so it shows as a character: a second
            // window titled "A&B" gives "&2 A&&B", with 2 as the mnemonic.
            auto* a = new QAction(QStringLiteral("&%1 %2").arg(++n).arg(s->windowTitle().replace(QLatin1Char('&'), QStringLiteral("&&"))),
                                  menu);
            a->setCheckable(true);
            a->setChecked(s == current);
            // The QPointer skips activation when the window has closed while the menu still held
            // its action.
            connect(a, &QAction::triggered, this, [area, sub = QPointer<QMdiSubWindow>(s)] {
                if (sub)
                    area->setActiveSubWindow(sub);
            });
            menu->addAction(a);
            m_windowActions.append(a);
        }
    });
}

void MainMenu::setServerEntries(QMenu* menu, const QList<HelpMenuEntry>& entries, std::function<void(const QByteArray&)> open)
{
    // The server's entries come first, before the program's own items.
    for (QAction* a : std::as_const(m_serverActions)) {
        menu->removeAction(a);
        a->deleteLater();
    }
    m_serverActions.clear();
    // Null when the menu is empty, and insertAction then appends.
    QAction* before = menu->actions().value(0);
    // Entries past ServerSettings::kMaxHelpEntries are ignored.
    for (int i = 0; i < entries.size() && i < ServerSettings::kMaxHelpEntries; ++i) {
        // Server text, plain: an ampersand is a character, not a mnemonic.
        auto* a = new QAction(QString(entries[i].caption).replace(QLatin1Char('&'), QStringLiteral("&&")), menu);
        a->setObjectName(QStringLiteral("ActionHelp%1").arg(i));
        const QByteArray url = entries[i].url;
        connect(a, &QAction::triggered, this, [open, url] { open(url); });
        menu->insertAction(before, a);
        m_serverActions.append(a);
    }
    // The separator is kept with the server actions so the next call removes it too.
    if (!m_serverActions.isEmpty()) {
        QAction* separator = menu->insertSeparator(before);
        m_serverActions.append(separator);
    }
}
