/*
 * Holds the process-wide event-log implementation and the fallback that stands in for it.
 * EventLogApi and SetEventLogApi both go through the one slot, whose factory makes the fallback.
 * Each fallback call empties its output, sets the thread's last error and answers false.
 */
#include "Platform.EventLog.h"

#include "Platform.Errors.h"
#include "Platform.Provider.h"

namespace platform
{
namespace PlatformEventLog
{
// What answers while no implementation is installed.
class UnavailableEventLog : public IEventLog
{
public:
    bool OpenSession(const std::u16string&, std::shared_ptr<IEvtSession>& session) override
    {
        // Drops whatever handle the caller passed in, so a session from an earlier call cannot be
        // mistaken for this call's result.
        session.reset();
        return Fail(ERROR_NOT_SUPPORTED);
    }
    bool Query(const std::shared_ptr<IEvtSession>&, const std::u16string&, const std::u16string&, uint32_t,
               std::shared_ptr<IEvtResultSet>& results) override
    {
        results.reset();
        return Fail(ERROR_NOT_SUPPORTED);
    }
    bool CreateRenderContext(const std::vector<std::u16string>&, std::shared_ptr<IEvtRenderContext>& context) override
    {
        context.reset();
        return Fail(ERROR_NOT_SUPPORTED);
    }
    bool RenderValues(const std::shared_ptr<IEvtRenderContext>&, const EvtEventHandle&,
                      std::vector<EvtVariant>& values) override
    {
        values.clear();
        return Fail(ERROR_NOT_SUPPORTED);
    }
    bool RenderXml(const EvtEventHandle&, std::u16string& xml) override
    {
        xml.clear();
        return Fail(ERROR_NOT_SUPPORTED);
    }
};

ProviderSlot<IEventLog>& Slot()
{
    // Never destroyed: a thread still running while the process exits may ask for it.
    static auto* const slot =
        new ProviderSlot<IEventLog>([] { return std::make_shared<UnavailableEventLog>(); }, ProviderKind::Remote);
    return *slot;
}
} // namespace PlatformEventLog

std::shared_ptr<IEventLog> EventLogApi()
{
    // The caller shares ownership, so an implementation that is replaced meanwhile stays alive
    // until the last such pointer is dropped.
    return PlatformEventLog::Slot().Get();
}

std::shared_ptr<IEventLog> SetEventLogApi(std::shared_ptr<IEventLog> api)
{
    return PlatformEventLog::Slot().Set(std::move(api));
}
} // namespace platform
