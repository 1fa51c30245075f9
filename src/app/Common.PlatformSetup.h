// Wires the platform layer into the program: the platform's time source reads the program's
// shared injectable clock (so stepping that clock steps the farm too), and the simulated farm
// answers the platform's facets.
#pragma once

#include "Common.PlatformClock.h"

#include <QString>

#include <memory>

class IProbeResponder;

namespace platform
{
class IDirectory;
}

namespace platform::sim
{
class SimFarm;
class SimFarmInstallation;
} // namespace platform::sim

// "farm.json" in the data folder when it exists and describes a farm; otherwise the built-in demo farm.
std::shared_ptr<platform::sim::SimFarm> LoadProgramFarm(const QString& dataDir);

// The program's set-up while it exists: the platform clock, then the farm from the data folder as the
// provider of every facet it serves and as the responder of the network probes for its servers. A farm
// without a directory leaves the directory to the LDAP client (its servers from ldap.conf or LDAPURI); the
// directory search of the name look-ups runs over whichever answers. Freeing
// it puts back what was installed before, in reverse order; a thread still calling a facet keeps the
// farm alive until its call returns.
class TProgramPlatform
{
public:
    explicit TProgramPlatform(const QString& dataDir);
    ~TProgramPlatform();
    TProgramPlatform(const TProgramPlatform&) = delete;
    TProgramPlatform& operator=(const TProgramPlatform&) = delete;

    const std::shared_ptr<platform::sim::SimFarm>& Farm() const { return FFarm; }

private:
    std::shared_ptr<platform::ITimeSource> FPreviousTime;
    std::shared_ptr<platform::sim::SimFarm> FFarm;
    std::unique_ptr<platform::sim::SimFarmInstallation> FInstallation;
    std::shared_ptr<IProbeResponder> FPreviousResponder;
    std::shared_ptr<platform::IDirectory> FPreviousDirectory;
    bool FDirectoryInstalled = false;
};
