/*
 * Formats durations given as ticks, milliseconds or fractions of a day, and converts file times to
 * local date-times. Tick and millisecond counts are first split into TDurationParts; a mask then
 * selects the parts to show. TLocalTimeConversion reads the zone's offset once, together with the
 * UTC span in which it holds, and converts times inside that span by plain arithmetic. Times
 * outside it take the slower way through Qt in FileTimeToLocalDateTime. WithRecentZone lets
 * threads share a recent zone reading under a lock.
 */
#include "Common.TimeUtils.h"

#include "Common.Format.h"
#include "Common.Math.h"
#include "Logging.Logger.h"

#include <QTimeZone>

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

namespace CommonTimeUtils
{
// A tick is 100 ns, the unit of file times, so 10,000 of them make a millisecond.
constexpr int64_t TicksPerMillisecond = 10000;
constexpr int64_t TicksPerSecond = 10000000;
constexpr int64_t TicksPerMinute = 600000000;
constexpr int64_t TicksPerHour = 36000000000;
constexpr int64_t TicksPerDay = 864000000000;

QString DurationNumber(int64_t value)
{
    return QString::number(value);
}

QString DurationPadded(int64_t value, int digits)
{
    // The precision is a minimum: with 2 digits, 5 becomes 05, while 123 stays whole.
    return Format(QStringLiteral("%.*d"), {digits, value});
}

// Days count "+"-separated in clock form; later parts are separated by ":" and ".".
QString DurationClockForm(const TDurationParts& parts, TDurationPartMask mask)
{
    // A part outside the mask is dropped, not carried into a smaller one. Days vanish when zero,
    // but hours stay: 1 day 2 h 3 min with days, hours and minutes gives 1+2:03, and without the
    // day 2:03.
    QString text;
    if ((mask & dpDays) && parts.Days > 0)
        text += DurationNumber(parts.Days) + u'+';
    if (mask & dpHours)
        text += DurationNumber(parts.Hours) + u':';
    if (mask & dpMinutes)
    {
        text += DurationPadded(parts.Minutes, 2);
        if (mask & dpSeconds)
            text += u':';
    }
    if (mask & dpSeconds)
        text += DurationPadded(parts.Seconds, 2);
    if (mask & dpMilliseconds)
        text += u'.' + DurationPadded(parts.Milliseconds, 3);
    return text;
}

QString DurationCompactForm(const TDurationParts& parts, TDurationPartMask mask)
{
    QString text;
    if ((mask & dpDays) && parts.Days > 0)
        text += DurationNumber(parts.Days) + u'd';
    if (mask & dpHours)
        text += DurationNumber(parts.Hours) + u'h';
    if (mask & dpMinutes)
        text += DurationNumber(parts.Minutes) + u'm';
    if (mask & dpSeconds)
        text += DurationNumber(parts.Seconds) + u's';
    if (mask & dpMilliseconds)
        text += DurationNumber(parts.Milliseconds) + QStringLiteral("ms");
    return text;
}
} // namespace CommonTimeUtils

using namespace CommonTimeUtils;

// Each part is the total in seconds less the whole larger units before it. For 900,610,050,000
// ticks the total is 90,061 s: 1 day leaves 3,661 s, so 1 hour; 25 whole hours leave 61 s, so 1
// minute; 1,501 whole minutes leave 1 s; the milliseconds are 90,061,005 - 90,061,000 = 5. Zero or
// negative ticks return the parts untouched.
TDurationParts TicksToDuration(int64_t ticks)
{
    TDurationParts parts;
    if (ticks <= 0)
        return parts;
    const int64_t totalSeconds = ticks / TicksPerSecond;
    parts.Days = ticks / TicksPerDay;
    parts.Hours = (totalSeconds - parts.Days * 86400) / 3600;
    parts.Minutes = (totalSeconds - (ticks / TicksPerHour) * 3600) / 60;
    parts.Seconds = totalSeconds - (ticks / TicksPerMinute) * 60;
    parts.Milliseconds = ticks / TicksPerMillisecond - totalSeconds * 1000;
    return parts;
}

QString FormatTicksDuration(int64_t ticks)
{
    const TDurationParts p = TicksToDuration(ticks);
    // Hours are not padded, and anything below a second is cut off: 1:01:01 without days,
    // 1+1:01:01 with one.
    if (p.Days == 0)
        return Format(QStringLiteral("%d:%.2d:%.2d"), {p.Hours, p.Minutes, p.Seconds});
    return Format(QStringLiteral("%d+%d:%.2d:%.2d"), {p.Days, p.Hours, p.Minutes, p.Seconds});
}

