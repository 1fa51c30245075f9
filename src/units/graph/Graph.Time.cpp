/*
 * Shows series over a time window that ends at the present, drawing them from a kept image that
 * slides along instead of painting them at each step. Update notes from which time on a new
 * snapshot differs from the last, RecalculateRanges turns requested moves into time and value
 * ranges, and DrawSeriesLayer has the raster plan what its image lacks. That work is done at once
 * or on a pool thread, which gets a scene built beforehand and hands its image back through
 * RenderArrived; generation numbers sort out superseded results. TSeriesLayerPainter paints from
 * the scene alone.
 */
#include "Graph.Time.h"

#include "Common.CancellationToken.h"
#include "Common.DateTime.h"
#include "Common.Format.h"
#include "Common.FormatUtils.h"
#include "Common.Math.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "Graph.Renderer.h"
#include "Graph.TimeSeries.h"
#include "LangChanger.Core.h"

#include <QLineF>
#include <QLinearGradient>
#include <QPainter>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace GraphTime
{
// Times on the axis are counted in days, so a window of 5 minutes is 5 / 1440, about 0.00347.
constexpr double MinutesPerDay = 1440.0;

// The next power of ten at or above the value, at least 10: 0.3 gives 10, 42 and 100 give 100, 101
// gives 1000. The value has to be above 0 for the logarithm; RecalculateRanges checks that.
double PowerOfTenCeiling(double value)
{
    return std::pow(10.0, std::max(1.0, std::ceil(std::log10(value))));
}

QString DecimalPattern(double value, int decimals)
{
    return Format(QStringLiteral("%.*f"), {std::max(decimals, 0), value});
}
} // namespace GraphTime

using namespace GraphTime;

TGraphTime::TGraphTime(QWidget* parent) : TGraph(parent), FTempSnapshot(std::make_unique<TGraphDataSnapshot>())
{
    TGraphTime::CreateAxes();
    SetTimePeriodMin(5);
    SetSecPerTick(60);
    // The legend asks at each call, so a later change of the value format reaches it without
    // setting these again.
    Legend()->FormatValueFunc = [this](double value) { return FormatValue(value); };
    Legend()->ValueTemplateFunc = [this] { return GetValueWidthTemplate(); };
}

TGraphTime::~TGraphTime()
{
    // Its result would be dropped: the worker stops at its next series.
    CancelRender();
    if (FAutoSlideTimer)
        FAutoSlideTimer->stop();
}

// The order of the tests matters. 0 is a multiple of 1440 and would read as 0 days if it were not
// caught first, and the singular texts come before the general ones. 2880 gives 2 days, 90 gives
// 90 minutes and 120 gives 2 hours.
QString TGraphTime::TimeWindowToStr(int32_t minutes)
{
    if (minutes == 0)
        return TLangChanger::T(QStringLiteral("Session"));
    if (minutes == 1)
        return TLangChanger::T(QStringLiteral("Last 1 minute"));
    if (minutes == 60)
        return TLangChanger::T(QStringLiteral("Last hour"));
    if (minutes == 1440)
        return TLangChanger::T(QStringLiteral("Last 24 hours"));
    if (minutes % 1440 == 0)
        return FormatOrTemplate(TLangChanger::T(QStringLiteral("Last %d days")), {minutes / 1440});
    if (minutes % 60 != 0)
        return FormatOrTemplate(TLangChanger::T(QStringLiteral("Last %d minutes")), {minutes});
    return FormatOrTemplate(TLangChanger::T(QStringLiteral("Last %d hours")), {minutes / 60});
}

// In ascending order, which NextTimeWindow needs to find the neighbours of the current window.
const QList<int32_t>& TGraphTime::TimeWindowPresets()
{
    static const QList<int32_t> presets = {1, 2, 5, 10, 15, 30, 45, 60};
    return presets;
}

void TGraphTime::CreateAxes()
{
    auto axis = std::make_unique<TTimeAxis>(TAxisOrientation::aoHorizontal);
    axis->SetTimePeriodMin(FTimePeriodMin);
    axis->SecPerTick = FSecPerTick;
    FAxisX = std::move(axis);
    FAxisY = std::make_unique<TLinearAxis>(TAxisOrientation::aoVertical);
}

// The value is kept in the field as well, so an axis made later by CreateAxes gets it; the cast
// gives null when there is no axis or one of another kind.
void TGraphTime::SetSecPerTick(int32_t value)
{
    FSecPerTick = value;
    if (auto* axis = dynamic_cast<TTimeAxis*>(FAxisX.get()))
        axis->SecPerTick = value;
}

// Returns early only when both the chart and its axis hold the period already, as the field alone
// could have been set before. The slide interval follows, since the period decides how long the
// window takes to move by one pixel.
void TGraphTime::SetTimePeriodMin(int32_t minutes)
{
    if (minutes == FTimePeriodMin && FAxisX && static_cast<TTimeAxis*>(FAxisX.get())->TimePeriodMin() == minutes)
        return;
    FTimePeriodMin = minutes;
    if (auto* axis = dynamic_cast<TTimeAxis*>(FAxisX.get()))
        axis->SetTimePeriodMin(minutes);
    UpdateSlideInterval();
}

// The chart's own speed if one was set, else the program-wide option, read anew at each call so
// that a change of it reaches the charts without their own.
TGraphRefreshSpeed TGraphTime::EffectiveRefreshSpeed() const
{
    return FRefreshSpeedSet ? FRefreshSpeed : GraphManagerInstance().GetOptions().RefreshSpeed;
}

// Setting the speed that happens to be the program-wide one still fixes it for this chart, until
// ResetRefreshSpeed.
void TGraphTime::SetRefreshSpeed(TGraphRefreshSpeed speed)
{
    if (FRefreshSpeedSet && FRefreshSpeed == speed)
        return;
    FRefreshSpeed = speed;
    FRefreshSpeedSet = true;
    UpdateSlideInterval();
}

void TGraphTime::ResetRefreshSpeed()
{
    if (!FRefreshSpeedSet)
        return;
    FRefreshSpeedSet = false;
    UpdateSlideInterval();
}

// Going on after a pause moves the window to the present at the next paint; going into one leaves
// its right edge where it is, as AdvanceTimeWindow treats the two differently.
void TGraphTime::SetPaused(bool paused)
{
    if (paused == FPaused)
        return;
    FPaused = paused;
    RequestTimeAdvance();
    Redraw();
}

void TGraphTime::ApplyBaseOptions(const TGraphOptionsBase& options)
{
    TGraph::ApplyBaseOptions(options);
    // The number is checked before the cast to the enumeration: a value outside 0 to 2 means the
    // all-series tooltip.
    TooltipMode = options.TooltipMode >= 0 && options.TooltipMode <= 2 ? TTooltipMode(options.TooltipMode)
                                                                       : TTooltipMode::tmAllSeries;
}

