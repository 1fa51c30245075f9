/*
 * Checks tinted icon rendering by reading pixels back, not by comparing stored pictures. The list
 * tests fill a collection with a plain square, attach it to a tinted list and sample the centre of
 * the resulting pixmaps, while a counter on OnChange shows when the list announces a change. The
 * later tests leave the list out and render documents straight into images, for the shell icons
 * and for root-only colouring.
 */
#include <gtest/gtest.h>

#include "FluentTintedImageList.h"
#include "SVGIconImageCollection.h"
#include "Shell.Icons.h"

#include <QImage>
#include <QPainter>

#include "Common.Exception.h"

namespace
{
// The square fills its whole view box, so the centre pixel is covered at any size. Its own fill
// matches no tint used below, so a tint read back must have replaced it.
const QByteArray SquareSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
                             R"(<rect x="0" y="0" width="10" height="10" fill="#123456"/></svg>)";

// Samples in device pixels: a 24-unit icon at scale 2.0 is 48 pixels wide and is read at (24, 24).
QRgb Centre(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}
} // namespace

TEST(FluentTintedImageList, RendersEveryIconInTheTintAtItsIndex)
{
    TSVGIconImageCollection collection;
    collection.Add(QStringLiteral("a"), SquareSvg);
    collection.Add(QStringLiteral("empty"), QByteArray());
    collection.Add(QStringLiteral("b"), SquareSvg);

    TFluentTintedImageList list;
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    list.SetImageCollection(&collection);
    list.ApplyTint(QColor(200, 30, 40), 24, 2.0);
    ASSERT_EQ(list.Count(), 3) << "an entry without a document keeps the indexes of the ones after it";
    EXPECT_EQ(qAlpha(Centre(list.Image(1))), 0);
    for (int i : {0, 2})
    {
        EXPECT_EQ(QColor(Centre(list.Image(i))), QColor(200, 30, 40)) << i;
        EXPECT_EQ(list.Image(i).size(), QSize(48, 48)) << "rendered for the device pixels";
        EXPECT_EQ(list.Image(i).devicePixelRatio(), 2.0);
    }
    // Only the difference from this count matters, so the test does not fix how many notifications
    // the first setup sends.
    const int afterTint = changes;
    list.ApplyTint(QColor(200, 30, 40), 24, 2.0);
    EXPECT_EQ(changes, afterTint) << "the same tint and size render nothing";
    list.ApplyTint(QColor(200, 30, 40), 0);
    EXPECT_EQ(list.Image(0).size(), QSize(1, 1));
}

TEST(FluentTintedImageList, OpacityGreyAndSuspension)
{
    TSVGIconImageCollection collection;
    collection.Add(QStringLiteral("a"), SquareSvg);
    TFluentTintedImageList list;
    list.Opacity = 128;
    list.GrayScale = true;
    list.SetImageCollection(&collection);
    list.ApplyTint(QColor(255, 0, 0), 16);
    // The tint is pure red, so equal red and green can only come from the grey conversion.
    const QRgb pixel = Centre(list.Image(0));
    EXPECT_NEAR(qAlpha(pixel), 128, 2);
    EXPECT_EQ(qRed(pixel), qGreen(pixel));
    EXPECT_EQ(collection.Item(0).SVG->Opacity, 1.0) << "the shared document gets its opacity back";

    list.SuspendRebuild();
    list.ApplyTint(QColor(0, 0, 255), 16);
    EXPECT_EQ(list.Count(), 1);
    list.ResumeRebuild();
    // This call has no matching suspend; the count must stop at zero rather than go negative.
    list.ResumeRebuild();
    EXPECT_EQ(list.Suspended(), 0);
    EXPECT_EQ(qRed(Centre(list.Image(0))), qGreen(Centre(list.Image(0)))) << "a skipped rebuild is not remembered";
    list.RebuildFromCollection();
    EXPECT_GT(qAlpha(Centre(list.Image(0))), 0);

    TSVGIconImageCollection empty;
    int changes = 0;
    // Attached only now, so the count covers just the switch to the empty collection.
    list.OnChange = [&] { ++changes; };
    list.SetImageCollection(&empty);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(changes, 1);
}

TEST(ShellIcons, EveryIconDrawsSharpAtEachScale)
{
    TSVGIconImageCollection collection;
    AddShellIcons(collection, ShellIconNames());
    for (int i = 0; i < collection.Count(); ++i)
        for (qreal scale : {1.0, 1.5, 2.0})
        {
            ASSERT_TRUE(collection.Item(i).SVG) << collection.NameAt(i).toStdString();
            const QImage image = RenderSvgImage(*collection.Item(i).SVG, 24, scale);
            EXPECT_EQ(image.width(), qRound(24 * scale));
            int opaque = 0;
            // Counts fully opaque pixels only, so blurred edges add nothing. At scale 1.5 the
            // image is 36 pixels wide and needs more than 36 of them.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    opaque += qAlpha(image.pixel(x, y)) == 255;
            EXPECT_GT(opaque, image.width()) << collection.NameAt(i).toStdString() << " at " << scale;
        }
}

TEST(SVGIconImageCollection, RootOnlyTintKeepsOwnColours)
{
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10">)"
                           R"(<rect x="0" y="0" width="10" height="10" fill="currentColor"/>)"
                           R"(<rect x="10" y="0" width="10" height="10" fill="#00ff00"/></svg>)";
    TSVG document(svg);
    document.FixedColor = QColor(0, 0, 255);
    document.ApplyFixedColorToRootOnly = true;
    QImage image(20, 10, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before painting.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        document.PaintTo(painter, QRectF(0, 0, 20, 10));
    }
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(image.pixel(15, 5)), QColor(0, 255, 0));
    EXPECT_THROW(TSVG("not svg"), EArgumentException);
}
