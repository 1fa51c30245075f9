/*
 * Fills live lists with made-up servers, sessions and processes, builds status reports from them
 * and checks the result at three depths. CollectLoad and CollectValues are called on the servers
 * directly, and Value picks single placeholders out of the collected content. ExportToHTML then
 * writes whole pages from the default template into a temporary folder, where the text, the
 * escaping and the errors are checked. The last two tests render such a page, one as rich text and
 * one in a browser, and skip themselves when the screenshot folder is not set or no browser is
 * found.
 */
#include "WTS.Report.h"

#include "Common.Exception.h"
#include "Common.WorkerPools.h"
#include "HeadlessBrowser.h"
#include "TestSupport.h"
#include "WTS.LiveLists.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <optional>

#include <gtest/gtest.h>

namespace
{
// The macro has to expand to a string literal, since it is joined with the rest of the path at
// compile time.
const QString TemplatePath = QStringLiteral(KORVANE_DEFAULT_DIR "/templates/status/default.html");

// A server that answered with its sessions (state 0 active, 4 disconnected), processes and counters.
TWTServer* AddOnline(TWTSLiveLists& lists, const QString& name, int sessions, double cpu, int disconnected = 0,
                     int processes = 0, const QString& description = QString())
{
    TWTServer* server = lists.AddServer(name, description);
    TWTSServerData data;
    // All three parts are marked as valid, so the server counts as one that delivered everything,
    // even when it is given no sessions or processes.
    data.CountersValid = true;
    data.SessionsValid = true;
    data.ProcessesValid = true;
    data.CPUUsage = cpu;
    server->SetReachable(true);
    server->SetUpdateStatus(TRetrieveStatus::rsAllSucceeded);
    server->AssignFromData(data);
    TWTSUserMap users;
    for (int i = 1; i <= sessions; ++i)
    {
        TWTSUserData user;
        user.SessionId = uint32_t(i);
        user.UserName = QStringLiteral("user%1").arg(i);
        user.DomainName = QStringLiteral("HALDEN");
        user.SessionName = QStringLiteral("RDP-Tcp#%1").arg(i);
        // The first sessions are the disconnected ones: with 18 sessions and 3 disconnected, ids 1
        // to 3 get state 4 and ids 4 to 18 state 0.
        user.State = i <= disconnected ? 4 : 0;
        user.LastInputTime = Now();
        users[user.SessionId] = user;
    }
    // The list takes over the state of the whole map. A test may call this again with its own map
    // to replace the sessions made here.
    server->UserList()->UpdateListFromData(&users);
    TWTSProcessMap processMap;
    for (int i = 1; i <= processes; ++i)
    {
        TWTSProcessData process;
        // Process ids start at 1001, apart from the session ids. All processes belong to session
        // 1, also when the server has no sessions.
        process.ProcessId = uint32_t(1000 + i);
        process.ProcessName = QStringLiteral("app%1.exe").arg(i);
        process.SessionId = 1;
        processMap[process.ProcessId] = process;
    }
    server->ProcessList()->UpdateListFromData(&processMap);
    return server;
}

// A server whose update failed. No data is assigned to it, so it has neither sessions nor a CPU
// reading, which the report has to cope with.
TWTServer* AddNotResponding(TWTSLiveLists& lists, const QString& name)
{
    TWTServer* server = lists.AddServer(name, QString());
    server->SetReachable(false);
    server->SetUpdateStatus(TRetrieveStatus::rsAllFailed);
    return server;
}

// What the placeholder is filled with; nothing when the content has no value for it.
std::optional<QString> Value(const TStatusReportContent& content, const char* name)
{
    const QString key = QString::fromLatin1(name);
    // A value can be held as text or as a source. Nothing is returned only when both are missing,
    // which keeps a section that was left out apart from one that is filled with an empty text.
    if (!content.Values.Find(key) && !content.Values.FindSource(key))
        return std::nullopt;
    // Goes through the placeholder replacement, so a source is turned into its full text and both
    // kinds can be compared as strings.
    return ReplacePlaceholders(QStringLiteral("{{") + key + QStringLiteral("}}"), content.Values);
}

int Count(const QString& text, const QString& part)
{
    return int(text.count(part));
}

// A file that cannot be opened gives an empty string, just like an empty file, so a caller that
// relies on the content has to check for that first.
QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Bits 0 to 6 set, one for each of the seven sections: 1 + 2 + 4 + 8 + 16 + 32 + 64.
constexpr int32_t AllSections = 127;

// A stopped clock for the test's scope.
class TClockGuard
{
public:
    // SetClock hands back the clock it replaces. The destructor reinstates it, also when a failed
    // ASSERT leaves the test early, so later tests get their own time again.
    explicit TClockGuard(const QDateTime& now) : FPrevious(SetClock(std::make_shared<TManualClock>(now))) {}
    ~TClockGuard() { SetClock(FPrevious); }
    // A copy would put the previous clock back a second time, at the end of its own scope.
    TClockGuard(const TClockGuard&) = delete;
    TClockGuard& operator=(const TClockGuard&) = delete;

private:
    std::shared_ptr<IClock> FPrevious;
};
} // namespace

