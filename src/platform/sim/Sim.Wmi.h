// WMI of the simulated farm's servers (the IWmi facet).
//
// Namespace "root\cimv2" with the class Win32_OperatingSystem (one object: TotalVisibleMemorySize
// in kilobytes, from the server's physical memory), and the namespaces of the roles a server holds
// (SimServerRoles): Msvm_ComputerSystem of a Hyper-V host (the host and its virtual machines),
// Win32_RDSHServer of a connection broker, SMS_R_System of a configuration-manager site; the Remote
// Desktop settings of SimServer::TerminalServices in "root\cimv2\TerminalServices"
// (Win32_TerminalServiceSetting with SetAllowTSConnections, GetSpecifiedLicenseServerList and
// GetGracePeriodDays; Win32_TSGeneralSetting; Win32_TSRemoteControlSetting with RemoteControl;
// Win32_TSSessionSetting; Win32_TSClientSetting) and, on a licence server, Win32_TSLicenseKeyPack in
// "root\cimv2". Queries are "SELECT <properties> FROM <class>" or "SELECT * FROM <class>", optionally
// with conditions "<property> = 'text'" (or "text"), "<property> = 12" or "<property> <> 12" joined
// by AND; texts are compared with ASCII case ignored. A class listed in SimServer::MissingWmiClasses
// answers no object, one in FailingWmiClasses fails with its HRESULT; further failures and latencies
// are injected with the WmiConnect, WmiQuery and WmiMethod calls (an HRESULT as the error code). An
// unknown, down or unreachable server fails to connect with HResultFromWin32(1722).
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
