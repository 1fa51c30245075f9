/*
 * Turns an axis range into tick values and those values into label text. A locator derives a
 * rounded step from the range and the axis length in pixels and lists multiples of it; the
 * automatic and time locators then divide that major list into minor ticks. Numeric, size, speed
 * and percent labels end in GraphFixedText, with decimals and units that can depend on the tick
 * spacing or axis maximum passed in beforehand. Time values are converted from series time to
 * local time first.
 */
#include "Graph.Axis.Formatter.h"

#include "Common.DateTime.h"
#include "Common.Format.h"
#include "Common.Math.h"
#include "Common.UnicodeText.h"
#include "Graph.TimeSeries.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace GraphAxisFormatter
{
bool IsZero(double value)
{
    return std::fabs(value) <= 1e-12;
}

// The exponent from UnitExponent or ScaledText is the index, so the three tables need the same
// order and five entries.
const char16_t* const SizeUnits[] = {u"B", u"KB", u"MB", u"GB", u"TB"};
const char16_t* const ByteRateUnits[] = {u"B/s", u"KB/s", u"MB/s", u"GB/s", u"TB/s"};
const char16_t* const BitRateUnits[] = {u"bps", u"Kbps", u"Mbps", u"Gbps", u"Tbps"};

// Exponent 0 (bytes) .. 4 (tera) of the largest unit the reference reaches, capped by the maximum unit.
int UnitExponent(double reference, double base, TSizeUnit maxUnit)
{
    const int cap = std::max(0, int(maxUnit) - int(TSizeUnit::suBytes));
    // The largest unit is tried first: with base 1024 a reference of 3000000 fails 1024^4 and
    // 1024^3, passes 1024^2 = 1048576 and gives exponent 2.
    for (int exponent = std::min(cap, 4); exponent > 0; --exponent)
        if (reference >= std::pow(base, exponent))
            return exponent;
    return 0;
}

// With suAuto the axis maximum picks the unit, so labels of one axis share it: at a maximum of
// 3000000, base 1024, the value 524288 becomes 0.5 MB with one decimal. The reference decides only
// when the maximum is 0. A fixed unit ignores maxUnit, and plain bytes get no decimals.
QString ScaledText(double value, double base, TSizeUnit unit, TSizeUnit maxUnit, double axisMax, int32_t decimals,
                   const char16_t* const units[5], double reference)
{
    int exponent = unit == TSizeUnit::suAuto
                       ? UnitExponent(axisMax != 0 ? std::fabs(axisMax) : reference, base, maxUnit)
                       : std::clamp(int(unit) - int(TSizeUnit::suBytes), 0, 4);
    const double scaled = value / std::pow(base, exponent);
    return GraphFixedText(scaled, exponent == 0 ? 0 : std::max(decimals, 0)) + u' ' +
           TLangChanger::T(Utf16Text(units[exponent]));
}
} // namespace GraphAxisFormatter

using namespace GraphAxisFormatter;

QString GraphFixedText(double value, int32_t decimals, bool thousands)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // A negative count is treated as 0 and one above 15 as 15, about the digits a double can hold.
    decimals = std::clamp(decimals, 0, 15);
    return ::Format(thousands ? QStringLiteral("%.*n") : QStringLiteral("%.*f"), {decimals, value});
}

QString GraphShortestText(double value)
{
    // QString::number writes a point whatever the locale, so the separator is swapped afterwards.
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 gives 0.3.
    QString text = QString::number(value, 'g', 15);
    const QChar separator = TFormatSettings::CurrentLocale().DecimalSeparator;
    if (separator != u'.')
        text.replace(u'.', separator);
    return text;
}

// ---------------------------------------------------------------------------------------------------------------------
// Locators

double TAutoLocator::NiceNumber(double x, bool round)
{
    if (IsZero(x))
        return 0;
    const double exponent = std::floor(std::log10(std::fabs(x)));
    const double power = double(std::pow(10.0f, float(exponent)));
    // For positive x the fraction lies between 1 and 10 and is moved to 1, 2, 5 or 10, to a near
    // one with round and upwards without. 23 has fraction 2.3, giving 20 rounded and 50 otherwise.
    const double fraction = x / power;
    double nice;
    if (round)
        nice = fraction < 1.5 ? 1 : fraction < 3 ? 2 : fraction < 7 ? 5 : 10;
    else
        nice = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
    return nice * power;
}

