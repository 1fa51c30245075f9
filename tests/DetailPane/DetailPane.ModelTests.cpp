/*
 * Builds an inspector model for a server, a session or a process of a test farm and compares what
 * a user would read: section names, rows, hero metrics and pills. Build fixes the entity and takes
 * the first readings; after new data is applied to the farm, Refresh brings the texts up to date
 * and tells what kind of change it found. Helpers flatten the model into string lists, so a
 * failure shows the whole list at once. Some checks address rows by position, so the order of
 * sections and rows matters here. The last test needs no farm and checks the format functions
 * alone.
 */
#include <gtest/gtest.h>

#include "Common.FormatUtils.h"
#include "DetailPaneTestSupport.h"
#include "WTS.DetailPane.Model.h"

#include <limits>

using namespace InspectorTest;

namespace InspectorModelTest
{
QStringList SectionNames(const TInspectorModel& model)
{
    QStringList names;
    for (const TInspectorSection& s : model.Sections())
        names << s.Name;
    return names;
}

// section goes straight into operator[] without a range check, so it must be a valid index; the
// tests compare the section names first.
QStringList RowNames(const TInspectorModel& model, int section)
{
    QStringList names;
    for (const TInspectorRow& r : model.Sections()[section].Rows)
        names << r.Name;
    return names;
}

// Finds a cell by its section and row names, so a check does not depend on positions. The result
// refers into the model's own rows, so use it at once and do not keep it across a Build or
// Refresh. A name that is not there throws, which gtest reports as a failure of the running test.
const TInspectorRow& Row(const TInspectorModel& model, const QString& section, const QString& name)
{
    for (const TInspectorSection& s : model.Sections())
        if (s.Name == section)
            for (const TInspectorRow& r : s.Rows)
                if (r.Name == name)
                    return r;
    // runtime_error copies the characters, so the temporary string behind qPrintable may go at the
    // end of the statement.
    throw std::runtime_error(qPrintable(section + QLatin1Char('/') + name));
}

// A count of zero or more is appended, as in "Sessions:2"; a negative count marks a pill without a
// number and gives its text alone.
QStringList PillTexts(const TInspectorModel& model)
{
    QStringList texts;
    for (const TInspectorPill& p : model.Hero().Pills)
        texts << (p.Count >= 0 ? QStringLiteral("%1:%2").arg(p.Text).arg(p.Count) : p.Text);
    return texts;
}

class InspectorModelTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetKPIOptions(); }
    // Declared before the farm, so the clock scope begins before the farm is built and ends after
    // it is destroyed.
    TClockScope FClock;
    TFarm FFarm;
};

// Of the two sessions, ben's is created with state 4 and is the one counted as disconnected, while
// "Users" still counts both.
TEST_F(InspectorModelTest, ServerSectionsRowsAndHero)
{
    TWTServer* server = FFarm.Add(QStringLiteral("RDS01"), ServerData(12.5, 40),
                                  {Session(1, QStringLiteral("anna")), Session(2, QStringLiteral("ben"), 4)},
                                  {Process(100, QStringLiteral("word.exe"), 1, QStringLiteral("HALDEN\\anna"))});
    TInspectorModel model;
    model.Build(server);
    EXPECT_EQ(model.EntityType(), TEntityType::etServer);
    EXPECT_EQ(SectionNames(model), (QStringList{"Server", "Performance", "Disk", "Network"}));
    EXPECT_EQ(RowNames(model, 0), (QStringList{"Name", "Users", "Active users", "Idle users", "Disconnected users",
                                               "Sessions", "Processes", "Uptime"}));
    EXPECT_EQ(RowNames(model, 1), (QStringList{"CPU usage", "Memory total", "Memory usage", "Memory usage %",
                                               "Memory available", "Pagefile usage %"}));
    EXPECT_EQ(model.Sections()[2].Rows.size(), 6);
    EXPECT_EQ(model.Sections()[3].Rows.size(), 9);
    EXPECT_EQ(Row(model, "Server", "Users").CachedValue, "2");
    EXPECT_EQ(Row(model, "Server", "Uptime").CachedValue, "3d4h5m");
    EXPECT_EQ(Row(model, "Performance", "CPU usage").MetricName, "cpu");
    // A zero value is an empty cell in the rows but 0% in the hero.
    EXPECT_EQ(Row(model, "Performance", "Pagefile usage %").CachedValue, "");

    const TInspectorHero& hero = model.Hero();
    EXPECT_EQ(hero.Title, "RDS01");
    EXPECT_EQ(hero.Subtitle, "Up 3d4h5m");
    ASSERT_EQ(hero.Metrics.size(), 2);
    // The expected text comes from the format function itself; its rounding of 12.5 to "13%" is
    // pinned in ValueTexts.
    EXPECT_EQ(hero.Metrics[0].ValueText, FigurePercentText(12.5));
    EXPECT_EQ(PillTexts(model), (QStringList{"Online", "Sessions:2", "Disconnected:1", "Processes:1"}));

    FFarm.Apply(server, ServerData(0, 40));
    // The model still points at the same server, so a Refresh is enough to pick up the applied
    // data; no second Build is needed.
    model.Refresh();
    EXPECT_EQ(model.Hero().Metrics[0].ValueText, "0%");
    EXPECT_EQ(Row(model, "Performance", "CPU usage").CachedValue, "");
}

