/*
 * Keeps a rendered image of chart content and reuses as much of it as the next view allows. Plan
 * compares the view with the kept image and returns a job, Execute turns the job into a new image
 * without touching the raster, Adopt takes that image over with its geometry, and Show copies the
 * window's part to the painter. Paint runs them in this order, skipping Execute and Adopt when
 * there is no work; a caller can also run the steps apart. The geometry fields describe FImage and
 * are replaced together with it in Adopt.
 */
#include "Graph.Series.Raster.h"

#include "Common.Math.h"
#include "Graph.Snapshot.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

void TGraphSeriesRaster::Invalidate()
{
    FImage = QImage();
    FStale = false;
}

bool TGraphSeriesRaster::Paint(QPainter& painter, const QRectF& dest, double xMin, double xMax, double overscanFraction,
                               double yMin, double yMax, float scale, int64_t revision,
                               const TGraphRasterPaintProc& paintContent)
{
    // Without a known change position and a strip procedure, a new revision, or a window that
    // leaves the image, leads to a whole render.
    return Paint(painter, dest, xMin, xMax, overscanFraction, yMin, yMax, scale, revision, paintContent,
                 std::numeric_limits<double>::quiet_NaN(), TGraphRasterStripProc());
}

bool TGraphSeriesRaster::Paint(QPainter& painter, const QRectF& dest, double xMin, double xMax, double overscanFraction,
                               double yMin, double yMax, float scale, int64_t revision,
                               const TGraphRasterPaintProc& paintContent, double changedFrom,
                               const TGraphRasterStripProc& paintStrip)
{
    const TSeriesRasterJob job =
        Plan(dest, xMin, xMax, overscanFraction, yMin, yMax, scale, revision, changedFrom, bool(paintStrip));
    if (job.Kind == TSeriesRasterJob::TKind::rkUnable)
        return false;
    if (job.IsWork())
    {
        TSeriesRasterResult result = Execute(job, paintContent, paintStrip);
        // Nothing is adopted then, so the raster keeps its former image and geometry.
        if (result.Image.isNull())
            return false;
        Adopt(std::move(result));
    }
    return Show(painter, dest, xMin);
}

// Describes the kept image as a job of kind rkNone; Plan then overrides what a strip or a slide
// changes.
TSeriesRasterJob TGraphSeriesRaster::Geometry() const
{
    TSeriesRasterJob job;
    job.XMin = FXMin;
    job.XMax = FXMax;
    job.LogicalWidth = FLogicalWidth;
    job.PixelWidth = FPixelWidth;
    job.PixelHeight = FPixelHeight;
    job.WindowPixels = FWindowPixels;
    job.Width = FWidth;
    job.Height = FHeight;
    job.Scale = FScale;
    job.Span = FSpan;
    job.YMin = FYMin;
    job.YMax = FYMax;
    job.Revision = FRevision;
    return job;
}

TSeriesRasterJob TGraphSeriesRaster::WholeJob(int32_t width, int32_t height, double xMin, double span,
                                              double overscanFraction, double yMin, double yMax, float scale,
                                              int64_t revision)
{
    TSeriesRasterJob job;
    double fraction = std::clamp(overscanFraction, 0.02, 0.25);
    int32_t logicalWidth = 0;
    const auto measure = [&]
    {
        // At least one pixel of overscan. A width of 800 with fraction 0.1 gives 80, so 880
        // logical pixels, which are 1320 device pixels at scale 1.5.
        const int32_t overscan = std::max(int32_t(RoundHalfEven(width * fraction)), 1);
        logicalWidth = width + overscan;
        job.PixelWidth = int32_t(RoundHalfEven(logicalWidth * double(scale)));
        job.PixelHeight = int32_t(RoundHalfEven(height * double(scale)));
    };
    measure();
    // Multiplied in 64 bits, as the product of two large sides can exceed int32_t.
    if (int64_t(job.PixelWidth) * job.PixelHeight > PixelBudget)
    {
        // Tries the smallest overscan before giving up. 2000 x 2000 at scale 1 with fraction 0.25
        // needs 2500 x 2000 = 5,000,000 pixels, over the budget of 4,194,304; with 0.02 it needs
        // 2040 x 2000 = 4,080,000 and fits.
        fraction = 0.02;
        measure();
        if (int64_t(job.PixelWidth) * job.PixelHeight > PixelBudget)
        {
            job.Kind = TSeriesRasterJob::TKind::rkUnable;
            return job;
        }
    }
    job.Kind = TSeriesRasterJob::TKind::rkWhole;
    job.XMin = xMin;
    // Keeps the data units per pixel of the window: a span of 400 over 800 pixels becomes a range
    // of 440 over 880.
    job.XMax = xMin + span * logicalWidth / width;
    job.LogicalWidth = logicalWidth;
    job.WindowPixels = int32_t(RoundHalfEven(width * double(scale)));
    job.Width = width;
    job.Height = height;
    job.Scale = scale;
    job.Span = span;
    job.YMin = yMin;
    job.YMax = yMax;
    job.Revision = revision;
    return job;
}

