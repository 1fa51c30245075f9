/*
 * Draws SVG documents and keeps a named list of them. TSVG checks its source once and holds a
 * second copy whose root colour is a placeholder; PaintTo parses the fitting copy, draws it into
 * an image of its own, tints or greys that and puts it on the caller's painter. The collection's
 * Icon sets the tint on a document, renders it at several sizes through RenderSvgImage and caches
 * the result by name. Every change to the collection goes through Changed, which empties that
 * cache and tells the listener, or leaves this to EndUpdate while an update is open.
 */
#include "SVGIconImageCollection.h"

#include "Common.AsciiText.h"
#include "Common.Exception.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <cmath>

namespace SVGIconImageCollectionUnit
{
// The root element with any colour attribute of its own removed and "%1" as its colour.
QByteArray WithRootColorPlaceholder(const QByteArray& source)
{
    // Works on the text from the root's opening up to, but without, its closing bracket.
    // Attributes width="16" color="red" become width="16" color="%1". A source without such a tag
    // comes back unchanged.
    QString text = QString::fromUtf8(source);
    const qsizetype start = text.indexOf(QStringLiteral("<svg"));
    const qsizetype end = start < 0 ? -1 : text.indexOf(u'>', start);
    if (end < 0)
        return source;
    QString root = text.mid(start, end - start);
    // The leading white space in the pattern keeps attributes such as stop-color out of the match.
    // An old colour has to go, since a repeated attribute is not well-formed XML.
    root.remove(QRegularExpression(QStringLiteral(R"(\scolor\s*=\s*"[^"]*")")));
    root += QStringLiteral(R"( color="%1")");
    return (text.left(start) + root + text.mid(end)).toUtf8();
}

// Changes the image in place and needs 32-bit pixels, as each scan line is read as QRgb. The
// weights 54, 183 and 19 add up to 256, so the shift by 8 keeps white at 255; opaque pure red
// becomes 255 * 54 >> 8 = 53.
void MakeGray(QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
    {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
        {
            const QRgb p = line[x];
            // Premultiplied channels stay premultiplied when all three take the same weighted mean.
            const int grey = (qRed(p) * 54 + qGreen(p) * 183 + qBlue(p) * 19) >> 8;
            line[x] = qRgba(grey, grey, grey, qAlpha(p));
        }
    }
}

// Icons pick their pixmap by device pixels: the menu sizes at the scales 1.0, 1.5 and 2.0.
constexpr int IconPixelSizes[] = {16, 20, 24, 30, 32, 36, 40, 48, 64};
} // namespace SVGIconImageCollectionUnit

using namespace SVGIconImageCollectionUnit;

TSVG::TSVG(const QByteArray& source) : FSource(source), FRootColorSource(WithRootColorPlaceholder(source))
{
    // Only a check, so that a bad document fails here and not at its first paint. PaintTo parses
    // again, because a root tint changes the text itself.
    QSvgRenderer probe(FSource);
    if (!probe.isValid())
        throw EArgumentException(QStringLiteral("Invalid SVG document"));
}

void TSVG::PaintTo(QPainter& painter, const QRectF& rect) const
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // The two tints work at different stages: a root tint goes into the text before parsing, a
    // full tint is painted over the finished drawing.
    const bool rootTint = FixedColor.isValid() && ApplyFixedColorToRootOnly;
    QSvgRenderer renderer(rootTint ? QString::fromUtf8(FRootColorSource).arg(FixedColor.name()).toUtf8() : FSource);
    if (!renderer.isValid())
        return;

    // Aspect ratio kept: the view box fitted and centred in the rectangle.
    QSizeF box = renderer.viewBoxF().size();
    // A document without a usable view box is stretched over the whole rectangle.
    if (box.isEmpty())
        box = rect.size();
    // A 24 x 12 view box in a 48 x 48 rectangle becomes 48 x 24 and starts 12 below the top.
    const QSizeF fitted = box.scaled(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.x() + (rect.width() - fitted.width()) / 2,
                        rect.y() + (rect.height() - fitted.height()) / 2, fitted.width(), fitted.height());

    // Drawn at the device's resolution in an image of its own, so tint and grey touch only the icon.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up so a fractional size loses no edge, and at least one pixel, since an image with a
    // zero side is null and cannot be painted on.
    QImage image(std::max(1, int(std::ceil(target.width() * dpr))), std::max(1, int(std::ceil(target.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends this painter before MakeGray writes to the pixels and before the
        // image is drawn.
        QPainter imagePainter(&image);
        imagePainter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&imagePainter, QRectF(QPointF(0, 0), image.size()));
        if (FixedColor.isValid() && !ApplyFixedColorToRootOnly)
        {
            // SourceIn keeps the alpha already drawn and replaces only the colour, so smooth edges
            // survive. The colour is rebuilt from its three channels; its own alpha plays no part.
            imagePainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            imagePainter.fillRect(image.rect(), QColor(FixedColor.red(), FixedColor.green(), FixedColor.blue()));
        }
    }
    if (GrayScale)
        MakeGray(image);
    // Set only now: with the ratio set earlier, the image's painter would count in logical units
    // and the render rectangle, given in pixels, would be too large.
    image.setDevicePixelRatio(dpr);

    painter.save();
    // Multiplied with the painter's present opacity, so an icon on a half-transparent painter
    // fades with it.
    painter.setOpacity(painter.opacity() * std::clamp(Opacity, 0.0, 1.0));
    painter.drawImage(target.topLeft(), image);
    painter.restore();
}

QImage RenderSvgImage(const ISVG& svg, int size, qreal devicePixelRatio)
{
    // Size is logical: 16 at a ratio of 1.5 gives 24 pixels. As the image carries the ratio, the
    // painter still works in a 16 x 16 square, and PaintTo reads the same ratio from its device.
    const int pixels = std::max(1, int(std::lround(size * devicePixelRatio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    svg.PaintTo(painter, QRectF(0, 0, size, size));
    return image;
}

TSVGIconImageCollection::TSVGIconImageCollection(QObject* parent) : QObject(parent) {}

TSVGIconImageCollection::~TSVGIconImageCollection()
{
    OnChange = nullptr;
}

int TSVGIconImageCollection::IndexOf(const QString& name) const
{
    // The first match wins; Add does not reject a name that is already there.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameTextAscii(FItems[i].IconName, name))
            return int(i);
    return -1;
}

QString TSVGIconImageCollection::NameAt(int index) const
{
    return index >= 0 && index < Count() ? FItems[size_t(index)].IconName : QString();
}

int TSVGIconImageCollection::Add(const QString& name, const QByteArray& svgSource)
{
    // An invalid source throws before the list is touched, so no entry is added and no change is
    // announced.
    FItems.push_back({name, svgSource.isEmpty() ? nullptr : std::make_shared<TSVG>(svgSource)});
    Changed();
    return Count() - 1;
}

void TSVGIconImageCollection::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Later icons move down by one, so indexes kept from before are no longer valid.
    FItems.erase(FItems.begin() + index);
    Changed();
}

void TSVGIconImageCollection::Clear()
{
    FItems.clear();
    Changed();
}

void TSVGIconImageCollection::BeginUpdate()
{
    ++FUpdateCount;
}

void TSVGIconImageCollection::EndUpdate()
{
    // Calls may nest and only the outermost one announces; one without a BeginUpdate is ignored.
    // The count is already 0 when Changed runs, so it reaches the listener and is not put off
    // again.
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    if (std::exchange(FChangedInUpdate, false))
        Changed();
}

void TSVGIconImageCollection::SetFixedColor(const QColor& color)
{
    if (FFixedColor == color)
        return;
    FFixedColor = color;
    Changed();
}

void TSVGIconImageCollection::SetOpacity(uint8_t opacity)
{
    if (FOpacity == opacity)
        return;
    FOpacity = opacity;
    Changed();
}

QIcon TSVGIconImageCollection::Icon(const QString& name) const
{
    // Lists ask for the same few icons at every paint: each is drawn once per colour and opacity.
    if (const auto cached = FIconCache.constFind(name); cached != FIconCache.cend())
        return *cached;
    const int index = IndexOf(name);
    if (index < 0 || !FItems[size_t(index)].SVG)
        return {};
    // The document is shared with whoever reads Item, so the tint settings made here stay on it
    // after the call; only the opacity is put back to 1.0.
    ISVG& svg = *FItems[size_t(index)].SVG;
    // Only what takes the root's colour is tinted: state marks keep their own colours.
    svg.FixedColor = FFixedColor;
    svg.ApplyFixedColorToRootOnly = true;
    svg.GrayScale = false;
    svg.Opacity = FOpacity / 255.0;
    QIcon icon;
    // Rendered at ratio 1.0, so each pixmap's size is its true pixel count and QIcon can choose by
    // device pixels.
    for (int size : IconPixelSizes)
        icon.addPixmap(QPixmap::fromImage(RenderSvgImage(svg, size, 1.0)));
    svg.Opacity = 1.0;
    FIconCache.insert(name, icon);
    return icon;
}

void TSVGIconImageCollection::Changed()
{
    // Emptied even during an update, so Icon does not return an outdated picture before EndUpdate.
    FIconCache.clear();
    if (FUpdateCount > 0)
    {
        FChangedInUpdate = true;
        return;
    }
    if (OnChange)
        OnChange();
}

#include "moc_SVGIconImageCollection.cpp"
