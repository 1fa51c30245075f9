// The HTML status report of every monitored server: summary counts, three SVG charts (sessions by state,
// sessions per server, CPU per server) and the server, session and process tables, each section optional,
// the long tables cut to the row limit of the detail level. It reads the live lists as they are at that
// moment; every server, user, process and client name in it is written escaped.
//
// The report is made in two steps so that a caller can keep its window responsive: CollectValues reads the
// live lists (on the thread that owns them) into ready-made placeholder values, and WriteReport fills the
// template in one pass and saves the file, which may run on a worker thread. ExportToHTML does both.
#pragma once

#include "Common.Report.Export.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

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

    static TStatusReportContent CollectValues(const TWTServerList& servers, TReportDetailLevel detail,
                                              int32_t sections);
    static void WriteReport(const QString& outputPath, const QString& templatePath,
                            const TStatusReportContent& content);
};
