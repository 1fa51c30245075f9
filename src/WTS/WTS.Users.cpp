#include "WTS.Users.h"

#include "Common.AsciiText.h"
#include "Common.Format.h"
#include "Common.FormatUtils.h"
#include "Common.SidCache.h"
#include "Common.TimeUtils.h"
#include "ComputerList.Settings.h"
#include "ComputerList.Utils.h"
#include "LangChanger.Core.h"
#include "WTS.Servers.h"
#include "WTS.TextKeys.h"

namespace WTSUsers
{
// Milliseconds from a local time to now; 0 when the time is 0 or lies in the future.
int64_t MillisecondsSince(TDateTime time, TDateTime now)
{
    if (time == 0 || time > now)
        return 0;
    return MillisecondsBetween(now, time);
}
} // namespace WTSUsers

using namespace WTSUsers;

// ---------------------------------------------------------------------------------------------------------------------
// TWTSUser

void TWTSUser::AssignFromData(const TWTSUserData& data)
{
    const bool searched = data.UserName != FWTSUserData.UserName || data.DomainName != FWTSUserData.DomainName ||
                          data.SessionName != FWTSUserData.SessionName || data.HostName != FWTSUserData.HostName ||
                          data.ClientName != FWTSUserData.ClientName ||
                          data.ClientAddress != FWTSUserData.ClientAddress;
    const bool first = !FAssigned;
    FAssigned = true;
    if (first || data.State != FWTSUserData.State)
        FStateName = ConnectStateName(data.State);
    FWTSUserData = data;
    FLockedText = IsLocked() ? TLangChanger::T(QStringLiteral("Locked")) : QString();
    RecordUsageSample();
    if (searched || first)
    {
        FUserKey = FWTSUserData.DomainName.isEmpty()
                       ? CaseFoldedTextKey(FWTSUserData.UserName)
                       : CaseFoldedTextKey(FWTSUserData.DomainName, u'\\', FWTSUserData.UserName);
        FAddressKey = CaseFoldedTextKey(FWTSUserData.ClientAddress);
        InvalidateSearchText();
        RenameSeries();
    }
}

void TWTSUser::AssignChangedFromData(const TWTSUserData& data, TColumnMask columns)
{
    if (!AssignNumbersFromData(data, columns))
        AssignFromData(data);
}

bool TWTSUser::AssignNumbersFromData(const TWTSUserData& data, TColumnMask columns)
{
    // Columns whose values are the session's statistics or its four times. A change of state
    // always names the state column, and the unshown fields (bit 63) hold a text: both copy all.
    constexpr TColumnMask numberColumns =
        ColumnBit(ucProcessCount) | ColumnBit(ucCPUUsage) | ColumnBit(ucMemoryUsage) | ColumnBit(ucMemoryPercent) |
        ColumnBit(ucLogonTime) | ColumnBit(ucConnectTime) | ColumnBit(ucDisconnectTime) | ColumnBit(ucLastInputTime) |
        ColumnBit(ucIdleTime) | ColumnBit(ucRdpReceived) | ColumnBit(ucRdpSent) | ColumnBit(ucTcpRtt) |
        ColumnBit(ucTcpBandwidth) | ColumnBit(ucOutputFps) | ColumnBit(ucInputFps) | ColumnBit(ucFrameQuality) |
        ColumnBit(ucLossRate) | ColumnBit(ucRetransmissionRate) | ColumnBit(ucFecRate) | ColumnBit(ucSkippedClient) |
        ColumnBit(ucSkippedNetwork) | ColumnBit(ucSkippedServer) | ColumnBit(ucEncodingTime) | ColumnBit(ucHandles) |
        ColumnBit(ucThreads) | ColumnBit(ucSessionDuration) | ColumnBit(ucConnectedTime) |
        ColumnBit(ucConnectionQuality) | ColumnBit(ucLocked);
    if (!FAssigned || (columns & ~numberColumns))
        return false;
    static_cast<TWTSSessionStats&>(FWTSUserData) = data;
    FWTSUserData.LogonTime = data.LogonTime;
    FWTSUserData.ConnectTime = data.ConnectTime;
    FWTSUserData.DisconnectTime = data.DisconnectTime;
    FWTSUserData.LastInputTime = data.LastInputTime;
    FLockedText = IsLocked() ? TLangChanger::T(QStringLiteral("Locked")) : QString();
    RecordUsageSample();
    return true;
}

