// Duration texts, Windows file times as local date-times and file-name time stamps.
#pragma once

#include "Common.DateTime.h"

#include <QString>

#include <cstdint>

struct TDurationParts
{
    int64_t Days = 0;
    int64_t Hours = 0;        // 0..23
    int64_t Minutes = 0;      // 0..59
    int64_t Seconds = 0;      // 0..59
    int64_t Milliseconds = 0; // 0..999
};

// Which parts a duration text shows (a bit mask).
enum TDurationPart : uint8_t
{
    dpDays = 1,
    dpHours = 2,
    dpMinutes = 4,
    dpSeconds = 8,
    dpMilliseconds = 16,
};
using TDurationPartMask = uint8_t;

// Ticks of 100 ns.
TDurationParts TicksToDuration(int64_t ticks);
// "h:mm:ss", or "d+h:mm:ss" from one day on.
QString FormatTicksDuration(int64_t ticks);
TDurationParts MillisecondsToDuration(int64_t milliseconds);
// Clock form ("1+2:03") or compact form ("1d2h3m") of the parts in the mask.
QString FormatDurationParts(const TDurationParts& parts, TDurationPartMask mask, bool compact);
// Days, hours and minutes in clock form; empty for 0.
QString FormatDurationMs(int64_t milliseconds);
// A span of days as "mm:ss", "h:mm:ss" or "Nd h:mm:ss" (".zzz" with milliseconds), or compact "1h30m0s".
QString FormatElapsedTime(TDateTime span, bool withMilliseconds, bool compact);

// A FILETIME (100 ns since 1601, UTC) as a local TDateTime; 0 for a value that is not a time.
TDateTime FileTimeToLocalDateTime(int64_t fileTime);

// FileTimeToLocalDateTime for many times at once, with one reading of the clock and of the time
// zone: the zone's offset at that moment holds from the zone's last transition before it to the
// next one, and only times outside that span take the full conversion (which takes a process-wide
// lock each time). Make one per batch of conversions; it is not updated afterwards.
class TLocalTimeConversion
{
public:
    TLocalTimeConversion();
    // The same, with the zone as read at most a second ago (on the steady clock) by any thread, while
    // the clock's time is still in the span it holds for: for callers that convert in every refresh of
    // every server, where reading the system zone (a file-system check and several conversions) costs
    // more than the conversions. A change of zone is seen within a second.
    static TLocalTimeConversion WithRecentZone();
    // The clock's local time when this was made.
    TDateTime Now() const { return FNow; }
    TDateTime FromFileTime(int64_t fileTime) const;

private:
    struct TUnread
    {
    };
    explicit TLocalTimeConversion(TUnread) {}
    void ReadZone(const QDateTime& now);

    TDateTime FNow = 0;
    int64_t FOffsetMs = 0;
    // The span (ms since 1970, UTC) in which FOffsetMs holds: [FFromUtcMs, FToUtcMs).
    int64_t FFromUtcMs = 0;
    int64_t FToUtcMs = 0;
};
// The clock's local time as "yyyymmddhhnnss".
QString FileNameTimestamp();
