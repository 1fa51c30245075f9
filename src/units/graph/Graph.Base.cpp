/*
 * Drives one chart widget from stored data and options to pixels, and turns mouse positions back
 * into data values. A paint settles styles, the value ranges, the legend and the axis setup in
 * that order, then computes the plot rectangle and draws axes, grids, series and overlays with it.
 * Setters mostly store a value and request a repaint, so the work happens inside the next paint.
 * The range fields and FPlotRect are the shared state: painting writes them, while the coordinate
 * conversions and the nearest-point search read them, so between paints they answer for the last
 * drawn geometry.
 */
#include "Graph.Base.h"

#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.Math.h"
#include "Common.Notice.h"
#include "Graph.Exporter.h"
#include "LangChanger.Core.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace GraphBase
{
// False for NaN and both infinities. The Y range starts as +infinity to -infinity, meaning "not
// known yet", and this test tells that state from a real range.
bool Finite(double value)
{
    return std::isfinite(value);
}
} // namespace GraphBase

using namespace GraphBase;

// The controller gets a pointer to this chart and callbacks that capture it, so it must not
// outlive the chart.
TGraph::TGraph(QWidget* parent)
    : QWidget(parent), FSnapshot(std::make_unique<TGraphDataSnapshot>()), FLegend(std::make_unique<TGraphLegend>()),
      FInteraction(std::make_unique<TGraphInteractionController>())
{
    // Qt does not clear the background for an opaque widget, so PaintChart has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // reach the controller.
    setMouseTracking(true);
    FLegend->SetFontName(font().family());
    // Qualified because virtual dispatch does not reach a descendant's override during base
    // construction. A descendant that needs other axes has to create them in its own constructor.
    TGraph::CreateAxes();
    FInteraction->SetTransformer(this);
    FInteraction->OnInvalidate = [this] { Redraw(); };
    FInteraction->OnCrosshairMove = [](double, double) {};
    FInteraction->SetPointFinder([this](const QPointF& point, float radius)
                                 { return FindNearestDataPoint(point, radius); });
}

// The controller goes first, since its callbacks reach into the snapshot and the plot state of
// this object.
TGraph::~TGraph()
{
    FInteraction.reset();
    FLegend.reset();
    FAxisX.reset();
    FAxisY.reset();
    FSnapshot.reset();
}

// Keeps the current theme until the registry's revision number changes, so painting steps can ask
// for it freely. Callers receive their own shared pointer, which keeps the theme object alive
// while they draw even if FTheme is replaced meanwhile.
std::shared_ptr<IGraphTheme> TGraph::Theme()
{
    const int32_t revision = TGraphThemeRegistry::ThemeRevision();
    if (!FTheme || revision != FThemeRevision)
    {
        FTheme = TGraphThemeRegistry::Current();
        FThemeRevision = revision;
    }
    return FTheme;
}

void TGraph::CreateAxes()
{
    FAxisX = std::make_unique<TLinearAxis>(TAxisOrientation::aoHorizontal);
    FAxisY = std::make_unique<TLinearAxis>(TAxisOrientation::aoVertical);
}

// Moves the data into the existing snapshot object instead of replacing it, so references obtained
// through Snapshot() stay valid. Ranges are not touched here; the next paint works them out
// through RecalculateRanges.
void TGraph::Update(TGraphDataSnapshot& snapshot)
{
    FSnapshot->MoveFrom(snapshot);
    Redraw();
}

TSeriesStats TGraph::GetStatsInRange(double xMin, double xMax) const
{
    return FSnapshot ? FSnapshot->GetStatsInRange(xMin, xMax) : TSeriesStats::CreateInvalid();
}

int32_t TGraph::VisibleSeriesCount() const
{
    return FSnapshot ? FSnapshot->VisibleCount() : 0;
}

// Uses the Y axis' own formatter so that values shown elsewhere read like the tick labels; without
// an axis or a formatter it falls back to the general number text.
QString TGraph::FormatYValue(double value) const
{
    if (FAxisY && FAxisY->Formatter())
        return FAxisY->Formatter()->Format(value);
    return GraphShortestText(value);
}

