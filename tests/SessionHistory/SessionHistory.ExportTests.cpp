/*
 * Checks the session history report from its small parts up to the whole page: thinned chart
 * points, chart JSON, table rows, template placeholders and the saved HTML file. The first tests
 * fill records and figures by hand, so the expected text follows directly from the listed values.
 * The fixture tests share ten regular sessions, whose summary and analytics are calculated from
 * the records before a test asks for report text. Times are compared through locale helpers
 * because the report prints them in the user's format. The last test switches the program-wide
 * language and releases it again before it checks the text.
 */
#include <gtest/gtest.h>

#include "Common.Exception.h"
#include "Common.Report.Writer.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "SessionHistory.Charts.h"
#include "SessionHistory.Export.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace SessionExportTests
{
// A user's statistics with the fields these tests look at.
TUserStats MakeUserStats(const QString& user, int32_t sessions)
{
    // Fields not set here keep their defaults; the chart's top-user labels and values need just
    // these two.
    TUserStats stats;
    stats.User = user;
    stats.SessionCount = sessions;
    return stats;
}

TDateTime At(int day, int hour, int minute = 0)
{
    // Year and month are fixed so that the expected texts can be written out. Day 4 is Monday, 4
    // March 2024.
    return EncodeDateTime(2024, 3, day, hour, minute, 0);
}

PSessionRecord AddSession(TSessionRecordList& list, const QString& user, TDateTime logon, TDateTime logoff,
                          TSessionState state = TSessionState::ssCompleted, const QString& address = QString())
{
    PSessionRecord r = list.Add();
    r->User = user;
    // The count is taken after the record was added, so the first session of a list gets ID 1. The
    // row test relies on this number.
    r->SessionID = uint32_t(list.Count());
    r->LogonTime = logon;
    r->LogoffTime = logoff;
    r->State = state;
    // A time of 0 stands for an unknown end, and the duration is then 0 instead of a huge or
    // negative difference. Times count in days, so 09:00 to 10:00 gives 1/24.
    r->Duration = logoff > 0 && logon > 0 ? logoff - logon : 0;
    // The session counts as active for its whole length, which is why the expected rows show
    // 1h0m0s twice.
    r->ActiveDuration = r->Duration;
    r->ClientAddress = address;
    return r;
}

// "yyyy-mm-dd hh:nn" with the user's time separator.
QString Stamp(const char* text)
{
    // The dashes of the date stay fixed and just the colon changes: with a full stop as separator,
    // "2024-03-04 09:00" becomes "2024-03-04 09.00".
    return QString::fromLatin1(text).replace(u':', LocaleTimeSeparator());
}

// A user name that would end the page's script element if it were copied raw. Its single quotes
// also show whether the HTML builders escape quote marks.
const QString Attack = QStringLiteral("</script><script>alert('x')</script>");

void WriteFile(const QString& path, const QString& text)
{
    QFile file(path);
    // ASSERT returns from this helper alone, so the calling test goes on after a failed open. The
    // file is closed when the function ends, and the text is on disk before an export reads it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

QString ReadFile(const QString& path)
{
    QFile file(path);
    // ASSERT can't be used in a function that returns a value. After a failed open the text is
    // empty, so the caller's comparison fails as well.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

TEST(SessionReport, ThinningKeepsEveryStepAndTheLastPoint)
{
    const auto expectSteps = [](int32_t count, int32_t step, bool lastAdded)
    {
        // The expected list is rebuilt from the rule itself: each multiple of the step below the
        // count, then the last index if the steps missed it.
        const std::vector<int32_t> kept = ThinnedPointIndices(count);
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < count; i += step)
            expected.push_back(i);
        // With 450 points the steps end on 448, so 449 has to be added. With 401 they end on 400,
        // which is already the last point and must not appear twice.
        if (lastAdded)
            expected.push_back(count - 1);
        EXPECT_EQ(kept, expected) << count;
    };
    expectSteps(450, 2, true);  // 0, 2, .., 448, 449
    expectSteps(401, 2, false); // 0, 2, .., 400
    expectSteps(150, 1, false);
    // The even indices 0 to 448 are 225 points, and the added last one makes 226.
    EXPECT_EQ(ThinnedPointIndices(450).size(), 226u);
    EXPECT_EQ(ThinnedPointIndices(450).back(), 449);
    // An empty series has no last point, so count - 1 = -1 must not turn up as an index.
    EXPECT_TRUE(ThinnedPointIndices(0).empty());
}

TEST(SessionReport, ChartJsonOfAFixtureIsExactAndNamesCannotLeaveTheScript)
{
    TSessionRecordList sessions;
    AddSession(sessions, Attack, At(4, 9), At(4, 10));
    // The name holds U+2028, which older JavaScript engines treat as a line end inside a string
    // literal. The logoff is 0 because the session still runs, so its bar is expected to end at
    // the report's end, 12:00.
    AddSession(sessions, QStringLiteral("adm\u2028in&\""), At(4, 11), 0, TSessionState::ssActive);
    AddSession(sessions, QStringLiteral("nobody"), 0, 0, TSessionState::ssPartial); // no start: left out
    TSessionAnalytics a;
    // The figures are set by hand rather than calculated, so this test depends on the JSON builder
    // alone and not on the analytics.
    a.HourlyDistribution[9] = 1;
    a.HourlyDistribution[11] = 1;
    a.DayOfWeekDistribution[0] = 2;
    a.DailyBuckets = {TDailyBucket{At(4, 0), 2}};
    a.DurationHistogram = {TDurationBucket{QStringLiteral("< 5 min"), 0}, TDurationBucket{QStringLiteral("1-4 h"), 1}};
    a.StateDistribution.Completed = 1;
    a.StateDistribution.Active = 1;
    a.StateDistribution.Partial = 1;
    a.UserStats = {MakeUserStats(Attack, 1), MakeUserStats(QStringLiteral("adm\u2028in&\""), 1)};
    a.ConcurrentTimeline = {{At(4, 9), 1}, {At(4, 10), 0}, {At(4, 11), 1}};

    // The indices run backwards to show that the timeline follows the order it is given. Record 2
    // has no start and drops out, then the active record 1 comes before the completed record 0.
    const std::vector<int32_t> visible = {2, 1, 0};
    const QString json = TSessionHistoryExporter::BuildChartDataJson(sessions, a, At(4, 0), At(4, 12), &visible);
    const QString escapedAttack =
        QStringLiteral("\\u003C/script\\u003E\\u003Cscript\\u003Ealert('x')\\u003C/script\\u003E");
    // The text is compared whole, key order included. In the timeline, st is 0 for the active
    // session and 2 for the completed one.
    const QString expected =
        QStringLiteral("{\"hourly\":[0,0,0,0,0,0,0,0,0,1,0,1,0,0,0,0,0,0,0,0,0,0,0,0],\"dow\":[2,0,0,0,0,0,0],"
                       "\"daily\":{\"labels\":[\"2024-03-04\"],\"values\":[2]},"
                       "\"duration\":{\"labels\":[\"\\u003C 5 min\",\"1-4 h\"],\"values\":[0,1]},"
                       "\"states\":{\"completed\":1,\"active\":1,\"disconnected\":0,\"partial\":1},"
                       "\"topUsers\":{\"labels\":[\"") +
        escapedAttack +
        QStringLiteral("\",\"adm\\u2028in\\u0026\\\"\"],\"values\":[1,1]},\"concurrent\":{\"labels\":[\"") +
        Stamp("2024-03-04 09:00") + QStringLiteral("\",\"") + Stamp("2024-03-04 10:00") + QStringLiteral("\",\"") +
        Stamp("2024-03-04 11:00") +
        QStringLiteral("\"],\"values\":[1,0,1]},\"timeline\":[{\"u\":\"adm\\u2028in\\u0026\\\"\",\"s\":\"") +
        Stamp("2024-03-04 11:00") + QStringLiteral("\",\"e\":\"") + Stamp("2024-03-04 12:00") +
        QStringLiteral("\",\"st\":0},{\"u\":\"") + escapedAttack + QStringLiteral("\",\"s\":\"") +
        Stamp("2024-03-04 09:00") + QStringLiteral("\",\"e\":\"") + Stamp("2024-03-04 10:00") +
        QStringLiteral("\",\"st\":2}],\"dateFrom\":\"") + Stamp("2024-03-04 00:00") +
        QStringLiteral("\",\"dateTo\":\"") + Stamp("2024-03-04 12:00") + QStringLiteral("\"}");
    EXPECT_EQ(json, expected);
    // These two rules are checked apart from the exact text, so they still hold the builder to
    // account when the expected text is changed.
    EXPECT_FALSE(json.contains(u'<'));
    EXPECT_FALSE(json.contains(QChar(0x2028)));
}

class SessionReportFigures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ten users with one session and one address each: admin0 to admin2, then user3 to user9.
        // Session i runs from 8+i to 9+i o'clock, so the last one ends at 18:00 and all lie inside
        // the one-day range.
        for (int i = 0; i < 10; ++i)
            AddSession(FSessions, i < 3 ? QStringLiteral("admin%1").arg(i) : QStringLiteral("user%1").arg(i),
                       At(4, 8 + i), At(4, 9 + i), TSessionState::ssCompleted, QStringLiteral("10.0.0.%1").arg(i));
        // Both figures are calculated from all ten records. A filter passed to Build later can't
        // change them.
        FSummary.Calculate(FSessions);
        FAnalytics.Calculate(FSessions, At(4, 0), At(5, 0));
    }

    // Runs a template text through the report builder without touching a file. A null filter means
    // that all ten sessions are listed.
    QString Build(const QString& text, const TVisibleIndices* visible = nullptr) const
    {
        return TSessionHistoryExporter::BuildReport(text, FSessions, FSummary, FAnalytics, QStringLiteral("RDSH01"),
                                                    At(4, 0), At(5, 0), visible);
    }

    // GoogleTest creates a new fixture object for each test, so changes to these lists don't reach
    // the next test.
    TSessionRecordList FSessions;
    TSessionSummary FSummary;
    TSessionAnalytics FAnalytics;
};

