/*
 * Keeps the last refresh of each monitored server and turns it into states, hints, cells and chart
 * points. Status and reachability are set from outside first. ApplyUpdateData then stores the
 * record, updates the session and process lists, and either finishes at once through Updated or
 * leaves the rest to FinishUpdateAside and FinishUpdate. Availability is the shared test behind
 * the state, the icons, the hints and whether values count as current. One metric table feeds cell
 * texts, sort keys and chart points. After a failure the old values stay, and EndSeries closes the
 * chart lines.
 */
#include "WTS.Servers.h"

#include "Common.AsciiText.h"
#include "Common.Format.h"
#include "Common.FormatUtils.h"
#include "Common.Math.h"
#include "Common.OSError.h"
#include "Common.StrUtils.h"
#include "Common.TimeUtils.h"
#include "ComputerList.Settings.h"
#include "ComputerList.Utils.h"
#include "Graph.TimeSeries.h"
#include "LangChanger.Core.h"
#include "PDH.Constants.h"
#include "Platform.Errors.h"
#include "WTS.MetricDefs.h"

namespace WTSServers
{
// The text is widened byte by byte as Latin-1 before the lookup, so a source text with UTF-8
// characters beyond ASCII would be garbled and miss its translation.
QString Tr(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// One set bit per column: with 5 columns, (1 << 5) - 1 is 31, the five low bits. The column count
// has to stay below the width of TColumnMask, or the shift is undefined.
constexpr TColumnMask AllServerColumns = (TColumnMask(1) << ServerColumnCount) - 1;
} // namespace WTSServers

using namespace WTSServers;

// Builds one line from the group's sentence and, when there is a code, the system's message and
// the code in hex. Groups without a case of their own, the timeout among them, get the text about
// the server not answering in time.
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
    // Code 0 means that no error code was noted, so the group's sentence stands alone.
    if (failure.Code != 0)
    {
        // PDH statuses and system errors are separate number spaces with separate message sources,
        // so the flag has to travel with the code.
        const QString message = failure.IsPdh ? PdhStatusToStr(failure.Code) : SystemErrorText(failure.Code);
        // Blanks around the message are trimmed so that they don't come between it and the code.
        // Code 5 ends the line with " (0x00000005)".
        text += u": " + TrimBlanks(message).toString() + Format(QStringLiteral(" (0x%.8x)"), {failure.Code});
    }
    return text;
}

namespace WTSServers
{
// What the user can do about a server in each state, in the order of TServerState; none while it answers or
// waits for its first answer.
constexpr const char* StateAdvice[] = {
    nullptr,
    nullptr,
    nullptr,
    LANG_TEXT("The server doesn't answer: it may be shut down or out of reach"),
    LANG_TEXT("The name isn't known: check its spelling, or the DNS server"),
    LANG_TEXT("Access denied: your account may not manage Remote Desktop Services on this server"),
    // One text split over two lines, not two entries.
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
    LANG_TEXT("The server refuses the connection: check that Remote Desktop Services run on it and that its firewall "
              "lets remote administration through"),
    LANG_TEXT("The server answers too slowly: it may be busy, or the network slow"),
    LANG_TEXT("Couldn't get data from this server"),
};
// ssFailed is 8 and must stay the last state, so nine entries are required. A new state without
// advice fails to compile here, but entries in the wrong order do not.
static_assert(std::size(StateAdvice) == size_t(TServerState::ssFailed) + 1);

// The first error code of the failures that is not a counter status, with whether any group timed out.
uint32_t FirstErrorCode(const QList<TCollectFailure>& failures, bool& timedOut)
{
    // 0 doubles as "none found yet", so a failure without a code never hides a later one that has
    // a code.
    uint32_t code = 0;
    timedOut = false;
    for (const TCollectFailure& failure : failures)
    {
        // The loop runs to the end even after a code is found, because a timeout may be noted in a
        // later failure.
        timedOut = timedOut || failure.Group == TCollectGroup::cgTimeout;
        // Counter statuses are passed over because State compares the result with system and
        // socket codes. A PDH failure followed by a session failure with code 5 gives 5.
        if (code == 0 && !failure.IsPdh)
            code = failure.Code;
    }
    return code;
}
} // namespace WTSServers

// The state is used directly as the index, so it must be a declared enumerator. States without
// advice give an empty string, not an empty translation lookup.
QString ServerStateAdvice(TServerState state)
{
    const char* advice = StateAdvice[size_t(state)];
    return advice ? Tr(advice) : QString();
}

// ---------------------------------------------------------------------------------------------------------------------
// TWTServer

