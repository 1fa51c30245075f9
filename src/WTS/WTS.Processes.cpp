#include "WTS.Processes.h"

#include "Common.AsciiText.h"
#include "Common.Format.h"
#include "Common.FormatUtils.h"
#include "Common.TimeUtils.h"
#include "ComputerList.Settings.h"
#include "ComputerList.Utils.h"
#include "LangChanger.Core.h"
#include "WTS.Servers.h"
#include "WTS.TextKeys.h"

#include <QSet>

// ---------------------------------------------------------------------------------------------------------------------
// TWTSProcess

void TWTSProcess::AssignFromData(const TWTSProcessData& data)
{
    const bool searched = data.ProcessName != FWTSProcessData.ProcessName ||
                          data.UserName != FWTSProcessData.UserName ||
                          data.UserSidString != FWTSProcessData.UserSidString ||
                          data.ProcessId != FWTSProcessData.ProcessId || data.SessionId != FWTSProcessData.SessionId;
    const bool first = !FAssigned;
    FAssigned = true;
    FWTSProcessData = data;
    RecordUsageSample();
    if (searched || first)
    {
        FImageKey = CaseFoldedTextKey(FWTSProcessData.ProcessName);
        FSidKey = CaseFoldedTextKey(FWTSProcessData.UserSidString);
        FDisplayName = DisplayName();
        InvalidateSearchText();
        RenameSeries();
    }
}

void TWTSProcess::AssignChangedFromData(const TWTSProcessData& data, TColumnMask columns)
{
    if (!AssignNumbersFromData(data, columns))
        AssignFromData(data);
}

bool TWTSProcess::AssignNumbersFromData(const TWTSProcessData& data, TColumnMask columns)
{
    // Columns of numbers only; the unshown fields (bit 63) are numbers too.
    constexpr TColumnMask numberColumns = ColumnBit(pcCPUUsage) | ColumnBit(pcCPUTime) | ColumnBit(pcMemoryUsage) |
                                          ColumnBit(pcMemoryPercent) | ColumnBit(pcPeakMemory) | ColumnBit(pcPagefile) |
                                          ColumnBit(pcPeakPagefile) | ColumnBit(pcThreads) | ColumnBit(pcHandles) |
                                          RecordChangedBit;
    if (!FAssigned || (columns & ~numberColumns))
        return false;
    TWTSProcessData& d = FWTSProcessData;
    d.NumberOfThreads = data.NumberOfThreads;
    d.HandleCount = data.HandleCount;
    d.PagefileUsage = data.PagefileUsage;
    d.PeakPagefileUsage = data.PeakPagefileUsage;
    d.PeakWorkingSetSize = data.PeakWorkingSetSize;
    d.UserTime = data.UserTime;
    d.KernelTime = data.KernelTime;
    d.CPUTime = data.CPUTime;
    d.CPUUsage = data.CPUUsage;
    d.MemoryUsagePercent = data.MemoryUsagePercent;
    d.PeakMemoryUsagePercent = data.PeakMemoryUsagePercent;
    d.MemoryUsage = data.MemoryUsage;
    RecordUsageSample();
    return true;
}

QString TWTSProcess::SeriesName() const
{
    return Format(QStringLiteral("%s [%d]@%s"), {DisplayName(), FWTSProcessData.ProcessId, ServerName()});
}

void TWTSProcess::SetServer(TWTServer* serverObj, IServerInfo* server)
{
    FServerObj = serverObj;
    FServer = server;
    FServerNameText = ServerName();
    InvalidateSearchText();
}

QString TWTSProcess::ServerName() const
{
    return FServer ? FServer->ServerName() : QString();
}

QString TWTSProcess::ServerDescription() const
{
    return FServer ? FServer->ServerDescription() : QString();
}

QString TWTSProcess::GetServerNameAndDescription() const
{
    return FormatCaption(ServerName(), ServerDescription(), GetComputerCaptionStyle());
}

TWTSUser* TWTSProcess::OwnerSession() const
{
    if (!FServerObj || !FServerObj->UserList())
        return nullptr;
    return FServerObj->UserList()->FindById(FWTSProcessData.SessionId);
}

bool TWTSProcess::IsSystemProcess() const
{
    if (FWTSProcessData.ProcessId <= 4)
        return true;
    const QString& sid = FWTSProcessData.UserSidString;
    if (sid == u"S-1-5-18" || sid == u"S-1-5-19" || sid == u"S-1-5-20")
        return true;
    return sid.startsWith(u"S-1-5-90", Qt::CaseInsensitive) || sid.startsWith(u"S-1-5-96", Qt::CaseInsensitive);
}

QString TWTSProcess::DisplayName() const
{
    if (FWTSProcessData.ProcessId == 0)
        return TLangChanger::T(QStringLiteral("System idle process"));
    return FWTSProcessData.ProcessName;
}

