// An image list rendered from an SVG icon collection: every icon in one tint, at one square size, with
// an opacity and optionally in grey levels. Image n is the collection's icon n (a transparent image
// for an entry without a document). It renders again only when the tint, the size, the screen scale
// or the collection change, so painting only copies pixmaps.
#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>

#include <cstdint>
#include <functional>

class QPainter;
class TSVGIconImageCollection;

class TFluentTintedImageList
{
public:
    TFluentTintedImageList() = default;
    ~TFluentTintedImageList();
    TFluentTintedImageList(const TFluentTintedImageList&) = delete;
    TFluentTintedImageList& operator=(const TFluentTintedImageList&) = delete;

    // Defined beside the collection's full type, which QPointer needs.
    TSVGIconImageCollection* ImageCollection() const;
    // Rebuilds from the new collection; the collection is not owned and may go away first.
    void SetImageCollection(TSVGIconImageCollection* collection);

    QColor FixedColor() const { return FFixedColor; }
    bool ApplyFixedColorToRootOnly = false;
    bool GrayScale = false;
    uint8_t Opacity = 255;

    // Logical size of the square images and the device pixels per logical pixel they are drawn for.
    int Width() const { return FSize; }
    int Height() const { return FSize; }
    qreal DevicePixelRatio() const { return FDevicePixelRatio; }

    // The one entry the rail uses: a size below 1 counts as 1; renders again when the colour, the size
    // or the device pixel ratio changed, and not otherwise.
    void ApplyTint(const QColor& color, int size, qreal devicePixelRatio = 1.0);
    void SuspendRebuild() { ++FSuspended; }
    // Does not rebuild by itself.
    void ResumeRebuild()
    {
        if (FSuspended > 0)
            --FSuspended;
    }
    int Suspended() const { return FSuspended; }
    // Renders every icon again; nothing while suspended, without a collection or without a size.
    void RebuildFromCollection();

    int Count() const { return int(FImages.size()); }
    QPixmap Image(int index) const { return index >= 0 && index < Count() ? FImages[index] : QPixmap(); }
    // Draws image n with its top-left corner at (x, y); nothing for an index the list does not hold.
    void Draw(QPainter& painter, int x, int y, int index) const;

    // Raised after every rebuild (also one that found no icons).
    std::function<void()> OnChange;

private:
    QPointer<TSVGIconImageCollection> FImageCollection;
    QColor FFixedColor;
    int FSize = 16;
    qreal FDevicePixelRatio = 1.0;
    QList<QPixmap> FImages;
    bool FRebuilding = false;
    int FSuspended = 0;
};
