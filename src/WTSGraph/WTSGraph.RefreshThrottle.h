// When the charts' one-shot refresh after new data is due.
#pragma once

#include <cstdint>

// When the one-shot chart refresh is due after data arrivals: each arrival moves it to the refresh
// delay from now, but never later than the cap after the last refresh while arrivals keep coming
// (after the first unserved arrival when data was quiet), so a steady stream of arrivals still
// refreshes the charts at least every cap. The cap is a second: hundreds of servers keep data coming
// every few milliseconds, and each refresh repaints every series from the newest readings on, while
// the charts scroll on smoothly between refreshes.
class TGraphRefreshThrottle
{
public:
    static constexpr uint64_t RefreshDelayMs = 50;
    static constexpr uint64_t MaxDelayMs = 1000;

    // An arrival at the tick; the milliseconds from now until the refresh is due.
    uint64_t Arrived(uint64_t now);
    bool Pending() const { return FPending; }
    uint64_t Due() const { return FDue; }
    // The refresh ran at the tick.
    void Served(uint64_t now)
    {
        FPending = false;
        FLastServed = now;
        FServedOnce = true;
    }

private:
    bool FPending = false;
    uint64_t FFirst = 0;
    uint64_t FDue = 0;
    uint64_t FLastServed = 0;
    bool FServedOnce = false;
};
