/*
 * Rounds a double and a 32-bit quotient to whole numbers, each with its own rule for halves.
 */
#include "Common.Math.h"

#include <cmath>
#include <limits>

int64_t RoundHalfEven(double value)
{
    return static_cast<int64_t>(std::nearbyint(value)); // default FE_TONEAREST: ties to even
}

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator)
{
    if (denominator == 0)
        return -1;
    const int64_t product = int64_t(number) * int64_t(numerator);
    const bool negative = (product < 0) != (denominator < 0);
    const uint64_t p = product < 0 ? uint64_t(-product) : uint64_t(product);
    // Widened before the minus sign, since the lowest int32_t has no positive counterpart in 32
    // bits.
    const uint64_t d = denominator < 0 ? uint64_t(-int64_t(denominator)) : uint64_t(denominator);
    // Adding half the divisor rounds the magnitude: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 gives
    // -3.
    const uint64_t magnitude = (p + d / 2) / d;
    const int64_t result = negative ? -int64_t(magnitude) : int64_t(magnitude);
    if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min())
        return -1;
    return static_cast<int32_t>(result);
}
