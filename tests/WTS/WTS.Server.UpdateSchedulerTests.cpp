#include "WTSSchedulerTestSupport.h"

#include "NetworkUtils.FarmResponder.h"
#include "Platform.Clock.h"
#include "TestSupport.h"
#include "sim/Sim.Farm.h"

#include <QScopeGuard>
#include <QStringList>

using namespace SchedulerTest;

namespace
{
using TSelection = TWTSUpdateScheduler::TSelection;

TUpdateTokens TokensOf(TWTSUpdateScheduler& scheduler, const TSelection& selection)
{
    return TUpdateTokens::Create(scheduler.ShutdownToken(), selection.ServerToken);
}

// Asks the farm responder and counts the questions, so a test sees whether a probe was sent.
class TCountingFarmResponder : public IProbeResponder
{
public:
    explicit TCountingFarmResponder(std::shared_ptr<platform::sim::SimFarm> farm) : FFarm(std::move(farm)) {}
    bool TryAnswer(const QString& host, TProbeAnswer& answer) override
    {
        Questions.fetch_add(1);
        if (FFarm.TryAnswer(host, answer))
            return true;
        answer.Reachable = false; // nothing outside the farm answers in these tests
        return true;
    }
    std::atomic<int> Questions{0};

private:
    TFarmProbeResponder FFarm;
};
} // namespace

class UpdateSchedulerTest : public TSchedulerFixture
{
};

TEST_F(UpdateSchedulerTest, KeysAreTrimmedAndLowerCase)
{
    auto scheduler = Make(10);
    scheduler->AddToMonitoring(QStringLiteral(" SRV1 "));
    scheduler->AddToMonitoring(QStringLiteral("srv1"));
    scheduler->AddToMonitoring(QStringLiteral("  "));
    ASSERT_TRUE(scheduler->ServerInfo(QStringLiteral("srv1")));
    EXPECT_EQ(scheduler->ServerInfo(QStringLiteral("srv1"))->ServerName, QStringLiteral("srv1"));
    EXPECT_EQ(scheduler->GetDesiredWorkerCount(), 1u);
    EXPECT_EQ(CollectorCount(QStringLiteral("srv1")), 1);

    scheduler->RemoveFromMonitoring(QStringLiteral("Srv1"));
    EXPECT_FALSE(scheduler->ServerInfo(QStringLiteral("srv1")));
    EXPECT_EQ(scheduler->GetDesiredWorkerCount(), 0u);
}

TEST_F(UpdateSchedulerTest, SelectionIsRoundRobinByKeyAmongDueIdleServers)
{
    auto scheduler = Make(0); // no workers: the test selects
    for (const char* name : {"c", "a", "b"})
        scheduler->AddToMonitoring(QString::fromLatin1(name));

    const TSelection a = scheduler->SelectNextServer();
    const TSelection b = scheduler->SelectNextServer();
    ASSERT_TRUE(a.Found && b.Found);
    EXPECT_EQ(a.Key, QStringLiteral("a"));
    EXPECT_EQ(b.Key, QStringLiteral("b"));
    EXPECT_TRUE(scheduler->ServerInfo(QStringLiteral("a"))->IsProcessing);
    scheduler->ReleaseServerSlot(a.Key, a.ServerToken, false);
    scheduler->ReleaseServerSlot(b.Key, b.ServerToken, false);

    // The last selected is b: c comes next, then the search wraps to a, then b.
    QStringList order;
    std::vector<TSelection> held;
    for (int i = 0; i < 3; ++i)
    {
        held.push_back(scheduler->SelectNextServer());
        order << held.back().Key;
    }
    EXPECT_EQ(order, (QStringList{"c", "a", "b"}));

    // All busy and none waiting: no limit on the wait.
    TSelection none = scheduler->SelectNextServer();
    EXPECT_FALSE(none.Found);
    EXPECT_EQ(none.WaitMs, UINT32_MAX);

    // A failed refresh is due again after the interval: the wait ends then.
    scheduler->FinishServerUpdate(QStringLiteral("c"), false, TokensOf(*scheduler, held[0]));
    none = scheduler->SelectNextServer();
    EXPECT_FALSE(none.Found);
    EXPECT_EQ(none.WaitMs, 5000u);
    FClock->Step(5000);
    EXPECT_EQ(scheduler->SelectNextServer().Key, QStringLiteral("c"));
}

