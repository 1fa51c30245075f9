/*
 * Keeps a set of simulated servers in memory and answers session, process, message and shutdown
 * calls on them. No thread drives it: whoever touches a server's state takes the lock of its slot
 * and first replays, second by second, the farm time that has passed since the last touch. Most
 * facet calls go through Call, which waits out latency and faults, brings the server to the
 * present and holds the lock until the method returns. The map of names, the clock, the accounts
 * and the browse list have locks of their own. Random draws are seeded from the farm's seed and
 * the server's name, so the order of draws is part of the behaviour.
 */
#include "Sim.Farm.h"

#include "Platform.Clock.h"
#include "Platform.Errors.h"
#include "Sim.Content.h"
#include "Sim.Directory.h"
#include "Sim.EventLog.h"
#include "Sim.Random.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_map>
#include <utility>

namespace platform::sim
{
namespace SimFarmDetail
{
// A long pause (a suspended program, a big clock step) is caught up in at most this many steps;
// the time beyond passes without events.
constexpr uint64_t MaxCatchUpSteps = 3600;
// One step simulates this much farm time; the odds below are drawn once per step, so changing it
// would change every rate with it.
constexpr uint64_t StepMs = 1000;
constexpr double TicksPerStep = double(FileTimePerSecond); // 100 ns units of one step

// Per-second odds of the farm's events.
constexpr double IdleStartChance = 1.0 / 400;
// Drawn for each active session; 1/5400 per second means one disconnect in an hour and a half on
// average.
constexpr double DisconnectChance = 1.0 / 5400;
constexpr double ReconnectChance = 1.0 / 1200;
constexpr double DisconnectedLogoffChance = 1.0 / 5400;
// Drawn only when the same session did not just draw a disconnect.
constexpr double ActiveLogoffChance = 1.0 / 20000;
constexpr double LogonChance = 1.0 / 900;
constexpr double AppStartChance = 1.0 / 240;
// Drawn for each process that is not marked essential.
constexpr double AppExitChance = 1.0 / 3600;
constexpr double ServiceHelperStartChance = 1.0 / 600;
// Drawn only while a freed process id is remembered and still unused.
constexpr double PidReuseChance = 0.25;
// Measured from the session's last input; exactly 900 seconds still counts as unlocked.
constexpr int64_t LockAfterIdleSeconds = 900;
// Drawn once per server and step from EventRandom, not from the farm's main generator.
constexpr double FailedLogonChance = 1.0 / 1800;

// Session manager event ids the farm writes.
constexpr uint16_t LogonEventId = 21;
constexpr uint16_t LogoffEventId = 23;
constexpr uint16_t DisconnectEventId = 24;
constexpr uint16_t ReconnectEventId = 25;

// Changes only A to Z, whatever the locale: 'A' (65) becomes 'a' (97), while accented letters stay
// as they are and therefore still differ by case.
std::u16string LowerAscii(const std::u16string& text)
{
    std::u16string result = text;
    for (char16_t& c : result)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    return result;
}

// Sessions without a user name take no part in the simulated activity and write no logon or logoff
// events.
bool IsUserSession(const SimSession& session)
{
    return !session.UserName.empty();
}

// The system's own share (a sixteenth of the memory) and the working sets, at most 95 %.
uint64_t MemoryInUseOf(const SimServer& server)
{
    // With 16 GiB of memory this starts at 1 GiB before any process is counted.
    uint64_t used = server.PhysicalMemory / 16;
    for (const auto& [pid, p] : server.Processes)
        used += p.WorkingSetSize;
    // Divides before multiplying so that the product cannot overflow; the rounding costs less than
    // 100 bytes times 95.
    return std::min(used, server.PhysicalMemory / 100 * 95);
}
std::u16string DomainUserOf(const SimSession& session)
{
    return session.DomainName.empty() ? session.UserName : session.DomainName + u"\\" + session.UserName;
}

// The client's IPv4 address as text; empty for a session without one.
std::u16string ClientAddressOf(const SimSession& session)
{
    if (!session.Remote || session.Client.ClientAddressFamily != WtsAddressFamilyInet)
        return {};
    std::u16string text;
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
            text += u'.';
        for (const char c : std::to_string(session.Client.ClientAddress[size_t(i)]))
            text += char16_t(c);
    }
    return text;
}

// Reads user, id and address from the session, so it has to run before the session is erased. A
// logoff is written without the address even when the session has one.
void LogSessionEvent(SimEventStore& store, uint16_t eventId, uint64_t time, const SimSession& session)
{
    store.Append(SimEventChannel::LocalSessionManager,
                 SimEvent::SessionEvent(eventId, time, DomainUserOf(session), session.SessionId,
                                        eventId == LogoffEventId ? std::u16string() : ClientAddressOf(session)));
}

// Someone outside tries the usual accounts now and then.
void LogFailedLogon(SimEventStore& store, SimRandom& random, uint64_t time, const std::u16string& domain)
{
    static const char16_t* const Accounts[] = {u"administrator", u"admin", u"test", u"scanner", u"backup"};
    static const uint32_t SubStatuses[] = {0xC000006A, 0xC0000064, 0xC0000234};
    // Below(6) gives 0 to 5, so the last part runs from 1 to 6 and the same few sources keep
    // coming back.
    const std::u16string address = u"203.0.113." + ToU16(std::to_string(1 + random.Below(6)));
    store.Append(SimEventChannel::Security,
                 SimEvent::FailedLogon(time, domain, Accounts[random.Below(std::size(Accounts))], address, 0xC000006D,
                                       SubStatuses[random.Below(std::size(SubStatuses))]));
}
} // namespace SimFarmDetail

using namespace SimFarmDetail;

// Keys for servers and accounts are folded with this; FoldedHash and FoldedEqual must fold in the
// same way or lookups would miss.
std::u16string FoldAscii(const std::u16string& text)
{
    return LowerAscii(text);
}

// Widens byte by byte and does not decode UTF-8. The loop variable is unsigned so that a byte such
// as 0xE9 becomes 0x00E9 and not a sign-extended 0xFFE9.
std::u16string ToU16(const std::string& text)
{
    std::u16string result;
    result.reserve(text.size());
    for (unsigned char c : text)
        result.push_back(char16_t(c));
    return result;
}

// Lossy: every unit above 127 becomes '?', so a surrogate pair turns into two of them.
std::string FromU16(const std::u16string& text)
{
    std::string result;
    result.reserve(text.size());
    for (char16_t c : text)
        result.push_back(c < 128 ? char(c) : '?');
    return result;
}

// The prefix must match the one LookupAccount tests: session 2 gives S-1-5-90-0-2, which resolves
// to "DWM-2".
std::u16string WindowManagerSid(uint32_t sessionId)
{
    return u"S-1-5-90-0-" + ToU16(std::to_string(sessionId));
}

// Counterpart of WindowManagerSid; LookupAccount resolves the result for session 2 to "UMFD-2".
std::u16string FontDriverHostSid(uint32_t sessionId)
{
    return u"S-1-5-96-0-" + ToU16(std::to_string(sessionId));
}

