/*
 * Wraps the counter facet's formatted reads so that callers get plain numbers or lists. Single
 * values go through ReadValue and arrays through ReadArray, which both turn down a zero handle
 * before calling the facet. The array readers then keep only items whose own status is valid,
 * because a successful array read can still hold invalid items.
 */
#include "PDH.Utils.h"
#include "Common.UnicodeText.h"

#include <vector>

namespace PDHUtils
{
platform::PdhFormattedValue ReadValue(platform::PdhCounter counter, uint32_t format, bool* ok)
{
    platform::PdhFormattedValue value;
    const bool read = counter != 0 && platform::PerfCounters()->GetFormattedCounterValue(counter, format, value) == 0;
    if (ok)
        *ok = read;
    // A failed read gives a fresh value, not whatever the call may have left in the local one.
    return read ? value : platform::PdhFormattedValue{};
}

// The two-call read: the size first (the call must answer "more data" with a size and a count),
// then the items into a buffer of that size.
bool ReadArray(platform::PdhCounter counter, std::vector<platform::PdhFormattedItem>& items)
{
    items.clear();
    if (counter == 0)
        return false;
    auto counters = platform::PerfCounters();
    uint32_t size = 0;
    uint32_t count = 0;
    // The null buffer makes this the size query, so plain success here counts as a failure, as
    // does an array without items.
    if (counters->GetFormattedCounterArray(counter, platform::PDH_FMT_DOUBLE, size, count, nullptr) !=
            platform::PDH_MORE_DATA ||
        size == 0 || count == 0)
        return false;
    return counters->GetFormattedCounterArray(counter, platform::PDH_FMT_DOUBLE, size, count, &items) == 0;
}
} // namespace PDHUtils

QString MakeCounterPath(const QString& machine, const QString& path)
{
    // No separator is added, so path must begin with its own backslash: SRV1 and \System\Threads
    // give \\SRV1\System\Threads.
    return machine.isEmpty() ? path : QStringLiteral("\\\\") + machine + path;
}

double GetCounterDouble(platform::PdhCounter counter, bool* ok)
{
    return PDHUtils::ReadValue(counter, platform::PDH_FMT_DOUBLE, ok).DoubleValue;
}

int64_t GetCounterLarge(platform::PdhCounter counter, bool* ok)
{
    return PDHUtils::ReadValue(counter, platform::PDH_FMT_LARGE, ok).LargeValue;
}

// Adds items of the same name separately: valid values 1 and 3 under one name sum to 4, while
// ReadCounterArray keeps just the 3.
double SumCounterArray(platform::PdhCounter counter)
{
    std::vector<platform::PdhFormattedItem> items;
    if (!PDHUtils::ReadArray(counter, items))
        return 0;
    double sum = 0;
    for (const auto& item : items)
        if (item.Value.CStatus == platform::PDH_CSTATUS_VALID_DATA)
            sum += item.Value.DoubleValue;
    return sum;
}

bool ReadCounterArray(platform::PdhCounter counter, TCounterArrayValues& values)
{
    values.clear();
    std::vector<platform::PdhFormattedItem> items;
    if (!ReadValidCounterItems(counter, items))
        return false;
    for (const auto& item : items)
        values[Utf16Text(item.InstanceName)] = item.Value.DoubleValue;
    return true;
}

bool ReadValidCounterItems(platform::PdhCounter counter, std::vector<platform::PdhFormattedItem>& items)
{
    if (!PDHUtils::ReadArray(counter, items))
    {
        // The second call may fail after filling part of the list, so it is emptied again.
        items.clear();
        return false;
    }
    std::erase_if(items, [](const platform::PdhFormattedItem& item)
                  { return item.Value.CStatus != platform::PDH_CSTATUS_VALID_DATA; });
    return !items.empty();
}
