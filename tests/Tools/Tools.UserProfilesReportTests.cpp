// The profile analytics and the HTML report: bands, summary, the exact chart data, escaped rows, the
// shipped template, and the report as a real browser shows it.
#include "Common.DateTime.h"
#include "Common.Exception.h"
#include "Common.Report.Export.h"
#include "HeadlessBrowser.h"
#include "Tools.UserProfiles.Analytics.h"
#include "Tools.UserProfiles.Export.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace ToolsUserProfilesReportTestsUnit
{
// A fixed noon handed to CalculateAt in place of the clock, so an age such as ReportNow - 30 is
// exactly thirty days on whatever day the tests run. A TDateTime counts days, with the time of day
// as the fraction.
const TDateTime ReportNow = EncodeDateTime(2026, 3, 31, 12, 0);

// Status is a bit set: 1 temporary, 2 roaming, 4 mandatory, 8 corrupted, and 0 is a plain local
// profile. A lastUse of 0 means never used. The path is built from the user name unchanged, so
// markup in a name turns up in the path cell as well. All profiles made here share one SID and one
// server.
std::unique_ptr<TUserProfile> MakeProfile(const QString& user, int32_t status, int64_t size = 0, TDateTime lastUse = 0,
                                          bool loaded = false)
{
    auto profile = TUserProfile::CreateForServer(QStringLiteral("RDS-A"));
    profile->SetSID(QStringLiteral("S-1-5-21-1-2-3-1001"));
    profile->SetUserName(user);
    profile->SetLocalPath(QStringLiteral("C:\\Users\\") + user);
    profile->SetStatusFlags(StatusFlagsFromInt(status));
    profile->SetSize(size);
    profile->SetLastUseTime(lastUse);
    profile->SetLoaded(loaded);
    return profile;
}

// KORVANE_SOURCE_DIR has to be defined as a string literal, because it is joined to the path at
// compile time. The tests therefore read the template straight from the source tree.
QString ShippedTemplate()
{
    return QStringLiteral(KORVANE_SOURCE_DIR "/Default/templates/user_profiles/default.html");
}
} // namespace ToolsUserProfilesReportTestsUnit

using namespace ToolsUserProfilesReportTestsUnit;

// The bands run Local, Roaming, Temporary, Mandatory, Corrupted. Flags 3 count under both
// Temporary and Roaming, and 4 | 8 under both Mandatory and Corrupted, so three profiles give five
// counts. Local takes just the profile without flags.
TEST(UserProfileAnalytics, TypesCountEveryFlagAndLocalOnlyWithout)
{
    TUserProfileCollection profiles;
    profiles.Add(MakeProfile(QStringLiteral("local"), 0));
    profiles.Add(MakeProfile(QStringLiteral("tempRoaming"), 3));
    profiles.Add(MakeProfile(QStringLiteral("mandatoryCorrupt"), 4 | 8));
    TUserProfileAnalytics analytics;
    analytics.CalculateAt(profiles, ReportNow);
    EXPECT_EQ(analytics.TypeDistribution, (TUserProfileBands{1, 1, 1, 1, 1}));
}

// The limits are 50 MB, 200 MB, 1 GB and 5 GB in binary units, and a size equal to a limit belongs
// to the band above it: 52428799 bytes falls in band 0, 52428800 in band 1. INT64_MAX checks that
// the open last band takes the largest size.
TEST(UserProfileAnalytics, SizeBandsHaveExclusiveUpperBounds)
{
    const struct
    {
        int64_t Size;
        int Band;
    } cases[] = {{0, 0},          {52428799, 0},   {52428800, 1},   {209715199, 1}, {209715200, 2},
                 {1073741824, 3}, {5368709119, 3}, {5368709120, 4}, {INT64_MAX, 4}};
    for (const auto& c : cases)
    {
        // A new collection for each case, so exactly one band may hold a 1 and the comparison also
        // shows that the other four stay zero.
        TUserProfileCollection profiles;
        profiles.Add(MakeProfile(QStringLiteral("u"), 0, c.Size));
        TUserProfileAnalytics analytics;
        analytics.CalculateAt(profiles, ReportNow);
        TUserProfileBands expected{};
        expected[size_t(c.Band)] = 1;
        EXPECT_EQ(analytics.SizeHistogram, expected) << c.Size;
    }
}

