// The session history report as a browser shows it: hostile names stay text, and the charts read as a
// reader expects (whole grid counts, nothing clipped, the donut's hole in the card's colour).
#include <gtest/gtest.h>

#include "Common.Report.Export.h"
#include "HeadlessBrowser.h"
#include "SessionHistory.Analytics.h"
#include "SessionHistory.Export.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace SessionHistoryBrowserTests
{
// The tests render the template from the source tree, so a change to it can break them. The macro
// must expand to a string literal, as it is joined to the path at compile time.
const QString ShippedTemplate = QStringLiteral(KORVANE_SOURCE_DIR "/Default/templates/session_history/default.html");

// Each name tests another way of leaving its place in the page: a script element, the end of an
// attribute, the end of an svg, and an entity that must stay visible as typed. The last one is
// there for its length. The order matters, since SmallFarm derives times and durations from the
// index and the first name gets the shortest session.
const QStringList HostileNames = {QStringLiteral("<script>document.title='pwned'</script>"),
                                  QStringLiteral("\"><img src=x onerror=alert(1)>"),
                                  QStringLiteral("</svg><b id=\"inj\">x</b>"), QStringLiteral("O'Brien & \"Co\" &amp;"),
                                  QStringLiteral("a-very-long-user-name-that-keeps-going-on-and-on-and-on")};
const QString HostileAddress = QStringLiteral("\"><iframe src=x></iframe>");
// Contains a closing title tag because the server name is written into the page title.
const QString HostileServer = QStringLiteral("RDSH<01> & \"farm\"</title><script>alert(3)</script>");

TDateTime At(int day, int hour, int minute = 0)
{
    return EncodeDateTime(2024, 3, day, hour, minute, 0);
}

// Here the caller chooses the state, unlike a rule based on the logoff. Session ids start at 1, as
// the count is read after the record was added. A logoff of 0 gives duration 0.
void AddSession(TSessionRecordList& list, const QString& user, TDateTime logon, TDateTime logoff, TSessionState state,
                const QString& address, int32_t disconnects = 0)
{
    PSessionRecord r = list.Add();
    r->User = user;
    r->SessionID = uint32_t(list.Count());
    r->LogonTime = logon;
    r->LogoffTime = logoff;
    r->State = state;
    r->Duration = logoff > 0 ? logoff - logon : 0;
    r->ActiveDuration = r->Duration;
    r->DisconnectCount = disconnects;
    r->ClientAddress = address;
}

// Three days of a small host: every user a session or two, so that every count stays small.
TSessionRecordList SmallFarm(bool completed)
{
    TSessionRecordList sessions;
    const TSessionState done = completed ? TSessionState::ssCompleted : TSessionState::ssActive;
    // Index i logs on at hour 8 + i on day 4, 5 or 6 and, if completed, stays i + 1 hours. Index 0
    // thus runs on the 4th from 08:00 to 09:00, and index 4 on the 5th from 12:00 to 17:00. Odd
    // indexes get one disconnect.
    for (int i = 0; i < HostileNames.size(); ++i)
    {
        const TDateTime logon = At(4 + i % 3, 8 + i);
        AddSession(sessions, HostileNames[i], logon, completed ? logon + (i + 1) / 24.0 : 0, done,
                   i == 1 ? HostileAddress : QStringLiteral("10.0.0.%1").arg(i), i % 2);
    }
    // These two sessions stay open whatever the parameter says, and bring the total to the seven
    // that the timeline note is checked for.
    AddSession(sessions, HostileNames[0], At(5, 13), 0, TSessionState::ssDisconnected, QStringLiteral("10.0.0.9"), 1);
    AddSession(sessions, QStringLiteral("maria"), At(6, 9), 0, TSessionState::ssActive, QStringLiteral("10.0.0.7"));
    return sessions;
}

// Returns a path inside dir, so dir must outlive the loading of the page: QTemporaryDir removes
// its folder when destroyed.
QString WriteReport(const QTemporaryDir& dir, const TSessionRecordList& sessions)
{
    TSessionSummary summary;
    summary.Calculate(sessions);
    TSessionAnalytics analytics;
    // The period from the 4th to midnight of the 7th encloses every logon that SmallFarm creates.
    analytics.Calculate(sessions, At(4, 0), At(7, 0));
    QString out = dir.filePath(QStringLiteral("session-history.html"));
    TSessionHistoryExporter::ExportToHTML(out, ShippedTemplate, sessions, summary, analytics, HostileServer, At(4, 0),
                                          At(7, 0), -1, nullptr);
    // If the variable names a folder, a copy of the report is kept there for viewing. Each later
    // report replaces it.
    const QString copy = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (!copy.isEmpty())
    {
        // QFile::copy does not overwrite, so an earlier copy has to go first.
        QFile::remove(copy + QStringLiteral("/session-history.html"));
        QFile::copy(out, copy + QStringLiteral("/session-history.html"));
    }
    return out;
}

// The text between the heading and the end of its section.
QString SectionOf(const QString& dom, const QString& heading)
{
    // Matches a plain h2 tag without attributes. If the heading is missing the result is empty,
    // which the callers check before searching in it.
    const qsizetype start = dom.indexOf(QStringLiteral("<h2>") + heading + QStringLiteral("</h2>"));
    if (start < 0)
        return QString();
    // Searching from start finds the end of this section and not that of an earlier one.
    return dom.mid(start, dom.indexOf(QStringLiteral("</section>"), start) - start);
}
} // namespace SessionHistoryBrowserTests

