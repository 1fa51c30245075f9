/*
 * Checks how logged session events are joined into session records, and how those records are
 * summed up. The fixture puts a manual clock in place, Add collects events in FEvents, and Build
 * hands them to TSessionBuilder::BuildSessions under one server name. The tests then read the
 * states, times and durations of the returned list. Sessions still open are measured up to the
 * fixed clock, so their durations are exact numbers. The summary is tested both on built sessions
 * and on a list filled by hand.
 */
#include <gtest/gtest.h>

#include "Common.Exception.h"
#include "EventLog.Types.h"
#include "SessionHistory.Builder.h"

#include <QTimeZone>

namespace SessionBuilderTests
{
// Times and durations are fractions of a day, so a minute is 1/1440.
constexpr double Minute = 1.0 / 1440;

// The shared clock stands at 2026-01-05 12:00 local time; events are placed by their local time that day.
class SessionBuilderTest : public ::testing::Test
{
protected:
    // Must stay declared before FPrevious: members are initialized in declaration order, and
    // SetClock needs the new clock to exist already.
    std::shared_ptr<TManualClock> FClock = std::make_shared<TManualClock>(QDateTime(QDate(2026, 1, 5), QTime(12, 0)));
    std::shared_ptr<IClock> FPrevious = SetClock(FClock);
    TUserActivityDataList FEvents;
    int64_t FRecord = 0;

    // Puts back the clock that was set before, so a later test does not inherit the one standing
    // at noon.
    ~SessionBuilderTest() override { SetClock(FPrevious); }

    static TDateTime At(int hour, int minute) { return EncodeDateTime(2026, 1, 5, hour, minute); }

    // Record numbers rise in the order of the calls, whatever the event times are. The defaults
    // describe one user in session 5, so a test names just what differs.
    void Add(uint16_t id, int hour, int minute, const QString& user = QStringLiteral("CORP\\anna"),
             uint32_t session = 5, const QString& address = QStringLiteral("10.0.0.5"))
    {
        auto event = std::make_unique<TEventDataUserActivity>();
        event->EventID = id;
        event->EventRecordID = ++FRecord;
        event->TimeCreated =
            TFileTime::FromValue(QDateTimeToFileTime(QDateTime(QDate(2026, 1, 5), QTime(hour, minute))));
        event->User = user;
        event->SessionID = session;
        event->Address = address;
        FEvents.Add(std::move(event));
    }

