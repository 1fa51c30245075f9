/*
 * Checks how failed logons become text in the HTML report: the reason column, the chart JSON, the
 * table rows, the shipped template and the finished page in a browser. AddAttempt fills a list,
 * the analytics and the summary are calculated from it, and the exporter combines the three with a
 * template. The same hostile strings travel through these stages, because table cells need HTML
 * escaping while data inside a script element needs JSON escaping.
 */
#include "Common.DateTime.h"
#include "Common.Report.Export.h"
#include "EventLog.Constants.h"
#include "EventLog.FailedLogons.Export.h"
#include "HeadlessBrowser.h"

#include <gtest/gtest.h>

#include "LangChanger.Manager.h"

#include <QDateTime>
#include <QTemporaryDir>

namespace
{
// Builds a record with the next id, counted from 1, and moves it into the list, which owns it from
// then on. Both codes are passed explicitly, since the reason shown depends on which of them are
// set.
void AddAttempt(TFailedLogonDataList& list, const QDateTime& local, const QString& user, const QString& address,
                uint32_t status, uint32_t subStatus)
{
    auto event = std::make_unique<TEventDataFailedLogon>();
    event->EventID = 4625;
    event->EventRecordID = list.Count() + 1;
    event->TimeCreated = TFileTime::FromValue(QDateTimeToFileTime(local));
    event->User = user;
    event->Address = address;
    event->Status = status;
    event->SubStatus = subStatus;
    list.Add(std::move(event));
}

// Would end a script element and open a new one if it reached the page as it is. Its single quotes
// also show the difference between the two escapings: HTML turns them into &#39;, JSON leaves
// them.
const QString Attack = QStringLiteral("</script><script>alert('x')</script>");
} // namespace

TEST(FailedLogonReport, ReasonColumnShowsBothCodesOnceEach)
{
    TEventDataFailedLogon both;
    both.Status = 0xC000006D;
    both.SubStatus = 0xC000006A;
    EXPECT_EQ(FailureReasonColumnText(both), FailureReasonText(0xC000006D) + u' ' + FailureReasonText(0xC000006A));
    TEventDataFailedLogon equal;
    // Equal codes would give the same sentence twice, so the text appears once.
    equal.Status = equal.SubStatus = 0xC000006A;
    EXPECT_EQ(FailureReasonColumnText(equal), FailureReasonText(0xC000006A));
    TEventDataFailedLogon subOnly;
    subOnly.SubStatus = 0xC000006A;
    EXPECT_EQ(FailureReasonColumnText(subOnly), FailureReasonText(0xC000006A));
    // With both codes zero there is nothing to explain, and the column stays empty instead of
    // showing a text for code 0.
    EXPECT_EQ(FailureReasonColumnText(TEventDataFailedLogon()), QString());
}

TEST(FailedLogonReport, ChartJsonOfAFixtureIsExactAndAttackerNamesCannotLeaveTheScript)
{
    TFailedLogonDataList events;
    const QDateTime t(QDate(2024, 3, 4), QTime(6, 15)); // a Monday
    AddAttempt(events, t, Attack, QStringLiteral("10.9.9.9"), 0xC000006D, 0xC000006A);
    // One hour later, so the attempts fall into hours 6 and 7. The name mixes U+2028, which
    // JavaScript treats as a line break, with an ampersand and a double quote that must not end
    // the JSON string.
    AddAttempt(events, t.addSecs(3600), QStringLiteral("adm\u2028in&\""), QStringLiteral("10.9.9.9"), 0xC000006D,
               0xC000006A);
    TFailedLogonAnalytics analytics;
    // Start and end lie on the same day, so the daily series has exactly one label, holding both
    // attempts.
    analytics.Calculate(events, QDateTimeToDateTime(QDateTime(QDate(2024, 3, 4), QTime(0, 0))),
                        QDateTimeToDateTime(QDateTime(QDate(2024, 3, 4), QTime(23, 0))));
    TFailedLogonSummary summary;
    summary.Calculate(events);
    const QString reason = JsonEscape(FailureReasonText(0xC000006A));
    // The whole string is compared, so key order and spacing are fixed as well as values. Both
    // attempts fall on a Monday, hence 2 at the first weekday, and they share one reason and one
    // address, while the two names count 1 each.
    const QString expected =
        QStringLiteral("{\"hourly\":[0,0,0,0,0,0,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"dow\":[2,0,0,0,0,0,0],"
                       "\"daily\":{\"labels\":[\"") +
        JsonEscape(LocalDateText(QDate(2024, 3, 4))) +
        QStringLiteral("\"],\"values\":[2]},\"failureReasons\":{\"labels\":[\"") + reason +
        QStringLiteral("\"],\"values\":[2]},\"topUsers\":{\"labels\":["
                       "\"\\u003C/script\\u003E\\u003Cscript\\u003Ealert('x')\\u003C/script\\u003E\","
                       "\"adm\\u2028in\\u0026\\\"\"],\"values\":[1,1]},"
                       "\"topAddresses\":{\"labels\":[\"10.9.9.9\"],\"values\":[2]}}");
    const QString json = BuildChartDataJson(summary, analytics);
    EXPECT_EQ(json, expected);
    // Without a single < in the data, no text in it can form a closing script tag, whatever the
    // names contain.
    EXPECT_FALSE(json.contains(u'<'));
    EXPECT_FALSE(json.contains(QChar(0x2028)));
}

