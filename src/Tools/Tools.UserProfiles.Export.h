// The HTML report of user profiles: summary cards, three charts that the template's script draws from
// one JSON object, and the profile table. Names and paths come from the servers, so every one is escaped.
#pragma once

#include "Common.Report.Export.h"
#include "Tools.UserProfiles.Analytics.h"
#include "Tools.UserProfiles.Types.h"

#include <QString>

#include <cstdint>

enum class TUserProfileReportSection
{
    uprsSummary,
    uprsChartTypes,
    uprsChartSizes,
    uprsChartInactivity,
    uprsProfileDetails
};

using TUserProfileSectionDefs = TReportSectionDefs;

class TUserProfileExporter
{
public:
    static TUserProfileSectionDefs Sections();
    static QString GetTemplateDirectory();
    // Raises Exception when the template is missing or the file cannot be written.
    static void ExportToHTML(const QString& AOutputPath, const QString& ATemplatePath,
                             const TUserProfileCollection& AProfiles, const TUserProfileSummary& ASummary,
                             const TUserProfileAnalytics& AAnalytics, const QString& AServerName,
                             int32_t AEnabledSections);
    // The filled template text, before it is saved.
    static QString BuildReport(const QString& ATemplateText, const TUserProfileCollection& AProfiles,
                               const TUserProfileSummary& ASummary, const TUserProfileAnalytics& AAnalytics,
                               const QString& AServerName);
};

// The chart data as one JSON object without white space: "typeDistribution", "sizeHistogram" and
// "inactivity", each with its five labels and values.
QString BuildChartDataJson(const TUserProfileAnalytics& AAnalytics);
// One table row of the report.
QString UserProfileReportRow(const TUserProfile& AProfile);