QString TWTSUser::SeriesName() const
{
    return FWTSUserData.UserName + u'@' + ServerName();
}

void TWTSUser::SetServer(TWTServer* serverObj, IServerInfo* server)
{
    FServerObj = serverObj;
    FServer = server;
    FServerNameText = ServerName();
    InvalidateSearchText();
}

QString TWTSUser::ServerName() const
{
    return FServer ? FServer->ServerName() : QString();
}

QString TWTSUser::ServerDescription() const
{
    return FServer ? FServer->ServerDescription() : QString();
}

QString TWTSUser::ServerNameAndDescription() const
{
    return FormatCaption(ServerName(), ServerDescription(), GetComputerCaptionStyle());
}

int64_t TWTSUser::IdleTime() const
{
    return IdleTimeAt(Now());
}

int64_t TWTSUser::IdleTimeAt(TDateTime now) const
{
    return MillisecondsSince(FWTSUserData.LastInputTime, now);
}

int64_t TWTSUser::SessionDuration() const
{
    return MillisecondsSince(FWTSUserData.LogonTime, Now());
}

int64_t TWTSUser::ConnectedTime() const
{
    return IsDisconnected() ? 0 : MillisecondsSince(FWTSUserData.ConnectTime, Now());
}

bool TWTSUser::IsConnected() const
{
    return FWTSUserData.State == WTSActive || FWTSUserData.State == WTSConnected;
}

bool TWTSUser::IsDisconnected() const
{
    return FWTSUserData.State == WTSDisconnected;
}

bool TWTSUser::IsLocked() const
{
    return IsConnected() && FWTSUserData.SessionFlags == 0;
}

bool TWTSUser::IsIdle(uint32_t thresholdMs) const
{
    return IsIdleAt(thresholdMs, Now());
}

bool TWTSUser::IsIdleAt(uint32_t thresholdMs, TDateTime now) const
{
    return FWTSUserData.State == WTSActive && MillisecondsSince(FWTSUserData.LastInputTime, now) > int64_t(thresholdMs);
}

QString TWTSUser::DisplayName() const
{
    if (!FWTSUserData.UserName.isEmpty())
        return FWTSUserData.UserName;
    if (!FWTSUserData.SessionName.isEmpty())
        return FWTSUserData.SessionName;
    return Format(TLangChanger::T(QStringLiteral("Session %d")), {FWTSUserData.SessionId});
}

QString TWTSUser::GetColumnImageName(int column) const
{
    if (column != ucUserName)
        return QString();
    return IsConnected() ? QStringLiteral("user") : QStringLiteral("user_Disabled");
}

QString TWTSUser::GetColumnStateImageName(int column) const
{
    if (column != ucConnectionQuality || !IsConnected() || !(FWTSUserData.ConnectionQualityScore > 0))
        return QString();
    return ConnectionQualityImageName(FWTSUserData.ConnectionQuality);
}

void TWTSUser::UpdateSeriesValues(TDateTime time)
{
    const TWTSUserData& d = FWTSUserData;
    Series()->AddPoint(time, {{QStringLiteral("cpu"), d.CPUUsage},
                              {QStringLiteral("memory"), double(d.MemoryUsage)},
                              {QStringLiteral("memory_percent"), d.MemoryUsagePercent},
                              {QStringLiteral("processes"), double(d.CountProcesses)},
                              {QStringLiteral("bytes_in"), d.RDPReceivedRate},
                              {QStringLiteral("bytes_out"), d.RDPSendRate},
                              {QStringLiteral("tcp_rtt"), d.TcpRtt},
                              {QStringLiteral("tcp_bandwidth"), d.TcpBandwidth},
                              {QStringLiteral("output_fps"), d.OutputFps},
                              {QStringLiteral("input_fps"), d.InputFps},
                              {QStringLiteral("frame_quality"), d.FrameQuality},
                              {QStringLiteral("loss_rate"), d.LossRate},
                              {QStringLiteral("retransmission_rate"), d.RetransmissionRate},
                              {QStringLiteral("fec_rate"), d.FecRate},
                              {QStringLiteral("frames_skipped_client"), d.FramesSkippedClient},
                              {QStringLiteral("frames_skipped_network"), d.FramesSkippedNetwork},
                              {QStringLiteral("frames_skipped_server"), d.FramesSkippedServer},
                              {QStringLiteral("avg_encoding_time"), d.AvgEncodingTime},
                              {QStringLiteral("handles"), double(d.HandleCount)},
                              {QStringLiteral("threads"), double(d.ThreadCount)},
                              {QStringLiteral("connection_quality"), d.ConnectionQualityScore}});
}

