/*
 * Exercises the inspector model when it shows a server, a session or a process. A test puts
 * made-up data into the farm, builds the model from one of its entities, then reads the sections,
 * the hero and the hints as texts. Changes travel the same way: new data goes to the entity first,
 * and Refresh then brings the model's texts up to date and reports what kind of change it saw. The
 * helpers flatten the model into string lists, so one comparison covers content and order
 * together. Later tests compare the charted rows with the metric definitions of the list columns
 * and check the formatting functions on their own.
 */
#include <gtest/gtest.h>

#include "Common.FormatUtils.h"
#include "InspectorTestSupport.h"
#include "LangChanger.Core.h"
#include "WTS.Inspector.Model.h"
#include "WTS.MetricDefs.h"

#include <limits>

using namespace InspectorTest;

namespace InspectorModelTest
{
// Keeps the order of the model, so comparing the result with a literal list also fails when
// sections are swapped.
QStringList SectionNames(const TInspectorModel& model)
{
    QStringList names;
    for (const TInspectorSection& s : model.Sections())
        names << s.Name;
    return names;
}

// The section is a plain index without a range check, so a test should compare SectionNames first
// to know which section it reads.
QStringList RowNames(const TInspectorModel& model, int section)
{
    QStringList names;
    for (const TInspectorRow& r : model.Sections()[section].Rows)
        names << r.Name;
    return names;
}

// Finds a row by the captions the user sees, and the first match wins. It has to return a
// reference, so a miss throws with "section/name" as the message, which ends the test at that
// point instead of letting it read a wrong row.
const TInspectorRow& Row(const TInspectorModel& model, const QString& section, const QString& name)
{
    for (const TInspectorSection& s : model.Sections())
        if (s.Name == section)
            for (const TInspectorRow& r : s.Rows)
                if (r.Name == name)
                    return r;
    throw std::runtime_error(qPrintable(section + QLatin1Char('/') + name));
}

// Writes a pill with a count as "text:count" and one with a negative count as its text alone. A
// count of zero therefore stays visible: "Processes:0" and "Processes" are different results.
QStringList PillTexts(const TInspectorModel& model)
{
    QStringList texts;
    for (const TInspectorPill& p : model.Hero().Pills)
        texts << (p.Count >= 0 ? QStringLiteral("%1:%2").arg(p.Text).arg(p.Count) : p.Text);
    return texts;
}

// Resets the KPI options before a test body runs, so verdicts do not depend on what an earlier
// test left behind.
class InspectorModelTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetKPIOptions(); }
    // Declared before the farm, so it is constructed first and destroyed last: the farm lives
    // entirely within the clock scope.
    TClockScope FClock;
    TFarm FFarm;
};

