/*
 * Feeds hand-built session, process and server records into the live lists and checks the
 * entities, usage statistics, chart series, model rows, texts and images that come out. Data
 * starts in the small builder helpers, passes as dictionaries or snapshots through a server's
 * lists into entities, and is read back from the entities and from the item models that show them.
 * Some tests send the same data along two paths, a full copy against a changed-columns update or a
 * batch against single snapshots, and require equal results. The clock and the default locale
 * outlive a single test, so whatever replaces one of them also puts it back.
 */
#include <gtest/gtest.h>

#include "Common.DateTime.h"
#include "Common.Format.h"
#include "Platform.Errors.h"
#include "WTS.LiveLists.h"
#include "WTS.MetricDefs.h"
#include "WTS.Servers.h"
#include "WTS.Snapshot.h"

#include <QLocale>
#include <QSet>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace EntitiesTest
{
// The manual clock for the whole test: 2026-01-05 09:00 local.
class TClockScope
{
public:
    // SetClock hands back the clock it replaces, which is kept for the destructor. Tests declare
    // the scope before their lists, so C++ destroys the lists first and the manual clock is still
    // installed while they go.
    TClockScope() : FClock(std::make_shared<TManualClock>()) { FPrevious = SetClock(FClock); }
    ~TClockScope() { SetClock(FPrevious); }
    TManualClock& Clock() { return *FClock; }

private:
    std::shared_ptr<TManualClock> FClock;
    std::shared_ptr<IClock> FPrevious;
};

// A time on the same day the manual clock starts on, so records stamped with it and the clock's
// own time are comparable.
TDateTime At(int hour, int minute, int second = 0)
{
    return EncodeDateTime(2026, 1, 5, hour, minute, second);
}

// The state text has two values: 4 gives "Disconnected", any other state "Active". A listening or
// connected session built here therefore carries the text "Active" too, and a test that cares
// about such states must go by the State number.
TWTSUserData Session(uint32_t id, const QString& user, uint32_t state = 0)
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

// The owner's SID is an ordinary account's, so a process built here is not a system process unless
// its pid is 0 or 4 or a test replaces the SID.
TWTSProcessData Process(uint32_t pid, const QString& name, uint32_t session = 1)
{
    TWTSProcessData d;
    d.ProcessId = pid;
    d.ProcessName = name;
    d.SessionId = session;
    d.UserName = QStringLiteral("HALDEN\\anna");
    d.UserSidString = QStringLiteral("S-1-5-21-1-2-3-1001");
    return d;
}

// The key is read out of the record through the member pointer, so a dictionary key cannot
// disagree with the id inside its record. Two records with the same id leave one entry, holding
// the later one.
template <class TMap, class TRecord> TMap MapOf(std::initializer_list<TRecord> records, uint32_t TRecord::*key)
{
    TMap map;
    for (const TRecord& record : records)
        map[record.*key] = record;
    return map;
}

TWTSUserMap Users(std::initializer_list<TWTSUserData> records)
{
    return MapOf<TWTSUserMap>(records, &TWTSUserData::SessionId);
}

TWTSProcessMap Processes(std::initializer_list<TWTSProcessData> records)
{
    return MapOf<TWTSProcessMap>(records, &TWTSProcessData::ProcessId);
}

// Asks for columns 0 to count - 1, shown or not in any view, so two entities can be compared in
// one assertion by everything they would print.
std::vector<QString> ColumnTexts(const TWTSEntity& entity, int count)
{
    std::vector<QString> texts;
    texts.reserve(size_t(count));
    for (int column = 0; column < count; ++column)
        texts.push_back(entity.GetTextForColumn(column));
    return texts;
}
} // namespace EntitiesTest

using namespace EntitiesTest;

TEST(RunningStats, UpdatesMinMaxSumAndAverage)
{
    TRunningStats stats;
    EXPECT_TRUE(stats.IsEmpty());
    EXPECT_EQ(stats.Avg(), 0);
    // The largest sample comes in the middle, so a record that merely kept the first or last value
    // would fail. The sum is 60 over 3 samples, which gives the average of 20.
    for (double x : {10.0, 30.0, 20.0})
        stats.Update(x);
    EXPECT_EQ(stats.Min, 10);
    EXPECT_EQ(stats.Max, 30);
    EXPECT_EQ(stats.Sum, 60);
    EXPECT_EQ(stats.Count, 3);
    EXPECT_EQ(stats.Avg(), 20);

    // A maximum that started at 0 and was only ever raised would stay 0 here. The first sample has
    // to set both ends of the range.
    TRunningStats negative;
    negative.Update(-5);
    EXPECT_EQ(negative.Min, -5);
    EXPECT_EQ(negative.Max, -5) << "the zero of the empty record is never a sample";
}

TEST(SessionList, IdentityReplacesOnAnotherUserButNotOnLetterCase)
{
    TClockScope clock;
    TWTSLiveLists lists;
    TWTServer* server = lists.AddServer("RDSH01", QString());
    TWTSUserList* users = server->UserList();

    // Both sessions are remembered by pointer, because the test is about which entity objects
    // survive a refresh and not just about their data.
    TWTSUserMap first = Users({Session(1, "anna"), Session(2, "bert")});
    users->UpdateListFromData(&first);
    TWTSUser* anna = users->FindById(1);
    TWTSUser* bert = users->FindById(2);
    ASSERT_TRUE(anna && bert);
    EXPECT_EQ(lists.UsersModel()->rowCount(), 2);

    // Session 1 returns with the same user in capitals, session 2 with a different user. From here
    // on bert serves as an address to compare with and is not read through, since its entity has
    // been replaced.
    TWTSUserMap second = Users({Session(1, "ANNA"), Session(2, "carl")});
    users->UpdateListFromData(&second);
    EXPECT_EQ(users->FindById(1), anna) << "a change of letter case keeps the entity";
    EXPECT_NE(users->FindById(2), bert) << "another user on the session id is a new entity";
    EXPECT_EQ(users->FindById(2)->Data().UserName, "carl");
    EXPECT_EQ(anna->CPUStats().Count, 2) << "one usage sample per applied refresh";
    EXPECT_EQ(users->FindById(2)->CPUStats().Count, 1) << "a replaced session starts its statistics over";

    // A null dictionary and an empty one mean different things. Null says the refresh brought no
    // session data, so the two entities stay; empty says the server has no sessions, so the
    // entities and their model rows go.
    users->UpdateListFromData(nullptr);
    EXPECT_EQ(users->Count(), 2) << "a refresh without a dictionary changes nothing";
    TWTSUserMap empty;
    users->UpdateListFromData(&empty);
    EXPECT_EQ(users->Count(), 0);
    EXPECT_EQ(lists.UsersModel()->rowCount(), 0);
}

TEST(SessionList, CountersAndIdleThreshold)
{
    TClockScope clock;
    TWTSLiveLists lists;
    TWTSUserList* users = lists.AddServer("RDSH01", QString())->UserList();
    // CountIdle takes no argument and works with the period set on the list, while IsIdle is given
    // its threshold by the caller. The same 300000 is used for both so their answers can be
    // compared.
    users->SetIdlePeriodMs(300000);
    // The time is read once and the manual clock does not run on by itself. With a running clock
    // the session placed exactly at the threshold would slip past it before the checks.
    const TDateTime now = Now();
    TWTSUserData atThreshold = Session(1, "a");
    // Times are counted in days, so milliseconds are divided by the length of a day: 300000 ms is
    // 300000 / 86400000, about 0.00347 of a day. The next session lies one millisecond further
    // back, which puts the two on either side of the limit.
    atThreshold.LastInputTime = now - 300000 / MSecsPerDay;
    TWTSUserData overThreshold = Session(2, "b");
    overThreshold.LastInputTime = now - 300001 / MSecsPerDay;
    TWTSUserData neverInput = Session(3, "c");
    // Idle far beyond the threshold, yet disconnected. It must be counted as disconnected and not
    // a second time as idle.
    TWTSUserData disconnected = Session(4, "d", WTSDisconnected);
    disconnected.LastInputTime = now - 10; // ten days idle
    TWTSUserData listener = Session(65536, "", WTSListen);
    TWTSUserData connected = Session(5, "e", WTSConnected);
    TWTSUserMap map = Users({atThreshold, overThreshold, neverInput, disconnected, listener, connected});
    users->UpdateListFromData(&map);

    EXPECT_FALSE(users->FindById(1)->IsIdle(300000)) << "exactly at the threshold is not idle";
    EXPECT_TRUE(users->FindById(2)->IsIdle(300000));
    EXPECT_FALSE(users->FindById(3)->IsIdle(0)) << "no last input time: never idle";
    // The three counters do not overlap. Session 2 is idle, sessions 1 and 3 are active, session 4
    // is disconnected, which accounts for four of the six; an idle session is not counted as
    // active as well.
    EXPECT_EQ(users->CountIdle(), 1);
    EXPECT_EQ(users->CountActive(), 2);
    EXPECT_EQ(users->CountDisconnected(), 1);
    EXPECT_EQ(users->Count(), 6) << "the listener and the connected session count nowhere";
}

