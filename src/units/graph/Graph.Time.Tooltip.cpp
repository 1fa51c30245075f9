// What a time chart draws over its plot: the tooltip of the mouse position (all series at the mouse
// time, or the one point nearest to the mouse), the glow of the points under the mouse, the
// crosshair line and the PAUSED badge, with the mouse tracking they need.
#include "Common.DateTime.h"
#include "Common.Format.h"
#include "Common.Graphics.h"
#include "Graph.Time.h"
#include "LangChanger.Core.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace GraphTimeTooltip
{
// Layout sizes in logical pixels. TooltipBoxWidth, DrawTooltipBox and AllSeriesTooltipRows share
// them, so a changed value moves measuring and drawing together.
constexpr float IconSize = 16;
constexpr float RowHeight = 18;
constexpr float HeaderHeight = 38;
constexpr float BoxPadding = 12;
// The height of a box with one row: HeaderHeight 38 + RowHeight 18 + BoxPadding 12 = 68, the same
// sum DrawAllSeriesTooltip makes for a single row.
constexpr float SingleBoxHeight = 68;
constexpr QRgb NoStyleColor = 0xFF808080;

// Measuring in TooltipBoxWidth and drawing in DrawTooltipBox both take their font from here; with
// different fonts the reserved widths would not fit the painted text.
QFont TooltipFont(const IGraphTheme& theme, bool bold)
{
    const TGraphFontSettings settings = theme.GetTooltipFont();
    return GraphFont(GetUIFontName(settings.Name), settings.Size, bold);
}

void DrawShadowedBox(QPainter& painter, const QRectF& box, QRgb background, QRgb shadow)
{
    // A soft drop shadow offset (0, 2): a few widening rounded outlines of falling opacity.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF shadowBox = box.translated(0, 2);
    const int alpha = qAlpha(shadow);
    // Goes from the widest outline to the narrowest, so the fills overlap and the shadow grows
    // denser towards the box. With a shadow alpha of 64 the three fills have alpha 16, 21 and 32
    // and reach 6, 4 and 2 pixels out. The box itself is painted last and covers their middle.
    for (int i = 3; i >= 1; --i)
    {
        QColor colour = QColor::fromRgba(shadow);
        colour.setAlpha(alpha / (i + 1));
        painter.setBrush(colour);
        painter.drawRoundedRect(shadowBox.adjusted(-i * 2, -i * 2, i * 2, i * 2), 8 + i * 2, 8 + i * 2);
    }
    painter.setBrush(QColor::fromRgba(background));
    painter.drawRoundedRect(box, 8, 8);
    painter.restore();
}
} // namespace GraphTimeTooltip

using namespace GraphTimeTooltip;

// DataTime and ScreenPos keep their old values, so a reader has to check Visible before using
// them.
void TTooltipData::Clear()
{
    Visible = false;
    Values.clear();
}

// Puts valid entries first, the greatest value on top, and the entries without a value at the end:
// 3, none, 7 becomes 7, 3, none. The draw code relies on this when it takes the first rows as the
// valid ones.
void TTooltipData::SortByValue()
{
    std::stable_sort(Values.begin(), Values.end(),
                     [](const TTooltipValueInfo& a, const TTooltipValueInfo& b)
                     {
                         // Two invalid entries compare as equal in both directions, which the sort
                         // needs for a consistent order; being stable, it leaves them in series
                         // order.
                         if (a.IsValid != b.IsValid)
                             return a.IsValid;
                         return a.IsValid && a.Value > b.Value;
                     });
}

int32_t TTooltipData::ValidCount() const
{
    return int32_t(std::count_if(Values.begin(), Values.end(), [](const TTooltipValueInfo& v) { return v.IsValid; }));
}