// Example: 0 to 97 over 300 pixels at 30 per tick asks for 10 ticks; the span widens to 100, 100 /
// 9 = 11.1 rounds to a step of 10, and the result is 0, 10 .. 100. The outer ticks may lie outside
// min and max, so drawing code has to skip those.
std::vector<double> TAutoLocator::GetMajorTicks(double min, double max, float pixelSize) const
{
    const double span = max - min;
    if (IsZero(span) || !std::isfinite(span))
        return {};
    int64_t count = RoundHalfEven(double(pixelSize) / std::max(PixelsPerTick, 1));
    // At least 2, so count - 1 below is never 0.
    count = std::max<int64_t>(count, std::max(MinTicks, 2));
    const double range = NiceNumber(span, false);
    const double step = NiceNumber(range / double(count - 1), true);
    if (step == 0)
        return {};
    const double first = std::floor(min / step) * step;
    const double last = std::ceil(max / step) * step;
    const int64_t ticks = RoundHalfEven((last - first) / step) + 1;
    std::vector<double> result;
    for (int64_t i = 0; i < ticks && i < 10000; ++i)
        result.push_back(first + double(i) * step);
    return result;
}

std::vector<double> TAutoLocator::GetMinorTicks(double min, double max, const std::vector<double>& major) const
{
    if (major.size() < 2)
        return {};
    const double interval = major[1] - major[0];
    const double sub = interval / (MinorTickCount + 1);
    // An extra base one interval before the first major tick fills the gap to its left. With an
    // interval of 10 and four minor ticks they fall 2, 4, 6 and 8 after each base.
    std::vector<double> bases{major[0] - interval};
    bases.insert(bases.end(), major.begin(), major.end());
    std::vector<double> result;
    for (double base : bases)
        for (int k = 1; k <= MinorTickCount; ++k)
        {
            const double value = base + k * sub;
            if (min < value && value < max)
                result.push_back(value);
        }
    return result;
}

namespace GraphAxisFormatter
{
// Seconds, in ascending order, since the first step that is wide enough wins.
constexpr int TimeSteps[] = {5,   10,   15,   20,   30,    60,    120,   300,   600,
                             900, 1800, 3600, 7200, 10800, 21600, 43200, 86400, 604800};
} // namespace GraphAxisFormatter

std::vector<double> TTimeLocator::GetMajorTicks(double min, double max, float pixelSize) const
{
    const double seconds = (max - min) * 86400;
    // Written as a negation so that NaN is rejected too.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return {};
    const double pixelsPerSecond = double(pixelSize) / seconds;
    // Looks for the smallest step that leaves PixelsPerTick between ticks: 300 seconds over 600
    // pixels is 2 pixels per second, so 60 pixels need 30 seconds. A week remains when no step is
    // wide enough.
    int step = 604800;
    for (int candidate : TimeSteps)
        if (candidate * pixelsPerSecond >= PixelsPerTick)
        {
            step = candidate;
            break;
        }
    // Ticks fall on whole steps of the local time of day; the offset moves them into series time.
    const TDateTime localMin = SeriesTimeToLocal(min);
    const double localDay = std::floor(localMin);
    const int64_t msOfDay = std::llround((localMin - localDay) * 86400000.0);
    int64_t timeOfDay = msOfDay / 1000;
    // Rounds up to the next whole step: 10:00:12 is 36012 seconds and becomes 36030 with a step of
    // 30.
    if (timeOfDay % step != 0)
        timeOfDay = (timeOfDay / step + 1) * step;
    const double offset = localMin - min; // local minus series time, in days
    const double start = localDay + double(timeOfDay) / 86400 - offset;
    std::vector<double> result;
    const double stepDays = step / 86400.0;
    for (int64_t i = 0; i < 100000; ++i)
    {
        const double value = start + double(i) * stepDays;
        if (value > max)
            break;
        // The fraction of a second was cut from min, so the first value can lie just before it.
        if (value >= min)
            result.push_back(value);
    }
    return result;
}

std::vector<double> TTimeLocator::GetMinorTicks(double min, double max, const std::vector<double>& major) const
{
    if (major.size() < 2)
        return {};
    const double interval = major[1] - major[0];
    if (interval <= 0)
        return {};
    const double seconds = interval * 86400;
    const int divisions = seconds < 30 ? 2 : seconds < 120 ? 3 : 4;
    std::vector<double> result;
    for (double tick : major)
        for (int k = 1; k < divisions; ++k)
        {
            // Counts back from each major tick: majors 60 seconds apart have 3 divisions, so
            // minors fall 20 and 40 seconds before each.
            const double value = tick - k * interval / divisions;
            if (min < value && value < max)
                result.push_back(value);
        }
    return result;
}

// Rounds the step up, so that the range needs no more than count ticks: 100 with count 5 gives raw
// 25, fraction 2.5, factor 5 and a step of 50. The step is never below 1, which keeps ticks on
// whole numbers.
int64_t TIntegerLocator::NiceIntegerStep(double range, int32_t count)
{
    const double raw = range / std::max(count - 1, 1);
    if (raw < 1)
        return 1;
    const double exponent = std::floor(std::log10(raw));
    const double power = double(std::pow(10.0f, float(exponent)));
    const double fraction = raw / power;
    const double factor = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
    return std::max<int64_t>(RoundHalfEven(factor * power), 1);
}

