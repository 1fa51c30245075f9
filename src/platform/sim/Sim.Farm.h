// The simulated farm: Remote Desktop Services hosts with their sessions, clients and processes,
// which the platform facets answer from (Sim.Providers.h).
//
// - Thread-safe: one lock per server, so scheduler workers, action threads and set-up threads can
//   call it at once; a fault's latency or block waits outside every lock.
// - It moves with the platform's time source (Platform.Clock.h) in steps of one second: load and
//   memory drift, processes use CPU time in proportion to the load (the idle process takes the
//   rest), users go idle and come back, disconnect and reconnect, log on and off, and processes
//   start and exit (a new process sometimes reuses a freed id under another name). A server with
//   Dynamic false keeps its sessions, their times and its processes; only load, memory and CPU
//   times move.
//   Everything random is drawn from a generator seeded by the farm's seed and the server's name,
//   so a farm is the same for the same seed and the same clock steps.
// - Faults are injected per server and per call: an error code, a latency, or a block that holds
//   the call until the test releases it.
#pragma once

#include "Platform.Security.h"
#include "Platform.Wts.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform
{
class ITimeSource;
}

namespace platform::sim
{
class SimDirectory;
class SimEventStore;
// The calls a fault can target.
enum class SimCall
{
    Any,
    OpenServer,
    EnumerateSessions,
    QuerySessionInfo, // classes 24 and 25
    QueryClientInfo,
    EnumerateProcesses,
    DisconnectSession,
    LogoffSession,
    TerminateProcess,
    SendMessage,
    ShutdownServer,
    // Performance counters, WMI and the remote registry (Sim.PerfCounters.h, Sim.Wmi.h,
    // Sim.Registry.h); a fault's ErrorCode is then a counter status, an HRESULT or a Windows error.
    PdhConnectMachine,
    PdhOpenQuery, // charged to the machine the calling thread connected to last
    PdhAddEnglishCounter,
    PdhAddCounter,
    PdhCollect,
    WmiConnect,
    WmiQuery,
    WmiMethod,
    WmiDelete,
    RegistryConnect,
    RegistryOpenKey,
    RegistryQueryValue,
    // The update-services database (Sim.SqlClient.h); a fault's ErrorCode is any non-zero value.
    SqlConnect,
    SqlQuery,
    // The event log (Sim.EventLog.h); a fault's ErrorCode is a Windows error.
    EvtOpenSession,
    EvtQuery,
    EvtNext
};

struct SimFault
{
    SimCall Call = SimCall::Any;
    uint32_t ErrorCode = 0; // 0: the call does not fail (only waits)
    uint32_t LatencyMs = 0; // real time the call waits before it answers
    bool Block = false;     // the call waits until ReleaseBlocked
    int32_t Times = -1;     // number of calls it affects; -1: every call
};

// Per-session values of the RemoteFX counters, as the counter library reports them.
struct SimSessionCounters
{
    double TcpRtt = 0;       // ms
    double TcpBandwidth = 0; // kbit/s
    double OutputFps = 0;
    double InputFps = 0;
    double FrameQuality = 0; // percent
    double ReceivedRate = 0; // bytes/s
    double SentRate = 0;
    double LossRate = 0; // percent
    double RetransmissionRate = 0;
    double FecRate = 0;
    double FramesSkippedClient = 0;
    double FramesSkippedNetwork = 0;
    double FramesSkippedServer = 0;
    double AvgEncodingTime = 0; // ms
};

// A network adapter as the "Network Interface" counters report it.
struct SimNetworkAdapter
{
    std::u16string Name;
    double BytesReceivedPerSec = 0;
    double BytesSentPerSec = 0;
    bool Valid = true; // false: the adapter's instance reports invalid data
};

// What a server's performance counters report besides load, memory, uptime and sessions. On a
// dynamic server the rates vary from one sample to the next around these values.
struct SimPerfData
{
    uint64_t DiskSizeMB = 409600;
    uint64_t DiskFreeMB = 176128;
    double DiskReadBytesPerSec = 1.6e6;
    double DiskWriteBytesPerSec = 0.9e6;
    double DiskBusyPercent = 7;
    double DiskQueueLength = 0.2;
    double PagefileUsagePercent = 11;
    std::vector<SimNetworkAdapter> Adapters{{u"Microsoft Hyper-V Network Adapter", 240e3, 2.6e6, true},
                                            {u"Teredo Tunneling Pseudo-Interface", 0, 0, false}};
    // Counter objects the server does not have ("RemoteFX Network", "Processor", ...): adding
    // their counters fails with PDH_CSTATUS_NO_OBJECT.
    std::vector<std::u16string> MissingObjects;
};

struct SimMessage
{
    std::u16string Title;
    std::u16string Text;
    uint64_t SentAt = 0; // FILETIME
    uint32_t Style = 0;
    uint32_t TimeoutSeconds = 0;
};

struct SimSession
{
    uint32_t SessionId = 0;
    WtsConnectState State = WtsConnectState::Active;
    std::u16string WinStationName; // "RDP-Tcp#5", "Console", "Services", "RDP-Tcp"
    std::u16string UserName;       // empty for sessions without a user
    std::u16string DomainName;
    int32_t SessionFlags = WtsSessionStateUnlock;
    bool Remote = true;    // has a client (RemoteFX values, client record)
    WtsClientInfo Client;  // the client of a remote session
    WtsSessionTimes Times; // CurrentTime is filled at each query
    WtsTrafficCounters Traffic;
    SimSessionCounters Counters;
    std::vector<SimMessage> Inbox;
    uint32_t IdleUntilStep = 0; // the user gives no input before this step
};

struct SimProcess
{
    uint32_t ProcessId = 0;
    uint32_t SessionId = 0;
    std::u16string ImageName;
    std::u16string Sid; // text form of the owner's SID; empty for no SID
    uint32_t NumberOfThreads = 0;
    uint32_t HandleCount = 0;
    uint32_t PagefileUsage = 0;
    uint32_t PeakPagefileUsage = 0;
    uint32_t WorkingSetSize = 0;
    uint32_t PeakWorkingSetSize = 0;
    int64_t UserTime = 0; // 100 ns
    int64_t KernelTime = 0;
    double Weight = 1;      // share of the server's load relative to the other processes
    bool Essential = false; // never exits on its own
};

// The roles a server may hold besides session host, as WMI and the update-services database show them.
struct SimVirtualMachine
{
    std::u16string Name;
    std::optional<int64_t> EnabledState = 2; // 2 running, 3 off; empty: null
};

struct SimBrokerSessionHost
{
    std::u16string Name;
    std::optional<int64_t> ServerState; // 3 online; empty: null (the broker does not know)
};

struct SimSiteClient
{
    std::u16string Name;
    std::optional<bool> Active = true; // empty: null
};

struct SimUpdateClient
{
    std::optional<std::u16string> FullDomainName; // empty: null
    std::u16string IPAddress;
    uint32_t LastSyncMinutesAgo = 0; // at the farm's creation
};

struct SimServerRoles
{
    bool HyperV = false; // namespace "root\virtualization\v2"
    std::vector<SimVirtualMachine> VirtualMachines;
    bool ConnectionBroker = false; // namespace "root\cimv2\rdms"
    std::vector<SimBrokerSessionHost> BrokerSessionHosts;
    std::u16string SiteCode; // configuration-manager site "root\sms\site_<code>"; empty: no site
    std::vector<SimSiteClient> SiteClients;
    bool UpdateServices = false; // database "SUSDB" with its table tbComputerTarget
    std::vector<SimUpdateClient> UpdateClients;
};

// A client-access licence key pack of a licence server (Win32_TSLicenseKeyPack).
struct SimLicenseKeyPack
{
    uint32_t KeyPackId = 0;
    std::u16string ProductVersion;   // "Windows Server 2022"
    std::u16string ProductVersionID; // "5"
    int64_t KeyPackType = 2;         // 0 unknown, 1 retail, 2 volume, 3 concurrent, 4 temporary, 5 open, 6 built-in
    uint32_t TotalLicenses = 0;
    uint32_t IssuedLicenses = 0;
    uint32_t AvailableLicenses = 0;
    std::u16string ExpirationDate; // CIM date-time text; empty: null
    std::u16string TypeAndModel;
};

// The Remote Desktop settings WMI shows of a session host (namespace "root\cimv2\TerminalServices"),
// and its licensing. Values are the providers' numbers; an empty optional is a null property.
struct SimTerminalServices
{
    bool Installed = true; // false: the namespace does not exist (the role is not installed)
    bool AllowTSConnections = true;
    bool UserAuthenticationRequired = true;
    bool FirewallException = true;    // what the last switch asked of the firewall
    uint32_t SetAllowReturnValue = 0; // what SetAllowTSConnections answers; 0 applies the switch
    int64_t LevelOfControl = 1;
    int64_t PolicySourceLevelOfControl = 0;
    uint32_t RemoteControlReturnValue = 0; // what RemoteControl answers; 0 applies the level
    uint32_t ActiveSessionLimit = 0;       // as the provider reports it
    uint32_t DisconnectedSessionLimit = 0;
    uint32_t IdleSessionLimit = 0;
    int64_t PolicySourceActiveSessionLimit = 0;
    int64_t PolicySourceDisconnectedSessionLimit = 0;
    int64_t PolicySourceIdleSessionLimit = 0;
    int64_t SecurityLayer = 2;
    int64_t MinEncryptionLevel = 2;
    std::u16string CertificateName;
    int64_t PolicySourceSecurityLayer = 0;
    int64_t PolicySourceMinEncryptionLevel = 0;
    // DriveMapping, ClipboardMapping, WindowsPrinterMapping, AudioMapping, COMPortMapping: 0 allows the
    // redirection, 1 refuses it.
    std::optional<int64_t> DriveMapping = 0;
    std::optional<int64_t> ClipboardMapping = 0;
    std::optional<int64_t> WindowsPrinterMapping = 0;
    std::optional<int64_t> AudioMapping = 0;
    std::optional<int64_t> COMPortMapping = 1;
    int64_t ColorDepth = 5;
    int64_t PolicySourceDriveMapping = 0;
    int64_t PolicySourceClipboardMapping = 0;
    int64_t PolicySourceWindowsPrinterMapping = 0;
    int64_t PolicySourceAudioMapping = 0;
    int64_t PolicySourceCOMPortMapping = 0;
    int64_t PolicySourceColorDepth = 0;
    std::vector<std::u16string> LicenseServers; // GetSpecifiedLicenseServerList
    std::optional<int64_t> GraceDaysLeft;       // GetGracePeriodDays; empty: DaysLeft is null
    bool LicenseServer = false;                 // Win32_TSLicenseKeyPack exists in "root\cimv2"
    std::vector<SimLicenseKeyPack> KeyPacks;
};

// A user profile of a server (Win32_UserProfile in "root\\cimv2").
struct SimUserProfile
{
    std::u16string Sid;
    std::u16string LocalPath;
    bool Special = false;
    bool Loaded = false;
    std::optional<int64_t> HealthStatus = 0;
    int64_t Status = 0;
    std::u16string LastUseTime; // CIM date-time text; empty: null
    int64_t RefCount = 0;
};

// An entry of the network browse list.
struct SimBrowseEntry
{
    std::u16string Name;
    std::u16string Domain;
    uint32_t Types = 0x00000003; // SV_TYPE_WORKSTATION | SV_TYPE_SERVER
    std::u16string Comment;
};

struct SimBrowseList
{
    std::vector<SimBrowseEntry> Entries;
    std::u16string LocalDomain;   // the domain a listing without a domain shows
    uint32_t PageSize = 0;        // entries per answer; 0: all in one
    uint32_t Error = 0;           // answered by every call (ERROR_NO_BROWSER_SERVERS_FOUND: no browser)
    uint32_t DomainEnumError = 0; // answered by the domain enumeration only
};

struct SimServer
{
    std::u16string Name;
    std::vector<std::u16string> Aliases; // fully qualified name, address, other names
    std::u16string Address;              // IPv4 text; farm hosts live in 127.0.0.0/8
    std::u16string DomainName;
    std::u16string FarmName;
    bool Reachable = true;
    uint32_t LatencyMs = 0; // real time every call waits
    bool Down = false;
    uint64_t UpAgainAtMs = 0; // farm time at which a restarting server is back; 0: stays down
    uint32_t OsBuild = 20348;
    uint64_t BootTime = 0; // FILETIME
    uint64_t PhysicalMemory = 64ull << 30;
    uint32_t ProcessorCount = 8;
    double Load = 20;         // percent of all processors
    uint64_t MemoryInUse = 0; // bytes
    bool Dynamic = true;
    uint32_t MaxUsers = 40;
    std::map<uint32_t, SimSession> Sessions;
    std::map<uint32_t, SimProcess> Processes;
    std::vector<SimFault> Faults;
    SimPerfData Perf;
    // WMI classes whose queries answer no object on this server ("Win32_OperatingSystem", ...).
    std::vector<std::u16string> MissingWmiClasses;
    // WMI classes whose queries and methods fail on this server, with the HRESULT they answer.
    std::vector<std::pair<std::u16string, uint32_t>> FailingWmiClasses;
    SimTerminalServices TerminalServices;
    std::vector<SimUserProfile> UserProfiles;
    SimServerRoles Roles;
    // The flags of every Win32Shutdown the server received through WMI, oldest first.
    std::vector<int64_t> PowerRequests;
};

// Host-level answers for name resolution and reachability probes.
struct SimHostInfo
{
    std::u16string Name;
    std::u16string Address;
    bool Reachable = false;
    uint32_t LatencyMs = 0;
};

class SimFarm
{
public:
    // The farm's time starts at the time source's present (the installed platform time source
    // when none is given) and only moves forward with it.
    explicit SimFarm(uint64_t seed = 1, std::shared_ptr<ITimeSource> time = nullptr);
    ~SimFarm();
    SimFarm(const SimFarm&) = delete;
    SimFarm& operator=(const SimFarm&) = delete;

