// The only way an action runs: queued as a task on the action pool under a cancellation token of its
// own, timed, audited once, and a failure text handed to the main thread.
#pragma once

#include "Common.CancellationToken.h"
#include "Common.LangText.h"
#include "WTSActions.Action.Base.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

// The texts follow a switch of the language while they are shown.
using TActionFailedEvent = std::function<void(const TLangText& text)>;
// An action ran to its end on the server (main thread): the server to refresh, and the text that says it
// worked (empty after a failure, whose text goes to the failure handler).
using TActionFinishedEvent = std::function<void(const QString& serverName, const TLangText& text)>;

class TActionManager
{
public:
    TActionManager();
    // Cancels every queued action; does not wait for the ones already running.
    ~TActionManager();
    TActionManager(const TActionManager&) = delete;
    TActionManager& operator=(const TActionManager&) = delete;

    bool IsActive() const { return FIsActive.load() != 0; }
    // Takes ownership of the action in every case. Main thread.
    void QueueAction(std::unique_ptr<TWTSAction> action);

    TActionFailedEvent OnActionFailed() const { return FOnActionFailed; }
    void SetOnActionFailed(TActionFailedEvent handler) { FOnActionFailed = std::move(handler); }
    TActionFinishedEvent OnActionFinished() const { return FOnActionFinished; }
    void SetOnActionFinished(TActionFinishedEvent handler) { FOnActionFinished = std::move(handler); }

    // The pool actions run on (not the global pool: actions block on the network).
    static QThreadPool& Pool();

private:
    static void NotifyFailed(const TActionFailedEvent& handler, const std::shared_ptr<ICancellationToken>& token,
                             TAuditResult result, const TLangText& title, const TLangText& target);
    static void NotifyFinished(const TActionFinishedEvent& handler, const std::shared_ptr<ICancellationToken>& token,
                               TAuditResult result, const TLangText& title, const QString& serverName,
                               const TLangText& target);

    std::unique_ptr<TParallelOperationManager> FOperationManager;
    std::atomic<int32_t> FIsActive{0};
    TActionFailedEvent FOnActionFailed;
    TActionFinishedEvent FOnActionFinished;
};
