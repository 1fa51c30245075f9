/*
 * Holds the catalogues of metrics that can be charted for servers, users and processes, and
 * answers lookups in them by index or by series id. Each catalogue joins a fixed list of columns
 * with the metric rows of that list, which supply the series ids. Table builds the three on first
 * use and the lookups read from it. MetricIdOf and MetricColumnOf start from an entity type, which
 * MetricTableOf first turns into one of the three lists.
 */
#include "WTSGraph.DataProvider.h"

#include "Common.AsciiText.h"
#include "WTS.Columns.h"
#include "WTS.MetricDefs.h"
#include "WTS.Processes.h"
#include "WTS.Servers.h"
#include "WTS.Users.h"

#include <span>
#include <vector>

namespace WTSGraphDataProvider
{
using K = TWTSGraphKind;

// A chart metric by its column: the column's metric row names the series it writes.
struct TChartedColumn
{
    // Must be a column of the list the table belongs to: sc columns in ServerCharts, uc in
    // UserCharts, pc in ProcessCharts. Catalogue looks it up among that list's metric rows only.
    int32_t Column;
    TWTSGraphKind GraphKind;
    bool DefaultVisible;
};

// A row's position is the metric index the functions below take and return, so inserting or moving
// a row changes the index of those around it; the series id does not depend on the order.
constexpr TChartedColumn ServerCharts[] = {
    {scCPUUsage, K::gkPercent, true},
    {scMemoryUsage, K::gkMemory, false},
    {scMemoryPercent, K::gkPercent, true},
    {scMemoryAvailable, K::gkMemory, false},
    {scProcesses, K::gkCount, true},
    {scSessions, K::gkCount, false},
    {scUsers, K::gkCount, true},
    {scActiveUsers, K::gkCount, true},
    {scIdleUsers, K::gkCount, false},
    {scDisconnectedUsers, K::gkCount, false},
    {scRdpReceived, K::gkSpeed, true},
    {scRdpSent, K::gkSpeed, true},
    {scDiskFreePercent, K::gkPercent, true},
    {scDiskFree, K::gkSize, false},
    {scDiskRead, K::gkSpeed, true},
    {scDiskWrite, K::gkSpeed, true},
    {scDiskBusy, K::gkPercent, false},
    {scDiskQueue, K::gkCount, false},
    {scNetworkReceived, K::gkSpeed, true},
    {scNetworkSent, K::gkSpeed, true},
    {scPagefilePercent, K::gkPercent, false},
    {scAvgTcpRtt, K::gkCount, false},
    {scAvgOutputFps, K::gkCount, false},
    {scAvgInputFps, K::gkCount, false},
    {scAvgFrameQuality, K::gkPercent, false},
    {scConnectionQuality, K::gkPercent, true},
};

constexpr TChartedColumn UserCharts[] = {
    {ucCPUUsage, K::gkPercent, true},
    {ucMemoryUsage, K::gkMemory, true},
    {ucMemoryPercent, K::gkPercent, true},
    {ucProcessCount, K::gkCount, true},
    {ucRdpReceived, K::gkSpeed, true},
    {ucRdpSent, K::gkSpeed, true},
    {ucTcpRtt, K::gkCount, true},
    {ucTcpBandwidth, K::gkSpeed, true},
    {ucOutputFps, K::gkCount, true},
    {ucInputFps, K::gkCount, false},
    {ucFrameQuality, K::gkPercent, false},
    {ucLossRate, K::gkPercent, true},
    {ucRetransmissionRate, K::gkPercent, false},
    {ucFecRate, K::gkPercent, false},
    {ucSkippedClient, K::gkCount, false},
    {ucSkippedNetwork, K::gkCount, false},
    {ucSkippedServer, K::gkCount, false},
    {ucEncodingTime, K::gkCount, false},
    {ucHandles, K::gkCount, true},
    {ucThreads, K::gkCount, true},
    {ucConnectionQuality, K::gkPercent, true},
};

constexpr TChartedColumn ProcessCharts[] = {
    {pcCPUUsage, K::gkPercent, true}, {pcMemoryUsage, K::gkMemory, true}, {pcMemoryPercent, K::gkPercent, true},
    {pcPagefile, K::gkSize, true},    {pcThreads, K::gkCount, true},      {pcHandles, K::gkCount, true},
};

// Produces one definition per chart row, in the same order. A column without a metric row keeps
// its place with an empty id, so the indexes after it don't shift.
template <class TEntity>
std::vector<TWTSGraphMetricDef> Catalogue(std::span<const TChartedColumn> charts,
                                          const std::vector<TWTSMetricDef<TEntity>>& rows)
{
    std::vector<TWTSGraphMetricDef> table;
    table.reserve(charts.size());
    for (const TChartedColumn& chart : charts)
    {
        const TWTSMetricDef<TEntity>* row = MetricOfColumn(rows, chart.Column);
        table.push_back({chart.Column, row ? row->SeriesId : QString(), chart.GraphKind, chart.DefaultVisible});
    }
    return table;
}

std::span<const TWTSGraphMetricDef> Table(TShellEntitySection list)
{
    // All three catalogues are built on the first call, whichever list is asked for. They are
    // constant and live until the program ends, so the spans and references handed out stay valid.
    static const std::vector<TWTSGraphMetricDef> servers = Catalogue(ServerCharts, ServerMetricDefs());
    static const std::vector<TWTSGraphMetricDef> users = Catalogue(UserCharts, UserMetricDefs());
    static const std::vector<TWTSGraphMetricDef> processes = Catalogue(ProcessCharts, ProcessMetricDefs());
    switch (list)
    {
    case TShellEntitySection::shServers:
        return servers;
    case TShellEntitySection::shUsers:
        return users;
    default:
        return processes;
    }
}
} // namespace WTSGraphDataProvider

