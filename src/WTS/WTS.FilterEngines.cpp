#include "WTS.FilterEngines.h"

#include "Common.Math.h"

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

TFilterFieldTable<TWTSUser> UserFields()
{
    using U = const TWTSUser&;
    TFilterFieldTable<TWTSUser> t;
    t.Text(0, [](U u) { return QStringView(u.Data().UserName); })
        .Text(1, [](U u) { return QStringView(u.Data().DomainName); })
        .Integer(2, [](U u) { return int64_t(u.Data().SessionId); })
        .Text(3, [](U u) { return QStringView(u.Data().SessionName); })
        .Text(
            4, [](U u) { return QStringView(u.StateName()); }, [](U u) { return QStringView(u.Data().StateStr); })
        .Text(5, [](U u) { return QStringView(u.CachedServerName()); })
        .Text(6, [](U u) { return QStringView(u.Data().HostName); })
        .Text(7, [](U u) { return QStringView(u.Data().FarmName); })
        .Number(8, [](U u) { return u.Data().CPUUsage; })
        .Integer(
            9, [](U u) { return Megabytes(double(u.Data().MemoryUsage)); }, QStringLiteral("MB"))
        .Number(10, [](U u) { return u.Data().MemoryUsagePercent; })
        .Integer(11, [](U u) { return int64_t(u.Data().CountProcesses); })
        .Integer(
            12, [](U u) { return u.IdleTime() / 1000; }, QStringLiteral("sec"))
        .Integer(
            13, [](U u) { return u.SessionDuration() / 1000; }, QStringLiteral("sec"))
        .Integer(
            14, [](U u) { return u.ConnectedTime() / 1000; }, QStringLiteral("sec"))
        .Text(15, [](U u) { return QStringView(u.Data().ClientName); })
        .Text(16, [](U u) { return QStringView(u.Data().ClientAddress); })
        .Number(
            17, [](U u) { return u.Data().RDPReceivedRate; }, QStringLiteral("B/s"))
        .Number(
            18, [](U u) { return u.Data().RDPSendRate; }, QStringLiteral("B/s"))
        .Number(19, [](U u) { return u.Data().TcpRtt; })
        .Number(20, [](U u) { return u.Data().OutputFps; })
        .Number(21, [](U u) { return u.Data().InputFps; })
        .Number(22, [](U u) { return u.Data().ConnectionQualityScore; })
        .Number(23, [](U u) { return u.Data().LossRate; })
        .Number(24, [](U u) { return u.Data().RetransmissionRate; })
        .Number(25, [](U u) { return u.Data().FecRate; })
        .Number(26, [](U u) { return u.Data().FramesSkippedClient; })
        .Number(27, [](U u) { return u.Data().FramesSkippedNetwork; })
        .Number(28, [](U u) { return u.Data().FramesSkippedServer; })
        .Number(29, [](U u) { return u.Data().AvgEncodingTime; })
        .Integer(30, [](U u) { return int64_t(u.Data().HandleCount); })
        .Integer(31, [](U u) { return int64_t(u.Data().ThreadCount); })
        .Flag(
            32, [](U u) { return u.IsLocked(); }, [](U u) { return QStringView(u.LockedText()); });
    return t;
}

TFilterFieldTable<TWTSProcess> ProcessFields()
{
    using P = const TWTSProcess&;
    TFilterFieldTable<TWTSProcess> t;
    t.Text(0, [](P p) { return QStringView(p.CachedDisplayName()); })
        .Integer(1, [](P p) { return int64_t(p.Data().ProcessId); })
        .Text(2, [](P p) { return QStringView(p.CachedServerName()); })
        .Integer(3, [](P p) { return int64_t(p.Data().SessionId); })
        .Text(4, [](P p) { return QStringView(p.Data().UserName); })
        .Text(5, [](P p) { return QStringView(p.Data().UserSidString); })
        .Number(6, [](P p) { return p.Data().CPUUsage; })
        .Integer(
            7, [](P p) { return p.Data().CPUTime / 10000000; }, QStringLiteral("sec"))
        .Integer(
            8, [](P p) { return Megabytes(double(p.Data().MemoryUsage)); }, QStringLiteral("MB"))
        .Number(9, [](P p) { return p.Data().MemoryUsagePercent; })
        .Integer(
            10, [](P p) { return Megabytes(p.Data().PeakWorkingSetSize); }, QStringLiteral("MB"))
        .Integer(
            11, [](P p) { return Megabytes(p.Data().PagefileUsage); }, QStringLiteral("MB"))
        .Integer(
            12, [](P p) { return Megabytes(p.Data().PeakPagefileUsage); }, QStringLiteral("MB"))
        .Integer(13, [](P p) { return int64_t(p.Data().NumberOfThreads); })
        .Integer(14, [](P p) { return int64_t(p.Data().HandleCount); });
    return t;
}

