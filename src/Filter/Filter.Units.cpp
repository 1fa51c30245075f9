/*
 * Looks up and converts the units of filter values from one constant table. Each row's multiplier
 * scales to the base unit of its category, and a conversion divides one multiplier by another.
 * Lookups by name see the hidden rows too, while the lists built for a category leave them out, so
 * an old stored unit still converts without being offered.
 */
#include "Filter.Units.h"

#include "Common.AsciiText.h"
#include "Common.UnicodeText.h"

namespace FilterUnits
{
struct TUnitRow
{
    const char16_t* Name;
    TFilterUnitCategory Category;
    double Multiplier;
    bool Hidden;
};

using C = TFilterUnitCategory;
// Hidden rows are never offered but still convert, so stored "h", "s" and "B" keep working.
constexpr TUnitRow Units[] = {
    {u"%", C::fucPercent, 1, false},        {u"fps", C::fucFrequency, 1, false},
    {u"KB", C::fucSize, 1, false},          {u"MB", C::fucSize, 1024, false},
    {u"GB", C::fucSize, 1048576, false},    {u"TB", C::fucSize, 1073741824, false},
    {u"B/s", C::fucSpeed, 1, false},        {u"KB/s", C::fucSpeed, 1024, false},
    {u"MB/s", C::fucSpeed, 1048576, false}, {u"GB/s", C::fucSpeed, 1073741824, false},
    {u"bps", C::fucSpeed, 0.125, false},    {u"Kbps", C::fucSpeed, 125, false},
    {u"Mbps", C::fucSpeed, 125000, false},  {u"Gbps", C::fucSpeed, 125000000, false},
    {u"ms", C::fucTime, 0.001, false},      {u"sec", C::fucTime, 1, false},
    {u"min", C::fucTime, 60, false},        {u"hr", C::fucTime, 3600, false},
    {u"day", C::fucTime, 86400, false},     {u"", C::fucNone, 1, false},
    {u"h", C::fucTime, 3600, true},         {u"s", C::fucTime, 1, true},
    {u"B", C::fucSize, 1.0 / 1024, true},
};
} // namespace FilterUnits

// Searches the whole table without regard to category and takes the first match, so a name must
// stand for one unit throughout: "B" is a size, "B/s" a speed.
double GetUnitMultiplier(QStringView unitName)
{
    for (const auto& row : FilterUnits::Units)
        if (SameTextAscii(unitName, QStringView(row.Name)))
            return row.Multiplier;
    return 1;
}

QList<TFilterUnitInfo> GetUnitsForCategory(TFilterUnitCategory category)
{
    QList<TFilterUnitInfo> units;
    for (const auto& row : FilterUnits::Units)
        if (row.Category == category && !row.Hidden)
            units.append({Utf16Text(row.Name), row.Multiplier});
    return units;
}

QStringList GetUnitNamesForCategory(TFilterUnitCategory category)
{
    QStringList names;
    for (const TFilterUnitInfo& unit : GetUnitsForCategory(category))
        names.append(unit.Name);
    return names;
}

// Both units must belong to one category, which is not compared here. An empty toUnit has
// multiplier 1, so the result is then in the base unit.
double GetUnitConversionFactor(QStringView fromUnit, QStringView toUnit)
{
    if (fromUnit.isEmpty() || SameTextAscii(fromUnit, toUnit))
        return 1;
    // "GB" to "MB" gives 1048576 / 1024 = 1024, so 2 GB becomes 2048 MB. Bit rates are decimal and
    // byte rates binary: "Mbps" to "MB/s" is 125000 / 1048576, about 0.119.
    return GetUnitMultiplier(fromUnit) / GetUnitMultiplier(toUnit);
}

QString GetCategoryDefaultUnit(TFilterUnitCategory category)
{
    switch (category)
    {
    case TFilterUnitCategory::fucSize:
        return QStringLiteral("MB");
    case TFilterUnitCategory::fucSpeed:
        return QStringLiteral("MB/s");
    case TFilterUnitCategory::fucTime:
        return QStringLiteral("sec");
    case TFilterUnitCategory::fucPercent:
        return QStringLiteral("%");
    case TFilterUnitCategory::fucFrequency:
        return QStringLiteral("fps");
    case TFilterUnitCategory::fucNone:
        break;
    }
    // Reached for fucNone, which has no unit.
    return {};
}
