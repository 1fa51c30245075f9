/*
 * Writes the failed-logon figures and events into an HTML template. ExportToHTML hands BuildReport
 * to the shared template writer as a callback, and BuildReport collects named values and puts them
 * into the template text in one step. Plain values are set as text, while table rows and chart
 * data are set as markup, so the cell texts are escaped here while the rows are built. The charts
 * get their figures from one JSON object.
 */
#include "EventLog.FailedLogons.Export.h"

#include "Common.DateTime.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.Report.Writer.h"
#include "EventLog.Constants.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Logging.Logger.h"

#include <QFile>

// Entries stand in the same order as TFailedLogonReportSection, and ExportToHTML takes its section
// tags from this list, so keep the two in step. Captions are translated on each call and so follow
// the language set at that moment.
TReportSectionDefs TFailedLogonExporter::Sections()
{
    const auto def = [](const char* tag, const char* caption)
    {
        // Tags and captions are read as Latin-1, so both must stay within that character set.
        return TReportSectionDef::Create(QString::fromLatin1(tag), TLangChanger::T(QString::fromLatin1(caption)), false,
                                         true);
    };
    return {def("SUMMARY", LANG_TEXT("Summary cards")),
            def("CHART_HOURLY", LANG_TEXT("Chart: Attempts by hour")),
            def("CHART_DAILY", LANG_TEXT("Chart: Daily attempts")),
            def("CHART_DOW", LANG_TEXT("Chart: Attempts by day of week")),
            def("CHART_FAILURE_REASONS", LANG_TEXT("Chart: Failure reasons")),
            def("TOP_TARGETED_USERS", LANG_TEXT("Top targeted users table")),
            def("TOP_SOURCE_IPS", LANG_TEXT("Top source addresses table")),
            def("EVENT_DETAILS", LANG_TEXT("Event details table"))};
}

QString TFailedLogonExporter::GetTemplateDirectory()
{
    return ReportTemplateDirectory(QStringLiteral("failed_logons"));
}

// A zero code adds nothing, and a SubStatus equal to Status is not repeated. Status 0xC000006D
// with SubStatus 0xC0000064 gives both reasons in that order; two zeros give an empty text.
QString FailureReasonColumnText(const TEventDataFailedLogon& ARecord)
{
    QString text;
    if (ARecord.Status != 0)
        text = FailureReasonText(ARecord.Status);
    if (ARecord.SubStatus != 0 && ARecord.SubStatus != ARecord.Status)
    {
        // The blank goes only between two reasons, so a record with just a SubStatus does not
        // start with one.
        if (!text.isEmpty())
            text += u' ';
        text += FailureReasonText(ARecord.SubStatus);
    }
    return text;
}

namespace EventLogFailedLogonsExport
{
// The report shows its dates as the dialog does, in the user's short date format.
QString ReportDay(TDateTime value)
{
    return LocalDateText(DateTimeToQDateTime(value).date());
}
} // namespace EventLogFailedLogonsExport

QString BuildChartDataJson(const TFailedLogonSummary&, const TFailedLogonAnalytics& AAnalytics)
{
    // Each label list is filled in the same loop as its counts, so entry n of one belongs to entry
    // n of the other. The ranking order is kept.
    QStringList reasons;
    std::vector<int32_t> reasonCounts;
    for (const TFailureReasonStat& stat : AAnalytics.FailureReasons)
    {
        reasons.append(stat.Reason);
        reasonCounts.push_back(stat.Count);
    }
    QStringList users;
    std::vector<int32_t> userCounts;
    for (const TTargetedUserStat& stat : AAnalytics.TopTargetedUsers)
    {
        users.append(stat.User);
        userCounts.push_back(stat.AttemptCount);
    }
    QStringList addresses;
    std::vector<int32_t> addressCounts;
    for (const TSourceAddressStat& stat : AAnalytics.TopSourceAddresses)
    {
        addresses.append(stat.Address);
        addressCounts.push_back(stat.AttemptCount);
    }

    QString json;
    // Only a size estimate to save reallocations: a full 366 days reserve 2048 + 8784 = 10832
    // characters. Longer data still fits.
    json.reserve(2048 + 24 * AAnalytics.DailyLabels.size());
    // The template's script reads these key names, so renaming one here needs the same change in
    // the template.
    json += QStringLiteral("{\"hourly\":");
    AppendJsonNumbers(json, AAnalytics.Hourly);
    json += QStringLiteral(",\"dow\":");
    AppendJsonNumbers(json, AAnalytics.DOW);
    json += QStringLiteral(",\"daily\":{\"labels\":");
    QStringList days;
    days.reserve(AAnalytics.DailyLabels.size());
    // The analytics keep days in ISO form, and here they are parsed back and shown in the user's
    // format. A label in another form would parse to an invalid date.
    for (const QString& day : AAnalytics.DailyLabels)
        days.append(LocalDateText(QDate::fromString(day, Qt::ISODate)));
    AppendJsonStrings(json, days);
    json += QStringLiteral(",\"values\":");
    AppendJsonNumbers(json, AAnalytics.DailyValues);
    json += QStringLiteral("},\"failureReasons\":{\"labels\":");
    AppendJsonStrings(json, reasons);
    json += QStringLiteral(",\"values\":");
    AppendJsonNumbers(json, reasonCounts);
    json += QStringLiteral("},\"topUsers\":{\"labels\":");
    AppendJsonStrings(json, users);
    json += QStringLiteral(",\"values\":");
    AppendJsonNumbers(json, userCounts);
    json += QStringLiteral("},\"topAddresses\":{\"labels\":");
    AppendJsonStrings(json, addresses);
    json += QStringLiteral(",\"values\":");
    AppendJsonNumbers(json, addressCounts);
    // The first brace closes topAddresses, the second the whole object.
    json += QStringLiteral("}}");
    return json;
}