    std::unique_ptr<TSessionRecordList> Build()
    {
        return TSessionBuilder::BuildSessions(FEvents, QStringLiteral("RDSH01"));
    }
};

TEST_F(SessionBuilderTest, LogonDisconnectReconnectLogoffMakeOneCompletedSession)
{
    // Delivered newest first, as the reader gives them.
    Add(23, 11, 15);
    Add(25, 11, 0);
    Add(24, 10, 30);
    Add(21, 10, 0);
    const auto list = Build();
    ASSERT_EQ(list->Count(), 1);
    const TSessionRecord& r = *list->GetItem(0);
    EXPECT_EQ(r.State, TSessionState::ssCompleted);
    EXPECT_EQ(r.Server, QStringLiteral("RDSH01"));
    EXPECT_EQ(r.SessionID, 5u);
    // From 10:00 to 11:15 is 75 minutes. The connected time is 10:00 to 10:30 plus 11:00 to 11:15,
    // 30 + 15 = 45. The tolerance of 1e-9 day is below a tenth of a millisecond.
    EXPECT_NEAR(r.Duration, 75 * Minute, 1e-9);
    EXPECT_NEAR(r.ActiveDuration, 45 * Minute, 1e-9);
    EXPECT_EQ(r.DisconnectCount, 1);
    ASSERT_EQ(r.Events.size(), 4u);
    // The logon was added last, yet it comes first in the record: the events are kept in time
    // order.
    EXPECT_EQ(r.Events.front().EventID, 21);
    EXPECT_NEAR(r.LogonTime, At(10, 0), 1e-9);
    EXPECT_NEAR(r.LogoffTime, At(11, 15), 1e-9);
    EXPECT_EQ(r.ClientAddress, QStringLiteral("10.0.0.5"));
}

TEST_F(SessionBuilderTest, SessionsFirstSeenWithoutALogon)
{
    // A logoff alone gives no start to measure from, so the logon time and both durations stay 0.
    Add(23, 8, 0, QStringLiteral("lone"), 1);
    // A disconnect seen first starts the measured span: 9:00 to 9:40 is 40 minutes. No connected
    // time is known, so the active duration is 0.
    Add(24, 9, 0, QStringLiteral("dis"), 2);
    Add(23, 9, 40, QStringLiteral("dis"), 2);
    // A reconnect seen first counts as connected from 11:00 on, 60 minutes up to the clock's
    // 12:00. Its empty address must stay empty in the record.
    Add(25, 11, 0, QStringLiteral("re"), 3, QString());
    const auto list = Build();
    ASSERT_EQ(list->Count(), 3);
    const TSessionRecord& lone = *list->GetItem(0);
    EXPECT_EQ(lone.State, TSessionState::ssCompleted);
    EXPECT_EQ(lone.LogonTime, 0);
    EXPECT_EQ(lone.Duration, 0);
    EXPECT_EQ(lone.ActiveDuration, 0);
    const TSessionRecord& dis = *list->GetItem(1);
    EXPECT_EQ(dis.State, TSessionState::ssCompleted);
    EXPECT_NEAR(dis.Duration, 40 * Minute, 1e-9);
    EXPECT_EQ(dis.ActiveDuration, 0);
    EXPECT_EQ(dis.DisconnectCount, 1);
    const TSessionRecord& re = *list->GetItem(2);
    EXPECT_EQ(re.State, TSessionState::ssActive);
    EXPECT_TRUE(re.ClientAddress.isEmpty());
    EXPECT_NEAR(re.Duration, 60 * Minute, 1e-9) << "runs from the reconnect to now";
    EXPECT_NEAR(re.ActiveDuration, 60 * Minute, 1e-9);
}

TEST_F(SessionBuilderTest, KeysFoldAsciiCaseAndSeparateSessions)
{
    // "Admin" and "admin" in session 5 form one record, which keeps the spelling of its first
    // event. The same user in session 6 gets a record of its own.
    Add(21, 9, 0, QStringLiteral("Admin"), 5);
    Add(23, 9, 30, QStringLiteral("admin"), 5);
    Add(21, 9, 0, QStringLiteral("admin"), 6);
    Add(24, 9, 10, QStringLiteral("admin"), 6);
    Add(0, 9, 20, QStringLiteral("admin"), 6);    // not valid: skipped
    Add(4624, 9, 20, QStringLiteral("admin"), 6); // not a session event: ignored
    const auto list = Build();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->GetItem(0)->User, QStringLiteral("Admin"));
    EXPECT_EQ(list->GetItem(0)->State, TSessionState::ssCompleted);
    EXPECT_EQ(list->GetItem(1)->State, TSessionState::ssDisconnected);
    // Connected from 9:00 to the disconnect at 9:10, so 10 minutes are active, while the whole
    // duration runs on to 12:00, 180 minutes.
    EXPECT_NEAR(list->GetItem(1)->ActiveDuration, 10 * Minute, 1e-9);
    EXPECT_NEAR(list->GetItem(1)->Duration, 3 * 60 * Minute, 1e-9) << "measured up to now";

    TSessionSummary summary;
    summary.Calculate(*list);
    EXPECT_EQ(summary.TotalSessions, 2);
    // The user count folds case too: "Admin" and "admin" are one user with two sessions.
    EXPECT_EQ(summary.UniqueUsers, 1);
    EXPECT_EQ(summary.CompletedSessions, 1);
    EXPECT_EQ(summary.DisconnectedSessions, 1);
}