QString TWTSUser::GetTextForColumn(int column) const
{
    const TWTSUserData& d = FWTSUserData;
    const auto positive = [](const char* format, double value)
    { return value > 0 ? EntityNumberText(format, value) : QString(); };
    const auto nonZero = [](const char* format, double value)
    { return IsZeroValue(value) ? QString() : EntityNumberText(format, value); };
    const auto count = [](uint32_t value) { return value ? QString::number(value) : QString(); };
    switch (column)
    {
    case ucUserName:
        return d.UserName;
    case ucDomainName:
        return d.DomainName;
    case ucProcessCount:
        return QString::number(d.CountProcesses);
    case ucCPUUsage:
        return FormatPercent(d.CPUUsage, true, true);
    case ucMemoryUsage:
        return EntitySizeText(double(d.MemoryUsage), true);
    case ucMemoryPercent:
        return FormatPercent(d.MemoryUsagePercent, true, true);
    case ucSessionId:
        return QString::number(d.SessionId);
    case ucSessionName:
        return d.SessionName;
    case ucState:
        return d.StateStr;
    case ucServer:
        return ServerNameAndDescription();
    case ucHostName:
        return d.HostName;
    case ucFarmName:
        return d.FarmName;
    case ucLogonTime:
        return EntityDateTimeText(d.LogonTime);
    case ucConnectTime:
        return EntityDateTimeText(d.ConnectTime);
    case ucDisconnectTime:
        return EntityDateTimeText(d.DisconnectTime);
    case ucLastInputTime:
        return EntityDateTimeText(d.LastInputTime);
    case ucIdleTime:
        return FormatDurationMs(IdleTime());
    case ucRdpReceived:
        return EntitySpeedText(d.RDPReceivedRate, true);
    case ucRdpSent:
        return EntitySpeedText(d.RDPSendRate, true);
    case ucClientName:
        return d.ClientName;
    case ucClientAddress:
        return d.ClientAddress;
    case ucClientType:
        return d.ClientBuildNumberStr;
    case ucClientDisplay:
        return d.ClientDisplay;
    case ucClientDirectory:
        return d.ClientDirectory;
    case ucWorkDirectory:
        return d.WorkDirectory;
    case ucInitialProgram:
        return d.InitialProgram;
    case ucTcpRtt:
        return positive("%.0f ms", d.TcpRtt);
    case ucTcpBandwidth:
        return d.TcpBandwidth > 0 ? EntitySpeedText(d.TcpBandwidth, false) : QString();
    case ucOutputFps:
        return positive("%.1f fps", d.OutputFps);
    case ucInputFps:
        return positive("%.1f fps", d.InputFps);
    case ucFrameQuality:
        return positive("%.0f%%", d.FrameQuality);
    case ucLossRate:
        return nonZero("%.1f%%", d.LossRate);
    case ucRetransmissionRate:
        return nonZero("%.1f%%", d.RetransmissionRate);
    case ucFecRate:
        return nonZero("%.1f%%", d.FecRate);
    case ucSkippedClient:
        return nonZero("%.1f", d.FramesSkippedClient);
    case ucSkippedNetwork:
        return nonZero("%.1f", d.FramesSkippedNetwork);
    case ucSkippedServer:
        return nonZero("%.1f", d.FramesSkippedServer);
    case ucEncodingTime:
        return nonZero("%.1f ms", d.AvgEncodingTime);
    case ucHandles:
        return count(d.HandleCount);
    case ucThreads:
        return count(d.ThreadCount);
    case ucSessionDuration:
        return FormatDurationMs(SessionDuration());
    case ucConnectedTime:
        return FormatDurationMs(ConnectedTime());
    case ucConnectionQuality:
        return d.ConnectionQualityScore > 0 ? FormatPercent(d.ConnectionQualityScore, true, true) : QString();
    case ucLocked:
        return FLockedText;
    default:
        return QString();
    }
}

