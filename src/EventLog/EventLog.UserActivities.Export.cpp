/*
 * Turns session events and their figures into an HTML report. ExportToHTML gives the shared
 * template writer a callback, through which BuildReport fills the placeholders: single figures as
 * text, the charts as one JSON object, the tables as finished rows. The figures are taken as
 * given, so the summary and analytics must come from the same events as the list, or the cards,
 * charts and tables disagree.
 */
#include "EventLog.UserActivities.Export.h"

#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.Report.Writer.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <QFile>

// The entries stand in the order of TUserActivityReportSection, and ExportToHTML passes their tags
// to the writer next to the enabled-sections value. Keep list and enum in step when a section is
// added.
TReportSectionDefs TUserActivityExporter::Sections()
{
    // Only the caption is translated, at each call; the tag stays fixed because it identifies the
    // section.
    const auto def = [](const char* tag, const char* caption)
    {
        return TReportSectionDef::Create(QString::fromLatin1(tag), TLangChanger::T(QString::fromLatin1(caption)), false,
                                         true);
    };
    return {def("SUMMARY", LANG_TEXT("Summary cards")),
            def("CHART_HOURLY", LANG_TEXT("Chart: Events by hour")),
            def("CHART_DAILY", LANG_TEXT("Chart: Daily activity")),
            def("CHART_DOW", LANG_TEXT("Chart: Events by day of week")),
            def("CHART_EVENT_TYPES", LANG_TEXT("Chart: Event types")),
            def("USER_STATS", LANG_TEXT("User statistics table")),
            def("CLIENT_IPS", LANG_TEXT("Client addresses table")),
            def("EVENT_DETAILS", LANG_TEXT("Event details table"))};
}

QString TUserActivityExporter::GetTemplateDirectory()
{
    return ReportTemplateDirectory(QStringLiteral("user_activities"));
}

// The names stand in the order of UserActivityTypeIndex and equal the eventTypes labels in the
// chart data, so table and chart use the same words whatever the dialog's language. An id with
// index -1 becomes its decimal number.
QString UserActivityReportTypeName(uint16_t eventId)
{
    static const char* const names[] = {"Logon", "Logoff", "Disconnect", "Reconnect"};
    const int type = UserActivityTypeIndex(eventId);
    return type >= 0 ? QString::fromLatin1(names[type]) : QString::number(eventId);
}

// The object is put together by hand, so each literal must close what an earlier one opened. The
// template's script reads the members by name; a key renamed here has to be renamed there too.
QString BuildChartDataJson(const TUserActivitySummary&, const TUserActivityAnalytics& AAnalytics)
{
    QString json;
    // Only an estimate to save reallocations: 30 days and 20 users reserve 1024 + 720 + 960 = 2704
    // characters, and the string still grows if that is too little.
    json.reserve(1024 + 24 * AAnalytics.DailyLabels.size() + 48 * qsizetype(AAnalytics.UserStats.size()));
    json += QStringLiteral("{\"hourly\":");
    AppendJsonNumbers(json, AAnalytics.Hourly);
    json += QStringLiteral(",\"dow\":");
    AppendJsonNumbers(json, AAnalytics.DOW);
    json += QStringLiteral(",\"daily\":{\"labels\":");
    AppendJsonStrings(json, AAnalytics.DailyLabels);
    json += QStringLiteral(",\"values\":");
    AppendJsonNumbers(json, AAnalytics.DailyValues);
    // The labels stand in the order of the type indexes 0 to 3.
    json +=
        QStringLiteral("},\"eventTypes\":{\"labels\":[\"Logon\",\"Logoff\",\"Disconnect\",\"Reconnect\"],\"values\":");
    AppendJsonNumbers(json, AAnalytics.EventTypeCounts);
    json += QStringLiteral("},\"topUsers\":{\"labels\":");
    // Labels and values are parallel arrays, so both lists are filled in one pass: the user at
    // position 3 owns the count at position 3.
    QStringList users;
    std::vector<int32_t> counts;
    for (const TUserActivityUserStat& stat : AAnalytics.UserStats)
    {
        users.append(stat.User);
        counts.push_back(stat.EventCount);
    }
    AppendJsonStrings(json, users);
    json += QStringLiteral(",\"values\":");
    AppendJsonNumbers(json, counts);
    json += QStringLiteral("}}");
    return json;
}