TWTServer::TWTServer(const QString& name, const QString& description, TComputerObject* computer,
                     TWTServerList* ownerList, TLiveListModel* usersModel, TLiveListModel* processesModel,
                     std::shared_ptr<ISeriesStyleGenerator> processStyles,
                     std::shared_ptr<ISeriesStyleGenerator> sessionStyles)
    : FComputer(computer), FOwnerList(ownerList), FServerDescription(description), FServerName(name)
{
    // The name and description are already set by the initialiser list, so the caption can be
    // built here. The lists are created last and receive this server itself, which therefore has
    // to outlive them.
    Series()->SetName(ServerNameAndDescription());
    FWTSProcessList = std::make_unique<TWTSProcessList>(this, this, processesModel, std::move(processStyles));
    FWTSUserList = std::make_unique<TWTSUserList>(this, this, usersModel, std::move(sessionStyles));
}

TWTServer::~TWTServer()
{
    // The computer is dropped first, so nothing that runs while the lists are torn down can reach
    // it through this server.
    FComputer = nullptr;
    // The lists are destroyed here, while the server's other members and its overrides still exist
    // for them to call. reset clears the pointer before deleting, so ProcessList() already answers
    // null during the teardown.
    FWTSProcessList.reset();
    FWTSUserList.reset();
}

// Built anew at each call because the caption style is a setting that can change while the name
// and description stay fixed.
QString TWTServer::ServerNameAndDescription() const
{
    return FormatCaption(FServerName, FServerDescription, GetComputerCaptionStyle());
}

// Replaces the whole record, including the failures and the three validity flags. The usage sample
// is recorded afterwards because it is given no data and has only the server to take it from.
void TWTServer::AssignFromData(const TWTSServerData& data)
{
    FWTSServerData = data;
    RecordUsageSample();
}

// Changes only the failures, so the values of the last successful refresh stay in the record and
// can still be shown with their age. The next AssignFromData overwrites the list.
void TWTServer::SetFailures(const QList<TCollectFailure>& failures)
{
    FWTSServerData.Failures = failures;
}

// Narrows Availability down to a reason. A pending or online server returns from the first switch;
// only one that does not respond goes on to the error codes, where the order of the tests decides
// which reason wins.
TServerState TWTServer::State() const
{
    using namespace platform;
    switch (Availability())
    {
    case TServerAvailability::saPending:
        return TServerState::ssPending;
    case TServerAvailability::saOnline:
        return FUpdateStatus == TRetrieveStatus::rsPartialSuccess ? TServerState::ssPartial : TServerState::ssOnline;
    case TServerAvailability::saNotResponding:
        break;
    }
    // An unknown name is tested before reachability, since such a host fails the probe too and
    // would otherwise be reported as merely not answering.
    bool timedOut = false;
    // Only the first code that is not a counter status decides, so the order of the failures in
    // the record matters.
    const uint32_t code = FirstErrorCode(FWTSServerData.Failures, timedOut);
    // ERROR_BAD_NETPATH is what opening a server of an unknown name answers.
    if (code == WSAHOST_NOT_FOUND || code == ERROR_BAD_NETPATH)
        return TServerState::ssNameNotFound;
    // The service's calls going unanswered says no more than that: the scheduler notes a refusal when the
    // host answered its probe.
    if (!FIsReachable || code == ERROR_HOST_UNREACHABLE || code == RPC_S_SERVER_UNAVAILABLE)
        return TServerState::ssNoAnswer;
    // Reached only for a host that answered its probe. An unreachable server whose failure says
    // access denied has already been reported as ssNoAnswer.
    switch (code)
    {
    case ERROR_ACCESS_DENIED:
        return TServerState::ssAccessDenied;
    case ERROR_CONNECTION_REFUSED:
        return TServerState::ssRefused;
    case ERROR_TIMEOUT:
        return TServerState::ssTimedOut;
    default:
        // A timeout counts only when no code above is more telling. A lone timeout with code 0
        // gives ssTimedOut, while a timeout next to ERROR_ACCESS_DENIED gives ssAccessDenied.
        return timedOut ? TServerState::ssTimedOut : TServerState::ssFailed;
    }
}

// Goes by the rows held, not by reachability: a server that stopped answering stays active as long
// as its last processes are still listed.
bool TWTServer::IsActive() const
{
    return FWTSProcessList && FWTSProcessList->Count() > 0;
}

// Failure is tested before "no answer yet", so a server found unreachable before its first refresh
// is not responding, not pending. A new server starts reachable with status rsNone and is
// therefore pending.
TServerAvailability TWTServer::Availability() const
{
    if (!FIsReachable || FUpdateStatus == TRetrieveStatus::rsAllFailed)
        return TServerAvailability::saNotResponding;
    return HasAnswered() ? TServerAvailability::saOnline : TServerAvailability::saPending;
}

// Both conditions are needed: CountersValid belongs to the last applied record and stays true
// through a later outage.
bool TWTServer::HasCurrentCounters() const
{
    return Availability() == TServerAvailability::saOnline && FWTSServerData.CountersValid;
}