// Changed rows. A second logon on a key that never logged off used to leave the first session open
// ("active", measured up to now, overlapping the second); it now ends at the new logon as partial.
// A reconnect without a disconnect used to drop the connected time before it; it is now counted.
TEST_F(SessionBuilderTest, ChangedRowsNewLogonClosesTheOpenSessionAndReconnectKeepsConnectedTime)
{
    Add(21, 10, 0);
    Add(21, 10, 30);
    auto list = Build();
    ASSERT_EQ(list->Count(), 2);
    const TSessionRecord& first = *list->GetItem(0);
    EXPECT_EQ(first.State, TSessionState::ssPartial);     // was ssActive
    EXPECT_NEAR(first.LogoffTime, At(10, 30), 1e-9);      // was 0
    EXPECT_NEAR(first.Duration, 30 * Minute, 1e-9);       // was 120 minutes (up to now)
    EXPECT_NEAR(first.ActiveDuration, 30 * Minute, 1e-9); // was 120 minutes
    EXPECT_EQ(list->GetItem(1)->State, TSessionState::ssActive);
    // The second session is open from 10:30 to the clock's 12:00, which is 90 minutes.
    EXPECT_NEAR(list->GetItem(1)->Duration, 90 * Minute, 1e-9);

    FEvents.Clear();
    Add(21, 10, 0);
    Add(25, 10, 20, QStringLiteral("CORP\\anna"), 5, QStringLiteral("10.0.0.9"));
    Add(23, 10, 50);
    list = Build();
    ASSERT_EQ(list->Count(), 1);
    // The connected time is 10:00 to 10:20 plus 10:20 to 10:50, 20 + 30 = 50 minutes.
    EXPECT_NEAR(list->GetItem(0)->ActiveDuration, 50 * Minute, 1e-9); // was 30 minutes
    // The address of the later reconnect replaces the one from the logon.
    EXPECT_EQ(list->GetItem(0)->ClientAddress, QStringLiteral("10.0.0.9"));
}

TEST(SessionSummary, CountsStatesAndAveragesFinishedSessions)
{
    TSessionRecordList list;
    const TSessionState states[] = {TSessionState::ssActive, TSessionState::ssDisconnected, TSessionState::ssCompleted,
                                    TSessionState::ssPartial};
    for (int i = 0; i < 4; ++i)
    {
        PSessionRecord r = list.Add();
        r->State = states[i];
        r->User = QStringLiteral("u%1").arg(i);
        // The four records last 1, 2, 3 and 4 minutes, in the order of the states above.
        r->Duration = (i + 1) * Minute;
        r->ActiveDuration = Minute;
    }
    TSessionSummary summary;
    summary.Calculate(list);
    EXPECT_EQ(summary.ActiveSessions, 1);
    EXPECT_EQ(summary.DisconnectedSessions, 1);
    // A partial session counts as finished, so the average is taken over the last two records: (3
    // + 4) / 2 = 3.5 minutes. The active time is summed over all four.
    EXPECT_EQ(summary.CompletedSessions, 2);
    EXPECT_NEAR(summary.AvgDuration, 3.5 * Minute, 1e-12);
    EXPECT_NEAR(summary.TotalActiveDuration, 4 * Minute, 1e-12);
    EXPECT_EQ(summary.UniqueUsers, 4);
    // Four records have the indices 0 to 3, so 4 is the first one out of range.
    EXPECT_THROW(list.GetItem(4), EArgumentOutOfRangeException);
    EXPECT_EQ(SessionStateName(TSessionState(9)), QStringLiteral("Unknown"));
}

TEST_F(SessionBuilderTest, EmptyEventsGiveNoSessions)
{
    EXPECT_EQ(Build()->Count(), 0);
}
} // namespace SessionBuilderTests