// All that belongs to one server. Slots are shared, so a call that already holds one can finish on
// it after the server has been removed or replaced.
struct SimFarm::Slot
{
    // Guards the state, the generators, the step count and the gate. Keys are filled before the
    // slot is published, and the event store locks itself.
    std::mutex Lock;
    SimServer State;
    SimRandom Random;
    SimRandom EventRandom; // apart from Random, so that the log does not change what the farm draws
    std::shared_ptr<SimEventStore> Events;
    // Whole seconds of farm time that State has been through; after AddServer it is advanced only
    // by MoveToPresent.
    uint64_t StepsDone = 0;
    double TargetLoad = 20;
    // Zero when no freed id is waiting to be used again.
    uint32_t LastFreedPid = 0;
    // The folded name comes first, then the aliases and the address; removal needs the full list
    // to find each map entry.
    std::vector<std::u16string> Keys;

    // The gate of blocked calls: a release moves the generation on.
    std::condition_variable Gate;
    // A blocked call compares this with the value it saw on arrival, so a release is noticed even
    // if it comes before the call starts to wait.
    uint64_t ReleaseGeneration = 0;
    // Calls standing at the gate right now; WaitForBlockedCall watches this number.
    uint32_t Blocked = 0;
};

SimFarm::SimFarm(uint64_t seed, std::shared_ptr<ITimeSource> time) : FSeed(seed), FTime(std::move(time))
{
    if (!FTime)
        FTime = TimeSource();
    // Ticks measure progress, and the system time is read once as the origin. Later changes of the
    // system time therefore do not move the farm's time.
    FLastTick = FTime->TickCount();
    FOriginFileTime = FTime->SystemTimeAsFileTime();
}

SimFarm::~SimFarm() = default;

// Adds up only forward movement, so farm time never runs back. If the farm starts at tick 1000 and
// then sees 1500, 200 and 700, the results are 500, 500 and 1000: the backward jump adds nothing
// and counting goes on from 200.
uint64_t SimFarm::ElapsedMs()
{
    std::lock_guard guard(FClockLock);
    const uint64_t tick = FTime->TickCount();
    if (tick > FLastTick)
        FElapsedMs += tick - FLastTick;
    FLastTick = tick;
    return FElapsedMs;
}

uint64_t SimFarm::NowFileTime()
{
    const uint64_t elapsed = ElapsedMs();
    return FOriginFileTime + elapsed * FileTimePerMillisecond;
}

// ---------------------------------------------------------------- building

void SimFarm::AddServer(SimServer server)
{
    // The slot is built completely before it enters the map, so its own lock is not needed here. A
    // server already found under the same name is replaced.
    const uint64_t now = NowFileTime();
    auto slot = std::make_shared<Slot>();
    // A boot time of zero means none was given; the server then appears to have been up for three
    // days.
    if (server.BootTime == 0)
        server.BootTime = now - 3 * 86400 * FileTimePerSecond;
    {
        std::unique_lock guard(FServersLock);
        if (server.Address.empty())
        {
            const uint32_t n = FAddressCount++;
            server.Address = u"127.20." + ToU16(std::to_string(n / 250)) + u"." + ToU16(std::to_string(n % 250 + 1));
        }
    }
    if (server.MemoryInUse == 0)
        server.MemoryInUse = MemoryInUseOf(server);
    // Seeding from name and farm seed makes a server's sequence independent of the order in which
    // servers are added. The two generators mix the seed differently so that their sequences
    // differ.
    slot->Random = SimRandom(StableHash(FoldAscii(server.Name), FSeed * 0x9E3779B97F4A7C15ull + 1));
    slot->EventRandom = SimRandom(StableHash(FoldAscii(server.Name), FSeed * 0xD1B54A32D192ED03ull + 3));
    slot->Events = std::make_shared<SimEventStore>(server.Name);
    {
        // The log begins with the logons (and disconnects) of the sessions the server starts with.
        std::vector<SimEvent> opening;
        for (const auto& [id, session] : server.Sessions)
        {
            if (!IsUserSession(session))
                continue;
            // A session without a logon time is logged as if it had logged on at this moment.
            const uint64_t logon = session.Times.LogonTime > 0 ? uint64_t(session.Times.LogonTime) : now;
            opening.push_back(
                SimEvent::SessionEvent(LogonEventId, logon, DomainUserOf(session), id, ClientAddressOf(session)));
            if (session.State == WtsConnectState::Disconnected && session.Times.DisconnectTime > 0)
                opening.push_back(SimEvent::SessionEvent(DisconnectEventId, uint64_t(session.Times.DisconnectTime),
                                                         DomainUserOf(session), id, ClientAddressOf(session)));
        }
        // The store keeps the order it is given, so sorting happens here. It must be stable: a
        // session's logon is pushed before its disconnect and has to stay first when both carry
        // the same time.
        std::stable_sort(opening.begin(), opening.end(),
                         [](const SimEvent& a, const SimEvent& b) { return a.TimeCreated < b.TimeCreated; });
        slot->Events->AppendMany(SimEventChannel::LocalSessionManager, std::move(opening));
    }
    // Starting the target at the given load keeps the load near it until Step draws a new target.
    slot->TargetLoad = server.Load;
    // The server joins at the farm's present second; starting from zero would make its first call
    // replay up to an hour that it was not part of.
    slot->StepsDone = ElapsedMs() / StepMs;
    // The name has to be the first key, because the replacement below looks up Keys.front().
    slot->Keys.push_back(FoldAscii(server.Name));
    for (const auto& alias : server.Aliases)
        slot->Keys.push_back(FoldAscii(alias));
    slot->Keys.push_back(FoldAscii(server.Address));
    slot->State = std::move(server);

    std::unique_lock guard(FServersLock);
    // The name may lead to an older server through its name, alias or address; that server goes
    // with all its keys, so no alias is left pointing to it.
    for (auto existing = FServers.find(slot->Keys.front()); existing != FServers.end();
         existing = FServers.find(slot->Keys.front()))
    {
        const auto old = existing->second;
        for (const auto& key : old->Keys)
        {
            auto it = FServers.find(key);
            // A key of the old server may belong to another one that claimed it first, so only
            // entries that still lead to this slot are erased.
            if (it != FServers.end() && it->second == old)
                FServers.erase(it);
        }
        FOrder.erase(std::remove(FOrder.begin(), FOrder.end(), old), FOrder.end());
    }
    // emplace leaves existing entries alone: an alias or address that another server already holds
    // stays with that server. Empty strings do not become keys.
    for (const auto& key : slot->Keys)
        if (!key.empty())
            FServers.emplace(key, slot);
    FOrder.push_back(slot);
}

