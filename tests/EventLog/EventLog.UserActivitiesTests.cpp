/*
 * Feeds hand-made session events to the analytics, the summary and the report exporter and
 * compares counts, JSON and HTML with exact values. The analytics and the summary are calculated
 * separately from the same list, and a report takes both, so both have to be filled before it is
 * built. Names and addresses full of markup are followed through the chart data, the table rows
 * and a page opened in a headless browser. The last two tests read the shipped template from the
 * source directory.
 */
#include "Common.DateTime.h"
#include "Common.Exception.h"
#include "Common.Report.Export.h"
#include "EventLog.UserActivities.Analytics.h"
#include "EventLog.UserActivities.Export.h"
#include "HeadlessBrowser.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

namespace
{
// Takes a local time and stores it as a file time. Without an address the field stays empty.
void AddEvent(TUserActivityDataList& list, uint16_t id, const QDateTime& local, const QString& user,
              const QString& address = QString())
{
    auto event = std::make_unique<TEventDataUserActivity>();
    event->EventID = id;
    // Numbers the events from 1 in the order they are added; the count is read before the event
    // joins the list.
    event->EventRecordID = list.Count() + 1;
    event->TimeCreated = TFileTime::FromValue(QDateTimeToFileTime(local));
    event->User = user;
    event->Address = address;
    // The list owns the event from here on, and the local pointer is empty.
    list.Add(std::move(event));
}

// Days are those of March 2024 in local time; the 1st is a Friday, which the weekday checks depend
// on.
QDateTime At(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
}
} // namespace

TEST(UserActivityAnalytics, DailyBucketsCoverWholeDaysAndCountsFollowTheEvents)
{
    TUserActivityDataList events;
    // The two spellings of Alice have to end up as one user.
    AddEvent(events, 21, At(1, 10, 30), QStringLiteral("Alice"), QStringLiteral("10.0.0.1"));
    AddEvent(events, 1101, At(2, 23, 59), QStringLiteral("alice"), QStringLiteral("10.0.0.1"));
    AddEvent(events, 24, At(3, 8), QStringLiteral("bob")); // after the last bucket
    AddEvent(events, 4711, At(2, 10), QString());          // unknown id, no user

    TUserActivityAnalytics analytics;
    // Buckets follow the calendar and not the start hour. Counted from 10:00 on the 1st, the event
    // at 08:00 on the 3rd would be 46 hours in and fall into the second bucket; here it falls into
    // none.
    analytics.Calculate(events, QDateTimeToDateTime(At(1, 10)), QDateTimeToDateTime(At(3, 9)));
    EXPECT_EQ(analytics.DailyLabels, (QStringList{QStringLiteral("2024-03-01"), QStringLiteral("2024-03-02")}));
    EXPECT_EQ(analytics.DailyValues, (std::vector<int32_t>{1, 2}));
    // 10:30 on the 1st and 10:00 on the 2nd; the event with the unknown id counts by hour too.
    EXPECT_EQ(analytics.Hourly[10], 2);
    EXPECT_EQ(analytics.Hourly[8], 1); // the event of the 3rd still counts by hour and weekday
    EXPECT_EQ(analytics.DOW[6], 1);    // 2024-03-03 is a Sunday
    // The order is logon, logoff, disconnect, reconnect. Id 1101 counts as a logon just like 21,
    // and the unknown id counts nowhere, so the sum is 3 for four events.
    EXPECT_EQ(analytics.EventTypeCounts, (std::array<int32_t, 4>{2, 0, 1, 0}));
    // The event without a user is left out of this ranking.
    ASSERT_EQ(analytics.UserStats.size(), 2u);
    EXPECT_EQ(analytics.UserStats[0].User, QStringLiteral("alice"));
    EXPECT_EQ(analytics.UserStats[0].EventCount, 2);

    TUserActivitySummary summary;
    summary.Calculate(events);
    EXPECT_EQ(summary.TotalEvents, 4);
    // The summary treats the empty name as a user of its own, which is why it finds one more than
    // the ranking above.
    EXPECT_EQ(summary.UniqueUsers, 3); // alice, bob and the empty name
    EXPECT_EQ(summary.LogonCount, 2);
    EXPECT_EQ(summary.DisconnectCount, 1);
}

