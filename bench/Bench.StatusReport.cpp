// The status report at full detail over 500 servers, 50,000 sessions and 100,000 processes: the snapshot of
// the live lists (the only part that runs on the window's thread), the texts, rows, template and file made
// from it (the part that runs on a worker), and the whole export. Beside them the naive way: every cell text
// read from the live lists and appended to an unreserved text, and every placeholder replaced with a search
// of the whole text per key, inserted rows included, all on the window's thread. The /N variants (servers)
// and the fitted complexity show how the report grows with the rows.
#include <benchmark/benchmark.h>

#include "Common.DateTime.h"
#include "Common.Report.Export.h"
#include "WTS.Columns.h"
#include "WTS.LiveLists.h"
#include "WTS.Report.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace BenchStatusReport
{
const QString TemplatePath = QStringLiteral(KORVANE_DEFAULT_DIR "/templates/status/default.html");
constexpr int SessionsPerServer = 100;
constexpr int ProcessesPerServer = 200;
constexpr int32_t AllSections = 127;

// servers online servers with their sessions and processes, made once per size.
std::shared_ptr<TWTSLiveLists> Farm(int servers)
{
    static std::map<int, std::shared_ptr<TWTSLiveLists>> made;
    auto& lists = made[servers];
    if (lists)
        return lists;
    lists = std::make_shared<TWTSLiveLists>();
    const TDateTime now = Now();
    for (int s = 0; s < servers; ++s)
    {
        TWTServer* server = lists->AddServer(QStringLiteral("RDSH%1").arg(s, 3, 10, QLatin1Char('0')),
                                             QStringLiteral("Session host <%1>").arg(s % 7));
        TWTSServerData data;
        data.CountersValid = data.SessionsValid = data.ProcessesValid = true;
        data.CPUUsage = (s * 37) % 100;
        data.MemoryUsage = uint64_t(s + 1) << 30;
        server->SetUpdateStatus(TRetrieveStatus::rsAllSucceeded);
        server->AssignFromData(data);
        TWTSUserMap users;
        for (int i = 1; i <= SessionsPerServer; ++i)
        {
            TWTSUserData user;
            user.SessionId = uint32_t(i);
            user.UserName = QStringLiteral("user%1").arg(s * SessionsPerServer + i);
            user.DomainName = QStringLiteral("HALDEN");
            user.SessionName = QStringLiteral("RDP-Tcp#%1").arg(i);
            user.ClientName = QStringLiteral("CLIENT-%1").arg(i);
            user.State = i % 5 == 0 ? 4 : 0;
            user.LogonTime = now - 0.1;
            user.LastInputTime = now - 0.001 * (i % 13);
            users[user.SessionId] = user;
        }
        server->UserList()->UpdateListFromData(&users, nullptr, 0, now);
        TWTSProcessMap processes;
        for (int i = 1; i <= ProcessesPerServer; ++i)
        {
            TWTSProcessData process;
            process.ProcessId = uint32_t(1000 + i);
            process.ProcessName = QStringLiteral("app%1.exe").arg(i % 40);
            process.SessionId = uint32_t(1 + i % SessionsPerServer);
            process.UserName = QStringLiteral("HALDEN\\user%1").arg(i);
            process.CPUUsage = i % 9;
            process.MemoryUsage = uint64_t(i) << 20;
            processes[process.ProcessId] = process;
        }
        server->ProcessList()->UpdateListFromData(&processes);
    }
    return lists;
}

void Counters(benchmark::State& state, int servers)
{
    const int rows = servers * (SessionsPerServer + ProcessesPerServer);
    state.counters["servers"] = servers;
    state.counters["rows"] = rows;
    state.SetComplexityN(rows);
}

// On the window's thread: the live lists read into the snapshot.
void BM_StatusReportSnapshot(benchmark::State& state)
{
    const auto lists = Farm(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            TStatusReportExporter::TakeSnapshot(*lists->Servers(), TReportDetailLevel::rdlFull, AllSections));
    Counters(state, int(state.range(0)));
}

// On a worker: the texts and rows made from the snapshot, the template filled in one pass and the file written.
void BM_StatusReportWorker(benchmark::State& state)
{
    const auto lists = Farm(int(state.range(0)));
    const auto snapshot = std::make_shared<const TStatusReportSnapshot>(
        TStatusReportExporter::TakeSnapshot(*lists->Servers(), TReportDetailLevel::rdlFull, AllSections));
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("report.html"));
    for (auto _ : state)
        TStatusReportExporter::WriteReport(output, TemplatePath, TStatusReportExporter::BuildContent(snapshot));
    Counters(state, int(state.range(0)));
}