// A forced refresh makes an idle server due at once; a busy one is read again as soon as its worker lets it go,
// since what the running refresh reads may predate the request, whether that refresh succeeds or fails.
TEST_F(UpdateSchedulerTest, ForceUpdateMakesAnIdleServerDueAndABusyOneDueWhenLetGo)
{
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    auto scheduler = Make(0);
    const auto due = [&] { return scheduler->ServerInfo(QStringLiteral("srv"))->NextScheduledUpdate; };
    scheduler->AddToMonitoring(QStringLiteral("srv"));
    TSelection s = scheduler->SelectNextServer();
    scheduler->FinishServerUpdate(s.Key, false, TokensOf(*scheduler, s));
    EXPECT_FALSE(scheduler->SelectNextServer().Found);

    scheduler->ForceUpdate(QStringLiteral(" SRV"));
    EXPECT_EQ(due(), 0u);
    s = scheduler->SelectNextServer();
    ASSERT_TRUE(s.Found);
    scheduler->FinishServerUpdate(s.Key, true, TokensOf(*scheduler, s)); // stays busy until handled
    const uint64_t later = due();
    EXPECT_NE(later, 0u);

    scheduler->ForceUpdate(QStringLiteral("srv"));
    scheduler->ForceUpdateAll();
    EXPECT_EQ(due(), later) << "not while a worker holds it";
    scheduler->ReleaseServerSlot(s.Key, s.ServerToken, false);
    EXPECT_EQ(due(), 0u);
    s = scheduler->SelectNextServer();
    ASSERT_TRUE(s.Found);
    scheduler->FinishServerUpdate(s.Key, true, TokensOf(*scheduler, s));
    scheduler->ReleaseServerSlot(s.Key, s.ServerToken, false);
    EXPECT_NE(due(), 0u) << "once per request";
    scheduler->ForceUpdateAll();
    EXPECT_EQ(due(), 0u);

    s = scheduler->SelectNextServer();
    ASSERT_TRUE(s.Found);
    scheduler->ForceUpdateAll();
    scheduler->FinishServerUpdate(s.Key, false, TokensOf(*scheduler, s));
    EXPECT_EQ(due(), 0u) << "after a failed refresh too";
    scheduler->ForceUpdate(QStringLiteral("other"));

    const QStringList lines = log.Finish();
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO Scheduler Force update scheduled: srv")));
    EXPECT_TRUE(lines.contains(QStringLiteral("DEBUG Scheduler Server already processing: srv")));
    EXPECT_EQ(lines.count(QStringLiteral("INFO Scheduler Force update scheduled for all servers: 1")), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("WARNING Scheduler Server not found for force update: other")));
}

TEST_F(UpdateSchedulerTest, FirstRefreshesComeCloseThenTheIntervalWithJitter)
{
    auto scheduler = Make(10, 5000);
    const QString key = QStringLiteral("srv");
    // Shared with the receiver, which the scheduler's threads may still call after the test body returned.
    struct TSeen
    {
        std::mutex Lock;
        std::vector<uint64_t> Delays, Dues; // from each refresh to its next due time
    };
    const auto seen = std::make_shared<TSeen>();
    const auto collectorOf = [this, key] { return Collector(key); };
    scheduler->SetOnReport(
        [seen, scheduler, key, collectorOf](const TServerReport& report)
        {
            EXPECT_EQ(report.ServerKey, key);
            ASSERT_EQ(report.Kind, TServerReport::TKind::rkSnapshot);
            EXPECT_EQ(report.Snapshot->Status, TRetrieveStatus::rsAllSucceeded);
            // Still busy while the receiver takes the snapshot, and already scheduled.
            const TServerInfo info = *scheduler->ServerInfo(key);
            EXPECT_TRUE(info.IsProcessing);
            const auto collector = collectorOf();
            std::lock_guard guard(seen->Lock);
            seen->Dues.push_back(info.NextScheduledUpdate);
            seen->Delays.push_back(info.NextScheduledUpdate - collector->CallTick(size_t(collector->Calls.load() - 1)));
        });
    scheduler->AddToMonitoring(key);

    const auto due = [&seen](size_t round)
    {
        std::lock_guard guard(seen->Lock);
        return seen->Dues.size() >= round ? seen->Dues[round - 1] : 0;
    };
    for (size_t round = 1; round <= 25; ++round)
    {
        ASSERT_TRUE(WaitFor([&] { return due(round) != 0; }));
        FClock->StepTo(due(round));
    }
    Shutdown();
    const std::vector<uint64_t> delays = seen->Delays;
    EXPECT_LT(delays[0], 1000u); // 0 .. interval/5 - 1
    const auto [smallest, largest] = std::minmax_element(delays.begin() + 1, delays.end());
    EXPECT_GE(*smallest, 4500u); // 90 % .. just under 110 %
    EXPECT_LT(*largest, 5500u);
    EXPECT_LT(*smallest, *largest) << "the due times carry no jitter";
    EXPECT_EQ(Collector(key)->Overlaps.load(), 0);
}

