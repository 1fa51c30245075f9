// Rounding helpers with the program's rules (never qRound, which rounds halves away from zero).
#pragma once

#include <cstdint>

// Round to nearest, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
int64_t RoundHalfEven(double value);

// a * b / c computed in 64 bits, rounded halves away from zero; -1 on a zero divisor or when the
// result does not fit 32 bits.
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator);