// Works out how many rows fit below the header and sets more when some are left out, giving up one
// row for the "... and %d more" line. A plot 200 high has room for (200 - 74) / 18 = 7 rows: 5
// valid entries give 5 rows, 10 give 6 rows and more. In a plot too low for a row one is still
// shown.
int32_t TGraphTime::AllSeriesTooltipRows(double plotHeight, int32_t validCount, bool& more)
{
    int32_t rows = int32_t(std::trunc((plotHeight - BoxPadding - HeaderHeight - BoxPadding - BoxPadding) / RowHeight));
    more = false;
    if (rows < validCount)
    {
        rows = std::max(1, rows - 1);
        more = true;
    }
    return std::min(rows, validCount);
}

// Rebuilds the tooltip only when something in the key changed, else returns the last result. The
// reference is to the member, whose entries the next build replaces, so pointers to entries hold
// only for the paint that took them.
const TTooltipData& TGraphTime::BuildTooltip(float x, float y)
{
    // The window's range is part of the key because the chart slides under a resting mouse: the
    // same x then means another time, and the values have to be looked up again.
    const TTooltipKey key{
        x, y, FSnapshot ? FSnapshot->Revision() : -1, FXMin, FXMax, FYMin, FYMax, FPlotRect, ShowPointHighlight};
    if (FTooltipCached && key == FTooltipKey)
        return FTooltip;
    // The key is stored before the early return below, so the empty result of a chart without
    // visible series is cached as well.
    FTooltipKey = key;
    FTooltipCached = true;
    ++FTooltipBuilds;

    FTooltip.Clear();
    // The index points into the list just emptied and would otherwise refer to an entry of the
    // former build.
    FNearestPointIndex = -1;
    if (!FSnapshot || FSnapshot->VisibleCount() == 0)
        return FTooltip;
    FTooltip.DataTime = ScreenToDataX(x);
    FTooltip.ScreenPos = QPointF(x, y);
    FTooltip.Visible = true;
    FTooltip.Values.reserve(size_t(FSnapshot->VisibleCount()));
    int32_t visibleIndex = 0;
    for (int32_t i = 0; i < FSnapshot->SeriesCount(); ++i)
    {
        const TSeriesSnapshot& series = FSnapshot->Series(i);
        if (!series.IsVisible)
            continue;
        TTooltipValueInfo info;
        info.SeriesName = series.SeriesName;
        info.IsSelected = series.IsSelected;
        // Counts visible series only: with series 0 hidden, series 1 gets index 0. Code that looks
        // the series up again has to skip hidden ones in the same way.
        info.SeriesIndex = visibleIndex++;
        info.Color = series.SeriesStyle ? series.SeriesStyle->GetColor() : NoStyleColor;
        // A negative index means there is no point to show. The entry is added all the same, but
        // stays invalid and is sorted to the end.
        const int32_t nearest = FindNearestPointIndex(series.Points(), FTooltip.DataTime);
        if (nearest >= 0)
        {
            const TDataPoint& point = series.Points()[size_t(nearest)];
            info.Value = point.Y;
            info.FormattedValue = FormatValue(point.Y);
            info.IsValid = true;
            info.ScreenPos = QPointF(DataToScreenX(point.X), DataToScreenY(point.Y));
            // Only the horizontal distance counts here, so in the all-series mode a point far
            // above or below the mouse glows too. FindNearestTooltipPoint adds the vertical
            // distance.
            info.HasPoint = ShowPointHighlight && std::abs(info.ScreenPos.x() - x) < PointHighlightDistance;
        }
        FTooltip.Values.push_back(std::move(info));
    }
    // Sorting has to come before the search for the nearest point, since FNearestPointIndex is a
    // position in the sorted list.
    FTooltip.SortByValue();
    FindNearestTooltipPoint(x, y);
    return FTooltip;
}

// Picks the closest entry among those with HasPoint, comparing squared distances to save the
// roots. As HasPoint needs ShowPointHighlight, no nearest point is found while that is off.
void TGraphTime::FindNearestTooltipPoint(float x, float y)
{
    double best = double(PointHighlightDistance) * PointHighlightDistance; // squared distances
    for (size_t i = 0; i < FTooltip.Values.size(); ++i)
    {
        const TTooltipValueInfo& info = FTooltip.Values[i];
        if (!info.HasPoint)
            continue;
        const double dx = info.ScreenPos.x() - x;
        const double dy = info.ScreenPos.y() - y;
        const double squared = dx * dx + dy * dy;
        // A point exactly at the limit is not taken, and of two equally near points the earlier
        // one wins, which after the sort is the one with the greater value.
        if (squared < best)
        {
            best = squared;
            FNearestPointIndex = int32_t(i);
        }
    }
}

