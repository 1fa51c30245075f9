// The records of one refresh of one monitored server (server, sessions, user sessions, processes
// and the parts that failed), the outcome enumerations, and the value operations on them. The
// records are values: copied whole, owning their texts, holding no references to live objects.
#pragma once

#include "Common.DateTime.h"
#include "Common.TimeUtils.h"
#include "Platform.Wts.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <map>

enum class TRetrieveStatus
{
    rsNone,           // nothing retrieved yet
    rsAllSucceeded,   // all three groups succeeded
    rsPartialSuccess, // at least one group succeeded and at least one did not
    rsAllFailed,      // no group succeeded
    rsSkipped         // the previous refresh of the same server was still running
};

enum class TCollectGroup
{
    cgConnection, // opening the server, or any failure outside the groups
    cgSessions,   // sessions and users
    cgProcesses,
    cgCounters,
    cgTimeout // the refresh was cancelled or abandoned
};

enum class TServerAvailability
{
    saPending,
    saOnline,
    saNotResponding
};

// Connection quality class: 0 not measured, 1 poor, 2 fair, 3 good, 4 excellent.
using TConnectionQuality = uint8_t;
// "signal-poor" ... "signal-excellent" for classes 1 to 4; empty otherwise.
QString ConnectionQualityImageName(TConnectionQuality quality);

// The Windows connect state of a session, as the system reports it (any 32-bit value).
using TWTSConnectState = uint32_t;

struct TCollectFailure
{
    TCollectGroup Group = TCollectGroup::cgConnection;
    uint32_t Code = 0; // Windows error code, PDH status (IsPdh), 1460 for a time-out, 0 when unknown
    bool IsPdh = false;

    bool operator==(const TCollectFailure& other) const = default;
};

// {cgTimeout, 1460, false}: 1460 is the Windows error code of a time-out.
TCollectFailure TimeoutFailure();

struct TWTSServerData
{
    QList<TCollectFailure> Failures; // in the order they happened
    bool CountersValid = false;
    bool ProcessCPUValid = false;
    bool SessionsValid = false;
    bool ProcessesValid = false;
    bool DiskFreeValid = false;
    bool UptimeValid = false;
    uint64_t MemoryTotal = 0; // bytes
    double CPUUsage = 0;      // percent
    uint64_t MemoryUsage = 0;
    uint64_t MemoryAvailable = 0;
    double MemoryUsagePercent = 0;
    double RDPReceivedRate = 0;
    double RDPSendRate = 0;
    double DiskFreeSpacePercent = 0;
    uint64_t DiskFreeMB = 0;
    double LogicalDiskWriteSpeed = 0;
    double LogicalDiskReadSpeed = 0;
    double NetworkBytesReceivedSpeed = 0;
    double NetworkBytesSentSpeed = 0;
    double SystemUptime = 0; // seconds
    double DiskBusyPercent = 0;
    double DiskQueueLength = 0;
    double PagefileUsagePercent = 0;
    double AvgTcpRtt = 0;
    double AvgOutputFps = 0;
    double AvgInputFps = 0;
    double AvgFrameQuality = 0;
    double MedianConnectionQualityScore = 0;
};

// The per-session values that a user session copies from its session.
struct TWTSSessionStats
{
    uint32_t CountProcesses = 0;
    uint64_t MemoryUsage = 0; // bytes
    double MemoryUsagePercent = 0;
    double CPUUsage = 0; // percent
    int32_t SessionFlags = -1;
    double TcpRtt = 0;
    double TcpBandwidth = 0; // bytes per second
    double OutputFps = 0;
    double InputFps = 0;
    double FrameQuality = 0;
    double ConnectionQualityScore = 0;
    TConnectionQuality ConnectionQuality = 0;
    double RDPReceivedRate = 0;
    double RDPSendRate = 0;
    double LossRate = 0;
    double RetransmissionRate = 0;
    double FecRate = 0;
    double FramesSkippedClient = 0;
    double FramesSkippedNetwork = 0;
    double FramesSkippedServer = 0;
    double AvgEncodingTime = 0;
    uint32_t HandleCount = 0;
    uint32_t ThreadCount = 0;
};

