// The one way to run a piece of work on a worker pool and bring its result back to the GUI thread.
// The result reaches `done` on the main thread only while the guard object still lives and the token is
// not cancelled; both are checked there, when the result arrives, so a dialog closed or an operation
// cancelled meanwhile gets nothing. What the work throws arrives as the exception's message instead of
// a result. The guard is taken on the calling thread, before the work starts.
#pragma once

#include "Common.CancellationToken.h"
#include "Common.Exception.h"
#include "Common.RunOnMain.h"
#include "Common.TsanHandOff.h"
#include "Common.WorkerPools.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

// A task for the pool with nothing to bring back (its own code hands on what it finds). Unlike the pool's
// std::function overload, whose holder Qt allocates after the callable is handed off, the whole task stands
// complete before the pool sees it, so ThreadSanitizer sees the hand-off too.
template <typename Work> void StartOnPool(QThreadPool& pool, Work work)
{
    class TTask : public QRunnable
    {
    public:
        explicit TTask(Work&& work) : FWork(HandOff(std::move(work))) {}
        void run() override { FWork(); }

    private:
        std::decay_t<decltype(HandOff(std::declval<Work>()))> FWork;
    };
    pool.start(new TTask(std::move(work)));
}

// A task for the pool whose end the caller waits for or checks (a dialog that waits for its reader when it closes, a
// source that keeps its runs); what the work finds goes on through its own channel (RunOnMain, a mailbox).
template <typename Work> QFuture<void> StartWaitableOnPool(QThreadPool& pool, Work work)
{
    static_assert(std::is_void_v<std::invoke_result_t<Work&>>, "a result goes through RunOnPool");
    // The kit's own task carries the work (QtConcurrent's task object is built where the sanitizer cannot see
    // its hand-off); a promise tells its end. A task the pool drops unrun ends its promise as cancelled.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    StartOnPool(pool,
                [promise, work = std::move(work)]() mutable
                {
                    try
                    {
                        work();
                    }
                    catch (...)
                    {
                        promise->setException(std::current_exception());
                    }
                    promise->finish();
                });
    return future;
}

// Runs part(0) ... part(parts - 1) on the pool and on the calling thread, which takes parts too and returns
// once every part has run. Parts must not throw. The helpers' threads never take the calling thread's processor
// when woken (HelpWithoutPreempting), so the caller goes on with its parts on a busy machine. A fork-join of the kit's
// own (not QtConcurrent::blockingMap), so that ThreadSanitizer sees both the fork and the join.
template <typename Part> void RunPartsOnPool(QThreadPool& pool, size_t parts, const Part& part)
{
    struct TShared
    {
        explicit TShared(size_t count, const Part& part) : Count(count), Left(count), Work(&part) {}
        const size_t Count;
        std::atomic<size_t> Next{0};
        std::atomic<size_t> Left;
        std::mutex Lock;
        std::condition_variable Done;
        const Part* Work; // read only while a part is left, so only while the caller waits
        void RunParts()
        {
            for (size_t i = Next.fetch_add(1); i < Count; i = Next.fetch_add(1))
            {
                (*Work)(i);
                if (Left.fetch_sub(1) == 1)
                {
                    std::lock_guard guard(Lock);
                    Done.notify_all();
                }
            }
        }
    };
    if (parts == 0)
        return;
    const auto shared = std::make_shared<TShared>(parts, part);
    // Each helper takes parts until none is left: more helpers than the pool's threads would only wake
    // threads to find nothing left.
    const size_t helpers = std::min(parts - 1, size_t(std::max(1, pool.maxThreadCount())));
    for (size_t helper = 0; helper < helpers; ++helper)
        StartOnPool(pool,
                    [shared]
                    {
                        HelpWithoutPreempting();
                        shared->RunParts();
                    });
    shared->RunParts();
    std::unique_lock guard(shared->Lock);
    shared->Done.wait(guard, [&] { return shared->Left.load() == 0; });
}

// done(result, error): result is set when the work returned, error (a message) when it threw.
template <typename Work, typename Done>
QFuture<void> RunOnPool(QThreadPool& pool, QObject* guard, std::shared_ptr<ICancellationToken> token, Work work,
                        Done done)
{
    using TResult = std::invoke_result_t<Work&>;
    auto task = [guarded = QPointer<QObject>(guard), token = std::move(token),
                 work = std::optional<Work>(std::move(work)), done = std::move(done)]() mutable
    {
        std::optional<TResult> result;
        QString error;
        try
        {
            result.emplace((*work)());
        }
        catch (const std::exception& e)
        {
            error = ExceptionMessage(e);
        }
        catch (...)
        {
            error = QStringLiteral("unknown error");
        }
        // Qt counts the references to a window's QPointers in code ThreadSanitizer does not see (its own pointer
        // to the last mouse receiver among them), so the sanitizer sees no order between a pool thread's change
        // of such a count and Qt's. What the work holds is let go here, before the result is handed over; the
        // guard and done are moved, never copied, and let go inside the call, on the main thread (Qt may free a
        // queued call on the posting thread). The application outlives every guard; the guard and the token are
        // read there only.
        work.reset();
        RunOnMain(
            QCoreApplication::instance(),
            [guarded = std::move(guarded), token, done = std::move(done), result = std::move(result), error]() mutable
            {
                const QPointer<QObject> guard = std::move(guarded);
                auto call = std::move(done);
                if (guard && !(token && token->IsCancelled()))
                    call(std::move(result), error);
            });
    };
    return StartWaitableOnPool(pool, std::move(task));
}
