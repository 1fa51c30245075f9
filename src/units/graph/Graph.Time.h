// The scrolling time chart: the last N minutes up to now on a time axis, scrolled smoothly between
// data updates by its own timer or by a section ticker, with a value format for legend values, a
// paused state that freezes it, and a cached raster of the series layer that makes scrolling cheap.
#pragma once

#include "Graph.Base.h"
#include "Graph.Series.Raster.h"

#include <QFont>
#include <QHash>
#include <QPointF>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class ICancellationToken;
class TCancellationTokenSource;
class QThreadPool;
class QTimer;

enum class TValueFormatType : uint8_t
{
    vftDefault,
    vftPercent,
    vftSize,
    vftSpeed
};

// One series at the mouse time.
struct TTooltipValueInfo
{
    QString SeriesName;
    double Value = 0;
    QString FormattedValue;
    QRgb Color = 0;
    bool IsValid = false;    // a data point was found
    bool IsSelected = false; // the series is selected in its list
    QPointF ScreenPos;
    int32_t SeriesIndex = 0; // among the snapshot's visible series
    bool HasPoint = false;   // the point lies within the highlight distance of the mouse horizontally
};

struct TTooltipData
{
    bool Visible = false;
    QPointF ScreenPos; // the mouse
    double DataTime = 0;
    std::vector<TTooltipValueInfo> Values;

    void Clear();
    // Valid entries first, larger values first; equal entries keep their series order.
    void SortByValue();
    int32_t ValidCount() const;
};

struct TAutoSlideTiming
{
    TGraphRefreshSpeed Speed = TGraphRefreshSpeed::grsNormal;
    int32_t MsPerPixel = 1;
    int32_t Step = 25;     // hundredths of a pixel
    int32_t Interval = 66; // ms
};

// What a time chart's series layer is painted from: the visible series (their point arrays shared, never
// changed), the value range, the look, the horizontal axis' ticks for the layer and the markers' state, taken
// on the window's thread and only read while a worker paints.
struct TSeriesLayerScene
{
    std::vector<TSeriesSnapshot> Series;
    double YMin = 0;
    double YMax = 1;
    float LeftInset = 0;
    float BottomInset = 0;
    bool ShowMarkers = true;
    bool ShowFill = true;
    bool PaintInLayers = true;
    // The vertical grid lines kept with the series (null: none): a copy of the time axis' look and the ticks of
    // the layer's range. The time labels are drawn over the layer at every paint.
    std::shared_ptr<const TAxis> XAxis;
    std::vector<TTickInfo> XTicks;
    // Whether each series showed its markers last time (they come and go with a margin either way).
    QHash<QString, bool> MarkersShown;
    // The newest first X of the series that lost old points since the image the strip goes on from.
    double DroppedUpTo = -std::numeric_limits<double>::infinity();
    // Where groups of many series are painted side by side; null: one by one.
    QThreadPool* Pool = nullptr;
};

// Paints a scene's series as the time chart draws them, on any thread: whole, as a strip right of a
// column, or over a plot. One painter a paint; it keeps the markers' new state and counts the lines drawn.
class TSeriesLayerPainter
{
public:
    // A token that is cancelled stops the paint between series (what is painted then is left unfinished).
    explicit TSeriesLayerPainter(const TSeriesLayerScene& scene, const ICancellationToken* token = nullptr);

    // The layer (the axis under the series, then the series) of [xMin, xMax] over the rectangle, whose left
    // inset holds the value axis' gutter and bottom inset the time labels.
    void PaintLayer(QPainter& painter, const QRectF& content, double xMin, double xMax);
    // The same layer right of stripLeft only; false when the strip cannot show the change.
    bool PaintStrip(QPainter& painter, const QRectF& content, double xMin, double xMax, double stripLeft);
    // The series alone over the plot for [xMin, xMax].
    void PaintSeries(QPainter& painter, const QRectF& plot, double xMin, double xMax);

    QHash<QString, bool>& MarkersShown() { return FMarkersShown; }
    int64_t DrawCount() const { return FDrawCount; }

