// The series layer of a scrolling time chart cached as an image a little wider than the visible
// window (the overscan lies on the newer, right side): while time advances the chart only blits a
// shifted window of the image; a new size, scale, span or value range renders again. A new data
// revision that only appended points repaints the strip right of where the change begins and keeps the
// rest of the image; with such a revision (or none) a window that leaves the image moves the image on
// by whole pixels and paints only the strip that comes in. The work is planned here and done by a job
// that owns its inputs, so the chart can have it done on a worker and show the kept image meanwhile.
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

// What the image needs to show a view: nothing, a render of the whole layer, a strip repainted right of a
// change, or the kept image moved on by whole pixels with the strip that comes in; and the geometry of the image
// that answers it. A job reads nothing of the raster it came from: a worker does its pixel work (Execute) while
// the raster goes on showing its image.
struct TSeriesRasterJob
{
    enum class TKind : uint8_t
    {
        rkNone,
        rkWhole,
        rkStrip,
        rkSlide,
        rkUnable // too small, or beyond the pixel budget: the caller draws the layer directly
    };
    TKind Kind = TKind::rkNone;
    // The image's data range, its logical width (with the overscan) and device size, the window's width in
    // device pixels, and what it is drawn for.
    double XMin = 0;
    double XMax = 0;
    double LogicalWidth = 0;
    int32_t PixelWidth = 0;
    int32_t PixelHeight = 0;
    int32_t WindowPixels = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    float Scale = 0;
    double Span = 0;
    double YMin = 0;
    double YMax = 0;
    int64_t Revision = -1;
    // A strip or a slide: the kept image it starts from (shared, never painted), how many pixels it moves
    // left, and the first device column painted again.
    QImage Base;
    int32_t Shift = 0;
    double StripFromPixel = 0;

    bool IsWork() const { return Kind == TKind::rkWhole || Kind == TKind::rkStrip || Kind == TKind::rkSlide; }
};

// A job's image: null when there was no memory for it. Kind is what was done (a strip that could not show the
// change falls back to a whole render).
struct TSeriesRasterResult
{
    TSeriesRasterJob Job;
    QImage Image;
    int32_t StripPixels = 0;
};

class TGraphSeriesRaster
{
public:
    static constexpr int64_t PixelBudget = 0x400000;

    // Plans, does the job and shows the image at once. True when the layer was drawn from the image; false
    // tells the caller to draw it directly.
    bool Paint(QPainter& painter, const QRectF& dest, double xMin, double xMax, double overscanFraction, double yMin,
               double yMax, float scale, int64_t revision, const TGraphRasterPaintProc& paintContent);
    // The same, where the content of the new revision differs from the image's only right of the data
    // X changedFrom (+inf: nothing drawn changed; NaN: not known): with everything else unchanged, only
    // that strip is painted again, by paintStrip.
    bool Paint(QPainter& painter, const QRectF& dest, double xMin, double xMax, double overscanFraction, double yMin,
               double yMax, float scale, int64_t revision, const TGraphRasterPaintProc& paintContent,
               double changedFrom, const TGraphRasterStripProc& paintStrip);

    // What the image needs for the view. With stripUsable a new revision that changed only right of
    // changedFrom is a strip. leadFraction > 0 asks for the slide while that fraction of the overscan still lies
    // ahead of the window, so that a slide done elsewhere is ready before the window leaves the image.
    TSeriesRasterJob Plan(const QRectF& dest, double xMin, double xMax, double overscanFraction, double yMin,
                          double yMax, float scale, int64_t revision, double changedFrom, bool stripUsable,
                          double leadFraction = 0);
    // The job's pixel work; reads only the job and calls only the procedures, so it runs on any thread.
    static TSeriesRasterResult Execute(const TSeriesRasterJob& job, const TGraphRasterPaintProc& paintContent,
                                       const TGraphRasterStripProc& paintStrip);
    // Takes a job's image over (a null one changes nothing).
    void Adopt(TSeriesRasterResult result);
    // Draws the image for the window that starts at xMin, moved by whole device pixels; what the image
    // lacks of the window (a window that moved past it, a larger one) stays empty. False without an image.
    bool Show(QPainter& painter, const QRectF& dest, double xMin) const;

    // The next plan renders everything; the image is still shown until then.
    void InvalidateContent() { FStale = true; }
    // Drops the image.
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
    QSize SurfaceSize() const { return FImage.size(); }

private:
    TSeriesRasterJob Geometry() const;
    static TSeriesRasterJob WholeJob(int32_t width, int32_t height, double xMin, double span, double overscanFraction,
                                     double yMin, double yMax, float scale, int64_t revision);

    QImage FImage; // the shown content; null before the first render
    bool FStale = false;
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
