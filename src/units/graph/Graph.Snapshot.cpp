/*
 * Keeps the series a chart draws as value records, works out their statistics and converts their
 * points to screen positions. Arrays are held through shared pointers to const data, so an edit
 * builds a new array and swaps the pointer, leaving earlier copies of a record as they were. Each
 * change to the series list ends in MarkChanged, which raises the revision and drops the cached
 * global statistics. Screen positions are derived data: they are refreshed in place without a new
 * revision, and each record remembers the rectangle and viewport they belong to.
 */
#include "Graph.Snapshot.h"

#include "Common.Exception.h"
#include "Common.Format.h"
#include "Graph.TimeSeries.h"
#include "LangChanger.Core.h"

#include <cmath>
#include <limits>

namespace GraphSnapshotDetail
{
constexpr double Inf = std::numeric_limits<double>::infinity();

bool Finite(double value)
{
    return std::isfinite(value);
}

bool SameValue(double a, double b, double epsilon)
{
    // Also catches two equal infinities, whose difference would be NaN and fail the test below.
    if (a == b)
        return true;
    // The tolerance grows with the smaller magnitude but has a floor: for values near 1e6 it is
    // 1e-6, for values below 1 it stays 1e-12. A NaN on either side ends up unequal.
    if (epsilon == 0)
        epsilon = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return std::fabs(a - b) <= epsilon;
}
} // namespace GraphSnapshotDetail

using namespace GraphSnapshotDetail;

bool SameGraphValue(double a, double b)
{
    return SameValue(a, b, 0);
}

bool TDataPoint::IsValid() const
{
    return Finite(X) && Finite(Y);
}

QString TDataPoint::ToString() const
{
    return Format(QStringLiteral("(X: %.6f, Y: %.6f)"), {X, Y});
}

bool TDataPoint::Equals(const TDataPoint& other, double epsilon) const
{
    return SameValue(X, other.X, epsilon) && SameValue(Y, other.Y, epsilon);
}

bool TScreenPoint::IsValid() const
{
    return std::isfinite(X) && std::isfinite(Y);
}

QString TScreenPoint::ToString() const
{
    return Format(QStringLiteral("(X: %.2f, Y: %.2f)"), {double(X), double(Y)});
}

void TSeriesStats::Reset()
{
    // The bounds start inverted, so the first accepted value replaces both the minimum and the
    // maximum without a special case.
    MinX = Inf;
    MaxX = -Inf;
    MinY = Inf;
    MaxY = -Inf;
    SumY = 0;
    Count = 0;
    IsValid = false;
}

void TSeriesStats::UpdateWith(double value)
{
    if (!Finite(value))
        return;
    MinY = std::min(MinY, value);
    MaxY = std::max(MaxY, value);
    SumY += value;
    ++Count;
    IsValid = true;
}

void TSeriesStats::UpdateWithPoint(const TDataPoint& point)
{
    // A point with one non-finite coordinate is dropped whole, so the X and Y bounds describe the
    // same set of points.
    if (!point.IsValid())
        return;
    MinX = std::min(MinX, point.X);
    MaxX = std::max(MaxX, point.X);
    MinY = std::min(MinY, point.Y);
    MaxY = std::max(MaxY, point.Y);
    SumY += point.Y;
    ++Count;
    IsValid = true;
}

QString TSeriesStats::ToString() const
{
    if (!IsValid)
        return QStringLiteral("Stats[Invalid]");
    return Format(QStringLiteral("Stats[X: %.2f..%.2f, Y: %.2f..%.2f, Count: %d, Avg: %.2f]"),
                  {MinX, MaxX, MinY, MaxY, Count, Average()});
}

// Leaves Stats alone: CalculateStats has to run afterwards for the band to widen the Y bounds.
void TSeriesSnapshot::SetBand(std::vector<double> low, std::vector<double> high)
{
    BandLow = std::make_shared<std::vector<double>>(std::move(low));
    BandHigh = std::make_shared<std::vector<double>>(std::move(high));
}

// Band edges are matched to points by index, so both arrays must be exactly as long as the point
// array, and a band needs at least two points.
bool TSeriesSnapshot::HasBand() const
{
    const size_t n = DataPoints->size();
    return n >= 2 && BandLow->size() == n && BandHigh->size() == n;
}