QString TWTSProcess::GetColumnImageName(int column) const
{
    if (column == pcProcessName)
        return IsSystemProcess() ? QStringLiteral("service") : QStringLiteral("application");
    if (column == pcUserName)
        return IsSystemProcess() ? QStringLiteral("services") : QStringLiteral("user");
    return QString();
}

void TWTSProcess::UpdateSeriesValues(TDateTime time)
{
    const TWTSProcessData& d = FWTSProcessData;
    Series()->AddPoint(time, {{QStringLiteral("cpu"), d.CPUUsage},
                              {QStringLiteral("memory"), double(d.MemoryUsage)},
                              {QStringLiteral("memory_percent"), d.MemoryUsagePercent},
                              {QStringLiteral("threads"), double(d.NumberOfThreads)},
                              {QStringLiteral("pagefile"), double(d.PagefileUsage)},
                              {QStringLiteral("handles"), double(d.HandleCount)}});
}

QString TWTSProcess::GetTextForColumn(int column) const
{
    const TWTSProcessData& d = FWTSProcessData;
    const auto orUnknown = [](const QString& text)
    { return text.isEmpty() ? TLangChanger::T(QStringLiteral("Unknown")) : text; };
    switch (column)
    {
    case pcProcessName:
        return DisplayName();
    case pcPid:
        return QString::number(d.ProcessId);
    case pcServer:
        return GetServerNameAndDescription();
    case pcSessionId:
        return QString::number(d.SessionId);
    case pcUserName:
        return orUnknown(d.UserName);
    case pcUserSid:
        return orUnknown(d.UserSidString);
    case pcCPUUsage:
        return FormatPercent(d.CPUUsage, true, true);
    case pcCPUTime:
        return FormatTicksDuration(d.CPUTime);
    case pcMemoryUsage:
        return EntitySizeText(double(d.MemoryUsage), false);
    case pcMemoryPercent:
        return FormatPercent(d.MemoryUsagePercent, true, true);
    case pcPeakMemory:
        return EntitySizeText(double(d.PeakWorkingSetSize), false);
    case pcPagefile:
        return EntitySizeText(double(d.PagefileUsage), false);
    case pcPeakPagefile:
        return EntitySizeText(double(d.PeakPagefileUsage), false);
    case pcThreads:
        return FormatThousands(d.NumberOfThreads);
    case pcHandles:
        return FormatThousands(d.HandleCount);
    default:
        return QString();
    }
}

QVariant TWTSProcess::SortValue(int column) const
{
    const TWTSProcessData& d = FWTSProcessData;
    switch (column)
    {
    case pcProcessName:
        return LowerAscii(DisplayName());
    case pcPid:
        return d.ProcessId;
    case pcServer:
        return LowerAscii(GetServerNameAndDescription());
    case pcSessionId:
        return d.SessionId;
    case pcUserName:
        return LowerAscii(d.UserName);
    case pcUserSid:
        return LowerAscii(d.UserSidString);
    case pcCPUUsage:
        return d.CPUUsage;
    case pcCPUTime:
        return qlonglong(d.CPUTime);
    case pcMemoryUsage:
        return qulonglong(d.MemoryUsage);
    case pcMemoryPercent:
        return d.MemoryUsagePercent;
    case pcPeakMemory:
        return d.PeakWorkingSetSize;
    case pcPagefile:
        return d.PagefileUsage;
    case pcPeakPagefile:
        return d.PeakPagefileUsage;
    case pcThreads:
        return d.NumberOfThreads;
    case pcHandles:
        return d.HandleCount;
    default:
        return QVariant();
    }
}

bool TWTSProcess::SortNumber(int column, double& value) const
{
    const TWTSProcessData& d = FWTSProcessData;
    switch (column)
    {
    case pcPid:
        value = d.ProcessId;
        return true;
    case pcSessionId:
        value = d.SessionId;
        return true;
    case pcCPUUsage:
        value = d.CPUUsage;
        return true;
    case pcCPUTime:
        value = double(d.CPUTime);
        return true;
    case pcMemoryUsage:
        value = double(d.MemoryUsage);
        return true;
    case pcMemoryPercent:
        value = d.MemoryUsagePercent;
        return true;
    case pcPeakMemory:
        value = d.PeakWorkingSetSize;
        return true;
    case pcPagefile:
        value = d.PagefileUsage;
        return true;
    case pcPeakPagefile:
        value = d.PeakPagefileUsage;
        return true;
    case pcThreads:
        value = d.NumberOfThreads;
        return true;
    case pcHandles:
        value = d.HandleCount;
        return true;
    default:
        return false;
    }
}

bool TWTSProcess::SortText(int column, QString& text) const
{
    switch (column)
    {
    case pcProcessName:
        text = DisplayName();
        return true;
    case pcUserName:
        text = FWTSProcessData.UserName;
        return true;
    case pcUserSid:
        text = FWTSProcessData.UserSidString;
        return true;
    default:
        return false;
    }
}