TEST_F(UpdateSchedulerTest, FailuresDoubleTheIntervalFromTheFifthUpToTheMaximum)
{
    TestSupport::TLogCapture log(TLogLevel::llInfo);
    Configure = [](TFakeCollector& c) { c.Status = int(TRetrieveStatus::rsAllFailed); };
    auto scheduler = Make(10, 5000);
    QList<QList<TCollectFailure>> failures;
    int updates = 0;
    Listen(
        [&](const TServerReport& report)
        {
            if (report.Kind == TServerReport::TKind::rkFailed)
                failures << report.Failures;
            else if (report.Kind == TServerReport::TKind::rkSnapshot)
                ++updates;
        });
    scheduler->AddToMonitoring(QStringLiteral("srv"));

    const std::vector<uint32_t> intervals{5000, 5000, 5000, 5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000};
    for (size_t i = 0; i < intervals.size(); ++i)
    {
        ASSERT_TRUE(WaitFor(
            [&]
            {
                return failures.size() == qsizetype(i + 1) &&
                       scheduler->ServerInfo(QStringLiteral("srv"))->UpdateCount == int(i + 1);
            }));
        const TServerInfo info = *scheduler->ServerInfo(QStringLiteral("srv"));
        EXPECT_EQ(info.CurrentInterval, intervals[i]) << "failure " << i + 1;
        EXPECT_EQ(info.ConsecutiveErrors, int(i + 1));
        EXPECT_EQ(info.NextScheduledUpdate, Collector(QStringLiteral("srv"))->CallTick(i) + intervals[i]); // no jitter
        EXPECT_FALSE(info.IsProcessing);
        if (i + 1 == intervals.size())
            Collector(QStringLiteral("srv"))->Status = int(TRetrieveStatus::rsPartialSuccess);
        FClock->StepTo(info.NextScheduledUpdate);
    }
    EXPECT_EQ(failures.front(), (QList<TCollectFailure>{{TCollectGroup::cgSessions, 5, false}}));

    // The first success resets the interval and the error counters.
    ASSERT_TRUE(WaitFor([&] { return updates == 1 && !scheduler->ServerInfo(QStringLiteral("srv"))->IsProcessing; }));
    const TServerInfo info = *scheduler->ServerInfo(QStringLiteral("srv"));
    EXPECT_EQ(info.CurrentInterval, 5000u);
    EXPECT_EQ(info.ConsecutiveErrors, 0);
    EXPECT_EQ(info.ErrorCount, 0);

    const QStringList lines = log.Finish();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("WARNING Scheduler Server interval increased: srv. Errors: 5, Interval: 5000 to 10000 ms")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("WARNING Scheduler Server at maximum interval: srv. Errors: 11, Interval: 300000 ms")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("INFO Scheduler Server connection restored: srv. Interval reset: 300000 to 5000 ms")));
}

