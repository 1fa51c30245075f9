/*
 * Exercises a simulated farm of session hosts, whose calls report failure by returning false and
 * leaving a code for GetLastError. The fixture cases fill a server with PopulateServer, hand it to
 * the farm with AddServer and then call the farm directly, moving its clock by hand through the
 * time source that both share. Server() gives a copy of a server's state, so a test compares
 * copies taken before and after a step. Further cases check farms made by the seeded generator or
 * parsed from JSON, and the last ones reach a farm through the installed WtsApi and SecurityApi
 * with handles.
 */
#include <gtest/gtest.h>

#include "Platform.Clock.h"
#include "Platform.Errors.h"
#include "Serializers.FarmFile.h"
#include "TestThreads.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

using namespace platform;
using namespace platform::sim;

namespace
{
// Failure messages and the snapshot text are built from char strings, and a std::u16string cannot
// be streamed into them.
std::string Narrow(const std::u16string& text)
{
    return FromU16(text);
}

// A farm on a manual time source, with one small static server built by hand.
class SimFarmTest : public ::testing::Test
{
protected:
    // Declared before FFarm because members are initialised in order of declaration and the farm's
    // constructor takes this pointer.
    std::shared_ptr<ManualTimeSource> FTime = std::make_shared<ManualTimeSource>();
    std::shared_ptr<SimFarm> FFarm = std::make_shared<SimFarm>(7, FTime);

