#include <gtest/gtest.h>

#include "Graph.SeriesStyles.h"

#include <QImage>
#include <QPainter>

namespace SeriesStylesTest
{
// Pixels of one image row (or column) in the style's colour: mostly red, little else.
bool IsRed(const QColor& c)
{
    return c.red() > 150 && c.green() < 100 && c.blue() < 100;
}

QImage LegendIcon(int32_t marker, int32_t dash)
{
    QImage image(32, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    TSeriesStyle(0, QColor(255, 0, 0), marker, dash).DrawLegendIcon(painter, QRectF(0, 0, 32, 16), false);
    return image;
}
} // namespace SeriesStylesTest

using namespace SeriesStylesTest;

TEST(SeriesStyles, LegendIconIsALineWithTheMarkerInItsMiddle)
{
    // Solid line with a square marker: the line row (y = 16 / 2 + 1) is red end to end, the marker
    // makes the middle red above and below the line too.
    const QImage solid = LegendIcon(2, 0);
    int lineRed = 0;
    for (int x = 1; x < 31; ++x)
        lineRed += IsRed(solid.pixelColor(x, 9)) ? 1 : 0;
    EXPECT_EQ(lineRed, 30);
    EXPECT_TRUE(IsRed(solid.pixelColor(16, 6))) << "the square marker, 8 pixels high, around the line";
    EXPECT_FALSE(IsRed(solid.pixelColor(4, 6))) << "only the line away from the marker";

    // A dashed style draws the line in its pattern (round caps nearly close the short gaps).
    const QImage dashed = LegendIcon(2, 2);
    EXPECT_NE(dashed.copy(0, 9, 12, 1), solid.copy(0, 9, 12, 1));
}
