// WMI of the simulated farm's servers (the IWmi facet).
//
// Namespace "root\cimv2" with the class Win32_OperatingSystem (one object: TotalVisibleMemorySize
// in kilobytes, from the server's physical memory). Queries are "SELECT <properties> FROM <class>"
// or "SELECT * FROM <class>". A class listed in SimServer::MissingWmiClasses answers no object;
// failures are injected with the WmiConnect and WmiQuery calls (an HRESULT as the error code).
// An unknown, down or unreachable server fails to connect with HResultFromWin32(1722).
// Further classes are added to the class table in Sim.Wmi.cpp.
#pragma once

#include "Platform.Wmi.h"
#include "Sim.Farm.h"

#include <memory>

namespace platform::sim
{
class SimWmi : public IWmi
{
public:
    explicit SimWmi(std::shared_ptr<SimFarm> farm) : FFarm(std::move(farm)) {}

    HResult ConnectServer(const WmiConnectParams& params, std::shared_ptr<IWmiServices>& services) override;

private:
    std::shared_ptr<SimFarm> FFarm;
};
} // namespace platform::sim