void TSeriesSnapshot::CalculateStats()
{
    Stats.Reset();
    for (const TDataPoint& point : *DataPoints)
        Stats.UpdateWithPoint(point);
    // Band values widen the Y bounds and also enter SumY and Count. Two finite points with a
    // finite band therefore give a Count of 6, and Average is the mean over all six values.
    if (HasBand())
        for (size_t i = 0; i < DataPoints->size(); ++i)
        {
            Stats.UpdateWith((*BandLow)[i]);
            Stats.UpdateWith((*BandHigh)[i]);
        }
}

void TSeriesSnapshot::InvalidateScreenPoints()
{
    ScreenPointsValid = false;
    // A new empty array is put in place instead of clearing the old one, because copies of this
    // record may still share it.
    ScreenPoints = std::make_shared<TScreenPointArray>();
}

// Both ends of the range are inclusive, and the X bounds returned are those of the points found,
// not the requested limits. Nothing in range gives an invalid result.
TSeriesStats TSeriesSnapshot::GetStatsInRange(double xMin, double xMax) const
{
    TSeriesStats result = TSeriesStats::CreateInvalid();
    // The early exit trusts Stats, so these must match the current points; while Stats is invalid
    // the points are scanned instead.
    if (DataPoints->empty() || (Stats.IsValid && (xMin > Stats.MaxX || xMax < Stats.MinX)))
        return result;
    const bool band = HasBand();
    for (size_t i = 0; i < DataPoints->size(); ++i)
    {
        const TDataPoint& point = (*DataPoints)[i];
        if (point.X < xMin || point.X > xMax)
            continue;
        result.UpdateWithPoint(point);
        if (band)
        {
            result.UpdateWith((*BandLow)[i]);
            result.UpdateWith((*BandHigh)[i]);
        }
    }
    return result;
}

// Copies the four arrays as well as the record; the SeriesStyle object stays shared with the
// original.
TSeriesSnapshot TSeriesSnapshot::Clone() const
{
    TSeriesSnapshot copy = *this;
    copy.DataPoints = std::make_shared<TDataPointArray>(*DataPoints);
    copy.BandLow = std::make_shared<std::vector<double>>(*BandLow);
    copy.BandHigh = std::make_shared<std::vector<double>>(*BandHigh);
    copy.ScreenPoints = std::make_shared<TScreenPointArray>(*ScreenPoints);
    return copy;
}

TGraphDataSnapshot::TGraphDataSnapshot() : FSnapshotTime(SeriesTimeNow()) {}

void TGraphDataSnapshot::CheckIndex(int32_t index) const
{
    if (index < 0 || index >= SeriesCount())
        throw EArgumentOutOfRangeException(Format(
            TLangChanger::T(QStringLiteral("Series index %d out of range [0..%d]")), {index, SeriesCount() - 1}));
}

// Every method that alters the series list must end here, or caches comparing the revision would
// keep old data.
void TGraphDataSnapshot::MarkChanged()
{
    ++FRevision;
    InvalidateGlobalStats();
}

void TGraphDataSnapshot::InvalidateGlobalStats()
{
    FGlobalStatsValid = false;
    FGlobalStats.Reset();
}

// The revision is raised, not restarted, so a cache filled before the call cannot mistake the
// emptied snapshot for the one it knows.
void TGraphDataSnapshot::Clear()
{
    FSeriesList.clear();
    FVisibleCount = 0;
    FSnapshotTime = SeriesTimeNow();
    MarkChanged();
}

void TGraphDataSnapshot::AddSeries(const TSeriesSnapshot& snapshot)
{
    // The clone detaches the stored record from the caller's arrays, which AddSeriesDirect would
    // otherwise share.
    AddSeriesDirect(snapshot.Clone());
}

void TGraphDataSnapshot::AddSeriesDirect(TSeriesSnapshot snapshot)
{
    if (snapshot.IsVisible)
        ++FVisibleCount;
    FSeriesList.push_back(std::move(snapshot));
    MarkChanged();
}