// While the chrome is locked, the axis names and the legend settings are left as they are and the
// remaining options still apply. The series cache is dropped because markers, fill and labels
// change how series look. No repaint is requested here.
void TGraph::ApplyBaseOptions(const TGraphOptionsBase& options)
{
    ShowXGrid = options.ShowXGrid;
    ShowYGrid = options.ShowYGrid;
    if (!FChromeLocked)
    {
        ShowXAxisName = options.ShowXAxisName;
        ShowYAxisName = options.ShowYAxisName;
    }
    Autoscale = options.Autoscale;
    ShowSeriesMarkers = options.ShowSeriesMarkers;
    ShowSeriesFill = options.ShowSeriesFill;
    ShowAllLabels = options.ShowAllLabels;
    InvalidateSeriesCache();
    if (FLegend && !FChromeLocked)
    {
        FLegend->Position = options.LegendPosition;
        FLegend->ShowCurrent = options.LegendShowCurrent;
        FLegend->ShowMin = options.LegendShowMin;
        FLegend->ShowMax = options.LegendShowMax;
        FLegend->ShowAvg = options.LegendShowAvg;
    }
}

// Raises the flag that makes DrawOverlays leave early, and puts the previous value back on both
// the normal and the exceptional path. Otherwise a failed export would leave the crosshair and
// selection missing from the screen.
void TGraph::PaintForExport(QPainter& painter, const QRectF& rect)
{
    const bool previous = std::exchange(FPaintingForExport, true);
    try
    {
        PaintChart(painter, rect);
    }
    catch (...)
    {
        FPaintingForExport = previous;
        throw;
    }
    FPaintingForExport = previous;
}

void TGraph::CopyToClipboard()
{
    TGraphExporter::CopyToClipboard(width(), height(), [this](QPainter& p, const QRectF& r) { PaintForExport(p, r); });
}

// Height comes before width here, while the exporter takes width first; mind the order when
// calling or changing either.
void TGraph::ExportToFile(const QString& fileName, int32_t height, int32_t width)
{
    TGraphExporter::ExportToFile(fileName, width, height,
                                 [this](QPainter& p, const QRectF& r) { PaintForExport(p, r); });
}

void TGraph::ExportToFile(const QString& fileName)
{
    ExportToFile(fileName, height(), width());
}

void TGraph::ExportToFile()
{
    const QString written = TGraphExporter::ExportWithDialog(
        AxisYName(), width(), height(), [this](QPainter& p, const QRectF& r) { PaintForExport(p, r); });
    // An empty name means there is no saved file to report, so no notice appears.
    if (!written.isEmpty())
        ShowNotice(this, TLangText("Chart saved to %s", {written}));
}

// ---------------------------------------------------------------------------------------------------------------------
// Ranges

void TGraph::SetYMin(double value)
{
    // The check applies only when both ends are finite, so either end can be set first while the
    // other is still infinite. Equal ends are refused too. A non-finite value is accepted, and
    // ApplyAxisSettings replaces the range with the defaults when painting.
    if (Finite(value) && Finite(FYMax) && value >= FYMax)
        throw EArgumentException(TLangChanger::T(QStringLiteral("YMin must be less than YMax")));
    FYMin = value;
    Redraw();
}

void TGraph::SetYMax(double value)
{
    if (Finite(value) && Finite(FYMin) && value <= FYMin)
        throw EArgumentException(TLangChanger::T(QStringLiteral("YMax must be greater than YMin")));
    FYMax = value;
    Redraw();
}

// Both X ends start at 0, so order matters when the window moves. To go from 0..10 to 20..30, set
// XMax to 30 first; setting XMin to 20 first throws, because 20 >= 10.
void TGraph::SetXMin(double value)
{
    if (Finite(value) && Finite(FXMax) && value >= FXMax)
        throw EArgumentException(TLangChanger::T(QStringLiteral("XMin must be less than XMax")));
    FXMin = value;
    Redraw();
}