TEST(UserActivityAnalytics, AddressUsersKeepFirstSeenOrderAndRankingsStopAtTwenty)
{
    TUserActivityDataList events;
    const QString address = QStringLiteral("192.168.1.9");
    // The longer name comes first on purpose of the check: "bob" is contained in "bobby", so a
    // plain text search in the joined list would take bob for already present.
    AddEvent(events, 21, At(1, 9), QStringLiteral("bobby"), address);
    AddEvent(events, 21, At(1, 9), QStringLiteral("bob"), address);
    // The repeated event raises the count of the address to 3, but bob is still listed once.
    AddEvent(events, 21, At(1, 9), QStringLiteral("bob"), address);
    // Adds 25 users with an address each. Together with the three events above that makes 27 users
    // and 26 addresses, enough for both rankings to be cut at 20.
    for (int i = 0; i < 25; ++i)
        AddEvent(events, 23, At(1, 11), QStringLiteral("user%1").arg(i), QStringLiteral("10.1.0.%1").arg(i));

    TUserActivityAnalytics analytics;
    analytics.Calculate(events, QDateTimeToDateTime(At(1, 0)), QDateTimeToDateTime(At(1, 23)));
    EXPECT_EQ(analytics.UserStats.size(), 20u);
    ASSERT_EQ(analytics.ClientIPs.size(), 20u);
    EXPECT_EQ(analytics.ClientIPs[0].Address, address);
    EXPECT_EQ(analytics.ClientIPs[0].SessionCount, 3);
    EXPECT_EQ(analytics.ClientIPs[0].Users, QStringLiteral("bobby, bob"));
    // Two events put bob ahead of all the others, who have one each.
    EXPECT_EQ(analytics.UserStats[0].User, QStringLiteral("bob"));
}

TEST(UserActivityReport, ChartJsonIsExactAndSafeInAScript)
{
    TUserActivityDataList events;
    // A name that would close the script block holding the data if it were written as it is.
    AddEvent(events, 21, At(1, 0), QStringLiteral("</script><script>alert(1)</script>"));
    // U+2028 is a line separator, which older JavaScript does not allow inside a string literal;
    // the ampersand and the quote need escapes as well.
    AddEvent(events, 25, At(2, 13), QStringLiteral("a\u2028b&\"c"));
    TUserActivityAnalytics analytics;
    // The period ends at midnight on the 2nd, yet the event at 13:00 that day is counted, as the
    // last bucket covers its whole day.
    analytics.Calculate(events, QDateTimeToDateTime(At(1, 0)), QDateTimeToDateTime(At(2, 0)));
    TUserActivitySummary summary;
    summary.Calculate(events);
    EXPECT_EQ(BuildChartDataJson(summary, analytics),
              QStringLiteral("{\"hourly\":[1,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0],\"dow\":[0,0,0,0,1,1,0],"
                             "\"daily\":{\"labels\":[\"2024-03-01\",\"2024-03-02\"],\"values\":[1,1]},"
                             "\"eventTypes\":{\"labels\":[\"Logon\",\"Logoff\",\"Disconnect\",\"Reconnect\"],"
                             "\"values\":[1,0,0,1]},\"topUsers\":{\"labels\":["
                             "\"\\u003C/script\\u003E\\u003Cscript\\u003Ealert(1)\\u003C/script\\u003E\","
                             "\"a\\u2028b\\u0026\\\"c\"],\"values\":[1,1]}}"));
}

TEST(UserActivityReport, RowsAreEscapedAndPlaceholdersFilledOnce)
{
    TUserActivityDataList events;
    // The single quotes could end an attribute, and the address holds a placeholder that is also
    // used in the template below.
    AddEvent(events, 21, At(1, 9, 5), QStringLiteral("x' onmouseover='y()"), QStringLiteral("<b>{{SERVER_NAME}}</b>"));
    AddEvent(events, 4711, At(1, 9, 6), QStringLiteral("bob"));
    TUserActivityAnalytics analytics;
    analytics.Calculate(events, QDateTimeToDateTime(At(1, 0)), QDateTimeToDateTime(At(1, 23)));
    TUserActivitySummary summary;
    summary.Calculate(events);
    // The placeholder brought in by the address has to survive as text, which fails if the filled
    // result is searched again. A name the exporter does not know stays in the text unchanged.
    const QString text = TUserActivityExporter::BuildReport(
        QStringLiteral("{{SERVER_NAME}}|{{TOTAL_EVENTS}}|{{EVENT_ROWS}}|{{CLIENT_IP_ROWS}}|{{UNKNOWN}}"), events,
        summary, analytics, QStringLiteral("srv&1"), QDateTimeToDateTime(At(1, 0)), QDateTimeToDateTime(At(1, 23)));
    // An id without a name is shown as its number, and a missing address gives an empty cell. The
    // address table has one row, because bob's event has no address to list.
    EXPECT_EQ(text, QStringLiteral("srv&amp;1|2|"
                                   "<tr><td>Logon</td><td>2024-03-01 09:05:00</td><td>x&#39; onmouseover=&#39;y()</td>"
                                   "<td>&lt;b&gt;{{SERVER_NAME}}&lt;/b&gt;</td></tr>"
                                   "<tr><td>4711</td><td>2024-03-01 09:06:00</td><td>bob</td><td></td></tr>|"
                                   "<tr><td>&lt;b&gt;{{SERVER_NAME}}&lt;/b&gt;</td><td>1</td>"
                                   "<td>x&#39; onmouseover=&#39;y()</td></tr>|{{UNKNOWN}}"));
}

