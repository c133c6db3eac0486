// The moving text of the status bars: coloured-text tags, the repeated strip and the
// band that wraps around it.

#include "mainframe_fixtures.h"

#include "mainframe/ImageEffect.h"

#include <QPainter>

#include <algorithm>
#include <memory>

namespace {

TEST(ColouredText, TagsSplitTheText)
{
    struct Case { QString text; QList<ColouredSegment> want; } cases[] = {
        {"plain", {{Qt::black, "plain"}}},
        {"a</C0000FF/>red</CFF0000/>blue", {{Qt::black, "a"}, {QColor(255, 0, 0), "red"}, {QColor(0, 0, 255), "blue"}}},
        {"</C00ff00/>green", {{QColor(0, 255, 0), "green"}}},
        {"</C123/>", {}},                                          // a tag alone: nothing to draw
        {"x</Cxyz/>y", {{Qt::black, "x</Cxyz/>y"}}},               // not hexadecimal: kept as text
        {"x</C0000FF", {{Qt::black, "x</C0000FF"}}},               // not closed
        {"x</C/>y", {{Qt::black, "x</C/>y"}}},                     // empty colour
        {"</C-1/>z", {{Qt::black, "</C-1/>z"}}},
        {"</C0000FF/></C00FF00/>g", {{QColor(0, 255, 0), "g"}}},   // the last of two tags wins
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseColouredText(c.text), c.want) << qPrintable(c.text);
    EXPECT_EQ(colourTag(QColor(0, 0, 255)), "</CFF0000/>");
    EXPECT_EQ(parseColouredText(colourTag(QColor(1, 2, 3)) + "t").first().colour, QColor(1, 2, 3));
}

// Column x of an image as a string of "text pixel or not", to compare bands.
QVector<bool> inkColumns(const QImage& image, const QColor& background)
{
    QVector<bool> ink(image.width(), false);
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) != background)
                ink[x] = true;
    return ink;
}

TEST(MovingText, NarrowTextRepeatsWithoutGaps)
{
    fixtures::ensureApplication();
    C_IMAGE_EFFECT e;
    e.setTargetSize({300, 18});
    e.setText("</C0000FF/>AB ");
    const int textWidth = QFontMetrics(QFont()).horizontalAdvance("AB ");
    ASSERT_GT(textWidth, 0);
    // The strip is a whole number of repetitions, at least as wide as the target.
    EXPECT_GE(e.strip().width(), 300);
    EXPECT_EQ(e.strip().width() % textWidth, 0);
    EXPECT_LT(e.strip().width() - textWidth, 300);

    // Every band, also those that wrap past the strip's end, shows the same periodic
    // pattern: the column at x and at x + textWidth agree.
    for (int step = 0; step < e.strip().width() + 5; ++step) {
        const QImage band = e.band();
        ASSERT_EQ(band.size(), QSize(300, 18));
        const QVector<bool> ink = inkColumns(band, Qt::white);
        for (int x = 0; x + textWidth < band.width(); ++x)
            ASSERT_EQ(ink[x], ink[x + textWidth]) << "offset " << e.offset() << " column " << x;
        e.tick();
    }
    // Text is red (blue in the high byte of the tag would be 0xFF0000).
    bool red = false;
    const QImage strip = e.strip();
    for (int x = 0; x < strip.width() && !red; ++x)
        for (int y = 0; y < strip.height() && !red; ++y)
            red = strip.pixelColor(x, y).red() > 150 && strip.pixelColor(x, y).blue() < 100;
    EXPECT_TRUE(red);
}

TEST(MovingText, StepsWrapAndPauseHolds)
{
    fixtures::ensureApplication();
    C_IMAGE_EFFECT e;
    e.setTargetSize({50, 16});
    e.setText("a long text that is wider than fifty pixels");
    const int width = e.strip().width();
    ASSERT_GT(width, 50);
    e.setStep(7);
    for (int i = 0; i < 3; ++i)
        e.tick();
    EXPECT_EQ(e.offset(), 21);
    e.setPaused(true);
    e.tick();
    EXPECT_EQ(e.offset(), 21);
    e.setPaused(false);
    while (e.offset() != 0)
        e.tick();  // back to 0 at the strip's end, never past it
    // A band at the last offset takes its rest from the strip's start.
    e.setStep(width - 10);
    e.tick();
    EXPECT_EQ(e.offset(), width - 10);
    QImage expected(50, 16, QImage::Format_RGB32);
    {
        QPainter p(&expected);
        p.drawImage(QPoint(0, 0), e.strip(), QRect(width - 10, 0, 10, 16));
        p.drawImage(QPoint(10, 0), e.strip(), QRect(0, 0, 40, 16));
    }
    EXPECT_EQ(e.band(), expected);

    // New text starts over; an empty target draws nothing and never divides by zero.
    e.setText("x");
    EXPECT_EQ(e.offset(), 0);
    e.setTargetSize({-5, -1});
    EXPECT_EQ(e.targetSize(), QSize(0, 0));
    EXPECT_TRUE(e.band().isNull());
    e.tick();
}

