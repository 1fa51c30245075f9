/*
 * Gives the program one process-wide slot for performance counters, with a fallback that refuses
 * while nothing is installed. The getter hands out what the slot holds, and first waits while the
 * remote providers are held; the setter does not wait, so an installation can go ahead during a
 * hold. The fallback's refusals go through one helper, which keeps the returned status and the
 * thread's last error the same.
 */
#include "Platform.PerfCounters.h"

#include "Platform.Errors.h"
#include "Platform.Provider.h"

namespace platform
{
namespace PlatformPerfCounters
{
PdhStatus Unavailable()
{
    SetLastError(PDH_NOT_IMPLEMENTED);
    return PDH_NOT_IMPLEMENTED;
}

// What answers while no implementation is installed.
class UnavailablePerfCounters : public IPerfCounters
{
public:
    PdhStatus ConnectMachine(const std::u16string&) override { return Unavailable(); }
    PdhStatus OpenQuery(PdhQuery& query) override
    {
        // Clears an old handle, so a caller that ignores the status is left with "no query".
        query = 0;
        return Unavailable();
    }
    PdhStatus AddEnglishCounter(PdhQuery, const std::u16string&, PdhCounter& counter) override
    {
        counter = 0;
        return Unavailable();
    }
    PdhStatus AddCounter(PdhQuery, const std::u16string&, PdhCounter& counter) override
    {
        counter = 0;
        return Unavailable();
    }
    PdhStatus RemoveCounter(PdhCounter) override { return Unavailable(); }
    PdhStatus CollectQueryData(PdhQuery) override { return Unavailable(); }
    PdhStatus GetFormattedCounterValue(PdhCounter, uint32_t, PdhFormattedValue& value) override
    {
        // A default value carries PDH_CSTATUS_INVALID_DATA, so its own status reports the failure
        // too.
        value = PdhFormattedValue{};
        return Unavailable();
    }
    PdhStatus GetFormattedCounterArray(PdhCounter, uint32_t, uint32_t& bufferSize, uint32_t& itemCount,
                                       std::vector<PdhFormattedItem>*) override
    {
        bufferSize = 0;
        itemCount = 0;
        return Unavailable();
    }
    PdhStatus CloseQuery(PdhQuery) override { return Unavailable(); }
};

ProviderSlot<IPerfCounters>& Slot()
{
    // Never destroyed: a thread still running while the process exits may ask for it.
    static auto* const slot = new ProviderSlot<IPerfCounters>(
        [] { return std::make_shared<UnavailablePerfCounters>(); }, ProviderKind::Remote);
    return *slot;
}
} // namespace PlatformPerfCounters

std::shared_ptr<IPerfCounters> PerfCounters()
{
    return PlatformPerfCounters::Slot().Get();
}

std::shared_ptr<IPerfCounters> SetPerfCounters(std::shared_ptr<IPerfCounters> counters)
{
    return PlatformPerfCounters::Slot().Set(std::move(counters));
}
} // namespace platform
