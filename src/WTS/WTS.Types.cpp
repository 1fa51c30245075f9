/*
 * Fills session, user and process records from the platform's structures and rates a session's
 * connection. The records are made to be reused: an assignment overwrites the numbers but keeps a
 * text that has not changed. For a session, Assign comes first and resets what UpdateSessionInfoEx
 * then supplies; AssignSession carries the result into a user record, and UpdateClientInfo adds
 * the client's part. The scoring functions at the end work on their arguments alone.
 */
#include "WTS.Types.h"

#include "Common.Format.h"
#include "Common.SidCache.h"
#include "Common.TimeUtils.h"
#include "Common.UnicodeText.h"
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

// The result is a view into text and must not outlive it. The length counts UTF-16 units: 25 units
// with a limit of 21 give the first 21, and a shorter text passes whole.
QStringView CutView(const std::u16string& text, int maxLength)
{
    return QStringView(text.data(), qsizetype(std::min(text.size(), size_t(maxLength))));
}

// Assigns a text that is most often the very same one already held, without touching its count.
void AssignShared(QString& field, const QString& value)
{
    // The test asks about the buffer, not the letters: an equal text in another buffer is still
    // assigned, so that the field ends up sharing the value's.
    if (!field.isSharedWith(value) || field.constData() != value.constData() || field.size() != value.size())
        field = value;
}

// Records are updated in place every refresh: a text that reads the same keeps its string, so
// nothing is allocated for it (and a snapshot holding the old string keeps sharing it).
void AssignText(QString& field, QStringView text)
{
    if (field != text)
        field = text.toString();
}

void AssignText(QString& field, const std::u16string& text)
{
    AssignText(field, QStringView(text.data(), qsizetype(text.size())));
}

void AssignCut(QString& field, const std::u16string& text, int maxLength)
{
    AssignText(field, CutView(text, maxLength));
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
    // Levels start at 1 and the array at 0: level 3 reads names[2], signal-good. A level outside 1
    // to 4 gives a null string and reads no element.
    return quality >= 1 && quality <= 4 ? QString::fromLatin1(names[quality - 1]) : QString();
}

TCollectFailure TimeoutFailure()
{
    return TCollectFailure{TCollectGroup::cgTimeout, 1460, false};
}

TWTSSessionData TWTSSessionData::Create(const platform::WtsSessionInfo1& sessionInfo)
{
    TWTSSessionData data;
    data.Assign(sessionInfo);
    return data;
}

// Makes the state's text for this one session; with many sessions, the overload that takes the
// text lets those in one state share a single string.
void TWTSSessionData::Assign(const platform::WtsSessionInfo1& sessionInfo)
{
    Assign(sessionInfo, ConnectStateToDisplayText(sessionInfo.State));
}

void TWTSSessionData::Assign(const platform::WtsSessionInfo1& sessionInfo, const QString& stateText)
{
    using namespace WTSTypes;
    // Resets the base part alone; figures left from the record's last use would otherwise pass for
    // this refresh's.
    static_cast<TWTSSessionStats&>(*this) = TWTSSessionStats();
    SessionId = sessionInfo.SessionId;
    AssignText(SessionName, sessionInfo.SessionName);
    ExecEnvId = sessionInfo.ExecEnvId;
    AssignText(HostName, sessionInfo.HostName);
    AssignText(UserName, sessionInfo.UserName);
    AssignText(DomainName, sessionInfo.DomainName);
    AssignText(FarmName, sessionInfo.FarmName);
    State = sessionInfo.State;
    AssignShared(StateStr, stateText);
    // From here on come the fields that UpdateSessionInfoEx fills in. Calling it before Assign
    // would lose its values, and where it is not called the fields keep these blanks.
    SessionFlags = -1;
    IncomingBytes = 0;
    OutgoingBytes = 0;
    IncomingFrames = 0;
    OutgoingFrames = 0;
    IncomingCompressedBytes = 0;
    OutgoingCompressedBytes = 0;
    ConnectTime = 0;
    DisconnectTime = 0;
    LastInputTime = 0;
    LogonTime = 0;
    CurrentTime = 0;
}

void TWTSSessionData::UpdateSessionInfoEx(const platform::WtsInfoExLevel1& sessionInfoEx)
{
    UpdateSessionInfoEx(sessionInfoEx, TLocalTimeConversion());
}

