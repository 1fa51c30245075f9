/*
 * Converts time-outs between a number with a unit and plain seconds, using static functions
 * without state.
 */
#include "SendMessage.TimeConverter.h"

int32_t TTimeConverter::ToSeconds(int32_t value, TTimeUnit unit)
{
    int32_t factor = 1;
    if (unit == TTimeUnit::tuMinutes)
        factor = 60;
    else if (unit == TTimeUnit::tuHours)
        factor = 3600;
    // Multiplied as unsigned because signed overflow is undefined: 1000000 hours gives 3600000000,
    // which comes back as -694967296.
    return int32_t(uint32_t(value) * uint32_t(factor)); // wraps like a 32-bit product
}

void TTimeConverter::FromSeconds(int32_t seconds, int32_t& value, TTimeUnit& unit)
{
    // Zero divides by 3600 too and would otherwise turn into 0 hours.
    if (seconds == 0)
    {
        value = 0;
        unit = TTimeUnit::tuSeconds;
    }
    else if (seconds % 3600 == 0)
    {
        value = seconds / 3600;
        unit = TTimeUnit::tuHours;
    }
    else if (seconds % 60 == 0)
    {
        value = seconds / 60;
        unit = TTimeUnit::tuMinutes;
    }
    else
    {
        value = seconds;
        unit = TTimeUnit::tuSeconds;
    }
}

TTimeUnit TTimeConverter::IndexToTimeUnit(int index)
{
    return index >= 0 && index <= 2 ? TTimeUnit(index) : TTimeUnit::tuSeconds;
}
