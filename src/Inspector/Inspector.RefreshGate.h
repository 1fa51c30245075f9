// Coalesces the inspector's refreshes: data arrives many times a second at scale, the dock follows it
// at most four times a second. An arrival after a quiet spell refreshes at once; arrivals within the
// interval after a refresh leave one refresh due at the interval's end.
#pragma once

#include <cstdint>

class TInspectorRefreshGate
{
public:
    static constexpr uint64_t MinIntervalMs = 250;
    // An arrival at the tick: 0 when the refresh may run now, else the milliseconds until it is due
    // (the refresh is then pending).
    uint64_t Arrived(uint64_t now);
    bool Pending() const { return FPending; }
    // The refresh ran at the tick.
    void Served(uint64_t now);

private:
    bool FPending = false;
    bool FServedOnce = false;
    uint64_t FLastServed = 0;
};