// Works on text alone and touches no file, so the result can be examined without an export.
QString TFailedLogonExporter::BuildReport(const QString& ATemplateText, const TFailedLogonDataList& AEvents,
                                          const TFailedLogonSummary& ASummary, const TFailedLogonAnalytics& AAnalytics,
                                          const QString& AServerName, TDateTime ADateFrom, TDateTime ADateTo)
{
    TReportValues values;
    values.SetText(QStringLiteral("SERVER_NAME"), AServerName);
    values.SetText(QStringLiteral("DATE_FROM"), EventLogFailedLogonsExport::ReportDay(ADateFrom));
    values.SetText(QStringLiteral("DATE_TO"), EventLogFailedLogonsExport::ReportDay(ADateTo));
    values.SetText(QStringLiteral("TOTAL_ATTEMPTS"), QString::number(ASummary.TotalAttempts));
    values.SetText(QStringLiteral("UNIQUE_USERS"), QString::number(ASummary.UniqueUsers));
    values.SetText(QStringLiteral("UNIQUE_ADDRESSES"), QString::number(ASummary.UniqueAddresses));
    values.SetText(QStringLiteral("UNIQUE_FAILURE_REASONS"), QString::number(ASummary.UniqueFailureReasons));
    // Read once, so that date and time come from the same moment even around midnight.
    const QDateTime now = LocalNow();
    values.SetText(QStringLiteral("GENERATED_AT"),
                   LocalDateText(now.date()) + u' ' + LocalTimeText(now.time(), QLocale::ShortFormat));
    // Set as markup because HTML escaping would turn the quotes into entities, which a script
    // element does not decode.
    values.SetMarkup(QStringLiteral("CHART_DATA_JSON"), BuildChartDataJson(ASummary, AAnalytics));

    QString rows;
    // The row goes in as markup, so the name must be escaped here; a "<" in it would otherwise
    // start a tag.
    for (const TTargetedUserStat& stat : AAnalytics.TopTargetedUsers)
        rows += QStringLiteral("<tr><td>") + HtmlEscape(stat.User) + QStringLiteral("</td><td>") +
                QString::number(stat.AttemptCount) + QStringLiteral("</td></tr>");
    values.SetMarkup(QStringLiteral("TARGETED_USER_ROWS"), rows);

    // The buffer is shared by the three tables; without clearing it the user rows would appear
    // again among the addresses.
    rows.clear();
    for (const TSourceAddressStat& stat : AAnalytics.TopSourceAddresses)
        rows += QStringLiteral("<tr><td>") + HtmlEscape(stat.Address) + QStringLiteral("</td><td>") +
                QString::number(stat.AttemptCount) + QStringLiteral("</td><td>") + HtmlEscape(stat.TargetedUsers) +
                QStringLiteral("</td></tr>");
    values.SetMarkup(QStringLiteral("SOURCE_ADDRESS_ROWS"), rows);

    rows.clear();
    // About 160 characters are assumed for each row. The count is widened first, as a 32-bit
    // product would overflow beyond some 13 million events.
    rows.reserve(qsizetype(AEvents.Count()) * 160);
    for (int32_t i = 0; i < AEvents.Count(); ++i)
    {
        const TEventDataFailedLogon* event = AEvents.GetTypedItem(i);
        // Rows follow the order of the list, with no sorting here.
        const QDateTime created = DateTimeToQDateTime(event->GetTimeCreatedAsDateTime());
        rows += QStringLiteral("<tr><td>") +
                HtmlEscape(LocalDateText(created.date()) + u' ' + LocalTimeText(created.time())) +
                QStringLiteral("</td><td>") + HtmlEscape(event->User) + QStringLiteral("</td><td>") +
                HtmlEscape(event->Address) + QStringLiteral("</td><td>") + HtmlEscape(event->GetErrorDescription()) +
                QStringLiteral("</td></tr>");
    }
    values.SetMarkup(QStringLiteral("EVENT_ROWS"), rows);
    // Runs last, when every value has been set.
    return ReplacePlaceholders(ATemplateText, values);
}

void TFailedLogonExporter::ExportToHTML(const QString& AOutputPath, const QString& ATemplatePath,
                                        const TFailedLogonDataList& AEvents, const TFailedLogonSummary& ASummary,
                                        const TFailedLogonAnalytics& AAnalytics, const QString& AServerName,
                                        TDateTime ADateFrom, TDateTime ADateTo, int32_t AEnabledSections)
{
    // The callback refers to the arguments by reference, so it may be used only while this call is
    // running.
    WriteTemplateReport(
        AOutputPath, ATemplatePath, AEnabledSections, SectionTags(Sections()),
        [&](const QString& text)
        { return BuildReport(text, AEvents, ASummary, AAnalytics, AServerName, ADateFrom, ADateTo); },
        QStringLiteral("FailedLogons"));
}