// Null when the sessions are out of date or were not read in the last refresh, even though
// UserList() still returns the list with its old rows. Callers that want the last known rows use
// UserList().
TWTSUserList* TWTServer::CurrentUserList() const
{
    return Availability() == TServerAvailability::saOnline && FWTSServerData.SessionsValid ? FWTSUserList.get()
                                                                                           : nullptr;
}

// The same rule for processes, tested on their own flag: after a partial refresh one list can be
// current and the other not.
TWTSProcessList* TWTServer::CurrentProcessList() const
{
    return Availability() == TServerAvailability::saOnline && FWTSServerData.ProcessesValid ? FWTSProcessList.get()
                                                                                            : nullptr;
}

// Finishes a refresh whose data, status and reachability are already in place, since the chart
// points ask for the current lists and counters. A server without an owner list skips the
// notifications but still gets its points.
void TWTServer::Updated(TDateTime time, std::optional<TDateTime> seriesNow)
{
    // Set before the row is announced, so whoever reads the server in response sees the new time.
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
    // Has to come first: the validity flags tested below are read from the record it assigns.
    AssignFromData(snapshot.ServerData);
    // A server with fresh data may fail again, and clearing the flag lets EndSeries close the
    // lines of that next outage too.
    FSeriesEnded = false;
    // When the sessions were not read, the list keeps its earlier rows and the cleared flag marks
    // them as not current.
    if (FWTSUserList && FWTSServerData.SessionsValid && snapshot.Users)
    {
        FWTSUserList->UpdateListFromData(snapshot.Users.get(), &snapshot.UsersDiff, snapshot.Sequence, now, finish);
        // Runs after the update, when the rows match the snapshot. It takes the owning pointer
        // instead of the raw one, with the session id as the key that ties a row to its record.
        FWTSUserList->KeepAppliedRecords(snapshot.Users, [](const TWTSUser& user) { return user.Data().SessionId; });
    }
    if (FWTSProcessList && FWTSServerData.ProcessesValid && snapshot.Processes)
    {
        // Processes have no idle time to count, so neither the time nor the finish flag is passed,
        // unlike for the sessions.
        FWTSProcessList->UpdateListFromData(snapshot.Processes.get(), &snapshot.ProcessesDiff, snapshot.Sequence);
        FWTSProcessList->KeepAppliedRecords(snapshot.Processes,
                                            [](const TWTSProcess& process) { return process.Data().ProcessId; });
    }
    if (finish)
        Updated(snapshot.Timestamp, seriesNow);
}

// Makes up for the count that ApplyUpdateData leaves out when finish is false. If the sessions
// were not read, the counts of the earlier rows are left as they are.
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

// Asks both lists whatever the validity flags say, since the record may not yet be the one of the
// snapshot that was prepared.
void TWTServer::SettlePrepared()
{
    if (FWTSUserList)
        FWTSUserList->SettlePrepared();
    if (FWTSProcessList)
        FWTSProcessList->SettlePrepared();
}

// The first line is the server name, and for a pending or fully answering server it is the only
// one. Otherwise the reason follows, and then one line per failure; a server that never answered
// has no line about old values.
QString TWTServer::StatusHint() const
{
    QStringList lines{FServerName};
    // Taken once, so that every branch below judges the same answer.
    const TServerAvailability availability = Availability();
    if (availability == TServerAvailability::saNotResponding)
    {
        // The reason in words the user can act on, how old the values shown are, then what failed.
        lines.append(ServerStateAdvice(State()));
        if (const QString last = LastValuesText(); !last.isEmpty())
            lines.append(last);
    }
    else if (availability == TServerAvailability::saOnline && FUpdateStatus == TRetrieveStatus::rsPartialSuccess)
        lines.append(Tr("Some data from this server is missing"));
    else
        return lines.first();
    // Reached both when the server does not respond and when only part of the data arrived, so a
    // partial refresh names the groups that are missing.
    for (const TCollectFailure& failure : FWTSServerData.Failures)
        lines.append(CollectFailureText(failure));
    return lines.join(QStringLiteral("\r\n"));
}

QString TWTServer::GetHint(int column) const
{
    // Every cell of a server that stopped answering says why and how old its values are.
    return column == scServer || IsStale() ? StatusHint() : QString();
}

// The update time is 0 until a refresh has been finished, so a server that failed from the start
// gets no text instead of a meaningless date.
QString TWTServer::LastValuesText() const
{
    if (!IsStale() || !(FLastUpdateTime > 0))
        return QString();
    return Format(Tr("Last values read at %s"), {EntityDateTimeText(FLastUpdateTime)});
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
        // Tells a host that answers its probe while the reading of its data failed from a host
        // that does not answer at all.
        return FIsReachable ? QStringLiteral("computer-error2") : QStringLiteral("computer-offline");
    default:
        return FUpdateStatus == TRetrieveStatus::rsPartialSuccess ? QStringLiteral("computer-warning2")
                                                                  : QStringLiteral("computer-ok2");
    }
}

