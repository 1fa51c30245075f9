/*
 * Draws the legend of a graph beside, above or below it, takes the room used out of the caller's
 * rectangle and tells which item lies under a point. Draw resets the item rectangles, refreshes
 * the fonts and hands over to DrawSide for a table or to DrawHorizontal for wrapped items; HitTest
 * and ContainsPoint read what the last drawing left behind. Legends in one TLegendWidthGroup share
 * their column widths: each stores its own and uses the widest, so PreMeasureWidths belongs before
 * the first of them is drawn.
 */
#include "Graph.Legend.h"

#include "Common.Format.h"
#include "Common.Graphics.h"
#include "Common.Math.h"
#include "Graph.Theme.h"
#include "LangChanger.Core.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace GraphLegend
{
bool Contains(const QRectF& rect, const QPointF& point)
{
    // Right and bottom edges are excluded, unlike in QRectF::contains, so that two touching
    // rectangles do not both claim a point.
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

QString HeaderWord(TStatColumn column)
{
    switch (column)
    {
    case TStatColumn::scMin:
        return TLangChanger::T(QStringLiteral("Min"));
    case TStatColumn::scMax:
        return TLangChanger::T(QStringLiteral("Max"));
    case TStatColumn::scAvg:
        return TLangChanger::T(QStringLiteral("Avg"));
    default:
        return TLangChanger::T(QStringLiteral("Last"));
    }
}

QString InlineLabel(TStatColumn column)
{
    switch (column)
    {
    case TStatColumn::scMin:
        return TLangChanger::T(QStringLiteral("Min:"));
    case TStatColumn::scMax:
        return TLangChanger::T(QStringLiteral("Max:"));
    case TStatColumn::scAvg:
        return TLangChanger::T(QStringLiteral("Avg:"));
    default:
        return TLangChanger::T(QStringLiteral("Last:"));
    }
}

QString OverflowText(int32_t remaining)
{
    return FormatOrTemplate(TLangChanger::T(QStringLiteral("... and %d more")), {remaining});
}
} // namespace GraphLegend

using namespace GraphLegend;

TGraphLegend::TGraphLegend() : HeaderFontColor(MutedTextColor(SystemAlphaColor(QPalette::Window)).rgba()) {}

TGraphLegend::~TGraphLegend()
{
    // Otherwise the group would keep a pointer to a destroyed legend.
    SetWidthGroup(nullptr);
}

void TGraphLegend::SetFontHeight(int32_t height)
{
    if (height == FFontHeight)
        return;
    FFontHeight = height;
    // Whole pixels: a height of 12 gives 3. The fonts are rebuilt by EnsureFonts at the next use,
    // so several changes in a row cost one rebuild.
    FLineSpace = height / 4;
    FFontCacheValid = false;
}

void TGraphLegend::SetFontName(const QString& name)
{
    if (name == FFontName)
        return;
    FFontName = name;
    FFontCacheValid = false;
}

void TGraphLegend::SetVisible(bool visible)
{
    // Hiding overwrites Position, so the side is forgotten: a legend that stood on the left comes
    // back on the right. One that is already shown keeps its place.
    if (!visible)
        Position = TLegendPosition::lpNone;
    else if (Position == TLegendPosition::lpNone)
        Position = TLegendPosition::lpRight;
}

void TGraphLegend::SetWidthGroup(TLegendWidthGroup* group)
{
    if (group == FWidthGroup)
        return;
    if (FWidthGroup)
        FWidthGroup->FMembers.removeAll(this);
    // Cleared before Add, which would otherwise call Remove on the group just left. Add sets the
    // new pointer itself.
    FWidthGroup = nullptr;
    if (group)
        group->Add(this);
}

QString TGraphLegend::EllipsizeMiddle(const QString& name)
{
    if (name.size() <= 30)
        return name;
    // 14 + 3 + 13 = 30, so a shortened name is exactly as long as the longest one left whole.
    return name.left(14) + QStringLiteral("...") + name.right(13);
}

QString TGraphLegend::DefaultValueText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("-");
    const double a = std::fabs(value);
    if (a >= 1000)
        return Format(QStringLiteral("%.0n"), {value});
    // Gives about four significant digits: 123.456 becomes 123.5, while 12.5 is first written as
    // 12.50 and 5 as 5.000.
    const int decimals = a >= 100 ? 1 : a >= 10 ? 2 : a >= 1 ? 3 : 4;
    QString text = Format(QStringLiteral("%.*f"), {decimals, value});
    const QChar separator = TFormatSettings::CurrentLocale().DecimalSeparator;
    if (text.contains(separator))
    {
        // Only zeros behind the separator may go, or a whole number such as 100 would shrink to 1.
        // 5.000 loses its zeros here and its separator in the next step.
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(separator))
            text.chop(1);
    }
    // A tiny negative value such as -0.00001 is written as -0.0000 and trimmed to this.
    if (text == u"-0")
        text = QStringLiteral("0");
    return text;
}

