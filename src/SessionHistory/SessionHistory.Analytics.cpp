/*
 * Computes the statistics of a session list, one figure group per step, with Calculate running the
 * steps in a fixed order. The steps read the records directly, except CalcConcurrentStats, which
 * reads the timeline that CalcConcurrent has just built. Times and durations are day counts in
 * floating point, the fraction being the time of day, so 0.25 is six hours. The per-user and
 * per-address steps append to their vectors, while the other steps reset their own results; a
 * reused object therefore has to be cleared before Calculate.
 */
#include "SessionHistory.Analytics.h"

#include "Common.AsciiText.h"
#include "Common.Math.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace SessionHistoryAnalytics
{
constexpr double MsPerDay = 86400000.0;
// 9999-12-31 23:59:59.999 as a day count.
constexpr TDateTime MaxDateTime = 2958465.99999999;

int64_t DayOf(TDateTime t)
{
    // Floor, not a plain cast, so that times before day 0 fall on the earlier day: -0.25 gives -1,
    // where a cast would give 0.
    return int64_t(std::floor(t));
}

int32_t HourOf(TDateTime t)
{
    const double fraction = t - std::floor(t);
    // Rounding to milliseconds first keeps a full hour stored a hair too low in its own hour:
    // 13:00 becomes 46800000 ms, hour 13. A fraction such as 0.999999999 rounds up to 86400000 ms,
    // which would be hour 24 and overrun the 24 counters, hence the clamp to 23.
    const int64_t ms = std::llround(fraction * MsPerDay);
    return int32_t(std::clamp<int64_t>(ms / 3600000, 0, 23));
}

// Monday = 0 .. Sunday = 6 (day 0, 1899-12-30, was a Saturday).
int32_t WeekdayOf(TDateTime t)
{
    // Day 2, 1900-01-01, gives (2 + 5) % 7 = 0, a Monday. The second "+ 7) % 7" is for negative
    // days, where % yields a negative remainder: day -6 gives -1, then 6, a Sunday.
    return int32_t(((DayOf(t) + 5) % 7 + 7) % 7);
}

// Names in the order they were first added, each once.
class TOrderedNames
{
public:
    void Add(const QString& name)
    {
        // The set answers the duplicate check quickly but has no order; the list keeps the order
        // for Joined.
        if (!FSeen.contains(name))
        {
            FSeen.insert(name);
            FNames.append(name);
        }
    }
    qsizetype Size() const { return FNames.size(); }
    QString Joined() const { return FNames.join(QStringLiteral(", ")); }

private:
    QSet<QString> FSeen;
    QStringList FNames;
};

struct TTimeEvent
{
    TDateTime Time = 0;
    int64_t Ms = 0; // Time at millisecond resolution, the sort key
    int32_t Delta = 0;
};
} // namespace SessionHistoryAnalytics

using namespace SessionHistoryAnalytics;

int32_t Percentile95Index(int32_t n)
{
    // Index 0 does not exist in an empty array either, so callers must deal with empty data before
    // indexing.
    if (n <= 0)
        return 0;
    // For n = 100 the index is 95. For n = 1, 0.95 rounds to 1, which is past the end and is cut
    // back to 0 below.
    int64_t k = RoundHalfEven(double(n) * 0.95);
    if (k >= n)
        k = n - 1;
    return int32_t(k);
}

void TSessionAnalytics::Calculate(const TSessionRecordList& List, TDateTime DateFrom, TDateTime DateTo)
{
    CalcHourly(List);
    CalcDayOfWeek(List);
    CalcDaily(List, DateFrom, DateTo);
    CalcUserStats(List);
    CalcConcurrent(List);
    CalcConcurrentStats();
    CalcDurationStats(List);
    CalcDurationHistogram(List);
    CalcDisconnectStats(List);
    CalcClientIPStats(List);
    CalcStateDistribution(List);
}

void TSessionAnalytics::CalcHourly(const TSessionRecordList& List)
{
    HourlyDistribution.fill(0);
    // A record without a logon time is skipped; a time of 0 would otherwise count as a logon at
    // midnight.
    for (int32_t i = 0; i < List.Count(); ++i)
        if (const TSessionRecord& r = *List.GetItem(i); r.LogonTime > 0)
            ++HourlyDistribution[size_t(HourOf(r.LogonTime))];
}