// The bands start at 30, 60, 90, 180 and 365 days, and a profile counts in each one it has
// reached: 100 days fills the first three. Part days are dropped, so 29 days 23 hours is still 29.
// A last use of 0 must not be read as a very old date, nor a future one as 40 days of inactivity.
TEST(UserProfileAnalytics, InactivityBandsAreCumulativeWholeDays)
{
    const double hour = 1.0 / 24;
    const struct
    {
        TDateTime LastUse;
        TUserProfileBands Expected;
    } cases[] = {
        {ReportNow - 30 + hour, {0, 0, 0, 0, 0}}, // 29 days 23 hours
        {ReportNow - 30, {1, 0, 0, 0, 0}},        {ReportNow - 100, {1, 1, 1, 0, 0}},
        {ReportNow - 365, {1, 1, 1, 1, 1}},       {0, {0, 0, 0, 0, 0}}, // never used
        {ReportNow + 40, {0, 0, 0, 0, 0}},                              // a server clock ahead of ours
    };
    for (const auto& c : cases)
    {
        TUserProfileCollection profiles;
        profiles.Add(MakeProfile(QStringLiteral("u"), 0, 0, c.LastUse));
        TUserProfileAnalytics analytics;
        analytics.CalculateAt(profiles, ReportNow);
        EXPECT_EQ(analytics.InactivityDays, c.Expected) << ReportNow - c.LastUse;
    }
}

// Filling from an empty collection must give an average of 0 and not divide by zero. With three
// profiles the total is 10 + 11 + 0 = 21 and the average 7: the profile of size 0 still counts in
// the divisor. Only "a" is local, since "b" and "c" carry flags.
TEST(UserProfileAnalytics, SummaryTakesTheListCountersAndAnIntegerAverage)
{
    TUserProfileSummary summary;
    summary.Fill(TUserProfileCollection());
    EXPECT_EQ(summary.AvgSizeBytes, 0);
    TUserProfileCollection profiles;
    profiles.Add(MakeProfile(QStringLiteral("a"), 0, 10, 0, true));
    profiles.Add(MakeProfile(QStringLiteral("b"), 2 | 8, 11));
    profiles.Add(MakeProfile(QStringLiteral("c"), 1, 0));
    summary.Fill(profiles);
    EXPECT_EQ(summary.TotalProfiles, 3);
    EXPECT_EQ(summary.LoadedCount, 1);
    EXPECT_EQ(summary.LocalCount, 1);
    EXPECT_EQ(summary.RoamingCount, 1);
    EXPECT_EQ(summary.TemporaryCount, 1);
    EXPECT_EQ(summary.CorruptedCount, 1);
    EXPECT_EQ(summary.TotalSizeBytes, 21);
    EXPECT_EQ(summary.AvgSizeBytes, 7);
    summary.Reset();
    EXPECT_EQ(summary.TotalProfiles, 0);
}

// Labels and values are matched by position, so a change in the order of the bands has to be made
// in both lists. The whole text is compared, which also fixes the key order and the absence of
// white space.
TEST(UserProfileReport, ChartJsonIsExact)
{
    TUserProfileAnalytics analytics;
    analytics.TypeDistribution = {4, 1, 2, 0, 3};
    analytics.SizeHistogram = {7, 0, 0, 0, 0};
    analytics.InactivityDays = {5, 4, 3, 2, 1};
    const char* const expected =
        R"({"typeDistribution":{"labels":["Local","Roaming","Temporary","Mandatory","Corrupted"],)"
        R"("values":[4,1,2,0,3]},"sizeHistogram":{"labels":["< 50 MB","50 - 200 MB","200 MB - 1 GB",)"
        R"("1 - 5 GB","5 GB+"],"values":[7,0,0,0,0]},"inactivity":{"labels":["30+ days","60+ days",)"
        R"("90+ days","180+ days","365+ days"],"values":[5,4,3,2,1]}})";
    EXPECT_EQ(BuildChartDataJson(analytics), QString::fromLatin1(expected));
}