QVariant TWTSUser::SortValue(int column) const
{
    const TWTSUserData& d = FWTSUserData;
    switch (column)
    {
    case ucProcessCount:
        return d.CountProcesses;
    case ucCPUUsage:
        return d.CPUUsage;
    case ucMemoryUsage:
        return qulonglong(d.MemoryUsage);
    case ucMemoryPercent:
        return d.MemoryUsagePercent;
    case ucSessionId:
        return d.SessionId;
    case ucState:
        return d.State;
    case ucLogonTime:
        return d.LogonTime;
    case ucConnectTime:
        return d.ConnectTime;
    case ucDisconnectTime:
        return d.DisconnectTime;
    case ucLastInputTime:
        return d.LastInputTime;
    case ucIdleTime:
        return qlonglong(IdleTime());
    case ucRdpReceived:
        return d.RDPReceivedRate;
    case ucRdpSent:
        return d.RDPSendRate;
    case ucClientType:
        return d.ClientBuildNumber;
    case ucClientDisplay:
        return d.HRes;
    case ucTcpRtt:
        return d.TcpRtt;
    case ucTcpBandwidth:
        return d.TcpBandwidth;
    case ucOutputFps:
        return d.OutputFps;
    case ucInputFps:
        return d.InputFps;
    case ucFrameQuality:
        return d.FrameQuality;
    case ucLossRate:
        return d.LossRate;
    case ucRetransmissionRate:
        return d.RetransmissionRate;
    case ucFecRate:
        return d.FecRate;
    case ucSkippedClient:
        return d.FramesSkippedClient;
    case ucSkippedNetwork:
        return d.FramesSkippedNetwork;
    case ucSkippedServer:
        return d.FramesSkippedServer;
    case ucEncodingTime:
        return d.AvgEncodingTime;
    case ucHandles:
        return d.HandleCount;
    case ucThreads:
        return d.ThreadCount;
    case ucSessionDuration:
        return qlonglong(SessionDuration());
    case ucConnectedTime:
        return qlonglong(ConnectedTime());
    case ucConnectionQuality:
        return d.ConnectionQualityScore;
    case ucLocked:
        return IsLocked();
    default:
        return LowerAscii(GetTextForColumn(column));
    }
}

bool TWTSUser::SortNumber(int column, double& value) const
{
    // The numeric columns sort by their value alone; the text columns by Compare.
    const QVariant sortValue = SortValue(column);
    if (sortValue.typeId() == QMetaType::QString || !sortValue.isValid())
        return false;
    value = sortValue.toDouble();
    return true;
}

bool TWTSUser::SortText(int column, QString& text) const
{
    const TWTSUserData& d = FWTSUserData;
    switch (column)
    {
    case ucUserName:
        text = d.UserName;
        return true;
    case ucDomainName:
        text = d.DomainName;
        return true;
    case ucSessionName:
        text = d.SessionName;
        return true;
    case ucHostName:
        text = d.HostName;
        return true;
    case ucFarmName:
        text = d.FarmName;
        return true;
    case ucClientName:
        text = d.ClientName;
        return true;
    case ucClientAddress:
        text = d.ClientAddress;
        return true;
    case ucClientDirectory:
        text = d.ClientDirectory;
        return true;
    case ucWorkDirectory:
        text = d.WorkDirectory;
        return true;
    case ucInitialProgram:
        text = d.InitialProgram;
        return true;
    default:
        return false;
    }
}

