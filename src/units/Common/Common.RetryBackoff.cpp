#include "Common.RetryBackoff.h"

void TRetryBackoff::Configure(int32_t baseSeconds, int32_t maxSeconds)
{
    FBaseSeconds = baseSeconds;
    FMaxSeconds = maxSeconds;
}

bool TRetryBackoff::CanTryNow() const
{
    if (FNotBefore == 0)
        return true;
    // Compared to the millisecond: the sum of a date-time and a wait is not exact in floating point.
    const TDateTime now = Now();
    return now >= FNotBefore || MillisecondsBetween(now, FNotBefore) == 0;
}

void TRetryBackoff::Clear()
{
    FNotBefore = 0;
    FFailureCount = 0;
}

TDateTime TRetryBackoff::Fail(int32_t secondsFromServer)
{
    ++FFailureCount;
    // 64-bit waits: a cap above 2^30 s cannot overflow the doubling.
    const int64_t base = FBaseSeconds > 0 ? FBaseSeconds : 3600;
    const int64_t cap = FMaxSeconds > 0 ? FMaxSeconds : 86400;
    int64_t wait = secondsFromServer;
    if (secondsFromServer <= 0)
    {
        wait = base;
        for (int32_t i = 1; i < FFailureCount && wait < cap; ++i)
            wait *= 2;
    }
    if (wait > cap)
        wait = cap;
    FNotBefore = Now() + double(wait * 1000) / MSecsPerDay;
    return FNotBefore;
}
