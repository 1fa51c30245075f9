/*
 * Keeps named metrics sampled over time: one array of time stamps and, for each metric, a column
 * of floats in which index i belongs to time stamp i. Adding, replacing or dropping points changes
 * the times and the columns together, so their lengths stay equal, and a metric without a reading
 * at some time holds a gap there. Values are narrowed to float on the way in and widened to double
 * on the way out. Time queries find a start index by binary search and pass it to the column's
 * statistics, so time stamps must be added in ascending order.
 */
#include "Graph.TimeSeries.h"

#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.Math.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace GraphTimeSeries
{
const QString Category = QStringLiteral("Graph");
// Marks a gap in a column and is also what Max, Min, Avg and Median return when there is no finite
// value. Being infinite, it is skipped by FiniteFrom and passes Widen unchanged.
constexpr float Missing = -std::numeric_limits<float>::infinity();

int32_t StartOf(int32_t startIndex)
{
    return std::max(startIndex, 0);
}

// The finite values from the start index on, widened.
std::vector<double> FiniteFrom(std::span<const float> values, int32_t startIndex)
{
    // Gaps and NaN are left out, so the result can be shorter than the range asked for. A start
    // index past the end gives an empty result.
    std::vector<double> result;
    for (size_t i = size_t(StartOf(startIndex)); i < values.size(); ++i)
        if (std::isfinite(values[i]))
            result.push_back(TMetricColumn::Widen(values[i]));
    return result;
}

std::vector<float> Narrowed(const std::vector<double>& values)
{
    std::vector<float> result;
    result.reserve(values.size());
    for (double value : values)
        result.push_back(TMetricColumn::Narrow(value));
    return result;
}
} // namespace GraphTimeSeries

using namespace GraphTimeSeries;

namespace GraphTimeSeries
{
// Day zero of the TDateTime scale, fixed in UTC so that stored times neither jump nor repeat when
// local clocks change.
const QDateTime SeriesEpoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
constexpr double SeriesMSecsPerDay = 86400000.0;
} // namespace GraphTimeSeries

// Counts days with the time of day as the fraction: noon UTC on 1 January 1900 gives 2.5. The
// difference is taken between instants, so a value in another time zone gives the same number.
TDateTime SeriesTimeFromQDateTime(const QDateTime& value)
{
    return double(SeriesEpoch.msecsTo(value)) / SeriesMSecsPerDay;
}

QDateTime SeriesTimeToQDateTime(TDateTime value)
{
    // A day fraction seldom falls exactly on a millisecond in binary; rounding instead of
    // truncating keeps a time from coming back one millisecond early.
    return SeriesEpoch.addMSecs(std::llround(value * SeriesMSecsPerDay));
}

TDateTime SeriesTimeNow()
{
    return SeriesTimeFromQDateTime(LocalNow());
}

// Converts through an instant, so the offset applied is the one in force at that time, not
// today's: a summer reading viewed in winter keeps summer time.
TDateTime SeriesTimeToLocal(TDateTime value)
{
    return QDateTimeToDateTime(SeriesTimeToQDateTime(value).toLocalTime());
}

// ---------------------------------------------------------------------------------------------------------------------
// TMetricColumn

float TMetricColumn::Narrow(double value)
{
    constexpr double Largest = std::numeric_limits<float>::max();
    // A finite value beyond the float range is held at the largest float, as an infinity would
    // read as a gap: 1e39 is stored as about 3.4e38. NaN and infinities pass through as they are.
    if (std::isfinite(value))
        return float(std::clamp(value, -Largest, Largest));
    return float(value);
}

double TMetricColumn::Widen(float value)
{
    // Whole numbers (counts, byte counts: every float from 2^23 on is one) and gaps are exact as they are;
    // a shortest decimal of a large float would round its last digits away.
    if (!std::isfinite(value) || std::trunc(value) == value)
        return double(value);
    // Goes through the shortest decimal that identifies the float, so a stored 0.1 comes back as
    // 0.1 and not as 0.10000000149. The plain conversion set beforehand remains if the text cannot
    // be read back.
    char text[32];
    const auto written = std::to_chars(std::begin(text), std::end(text), value);
    double result = double(value);
    std::from_chars(std::begin(text), written.ptr, result);
    return result;
}