TEST_F(InspectorModelTest, ServerSectionsRowsAndHero)
{
    // Both sessions count as users and sessions. The 4 passed for ben is the disconnected state,
    // which is where "Disconnected:1" in the pills comes from.
    TWTServer* server = FFarm.Add(QStringLiteral("RDS01"), ServerData(12.5, 40),
                                  {Session(1, QStringLiteral("anna")), Session(2, QStringLiteral("ben"), 4)},
                                  {Process(100, QStringLiteral("word.exe"), 1, QStringLiteral("HALDEN\\anna"))});
    TInspectorModel model;
    model.Build(server);
    EXPECT_EQ(model.EntityType(), TEntityType::etServer);
    EXPECT_EQ(SectionNames(model), (QStringList{"Server", "Performance", "Disk", "Network"}));
    EXPECT_EQ(RowNames(model, 0), (QStringList{"Name", "Users", "Active users", "Idle users", "Disconnected users",
                                               "Sessions", "Processes", "Uptime"}));
    EXPECT_EQ(RowNames(model, 1), (QStringList{"CPU usage", "Memory total", "Memory usage", "Memory usage %",
                                               "Memory available", "Pagefile usage %"}));
    // Disk and Network are checked by row count here. Their captions are pinned in
    // MetricRowsShowTheQuantitiesOfTheirColumns, which lists the same six and nine rows.
    EXPECT_EQ(model.Sections()[2].Rows.size(), 6);
    EXPECT_EQ(model.Sections()[3].Rows.size(), 9);
    EXPECT_EQ(Row(model, "Server", "Users").CachedValue, "2");
    EXPECT_EQ(Row(model, "Server", "Uptime").CachedValue, "3d4h5m");
    // MetricName is the id of the chart series behind the row, not a caption, so it stays "cpu"
    // whatever the row is called.
    EXPECT_EQ(Row(model, "Performance", "CPU usage").MetricName, "cpu");
    // A zero value is an empty cell in the rows but 0% in the hero.
    EXPECT_EQ(Row(model, "Performance", "Pagefile usage %").CachedValue, "");

    const TInspectorHero& hero = model.Hero();
    EXPECT_EQ(hero.Title, "RDS01");
    EXPECT_EQ(hero.Subtitle, "Up 3d4h5m");
    // The lines below index the metrics, so a wrong size has to stop the test here.
    ASSERT_EQ(hero.Metrics.size(), 2);
    // The hero rounds to whole percents: 12.5 becomes "13%", as ValueTexts shows.
    EXPECT_EQ(hero.Metrics[0].ValueText, FigurePercentText(12.5));
    EXPECT_EQ(PillTexts(model), (QStringList{"Online", "Sessions:2", "Disconnected:1", "Processes:1"}));

    // The model is not built again: Refresh alone has to pick up the new numbers. The same zero
    // then appears as "0%" in the hero and as an empty cell in the row.
    FFarm.Apply(server, ServerData(0, 40));
    model.Refresh();
    EXPECT_EQ(model.Hero().Metrics[0].ValueText, "0%");
    EXPECT_EQ(Row(model, "Performance", "CPU usage").CachedValue, "");
}

TEST_F(InspectorModelTest, RefreshReportsOnlyChangedTexts)
{
    TWTServer* server = FFarm.Add(QStringLiteral("RDS01"), ServerData(10, 40));
    TInspectorModel model;
    model.Build(server);
    // Build has already filled the cached texts, so a Refresh without new data finds no
    // difference.
    EXPECT_EQ(model.Refresh(), TInspectorRefresh::irNone);
    FFarm.Apply(server, ServerData(20, 40));
    EXPECT_EQ(model.Refresh(), TInspectorRefresh::irValues);
    // The Refresh before this one stored the new texts, so the same change is not reported twice.
    EXPECT_EQ(model.Refresh(), TInspectorRefresh::irNone);
    // An entity model keeps its structure whatever changes.
    FFarm.Apply(server, ServerData(30, 50), {Session(7, QStringLiteral("carl"))});
    // A session joins and both percentages move, yet the result is irValues and not irRows. The
    // overview model, whose rows come and go, is the one that reports irRows.
    EXPECT_EQ(model.Refresh(), TInspectorRefresh::irValues);
}

// The samples are 1 from Build, then 2 and 6 from the two refreshes, so the average is 9 / 3 = 3.
// Without the build sample the hint would say min 2 and avg 4.
TEST_F(InspectorModelTest, RangeHintCountsTheBuildSample)
{
    TWTServer* server = FFarm.Add(QStringLiteral("RDS01"), ServerData(1, 40));
    TInspectorModel model;
    model.Build(server);
    FFarm.Apply(server, ServerData(2, 40));
    // Refresh has to run between the two Apply calls, or the value 2 would be overwritten before
    // the model could sample it.
    model.Refresh();
    FFarm.Apply(server, ServerData(6, 40));
    model.Refresh();
    // The hint is one string with CRLF line ends: caption, current value, then the range.
    const QStringList lines = model.RangeHint(1, 0).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "CPU usage");
    EXPECT_EQ(lines[1], "Current 6.00%");
    EXPECT_EQ(lines[2], "Min 1.00%, avg 3.00%, max 6.00%");
    // A row or section index outside the model gives an empty hint, so a caller may pass a
    // position that hits no row.
    EXPECT_EQ(model.RangeHint(1, 99), "");
    EXPECT_EQ(model.RangeHint(-1, 0), "");
    // Row 3 of Performance is "Memory usage %", which stayed at 40 throughout. Using value(1)
    // yields an empty string when the line is absent, so the comparison fails without an index
    // error.
    EXPECT_EQ(model.RangeHint(1, 3).split(QStringLiteral("\r\n")).value(1), "Current 40.00%");
    // An empty value has no range.
    EXPECT_EQ(model.RangeHint(1, 5), "Pagefile usage %\r\nNo value reported");
}

