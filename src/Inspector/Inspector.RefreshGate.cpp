/*
 * Arrived tells when a refresh may run and Served restarts the interval; both need ticks of the
 * same millisecond clock.
 */
#include "Inspector.RefreshGate.h"

#include <algorithm>

uint64_t TInspectorRefreshGate::Arrived(uint64_t now)
{
    const uint64_t due = FLastServed + MinIntervalMs;
    if (!FPending && (!FServedOnce || now >= due))
        return 0;
    FPending = true;
    // At least 1, because 0 would tell the caller to run now although a refresh is already
    // pending.
    return std::max<uint64_t>(1, due > now ? due - now : 1);
}

void TInspectorRefreshGate::Served(uint64_t now)
{
    FPending = false;
    FServedOnce = true;
    FLastServed = now;
}