QList<TStatColumn> TGraphLegend::StatColumns() const
{
    // This order is the order of the columns in DrawSide and of the figures in DrawHorizontal.
    QList<TStatColumn> columns;
    if (ShowMin)
        columns.append(TStatColumn::scMin);
    if (ShowMax)
        columns.append(TStatColumn::scMax);
    if (ShowAvg)
        columns.append(TStatColumn::scAvg);
    if (ShowCurrent)
        columns.append(TStatColumn::scLast);
    return columns;
}

void TGraphLegend::EnsureFonts()
{
    if (FFontCacheValid)
        return;
    const QString family = GetUIFontName(FFontName);
    FFont = GraphFont(family, float(FFontHeight));
    FHeaderFont = GraphFont(family, float(std::max(FFontHeight - 1, 1)));
    FCapHeight = QFontMetricsF(FFont).capHeight();
    // Widths measured with the old fonts no longer hold, and the name column must be measured
    // again even for an unchanged snapshot.
    FTextWidths.clear();
    FHeaderTextWidths.clear();
    FNameWidthValid = false;
    FFontCacheValid = true;
}

double TGraphLegend::TextWidth(const QString& text, bool header)
{
    // One cache per font, as the same text differs in width. The fonts must be current, so Draw
    // and PreMeasureWidths call EnsureFonts before anything is measured.
    QHash<QString, double>& cache = header ? FHeaderTextWidths : FTextWidths;
    if (const auto it = cache.constFind(text); it != cache.constEnd())
        return *it;
    // Formatted values keep bringing new texts, so the cache is bounded: past 4096 entries it
    // starts over.
    if (cache.size() > 4096)
        cache.clear();
    const double width = QFontMetricsF(header ? FHeaderFont : FFont).horizontalAdvance(text);
    cache.insert(text, width);
    return width;
}

// The stored width holds while the fonts, the address of the snapshot and its revision stay the
// same. Even then a grouped legend asks the group, because another member may have become wider
// since.
int32_t TGraphLegend::MeasureNameColumn(const TGraphDataSnapshot& snapshot)
{
    // Every name is measured once per revision, not on every scrolling frame.
    if (FNameWidthValid && FFontCacheValid && FNameWidthSnapshot == &snapshot &&
        FNameWidthRevision == snapshot.Revision())
        return FWidthGroup ? FWidthGroup->NameColWidth() : FOwnNameColWidth;
    int32_t width = 80;
    for (int32_t i = 0; i < snapshot.SeriesCount(); ++i)
    {
        const TSeriesSnapshot& series = snapshot.Series(i);
        if (series.IsVisible)
            width = std::max(width, int32_t(RoundHalfEven(TextWidth(EllipsizeMiddle(series.SeriesName), false))));
    }
    // Stored before the group is asked, because the group reads it from its members.
    FOwnNameColWidth = width;
    FNameWidthSnapshot = &snapshot;
    FNameWidthRevision = snapshot.Revision();
    FNameWidthValid = true;
    return FWidthGroup ? FWidthGroup->NameColWidth() : width;
}

int32_t TGraphLegend::MeasureValueColumn()
{
    // All four headers are measured, shown or not, so that switching a statistic on or off does
    // not change the column width.
    double widest = 0;
    for (TStatColumn column : {TStatColumn::scMin, TStatColumn::scMax, TStatColumn::scAvg, TStatColumn::scLast})
        widest = std::max(widest, double(RoundHalfEven(TextWidth(HeaderWord(column), true))));
    if (ValueTemplateFunc)
        widest = std::max(widest, TextWidth(ValueTemplateFunc(), false));
    // A widest text of 41.3 counts as 42, and the gap keeps neighbouring columns apart. Anything
    // below 60 is raised to 60.
    const int32_t width = std::max(int32_t(std::ceil(widest)) + Gap, 60);
    FOwnValueColWidth = width;
    return FWidthGroup ? FWidthGroup->ValueColWidth() : width;
}