// Walks one model through a pending, a responding, an unreachable and a partly read server. The
// verdict depends on availability as well as on the number.
TEST_F(InspectorModelTest, ServerAvailabilityDecidesPillsAndVerdicts)
{
    TInspectorModel model;
    TWTServer* pending = FFarm.Pending(QStringLiteral("NEW01"));
    // A server still pending shows "-" and not "0%", which keeps "no data yet" apart from a
    // measured zero.
    model.Build(pending);
    EXPECT_TRUE(PillTexts(model).isEmpty());
    EXPECT_EQ(model.Hero().Metrics[0].ValueText, "-");
    EXPECT_EQ(model.Hero().Metrics[0].Verdict, TKPIVerdict::kvUnjudged);

    TWTServer* hot = FFarm.Add(QStringLiteral("HOT01"), ServerData(99, 99), {Session(1, QStringLiteral("a"))});
    // Builds the same model again from another entity; pills and metrics must now describe the new
    // server alone.
    model.Build(hot);
    EXPECT_EQ(model.Hero().Metrics[0].Verdict, TKPIVerdict::kvBad);
    // No new data is applied here. Losing the connection is enough to turn both verdicts to
    // unjudged and to replace the online and count pills with the single "Not responding".
    hot->SetReachable(false);
    model.Refresh();
    EXPECT_EQ(PillTexts(model), QStringList{"Not responding"});
    EXPECT_EQ(model.Hero().Metrics[0].Verdict, TKPIVerdict::kvUnjudged);
    EXPECT_EQ(model.Hero().Metrics[1].Verdict, TKPIVerdict::kvUnjudged);

    TWTServer* partial =
        FFarm.Add(QStringLiteral("PART01"), ServerData(5, 20), {}, {}, TRetrieveStatus::rsPartialSuccess);
    model.Build(partial);
    // Looks at the first pill alone, since availability comes first in the list. On an empty list
    // value(0) gives an empty string, and the comparison fails cleanly.
    EXPECT_EQ(PillTexts(model).value(0), "Partial data");
}

// Uses a disconnected session with few fields filled in, so the test shows how missing times and
// an unnamed encryption level appear.
TEST_F(InspectorModelTest, SessionRowsAndHero)
{
    TWTSUserData disconnected = Session(3, QStringLiteral("dora"), 4);
    // A level without a name of its own, so the row falls back to the number "5". Level 3, by
    // contrast, reads "High" in ValueTexts.
    disconnected.EncryptionLevel = 5;
    TWTServer* server = FFarm.Add(QStringLiteral("RDS01"), ServerData(), {disconnected});
    TWTSUser* user = server->UserList()->FindById(3);
    // Stops on a failed lookup, because the overview tests pass a null entity to Build to get the
    // overview instead of a session.
    ASSERT_NE(user, nullptr);
    TInspectorModel model;
    model.Build(user);
    EXPECT_EQ(model.EntityType(), TEntityType::etSession);
    EXPECT_EQ(SectionNames(model), (QStringList{"Session", "Client", "Timing", "Performance", "Remote Desktop"}));
    EXPECT_EQ(RowNames(model, 0),
              (QStringList{"User", "Domain", "Session ID", "Session", "State", "Locked", "Server", "Host", "Farm"}));
    EXPECT_EQ(Row(model, "Remote Desktop", "Encryption level").CachedValue, "5");
    // For this session the three timing cells stay empty instead of showing a zero time.
    EXPECT_EQ(Row(model, "Timing", "Connected time").CachedValue, "");
    EXPECT_EQ(Row(model, "Timing", "Last input time").CachedValue, "");
    EXPECT_EQ(Row(model, "Timing", "Idle time").CachedValue, "");
    // The state pill comes first and is a warning because the session is disconnected. "Session 3"
    // carries the id in its text, while "Processes" uses Count, and a count of zero still produces
    // the pill.
    const QList<TInspectorPill>& pills = model.Hero().Pills;
    ASSERT_EQ(pills.size(), 3);
    EXPECT_EQ(pills[0].Kind, TInspectorPillKind::ipkWarn);
    EXPECT_EQ(pills[1].Text, "Session 3");
    EXPECT_EQ(pills[2].Text, "Processes");
    EXPECT_EQ(pills[2].Count, 0);
}