    uint64_t Seed() const { return FSeed; }
    // Milliseconds the farm has moved since it was created, and the matching system file time.
    uint64_t ElapsedMs();
    uint64_t NowFileTime();

    // --- Building and inspecting
    // Adds a server (replacing one of the same name). Missing derived values are filled in: the
    // address from the farm's address range, the boot time, memory in use.
    void AddServer(SimServer server);
    bool RemoveServer(const std::u16string& name);
    std::vector<std::u16string> ServerNames() const;
    // A copy of a server's state, moved to the present; found by name or alias, ASCII case ignored.
    std::optional<SimServer> Server(const std::u16string& nameOrAlias);
    // Changes a server under its lock; false when there is no such server.
    bool EditServer(const std::u16string& nameOrAlias, const std::function<void(SimServer&)>& edit);
    // A server's host, or a computer of the directory the farm does not run (it resolves, but does not answer).
    std::optional<SimHostInfo> Host(const std::u16string& nameOrAlias);

    // Directory of accounts. RegisterUser gives a domain user its SID (the same one every time).
    std::u16string RegisterUser(const std::u16string& domain, const std::u16string& user);
    void AddAccount(const std::u16string& sid, const std::u16string& domain, const std::u16string& name,
                    SidNameUse use = SidNameUse::User);
    bool LookupAccount(const std::u16string& sid, std::u16string& domain, std::u16string& name, SidNameUse& use) const;

