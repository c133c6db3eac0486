// The flows that end in a function window or a dialog, with the frame's parts but
// without the frame: the question after a screening result (online only, one at a
// time, yes lists the result in a window opened for it), the alert set-up (with a
// stock: the question whether to add it; without: the alert page at once), the quick
// add's group (the one chosen last time, or a group newly listed in the window) and an
// industry class listed in the foremost window.

#include "mainframe_fixtures.h"

#include "mainframe/FrameDialogs.h"
#include "mainframe/WindowArrangement.h"
#include "mainframe/WindowFlows.h"

#include "foundation/Protocol.h"
#include "frame/FrameCommands.h"
#include "funcwin/ui/ClientAP.h"
#include "screening/ScreeningState.h"
#include "screening/ui/ListWindows.h"
#include "userstocks/ui/ChoiceStock.h"
#include "userstocks/ui/UserSetup.h"
#include "user_input.h"

#include <QMdiArea>
#include <QComboBox>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using fixtures::FakeLink;

namespace {

using fixtures::NoCommands;

class WindowFlowsTest : public fixtures::SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_TRUE(work.isValid());
        link = std::make_unique<FakeLink>(work.path());
        QByteArray records;
        for (int i = 0; i < 3; ++i)
            records += "1,0,0,2,60000" + QByteArray::number(i) + ",Stock" + QByteArray::number(i) + '\x01';
        ASSERT_TRUE(link->parser().dispatchDecompressed(237, "3,1,0," + records));
        frame = std::make_unique<QWidget>();
        area = new QMdiArea(frame.get());
        (new QVBoxLayout(frame.get()))->addWidget(area);
        frame->resize(900, 600);
        frame->show();
        windows = new WindowArrangement(frame.get(), area, closing);
        screening = new screening::ScreeningState(block, frame.get());
        dialogs = new FrameDialogs(frame.get(), *link, commands, *screening, closing);
        lists = new lists::ListWindowSet(link->store(), commands, frame.get());
        link->parser().addListSink(lists);
        // The function windows' list commands read the result window's list.
        link->setWindowLists([this](funcwin::ListSource source) -> const std::vector<STOCK_NAME>* {
            if (source.kind == funcwin::ListSource::Kind::WindowList && source.index == ListL4)
                return &lists->bsInfo(ListL4)->data().list();
            return nullptr;
        });
        flows = new WindowFlows(frame.get(), *link, *dialogs, *windows, *lists, [this]() -> TFormClient* {
            ++opened;
            auto* w = new TFormClient(*link, int(windows->count()));
            windows->place(w, w->tag());
            return w;
        }, closing);
    }
    void TearDown() override
    {
        link->parser().removeListSink(lists);
        link->setWindowLists({});
        closing = true;
        area->closeAllSubWindows();
        frame.reset();
        link.reset();
        SettingsTest::TearDown();
    }
    QMessageBox* box(const char* name) const { return frame->findChild<QMessageBox*>(QString::fromLatin1(name)); }

    QTemporaryDir work;
    std::unique_ptr<FakeLink> link;
    std::unique_ptr<QWidget> frame;
    QMdiArea* area = nullptr;
    NoCommands commands;
    UserBlock block;
    WindowArrangement* windows = nullptr;
    screening::ScreeningState* screening = nullptr;
    FrameDialogs* dialogs = nullptr;
    lists::ListWindowSet* lists = nullptr;
    WindowFlows* flows = nullptr;
    int opened = 0;
    bool closing = false;
};