QString TWTServer::GetColumnStateImageName(int column) const
{
    // A score of 0 means that there is none, so no image is shown instead of the one for the
    // poorest quality. A server without listed processes shows none either.
    if (column != scConnectionQuality || !IsActive() || !(FWTSServerData.MedianConnectionQualityScore > 0))
        return QString();
    return ConnectionQualityImageName(ScoreToConnectionQuality(FWTSServerData.MedianConnectionQualityScore));
}

// Adds a point to the lists and to the server at the same time value, then drops old points and
// notifies once. The server's point is added quietly, so the chart sees the finished change and
// not each step.
void TWTServer::UpdateSeriesValues(TDateTime time)
{
    if (!Series())
        return;
    UpdateListSeries(time);
    AddServerPoint(time);
    TrimSeries(time);
    Series()->NotifyChange();
}

// Expects the failed status or lost reachability to be set already, because it does nothing while
// the server is not stale. FSeriesEnded keeps repeated failures from adding more points until
// ApplyUpdateData clears it.
void TWTServer::EndSeries(std::optional<TDateTime> seriesNow)
{
    if (FSeriesEnded || !IsStale())
        return;
    FSeriesEnded = true;
    // Not responding, the server and its lists are no longer current: the point holds no values.
    UpdateSeriesValues(seriesNow ? *seriesNow : SeriesTimeNow());
}

// The lists are called even when they are not current. The flag then says so, and that is how
// their lines end together with the server's own.
void TWTServer::UpdateListSeries(TDateTime time)
{
    if (FWTSUserList)
        FWTSUserList->UpdateSeries(time, CurrentUserList() != nullptr);
    if (FWTSProcessList)
        FWTSProcessList->UpdateSeries(time, CurrentProcessList() != nullptr);
}

// Touches only this server's data and sends no notices, which is why several servers can run it
// side by side.
void TWTServer::FinishUpdateAside(TDateTime now, TDateTime time, TDateTime seriesTime)
{
    // The recount precedes the chart point because the point includes the active, idle and
    // disconnected counts, which would otherwise be those of the previous refresh.
    RecountSessions(now);
    FLastUpdateTime = time;
    AddServerPoint(seriesTime);
}

// Adds no server point, since FinishUpdateAside has done so. It must be given the same seriesTime,
// or the points of the sessions and processes would not line up with the server's.
void TWTServer::FinishUpdate(TDateTime seriesTime)
{
    if (FOwnerList)
    {
        FOwnerList->NotifyItemChanged(this);
        FOwnerList->ListChanged();
    }
    UpdateListSeries(seriesTime);
    TrimSeries(seriesTime);
    // The notice for the point added quietly by FinishUpdateAside, sent last so that charts also
    // see the trimmed series.
    Series()->NotifyChange();
}

void TWTServer::AddServerPoint(TDateTime time)
{
    // The name is set again with each point so that a changed caption style reaches the chart
    // legend.
    Series()->SetName(ServerNameAndDescription());
    if (!FWTSUserList || !FWTSProcessList)
        return;
    // Each charted metric carries its own test of being current, so a partial refresh can give
    // values for the counters and gaps for the sessions in the same point.
    Series()->AddPointQuietly(time, MetricSeriesPoint(ServerMetricDefs(), *this));
}

// ---------------------------------------------------------------------------------------------------------------------
// The server metrics