// Accepts the name, an alias or the address. Calls that already hold the slot carry on with it;
// new ones no longer find it.
bool SimFarm::RemoveServer(const std::u16string& name)
{
    std::unique_lock guard(FServersLock);
    auto found = FServers.find(FoldAscii(name));
    if (found == FServers.end())
        return false;
    // A copy of the pointer, because the loop below erases the map entry that found refers to.
    auto slot = found->second;
    for (const auto& key : slot->Keys)
    {
        auto it = FServers.find(key);
        if (it != FServers.end() && it->second == slot)
            FServers.erase(it);
    }
    FOrder.erase(std::remove(FOrder.begin(), FOrder.end(), slot), FOrder.end());
    return true;
}

std::vector<std::u16string> SimFarm::ServerNames() const
{
    std::shared_lock guard(FServersLock);
    std::vector<std::u16string> names;
    for (const auto& slot : FOrder)
        names.push_back(slot->State.Name); // the name never changes after AddServer
    return names;
}

namespace SimFarmDetail
{
// Folds one character exactly as LowerAscii does, which lets lookups hash and compare a view
// without building a folded string.
char16_t FoldChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}
} // namespace SimFarmDetail

// Must give equal hashes to texts that FoldedEqual calls equal, hence the folding before each unit
// is mixed in.
size_t SimFarm::FoldedHash::operator()(std::u16string_view text) const
{
    uint64_t hash = 14695981039346656037ull; // FNV-1a over the folded characters
    for (const char16_t c : text)
    {
        hash ^= SimFarmDetail::FoldChar(c);
        hash *= 1099511628211ull;
    }
    return size_t(hash);
}

bool SimFarm::FoldedEqual::operator()(std::u16string_view a, std::u16string_view b) const
{
    // The size test comes first because this form of std::equal would read past the end of a
    // shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return SimFarmDetail::FoldChar(x) == SimFarmDetail::FoldChar(y); });
}

// The map's lock is released on return, so callers take the slot's lock without holding both. The
// shared pointer keeps the slot alive meanwhile.
std::shared_ptr<SimFarm::Slot> SimFarm::FindSlot(const std::u16string& nameOrAlias) const
{
    std::shared_lock guard(FServersLock);
    auto found = FServers.find(std::u16string_view(nameOrAlias));
    return found == FServers.end() ? nullptr : found->second;
}

// Returns a copy of the present state. It does not go through Call, so latency and faults have no
// effect and a server that is down can be read too.
std::optional<SimServer> SimFarm::Server(const std::u16string& nameOrAlias)
{
    auto slot = FindSlot(nameOrAlias);
    if (!slot)
        return std::nullopt;
    std::lock_guard guard(slot->Lock);
    MoveToPresent(*slot);
    return slot->State;
}

// Runs edit under the slot's lock, which is not recursive: edit must not call anything of the farm
// that locks the same server.
bool SimFarm::EditServer(const std::u16string& nameOrAlias, const std::function<void(SimServer&)>& edit)
{
    auto slot = FindSlot(nameOrAlias);
    if (!slot)
        return false;
    std::lock_guard guard(slot->Lock);
    // The missed seconds are replayed with the old values first, so an edit takes effect from now
    // on and not in the past.
    MoveToPresent(*slot);
    const std::u16string name = slot->State.Name;
    edit(slot->State);
    // Aliases and Address may change here too, but the lookup keys are not rebuilt from them.
    slot->State.Name = name; // the keys were made from it
    return true;
}

void SimFarm::SetBrowseList(SimBrowseList list)
{
    std::lock_guard guard(FBrowseLock);
    FBrowse = std::move(list);
}

SimBrowseList SimFarm::BrowseList() const
{
    std::lock_guard guard(FBrowseLock);
    return FBrowse;
}

void SimFarm::SetDirectory(std::shared_ptr<SimDirectory> directory)
{
    // The browse lock also guards the directory pointer, although the two are set separately.
    std::lock_guard guard(FBrowseLock);
    FDirectory = std::move(directory);
}

std::shared_ptr<SimDirectory> SimFarm::Directory() const
{
    std::lock_guard guard(FBrowseLock);
    return FDirectory;
}

// Reports latency instead of waiting for it, and ignores faults. Names the farm does not run fall
// through to the directory.
std::optional<SimHostInfo> SimFarm::Host(const std::u16string& nameOrAlias)
{
    auto slot = FindSlot(nameOrAlias);
    if (!slot)
        return DirectoryHost(nameOrAlias);
    std::lock_guard guard(slot->Lock);
    MoveToPresent(*slot);
    const SimServer& s = slot->State;
    return SimHostInfo{s.Name, s.Address, s.Reachable && !s.Down, s.LatencyMs};
}

std::optional<SimHostInfo> SimFarm::DirectoryHost(const std::u16string& name) const
{
    // A computer of the directory that the farm does not run (a domain controller, an old workstation): its
    // name resolves, but it answers nothing, as a machine that is shut down. Names that a filter would take
    // for syntax are nobody's.
    const std::shared_ptr<SimDirectory> directory = Directory();
    // The name goes into the filter text unescaped, so characters with a meaning there are
    // refused. The dot in the list also keeps IP addresses and dotted names out of the search.
    if (!directory || name.empty() || name.find_first_of(u"()*\\=&|!<>~.") != std::u16string::npos)
        return std::nullopt;
    std::vector<DirectoryRow> rows;
    // A failed search and an empty answer both mean that the host is unknown.
    if (directory->Search(directory->NamingContext(), 2, u"(&(objectClass=computer)(cn=" + name + u"))", {u"cn"},
                          rows) != 0 ||
        rows.empty())
        return std::nullopt;
    const uint64_t hash = StableHash(FoldAscii(name), 0x51ED270B27E6C5A1ull);
    const std::u16string address =
        u"127.30." + ToU16(std::to_string(hash % 250)) + u"." + ToU16(std::to_string(hash / 250 % 250 + 1));
    return SimHostInfo{name, address, false, 0};
}

