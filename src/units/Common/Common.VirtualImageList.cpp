/*
 * Keeps an ordered list of icon names and turns an entry into a QIcon by rendering the
 * collection's SVG of that name. Names are resolved only when an icon is asked for, so entries may
 * be added before the collection is set, and a later change of collection or colour shows in the
 * next icon drawn.
 */
#include "Common.VirtualImageList.h"

#include "Common.AsciiText.h"
#include "SVGIconImageCollection.h"

#include <QPixmap>

namespace VirtualImageListUnit
{
const int IconPixelSizes[] = {16, 20, 24, 32};
} // namespace VirtualImageListUnit

TVirtualImageList::TVirtualImageList(QObject* parent) : QObject(parent) {}

TVirtualImageList::~TVirtualImageList() = default;

TSVGIconImageCollection* TVirtualImageList::ImageCollection() const
{
    return FImageCollection;
}

void TVirtualImageList::SetImageCollection(TSVGIconImageCollection* collection)
{
    FImageCollection = collection;
}

int TVirtualImageList::Add(const QString& name)
{
    FNames.append(name);
    return int(FNames.size()) - 1;
}

int TVirtualImageList::IndexOf(const QString& name) const
{
    // With duplicate names the first entry wins.
    for (int i = 0; i < FNames.size(); ++i)
        if (SameTextAscii(FNames[i], name))
            return i;
    return -1;
}

QIcon TVirtualImageList::Icon(int index) const
{
    if (!FImageCollection || index < 0 || index >= FNames.size())
        return {};
    const int at = FImageCollection->IndexOf(FNames[index]);
    if (at < 0 || !FImageCollection->Item(at).SVG)
        return {};
    ISVG& svg = *FImageCollection->Item(at).SVG;
    // The document is shared with the collection: its drawing settings are put back afterwards.
    const QColor savedColor = svg.FixedColor;
    const bool savedRootOnly = svg.ApplyFixedColorToRootOnly;
    const bool savedGrayScale = svg.GrayScale;
    const double savedOpacity = svg.Opacity;
    svg.FixedColor = FImageCollection->FixedColor();
    svg.ApplyFixedColorToRootOnly = false;
    // Scales the collection's 0 to 255 opacity to the document's 0 to 1: 51 becomes 0.2.
    svg.Opacity = FImageCollection->Opacity() / 255.0;
    QIcon icon;
    // Each size is drawn twice, in colour and in grey, so the icon ends up with eight pixmaps.
    // Grey must be switched off again on every pass because the previous one left it on.
    for (const int size : VirtualImageListUnit::IconPixelSizes)
    {
        svg.GrayScale = false;
        icon.addPixmap(QPixmap::fromImage(RenderSvgImage(svg, size, 1.0)), QIcon::Normal);
        svg.GrayScale = true;
        icon.addPixmap(QPixmap::fromImage(RenderSvgImage(svg, size, 1.0)), QIcon::Disabled);
    }
    svg.FixedColor = savedColor;
    svg.ApplyFixedColorToRootOnly = savedRootOnly;
    svg.GrayScale = savedGrayScale;
    svg.Opacity = savedOpacity;
    return icon;
}

#include "moc_Common.VirtualImageList.cpp"
