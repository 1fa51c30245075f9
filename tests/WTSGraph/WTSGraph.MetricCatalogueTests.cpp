#include <gtest/gtest.h>

#include "Common.UnicodeText.h"
#include "WTS.MetricDefs.h"
#include "WTS.Processes.h"
#include "WTS.Users.h"
#include "WTSGraph.DataProvider.h"

namespace WTSGraphMetricCatalogueTest
{
// Each chart metric of a list names the column whose row writes its series, and every series a row writes has
// its chart metric: a chart never waits for a metric no entity writes, nor misses one it does.
template <class TEntity>
void ExpectChartsReadTheirColumns(TShellEntitySection list, const std::vector<TWTSMetricDef<TEntity>>& rows)
{
    int charted = 0;
    for (const TWTSMetricDef<TEntity>& row : rows)
        charted += row.SeriesId.isEmpty() ? 0 : 1;
    EXPECT_EQ(GetMetricCount(list), charted);
    for (int32_t index = 0; index < GetMetricCount(list); ++index)
    {
        const TWTSGraphMetricDef& metric = GetMetricDef(list, index);
        const QString id = Utf16Text(metric.Id);
        ASSERT_GE(metric.ColumnIndex, 0) << id.toStdString();
        ASSERT_LT(size_t(metric.ColumnIndex), rows.size()) << id.toStdString();
        EXPECT_EQ(rows[size_t(metric.ColumnIndex)].SeriesId, id) << "column " << metric.ColumnIndex;
    }
}
} // namespace WTSGraphMetricCatalogueTest

using namespace WTSGraphMetricCatalogueTest;

TEST(WTSGraphCatalogue, SessionAndProcessChartsReadTheSeriesTheirColumnsWrite)
{
    ExpectChartsReadTheirColumns(TShellEntitySection::shUsers, UserMetricDefs());
    ExpectChartsReadTheirColumns(TShellEntitySection::shProcesses, ProcessMetricDefs());
}