// BuildReport works on template text, so no file is needed here. The last argument is the server
// name.
TEST(UserProfileReport, RowsAndValuesAreEscapedAndFilledInOnePass)
{
    TUserProfileCollection profiles;
    profiles.Add(MakeProfile(QStringLiteral("HALDEN\\<b>&amp;\"x"), 1, 2048, 0, true));
    profiles.Add(MakeProfile(QStringLiteral("ben"), 0));
    TUserProfileSummary summary;
    summary.Fill(profiles);
    TUserProfileAnalytics analytics;
    analytics.CalculateAt(profiles, ReportNow);
    const QString report = TUserProfileExporter::BuildReport(
        QStringLiteral("[{{SERVER_NAME}}|{{TOTAL_SIZE}}|{{AVG_SIZE}}|{{TOTAL_PROFILES}}|{{UNKNOWN}}]{{PROFILE_ROWS}}"),
        profiles, summary, analytics, QStringLiteral("{{TOTAL_SIZE}}"));
    // The server name is itself a placeholder and must come out as typed: a second pass over the
    // result would turn it into 2 KB. An unknown placeholder stays as it is. The 2048 bytes over
    // two profiles give the average of 1 KB.
    EXPECT_TRUE(report.startsWith(QStringLiteral("[{{TOTAL_SIZE}}|2 KB|1 KB|2|{{UNKNOWN}}]"))) << report.toStdString();
    // The name already contains "&amp;", which must become "&amp;amp;" so that the browser shows
    // the original characters.
    EXPECT_TRUE(report.contains(
        QStringLiteral("<tr><td>HALDEN\\&lt;b&gt;&amp;amp;&quot;x</td><td>RDS-A</td><td>C:\\Users\\HALDEN\\&lt;b&gt;"
                       "&amp;amp;&quot;x</td><td></td><td><span class=\"status-loaded\">Temporary</span></td>"
                       "<td class=\"num\">2 KB</td></tr>")))
        << report.toStdString();
    // A profile without size or last use leaves both cells empty.
    EXPECT_TRUE(report.endsWith(QStringLiteral(
        "<tr><td>ben</td><td>RDS-A</td><td>C:\\Users\\ben</td><td></td><td><span class=\"status-unloaded\">Local"
        "</span></td><td class=\"num\"></td></tr>")));
}

TEST(UserProfileReport, ShippedTemplateHoldsEverySectionAndPlaceholder)
{
    const QString text = ReadTemplateFile(ShippedTemplate());
    // Each section needs both its opening and its closing marker.
    for (const QString& tag : SectionTags(TUserProfileExporter::Sections()))
    {
        EXPECT_TRUE(text.contains(QStringLiteral("{{#") + tag + QStringLiteral("}}"))) << tag.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("{{/") + tag + QStringLiteral("}}"))) << tag.toStdString();
    }
    for (const char* name :
         {"SERVER_NAME", "TOTAL_PROFILES", "LOADED_COUNT", "LOCAL_COUNT", "ROAMING_COUNT", "TEMPORARY_COUNT",
          "AVG_SIZE", "TOTAL_SIZE", "GENERATED_AT", "CHART_DATA_JSON", "PROFILE_ROWS"})
        EXPECT_TRUE(text.contains(QStringLiteral("{{%1}}").arg(QString::fromLatin1(name)))) << name;

    // Every section cleared: the frame stays, its placeholders filled.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("frame.html"));
    TUserProfileCollection profiles;
    profiles.Add(MakeProfile(QStringLiteral("anna"), 0));
    TUserProfileSummary summary;
    summary.Fill(profiles);
    // The last argument selects the sections: 0 keeps none, whereas the browser test passes 31 and
    // gets charts and rows.
    TUserProfileExporter::ExportToHTML(out, ShippedTemplate(), profiles, summary, TUserProfileAnalytics(),
                                       QStringLiteral("RDS-A"), 0);
    const QString written = ReadTemplateFile(out);
    EXPECT_TRUE(written.contains(QStringLiteral("<h1>User profiles - RDS-A</h1>")));
    // Neither a section marker nor an unfilled placeholder may be left. The profile passed in must
    // not show either, because its row belongs to a cleared section.
    EXPECT_FALSE(written.contains(QStringLiteral("{{")));
    EXPECT_FALSE(written.contains(QStringLiteral("C:\\Users\\anna")));
    EXPECT_FALSE(written.contains(QStringLiteral("class=\"card\"")));
}

