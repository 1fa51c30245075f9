/*
 * Looks a host up in the simulated farm and copies its address, reachability and latency into the
 * probe answer.
 */
#include "NetworkUtils.FarmResponder.h"

#include "Common.UnicodeText.h"
#include "sim/Sim.Farm.h"

#include <limits>

TFarmProbeResponder::TFarmProbeResponder(std::shared_ptr<platform::sim::SimFarm> farm) : FFarm(std::move(farm)) {}

bool TFarmProbeResponder::TryAnswer(const QString& host, TProbeAnswer& answer)
{
    QString name = host.trimmed();
    if (name.startsWith(QStringLiteral("\\\\")))
        name.remove(0, 2);
    if (!FFarm || name.isEmpty())
        return false;
    const auto info = FFarm->Host(name.toStdU16String());
    // False leaves the answer untouched and tells the caller to ask the network.
    if (!info)
        return false;
    answer.Address = Utf16Text(info->Address);
    answer.Reachable = info->Reachable;
    // Clamped before the cast: 3000000000 becomes 2147483647 instead of a negative latency.
    answer.LatencyMs = int32_t(std::min<uint32_t>(info->LatencyMs, std::numeric_limits<int32_t>::max()));
    return true;
}
