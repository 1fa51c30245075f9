// The series layer of a scrolling time chart cached as an image a little wider than the visible
// window (the overscan lies on the newer, right side): while time advances the chart only blits a
// shifted window of the image; a new size, scale, span or value range renders again. A new data
// revision that only appended points repaints the strip right of where the change begins and keeps the
// rest of the image; with such a revision (or none) a window that leaves the image moves the image on
// by whole pixels and paints only the strip that comes in.
#pragma once

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <functional>

class QPainter;

// Paints the series content for the horizontal range [xMin, xMax] into the rectangle.
using TGraphRasterPaintProc = std::function<void(QPainter& painter, const QRectF& rect, double xMin, double xMax)>;
// Paints the same content as the paint procedure, but only what lies right of stripLeft (x in the
// rectangle's coordinates; the painter is clipped there and the strip cleared). False when the content
// changed in a way the strip cannot show: the raster then renders everything.
using TGraphRasterStripProc =
    std::function<bool(QPainter& painter, const QRectF& rect, double xMin, double xMax, double stripLeft)>;

class TGraphSeriesRaster
{
public:
    static constexpr int64_t PixelBudget = 0x400000;

    // True when the layer was drawn from the image; false tells the caller to draw it directly.
    bool Paint(QPainter& painter, const QRectF& dest, double xMin, double xMax, double overscanFraction, double yMin,
               double yMax, float scale, int64_t revision, const TGraphRasterPaintProc& paintContent);
    // The same, where the content of the new revision differs from the image's only right of the data
    // X changedFrom (+inf: nothing drawn changed; NaN: not known): with everything else unchanged, only
    // that strip is painted again, by paintStrip.
    bool Paint(QPainter& painter, const QRectF& dest, double xMin, double xMax, double overscanFraction, double yMin,
               double yMax, float scale, int64_t revision, const TGraphRasterPaintProc& paintContent,
               double changedFrom, const TGraphRasterStripProc& paintStrip);
    // Drops the image; the next paint renders into the kept surface.
    void InvalidateContent() { FImage = QImage(); }
    // Drops image and surface.
    void Invalidate();

    bool HasImage() const { return !FImage.isNull(); }
    int32_t RenderCount() const { return FRenderCount; }
    int32_t ReuseCount() const { return FReuseCount; }
    // How many new revisions were painted as a strip, and the width of the last strip in device pixels.
    int32_t StripCount() const { return FStripCount; }
    // How many times the image was moved on with the time instead of rendered again.
    int32_t SlideCount() const { return FSlideCount; }
    int32_t LastStripPixels() const { return FLastStripPixels; }
    int64_t Revision() const { return FRevision; }
    QSize SurfaceSize() const { return FSurface.size(); }

private:
    // Moves the image left by whole device pixels so that it starts at xMin, and paints the strip that
    // came in on the right together with the change.
    bool Slide(double xMin, double changedFrom, int64_t revision, const TGraphRasterStripProc& paintStrip);
    bool PaintStrip(double changedFrom, int64_t revision, const TGraphRasterStripProc& paintStrip);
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
    int32_t FStripCount = 0;
    int32_t FSlideCount = 0;
    int32_t FLastStripPixels = 0;
    double FLogicalWidth = 0;
};