TEST(StatusReport, SectionsAndPresetMasks)
{
    // With the bits counted in the order of the tags below, 23 is 1 + 2 + 4 + 16: the summary, the
    // first two charts and the servers. 63 leaves out the processes alone, and 127 is everything.
    EXPECT_EQ(TStatusReportExporter::PresetMasks(), QList<int32_t>({23, 63, 127}));
    EXPECT_EQ(
        SectionTags(TStatusReportExporter::Sections()),
        QStringList({"SUMMARY", "CHART_STATES", "CHART_PER_SERVER", "CHART_LOAD", "SERVERS", "SESSIONS", "PROCESSES"}));
    // Index 3 is the place of CHART_LOAD in the tags above, so captions and tags have to keep the
    // same order.
    EXPECT_EQ(TStatusReportExporter::SectionCaptions().value(3), QStringLiteral("CPU per server"));
}

TEST(StatusReport, LoadKeepsTheTwentyBusiestServersAndTiesGoByCPU)
{
    // S01 to S20 get as many sessions as their number and the same CPU load of 10, so among them
    // the session count alone decides.
    TWTSLiveLists lists;
    for (int i = 1; i <= 20; ++i)
        AddOnline(lists, QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0')), i, 10);
    // Together with S20 there are now three servers with 20 sessions. Their CPU loads of 80, 10
    // and 5 give the order expected below.
    AddOnline(lists, QStringLiteral("TIE-LOW"), 20, 5);
    AddOnline(lists, QStringLiteral("TIE-HIGH"), 20, 80);
    AddNotResponding(lists, QStringLiteral("DOWN"));
    const QList<TServerLoad> load = TStatusReportExporter::CollectLoad(*lists.Servers());
    ASSERT_EQ(load.size(), 20);
    EXPECT_EQ(load[0].Name, QStringLiteral("TIE-HIGH"));
    EXPECT_EQ(load[1].Name, QStringLiteral("S20"));
    EXPECT_EQ(load[2].Name, QStringLiteral("TIE-LOW"));
    // Of 23 servers 20 stay: the three with 20 sessions, then S19 down to S03, which are 17. S02,
    // S01 and DOWN fall off the end.
    EXPECT_EQ(load[19].Name, QStringLiteral("S03"));
    EXPECT_DOUBLE_EQ(load[0].CPU, 80);

    // Below the limit nothing is dropped. DOWN was added first but has no sessions, so it moves
    // behind UP.
    TWTSLiveLists few;
    AddNotResponding(few, QStringLiteral("DOWN"));
    AddOnline(few, QStringLiteral("UP"), 2, 12.5);
    const QList<TServerLoad> two = TStatusReportExporter::CollectLoad(*few.Servers());
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[1].Name, QStringLiteral("DOWN"));
    EXPECT_EQ(two[1].Sessions, 0);
    EXPECT_EQ(two[1].CPU, -1) << "a server without counters is a bar without reading";
}