TEST_F(InspectorModelTest, RefreshReportsOnlyChangedTexts)
{
    TWTServer* server = FFarm.Add(QStringLiteral("RDS01"), ServerData(10, 40));
    TInspectorModel model;
    model.Build(server);
    // Build has already stored the texts, so a Refresh without new data finds nothing to report.
    EXPECT_EQ(model.Refresh(), TInspectorRefresh::irNone);
    FFarm.Apply(server, ServerData(20, 40));
    EXPECT_EQ(model.Refresh(), TInspectorRefresh::irValues);
    // The Refresh before this one stored the new texts, so the step from 10 to 20 is reported once
    // and not again.
    EXPECT_EQ(model.Refresh(), TInspectorRefresh::irNone);
    // An entity model keeps its structure whatever changes.
    FFarm.Apply(server, ServerData(30, 50), {Session(7, QStringLiteral("carl"))});
    EXPECT_EQ(model.Refresh(), TInspectorRefresh::irValues);
}

// Build contributes the sample 1 and the two refreshes add 2 and 6, so the average is (1 + 2 + 6)
// / 3 = 3.00. If Build did not count, the minimum would be 2.00 and the average 4.00.
TEST_F(InspectorModelTest, RangeHintCountsTheBuildSample)
{
    TWTServer* server = FFarm.Add(QStringLiteral("RDS01"), ServerData(1, 40));
    TInspectorModel model;
    model.Build(server);
    FFarm.Apply(server, ServerData(2, 40));
    model.Refresh();
    FFarm.Apply(server, ServerData(6, 40));
    model.Refresh();
    const QStringList lines = model.RangeHint(1, 0).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "CPU usage");
    EXPECT_EQ(lines[1], "Current 6.00%");
    EXPECT_EQ(lines[2], "Min 1.00%, avg 3.00%, max 6.00%");
    // A row or section index outside the model gives an empty hint, so a caller may pass a
    // position that hits no row.
    EXPECT_EQ(model.RangeHint(1, 99), "");
    EXPECT_EQ(model.RangeHint(-1, 0), "");
    // Row 3 is "Memory usage %", which stayed at 40. value(1) yields an empty string if the hint
    // has too few lines, so the check fails without an out-of-range access.
    EXPECT_EQ(model.RangeHint(1, 3).split(QStringLiteral("\r\n")).value(1), "Current 40.00%");
    // An empty value has no range.
    EXPECT_EQ(model.RangeHint(1, 5), "Pagefile usage %\r\nNo value reported");
}

// One model is built for three servers in turn, so each Build must also replace what the one
// before it left behind.
TEST_F(InspectorModelTest, ServerAvailabilityDecidesPillsAndVerdicts)
{
    TInspectorModel model;
    TWTServer* pending = FFarm.Pending(QStringLiteral("NEW01"));
    model.Build(pending);
    EXPECT_TRUE(PillTexts(model).isEmpty());
    // No reading yet shows as "-", which keeps it apart from a real zero, shown as "0%".
    EXPECT_EQ(model.Hero().Metrics[0].ValueText, "-");
    EXPECT_EQ(model.Hero().Metrics[0].Verdict, TKPIVerdict::kvUnjudged);

    TWTServer* hot = FFarm.Add(QStringLiteral("HOT01"), ServerData(99, 99), {Session(1, QStringLiteral("a"))});
    model.Build(hot);
    EXPECT_EQ(model.Hero().Metrics[0].Verdict, TKPIVerdict::kvBad);
    // The readings of 99 are still there, but a server that does not respond is not judged by
    // them: the verdict leaves kvBad and one pill replaces the rest.
    hot->SetReachable(false);
    model.Refresh();
    EXPECT_EQ(PillTexts(model), QStringList{"Not responding"});
    EXPECT_EQ(model.Hero().Metrics[0].Verdict, TKPIVerdict::kvUnjudged);
    EXPECT_EQ(model.Hero().Metrics[1].Verdict, TKPIVerdict::kvUnjudged);

    TWTServer* partial =
        FFarm.Add(QStringLiteral("PART01"), ServerData(5, 20), {}, {}, TRetrieveStatus::rsPartialSuccess);
    model.Build(partial);
    EXPECT_EQ(PillTexts(model).value(0), "Partial data");
}

