/*
 * Puts a bound on waits for background work. When a pool is still busy at the limit, the process
 * ends through AbortRunningTest, whereas PollUntil returns false and leaves the verdict to its
 * caller.
 */
#include "TestThreads.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace TestSupport
{
void AbortRunningTest(const std::string& what)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name =
        test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : std::string("(no test)");
    std::fprintf(stderr, "\n[  ABORT   ] %s: %s; ending the process rather than hanging it\n", name.c_str(),
                 what.c_str());
    // abort() need not flush stdio buffers, so without this the last output could be lost.
    std::fflush(stderr);
    std::fflush(stdout);
    std::abort();
}

bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        // Asked once more at the deadline, since the condition may have come true during the last
        // sleep.
        if (std::chrono::steady_clock::now() >= until)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void WaitForPoolOrAbort(QThreadPool& pool, const std::string& what, std::chrono::milliseconds limit)
{
    if (!pool.waitForDone(static_cast<int>(limit.count())))
        AbortRunningTest(what + " still ran tasks after " + std::to_string(limit.count() / 1000) + " s");
}
} // namespace TestSupport
