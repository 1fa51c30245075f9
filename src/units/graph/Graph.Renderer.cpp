/*
 * Turns rows of points into painter paths and hands them to a series style, which does the actual
 * drawing. The path builders split a row at non-finite points: a gap ends one run and the next
 * usable point starts another. DrawSeries and DrawSeriesBand put these paths together with the
 * style's calls. Legend icons go another way: each is drawn once into an image in a process-wide
 * cache and copied from there until the style behind it changes.
 */
#include "Graph.Renderer.h"

#include "Graph.SeriesStyles.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace GraphRenderer
{
// One cached icon with the style it was drawn for: the three lists' factories all count their ids
// from 0 and a restyled style keeps its id, so the id alone may name another look. The style is known
// by its instance number, not its address, which a later style may be given.
struct TCachedIcon
{
    QImage Image;
    uint64_t StyleInstance = 0;
    QRgb Color = 0;
};

// Main thread only, as every list-cell paint.
QHash<uint64_t, TCachedIcon>& IconCache()
{
    static QHash<uint64_t, TCachedIcon> cache;
    return cache;
}
} // namespace GraphRenderer

QPainterPath TSeriesStyleRenderer::BuildLinePath(const TGraphPoints& points, const QRectF& rect, bool extendToRight)
{
    QPainterPath path;
    // Also true for an empty row, so the points.back() below is reached with at least one point.
    if (std::none_of(points.begin(), points.end(), IsFinitePoint))
        return path;
    bool penDown = false;
    for (const QPointF& point : points)
    {
        if (!IsFinitePoint(point))
            penDown = false;
        else if (!penDown)
        {
            // A finite point between two gaps adds a move without a segment, so it leaves no line
            // of its own.
            path.moveTo(point);
            penDown = true;
        }
        else
            path.lineTo(point);
    }
    // A row that ends in a gap is not carried on to the right edge.
    if (extendToRight && IsFinitePoint(points.back()))
        path.lineTo(rect.right(), points.back().y());
    return path;
}

QPainterPath TSeriesStyleRenderer::BuildAreaPath(const TGraphPoints& points, const QRectF& rect, bool extendToRight)
{
    QPainterPath path;
    const size_t count = points.size();
    size_t runStart = 0;
    bool inRun = false;
    // Runs one step past the last point: i == count counts as a gap and so closes a run that
    // reaches the end. With four points of which the third is a gap, run 0..1 is closed at i = 2
    // and run 3..3 at i = 4.
    for (size_t i = 0; i <= count; ++i)
    {
        const bool finite = i < count && IsFinitePoint(points[i]);
        if (finite && !inRun)
        {
            runStart = i;
            inRun = true;
        }
        if (finite || !inRun)
            continue;
        const size_t runEnd = i - 1;
        // Each run becomes a closed polygon of its own standing on the bottom edge, so the fill
        // does not bridge a gap.
        path.moveTo(points[runStart].x(), rect.bottom());
        for (size_t k = runStart; k <= runEnd; ++k)
            path.lineTo(points[k]);
        // Just the run that holds the last point is extended, to match the line of BuildLinePath.
        if (extendToRight && runEnd == count - 1)
        {
            path.lineTo(rect.right(), points[runEnd].y());
            path.lineTo(rect.right(), rect.bottom());
        }
        else
            path.lineTo(points[runEnd].x(), rect.bottom());
        path.closeSubpath();
        inRun = false;
    }
    return path;
}

void TSeriesStyleRenderer::DrawSeries(QPainter& painter, const QRectF& rect, const TGraphPoints& points,
                                      const std::shared_ptr<ISeriesStyle>& style, bool selected, bool extendToRight,
                                      bool fill, bool showMarkers, double lineLengthBefore)
{
    if (!style || points.empty())
        return;
    const QPainterPath line = BuildLinePath(points, rect, extendToRight);
    // The area is drawn first, so that the line and the markers lie on top of it.
    if (selected && fill)
        style->DrawPoly(painter, rect, BuildAreaPath(points, rect, extendToRight), selected);
    // DrawLineContinued belongs to TSeriesStyle and not to the interface; another implementation,
    // or a length of 0, starts its pattern at the first point.
    const auto* ownStyle = lineLengthBefore > 0 ? dynamic_cast<const TSeriesStyle*>(style.get()) : nullptr;
    if (ownStyle)
        ownStyle->DrawLineContinued(painter, rect, line, selected, lineLengthBefore);
    else
        style->DrawLine(painter, rect, line, selected);
    if (showMarkers)
        style->DrawMarkers(painter, rect, points.data(), points.size(), selected);
}

