/*
 * Checks waits that end by a notification, a stop condition or a deadline. Each waiter runs on a
 * TTestThread whose stop function makes its wait end, so a failed check cannot leave it blocked.
 */
#include <gtest/gtest.h>

#include "Common.ClockWait.h"
#include "Common.DateTime.h"
#include "TestThreads.h"

#include <atomic>
#include <chrono>
#include <thread>

TEST(ClockSignal, ANotifyAfterTheGenerationWasReadIsNeverMissed)
{
    auto signal = TClockSignal::Create();
    const uint64_t seen = signal->Generation();
    signal->Notify(); // before the wait starts
    {
        TestSupport::TTestThread<void> waiter([&] { signal->WaitForChange(seen, nullptr, NoClockDeadline); },
                                              [&] { signal->Notify(); });
        EXPECT_TRUE(waiter.Wait());
        EXPECT_EQ(signal->Generation(), seen + 1);
    }

    const uint64_t now = signal->Generation();
    // Declared before the waiter, so that it outlives the thread that reads it.
    std::atomic<bool> stop{false};
    const auto stopWaiter = [&]
    {
        // Set before the wake-up; the other way round the waiter could look too early and go back
        // to sleep.
        stop = true;
        signal->WakeAll();
    };
    TestSupport::TTestThread<void> waiter(
        [&]
        {
            signal->WaitForChange(
                now, [&] { return stop.load(); }, NoClockDeadline);
        },
        stopWaiter);
    EXPECT_FALSE(waiter.Wait(std::chrono::milliseconds(20)));
    stopWaiter();
    EXPECT_TRUE(waiter.Wait());
}

TEST(ClockSignal, DeadlinesRunOnTheInstalledClock)
{
    auto clock = std::make_shared<TManualClock>();
    const auto previous = SetClock(clock);
    auto signal = TClockSignal::Create();
    // The deadline is 10000 ticks ahead: advancing by 9999 must leave the waiter blocked, and one
    // more tick must release it.
    const uint64_t deadline = TickCount() + 10000;
    {
        TestSupport::TTestThread<void> waiter([&] { signal->WaitUntil(nullptr, deadline); },
                                              [&]
                                              {
                                                  clock->Advance(10000);
                                                  NotifyClockAdvanced();
                                              });
        clock->Advance(9999);
        NotifyClockAdvanced();
        signal->Notify(); // a notification is not the stop condition of WaitUntil
        EXPECT_FALSE(waiter.Wait(std::chrono::milliseconds(20)));
        clock->Advance(1);
        NotifyClockAdvanced();
        EXPECT_TRUE(waiter.Wait());
    }
    // The previous clock returns only after the block above has joined the waiter.
    SetClock(previous);

    // The system clock: a short deadline passes in real time.
    const auto start = std::chrono::steady_clock::now();
    signal->WaitUntil(nullptr, TickCount() + 30);
    // Five milliseconds below the 30 asked for, as slack between the tick count and steady_clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
}