using namespace SessionHistoryBrowserTests;

TEST(SessionReportInBrowser, HostileNamesShowAsTextAndNoScriptOfTheirsRuns)
{
    if (TestSupport::HeadlessBrowserPath().isEmpty())
        GTEST_SKIP() << "no chromium installed";
    QTemporaryDir dir;
    const TestSupport::TBrowserPage page = TestSupport::LoadInHeadlessBrowser(WriteReport(dir, SmallFarm(true)));
    ASSERT_TRUE(page.Loaded) << page.Failure.toStdString();
    // A script error, for example from chart data broken by a quote in a name, would show up in
    // the console.
    EXPECT_TRUE(page.Console.isEmpty()) << page.Console.join(u'\n').toStdString();
    // Only the template's two scripts; no element of a name's making; the title is the page's own.
    EXPECT_EQ(page.Dom.count(QStringLiteral("<script")), 2);
    // Text in the page is serialised with "<" as an entity, so these fragments appear only if a
    // name became markup. Script content is serialised as it stands, so the names in the chart
    // data must not hold a raw "<" either. The last fragment would show that the first name's
    // script had run and changed the title.
    for (const char* element : {"<img", "<iframe", "<b id", "pwned</title>"})
        EXPECT_FALSE(page.Dom.contains(QString::fromLatin1(element))) << element;
    EXPECT_TRUE(page.Dom.contains(QStringLiteral("<title>Session history - ") + TestSupport::DomText(HostileServer)));
    EXPECT_EQ(page.Dom.count(QStringLiteral("<svg")), 8) << "a name closing an svg element closes none";
    // Every name reads whole in the tables, as text.
    for (const QString& name : HostileNames + QStringList{HostileAddress})
        EXPECT_TRUE(page.Dom.contains(QStringLiteral("<td>") + TestSupport::DomText(name) + QStringLiteral("</td>")))
            << name.toStdString();
    // The timeline's note was written by the template's script from the chart data, names and all.
    EXPECT_TRUE(page.Dom.contains(QStringLiteral("7 sessions listed"))) << "the chart data parses";
}