    // Standard contents of a server, drawn from the farm's generator for that server: the system
    // sessions and processes, `users` user sessions with clients and programs, and further programs
    // in the user sessions until the server has processTarget processes (0: no top-up).
    void PopulateServer(SimServer& server, uint32_t users, uint32_t processTarget = 0);

    // --- Faults
    void InjectFault(const std::u16string& server, const SimFault& fault);
    void ClearFaults(const std::u16string& server);
    // Lets every call that is blocked on this server go on. A call that reaches its blocking fault only later
    // still blocks: release a call after WaitForBlockedCall saw it blocked.
    void ReleaseBlocked(const std::u16string& server);
    // Waits (real time) until `count` calls of this server are blocked at once; false on time-out.
    bool WaitForBlockedCall(const std::u16string& server, uint32_t timeoutMs, uint32_t count = 1);
    // Ends blocking on this server for good: removes the faults that block and lets every blocked call go on, so
    // that a call still on its way to its blocking fault does not block either (for clean-ups, which cannot know
    // how far the calls came).
    void StopBlocking(const std::u16string& server);

    // --- Remote Desktop Services (each sets the last error)
    bool OpenServer(const std::u16string& name, std::u16string& canonicalName);
    bool EnumerateSessions(const std::u16string& server, std::vector<WtsSessionInfo1>& sessions);
    bool QuerySessionInfo(const std::u16string& server, uint32_t sessionId, WtsInfo& info);
    bool QuerySessionInfoEx(const std::u16string& server, uint32_t sessionId, WtsInfoExLevel1& info);
    bool QueryClientInfo(const std::u16string& server, uint32_t sessionId, WtsClientInfo& info);
    bool EnumerateProcesses(const std::u16string& server, uint32_t sessionId, std::vector<WtsProcessInfoEx>& processes);