TEST(StatusReport, TheRowLimitFollowsTheDetailLevel)
{
    TWTSLiveLists lists;
    AddOnline(lists, QStringLiteral("A"), 18, 20, 3, 4);
    // The sessions are split over two servers, 18 and 12, so that the limit is seen to count
    // across the report. A limit of 25 for each server would let all 30 rows through.
    AddOnline(lists, QStringLiteral("B"), 12, 40);
    struct TCase
    {
        TReportDetailLevel Detail;
        int Rows;
        const char* Note;
    };
    const TCase cases[] = {
        {TReportDetailLevel::rdlCompact, 25, "Showing 25 of 30 rows. Choose a fuller detail level for the rest."},
        {TReportDetailLevel::rdlStandard, 30, ""},
        {TReportDetailLevel::rdlFull, 30, ""},
    };
    for (const TCase& c : cases)
    {
        const TStatusReportContent content =
            TStatusReportExporter::CollectValues(*lists.Servers(), c.Detail, AllSections);
        // An ASSERT, because the lines below dereference the value and must not run without one.
        ASSERT_TRUE(Value(content, "SESSION_ROWS"));
        // Each row ends with this text, so counting it counts the rows.
        EXPECT_EQ(Count(*Value(content, "SESSION_ROWS"), QStringLiteral("</tr>\r\n")), c.Rows);
        EXPECT_EQ(*Value(content, "SESSION_NOTE"), QString::fromLatin1(c.Note));
        // The totals describe the farm and not the table: they stay at 30 and 3 when the compact
        // report shows 25 rows.
        EXPECT_EQ(*Value(content, "SESSIONS_TOTAL"), QStringLiteral("30"));
        EXPECT_EQ(*Value(content, "SESSIONS_DISCONNECTED"), QStringLiteral("3"));
        EXPECT_EQ(*Value(content, "PROCESS_COUNT"), QStringLiteral("4"));
        // Four processes fit within every limit. The note is then empty but still present, so its
        // placeholder is filled.
        EXPECT_EQ(*Value(content, "PROCESS_NOTE"), QString());
    }
}

// A large table is written in parts side by side: every row once, in the list's order, across the parts, also when
// there are more parts than are made ahead of the writing (two per thread of 2,048 rows each).
TEST(StatusReport, LargeTablesKeepEveryRowOnceInOrder)
{
    // A few parts' worth, and more parts than are made ahead.
    for (const int rowCount : {5000, 2048 * (2 * ComputePool().maxThreadCount() + 3) + 7})
    {
        // 5000 rows make three parts: 2048, 2048 and 904. The second size follows the machine:
        // with 4 threads it is 2048 * 11 + 7 = 22535 rows, so 12 parts where 8 are made ahead, and
        // the last part holds just 7 rows.
        TWTSLiveLists lists;
        // Sessions and processes both get rowCount entries, so one run covers both tables.
        AddOnline(lists, QStringLiteral("A"), rowCount, 20, 0, rowCount);
        const TStatusReportContent content =
            TStatusReportExporter::CollectValues(*lists.Servers(), TReportDetailLevel::rdlFull, AllSections);
        const struct
        {
            const char* Value;
            // Builds the whole cell with its tags. Without the closing tag, user1 would also match
            // inside user10.
            QString (*Cell)(int);
        } tables[] = {{"SESSION_ROWS", [](int i) { return QStringLiteral("<td>user%1</td>").arg(i); }},
                      {"PROCESS_ROWS", [](int i) { return QStringLiteral("<td>app%1.exe</td>").arg(i); }}};
        for (const auto& table : tables)
        {
            const std::optional<QString> rows = Value(content, table.Value);
            ASSERT_TRUE(rows) << table.Value;
            EXPECT_EQ(Count(*rows, QStringLiteral("</tr>\r\n")), rowCount) << table.Value;
            // The list sorts neither: its rows come in the order of their ids, 1 to rowCount.
            qsizetype at = 0;
            for (int i = 1; i <= rowCount; ++i)
            {
                const QString cell = table.Cell(i);
                const qsizetype found = rows->indexOf(cell, at);
                // The search starts behind the previous cell, so a row that is missing or came too
                // early gives -1 and fails. Together with the row count above this shows that each
                // row is there once and in order.
                ASSERT_GE(found, at) << table.Value << ": row " << i << " missing or out of order";
                at = found + cell.size();
            }
        }
    }
}