// Works on the server object it is given and looks up no slot, so it can fill one before
// AddServer. It has a generator of its own, seeded from name and farm seed, so that the content
// can be repeated.
void SimFarm::PopulateServer(SimServer& server, uint32_t users, uint32_t processTarget)
{
    SimRandom random(StableHash(FoldAscii(server.Name), FSeed * 0x2545F4914F6CDD1Dull + 7));
    const uint64_t now = NowFileTime();
    // Picks a boot between 6 hours and 30 days ago, in whole hours.
    if (server.BootTime == 0)
        server.BootTime = now - uint64_t(random.Between(6, 30 * 24)) * 3600 * FileTimePerSecond;
    SimBuildContext ctx{*this, server, random, now};
    // System sessions and processes are added only to a server without sessions, so one that has
    // already been filled does not get them twice.
    if (server.Sessions.empty())
    {
        AddSystemSessions(ctx);
        AddSystemProcesses(ctx);
    }
    const uint64_t uptimeSeconds = (now - server.BootTime) / FileTimePerSecond;
    SimBuildCache cache;
    PrepareBuildCache(ctx, cache);
    for (uint32_t i = 0; i < users; ++i)
    {
        // Limited by the uptime and by ten hours, so that no session is older than the boot: after
        // two hours of uptime the value lies between 0 and 7200 seconds.
        const uint32_t ago = uint32_t(random.Below(uint32_t(std::min<uint64_t>(uptimeSeconds, 10 * 3600)) + 1));
        SimSession& session = AddUserSession(ctx, PickUserName(random, server, cache.Names), 0, ago);
        // About one session in five starts out disconnected.
        if (random.Chance(0.2))
        {
            session.State = WtsConnectState::Disconnected;
            session.SessionFlags = WtsSessionStateLock;
            // Drawn from the last ago seconds, so the disconnect does not come before the logon.
            session.Times.DisconnectTime = int64_t(now) - int64_t(random.Below(ago + 1)) * int64_t(FileTimePerSecond);
            // There can be no input after the disconnect, so a later input time is pulled back to
            // it.
            session.Times.LastInputTime = std::min(session.Times.LastInputTime, session.Times.DisconnectTime);
            session.Counters = {};
        }
    }
    std::vector<const SimSession*> userSessions;
    for (const auto& [id, session] : server.Sessions)
        if (IsUserSession(session))
            userSessions.push_back(&session);
    // Deals programs to the users in turn: with three users, i = 0, 1, 2, 3 reaches users 0, 1, 2,
    // 0. The target counts all processes, those of the system included, and without users nothing
    // is added.
    for (size_t i = 0; !userSessions.empty() && server.Processes.size() < processTarget; ++i)
        AddAppProcess(ctx, *userSessions[i % userSessions.size()], 0);
    if (server.MemoryInUse == 0)
        server.MemoryInUse = MemoryInUseOf(server);
}

// ---------------------------------------------------------------- accounts

std::u16string SimFarm::RegisterUser(const std::u16string& domain, const std::u16string& user)
{
    // Folding both parts gives "CORP\Ann" and "corp\ann" the same SID; the account keeps the
    // spelling it was first registered with.
    const std::u16string key = FoldAscii(domain) + u"\\" + FoldAscii(user);
    std::lock_guard guard(FAccountsLock);
    auto found = FUserSids.find(key);
    if (found != FUserSids.end())
        return found->second;
    // The domain part comes from the domain's name and not from the farm's seed, so it is the same
    // in every farm. The masks cut three numbers out of one hash.
    const uint64_t h = StableHash(FoldAscii(domain), 0x51ED270B27AA6F1Dull);
    const std::u16string domainSid = u"S-1-5-21-" + ToU16(std::to_string(uint32_t(h) & 0x7FFFFFFF)) + u"-" +
                                     ToU16(std::to_string(uint32_t(h >> 32) & 0x7FFFFFFF)) + u"-" +
                                     ToU16(std::to_string(uint32_t(h >> 17) & 0x3FFFFFFF));
    // try_emplace sets 1104 only for a new domain. The first user there gets an SID ending in 1104
    // and the next 1105, so the numbers depend on the order of registration.
    uint32_t& rid = FNextRid.try_emplace(FoldAscii(domain), 1104).first->second;
    std::u16string sid = domainSid + u"-" + ToU16(std::to_string(rid++));
    FUserSids[key] = sid;
    FAccounts[sid] = Account{domain, user, SidNameUse::User};
    return sid;
}

void SimFarm::AddAccount(const std::u16string& sid, const std::u16string& domain, const std::u16string& name,
                         SidNameUse use)
{
    std::lock_guard guard(FAccountsLock);
    FAccounts[sid] = Account{domain, name, use};
    // Only users enter the reverse map, which makes a later RegisterUser for the same name return
    // this SID instead of a new one.
    if (use == SidNameUse::User)
        FUserSids[FoldAscii(domain) + u"\\" + FoldAscii(name)] = sid;
}

