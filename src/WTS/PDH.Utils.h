// Reading performance counters through the counter facet: paths, single values and arrays over
// all instances. Every reader answers 0 (or nothing) when the counter is missing or its value is
// not valid, so a collection simply leaves such values at 0.
#pragma once

#include "Platform.PerfCounters.h"

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

// "\\" + machine + path when the machine name is not empty, otherwise the path unchanged.
QString MakeCounterPath(const QString& machine, const QString& path);

// A counter formatted as a double (format 0x200) or as a 64-bit integer (0x400). A zero handle or
// any status but success gives 0; ok, when given, tells whether the read succeeded.
double GetCounterDouble(platform::PdhCounter counter, bool* ok = nullptr);
int64_t GetCounterLarge(platform::PdhCounter counter, bool* ok = nullptr);

// The sum of an array counter's items whose own status is valid; 0 on any failure.
double SumCounterArray(platform::PdhCounter counter);

// Instance name -> value of an array counter, by the instance name as the library gives it.
using TCounterArrayValues = std::map<QString, double>;

// Clears values and fills it with every item whose own status is valid (a repeated name keeps the
// last value); true when values is not empty.
bool ReadCounterArray(platform::PdhCounter counter, TCounterArrayValues& values);

// The items of an array counter whose own status is valid, in the library's order; items is
// cleared first (its buffer is reused). True when any is left.
bool ReadValidCounterItems(platform::PdhCounter counter, std::vector<platform::PdhFormattedItem>& items);
