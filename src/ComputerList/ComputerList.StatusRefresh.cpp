#include "ComputerList.StatusRefresh.h"

#include "Common.RunOnMain.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "ComputerList.Document.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "NetworkUtils.Ping.h"
#include "NetworkUtils.TCP.h"

#include <QObject>
#include <QTimer>

#include <limits>
#include <mutex>

namespace ComputerListStatusRefresh
{
const QString LogCategory = QStringLiteral("ComputerListController");
} // namespace ComputerListStatusRefresh

TComputerListStatusRefresh::TComputerListStatusRefresh(TComputerListDocument& document)
    : FDocument(document), FContext(std::make_unique<QObject>())
{
    // The answers on their way from the pool threads: the first answer after a batch was taken queues one
    // call to the main thread, which takes everything that arrived meanwhile.
    FInbox = TInbox::Create(FContext.get(), [this](std::vector<TArrival>& arrived) { ApplyArrived(arrived); });
    FAutoUpdateTimer = std::make_unique<QTimer>();
    QObject::connect(FAutoUpdateTimer.get(), &QTimer::timeout, FContext.get(),
                     Guarded(FContext.get(), [this] { Update(); }));
}

TComputerListStatusRefresh::~TComputerListStatusRefresh()
{
    FAutoUpdateTimer->stop();
    StopUpdate();
    FStatusCheckManager.CancelCurrent();
    // Calls already queued run now, while the document exists (their tokens are cancelled, so they change
    // nothing); whatever a task still posts afterwards is dropped by the closed inbox.
    DrainMainCalls(FContext.get());
    FInbox->Close();
    FAutoUpdateTimer.reset();
    FContext.reset();
}

void TComputerListStatusRefresh::SetIsAutoUpdateEnabled(bool value)
{
    LogDebug(ComputerListStatusRefresh::LogCategory, QStringLiteral("Setting auto-update enabled: %d"), {int(value)});
    if (value == FAutoUpdateEnabled)
        return;
    FAutoUpdateEnabled = value;
    ArmAutoUpdateTimer();
}

void TComputerListStatusRefresh::SetAutoUpdateInterval(uint32_t value)
{
    LogDebug(ComputerListStatusRefresh::LogCategory, QStringLiteral("Setting auto-update interval: %d ms"),
             {int64_t(value)});
    if (value == FAutoUpdateInterval)
        return;
    FAutoUpdateInterval = value;
    ArmAutoUpdateTimer();
}

void TComputerListStatusRefresh::ArmAutoUpdateTimer()
{
    // A QTimer of 0 ms would fire on every turn of the event loop; here 0 means never. Arming again
    // restarts the count-down.
    if (FAutoUpdateEnabled && FAutoUpdateInterval > 0)
        FAutoUpdateTimer->start(int(std::min<uint32_t>(FAutoUpdateInterval, std::numeric_limits<int>::max())));
    else
        FAutoUpdateTimer->stop();
}

bool TComputerListStatusRefresh::IsUpdateRunning() const
{
    return IsTaskActive(FUpdateTask) || FAutoUpdateCompletionOwed;
}

void TComputerListStatusRefresh::DoAutoUpdateStarted()
{
    FAutoUpdateCompletionOwed = true;
    if (OnAutoUpdateStarted)
        OnAutoUpdateStarted();
}

void TComputerListStatusRefresh::DoAutoUpdateCompleted()
{
    if (!FAutoUpdateCompletionOwed)
        return;
    FAutoUpdateCompletionOwed = false;
    if (OnAutoUpdateCompleted)
        OnAutoUpdateCompleted();
}

void TComputerListStatusRefresh::RunChecks(const QStringList& names, const TCheckParams& params,
                                           const std::shared_ptr<ICancellationToken>& token,
                                           const std::shared_ptr<TInbox>& inbox)
{
    const auto checkOne = [&](const QString& name)
    {
        if (token->IsCancelled())
            return;
        try
        {
            const bool online = CheckComputerStatus(name, params);
            if (!token->IsCancelled())
                inbox->Post({token, {name, online}, false});
        }
        catch (const std::exception& error)
        {
            LogDebug(ComputerListStatusRefresh::LogCategory, QStringLiteral("Error checking status for \"%s\": %s"),
                     {name, ExceptionMessage(error)});
        }
        catch (...)
        {
            // A part on the pool must not throw.
            LogDebug(ComputerListStatusRefresh::LogCategory,
                     QStringLiteral("Error checking status for \"%s\": unknown error"), {name});
        }
    };
    RunPartsOnPool(ProbePool(), size_t(names.size()), [&](size_t i) { checkOne(names[qsizetype(i)]); });
}

