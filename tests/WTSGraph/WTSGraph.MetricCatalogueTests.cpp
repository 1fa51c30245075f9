/*
 * Guards the agreement between the chart metrics and the column tables of servers, users and
 * processes. One test follows each metric's column index to its row and compares the series ids;
 * the other pins the ids and their order. A metric that is added, moved or renamed on one side
 * alone makes at least one of them fail.
 */
#include <gtest/gtest.h>

#include "WTS.MetricDefs.h"
#include "WTS.Processes.h"
#include "WTS.Servers.h"
#include "WTS.Users.h"
#include "WTSGraph.DataProvider.h"

namespace WTSGraphMetricCatalogueTest
{
// Each chart metric of a list names the column whose row writes its series, and every series a row writes has
// its chart metric: a chart never waits for a metric no entity writes, nor misses one it does.
template <class TEntity>
void ExpectChartsReadTheirColumns(TShellEntitySection list, const std::vector<TWTSMetricDef<TEntity>>& rows)
{
    // Rows with an empty series id are columns without a chart and do not count. Equal totals
    // cover the direction that the loop below cannot see: a row that writes a series for which no
    // metric exists.
    int charted = 0;
    for (const TWTSMetricDef<TEntity>& row : rows)
        charted += row.SeriesId.isEmpty() ? 0 : 1;
    EXPECT_EQ(GetMetricCount(list), charted);
    for (int32_t index = 0; index < GetMetricCount(list); ++index)
    {
        const TWTSGraphMetricDef& metric = GetMetricDef(list, index);
        const QString& id = metric.Id;
        // Both bounds are fatal checks because the index is used on the rows just below. The
        // negative case comes first: cast to size_t, -1 would turn into a huge number.
        ASSERT_GE(metric.ColumnIndex, 0) << id.toStdString();
        ASSERT_LT(size_t(metric.ColumnIndex), rows.size()) << id.toStdString();
        EXPECT_EQ(rows[size_t(metric.ColumnIndex)].SeriesId, id) << "column " << metric.ColumnIndex;
    }
}
} // namespace WTSGraphMetricCatalogueTest

using namespace WTSGraphMetricCatalogueTest;

TEST(WTSGraphCatalogue, ChartsReadTheSeriesTheirColumnsWrite)
{
    ExpectChartsReadTheirColumns(TShellEntitySection::shServers, ServerMetricDefs());
    ExpectChartsReadTheirColumns(TShellEntitySection::shUsers, UserMetricDefs());
    ExpectChartsReadTheirColumns(TShellEntitySection::shProcesses, ProcessMetricDefs());
}

// The chart options store metrics by id and by index: the ids and their order stay as saved files know them.
TEST(WTSGraphCatalogue, IdsInTheirStoredOrder)
{
    // A position in these lists is the stored index: among the users, tcp_rtt is 6. An id inserted
    // before it would make a saved 6 select another metric, so a new id belongs at the end of its
    // list.
    const std::vector<std::pair<TShellEntitySection, QStringList>> expected = {
        {TShellEntitySection::shServers,
         {"cpu",
          "memory",
          "memory_percent",
          "memory_available",
          "processes",
          "sessions",
          "users",
          "users_active",
          "users_idle",
          "users_disconnected",
          "bytes_in",
          "bytes_out",
          "disk_free_percent",
          "disk_free_mb",
          "disk_read_speed",
          "disk_write_speed",
          "disk_busy_percent",
          "disk_queue_length",
          "network_bytes_received",
          "network_bytes_sent",
          "pagefile_usage_percent",
          "avg_tcp_rtt",
          "avg_output_fps",
          "avg_input_fps",
          "avg_frame_quality",
          "median_connection_quality"}},
        {TShellEntitySection::shUsers,
         {"cpu",
          "memory",
          "memory_percent",
          "processes",
          "bytes_in",
          "bytes_out",
          "tcp_rtt",
          "tcp_bandwidth",
          "output_fps",
          "input_fps",
          "frame_quality",
          "loss_rate",
          "retransmission_rate",
          "fec_rate",
          "frames_skipped_client",
          "frames_skipped_network",
          "frames_skipped_server",
          "avg_encoding_time",
          "handles",
          "threads",
          "connection_quality"}},
        {TShellEntitySection::shProcesses, {"cpu", "memory", "memory_percent", "pagefile", "threads", "handles"}},
    };
    for (const auto& [list, ids] : expected)
    {
        // The ids are collected before comparing, so a missing or additional metric fails too, and
        // the message shows both lists in full.
        QStringList actual;
        for (int32_t index = 0; index < GetMetricCount(list); ++index)
            actual << GetMetricDef(list, index).Id;
        EXPECT_EQ(actual, ids) << "list " << int(list);
    }
}
