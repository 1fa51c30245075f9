/*
 * Fills a simulated Windows session host with random but plausible content: system sessions, user
 * sessions with a client and traffic, and the processes of both. Rows of the process tables below
 * go through AddProcess, which scales them with random factors and stores the result in the server
 * under its process id. AddSystemSessions has to run before AddSystemProcesses, because the latter
 * looks up the console session that the former stores. The builders draw from the one generator in
 * the context, so adding or reordering a draw shifts the values of whatever is built after it.
 */
#include "Sim.Content.h"

#include "Platform.Clock.h"

#include <algorithm>
#include <set>

namespace platform::sim
{
namespace SimContent
{
constexpr uint32_t MiB = 1024 * 1024;

// Says which account runs a process. OwnerSid turns it into a SID, and AddProcess treats every
// owner but User as essential to the host.
enum class Owner
{
    None,
    System,
    LocalService,
    NetworkService,
    WindowManager,
    FontDriverHost,
    User
};

// A kind of process: its image, owner, typical size and how busy it keeps the processor.
struct ProcessKind
{
    const char16_t* Image;
    Owner Owns;
    uint32_t Threads;
    // AddProcess adds 20 before scaling, so a row with 0 handles still ends up with roughly 14 to
    // 26.
    uint32_t Handles;
    uint32_t WorkingSetMB;
    // Scales the processor time a process has used so far and is copied to the process. A weight
    // of 2.0 gives 1 to 240 seconds, one of 0.01 at most 1.2.
    double Weight;
};

// One process is made per row, in this order, and each takes the next free id. On an empty server
// the idle process has 0 and System 4, so the first row gets 8 and the second 12. An image listed
// twice runs under two accounts.
const ProcessKind ServicesSessionKinds[] = {
    {u"Registry", Owner::System, 4, 0, 60, 0.05},
    {u"smss.exe", Owner::System, 2, 53, 1, 0.01},
    {u"csrss.exe", Owner::System, 12, 650, 5, 0.1},
    {u"wininit.exe", Owner::System, 2, 160, 6, 0.01},
    {u"services.exe", Owner::System, 8, 900, 11, 0.2},
    {u"lsass.exe", Owner::System, 10, 1800, 25, 0.4},
    {u"fontdrvhost.exe", Owner::FontDriverHost, 5, 40, 4, 0.01},
    {u"spoolsv.exe", Owner::System, 11, 500, 14, 0.05},
    {u"MsMpEng.exe", Owner::System, 40, 900, 220, 2.0},
    {u"msdtc.exe", Owner::NetworkService, 9, 230, 8, 0.01},
    {u"SearchIndexer.exe", Owner::System, 18, 900, 40, 0.3},
    {u"sqlwriter.exe", Owner::System, 2, 140, 6, 0.01},
    {u"WmiPrvSE.exe", Owner::NetworkService, 10, 380, 18, 0.2},
    {u"WmiPrvSE.exe", Owner::System, 8, 300, 14, 0.1},
    {u"vmtoolsd.exe", Owner::System, 10, 320, 22, 0.1},
    {u"dllhost.exe", Owner::System, 7, 220, 10, 0.02},
    {u"conhost.exe", Owner::System, 3, 90, 6, 0.01},
};

// Cycled through with i % 5 in AddSystemProcesses, so a change in the number of entries needs the
// same change there. Five hosts in a row give two System, two LocalService and one NetworkService.
const Owner ServiceHostOwners[] = {Owner::System, Owner::LocalService, Owner::NetworkService, Owner::System,
                                   Owner::LocalService};

// Started for every session passed to AddSessionProcesses, with or without a user. The window
// manager and font driver rows get a SID that depends on the session id.
const ProcessKind SessionInfrastructureKinds[] = {
    {u"csrss.exe", Owner::System, 13, 600, 6, 0.1},
    {u"winlogon.exe", Owner::System, 5, 280, 10, 0.01},
    {u"dwm.exe", Owner::WindowManager, 16, 900, 60, 0.6},
    {u"fontdrvhost.exe", Owner::FontDriverHost, 5, 40, 4, 0.01},
};

const ProcessKind ConsoleKinds[] = {
    {u"LogonUI.exe", Owner::System, 12, 600, 45, 0.01},
};

// These rows belong to the user, so AddProcess marks them as not essential; AddSessionProcesses
// turns that round, as a session needs its shell.
const ProcessKind ShellKinds[] = {
    {u"rdpclip.exe", Owner::User, 9, 260, 12, 0.05},
    {u"sihost.exe", Owner::User, 12, 520, 25, 0.05},
    {u"svchost.exe", Owner::User, 14, 420, 22, 0.05},
    {u"taskhostw.exe", Owner::User, 10, 300, 15, 0.02},
    {u"explorer.exe", Owner::User, 70, 2600, 120, 0.6},
    {u"ctfmon.exe", Owner::User, 10, 480, 18, 0.05},
    {u"StartMenuExperienceHost.exe", Owner::User, 20, 700, 70, 0.05},
    {u"RuntimeBroker.exe", Owner::User, 6, 310, 20, 0.02},
    {u"RuntimeBroker.exe", Owner::User, 4, 220, 12, 0.02},
    {u"SearchHost.exe", Owner::User, 40, 1100, 110, 0.1},
    {u"TextInputHost.exe", Owner::User, 22, 700, 50, 0.05},
    {u"ShellExperienceHost.exe", Owner::User, 24, 820, 60, 0.05},
    {u"dllhost.exe", Owner::User, 6, 210, 10, 0.01},
    {u"smartscreen.exe", Owner::User, 9, 420, 22, 0.01},
    {u"OneDrive.exe", Owner::User, 28, 900, 75, 0.1},
    {u"rdpinput.exe", Owner::User, 4, 130, 6, 0.02},
};

// Each row is equally likely, so an image with two rows is drawn twice as often: 2 times in 20
// instead of 1. The second row of such a pair is the smaller child process.
const ProcessKind AppKinds[] = {
    {u"msedge.exe", Owner::User, 45, 1500, 160, 1.5},   {u"msedge.exe", Owner::User, 18, 300, 60, 0.8},
    {u"chrome.exe", Owner::User, 40, 1300, 180, 1.5},   {u"chrome.exe", Owner::User, 16, 280, 70, 0.8},
    {u"OUTLOOK.EXE", Owner::User, 60, 4200, 260, 1.2},  {u"WINWORD.EXE", Owner::User, 30, 2100, 190, 0.6},
    {u"EXCEL.EXE", Owner::User, 32, 2000, 210, 0.8},    {u"POWERPNT.EXE", Owner::User, 28, 1900, 180, 0.5},
    {u"ms-teams.exe", Owner::User, 55, 2300, 320, 2.0}, {u"msedgewebview2.exe", Owner::User, 20, 500, 90, 0.7},
    {u"Acrobat.exe", Owner::User, 35, 1200, 150, 0.4},  {u"notepad.exe", Owner::User, 8, 250, 18, 0.02},
    {u"mspaint.exe", Owner::User, 10, 400, 40, 0.05},   {u"Code.exe", Owner::User, 30, 900, 140, 0.9},
    {u"javaw.exe", Owner::User, 45, 900, 380, 1.0},     {u"saplogon.exe", Owner::User, 20, 700, 90, 0.3},
    {u"mmc.exe", Owner::User, 14, 600, 45, 0.1},        {u"powershell.exe", Owner::User, 12, 600, 70, 0.3},
    {u"cmd.exe", Owner::User, 1, 70, 4, 0.01},          {u"Calculator.exe", Owner::User, 18, 500, 35, 0.02},
};

const ProcessKind ServiceHelperKinds[] = {
    {u"WmiPrvSE.exe", Owner::NetworkService, 9, 330, 16, 0.3},
    {u"dllhost.exe", Owner::System, 6, 200, 9, 0.05},
    {u"conhost.exe", Owner::System, 3, 90, 5, 0.01},
    {u"TiWorker.exe", Owner::System, 12, 500, 80, 1.0},
    {u"backgroundTaskHost.exe", Owner::LocalService, 8, 330, 20, 0.1},
};

// PickUserName uses the first letter alone. The 28 names have 24 different initials, which with 24
// last names makes 576 names before a number has to be added.
const char16_t* const FirstNames[] = {u"anna",   u"ben",    u"carla", u"daniel", u"eva",   u"felix", u"greta",
                                      u"henrik", u"ines",   u"jonas", u"katrin", u"lukas", u"maria", u"niklas",
                                      u"olga",   u"paul",   u"rita",  u"stefan", u"tanja", u"uwe",   u"vera",
                                      u"walter", u"yvonne", u"zoe",   u"marek",  u"lena",  u"oskar", u"nora"};
const char16_t* const LastNames[] = {u"albers", u"brandt",   u"claassen", u"dietz",    u"engel",  u"fischer",
                                     u"gruber", u"hoffmann", u"iversen",  u"jansen",   u"keller", u"lorenz",
                                     u"meyer",  u"nowak",    u"olsen",    u"petersen", u"quast",  u"richter",
                                     u"schulz", u"thiele",   u"ulrich",   u"vogel",    u"weber",  u"zimmer"};

const uint32_t ClientBuilds[] = {19045, 22631, 22621, 26100, 19044, 17763, 7601, 9600, 20348, 22000};
// Width, then height. They are drawn as a pair so that a client reports a screen size that exists.
const uint16_t Resolutions[][2] = {{1920, 1080}, {2560, 1440}, {1680, 1050}, {1366, 768}, {3840, 2160}, {1280, 1024}};

// The array size comes from the argument, so a table can grow without a change here. The result
// refers to the table row itself, not to a copy.
template <size_t N> const ProcessKind& Pick(SimRandom& random, const ProcessKind (&kinds)[N])
{
    return kinds[random.Below(uint32_t(N))];
}

// Returns the SID text for an owner. The SIDs of the window manager and font driver host are made
// per session, and a null session counts as session 0. For a user it also registers the name with
// the farm, which happens again for each process of that user.
std::u16string OwnerSid(SimBuildContext& ctx, Owner owner, const SimSession* session)
{
    const uint32_t sessionId = session ? session->SessionId : ServicesSessionId;
    switch (owner)
    {
    case Owner::None:
        return {};
    case Owner::System:
        return LocalSystemSid;
    case Owner::LocalService:
        return LocalServiceSid;
    case Owner::NetworkService:
        return NetworkServiceSid;
    case Owner::WindowManager:
        return WindowManagerSid(sessionId);
    case Owner::FontDriverHost:
        return FontDriverHostSid(sessionId);
    case Owner::User:
        if (session && !session->UserName.empty())
            return ctx.Farm.RegisterUser(session->DomainName, session->UserName);
        // A user-owned process in a session without a user falls back to the system account
        // instead of registering an empty name.
        return LocalSystemSid;
    }
    return {};
}

// Multiplies by a random factor, cuts off the fraction and returns at least 1. With 0.7 to 1.3 a
// value of 10 becomes 7 to 13, while 1 stays 1, so a process is not left without a thread.
uint32_t Scaled(SimRandom& random, uint32_t value, double low, double high)
{
    return uint32_t(std::max(1.0, value * random.Range(low, high)));
}

// Turns a table row into a stored process. A processId of 0 takes a fresh id; one already in use
// replaces that process. The result refers to the stored process, so callers can still adjust it,
// as AddSessionProcesses does with Essential.
SimProcess& AddProcess(SimBuildContext& ctx, const ProcessKind& kind, const SimSession* session, uint32_t processId)
{
    SimRandom& r = ctx.Random;
    SimProcess p;
    p.ProcessId = processId ? processId : FreshProcessId(ctx.Server);
    p.SessionId = session ? session->SessionId : ServicesSessionId;
    p.ImageName = kind.Image;
    p.Sid = OwnerSid(ctx, kind.Owns, session);
    p.NumberOfThreads = Scaled(r, kind.Threads, 0.7, 1.3);
    p.HandleCount = Scaled(r, kind.Handles + 20, 0.7, 1.3);
    // Worked out as a double, because megabytes times MiB can exceed 32 bits: 4096 would already
    // wrap to 0.
    const double ws = kind.WorkingSetMB * double(MiB) * r.Range(0.6, 1.6);
    p.WorkingSetSize = uint32_t(std::min(ws, 3.5e9));
    // The factor starts at 1.0 and the cap lies above that of the working set, so the peak is not
    // below the current value. Both caps stay under 4294967295, the most the 32-bit fields hold.
    p.PeakWorkingSetSize = uint32_t(std::min(ws * r.Range(1.0, 1.6), 3.9e9));
    p.PagefileUsage = uint32_t(std::min(ws * r.Range(0.5, 1.1), 3.5e9));
    p.PeakPagefileUsage = uint32_t(std::min(p.PagefileUsage * r.Range(1.0, 1.4), 3.9e9));
    // Processor time since the start, split 80 to 20 between user and kernel. A weight of 0.6
    // gives 0.3 to 72 seconds, stored in FILETIME units.
    const double seconds = r.Range(0.5, 120.0) * kind.Weight;
    p.UserTime = int64_t(seconds * 0.8 * FileTimePerSecond);
    p.KernelTime = int64_t(seconds * 0.2 * FileTimePerSecond);
    p.Weight = kind.Weight;
    p.Essential = kind.Owns != Owner::User;
    // The id is still intact when it is used as the key, since std::move is just a cast and the
    // members move in the assignment that follows.
    return ctx.Server.Processes[p.ProcessId] = std::move(p);
}

// Finds the lowest unused id from 2 up, as 0 and 1 belong to the services and console sessions.
// Gaps are filled: with 0, 1, 2 and 4 present the answer is 3. The cost grows with the number of
// sessions, which is what SimBuildCache avoids.
uint32_t FreeSessionId(const SimServer& server)
{
    uint32_t id = 2;
    while (server.Sessions.count(id))
        ++id;
    return id;
}

// Returns the number after the highest one that follows a "#" in a session name, so "RDP-Tcp#7"
// leads to 8. Names without "#" are skipped, and a server with none of them starts at 2.
uint32_t StationNumber(const SimServer& server)
{
    // Window-station numbers keep growing over the host's life, as on the real system.
    uint32_t highest = 1;
    for (const auto& [id, session] : server.Sessions)
    {
        const auto hash = session.WinStationName.rfind(u'#');
        if (hash == std::u16string::npos)
            continue;
        uint32_t number = 0;
        // The limit stops the number from wrapping: below 100000000 one more digit gives at most
        // 999999999, which fits 32 bits.
        for (size_t i = hash + 1; i < session.WinStationName.size() && number < 100000000; ++i)
        {
            const char16_t c = session.WinStationName[i];
            if (c < u'0' || c > u'9')
                break;
            number = number * 10 + uint32_t(c - u'0');
        }
        highest = std::max(highest, number);
    }
    return highest + 1;
}

// Pads with zeros on the left up to width, so 42 with width 4 becomes "0042". Longer numbers are
// not cut, and width 0 leaves the digits as they are.
std::u16string DecimalText(uint64_t value, int width = 0)
{
    std::string digits = std::to_string(value);
    if (int(digits.size()) < width)
        digits.insert(0, size_t(width) - digits.size(), '0');
    return ToU16(digits);
}
} // namespace SimContent

using namespace SimContent;

void AddSystemSessions(SimBuildContext& ctx)
{
    SimServer& s = ctx.Server;
    // Without a known boot time the moment being built stands in, so that the services and console
    // sessions have a connect time. The listener gets none.
    const int64_t boot = int64_t(s.BootTime ? s.BootTime : ctx.Now);

    SimSession services;
    services.SessionId = ServicesSessionId;
    services.State = WtsConnectState::Disconnected;
    services.WinStationName = u"Services";
    services.Remote = false;
    services.SessionFlags = WtsSessionStateUnknown;
    services.Times.ConnectTime = boot;
    s.Sessions[services.SessionId] = services;

    // The console has no user name, which is why AddSessionProcesses gives it the infrastructure
    // processes but no shell.
    SimSession console;
    console.SessionId = ConsoleSessionId;
    console.State = WtsConnectState::Connected;
    console.WinStationName = u"Console";
    console.Remote = false;
    console.SessionFlags = WtsSessionStateLock;
    console.Times.ConnectTime = boot;
    s.Sessions[console.SessionId] = console;

    SimSession listener;
    listener.SessionId = ListenerSessionId;
    listener.State = WtsConnectState::Listen;
    listener.WinStationName = u"RDP-Tcp";
    listener.Remote = false;
    listener.SessionFlags = WtsSessionStateUnknown;
    s.Sessions[listener.SessionId] = listener;
}

void AddSystemProcesses(SimBuildContext& ctx)
{
    SimServer& s = ctx.Server;
    SimRandom& r = ctx.Random;

    // Built by hand, because AddProcess reads a processId of 0 as a request for a fresh id and
    // would put random values on fixed ones.
    SimProcess idle;
    idle.ProcessId = 0;
    idle.SessionId = ServicesSessionId;
    idle.ImageName = u"System Idle Process";
    idle.NumberOfThreads = s.ProcessorCount;
    idle.WorkingSetSize = 8192;
    idle.PeakWorkingSetSize = 8192;
    idle.Weight = 0;
    idle.Essential = true;
    s.Processes[0] = idle;

    const ProcessKind system{u"System", Owner::System, 250, 5000, 4, 1.0};
    // The id 4 is passed explicitly. The process runs in the kernel, so the two lines after this
    // move its user time to kernel time and keep the total.
    SimProcess& sys = AddProcess(ctx, system, nullptr, 4);
    sys.KernelTime += sys.UserTime;
    sys.UserTime = 0;

    for (const ProcessKind& kind : ServicesSessionKinds)
        AddProcess(ctx, kind, nullptr, 0);
    const uint32_t serviceHosts = uint32_t(r.Between(35, 60));
    for (uint32_t i = 0; i < serviceHosts; ++i)
    {
        const ProcessKind host{u"svchost.exe", ServiceHostOwners[i % 5], 8, 350, 14, 0.15};
        AddProcess(ctx, host, nullptr, 0);
    }

    // If the console session has not been stored yet, its processes are left out without an error.
    auto console = s.Sessions.find(ConsoleSessionId);
    if (console != s.Sessions.end())
    {
        AddSessionProcesses(ctx, console->second);
        for (const ProcessKind& kind : ConsoleKinds)
            AddProcess(ctx, kind, &console->second, 0);
    }
}

// Stores the session first and then adds its processes, which need its id, user and domain. A
// sessionId already in use replaces the session there but not the processes that carry its id. The
// result refers to the session held by the server.
SimSession& AddUserSession(SimBuildContext& ctx, const std::u16string& user, uint32_t sessionId,
                           uint32_t loggedOnSecondsAgo)
{
    SimServer& s = ctx.Server;
    SimRandom& r = ctx.Random;
    SimSession session;
    if (SimBuildCache* cache = ctx.Cache)
    {
        // The same numbers as the searches below give, without a look at every session.
        while (s.Sessions.count(cache->FreeId))
            ++cache->FreeId;
        session.SessionId = sessionId ? sessionId : cache->FreeId;
        // Station holds the highest number used. The floor of 2 matches the first number
        // StationNumber gives, even for a cache that still has its default 0.
        cache->Station = std::max(cache->Station + 1, 2u);
        session.WinStationName = u"RDP-Tcp#" + DecimalText(cache->Station);
        // Keeps the set current, so that a caller passing it to PickUserName does not get this
        // name again.
        cache->Names.insert(user);
    }
    else
    {
        session.SessionId = sessionId ? sessionId : FreeSessionId(s);
        session.WinStationName = u"RDP-Tcp#" + DecimalText(StationNumber(s));
    }
    session.State = WtsConnectState::Active;
    session.UserName = user;
    session.DomainName = s.DomainName;
    session.SessionFlags = WtsSessionStateUnlock;
    session.Remote = true;
    session.Client = MakeClient(r, s.DomainName, user);
    // Widened to 64 bits before the multiplication: one hour is already 36000000000 FILETIME
    // units, far beyond 32 bits.
    const int64_t logon = int64_t(ctx.Now) - int64_t(loggedOnSecondsAgo) * int64_t(FileTimePerSecond);
    session.Times.LogonTime = logon;
    session.Times.ConnectTime = logon;
    // The last input lies 0 to 300 seconds back, but not before the logon. The + 1 makes the limit
    // itself possible and keeps the argument of Below above 0: a logon 0 seconds ago gives
    // Below(1) and so the present moment.
    session.Times.LastInputTime = int64_t(ctx.Now) - int64_t(r.Below(std::min<uint32_t>(loggedOnSecondsAgo, 300) + 1)) *
                                                         int64_t(FileTimePerSecond);
    session.Counters = MakeRemoteCounters(r);
    // The extra minute gives a session that has just started some traffic. An hour counts as 61
    // minutes, which makes 1.22 to 12.2 million incoming bytes.
    const double minutes = loggedOnSecondsAgo / 60.0 + 1;
    session.Traffic.IncomingBytes = uint32_t(minutes * r.Range(20e3, 200e3));
    // Capped because the counter has 32 bits: at 3 million bytes a minute the cap is reached after
    // about 22 hours.
    session.Traffic.OutgoingBytes = uint32_t(std::min(minutes * r.Range(200e3, 3e6), 4.0e9));
    session.Traffic.IncomingFrames = uint32_t(minutes * r.Range(100, 1500));
    session.Traffic.OutgoingFrames = uint32_t(minutes * r.Range(300, 3000));
    session.Traffic.IncomingCompressedBytes = uint32_t(session.Traffic.IncomingBytes * 0.6);
    session.Traffic.OutgoingCompressedBytes = uint32_t(session.Traffic.OutgoingBytes * 0.4);

    SimSession& stored = s.Sessions[session.SessionId] = std::move(session);
    AddSessionProcesses(ctx, stored);
    // Two to nine programs, drawn independently, so the same one can turn up more than once.
    const uint32_t apps = uint32_t(r.Between(2, 9));
    for (uint32_t i = 0; i < apps; ++i)
        AddAppProcess(ctx, stored, 0);
    return stored;
}

void AddSessionProcesses(SimBuildContext& ctx, const SimSession& session)
{
    for (const ProcessKind& kind : SessionInfrastructureKinds)
        AddProcess(ctx, kind, &session, 0);
    if (session.UserName.empty())
        return;
    for (const ProcessKind& kind : ShellKinds)
        AddProcess(ctx, kind, &session, 0).Essential = true;
}

void AddAppProcess(SimBuildContext& ctx, const SimSession& session, uint32_t processId)
{
    AddProcess(ctx, Pick(ctx.Random, AppKinds), &session, processId);
}

void AddServiceProcess(SimBuildContext& ctx, uint32_t processId)
{
    AddProcess(ctx, Pick(ctx.Random, ServiceHelperKinds), nullptr, processId).Essential = false;
}

// The context keeps a pointer to cache, so cache has to live as long as the context uses it. Old
// contents are dropped first. Call it after the sessions already on the server are in place, since
// it reads their names and numbers once.
void PrepareBuildCache(SimBuildContext& ctx, SimBuildCache& cache)
{
    cache = SimBuildCache();
    for (const auto& [id, session] : ctx.Server.Sessions)
        cache.Names.insert(session.UserName);
    cache.FreeId = FreeSessionId(ctx.Server);
    // StationNumber returns the next number to give out, while the cache holds the last one given,
    // hence the - 1.
    cache.Station = StationNumber(ctx.Server) - 1;
    ctx.Cache = &cache;
}

std::u16string PickUserName(SimRandom& random, const SimServer& server)
{
    std::unordered_set<std::u16string> taken;
    for (const auto& [id, session] : server.Sessions)
        taken.insert(session.UserName);
    return PickUserName(random, server, taken);
}

// Joins an initial and a last name, such as "a" and "weber" to "aweber". The first 32 tries use
// that plain form and the next 32 add a number from 0 to 99, as in "aweber7". The bound on tries
// keeps a crowded server from looping without end.
std::u16string PickUserName(SimRandom& random, const SimServer& server, const std::unordered_set<std::u16string>& taken)
{
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        const std::u16string first = FirstNames[random.Below(std::size(FirstNames))];
        const std::u16string last = LastNames[random.Below(std::size(LastNames))];
        std::u16string name = first.substr(0, 1) + last;
        if (attempt >= 32)
            name += DecimalText(random.Below(100));
        if (!taken.count(name))
            return name;
    }
    return u"user" + DecimalText(server.Sessions.size());
}