// The base options come first, since they set TooltipMode too and the chart's own option has to
// win. The period is stored before SetRefreshSpeed, which works out the timer interval from it.
void TGraphTime::ApplyTimeOptions(const TGraphOptionsTime& options)
{
    ApplyBaseOptions(options.Base);
    FTimePeriodMin = options.TimeWindowMinutes;
    TooltipMode = options.TooltipMode >= 0 && options.TooltipMode <= 2 ? TTooltipMode(options.TooltipMode)
                                                                       : TTooltipMode::tmAllSeries;
    SetRefreshSpeed(options.RefreshSpeed);
    if (auto* axis = dynamic_cast<TTimeAxis*>(FAxisX.get()))
        axis->SetTimePeriodMin(FTimePeriodMin);
}

// Takes over a new snapshot and keeps track of what the kept image lacks. FChangedFrom is infinity
// when nothing changed, a time when the lines differ only from there on, and NaN when the change
// is unknown. Once NaN, it stays so until an image of the current revision is there. While paused
// the snapshot is dropped.
void TGraphTime::Update(TGraphDataSnapshot& snapshot)
{
    if (FPaused)
        return;
    FNeedYRecompute = true;
    // An update on top of an unnoticed change of the snapshot cannot be told apart from it.
    if (!FSnapshot || FSnapshot->Revision() != FNotedRevision)
        FChangedFrom = std::numeric_limits<double>::quiet_NaN();
    else if (!std::isnan(FChangedFrom))
    {
        // Has to run before the base class takes the new snapshot in, as it compares the two.
        const double from = AppendedFrom(*FSnapshot, snapshot, FDroppedUpTo);
        // NaN is handled apart because std::min(FChangedFrom, NaN) would return FChangedFrom and
        // lose the unknown change.
        FChangedFrom = std::isnan(from) ? from : std::min(FChangedFrom, from);
    }
    TGraph::Update(snapshot);
    FNotedRevision = FSnapshot->Revision();
}

// Returns the time from which the lines differ, infinity for no difference, or NaN when it is more
// than points added at the end and dropped at the start. Old points at 1, 2, 3, 4 and new ones at
// 2, 3, 4, 5 share three points: the result is 4, and droppedUpTo becomes 2.
double TGraphTime::AppendedFrom(const TGraphDataSnapshot& before, const TGraphDataSnapshot& after, double& droppedUpTo)
{
    constexpr double Unknown = std::numeric_limits<double>::quiet_NaN();
    if (before.SeriesCount() != after.SeriesCount())
        return Unknown;
    double from = std::numeric_limits<double>::infinity();
    for (int32_t i = 0; i < after.SeriesCount(); ++i)
    {
        const TSeriesSnapshot& a = before.Series(i);
        const TSeriesSnapshot& b = after.Series(i);
        // A change of name, look, selection or visibility alters the whole line, and series with a
        // band are not tracked at all.
        if (a.SeriesName != b.SeriesName || a.SeriesStyle != b.SeriesStyle || a.IsSelected != b.IsSelected ||
            a.IsVisible != b.IsVisible || a.HasBand() || b.HasBand())
            return Unknown;
        if (!b.IsVisible)
            continue;
        const TDataPointArray& old = a.Points();
        const TDataPointArray& now = b.Points();
        if (old.empty() && now.empty())
            continue;
        if (old.empty() || now.empty())
            return Unknown;
        // The old points from the new first one on must begin the new points unchanged.
        const auto kept = std::lower_bound(old.begin(), old.end(), now.front().X,
                                           [](const TDataPoint& point, double x) { return point.X < x; });
        // Zero when the new points all begin after the old ones; the test below checks that first,
        // because kept is then the end and must not be dereferenced. The bytes are compared, so a
        // NaN value counts as unchanged, which == would deny.
        const size_t keptCount = size_t(old.end() - kept);
        if (keptCount == 0 || keptCount > now.size() ||
            std::memcmp(&*kept, now.data(), keptCount * sizeof(TDataPoint)) != 0)
            return Unknown;
        // Keeps the latest time over the series and over several updates, since the caller passes
        // its own member. PaintStrip refuses when it lies inside the plot.
        if (kept != old.begin())
            droppedUpTo = std::max(droppedUpTo, now.front().X);
        // The old line ran on from its last point to the right edge: it changes from there.
        if (keptCount < now.size())
            from = std::min(from, old.back().X);
    }
    return from;
}

// Only sets flags; the next RecalculateRanges does the work, however many requests came before.
// The value range goes along because it is taken from the points inside the window.
void TGraphTime::RequestTimeAdvance()
{
    FNeedTimeAdvance = true;
    FNeedYRecompute = true;
}

// Gathers the data into a snapshot that is cleared and used again each time, then passes it to
// Update. While the chart is paused the filled snapshot is dropped there.
void TGraphTime::UpdateFromTree()
{
    AxisXTitle = TLangChanger::T(QStringLiteral("Time"));
    ApplyValueFormat();
    RequestTimeAdvance();
    FTempSnapshot->Clear();
    FillSnapshot(*FTempSnapshot);
    Update(*FTempSnapshot);
}

// ---------------------------------------------------------------------------------------------------------------------
// Ranges

void TGraphTime::AdvanceTimeWindow()
{
    const double window = FTimePeriodMin / MinutesPerDay;
    if (FPaused)
    {
        // A paused window keeps its right edge, and only the left one moves when the period
        // changes. An edge of 0 means no window was set yet, so it starts at the present.
        if (FXMax == 0)
            FXMax = SeriesTimeNow();
        FXMin = FXMax - window;
    }
    else if (auto* axis = dynamic_cast<TTimeAxis*>(FAxisX.get()))
    {
        axis->UpdateTimeRange();
        FXMin = axis->Min();
        FXMax = axis->Max();
    }
    else
    {
        FXMax = SeriesTimeNow();
        FXMin = FXMax - window;
    }
    // Repeated for the axis because the paused branch changes only the chart's own range.
    if (FAxisX && FXMin < FXMax)
        FAxisX->SetRange(FXMin, FXMax);
}

