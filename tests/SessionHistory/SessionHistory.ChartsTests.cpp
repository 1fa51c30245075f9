/*
 * Checks the SVG charts of the session report and the small texts used in them. The tests fill
 * analytics, state counts, concurrency points or session lists by hand and pass them to the chart
 * builders, which return SVG text. Some charts are compared with their complete expected text, so
 * a changed coordinate, colour or attribute fails the test. Others are searched for the parts that
 * matter. Input without data must give an empty string instead of an empty drawing.
 */
#include <gtest/gtest.h>

#include "Common.Report.Export.h"
#include "Common.Report.Writer.h"
#include "SessionHistory.Charts.h"

#include <QRegularExpression>

namespace SessionChartsTests
{
// A user's statistics with the fields these tests look at.
TUserStats MakeUserStats(const QString& user, int32_t sessions)
{
    TUserStats stats;
    stats.User = user;
    stats.SessionCount = sessions;
    return stats;
}

constexpr double Minute = 1.0 / 1440;
// One second as a fraction of a day, the unit of the times and durations here.
constexpr double Second = Minute / 60;

TDateTime At(int month, int day, int hour, int minute = 0)
{
    return EncodeDateTime(2024, month, day, hour, minute, 0);
}

// Appends a session and derives its duration. A logon or logoff of 0 means that the time is
// unknown, and the duration then stays 0, as for a session still open.
PSessionRecord AddSession(TSessionRecordList& list, const QString& user, TDateTime logon, TDateTime logoff,
                          TSessionState state = TSessionState::ssCompleted)
{
    PSessionRecord r = list.Add();
    r->User = user;
    r->LogonTime = logon;
    r->LogoffTime = logoff;
    r->State = state;
    r->Duration = logoff > 0 && logon > 0 ? logoff - logon : 0;
    return r;
}

int CountOf(const QString& text, const QString& what)
{
    return int(text.count(what));
}

// The opening tag of a chart 700 wide and 160 high. The expected text of the concurrency chart
// starts with it.
const QString Svg700x160 = QStringLiteral("<svg viewBox=\"0 0 700 160\" xmlns=\"http://www.w3.org/2000/svg\" "
                                          "style=\"width:100%;max-width:700px;height:auto\">");

TEST(SessionCharts, DurationTextsAreCompactAndEmptyForNothing)
{
    EXPECT_EQ(FormatSessionDuration(0), QString());
    EXPECT_EQ(FormatSessionDuration(-Minute), QString());
    // Units that are zero at the front are left out: 12 minutes and 5 seconds give "12m5s",
    // without "0d" or "0h".
    EXPECT_EQ(FormatSessionDuration(12 * Minute + 5 * Second), QStringLiteral("12m5s"));
    EXPECT_EQ(FormatSessionDuration(2.0 / 24 + 3 * Minute + 4 * Second), QStringLiteral("2h3m4s"));
    EXPECT_EQ(FormatSessionDuration(1 + 2.0 / 24 + 3 * Minute + 4 * Second), QStringLiteral("1d2h3m4s"));
}

TEST(SessionCharts, NamesOfSeventeenCharactersAreCutAndEscaped)
{
    // Sixteen characters still fit. The seventeenth makes the label keep the first 15 and add
    // three dots.
    EXPECT_EQ(ChartUserLabel(QStringLiteral("abcdefghijklmnop")), QStringLiteral("abcdefghijklmnop"));
    EXPECT_EQ(ChartUserLabel(QStringLiteral("abcdefghijklmnopq")), QStringLiteral("abcdefghijklmno..."));
    // The label goes straight into SVG text, so markup characters and the apostrophe must come out
    // as entities.
    EXPECT_EQ(ChartUserLabel(QStringLiteral("<b>'x'")), QStringLiteral("&lt;b&gt;&#39;x&#39;"));
}

TEST(SessionCharts, TopUsersChartMatchesItsGoldenText)
{
    TSessionAnalytics a;
    // The larger count, 4, gets the full bar of 530. Rows are 26 apart, so the bars stand at y 4
    // and 30, and the number follows 6 after the bar's end: 120 + 530 + 6 = 656 and 120 + 132 + 6
    // = 258.
    a.UserStats = {MakeUserStats(QStringLiteral("anna"), 4), MakeUserStats(QStringLiteral("<bob>"), 1)};
    const QString expected = QStringLiteral(
        "<svg viewBox=\"0 0 700 60\" xmlns=\"http://www.w3.org/2000/svg\" "
        "style=\"width:100%;max-width:700px;height:auto\">"
        "<text x=\"114\" y=\"19\" text-anchor=\"end\" font-size=\"11\" fill=\"#475569\">anna</text>"
        "<rect x=\"120\" y=\"4\" width=\"530\" height=\"22\" fill=\"#2563eb\" rx=\"3\" opacity=\"0.8\"/>"
        "<text x=\"656\" y=\"19\" font-size=\"10\" fill=\"#475569\" font-weight=\"600\">4</text>"
        "<text x=\"114\" y=\"45\" text-anchor=\"end\" font-size=\"11\" fill=\"#475569\">&lt;bob&gt;</text>"
        "<rect x=\"120\" y=\"30\" width=\"132\" height=\"22\" fill=\"#7c3aed\" rx=\"3\" opacity=\"0.8\"/>"
        "<text x=\"258\" y=\"45\" font-size=\"10\" fill=\"#475569\" font-weight=\"600\">1</text></svg>");
    // 530 x 1 / 4 = 132.5 rounds to the even 132.
    EXPECT_EQ(BuildTopUsersChart(a), expected);

    // Twelve users with 12 down to 1 sessions, so the list is already in falling order. The chart
    // stops after ten bars.
    TSessionAnalytics twelve;
    for (int i = 0; i < 12; ++i)
        twelve.UserStats.push_back(MakeUserStats(QStringLiteral("user%1").arg(i), 12 - i));
    EXPECT_EQ(CountOf(BuildTopUsersChart(twelve), QStringLiteral("<rect")), 10);
    EXPECT_EQ(BuildTopUsersChart(TSessionAnalytics()), QString());
}

TEST(SessionCharts, StateChartDrawsSlicesOrOneRingAndNothingWithoutSessions)
{
    // The slices start at the top, (100,20), and run clockwise. Three of four sessions are 270
    // degrees and end at the left, (20,100), which needs the large-arc flag 1. The last quarter
    // returns to the top with flag 0. States without sessions get neither a slice nor a legend
    // row.
    const QString expected =
        QStringLiteral("<svg viewBox=\"0 0 320 200\" xmlns=\"http://www.w3.org/2000/svg\" "
                       "style=\"width:100%;max-width:320px;height:auto\">"
                       "<path d=\"M100.0,20.0 A80,80 0 1,1 20.0,100.0 L100,100 Z\" fill=\"#64748b\" opacity=\"0.85\">"
                       "<title>Completed: 3 (75%)</title></path>"
                       "<path d=\"M20.0,100.0 A80,80 0 0,1 100.0,20.0 L100,100 Z\" fill=\"#9333ea\" opacity=\"0.85\">"
                       "<title>Partial: 1 (25%)</title></path>"
                       "<circle cx=\"100\" cy=\"100\" r=\"45\" fill=\"#fff\" style=\"fill:var(--c-card,#fff)\"/>"
                       "<text x=\"100\" y=\"106\" text-anchor=\"middle\" font-size=\"18\" font-weight=\"700\" "
                       "fill=\"#475569\">4</text>"
                       "<rect x=\"215\" y=\"20\" width=\"12\" height=\"12\" rx=\"2\" fill=\"#64748b\"/>"
                       "<text x=\"232\" y=\"30\" font-size=\"11\" fill=\"#475569\">Completed (3)</text>"
                       "<rect x=\"215\" y=\"42\" width=\"12\" height=\"12\" rx=\"2\" fill=\"#9333ea\"/>"
                       "<text x=\"232\" y=\"52\" font-size=\"11\" fill=\"#475569\">Partial (1)</text></svg>");
    TStateDistribution states;
    states.Completed = 3;
    states.Partial = 1;
    EXPECT_EQ(BuildStateChart(states, 4), expected);

    TStateDistribution allCompleted;
    allCompleted.Completed = 5;
    // One state holding everything would need an arc that ends where it starts, and SVG draws
    // nothing for that. A circle is drawn instead: a stroke of 28 around radius 66 reaches from 52
    // to 80, the outer radius of the slices.
    const QString ring = BuildStateChart(allCompleted, 5);
    EXPECT_TRUE(ring.contains(QStringLiteral(
        "<circle cx=\"100\" cy=\"100\" r=\"66\" fill=\"none\" stroke=\"#64748b\" stroke-width=\"28\"/>")));
    EXPECT_FALSE(ring.contains(QStringLiteral("<path")));
    EXPECT_EQ(BuildStateChart(TStateDistribution(), 0), QString());
}

TEST(SessionCharts, ConcurrentChartStepsThroughEveryPoint)
{
    const TDateTime from = At(3, 4, 0);
    // The plot runs from x 36 to 692, so a quarter of the day is 164 wide: 200, then 364 at noon.
    // A count of 0 lies at y 128 and the peak of 2 at y 8, which puts 1 at y 68.
    const std::vector<TConcurrentPoint> points = {{from, 0}, {from + 0.25, 2}, {from + 0.5, 1}, {from + 1, 0}};
    // The path goes sideways before it goes up or down, because a count holds until the next
    // point. The grid lines come from the shared helper, so their own text is not pinned here.
    const QString expected =
        Svg700x160 + SvgGridLines(36, 160, 28, 700, 2) +
        QStringLiteral("<path d=\"M36,128 L36,128 L200,128 L200,8 L364,8 L364,68 L692,68 L692,128 L692,128 Z\" "
                       "fill=\"#2563eb\" opacity=\"0.15\"/>"
                       "<path d=\"M36,128 L200,128 L200,8 L364,8 L364,68 L692,68 L692,128 \" fill=\"none\" "
                       "stroke=\"#2563eb\" stroke-width=\"1.5\"/></svg>");
    EXPECT_EQ(BuildConcurrentChart(points, 2, from, from + 1), expected);
    // A single point spans no time, so there is nothing to draw.
    EXPECT_EQ(BuildConcurrentChart({points.front()}, 1, from, from + 1), QString());
}

TEST(SessionCharts, TimelineChartMatchesItsGoldenText)
{
    TSessionRecordList list;
    const TDateTime from = At(3, 4, 0);
    // The day is 572 wide from x 120, so 6:00 is 120 + 143 = 263, 12:00 is 406 and 18:00 is 549.
    AddSession(list, QStringLiteral("Anna"), from + 0.25, from + 0.5);
    AddSession(list, QStringLiteral("bob"), from + 0.5, from + 0.75);
    // "ANNA" shares the row of "Anna", whose label keeps the first spelling, while the bar's title
    // shows the session's own. An active session is drawn green instead of in the colour of its
    // row.
    AddSession(list, QStringLiteral("ANNA"), from + 0.75, 0, TSessionState::ssActive);
    // The clock labels use the separator of the current locale. Building the expected text from it
    // lets the test pass on machines with other regional settings.
    const QString colon = LocaleTimeSeparator();
    // One axis tick: the line and the label below it. The x value fills %1 wherever it stands, and
    // the next argument fills %2.
    const auto tick = [&](int x, const char* time) -> QString
    {
        return QStringLiteral(
                   "<line x1=\"%1\" y1=\"8\" x2=\"%1\" y2=\"60\" stroke=\"#e2e8f0\" stroke-width=\"0.5\"/>"
                   "<text x=\"%1\" y=\"74\" text-anchor=\"middle\" font-size=\"8\" fill=\"#94a3b8\">%2</text>")
            .arg(x)
            .arg(QString::fromLatin1(time).replace(u':', colon));
    };
    // The period text of a bar's title, formatted by the same helper as the charts, so it follows
    // the locale as well.
    const auto title = [&](TDateTime start, TDateTime end) -> QString
    {
        return ChartDateText(start, QStringLiteral("MM/dd hh:mm")) + QStringLiteral(" - ") +
               ChartDateText(end, QStringLiteral("MM/dd hh:mm"));
    };
    // Six steps of 4 hours share the width of 572, about 95.3 each, and are rounded: 215, 311,
    // 406, 501, 597, 692. The open session has a duration of 0, so the brackets in its title stay
    // empty.
    const QString expected =
        // 704 wide: the last axis label, centred at x 692, needs 12 on its right.
        QStringLiteral("<svg viewBox=\"0 0 704 88\" xmlns=\"http://www.w3.org/2000/svg\" "
                       "style=\"width:100%;max-width:704px;height:auto\">"
                       "<rect x=\"0\" y=\"8\" width=\"700\" height=\"24\" fill=\"#f8fafc\"/>"
                       "<text x=\"114\" y=\"24\" text-anchor=\"end\" font-size=\"10\" fill=\"#475569\">Anna</text>"
                       "<line x1=\"120\" y1=\"32\" x2=\"696\" y2=\"32\" stroke=\"#e2e8f0\" stroke-width=\"0.5\"/>"
                       "<text x=\"114\" y=\"48\" text-anchor=\"end\" font-size=\"10\" fill=\"#475569\">bob</text>"
                       "<line x1=\"120\" y1=\"56\" x2=\"696\" y2=\"56\" stroke=\"#e2e8f0\" stroke-width=\"0.5\"/>") +
        tick(120, "00:00") + tick(215, "04:00") + tick(311, "08:00") + tick(406, "12:00") + tick(501, "16:00") +
        tick(597, "20:00") + tick(692, "00:00") +
        QStringLiteral(
            "<rect x=\"263\" y=\"12\" width=\"143\" height=\"16\" fill=\"#2563eb\" opacity=\"0.75\" rx=\"2\">"
            "<title>Anna: ") +
        title(from + 0.25, from + 0.5) +
        QStringLiteral(
            " (6h0m0s)</title></rect>"
            "<rect x=\"406\" y=\"36\" width=\"143\" height=\"16\" fill=\"#7c3aed\" opacity=\"0.75\" rx=\"2\">"
            "<title>bob: ") +
        title(from + 0.5, from + 0.75) +
        QStringLiteral(
            " (6h0m0s)</title></rect>"
            "<rect x=\"549\" y=\"12\" width=\"143\" height=\"16\" fill=\"#16a34a\" opacity=\"0.75\" rx=\"2\">"
            "<title>ANNA: ") +
        title(from + 0.75, from + 1) + QStringLiteral(" ()</title></rect></svg>");
    // The open session of a period that lies in the past ends at the period's end.
    EXPECT_EQ(BuildTimelineChart(list, from, from + 1), expected);
    EXPECT_EQ(BuildTimelineChart(TSessionRecordList(), from, from + 1), QString());
}

TEST(SessionCharts, TimelineAxisRowsAndShortSessions)
{
    const TDateTime from = At(1, 1, 0);
    // The number of ticks follows the length of the period: 1.5 days in steps of 6 hours give 7, 8
    // days in steps of one day give 9, and 30 days in steps of 3 days give 11. The clock is shown
    // just for the shortest.
    struct
    {
        double Days;
        int Ticks;
        bool Clock;
    } const axes[] = {{1.5, 7, true}, {8, 9, false}, {30, 11, false}};
    TSessionRecordList one;
    AddSession(one, QStringLiteral("a"), from + 0.1, from + 0.1 + Second);
    for (const auto& axis : axes)
    {
        const QString svg = BuildTimelineChart(one, from, from + axis.Days);
        // The axis labels are the texts of size 8, while the user names have size 10, so this
        // counts the ticks alone.
        EXPECT_EQ(CountOf(svg, QStringLiteral("font-size=\"8\"")), axis.Ticks) << axis.Days;
        // Looks for the clock time of the second tick: 1.5 days / 6 is 06:00. For the longer
        // periods it falls on 00:00, which must not appear since their labels are dates.
        EXPECT_EQ(svg.contains(ChartDateText(from + axis.Days / (axis.Ticks - 1), QStringLiteral("hh:mm"))), axis.Clock)
            << axis.Days;
    }

    // One second in 90 days is drawn 2 pixels wide.
    const QString wide = BuildTimelineChart(one, from, from + 90);
    // By scale the second would be far below a pixel wide and could not be seen, hence the
    // smallest width.
    EXPECT_TRUE(wide.contains(QStringLiteral("width=\"2\" height=\"16\""))) << qPrintable(wide);

    // Twenty-five users: rows for the first 20 met, the sessions of the other 5 are not drawn.
    TSessionRecordList many;
    // The names are padded to two digits, so "user20" cannot also be found inside another name,
    // and the starts rise with the number.
    for (int i = 0; i < 25; ++i)
        AddSession(many, QStringLiteral("user%1").arg(i, 2, 10, QChar(u'0')), from + 0.01 * i, from + 0.01 * i + 0.1);
    const QString rows = BuildTimelineChart(many, from, from + 1);
    // Twenty rows of 24, 8 above them and 32 below for the axis: 8 + 480 + 32 = 520.
    EXPECT_TRUE(rows.contains(QStringLiteral("viewBox=\"0 0 704 520\"")));
    EXPECT_TRUE(rows.contains(QStringLiteral(">user19<")));
    EXPECT_FALSE(rows.contains(QStringLiteral("user20")));
    EXPECT_EQ(CountOf(rows, QStringLiteral("<title>")), 20);
}

TEST(SessionCharts, BarChartsFollowTheAnalyticsAndEmptyArraysGiveNothing)
{
    TSessionAnalytics a;
    a.HourlyDistribution[9] = 3;
    // Index 0 of the weekday counts is Monday, which the label checked below confirms.
    a.DayOfWeekDistribution[0] = 3;
    EXPECT_TRUE(BuildHourlyChart(a).contains(QStringLiteral("#2563eb")));
    EXPECT_TRUE(BuildDayOfWeekChart(a).contains(QStringLiteral(">Mon<")));
    // No daily or duration buckets have been added yet, so both charts must be empty. The same
    // calls give a chart once a bucket is there.
    EXPECT_EQ(BuildDailyChart(a), QString());
    EXPECT_EQ(BuildDurationChart(a), QString());
    a.DailyBuckets.push_back(TDailyBucket{At(3, 4, 0), 3});
    // The bucket label has a "<" of its own, which must arrive in the SVG as an entity.
    a.DurationHistogram.push_back(TDurationBucket{QStringLiteral("< 5 min"), 3});
    EXPECT_TRUE(BuildDailyChart(a).contains(ChartDateText(At(3, 4, 0), QStringLiteral("MM/dd"))));
    EXPECT_TRUE(BuildDurationChart(a).contains(QStringLiteral("&lt; 5 min")));
}
} // namespace SessionChartsTests