TEST(SessionEntity, NamesLockAndImages)
{
    TWTSUser user;
    TWTSUserData d = Session(7, "");
    // Without a session name the display name is made from the id, hence "Session 7". Once a
    // session name is there again it is preferred to the id.
    d.SessionName.clear();
    user.AssignFromData(d);
    EXPECT_EQ(user.DisplayName(), "Session 7");
    d.SessionName = "Console";
    user.AssignFromData(d);
    EXPECT_EQ(user.DisplayName(), "Console");

    // Zero is the value that means locked, not the absence of a flag. The session is in state 0,
    // active, so the lock shows.
    d.SessionFlags = 0;
    user.AssignFromData(d);
    EXPECT_TRUE(user.IsLocked());
    EXPECT_EQ(user.GetTextForColumn(ucLocked), "Locked");
    // The flag stays 0 while the state changes, so the lock disappears because of the state alone.
    d.State = WTSDisconnected;
    user.AssignFromData(d);
    EXPECT_FALSE(user.IsLocked()) << "a disconnected session is never shown as locked";
    EXPECT_EQ(user.GetColumnImageName(0), "user_Disabled");
    EXPECT_EQ(user.GetColumnImageName(1), "");
    // The flag is still 0, so this session is active and locked again, and its first column still
    // has the plain user image. The signal strength comes from a separate state image on the
    // quality column and does not replace the user image.
    d.State = WTSActive;
    d.ConnectionQualityScore = 80;
    d.ConnectionQuality = 4;
    user.AssignFromData(d);
    EXPECT_EQ(user.GetColumnImageName(0), "user");
    EXPECT_EQ(user.GetColumnStateImageName(ucConnectionQuality), "signal-excellent");
}

// An update that names the changed columns must leave the entity as a full copy of the record does,
// whichever field changed: texts, identity, state, numbers or fields no column shows. The column
// comparison of the records looks at every field.
namespace EntitiesTest
{
// Both entities start from the same record; one then takes the update through the column mask, the
// other copies the whole record. Whatever the masked path forgets shows up as a difference between
// the two. The comparison function is passed in, so sessions and processes share the same checks.
template <class TEntity, class TRecord>
void ExpectChangedUpdateIsAFullCopy(const TRecord& before, const TRecord& after,
                                    TColumnMask (*changes)(const TRecord&, const TRecord&), int columns)
{
    TEntity changed;
    TEntity full;
    changed.AssignFromData(before);
    full.AssignFromData(before);
    changed.AssignChangedFromData(after, changes(before, after));
    full.AssignFromData(after);
    // A mask of 0 means the comparison finds no field that differs, so the record inside the
    // entity is complete. That alone is not enough: texts derived from the record could still be
    // out of date, which is why they are compared separately below.
    EXPECT_EQ(changes(changed.Data(), after), 0u);
    EXPECT_EQ(ColumnTexts(changed, columns), ColumnTexts(full, columns));
    EXPECT_EQ(changed.DisplayName(), full.DisplayName());
    EXPECT_EQ(changed.SearchText(), full.SearchText());
    // Both paths must treat usage samples alike. A shortcut that skipped a sample or took one
    // twice would leave the right record but a wrong average.
    EXPECT_EQ(changed.CPUStats().Sum, full.CPUStats().Sum);
    EXPECT_EQ(changed.CPUStats().Count, full.CPUStats().Count);
    EXPECT_EQ(changed.MemoryStats().Max, full.MemoryStats().Max);
}
} // namespace EntitiesTest

TEST(EntityUpdate, ChangedColumnsGiveTheSameEntityAsAFullCopy)
{
    TWTSUserData session = Session(3, "anna");
    session.CPUUsage = 5;
    // Starts at 1 so that the edit to 0 further down is a real change, one that locks the session
    // and alters a text without touching any other field.
    session.SessionFlags = 1;
    // Each edit is one kind of refresh. Several of them pair a rare change with a new CPU usage,
    // because the risky case is a mask that names an ordinary number and so hides that something
    // else changed too. A new record field that must survive an update deserves an edit here.
    const std::function<void(TWTSUserData&)> sessionEdits[] = {[](TWTSUserData& d)
                                                               {
                                                                   d.CPUUsage = 42;
                                                                   d.MemoryUsagePercent = 7;
                                                               },
                                                               [](TWTSUserData& d)
                                                               {
                                                                   d.LastInputTime = 46000.5;
                                                                   d.TcpRtt = 12;
                                                               },
                                                               [](TWTSUserData& d) { d.SessionFlags = 0; }, // locks
                                                               [](TWTSUserData& d)
                                                               {
                                                                   // The state number and its text change together, as
                                                                   // the session builder also pairs them; the expected
                                                                   // images and texts depend on both being taken over.
                                                                   d.State = WTSDisconnected;
                                                                   d.StateStr = "Disconnected";
                                                               },
                                                               [](TWTSUserData& d)
                                                               {
                                                                   d.ClientName = "PC-7";
                                                                   d.CPUUsage = 1;
                                                               },
                                                               [](TWTSUserData& d) { d.UserName = "bert"; },
                                                               [](TWTSUserData& d)
                                                               {
                                                                   // The device id is a text that no column shows. If
                                                                   // only the changed CPU column were copied, the
                                                                   // entity would look right on screen but keep the old
                                                                   // id.
                                                                   d.DeviceId = "dev";
                                                                   d.CPUUsage = 2;
                                                               },
                                                               [](TWTSUserData& d) { d.IncomingBytes = 99; },
                                                               [](TWTSUserData& d)
                                                               {
                                                                   // Numbers from several corners of the record change
                                                                   // in one go. The comparison must notice each of
                                                                   // them, since one it overlooked would be left at its
                                                                   // old value by the masked update.
                                                                   d.CurrentTime = 46001.25;
                                                                   d.OutgoingFrames = 7;
                                                                   d.EncryptionLevel = 2;
                                                                   d.ClientHardwareId = 11;
                                                                   d.OutBufLength = 5;
                                                                   d.CPUUsage = 3;
                                                               },
                                                               [](TWTSUserData& d)
                                                               {
                                                                   d.HRes = 1920;
                                                                   d.ClientDisplay = "1920 x 1080, 32 bits";
                                                               }};
    // Each edit is applied to a fresh copy of the base session, so the edits do not build on one
    // another and a failure points at one kind of change.
    for (const auto& edit : sessionEdits)
    {
        TWTSUserData next = session;
        edit(next);
        ExpectChangedUpdateIsAFullCopy<TWTSUser>(session, next, UserColumnChanges, UserColumnCount);
    }

    TWTSProcessData process = Process(100, "notepad.exe");
    process.CPUUsage = 3;
    const std::function<void(TWTSProcessData&)> processEdits[] = {[](TWTSProcessData& d)
                                                                  {
                                                                      d.CPUUsage = 9;
                                                                      d.MemoryUsage = 1 << 20;
                                                                      d.CPUTime = 5;
                                                                  },
                                                                  [](TWTSProcessData& d)
                                                                  {
                                                                      d.UserTime = 8;
                                                                      d.PeakMemoryUsagePercent = 4;
                                                                  },
                                                                  [](TWTSProcessData& d)
                                                                  {
                                                                      // Differs from the base in letter case only. A list
                                                                      // treats this as the same process, so the entity is
                                                                      // kept and has to take over the new spelling in its
                                                                      // display and search texts.
                                                                      d.ProcessName = "NOTEPAD.EXE";
                                                                      d.CPUUsage = 1;
                                                                  },
                                                                  [](TWTSProcessData& d) { d.SessionId = 2; },
                                                                  [](TWTSProcessData& d)
                                                                  {
                                                                      // The owner's name and SID move together. S-1-5-18
                                                                      // is a system account, so this edit also changes the
                                                                      // kind of process the entity stands for.
                                                                      d.UserName = "HALDEN\\bert";
                                                                      d.UserSidString = "S-1-5-18";
                                                                  }};
    for (const auto& edit : processEdits)
    {
        TWTSProcessData next = process;
        edit(next);
        ExpectChangedUpdateIsAFullCopy<TWTSProcess>(process, next, ProcessColumnChanges, ProcessColumnCount);
    }
}