QPainterPath TSeriesStyleRenderer::BuildBandPath(const TGraphPoints& upper, const TGraphPoints& lower)
{
    QPainterPath path;
    // Rows of unequal length are cut to the shorter one.
    const size_t count = std::min(upper.size(), lower.size());
    size_t runStart = 0;
    bool inRun = false;
    for (size_t i = 0; i <= count; ++i)
    {
        const bool usable = i < count && IsFinitePoint(upper[i]) && IsFinitePoint(lower[i]);
        if (usable && !inRun)
        {
            runStart = i;
            inRun = true;
        }
        if (usable || !inRun)
            continue;
        // Reset before the length check, so that a skipped run does not swallow the next one.
        inRun = false;
        const size_t runEnd = i - 1;
        // A single point encloses no area.
        if (runEnd - runStart + 1 < 2)
            continue;
        path.moveTo(upper[runStart]);
        for (size_t k = runStart + 1; k <= runEnd; ++k)
            path.lineTo(upper[k]);
        // Back along the lower row to close the outline; the test before the decrement lets an
        // unsigned index stop at 0. Run 2..4 visits 4, 3, 2.
        for (size_t k = runEnd + 1; k-- > runStart;)
            path.lineTo(lower[k]);
        path.closeSubpath();
    }
    return path;
}

void TSeriesStyleRenderer::DrawSeriesBand(QPainter& painter, const TGraphPoints& upper, const TGraphPoints& lower,
                                          const std::shared_ptr<ISeriesStyle>& style)
{
    if (!style || upper.size() != lower.size() || upper.size() < 2)
        return;
    style->DrawBand(painter, BuildBandPath(upper, lower));
}

uint64_t TSeriesStyleRenderer::IconKey(int32_t styleId, int32_t width, int32_t height, bool selected)
{
    // Bits 0 to 31 hold the id, 32 to 43 the width, 44 to 55 the height and 56 the selection. The
    // casts through uint32_t keep a negative id from spreading its sign into the upper fields.
    return uint64_t(uint32_t(styleId)) | (uint64_t(uint32_t(width) & 0xFFF) << 32) |
           (uint64_t(uint32_t(height) & 0xFFF) << 44) | (uint64_t(selected ? 1 : 0) << 56);
}

void TSeriesStyleRenderer::DrawLegendIcon(QPainter& painter, const QRect& rect, const ISeriesStyle* style,
                                          bool selected, float scale)
{
    if (!style || rect.width() <= 0 || rect.height() <= 0)
        return;
    // Written as a negation so that NaN is replaced too; the scale is a divisor below.
    if (!(scale > 0))
        scale = 1;
    auto& cache = GraphRenderer::IconCache();
    const uint64_t key = IconKey(style->GetStyleId(), rect.width(), rect.height(), selected);
    auto it = cache.find(key);
    if (it == cache.end() || it->StyleInstance != style->InstanceNumber() || it->Color != style->GetColor())
    {
        // With 512 images stored, the next new key empties the cache. A changed style overwrites
        // its entry and leaves the count as it is.
        if (it == cache.end() && cache.size() > MaxCachedIcons)
            cache.clear();
        QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is copied into the cache.
            QPainter iconPainter(&image);
            iconPainter.scale(scale, scale);
            style->DrawLegendIcon(iconPainter, QRectF(0, 0, rect.width() / scale, rect.height() / scale), selected);
        }
        it = cache.insert(key, {image, style->InstanceNumber(), style->GetColor()});
    }
    painter.drawImage(rect.topLeft(), it->Image);
}

bool TSeriesStyleRenderer::ShouldShowMarkers(int32_t pointCount, float width, bool shownLastTime)
{
    // 50 points need 600 pixels: hidden markers appear from about 706 pixels on, shown ones stay
    // down to about 522, so small width changes do not make them flicker.
    const double need = double(pointCount) * 12;
    return need <= double(width) * (shownLastTime ? 1.15 : 0.85);
}

int32_t TSeriesStyleRenderer::IconCacheCount()
{
    return int32_t(GraphRenderer::IconCache().size());
}

void TSeriesStyleRenderer::ClearIconCache()
{
    GraphRenderer::IconCache().clear();
}
