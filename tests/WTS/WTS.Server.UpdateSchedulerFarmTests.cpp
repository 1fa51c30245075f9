// The scheduler with real collectors against a simulated farm installed as the program installs it:
// the farm answers the platform's facets and, through the probe responder, the reachability probes.
#include "TestSupport.h"
#include "WTS/WTSBackgroundSetups.h"
#include "WTSSchedulerTestSupport.h"

#include "Common.PlatformClock.h"
#include "Common.SidCache.h"
#include "NetworkUtils.FarmResponder.h"
#include "sim/Sim.Farm.h"
#include "sim/Sim.Providers.h"

#include <QSet>
#include <QStringList>

#include <map>

using namespace platform::sim;

namespace SchedulerFarmTest
{
class UpdateSchedulerFarmTest : public SchedulerTest::TSchedulerFixture
{
protected:
    void SetUp() override
    {
        TSchedulerFixture::SetUp();
        // The farm moves with the test's clock, as the program's moves with its shared clock.
        FPreviousTime = platform::SetTimeSource(std::make_shared<TSharedClockTimeSource>());
        FFarm = std::make_shared<SimFarm>(11);
        TestSupport::AddStillServers(*FFarm, {u"RDS-A", u"RDS-B", u"RDS-C"}, 2);
        FInstalled = std::make_unique<SimFarmInstallation>(FFarm);
        FPreviousResponder = SetProbeResponder(std::make_shared<TFarmProbeResponder>(FFarm));
        SidCache().Clear();
    }

    void TearDown() override
    {
        Shutdown();
        EndBackgroundSetups();
        SetProbeResponder(FPreviousResponder);
        FInstalled.reset();
        SidCache().Clear();
        platform::SetTimeSource(FPreviousTime);
        TSchedulerFixture::TearDown();
    }

    std::shared_ptr<SimFarm> FFarm;
    std::unique_ptr<SimFarmInstallation> FInstalled;
    std::shared_ptr<platform::ITimeSource> FPreviousTime;
    std::shared_ptr<IProbeResponder> FPreviousResponder;
};

QString FarmTestGroups(const QList<TCollectFailure>& failures)
{
    QStringList groups;
    for (const TCollectFailure& failure : failures)
        groups << QString::number(int(failure.Group));
    return groups.join(QLatin1Char(','));
}
} // namespace SchedulerFarmTest

using namespace SchedulerFarmTest;

