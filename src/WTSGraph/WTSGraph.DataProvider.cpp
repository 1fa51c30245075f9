#include "WTSGraph.DataProvider.h"

#include "Common.AsciiText.h"
#include "Common.UnicodeText.h"

#include <array>
#include <span>

namespace WTSGraphDataProvider
{
using K = TWTSGraphKind;

constexpr TWTSGraphMetricDef ServerMetrics[] = {
    {1, u"cpu", K::gkPercent, true},
    {2, u"memory", K::gkMemory, false},
    {3, u"memory_percent", K::gkPercent, true},
    {4, u"memory_available", K::gkMemory, false},
    {5, u"processes", K::gkCount, true},
    {12, u"sessions", K::gkCount, false},
    {6, u"users", K::gkCount, true},
    {7, u"users_active", K::gkCount, true},
    {8, u"users_idle", K::gkCount, false},
    {9, u"users_disconnected", K::gkCount, false},
    {10, u"bytes_in", K::gkSpeed, true},
    {11, u"bytes_out", K::gkSpeed, true},
    {13, u"disk_free_percent", K::gkPercent, true},
    {14, u"disk_free_mb", K::gkSize, false},
    {15, u"disk_read_speed", K::gkSpeed, true},
    {16, u"disk_write_speed", K::gkSpeed, true},
    {20, u"disk_busy_percent", K::gkPercent, false},
    {21, u"disk_queue_length", K::gkCount, false},
    {17, u"network_bytes_received", K::gkSpeed, true},
    {18, u"network_bytes_sent", K::gkSpeed, true},
    {22, u"pagefile_usage_percent", K::gkPercent, false},
    {23, u"avg_tcp_rtt", K::gkCount, false},
    {24, u"avg_output_fps", K::gkCount, false},
    {25, u"avg_input_fps", K::gkCount, false},
    {26, u"avg_frame_quality", K::gkPercent, false},
    {27, u"median_connection_quality", K::gkPercent, true},
};

constexpr TWTSGraphMetricDef UserMetrics[] = {
    {3, u"cpu", K::gkPercent, true},
    {4, u"memory", K::gkMemory, true},
    {5, u"memory_percent", K::gkPercent, true},
    {2, u"processes", K::gkCount, true},
    {17, u"bytes_in", K::gkSpeed, true},
    {18, u"bytes_out", K::gkSpeed, true},
    {26, u"tcp_rtt", K::gkCount, true},
    {27, u"tcp_bandwidth", K::gkSpeed, true},
    {28, u"output_fps", K::gkCount, true},
    {29, u"input_fps", K::gkCount, false},
    {30, u"frame_quality", K::gkPercent, false},
    {31, u"loss_rate", K::gkPercent, true},
    {32, u"retransmission_rate", K::gkPercent, false},
    {33, u"fec_rate", K::gkPercent, false},
    {34, u"frames_skipped_client", K::gkCount, false},
    {35, u"frames_skipped_network", K::gkCount, false},
    {36, u"frames_skipped_server", K::gkCount, false},
    {37, u"avg_encoding_time", K::gkCount, false},
    {38, u"handles", K::gkCount, true},
    {39, u"threads", K::gkCount, true},
    {42, u"connection_quality", K::gkPercent, true},
};

constexpr TWTSGraphMetricDef ProcessMetrics[] = {
    {6, u"cpu", K::gkPercent, true},    {8, u"memory", K::gkMemory, true},  {9, u"memory_percent", K::gkPercent, true},
    {11, u"pagefile", K::gkSize, true}, {13, u"threads", K::gkCount, true}, {14, u"handles", K::gkCount, true},
};

std::span<const TWTSGraphMetricDef> Table(TShellEntitySection list)
{
    switch (list)
    {
    case TShellEntitySection::shServers:
        return ServerMetrics;
    case TShellEntitySection::shUsers:
        return UserMetrics;
    default:
        return ProcessMetrics;
    }
}
} // namespace WTSGraphDataProvider

using namespace WTSGraphDataProvider;

int32_t GetMetricCount(TShellEntitySection list)
{
    return int32_t(Table(list).size());
}

const TWTSGraphMetricDef& GetMetricDef(TShellEntitySection list, int32_t index)
{
    return Table(list)[size_t(index)];
}

int32_t FindMetricIndex(TShellEntitySection list, const QString& id)
{
    if (id.isEmpty())
        return -1;
    const auto table = Table(list);
    for (size_t i = 0; i < table.size(); ++i)
        if (SameTextAscii(Utf16Text(table[i].Id), id))
            return int32_t(i);
    return -1;
}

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

QString MetricIdOf(TEntityType entityType, int32_t index)
{
    const TShellEntitySection list = MetricTableOf(entityType);
    return index >= 0 && index < GetMetricCount(list) ? Utf16Text(GetMetricDef(list, index).Id) : QString();
}

int32_t MetricColumnOf(TEntityType entityType, int32_t index)
{
    const TShellEntitySection list = MetricTableOf(entityType);
    return index >= 0 && index < GetMetricCount(list) ? GetMetricDef(list, index).ColumnIndex : -1;
}
