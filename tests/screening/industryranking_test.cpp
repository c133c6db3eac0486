// The industry ranking: group sizes and hit percentages from the reference buy and sell
// lists, the ranking of one or both buttons (a table of press / release sequences over
// a small market whose orders differ per sequence), the class tags of the rows, a
// rebuild when the tables change; then the dialog as a user meets it: mouse clicks on
// the buttons, the bar cells and the colour bar in the rendered picture, a real
// double-click and Enter on a group, its place at the work area's corner.

#include "screening/IndustryRanking.h"
#include "screening/ui/DlgListStock.h"

#include "foundation/CodePage.h"
#include "foundation/Protocol.h"
#include "market/MarketStore.h"

#include "widget_application.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using screening::IndustryRanking;
using screening::TDlgListStock;
using Grid = IndustryRanking::Grid;

namespace {

QByteArray gb(const char* utf8)
{
    return CodePage::encodeGb(QString::fromUtf8(utf8));
}

// Three general groups A, B, C and four detailed ones A1 (2 stocks), B1 (3), B2 (2),
// C1 (2), and one stock without a group. Buy list: one A1, two B1 and a key the
// directory does not know; sell list: one B2, both C1.
//   rise: general A 50, B 40, C 0;      detailed A1 50, B1 66.67, B2 0, C1 0
//   fall: general A 0, B 20, C 100;     detailed A1 0, B1 0, B2 50, C1 100
//   both: general A 50, B 60, C 100;   detailed A1 50, B1 66.67, B2 50, C1 100
struct SmallMarket {
    MarketStore store;
    SmallMarket()
    {
        CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
        store.setChinaMode(true);
        store.applyGroupTables(gb("A 农业;B 工业;C 服务:A1 种植;B1 钢铁;B2 化工;C1 银行;"));
        const int groups[] = {1, 1, 2, 2, 2, 3, 3, 4, 4, 0};
        QByteArray records;
        int n = 0;
        for (int g : groups) {
            records += "1,1," + QByteArray::number(g) + ",2,60000" + QByteArray::number(n) + ",S" + QByteArray::number(n) + '\x01';
            ++n;
        }
        store.loadDirectoryPart(proto::msg::Directory, QByteArray::number(n) + ",1,0," + records);
        store.setBuySellLists({"1600000", "1600002", "1600003", "1999999"}, {"1600005", "1600007", "1600008"});
    }
};

std::vector<int> order(const IndustryRanking& r, Grid g)
{
    std::vector<int> out;
    for (int i = 0; i < r.rowCount(g); ++i)
        out.push_back(r.row(g, i).groupNumber);
    return out;
}

}  // namespace

TEST(IndustryRanking, PreparedGridsHoldEveryGroupWithItsSizeInTableOrder)
{
    SmallMarket m;
    IndustryRanking r;
    r.prepare(m.store);
    ASSERT_EQ(r.rowCount(IndustryRanking::General), 3);
    ASSERT_EQ(r.rowCount(IndustryRanking::Detailed), 4);
    const char* general[][7] = {{"1", "农业", "0", "1", "0", "0", "2"},
                                {"2", "工业", "0", "2", "0", "0", "5"},
                                {"3", "服务", "0", "3", "0", "0", "2"}};
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < IndustryRanking::kColumns; ++c)
            EXPECT_EQ(r.cellText(IndustryRanking::General, row, c), QString::fromUtf8(general[row][c])) << row << "," << c;
    EXPECT_EQ(r.cellText(IndustryRanking::Detailed, 1, 1), QString::fromUtf8("钢铁"));
    EXPECT_EQ(r.cellText(IndustryRanking::Detailed, 1, 6), "3");
    EXPECT_EQ(r.buttonsDown(), 0);
}