QString TUserActivityExporter::BuildReport(const QString& ATemplateText, const TUserActivityDataList& AEvents,
                                           const TUserActivitySummary& ASummary,
                                           const TUserActivityAnalytics& AAnalytics, const QString& AServerName,
                                           TDateTime ADateFrom, TDateTime ADateTo)
{
    TReportValues values;
    values.SetText(QStringLiteral("SERVER_NAME"), AServerName);
    values.SetText(QStringLiteral("DATE_FROM"), ReportDateText(ADateFrom));
    values.SetText(QStringLiteral("DATE_TO"), ReportDateText(ADateTo));
    values.SetText(QStringLiteral("TOTAL_EVENTS"), QString::number(ASummary.TotalEvents));
    values.SetText(QStringLiteral("UNIQUE_USERS"), QString::number(ASummary.UniqueUsers));
    values.SetText(QStringLiteral("LOGON_COUNT"), QString::number(ASummary.LogonCount));
    values.SetText(QStringLiteral("LOGOFF_COUNT"), QString::number(ASummary.LogoffCount));
    values.SetText(QStringLiteral("DISCONNECT_COUNT"), QString::number(ASummary.DisconnectCount));
    values.SetText(QStringLiteral("RECONNECT_COUNT"), QString::number(ASummary.ReconnectCount));
    values.SetText(QStringLiteral("GENERATED_AT"), ReportGeneratedAt());
    // The JSON goes in as markup because its quotes must reach the script unchanged.
    values.SetMarkup(QStringLiteral("CHART_DATA_JSON"), BuildChartDataJson(ASummary, AAnalytics));

    // Rows are inserted as markup, so names and addresses pass HtmlEscape here, cell by cell; a
    // raw "<" in one would otherwise break the table. Numbers need no escaping.
    QString rows;
    for (const TClientIPStat& stat : AAnalytics.ClientIPs)
        rows += QStringLiteral("<tr><td>") + HtmlEscape(stat.Address) + QStringLiteral("</td><td>") +
                QString::number(stat.SessionCount) + QStringLiteral("</td><td>") + HtmlEscape(stat.Users) +
                QStringLiteral("</td></tr>");
    values.SetMarkup(QStringLiteral("CLIENT_IP_ROWS"), rows);

    // The same string serves all three tables; without clearing it the client address rows would
    // appear again among the users.
    rows.clear();
    for (const TUserActivityUserStat& stat : AAnalytics.UserStats)
        rows += QStringLiteral("<tr><td>") + HtmlEscape(stat.User) + QStringLiteral("</td><td>") +
                QString::number(stat.EventCount) + QStringLiteral("</td></tr>");
    values.SetMarkup(QStringLiteral("USER_STATS_ROWS"), rows);

    rows.clear();
    // The count is widened before the multiplication, which keeps a 64-bit build from overflowing
    // int: 20 million events at 120 characters already exceed its range.
    rows.reserve(qsizetype(AEvents.Count()) * 120);
    for (int32_t i = 0; i < AEvents.Count(); ++i)
    {
        const TEventDataBase* event = AEvents.GetItem(i);
        // The fixed date pattern makes the report independent of the user's locale, unlike the
        // dialog's time column. Rows keep the order of the list, not the sort order of the tree.
        rows += QStringLiteral("<tr><td>") + HtmlEscape(UserActivityReportTypeName(event->EventID)) +
                QStringLiteral("</td><td>") +
                DateTimeToQDateTime(event->GetTimeCreatedAsDateTime()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                QStringLiteral("</td><td>") + HtmlEscape(event->User) + QStringLiteral("</td><td>") +
                HtmlEscape(event->Address) + QStringLiteral("</td></tr>");
    }
    values.SetMarkup(QStringLiteral("EVENT_ROWS"), rows);
    return ReplacePlaceholders(ATemplateText, values);
}

// The callback borrows the arguments by reference, so it is valid only while this call runs and
// must not be stored by the writer.
void TUserActivityExporter::ExportToHTML(const QString& AOutputPath, const QString& ATemplatePath,
                                         const TUserActivityDataList& AEvents, const TUserActivitySummary& ASummary,
                                         const TUserActivityAnalytics& AAnalytics, const QString& AServerName,
                                         TDateTime ADateFrom, TDateTime ADateTo, int32_t AEnabledSections)
{
    WriteTemplateReport(
        AOutputPath, ATemplatePath, AEnabledSections, SectionTags(Sections()),
        [&](const QString& text)
        { return BuildReport(text, AEvents, ASummary, AAnalytics, AServerName, ADateFrom, ADateTo); },
        QStringLiteral("UserActivities"));
}
