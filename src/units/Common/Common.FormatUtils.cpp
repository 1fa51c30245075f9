/*
 * Turns byte counts, transfer rates and percentages into display text. A size or rate goes to
 * UnitExponent, which decides how often to divide by the base, then to ScaleText, which divides
 * and passes number and translated unit to Format. The size and speed functions differ in base,
 * unit table and limits; percentages and thousands skip the scaling. The numeric formats share one
 * settings object, so replacing it changes the separators of later texts.
 */
#include "Common.FormatUtils.h"

#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"

#include <algorithm>
#include <cmath>
#include <limits>

const TUnitTexts SizeUnitTexts = {LANG_TEXT(u"B"), LANG_TEXT(u"KB"), LANG_TEXT(u"MB"), LANG_TEXT(u"GB"),
                                  LANG_TEXT(u"TB")};
const TUnitTexts ByteRateUnitTexts = {LANG_TEXT(u"B/s"), LANG_TEXT(u"KB/s"), LANG_TEXT(u"MB/s"), LANG_TEXT(u"GB/s"),
                                      LANG_TEXT(u"TB/s")};
const TUnitTexts BitRateUnitTexts = {LANG_TEXT(u"bps"), LANG_TEXT(u"Kbps"), LANG_TEXT(u"Mbps"), LANG_TEXT(u"Gbps"),
                                     LANG_TEXT(u"Tbps")};

namespace CommonFormatUtils
{
// Built on the first call and handed out by reference, so SetNumberFormatSettings overwrites the
// same object that NumberFormatSettings returns.
TFormatSettings& CapturedSettings()
{
    static TFormatSettings settings = TFormatSettings::FromLocale();
    return settings;
}

QString ScaleUnitText(const TUnitTexts& texts, int exponent)
{
    return TLangChanger::T(Utf16Text(texts[std::clamp(exponent, 0, 4)]));
}

// base^exponent as a double; exponents stay within 0..4, so the powers are exact.
double ScalePowerOf(int32_t base, int exponent)
{
    double result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= base;
    return result;
}

QString ScaleText(int64_t value, int32_t base, int exponent, int decimals, const TUnitTexts& texts)
{
    // Unscaled values print as whole numbers and ignore decimals: 512 bytes give "512 B", not
    // "512.0 B".
    if (exponent == 0)
        return Format(NumberFormatSettings(), QStringLiteral("%d %s"), {value, ScaleUnitText(texts, 0)});
    // The precision becomes part of the format, so decimals must not be negative. 1536 in base
    // 1024 with exponent 1 and one decimal uses "%.1n %s" and gives "1.5 KB".
    const QString format = QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("n %s");
    return Format(NumberFormatSettings(), format,
                  {double(value) / ScalePowerOf(base, exponent), ScaleUnitText(texts, exponent)});
}
} // namespace CommonFormatUtils

using namespace CommonFormatUtils;

const TFormatSettings& NumberFormatSettings()
{
    return CapturedSettings();
}

void SetNumberFormatSettings(const TFormatSettings& settings)
{
    CapturedSettings() = settings;
}

int UnitExponent(int64_t value, int32_t base, uint8_t unit)
{
    if (!IsAutoUnit(unit))
        return std::min<int>(unit, 4);
    // This also keeps a zero base out of the division below.
    if (value <= 0 || base <= 1)
        return 0;
    // The largest power of the base not above the value, counted exactly: ln(value)/ln(base)
    // lands just below a whole number for exact powers (10^6 in base 1000).
    int exponent = 0;
    // For 1000000 in base 1000, power runs through 1000, 1000000 and 1000000000, and the loop ends
    // with exponent 2.
    int64_t power = base;
    while (exponent < 4 && power <= value)
    {
        ++exponent;
        // Tested before multiplying, because signed overflow is undefined. A power too large for
        // int64_t could not be at or below value, so the exponent is already final.
        if (power > std::numeric_limits<int64_t>::max() / base)
            break;
        power *= base;
    }
    return exponent;
}

QString FormatScaled(int64_t value, int32_t base, uint8_t unit, bool noDecimals, const TUnitTexts& texts)
{
    if (value < 0)
        return QStringLiteral("? ") + ScaleUnitText(texts, 0);
    return ScaleText(value, base, UnitExponent(value, base, unit), noDecimals ? 0 : 1, texts);
}

QString FormatScaledEx(int64_t value, int32_t base, uint8_t unit, int32_t decimals, int32_t largestExponent,
                       const TUnitTexts& texts)
{
    if (value < 0)
        return QStringLiteral("? ") + ScaleUnitText(texts, 0);
    int exponent = UnitExponent(value, base, unit);
    // The cap only lowers the exponent, for fixed units too: 5368709120 bytes with a cap of 2 show
    // as 5120 MB instead of 5 GB. A negative cap gives the base unit.
    if (largestExponent < exponent)
        exponent = std::clamp(largestExponent, 0, 4);
    return ScaleText(value, base, exponent, decimals, texts);
}

QString FormatBytes(int64_t bytes, uint8_t unit, bool noDecimals)
{
    return FormatScaled(bytes, 1024, unit, noDecimals, SizeUnitTexts);
}

QString FormatSize(int64_t bytes, uint8_t unit, int32_t decimals, int32_t largestExponent)
{
    return FormatScaledEx(bytes, 1024, unit, decimals, largestExponent, SizeUnitTexts);
}

QString FormatSpeedBytes(int64_t bytesPerSecond, uint8_t unit, int32_t decimals, int32_t largestExponent)
{
    return FormatScaledEx(bytesPerSecond, 1024, unit, decimals, largestExponent, ByteRateUnitTexts);
}

QString FormatSpeedBits(int64_t bytesPerSecond, uint8_t unit, int32_t decimals, int32_t largestExponent)
{
    // 125000 bytes per second become 1000000 bits, exponent 2, so "1.0 Mbps" with one decimal.
    return FormatScaledEx(bytesPerSecond * 8, 1000, unit, decimals, largestExponent, BitRateUnitTexts);
}

QString FormatThousands(int64_t value)
{
    return Format(NumberFormatSettings(), QStringLiteral("%.0n"), {double(value)});
}

QString FormatThousands(uint32_t value)
{
    return Format(NumberFormatSettings(), QStringLiteral("%.0n"), {double(value)});
}

QString FormatPercent(double value, bool zeroAsEmpty, bool twoDecimals, int32_t decimals)
{
    if (std::isnan(value))
        return QStringLiteral("-%");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral(">100%") : QStringLiteral("<0%");
    // Zero within the default tolerance of a floating-point comparison.
    if (zeroAsEmpty && std::fabs(value) <= 1e-12)
        return QString();
    // A non-negative decimals wins over twoDecimals; the default of -1 leaves the choice to the
    // flag.
    const int d = decimals >= 0 ? decimals : (twoDecimals ? 2 : 0);
    const double step = d >= 1 ? std::pow(10.0, -d) : 1.0;
    const QString places = QString::number(d);
    // A positive value below the smallest step shown is given as a bound: 0.004 with two decimals
    // has step 0.01 and gives "<0.01%". Zero and negative values take the normal format.
    if (value > 0 && value < step)
        return Format(NumberFormatSettings(), QStringLiteral("<%.") + places + QStringLiteral("n%%"), {step});
    return Format(NumberFormatSettings(), QStringLiteral("%.") + places + QStringLiteral("n%%"), {value});
}