TEST(IndustryRanking, ButtonsRankByTheSumOfTheirSlotsPercentages)
{
    using B = IndustryRanking::Button;
    struct Step {
        int button;
        bool down;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> general;
        std::vector<int> detailed;
        std::vector<int> held;   // the slot of the rise and of the fall button
    };
    const Case cases[] = {
        {"rise", {{B::RiseButton, true}}, {1, 2, 3}, {2, 1, 3, 4}, {0, -1}},
        {"fall", {{B::FallButton, true}}, {3, 2, 1}, {4, 3, 1, 2}, {-1, 0}},
        {"rise and fall", {{B::RiseButton, true}, {B::FallButton, true}}, {3, 2, 1}, {4, 2, 1, 3}, {0, 1}},
        {"rise released, fall stays",
         {{B::RiseButton, true}, {B::FallButton, true}, {B::RiseButton, false}}, {3, 2, 1}, {4, 3, 1, 2}, {-1, 1}},
        {"the freed slot is taken again",
         {{B::RiseButton, true}, {B::FallButton, true}, {B::RiseButton, false}, {B::RiseButton, true}}, {3, 2, 1}, {4, 2, 1, 3}, {0, 1}},
        {"both released: natural order",
         {{B::RiseButton, true}, {B::FallButton, true}, {B::FallButton, false}, {B::RiseButton, false}}, {1, 2, 3}, {1, 2, 3, 4}, {-1, -1}},
        {"an inert button changes nothing", {{B::MainStrongButton, true}}, {1, 2, 3}, {1, 2, 3, 4}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallMarket m;
        IndustryRanking r;
        r.prepare(m.store);
        for (const Step& s : c.steps)
            EXPECT_EQ(r.click(s.button, s.down, m.store), s.down && IndustryRanking::isRankingButton(s.button));
        EXPECT_EQ(order(r, IndustryRanking::General), c.general);
        EXPECT_EQ(order(r, IndustryRanking::Detailed), c.detailed);
        EXPECT_EQ(r.buttonSlot(B::RiseButton), c.held[0]);
        EXPECT_EQ(r.buttonSlot(B::FallButton), c.held[1]);
        // Column 0 is the rank, whatever the order.
        for (int i = 0; i < r.rowCount(IndustryRanking::Detailed); ++i)
            EXPECT_EQ(r.cellText(IndustryRanking::Detailed, i, 0), QString::number(i + 1));
    }
}

TEST(IndustryRanking, CellsAndBarStripsFollowThePressedSlots)
{
    SmallMarket m;
    IndustryRanking r;
    r.prepare(m.store);
    r.click(IndustryRanking::RiseButton, true, m.store);
    // B1: two of its three stocks are in the buy list.
    EXPECT_EQ(r.cellText(IndustryRanking::Detailed, 0, 1), QString::fromUtf8("钢铁"));
    EXPECT_EQ(r.cellText(IndustryRanking::Detailed, 0, 2), "2/3");
    EXPECT_EQ(r.cellText(IndustryRanking::Detailed, 0, 4), "66.7");
    EXPECT_EQ(r.cellText(IndustryRanking::Detailed, 0, 5), "2");
    // A group without hits shows "0", not the ratio of an earlier ranking.
    EXPECT_EQ(r.cellText(IndustryRanking::Detailed, 3, 2), "0");

    r.click(IndustryRanking::FallButton, true, m.store);
    // C1 leads with the sell list's 100 %: a red strip of nothing, then a full blue one.
    ASSERT_EQ(r.row(IndustryRanking::Detailed, 0).groupNumber, 4);
    std::vector<IndustryRanking::Strip> strips = r.strips(IndustryRanking::Detailed, 0);
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_EQ(strips[0].colour, QColor(Qt::red));
    EXPECT_DOUBLE_EQ(strips[0].fraction, 0.0);
    EXPECT_EQ(strips[1].colour, QColor(Qt::blue));
    EXPECT_DOUBLE_EQ(strips[1].fraction, 1.0);
    EXPECT_EQ(r.cellText(IndustryRanking::Detailed, 0, 4), "100");
    // General B: 40 + 20, three hits of five.
    ASSERT_EQ(r.row(IndustryRanking::General, 1).groupNumber, 2);
    EXPECT_EQ(r.cellText(IndustryRanking::General, 1, 4), "60");
    EXPECT_EQ(r.cellText(IndustryRanking::General, 1, 2), "3/5");

    // Released, the rise slot leaves the cells: C1 shows the sell list's two hits only.
    r.click(IndustryRanking::RiseButton, false, m.store);
    EXPECT_EQ(r.strips(IndustryRanking::Detailed, 0).size(), 1u);
    ASSERT_EQ(r.row(IndustryRanking::Detailed, 2).groupNumber, 1);
    EXPECT_EQ(r.cellText(IndustryRanking::Detailed, 2, 2), "0");
    EXPECT_EQ(r.cellText(IndustryRanking::Detailed, 2, 4), "0");
    EXPECT_FALSE(r.slotUsed(0));
    EXPECT_TRUE(r.slotUsed(1));
}

TEST(IndustryRanking, ClassTagsOfTheRowsGroups)
{
    SmallMarket m;
    IndustryRanking r;
    r.prepare(m.store);
    EXPECT_EQ(r.classTag(IndustryRanking::General, 2, m.store), 0x50300);
    // B2 is the third detailed group, under the second general one.
    EXPECT_EQ(r.classTag(IndustryRanking::Detailed, 2, m.store), 0x50203);
    // After ranking the tag follows the row's group, not its place.
    r.click(IndustryRanking::FallButton, true, m.store);
    EXPECT_EQ(r.classTag(IndustryRanking::Detailed, 0, m.store), 0x50304);
    EXPECT_EQ(r.classTag(IndustryRanking::Detailed, 9, m.store), std::nullopt);

    // The general word is found without regard to case; a detailed group no general
    // word begins has no tag.
    MarketStore s;
    s.applyGroupTables("ab x;cd y:AB7 z;EF1 w;");
    IndustryRanking t;
    t.prepare(s);
    EXPECT_EQ(t.classTag(IndustryRanking::Detailed, 0, s), 0x50101);
    EXPECT_EQ(t.classTag(IndustryRanking::Detailed, 1, s), std::nullopt);
}

TEST(IndustryRanking, PreparingAgainFollowsNewTablesAndNewLists)
{
    SmallMarket m;
    IndustryRanking r;
    r.prepare(m.store);
    r.click(IndustryRanking::RiseButton, true, m.store);
    // New lists while the button is down: prepared again, the ranking follows them.
    m.store.setBuySellLists({"1600007", "1600008"}, {});
    r.prepare(m.store);
    EXPECT_EQ(order(r, IndustryRanking::Detailed), (std::vector<int>{4, 1, 2, 3}));
    // A table of another size: both grids rebuilt, every button and slot freed.
    m.store.applyGroupTables(gb("A 农业;B 工业:A1 种植;B1 钢铁;"));
    r.prepare(m.store);
    EXPECT_EQ(r.rowCount(IndustryRanking::General), 2);
    EXPECT_EQ(r.rowCount(IndustryRanking::Detailed), 2);
    EXPECT_EQ(r.buttonsDown(), 0);
    EXPECT_FALSE(r.slotUsed(0));
    EXPECT_EQ(order(r, IndustryRanking::Detailed), (std::vector<int>{1, 2}));
}

// ---- the dialog ----

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureWidgetApplication("industryranking_test");
        dialog = std::make_unique<TDlgListStock>(market.store);
        dialog->setBeep([this] { ++beeps; });
    }
    void TearDown() override { dialog.reset(); }

    // A mouse click at the middle of a widget.
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // The cell's rectangle in the dialog's picture.
    QRect cellInDialog(QTableView* view, int row, int column) const
    {
        const QRect cell = view->visualRect(view->model()->index(row, column));
        return QRect(view->viewport()->mapTo(dialog.get(), cell.topLeft()), cell.size());
    }

    SmallMarket market;
    std::unique_ptr<TDlgListStock> dialog;
    int beeps = 0;
};