// Paints from back to front: the base overlays, the badge, the crosshair, the glowing points and
// last the tooltip box, which may cover the others. The badge comes before the mouse checks, so a
// paused chart shows it wherever the mouse is.
void TGraphTime::DrawOverlays(QPainter& painter, const QRectF& rect)
{
    TGraph::DrawOverlays(painter, rect);
    if (Paused())
        DrawPausedBadge(painter);
    if (!FMouseInPlotRect || TooltipMode == TTooltipMode::tmNone || PaintingForExport())
        return;
    // Called at each such paint, as the window or the snapshot may have changed since the mouse
    // last moved; with an unchanged key it costs only a comparison.
    BuildTooltip(FLastMouseX, FLastMouseY);
    if (TooltipMode == TTooltipMode::tmAllSeries)
    {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen = Theme()->GetCrosshairLine().ToPen();
        // Overrides a dash pattern of the theme's line; its colour and width stay.
        pen.setStyle(Qt::SolidLine);
        painter.setPen(pen);
        // The middle of a pixel column, 120.7 becoming 120.5: an antialiased line one pixel wide
        // then fills one column instead of half covering two.
        const double x = std::trunc(FLastMouseX) + 0.5;
        painter.drawLine(QPointF(x, FPlotRect.top()), QPointF(x, FPlotRect.bottom()));
        painter.restore();
    }
    if (!FTooltip.Visible)
        return;
    if (ShowPointHighlight)
    {
        // The entries name their series by visible index: one table for all of them, not a walk each.
        std::vector<const TSeriesSnapshot*> visible;
        for (int32_t i = 0; FSnapshot && i < FSnapshot->SeriesCount(); ++i)
            if (FSnapshot->Series(i).IsVisible)
                visible.push_back(&FSnapshot->Series(i));
        // Gives null for an index outside the table; DrawPointHighlight then paints plain circles
        // in the entry's colour.
        const auto seriesOf = [&](const TTooltipValueInfo& entry) -> const TSeriesSnapshot*
        {
            return entry.SeriesIndex >= 0 && size_t(entry.SeriesIndex) < visible.size()
                       ? visible[size_t(entry.SeriesIndex)]
                       : nullptr;
        };
        if (TooltipMode == TTooltipMode::tmAllSeries)
        {
            for (const TTooltipValueInfo& entry : FTooltip.Values)
                if (entry.HasPoint)
                    DrawPointHighlight(painter, entry, seriesOf(entry));
        }
        else if (FNearestPointIndex >= 0 && FTooltip.Values[size_t(FNearestPointIndex)].IsValid)
            DrawPointHighlight(painter, FTooltip.Values[size_t(FNearestPointIndex)],
                               seriesOf(FTooltip.Values[size_t(FNearestPointIndex)]));
    }
    if (TooltipMode == TTooltipMode::tmAllSeries)
        DrawAllSeriesTooltip(painter);
    else if (FNearestPointIndex >= 0)
        DrawNearestPointTooltip(painter);
}

void TGraphTime::DrawPointHighlight(QPainter& painter, const TTooltipValueInfo& entry, const TSeriesSnapshot* series)
{
    // Keeps the red, green and blue of the series and replaces its alpha by 0x30, about a fifth:
    // 0xFF3366CC becomes 0x303366CC.
    const QRgb glow = (entry.Color & 0x00FFFFFF) | 0x30000000;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (series && series->SeriesStyle)
    {
        series->SeriesStyle->DrawMarkerGlow(painter, entry.ScreenPos, glow, 17.28f);
        series->SeriesStyle->DrawMarker(painter, FPlotRect, entry.ScreenPos, true);
    }
    else
    {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(glow));
        painter.drawEllipse(entry.ScreenPos, 7, 7);
        painter.setBrush(QColor::fromRgba(entry.Color));
        painter.drawEllipse(entry.ScreenPos, 5, 5);
    }
    painter.restore();
}