// Relies on Processes being sorted by id, so that the last key is the highest. Dividing first
// rounds down to a multiple of 4: after 4 comes 8, and after 4321 comes 4324. Gaps below the
// highest id are not reused.
uint32_t FreshProcessId(const SimServer& server)
{
    if (server.Processes.empty())
        return 4;
    return (server.Processes.rbegin()->first / 4 + 1) * 4;
}

// Makes up a client with a workstation or notebook name such as "WS-0042". One in ten has an IPv6
// address, the others a private IPv4 address.
WtsClientInfo MakeClient(SimRandom& random, const std::u16string& domain, const std::u16string& user)
{
    WtsClientInfo c;
    c.ClientName = (random.Chance(0.6) ? u"WS-" : u"NB-") + DecimalText(random.Below(10000), 4);
    c.Domain = domain;
    c.UserName = user;
    c.EncryptionLevel = 2;
    if (random.Chance(0.1))
    {
        c.ClientAddressFamily = WtsAddressFamilyInet6;
        // IPv6 takes eight 16-bit groups, one per element. The last is 1 to 65534, so the host
        // part is not zero.
        const uint16_t groups[8] = {0xfd12, 0x3456, 0x789a, uint16_t(random.Below(16)),
                                    0,      0,      0,      uint16_t(1 + random.Below(0xfffe))};
        std::copy(std::begin(groups), std::end(groups), c.ClientAddress.begin());
    }
    else
    {
        c.ClientAddressFamily = WtsAddressFamilyInet;
        // Each octet fills an element of its own and is not packed in pairs. The last runs from 1
        // to 254, which leaves out the network and broadcast values 0 and 255.
        const uint16_t octets[4] = {10, uint16_t(random.Below(40)), uint16_t(random.Below(256)),
                                    uint16_t(1 + random.Below(254))};
        std::copy(std::begin(octets), std::end(octets), c.ClientAddress.begin());
    }
    const auto& res = Resolutions[random.Below(std::size(Resolutions))];
    c.HRes = res[0];
    c.VRes = res[1];
    c.ColorDepth = random.Chance(0.8) ? 32 : 24;
    c.ClientDirectory = u"C:\\WINDOWS\\System32\\mstscax.dll";
    c.ClientBuildNumber = ClientBuilds[random.Below(std::size(ClientBuilds))];
    c.ClientProductId = 1;
    return c;
}

