// Spaces out retries after failures: each consecutive failure doubles the wait before the next
// attempt, up to a cap; a success clears it. A zero-filled record is a valid, unconfigured back-off.
#pragma once

#include "Common.DateTime.h"

#include <cstdint>

struct TRetryBackoff
{
public:
    // 0 or less selects the defaults when used: 3600 s for the first wait, 86400 s for the cap.
    void Configure(int32_t baseSeconds, int32_t maxSeconds);
    bool CanTryNow() const;
    // Forgets the failures; the configuration stays.
    void Clear();
    // Records a failure and returns the earliest time of the next attempt. A positive
    // secondsFromServer is the wait the other side asked for (still limited by the cap).
    TDateTime Fail(int32_t secondsFromServer);

    TDateTime NotBefore() const { return FNotBefore; }
    int32_t FailureCount() const { return FFailureCount; }

private:
    TDateTime FNotBefore = 0; // 0: no restriction
    int32_t FFailureCount = 0;
    int32_t FBaseSeconds = 0;
    int32_t FMaxSeconds = 0;
};