void TMetricColumn::SetValue(int32_t index, double value)
{
    // Writing outside the column throws, whereas GetValue only logs and returns 0.
    if (index < 0 || index >= Count())
        throw EArgumentException(
            Format(TLangChanger::T(QStringLiteral("Index %d out of bounds (Count=%d)")), {index, Count()}));
    FValues[size_t(index)] = Narrow(value);
}

double TMetricColumn::GetValue(int32_t index) const
{
    if (index < 0 || index >= Count())
    {
        LogDebug(Category, QStringLiteral("TMetricColumn.GetValue: Invalid index %d (Count=%d)"), {index, Count()});
        return 0;
    }
    return Widen(FValues[size_t(index)]);
}

void TMetricColumn::DeleteRange(int32_t index, int32_t count)
{
    if (count <= 0 || index < 0 || index >= Count())
        return;
    // The count is cut to what is left after the index: with 10 values, index 8 and count 5 remove
    // 2. Subtracting avoids the overflow that adding index and count could cause.
    const int32_t removed = std::min(count, Count() - index);
    FValues.erase(size_t(index), size_t(removed));
}

// Drops values from the newest end and never lengthens the column; a negative size empties it.
void TMetricColumn::TrimToSize(int32_t newSize)
{
    if (size_t(std::max(newSize, 0)) < FValues.size())
        FValues.resize(size_t(std::max(newSize, 0)));
}

void TMetricColumn::CopyTo(TMetricColumn* dest) const
{
    if (!dest)
        throw EArgumentException(TLangChanger::T(QStringLiteral("Destination cannot be nil")));
    dest->FValues = std::vector<float>(FValues.begin(), FValues.end());
}

// Returns the last values, oldest first, with gaps still in place as negative infinity. A shorter
// column gives all it has.
std::vector<double> TMetricColumn::Tail(int32_t count) const
{
    if (count <= 0)
        return {};
    const size_t n = std::min(size_t(count), FValues.size());
    std::vector<double> tail;
    tail.reserve(n);
    for (const float* value = FValues.end() - std::ptrdiff_t(n); value != FValues.end(); ++value)
        tail.push_back(Widen(*value));
    return tail;
}

// Rounds both ends to four decimals, so 1.23456 becomes 1.2346. Without a finite value it returns
// zeros, unlike Min and Max, which return the gap value.
std::pair<double, double> TMetricColumn::GetRange(int32_t startIndex) const
{
    const std::vector<double> values = FiniteFrom(FValues.Items(), startIndex);
    if (values.empty())
        return {0, 0};
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {double(RoundHalfEven(*low * 10000)) / 10000, double(RoundHalfEven(*high * 10000)) / 10000};
}

double TMetricColumn::Max(int32_t startIndex) const
{
    const std::vector<double> values = FiniteFrom(FValues.Items(), startIndex);
    return values.empty() ? Missing : *std::max_element(values.begin(), values.end());
}

double TMetricColumn::Min(int32_t startIndex) const
{
    const std::vector<double> values = FiniteFrom(FValues.Items(), startIndex);
    return values.empty() ? Missing : *std::min_element(values.begin(), values.end());
}

double TMetricColumn::Avg(int32_t startIndex) const
{
    const std::vector<double> values = FiniteFrom(FValues.Items(), startIndex);
    if (values.empty())
        return Missing;
    // A fixed-point sum with four decimals, rounded halves to even after every addition. It is kept
    // in 128 bits: 2,400 byte counts of half a terabyte times 10^4 pass the range of 64 bits.
    __int128 sum = 0;
    constexpr double Exact = 4503599627370496.0; // 2^52: below it a double holds the sum exactly
    for (double value : values)
    {
        const double scaled = value * 10000;
        // While the sum is small a double still has room for the fraction, and nearbyint in the
        // default rounding mode sends halves to even: 2 plus 0.5 gives 2, 3 plus 0.5 gives 4.
        if (double(sum) > -Exact && double(sum) < Exact)
        {
            // The running sum as a double, rounded halves to even, as it has always been summed.
            sum = static_cast<__int128>(std::nearbyint(double(sum) + scaled));
            continue;
        }
        // Whole part and fraction are added apart, because a double this large has no room for the
        // fraction. Taking the floor keeps the fraction from 0 up to 1 for negative values too:
        // adding -2.5 to an even sum S gives S-3 and 0.5, and as S-3 is odd it goes up to the even
        // S-2.
        const double whole = std::floor(scaled);
        __int128 next = sum + static_cast<__int128>(whole);
        const double fraction = scaled - whole;
        if (fraction > 0.5 || (fraction == 0.5 && (next & 1) != 0))
            ++next;
        sum = next;
    }
    return static_cast<double>(static_cast<long double>(sum) / static_cast<long double>(values.size()) / 10000.0L);
}

