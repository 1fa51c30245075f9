/*
 * Lets a shared SimFarm answer terminal services, security and network management calls, and
 * installs these and the farm's other facets as the process-wide providers. A session or process
 * call turns its server handle into the name stored at opening, then asks the farm by that name.
 * SimWtsApi keeps no state of its own but the handle table, whose lock is not held while the farm
 * is asked. A server therefore has to be opened before use, except for messages to the operator's
 * own session. Results come back through out parameters, the reason for a failure through the last
 * error.
 */
#include "Sim.Providers.h"

#include "Platform.Errors.h"
#include "Sim.Directory.h"
#include "Sim.EventLog.h"

#include <algorithm>
#include <unistd.h>

namespace platform::sim
{
namespace SimProviders
{
// Privileges the program may ask for; the farm has nothing to adjust, so enabling them succeeds.
const char16_t* const KnownPrivileges[] = {u"SeDebugPrivilege",    u"SeShutdownPrivilege", u"SeRemoteShutdownPrivilege",
                                           u"SeSecurityPrivilege", u"SeBackupPrivilege",   u"SeRestorePrivilege"};
} // namespace SimProviders

// The farm decides whether the server can be opened and supplies the name to store, which later
// calls use instead of the caller's spelling. A refusal returns 0 and leaves the table as it was.
WtsHandle SimWtsApi::OpenServer(const std::u16string& serverName)
{
    std::u16string name;
    if (!FFarm->OpenServer(serverName, name))
        return 0;
    std::lock_guard guard(FLock);
    // Handles run 0x1000, 0x1008, 0x1010 and so on. A closed number is not handed out again, so a
    // stale handle fails instead of reaching another server.
    const WtsHandle handle = FNextHandle;
    FNextHandle += 8;
    FHandles[handle] = name;
    SetLastError(ERROR_SUCCESS);
    return handle;
}

void SimWtsApi::CloseServer(WtsHandle server)
{
    std::lock_guard guard(FLock);
    // erase returns how many entries it removed, so closing the same handle twice gives
    // ERROR_INVALID_HANDLE the second time.
    SetLastError(FHandles.erase(server) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
}

size_t SimWtsApi::OpenHandleCount() const
{
    std::lock_guard guard(FLock);
    return FHandles.size();
}

// Copies the name out under the lock, so the caller can go on to the farm without it, even if
// another thread closes the handle meanwhile. An unknown handle leaves the name untouched.
bool SimWtsApi::ServerOf(WtsHandle handle, std::u16string& name) const
{
    std::lock_guard guard(FLock);
    auto found = FHandles.find(handle);
    if (found == FHandles.end())
        return Fail(ERROR_INVALID_HANDLE);
    name = found->second;
    return true;
}

bool SimWtsApi::EnumerateSessionsEx(WtsHandle server, std::vector<WtsSessionInfo1>& sessions)
{
    std::u16string name;
    // The && stops at an unknown handle: the farm is not asked and ERROR_INVALID_HANDLE stays the
    // last error. The other calls of this form rely on the same order.
    return ServerOf(server, name) && FFarm->EnumerateSessions(name, sessions);
}

bool SimWtsApi::QuerySessionInfo(WtsHandle server, uint32_t sessionId, WtsInfo& info)
{
    std::u16string name;
    return ServerOf(server, name) && FFarm->QuerySessionInfo(name, sessionId, info);
}

bool SimWtsApi::QuerySessionInfoEx(WtsHandle server, uint32_t sessionId, WtsInfoExLevel1& info)
{
    std::u16string name;
    return ServerOf(server, name) && FFarm->QuerySessionInfoEx(name, sessionId, info);
}

bool SimWtsApi::QueryClientInfo(WtsHandle server, uint32_t sessionId, WtsClientInfo& info)
{
    std::u16string name;
    return ServerOf(server, name) && FFarm->QueryClientInfo(name, sessionId, info);
}

bool SimWtsApi::SendMessage(WtsHandle server, uint32_t sessionId, const std::u16string& title,
                            const std::u16string& message, uint32_t style, uint32_t timeoutSeconds, uint32_t& response,
                            bool wait)
{
    response = 0;
    // This case has to come before ServerOf, which knows just the handles given out by OpenServer.
    if (server == WtsCurrentServerHandle)
    {
        if (sessionId != WtsCurrentSession && sessionId != FFarm->LocalSessionId())
            return Fail(ERROR_CTX_WINSTATION_NOT_FOUND);
        FFarm->DeliverLocalMessage(title, message, style, timeoutSeconds);
        // The local inbox gives no answer to wait for, so the asynchronous response is returned
        // whatever the wait flag says.
        response = WtsResponseAsync;
        return Succeed();
    }
    std::u16string name;
    if (!ServerOf(server, name) || !FFarm->SendMessage(name, sessionId, title, message, style, timeoutSeconds))
        return false;
    // The farm's users never press a button: a waiting caller gets the time-out answer (IDTIMEOUT).
    response = wait ? 32000 : WtsResponseAsync;
    return true;
}

bool SimWtsApi::EnumerateProcessesEx(WtsHandle server, uint32_t sessionId, std::vector<WtsProcessInfoEx>& processes)
{
    std::u16string name;
    return ServerOf(server, name) && FFarm->EnumerateProcesses(name, sessionId, processes);
}

// The wait flag is ignored here and in LogoffSession: both return with the farm's own result.
bool SimWtsApi::DisconnectSession(WtsHandle server, uint32_t sessionId, bool)
{
    std::u16string name;
    return ServerOf(server, name) && FFarm->DisconnectSession(name, sessionId);
}

bool SimWtsApi::LogoffSession(WtsHandle server, uint32_t sessionId, bool)
{
    std::u16string name;
    return ServerOf(server, name) && FFarm->LogoffSession(name, sessionId);
}

bool SimWtsApi::ShutdownSystem(WtsHandle server, uint32_t flag)
{
    std::u16string name;
    if (!ServerOf(server, name))
        return false;
    // These flags win over a log-off flag given with them. The farm's second argument tells a
    // restart from a stop: reboot passes true, power-off or shutdown alone passes false.
    if (flag & (WtsShutdownReboot | WtsShutdownPowerOff | WtsShutdownShutdown))
        return FFarm->ShutdownServer(name, (flag & WtsShutdownReboot) != 0);
    if (flag & WtsShutdownLogoff)
    {
        std::vector<WtsSessionInfo1> sessions;
        if (!FFarm->EnumerateSessions(name, sessions))
            return false;
        for (const WtsSessionInfo1& session : sessions)
        {
            // Session 0 belongs to the services, and a session without a user name has nobody to
            // log off. The loop runs over a local copy of the list, so ending sessions does not
            // disturb it. A log-off that fails does not change the answer.
            if (session.SessionId != 0 && !session.UserName.empty())
                FFarm->LogoffSession(name, session.SessionId);
        }
        return Succeed();
    }
    // Reached when none of the handled bits is set, a flag of 0 included.
    return Fail(ERROR_INVALID_PARAMETER);
}

bool SimWtsApi::TerminateProcess(WtsHandle server, uint32_t processId, uint32_t)
{
    std::u16string name;
    return ServerOf(server, name) && FFarm->TerminateProcess(name, processId);
}

// Turns the binary SID into its text form, by which the farm looks up the account. A name of 5
// characters needs a capacity of 6; a capacity of 5 gives ERROR_INSUFFICIENT_BUFFER.
bool SimSecurityApi::LookupAccountSid(const std::vector<uint8_t>& sid, size_t nameCapacity, size_t domainCapacity,
                                      std::u16string& name, std::u16string& domain, SidNameUse& use)
{
    std::u16string text;
    if (!ConvertSidToStringSid(sid, text))
        return false;
    // The answer is gathered in locals, so the caller's name, domain and use keep their values
    // when the look-up or a capacity check fails.
    std::u16string foundName;
    std::u16string foundDomain;
    SidNameUse foundUse = SidNameUse::Unknown;
    if (!FFarm->LookupAccount(text, foundDomain, foundName, foundUse))
        return Fail(ERROR_NONE_MAPPED);
    // The capacities include the terminating zero, as the caller's buffers do.
    if (foundName.size() + 1 > nameCapacity || foundDomain.size() + 1 > domainCapacity)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    name = foundName;
    domain = foundDomain;
    use = foundUse;
    return Succeed();
}

// The real id of the running process, which ProcessIdToSessionId compares against.
uint32_t SimSecurityApi::GetCurrentProcessId()
{
    return uint32_t(::getpid());
}

bool SimSecurityApi::ProcessIdToSessionId(uint32_t processId, uint32_t& sessionId)
{
    // No other process has a session here; the ids of the farm's simulated processes are refused
    // too.
    if (processId != GetCurrentProcessId())
        return Fail(ERROR_INVALID_PARAMETER);
    sessionId = FFarm->LocalSessionId();
    return Succeed();
}

// The name has to match exactly, case included. The enable flag is ignored, so switching a known
// privilege off succeeds as well.
bool SimSecurityApi::EnablePrivilege(const std::u16string& privilegeName, bool)
{
    for (const char16_t* known : SimProviders::KnownPrivileges)
        if (privilegeName == known)
            return Succeed();
    return Fail(ERROR_NO_SUCH_PRIVILEGE);
}

// Members are initialized in the order the class declares them, so FWts, FCounters and FRegistry
// have to stay declared before the slots that take them. The accessors then return the very
// objects that are installed. A farm without a directory puts a null pointer in the directory
// slot.
SimFarmInstallation::SimFarmInstallation(const std::shared_ptr<SimFarm>& farm)
    : FFarm(farm), FWts(std::make_shared<SimWtsApi>(farm)), FCounters(std::make_shared<SimPerfCounters>(farm)),
      FRegistry(std::make_shared<SimRegistryApi>(farm)), FWtsSlot(&SetWtsApi, FWts),
      FSecuritySlot(&SetSecurityApi, std::make_shared<SimSecurityApi>(farm)),
      FCountersSlot(&SetPerfCounters, FCounters), FWmiSlot(&SetWmiApi, std::make_shared<SimWmi>(farm)),
      FRegistrySlot(&SetRegistryApi, FRegistry),
      FNetManagementSlot(&SetNetManagementApi, std::make_shared<SimNetManagement>(farm)),
      FSqlClientSlot(&SetSqlClientApi, std::make_shared<SimSqlClient>(farm)),
      FEventLogSlot(&SetEventLogApi, std::make_shared<SimEventLog>(farm)),
      FDirectorySlot(&SetDirectoryApi, farm->Directory() ? NewSimDirectoryApi(farm->Directory()) : nullptr)
{
}

// Sets the providers directly, without the scoped slots of SimFarmInstallation, so nothing puts
// the previous ones back.
void InstallFarm(const std::shared_ptr<SimFarm>& farm)
{
    SetWtsApi(std::make_shared<SimWtsApi>(farm));
    SetSecurityApi(std::make_shared<SimSecurityApi>(farm));
    SetPerfCounters(std::make_shared<SimPerfCounters>(farm));
    SetWmiApi(std::make_shared<SimWmi>(farm));
    SetRegistryApi(std::make_shared<SimRegistryApi>(farm));
    SetNetManagementApi(std::make_shared<SimNetManagement>(farm));
    SetSqlClientApi(std::make_shared<SimSqlClient>(farm));
    SetEventLogApi(std::make_shared<SimEventLog>(farm));
    SetDirectoryApi(farm->Directory() ? NewSimDirectoryApi(farm->Directory()) : nullptr);
}

namespace SimNetManagementNames
{
// Makes a NetBIOS-style name: "web01.farm.example" becomes "WEB01". Without a dot, find returns
// npos and the whole name is taken. Only ASCII letters are raised, by the fixed distance of 32;
// other characters stay as they are.
std::u16string FirstLabelUpper(const std::u16string& name, size_t maxLength)
{
    std::u16string label = name.substr(0, name.find(u'.'));
    if (label.size() > maxLength)
        label.resize(maxLength);
    for (char16_t& c : label)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
    return label;
}
} // namespace SimNetManagementNames

uint32_t SimNetManagement::GetJoinInformation(const std::u16string&, std::u16string& name, NetSetupJoinStatus& status)
{
    // Cleared first, so a machine that is not joined leaves an empty name and the Unknown status.
    name.clear();
    status = NetSetupJoinStatus::Unknown;
    // A farm with a directory that takes this machine in: joined to its domain.
    if (const auto directory = FFarm->Directory(); directory && directory->JoinsLocalMachine())
    {
        name = directory->NetbiosDomain();
        status = NetSetupJoinStatus::DomainName;
        SetLastError(NERR_Success);
        return NERR_Success;
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return ERROR_NOT_SUPPORTED;
}

uint32_t SimNetManagement::WkstaGetInfo100(const std::u16string& server, WkstaInfo100& info)
{
    info = WkstaInfo100();
    std::u16string name = server;
    // rfind with position 0 tests the start of the string alone, so "\\web01" becomes "web01" and
    // later backslashes stay.
    if (name.rfind(u"\\\\", 0) == 0)
        name.erase(0, 2);
    const auto host = FFarm->Server(name);
    // An unknown, an unreachable and a stopped server all look the same to the caller: a bad
    // network path.
    if (!host || !host->Reachable || host->Down)
    {
        SetLastError(ERROR_BAD_NETPATH);
        return ERROR_BAD_NETPATH;
    }
    info.ComputerName = SimNetManagementNames::FirstLabelUpper(host->Name, 15);
    info.LanGroup = SimNetManagementNames::FirstLabelUpper(host->DomainName, 15);
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

// Takes the first server whose domain has the wanted first label, so "farm" and "farm.example"
// both find the domain "farm.example". The computer name and the flags play no part.
uint32_t SimNetManagement::DsGetDcName(const std::u16string&, const std::u16string& domainName, uint32_t,
                                       DomainControllerInfo& info)
{
    info = DomainControllerInfo();
    const std::u16string wanted = SimNetManagementNames::FirstLabelUpper(domainName, 15);
    for (const std::u16string& serverName : FFarm->ServerNames())
    {
        const auto server = FFarm->Server(serverName);
        // An empty wanted name matches nothing and ends in ERROR_NO_SUCH_DOMAIN.
        if (!server || server->DomainName.empty() || wanted.empty() ||
            SimNetManagementNames::FirstLabelUpper(server->DomainName, 15) != wanted)
            continue;
        info.DomainName = server->DomainName;
        info.DnsForestName = server->DomainName;
        // The controller's name is composed, not looked up: "farm.example" gives
        // "\\dc.farm.example".
        info.DomainControllerName = u"\\\\dc." + server->DomainName;
        SetLastError(ERROR_SUCCESS);
        return ERROR_SUCCESS;
    }
    SetLastError(ERROR_NO_SUCH_DOMAIN);
    return ERROR_NO_SUCH_DOMAIN;
}
// Builds the whole matching list on each call and returns one page of it. The resume handle is an
// index into that list, so a caller has to repeat the same arguments, starting from 0.
uint32_t SimNetManagement::ServerEnum(uint32_t serverType, const std::u16string& domain,
                                      std::vector<ServerInfo101>& entries, uint32_t& resumeHandle)
{
    entries.clear();
    const SimBrowseList list = FFarm->BrowseList();
    // SV_TYPE_ALL has every bit set, the domain bit too, yet it asks for machines; hence the
    // second test.
    const bool domainEnum = (serverType & SV_TYPE_DOMAIN_ENUM) != 0 && serverType != SV_TYPE_ALL;
    // An error for the whole list comes before one for domain requests. Either leaves the entries
    // empty and the resume handle unchanged.
    const uint32_t error = list.Error ? list.Error : (domainEnum ? list.DomainEnumError : 0);
    if (error)
    {
        SetLastError(error);
        return error;
    }
    std::vector<ServerInfo101> all;
    if (domainEnum)
    {
        std::vector<std::u16string> seen;
        for (const SimBrowseEntry& entry : list.Entries)
        {
            // Compared in folded form, so "FARM" and "Farm" count as one domain, listed in its
            // first spelling.
            const std::u16string folded = FoldAscii(entry.Domain);
            if (entry.Domain.empty() || std::find(seen.begin(), seen.end(), folded) != seen.end())
                continue;
            seen.push_back(folded);
            ServerInfo101 info;
            info.Name = entry.Domain;
            info.Type = SV_TYPE_DOMAIN_ENUM;
            all.push_back(std::move(info));
        }
    }
    else
    {
        const std::u16string wanted = FoldAscii(domain.empty() ? list.LocalDomain : domain);
        for (const SimBrowseEntry& entry : list.Entries)
        {
            // One shared type bit is enough for a match; a server type of 0 matches no machine.
            if (FoldAscii(entry.Domain) != wanted || (entry.Types & serverType) == 0)
                continue;
            ServerInfo101 info;
            info.Name = entry.Name;
            info.Type = entry.Types;
            info.Comment = entry.Comment;
            all.push_back(std::move(info));
        }
    }
    // Clamped, so a resume handle past the end yields an empty page and success instead of a range
    // beyond the list.
    const size_t start = std::min<size_t>(resumeHandle, all.size());
    // Page size 0 means no paging. With 5 entries and pages of 2, the calls return 2, 2 and 1
    // entries, the first two with ERROR_MORE_DATA.
    const size_t count = list.PageSize ? std::min<size_t>(list.PageSize, all.size() - start) : all.size() - start;
    entries.assign(all.begin() + std::ptrdiff_t(start), all.begin() + std::ptrdiff_t(start + count));
    resumeHandle = uint32_t(start + count);
    const uint32_t code = start + count < all.size() ? ERROR_MORE_DATA : NERR_Success;
    SetLastError(code);
    return code;
}
} // namespace platform::sim
