// Wires the platform layer into the program: the platform's time source reads the program's
// shared injectable clock (so stepping that clock steps the farm too), and the simulated farm
// answers the platform's facets.
#pragma once

#include "Platform.Clock.h"

#include <QString>

#include <memory>

namespace platform::sim
{
class SimFarm;
}

// The platform time source that reads CurrentClock() at every call.
class TSharedClockTimeSource : public platform::ITimeSource
{
public:
    uint64_t TickCount() const override;
    uint64_t SystemTimeAsFileTime() const override;
};

// Makes the platform read the shared clock from now on.
void InstallPlatformClock();
// "farm.json" in the data folder when it exists and describes a farm; otherwise the built-in demo farm.
std::shared_ptr<platform::sim::SimFarm> LoadProgramFarm(const QString& dataDir);
// The program's set-up: the platform clock, then the farm from the data folder as the provider of
// every facet it serves and as the responder of the network probes for its servers.
void InstallProgramPlatform(const QString& dataDir);