void TComputerListStatusRefresh::Update()
{
    if (IsUpdateRunning())
        return;
    const QStringList names = FDocument.GetUniqueComputerNames();
    if (names.isEmpty())
        return;
    LogInfo(ComputerListStatusRefresh::LogCategory,
            TLangChanger::T(QStringLiteral("Starting update of computer statuses (computers: %d)")),
            {int(names.size())});
    DoAutoUpdateStarted();
    const std::shared_ptr<ICancellationToken> token = FOperationManager.StartNew();
    FUpdateTask =
        StartWaitableOnPool(ProbePool(),
                            [names, params = FParams, token, inbox = FInbox]
                            {
                                try
                                {
                                    RunChecks(names, params, token, inbox);
                                }
                                catch (const std::exception& error)
                                {
                                    LogError(ComputerListStatusRefresh::LogCategory,
                                             TLangChanger::T(QStringLiteral("Error updating computer statuses: %s")),
                                             {ExceptionMessage(error)});
                                }
                                // A pass stopped meanwhile was completed by StopUpdate.
                                if (!token->IsCancelled())
                                    inbox->Post({token, {}, true});
                            });
}

void TComputerListStatusRefresh::StopUpdate()
{
    if (!IsUpdateRunning())
        return;
    LogDebug(ComputerListStatusRefresh::LogCategory, QStringLiteral("Terminating active update task"));
    // The task is not waited for: it notices the cancellation at its next name.
    FOperationManager.CancelCurrent();
    DoAutoUpdateCompleted();
}

void TComputerListStatusRefresh::UpdateComputerStatuses(const QStringList& computerNames)
{
    if (computerNames.isEmpty())
        return;
    const std::shared_ptr<ICancellationToken> token = FStatusCheckManager.StartNew();
    // The task is not kept: nothing waits for a one-off check.
    StartOnPool(ProbePool(),
                [computerNames, params = FParams, token, inbox = FInbox]
                {
                    try
                    {
                        RunChecks(computerNames, params, token, inbox);
                    }
                    catch (const std::exception& error)
                    {
                        LogError(ComputerListStatusRefresh::LogCategory,
                                 TLangChanger::T(QStringLiteral("Errors during status check: %s")),
                                 {ExceptionMessage(error)});
                    }
                });
}

bool TComputerListStatusRefresh::CheckComputerStatus(const QString& name, const TCheckParams& params)
{
    switch (params.State)
    {
    case TCheckStateType::cstPing:
        return IsHostReachable(name, params.Timeout);
    case TCheckStateType::cstTCPConnect:
        // A port outside the TCP range would wrap to another port: nothing can answer on it.
        return params.Port >= 1 && params.Port <= 65535 && IsPortOpen(name, uint16_t(params.Port), params.Timeout);
    case TCheckStateType::cstNone:
        break;
    }
    return true;
}

void TComputerListStatusRefresh::ApplyArrived(std::vector<TArrival>& arrived)
{
    QList<TComputerStatus> statuses;
    bool passCompleted = false;
    for (TArrival& entry : arrived)
    {
        // Dropped on arrival when the token was cancelled after the answer was posted.
        if (entry.Token->IsCancelled())
            continue;
        if (entry.PassCompleted)
            passCompleted = true;
        else
            statuses.append(std::move(entry.Status));
    }
    if (!statuses.isEmpty())
    {
        const QList<TComputerObject*> changed = FDocument.ApplyStatuses(statuses);
        if (!changed.isEmpty() && OnStatusesChanged)
            OnStatusesChanged(changed);
    }
    if (passCompleted)
        DoAutoUpdateCompleted();
}
