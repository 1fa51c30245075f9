// Group 2 of a refresh: the processes, their owners and the CPU times of the refresh before.
#include "WTS.Server.DataUpdate.h"

#include "Common.SidCache.h"
#include "Logging.Logger.h"
#include "WTS.Server.DataUpdate.Internal.h"

namespace WTSDataUpdate
{
// Distinct SIDs kept at most; a server never comes near it, the bound only caps odd data.
constexpr size_t MaxOwners = 4096;

} // namespace WTSDataUpdate

void TWTSDataUpdate::RememberProcessCPUTimes()
{
    FPrevProcessCPUTime.clear();
    FPrevProcessCPUTime.reserve(FProcesses.size());
    for (const auto& [id, process] : FProcesses)
        FPrevProcessCPUTime.emplace_back(id, process.UserTime + process.KernelTime);
}

void TWTSDataUpdate::EnumerateServerProcesses()
{
    std::vector<platform::WtsProcessInfoEx> processes;
    if (!platform::WtsApi()->EnumerateProcessesEx(FServerHandle, platform::WtsAnySession, processes))
        WTSDataUpdate::RaiseApiError("Couldn't enumerate processes (0x%.8x): %s", platform::GetLastError());
    auto idOf = [](const platform::WtsProcessInfoEx& info) { return info.ProcessId; };
    WTSDataUpdate::SortByKey(processes, idOf);
    WTSDataUpdate::MergeRecords(FProcesses, processes, idOf,
                                [this](TWTSProcessData& process, const platform::WtsProcessInfoEx& info)
                                {
                                    const TProcessOwner& owner = OwnerOf(info);
                                    process.Assign(info, owner.SidString, owner.UserName);
                                });
    if (processes.empty())
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] No processes found"), {FServerName});
    else
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Enumerated %d processes"),
                 {FServerName, int(processes.size())});
}

const TWTSDataUpdate::TProcessOwner& TWTSDataUpdate::OwnerOf(const platform::WtsProcessInfoEx& info)
{
    if (TWTSProcessData::RunsAsLocalSystem(info.ProcessId))
    {
        if (FLocalSystemOwner.Refresh != FRefreshCount)
        {
            if (FLocalSystemOwner.SidString.isEmpty())
                FLocalSystemOwner.SidString = TWTSProcessData::LocalSystemSidText();
            FLocalSystemOwner.UserName = CachedAccountName(FLocalSystemOwner.SidString);
            FLocalSystemOwner.Refresh = FRefreshCount;
        }
        return FLocalSystemOwner;
    }
    static const TProcessOwner noOwner;
    if (info.UserSid.empty())
        return noOwner;
    const std::string_view bytes(reinterpret_cast<const char*>(info.UserSid.data()), info.UserSid.size());
    auto found = FOwners.find(bytes);
    if (found == FOwners.end())
    {
        if (FOwners.size() >= WTSDataUpdate::MaxOwners)
            FOwners.clear();
        found = FOwners.emplace(std::string(bytes), TProcessOwner{SidToString(info.UserSid), QString(), 0}).first;
    }
    TProcessOwner& owner = found->second;
    if (owner.Refresh != FRefreshCount)
    {
        owner.UserName = SidToAccountName(info.UserSid, owner.SidString);
        owner.Refresh = FRefreshCount;
    }
    return owner;
}

