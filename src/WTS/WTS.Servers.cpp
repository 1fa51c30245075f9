#include "WTS.Servers.h"

#include "Common.AsciiText.h"
#include "Common.Format.h"
#include "Common.FormatUtils.h"
#include "Common.Math.h"
#include "Common.StrUtils.h"
#include "Common.TimeUtils.h"
#include "ComputerList.Settings.h"
#include "ComputerList.Utils.h"
#include "Graph.TimeSeries.h"
#include "LangChanger.Core.h"
#include "PDH.Constants.h"
#include "Platform.Errors.h"

namespace WTSServers
{
QString Tr(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

constexpr TColumnMask AllServerColumns = (TColumnMask(1) << ServerColumnCount) - 1;
} // namespace WTSServers

using namespace WTSServers;

QString CollectFailureText(const TCollectFailure& failure)
{
    QString text;
    switch (failure.Group)
    {
    case TCollectGroup::cgConnection:
        text = Tr("Couldn't connect");
        break;
    case TCollectGroup::cgSessions:
        text = Tr("Couldn't read sessions and users");
        break;
    case TCollectGroup::cgProcesses:
        text = Tr("Couldn't read processes");
        break;
    case TCollectGroup::cgCounters:
        text = Tr("Couldn't read performance counters");
        break;
    default:
        text = Tr("The server didn't answer in time");
        break;
    }
    if (failure.Code != 0)
    {
        const QString message = failure.IsPdh ? PdhStatusToStr(failure.Code)
                                              : QString::fromStdString(platform::SystemErrorMessage(failure.Code));
        text += u": " + TrimBlanks(message).toString() + Format(QStringLiteral(" (0x%.8x)"), {failure.Code});
    }
    return text;
}

// ---------------------------------------------------------------------------------------------------------------------
// TWTServer

TWTServer::TWTServer(const QString& name, const QString& description, TComputerObject* computer,
                     TWTServerList* ownerList, TLiveListModel* usersModel, TLiveListModel* processesModel,
                     std::shared_ptr<ISeriesStyleGenerator> processStyles,
                     std::shared_ptr<ISeriesStyleGenerator> sessionStyles)
    : FComputer(computer), FOwnerList(ownerList), FServerDescription(description), FServerName(name)
{
    Series()->SetName(ServerNameAndDescription());
    FWTSProcessList = std::make_unique<TWTSProcessList>(this, this, processesModel, std::move(processStyles));
    FWTSUserList = std::make_unique<TWTSUserList>(this, this, usersModel, std::move(sessionStyles));
}

TWTServer::~TWTServer()
{
    FComputer = nullptr;
    FWTSProcessList.reset();
    FWTSUserList.reset();
}

QString TWTServer::ServerNameAndDescription() const
{
    return FormatCaption(FServerName, FServerDescription, GetComputerCaptionStyle());
}

void TWTServer::AssignFromData(const TWTSServerData& data)
{
    FWTSServerData = data;
    RecordUsageSample();
}

void TWTServer::SetFailures(const QList<TCollectFailure>& failures)
{
    FWTSServerData.Failures = failures;
}

bool TWTServer::IsActive() const
{
    return FWTSProcessList && FWTSProcessList->Count() > 0;
}

TServerAvailability TWTServer::Availability() const
{
    if (!FIsReachable || FUpdateStatus == TRetrieveStatus::rsAllFailed)
        return TServerAvailability::saNotResponding;
    return HasAnswered() ? TServerAvailability::saOnline : TServerAvailability::saPending;
}

bool TWTServer::HasCurrentCounters() const
{
    return Availability() == TServerAvailability::saOnline && FWTSServerData.CountersValid;
}

TWTSUserList* TWTServer::CurrentUserList() const
{
    return Availability() == TServerAvailability::saOnline && FWTSServerData.SessionsValid ? FWTSUserList.get()
                                                                                           : nullptr;
}

TWTSProcessList* TWTServer::CurrentProcessList() const
{
    return Availability() == TServerAvailability::saOnline && FWTSServerData.ProcessesValid ? FWTSProcessList.get()
                                                                                            : nullptr;
}

void TWTServer::Updated(TDateTime time, std::optional<TDateTime> seriesNow)
{
    FLastUpdateTime = time;
    if (FOwnerList)
    {
        FOwnerList->NotifyItemChanged(this);
        FOwnerList->ListChanged();
    }
    // Chart points carry UTC times, read once for the server and its lists: a local time runs
    // backwards at the autumn clock change.
    UpdateSeriesValues(seriesNow ? *seriesNow : SeriesTimeNow());
}

void TWTServer::ApplyUpdateData(const TWTSServerSnapshot& snapshot, std::optional<TDateTime> now,
                                std::optional<TDateTime> seriesNow, bool finish)
{
    AssignFromData(snapshot.ServerData);
    if (FWTSUserList && FWTSServerData.SessionsValid)
        FWTSUserList->UpdateListFromData(snapshot.Users.get(), &snapshot.UsersDiff, snapshot.Sequence, now, finish);
    if (FWTSProcessList && FWTSServerData.ProcessesValid)
        FWTSProcessList->UpdateListFromData(snapshot.Processes.get(), &snapshot.ProcessesDiff, snapshot.Sequence);
    if (finish)
        Updated(snapshot.Timestamp, seriesNow);
}

void TWTServer::RecountSessions(TDateTime now)
{
    if (FWTSUserList && FWTSServerData.SessionsValid)
        FWTSUserList->Recount(now);
}

void TWTServer::PrepareUpdateData(const TWTSServerSnapshot& snapshot)
{
    // The lists ApplyUpdateData updates, by the server data it assigns first.
    if (FWTSUserList && snapshot.ServerData.SessionsValid)
        FWTSUserList->PrepareListFromData(snapshot.Users.get(), &snapshot.UsersDiff, snapshot.Sequence);
    if (FWTSProcessList && snapshot.ServerData.ProcessesValid)
        FWTSProcessList->PrepareListFromData(snapshot.Processes.get(), &snapshot.ProcessesDiff, snapshot.Sequence);
}

void TWTServer::SettlePrepared()
{
    if (FWTSUserList)
        FWTSUserList->SettlePrepared();
    if (FWTSProcessList)
        FWTSProcessList->SettlePrepared();
}

QString TWTServer::StatusHint() const
{
    QStringList lines{FServerName};
    const TServerAvailability availability = Availability();
    if (availability == TServerAvailability::saNotResponding && FIsReachable)
        lines.append(Tr("Couldn't get data from this server"));
    else if (availability == TServerAvailability::saNotResponding)
        // The probe before the refresh got no answer: the reason belongs on the row, not only in the log.
        return lines.first() + QStringLiteral("\r\n") +
               Tr("The server doesn't answer: it may be shut down or out of reach");
    else if (availability == TServerAvailability::saOnline && FUpdateStatus == TRetrieveStatus::rsPartialSuccess)
        lines.append(Tr("Some data from this server is missing"));
    else
        return lines.first();
    for (const TCollectFailure& failure : FWTSServerData.Failures)
        lines.append(CollectFailureText(failure));
    return lines.join(QStringLiteral("\r\n"));
}

QString TWTServer::GetHint(int column) const
{
    return column == scServer ? StatusHint() : QString();
}

QString TWTServer::GetColumnImageName(int column) const
{
    if (column != scServer)
        return QString();
    switch (Availability())
    {
    case TServerAvailability::saPending:
        return QStringLiteral("computer");
    case TServerAvailability::saNotResponding:
        return FIsReachable ? QStringLiteral("computer-error2") : QStringLiteral("computer-offline");
    default:
        return FUpdateStatus == TRetrieveStatus::rsPartialSuccess ? QStringLiteral("computer-warning2")
                                                                  : QStringLiteral("computer-ok2");
    }
}

QString TWTServer::GetColumnStateImageName(int column) const
{
    if (column != scConnectionQuality || !IsActive() || !(FWTSServerData.MedianConnectionQualityScore > 0))
        return QString();
    return ConnectionQualityImageName(ScoreToConnectionQuality(FWTSServerData.MedianConnectionQualityScore));
}

void TWTServer::UpdateSeriesValues(TDateTime time)
{
    if (!Series())
        return;
    UpdateListSeries(time);
    AddServerPoint(time);
    TrimSeries(time);
    Series()->NotifyChange();
}

void TWTServer::UpdateListSeries(TDateTime time)
{
    if (FWTSUserList)
        FWTSUserList->UpdateSeries(time, CurrentUserList() != nullptr);
    if (FWTSProcessList)
        FWTSProcessList->UpdateSeries(time, CurrentProcessList() != nullptr);
}

void TWTServer::FinishUpdateAside(TDateTime now, TDateTime time, TDateTime seriesTime)
{
    RecountSessions(now);
    FLastUpdateTime = time;
    AddServerPoint(seriesTime);
}

void TWTServer::FinishUpdate(TDateTime seriesTime)
{
    if (FOwnerList)
    {
        FOwnerList->NotifyItemChanged(this);
        FOwnerList->ListChanged();
    }
    UpdateListSeries(seriesTime);
    TrimSeries(seriesTime);
    Series()->NotifyChange();
}

void TWTServer::AddServerPoint(TDateTime time)
{
    Series()->SetName(ServerNameAndDescription());
    TWTSUserList* users = CurrentUserList();
    TWTSProcessList* processes = CurrentProcessList();
    if (!FWTSUserList || !FWTSProcessList)
        return;
    const TWTSServerData& d = FWTSServerData;
    std::vector<TMetricValue> point;
    if (processes)
        point.emplace_back(QStringLiteral("processes"), processes->Count());
    if (users)
    {
        point.emplace_back(QStringLiteral("sessions"),
                           users->CountActive() + users->CountIdle() + users->CountDisconnected());
        point.emplace_back(QStringLiteral("users"), users->Count());
        point.emplace_back(QStringLiteral("users_active"), users->CountActive());
        point.emplace_back(QStringLiteral("users_idle"), users->CountIdle());
        point.emplace_back(QStringLiteral("users_disconnected"), users->CountDisconnected());
    }
    if (HasCurrentCounters())
    {
        point.insert(point.end(), {{QStringLiteral("cpu"), d.CPUUsage},
                                   {QStringLiteral("memory_available"), double(d.MemoryAvailable)},
                                   {QStringLiteral("bytes_in"), d.RDPReceivedRate},
                                   {QStringLiteral("bytes_out"), d.RDPSendRate},
                                   {QStringLiteral("disk_free_percent"), d.DiskFreeSpacePercent},
                                   {QStringLiteral("disk_free_mb"), double(d.DiskFreeMB)},
                                   {QStringLiteral("disk_read_speed"), d.LogicalDiskReadSpeed},
                                   {QStringLiteral("disk_write_speed"), d.LogicalDiskWriteSpeed},
                                   {QStringLiteral("network_bytes_received"), d.NetworkBytesReceivedSpeed},
                                   {QStringLiteral("network_bytes_sent"), d.NetworkBytesSentSpeed},
                                   {QStringLiteral("disk_busy_percent"), d.DiskBusyPercent},
                                   {QStringLiteral("disk_queue_length"), d.DiskQueueLength},
                                   {QStringLiteral("pagefile_usage_percent"), d.PagefileUsagePercent},
                                   {QStringLiteral("avg_tcp_rtt"), d.AvgTcpRtt},
                                   {QStringLiteral("avg_output_fps"), d.AvgOutputFps},
                                   {QStringLiteral("avg_input_fps"), d.AvgInputFps},
                                   {QStringLiteral("avg_frame_quality"), d.AvgFrameQuality},
                                   {QStringLiteral("median_connection_quality"), d.MedianConnectionQualityScore}});
        if (d.MemoryTotal != 0)
        {
            point.emplace_back(QStringLiteral("memory"), double(d.MemoryUsage));
            point.emplace_back(QStringLiteral("memory_percent"), d.MemoryUsagePercent);
        }
    }
    Series()->AddPointQuietly(time, point);
}

QString TWTServer::GetTextForColumn(int column) const
{
    const TWTSServerData& d = FWTSServerData;
    const bool counters = d.CountersValid;
    const auto count = [](int64_t value) { return value ? QString::number(value) : QString(); };
    const auto positive = [](const char* format, double value)
    { return value > 0 ? EntityNumberText(format, value) : QString(); };
    const auto whenCounters = [counters](const QString& text) { return counters ? text : QString(); };
    const int32_t active = FWTSUserList ? FWTSUserList->CountActive() : 0;
    const int32_t idle = FWTSUserList ? FWTSUserList->CountIdle() : 0;
    const int32_t disconnected = FWTSUserList ? FWTSUserList->CountDisconnected() : 0;
    switch (column)
    {
    case scServer:
        return ServerNameAndDescription();
    case scCPUUsage:
        return whenCounters(FormatPercent(d.CPUUsage, true, true));
    case scMemoryUsage:
        return EntitySizeText(double(d.MemoryUsage), true);
    case scMemoryPercent:
        return FormatPercent(d.MemoryUsagePercent, true, true);
    case scMemoryAvailable:
        return EntitySizeText(double(d.MemoryAvailable), true);
    case scProcesses:
        return count(FWTSProcessList ? FWTSProcessList->Count() : 0);
    case scUsers:
        return count(FWTSUserList ? FWTSUserList->Count() : 0);
    case scActiveUsers:
        return count(active);
    case scIdleUsers:
        return count(idle);
    case scDisconnectedUsers:
        return count(disconnected);
    case scRdpReceived:
        return EntitySpeedText(d.RDPReceivedRate, true);
    case scRdpSent:
        return EntitySpeedText(d.RDPSendRate, true);
    case scSessions:
        return count(int64_t(active) + idle + disconnected);
    case scDiskFreePercent:
        return whenCounters(FormatPercent(d.DiskFreeSpacePercent, false, true));
    case scDiskFree:
        return whenCounters(EntitySizeText(double(d.DiskFreeMB) * 1048576.0, false));
    case scDiskRead:
        return whenCounters(EntitySpeedText(d.LogicalDiskReadSpeed, false));
    case scDiskWrite:
        return whenCounters(EntitySpeedText(d.LogicalDiskWriteSpeed, false));
    case scNetworkReceived:
        return whenCounters(EntitySpeedText(d.NetworkBytesReceivedSpeed, false));
    case scNetworkSent:
        return whenCounters(EntitySpeedText(d.NetworkBytesSentSpeed, false));
    case scUptime:
    {
        if (!counters)
            return QString();
        const TDurationParts parts = MillisecondsToDuration(RoundHalfEven(d.SystemUptime * 1000));
        const TDurationPartMask mask = TDurationPartMask((parts.Days ? dpDays : 0) | dpHours | dpMinutes);
        return FormatDurationParts(parts, mask, true);
    }
    case scDiskBusy:
        return whenCounters(FormatPercent(d.DiskBusyPercent, false, true));
    case scDiskQueue:
        return whenCounters(EntityNumberText("%.2f", d.DiskQueueLength));
    case scPagefilePercent:
        return whenCounters(FormatPercent(d.PagefileUsagePercent, false, true));
    case scAvgTcpRtt:
        return positive("%.0f ms", d.AvgTcpRtt);
    case scAvgOutputFps:
        return positive("%.1f fps", d.AvgOutputFps);
    case scAvgInputFps:
        return positive("%.1f fps", d.AvgInputFps);
    case scAvgFrameQuality:
        return positive("%.0f%%", d.AvgFrameQuality);
    case scConnectionQuality:
        return d.MedianConnectionQualityScore > 0 ? FormatPercent(d.MedianConnectionQualityScore, false, true)
                                                  : QString();
    default:
        return QString();
    }
}

QVariant TWTServer::SortValue(int column) const
{
    const TWTSServerData& d = FWTSServerData;
    const int32_t active = FWTSUserList ? FWTSUserList->CountActive() : 0;
    const int32_t idle = FWTSUserList ? FWTSUserList->CountIdle() : 0;
    const int32_t disconnected = FWTSUserList ? FWTSUserList->CountDisconnected() : 0;
    switch (column)
    {
    case scServer:
        return LowerAscii(ServerNameAndDescription());
    case scCPUUsage:
        return d.CPUUsage;
    case scMemoryUsage:
        return qulonglong(d.MemoryUsage);
    case scMemoryPercent:
        return d.MemoryUsagePercent;
    case scMemoryAvailable:
        return qulonglong(d.MemoryAvailable);
    case scProcesses:
        return FWTSProcessList ? FWTSProcessList->Count() : 0;
    case scUsers:
        return FWTSUserList ? FWTSUserList->Count() : 0;
    case scActiveUsers:
        return active;
    case scIdleUsers:
        return idle;
    case scDisconnectedUsers:
        return disconnected;
    case scRdpReceived:
        return d.RDPReceivedRate;
    case scRdpSent:
        return d.RDPSendRate;
    case scSessions:
        return active + idle + disconnected;
    case scDiskFreePercent:
        return d.DiskFreeSpacePercent;
    case scDiskFree:
        return qulonglong(d.DiskFreeMB);
    case scDiskRead:
        return d.LogicalDiskReadSpeed;
    case scDiskWrite:
        return d.LogicalDiskWriteSpeed;
    case scNetworkReceived:
        return d.NetworkBytesReceivedSpeed;
    case scNetworkSent:
        return d.NetworkBytesSentSpeed;
    case scUptime:
        return d.SystemUptime;
    case scDiskBusy:
        return d.DiskBusyPercent;
    case scDiskQueue:
        return d.DiskQueueLength;
    case scPagefilePercent:
        return d.PagefileUsagePercent;
    case scAvgTcpRtt:
        return d.AvgTcpRtt;
    case scAvgOutputFps:
        return d.AvgOutputFps;
    case scAvgInputFps:
        return d.AvgInputFps;
    case scAvgFrameQuality:
        return d.AvgFrameQuality;
    case scConnectionQuality:
        return d.MedianConnectionQualityScore;
    default:
        return QVariant();
    }
}

bool TWTServer::SortNumber(int column, double& value) const
{
    // The numeric columns sort by their value alone; the text columns by Compare.
    const QVariant sortValue = SortValue(column);
    if (sortValue.typeId() == QMetaType::QString || !sortValue.isValid())
        return false;
    value = sortValue.toDouble();
    return true;
}

int TWTServer::Compare(const TWTSEntity& other, int column) const
{
    if (other.Kind() != TEntityKind::ekServer)
        return 0;
    const auto& o = static_cast<const TWTServer&>(other);
    if (column == scServer)
        return CompareTextAsciiCI(ServerNameAndDescription(), o.ServerNameAndDescription());
    // Every other column sorts by its raw value; equal servers stay equal.
    const QVariant a = SortValue(column);
    const QVariant b = o.SortValue(column);
    return QVariant::compare(a, b) == QPartialOrdering::Less      ? -1
           : QVariant::compare(a, b) == QPartialOrdering::Greater ? 1
                                                                  : 0;
}

QString TWTServer::BuildSearchText() const
{
    return SearchFold(FServerName + u'\n' + FServerDescription);
}

// ---------------------------------------------------------------------------------------------------------------------
// TWTServerList

TWTServerList::TWTServerList(TLiveListModel* model, std::shared_ptr<ISeriesStyleGenerator> styleGenerator)
    : TWTSEntityList<TWTServer>(model, std::move(styleGenerator))
{
}

TWTServer* TWTServerList::FindByComputerObject(const TComputerObject* computer) const
{
    for (const auto& server : FItems)
        if (server->Computer() == computer)
            return server.get();
    return nullptr;
}

QList<TWTServer*> TWTServerList::FindAllByName(const QString& name) const
{
    QList<TWTServer*> found;
    for (const auto& server : FItems)
        if (SameTextAscii(server->ServerName(), name))
            found.append(server.get());
    return found;
}

void TWTServerList::NotifyItemChanged(TWTServer* server)
{
    Changed(server, AllServerColumns);
}

void TWTServerList::ListChanged()
{
    if (OnUpdated)
        OnUpdated(this);
}