void TWTSSessionData::UpdateSessionInfoEx(const platform::WtsInfoExLevel1& sessionInfoEx,
                                          const TLocalTimeConversion& times)
{
    using namespace WTSTypes;
    AssignCut(SessionName, sessionInfoEx.WinStationName, MaxWinStationName);
    AssignCut(UserName, sessionInfoEx.UserName, MaxUserName);
    AssignCut(DomainName, sessionInfoEx.DomainName, MaxDomainName);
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
    data.AssignSession(sessionData);
    return data;
}

// Leaves the client fields alone: a record reused for another session needs UpdateClientInfo or
// ClearClientInfo as well, or it would keep the former client's details.
void TWTSUserData::AssignSession(const TWTSSessionData& sessionData)
{
    using namespace WTSTypes;
    AssignShared(UserName, sessionData.UserName);
    AssignShared(DomainName, sessionData.DomainName);
    SessionId = sessionData.SessionId;
    AssignShared(SessionName, sessionData.SessionName);
    State = sessionData.State;
    AssignShared(StateStr, sessionData.StateStr);
    AssignShared(HostName, sessionData.HostName);
    AssignShared(FarmName, sessionData.FarmName);
    IncomingBytes = sessionData.IncomingBytes;
    OutgoingBytes = sessionData.OutgoingBytes;
    IncomingFrames = sessionData.IncomingFrames;
    OutgoingFrames = sessionData.OutgoingFrames;
    IncomingCompressedBytes = sessionData.IncomingCompressedBytes;
    OutgoingCompressedBytes = sessionData.OutgoingCompressedBytes;
    ConnectTime = sessionData.ConnectTime;
    DisconnectTime = sessionData.DisconnectTime;
    LastInputTime = sessionData.LastInputTime;
    LogonTime = sessionData.LogonTime;
    CurrentTime = sessionData.CurrentTime;
    UpdateStatsFromSession(sessionData);
}

void TWTSUserData::UpdateClientInfo(const platform::WtsClientInfo& clientInfo)
{
    using namespace WTSTypes;
    AssignCut(ClientName, clientInfo.ClientName, MaxClientName);
    AssignCut(WorkDirectory, clientInfo.WorkDirectory, MaxPath);
    AssignCut(InitialProgram, clientInfo.InitialProgram, MaxPath);
    AssignCut(ClientDirectory, clientInfo.ClientDirectory, MaxPath);
    AssignCut(DeviceId, clientInfo.DeviceId, MaxPath);
    EncryptionLevel = clientInfo.EncryptionLevel;
    // The display and build texts follow from the numbers alone: made again only when one changed.
    // ClientDisplay is empty exactly when HRes is 0, so a record without client fields fits too.
    if (HRes != clientInfo.HRes || VRes != clientInfo.VRes || ColorDepth != clientInfo.ColorDepth ||
        ClientDisplay.isEmpty() != (clientInfo.HRes == 0))
    {
        HRes = clientInfo.HRes;
        VRes = clientInfo.VRes;
        ColorDepth = clientInfo.ColorDepth;
        ClientDisplay =
            HRes == 0 ? QString() : Format(QStringLiteral("%d x %d, %s"), {HRes, VRes, ColorDepthToStr(ColorDepth)});
    }
    // The second test is reached with equal numbers, so it catches a text that does not fit its
    // number, such as an empty one for a nonzero build.
    if (ClientBuildNumber != clientInfo.ClientBuildNumber || ClientBuildNumberStr.isEmpty() != (ClientBuildNumber == 0))
    {
        ClientBuildNumber = clientInfo.ClientBuildNumber;
        ClientBuildNumberStr = ClientBuildToProtocolText(ClientBuildNumber);
    }
    ClientHardwareId = clientInfo.ClientHardwareId;
    ClientProductId = clientInfo.ClientProductId;
    OutBufCountHost = clientInfo.OutBufCountHost;
    OutBufCountClient = clientInfo.OutBufCountClient;
    OutBufLength = clientInfo.OutBufLength;
    // The address text is made again only when the address changed.
    std::array<uint16_t, 8> groups;
    std::copy_n(clientInfo.ClientAddress.begin(), groups.size(), groups.begin());
    // The family counts as well as the groups, since the same groups can read differently under
    // another family.
    if (ClientAddressFamily != clientInfo.ClientAddressFamily || ClientAddressGroups != groups)
    {
        ClientAddressFamily = clientInfo.ClientAddressFamily;
        ClientAddressGroups = groups;
        AssignText(ClientAddress, GetFormattedIPAddress(clientInfo));
    }
}

