// Wires the platform layer into the program: the platform's time source reads the program's
// shared injectable clock (so stepping that clock steps the farm too), and the simulated farm
// answers the platform's facets.
#pragma once

#include "Common.PlatformClock.h"

#include <QString>

#include <memory>

namespace platform::sim
{
class SimFarm;
}

// "farm.json" in the data folder when it exists and describes a farm; otherwise the built-in demo farm.
std::shared_ptr<platform::sim::SimFarm> LoadProgramFarm(const QString& dataDir);
// The program's set-up: the platform clock, then the farm from the data folder as the provider of
// every facet it serves and as the responder of the network probes for its servers.
void InstallProgramPlatform(const QString& dataDir);
