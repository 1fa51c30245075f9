// The history of one charted entity: one shared time column and one value column per metric id.
// Missing values are negative infinity; statistics skip every value that is not finite. A series
// keeps at most MaxCapacity points and drops the oldest beyond that.
//
// Storage is compact: values are kept as 32-bit floats in plain contiguous arrays (a chart's history
// needs no more than seven significant digits, and a server charts a few dozen metrics at every
// refresh), the columns in a small vector searched by id, and nothing is allocated for a series until
// its first point, so the many entities that are never charted cost only the empty object. A value is
// read back as the shortest decimal its float stands for (0.1 stored reads 0.1); only Values(), for
// drawing, hands out the floats themselves.
#pragma once

#include "Common.DateTime.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

// A growable array whose front is dropped without moving the rest: the dropped items stay in the
// storage until they are a quarter of the live ones, then one move compacts. A history capped at N
// points that drops one point per append thus moves about four items per append, not N.
template <class T> class TSlidingArray
{
public:
    size_t size() const { return FItems.size() - FFirst; }
    bool empty() const { return size() == 0; }
    T& operator[](size_t index) { return FItems[FFirst + index]; }
    const T& operator[](size_t index) const { return FItems[FFirst + index]; }
    const T& front() const { return FItems[FFirst]; }
    T& back() { return FItems.back(); }
    const T& back() const { return FItems.back(); }
    T* begin() { return FItems.data() + FFirst; }
    T* end() { return FItems.data() + FItems.size(); }
    const T* begin() const { return FItems.data() + FFirst; }
    const T* end() const { return FItems.data() + FItems.size(); }
    std::span<const T> Items() const { return {begin(), size()}; }
    size_t capacity() const { return FItems.capacity(); }

    void push_back(const T& item) { FItems.push_back(item); }
    void reserve(size_t count) { FItems.reserve(FFirst + count); }
    void resize(size_t count, const T& item = T()) { FItems.resize(FFirst + count, item); }
    void assign(size_t count, const T& item)
    {
        FItems.assign(count, item);
        FFirst = 0;
    }
    TSlidingArray& operator=(std::vector<T> items)
    {
        FItems = std::move(items);
        FFirst = 0;
        return *this;
    }
    void clear()
    {
        FItems.clear();
        FFirst = 0;
    }
    // Removes count items from the index on (the index and count within the live items).
    void erase(size_t index, size_t count)
    {
        if (index != 0)
        {
            FItems.erase(FItems.begin() + std::ptrdiff_t(FFirst + index),
                         FItems.begin() + std::ptrdiff_t(FFirst + index + count));
            return;
        }
        FFirst += count;
        if (FFirst == FItems.size())
            clear();
        else if (FFirst * 4 >= size())
            Compact();
    }
    void shrink_to_fit()
    {
        Compact();
        FItems.shrink_to_fit();
    }

private:
    void Compact()
    {
        FItems.erase(FItems.begin(), FItems.begin() + std::ptrdiff_t(FFirst));
        FFirst = 0;
    }

    std::vector<T> FItems;
    size_t FFirst = 0; // items before it are dropped
};

class TMetricColumn
{
public:
    // A double as it is stored: finite values beyond the float's range keep the float's largest.
    static float Narrow(double value);
    // A stored float as the shortest decimal that reads back as it (whole numbers and gaps as they are).
    static double Widen(float value);

    int32_t Count() const { return int32_t(FValues.size()); }
    void AddValue(double value) { FValues.push_back(Narrow(value)); }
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
    double Last() const { return FValues.empty() ? 0 : Widen(FValues.back()); }
    bool IsEmpty() const { return FValues.empty(); }
    std::vector<double> Tail(int32_t count) const;

    std::pair<double, double> GetRange(int32_t startIndex) const;
    double Max(int32_t startIndex) const;
    double Min(int32_t startIndex) const;
    double Avg(int32_t startIndex) const;
    double Median(int32_t startIndex) const;
    double Sum(int32_t startIndex) const;

    // The stored floats, for drawing (a pixel needs no decimal); a value shown as text goes through Widen.
    std::span<const float> Values() const { return FValues.Items(); }
    size_t Capacity() const { return FValues.capacity(); }

private:
    friend class TTimeSeries;
    TSlidingArray<float> FValues;
};

using TMetricValue = std::pair<QString, double>;

// Series times are UTC date-times (days since 1899-12-30 in UTC), so that they only ever grow, also
// across a change of the clock; they are turned into local time for display only.
TDateTime SeriesTimeNow();
TDateTime SeriesTimeFromQDateTime(const QDateTime& value);
QDateTime SeriesTimeToQDateTime(TDateTime value);
// The local wall-clock TDateTime of a series time, for labels.
TDateTime SeriesTimeToLocal(TDateTime value);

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
    // AddPoint without OnChange, for series filled side by side off the GUI thread; NotifyChange on
    // the GUI thread after.
    void AddPointQuietly(TDateTime time, const std::vector<TMetricValue>& metrics);
    void NotifyChange() { DoChange(); }
    virtual void Clear();
    void AddValue(const QString& metric, TDateTime time, double value);
    // Throws EArgumentException when the arrays differ in length; the series is then unchanged. The
    // other metrics keep their values at the time stamps that remain and are missing at new ones.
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
    TSlidingArray<TDateTime> FTimes;
    std::vector<std::pair<QString, std::unique_ptr<TMetricColumn>>> FColumns;
    int32_t FMaxCapacity = DefaultCapacity;
    bool FVisible = true;
    bool FSelected = false;
};
