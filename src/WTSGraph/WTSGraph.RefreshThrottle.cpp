#include "WTSGraph.RefreshThrottle.h"

#include <algorithm>

uint64_t TGraphRefreshThrottle::Arrived(uint64_t now)
{
    if (!FPending)
    {
        FPending = true;
        FFirst = now;
    }
    // While data keeps coming the deadline counts from the last refresh, otherwise from the first
    // arrival since.
    const bool streaming = FServedOnce && FFirst - FLastServed < MaxDelayMs;
    const uint64_t deadline = streaming ? FLastServed + MaxDelayMs : FFirst + MaxDelayMs;
    FDue = std::max(now, std::min(now + RefreshDelayMs, deadline));
    return FDue > now ? FDue - now : 0;
}