int64_t ListSize(const TWTSUserList* list)
{
    return list ? list->Count() : 0;
}

TFilterFieldTable<TWTServer> ServerFields()
{
    using S = const TWTServer&;
    TFilterFieldTable<TWTServer> t;
    t.Text(0, [](S s) { return QStringView(s.NameText()); })
        .Number(1, [](S s) { return s.Data().CPUUsage; })
        .Integer(
            2, [](S s) { return Megabytes(double(s.Data().MemoryUsage)); }, QStringLiteral("MB"))
        .Number(3, [](S s) { return s.Data().MemoryUsagePercent; })
        .Integer(
            4, [](S s) { return Megabytes(double(s.Data().MemoryAvailable)); }, QStringLiteral("MB"))
        .Integer(5, [](S s) { return int64_t(s.ProcessList() ? s.ProcessList()->Count() : 0); })
        .Integer(6, [](S s) { return ListSize(s.UserList()); })
        .Integer(7, [](S s) { return int64_t(s.UserList() ? s.UserList()->CountActive() : 0); })
        .Integer(8, [](S s) { return int64_t(s.UserList() ? s.UserList()->CountIdle() : 0); })
        .Integer(9, [](S s) { return int64_t(s.UserList() ? s.UserList()->CountDisconnected() : 0); })
        .Number(
            10, [](S s) { return s.Data().RDPReceivedRate; }, QStringLiteral("B/s"))
        .Number(
            11, [](S s) { return s.Data().RDPSendRate; }, QStringLiteral("B/s"))
        .Number(12, [](S s) { return s.Data().DiskFreeSpacePercent; })
        .Integer(
            13, [](S s) { return int64_t(s.Data().DiskFreeMB); }, QStringLiteral("MB"))
        .Number(
            14, [](S s) { return s.Data().LogicalDiskReadSpeed; }, QStringLiteral("B/s"))
        .Number(
            15, [](S s) { return s.Data().LogicalDiskWriteSpeed; }, QStringLiteral("B/s"))
        .Number(
            16, [](S s) { return s.Data().NetworkBytesReceivedSpeed; }, QStringLiteral("B/s"))
        .Number(
            17, [](S s) { return s.Data().NetworkBytesSentSpeed; }, QStringLiteral("B/s"))
        .Number(
            18, [](S s) { return s.Data().SystemUptime; }, QStringLiteral("sec"))
        .Number(19, [](S s) { return s.Data().DiskBusyPercent; })
        .Number(20, [](S s) { return s.Data().DiskQueueLength; })
        .Number(21, [](S s) { return s.Data().PagefileUsagePercent; })
        .Number(22, [](S s) { return s.Data().AvgTcpRtt; })
        .Number(23, [](S s) { return s.Data().AvgOutputFps; })
        .Number(24, [](S s) { return s.Data().AvgInputFps; })
        .Number(25, [](S s) { return s.Data().AvgFrameQuality; })
        .Number(26, [](S s) { return s.Data().MedianConnectionQualityScore; });
    return t;
}
} // namespace WTSFilterEngines

using namespace WTSFilterEngines;

TUserFilterEngine::TUserFilterEngine() : TFilterEngineBase(QStringLiteral("UserFilter"), UserFields()) {}

bool TUserFilterEngine::MatchesQuickSearch(const TWTSUser& user, const TFilterSearchText& search) const
{
    return SearchIn(user, search);
}

TProcessFilterEngine::TProcessFilterEngine() : TFilterEngineBase(QStringLiteral("ProcessFilter"), ProcessFields()) {}

bool TProcessFilterEngine::MatchesQuickSearch(const TWTSProcess& process, const TFilterSearchText& search) const
{
    return SearchIn(process, search);
}

TServerFilterEngine::TServerFilterEngine() : TFilterEngineBase(QStringLiteral("ServerFilter"), ServerFields()) {}

bool TServerFilterEngine::MatchesQuickSearch(const TWTServer& server, const TFilterSearchText& search) const
{
    return SearchIn(server, search);
}
