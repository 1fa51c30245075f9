/*
 * Represents one user session of a server as a list row, describes its columns in one table, and
 * keeps the list of rows in step with the server's refreshes. UpdateListFromData receives records
 * keyed by session id and hands them to the base list with the functions that find, compare and
 * add rows. Text, sort values, comparisons and chart points all go through UserMetricDefs, so a
 * column is described in one place. FById maps a session id to its row and has to change together
 * with the list. Running times are not stored: they are worked out from the record's local times
 * and a clock reading.
 */
#include "WTS.Users.h"

#include "Common.AsciiText.h"
#include "Common.Format.h"
#include "Common.FormatUtils.h"
#include "Common.SidCache.h"
#include "Common.TimeUtils.h"
#include "ComputerList.Settings.h"
#include "ComputerList.Utils.h"
#include "LangChanger.Core.h"
#include "WTS.MetricDefs.h"
#include "WTS.Servers.h"
#include "WTS.TextKeys.h"

namespace WTSUsers
{
// Milliseconds from a local time to now; 0 when the time is 0 or lies in the future.
int64_t MillisecondsSince(TDateTime time, TDateTime now)
{
    // A time of 0 means the system gave none; without this test the span would run from the zero
    // point of the date type. A time ahead of the clock also counts as no time passed. So a
    // session without a last input time has been idle for 0 ms and never passes an idle threshold.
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
    // Must be compared before the record is overwritten. These six texts are what BuildSearchText
    // takes from the record, and the user key, the address key and the series name use a subset of
    // them, so one flag covers everything derived. A field added to the search text has to be
    // added here too.
    const bool searched = data.UserName != FWTSUserData.UserName || data.DomainName != FWTSUserData.DomainName ||
                          data.SessionName != FWTSUserData.SessionName || data.HostName != FWTSUserData.HostName ||
                          data.ClientName != FWTSUserData.ClientName ||
                          data.ClientAddress != FWTSUserData.ClientAddress;
    // A new row holds a default record, so incoming data with empty texts and state 0 would look
    // unchanged. This flag makes the derived values get built once regardless.
    const bool first = !FAssigned;
    FAssigned = true;
    // Compares with the old state, so it has to come before the copy. The name is stored because
    // the state filter reads it as a view, which needs a string that lives on in the row.
    if (first || data.State != FWTSUserData.State)
        FStateName = ConnectStateName(data.State);
    // From here on IsLocked, the keys and the series name read the new record; moving any of them
    // above this line would derive them from the previous refresh.
    FWTSUserData = data;
    FLockedText = IsLocked() ? TLangChanger::T(QStringLiteral("Locked")) : QString();
    RecordUsageSample();
    if (searched || first)
    {
        FUserKey = UserKeyOf(FWTSUserData);
        FAddressKey = AddressKeyOf(FWTSUserData);
        InvalidateSearchText();
        // The series name contains the user name, so a changed name has to be carried over to the
        // series.
        RenameSeries();
    }
}

// Tries the cheap copy first. AssignNumbersFromData refuses before it changes anything, so the
// full copy still finds the old record to compare with.
void TWTSUser::AssignChangedFromData(const TWTSUserData& data, TColumnMask columns)
{
    if (!AssignNumbersFromData(data, columns))
        AssignFromData(data);
}

// Copies the statistics, four times and the unshown numbers, and leaves the texts alone, so
// nothing derived from them needs rebuilding. Returns false, with the row untouched, when the row
// was never filled or another column changed. The mask has to name each changed column: a text
// that changed without its bit would stay old in the row.
bool TWTSUser::AssignNumbersFromData(const TWTSUserData& data, TColumnMask columns)
{
    // Columns whose values are the session's statistics, its times and the numbers no column shows. A
    // change of state always names the state column, and an unshown text (RecordChangedBit): both copy all.
    constexpr TColumnMask numberColumns =
        ColumnBit(ucProcessCount) | ColumnBit(ucCPUUsage) | ColumnBit(ucMemoryUsage) | ColumnBit(ucMemoryPercent) |
        ColumnBit(ucLogonTime) | ColumnBit(ucConnectTime) | ColumnBit(ucDisconnectTime) | ColumnBit(ucLastInputTime) |
        ColumnBit(ucIdleTime) | ColumnBit(ucRdpReceived) | ColumnBit(ucRdpSent) | ColumnBit(ucTcpRtt) |
        ColumnBit(ucTcpBandwidth) | ColumnBit(ucOutputFps) | ColumnBit(ucInputFps) | ColumnBit(ucFrameQuality) |
        ColumnBit(ucLossRate) | ColumnBit(ucRetransmissionRate) | ColumnBit(ucFecRate) | ColumnBit(ucSkippedClient) |
        ColumnBit(ucSkippedNetwork) | ColumnBit(ucSkippedServer) | ColumnBit(ucEncodingTime) | ColumnBit(ucHandles) |
        ColumnBit(ucThreads) | ColumnBit(ucSessionDuration) | ColumnBit(ucConnectedTime) |
        ColumnBit(ucConnectionQuality) | ColumnBit(ucLocked) | UnshownNumbersBit;
    // One bit outside the set is enough to refuse: CPU usage with idle time is handled here, CPU
    // usage with user name is not. An empty mask is accepted and copies the numbers anyway.
    if (!FAssigned || (columns & ~numberColumns))
        return false;
    TWTSUserData& d = FWTSUserData;
    // The cast selects the assignment of the base part, so only the shared statistics are copied.
    // A plain d = data would copy the whole record, texts included.
    static_cast<TWTSSessionStats&>(d) = data;
    d.LogonTime = data.LogonTime;
    d.ConnectTime = data.ConnectTime;
    d.DisconnectTime = data.DisconnectTime;
    d.LastInputTime = data.LastInputTime;
    // With a writable first record the shared visitor list becomes a copy loop, so a number added
    // to that list is copied here without further change.
    TWTSUserData::ForEachUnshownNumber(d, data, [](auto& field, const auto& value) { field = value; });
    // The lock flag arrived with the statistics above, so the text is remade after them. The state
    // cannot have changed on this path, because its column is not in the accepted set.
    FLockedText = IsLocked() ? TLangChanger::T(QStringLiteral("Locked")) : QString();
    RecordUsageSample();
    return true;
}

// User admin on server TS01 gives "admin@TS01"; a session without a user gives "@TS01", so such
// sessions of one server share a name.
QString TWTSUser::SeriesName() const
{
    return FWTSUserData.UserName + u'@' + ServerName();
}

// Both pointers are plain and not owned, so the server has to outlive the row's use of them.
// FServer is set before the name is read through it. The name is kept as a copy because ServerName
// returns a new string each time, and the search text is dropped because it contains the server
// name.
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

// Takes the caller's clock reading, so that many rows can be measured against the same moment;
// IdleTime reads the clock for itself.
int64_t TWTSUser::IdleTimeAt(TDateTime now) const
{
    return MillisecondsSince(FWTSUserData.LastInputTime, now);
}

int64_t TWTSUser::SessionDuration() const
{
    return MillisecondsSince(FWTSUserData.LogonTime, Now());
}

// A disconnected session counts 0 whatever its connect time says. CompareConnected repeats this
// rule for sorting, so the two have to change together.
int64_t TWTSUser::ConnectedTime() const
{
    return IsDisconnected() ? 0 : MillisecondsSince(FWTSUserData.ConnectTime, Now());
}

uint64_t TWTSUser::UserKeyOf(const TWTSUserData& data)
{
    return data.DomainName.isEmpty() ? CaseFoldedTextKey(data.UserName)
                                     : CaseFoldedTextKey(data.DomainName, u'\\', data.UserName);
}

// Sessions without a client address all get the key of the empty text, so an equal key there does
// not mean the same client.
uint64_t TWTSUser::AddressKeyOf(const TWTSUserData& data)
{
    return CaseFoldedTextKey(data.ClientAddress);
}

// Windows has further connect states, such as listening or idle, that are neither connected nor
// disconnected here. One test is therefore not the opposite of the other.
bool TWTSUser::IsConnected(const TWTSUserData& data)
{
    return data.State == WTSActive || data.State == WTSConnected;
}

bool TWTSUser::IsDisconnected(const TWTSUserData& data)
{
    return data.State == WTSDisconnected;
}

bool TWTSUser::IsConnected() const
{
    return IsConnected(FWTSUserData);
}

bool TWTSUser::IsDisconnected() const
{
    return IsDisconnected(FWTSUserData);
}

// Windows reports 0 for a locked session and 1 for an unlocked one. The initial -1, before the
// extended information has arrived, counts as not locked, and so does any session that is not
// connected.
bool TWTSUser::IsLocked() const
{
    return IsConnected() && FWTSUserData.SessionFlags == 0;
}

bool TWTSUser::IsIdle(uint32_t thresholdMs) const
{
    return IsIdleAt(thresholdMs, Now());
}

// Only an active session can be idle, and the limit itself is not yet idle: with a threshold of
// 600000 ms, 600000 gives false and 600001 gives true.
bool TWTSUser::IsIdleAt(uint32_t thresholdMs, TDateTime now) const
{
    return FWTSUserData.State == WTSActive && MillisecondsSince(FWTSUserData.LastInputTime, now) > int64_t(thresholdMs);
}

// Falls back from the user name to the session name and then to a translated text with the id,
// such as "Session 7", so that a session nobody is logged on to still has a label.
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
    // The disabled picture stands for every state other than active and connected, not just for
    // disconnected sessions.
    return IsConnected() ? QStringLiteral("user") : QStringLiteral("user_Disabled");
}