// The time window goes first, as the value range is taken from the points inside it. Both parts
// run only when flagged, so a repaint without changes costs nothing here.
void TGraphTime::RecalculateRanges()
{
    if (FNeedTimeAdvance)
    {
        AdvanceTimeWindow();
        FNeedTimeAdvance = false;
    }
    if (!FNeedYRecompute)
        return;
    const double oldMin = FYMin, oldMax = FYMax;
    // Evaluated anew at each call, on what FYMin and FYMax hold then. The comparison also refuses
    // an empty range, which would leave the scale without a height.
    const auto usable = [this] { return std::isfinite(FYMin) && std::isfinite(FYMax) && FYMin < FYMax; };
    if (FixedScale)
    {
        FYMin = FixedMin;
        FYMax = FixedMax;
        // An unusable fixed range leaves the former one in force.
        if (!usable())
            FYMin = oldMin, FYMax = oldMax;
    }
    else
    {
        // Start values that lose against a first finite one. With no visible series or no points
        // in the window they stay infinite, which the usable test below catches.
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
        for (int32_t i = 0; i < FSnapshot->SeriesCount(); ++i)
        {
            const TSeriesSnapshot& series = FSnapshot->Series(i);
            if (!series.IsVisible)
                continue;
            const TSeriesStats stats = series.GetStatsInRange(FXMin, FXMax);
            if (!stats.IsValid)
                continue;
            low = std::min(low, stats.MinY);
            high = std::max(high, stats.MaxY);
        }
        if (Autoscale)
        {
            FYMin = low;
            FYMax = high;
            if (std::isfinite(FYMin) && SameGraphValue(FYMin, FYMax))
            {
                // A flat line gets room around it, kept inside a valid fixed range it lies in.
                const double value = FYMax;
                // A tenth of the value, at least 1: a line at 50 gets 45 to 55, one at 3 gets 2 to
                // 4. With a fixed range of 0 to 100 a line at 0 gets 0 to 1 instead of -1 to 1.
                const double d = std::max(std::fabs(value) * 0.1, 1.0);
                FYMin = value - d;
                FYMax = value + d;
                if (FixedMax > FixedMin)
                {
                    if (value >= FixedMin && FYMin < FixedMin)
                        FYMin = FixedMin;
                    if (value <= FixedMax && FYMax > FixedMax)
                        FYMax = FixedMax;
                }
            }
        }
        else if (std::isfinite(high) && high > 0)
        {
            // Without autoscale the range runs from 0 to a power of ten, 42 giving 0 to 100, so it
            // stays steady while the values vary within it.
            FYMin = 0;
            FYMax = PowerOfTenCeiling(high);
        }
        // Falls back to the fixed range if that is valid, else to the range before, so the scale
        // does not jump when the data is gone.
        if (!usable())
        {
            if (FixedMax > FixedMin)
                FYMin = FixedMin, FYMax = FixedMax;
            else
                FYMin = oldMin, FYMax = oldMax;
        }
    }
    FNeedYRecompute = false;
}

// Tests the same condition as DefaultYMax, so both ends come from the fixed range or both from the
// base class, never one from each.
double TGraphTime::DefaultYMin() const
{
    return FixedMax > FixedMin && std::isfinite(FixedMin) && std::isfinite(FixedMax) ? FixedMin : TGraph::DefaultYMin();
}

double TGraphTime::DefaultYMax() const
{
    return FixedMax > FixedMin && std::isfinite(FixedMin) && std::isfinite(FixedMax) ? FixedMax : TGraph::DefaultYMax();
}

// ---------------------------------------------------------------------------------------------------------------------
// Scrolling

int32_t TGraphTime::PlotWidthPx() const
{
    // A plot rectangle not laid out yet has no useful width; below 100 pixels the widget's width
    // stands in, which keeps the slide timing reasonable.
    const int32_t plot = int32_t(RoundHalfEven(FPlotRect.width()));
    return plot < 100 ? width() : plot;
}

// Works out how far one slide step moves the window and how often it is due. Step is in hundredths
// of a logical pixel: a factor of 1 on a screen of scale 2 gives 50, one device pixel. At 500 ms
// per pixel the interval is then 50 * 500 / 100 = 250 ms.
TAutoSlideTiming TGraphTime::AutoSlideTiming() const
{
    TAutoSlideTiming timing;
    timing.Speed = EffectiveRefreshSpeed();
    timing.MsPerPixel = TimeWindowMsPerPixel(FTimePeriodMin, PlotWidthPx());
    if (XAxisScrollsWithSeries() && timing.Speed != TGraphRefreshSpeed::grsDataOnly)
    {
        const double scale = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
        timing.Step = std::max<int32_t>(int32_t(RoundHalfEven(RefreshSpeedStepFactor(timing.Speed) * 100 / scale)), 1);
        // The product is made in 64 bits, as a long window in a narrow plot has many milliseconds
        // per pixel. The interval is then kept between 16 ms and 10 s.
        timing.Interval = std::clamp<int32_t>(int32_t(int64_t(timing.Step) * timing.MsPerPixel / 100), 16, 10000);
    }
    else
    {
        timing.Step = 25;
        timing.Interval = RefreshSpeedInterval(timing.Speed);
    }
    return timing;
}

void TGraphTime::UpdateSlideInterval()
{
    if (!FAutoSlideTimer)
        return;
    const int32_t interval = AutoSlideTiming().Interval;
    // Setting the interval of a running QTimer starts its wait again; doing so without a change
    // could put off the next step over and over.
    if (FAutoSlideTimer->interval() != interval)
        FAutoSlideTimer->setInterval(interval);
}

// The wish is stored even while the internal timer is suspended. The timer is made at the first
// start and belongs to the chart.
void TGraphTime::SetAutoSlide(bool on)
{
    if (on == FAutoSlide)
        return;
    FAutoSlide = on;
    if (!on)
    {
        if (FAutoSlideTimer)
            FAutoSlideTimer->stop();
        return;
    }
    if (FInternalAutoSlideSuspended)
        return;
    if (!FAutoSlideTimer)
    {
        FAutoSlideTimer = new QTimer(this);
        connect(FAutoSlideTimer, &QTimer::timeout, this, [this] { PerformAutoSlideStep(); });
    }
    UpdateSlideInterval();
    FAutoSlideTimer->start();
}

// Gives up the chart's own timer; SetAutoSlide starts none from then on. PerformAutoSlideStep
// still works when called from elsewhere. The pointer is cleared because other methods test it.
void TGraphTime::SuspendInternalAutoSlide()
{
    FInternalAutoSlideSuspended = true;
    delete FAutoSlideTimer;
    FAutoSlideTimer = nullptr;
}

// Stopping and starting lets the full interval run again from now.
void TGraphTime::ResetAutoSlideTimerPhase()
{
    if (FAutoSlideTimer && FAutoSlideTimer->isActive())
    {
        FAutoSlideTimer->stop();
        FAutoSlideTimer->start();
    }
}

void TGraphTime::PerformAutoSlideStep()
{
    if (FPaused || !isVisible())
        return;
    // Worked out anew at each step: the plot's width, the screen's scale or the program-wide speed
    // may have changed without a call to UpdateSlideInterval.
    const TAutoSlideTiming timing = AutoSlideTiming();
    if (timing.Speed == TGraphRefreshSpeed::grsDataOnly)
        return;
    if (!FInternalAutoSlideSuspended && FAutoSlideTimer && FAutoSlideTimer->interval() != timing.Interval)
        FAutoSlideTimer->setInterval(timing.Interval);
    // Numbers the steps by the clock instead of counting timer calls, so late or extra calls add
    // no drift. At 500 ms per pixel and a step of 50 a phase lasts 250 ms: ticks 1000 to 1249 give
    // 4, and 1250 gives 5. A call within the same phase does nothing. The minimum of 1 prevents a
    // division by zero.
    const uint64_t phase = TickCount() * 100 / uint64_t(std::max<int64_t>(int64_t(timing.MsPerPixel) * timing.Step, 1));
    if (phase == FLastSlidePixel)
        return;
    FLastSlidePixel = phase;
    RequestTimeAdvance();
    Redraw();
}