namespace WTSServerMetrics
{
using S = const TWTServer&;
using C = TFilterUnitCategory;

// A count of 0 shows as an empty cell and 12 as "12". Sorting and filtering use the number itself
// and still see the 0.
QString Count(int64_t value)
{
    return value ? QString::number(value) : QString();
}

QString Positive(const char* format, double value)
{
    return value > 0 ? EntityNumberText(format, value) : QString();
}

// The counter columns stay empty while the counters were not read.
QString WhenCounters(S s, const QString& text)
{
    return s.Data().CountersValid ? text : QString();
}

// Reads the list whether or not it is current, so the cell keeps the last known count during an
// outage. The chart is held back separately by ProcessesCurrent.
int64_t Processes(S s)
{
    return s.ProcessList() ? s.ProcessList()->Count() : 0;
}

int64_t Users(S s)
{
    return s.UserList() ? s.UserList()->Count() : 0;
}

int64_t ActiveUsers(S s)
{
    return s.UserList() ? s.UserList()->CountActive() : 0;
}

int64_t IdleUsers(S s)
{
    return s.UserList() ? s.UserList()->CountIdle() : 0;
}

int64_t DisconnectedUsers(S s)
{
    return s.UserList() ? s.UserList()->CountDisconnected() : 0;
}

// A chart point holds the list counts while the list is current, the counters while they are.
bool UsersCurrent(S s)
{
    return s.CurrentUserList() != nullptr;
}

bool ProcessesCurrent(S s)
{
    return s.CurrentProcessList() != nullptr;
}

bool CountersCurrent(S s)
{
    return s.HasCurrentCounters();
}

// Used and percentage figures mean nothing without the total, so a refresh that read the counters
// but no total leaves a gap in the chart instead of a drop to 0.
bool MemoryCurrent(S s)
{
    return s.HasCurrentCounters() && s.Data().MemoryTotal != 0;
}

QString UptimeText(S s)
{
    if (!s.Data().CountersValid)
        return QString();
    // The uptime is in seconds and is turned into whole milliseconds before it is split into
    // parts.
    const TDurationParts parts = MillisecondsToDuration(RoundHalfEven(s.Data().SystemUptime * 1000));
    // Days are shown only when there are some, and seconds never. 93784 seconds give 1 day, 2
    // hours and 3 minutes; 7500 seconds give 2 hours and 5 minutes.
    const TDurationPartMask mask = TDurationPartMask((parts.Days ? dpDays : 0) | dpHours | dpMinutes);
    return FormatDurationParts(parts, mask, true);
}

// Each chain describes one column, and its cell text, sort key, chart test and filter field may
// read the data differently. The number that opens a field call is separate from the column:
// fields run from 0 to 26, and the sessions column has none. A new field needs a number of its
// own.
std::vector<TWTSMetricDef<TWTServer>> Build()
{
    TWTSMetricTable<TWTServer> t;
    // The cell shows the caption in the chosen style, but the filter sees the bare name. It uses
    // NameText because that returns a reference; a view of the temporary string returned by
    // ServerName would dangle.
    t.Column(scServer, LANG_TEXT("Server"), [](S s) { return s.ServerNameAndDescription(); })
        .TextField(0, "name", LANG_TEXT("Server"), [](S s) { return QStringView(s.NameText()); });
    // Only the text is blanked when the counters were not read. The sort key and the filter still
    // get the number in the record.
    t.Column(scCPUUsage, LANG_TEXT("CPU usage"),
             [](S s) { return WhenCounters(s, FormatPercent(s.Data().CPUUsage, true, true)); })
        .AlignRight()
        .SortByNumber([](S s) { return s.Data().CPUUsage; })
        .Charted(QStringLiteral("cpu"), CountersCurrent)
        .NumberField(
            1, "cpu", LANG_TEXT("CPU usage"), [](S s) { return s.Data().CPUUsage; }, C::fucNone, "%");
    // Sorted by bytes but filtered in megabytes, so two servers with the same filter value can
    // still sort apart.
    t.Column(scMemoryUsage, LANG_TEXT("Memory usage"),
             [](S s) { return EntitySizeText(double(s.Data().MemoryUsage), true); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](S s) { return double(s.Data().MemoryUsage); })
        .Charted(QStringLiteral("memory"), MemoryCurrent)
        .IntegerField(
            2, "memory", LANG_TEXT("Memory usage"), [](S s) { return MetricMegabytes(double(s.Data().MemoryUsage)); },
            C::fucSize, LANG_TEXT("MB"));
    t.Column(scMemoryPercent, LANG_TEXT("Memory usage %"),
             [](S s) { return FormatPercent(s.Data().MemoryUsagePercent, true, true); })
        .AlignRight()
        .SortByNumber([](S s) { return s.Data().MemoryUsagePercent; })
        .Charted(QStringLiteral("memory_percent"), MemoryCurrent)
        .NumberField(
            3, "mempct", LANG_TEXT("Memory %"), [](S s) { return s.Data().MemoryUsagePercent; }, C::fucNone, "%");
    // Needs no total to be meaningful, so its chart depends on the counters alone, unlike the two
    // memory columns above.
    t.Column(scMemoryAvailable, LANG_TEXT("Available memory"),
             [](S s) { return EntitySizeText(double(s.Data().MemoryAvailable), true); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](S s) { return double(s.Data().MemoryAvailable); })
        .Charted(QStringLiteral("memory_available"), CountersCurrent)
        .IntegerField(
            4, "memavail", LANG_TEXT("Available memory"),
            [](S s) { return MetricMegabytes(double(s.Data().MemoryAvailable)); }, C::fucSize, LANG_TEXT("MB"));
    t.Column(scProcesses, LANG_TEXT("Processes"), [](S s) { return Count(Processes(s)); })
        .AlignRight()
        .SortByNumber([](S s) { return double(Processes(s)); })
        .Charted(QStringLiteral("processes"), ProcessesCurrent)
        .IntegerField(5, "processes", LANG_TEXT("Processes"), Processes);
    // Counts every row of the session list, whatever its state; the three columns that follow
    // split the rows by state.
    t.Column(scUsers, LANG_TEXT("Users"), [](S s) { return Count(Users(s)); })
        .AlignRight()
        .SortByNumber([](S s) { return double(Users(s)); })
        .Charted(QStringLiteral("users"), UsersCurrent)
        .IntegerField(6, "users", LANG_TEXT("Users"), Users);
    t.Column(scActiveUsers, LANG_TEXT("Active users"), [](S s) { return Count(ActiveUsers(s)); })
        .AlignRight()
        .SortByNumber([](S s) { return double(ActiveUsers(s)); })
        .Charted(QStringLiteral("users_active"), UsersCurrent)
        .IntegerField(7, "usersactive", LANG_TEXT("Active users"), ActiveUsers);
    t.Column(scIdleUsers, LANG_TEXT("Idle users"), [](S s) { return Count(IdleUsers(s)); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](S s) { return double(IdleUsers(s)); })
        .Charted(QStringLiteral("users_idle"), UsersCurrent)
        .IntegerField(8, "usersidle", LANG_TEXT("Idle users"), IdleUsers);
    t.Column(scDisconnectedUsers, LANG_TEXT("Disconnected users"), [](S s) { return Count(DisconnectedUsers(s)); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](S s) { return double(DisconnectedUsers(s)); })
        .Charted(QStringLiteral("users_disconnected"), UsersCurrent)
        .IntegerField(9, "usersdisc", LANG_TEXT("Disconnected users"), DisconnectedUsers);
    t.Column(scRdpReceived, LANG_TEXT("Remote Desktop received"),
             [](S s) { return EntitySpeedText(s.Data().RDPReceivedRate, true); })
        .AlignRight()
        .SortByNumber([](S s) { return s.Data().RDPReceivedRate; })
        .Charted(QStringLiteral("bytes_in"), CountersCurrent)
        .NumberField(
            10, "rdprecv", LANG_TEXT("Remote Desktop received"), [](S s) { return s.Data().RDPReceivedRate; },
            C::fucSpeed, LANG_TEXT("B/s"));
    t.Column(scRdpSent, LANG_TEXT("Remote Desktop sent"),
             [](S s) { return EntitySpeedText(s.Data().RDPSendRate, true); })
        .AlignRight()
        .SortByNumber([](S s) { return s.Data().RDPSendRate; })
        .Charted(QStringLiteral("bytes_out"), CountersCurrent)
        .NumberField(
            11, "rdpsend", LANG_TEXT("Remote Desktop sent"), [](S s) { return s.Data().RDPSendRate; }, C::fucSpeed,
            LANG_TEXT("B/s"));
    // Adds up the three states instead of taking the row count: 5 active, 2 idle and 3
    // disconnected give 10. A row in none of these states counts under Users but not here.
    t.Column(scSessions, LANG_TEXT("Sessions"),
             [](S s) { return Count(ActiveUsers(s) + IdleUsers(s) + DisconnectedUsers(s)); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](S s) { return double(ActiveUsers(s) + IdleUsers(s) + DisconnectedUsers(s)); })
        .Charted(QStringLiteral("sessions"), UsersCurrent);
    t.Column(scDiskFreePercent, LANG_TEXT("Disk free %"),
             [](S s) { return WhenCounters(s, FormatPercent(s.Data().DiskFreeSpacePercent, false, true)); })
        .AlignRight()
        .SortByNumber([](S s) { return s.Data().DiskFreeSpacePercent; })
        .Charted(QStringLiteral("disk_free_percent"), CountersCurrent)
        .NumberField(
            12, "diskfreepct", LANG_TEXT("Disk free %"), [](S s) { return s.Data().DiskFreeSpacePercent; }, C::fucNone,
            "%");
    // The record holds megabytes, so the text multiplies by 1048576 to get bytes: 2048 MB become
    // 2147483648. Sorting and filtering stay in megabytes.
    t.Column(scDiskFree, LANG_TEXT("Disk free"),
             [](S s) { return WhenCounters(s, EntitySizeText(double(s.Data().DiskFreeMB) * 1048576.0, false)); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](S s) { return double(s.Data().DiskFreeMB); })
        .Charted(QStringLiteral("disk_free_mb"), CountersCurrent)
        .IntegerField(
            13, "diskfreemb", LANG_TEXT("Disk free"), [](S s) { return int64_t(s.Data().DiskFreeMB); }, C::fucSize,
            LANG_TEXT("MB"));
    t.Column(scDiskRead, LANG_TEXT("Disk read speed"),
             [](S s) { return WhenCounters(s, EntitySpeedText(s.Data().LogicalDiskReadSpeed, false)); })
        .AlignRight()
        .SortByNumber([](S s) { return s.Data().LogicalDiskReadSpeed; })
        .Charted(QStringLiteral("disk_read_speed"), CountersCurrent)
        .NumberField(
            14, "diskread", LANG_TEXT("Disk read speed"), [](S s) { return s.Data().LogicalDiskReadSpeed; },
            C::fucSpeed, LANG_TEXT("B/s"));
    t.Column(scDiskWrite, LANG_TEXT("Disk write speed"),
             [](S s) { return WhenCounters(s, EntitySpeedText(s.Data().LogicalDiskWriteSpeed, false)); })
        .AlignRight()
        .SortByNumber([](S s) { return s.Data().LogicalDiskWriteSpeed; })
        .Charted(QStringLiteral("disk_write_speed"), CountersCurrent)
        .NumberField(
            15, "diskwrite", LANG_TEXT("Disk write speed"), [](S s) { return s.Data().LogicalDiskWriteSpeed; },
            C::fucSpeed, LANG_TEXT("B/s"));
    t.Column(scNetworkReceived, LANG_TEXT("Network received"),
             [](S s) { return WhenCounters(s, EntitySpeedText(s.Data().NetworkBytesReceivedSpeed, false)); })
        .AlignRight()
        .SortByNumber([](S s) { return s.Data().NetworkBytesReceivedSpeed; })
        .Charted(QStringLiteral("network_bytes_received"), CountersCurrent)
        .NumberField(
            16, "netrecv", LANG_TEXT("Network received"), [](S s) { return s.Data().NetworkBytesReceivedSpeed; },
            C::fucSpeed, LANG_TEXT("B/s"));
    t.Column(scNetworkSent, LANG_TEXT("Network sent"),
             [](S s) { return WhenCounters(s, EntitySpeedText(s.Data().NetworkBytesSentSpeed, false)); })
        .AlignRight()
        .SortByNumber([](S s) { return s.Data().NetworkBytesSentSpeed; })
        .Charted(QStringLiteral("network_bytes_sent"), CountersCurrent)
        .NumberField(
            17, "netsent", LANG_TEXT("Network sent"), [](S s) { return s.Data().NetworkBytesSentSpeed; }, C::fucSpeed,
            LANG_TEXT("B/s"));
    // The one numeric column without a chart. Its filter compares seconds, although the cell shows
    // days, hours and minutes.
    t.Column(scUptime, LANG_TEXT("System uptime"), UptimeText)
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](S s) { return s.Data().SystemUptime; })
        .NumberField(
            18, "uptime", LANG_TEXT("System uptime"), [](S s) { return s.Data().SystemUptime; }, C::fucTime,
            LANG_TEXT("sec"));
    t.Column(scDiskBusy, LANG_TEXT("Disk busy %"),
             [](S s) { return WhenCounters(s, FormatPercent(s.Data().DiskBusyPercent, false, true)); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](S s) { return s.Data().DiskBusyPercent; })
        .Charted(QStringLiteral("disk_busy_percent"), CountersCurrent)
        .NumberField(
            19, "diskbusy", LANG_TEXT("Disk busy %"), [](S s) { return s.Data().DiskBusyPercent; }, C::fucNone, "%");
    // A plain number, so its filter field is given neither a unit nor a category.
    t.Column(scDiskQueue, LANG_TEXT("Disk queue length"),
             [](S s) { return WhenCounters(s, EntityNumberText("%.2f", s.Data().DiskQueueLength)); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](S s) { return s.Data().DiskQueueLength; })
        .Charted(QStringLiteral("disk_queue_length"), CountersCurrent)
        .NumberField(20, "diskqueue", LANG_TEXT("Disk queue length"), [](S s) { return s.Data().DiskQueueLength; });
    t.Column(scPagefilePercent, LANG_TEXT("Pagefile usage %"),
             [](S s) { return WhenCounters(s, FormatPercent(s.Data().PagefileUsagePercent, false, true)); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](S s) { return s.Data().PagefileUsagePercent; })
        .Charted(QStringLiteral("pagefile_usage_percent"), CountersCurrent)
        .NumberField(
            21, "pagefilepct", LANG_TEXT("Pagefile usage %"), [](S s) { return s.Data().PagefileUsagePercent; },
            C::fucNone, "%");
    t.Column(scAvgTcpRtt, LANG_TEXT("Avg TCP RTT"), [](S s) { return Positive("%.0f ms", s.Data().AvgTcpRtt); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](S s) { return s.Data().AvgTcpRtt; })
        .Charted(QStringLiteral("avg_tcp_rtt"), CountersCurrent)
        .NumberField(
            22, "avgrtt", LANG_TEXT("Avg TCP RTT"), [](S s) { return s.Data().AvgTcpRtt; }, C::fucNone,
            LANG_TEXT("ms"));
    t.Column(scAvgOutputFps, LANG_TEXT("Avg output FPS"),
             [](S s) { return Positive("%.1f fps", s.Data().AvgOutputFps); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](S s) { return s.Data().AvgOutputFps; })
        .Charted(QStringLiteral("avg_output_fps"), CountersCurrent)
        .NumberField(
            23, "avgfps", LANG_TEXT("Avg output FPS"), [](S s) { return s.Data().AvgOutputFps; }, C::fucNone,
            LANG_TEXT("fps"));
    t.Column(scAvgInputFps, LANG_TEXT("Avg input FPS"), [](S s) { return Positive("%.1f fps", s.Data().AvgInputFps); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](S s) { return s.Data().AvgInputFps; })
        .Charted(QStringLiteral("avg_input_fps"), CountersCurrent)
        .NumberField(
            24, "avgifps", LANG_TEXT("Avg input FPS"), [](S s) { return s.Data().AvgInputFps; }, C::fucNone,
            LANG_TEXT("fps"));
    // The doubled percent sign prints as one: 87.3 shows as "87%".
    t.Column(scAvgFrameQuality, LANG_TEXT("Avg frame quality"),
             [](S s) { return Positive("%.0f%%", s.Data().AvgFrameQuality); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](S s) { return s.Data().AvgFrameQuality; })
        .Charted(QStringLiteral("avg_frame_quality"), CountersCurrent)
        .NumberField(
            25, "avgquality", LANG_TEXT("Avg frame quality"), [](S s) { return s.Data().AvgFrameQuality; }, C::fucNone,
            "%");
    t.Column(scConnectionQuality, LANG_TEXT("Connection quality"),
             [](S s)
             {
                 // The text depends on the score alone, whereas GetColumnStateImageName also wants
                 // listed processes, so a cell can have a percentage without an image.
                 const double score = s.Data().MedianConnectionQualityScore;
                 return score > 0 ? FormatPercent(score, false, true) : QString();
             })
        .SortByNumber([](S s) { return s.Data().MedianConnectionQualityScore; })
        .Charted(QStringLiteral("median_connection_quality"), CountersCurrent)
        .NumberField(
            26, "quality", LANG_TEXT("Connection quality"), [](S s) { return s.Data().MedianConnectionQualityScore; },
            C::fucNone, "%");
    return t.Rows();
}
} // namespace WTSServerMetrics