TEST_F(InspectorModelTest, ProcessRowsAndHero)
{
    // Process 0 has no user and belongs to session 0, process 200 has a user and belongs to
    // session 9. The server lists session 1 alone, so neither process finds its session there.
    TWTServer* server = FFarm.Add(QStringLiteral("RDS01"), ServerData(), {Session(1, QStringLiteral("anna"))},
                                  {Process(0, QStringLiteral("Idle"), 0, QString()),
                                   Process(200, QStringLiteral("calc.exe"), 9, QStringLiteral("HALDEN\\erik"))});
    TInspectorModel model;
    // Id 0 is a valid process and must not be taken for "none". Its title is a fixed text instead
    // of the image name "Idle", and the empty user name leaves out the user pill.
    model.Build(server->ProcessList()->FindById(0));
    EXPECT_EQ(model.EntityType(), TEntityType::etProcess);
    EXPECT_EQ(SectionNames(model), (QStringList{"Process", "Performance"}));
    EXPECT_EQ(model.Hero().Title, "System idle process");
    EXPECT_EQ(PillTexts(model), (QStringList{"PID 0", "Session 0"}));
    EXPECT_EQ(Row(model, "Performance", "CPU time").CachedValue, "");

    // Session 9 is not in the server's session list: no "Processes" pill.
    model.Build(server->ProcessList()->FindById(200));
    EXPECT_EQ(PillTexts(model), (QStringList{"PID 200", "HALDEN\\erik", "Session 9"}));
}

// Every metric row as "section/caption=metric id" (no id: no chart), in the order shown.
QStringList MetricRows(const TInspectorModel& model)
{
    // NumericFunc decides what counts as a metric row, so text rows such as Name and Uptime are
    // left out. A row with a number but no series ends in a bare "=", as in "Server/Sessions=".
    QStringList rows;
    for (const TInspectorSection& s : model.Sections())
        for (const TInspectorRow& r : s.Rows)
            if (r.NumericFunc)
                rows << s.Name + u'/' + r.Name + u'=' + r.MetricName;
    return rows;
}

// Each metric row that charts a series shows the quantity of the list column whose metric row writes that
// series: the column's caption (but where the inspector names it on purpose otherwise) and its number.
template <class TEntity>
void ExpectRowsShowTheirColumns(const TInspectorModel& model, const TEntity& entity,
                                const std::vector<TWTSMetricDef<TEntity>>& metrics, const QStringList& ownCaptions)
{
    // Counts the rows that were really compared. Without the final check, a model whose rows had
    // lost their metric ids would pass with nothing tested.
    int charted = 0;
    for (const TInspectorSection& s : model.Sections())
        for (const TInspectorRow& r : s.Rows)
        {
            if (r.MetricName.isEmpty())
                continue;
            ++charted;
            const TWTSMetricDef<TEntity>* metric = MetricOfSeries(metrics, r.MetricName);
            // A fatal assertion leaves this helper but not the test that called it, so the caller
            // goes on with its own checks. The id in the message tells which series has no column.
            ASSERT_NE(metric, nullptr) << r.MetricName.toStdString();
            if (!ownCaptions.contains(r.Name))
            {
                // The row name is already translated, so the caption from the definition has to go
                // through the same translation before the two can be equal.
                EXPECT_EQ(r.Name, TLangChanger::T(QString::fromLatin1(metric->Caption)));
            }
            // An exact comparison is fine here: both sides read the same entity, and a row wired
            // to a neighbouring field or scaled differently would give another number.
            EXPECT_EQ(r.NumericFunc(), metric->SortNumber(entity)) << r.Name.toStdString();
        }
    EXPECT_GT(charted, 0);
}