    // --- Actions
    bool DisconnectSession(const std::u16string& server, uint32_t sessionId);
    bool LogoffSession(const std::u16string& server, uint32_t sessionId);
    bool TerminateProcess(const std::u16string& server, uint32_t processId);
    // Sessions without a desktop (the services session 0, listeners, sessions down or starting) refuse with
    // ERROR_CTX_WINSTATION_NOT_FOUND like an unknown session.
    bool SendMessage(const std::u16string& server, uint32_t sessionId, const std::u16string& title,
                     const std::u16string& text, uint32_t style = 0, uint32_t timeoutSeconds = 0);
    // Messages for the operator's own session on the machine the program runs on.
    void DeliverLocalMessage(const std::u16string& title, const std::u16string& text, uint32_t style,
                             uint32_t timeoutSeconds);
    std::vector<SimMessage> LocalInbox() const;
    // A shut-down server is down; a restarted one comes back after restartMs of farm time with
    // only its system sessions and processes.
    bool ShutdownServer(const std::u16string& server, bool restart, uint32_t restartMs = 120000);

    // --- Calls of the other facets (performance counters, WMI, remote registry)
    // Waits out the server's latency and the call's faults like every call, then runs body under
    // the server's lock with the state moved to the present; body receives the error code of an
    // injected fault (0: none) and answers the call's code. An unknown, down or unreachable server
    // answers unreachableCode without running body.
    uint32_t ServeCall(const std::u16string& server, SimCall call, uint32_t unreachableCode,
                       const std::function<uint32_t(SimServer& state, uint32_t injectedError)>& body);
    // ServeCall for a call that gives up after timeoutMs of real time (UINT32_MAX: never): a latency
    // or block fault that lasts longer, or a server that went down or out of reach, answers
    // ERROR_TIMEOUT once the time is up; an unknown server answers unknownCode at once.
    uint32_t ServeCallWithin(const std::u16string& server, SimCall call, uint32_t unknownCode, uint32_t timeoutMs,
                             const std::function<uint32_t(SimServer& state, uint32_t injectedError)>& body);