void TGraph::SetXMax(double value)
{
    if (Finite(value) && Finite(FXMin) && value <= FXMin)
        throw EArgumentException(TLangChanger::T(QStringLiteral("XMax must be greater than XMin")));
    FXMax = value;
    Redraw();
}

// A value of zero or less lets the chart measure its own gutter in ComputeLayout. Changes within
// 1e-6 are ignored, which spares a repaint when SyncPlotGutters hands out the same width again.
void TGraph::SetPlotGutterWidth(float value)
{
    if (std::fabs(value - FPlotGutterWidth) <= 1e-6f)
        return;
    FPlotGutterWidth = value;
    Redraw();
}

void TGraph::SetMirrorYLabels(bool value)
{
    if (value == FMirrorYLabels)
        return;
    FMirrorYLabels = value;
    Redraw();
}

void TGraph::SetShowXLabels(bool value)
{
    if (value == FShowXLabels)
        return;
    FShowXLabels = value;
    Redraw();
}

// Locking hides the legend and axis names at once and keeps ApplyBaseOptions from bringing them
// back. Unlocking restores nothing by itself: they stay hidden until options are applied again or
// the fields are set.
void TGraph::SetChromeLocked(bool value)
{
    if (value == FChromeLocked)
        return;
    FChromeLocked = value;
    if (value)
    {
        FLegend->Position = TLegendPosition::lpNone;
        ShowXAxisName = false;
        ShowYAxisName = false;
    }
    Redraw();
}

// The density divides the tick spacing in ApplyTickDensity, so zero and negative values are
// ignored and the old density stays.
void TGraph::SetAxisTickDensity(float value)
{
    if (value <= 0 || value == FAxisTickDensity)
        return;
    FAxisTickDensity = value;
    Redraw();
}

// ---------------------------------------------------------------------------------------------------------------------
// Coordinates

double TGraph::ScreenToDataX(float x) const
{
    // An empty plot, as before the first paint, would divide by zero; the range start is returned
    // instead.
    if (FPlotRect.width() <= 0)
        return FXMin;
    // With the plot starting at 50, 200 wide, and a range of 0..10, x = 150 gives 0 + 100 / 200 *
    // 10 = 5. Positions outside the plot extrapolate beyond the range, as nothing is clamped.
    return FXMin + (x - FPlotRect.left()) / FPlotRect.width() * (FXMax - FXMin);
}

double TGraph::ScreenToDataY(float y) const
{
    if (FPlotRect.height() <= 0)
        return FYMin;
    // Screen Y grows downwards while values grow upwards, so the value is counted down from FYMax
    // at the top edge.
    return FYMax - (y - FPlotRect.top()) / FPlotRect.height() * (FYMax - FYMin);
}

float TGraph::DataToScreenX(double value) const
{
    // Written as a negated test so that a NaN range is caught together with an empty or reversed
    // one.
    if (!(FXMax - FXMin > 0))
        return float(FPlotRect.left());
    return float(FPlotRect.left() + (value - FXMin) / (FXMax - FXMin) * FPlotRect.width());
}

float TGraph::DataToScreenY(double value) const
{
    if (!(FYMax - FYMin > 0))
        return float(FPlotRect.top());
    return float(FPlotRect.bottom() - (value - FYMin) / (FYMax - FYMin) * FPlotRect.height());
}

