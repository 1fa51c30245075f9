// The live-view chart kinds: the value range each one reads and the factory's fallback.
#include "Common.DateTime.h"
#include "Graph.Axis.Formatter.h"
#include "Graph.TimeSeries.h"
#include "WTSGraph.UsageTime.h"

#include <gtest/gtest.h>

#include <cmath>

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