TEST(SessionReportInBrowser, ChartsShowWholeCountsUnclippedAndTheDonutHoleInTheCardColour)
{
    if (TestSupport::HeadlessBrowserPath().isEmpty())
        GTEST_SKIP() << "no chromium installed";
    QTemporaryDir dir;
    // Loads the page for its measured layout: the clipped texts, the grid labels of each chart and
    // the colours of the donut hole.
    const TestSupport::TBrowserPage page = TestSupport::LoadReportLayout(WriteReport(dir, SmallFarm(true)));
    ASSERT_TRUE(page.Loaded) << page.Failure.toStdString();
    EXPECT_TRUE(page.Layout.value(QStringLiteral("cut")).toArray().isEmpty())
        << "clipped chart texts: "
        << QJsonDocument(page.Layout.value(QStringLiteral("cut")).toArray())
               .toJson(QJsonDocument::Compact)
               .toStdString();

    // Hourly, weekday, daily, duration and concurrency charts: small counts, each grid line a distinct whole count.
    const QJsonArray grids = page.Layout.value(QStringLiteral("grids")).toArray();
    EXPECT_EQ(grids.size(), 5);
    for (const auto& grid : grids)
    {
        QStringList labels;
        // Starts below zero so that a first label of 0 passes the comparison.
        int previous = -1;
        for (const auto& label : grid.toArray())
        {
            labels << label.toString();
            bool whole = false;
            // toInt clears the flag for a label such as "0.5". Labels 0, 1, 2 pass, while 0, 1, 1
            // fail because each must exceed the one before.
            const int value = label.toString().toInt(&whole);
            EXPECT_TRUE(whole && value > previous) << labels.join(u' ').toStdString();
            previous = value;
        }
        // A scale needs at least two lines to be readable, and more than five would crowd a small
        // chart.
        EXPECT_GE(labels.size(), 2);
        EXPECT_LE(labels.size(), 5);
    }

    const QJsonArray holes = page.Layout.value(QStringLiteral("holes")).toArray();
    ASSERT_EQ(holes.size(), 1);
    // Both colours come from the page itself, so the template may change its card colour as long
    // as the hole follows.
    EXPECT_EQ(holes[0].toObject().value(QStringLiteral("fill")), holes[0].toObject().value(QStringLiteral("card")));
}

TEST(SessionReportInBrowser, DurationAnalysisShowsFiguresAndNeverEmptyBrackets)
{
    if (TestSupport::HeadlessBrowserPath().isEmpty())
        GTEST_SKIP() << "no chromium installed";
    QTemporaryDir dir;
    const TestSupport::TBrowserPage done = TestSupport::LoadInHeadlessBrowser(WriteReport(dir, SmallFarm(true)));
    ASSERT_TRUE(done.Loaded) << done.Failure.toStdString();
    const QString figures = SectionOf(done.Dom, QStringLiteral("Duration analysis"));
    ASSERT_FALSE(figures.isEmpty());
    // The duration of index 0, logon + 1/24 of a day. The two open sessions have duration 0 and
    // must not take its place as the shortest.
    EXPECT_TRUE(figures.contains(QStringLiteral("1h0m0s"))) << figures.toStdString();
    EXPECT_TRUE(figures.contains(TestSupport::DomText(HostileNames[0]))) << "the shortest session's user";
    // Empty brackets would be left behind where a user name is missing.
    EXPECT_FALSE(figures.contains(QStringLiteral("()")));

    // Only open sessions: no duration to show, and no empty brackets for it either.
    QTemporaryDir open;
    // With false, none of the seven sessions has a logoff, so the duration figures have nothing to
    // work on.
    const TestSupport::TBrowserPage none = TestSupport::LoadInHeadlessBrowser(WriteReport(open, SmallFarm(false)));
    ASSERT_TRUE(none.Loaded) << none.Failure.toStdString();
    const QString empty = SectionOf(none.Dom, QStringLiteral("Duration analysis"));
    ASSERT_FALSE(empty.isEmpty());
    EXPECT_FALSE(empty.contains(QStringLiteral("()"))) << empty.toStdString();
    // Also catches a bracket followed directly by a tag, which the search for "()" would miss.
    EXPECT_FALSE(empty.contains(QStringLiteral(" (<"))) << empty.toStdString();
}