TEST_F(SessionReportFigures, AUserFilterNarrowsOnlyTheDetailsAndTheTimelineData)
{
    const TVisibleIndices visible = {0, 1, 2};
    // The bars between the placeholders let the filled text be split into one part per
    // placeholder. A filled value with a bar in it would give more than five parts, which the size
    // check catches.
    const QString text = Build(QStringLiteral("{{TOTAL_SESSIONS}}|{{SESSION_ROWS}}|{{USER_STATS_ROWS}}|"
                                              "{{CHART_DATA_JSON}}|{{CHART_TIMELINE}}"),
                               &visible);
    const QStringList parts = text.split(u'|');
    ASSERT_EQ(parts.size(), 5);
    EXPECT_EQ(parts[0], QStringLiteral("10"));
    // The filter of three users shortens the detail rows and the timeline entries of the JSON. The
    // total, the user statistics and the drawn timeline chart still cover all ten sessions.
    EXPECT_EQ(parts[1].count(QStringLiteral("<tr>")), 3);
    EXPECT_EQ(parts[2].count(QStringLiteral("<tr>")), 10);
    EXPECT_EQ(parts[3].count(QStringLiteral("\"u\":")), 3);
    EXPECT_EQ(parts[4].count(QStringLiteral("<title>")), 10);
    EXPECT_EQ(Build(QStringLiteral("{{SESSION_ROWS}}")).count(QStringLiteral("<tr>")), 10);
}