// ---------------------------------------------------------------------------------------------------------------------
// Values

QString TGraphTime::FormatValue(double value, bool withUnit) const
{
    // withUnit matters only for the plain number; percent, size and speed texts come out the same
    // either way.
    switch (FValueFormatType)
    {
    case TValueFormatType::vftPercent:
        return DecimalPattern(value, 2) + u'%';
    case TValueFormatType::vftSize:
        return FormatSize(RoundHalfEven(value), AutoUnit, SizeDecimals, SizeMaxUnitIndex);
    case TValueFormatType::vftSpeed:
        return SpeedInBits ? FormatSpeedBits(RoundHalfEven(value), AutoUnit, SpeedDecimals, SpeedMaxUnitIndex)
                           : FormatSpeedBytes(RoundHalfEven(value), AutoUnit, SpeedDecimals, SpeedMaxUnitIndex);
    default:
    {
        QString text = DecimalPattern(value, ValueDecimals);
        if (withUnit && !ValueUnit.isEmpty())
            text += u' ' + ValueUnit;
        return text;
    }
    }
}

// A long text of the current format, used to reserve the width of value columns. Sizes and speeds
// use 1023 because the next unit begins at 1024: two size decimals give "1023.99 GB".
QString TGraphTime::GetValueWidthTemplate() const
{
    const auto nines = [](int32_t decimals) { return decimals > 0 ? u'.' + QString(decimals, u'9') : QString(); };
    switch (FValueFormatType)
    {
    case TValueFormatType::vftPercent:
        return QStringLiteral("100.00%");
    case TValueFormatType::vftSize:
        return QStringLiteral("1023") + nines(SizeDecimals) + QStringLiteral(" GB");
    case TValueFormatType::vftSpeed:
        return QStringLiteral("1023") + nines(SpeedDecimals) +
               (SpeedInBits ? QStringLiteral(" Mbps") : QStringLiteral(" MB/s"));
    default:
    {
        QString text = QStringLiteral("99999") + nines(ValueDecimals);
        if (!ValueUnit.isEmpty())
            text += u' ' + ValueUnit;
        return text;
    }
    }
}