TSeriesStats TGraphLegend::ItemStats(const TSeriesSnapshot& series) const
{
    // The mode and the limits are those of the latest Draw.
    return FUseRangeStats ? series.GetStatsInRange(FXMin, FXMax) : series.Stats;
}

QString TGraphLegend::StatText(TStatColumn column, const TSeriesSnapshot& series, const TSeriesStats& stats) const
{
    if (!stats.IsValid)
        return QStringLiteral("-");
    double value;
    switch (column)
    {
    case TStatColumn::scMin:
        value = stats.MinY;
        break;
    case TStatColumn::scMax:
        value = stats.MaxY;
        break;
    case TStatColumn::scAvg:
        value = stats.Average();
        break;
    default:
        // This is the final point of the series, even when the other columns are limited to an x
        // range.
        if (series.Points().empty())
            return QStringLiteral("-");
        value = series.Points().back().Y;
        break;
    }
    return FormatValueFunc ? FormatValueFunc(value) : DefaultValueText(value);
}

double TGraphLegend::Baseline(double top, double height) const
{
    // Centres the capital letters: with a height of 25 and a cap height of 9 the baseline lies 17
    // below the top, which leaves 8 above the letters and 8 below.
    return top + (height + FCapHeight) / 2;
}

void TGraphLegend::DrawItemHighlight(QPainter& painter, const QRectF& item, const TSeriesSnapshot& series) const
{
    if (!ShowSeriesFill || !series.IsSelected || !series.SeriesStyle)
        return;
    QColor color = QColor::fromRgba(series.SeriesStyle->GetColor());
    // 46 of 255, a tint of about 18 percent in the colour of the series.
    color.setAlpha(0x2E);
    QPainterPath path;
    path.addRoundedRect(item, 4, 4);
    painter.fillPath(path, color);
}

void TGraphLegend::Draw(QPainter& painter, QRectF& rect, const TGraphDataSnapshot& snapshot, double xMin, double xMax)
{
    // Reset before the early return, so that HitTest finds no items from an earlier drawing.
    FItemCount = 0;
    FItemRects.clear();
    FXMin = xMin;
    FXMax = xMax;
    // Both limits at 0 stand for the whole series.
    FUseRangeStats = !(xMin == 0 && xMax == 0);
    if (Position == TLegendPosition::lpNone || snapshot.VisibleCount() == 0)
        return;
    EnsureFonts();
    // One rectangle per visible series. Those of series that find no room stay empty, and HitTest
    // passes over them.
    FItemRects.assign(size_t(snapshot.VisibleCount()), QRectF());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (Position == TLegendPosition::lpRight || Position == TLegendPosition::lpLeft)
        DrawSide(painter, rect, snapshot);
    else
        DrawHorizontal(painter, rect, snapshot);
    painter.restore();
}