// Every refresh moves a session's current time and traffic and a process's times: those changes copy only
// the numbers (off the window's thread when a batch is prepared); an unshown text still copies the record.
TEST(EntityUpdate, UnshownNumbersTakeTheNumbersPath)
{
    TWTSUserData session = Session(3, "anna");
    session.SessionFlags = 1;
    TWTSUser user;
    user.AssignFromData(session);
    TWTSUserData next = session;
    // Three numbers change and no text does. The time and the byte count stand for values that
    // move on each refresh even when the session itself is quiet.
    next.CurrentTime = 46001.5;
    next.IncomingBytes = 4096;
    next.CPUUsage = 12;
    // A clear record bit says that copying numbers is enough. If one of these fields set the bit,
    // nearly each refresh would fall back to the full copy.
    EXPECT_EQ(UserColumnChanges(session, next) & RecordChangedBit, 0u);
    // The result tells the caller whether the numbers path could take the change. True has to mean
    // it was applied completely, which the comparison on the next line confirms by finding nothing
    // left over.
    EXPECT_TRUE(user.AssignNumbersFromData(next, UserColumnChanges(session, next)));
    EXPECT_EQ(UserColumnChanges(user.Data(), next), 0u);
    TWTSUserData device = next;
    device.DeviceId = "usb-7";
    // False tells the caller that the full copy is still needed. Ignoring the result would lose
    // the new device id.
    EXPECT_FALSE(user.AssignNumbersFromData(device, UserColumnChanges(next, device)));

    TWTSProcessData process = Process(100, "notepad.exe");
    TWTSProcess entity;
    entity.AssignFromData(process);
    TWTSProcessData later = process;
    later.KernelTime = 17;
    // The mask must not be 0 even though the change is in a single time value. A zero would read
    // as nothing changed, and the entity would keep its old kernel time.
    EXPECT_NE(ProcessColumnChanges(process, later), 0u);
    EXPECT_TRUE(entity.AssignNumbersFromData(later, ProcessColumnChanges(process, later)));
    EXPECT_EQ(ProcessColumnChanges(entity.Data(), later), 0u);
}

TEST(ProcessList, PidReusedByAnotherProgramIsANewEntity)
{
    TClockScope clock;
    TWTSLiveLists lists;
    TWTSProcessList* processes = lists.AddServer("RDSH01", QString())->ProcessList();
    TWTSProcessMap first = Processes({Process(100, "notepad.exe"), Process(200, "calc.exe")});
    processes->UpdateListFromData(&first);
    TWTSProcess* notepad = processes->FindById(100);
    TWTSProcess* calc = processes->FindById(200);
    notepad->SetChecked(true);

    // Pid 100 comes back with the same program name in capitals, pid 200 with another program. The
    // name, compared without regard to letter case, decides whether a pid is still the same
    // process.
    TWTSProcessMap second = Processes({Process(100, "NOTEPAD.EXE"), Process(200, "word.exe")});
    processes->UpdateListFromData(&second);
    EXPECT_EQ(processes->FindById(100), notepad);
    EXPECT_NE(processes->FindById(200), calc);
    EXPECT_FALSE(processes->FindById(200)->Checked()) << "a new process row is unchecked";
    // The replaced process takes its old row away with it: still two rows, not three.
    EXPECT_EQ(lists.ProcessesModel()->rowCount(), 2);
}

TEST(ProcessList, DiffedRefreshesGiveEveryProcessOneUsageSampleEach)
{
    // Refreshes applied through diffs touch only the processes they change; the others' samples of
    // those refreshes must still count, once each, whenever the statistics are read.
    TClockScope clock;
    TWTSLiveLists lists;
    TWTSProcessList* processes = lists.AddServer("RDSH01", QString())->ProcessList();
    // Only the busy process varies. The idle one has usage 1 in each refresh, so the diffs never
    // mention it and its samples must be made up for in some other way.
    const auto withCpu = [](double busy, double idle)
    {
        TWTSProcessData a = Process(100, "busy.exe");
        a.CPUUsage = busy;
        TWTSProcessData b = Process(200, "idle.exe");
        b.CPUUsage = idle;
        return Processes({a, b});
    };
    // The busy value changes once, between the third and fourth refresh. The first two diffs and
    // the last therefore contain no change for either process, yet each refresh still counts as a
    // sample.
    std::vector<TWTSProcessMap> refreshes{withCpu(10, 1), withCpu(10, 1), withCpu(10, 1), withCpu(40, 1),
                                          withCpu(40, 1)};
    // The first refresh has no diff and is applied in full as sequence 1, which gives the diffs a
    // known state to build on.
    processes->UpdateListFromData(&refreshes[0], nullptr, 1);
    std::vector<TProcessDiff> diffs;
    for (size_t i = 1; i < refreshes.size(); ++i)
    {
        diffs.push_back(DiffProcesses(refreshes[i - 1], refreshes[i]));
        // A diff names the sequence of the state it starts from. The refresh at index i - 1 is
        // applied as sequence i, so the first diff has base 1 and is applied below as sequence 2.
        // A base that did not match the last applied sequence would describe changes to some other
        // state.
        diffs.back().BaseSequence = i;
    }
    for (size_t i = 1; i < refreshes.size(); ++i)
    {
        processes->UpdateListFromData(&refreshes[i], &diffs[i - 1], i + 1);
        // Three refreshes have been applied at this point, sequences 1 to 3. Reading the count now
        // must already include the untouched ones, and must not make them count again later, which
        // the final count of 5 verifies.
        if (i == 2)
        {
            EXPECT_EQ(processes->FindById(100)->CPUStats().Count, 3) << "read between refreshes";
        }
    }
    const TRunningStats& busy = processes->FindById(100)->CPUStats();
    EXPECT_EQ(busy.Count, 5);
    EXPECT_EQ(busy.Sum, 10 + 10 + 10 + 40 + 40);
    EXPECT_EQ(busy.Min, 10);
    EXPECT_EQ(busy.Max, 40);
    // Five refreshes at usage 1 each give a count and a sum of 5, the same as if each refresh had
    // touched the process.
    const TRunningStats& idle = processes->FindById(200)->CPUStats();
    EXPECT_EQ(idle.Count, 5) << "never changed, never touched, still sampled";
    EXPECT_EQ(idle.Sum, 5);
}

TEST(ProcessEntity, SystemProcessesAndUnknownUser)
{
    struct TCase
    {
        uint32_t Pid;
        QString Sid;
        bool System;
    };
    // Pids 0 and 4 are system processes whatever their SID, as the ordinary SID in the first two
    // rows shows. For other pids the SID decides: S-1-5-18 has to match in letter case, while the
    // longer SID under S-1-5-90 is accepted in lower case as well. The last row is the counterpart
    // with an ordinary account.
    const TCase cases[] = {{0, "S-1-5-21-9", true},     {4, "S-1-5-21-9", true},   {500, "S-1-5-18", true},
                           {500, "s-1-5-18", false},    {500, "S-1-5-20", true},   {500, "s-1-5-90-0-1", true},
                           {500, "S-1-5-96-0-2", true}, {500, "S-1-5-21-9", false}};
    for (const TCase& c : cases)
    {
        TWTSProcess process;
        TWTSProcessData d = Process(c.Pid, "x.exe");
        d.UserSidString = c.Sid;
        process.AssignFromData(d);
        EXPECT_EQ(process.IsSystemProcess(), c.System) << c.Pid << " " << c.Sid.toStdString();
        // The images in columns 0 and 4 both follow the same system test, so they cannot tell the
        // user different things about one process.
        EXPECT_EQ(process.GetColumnImageName(0), c.System ? "service" : "application");
        EXPECT_EQ(process.GetColumnImageName(4), c.System ? "services" : "user");
    }
    TWTSProcess idle;
    TWTSProcessData d = Process(0, "");
    // A process whose owner could not be read still needs something in its user column, so a
    // missing name is shown as "Unknown". Pid 0 likewise gets a fixed display name of its own.
    d.UserName.clear();
    idle.AssignFromData(d);
    EXPECT_EQ(idle.DisplayName(), "System idle process");
    EXPECT_EQ(idle.GetTextForColumn(pcUserName), "Unknown");
}

