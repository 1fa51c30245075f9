// Co-operative cancellation of background work: the starter keeps a source, the work tests the
// source's token or registers a callback on it, and the starter cancels the source once the result
// is no longer wanted. The two managers serve the screens that start such work over and over.
#pragma once

#include "Common.Exception.h"

#include <QFuture>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using TCancellationCallback = std::function<void()>;

// Raised by ThrowIfCancelled. Work that sees it stops quietly: it is never shown to the user.
class EOperationCancelledException : public Exception
{
public:
    EOperationCancelledException(); // "Operation was cancelled", translated when raised
    explicit EOperationCancelledException(const QString& message) : Exception(message) {}
};

class ICancellationToken
{
public:
    virtual ~ICancellationToken() = default;
    virtual bool IsCancelled() const = 0;
    virtual void ThrowIfCancelled() const = 0;
    // Runs the callback once when the token is cancelled: on the cancelling thread, or at once on
    // the calling thread when the token is cancelled already. Never under the token's lock.
    virtual void RegisterCallback(TCancellationCallback callback) = 0;
};

class ICancellationTokenSource
{
public:
    virtual ~ICancellationTokenSource() = default;
    virtual std::shared_ptr<ICancellationToken> GetToken() const = 0; // always the same token
    virtual void Cancel() = 0;
    virtual bool IsCancelled() const = 0;
};

// The token behind a TCancellationTokenSource. It outlives its source for as long as it is held.
class TInternalCancellationToken : public ICancellationToken
{
public:
    bool IsCancelled() const override;
    void ThrowIfCancelled() const override;
    void RegisterCallback(TCancellationCallback callback) override;

    // The one transition to cancelled; only the first call runs the callbacks.
    void SetCancelled();

private:
    std::atomic<int32_t> FCancelled{0};
    std::vector<TCancellationCallback> FCallbacks;
    std::mutex FLock; // guards FCallbacks and the transition of FCancelled
};

class TCancellationTokenSource : public ICancellationTokenSource
{
public:
    TCancellationTokenSource();
    std::shared_ptr<ICancellationToken> GetToken() const override;
    void Cancel() override;
    bool IsCancelled() const override;

private:
    std::shared_ptr<TInternalCancellationToken> FToken;
};

// Never cancelled; callbacks given to it are dropped.
class TNoneCancellationToken : public ICancellationToken
{
public:
    bool IsCancelled() const override { return false; }
    void ThrowIfCancelled() const override {}
    void RegisterCallback(TCancellationCallback) override {}
};

// The shared never-cancelled token.
std::shared_ptr<ICancellationToken> NoneCancellationToken();
// The given token, or the shared never-cancelled one for none.
std::shared_ptr<ICancellationToken> TokenOrNone(const std::shared_ptr<ICancellationToken>& token);

// Whether a background task is still busy. The task is a QFuture; a default-constructed one is "no task".
// Task states map onto the future as follows:
//   Created, WaitingToRun   -> not started yet, or started and queued on the pool: active
//   Running                 -> running: active
//   WaitingForChildren      -> suspended, or not finished while it waits on others: active
//   Completed, Exception    -> finished (a stored exception also finishes the future): not active
//   Canceled                -> cancel() was called: not active, even while the body still runs down
bool IsTaskActive(const QFuture<void>& task);
template <typename T> bool IsTaskActive(const QFuture<T>& task)
{
    return IsTaskActive(QFuture<void>(task));
}

// Only the latest request counts: every StartNew cancels the previous operation and counts the starts.
// Callers keep the operation id or the token and test it before they use a result.
class TSerialOperationManager
{
public:
    TSerialOperationManager() = default;
    ~TSerialOperationManager();
    TSerialOperationManager(const TSerialOperationManager&) = delete;
    TSerialOperationManager& operator=(const TSerialOperationManager&) = delete;

    std::shared_ptr<ICancellationToken> StartNew();
    void CancelCurrent();
    int64_t CurrentOperationId() const;
    bool IsCurrentOperation(int64_t operationId) const;
    // A current operation that is not cancelled; one that simply finished still counts.
    bool HasActiveOperation() const;

private:
    // Re-entrant: cancellation callbacks run under it and may call back into the manager.
    mutable std::recursive_mutex FLock;
    std::shared_ptr<ICancellationTokenSource> FCurrentSource;
    int64_t FOperationId = 0;
};

// Any number of independent operations, all cancellable at once. Finished operations are not
// tracked: a source counts until it is cancelled (and purged by a later StartNew) or CancelAll runs.
class TParallelOperationManager
{
public:
    TParallelOperationManager() = default;
    ~TParallelOperationManager();
    TParallelOperationManager(const TParallelOperationManager&) = delete;
    TParallelOperationManager& operator=(const TParallelOperationManager&) = delete;

    std::shared_ptr<ICancellationToken> StartNew();
    void CancelAll();
    int32_t ActiveCount() const;
    bool HasActiveOperations() const;

protected:
    // A snapshot of the sources in start order: lets a derived class (a test) cancel one operation alone.
    std::vector<std::shared_ptr<ICancellationTokenSource>> Sources() const;

private:
    mutable std::recursive_mutex FLock;
    std::vector<std::shared_ptr<ICancellationTokenSource>> FSources;
};
