/*
 * Fills the live lists with fixed sessions, processes and servers and checks what their rows show
 * and how they sort. Data goes in through UpdateListFromData or a server snapshot and comes out as
 * cell texts, comparison results or the order of the model's rows. The metric tables are compared
 * with the captions, the filter fields and the first-run layout that are built from them. The
 * clock, the language manager and the time zone are shared by the whole process, so a test that
 * replaces one sets it up before reading texts and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "Common.DateTime.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "WTS.ColumnCaptions.h"
#include "WTS.Filter.Fields.Process.h"
#include "WTS.Filter.Fields.Server.h"
#include "WTS.Filter.Fields.User.h"
#include "WTS.LiveListModel.h"
#include "WTS.LiveLists.h"
#include "WTS.MetricDefs.h"
#include "WTS.Processes.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>

namespace ColumnTextsTest
{
// Replaces the process-wide clock with a manual one for as long as the object lives, so idle times
// and durations do not depend on when the test runs. Declare it before the lists: locals are
// destroyed in reverse order, and the lists then go while this clock is still in place.
class TTextsClock
{
public:
    // SetClock returns the clock it replaces. FClock must stay declared before FPrevious, because
    // members are initialised in the order of their declaration and the second initialiser passes
    // the first member on.
    TTextsClock() : FClock(std::make_shared<TManualClock>()), FPrevious(SetClock(FClock)) {}
    ~TTextsClock() { SetClock(FPrevious); }

private:
    std::shared_ptr<TManualClock> FClock;
    std::shared_ptr<IClock> FPrevious;
};

// The position in the result is the column number, so a wrong cell can be named by its column.
std::vector<QString> Texts(const TWTSEntity& entity, int count)
{
    std::vector<QString> texts;
    texts.reserve(size_t(count));
    for (int column = 0; column < count; ++column)
        texts.push_back(entity.GetTextForColumn(column));
    return texts;
}

void ExpectTexts(const std::vector<QString>& actual, const std::vector<QString>& expected)
{
    // The sizes must agree before the loop indexes both lists. This ASSERT leaves only the helper,
    // so the calling test goes on after a mismatch.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(actual[i].toStdString(), expected[i].toStdString()) << "column " << i;
}

// The values are chosen to show the formatting rules side by side: fractions that round, zeros
// that leave a cell blank, and fields not set at all. The sort test uses it too, so a change here
// affects both.
TWTSUserData BusySession()
{
    TWTSUserData d;
    d.SessionId = 5;
    d.UserName = "anna";
    d.DomainName = "HALDEN";
    d.SessionName = "RDP-Tcp#5";
    d.State = 0;
    d.StateStr = "Active";
    d.HostName = "RDSH01";
    d.FarmName = "Farm1";
    d.LogonTime = EncodeDateTime(2026, 1, 5, 7, 30);
    d.ConnectTime = EncodeDateTime(2026, 1, 5, 8, 0);
    d.LastInputTime = EncodeDateTime(2026, 1, 5, 8, 45);
    d.CountProcesses = 42;
    d.CPUUsage = 12.345;
    d.MemoryUsage = 2 * 1048576;
    // A zero percentage or rate shows as an empty cell in a session row, the same as a value that
    // was not read.
    d.MemoryUsagePercent = 0;
    d.RDPReceivedRate = 0;
    d.ClientName = "PC-7";
    d.ClientAddress = "10.1.2.3";
    d.ClientBuildNumberStr = "RDP 10";
    d.ClientDisplay = "1920 x 1080, 32 bits";
    d.ClientDirectory = "C:\\Windows";
    d.WorkDirectory = "C:\\Work";
    d.InitialProgram = "app.exe";
    d.TcpRtt = 23.4;
    d.OutputFps = 29.96;
    // Rounds up to "30.0 fps" with one decimal, while the frame quality of 87.6 is shown as a
    // whole "88%".
    d.FrameQuality = 87.6;
    d.LossRate = 0.25;
    d.FramesSkippedNetwork = 1.25;
    d.AvgEncodingTime = 3.05;
    d.HandleCount = 1500;
    d.ConnectionQualityScore = 75.5;
    // With an active session, the value 0 gives "Locked" in the last column; it does not mean that
    // nothing is set.
    d.SessionFlags = 0;
    return d;
}
} // namespace ColumnTextsTest

using namespace ColumnTextsTest;

TEST(ColumnTexts, EveryColumnOfASessionAProcessAndAServer)
{
    // Must be in place before any text is asked for, since idle time, session duration and
    // connected time are measured against the clock.
    TTextsClock clock;
    TWTSLiveLists lists;
    TWTServer* server = lists.AddServer("RDSH01", "Main host");
    TWTSUserMap users{{5, BusySession()}};
    server->UserList()->UpdateListFromData(&users);
    // Now is 09:00: idle 15 minutes (over the 5-minute threshold), logged on 1:30, connected 1:00.
    ExpectTexts(Texts(*server->UserList()->FindById(5), UserColumnCount),
                {"anna",
                 "HALDEN",
                 "42",
                 "12.35%",
                 "2.0 MB",
                 "",
                 "5",
                 "RDP-Tcp#5",
                 "Active",
                 "RDSH01 (Main host)",
                 "RDSH01",
                 "Farm1",
                 EntityDateTimeText(EncodeDateTime(2026, 1, 5, 7, 30)),
                 EntityDateTimeText(EncodeDateTime(2026, 1, 5, 8, 0)),
                 "",
                 EntityDateTimeText(EncodeDateTime(2026, 1, 5, 8, 45)),
                 "0:15",
                 "",
                 "",
                 "PC-7",
                 "10.1.2.3",
                 "RDP 10",
                 "1920 x 1080, 32 bits",
                 "C:\\Windows",
                 "C:\\Work",
                 "app.exe",
                 "23 ms",
                 "",
                 "30.0 fps",
                 "",
                 "88%",
                 "0.3%",
                 "",
                 "",
                 "",
                 "1.3",
                 "",
                 "3.1 ms",
                 "1500",
                 "",
                 "1:30",
                 "1:00",
                 "75.50%",
                 "Locked"});
    TWTSProcessData p;
    p.ProcessId = 4321;
    p.ProcessName = "winword.exe";
    p.SessionId = 5;
    // An empty name shows as "Unknown", while the SID keeps its own column.
    p.UserName = "";
    p.UserSidString = "S-1-5-21-1-2-3-1001";
    // Zero is treated differently by column: the CPU usage is left blank, but a memory size of
    // zero reads "0 B".
    p.CPUUsage = 0;
    // CPU time counts units of 100 nanoseconds, ten million to the second. The 26 hours show as
    // one day and two hours, with a plus sign after the days.
    p.CPUTime = (int64_t(26) * 3600 + 3 * 60 + 4) * 10000000; // 1 day 2:03:04
    p.MemoryUsage = 0;
    p.MemoryUsagePercent = 1.5;
    p.PeakWorkingSetSize = 3 * 1048576;
    p.PagefileUsage = 1536;
    p.PeakPagefileUsage = 0;
    p.NumberOfThreads = 12345;
    p.HandleCount = 678;
    TWTSProcessMap processes{{4321, p}};
    server->ProcessList()->UpdateListFromData(&processes);
    ExpectTexts(Texts(*server->ProcessList()->FindById(4321), ProcessColumnCount),
                {"winword.exe", "4321", "RDSH01 (Main host)", "5", "Unknown", "S-1-5-21-1-2-3-1001", "", "1+2:03:04",
                 "0 B", "1.50%", "3.0 MB", "1.5 KB", "0 B", "12,345", "678"});
    TWTSServerData d;
    d.CountersValid = true;
    d.SessionsValid = true;
    d.ProcessesValid = true;
    d.CPUUsage = 45.678;
    d.MemoryUsage = 8ull << 30;
    d.MemoryUsagePercent = 50;
    d.MemoryAvailable = 0;
    // The rate is given in bytes and shown in bits: 2048 x 8 = 16384 bits, which is 16.4 Kbps with
    // a thousand, not 1024, to the step.
    d.RDPReceivedRate = 2048;
    d.DiskFreeSpacePercent = 0;
    // Given in megabytes and shown in the next unit: 10240 / 1024 is 10.0 GB.
    d.DiskFreeMB = 10240;
    d.LogicalDiskReadSpeed = 0;
    // 90061 seconds are 86400 + 3600 + 60 + 1. The text stops at the minutes, so the last second
    // is dropped.
    d.SystemUptime = 90061.4; // 1 day 1:01:01
    d.DiskQueueLength = 0.125;
    d.PagefileUsagePercent = 12.5;
    d.AvgTcpRtt = 0;
    d.AvgOutputFps = 24.44;
    d.AvgFrameQuality = 90;
    d.MedianConnectionQualityScore = 80;
    server->SetUpdateStatus(TRetrieveStatus::rsAllSucceeded);
    // The snapshot brings the server's own values together with its sessions and processes, and
    // the counts in the row come from these maps. The key is in lower case although the server was
    // added as "RDSH01".
    TWTSServerSnapshot snapshot;
    snapshot.ServerKey = "rdsh01";
    snapshot.Sequence = 9;
    snapshot.Status = TRetrieveStatus::rsAllSucceeded;
    snapshot.ServerData = d;
    snapshot.Users = std::make_shared<TWTSUserMap>(users);
    snapshot.Processes = std::make_shared<TWTSProcessMap>(processes);
    server->ApplyUpdateData(snapshot);
    // The session counts idle; counters valid: the disk and network columns show also zero values.
    ExpectTexts(Texts(*server, ServerColumnCount), {"RDSH01 (Main host)",
                                                    "45.68%",
                                                    "8.0 GB",
                                                    "50.00%",
                                                    "",
                                                    "1",
                                                    "1",
                                                    "",
                                                    "1",
                                                    "",
                                                    "16.4 Kbps",
                                                    "",
                                                    "1",
                                                    "0.00%",
                                                    "10.0 GB",
                                                    "0 bps",
                                                    "0 bps",
                                                    "0 bps",
                                                    "0 bps",
                                                    "1d1h1m",
                                                    "0.00%",
                                                    "0.13",
                                                    "12.50%",
                                                    "",
                                                    "24.4 fps",
                                                    "",
                                                    "90%",
                                                    "80.00%"});
    // The numbers in the data stay as they were and only the flag changes. Blank cells now
    // therefore come from the flag, even for columns that showed a zero before.
    d.CountersValid = false;
    server->AssignFromData(d);
    for (int column : {scCPUUsage, scDiskFreePercent, scDiskFree, scDiskRead, scUptime, scDiskQueue})
        EXPECT_EQ(server->GetTextForColumn(column), "") << "column " << column << " needs valid counters";
}

// Rows read before a switch of the language show it at once: a session of a server that no longer answers keeps
// the state and times of its last read, and they read in the language chosen since, as the status report's rows do.
TEST(ColumnTexts, RowsReadBeforeALanguageSwitchShowTheNewLanguage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("German.lng")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One translated message is enough to see the switch. The Locale line is what gives dates
    // their German names.
    file.write("[Metadata]\r\nLanguageCode=de\r\nLocale=de-DE\r\n[Messages]\r\nActive=Aktiv\r\n");
    file.close();
    // Releasing the old manager first makes the next one start from this folder. The destructor
    // also runs when an ASSERT leaves the test early, so later tests do not read German texts. It
    // stands after the folder, so it is destroyed before the files are deleted.
    struct TLanguageInUse
    {
        explicit TLanguageInUse(const QString& folder)
        {
            TLanguageManager::ReleaseInstance();
            LanguageManager().Initialize(folder);
        }
        ~TLanguageInUse()
        {
            TLanguageManager::ReleaseInstance();
            TLangChanger::Instance().SetLangFile(QString());
        }
    } language(folder.path());

    TTextsClock clock;
    TWTSLiveLists lists;
    TWTServer* server = lists.AddServer("RDSH01", "Main host");
    TWTSUserData session = BusySession();
    // December is abbreviated differently in German and English, so a date left in the old
    // language would show when the format has a month name.
    session.LogonTime = EncodeDateTime(2026, 12, 14, 7, 30);
    TWTSUserMap users{{5, session}};
    server->UserList()->UpdateListFromData(&users);
    // The order is the point of the test: the rows are filled above, and the language changes
    // after that with no further update of the data.
    LanguageManager().ApplyOptions({QStringLiteral("German"), {}});

    const TWTSUser& user = *server->UserList()->FindById(5);
    EXPECT_EQ(user.GetTextForColumn(ucState), QStringLiteral("Aktiv"));
    // The pattern comes from the system and the names from the chosen language, so the expected
    // text has to be built from both.
    const QString format = QLocale::system().dateTimeFormat(QLocale::ShortFormat);
    const QLocale german(QStringLiteral("de-DE"));
    const QString logon = german.toString(DateTimeToQDateTime(session.LogonTime), format);
    EXPECT_EQ(user.GetTextForColumn(ucLogonTime), logon);
    EXPECT_EQ(TEntityDateTimeTexts().Text(session.LogonTime), logon);
    // Many short formats are purely numeric and contain no month name to check.
    if (format.contains(QStringLiteral("MMM")))
    {
        EXPECT_TRUE(logon.contains(german.monthName(12, QLocale::ShortFormat))) << logon.toStdString();
    }
}

TEST(ColumnTexts, SortOrders)
{
    TTextsClock clock;
    TWTSLiveLists lists;
    TWTServer* a = lists.AddServer("A", QString());
    TWTServer* b = lists.AddServer("b", QString());
    // Both sessions start from the same data, so a difference in the sort can come only from the
    // fields changed below.
    TWTSUserData s1 = BusySession();
    TWTSUserData s2 = BusySession();
    s2.SessionId = 6;
    s2.UserName = "Bert";
    s2.State = 4;
    // As text this would sort before "Active", because a hyphen comes before a letter. By number,
    // 0 comes before 4.
    s2.StateStr = "A-disconnected"; // sorts by the number, not the text
    TWTSUserMap users{{5, s1}, {6, s2}};
    a->UserList()->UpdateListFromData(&users);
    const TWTSUser& anna = *a->UserList()->FindById(5);
    const TWTSUser& bert = *a->UserList()->FindById(6);
    EXPECT_LT(anna.Compare(bert, ucState), 0);
    // A plain comparison of character codes would put the capital B before the small a.
    EXPECT_LT(anna.Compare(bert, ucUserName), 0) << "ASCII case ignored: anna before Bert";
    EXPECT_LT(anna.Compare(bert, ucFarmName), 0) << "equal farms: by user name";
    // Both sessions have the same flags, yet they do not tie here: a tie would fall back to the
    // user name and put anna first. The disconnected session does not count as locked.
    EXPECT_GT(anna.Compare(bert, ucLocked), 0) << "locked after unlocked";
    EXPECT_EQ(anna.Compare(*a, ucUserName), 0) << "another kind sorts equal";

    TWTSProcessData p;
    p.ProcessName = "app.exe";
    p.ProcessId = 20;
    // The map takes a copy, so the same variable can be changed and used again for the next
    // process.
    TWTSProcessMap onA{{20, p}};
    p.ProcessId = 10;
    TWTSProcessMap onB{{10, p}};
    p.ProcessId = 30;
    p.ProcessName = "APP.EXE";
    onA[30] = p;
    a->ProcessList()->UpdateListFromData(&onA);
    b->ProcessList()->UpdateListFromData(&onB);
    const TWTSProcess& a20 = *a->ProcessList()->FindById(20);
    const TWTSProcess& a30 = *a->ProcessList()->FindById(30);
    const TWTSProcess& b10 = *b->ProcessList()->FindById(10);
    // The ids are chosen to contradict the servers: 20 on A comes before 10 on b, which proves
    // that the server is compared before the process id.
    EXPECT_LT(a20.Compare(b10, pcProcessName), 0) << "same name: by server";
    EXPECT_LT(a20.Compare(a30, pcProcessName), 0) << "same name and server: by process id";
    EXPECT_GT(a20.Compare(b10, pcPid), 0);

    // Neither server has a CPU value, and no fallback to the name is made, unlike for sessions and
    // processes.
    EXPECT_EQ(a->Compare(*b, scCPUUsage), 0) << "equal servers stay equal";
    EXPECT_LT(a->Compare(*b, scServer), 0);
    EXPECT_GT(a->Compare(*b, scProcesses), 0) << "two processes against one";
}

namespace ColumnTextsTest
{
// The rows are in column order, each with a cell text; each filter field of the catalogue comes from one row.
template <class TEntity>
void ExpectMetricsCover(const std::vector<TWTSMetricDef<TEntity>>& metrics, int columnCount,
                        const IFilterFieldsProvider& catalogue)
{
    ASSERT_EQ(int(metrics.size()), columnCount);
    // Counts how many rows claim each filter field. The loop at the end wants exactly one: 0 is a
    // field without a column, 2 a field claimed twice.
    std::vector<int> fields(size_t(catalogue.GetFieldCount()), 0);
    for (int column = 0; column < columnCount; ++column)
    {
        const TWTSMetricDef<TEntity>& metric = metrics[size_t(column)];
        EXPECT_EQ(metric.Column, column);
        ASSERT_NE(metric.Text, nullptr) << metric.Caption;
        // A column may have no filter field. The sessions have 44 columns and 33 fields, the
        // servers 28 and 27, while the 15 process columns each have one.
        if (metric.HasField())
        {
            ASSERT_LT(metric.FieldIndex, catalogue.GetFieldCount()) << metric.FieldID;
            ++fields[size_t(metric.FieldIndex)];
        }
    }
    for (size_t index = 0; index < fields.size(); ++index)
        EXPECT_EQ(fields[index], 1) << "filter field " << index;
}

// Joins the ids in index order, so one comparison of strings checks the names, their number and
// their order.
QString FieldIDs(const IFilterFieldsProvider& catalogue)
{
    QStringList ids;
    for (int index = 0; index < catalogue.GetFieldCount(); ++index)
        ids.append(catalogue.GetFieldID(index));
    return ids.join(u',');
}
} // namespace ColumnTextsTest

TEST(ColumnTexts, EachKindsMetricsGiveItsColumnsAndFilterFields)
{
    const TUserFilterFieldsProvider users;
    const TProcessFilterFieldsProvider processes;
    const TServerFilterFieldsProvider servers;
    ExpectMetricsCover(UserMetricDefs(), UserColumnCount, users);
    ExpectMetricsCover(ProcessMetricDefs(), ProcessColumnCount, processes);
    ExpectMetricsCover(ServerMetricDefs(), ServerColumnCount, servers);
    EXPECT_EQ(users.GetFieldCount(), TUserFilterFieldsProvider::FieldCount);
    EXPECT_EQ(processes.GetFieldCount(), TProcessFilterFieldsProvider::FieldCount);
    EXPECT_EQ(servers.GetFieldCount(), TServerFilterFieldsProvider::FieldCount);

    // The captions and the field order as they stood before they came from the rows.
    EXPECT_EQ(DefaultUserColumns(),
              "User,Domain,Processes,CPU usage,Memory usage,Memory usage %,Session ID,Session,State,Server,Host,Farm,"
              "Logon time,Connect time,Disconnect time,Last input time,Idle time,Remote Desktop received,"
              "Remote Desktop sent,Client name,Client address,Client type,Client display,Client directory,"
              "Work directory,Initial program,TCP RTT,TCP bandwidth,Output FPS,Input FPS,Frame quality,Loss rate,"
              "Retransmission rate,FEC rate,Frames skipped (client),Frames skipped (network),Frames skipped (server),"
              "Encoding time,Handles,Threads,Session duration,Connected time,Connection quality,Locked");
    EXPECT_EQ(DefaultProcessColumns(), "Process name,PID,Server,Session ID,User,User SID,CPU usage,CPU time,"
                                       "Memory usage,Memory usage %,Peak memory usage,Pagefile usage,"
                                       "Peak pagefile usage,Threads,Handles");
    EXPECT_EQ(DefaultServerColumns(),
              "Server,CPU usage,Memory usage,Memory usage %,Available memory,Processes,Users,Active users,Idle users,"
              "Disconnected users,Remote Desktop received,Remote Desktop sent,Sessions,Disk free %,Disk free,"
              "Disk read speed,Disk write speed,Network received,Network sent,System uptime,Disk busy %,"
              "Disk queue length,Pagefile usage %,Avg TCP RTT,Avg output FPS,Avg input FPS,Avg frame quality,"
              "Connection quality");
    // The fields have an order of their own, not that of the columns: "processes" is the twelfth
    // field here but the third column.
    EXPECT_EQ(FieldIDs(users), "user,domain,session,sessionname,state,server,host,farm,cpu,memory,mempct,processes,"
                               "idle,duration,connected,client,clientaddr,rdprecv,rdpsend,rtt,fps,ifps,quality,loss,"
                               "retransmission,fec,skipClient,skipNetwork,skipServer,encoding,handles,threads,locked");
    EXPECT_EQ(FieldIDs(processes),
              "name,pid,server,session,user,sid,cpu,cputime,memory,mempct,peakmem,pagefile,peakpf,threads,handles");
    EXPECT_EQ(FieldIDs(servers), "name,cpu,memory,mempct,memavail,processes,users,usersactive,usersidle,usersdisc,"
                                 "rdprecv,rdpsend,diskfreepct,diskfreemb,diskread,diskwrite,netrecv,netsent,uptime,"
                                 "diskbusy,diskqueue,pagefilepct,avgrtt,avgfps,avgifps,avgquality,quality");
}

// A sort compares equal text keys of processes by the tie rule alone (CompareTie), or by their tie numbers
// (the rank of the server's name, then the process id): over servers whose names differ in case or only at
// the end and come in no order (some after the rows are sorted), names that tie in any case, reach past the
// key or are the idle process's, the model's rows stay in Compare's order through quick searches.
TEST(ColumnTexts, ProcessTiesSortAsTheWholeComparison)
{
    TTextsClock clock;
    TWTSLiveLists lists;
    // Sorted while still empty, so rows are placed as they arrive and the ranks of the servers
    // shift under rows already in the model.
    lists.ProcessesModel()->sort(pcProcessName);
    // Added in this order, "Host" and "RDSH-0001" come after names that sort behind them, which
    // forces the ranks to change. "rdsh-0001" and "RDSH-0001" differ in case alone, "rdsh-0001b"
    // only by its last letter.
    const QStringList servers{"RDSH-0002", "rdsh-0001", "RDSH-0010", "Host", "rdsh-0001b", "RDSH-0001", "Zeta"};
    const QStringList names{
        "winword.exe",        "WINWORD.EXE", "chrome.exe", "SearchProtocolHost.exe", "searchprotocolhost.exe", "a", "",
        "System Idle Process"};
    const QStringList users{"SIMLAB\\anna", "simlab\\ANNA", "SIMLAB\\bert"};
    std::vector<const TWTSProcess*> all;
    for (int s = 0; s < servers.size(); ++s)
    {
        TWTServer* server = lists.AddServer(servers[s], QString());
        TWTSProcessMap processes;
        // Thirty processes on each of seven servers make 210 rows. The same ids appear on every
        // server, so the id alone cannot decide a tie.
        for (uint32_t pid = 0; pid < 60; pid += 2)
        {
            TWTSProcessData p;
            p.ProcessId = pid;
            p.SessionId = pid % 3;
            // The server's number shifts the start in the list of names. Process 4 on the second
            // server gets (2 + 1) % 8 = 3, the search host, while on the first it gets
            // "chrome.exe".
            p.ProcessName = names[int((pid / 2 + uint32_t(s)) % uint32_t(names.size()))];
            p.UserName = users[int(pid % uint32_t(users.size()))];
            // The two SIDs differ only in the case of their first letter, so in that column all
            // rows tie and the tie rule decides the whole order.
            p.UserSidString = pid % 4 ? "S-1-5-21-1" : "s-1-5-21-1";
            processes[pid] = p;
        }
        server->ProcessList()->UpdateListFromData(&processes);
        // These are plain pointers into the lists. No list may be updated again while they are in
        // use, as that could remove a process they point to.
        for (const auto& item : server->ProcessList()->Items())
            all.push_back(item.get());
    }
    TLiveListModel* model = lists.ProcessesModel();
    // Reads the rows from top to bottom as the model shows them. The cast relies on this model
    // holding processes and nothing else.
    const auto rows = [&]
    {
        std::vector<const TWTSProcess*> shown;
        for (int row = 0; row < model->rowCount(); ++row)
            shown.push_back(static_cast<const TWTSProcess*>(model->EntityAt(row)));
        return shown;
    };
    {
        // Servers ranked anew as they came, their rows placed meanwhile.
        const std::vector<const TWTSProcess*> shown = rows();
        EXPECT_EQ(shown.size(), all.size());
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(),
                                   [](const TWTSProcess* a, const TWTSProcess* b)
                                   { return a->Compare(*b, pcProcessName) < 0; }));
    }
    for (int column : {int(pcProcessName), int(pcUserName), int(pcUserSid)})
    {
        // Wherever the sort texts compare equal, the tie rule gives Compare's answer.
        for (const TWTSProcess* a : all)
            for (const TWTSProcess* b : all)
            {
                QString ta;
                QString tb;
                // SortText must give a key for both rows in these columns; a comparison with an
                // unfilled text would prove nothing.
                ASSERT_TRUE(a->SortText(column, ta) && b->SortText(column, tb));
                if (CompareTextAsciiCI(ta, tb) != 0)
                    continue;
                // Only the sign of a comparison has a meaning, so both results are cut to -1, 0 or
                // 1 before they are compared.
                const int whole = std::clamp(a->Compare(*b, column), -1, 1);
                ASSERT_EQ(std::clamp(a->CompareTie(*b, column), -1, 1), whole)
                    << column << ": " << ta.toStdString() << "@" << a->CachedServerName().toStdString() << " "
                    << tb.toStdString() << "@" << b->CachedServerName().toStdString();
                double tieA = 0;
                double tieB = 0;
                // A tie number is optional, and a row without one is compared through CompareTie.
                // Where both rows have one, the numbers must give the same order as the whole
                // comparison, including equality.
                if (a->SortTie(column, tieA) && b->SortTie(column, tieB))
                    ASSERT_EQ(tieA < tieB ? -1 : (tieA > tieB ? 1 : 0), whole)
                        << column << ": " << a->CachedServerName().toStdString() << " "
                        << b->CachedServerName().toStdString();
                else
                    ASSERT_NE(column, int(pcProcessName)) << "every process of a ranked server has a tie number";
            }
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
        {
            // Rows equal by Compare (the user columns tie on the whole) may come in any order among themselves.
            const auto less = [&](const TWTSProcess* a, const TWTSProcess* b)
            {
                // For descending order the sign is turned round instead of negating the result.
                // Equal rows are then still not less than each other, which std::is_sorted needs.
                const int result = a->Compare(*b, column);
                return order == Qt::AscendingOrder ? result < 0 : result > 0;
            };
            model->sort(column, order);
            // Narrows the list, clears the search and does so again with another letter. Rows that
            // come back after being filtered out must land in their sorted places.
            for (const QString& search : {QString("w"), QString(), QString("e"), QString()})
            {
                model->SetQuickSearch(search);
                const std::vector<const TWTSProcess*> shown = rows();
                EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), less))
                    << "column " << column << ", order " << order << ", search '" << search.toStdString() << "'";
                // The expected number comes from asking the model about every process, so a row
                // lost or doubled by the filtering shows even if the rest is in order.
                const auto matches =
                    std::count_if(all.begin(), all.end(), [&](const TWTSProcess* p) { return model->Accepts(*p); });
                EXPECT_EQ(qsizetype(shown.size()), qsizetype(matches));
            }
        }
    }
}

// The date-time texts with a zone field, through the zone's spans, are the exact local texts on both sides
// of the changes of daylight time, on the days of the changes (within a span's margin: the exact way) and far
// from them; a quoted 't' stays a letter.
TEST(ColumnTexts, DateTimesWithAZoneAcrossDaylightChanges)
{
    // An empty variable and a missing one look the same through qgetenv, so its presence is noted
    // separately to restore the right state.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read the changed variable. It is needed again after the old value is put
    // back.
    tzset();
    const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    // An unquoted t is the zone's abbreviation, so a winter text ends in "CET at t CET".
    const QString format = QStringLiteral("dd/MM/yyyy HH:mm:ss t 'at t' t");
    const TEntityDateTimeTexts texts(locale, format);
    QStringList made;
    QStringList exact;
    // The days leave the year and come back: 1999 lies far outside the other spans, and 6 January
    // 2026 follows it to use an earlier span again. Steps of 17 minutes give 85 times a day, which
    // fall on changing minutes of the hour.
    for (const QDate day : {QDate(2026, 1, 5), QDate(2026, 3, 27), QDate(2026, 3, 28), QDate(2026, 3, 29),
                            QDate(2026, 3, 30), QDate(2026, 7, 1), QDate(2026, 10, 24), QDate(2026, 10, 25),
                            QDate(2026, 10, 26), QDate(2026, 12, 31), QDate(1999, 1, 2), QDate(2026, 1, 6)})
        for (int minutes = 0; minutes < 24 * 60; minutes += 17)
        {
            // On 29 March the hour from 2:00 to 3:00 does not exist in Berlin, yet the steps reach
            // 2:16, 2:33 and 2:50. Both ways get the same value and must agree on these too.
            const TDateTime value = EncodeDateTime(day.year(), day.month(), day.day(), minutes / 60, minutes % 60, 15);
            made << texts.Text(value);
            exact << locale.toString(DateTimeToQDateTime(value), format);
        }
    const int32_t spans = texts.ZoneSpans();
    if (hadZone)
        qputenv("TZ", savedZone);
    else
        qunsetenv("TZ");
    tzset();
    // The texts are already made, so the zone can be restored before they are compared.
    EXPECT_EQ(made, exact);
    EXPECT_TRUE(made.first().endsWith(QStringLiteral("CET at t CET"))) << made.first().toStdString();
    // Equal lists alone would also pass if the zone had not taken effect. This and the check above
    // prove that both winter and summer texts occurred.
    EXPECT_TRUE(exact.filter(QStringLiteral("CEST at t CEST")).size() > 0);
    EXPECT_GE(spans, 3); // winter, summer, the next winter (and 1999's)
}

// The first-run layout of the live lists: which columns sit on the right and which are hidden, as the
// metric rows give it.
TEST(ColumnTexts, FirstRunLayoutOfTheLiveLists)
{
    // Both ends are included: range(1, 26) gives 26 columns.
    auto range = [](int first, int last)
    {
        QList<int> result;
        for (int i = first; i <= last; ++i)
            result.append(i);
        return result;
    };
    struct TCase
    {
        TColumnListTable Table;
        int Count;
        QList<int> RightAligned, Hidden;
    };
    // The numbers are positions in the default captions. For the servers, all but the name at 0
    // and the connection quality at 27 sit on the right. A column added in the middle shifts the
    // numbers after it, so these lists must then be changed too.
    const TCase cases[] = {
        {ServerColumnTable(), 28, range(1, 26), {2, 4, 8, 9, 12, 14, 19, 20, 21, 22, 23, 24, 25, 26}},
        {UserColumnTable(), 44, QList<int>{2, 3, 4, 5, 6} + range(12, 18) + QList<int>{21} + range(26, 39),
         QList<int>{1, 6, 7, 10, 11, 13, 14, 15, 22, 23, 24, 25, 29, 30} + range(32, 37)},
        {ProcessColumnTable(), 15, QList<int>{1, 3} + range(6, 14), {5, 7, 10, 12}},
    };
    for (const TCase& c : cases)
    {
        EXPECT_EQ(c.Table.Count, c.Count) << c.Table.Section.toStdString();
        // Lists are compared element by element, so the expected columns must be in the same
        // ascending order as the table gives them.
        EXPECT_EQ(c.Table.RightAligned, c.RightAligned) << c.Table.Section.toStdString();
        EXPECT_EQ(c.Table.Hidden, c.Hidden) << c.Table.Section.toStdString();
        // The captions are one text joined by commas, so a comma inside a caption would add a
        // piece and break the count.
        EXPECT_EQ(c.Table.Captions().split(u',').size(), c.Count) << c.Table.Section.toStdString();
    }
}