TEST(ProcessEntity, OwnerSessionIsLookedUpEachTime)
{
    TClockScope clock;
    TWTSLiveLists lists;
    TWTServer* server = lists.AddServer("RDSH01", QString());
    TWTSUserMap sessions = Users({Session(1, "anna")});
    server->UserList()->UpdateListFromData(&sessions);
    // The second process belongs to session 0, which is not in the session list. Its owner must
    // come back as null, and callers have to expect that.
    TWTSProcessMap processes = Processes({Process(100, "a.exe", 1), Process(101, "b.exe", 0)});
    server->ProcessList()->UpdateListFromData(&processes);
    EXPECT_EQ(server->ProcessList()->FindById(100)->OwnerSession(), server->UserList()->FindById(1));
    EXPECT_EQ(server->ProcessList()->FindById(101)->OwnerSession(), nullptr);
    // Session 1 now has another user, so the list replaces its entity, while the process list is
    // not refreshed at all. A process that had stored a pointer to its session would still refer
    // to the replaced one; a lookup by session id finds the new one.
    sessions = Users({Session(1, "bert")});
    server->UserList()->UpdateListFromData(&sessions);
    EXPECT_EQ(server->ProcessList()->FindById(100)->OwnerSession()->Data().UserName, "bert");
}

// A server's records as a refresh leaves them.
class TRecordedServer : public IWTSDataUpdate
{
public:
    // The two dictionaries are public so a test can edit them between ticks and build the next
    // snapshot from the result. Inside this class their names hide the builder functions of the
    // same names.
    TWTSUserMap Users;
    TWTSProcessMap Processes;
    // Nothing has to be fetched because the records are already in place, so the retrieval always
    // reports success.
    TRetrieveStatus RetrieveData() override { return TRetrieveStatus::rsAllSucceeded; }
    void Cancel() override {}
    void Disconnect() override {}
    TWTSServerData GetWTSServerData() const override
    {
        TWTSServerData server;
        // All three parts are marked valid. Without these flags a server does not offer its lists
        // as current, and its counts would become gaps in the chart.
        server.CountersValid = server.SessionsValid = server.ProcessesValid = true;
        return server;
    }
    const TWTSUserMap& GetUsers() const override { return Users; }
    const TWTSProcessMap& GetProcesses() const override { return Processes; }
    TDateTime GetTimestamp() const override { return At(9, 0); }
};

// A batch of many servers' snapshots gives the changed numbers side by side on the pool: entities,
// usage samples and rows come out as when the snapshots are applied one by one, also for a server
// named twice in the batch and for changes that are not numbers only.
TEST(EntityLists, ABatchOfManyServersGivesWhatOneByOneGives)
{
    TClockScope clock;
    constexpr int ServerCount = 24;
    TWTSLiveLists batched;
    TWTSLiveLists single;
    std::vector<TRecordedServer> servers(ServerCount);
    // Holds the last snapshot of each server, which the next one is built against. A server not
    // yet in the map yields a null pointer, so its first snapshot has no predecessor.
    std::map<int, std::shared_ptr<const TWTSServerSnapshot>> previous;
    for (int s = 0; s < ServerCount; ++s)
    {
        const QString name = QStringLiteral("rdsh%1").arg(s);
        batched.AddServer(name, QString());
        single.AddServer(name, QString());
        servers[size_t(s)].Users = Users({Session(1, "anna"), Session(2, "ben")});
        // Ten processes per server, split between the two sessions: even pids belong to session 1,
        // odd ones to session 2.
        for (uint32_t pid = 100; pid < 110; ++pid)
            servers[size_t(s)].Processes[pid] = Process(pid, QStringLiteral("app%1.exe").arg(pid), 1 + pid % 2);
    }
    // Builds on the stored snapshot and then stores the new one in its place, so consecutive calls
    // for one server form a chain. The argument is read before the assignment takes place.
    const auto snapshot = [&](int s)
    {
        previous[s] = TWTSServerSnapshot::Build(QStringLiteral("rdsh%1").arg(s), servers[size_t(s)],
                                                TRetrieveStatus::rsAllSucceeded, previous[s]);
        return previous[s];
    };
    // The servers' records are edited in place and carried on from tick to tick, so a state set in
    // one tick is still there in the next. Both lists receive the very same snapshot objects.
    for (int tick = 0; tick < 4; ++tick)
    {
        TSnapshotBatch batch;
        for (int s = 0; s < ServerCount; ++s)
        {
            TRecordedServer& server = servers[size_t(s)];
            // Each tick adds 3 modulo 50, so each process has a new value each time. Server 1 with
            // pid 100 has 107 % 50 = 7 at the first tick and 10 at the second.
            for (auto& [pid, process] : server.Processes)
                process.CPUUsage = double((s * 7 + tick * 3 + int(pid)) % 50);
            server.Users[1].CPUUsage = double((s + tick) % 20);
            // Servers 0, 5, 10, 15 and 20 get a disconnected session in the third tick. The
            // numbers path cannot handle a state change, so these servers mix both kinds of update
            // in one batch.
            if (tick == 2 && s % 5 == 0)
                server.Users[2].State = 4; // not a number: copied in full on the GUI thread
            // In the last tick servers 0, 4, 8, 12, 16 and 20 each lose a process, which makes
            // rows disappear in the same batch that changes numbers elsewhere.
            if (tick == 3 && s % 4 == 0)
                server.Processes.erase(server.Processes.begin());
            batch.push_back(snapshot(s));
        }
        // The formula stays below 50, so 99 can only come from this second refresh. Its snapshot
        // builds on the one for server 5 already in the batch and must be applied after it; if the
        // order were lost, the older value would win.
        servers[5].Processes[104].CPUUsage = 99; // a second refresh of one server in the same batch
        batch.push_back(snapshot(5));
        batched.ApplySnapshots(batch);
        // Lives until the end of the tick, so the single snapshots below are applied while one
        // batch is open on each model, and the batches are closed before the next tick starts.
        TLiveListBatches batches{single.ServersModel(), single.UsersModel(), single.ProcessesModel()};
        for (const auto& each : batch)
            single.ApplySnapshot(*each, Now());
    }
    // Six of the 240 processes were erased, so both sides should hold 234 rows. The loop below
    // looks up the remaining processes only, so this is the check that would notice a row left
    // behind.
    ASSERT_EQ(batched.ProcessesModel()->rowCount(), single.ProcessesModel()->rowCount());
    for (int s = 0; s < ServerCount; ++s)
    {
        // Servers are fetched by index, which works because both lists keep them in the order they
        // were added. Index s then means the same server in the two lists and in the records.
        TWTServer* a = batched.Servers()->Item(s);
        TWTServer* b = single.Servers()->Item(s);
        for (const auto& [pid, record] : servers[size_t(s)].Processes)
        {
            const TWTSProcess* pa = a->ProcessList()->FindById(pid);
            const TWTSProcess* pb = b->ProcessList()->FindById(pid);
            ASSERT_TRUE(pa && pb);
            // Compared with the record itself and not just with the other list, since two lists
            // could agree on a wrong value. The statistics have no such reference, so there the
            // one-by-one list serves as the measure.
            EXPECT_EQ(pa->Data().CPUUsage, record.CPUUsage) << s << " " << pid;
            EXPECT_EQ(pa->CPUStats().Count, pb->CPUStats().Count) << s << " " << pid;
            EXPECT_EQ(pa->CPUStats().Sum, pb->CPUStats().Sum) << s << " " << pid;
        }
        for (uint32_t id : {1u, 2u})
        {
            const TWTSUser* ua = a->UserList()->FindById(id);
            const TWTSUser* ub = b->UserList()->FindById(id);
            ASSERT_TRUE(ua && ub);
            EXPECT_EQ(ua->Data().State, ub->Data().State);
            EXPECT_EQ(ua->CPUStats().Count, ub->CPUStats().Count);
            EXPECT_EQ(ua->CPUStats().Sum, ub->CPUStats().Sum);
        }
        EXPECT_EQ(a->UserList()->CountDisconnected(), b->UserList()->CountDisconnected());
        ASSERT_TRUE(a->Series() && b->Series());
        EXPECT_EQ(a->Series()->Count(), b->Series()->Count()) << "one chart point per snapshot";
        // The last four points show when a change arrived, not merely that it did. For server 0
        // they should read 0, 0, 1, 1, as its second session is disconnected from the third tick
        // on.
        EXPECT_EQ(a->Series()->MetricTail("users_disconnected", 4), b->Series()->MetricTail("users_disconnected", 4));
    }
    // The later of the two refreshes of server 5 in the last batch has the final word. Without it,
    // pid 104 would show (35 + 9 + 104) % 50 = 48.
    EXPECT_EQ(batched.Servers()->Item(5)->ProcessList()->FindById(104)->Data().CPUUsage, 99);
}