int TWTSUser::Compare(const TWTSEntity& other, int column) const
{
    if (other.Kind() != TEntityKind::ekUser)
        return 0;
    const TWTSUserData& a = FWTSUserData;
    const TWTSUserData& b = static_cast<const TWTSUser&>(other).FWTSUserData;
    const auto& o = static_cast<const TWTSUser&>(other);
    int result = 0;
    switch (column)
    {
    case ucUserName:
        return CompareTextAsciiCI(a.UserName, b.UserName);
    case ucDomainName:
        result = CompareTextAsciiCI(a.DomainName, b.DomainName);
        break;
    case ucProcessCount:
        result = CompareValues(a.CountProcesses, b.CountProcesses);
        break;
    case ucCPUUsage:
        result = CompareValues(a.CPUUsage, b.CPUUsage);
        break;
    case ucMemoryUsage:
        result = CompareValues(a.MemoryUsage, b.MemoryUsage);
        break;
    case ucMemoryPercent:
        result = CompareValues(a.MemoryUsagePercent, b.MemoryUsagePercent);
        break;
    case ucSessionId:
        result = CompareValues(a.SessionId, b.SessionId);
        break;
    case ucSessionName:
        result = CompareTextAsciiCI(a.SessionName, b.SessionName);
        break;
    case ucState:
        result = CompareValues(a.State, b.State);
        break;
    case ucServer:
        result = CompareTextAsciiCI(ServerNameAndDescription(), o.ServerNameAndDescription());
        break;
    case ucHostName:
        result = CompareTextAsciiCI(a.HostName, b.HostName);
        break;
    case ucFarmName:
        result = CompareTextAsciiCI(a.FarmName, b.FarmName);
        break;
    case ucLogonTime:
        result = CompareValues(a.LogonTime, b.LogonTime);
        break;
    case ucConnectTime:
        result = CompareValues(a.ConnectTime, b.ConnectTime);
        break;
    case ucDisconnectTime:
        result = CompareValues(a.DisconnectTime, b.DisconnectTime);
        break;
    case ucLastInputTime:
        result = CompareValues(a.LastInputTime, b.LastInputTime);
        break;
    case ucIdleTime:
    {
        // One clock reading serves every comparison of a sort.
        const TDateTime now = EntityNow();
        result = CompareValues(MillisecondsSince(a.LastInputTime, now), MillisecondsSince(b.LastInputTime, now));
        break;
    }
    case ucRdpReceived:
        result = CompareValues(a.RDPReceivedRate, b.RDPReceivedRate);
        break;
    case ucRdpSent:
        result = CompareValues(a.RDPSendRate, b.RDPSendRate);
        break;
    case ucClientName:
        result = CompareTextAsciiCI(a.ClientName, b.ClientName);
        break;
    case ucClientAddress:
        result = CompareTextAsciiCI(a.ClientAddress, b.ClientAddress);
        break;
    case ucClientType:
        result = CompareValues(a.ClientBuildNumber, b.ClientBuildNumber);
        break;
    case ucClientDisplay:
        result = CompareValues(a.HRes, b.HRes);
        break;
    case ucClientDirectory:
        result = CompareTextAsciiCI(a.ClientDirectory, b.ClientDirectory);
        break;
    case ucWorkDirectory:
        result = CompareTextAsciiCI(a.WorkDirectory, b.WorkDirectory);
        break;
    case ucInitialProgram:
        result = CompareTextAsciiCI(a.InitialProgram, b.InitialProgram);
        break;
    case ucTcpRtt:
        result = CompareValues(a.TcpRtt, b.TcpRtt);
        break;
    case ucTcpBandwidth:
        result = CompareValues(a.TcpBandwidth, b.TcpBandwidth);
        break;
    case ucOutputFps:
        result = CompareValues(a.OutputFps, b.OutputFps);
        break;
    case ucInputFps:
        result = CompareValues(a.InputFps, b.InputFps);
        break;
    case ucFrameQuality:
        result = CompareValues(a.FrameQuality, b.FrameQuality);
        break;
    case ucLossRate:
        result = CompareValues(a.LossRate, b.LossRate);
        break;
    case ucRetransmissionRate:
        result = CompareValues(a.RetransmissionRate, b.RetransmissionRate);
        break;
    case ucFecRate:
        result = CompareValues(a.FecRate, b.FecRate);
        break;
    case ucSkippedClient:
        result = CompareValues(a.FramesSkippedClient, b.FramesSkippedClient);
        break;
    case ucSkippedNetwork:
        result = CompareValues(a.FramesSkippedNetwork, b.FramesSkippedNetwork);
        break;
    case ucSkippedServer:
        result = CompareValues(a.FramesSkippedServer, b.FramesSkippedServer);
        break;
    case ucEncodingTime:
        result = CompareValues(a.AvgEncodingTime, b.AvgEncodingTime);
        break;
    case ucHandles:
        result = CompareValues(a.HandleCount, b.HandleCount);
        break;
    case ucThreads:
        result = CompareValues(a.ThreadCount, b.ThreadCount);
        break;
    case ucSessionDuration:
    {
        const TDateTime now = EntityNow();
        result = CompareValues(MillisecondsSince(a.LogonTime, now), MillisecondsSince(b.LogonTime, now));
        break;
    }
    case ucConnectedTime:
    {
        const TDateTime now = EntityNow();
        const int64_t mine = IsDisconnected() ? 0 : MillisecondsSince(a.ConnectTime, now);
        const int64_t theirs = o.IsDisconnected() ? 0 : MillisecondsSince(b.ConnectTime, now);
        result = CompareValues(mine, theirs);
        break;
    }
    case ucConnectionQuality:
        result = CompareValues(a.ConnectionQualityScore, b.ConnectionQualityScore);
        break;
    case ucLocked:
        result = CompareValues(IsLocked(), o.IsLocked());
        break;
    default:
        break;
    }
    return result != 0 ? result : CompareTextAsciiCI(a.UserName, b.UserName);
}