TEST_F(InspectorModelTest, SessionRowsAndHero)
{
    TWTSUserData disconnected = Session(3, QStringLiteral("dora"), 4);
    // Level 5 has no name of its own, so the row shows the bare number.
    disconnected.EncryptionLevel = 5;
    TWTServer* server = FFarm.Add(QStringLiteral("RDS01"), ServerData(), {disconnected});
    TWTSUser* user = server->UserList()->FindById(3);
    ASSERT_NE(user, nullptr);
    TInspectorModel model;
    model.Build(user);
    EXPECT_EQ(model.EntityType(), TEntityType::etSession);
    EXPECT_EQ(SectionNames(model), (QStringList{"Session", "Client", "Timing", "Performance", "Remote Desktop"}));
    EXPECT_EQ(RowNames(model, 0),
              (QStringList{"User", "Domain", "Session ID", "Session", "State", "Locked", "Server", "Host", "Farm"}));
    EXPECT_EQ(Row(model, "Remote Desktop", "Encryption level").CachedValue, "5");
    EXPECT_EQ(Row(model, "Timing", "Connected time").CachedValue, "");
    EXPECT_EQ(Row(model, "Timing", "Last input time").CachedValue, "");
    EXPECT_EQ(Row(model, "Timing", "Idle time").CachedValue, "");
    const QList<TInspectorPill>& pills = model.Hero().Pills;
    ASSERT_EQ(pills.size(), 3);
    EXPECT_EQ(pills[0].Kind, TInspectorPillKind::ipkWarn);
    EXPECT_EQ(pills[1].Text, "Session 3");
    EXPECT_EQ(pills[2].Text, "Processes");
    // The pill stays although the server has no processes: zero is a real count here, unlike a
    // negative one.
    EXPECT_EQ(pills[2].Count, 0);
}

TEST_F(InspectorModelTest, ProcessRowsAndHero)
{
    TWTServer* server = FFarm.Add(QStringLiteral("RDS01"), ServerData(), {Session(1, QStringLiteral("anna"))},
                                  {Process(0, QStringLiteral("Idle"), 0, QString()),
                                   Process(200, QStringLiteral("calc.exe"), 9, QStringLiteral("HALDEN\\erik"))});
    TInspectorModel model;
    // Id 0 is an ordinary key for the lookup. The hero replaces the name "Idle" with a title of
    // its own, and the empty user name produces no pill.
    model.Build(server->ProcessList()->FindById(0));
    EXPECT_EQ(model.EntityType(), TEntityType::etProcess);
    EXPECT_EQ(SectionNames(model), (QStringList{"Process", "Performance"}));
    EXPECT_EQ(model.Hero().Title, "System idle process");
    EXPECT_EQ(PillTexts(model), (QStringList{"PID 0", "Session 0"}));
    EXPECT_EQ(Row(model, "Performance", "CPU time").CachedValue, "");

    // Session 9 is not in the server's session list: no "Processes" pill.
    model.Build(server->ProcessList()->FindById(200));
    EXPECT_EQ(PillTexts(model), (QStringList{"PID 200", "HALDEN\\erik", "Session 9"}));
}

TEST(InspectorFormatTest, ValueTexts)
{
    // The argument is in milliseconds: 3 days and 4 hours are 76 hours, plus 5 minutes makes 4565
    // minutes, or 273,900,000 ms.
    EXPECT_EQ(DurationText(((3 * 24 + 4) * 60 + 5) * 60000LL), "3d4h5m");
    // Below one day the day part is dropped, but the hours stay even when they are zero.
    EXPECT_EQ(DurationText(7 * 60000LL), "0h7m");
    EXPECT_EQ(DurationText(0), "");
    EXPECT_EQ(CountText(0), "");
    EXPECT_EQ(CountText(1234.4), FormatThousands(int64_t(1234)));
    EXPECT_EQ(QueueLengthText(0), "");
    EXPECT_EQ(QueueLengthText(1.5), "1.50");
    EXPECT_EQ(MillisecondsText(12.4), "12 ms");
    EXPECT_EQ(FramesPerSecondText(29.97), "30.0 fps");
    EXPECT_EQ(FigurePercentText(0), "0%");
    EXPECT_EQ(FigurePercentText(12.5), "13%");
    EXPECT_EQ(PercentText(0), "");
    // NaN is kept apart from zero: zero leaves the cell blank, NaN shows that there is no usable
    // number.
    EXPECT_EQ(PercentText(std::numeric_limits<double>::quiet_NaN()), "-%");
    EXPECT_EQ(EncryptionLevelText(3), "High");
    EXPECT_EQ(EncryptionLevelText(9), "9");
}
} // namespace InspectorModelTest
