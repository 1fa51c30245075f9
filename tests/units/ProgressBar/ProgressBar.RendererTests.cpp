// The cell bars: the stored options, the seven styles' geometry and colours, painted into images.
#include "ProgressBar.Options.h"
#include "ProgressBar.Renderer.h"
#include "Settings.Storage.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ProgressBarRendererTests
{
// A cell painted white, then the bar drawn into it at full opacity.
QImage Paint(const TCellBarRenderer& renderer, const QSize& size, float percent, bool invert = false)
{
    // A QImage starts with undefined pixels, so the white fill has to come before the bar is
    // drawn.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.Draw(painter, QRect(QPoint(0, 0), size), percent, 96, invert, 0);
    // The painter is still alive when the return value is made, so painting is ended explicitly to
    // release the image first.
    painter.end();
    return image;
}

// Opacity defaults to 100 here, not to the 80 that fresh options start with. A fully opaque bar
// leaves its exact colour in the image, which the pixel comparisons below depend on.
TCellBarRenderer Renderer(TCellBarStyle style, bool colored = true, bool rounded = false, int opacity = 100)
{
    TCellBarRenderer renderer;
    renderer.ApplyOptions({style, colored, rounded, opacity});
    return renderer;
}

// Compares exactly, with no tolerance. Only pixels fully covered by an opaque bar match, so tests
// sample inside the shape and away from blended edges.
bool IsHeat(QRgb pixel, const QColor& colour)
{
    return QColor(pixel).rgb() == colour.rgb();
}
} // namespace ProgressBarRendererTests

using namespace ProgressBarRendererTests;

TEST(CellBarOptions, ReadRulesAndDefaults)
{
    // Declared before the storage, so the directory outlives the object that works on a file in
    // it.
    QTemporaryDir dir;
    TIniSettingsStorage storage(dir.filePath(QStringLiteral("options.ini")));
    TProgressBarOptions options;
    options.LoadFromStorage(storage, QStringLiteral("ProgressBar"));
    EXPECT_EQ(options, TProgressBarOptions());
    EXPECT_EQ(options.Style, TCellBarStyle::cbsFlat);
    EXPECT_EQ(options.Opacity, 80);
    // Out-of-range numbers go to the nearest end: style 12 becomes cbsFilled and -1 becomes
    // cbsNone, while opacity 5 rises to 20 and 150 drops to 100. The last row is in range and must
    // come through unchanged.
    const struct
    {
        int Style, Opacity;
        TCellBarStyle WantStyle;
        int WantOpacity;
    } cases[] = {{12, 5, TCellBarStyle::cbsFilled, 20},
                 {-1, 150, TCellBarStyle::cbsNone, 100},
                 {4, 55, TCellBarStyle::cbsSegmented, 55}};
    for (const auto& c : cases)
    {
        storage.WriteInteger(QStringLiteral("ProgressBar"), QStringLiteral("Style"), c.Style);
        storage.WriteInteger(QStringLiteral("ProgressBar"), QStringLiteral("Opacity"), c.Opacity);
        // The same options object is loaded for each row, so a load has to replace what the
        // previous row left in it.
        options.LoadFromStorage(storage, QStringLiteral("ProgressBar"));
        EXPECT_EQ(options.Style, c.WantStyle) << c.Style;
        EXPECT_EQ(options.Opacity, c.WantOpacity) << c.Opacity;
    }
    // The options still hold cbsSegmented and 55 from the last row, which differ from the
    // defaults. The reread can therefore match only if the values really went through the storage.
    options.Colored = false;
    options.SaveToStorage(storage, QStringLiteral("ProgressBar"));
    TProgressBarOptions reread;
    reread.LoadFromStorage(storage, QStringLiteral("ProgressBar"));
    EXPECT_EQ(reread, options);
}

