#include "WTS.FilterEngines.h"

#include "Common.Math.h"
#include "WTS.Filter.Fields.Process.h"
#include "WTS.Filter.Fields.Server.h"
#include "WTS.Filter.Fields.User.h"

namespace WTSFilterEngines
{
// Whole megabytes of a byte count, rounded half to even.
int64_t Megabytes(double bytes)
{
    return RoundHalfEven(bytes / 1048576.0);
}

bool SearchIn(const TWTSEntity& entity, const TFilterSearchText& search)
{
    // The texts are joined by line feeds, which a search box cannot hold: a match never spans two.
    return !search.Lower.contains(u'\n') && entity.SearchText().contains(search.Lower);
}

int64_t ListSize(const TWTSUserList* list)
{
    return list ? list->Count() : 0;
}
} // namespace WTSFilterEngines

using namespace WTSFilterEngines;

TFilterFieldGetters<TWTSUser> UserFilterFieldGetters()
{
    using U = const TWTSUser&;
    TFilterFieldGetters<TWTSUser> t;
    t.Text("user", [](U u) { return QStringView(u.Data().UserName); })
        .Text("domain", [](U u) { return QStringView(u.Data().DomainName); })
        .Integer("session", [](U u) { return int64_t(u.Data().SessionId); })
        .Text("sessionname", [](U u) { return QStringView(u.Data().SessionName); })
        .Text(
            "state", [](U u) { return QStringView(u.StateName()); }, [](U u) { return QStringView(u.Data().StateStr); })
        .Text("server", [](U u) { return QStringView(u.CachedServerName()); })
        .Text("host", [](U u) { return QStringView(u.Data().HostName); })
        .Text("farm", [](U u) { return QStringView(u.Data().FarmName); })
        .Number("cpu", [](U u) { return u.Data().CPUUsage; })
        .Integer(
            "memory", [](U u) { return Megabytes(double(u.Data().MemoryUsage)); }, QStringLiteral("MB"))
        .Number("mempct", [](U u) { return u.Data().MemoryUsagePercent; })
        .Integer("processes", [](U u) { return int64_t(u.Data().CountProcesses); })
        .Integer(
            "idle", [](U u) { return u.IdleTime() / 1000; }, QStringLiteral("sec"))
        .Integer(
            "duration", [](U u) { return u.SessionDuration() / 1000; }, QStringLiteral("sec"))
        .Integer(
            "connected", [](U u) { return u.ConnectedTime() / 1000; }, QStringLiteral("sec"))
        .Text("client", [](U u) { return QStringView(u.Data().ClientName); })
        .Text("clientaddr", [](U u) { return QStringView(u.Data().ClientAddress); })
        .Number(
            "rdprecv", [](U u) { return u.Data().RDPReceivedRate; }, QStringLiteral("B/s"))
        .Number(
            "rdpsend", [](U u) { return u.Data().RDPSendRate; }, QStringLiteral("B/s"))
        .Number("rtt", [](U u) { return u.Data().TcpRtt; })
        .Number("fps", [](U u) { return u.Data().OutputFps; })
        .Number("ifps", [](U u) { return u.Data().InputFps; })
        .Number("quality", [](U u) { return u.Data().ConnectionQualityScore; })
        .Number("loss", [](U u) { return u.Data().LossRate; })
        .Number("retransmission", [](U u) { return u.Data().RetransmissionRate; })
        .Number("fec", [](U u) { return u.Data().FecRate; })
        .Number("skipClient", [](U u) { return u.Data().FramesSkippedClient; })
        .Number("skipNetwork", [](U u) { return u.Data().FramesSkippedNetwork; })
        .Number("skipServer", [](U u) { return u.Data().FramesSkippedServer; })
        .Number("encoding", [](U u) { return u.Data().AvgEncodingTime; })
        .Integer("handles", [](U u) { return int64_t(u.Data().HandleCount); })
        .Integer("threads", [](U u) { return int64_t(u.Data().ThreadCount); })
        .Flag(
            "locked", [](U u) { return u.IsLocked(); }, [](U u) { return QStringView(u.LockedText()); });
    return t;
}

TFilterFieldGetters<TWTSProcess> ProcessFilterFieldGetters()
{
    using P = const TWTSProcess&;
    TFilterFieldGetters<TWTSProcess> t;
    t.Text("name", [](P p) { return QStringView(p.CachedDisplayName()); })
        .Integer("pid", [](P p) { return int64_t(p.Data().ProcessId); })
        .Text("server", [](P p) { return QStringView(p.CachedServerName()); })
        .Integer("session", [](P p) { return int64_t(p.Data().SessionId); })
        .Text("user", [](P p) { return QStringView(p.Data().UserName); })
        .Text("sid", [](P p) { return QStringView(p.Data().UserSidString); })
        .Number("cpu", [](P p) { return p.Data().CPUUsage; })
        .Integer(
            "cputime", [](P p) { return p.Data().CPUTime / 10000000; }, QStringLiteral("sec"))
        .Integer(
            "memory", [](P p) { return Megabytes(double(p.Data().MemoryUsage)); }, QStringLiteral("MB"))
        .Number("mempct", [](P p) { return p.Data().MemoryUsagePercent; })
        .Integer(
            "peakmem", [](P p) { return Megabytes(p.Data().PeakWorkingSetSize); }, QStringLiteral("MB"))
        .Integer(
            "pagefile", [](P p) { return Megabytes(p.Data().PagefileUsage); }, QStringLiteral("MB"))
        .Integer(
            "peakpf", [](P p) { return Megabytes(p.Data().PeakPagefileUsage); }, QStringLiteral("MB"))
        .Integer("threads", [](P p) { return int64_t(p.Data().NumberOfThreads); })
        .Integer("handles", [](P p) { return int64_t(p.Data().HandleCount); });
    return t;
}