TEST_F(DialogTest, ClicksRankTheGroupsAndPaintTheSlotsColours)
{
    dialog->showDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QTableView* detailed = dialog->grid(IndustryRanking::Detailed);
    QTableView* general = dialog->grid(IndustryRanking::General);
    QAbstractItemModelTester detailedTester(detailed->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester generalTester(general->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Nine rows fit into each grid (the header apart).
    EXPECT_GE(detailed->viewport()->height(), 9 * detailed->verticalHeader()->defaultSectionSize());
    EXPECT_EQ(dialog->windowTitle(), "List Stock");
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);

    click(dialog->button(IndustryRanking::RiseButton));
    EXPECT_TRUE(dialog->button(IndustryRanking::RiseButton)->isChecked());
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(detailed->model()->index(0, 1).data().toString(), QString::fromUtf8("钢铁"));
    EXPECT_EQ(detailed->selectionModel()->selectedRows().value(0).row(), 0);
    click(dialog->button(IndustryRanking::FallButton));
    EXPECT_EQ(beeps, 2);
    // The inert buttons do nothing.
    click(dialog->button(IndustryRanking::MainStrongButton));
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(dialog->button(IndustryRanking::MainStrongButton)->isChecked());

    const QImage shot = dialog->grab().toImage();
    const QString out = qEnvironmentVariable("VQ_RENDER_DIR", QStringLiteral("/tmp"));
    shot.save(out + QStringLiteral("/industry_ranking.png"));
    const qreal dpr = shot.devicePixelRatio();
    auto pixel = [&](QPoint p) { return shot.pixelColor(p * dpr); };
    // Row 0 (C1, selected): the upper strip (rise, nothing) shows the even rows' gray,
    // the lower one is blue to the end.
    const QRect c1 = cellInDialog(detailed, 0, 2);
    EXPECT_EQ(pixel(QPoint(c1.left() + 3, c1.top() + c1.height() / 4)), QColor(220, 220, 220));
    EXPECT_EQ(pixel(QPoint(c1.right() - 3, c1.top() + 3 * c1.height() / 4)), QColor(Qt::blue));
    // Row 1 (B1, 66.67 % of the buy list): red to two thirds, then the odd rows' white.
    const QRect b1 = cellInDialog(detailed, 1, 2);
    EXPECT_EQ(pixel(QPoint(b1.left() + b1.width() / 5, b1.top() + b1.height() / 4)), QColor(Qt::red));
    EXPECT_EQ(pixel(QPoint(b1.left() + b1.width() * 9 / 10, b1.top() + b1.height() / 4)), QColor(Qt::white));
    // An even row that is not selected is light gray (general row 2: group A).
    const QRect a = cellInDialog(general, 2, 5);
    EXPECT_EQ(pixel(QPoint(a.right() - 2, a.bottom() - 2)), QColor(220, 220, 220));
    // The colour bar: red beside the rise button, blue beside the fall button, the
    // dialog's colour beside the inert ones.
    auto barAt = [&](int button) {
        QToolButton* b = dialog->button(button);
        const QPoint centre = b->mapTo(dialog.get(), b->rect().center());
        const QPoint bar = dialog->colourBar()->mapTo(dialog.get(), QPoint(dialog->colourBar()->width() / 2, 0));
        return pixel(QPoint(bar.x(), centre.y()));
    };
    EXPECT_EQ(barAt(IndustryRanking::RiseButton), QColor(Qt::red));
    EXPECT_EQ(barAt(IndustryRanking::FallButton), QColor(Qt::blue));
    EXPECT_EQ(barAt(IndustryRanking::MainWeakButton), dialog->palette().color(QPalette::Window));

    // Released: the rise strip goes, the colour bar beside it too.
    click(dialog->button(IndustryRanking::RiseButton));
    EXPECT_FALSE(dialog->button(IndustryRanking::RiseButton)->isChecked());
    const QImage after = dialog->grab().toImage();
    const QToolButton* rise = dialog->button(IndustryRanking::RiseButton);
    const QPoint riseCentre = rise->mapTo(dialog.get(), rise->rect().center());
    const QPoint bar = dialog->colourBar()->mapTo(dialog.get(), QPoint(dialog->colourBar()->width() / 2, 0));
    EXPECT_EQ(after.pixelColor(QPoint(bar.x(), riseCentre.y()) * dpr), dialog->palette().color(QPalette::Window));
}

TEST_F(DialogTest, DoubleClickAndEnterHandTheGroupsClassTagOn)
{
    dialog->showDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QSignalSpy chosen(dialog.get(), &TDlgListStock::classChosen);
    QTableView* detailed = dialog->grid(IndustryRanking::Detailed);
    // A real double-click on B2: press, release, double-click, release.
    const QPoint at = detailed->visualRect(detailed->model()->index(2, 1)).center();
    QTest::mousePress(detailed->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(detailed->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(detailed->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(detailed->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 0x50203);
    // Enter on the general grid's third row.
    QTableView* general = dialog->grid(IndustryRanking::General);
    QTest::mouseClick(general->viewport(), Qt::LeftButton, {}, general->visualRect(general->model()->index(2, 0)).center());
    QTest::keyClick(general, Qt::Key_Return);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[1][0].toInt(), 0x50300);
    // OK closes the dialog.
    click(dialog->okButton());
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(DialogTest, ShownAtTheBottomRightCornerOfTheWorkArea)
{
    dialog->showDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const QRect area = dialog->screen()->availableGeometry();
    EXPECT_EQ(dialog->frameGeometry().bottomRight(), area.bottomRight());
    // Shown again after the lists changed with a button down: the ranking follows.
    click(dialog->button(IndustryRanking::RiseButton));
    market.store.setBuySellLists({"1600007", "1600008"}, {});
    dialog->referenceListsChanged();
    EXPECT_EQ(dialog->ranking().row(IndustryRanking::Detailed, 0).groupNumber, 4);
}
