// What a simulated session host holds: its system sessions and processes, user sessions with a
// client and the programs people run. Used by the farm, its generator and its file reader.
#pragma once

#include <string>
#include <unordered_set>

#include "Sim.Farm.h"
#include "Sim.Random.h"

namespace platform::sim
{
// Ids of the sessions every host has.
constexpr uint32_t ServicesSessionId = 0;
constexpr uint32_t ConsoleSessionId = 1;
constexpr uint32_t ListenerSessionId = 65536;

// What building many user sessions in a row keeps from one to the next, so that each costs the same
// whatever the server already holds.
struct SimBuildCache
{
    std::unordered_set<std::u16string> Names; // the user names of the server's sessions
    uint32_t FreeId = 2;                      // no free session id below it
    uint32_t Station = 0;                     // the highest window-station number
};

struct SimBuildContext
{
    SimFarm& Farm;
    SimServer& Server;
    SimRandom& Random;
    uint64_t Now;                   // FILETIME of the moment being built
    SimBuildCache* Cache = nullptr; // set while sessions are added in a row (PrepareBuildCache)
};

// Fills the cache from the server's sessions and sets it on the context.
void PrepareBuildCache(SimBuildContext& ctx, SimBuildCache& cache);

// Sessions 0 ("Services"), 1 ("Console", no user) and 65536 (the "RDP-Tcp" listener).
void AddSystemSessions(SimBuildContext& ctx);
// The processes of session 0 and of the console session.
void AddSystemProcesses(SimBuildContext& ctx);
// A user session with a client, RemoteFX values and its processes. sessionId 0 takes the next free
// id from 2; loggedOnSecondsAgo places its logon, connect and last-input times.
SimSession& AddUserSession(SimBuildContext& ctx, const std::u16string& user, uint32_t sessionId = 0,
                           uint32_t loggedOnSecondsAgo = 0);
// The processes of a session: csrss, winlogon, the window manager and the font driver host, then
// the shell and its helpers when the session has a user.
void AddSessionProcesses(SimBuildContext& ctx, const SimSession& session);
// One program a user runs (browser, office, ...); processId 0 takes a fresh id.
void AddAppProcess(SimBuildContext& ctx, const SimSession& session, uint32_t processId = 0);
// A short-lived helper in session 0 (WMI provider, COM surrogate, console host).
void AddServiceProcess(SimBuildContext& ctx, uint32_t processId = 0);

// A user name that has no session on the server yet.
std::u16string PickUserName(SimRandom& random, const SimServer& server);
// The same pick against names known to be taken.
std::u16string PickUserName(SimRandom& random, const SimServer& server,
                            const std::unordered_set<std::u16string>& taken);
// The next process id above every id in use (ids are multiples of 4, as on the real system).
uint32_t FreshProcessId(const SimServer& server);
WtsClientInfo MakeClient(SimRandom& random, const std::u16string& domain, const std::u16string& user);
SimSessionCounters MakeRemoteCounters(SimRandom& random);
// Moves RemoteFX values a little; an idle session draws few frames.
void DriftRemoteCounters(SimRandom& random, SimSessionCounters& counters, bool userActive);
} // namespace platform::sim