// The rows a prepared batch noted changed reach the model whether or not their server's snapshot is
// applied after (one that throws leaves the others unapplied), also for a server removed meanwhile;
// and they keep taking later changes.
TEST(EntityLists, RowsNotedAheadReachTheModelEvenWhenTheirSnapshotIsNotApplied)
{
    TClockScope clock;
    constexpr int ServerCount = 20;
    TWTSLiveLists lists;
    // Sorting by the very column that changes means new numbers have to move rows. A row whose
    // change never reached the model would be left in the wrong place.
    lists.ProcessesModel()->sort(pcCPUUsage, Qt::DescendingOrder);
    std::vector<TRecordedServer> servers(ServerCount);
    std::map<int, std::shared_ptr<const TWTSServerSnapshot>> previous;
    // Loops over the servers there are now and not over ServerCount, because the last one is
    // dropped before the final round.
    const auto tick = [&](int round)
    {
        TSnapshotBatch batch;
        for (int s = 0; s < int(servers.size()); ++s)
        {
            // Each round adds 29 modulo 97, so no process keeps its value. Server 0 with pid 100
            // goes 21, 50, 79 over the first three rounds, which shuffles the order thoroughly.
            for (auto& [pid, process] : servers[size_t(s)].Processes)
                process.CPUUsage = double((s * 13 + int(pid) * 7 + round * 29) % 97);
            previous[s] = TWTSServerSnapshot::Build(QStringLiteral("rdsh%1").arg(s), servers[size_t(s)],
                                                    TRetrieveStatus::rsAllSucceeded, previous[s]);
            batch.push_back(previous[s]);
        }
        return batch;
    };
    // Checks neighbouring rows through the entities' own values. A failing ASSERT_GE leaves only
    // this lambda, not the test, so the text passed in tells which stage failed.
    const auto expectRowsInOrder = [&](const char* when)
    {
        TLiveListModel* model = lists.ProcessesModel();
        for (int row = 1; row < model->rowCount(); ++row)
            ASSERT_GE(model->EntityAt(row - 1)->CPUUsage(), model->EntityAt(row)->CPUUsage())
                << when << ", row " << row;
    };
    for (int s = 0; s < ServerCount; ++s)
    {
        lists.AddServer(QStringLiteral("rdsh%1").arg(s), QString());
        for (uint32_t pid = 100; pid < 108; ++pid)
            servers[size_t(s)].Processes[pid] = Process(pid, QStringLiteral("app%1.exe").arg(pid));
    }
    lists.ApplySnapshots(tick(0));
    lists.ApplySnapshots(tick(1)); // the first with a diff against the last

    // Kept in a variable because the same snapshots are first prepared together and then applied
    // one at a time.
    const TSnapshotBatch batch = tick(2);
    {
        // The braces matter: the prepared result is destroyed first and the model batches after
        // it, and both are gone before the rows are checked. Checking inside the block would look
        // at models that are still in the middle of a batch.
        TLiveListBatches batches{lists.ServersModel(), lists.UsersModel(), lists.ProcessesModel()};
        const TPreparedSnapshots prepared = lists.PrepareSnapshots(batch);
        // Servers 0 to 9 are applied; 10 to 19 have been prepared but are never given their
        // snapshot.
        for (int s = 0; s < ServerCount / 2; ++s) // the rest "threw"
            lists.ApplySnapshot(*batch[size_t(s)], Now());
        // Server 19 was prepared, not applied, and is now removed while the batch is still open.
        // Its noted rows no longer exist when the batch closes and must not be looked for.
        lists.RemoveServer(lists.ServersForKey(QStringLiteral("rdsh19")).value(0));
    }
    expectRowsInOrder("after a batch applied in half");
    // Nineteen servers with eight processes each leave 152 rows.
    EXPECT_EQ(lists.ProcessesModel()->rowCount(), (ServerCount - 1) * 8);

    // The removed server is taken out of both the snapshot chain and the records, so the next
    // round produces no snapshot for it.
    previous.erase(ServerCount - 1);
    servers.pop_back();
    // For servers 10 to 18 this snapshot builds on one that was prepared but not applied. They
    // have to reach the current values all the same, and their rows the right places.
    lists.ApplySnapshots(tick(3));
    expectRowsInOrder("after the next batch");
    // Server 15 belongs to the half that was skipped. Its process 103 goes from 4 in round 2 to
    // (195 + 721 + 87) % 97 = 33 in round 3, so an old cell would show.
    const TWTSProcess* unapplied = lists.ServersForKey(QStringLiteral("rdsh15")).value(0)->ProcessList()->FindById(103);
    // Looks the row up from the entity and reads the cell through the model, so this covers the
    // model's own bookkeeping as well as the entity's value.
    const QModelIndex cell = lists.ProcessesModel()->IndexOf(unapplied, pcCPUUsage);
    ASSERT_TRUE(cell.isValid());
    EXPECT_EQ(cell.data().toString(), unapplied->GetTextForColumn(pcCPUUsage));
}

TEST(EntityLists, RemovingOneServerRemovesOnlyItsRows)
{
    TClockScope clock;
    TWTSLiveLists lists;
    TWTServer* a = lists.AddServer("A", QString());
    TWTServer* b = lists.AddServer("B", QString());
    TWTSProcessMap pa = Processes({Process(1, "a1"), Process(2, "a2"), Process(3, "a3")});
    TWTSProcessMap pb = Processes({Process(1, "b1"), Process(2, "b2")});
    a->ProcessList()->UpdateListFromData(&pa);
    b->ProcessList()->UpdateListFromData(&pb);
    TWTSProcessMap pa2 = Processes({Process(1, "a1"), Process(2, "a2"), Process(3, "a3"), Process(4, "a4")});
    a->ProcessList()->UpdateListFromData(&pa2); // a's rows are now in two runs
    ASSERT_EQ(lists.ProcessesModel()->rowCount(), 6);

    // Attached after the lists are filled, so it records just the removals that RemoveServer
    // causes. The rows stand as a1, a2, a3, b1, b2, a4, which makes two runs to remove around
    // those of the other server.
    QSignalSpy removed(lists.ProcessesModel(), &QAbstractItemModel::rowsAboutToBeRemoved);
    lists.RemoveServer(a);
    EXPECT_EQ(removed.count(), 2) << "one removal per contiguous run";
    ASSERT_EQ(lists.ProcessesModel()->rowCount(), 2);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(static_cast<TWTSProcess*>(lists.ProcessesModel()->EntityAt(row))->ServerName(), "B");
}

