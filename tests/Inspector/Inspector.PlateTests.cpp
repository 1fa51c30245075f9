/*
 * Exercises the drawing helpers of the inspector's plate: pills, skeleton bars, trends and the
 * metric block. They draw from left to right and return the next free x, or the unchanged x when
 * something does not fit, so the tests check returned positions and, for the skeleton, pixels of a
 * white image.
 */
#include <gtest/gtest.h>

#include "Inspector.Plate.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

namespace InspectorPlateTest
{
// A white canvas at 96 dpi.
QImage Canvas(int width = 400, int height = 100)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // 3780 dots per metre times 0.0254 is about 96 dpi.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    return image;
}

bool Painted(const QImage& image, int x, int y)
{
    return image.pixel(x, y) != qRgb(255, 255, 255);
}

TEST(InspectorPlate, SkeletonBarsStopBeforeTheLimit)
{
    QImage image = Canvas();
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        // 150 from x = 10: the 64 and the 80 bar fit (the second ends at 160 with its gap), the 56 bar does not.
        DrawSkeletonPills(painter, 10, 50, PlateFont(false, 11.5), 10 + 64 + 6 + 80);
    }
    EXPECT_TRUE(Painted(image, 40, 50));
    EXPECT_TRUE(Painted(image, 120, 50));
    EXPECT_FALSE(Painted(image, 180, 50));
}

TEST(InspectorPlate, PillsThatDoNotFitAreLeftOut)
{
    QImage image = Canvas();
    QPainter painter(&image);
    const QFont font = PlateFont(false, 11.5);
    const double next = DrawPill(painter, 10, 50, QStringLiteral("Online"), Qt::darkGreen, font, 390, true);
    EXPECT_GT(next, 10 + QFontMetricsF(font).horizontalAdvance(QStringLiteral("Online")) + 14);
    // The limit of 40 is too near for this text, so x comes back as 10, without even a gap added.
    EXPECT_EQ(DrawPill(painter, 10, 50, QStringLiteral("A very long pill text"), Qt::red, font, 40, true), 10);
    EXPECT_EQ(DrawCountPill(painter, 395, 50, QStringLiteral("Sessions"), 0, Qt::blue, font, font, 390), 395);
    // A count of zero is still drawn when there is room.
    EXPECT_GT(DrawCountPill(painter, 10, 50, QStringLiteral("Sessions"), 0, Qt::blue, font, font, 390), 10);
}

TEST(InspectorPlate, TrendNeedsTwoFiniteValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double missing = -std::numeric_limits<double>::infinity();
    EXPECT_FALSE(HasTrend({5}));
    EXPECT_FALSE(HasTrend({nan, 3, missing}));
    EXPECT_TRUE(HasTrend({nan, 3, 4}));
    // Values are compared as whole numbers: both lists round to 1 and 2, so tiny changes need no
    // redraw.
    EXPECT_EQ(TrendSignature({1.2, 2.4}), TrendSignature({1.4, 2.0}));
    EXPECT_NE(TrendSignature({1, 2}), TrendSignature({1, 3}));
    EXPECT_EQ(TrendSignature({nan}), TrendSignature({missing}));
    EXPECT_EQ(TrendSignature({}), 0);
}

TEST(InspectorPlate, NarrowCardDropsTheSparklineColumn)
{
    THeroMetric metric;
    metric.Caption = QStringLiteral("CPU");
    metric.Value = QStringLiteral("12%");
    metric.Trend = {1, 5, 3};
    metric.TrendColor = Qt::darkGreen;
    QImage image = Canvas();
    QPainter painter(&image);
    const QRectF rect(0, 0, 400, 100);
    const QFontMetricsF caption(PlateFont(false, 12));
    const QFontMetricsF value(PlateFont(true, 14));
    const double block = caption.horizontalAdvance(metric.Caption) + 8 + value.horizontalAdvance(metric.Value);
    // Wide: caption, value, a gap and the 62-wide sparkline.
    EXPECT_DOUBLE_EQ(DrawMetricRows(painter, rect, 14, 386, {metric}), 386 - (block + 8 + 62) - 8);
    // Too narrow to leave 70 for the title: no sparkline, the block at the right edge.
    EXPECT_DOUBLE_EQ(DrawMetricRows(painter, rect, 14, 14 + block + 8 + 62 + 8 + 60, {metric}),
                     14 + block + 8 + 62 + 8 + 60 - block - 8);
    // Without metrics the right edge comes back unchanged, and the title may use the full width.
    EXPECT_EQ(DrawMetricRows(painter, rect, 14, 300, {}), 300);
}
} // namespace InspectorPlateTest