double TMetricColumn::Median(int32_t startIndex) const
{
    // Sorts a copy, so the column keeps its time order. An even count gives the mean of the middle
    // two: 1, 2, 4 and 10 give 3.
    std::vector<double> values = FiniteFrom(FValues.Items(), startIndex);
    if (values.empty())
        return Missing;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Returns 0 when there is no finite value, not the gap value.
double TMetricColumn::Sum(int32_t startIndex) const
{
    double sum = 0;
    for (double value : FiniteFrom(FValues.Items(), startIndex))
        sum += value;
    return sum;
}

// ---------------------------------------------------------------------------------------------------------------------
// TTimeSeries

void TTimeSeries::SetMaxCapacity(int32_t capacity)
{
    if (capacity == FMaxCapacity)
        return;
    FMaxCapacity = capacity;
    // A smaller capacity drops the oldest points at once, without a call to OnChange.
    EnforceCapacity();
}

QStringList TTimeSeries::MetricNames() const
{
    QStringList names;
    for (const auto& column : FColumns)
        names.append(column.first);
    return names;
}

// The column stays owned by the series. Each one sits behind its own pointer, so adding further
// columns does not move it.
TMetricColumn* TTimeSeries::GetColumn(const QString& name) const
{
    for (const auto& column : FColumns)
        if (column.first == name)
            return column.second.get();
    return nullptr;
}

TMetricColumn& TTimeSeries::EnsureColumn(const QString& metric)
{
    if (TMetricColumn* column = GetColumn(metric))
        return *column;
    auto column = std::make_unique<TMetricColumn>();
    // A new column starts with a gap for every existing time stamp, which keeps its indexes in
    // step with the times.
    column->FValues.assign(FTimes.size(), Missing);
    FColumns.emplace_back(metric, std::move(column));
    return *FColumns.back().second;
}

void TTimeSeries::AddPoint(TDateTime time, const std::vector<TMetricValue>& metrics)
{
    AddPointQuietly(time, metrics);
    DoChange();
}

// Leaves OnChange uncalled; AddPoint is the same with the call. The time must not be older than
// the last one, since nothing here sorts and the searches rely on the order. Each metric belongs
// in the point once, because every entry appends to its column.
void TTimeSeries::AddPointQuietly(TDateTime time, const std::vector<TMetricValue>& metrics)
{
    FTimes.push_back(time);
    const size_t n = FTimes.size();
    for (size_t i = 0; i < metrics.size(); ++i)
    {
        const auto& [id, value] = metrics[i];
        // A point names its metrics in the order of the last one: the column at the same place first.
        if (TMetricColumn* column =
                i < FColumns.size() && FColumns[i].first == id ? FColumns[i].second.get() : GetColumn(id))
            column->FValues.push_back(TMetricColumn::Narrow(value));
        else
        {
            auto created = std::make_unique<TMetricColumn>();
            created->FValues.reserve(n);
            // A metric first seen at the third point gets two gaps and then its value, so its
            // length matches the times.
            created->FValues.assign(n - 1, Missing);
            created->FValues.push_back(TMetricColumn::Narrow(value));
            FColumns.emplace_back(id, std::move(created));
        }
    }
    // Metrics this point did not name get a gap; otherwise their next value would land on the
    // wrong time.
    for (auto& column : FColumns)
        if (column.second->FValues.size() < n)
            column.second->FValues.push_back(Missing);
    EnforceCapacity();
}

void TTimeSeries::Clear()
{
    FTimes.clear();
    // The columns are emptied but not removed, so MetricNames still lists them.
    for (auto& column : FColumns)
        column.second->Clear();
    DoChange();
}

void TTimeSeries::AddValue(const QString& metric, TDateTime time, double value)
{
    // A value for the newest time stamp joins that point, so two metrics reported one after the
    // other for the same time share one index. A repeated metric overwrites its value there.
    if (!FTimes.empty() && FTimes.back() == time)
        EnsureColumn(metric).FValues.back() = TMetricColumn::Narrow(value);
    else
    {
        // The time goes in first and every column gets a gap. EnsureColumn then returns either
        // such a column or a new one of the same length, so its last element is the new point in
        // both cases.
        FTimes.push_back(time);
        for (auto& column : FColumns)
            column.second->FValues.push_back(Missing);
        EnsureColumn(metric).FValues.back() = TMetricColumn::Narrow(value);
        EnforceCapacity();
    }
    DoChange();
}

void TTimeSeries::SetMetricData(const QString& metric, const std::vector<TDateTime>& times,
                                const std::vector<double>& values)
{
    // Checked before anything changes, so a refused call leaves the series as it was.
    if (times.size() != values.size())
        throw EArgumentException(TLangChanger::T(QStringLiteral("Times and Values arrays must have same length")));
    // Every other metric keeps its value at each time stamp that is still there; a value left at its
    // old position would belong to another time.
    const std::vector<TDateTime> oldTimes(FTimes.begin(), FTimes.end());
    for (auto& column : FColumns)
    {
        if (column.first == metric)
            continue;
        std::vector<float> realigned(times.size(), Missing);
        for (size_t i = 0; i < times.size(); ++i)
        {
            // Only an exactly equal time stamp carries a value over. With old times 1, 2, 3 and
            // new times 2, 3, 4, another metric keeps its values at 2 and 3 and gets a gap at 4.
            // The search needs the old times in ascending order.
            const auto it = std::lower_bound(oldTimes.begin(), oldTimes.end(), times[i]);
            if (it != oldTimes.end() && *it == times[i])
            {
                const size_t old = size_t(it - oldTimes.begin());
                if (old < column.second->FValues.size())
                    realigned[i] = column.second->FValues[old];
            }
        }
        column.second->FValues = std::move(realigned);
    }
    // The times are replaced before EnsureColumn, which sizes a new column by them.
    FTimes = times;
    TMetricColumn& column = EnsureColumn(metric);
    column.FValues = Narrowed(values);
    EnforceCapacity();
    DoChange();
}

// The count must lie between 0 and Count(), as it is not checked here; both callers see to that.
void TTimeSeries::DropOldest(int32_t count)
{
    FTimes.erase(0, size_t(count));
    for (auto& column : FColumns)
        column.second->DeleteRange(0, count);
}

void TTimeSeries::EnforceCapacity()
{
    if (Count() <= FMaxCapacity)
        return;
    // With a capacity of 100 and 103 points the 3 oldest go. A negative capacity counts as 0.
    DropOldest(Count() - std::max(FMaxCapacity, 0));
    // Memory is given back only when more than half of it is unused. At a steady capacity, where
    // each new point pushes out an old one, shrinking every time would mean constant reallocation.
    if (FTimes.capacity() > 2 * FTimes.size())
    {
        FTimes.shrink_to_fit();
        for (auto& column : FColumns)
            column.second->TrimExcess();
    }
}

void TTimeSeries::TrimBefore(TDateTime minTime)
{
    // The index of the first point to keep is also the number of older ones. A point exactly at
    // minTime stays, and when nothing is older OnChange is not called.
    const int32_t older = FindTimeIndexFrom(minTime);
    if (older == 0)
        return;
    DropOldest(older);
    DoChange();
}

void TTimeSeries::DoChange()
{
    if (OnChange)
        OnChange(this);
}

std::vector<double> TTimeSeries::MetricTail(const QString& metric, int32_t count) const
{
    const TMetricColumn* column = GetColumn(metric);
    return column ? column->Tail(count) : std::vector<double>();
}

TDateTime TTimeSeries::GetTime(int32_t index) const
{
    if (index < 0 || index >= Count())
    {
        LogDebug(Category, QStringLiteral("TTimeSeries.GetTime: Invalid index %d (Count=%d)"), {index, Count()});
        return 0;
    }
    return FTimes[size_t(index)];
}

// An unknown metric or index gives 0, but a gap gives negative infinity, so callers have to test
// for a finite value.
double TTimeSeries::GetValue(int32_t index, const QString& metric) const
{
    const TMetricColumn* column = GetColumn(metric);
    if (!column)
    {
        LogDebug(Category, QStringLiteral("TTimeSeries.GetValue: Metric \"%s\" not found"), {metric});
        return 0;
    }
    if (index < 0 || index >= column->Count())
    {
        LogDebug(Category, QStringLiteral("TTimeSeries.GetValue: Invalid index %d for metric \"%s\" (Count=%d)"),
                 {index, metric, column->Count()});
        return 0;
    }
    return TMetricColumn::Widen(column->FValues[size_t(index)]);
}

// Tells a real 0 from a missing metric or index, and does not log. A gap still counts as found:
// the result is true and the value negative infinity.
bool TTimeSeries::TryGetValue(int32_t index, const QString& metric, double& value) const
{
    const TMetricColumn* column = GetColumn(metric);
    value = 0;
    if (!column || index < 0 || index >= column->Count())
        return false;
    value = TMetricColumn::Widen(column->FValues[size_t(index)]);
    return true;
}

double TTimeSeries::GetLastValue(const QString& metric) const
{
    const TMetricColumn* column = GetColumn(metric);
    return column ? column->Last() : 0;
}

// Gives 0 for an unknown metric, but negative infinity for a known one with no finite value from
// fromTime on. The minimum, average and median below follow the same rule.
double TTimeSeries::GetMaxValue(const QString& metric, TDateTime fromTime) const
{
    const TMetricColumn* column = GetColumn(metric);
    return column ? column->Max(FindTimeIndexFrom(fromTime)) : 0;
}

double TTimeSeries::GetMinValue(const QString& metric, TDateTime fromTime) const
{
    const TMetricColumn* column = GetColumn(metric);
    return column ? column->Min(FindTimeIndexFrom(fromTime)) : 0;
}

double TTimeSeries::GetAvgValue(const QString& metric, TDateTime fromTime) const
{
    const TMetricColumn* column = GetColumn(metric);
    return column ? column->Avg(FindTimeIndexFrom(fromTime)) : 0;
}

double TTimeSeries::GetMedianValue(const QString& metric, TDateTime fromTime) const
{
    const TMetricColumn* column = GetColumn(metric);
    return column ? column->Median(FindTimeIndexFrom(fromTime)) : 0;
}

// Finds an exact match only, or -1. If a time stamp occurs more than once, the index may be that
// of any of them.
int32_t TTimeSeries::FindTimeIndex(TDateTime time) const
{
    int32_t low = 0;
    int32_t high = Count() - 1;
    while (low <= high)
    {
        const int32_t middle = (low + high) / 2;
        const TDateTime value = FTimes[size_t(middle)];
        if (time > value)
            low = middle + 1;
        else if (time < value)
            high = middle - 1;
        else
            return middle;
    }
    return -1;
}

// Finds the first point not older than fromTime. For times 10, 20, 30, asking for 20 gives 1, 25
// gives 2 and 31 gives 3, which is Count() and makes an empty range for the statistics. An empty
// series gives 0.
int32_t TTimeSeries::FindTimeIndexFrom(TDateTime fromTime) const
{
    if (FTimes.empty() || !(fromTime > FTimes.front()))
        return 0;
    if (fromTime > FTimes.back())
        return Count();
    int32_t low = 0;
    int32_t high = Count() - 1;
    // The checks above ensure that the last point qualifies, so the answer always lies between low
    // and high. The middle rounds down and stays below high, so each step narrows the range and
    // the loop ends.
    while (low < high)
    {
        const int32_t middle = (low + high) / 2;
        if (fromTime > FTimes[size_t(middle)])
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