// Tries the fixed service accounts, then the per-session ones, then the registered ones; a
// registered entry cannot override the first two. The outputs stay untouched when nothing matches.
bool SimFarm::LookupAccount(const std::u16string& sid, std::u16string& domain, std::u16string& name,
                            SidNameUse& use) const
{
    struct WellKnown
    {
        const char16_t* Sid;
        const char16_t* Name;
    };
    static const WellKnown wellKnown[] = {
        {LocalSystemSid, u"SYSTEM"}, {LocalServiceSid, u"LOCAL SERVICE"}, {NetworkServiceSid, u"NETWORK SERVICE"}};
    for (const WellKnown& w : wellKnown)
        if (sid == w.Sid)
        {
            domain = u"NT AUTHORITY";
            name = w.Name;
            use = SidNameUse::WellKnownGroup;
            return true;
        }
    // Accepts the prefix followed by one to nine digits: S-1-5-90-0-3 becomes "DWM-3", while the
    // bare prefix or a further "-1" at the end is refused.
    auto perSession = [&](const std::u16string& prefix, const char16_t* dom, const char16_t* pre)
    {
        if (sid.size() <= prefix.size() || sid.compare(0, prefix.size(), prefix) != 0)
            return false;
        const std::u16string number = sid.substr(prefix.size());
        if (number.size() > 9 ||
            !std::all_of(number.begin(), number.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
            return false;
        domain = dom;
        name = pre + number;
        use = SidNameUse::WellKnownGroup;
        return true;
    };
    if (perSession(u"S-1-5-90-0-", u"Window Manager", u"DWM-") ||
        perSession(u"S-1-5-96-0-", u"Font Driver Host", u"UMFD-"))
        return true;
    std::lock_guard guard(FAccountsLock);
    auto found = FAccounts.find(sid);
    if (found == FAccounts.end())
        return false;
    domain = found->second.Domain;
    name = found->second.Name;
    use = found->second.Use;
    return true;
}

// ---------------------------------------------------------------- time

void SimFarm::MoveToPresent(Slot& slot)
{
    // Counts whole seconds only: 12,700 ms elapsed gives 12, and the other 700 ms wait for a later
    // call.
    const uint64_t target = ElapsedMs() / StepMs;
    // With 100 steps done and a target of 10,000 the count jumps to 6400, and 3600 steps run. The
    // caller holds the slot's lock throughout.
    if (target > slot.StepsDone + MaxCatchUpSteps)
        slot.StepsDone = target - MaxCatchUpSteps;
    while (slot.StepsDone < target)
        Step(slot, ++slot.StepsDone);
}

// Simulates one second. Each draw from Random shifts all later ones, so adding, removing or
// reordering draws changes the whole course of a seeded farm.
void SimFarm::Step(Slot& slot, uint64_t step)
{
    SimServer& s = slot.State;
    SimRandom& r = slot.Random;
    // The step's own time and not the present, so events made up during a catch-up are spread over
    // the seconds they stand for.
    const uint64_t now = FOriginFileTime + step * StepMs * FileTimePerMillisecond;

    if (s.Down)
    {
        // Zero means that the server stays down. With 12,500 ms, step 12 still returns and step 13
        // boots the server. While it is down nothing is drawn or logged.
        if (s.UpAgainAtMs == 0 || step * StepMs < s.UpAgainAtMs)
            return;
        // Back from a restart: a fresh boot with only the system's sessions and processes.
        s.Down = false;
        s.UpAgainAtMs = 0;
        s.BootTime = now;
        s.Sessions.clear();
        s.Processes.clear();
        s.Load = 5;
        SimBuildContext ctx{*this, s, r, now};
        AddSystemSessions(ctx);
        AddSystemProcesses(ctx);
    }

    // Load drifts towards a target that changes now and then.
    if (r.Chance(1.0 / 60))
        slot.TargetLoad = r.Range(8, 65);
    // Moves a twentieth of the way plus some noise: from 20 towards 60 is a step of 2, so the load
    // lands between 20.5 and 23.5.
    s.Load = std::clamp(s.Load + (slot.TargetLoad - s.Load) * 0.05 + r.Range(-1.5, 1.5), 1.0, 99.0);

    // Processor time of this second: the busy part shared by weight, the rest to the idle process.
    const double capacity = TicksPerStep * std::max<uint32_t>(1, s.ProcessorCount);
    // Four processors at a load of 50 have 40,000,000 units in a second, of which 20,000,000 are
    // busy.
    const double busy = capacity * s.Load / 100;
    double totalWeight = 0;
    for (const auto& [pid, p] : s.Processes)
        if (pid != 0)
            totalWeight += p.Weight;
    for (auto& [pid, p] : s.Processes)
    {
        // The idle process takes what the busy part leaves, which is why its weight is kept out of
        // totalWeight.
        if (pid == 0)
            p.KernelTime += int64_t(capacity - busy);
        else if (totalWeight > 0 && p.Weight > 0)
        {
            // The random factor averages one, so the shares add up to the busy time only roughly.
            const double share = busy * p.Weight / totalWeight * r.Range(0.5, 1.5);
            if (pid == 4)
                p.KernelTime += int64_t(share);
            else
            {
                p.UserTime += int64_t(share * 0.8);
                p.KernelTime += int64_t(share * 0.2);
            }
        }
        // About one process in twenty changes per second. The upper bound of 3.5e9 keeps the sizes
        // within 32 bits, and each peak is raised after its value.
        if (pid != 0 && r.Chance(0.05))
        {
            p.WorkingSetSize = uint32_t(std::clamp(p.WorkingSetSize * r.Range(0.97, 1.04), 65536.0, 3.5e9));
            p.PeakWorkingSetSize = std::max(p.PeakWorkingSetSize, p.WorkingSetSize);
            p.PagefileUsage = uint32_t(std::clamp(p.PagefileUsage * r.Range(0.97, 1.04), 65536.0, 3.5e9));
            p.PeakPagefileUsage = std::max(p.PeakPagefileUsage, p.PagefileUsage);
            p.HandleCount = uint32_t(std::max(10.0, p.HandleCount * r.Range(0.98, 1.02)));
        }
    }
    // Recomputed in each step, so a value set from outside lasts only until the next one.
    // Processes that start or end further down count from the next step on.
    s.MemoryInUse = MemoryInUseOf(s);

    // A server that is not dynamic still gets load, processor time and memory, but its sessions
    // and processes stay as they are and no events are logged.
    if (!s.Dynamic)
        return;

    // Users type, go idle and come back.
    for (auto& [id, session] : s.Sessions)
    {
        if (!IsUserSession(session))
            continue;
        if (session.State == WtsConnectState::Active)
        {
            // IdleUntilStep is a step number: the user types again from that step on.
            const bool typing = step >= session.IdleUntilStep;
            if (typing && r.Chance(0.7))
                session.Times.LastInputTime = int64_t(now);
            // Sets an idle spell of one to thirty minutes; it begins with the next step, as typing
            // is already decided for this one.
            if (typing && r.Chance(IdleStartChance))
                session.IdleUntilStep = uint32_t(step + uint64_t(r.Between(60, 1800)));
            const int64_t idleSeconds = (int64_t(now) - session.Times.LastInputTime) / int64_t(FileTimePerSecond);
            // Worked out afresh each second from the last input, so a locked session unlocks by
            // itself once the user types again.
            session.SessionFlags = idleSeconds > LockAfterIdleSeconds ? WtsSessionStateLock : WtsSessionStateUnlock;
            session.Traffic.IncomingBytes += typing ? uint32_t(r.Between(200, 5000)) : uint32_t(r.Between(0, 200));
            session.Traffic.OutgoingBytes += typing ? uint32_t(r.Between(2000, 60000)) : uint32_t(r.Between(0, 2000));
            session.Traffic.IncomingFrames += typing ? uint32_t(r.Between(5, 30)) : 0;
            session.Traffic.OutgoingFrames += typing ? uint32_t(r.Between(10, 30)) : uint32_t(r.Between(0, 2));
            // Derived from the running total instead of being added to, which keeps the ratio
            // fixed: 1000 incoming bytes give 600 compressed.
            session.Traffic.IncomingCompressedBytes = uint32_t(session.Traffic.IncomingBytes * 0.6);
            session.Traffic.OutgoingCompressedBytes = uint32_t(session.Traffic.OutgoingBytes * 0.4);
            if (session.Remote)
                DriftRemoteCounters(r, session.Counters, typing);
        }
    }

    // Sessions connect, disconnect, log on and off.
    std::vector<uint32_t> loggingOff;
    // Logoffs are only noted here and carried out after the loop, because erasing from the map
    // would break the iteration.
    for (auto& [id, session] : s.Sessions)
    {
        if (!IsUserSession(session))
            continue;
        if (session.State == WtsConnectState::Active)
        {
            if (r.Chance(DisconnectChance))
            {
                session.State = WtsConnectState::Disconnected;
                session.Times.DisconnectTime = int64_t(now);
                session.SessionFlags = WtsSessionStateLock;
                session.Counters = {};
                LogSessionEvent(*slot.Events, DisconnectEventId, now, session);
            }
            else if (r.Chance(ActiveLogoffChance))
                loggingOff.push_back(id);
        }
        else if (session.State == WtsConnectState::Disconnected)
        {
            if (r.Chance(ReconnectChance))
            {
                session.State = WtsConnectState::Active;
                session.Times.ConnectTime = int64_t(now);
                session.Times.LastInputTime = int64_t(now);
                session.SessionFlags = WtsSessionStateUnlock;
                // Ends any idle spell left from before the disconnect, so the user types from the
                // next step on.
                session.IdleUntilStep = 0;
                if (session.Remote)
                    session.Counters = MakeRemoteCounters(r);
                LogSessionEvent(*slot.Events, ReconnectEventId, now, session);
            }
            else if (r.Chance(DisconnectedLogoffChance))
                loggingOff.push_back(id);
        }
    }
    for (uint32_t id : loggingOff)
    {
        // Logged before the erase, while the user's name is still at hand.
        LogSessionEvent(*slot.Events, LogoffEventId, now, s.Sessions[id]);
        s.Sessions.erase(id);
        // A session's processes end with it; the last one erased leaves its id for reuse.
        for (auto it = s.Processes.begin(); it != s.Processes.end();)
        {
            if (it->second.SessionId == id)
            {
                slot.LastFreedPid = it->first;
                it = s.Processes.erase(it);
            }
            else
                ++it;
        }
    }

    SimBuildContext ctx{*this, s, r, now};
    uint32_t users = 0;
    // Disconnected users count against MaxUsers as well.
    for (const auto& [id, session] : s.Sessions)
        users += IsUserSession(session) ? 1 : 0;
    // On a full server the odds are not even drawn, so the number of users also influences the
    // later random sequence.
    if (users < s.MaxUsers && r.Chance(LogonChance))
        LogSessionEvent(*slot.Events, LogonEventId, now, AddUserSession(ctx, PickUserName(r, s), 0, 0));
    if (slot.EventRandom.Chance(FailedLogonChance))
        LogFailedLogon(*slot.Events, slot.EventRandom, now, s.DomainName);

    // Programs exit and start; a new one sometimes gets the id of one that just ended.
    std::vector<uint32_t> exiting;
    // Collected first and erased afterwards, for the same reason as the logoffs.
    for (const auto& [pid, p] : s.Processes)
        if (!p.Essential && r.Chance(AppExitChance))
            exiting.push_back(pid);
    for (uint32_t pid : exiting)
    {
        s.Processes.erase(pid);
        slot.LastFreedPid = pid;
    }
    auto takeProcessId = [&]() -> uint32_t
    {
        // The freed id may have been given out again in the meantime, so it is checked against the
        // running processes. exchange clears it, so that it is handed out once.
        if (slot.LastFreedPid != 0 && !s.Processes.count(slot.LastFreedPid) && r.Chance(PidReuseChance))
            return std::exchange(slot.LastFreedPid, 0);
        return FreshProcessId(s);
    };
    for (const auto& [id, session] : s.Sessions)
        if (IsUserSession(session) && session.State == WtsConnectState::Active && r.Chance(AppStartChance))
            AddAppProcess(ctx, session, takeProcessId());
    if (r.Chance(ServiceHelperStartChance))
        AddServiceProcess(ctx, takeProcessId());
}

// ---------------------------------------------------------------- faults

void SimFarm::InjectFault(const std::u16string& server, const SimFault& fault)
{
    // Faults add up in the order of injection; for an unknown server nothing happens.
    EditServer(server, [&](SimServer& s) { s.Faults.push_back(fault); });
}

// Does not open the gate: calls already blocked stay there until ReleaseBlocked or StopBlocking,
// or until their time-out.
void SimFarm::ClearFaults(const std::u16string& server)
{
    EditServer(server, [](SimServer& s) { s.Faults.clear(); });
}

// Lets go the calls that have already met their fault. The fault itself stays, so a later call can
// block again.
void SimFarm::ReleaseBlocked(const std::u16string& server)
{
    auto slot = FindSlot(server);
    if (!slot)
        return;
    std::lock_guard guard(slot->Lock);
    ++slot->ReleaseGeneration;
    slot->Gate.notify_all();
}

// Lets a caller make sure that a call has reached the gate before releasing it. A count of 0 is
// taken as 1; false means the time ran out or the server is unknown.
bool SimFarm::WaitForBlockedCall(const std::u16string& server, uint32_t timeoutMs, uint32_t count)
{
    auto slot = FindSlot(server);
    if (!slot)
        return false;
    std::unique_lock guard(slot->Lock);
    return slot->Gate.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                               [&] { return slot->Blocked >= std::max<uint32_t>(count, 1); });
}

void SimFarm::StopBlocking(const std::u16string& server)
{
    auto slot = FindSlot(server);
    if (!slot)
        return;
    // Removing the faults and moving the generation on under one lock leaves no gap in which a new
    // call could meet the old fault.
    std::lock_guard guard(slot->Lock);
    std::erase_if(slot->State.Faults, [](const SimFault& f) { return f.Block; });
    ++slot->ReleaseGeneration;
    slot->Gate.notify_all();
}

// One call of a server: waits out its latency and faults, then holds the server's lock while the
// call reads or changes the state. Ok() is false when the call failed (the last error is set).
class SimFarm::Call
{
public:
    // Only the code for an unknown name depends on opening. An injected error takes precedence
    // over the server being down, and a time-out over both.
    Call(SimFarm& farm, const std::u16string& server, SimCall call, bool opening = false,
         uint32_t timeoutMs = UINT32_MAX)
        : FTimeoutMs(timeoutMs)
    {
        FSlot = farm.FindSlot(server);
        if (!FSlot)
        {
            SetLastError(opening ? ERROR_BAD_NETPATH : RPC_S_SERVER_UNAVAILABLE);
            return;
        }
        FGuard = std::unique_lock(FSlot->Lock);
        // Waiting comes before MoveToPresent, so the state is that of the moment of the answer and
        // includes the seconds spent waiting.
        const uint32_t error = WaitOutFaults(call);
        if (FTimedOut)
        {
            SetLastError(ERROR_TIMEOUT);
            return;
        }
        farm.MoveToPresent(*FSlot);
        FInjectedError = error;
        FReachable = !FSlot->State.Down && FSlot->State.Reachable;
        if (error != 0)
            SetLastError(error);
        else if (!FReachable)
            SetLastError(RPC_S_SERVER_UNAVAILABLE);
        else
            FOk = true;
    }

    bool Ok() const { return FOk; }
    // For the other facets, which answer their own codes.
    bool Found() const { return FSlot != nullptr; }
    // Also false after a time-out, because the constructor returns before it looks at the server.
    bool Reachable() const { return FReachable; }
    uint32_t InjectedError() const { return FInjectedError; }
    bool TimedOut() const { return FTimedOut; }
    // For a caller that is about to wait; State must not be touched afterwards.
    void Unlock()
    {
        if (FGuard.owns_lock())
            FGuard.unlock();
    }
    // Needs a found server, and the reference is good only while this object holds the lock.
    SimServer& State() { return FSlot->State; }
    Slot& Server() { return *FSlot; }

private:
    // Called and left with FGuard held; latency and blocking wait without it.
    uint32_t WaitOutFaults(SimCall call)
    {
        uint32_t latency = 0;
        uint32_t error = 0;
        bool block = false;
        // A call meets its blocking fault here, under the lock: a release from now on lets it go, also one that
        // comes while it waits out its latency below.
        const uint64_t generation = FSlot->ReleaseGeneration;
        {
            auto& faults = FSlot->State.Faults;
            latency = FSlot->State.LatencyMs;
            for (SimFault& f : faults)
            {
                // A positive Times counts down and a negative one lasts until the fault is
                // cleared. With Times 2 the fault meets two calls and is removed during the
                // second.
                if ((f.Call != SimCall::Any && f.Call != call) || f.Times == 0)
                    continue;
                // Several faults combine: latencies add up, one blocking fault is enough to block,
                // and the first error code that is not zero wins.
                latency += f.LatencyMs;
                block = block || f.Block;
                if (error == 0)
                    error = f.ErrorCode;
                if (f.Times > 0)
                    --f.Times;
            }
            faults.erase(std::remove_if(faults.begin(), faults.end(), [](const SimFault& f) { return f.Times == 0; }),
                         faults.end());
        }
        if (latency > 0)
        {
            // Sleeps without the lock so that other calls of the server can go on. This is real
            // time and not the farm's clock. With a latency of 300 and a time-out of 200 it sleeps
            // 200 ms and times out.
            FGuard.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(latency, FTimeoutMs)));
            FGuard.lock();
            if (latency > FTimeoutMs)
            {
                FTimedOut = true;
                return 0;
            }
        }
        auto released = [&] { return FSlot->ReleaseGeneration != generation; };
        if (block && !released())
        {
            ++FSlot->Blocked;
            // Wakes WaitForBlockedCall, which waits on the same condition variable for the count
            // to rise.
            FSlot->Gate.notify_all();
            if (FTimeoutMs == UINT32_MAX)
                FSlot->Gate.wait(FGuard, released);
            else
                FTimedOut = !FSlot->Gate.wait_for(FGuard, std::chrono::milliseconds(FTimeoutMs), released);
            --FSlot->Blocked;
        }
        return error;
    }

    // Declared before FGuard and so destroyed after it: the mutex is unlocked before the last
    // reference to its slot can go.
    std::shared_ptr<Slot> FSlot;
    std::unique_lock<std::mutex> FGuard;
    uint32_t FTimeoutMs = UINT32_MAX;
    bool FTimedOut = false;
    bool FOk = false;
    bool FReachable = false;
    uint32_t FInjectedError = 0;
};

