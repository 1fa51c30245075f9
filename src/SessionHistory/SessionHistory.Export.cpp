/*
 * Turns the rebuilt sessions of one host, with their summary and analytics already computed by the
 * caller, into a filled HTML page. ExportToHTML hands WriteTemplateReport a callback, which passes
 * the template text to BuildReport; that collects a value for each placeholder and replaces them
 * all in one last step. The row and JSON builders return finished markup, and they share no state,
 * so each can also be called alone. Sessions listed one by one go through ForEachVisible, which
 * applies the caller's filter and order. The order of the section list is bound to the bits of the
 * section mask, so the two must change together.
 */
#include "SessionHistory.Export.h"

#include "Common.Format.h"
#include "Common.Report.Writer.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "SessionHistory.Charts.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <cmath>

namespace SessionHistoryExportUnit
{
const QString LogCategory = QStringLiteral("SessionHistory");

// Puts the text between the tags as it stands, so a caller must pass names, addresses and other
// free text through HtmlEscape first.
QString Td(const QString& escaped)
{
    return QStringLiteral("<td>") + escaped + QStringLiteral("</td>");
}

// Numbers need no escaping: QString::number gives plain digits, with no group separators whatever
// the locale, so 12345 becomes "<td>12345</td>".
QString Td(int64_t value)
{
    return QStringLiteral("<td>") + QString::number(value) + QStringLiteral("</td>");
}

// Gives a quoted JSON string with the quotes included, so callers add only commas and keys. The
// pattern puts the year first and stops at minutes: 3 March 2024, 09:05:40 is written as
// "2024-03-03 09:05".
QString JsonDate(TDateTime value)
{
    return u'"' + JsonEscape(ChartDateText(value, QStringLiteral("yyyy-MM-dd hh:mm"))) + u'"';
}

// Calls visit with each listed session, in the order of the list of indices (all sessions without one).
template <typename F> void ForEachVisible(const TSessionRecordList& sessions, const TVisibleIndices* visible, F visit)
{
    // A null list and an empty one differ: null visits every session, while an empty list, such as
    // a filter that matches nothing, visits none.
    if (!visible)
    {
        for (int32_t i = 0; i < sessions.Count(); ++i)
            visit(*sessions.GetItem(i));
        return;
    }
    // The order of the indices is the order of the output, and an index given twice is visited
    // twice. An index outside the list is skipped, so with 3 sessions the list {2, 7, 0} visits
    // sessions 2 and 0.
    for (const int32_t index : *visible)
        if (index >= 0 && index < sessions.Count())
            visit(*sessions.GetItem(index));
}

// These are CSS class names, so they stay the same in every language; the text the reader sees
// comes from SessionStateDisplayName.
QString StateClass(TSessionState state)
{
    // There is no default label, which lets compilers that check enum switches report a newly
    // added state that has no class here.
    switch (state)
    {
    case TSessionState::ssActive:
        return QStringLiteral("state-active");
    case TSessionState::ssDisconnected:
        return QStringLiteral("state-disconnected");
    case TSessionState::ssCompleted:
        return QStringLiteral("state-completed");
    case TSessionState::ssPartial:
        return QStringLiteral("state-partial");
    }
    // Reached only for a value outside the four states; the session row then gets an empty class
    // attribute and keeps its cell.
    return {};
}
// Pairs a caption placeholder with its source text. Both are plain pointers to string literals, so
// the table owns nothing and does no translation itself; BuildReport looks the texts up each time,
// and a report follows the language in effect when it is built.
struct TReportLabel
{
    // The placeholder name. BuildReport puts these names in the same set of values as the figures,
    // and the "L_" prefix keeps them apart: "L_ADDRESS" is a caption, while "SERVER_NAME" is data.
    const char* Name;
    // The untranslated caption, which is the key handed to TLangChanger::T. It is read as Latin-1,
    // so a character outside ASCII in a UTF-8 source would come out garbled.
    const char* Text;
};

// The template's own captions, translated: the report reads in the program's language.
const TReportLabel ReportLabels[] = {
    {"L_SESSION_HISTORY", LANG_TEXT("Session history")},
    {"L_GENERATED", LANG_TEXT("Generated")},
    {"L_SESSIONS", LANG_TEXT("Sessions")},
    {"L_USERS", LANG_TEXT("Users")},
    {"L_COMPLETED", LANG_TEXT("Completed")},
    {"L_ACTIVE", LANG_TEXT("Active")},
    {"L_DISCONNECTED", LANG_TEXT("Disconnected")},
    {"L_AVERAGE_DURATION", LANG_TEXT("Average duration")},
    {"L_TOTAL_ACTIVE_TIME", LANG_TEXT("Total active time")},
    {"L_PEAK_CONCURRENT", LANG_TEXT("Peak concurrent")},
    {"L_AVERAGE_CONCURRENT", LANG_TEXT("Average concurrent")},
    {"L_P95_CONCURRENT", LANG_TEXT("95th percentile concurrent")},
    {"L_SESSIONS_BY_HOUR", LANG_TEXT("Sessions by hour")},
    {"L_SESSIONS_BY_DAY_OF_WEEK", LANG_TEXT("Sessions by day of week")},
    {"L_SESSION_STATES", LANG_TEXT("Session states")},
    {"L_DURATION_DISTRIBUTION", LANG_TEXT("Duration distribution")},
    {"L_DAILY_ACTIVITY", LANG_TEXT("Daily activity")},
    {"L_CONCURRENT_SESSIONS", LANG_TEXT("Concurrent sessions")},
    {"L_SESSION_TIMELINE", LANG_TEXT("Session timeline")},
    {"L_SESSIONS_LISTED", LANG_TEXT("%d sessions listed")},
    {"L_TOP_USERS", LANG_TEXT("Top users")},
    {"L_DURATION_ANALYSIS", LANG_TEXT("Duration analysis")},
    {"L_SHORTEST", LANG_TEXT("Shortest")},
    {"L_LONGEST", LANG_TEXT("Longest")},
    {"L_MEDIAN", LANG_TEXT("Median")},
    {"L_P95", LANG_TEXT("95th percentile")},
    {"L_DISCONNECT_ANALYSIS", LANG_TEXT("Disconnect analysis")},
    {"L_DISCONNECTS", LANG_TEXT("Disconnects")},
    {"L_SESSIONS_WITH_DISCONNECTS", LANG_TEXT("Sessions with disconnects")},
    {"L_SESSIONS_WITHOUT_DISCONNECTS", LANG_TEXT("Sessions without disconnects")},
    {"L_DISCONNECTS_PER_SESSION", LANG_TEXT("Disconnects per session")},
    {"L_AVERAGE_TIME_DISCONNECTED", LANG_TEXT("Average time disconnected")},
    {"L_CLIENT_ADDRESSES", LANG_TEXT("Client addresses")},
    {"L_ADDRESS", LANG_TEXT("Address")},
    {"L_USER_NAMES", LANG_TEXT("User names")},
    {"L_USER", LANG_TEXT("User")},
    {"L_TOTAL_DURATION", LANG_TEXT("Total duration")},
    {"L_ACTIVE_TIME", LANG_TEXT("Active time")},
    {"L_EFFICIENCY", LANG_TEXT("Efficiency")},
    {"L_STATE", LANG_TEXT("State")},
    {"L_SESSION_ID", LANG_TEXT("Session ID")},
    {"L_LOGON_TIME", LANG_TEXT("Logon time")},
    {"L_LOGOFF_TIME", LANG_TEXT("Logoff time")},
    {"L_DURATION", LANG_TEXT("Duration")},
    {"L_CLIENT_ADDRESS", LANG_TEXT("Client address")},
};

} // namespace SessionHistoryExportUnit