    // A strip redraws each line from its last reading left of the strip by more than a stroke and a marker.
    static constexpr double StripMargin = 12;
    // Many series are painted in up to MaxSeriesLayers groups of at least MinSeriesPerLayer.
    static constexpr size_t MinSeriesPerLayer = 16;
    static constexpr size_t MaxSeriesLayers = 8;

private:
    // One series' drawing in screen points: painted at once, or kept while many are painted and then
    // painted in groups on the pool.
    struct TDrawStep
    {
        std::shared_ptr<ISeriesStyle> Style;
        std::vector<QPointF> Points;
        std::vector<QPointF> BandUpper;
        std::vector<QPointF> BandLower;
        // Markers drawn apart from the line (a strip's cut line has a point that is no reading).
        std::vector<QPointF> MarkerPoints;
        bool ExtendToRight = true;
        bool Selected = false;
        bool Fill = false;
        bool Markers = false;
        double LengthBefore = 0;
    };
    static void PaintStep(QPainter& painter, const QRectF& plot, const TDrawStep& step);
    void PaintOrKeepStep(QPainter& painter, const QRectF& plot, TDrawStep&& step);
    void PaintKeptSteps(QPainter& painter, const QRectF& plot);
    void DrawOneSeries(const QRectF& plot, QPainter& painter, const TSeriesSnapshot& series, double xMin, double xMax);
    // A strip's part of a series' line (its screen points from the last reading clear of the strip on),
    // into the step: false when the line cannot be cut there and is drawn as it is.
    bool StripPartOfLine(const QRectF& plot, const std::vector<QPointF>& visible, bool markers, double lengthBefore,
                         TDrawStep& step) const;
    bool Cancelled() const;

    const TSeriesLayerScene& FScene;
    const ICancellationToken* FToken;
    QHash<QString, bool> FMarkersShown;
    int64_t FDrawCount = 0;
    double FStripLeft = -std::numeric_limits<double>::infinity();
    bool FStripFailed = false;
    bool FKeepingSteps = false;
    std::vector<TDrawStep> FKeptSteps;
};

class TGraphTime : public TGraph
{
    Q_OBJECT

public:
    explicit TGraphTime(QWidget* parent = nullptr);
    ~TGraphTime() override;

    // "Session", "Last 1 minute", "Last %d minutes", "Last hour", "Last %d hours", "Last 24 hours",
    // "Last %d days", translated.
    static QString TimeWindowToStr(int32_t minutes);
    static const QList<int32_t>& TimeWindowPresets();

    int32_t SecPerTick() const { return FSecPerTick; }
    void SetSecPerTick(int32_t value);
    int32_t TimePeriodMin() const { return FTimePeriodMin; }
    void SetTimePeriodMin(int32_t minutes);
    TGraphRefreshSpeed RefreshSpeed() const { return EffectiveRefreshSpeed(); }
    TGraphRefreshSpeed EffectiveRefreshSpeed() const;
    void SetRefreshSpeed(TGraphRefreshSpeed speed);
    void ResetRefreshSpeed();
    bool Paused() const { return FPaused; }
    void SetPaused(bool paused);
    TTooltipMode TooltipMode = TTooltipMode::tmAllSeries;
    bool ShowPointHighlight = true;
    float PointHighlightDistance = 15;

    void ApplyBaseOptions(const TGraphOptionsBase& options) override;
    void ApplyTimeOptions(const TGraphOptionsTime& options);
    void Update(TGraphDataSnapshot& snapshot) override;
    void RequestTimeAdvance();
    void RequestYRecompute() { FNeedYRecompute = true; }
    virtual void UpdateFromTree();

    bool AutoSlide() const { return FAutoSlide; }
    void SetAutoSlide(bool on);
    void SuspendInternalAutoSlide();
    void ResetAutoSlideTimerPhase();
    void PerformAutoSlideStep();
    TAutoSlideTiming AutoSlideTiming() const;
    int32_t PlotWidthPx() const;

