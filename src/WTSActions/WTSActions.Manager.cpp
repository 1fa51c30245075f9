/*
 * Runs administrative actions on the action pool and reports how each one ended. QueueAction reads
 * what it needs from the action on the calling thread, takes a cancellation token and hands a
 * self-contained task to the pool. The task executes the action, writes the audit record and
 * passes the outcome to NotifyFailed and NotifyFinished, which call the handlers on the main
 * thread. The task holds copies and no pointer to the manager, so it can outlive it; the token,
 * cancelled by the destructor, keeps late results from reaching the handlers.
 */
#include "WTSActions.Manager.h"

#include "Common.DateTime.h"
#include "Common.Format.h"
#include "Common.RunOnMain.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <exception>

namespace WTSActionManager
{
const QString ManagerCategory = QStringLiteral("ActionManager");
const QString WorkerCategory = QStringLiteral("ActionWorker");
} // namespace WTSActionManager

using WTSActionManager::ManagerCategory;
using WTSActionManager::WorkerCategory;

TActionManager::TActionManager()
{
    LogDebug(ManagerCategory, QStringLiteral("Action manager initializing"));
    FOperationManager = std::make_unique<TParallelOperationManager>();
    // Set last, so that a manager that reports itself active already has the operation manager
    // QueueAction takes its tokens from.
    FIsActive.exchange(1);
    LogDebug(ManagerCategory, QStringLiteral("Action manager ready"));
}

TActionManager::~TActionManager()
{
    LogDebug(ManagerCategory, QStringLiteral("Action manager shutting down"));
    // New actions are refused first, then the tokens are cancelled. A task still waiting stops at
    // its first check; one already executing goes on, but its handlers are no longer called.
    FIsActive.exchange(0);
    FOperationManager->CancelAll();
    FOperationManager.reset();
    LogDebug(ManagerCategory, QStringLiteral("Action manager shutdown complete"));
}

QThreadPool& TActionManager::Pool()
{
    return ActionPool(); // owned by the composition root, which lets running actions finish
}

void TActionManager::QueueAction(std::unique_ptr<TWTSAction> action)
{
    if (!action)
    {
        LogError(ManagerCategory, TrAction("Action rejected. Nil action."));
        return;
    }
    if (!IsActive())
    {
        LogWarning(ManagerCategory, TrAction("Action rejected. Shutting down."));
        return;
    }
    const QString title = action->Title();
    const QString key = action->Key();
    const QString serverName = action->ServerName();
    const TAuditTarget target = action->Target();
    // The handlers are copied here, so replacing one through its setter affects only the actions
    // queued afterwards.
    const TActionFailedEvent handler = FOnActionFailed;
    const TActionFinishedEvent finished = FOnActionFinished;
    const std::shared_ptr<ICancellationToken> token = FOperationManager->StartNew();

    // The task owns the action.
    std::shared_ptr<TWTSAction> owned(std::move(action));
    // The shared pointer keeps the lambda copyable, which a captured unique_ptr would not; mutable
    // lets the task drop its own reference.
    StartOnPool(
        Pool(),
        [owned, title, key, serverName, target, handler, finished, token]() mutable
        {
            const uint64_t start = TickCount();
            TAuditResult result = TAuditResult::arFailed;
            try
            {
                // The token is checked here, before the action touches the server. An action
                // cancelled while it waited leaves no audit record and calls no handler.
                token->ThrowIfCancelled();
                LogDebug(WorkerCategory, QStringLiteral("Executing: %s on %s"), {title, serverName});
                result = owned->Execute();
            }
            catch (const EOperationCancelledException&)
            {
                LogDebug(WorkerCategory, QStringLiteral("Cancelled: %s on %s"), {title, serverName});
                owned.reset();
                return;
            }
            catch (const std::exception& e)
            {
                LogError(WorkerCategory, TrAction("Exception: %s on %s. %d ms. %s"),
                         {title, serverName, int64_t(TickCount() - start), QString::fromUtf8(e.what())});
                // An exception is treated like a returned failure: it goes on to the audit record
                // and both notifications below.
                result = TAuditResult::arFailed;
            }
            const int32_t duration = int32_t(TickCount() - start);
            WriteAuditRecord(key, target, result, duration);
            const TLangText caption = AuditActionCaptionText(key);
            if (result == TAuditResult::arFailed || result == TAuditResult::arPartlyFailed)
                NotifyFailed(handler, token, result, caption, target.ToLangText());
            else
                LogDebug(WorkerCategory, QStringLiteral("Completed: %s on %s. %d ms"), {title, serverName, duration});
            // Runs after a failure as well, so a failed action reaches both handlers: first the
            // one for the failure text, then this one with an empty text.
            NotifyFinished(finished, token, result, caption, serverName, target.ToLangText());
            owned.reset();
        });
    LogDebug(ManagerCategory, QStringLiteral("Action queued: %s on %s"), {title, serverName});
}

void TActionManager::NotifyFailed(const TActionFailedEvent& handler, const std::shared_ptr<ICancellationToken>& token,
                                  TAuditResult result, const TLangText& title, const TLangText& target)
{
    if (!handler)
        return;
    const TLangText text =
        result == TAuditResult::arPartlyFailed
            ? TLangText("Couldn't complete \"%s\" for every session on %s. See the application log.", {title, target})
            : TLangText("Couldn't complete \"%s\" for %s. See the application log.", {title, target});
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    // The token is checked on the main thread and not before posting, because the manager can be
    // destroyed between the two.
    RunOnMain(application,
              [handler, token, text]
              {
                  if (!token->IsCancelled())
                      handler(text);
              });
}

void TActionManager::NotifyFinished(const TActionFinishedEvent& handler,
                                    const std::shared_ptr<ICancellationToken>& token, TAuditResult result,
                                    const TLangText& title, const QString& serverName, const TLangText& target)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!handler || !application)
        return;
    // Stays empty for arFailed and arPartlyFailed; the handler still gets the server name and can
    // refresh it.
    TLangText text;
    if (result == TAuditResult::arSucceeded)
        text = TLangText("Done: \"%s\" for %s", {title, target});
    else if (result == TAuditResult::arNothingToDo)
        text = TLangText("Nothing to do: \"%s\" for %s", {title, target});
    RunOnMain(application,
              [handler, token, serverName, text]
              {
                  if (!token->IsCancelled())
                      handler(serverName, text);
              });
}