void TGraphDataSnapshot::MoveFrom(TGraphDataSnapshot& source)
{
    FSeriesList.clear();
    FVisibleCount = 0;
    FSnapshotTime = SeriesTimeNow();
    FSeriesList = std::move(source.FSeriesList);
    // The visible count is taken afresh from the flags of the records received.
    for (const TSeriesSnapshot& series : FSeriesList)
        if (series.IsVisible)
            ++FVisibleCount;
    // A moved-from vector is only guaranteed to be valid, not empty, so it is cleared explicitly.
    source.FSeriesList.clear();
    source.FVisibleCount = 0;
    MarkChanged();
}

TSeriesSnapshot TGraphDataSnapshot::GetSeriesSnapshot(int32_t index) const
{
    CheckIndex(index);
    return FSeriesList[size_t(index)];
}

void TGraphDataSnapshot::SetSeriesSnapshot(int32_t index, const TSeriesSnapshot& snapshot)
{
    CheckIndex(index);
    TSeriesSnapshot& slot = FSeriesList[size_t(index)];
    // Must run before the slot is overwritten, as it needs the old flag: a visible record
    // replacing a hidden one adds 1 - 0 = 1, the reverse subtracts 1.
    FVisibleCount += int32_t(snapshot.IsVisible) - int32_t(slot.IsVisible);
    slot = snapshot;
    MarkChanged();
}

void TGraphDataSnapshot::AppendDataPoint(int32_t seriesIndex, const TDataPoint& point)
{
    CheckIndex(seriesIndex);
    TSeriesSnapshot& series = FSeriesList[size_t(seriesIndex)];
    // The whole array is copied for each appended point, so the cost grows with the series length,
    // but anyone holding the old array sees no change.
    auto points = std::make_shared<TDataPointArray>(*series.DataPoints);
    points->push_back(point);
    series.DataPoints = std::move(points);
    // Valid statistics are extended by the one point; only invalid ones need a full scan.
    if (series.Stats.IsValid)
        series.Stats.UpdateWithPoint(point);
    else
        series.CalculateStats();
    series.InvalidateScreenPoints();
    MarkChanged();
}

// Expects points in ascending X, since only a leading run is removed: with X values 1, 2, 3, 4 and
// minX 3, keepFrom becomes 2 and 3, 4 remain.
void TGraphDataSnapshot::TrimOldData(int32_t seriesIndex, double minX)
{
    CheckIndex(seriesIndex);
    TSeriesSnapshot& series = FSeriesList[size_t(seriesIndex)];
    const TDataPointArray& points = *series.DataPoints;
    // Every point older than minX goes, also when that is all of them.
    size_t keepFrom = 0;
    // The negated comparison also removes leading points whose X is NaN, which a plain "less than"
    // would stop at.
    while (keepFrom < points.size() && !(points[keepFrom].X >= minX))
        ++keepFrom;
    if (keepFrom == 0)
        return;
    series.DataPoints = std::make_shared<TDataPointArray>(points.begin() + std::ptrdiff_t(keepFrom), points.end());
    // Removing points can narrow the bounds, which cannot be undone step by step, so the
    // statistics are rebuilt.
    series.CalculateStats();
    series.InvalidateScreenPoints();
    MarkChanged();
}

// Merges the stored statistics of the visible series without looking at points, so each series
// must have had CalculateStats run before it was added.
TSeriesStats TGraphDataSnapshot::GetGlobalStats()
{
    if (!FGlobalStatsValid)
    {
        FGlobalStats.Reset();
        for (const TSeriesSnapshot& series : FSeriesList)
        {
            if (!series.IsVisible || !series.Stats.IsValid)
                continue;
            FGlobalStats.MinX = std::min(FGlobalStats.MinX, series.Stats.MinX);
            FGlobalStats.MinY = std::min(FGlobalStats.MinY, series.Stats.MinY);
            FGlobalStats.MaxX = std::max(FGlobalStats.MaxX, series.Stats.MaxX);
            FGlobalStats.MaxY = std::max(FGlobalStats.MaxY, series.Stats.MaxY);
            FGlobalStats.SumY += series.Stats.SumY;
            FGlobalStats.Count += series.Stats.Count;
            FGlobalStats.IsValid = true;
        }
        // Set even if no series contributed, so an empty result is cached too until the next
        // change.
        FGlobalStatsValid = true;
    }
    return FGlobalStats;
}