TEST(FailedLogonReport, RowsEscapeEveryOutsideTextAndUseTheSubStatusReason)
{
    TFailedLogonDataList events;
    const QDateTime t(QDate(2024, 3, 4), QTime(6, 15, 1));
    // The address begins with a quote and a bracket, which would close an attribute and its tag
    // before the image element starts.
    AddAttempt(events, t, Attack, QStringLiteral("\"><img src=x onerror=alert(1)>"), 0xC000006D, 0xC000006A);
    TFailedLogonAnalytics analytics;
    // Start and end are the very moment of the attempt, the shortest period possible, and the
    // attempt is still reported.
    analytics.Calculate(events, QDateTimeToDateTime(t), QDateTimeToDateTime(t));
    TFailedLogonSummary summary;
    summary.Calculate(events);
    // A tiny template that puts the values in different places: the server name inside a
    // single-quoted attribute, the rows in plain markup and the JSON in a script element. The |
    // signs mark where one block ends and the next begins, so the checks below can tell the blocks
    // apart.
    const QString text = TFailedLogonExporter::BuildReport(
        QStringLiteral("<p title='{{SERVER_NAME}}'>{{TOTAL_ATTEMPTS}}</p>{{EVENT_ROWS}}|{{TARGETED_USER_ROWS}}|"
                       "{{SOURCE_ADDRESS_ROWS}}<script>{{CHART_DATA_JSON}}</script>"),
        events, summary, analytics, QStringLiteral("a'b"), QDateTimeToDateTime(t), QDateTimeToDateTime(t));
    const QString user = QStringLiteral("&lt;/script&gt;&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;");
    const QString address = QStringLiteral("&quot;&gt;&lt;img src=x onerror=alert(1)&gt;");
    // The dates as the dialog shows them.
    const QString when = HtmlEscape(LocalDateText(t.date()) + u' ' + LocalTimeText(t.time()));
    // Compares the text from its first character: title, total, then the event row with time,
    // user, address and reason. The row shows only the sub-status reason, unlike the column text
    // tested above, which joins both codes.
    EXPECT_TRUE(text.startsWith(QStringLiteral("<p title='a&#39;b'>1</p><tr><td>") + when +
                                QStringLiteral("</td><td>") + user + QStringLiteral("</td><td>") + address +
                                QStringLiteral("</td><td>") + HtmlEscape(FailureReasonText(0xC000006A)) +
                                QStringLiteral("</td></tr>|")))
        << text.toStdString();
    // The address row holds the address, its attempt count and the users tried from it. The match
    // runs on into the script tag, so no second row can follow.
    EXPECT_TRUE(text.contains(QStringLiteral("|<tr><td>") + address + QStringLiteral("</td><td>1</td><td>") + user +
                              QStringLiteral("</td></tr><script>")));
    // One script element only: the attacker's text could not close it or open another.
    EXPECT_EQ(text.count(QStringLiteral("<script>")), 1);
    EXPECT_EQ(text.count(QStringLiteral("</script>")), 1);
    EXPECT_FALSE(text.contains(QStringLiteral("<img")));
}

