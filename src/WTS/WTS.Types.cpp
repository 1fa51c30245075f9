#include "WTS.Types.h"

#include "Common.Format.h"
#include "Common.SidCache.h"
#include "Common.TimeUtils.h"
#include "WTS.Utils.h"

#include <algorithm>
#include <cmath>

namespace WTSTypes
{
// Longest texts the system's fixed-size fields can carry.
constexpr int MaxWinStationName = 33;
constexpr int MaxUserName = 21;
constexpr int MaxDomainName = 18;
constexpr int MaxClientName = 21;
constexpr int MaxPath = 261;

const char16_t* const LocalSystemSidText = u"S-1-5-18";

QString Cut(const std::u16string& text, int maxLength)
{
    return QString::fromStdU16String(text.size() > size_t(maxLength) ? text.substr(0, size_t(maxLength)) : text);
}

void CopyTimes(const platform::WtsSessionTimes& times, const TLocalTimeConversion& local, TDateTime& connect,
               TDateTime& disconnect, TDateTime& lastInput, TDateTime& logon, TDateTime& current)
{
    connect = local.FromFileTime(times.ConnectTime);
    disconnect = local.FromFileTime(times.DisconnectTime);
    lastInput = local.FromFileTime(times.LastInputTime);
    logon = local.FromFileTime(times.LogonTime);
    current = local.FromFileTime(times.CurrentTime);
}
} // namespace WTSTypes

QString ConnectionQualityImageName(TConnectionQuality quality)
{
    static const char* const names[] = {"signal-poor", "signal-fair", "signal-good", "signal-excellent"};
    return quality >= 1 && quality <= 4 ? QString::fromLatin1(names[quality - 1]) : QString();
}

TCollectFailure TimeoutFailure()
{
    return TCollectFailure{TCollectGroup::cgTimeout, 1460, false};
}

TWTSSessionData TWTSSessionData::Create(const platform::WtsSessionInfo1& sessionInfo)
{
    TWTSSessionData data;
    data.SessionId = sessionInfo.SessionId;
    data.SessionName = QString::fromStdU16String(sessionInfo.SessionName);
    data.ExecEnvId = sessionInfo.ExecEnvId;
    data.HostName = QString::fromStdU16String(sessionInfo.HostName);
    data.UserName = QString::fromStdU16String(sessionInfo.UserName);
    data.DomainName = QString::fromStdU16String(sessionInfo.DomainName);
    data.FarmName = QString::fromStdU16String(sessionInfo.FarmName);
    data.State = sessionInfo.State;
    data.StateStr = ConnectStateToDisplayText(data.State);
    data.SessionFlags = -1;
    return data;
}

void TWTSSessionData::UpdateSessionInfoEx(const platform::WtsInfoExLevel1& sessionInfoEx)
{
    UpdateSessionInfoEx(sessionInfoEx, TLocalTimeConversion());
}

void TWTSSessionData::UpdateSessionInfoEx(const platform::WtsInfoExLevel1& sessionInfoEx,
                                          const TLocalTimeConversion& times)
{
    using namespace WTSTypes;
    SessionName = Cut(sessionInfoEx.WinStationName, MaxWinStationName);
    UserName = Cut(sessionInfoEx.UserName, MaxUserName);
    DomainName = Cut(sessionInfoEx.DomainName, MaxDomainName);
    IncomingBytes = sessionInfoEx.Traffic.IncomingBytes;
    OutgoingBytes = sessionInfoEx.Traffic.OutgoingBytes;
    IncomingFrames = sessionInfoEx.Traffic.IncomingFrames;
    OutgoingFrames = sessionInfoEx.Traffic.OutgoingFrames;
    IncomingCompressedBytes = sessionInfoEx.Traffic.IncomingCompressedBytes;
    OutgoingCompressedBytes = sessionInfoEx.Traffic.OutgoingCompressedBytes;
    CopyTimes(sessionInfoEx.Times, times, ConnectTime, DisconnectTime, LastInputTime, LogonTime, CurrentTime);
    SessionFlags = sessionInfoEx.SessionFlags;
}

TWTSUserData TWTSUserData::Create(const TWTSSessionData& sessionData)
{
    TWTSUserData data;
    data.UserName = sessionData.UserName;
    data.DomainName = sessionData.DomainName;
    data.SessionId = sessionData.SessionId;
    data.SessionName = sessionData.SessionName;
    data.State = sessionData.State;
    data.StateStr = sessionData.StateStr;
    data.HostName = sessionData.HostName;
    data.FarmName = sessionData.FarmName;
    data.IncomingBytes = sessionData.IncomingBytes;
    data.OutgoingBytes = sessionData.OutgoingBytes;
    data.IncomingFrames = sessionData.IncomingFrames;
    data.OutgoingFrames = sessionData.OutgoingFrames;
    data.IncomingCompressedBytes = sessionData.IncomingCompressedBytes;
    data.OutgoingCompressedBytes = sessionData.OutgoingCompressedBytes;
    data.ConnectTime = sessionData.ConnectTime;
    data.DisconnectTime = sessionData.DisconnectTime;
    data.LastInputTime = sessionData.LastInputTime;
    data.LogonTime = sessionData.LogonTime;
    data.CurrentTime = sessionData.CurrentTime;
    data.UpdateStatsFromSession(sessionData);
    return data;
}

