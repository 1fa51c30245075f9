// The legend of a chart: the visible series with their style icons, names and optional Min, Max,
// Avg and Last columns, beside the plot (one row per series) or above or below it (items flowing
// in rows). It takes its space out of the rectangle it is given and remembers its item rectangles
// for hit testing. Legends of stacked charts can share their column widths through a group.
#pragma once

#include "Graph.Snapshot.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QRgb>

#include <functional>
#include <vector>

class QPainter;
class TLegendWidthGroup;

enum class TLegendPosition : uint8_t
{
    lpNone,
    lpRight,
    lpLeft,
    lpTop,
    lpBottom
};
enum class TStatColumn : uint8_t
{
    scMin,
    scMax,
    scAvg,
    scLast
};

using TValueFormatFunc = std::function<QString(double value)>;
using TValueTemplateFunc = std::function<QString()>;

class TGraphLegend
{
public:
    TGraphLegend();
    ~TGraphLegend();
    TGraphLegend(const TGraphLegend&) = delete;
    TGraphLegend& operator=(const TGraphLegend&) = delete;

    // Draws into rect and shrinks it by the legend's space plus Gap. xMin = xMax = 0 shows each
    // series' own statistics, another range the statistics inside it.
    void Draw(QPainter& painter, QRectF& rect, const TGraphDataSnapshot& snapshot, double xMin, double xMax);
    int32_t HitTest(const QPointF& point) const;
    bool ContainsPoint(const QPointF& point) const;
    void PreMeasureWidths(const TGraphDataSnapshot& snapshot);

    int32_t FontHeight() const { return FFontHeight; }
    void SetFontHeight(int32_t height);
    const QString& FontName() const { return FFontName; }
    void SetFontName(const QString& name);
    bool Visible() const { return Position != TLegendPosition::lpNone; }
    void SetVisible(bool visible);
    TLegendWidthGroup* WidthGroup() const { return FWidthGroup; }
    void SetWidthGroup(TLegendWidthGroup* group);
    int32_t OwnNameColWidth() const { return FOwnNameColWidth; }
    int32_t OwnValueColWidth() const { return FOwnValueColWidth; }
    const QRectF& LegendRect() const { return FLegendRect; }
    int32_t ItemCount() const { return FItemCount; }
    const std::vector<QRectF>& ItemRects() const { return FItemRects; }
    int32_t LineSpace() const { return FLineSpace; }

    // Names longer than 30 characters keep their first 14 and last 13 around "...".
    static QString EllipsizeMiddle(const QString& name);
    // The default text of a statistic value.
    static QString DefaultValueText(double value);

    QRgb FontColor = 0;
    QRgb HeaderFontColor;
    int32_t IconWidth = 16;
    int32_t IconHeight = 16;
    TLegendPosition Position = TLegendPosition::lpRight;
    int32_t Gap = 8;
    bool ShowCurrent = false;
    bool ShowMin = false;
    bool ShowMax = false;
    bool ShowAvg = false;
    bool ShowSeriesFill = true;
    TValueFormatFunc FormatValueFunc;
    TValueTemplateFunc ValueTemplateFunc;

private:
    friend class TLegendWidthGroup;
    QList<TStatColumn> StatColumns() const;
    void EnsureFonts();
    double TextWidth(const QString& text, bool header);
    int32_t MeasureNameColumn(const TGraphDataSnapshot& snapshot);
    int32_t MeasureValueColumn();
    TSeriesStats ItemStats(const TSeriesSnapshot& series) const;
    QString StatText(TStatColumn column, const TSeriesSnapshot& series, const TSeriesStats& stats) const;
    double Baseline(double top, double height) const;
    void DrawItemHighlight(QPainter& painter, const QRectF& item, const TSeriesSnapshot& series) const;
    void DrawSide(QPainter& painter, QRectF& rect, const TGraphDataSnapshot& snapshot);
    void DrawHorizontal(QPainter& painter, QRectF& rect, const TGraphDataSnapshot& snapshot);

    int32_t FFontHeight = 12;
    QString FFontName = QStringLiteral("Segoe UI");
    QFont FFont;
    QFont FHeaderFont;
    double FCapHeight = 0;
    bool FFontCacheValid = false;
    QHash<QString, double> FTextWidths; // per text, for the cached fonts
    QHash<QString, double> FHeaderTextWidths;
    int32_t FLineSpace = 3;
    TLegendWidthGroup* FWidthGroup = nullptr;
    int32_t FOwnNameColWidth = 0;
    // The name column's width was measured for this snapshot at this revision with these fonts.
    const TGraphDataSnapshot* FNameWidthSnapshot = nullptr;
    int64_t FNameWidthRevision = -1;
    bool FNameWidthValid = false;
    int32_t FOwnValueColWidth = 0;
    double FXMin = 0;
    double FXMax = 0;
    bool FUseRangeStats = false;
    QRectF FLegendRect;
    std::vector<QRectF> FItemRects;
    int32_t FItemCount = 0;
};

class TLegendWidthGroup
{
public:
    TLegendWidthGroup() = default;
    ~TLegendWidthGroup();
    TLegendWidthGroup(const TLegendWidthGroup&) = delete;
    TLegendWidthGroup& operator=(const TLegendWidthGroup&) = delete;

    void Add(TGraphLegend* legend);
    void Remove(TGraphLegend* legend);
    int32_t NameColWidth() const;
    int32_t ValueColWidth() const;

private:
    friend class TGraphLegend;
    QList<TGraphLegend*> FMembers;
};