TEST_F(SessionReportFigures, RowsHoldTheirCellsInOrder)
{
    const TVisibleIndices first = {0};
    // The third cell is the session ID, 1 for the first record. Dates go through the same locale
    // and escaping helpers as the report, since a regional format may hold characters that HTML
    // escapes.
    EXPECT_EQ(TSessionHistoryExporter::BuildSessionRows(FSessions, &first),
              QString(QStringLiteral("<tr><td>admin0</td><td><span class=\"state-completed\">") +
                      SessionStateDisplayName(TSessionState::ssCompleted) +
                      QStringLiteral("</span></td><td>1</td><td>") + HtmlEscape(LocaleDateTimeText(At(4, 8))) +
                      QStringLiteral("</td><td>") + HtmlEscape(LocaleDateTimeText(At(4, 9))) +
                      QStringLiteral("</td><td>1h0m0s</td><td>1h0m0s</td><td>0</td><td>10.0.0.0</td></tr>\n")));
    const QString userRows = TSessionHistoryExporter::BuildUserStatsRows(FAnalytics);
    // Only the first user's row is compared, so this also fixes that admin0 comes first although
    // all ten users have one session each.
    EXPECT_TRUE(userRows.startsWith(QStringLiteral("<tr><td>admin0</td><td>1</td><td>1h0m0s</td><td>1h0m0s</td>"
                                                   "<td>1h0m0s</td><td>100%</td><td>0</td><td>10.0.0.0</td></tr>\n")))
        << qPrintable(userRows);
}

