// The series layer of a scrolling time chart cached as an image a little wider than the visible
// window (the overscan lies on the newer, right side): while time advances the chart only blits a
// shifted window of the image; a new data revision, size, scale, span or value range renders again.
#pragma once

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <functional>

class QPainter;

// Paints the series content for the horizontal range [xMin, xMax] into the rectangle.
using TGraphRasterPaintProc = std::function<void(QPainter& painter, const QRectF& rect, double xMin, double xMax)>;

class TGraphSeriesRaster
{
public:
    static constexpr int64_t PixelBudget = 0x400000;

    // True when the layer was drawn from the image; false tells the caller to draw it directly.
    bool Paint(QPainter& painter, const QRectF& dest, double xMin, double xMax, double overscanFraction, double yMin,
               double yMax, float scale, int64_t revision, const TGraphRasterPaintProc& paintContent);
    // Drops the image; the next paint renders into the kept surface.
    void InvalidateContent() { FImage = QImage(); }
    // Drops image and surface.
    void Invalidate();

    bool HasImage() const { return !FImage.isNull(); }
    int32_t RenderCount() const { return FRenderCount; }
    int32_t ReuseCount() const { return FReuseCount; }
    QSize SurfaceSize() const { return FSurface.size(); }

private:
    bool Render(int32_t width, int32_t height, double xMin, double span, double overscanFraction, double yMin,
                double yMax, float scale, int64_t revision, const TGraphRasterPaintProc& paintContent);

    QImage FImage;   // the cached content; null when invalid
    QImage FSurface; // reused between renders
    double FXMin = 0;
    double FXMax = 0;
    double FSpan = 0;
    double FYMin = 0;
    double FYMax = 0;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    float FScale = 0;
    int64_t FRevision = -1;
    int32_t FPixelWidth = 0;
    int32_t FPixelHeight = 0;
    int32_t FWindowPixels = 0;
    double FPixelsPerUnit = 0;
    int32_t FRenderCount = 0;
    int32_t FReuseCount = 0;
};
