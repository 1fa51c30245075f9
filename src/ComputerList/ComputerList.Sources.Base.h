// The base of every discovery source: the background run on the probe pool, its cancellation, the
// counting of found computers and the hand-over of results to the main thread; and the registry of
// source classes.
#pragma once

#include "Common.CancellationToken.h"
#include "Common.Defaults.h"
#include "Common.MainMailbox.h"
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
class TDiscoveryRun;

using TComputerDiscoveredEvent = std::function<void(TComputerSourceBase* sender, const TDiscoveredComputer& computer)>;
using TDiscoveryCompleteEvent = std::function<void(TComputerSourceBase* sender, int32_t count, const QString& error)>;
// A run's body works on the option values it captured when the run started and reports through its run,
// never through the source: the source may be freed while the body still runs.
using TDiscoveryBody = std::function<void(TDiscoveryRun& run)>;

// One report of a run on its way to the source's events: dropped there when its run was cancelled by then.
struct TDiscoveryPost
{
    std::shared_ptr<ICancellationToken> Token;
    std::function<void(TComputerSourceBase& source)> Apply;
};
// The main-thread end of a source that its runs post to; closed when the source goes.
using TDiscoveryMailbox = TMainMailbox<TDiscoveryPost>;

// What one run's body reports through, from any thread (helpers the body starts included). It outlives the
// source: whatever a run reports after it was cancelled or superseded, or after its source was freed, is
// dropped; the rest reaches the source's events on the main thread, in order.
class TDiscoveryRun
{
public:
    TDiscoveryRun(std::shared_ptr<TDiscoveryMailbox> mailbox, std::shared_ptr<ICancellationToken> token,
                  QString displayName);

    const std::shared_ptr<ICancellationToken>& Token() const { return FToken; }
    const QString& DisplayName() const { return FDisplayName; }
    int32_t DiscoveredCount() const { return FDiscoveredCount.load(); }

    void ComputerDiscovered(const TDiscoveredComputer& computer);
    // Reaches the source's progress callback, when it has one.
    void Progress(int32_t current, int32_t total, const QString& message);
    void LogProgress(const QString& message);
    // The end of the body: logged, then the source's OnComplete.
    void Complete(const QString& error);

private:
    // Runs fn(source) on the main thread unless the run is cancelled by then or the source is gone.
    void Post(std::function<void(TComputerSourceBase& source)> fn);

    std::shared_ptr<TDiscoveryMailbox> FMailbox;
    std::shared_ptr<ICancellationToken> FToken;
    QString FDisplayName;
    std::atomic<int32_t> FDiscoveredCount{0};
};

// Created, set up and freed on the main thread; every event and progress callback arrives there.
// Freeing a source cuts its runs off from it, cancels them and waits for their bodies to end (each stops at
// its next token check), so no pool task outlives it.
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

    // Main thread: what the current (or last) run could not reach, in a sentence the search's result shows beside
    // its count; empty when it reaches all it was asked to search.
    virtual QString ReachNote() const { return QString(); }

    // Cancels the run: nothing of it reaches the events any more, which are cleared.
    void Cancel();
    // Cancel, then wait until every body has ended. The destructor does it after cutting the runs off; a body
    // reaches nothing of the source, so a derived source need not call it first.
    void StopAndWait();
    bool IsRunning() const;

    // Main thread: the callback now, when there is one.
    void ReportProgress(int32_t current, int32_t total, const QString& message) override;
    void SetProgressCallback(TProgressCallback callback) override;

    TComputerDiscoveredEvent OnComputerDiscovered;
    TDiscoveryCompleteEvent OnComplete;

    // The computers the current (or last) run found so far.
    int32_t DiscoveredCount() const;
    const TNetworkTimeouts& Timeouts() const { return FTimeouts; }
    void SetTimeouts(const TNetworkTimeouts& value) { FTimeouts = value; }
    TCheckStateType CheckState() const { return FCheckState; }
    void SetCheckState(TCheckStateType value) { FCheckState = value; }
    int32_t CheckTimeout() const { return FCheckTimeout; }
    void SetCheckTimeout(int32_t value) { FCheckTimeout = value; }
    int32_t CheckTCPPort() const { return FCheckTCPPort; }
    void SetCheckTCPPort(int32_t value) { FCheckTCPPort = value; }

protected:
    // Starts a run of the body on the probe pool; it supersedes the run before it.
    void ExecuteDiscovery(TDiscoveryBody body);
    // Main thread, outside a run (a source that fails before it starts one): the events now.
    void DoComputerDiscovered(const TDiscoveredComputer& computer);
    void DoComplete(int32_t count, const QString& error);
    void DoProgress(int32_t current, int32_t total, const QString& message);
    // There is no COM here: the body simply runs on the worker thread.
    static void RunWithCOM(const std::function<void()>& body);

private:
    friend class TDiscoveryRun;
    TProgressCallback ProgressCallback() const;
    void ApplyPosts(std::vector<TDiscoveryPost>& posts);

    TSerialOperationManager FOperationManager;
    TProgressCallback FProgressCallback;
    TNetworkTimeouts FTimeouts = TNetworkTimeouts::Default();
    TCheckStateType FCheckState = TCheckStateType::cstPing;
    int32_t FCheckTimeout = 300;
    int32_t FCheckTCPPort = 139;
    int32_t FCountOutsideRuns = 0;
    QFuture<void> FTask;
    std::shared_ptr<TDiscoveryRun> FCurrentRun;
    std::vector<QFuture<void>> FRuns;  // every run started, waited for on destruction
    mutable std::mutex FLock;          // guards FProgressCallback
    std::unique_ptr<QObject> FContext; // the thread the runs' reports are delivered on; gone with the source
    std::shared_ptr<TDiscoveryMailbox> FMailbox;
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
