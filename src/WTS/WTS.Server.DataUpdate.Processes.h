// The second collection group of a refresh: the processes of a server, their owners (SID text and
// account, cached by SID) and the CPU time each used since the refresh before.
//
// Owned by one TWTSDataUpdate and used only by the thread that runs its refresh (a scheduler
// worker), under the collector's refresh lock; the records are read after the refresh by the same
// worker, which copies them into the snapshot for the main thread.
#pragma once

#include "WTS.Types.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TWTSProcessGroup
{
public:
    explicit TWTSProcessGroup(const QString& serverName) : FServerName(serverName) {}

    // Called once at the start of every refresh, before any group runs: remembers whether the
    // processes of the previous refresh are known and starts a new round of owner look-ups.
    void BeginRefresh();
    // Enumerates the processes and merges them into the records, measuring each one's CPU time
    // against the record it had. Throws EWTSApiError when the enumeration fails.
    void Collect(platform::WtsHandle server);
    // Drops the records, as for a refresh whose group did not collect them.
    void Clear() { FProcesses.clear(); }

    TWTSProcessMap& Processes() { return FProcesses; }
    const TWTSProcessMap& Processes() const { return FProcesses; }
    // The processes of the previous refresh were known (the records were not empty when it began).
    bool HadPreviousProcesses() const { return FHadPreviousProcesses; }
    // The CPU time (UserTime + KernelTime) each process of Processes() used since the previous
    // refresh, in the order of Processes(); empty when the group did not collect. A new process, or
    // an id now used by another process, counts with its whole CPU time.
    const std::vector<int64_t>& CPUDeltas() const { return FCPUDeltas; }

private:
    // The owner texts of a process's SID, as TWTSProcessData::Create finds them.
    struct TProcessOwner
    {
        QString SidString;
        QString UserName;
        uint64_t Refresh = 0; // the refresh that last asked the SID cache for UserName
    };
    struct TSidBytesHash
    {
        using is_transparent = void;
        // The SIDs of a server share their authority and most sub-authorities: the last eight bytes (the
        // relative id and the one before) and the length tell them apart at a fraction of a full hash.
        size_t operator()(std::string_view bytes) const
        {
            uint64_t tail = 0;
            const size_t n = std::min<size_t>(bytes.size(), sizeof(tail));
            std::memcpy(&tail, bytes.data() + bytes.size() - n, n);
            return size_t((tail ^ bytes.size()) * 0x9E3779B97F4A7C15ull >> 7);
        }
    };
    const TProcessOwner& OwnerOf(const platform::WtsProcessInfoEx& info);

    QString FServerName;
    TWTSProcessMap FProcesses;
    bool FHadPreviousProcesses = false;
    std::vector<int64_t> FCPUDeltas;
    // Owners by the bytes of their SID: a SID's text never changes, so it is made once; its account
    // is asked of the shared SID cache once per refresh, so that the cache's expiry and retries hold.
    std::unordered_map<std::string, TProcessOwner, TSidBytesHash, std::equal_to<>> FOwners;
    TProcessOwner FLocalSystemOwner;
    // The owner of each session's latest process in this enumeration, by session id (ids beyond
    // the table are looked up alone): a session's processes mostly run as one user, so its owner
    // is tried before the table of all owners. Emptied before every enumeration.
    struct TSessionOwner
    {
        const TProcessOwner* Owner = nullptr;
        std::string_view Sid; // the key's own bytes in FOwners
    };
    static constexpr uint32_t SessionOwnerSlots = 1024;
    std::vector<TSessionOwner> FSessionOwners;
    uint64_t FRefreshCount = 0;
};