std::vector<double> TIntegerLocator::GetMajorTicks(double min, double max, float pixelSize) const
{
    const double span = max - min;
    if (IsZero(span) || !std::isfinite(span) || span < 0)
        return {};
    const int64_t lo = int64_t(std::floor(min));
    const int64_t hi = int64_t(std::ceil(max));
    if (hi - lo < 1)
        return {double(lo)};
    const int64_t count =
        std::max<int64_t>(RoundHalfEven(double(pixelSize) / std::max(PixelsPerTick, 1)), std::max(MinTicks, 2));
    const int64_t step = NiceIntegerStep(double(hi - lo), int32_t(std::min<int64_t>(count, INT32_MAX)));
    // Integer division cuts towards zero: lo = -7 with step 5 starts at -5, already inside, while
    // lo = 7 starts at 5 and is moved on to 10.
    int64_t first = step * (lo / step);
    if (first < lo)
        first += step;
    std::vector<double> result;
    for (int64_t value = first; value <= hi && result.size() < 10000; value += step)
        result.push_back(double(value));
    return result;
}

// ---------------------------------------------------------------------------------------------------------------------
// Formatters

void TNumericFormatter::SetTickInterval(double interval)
{
    FTickInterval = std::fabs(interval);
}

QString TNumericFormatter::Format(double value) const
{
    if (FDecimals >= 0)
        return GraphFixedText(value, FDecimals, FUseThousandSeparator);
    int decimals;
    // The spacing decides first: 0.5 gives one decimal. While it is unknown, whole values get none
    // and others fewer as they grow: 150.4 gets 0, 12.34 gets 1, 0.123 gets 2.
    if (!IsZero(FTickInterval))
        decimals = FTickInterval >= 1 ? 0 : FTickInterval >= 0.1 ? 1 : 2;
    else if (IsZero(value - std::trunc(value)))
        decimals = 0;
    else
        decimals = std::fabs(value) >= 100 ? 0 : std::fabs(value) >= 1 ? 1 : 2;
    return GraphFixedText(value, decimals);
}

QString TIntegerFormatter::Format(double value) const
{
    // NaN and infinity have no integer form and are shown as 0.
    const int64_t rounded = std::isfinite(value) ? RoundHalfEven(value) : 0;
    if (FUseThousandSeparator)
        return ::Format(QStringLiteral("%.0n"), {double(rounded)});
    return QString::number(rounded);
}

QString TSizeFormatter::Format(double value) const
{
    const double base = FUseBase1024 ? 1024 : 1000;
    return ScaledText(value, base, FUnit, MaxUnit, FAxisMax, FDecimals, SizeUnits, std::fabs(value));
}

QString TSpeedFormatter::Format(double value) const
{
    if (FUseBits)
    {
        const double bits = value * 8;
        return ScaledText(bits, 1000, FUnit, MaxUnit, FAxisMax, FDecimals, BitRateUnits, std::fabs(bits));
    }
    return ScaledText(value, 1024, FUnit, MaxUnit, FAxisMax, FDecimals, ByteRateUnits, std::fabs(value));
}

// A spacing of 0.5 gives 1 decimal and 0.05 gives 2; below 0.01 it stays at 3.
int32_t TPercentFormatter::DecimalsForInterval(double interval)
{
    return interval >= 1 ? 0 : interval >= 0.1 ? 1 : interval >= 0.01 ? 2 : 3;
}

QString TPercentFormatter::Format(double value) const
{
    int32_t decimals = FDecimals;
    if (decimals < 0)
    {
        if (FTickInterval > 0)
            decimals = DecimalsForInterval(FTickInterval);
        else
        {
            const double a = std::fabs(value);
            decimals = a >= 10 ? 0 : a >= 1 ? 1 : a >= 0.1 ? 2 : 3;
        }
    }
    QString text = GraphFixedText(value, decimals);
    if (FShowSymbol)
        text += u'%';
    return text;
}

namespace GraphAxisFormatter
{
QString TimeSeparator()
{
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    for (QChar c : format)
        if (!c.isLetter() && !c.isSpace())
            return QString(c);
    return QStringLiteral(":");
}
} // namespace GraphAxisFormatter

QString TTimeFormatter::Format(double value) const
{
    if (!std::isfinite(value))
        return QString();
    const QDateTime local = SeriesTimeToQDateTime(value).toLocalTime();
    const QTime time = local.time();
    // With ShowDate, a tick at local midnight shows the day and short month name in place of
    // 00:00.
    if (ShowDate && time.hour() == 0 && time.minute() == 0)
        return QString::number(local.date().day()) + u' ' +
               LanguageLocale().monthName(local.date().month(), QLocale::ShortFormat);
    const QString separator = TimeSeparator();
    if (ShowSeconds)
        return ::Format(QStringLiteral("%.2d%s%.2d%s%.2d"),
                        {time.hour(), separator, time.minute(), separator, time.second()});
    return ::Format(QStringLiteral("%.2d%s%.2d"), {time.hour(), separator, time.minute()});
}