// Distinct values in every number of a server, its sessions and its processes.
TWTSServerData FullServerData()
{
    TWTSServerData d = ServerData(12.5, 40);
    // The ull suffix is needed: 3 << 30 is 3221225472, more than a 32-bit int can hold.
    d.MemoryAvailable = 3ull << 30;
    d.RDPReceivedRate = 1001;
    d.RDPSendRate = 1002;
    d.DiskFreeSpacePercent = 17.5;
    // Given in megabytes, unlike MemoryAvailable above, which is in bytes. The row has to multiply
    // it by 1048576 before it is written as a size.
    d.DiskFreeMB = 2048;
    d.LogicalDiskReadSpeed = 1003;
    d.LogicalDiskWriteSpeed = 1004;
    d.NetworkBytesReceivedSpeed = 1005;
    d.NetworkBytesSentSpeed = 1006;
    d.DiskBusyPercent = 33;
    d.DiskQueueLength = 1.25;
    d.PagefileUsagePercent = 9;
    d.AvgTcpRtt = 21;
    d.AvgOutputFps = 22.5;
    d.AvgInputFps = 2.5;
    d.AvgFrameQuality = 88;
    d.MedianConnectionQualityScore = 71;
    return d;
}

// Belongs to id 1, the session that FullProcess names as its own. The optional state argument is
// left out, unlike for ben, who is added as disconnected.
TWTSUserData FullSession()
{
    TWTSUserData u = Session(1, QStringLiteral("anna"));
    u.CPUUsage = 3.5;
    u.MemoryUsage = 500 << 20;
    u.MemoryUsagePercent = 2.5;
    u.CountProcesses = 4;
    u.HandleCount = 401;
    u.ThreadCount = 41;
    // Related fields such as received and sent get different numbers (2001 and 2002, later 300 and
    // 400), so a swapped pair fails the comparison.
    u.RDPReceivedRate = 2001;
    u.RDPSendRate = 2002;
    u.TcpRtt = 31;
    u.TcpBandwidth = 2003;
    u.OutputFps = 12.5;
    u.InputFps = 1.5;
    u.FrameQuality = 77;
    u.ConnectionQualityScore = 66;
    u.LossRate = 0.5;
    u.RetransmissionRate = 0.25;
    u.FecRate = 0.125;
    u.FramesSkippedClient = 1.5;
    u.FramesSkippedNetwork = 2.5;
    u.FramesSkippedServer = 3.5;
    u.AvgEncodingTime = 4.5;
    u.IncomingFrames = 300;
    u.OutgoingFrames = 400;
    return u;
}

// Current values and peaks differ on purpose: 200 against 300 MiB for memory, 100 against 150 MiB
// for the pagefile. A row that read the peak in place of the current value would be noticed.
TWTSProcessData FullProcess()
{
    TWTSProcessData p = Process(100, QStringLiteral("word.exe"), 1, QStringLiteral("HALDEN\\anna"));
    p.CPUUsage = 1.5;
    p.MemoryUsage = 200 << 20;
    p.MemoryUsagePercent = 1.25;
    p.PeakWorkingSetSize = 300 << 20;
    p.PagefileUsage = 100 << 20;
    p.PeakPagefileUsage = 150 << 20;
    p.NumberOfThreads = 17;
    p.HandleCount = 170;
    return p;
}