void TSessionAnalytics::CalcDayOfWeek(const TSessionRecordList& List)
{
    DayOfWeekDistribution.fill(0);
    // Without the check, a logon time of 0 would count as a Saturday.
    for (int32_t i = 0; i < List.Count(); ++i)
        if (const TSessionRecord& r = *List.GetItem(i); r.LogonTime > 0)
            ++DayOfWeekDistribution[size_t(WeekdayOf(r.LogonTime))];
}

void TSessionAnalytics::CalcDaily(const TSessionRecordList& List, TDateTime DateFrom, TDateTime DateTo)
{
    // Calendar days, so that the last day of the period has its bucket even when the period ends
    // earlier in the day than it began.
    const int64_t firstDay = DayOf(DateFrom);
    // Both end days count: from day 10 at 18:00 to day 12 at 09:00 gives 3 buckets, although less
    // than two full days pass. A longer period keeps only its first 366 days.
    const int64_t days = std::clamp<int64_t>(std::llabs(DayOf(DateTo) - firstDay) + 1, 1, MaxDailyBuckets);
    DailyBuckets.assign(size_t(days), TDailyBucket());
    for (int64_t i = 0; i < days; ++i)
        DailyBuckets[size_t(i)].Date = TDateTime(firstDay + i);
    for (int32_t i = 0; i < List.Count(); ++i)
    {
        const TSessionRecord& r = *List.GetItem(i);
        if (r.LogonTime <= 0)
            continue;
        // With firstDay 45000, a logon at 45002.75 goes to bucket 2. Logons outside the buckets
        // are dropped by the range check.
        const int64_t bucket = DayOf(r.LogonTime) - firstDay;
        if (bucket >= 0 && bucket < days)
            ++DailyBuckets[size_t(bucket)].Count;
    }
}

void TSessionAnalytics::CalcUserStats(const TSessionRecordList& List)
{
    QHash<QString, size_t> groups;
    std::vector<TOrderedNames> addresses;
    // Marks where this call's entries start in UserStats. The addresses vector holds entries for
    // this call only, so its index is always the UserStats index minus first.
    const size_t first = UserStats.size();
    for (int32_t i = 0; i < List.Count(); ++i)
    {
        const TSessionRecord& r = *List.GetItem(i);
        // Names differing only in ASCII case form one group, shown in the spelling of its first
        // record.
        const QString key = LowerAscii(r.User);
        auto found = groups.constFind(key);
        size_t index = 0;
        if (found == groups.constEnd())
        {
            index = UserStats.size();
            groups.insert(key, index);
            TUserStats stats;
            stats.User = r.User;
            UserStats.push_back(stats);
            addresses.emplace_back();
        }
        else
            index = *found;
        // Taken only after the push_back above, which may move the vector's elements and
        // invalidate earlier references.
        TUserStats& stats = UserStats[index];
        ++stats.SessionCount;
        stats.TotalDuration += r.Duration;
        stats.TotalActiveDuration += r.ActiveDuration;
        stats.DisconnectCount += r.DisconnectCount;
        if (!r.ClientAddress.isEmpty())
            addresses[index - first].Add(r.ClientAddress);
    }
    for (size_t i = first; i < UserStats.size(); ++i)
    {
        TUserStats& stats = UserStats[i];
        if (stats.SessionCount > 0)
            stats.AvgDuration = stats.TotalDuration / stats.SessionCount;
        // Six active hours out of eight give 0.75; a total of 0 gives 0 instead of a division by
        // zero.
        stats.Efficiency = stats.TotalDuration > 0 ? stats.TotalActiveDuration / stats.TotalDuration : 0;
        stats.ClientAddresses = addresses[i - first].Joined();
    }
    // Stable, so that users with equal session counts keep their previous relative order.
    std::stable_sort(UserStats.begin(), UserStats.end(),
                     [](const TUserStats& a, const TUserStats& b) { return a.SessionCount > b.SessionCount; });
}