TEST(StatusReport, SectionsLeftOutAreNotFilledAndNoSessionsLeaveTheStatesChartEmpty)
{
    TWTSLiveLists lists;
    AddOnline(lists, QStringLiteral("A"), 0, 20);
    AddNotResponding(lists, QStringLiteral("B"));
    // Clears the one bit of the sessions section and leaves the other six set.
    const int32_t withoutSessions = AllSections & ~(1 << int(TStatusReportSection::ersSessions));
    const TStatusReportContent content =
        TStatusReportExporter::CollectValues(*lists.Servers(), TReportDetailLevel::rdlFull, withoutSessions);
    // The value must be absent here, not empty: an unselected section is not collected at all.
    EXPECT_FALSE(Value(content, "SESSION_ROWS"));
    EXPECT_FALSE(Value(content, "SESSION_NOTE"));
    // The chart's own section is still selected, so its placeholder has a value, though an empty
    // one as there is nothing to draw.
    ASSERT_TRUE(Value(content, "CHART_STATES"));
    EXPECT_EQ(*Value(content, "CHART_STATES"), QString()) << "no sessions at all";
    EXPECT_EQ(*Value(content, "SERVERS_ONLINE"), QStringLiteral("1"));
    const QString rows = Value(content, "SERVER_ROWS").value_or(QString());
    EXPECT_TRUE(rows.startsWith(QStringLiteral("<tr><td>A</td><td><span class=\"pill ok\">Online</span></td>")))
        << rows.toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("<tr><td>B</td><td><span class=\"pill bad\">Not responding</span>")));
    // Five number cells for each of the two servers. The one that did not respond gets its cells
    // as well, which keeps the columns aligned.
    EXPECT_EQ(Count(rows, QStringLiteral("<td class=\"num\">")), 10);
}

