/*
 * Exercises a time series that holds one shared list of times and one value column per named
 * metric, plus the columns on their own. Most series tests append points by time, then read back
 * counts, times and column contents to show that the columns stay the same length as the time
 * list. Where one metric has no value at a time, its column must hold a gap there. The statistics
 * tests build columns directly, without a series, and check how gaps, start positions and
 * out-of-range arguments are treated.
 */
#include <gtest/gtest.h>

#include "Common.Exception.h"
#include "Graph.TimeSeries.h"

#include <cmath>
#include <limits>

namespace
{
// Negative infinity equals itself, so whole vectors holding gaps can be compared with EXPECT_EQ;
// NaN would fail every such comparison.
constexpr double Gap = -std::numeric_limits<double>::infinity();

std::vector<double> ValuesOf(const TMetricColumn* column)
{
    return {column->Values().begin(), column->Values().end()};
}

TMetricColumn ColumnOf(std::initializer_list<double> values)
{
    TMetricColumn column;
    for (double value : values)
        column.AddValue(value);
    return column;
}
} // namespace

TEST(TimeSeries, AddPointFillsGapsForNewAndMissingMetrics)
{
    TTimeSeries series;
    int changes = 0;
    // Set before the first append, so the four appends give exactly four calls, although the last
    // one also creates a column and fills gaps.
    series.OnChange = [&](TTimeSeries*) { ++changes; };
    for (int i = 1; i <= 3; ++i)
        series.AddPoint(i, {{"cpu", double(i)}});
    series.AddPoint(4, {{"memory", 40}});

    ASSERT_EQ(series.Count(), 4);
    EXPECT_EQ(ValuesOf(series.GetColumn("memory")), (std::vector<double>{Gap, Gap, Gap, 40}));
    EXPECT_EQ(ValuesOf(series.GetColumn("cpu")), (std::vector<double>{1, 2, 3, Gap}));
    EXPECT_EQ(changes, 4);
}

TEST(TimeSeries, CapacityDropsTheOldestPoint)
{
    TTimeSeries series;
    // Times 0 to 2400 are one point more than the 2400 kept, so time 0 falls out and 1 becomes the
    // oldest.
    for (int i = 0; i < 2401; ++i)
        series.AddPoint(i, {{"cpu", double(i)}});
    EXPECT_EQ(series.Count(), 2400);
    EXPECT_EQ(series.TimeMin(), 1);
    EXPECT_EQ(series.GetColumn("cpu")->Values().front(), 1);

    // Of times 1 to 2400 the last ten remain, 2391 to 2400.
    series.SetMaxCapacity(10);
    EXPECT_EQ(series.Count(), 10);
    EXPECT_EQ(series.TimeMin(), 2391);
    EXPECT_LE(series.GetColumn("cpu")->Capacity(), 20u) << "storage is given back after a large trim";
}

TEST(TimeSeries, AFullSeriesKeepsTheNewestPointsOverManyAppends)
{
    // Each append past the capacity drops one point from the front; the storage drops them in runs,
    // which must never show: every count, index, search and statistic sees exactly the newest points.
    TTimeSeries series;
    series.SetMaxCapacity(100);
    for (int i = 0; i < 1000; ++i)
    {
        series.AddPoint(i, {{"cpu", double(i)}, {"memory", double(-i)}});
        // At i = 250 the window holds times 151 to 250; until i reaches 100 nothing has been
        // dropped and the oldest is 0.
        const int oldest = std::max(0, i - 99);
        ASSERT_EQ(series.Count(), std::min(i + 1, 100));
        ASSERT_EQ(series.TimeMin(), oldest) << i;
        ASSERT_EQ(series.GetValue(0, "cpu"), oldest) << i;
        ASSERT_EQ(series.GetTime(series.Count() - 1), i);
        // At i = 0 time 1 is not there yet, hence -1; afterwards it is the second point of the
        // window.
        ASSERT_EQ(series.FindTimeIndex(oldest + 1), i > 0 ? 1 : -1);
        // The memory values fall as time rises, so the minimum is always the newest point.
        ASSERT_EQ(series.GetColumn("memory")->Min(0), -i);
        ASSERT_EQ(series.GetColumn("cpu")->Count(), series.Count());
    }
    EXPECT_EQ(series.GetColumn("cpu")->Tail(3), (std::vector<double>{997, 998, 999}));
    EXPECT_EQ(series.GetMinValue("cpu", 950.5), 951);
    // Time 1000 is new, so this also appends a point and pushes out 900, leaving 901 as the
    // oldest.
    series.AddValue("threads", 1000, 7); // a column made late is as long as the others
    EXPECT_EQ(series.GetColumn("threads")->Count(), 100);
    EXPECT_EQ(series.GetValue(0, "cpu"), 901);
    EXPECT_LE(series.GetColumn("cpu")->Capacity(), 256u) << "dropped points do not pile up";
}