TSeriesRasterJob TGraphSeriesRaster::Plan(const QRectF& dest, double xMin, double xMax, double overscanFraction,
                                          double yMin, double yMax, float scale, int64_t revision, double changedFrom,
                                          bool stripUsable, double leadFraction)
{
    const int32_t w = int32_t(RoundHalfEven(dest.width()));
    const int32_t h = int32_t(RoundHalfEven(dest.height()));
    TSeriesRasterJob none;
    // The negated comparisons also turn away NaN.
    if (w <= 7 || h <= 7 || !(xMax - xMin > 0) || !(scale > 0))
    {
        none.Kind = TSeriesRasterJob::TKind::rkUnable;
        return none;
    }
    const double span = xMax - xMin;
    // The span is compared with a relative tolerance, because a window that moves with time
    // recomputes it with rounding errors. A stale image fails here, which rules out reuse, strip
    // and slide alike.
    const bool sameShape = !FImage.isNull() && !FStale && w == FWidth && h == FHeight &&
                           std::fabs(scale - FScale) <= 1e-6f && std::fabs(span - FSpan) <= span * 1e-6 &&
                           SameGraphValue(yMin, FYMin) && SameGraphValue(yMax, FYMax);
    const bool inside = xMin >= FXMin && xMax <= FXMax;
    // In data units: an image range of 0..440 with a span of 400 and a fraction of 0.5 gives 20. A
    // window ending at 425 is then still inside, but 445 > 440 asks for the slide. With fraction
    // 0, insideAhead equals inside.
    const double lead = std::max(leadFraction, 0.0) * std::max(FXMax - FXMin - span, 0.0);
    const bool insideAhead = inside && xMax + lead <= FXMax;
    const bool reusable = sameShape && inside && revision == FRevision;
    if (reusable && insideAhead)
    {
        ++FReuseCount;
        return none;
    }
    stripUsable = stripUsable && sameShape && !std::isnan(changedFrom);
    if (stripUsable && insideAhead)
    {
        // The strip starts on a device pixel, so its edge meets the kept pixels without a seam.
        const double fromPixel = std::floor(std::max((changedFrom - FXMin) * FPixelsPerUnit, 0.0));
        // Reached by +inf and by a change that begins beyond the image's right end.
        if (fromPixel >= FPixelWidth)
        {
            // Nothing drawn changed: the image shows the new revision as it is.
            FRevision = revision;
            FLastStripPixels = 0;
            ++FStripCount;
            return none;
        }
        // The data range stays; the base, the revision and the first repainted column are what the
        // strip adds.
        TSeriesRasterJob job = Geometry();
        job.Kind = TSeriesRasterJob::TKind::rkStrip;
        job.Revision = revision;
        job.Base = FImage;
        job.StripFromPixel = fromPixel;
        return job;
    }
    // The window has left the image on the right or used up the lead. A window that moved left of
    // the image cannot slide and is rendered whole.
    if (stripUsable && xMin > FXMin)
    {
        // Whole device pixels, so the kept pixels stand exactly where a render of the new range puts them;
        // the window then starts at the image's left edge and the whole overscan lies ahead again.
        const double shift = std::floor((xMin - FXMin) * FPixelsPerUnit);
        // Below one pixel there is nothing to move; from the last column on, practically nothing
        // of the image would be kept.
        if (shift >= 1 && shift < FPixelWidth - 1)
        {
            TSeriesRasterJob job = Geometry();
            job.Kind = TSeriesRasterJob::TKind::rkSlide;
            job.Revision = revision;
            job.Base = FImage;
            job.Shift = int32_t(shift);
            job.XMin = FXMin + shift / FPixelsPerUnit;
            job.XMax = FXMax + shift / FPixelsPerUnit;
            // Nothing was painted beyond the old right end, so the strip begins there at the
            // latest. With 0..440 on 880 pixels, no change and xMin 50.3, the shift is 100, the
            // new range 50..490, and the strip starts at (440 - 50) x 2 = 780, just after the kept
            // columns.
            const double from = std::min(changedFrom, FXMax);
            job.StripFromPixel = std::floor(std::max((from - job.XMin) * FPixelsPerUnit, 0.0));
            return job;
        }
    }
    // The lead is used up but no slide is possible; the image still covers the window.
    if (reusable)
    {
        ++FReuseCount;
        return none;
    }
    return WholeJob(w, h, xMin, span, overscanFraction, yMin, yMax, scale, revision);
}