SimSessionCounters MakeRemoteCounters(SimRandom& random)
{
    SimSessionCounters c;
    c.TcpRtt = random.Range(2, 60);
    c.TcpBandwidth = random.Range(5000, 200000);
    c.OutputFps = random.Range(5, 30);
    c.InputFps = random.Range(5, 30);
    c.FrameQuality = random.Range(60, 100);
    c.ReceivedRate = random.Range(1e3, 20e3);
    c.SentRate = random.Range(10e3, 400e3);
    // Losses are the exception: four sessions in five start with 0. The second draw happens only
    // when the first one hits.
    c.LossRate = random.Chance(0.2) ? random.Range(0, 2) : 0;
    c.RetransmissionRate = random.Chance(0.2) ? random.Range(0, 3) : 0;
    c.FecRate = random.Range(0, 1);
    c.FramesSkippedNetwork = random.Chance(0.2) ? random.Range(0, 2) : 0;
    c.AvgEncodingTime = random.Range(1, 12);
    return c;
}

// Connection values such as round trip, bandwidth, quality and encoding time move on from their
// last value within fixed limits, so a graph of them looks continuous. Frame, traffic and loss
// values are drawn afresh on each call and depend on the user's activity or on chance.
void DriftRemoteCounters(SimRandom& r, SimSessionCounters& c, bool userActive)
{
    c.TcpRtt = std::clamp(c.TcpRtt + r.Range(-2, 2), 1.0, 400.0);
    // Changes by up to 5 percent, so 100000 moves to between 95000 and 105000. The floor of 500
    // matters because a product could not climb back from 0.
    c.TcpBandwidth = std::clamp(c.TcpBandwidth * r.Range(0.95, 1.05), 500.0, 1e6);
    c.FrameQuality = std::clamp(c.FrameQuality + r.Range(-2, 2), 30.0, 100.0);
    c.OutputFps = userActive ? r.Range(8, 30) : r.Range(0, 2);
    c.InputFps = userActive ? r.Range(5, 30) : 0;
    c.ReceivedRate = userActive ? r.Range(1e3, 20e3) : r.Range(0, 500);
    c.SentRate = userActive ? r.Range(10e3, 400e3) : r.Range(0, 4e3);
    c.LossRate = r.Chance(0.1) ? r.Range(0, 3) : 0;
    c.RetransmissionRate = r.Chance(0.1) ? r.Range(0, 4) : 0;
    c.FecRate = r.Range(0, 1);
    c.FramesSkippedClient = r.Chance(0.05) ? r.Range(0, 2) : 0;
    c.FramesSkippedNetwork = r.Chance(0.1) ? r.Range(0, 3) : 0;
    c.FramesSkippedServer = r.Chance(0.05) ? r.Range(0, 1) : 0;
    c.AvgEncodingTime = std::clamp(c.AvgEncodingTime + r.Range(-0.5, 0.5), 0.5, 40.0);
}
} // namespace platform::sim
