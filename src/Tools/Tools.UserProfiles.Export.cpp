/*
 * Fills an HTML template with profile figures, chart data and one table row per profile.
 * ExportToHTML is the way in: it gives WriteTemplateReport the paths, the section choice and a
 * callback, and the callback runs BuildReport on the template text. BuildReport collects the
 * values by placeholder name, taking the chart data from BuildChartDataJson and the rows from
 * UserProfileReportRow, and replaces them in one go. No state is kept between calls; the summary
 * and analytics arrive ready-made and are not checked against the profile list.
 */
#include "Tools.UserProfiles.Export.h"

#include "Common.Format.h"
#include "Common.FormatUtils.h"
#include "Common.Report.Writer.h"
#include "LangChanger.Core.h"

namespace ToolsUserProfilesExport
{
// Fixed chart labels, written as they stand: none holds a quote or a backslash, and "<" followed by a
// blank cannot end the script element the data sits in.
const char* const TypeLabels[] = {"Local", "Roaming", "Temporary", "Mandatory", "Corrupted"};
const char* const SizeLabels[] = {"< 50 MB", "50 - 200 MB", "200 MB - 1 GB", "1 - 5 GB", "5 GB+"};

// Appends one member such as "inactivity":{"labels":[...],"values":...} and no comma before or
// after it, so the caller has to separate the members. Name and labels go in unescaped, which is
// why they must not hold quotes or backslashes. No brackets are written around the values here;
// AppendJsonNumbers has to supply them.
void AppendChart(QString& json, const char* name, const QStringList& labels, const TUserProfileBands& values)
{
    json += u'"' + QString::fromLatin1(name) + QStringLiteral("\":{\"labels\":[");
    for (qsizetype i = 0; i < labels.size(); ++i)
    {
        // The comma goes before each label but the first, so there is no trailing one, which JSON
        // forbids.
        if (i > 0)
            json += u',';
        json += u'"' + labels[i] + u'"';
    }
    json += QStringLiteral("],\"values\":");
    AppendJsonNumbers(json, values);
    json += u'}';
}

// Taking the array by reference with its exact size lets the compiler reject a label list whose
// length differs from UserProfileBandCount. Labels and values are paired by position, so a missing
// label would shift the meaning of the bands.
QStringList Labels(const char* const (&texts)[UserProfileBandCount])
{
    QStringList labels;
    for (const char* text : texts)
        labels << QString::fromLatin1(text);
    return labels;
}
} // namespace ToolsUserProfilesExport

using namespace ToolsUserProfilesExport;

// The order is that of TUserProfileReportSection; a new section belongs at the same place in both.
// Tags stay fixed while captions are translated on each call, so a language change shows the next
// time the list is built.
TUserProfileSectionDefs TUserProfileExporter::Sections()
{
    const auto def = [](const char* tag, const char* caption)
    {
        return TReportSectionDef::Create(QString::fromLatin1(tag), TLangChanger::T(QString::fromLatin1(caption)), false,
                                         true);
    };
    return {def("SUMMARY", LANG_TEXT("Summary cards")),
            def("CHART_TYPES", LANG_TEXT("Chart: Profile type distribution")),
            def("CHART_SIZES", LANG_TEXT("Chart: Size distribution")),
            def("CHART_INACTIVITY", LANG_TEXT("Chart: Inactivity analysis")),
            def("PROFILE_DETAILS", LANG_TEXT("Profile details table"))};
}

QString TUserProfileExporter::GetTemplateDirectory()
{
    return ReportTemplateDirectory(QStringLiteral("user_profiles"));
}

QString BuildChartDataJson(const TUserProfileAnalytics& AAnalytics)
{
    // These labels are built from the thresholds themselves, so a changed threshold changes its
    // label too: 30 gives "30+ days".
    QStringList inactivity;
    for (int32_t days : ProfileInactivityThresholds)
        inactivity << Format(QStringLiteral("%d+ days"), {days});
    QString json;
    json.reserve(320);
    json += u'{';
    AppendChart(json, "typeDistribution", Labels(TypeLabels), AAnalytics.TypeDistribution);
    json += u',';
    AppendChart(json, "sizeHistogram", Labels(SizeLabels), AAnalytics.SizeHistogram);
    json += u',';
    AppendChart(json, "inactivity", inactivity, AAnalytics.InactivityDays);
    json += u'}';
    return json;
}

