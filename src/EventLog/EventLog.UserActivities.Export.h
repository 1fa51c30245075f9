// The HTML report of a server's Remote Desktop session events: summary cards, charts drawn by the
// template's script from one JSON object, and the user, address and event tables.
#pragma once

#include "Common.Report.Export.h"
#include "EventLog.UserActivities.Analytics.h"

#include <QString>

#include <cstdint>

enum class TUserActivityReportSection
{
    uarsSummary,
    uarsChartHourly,
    uarsChartDaily,
    uarsChartDOW,
    uarsChartEventTypes,
    uarsUserStats,
    uarsClientIPs,
    uarsEventDetails
};

class TUserActivityExporter
{
public:
    static TReportSectionDefs Sections();
    static QString GetTemplateDirectory();
    // Raises Exception when the template is missing or the file cannot be written.
    static void ExportToHTML(const QString& AOutputPath, const QString& ATemplatePath,
                             const TUserActivityDataList& AEvents, const TUserActivitySummary& ASummary,
                             const TUserActivityAnalytics& AAnalytics, const QString& AServerName, TDateTime ADateFrom,
                             TDateTime ADateTo, int32_t AEnabledSections);
    // The filled template text, before it is saved.
    static QString BuildReport(const QString& ATemplateText, const TUserActivityDataList& AEvents,
                               const TUserActivitySummary& ASummary, const TUserActivityAnalytics& AAnalytics,
                               const QString& AServerName, TDateTime ADateFrom, TDateTime ADateTo);
};

// The untranslated type name the report writes for an event id; another id in decimal.
QString UserActivityReportTypeName(uint16_t eventId);
// The chart data as one JSON object without white space, safe inside a script element.
QString BuildChartDataJson(const TUserActivitySummary& ASummary, const TUserActivityAnalytics& AAnalytics);
