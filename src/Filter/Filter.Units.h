// The value units of filter conditions: sizes, speeds, times, percent and frames per second, with the
// multipliers that convert a number typed in one unit into another.
#pragma once

#include "Filter.Types.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TFilterUnitInfo
{
    QString Name;
    double Multiplier = 1;
};

// The multiplier of the unit (ASCII case ignored) in the base unit of its category: kilobytes for sizes,
// bytes per second for speeds, seconds for times. Unknown and empty names give 1.
double GetUnitMultiplier(QStringView unitName);
// The units offered for a category, in table order (hidden ones left out); fucNone offers one empty name.
QList<TFilterUnitInfo> GetUnitsForCategory(TFilterUnitCategory category);
QStringList GetUnitNamesForCategory(TFilterUnitCategory category);
// A number written in fromUnit times this factor is the same quantity in toUnit; 1 when fromUnit is empty or
// the same unit.
double GetUnitConversionFactor(QStringView fromUnit, QStringView toUnit);
QString GetCategoryDefaultUnit(TFilterUnitCategory category);
