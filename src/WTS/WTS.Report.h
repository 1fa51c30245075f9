// The HTML status report of every monitored server: summary counts, three SVG charts (sessions by state,
// sessions per server, CPU per server) and the server, session and process tables, each section optional,
// the long tables cut to the row limit of the detail level. It reads the live lists as they are at that
// moment; every server, user, process and client name in it is written escaped.
//
// The report is made in steps so that a caller can keep its window responsive: TakeSnapshot reads the live
// lists (on the thread that owns them) into a snapshot of plain values, which refers to nothing in the
// lists; BuildContent makes the placeholder values of it and WriteReport fills the template in one pass and
// saves the file, the long tables' rows made and written block by block, both on any thread. CollectValues
// is the first two, ExportToHTML all three.
#pragma once

#include "Common.DateTime.h"
#include "Common.Report.Export.h"
#include "General.Options.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TWTServerList;

enum class TStatusReportSection
{
    ersSummary,
    ersStates,
    ersPerServer,
    ersLoad,
    ersServers,
    ersSessions,
    ersProcesses
};

struct TServerLoad
{
    QString Name;
    int32_t Sessions = 0;
    double CPU = -1; // percent; -1 without current counters
};

// What CollectValues read: the placeholder values and the figures of the log line.
struct TStatusReportContent
{
    TReportValues Values;
    int32_t Sections = 0;
    int32_t ServerCount = 0;
    int32_t SessionsTotal = 0;
};

// A server row as the live server list held it; its texts are made from these values.
struct TStatusServerRow
{
    QString Caption;   // name and description as the server list shows them
    int32_t Badge = 0; // index into TStatusReportSnapshot::Badges
    int32_t Active = 0;
    int32_t Idle = 0;
    int32_t Disconnected = 0;
    bool Counters = false;
    double CPUUsage = 0;
    uint64_t MemoryUsage = 0;
};

// A session row as the live list held it; its texts are made from these values.
struct TStatusSessionRow
{
    int32_t Server = 0; // index into TStatusReportSnapshot::ServerCaptions
    QString UserName;
    QString SessionName;
    QString State;
    QString ClientName;
    int64_t IdleMs = 0;
    TDateTime LogonTime = 0;
};

struct TStatusProcessRow
{
    int32_t Server = 0;
    QString Name; // the live list's name text
    QString UserName;
    uint32_t ProcessId = 0;
    double CPUUsage = 0;
    uint64_t MemoryUsage = 0;
};

// What the report needs of the live lists, read at one moment.
struct TStatusReportSnapshot
{
    TStatusReportContent Content;          // every value but the session and process rows
    QStringList ServerCaptions;            // name and description as the session and process lists show them
    std::vector<TStatusServerRow> Servers; // when the table is chosen
    QStringList Badges;                    // the servers' state marks, mark-up
    // Within the row limit, when the table is chosen.
    std::vector<TStatusSessionRow> Sessions;
    std::vector<TStatusProcessRow> Processes;
    TGeneralOptions General; // the memory texts' size format
    QString UnknownUser;     // the process list's text for a process without a user
};

class TStatusReportExporter
{
public:
    TStatusReportExporter() = delete;

    static QString TemplateDir();
    static TReportSectionDefs Sections();
    static QStringList SectionCaptions();
    // [compact, standard, all].
    static QList<int32_t> PresetMasks();
    // Rows of the session and process tables at a detail level; -1 for no limit.
    static int32_t RowLimit(TReportDetailLevel detail);

    // Writes the report; a missing template or a failed write raises Exception (nothing is written for a
    // missing template).
    static void ExportToHTML(const QString& outputPath, const QString& templatePath, const TWTServerList& servers,
                             TReportDetailLevel detail, int32_t sections);
    // The per-server figures of the two server charts: at most 20, most sessions first, then highest CPU.
    static QList<TServerLoad> CollectLoad(const TWTServerList& servers);

    // On the thread that owns the live lists: the session and process rows a snapshot will take.
    static void CountRows(const TWTServerList& servers, TReportDetailLevel detail, int32_t sections, int32_t& sessions,
                          int32_t& processes);
    // Any thread: a snapshot's row storage for that many rows, its memory written once. Fresh memory costs a
    // page fault per page on its first write: prepared away from the window, the snapshot only fills it.
    static TStatusReportSnapshot PrepareSnapshot(int32_t sessions, int32_t processes);
    // On the thread that owns the live lists (cheap: plain values are copied, no text is made), into the
    // prepared storage when given (rows beyond it are added).
    static TStatusReportSnapshot TakeSnapshot(const TWTServerList& servers, TReportDetailLevel detail, int32_t sections,
                                              TStatusReportSnapshot prepared = {});
    // Any thread: the snapshot's values, with the session and process tables as mark-up sources that make
    // their rows from the snapshot while the report is written (on the writing thread).
    static TStatusReportContent BuildContent(const std::shared_ptr<const TStatusReportSnapshot>& snapshot);
    static TStatusReportContent CollectValues(const TWTServerList& servers, TReportDetailLevel detail,
                                              int32_t sections);
    static void WriteReport(const QString& outputPath, const QString& templatePath,
                            const TStatusReportContent& content);
};