using namespace SessionHistoryExportUnit;

// Builds the list anew on each call, so the captions follow the language in effect at that moment.
// The tags are not translated, because they name the blocks in the template.
TReportSectionDefs TSessionHistoryExporter::Sections()
{
    const auto def = [](const char* tag, const char* caption)
    {
        return TReportSectionDef::Create(QString::fromLatin1(tag), TLangChanger::T(QString::fromLatin1(caption)), false,
                                         true);
    };
    // The position of an entry is its bit in the section mask and must equal its ordinal in
    // TReportSection. CHART_TIMELINE is entry 5, as rsChartTimeline is ordinal 5, so it is
    // governed by the mask value 32. Inserting or moving an entry in one place alone would switch
    // the wrong blocks on and off.
    return {def("SUMMARY", LANG_TEXT("Summary cards")),
            def("CHART_HOURLY", LANG_TEXT("Chart: Sessions by hour")),
            def("CHART_DOW", LANG_TEXT("Chart: Sessions by day of week")),
            def("CHART_DAILY", LANG_TEXT("Chart: Daily activity")),
            def("CHART_CONCURRENT", LANG_TEXT("Chart: Concurrent sessions")),
            def("CHART_TIMELINE", LANG_TEXT("Chart: Session timeline")),
            def("CHART_DURATION", LANG_TEXT("Chart: Duration distribution")),
            def("CHART_TOP_USERS", LANG_TEXT("Chart: Top users")),
            def("CHART_STATE", LANG_TEXT("Chart: Session states")),
            def("DURATION_STATS", LANG_TEXT("Duration analysis")),
            def("DISCONNECT_STATS", LANG_TEXT("Disconnect analysis")),
            def("CLIENT_IPS", LANG_TEXT("Client addresses table")),
            def("USER_STATS", LANG_TEXT("User statistics table")),
            def("SESSION_DETAILS", LANG_TEXT("Session details table"))};
}

