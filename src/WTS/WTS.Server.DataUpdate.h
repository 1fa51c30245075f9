// The collector of one monitored server. One RetrieveData call is one refresh: it connects
// through the Remote Desktop Services facet when no connection is open, runs the three collection
// groups in their order (sessions and users, TWTSSessionGroup; processes, TWTSProcessGroup;
// performance counters and physical memory, TWTSCounterGroup), computes the derived values and
// keeps the results until the next refresh. A failed group is recorded and the others run. This
// unit holds the refresh, the connection, cancellation, the failure records and the derived values.
#pragma once

#include "Common.Exception.h"
#include "WTS.Server.DataUpdate.Counters.h"
#include "WTS.Server.DataUpdate.Processes.h"
#include "WTS.Server.DataUpdate.Sessions.h"
#include "WTS.Types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
// Threads: RetrieveData runs on a scheduler worker and holds the refresh lock throughout; Cancel may
// be called from any thread. The getters take no lock and are read on worker threads only: the
// results are read while the scheduler still holds the server busy, so no refresh overwrites them
// meanwhile. The worker that ran the refresh reads them into the snapshot that reaches the main
// thread (TWTSServerSnapshot::Build); the main thread sees that snapshot, never the collector.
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
    const TWTSUserMap& GetUsers() const override { return FSessionGroup.Users(); }
    const TWTSProcessMap& GetProcesses() const override { return FProcessGroup.Processes(); }
    TDateTime GetTimestamp() const override { return FTimestamp; }

    const TWTSSessionMap& Sessions() const { return FSessionGroup.Sessions(); }
    const TWTSUserMap& Users() const { return FSessionGroup.Users(); }
    const TWTSProcessMap& Processes() const { return FProcessGroup.Processes(); }
    const TWTSServerData& WTSServerData() const { return FWTSServerData; }
    const QString& ServerName() const { return FServerName; }
    TDateTime Timestamp() const { return FTimestamp; }

protected:
    // The refresh's calls of the counter group, at fixed points; each one hands on to the group.
    // Overriding them stands in for the counter library (tests and benchmarks). Without a counter
    // library the counters are never initialised: the group records {cgCounters, 0} and the memory
    // stays unknown.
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
    void ResetCounterValues() { TWTSCounterGroup::ResetCounterValues(FWTSServerData); }

    TWTSServerData FWTSServerData;
    bool FPDHUsable = false; // the counters can be read in this refresh

private:
    platform::WtsHandle OpenServerHandle(const QString& name);
    void EnsureConnected();
    // The records stay from one refresh to the next and are updated in place; a group that did
    // not collect its records anew drops them, as if they had been cleared when the refresh began.
    void DropUncollectedRecords(bool sessionsCollected, bool processesCollected);
    void FinalizeTotals(bool sessionsValid, bool processesValid);
    void ComputeDerivedValues();
    void ComputeServerAverages();

    QString FServerName;
    TWTSSessionGroup FSessionGroup;
    TWTSProcessGroup FProcessGroup;
    TWTSCounterGroup FCounterGroup;
    TDateTime FTimestamp = 0;
    std::optional<TLocalTimeConversion> FTimes;  // made at the start of each refresh
    std::vector<TWTSSessionData*> FSessionsById; // the derived values' table of the sessions; null: no session
    platform::WtsHandle FServerHandle = platform::WtsNotConnected;
    std::recursive_mutex FRetrieveLock; // held for a whole refresh; re-entered by Disconnect inside it
    std::atomic<int32_t> FCancelRequested{0};
};