TEST(MovingText, LongTextIsCutNotUnbounded)
{
    fixtures::ensureApplication();
    C_IMAGE_EFFECT e;
    e.setTargetSize({120, 16});
    e.setText(QString(40000, QLatin1Char('W')));
    EXPECT_LE(e.strip().width(), 16384);
    e.setText(QString());
    EXPECT_EQ(e.strip().width(), 120);  // the background alone
}

// The moving texts of one period step together off one clock; stopping, re-timing or
// destroying one leaves the others moving.
TEST(MovingText, EffectsOfOnePeriodStepTogether)
{
    fixtures::ensureApplication();
    auto make = [](C_IMAGE_EFFECT& e) {
        e.setTargetSize({100, 16});
        e.setText(QString(60, QLatin1Char('W')));
        e.setPeriod(10);
    };
    C_IMAGE_EFFECT a, b;
    make(a);
    make(b);
    a.start();
    b.start();
    a.start();   // a second start changes nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.offset() >= 5; }, 5000));
    EXPECT_EQ(a.offset(), b.offset());

    {
        C_IMAGE_EFFECT gone;
        make(gone);
        gone.start();
    }   // destroyed while running: it leaves the clock
    a.stop();
    const int stopped = a.offset();
    const int moving = b.offset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.offset() >= moving + 3; }, 5000));
    EXPECT_EQ(a.offset(), stopped);
    EXPECT_FALSE(a.isRunning());

    b.setPeriod(20);   // onto another clock, still running
    EXPECT_TRUE(b.isRunning());
    EXPECT_EQ(b.period(), 20);
    const int before = b.offset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.offset() >= before + 2; }, 5000));
}

// Vertical modes: one line per rectangle height, each standing still for the line
// pause; mode 2 wraps from the last line to the first, mode 4 runs down and back up.
TEST(MovingText, VerticalLinesPauseAndWrapOrBounce)
{
    fixtures::ensureApplication();
    qint64 clock = 0;
    auto run = [&](int mode) {
        auto e = std::make_unique<C_IMAGE_EFFECT>();
        e->setClock([&clock] { return clock; });
        e->setMode(mode);
        e->setTargetSize({120, 10});
        e->setLinePause(5000);
        e->setText("one  </C0000FF/>two  three");
        return e;
    };
    for (int mode : {int(C_IMAGE_EFFECT::VerticalWrap), int(C_IMAGE_EFFECT::VerticalBounce)}) {
        std::unique_ptr<C_IMAGE_EFFECT> e = run(mode);
        ASSERT_EQ(e->verticalImage().size(), QSize(120, 30)) << mode;   // three lines
        // Ten steps reach the second line, which then stands still for 5 s.
        QList<int> offsets;
        for (int i = 0; i < 60; ++i) {
            e->tick();
            offsets << e->offset();
            clock += 1000;
        }
        EXPECT_EQ(offsets.mid(0, 10), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << mode;
        EXPECT_EQ(offsets.mid(0, 20).count(10), 5) << mode;   // reached, then 5 s of ticks standing still
        EXPECT_EQ(offsets.value(14), 11) << mode;
        if (mode == C_IMAGE_EFFECT::VerticalWrap) {
            // 20 (third line), pause, then on to 29 and back to 0 (the first line again).
            EXPECT_TRUE(offsets.contains(29));
            EXPECT_EQ(offsets.count(0), 5);
        } else {
            // Down to the bottom line (20), then back up: never past it.
            EXPECT_EQ(*std::max_element(offsets.begin(), offsets.end()), 20);
            const int bottom = int(offsets.indexOf(20));
            ASSERT_GE(bottom, 0);
            const int after = int(offsets.indexOf(19, bottom));
            EXPECT_GT(after, bottom) << "moves back up";
        }
    }
    // Nothing to draw: no vertical image, no steps, no endless loop.
    std::unique_ptr<C_IMAGE_EFFECT> empty = run(C_IMAGE_EFFECT::VerticalWrap);
    empty->setText(QString());
    empty->tick();
    EXPECT_TRUE(empty->verticalImage().isNull());
    EXPECT_EQ(empty->offset(), 0);
    // An unknown mode draws nothing.
    std::unique_ptr<C_IMAGE_EFFECT> odd = run(3);
    EXPECT_TRUE(odd->verticalImage().isNull());
    EXPECT_TRUE(odd->strip().isNull());
}

}  // namespace
