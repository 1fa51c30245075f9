/*
 * Builds the filter field table from the process metric definitions on first use and supplies the
 * translated quick search hint.
 */
#include "WTS.Filter.Fields.Process.h"

#include "LangChanger.Core.h"
#include "WTS.MetricDefs.h"
#include "WTS.Processes.h"

TProcessFilterFieldsProvider::TProcessFilterFieldsProvider() : TWTSFilterFieldsProviderBase(0, FieldCount - 1)
{
    // Called from this body because a virtual call made in the base constructor would not reach
    // this class's Rows.
    Build();
}

QString TProcessFilterFieldsProvider::GetQuickSearchHint() const
{
    return TLangChanger::T(QStringLiteral("Filter by name, user, server, PID..."));
}

const TWTSFilterFieldsProviderBase::TFieldRow* TProcessFilterFieldsProvider::Rows(int& count) const
{
    // The fields of the process metrics, by their stored index.
    static const std::vector<TFieldRow> rows = MetricFieldRows(ProcessMetricDefs());
    count = int(rows.size());
    return rows.data();
}