void TGraphTime::SetValueFormatType(TValueFormatType type)
{
    if (type == FValueFormatType)
        return;
    FValueFormatType = type;
    // Without an axis the type is only remembered, which is enough for FormatValue.
    if (!FAxisY)
        return;
    // A formatter of the fitting kind is left in place with whatever settings it has; only one of
    // another kind is replaced.
    IAxisFormatter* current = FAxisY->Formatter().get();
    switch (type)
    {
    case TValueFormatType::vftPercent:
        if (!dynamic_cast<TPercentFormatter*>(current))
            FAxisY->SetFormatter(std::make_shared<TPercentFormatter>(-1, true));
        break;
    case TValueFormatType::vftSize:
        // Base 1024, as every other size text of the program.
        if (!dynamic_cast<TSizeFormatter*>(current))
            FAxisY->SetFormatter(std::make_shared<TSizeFormatter>(TSizeUnit::suAuto, 1, true));
        break;
    case TValueFormatType::vftSpeed:
        if (!dynamic_cast<TSpeedFormatter*>(current))
            FAxisY->SetFormatter(std::make_shared<TSpeedFormatter>(TSizeUnit::suAuto, 1, SpeedInBits));
        break;
    default:
        if (!dynamic_cast<TNumericFormatter*>(current))
            FAxisY->SetFormatter(std::make_shared<TNumericFormatter>(-1, false));
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Drawing

void TGraphTime::InvalidateSeriesCache()
{
    // The count raised below makes RequestRender replace a running render even when its size and
    // range would fit.
    if (FScrollRaster)
        FScrollRaster->InvalidateContent();
    // A render under way paints the old look: it is not waited for.
    ++FContentGeneration;
}

void TGraphTime::hideEvent(QHideEvent* event)
{
    // The raster stays while hidden (one image of the chart's size): a chart shown again after a section
    // switch takes what changed meanwhile as a strip or a slide instead of rendering every series again,
    // which at hundreds of series takes a large part of a second.
    TGraph::hideEvent(event);
}

void TGraphTime::SetRenderInBackground(bool on)
{
    if (on == FRenderInBackground)
        return;
    FRenderInBackground = on;
    // From here on the paint renders by itself, and a late result from the worker would put an
    // older picture in its place.
    if (!on)
        CancelRender();
    Redraw();
}

QThreadPool& TGraphTime::RenderPool() const
{
    return FRenderPool ? *FRenderPool : ComputePool();
}

// Plans what the kept image lacks, has it rendered on a worker or here, and then shows the part of
// the image that belongs to the window. With the worker, the paint goes on with the image there
// is, and RenderArrived asks for another paint later.
void TGraphTime::DrawSeriesLayer(const QRectF& plot, const QRectF& band, QPainter& painter)
{
    // An export draws at its own size once: directly, leaving the screen's image alone.
    if (!XAxisScrollsWithSeries() || plot.width() <= 0 || FXMin >= FXMax || PaintingForExport())
    {
        TGraph::DrawSeriesLayer(plot, band, painter);
        return;
    }
    if (!FScrollRaster)
        FScrollRaster = std::make_unique<TGraphSeriesRaster>();
    // The layer is larger than the plot, reaching left and below it to the band's edges. The
    // insets are kept so that the scene can find the plot inside the layer.
    FLayerLeftInset = float(plot.left() - band.left());
    FLayerBottomInset = float(band.bottom() - plot.bottom());
    const double perPixel = (FXMax - FXMin) / plot.width();
    // The time at the layer's left edge, placed so that FXMin falls on the plot's left edge. With
    // 300 seconds over 600 pixels and an inset of 50 the layer begins 25 seconds earlier.
    const double layerMin = FXMin - FLayerLeftInset * perPixel;
    // Only appended points since the image was painted: the raster repaints the strip they changed.
    const bool tracked =
        FSnapshot && FScrollRaster->Revision() == FChangedBase && FSnapshot->Revision() == FNotedRevision;
    // FChangedFrom counts from the revision in FChangedBase, so it applies only to an image of
    // just that revision, and only if Update noted the snapshot's latest change. Otherwise NaN
    // tells the raster that the change is unknown.
    const double changedFrom = tracked ? FChangedFrom : std::numeric_limits<double>::quiet_NaN();
    const int64_t revision = FSnapshot ? FSnapshot->Revision() : 0;
    // On screen the paint only draws the kept image: what it lacks is rendered on a worker, and a slide is
    // asked for while a quarter of the overscan still lies ahead, so the moved image is there in time.
    const bool background = FRenderInBackground && PaintingOnScreen();
    TSeriesRasterJob job = FScrollRaster->Plan(band, layerMin, FXMax, 0.1, FYMin, FYMax, ScaleFactor(), revision,
                                               changedFrom, true, background ? 0.25 : 0);
    if (job.Kind == TSeriesRasterJob::TKind::rkUnable)
    {
        TGraph::DrawSeriesLayer(plot, band, painter);
        return;
    }
    if (job.IsWork() && background)
        RequestRender(std::move(job), layerMin, FXMax);
    else if (job.IsWork())
    {
        // Rendered here: a render under way on a worker would only replace it with an older picture.
        CancelRender();
        const std::shared_ptr<TSeriesLayerScene> scene = BuildScene(&job);
        TakeLayer(RenderLayer(job, *scene, nullptr));
    }
    else
    {
        // The image shows the snapshot as it is: a render still under way (of a size left again) is not needed.
        if (background)
            CancelRender();
        // The image has caught up with the snapshot, so the record of changes starts again from
        // this revision.
        if (FScrollRaster->Revision() == revision)
        {
            FChangedBase = revision;
            FChangedFrom = std::numeric_limits<double>::infinity();
            FDroppedUpTo = -std::numeric_limits<double>::infinity();
        }
    }
    // Sideways the clip is the plot, so nothing of the layer's left inset shows; downwards it
    // reaches the band's end, where the time labels stand.
    painter.save();
    painter.setClipRect(QRectF(QPointF(plot.left(), band.top()), QPointF(plot.right(), band.bottom())),
                        Qt::IntersectClip);
    const bool shown = FScrollRaster->Show(painter, band, layerMin);
    if (shown)
    {
        if (FAxisX)
            FAxisX->Draw(painter, plot);
        DrawEdgeFades(painter, plot, band);
    }
    painter.restore();
    // In the background mode an image that cannot be shown leaves the plot empty until the
    // worker's result comes, rather than holding up the paint.
    if (!shown && !background)
        TGraph::DrawSeriesLayer(plot, band, painter);
}

// Gathers what painting needs into an object of its own, so a worker need not reach into the chart
// while that changes. It has to be called on the chart's thread. Without a job, for a direct
// paint, no grid ticks are worked out.
std::shared_ptr<TSeriesLayerScene> TGraphTime::BuildScene(const TSeriesRasterJob* job)
{
    auto scene = std::make_shared<TSeriesLayerScene>();
    scene->Series.reserve(size_t(FSnapshot->VisibleCount()));
    for (int32_t i = 0; i < FSnapshot->SeriesCount(); ++i)
        if (FSnapshot->Series(i).IsVisible)
            scene->Series.push_back(FSnapshot->Series(i));
    scene->YMin = FYMin;
    scene->YMax = FYMax;
    scene->LeftInset = FLayerLeftInset;
    scene->BottomInset = FLayerBottomInset;
    scene->ShowMarkers = ShowSeriesMarkers;
    scene->ShowFill = ShowSeriesFill;
    scene->PaintInLayers = FPaintInLayers;
    scene->MarkersShown = FMarkersShown;
    scene->DroppedUpTo = FDroppedUpTo;
    scene->Pool = &RenderPool();
    if (job && FAxisX && ShowXGrid)
    {
        // The grid's ticks of the layer's range, worked out by the chart's own axis (its locator and formatter
        // stay on this thread); the worker draws them with a copy of the axis' look.
        const QRectF content(0, 0, job->LogicalWidth, job->Height);
        const QRectF layer = content.adjusted(FLayerLeftInset, 0, 0, -FLayerBottomInset);
        // The same formula as in PaintLayer, which places the series: the two have to agree or the
        // grid would be shifted against the lines.
        const double axisMin = job->XMin + FLayerLeftInset * (job->XMax - job->XMin) / content.width();
        const double savedMin = FAxisX->Min(), savedMax = FAxisX->Max();
        if (axisMin < job->XMax)
        {
            FAxisX->SetRange(axisMin, job->XMax);
            scene->XTicks = FAxisX->CalculateTicks(layer);
            // This is the axis on screen: left with the layer's range, it would draw the labels of
            // the same paint in the wrong places.
            FAxisX->SetRange(savedMin, savedMax);
        }
        scene->XAxis = std::make_shared<const TAxis>(FAxisX->LookOnly());
    }
    return scene;
}

// Works only with its arguments and not with a chart, which lets it run on either thread. The
// raster gets two ways to paint, the whole content or a strip from a left edge on; the second
// returns false when a strip would not do.
TGraphTime::TLayerRenderResult TGraphTime::RenderLayer(const TSeriesRasterJob& job, const TSeriesLayerScene& scene,
                                                       const ICancellationToken* token)
{
    TSeriesLayerPainter layer(scene, token);
    TLayerRenderResult result;
    result.Raster = TGraphSeriesRaster::Execute(
        job, [&layer](QPainter& p, const QRectF& content, double a, double z) { layer.PaintLayer(p, content, a, z); },
        [&layer](QPainter& p, const QRectF& content, double a, double z, double left)
        { return layer.PaintStrip(p, content, a, z, left); });
    result.MarkersShown = std::move(layer.MarkersShown());
    result.DrawCount = layer.DrawCount();
    return result;
}

// A missing image leaves the old one and the notes on its changes as they were. An image of
// revision 7 that arrives when the snapshot is at 9 becomes the new base, while the changes noted
// so far are kept.
void TGraphTime::TakeLayer(TLayerRenderResult result)
{
    if (result.Raster.Image.isNull())
        return;
    FScrollRaster->Adopt(std::move(result.Raster));
    FMarkersShown = std::move(result.MarkersShown);
    FSeriesDrawCount += result.DrawCount;
    // What changed since the image's revision: nothing when it is the snapshot's; otherwise the changes
    // noted since the image it started from, which include those since its own revision.
    FChangedBase = FScrollRaster->Revision();
    if (FSnapshot && FSnapshot->Revision() == FChangedBase)
    {
        FNotedRevision = FChangedBase;
        FChangedFrom = std::numeric_limits<double>::infinity();
        FDroppedUpTo = -std::numeric_limits<double>::infinity();
    }
}

// Starts a render on the pool unless the running one will do. A running one that does not fit is
// cancelled first, so one render at most is current.
void TGraphTime::RequestRender(TSeriesRasterJob job, double windowMin, double windowMax)
{
    // A render under way of the same picture whose image will hold the window is waited for.
    const TSeriesRasterJob& running = FRender.Job;
    if (FRender.Active && FRender.ContentGeneration == FContentGeneration && running.Revision == job.Revision &&
        running.PixelWidth == job.PixelWidth && running.PixelHeight == job.PixelHeight && running.Width == job.Width &&
        running.Height == job.Height && running.Scale == job.Scale && SameGraphValue(running.Span, job.Span) &&
        SameGraphValue(running.YMin, job.YMin) && SameGraphValue(running.YMax, job.YMax) && running.XMin <= windowMin &&
        windowMax <= running.XMax)
        return;
    CancelRender();
    const std::shared_ptr<const TSeriesLayerScene> scene = BuildScene(&job);
    FRender.Active = true;
    FRender.Generation = ++FRenderGeneration;
    FRender.ContentGeneration = FContentGeneration;
    FRender.Cancel = std::make_shared<TCancellationTokenSource>();
    TSeriesRasterJob geometry = job;
    // QImage shares its pixels between copies: a second holder here would make the worker's first
    // write to the image copy them all. The chart needs only the job's numbers for the comparison
    // above.
    geometry.Base = QImage();
    FRender.Job = std::move(geometry);
    ++FBackgroundRenders;
    const std::shared_ptr<ICancellationToken> token = FRender.Cancel->GetToken();
    // The job moves into the worker's function, which is why its geometry was copied before. The
    // generation is captured as it is now and tells RenderArrived which request the result belongs
    // to.
    RunOnPool(
        RenderPool(), this, token,
        [job = std::move(job), scene, token] { return RenderLayer(job, *scene, token.get()); },
        [this, generation = FRender.Generation](std::optional<TLayerRenderResult> result, const QString&)
        { RenderArrived(generation, std::move(result)); });
}

// The worker is only asked to stop and may still finish. Its result is refused because the render
// is no longer active and the generation has moved on. Without a render under way nothing is
// counted as dropped.
void TGraphTime::CancelRender()
{
    if (!FRender.Active)
        return;
    FRender.Active = false;
    FRender.Job = TSeriesRasterJob();
    if (FRender.Cancel)
        FRender.Cancel->Cancel();
    FRender.Cancel.reset();
    ++FRenderGeneration;
    ++FDroppedRenders;
}

void TGraphTime::RenderArrived(uint64_t generation, std::optional<TLayerRenderResult> result)
{
    if (!FRender.Active || generation != FRender.Generation)
        return; // superseded
    // Cleared before the result is looked at: if a failed render stayed active, RequestRender
    // would go on waiting for it.
    FRender.Active = false;
    FRender.Job = TSeriesRasterJob();
    FRender.Cancel.reset();
    // A render that failed (no memory for its image) is asked for again by the next paint.
    if (!result || result->Raster.Image.isNull())
        return;
    TakeLayer(std::move(*result));
    emit SeriesLayerReady();
    Redraw();
}

// Fades the strip below the plot into the background at both ends, so that time labels sliding in
// and out do not end in a hard cut.
void TGraphTime::DrawEdgeFades(QPainter& painter, const QRectF& plot, const QRectF& band)
{
    const QRectF strip(QPointF(plot.left(), plot.bottom()), QPointF(plot.right(), band.bottom()));
    if (strip.width() <= 0 || strip.height() <= 0)
        return;
    // At most half the strip, so the two fades do not overlap: a strip 30 wide gets 15 on each
    // side.
    const double width = std::min(20.0 * ScaleFactor(), strip.width() / 2);
    QColor opaque = QColor::fromRgba(Theme()->GetBackgroundColor());
    // Full opacity even for a translucent background colour, else the labels would show through at
    // the very edge. The clear end has the same colour with alpha 0, so the fade passes through no
    // other tone.
    opaque.setAlpha(255);
    QColor clear = opaque;
    clear.setAlpha(0);
    QLinearGradient left(strip.left(), 0, strip.left() + width, 0);
    left.setColorAt(0, opaque);
    left.setColorAt(1, clear);
    painter.fillRect(QRectF(strip.left(), strip.top(), width, strip.height()), left);
    QLinearGradient right(strip.right() - width, 0, strip.right(), 0);
    right.setColorAt(0, clear);
    right.setColorAt(1, opaque);
    painter.fillRect(QRectF(strip.right() - width, strip.top(), width, strip.height()), right);
}

void TGraphTime::DrawAllSeries(const QRectF& plot, QPainter& painter)
{
    // A direct paint (an export, a chart too small for the raster): the series one by one or in layers.
    const std::shared_ptr<TSeriesLayerScene> scene = BuildScene(nullptr);
    TSeriesLayerPainter layer(*scene);
    layer.PaintSeries(painter, plot, FXMin, FXMax);
    FMarkersShown = std::move(layer.MarkersShown());
    FSeriesDrawCount += layer.DrawCount();
}

// ---------------------------------------------------------------------------------------------------------------------
// TSeriesLayerPainter

TSeriesLayerPainter::TSeriesLayerPainter(const TSeriesLayerScene& scene, const ICancellationToken* token)
    : FScene(scene), FToken(token), FMarkersShown(scene.MarkersShown)
{
}

// Without a token, as in direct paints, painting always runs to its end.
bool TSeriesLayerPainter::Cancelled() const
{
    return FToken && FToken->IsCancelled();
}

void TSeriesLayerPainter::PaintLayer(QPainter& painter, const QRectF& content, double xMin, double xMax)
{
    const QRectF layer = content.adjusted(FScene.LeftInset, 0, 0, -FScene.BottomInset);
    // The time at the plot's left edge inside the layer: a layer of 650 pixels over 325 seconds
    // with an inset of 50 has its plot begin 25 seconds after xMin.
    const double plotMin = xMin + FScene.LeftInset * (xMax - xMin) / content.width();
    // The layer keeps the grid lines with the series; the time labels are drawn over it at every paint: a strip
    // that repaints the right edge would draw only its own part of a label that came in there, beside what the
    // layer kept from before, where that label did not fit yet.
    if (FScene.XAxis)
        FScene.XAxis->DrawGridTicks(painter, layer, FScene.XTicks);
    if (plotMin < xMax)
        PaintSeries(painter, layer.adjusted(1, 1, 0, 0), plotMin, xMax);
}

// Repaints only what lies right of stripLeft, or returns false when the part left of it would
// change too: points were dropped inside the plot, or a series' markers come or go. The caller
// must not use the painted strip then.
bool TSeriesLayerPainter::PaintStrip(QPainter& painter, const QRectF& content, double xMin, double xMax,
                                     double stripLeft)
{
    // The plot's left edge in data: a series that lost points right of it would change left of the strip.
    const double plotLeft = xMin + FScene.LeftInset * (xMax - xMin) / content.width();
    if (FScene.DroppedUpTo > plotLeft)
        return false;
    // A finite value is the sign for DrawOneSeries to work on a strip; it is set back to minus
    // infinity afterwards, so that later calls paint whole lines.
    FStripLeft = stripLeft;
    FStripFailed = false;
    PaintLayer(painter, content, xMin, xMax);
    FStripLeft = -std::numeric_limits<double>::infinity();
    return !FStripFailed;
}

void TSeriesLayerPainter::PaintSeries(QPainter& painter, const QRectF& plot, double xMin, double xMax)
{
    painter.save();
    painter.setClipRect(plot, Qt::IntersectClip);
    // Many series on an image: their steps are kept and painted in groups on the pool.
    FKeepingSteps = FScene.PaintInLayers && FScene.Pool && dynamic_cast<QImage*>(painter.device()) != nullptr &&
                    FScene.Series.size() >= 2 * MinSeriesPerLayer;
    FKeptSteps.clear();
    for (const TSeriesSnapshot& series : FScene.Series)
    {
        if (Cancelled())
            break;
        if (series.IsVisible)
            DrawOneSeries(plot, painter, series, xMin, xMax);
    }
    if (FKeepingSteps)
    {
        FKeepingSteps = false;
        if (!Cancelled())
            PaintKeptSteps(painter, plot);
        FKeptSteps.clear();
    }
    painter.restore();
}

// Paints the band first, then the line over it and the markers on top. It uses nothing but its
// arguments, so PaintKeptSteps can call it from several threads at once. MarkerPoints is filled
// only for a cut line, whose first point is not a reading and must get no marker.
void TSeriesLayerPainter::PaintStep(QPainter& painter, const QRectF& plot, const TDrawStep& step)
{
    if (!step.BandUpper.empty())
        TSeriesStyleRenderer::DrawSeriesBand(painter, step.BandUpper, step.BandLower, step.Style);
    if (!step.Points.empty())
        TSeriesStyleRenderer::DrawSeries(painter, plot, step.Points, step.Style, step.Selected, step.ExtendToRight,
                                         step.Fill, step.Markers, step.LengthBefore);
    if (!step.MarkerPoints.empty() && step.Style)
        step.Style->DrawMarkers(painter, plot, step.MarkerPoints.data(), step.MarkerPoints.size(), step.Selected);
}

void TSeriesLayerPainter::PaintOrKeepStep(QPainter& painter, const QRectF& plot, TDrawStep&& step)
{
    if (FKeepingSteps)
        FKeptSteps.push_back(std::move(step));
    else
        PaintStep(painter, plot, step);
}

void TSeriesLayerPainter::PaintKeptSteps(QPainter& painter, const QRectF& plot)
{
    std::vector<TDrawStep> steps = std::move(FKeptSteps);
    FKeptSteps.clear();
    const auto* image = dynamic_cast<const QImage*>(painter.device());
    // Counted again from the steps, as series without points or band left none. With a minimum of
    // 20, 100 steps make 5 groups unless MaxSeriesLayers is lower.
    const size_t parts = std::min(steps.size() / MinSeriesPerLayer, MaxSeriesLayers);
    if (!image || parts < 2 || !FScene.Pool)
    {
        for (const TDrawStep& step : steps)
            PaintStep(painter, plot, step);
        return;
    }
    // Stroking a few hundred antialiased, dashed lines takes a core a second: the groups are painted at
    // once into transparent layers of the image's size, with the painter's transform and clip, and laid
    // over the image in order, so later series still cover earlier ones.
    // A layer covers only the clip (a strip's few columns), in device pixels.
    const QTransform transform = painter.transform();
    const QRectF clip = painter.hasClipping() ? painter.clipBoundingRect() : QRectF(plot);
    const QRect area = transform.mapRect(clip).toAlignedRect() & image->rect();
    if (area.isEmpty())
        return;
    // Applies the painter's own transform first and then moves the area's corner to the layer's
    // origin, in device pixels.
    const QTransform layerTransform = transform * QTransform::fromTranslate(-area.left(), -area.top());
    std::vector<QImage> layers(parts);
    RunPartsOnPool(*FScene.Pool, parts,
                   [&](size_t part)
                   {
                       if (Cancelled())
                           return;
                       QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
                       if (layer.isNull())
                           return;
                       layer.fill(Qt::transparent);
                       {
                           // The inner block ends the painter before the image is moved away, as a
                           // QPainter must not outlive its device.
                           QPainter layerPainter(&layer);
                           layerPainter.setTransform(layerTransform);
                           layerPainter.setClipRect(clip);
                           // Splits without gaps or overlaps: 10 steps in 3 groups are 0 to 2, 3
                           // to 5 and 6 to 9. The fallback below uses the same formula for a
                           // missing layer.
                           const size_t begin = steps.size() * part / parts;
                           const size_t end = steps.size() * (part + 1) / parts;
                           for (size_t i = begin; i < end; ++i)
                               PaintStep(layerPainter, plot, steps[i]);
                       }
                       // Each part writes only its own element of a vector whose size is fixed, so
                       // no lock is needed.
                       layers[part] = std::move(layer);
                   });
    if (Cancelled())
        return;
    for (size_t part = 0; part < parts; ++part)
    {
        if (!layers[part].isNull())
        {
            painter.save();
            // The layer holds device pixels that are already transformed and clipped; the
            // painter's transform would be applied a second time.
            painter.resetTransform();
            painter.setClipping(false);
            painter.drawImage(area.topLeft(), layers[part]);
            painter.restore();
            continue;
        }
        // No memory for the layer: its series are painted here.
        for (size_t i = steps.size() * part / parts; i < steps.size() * (part + 1) / parts; ++i)
            PaintStep(painter, plot, steps[i]);
    }
}

void TSeriesLayerPainter::DrawOneSeries(const QRectF& plot, QPainter& painter, const TSeriesSnapshot& series,
                                        double xMin, double xMax)
{
    const double yMin = FScene.YMin;
    const double spanX = xMax - xMin, spanY = FScene.YMax - yMin;
    // Written as a negation so that a NaN span is refused as well.
    if (!(spanX > 0))
        return;
    const double scaleX = plot.width() / spanX;
    // Without a value span the scale is 0 and a line runs along the plot's bottom, instead of
    // dividing by zero.
    const double scaleY = spanY > 0 ? plot.height() / spanY : 0;
    // Screen y grows downwards, so values are subtracted from the bottom: in a plot 100 high
    // ending at 110, with a range of 0 to 50, the value 20 lies at 110 - 40 = 70.
    const auto toScreen = [&](double x, double y)
    { return QPointF(plot.left() + (x - xMin) * scaleX, plot.bottom() - (y - yMin) * scaleY); };
    const TDataPointArray& points = series.Points();
    TDrawStep step;
    step.Style = series.SeriesStyle;
    if (series.HasBand() && spanY > 0)
    {
        step.BandUpper.reserve(points.size());
        step.BandLower.reserve(points.size());
        // The band's limits are read by the points' index, so both arrays need an entry for each
        // point.
        for (size_t i = 0; i < points.size(); ++i)
        {
            step.BandUpper.push_back(toScreen(points[i].X, (*series.BandHigh)[i]));
            step.BandLower.push_back(toScreen(points[i].X, (*series.BandLow)[i]));
        }
    }
    if (points.empty())
    {
        if (!step.BandUpper.empty())
            PaintOrKeepStep(painter, plot, std::move(step));
        return;
    }
    // From the newest point back to the first one left of the plot: the line enters at the edge.
    size_t first = points.size();
    // Relies on points in ascending time. With screen positions -30, -10, 5 and 20 and the plot
    // beginning at 0, first ends at the point at -10; if none lies left of the plot it ends at 0.
    while (first > 0)
    {
        --first;
        if (toScreen(points[first].X, 0).x() < plot.left())
            break;
    }
    // The last decision for this series is passed on as well; it comes from the chart through the
    // scene and goes back with the result.
    const bool shownBefore = FMarkersShown.value(series.SeriesName, false);
    const bool markers = FScene.ShowMarkers && TSeriesStyleRenderer::ShouldShowMarkers(
                                                   int32_t(points.size() - first), float(plot.width()), shownBefore);
    // A strip draws the line from the last point clear of it (by more than a stroke and a marker) on;
    // a filled area takes its shading from the whole line, so a selected, filled series is drawn whole.
    size_t from = first;
    const bool strip = std::isfinite(FStripLeft);
    if (strip)
    {
        if (markers != shownBefore)
        {
            FStripFailed = true; // the markers come or go along the whole line
            return;
        }
        if (!(series.IsSelected && FScene.ShowFill))
        {
            size_t last = points.size();
            // Searches backwards and ends at first when no point lies clear of the strip, so the
            // line is then drawn from the plot's edge on.
            while (last > first)
            {
                --last;
                if (toScreen(points[last].X, 0).x() < FStripLeft - StripMargin)
                    break;
            }
            from = last;
        }
    }
    FMarkersShown.insert(series.SeriesName, markers);
    TGraphPoints visible;
    visible.reserve(points.size() - from);
    for (size_t i = from; i < points.size(); ++i)
        visible.push_back(toScreen(points[i].X, points[i].Y));
    if (visible.empty())
    {
        if (!step.BandUpper.empty())
            PaintOrKeepStep(painter, plot, std::move(step));
        return;
    }
    // A dashed line goes on with its pattern where the skipped part of its sub-path left it.
    double lengthBefore = 0;
    // Adds up the skipped segments, going back until first or a point that is not finite, where
    // the line breaks and the pattern starts anew. Skipping (0, 0) and (3, 4) before a start at
    // (6, 8) gives 5 + 5 = 10.
    for (size_t i = from; i > first && IsFinitePoint(toScreen(points[i - 1].X, points[i - 1].Y)) &&
                          IsFinitePoint(toScreen(points[i].X, points[i].Y));
         --i)
    {
        const QPointF a = toScreen(points[i - 1].X, points[i - 1].Y), b = toScreen(points[i].X, points[i].Y);
        lengthBefore += std::hypot(b.x() - a.x(), b.y() - a.y());
    }
    ++FDrawCount;
    step.Selected = series.IsSelected;
    // When this returns false it has not touched the step's points, and the series is drawn below
    // from its last point clear of the strip.
    if (strip && step.BandUpper.empty() && !(series.IsSelected && FScene.ShowFill) &&
        StripPartOfLine(plot, visible, markers, lengthBefore, step))
    {
        PaintOrKeepStep(painter, plot, std::move(step));
        return;
    }
    step.Points = std::move(visible);
    step.Selected = series.IsSelected;
    step.Fill = FScene.ShowFill;
    step.Markers = markers;
    step.LengthBefore = lengthBefore;
    PaintOrKeepStep(painter, plot, std::move(step));
}

// Fills the step with the line from the cut on and returns true, or returns false when the line
// cannot be cut: a point is not finite, or the first one does not lie left of the cut.
bool TSeriesLayerPainter::StripPartOfLine(const QRectF& plot, const std::vector<QPointF>& visible, bool markers,
                                          double lengthBefore, TDrawStep& step) const
{
    // The line is cut where the strip's margin begins, its dash pattern going on from the length cut
    // off: a strip of a few pixels strokes a few pixels of dashes, not the whole last reading's run to
    // the layer's right edge.
    const double cutX = FStripLeft - StripMargin;
    if (!std::all_of(visible.begin(), visible.end(), IsFinitePoint) || visible.front().x() >= cutX)
        return false;
    TGraphPoints line = visible;
    line.emplace_back(plot.right(), visible.back().y()); // the run on from the newest reading
    size_t k = 0;
    // Moves to the segment that crosses the cut. Afterwards a lies at or left of it and b right of
    // it, so the division below has a positive divisor.
    while (k + 1 < line.size() && line[k + 1].x() <= cutX)
    {
        lengthBefore += QLineF(line[k], line[k + 1]).length();
        ++k;
    }
    if (k + 1 >= line.size())
        return false;
    const QPointF a = line[k], b = line[k + 1];
    // The line's height at the cut: from (90, 40) to (110, 60) with the cut at 95 it is 45.
    const QPointF cut(cutX, a.y() + (b.y() - a.y()) * (cutX - a.x()) / (b.x() - a.x()));
    lengthBefore += QLineF(a, cut).length();
    line.erase(line.begin(), line.begin() + std::ptrdiff_t(k));
    line.front() = cut;
    step.Points = std::move(line);
    // The run to the right edge is already the line's last segment and would be drawn twice.
    step.ExtendToRight = false;
    step.Fill = false;
    step.Markers = false;
    step.LengthBefore = lengthBefore;
    if (markers)
        step.MarkerPoints = visible;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Mouse

int32_t TGraphTime::NextTimeWindow(int wheelDelta) const
{
    // The search below expects ascending windows. From 5 minutes the presets lead to 10 for a
    // wheel turned down and to 2 for one turned up; a period of 7, not in the list, leads to 10 or
    // 5.
    const QList<int32_t>& windows = TimeWindows.isEmpty() ? TimeWindowPresets() : TimeWindows;
    if (windows.isEmpty())
        return FTimePeriodMin;
    if (wheelDelta <= 0)
    {
        for (int32_t window : windows)
            if (window > FTimePeriodMin)
                return window;
        // At the end of the list the last window is returned again; wheelEvent sees no change then
        // and ignores the event.
        return windows.last();
    }
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (*it < FTimePeriodMin)
            return *it;
    return windows.first();
}

void TGraphTime::wheelEvent(QWheelEvent* event)
{
    const QPointF pos = event->position();
    if (!FPlotRect.contains(pos))
    {
        TGraph::wheelEvent(event);
        return;
    }
    const int32_t next = NextTimeWindow(event->angleDelta().y());
    if (next == FTimePeriodMin)
    {
        // An ignored event is passed to the parent widget, which can scroll with it once the chart
        // has no further window.
        event->ignore();
        return;
    }
    SetTimePeriodMin(next);
    // Done at once and not left to the next paint, so OnTimePeriodChange already finds the new
    // time range.
    AdvanceTimeWindow();
    if (OnTimePeriodChange)
        OnTimePeriodChange(this, next);
    Redraw();
    event->accept();
}

// Returns to the 5 minutes the constructor sets. With that period already in force the callback is
// not called.
void TGraphTime::mouseDoubleClickEvent(QMouseEvent* event)
{
    TGraph::mouseDoubleClickEvent(event);
    if (FTimePeriodMin == 5)
        return;
    SetTimePeriodMin(5);
    AdvanceTimeWindow();
    if (OnTimePeriodChange)
        OnTimePeriodChange(this, 5);
    Redraw();
}

#include "moc_Graph.Time.cpp"
