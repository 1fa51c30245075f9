/*
 * Feeds a hand-made list of failed logons to the analytics and summary classes and checks their
 * counts and rankings. AddAttempt builds the records, Calculate reads the finished list, and the
 * expected figures follow from the 30 attempts added.
 */
#include <gtest/gtest.h>

#include "EventLog.Constants.h"
#include "EventLog.FailedLogons.Analytics.h"

#include <QTimeZone>

namespace FailedLogonsAnalyticsTests
{
// Appends one attempt and hands its ownership to the list. Record ids count up from 1, and the
// local time is converted to a file time. The default codes differ from each other, so a test can
// tell which of the two a reason came from.
void AddAttempt(TFailedLogonDataList& list, const QString& user, const QString& address, const QDateTime& local,
                uint32_t status = 0xC000006D, uint32_t subStatus = 0xC000006A)
{
    auto record = std::make_unique<TEventDataFailedLogon>();
    record->EventID = 4625;
    record->EventRecordID = list.Count() + 1;
    record->User = user;
    record->Address = address;
    record->Status = status;
    record->SubStatus = subStatus;
    record->TimeCreated = TFileTime::FromValue(QDateTimeToFileTime(local));
    list.Add(std::move(record));
}

TEST(FailedLogonAnalytics, RanksReasonsUsersAndAddresses)
{
    TFailedLogonDataList list;
    const QDateTime monday(QDate(2024, 3, 11), QTime(9, 15));
    AddAttempt(list, QStringLiteral("administrator"), QStringLiteral("203.0.113.1"), monday);
    AddAttempt(list, QStringLiteral("admin"), QStringLiteral("203.0.113.1"), monday);
    AddAttempt(list, QStringLiteral("admin"), QStringLiteral("203.0.113.1"), monday, 0xC000006D, 0);
    AddAttempt(list, QStringLiteral("CORP\\Admin"), QStringLiteral("203.0.113.2"), monday.addDays(1));
    AddAttempt(list, QStringLiteral("corp\\admin"), QString(), monday.addDays(6));
    // Twenty-five attempts from as many addresses, enough to overflow the address ranking.
    for (int i = 0; i < 25; ++i)
        AddAttempt(list, QStringLiteral("scan"), QStringLiteral("198.51.100.%1").arg(i), monday.addDays(2));

    TFailedLogonAnalytics a;
    // The period covers less than six full days by the clock but touches seven calendar days, so
    // seven labels are due. Monday's 9:15 attempts precede the 14:00 start and still count below.
    a.Calculate(list, EncodeDateTime(2024, 3, 11, 14), EncodeDateTime(2024, 3, 17, 10));
    ASSERT_EQ(a.DailyLabels.size(), 7) << "calendar days: the 17th ends the period";
    EXPECT_EQ(a.DailyLabels.back(), QStringLiteral("2024-03-17"));
    EXPECT_EQ(a.DailyValues.back(), 1);
    EXPECT_EQ(a.DailyValues[2], 25);
    EXPECT_EQ(a.Hourly[9], 30);
    // Weekdays start at Monday = 0: three attempts on the 11th, and one on Sunday the 17th at
    // index 6.
    EXPECT_EQ(a.DOW[0], 3);
    EXPECT_EQ(a.DOW[6], 1);

    // There are 26 other addresses besides the leader, and the ranking stops at 20.
    ASSERT_EQ(a.TopSourceAddresses.size(), 20u);
    EXPECT_EQ(a.TopSourceAddresses[0].Address, QStringLiteral("203.0.113.1"));
    EXPECT_EQ(a.TopSourceAddresses[0].AttemptCount, 3);
    // A user who tried twice from an address is named once, in order of first appearance.
    EXPECT_EQ(a.TopSourceAddresses[0].TargetedUsers, QStringLiteral("administrator, admin"));

    ASSERT_GE(a.TopTargetedUsers.size(), 3u);
    EXPECT_EQ(a.TopTargetedUsers[0].User, QStringLiteral("scan"));
    EXPECT_EQ(a.TopTargetedUsers[1].User, QStringLiteral("admin"));
    EXPECT_EQ(a.TopTargetedUsers[1].AttemptCount, 2);
    // CORP\\Admin and corp\\admin merge into one user, because case is ignored, but stay apart
    // from the plain admin.
    EXPECT_EQ(a.TopTargetedUsers[2].User, QStringLiteral("corp\\admin"));
    EXPECT_EQ(a.TopTargetedUsers[2].AttemptCount, 2);

    ASSERT_EQ(a.FailureReasons.size(), 2u);
    EXPECT_EQ(a.FailureReasons[0].Reason, FailureReasonText(0xC000006A));
    // The sub-status decides the reason; the single attempt with sub-status 0 falls back to its
    // status.
    EXPECT_EQ(a.FailureReasons[0].Count, 29);
    EXPECT_EQ(a.FailureReasons[1].Reason, FailureReasonText(0xC000006D));

    TFailedLogonSummary summary;
    summary.Calculate(list);
    EXPECT_EQ(summary.TotalAttempts, 30);
    EXPECT_EQ(summary.UniqueUsers, 4);
    // 2 + 25 addresses; the attempt without an address adds none.
    EXPECT_EQ(summary.UniqueAddresses, 27);
    EXPECT_EQ(summary.UniqueFailureReasons, 2);
}
} // namespace FailedLogonsAnalyticsTests
