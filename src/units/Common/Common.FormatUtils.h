// Number texts shown to the user: byte sizes, transfer rates, percentages and thousands-separated
// integers. Every "n" format here uses one copy of the locale's separators taken at start, so the
// texts do not change when the program later changes the global format settings.
#pragma once

#include "Common.Format.h"

#include <QString>

#include <array>
#include <cstdint>

// Unit index: 0..4 pick a fixed unit (base, kilo, mega, giga, tera); 5 picks the unit by the value.
constexpr uint8_t AutoUnit = 5;
constexpr bool IsAutoUnit(uint8_t unit)
{
    return unit == AutoUnit;
}

// The English unit texts of one family, index 0 to 4; translated when used.
using TUnitTexts = std::array<const char16_t*, 5>;
extern const TUnitTexts SizeUnitTexts;     // "B" .. "TB"
extern const TUnitTexts ByteRateUnitTexts; // "B/s" .. "TB/s"
extern const TUnitTexts BitRateUnitTexts;  // "bps" .. "Tbps"

// The separators of the locale as captured when first needed (program start).
const TFormatSettings& NumberFormatSettings();
// Replaces the captured separators; for start-up code and tests only (not thread-safe).
void SetNumberFormatSettings(const TFormatSettings& settings);

// Exponent 0..4 of the unit to show `value` in.
int UnitExponent(int64_t value, int32_t base, uint8_t unit);
QString FormatScaled(int64_t value, int32_t base, uint8_t unit, bool noDecimals, const TUnitTexts& texts);
QString FormatScaledEx(int64_t value, int32_t base, uint8_t unit, int32_t decimals, int32_t largestExponent,
                       const TUnitTexts& texts);

QString FormatBytes(int64_t bytes, uint8_t unit, bool noDecimals);
QString FormatSize(int64_t bytes, uint8_t unit, int32_t decimals, int32_t largestExponent);
QString FormatSpeedBytes(int64_t bytesPerSecond, uint8_t unit, int32_t decimals, int32_t largestExponent);
// Bytes per second shown as bits per second (times 8, base 1000).
QString FormatSpeedBits(int64_t bytesPerSecond, uint8_t unit, int32_t decimals, int32_t largestExponent);

QString FormatThousands(int64_t value);
QString FormatThousands(uint32_t value);

QString FormatPercent(double value, bool zeroAsEmpty, bool twoDecimals, int32_t decimals = -1);