    // Returns a server that is filled but not yet in the farm, so a test can still change fields
    // such as Down, Reachable or Dynamic before AddServer. The alias comes from the name:
    // LON-RDSH01 gets lon-rdsh01.halden.corp.
    SimServer StaticServer(const std::u16string& name, uint32_t users)
    {
        SimServer s;
        s.Name = name;
        s.Aliases = {FoldAscii(name) + u".halden.corp"};
        s.DomainName = u"HALDEN";
        s.Dynamic = false;
        // Fills s in place with sessions for the given number of users;
        // StandardContentsOfASessionHost expects those sessions to carry the domain set above.
        FFarm->PopulateServer(s, users);
        return s;
    }
};

TEST_F(SimFarmTest, OpensByNameAliasOrAddressIgnoringAsciiCase)
{
    FFarm->AddServer(StaticServer(u"LON-RDSH01", 3));
    const auto host = FFarm->Host(u"lon-rdsh01");
    ASSERT_TRUE(host);
    // StaticServer sets no address, so this one was assigned on the way into the farm; it lies in
    // the loopback range.
    EXPECT_EQ(host->Address.substr(0, 4), u"127.");

    for (const std::u16string& name :
         std::vector<std::u16string>{u"lon-RDSH01", u"LON-RDSH01.HALDEN.CORP", host->Address})
    {
        // Fresh in each round, so a name left over from the round before cannot satisfy the
        // comparison below.
        std::u16string canonical;
        EXPECT_TRUE(FFarm->OpenServer(name, canonical)) << Narrow(name);
        EXPECT_EQ(canonical, u"LON-RDSH01");
    }
    std::u16string canonical;
    EXPECT_FALSE(FFarm->OpenServer(u"NO-SUCH-HOST", canonical));
    // Read straight after the failing call, because a later call may overwrite the last error.
    EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
}

// Two separate flags lead to one answer: Down set to true and Reachable set to false both make
// OpenServer fail with the RPC error.
TEST_F(SimFarmTest, DownOrUnreachableServersAnswer1722)
{
    SimServer down = StaticServer(u"DOWN", 1);
    down.Down = true;
    SimServer unreachable = StaticServer(u"DARK", 1);
    unreachable.Reachable = false;
    FFarm->AddServer(down);
    FFarm->AddServer(unreachable);
    for (const std::u16string name : {u"DOWN", u"DARK"})
    {
        std::u16string canonical;
        EXPECT_FALSE(FFarm->OpenServer(name, canonical));
        EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
        // Host() still has an entry for a server that cannot be opened, and it shows both kinds as
        // not reachable.
        EXPECT_FALSE(FFarm->Host(name)->Reachable);
    }
}

TEST_F(SimFarmTest, StandardContentsOfASessionHost)
{
    FFarm->AddServer(StaticServer(u"RDS", 6));
    std::vector<WtsSessionInfo1> sessions;
    ASSERT_TRUE(FFarm->EnumerateSessions(u"RDS", sessions));
    std::vector<WtsProcessInfoEx> processes;
    ASSERT_TRUE(FFarm->EnumerateProcesses(u"RDS", WtsAnySession, processes));

    std::set<uint32_t> userSessions;
    for (const auto& s : sessions)
    {
        // System sessions have no user name, so the name is what picks out the six sessions that
        // StaticServer was asked for.
        if (!s.UserName.empty())
        {
            userSessions.insert(s.SessionId);
            EXPECT_EQ(s.DomainName, u"HALDEN");
            EXPECT_EQ(s.SessionName.substr(0, 8), u"RDP-Tcp#");
        }
    }
    EXPECT_EQ(userSessions.size(), 6u);
    EXPECT_EQ(sessions.front().SessionId, 0u); // services, console and listener are there too
    // Looking only at the two ends works because the list is in ascending order of id: session 0
    // comes first, and 65536 lies above the user sessions.
    EXPECT_EQ(sessions.back().SessionId, 65536u);

    std::map<uint32_t, std::set<std::u16string>> imagesBySession;
    for (const auto& p : processes)
    {
        imagesBySession[p.SessionId].insert(p.ProcessName);
        EXPECT_EQ(p.ProcessId % 4, 0u);
        // Compares two truth values: process 0 must have no valid SID and every other process must
        // have one.
        EXPECT_EQ(IsValidSid(p.UserSid), p.ProcessId != 0) << Narrow(p.ProcessName);
    }
    EXPECT_EQ(processes[0].ProcessName, u"System Idle Process");
    EXPECT_TRUE(processes[0].UserSid.empty());
    // Each user session needs its own copy of these four images. For a session without processes,
    // operator[] yields an empty set, so the check fails with a message instead of throwing.
    for (uint32_t id : userSessions)
        for (const std::u16string image : {u"explorer.exe", u"dwm.exe", u"fontdrvhost.exe", u"rdpclip.exe"})
            EXPECT_TRUE(imagesBySession[id].count(image)) << Narrow(image) << " in session " << id;
    EXPECT_TRUE(imagesBySession[0].count(u"svchost.exe"));
    EXPECT_TRUE(imagesBySession[0].count(u"lsass.exe"));
}

TEST_F(SimFarmTest, WellKnownAndDirectoryAccountsResolve)
{
    SimSecurityApi api(FFarm);
    const std::u16string userSid = FFarm->RegisterUser(u"HALDEN", u"akeller");
    EXPECT_EQ(FFarm->RegisterUser(u"halden", u"AKELLER"), userSid); // one SID per account

    struct Case
    {
        std::u16string Sid;
        std::u16string Domain;
        std::u16string Name;
    };
    // The window manager and font driver accounts carry the session number in their names, so the
    // SID for session 3 resolves to DWM-3. The last row expects akeller in lower case: the second
    // registration in capitals must not have changed the stored name.
    const Case cases[] = {{u"S-1-5-18", u"NT AUTHORITY", u"SYSTEM"},
                          {u"S-1-5-20", u"NT AUTHORITY", u"NETWORK SERVICE"},
                          {WindowManagerSid(3), u"Window Manager", u"DWM-3"},
                          {FontDriverHostSid(12), u"Font Driver Host", u"UMFD-12"},
                          {userSid, u"HALDEN", u"akeller"}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> sid;
        ASSERT_TRUE(ConvertStringSidToSid(c.Sid, sid));
        std::u16string name, domain;
        SidNameUse use{};
        // The two 256s are the room, in characters, for the name and for the domain.
        ASSERT_TRUE(api.LookupAccountSid(sid, 256, 256, name, domain, use)) << Narrow(c.Sid);
        EXPECT_EQ(domain, c.Domain);
        EXPECT_EQ(name, c.Name);
    }

    // A well-formed SID that belongs to no account of the farm; the lookup has to say so rather
    // than invent a name.
    std::vector<uint8_t> unknown;
    ConvertStringSidToSid(u"S-1-5-21-1-2-3-999", unknown);
    std::u16string name, domain;
    SidNameUse use{};
    EXPECT_FALSE(api.LookupAccountSid(unknown, 256, 256, name, domain, use));
    EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);

    std::vector<uint8_t> user;
    ConvertStringSidToSid(userSid, user);
    EXPECT_FALSE(api.LookupAccountSid(user, 7, 256, name, domain, use)); // "akeller" needs 8 with its terminator
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The smallest sizes that succeed: 7 characters and a terminator for akeller, 6 and a
    // terminator for HALDEN.
    EXPECT_TRUE(api.LookupAccountSid(user, 8, 7, name, domain, use));
}