TSeriesRasterResult TGraphSeriesRaster::Execute(const TSeriesRasterJob& job, const TGraphRasterPaintProc& paintContent,
                                                const TGraphRasterStripProc& paintStrip)
{
    TSeriesRasterResult result;
    result.Job = job;
    // The result drops the base, so that it does not keep the old image's memory alive.
    result.Job.Base = QImage();
    if (!job.IsWork())
        return result;
    QImage image(job.PixelWidth, job.PixelHeight, QImage::Format_ARGB32_Premultiplied);
    // The result's null image tells Paint to return false and Adopt to do nothing.
    if (image.isNull())
        return result;
    // Rows are copied byte by byte below, so the base must have exactly the size of the new image;
    // otherwise everything is rendered.
    const bool partial = job.Kind != TSeriesRasterJob::TKind::rkWhole && !job.Base.isNull() &&
                         job.Base.size() == image.size() && job.Shift >= 0 && job.Shift < job.PixelWidth;
    if (partial)
    {
        // The kept pixels, moved left by the shift; what comes in on the right lies in the strip.
        const qsizetype kept = qsizetype(job.PixelWidth - job.Shift) * 4;
        // Four bytes per pixel, and zero bytes are transparent in this format. A shift of 100 in
        // 880 pixels keeps 3120 bytes and clears 400; a strip has shift 0 and copies the whole
        // row.
        const qsizetype rest = qsizetype(job.PixelWidth) * 4 - kept;
        for (int32_t y = 0; y < job.PixelHeight; ++y)
        {
            uchar* row = image.scanLine(y);
            std::memcpy(row, job.Base.constScanLine(y) + qsizetype(job.Shift) * 4, size_t(kept));
            std::memset(row + kept, 0, size_t(rest));
        }
        bool painted = true;
        if (job.StripFromPixel < job.PixelWidth)
        {
            const double stripLeft = job.StripFromPixel / double(job.Scale);
            const double height = job.PixelHeight / double(job.Scale);
            const QRectF strip(stripLeft, 0, job.LogicalWidth - stripLeft, height);
            QPainter painter(&image);
            painter.scale(job.Scale, job.Scale);
            // The clip keeps the strip procedure off the kept pixels.
            painter.setClipRect(strip);
            // Source mode replaces the old pixels with transparent ones; drawn with SourceOver, a
            // transparent fill would leave them standing.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(strip, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // An empty procedure counts as a refusal and leads to the whole render below.
            painted = paintStrip &&
                      paintStrip(painter, QRectF(0, 0, job.LogicalWidth, height), job.XMin, job.XMax, stripLeft);
        }
        if (painted)
        {
            result.StripPixels = std::max(job.PixelWidth - int32_t(job.StripFromPixel), 0);
            result.Image = std::move(image);
            return result;
        }
    }
    // A whole render, also of a strip that cannot show the change.
    result.Job.Kind = TSeriesRasterJob::TKind::rkWhole;
    // Wipes uninitialised memory or the pixels of a refused strip. The job's range is kept, so a
    // refused slide still renders the moved range.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(job.Scale, job.Scale);
        paintContent(painter, QRectF(0, 0, job.LogicalWidth, job.Height), job.XMin, job.XMax);
    }
    result.Image = std::move(image);
    return result;
}