// Runs the same two steps for a server, a session and a process: the full list of metric rows
// first, then the comparison with the column definitions of that entity type. Rows without a
// series are skipped by the second step, so some of their texts are checked by hand.
TEST_F(InspectorModelTest, MetricRowsShowTheQuantitiesOfTheirColumns)
{
    TWTServer* server = FFarm.Add(QStringLiteral("RDS01"), FullServerData(),
                                  {FullSession(), Session(2, QStringLiteral("ben"), 4)}, {FullProcess()});
    TInspectorModel model;
    model.Build(server);
    // Adding, renaming or moving a metric row means changing this list too. An id after "=" also
    // has to exist in the metric definitions, or the next check fails.
    EXPECT_EQ(MetricRows(model), (QStringList{"Server/Users=users",
                                              "Server/Active users=",
                                              "Server/Idle users=",
                                              "Server/Disconnected users=",
                                              "Server/Sessions=",
                                              "Server/Processes=processes",
                                              "Performance/CPU usage=cpu",
                                              "Performance/Memory total=",
                                              "Performance/Memory usage=memory",
                                              "Performance/Memory usage %=memory_percent",
                                              "Performance/Memory available=memory_available",
                                              "Performance/Pagefile usage %=pagefile_usage_percent",
                                              "Disk/Disk free %=disk_free_percent",
                                              "Disk/Disk free=",
                                              "Disk/Disk busy %=disk_busy_percent",
                                              "Disk/Disk queue length=disk_queue_length",
                                              "Disk/Disk read speed=disk_read_speed",
                                              "Disk/Disk write speed=disk_write_speed",
                                              "Network/Remote Desktop received=bytes_in",
                                              "Network/Remote Desktop sent=bytes_out",
                                              "Network/Network received=network_bytes_received",
                                              "Network/Network sent=network_bytes_sent",
                                              "Network/Avg TCP RTT=avg_tcp_rtt",
                                              "Network/Avg output FPS=avg_output_fps",
                                              "Network/Avg input FPS=avg_input_fps",
                                              "Network/Avg frame quality=avg_frame_quality",
                                              "Network/Connection quality=median_connection_quality"}));
    // "Memory available" is excused from the caption check alone; its number is still compared
    // with the column.
    ExpectRowsShowTheirColumns(model, *server, ServerMetricDefs(), {"Memory available"});
    // The inspector writes the numbers in its own formats.
    EXPECT_EQ(Row(model, "Server", "Sessions").CachedValue, "2");
    EXPECT_EQ(Row(model, "Performance", "Memory available").CachedValue, ByteSizeText(double(3ull << 30)));
    // 2048 MB times 1048576 is 2147483648 bytes, so this fails if the megabytes reach the size
    // text unconverted.
    EXPECT_EQ(Row(model, "Disk", "Disk free").CachedValue, ByteSizeText(2048.0 * 1048576));
    EXPECT_EQ(Row(model, "Disk", "Disk queue length").CachedValue, "1.25");
    EXPECT_EQ(Row(model, "Network", "Avg output FPS").CachedValue, "22.5 fps");

    // The reference is for reading the column's number, while Build takes the pointer. Both mean
    // the same session, and no data is applied in between that could replace it.
    const TWTSUser& user = *server->UserList()->FindById(1);
    model.Build(server->UserList()->FindById(1));
    EXPECT_EQ(MetricRows(model), (QStringList{"Performance/CPU usage=cpu",
                                              "Performance/Memory usage=memory",
                                              "Performance/Memory usage %=memory_percent",
                                              "Performance/Processes=processes",
                                              "Performance/Handles=handles",
                                              "Performance/Threads=threads",
                                              "Remote Desktop/Remote Desktop received=bytes_in",
                                              "Remote Desktop/Remote Desktop sent=bytes_out",
                                              "Remote Desktop/TCP RTT=tcp_rtt",
                                              "Remote Desktop/TCP bandwidth=tcp_bandwidth",
                                              "Remote Desktop/Output FPS=output_fps",
                                              "Remote Desktop/Input FPS=input_fps",
                                              "Remote Desktop/Frame quality=frame_quality",
                                              "Remote Desktop/Connection quality=connection_quality",
                                              "Remote Desktop/Loss rate=loss_rate",
                                              "Remote Desktop/Retransmission rate=retransmission_rate",
                                              "Remote Desktop/FEC rate=fec_rate",
                                              "Remote Desktop/Frames skipped (client)=frames_skipped_client",
                                              "Remote Desktop/Frames skipped (network)=frames_skipped_network",
                                              "Remote Desktop/Frames skipped (server)=frames_skipped_server",
                                              "Remote Desktop/Encoding time=avg_encoding_time",
                                              "Remote Desktop/Frames received=",
                                              "Remote Desktop/Frames sent="}));
    // No exceptions: the charted session rows must carry exactly the captions of their columns.
    ExpectRowsShowTheirColumns(model, user, UserMetricDefs(), {});
    EXPECT_EQ(Row(model, "Remote Desktop", "Frames sent").CachedValue, "400");
    EXPECT_EQ(Row(model, "Remote Desktop", "TCP RTT").CachedValue, "31 ms");

    const TWTSProcess& process = *server->ProcessList()->FindById(100);
    model.Build(server->ProcessList()->FindById(100));
    EXPECT_EQ(MetricRows(model), (QStringList{"Performance/CPU usage=cpu", "Performance/Memory usage=memory",
                                              "Performance/Memory usage %=memory_percent",
                                              "Performance/Peak memory=", "Performance/Pagefile usage=pagefile",
                                              "Performance/Peak pagefile=", "Performance/Threads=threads",
                                              "Performance/Handles=handles"}));
    ExpectRowsShowTheirColumns(model, process, ProcessMetricDefs(), {});
    // Peak pagefile has no series and is therefore outside the column comparison, so its text is
    // checked here.
    EXPECT_EQ(Row(model, "Performance", "Peak pagefile").CachedValue, ByteSizeText(double(150 << 20)));
}