TEST_F(SessionReportFigures, SectionsPlaceholdersAndEscaping)
{
    // Every section off: the blocks go, placeholders outside them are filled, unknown ones stay.
    QTemporaryDir dir;
    const QString templatePath = dir.filePath(QStringLiteral("t.html"));
    // The misspelled SERVR_NAME is intended: it stands for a placeholder the report doesn't know.
    // It must stay in the page so that a template's author can see the mistake.
    WriteFile(templatePath, QStringLiteral("<h1>{{SERVER_NAME}}</h1>{{#SUMMARY}}{{TOTAL_SESSIONS}}{{/SUMMARY}}"
                                           "{{#SESSION_DETAILS}}{{SESSION_ROWS}}{{/SESSION_DETAILS}}{{SERVR_NAME}}"
                                           "[{{PEAK_CONCURRENT_TIME}}]"));
    const QString out = dir.filePath(QStringLiteral("r.html"));
    TSessionHistoryExporter::ExportToHTML(out, templatePath, FSessions, FSummary, FAnalytics,
                                          QStringLiteral("<RDSH'01>"), At(4, 0), At(5, 0), 0, nullptr);
    // The server name <RDSH'01> comes out with brackets and quote as entities, both section blocks
    // are gone with their contents, and the peak time between the square brackets is filled.
    EXPECT_EQ(ReadFile(out), QStringLiteral("<h1>&lt;RDSH&#39;01&gt;</h1>{{SERVR_NAME}}[") +
                                 HtmlEscape(LocaleDateTimeText(FAnalytics.PeakConcurrentTime)) + u']');

    // No session with a logon: no peak time.
    TSessionRecordList noLogon;
    // This session has a logoff at 09:00 but no logon, so it can't be counted at any moment. The
    // peak time must then be empty text and not the date that a zero time stands for.
    AddSession(noLogon, QStringLiteral("x"), 0, At(4, 9));
    TSessionAnalytics empty;
    empty.Calculate(noLogon, At(4, 0), At(5, 0));
    EXPECT_EQ(TSessionHistoryExporter::BuildReport(QStringLiteral("[{{PEAK_CONCURRENT_TIME}}]"), noLogon,
                                                   TSessionSummary(), empty, QString(), At(4, 0), At(5, 0), nullptr),
              QStringLiteral("[]"));

    // Outside texts in rows are escaped, quote marks included.
    TSessionRecordList hostile;
    // The address begins with a quote mark and a bracket, which would close an attribute and its
    // tag before opening a new one.
    AddSession(hostile, Attack, At(4, 8), At(4, 9), TSessionState::ssCompleted, QStringLiteral("\"><img src=x>"));
    TSessionAnalytics hostileFigures;
    hostileFigures.Calculate(hostile, At(4, 0), At(5, 0));
    // The output of five builders is joined, so the three checks below cover the tables and the
    // two drawn charts together.
    const QString rows = TSessionHistoryExporter::BuildSessionRows(hostile, nullptr) +
                         TSessionHistoryExporter::BuildUserStatsRows(hostileFigures) +
                         TSessionHistoryExporter::BuildClientIPRows(hostileFigures) +
                         BuildTimelineChart(hostile, At(4, 0), At(5, 0)) + BuildTopUsersChart(hostileFigures);
    EXPECT_FALSE(rows.contains(QStringLiteral("<script")));
    EXPECT_FALSE(rows.contains(QStringLiteral("<img")));
    // The quotes around x come from the user name. They must be escaped too, because HTML
    // attributes may be enclosed in single quotes.
    EXPECT_FALSE(rows.contains(QStringLiteral("'x'")));
}

TEST(SessionReport, ClientTableShowsTwentyAddressesAndTopUsersFifteen)
{
    TSessionRecordList sessions;
    // Starts lie 0.01 day (14.4 minutes) apart and sessions last 0.005 day (7.2 minutes), so none
    // overlap. The last one starts at about 06:45, well inside the day.
    for (int i = 0; i < 25; ++i)
        AddSession(sessions, QStringLiteral("u%1").arg(i), At(4, 1) + i * 0.01, At(4, 1) + i * 0.01 + 0.005,
                   TSessionState::ssCompleted, QStringLiteral("10.1.0.%1").arg(i));
    TSessionAnalytics a;
    a.Calculate(sessions, At(4, 0), At(5, 0));
    EXPECT_EQ(TSessionHistoryExporter::BuildClientIPRows(a).count(QStringLiteral("<tr>")), 20);
    const QString json = TSessionHistoryExporter::BuildChartDataJson(sessions, a, At(4, 0), At(5, 0), nullptr);
    const qsizetype start = json.indexOf(QStringLiteral("\"topUsers\""));
    // The JSON is cut to the topUsers part because the timeline that follows has a "u" key for
    // each session, which the count below would include. Inside the part, only the user names u0
    // to u24 start with u.
    const QString topUsers = json.mid(start, json.indexOf(QStringLiteral("\"concurrent\"")) - start);
    EXPECT_EQ(topUsers.count(QStringLiteral("\"u")), 15) << qPrintable(topUsers);
}

