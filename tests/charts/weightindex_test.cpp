// The market trend panel's data: what a type-13 message creates or appends, how a full
// array rolls, the zoom limits, the data file, and the drawing sampled at computed pixels.

#include "charts/WeightIndex.h"

#include "chart_environment.h"

#include "foundation/CodePage.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QByteArray message(int form, int count, int firstTime, std::function<int(int)> trend, int sent = -1)
{
    QByteArray out(1, char(form));
    const int16_t n = int16_t(count);
    out.append(reinterpret_cast<const char*>(&n), 2);
    for (int i = 0; i < (sent < 0 ? count : sent); ++i) {
        const int32_t t = qToLittleEndian(int32_t(firstTime + 60 * i));
        out.append(reinterpret_cast<const char*>(&t), 4);
        const int16_t values[3] = {int16_t(trend(i)), int16_t(trend(i) + 5), int16_t(-trend(i))};
        out.append(reinterpret_cast<const char*>(values), form == 0 ? 2 : 6);
    }
    return out;
}

using TrendData = ::testing::Test;

TEST_F(TrendData, FirstMessageSizesTheArrayAndFullArraysRoll)
{
    C_WEIGHT_INDEX w(true);
    w.Feed(message(1, 10, 36000, [](int i) { return i * 10; }));
    EXPECT_EQ(w.capacity(), 10);
    EXPECT_EQ(w.count(), 10);
    EXPECT_EQ(w.shownPoints(), 10);
    w.Zoom(true);
    EXPECT_EQ(w.shownPoints(), 10);
    w.Zoom(false);
    EXPECT_EQ(w.shownPoints(), 10);
    EXPECT_EQ(w.points()[3].dragon, 35);
    EXPECT_EQ(w.points()[3].phoenix, -30);

    // 40 points, then one more: the oldest half goes, 21 remain, newest last.
    C_WEIGHT_INDEX f(true);
    f.Feed(message(0, 40, 0, [](int i) { return i; }));
    f.Feed(message(0, 1, 99999, [](int) { return 77; }));
    EXPECT_EQ(f.count(), 21);
    EXPECT_EQ(f.points().front().trend, 20);
    EXPECT_EQ(f.points().back().trend, 77);
    EXPECT_EQ(f.points().back().dragon, 0);   // form 0 has no dragon or phoenix
    // Above 40 the oldest 20 go.
    C_WEIGHT_INDEX big(true);
    big.Feed(message(0, 100, 0, [](int i) { return i; }));
    big.Feed(message(0, 1, 99999, [](int) { return 1; }));
    EXPECT_EQ(big.count(), 81);
    // A one-point array still takes the next point.
    C_WEIGHT_INDEX one(true);
    one.Feed(message(0, 1, 0, [](int) { return 1; }));
    one.Feed(message(0, 1, 60, [](int) { return 2; }));
    EXPECT_EQ(one.count(), 1);
    EXPECT_EQ(one.points().back().trend, 2);
    // A bigger message re-creates the array; zoom stays within 30..capacity.
    big.Feed(message(0, 200, 0, [](int i) { return i; }));
    EXPECT_EQ(big.capacity(), 200);
    EXPECT_EQ(big.count(), 200);
    big.Zoom(false);
    EXPECT_EQ(big.shownPoints(), 70);
    for (int i = 0; i < 5; ++i)
        big.Zoom(false);
    EXPECT_EQ(big.shownPoints(), 30);
    for (int i = 0; i < 10; ++i)
        big.Zoom(true);
    EXPECT_EQ(big.shownPoints(), 200);
}

TEST_F(TrendData, PointsSentAgainReplaceWhatTheArrayHolds)
{
    // Yesterday's file set the capacity to 240 with 100 points; today the server sends
    // the day so far, then the day so far again with one more minute.
    QTemporaryDir dir;
    {
        C_WEIGHT_INDEX saved(true);
        saved.Feed(message(1, 240, 1000, [](int i) { return i; }, 100));
        ASSERT_TRUE(saved.Save(dir.path()));
    }
    C_WEIGHT_INDEX w(true);
    ASSERT_TRUE(w.Load(dir.path()));
    ASSERT_EQ(w.capacity(), 240);
    const int today = 86400 * 10;
    w.Feed(message(1, 10, today, [](int i) { return i; }));
    w.Feed(message(1, 11, today, [](int i) { return 50 + i; }));
    EXPECT_EQ(w.count(), 100 + 11);
    EXPECT_EQ(w.points()[99].time, 1000 + 60 * 99);   // yesterday's points stay
    EXPECT_EQ(w.points()[100].trend, 50);             // today's, as sent last
    EXPECT_EQ(w.points().back().time, today + 600);
    // Only the new minute after that: appended.
    w.Feed(message(1, 1, today + 660, [](int) { return 7; }));
    EXPECT_EQ(w.count(), 112);
    // A message from the middle replaces from its first point on.
    w.Feed(message(1, 2, today + 300, [](int) { return 9; }));
    EXPECT_EQ(w.count(), 100 + 5 + 2);
    EXPECT_EQ(w.points().back().trend, 9);
}