// The body runs under the server's lock and gets the injected error as its second argument, so
// that each facet can turn it into its own code. It must not call the same server again.
uint32_t SimFarm::ServeCall(const std::u16string& server, SimCall kind, uint32_t unreachableCode,
                            const std::function<uint32_t(SimServer&, uint32_t)>& body)
{
    Call call(*this, server, kind);
    if (!call.Found() || !call.Reachable())
        return unreachableCode;
    return body(call.State(), call.InjectedError());
}

uint32_t SimFarm::ServeCallWithin(const std::u16string& server, SimCall kind, uint32_t unknownCode, uint32_t timeoutMs,
                                  const std::function<uint32_t(SimServer&, uint32_t)>& body)
{
    Call call(*this, server, kind, false, timeoutMs);
    if (!call.Found())
        return unknownCode;
    // Has to come before the test of Reachable, which is also false after a time-out.
    if (call.TimedOut())
        return ERROR_TIMEOUT;
    if (!call.Reachable())
    {
        // A server that went away mid-read does not answer; the caller's time-out ends the wait.
        call.Unlock();
        // Without a time-out the wait would have no end, so the call fails at once.
        if (timeoutMs == UINT32_MAX)
            return RPC_S_SERVER_UNAVAILABLE;
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return ERROR_TIMEOUT;
    }
    return body(call.State(), call.InjectedError());
}