void TGraphLegend::DrawSide(QPainter& painter, QRectF& rect, const TGraphDataSnapshot& snapshot)
{
    const QList<TStatColumn> columns = StatColumns();
    const int32_t statCount = int32_t(columns.size());
    const int32_t itemHeight = FFontHeight + FLineSpace + 10;
    const int32_t nameWidth = MeasureNameColumn(snapshot);
    const int32_t valueWidth = MeasureValueColumn();
    const bool hasHeader = statCount > 0;
    const int32_t visible = snapshot.VisibleCount();
    double totalWidth = IconWidth + 2 * Gap + nameWidth;
    if (statCount > 0)
        totalWidth += statCount * valueWidth + Gap;
    const int32_t h = int32_t(RoundHalfEven(rect.height()));
    // With a font height of 12 an item takes 12 + 3 + 10 = 25. A height of 200 with a header has
    // room for (200 - 3 - 25) / 25 = 6 rows; with 10 visible series one row is given up for the
    // overflow text, so 5 are listed. One row is kept even where none fits.
    int32_t maxRows = std::max((h - FLineSpace - itemHeight * int32_t(hasHeader)) / itemHeight, 1);
    if (maxRows < visible)
        maxRows = std::max(maxRows - 1, 1);
    // In the same example 3 + 25 * 6 for items and header, plus 25 for the overflow text, make 178
    // of the 200.
    int32_t content = FLineSpace + itemHeight * (std::min(maxRows, visible) + int32_t(hasHeader));
    if (maxRows < visible)
        content += itemHeight;
    const double height = std::min<double>(h, content);
    if (Position == TLegendPosition::lpRight)
    {
        FLegendRect =
            QRectF(QPointF(rect.right() - totalWidth, rect.top()), QPointF(rect.right(), rect.top() + height));
        rect.setRight(FLegendRect.left() - Gap);
    }
    else
    {
        FLegendRect = QRectF(QPointF(rect.left(), rect.top()), QPointF(rect.left() + totalWidth, rect.top() + height));
        rect.setLeft(FLegendRect.right() + Gap);
    }

    painter.save();
    // Intersecting keeps a clip the caller has already set. It cuts off the one forced row when
    // the rectangle is lower than that.
    painter.setClipRect(FLegendRect, Qt::IntersectClip);
    const QColor fontColor = QColor::fromRgba(FontColor);
    const QColor headerColor = QColor::fromRgba(HeaderFontColor);
    double y = FLegendRect.top() + FLineSpace;
    // Right-aligned columns, from the right: Last, Avg, Max, Min.
    const auto drawColumns = [&](const std::function<QString(TStatColumn)>& textOf, bool header)
    {
        // y is captured by reference, so the texts land on the row reached at the time of the
        // call. Each text ends at x, and x moves left by a full column whatever the width of the
        // text.
        double x = FLegendRect.right() - Gap;
        painter.setFont(header ? FHeaderFont : FFont);
        painter.setPen(header ? headerColor : fontColor);
        for (auto it = columns.crbegin(); it != columns.crend(); ++it)
        {
            const QString text = textOf(*it);
            painter.drawText(QPointF(x - TextWidth(text, header), Baseline(y, itemHeight)), text);
            x -= valueWidth;
        }
    };
    if (hasHeader)
    {
        drawColumns(HeaderWord, true);
        y += itemHeight;
    }
    int32_t visibleIndex = 0;
    for (int32_t i = 0; i < snapshot.SeriesCount() && FItemCount < maxRows; ++i)
    {
        const TSeriesSnapshot& series = snapshot.Series(i);
        if (!series.IsVisible)
            continue;
        const QRectF item(QPointF(FLegendRect.left(), y + 1), QPointF(FLegendRect.right(), y + itemHeight - 1));
        // The index is the place among the visible series, not the one in the snapshot. The free
        // pixel above and below leaves a strip between rows that hits no item.
        FItemRects[size_t(visibleIndex++)] = item;
        ++FItemCount;
        DrawItemHighlight(painter, item, series);
        if (series.SeriesStyle)
            series.SeriesStyle->DrawLegendIcon(
                painter, QRectF(FLegendRect.left() + Gap, y + (itemHeight - IconHeight) / 2.0, IconWidth, IconHeight),
                series.IsSelected);
        painter.setFont(FFont);
        painter.setPen(fontColor);
        painter.drawText(QPointF(FLegendRect.left() + Gap + IconWidth + Gap, Baseline(y, itemHeight)),
                         EllipsizeMiddle(series.SeriesName));
        if (statCount > 0)
        {
            // Worked out once per row and shared by its columns.
            const TSeriesStats stats = ItemStats(series);
            drawColumns([&](TStatColumn column) { return StatText(column, series, stats); }, false);
        }
        y += itemHeight;
    }
    if (FItemCount < visible)
    {
        painter.setFont(FFont);
        painter.setPen(headerColor);
        painter.drawText(QPointF(FLegendRect.left() + Gap, Baseline(y, itemHeight)),
                         OverflowText(visible - FItemCount));
    }
    painter.restore();
}