TDurationParts MillisecondsToDuration(int64_t milliseconds)
{
    TDurationParts parts;
    // A negative duration counts as zero. Each step then keeps only the remainder for the next
    // smaller unit.
    int64_t rest = std::max<int64_t>(milliseconds, 0);
    parts.Days = rest / 86400000;
    rest %= 86400000;
    parts.Hours = rest / 3600000;
    rest %= 3600000;
    parts.Minutes = rest / 60000;
    rest %= 60000;
    parts.Seconds = rest / 1000;
    parts.Milliseconds = rest % 1000;
    return parts;
}

QString FormatDurationParts(const TDurationParts& parts, TDurationPartMask mask, bool compact)
{
    if (mask == 0)
        return QString();
    return compact ? DurationCompactForm(parts, mask) : DurationClockForm(parts, mask);
}

QString FormatDurationMs(int64_t milliseconds)
{
    // Only an exact zero is blank; 30 seconds still shows as 0:00, since seconds are outside the
    // mask.
    if (milliseconds == 0)
        return QString();
    return FormatDurationParts(MillisecondsToDuration(milliseconds), dpDays | dpHours | dpMinutes, false);
}

QString FormatElapsedTime(TDateTime span, bool withMilliseconds, bool compact)
{
    // The sign is taken off first, so the code below splits and rounds a positive span only.
    if (span < 0)
        return u'-' + FormatElapsedTime(-span, withMilliseconds, compact);
    if (span == 0)
        return withMilliseconds ? QStringLiteral("00:00.000") : QStringLiteral("00:00");

    int64_t days = static_cast<int64_t>(std::trunc(span));
    // The fraction decoded as a time of day, to the nearest millisecond; a fraction that rounds
    // up to a whole day carries into the days instead of showing hour 24.
    int64_t ms = RoundHalfEven((span - std::trunc(span)) * MSecsPerDay);
    if (ms >= int64_t(MSecsPerDay))
    {
        ++days;
        ms -= int64_t(MSecsPerDay);
    }
    // For a span of 1.5 the day count is 1 and ms is 43,200,000, which gives 12 hours: 1d
    // 12:00:00, or 1d12h0m0s when compact.
    const int64_t h = ms / 3600000;
    const int64_t m = ms / 60000 % 60;
    const int64_t s = ms / 1000 % 60;
    const int64_t z = ms % 1000;

    if (days > 0)
    {
        // Compact is tested before withMilliseconds in each branch, so compact texts never show
        // milliseconds.
        if (compact)
            return Format(QStringLiteral("%dd%dh%dm%ds"), {days, h, m, s});
        if (withMilliseconds)
            return Format(QStringLiteral("%dd %d:%.2d:%.2d.%.3d"), {days, h, m, s, z});
        return Format(QStringLiteral("%dd %d:%.2d:%.2d"), {days, h, m, s});
    }
    if (h > 0)
    {
        if (compact)
            return Format(QStringLiteral("%dh%dm%ds"), {h, m, s});
        if (withMilliseconds)
            return Format(QStringLiteral("%d:%.2d:%.2d.%.3d"), {h, m, s, z});
        return Format(QStringLiteral("%d:%.2d:%.2d"), {h, m, s});
    }
    if (compact)
        return Format(QStringLiteral("%dm%ds"), {m, s});
    if (withMilliseconds)
        return Format(QStringLiteral("%.2d:%.2d.%.3d"), {m, s, z});
    return Format(QStringLiteral("%.2d:%.2d"), {m, s});
}

TDateTime FileTimeToLocalDateTime(int64_t fileTime)
{
    const auto value = static_cast<uint64_t>(fileTime);
    // A file time that is negative or has a zero 32-bit half counts as not set and gives 0.
    // FromFileTime repeats this test so that both ways agree.
    if (fileTime <= 0 || (value >> 32) == 0 || (value & 0xFFFFFFFFu) == 0)
        return 0;
    const QDateTime local = FileTimeToQDateTime(value).toLocalTime();
    // A date-time holds years up to 9999; later file times do not convert.
    if (!local.isValid() || local.date().year() > 9999)
    {
        LogDebug(QStringLiteral("TimeUtils"), QStringLiteral("SystemTimeToDateTime failed: %s"),
                 {QStringLiteral("Invalid argument to date encode")});
        return 0;
    }
    return QDateTimeToDateTime(local);
}

TLocalTimeConversion::TLocalTimeConversion()
{
    const QDateTime now = LocalNow();
    FNow = QDateTimeToDateTime(now);
    // The zone is read for the same moment as FNow, so the span found belongs to that time.
    ReadZone(now);
}