TEST(CellBarRenderer, ColoursAndFallbacks)
{
    // Each colour band includes its lower bound: 75 is already green and 74.9 still yellow, 25 is
    // orange and 24.9 red.
    EXPECT_EQ(HeatColorForPercent(75), QColor("#22C55E"));
    EXPECT_EQ(HeatColorForPercent(74.9), QColor("#EAB308"));
    EXPECT_EQ(HeatColorForPercent(25), QColor("#F97316"));
    EXPECT_EQ(HeatColorForPercent(24.9), QColor("#EF4444"));
    const TCellBarRenderer colored = Renderer(TCellBarStyle::cbsClassic);
    // Inverting looks up 100 minus the value, so 90 takes the colour of 10 and 10 that of 90.
    EXPECT_EQ(colored.BarColor(90, true), QColor("#EF4444")) << "a high usage is red";
    EXPECT_EQ(colored.BarColor(10, true), QColor("#22C55E"));
    // A custom fill takes its colour from the last argument; neither the percentage nor the
    // inversion matters then.
    EXPECT_EQ(colored.BarColor(10, true, TCellBarFill::cbfCustom, 0xFF123456), QColor(0x12, 0x34, 0x56));
    const TCellBarRenderer plain = Renderer(TCellBarStyle::cbsGradient, false);
    // Without colours, the styles that live by several colours fall back to the classic bar. A
    // muted fill does the same below even though colours are on.
    EXPECT_EQ(plain.EffectiveBarStyle(TCellBarStyle::cbsGradient), TCellBarStyle::cbsClassic);
    EXPECT_EQ(plain.EffectiveBarStyle(TCellBarStyle::cbsHeatMap), TCellBarStyle::cbsClassic);
    EXPECT_EQ(colored.EffectiveBarStyle(TCellBarStyle::cbsHeatMap, TCellBarFill::cbfMuted), TCellBarStyle::cbsClassic);
    // The style asked about is the argument, not the one the renderer was set up with, which is
    // cbsClassic here.
    EXPECT_EQ(colored.EffectiveBarStyle(TCellBarStyle::cbsGradient), TCellBarStyle::cbsGradient);
    EXPECT_TRUE(CellBarRect(QRect(0, 0, 20, 16), 4, 40, true).isEmpty());
    // The bar starts at 4 + 40 + 4 = 48 and stops 4 before the right edge, which leaves 100 - 48 -
    // 4 = 48. The 20-pixel cell above cannot even hold the 40, so its rectangle is empty.
    EXPECT_EQ(CellBarRect(QRect(0, 0, 100, 16), 4, 40, false), QRect(48, 0, 48, 16));
    // The tint's alpha follows the opacity: 64 at 100, and 64 * 0.8 = 51.2, so 51, at 80.
    EXPECT_EQ(Renderer(TCellBarStyle::cbsHeatMap, true, false, 80).HeatMapAlpha(), 51);
    EXPECT_EQ(Renderer(TCellBarStyle::cbsHeatMap, true, false, 100).HeatMapAlpha(), 64);
}

TEST(CellBarRenderer, SegmentLayout)
{
    // Ten blocks of 4 with nine gaps of 2 take 58 of the 60 pixels, and the 2 left over are halved
    // into an offset of 1. 42 % of ten blocks is 4.2, so 4 are lit.
    const TCellBarSegments s42 = TCellBarRenderer::Segments(60, 42, 96);
    EXPECT_EQ(s42.Count, 10);
    EXPECT_EQ(s42.Width, 4);
    EXPECT_EQ(s42.Gap, 2);
    EXPECT_EQ(s42.Offset, 1);
    EXPECT_EQ(s42.Lit, 4);
    // 0.1 of a block would round to none, but a value above zero keeps at least one block lit.
    // Only zero itself lights none.
    EXPECT_EQ(TCellBarRenderer::Segments(60, 1, 96).Lit, 1);
    EXPECT_EQ(TCellBarRenderer::Segments(60, 0, 96).Lit, 0);
    EXPECT_EQ(TCellBarRenderer::Segments(60, 25, 96).Lit, 2) << "2.5 blocks round to the even 2";
    EXPECT_EQ(TCellBarRenderer::Segments(0, 50, 96).Count, 0);
}

