#include "WTS.Server.DataUpdate.Processes.h"

#include "Common.SidCache.h"
#include "Logging.Logger.h"
#include "WTS.Server.DataUpdate.Internal.h"

namespace WTSDataUpdate
{
// Distinct SIDs kept at most; a server never comes near it, the bound only caps odd data.
constexpr size_t MaxOwners = 4096;

} // namespace WTSDataUpdate

void TWTSProcessGroup::BeginRefresh()
{
    FHadPreviousProcesses = !FProcesses.empty();
    FCPUDeltas.clear();
    ++FRefreshCount;
}

void TWTSProcessGroup::Collect(platform::WtsHandle server)
{
    // The facet fills the array anew. The array of the refresh thread's last enumeration serves again, so
    // that its memory is kept once a thread, not once a server.
    thread_local std::vector<platform::WtsProcessInfoEx> processes;
    FSessionOwners.clear();
    if (!platform::WtsApi()->EnumerateProcessesEx(server, platform::WtsAnySession, processes))
        WTSDataUpdate::RaiseApiError("Couldn't enumerate processes (0x%.8x): %s", platform::GetLastError());
    auto idOf = [](const platform::WtsProcessInfoEx& info) { return info.ProcessId; };
    WTSDataUpdate::SortByKey(processes, idOf);
    FCPUDeltas.clear();
    FCPUDeltas.reserve(processes.size());
    // The CPU time a record held before its update (-1: the record is new). A repeated id is measured
    // against the time its record held before the first of its items.
    int64_t heldTime = -1;
    int64_t firstHeldTime = -1;
    uint32_t lastId = 0;
    bool any = false;
    WTSDataUpdate::MergeRecords(
        FProcesses, processes, idOf,
        [&](TWTSProcessData& process, const platform::WtsProcessInfoEx& info)
        {
            const bool repeated = any && info.ProcessId == lastId;
            if (!repeated)
                firstHeldTime = heldTime;
            const TProcessOwner& owner = OwnerOf(info);
            process.Assign(info, owner.SidString, owner.UserName);
            const int64_t time = info.UserTime + info.KernelTime;
            const int64_t delta = firstHeldTime >= 0 && time >= firstHeldTime ? time - firstHeldTime : time;
            if (repeated)
                FCPUDeltas.back() = delta;
            else
                FCPUDeltas.push_back(delta);
            lastId = info.ProcessId;
            any = true;
        },
        WTSDataUpdate::TKeepAll(),
        [&](const TWTSProcessData& process, bool existed)
        { heldTime = existed ? process.UserTime + process.KernelTime : -1; });
    FSessionOwners.clear(); // FOwners may be cleared before the next enumeration
    if (processes.empty())
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] No processes found"), {FServerName});
    else
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Enumerated %d processes"),
                 {FServerName, int(processes.size())});
}

const TWTSProcessGroup::TProcessOwner& TWTSProcessGroup::OwnerOf(const platform::WtsProcessInfoEx& info)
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
    TSessionOwner* sessionOwner = nullptr;
    if (info.SessionId < SessionOwnerSlots)
    {
        if (FSessionOwners.size() <= info.SessionId)
            FSessionOwners.resize(info.SessionId + 1);
        sessionOwner = &FSessionOwners[info.SessionId];
        if (sessionOwner->Owner && bytes == sessionOwner->Sid)
            return *sessionOwner->Owner;
    }
    auto found = FOwners.find(bytes);
    if (found == FOwners.end())
    {
        if (FOwners.size() >= WTSDataUpdate::MaxOwners)
        {
            FOwners.clear();
            FSessionOwners.assign(FSessionOwners.size(), TSessionOwner());
        }
        found = FOwners.emplace(std::string(bytes), TProcessOwner{SidToString(info.UserSid), QString(), 0}).first;
    }
    TProcessOwner& owner = found->second;
    if (owner.Refresh != FRefreshCount)
    {
        owner.UserName = SidToAccountName(info.UserSid, owner.SidString);
        owner.Refresh = FRefreshCount;
    }
    if (sessionOwner)
        *sessionOwner = TSessionOwner{&owner, found->first}; // the key's bytes live as long as the entry
    return owner;
}
