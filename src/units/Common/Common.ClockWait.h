// Waits of background threads whose time-outs run on the injectable clock (Common.DateTime.h).
// A deadline is a tick count of CurrentClock(): with the system clock the wait sleeps until then;
// with a clock that tests step, the wait ends when a step passes the deadline, because stepping
// calls NotifyClockAdvanced, which wakes every waiter to read the clock again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// No deadline: wait until notified or stopped.
constexpr uint64_t NoClockDeadline = UINT64_MAX;

// A wake-up signal with a generation counter. Notify counts a generation, so a waiter that read the
// generation before it looked for work and then waits for a change never misses a Notify that came
// in between. Shared ownership: the clock's notifications reach a signal through a weak reference,
// so a signal is never freed while a notification holds its lock.
class TClockSignal
{
public:
    static std::shared_ptr<TClockSignal> Create();
    ~TClockSignal();
    TClockSignal(const TClockSignal&) = delete;
    TClockSignal& operator=(const TClockSignal&) = delete;

    uint64_t Generation() const;
    // Counts a generation and wakes every waiter.
    void Notify();
    // Counts a generation and wakes one waiter; a waiter that has not started to wait yet sees the
    // new generation and does not wait.
    void NotifyOne();
    // Wakes every waiter to test its stop condition and the clock again; counts no generation.
    void WakeAll();

    // Returns when the generation differs from `seen`, `stop` answers true, or the clock reached
    // `deadlineTick`. `stop` is called under the signal's lock: keep it to a flag test.
    void WaitForChange(uint64_t seen, const std::function<bool()>& stop, uint64_t deadlineTick);
    // Returns when `stop` answers true or the clock reached `deadlineTick`; ignores Notify.
    void WaitUntil(const std::function<bool()>& stop, uint64_t deadlineTick);

private:
    TClockSignal() = default;
    void Wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done, uint64_t deadlineTick);

    mutable std::mutex FLock;
    std::condition_variable FCondition;
    uint64_t FGeneration = 0;
};

// Wakes every waiting TClockSignal so that it reads the clock again; called after a clock was stepped
// or replaced.
void NotifyClockAdvanced();
