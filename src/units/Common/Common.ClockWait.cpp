#include "Common.ClockWait.h"

#include "Common.DateTime.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace CommonClockWait
{
std::mutex RegistryLock;
std::vector<std::weak_ptr<TClockSignal>> Signals; // purged of expired entries as it is walked

void Register(const std::shared_ptr<TClockSignal>& signal)
{
    std::lock_guard guard(RegistryLock);
    std::erase_if(Signals, [](const std::weak_ptr<TClockSignal>& s) { return s.expired(); });
    Signals.push_back(signal);
}
} // namespace CommonClockWait

std::shared_ptr<TClockSignal> TClockSignal::Create()
{
    std::shared_ptr<TClockSignal> signal(new TClockSignal());
    CommonClockWait::Register(signal);
    return signal;
}

TClockSignal::~TClockSignal() = default;

uint64_t TClockSignal::Generation() const
{
    std::lock_guard guard(FLock);
    return FGeneration;
}

void TClockSignal::Notify()
{
    {
        std::lock_guard guard(FLock);
        ++FGeneration;
    }
    FCondition.notify_all();
}

void TClockSignal::NotifyOne()
{
    {
        std::lock_guard guard(FLock);
        ++FGeneration;
    }
    FCondition.notify_one();
}

void TClockSignal::WakeAll()
{
    // Taking the lock orders the wake-up after any waiter that has tested its condition and not yet
    // started to wait: it cannot slip in between.
    {
        std::lock_guard guard(FLock);
    }
    FCondition.notify_all();
}

void TClockSignal::WaitForChange(uint64_t seen, const std::function<bool()>& stop, uint64_t deadlineTick)
{
    std::unique_lock lock(FLock);
    Wait(
        lock, [&] { return FGeneration != seen || (stop && stop()); }, deadlineTick);
}

void TClockSignal::WaitUntil(const std::function<bool()>& stop, uint64_t deadlineTick)
{
    std::unique_lock lock(FLock);
    Wait(
        lock, [&] { return stop && stop(); }, deadlineTick);
}

void TClockSignal::Wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done, uint64_t deadlineTick)
{
    while (!done())
    {
        if (deadlineTick == NoClockDeadline)
        {
            FCondition.wait(lock);
            continue;
        }
        const uint64_t now = TickCount();
        if (now >= deadlineTick)
            return;
        // Real time stands in for clock time here; a stepped clock wakes the wait early instead. The
        // wait is cut to a day so that far deadlines cannot overflow the real clock.
        constexpr uint64_t longestWait = 86400000;
        FCondition.wait_for(lock, std::chrono::milliseconds(std::min(deadlineTick - now, longestWait)));
    }
}

void NotifyClockAdvanced()
{
    std::vector<std::shared_ptr<TClockSignal>> live;
    {
        std::lock_guard guard(CommonClockWait::RegistryLock);
        std::erase_if(CommonClockWait::Signals, [](const std::weak_ptr<TClockSignal>& s) { return s.expired(); });
        for (const auto& weak : CommonClockWait::Signals)
            if (auto signal = weak.lock())
                live.push_back(std::move(signal));
    }
    for (const auto& signal : live)
        signal->WakeAll();
}