TEST_F(UpdateSchedulerTest, ReachabilityFlipsOnlyAfterTwoFailedProbes)
{
    auto farm = std::make_shared<platform::sim::SimFarm>(1, std::make_shared<platform::ManualTimeSource>());
    platform::sim::SimServer server;
    server.Name = u"RDS-A";
    farm->AddServer(server);
    auto responder = std::make_shared<TCountingFarmResponder>(farm);
    const auto previous = SetProbeResponder(responder);
    const auto restore = qScopeGuard([&previous] { SetProbeResponder(previous); });

    // Failed refreshes while the probes say nothing: their due times carry no jitter.
    Configure = [](TFakeCollector& c) { c.Status = int(TRetrieveStatus::rsAllFailed); };
    auto scheduler = Make(10, 5000);
    scheduler->SetCheckOptions(TCheckStateType::cstPing, 300, 139);
    QStringList events; // in the order the main thread sees them
    Listen(
        [&](const TServerReport& report)
        {
            EXPECT_EQ(report.ServerKey, QStringLiteral("rds-a"));
            switch (report.Kind)
            {
            case TServerReport::TKind::rkSnapshot:
                events << "update";
                break;
            case TServerReport::TKind::rkFailed:
                events << "failed";
                break;
            case TServerReport::TKind::rkReachability:
                events << (report.IsReachable ? "reachable" : "unreachable");
                break;
            }
        });
    const QString key = QStringLiteral("rds-a");
    const auto finished = [&](int count)
    {
        return [&, count]
        { return scheduler->ServerInfo(key)->UpdateCount == count && !scheduler->ServerInfo(key)->IsProcessing; };
    };
    // An unreachable server's refresh fails as well: a successful one would prove it reachable.
    const auto setReachable = [&](bool reachable)
    {
        farm->EditServer(u"RDS-A", [=](auto& s) { s.Reachable = reachable; });
        Collector(key)->Status = int(reachable ? TRetrieveStatus::rsAllSucceeded : TRetrieveStatus::rsAllFailed);
    };
    const auto stepToDue = [&] { FClock->StepTo(scheduler->ServerInfo(key)->NextScheduledUpdate); };

    scheduler->AddToMonitoring(QStringLiteral("RDS-A"));
    ASSERT_TRUE(WaitFor(finished(1)));
    setReachable(false);
    stepToDue();
    ASSERT_TRUE(WaitFor(finished(2))); // one failed probe: still reachable, so refreshed
    EXPECT_EQ(Collector(key)->Calls.load(), 2);
    stepToDue();
    ASSERT_TRUE(WaitFor(finished(3))); // the second flips it, and no refresh runs
    EXPECT_FALSE(scheduler->ServerInfo(key)->IsReachable);
    stepToDue();
    ASSERT_TRUE(WaitFor(finished(4)));
    EXPECT_EQ(Collector(key)->Calls.load(), 2);
    setReachable(true);
    stepToDue();
    ASSERT_TRUE(WaitFor(finished(5)));
    EXPECT_EQ(Collector(key)->Calls.load(), 3);
    // The scheduler's count is ahead of the main thread: its last reports may still be on their way.
    EXPECT_TRUE(WaitFor([&] { return events.size() >= 5; })) << events.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(events, (QStringList{"failed", "failed", "unreachable", "reachable", "update"}));
    EXPECT_GE(responder->Questions.load(), 5);

    Shutdown();
}

TEST_F(UpdateSchedulerTest, NoProbeWithoutACheckOrForTheLocalComputer)
{
    auto responder = std::make_shared<TCountingFarmResponder>(nullptr); // every host unreachable
    const auto previous = SetProbeResponder(responder);
    const auto restore = qScopeGuard([&previous] { SetProbeResponder(previous); });
    struct TCase
    {
        TCheckStateType Check;
        const char* Server;
    };
    for (const TCase& c : {TCase{TCheckStateType::cstNone, "far-away"}, TCase{TCheckStateType::cstPing, "localhost"},
                           TCase{TCheckStateType::cstTCPConnect, "\\\\localhost"}})
    {
        auto scheduler = Make(10, 5000);
        scheduler->SetCheckOptions(c.Check, 300, 139);
        const QString key = TWTSUpdateScheduler::ServerKey(QString::fromLatin1(c.Server));
        scheduler->AddToMonitoring(key);
        for (int round = 1; round <= 3; ++round)
        {
            // A due time may be the refresh's own tick: the next refresh can already be running.
            ASSERT_TRUE(WaitFor([&] { return scheduler->ServerInfo(key)->UpdateCount >= round; })) << c.Server;
            FClock->StepTo(scheduler->ServerInfo(key)->NextScheduledUpdate);
        }
        EXPECT_TRUE(scheduler->ServerInfo(key)->IsReachable) << c.Server;
        EXPECT_GE(Collector(key)->Calls.load(), 3) << c.Server;
        Shutdown();
    }
    EXPECT_EQ(responder->Questions.load(), 0);

    // A TCP check of a host that does not answer counts as a failed probe (the refresh fails too, so
    // nothing proves the host reachable); the failed probe then asks whether the name resolves at all.
    Configure = [](TFakeCollector& c) { c.Status = int(TRetrieveStatus::rsAllFailed); };
    auto scheduler = Make(10, 5000);
    scheduler->SetCheckOptions(TCheckStateType::cstTCPConnect, 300, 0);
    scheduler->AddToMonitoring(QStringLiteral("far-away"));
    ASSERT_TRUE(WaitFor([&] { return scheduler->ServerInfo(QStringLiteral("far-away"))->UpdateCount == 1; }));
    EXPECT_EQ(scheduler->ServerInfo(QStringLiteral("far-away"))->ConsecutiveReachabilityFailures, 1);
    EXPECT_EQ(responder->Questions.load(), 2);
    Shutdown();
}

