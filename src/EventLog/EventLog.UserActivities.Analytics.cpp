/*
 * Condenses a list of session events into totals and into the series and rankings of a usage
 * analysis. Both Calculate methods reset their earlier results, then walk the list once and sort
 * events by kind through UserActivityTypeIndex. The analytics pass also fills hour, weekday and
 * day buckets and gathers users and addresses in TRankedCounts, from which the top entries are
 * taken after the loop.
 */
#include "EventLog.UserActivities.Analytics.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace UserActivitiesAnalyticsUnit
{
// Counts kept in the order their keys were first met, so equal counts rank in a stable order.
struct TRankedCounts
{
    // Maps a key to its position in Entries. Entries only grows and is never reordered, so a
    // position handed out by Add stays valid.
    QHash<QString, int> Index;
    std::vector<std::pair<QString, int32_t>> Entries;

    int Add(const QString& key)
    {
        auto it = Index.find(key);
        if (it == Index.end())
        {
            it = Index.insert(key, int(Entries.size()));
            Entries.emplace_back(key, 0);
        }
        ++Entries[size_t(*it)].second;
        return *it;
    }

    std::vector<std::pair<QString, int32_t>> Top(int32_t count) const
    {
        std::vector<std::pair<QString, int32_t>> sorted = Entries;
        // Sorts a copy, highest count first. The comparison must stay strict and the sort stable,
        // or equal counts would lose their first-met order.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        if (sorted.size() > size_t(count))
            sorted.resize(size_t(count));
        return sorted;
    }
};

QDate DateOf(TDateTime value)
{
    // The floor drops the time of day, leaving midnight of the same date.
    return DateTimeToQDateTime(std::floor(value)).date();
}
} // namespace UserActivitiesAnalyticsUnit

using namespace UserActivitiesAnalyticsUnit;

// The result serves both as the case label in the summary and as the slot in EventTypeCounts, so a
// renumbering must reach both. Other ids give -1, which has to be tested before it is used as an
// index.
int UserActivityTypeIndex(uint16_t eventId)
{
    switch (eventId)
    {
    case 21:
    case 1101:
        return 0;
    case 23:
    case 1103:
        return 1;
    case 24:
    case 1104:
        return 2;
    case 25:
    case 1105:
        return 3;
    default:
        return -1;
    }
}

void TUserActivitySummary::Calculate(const TUserActivityDataList& AEvents)
{
    *this = TUserActivitySummary();
    TotalEvents = AEvents.Count();
    QSet<QString> users;
    for (int32_t i = 0; i < AEvents.Count(); ++i)
    {
        const TEventDataBase* event = AEvents.GetItem(i);
        users.insert(event->User.toLower());
        switch (UserActivityTypeIndex(event->EventID))
        {
        case 0:
            ++LogonCount;
            break;
        case 1:
            ++LogoffCount;
            break;
        case 2:
            ++DisconnectCount;
            break;
        case 3:
            ++ReconnectCount;
            break;
        default:
            break;
        }
    }
    UniqueUsers = int32_t(users.size());
}

void TUserActivityAnalytics::Calculate(const TUserActivityDataList& AEvents, TDateTime ADateFrom, TDateTime ADateTo)
{
    Hourly.fill(0);
    DOW.fill(0);
    EventTypeCounts.fill(0);
    UserStats.clear();
    ClientIPs.clear();

    // Both end days count: midnight of the 5th to midnight of the 7th differ by 2 and give 3
    // buckets. A reversed range still gets one.
    const int64_t days = std::max<int64_t>(1, int64_t(std::floor(ADateTo - ADateFrom)) + 1);
    const QDate start = DateOf(ADateFrom);
    DailyLabels.clear();
    DailyValues.assign(size_t(days), 0);
    DailyLabels.reserve(qsizetype(days));
    for (int64_t i = 0; i < days; ++i)
        DailyLabels.append(start.addDays(i).toString(QStringLiteral("yyyy-MM-dd")));

    TRankedCounts users;
    TRankedCounts addresses;
    std::vector<QStringList> addressUsers;
    for (int32_t i = 0; i < AEvents.Count(); ++i)
    {
        const TEventDataBase* event = AEvents.GetItem(i);
        const QDateTime t = DateTimeToQDateTime(event->GetTimeCreatedAsDateTime());
        ++Hourly[size_t(t.time().hour())];
        // Qt numbers weekdays from 1 for Monday to 7 for Sunday, so slot 0 is Monday.
        ++DOW[size_t(t.date().dayOfWeek() - 1)];
        const int64_t d = start.daysTo(t.date());
        // An event outside the date range is left out of the daily series only; the other counts
        // still include it.
        if (d >= 0 && d < days)
            ++DailyValues[size_t(d)];
        if (const int type = UserActivityTypeIndex(event->EventID); type >= 0)
            ++EventTypeCounts[size_t(type)];
        if (const QString user = event->User.toLower(); !user.isEmpty())
            users.Add(user);
        if (!event->Address.isEmpty())
        {
            const int index = addresses.Add(event->Address);
            // addressUsers runs parallel to the entries of addresses. It grows even when the event
            // has no user, so that each address has a list to look up later.
            if (size_t(index) >= addressUsers.size())
                addressUsers.resize(size_t(index) + 1);
            if (!event->User.isEmpty() && !addressUsers[size_t(index)].contains(event->User))
                addressUsers[size_t(index)].append(event->User);
        }
    }

    for (const auto& [name, count] : users.Top(UserActivityTopCount))
        UserStats.push_back({name, count, 0, 0});
    // Top returns the addresses in ranked order, so the position in that result no longer matches
    // addressUsers. Index recovers the first-met position.
    for (const auto& [address, count] : addresses.Top(UserActivityTopCount))
        ClientIPs.push_back({address, count, addressUsers[size_t(addresses.Index.value(address))].join(u", ")});
}