// The rows are made away from the live lists, from the values a snapshot copied: every cell must still be
// the text that the session and process lists show in that column.
TEST(StatusReport, TheRowsHoldTheLiveListsTexts)
{
    // The idle time depends on the current time, and the expected texts are made after the report.
    // With a running clock the two could differ.
    const TClockGuard clock(QDateTime(QDate(2026, 3, 29), QTime(14, 7, 30)));
    TWTSLiveLists lists;
    // No sessions or processes yet: both lists are filled below with cases that are harder to
    // format.
    TWTServer* server = AddOnline(lists, QStringLiteral("RDSH01"), 0, 10, 0, 0, QStringLiteral("Floor <2>"));
    TWTSUserMap users;
    // A TDateTime counts in days, so 0.25 below is six hours ago (08:07:30), 3.5 is three and a
    // half days ago and +0.1 lies 2 hours 24 minutes ahead.
    const TDateTime now = Now();
    const struct
    {
        const char* User;
        TDateTime LastInput;
        TDateTime Logon;
        uint32_t State;
    } sessions[] = {
        {"anna", now - 0.25, EncodeDateTime(2026, 3, 29, 9, 15), 0},
        {"", 0, 0, 4},                                                         // no input, no logon time
        {"o'neil&co", now + 0.1, EncodeDateTime(2025, 12, 31, 23, 59, 59), 0}, // input "in the future"
        {"bert", now - 3.5, EncodeDateTime(1999, 1, 2, 0, 0, 1), 4},
    };
    uint32_t id = 0;
    for (const auto& c : sessions)
    {
        TWTSUserData user;
        user.SessionId = ++id;
        user.UserName = QString::fromUtf8(c.User);
        user.SessionName = QStringLiteral("RDP-Tcp#%1").arg(id);
        // The angle brackets make a cell that was not escaped differ from the expected text.
        user.ClientName = QStringLiteral("PC<%1>").arg(id);
        user.StateStr = c.State == 0 ? QStringLiteral("Active") : QStringLiteral("Disconnected");
        user.State = c.State;
        user.LastInputTime = c.LastInput;
        user.LogonTime = c.Logon;
        users[user.SessionId] = user;
    }
    server->UserList()->UpdateListFromData(&users);
    TWTSProcessMap processes;
    const struct
    {
        uint32_t Pid;
        const char* User;
        double CPU;
        // Covers empty, tiny and large readings. The ull suffix is needed because 3 << 30 is
        // 3221225472, more than an int can hold.
        uint64_t Memory;
    } processCases[] = {{0, "", 0, 0}, {4, "SYSTEM", 0.004, 1536}, {1200, "HALDEN\\anna", 87.456, 3ull << 30}};
    for (const auto& c : processCases)
    {
        TWTSProcessData process;
        process.ProcessId = c.Pid;
        process.ProcessName = QStringLiteral("app<%1>.exe").arg(c.Pid);
        process.UserName = QString::fromUtf8(c.User);
        process.CPUUsage = c.CPU;
        process.MemoryUsage = c.Memory;
        processes[process.ProcessId] = process;
    }
    server->ProcessList()->UpdateListFromData(&processes);

    const TStatusReportContent content =
        TStatusReportExporter::CollectValues(*lists.Servers(), TReportDetailLevel::rdlFull, AllSections);
    // Builds the expected rows from the lists' own column texts: the plain cells first, then the
    // number cells, each in the order given. It is generic so that users, processes and servers
    // can all be passed.
    const auto expectedRows =
        [](const auto& items, std::initializer_list<int> plain, std::initializer_list<int> numbers)
    {
        QString rows;
        for (const auto& item : items)
        {
            rows += QStringLiteral("<tr>");
            for (int column : plain)
                rows += QStringLiteral("<td>") + HtmlEscape(item->GetTextForColumn(column)) + QStringLiteral("</td>");
            for (int column : numbers)
                rows += QStringLiteral("<td class=\"num\">") + HtmlEscape(item->GetTextForColumn(column)) +
                        QStringLiteral("</td>");
            rows += QStringLiteral("</tr>\r\n");
        }
        return rows;
    };
    ASSERT_TRUE(Value(content, "SESSION_ROWS"));
    // The column order here is the order of the cells in the report, so moving a column in the
    // table means changing it here too.
    EXPECT_EQ(*Value(content, "SESSION_ROWS"),
              expectedRows(server->UserList()->Items(), {ucUserName, ucServer, ucSessionName, ucState, ucClientName},
                           {ucIdleTime, ucLogonTime}));
    ASSERT_TRUE(Value(content, "PROCESS_ROWS"));
    EXPECT_EQ(*Value(content, "PROCESS_ROWS"),
              expectedRows(server->ProcessList()->Items(), {pcProcessName, pcServer, pcUserName},
                           {pcPid, pcCPUUsage, pcMemoryUsage}));
    ASSERT_TRUE(Value(content, "SERVER_ROWS"));
    const QString serverRow = expectedRows(lists.Servers()->Items(), {scServer}, {});
    // The status cell stands between the name and the numbers and is no plain list text, so the
    // row is joined from two halves. chopped(7) takes the closing "</tr>\r\n" off the first and
    // mid(4) the opening "<tr>" off the second. This works because there is just one server.
    EXPECT_EQ(*Value(content, "SERVER_ROWS"),
              serverRow.chopped(7) + QStringLiteral("<td><span class=\"pill ok\">Online</span></td>") +
                  expectedRows(lists.Servers()->Items(), {},
                               {scSessions, scActiveUsers, scDisconnectedUsers, scCPUUsage, scMemoryUsage})
                      .mid(4));
}

