// The menu bar built from one table: menus in order, commands and switches with their
// object names, captions in the form of the mode, check states and hidden entries;
// what a trigger runs; the server's entries at the top of a menu and the list of the
// frame's windows.

#include "mainframe_fixtures.h"

#include "mainframe/MainMenu.h"

#include "link/ServerSettings.h"

#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

class MainMenuTest : public fixtures::SettingsTest {
protected:
    // Two menus; the entry before the first menu has no menu to go into.
    std::vector<MenuEntry> table()
    {
        using E = MenuEntry;
        return {
            E::command("ActionStray", "無", "无", [this] { runs << QStringLiteral("stray"); }),
            E::menu("first", "主功能 &MainMenu", "主功能 &MainMenu"),
            E::command("ActionOne", "新建視窗 &New", "新建视窗 &New", [this] { runs << QStringLiteral("one"); }),
            E::separator(),
            E::toggle("ActionOn", "開啟 &On", "开启 &On", true,
                      [this](bool on) { runs << QStringLiteral("on=%1").arg(on); }),
            E::toggle("ActionOff", "關閉 &Off", "关闭 &Off", false, {}),
            E::menu("second", "說明 &Help", "帮助 &Help"),
            E::command("ActionHidden", "同意書", "同意书", [this] { runs << QStringLiteral("hidden"); }).hidden(),
            E::command("ActionLast", "關於", "关於", {}),
        };
    }

    void SetUp() override
    {
        SettingsTest::SetUp();
        window = std::make_unique<QMainWindow>();
    }
    void TearDown() override
    {
        window.reset();
        SettingsTest::TearDown();
    }

    std::unique_ptr<QMainWindow> window;
    QStringList runs;
};

TEST_F(MainMenuTest, BuildsTheBarFromItsTable)
{
    struct Mode { bool china; bool traditional; const char* one; const char* help; };
    for (const Mode& m : {Mode{true, false, "新建视窗 &New", "帮助 &Help"}, Mode{false, true, "新建視窗 &New", "說明 &Help"}}) {
        SCOPED_TRACE(m.one);
        fixtures::setMode(m.china, m.traditional);
        QMainWindow w;
        MainMenu menu(w.menuBar(), table());
        const QList<QAction*> menus = w.menuBar()->actions();
        ASSERT_EQ(menus.size(), 2);
        EXPECT_EQ(menus[0]->text(), QStringLiteral("主功能 &MainMenu"));
        EXPECT_EQ(menus[1]->text(), QString::fromUtf8(m.help));
        EXPECT_EQ(menu.action(QStringLiteral("ActionOne"))->text(), QString::fromUtf8(m.one));
        EXPECT_EQ(menu.action(QStringLiteral("ActionStray")), nullptr);
        EXPECT_EQ(menu.action(QStringLiteral("ActionNone")), nullptr);

        // Entries in the order of the table; the separator in its place.
        QMenu* first = menu.menu("first");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, menus[0]->menu());
        const QList<QAction*> items = first->actions();
        ASSERT_EQ(items.size(), 4);
        EXPECT_EQ(items[0]->objectName(), "ActionOne");
        EXPECT_TRUE(items[1]->isSeparator());
        EXPECT_EQ(items[3]->objectName(), "ActionOff");
        EXPECT_EQ(menu.menu("second"), menus[1]->menu());
        EXPECT_EQ(menu.menu("third"), nullptr);
        // The actions are found from the window too (the "--menu" start option).
        EXPECT_EQ(w.findChild<QAction*>(QStringLiteral("ActionLast")), menu.action(QStringLiteral("ActionLast")));
    }
}

TEST_F(MainMenuTest, CommandsRunAndSwitchesKeepTheirState)
{
    MainMenu menu(window->menuBar(), table());
    QAction* one = menu.action(QStringLiteral("ActionOne"));
    QAction* on = menu.action(QStringLiteral("ActionOn"));
    QAction* off = menu.action(QStringLiteral("ActionOff"));
    QAction* hidden = menu.action(QStringLiteral("ActionHidden"));
    EXPECT_FALSE(one->isCheckable());
    EXPECT_TRUE(on->isCheckable());
    EXPECT_TRUE(on->isChecked());
    EXPECT_TRUE(off->isCheckable());
    EXPECT_FALSE(off->isChecked());
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_TRUE(one->isVisible());

    one->trigger();
    on->trigger();
    on->trigger();
    off->trigger();   // no handler: only the check mark moves
    hidden->trigger();
    EXPECT_EQ(runs, (QStringList{"one", "on=0", "on=1", "hidden"}));
    EXPECT_TRUE(off->isChecked());
}

TEST_F(MainMenuTest, ServerEntriesComeFirstAndAreReplacedAsAWhole)
{
    MainMenu menu(window->menuBar(), table());
    QMenu* help = menu.menu("second");
    QList<QByteArray> opened;
    const auto open = [&opened](const QByteArray& url) { opened << url; };

    QList<HelpMenuEntry> entries;
    for (int i = 0; i < ServerSettings::kMaxHelpEntries + 3; ++i)
        entries.append({QStringLiteral("A&B %1").arg(i), "http://127.0.0.1/" + QByteArray::number(i)});
    menu.setServerEntries(help, entries, open);
    QList<QAction*> items = help->actions();
    // At most the limit, then a separator, then the menu's own entries.
    ASSERT_EQ(items.size(), ServerSettings::kMaxHelpEntries + 1 + 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("A&&B 0"));   // plain text, no mnemonic
    EXPECT_EQ(items[0]->objectName(), "ActionHelp0");
    EXPECT_TRUE(items[ServerSettings::kMaxHelpEntries]->isSeparator());
    EXPECT_EQ(items.last()->objectName(), "ActionLast");
    items[3]->trigger();
    EXPECT_EQ(opened, QList<QByteArray>{"http://127.0.0.1/3"});

    // New entries replace the old ones; none leaves no separator behind.
    menu.setServerEntries(help, {{QStringLiteral("Only"), "x"}}, open);
    items = help->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "Only");
    EXPECT_TRUE(items[1]->isSeparator());
    menu.setServerEntries(help, {}, open);
    items = help->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->objectName(), "ActionHidden");
}

TEST_F(MainMenuTest, WindowListShowsTheFramesWindowsEachTimeItOpens)
{
    MainMenu menu(window->menuBar(), table());
    QMenu* first = menu.menu("first");
    auto* area = new QMdiArea;
    window->setCentralWidget(area);
    menu.listWindowsIn(first, area);
    window->show();
    for (const char* title : {"1", "R&D"}) {
        QMdiSubWindow* s = area->addSubWindow(new QWidget);
        s->setWindowTitle(QString::fromLatin1(title));
        s->show();
    }
    area->setActiveSubWindow(area->subWindowList().first());

    for (int round = 0; round < 2; ++round) {   // the list does not grow when the menu opens again
        emit first->aboutToShow();
        const QList<QAction*> items = first->actions();
        ASSERT_EQ(items.size(), 4 + 2);
        EXPECT_EQ(items[4]->text(), "&1 1");
        EXPECT_EQ(items[5]->text(), "&2 R&&D");
        EXPECT_TRUE(items[4]->isChecked());
        EXPECT_FALSE(items[5]->isChecked());
    }
    first->actions()[5]->trigger();
    EXPECT_EQ(area->activeSubWindow(), area->subWindowList().last());
}

}  // namespace