// Adds up icon, gap, longest name or header, gap, value column and the padding of both sides.
// Names 80 wide and values 60 wide give 16 + 8 + 80 + 16 + 60 + 24 = 204. The value column is
// measured by the format's width template and not by the current values, so the box does not
// change its width while the digits change.
float TGraphTime::TooltipBoxWidth(const std::vector<const TTooltipValueInfo*>& rows, float maxWidth)
{
    const std::shared_ptr<IGraphTheme> theme = Theme();
    const QFontMetricsF regular(TooltipFont(*theme, false));
    const QFontMetricsF bold(TooltipFont(*theme, true));
    const QString header = DateTimeToQDateTime(FTooltip.DataTime).toString(QStringLiteral("hh:mm:ss"));
    double names = regular.horizontalAdvance(header);
    for (const TTooltipValueInfo* row : rows)
        names = std::max(names, (row->IsSelected ? bold : regular).horizontalAdvance(row->SeriesName));
    const double values = bold.horizontalAdvance(GetValueWidthTemplate());
    // Whole pixels: the box is drawn snapped to them, and a fraction lost there would cut the longest name.
    return float(std::min<double>(std::ceil(IconSize + 8 + names + 16 + values + 24), maxWidth));
}

// Paints the box, the time header, the rows and, for more above 0, the closing line. The rows have
// to point into FTooltip.Values, and FSnapshot must exist, which a visible tooltip ensures. With
// dimOthers the names of rows other than the nearest point's are dimmed; their values keep the
// full colour.
void TGraphTime::DrawTooltipBox(QPainter& painter, const QRectF& box, const std::vector<const TTooltipValueInfo*>& rows,
                                int32_t more, bool dimOthers)
{
    const std::shared_ptr<IGraphTheme> theme = Theme();
    const TGraphFontSettings fontSettings = theme->GetTooltipFont();
    const QFont regular = TooltipFont(*theme, false);
    const QFont bold = TooltipFont(*theme, true);
    const QRectF snapped(QPointF(std::trunc(box.left()), std::trunc(box.top())),
                         QPointF(std::trunc(box.right()), std::trunc(box.bottom())));
    DrawShadowedBox(painter, snapped, theme->GetTooltipBackgroundColor(), theme->GetTooltipShadowColor());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath clip;
    clip.addRoundedRect(snapped, 8, 8);
    painter.setClipPath(clip, Qt::IntersectClip);
    const QColor fontColour = QColor::fromRgba(fontSettings.Color);
    const QColor dimmed = QColor::fromRgba(theme->GetTooltipDimmedFontColor());
    const double headerBase = snapped.top() + BoxPadding + fontSettings.Size;
    painter.setFont(regular);
    painter.setPen(fontColour);
    painter.drawText(QPointF(snapped.left() + BoxPadding, headerBase),
                     DateTimeToQDateTime(FTooltip.DataTime).toString(QStringLiteral("hh:mm:ss")));

    const QFontMetricsF boldMetrics(bold);
    const double values = boldMetrics.horizontalAdvance(GetValueWidthTemplate());
    // What is left for a name once the other parts of TooltipBoxWidth's sum are taken off; the two
    // sums have to stay alike. It gets shorter than a name when the maximum width cut the box, and
    // the name is then ellipsized.
    const double room = snapped.width() - (IconSize + 8 + 16 + values + 24);
    // Compared with the row pointers by address further down, which works because both point into
    // the same list.
    const TTooltipValueInfo* nearest = FNearestPointIndex >= 0 ? &FTooltip.Values[size_t(FNearestPointIndex)] : nullptr;
    // The baseline of the first row. With the box at 20 and a font size of 10 the header stands at
    // 42, and the first row at 50 + 0.5 + 4 + 18 = 72.5.
    double baseline = std::trunc(headerBase + 8) + 0.5 + 4 + RowHeight;
    for (const TTooltipValueInfo* row : rows)
    {
        const TSeriesSnapshot* series = nullptr;
        // Finds the series by its place among the visible ones. The counter goes up only for
        // visible series, as the right side of the && is not evaluated for hidden ones.
        for (int32_t i = 0, visible = 0; i < FSnapshot->SeriesCount(); ++i)
            if (FSnapshot->Series(i).IsVisible && visible++ == row->SeriesIndex)
            {
                series = &FSnapshot->Series(i);
                break;
            }
        if (series && series->SeriesStyle)
        {
            const double top = baseline - fontSettings.Size / 2 - IconSize / 2 + 2;
            series->SeriesStyle->DrawLegendIcon(painter, QRectF(snapped.left() + BoxPadding, top, IconSize, IconSize),
                                                row->IsSelected);
        }
        const QFont& nameFont = row->IsSelected ? bold : regular;
        double width = 0;
        const QString name = EllipsizeText(row->SeriesName, QFontMetricsF(nameFont), std::max(0.0, room), width);
        painter.setFont(nameFont);
        painter.setPen(!dimOthers || row == nearest ? fontColour : dimmed);
        painter.drawText(QPointF(snapped.left() + BoxPadding + IconSize + 8, baseline), name);
        painter.setPen(fontColour);
        // Measured in the font it is drawn with, so the values end exactly at the right padding in
        // bold and regular rows alike.
        const double valueWidth = QFontMetricsF(nameFont).horizontalAdvance(row->FormattedValue);
        painter.drawText(QPointF(snapped.right() - BoxPadding - valueWidth, baseline), row->FormattedValue);
        baseline += RowHeight;
    }
    if (more > 0)
    {
        painter.setFont(regular);
        painter.setPen(dimmed);
        painter.drawText(QPointF(snapped.left() + BoxPadding, baseline),
                         Format(TLangChanger::T(QStringLiteral("... and %d more")), {more}));
    }
    painter.restore();
}

