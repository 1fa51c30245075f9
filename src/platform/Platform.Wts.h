// Remote Desktop Services facet: servers, sessions, clients and processes.
//
// How a platform facet is built (every later facet copies this):
// - One header per facet, standard C++ types only (no Qt), namespace platform. Records are plain
//   structs that own their data; texts are std::u16string (UTF-16, as the service hands them out).
// - One abstract interface (IWtsApi) shaped by what the callers use, not by the Windows headers.
//   Every call answers success or failure and sets the calling thread's last error (Platform.Errors.h):
//   0 on success, the Windows error code on failure.
// - Results are returned in RAII containers (std::vector, std::u16string), so a buffer is freed on
//   every path by construction; there is no "free memory" call.
// - A process-wide provider (WtsApi/SetWtsApi over a ProviderSlot) holds the implementation. The
//   program installs the simulated farm's (sim/Sim.Providers.h); tests install their own for a scope
//   with ScopedProvider. While nothing is installed, a fallback fails every call with
//   ERROR_NOT_SUPPORTED.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
// A server handle. All bits set means "not connected"; 0 is what a failed open returns.
using WtsHandle = uint64_t;
constexpr WtsHandle WtsNotConnected = ~WtsHandle(0);

// Every session of a server, for the process enumeration.
constexpr uint32_t WtsAnySession = 0xFFFFFFFE;

// The machine the program runs on and the session it runs in, for calls on the operator's own session.
constexpr WtsHandle WtsCurrentServerHandle = 0;
constexpr uint32_t WtsCurrentSession = 0xFFFFFFFF;

// The answer of a message sent without waiting: it was queued.
constexpr uint32_t WtsResponseAsync = 32001;

// Connect states as the service reports them (a session may report any 32-bit value).
enum class WtsConnectState : uint32_t
{
    Active = 0,
    Connected = 1,
    ConnectQuery = 2,
    Shadow = 3,
    Disconnected = 4,
    Idle = 5,
    Listen = 6,
    Reset = 7,
    Down = 8,
    Init = 9
};

// Lock state of a session in the extended information (SessionFlags).
constexpr int32_t WtsSessionStateUnknown = -1;
constexpr int32_t WtsSessionStateLock = 0;
constexpr int32_t WtsSessionStateUnlock = 1;

// Client address families.
constexpr uint32_t WtsAddressFamilyUnspecified = 0;
constexpr uint32_t WtsAddressFamilyInet = 2;
constexpr uint32_t WtsAddressFamilyInet6 = 23;

// One session of the extended session enumeration (level 1).
struct WtsSessionInfo1
{
    uint32_t ExecEnvId = 0;
    uint32_t State = 0;
    uint32_t SessionId = 0;
    std::u16string SessionName; // window station name, such as RDP-Tcp#5
    std::u16string HostName;
    std::u16string UserName;
    std::u16string DomainName;
    std::u16string FarmName;
};

// Times are system file times (UTC, 100 ns since 1601); 0 means none.
struct WtsSessionTimes
{
    int64_t ConnectTime = 0;
    int64_t DisconnectTime = 0;
    int64_t LastInputTime = 0;
    int64_t LogonTime = 0;
    int64_t CurrentTime = 0;
};

struct WtsTrafficCounters
{
    uint32_t IncomingBytes = 0;
    uint32_t OutgoingBytes = 0;
    uint32_t IncomingFrames = 0;
    uint32_t OutgoingFrames = 0;
    uint32_t IncomingCompressedBytes = 0;
    uint32_t OutgoingCompressedBytes = 0;
};

// Session information class 24: state, traffic and times.
struct WtsInfo
{
    uint32_t State = 0;
    uint32_t SessionId = 0;
    WtsTrafficCounters Traffic;
    std::u16string WinStationName;
    std::u16string Domain;
    std::u16string UserName;
    WtsSessionTimes Times;
};

// Session information class 25 (extended), level 1.
struct WtsInfoExLevel1
{
    uint32_t SessionId = 0;
    uint32_t SessionState = 0;
    int32_t SessionFlags = WtsSessionStateUnknown;
    std::u16string WinStationName;
    std::u16string UserName;
    std::u16string DomainName;
    WtsSessionTimes Times;
    WtsTrafficCounters Traffic;
};

