// The simulated farm behind the probe seam: its servers answer name look-ups, pings and port checks
// as the farm says (their 127.x address, reachable unless unreachable or shut down, their latency);
// every other host goes on to the real probes.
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
    bool TryAnswer(const QString& host, TProbeAnswer& answer) override;

private:
    std::shared_ptr<platform::sim::SimFarm> FFarm;
};

// Installs a responder for the farm (nullptr: none) and returns the previous responder.
std::shared_ptr<IProbeResponder> InstallFarmProbeResponder(std::shared_ptr<platform::sim::SimFarm> farm);