TEST(TimeSeries, AddValueReplacesAtTheSameTimeAndAppendsLater)
{
    TTimeSeries series;
    series.AddPoint(1, {{"cpu", 1}, {"memory", 10}});
    series.AddValue("cpu", 1, 5);
    EXPECT_EQ(series.Count(), 1);
    EXPECT_EQ(series.GetLastValue("cpu"), 5);
    EXPECT_EQ(series.GetLastValue("memory"), 10);

    series.AddValue("cpu", 2, 7);
    EXPECT_EQ(series.Count(), 2);
    EXPECT_EQ(series.GetLastValue("memory"), Gap);
}

TEST(TimeSeries, SetMetricDataRefusesArraysOfDifferentLength)
{
    TTimeSeries series;
    series.AddPoint(1, {{"cpu", 1}});
    EXPECT_THROW(series.SetMetricData("cpu", std::vector<TDateTime>(10, 1.0), std::vector<double>(9, 1.0)),
                 EArgumentException);
    EXPECT_EQ(series.Count(), 1);

    // Time 1 already exists, so only times 2 and 3 are added, and cpu gets gaps there.
    series.SetMetricData("memory", {1, 2, 3}, {4, 5, 6});
    EXPECT_EQ(series.Count(), 3);
    EXPECT_EQ(ValuesOf(series.GetColumn("cpu")), (std::vector<double>{1, Gap, Gap}));
}

TEST(TimeSeries, TimeSearches)
{
    TTimeSeries series;
    for (int i = 1; i <= 3; ++i)
        series.AddPoint(i, {});
    // The result is the first point at or after the time: 1.5 gives index 1, and 3.5, past the
    // last point, gives the count, 3.
    const std::pair<double, int> fromCases[] = {{0.5, 0}, {1, 0}, {1.5, 1}, {3, 2}, {3.5, 3}};
    for (const auto& [time, index] : fromCases)
        EXPECT_EQ(series.FindTimeIndexFrom(time), index) << time;
    EXPECT_EQ(series.FindTimeIndex(2), 1);
    EXPECT_EQ(series.FindTimeIndex(2.5), -1);

    int changes = 0;
    series.OnChange = [&](TTimeSeries*) { ++changes; };
    // A point exactly at the limit stays, and a trim that removes nothing sends no notification.
    series.TrimBefore(1);
    EXPECT_EQ(changes, 0);
    series.TrimBefore(2.5);
    EXPECT_EQ(series.Count(), 1);
    EXPECT_EQ(changes, 1);
}

TEST(TimeSeries, StatisticsSkipMissingValues)
{
    const TMetricColumn gaps = ColumnOf({Gap, Gap});
    EXPECT_EQ(gaps.Max(0), Gap);
    EXPECT_EQ(gaps.Min(0), Gap);
    EXPECT_EQ(gaps.Avg(0), Gap);
    EXPECT_EQ(gaps.Median(0), Gap);
    // With no valid values the sum and the range fall back to zero, not to a gap.
    EXPECT_EQ(gaps.Sum(0), 0);
    EXPECT_EQ(gaps.GetRange(0), (std::pair<double, double>{0, 0}));

    EXPECT_EQ(ColumnOf({0.00004, 0.00004}).Avg(0), 0) << "each scaled value rounds to 0";
    // The gap is left out before the middle is taken: 1, 3, 5 gives 3. An even count averages the
    // middle two, so 1, 2, 3, 4 gives 2.5.
    EXPECT_EQ(ColumnOf({5, Gap, 1, 3}).Median(0), 3);
    EXPECT_EQ(ColumnOf({4, 1, 2, 3}).Median(0), 2.5);
    // A negative start counts from the first value, and NaN is skipped like a gap.
    EXPECT_EQ(ColumnOf({4, std::nan(""), 1}).Max(-3), 4);
    EXPECT_EQ(ColumnOf({1, 2, 3}).Min(1), 2);

    const TMetricColumn twenty = ColumnOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    EXPECT_EQ(twenty.Tail(90).size(), 20u);
    EXPECT_TRUE(twenty.Tail(0).empty());
}

TEST(TimeSeries, ColumnErrors)
{
    TMetricColumn column = ColumnOf({1});
    // Index 1 is one past the only value: writing there throws, while reading out of range returns
    // 0.
    EXPECT_THROW(column.SetValue(1, 2), EArgumentException);
    EXPECT_THROW(column.CopyTo(nullptr), EArgumentException);
    EXPECT_EQ(column.GetValue(5), 0);
    column.DeleteRange(0, 10);
    EXPECT_TRUE(column.IsEmpty());

    TTimeSeries series;
    EXPECT_EQ(series.GetValue(0, "nothing"), 0);
    // Starts at 1 so the last check proves that a failed lookup overwrites it with 0.
    double value = 1;
    EXPECT_FALSE(series.TryGetValue(0, "nothing", value));
    EXPECT_EQ(value, 0);
}