TEST(UserProfileReport, MissingTemplateRaises)
{
    QTemporaryDir dir;
    EXPECT_THROW(TUserProfileExporter::ExportToHTML(dir.filePath(QStringLiteral("r.html")),
                                                    dir.filePath(QStringLiteral("none.html")), TUserProfileCollection(),
                                                    TUserProfileSummary(), TUserProfileAnalytics(),
                                                    QStringLiteral("RDS-A"), 31),
                 Exception);
    // A failed export leaves no output file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("r.html"))));
}

// Hostile text enters through three values: the user name, the local path and the server name.
// Each carries an element that would show in the page's DOM if it were written unescaped.
TEST(UserProfileReport, HostileNamesOpenInABrowserWithoutScriptErrorsOrInjectedElements)
{
    TUserProfileCollection profiles;
    const QString attack = QStringLiteral("</script><script>document.title='pwned'</script><img id=\"inj\" src=x>");
    auto hostile = MakeProfile(attack, 3, 60000000, ReportNow - 200, true);
    // Replaces the path MakeProfile derived from the name, so that the path cell brings an attack
    // of its own.
    hostile->SetLocalPath(QStringLiteral("C:\\Users\\<iframe id=\"inj2\"></iframe>"));
    profiles.Add(std::move(hostile));
    profiles.Add(MakeProfile(QStringLiteral("ben"), 0));
    TUserProfileSummary summary;
    summary.Fill(profiles);
    TUserProfileAnalytics analytics;
    // Calculate is given no reference time, so the inactivity counts are not fixed here. The
    // checks below count bars and leave their values alone.
    analytics.Calculate(profiles);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("profiles.html"));
    TUserProfileExporter::ExportToHTML(out, ShippedTemplate(), profiles, summary, analytics,
                                       QStringLiteral("<b id=\"inj3\">2 servers</b>"), 31);

    const TestSupport::TBrowserPage page = TestSupport::LoadInHeadlessBrowser(out);
    // Stops here on failure, since the console and DOM checks mean nothing without a loaded page.
    ASSERT_TRUE(page.Loaded) << page.Failure.toStdString();
    EXPECT_TRUE(page.Console.isEmpty()) << page.Console.join(QLatin1Char('\n')).toStdString();
    // The hostile texts stay text: no element of theirs, no script of theirs ran.
    for (const char* element : {"<img", "<iframe", "<b id", "<title>pwned"})
        EXPECT_FALSE(page.Dom.contains(QString::fromLatin1(element))) << element;
    // The page has two script tags of its own; more would mean that the user name had opened one.
    EXPECT_EQ(page.Dom.count(QStringLiteral("<script")), 2);
    // The escaped text must still be there, which shows that the name was kept and not just
    // dropped.
    EXPECT_TRUE(page.Dom.contains(QStringLiteral("&lt;/script&gt;&lt;script&gt;")));
    // The three charts were drawn by the template's script, five bars each.
    EXPECT_EQ(page.Dom.count(QStringLiteral("class=\"bars\"")), 3);
    // Three charts of five bars make 15. The closing quote in the search text keeps "bars" out of
    // this count.
    EXPECT_EQ(page.Dom.count(QStringLiteral("class=\"bar\"")), 15);
    EXPECT_EQ(page.Dom.count(QStringLiteral("<tr><td>")), 2);
}
