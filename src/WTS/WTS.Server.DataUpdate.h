// The collector of one monitored server. One RetrieveData call is one refresh: it connects
// through the Remote Desktop Services facet when no connection is open, collects three groups of
// data (sessions and users; processes; performance counters), computes the derived values and
// keeps the results until the next refresh. A failed group is recorded and the others run.
// The groups live in source files of their own: WTS.Server.DataUpdate.Sessions.cpp, .Processes.cpp
// and .Counters.cpp (with the counter set-up and the physical memory); this file's .cpp holds the
// refresh, the connection and the derived values.
#pragma once

#include "Common.Exception.h"
#include "Platform.PerfCounters.h"
#include "WTS.Types.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The Remote Desktop Services API failed; ErrorCode is the Windows error code.
class EWTSApiError : public Exception
{
public:
    EWTSApiError(uint32_t errorCode, const QString& message) : Exception(message), FErrorCode(errorCode) {}
    uint32_t ErrorCode() const { return FErrorCode; }

private:
    uint32_t FErrorCode;
};

// The code a failure record carries for an exception: the Windows error code of an EWTSApiError,
// 0 for any other exception.
uint32_t ErrorCodeOf(const std::exception& e);

// The performance-counter instance of a session: its window-station name in lower case with the
// last "#" replaced by a blank ("RDP-Tcp#5" is "rdp-tcp 5").
QString CounterInstanceName(const QString& sessionName);

// The physical memory a REG_RESOURCE_LIST describes: the lengths of its memory descriptors (type
// 3) and large-memory descriptors (type 7, shifted by 8, 16 or 32 bits for the flags 0x200, 0x400
// and 0x800). False, with total 0, when a descriptor would run past the data.
bool PhysicalMemoryFromResourceList(const std::vector<uint8_t>& data, uint64_t& total);

// Module finalisation: from now on no counter set-up starts and running ones stop logging; waits
// at most 2000 ms (on the shared clock) for the running ones. True when none is left running.
bool WaitForBackgroundSetups();
// Lets set-ups start again after WaitForBackgroundSetups (a module started anew, as in tests).
void RestartBackgroundSetups();

class IWTSDataUpdate
{
public:
    virtual ~IWTSDataUpdate() = default;
    virtual TRetrieveStatus RetrieveData() = 0;
    virtual void Cancel() = 0;
    virtual void Disconnect() = 0;
    virtual TWTSServerData GetWTSServerData() const = 0;
    virtual const TWTSUserMap& GetUsers() const = 0;
    virtual const TWTSProcessMap& GetProcesses() const = 0;
    virtual TDateTime GetTimestamp() const = 0;
};

// Held by std::shared_ptr: the scheduler's entry, a refreshing worker, a queued notification and
// the counter set-up each keep the collector alive.
//
// Read on worker threads only. The getters take no lock: the results are read while the scheduler
// still holds the server busy, so no refresh overwrites them meanwhile. The worker that ran the
// refresh reads them into the snapshot that reaches the main thread (TWTSServerSnapshot::Build); the
// main thread sees that snapshot, never the collector. (A handler of whole refreshes set through
// OnServerUpdated, which the program does not set, is called before the server is released.)
class TWTSDataUpdate : public IWTSDataUpdate, public std::enable_shared_from_this<TWTSDataUpdate>
{
public:
    // Stores the name (the scheduler's key for the server); nothing is contacted.
    explicit TWTSDataUpdate(const QString& serverName);
    ~TWTSDataUpdate() override;
    TWTSDataUpdate(const TWTSDataUpdate&) = delete;
    TWTSDataUpdate& operator=(const TWTSDataUpdate&) = delete;

    // One refresh, on a scheduler worker. A call while another thread refreshes answers rsSkipped.
    TRetrieveStatus RetrieveData() override;
    // Asks a running refresh to stop at its next cancellation point; does not wait.
    void Cancel() override;
    // Closes the connection and forgets the counter and memory state; does nothing while another
    // thread refreshes (the refreshing thread itself may call it).
    void Disconnect() override;
    void Connect();

    TWTSServerData GetWTSServerData() const override { return FWTSServerData; }
    const TWTSUserMap& GetUsers() const override { return FUsers; }
    const TWTSProcessMap& GetProcesses() const override { return FProcesses; }
    TDateTime GetTimestamp() const override { return FTimestamp; }

