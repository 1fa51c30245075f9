/*
 * Runs a simulated farm server for two days on a manual clock, reads its event log back, rebuilds
 * the sessions and checks rules that must hold whatever the farm generated, instead of fixed
 * values.
 */
#include <gtest/gtest.h>

#include "Common.PlatformClock.h"
#include "EventLog.Reader.h"
#include "Platform.Provider.h"
#include "SessionHistory.Analytics.h"
#include "SessionHistory.Builder.h"
#include "sim/Sim.EventLog.h"
#include "sim/Sim.Farm.h"

namespace SessionHistoryFarmTests
{
// A dynamic farm server runs for two days; its session history, read and rebuilt, holds together: every
// session's connected time lies within its length, ended sessions end after they began, and the figures
// count every session once.
TEST(SessionHistoryFromFarm, ReadAndRebuiltSessionsHoldTogether)
{
    auto clock = std::make_shared<TManualClock>(QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
    // The clock is program-wide; the old one is kept so that the end of the test can restore it.
    const auto previous = SetClock(clock);
    auto farm = std::make_shared<platform::sim::SimFarm>(8, std::make_shared<TSharedClockTimeSource>());
    platform::ScopedProvider<platform::IEventLog> installed(&platform::SetEventLogApi,
                                                            std::make_shared<platform::sim::SimEventLog>(farm));
    platform::sim::SimServer s;
    s.Name = u"LIVE01";
    s.DomainName = u"HALDEN";
    farm->PopulateServer(s, 25);
    farm->AddServer(std::move(s));
    for (int hour = 0; hour < 48; ++hour)
    {
        // 48 steps of one hour take the clock from 5 January 08:00 to 7 January 08:00.
        clock->Advance(3600 * 1000);
        farm->Server(u"LIVE01");
    }

    TUserActivityDataList events;
    // The range is in seconds: three days, one more than the farm ran, so the first events are
    // included.
    TUserActivitiesReader(QStringLiteral("LIVE01"), QString(), 3 * 86400, 0).LoadEvents(events, nullptr);
    ASSERT_GT(events.Count(), 50);
    const auto sessions = TSessionBuilder::BuildSessions(events, QStringLiteral("LIVE01"));
    ASSERT_GT(sessions->Count(), 25);
    int32_t logged = 0;
    for (int32_t i = 0; i < sessions->Count(); ++i)
    {
        const TSessionRecord& r = *sessions->GetItem(i);
        SCOPED_TRACE(r.User.toStdString());
        // Times are fractions of a day, and 1e-9 day is under 0.1 ms, enough to absorb rounding.
        EXPECT_GE(r.ActiveDuration, -1e-9);
        EXPECT_LE(r.ActiveDuration, r.Duration + 1e-9);
        if (r.LogoffTime > 0 && r.LogonTime > 0)
        {
            EXPECT_GE(r.LogoffTime, r.LogonTime);
        }
        EXPECT_FALSE(r.Events.empty());
        logged += int32_t(r.Events.size());
    }
    // Equal totals show that no event was dropped or given to two sessions.
    EXPECT_EQ(logged, events.Count());

    TSessionAnalytics analytics;
    analytics.Calculate(*sessions, Now() - 3, Now());
    // A session without a state, or with two, would break this sum.
    EXPECT_EQ(analytics.StateDistribution.Active + analytics.StateDistribution.Disconnected +
                  analytics.StateDistribution.Completed + analytics.StateDistribution.Partial,
              sessions->Count());
    int32_t users = 0;
    for (const TUserStats& stats : analytics.UserStats)
        users += stats.SessionCount;
    EXPECT_EQ(users, sessions->Count());
    EXPECT_GE(analytics.PeakConcurrent, 1);
    SetClock(previous);
}
} // namespace SessionHistoryFarmTests