QString TWTSUser::BuildSearchText() const
{
    const TWTSUserData& d = FWTSUserData;
    return SearchFold(
        QStringList{d.UserName, d.DomainName, ServerName(), d.SessionName, d.HostName, d.ClientName, d.ClientAddress}
            .join(u'\n'));
}

// ---------------------------------------------------------------------------------------------------------------------
// TWTSUserList

TWTSUserList::TWTSUserList(TWTServer* owner, IServerInfo* ownerInfo, TLiveListModel* model,
                           std::shared_ptr<ISeriesStyleGenerator> styleGenerator)
    : TWTSEntityList(model, std::move(styleGenerator)), FOwner(owner), FOwnerInfo(ownerInfo)
{
}

TWTSUser* TWTSUserList::FindById(uint32_t sessionId) const
{
    return FById.value(sessionId, nullptr);
}

void TWTSUserList::Forget(TWTSUser* entity)
{
    const uint32_t id = entity->Data().SessionId;
    if (FById.value(id) != entity)
        return;
    FById.remove(id);
    for (const auto& item : FItems) // another entity with the same id, in list order
        if (item && item.get() != entity && item->Data().SessionId == id)
        {
            FById.insert(id, item.get());
            break;
        }
}

void TWTSUserList::AddSession(const TWTSUserData& data)
{
    auto user = std::make_unique<TWTSUser>();
    user->SetServer(FOwner, FOwnerInfo);
    user->AssignFromData(data);
    TWTSUser* added = Append(std::move(user), FAutoCheck);
    if (!FById.contains(data.SessionId))
        FById.insert(data.SessionId, added);
}

void TWTSUserList::UpdateListFromData(const TWTSUserMap* sessions, const TUserDiff* diff, uint64_t sequence,
                                      std::optional<TDateTime> now, bool recount)
{
    if (!sessions)
        return;
    UpdateFromRecords(
        *sessions, diff, sequence, [](TWTSUser& entity) { return entity.Data().SessionId; },
        [this](uint32_t key) { return FindById(key); }, SameUserIdentity, UserColumnChanges,
        [this](const auto& record) { AddSession(record); });
    if (recount)
        Recount(now);
    EndUpdate();
}

void TWTSUserList::PrepareListFromData(const TWTSUserMap* sessions, const TUserDiff* diff, uint64_t sequence)
{
    if (sessions)
        PrepareFromDiff(diff, sequence, [this](uint32_t key) { return FindById(key); });
}

void TWTSUserList::Recount(std::optional<TDateTime> at)
{
    FCountIdle = 0;
    FCountActive = 0;
    FCountDisconnected = 0;
    const TDateTime now = at ? *at : Now(); // one clock reading for the whole count
    constexpr size_t Ahead = 4;             // the sessions lie scattered over the heap: ask for a few ahead
    for (size_t i = 0; i < FItems.size(); ++i)
    {
        if (i + Ahead < FItems.size())
        {
            __builtin_prefetch(&FItems[i + Ahead]->Data().State);
            __builtin_prefetch(&FItems[i + Ahead]->Data().LastInputTime);
        }
        const auto& item = FItems[i];
        if (item->IsDisconnected())
            ++FCountDisconnected;
        else if (item->IsIdleAt(FIdlePeriodMs, now))
            ++FCountIdle;
        else if (item->Data().State == WTSActive)
            ++FCountActive;
    }
}

bool TWTSUser::IsStale() const
{
    return FServerObj && FServerObj->Availability() == TServerAvailability::saNotResponding;
}