QString TWTSUser::GetColumnStateImageName(int column) const
{
    // Written as a negated "greater than" so that a score that is not a number is turned away too;
    // "<= 0" would let it through.
    if (column != ucConnectionQuality || !IsConnected() || !(FWTSUserData.ConnectionQualityScore > 0))
        return QString();
    return ConnectionQualityImageName(FWTSUserData.ConnectionQuality);
}

// The values come from the same table as the columns, so a metric marked as charted there needs no
// code here.
void TWTSUser::UpdateSeriesValues(TDateTime time)
{
    Series()->AddPoint(time, MetricSeriesPoint(UserMetricDefs(), *this));
}

// ---------------------------------------------------------------------------------------------------------------------
// The session metrics

namespace WTSUserMetrics
{
using U = const TWTSUser&;
using C = TFilterUnitCategory;

// Zero, negative and not-a-number values leave the cell empty. Only the text is affected: sorting
// and filtering still see the raw number.
QString Positive(const char* format, double value)
{
    return value > 0 ? EntityNumberText(format, value) : QString();
}

// Unlike Positive, this lets negative values through and hides just what IsZeroValue takes for
// zero.
QString NonZero(const char* format, double value)
{
    return IsZeroValue(value) ? QString() : EntityNumberText(format, value);
}

QString Count(uint32_t value)
{
    return value ? QString::number(value) : QString();
}

// The three running times sort by one clock reading for every comparison of a sort.
int CompareIdle(U a, U b)
{
    // With a fresh reading per comparison the order could change during a sort. A last input
    // slightly ahead of the clock counts 0 and ties with a session that has no time, until the
    // clock passes it and it counts more.
    const TDateTime now = EntityNow();
    return CompareValues(MillisecondsSince(a.Data().LastInputTime, now),
                         MillisecondsSince(b.Data().LastInputTime, now));
}

int CompareDuration(U a, U b)
{
    const TDateTime now = EntityNow();
    return CompareValues(MillisecondsSince(a.Data().LogonTime, now), MillisecondsSince(b.Data().LogonTime, now));
}

int CompareConnected(U a, U b)
{
    const TDateTime now = EntityNow();
    // The same rule as ConnectedTime, but on the shared clock reading; calling that method here
    // would read the clock separately for each row.
    const int64_t mine = a.IsDisconnected() ? 0 : MillisecondsSince(a.Data().ConnectTime, now);
    const int64_t theirs = b.IsDisconnected() ? 0 : MillisecondsSince(b.Data().ConnectTime, now);
    return CompareValues(mine, theirs);
}

// Each chain describes one column: its text, sort value, chart name and filter field. The number
// and the short name that open a field call are used once each in this table, and the numbers do
// not follow the column order, so a new field needs a number and a name not yet taken.
std::vector<TWTSMetricDef<TWTSUser>> Build()
{
    TWTSMetricTable<TWTSUser> t;
    // The filter function returns a view, so it has to point at text stored in the row. A string
    // built inside the function would be gone on return and leave the view dangling; this is why
    // the state name, the server name and the lock text are held in the row.
    t.Column(ucUserName, LANG_TEXT("User"), [](U u) { return u.Data().UserName; })
        .SortByText([](U u) { return u.Data().UserName; })
        .TextField(0, "user", LANG_TEXT("User name"), [](U u) { return QStringView(u.Data().UserName); });
    t.Column(ucDomainName, LANG_TEXT("Domain"), [](U u) { return u.Data().DomainName; })
        .HideByDefault()
        .SortByText([](U u) { return u.Data().DomainName; })
        .TextField(1, "domain", LANG_TEXT("Domain"), [](U u) { return QStringView(u.Data().DomainName); });
    t.Column(ucProcessCount, LANG_TEXT("Processes"), [](U u) { return QString::number(u.Data().CountProcesses); })
        .AlignRight()
        .SortByNumber([](U u) { return double(u.Data().CountProcesses); })
        .Charted(QStringLiteral("processes"))
        .IntegerField(11, "processes", LANG_TEXT("Processes"), [](U u) { return int64_t(u.Data().CountProcesses); });
    t.Column(ucCPUUsage, LANG_TEXT("CPU usage"), [](U u) { return FormatPercent(u.Data().CPUUsage, true, true); })
        .AlignRight()
        .SortByNumber([](U u) { return u.Data().CPUUsage; })
        .Charted(QStringLiteral("cpu"))
        .NumberField(
            8, "cpu", LANG_TEXT("CPU usage"), [](U u) { return u.Data().CPUUsage; }, C::fucNone, "%");
    // The filter works in megabytes while sorting uses bytes, so sessions that are equal to a
    // filter can still be put in order.
    t.Column(ucMemoryUsage, LANG_TEXT("Memory usage"),
             [](U u) { return EntitySizeText(double(u.Data().MemoryUsage), true); })
        .AlignRight()
        .SortByNumber([](U u) { return double(u.Data().MemoryUsage); })
        .Charted(QStringLiteral("memory"))
        .IntegerField(
            9, "memory", LANG_TEXT("Memory usage"), [](U u) { return MetricMegabytes(double(u.Data().MemoryUsage)); },
            C::fucSize, LANG_TEXT("MB"));
    t.Column(ucMemoryPercent, LANG_TEXT("Memory usage %"),
             [](U u) { return FormatPercent(u.Data().MemoryUsagePercent, true, true); })
        .AlignRight()
        .SortByNumber([](U u) { return u.Data().MemoryUsagePercent; })
        .Charted(QStringLiteral("memory_percent"))
        .NumberField(
            10, "mempct", LANG_TEXT("Memory %"), [](U u) { return u.Data().MemoryUsagePercent; }, C::fucNone, "%");
    t.Column(ucSessionId, LANG_TEXT("Session ID"), [](U u) { return QString::number(u.Data().SessionId); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](U u) { return double(u.Data().SessionId); })
        .IntegerField(2, "session", LANG_TEXT("Session ID"), [](U u) { return int64_t(u.Data().SessionId); });
    t.Column(ucSessionName, LANG_TEXT("Session"), [](U u) { return u.Data().SessionName; })
        .HideByDefault()
        .SortByText([](U u) { return u.Data().SessionName; })
        .TextField(3, "sessionname", LANG_TEXT("Session"), [](U u) { return QStringView(u.Data().SessionName); });
    // Shown in the language of the moment (a row of a server that no longer answers keeps the text of its last
    // read), sorted by the state's number, filtered by either name.
    t.Column(ucState, LANG_TEXT("State"), [](U u) { return ConnectStateToDisplayText(u.Data().State); })
        .SortByNumber([](U u) { return double(u.Data().State); })
        .TextField(
            4, "state", LANG_TEXT("State"), [](U u) { return QStringView(u.StateName()); },
            [](U u) { return QStringView(u.Data().StateStr); });
    // The cell shows the caption in the chosen style, which may include the description, but the
    // filter compares the server name alone.
    t.Column(ucServer, LANG_TEXT("Server"), [](U u) { return u.ServerNameAndDescription(); })
        .TextField(5, "server", LANG_TEXT("Server"), [](U u) { return QStringView(u.CachedServerName()); });
    t.Column(ucHostName, LANG_TEXT("Host"), [](U u) { return u.Data().HostName; })
        .HideByDefault()
        .SortByText([](U u) { return u.Data().HostName; })
        .TextField(6, "host", LANG_TEXT("Host"), [](U u) { return QStringView(u.Data().HostName); });
    t.Column(ucFarmName, LANG_TEXT("Farm"), [](U u) { return u.Data().FarmName; })
        .HideByDefault()
        .SortByText([](U u) { return u.Data().FarmName; })
        .TextField(7, "farm", LANG_TEXT("Farm"), [](U u) { return QStringView(u.Data().FarmName); });
    // A missing time is 0 and so has a smaller sort value than any real date.
    t.Column(ucLogonTime, LANG_TEXT("Logon time"), [](U u) { return EntityDateTimeText(u.Data().LogonTime); })
        .AlignRight()
        .SortByNumber([](U u) { return double(u.Data().LogonTime); });
    t.Column(ucConnectTime, LANG_TEXT("Connect time"), [](U u) { return EntityDateTimeText(u.Data().ConnectTime); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](U u) { return double(u.Data().ConnectTime); });
    t.Column(ucDisconnectTime, LANG_TEXT("Disconnect time"),
             [](U u) { return EntityDateTimeText(u.Data().DisconnectTime); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](U u) { return double(u.Data().DisconnectTime); });
    t.Column(ucLastInputTime, LANG_TEXT("Last input time"),
             [](U u) { return EntityDateTimeText(u.Data().LastInputTime); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](U u) { return double(u.Data().LastInputTime); });
    // IdleTime reads the clock on each call, which suits a single cell; CompareIdle provides the
    // comparison on a shared reading. The filter takes whole seconds with the rest cut off, so
    // 59999 ms counts as 59.
    t.Column(ucIdleTime, LANG_TEXT("Idle time"), [](U u) { return FormatDurationMs(u.IdleTime()); })
        .AlignRight()
        .SortByNumber([](U u) { return double(u.IdleTime()); })
        .CompareBy(CompareIdle)
        .IntegerField(
            12, "idle", LANG_TEXT("Idle time"), [](U u) { return u.IdleTime() / 1000; }, C::fucTime, LANG_TEXT("sec"));
    t.Column(ucRdpReceived, LANG_TEXT("Remote Desktop received"),
             [](U u) { return EntitySpeedText(u.Data().RDPReceivedRate, true); })
        .AlignRight()
        .SortByNumber([](U u) { return u.Data().RDPReceivedRate; })
        .Charted(QStringLiteral("bytes_in"))
        .NumberField(
            17, "rdprecv", LANG_TEXT("Remote Desktop received"), [](U u) { return u.Data().RDPReceivedRate; },
            C::fucSpeed, LANG_TEXT("B/s"));
    t.Column(ucRdpSent, LANG_TEXT("Remote Desktop sent"),
             [](U u) { return EntitySpeedText(u.Data().RDPSendRate, true); })
        .AlignRight()
        .SortByNumber([](U u) { return u.Data().RDPSendRate; })
        .Charted(QStringLiteral("bytes_out"))
        .NumberField(
            18, "rdpsend", LANG_TEXT("Remote Desktop sent"), [](U u) { return u.Data().RDPSendRate; }, C::fucSpeed,
            LANG_TEXT("B/s"));
    t.Column(ucClientName, LANG_TEXT("Client name"), [](U u) { return u.Data().ClientName; })
        .SortByText([](U u) { return u.Data().ClientName; })
        .TextField(15, "client", LANG_TEXT("Client name"), [](U u) { return QStringView(u.Data().ClientName); });
    t.Column(ucClientAddress, LANG_TEXT("Client address"), [](U u) { return u.Data().ClientAddress; })
        .SortByText([](U u) { return u.Data().ClientAddress; })
        .TextField(16, "clientaddr", LANG_TEXT("Client address"),
                   [](U u) { return QStringView(u.Data().ClientAddress); });
    // Shows the text but sorts by the build number, since as text 10000 would come before 9600.
    t.Column(ucClientType, LANG_TEXT("Client type"), [](U u) { return u.Data().ClientBuildNumberStr; })
        .AlignRight()
        .SortByNumber([](U u) { return double(u.Data().ClientBuildNumber); });
    // Sorts by width alone: 1920 x 1080 and 1920 x 1200 are equal here, and Compare then decides
    // by the user name.
    t.Column(ucClientDisplay, LANG_TEXT("Client display"), [](U u) { return u.Data().ClientDisplay; })
        .HideByDefault()
        .SortByNumber([](U u) { return double(u.Data().HRes); });
    t.Column(ucClientDirectory, LANG_TEXT("Client directory"), [](U u) { return u.Data().ClientDirectory; })
        .HideByDefault()
        .SortByText([](U u) { return u.Data().ClientDirectory; });
    t.Column(ucWorkDirectory, LANG_TEXT("Work directory"), [](U u) { return u.Data().WorkDirectory; })
        .HideByDefault()
        .SortByText([](U u) { return u.Data().WorkDirectory; });
    t.Column(ucInitialProgram, LANG_TEXT("Initial program"), [](U u) { return u.Data().InitialProgram; })
        .HideByDefault()
        .SortByText([](U u) { return u.Data().InitialProgram; });
    t.Column(ucTcpRtt, LANG_TEXT("TCP RTT"), [](U u) { return Positive("%.0f ms", u.Data().TcpRtt); })
        .AlignRight()
        .SortByNumber([](U u) { return u.Data().TcpRtt; })
        .Charted(QStringLiteral("tcp_rtt"))
        .NumberField(
            19, "rtt", LANG_TEXT("RTT"), [](U u) { return u.Data().TcpRtt; }, C::fucNone, LANG_TEXT("ms"));
    // An empty cell stands for a bandwidth of 0, yet the row still sorts as 0 among the others.
    t.Column(ucTcpBandwidth, LANG_TEXT("TCP bandwidth"),
             [](U u) { return u.Data().TcpBandwidth > 0 ? EntitySpeedText(u.Data().TcpBandwidth, false) : QString(); })
        .AlignRight()
        .SortByNumber([](U u) { return double(u.Data().TcpBandwidth); })
        .Charted(QStringLiteral("tcp_bandwidth"));
    t.Column(ucOutputFps, LANG_TEXT("Output FPS"), [](U u) { return Positive("%.1f fps", u.Data().OutputFps); })
        .AlignRight()
        .SortByNumber([](U u) { return u.Data().OutputFps; })
        .Charted(QStringLiteral("output_fps"))
        .NumberField(20, "fps", LANG_TEXT("Output FPS"), [](U u) { return u.Data().OutputFps; });
    t.Column(ucInputFps, LANG_TEXT("Input FPS"), [](U u) { return Positive("%.1f fps", u.Data().InputFps); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](U u) { return u.Data().InputFps; })
        .Charted(QStringLiteral("input_fps"))
        .NumberField(21, "ifps", LANG_TEXT("Input FPS"), [](U u) { return u.Data().InputFps; });
    t.Column(ucFrameQuality, LANG_TEXT("Frame quality"), [](U u) { return Positive("%.0f%%", u.Data().FrameQuality); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](U u) { return u.Data().FrameQuality; })
        .Charted(QStringLiteral("frame_quality"));
    t.Column(ucLossRate, LANG_TEXT("Loss rate"), [](U u) { return NonZero("%.1f%%", u.Data().LossRate); })
        .AlignRight()
        .SortByNumber([](U u) { return u.Data().LossRate; })
        .Charted(QStringLiteral("loss_rate"))
        .NumberField(
            23, "loss", LANG_TEXT("Loss rate"), [](U u) { return u.Data().LossRate; }, C::fucNone, "%");
    t.Column(ucRetransmissionRate, LANG_TEXT("Retransmission rate"),
             [](U u) { return NonZero("%.1f%%", u.Data().RetransmissionRate); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](U u) { return u.Data().RetransmissionRate; })
        .Charted(QStringLiteral("retransmission_rate"))
        .NumberField(
            24, "retransmission", LANG_TEXT("Retransmission rate"), [](U u) { return u.Data().RetransmissionRate; },
            C::fucNone, "%");
    t.Column(ucFecRate, LANG_TEXT("FEC rate"), [](U u) { return NonZero("%.1f%%", u.Data().FecRate); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](U u) { return u.Data().FecRate; })
        .Charted(QStringLiteral("fec_rate"))
        .NumberField(
            25, "fec", LANG_TEXT("FEC rate"), [](U u) { return u.Data().FecRate; }, C::fucNone, "%");
    t.Column(ucSkippedClient, LANG_TEXT("Frames skipped (client)"),
             [](U u) { return NonZero("%.1f", u.Data().FramesSkippedClient); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](U u) { return u.Data().FramesSkippedClient; })
        .Charted(QStringLiteral("frames_skipped_client"))
        .NumberField(26, "skipClient", LANG_TEXT("Frames skipped (client)"),
                     [](U u) { return u.Data().FramesSkippedClient; });
    t.Column(ucSkippedNetwork, LANG_TEXT("Frames skipped (network)"),
             [](U u) { return NonZero("%.1f", u.Data().FramesSkippedNetwork); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](U u) { return u.Data().FramesSkippedNetwork; })
        .Charted(QStringLiteral("frames_skipped_network"))
        .NumberField(27, "skipNetwork", LANG_TEXT("Frames skipped (network)"),
                     [](U u) { return u.Data().FramesSkippedNetwork; });
    t.Column(ucSkippedServer, LANG_TEXT("Frames skipped (server)"),
             [](U u) { return NonZero("%.1f", u.Data().FramesSkippedServer); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](U u) { return u.Data().FramesSkippedServer; })
        .Charted(QStringLiteral("frames_skipped_server"))
        .NumberField(28, "skipServer", LANG_TEXT("Frames skipped (server)"),
                     [](U u) { return u.Data().FramesSkippedServer; });
    t.Column(ucEncodingTime, LANG_TEXT("Encoding time"),
             [](U u) { return NonZero("%.1f ms", u.Data().AvgEncodingTime); })
        .AlignRight()
        .HideByDefault()
        .SortByNumber([](U u) { return u.Data().AvgEncodingTime; })
        .Charted(QStringLiteral("avg_encoding_time"))
        .NumberField(
            29, "encoding", LANG_TEXT("Encoding time"), [](U u) { return u.Data().AvgEncodingTime; }, C::fucNone,
            LANG_TEXT("ms"));
    // A zero leaves the cell empty here and in the threads column, whereas the process count shows
    // its 0.
    t.Column(ucHandles, LANG_TEXT("Handles"), [](U u) { return Count(u.Data().HandleCount); })
        .AlignRight()
        .SortByNumber([](U u) { return double(u.Data().HandleCount); })
        .Charted(QStringLiteral("handles"))
        .IntegerField(30, "handles", LANG_TEXT("Handles"), [](U u) { return int64_t(u.Data().HandleCount); });
    t.Column(ucThreads, LANG_TEXT("Threads"), [](U u) { return Count(u.Data().ThreadCount); })
        .AlignRight()
        .SortByNumber([](U u) { return double(u.Data().ThreadCount); })
        .Charted(QStringLiteral("threads"))
        .IntegerField(31, "threads", LANG_TEXT("Threads"), [](U u) { return int64_t(u.Data().ThreadCount); });
    // Counts from the logon, so it goes on growing while the session is disconnected; the
    // connected time below does not.
    t.Column(ucSessionDuration, LANG_TEXT("Session duration"),
             [](U u) { return FormatDurationMs(u.SessionDuration()); })
        .SortByNumber([](U u) { return double(u.SessionDuration()); })
        .CompareBy(CompareDuration)
        .IntegerField(
            13, "duration", LANG_TEXT("Session duration"), [](U u) { return u.SessionDuration() / 1000; }, C::fucTime,
            LANG_TEXT("sec"));
    t.Column(ucConnectedTime, LANG_TEXT("Connected time"), [](U u) { return FormatDurationMs(u.ConnectedTime()); })
        .SortByNumber([](U u) { return double(u.ConnectedTime()); })
        .CompareBy(CompareConnected)
        .IntegerField(
            14, "connected", LANG_TEXT("Connected time"), [](U u) { return u.ConnectedTime() / 1000; }, C::fucTime,
            LANG_TEXT("sec"));
    t.Column(ucConnectionQuality, LANG_TEXT("Connection quality"),
             [](U u)
             {
                 // The percentage depends on the score alone, while the quality picture also
                 // requires a connected session. A disconnected row that still has a score
                 // therefore shows the number without the picture.
                 const double score = u.Data().ConnectionQualityScore;
                 return score > 0 ? FormatPercent(score, true, true) : QString();
             })
        .SortByNumber([](U u) { return u.Data().ConnectionQualityScore; })
        .Charted(QStringLiteral("connection_quality"))
        .NumberField(
            22, "quality", LANG_TEXT("Connection quality"), [](U u) { return u.Data().ConnectionQualityScore; },
            C::fucNone, "%");
    // The sort value is 0 or 1, so locked sessions stand together. The filter gets both the flag
    // and the translated text shown in the cell.
    t.Column(ucLocked, LANG_TEXT("Locked"), [](U u) { return u.LockedText(); })
        .SortByNumber([](U u) { return double(u.IsLocked()); })
        .FlagField(
            32, "locked", LANG_TEXT("Locked"), [](U u) { return u.IsLocked(); },
            [](U u) { return QStringView(u.LockedText()); });
    return t.Rows();
}
} // namespace WTSUserMetrics

