/*
 * Builds the filter field table from the server metric definitions on first use and supplies the
 * translated quick search hint.
 */
#include "WTS.Filter.Fields.Server.h"

#include "LangChanger.Core.h"
#include "WTS.MetricDefs.h"
#include "WTS.Servers.h"

// The base takes the first and last index, both inclusive: 27 fields give 0 to 26.
TServerFilterFieldsProvider::TServerFilterFieldsProvider() : TWTSFilterFieldsProviderBase(0, FieldCount - 1)
{
    Build();
}

QString TServerFilterFieldsProvider::GetQuickSearchHint() const
{
    return TLangChanger::T(QStringLiteral("Filter by server name..."));
}

const TWTSFilterFieldsProviderBase::TFieldRow* TServerFilterFieldsProvider::Rows(int& count) const
{
    // The fields of the server metrics, by their stored index.
    static const std::vector<TFieldRow> rows = MetricFieldRows(ServerMetricDefs());
    count = int(rows.size());
    return rows.data();
}