// The store has its own lock, so it can be read without the slot's. Fetching it does not move the
// server to the present; the latest seconds appear only after a call that does.
std::shared_ptr<SimEventStore> SimFarm::EventStore(const std::u16string& nameOrAlias) const
{
    auto slot = FindSlot(nameOrAlias);
    return slot ? slot->Events : nullptr;
}

// ---------------------------------------------------------------- Remote Desktop Services

bool SimFarm::OpenServer(const std::u16string& name, std::u16string& canonicalName)
{
    Call call(*this, name, SimCall::OpenServer, true);
    if (!call.Ok())
        return false;
    // The caller may have used an alias, the address or another case; this gives back the name as
    // it was added.
    canonicalName = call.State().Name;
    return Succeed();
}

bool SimFarm::EnumerateSessions(const std::u16string& server, std::vector<WtsSessionInfo1>& sessions)
{
    // Cleared before the call, so a failure leaves an empty list and no old entries.
    sessions.clear();
    Call call(*this, server, SimCall::EnumerateSessions);
    if (!call.Ok())
        return false;
    const SimServer& s = call.State();
    sessions.reserve(s.Sessions.size());
    uint32_t execEnv = 0;
    for (const auto& [id, session] : s.Sessions)
    {
        WtsSessionInfo1 info;
        // Just the position in this answer; the same session can get another number next time.
        info.ExecEnvId = execEnv++;
        info.State = uint32_t(session.State);
        info.SessionId = id;
        info.SessionName = session.WinStationName;
        info.HostName = s.Name;
        info.UserName = session.UserName;
        info.DomainName = session.DomainName;
        info.FarmName = s.FarmName;
        sessions.push_back(std::move(info));
    }
    return Succeed();
}

bool SimFarm::QuerySessionInfo(const std::u16string& server, uint32_t sessionId, WtsInfo& info)
{
    Call call(*this, server, SimCall::QuerySessionInfo);
    if (!call.Ok())
        return false;
    auto found = call.State().Sessions.find(sessionId);
    if (found == call.State().Sessions.end())
        return Fail(ERROR_CTX_WINSTATION_NOT_FOUND);
    const SimSession& session = found->second;
    // Reset only once the session is found, so a failed query leaves the caller's data alone.
    info = WtsInfo{};
    info.State = uint32_t(session.State);
    info.SessionId = sessionId;
    info.Traffic = session.Traffic;
    info.WinStationName = session.WinStationName;
    info.Domain = session.DomainName;
    info.UserName = session.UserName;
    info.Times = session.Times;
    // Stamped at the query, so it can be a fraction of a second ahead of the last simulated step.
    info.Times.CurrentTime = int64_t(NowFileTime());
    return Succeed();
}

bool SimFarm::QuerySessionInfoEx(const std::u16string& server, uint32_t sessionId, WtsInfoExLevel1& info)
{
    // Uses the same call kind as QuerySessionInfo, so one injected fault hits both and either of
    // them uses it up.
    Call call(*this, server, SimCall::QuerySessionInfo);
    if (!call.Ok())
        return false;
    auto found = call.State().Sessions.find(sessionId);
    if (found == call.State().Sessions.end())
        return Fail(ERROR_CTX_WINSTATION_NOT_FOUND);
    const SimSession& session = found->second;
    info = WtsInfoExLevel1{};
    info.SessionId = sessionId;
    info.SessionState = uint32_t(session.State);
    info.SessionFlags = session.SessionFlags;
    info.WinStationName = session.WinStationName;
    info.UserName = session.UserName;
    info.DomainName = session.DomainName;
    info.Times = session.Times;
    info.Times.CurrentTime = int64_t(NowFileTime());
    info.Traffic = session.Traffic;
    return Succeed();
}