TEST_F(WindowFlowsTest, ScreeningResultIsOfferedOnlineOneQuestionAtATime)
{
    // Offline (a replayed result): nothing is asked.
    link->offline = true;
    flows->screeningResultArrived();
    EXPECT_EQ(flows->screeningAnswerBox(), nullptr);
    link->offline = false;

    // Nothing matched: a notice that leaves the windows usable.
    flows->screeningResultArrived();
    QPointer<QMessageBox> notice = flows->screeningAnswerBox();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->objectName(), "ScreeningNoMatch");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->windowModality(), Qt::NonModal);
    EXPECT_EQ(notice->textFormat(), Qt::PlainText);

    // Two rows: the question replaces the notice.
    const QByteArray result = QByteArray(link->store().entries()[0].key) + ';' + link->store().entries()[2].key + ';';
    ASSERT_TRUE(link->parser().dispatchDecompressed(proto::msg::ScreeningResult, result));
    ASSERT_EQ(lists->bsInfo(ListL4)->data().list().size(), 2u);
    flows->screeningResultArrived();
    QTest::qWait(10);
    EXPECT_TRUE(notice.isNull());
    QMessageBox* question = flows->screeningAnswerBox();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->objectName(), "ScreeningViewNow");
    question->button(QMessageBox::No)->click();
    QTest::qWait(10);
    EXPECT_EQ(opened, 0);

    // Yes: with no window open one is opened, and it lists the result.
    flows->screeningResultArrived();
    flows->screeningAnswerBox()->button(QMessageBox::Yes)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows->count() == 1 && windows->functionWindows()[0]->stockList().size() == 2; }, 3000));
    EXPECT_EQ(opened, 1);
    EXPECT_STREQ(windows->functionWindows()[0]->stockList()[1].code, "600002");
    // The next time the open window is used.
    flows->screeningResultArrived();
    flows->screeningAnswerBox()->button(QMessageBox::Yes)->click();
    QTest::qWait(20);
    EXPECT_EQ(opened, 1);
}

TEST_F(WindowFlowsTest, AlertSetupAsksWhetherToAddTheStock)
{
    TUserSetup* setup = dialogs->userSetup();
    // Without a stock: the alert page at once.
    flows->alertSetupFor(STOCK_NAME{});
    EXPECT_EQ(box("AlertAddQuestion"), nullptr);
    ASSERT_TRUE(setup->isVisible());
    EXPECT_EQ(setup->pages()->currentIndex(), int(TUserSetup::AlertPage));
    setup->reject();

    const STOCK_NAME stock = link->store().entries()[1];
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        flows->alertSetupFor(stock);
        QMessageBox* question = box("AlertAddQuestion");
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(question->text().contains(QStringLiteral("600001"))) << qPrintable(question->text());
        EXPECT_TRUE(question->text().contains(QStringLiteral("Stock1")));
        EXPECT_FALSE(setup->isVisible());
        question->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return setup->isVisible(); }, 3000));
        EXPECT_EQ(setup->pages()->currentIndex(), int(TUserSetup::AlertPage));
        EXPECT_EQ(setup->table().usedCount(), yes ? 1 : 0);
        setup->reject();
        QTest::qWait(10);
    }
}

}  // namespace

TEST_F(WindowFlowsTest, QuickAddOpensOnTheGroupChosenLastTime)
{
    auto* w = new TFormClient(*link, 0);
    windows->place(w, w->tag());
    const STOCK_NAME* e = link->store().entries();
    TOKBottomDlgChoiceStock* choice = dialogs->quickAddDialog();
    auto chooseAndConfirm = [choice](int group, int position) {
        choice->groupBox()->setCurrentIndex(group);
        choice->positions()->setCurrentRow(position);
        userinput::clickAt(choice->findChild<QPushButton*>(QStringLiteral("OkButton")));
    };
    // First time: group 1 (index 0); the user puts the stock into group 5.
    flows->quickAddFrom(w, e[0]);
    ASSERT_TRUE(choice->isVisible());
    EXPECT_EQ(choice->groupBox()->currentIndex(), 0);
    chooseAndConfirm(4, 0);
    EXPECT_FALSE(choice->isVisible());
    // The window's add button again: group 5, although the window's group menu points elsewhere.
    flows->quickAddFrom(w, e[1]);
    ASSERT_TRUE(choice->isVisible());
    EXPECT_EQ(choice->groupBox()->currentIndex(), 4);
    choice->reject();
    // The window lists group 3: that group becomes the target.
    w->loadList(funcwin::ListSource::userGroup(2));
    flows->quickAddFrom(w, e[1]);
    EXPECT_EQ(choice->groupBox()->currentIndex(), 2);
    choice->reject();
    // From a list window (no group of its own): the group chosen last, and the caller
    // hears of the stored stock.
    bool added = false;
    flows->quickAdd(e[2], -1, [&added] { added = true; });
    ASSERT_TRUE(choice->isVisible());
    EXPECT_EQ(choice->groupBox()->currentIndex(), 2);
    chooseAndConfirm(2, 5);
    EXPECT_TRUE(added);
    // Cancelled, the caller hears nothing.
    added = false;
    flows->quickAdd(e[1], -1, [&added] { added = true; });
    choice->reject();
    EXPECT_FALSE(added);
}
