// The HTML report of one host's session history: the template's section blocks kept or dropped, and its
// placeholders filled with the summary figures, the inline SVG charts, the table rows and one JSON object
// of chart data for the template's scripts. User names and client addresses come from the event log, so
// every one is escaped for its place (HTML text, or a JSON string inside a script element).
#pragma once

#include "Common.Report.Export.h"
#include "SessionHistory.Analytics.h"
#include "SessionHistory.Types.h"

#include <QString>

#include <cstdint>
#include <vector>

// Bit i of a section mask stands for the section of ordinal i.
enum class TReportSection
{
    rsSummary,
    rsChartHourly,
    rsChartDayOfWeek,
    rsChartDaily,
    rsChartConcurrent,
    rsChartTimeline,
    rsChartDuration,
    rsChartTopUsers,
    rsChartState,
    rsDurationStats,
    rsDisconnectStats,
    rsClientIPs,
    rsUserStats,
    rsSessionDetails
};

// The sessions a report lists in its details and timeline, in that order; null means all in list order.
using TVisibleIndices = std::vector<int32_t>;

class TSessionHistoryExporter
{
public:
    // Indexed by TReportSection.
    static TReportSectionDefs Sections();
    static QString GetTemplateDirectory();
    static QString GetDefaultTemplatePath();

    // Raises Exception when the template is missing or the file cannot be written.
    static void ExportToHTML(const QString& AOutputPath, const QString& ATemplatePath,
                             const TSessionRecordList& ASessions, const TSessionSummary& ASummary,
                             const TSessionAnalytics& AAnalytics, const QString& AServerName, TDateTime ADateFrom,
                             TDateTime ADateTo, int32_t ASections, const TVisibleIndices* AVisibleIndices);
    // The filled template text (its sections already applied), before it is saved.
    static QString BuildReport(const QString& ATemplateText, const TSessionRecordList& ASessions,
                               const TSessionSummary& ASummary, const TSessionAnalytics& AAnalytics,
                               const QString& AServerName, TDateTime ADateFrom, TDateTime ADateTo,
                               const TVisibleIndices* AVisibleIndices);

    // One JSON object without white space, safe inside a script element.
    static QString BuildChartDataJson(const TSessionRecordList& ASessions, const TSessionAnalytics& AAnalytics,
                                      TDateTime ADateFrom, TDateTime ADateTo, const TVisibleIndices* AVisibleIndices);
    static QString BuildUserStatsRows(const TSessionAnalytics& AAnalytics);
    static QString BuildClientIPRows(const TSessionAnalytics& AAnalytics);
    static QString BuildSessionRows(const TSessionRecordList& ASessions, const TVisibleIndices* AVisibleIndices);
};

// The indices of the concurrency points the chart data keeps: every step-th point, step = count / 200 (at
// least 1), and the last one too.
std::vector<int32_t> ThinnedPointIndices(int32_t ACount);
// A date-time in the user's locale: short date and time, the time left out at exactly midnight.
QString LocaleDateTimeText(TDateTime AValue);
