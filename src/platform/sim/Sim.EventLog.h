// Event logs of the simulated farm's servers (the IEventLog facet).
//
// Every server keeps three channels: the local session manager's operational channel (logon 21,
// logoff 23, disconnect 24 and reconnect 25, written as the farm's sessions change), "Security"
// (failed logons 4625) and "System". Tests fill them with fixtures of any size (SimEventStore).
//
// Queries take the XPath subset the readers build: "*", or "*[System[<condition>]]" where a condition
// combines with "and", "or" and parentheses the terms EventID=n, Level=n, Provider[@Name='x'] and
// TimeCreated[timediff(@SystemTime) <= n] (or >=; the age in milliseconds against the farm's clock).
// Anything else fails with ERROR_EVT_INVALID_QUERY.
//
// Values render as the event log renders them: the System values typed (EventID UInt16, Level Byte,
// TimeCreated FileTime, EventRecordID UInt64, Computer and Provider/@Name String); the values of the
// session manager's UserData as texts (so a session id arrives as "5"); the Data values of the
// security events with the types they were written with (Status and SubStatus HexInt32). A path an
// event does not have renders Null.
//
// Faults (SimFarm::InjectFault): EvtOpenSession, EvtQuery and EvtNext. A session to an unknown, down or
// unreachable server fails with RPC_S_SERVER_UNAVAILABLE; a read from a server that went away, or one
// held by a latency or block fault, waits the time-out given to Next and fails with ERROR_TIMEOUT.
#pragma once

#include "Platform.EventLog.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform::sim
{
class SimFarm;

enum class SimEventChannel
{
    LocalSessionManager,
    Security,
    System
};

inline constexpr char16_t SimLocalSessionManagerProvider[] = u"Microsoft-Windows-TerminalServices-LocalSessionManager";
inline constexpr char16_t SimSecurityAuditingProvider[] = u"Microsoft-Windows-Security-Auditing";

struct SimEvent
{
    uint16_t EventId = 0;
    uint8_t Level = 4;
    uint64_t TimeCreated = 0; // FILETIME, UTC
    uint64_t RecordId = 0;    // given by the store
    std::u16string Provider;
    // UserData/EventXML/<name> (true) or EventData/Data[@Name='<name>'] (false).
    bool UserData = false;
    std::vector<std::pair<std::u16string, EvtVariant>> Fields;

    // A session event of the local session manager: User "DOMAIN\user", SessionID as text, and
    // Address unless it is empty (a logoff carries none).
    static SimEvent SessionEvent(uint16_t eventId, uint64_t time, const std::u16string& domainUser, uint32_t sessionId,
                                 const std::u16string& address);
    // A failed logon (4625) of the security log.
    static SimEvent FailedLogon(uint64_t time, const std::u16string& domain, const std::u16string& user,
                                const std::u16string& address, uint32_t status, uint32_t subStatus);
};

// The channels of one server. Thread-safe; events are only appended.
class SimEventStore
{
public:
    explicit SimEventStore(std::u16string computer) : FComputer(std::move(computer)) {}

    const std::u16string& Computer() const { return FComputer; }
    void Append(SimEventChannel channel, SimEvent event);
    // Appends in the order given; the caller sorts by time when the log should be.
    void AppendMany(SimEventChannel channel, std::vector<SimEvent> events);
    size_t Count(SimEventChannel channel) const;
    std::vector<SimEvent> Events(SimEventChannel channel) const;

    // Under the store's lock: the channel's events, for a query or a render.
    template <class F> auto WithEvents(SimEventChannel channel, F&& f) const
    {
        std::lock_guard guard(FLock);
        return f(FChannels[size_t(channel)].Events);
    }

private:
    struct Channel
    {
        std::vector<SimEvent> Events;
        uint64_t NextRecordId = 1;
    };
    std::u16string FComputer;
    mutable std::mutex FLock;
    Channel FChannels[3];
};

// The channel a path names (ASCII case ignored); false for an unknown one.
bool SimChannelOfPath(const std::u16string& path, SimEventChannel& channel);

// A parsed query: a tree of terms, evaluated against an event and the present time.
struct SimEventQuery
{
    enum class TKind
    {
        All,
        Or,
        And,
        EventId,
        Level,
        Provider,
        AgeAtMost,  // timediff(@SystemTime) <= Number
        AgeAtLeast, // timediff(@SystemTime) >= Number
    };
    struct Node
    {
        TKind Kind = TKind::All;
        uint64_t Number = 0;
        std::u16string Text;
        std::vector<size_t> Children; // indices into Nodes
    };
    std::vector<Node> Nodes;
    size_t Root = 0;

    bool Matches(const SimEvent& event, uint64_t nowFileTime) const;
};

// False for a query outside the subset (nesting deeper than 32 included).
bool ParseSimEventQuery(const std::u16string& text, SimEventQuery& query);

class SimEventLog : public IEventLog
{
public:
    // localServer: the farm server whose log a null session reads; empty: the local log is empty.
    explicit SimEventLog(std::shared_ptr<SimFarm> farm, std::u16string localServer = {})
        : FFarm(std::move(farm)), FLocalServer(std::move(localServer))
    {
    }

    bool OpenSession(const std::u16string& server, std::shared_ptr<IEvtSession>& session) override;
    bool Query(const std::shared_ptr<IEvtSession>& session, const std::u16string& channelPath,
               const std::u16string& query, uint32_t flags, std::shared_ptr<IEvtResultSet>& results) override;
    bool CreateRenderContext(const std::vector<std::u16string>& valuePaths,
                             std::shared_ptr<IEvtRenderContext>& context) override;
    bool RenderValues(const std::shared_ptr<IEvtRenderContext>& context, const EvtEventHandle& event,
                      std::vector<EvtVariant>& values) override;
    bool RenderXml(const EvtEventHandle& event, std::u16string& xml) override;

private:
    std::shared_ptr<SimFarm> FFarm;
    std::u16string FLocalServer;
};
} // namespace platform::sim