void TSessionAnalytics::CalcConcurrent(const TSessionRecordList& List)
{
    PeakConcurrent = 0;
    PeakConcurrentTime = 0;
    ConcurrentTimeline.clear();
    const TDateTime now = Now();
    std::vector<TTimeEvent> events;
    events.reserve(size_t(List.Count()) * 2);
    auto add = [&](TDateTime time, int32_t delta) {
        // Rounded to whole milliseconds so that floating-point noise can't separate two events of
        // the same instant.
        events.push_back(TTimeEvent{time, std::llround(time * MsPerDay), delta});
    };
    for (int32_t i = 0; i < List.Count(); ++i)
    {
        const TSessionRecord& r = *List.GetItem(i);
        if (r.LogonTime > 0)
            add(r.LogonTime, +1);
        // A session without a logoff is counted as running until now. A record with neither time
        // adds no event.
        if (r.LogoffTime > 0)
            add(r.LogoffTime, -1);
        else if (r.LogonTime > 0)
            add(now, -1);
    }
    // Within one millisecond the -1 events come first. A session that ends just as another starts
    // then gives 1, 0, 1 and not 1, 2, 1, which would raise the peak falsely.
    std::stable_sort(events.begin(), events.end(),
                     [](const TTimeEvent& a, const TTimeEvent& b)
                     { return a.Ms != b.Ms ? a.Ms < b.Ms : a.Delta < b.Delta; });
    ConcurrentTimeline.reserve(events.size());
    int32_t count = 0;
    for (const TTimeEvent& e : events)
    {
        // A record with a logoff but no logon contributes only a -1, so the count is held at 0 or
        // above.
        count = std::max(0, count + e.Delta);
        ConcurrentTimeline.push_back(TConcurrentPoint{e.Time, count});
        // The strict comparison keeps the first moment at which the peak was reached.
        if (count > PeakConcurrent)
        {
            PeakConcurrent = count;
            PeakConcurrentTime = e.Time;
        }
    }
}

void TSessionAnalytics::CalcConcurrentStats()
{
    AvgConcurrent = 0;
    P95Concurrent = 0;
    HourlyConcurrent = THourlyConcurrent();
    if (ConcurrentTimeline.empty())
        return;
    std::vector<int32_t> counts;
    counts.reserve(ConcurrentTimeline.size());
    double sum = 0;
    std::array<int32_t, 24> points{};
    std::array<double, 24> sums{};
    // Each timeline point weighs the same, however long its count lasted: counts 1, 2, 1, 0
    // average 1. The hour slots combine the same hour of all days.
    for (const TConcurrentPoint& p : ConcurrentTimeline)
    {
        counts.push_back(p.Count);
        sum += p.Count;
        const size_t hour = size_t(HourOf(p.Time));
        ++points[hour];
        sums[hour] += p.Count;
        HourlyConcurrent.MaxConcurrent[hour] = std::max(HourlyConcurrent.MaxConcurrent[hour], p.Count);
    }
    AvgConcurrent = sum / double(counts.size());
    std::sort(counts.begin(), counts.end());
    // The index refers to ascending values, so the sort must come first. For the four counts 0, 1,
    // 1, 2 the index is 3 and the result 2.
    P95Concurrent = counts[size_t(Percentile95Index(int32_t(counts.size())))];
    // Hours without a point keep their 0, which also avoids dividing by zero.
    for (size_t h = 0; h < 24; ++h)
        if (points[h] > 0)
            HourlyConcurrent.AvgConcurrent[h] = sums[h] / points[h];
}

void TSessionAnalytics::CalcDurationStats(const TSessionRecordList& List)
{
    DurationStats = TDurationStats();
    // Starts at the largest date so that the first accepted duration replaces it; with no accepted
    // record it is put back to 0 below.
    DurationStats.MinDuration = MaxDateTime;
    std::vector<TDateTime> values;
    for (int32_t i = 0; i < List.Count(); ++i)
    {
        const TSessionRecord& r = *List.GetItem(i);
        // Open and partial sessions are left out, since their durations don't run from a seen
        // logon to a seen logoff or are still growing.
        if (r.State != TSessionState::ssCompleted || r.Duration <= 0)
            continue;
        values.push_back(r.Duration);
        if (r.Duration < DurationStats.MinDuration)
        {
            DurationStats.MinDuration = r.Duration;
            DurationStats.MinUser = r.User;
        }
        if (r.Duration > DurationStats.MaxDuration)
        {
            DurationStats.MaxDuration = r.Duration;
            DurationStats.MaxUser = r.User;
        }
    }
    DurationStats.CompletedCount = int32_t(values.size());
    if (values.empty())
    {
        DurationStats.MinDuration = 0;
        return;
    }
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (const TDateTime v : values)
        sum += v;
    const size_t n = values.size();
    DurationStats.AvgDuration = sum / double(n);
    // An even count has two middle values: 1, 2, 4, 10 gives (2 + 4) / 2 = 3, while 1, 2, 4 gives
    // 2.
    DurationStats.MedianDuration = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    DurationStats.P95Duration = values[size_t(Percentile95Index(int32_t(n)))];
}

