// The servers' chart history once it is full: 500 series of 24 metrics at their 2,400-point capacity, each
// taking one point per refresh tick, so each append drops the oldest point. Next to the naive way (every
// append erases the front of every column, moving the 2,399 points behind it).
#include <benchmark/benchmark.h>

#include "Graph.TimeSeries.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace BenchTimeSeries
{
constexpr int SeriesCount = 500;
constexpr int MetricCount = 24;
constexpr int Capacity = TTimeSeries::DefaultCapacity;

std::vector<TMetricValue> Point(const QStringList& metrics, int tick)
{
    std::vector<TMetricValue> point;
    point.reserve(size_t(metrics.size()));
    for (int m = 0; m < metrics.size(); ++m)
        point.emplace_back(metrics[m], double((tick * 31 + m * 7) % 100));
    return point;
}

QStringList MetricIds()
{
    QStringList ids;
    for (int m = 0; m < MetricCount; ++m)
        ids.append(QStringLiteral("metric%1").arg(m));
    return ids;
}

// One column per metric and a time column, each a plain vector whose front is erased per append.
struct TNaiveSeries
{
    std::vector<double> Times;
    std::vector<std::vector<double>> Columns = std::vector<std::vector<double>>(MetricCount);

    void AddPoint(double time, const std::vector<TMetricValue>& point)
    {
        Times.push_back(time);
        for (size_t m = 0; m < point.size(); ++m)
            Columns[m].push_back(point[m].second);
        if (Times.size() > size_t(Capacity))
        {
            Times.erase(Times.begin());
            for (auto& column : Columns)
                column.erase(column.begin());
        }
    }
};

template <class TSeries> void RunTicks(benchmark::State& state, std::vector<TSeries>& series)
{
    const QStringList metrics = MetricIds();
    int tick = 0;
    for (; tick < Capacity; ++tick) // full before the measurement
        for (auto& one : series)
            one.AddPoint(tick, Point(metrics, tick));
    for (auto _ : state)
    {
        ++tick;
        for (auto& one : series)
            one.AddPoint(tick, Point(metrics, tick));
    }
    state.counters["series"] = double(series.size());
}
} // namespace BenchTimeSeries

static void BM_FullSeriesTick(benchmark::State& state)
{
    std::vector<TTimeSeries> series(BenchTimeSeries::SeriesCount);
    BenchTimeSeries::RunTicks(state, series);
}

static void BM_FullSeriesTickNaive(benchmark::State& state)
{
    std::vector<BenchTimeSeries::TNaiveSeries> series(BenchTimeSeries::SeriesCount);
    BenchTimeSeries::RunTicks(state, series);
}

BENCHMARK(BM_FullSeriesTick)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullSeriesTickNaive)->Iterations(200)->Unit(benchmark::kMillisecond);
