/*
 * Keeps one finished pixmap per entry of a collection, so that drawing is a lookup by index. A
 * change of collection, colour, size or pixel ratio leads to RebuildFromCollection, which paints
 * the entries in order and then raises OnChange. The SVG documents belong to the collection and
 * are shared with it. A call turned away while suspended is not remembered: after ResumeRebuild
 * the caller has to ask for the rebuild.
 */
#include "FluentTintedImageList.h"

#include "SVGIconImageCollection.h"

#include <QPainter>

#include <cmath>

TFluentTintedImageList::~TFluentTintedImageList()
{
    OnChange = nullptr;
    FImageCollection = nullptr;
}

TSVGIconImageCollection* TFluentTintedImageList::ImageCollection() const
{
    return FImageCollection;
}

void TFluentTintedImageList::SetImageCollection(TSVGIconImageCollection* collection)
{
    if (FImageCollection == collection)
        return;
    FImageCollection = collection;
    RebuildFromCollection();
}

void TFluentTintedImageList::ApplyTint(const QColor& color, int size, qreal devicePixelRatio)
{
    size = std::max(size, 1);
    const bool colorChanged = color != FFixedColor;
    FFixedColor = color;
    const bool sizeChanged = size != FSize || devicePixelRatio != FDevicePixelRatio;
    if (sizeChanged)
    {
        FSize = size;
        FDevicePixelRatio = devicePixelRatio;
        // Images of the old size go even if the rebuild is then turned away, so Count() is 0 until
        // one runs; a change of colour alone keeps the old images.
        FImages.clear();
    }
    if (colorChanged || sizeChanged)
        RebuildFromCollection();
}

void TFluentTintedImageList::RebuildFromCollection()
{
    if (FRebuilding || FSuspended > 0 || !FImageCollection || FSize <= 0)
        return;
    FRebuilding = true;
    FImages.clear();
    QPixmap blank;
    try
    {
        for (int i = 0; i < FImageCollection->Count(); ++i)
        {
            ISVG* svg = FImageCollection->Item(i).SVG.get();
            if (!svg)
            {
                if (blank.isNull())
                {
                    // A size of 16 at a ratio of 1.25 gives 20 device pixels.
                    const int pixels = std::max(1, int(std::lround(FSize * FDevicePixelRatio)));
                    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
                    image.fill(Qt::transparent);
                    image.setDevicePixelRatio(FDevicePixelRatio);
                    blank = QPixmap::fromImage(image);
                }
                FImages.append(blank);
                continue;
            }
            // The tint is set on the shared document right before painting; only the opacity is reset.
            svg->ApplyFixedColorToRootOnly = ApplyFixedColorToRootOnly;
            svg->FixedColor = FFixedColor;
            svg->GrayScale = GrayScale;
            svg->Opacity = Opacity / 255.0;
            QImage image;
            try
            {
                image = RenderSvgImage(*svg, FSize, FDevicePixelRatio);
            }
            catch (...)
            {
                // The document is shared, so its opacity goes back to full on failure as well.
                svg->Opacity = 1.0;
                throw;
            }
            svg->Opacity = 1.0;
            FImages.append(QPixmap::fromImage(image));
        }
    }
    catch (...)
    {
        FRebuilding = false;
        throw;
    }
    // Lowered before OnChange, so that a handler's own ApplyTint is not turned away.
    FRebuilding = false;
    if (OnChange)
        OnChange();
}

void TFluentTintedImageList::Draw(QPainter& painter, int x, int y, int index) const
{
    if (index >= 0 && index < Count())
        painter.drawPixmap(x, y, FImages[index]);
}