TEST_F(UpdateSchedulerFarmTest, UnreachableAndShutDownServersFlipAfterTwoFailedProbesAndBack)
{
    FScheduler = TWTSUpdateScheduler::Create(10, 5000); // the real collectors
    TWTSUpdateScheduler& scheduler = *FScheduler;
    scheduler.SetCheckOptions(TCheckStateType::cstPing, 300, 139);
    const QString a = QStringLiteral("rds-a");
    const QString b = QStringLiteral("rds-b");
    const QString c = QStringLiteral("rds-c");
    const QList<QString> keys{a, b, c};

    std::map<QString, QStringList> events; // per server, in the order the main thread sees them
    std::map<QString, QList<TCollectFailure>> lastFailures;
    Listen(
        [&](const TServerReport& report)
        {
            const QString& key = report.ServerKey;
            switch (report.Kind)
            {
            case TServerReport::TKind::rkSnapshot:
            {
                const bool all = report.Snapshot->Status == TRetrieveStatus::rsAllSucceeded;
                events[key] << (all ? QStringLiteral("update") : QStringLiteral("partial"));
                if (!all)
                    events[key].last() += QLatin1Char(':') + FarmTestGroups(report.Snapshot->ServerData.Failures);
                break;
            }
            case TServerReport::TKind::rkFailed:
                events[key] << QStringLiteral("failed");
                lastFailures[key] = report.Failures;
                break;
            case TServerReport::TKind::rkReachability:
                events[key] << (report.IsReachable ? "reachable" : "unreachable");
                break;
            }
        });

    // Every server refreshed, idle and not due: nothing runs until the test forces or steps.
    const auto settled = [&]
    {
        for (const QString& key : keys)
        {
            const auto info = scheduler.ServerInfo(key);
            if (!info || info->UpdateCount == 0 || info->IsProcessing ||
                info->NextScheduledUpdate <= FClock->TickCount())
                return false;
        }
        return true;
    };
    const auto settle = [&]
    {
        const bool done = WaitFor(settled);
        Pump();
        return done;
    };
    // One refresh of one server, probe included, without moving the clock.
    const auto refresh = [&](const QString& key)
    {
        const int before = scheduler.ServerInfo(key)->UpdateCount;
        scheduler.ForceUpdate(key);
        const bool done = WaitFor(
            [&]
            {
                const auto info = scheduler.ServerInfo(key);
                return info->UpdateCount > before && !info->IsProcessing;
            });
        Pump(); // a failed refresh queues its notifications before it counts
        return done;
    };
    const auto said = [&](const QString& key) { return events[key].join(QLatin1Char(' ')).toStdString(); };
    const auto groupsFailed = [&](const QString& key)
    {
        QSet<TCollectGroup> groups;
        for (const TCollectFailure& failure : lastFailures[key])
            groups.insert(failure.Group);
        return groups.contains(TCollectGroup::cgSessions) && groups.contains(TCollectGroup::cgProcesses);
    };

    for (const QString& key : keys)
        scheduler.AddToMonitoring(key.toUpper());
    ASSERT_TRUE(settle());
    for (const QString& key : keys) // a first due time without jitter brings a second refresh at once
        EXPECT_TRUE(said(key) == "update" || said(key) == "update update") << said(key);
    events.clear();

    // A server that stops answering: its first failed probe still lets the refresh run, and every
    // group of it fails; the second flips it.
    FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.Reachable = false; });
    ASSERT_TRUE(refresh(a));
    EXPECT_TRUE(scheduler.ServerInfo(a)->IsReachable);
    EXPECT_EQ(scheduler.ServerInfo(a)->ConsecutiveReachabilityFailures, 1);
    EXPECT_EQ(said(a), "failed");
    EXPECT_TRUE(groupsFailed(a)) << FarmTestGroups(lastFailures[a]).toStdString();
    ASSERT_TRUE(refresh(a));
    EXPECT_FALSE(scheduler.ServerInfo(a)->IsReachable);
    EXPECT_EQ(said(a), "failed unreachable");
    ASSERT_TRUE(refresh(a)); // stays unreachable, quietly
    EXPECT_EQ(said(a), "failed unreachable");
    EXPECT_EQ(scheduler.ServerInfo(a)->ConsecutiveErrors, 3);

    // A server shut down (to come back after a restart) goes the same way.
    ASSERT_TRUE(FFarm->ShutdownServer(u"RDS-B", true, 30000));
    ASSERT_TRUE(refresh(b));
    EXPECT_TRUE(scheduler.ServerInfo(b)->IsReachable);
    EXPECT_EQ(said(b), "failed");
    EXPECT_TRUE(groupsFailed(b)) << FarmTestGroups(lastFailures[b]).toStdString();
    ASSERT_TRUE(refresh(b));
    EXPECT_FALSE(scheduler.ServerInfo(b)->IsReachable);
    EXPECT_EQ(said(b), "failed unreachable");

    // Both answer again: the first successful probe flips each back before its fresh data.
    FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.Reachable = true; });
    FClock->Step(31000);
    ASSERT_TRUE(settle());
    for (const QString& key : {a, b})
    {
        EXPECT_TRUE(scheduler.ServerInfo(key)->IsReachable) << key.toStdString();
        EXPECT_EQ(scheduler.ServerInfo(key)->ConsecutiveErrors, 0) << key.toStdString();
        EXPECT_EQ(said(key), "failed unreachable reachable update");
    }
    EXPECT_FALSE(events[c].contains(QStringLiteral("unreachable")));
    EXPECT_TRUE(scheduler.ServerInfo(c)->IsReachable);
}
