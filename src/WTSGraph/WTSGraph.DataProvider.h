// The live-view metric catalogue: per entity list the metrics a chart can show, each with the
// tree column that names it, the series metric id that column's metric row writes, its value kind
// and whether its tab is shown by default. The metric index is the row number.
#pragma once

#include "Graph.WTSOptions.h"

#include <QString>

#include <cstdint>

enum class TEntityType : uint8_t
{
    etServer,
    etUser,
    etSession,
    etProcess
};
enum class TWTSGraphKind : uint8_t
{
    gkPercent,
    gkMemory,
    gkSize,
    gkSpeed,
    gkCount
};

struct TWTSGraphMetricDef
{
    int32_t ColumnIndex;
    QString Id; // the series id the column's metric row writes

    TWTSGraphKind GraphKind;
    bool DefaultVisible;
};

int32_t GetMetricCount(TShellEntitySection list);
// The row; the index must lie within the count.
const TWTSGraphMetricDef& GetMetricDef(TShellEntitySection list, int32_t index);
// The first row whose id equals the id ignoring ASCII case; -1 for an empty id or none.
int32_t FindMetricIndex(TShellEntitySection list, const QString& id);
TShellEntitySection MetricTableOf(TEntityType entityType);
// Empty, or -1, for an index outside the table.
QString MetricIdOf(TEntityType entityType, int32_t index);
int32_t MetricColumnOf(TEntityType entityType, int32_t index);
