// Taiwan mode against the demo server on a system whose language is not Chinese: the
// page keys F2..F11 of a function window, the list windows, the industry ranking, the
// group manager, the alert page, condition screening and the futures window. Every
// text these windows show is read (labels, buttons, tabs, titles, grid cells): the
// server's Big5 texts arrive in their traditional form, as sent, with no replacement
// character and no character that only the simplified script has.

#include "mainframe_fixtures.h"

#include "demo_server_process.h"

#include "mainframe/MainAP.h"
#include "mainframe/PasswordDlg.h"
#include "mainframe/SessionLink.h"
#include "mainframe/StatusCells.h"
#include "funcwin/ui/ClientAP.h"
#include "futures/ui/FuturesSynthesis.h"
#include "screening/ui/AP_SerchStock.h"
#include "screening/ui/DlgListStock.h"
#include "screening/ui/ListWindows.h"
#include "userstocks/ui/UserSetup.h"
#include "userstocks/ui/UserStockManager.h"
#include "link/ListMessages.h"

#include "foundation/Protocol.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

using fixtures::FakeKeyring;

namespace {

#ifdef VQ_DEMO_SERVER_EXE
constexpr int kWaitMs = 60000;

// Every text a window shows in its widgets (custom-drawn charts aside).
QStringList shownTexts(QWidget* root)
{
    QStringList out;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(root) && w != root)
            continue;
        if (w->isWindow())
            out << w->windowTitle();
        out << w->toolTip();
        if (auto* l = qobject_cast<QLabel*>(w))
            out << l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            out << b->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            out << e->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            out << g->title();
        else if (auto* c = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i)
                out << c->itemText(i);
        } else if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                out << t->tabText(i) << t->tabToolTip(i);
        } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            QAbstractItemModel* m = v->model();
            if (!m)
                continue;
            // The rows in view and a little more; the headers too.
            for (int c = 0; c < m->columnCount(); ++c)
                out << m->headerData(c, Qt::Horizontal).toString();
            std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
                const int rows = std::min(m->rowCount(parent), 60);
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < m->columnCount(parent); ++c) {
                        const QModelIndex i = m->index(r, c, parent);
                        out << i.data(Qt::DisplayRole).toString() << i.data(Qt::ToolTipRole).toString();
                        if (c == 0 && depth < 2 && m->hasChildren(i))
                            walk(i, depth + 1);
                    }
            };
            walk(QModelIndex(), 0);
        }
        for (QAction* a : w->actions())
            out << a->text();
    }
    out.removeAll(QString());
    return out;
}

// Texts that break the rule: a replacement character, or a Han character that Big5
// cannot hold (a simplified form).
QStringList faults(const QStringList& texts)
{
    QStringList bad;
    for (const QString& t : texts) {
        if (t.contains(QChar::ReplacementCharacter)) {
            bad << QStringLiteral("replacement character: ") + t;
            continue;
        }
        for (QChar c : t) {
            if (c.unicode() < 0x4E00 || c.unicode() > 0x9FFF)
                continue;
            if (CodePage::decodeBig5(CodePage::encodeBig5(QString(c))) != QString(c)) {
                bad << QStringLiteral("not a Big5 character %1 in: ").arg(QString(c)) + t;
                break;
            }
        }
    }
    return bad;
}

int hanCount(const QStringList& texts)
{
    int n = 0;
    for (const QString& t : texts)
        for (QChar c : t)
            n += c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
    return n;
}

class TaiwanEndToEnd : public fixtures::SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_TRUE(work.isValid());
        setAppValue("AgreementAccepted", "1");
        setAppValue("NewWorkDir", work.path().toUtf8());
        // Taiwan mode on an English system: the traditional texts, as the server sends them.
        CodePage::init({QStringLiteral("TAIWAN")}, QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_FALSE(CodePage::isGbDisplay());
    }
    void TearDown() override
    {
        if (frame)
            frame->close();
        frame.reset();
        link.reset();
        store.reset();
        server.stop();
        SettingsTest::TearDown();
    }
    void startClient()
    {
        store = std::make_unique<MarketStore>();
        store->setChinaMode(false);
        link = std::make_unique<SessionFrameLink>(*store, work.path());
        TFormMainAP::Options o;
        o.serverAddress = server.address();
        o.autoLogin = true;
        o.loginName = QStringLiteral("demo");
        o.loginPassword = QStringLiteral("pw");
        frame = std::make_unique<TFormMainAP>(link.get(), &keyring, o);
        frame->showAndStart();
    }
    bool waitFor(const std::function<bool()>& done, int ms = kWaitMs) { return QTest::qWaitFor(done, ms); }
    // Checks a window's texts; returns how many Han characters it showed.
    int check(QWidget* w, const char* what)
    {
        const QStringList texts = shownTexts(w);
        const QStringList bad = faults(texts);
        EXPECT_TRUE(bad.isEmpty()) << what << ":\n" << bad.mid(0, 10).join(u'\n').toStdString();
        return hanCount(texts);
    }

    QTemporaryDir work;
    DemoServerProcess server;
    FakeKeyring keyring;
    std::unique_ptr<MarketStore> store;
    std::unique_ptr<SessionFrameLink> link;
    std::unique_ptr<TFormMainAP> frame;
};

