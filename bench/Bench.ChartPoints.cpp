// The chart points of one refresh tick at the largest farm the live lists are built for: a point for each of 500
// servers and for the 10,000 sessions and processes the user charts (ten of each per server), each
// appended to a full series (of 30 points here, to keep the memory of 10,500 series small). The points are read from
// the metric rows of the three lists; next to them the same points written out by hand, a literal id and field per
// metric, as a fixed list would.
#include <benchmark/benchmark.h>

#include "Bench.Application.h"
#include "Graph.TimeSeries.h"
#include "WTS.LiveLists.h"
#include "WTS.MetricDefs.h"

#include <memory>
#include <vector>

namespace BenchChartPoints
{
// Builds one farm of made-up servers, sessions and processes on first use and keeps it for the
// whole run, so both benchmarks read the same items. RunTicks prepares full series, then times
// ticks that turn each charted item into a point and append it. Its template flag picks the
// RowsPoint overloads, which go through the metric definitions, or the HandWrittenPoint overloads.
// Both sets must cover the same metrics, or the two timings compare different amounts of work.
constexpr int Servers = 500;
constexpr int SessionsPerServer = 100;
constexpr int ProcessesPerServer = 200;
// Farm() picks every 7th session and every 13th process, so this may not go above 15: a 16th
// session would be index 15 * 7 = 105, past the 100 sessions of a server.
constexpr int ChartedPerServer = 10;
constexpr int SeriesCapacity = 30;

// The vectors hold plain pointers to items that live in Lists, gathered once while the farm is
// built. Removing or rebuilding items later would leave them dangling.
struct TFarm
{
    TWTSLiveLists Lists;
    std::vector<TWTServer*> ServerItems;
    std::vector<TWTSUser*> Sessions;
    std::vector<TWTSProcess*> Processes;
};

TFarm& Farm()
{
    // The lambda runs once, on the first call. The benchmark library may call a benchmark function
    // several times while it settles on an iteration count, and those calls reuse this farm
    // instead of building 500 servers again.
    static std::unique_ptr<TFarm> farm = []
    {
        BenchApplication();
        auto made = std::make_unique<TFarm>();
        for (int s = 0; s < Servers; ++s)
        {
            // The number is padded to three digits: s = 7 gives RDSH007.
            TWTServer* server = made->Lists.AddServer(QStringLiteral("RDSH%1").arg(s, 3, 10, QLatin1Char('0')), {});
            TWTSServerData data;
            data.CountersValid = data.SessionsValid = data.ProcessesValid = true;
            data.MemoryTotal = 64ull << 30;
            // From 20 to 49 GiB of the 64 are in use, so the unsigned subtraction below cannot
            // wrap. For s = 0 the percentage is 20 / 64 = 31.25.
            data.MemoryUsage = (20ull + s % 30) << 30;
            data.MemoryAvailable = data.MemoryTotal - data.MemoryUsage;
            data.MemoryUsagePercent = 100.0 * double(data.MemoryUsage) / double(data.MemoryTotal);
            // 37 shares no factor with 100, so a hundred servers in a row take each value from 0
            // to 99 once: 0, 37, 74, 11 and so on.
            data.CPUUsage = (s * 37) % 100;
            data.DiskFreeSpacePercent = 10 + s % 60;
            data.DiskFreeMB = 20000 + s;
            data.AvgTcpRtt = 20 + s % 50;
            data.MedianConnectionQualityScore = 60 + s % 40;
            TWTSServerSnapshot snapshot;
            snapshot.Sequence = uint64_t(s) + 1;
            snapshot.Status = TRetrieveStatus::rsAllSucceeded;
            snapshot.ServerData = data;
            server->SetUpdateStatus(TRetrieveStatus::rsAllSucceeded);
            server->ApplyUpdateData(snapshot);
            TWTSUserMap users;
            for (int u = 0; u < SessionsPerServer; ++u)
            {
                TWTSUserData d;
                d.SessionId = uint32_t(u + 1);
                d.UserName = QStringLiteral("user%1").arg(u);
                d.CPUUsage = u % 13;
                d.MemoryUsage = uint64_t(100 + u) << 20;
                // Agrees with the processes made below: 200 of them over 100 sessions is two each.
                d.CountProcesses = 2;
                d.TcpRtt = 10 + u % 100;
                d.OutputFps = 10 + u % 20;
                users[d.SessionId] = d;
            }
            server->UserList()->UpdateListFromData(&users);
            TWTSProcessMap processes;
            for (int p = 0; p < ProcessesPerServer; ++p)
            {
                TWTSProcessData d;
                // Distinct ids from 8 to 804 in steps of four. A repeated id would overwrite an
                // entry of the map and leave fewer processes.
                d.ProcessId = uint32_t(4 * p + 8);
                // Ids start at 1, as the session ids above do, so p = 0 and p = 100 both belong to
                // session 1.
                d.SessionId = uint32_t(p % SessionsPerServer + 1);
                d.ProcessName = QStringLiteral("app%1.exe").arg(p % 10);
                d.NumberOfThreads = uint32_t(10 + p % 40);
                d.HandleCount = uint32_t(200 + p * 3);
                d.CPUUsage = (p % 17) * 0.3;
                d.MemoryUsage = uint64_t(50 + p) << 20;
                processes[d.ProcessId] = d;
            }
            server->ProcessList()->UpdateListFromData(&processes);
            made->ServerItems.push_back(server);
            for (int i = 0; i < ChartedPerServer; ++i)
            {
                // Done after both lists are filled, since the index goes up to 63 here and to 117
                // for the processes.
                made->Sessions.push_back(server->UserList()->Items()[size_t(i) * 7].get());
                made->Processes.push_back(server->ProcessList()->Items()[size_t(i) * 13].get());
            }
        }
        return made;
    }();
    return *farm;
}

// The points written out by hand: a literal id and the field beside it for every metric.
std::vector<TMetricValue> HandWrittenPoint(const TWTServer& server)
{
    // Either list can be null. Its metrics are then left out of the point, not written as zeros.
    const TWTSUserList* users = server.CurrentUserList();
    const TWTSProcessList* processes = server.CurrentProcessList();
    const TWTSServerData& d = server.Data();
    std::vector<TMetricValue> point;
    if (processes)
        point.emplace_back(QStringLiteral("processes"), processes->Count());
    if (users)
    {
        // Summed from the three states, while the users metric below takes Count(), so the two
        // need not be equal.
        point.emplace_back(QStringLiteral("sessions"),
                           users->CountActive() + users->CountIdle() + users->CountDisconnected());
        point.emplace_back(QStringLiteral("users"), users->Count());
        point.emplace_back(QStringLiteral("users_active"), users->CountActive());
        point.emplace_back(QStringLiteral("users_idle"), users->CountIdle());
        point.emplace_back(QStringLiteral("users_disconnected"), users->CountDisconnected());
    }
    if (server.HasCurrentCounters())
    {
        // One insert lets the vector grow once for all 18 values. The integer fields become
        // double, which is exact for whole numbers up to 2^53, far above the 64 GiB used here.
        point.insert(point.end(), {{QStringLiteral("cpu"), d.CPUUsage},
                                   {QStringLiteral("memory_available"), double(d.MemoryAvailable)},
                                   {QStringLiteral("bytes_in"), d.RDPReceivedRate},
                                   {QStringLiteral("bytes_out"), d.RDPSendRate},
                                   {QStringLiteral("disk_free_percent"), d.DiskFreeSpacePercent},
                                   {QStringLiteral("disk_free_mb"), double(d.DiskFreeMB)},
                                   {QStringLiteral("disk_read_speed"), d.LogicalDiskReadSpeed},
                                   {QStringLiteral("disk_write_speed"), d.LogicalDiskWriteSpeed},
                                   {QStringLiteral("network_bytes_received"), d.NetworkBytesReceivedSpeed},
                                   {QStringLiteral("network_bytes_sent"), d.NetworkBytesSentSpeed},
                                   {QStringLiteral("disk_busy_percent"), d.DiskBusyPercent},
                                   {QStringLiteral("disk_queue_length"), d.DiskQueueLength},
                                   {QStringLiteral("pagefile_usage_percent"), d.PagefileUsagePercent},
                                   {QStringLiteral("avg_tcp_rtt"), d.AvgTcpRtt},
                                   {QStringLiteral("avg_output_fps"), d.AvgOutputFps},
                                   {QStringLiteral("avg_input_fps"), d.AvgInputFps},
                                   {QStringLiteral("avg_frame_quality"), d.AvgFrameQuality},
                                   {QStringLiteral("median_connection_quality"), d.MedianConnectionQualityScore}});
        // With no total a percentage has no base, so both memory values are omitted. A complete
        // server point has 1 + 5 + 18 + 2 = 26 values.
        if (d.MemoryTotal != 0)
        {
            point.emplace_back(QStringLiteral("memory"), double(d.MemoryUsage));
            point.emplace_back(QStringLiteral("memory_percent"), d.MemoryUsagePercent);
        }
    }
    return point;
}

// Nothing is conditional here: a session gives 21 values every time, including fields the farm
// never sets. The braced values are copied into the vector, because an initializer list cannot be
// moved from.
std::vector<TMetricValue> HandWrittenPoint(const TWTSUser& user)
{
    const TWTSUserData& d = user.Data();
    return {{QStringLiteral("cpu"), d.CPUUsage},
            {QStringLiteral("memory"), double(d.MemoryUsage)},
            {QStringLiteral("memory_percent"), d.MemoryUsagePercent},
            {QStringLiteral("processes"), double(d.CountProcesses)},
            {QStringLiteral("bytes_in"), d.RDPReceivedRate},
            {QStringLiteral("bytes_out"), d.RDPSendRate},
            {QStringLiteral("tcp_rtt"), d.TcpRtt},
            {QStringLiteral("tcp_bandwidth"), d.TcpBandwidth},
            {QStringLiteral("output_fps"), d.OutputFps},
            {QStringLiteral("input_fps"), d.InputFps},
            {QStringLiteral("frame_quality"), d.FrameQuality},
            {QStringLiteral("loss_rate"), d.LossRate},
            {QStringLiteral("retransmission_rate"), d.RetransmissionRate},
            {QStringLiteral("fec_rate"), d.FecRate},
            {QStringLiteral("frames_skipped_client"), d.FramesSkippedClient},
            {QStringLiteral("frames_skipped_network"), d.FramesSkippedNetwork},
            {QStringLiteral("frames_skipped_server"), d.FramesSkippedServer},
            {QStringLiteral("avg_encoding_time"), d.AvgEncodingTime},
            {QStringLiteral("handles"), double(d.HandleCount)},
            {QStringLiteral("threads"), double(d.ThreadCount)},
            {QStringLiteral("connection_quality"), d.ConnectionQualityScore}};
}

// The smallest point, with six values. One tick writes up to 500 * 26 + 5,000 * 21 + 5,000 * 6 =
// 148,000 values.
std::vector<TMetricValue> HandWrittenPoint(const TWTSProcess& process)
{
    const TWTSProcessData& d = process.Data();
    return {{QStringLiteral("cpu"), d.CPUUsage},
            {QStringLiteral("memory"), double(d.MemoryUsage)},
            {QStringLiteral("memory_percent"), d.MemoryUsagePercent},
            {QStringLiteral("threads"), double(d.NumberOfThreads)},
            {QStringLiteral("pagefile"), double(d.PagefileUsage)},
            {QStringLiteral("handles"), double(d.HandleCount)}};
}

// The overloads differ only in the table they pass, so RunTicks can use one name for every kind of
// item. A metric added to a table needs no change here, but HandWrittenPoint has to be extended by
// hand.
std::vector<TMetricValue> RowsPoint(const TWTServer& server)
{
    return MetricSeriesPoint(ServerMetricDefs(), server);
}

std::vector<TMetricValue> RowsPoint(const TWTSUser& user)
{
    return MetricSeriesPoint(UserMetricDefs(), user);
}

std::vector<TMetricValue> RowsPoint(const TWTSProcess& process)
{
    return MetricSeriesPoint(ProcessMetricDefs(), process);
}

// One tick: every server's point and every charted session's and process's, each into a series of its own
// that is full (so each append drops the oldest point).
template <bool FromRows> void RunTicks(benchmark::State& state)
{
    TFarm& farm = Farm();
    // 500 + 5,000 + 5,000 = 10,500 series, one for each charted item.
    const size_t count = farm.ServerItems.size() + farm.Sessions.size() + farm.Processes.size();
    std::vector<TTimeSeries> series(count);
    for (TTimeSeries& one : series)
        one.SetMaxCapacity(SeriesCapacity);
    // The loops keep a fixed order, so an index means the same item on every tick: 0 to 499
    // servers, up to 5,499 sessions, up to 10,499 processes. FromRows is a compile-time constant;
    // both sides must compile to the same type, but only the chosen one is called.
    auto tick = [&](double time)
    {
        size_t i = 0;
        for (const TWTServer* server : farm.ServerItems)
            series[i++].AddPointQuietly(time, FromRows ? RowsPoint(*server) : HandWrittenPoint(*server));
        for (const TWTSUser* user : farm.Sessions)
            series[i++].AddPointQuietly(time, FromRows ? RowsPoint(*user) : HandWrittenPoint(*user));
        for (const TWTSProcess* process : farm.Processes)
            series[i++].AddPointQuietly(time, FromRows ? RowsPoint(*process) : HandWrittenPoint(*process));
    };
    int t = 0;
    // Fills the series outside the timing, with times 0 to 29. Without this the first timed ticks
    // would append to series that still have room, which is different work.
    for (; t < SeriesCapacity; ++t)
        tick(t);
    // t carries on from the filling loop and is raised before use, so time only moves forward: the
    // first timed point has time 31.
    for (auto _ : state)
        tick(++t);
    state.counters["series"] = double(count);
}
} // namespace BenchChartPoints

static void BM_ChartPointsFromMetricRows(benchmark::State& state)
{
    BenchChartPoints::RunTicks<true>(state);
}
// Two seconds at least, above the library's default, so the mean rests on more ticks.
BENCHMARK(BM_ChartPointsFromMetricRows)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void BM_ChartPointsHandWritten(benchmark::State& state)
{
    // Uses the same farm and the same series setup as the run above, so a difference in time comes
    // from how the points are made.
    BenchChartPoints::RunTicks<false>(state);
}
BENCHMARK(BM_ChartPointsHandWritten)->Unit(benchmark::kMillisecond)->MinTime(2.0);
