// The sparkline's drawing rules, read back from pixels: where the line, the area, the dot, the baseline and
// the bars land, and what the faded part of the window looks like.
#include <gtest/gtest.h>

#include "Graph.KPI.Sparkline.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <cmath>
#include <limits>

namespace SparklineTests
{
constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Blue = 0x800000FF;
constexpr QRgb Grey = 0xFF808080;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// What a probed pixel should show.
enum class TInk
{
    Paper,    // untouched white
    Stroke,   // the line or the bars, red
    Fill,     // the area under the line, bluish
    Baseline, // the grey line of too little data
};

const char* InkName(TInk ink)
{
    switch (ink)
    {
    case TInk::Paper:
        return "paper";
    case TInk::Stroke:
        return "stroke";
    case TInk::Fill:
        return "fill";
    case TInk::Baseline:
        return "baseline";
    }
    return "?";
}

TInk InkOf(const QColor& c)
{
    if (c.red() > 200 && c.green() < 110 && c.blue() < 110)
        return TInk::Stroke;
    if (c.blue() > 200 && c.red() < 235 && c.red() + 20 < c.blue())
        return TInk::Fill;
    if (std::abs(c.red() - 128) < 30 && std::abs(c.green() - 128) < 30 && std::abs(c.blue() - 128) < 30)
        return TInk::Baseline;
    if (c.red() > 245 && c.green() > 245 && c.blue() > 245)
        return TInk::Paper;
    return TInk(-1);
}

QImage Draw(const QRectF& rect, const QList<double>& values, const TSparklineStyle& style)
{
    QImage image(130, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawSparkline(painter, rect, values, style);
    painter.end();
    return image;
}

struct TProbe
{
    int X, Y;
    TInk Ink;
};
} // namespace SparklineTests

using namespace SparklineTests;

TEST(Sparkline, LinesAreasDotsAndBarsLandWhereTheRulesSay)
{
    TSparklineStyle line;
    line.StrokeColor = Red;
    line.StrokeWidth = 2;
    TSparklineStyle filled = line;
    filled.FillColor = Blue;
    TSparklineStyle baseline = filled;
    baseline.BaselineColor = Grey;
    TSparklineStyle bars;
    bars.Mode = TSparklineMode::smBars;
    bars.StrokeColor = Red;
    bars.BarWidthPx = 4;
    bars.BarSpacingPx = 1;

    // The box runs from (10, 10) to (110, 50) for the lines, from (10, 10) to (30, 50) for the bars.
    const QRectF box(10, 10, 100, 40);
    const struct
    {
        const char* What;
        QRectF Rect;
        QList<double> Values;
        TSparklineStyle Style;
        QList<TProbe> Probes;
    } cases[] = {
        {"a flat series lies in the middle (the range widened by a half each way)",
         box,
         {5, 5, 5},
         line,
         {{60, 29, TInk::Stroke}, {60, 30, TInk::Stroke}, {60, 20, TInk::Paper}, {60, 42, TInk::Paper}}},
        {"a gap splits the series: a dot for the lone first value, a line from 3 to 4, two areas",
         box,
         {1, NaN, 3, 4},
         filled,
         {{10, 48, TInk::Stroke},
          {30, 45, TInk::Paper},
          {60, 45, TInk::Paper},
          {93, 17, TInk::Stroke},
          {93, 40, TInk::Fill},
          {100, 46, TInk::Fill}}},
        {"one finite value: only the grey baseline at the bottom",
         box,
         {NaN, 7},
         baseline,
         {{60, 49, TInk::Baseline}, {60, 45, TInk::Paper}, {110, 30, TInk::Paper}}},
        {"fixed bars: the last four values, the newest at the right edge, a zero as a sliver",
         QRectF(10, 10, 20, 40),
         {1, 8, 2, 0, 4},
         bars,
         {{12, 12, TInk::Stroke},
          {14, 45, TInk::Paper},
          {17, 42, TInk::Stroke},
          {17, 35, TInk::Paper},
          {22, 49, TInk::Stroke},
          {22, 47, TInk::Paper},
          {27, 32, TInk::Stroke},
          {27, 28, TInk::Paper},
          {32, 45, TInk::Paper}}},
        {"a box one unit high draws nothing", QRectF(10, 10, 100, 1), {1, 2, 3}, filled, {{60, 10, TInk::Paper}}},
    };
    for (const auto& c : cases)
    {
        const QImage image = Draw(c.Rect, c.Values, c.Style);
        for (const TProbe& probe : c.Probes)
        {
            const QColor pixel = image.pixelColor(probe.X, probe.Y);
            EXPECT_EQ(InkOf(pixel), probe.Ink) << c.What << ": at " << probe.X << "," << probe.Y << " expected "
                                               << InkName(probe.Ink) << ", found " << pixel.name().toStdString();
        }
    }

    // Too little data for a line and no baseline colour: the lone value is a dot at its place (the right end,
    // the middle of a range widened around it), and nothing else is drawn.
    const QImage lone = Draw(box, {NaN, 7}, filled);
    EXPECT_EQ(InkOf(lone.pixelColor(109, 29)), TInk::Stroke);
    for (int y = 0; y < lone.height(); ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(InkOf(lone.pixelColor(x, y)), TInk::Paper) << x << "," << y;
}

TEST(Sparkline, ValuesBeforeTheWindowAreFadedAndTheRangeTakesTheAnchors)
{
    TSparklineStyle style;
    style.StrokeColor = Red;
    style.StrokeWidth = 2;
    style.WindowStartIdx = 2;
    style.OlderAlpha = 0.25f;
    // Five points 25 apart: the window starts at x 60.
    const QImage image = Draw(QRectF(10, 10, 100, 40), {5, 5, 5, 5, 5}, style);
    const QColor older = image.pixelColor(30, 29);
    const QColor current = image.pixelColor(90, 29);
    EXPECT_GT(older.green(), 170) << "a quarter of red on white: " << older.name().toStdString();
    EXPECT_LT(current.green(), 40) << current.name().toStdString();

    // An anchor above the data pulls the scale up: a flat line then lies along the bottom, not the middle.
    TSparklineStyle anchored;
    anchored.StrokeColor = Red;
    anchored.StrokeWidth = 2;
    anchored.VisibleYAnchors = {20};
    const std::optional<TSparklineRange> range = SparklineRange({5, 5, 10}, {20, NaN});
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->Min, 5);
    EXPECT_EQ(range->Max, 20);
    EXPECT_FALSE(SparklineRange({NaN, std::numeric_limits<double>::infinity()}, {}).has_value());
    const QImage low = Draw(QRectF(10, 10, 100, 40), {10, 10}, anchored);
    // 10 on a 10..20 scale: the bottom, kept half a stroke inside the box.
    EXPECT_EQ(InkOf(low.pixelColor(60, 48)), TInk::Stroke);
    EXPECT_EQ(InkOf(low.pixelColor(60, 30)), TInk::Paper);
}