TEST(UserActivityReport, MissingTemplateRaisesAndTheShippedTemplateHasEverySection)
{
    TUserActivityDataList events;
    TUserActivityAnalytics analytics;
    TUserActivitySummary summary;
    // Both paths lie in a directory that does not exist.
    EXPECT_THROW(TUserActivityExporter::ExportToHTML(QStringLiteral("/nonexistent/out.html"),
                                                     QStringLiteral("/nonexistent/template.html"), events, summary,
                                                     analytics, QStringLiteral("s"), 0, 0, 0xFF),
                 Exception);
    const QString shipped =
        ReadTemplateFile(QStringLiteral(KORVANE_SOURCE_DIR "/Default/templates/user_activities/default.html"));
    // The tags come from the exporter's own list, so a section added there fails here until the
    // template has its opening and closing mark.
    for (const QString& tag : SectionTags(TUserActivityExporter::Sections()))
    {
        EXPECT_TRUE(shipped.contains(QStringLiteral("{{#") + tag + QStringLiteral("}}"))) << tag.toStdString();
        EXPECT_TRUE(shipped.contains(QStringLiteral("{{/") + tag + QStringLiteral("}}"))) << tag.toStdString();
    }
    EXPECT_TRUE(shipped.contains(QStringLiteral("{{CHART_DATA_JSON}}")));
}

TEST(UserActivityReport, AHostileReportOpensInABrowserWithoutScriptErrorsOrInjectedElements)
{
    TUserActivityDataList events;
    // If this script ran, it would change the page title, which the check of the DOM looks for.
    AddEvent(events, 21, At(1, 9), QStringLiteral("</script><script>document.title='pwned'</script>"),
             QStringLiteral("<img src=x onerror=alert(1)>"));
    AddEvent(events, 23, At(2, 10), QStringLiteral("bob"), QStringLiteral("10.0.0.7"));
    TUserActivityAnalytics analytics;
    analytics.Calculate(events, QDateTimeToDateTime(At(1, 0)), QDateTimeToDateTime(At(2, 23)));
    TUserActivitySummary summary;
    summary.Calculate(events);
    // The directory is deleted with this object, so the page has to be loaded before the test
    // ends.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("activities.html"));
    // The server name carries markup too, so the heading fields are tested along with the rows.
    TUserActivityExporter::ExportToHTML(
        out, QStringLiteral(KORVANE_SOURCE_DIR "/Default/templates/user_activities/default.html"), events, summary,
        analytics, QStringLiteral("<b id=\"x\">srv</b>"), QDateTimeToDateTime(At(1, 0)), QDateTimeToDateTime(At(2, 23)),
        0xFF);
    const TestSupport::TBrowserPage page = TestSupport::LoadInHeadlessBrowser(out);
    // Stops here on failure: in an empty page the searches for injected elements would succeed
    // without proving anything.
    ASSERT_TRUE(page.Loaded) << page.Failure.toStdString();
    EXPECT_TRUE(page.Console.isEmpty()) << page.Console.join(QLatin1Char('\n')).toStdString();
    // Escaped text stands in the DOM as "&lt;img", so a plain "<img" can appear there only if the
    // browser made an element of it.
    for (const char* element : {"<img", "<b id", "<title>pwned"})
        EXPECT_FALSE(page.Dom.contains(QString::fromLatin1(element))) << element;
    // A third script element would have come from the data.
    EXPECT_EQ(page.Dom.count(QStringLiteral("<script")), 2);
    EXPECT_GT(page.Dom.count(QStringLiteral("class=\"bar\"")), 0); // the charts were drawn
}