// Text cells pass through HtmlEscape, because a "<" in an account name or path would otherwise
// become markup. The style class follows Loaded() while the visible text is the status, so a
// loaded roaming profile reads "Roaming" in the loaded style. An unknown last use or size leaves
// its cell empty.
QString UserProfileReportRow(const TUserProfile& AProfile)
{
    return QStringLiteral("<tr><td>") + HtmlEscape(AProfile.GetDisplayName()) + QStringLiteral("</td><td>") +
           HtmlEscape(AProfile.ServerName()) + QStringLiteral("</td><td>") + HtmlEscape(AProfile.LocalPath()) +
           QStringLiteral("</td><td>") + HtmlEscape(AProfile.GetLastUseTimeText()) +
           QStringLiteral("</td><td><span class=\"") +
           (AProfile.Loaded() ? QStringLiteral("status-loaded") : QStringLiteral("status-unloaded")) +
           QStringLiteral("\">") + HtmlEscape(AProfile.GetStatusText()) +
           QStringLiteral("</span></td><td class=\"num\">") + HtmlEscape(AProfile.GetSizeText()) +
           QStringLiteral("</td></tr>");
}

QString TUserProfileExporter::BuildReport(const QString& ATemplateText, const TUserProfileCollection& AProfiles,
                                          const TUserProfileSummary& ASummary, const TUserProfileAnalytics& AAnalytics,
                                          const QString& AServerName)
{
    TReportValues values;
    values.SetText(QStringLiteral("SERVER_NAME"), AServerName);
    values.SetText(QStringLiteral("TOTAL_PROFILES"), QString::number(ASummary.TotalProfiles));
    values.SetText(QStringLiteral("LOADED_COUNT"), QString::number(ASummary.LoadedCount));
    values.SetText(QStringLiteral("LOCAL_COUNT"), QString::number(ASummary.LocalCount));
    values.SetText(QStringLiteral("ROAMING_COUNT"), QString::number(ASummary.RoamingCount));
    values.SetText(QStringLiteral("TEMPORARY_COUNT"), QString::number(ASummary.TemporaryCount));
    values.SetText(QStringLiteral("AVG_SIZE"), FormatBytes(ASummary.AvgSizeBytes, 1, true));
    values.SetText(QStringLiteral("TOTAL_SIZE"), FormatBytes(ASummary.TotalSizeBytes, 1, true));
    values.SetText(QStringLiteral("GENERATED_AT"), ReportGeneratedAt());
    // The chart data and the rows are set as markup because escaping would turn their quotes and
    // tags into visible text. Whatever goes in this way must therefore already be fit for its
    // place, as the rows are after UserProfileReportRow.
    values.SetMarkup(QStringLiteral("CHART_DATA_JSON"), BuildChartDataJson(AAnalytics));
    QString rows;
    // About 200 characters per row is an estimate that saves reallocations; longer rows still fit.
    rows.reserve(qsizetype(AProfiles.Count()) * 200);
    for (const auto& profile : AProfiles)
        rows += UserProfileReportRow(*profile);
    values.SetMarkup(QStringLiteral("PROFILE_ROWS"), rows);
    return ReplacePlaceholders(ATemplateText, values);
}

void TUserProfileExporter::ExportToHTML(const QString& AOutputPath, const QString& ATemplatePath,
                                        const TUserProfileCollection& AProfiles, const TUserProfileSummary& ASummary,
                                        const TUserProfileAnalytics& AAnalytics, const QString& AServerName,
                                        int32_t AEnabledSections)
{
    // The callback holds references to the arguments, so it must run before this call returns.
    WriteTemplateReport(
        AOutputPath, ATemplatePath, AEnabledSections, SectionTags(TUserProfileExporter::Sections()),
        [&](const QString& text) { return BuildReport(text, AProfiles, ASummary, AAnalytics, AServerName); },
        QStringLiteral("UserProfiles"));
}
