// The HTML report of a server's failed logons: summary cards, charts drawn by the template's script
// from one JSON object, the ranked users and source addresses, and every attempt. User names and
// addresses here are whatever the remote side typed or sent, so every one is escaped for its place.
#pragma once

#include "Common.Report.Export.h"
#include "EventLog.FailedLogons.Analytics.h"

#include <QString>

#include <cstdint>

enum class TFailedLogonReportSection
{
    flrsSummary,
    flrsChartHourly,
    flrsChartDaily,
    flrsChartDOW,
    flrsChartFailureReasons,
    flrsTopTargetedUsers,
    flrsTopSourceIPs,
    flrsEventDetails
};

class TFailedLogonExporter
{
public:
    static TReportSectionDefs Sections();
    static QString GetTemplateDirectory();
    // Raises Exception when the template is missing or the file cannot be written.
    static void ExportToHTML(const QString& AOutputPath, const QString& ATemplatePath,
                             const TFailedLogonDataList& AEvents, const TFailedLogonSummary& ASummary,
                             const TFailedLogonAnalytics& AAnalytics, const QString& AServerName, TDateTime ADateFrom,
                             TDateTime ADateTo, int32_t AEnabledSections);
    // The filled template text, before it is saved.
    static QString BuildReport(const QString& ATemplateText, const TFailedLogonDataList& AEvents,
                               const TFailedLogonSummary& ASummary, const TFailedLogonAnalytics& AAnalytics,
                               const QString& AServerName, TDateTime ADateFrom, TDateTime ADateTo);
};

// The chart data as one JSON object without white space, safe inside a script element.
QString BuildChartDataJson(const TFailedLogonSummary& ASummary, const TFailedLogonAnalytics& AAnalytics);
// The "Failure Reason" cell: the reason of Status, then that of a different SubStatus after a blank.
QString FailureReasonColumnText(const TEventDataFailedLogon& ARecord);