    const TWTSSessionMap& Sessions() const { return FSessions; }
    const TWTSUserMap& Users() const { return FUsers; }
    const TWTSProcessMap& Processes() const { return FProcesses; }
    const TWTSServerData& WTSServerData() const { return FWTSServerData; }
    const QString& ServerName() const { return FServerName; }
    TDateTime Timestamp() const { return FTimestamp; }

protected:
    // The performance-counter group and the physical memory (group 3) plug in here; the refresh
    // calls these at fixed points. Without a counter library the counters are never initialised:
    // the group records {cgCounters, 0} and the memory stays unknown.
    virtual void StartBackgroundSetup();    // refresh step 4: start the counter set-up when needed
    virtual bool CounterRetryDue();         // refresh step 3: a failed set-up may be retried now
    virtual bool CountersInitialized();     // refresh step 5
    virtual bool CollectCounterGroup();     // refresh step 9: true when the group counts as succeeded
    virtual void UpdateSessionCounters();   // last step of the derived values
    virtual uint64_t PhysicalMemoryTotal(); // bytes; 0 when unknown
    virtual void ResetCounterState();       // Disconnect: forget the memory, counters and retry times

    void CheckCancelled() const;
    // Runs one group of the refresh: a failure is logged with errorFormat (server, message) and recorded for the
    // group; a cancellation passes through. True when the group counts as succeeded.
    bool RunGroup(TCollectGroup group, const char* errorFormat, const std::function<bool()>& body);
    void AddFailure(TCollectGroup group, uint32_t code, bool isPdh);
    void AddFailure(const TCollectFailure& failure);
    // Clears the counter values and their validity flags of the server record.
    void ResetCounterValues();

    TWTSServerData FWTSServerData;
    TWTSSessionMap FSessions;
    bool FPDHUsable = false;

private:
    platform::WtsHandle OpenServerHandle(const QString& name);
    void EnsureConnected();
    void RememberProcessCPUTimes();
    void EnumerateServerSessions();
    void QuerySessionInfoEx();
    void BuildUsers();
    void QueryClientInfo();
    void EnumerateServerProcesses();
    // The records stay from one refresh to the next and are updated in place; a group that did
    // not collect its records anew drops them, as if they had been cleared when the refresh began.
    void DropUncollectedRecords(bool sessionsCollected, bool processesCollected);
    void FinalizeTotals(bool sessionsValid, bool processesValid);
    void ComputeDerivedValues();
    void ComputeServerAverages();
    void CopySessionStatsToUsers();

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

    // --- Performance counters and physical memory (group 3). The counter query is set up, and the
    // physical memory queried, on a set-up thread of a pool of its own; a refresh waits for it at
    // most 3000 ms. A failed set-up is retried 300000 ms later; so is a failed memory query.

    // The 30 counters in the order they are added; the index of a counter's handle in FCounters.
    enum TPDHCounter : uint8_t
    {
        pcCPUUsage,
        pcMemoryAvail,
        pcDiskFreeSpacePercent,
        pcDiskFreeMB,
        pcLogicalDiskWriteSpeed,
        pcLogicalDiskReadSpeed,
        pcNetworkBytesReceivedSpeed,
        pcNetworkBytesSentSpeed,
        pcSystemUptime,
        pcDiskBusyPercent,
        pcDiskQueueLength,
        pcPagefileUsagePercent,
        pcRemoteFXTcpRtt,
        pcRemoteFXTcpBandwidth,
        pcRemoteFXOutputFrames,
        pcRemoteFXInputFrames,
        pcRemoteFXFrameQuality,
        pcRemoteFXReceivedRate,
        pcRemoteFXSendRate,
        pcRemoteFXLossRate,
        pcRemoteFXRetransmissionRate,
        pcRemoteFXFecRate,
        pcRemoteFXFramesSkippedClient,
        pcRemoteFXFramesSkippedNetwork,
        pcRemoteFXFramesSkippedServer,
        pcRemoteFXAvgEncodingTime,
        pcTSSessionCPU,
        pcTSSessionWorkingSet,
        pcTSSessionHandleCount,
        pcTSSessionThreadCount,
        PDHCounterCount
    };
    // What a counter reads and where its values go.
    enum class TPDHCounterUse : uint8_t
    {
        Server,   // one value or the sum of an array, into the server record
        RemoteFX, // per "RDP-Tcp#N" session, into SessionField (times Scale)
        Session   // per session, "Terminal Services Session" values
    };
    struct TPDHCounterDef
    {
        TPDHCounter Id;
        const char16_t* Path;
        TPDHCounterUse Use = TPDHCounterUse::Server;
        double TWTSSessionStats::*SessionField = nullptr;
        double Scale = 1; // the bandwidth counts kbit/s, the session field bytes/s
    };
    // The counters in the order they are added (Id is the index).
    static const std::array<TPDHCounterDef, PDHCounterCount>& PDHCounterDefs();
    platform::PdhCounter& Counter(TPDHCounter id) { return FCounters[id]; }

