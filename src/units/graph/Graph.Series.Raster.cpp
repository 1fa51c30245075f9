#include "Graph.Series.Raster.h"

#include "Common.Math.h"
#include "Graph.Snapshot.h"

#include <QPainter>

#include <cmath>
#include <cstring>
#include <limits>

void TGraphSeriesRaster::Invalidate()
{
    FImage = QImage();
    FSurface = QImage();
}

bool TGraphSeriesRaster::Paint(QPainter& painter, const QRectF& dest, double xMin, double xMax, double overscanFraction,
                               double yMin, double yMax, float scale, int64_t revision,
                               const TGraphRasterPaintProc& paintContent)
{
    return Paint(painter, dest, xMin, xMax, overscanFraction, yMin, yMax, scale, revision, paintContent,
                 std::numeric_limits<double>::quiet_NaN(), TGraphRasterStripProc());
}

bool TGraphSeriesRaster::Paint(QPainter& painter, const QRectF& dest, double xMin, double xMax, double overscanFraction,
                               double yMin, double yMax, float scale, int64_t revision,
                               const TGraphRasterPaintProc& paintContent, double changedFrom,
                               const TGraphRasterStripProc& paintStrip)
{
    const int32_t w = int32_t(RoundHalfEven(dest.width()));
    const int32_t h = int32_t(RoundHalfEven(dest.height()));
    if (w <= 7 || h <= 7 || !(xMax - xMin > 0) || !(scale > 0))
        return false;
    const double span = xMax - xMin;
    const bool sameShape = !FImage.isNull() && w == FWidth && h == FHeight && std::fabs(scale - FScale) <= 1e-6f &&
                           std::fabs(span - FSpan) <= span * 1e-6 && SameGraphValue(yMin, FYMin) &&
                           SameGraphValue(yMax, FYMax);
    const bool inside = xMin >= FXMin && xMax <= FXMax;
    const bool stripUsable = sameShape && paintStrip && !std::isnan(changedFrom);
    if (sameShape && inside && revision == FRevision)
        ++FReuseCount;
    else if (!(stripUsable && inside && PaintStrip(changedFrom, revision, paintStrip)) &&
             !(stripUsable && xMin > FXMin && Slide(xMin, changedFrom, revision, paintStrip)) &&
             !Render(w, h, xMin, span, overscanFraction, yMin, yMax, scale, revision, paintContent))
        return false;
    const int64_t x0 = std::clamp<int64_t>(RoundHalfEven((xMin - FXMin) * FPixelsPerUnit), 0,
                                           std::max(FPixelWidth - FWindowPixels, 0));
    const QRectF source(double(x0), 0, FWindowPixels, FPixelHeight);
    const double left = double(RoundHalfEven(dest.left() * scale)) / scale;
    const double top = double(RoundHalfEven(dest.top() * scale)) / scale;
    const QRectF target(left, top, FWindowPixels / double(scale), FPixelHeight / double(scale));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, FImage, source);
    painter.restore();
    return true;
}

bool TGraphSeriesRaster::Slide(double xMin, double changedFrom, int64_t revision,
                               const TGraphRasterStripProc& paintStrip)
{
    // Whole device pixels, so the kept pixels stand exactly where a render of the new range puts them;
    // the window then starts at the image's left edge and the whole overscan lies ahead again.
    const double shift = std::floor((xMin - FXMin) * FPixelsPerUnit);
    if (!(shift >= 1) || shift >= FPixelWidth - 1)
        return false;
    const double oldEnd = FXMax;
    FImage = QImage(); // the surface alone holds its pixels again
    const int32_t moved = int32_t(shift);
    const qsizetype rowBytes = qsizetype(FPixelWidth - moved) * 4;
    for (int32_t y = 0; y < FPixelHeight; ++y)
    {
        uchar* row = FSurface.scanLine(y);
        std::memmove(row, row + qsizetype(moved) * 4, size_t(rowBytes));
    }
    FXMin += shift / FPixelsPerUnit;
    FXMax += shift / FPixelsPerUnit;
    if (!PaintStrip(std::min(changedFrom, oldEnd), revision, paintStrip))
        return false; // the surface is rendered whole next
    ++FSlideCount;
    return true;
}

bool TGraphSeriesRaster::PaintStrip(double changedFrom, int64_t revision, const TGraphRasterStripProc& paintStrip)
{
    // The strip starts on a device pixel, so its edge meets the kept pixels without a seam.
    const double fromPixel = std::floor(std::max((changedFrom - FXMin) * FPixelsPerUnit, 0.0));
    if (fromPixel >= FPixelWidth)
    {
        FRevision = revision;
        FLastStripPixels = 0;
        ++FStripCount;
        return true;
    }
    const double stripLeft = fromPixel / double(FScale);
    const QRectF strip(stripLeft, 0, FLogicalWidth - stripLeft, FPixelHeight / double(FScale));
    // The image shares the surface's pixels: let go of it so the surface is painted in place.
    FImage = QImage();
    bool painted = false;
    {
        QPainter painter(&FSurface);
        painter.scale(FScale, FScale);
        painter.setClipRect(strip);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(strip, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painted = paintStrip(painter, QRectF(0, 0, FLogicalWidth, strip.height()), FXMin, FXMax, stripLeft);
    }
    if (!painted)
        return false; // the surface is rendered whole next
    FImage = FSurface;
    FRevision = revision;
    FLastStripPixels = FPixelWidth - int32_t(fromPixel);
    ++FStripCount;
    return true;
}

bool TGraphSeriesRaster::Render(int32_t width, int32_t height, double xMin, double span, double overscanFraction,
                                double yMin, double yMax, float scale, int64_t revision,
                                const TGraphRasterPaintProc& paintContent)
{
    FImage = QImage();
    double fraction = std::clamp(overscanFraction, 0.02, 0.25);
    int32_t logicalWidth = 0, pixelWidth = 0, pixelHeight = 0;
    const auto measure = [&]
    {
        const int32_t overscan = std::max(int32_t(RoundHalfEven(width * fraction)), 1);
        logicalWidth = width + overscan;
        pixelWidth = int32_t(RoundHalfEven(logicalWidth * double(scale)));
        pixelHeight = int32_t(RoundHalfEven(height * double(scale)));
    };
    measure();
    if (int64_t(pixelWidth) * pixelHeight > PixelBudget)
    {
        fraction = 0.02;
        measure();
        if (int64_t(pixelWidth) * pixelHeight > PixelBudget)
            return false;
    }
    if (FSurface.isNull() || FSurface.width() != pixelWidth || FSurface.height() != pixelHeight)
    {
        FSurface = QImage(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
        if (FSurface.isNull())
            return false;
    }
    FSurface.fill(Qt::transparent);
    FXMin = xMin;
    FXMax = xMin + span * logicalWidth / width;
    {
        QPainter painter(&FSurface);
        painter.scale(scale, scale);
        paintContent(painter, QRectF(0, 0, logicalWidth, height), FXMin, FXMax);
    }
    // The surface is painted again in place next time; the image shares its pixels until then.
    FImage = FSurface;
    FWidth = width;
    FHeight = height;
    FSpan = span;
    FScale = scale;
    FYMin = yMin;
    FYMax = yMax;
    FRevision = revision;
    FPixelWidth = pixelWidth;
    FPixelHeight = pixelHeight;
    FPixelsPerUnit = pixelWidth / (FXMax - FXMin);
    FWindowPixels = int32_t(RoundHalfEven(width * double(scale)));
    FLogicalWidth = logicalWidth;
    ++FRenderCount;
    return !FImage.isNull();
}