TFilterFieldGetters<TWTServer> ServerFilterFieldGetters()
{
    using S = const TWTServer&;
    TFilterFieldGetters<TWTServer> t;
    t.Text("name", [](S s) { return QStringView(s.NameText()); })
        .Number("cpu", [](S s) { return s.Data().CPUUsage; })
        .Integer(
            "memory", [](S s) { return Megabytes(double(s.Data().MemoryUsage)); }, QStringLiteral("MB"))
        .Number("mempct", [](S s) { return s.Data().MemoryUsagePercent; })
        .Integer(
            "memavail", [](S s) { return Megabytes(double(s.Data().MemoryAvailable)); }, QStringLiteral("MB"))
        .Integer("processes", [](S s) { return int64_t(s.ProcessList() ? s.ProcessList()->Count() : 0); })
        .Integer("users", [](S s) { return ListSize(s.UserList()); })
        .Integer("usersactive", [](S s) { return int64_t(s.UserList() ? s.UserList()->CountActive() : 0); })
        .Integer("usersidle", [](S s) { return int64_t(s.UserList() ? s.UserList()->CountIdle() : 0); })
        .Integer("usersdisc", [](S s) { return int64_t(s.UserList() ? s.UserList()->CountDisconnected() : 0); })
        .Number(
            "rdprecv", [](S s) { return s.Data().RDPReceivedRate; }, QStringLiteral("B/s"))
        .Number(
            "rdpsend", [](S s) { return s.Data().RDPSendRate; }, QStringLiteral("B/s"))
        .Number("diskfreepct", [](S s) { return s.Data().DiskFreeSpacePercent; })
        .Integer(
            "diskfreemb", [](S s) { return int64_t(s.Data().DiskFreeMB); }, QStringLiteral("MB"))
        .Number(
            "diskread", [](S s) { return s.Data().LogicalDiskReadSpeed; }, QStringLiteral("B/s"))
        .Number(
            "diskwrite", [](S s) { return s.Data().LogicalDiskWriteSpeed; }, QStringLiteral("B/s"))
        .Number(
            "netrecv", [](S s) { return s.Data().NetworkBytesReceivedSpeed; }, QStringLiteral("B/s"))
        .Number(
            "netsent", [](S s) { return s.Data().NetworkBytesSentSpeed; }, QStringLiteral("B/s"))
        .Number(
            "uptime", [](S s) { return s.Data().SystemUptime; }, QStringLiteral("sec"))
        .Number("diskbusy", [](S s) { return s.Data().DiskBusyPercent; })
        .Number("diskqueue", [](S s) { return s.Data().DiskQueueLength; })
        .Number("pagefilepct", [](S s) { return s.Data().PagefileUsagePercent; })
        .Number("avgrtt", [](S s) { return s.Data().AvgTcpRtt; })
        .Number("avgfps", [](S s) { return s.Data().AvgOutputFps; })
        .Number("avgifps", [](S s) { return s.Data().AvgInputFps; })
        .Number("avgquality", [](S s) { return s.Data().AvgFrameQuality; })
        .Number("quality", [](S s) { return s.Data().MedianConnectionQualityScore; });
    return t;
}
TUserFilterEngine::TUserFilterEngine() : TUserFilterEngine(TUserFilterFieldsProvider()) {}

TUserFilterEngine::TUserFilterEngine(const IFilterFieldsProvider& catalogue)
    : TFilterEngineBase(QStringLiteral("UserFilter"), UserFilterFieldGetters().ToTable(catalogue))
{
}

bool TUserFilterEngine::MatchesQuickSearch(const TWTSUser& user, const TFilterSearchText& search) const
{
    return SearchIn(user, search);
}

TProcessFilterEngine::TProcessFilterEngine() : TProcessFilterEngine(TProcessFilterFieldsProvider()) {}

TProcessFilterEngine::TProcessFilterEngine(const IFilterFieldsProvider& catalogue)
    : TFilterEngineBase(QStringLiteral("ProcessFilter"), ProcessFilterFieldGetters().ToTable(catalogue))
{
}

bool TProcessFilterEngine::MatchesQuickSearch(const TWTSProcess& process, const TFilterSearchText& search) const
{
    return SearchIn(process, search);
}

TServerFilterEngine::TServerFilterEngine() : TServerFilterEngine(TServerFilterFieldsProvider()) {}

TServerFilterEngine::TServerFilterEngine(const IFilterFieldsProvider& catalogue)
    : TFilterEngineBase(QStringLiteral("ServerFilter"), ServerFilterFieldGetters().ToTable(catalogue))
{
}

bool TServerFilterEngine::MatchesQuickSearch(const TWTServer& server, const TFilterSearchText& search) const
{
    return SearchIn(server, search);
}
