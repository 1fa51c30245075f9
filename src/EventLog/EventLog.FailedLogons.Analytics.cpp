/*
 * Turns a loaded list of failed logons into figures, in two separate passes: one counts distinct
 * users, addresses and reasons, the other builds histograms and rankings. Both start by resetting
 * the object, so it can be used again for another list. The rankings share TCounter, which numbers
 * keys in the order first met, and that number also links an address to the names tried from it.
 * Nothing is sorted until the whole list has been read.
 */
#include "EventLog.FailedLogons.Analytics.h"

#include "Common.AsciiText.h"
#include "Common.TimeUtils.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace FailedLogonAnalytics
{
// Rounds down, not towards zero as a plain cast would: -0.25 belongs to day -1, not to day 0.
int64_t DayOf(TDateTime t)
{
    return int64_t(std::floor(t));
}

// Counts by key, remembering the order keys were first met.
struct TCounter
{
    // Maps a key to its position in Counts. Entries are appended and never moved, so a position
    // stays valid and can index a parallel vector.
    QHash<QString, size_t> Index;
    std::vector<std::pair<QString, int32_t>> Counts;

    size_t Add(const QString& key)
    {
        auto found = Index.constFind(key);
        if (found != Index.constEnd())
        {
            ++Counts[*found].second;
            return *found;
        }
        Index.insert(key, Counts.size());
        Counts.emplace_back(key, 1);
        return Counts.size() - 1;
    }

    // The first FailedLogonTopCount indexes by count, highest first.
    std::vector<size_t> Top() const
    {
        std::vector<size_t> order(Counts.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        const size_t keep = std::min(order.size(), size_t(FailedLogonTopCount));
        // Ties are broken by position because partial_sort does not keep the order of equal items.
        // Counts 3, 5, 3 give the order 1, 0, 2.
        std::partial_sort(order.begin(), order.begin() + ptrdiff_t(keep), order.end(),
                          [&](size_t a, size_t b) {
                              return Counts[a].second != Counts[b].second ? Counts[a].second > Counts[b].second : a < b;
                          });
        order.resize(keep);
        return order;
    }
};

// The user names tried from one address, each once, in the order first tried.
struct TAddressUsers
{
    QSet<QString> Seen;
    QStringList Names;
};

// Uses the shared conversion when both 32-bit halves of the raw time are set and the value fits a
// signed 64-bit integer. Anything else goes through the record's own conversion.
TDateTime LocalTimeOf(const TEventDataBase& record, const TLocalTimeConversion& conversion)
{
    const uint64_t raw = record.TimeCreated.Value();
    if ((raw >> 32) != 0 && (raw & 0xFFFFFFFFu) != 0 && raw <= uint64_t(INT64_MAX))
        return conversion.FromFileTime(int64_t(raw));
    return record.GetTimeCreatedAsDateTime();
}
} // namespace FailedLogonAnalytics

using namespace FailedLogonAnalytics;

void TFailedLogonSummary::Calculate(const TFailedLogonDataList& AEvents)
{
    *this = TFailedLogonSummary();
    TotalAttempts = AEvents.Count();
    QSet<QString> users;
    QSet<QString> addresses;
    QSet<QString> reasons;
    for (int32_t i = 0; i < AEvents.Count(); ++i)
    {
        const TEventDataFailedLogon& record = *AEvents.GetTypedItem(i);
        // Lower case makes "Anna" and "ANNA" one user, as in the ranking of targeted users.
        users.insert(record.User.toLower());
        if (!record.Address.isEmpty())
            addresses.insert(record.Address);
        const QString reason = record.GetErrorDescription();
        if (!reason.isEmpty())
            reasons.insert(reason);
    }
    UniqueUsers = int32_t(users.size());
    UniqueAddresses = int32_t(addresses.size());
    UniqueFailureReasons = int32_t(reasons.size());
}

void TFailedLogonAnalytics::Calculate(const TFailedLogonDataList& AEvents, TDateTime ADateFrom, TDateTime ADateTo)
{
    *this = TFailedLogonAnalytics();
    // Calendar days: a period ending earlier in the day than it began keeps its last day.
    const int64_t start = DayOf(ADateFrom);
    // Both end days count, hence the + 1: from 45000.9 to 45002.1 the whole days differ by 2,
    // which gives 3 entries. The upper limit bounds both the labels and the values.
    const int64_t days = std::clamp<int64_t>(std::llabs(DayOf(ADateTo) - start) + 1, 1, FailedLogonMaxDays);
    DailyValues.assign(size_t(days), 0);
    for (int64_t i = 0; i < days; ++i)
        DailyLabels.append(DateTimeToQDateTime(TDateTime(start + i)).date().toString(QStringLiteral("yyyy-MM-dd")));

    const TLocalTimeConversion conversion;
    TCounter users;
    TCounter addresses;
    std::vector<TAddressUsers> addressUsers;
    TCounter reasons;
    for (int32_t i = 0; i < AEvents.Count(); ++i)
    {
        const TEventDataFailedLogon& record = *AEvents.GetTypedItem(i);
        const TDateTime t = LocalTimeOf(record, conversion);
        const double fraction = t - std::floor(t);
        // Rounds to whole milliseconds before dividing into hours: 0.75 becomes 64800000 and then
        // hour 18. A time just short of midnight can round up to 24, which the clamp puts back to
        // 23.
        ++Hourly[size_t(std::clamp<int64_t>(std::llround(fraction * 86400000.0) / 3600000, 0, 23))];
        // Day 0 of TDateTime is a Saturday, so adding 5 makes Monday 0: day 2 gives 7 % 7 = 0. The
        // second + 7 keeps days before 0 in range: day -6 gives -1, then 6, a Sunday.
        ++DOW[size_t(((DayOf(t) + 5) % 7 + 7) % 7)];
        const int64_t d = DayOf(t) - start;
        // An event outside the period is left out of the daily values only; the hours, weekdays
        // and rankings still count it.
        if (d >= 0 && d < days)
            ++DailyValues[size_t(d)];
        const QString user = record.User.toLower();
        if (!user.isEmpty())
            users.Add(user);
        if (!record.Address.isEmpty())
        {
            const size_t index = addresses.Add(record.Address);
            // Add returns the next free position only for a new address, so this keeps
            // addressUsers as long as addresses.Counts.
            if (index == addressUsers.size())
                addressUsers.emplace_back();
            TAddressUsers& tried = addressUsers[index];
            // Names are compared here as recorded, so spellings that differ in case are listed
            // separately.
            if (!tried.Seen.contains(record.User))
            {
                tried.Seen.insert(record.User);
                tried.Names.append(record.User);
            }
        }
        reasons.Add(record.GetErrorDescription());
    }
    for (const size_t i : reasons.Top())
        FailureReasons.push_back(TFailureReasonStat{reasons.Counts[i].first, reasons.Counts[i].second});
    for (const size_t i : users.Top())
        TopTargetedUsers.push_back(TTargetedUserStat{users.Counts[i].first, users.Counts[i].second});
    for (const size_t i : addresses.Top())
        TopSourceAddresses.push_back(TSourceAddressStat{addresses.Counts[i].first, addresses.Counts[i].second,
                                                        addressUsers[i].Names.join(QStringLiteral(", "))});
}
