/*
 * Gives access to the installed network management implementation through one process-wide slot,
 * with a fallback that refuses each request. Unlike the event-log calls, these return the error
 * code itself, and Answer also stores it as the thread's last error so that the two agree.
 */
#include "Platform.NetManagement.h"

#include "Platform.Errors.h"
#include "Platform.Provider.h"

namespace platform
{
namespace PlatformNetManagement
{
uint32_t Answer(uint32_t code)
{
    SetLastError(code);
    return code;
}

class UnavailableNetManagement : public INetManagement
{
public:
    uint32_t GetJoinInformation(const std::u16string&, std::u16string& name, NetSetupJoinStatus& status) override
    {
        name.clear();
        status = NetSetupJoinStatus::Unknown;
        return Answer(ERROR_NOT_SUPPORTED);
    }
    uint32_t WkstaGetInfo100(const std::u16string&, WkstaInfo100& info) override
    {
        // Puts back the record's defaults, which are not all zero: PlatformId is 500 and the
        // version 10.0, so only the returned code tells that nothing was read.
        info = WkstaInfo100();
        return Answer(ERROR_NOT_SUPPORTED);
    }
    uint32_t DsGetDcName(const std::u16string&, const std::u16string&, uint32_t, DomainControllerInfo& info) override
    {
        info = DomainControllerInfo();
        return Answer(ERROR_NOT_SUPPORTED);
    }
};

ProviderSlot<INetManagement>& Slot()
{
    // Never destroyed: a thread still running while the process exits may ask for it.
    static auto* const slot = new ProviderSlot<INetManagement>(
        [] { return std::make_shared<UnavailableNetManagement>(); }, ProviderKind::Remote);
    return *slot;
}
} // namespace PlatformNetManagement

// Not pure in the interface, so an implementation without a browse list inherits this answer. The
// resume handle is left as it came.
uint32_t INetManagement::ServerEnum(uint32_t, const std::u16string&, std::vector<ServerInfo101>& entries, uint32_t&)
{
    entries.clear();
    return PlatformNetManagement::Answer(ERROR_NOT_SUPPORTED);
}

std::shared_ptr<INetManagement> NetManagementApi()
{
    return PlatformNetManagement::Slot().Get();
}

std::shared_ptr<INetManagement> SetNetManagementApi(std::shared_ptr<INetManagement> api)
{
    return PlatformNetManagement::Slot().Set(std::move(api));
}
} // namespace platform