void TGraphSeriesRaster::Adopt(TSeriesRasterResult result)
{
    if (result.Image.isNull())
        return;
    const TSeriesRasterJob& job = result.Job;
    FImage = std::move(result.Image);
    FStale = false;
    FXMin = job.XMin;
    FXMax = job.XMax;
    FLogicalWidth = job.LogicalWidth;
    FPixelWidth = job.PixelWidth;
    FPixelHeight = job.PixelHeight;
    FWindowPixels = job.WindowPixels;
    FWidth = job.Width;
    FHeight = job.Height;
    FScale = job.Scale;
    FSpan = job.Span;
    FYMin = job.YMin;
    FYMax = job.YMax;
    FRevision = job.Revision;
    // Device pixels per data unit over the whole image, overscan included; Plan and Show convert
    // positions with it. The range is not empty, since Plan turns away a span that is not
    // positive.
    FPixelsPerUnit = FPixelWidth / (FXMax - FXMin);
    switch (job.Kind)
    {
    case TSeriesRasterJob::TKind::rkWhole:
        ++FRenderCount;
        break;
    // A slide paints a strip as well, so it counts as both.
    case TSeriesRasterJob::TKind::rkSlide:
        ++FSlideCount;
        [[fallthrough]];
    case TSeriesRasterJob::TKind::rkStrip:
        ++FStripCount;
        FLastStripPixels = result.StripPixels;
        break;
    default:
        break;
    }
}

bool TGraphSeriesRaster::Show(QPainter& painter, const QRectF& dest, double xMin) const
{
    if (FImage.isNull() || !(FScale > 0))
        return false;
    const int32_t width = int32_t(RoundHalfEven(dest.width()));
    // A window width other than the rendered one is measured with the image's scale, so the image
    // is cut or falls short but is not stretched.
    const int64_t windowPixels = width == FWidth ? FWindowPixels : std::max<int64_t>(RoundHalfEven(width * FScale), 1);
    // The window's first column in the image; negative when the window starts left of it.
    int64_t x0 = RoundHalfEven((xMin - FXMin) * FPixelsPerUnit);
    // A window inside the image up to the rounding takes the image's own window, as rendered.
    const int64_t last = std::max<int64_t>(FPixelWidth - windowPixels, 0);
    // With 880 pixels and a window of 800, last is 80: x0 = 81 is shown as 80, while 82 stays and
    // leaves the two rightmost columns empty.
    if (x0 >= -1 && x0 <= last + 1)
        x0 = std::clamp<int64_t>(x0, 0, last);
    const int64_t from = std::max<int64_t>(x0, 0);
    const int64_t to = std::min<int64_t>(x0 + windowPixels, FPixelWidth);
    if (to <= from)
        return true;                   // the window lies wholly outside the image: nothing of it to show
    const int64_t rows = FPixelHeight; // the caller's clip ends a taller image at the layer's bottom
    const QRectF source(double(from), 0, double(to - from), double(rows));
    // Snapped to device pixels of the image's scale, so that its pixels are not spread over two.
    // At scale 1.5 a left of 10.4 becomes 16 / 1.5.
    const double left = double(RoundHalfEven(dest.left() * FScale)) / FScale;
    const double top = double(RoundHalfEven(dest.top() * FScale)) / FScale;
    // When x0 is negative, the target moves right by the columns the image lacks.
    const QRectF target(left + double(from - x0) / FScale, top, double(to - from) / FScale, double(rows) / FScale);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, FImage, source);
    painter.restore();
    return true;
}