const std::vector<TWTSMetricDef<TWTSUser>>& UserMetricDefs()
{
    // Built on the first call and then shared by all rows. This works because the functions in the
    // table capture nothing and receive the row as an argument.
    static const std::vector<TWTSMetricDef<TWTSUser>> rows = WTSUserMetrics::Build();
    return rows;
}

QString TWTSUser::GetTextForColumn(int column) const
{
    return MetricText(UserMetricDefs(), *this, column);
}

QVariant TWTSUser::SortValue(int column) const
{
    return MetricSortValue(UserMetricDefs(), *this, column);
}

bool TWTSUser::SortNumber(int column, double& value) const
{
    return MetricSortNumber(UserMetricDefs(), *this, column, value);
}

bool TWTSUser::SortText(int column, QString& text) const
{
    return MetricSortText(UserMetricDefs(), *this, column, text);
}

int TWTSUser::Compare(const TWTSEntity& other, int column) const
{
    // The cast below is valid only for another user row; an entity of another kind compares as
    // equal instead.
    if (other.Kind() != TEntityKind::ekUser)
        return 0;
    const auto& o = static_cast<const TWTSUser&>(other);
    // The user name decides alone; every other column ties by it.
    const int result = MetricCompare(UserMetricDefs(), *this, o, column);
    if (column == ucUserName || result != 0)
        return result;
    // Two sessions with the same CPU usage are ordered by user name. Sessions of the same user can
    // still compare as equal, so their order is left to the sort.
    return CompareTextAsciiCI(FWTSUserData.UserName, o.FWTSUserData.UserName);
}