// Shows the series with a value at the mouse time, as many as the plot has room for. The box stays
// at the top of the plot and follows the mouse only sideways.
void TGraphTime::DrawAllSeriesTooltip(QPainter& painter)
{
    const int32_t valid = FTooltip.ValidCount();
    if (valid == 0)
        return;
    bool more = false;
    const int32_t rowCount = AllSeriesTooltipRows(FPlotRect.height(), valid, more);
    std::vector<const TTooltipValueInfo*> rows;
    rows.reserve(size_t(rowCount));
    // Valid entries come first after the sort.
    for (int32_t i = 0; i < rowCount; ++i)
        rows.push_back(&FTooltip.Values[size_t(i)]);
    // Only the rows shown are measured: a long name among those left out does not widen the box.
    const float width = TooltipBoxWidth(rows, TooltipAllSeriesMaxWidth);
    const float height = HeaderHeight + float(rowCount) * RowHeight + BoxPadding + (more ? RowHeight : 0);
    double left = FLastMouseX + BoxPadding;
    // A box that would cross the right edge goes to the left of the mouse: at 500 with width 204
    // in a plot ending at 600 it starts at 284 instead of 512. If it fits on neither side it
    // starts at the plot's left padding.
    if (left + width > FPlotRect.right())
    {
        left = FLastMouseX - width - BoxPadding;
        if (left < FPlotRect.left())
            left = FPlotRect.left() + BoxPadding;
    }
    DrawTooltipBox(painter, QRectF(left, FPlotRect.top() + BoxPadding, width, height), rows,
                   more ? valid - rowCount : 0, true);
}

