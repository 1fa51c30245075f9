// Live lists whose servers receive their refreshes through the same apply path as the program.
#pragma once

#include "Common.DateTime.h"
#include "WTS.KPI.Options.h"
#include "WTS.LiveLists.h"

#include <memory>

namespace InspectorTest
{
// The three valid flags are set so that the counters, sessions and processes all count as
// received.
inline TWTSServerData ServerData(double cpu = 10, double memoryPercent = 40)
{
    TWTSServerData d;
    d.CountersValid = true;
    d.SessionsValid = true;
    d.ProcessesValid = true;
    d.CPUUsage = cpu;
    d.MemoryTotal = 16ull << 30;
    d.MemoryUsagePercent = memoryPercent;
    // Worked out from the percentage so the two figures agree: 40 percent of 16 GiB is 6.4 GiB.
    d.MemoryUsage = uint64_t(double(d.MemoryTotal) * memoryPercent / 100);
    // 3 days, 4 hours and 5 minutes, which is 273900 seconds.
    d.SystemUptime = 3 * 86400 + 4 * 3600 + 5 * 60;
    return d;
}

// State 4 gives the text "Disconnected"; every other value, the default 0 included, gives
// "Active".
inline TWTSUserData Session(uint32_t id, const QString& user, uint32_t state = 0)
{
    TWTSUserData d;
    d.SessionId = id;
    d.UserName = user;
    d.DomainName = QStringLiteral("HALDEN");
    d.SessionName = QStringLiteral("RDP-Tcp#%1").arg(id);
    d.State = state;
    d.StateStr = state == 4 ? QStringLiteral("Disconnected") : QStringLiteral("Active");
    return d;
}

inline TWTSProcessData Process(uint32_t pid, const QString& name, uint32_t session, const QString& user)
{
    TWTSProcessData d;
    d.ProcessId = pid;
    d.ProcessName = name;
    d.SessionId = session;
    d.UserName = user;
    d.UserSidString = QStringLiteral("S-1-5-21-1");
    return d;
}

// Owns the live lists and feeds them made-up refreshes. Add creates a server and applies its first
// data, Apply refreshes it again, and Pending leaves it without data. The returned server pointers
// belong to the lists, so they must not be used after the farm is gone.
class TFarm
{
public:
    TWTServer* Add(const QString& name, const TWTSServerData& data, const QList<TWTSUserData>& users = {},
                   const QList<TWTSProcessData>& processes = {},
                   TRetrieveStatus status = TRetrieveStatus::rsAllSucceeded)
    {
        TWTServer* server = FLists.AddServer(name, QString());
        Apply(server, data, users, processes, status);
        return server;
    }
    void Apply(TWTServer* server, const TWTSServerData& data, const QList<TWTSUserData>& users = {},
               const QList<TWTSProcessData>& processes = {}, TRetrieveStatus status = TRetrieveStatus::rsAllSucceeded)
    {
        TWTSServerSnapshot snapshot;
        // Counted across all servers of the farm and raised before use, so the first snapshot
        // carries 1 and no two share a number.
        snapshot.Sequence = ++FSequence;
        snapshot.Status = status;
        snapshot.ServerData = data;
        auto userMap = std::make_shared<TWTSUserMap>();
        // Keyed by session id: of two entries with the same id, the later one wins. Processes are
        // keyed by process id in the same way.
        for (const TWTSUserData& u : users)
            (*userMap)[u.SessionId] = u;
        auto processMap = std::make_shared<TWTSProcessMap>();
        for (const TWTSProcessData& p : processes)
            (*processMap)[p.ProcessId] = p;
        server->SetUpdateStatus(status);
        server->ApplyUpdateData(snapshot);
        // A list left out by the caller arrives here as an empty map, not as a null pointer.
        server->UserList()->UpdateListFromData(userMap.get());
        server->ProcessList()->UpdateListFromData(processMap.get());
    }
    TWTServer* Pending(const QString& name) { return FLists.AddServer(name, QString()); }
    TWTSLiveLists& Lists() { return FLists; }

private:
    TWTSLiveLists FLists;
    uint64_t FSequence = 0;
};

// The program's clock, stopped at a time of the test's choosing, for the time of a test.
class TClockScope
{
public:
    // FClock has to be declared before FPrevious, because members are initialised in that order
    // and SetClock needs the finished clock. It hands back the clock it replaced.
    TClockScope() : FClock(std::make_shared<TManualClock>()), FPrevious(SetClock(FClock)) {}
    explicit TClockScope(const QDateTime& now)
        : FClock(std::make_shared<TManualClock>(now)), FPrevious(SetClock(FClock))
    {
    }
    // Puts the earlier clock back, so nested scopes must end in reverse order, as local variables
    // do.
    ~TClockScope() { SetClock(FPrevious); }

private:
    std::shared_ptr<TManualClock> FClock;
    std::shared_ptr<IClock> FPrevious;
};

// The options are held by one shared manager, so a test that changes them would otherwise affect
// those that follow.
inline void ResetKPIOptions()
{
    TWTSKPIOptions options;
    options.SetDefaults();
    KPIOptionsManagerInstance().ApplyOptions(options);
}
} // namespace InspectorTest