void TSessionAnalytics::CalcDurationHistogram(const TSessionRecordList& List)
{
    static const char* const Labels[] = {"< 5 min", "5-15 min", "15 min-1 h", "1-4 h", "4-8 h", "8+ h"};
    // Exclusive upper limits in minutes, matched to Labels by position, so both arrays must keep
    // the same length and order. The search takes the first limit above the value, so the limits
    // must ascend.
    static const int64_t Bounds[] = {5, 15, 60, 240, 480, 2147483647};
    DurationHistogram.clear();
    for (const char* label : Labels)
        DurationHistogram.push_back(TDurationBucket{QString::fromLatin1(label), 0});
    for (int32_t i = 0; i < List.Count(); ++i)
    {
        const TSessionRecord& r = *List.GetItem(i);
        if (r.Duration <= 0)
            continue;
        // There are 1440 minutes in a day. Rounding comes before the comparison, so 4.6 minutes
        // becomes 5 and counts under "5-15 min". Sessions of every state take part here, unlike in
        // CalcDurationStats.
        const int64_t minutes = RoundHalfEven(r.Duration * 1440);
        for (size_t b = 0; b < std::size(Bounds); ++b)
            if (minutes < Bounds[b])
            {
                ++DurationHistogram[b].Count;
                break;
            }
    }
}

void TSessionAnalytics::CalcDisconnectStats(const TSessionRecordList& List)
{
    DisconnectStats = TDisconnectStats();
    TDateTime disconnectedSum = 0;
    int32_t disconnectedCount = 0;
    for (int32_t i = 0; i < List.Count(); ++i)
    {
        const TSessionRecord& r = *List.GetItem(i);
        DisconnectStats.TotalDisconnects += r.DisconnectCount;
        if (r.DisconnectCount > 0)
            ++DisconnectStats.SessionsWithDisconnects;
        else
            ++DisconnectStats.SessionsWithoutDisconnects;
        // Time that was not active counts as disconnected: 8 hours with 6 active adds 2. The
        // average below is per session with such time, not per disconnect.
        if (r.Duration > 0 && r.Duration - r.ActiveDuration > 0)
        {
            disconnectedSum += r.Duration - r.ActiveDuration;
            ++disconnectedCount;
        }
    }
    if (List.Count() > 0)
        DisconnectStats.AvgDisconnectsPerSession = double(DisconnectStats.TotalDisconnects) / List.Count();
    if (disconnectedCount > 0)
        DisconnectStats.AvgDisconnectDuration = disconnectedSum / disconnectedCount;
}

void TSessionAnalytics::CalcClientIPStats(const TSessionRecordList& List)
{
    QHash<QString, size_t> groups;
    std::vector<TOrderedNames> users;
    const size_t first = ClientIPStats.size();
    for (int32_t i = 0; i < List.Count(); ++i)
    {
        const TSessionRecord& r = *List.GetItem(i);
        if (r.ClientAddress.isEmpty())
            continue;
        // Addresses are matched exactly, without the case folding used for user names.
        auto found = groups.constFind(r.ClientAddress);
        size_t index = 0;
        if (found == groups.constEnd())
        {
            index = ClientIPStats.size();
            groups.insert(r.ClientAddress, index);
            TClientIPStats stats;
            stats.Address = r.ClientAddress;
            ClientIPStats.push_back(stats);
            users.emplace_back();
        }
        else
            index = *found;
        ++ClientIPStats[index].SessionCount;
        // Lower-cased so that "Admin" and "admin" count as one user; the joined list therefore
        // shows lower-case names.
        users[index - first].Add(LowerAscii(r.User));
    }
    for (size_t i = first; i < ClientIPStats.size(); ++i)
    {
        ClientIPStats[i].UserCount = int32_t(users[i - first].Size());
        ClientIPStats[i].Users = users[i - first].Joined();
    }
    std::stable_sort(ClientIPStats.begin(), ClientIPStats.end(),
                     [](const TClientIPStats& a, const TClientIPStats& b) { return a.SessionCount > b.SessionCount; });
}

void TSessionAnalytics::CalcStateDistribution(const TSessionRecordList& List)
{
    StateDistribution = TStateDistribution();
    // Counts by the state stored in the record, with no regard to its times.
    for (int32_t i = 0; i < List.Count(); ++i)
        switch (List.GetItem(i)->State)
        {
        case TSessionState::ssActive:
            ++StateDistribution.Active;
            break;
        case TSessionState::ssDisconnected:
            ++StateDistribution.Disconnected;
            break;
        case TSessionState::ssCompleted:
            ++StateDistribution.Completed;
            break;
        case TSessionState::ssPartial:
            ++StateDistribution.Partial;
            break;
        }
}