// A history keeps what its readers show (the last hour of the charts and cards, the details pane's last 90
// points), not 2,400 points of every checked server, session and process: at a refresh every 10 s that was
// 6.7 hours of points, which grew the program's memory for hours.
TEST(EntityLists, ChartHistoriesKeepTheLastHourOrTheTrendsPoints)
{
    // Times are in days, so a minute is 1/1440.
    constexpr double Minute = 1.0 / (24 * 60);
    struct TCase
    {
        double StepMinutes;
        int Points;
        double OldestAtLeastMinutes; // age of the oldest point kept after the last refresh
        double OldestAtMostMinutes;
        int AtLeastPoints;
    };
    // In the first case a step of 10 s makes an hour 360 points, so the hour decides what is kept.
    // In the second a step of 2 minutes makes an hour just 30 points, so the minimum of 90 points
    // decides: they span 89 steps, or 178 minutes. The upper limits leave some room for trimming
    // that does not happen at each point.
    for (const TCase& c : {TCase{10.0 / 60, 1200, 60, 70, 360}, TCase{2, 300, 178, 180, 90}})
    {
        TClockScope clock;
        TWTSLiveLists lists;
        TWTServer* server = lists.AddServer("RDSH01", QString());
        TWTSProcessMap map = Processes({Process(1, "a")});
        server->ProcessList()->UpdateListFromData(&map);
        TWTSProcess* checked = server->ProcessList()->FindById(1);
        // Only a checked process collects points, so without this the series would stay empty.
        checked->SetChecked(true);
        const double start = 46000;
        double now = start;
        for (int i = 0; i < c.Points; ++i)
        {
            // Computed from the start each time instead of adding the step repeatedly, so rounding
            // errors do not pile up over 1200 points.
            now = start + i * c.StepMinutes * Minute;
            server->ProcessList()->UpdateSeries(now, true);
        }
        const TTimeSeries* series = checked->Series();
        const double oldest = (now - series->TimeMin()) / Minute;
        // The tolerance of 0.01 minute absorbs rounding in the day numbers; it is far smaller than
        // either step, so it cannot hide a missing point.
        EXPECT_GE(oldest, c.OldestAtLeastMinutes - 0.01) << c.StepMinutes;
        EXPECT_LE(oldest, c.OldestAtMostMinutes + 0.01) << c.StepMinutes;
        EXPECT_GE(series->Count(), c.AtLeastPoints) << c.StepMinutes;
        EXPECT_EQ(series->TimeMax(), now);
    }
}

TEST(EntityLists, ChartPointsOnlyForCheckedEntitiesAndGapsWithoutData)
{
    TClockScope clock;
    TWTSLiveLists lists;
    TWTServer* server = lists.AddServer("RDSH01", QString());
    TWTSProcessMap map = Processes({Process(1, "a"), Process(2, "b")});
    map[1].CPUUsage = 12.5;
    map[1].PagefileUsage = 2048;
    map[1].NumberOfThreads = 7;
    server->ProcessList()->UpdateListFromData(&map);
    TWTSProcess* checked = server->ProcessList()->FindById(1);
    checked->SetChecked(true);
    server->ProcessList()->UpdateSeries(1, true);
    // A refresh without data still adds a point, so the time axis moves on, but the values read
    // back below as minus infinity. Readers must treat that value as a gap and not as a number.
    server->ProcessList()->UpdateSeries(2, false);
    EXPECT_EQ(checked->Series()->Count(), 2);
    // A point holds each charted column's value under its metric id.
    EXPECT_EQ(checked->Series()->GetValue(0, "cpu"), 12.5);
    EXPECT_EQ(checked->Series()->GetValue(0, "pagefile"), 2048);
    EXPECT_EQ(checked->Series()->GetValue(0, "threads"), 7);
    EXPECT_EQ(checked->Series()->GetValue(1, "cpu"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(server->ProcessList()->FindById(2)->Series()->Count(), 0) << "unchecked: no points, not even gaps";
    // The series name joins the process name, its pid and the server, so charts of equal programs
    // on several servers can be told apart.
    EXPECT_EQ(checked->Series()->Name(), "a [1]@RDSH01");
}

// A server's chart point holds each charted column's number under its metric id: the list counts while
// that list is current, the counters while they are valid, the memory only with a known total.
TEST(ServerEntity, ChartPointsHoldTheCurrentNumbersOfTheChartedColumns)
{
    struct TCase
    {
        bool Counters, Sessions, Processes;
        uint64_t MemoryTotal;
    };
    const QStringList userIds = {"sessions", "users", "users_active", "users_idle", "users_disconnected"};
    const QStringList memoryIds = {"memory", "memory_percent"};
    // After the case with everything valid, each case takes something away: the counters, then
    // both lists and the memory total, then the process list alone. The groups must turn into gaps
    // independently of each other.
    for (const TCase& c : {TCase{true, true, true, 16ull << 30}, TCase{false, true, true, 16ull << 30},
                           TCase{true, false, false, 0}, TCase{true, true, false, 16ull << 30}})
    {
        TClockScope clock;
        TWTSLiveLists lists;
        TWTServer* server = lists.AddServer("RDSH01", QString());
        TWTSServerData d;
        d.CountersValid = c.Counters;
        d.SessionsValid = c.Sessions;
        d.ProcessesValid = c.Processes;
        d.MemoryTotal = c.MemoryTotal;
        d.CPUUsage = 41.5;
        // The memory figures fit together: 6 of 16 GiB is 37.5 percent, with 10 GiB left. They are
        // set even in the case with a total of 0, so a gap there comes from the unknown total and
        // not from missing usage.
        d.MemoryUsage = 6ull << 30;
        d.MemoryUsagePercent = 37.5;
        d.MemoryAvailable = 10ull << 30;
        d.RDPReceivedRate = 2048;
        d.RDPSendRate = 4096;
        d.DiskFreeSpacePercent = 12.25;
        d.DiskFreeMB = 40960;
        d.LogicalDiskReadSpeed = 1e6;
        d.LogicalDiskWriteSpeed = 2e6;
        d.NetworkBytesReceivedSpeed = 3e6;
        d.NetworkBytesSentSpeed = 4e6;
        d.DiskBusyPercent = 55;
        d.DiskQueueLength = 1.5;
        d.PagefileUsagePercent = 8;
        d.AvgTcpRtt = 23;
        d.AvgOutputFps = 24.5;
        d.AvgInputFps = 3.5;
        d.AvgFrameQuality = 90;
        d.MedianConnectionQualityScore = 77;
        server->SetUpdateStatus(TRetrieveStatus::rsAllSucceeded);
        TWTSServerSnapshot snapshot;
        snapshot.ServerKey = "rdsh01";
        snapshot.Sequence = 1;
        snapshot.Status = TRetrieveStatus::rsAllSucceeded;
        snapshot.ServerData = d;
        snapshot.Users = std::make_shared<TWTSUserMap>(Users({Session(1, "anna"), Session(2, "bert", 4)}));
        snapshot.Processes = std::make_shared<TWTSProcessMap>(Processes({Process(1, "a"), Process(2, "b")}));
        server->ApplyUpdateData(snapshot);
        ASSERT_EQ(server->Series()->Count(), 1);
        int charted = 0;
        // Walks the real table of metrics instead of a list kept here, so a newly charted column
        // is checked without further work. Rows without a series id are not charted and are passed
        // over.
        for (const TWTSMetricDef<TWTServer>& row : ServerMetricDefs())
        {
            if (row.SeriesId.isEmpty())
                continue;
            ++charted;
            // Picks the condition for each metric by its id. With valid counters and a total of 0,
            // for instance, "memory" must be a gap while "cpu" has a value.
            const bool expected = userIds.contains(row.SeriesId)     ? c.Sessions
                                  : row.SeriesId == "processes"      ? c.Processes
                                  : memoryIds.contains(row.SeriesId) ? c.Counters && c.MemoryTotal != 0
                                                                     : c.Counters;
            double value = 0;
            // A metric can be absent in two ways, either not found in the point or stored as minus
            // infinity. Both count as a gap here.
            ASSERT_EQ(server->Series()->TryGetValue(0, row.SeriesId, value) &&
                          value != -std::numeric_limits<double>::infinity(),
                      expected)
                << row.SeriesId.toStdString() << " counters " << c.Counters << " sessions " << c.Sessions;
            if (expected)
            {
                // The chart must hold the number the column sorts by, so a chart and its column
                // cannot drift apart.
                EXPECT_EQ(value, row.SortNumber(*server)) << row.SeriesId.toStdString();
            }
        }
        // Guards against a loop that silently checks too little. Adding or removing a charted
        // column means changing this number.
        EXPECT_EQ(charted, 26);
    }
}

TEST(ServerEntity, AvailabilityImagesAndHint)
{
    TClockScope clock;
    TWTSLiveLists lists;
    TWTServer* server = lists.AddServer("RDSH01", QString());
    EXPECT_EQ(server->Availability(), TServerAvailability::saPending);
    EXPECT_EQ(server->GetColumnImageName(0), "computer");
    EXPECT_EQ(server->StatusHint(), "RDSH01");

    server->SetUpdateStatus(TRetrieveStatus::rsAllFailed);
    // Two failures are reported and the advice follows the timeout, although the connection
    // failure is listed first. The hint then has the name, the advice and one line for each
    // failure: four lines.
    server->SetFailures({{TCollectGroup::cgConnection, 0, false}, {TCollectGroup::cgTimeout, 1460, false}});
    EXPECT_EQ(server->GetColumnImageName(0), "computer-error2");
    EXPECT_FALSE(server->ShowsBars());
    const QStringList lines = server->StatusHint().split("\r\n");
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], "The server answers too slowly: it may be busy, or the network slow");
    EXPECT_EQ(lines[2], "Couldn't connect");
    EXPECT_TRUE(lines[3].startsWith("The server didn't answer in time: ")) << lines[3].toStdString();
    // The error code is printed as eight hex digits, and 1460 is 0x5B4. The connection failure has
    // code 0, and its line carries no number.
    EXPECT_TRUE(lines[3].endsWith(" (0x000005B4)")) << lines[3].toStdString();

    // An unreachable server says so over its row, not only in the log.
    server->SetReachable(false);
    // Still the status of a complete failure, but the server is now marked unreachable, which
    // gives it the offline image in place of the error one and different advice.
    server->SetFailures({{TCollectGroup::cgConnection, platform::ERROR_HOST_UNREACHABLE, false}});
    EXPECT_EQ(server->GetColumnImageName(0), "computer-offline");
    EXPECT_TRUE(
        server->StatusHint().startsWith("RDSH01\r\nThe server doesn't answer: it may be shut down or out of reach"))
        << server->StatusHint().toStdString();
    server->SetReachable(true);
    server->SetUpdateStatus(TRetrieveStatus::rsPartialSuccess);
    EXPECT_EQ(server->GetColumnImageName(0), "computer-warning2");
    EXPECT_TRUE(server->StatusHint().contains("Some data from this server is missing"));
    EXPECT_EQ(server->CurrentUserList(), nullptr) << "sessions not valid: no current list";
}