const std::vector<TWTSMetricDef<TWTServer>>& ServerMetricDefs()
{
    // Built on first use and kept for the whole run. The language lets only one thread initialise
    // it while others wait, which matters because FinishUpdateAside can get here from several
    // threads at once.
    static const std::vector<TWTSMetricDef<TWTServer>> rows = WTSServerMetrics::Build();
    return rows;
}

QString TWTServer::GetTextForColumn(int column) const
{
    return MetricText(ServerMetricDefs(), *this, column);
}

QVariant TWTServer::SortValue(int column) const
{
    return MetricSortValue(ServerMetricDefs(), *this, column);
}

bool TWTServer::SortNumber(int column, double& value) const
{
    return MetricSortNumber(ServerMetricDefs(), *this, column, value);
}

int TWTServer::Compare(const TWTSEntity& other, int column) const
{
    // The name by its text, every other column by its number; equal servers stay equal.
    if (other.Kind() != TEntityKind::ekServer)
        return 0;
    // The cast relies on the kind test above, so that test has to stay in front of it.
    return MetricCompare(ServerMetricDefs(), *this, static_cast<const TWTServer&>(other), column);
}

QString TWTServer::BuildSearchText() const
{
    // The line break keeps a search from matching across the two texts: with "SRV1" and
    // "Accounting", "1acc" finds nothing.
    return SearchFold(FServerName + u'\n' + FServerDescription);
}

// ---------------------------------------------------------------------------------------------------------------------
// TWTServerList

TWTServerList::TWTServerList(TLiveListModel* model, std::shared_ptr<ISeriesStyleGenerator> styleGenerator)
    : TWTSEntityList<TWTServer>(model, std::move(styleGenerator))
{
}

// Compares addresses, not names, and returns the first match. Null matches a server whose computer
// was forgotten, so callers should pass a real computer.
TWTServer* TWTServerList::FindByComputerObject(const TComputerObject* computer) const
{
    for (const auto& server : FItems)
        if (server->Computer() == computer)
            return server.get();
    return nullptr;
}

// Several servers may share a name, hence a list, which is empty when none matches. The list of
// servers still owns them, so the pointers must not be kept beyond a server's removal.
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
    // A refresh can change any cell, and the hints and icons as well, so the whole row is marked
    // instead of working out which columns differ.
    Changed(server, AllServerColumns);
}

void TWTServerList::ListChanged()
{
    // The handler is optional, and calling an empty std::function would throw. It runs within this
    // call, before the caller goes on to its chart points.
    if (OnUpdated)
        OnUpdated(this);
}
