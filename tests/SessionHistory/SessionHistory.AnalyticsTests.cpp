/*
 * Checks the session history figures against small hand-made lists whose results can be worked out
 * on paper. AddSession fills a TSessionRecordList, a Calc method of TSessionAnalytics reads it,
 * and the test then looks at the public result fields of that object. Apart from the empty-list
 * test, which runs the whole Calculate, the analytics tests call single steps, so a failure points
 * to one calculation. Times are day counts held as floating point, hence the small tolerances in
 * many comparisons.
 */
#include <gtest/gtest.h>

#include "SessionHistory.Analytics.h"

namespace SessionAnalyticsTests
{
// A TDateTime difference of 1 is one day, so a minute is 1/1440.
constexpr double Minute = 1.0 / 1440;

TDateTime At(int month, int day, int hour, int minute = 0, int second = 0)
{
    return EncodeDateTime(2024, month, day, hour, minute, second);
}

// A time of 0 means "not known". Without a logoff the session is active with duration 0; with a
// logoff but no logon it is completed, also with duration 0, since the difference would otherwise
// be a huge number of days. The returned record is the one in the list, so a test can still change
// its fields before calculating.
PSessionRecord AddSession(TSessionRecordList& list, const QString& user, TDateTime logon, TDateTime logoff,
                          const QString& address = QString())
{
    PSessionRecord r = list.Add();
    r->User = user;
    r->LogonTime = logon;
    r->LogoffTime = logoff;
    r->State = logoff > 0 ? TSessionState::ssCompleted : TSessionState::ssActive;
    r->Duration = logoff > 0 && logon > 0 ? logoff - logon : 0;
    r->ActiveDuration = r->Duration;
    r->ClientAddress = address;
    return r;
}

TEST(SessionAnalytics, Percentile95Index)
{
    // The pairs fit 0.95 * n rounded to the nearest whole number, halves going to the even one,
    // and capped at the last index n - 1. So 30 gives 28.5 and then 28, 50 gives 47.5 and then 48,
    // and 10 gives 9.5, rounded to 10 and capped to 9.
    const std::pair<int, int> cases[] = {{1, 0},   {10, 9},  {11, 10}, {19, 18},  {20, 19},  {21, 20},
                                         {30, 28}, {50, 48}, {70, 66}, {100, 95}, {110, 104}};
    for (const auto& [n, k] : cases)
        EXPECT_EQ(Percentile95Index(n), k) << n;
}

TEST(SessionAnalytics, EmptyListGivesZerosAndEmptyBuckets)
{
    TSessionRecordList list;
    TSessionAnalytics a;
    a.Calculate(list, At(3, 8, 14), At(3, 15, 14));
    // 03-08 to 03-15 counted with both ends is eight days, and days without sessions get a bucket
    // too.
    EXPECT_EQ(a.DailyBuckets.size(), 8u);
    EXPECT_TRUE(a.UserStats.empty());
    EXPECT_TRUE(a.ConcurrentTimeline.empty());
    EXPECT_TRUE(a.ClientIPStats.empty());
    EXPECT_EQ(a.PeakConcurrent, 0);
    EXPECT_EQ(a.DurationStats.MinDuration, 0);
    ASSERT_EQ(a.DurationHistogram.size(), 6u);
    for (const auto& bucket : a.DurationHistogram)
        EXPECT_EQ(bucket.Count, 0);
    EXPECT_EQ(a.DurationHistogram[2].LabelText, QStringLiteral("15 min-1 h"));
}

// Days are calendar days. The old count of whole 24-hour periods left out the last calendar day when
// the period ended earlier in the day than it began: the rows marked "was" are the changed figures.
TEST(SessionAnalytics, DailyBucketsCountCalendarDays)
{
    TSessionRecordList list;
    AddSession(list, QStringLiteral("a"), At(3, 15, 9), At(3, 15, 10));
    AddSession(list, QStringLiteral("b"), At(3, 16, 9), At(3, 16, 10));
    AddSession(list, QStringLiteral("c"), At(3, 8, 8), At(3, 8, 9));
    // LastCount is the expected count of the final bucket. The last row spans 400 days but expects
    // 366 buckets, so the number of buckets has an upper limit.
    struct Case
    {
        TDateTime From, To;
        size_t Buckets;
        int LastCount;
    } cases[] = {
        {At(3, 8, 14), At(3, 15, 14), 8, 1}, // unchanged: 03-08 .. 03-15, the logon of 03-16 is outside
        {At(3, 8, 14), At(3, 15, 10), 8, 1}, // was 7 buckets, and the logon of 03-15 fell in none
        {At(3, 15, 0), At(3, 15, 11), 1, 1}, // shorter than a day: one bucket
        {At(3, 8, 0), At(3, 8, 0) + 400, 366, 0},
    };
    for (const Case& c : cases)
    {
        TSessionAnalytics a;
        a.CalcDaily(list, c.From, c.To);
        // Stops here on a wrong size, because front() and back() need at least one bucket.
        ASSERT_EQ(a.DailyBuckets.size(), c.Buckets);
        // Bucket dates carry no time of day, although some periods begin at 14:00. The row with a
        // single bucket is the one that starts on the 15th.
        EXPECT_EQ(a.DailyBuckets.front().Date, EncodeDateTime(2024, 3, a.DailyBuckets.size() == 1 ? 15 : 8));
        EXPECT_EQ(a.DailyBuckets.back().Count, c.LastCount);
    }
}

TEST(SessionAnalytics, HourlyAndWeekdayCountLogons)
{
    TSessionRecordList list;
    AddSession(list, QStringLiteral("a"), At(3, 11, 9, 59), At(3, 11, 10)); // a Monday
    AddSession(list, QStringLiteral("b"), At(3, 17, 23, 30), 0);            // a Sunday
    AddSession(list, QStringLiteral("c"), 0, At(3, 17, 10));                // no logon: not counted
    TSessionAnalytics a;
    a.CalcHourly(list);
    a.CalcDayOfWeek(list);
    EXPECT_EQ(a.HourlyDistribution[9], 1);
    EXPECT_EQ(a.HourlyDistribution[23], 1);
    // The first session ends at 10:00 but belongs to hour 9 alone: the logon decides, not the span
    // of the session.
    EXPECT_EQ(a.HourlyDistribution[10], 0);
    // Index 0 is Monday and index 6 is Sunday.
    EXPECT_EQ(a.DayOfWeekDistribution[0], 1);
    EXPECT_EQ(a.DayOfWeekDistribution[6], 1);
}

TEST(SessionAnalytics, ConcurrencyTimeline)
{
    TSessionRecordList list;
    // A logoff without a logon must not push the count below zero, so the timeline starts with 0
    // at 09:00.
    AddSession(list, QStringLiteral("x"), 0, At(3, 8, 9));
    AddSession(list, QStringLiteral("a"), At(3, 8, 10), At(3, 8, 11));
    AddSession(list, QStringLiteral("b"), At(3, 8, 11), At(3, 8, 12));
    TSessionAnalytics a;
    a.CalcConcurrent(list);
    // Takes no list: it works on the timeline that CalcConcurrent left in the object, so it has to
    // come second.
    a.CalcConcurrentStats();
    const std::vector<std::pair<TDateTime, int>> expected = {
        {At(3, 8, 9), 0}, {At(3, 8, 10), 1}, {At(3, 8, 11), 0}, {At(3, 8, 11), 1}, {At(3, 8, 12), 0}};
    ASSERT_EQ(a.ConcurrentTimeline.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(a.ConcurrentTimeline[i].Time, expected[i].first, 1e-9) << i;
        EXPECT_EQ(a.ConcurrentTimeline[i].Count, expected[i].second) << i;
    }
    // At 11:00 the logoff of "a" is handled before the logon of "b". In the other order the peak
    // would be 2.
    EXPECT_EQ(a.PeakConcurrent, 1);
    EXPECT_NEAR(a.PeakConcurrentTime, At(3, 8, 10), 1e-9);
    // The mean is taken over the timeline points, not weighted by time: (0 + 1 + 0 + 1 + 0) / 5 =
    // 0.4.
    EXPECT_NEAR(a.AvgConcurrent, 0.4, 1e-12);
    EXPECT_EQ(a.P95Concurrent, 1);
    EXPECT_EQ(a.HourlyConcurrent.MaxConcurrent[11], 1);
    // Hour 11 holds two points, with counts 0 and 1, which gives the average 0.5 and the maximum
    // 1.
    EXPECT_NEAR(a.HourlyConcurrent.AvgConcurrent[11], 0.5, 1e-12);
}

TEST(SessionAnalytics, DurationStatisticsAndHistogram)
{
    TSessionRecordList list;
    for (int m = 1; m <= 10; ++m)
        AddSession(list, QStringLiteral("u%1").arg(m), At(3, 8, 8), At(3, 8, 8, m));
    PSessionRecord open = AddSession(list, QStringLiteral("open"), At(3, 8, 8), 0);
    open->Duration = 500 * Minute; // open sessions count in the histogram only
    TSessionAnalytics a;
    a.CalcDurationStats(list);
    // The open session would make this 11, and with its 500 minutes it would also become the
    // maximum.
    EXPECT_EQ(a.DurationStats.CompletedCount, 10);
    // With ten values the median is the mean of the fifth and sixth, 5 and 6 minutes. P95 takes
    // index 9, the longest.
    EXPECT_NEAR(a.DurationStats.MedianDuration, 5.5 * Minute, 1e-9);
    EXPECT_NEAR(a.DurationStats.P95Duration, 10 * Minute, 1e-9);
    EXPECT_NEAR(a.DurationStats.AvgDuration, 5.5 * Minute, 1e-9);
    EXPECT_EQ(a.DurationStats.MinUser, QStringLiteral("u1"));
    EXPECT_EQ(a.DurationStats.MaxUser, QStringLiteral("u10"));

    TSessionRecordList edges;
    for (const double minutes : {4.0, 5.0, 60.0, 480.0, 4 + 40.0 / 60, 4 + 20.0 / 60})
        AddSession(edges, QStringLiteral("e"), At(3, 8, 8), At(3, 8, 8) + minutes * Minute);
    a.CalcDurationHistogram(edges);
    // Durations are rounded to whole minutes before they are sorted into buckets: 4:20 counts as 4
    // and stays in the first, 4:40 counts as 5 and moves to the second. A value on a boundary
    // belongs to the upper bucket, so 60 minutes lands in index 3 and 480 in index 5.
    const int counts[] = {2, 2, 0, 1, 0, 1};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(a.DurationHistogram[i].Count, counts[i]) << a.DurationHistogram[i].LabelText.toStdString();
}

TEST(SessionAnalytics, UsersAddressesDisconnectsAndStates)
{
    TSessionRecordList list;
    AddSession(list, QStringLiteral("alice"), At(3, 8, 8), At(3, 8, 10), QStringLiteral("10.0.0.1"));
    PSessionRecord second =
        AddSession(list, QStringLiteral("ALICE"), At(3, 8, 11), At(3, 8, 12), QStringLiteral("10.0.0.2"));
    second->ActiveDuration = 30 * Minute;
    second->DisconnectCount = 2;
    AddSession(list, QStringLiteral("bob"), At(3, 8, 9), At(3, 8, 10), QStringLiteral("10.0.0.1"));
    AddSession(list, QStringLiteral("carol"), At(3, 8, 9), 0);
    list.GetItem(3)->State = TSessionState::ssPartial;
    TSessionAnalytics a;
    a.CalcUserStats(list);
    a.CalcClientIPStats(list);
    a.CalcDisconnectStats(list);
    a.CalcStateDistribution(list);

    ASSERT_EQ(a.UserStats.size(), 3u);
    const TUserStats& alice = a.UserStats[0];
    // "alice" and "ALICE" are merged without regard to case, under the spelling met first.
    EXPECT_EQ(alice.User, QStringLiteral("alice"));
    EXPECT_EQ(alice.SessionCount, 2);
    EXPECT_EQ(alice.DisconnectCount, 2);
    EXPECT_EQ(alice.ClientAddresses, QStringLiteral("10.0.0.1, 10.0.0.2"));
    // Active time over total time: 120 + 30 of 120 + 60 minutes.
    EXPECT_NEAR(alice.Efficiency, 150.0 / 180, 1e-9);
    EXPECT_TRUE(a.UserStats[2].ClientAddresses.isEmpty());

    ASSERT_EQ(a.ClientIPStats.size(), 2u) << "a session without address is left out";
    EXPECT_EQ(a.ClientIPStats[0].Address, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(a.ClientIPStats[0].UserCount, 2);
    EXPECT_EQ(a.ClientIPStats[0].Users, QStringLiteral("alice, bob"));

    EXPECT_EQ(a.DisconnectStats.TotalDisconnects, 2);
    EXPECT_EQ(a.DisconnectStats.SessionsWithDisconnects, 1);
    EXPECT_EQ(a.DisconnectStats.SessionsWithoutDisconnects, 3);
    // Averaged over all four sessions, 2 / 4, including those without a disconnect.
    EXPECT_NEAR(a.DisconnectStats.AvgDisconnectsPerSession, 0.5, 1e-12);
    // The inactive time of "ALICE", 60 - 30 minutes, divided by the one session that had
    // disconnects. Dividing by the two disconnects would give 15.
    EXPECT_NEAR(a.DisconnectStats.AvgDisconnectDuration, 30 * Minute, 1e-9);
    EXPECT_EQ(a.StateDistribution.Completed, 3);
    EXPECT_EQ(a.StateDistribution.Partial, 1);
}
} // namespace SessionAnalyticsTests
