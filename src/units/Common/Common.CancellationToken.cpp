/*
 * Carries a cancel request from the code that starts work to the code that runs it. A source's
 * Cancel reaches its token's SetCancelled, which flips an atomic flag once and then runs the
 * stored callbacks on the cancelling thread; work can also poll the flag. The serial manager holds
 * one source and cancels it at the next start, while the parallel one collects sources and cancels
 * them together. Both managers cancel with their recursive lock held, whereas the token releases
 * its own lock before the callbacks run.
 */
#include "Common.CancellationToken.h"

#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <algorithm>

EOperationCancelledException::EOperationCancelledException()
    : Exception(TLangChanger::T(QStringLiteral("Operation was cancelled")))
{
}

bool TInternalCancellationToken::IsCancelled() const
{
    return FCancelled.load(std::memory_order_acquire) != 0;
}

void TInternalCancellationToken::ThrowIfCancelled() const
{
    if (IsCancelled())
        throw EOperationCancelledException();
}

void TInternalCancellationToken::RegisterCallback(TCancellationCallback callback)
{
    {
        std::lock_guard guard(FLock);
        // Tested under the lock that SetCancelled holds for its transition: a callback is either
        // stored before the swap or run below, so it is neither lost nor run twice.
        if (!IsCancelled())
        {
            FCallbacks.push_back(std::move(callback));
            return;
        }
    }
    // An exception from the callback reaches the caller here, unlike in SetCancelled, which logs
    // it.
    if (callback)
        callback();
}

void TInternalCancellationToken::SetCancelled()
{
    std::vector<TCancellationCallback> snapshot;
    {
        std::lock_guard guard(FLock);
        if (FCancelled.exchange(1, std::memory_order_acq_rel) != 0)
            return;
        snapshot.swap(FCallbacks);
    }
    // Outside the lock: a callback may register further callbacks or cancel other sources.
    for (const TCancellationCallback& callback : snapshot)
    {
        if (!callback)
            continue;
        // One failing callback must not keep the rest from running, nor escape into the manager
        // destructors, which cancel too.
        try
        {
            callback();
        }
        catch (const std::exception& e)
        {
            LogDebug(QStringLiteral("CancellationToken"), QStringLiteral("Callback exception in SetCancelled: %s"),
                     {ExceptionMessage(e)});
        }
        catch (...)
        {
            LogDebug(QStringLiteral("CancellationToken"), QStringLiteral("Callback exception in SetCancelled: %s"),
                     {QStringLiteral("unknown exception")});
        }
    }
}

TCancellationTokenSource::TCancellationTokenSource() : FToken(std::make_shared<TInternalCancellationToken>()) {}

std::shared_ptr<ICancellationToken> TCancellationTokenSource::GetToken() const
{
    return FToken;
}

void TCancellationTokenSource::Cancel()
{
    FToken->SetCancelled();
}

bool TCancellationTokenSource::IsCancelled() const
{
    return FToken->IsCancelled();
}

std::shared_ptr<ICancellationToken> NoneCancellationToken()
{
    // Created on first use under the runtime's lock and never destroyed: a task still running while the
    // process exits may ask for it.
    static const auto* const none = new std::shared_ptr<ICancellationToken>(std::make_shared<TNoneCancellationToken>());
    return *none;
}

std::shared_ptr<ICancellationToken> TokenOrNone(const std::shared_ptr<ICancellationToken>& token)
{
    return token ? token : NoneCancellationToken();
}

bool IsTaskActive(const QFuture<void>& task)
{
    // A default-constructed future is created finished and cancelled, so "no task" is inactive too.
    return !task.isFinished() && !task.isCanceled();
}

TSerialOperationManager::~TSerialOperationManager()
{
    // Only requests cancellation; it does not wait for running work, whose token stays usable
    // while held.
    CancelCurrent();
}

std::shared_ptr<ICancellationToken> TSerialOperationManager::StartNew()
{
    auto source = std::make_shared<TCancellationTokenSource>();
    std::lock_guard guard(FLock);
    // The old operation's callbacks run inside this call, while FOperationId still has the old
    // number.
    if (FCurrentSource)
        FCurrentSource->Cancel();
    FCurrentSource = source;
    ++FOperationId;
    return source->GetToken();
}

void TSerialOperationManager::CancelCurrent()
{
    std::lock_guard guard(FLock);
    if (!FCurrentSource)
        return;
    // Cleared only after Cancel: a callback that re-enters on this thread still sees the operation.
    FCurrentSource->Cancel();
    FCurrentSource.reset();
}

int64_t TSerialOperationManager::CurrentOperationId() const
{
    std::lock_guard guard(FLock);
    return FOperationId;
}

bool TSerialOperationManager::IsCurrentOperation(int64_t operationId) const
{
    std::lock_guard guard(FLock);
    // CancelCurrent leaves the id unchanged, so a cancelled operation still matches until the next
    // StartNew; only its token tells the difference. The first start gets id 1.
    return operationId == FOperationId;
}

bool TSerialOperationManager::HasActiveOperation() const
{
    std::lock_guard guard(FLock);
    return FCurrentSource && !FCurrentSource->IsCancelled();
}

TParallelOperationManager::~TParallelOperationManager()
{
    CancelAll();
}

std::shared_ptr<ICancellationToken> TParallelOperationManager::StartNew()
{
    auto source = std::make_shared<TCancellationTokenSource>();
    std::lock_guard guard(FLock);
    // Walks backwards so that an erase shifts only entries already visited: of A (cancelled), B, C
    // (cancelled), index 2 goes, then 0, and B is left.
    for (auto i = FSources.size(); i-- > 0;)
    {
        if (FSources[i]->IsCancelled())
            FSources.erase(FSources.begin() + std::ptrdiff_t(i));
    }
    FSources.push_back(source);
    return source->GetToken();
}

void TParallelOperationManager::CancelAll()
{
    std::lock_guard guard(FLock);
    // Cancel from a copy: a callback that re-enters StartNew on this thread must not change the list
    // being walked. Sources it starts meanwhile are live operations and stay.
    const auto sources = FSources;
    for (const auto& source : sources)
        source->Cancel();
    // Compares by pointer, not position, since the list may have changed meanwhile. With A and B
    // listed, a callback of A that starts C purges A and leaves B, C; this then removes B and
    // keeps C.
    std::erase_if(FSources, [&](const auto& source)
                  { return std::find(sources.begin(), sources.end(), source) != sources.end(); });
}

int32_t TParallelOperationManager::ActiveCount() const
{
    std::lock_guard guard(FLock);
    int32_t count = 0;
    for (const auto& source : FSources)
    {
        if (!source->IsCancelled())
            ++count;
    }
    return count;
}

bool TParallelOperationManager::HasActiveOperations() const
{
    return ActiveCount() > 0;
}

std::vector<std::shared_ptr<ICancellationTokenSource>> TParallelOperationManager::Sources() const
{
    std::lock_guard guard(FLock);
    return FSources;
}