// Sorting compares names millions of times (rows of one program tie on the name and go on to the server):
// the names are compared in place, without the copies DisplayName and ServerName hand out. Only the idle
// process shows a translated name.
int TWTSProcess::CompareNames(const TWTSProcess& other) const
{
    if (FWTSProcessData.ProcessId != 0 && other.FWTSProcessData.ProcessId != 0)
        return CompareTextAsciiCI(FWTSProcessData.ProcessName, other.FWTSProcessData.ProcessName);
    return CompareTextAsciiCI(DisplayName(), other.DisplayName());
}

int TWTSProcess::Compare(const TWTSEntity& other, int column) const
{
    if (other.Kind() != TEntityKind::ekProcess)
        return 0;
    const auto& o = static_cast<const TWTSProcess&>(other);
    const TWTSProcessData& a = FWTSProcessData;
    const TWTSProcessData& b = o.FWTSProcessData;
    int result = 0;
    switch (column)
    {
    case pcProcessName:
        result = CompareNames(o);
        if (result == 0)
            result = CompareTextAsciiCI(FServerNameText, o.FServerNameText); // the server's name, kept when set
        return result != 0 ? result : CompareValues(a.ProcessId, b.ProcessId);
    case pcPid:
        result = CompareValues(a.ProcessId, b.ProcessId);
        break;
    case pcServer:
        result = CompareTextAsciiCI(GetServerNameAndDescription(), o.GetServerNameAndDescription());
        break;
    case pcSessionId:
        result = CompareValues(a.SessionId, b.SessionId);
        break;
    case pcUserName:
        result = CompareTextAsciiCI(a.UserName, b.UserName);
        break;
    case pcUserSid:
        result = CompareTextAsciiCI(a.UserSidString, b.UserSidString);
        break;
    case pcCPUUsage:
        result = CompareValues(a.CPUUsage, b.CPUUsage);
        break;
    case pcCPUTime:
        result = CompareValues(a.CPUTime, b.CPUTime);
        break;
    case pcMemoryUsage:
        result = CompareValues(a.MemoryUsage, b.MemoryUsage);
        break;
    case pcMemoryPercent:
        result = CompareValues(a.MemoryUsagePercent, b.MemoryUsagePercent);
        break;
    case pcPeakMemory:
        result = CompareValues(a.PeakWorkingSetSize, b.PeakWorkingSetSize);
        break;
    case pcPagefile:
        result = CompareValues(a.PagefileUsage, b.PagefileUsage);
        break;
    case pcPeakPagefile:
        result = CompareValues(a.PeakPagefileUsage, b.PeakPagefileUsage);
        break;
    case pcThreads:
        result = CompareValues(a.NumberOfThreads, b.NumberOfThreads);
        break;
    case pcHandles:
        result = CompareValues(a.HandleCount, b.HandleCount);
        break;
    default:
        break;
    }
    return result != 0 ? result : CompareNames(o);
}

QString TWTSProcess::BuildSearchText() const
{
    const TWTSProcessData& d = FWTSProcessData;
    return SearchFold(QStringList{DisplayName(), d.UserName, ServerName(), d.UserSidString,
                                  QString::number(d.ProcessId), QString::number(d.SessionId)}
                          .join(u'\n'));
}

// ---------------------------------------------------------------------------------------------------------------------
// TWTSProcessList

TWTSProcessList::TWTSProcessList(TWTServer* owner, IServerInfo* ownerInfo, TLiveListModel* model,
                                 std::shared_ptr<ISeriesStyleGenerator> styleGenerator)
    : TWTSEntityList(model, std::move(styleGenerator)), FOwner(owner), FOwnerInfo(ownerInfo)
{
}

void TWTSProcessList::Forget(TWTSProcess* entity)
{
    const uint32_t id = entity->Data().ProcessId;
    if (FById.value(id) == entity)
        FById.remove(id);
}

void TWTSProcessList::AddProcess(const TWTSProcessData& data)
{
    auto process = std::make_unique<TWTSProcess>();
    process->SetServer(FOwner, FOwnerInfo);
    process->AssignFromData(data);
    TWTSProcess* added = Append(std::move(process), false);
    FById.insert(data.ProcessId, added);
}

void TWTSProcessList::UpdateListFromData(const TWTSProcessMap* processes, const TProcessDiff* diff, uint64_t sequence)
{
    if (!processes)
        return;
    UpdateFromRecords(
        *processes, diff, sequence, [](TWTSProcess& entity) { return entity.Data().ProcessId; },
        [this](uint32_t key) { return FindById(key); }, SameProcessIdentity, ProcessColumnChanges,
        [this](const auto& record) { AddProcess(record); });
    EndUpdate();
}

void TWTSProcessList::PrepareListFromData(const TWTSProcessMap* processes, const TProcessDiff* diff, uint64_t sequence)
{
    if (processes)
        PrepareFromDiff(diff, sequence, [this](uint32_t key) { return FindById(key); });
}

bool TWTSProcess::IsStale() const
{
    return FServerObj && FServerObj->Availability() == TServerAvailability::saNotResponding;
}
