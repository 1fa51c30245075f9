// The drawing primitives of one series: the line with its gaps, the filled area under a selected
// series, markers, a band between two point rows, and legend icons for list cells (cached as
// images). Non-finite points are gaps.
#pragma once

#include "Graph.SeriesStyleSource.h"

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <memory>
#include <vector>

using TGraphPoints = std::vector<QPointF>;

class TSeriesStyleRenderer
{
public:
    // lineLengthBefore: the length of the line before the first point, drawn earlier: a dashed line of
    // the program's styles goes on with its pattern from there.
    static QPainterPath BuildLinePath(const TGraphPoints& points, const QRectF& rect, bool extendToRight);
    static QPainterPath BuildAreaPath(const TGraphPoints& points, const QRectF& rect, bool extendToRight);
    static void DrawSeries(QPainter& painter, const QRectF& rect, const TGraphPoints& points,
                           const std::shared_ptr<ISeriesStyle>& style, bool selected, bool extendToRight, bool fill,
                           bool showMarkers, double lineLengthBefore = 0);
    static QPainterPath BuildBandPath(const TGraphPoints& upper, const TGraphPoints& lower);
    static void DrawSeriesBand(QPainter& painter, const TGraphPoints& upper, const TGraphPoints& lower,
                               const std::shared_ptr<ISeriesStyle>& style);
    // The style's icon drawn at the rectangle's top left, from a cache of images keyed by style id,
    // size and selection; the style draws in rect / scale units.
    static void DrawLegendIcon(QPainter& painter, const QRect& rect, const ISeriesStyle* style, bool selected,
                               float scale);
    // About 12 pixels per point are needed for markers, with 15 % hysteresis either way.
    static bool ShouldShowMarkers(int32_t pointCount, float width, bool shownLastTime);

    static uint64_t IconKey(int32_t styleId, int32_t width, int32_t height, bool selected);
    static int32_t IconCacheCount();
    static void ClearIconCache();

    static constexpr int32_t MaxCachedIcons = 511;
};

inline bool IsFinitePoint(const QPointF& point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}