// Pins the text formats that the rows and the hero rely on, above all what becomes of zero, NaN
// and unknown codes.
TEST(InspectorFormatTest, ValueTexts)
{
    // 3 days, 4 hours and 5 minutes are 4565 minutes, or 273900000 ms.
    EXPECT_EQ(DurationText(((3 * 24 + 4) * 60 + 5) * 60000LL), "3d4h5m");
    // A zero day part is dropped, but zero hours stay, so a short duration still reads as hours
    // and minutes.
    EXPECT_EQ(DurationText(7 * 60000LL), "0h7m");
    EXPECT_EQ(DurationText(0), "");
    EXPECT_EQ(CountText(0), "");
    // The fraction is dropped before grouping: 1234.4 is written like the integer 1234.
    EXPECT_EQ(CountText(1234.4), FormatThousands(int64_t(1234)));
    EXPECT_EQ(QueueLengthText(0), "");
    EXPECT_EQ(QueueLengthText(1.5), "1.50");
    EXPECT_EQ(MillisecondsText(12.4), "12 ms");
    EXPECT_EQ(FramesPerSecondText(29.97), "30.0 fps");
    EXPECT_EQ(FigurePercentText(0), "0%");
    // A half goes up, 12.5 to 13, and not to the even neighbour 12.
    EXPECT_EQ(FigurePercentText(12.5), "13%");
    // The row format leaves a zero empty, where FigurePercentText above writes "0%". The two must
    // not be swapped.
    EXPECT_EQ(PercentText(0), "");
    // NaN is not treated like zero: it gives a visible "-%" instead of an empty cell.
    EXPECT_EQ(PercentText(std::numeric_limits<double>::quiet_NaN()), "-%");
    EXPECT_EQ(EncryptionLevelText(3), "High");
    // A level without a name shows its number, so an unfamiliar code is still readable.
    EXPECT_EQ(EncryptionLevelText(9), "9");
}
} // namespace InspectorModelTest