TEST(FailedLogonReport, TheShippedTemplateHasEverySection)
{
    const QString shipped =
        ReadTemplateFile(QStringLiteral(KORVANE_SOURCE_DIR "/Default/templates/failed_logons/default.html"));
    // Asks the exporter for its section tags instead of listing them here, so a section added
    // there must get both its opening {{# and closing {{/ mark in the template.
    for (const QString& tag : SectionTags(TFailedLogonExporter::Sections()))
    {
        EXPECT_TRUE(shipped.contains(QStringLiteral("{{#") + tag + QStringLiteral("}}"))) << tag.toStdString();
        EXPECT_TRUE(shipped.contains(QStringLiteral("{{/") + tag + QStringLiteral("}}"))) << tag.toStdString();
    }
    // These placeholders carry the rows and the chart data; a template without one of them would
    // give the exporter nowhere to put that part.
    for (const char* name : {"TARGETED_USER_ROWS", "SOURCE_ADDRESS_ROWS", "EVENT_ROWS", "CHART_DATA_JSON"})
        EXPECT_TRUE(shipped.contains(QStringLiteral("{{%1}}").arg(QLatin1StringView(name)))) << name;
}

TEST(FailedLogonReport, AHostileReportOpensInABrowserWithoutScriptErrorsOrInjectedElements)
{
    TFailedLogonDataList events;
    const QDateTime t(QDate(2024, 3, 4), QTime(6, 15));
    AddAttempt(events, t, Attack, QStringLiteral("<img src=x onerror=alert(1)>"), 0xC000006D, 0xC000006A);
    // The second attempt has no sub-status, so its reason comes from the status and the charts get
    // two different reasons to draw.
    AddAttempt(events, t.addSecs(60), QStringLiteral("bob"), QStringLiteral("10.9.9.9"), 0xC000006D, 0);
    TFailedLogonAnalytics analytics;
    analytics.Calculate(events, QDateTimeToDateTime(QDateTime(QDate(2024, 3, 4), QTime(0, 0))),
                        QDateTimeToDateTime(QDateTime(QDate(2024, 3, 4), QTime(23, 0))));
    TFailedLogonSummary summary;
    summary.Calculate(events);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("failed.html"));
    // Runs the real export with the shipped template. The server name carries a tag of its own, so
    // user, address and server all bring markup into the page.
    TFailedLogonExporter::ExportToHTML(
        out, QStringLiteral(KORVANE_SOURCE_DIR "/Default/templates/failed_logons/default.html"), events, summary,
        analytics, QStringLiteral("<b id=\"x\">srv</b>"),
        QDateTimeToDateTime(QDateTime(QDate(2024, 3, 4), QTime(0, 0))),
        QDateTimeToDateTime(QDateTime(QDate(2024, 3, 4), QTime(23, 0))), 0xFF);
    // Loads the written file in a real browser, which shows how the page is parsed and run,
    // something a text comparison cannot tell.
    const TestSupport::TBrowserPage page = TestSupport::LoadInHeadlessBrowser(out);
    ASSERT_TRUE(page.Loaded) << page.Failure.toStdString();
    // Chart data that failed to parse would show up as a script error, so a silent console means
    // the JSON was readable.
    EXPECT_TRUE(page.Console.isEmpty()) << page.Console.join(QLatin1Char('\n')).toStdString();
    // The fragments come from the address, the server name and the user name in turn; finding one
    // in the DOM would mean that the text had become an element.
    for (const char* element : {"<img", "<b id", "<script>alert"})
        EXPECT_FALSE(page.Dom.contains(QString::fromLatin1(element))) << element;
    // The browser's view agrees with the template: the data element and the drawing script, and no
    // third one made from a name.
    EXPECT_EQ(page.Dom.count(QStringLiteral("<script")), 2);
    EXPECT_GT(page.Dom.count(QStringLiteral("class=\"bar\"")), 0); // the charts were drawn
}