TEST(StatusReport, WritesTheTemplateWithEveryNameEscaped)
{
    TWTSLiveLists lists;
    TWTServer* server =
        AddOnline(lists, QStringLiteral("RDSH<01>"), 2, 33, 1, 2, QStringLiteral("\"><script>alert(1)</script>"));
    // Replaces the two sessions from AddOnline with a single one, which is why the log line below
    // speaks of 1 sessions.
    TWTSUserMap users;
    TWTSUserData user;
    user.SessionId = 7;
    user.UserName = QStringLiteral("</td><img src=x onerror=alert(2)>");
    user.ClientName = QStringLiteral("o'neil&co");
    users[7] = user;
    server->UserList()->UpdateListFromData(&users);
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("report.html"));
    // Has to exist before the export starts, as the line it should catch is logged during the
    // export.
    TestSupport::TLogCapture log(TLogLevel::llInfo);
    TStatusReportExporter::ExportToHTML(output, TemplatePath, *lists.Servers(), TReportDetailLevel::rdlFull,
                                        AllSections);
    const QString html = ReadAll(output);
    // Without this check the searches for unwanted markup below would all succeed on an empty
    // text.
    ASSERT_FALSE(html.isEmpty());
    // The template brings no script or image of its own, so a hit here or in the next check could
    // only come from a name.
    EXPECT_FALSE(html.contains(QStringLiteral("<script")));
    EXPECT_FALSE(html.contains(QStringLiteral("<img")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;/td&gt;&lt;img src=x onerror=alert(2)&gt;")));
    EXPECT_TRUE(html.contains(QStringLiteral("o&#39;neil&amp;co"))) << "quotes escaped too";
    EXPECT_TRUE(html.contains(QStringLiteral("RDSH&lt;01&gt;")));
    EXPECT_FALSE(html.contains(QStringLiteral("{{"))) << "every placeholder of the template is filled";
    // One for each chart. The states chart needs at least one session, otherwise its placeholder
    // stays empty and the count would be 2.
    EXPECT_EQ(Count(html, QStringLiteral("<svg")), 3);
    const QStringList lines = log.Finish();
    EXPECT_TRUE(
        lines.join(u'\n').contains(QStringLiteral("Status report exported to %1 (1 servers, 1 sessions)").arg(output)))
        << lines.join(u'\n').toStdString();
}

TEST(StatusReport, AMissingTemplateWritesNothingAndAFailedSaveRaises)
{
    TWTSLiveLists lists;
    AddOnline(lists, QStringLiteral("A"), 1, 5);
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("report.html"));
    const QString missing = dir.filePath(QStringLiteral("none.html"));
    // Written out instead of using EXPECT_THROW because the message is compared too. FAIL leaves
    // the test if nothing is thrown.
    try
    {
        TStatusReportExporter::ExportToHTML(output, missing, *lists.Servers(), TReportDetailLevel::rdlFull, 127);
        FAIL() << "no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Report template not found: ") + missing);
    }
    // The missing template has to be noticed without leaving a file at the output path, not even
    // an empty one.
    EXPECT_FALSE(QFile::exists(output));
    // The template exists this time and the target folder does not, so the exception must come
    // from saving.
    EXPECT_THROW(TStatusReportExporter::ExportToHTML(dir.filePath(QStringLiteral("no/such/dir/r.html")), TemplatePath,
                                                     *lists.Servers(), TReportDetailLevel::rdlFull, 127),
                 Exception);
}

// With KORVANE_SCREENSHOTS set: a report of a small farm rendered as a rich-text page.
TEST(StatusReport, Screenshot)
{
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KORVANE_SCREENSHOTS is not set";
    TWTSLiveLists lists;
    AddOnline(lists, QStringLiteral("LON-RDSH01"), 6, 41.5, 2, 3, QStringLiteral("London <farm>"));
    AddOnline(lists, QStringLiteral("MUC-RDSH01"), 3, 12, 1, 2);
    AddNotResponding(lists, QStringLiteral("MUC-RDSH02"));
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("report.html"));
    TStatusReportExporter::ExportToHTML(output, TemplatePath, *lists.Servers(), TReportDetailLevel::rdlFull,
                                        AllSections);
    // Qt's rich text knows just a part of HTML and CSS, so the picture is for looking at. The test
    // itself checks that the files could be saved.
    QTextDocument document;
    document.setHtml(ReadAll(output));
    document.setTextWidth(900);
    // The height is a fraction and int() cuts it off, so one more pixel keeps the last line whole:
    // 1200.4 gives 1201.
    QImage image(900, int(document.size().height()) + 1, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.drawContents(&painter);
    // The painter has to be finished with the image before the image is saved.
    painter.end();
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("status-report.png"))));
    // The report itself, for a look in a browser.
    QFile::remove(QDir(folder).filePath(QStringLiteral("status-report.html")));
    // QFile::copy does not overwrite an existing file, so without the removal above a second run
    // would fail here.
    EXPECT_TRUE(QFile::copy(output, QDir(folder).filePath(QStringLiteral("status-report.html"))));
}