// A server that does not answer says in its hint why and what to do, by what failed: its probe (an unknown
// name, or no answer) or its refresh.
TEST(ServerEntity, StateSaysWhyItDoesNotAnswer)
{
    using namespace platform;
    struct TCase
    {
        bool Reachable;
        TRetrieveStatus Status;
        QList<TCollectFailure> Failures;
        TServerState State;
        const char* Text;
    };
    const TCollectFailure timeout = TimeoutFailure();
    // A server marked unreachable counts as not answering even when its last refresh succeeded, as
    // the rows with rsAllSucceeded show. The failures then select the reason. The same unavailable
    // RPC service means no answer on its own, but a refusal once the list also has a refused
    // connection, because then the host itself did reply.
    const TCase cases[] = {
        {true, TRetrieveStatus::rsNone, {}, TServerState::ssPending, "Waiting"},
        {true, TRetrieveStatus::rsAllSucceeded, {}, TServerState::ssOnline, "Online"},
        {true,
         TRetrieveStatus::rsPartialSuccess,
         {{TCollectGroup::cgCounters, 0, false}},
         TServerState::ssPartial,
         "Partial data"},
        {false,
         TRetrieveStatus::rsAllSucceeded,
         {{TCollectGroup::cgConnection, WSAHOST_NOT_FOUND, false}},
         TServerState::ssNameNotFound,
         "Name not found"},
        {true,
         TRetrieveStatus::rsAllFailed,
         {{TCollectGroup::cgConnection, ERROR_BAD_NETPATH, false}},
         TServerState::ssNameNotFound,
         "Name not found"},
        {false,
         TRetrieveStatus::rsAllSucceeded,
         {{TCollectGroup::cgConnection, ERROR_HOST_UNREACHABLE, false}},
         TServerState::ssNoAnswer,
         "No answer"},
        // A probe that failed once comes before the refused call of a host just shut down.
        {true,
         TRetrieveStatus::rsAllFailed,
         {{TCollectGroup::cgConnection, ERROR_HOST_UNREACHABLE, false},
          {TCollectGroup::cgConnection, RPC_S_SERVER_UNAVAILABLE, false}},
         TServerState::ssNoAnswer,
         "No answer"},
        {false,
         TRetrieveStatus::rsAllFailed,
         {{TCollectGroup::cgConnection, RPC_S_SERVER_UNAVAILABLE, false}},
         TServerState::ssNoAnswer,
         "No answer"},
        {true,
         TRetrieveStatus::rsAllFailed,
         {{TCollectGroup::cgConnection, RPC_S_SERVER_UNAVAILABLE, false}},
         TServerState::ssNoAnswer,
         "No answer"},
        // The host answered its probe: its service refuses.
        {true,
         TRetrieveStatus::rsAllFailed,
         {{TCollectGroup::cgConnection, ERROR_CONNECTION_REFUSED, false},
          {TCollectGroup::cgConnection, RPC_S_SERVER_UNAVAILABLE, false}},
         TServerState::ssRefused,
         "Refused"},
        {true,
         TRetrieveStatus::rsAllFailed,
         {{TCollectGroup::cgSessions, ERROR_ACCESS_DENIED, false}},
         TServerState::ssAccessDenied,
         "Access denied"},
        {true, TRetrieveStatus::rsAllFailed, {timeout}, TServerState::ssTimedOut, "Too slow"},
        {true,
         TRetrieveStatus::rsAllFailed,
         {{TCollectGroup::cgCounters, 0xC0000BB8, true}},
         TServerState::ssFailed,
         "Failed"},
    };
    TClockScope clock;
    TWTSLiveLists lists;
    TWTServer* server = lists.AddServer("RDSH01", QString());
    QSet<QString> advice;
    for (const TCase& c : cases)
    {
        // One server goes through all the cases. Each sets reachability, status and failures anew,
        // so nothing left from the previous case can influence the state.
        server->SetReachable(c.Reachable);
        server->SetUpdateStatus(c.Status);
        server->SetFailures(c.Failures);
        EXPECT_EQ(server->State(), c.State) << c.Text;
        // Waiting, online and partial servers are left out here, since the advice by reason
        // applies to servers that do not respond.
        if (server->Availability() != TServerAvailability::saNotResponding)
            continue;
        // Each reason has advice of its own, on the line under the name.
        const QStringList lines = server->StatusHint().split("\r\n");
        ASSERT_GE(lines.size(), 2) << c.Text;
        EXPECT_EQ(lines[1], ServerStateAdvice(c.State));
        advice.insert(lines[1]);
    }
    // The ten rows that do not respond share six different states, and the set merges equal texts.
    // Fewer than six would mean that two reasons give the same advice.
    EXPECT_EQ(advice.size(), 6);
}