void TGraphLegend::DrawHorizontal(QPainter& painter, QRectF& rect, const TGraphDataSnapshot& snapshot)
{
    const QList<TStatColumn> columns = StatColumns();
    const int32_t itemHeight = FFontHeight + FLineSpace + 10;
    // About a quarter of the height at most, but at least one row: 400 gives (100 - 3) / 25, cut
    // to 3.
    const int32_t maxRows = std::max(int32_t(std::trunc((rect.height() * 0.25 - FLineSpace) / itemHeight)), 1);
    const int32_t visible = snapshot.VisibleCount();
    std::vector<const TSeriesSnapshot*> items;
    std::vector<TSeriesStats> itemStats;
    std::vector<double> itemWidths;
    for (int32_t i = 0; i < snapshot.SeriesCount(); ++i)
    {
        const TSeriesSnapshot& series = snapshot.Series(i);
        if (!series.IsVisible)
            continue;
        // Statistics, widths and items are gathered once in parallel lists, which both the row
        // count and the drawing below go through with the same index.
        const TSeriesStats stats = ItemStats(series);
        double width = IconWidth + Gap + TextWidth(EllipsizeMiddle(series.SeriesName), false);
        if (!columns.isEmpty() && stats.IsValid)
            for (TStatColumn column : columns)
                width += TextWidth(QStringLiteral("  ") + InlineLabel(column) + u' ', false) +
                         TextWidth(StatText(column, series, stats), false);
        width += 2 * Gap;
        items.push_back(&series);
        itemStats.push_back(stats);
        itemWidths.push_back(width);
    }
    // Counts the rows first, because the height must be known before the legend can be placed. An
    // item that would cross the right margin moves to the next row unless it is the first of its
    // row, since an item wider than a whole row would not fit there either. With 300 to fill, five
    // items of 120 need three rows.
    int32_t actualRows = 1;
    double x = rect.left() + Gap;
    for (double width : itemWidths)
    {
        if (x + width > rect.right() - Gap && x > rect.left() + Gap)
        {
            if (actualRows + 1 > maxRows)
                break;
            ++actualRows;
            x = rect.left() + Gap;
        }
        x += width;
    }
    // Two rows of 25 with a line space of 3 take 53.
    const double height = actualRows * itemHeight + FLineSpace;
    if (Position == TLegendPosition::lpTop)
    {
        FLegendRect = QRectF(QPointF(rect.left(), rect.top()), QPointF(rect.right(), rect.top() + height));
        rect.setTop(FLegendRect.bottom() + Gap);
    }
    else
    {
        FLegendRect = QRectF(QPointF(rect.left(), rect.bottom() - height), QPointF(rect.right(), rect.bottom()));
        rect.setBottom(FLegendRect.top() - Gap);
    }

    painter.save();
    painter.setClipRect(FLegendRect, Qt::IntersectClip);
    const QColor fontColor = QColor::fromRgba(FontColor);
    const QColor headerColor = QColor::fromRgba(HeaderFontColor);
    x = FLegendRect.left() + Gap;
    double y = FLegendRect.top() + FLineSpace;
    int32_t row = 0;
    bool stopped = false;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const double width = itemWidths[i];
        // The same rule as in the row count; the two must stay alike, or the rows drawn would not
        // match the height reserved.
        if (x + width > FLegendRect.right() - Gap && x > FLegendRect.left() + Gap)
        {
            if (row + 1 >= actualRows)
            {
                // No row is left, so this item and all after it go into the overflow count, even
                // if a later one is narrow enough to fit.
                stopped = true;
                break;
            }
            ++row;
            x = FLegendRect.left() + Gap;
            y += itemHeight;
        }
        const TSeriesSnapshot& series = *items[i];
        const double start = x;
        // Shorter than the item's share by a gap at the right and the line space below, so that
        // the areas of neighbours stay apart.
        const QRectF item(QPointF(x, y), QPointF(x + width - Gap, y + FFontHeight + 10));
        FItemRects[i] = item;
        ++FItemCount;
        DrawItemHighlight(painter, item, series);
        if (series.SeriesStyle)
            series.SeriesStyle->DrawLegendIcon(
                painter, QRectF(x + 5, y + (itemHeight - IconHeight) / 2.0, IconWidth, IconHeight), series.IsSelected);
        const QString name = EllipsizeMiddle(series.SeriesName);
        double textX = x + 5 + IconWidth + Gap;
        painter.setFont(FFont);
        painter.setPen(fontColor);
        painter.drawText(QPointF(textX, Baseline(y, itemHeight)), name);
        textX += TextWidth(name, false);
        // A series without valid statistics shows its name alone, just as its width was measured.
        if (!columns.isEmpty() && itemStats[i].IsValid)
            for (TStatColumn column : columns)
            {
                const QString label = QStringLiteral("  ") + InlineLabel(column) + u' ';
                painter.setFont(FHeaderFont);
                painter.setPen(headerColor);
                painter.drawText(QPointF(textX, Baseline(y, itemHeight)), label);
                textX += TextWidth(label, true);
                const QString value = StatText(column, series, itemStats[i]);
                painter.setFont(FFont);
                painter.setPen(fontColor);
                painter.drawText(QPointF(textX, Baseline(y, itemHeight)), value);
                textX += TextWidth(value, false);
            }
        // Moves on by the measured width and not by where the text ended, so the items fall where
        // the row count placed them.
        x = start + width;
    }
    if (FItemCount < visible || stopped)
    {
        // With 10 visible series and 7 drawn it reports 3.
        const QString text = OverflowText(visible - FItemCount);
        if (x + TextWidth(text, false) + Gap > FLegendRect.right() - Gap && row < actualRows - 1)
        {
            x = FLegendRect.left() + Gap;
            y += itemHeight;
        }
        painter.setFont(FFont);
        painter.setPen(headerColor);
        painter.drawText(QPointF(x, Baseline(y, itemHeight)), text);
    }
    painter.restore();
}