QString TWTSUser::BuildSearchText() const
{
    const TWTSUserData& d = FWTSUserData;
    // The line break keeps the fields apart: without it, user "ann" followed by domain "ex" would
    // be found by a search for "annex".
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

// Takes a row out of the index while the row is still alive, since its session id is read from it.
// The row may still be in FItems, so the search for a successor skips it.
void TWTSUserList::Forget(TWTSUser* entity)
{
    const uint32_t id = entity->Data().SessionId;
    // When two rows share an id, the index holds one of them. Forgetting the other must leave the
    // entry alone, or FindById would lose a row that is still listed.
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
    // The server goes in before the data, because AssignFromData names the series, and that name
    // contains the server name.
    user->SetServer(FOwner, FOwnerInfo);
    user->AssignFromData(data);
    // The list takes over ownership; the returned pointer is what the index keeps, so the index
    // never owns a row.
    TWTSUser* added = Append(std::move(user), FAutoCheck);
    // The first row with an id keeps the entry; Forget passes it on to another row with that id
    // when the first one goes.
    if (!FById.contains(data.SessionId))
        FById.insert(data.SessionId, added);
}

void TWTSUserList::UpdateListFromData(const TWTSUserMap* sessions, const TUserDiff* diff, uint64_t sequence,
                                      std::optional<TDateTime> now, bool recount)
{
    // A null map means there is nothing to apply: rows and counts stay as they are. An empty map
    // is different and goes through the update as a server without sessions.
    if (!sessions)
        return;
    // Rows are matched by session id, but Windows can give a freed id to a new session, so an
    // identity test is passed along with the lookup. The last function is how a record without a
    // row becomes one.
    UpdateFromRecords(
        *sessions, diff, sequence, [](TWTSUser& entity) { return entity.Data().SessionId; },
        [this](uint32_t key) { return FindById(key); }, SameUserIdentity, UserColumnChanges,
        [this](const auto& record) { AddSession(record); });
    // Without a recount the three counters keep their earlier values until Recount runs. It comes
    // after the rows are updated, because it reads their states and times.
    if (recount)
        Recount(now);
    EndUpdate();
}

// Takes the same diff and sequence number as UpdateListFromData and finds rows through the same
// index. A null map does nothing, as it does there.
void TWTSUserList::PrepareListFromData(const TWTSUserMap* sessions, const TUserDiff* diff, uint64_t sequence)
{
    if (sessions)
        PrepareFromDiff(diff, sequence, [this](uint32_t key) { return FindById(key); });
}

// Each session goes into at most one counter. With an idle period of 10 minutes, an active session
// last used 15 minutes ago counts as idle and one used 2 minutes ago as active. A session that is
// connected but not active counts nowhere, so the three can add up to less than the number of
// rows.
void TWTSUserList::Recount(std::optional<TDateTime> at)
{
    FCountIdle = 0;
    FCountActive = 0;
    FCountDisconnected = 0;
    const TDateTime now = at ? *at : Now(); // one clock reading for the whole count
    constexpr size_t Ahead = 4;             // the sessions lie scattered over the heap: ask for a few ahead
    for (size_t i = 0; i < FItems.size(); ++i)
    {
        // Keeps the look-ahead inside the list: with 10 rows the last request is made at index 5,
        // for row 9.
        if (i + Ahead < FItems.size())
        {
            // Only a hint to the processor, with no effect on the counts. State and last input
            // time lie apart in the record and may fall on different cache lines, so each is
            // requested.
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

// Only a server that stopped answering makes its rows stale. One still pending does not, and
// neither does a row without a server.
bool TWTSUser::IsStale() const
{
    return FServerObj && FServerObj->Availability() == TServerAvailability::saNotResponding;
}
