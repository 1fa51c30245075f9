/*
 * Answers the platform's tick count and file time from the program's own clock functions.
 */
#include "Common.PlatformClock.h"

#include "Common.DateTime.h"

uint64_t TSharedClockTimeSource::TickCount() const
{
    // The :: reaches the free function; without it the method would call itself.
    return ::TickCount();
}

uint64_t TSharedClockTimeSource::SystemTimeAsFileTime() const
{
    return QDateTimeToFileTime(LocalNow());
}

void InstallPlatformClock()
{
    platform::SetTimeSource(std::make_shared<TSharedClockTimeSource>());
}