TEST_F(SimFarmTest, InjectedFaultsHitTheirCallAndRunOut)
{
    FFarm->AddServer(StaticServer(u"RDS", 2));
    // The fields are the call that is hit, the error it fails with, a latency, whether it blocks,
    // and how often the fault strikes. With 2, the next two process enumerations fail and the
    // third succeeds.
    FFarm->InjectFault(u"RDS", {SimCall::EnumerateProcesses, ERROR_ACCESS_DENIED, 0, false, 2});
    std::vector<WtsProcessInfoEx> processes;
    std::vector<WtsSessionInfo1> sessions;
    // A different call on the same server neither fails nor uses up one of the two strikes.
    EXPECT_TRUE(FFarm->EnumerateSessions(u"RDS", sessions));
    EXPECT_FALSE(FFarm->EnumerateProcesses(u"RDS", WtsAnySession, processes));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(FFarm->EnumerateProcesses(u"RDS", WtsAnySession, processes));
    EXPECT_TRUE(FFarm->EnumerateProcesses(u"RDS", WtsAnySession, processes));
    EXPECT_FALSE(processes.empty());

    // A count of -1 does not run out, so only ClearFaults makes the server open again.
    FFarm->InjectFault(u"RDS", {SimCall::OpenServer, RPC_S_SERVER_UNAVAILABLE, 0, false, -1});
    std::u16string canonical;
    EXPECT_FALSE(FFarm->OpenServer(u"RDS", canonical));
    FFarm->ClearFaults(u"RDS");
    EXPECT_TRUE(FFarm->OpenServer(u"RDS", canonical));
}

TEST_F(SimFarmTest, BlockedCallWaitsUntilReleased)
{
    FFarm->AddServer(StaticServer(u"RDS", 2));
    // Error 0 with blocking switched on holds the call up once and then lets it finish normally.
    FFarm->InjectFault(u"RDS", {SimCall::EnumerateSessions, 0, 0, true, 1});
    // The second callable is the way to let the thread go. A failing ASSERT leaves the test before
    // the ReleaseBlocked below is reached, and the call would otherwise stay blocked.
    TestSupport::TTestThread<bool> call(
        [&]
        {
            std::vector<WtsSessionInfo1> sessions;
            return FFarm->EnumerateSessions(u"RDS", sessions);
        },
        [&] { FFarm->ReleaseBlocked(u"RDS"); });
    // Waits until the call has really arrived at the block. Without this, Ended() could be false
    // merely because the thread had not started, and the release could come before there was
    // anything to release. The 30000 is a limit, not the expected time.
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"RDS", 30000));
    EXPECT_FALSE(call.Ended());
    // Other calls of the same server are not held up by the blocked one.
    std::vector<WtsProcessInfoEx> processes;
    EXPECT_TRUE(FFarm->EnumerateProcesses(u"RDS", WtsAnySession, processes));
    FFarm->ReleaseBlocked(u"RDS");
    ASSERT_TRUE(call.Wait());
    // The released call still delivers its result, since the fault carries no error.
    EXPECT_TRUE(call.Result());
}

// A clean-up cannot know how far a call came: StopBlocking lets go the calls that are blocked, those still on
// their way to the blocking fault (here: waiting out its latency, or not yet at it) and any later call.
TEST_F(SimFarmTest, StopBlockingLetsEveryCallGoWhereverItIs)
{
    FFarm->AddServer(StaticServer(u"RDS", 2));
    // The latency of 50 comes before the block and opens a window in which a call is under way but
    // not yet blocked; -1 makes the fault strike every call.
    FFarm->InjectFault(u"RDS", {SimCall::EnumerateSessions, 0, 50, true, -1});
    // Each run has a vector of its own, so the threads share nothing but the farm.
    const auto enumerate = [&]
    {
        std::vector<WtsSessionInfo1> sessions;
        return FFarm->EnumerateSessions(u"RDS", sessions);
    };
    const auto stop = [&] { FFarm->StopBlocking(u"RDS"); };
    TestSupport::TTestThread<bool> first(enumerate, stop);
    TestSupport::TTestThread<bool> second(enumerate, stop);
    // The third argument is how many calls must be blocked at the same time.
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"RDS", 30000, 2));
    EXPECT_FALSE(FFarm->WaitForBlockedCall(u"RDS", 50, 3)) << "two calls are blocked, not three";
    TestSupport::TTestThread<bool> onItsWay(enumerate, stop);
    FFarm->StopBlocking(u"RDS");
    for (auto* call : {&first, &second, &onItsWay})
    {
        ASSERT_TRUE(call->Wait());
        EXPECT_TRUE(call->Result());
    }
    // Runs on the test's own thread, where a block still in force would hang the test. The fault
    // has no limit on its strikes, so passing shows that StopBlocking also holds for calls that
    // come after it.
    EXPECT_TRUE(enumerate()) << "a later call does not block";
}