// Each style paints where its geometry says, in the value's colour.
TEST(CellBarRenderer, EveryStylePaintsItsShape)
{
    const QSize cell(100, 20);
    const QColor red("#EF4444"); // 90 % inverted: the colour of 10 %
    {
        const QImage flat = Paint(Renderer(TCellBarStyle::cbsFlat), cell, 90, true);
        // The line fills rows 16 to 18 of the 20, so row 17 is its middle.
        EXPECT_TRUE(IsHeat(flat.pixel(10, 17), red)) << "a 3-pixel line 1 above the bottom";
        EXPECT_EQ(QColor(flat.pixel(10, 10)), QColor(Qt::white));
        // Inversion changes the colour, not the length: the bar still covers 90 of the 100 pixels,
        // and x 95 lies past its end.
        EXPECT_NE(QColor(flat.pixel(95, 17)), red) << "the track beyond the value";
    }
    {
        const QImage modern = Paint(Renderer(TCellBarStyle::cbsModern), cell, 90, true);
        EXPECT_TRUE(IsHeat(modern.pixel(40, 9), red)) << "slim and centred";
        EXPECT_EQ(QColor(modern.pixel(40, 3)), QColor(Qt::white));
    }
    {
        const QImage classic = Paint(Renderer(TCellBarStyle::cbsClassic), cell, 90, true);
        EXPECT_TRUE(IsHeat(classic.pixel(40, 10), red));
        EXPECT_EQ(QColor(classic.pixel(40, 1)), QColor(Qt::white)) << "3 pixels kept at the top";
        const QImage low = Paint(Renderer(TCellBarStyle::cbsClassic), QSize(100, 8), 90, true);
        EXPECT_EQ(QColor(low.pixel(40, 4)), QColor(Qt::white)) << "nothing in a cell too low for the bar";
    }
    {
        // A rounded classic bar at 3 % still shows a filled end twice the corner radius wide.
        const QImage rounded = Paint(Renderer(TCellBarStyle::cbsClassic, true, true), cell, 3, false);
        // 3 % of 100 pixels would end before x 4, so a filled pixel there proves the minimum
        // width. Row 10 is halfway down, clear of the rounded corners.
        EXPECT_TRUE(IsHeat(rounded.pixel(4, 10), QColor("#EF4444")));
        EXPECT_FALSE(IsHeat(rounded.pixel(8, 10), QColor("#EF4444")));
    }
    {
        const QImage segmented = Paint(Renderer(TCellBarStyle::cbsSegmented), QSize(60, 20), 42, true);
        // Blocks at 1, 7, 13, 19 lit; 25 not; gaps between.
        for (int block = 0; block < 4; ++block)
            EXPECT_FALSE(QColor(segmented.pixel(2 + block * 6, 10)) == QColor(Qt::white)) << block;
        // Blocks repeat every 4 + 2 = 6 pixels from x 1, so the first covers 1 to 4 and the gap 5
        // and 6. The fifth starts at 25, which puts x 26 inside it.
        EXPECT_EQ(QColor(segmented.pixel(5, 10)), QColor(Qt::white)) << "a gap";
        EXPECT_NE(QColor(segmented.pixel(26, 10)), QColor(segmented.pixel(2, 10))) << "an unlit block";
    }
    {
        // The bar is full so that both ends of the gradient can be sampled; inverting swaps them.
        const QImage gradient = Paint(Renderer(TCellBarStyle::cbsGradient), cell, 100, false);
        EXPECT_GT(QColor(gradient.pixel(3, 10)).red(), QColor(gradient.pixel(96, 10)).red()) << "red to green";
        const QImage inverted = Paint(Renderer(TCellBarStyle::cbsGradient), cell, 100, true);
        EXPECT_LT(QColor(inverted.pixel(3, 10)).red(), QColor(inverted.pixel(96, 10)).red());
    }
    {
        const QImage heat = Paint(Renderer(TCellBarStyle::cbsHeatMap, true, false, 100), cell, 90, true);
        const QColor tinted(heat.pixel(50, 2));
        EXPECT_NE(tinted, QColor(Qt::white)) << "the whole cell is tinted";
        // Red's green channel is 68; at alpha 64 over white it comes to about 208, well above the
        // limit.
        EXPECT_GT(tinted.green(), 180) << "only lightly";
        // Zero per cent leaves the cell untouched; a tint in the colour of 0 would have shown as
        // red.
        EXPECT_EQ(QColor(Paint(Renderer(TCellBarStyle::cbsHeatMap), cell, 0).pixel(50, 2)), QColor(Qt::white));
    }
    {
        const QImage filled = Paint(Renderer(TCellBarStyle::cbsFilled), cell, 50, true);
        // Row 1 is coloured here but stays white under the classic bar, so this style uses the
        // full height. 50 is also its own inverse and falls in the yellow band.
        EXPECT_TRUE(IsHeat(filled.pixel(10, 1), QColor("#EAB308")));
        EXPECT_EQ(QColor(filled.pixel(60, 1)), QColor(Qt::white));
    }
    {
        const QImage none = Paint(Renderer(TCellBarStyle::cbsNone), cell, 90);
        EXPECT_EQ(none,
                  [&]
                  {
                      // Image equality covers size and format too, so the blank is built the same
                      // way as in Paint.
                      QImage white(cell, QImage::Format_ARGB32);
                      white.fill(Qt::white);
                      return white;
                  }());
    }
}

TEST(CellBarRenderer, OpacityBlendsTheBar)
{
    const QImage opaque = Paint(Renderer(TCellBarStyle::cbsFilled, true, false, 100), QSize(50, 10), 100, true);
    const QImage translucent = Paint(Renderer(TCellBarStyle::cbsFilled, true, false, 50), QSize(50, 10), 100, true);
    EXPECT_TRUE(IsHeat(opaque.pixel(5, 5), QColor("#EF4444")));
    const QColor blended(translucent.pixel(5, 5));
    // Green is compared because red hardly differs from white in its red channel. An even mix of
    // 68 and 255 gives about 161, and the limit is 108.
    EXPECT_GT(blended.green(), 0x44 + 40) << "half the white shows through";
}
