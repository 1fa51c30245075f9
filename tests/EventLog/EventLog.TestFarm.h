// A farm for the event-log tests: one still server whose event log the test fills, the farm's event
// log installed as the platform's, and the shared clock standing still.
#pragma once

#include "Common.DateTime.h"
#include "Common.PlatformClock.h"
#include "Platform.Clock.h"
#include "Platform.Provider.h"
#include "sim/Sim.EventLog.h"
#include "sim/Sim.Farm.h"

#include <memory>
#include <vector>

namespace EventLogTests
{
// File times count in ticks, so a file time minus this value lies one minute earlier.
constexpr uint64_t MinuteTicks = 60 * platform::FileTimePerSecond;

// Counts the facet's calls and can act in the middle of a render.
class TRecordingEventLog : public platform::IEventLog
{
public:
    // The inner log must not be null, as the calls are passed on to it unchecked.
    explicit TRecordingEventLog(std::shared_ptr<platform::IEventLog> inner) : FInner(std::move(inner)) {}

    int Sessions = 0;
    int Queries = 0;
    int Renders = 0;
    // Describes the latest query; each new one overwrites it.
    bool SessionWasNull = false;
    // Receives the number of the render, starting at 1. May stay empty, in which case renders just
    // pass through.
    std::function<void(int)> OnRender;

    bool OpenSession(const std::u16string& server, std::shared_ptr<platform::IEvtSession>& session) override
    {
        ++Sessions;
        return FInner->OpenSession(server, session);
    }
    bool Query(const std::shared_ptr<platform::IEvtSession>& session, const std::u16string& channel,
               const std::u16string& query, uint32_t flags, std::shared_ptr<platform::IEvtResultSet>& results) override
    {
        ++Queries;
        SessionWasNull = session == nullptr;
        return FInner->Query(session, channel, query, flags, results);
    }
    bool CreateRenderContext(const std::vector<std::u16string>& paths,
                             std::shared_ptr<platform::IEvtRenderContext>& context) override
    {
        return FInner->CreateRenderContext(paths, context);
    }
    bool RenderValues(const std::shared_ptr<platform::IEvtRenderContext>& context,
                      const platform::EvtEventHandle& event, std::vector<platform::EvtVariant>& values) override
    {
        // Counting and callback come before the inner call, so whatever the callback changes is in
        // force while this very event is rendered.
        ++Renders;
        if (OnRender)
            OnRender(Renders);
        return FInner->RenderValues(context, event, values);
    }
    bool RenderXml(const platform::EvtEventHandle& event, std::u16string& xml) override
    {
        return FInner->RenderXml(event, xml);
    }

private:
    std::shared_ptr<platform::IEventLog> FInner;
};

class TEventLogFarm
{
public:
    // The steps build on one another: the shared clock is replaced first, the farm reads its time
    // through it, the log wraps the farm, and the finished log is installed last.
    TEventLogFarm()
        : FClock(std::make_shared<TManualClock>(QDateTime(QDate(2026, 1, 5), QTime(12, 0)))),
          FPreviousClock(SetClock(FClock)),
          FFarm(std::make_shared<platform::sim::SimFarm>(5, std::make_shared<TSharedClockTimeSource>())),
          FLog(std::make_shared<TRecordingEventLog>(std::make_shared<platform::sim::SimEventLog>(FFarm))),
          FInstalled(&platform::SetEventLogApi, FLog)
    {
        platform::sim::SimServer s;
        s.Name = u"RDSH01";
        s.DomainName = u"CORP";
        s.Dynamic = false;
        FFarm->AddServer(std::move(s));
    }
    // Runs before the fields are destroyed, so the shared clock is put back while the farm and its
    // log still exist.
    ~TEventLogFarm() { SetClock(FPreviousClock); }

    platform::sim::SimFarm& Farm() { return *FFarm; }
    TRecordingEventLog& Log() { return *FLog; }
    TManualClock& Clock() { return *FClock; }
    // Dereferenced unchecked; this relies on the constructor having added RDSH01.
    platform::sim::SimEventStore& Store() { return *FFarm->EventStore(u"RDSH01"); }
    uint64_t Now() { return FFarm->NowFileTime(); }

    // count session events of one user, one a second, the newest a minute ago.
    void AddSessionEvents(int count, const std::u16string& user = u"CORP\\anna")
    {
        std::vector<platform::sim::SimEvent> events;
        // A negative count would turn into a huge size here, so callers pass 0 or more.
        events.reserve(size_t(count));
        const uint64_t newest = Now() - MinuteTicks;
        // Goes from oldest to newest, so that later events get the higher record ids. With a count
        // of 3 the events lie 62, 61 and 60 seconds back. Ids alternate between 21 and 23,
        // beginning with 21, and session ids run from 2 to 51 before they repeat.
        for (int i = 0; i < count; ++i)
            events.push_back(platform::sim::SimEvent::SessionEvent(
                uint16_t(i % 2 ? 23 : 21), newest - uint64_t(count - 1 - i) * platform::FileTimePerSecond, user,
                uint32_t(2 + i % 50), u"10.0.0.5"));
        Store().AppendMany(platform::sim::SimEventChannel::LocalSessionManager, std::move(events));
    }

private:
    // The order of these fields is the order in which the constructor's initialisers run, whatever
    // order they are written in, so moving a field can break the chain.
    std::shared_ptr<TManualClock> FClock;
    std::shared_ptr<IClock> FPreviousClock;
    std::shared_ptr<platform::sim::SimFarm> FFarm;
    std::shared_ptr<TRecordingEventLog> FLog;
    // Declared last and so destroyed first, before the log and the farm behind it go away.
    platform::ScopedProvider<platform::IEventLog> FInstalled;
};
} // namespace EventLogTests
