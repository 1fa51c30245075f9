#include "Graph.Series.Raster.h"

#include "Common.Math.h"
#include "Graph.Snapshot.h"

#include <QPainter>

#include <cmath>

void TGraphSeriesRaster::Invalidate()
{
    FImage = QImage();
    FSurface = QImage();
}

bool TGraphSeriesRaster::Paint(QPainter& painter, const QRectF& dest, double xMin, double xMax, double overscanFraction,
                               double yMin, double yMax, float scale, int64_t revision,
                               const TGraphRasterPaintProc& paintContent)
{
    const int32_t w = int32_t(RoundHalfEven(dest.width()));
    const int32_t h = int32_t(RoundHalfEven(dest.height()));
    if (w <= 7 || h <= 7 || !(xMax - xMin > 0) || !(scale > 0))
        return false;
    const double span = xMax - xMin;
    const bool reusable = !FImage.isNull() && w == FWidth && h == FHeight && std::fabs(scale - FScale) <= 1e-6f &&
                          revision == FRevision && std::fabs(span - FSpan) <= span * 1e-6 &&
                          SameGraphValue(yMin, FYMin) && SameGraphValue(yMax, FYMax) && xMin >= FXMin && xMax <= FXMax;
    if (reusable)
        ++FReuseCount;
    else if (!Render(w, h, xMin, span, overscanFraction, yMin, yMax, scale, revision, paintContent))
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
    ++FRenderCount;
    return !FImage.isNull();
}
