// The time-out units of the message editor; the ordinal is the index in its unit box.
#pragma once

#include <cstdint>

enum class TTimeUnit : uint8_t
{
    tuSeconds,
    tuMinutes,
    tuHours
};

class TTimeConverter
{
public:
    // The value times the unit's factor (1, 60, 3600), a 32-bit product.
    static int32_t ToSeconds(int32_t value, TTimeUnit unit);
    // The largest unit that divides the seconds exactly: 7200 is 2 hours, 120 is 2 minutes, 90 is 90 seconds.
    static void FromSeconds(int32_t seconds, int32_t& value, TTimeUnit& unit);
    static int TimeUnitToIndex(TTimeUnit unit) { return int(unit); }
    // 0..2 map to their unit, anything else to seconds.
    static TTimeUnit IndexToTimeUnit(int index);
};
