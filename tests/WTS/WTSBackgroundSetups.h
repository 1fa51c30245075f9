// For fixtures whose collectors start counter set-ups in the background: ends them before the next test.
#pragma once

#include "Common.DateTime.h"
#include "TestThreads.h"
#include "WTS.Server.DataUpdate.Counters.h"

#include <chrono>

// Waits for the counter set-ups still running (release their blocked calls first) and lets new ones start
// again. The wait for them runs on the installed clock, which a test's manual clock may hold still: real time
// bounds it here. A set-up that does not end then would use the next test's farm, so the process ends, naming
// the test.
inline void EndBackgroundSetups()
{
    const auto clock = SetClock(nullptr);
    const auto until = std::chrono::steady_clock::now() + TestSupport::BackgroundWaitLimit;
    bool ended = WaitForBackgroundSetups();
    while (!ended && std::chrono::steady_clock::now() < until)
        ended = WaitForBackgroundSetups();
    SetClock(clock);
    if (!ended)
        TestSupport::AbortRunningTest("a counter set-up did not end");
    RestartBackgroundSetups();
}