void TWTSUserData::UpdateClientInfo(const platform::WtsClientInfo& clientInfo)
{
    using namespace WTSTypes;
    ClientName = Cut(clientInfo.ClientName, MaxClientName);
    WorkDirectory = Cut(clientInfo.WorkDirectory, MaxPath);
    InitialProgram = Cut(clientInfo.InitialProgram, MaxPath);
    ClientDirectory = Cut(clientInfo.ClientDirectory, MaxPath);
    DeviceId = Cut(clientInfo.DeviceId, MaxPath);
    EncryptionLevel = clientInfo.EncryptionLevel;
    HRes = clientInfo.HRes;
    VRes = clientInfo.VRes;
    ColorDepth = clientInfo.ColorDepth;
    ClientBuildNumber = clientInfo.ClientBuildNumber;
    ClientHardwareId = clientInfo.ClientHardwareId;
    ClientProductId = clientInfo.ClientProductId;
    OutBufCountHost = clientInfo.OutBufCountHost;
    OutBufCountClient = clientInfo.OutBufCountClient;
    OutBufLength = clientInfo.OutBufLength;
    ClientDisplay =
        HRes == 0 ? QString() : Format(QStringLiteral("%d x %d, %s"), {HRes, VRes, ColorDepthToStr(ColorDepth)});
    ClientBuildNumberStr = ClientBuildToProtocolText(ClientBuildNumber);
    ClientAddress = GetFormattedIPAddress(clientInfo);
}

void TWTSUserData::UpdateStatsFromSession(const TWTSSessionData& sessionData)
{
    static_cast<TWTSSessionStats&>(*this) = static_cast<const TWTSSessionStats&>(sessionData);
}

TWTSProcessData TWTSProcessData::Create(const platform::WtsProcessInfoEx& processInfoEx)
{
    TWTSProcessData data;
    data.SessionId = processInfoEx.SessionId;
    data.ProcessId = processInfoEx.ProcessId;
    data.ProcessName = QString::fromStdU16String(processInfoEx.ProcessName);
    data.NumberOfThreads = processInfoEx.NumberOfThreads;
    data.HandleCount = processInfoEx.HandleCount;
    data.PagefileUsage = processInfoEx.PagefileUsage;
    data.PeakPagefileUsage = processInfoEx.PeakPagefileUsage;
    data.MemoryUsage = processInfoEx.WorkingSetSize;
    data.PeakWorkingSetSize = processInfoEx.PeakWorkingSetSize;
    data.UserTime = processInfoEx.UserTime;
    data.KernelTime = processInfoEx.KernelTime;
    data.CPUTime = data.UserTime + data.KernelTime;
    if (data.ProcessId == 0 || data.ProcessId == 4)
    {
        // The idle process and the kernel have no owner to look up: they run as the local system.
        data.UserSidString = QString::fromUtf16(WTSTypes::LocalSystemSidText);
        data.UserName = CachedAccountName(data.UserSidString);
    }
    else
    {
        data.UserSidString = SidToString(processInfoEx.UserSid);
        data.UserName = SidToAccountName(processInfoEx.UserSid, data.UserSidString);
    }
    return data;
}

double PercentOf(uint64_t a, uint64_t b)
{
    return b == 0 ? 0.0 : double(a) / double(b) * 100.0;
}

double MedianOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double CalcConnectionQualityScore(double loss, double frameQuality, double retransmission, double skippedNetwork)
{
    if (loss == 0 && frameQuality == 0 && retransmission == 0 && skippedNetwork == 0)
        return 0;
    const double s1 = std::max(0.01, 100 * std::exp(-0.3 * loss));
    double sum = 0.3 * std::log(s1);
    double weight = 0.3;
    if (frameQuality > 0)
    {
        const double q = frameQuality / 100;
        const double s2 = std::max(0.01, q * q * 100);
        sum += 0.3 * std::log(s2);
        weight += 0.3;
    }
    const double s3 = std::max(0.01, 100 * std::exp(-0.2 * retransmission));
    sum += 0.2 * std::log(s3);
    weight += 0.2;
    const double s4 = std::max(0.01, 100 * std::exp(-0.5 * skippedNetwork));
    sum += 0.2 * std::log(s4);
    weight += 0.2;
    return std::clamp(std::exp(sum / weight), 0.0, 100.0);
}

TConnectionQuality ScoreToConnectionQuality(double score)
{
    if (score >= 75)
        return 4;
    if (score >= 50)
        return 3;
    if (score >= 25)
        return 2;
    return 1;
}
