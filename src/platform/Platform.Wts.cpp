/*
 * Holds the process-wide Remote Desktop Services provider and the fallback that answers until one
 * is installed. Callers fetch the provider through the slot and use it by its interface, so they
 * need no separate check for a missing implementation. The fallback keeps no state, and its
 * failing calls leave the caller's output arguments untouched.
 */
#include "Platform.Wts.h"

#include "Platform.Errors.h"
#include "Platform.Provider.h"

namespace platform
{
namespace PlatformWts
{
// What answers while no implementation is installed.
class UnavailableWtsApi : public IWtsApi
{
public:
    WtsHandle OpenServer(const std::u16string&) override
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        // The same value as WtsCurrentServerHandle, so a caller must test for failure before
        // passing the handle on.
        return 0;
    }
    // There is no return value, so the last error is the one sign of refusal; no open here ever
    // gave out a handle to close.
    void CloseServer(WtsHandle) override { SetLastError(ERROR_INVALID_HANDLE); }
    bool EnumerateSessionsEx(WtsHandle, std::vector<WtsSessionInfo1>&) override { return Fail(ERROR_NOT_SUPPORTED); }
    bool QuerySessionInfo(WtsHandle, uint32_t, WtsInfo&) override { return Fail(ERROR_NOT_SUPPORTED); }
    bool QuerySessionInfoEx(WtsHandle, uint32_t, WtsInfoExLevel1&) override { return Fail(ERROR_NOT_SUPPORTED); }
    bool QueryClientInfo(WtsHandle, uint32_t, WtsClientInfo&) override { return Fail(ERROR_NOT_SUPPORTED); }
    bool EnumerateProcessesEx(WtsHandle, uint32_t, std::vector<WtsProcessInfoEx>&) override
    {
        return Fail(ERROR_NOT_SUPPORTED);
    }
    bool DisconnectSession(WtsHandle, uint32_t, bool) override { return Fail(ERROR_NOT_SUPPORTED); }
    bool LogoffSession(WtsHandle, uint32_t, bool) override { return Fail(ERROR_NOT_SUPPORTED); }
    // The response stays as the caller set it, so read it only after success.
    bool SendMessage(WtsHandle, uint32_t, const std::u16string&, const std::u16string&, uint32_t, uint32_t, uint32_t&,
                     bool) override
    {
        return Fail(ERROR_NOT_SUPPORTED);
    }
    bool ShutdownSystem(WtsHandle, uint32_t) override { return Fail(ERROR_NOT_SUPPORTED); }
    bool TerminateProcess(WtsHandle, uint32_t, uint32_t) override { return Fail(ERROR_NOT_SUPPORTED); }
};

ProviderSlot<IWtsApi>& Slot()
{
    // Never destroyed: a thread still running while the process exits may ask for it.
    static auto* const slot =
        new ProviderSlot<IWtsApi>([] { return std::make_shared<UnavailableWtsApi>(); }, ProviderKind::Remote);
    return *slot;
}
} // namespace PlatformWts

std::shared_ptr<IWtsApi> WtsApi()
{
    return PlatformWts::Slot().Get();
}

std::shared_ptr<IWtsApi> SetWtsApi(std::shared_ptr<IWtsApi> api)
{
    return PlatformWts::Slot().Set(std::move(api));
}
} // namespace platform
