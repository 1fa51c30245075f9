// Fixtures of the update scheduler tests: a clock the test steps (waking every clock wait), a collector
// that answers what the test says, and a fixture that owns a scheduler and pumps its queued calls.
#pragma once

#include "Common.ClockWait.h"
#include "Common.DateTime.h"
#include "Common.MainMailbox.h"
#include "WTS.Server.UpdateScheduler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace SchedulerTest
{
// A manual clock whose steps wake the scheduler's waits.
class TSteppedClock : public TManualClock
{
public:
    void Step(int64_t milliseconds)
    {
        Advance(milliseconds);
        NotifyClockAdvanced();
    }
    void StepTo(uint64_t tick)
    {
        const uint64_t now = TickCount();
        Step(tick > now ? int64_t(tick - now) : 0);
    }
};

// Answers the status the test sets; with Hold set, a refresh waits until Release (a hung call: Cancel
// does not end it).
class TFakeCollector : public IWTSDataUpdate
{
public:
    explicit TFakeCollector(QString name) : Name(std::move(name)) {}

    TRetrieveStatus RetrieveData() override
    {
        if (InFlight.fetch_add(1) > 0)
            Overlaps.fetch_add(1);
        std::unique_lock lock(FLock);
        CallTicks.push_back(::TickCount());
        Calls.fetch_add(1);
        FCondition.wait(lock, [this] { return !Hold.load() || FReleased; });
        const auto status = TRetrieveStatus(Status.load());
        FData.Failures = status == TRetrieveStatus::rsAllFailed ? Failures : QList<TCollectFailure>();
        lock.unlock();
        InFlight.fetch_sub(1);
        return status;
    }
    void Release()
    {
        std::lock_guard guard(FLock);
        FReleased = true;
        FCondition.notify_all();
    }
    void Cancel() override { Cancels.fetch_add(1); }
    void Disconnect() override { Disconnects.fetch_add(1); }
    TWTSServerData GetWTSServerData() const override
    {
        std::lock_guard guard(FLock);
        return FData;
    }
    const TWTSUserMap& GetUsers() const override { return FUsers; }
    const TWTSProcessMap& GetProcesses() const override { return FProcesses; }
    TDateTime GetTimestamp() const override { return 0; }
    uint64_t CallTick(size_t index) const
    {
        std::lock_guard guard(FLock);
        return index < CallTicks.size() ? CallTicks[index] : 0;
    }

    const QString Name;
    std::atomic<int> Status{int(TRetrieveStatus::rsAllSucceeded)};
    std::atomic<bool> Hold{false};
    QList<TCollectFailure> Failures{{TCollectGroup::cgSessions, 5, false}};
    std::atomic<int> Calls{0};
    std::atomic<int> Cancels{0};
    std::atomic<int> Disconnects{0};
    std::atomic<int> InFlight{0};
    std::atomic<int> Overlaps{0};

private:
    mutable std::mutex FLock;
    std::condition_variable FCondition;
    bool FReleased = false;
    std::vector<uint64_t> CallTicks;
    TWTSServerData FData;
    TWTSUserMap FUsers;
    TWTSProcessMap FProcesses;
};

class TSchedulerFixture : public ::testing::Test
{
protected:
    void SetUp() override { FPreviousClock = SetClock(FClock); }
    void TearDown() override
    {
        Shutdown();
        SetClock(FPreviousClock);
    }

    // A scheduler whose servers get fake collectors (set up by Configure) and are not probed. The
    // fixture holds the only reference.
    TWTSUpdateScheduler* Make(uint32_t maxWorkers, int32_t interval = 5000)
    {
        FScheduler = TWTSUpdateScheduler::Create(maxWorkers, interval,
                                                 [this](const QString& key)
                                                 {
                                                     auto collector = std::make_shared<TFakeCollector>(key);
                                                     if (Configure)
                                                         Configure(*collector);
                                                     std::lock_guard guard(FCollectorsLock);
                                                     FCollectors.push_back(collector);
                                                     return collector;
                                                 });
        FScheduler->SetCheckOptions(TCheckStateType::cstNone, 300, 139);
        return FScheduler.get();
    }

    // The n-th collector made for a server key (0: the first), or nullptr.
    std::shared_ptr<TFakeCollector> Collector(const QString& key, int n = 0)
    {
        std::lock_guard guard(FCollectorsLock);
        for (const auto& collector : FCollectors)
            if (collector->Name == key && n-- == 0)
                return collector;
        return nullptr;
    }
    int CollectorCount(const QString& key)
    {
        std::lock_guard guard(FCollectorsLock);
        return int(std::count_if(FCollectors.begin(), FCollectors.end(),
                                 [&key](const auto& collector) { return collector->Name == key; }));
    }

    // Takes the scheduler's reports to the main thread, where handler sees each one when the test pumps,
    // unless its refresh no longer counts by then (its server removed, the scheduler stopped).
    void Listen(std::function<void(const TServerReport& report)> handler)
    {
        FListener = std::make_unique<QObject>();
        FReports =
            TMainMailbox<TServerReport>::Create(FListener.get(),
                                                [handler = std::move(handler)](std::vector<TServerReport>& reports)
                                                {
                                                    for (const TServerReport& report : reports)
                                                        if (!report.Tokens.IsCancelled())
                                                            handler(report);
                                                });
        FScheduler->SetOnReport([mailbox = FReports](TServerReport report) { mailbox->Post(std::move(report)); });
    }

    // Runs the queued calls until the condition holds; false after 20 s of real time.
    static bool WaitFor(const std::function<bool()>& condition, bool pump = true)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            if (pump)
                Pump();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    static void Pump()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // What an owner does at the end: clear the receiver and close its end, stop, let go; then waits until
    // every thread of the scheduler has ended (the last of them frees the scheduler).
    void Shutdown()
    {
        if (!FScheduler)
            return;
        FScheduler->SetOnReport(nullptr);
        if (FReports)
            FReports->Close();
        FScheduler->StopMonitoring();
        {
            std::lock_guard guard(FCollectorsLock);
            for (const auto& collector : FCollectors)
                collector->Release();
        }
        std::weak_ptr<TWTSUpdateScheduler> weak = FScheduler;
        const auto threads = FScheduler->ThreadGroup();
        FScheduler.reset();
        EXPECT_TRUE(threads->WaitUntilEnded(std::chrono::seconds(20))) << "the scheduler's threads did not end";
        Pump();
        FReports.reset();
        FListener.reset();
        EXPECT_TRUE(weak.expired()) << "the scheduler was not freed";
    }

    std::shared_ptr<TSteppedClock> FClock = std::make_shared<TSteppedClock>();
    std::shared_ptr<TWTSUpdateScheduler> FScheduler;
    std::function<void(TFakeCollector&)> Configure;

private:
    std::shared_ptr<IClock> FPreviousClock;
    std::mutex FCollectorsLock;
    std::vector<std::shared_ptr<TFakeCollector>> FCollectors;
    std::unique_ptr<QObject> FListener;
    std::shared_ptr<TMainMailbox<TServerReport>> FReports;
};
} // namespace SchedulerTest
