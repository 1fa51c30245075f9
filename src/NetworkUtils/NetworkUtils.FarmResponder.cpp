#include "NetworkUtils.FarmResponder.h"

#include "sim/Sim.Farm.h"

TFarmProbeResponder::TFarmProbeResponder(std::shared_ptr<platform::sim::SimFarm> farm) : FFarm(std::move(farm)) {}

bool TFarmProbeResponder::TryAnswer(const QString& host, TProbeAnswer& answer)
{
    if (!FFarm)
        return false;
    const std::optional<platform::sim::SimHostInfo> info = FFarm->Host(host.trimmed().toStdU16String());
    if (!info)
        return false;
    answer.Address = QString::fromStdU16String(info->Address);
    answer.Reachable = info->Reachable;
    answer.LatencyMs = int32_t(std::min<uint32_t>(info->LatencyMs, INT32_MAX));
    return true;
}

std::shared_ptr<IProbeResponder> InstallFarmProbeResponder(std::shared_ptr<platform::sim::SimFarm> farm)
{
    return SetProbeResponder(farm ? std::make_shared<TFarmProbeResponder>(std::move(farm)) : nullptr);
}
