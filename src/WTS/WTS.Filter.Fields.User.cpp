/*
 * Builds the filter field table from the session metric definitions on first use and supplies the
 * translated quick search hint.
 */
#include "WTS.Filter.Fields.User.h"

#include "LangChanger.Core.h"
#include "WTS.MetricDefs.h"
#include "WTS.Users.h"

TUserFilterFieldsProvider::TUserFilterFieldsProvider() : TWTSFilterFieldsProviderBase(0, FieldCount - 1)
{
    Build();
}

QString TUserFilterFieldsProvider::GetQuickSearchHint() const
{
    return TLangChanger::T(QStringLiteral("Filter by user, domain, server, host..."));
}

const TWTSFilterFieldsProviderBase::TFieldRow* TUserFilterFieldsProvider::Rows(int& count) const
{
    // The fields of the session metrics, by their stored index.
    static const std::vector<TFieldRow> rows = MetricFieldRows(UserMetricDefs());
    count = int(rows.size());
    // The vector is static, so the pointer outlives the call and later calls return the same rows.
    return rows.data();
}
