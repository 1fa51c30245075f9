// The live-view chart kinds: the value range each one reads, the factory's fallback, and the data a chart
// takes from its list (the window plus a minute of the checked, shown rows; the memory axis's top).
#include "Common.DateTime.h"
#include "Graph.Axis.Formatter.h"
#include "Graph.TimeSeries.h"
#include "WTS.LiveListModel.h"
#include "WTS.LiveLists.h"
#include "WTS.Processes.h"
#include "WTS.Servers.h"
#include "WTSGraph.UsageTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace UsageTimeTests
{
// A chart of the kind with the range computation a paint runs, before the padding.
template <class TKind> class TRanged : public TKind
{
public:
    TRanged() { this->resize(600, 240); }
    void Feed(const std::vector<double>& values)
    {
        TGraphDataSnapshot snapshot;
        if (!values.empty())
        {
            TSeriesSnapshot series;
            series.SeriesName = QStringLiteral("S");
            TDataPointArray points;
            const double now = SeriesTimeNow();
            for (size_t i = 0; i < values.size(); ++i)
                points.push_back({now - double(values.size() - i) * 5 / 86400.0, values[i]});
            series.SetPoints(std::move(points));
            series.CalculateStats();
            snapshot.AddSeriesDirect(std::move(series));
        }
        this->Update(snapshot);
        this->RequestTimeAdvance();
        this->RecalculateRanges();
    }
    using TKind::RecalculateRanges;
};
} // namespace UsageTimeTests

using namespace UsageTimeTests;

TEST(LiveChartKinds, PercentChartsReadZeroToHundredUnlessAutoscaled)
{
    TRanged<TWTSGraphPercentTime> chart;
    chart.Feed({12, 37, 42});
    EXPECT_EQ(chart.YMin(), 0);
    EXPECT_EQ(chart.YMax(), 100);
    chart.Autoscale = true;
    chart.Feed({12, 37, 42});
    EXPECT_EQ(chart.YMax(), 42);
    chart.Feed({});
    EXPECT_EQ(chart.YMax(), 100) << "no data: the whole scale";
    EXPECT_EQ(chart.ValueFormatType(), TValueFormatType::vftPercent);
    EXPECT_NE(dynamic_cast<TPercentFormatter*>(chart.AxisY()->Formatter().get()), nullptr);
}

TEST(LiveChartKinds, CountChartsReadAtLeastTen)
{
    TRanged<TWTSGraphCountTime> chart;
    chart.Feed({3, 3, 3});
    EXPECT_EQ(chart.YMax(), 10);
    chart.Feed({3, 250, 7});
    EXPECT_EQ(chart.YMax(), 250);
    EXPECT_NE(dynamic_cast<TIntegerFormatter*>(chart.AxisY()->Formatter().get()), nullptr);
    EXPECT_NE(dynamic_cast<TIntegerLocator*>(chart.AxisY()->Locator().get()), nullptr);
}

TEST(LiveChartKinds, MemorySizeAndSpeedFollowTheirData)
{
    TRanged<TWTSGraphMemoryTime> memory;
    memory.Feed({});
    EXPECT_EQ(memory.YMax(), 10) << "no rows, no total memory, no data";
    memory.Feed({1e9, 2e9});
    EXPECT_EQ(memory.YMax(), 2e9) << "without a server's total memory the data decides";
    EXPECT_EQ(memory.ValueFormatType(), TValueFormatType::vftSize);
    TRanged<TWTSGraphSpeedTime> speed;
    speed.Feed({0, 0});
    EXPECT_EQ(speed.YMax(), 10) << "a flat zero line floors at 10";
    EXPECT_EQ(speed.ValueFormatType(), TValueFormatType::vftSpeed);
    TRanged<TWTSGraphSizeTime> size;
    size.Feed({5e6});
    EXPECT_EQ(size.YMax(), 5e6);
}

TEST(LiveChartKinds, FactoryMakesTheKindsClassAndPercentForAnUnknownKind)
{
    std::unique_ptr<TWTSGraphUsageTime> unknown(CreateGraphForKind(TWTSGraphKind(42), nullptr, TEntityType::etUser));
    EXPECT_NE(dynamic_cast<TWTSGraphPercentTime*>(unknown.get()), nullptr);
    EXPECT_EQ(unknown->EntityType, TEntityType::etUser);
    std::unique_ptr<TWTSGraphUsageTime> memory(
        CreateGraphForKind(TWTSGraphKind::gkMemory, nullptr, TEntityType::etProcess));
    EXPECT_NE(dynamic_cast<TWTSGraphMemoryTime*>(memory.get()), nullptr);
    EXPECT_TRUE(std::isinf(memory->MaxMemTotal())) << "nothing charted yet";
}