QString TSessionHistoryExporter::GetTemplateDirectory()
{
    return ReportTemplateDirectory(QStringLiteral("session_history"));
}

QString TSessionHistoryExporter::GetDefaultTemplatePath()
{
    return QDir(GetTemplateDirectory()).filePath(QStringLiteral("default.html"));
}

// Limits the size of the chart data while keeping both ends of the curve. The indices come out
// rising and without duplicates.
std::vector<int32_t> ThinnedPointIndices(int32_t ACount)
{
    std::vector<int32_t> indices;
    // Without this check a negative count could turn into a huge unsigned size in the reserve call
    // below.
    if (ACount <= 0)
        return indices;
    // The division drops the remainder: 1000 points give step 5, while any count below 400 gives
    // step 1 and keeps every point. The result therefore has at most 399 indices, not 200.
    const int32_t step = std::max(ACount / 200, 1);
    indices.reserve(static_cast<size_t>(ACount / step) + 1);
    for (int32_t i = 0; i < ACount; i += step)
        indices.push_back(i);
    // The loop reaches the last point only when its index is a multiple of the step. For 1000
    // points it stops at 995, so 999 is added here; for 401 points the step is 2, index 400 is
    // already in, and adding it again would duplicate it.
    if ((ACount - 1) % step != 0)
        indices.push_back(ACount - 1);
    return indices;
}

QString LocaleDateTimeText(TDateTime AValue)
{
    const QDateTime value = DateTimeToQDateTime(AValue);
    QString text = LocalDateText(value.date());
    // Only an exact 00:00 counts as midnight: a value at 00:00:30 still gets its time. A period
    // that starts on a whole day thus reads as a plain date.
    if (value.time() != QTime(0, 0))
        text += u' ' + LocalTimeText(value.time());
    return text;
}