// The whole report, as ExportToHTML writes it.
void BM_StatusReportExport(benchmark::State& state)
{
    const auto lists = Farm(int(state.range(0)));
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("report.html"));
    for (auto _ : state)
        TStatusReportExporter::ExportToHTML(output, TemplatePath, *lists->Servers(), TReportDetailLevel::rdlFull,
                                            AllSections);
    Counters(state, int(state.range(0)));
}

// The naive report: every cell appended to an unreserved text, every placeholder replaced by its own search
// over the whole text (which by then holds the rows), all on the window's thread.
void BM_NaiveStatusReportExport(benchmark::State& state)
{
    const auto lists = Farm(int(state.range(0)));
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("report.html"));
    const QString templateText = ReadTemplateFile(TemplatePath);
    for (auto _ : state)
    {
        QString sessions;
        QString processes;
        for (const auto& server : lists->Servers()->Items())
        {
            for (const auto& user : server->UserList()->Items())
            {
                sessions += QStringLiteral("<tr>");
                for (int column : {ucUserName, ucServer, ucSessionName, ucState, ucClientName, ucIdleTime, ucLogonTime})
                    sessions +=
                        QStringLiteral("<td>") + HtmlEscape(user->GetTextForColumn(column)) + QStringLiteral("</td>");
                sessions += QStringLiteral("</tr>\r\n");
            }
            for (const auto& process : server->ProcessList()->Items())
            {
                processes += QStringLiteral("<tr>");
                for (int column : {pcProcessName, pcServer, pcUserName, pcPid, pcCPUUsage, pcMemoryUsage})
                    processes += QStringLiteral("<td>") + HtmlEscape(process->GetTextForColumn(column)) +
                                 QStringLiteral("</td>");
                processes += QStringLiteral("</tr>\r\n");
            }
        }
        QString text = templateText;
        text.replace(QStringLiteral("{{SESSION_ROWS}}"), sessions);
        text.replace(QStringLiteral("{{PROCESS_ROWS}}"), processes);
        for (const char* key : {"REPORT_TITLE",
                                "L_SERVERS",
                                "L_SESSIONS",
                                "L_ACTIVE",
                                "L_DISCONNECTED",
                                "L_IDLE",
                                "L_SERVERS_ONLINE",
                                "L_PROCESSES",
                                "L_SERVER",
                                "L_STATE",
                                "L_CPU",
                                "L_MEMORY",
                                "L_USER",
                                "L_SESSION",
                                "L_CLIENT",
                                "L_IDLE_TIME",
                                "L_LOGON_TIME",
                                "L_PROCESS",
                                "L_PID",
                                "L_GENERATED_BY",
                                "GENERATED_AT",
                                "SERVER_COUNT",
                                "SERVERS_ONLINE",
                                "SESSIONS_TOTAL",
                                "SESSIONS_ACTIVE",
                                "SESSIONS_IDLE",
                                "SESSIONS_DISCONNECTED",
                                "PROCESS_COUNT",
                                "SESSION_NOTE",
                                "PROCESS_NOTE"})
            text.replace(QStringLiteral("{{") + QLatin1String(key) + QStringLiteral("}}"), QStringLiteral("x"));
        SaveReport(output, text);
    }
    Counters(state, int(state.range(0)));
}
} // namespace BenchStatusReport

BENCHMARK(BenchStatusReport::BM_StatusReportSnapshot)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchStatusReport::BM_StatusReportWorker)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchStatusReport::BM_StatusReportExport)
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BenchStatusReport::BM_NaiveStatusReportExport)
    ->Arg(250)
    ->Arg(500)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
