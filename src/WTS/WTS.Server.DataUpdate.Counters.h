// The third collection group of a refresh: the performance counters of a server and its physical
// memory. The counter query is set up, and the physical memory queried, on a set-up thread of the
// collector set-up pool (Common.WorkerPools.h); a refresh waits for it at most 3000 ms. A failed
// set-up is retried 300000 ms later; so is a failed memory query.
//
// Threads: the group is a part of its TWTSDataUpdate, which a running set-up keeps alive. The
// refresh thread (a scheduler worker, under the collector's refresh lock) calls every
// public member; the set-up thread runs RunSetup. The query and counter handles are written by the
// set-up thread before it sets the initialised flag; a refresh reads them only after seeing it set,
// and Reset touches them only while no set-up runs. The memory total, the retry times and the
// set-up's failure are guarded by a lock of their own.
#pragma once

#include "Common.DateTime.h"
#include "Platform.PerfCounters.h"
#include "WTS.Types.h"

#include <QHash>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

class TWTSCounterGroup
{
public:
    explicit TWTSCounterGroup(const QString& serverName) : FServerName(serverName) {}
    // Closes the query; no set-up runs by then (a running one keeps the group's owner alive).
    ~TWTSCounterGroup();
    TWTSCounterGroup(const TWTSCounterGroup&) = delete;
    TWTSCounterGroup& operator=(const TWTSCounterGroup&) = delete;

    // Refresh step 3: a failed set-up may be retried now.
    bool RetryDue();
    // Refresh step 4: starts the set-up when the counters or the memory are still needed. The set-up
    // keeps owner (what holds this group) alive until it ends, or until the process ends when the
    // module shuts down meanwhile; an empty owner throws std::bad_weak_ptr when a set-up is needed.
    void StartSetup(std::shared_ptr<void> owner);
    // Refresh step 5: the baseline sample succeeded.
    bool Initialized() const { return FPDHInitialized.load() != 0; }
    // Refresh step 9: collects the counters into the server record and the sessions' RemoteFX
    // values. usable: the counters could be read in this refresh (set on entry from Initialized();
    // a set-up still running is waited for). failure: what to record for the group, if anything.
    // True when the group counts as succeeded; checkCancelled throws when the refresh was cancelled.
    bool Collect(TWTSServerData& server, TWTSSessionMap& sessions, bool& usable,
                 std::optional<TCollectFailure>& failure, const std::function<void()>& checkCancelled);
    // The per-session counters ("Terminal Services Session") into the sessions; memory percentages
    // of memoryTotal bytes.
    void UpdateSessionCounters(TWTSSessionMap& sessions, uint64_t memoryTotal);
    // Bytes; 0 when unknown.
    uint64_t PhysicalMemoryTotal();
    // Forgets the memory, the counters and the retry times; a running set-up is told to stop.
    void Reset();

    // Clears the counter values and their validity flags of a server record.
    static void ResetCounterValues(TWTSServerData& server);

private:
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

    // Sessions by counter instance name, to match the items of the per-session counter arrays.
    class TSessionInstances;

    // Set-up thread.
    void RunSetup(std::shared_ptr<void> owner);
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

    // Refresh thread.
    void WaitForSetup(uint32_t ms, const std::function<void()>& checkCancelled);
    void CollectPDHData(TWTSServerData& server, TWTSSessionMap& sessions);
    void UpdateSessionRemoteFXCounters(TWTSSessionMap& sessions);
    // Reads the items of an array counter into FItems; a counter whose instances are those of the
    // counter read before keeps the sessions found for them. True when any item is valid.
    bool ReadSessionItems(platform::PdhCounter counter, const TSessionInstances& instances);

    const QString FServerName;
    QHash<QString, QString> FInstanceNames; // the counter instance of each window-station name seen; refresh thread
    // The refresh thread's arrays of the per-session counters, kept so that their memory serves again.
    std::vector<platform::PdhFormattedItem> FItems;
    std::vector<TWTSSessionData*> FItemSessions; // the session of each item of FItems, or null
    std::vector<std::u16string> FResolvedNames;  // the instances FItemSessions was found for
    std::vector<QString> FInstanceBuffer;
    std::vector<TWTSSessionData*> FSessionBuffer;
    std::vector<uint32_t> FSlotBuffer;

    platform::PdhQuery FPDHQuery = 0;
    std::array<platform::PdhCounter, PDHCounterCount> FCounters{}; // 0: not added
    std::atomic<int32_t> FPDHInitialized{0};                       // 1 once the baseline sample succeeded
    std::atomic<int32_t> FSetupRunning{0};
    std::atomic<int32_t> FSetupAbort{0};
    std::mutex FStateLock;               // guards the fields below up to FPDHDisabledLogged
    uint64_t FPhysicalMemoryTotal = 0;   // bytes; 0: unknown
    uint64_t FPDHRetryAfter = 0;         // tick count; 0: no retry pending
    uint64_t FMemoryQueryRetryAfter = 0; // tick count; 0: none pending
    TCollectFailure FPDHFailure{TCollectGroup::cgCounters, 0, false}; // why the set-up failed
    bool FPDHDisabledLogged = false;
    std::mutex FSetupWaitLock; // with FSetupChanged: wakes a refresh waiting for the set-up
    std::condition_variable FSetupChanged;
    // The latest collection's failure; refresh thread.
    TCollectFailure FCounterFailure{TCollectGroup::cgCounters, 0, false};
};