// Writes the object by hand, piece by piece. Many literals close the group before them and open
// the next, so the braces balance only over the whole method; a group that is added, moved or
// removed needs the literals on both sides adjusted.
QString TSessionHistoryExporter::BuildChartDataJson(const TSessionRecordList& ASessions,
                                                    const TSessionAnalytics& AAnalytics, TDateTime ADateFrom,
                                                    TDateTime ADateTo, const TVisibleIndices* AVisibleIndices)
{
    QString json;
    json.reserve(4096);
    json += QStringLiteral("{\"hourly\":");
    AppendJsonNumbers(json, AAnalytics.HourlyDistribution);

    json += QStringLiteral(",\"dow\":");
    AppendJsonNumbers(json, AAnalytics.DayOfWeekDistribution);

    // Both lists are filled in the same loop, so position i in the labels belongs to position i in
    // the values. They are reused for the later groups and must be cleared before each one, or the
    // earlier entries would be written again.
    QStringList labels;
    std::vector<int32_t> values;
    for (const TDailyBucket& bucket : AAnalytics.DailyBuckets)
    {
        labels.append(ReportDateText(bucket.Date));
        values.push_back(bucket.Count);
    }
    json += QStringLiteral(",\"daily\":{\"labels\":");
    AppendJsonStrings(json, labels);
    json += QStringLiteral(",\"values\":");
    AppendJsonNumbers(json, values);

    labels.clear();
    values.clear();
    for (const TDurationBucket& bucket : AAnalytics.DurationHistogram)
    {
        labels.append(bucket.LabelText);
        values.push_back(bucket.Count);
    }
    json += QStringLiteral("},\"duration\":{\"labels\":");
    AppendJsonStrings(json, labels);
    json += QStringLiteral(",\"values\":");
    AppendJsonNumbers(json, values);

    const TStateDistribution& states = AAnalytics.StateDistribution;
    // The leading brace closes the duration group. The states are written as named counts, not as
    // a pair of arrays, so a reader does not depend on their order.
    json += Format(QStringLiteral("},\"states\":{\"completed\":%d,\"active\":%d,\"disconnected\":%d,\"partial\":%d}"),
                   {states.Completed, states.Active, states.Disconnected, states.Partial});

    labels.clear();
    values.clear();
    // Takes the first 15 entries in the order the analytics supply them; nothing is sorted here,
    // so the choice of users rests on the order of UserStats.
    for (size_t i = 0; i < AAnalytics.UserStats.size() && i < 15; ++i)
    {
        labels.append(AAnalytics.UserStats[i].User);
        values.push_back(AAnalytics.UserStats[i].SessionCount);
    }
    json += QStringLiteral(",\"topUsers\":{\"labels\":");
    AppendJsonStrings(json, labels);
    json += QStringLiteral(",\"values\":");
    AppendJsonNumbers(json, values);

    const std::vector<TConcurrentPoint>& timeline = AAnalytics.ConcurrentTimeline;
    // The same kept indices drive both loops below, which keeps each time paired with its count.
    // An empty timeline gives no indices, and both arrays are written as "[]".
    const std::vector<int32_t> kept = ThinnedPointIndices(int32_t(timeline.size()));
    json += QStringLiteral("},\"concurrent\":{\"labels\":[");
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (i > 0)
            json += u',';
        json += JsonDate(timeline[size_t(kept[i])].Time);
    }
    json += QStringLiteral("],\"values\":[");
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (i > 0)
            json += u',';
        json += QString::number(timeline[size_t(kept[i])].Count);
    }

    json += QStringLiteral("]},\"timeline\":[");
    // The clock is read once, so every session whose end depends on the current time is measured
    // against the same moment.
    const TDateTime now = Now();
    // The comma cannot depend on the position in the list, because sessions may be skipped: if the
    // first had no start, a test on the index would put a comma before the first object written.
    bool first = true;
    ForEachVisible(ASessions, AVisibleIndices,
                   [&](const TSessionRecord& session)
                   {
                       const TDateTime start = SessionChartStart(session);
                       // Zero means there is no start to draw from, so the session is left out of
                       // the timeline data. BuildSessionRows makes no such test and still lists
                       // it.
                       if (start == 0)
                           return;
                       if (!first)
                           json += u',';
                       first = false;
                       // The state goes out as its enum number, so the numeric values of
                       // TSessionState are part of what the template's scripts read; reordering
                       // the enum would change the meaning of "st" without any error here.
                       json += QStringLiteral("{\"u\":\"") + JsonEscape(session.User) + QStringLiteral("\",\"s\":") +
                               JsonDate(start) + QStringLiteral(",\"e\":") +
                               JsonDate(SessionChartEnd(session, ADateTo, now)) + QStringLiteral(",\"st\":") +
                               QString::number(int(session.State)) + u'}';
                   });
    json += QStringLiteral("],\"dateFrom\":") + JsonDate(ADateFrom) + QStringLiteral(",\"dateTo\":") +
            JsonDate(ADateTo) + u'}';
    return json;
}