TEST_F(UpdateSchedulerTest, StuckRefreshIsCancelledThenAbandonedWithATimeoutFailure)
{
    TestSupport::TLogCapture log(TLogLevel::llWarning);
    Configure = [](TFakeCollector& c) { c.Hold = true; };
    auto scheduler = Make(10, 5000);
    QList<QList<TCollectFailure>> failures;
    int updates = 0;
    Listen(
        [&](const TServerReport& report)
        {
            EXPECT_EQ(report.ServerKey, QStringLiteral("srv"));
            if (report.Kind == TServerReport::TKind::rkFailed)
                failures << report.Failures;
            else if (report.Kind == TServerReport::TKind::rkSnapshot)
                ++updates;
        });
    const QString key = QStringLiteral("srv");
    uint64_t passes = 0;
    const auto stepAndSweep = [&](int64_t ms)
    {
        FClock->Step(ms);
        ++passes;
        ASSERT_TRUE(WaitFor([&] { return scheduler->CoordinatorPassCount() == passes; }));
    };

    const uint64_t start = FClock->TickCount();
    scheduler->AddToMonitoring(key);
    ASSERT_TRUE(WaitFor(
        [&] { return Collector(key) && Collector(key)->Calls == 1 && scheduler->CoordinatorPassCount() == 1; }));
    passes = 1;
    const auto first = Collector(key);

    // The coordinator's passes at 10, 20 and 30 s: not past the time-out yet.
    for (int i = 0; i < 3; ++i)
        stepAndSweep(10000);
    EXPECT_EQ(first->Cancels.load(), 0);
    EXPECT_EQ(scheduler->ServerInfo(key)->TimeoutCount, 0);

    // At 35 s (a pass of its own, between the coordinator's): cancelled, still running.
    FClock->Step(5000);
    scheduler->CheckOperationTimeouts();
    EXPECT_EQ(first->Cancels.load(), 1);
    EXPECT_EQ(scheduler->ServerInfo(key)->TimeoutCount, 1);
    EXPECT_TRUE(scheduler->ServerInfo(key)->IsProcessing);

    // Past 35 s: abandoned, with a new collector, a failure and the long interval.
    FClock->Step(1);
    scheduler->CheckOperationTimeouts();
    TServerInfo info = *scheduler->ServerInfo(key);
    EXPECT_FALSE(info.IsProcessing);
    EXPECT_EQ(info.CurrentInterval, 150000u);
    EXPECT_EQ(info.NextScheduledUpdate, start + 35001 + 150000);
    EXPECT_EQ(info.ConsecutiveErrors, 1);
    EXPECT_EQ(first->Disconnects.load(), 1);
    EXPECT_EQ(CollectorCount(key), 2);
    EXPECT_EQ(info.DataUpdate, Collector(key, 1));
    ASSERT_TRUE(WaitFor([&] { return failures.size() == 1; }));
    EXPECT_EQ(failures[0], QList<TCollectFailure>{TimeoutFailure()});
    EXPECT_EQ(TimeoutFailure(), (TCollectFailure{TCollectGroup::cgTimeout, 1460, false}));

    // The abandoned refresh ends at last: its outcome does not count.
    first->Release();
    ASSERT_TRUE(WaitFor([&] { return first->InFlight == 0; }));
    Pump();
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(scheduler->ServerInfo(key)->NextScheduledUpdate, info.NextScheduledUpdate);

    // Due again after the long interval; the coordinator abandons the new refresh by itself on its
    // first pass past 35 s, and the interval doubles to the maximum.
    const auto second = Collector(key, 1);
    FClock->StepTo(info.NextScheduledUpdate);
    ++passes;
    ASSERT_TRUE(WaitFor([&] { return second->Calls == 1 && scheduler->CoordinatorPassCount() == passes; }));
    for (int i = 0; i < 3; ++i)
        stepAndSweep(10000);
    EXPECT_EQ(failures.size(), 1);
    stepAndSweep(10000);
    ASSERT_TRUE(WaitFor([&] { return failures.size() == 2; }));
    info = *scheduler->ServerInfo(key);
    EXPECT_EQ(info.CurrentInterval, 300000u);
    EXPECT_EQ(info.TimeoutCount, 3);
    EXPECT_EQ(second->Cancels.load(), 1);

    const QStringList lines = log.Finish();
    EXPECT_TRUE(lines.contains(QStringLiteral("WARNING Scheduler Server update timeout: srv. Elapsed: 35000 ms")));
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "ERROR Scheduler Server operation force-released: srv. Elapsed: 35001 ms. Next retry in 150000 ms")));
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "ERROR Scheduler Server operation force-released: srv. Elapsed: 40000 ms. Next retry in 300000 ms")));
}