// Searches the visible series for the point closest to a screen position, strictly inside the
// radius. The result holds the series index and the point's index in that series; with no hit it
// is the empty info. On equal distances the earlier point wins, because a later one must be
// strictly closer.
TDataPointInfo TGraph::FindNearestDataPoint(const QPointF& point, float radius) const
{
    TDataPointInfo best = TDataPointInfo::Empty();
    // Squared distances: the same order as the distances, without a square root per point.
    double bestSquared = double(radius) * radius;
    for (int32_t s = 0; s < FSnapshot->SeriesCount(); ++s)
    {
        const TSeriesSnapshot& series = FSnapshot->Series(s);
        if (!series.IsVisible)
            continue;
        // A series whose box is farther than the radius has no point near enough.
        if (series.Stats.IsValid)
        {
            // The box is cut to the visible range first, since points outside it are not
            // candidates.
            const double left = DataToScreenX(std::max(series.Stats.MinX, FXMin));
            const double right = DataToScreenX(std::min(series.Stats.MaxX, FXMax));
            const double top = DataToScreenY(std::min(series.Stats.MaxY, FYMax));
            const double bottom = DataToScreenY(std::max(series.Stats.MinY, FYMin));
            const double dx = std::max({left - point.x(), point.x() - right, 0.0});
            const double dy = std::max({top - point.y(), point.y() - bottom, 0.0});
            // With the box starting at x = 100 and the mouse at x = 90 and level with it, dx is 10
            // and 100 >= 64 skips the series for a radius of 8. Since bestSquared shrinks with
            // each hit, later series are skipped sooner. The second condition keeps a series whose
            // box contains the mouse.
            if (dx * dx + dy * dy >= bestSquared && dx + dy > 0)
                continue;
        }
        const TDataPointArray& points = series.Points();
        for (size_t i = 0; i < points.size(); ++i)
        {
            const TDataPoint& p = points[i];
            // The negated form also drops points with a NaN coordinate, as comparisons with NaN
            // are false.
            if (!(p.X >= FXMin && p.X <= FXMax && p.Y >= FYMin && p.Y <= FYMax))
                continue;
            const float sx = DataToScreenX(p.X);
            const float sy = DataToScreenY(p.Y);
            const double dx = double(sx) - point.x();
            const double dy = double(sy) - point.y();
            const double squared = dx * dx + dy * dy;
            if (squared < bestSquared)
            {
                bestSquared = squared;
                best = {s, int32_t(i), p.X, p.Y, sx, sy, series.SeriesName, true};
            }
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------------------------------------
// Painting

void TGraph::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.save();
    // The flag lets descendants tell a screen paint from one on another device, and is put back
    // even when painting throws.
    const bool previous = std::exchange(FPaintingOnScreen, true);
    try
    {
        PaintChart(painter, QRectF(rect()));
    }
    catch (...)
    {
        FPaintingOnScreen = previous;
        throw;
    }
    FPaintingOnScreen = previous;
    painter.restore();
}

void TGraph::PaintChart(QPainter& painter, const QRectF& rect)
{
    // Also for the clipboard and export of a chart that was never shown: the legend takes its fonts
    // and colours from the theme here.
    RefreshStyles();
    // Taken from the device being painted, so an export may use a different scale than the screen.
    // The negated test below also turns NaN into 1.
    FScaleFactor = float(painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    if (!(FScaleFactor > 0))
        FScaleFactor = 1;
    const std::shared_ptr<IGraphTheme> theme = Theme();
    painter.fillRect(rect, QColor::fromRgba(theme->GetBackgroundColor()));
    const double gap = theme->GetGap();
    QRectF r = rect.adjusted(gap, gap, -gap, -gap);
    // Must run before the legend, which is drawn for the X range FXMin..FXMax, and before the
    // plot, whose axes take both ranges.
    RecalculateRanges();
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
    if (VisibleSeriesCount() > 0 && FLegend->Visible())
        FLegend->Draw(painter, r, *FSnapshot, FXMin, FXMax);
    DrawPlotArea(r, painter);
    painter.restore();
    // Comes after the clip is restored and the series are drawn, so the crosshair and selection
    // lie on top.
    DrawOverlays(painter, r);
}

// The order is binding: padding changes the Y range before the axes receive it, titles shrink r
// before the layout divides it, and label visibility is set before the axes draw.
void TGraph::DrawPlotArea(const QRectF& rect, QPainter& painter)
{
    painter.save();
    ApplyYPadding();
    ApplyAxisSettings();
    QRectF r = rect;
    painter.setClipRect(r, Qt::IntersectClip);
    DrawAxisTitles(r, painter);
    const bool labels =
        VisibleSeriesCount() > 0 || GraphManagerInstance().GetOptions().RefreshSpeed != TGraphRefreshSpeed::grsDataOnly;
    if (FAxisX)
        FAxisX->ShowLabels = labels && FShowXLabels;
    if (FAxisY)
        FAxisY->ShowLabels = labels;
    const TGraphLayout layout = ComputeLayout(r);
    DrawAxes(layout.Plot, painter);
    // Set before the series layer, because DataToScreenX and DataToScreenY read it. The inset by
    // one pixel at the left and top keeps series off the plot's edge there.
    FPlotRect = InsetPlotRect(layout.Plot);
    // The plot plus the left gutter and the strip below, for descendants whose series layer also
    // covers the label areas.
    const QRectF band(QPointF(layout.Outer.left(), layout.Plot.top()),
                      QPointF(layout.Plot.right(), layout.Outer.bottom()));
    DrawSeriesLayer(layout.Plot, band, painter);
    painter.restore();
}

// Adds headroom above the data only; the lower end stays. The padded range is remembered so that a
// repaint with unchanged ends does not pad again: 0..100 at 0.05 becomes about 0..105, and the
// next paint finds those same ends and returns. Without the memory it would grow to about 110.25,
// and on with each paint.
void TGraph::ApplyYPadding()
{
    if (YPaddingPercent <= 0 || !Finite(FYMin) || !Finite(FYMax))
        return;
    if (SameGraphValue(FYMin, FLastPaddedYMin) && SameGraphValue(FYMax, FLastPaddedYMax))
        return;
    FLastPaddedYMin = FYMin;
    FYMax = FYMax + (FYMax - FYMin) * YPaddingPercent;
    FLastPaddedYMax = FYMax;
}

// A density of 2 halves the spacing, so 30 pixels per tick become 15, and 0.5 doubles it to 60. An
// axis without a locator, or with one of another type, is left alone, but the axis itself must not
// be null.
void TGraph::ApplyTickDensity(TAxis* axis) const
{
    const auto pixels = [this](int base) { return int32_t(RoundHalfEven(base / FAxisTickDensity)); };
    if (auto* locator = dynamic_cast<TAutoLocator*>(axis->Locator().get()))
        locator->PixelsPerTick = pixels(30);
    else if (auto* locator = dynamic_cast<TTimeLocator*>(axis->Locator().get()))
        locator->PixelsPerTick = pixels(60);
    else if (auto* locator = dynamic_cast<TIntegerLocator*>(axis->Locator().get()))
        locator->PixelsPerTick = pixels(25);
}

void TGraph::ApplyAxisSettings()
{
    const std::shared_ptr<IGraphTheme> theme = Theme();
    const auto themed = [&theme](TAxis* axis)
    {
        const TGraphFontSettings font = theme->GetAxisFont();
        axis->LabelFontHeight = int32_t(RoundHalfEven(font.Size));
        axis->LabelFontName = font.Name;
        axis->Color = theme->GetAxisLine().Color;
        axis->GridColor = theme->GetMajorGridLine().Color;
        axis->LabelColor = font.Color;
        axis->GridLineWidth = theme->GetGridLineWidth();
        axis->AxisLineWidth = theme->GetAxisLine().Width;
        axis->MajorTickSize = theme->GetMajorTickSize();
    };
    if (FAxisX)
    {
        // The axis setters throw on an empty or reversed range, so it is repaired first. The
        // initial 0..0 becomes 0..1, and 5..2 becomes 5..6. The repaired ends are stored in the
        // chart's fields, so the coordinate conversions agree with the axis.
        if (!Finite(FXMin) || !Finite(FXMax) || FXMin >= FXMax)
        {
            if (!Finite(FXMin))
                FXMin = 0;
            FXMax = FXMin + 1;
        }
        FAxisX->SetRange(FXMin, FXMax);
        FAxisX->ShowGrid = ShowXGrid;
        ApplyTickDensity(FAxisX.get());
        themed(FAxisX.get());
    }
    if (FAxisY)
    {
        // Without usable data both ends are replaced by the virtual defaults, 0 and 1 unless a
        // descendant overrides them. The check after that guards against overrides that give an
        // empty range.
        if (!Finite(FYMin) || !Finite(FYMax) || FYMin >= FYMax)
        {
            FYMin = DefaultYMin();
            FYMax = DefaultYMax();
            if (FYMax <= FYMin)
                FYMax = FYMin + 1;
        }
        FAxisY->SetRange(FYMin, FYMax);
        FAxisY->ShowGrid = ShowYGrid;
        FAxisY->MirrorLabels = FMirrorYLabels;
        ApplyTickDensity(FAxisY.get());
        themed(FAxisY.get());
    }
}

// Does its work just once per FStylesDirty, which starts true, so a chart gets its styles with its
// first paint. To force a refresh, set the flag before calling.
void TGraph::RefreshStyles()
{
    if (!FStylesDirty)
        return;
    FStylesDirty = false;
    InvalidateSeriesCache();
    // A font can change while the theme revision stays the same, so the cached label width has to
    // be dropped explicitly.
    FLabelWidthValid = false;
    std::shared_ptr<IGraphTheme> theme = Theme();
    if (theme->GetName() == u"System")
        if (auto system =
                std::dynamic_pointer_cast<TGraphThemeSystem>(TGraphThemeRegistry::Get(QStringLiteral("System"))))
            system->Refresh();
    if (FLegend)
    {
        const TGraphFontSettings font = theme->GetLegendFont();
        FLegend->SetFontName(font.Name);
        FLegend->SetFontHeight(int32_t(RoundHalfEven(font.Size)));
        FLegend->FontColor = font.Color;
        FLegend->HeaderFontColor = theme->GetLegendHeaderFontColor();
    }
}

// The room in the gutter besides the label text: the tick length plus 10 pixels of spacing.
float TGraph::TickGutterExtra()
{
    return Theme()->GetMajorTickSize() + 2 + 8;
}

// Measuring labels is repeated only when the height, the axis' label revision or the theme
// revision differs from the cached ones. Whatever else affects label width must raise the label
// revision or clear FLabelWidthValid. Without a Y axis the width is estimated as twice the font
// size, 22 for size 11.
float TGraph::YLabelWidth(float height)
{
    const int32_t themeRevision = TGraphThemeRegistry::ThemeRevision();
    if (FLabelWidthValid && std::fabs(FLabelWidthHeight - height) <= 1e-6f && FAxisY &&
        FLabelWidthRevision == FAxisY->LabelRevision() && FLabelWidthThemeRevision == themeRevision)
        return FLabelWidth;
    const TGraphFontSettings font = Theme()->GetAxisFont();
    if (FAxisY)
        FLabelWidth = FAxisY->GetMaxLabelWidth(height, GraphFont(GetUIFontName(font.Name), font.Size));
    else
        FLabelWidth = 2.0f * float(RoundHalfEven(font.Size));
    FLabelWidthHeight = height;
    FLabelWidthRevision = FAxisY ? FAxisY->LabelRevision() : 0;
    FLabelWidthThemeRevision = themeRevision;
    FLabelWidthValid = true;
    return FLabelWidth;
}

TGraphLayout TGraph::ComputeLayout(const QRectF& rect)
{
    TGraphLayout layout;
    layout.Outer = rect;
    const std::shared_ptr<IGraphTheme> theme = Theme();
    layout.FontSize = int32_t(RoundHalfEven(theme->GetAxisFont().Size));
    if (FPlotGutterWidth > 0)
    {
        layout.Gutter = FPlotGutterWidth;
        // The fixed gutter is the given total, so the label width is what remains: a gutter of 60
        // with a tick length of 4 leaves 60 - 14 = 46.
        layout.LabelWidth = layout.Gutter - TickGutterExtra();
    }
    else
    {
        layout.LabelWidth = YLabelWidth(float(rect.height()));
        layout.Gutter = layout.LabelWidth + TickGutterExtra();
    }
    const float tick = theme->GetMajorTickSize();
    // With font size 11 and ticks of 4 this is 11 + 4 + 8 = 23, or 12 when the X labels are
    // hidden.
    layout.BottomGutter = FShowXLabels ? layout.FontSize + tick + 8 : tick + 8;
    QRectF plot = rect;
    plot.setLeft(plot.left() + layout.Gutter);
    // Mirrored labels need a full gutter on the right as well; otherwise the tick allowance is
    // enough.
    plot.setRight(plot.right() - (FMirrorYLabels ? layout.Gutter : TickGutterExtra()));
    plot.setBottom(plot.bottom() - (layout.BottomGutter + 1));
    const int32_t halfFont = layout.FontSize / 2; // whole pixels
    // Half a line of text must fit above the plot, as the topmost Y label is centred on its tick.
    // Size 11 gives 5 + 2 = 7 pixels, unless a descendant asks for more.
    plot.setTop(plot.top() + std::max(float(halfFont + 2), PlotTopInset()));
    layout.Plot = plot;
    return layout;
}

// Takes the space for the titles out of rect, which the caller then uses for the layout. Both cuts
// are made before any text is placed, so each title is centred on the final rectangle. At font
// size 11 each title costs 15 pixels.
void TGraph::DrawAxisTitles(QRectF& rect, QPainter& painter)
{
    if (!ShowXAxisName && !ShowYAxisName)
        return;
    painter.save();
    const TGraphFontSettings settings = Theme()->GetAxisFont();
    const int32_t h = int32_t(RoundHalfEven(settings.Size));
    const QFont font = GraphFont(GetUIFontName(settings.Name), settings.Size);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(settings.Color));
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (ShowXAxisName)
        rect.setBottom(rect.bottom() - (2 + h + 2));
    if (ShowYAxisName)
        rect.setLeft(rect.left() + h + 4);
    if (ShowXAxisName)
    {
        const QString text = AxisXName();
        const double w = metrics.boundingRect(text).width();
        painter.drawText(QPointF(rect.left() + (rect.width() - w) / 2, rect.bottom() + 2 + h), text);
    }
    if (ShowYAxisName)
    {
        const QString text = AxisYName();
        const double w = metrics.boundingRect(text).width();
        // After the turn by -90 degrees text runs upwards, so it starts half its width below the
        // middle. With a height of 200 from 0 and a text width of 60, it starts at 130 and ends at
        // 70.
        painter.translate(rect.left() - 2 - std::fabs(metrics.descent()), rect.top() + (rect.height() + w) / 2);
        painter.rotate(-90);
        painter.drawText(QPointF(0, 0), text);
    }
    painter.restore();
}

// An X axis that scrolls with the series is left out here and drawn by DrawSeriesContent, so that
// it belongs to the same layer as the series.
void TGraph::DrawAxes(const QRectF& plot, QPainter& painter)
{
    if (FAxisY)
        FAxisY->Draw(painter, plot);
    if (FAxisX && !XAxisScrollsWithSeries())
        FAxisX->Draw(painter, plot);
    DrawGrids(plot, painter);
}

void TGraph::DrawGrids(const QRectF& plot, QPainter& painter)
{
    if (FAxisY && ShowYGrid)
        FAxisY->DrawGrid(painter, plot);
    if (FAxisX && ShowXGrid && !XAxisScrollsWithSeries())
        FAxisX->DrawGrid(painter, plot);
}

// The base version paints straight through. An override can use band to place or keep the layer,
// as long as DrawSeriesContent still gets called for its content.
void TGraph::DrawSeriesLayer(const QRectF& plot, const QRectF& band, QPainter& painter)
{
    (void)band;
    DrawSeriesContent(plot, painter);
}

// The scrolling axis and its grid go first, so the series cover them. DrawAllSeries receives the
// same inset rectangle that DrawPlotArea stored in FPlotRect.
void TGraph::DrawSeriesContent(const QRectF& plot, QPainter& painter)
{
    if (XAxisScrollsWithSeries() && FAxisX)
    {
        if (ShowXGrid)
            FAxisX->DrawGrid(painter, plot);
        FAxisX->Draw(painter, plot);
    }
    DrawAllSeries(InsetPlotRect(plot), painter);
}

void TGraph::DrawOverlays(QPainter& painter, const QRectF& rect)
{
    (void)rect;
    if (!InteractionEnabled || !FInteraction || FPaintingForExport)
        return;
    const std::shared_ptr<IGraphTheme> theme = Theme();
    if (FInteraction->CrosshairVisible())
    {
        const QPointF pos = FInteraction->CrosshairPos();
        // The right and bottom edges are excluded, and the crosshair is hidden over gutters and
        // legend.
        if (pos.x() >= FPlotRect.left() && pos.x() < FPlotRect.right() && pos.y() >= FPlotRect.top() &&
            pos.y() < FPlotRect.bottom())
        {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(theme->GetCrosshairLine().ToPen());
            // Half-pixel positions centre a one-pixel line on a pixel row or column: 12.7 becomes
            // 12.5.
            const double x = std::trunc(pos.x()) + 0.5, y = std::trunc(pos.y()) + 0.5;
            painter.drawLine(QPointF(x, FPlotRect.top()), QPointF(x, FPlotRect.bottom()));
            painter.drawLine(QPointF(FPlotRect.left(), y), QPointF(FPlotRect.right(), y));
            painter.restore();
        }
    }
    if (FInteraction->Selection().IsActive)
    {
        const QRectF box = FInteraction->Selection().ToRect();
        // The border is pulled inwards on the far sides: a box from 10.2 to 50.8 is drawn from
        // 10.5 to 49.5.
        const QRectF snapped(QPointF(std::trunc(box.left()) + 0.5, std::trunc(box.top()) + 0.5),
                             QPointF(std::trunc(box.right()) - 0.5, std::trunc(box.bottom()) - 0.5));
        painter.save();
        painter.fillRect(snapped, QColor::fromRgba(theme->GetSelectionColor()));
        QPen pen(QColor::fromRgba(theme->GetSelectionBorderColor()), 1);
        pen.setDashPattern({4, 2});
        painter.setPen(pen);
        painter.drawRect(snapped);
        painter.restore();
    }
}

// Can run outside a paint, so it brings the ranges and axis settings up to date itself. It
// measures the labels and ignores FPlotGutterWidth, so a width from an earlier sync does not feed
// back and gutters can shrink again. The minimum of 1 matters because zero would mean "measure
// yourself".
float TGraph::MeasureAxisGutter()
{
    RecalculateRanges();
    ApplyAxisSettings();
    return std::max(YGutterWidth(float(height() - 2 * Theme()->GetGap())), 1.0f);
}

// Measures first and assigns in a second pass, as the widest gutter is known only after the first.
// Hidden charts do not count but receive the width too; null entries are skipped. Gutters of 48
// and 62 both become 62.
void TGraph::SyncPlotGutters(const QList<TGraph*>& charts)
{
    float widest = 0;
    int visible = 0;
    for (TGraph* chart : charts)
        if (chart && chart->isVisible())
        {
            widest = std::max(widest, chart->MeasureAxisGutter());
            ++visible;
        }
    for (TGraph* chart : charts)
        if (chart)
            chart->SetPlotGutterWidth(visible >= 2 ? widest : -1);
}

// ---------------------------------------------------------------------------------------------------------------------
// Input

void TGraph::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // Positions go on in the widget's logical pixels, the same units as FPlotRect after a screen
    // paint.
    if (InteractionEnabled && FInteraction)
        FInteraction->MouseDown(float(event->position().x()), float(event->position().y()), event->button(),
                                event->modifiers());
}

void TGraph::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (InteractionEnabled && FInteraction)
        FInteraction->MouseMove(float(event->position().x()), float(event->position().y()), event->modifiers());
}

void TGraph::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (InteractionEnabled && FInteraction)
        FInteraction->MouseUp(float(event->position().x()), float(event->position().y()), event->button(),
                              event->modifiers());
}

void TGraph::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Not tied to InteractionEnabled, so the controller learns that the mouse left even if
    // interaction was switched off while it was inside.
    if (FInteraction)
        FInteraction->MouseLeave();
}

void TGraph::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ApplicationPaletteChange)
    {
        // The flag has to be set first, since RefreshStyles returns at once without it.
        FStylesDirty = true;
        RefreshStyles();
        Redraw();
    }
    QWidget::changeEvent(event);
}

#include "moc_Graph.Base.cpp"