    void RunBackgroundSetup(std::shared_ptr<TWTSDataUpdate> self);
    void InitPDHCounters();
    void AddPDHCounter(platform::PdhCounter& counter, const QString& path);
    void QueryPhysicalMemory();
    bool QueryPhysicalMemoryFromWmi();
    bool QueryPhysicalMemoryFromRegistry();
    bool IsSetupAborted() const;
    void SchedulePDHRetry();
    void ScheduleMemoryRetry();
    void ClosePDHQuery();
    void SetPDHFailure(uint32_t code, bool isPdh);
    void NotifySetupChanged();
    void WaitForSetup(uint32_t ms);
    void CollectPDHData();
    void UpdateSessionRemoteFXCounters();

    // The query and counter handles are written by the set-up thread before it sets
    // FPDHInitialized; a refresh reads them only after seeing it set, and Disconnect touches them
    // only while no set-up runs.
    QHash<QString, QString> FInstanceNames; // the counter instance of each window-station name seen
    platform::PdhQuery FPDHQuery = 0;
    std::array<platform::PdhCounter, PDHCounterCount> FCounters{}; // 0: not added
    std::atomic<int32_t> FPDHInitialized{0}; // 1 once the baseline sample succeeded
    std::atomic<int32_t> FSetupRunning{0};
    std::atomic<int32_t> FSetupAbort{0};
    std::mutex FStateLock;               // guards the fields below up to FPDHDisabledLogged (declared further down)
    uint64_t FPhysicalMemoryTotal = 0;   // bytes; 0: unknown
    uint64_t FPDHRetryAfter = 0;         // tick count; 0: no retry pending
    uint64_t FMemoryQueryRetryAfter = 0; // tick count; 0: none pending
    TCollectFailure FCounterFailure{TCollectGroup::cgCounters, 0, false}; // the latest collection's
    std::mutex FSetupWaitLock; // with FSetupChanged: wakes a refresh waiting for the set-up
    std::condition_variable FSetupChanged;

    QString FServerName;
    TDateTime FTimestamp = 0;
    std::unique_ptr<TLocalTimeConversion> FTimes; // made at the start of each refresh
    platform::WtsHandle FServerHandle = platform::WtsNotConnected;
    TWTSUserMap FUsers;
    TWTSProcessMap FProcesses;
    // The processes of the previous refresh were known (FProcesses was not empty when it began).
    bool FHadPreviousProcesses = false;
    // The CPU time (UserTime + KernelTime) each process of FProcesses used since the previous
    // refresh, in the order of FProcesses: found while the records are merged, where the previous
    // time is at hand. A new process, or an id now used by another process, counts with its whole
    // CPU time.
    std::vector<int64_t> FProcessCPUDeltas;
    // The arrays of the latest enumerations, kept so that their memory serves the next ones.
    std::vector<platform::WtsSessionInfo1> FSessionBuffer;
    std::vector<platform::WtsProcessInfoEx> FProcessBuffer;

    // Owners by the bytes of their SID: a SID's text never changes, so it is made once; its account
    // is asked of the shared SID cache once per refresh, so that the cache's expiry and retries hold.
    std::unordered_map<std::string, TProcessOwner, TSidBytesHash, std::equal_to<>> FOwners;
    TProcessOwner FLocalSystemOwner;
    uint64_t FRefreshCount = 0;
    std::recursive_mutex FRetrieveLock; // held for a whole refresh; re-entered by Disconnect inside it
    std::atomic<int32_t> FCancelRequested{0};
    TCollectFailure FPDHFailure{TCollectGroup::cgCounters, 0, false}; // why the set-up failed; under FStateLock
    bool FPDHDisabledLogged = false;                                  // under FStateLock
};
