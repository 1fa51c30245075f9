/*
 * Holds one process row of the live view and the list that keeps such rows for a server. Incoming
 * records reach a row through AssignFromData or a shorter route for numbers alone; both store the
 * data and record a usage sample, and the full one also refreshes cached names, keys and search
 * text. Cell text, sort keys, filter fields and chart points come from one metric table built on
 * first use. The list indexes its rows by process ID and merges each new set of records into them.
 * Compare, CompareTie and SortTie must agree on the order of rows.
 */
#include "WTS.Processes.h"

#include "Common.AsciiText.h"
#include "Common.Format.h"
#include "Common.FormatUtils.h"
#include "Common.TimeUtils.h"
#include "ComputerList.Settings.h"
#include "ComputerList.Utils.h"
#include "LangChanger.Core.h"
#include "WTS.MetricDefs.h"
#include "WTS.Servers.h"
#include "WTS.TextKeys.h"

#include <QSet>

// ---------------------------------------------------------------------------------------------------------------------
// TWTSProcess

void TWTSProcess::AssignFromData(const TWTSProcessData& data)
{
    // Compared before the record is overwritten. These are the fields that feed the keys, the
    // display name, the series name and the search text, so a refresh that changes only numbers
    // skips rebuilding them.
    const bool searched = data.ProcessName != FWTSProcessData.ProcessName ||
                          data.UserName != FWTSProcessData.UserName ||
                          data.UserSidString != FWTSProcessData.UserSidString ||
                          data.ProcessId != FWTSProcessData.ProcessId || data.SessionId != FWTSProcessData.SessionId;
    // A first record can equal the empty initial one in all five fields, for instance ID 0 with
    // blank texts. The flag makes sure the derived values are still built that once.
    const bool first = !FAssigned;
    FAssigned = true;
    FWTSProcessData = data;
    // Takes no argument, so it has to follow the copy to work with the new numbers.
    RecordUsageSample();
    if (searched || first)
    {
        FImageKey = ImageKeyOf(FWTSProcessData);
        FSidKey = SidKeyOf(FWTSProcessData);
        // A stored copy is needed besides DisplayName(), because the filter field for the name
        // returns a view, and a view needs a string that outlives the call.
        FDisplayName = DisplayName();
        InvalidateSearchText();
        RenameSeries();
    }
}

// Tries the short route first and falls back to the full one. A refusal leaves the row untouched,
// so nothing is applied or sampled twice.
void TWTSProcess::AssignChangedFromData(const TWTSProcessData& data, TColumnMask columns)
{
    if (!AssignNumbersFromData(data, columns))
        AssignFromData(data);
}

// Updates the row in place when the mask names nothing but number columns, and otherwise returns
// false without changing anything. Process ID and session ID are left out of the accepted set
// although they are numbers, because they are part of the search text.
bool TWTSProcess::AssignNumbersFromData(const TWTSProcessData& data, TColumnMask columns)
{
    // Columns of numbers only; the unshown fields are numbers too.
    constexpr TColumnMask numberColumns = ColumnBit(pcCPUUsage) | ColumnBit(pcCPUTime) | ColumnBit(pcMemoryUsage) |
                                          ColumnBit(pcMemoryPercent) | ColumnBit(pcPeakMemory) | ColumnBit(pcPagefile) |
                                          ColumnBit(pcPeakPagefile) | ColumnBit(pcThreads) | ColumnBit(pcHandles) |
                                          UnshownNumbersBit;
    // A single bit outside the set is enough to refuse: CPU usage plus threads passes, CPU usage
    // plus user name does not. A row that has never had a full record is refused as well, since
    // its names and keys do not exist yet.
    if (!FAssigned || (columns & ~numberColumns))
        return false;
    // All twelve numbers are copied, whichever bits are set, so the row never mixes figures from
    // two records.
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
    // The full route records a sample as well, so the usage history does not depend on which route
    // a refresh took.
    RecordUsageSample();
    return true;
}

// Gives for example "notepad.exe [1234]@SRV1". Name, ID and server together keep apart the chart
// lines of several copies of one program.
QString TWTSProcess::SeriesName() const
{
    return Format(QStringLiteral("%s [%d]@%s"), {DisplayName(), FWTSProcessData.ProcessId, ServerName()});
}