TEST_F(TaiwanEndToEnd, EveryWindowShowsTheTraditionalTextsTheServerSent)
{
    ASSERT_TRUE(server.start(QStringLiteral(VQ_DEMO_SERVER_EXE), {"--date", "2024-06-12", "--history-days", "60", "--seed", "11",
                                                                  "--mode", "taiwan", "--clock", "10:30", "--web-port", "-1"}));
    startClient();
    ASSERT_TRUE(waitFor([&] {
        return store->directoryLoaded() && frame->functionWindows().size() == 1 &&
               !frame->functionWindows().first()->stockList().empty();
    })) << server.log().constData();
    EXPECT_EQ(frame->stateCell()->text(), QString::fromUtf8("權限檢查完成"));
    TFormClient* w = frame->functionWindows().first();

    // The quote page shows the directory's names as the server sent them.
    ASSERT_TRUE(waitFor([&] { return server.log().contains("command " + QByteArray::number(proto::cmd::Quotes) + " "); }));
    const STOCK_NAME& first = w->stockList().front();
    const QString name = CodePage::decodeBig5(QByteArrayView(first.name, qstrnlen(first.name, sizeof first.name)));
    ASSERT_FALSE(name.isEmpty());
    ASSERT_TRUE(waitFor([&] { return shownTexts(frame.get()).join(u'\n').contains(name); }, 20000)) << name.toStdString();

    int han = check(frame.get(), "frame on the quote page");
    // Each page key; the page asks the server and shows what comes back.
    const std::pair<Qt::Key, const char*> keys[] = {{Qt::Key_F3, "F3"}, {Qt::Key_F4, "F4"}, {Qt::Key_F5, "F5"},
                                                    {Qt::Key_F6, "F6"}, {Qt::Key_F7, "F7"}, {Qt::Key_F8, "F8"},
                                                    {Qt::Key_F9, "F9"}, {Qt::Key_F10, "F10"}, {Qt::Key_F11, "F11"},
                                                    {Qt::Key_F2, "F2"}};
    for (const auto& [key, label] : keys) {
        SCOPED_TRACE(label);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QTest::qWait(1200);  // the page's answer arrives; the texts are checked whatever came
        han += check(frame.get(), label);
    }

    // The list windows, once their rows are there.
    lists::ListWindowSet* set = frame->listWindows();
    const std::pair<const char*, int> listCommands[] = {
        {"ActionDayEnergy", ListR0}, {"ActionRealEnergy", ListR1}, {"ActionEndPickStock", ListR2},
        {"ActionRealPickStock", ListR3}, {"ActionBSPickStock", ListR4}, {"ActionMainEnergy", ListR10},
        {"ActionBuyList", ListL0}, {"ActionSellList", ListL1}, {"ActionHeadFundus", ListR5},
        {"ActionOverUpDown", ListR6}, {"ActionLastedBuySell", ListR9}, {"Action3DaysRatio", ListR7},
        {"Action6DaysRatio", ListR8}, {"ActionMoneyList", ListL2}, {"ActionPercentList", ListL3},
    };
    for (const auto& [action, id] : listCommands) {
        SCOPED_TRACE(action);
        QAction* a = frame->menuAction(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr);
        a->trigger();
        QWidget* shown = set->window(id);
        ASSERT_TRUE(waitFor([&] { return shown->isVisible() && hanCount(shownTexts(shown)) > 10; }, 20000));
        han += check(shown, action);
        shown->hide();
    }

    // The industry ranking: the server's group names and the dialog's own texts.
    frame->menuAction(QStringLiteral("ActionIndustryRanking"))->trigger();
    screening::TDlgListStock* ranking = frame->industryRanking();
    ASSERT_TRUE(waitFor([&] { return ranking->isVisible(); }, 5000));
    han += check(ranking, "industry ranking");
    ranking->hide();

    // The group manager, the alert page, condition screening, the futures window.
    frame->openUserStockManager();
    ASSERT_TRUE(waitFor([&] { return frame->userStockManager()->isVisible(); }, 5000));
    han += check(frame->userStockManager(), "group manager");
    frame->userStockManager()->hide();

    frame->openUserSetup(TUserSetup::AlertPage);
    ASSERT_TRUE(waitFor([&] { return frame->userSetup()->isVisible(); }, 5000));
    han += check(frame->userSetup(), "alert page");
    frame->userSetup()->hide();

    frame->menuAction(QStringLiteral("ActionSerchStock"))->trigger();
    ASSERT_NE(frame->serchStockDialog(), nullptr);
    ASSERT_TRUE(waitFor([&] { return frame->serchStockDialog()->isVisible(); }, 5000));
    QTest::qWait(500);
    han += check(frame->serchStockDialog(), "condition screening");
    frame->serchStockDialog()->cancelButton()->click();

    frame->menuAction(QStringLiteral("ActionFutures"))->trigger();
    ASSERT_NE(frame->futuresWindows(), nullptr);
    QWidget* futuresWindow = frame->futuresWindows()->window(0);
    ASSERT_TRUE(waitFor([&] { return futuresWindow->isVisible(); }, 5000));
    QTest::qWait(1000);
    han += check(futuresWindow, "futures synthesis");
    frame->futuresWindows()->hideAll();

    // Plenty of Chinese text was looked at.
    EXPECT_GT(han, 2000);
}

#else
TEST(TaiwanEndToEnd, NeedsTheDemoServer)
{
    GTEST_SKIP() << "built without the demo server";
}
#endif

}  // namespace