TEST_F(TrendData, TruncatedAndMalformedMessagesGiveWhatTheyHold)
{
    C_WEIGHT_INDEX w(true);
    w.Feed(message(1, 10, 0, [](int i) { return i; }, 4));
    EXPECT_EQ(w.capacity(), 10);
    EXPECT_EQ(w.count(), 4);
    w.Feed(QByteArray("\x01", 1));
    w.Feed(message(7, 3, 0, [](int i) { return i; }));
    w.Feed(message(0, -5, 0, [](int i) { return i; }, 0));
    EXPECT_EQ(w.count(), 4);
}

TEST_F(TrendData, FileKeepsThePointsAndRefusesOtherVersionsAndSizes)
{
    QTemporaryDir dir;
    C_WEIGHT_INDEX w(true);
    w.Feed(message(1, 12, 34200, [](int i) { return i * 3 - 10; }, 8));
    ASSERT_TRUE(w.Save(dir.path()));
    C_WEIGHT_INDEX back(true);
    ASSERT_TRUE(back.Load(dir.path()));
    EXPECT_EQ(back.capacity(), 12);
    ASSERT_EQ(back.count(), 8);
    EXPECT_EQ(back.points()[7].trend, w.points()[7].trend);
    EXPECT_EQ(back.points()[7].time, w.points()[7].time);
    QByteArray bytes = w.fileBytes();
    EXPECT_FALSE(C_WEIGHT_INDEX(true).loadBytes(bytes.left(bytes.size() - 3)));
    bytes[6] = char(bytes[6] ^ 0x40);
    EXPECT_FALSE(C_WEIGHT_INDEX(true).loadBytes(bytes));
    EXPECT_EQ(C_WEIGHT_INDEX(false).fileName(), QStringLiteral("Weight.dat"));
}

TEST_F(TrendData, DrawingPutsTheLinesWhereTheScaleSays)
{
    CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    C_WEIGHT_INDEX w(true);
    // Ten points falling from 100 to -80 over ten minutes past 10:00.
    w.Feed(message(1, 10, 36000, [](int i) { return 100 - 20 * i; }));
    const QSize size(400, 120);
    const QImage left = w.Redraw(0, size);
    const QImage right = w.Redraw(1, size);
    ASSERT_EQ(left.size(), size);
    const int plotW = size.width() - C_WEIGHT_INDEX::kLabelWidth;
    // The trend line (maroon) through point 5 at its computed pixel (within the
    // text-height uncertainty of the area's bottom).
    const int x5 = w.xOf(5, plotW);
    EXPECT_EQ(x5, 5 * plotW / 10);
    bool maroon = false;
    for (int y = 0; y < size.height(); ++y)
        maroon = maroon || left.pixelColor(x5, y) == QColor(128, 0, 0);
    EXPECT_TRUE(maroon);
    // Right image: red dragon and blue phoenix cross the middle column.
    bool red = false, blue = false;
    for (int y = 0; y < size.height(); ++y) {
        red = red || right.pixelColor(x5, y) == QColor(255, 0, 0);
        blue = blue || right.pixelColor(x5, y) == QColor(0, 0, 255);
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(blue);
    // The top-left point of the trend: the maximum sits on row 0.
    EXPECT_EQ(left.pixelColor(w.xOf(0, plotW) + 0, 0) == QColor(128, 0, 0) ||
                  left.pixelColor(w.xOf(0, plotW) + 1, 0) == QColor(128, 0, 0),
              true);
    // Nothing right of the plot but labels, no lines: no maroon there.
    for (int x = plotW + 1; x < size.width(); ++x)
        for (int y = 0; y < size.height(); ++y)
            ASSERT_NE(left.pixelColor(x, y), QColor(128, 0, 0));
    // Equal values: no grid and no line; an empty array draws white only.
    C_WEIGHT_INDEX flat(true);
    flat.Feed(message(0, 5, 36000, [](int) { return 7; }));
    const QImage f = flat.Redraw(0, size);
    for (int x = 40; x < plotW; ++x)
        for (int y = 30; y < size.height() - 30; ++y)
            ASSERT_NE(f.pixelColor(x, y), QColor(128, 0, 0));
    const QImage empty = C_WEIGHT_INDEX(true).Redraw(0, size);
    EXPECT_EQ(empty.pixelColor(200, 60), QColor(Qt::white));
}

}  // namespace