// Writes one row of eight cells per user, with no upper limit. The cell order is fixed here and
// has to match the column headings in the template: user, sessions, total, average and active
// time, efficiency, disconnects, addresses.
QString TSessionHistoryExporter::BuildUserStatsRows(const TSessionAnalytics& AAnalytics)
{
    QString rows;
    // About 200 characters a row is only an estimate to save reallocations; longer rows still fit,
    // because the string grows.
    rows.reserve(qsizetype(AAnalytics.UserStats.size()) * 200);
    // Efficiency is a fraction and is shown as a whole percentage: 0.756 is multiplied to 75.6 and
    // printed as "76%". The doubled percent sign in the format gives the literal one.
    for (const TUserStats& stats : AAnalytics.UserStats)
        rows += QStringLiteral("<tr>") + Td(HtmlEscape(stats.User)) + Td(stats.SessionCount) +
                Td(FormatSessionDuration(stats.TotalDuration)) + Td(FormatSessionDuration(stats.AvgDuration)) +
                Td(FormatSessionDuration(stats.TotalActiveDuration)) +
                Format(ReportFormatSettings(), QStringLiteral("<td>%.0f%%</td>"), {stats.Efficiency * 100}) +
                Td(stats.DisconnectCount) + Td(HtmlEscape(stats.ClientAddresses)) + QStringLiteral("</tr>\n");
    return rows;
}

QString TSessionHistoryExporter::BuildClientIPRows(const TSessionAnalytics& AAnalytics)
{
    QString rows;
    // At most 20 addresses are listed, the first ones in the order of ClientIPStats, which is not
    // sorted here.
    for (size_t i = 0; i < AAnalytics.ClientIPStats.size() && i < 20; ++i)
    {
        const TClientIPStats& stats = AAnalytics.ClientIPStats[i];
        rows += QStringLiteral("<tr>") + Td(HtmlEscape(stats.Address)) + Td(stats.SessionCount) + Td(stats.UserCount) +
                Td(HtmlEscape(stats.Users)) + QStringLiteral("</tr>\n");
    }
    return rows;
}

QString TSessionHistoryExporter::BuildSessionRows(const TSessionRecordList& ASessions,
                                                  const TVisibleIndices* AVisibleIndices)
{
    QString rows;
    // The number of rows depends on the list of indices when there is one. Both branches are made
    // size_t so that the expression has a single type; 260 characters a row is again an estimate.
    rows.reserve(qsizetype(AVisibleIndices ? AVisibleIndices->size() : size_t(ASessions.Count())) * 260);
    // A time of zero stands for an unknown one, such as the logoff of a session that has not
    // ended. The cell is written empty, not left out, since a missing cell would shift the later
    // columns to the left.
    const auto timeCell = [](TDateTime value)
    { return value == 0 ? QStringLiteral("<td></td>") : Td(HtmlEscape(LocaleDateTimeText(value))); };
    ForEachVisible(ASessions, AVisibleIndices,
                   [&](const TSessionRecord& session)
                   {
                       // Nine cells per session, in the order the template's headings must follow.
                       // The state cell carries both the fixed class for styling and the
                       // translated, escaped name for reading.
                       rows += QStringLiteral("<tr>") + Td(HtmlEscape(session.User)) +
                               QStringLiteral("<td><span class=\"") + StateClass(session.State) +
                               QStringLiteral("\">") + HtmlEscape(SessionStateDisplayName(session.State)) +
                               QStringLiteral("</span></td>") + Td(int64_t(session.SessionID)) +
                               timeCell(session.LogonTime) + timeCell(session.LogoffTime) +
                               Td(FormatSessionDuration(session.Duration)) +
                               Td(FormatSessionDuration(session.ActiveDuration)) + Td(session.DisconnectCount) +
                               Td(HtmlEscape(session.ClientAddress)) + QStringLiteral("</tr>\n");
                   });
    return rows;
}