TEST_F(SimFarmTest, TimeMovesInWholeSecondsAndSharesTheLoad)
{
    SimServer server = StaticServer(u"RDS", 4);
    server.ProcessorCount = 4;
    FFarm->AddServer(server);
    const SimServer before = *FFarm->Server(u"RDS");
    // One millisecond short of a second, so nothing may have moved yet, not even the idle process.
    FTime->Advance(999);
    const SimServer still = *FFarm->Server(u"RDS");
    EXPECT_EQ(still.Processes.at(0).KernelTime, before.Processes.at(0).KernelTime);

    // The 999 ms from before are not lost: 999 + 60001 = 61000 ms.
    FTime->Advance(60001); // 61 whole seconds since the start
    const SimServer after = *FFarm->Server(u"RDS");
    int64_t total = 0;
    for (const auto& [pid, p] : after.Processes)
    {
        // at() throws when a process is missing from the earlier copy, so a process that appeared
        // in between would end the test here.
        const SimProcess& old = before.Processes.at(pid); // a static server keeps its processes
        EXPECT_GE(p.UserTime + p.KernelTime, old.UserTime + old.KernelTime);
        total += (p.UserTime + p.KernelTime) - (old.UserTime + old.KernelTime);
    }
    EXPECT_EQ(after.Processes.size(), before.Processes.size());
    // Four processors for 61 s is the whole budget; the idle process takes what the load leaves.
    EXPECT_NEAR(double(total), 61 * 4 * 1e7, 61 * 4 * 1e7 * 0.2);
    EXPECT_GT(after.Processes.at(0).KernelTime, before.Processes.at(0).KernelTime);
    EXPECT_GE(after.Load, 1.0);
    EXPECT_LE(after.Load, 99.0);
}

TEST_F(SimFarmTest, DynamicServerChangesOverAnHourAndReusesProcessIds)
{
    SimServer server = StaticServer(u"RDS", 20);
    // Switched on after the server was filled, so it starts out with the same kind of contents as
    // a static one and changes only as time moves.
    server.Dynamic = true;
    FFarm->AddServer(server);
    // Collects every image name seen under a process id; an id with two names has been given to
    // another program in between.
    std::map<uint32_t, std::set<std::u16string>> namesByPid;
    std::set<uint32_t> sessionIds;
    bool stateChanged = false;
    const SimServer start = *FFarm->Server(u"RDS");
    // 120 steps of 60000 ms make two hours of simulated time. The state is sampled after each
    // step, so a process that starts and ends between two samples goes unseen.
    for (int minute = 0; minute < 120; ++minute)
    {
        FTime->Advance(60000);
        const SimServer now = *FFarm->Server(u"RDS");
        for (const auto& [pid, p] : now.Processes)
            namesByPid[pid].insert(p.ImageName);
        for (const auto& [id, s] : now.Sessions)
        {
            sessionIds.insert(id);
            auto old = start.Sessions.find(id);
            // Compares with the state at the start, not with the minute before, and only for
            // sessions that existed then. Once true it stays true, even if the session changes
            // back.
            stateChanged = stateChanged || (old != start.Sessions.end() && old->second.State != s.State);
        }
    }
    EXPECT_TRUE(stateChanged);
    // The set holds every id seen in any minute, so more ids than there were sessions at the start
    // proves that at least one is new.
    EXPECT_GT(sessionIds.size(), start.Sessions.size()); // someone logged on
    EXPECT_TRUE(std::any_of(namesByPid.begin(), namesByPid.end(), [](const auto& e) { return e.second.size() > 1; }));
}

TEST_F(SimFarmTest, ActionsChangeTheState)
{
    FFarm->AddServer(StaticServer(u"RDS", 3));
    const SimServer start = *FFarm->Server(u"RDS");
    // One user for each action: the first is disconnected, the second logged off, and the third
    // gets the message.
    std::vector<uint32_t> users;
    for (const auto& [id, s] : start.Sessions)
        if (!s.UserName.empty())
            users.push_back(id);
    ASSERT_EQ(users.size(), 3u);

    ASSERT_TRUE(FFarm->DisconnectSession(u"RDS", users[0]));
    // A disconnected session stays in the server under its id, unlike one that is logged off.
    EXPECT_EQ(FFarm->Server(u"RDS")->Sessions.at(users[0]).State, WtsConnectState::Disconnected);

    ASSERT_TRUE(FFarm->LogoffSession(u"RDS", users[1]));
    const SimServer afterLogoff = *FFarm->Server(u"RDS");
    EXPECT_FALSE(afterLogoff.Sessions.count(users[1]));
    // Logging off must also take away the session's processes, or they would be left pointing at a
    // session that is gone.
    for (const auto& [pid, p] : afterLogoff.Processes)
        EXPECT_NE(p.SessionId, users[1]);
    EXPECT_FALSE(FFarm->LogoffSession(u"RDS", users[1]));
    EXPECT_EQ(GetLastError(), ERROR_CTX_WINSTATION_NOT_FOUND);

    // The highest process id, taken from the copy made after the logoff so that it names a process
    // that still exists.
    const uint32_t pid = afterLogoff.Processes.rbegin()->first;
    ASSERT_TRUE(FFarm->TerminateProcess(u"RDS", pid));
    EXPECT_FALSE(FFarm->Server(u"RDS")->Processes.count(pid));
    // Process 4 is the System process on Windows; it is refused with access denied, not reported
    // as missing.
    EXPECT_FALSE(FFarm->TerminateProcess(u"RDS", 4));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    ASSERT_TRUE(FFarm->SendMessage(u"RDS", users[2], u"Maintenance", u"Please save your work."));
    ASSERT_EQ(FFarm->Server(u"RDS")->Sessions.at(users[2]).Inbox.size(), 1u);

    // Asks for a restart with 120000 ms of downtime. The server is unavailable at once and, with
    // the clock at 121000 ms past the call, answers again.
    ASSERT_TRUE(FFarm->ShutdownServer(u"RDS", true, 120000));
    std::vector<WtsSessionInfo1> sessions;
    EXPECT_FALSE(FFarm->EnumerateSessions(u"RDS", sessions));
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
    FTime->Advance(121000);
    ASSERT_TRUE(FFarm->EnumerateSessions(u"RDS", sessions));
    // The restart ended the user sessions, so only sessions without a user name may be left.
    EXPECT_TRUE(std::none_of(sessions.begin(), sessions.end(), [](const auto& s) { return !s.UserName.empty(); }));
}

