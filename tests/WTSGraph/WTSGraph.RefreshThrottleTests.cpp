// The chart refresh after data arrivals: a burst is served once, a steady stream still refreshes.
#include "WTSGraph.RefreshThrottle.h"

#include <gtest/gtest.h>

#include <vector>

// Arrivals every step ms on a stepped clock; the refresh runs when the clock reaches its due time.
// The times at which the refreshes ran.
static std::vector<uint64_t> RunArrivals(int arrivals, uint64_t step, uint64_t tail)
{
    TGraphRefreshThrottle throttle;
    std::vector<uint64_t> refreshes;
    uint64_t now = 1000;
    const auto advanceTo = [&](uint64_t until)
    {
        while (now < until)
        {
            ++now;
            if (throttle.Pending() && throttle.Due() <= now)
            {
                refreshes.push_back(now);
                throttle.Served(now);
            }
        }
    };
    for (int i = 0; i < arrivals; ++i)
    {
        advanceTo(now + step);
        throttle.Arrived(now);
    }
    advanceTo(now + tail);
    return refreshes;
}

TEST(GraphRefreshThrottle, SteadyArrivalsStillRefreshWithinTheCap)
{
    // 300 servers at 5 s: an arrival every 17 ms; the case: 50 arrivals 20 ms apart.
    for (uint64_t step : {17u, 20u, 40u})
    {
        // Arrivals over three caps.
        const int arrivals = int(3 * TGraphRefreshThrottle::MaxDelayMs / step);
        const std::vector<uint64_t> refreshes = RunArrivals(arrivals, step, 1000);
        ASSERT_GE(refreshes.size(), 2u) << step;
        uint64_t previous = 1000 + step; // the first arrival
        for (uint64_t at : refreshes)
        {
            EXPECT_LE(at - previous, TGraphRefreshThrottle::MaxDelayMs) << step;
            previous = at;
        }
    }
}

TEST(GraphRefreshThrottle, ABurstIsServedOnceAfterItsLastArrival)
{
    // Five arrivals 10 ms apart: one refresh, 50 ms after the last.
    const std::vector<uint64_t> refreshes = RunArrivals(5, 10, 500);
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0], 1000 + 5 * 10 + TGraphRefreshThrottle::RefreshDelayMs);

    constexpr uint64_t Cap = TGraphRefreshThrottle::MaxDelayMs;
    TGraphRefreshThrottle throttle;
    EXPECT_EQ(throttle.Arrived(100), 50u);
    EXPECT_EQ(throttle.Arrived(100 + Cap - 30), 30u) << "never later than the cap after the first arrival";
    throttle.Served(100 + Cap);
    EXPECT_FALSE(throttle.Pending());
    EXPECT_EQ(throttle.Arrived(100 + 2 * Cap - 20), 20u)
        << "while data keeps coming, the cap counts from the last refresh";
    throttle.Served(100 + 2 * Cap);
    EXPECT_EQ(throttle.Arrived(100 + 4 * Cap), 50u) << "after a quiet time, the delay again";
}