namespace UsageTimeTests
{
// The first metric of the process table of a kind.
int32_t ProcessMetricOf(TWTSGraphKind kind)
{
    for (int32_t i = 0; i < GetMetricCount(MetricTableOf(TEntityType::etProcess)); ++i)
        if (GetMetricDef(MetricTableOf(TEntityType::etProcess), i).GraphKind == kind)
            return i;
    return -1;
}

// A server with its total memory and processes named by their ids, each with a memory value every minute
// for the last ten (half a minute off the minute, so that none lies on the window's edge); unchecked.
TWTServer* AddServerWithProcesses(TWTSLiveLists& lists, const QString& name, uint64_t memoryTotal,
                                  const std::vector<uint32_t>& pids, double value)
{
    TWTServer* server = lists.AddServer(name, QString());
    TWTSServerData data;
    data.CountersValid = true;
    data.ProcessesValid = true;
    data.MemoryTotal = memoryTotal;
    server->SetReachable(true);
    server->SetUpdateStatus(TRetrieveStatus::rsAllSucceeded);
    server->AssignFromData(data);
    TWTSProcessMap processes;
    for (uint32_t pid : pids)
    {
        TWTSProcessData process;
        process.ProcessId = pid;
        process.ProcessName = QStringLiteral("app%1.exe").arg(pid);
        processes[pid] = process;
    }
    server->ProcessList()->UpdateListFromData(&processes);
    const QString metric = MetricIdOf(TEntityType::etProcess, ProcessMetricOf(TWTSGraphKind::gkMemory));
    const double now = SeriesTimeNow();
    for (const auto& process : server->ProcessList()->Items())
    {
        for (int k = 10; k >= 0; --k)
            process->Series()->AddPoint(now - (k + 0.5) / 1440.0, {{metric, value + k}});
    }
    return server;
}

// Checks the rows of the list as the user does, through the model: the ones the predicate names.
void CheckRows(TLiveListModel* model, const std::function<bool(const TWTSEntity&)>& checked)
{
    model->SetAllChecked(checked, false);
}

// The chart's data after an update from the list.
template <class TKind> class TLiveChart : public TKind
{
public:
    TLiveChart()
    {
        this->resize(600, 240);
        this->EntityType = TEntityType::etProcess;
    }
    void Refresh(const TLiveListModel* model)
    {
        this->UpdateFromList(model, nullptr, ProcessMetricOf(TWTSGraphKind::gkMemory), QStringLiteral("Memory"));
        this->RequestTimeAdvance();
        this->RecalculateRanges();
    }
    using TKind::RecalculateRanges;
};
} // namespace UsageTimeTests

TEST(LiveChartData, TheWindowPlusAMinuteOfTheCheckedShownRowsInListOrder)
{
    constexpr double GiB = 1024.0 * 1024 * 1024;
    TWTSLiveLists lists;
    AddServerWithProcesses(lists, QStringLiteral("A"), uint64_t(16 * GiB), {101, 102, 103}, 1e6);
    TLiveListModel* model = lists.ProcessesModel();
    ASSERT_EQ(model->rowCount(), 3);
    CheckRows(model, [](const TWTSEntity&) { return true; });
    TLiveChart<TWTSGraphMemoryTime> chart;
    ASSERT_EQ(chart.TimePeriodMin(), 5);
    chart.Refresh(model);
    ASSERT_EQ(chart.Snapshot().SeriesCount(), 3);
    // A five-minute window: the points of the last six minutes, 5.5 .. 0.5 minutes old.
    for (int32_t i = 0; i < chart.Snapshot().SeriesCount(); ++i)
        EXPECT_EQ(chart.Snapshot().Series(i).Points().size(), 6u) << i;

    // One of three checked rows filtered out: the other two, in the list's order.
    model->SetFilter([](const TWTSEntity& e) { return e.DisplayName() != QStringLiteral("app102.exe"); });
    chart.Refresh(model);
    ASSERT_EQ(chart.Snapshot().SeriesCount(), 2);
    EXPECT_TRUE(chart.Snapshot().Series(0).SeriesName.contains(QStringLiteral("101")))
        << chart.Snapshot().Series(0).SeriesName.toStdString();
    EXPECT_TRUE(chart.Snapshot().Series(1).SeriesName.contains(QStringLiteral("103")))
        << chart.Snapshot().Series(1).SeriesName.toStdString();

    // An unchecked row is not charted either.
    CheckRows(model, [](const TWTSEntity& e) { return e.DisplayName() != QStringLiteral("app103.exe"); });
    chart.Refresh(model);
    ASSERT_EQ(chart.Snapshot().SeriesCount(), 1);
    EXPECT_TRUE(chart.Snapshot().Series(0).SeriesName.contains(QStringLiteral("101")))
        << chart.Snapshot().Series(0).SeriesName.toStdString();
}

TEST(LiveChartData, AMemoryChartTopsAtTheLargestServersMemoryUnlessAutoscaled)
{
    constexpr double GiB = 1024.0 * 1024 * 1024;
    TWTSLiveLists lists;
    AddServerWithProcesses(lists, QStringLiteral("A"), uint64_t(16 * GiB), {101}, 2e9);
    AddServerWithProcesses(lists, QStringLiteral("B"), uint64_t(64 * GiB), {201}, 3e9);
    CheckRows(lists.ProcessesModel(), [](const TWTSEntity&) { return true; });
    TLiveChart<TWTSGraphMemoryTime> chart;
    chart.Refresh(lists.ProcessesModel());
    EXPECT_EQ(chart.MaxMemTotal(), 64 * GiB);
    EXPECT_EQ(chart.YMin(), 0);
    EXPECT_EQ(chart.YMax(), 64 * GiB) << "processes on 16 and 64 GiB servers";
    chart.Autoscale = true;
    chart.Refresh(lists.ProcessesModel());
    EXPECT_NEAR(chart.YMax(), 3e9, 10) << "autoscaled: the data's largest value in the window";

    // Nothing checked: no memory known, the data range and then the floor decide.
    chart.Autoscale = false;
    CheckRows(lists.ProcessesModel(), [](const TWTSEntity&) { return false; });
    chart.Refresh(lists.ProcessesModel());
    EXPECT_TRUE(std::isinf(chart.MaxMemTotal()));
    EXPECT_EQ(chart.YMax(), 10);
}
