/*
 * Supplies the platform layer's tick count and UTC time through a replaceable source. A slot holds
 * the current source and is given a factory for the system clocks; ManualTimeSource stands still
 * until Advance moves it.
 */
#include "Platform.Clock.h"

#include "Platform.Provider.h"

#include <chrono>

namespace platform
{
namespace PlatformClock
{
class SystemTimeSource : public ITimeSource
{
public:
    uint64_t TickCount() const override
    {
        using namespace std::chrono;
        return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    uint64_t SystemTimeAsFileTime() const override
    {
        using namespace std::chrono;
        // Microseconds times 10 are 100-nanosecond units: one second after 1970 adds 10000000,
        // giving 116444736010000000.
        const auto sinceUnix = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
        return UnixEpochAsFileTime + uint64_t(sinceUnix) * 10;
    }
};

ProviderSlot<ITimeSource>& Slot()
{
    // Never destroyed: a thread still running while the process exits may ask for it.
    static auto* const slot = new ProviderSlot<ITimeSource>([] { return std::make_shared<SystemTimeSource>(); });
    return *slot;
}
} // namespace PlatformClock

std::shared_ptr<ITimeSource> TimeSource()
{
    return PlatformClock::Slot().Get();
}

std::shared_ptr<ITimeSource> SetTimeSource(std::shared_ptr<ITimeSource> source)
{
    return PlatformClock::Slot().Set(std::move(source));
}

ManualTimeSource::ManualTimeSource(uint64_t tick, uint64_t fileTime) : FTick(tick), FFileTime(fileTime) {}

uint64_t ManualTimeSource::TickCount() const
{
    std::lock_guard guard(FLock);
    return FTick;
}

uint64_t ManualTimeSource::SystemTimeAsFileTime() const
{
    std::lock_guard guard(FLock);
    return FFileTime;
}

// Moves both clocks under one lock: 1500 ms adds 1500 to the tick and 15000000 to the file time.
void ManualTimeSource::Advance(uint64_t milliseconds)
{
    std::lock_guard guard(FLock);
    FTick += milliseconds;
    FFileTime += milliseconds * FileTimePerMillisecond;
}
} // namespace platform