// Either pointer may be null, and the methods that use them check for that. The row does not
// delete them, so both objects must outlive it or be replaced here.
void TWTSProcess::SetServer(TWTServer* serverObj, IServerInfo* server)
{
    FServerObj = serverObj;
    FServer = server;
    // The copy lets sorting and filtering work on the name in place instead of asking the server
    // for a new string on each comparison.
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

// Looks the session up on each call instead of keeping a pointer, so there is nothing to go stale
// when the user list changes. The result is null without a server or a user list, and callers must
// expect that.
TWTSUser* TWTSProcess::OwnerSession() const
{
    if (!FServerObj || !FServerObj->UserList())
        return nullptr;
    return FServerObj->UserList()->FindById(FWTSProcessData.SessionId);
}

bool TWTSProcess::IsSystemProcess() const
{
    // On Windows, ID 0 is the idle process and ID 4 the System process. They are recognised by ID,
    // so the answer does not depend on having an owner SID.
    if (FWTSProcessData.ProcessId <= 4)
        return true;
    const QString& sid = FWTSProcessData.UserSidString;
    // The well-known SIDs of Local System, Local Service and Network Service.
    if (sid == u"S-1-5-18" || sid == u"S-1-5-19" || sid == u"S-1-5-20")
        return true;
    // Window manager and font driver host accounts carry further numbers after this part, such as
    // S-1-5-90-0-1, so only the beginning is compared. An empty SID matches nothing and counts as
    // not system.
    return sid.startsWith(u"S-1-5-90", Qt::CaseInsensitive) || sid.startsWith(u"S-1-5-96", Qt::CaseInsensitive);
}

// Static and fed with a raw record, so the key can be computed without a row. Folding the case
// gives "Notepad.exe" and "NOTEPAD.EXE" the same key.
uint64_t TWTSProcess::ImageKeyOf(const TWTSProcessData& data)
{
    return CaseFoldedTextKey(data.ProcessName);
}

uint64_t TWTSProcess::SidKeyOf(const TWTSProcessData& data)
{
    return CaseFoldedTextKey(data.UserSidString);
}

// Process ID 0 gets a translated caption whatever name the record carries; other processes show
// their name unchanged.
QString TWTSProcess::DisplayNameOf(const TWTSProcessData& data)
{
    if (data.ProcessId == 0)
        return TLangChanger::T(QStringLiteral("System idle process"));
    return data.ProcessName;
}

QString TWTSProcess::DisplayName() const
{
    return DisplayNameOf(FWTSProcessData);
}

// The two columns use separate image names, "service" for the process and "services" for the
// account, which are easy to confuse. An empty result stands for a column without an image.
QString TWTSProcess::GetColumnImageName(int column) const
{
    if (column == pcProcessName)
        return IsSystemProcess() ? QStringLiteral("service") : QStringLiteral("application");
    if (column == pcUserName)
        return IsSystemProcess() ? QStringLiteral("services") : QStringLiteral("user");
    return QString();
}

// The point is built from the same metric table as the columns, so the charts and the cells read
// the same fields.
void TWTSProcess::UpdateSeriesValues(TDateTime time)
{
    Series()->AddPoint(time, MetricSeriesPoint(ProcessMetricDefs(), *this));
}

// ---------------------------------------------------------------------------------------------------------------------
// The process metrics

namespace WTSProcessMetrics
{
using P = const TWTSProcess&;
using C = TFilterUnitCategory;

// Meant for cell text only. The sort and filter entries of the user columns read the raw field, so
// a blank user sorts and filters as blank, not as the translated word.
QString OrUnknown(const QString& text)
{
    return text.isEmpty() ? TLangChanger::T(QStringLiteral("Unknown")) : text;
}

// Each chain describes one column: how the cell reads, how it sorts, whether it is charted and how
// a filter sees it. The filter field numbers run from 0 to 14 and must stay distinct, as must the
// short names.
std::vector<TWTSMetricDef<TWTSProcess>> Build()
{
    TWTSMetricTable<TWTSProcess> t;
    // The filter entry returns a view and therefore uses the cached name; a view of DisplayName()
    // would point into a temporary that is already gone.
    t.Column(pcProcessName, LANG_TEXT("Process name"), [](P p) { return p.DisplayName(); })
        .SortByText([](P p) { return p.DisplayName(); })
        .TextField(0, "name", LANG_TEXT("Process name"), [](P p) { return QStringView(p.CachedDisplayName()); });
    // A double represents each 32-bit ID exactly, so sorting by number cannot merge two IDs.
    t.Column(pcPid, LANG_TEXT("PID"), [](P p) { return QString::number(p.Data().ProcessId); })
        .AlignRight()
        .SortByNumber([](P p) { return double(p.Data().ProcessId); })
        .IntegerField(1, "pid", LANG_TEXT("Process ID"), [](P p) { return int64_t(p.Data().ProcessId); });
    // The cell follows the computer caption style and may include the description, while the
    // filter looks at the server name alone.
    t.Column(pcServer, LANG_TEXT("Server"), [](P p) { return p.GetServerNameAndDescription(); })
        .TextField(2, "server", LANG_TEXT("Server"), [](P p) { return QStringView(p.CachedServerName()); });
    t.Column(pcSessionId, LANG_TEXT("Session ID"), [](P p) { return QString::number(p.Data().SessionId); })
        .AlignRight()
        .SortByNumber([](P p) { return double(p.Data().SessionId); })
        .IntegerField(3, "session", LANG_TEXT("Session ID"), [](P p) { return int64_t(p.Data().SessionId); });
    t.Column(pcUserName, LANG_TEXT("User"), [](P p) { return OrUnknown(p.Data().UserName); })
        .SortByText([](P p) { return p.Data().UserName; })
        .TextField(4, "user", LANG_TEXT("User name"), [](P p) { return QStringView(p.Data().UserName); });
    t.Column(pcUserSid, LANG_TEXT("User SID"), [](P p) { return OrUnknown(p.Data().UserSidString); })
        .HideByDefault()
        .SortByText([](P p) { return p.Data().UserSidString; })
        .TextField(5, "sid", LANG_TEXT("User SID"), [](P p) { return QStringView(p.Data().UserSidString); });
    t.Column(pcCPUUsage, LANG_TEXT("CPU usage"), [](P p) { return FormatPercent(p.Data().CPUUsage, true, true); })
        .AlignRight()
        .SortByNumber([](P p) { return p.Data().CPUUsage; })
        .Charted(QStringLiteral("cpu"))
        .NumberField(
            6, "cpu", LANG_TEXT("CPU usage"), [](P p) { return p.Data().CPUUsage; }, C::fucNone, "%");
    // Time is counted in units of 100 ns, and the filter works in whole seconds: 25000000 units
    // divided by 10000000 gives 2. Sorting uses the undivided count, so shorter differences still
    // matter there.
    t.Column(pcCPUTime, LANG_TEXT("CPU time"), [](P p) { return FormatTicksDuration(p.Data().CPUTime); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](P p) { return double(p.Data().CPUTime); })
        .IntegerField(
            7, "cputime", LANG_TEXT("CPU time"), [](P p) { return p.Data().CPUTime / 10000000; }, C::fucTime,
            LANG_TEXT("sec"));
    // Three scales for one value: the cell shows a formatted size, sorting uses the raw number and
    // the filter compares megabytes. Rows that look alike in the cell can therefore still sort
    // apart.
    t.Column(pcMemoryUsage, LANG_TEXT("Memory usage"),
             [](P p) { return EntitySizeText(double(p.Data().MemoryUsage), false); })
        .AlignRight()
        .SortByNumber([](P p) { return double(p.Data().MemoryUsage); })
        .Charted(QStringLiteral("memory"))
        .IntegerField(
            8, "memory", LANG_TEXT("Working set"), [](P p) { return MetricMegabytes(double(p.Data().MemoryUsage)); },
            C::fucSize, LANG_TEXT("MB"));
    // Percentages use NumberField rather than IntegerField, so fractions survive in a filter
    // comparison.
    t.Column(pcMemoryPercent, LANG_TEXT("Memory usage %"),
             [](P p) { return FormatPercent(p.Data().MemoryUsagePercent, true, true); })
        .AlignRight()
        .SortByNumber([](P p) { return p.Data().MemoryUsagePercent; })
        .Charted(QStringLiteral("memory_percent"))
        .NumberField(
            9, "mempct", LANG_TEXT("Memory %"), [](P p) { return p.Data().MemoryUsagePercent; }, C::fucNone, "%");
    t.Column(pcPeakMemory, LANG_TEXT("Peak memory usage"),
             [](P p) { return EntitySizeText(double(p.Data().PeakWorkingSetSize), false); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](P p) { return double(p.Data().PeakWorkingSetSize); })
        .IntegerField(
            10, "peakmem", LANG_TEXT("Peak working set"),
            [](P p) { return MetricMegabytes(p.Data().PeakWorkingSetSize); }, C::fucSize, LANG_TEXT("MB"));
    t.Column(pcPagefile, LANG_TEXT("Pagefile usage"),
             [](P p) { return EntitySizeText(double(p.Data().PagefileUsage), false); })
        .AlignRight()
        .SortByNumber([](P p) { return double(p.Data().PagefileUsage); })
        .Charted(QStringLiteral("pagefile"))
        .IntegerField(
            11, "pagefile", LANG_TEXT("Pagefile usage"), [](P p) { return MetricMegabytes(p.Data().PagefileUsage); },
            C::fucSize, LANG_TEXT("MB"));
    t.Column(pcPeakPagefile, LANG_TEXT("Peak pagefile usage"),
             [](P p) { return EntitySizeText(double(p.Data().PeakPagefileUsage), false); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](P p) { return double(p.Data().PeakPagefileUsage); })
        .IntegerField(
            12, "peakpf", LANG_TEXT("Peak pagefile"), [](P p) { return MetricMegabytes(p.Data().PeakPagefileUsage); },
            C::fucSize, LANG_TEXT("MB"));
    t.Column(pcThreads, LANG_TEXT("Threads"), [](P p) { return FormatThousands(p.Data().NumberOfThreads); })
        .AlignRight()
        .SortByNumber([](P p) { return double(p.Data().NumberOfThreads); })
        .Charted(QStringLiteral("threads"))
        .IntegerField(13, "threads", LANG_TEXT("Threads"), [](P p) { return int64_t(p.Data().NumberOfThreads); });
    t.Column(pcHandles, LANG_TEXT("Handles"), [](P p) { return FormatThousands(p.Data().HandleCount); })
        .AlignRight()
        .SortByNumber([](P p) { return double(p.Data().HandleCount); })
        .Charted(QStringLiteral("handles"))
        .IntegerField(14, "handles", LANG_TEXT("Handles"), [](P p) { return int64_t(p.Data().HandleCount); });
    return t.Rows();
}
} // namespace WTSProcessMetrics

// Built on the first call and kept until the program ends, so references to the rows stay valid.
// C++ guarantees that the initialisation of a local static runs once even if several threads
// arrive together.
const std::vector<TWTSMetricDef<TWTSProcess>>& ProcessMetricDefs()
{
    static const std::vector<TWTSMetricDef<TWTSProcess>> rows = WTSProcessMetrics::Build();
    return rows;
}

// This and the three sort methods after it pass the column to the shared table, so a change to how
// a column reads or sorts belongs in Build.
QString TWTSProcess::GetTextForColumn(int column) const
{
    return MetricText(ProcessMetricDefs(), *this, column);
}

QVariant TWTSProcess::SortValue(int column) const
{
    return MetricSortValue(ProcessMetricDefs(), *this, column);
}

bool TWTSProcess::SortNumber(int column, double& value) const
{
    return MetricSortNumber(ProcessMetricDefs(), *this, column, value);
}

bool TWTSProcess::SortText(int column, QString& text) const
{
    return MetricSortText(ProcessMetricDefs(), *this, column, text);
}

// Sorting compares names millions of times (rows of one program tie on the name and go on to the server):
// the names are compared in place, without the copies DisplayName and ServerName hand out. Only the idle
// process shows a translated name.
int TWTSProcess::CompareNames(const TWTSProcess& other) const
{
    // If either side is the idle process, both go through DisplayName, so that row sorts by the
    // translated caption the user sees and not by its raw name.
    if (FWTSProcessData.ProcessId != 0 && other.FWTSProcessData.ProcessId != 0)
        return CompareTextAsciiCI(FWTSProcessData.ProcessName, other.FWTSProcessData.ProcessName);
    return CompareTextAsciiCI(DisplayName(), other.DisplayName());
}

// Gives the complete order for a column, tie-breakers included. Rows of another kind compare as
// equal, and that check is also what makes the cast below it valid.
int TWTSProcess::Compare(const TWTSEntity& other, int column) const
{
    if (other.Kind() != TEntityKind::ekProcess)
        return 0;
    const auto& o = static_cast<const TWTSProcess&>(other);
    // Name first, then server, then process ID: two svchost.exe rows on one server with IDs 800
    // and 1200 end up in ID order. Two rows compare equal here only if all three match.
    if (column == pcProcessName)
    {
        int result = CompareNames(o);
        if (result == 0)
            result = CompareTextAsciiCI(FServerNameText, o.FServerNameText); // the server's name, kept when set
        return result != 0 ? result : CompareValues(FWTSProcessData.ProcessId, o.FWTSProcessData.ProcessId);
    }
    const int result = MetricCompare(ProcessMetricDefs(), *this, o, column);
    return result != 0 ? result : CompareNames(o);
}

// Expects rows whose main sort value for the column is already known to be equal, and decides only
// what comes after it. The outcome must match what Compare would give for such rows, or the order
// would depend on the route taken.
int TWTSProcess::CompareTie(const TWTSEntity& other, int column) const
{
    if (other.Kind() != TEntityKind::ekProcess)
        return 0;
    const auto& o = static_cast<const TWTSProcess&>(other);
    switch (column)
    {
    case pcProcessName:
    {
        // Rows of one program tie on the name by the thousand; rows of one server share the text of its
        // name, so only rows of different servers compare the names.
        const bool sameServer = FServerNameText.size() == o.FServerNameText.size() &&
                                FServerNameText.constData() == o.FServerNameText.constData();
        // Equal address and length prove equal text without reading it. Equal names held in
        // separate buffers merely take the slower comparison and also give 0.
        const int result = sameServer ? 0 : CompareTextAsciiCI(FServerNameText, o.FServerNameText);
        return result != 0 ? result : CompareValues(FWTSProcessData.ProcessId, o.FWTSProcessData.ProcessId);
    }
    case pcUserName:
    case pcUserSid:
        // The user texts are already tied, so only the second step of Compare is left.
        return CompareNames(o);
    default:
        // Goes through the full comparison, which repeats the column's own value before reaching
        // the names.
        return Compare(other, column);
    }
}

// Packs the tie-breakers of the name column, server and then process ID, into one number, so tied
// rows can be ordered without comparing text. It returns false for other columns, without a server
// or while the server has no rank; tie is then left unset.
bool TWTSProcess::SortTie(int column, double& tie) const
{
    if (column != pcProcessName || !FServerObj || FServerObj->NameRank() < 0)
        return false;
    // Below 2^53, where doubles hold whole numbers exactly.
    tie = double(FServerObj->NameRank()) * 4294967296.0 + double(FWTSProcessData.ProcessId);
    // The factor is 2^32, so a process ID can never spill into the rank: rank 3 with ID 1200 gives
    // 12884903088, below every value of rank 4.
    return true;
}

// The fields used here must match those that trigger InvalidateSearchText in AssignFromData and
// SetServer; one added only here would leave old text in the search.
QString TWTSProcess::BuildSearchText() const
{
    const TWTSProcessData& d = FWTSProcessData;
    // The line break between the fields stops a search from matching across two of them: with name
    // "ab" and user "cd", "bc" is not found. Because the text is folded, whatever is searched for
    // has to be folded the same way.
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

// Windows reuses process IDs, so the index may already point to a newer row with the same ID. The
// entry is removed only if it still belongs to the departing row; an absent ID yields null and
// matches nothing.
void TWTSProcessList::Forget(TWTSProcess* entity)
{
    const uint32_t id = entity->Data().ProcessId;
    if (FById.value(id) == entity)
        FById.remove(id);
}

// The server is set before the record, because AssignFromData names the chart series and that name
// contains the server.
void TWTSProcessList::AddProcess(const TWTSProcessData& data)
{
    auto process = std::make_unique<TWTSProcess>();
    process->SetServer(FOwner, FOwnerInfo);
    process->AssignFromData(data);
    // Ownership passes to the list here; the returned plain pointer is what the index keeps, which
    // is why Forget has to drop it when the row goes.
    TWTSProcess* added = Append(std::move(process), false);
    // Inserting under an ID that is already present replaces the older entry, so a lookup finds
    // the newest row.
    FById.insert(data.ProcessId, added);
}

// Without a record map the rows stay as they are and EndUpdate is not reached. An empty map is
// different: it goes through the merge as a valid set with no processes.
void TWTSProcessList::UpdateListFromData(const TWTSProcessMap* processes, const TProcessDiff* diff, uint64_t sequence)
{
    if (!processes)
        return;
    // The merge itself is generic; the arguments supply what is specific to processes: the key of
    // a row, the lookup by ID, the identity test, the changed columns and the way to add a row.
    // The identity test is needed because an equal ID alone does not prove it is the same process.
    UpdateFromRecords(
        *processes, diff, sequence, [](TWTSProcess& entity) { return entity.Data().ProcessId; },
        [this](uint32_t key) { return FindById(key); }, SameProcessIdentity, ProcessColumnChanges,
        [this](const auto& record) { AddProcess(record); });
    EndUpdate();
}

// The map is tested only for null, and the work is done from the diff. Diff and sequence number
// have to belong to the same set of records that UpdateListFromData receives.
void TWTSProcessList::PrepareListFromData(const TWTSProcessMap* processes, const TProcessDiff* diff, uint64_t sequence)
{
    if (processes)
        PrepareFromDiff(diff, sequence, [this](uint32_t key) { return FindById(key); });
}

// A row keeps its last figures while its server is not responding, and this tells them apart from
// current ones. A row without a server object is never stale.
bool TWTSProcess::IsStale() const
{
    return FServerObj && FServerObj->Availability() == TServerAvailability::saNotResponding;
}