struct TWTSSessionData : TWTSSessionStats
{
    uint32_t ExecEnvId = 0;
    uint32_t SessionId = 0;
    QString SessionName; // window-station name, such as RDP-Tcp#5
    QString HostName;
    QString UserName;
    QString DomainName;
    QString FarmName;
    TWTSConnectState State = 0;
    QString StateStr; // translated
    uint32_t IncomingBytes = 0;
    uint32_t OutgoingBytes = 0;
    uint32_t IncomingFrames = 0;
    uint32_t OutgoingFrames = 0;
    uint32_t IncomingCompressedBytes = 0;
    uint32_t OutgoingCompressedBytes = 0;
    TDateTime ConnectTime = 0; // local; 0 when the system gives no time
    TDateTime DisconnectTime = 0;
    TDateTime LastInputTime = 0;
    TDateTime LogonTime = 0;
    TDateTime CurrentTime = 0;

    // A record from the session enumeration; SessionFlags -1 until the extended information arrives.
    static TWTSSessionData Create(const platform::WtsSessionInfo1& sessionInfo);
    // Makes this record what Create gives, in place: a text that did not change keeps its string.
    void Assign(const platform::WtsSessionInfo1& sessionInfo);
    // The same with the state's display text given (ConnectStateToDisplayText of its state), so
    // that a refresh translates each state once.
    void Assign(const platform::WtsSessionInfo1& sessionInfo, const QString& stateText);
    // Overwrites names (cut to 33, 21 and 18 characters), traffic, times and the lock state.
    void UpdateSessionInfoEx(const platform::WtsInfoExLevel1& sessionInfoEx);
    // The same, converting the session's times with a refresh's one reading of the clock and zone.
    void UpdateSessionInfoEx(const platform::WtsInfoExLevel1& sessionInfoEx, const TLocalTimeConversion& times);
};

struct TWTSUserData : TWTSSessionStats
{
    QString UserName;
    QString DomainName;
    uint32_t SessionId = 0;
    QString SessionName;
    TWTSConnectState State = 0;
    QString StateStr;
    QString HostName;
    QString FarmName;
    uint32_t IncomingBytes = 0;
    uint32_t OutgoingBytes = 0;
    uint32_t IncomingFrames = 0;
    uint32_t OutgoingFrames = 0;
    uint32_t IncomingCompressedBytes = 0;
    uint32_t OutgoingCompressedBytes = 0;
    TDateTime ConnectTime = 0;
    TDateTime DisconnectTime = 0;
    TDateTime LastInputTime = 0;
    TDateTime LogonTime = 0;
    TDateTime CurrentTime = 0;
    QString ClientName;
    QString WorkDirectory;
    QString InitialProgram;
    uint8_t EncryptionLevel = 0;
    QString ClientAddress;
    // The address ClientAddress was made from (the family and the first eight elements), so that an
    // unchanged address keeps its text.
    uint32_t ClientAddressFamily = platform::WtsAddressFamilyUnspecified;
    std::array<uint16_t, 8> ClientAddressGroups{};
    uint16_t HRes = 0;
    uint16_t VRes = 0;
    uint16_t ColorDepth = 0;
    QString ClientDisplay; // "1920 x 1080, 32 bits"; empty when HRes is 0
    QString ClientDirectory;
    uint32_t ClientBuildNumber = 0;
    QString ClientBuildNumberStr;
    uint32_t ClientHardwareId = 0;
    uint16_t ClientProductId = 0;
    uint16_t OutBufCountHost = 0;
    uint16_t OutBufCountClient = 0;
    uint16_t OutBufLength = 0;
    QString DeviceId;