    // NOLINTNEXTLINE(bugprone-virtual-near-miss): the chart's own value text, not a variant of the Y-axis formatter
    QString FormatValue(double value) const { return FormatValue(value, true); }
    QString FormatValue(double value, bool withUnit) const;
    QString GetValueWidthTemplate() const;
    TValueFormatType ValueFormatType() const { return FValueFormatType; }
    void SetValueFormatType(TValueFormatType type);
    int32_t ValueDecimals = 0;
    QString ValueUnit;
    bool SpeedInBits = false;
    int32_t SizeDecimals = 1;
    int32_t SizeMaxUnitIndex = 4;
    int32_t SpeedDecimals = 1;
    int32_t SpeedMaxUnitIndex = 4;
    float TooltipSingleMaxWidth = 300;
    float TooltipAllSeriesMaxWidth = 350;
    QList<int32_t> TimeWindows; // empty: the presets
    // The window the wheel moves to from the current one.
    int32_t NextTimeWindow(int wheelDelta) const;

    std::function<void(TGraphTime* sender, int32_t newPeriod)> OnTimePeriodChange;

    TGraphSeriesRaster* ScrollRaster() const { return FScrollRaster.get(); }
    // How many series lines were drawn (whole or as a strip): for tests and measurements.
    int64_t SeriesDrawCount() const { return FSeriesDrawCount; }
    // Where the drawn content of the snapshot after differs from that of the snapshot before: the
    // data X right of which only appended points changed it (+inf: nothing drawn changed), or NaN when
    // more than appended points changed (series, styles, selection, points replaced or removed at the
    // right). droppedUpTo becomes at least the first X of a series that lost points on the left.
    static double AppendedFrom(const TGraphDataSnapshot& before, const TGraphDataSnapshot& after, double& droppedUpTo);

    // The tooltip of a mouse position in chart coordinates; rebuilt only when the position, the data
    // revision, the ranges or the plot changed since the last one.
    const TTooltipData& BuildTooltip(float x, float y);
    const TTooltipData& Tooltip() const { return FTooltip; }
    int32_t NearestPointIndex() const { return FNearestPointIndex; }
    bool MouseInPlot() const { return FMouseInPlotRect; }
    // How many tooltips were built (not taken from the cache): for tests and measurements.
    int64_t TooltipBuildCount() const { return FTooltipBuilds; }
    // The rows the all-series box has room for on a plot of this height with so many valid entries,
    // and whether a "more" line is added.
    static int32_t AllSeriesTooltipRows(double plotHeight, int32_t validCount, bool& more);
    void AdvanceTimeWindow();

protected:
    void CreateAxes() override;
    void RecalculateRanges() override;
    void DrawSeriesLayer(const QRectF& plot, const QRectF& band, QPainter& painter) override;
    void InvalidateSeriesCache() override;
    void DrawAllSeries(const QRectF& plot, QPainter& painter) override;
    double DefaultYMin() const override;
    double DefaultYMax() const override;
    void DrawOverlays(QPainter& painter, const QRectF& rect) override;
    bool XAxisScrollsWithSeries() const override { return FScrolls; }

    virtual void FillSnapshot(TGraphDataSnapshot& snapshot) { (void)snapshot; }
    void SetPaintInLayers(bool on) { FPaintInLayers = on; }
    virtual void ApplyValueFormat() {}

    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    void UpdateSlideInterval();
    bool TimeAdvancePending() const { return FNeedTimeAdvance; }
    void ClearTimeAdvance() { FNeedTimeAdvance = false; }
    void DrawEdgeFades(QPainter& painter, const QRectF& plot, const QRectF& band);

    void FindNearestTooltipPoint(float x, float y);
    void DrawPausedBadge(QPainter& painter);
    // The series is the entry's (null without one: a plain dot in the entry's colour).
    void DrawPointHighlight(QPainter& painter, const TTooltipValueInfo& entry, const TSeriesSnapshot* series);
    void DrawAllSeriesTooltip(QPainter& painter);
    void DrawNearestPointTooltip(QPainter& painter);
    // The header, the entries' rows (at most rows of them) and, with more > 0, the "more" line.
    void DrawTooltipBox(QPainter& painter, const QRectF& box, const std::vector<const TTooltipValueInfo*>& rows,
                        int32_t more, bool dimOthers);
    float TooltipBoxWidth(const std::vector<const TTooltipValueInfo*>& rows, float maxWidth);

public:
    // Whether the horizontal axis scrolls with the series (raster-cached); true for the live charts.
    void SetXAxisScrollsWithSeries(bool on) { FScrolls = on; }

