/*
 * Checks how chart options survive storage and bad values. Options are loaded from an in-memory
 * settings file, normalised and compared with the metric tables, whose sizes decide which indexes
 * are valid. The last test sends the same kinds of bad values through the process-wide manager,
 * which has to normalise them itself.
 */
#include <gtest/gtest.h>

#include "Settings.IniFile.h"
#include "Settings.Storage.h"
#include "WTSGraph.DataProvider.h"
#include "WTSGraph.Options.h"

namespace WTSGraphOptionsTest
{
// Writes only the given keys, so every other option takes its default. Normalising follows
// loading, so the tests see the combined result of both steps.
TWTSGraphOptions Load(std::initializer_list<std::pair<const char*, const char*>> values)
{
    TMemIniFile ini;
    TIniSettingsStorage storage(&ini);
    for (const auto& [key, value] : values)
        storage.WriteString(QStringLiteral("Graph"), QString::fromLatin1(key), QString::fromLatin1(value));
    TWTSGraphOptions options;
    WTSGraphOptionsLoad(options, storage, QStringLiteral("Graph"));
    WTSGraphOptionsNormalize(options);
    return options;
}
} // namespace WTSGraphOptionsTest

using namespace WTSGraphOptionsTest;

TEST(WTSGraphCatalogue, TablesAndLookUps)
{
    // Ids are found regardless of case. The id sessions exists for servers only, so the process
    // table answers -1, as it does for an empty id.
    EXPECT_EQ(FindMetricIndex(TShellEntitySection::shUsers, QStringLiteral("CPU")), 0);
    EXPECT_EQ(FindMetricIndex(TShellEntitySection::shProcesses, QStringLiteral("sessions")), -1);
    EXPECT_EQ(FindMetricIndex(TShellEntitySection::shServers, QString()), -1);
    EXPECT_EQ(MetricTableOf(TEntityType::etSession), TShellEntitySection::shUsers);
    // The server table has 26 metrics, so 25 is the last valid index and 26 yields an empty id.
    EXPECT_EQ(MetricIdOf(TEntityType::etServer, 25), QStringLiteral("median_connection_quality"));
    EXPECT_EQ(MetricIdOf(TEntityType::etServer, 26), QString());
    // Metric and column indexes differ: process metric 3, pagefile, is drawn from column 11.
    EXPECT_EQ(MetricColumnOf(TEntityType::etProcess, 3), 11);
    EXPECT_EQ(MetricColumnOf(TEntityType::etUser, -1), -1);
}

TEST(WTSGraphOptions, VisibilityStringsAndActiveMetrics)
{
    const TWTSGraphOptions defaults = Load({});
    EXPECT_TRUE(defaults.ShowSeriesIcon);
    EXPECT_TRUE(defaults.GraphVisible(TShellEntitySection::shServers, 0));
    EXPECT_FALSE(defaults.GraphVisible(TShellEntitySection::shServers, 1));
    EXPECT_EQ(defaults.ActiveGraphMetric(TShellEntitySection::shUsers), -1);

    const TWTSGraphOptions two = Load({{"ServerGraphTabs", "0,1"}});
    EXPECT_FALSE(two.GraphVisible(TShellEntitySection::shServers, 0));
    EXPECT_TRUE(two.GraphVisible(TShellEntitySection::shServers, 1));
    // The stored list covers only the first two metrics; the rest keep their own defaults instead
    // of becoming hidden.
    for (int i = 2; i < 26; ++i)
        EXPECT_EQ(two.GraphVisible(TShellEntitySection::shServers, i),
                  GetMetricDef(TShellEntitySection::shServers, i).DefaultVisible)
            << i;

    // Blanks around an entry are ignored, so " 1 " and "1\t" count as visible, while x, the empty
    // entry and 0 count as hidden. Processes have six metrics, so the seventh and eighth entries
    // are dropped.
    const TWTSGraphOptions odd = Load({{"ProcessGraphTabs", " 1 ,x,,1\t,0,1,1,1"}});
    EXPECT_EQ(odd.GraphVisibleLists[2], (QList<bool>{true, false, false, true, false, true}));

    struct TCase
    {
        const char* Stored;
        int32_t Expected;
    };
    // Users have 21 metrics: 20 is the last valid index, while 21 and -5 fall back to -1, no
    // active metric.
    for (const TCase& c : {TCase{"21", -1}, TCase{"-5", -1}, TCase{"20", 20}})
        EXPECT_EQ(Load({{"ActiveUserGraphMetric", c.Stored}}).ActiveGraphMetric(TShellEntitySection::shUsers),
                  c.Expected)
            << c.Stored;

    TMemIniFile ini;
    TIniSettingsStorage storage(&ini);
    WTSGraphOptionsSave(two, storage, QStringLiteral("Graph"));
    EXPECT_EQ(storage.ReadString(QStringLiteral("Graph"), QStringLiteral("ProcessGraphTabs"), QString()),
              QStringLiteral("1,1,1,1,1,1"));
    // The stored 0,1 comes back first, followed by the defaults of the metrics after it: saving
    // writes the full list.
    EXPECT_TRUE(storage.ReadString(QStringLiteral("Graph"), QStringLiteral("ServerGraphTabs"), QString())
                    .startsWith(QStringLiteral("0,1,1,0,1")));
}

TEST(WTSGraphOptions, ManagerNormalisesWhatItApplies)
{
    TWTSGraphManager& manager = WTSGraphManagerInstance();
    // The manager is shared by the whole process, so its options are saved here and applied again
    // at the end.
    const TWTSGraphOptions saved = manager.GetOptions();
    TWTSGraphOptions options = saved;
    // Servers have no metric 30 and -7 is negative, so both become -1, while 2 stays. The emptied
    // visibility list is filled up again to 26 entries.
    options.ActiveGraphMetrics = {30, 2, -7};
    options.GraphVisibleLists[0].clear();
    manager.ApplyOptions(options);
    const TWTSGraphOptions applied = manager.GetOptions();
    EXPECT_EQ(applied.ActiveGraphMetrics, (std::array<int32_t, 3>{-1, 2, -1}));
    EXPECT_EQ(applied.GraphVisibleLists[0].size(), 26);
    // The same rule applies to this path: 99 becomes -1, and 5 is the last process metric.
    manager.SetActiveMetrics(3, 99, 5);
    EXPECT_EQ(manager.GetOptions().ActiveGraphMetrics, (std::array<int32_t, 3>{3, -1, 5}));
    manager.ApplyOptions(saved);
}