// Session information class 23: the client of a session.
struct WtsClientInfo
{
    std::u16string ClientName;
    std::u16string Domain;
    std::u16string UserName;
    std::u16string WorkDirectory;
    std::u16string InitialProgram;
    uint8_t EncryptionLevel = 0;
    uint32_t ClientAddressFamily = WtsAddressFamilyUnspecified;
    // IPv4: elements 0..3 hold one octet each; IPv6: elements 0..7 hold the eight 16-bit groups.
    std::array<uint16_t, 31> ClientAddress{};
    uint16_t HRes = 0;
    uint16_t VRes = 0;
    uint16_t ColorDepth = 0; // code: 1 = 4 bits, 2 = 8, 4 = 16, 8 = 24, 16 = 15, 24 = 24, 32 = 32
    std::u16string ClientDirectory;
    uint32_t ClientBuildNumber = 0;
    uint32_t ClientHardwareId = 0;
    uint16_t ClientProductId = 0;
    uint16_t OutBufCountHost = 0;
    uint16_t OutBufCountClient = 0;
    uint16_t OutBufLength = 0;
    std::u16string DeviceId;
};

// One process of the extended process enumeration (level 1).
struct WtsProcessInfoEx
{
    uint32_t SessionId = 0;
    uint32_t ProcessId = 0;
    std::u16string ProcessName;
    std::vector<uint8_t> UserSid; // binary SID of the owner; empty when the process has none
    uint32_t NumberOfThreads = 0;
    uint32_t HandleCount = 0;
    uint32_t PagefileUsage = 0; // bytes
    uint32_t PeakPagefileUsage = 0;
    uint32_t WorkingSetSize = 0;
    uint32_t PeakWorkingSetSize = 0;
    int64_t UserTime = 0; // 100 ns units
    int64_t KernelTime = 0;
};

class IWtsApi
{
public:
    virtual ~IWtsApi() = default;

    // Opens a server by name (or alias). Answers 0 on failure: 53 for an unknown name, 1722 for a
    // server that does not answer, 5 when access is denied.
    virtual WtsHandle OpenServer(const std::u16string& serverName) = 0;
    virtual void CloseServer(WtsHandle server) = 0;

    virtual bool EnumerateSessionsEx(WtsHandle server, std::vector<WtsSessionInfo1>& sessions) = 0;
    virtual bool QuerySessionInfo(WtsHandle server, uint32_t sessionId, WtsInfo& info) = 0;           // class 24
    virtual bool QuerySessionInfoEx(WtsHandle server, uint32_t sessionId, WtsInfoExLevel1& info) = 0; // class 25
    virtual bool QueryClientInfo(WtsHandle server, uint32_t sessionId, WtsClientInfo& info) = 0;      // class 23
    // sessionId selects one session, or WtsAnySession for all of them.
    virtual bool EnumerateProcessesEx(WtsHandle server, uint32_t sessionId,
                                      std::vector<WtsProcessInfoEx>& processes) = 0;

    // Actions. Each answers False with the last error set (7007 for a session that is gone, ...).
    virtual bool DisconnectSession(WtsHandle server, uint32_t sessionId, bool wait) = 0;
    virtual bool LogoffSession(WtsHandle server, uint32_t sessionId, bool wait) = 0;
    // Shows a message box in a session: style is the message-box style (0, 0x10, 0x30, 0x40), timeoutSeconds 0
    // keeps it open. response receives the button chosen, or WtsResponseAsync when not waiting. Sessions without
    // a desktop (services, listeners) refuse.
    virtual bool SendMessage(WtsHandle server, uint32_t sessionId, const std::u16string& title,
                             const std::u16string& text, uint32_t style, uint32_t timeoutSeconds, uint32_t& response,
                             bool wait) = 0;
    // flag: WtsShutdownLogoff (log every user off), WtsShutdownReboot or WtsShutdownPowerOff.
    virtual bool ShutdownSystem(WtsHandle server, uint32_t flag) = 0;
    virtual bool TerminateProcess(WtsHandle server, uint32_t processId, uint32_t exitCode) = 0;
};

constexpr uint32_t WtsShutdownLogoff = 0x1;
constexpr uint32_t WtsShutdownShutdown = 0x2;
constexpr uint32_t WtsShutdownReboot = 0x4;
constexpr uint32_t WtsShutdownPowerOff = 0x8;

std::shared_ptr<IWtsApi> WtsApi();
// Installs an implementation (nullptr puts the fallback back); returns the previous one.
std::shared_ptr<IWtsApi> SetWtsApi(std::shared_ptr<IWtsApi> api);
} // namespace platform
