#include <gtest/gtest.h>

#include "Common.ClockWait.h"
#include "Common.DateTime.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace
{
bool EndsSoon(std::future<void>& waiter)
{
    return waiter.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}
} // namespace

TEST(ClockSignal, ANotifyAfterTheGenerationWasReadIsNeverMissed)
{
    auto signal = TClockSignal::Create();
    const uint64_t seen = signal->Generation();
    signal->Notify(); // before the wait starts
    auto waiter = std::async(std::launch::async, [&] { signal->WaitForChange(seen, nullptr, NoClockDeadline); });
    EXPECT_TRUE(EndsSoon(waiter));
    EXPECT_EQ(signal->Generation(), seen + 1);

    const uint64_t now = signal->Generation();
    std::atomic<bool> stop{false};
    waiter = std::async(std::launch::async,
                        [&]
                        {
                            signal->WaitForChange(
                                now, [&] { return stop.load(); }, NoClockDeadline);
                        });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    stop = true;
    signal->WakeAll();
    EXPECT_TRUE(EndsSoon(waiter));
}

TEST(ClockSignal, DeadlinesRunOnTheInstalledClock)
{
    auto clock = std::make_shared<TManualClock>();
    const auto previous = SetClock(clock);
    auto signal = TClockSignal::Create();
    const uint64_t deadline = TickCount() + 10000;
    auto waiter = std::async(std::launch::async, [&] { signal->WaitUntil(nullptr, deadline); });

    clock->Advance(9999);
    NotifyClockAdvanced();
    signal->Notify(); // a notification is not the stop condition of WaitUntil
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    clock->Advance(1);
    NotifyClockAdvanced();
    EXPECT_TRUE(EndsSoon(waiter));
    SetClock(previous);

    // The system clock: a short deadline passes in real time.
    const auto start = std::chrono::steady_clock::now();
    signal->WaitUntil(nullptr, TickCount() + 30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
}
