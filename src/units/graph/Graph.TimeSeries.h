// The history of one charted entity: one shared time column and one value column per metric id.
// Missing values are negative infinity; statistics skip every value that is not finite. A series
// keeps at most MaxCapacity points and drops the oldest beyond that.
//
// Storage is compact: values are kept in plain contiguous arrays, the columns in a small vector
// searched by id (an entity has at most a few dozen metrics), and nothing is allocated for a series
// until its first point, so the many entities that are never charted cost only the empty object.
#pragma once

#include "Common.DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TMetricColumn
{
public:
    int32_t Count() const { return int32_t(FValues.size()); }
    void AddValue(double value) { FValues.push_back(value); }
    // Throws EArgumentException for an index outside the column.
    void SetValue(int32_t index, double value);
    // 0 (and a Debug line) for an index outside the column.
    double GetValue(int32_t index) const;
    void Clear() { FValues.clear(); }
    void DeleteRange(int32_t index, int32_t count);
    void TrimToSize(int32_t newSize);
    void TrimExcess() { FValues.shrink_to_fit(); }
    // Throws EArgumentException without a destination.
    void CopyTo(TMetricColumn* dest) const;
    double Last() const { return FValues.empty() ? 0 : FValues.back(); }
    bool IsEmpty() const { return FValues.empty(); }
    std::vector<double> Tail(int32_t count) const;

    std::pair<double, double> GetRange(int32_t startIndex) const;
    double Max(int32_t startIndex) const;
    double Min(int32_t startIndex) const;
    double Avg(int32_t startIndex) const;
    double Median(int32_t startIndex) const;
    double Sum(int32_t startIndex) const;

    const std::vector<double>& Values() const { return FValues; }
    size_t Capacity() const { return FValues.capacity(); }

private:
    friend class TTimeSeries;
    std::vector<double> FValues;
};

using TMetricValue = std::pair<QString, double>;

class TTimeSeries
{
public:
    static constexpr int32_t DefaultCapacity = 2400;

    explicit TTimeSeries(const QString& name = QString()) : FName(name) {}

    const QString& Name() const { return FName; }
    void SetName(const QString& name) { FName = name; }
    int32_t MaxCapacity() const { return FMaxCapacity; }
    void SetMaxCapacity(int32_t capacity);
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible) { FVisible = visible; }
    bool Selected() const { return FSelected; }
    void SetSelected(bool selected) { FSelected = selected; }
    std::function<void(TTimeSeries* sender)> OnChange;

    int32_t Count() const { return int32_t(FTimes.size()); }
    QStringList MetricNames() const;
    TDateTime TimeMin() const { return FTimes.empty() ? 0 : FTimes.front(); }
    TDateTime TimeMax() const { return FTimes.empty() ? 0 : FTimes.back(); }

    virtual ~TTimeSeries() = default;
    virtual void AddPoint(TDateTime time, const std::vector<TMetricValue>& metrics);
    virtual void Clear();
    void AddValue(const QString& metric, TDateTime time, double value);
    // Throws EArgumentException when the arrays differ in length; the series is then unchanged.
    void SetMetricData(const QString& metric, const std::vector<TDateTime>& times, const std::vector<double>& values);
    void TrimBefore(TDateTime minTime);

    bool HasMetric(const QString& name) const { return GetColumn(name) != nullptr; }
    TMetricColumn* GetColumn(const QString& name) const;
    std::vector<double> MetricTail(const QString& metric, int32_t count) const;
    TDateTime GetTime(int32_t index) const;
    double GetValue(int32_t index, const QString& metric) const;
    bool TryGetValue(int32_t index, const QString& metric, double& value) const;
    double GetLastValue(const QString& metric) const;
    double GetMaxValue(const QString& metric, TDateTime fromTime) const;
    double GetMinValue(const QString& metric, TDateTime fromTime) const;
    double GetAvgValue(const QString& metric, TDateTime fromTime) const;
    double GetMedianValue(const QString& metric, TDateTime fromTime) const;
    int32_t FindTimeIndex(TDateTime time) const;
    int32_t FindTimeIndexFrom(TDateTime fromTime) const;

private:
    TMetricColumn& EnsureColumn(const QString& metric);
    void EnforceCapacity();
    void DropOldest(int32_t count);
    void DoChange();

    QString FName;
    std::vector<TDateTime> FTimes;
    std::vector<std::pair<QString, std::unique_ptr<TMetricColumn>>> FColumns;
    int32_t FMaxCapacity = DefaultCapacity;
    bool FVisible = true;
    bool FSelected = false;
};