    // --- Event log: the server's channels (nullptr for an unknown server). The farm writes the
    // session events and failed logons as they happen; a new server's log starts with the logons
    // (and disconnects) of the sessions it was added with.
    std::shared_ptr<SimEventStore> EventStore(const std::u16string& nameOrAlias) const;

    // --- Network browse list
    void SetBrowseList(SimBrowseList list);
    SimBrowseList BrowseList() const;

    // --- Directory (none unless set): the domain's users, groups and computers
    void SetDirectory(std::shared_ptr<SimDirectory> directory);
    std::shared_ptr<SimDirectory> Directory() const;

    // The session id the program's own process runs in (ProcessIdToSessionId of the program).
    uint32_t LocalSessionId() const { return FLocalSessionId; }
    void SetLocalSessionId(uint32_t id) { FLocalSessionId = id; }

private:
    std::optional<SimHostInfo> DirectoryHost(const std::u16string& name) const;
    struct Slot;
    class Call;

    std::shared_ptr<Slot> FindSlot(const std::u16string& nameOrAlias) const;
    void MoveToPresent(Slot& slot);
    void Step(Slot& slot, uint64_t step);

    uint64_t FSeed;
    std::shared_ptr<ITimeSource> FTime;
    uint32_t FLocalSessionId = 1;
    mutable std::mutex FLocalInboxLock;
    std::vector<SimMessage> FLocalInbox;

    mutable std::mutex FClockLock;
    uint64_t FLastTick = 0;
    uint64_t FElapsedMs = 0;
    uint64_t FOriginFileTime = 0;

    mutable std::shared_mutex FServersLock;
    // Names in any letter case, hashed and compared as folded, so that a look-up makes no text.
    struct FoldedHash
    {
        using is_transparent = void;
        size_t operator()(std::u16string_view text) const;
    };
    struct FoldedEqual
    {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const;
    };
    std::unordered_map<std::u16string, std::shared_ptr<Slot>, FoldedHash, FoldedEqual>
        FServers;                              // by folded name and folded alias
    std::vector<std::shared_ptr<Slot>> FOrder; // in the order they were added
    uint32_t FAddressCount = 0;

    mutable std::mutex FBrowseLock;
    SimBrowseList FBrowse;
    std::shared_ptr<SimDirectory> FDirectory; // under FBrowseLock

    mutable std::mutex FAccountsLock;
    struct Account
    {
        std::u16string Domain;
        std::u16string Name;
        SidNameUse Use = SidNameUse::User;
    };
    std::map<std::u16string, Account> FAccounts;        // by SID text
    std::map<std::u16string, std::u16string> FUserSids; // folded "domain\user" -> SID text
    std::map<std::u16string, uint32_t> FNextRid;        // folded domain -> next relative id
};

// ASCII-only lower case (names and keys of the farm).
std::u16string FoldAscii(const std::u16string& text);
std::u16string ToU16(const std::string& text);   // ASCII/Latin-1 text
std::string FromU16(const std::u16string& text); // for messages (non-ASCII becomes '?')

// The well-known SIDs of the window manager and font driver host accounts of a session.
std::u16string WindowManagerSid(uint32_t sessionId);
std::u16string FontDriverHostSid(uint32_t sessionId);
inline constexpr char16_t LocalSystemSid[] = u"S-1-5-18";
inline constexpr char16_t LocalServiceSid[] = u"S-1-5-19";
inline constexpr char16_t NetworkServiceSid[] = u"S-1-5-20";
} // namespace platform::sim