// Gets no section mask, so every chart, table and figure is built even if the block that would
// show it has been dropped from the text. The summary and analytics figures are used as passed in;
// AVisibleIndices does not recompute them.
QString TSessionHistoryExporter::BuildReport(const QString& ATemplateText, const TSessionRecordList& ASessions,
                                             const TSessionSummary& ASummary, const TSessionAnalytics& AAnalytics,
                                             const QString& AServerName, TDateTime ADateFrom, TDateTime ADateTo,
                                             const TVisibleIndices* AVisibleIndices)
{
    const TDurationStats& durations = AAnalytics.DurationStats;
    const TDisconnectStats& disconnects = AAnalytics.DisconnectStats;
    const auto number = [](int64_t value) { return QString::number(value); };
    const auto oneDecimal = [](double value)
    { return Format(ReportFormatSettings(), QStringLiteral("%.1f"), {value}); };

    TReportValues values;
    for (const TReportLabel& label : ReportLabels)
        values.SetText(QString::fromLatin1(label.Name), TLangChanger::T(QString::fromLatin1(label.Text)));
    // Text values are handed over raw, including server and user names, while the SetMarkup calls
    // further down take finished SVG, table rows and JSON. A new value has to go to the right one
    // of the two: a user name must not be passed as markup.
    values.SetText(QStringLiteral("SERVER_NAME"), AServerName);
    values.SetText(QStringLiteral("DATE_FROM"), LocaleDateTimeText(ADateFrom));
    values.SetText(QStringLiteral("DATE_TO"), LocaleDateTimeText(ADateTo));
    values.SetText(QStringLiteral("GENERATED_AT"), LocaleDateTimeText(Now()));
    values.SetText(QStringLiteral("TOTAL_SESSIONS"), number(ASummary.TotalSessions));
    values.SetText(QStringLiteral("UNIQUE_USERS"), number(ASummary.UniqueUsers));
    values.SetText(QStringLiteral("COMPLETED_SESSIONS"), number(ASummary.CompletedSessions));
    values.SetText(QStringLiteral("ACTIVE_SESSIONS"), number(ASummary.ActiveSessions));
    values.SetText(QStringLiteral("DISCONNECTED_SESSIONS"), number(ASummary.DisconnectedSessions));
    values.SetText(QStringLiteral("AVG_DURATION"), FormatSessionDuration(ASummary.AvgDuration));
    values.SetText(QStringLiteral("TOTAL_ACTIVE_DURATION"), FormatSessionDuration(ASummary.TotalActiveDuration));
    values.SetText(QStringLiteral("PEAK_CONCURRENT"), number(AAnalytics.PeakConcurrent));
    // Zero means that no peak was found; an empty text is set so that the page does not show the
    // zero date as if it were a real time.
    values.SetText(QStringLiteral("PEAK_CONCURRENT_TIME"),
                   AAnalytics.PeakConcurrentTime == 0 ? QString() : LocaleDateTimeText(AAnalytics.PeakConcurrentTime));
    values.SetText(QStringLiteral("AVG_CONCURRENT"), oneDecimal(AAnalytics.AvgConcurrent));
    values.SetText(QStringLiteral("P95_CONCURRENT"), number(AAnalytics.P95Concurrent));
    values.SetText(QStringLiteral("DURATION_MIN"), FormatSessionDuration(durations.MinDuration));
    values.SetText(QStringLiteral("DURATION_MAX"), FormatSessionDuration(durations.MaxDuration));
    values.SetText(QStringLiteral("DURATION_MEDIAN"), FormatSessionDuration(durations.MedianDuration));
    values.SetText(QStringLiteral("DURATION_P95"), FormatSessionDuration(durations.P95Duration));
    values.SetText(QStringLiteral("DURATION_MIN_USER"), durations.MinUser);
    values.SetText(QStringLiteral("DURATION_MAX_USER"), durations.MaxUser);
    values.SetText(QStringLiteral("TOTAL_DISCONNECTS"), number(disconnects.TotalDisconnects));
    values.SetText(QStringLiteral("SESSIONS_WITH_DISCONNECTS"), number(disconnects.SessionsWithDisconnects));
    values.SetText(QStringLiteral("SESSIONS_WITHOUT_DISCONNECTS"), number(disconnects.SessionsWithoutDisconnects));
    values.SetText(QStringLiteral("AVG_DISCONNECTS_PER_SESSION"), oneDecimal(disconnects.AvgDisconnectsPerSession));
    values.SetText(QStringLiteral("AVG_DISCONNECT_DURATION"), FormatSessionDuration(disconnects.AvgDisconnectDuration));

    // This is JSON for a script, not HTML: its strings were already escaped by JsonEscape, and
    // HTML escaping on top would turn its quotes into entities and break the object.
    values.SetMarkup(QStringLiteral("CHART_DATA_JSON"),
                     BuildChartDataJson(ASessions, AAnalytics, ADateFrom, ADateTo, AVisibleIndices));
    values.SetMarkup(QStringLiteral("CHART_HOURLY"), BuildHourlyChart(AAnalytics));
    values.SetMarkup(QStringLiteral("CHART_DOW"), BuildDayOfWeekChart(AAnalytics));
    values.SetMarkup(QStringLiteral("CHART_DAILY"), BuildDailyChart(AAnalytics));
    values.SetMarkup(QStringLiteral("CHART_DURATION"), BuildDurationChart(AAnalytics));
    values.SetMarkup(QStringLiteral("CHART_TOP_USERS"), BuildTopUsersChart(AAnalytics));
    values.SetMarkup(
        QStringLiteral("CHART_CONCURRENT"),
        BuildConcurrentChart(AAnalytics.ConcurrentTimeline, AAnalytics.PeakConcurrent, ADateFrom, ADateTo));
    values.SetMarkup(QStringLiteral("CHART_TIMELINE"), BuildTimelineChart(ASessions, ADateFrom, ADateTo));
    values.SetMarkup(QStringLiteral("CHART_STATE"),
                     BuildStateChart(AAnalytics.StateDistribution, ASummary.TotalSessions));
    values.SetMarkup(QStringLiteral("USER_STATS_ROWS"), BuildUserStatsRows(AAnalytics));
    values.SetMarkup(QStringLiteral("CLIENT_IP_ROWS"), BuildClientIPRows(AAnalytics));
    values.SetMarkup(QStringLiteral("SESSION_ROWS"), BuildSessionRows(ASessions, AVisibleIndices));
    return ReplacePlaceholders(ATemplateText, values);
}

void TSessionHistoryExporter::ExportToHTML(const QString& AOutputPath, const QString& ATemplatePath,
                                           const TSessionRecordList& ASessions, const TSessionSummary& ASummary,
                                           const TSessionAnalytics& AAnalytics, const QString& AServerName,
                                           TDateTime ADateFrom, TDateTime ADateTo, int32_t ASections,
                                           const TVisibleIndices* AVisibleIndices)
{
    // The callback captures the arguments by reference, so it is valid only while this call runs
    // and must not be kept. The tags come from Sections() in mask order, which is what lets
    // ASections pick the blocks. The log message is an argument too, so it is formatted before the
    // writing begins.
    WriteTemplateReport(
        AOutputPath, ATemplatePath, ASections, SectionTags(Sections()),
        [&](const QString& text) {
            return BuildReport(text, ASessions, ASummary, AAnalytics, AServerName, ADateFrom, ADateTo, AVisibleIndices);
        },
        LogCategory,
        Format(TLangChanger::T(QStringLiteral("Session history report exported to %s (%d sessions)")),
               {AOutputPath, ASessions.Count()}));
}
