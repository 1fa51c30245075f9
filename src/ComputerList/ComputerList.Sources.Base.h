// The base of every discovery source: the background run, its cancellation, the counting of found
// computers and the hand-over of results to the main thread; and the registry of source classes.
#pragma once

#include "Common.CancellationToken.h"
#include "Common.Defaults.h"
#include "ComputerList.Sources.Types.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

enum class TSourceID
{
    sidNetwork,
    sidActiveDirectory,
    sidIPRange,
    sidHyperV,
    sidRDS,
    sidSCCM,
    sidWSUS,
};

struct TDiscoveredComputer
{
    QString Name;
    QString Description;
    QString IPAddress;
    QString GroupName;

    // IPAddress stays empty; a source that has an address sets it afterwards.
    static TDiscoveredComputer Create(const QString& name, const QString& description, const QString& groupName);
};

class TComputerSourceBase;

using TComputerDiscoveredEvent = std::function<void(TComputerSourceBase* sender, const TDiscoveredComputer& computer)>;
using TDiscoveryCompleteEvent = std::function<void(TComputerSourceBase* sender, int32_t count, const QString& error)>;
using TDiscoveryBody = std::function<void(const std::shared_ptr<ICancellationToken>& token)>;

// Created, set up and freed on the main thread; every event and progress callback arrives there.
// Freeing a source cancels its run and waits for the body to end (it stops at its next token
// check), so a body may report to its source until it returns. The derived part of the source is
// gone by then: a body reads only the option values it captured when its run started.
class TComputerSourceBase : public IDiscoveryProgressReporter
{
public:
    TComputerSourceBase();
    ~TComputerSourceBase() override;
    TComputerSourceBase(const TComputerSourceBase&) = delete;
    TComputerSourceBase& operator=(const TComputerSourceBase&) = delete;

    virtual void StartDiscovery() = 0;
    // The class functions of a source are its static GetSourceID and GetDisplayName; these reach them
    // through an object.
    virtual TSourceID SourceID() const = 0;
    virtual QString DisplayName() const = 0;

    void Cancel();
    bool IsRunning() const;

    void ReportProgress(int32_t current, int32_t total, const QString& message) override;
    void SetProgressCallback(TProgressCallback callback) override;

    TComputerDiscoveredEvent OnComputerDiscovered;
    TDiscoveryCompleteEvent OnComplete;

    int32_t DiscoveredCount() const { return FDiscoveredCount.load(); }
    const TNetworkTimeouts& Timeouts() const { return FTimeouts; }
    void SetTimeouts(const TNetworkTimeouts& value) { FTimeouts = value; }
    TCheckStateType CheckState() const { return FCheckState; }
    void SetCheckState(TCheckStateType value) { FCheckState = value; }
    int32_t CheckTimeout() const { return FCheckTimeout; }
    void SetCheckTimeout(int32_t value) { FCheckTimeout = value; }
    int32_t CheckTCPPort() const { return FCheckTCPPort; }
    void SetCheckTCPPort(int32_t value) { FCheckTCPPort = value; }

protected:
    void ExecuteDiscovery(TDiscoveryBody body);
    // Called by bodies on any thread. A body that knows its run's token passes it, so a report of a
    // superseded run is dropped even when it is made after the next run started.
    void DoComputerDiscovered(const TDiscoveredComputer& computer);
    void DoComputerDiscovered(const TDiscoveredComputer& computer, const std::shared_ptr<ICancellationToken>& runToken);
    void DoComplete(int32_t count, const QString& error);
    void DoComplete(int32_t count, const QString& error, const std::shared_ptr<ICancellationToken>& runToken);
    void DoProgress(int32_t current, int32_t total, const QString& message);
    void LogProgress(const QString& message);
    // There is no COM here: the body simply runs on the worker thread.
    void RunWithCOM(const std::function<void()>& body);
    // Cancels the run and waits until every body has ended. A derived source whose body reaches its own members
    // calls it first in its destructor: the base destructor runs only after those members are gone.
    void StopAndWait();

private:
    std::shared_ptr<ICancellationToken> CurrentToken() const;
    std::shared_ptr<ICancellationToken> TokenOfThisRun() const;
    QString DisplayNameOfThisRun() const;
    // Runs fn on the main thread: at once when called there, else queued behind earlier calls.
    void QueueToMain(std::function<void()> fn);

    std::atomic<int32_t> FDiscoveredCount{0};
    TSerialOperationManager FOperationManager;
    TProgressCallback FProgressCallback;
    TNetworkTimeouts FTimeouts = TNetworkTimeouts::Default();
    TCheckStateType FCheckState = TCheckStateType::cstPing;
    int32_t FCheckTimeout = 300;
    int32_t FCheckTCPPort = 139;
    QFuture<void> FTask;
    std::shared_ptr<ICancellationToken> FCurrentToken;
    std::vector<QFuture<void>> FRuns;  // every run started, waited for on destruction
    mutable std::mutex FLock;          // guards FCurrentToken and FProgressCallback
    std::unique_ptr<QObject> FContext; // main-thread receiver of queued calls; gone with the source
};

// What the registry keeps of a source class: its class functions and its constructor.
struct TComputerSourceClassInfo
{
    TSourceID (*GetSourceID)();
    QString (*GetDisplayName)();
    std::unique_ptr<TComputerSourceBase> (*Create)();
};
using TComputerSourceClass = const TComputerSourceClassInfo*;

// The one class record of source type T (it has static GetSourceID and GetDisplayName).
template <typename T> TComputerSourceClass SourceClassOf()
{
    static const TComputerSourceClassInfo info{&T::GetSourceID, &T::GetDisplayName,
                                               []() -> std::unique_ptr<TComputerSourceBase>
                                               { return std::make_unique<T>(); }};
    return &info;
}

// The source classes the discovery wizard offers, in registration order. Sources are registered by
// explicit calls at start-up (a self-registering unit of a static library may be left out by the linker).
class TSourceRegistry
{
public:
    TSourceRegistry() = delete;
    static void Register(TComputerSourceClass sourceClass);
    static std::vector<TComputerSourceClass> GetAvailable();
};