int32_t TGraphLegend::HitTest(const QPointF& point) const
{
    // The result is the place among the visible series, or -1 when no drawn item holds the point.
    // A caller must not use it as an index into the snapshot once a hidden series comes before it.
    if (!Visible() || FItemCount == 0)
        return -1;
    for (size_t i = 0; i < FItemRects.size(); ++i)
        if (!FItemRects[i].isEmpty() && Contains(FItemRects[i], point))
            return int32_t(i);
    return -1;
}

bool TGraphLegend::ContainsPoint(const QPointF& point) const
{
    // Tests the whole legend, so it also holds over the header, the overflow text and the space
    // between items, where HitTest gives -1.
    return Visible() && Contains(FLegendRect, point);
}

void TGraphLegend::PreMeasureWidths(const TGraphDataSnapshot& snapshot)
{
    // Only a grouped legend at the side has shared columns. Without this step the first one drawn
    // would know just the widths measured so far and could come out narrower than the later ones.
    if (!FWidthGroup || (Position != TLegendPosition::lpRight && Position != TLegendPosition::lpLeft))
        return;
    EnsureFonts();
    MeasureNameColumn(snapshot);
    MeasureValueColumn();
}

TLegendWidthGroup::~TLegendWidthGroup()
{
    // Members that outlive the group fall back to their own widths.
    for (TGraphLegend* legend : FMembers)
        legend->FWidthGroup = nullptr;
}

void TLegendWidthGroup::Add(TGraphLegend* legend)
{
    if (!legend || FMembers.contains(legend))
        return;
    // A legend belongs to one group at a time; leaving the old one stops its width from counting
    // there.
    if (legend->FWidthGroup && legend->FWidthGroup != this)
        legend->FWidthGroup->Remove(legend);
    FMembers.append(legend);
    legend->FWidthGroup = this;
}

void TLegendWidthGroup::Remove(TGraphLegend* legend)
{
    // The pointer is cleared only for an actual member, so a call for a legend of another group
    // leaves that link alone.
    if (FMembers.removeAll(legend) > 0)
        legend->FWidthGroup = nullptr;
}

int32_t TLegendWidthGroup::NameColWidth() const
{
    // Worked out at each call, so a member that left no longer counts: widths of 96 and 132 give
    // 132 for both legends, and 96 again once the wider one is gone.
    int32_t width = 0;
    for (const TGraphLegend* legend : FMembers)
        width = std::max(width, legend->OwnNameColWidth());
    return width;
}

int32_t TLegendWidthGroup::ValueColWidth() const
{
    int32_t width = 0;
    for (const TGraphLegend* legend : FMembers)
        width = std::max(width, legend->OwnValueColWidth());
    return width;
}
