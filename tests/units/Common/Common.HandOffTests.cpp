#include <gtest/gtest.h>

#include "Common.MainMailbox.h"
#include "Common.RunOnPool.h"
#include "TestThreads.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace
{
void Deliver(QObject* context)
{
    QCoreApplication::sendPostedEvents(context, QEvent::MetaCall);
}

TEST(MainMailbox, DeliversInOrderInOneBatchAndNothingOnceClosed)
{
    QObject context;
    std::vector<std::vector<int>> batches;
    auto mailbox = TMainMailbox<int>::Create(&context, [&](std::vector<int>& items) { batches.push_back(items); });
    std::thread worker(
        [mailbox]
        {
            for (int i = 0; i < 5; ++i)
                mailbox->Post(i);
        });
    worker.join();
    EXPECT_TRUE(batches.empty()) << "nothing is handed over before the main thread's turn";
    Deliver(&context);
    EXPECT_EQ(batches, (std::vector<std::vector<int>>{{0, 1, 2, 3, 4}}));

    mailbox->Post(7);
    mailbox->Close();
    mailbox->Post(8);
    Deliver(&context);
    EXPECT_EQ(batches.size(), 1u);
    EXPECT_EQ(mailbox->Deliveries(), 1u);
}

// The result arrives on the main thread, only while the guard lives and the token stands; a throw arrives
// as its message.
TEST(RunOnPool, BringsTheResultBackGuarded)
{
    QThreadPool pool;
    QStringList seen;
    const auto record = [&seen](std::optional<int> result, const QString& error)
    { seen << (result ? QString::number(*result) : QStringLiteral("error: ") + error); };
    const auto finish = [&](QFuture<void> future)
    {
        future.waitForFinished();
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    };

    QObject guard;
    finish(RunOnPool(
        pool, &guard, nullptr, [] { return 42; }, record));
    finish(RunOnPool(
        pool, &guard, nullptr, []() -> int { throw std::runtime_error("no route"); }, record));
    EXPECT_EQ(seen, (QStringList{"42", "error: no route"}));

    auto source = std::make_shared<TCancellationTokenSource>();
    QFuture<void> cancelled = RunOnPool(
        pool, &guard, source->GetToken(), [] { return 1; }, record);
    source->Cancel();
    finish(cancelled);
    auto gone = std::make_unique<QObject>();
    QFuture<void> orphaned = RunOnPool(
        pool, gone.get(), nullptr, [] { return 2; }, record);
    orphaned.waitForFinished();
    gone.reset();
    finish(orphaned);
    EXPECT_EQ(seen.size(), 2) << seen.join(u',').toStdString();
}

// A guard's count (a QPointer's, which Qt changes too, unseen by the race checker) changes on the main thread only:
// what the work holds is let go before its result is handed over, and what done holds inside the call. The result
// is taken as soon as it is posted, while the pool's thread is still ending its task.
TEST(RunOnPool, LetsGoOfTheWorkBeforeTheResultAndOfDoneOnTheMainThread)
{
    QThreadPool pool;
    QObject guard;
    auto workHolds = std::make_shared<int>(1);
    const std::weak_ptr<int> workHeld = workHolds;
    enum TLetGo : int
    {
        NotYet,
        OnMain,
        Elsewhere
    };
    std::atomic<int> doneLetGo = NotYet;
    auto doneHolds = std::shared_ptr<int>(new int(2),
                                          [&doneLetGo](const int* value)
                                          {
                                              doneLetGo =
                                                  QThread::currentThread() == qApp->thread() ? OnMain : Elsewhere;
                                              delete value;
                                          });
    bool ran = false;
    std::optional<int> got;
    bool workGoneWhenDone = false;
    RunOnPool(
        pool, &guard, nullptr, [workHolds = std::move(workHolds)] { return *workHolds; },
        [&, doneHolds = std::move(doneHolds)](std::optional<int> result, const QString&)
        {
            workGoneWhenDone = workHeld.expired();
            got = result;
            ran = true;
        });
    const auto giveUp = std::chrono::steady_clock::now() + TestSupport::BackgroundWaitLimit;
    while (!ran && std::chrono::steady_clock::now() < giveUp)
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    ASSERT_TRUE(ran);
    EXPECT_EQ(got, 1);
    EXPECT_TRUE(workGoneWhenDone);
    EXPECT_EQ(doneLetGo.load(), OnMain);
    TestSupport::WaitForPoolOrAbort(pool, "RunOnPool's task");
}

// Every part runs once and the call returns only after the last one, whatever the number of parts and
// threads; helpers wake one another, so a pool that goes right after the call must find none of them
// still waking (the sanitizer jobs run this).
TEST(RunPartsOnPool, RunsEveryPartOnceAndReturnsAfterTheLast)
{
    for (const int threads : {1, 2, 8})
        for (const size_t parts : {size_t(1), size_t(2), size_t(3), size_t(64), size_t(1000)})
            for (int round = 0; round < 5; ++round)
            {
                std::vector<std::atomic<int>> runs(parts);
                std::set<std::thread::id> workers;
                std::mutex workersLock;
                {
                    QThreadPool pool;
                    pool.setMaxThreadCount(threads);
                    RunPartsOnPool(pool, parts,
                                   [&](size_t part)
                                   {
                                       {
                                           std::lock_guard guard(workersLock);
                                           workers.insert(std::this_thread::get_id());
                                       }
                                       if (part % 7 == 0)
                                           std::this_thread::sleep_for(std::chrono::microseconds(50));
                                       runs[part].fetch_add(1);
                                   });
                    for (size_t part = 0; part < parts; ++part)
                        ASSERT_EQ(runs[part].load(), 1)
                            << "part " << part << " of " << parts << " with " << threads << " threads";
                }
                EXPECT_LE(workers.size(), std::min(parts, size_t(threads) + 1));
            }
}

#ifdef __linux__
// A helper woken for a part waits for a free processor rather than taking the waiting caller's: its thread runs
// under the batch policy, the caller's stays as it was. Each of the two parts waits for the other, so one of
// them runs on a helper.
TEST(RunPartsOnPool, HelpersDoNotTakeTheCallersProcessor)
{
    const int callerPolicy = sched_getscheduler(0);
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::mutex lock;
    std::condition_variable bothStarted;
    int started = 0;
    bool met = true;
    int helperPolicy = -1;
    int callerPartPolicy = -1;
    const std::thread::id caller = std::this_thread::get_id();
    RunPartsOnPool(pool, 2,
                   [&](size_t)
                   {
                       std::unique_lock guard(lock);
                       (std::this_thread::get_id() == caller ? callerPartPolicy : helperPolicy) = sched_getscheduler(0);
                       ++started;
                       bothStarted.notify_all();
                       met = bothStarted.wait_for(guard, std::chrono::seconds(30), [&] { return started == 2; }) && met;
                   });
    ASSERT_TRUE(met) << "the parts did not run side by side";
    EXPECT_EQ(helperPolicy, SCHED_BATCH);
    EXPECT_EQ(callerPartPolicy, callerPolicy);
    EXPECT_EQ(sched_getscheduler(0), callerPolicy);
}
#endif
} // namespace