void TWTSUserData::ClearClientInfo()
{
    // Empty client information gives exactly the fields of a record that never had any.
    UpdateClientInfo(platform::WtsClientInfo());
}

void TWTSUserData::UpdateStatsFromSession(const TWTSSessionData& sessionData)
{
    // The casts pick out the shared base, so the rest of the user record is untouched. The figures
    // are copied by value: ones computed for the session later need another call.
    static_cast<TWTSSessionStats&>(*this) = static_cast<const TWTSSessionStats&>(sessionData);
}

TWTSProcessData TWTSProcessData::Create(const platform::WtsProcessInfoEx& processInfoEx)
{
    TWTSProcessData data;
    // Decided by the process id, without reading the SID that came with the process; such a
    // process gets the LocalSystem SID and that account's cached name.
    if (RunsAsLocalSystem(processInfoEx.ProcessId))
    {
        const QString sidString = LocalSystemSidText();
        data.Assign(processInfoEx, sidString, CachedAccountName(sidString));
    }
    else
    {
        const QString sidString = SidToString(processInfoEx.UserSid);
        data.Assign(processInfoEx, sidString, SidToAccountName(processInfoEx.UserSid, sidString));
    }
    return data;
}

void TWTSProcessData::Assign(const platform::WtsProcessInfoEx& processInfoEx, const QString& userSidString,
                             const QString& userName)
{
    SessionId = processInfoEx.SessionId;
    ProcessId = processInfoEx.ProcessId;
    WTSTypes::AssignText(ProcessName, processInfoEx.ProcessName);
    // The owner texts are shared by every process of an owner: most assignments find them already.
    WTSTypes::AssignShared(UserSidString, userSidString);
    NumberOfThreads = processInfoEx.NumberOfThreads;
    HandleCount = processInfoEx.HandleCount;
    PagefileUsage = processInfoEx.PagefileUsage;
    PeakPagefileUsage = processInfoEx.PeakPagefileUsage;
    PeakWorkingSetSize = processInfoEx.PeakWorkingSetSize;
    UserTime = processInfoEx.UserTime;
    KernelTime = processInfoEx.KernelTime;
    CPUTime = UserTime + KernelTime;
    WTSTypes::AssignShared(UserName, userName);
    // These three are not taken from the platform's record and have to be worked out again after
    // every Assign. A snapshot diffed before that would report them as having fallen to 0.
    CPUUsage = 0;
    MemoryUsagePercent = 0;
    PeakMemoryUsagePercent = 0;
    MemoryUsage = processInfoEx.WorkingSetSize;
}

QString TWTSProcessData::LocalSystemSidText()
{
    return Utf16Text(WTSTypes::LocalSystemSidText);
}

// Sorts its own copy, so the caller's list keeps its order. The list must not be empty. For 4, 1,
// 3 the result is 3; for 4, 1, 3, 2 it is (2 + 3) / 2 = 2.5.
double MedianOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A weighted geometric mean of up to four part scores, so one bad part drags the whole down
// further than an ordinary average would. With a frame quality of 100, a retransmission of 5 and
// the others 0, the parts are 100, 100, 36.8 and 100, and the result is 100 * exp(-0.2) = 81.9.
double CalcConnectionQualityScore(double loss, double frameQuality, double retransmission, double skippedNetwork)
{
    // All zeros are taken as nothing measured; the formula below would turn them into a perfect
    // 100.
    if (loss == 0 && frameQuality == 0 && retransmission == 0 && skippedNetwork == 0)
        return 0;
    // The floor keeps the logarithm finite: from a loss of about 31 on, the exponential falls
    // below 0.01.
    const double s1 = std::max(0.01, 100 * std::exp(-0.3 * loss));
    double sum = 0.3 * std::log(s1);
    double weight = 0.3;
    // Zero stands for no figure, so this part is left out together with its weight. A quality of
    // 80 gives 0.8 * 0.8 * 100 = 64.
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
    // Dividing by the weights actually used keeps the scale at 100 when the frame quality is left
    // out: a retransmission of 5 alone gives 100 * exp(-0.2 / 0.7) = 75.1. The clamp cuts off what
    // rounding or a quality above 100 would add.
    return std::clamp(std::exp(sum / weight), 0.0, 100.0);
}

// The lower bounds are inclusive: 75 gives 4 and 74.9 gives 3. The score 0 for nothing measured
// also lands on 1, so a caller that cares has to tell it apart beforehand.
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
