/*
 * Checks cancellation from the single token up to the managers that hand tokens out. A source
 * cancels, its token carries the state and runs the registered callbacks, and the serial and
 * parallel managers build on this to replace or count operations. Many tests call back into the
 * same source or manager from a callback, so they pin down what may run while a cancellation is
 * under way. IsTaskActive is checked against futures in each state, from not started to cancelled.
 */
#include <gtest/gtest.h>

#include <QPromise>
#include <QThreadPool>

#include <atomic>
#include <barrier>
#include <memory>
#include <thread>

#include "Common.CancellationToken.h"
#include "Common.RunOnPool.h"
#include "Logging.Logger.h"
#include "TestSupport.h"

namespace
{

TEST(CancellationToken, CallbacksRunOnceInOrderAndLateOnesRunAtOnce)
{
    TCancellationTokenSource source;
    auto token = source.GetToken();
    // The source hands out the same token object at each call, not a new one.
    EXPECT_EQ(token, source.GetToken());
    QStringList calls;
    token->RegisterCallback([&] { calls << QStringLiteral("first"); });
    token->RegisterCallback([&] { calls << QStringLiteral("second"); });
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_NO_THROW(token->ThrowIfCancelled());

    source.Cancel();
    source.Cancel(); // a second cancellation runs nothing again
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_TRUE(source.IsCancelled());
    EXPECT_TRUE(token->IsCancelled());

    // Starts as false and turns true only if the callback ran and did so on this thread, so one
    // check covers both.
    bool late = false;
    const auto caller = std::this_thread::get_id();
    token->RegisterCallback([&] { late = std::this_thread::get_id() == caller; });
    EXPECT_TRUE(late); // before RegisterCallback returned, on the registering thread
}

TEST(CancellationToken, ThrowIfCancelledRaisesTheCancelledExceptionAndTokenOutlivesSource)
{
    // Declared outside the block so that the token is used after its source is gone. The cancelled
    // state must therefore live with the token and not in the source.
    std::shared_ptr<ICancellationToken> token;
    {
        TCancellationTokenSource source;
        token = source.GetToken();
        source.Cancel();
    }
    try
    {
        token->ThrowIfCancelled();
        FAIL() << "no exception";
    }
    catch (const EOperationCancelledException& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Operation was cancelled"));
    }
}

// When the outer callback runs, the first source already counts as cancelled, so the callback
// registered inside it runs at once and sets nested. Cancelling the second source from there must
// work as well.
TEST(CancellationToken, CallbacksMayUseTheTokenAndCancelOtherSources)
{
    TCancellationTokenSource first;
    TCancellationTokenSource second;
    bool nested = false;
    first.GetToken()->RegisterCallback(
        [&]
        {
            // Would deadlock if callbacks ran under the token's lock.
            first.GetToken()->RegisterCallback([&] { nested = true; });
            second.Cancel();
        });
    first.Cancel();
    EXPECT_TRUE(nested);
    EXPECT_TRUE(second.IsCancelled());
}

TEST(CancellationToken, RaisingCallbackIsLoggedAndTheNextStillRuns)
{
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    TCancellationTokenSource source;
    bool after = false;
    source.GetToken()->RegisterCallback([] { throw Exception(QStringLiteral("boom")); });
    // An int has no exception base class, so only a catch-all handler can stop it. There is no
    // message to take from it, which is why the second log line is checked by its prefix alone.
    source.GetToken()->RegisterCallback([] { throw 42; });
    source.GetToken()->RegisterCallback([&] { after = true; });
    EXPECT_NO_THROW(source.Cancel());
    EXPECT_TRUE(after);
    const QStringList lines = log.Finish();
    // ASSERT rather than EXPECT, since the lines are indexed below.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("DEBUG CancellationToken Callback exception in SetCancelled: boom"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("DEBUG CancellationToken Callback exception in SetCancelled: ")));
}

// Ten callbacks are registered before the race and ten during it, so each round must count 20. A
// registration that meets the cancellation either is still picked up by it or runs at once on the
// registering thread. A lost callback would give fewer than 20, one run by both cancels more.
TEST(CancellationToken, RacingCancelsAndRegistrationsRunEveryCallbackExactlyOnce)
{
    for (int round = 0; round < 200; ++round)
    {
        TCancellationTokenSource source;
        auto token = source.GetToken();
        // Atomic because the callbacks may run on either cancelling thread or on the registering
        // one.
        std::atomic<int> runs{0};
        for (int i = 0; i < 10; ++i)
            token->RegisterCallback([&] { runs.fetch_add(1); });
        // Three parties: the two cancelling threads and the registrar. The main thread does not
        // take part and only joins them.
        std::barrier start(3);
        std::thread cancelA(
            [&]
            {
                start.arrive_and_wait();
                source.Cancel();
            });
        std::thread cancelB(
            [&]
            {
                start.arrive_and_wait();
                source.Cancel();
            });
        std::thread registrar(
            [&]
            {
                start.arrive_and_wait();
                for (int i = 0; i < 10; ++i)
                    token->RegisterCallback([&] { runs.fetch_add(1); });
            });
        // All three are joined before the count is read, so it is final, and before the locals
        // they hold by reference go out of scope.
        cancelA.join();
        cancelB.join();
        registrar.join();
        ASSERT_EQ(runs.load(), 20) << "round " << round;
    }
}

TEST(CancellationToken, TokenOrNoneFallsBackToTheSharedNeverCancelledToken)
{
    auto none = TokenOrNone(nullptr);
    ASSERT_TRUE(none);
    EXPECT_EQ(none, NoneCancellationToken());
    EXPECT_FALSE(none->IsCancelled());
    bool called = false;
    none->RegisterCallback([&] { called = true; });
    EXPECT_NO_THROW(none->ThrowIfCancelled());
    EXPECT_FALSE(called);

    TCancellationTokenSource source;
    // A token that is given comes back as the same object.
    EXPECT_EQ(TokenOrNone(source.GetToken()), source.GetToken());
}

TEST(CancellationToken, IsTaskActiveFollowsTheFutureState)
{
    // A default-constructed future belongs to no task and must not count as active.
    EXPECT_FALSE(IsTaskActive(QFuture<void>())); // no task

    QPromise<void> created;
    EXPECT_TRUE(IsTaskActive(created.future())); // not started yet
    created.start();
    EXPECT_TRUE(IsTaskActive(created.future())); // running
    created.finish();
    EXPECT_FALSE(IsTaskActive(created.future())); // completed

    // A task that ended with an exception counts as ended, just like one that completed.
    QPromise<int> failing;
    failing.start();
    failing.setException(std::make_exception_ptr(std::runtime_error("failed")));
    failing.finish();
    EXPECT_FALSE(IsTaskActive(failing.future()));

    QPromise<void> cancelled;
    cancelled.start();
    QFuture<void> future = cancelled.future();
    // Cancelled through the future while the promise is still unfinished: the answer turns false
    // here already and does not wait for finish().
    future.cancel();
    EXPECT_FALSE(IsTaskActive(future)); // cancelled while its body still runs down
    cancelled.finish();

    // Shared, not on this stack: the worker's last read and the frames of later tests are ordered only through
    // the future's wait, which ThreadSanitizer cannot see.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    QThreadPool pool;
    QFuture<void> pooled = StartWaitableOnPool(pool,
                                               [release]
                                               {
                                                   while (!release->load())
                                                       std::this_thread::yield();
                                               });
    // No wait for the task to start is needed: whether it is still queued or already spinning, it
    // cannot end before release is set.
    EXPECT_TRUE(IsTaskActive(pooled));
    release->store(true);
    pooled.waitForFinished();
    EXPECT_FALSE(IsTaskActive(pooled));
}

// Ids count the starts: 0 before the first, then 1 and 2. Starting the second operation cancels
// the first, and from then on only id 2 is current. CancelCurrent ends the operation but leaves
// the id at 2.
TEST(SerialOperationManager, LatestStartWinsAndCountsOperations)
{
    TSerialOperationManager manager;
    EXPECT_FALSE(manager.HasActiveOperation());
    manager.CancelCurrent(); // nothing current: does nothing
    EXPECT_EQ(manager.CurrentOperationId(), 0);
    EXPECT_FALSE(manager.HasActiveOperation());

    auto first = manager.StartNew();
    auto second = manager.StartNew();
    EXPECT_TRUE(first->IsCancelled());
    EXPECT_FALSE(second->IsCancelled());
    EXPECT_EQ(manager.CurrentOperationId(), 2);
    EXPECT_FALSE(manager.IsCurrentOperation(1));
    EXPECT_TRUE(manager.IsCurrentOperation(2));
    EXPECT_TRUE(manager.HasActiveOperation());

    manager.CancelCurrent();
    EXPECT_TRUE(second->IsCancelled());
    EXPECT_FALSE(manager.HasActiveOperation());
    EXPECT_EQ(manager.CurrentOperationId(), 2); // the id only grows
}

TEST(SerialOperationManager, CallbacksReenterTheManagerAndDestructionCancels)
{
    std::shared_ptr<ICancellationToken> last;
    // No operation has this id, so a callback that never ran would show as -1.
    int64_t seenId = -1;
    {
        TSerialOperationManager manager;
        auto first = manager.StartNew();
        // Runs under the manager's lock on this thread: the lock must be re-entrant.
        first->RegisterCallback([&] { seenId = manager.CurrentOperationId(); });
        // This start cancels the first operation, whose callback then asks the manager for its id.
        // It must see 1, not 2, so cancelling comes before counting up.
        last = manager.StartNew();
        EXPECT_EQ(seenId, 1); // cancelled before the id moved on
    }
    EXPECT_TRUE(last->IsCancelled());
}

// Reaches single sources, which the manager otherwise never hands out.
class TParallelManagerProbe : public TParallelOperationManager
{
public:
    using TParallelOperationManager::Sources;
};

// Three starts give three active. Cancelling one leaves two active but three listed, and the next
// start drops the cancelled one and adds its own, so three are listed and three active again.
TEST(ParallelOperationManager, CancelledSourcesStopCountingAndArePurgedAtTheNextStart)
{
    std::vector<std::shared_ptr<ICancellationToken>> tokens;
    {
        TParallelManagerProbe manager;
        EXPECT_FALSE(manager.HasActiveOperations());
        for (int i = 0; i < 3; ++i)
            tokens.push_back(manager.StartNew());
        EXPECT_EQ(manager.ActiveCount(), 3);

        manager.Sources()[1]->Cancel();
        EXPECT_TRUE(tokens[1]->IsCancelled());
        EXPECT_EQ(manager.ActiveCount(), 2);
        EXPECT_EQ(manager.Sources().size(), 3u); // still listed until the next start

        tokens.push_back(manager.StartNew());
        EXPECT_EQ(manager.Sources().size(), 3u);
        EXPECT_EQ(manager.ActiveCount(), 3);

        manager.CancelAll();
        EXPECT_EQ(manager.ActiveCount(), 0);
        EXPECT_FALSE(manager.HasActiveOperations());
        for (const auto& token : tokens)
            EXPECT_TRUE(token->IsCancelled());

        // The manager stays usable after CancelAll. This last operation is left running so that
        // the destructor has something to cancel.
        tokens.push_back(manager.StartNew());
        EXPECT_TRUE(manager.HasActiveOperations());
    }
    EXPECT_TRUE(tokens.back()->IsCancelled()); // destruction cancels what is left
}

// The callback starts a new operation from inside CancelAll. CancelAll must cancel only what was
// there when it began and must not drop the newcomer from its list, so exactly one operation is
// active afterwards.
TEST(ParallelOperationManager, CallbackStartingAnOperationDuringCancelAllKeepsIt)
{
    TParallelOperationManager manager;
    std::shared_ptr<ICancellationToken> restarted;
    manager.StartNew()->RegisterCallback([&] { restarted = manager.StartNew(); });
    manager.CancelAll();
    ASSERT_TRUE(restarted);
    EXPECT_FALSE(restarted->IsCancelled());
    EXPECT_EQ(manager.ActiveCount(), 1);
}
} // namespace