// A server that stops answering keeps its place by its last values in every order of the list, its line ends
// where its data ends, its cells say how old their values are, and all of it comes back at its next answer.
TEST(ServerList, AServerThatStopsAnsweringSortsByItsLastValuesAndEndsItsLine)
{
    TClockScope clock;
    TWTSLiveLists lists;
    TLiveListModel* model = lists.ServersModel();
    // The key is the name in lower case, which is how a snapshot finds the server added under its
    // name in capitals.
    const auto snapshot = [](const char* name, double cpu)
    {
        TWTSServerSnapshot s;
        s.ServerKey = QString::fromLatin1(name).toLower();
        s.Status = TRetrieveStatus::rsAllSucceeded;
        s.ServerData.CountersValid = s.ServerData.SessionsValid = s.ServerData.ProcessesValid = true;
        s.ServerData.CPUUsage = cpu;
        // Empty dictionaries, not null ones: the server answered and has no sessions or processes.
        s.Users = std::make_shared<TWTSUserMap>();
        s.Processes = std::make_shared<TWTSProcessMap>();
        s.Timestamp = Now();
        return s;
    };
    // The batches close when the lambda returns, so the models are up to date before the caller
    // reads any rows.
    const auto answer = [&](const char* name, double cpu)
    {
        TLiveListBatches batches{lists.ServersModel(), lists.UsersModel(), lists.ProcessesModel()};
        lists.ApplySnapshot(snapshot(name, cpu), Now());
    };
    const auto fail = [&](const char* name)
    {
        lists.ApplyFailure(QString::fromLatin1(name).toLower(),
                           {{TCollectGroup::cgConnection, platform::RPC_S_SERVER_UNAVAILABLE, false}});
    };
    const auto rows = [&]
    {
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names << static_cast<TWTServer*>(model->EntityAt(row))->ServerName();
        return names.join(u',');
    };
    TWTServer* alpha = lists.AddServer("ALPHA", QString());
    lists.AddServer("BRAVO", QString());
    lists.AddServer("CHARLIE", QString());
    answer("ALPHA", 30);
    answer("BRAVO", 10);
    answer("CHARLIE", 20);
    ASSERT_TRUE(std::isfinite(alpha->Series()->GetLastValue("cpu")));
    // Remembered so that the points added by failures can be counted exactly.
    const int32_t points = alpha->Series()->Count();

    fail("ALPHA");
    EXPECT_TRUE(alpha->IsStale());
    struct TSort
    {
        int Column;
        Qt::SortOrder Order;
        const char* Rows;
    };
    // ALPHA failed last but keeps its 30, so it stands above 20 and 10. Sorting both ways matters:
    // a silent server treated as having no value, or always put last, would be right in at most
    // one direction.
    for (const TSort& sort : {TSort{scCPUUsage, Qt::AscendingOrder, "BRAVO,CHARLIE,ALPHA"},
                              TSort{scCPUUsage, Qt::DescendingOrder, "ALPHA,CHARLIE,BRAVO"},
                              TSort{scServer, Qt::AscendingOrder, "ALPHA,BRAVO,CHARLIE"},
                              TSort{scServer, Qt::DescendingOrder, "CHARLIE,BRAVO,ALPHA"}})
    {
        model->sort(sort.Column, sort.Order);
        EXPECT_EQ(rows(), sort.Rows) << sort.Column << " " << sort.Order;
    }
    // The line ends with a point without values, once however often the refresh fails.
    EXPECT_EQ(alpha->Series()->Count(), points + 1);
    EXPECT_FALSE(std::isfinite(alpha->Series()->GetLastValue("cpu")));
    // A second failure in a row must not lengthen the line; the point without values added by the
    // first already ends it.
    fail("ALPHA");
    EXPECT_EQ(alpha->Series()->Count(), points + 1);
    // The tooltip is asked of the cell itself, because an old value still looks like a current one
    // there and the hint is what tells them apart.
    const QString hint = model->data(model->IndexOf(alpha, scCPUUsage), Qt::ToolTipRole).toString();
    EXPECT_TRUE(
        hint.contains(Format(QStringLiteral("Last values read at %s"), {EntityDateTimeText(alpha->LastUpdateTime())})))
        << hint.toStdString();

    // Rows keep their places as their servers stop or start answering, while the list stays sorted.
    model->sort(scCPUUsage, Qt::DescendingOrder);
    // With 5 the server drops from first to last place, which shows that the new value counts and
    // not the 30 it kept while silent.
    answer("ALPHA", 5);
    EXPECT_FALSE(alpha->IsStale());
    EXPECT_EQ(rows(), "CHARLIE,BRAVO,ALPHA");
    EXPECT_TRUE(std::isfinite(alpha->Series()->GetLastValue("cpu")));
    EXPECT_EQ(model->data(model->IndexOf(alpha, scCPUUsage), Qt::ToolTipRole), QVariant());
    // CHARLIE now falls silent with the highest value, 20, and has to stay on top.
    fail("CHARLIE");
    EXPECT_EQ(rows(), "CHARLIE,BRAVO,ALPHA");
}

// The summary of a text's characters lets the search skip a text only when the text cannot hold the needle:
// every piece of every text is covered, whatever its characters; a letter or digit the text lacks is told.
TEST(SearchChars, SkipOnlyTextsThatCannotHoldTheNeedle)
{
    // The second text holds the ASCII characters just outside the letter ranges. The others add
    // accented letters, a dotless i, Chinese characters and an emoji, which takes two UTF-16
    // units.
    const QStringList texts{"winword.exe\nsimlab\\anna\nrdsh-0001\n1204", "@[`{ azaz09~!-_./:;<=>?",
                            QString::fromUtf16(u"\u00e9t\u00e9 \u0131i stra\u00dfe \u03c3\u03bf\u03c2 \u4e2d\u6587"),
                            QString::fromUtf16(u"\U0001F600x\u2028y\u00a0z\t")};
    // Tries each piece of one to four units from each position, including pieces that cut the
    // emoji in half. A piece that is not covered would make the search skip a text that does
    // contain it, so a match would be lost without notice.
    for (const QString& text : texts)
        for (qsizetype from = 0; from < text.size(); ++from)
            for (qsizetype length = 1; length <= 4 && from + length <= text.size(); ++length)
                EXPECT_TRUE(SearchCharsCover(SearchCharsOf(text), SearchCharsOf(text.mid(from, length))))
                    << text.toStdString() << " / " << text.mid(from, length).toStdString();
    // Collects the bits given out so far. Letters and digits must each have a bit to themselves,
    // or the lack of one could be masked by the presence of another.
    uint64_t seen = 0;
    for (const char c : QByteArray("abcdefghijklmnopqrstuvwxyz0123456789"))
    {
        const uint64_t bit = SearchCharsOf(QString(QChar(c)));
        // Taking the lowest set bit away must leave nothing, which holds when no more than one bit
        // is set.
        EXPECT_EQ(bit & (bit - 1), 0u) << c;
        EXPECT_EQ(seen & bit, 0u) << c << " shares a bit with another letter or digit";
        seen |= bit;
    }
    // These are the cases where skipping pays: "notepad.exe" has no w and "row12" has no 3, so
    // neither text needs to be searched.
    EXPECT_FALSE(SearchCharsCover(SearchCharsOf(u"notepad.exe"), SearchCharsOf(u"w")));
    EXPECT_FALSE(SearchCharsCover(SearchCharsOf(u"row12"), SearchCharsOf(u"row123")));
    EXPECT_TRUE(SearchCharsCover(SearchCharsOf(u"row12"), SearchCharsOf(u"")));
}

// Search texts fold ASCII letter by letter, as the locale's case mapping does: under Turkish the capital
// I still lowers to a dotless i, and texts beyond ASCII go to the locale.
TEST(SearchFold, GivesTheLocalesLowerCase)
{
    // The default locale belongs to the whole program, so it is saved here and restored at the
    // end. The loop uses EXPECT, which carries on after a failure; an ASSERT would return early
    // and leave a foreign locale to the tests that follow.
    const QLocale saved;
    const QStringList texts{"",
                            "chrome.exe",
                            "WINWORD.EXE",
                            "SIMLAB\\Anna\nRDSH-0001\nS-1-5-21-1\n1204\n7",
                            "Istanbul ISTANBUL",
                            "@[`{ AZaz09~",
                            QString::fromUtf16(u"\u00c9T\u00c9 \u0130I"),
                            QString::fromUtf16(u"Stra\u00dfe \u03a3\u039f\u03a3")};
    for (const char* name : {"en_US", "de_DE", "tr_TR", "az_AZ", "lt_LT", "el_GR", "C"})
    {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        for (const QString& text : texts)
            EXPECT_EQ(SearchFold(text), QLocale().toLower(text)) << name << ": " << text.toStdString();
    }
    QLocale::setDefault(saved);
}