TLocalTimeConversion TLocalTimeConversion::WithRecentZone()
{
    // The span of the zone read last, shared by all threads.
    struct TRecentZone
    {
        bool Read = false;
        std::chrono::steady_clock::time_point ReadAt;
        int64_t OffsetMs = 0;
        int64_t FromUtcMs = 0;
        int64_t ToUtcMs = 0;
    };
    static std::mutex lock;
    static TRecentZone recent;
    constexpr auto MaxAge = std::chrono::seconds(1);

    TLocalTimeConversion result{TUnread()};
    const QDateTime now = LocalNow();
    result.FNow = QDateTimeToDateTime(now);
    const int64_t nowUtcMs = now.toMSecsSinceEpoch();
    // Age is measured on the steady clock, which a change of the system time does not move. The
    // wall clock is checked separately against the span, so passing a daylight-time change forces
    // a new reading even within the second.
    const auto steadyNow = std::chrono::steady_clock::now();
    {
        std::lock_guard guard(lock);
        if (recent.Read && steadyNow - recent.ReadAt < MaxAge && nowUtcMs >= recent.FromUtcMs &&
            nowUtcMs < recent.ToUtcMs)
        {
            result.FOffsetMs = recent.OffsetMs;
            result.FFromUtcMs = recent.FromUtcMs;
            result.FToUtcMs = recent.ToUtcMs;
            return result;
        }
    }
    // The lock is not held while the zone is read, so other threads need not wait for it. Several
    // may read at once; the last one to finish leaves its result for the others.
    result.ReadZone(now);
    std::lock_guard guard(lock);
    recent = TRecentZone{true, steadyNow, result.FOffsetMs, result.FFromUtcMs, result.FToUtcMs};
    return result;
}

void TLocalTimeConversion::ReadZone(const QDateTime& now)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    FOffsetMs = int64_t(zone.offsetFromUtc(now)) * 1000;
    // The span starts unlimited, which is right for a zone with a fixed offset. Known transitions
    // narrow it to the stretch around now, start included and end excluded; a side without a valid
    // transition stays open.
    FFromUtcMs = std::numeric_limits<int64_t>::min();
    FToUtcMs = std::numeric_limits<int64_t>::max();
    if (zone.hasTransitions())
    {
        const QTimeZone::OffsetData previous = zone.previousTransition(now);
        const QTimeZone::OffsetData next = zone.nextTransition(now);
        if (previous.atUtc.isValid())
            FFromUtcMs = previous.atUtc.toMSecsSinceEpoch();
        if (next.atUtc.isValid())
            FToUtcMs = next.atUtc.toMSecsSinceEpoch();
    }
    else if (zone.hasDaylightTime())
        FFromUtcMs = FToUtcMs = 0; // a zone with daylight time but no known transitions: convert each time
}

TDateTime TLocalTimeConversion::FromFileTime(int64_t fileTime) const
{
    constexpr int64_t UnixEpochInFileTimeMs = 11644473600000; // 1601-01-01 to 1970-01-01
    constexpr int64_t MsPerDay = 86400000;
    constexpr int64_t DaysTo1970 = 25569;            // 1899-12-30 to 1970-01-01
    constexpr int64_t LastLocalMs = 253402300799999; // 9999-12-31 23:59:59.999
    const auto value = static_cast<uint64_t>(fileTime);
    if (fileTime <= 0 || (value >> 32) == 0 || (value & 0xFFFFFFFFu) == 0)
        return 0;
    const int64_t utcMs = int64_t(value / 10000) - UnixEpochInFileTimeMs;
    const int64_t localMs = utcMs + FOffsetMs;
    // The span is in UTC, so the UTC value is tested, not the local one. An empty span of 0 to 0
    // fails for every time, which sends them all to Qt.
    if (utcMs < FFromUtcMs || utcMs >= FToUtcMs || localMs > LastLocalMs)
        return FileTimeToLocalDateTime(fileTime);
    // As QDateTimeToDateTime: whole days, then the time of day as a fraction.
    int64_t days = localMs / MsPerDay;
    int64_t ofDay = localMs % MsPerDay;
    // C++ division rounds towards zero, so times before 1970 leave a negative remainder. For
    // localMs = -1 this turns day 0 and -1 ms into day -1 and 86,399,999 ms, the last millisecond
    // of 1969-12-31.
    if (ofDay < 0)
    {
        --days;
        ofDay += MsPerDay;
    }
    days += DaysTo1970;
    const double fraction = double(ofDay) / double(MsPerDay);
    // In a negative date-time the fraction still counts forward from midnight but is subtracted:
    // 06:00 on day -1 is -1.25, not -0.75.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

// Fixed-width fields from year down to second make the texts sort by local time. Two calls within
// one second give the same text.
QString FileNameTimestamp()
{
    return LocalNow().toString(QStringLiteral("yyyyMMddHHmmss"));
}
