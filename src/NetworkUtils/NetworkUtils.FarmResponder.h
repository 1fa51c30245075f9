// The simulated farm behind the probe seam: its servers resolve to their 127.x addresses and answer
// pings and port checks as the farm says (reachable, latency); every other host goes to the network.
#pragma once

#include "NetworkUtils.ProbeResponder.h"

#include <memory>

namespace platform::sim
{
class SimFarm;
}

class TFarmProbeResponder : public IProbeResponder
{
public:
    explicit TFarmProbeResponder(std::shared_ptr<platform::sim::SimFarm> farm);
    // Found by name, alias or address, ASCII case ignored; a leading "\\" is ignored.
    bool TryAnswer(const QString& host, TProbeAnswer& answer) override;

private:
    std::shared_ptr<platform::sim::SimFarm> FFarm;
};