TEST_F(SimFarmTest, ConcurrentCallsWhileTimeMovesAndActionsRun)
{
    for (const std::u16string name : {u"A", u"B", u"C"})
    {
        SimServer s = StaticServer(name, 8);
        s.Dynamic = true;
        FFarm->AddServer(s);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    // Declared after stop and calls and therefore destroyed before them, as the threads hold
    // references to both.
    std::vector<std::unique_ptr<TestSupport::TTestThread<void>>> readers;
    readers.reserve(6);
    // t is captured by value because the loop changes it while the threads already run.
    for (int t = 0; t < 6; ++t)
        readers.push_back(std::make_unique<TestSupport::TTestThread<void>>(
            [&, t]
            {
                // Six readers over three servers put two on each: 0 and 3 on A, 1 and 4 on B, 2
                // and 5 on C. Calls to the same server thus compete as well.
                const std::u16string server = t % 3 == 0 ? u"A" : t % 3 == 1 ? u"B" : u"C";
                while (!stop)
                {
                    std::vector<WtsSessionInfo1> sessions;
                    std::vector<WtsProcessInfoEx> processes;
                    if (FFarm->EnumerateSessions(server, sessions) && !sessions.empty())
                    {
                        WtsClientInfo client;
                        // The result is ignored on purpose: the session may have ended since it
                        // was listed, as time moves and the other reader acts meanwhile. The same
                        // goes for TerminateProcess below.
                        FFarm->QueryClientInfo(server, sessions.back().SessionId, client);
                    }
                    // Stops killing once a server is down to ten processes, so the readers do not
                    // empty it.
                    if (FFarm->EnumerateProcesses(server, WtsAnySession, processes) && processes.size() > 10)
                        FFarm->TerminateProcess(server, processes.back().ProcessId);
                    ++calls;
                }
            },
            [&] { stop = true; }));
    // 200 steps of 5000 ms, 1000 simulated seconds in all, run while the readers are calling.
    for (int i = 0; i < 200; ++i)
        FTime->Advance(5000);
    // The steps above may be over before the readers have done much, so the test waits for 300
    // rounds in total before it stops them.
    EXPECT_TRUE(TestSupport::PollUntil([&] { return calls >= 300; }));
    stop = true;
    // Destroys the thread objects before the last look at the farm.
    readers.clear();
    EXPECT_TRUE(FFarm->Server(u"A"));
}

TEST(SimFarmBuilder, GeneratedFarmIsTheSameForTheSameSeed)
{
    auto snapshot = [](uint64_t seed)
    {
        auto time = std::make_shared<ManualTimeSource>();
        auto farm = GenerateFarm(seed, 4, time);
        // Ten simulated minutes, so the comparison covers how the farm develops and not just how
        // it was built. Each snapshot has its own clock and farm, so one run cannot influence the
        // next.
        time->Advance(600000);
        std::string text;
        for (const auto& name : farm->ServerNames())
        {
            const SimServer s = *farm->Server(name);
            text += Narrow(name) + " " + Narrow(s.Address) + " " + std::to_string(s.Load) + "\n";
            for (const auto& [id, session] : s.Sessions)
                text += std::to_string(id) + Narrow(session.UserName) + Narrow(session.Client.ClientName) +
                        std::to_string(int(session.State)) + std::to_string(session.Times.LastInputTime) + "\n";
            for (const auto& [pid, p] : s.Processes)
                text += std::to_string(pid) + Narrow(p.ImageName) + Narrow(p.Sid) + std::to_string(p.UserTime) + "\n";
        }
        return text;
    };
    const std::string first = snapshot(42);
    EXPECT_EQ(first, snapshot(42));
    // Guards against a generator that ignores its seed, which would pass the check above.
    EXPECT_NE(first, snapshot(43));
}

TEST(SimFarmBuilder, DemoFarmHasGroupsOfRealisticHosts)
{
    auto farm = DemoFarm(2026, std::make_shared<ManualTimeSource>());
    std::set<std::u16string> farms;
    const auto names = farm->ServerNames();
    EXPECT_GE(names.size(), 8u);
    for (const auto& name : names)
    {
        const SimServer s = *farm->Server(name);
        farms.insert(s.FarmName);
        int users = 0;
        for (const auto& [id, session] : s.Sessions)
            users += session.UserName.empty() ? 0 : 1;
        EXPECT_GE(users, 5);
        EXPECT_LE(users, 40);
        EXPECT_EQ(s.Address.substr(0, 7), u"127.10.");
        // The alias has to lead back to a host, so names read from a server can be used to open
        // it.
        EXPECT_TRUE(farm->Host(s.Aliases.front())) << Narrow(s.Aliases.front());
    }
    EXPECT_GE(farms.size(), 3u);
}

TEST(SimFarmBuilder, ReadsAFarmFile)
{
    // The first server spells out its sessions and processes, while the second gives just a number
    // of users and leaves the rest to the builder.
    const std::string json = R"({
      "seed": 5, "localSessionId": 3,
      "servers": [ {
        "name": "LON-RDSH01", "aliases": ["lon-rdsh01.halden.corp"], "address": "127.10.0.1",
        "domain": "HALDEN", "farm": "London", "dynamic": false, "memoryMB": 32768,
        "sessions": [ {
          "id": 2, "user": "akeller", "state": "Disconnected", "station": "RDP-Tcp#7",
          "client": { "name": "WS-0142", "address": "2001:db8::1", "build": 19045, "width": 1920, "height": 1080, "colorDepth": 24 },
          "processes": [ { "pid": 4000, "name": "WINWORD.EXE", "workingSet": 100000000 } ]
        }, { "id": 3, "user": "bnowak" } ],
        "faults": [ { "call": "EnumerateProcesses", "error": 5 } ]
      }, { "name": "NYC-RDSH01", "users": 4 } ]
    })";
    std::string error;
    auto farm = FarmFile::ParseFarm(json, error, std::make_shared<ManualTimeSource>());
    ASSERT_TRUE(farm) << error;
    EXPECT_EQ(farm->LocalSessionId(), 3u);

    const SimServer lon = *farm->Server(u"lon-rdsh01.halden.corp");
    // Megabytes become bytes by a shift of 20: 32768 MB is 34359738368 bytes.
    EXPECT_EQ(lon.PhysicalMemory, 32768ull << 20);
    const SimSession& s2 = lon.Sessions.at(2);
    EXPECT_EQ(s2.State, WtsConnectState::Disconnected);
    EXPECT_EQ(s2.WinStationName, u"RDP-Tcp#7");
    EXPECT_EQ(s2.Client.ClientName, u"WS-0142");
    EXPECT_EQ(s2.Client.ClientAddressFamily, WtsAddressFamilyInet6);
    // The address is kept as eight 16-bit words: 2001:db8::1 has 0x2001 in word 0 and 1 in word 7,
    // with the words between filled in from the "::".
    EXPECT_EQ(s2.Client.ClientAddress[0], 0x2001);
    EXPECT_EQ(s2.Client.ClientAddress[7], 1);
    std::set<std::u16string> session2Images;
    for (const auto& [pid, p] : lon.Processes)
        if (p.SessionId == 2)
            session2Images.insert(p.ImageName);
    // A session that lists its processes gets exactly those; the usual explorer.exe and its
    // companions are not added.
    EXPECT_EQ(session2Images, std::set<std::u16string>{u"WINWORD.EXE"});
    // The file gives the process no owner, so it takes the session's user in the server's domain.
    // RegisterUser returns the SID the account already has.
    EXPECT_EQ(lon.Processes.at(4000).Sid, farm->RegisterUser(u"HALDEN", u"akeller"));
    EXPECT_TRUE(lon.Sessions.count(3));

    std::vector<WtsProcessInfoEx> processes;
    // Error 5 in the file is ERROR_ACCESS_DENIED. The fault hits this call but not Server(), which
    // is why the state above could be read.
    EXPECT_FALSE(farm->EnumerateProcesses(u"LON-RDSH01", WtsAnySession, processes));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    const SimServer nyc = *farm->Server(u"NYC-RDSH01");
    EXPECT_EQ(std::count_if(nyc.Sessions.begin(), nyc.Sessions.end(),
                            [](const auto& e) { return !e.second.UserName.empty(); }),
              4);
}