TSeriesStats TGraphDataSnapshot::GetStatsInRange(double xMin, double xMax) const
{
    TSeriesStats result = TSeriesStats::CreateInvalid();
    for (const TSeriesSnapshot& series : FSeriesList)
    {
        if (!series.IsVisible || (series.Stats.IsValid && (xMin > series.Stats.MaxX || series.Stats.MinX > xMax)))
            continue;
        for (const TDataPoint& point : *series.DataPoints)
            if (point.X >= xMin && point.X <= xMax)
                result.UpdateWithPoint(point);
    }
    // Once a point is found, the X bounds become the requested range: points at 2 and 3 asked for
    // with 0..10 report 0 and 10, while the Y bounds come from the points.
    if (result.IsValid)
    {
        result.MinX = xMin;
        result.MaxX = xMax;
    }
    return result;
}

namespace GraphSnapshotDetail
{
// Shared by the method that recomputes and the one that asks, so both agree on when positions are
// up to date.
bool ScreenPointsFit(const TSeriesSnapshot& series, const QRectF& rect, double xMin, double xMax, double yMin,
                     double yMax)
{
    return series.ScreenPointsValid && series.ScreenRect == rect &&
           SameValue(double(float(series.ScreenViewport.left())), xMin, 0) &&
           SameValue(double(float(series.ScreenViewport.right())), xMax, 0) &&
           SameValue(double(float(series.ScreenViewport.top())), yMin, 0) &&
           SameValue(double(float(series.ScreenViewport.bottom())), yMax, 0);
}
} // namespace GraphSnapshotDetail

void TGraphDataSnapshot::UpdateScreenCoordinates(const QRectF& rect, double xMin, double xMax, double yMin, double yMax)
{
    // A range this narrow would divide by zero or blow up the scale; the records keep what they
    // had.
    if (std::fabs(xMax - xMin) <= 1e-12 || std::fabs(yMax - yMin) <= 1e-12)
        return;
    const double scaleX = rect.width() / (xMax - xMin);
    const double scaleY = rect.height() / (yMax - yMin);
    for (TSeriesSnapshot& series : FSeriesList)
    {
        if (!series.IsVisible || ScreenPointsFit(series, rect, xMin, xMax, yMin, yMax))
            continue;
        auto screen = std::make_shared<TScreenPointArray>();
        screen->reserve(series.DataPoints->size());
        // Gaps are converted too and stay non-finite, so a screen point has the same index as its
        // data point. Y is measured up from the bottom: with a bottom and height of 200 and a Y
        // range of 0..10, Y = 2 lands at 200 - 20 * 2 = 160.
        for (const TDataPoint& point : *series.DataPoints)
            screen->push_back(
                {float(rect.left() + scaleX * (point.X - xMin)), float(rect.bottom() - scaleY * (point.Y - yMin))});
        series.ScreenPoints = std::move(screen);
        series.ScreenPointsValid = true;
        series.ScreenRect = rect;
        // Single precision, as the points themselves.
        series.ScreenViewport = QRectF(QPointF(float(xMin), float(yMin)), QPointF(float(xMax), float(yMax)));
    }
}

bool TGraphDataSnapshot::AreScreenCoordinatesValid(const QRectF& rect, double xMin, double xMax, double yMin,
                                                   double yMax) const
{
    // Hidden series do not count, so a snapshot with nothing visible is reported as valid.
    for (const TSeriesSnapshot& series : FSeriesList)
        if (series.IsVisible && !ScreenPointsFit(series, rect, xMin, xMax, yMin, yMax))
            return false;
    return true;
}

int32_t FindNearestPointIndex(const TDataPointArray& points, double x)
{
    if (!std::isfinite(x) || points.empty())
        return -1;
    double best = std::numeric_limits<double>::max();
    int32_t index = -1;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const double distance = std::fabs(points[i].X - x);
        // The strict comparison keeps the first of equal distances: for X values 1 and 3 and x = 2
        // the index is 0. A NaN distance fails it, so such points are passed over.
        if (distance < best)
        {
            best = distance;
            index = int32_t(i);
        }
    }
    // The nearest point can have a finite X but no finite Y; that gives -1 instead of the next
    // nearest point.
    return index >= 0 && points[size_t(index)].IsValid() ? index : -1;
}