using namespace WTSGraphDataProvider;

int32_t GetMetricCount(TShellEntitySection list)
{
    return int32_t(Table(list).size());
}

// The index is not checked: it must be from 0 to GetMetricCount(list) - 1. MetricIdOf and
// MetricColumnOf test the range before they call this.
const TWTSGraphMetricDef& GetMetricDef(TShellEntitySection list, int32_t index)
{
    return Table(list)[size_t(index)];
}

int32_t FindMetricIndex(TShellEntitySection list, const QString& id)
{
    // Without this test an empty id would match the first row whose column has no series.
    if (id.isEmpty())
        return -1;
    const auto table = Table(list);
    for (size_t i = 0; i < table.size(); ++i)
        if (SameTextAscii(table[i].Id, id))
            return int32_t(i);
    return -1;
}

// Sessions share the user metrics; a type that is neither server, user nor session gets the
// process metrics.
TShellEntitySection MetricTableOf(TEntityType entityType)
{
    switch (entityType)
    {
    case TEntityType::etServer:
        return TShellEntitySection::shServers;
    case TEntityType::etUser:
    case TEntityType::etSession:
        return TShellEntitySection::shUsers;
    default:
        return TShellEntitySection::shProcesses;
    }
}

// An index outside the table gives an empty id. The process table has 6 rows, so index 5 gives the
// id of pcHandles and index 6 an empty text, which FindMetricIndex in turn answers with -1.
QString MetricIdOf(TEntityType entityType, int32_t index)
{
    const TShellEntitySection list = MetricTableOf(entityType);
    return index >= 0 && index < GetMetricCount(list) ? GetMetricDef(list, index).Id : QString();
}

// Turns a position in the catalogue into a column of the list, which are different numberings:
// index 3 for a user or a session gives ucProcessCount. An index outside the table gives -1.
int32_t MetricColumnOf(TEntityType entityType, int32_t index)
{
    const TShellEntitySection list = MetricTableOf(entityType);
    return index >= 0 && index < GetMetricCount(list) ? GetMetricDef(list, index).ColumnIndex : -1;
}