// The most users a server may have are built, each with a name of its own and the session ids and window
// stations a server hands out one after the other.
TEST(SimFarmBuilder, BuildsTheMostUsersAServerMayHave)
{
    std::string error;
    auto farm = FarmFile::ParseFarm(R"({"servers": [{"name": "A", "users": 5000}]})", error,
                                    std::make_shared<ManualTimeSource>());
    ASSERT_TRUE(farm) << error;
    const std::optional<SimServer> server = farm->Server(u"A");
    ASSERT_TRUE(server);
    std::set<std::u16string> names;
    std::set<std::u16string> stations;
    // User sessions start at id 2, and the loop relies on the sessions being walked in ascending
    // order.
    uint32_t expectedId = 2;
    for (const auto& [id, session] : server->Sessions)
    {
        if (session.UserName.empty())
            continue;
        EXPECT_EQ(id, expectedId++);
        names.insert(session.UserName);
        stations.insert(session.WinStationName);
    }
    // 2 + 5000: the counter stands one past the last id, 5001. The sets drop duplicates, so their
    // sizes prove that the names and stations are all different.
    EXPECT_EQ(expectedId, 5002u);
    EXPECT_EQ(names.size(), 5000u);
    EXPECT_EQ(stations.size(), 5000u);
}

TEST(SimFarmBuilder, RejectsFilesThatAreNoFarm)
{
    // Each pair holds a text and a fragment that its error must contain. The huge numbers matter
    // because converting a floating-point value that does not fit an integer type is undefined in
    // C++, so the range has to be checked first.
    const std::pair<std::string, std::string> cases[] = {
        // The text is judged by the program's one JSON reader: its syntax, its depth limit, UTF-8 only.
        {"{", "JSON syntax error at byte 1"},
        {R"({"servers": [], "notes": )" + std::string(300, '[') + std::string(300, ']') + "}", "JSON syntax error"},
        {"{\"servers\": [{\"name\": \"A\xff\"}]}", "illegal UTF8 string"},
        {R"({"servers": []} {"servers": []})", "JSON syntax error"},
        {R"({"servers": {}})", "\"servers\" list"},
        {R"({"servers": [{"users": 2}]})", "server 1: a server needs a \"name\""},
        {R"({"servers": [{"name": "A", "sessions": [{"id": 2, "user": "x", "state": "Asleep"}]}]})",
         "unknown session state"},
        {R"({"servers": [{"name": "A", "sessions": [{"id": 2, "client": {"address": "10.1.2"}}]}]})",
         "bad client address"},
        {R"({"servers": [{"name": "A", "faults": [{"call": "Reboot"}]}]})", "unknown call"},
        {R"({"servers": [], "browse": {"entries": [{"name": "A", "types": ["printer"]}]}})", "unknown browse type"},
        {R"({"seed": -7, "servers": []})", "\"seed\" is out of range"},
        {R"({"servers": [{"name": "A", "memoryMB": 1e300}]})", "\"memoryMB\" is out of range"},
        {R"({"servers": [{"name": "A", "roles": {"hyperV": [{"name": "V", "enabledState": -1e30}]}}]})",
         "\"enabledState\" is out of range"},
        {R"({"servers": [{"name": "A", "sessions": [{"id": 2, "logonMinutesAgo": -5}]}]})",
         "\"logonMinutesAgo\" is out of range"},
        {R"({"servers": [{"name": "A", "sessions": [{"id": 2, "idleMinutes": 1e300}]}]})",
         "\"idleMinutes\" is out of range"},
        {R"({"servers": [{"name": "A", "processes": [{"pid": 8, "name": "x", "userTime": 8.9e18}]}]})",
         "\"userTime\" is out of range"},
        {R"({"servers": [{"name": "A", "processors": 4294967295}]})", "\"processors\" is out of range"},
        {R"({"servers": [{"name": "A", "processes": [{"pid": 8, "name": "x", "weight": -1}]}]})",
         "\"weight\" is out of range"},
        {R"({"servers": [{"name": "A", "uptimeHours": 1e20}]})", "\"uptimeHours\" is out of range"},
        {R"({"servers": [{"name": "A", "faults": [{"call": "Any", "times": 3e9}]}]})", "\"times\" is out of range"},
        // Counts a farm file may not ask for (before, 20,000 users kept the program from opening for minutes).
        {R"({"servers": [{"name": "A", "users": 20000}]})", "server 1: \"users\" 20000 is more than 5000"},
        {R"({"servers": [{"name": "A", "users": 4294967295}]})", "\"users\" 4294967295 is more than 5000"},
    };
    for (const auto& [json, message] : cases)
    {
        std::string error;
        EXPECT_FALSE(FarmFile::ParseFarm(json, error)) << json;
        // Searches for the fragment instead of comparing the whole message, so a case may leave
        // out the prefix that names the server, which counts from 1.
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
    std::string error;
    // A file that cannot be read is reported the same way as a bad text: an empty result and a
    // message.
    EXPECT_FALSE(FarmFile::LoadFarmFile("/nonexistent/farm.json", error));
    EXPECT_FALSE(error.empty());
    // A byte-order mark, as editors on Windows write one, is no fault.
    EXPECT_TRUE(FarmFile::ParseFarm("\xEF\xBB\xBF{\"servers\": [{\"name\": \"A\", \"users\": 1}]}", error)) << error;
}

TEST(SimProviders, HandlesMapToServersAndCloseCleanly)
{
    auto farm = GenerateFarm(1, 2, std::make_shared<ManualTimeSource>());
    // Puts the farm behind WtsApi() and SecurityApi(), so it has to exist before either is asked
    // for.
    SimFarmInstallation installed(farm);
    auto api = WtsApi();
    const WtsHandle handle = api->OpenServer(u"sim-rdsh002");
    ASSERT_NE(handle, 0u);
    std::vector<WtsSessionInfo1> sessions;
    ASSERT_TRUE(api->EnumerateSessionsEx(handle, sessions));
    EXPECT_EQ(sessions.front().HostName, u"SIM-RDSH002");
    EXPECT_EQ(installed.Wts()->OpenHandleCount(), 1u);
    api->CloseServer(handle);
    EXPECT_EQ(installed.Wts()->OpenHandleCount(), 0u);
    // The old handle value must be refused once closed, not still lead to the server.
    EXPECT_FALSE(api->EnumerateSessionsEx(handle, sessions));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    uint32_t sessionId = 0;
    auto security = SecurityApi();
    // The test's own process counts as running in the farm's local session.
    EXPECT_TRUE(security->ProcessIdToSessionId(security->GetCurrentProcessId(), sessionId));
    EXPECT_EQ(sessionId, farm->LocalSessionId());
    EXPECT_TRUE(security->EnablePrivilege(u"SeDebugPrivilege", true));
    EXPECT_FALSE(security->EnablePrivilege(u"SeMadeUpPrivilege", true));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
}

TEST(SimProviders, ActionCallsChangeTheFarmThroughTheHandle)
{
    auto farm = GenerateFarm(3, 1, std::make_shared<ManualTimeSource>());
    SimFarmInstallation installed(farm);
    auto api = WtsApi();
    const WtsHandle handle = api->OpenServer(u"sim-rdsh001");
    ASSERT_NE(handle, 0u);
    // Reads the list anew through the handle at each call, so the counts below reflect the actions
    // made in between.
    auto userSessions = [&]
    {
        std::vector<WtsSessionInfo1> sessions, users;
        EXPECT_TRUE(api->EnumerateSessionsEx(handle, sessions));
        for (const auto& s : sessions)
            if (s.SessionId != 0 && !s.UserName.empty())
                users.push_back(s);
        return users;
    };
    const auto before = userSessions();
    // The actions below use the first three users, one each.
    ASSERT_GE(before.size(), 3u);

    uint32_t response = 0;
    EXPECT_TRUE(api->SendMessage(handle, before[0].SessionId, u"Title", u"Text", 0x40, 30, response, false));
    EXPECT_TRUE(api->DisconnectSession(handle, before[1].SessionId, false));
    EXPECT_TRUE(api->LogoffSession(handle, before[2].SessionId, false));
    EXPECT_FALSE(api->LogoffSession(handle, 9999, false));
    EXPECT_EQ(GetLastError(), ERROR_CTX_WINSTATION_NOT_FOUND);
    // Only the logoff shortens the list: the disconnected user is still in it, and the attempt on
    // 9999 changed nothing.
    EXPECT_EQ(userSessions().size(), before.size() - 1);

    std::vector<WtsProcessInfoEx> processes;
    ASSERT_TRUE(api->EnumerateProcessesEx(handle, WtsAnySession, processes));
    ASSERT_FALSE(processes.empty());
    const uint32_t pid = processes.back().ProcessId;
    EXPECT_TRUE(api->TerminateProcess(handle, pid, 0));
    // The same id again fails, as the process is already gone.
    EXPECT_FALSE(api->TerminateProcess(handle, pid, 0));

    // Logging every user off leaves only the system sessions; a restart takes the server down.
    EXPECT_TRUE(api->ShutdownSystem(handle, WtsShutdownLogoff));
    EXPECT_TRUE(userSessions().empty());
    EXPECT_TRUE(api->ShutdownSystem(handle, WtsShutdownReboot));
    std::vector<WtsSessionInfo1> none;
    // The clock is not advanced after the restart, so the server is still down although the handle
    // is open.
    EXPECT_FALSE(api->EnumerateSessionsEx(handle, none));
    api->CloseServer(handle);
}
} // namespace