TEST_F(UpdateSchedulerTest, WorkerPoolFollowsTheNumberOfServers)
{
    auto scheduler = Make(10);
    const std::vector<uint32_t> desired{1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 10};
    for (size_t i = 0; i < desired.size(); ++i)
    {
        scheduler->AddToMonitoring(QStringLiteral("s%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(scheduler->GetDesiredWorkerCount(), desired[i]) << i + 1 << " servers";
        EXPECT_EQ(scheduler->WorkerCount(), int(desired[i]));
    }
    for (int i = 22; i > 20; --i)
        scheduler->RemoveFromMonitoring(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(scheduler->WorkerCount(), 10);                                     // 20 servers
    ASSERT_TRUE(WaitFor([&] { return scheduler->RunningThreadCount() == 11; })); // and the coordinator

    for (int i = 20; i > 8; --i)
        scheduler->RemoveFromMonitoring(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(scheduler->WorkerCount(), 5); // 8 servers: max(4, 5)
    ASSERT_TRUE(WaitFor([&] { return scheduler->RunningThreadCount() == 6; }));
}

TEST_F(UpdateSchedulerTest, ReportsOfRemovedServersOrAStoppedSchedulerAreDropped)
{
    Configure = [](TFakeCollector& c) { c.Hold = true; };
    auto scheduler = Make(10);
    QStringList handled;
    Listen([&](const TServerReport& report) { handled << report.ServerKey; });
    for (const char* name : {"a", "b", "c"})
        scheduler->AddToMonitoring(QString::fromLatin1(name));
    // Refreshing, their reports not yet made.
    ASSERT_TRUE(WaitFor(
        [&]
        {
            return Collector("a") && Collector("b") && Collector("c") && Collector("a")->Calls == 1 &&
                   Collector("b")->Calls == 1 && Collector("c")->Calls == 1;
        },
        false));
    scheduler->RemoveFromMonitoring(QStringLiteral("a"));
    scheduler->StopMonitoring();
    EXPECT_FALSE(scheduler->IsActive());
    Configure = nullptr;
    for (const char* name : {"a", "b", "c"})
        Collector(name)->Release();
    ASSERT_TRUE(WaitFor(
        [&]
        { return Collector("a")->InFlight == 0 && Collector("b")->InFlight == 0 && Collector("c")->InFlight == 0; }));
    Pump();
    EXPECT_TRUE(handled.isEmpty());

    // The next start takes every entry up again.
    scheduler->AddToMonitoring(QStringLiteral("d"));
    FClock->Step(1000); // b and c are due again within a second of their first refresh
    ASSERT_TRUE(WaitFor([&] { return handled.contains("b") && handled.contains("c") && handled.contains("d"); }));
    EXPECT_FALSE(handled.contains("a"));
}

TEST_F(UpdateSchedulerTest, AThrowingHandlerIsLoggedAndTheServerGoesOn)
{
    TestSupport::TLogCapture log(TLogLevel::llError);
    auto scheduler = Make(10, 5000);
    const auto calls = std::make_shared<std::atomic<int>>(0); // the receiver may outlive the test body
    scheduler->SetOnReport(
        [calls](const TServerReport&)
        {
            ++*calls;
            throw Exception(QStringLiteral("boom"));
        });
    const QString key = QStringLiteral("srv");
    scheduler->AddToMonitoring(key);
    for (int round = 1; round <= 3; ++round)
    {
        ASSERT_TRUE(WaitFor([&] { return *calls >= round && !scheduler->ServerInfo(key)->IsProcessing; }));
        FClock->StepTo(scheduler->ServerInfo(key)->NextScheduledUpdate);
    }
    Shutdown();
    EXPECT_EQ(log.Finish().count(QStringLiteral("ERROR Scheduler Error in server updated handler: srv. boom")),
              calls->load());
}

TEST_F(UpdateSchedulerTest, LastReferenceMayGoOnAWorkerThread)
{
    // The owner lets go while a refresh runs: the worker holds the last reference and frees the
    // scheduler on its own thread when it ends.
    Configure = [](TFakeCollector& c) { c.Hold = true; };
    Make(10)->AddToMonitoring(QStringLiteral("srv"));
    ASSERT_TRUE(WaitFor([&] { return Collector("srv") && Collector("srv")->Calls == 1; }));
    FScheduler->StopMonitoring();
    std::weak_ptr<TWTSUpdateScheduler> weak = FScheduler;
    const auto threads = FScheduler->ThreadGroup();
    FScheduler.reset();
    Pump();
    EXPECT_FALSE(weak.expired()); // the stuck worker still holds it
    EXPECT_FALSE(threads->WaitUntilEnded(std::chrono::milliseconds(0)));
    Collector("srv")->Release();
    EXPECT_TRUE(threads->WaitUntilEnded(std::chrono::seconds(20)));
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(threads->Running(), 0);
}

TEST_F(UpdateSchedulerTest, DataLeftAtExitOutlivesTheScheduler)
{
    // At the program's end the servers' collectors are not freed with the scheduler: the process's end frees them.
    Make(10)->AddToMonitoring(QStringLiteral("left"));
    ASSERT_TRUE(WaitFor([&] { return Collector("left") && Collector("left")->Calls >= 1; }));
    const std::weak_ptr<TFakeCollector> collector = Collector("left");
    FScheduler->LeaveDataAtExit();
    Shutdown();
    EXPECT_EQ(collector.use_count(), 2); // the fixture's own and the one left
}

TEST(DueQueueTest, FilesIdleEntriesByDueTimeAndHandsOutDueKeysRoundRobin)
{
    TDueQueue queue;
    auto entry = [](const char* key, uint64_t due, bool processing = false)
    {
        TServerInfo info;
        info.ServerName = QString::fromLatin1(key);
        info.NextScheduledUpdate = due;
        info.IsProcessing = processing;
        return info;
    };
    queue.Place(entry("c", 0));
    queue.Place(entry("a", 300));
    queue.Place(entry("b", 100));
    queue.Place(entry("d", 0, true)); // processing: filed nowhere
    EXPECT_EQ(queue.Size(), 3u);
    EXPECT_EQ(queue.Earliest(), 100u);
    EXPECT_EQ(queue.NextDue(QString()), QStringLiteral("c"));

    queue.Promote(299); // b is due, a not yet
    EXPECT_EQ(queue.Earliest(), 300u);
    EXPECT_EQ(queue.NextDue(QStringLiteral("b")), QStringLiteral("c"));
    EXPECT_EQ(queue.NextDue(QStringLiteral("c")), QStringLiteral("b")); // wraps to the smallest due key
    EXPECT_TRUE(queue.HasDueAt(0));

    // Refiling moves an entry: b busy, c waiting again, a forced due.
    queue.Place(entry("b", 0, true));
    queue.Place(entry("c", 900));
    queue.Place(entry("a", 0));
    EXPECT_EQ(queue.NextDue(QStringLiteral("z")), QStringLiteral("a"));
    EXPECT_EQ(queue.Earliest(), 900u);
    queue.Remove(QStringLiteral("a"));
    queue.Remove(QStringLiteral("unknown"));
    EXPECT_FALSE(queue.HasDueAt(899));
    EXPECT_TRUE(queue.HasDueAt(900));
    EXPECT_EQ(queue.Size(), 1u);
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Earliest(), UINT64_MAX);
}

TEST_F(UpdateSchedulerTest, AWorkerWokenForTheTimerThatTakesADueServerInsteadWakesAnother)
{
    // a and b fall due together, c 100 ms later. The timer holder takes a and wakes an idle worker to
    // take the timer over; that one takes b instead. It has to wake a further idle worker, or none
    // waits for c while both refreshes run. The test plays the workers.
    auto scheduler = Make(0);
    for (const char* name : {"a", "b", "c"})
        scheduler->AddToMonitoring(QString::fromLatin1(name));
    const TSelection a = scheduler->SelectNextServer();
    const TSelection b = scheduler->SelectNextServer();
    scheduler->FinishServerUpdate(a.Key, false, TokensOf(*scheduler, a)); // due again in 5000 ms
    scheduler->FinishServerUpdate(b.Key, false, TokensOf(*scheduler, b));
    FClock->Step(100);
    const TSelection c = scheduler->SelectNextServer();
    scheduler->FinishServerUpdate(c.Key, false, TokensOf(*scheduler, c));

    bool holder = false;
    EXPECT_FALSE(scheduler->SelectNextServer(&holder).Found);
    EXPECT_TRUE(holder);
    FClock->Step(4900);
    const TSelection first = scheduler->SelectNextServer(&holder);
    EXPECT_EQ(first.Key, QStringLiteral("a"));
    EXPECT_FALSE(holder);
    EXPECT_TRUE(first.WakeAnother);

    bool woken = false;
    const TSelection second = scheduler->SelectNextServer(&woken);
    EXPECT_EQ(second.Key, QStringLiteral("b"));
    EXPECT_TRUE(second.WakeAnother) << "no idle worker is woken to wait for c";
    bool third = false;
    const TSelection idle = scheduler->SelectNextServer(&third);
    EXPECT_FALSE(idle.Found);
    EXPECT_TRUE(third);
    EXPECT_EQ(idle.WaitMs, 100u);
}

TEST_F(UpdateSchedulerTest, EveryDueServerIsTakenWhenOneWorkerIsWokenPerFreeServer)
{
    // More servers than workers. Each worker that takes a server wakes the next idle one while
    // servers are due, and one idle worker waits for the next due time while the others sleep.
    auto scheduler = Make(10, 5000);
    int updates = 0;
    Listen([&](const TServerReport&) { ++updates; });
    auto name = [](int i) { return QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')); };
    constexpr int servers = 40;
    for (int i = 0; i < servers; ++i)
        scheduler->AddToMonitoring(name(i));
    // Every server taken (a count of updates could be made up by one server taken twice).
    const auto everyServerCalled = [&](int times)
    {
        for (int i = 0; i < servers; ++i)
        {
            const auto info = scheduler->ServerInfo(name(i));
            if (Collector(name(i))->Calls.load() < times || !info || info->IsProcessing)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(WaitFor([&] { return everyServerCalled(1); })) << updates << " updates";
    // All due at once.
    FClock->Step(6000);
    ASSERT_TRUE(WaitFor([&] { return everyServerCalled(2); })) << updates << " updates";

    // One due time after the other: the timer holder takes each and hands its role on. Each round
    // starts when no refresh runs: a server due at the same time as the last one may still be
    // refreshing, its call counted and its due time not yet moved on, and would be picked again.
    const auto noneProcessing = [&](int count)
    {
        for (int i = 0; i < count; ++i)
            if (const auto info = scheduler->ServerInfo(name(i)); !info || info->IsProcessing)
                return false;
        return true;
    };
    auto nextDue = [&](QString& key, int count)
    {
        uint64_t earliest = UINT64_MAX;
        for (int i = 0; i < count; ++i)
            if (const auto info = scheduler->ServerInfo(name(i)); info && info->NextScheduledUpdate < earliest)
            {
                earliest = info->NextScheduledUpdate;
                key = name(i);
            }
        return earliest;
    };
    for (int round = 0; round < 30; ++round)
    {
        ASSERT_TRUE(WaitFor([&] { return noneProcessing(servers); })) << "round " << round;
        QString key;
        const uint64_t due = nextDue(key, servers);
        const int calls = Collector(key)->Calls.load();
        FClock->StepTo(due);
        ASSERT_TRUE(WaitFor([&] { return Collector(key)->Calls.load() > calls; })) << "round " << round;
        // The refresh has begun; until it ends the server keeps its old due time, and the next round
        // would pick it again.
        ASSERT_TRUE(WaitFor(
            [&]
            {
                const auto info = scheduler->ServerInfo(key);
                return info && info->NextScheduledUpdate > due;
            }))
            << "round " << round;
    }
    for (int i = 0; i < servers; ++i)
        EXPECT_EQ(Collector(name(i))->Overlaps.load(), 0);

    // The pool shrinks, perhaps by the worker that holds the timer: the schedule goes on.
    for (int i = 3; i < servers; ++i)
        scheduler->RemoveFromMonitoring(name(i));
    for (int round = 0; round < 6; ++round)
    {
        ASSERT_TRUE(WaitFor([&] { return noneProcessing(3); })) << "after shrinking, " << round;
        QString key;
        const uint64_t earliest = nextDue(key, 3);
        const int calls = Collector(key)->Calls.load();
        FClock->StepTo(earliest);
        ASSERT_TRUE(WaitFor([&] { return Collector(key)->Calls.load() > calls; })) << "after shrinking, " << round;
        ASSERT_TRUE(WaitFor(
            [&]
            {
                const auto info = scheduler->ServerInfo(key);
                return info && info->NextScheduledUpdate > earliest;
            }))
            << "after shrinking, " << round;
    }
}