TEST(SessionReport, MissingTemplateAndFailedSaveAreReported)
{
    QTemporaryDir dir;
    TSessionRecordList sessions;
    const QString missing = dir.filePath(QStringLiteral("none.html"));
    const QString out = dir.filePath(QStringLiteral("r.html"));
    try
    {
        TSessionHistoryExporter::ExportToHTML(out, missing, sessions, TSessionSummary(), TSessionAnalytics(), QString(),
                                              0, 0, -1, nullptr);
        // FAIL records the failure and returns from the test; the catch block below can't swallow
        // it.
        FAIL() << "no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Report template not found: ") + missing);
    }
    // A missing template must be noticed before the report file is created, or an empty report
    // would be left behind.
    EXPECT_FALSE(QFile::exists(out));

    const QString templatePath = dir.filePath(QStringLiteral("t.html"));
    // The template exists now, so the missing target folder is the only thing left that can make
    // the second export fail.
    WriteFile(templatePath, QStringLiteral("x"));
    try
    {
        TSessionHistoryExporter::ExportToHTML(dir.filePath(QStringLiteral("no/such/dir/r.html")), templatePath,
                                              sessions, TSessionSummary(), TSessionAnalytics(), QString(), 0, 0, -1,
                                              nullptr);
        FAIL() << "no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Couldn't save the report. "))) << qPrintable(e.Message());
    }
}

TEST_F(SessionReportFigures, TheShippedTemplateIsFilledWhole)
{
    const QString shipped = QStringLiteral(KORVANE_SOURCE_DIR "/Default/templates/session_history/default.html");
    const QString text = Build(LoadReportTemplate(shipped, -1, SectionTags(TSessionHistoryExporter::Sections())));
    // A brace pair left in the page is a placeholder or section tag of the template that the
    // report doesn't fill. The message prints 40 characters from the first one, which names it.
    EXPECT_FALSE(text.contains(QStringLiteral("{{"))) << qPrintable(text.mid(text.indexOf(QStringLiteral("{{")), 40));
    EXPECT_EQ(text.count(QStringLiteral("<svg")), 8);
}

// The page's own captions come in the program's language: no English heading is left in a German report.
TEST_F(SessionReportFigures, TheShippedTemplateReadsInTheProgramsLanguage)
{
    const QString shipped = QStringLiteral(KORVANE_SOURCE_DIR "/Default/templates/session_history/default.html");
    // The language manager is a single shared instance. It is released first so that Initialize
    // starts from a new one, whatever earlier tests loaded.
    TLanguageManager::ReleaseInstance();
    LanguageManager().Initialize(QStringLiteral(KORVANE_SOURCE_DIR "/languages/"));
    LanguageManager().ApplyOptions({QStringLiteral("German"), {}});
    const QString text = Build(LoadReportTemplate(shipped, -1, SectionTags(TSessionHistoryExporter::Sections())));
    // The text is already built, so the language can go back before the checks run. Without this,
    // later tests in the same process would see German texts.
    TLanguageManager::ReleaseInstance();
    TLangChanger::Instance().SetLangFile(QString());
    EXPECT_TRUE(text.contains(QStringLiteral("<h2>Sitzungen nach Stunde</h2>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<th>Abmeldezeit</th>")));
    // Every heading, card caption, term and column header of the page is German.
    static const QRegularExpression captions(QStringLiteral("<(h1|h2|dt|th|div class=\"k\")>([^<]*)<"));
    // Group 1 of a match is the tag and group 2 the text up to the next tag. Only elements written
    // exactly as in the pattern are looked at, so a heading with attributes of its own is passed
    // over.
    for (auto it = captions.globalMatch(text); it.hasNext();)
    {
        const QString caption = it.next().captured(2);
        for (const char* english : {"Session", "Users", "Duration", "Disconnect", "Average", "Active time", "Logon",
                                    "Logoff", "Shortest", "Longest", "Peak", "Top users"})
            EXPECT_FALSE(caption.contains(QString::fromLatin1(english))) << caption.toStdString();
    }
    // The charts' weekdays and the states' legend too.
    const QLocale german(QStringLiteral("de-DE"));
    // The name must fill a whole text element, hence the closing and opening brackets around it.
    // The same brackets below keep an English name from matching inside a longer word.
    EXPECT_TRUE(text.contains(u'>' + german.dayName(Qt::Monday, QLocale::ShortFormat) + u'<'));
    for (const char* english : {">Mon<", ">Sun<", ">Completed (", ">Active (", ">Disconnected (", ">Partial ("})
        EXPECT_FALSE(text.contains(QString::fromLatin1(english))) << english;
    EXPECT_TRUE(text.contains(QStringLiteral(">Beendet (")) || text.contains(QStringLiteral(">Aktiv (")));
}
} // namespace SessionExportTests