    // Identity, state, traffic and times of the session, then its statistics; no client fields yet.
    static TWTSUserData Create(const TWTSSessionData& sessionData);
    // What Create gives, in place, except that the client fields stay as they are (the caller
    // updates or clears them next).
    void AssignSession(const TWTSSessionData& sessionData);
    // Client fields (names cut to 21 characters, folders and device id to 261) and the client texts.
    // A text whose inputs did not change keeps its string.
    void UpdateClientInfo(const platform::WtsClientInfo& clientInfo);
    // The client fields and texts of a record without client information.
    void ClearClientInfo();
    void UpdateStatsFromSession(const TWTSSessionData& sessionData);
    // Visits each number no column shows, with the same field of another record: the one list of them for
    // whoever compares (a const record) or copies them.
    template <class TRecord, class TVisit>
    static void ForEachUnshownNumber(TRecord& a, const TWTSUserData& b, TVisit visit)
    {
        visit(a.IncomingBytes, b.IncomingBytes);
        visit(a.OutgoingBytes, b.OutgoingBytes);
        visit(a.IncomingFrames, b.IncomingFrames);
        visit(a.OutgoingFrames, b.OutgoingFrames);
        visit(a.IncomingCompressedBytes, b.IncomingCompressedBytes);
        visit(a.OutgoingCompressedBytes, b.OutgoingCompressedBytes);
        visit(a.CurrentTime, b.CurrentTime);
        visit(a.EncryptionLevel, b.EncryptionLevel);
        visit(a.VRes, b.VRes);
        visit(a.ColorDepth, b.ColorDepth);
        visit(a.ClientHardwareId, b.ClientHardwareId);
        visit(a.ClientProductId, b.ClientProductId);
        visit(a.OutBufCountHost, b.OutBufCountHost);
        visit(a.OutBufCountClient, b.OutBufCountClient);
        visit(a.OutBufLength, b.OutBufLength);
    }
};

struct TWTSProcessData
{
    uint32_t SessionId = 0;
    uint32_t ProcessId = 0;
    QString ProcessName;
    QString UserSidString; // "S-1-5-18" for the processes 0 and 4
    uint32_t NumberOfThreads = 0;
    uint32_t HandleCount = 0;
    uint32_t PagefileUsage = 0; // bytes
    uint32_t PeakPagefileUsage = 0;
    uint32_t PeakWorkingSetSize = 0;
    int64_t UserTime = 0; // 100 ns units
    int64_t KernelTime = 0;
    int64_t CPUTime = 0; // UserTime + KernelTime
    QString UserName;    // DOMAIN\user
    double CPUUsage = 0; // percent of the whole server
    double MemoryUsagePercent = 0;
    double PeakMemoryUsagePercent = 0;
    uint64_t MemoryUsage = 0; // working set in bytes

    // Process 0 and 4 take the local system account from the SID cache only; the others look
    // their owner up through the SID cache.
    static TWTSProcessData Create(const platform::WtsProcessInfoEx& processInfoEx);
    // Makes this record what Create gives, in place, with the owner's texts given (the SID's text
    // and account as Create finds them); a name that did not change keeps its string.
    void Assign(const platform::WtsProcessInfoEx& processInfoEx, const QString& userSidString, const QString& userName);
    // Processes 0 (idle) and 4 (the kernel) have no owner to look up: they run as the local system.
    static bool RunsAsLocalSystem(uint32_t processId) { return processId == 0 || processId == 4; }
    static QString LocalSystemSidText(); // "S-1-5-18"
};

using TWTSSessionMap = std::map<uint32_t, TWTSSessionData>;
using TWTSUserMap = std::map<uint32_t, TWTSUserData>;
using TWTSProcessMap = std::map<uint32_t, TWTSProcessData>;

class TWTSEntity;

// Implemented by the server entity; asked by session and process entities.
class IServerInfo
{
public:
    virtual ~IServerInfo() = default;
    virtual QString ServerName() const = 0;
    virtual QString ServerDescription() const = 0;
    virtual uint64_t TotalMemory() const = 0; // MemoryTotal of the server's latest data
};

// Implemented by the server list; called by a server entity.
class IEntityListNotifier
{
public:
    virtual ~IEntityListNotifier() = default;
    virtual void NotifyItemChanged(TWTSEntity* item) = 0; // repaint that item's row
    virtual void ListChanged() = 0;                       // raise the list's updated event
};

// a / b x 100 in floating point; 0 when b is 0.
inline double PercentOf(uint64_t a, uint64_t b)
{
    return b == 0 ? 0.0 : double(a) / double(b) * 100.0;
}
// The median of a non-empty list (the mean of the middle two for an even count).
double MedianOf(QList<double> values);
// 0..100, a weighted geometric mean of loss, frame quality, retransmission and skipped frames;
// 0 when all four are 0.
double CalcConnectionQualityScore(double loss, double frameQuality, double retransmission, double skippedNetwork);
TConnectionQuality ScoreToConnectionQuality(double score);
