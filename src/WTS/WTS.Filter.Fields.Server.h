// The filterable fields of the servers list: the fields of the server metrics (ServerMetricDefs), whose rows give
// each field its index, id, caption, unit and getter.
#pragma once

#include "WTS.Filter.Fields.Base.h"

class TServerFilterFieldsProvider : public TWTSFilterFieldsProviderBase
{
public:
    static constexpr int FieldCount = 27;

    TServerFilterFieldsProvider();
    TFilterType GetFilterType() const override { return TFilterType::ftServer; }
    QString GetQuickSearchHint() const override;

protected:
    const TFieldRow* Rows(int& count) const override;
};
