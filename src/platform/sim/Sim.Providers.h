// The platform facets answered by a simulated farm, and their installation as the process-wide
// providers.
#pragma once

#include "Platform.Directory.h"
#include "Platform.EventLog.h"
#include "Platform.NetManagement.h"
#include "Platform.Provider.h"
#include "Platform.Security.h"
#include "Platform.Wts.h"
#include "Sim.Farm.h"
#include "Sim.PerfCounters.h"
#include "Sim.Registry.h"
#include "Sim.SqlClient.h"
#include "Sim.Wmi.h"

#include <map>
#include <memory>
#include <mutex>

namespace platform::sim
{
class SimWtsApi : public IWtsApi
{
public:
    explicit SimWtsApi(std::shared_ptr<SimFarm> farm) : FFarm(std::move(farm)) {}

    WtsHandle OpenServer(const std::u16string& serverName) override;
    void CloseServer(WtsHandle server) override;
    bool EnumerateSessionsEx(WtsHandle server, std::vector<WtsSessionInfo1>& sessions) override;
    bool QuerySessionInfo(WtsHandle server, uint32_t sessionId, WtsInfo& info) override;
    bool QuerySessionInfoEx(WtsHandle server, uint32_t sessionId, WtsInfoExLevel1& info) override;
    bool QueryClientInfo(WtsHandle server, uint32_t sessionId, WtsClientInfo& info) override;
    bool EnumerateProcessesEx(WtsHandle server, uint32_t sessionId, std::vector<WtsProcessInfoEx>& processes) override;
    bool DisconnectSession(WtsHandle server, uint32_t sessionId, bool wait) override;
    bool LogoffSession(WtsHandle server, uint32_t sessionId, bool wait) override;
    // The current server and session stand for the operator's own session: its messages go to the farm's
    // local inbox.
    bool SendMessage(WtsHandle server, uint32_t sessionId, const std::u16string& title, const std::u16string& message,
                     uint32_t style, uint32_t timeoutSeconds, uint32_t& response, bool wait) override;
    bool ShutdownSystem(WtsHandle server, uint32_t flag) override;
    bool TerminateProcess(WtsHandle server, uint32_t processId, uint32_t exitCode) override;

    size_t OpenHandleCount() const;

private:
    bool ServerOf(WtsHandle handle, std::u16string& name) const;

    std::shared_ptr<SimFarm> FFarm;
    mutable std::mutex FLock;
    std::map<WtsHandle, std::u16string> FHandles;
    WtsHandle FNextHandle = 0x1000;
};

class SimSecurityApi : public ISecurityApi
{
public:
    explicit SimSecurityApi(std::shared_ptr<SimFarm> farm) : FFarm(std::move(farm)) {}

    bool LookupAccountSid(const std::vector<uint8_t>& sid, size_t nameCapacity, size_t domainCapacity,
                          std::u16string& name, std::u16string& domain, SidNameUse& use) override;
    uint32_t GetCurrentProcessId() override;
    bool ProcessIdToSessionId(uint32_t processId, uint32_t& sessionId) override;
    bool EnablePrivilege(const std::u16string& privilegeName, bool enable) override;

private:
    std::shared_ptr<SimFarm> FFarm;
};

// Farm servers answer the workstation look-up (name and NetBIOS domain) and their domains the domain
// controller look-up; this machine is not a farm host, so it is joined to no domain unless the farm's
// directory takes it in.
class SimNetManagement : public INetManagement
{
public:
    explicit SimNetManagement(std::shared_ptr<SimFarm> farm) : FFarm(std::move(farm)) {}

    uint32_t GetJoinInformation(const std::u16string& server, std::u16string& name,
                                NetSetupJoinStatus& status) override;
    uint32_t WkstaGetInfo100(const std::u16string& server, WkstaInfo100& info) override;
    uint32_t DsGetDcName(const std::u16string& computerName, const std::u16string& domainName, uint32_t flags,
                         DomainControllerInfo& info) override;
    // The farm's browse list: domains in the order they first appear, machines in list order.
    uint32_t ServerEnum(uint32_t serverType, const std::u16string& domain, std::vector<ServerInfo101>& entries,
                        uint32_t& resumeHandle) override;

private:
    std::shared_ptr<SimFarm> FFarm;
};

// Installs the farm's facets as the process-wide providers for the lifetime of this object and
// puts the previous ones back afterwards.
class SimFarmInstallation
{
public:
    explicit SimFarmInstallation(const std::shared_ptr<SimFarm>& farm);
    const std::shared_ptr<SimFarm>& Farm() const { return FFarm; }
    const std::shared_ptr<SimWtsApi>& Wts() const { return FWts; }
    const std::shared_ptr<SimPerfCounters>& Counters() const { return FCounters; }
    const std::shared_ptr<SimRegistryApi>& Registry() const { return FRegistry; }

private:
    std::shared_ptr<SimFarm> FFarm;
    std::shared_ptr<SimWtsApi> FWts;
    std::shared_ptr<SimPerfCounters> FCounters;
    std::shared_ptr<SimRegistryApi> FRegistry;
    ScopedProvider<IWtsApi> FWtsSlot;
    ScopedProvider<ISecurityApi> FSecuritySlot;
    ScopedProvider<IPerfCounters> FCountersSlot;
    ScopedProvider<IWmi> FWmiSlot;
    ScopedProvider<IRegistryApi> FRegistrySlot;
    ScopedProvider<INetManagement> FNetManagementSlot;
    ScopedProvider<ISqlClient> FSqlClientSlot;
    ScopedProvider<IEventLog> FEventLogSlot;
    // The farm's directory when it has one; otherwise the facet answers that it is not there.
    ScopedProvider<IDirectory> FDirectorySlot;
};

// Installs the farm's facets for the rest of the process (the program's set-up).
void InstallFarm(const std::shared_ptr<SimFarm>& farm);
} // namespace platform::sim