    // Whether the paint on screen only draws images, the series layer being rendered on a worker and
    // swapped in when ready (the default), or renders what changed inside the paint event.
    bool RenderInBackground() const { return FRenderInBackground; }
    void SetRenderInBackground(bool on);
    // The pool the background renders run on; null: the program's compute pool.
    void SetRenderPool(QThreadPool* pool) { FRenderPool = pool; }
    // Background renders started, and those dropped because a newer one superseded them.
    int32_t BackgroundRenderCount() const { return FBackgroundRenders; }
    int32_t DroppedRenderCount() const { return FDroppedRenders; }
    bool RenderPending() const { return FRender.Active; }

signals:
    // A background render's image was taken over; the chart repaints with it.
    void SeriesLayerReady();

private:
    struct TLayerRenderResult
    {
        TSeriesRasterResult Raster;
        QHash<QString, bool> MarkersShown;
        int64_t DrawCount = 0;
    };
    // The scene of the chart as it stands, for a job (its ticks are the job's) or for a direct paint.
    std::shared_ptr<TSeriesLayerScene> BuildScene(const TSeriesRasterJob* job);
    static TLayerRenderResult RenderLayer(const TSeriesRasterJob& job, const TSeriesLayerScene& scene,
                                          const ICancellationToken* token);
    void TakeLayer(TLayerRenderResult result);
    void RequestRender(TSeriesRasterJob job, double windowMin, double windowMax);
    void RenderArrived(uint64_t generation, std::optional<TLayerRenderResult> result);
    void CancelRender();
    QThreadPool& RenderPool() const;

private:
    int32_t FSecPerTick = 60;
    int32_t FTimePeriodMin = 5;
    bool FPaused = false;
    TValueFormatType FValueFormatType = TValueFormatType::vftDefault;
    bool FAutoSlide = false;
    QTimer* FAutoSlideTimer = nullptr;
    bool FInternalAutoSlideSuspended = false;
    uint64_t FLastSlidePixel = 0;
    TGraphRefreshSpeed FRefreshSpeed = TGraphRefreshSpeed::grsFast;
    bool FRefreshSpeedSet = false;
    std::unique_ptr<TGraphSeriesRaster> FScrollRaster;
    float FLayerLeftInset = 0;
    float FLayerBottomInset = 0;
    bool FNeedTimeAdvance = true;
    bool FNeedYRecompute = true;
    std::unique_ptr<TGraphDataSnapshot> FTempSnapshot;
    QHash<QString, bool> FMarkersShown;
    bool FScrolls = false;
    // What changed since the raster's image was painted: the revision it shows, the snapshot revision
    // the last update left, the data X from which appended points changed the lines (NaN: unknown),
    // and the newest first X of the series that lost old points.
    int64_t FChangedBase = -1;
    int64_t FNotedRevision = -1;
    double FChangedFrom = std::numeric_limits<double>::quiet_NaN();
    double FDroppedUpTo = -std::numeric_limits<double>::infinity();
    int64_t FSeriesDrawCount = 0;
    // Whether a paint of the raster's layer may paint its series in layers on the pool (tests compare).
    bool FPaintInLayers = true;
    bool FRenderInBackground = true;
    QThreadPool* FRenderPool = nullptr;
    // The background render under way: its generation (a newer request supersedes it), what it makes and
    // how to cancel it. A content generation counts the invalidations of the scene (styles, options).
    struct TRenderInFlight
    {
        bool Active = false;
        uint64_t Generation = 0;
        uint64_t ContentGeneration = 0;
        TSeriesRasterJob Job;
        std::shared_ptr<TCancellationTokenSource> Cancel;
    } FRender;
    uint64_t FRenderGeneration = 0;
    uint64_t FContentGeneration = 0;
    int32_t FBackgroundRenders = 0;
    int32_t FDroppedRenders = 0;
    TTooltipData FTooltip;
    float FLastMouseX = 0;
    float FLastMouseY = 0;
    bool FMouseInPlotRect = false;
    int32_t FNearestPointIndex = -1;
    int64_t FTooltipBuilds = 0;
    // What the cached tooltip was built for.
    struct TTooltipKey
    {
        float X = -1, Y = -1;
        int64_t Revision = -1;
        double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
        QRectF Plot;
        bool Highlight = false;
        bool operator==(const TTooltipKey&) const = default;
    } FTooltipKey;
    bool FTooltipCached = false;
};