bool SimFarm::QueryClientInfo(const std::u16string& server, uint32_t sessionId, WtsClientInfo& info)
{
    Call call(*this, server, SimCall::QueryClientInfo);
    if (!call.Ok())
        return false;
    auto found = call.State().Sessions.find(sessionId);
    if (found == call.State().Sessions.end())
        return Fail(ERROR_CTX_WINSTATION_NOT_FOUND);
    // A session that is not remote succeeds with an empty record instead of failing.
    info = found->second.Remote ? found->second.Client : WtsClientInfo{};
    return Succeed();
}

bool SimFarm::EnumerateProcesses(const std::u16string& server, uint32_t sessionId,
                                 std::vector<WtsProcessInfoEx>& processes)
{
    processes.clear();
    Call call(*this, server, SimCall::EnumerateProcesses);
    if (!call.Ok())
        return false;
    const SimServer& s = call.State();
    // Many processes share few accounts, so each distinct SID text is converted once per call and
    // then copied.
    std::unordered_map<std::u16string, std::vector<uint8_t>> sids;
    processes.reserve(s.Processes.size());
    for (const auto& [pid, p] : s.Processes)
    {
        if (sessionId != WtsAnySession && p.SessionId != sessionId)
            continue;
        WtsProcessInfoEx info;
        info.SessionId = p.SessionId;
        info.ProcessId = pid;
        info.ProcessName = p.ImageName;
        if (!p.Sid.empty())
        {
            auto [it, added] = sids.try_emplace(p.Sid);
            if (added)
                ConvertStringSidToSid(p.Sid, it->second);
            info.UserSid = it->second;
        }
        info.NumberOfThreads = p.NumberOfThreads;
        info.HandleCount = p.HandleCount;
        info.PagefileUsage = p.PagefileUsage;
        info.PeakPagefileUsage = p.PeakPagefileUsage;
        info.WorkingSetSize = p.WorkingSetSize;
        info.PeakWorkingSetSize = p.PeakWorkingSetSize;
        info.UserTime = p.UserTime;
        info.KernelTime = p.KernelTime;
        processes.push_back(std::move(info));
    }
    return Succeed();
}

// ---------------------------------------------------------------- actions

bool SimFarm::DisconnectSession(const std::u16string& server, uint32_t sessionId)
{
    Call call(*this, server, SimCall::DisconnectSession);
    if (!call.Ok())
        return false;
    auto found = call.State().Sessions.find(sessionId);
    if (found == call.State().Sessions.end())
        return Fail(ERROR_CTX_WINSTATION_NOT_FOUND);
    SimSession& session = found->second;
    // In other states, such as already disconnected, the call succeeds without changing or logging
    // anything.
    if (session.State == WtsConnectState::Active || session.State == WtsConnectState::Connected)
    {
        session.State = WtsConnectState::Disconnected;
        session.Times.DisconnectTime = int64_t(NowFileTime());
        session.SessionFlags = WtsSessionStateLock;
        session.Counters = {};
        LogSessionEvent(*call.Server().Events, DisconnectEventId, uint64_t(session.Times.DisconnectTime), session);
    }
    return Succeed();
}

bool SimFarm::LogoffSession(const std::u16string& server, uint32_t sessionId)
{
    Call call(*this, server, SimCall::LogoffSession);
    if (!call.Ok())
        return false;
    SimServer& s = call.State();
    // Tested before the lookup, so these ids give access denied whether or not such a session
    // exists.
    if (sessionId == ServicesSessionId || sessionId == ListenerSessionId)
        return Fail(ERROR_ACCESS_DENIED);
    auto found = s.Sessions.find(sessionId);
    if (found == s.Sessions.end())
        return Fail(ERROR_CTX_WINSTATION_NOT_FOUND);
    // Has to come before the erase, which makes found invalid.
    if (IsUserSession(found->second))
        LogSessionEvent(*call.Server().Events, LogoffEventId, NowFileTime(), found->second);
    s.Sessions.erase(found);
    for (auto it = s.Processes.begin(); it != s.Processes.end();)
    {
        if (it->second.SessionId == sessionId)
        {
            call.Server().LastFreedPid = it->first;
            it = s.Processes.erase(it);
        }
        else
            ++it;
    }
    return Succeed();
}

bool SimFarm::TerminateProcess(const std::u16string& server, uint32_t processId)
{
    Call call(*this, server, SimCall::TerminateProcess);
    if (!call.Ok())
        return false;
    // The two processes that Step accounts for separately cannot be ended; other essential ones
    // can.
    if (processId == 0 || processId == 4)
        return Fail(ERROR_ACCESS_DENIED);
    if (!call.State().Processes.erase(processId))
        return Fail(ERROR_INVALID_PARAMETER);
    call.Server().LastFreedPid = processId;
    return Succeed();
}

bool SimFarm::SendMessage(const std::u16string& server, uint32_t sessionId, const std::u16string& title,
                          const std::u16string& text, uint32_t style, uint32_t timeoutSeconds)
{
    Call call(*this, server, SimCall::SendMessage);
    if (!call.Ok())
        return false;
    auto found = call.State().Sessions.find(sessionId);
    // Session 0 is refused with the same error as a session that does not exist.
    if (found == call.State().Sessions.end() || sessionId == 0)
        return Fail(ERROR_CTX_WINSTATION_NOT_FOUND);
    switch (found->second.State)
    {
    case WtsConnectState::Listen:
    case WtsConnectState::Down:
    case WtsConnectState::Init:
        return Fail(ERROR_CTX_WINSTATION_NOT_FOUND);
    default:
        break;
    }
    // The message is only stored, with its time-out as data; the call does not wait for an answer.
    // Disconnected sessions accept messages too.
    found->second.Inbox.push_back(SimMessage{title, text, NowFileTime(), style, timeoutSeconds});
    return Succeed();
}

void SimFarm::DeliverLocalMessage(const std::u16string& title, const std::u16string& text, uint32_t style,
                                  uint32_t timeoutSeconds)
{
    // Read before the inbox is locked, so that the clock's lock is not taken inside it.
    const uint64_t now = NowFileTime();
    std::lock_guard guard(FLocalInboxLock);
    FLocalInbox.push_back(SimMessage{title, text, now, style, timeoutSeconds});
}

std::vector<SimMessage> SimFarm::LocalInbox() const
{
    std::lock_guard guard(FLocalInboxLock);
    return FLocalInbox;
}

bool SimFarm::ShutdownServer(const std::u16string& server, bool restart, uint32_t restartMs)
{
    Call call(*this, server, SimCall::ShutdownServer);
    if (!call.Ok())
        return false;
    SimServer& s = call.State();
    // This call still succeeds, while later ones fail as unreachable. The old sessions and
    // processes stay in the state until Step boots the server again.
    s.Down = true;
    // At least 1, because 0 means that it stays down. A restart of 5000 ms at 10,400 gives 15,400,
    // so step 16 brings the server back.
    s.UpAgainAtMs = restart ? std::max<uint64_t>(1, ElapsedMs() + restartMs) : 0;
    return Succeed();
}
} // namespace platform::sim
