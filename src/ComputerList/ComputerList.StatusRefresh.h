// Whether each computer of a list document answers on the network: the periodic pass over every
// distinct name, and one-off checks of a few names (after they were added or renamed). The checks run
// on the probe pool on copies of the names; their answers are collected and applied on the main thread
// in batches, all the answers that arrived within one turn of its event loop at once. Main thread only.
#pragma once

#include "Common.CancellationToken.h"
#include "Common.Defaults.h"
#include "Common.MainMailbox.h"
#include "ComputerList.Document.h"

#include <QFuture>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QTimer;
class TComputerListDocument;
class TComputerObject;

class TComputerListStatusRefresh
{
public:
    explicit TComputerListStatusRefresh(TComputerListDocument& document);
    // Stops the pass and the one-off check; nothing queued reaches the document afterwards.
    ~TComputerListStatusRefresh();
    TComputerListStatusRefresh(const TComputerListStatusRefresh&) = delete;
    TComputerListStatusRefresh& operator=(const TComputerListStatusRefresh&) = delete;

    // The periodic refresh. An interval of 0 never fires, whether enabled or not.
    bool IsAutoUpdateEnabled() const { return FAutoUpdateEnabled; }
    void SetIsAutoUpdateEnabled(bool value);
    uint32_t AutoUpdateInterval() const { return FAutoUpdateInterval; }
    void SetAutoUpdateInterval(uint32_t value);
    // How a computer is checked; a pass keeps the values it started with.
    TCheckStateType CheckState() const { return FParams.State; }
    void SetCheckState(TCheckStateType value) { FParams.State = value; }
    int32_t CheckTimeout() const { return FParams.Timeout; }
    void SetCheckTimeout(int32_t value) { FParams.Timeout = value; }
    int32_t CheckTCPPort() const { return FParams.Port; }
    void SetCheckTCPPort(int32_t value) { FParams.Port = value; }

    // Starts a pass over every computer now, unless one is still under way (a tick during a pass is lost).
    void Update();
    // A one-off check of the given names; it supersedes the previous one-off check and leaves the
    // periodic pass alone. No started or completed events.
    void UpdateComputerStatuses(const QStringList& computerNames);
    // The pass's task is still busy, or its completion has not been raised yet.
    bool IsUpdateRunning() const;
    // Cancels the pass (its answers still on the way are dropped) and completes it at once.
    void StopUpdate();

    // Every pass that raised OnAutoUpdateStarted raises OnAutoUpdateCompleted once: when its answers are
    // in, or at once when the pass is stopped.
    std::function<void()> OnAutoUpdateStarted;
    std::function<void()> OnAutoUpdateCompleted;
    // After a batch of answers changed marks: the computers whose mark changed.
    std::function<void(const QList<TComputerObject*>& changed)> OnStatusesChanged;

    struct TCheckParams
    {
        TCheckStateType State = TCheckStateType::cstPing;
        int32_t Timeout = 300;
        int32_t Port = 139;
    };
    // One check on the calling thread: reachable by ping or by a TCP connection to the port; without a
    // check method every computer counts as online.
    static bool CheckComputerStatus(const QString& name, const TCheckParams& params);

private:
    struct TArrival
    {
        std::shared_ptr<ICancellationToken> Token;
        TComputerStatus Status;
        bool PassCompleted = false; // the pass of this token has no more answers
    };
    using TInbox = TMainMailbox<TArrival>;

    // On a pool thread: checks the names in parallel on the probe pool and posts each answer unless the
    // token was cancelled. Touches nothing of the refresh there.
    static void RunChecks(const QStringList& names, const TCheckParams& params,
                          const std::shared_ptr<ICancellationToken>& token, const std::shared_ptr<TInbox>& inbox);
    void ApplyArrived(std::vector<TArrival>& arrived);
    void ArmAutoUpdateTimer();
    void DoAutoUpdateStarted();
    void DoAutoUpdateCompleted();

    TComputerListDocument& FDocument;
    TCheckParams FParams;
    TSerialOperationManager FOperationManager;   // the periodic pass
    TSerialOperationManager FStatusCheckManager; // one-off checks
    QFuture<void> FUpdateTask;
    bool FAutoUpdateCompletionOwed = false;
    bool FAutoUpdateEnabled = false;
    uint32_t FAutoUpdateInterval = 0;
    // The main-thread end of the answers; the context object bounds the queued calls' lifetime.
    std::unique_ptr<QObject> FContext;
    std::unique_ptr<QTimer> FAutoUpdateTimer;
    std::shared_ptr<TInbox> FInbox;
};
