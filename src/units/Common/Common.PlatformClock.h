// The platform layer's time source reading the program's shared injectable clock, so that stepping that
// clock steps the platform (and the simulated farm) too.
#pragma once

#include "Platform.Clock.h"

// The platform time source that reads CurrentClock() at every call.
class TSharedClockTimeSource : public platform::ITimeSource
{
public:
    uint64_t TickCount() const override;
    uint64_t SystemTimeAsFileTime() const override;
};

// Makes the platform read the shared clock from now on.
void InstallPlatformClock();