// The report as a browser shows it: names stay text and no script of theirs runs; the charts' texts are
// not clipped (long, turned server names, a legend with large counts) and the donut's hole is the card's
// colour.
TEST(StatusReport, InTheBrowserNamesStayTextAndTheChartsShowWhole)
{
    if (TestSupport::HeadlessBrowserPath().isEmpty())
        GTEST_SKIP() << "no chromium installed";
    // Each name tries another way out of its place: a script element, the end of an attribute, the
    // end of the svg, and quotes with a ready-made entity that must appear as typed. The last one
    // is harmless but long, to test the room for chart labels.
    const QStringList names = {QStringLiteral("<script>document.title='pwned'</script>"),
                               QStringLiteral("\"><img src=x onerror=alert(1)>"),
                               QStringLiteral("</svg><b id=\"inj\">x</b>"), QStringLiteral("O'Brien & \"Co\" &amp;"),
                               QStringLiteral("rdsh-session-host-42.branch-office.halden.corp")};
    TWTSLiveLists lists;
    // The five servers get 4, 7, 10, 13 and 16 sessions and a CPU load of 10, 27, 44, 61 and 78.
    // Each takes the next server's name as its description, the last one the first name, so every
    // name is tried in both places.
    for (int i = 0; i < names.size(); ++i)
        AddOnline(lists, names[i], 4 + i * 3, 10 + i * 17, 2 + i * 2, 1, names[(i + 1) % names.size()]);
    // A name that already looks escaped. It must show with its &lt; and &gt; as text and not turn
    // into angle brackets.
    AddNotResponding(lists, QStringLiteral("&lt;MUC-RDSH02&gt;"));
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("status.html"));
    TStatusReportExporter::ExportToHTML(output, TemplatePath, *lists.Servers(), TReportDetailLevel::rdlFull,
                                        AllSections);
    const QString copy = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (!copy.isEmpty())
    {
        QFile::remove(copy + QStringLiteral("/status-report.html"));
        QFile::copy(output, copy + QStringLiteral("/status-report.html"));
    }

    const TestSupport::TBrowserPage page = TestSupport::LoadInHeadlessBrowser(output);
    ASSERT_TRUE(page.Loaded) << page.Failure.toStdString();
    // A script or an image handler that ran or failed could leave a message here, so the console
    // has to stay empty.
    EXPECT_TRUE(page.Console.isEmpty()) << page.Console.join(u'\n').toStdString();
    EXPECT_FALSE(page.Dom.contains(QStringLiteral("<script")));
    // Traces that the names would leave if they were read as markup: an image, a bold element with
    // an id, and the title set by the first name's script.
    for (const char* element : {"<img", "<b id", "pwned</title>"})
        EXPECT_FALSE(page.Dom.contains(QString::fromLatin1(element))) << element;
    EXPECT_EQ(page.Dom.count(QStringLiteral("<svg")), 3);
    // The closing tag is not part of the search, so more text may follow the name in its cell.
    // DomText gives the name in the form in which the page's DOM is written out.
    for (const QString& name : names + QStringList{QStringLiteral("&lt;MUC-RDSH02&gt;")})
        EXPECT_TRUE(page.Dom.contains(QStringLiteral("<td>") + TestSupport::DomText(name)))
            << "the server table's first cell: " << name.toStdString();

    // The page is loaded a second time to measure it as laid out: the clipped texts, the donut's
    // hole and the grid labels.
    const TestSupport::TBrowserPage layout = TestSupport::LoadReportLayout(output);
    ASSERT_TRUE(layout.Loaded) << layout.Failure.toStdString();
    EXPECT_TRUE(layout.Layout.value(QStringLiteral("cut")).toArray().isEmpty())
        << "clipped chart texts: "
        << QJsonDocument(layout.Layout.value(QStringLiteral("cut")).toArray())
               .toJson(QJsonDocument::Compact)
               .toStdString();
    const QJsonArray holes = layout.Layout.value(QStringLiteral("holes")).toArray();
    // One donut in the report, so one hole. An ASSERT, because the next line reads the first
    // element.
    ASSERT_EQ(holes.size(), 1);
    EXPECT_EQ(holes[0].toObject().value(QStringLiteral("fill")), holes[0].toObject().value(QStringLiteral("card")));
    // The CPU chart's grid: whole percentages, distinct.
    const QJsonArray grids = layout.Layout.value(QStringLiteral("grids")).toArray();
    ASSERT_EQ(grids.size(), 1);
    QStringList labels;
    for (const auto& label : grids[0].toArray())
        labels << label.toString();
    // With 78 as the highest reading the grid goes up in steps of 20 and ends at 60, since a line
    // at 80 would lie above the busiest bar.
    EXPECT_EQ(labels.join(u' '), QStringLiteral("0 20 40 60")) << "the busiest server reads 78 %";
}
