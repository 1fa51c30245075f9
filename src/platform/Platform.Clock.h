// The time the platform layer reads (the simulated farm moves with it). The program and the tests
// install a source that reads the program's shared injectable clock, so stepping that clock also
// steps the farm; without one the platform reads the system's clocks.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform
{
class ITimeSource
{
public:
    virtual ~ITimeSource() = default;
    virtual uint64_t TickCount() const = 0;            // milliseconds from an arbitrary start, never going back
    virtual uint64_t SystemTimeAsFileTime() const = 0; // UTC, 100-nanosecond intervals since 1601-01-01
};

std::shared_ptr<ITimeSource> TimeSource();
// Installs a time source (nullptr puts the system clocks back); returns the previous one.
std::shared_ptr<ITimeSource> SetTimeSource(std::shared_ptr<ITimeSource> source);

// 100-nanosecond intervals per millisecond and per second, and the FILETIME of 1970-01-01 UTC.
constexpr uint64_t FileTimePerMillisecond = 10000;
constexpr uint64_t FileTimePerSecond = 10000000;
constexpr uint64_t UnixEpochAsFileTime = 116444736000000000ull;

// A time source that only moves when told to (platform tests).
class ManualTimeSource : public ITimeSource
{
public:
    explicit ManualTimeSource(uint64_t tick = 1000000,
                              uint64_t fileTime = UnixEpochAsFileTime + 1767600000ull * FileTimePerSecond);
    uint64_t TickCount() const override;
    uint64_t SystemTimeAsFileTime() const override;
    void Advance(uint64_t milliseconds);

private:
    mutable std::mutex FLock;
    uint64_t FTick;
    uint64_t FFileTime;
};
} // namespace platform
