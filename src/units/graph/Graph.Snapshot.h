// What a chart draws: a list of series records, each with its points, style, statistics and the
// screen positions last computed for them. A chart never reads the live time series; it takes a
// filled snapshot over and reads it back by index. Every change counts one revision, so caches
// compare the revision instead of being told.
#pragma once

#include "Graph.SeriesStyleSource.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct TDataPoint
{
    double X = 0;
    double Y = 0;

    static TDataPoint Create(double x, double y) { return {x, y}; }
    bool IsValid() const;
    QString ToString() const;
    // Both coordinates within the tolerance; 0 means max(min(|a|, |b|) x 1e-12, 1e-12).
    bool Equals(const TDataPoint& other, double epsilon = 0) const;
};

struct TScreenPoint
{
    float X = 0;
    float Y = 0;

    static TScreenPoint Create(float x, float y) { return {x, y}; }
    bool IsValid() const;
    QString ToString() const;
};

using TDataPointArray = std::vector<TDataPoint>;
using TScreenPointArray = std::vector<TScreenPoint>;

// Equal within the default tolerance of TDataPoint::Equals.
bool SameGraphValue(double a, double b);

struct TSeriesStats
{
    double MinX, MaxX, MinY, MaxY;
    double SumY;
    int32_t Count;
    bool IsValid;

    TSeriesStats() { Reset(); }
    void Reset();
    void Invalidate() { Reset(); }
    static TSeriesStats CreateInvalid() { return TSeriesStats(); }
    // Non-finite values are ignored; X bounds are not touched.
    void UpdateWith(double value);
    void UpdateWithPoint(const TDataPoint& point);
    double Average() const { return Count > 0 ? SumY / Count : 0; }
    QString ToString() const;
};

// A value record: copies share the point arrays until one side replaces an array.
struct TSeriesSnapshot
{
    QString SeriesName;
    std::shared_ptr<ISeriesStyle> SeriesStyle;
    bool IsSelected = false;
    bool IsVisible = true;
    std::shared_ptr<const TDataPointArray> DataPoints = std::make_shared<TDataPointArray>();
    std::shared_ptr<const std::vector<double>> BandLow = std::make_shared<std::vector<double>>();
    std::shared_ptr<const std::vector<double>> BandHigh = std::make_shared<std::vector<double>>();
    TSeriesStats Stats;
    std::shared_ptr<const TScreenPointArray> ScreenPoints = std::make_shared<TScreenPointArray>();
    bool ScreenPointsValid = false;
    QRectF ScreenRect;     // the plot area the screen points were computed for
    QRectF ScreenViewport; // left = X minimum, top = Y minimum, right = X maximum, bottom = Y maximum

    const TDataPointArray& Points() const { return *DataPoints; }
    void SetPoints(TDataPointArray points) { DataPoints = std::make_shared<TDataPointArray>(std::move(points)); }
    void SetBand(std::vector<double> low, std::vector<double> high);
    bool HasBand() const;
    void CalculateStats();
    void InvalidateScreenPoints();
    TSeriesStats GetStatsInRange(double xMin, double xMax) const;
    TSeriesSnapshot Clone() const;
};

class TGraphDataSnapshot
{
public:
    TGraphDataSnapshot();
    TGraphDataSnapshot(const TGraphDataSnapshot&) = delete;
    TGraphDataSnapshot& operator=(const TGraphDataSnapshot&) = delete;

    int32_t SeriesCount() const { return int32_t(FSeriesList.size()); }
    int32_t VisibleCount() const { return FVisibleCount; }
    double SnapshotTime() const { return FSnapshotTime; }
    int64_t Revision() const { return FRevision; }
    TSeriesStats GlobalStats() { return GetGlobalStats(); }

    void Clear();
    void AddSeries(const TSeriesSnapshot& snapshot);
    // Keeps the record's arrays shared with the caller's, who must not change them afterwards.
    void AddSeriesDirect(TSeriesSnapshot snapshot);
    // Takes every series of the source, which is left empty.
    void MoveFrom(TGraphDataSnapshot& source);
    // Throw EArgumentOutOfRangeException for an index outside the list.
    TSeriesSnapshot GetSeriesSnapshot(int32_t index) const;
    const TSeriesSnapshot& Series(int32_t index) const { return FSeriesList[size_t(index)]; }
    void SetSeriesSnapshot(int32_t index, const TSeriesSnapshot& snapshot);
    void AppendDataPoint(int32_t seriesIndex, const TDataPoint& point);
    void TrimOldData(int32_t seriesIndex, double minX);

    TSeriesStats GetGlobalStats();
    TSeriesStats GetStatsInRange(double xMin, double xMax) const;
    void UpdateScreenCoordinates(const QRectF& rect, double xMin, double xMax, double yMin, double yMax);
    bool AreScreenCoordinatesValid(const QRectF& rect, double xMin, double xMax, double yMin, double yMax) const;

private:
    void CheckIndex(int32_t index) const;
    void MarkChanged();
    void InvalidateGlobalStats();

    std::vector<TSeriesSnapshot> FSeriesList;
    int32_t FVisibleCount = 0;
    double FSnapshotTime = 0;
    int64_t FRevision = 0;
    TSeriesStats FGlobalStats;
    bool FGlobalStatsValid = false;
};

// The index of the point whose X is nearest to x (the first of equally near ones); -1 for a
// non-finite x, no points, or a nearest point that is a gap.
int32_t FindNearestPointIndex(const TDataPointArray& points, double x);