// Places a one-row box beside the point itself and not beside the mouse, so it stands still while
// the mouse moves near the same point. The caller has checked that FNearestPointIndex is not
// negative.
void TGraphTime::DrawNearestPointTooltip(QPainter& painter)
{
    const TTooltipValueInfo& entry = FTooltip.Values[size_t(FNearestPointIndex)];
    if (!entry.IsValid)
        return;
    const std::vector<const TTooltipValueInfo*> rows{&entry};
    const float width = TooltipBoxWidth(rows, TooltipSingleMaxWidth);
    double left = entry.ScreenPos.x() + BoxPadding;
    if (left + width > FPlotRect.right())
    {
        left = entry.ScreenPos.x() - width - BoxPadding;
        if (left < FPlotRect.left())
            left = FPlotRect.left() + BoxPadding;
    }
    // Half of SingleBoxHeight, which centres the box on the point.
    double top = entry.ScreenPos.y() - 34;
    if (top < FPlotRect.top())
    {
        top = FPlotRect.top() + BoxPadding;
        if (top + SingleBoxHeight > FPlotRect.bottom())
            top = FPlotRect.bottom() - SingleBoxHeight - BoxPadding;
    }
    DrawTooltipBox(painter, QRectF(left, top, width, SingleBoxHeight), rows, 0, false);
}

void TGraphTime::DrawPausedBadge(QPainter& painter)
{
    const std::shared_ptr<IGraphTheme> theme = Theme();
    const TGraphFontSettings settings = theme->GetTooltipFont();
    const QFont font = GraphFont(GetUIFontName(settings.Name), 10);
    const QFontMetricsF metrics(font);
    const double capHeight = metrics.capHeight();
    // The pause sign is a bar, a gap and a bar of equal width, three bars in all. A cap height of
    // 7 gives bars of 2, the minimum, and a sign 6 wide.
    const double bar = std::max(2.0, capHeight * 0.15);
    const double icon = 3 * bar;
    const QString text = TLangChanger::T(QStringLiteral("PAUSED"));
    // Three gaps of 4: left of the sign, between sign and text, and right of the text.
    const double width = icon + 8 + 4 + metrics.horizontalAdvance(text);
    const double height = capHeight + 8;
    const QRectF badge(std::trunc(FPlotRect.left() + 8), std::trunc(FPlotRect.top() + 8), width, height);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(theme->GetTooltipBackgroundColor()));
    painter.drawRoundedRect(badge, height / 2, height / 2);
    const QColor colour = QColor::fromRgba(settings.Color);
    const double centre = badge.center().y();
    painter.fillRect(QRectF(badge.left() + 4, centre - capHeight / 2, bar, capHeight), colour);
    painter.fillRect(QRectF(badge.left() + 4 + 2 * bar, centre - capHeight / 2, bar, capHeight), colour);
    painter.setFont(font);
    painter.setPen(colour);
    // The baseline lies half a cap height below the centre, so capital letters span the same
    // height as the bars.
    painter.drawText(QPointF(badge.left() + 4 + icon + 4, centre + capHeight / 2), text);
    painter.restore();
}

// Only notes the position and asks for a repaint; the tooltip is built by DrawOverlays during that
// paint.
void TGraphTime::mouseMoveEvent(QMouseEvent* event)
{
    TGraph::mouseMoveEvent(event);
    const QPointF pos = event->position();
    if (FPlotRect.contains(pos))
    {
        FLastMouseX = float(pos.x());
        FLastMouseY = float(pos.y());
        FMouseInPlotRect = true;
        Redraw();
        return;
    }
    FMouseInPlotRect = false;
    FNearestPointIndex = -1;
    // Repaints only when a tooltip was up, so moves outside the plot cost nothing.
    if (FTooltip.Visible)
    {
        FTooltip.Clear();
        // The tooltip was emptied but its key still matches: without this, a mouse returning to
        // the same position would be given the empty one from the cache.
        FTooltipCached = false;
        Redraw();
    }
}

// The mouse can leave the widget without a move event outside the plot, so the same clearing is
// done here.
void TGraphTime::leaveEvent(QEvent* event)
{
    TGraph::leaveEvent(event);
    FMouseInPlotRect = false;
    FNearestPointIndex = -1;
    if (FTooltip.Visible)
    {
        FTooltip.Clear();
        FTooltipCached = false;
        Redraw();
    }
}
